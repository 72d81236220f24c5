#include <algorithm>

#include "Decoders.h"
#include "UnzipTypes.h"

// Method 0: the packed data is the content. It is copied in chunks as large as the input
// buffer, bypassing the bit reader: one read and one write each, and a step of the progress.
int32_t CopyStored(TPackedInput& input, TContentOutput& output) {
  const auto largest = static_cast<int64_t>(input.Capacity());
  while (input.BytesTaken < input.PackedSize && !input.Aborted) {
    auto chunk = static_cast<uint32_t>(std::min(input.PackedSize - input.BytesTaken, largest));
    const uint8_t* data = input.TakeBytes(chunk);
    if (!data) return UZ_READ_ERROR;
    if (!output.WriteOutput(data, chunk)) return UZ_WRITE_ERROR;
  }
  return input.Aborted ? UZ_ABORTED : UZ_OK;
}
