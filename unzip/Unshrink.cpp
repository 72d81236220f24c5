// Unshrink: ZIP method 1, dynamic LZW with 9 to 13 bit codes and partial clearing (APPNOTE).
//
// Code 256 escapes a control code: 1 widens the codes by one bit, 2 frees every leaf of the
// string tree. Free codes are kept in one list in ascending order and reused lowest first.
// The stream has no end code: the decoder stops when the member's packed bits are spent.
//
// A code's string is copied from where it last appeared in the output when that is still in
// the history: a code defined as (previous code, byte) spells exactly the previous string
// followed by the first byte of the next, so its string stands in the output already.
// Otherwise it is spelled by walking its prefixes. Hostile streams can link a code to itself
// or to a code that was freed; such codes and those built on them are always walked, every
// walk is bounded by the stack and refuses to pass through a free code.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "Decoders.h"
#include "UnzipTypes.h"

namespace {

constexpr unsigned kControlCode = 256;
constexpr unsigned kFirstCode = 257;
constexpr unsigned kLastCode = 8192;
constexpr unsigned kInitialWidth = 9;
constexpr unsigned kMaxWidth = 13;
constexpr unsigned kWiden = 1;
constexpr unsigned kPartialClear = 2;
constexpr size_t kStackSize = 8193;
// Output goes out in blocks this large (a system call each when extracting); they stay within
// the history kept, so that no byte is dropped before it is written.
constexpr uint32_t kOutputSize = 32768;
// Output kept for copying strings: the last kHistorySize bytes at least.
constexpr size_t kHistorySize = 65536;
constexpr size_t kBufferSize = 2 * kHistorySize;
static_assert(kOutputSize <= kHistorySize);
// Strings up to this long are copied as two 8-byte words, into slack at the buffer's end.
constexpr uint32_t kShortString = 16;
// A free code's prefix entry holds this mark.
constexpr uint16_t kFreeMark = 0x8000;
constexpr size_t kFreeWords = (kLastCode + 64) / 64;

class TUnshrinker {
 public:
  TUnshrinker(TPackedInput& input, TContentOutput& output) : Input_(input), Output_(output) {
    for (unsigned code = kFirstCode; code <= kLastCode; ++code) {
      Prefix_[code] = kFreeMark;
      FreeBits_[code / 64] |= uint64_t(1) << (code % 64);
    }
  }

  int32_t Run();

 private:
  bool IsFree(unsigned code) const { return code >= kFirstCode && (Prefix_[code] & kFreeMark) != 0; }
  bool TakeBits(unsigned width, unsigned& value);
  int32_t Control(unsigned control);
  int32_t OutputString(unsigned code);
  bool CopyFromHistory(uint64_t start, uint32_t length);
  int32_t Expand(unsigned code, const uint8_t*& string);
  void Define(uint8_t firstByte);
  void PartialClear();
  void Free(unsigned code);
  unsigned LowestFreeFrom(unsigned code) const;
  void AddCandidate(unsigned code);
  void MakeRoom(size_t count);
  bool Append(const uint8_t* data, size_t count);
  bool WriteFullBlocks();

