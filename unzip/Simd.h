#pragma once
// The processor features the extractor's fast paths use, behind one header: the x86
// carry-less multiply (PCLMULQDQ) over SSE2 registers. A function that uses them carries
// QRX_TARGET_CLMUL, so the rest of the build stays at the baseline instruction set, and runs
// only where CpuHasClmul() says the processor has them.

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QRX_HAVE_CLMUL_PATH 1
#include <immintrin.h>

#define QRX_TARGET_CLMUL __attribute__((target("pclmul,sse2")))

// Asked of the processor once (cpuid), then remembered.
inline bool CpuHasClmul() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  }();
  return has;
}
#else
#define QRX_HAVE_CLMUL_PATH 0
inline bool CpuHasClmul() { return false; }
#endif
