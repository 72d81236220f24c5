/*
 * Produces shrink streams for tests by keeping the same code table as the decoder. Each emitted
 * code defines the next free code as the previous string plus the first byte of the current one.
 * Run walks the data greedily through LongestMatch, and Emit widens the code size with 256,1
 * whenever a code no longer fits. PartialClear, sent as 256,2, frees every code that is no other
 * code's prefix, and the free list is rebuilt lowest first. Free, Prefix, Suffix, Children and the
 * free list are shared state that Define, LongestMatch and PartialClear keep consistent.
 */
#include "shrink_encoder.h"

#include <cstring>
#include <unordered_map>

#include "testkit.h"

namespace QrxTest {
namespace {

constexpr unsigned kControlCode = 256;
constexpr unsigned kFirstCode = 257;
// Code 8192 can be defined but never emitted, because it needs 14 bits; for that reason Define
// keeps it out of Children.
constexpr unsigned kLastCode = 8192;     // the decoder defines codes up to here
constexpr unsigned kLastEmitted = 8191;  // the largest code that fits 13 bits
constexpr unsigned kMaxWidth = 13;

class TShrinker {
 public:
  TShrinker(std::span<const uint8_t> data, const TShrinkOptions& options) : Data(data), Options(options) {
    // Only codes above the literals and 256 ever enter the free list.
    for (unsigned code = kFirstCode; code <= kLastCode; ++code) Free[code] = true;
    RebuildFreeList();
  }

  std::vector<uint8_t> Run() {
    // Empty input gives an empty stream, with not even a first code.
    if (Data.empty()) return {};
    // The first byte goes out as a literal and defines nothing, since the decoder has no previous
    // code yet.
    Emit(Data[0]);
    if (Options.WidenAtStart) {
      while (Width < kMaxWidth) Widen();
    }
    Prev = Data[0];
    PrevLength = 1;
    size_t pos = 1;
    uint32_t codesSinceClear = 0;
    while (pos < Data.size()) {
      // The check comes before each code, so the clear sequence always falls between whole codes.
      if (WantsClear(codesSinceClear)) {
        PartialClear();
        codesSinceClear = 0;
      }
      size_t length = 0;
      unsigned code = LongestMatch(pos, length);
      Emit(code);
      // Defining after emitting mirrors the decoder, which adds the previous string plus the first
      // byte of the current one only once it reads the current code.
      Define(Prev, Data[pos]);
      Prev = code;
      PrevLength = length;
      pos += length;
      ++codesSinceClear;
    }
    return std::move(Out.Out);
  }

 private:
  static uint32_t Key(unsigned prefix, uint8_t suffix) { return prefix << 8 | suffix; }

  bool WantsClear(uint32_t codesSinceClear) const {
    if (Options.ClearEvery != 0) return codesSinceClear >= Options.ClearEvery;
    // Without ClearEvery the table is cleared only once no free code is left, when FreeHead
    // returns 8193.
    return FreeHead() > kLastCode;
  }

  // kLastCode + 1 stands for no free code left.
  unsigned FreeHead() const { return FreeNext < FreeList.size() ? FreeList[FreeNext] : kLastCode + 1; }

  // Longest string at `pos` the decoder will know when it reads the code: the defined codes,
  // or the code about to be defined (the previous string plus its own first byte).
  unsigned LongestMatch(size_t pos, size_t& length) {
    unsigned code = Data[pos];
    length = 1;
    while (pos + length < Data.size()) {
      auto child = Children.find(Key(code, Data[pos + length]));
      if (child == Children.end()) break;
      code = child->second;
      ++length;
    }
    // The pending code is the previous string plus its own first byte. For example, with a
    // previous string ab and the data at pos reading aba, pending is 3, ab matches ab and the byte
    // two ahead equals the first, so the free head is emitted with a length of 3.
    size_t pending = PrevLength + 1;
    // The previous code must still be a literal or a defined code, and the pending code must fit
    // in 13 bits.
    bool prefixDefined = Prev < kFirstCode || !Free[Prev];
    if (FreeHead() <= kLastEmitted && prefixDefined && pending > length && pos + pending <= Data.size() &&
        std::memcmp(&Data[pos - PrevLength], &Data[pos], PrevLength) == 0 && Data[pos] == Data[pos + PrevLength]) {
      length = pending;
      code = FreeHead();
    }
    return code;
  }

  void Define(unsigned prefix, uint8_t suffix) {
    unsigned code = FreeHead();
    // When the table is full nothing is defined, so encoder and decoder stay in step.
    if (code > kLastCode) return;
    ++FreeNext;
    Free[code] = false;
    Prefix[code] = static_cast<uint16_t>(prefix);
    Suffix[code] = suffix;
    if (code <= kLastEmitted) Children[Key(prefix, suffix)] = code;
  }

  void Emit(unsigned code) {
    while (code >= (1u << Width)) Widen();
    Out.Bits(code, Width);
  }

  void Widen() {
    // The control code and its argument are written at the old width, before the decoder switches.
    Out.Bits(kControlCode, Width);
    Out.Bits(1, Width);
    ++Width;
  }

  // Frees every defined code that is no other code's prefix; free codes are reused lowest first.
  void PartialClear() {
    Out.Bits(kControlCode, Width);
    Out.Bits(2, Width);
    bool isPrefix[kLastCode + 1] = {};
    for (unsigned code = kFirstCode; code <= kLastCode; ++code) {
      if (!Free[code] && Prefix[code] != code) isPrefix[Prefix[code]] = true;
    }
    for (unsigned code = kFirstCode; code <= kLastCode; ++code) {
      if (Free[code] || isPrefix[code]) continue;
      Free[code] = true;
      auto entry = Children.find(Key(Prefix[code], Suffix[code]));
      // The entry is erased only when it still maps to this code, because Define can have
      // overwritten the same key with a later code.
      if (entry != Children.end() && entry->second == code) Children.erase(entry);
    }
    // The free list is sorted, so freed codes are reused lowest first.
    RebuildFreeList();
  }

  void RebuildFreeList() {
    FreeList.clear();
    FreeNext = 0;
    for (unsigned code = kFirstCode; code <= kLastCode; ++code) {
      if (Free[code]) FreeList.push_back(static_cast<uint16_t>(code));
    }
  }

  std::span<const uint8_t> Data;
  TShrinkOptions Options;
  UnzipTestKit::TBitWriter Out;
  // Codes start 9 bits wide.
  unsigned Width = 9;
  unsigned Prev = 0;
  // The length of Prev's string, used by LongestMatch to find the pending-code case.
  size_t PrevLength = 0;
  uint16_t Prefix[kLastCode + 1] = {};
  uint8_t Suffix[kLastCode + 1] = {};
  bool Free[kLastCode + 1] = {};
  std::vector<uint16_t> FreeList;
  size_t FreeNext = 0;
  std::unordered_map<uint32_t, unsigned> Children;
};

}  // namespace

std::vector<uint8_t> ShrinkData(std::span<const uint8_t> data, const TShrinkOptions& options) {
  return TShrinker(data, options).Run();
}

}  // namespace QrxTest
