#pragma once
// The processor features the engine's fast paths use, behind one header: AVX2 (eight 32-bit
// lanes, with multiply and gather). A function that uses AVX2 carries
// QRX_TARGET_AVX2, so the rest of the build stays at the baseline instruction set (i686 without
// SSE2 for the 32-bit build), and runs only where CpuHasAvx2() says the processor and the
// system have it.

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define QRX_HAVE_AVX2_PATH 1
#include <immintrin.h>

#define QRX_TARGET_AVX2 __attribute__((target("avx2")))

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

}  // namespace QrxEngine
#else
#define QRX_HAVE_AVX2_PATH 0
namespace QrxEngine {
inline bool CpuHasAvx2() { return false; }
}  // namespace QrxEngine
#endif
