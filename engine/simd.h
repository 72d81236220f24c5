#pragma once
// The processor features the engine's fast paths use, behind one header: AVX2 (eight 32-bit
// lanes, with multiply and gather) and AVX-512 with its byte instructions (sixteen lanes, and
// masks). A function that uses them carries QRX_TARGET_AVX2 or QRX_TARGET_AVX512, so the rest
// of the build stays at the baseline instruction set (i686 without SSE2 for the 32-bit build),
// and runs only where CpuHasAvx2() or CpuHasAvx512() says the processor and the system have it.

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QRX_HAVE_X86_PATHS 1
#include <immintrin.h>

#define QRX_TARGET_AVX2 __attribute__((target("avx2")))
#define QRX_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512bw")))

namespace QrxEngine {

// Asked of the processor once (cpuid, and whether the system saves the wide registers), then
// remembered.
inline bool CpuHasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

// Only the processors that also have VBMI2 (2019 on): the earlier ones lower their clock for a
// while after 512-bit multiplies, which could cost more than the wider step gains (the gain was
// measured on the later ones only).
inline bool CpuHasAvx512() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
           __builtin_cpu_supports("avx512vbmi2") != 0;
  }();
  return has;
}

}  // namespace QrxEngine
#else
#define QRX_HAVE_X86_PATHS 0
namespace QrxEngine {
inline bool CpuHasAvx2() { return false; }
inline bool CpuHasAvx512() { return false; }
}  // namespace QrxEngine
#endif