  TPackedInput& Input_;
  TContentOutput& Output_;
  int64_t BitsLeft_ = 0;
  unsigned Width_ = kInitialWidth;
  // The free list: the free codes in ascending order, one bit each; its head is the lowest.
  uint64_t FreeBits_[kFreeWords] = {};
  unsigned FreeHead_ = kFirstCode;
  // Per code, the defined codes other than itself that have it as their prefix: a defined code
  // with none is a leaf.
  uint16_t ChildCount_[kLastCode + 1] = {};
  // The codes that can have become leaves since the last clear: those defined since, and the
  // prefixes that lost their last child in it. A clear looks at these only.
  uint16_t Candidates_[kLastCode + 1];
  size_t CandidateCount_ = 0;
  bool IsCandidate_[kLastCode + 1] = {};
  uint16_t Freed_[kLastCode + 1];
  unsigned Previous_ = 0;
  // Where the previous code's string stands in the output, and whether it can be trusted to
  // stay what its code spells (see Trusted_).
  uint64_t PreviousStart_ = 0;
  uint32_t PreviousLength_ = 0;
  bool PreviousTrusted_ = true;
  // Output positions counted from the member's start: Buffer_[0] holds byte Base_; Total_ bytes
  // were produced, Written_ of them written out.
  uint64_t Base_ = 0;
  uint64_t Total_ = 0;
  uint64_t Written_ = 0;
  uint16_t Prefix_[kLastCode + 1];
  uint8_t Suffix_[kLastCode + 1];
  // Per defined code: where its string last appeared, its length, and whether its prefixes
  // all were defined when it was (only then can its string not change while it is defined).
  uint64_t Start_[kLastCode + 1];
  uint16_t Length_[kLastCode + 1];
  bool Trusted_[kLastCode + 1];
  uint8_t Stack_[kStackSize];
  uint8_t Buffer_[kBufferSize + kShortString];
};

// Takes the next code of `width` bits when the member still holds that many.
bool TUnshrinker::TakeBits(unsigned width, unsigned& value) {
  if (BitsLeft_ < width) return false;
  BitsLeft_ -= width;
  value = Input_.ReadBits(width);
  return true;
}

int32_t TUnshrinker::Run() {
  if (Input_.PackedSize == UZ_SIZE_UNKNOWN) return UZ_UNSUPPORTED;
  BitsLeft_ = Input_.PackedSize * 8;
  unsigned code;
  // A member too short for one code holds no data at all.
  if (TakeBits(kInitialWidth, code)) {
    uint8_t firstByte = static_cast<uint8_t>(code);
    if (!Append(&firstByte, 1)) return UZ_WRITE_ERROR;
    Previous_ = code;
    PreviousLength_ = 1;
  }
  while (!Input_.Aborted && TakeBits(Width_, code)) {
    int32_t result;
    if (code == kControlCode) {
      unsigned control;
      if (!TakeBits(Width_, control)) break;
      result = Control(control);
    } else {
      result = OutputString(code);
    }
    if (result != UZ_OK) return result;
  }
  if (Input_.Aborted) return UZ_ABORTED;
  return Output_.WriteOutput(Buffer_ + (Written_ - Base_), static_cast<uint32_t>(Total_ - Written_)) ? UZ_OK
                                                                                                     : UZ_WRITE_ERROR;
}

int32_t TUnshrinker::Control(unsigned control) {
  if (control == kWiden) {
    if (Width_ == kMaxWidth) return UZ_BAD_DATA;
    ++Width_;
    return UZ_OK;
  }
  if (control == kPartialClear) {
    PartialClear();
    return UZ_OK;
  }
  return UZ_BAD_DATA;
}

// Outputs the string of a code other than 256, then defines the next code.
int32_t TUnshrinker::OutputString(unsigned code) {
  uint64_t at = Total_;
  bool aboutToBeDefined = IsFree(code);
  bool copied = false;
  if (code < kFirstCode) {
    uint8_t byte = static_cast<uint8_t>(code);
    if (!Append(&byte, 1)) return UZ_WRITE_ERROR;
    copied = true;
  } else if (aboutToBeDefined && PreviousTrusted_) {
    // The previous string, then its own first byte.
    if (!CopyFromHistory(PreviousStart_, PreviousLength_)) return UZ_WRITE_ERROR;
    copied = Total_ > at;
    uint8_t firstByte = copied ? Buffer_[at - Base_] : 0;
    if (copied && !Append(&firstByte, 1)) return UZ_WRITE_ERROR;
  } else if (!aboutToBeDefined && Trusted_[code]) {
    if (!CopyFromHistory(Start_[code], Length_[code])) return UZ_WRITE_ERROR;
    copied = Total_ > at;
  }
  if (!copied) {
    const uint8_t* string;
    if (int32_t result = Expand(code, string); result != UZ_OK) return result;
    if (!Append(string, Stack_ + kStackSize - string)) return UZ_WRITE_ERROR;
  }
  Define(Buffer_[at - Base_]);
  bool trusted = code < kFirstCode || (!IsFree(code) && Trusted_[code]);
  if (code >= kFirstCode && trusted) Start_[code] = at;
  Previous_ = code;
  PreviousStart_ = at;
  PreviousLength_ = static_cast<uint32_t>(Total_ - at);
  PreviousTrusted_ = trusted;
  return UZ_OK;
}

// Appends output bytes [start, start + length) again when they are still held; outputs
// nothing when they are not (the caller then walks the code).
bool TUnshrinker::CopyFromHistory(uint64_t start, uint32_t length) {
  MakeRoom(length);
  if (start < Base_) return true;
  // The source ends before Total_, so it never overlaps the bytes appended.
  uint8_t* to = Buffer_ + (Total_ - Base_);
  const uint8_t* from = Buffer_ + (start - Base_);
  if (length <= kShortString) {
    uint64_t low, high;  // both read before either is written: the words may overlap `to`
    std::memcpy(&low, from, 8);
    std::memcpy(&high, from + 8, 8);
    std::memcpy(to, &low, 8);
    std::memcpy(to + 8, &high, 8);
  } else {
    std::memcpy(to, from, length);
  }
  Total_ += length;
  return WriteFullBlocks();
}

// Spells the string of `code` onto the end of the stack; `string` receives its first byte.
// A code still free is the one about to be defined: the previous string plus its first byte.
int32_t TUnshrinker::Expand(unsigned code, const uint8_t*& string) {
  uint8_t* top = Stack_ + kStackSize;
  bool aboutToBeDefined = IsFree(code);
  if (aboutToBeDefined) {
    --top;
    code = Previous_;
  }
  while (code >= kFirstCode) {
    if (IsFree(code) || top == Stack_) return UZ_BAD_DATA;
    *--top = Suffix_[code];
    code = Prefix_[code];
  }
  if (top == Stack_) return UZ_BAD_DATA;
  *--top = static_cast<uint8_t>(code);
  if (aboutToBeDefined) Stack_[kStackSize - 1] = *top;
  string = top;
  return UZ_OK;
}

// The previous code followed by the first byte of the current string becomes the next free code.
void TUnshrinker::Define(uint8_t firstByte) {
  if (FreeHead_ > kLastCode) return;
  unsigned code = FreeHead_;
  FreeBits_[code / 64] &= ~(uint64_t(1) << (code % 64));
  FreeHead_ = LowestFreeFrom(code + 1);
  // Previous_ is still free when a hostile stream names a free code first or right after a
  // clear that freed it: such a code is walked every time it is used.
  bool prefixDefined = !IsFree(Previous_);
  Prefix_[code] = static_cast<uint16_t>(Previous_);
  Suffix_[code] = firstByte;
  Start_[code] = PreviousStart_;
  Length_[code] = static_cast<uint16_t>(std::min<uint32_t>(PreviousLength_ + 1, kStackSize));
  Trusted_[code] = prefixDefined && PreviousTrusted_ && PreviousLength_ < kStackSize;
  if (Previous_ >= kFirstCode && Previous_ != code) ++ChildCount_[Previous_];
  AddCandidate(code);
}

// Frees every defined code that is no other code's prefix. All are chosen before any is freed:
// a prefix whose last child goes now is a leaf only for the next clear.
void TUnshrinker::PartialClear() {
  size_t freedCount = 0;
  for (size_t i = 0; i < CandidateCount_; ++i) {
    unsigned code = Candidates_[i];
    IsCandidate_[code] = false;
    if (!IsFree(code) && ChildCount_[code] == 0) Freed_[freedCount++] = static_cast<uint16_t>(code);
  }
  CandidateCount_ = 0;
  for (size_t i = 0; i < freedCount; ++i) Free(Freed_[i]);
}

void TUnshrinker::Free(unsigned code) {
  unsigned prefix = Prefix_[code];
  Prefix_[code] = kFreeMark;
  FreeBits_[code / 64] |= uint64_t(1) << (code % 64);
  FreeHead_ = std::min(FreeHead_, code);
  if (prefix >= kFirstCode && prefix != code && --ChildCount_[prefix] == 0) AddCandidate(prefix);
}

// The lowest free code from `code` on, or kLastCode + 1 when there is none.
unsigned TUnshrinker::LowestFreeFrom(unsigned code) const {
  if (code > kLastCode) return kLastCode + 1;
  size_t word = code / 64;
  uint64_t bits = FreeBits_[word] & (~uint64_t(0) << (code % 64));
  while (bits == 0) {
    if (++word == kFreeWords) return kLastCode + 1;
    bits = FreeBits_[word];
  }
  return static_cast<unsigned>(word * 64 + std::countr_zero(bits));
}

void TUnshrinker::AddCandidate(unsigned code) {
  if (IsCandidate_[code]) return;
  IsCandidate_[code] = true;
  Candidates_[CandidateCount_++] = static_cast<uint16_t>(code);
}

// Keeps the last kHistorySize bytes (and whatever is not written yet) and makes room for count more.
void TUnshrinker::MakeRoom(size_t count) {
  if (Total_ - Base_ + count <= kBufferSize) return;
  uint64_t newBase = Total_ - kHistorySize;
  std::memmove(Buffer_, Buffer_ + (newBase - Base_), kHistorySize);
  Base_ = newBase;
}

bool TUnshrinker::Append(const uint8_t* data, size_t count) {
  MakeRoom(count);
  std::memcpy(Buffer_ + (Total_ - Base_), data, count);
  Total_ += count;
  return WriteFullBlocks();
}

// The output goes out in blocks of kOutputSize bytes.
bool TUnshrinker::WriteFullBlocks() {
  for (; Total_ - Written_ >= kOutputSize; Written_ += kOutputSize) {
    if (!Output_.WriteOutput(Buffer_ + (Written_ - Base_), kOutputSize)) return false;
  }
  return true;
}

}  // namespace

int32_t Unshrink(TPackedInput& input, TContentOutput& output) {
  // About 33 KiB of tables: kept off the stack of the worker thread.
  auto unshrinker = std::make_unique<TUnshrinker>(input, output);
  return unshrinker->Run();
}
