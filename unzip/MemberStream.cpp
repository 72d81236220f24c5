#include "MemberStream.h"

#include <algorithm>
#include <cstring>

#include "Crc32.h"
#include "UnzipTypes.h"

namespace {

// Filler bytes a decoder may take past the packed data before the input counts as run out:
// a table lookup may look a little ahead of the bits it finally uses.
constexpr uint32_t kFillerSlack = 8;
const uint8_t kFillerByte = 0;

}  // namespace

TPackedInput::TPackedInput(TPackedSource& source, uint8_t* buffer, size_t capacity, int64_t limit,
                           TAbortCheck* abortCheck)
    : Source_(source), Buffer_(buffer), BufferSize_(capacity), Limit_(limit), Check_(abortCheck) {}

bool TPackedInput::NextBlock() {
  if (InputEnd != nullptr && InputEnd < ReadEnd_) {
    DeliverBlock(InputEnd);
    return true;
  }
  // Every byte read is handed out by now: BytesTaken is also what was read.
  int64_t left = Limit_ - BytesTaken;
  if (left <= 0 || InputExhausted) return false;
  size_t got = Source_.Read(Buffer_, static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(BufferSize_))));
  if (got == 0) {
    InputExhausted = true;  // a read error, or the source ends before the member's data
    return false;
  }
  ReadEnd_ = Buffer_ + got;
  DeliverBlock(Buffer_);
  return true;
}

bool TPackedInput::ExtendBlock() {
  if (ReadEnd_ == nullptr || InputEnd == ReadEnd_) return false;  // nothing read, or the filler
  const uint8_t* end = InputEnd + std::min<ptrdiff_t>(kBlockSize, ReadEnd_ - InputEnd);
  CountTaken(end - InputEnd);
  InputEnd = end;
  return true;
}

void TPackedInput::RefillInput() {
  if (NextBlock()) return;
  if (++FillerBytesTaken_ > kFillerSlack) InputExhausted = true;
  InputPos = &kFillerByte;
  InputEnd = InputPos + 1;
  ReadEnd_ = nullptr;
}

void TPackedInput::DeliverBlock(const uint8_t* from) {
  InputPos = from;
  InputEnd = from + std::min<ptrdiff_t>(kBlockSize, ReadEnd_ - from);
  CountTaken(InputEnd - InputPos);
}

const uint8_t* TPackedInput::TakeBytes(uint32_t n) {
  if (n > BufferSize_ || Limit_ - BytesTaken < n) return nullptr;
  // Bytes read and not handed out yet come first: in place when they are enough.
  const size_t ahead = ReadEnd_ != nullptr ? static_cast<size_t>(ReadEnd_ - InputEnd) : 0;
  if (ahead >= n) {
    const uint8_t* bytes = InputEnd;
    InputPos = InputEnd += n;
    CountTaken(n);
    return bytes;
  }
  if (ahead > 0) std::memmove(Buffer_, InputEnd, ahead);
  for (size_t filled = ahead; filled < n;) {
    size_t got = Source_.Read(Buffer_ + filled, n - filled);
    if (got == 0) return nullptr;
    filled += got;
  }
  InputPos = InputEnd = ReadEnd_ = Buffer_ + n;
  CountTaken(n);
  return Buffer_;
}

void TPackedInput::Preload(const uint8_t* from, size_t n) {
  InputPos = InputEnd = from;
  ReadEnd_ = from + n;
}

void TPackedInput::CountTaken(int64_t n) {
  BytesTaken += n;
  if (Check_ && Check_->ShouldStop(BytesTaken)) Aborted = true;
}

TContentOutput::TContentOutput(uint8_t* window, TContentSink& sink, int64_t limit, uint32_t windowSize)
    : Window(window), WindowSize(windowSize), Sink_(sink), OutputLimit_(limit) {}

bool TContentOutput::WriteOutput(const uint8_t* data, uint32_t n) {
  if (n == 0) return true;
  RunningCrc_ = Crc32Update(RunningCrc_, data, n);
  // Output past the limit is damaged data: a lying header cannot fill the disk. What fits
  // still goes out, so that a scanner sees all the member may give.
  if (BytesWritten_ + n > OutputLimit_) {
    Overflow_ = true;
    const auto fits = static_cast<uint32_t>(std::max<int64_t>(0, OutputLimit_ - BytesWritten_));
    if (fits > 0 && Sink_.Write(data, fits)) BytesWritten_ += fits;
    return false;
  }
  if (!Sink_.Write(data, n)) return false;
  BytesWritten_ += n;
  return true;
}

int32_t TContentOutput::Verdict(int32_t decoderResult, uint32_t declaredCrc) const {
  if (Overflow_) return UZ_BAD_DATA;
  if (decoderResult != UZ_OK) return decoderResult;
  if (~RunningCrc_ != declaredCrc) return UZ_CRC_MISMATCH;
  // A CRC that matches content of another size vouches for that content, not for the member.
  if (UnpackedSize != UZ_SIZE_UNKNOWN && BytesWritten_ != UnpackedSize) return UZ_BAD_DATA;
  return UZ_OK;
}
