/*
 * Hands out a memory block's bytes in order, at most MaxRead_ per call, then 0 at the end.
 */
#include <algorithm>
#include <cstring>

#include "byte_source.h"

namespace QrxEngine {

std::ptrdiff_t TMemorySource::Read(std::uint8_t* out, std::size_t size) {
  const std::size_t n = std::min({size, Size_ - Done_, MaxRead_});
  if (n > 0) std::memcpy(out, Data_ + Done_, n);
  Done_ += n;
  return static_cast<std::ptrdiff_t>(n);
}

}  // namespace QrxEngine
