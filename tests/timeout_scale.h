#pragma once
// Times a test waits are the host's. A slower machine names its slowness in the environment,
// QRX_TEST_TIMEOUT_SCALE, a whole number (the emulated machine sets it, as CTest's timeouts
// read it): every bound then stretches by that factor. Unset, times stay as written.
#include <cstdlib>

inline unsigned long ScaledMs(unsigned long ms) {
  static const unsigned long scale = [] {
    const char* set = std::getenv("QRX_TEST_TIMEOUT_SCALE");
    const long value = set != nullptr ? std::strtol(set, nullptr, 10) : 1;
    return value >= 1 ? static_cast<unsigned long>(value) : 1ul;
  }();
  return ms * scale;
}
