#pragma once
// The filter's first stage: does a position's four-byte word hash to a set bit of the atoms'
// bitmap? It runs at every position of the data and turns away about 99 in 100, so it is most
// of the scan's work. The scalar path takes one position at a time (one hash, one bitmap bit)
// and is the reference a test holds the vector paths to. The vector paths look at two positions
// at once, sixteen per step with AVX2 and thirty-two with AVX-512: the five bytes around a pair,
// hashed against a second bitmap that knows, for each atom, the bytes its window gives beside
// it. About one pair in thirteen passes, and only its two positions are then tested on the
// atoms' bitmap: half the lookups, and the pairs' bitmap also turns away words whose neighbours
// no window allows.
#include <cstddef>
#include <cstdint>

namespace QrxEngine {

struct TBitmapStage {
  const std::uint64_t* Bitmap = nullptr;  // bit b is bit b % 64 of Bitmap[b / 64]
  unsigned Shift = 32;                    // a word's bit is Hash(word) >> Shift
  const std::uint64_t* Pairs = nullptr;   // bits of PairKey, laid out as Bitmap's
  unsigned PairShift = 32;

  // Bits of each byte beside a pair that its key holds: more turn away more pairs, but an
  // atom whose neighbours are not known sets 2^kSideBits keys for each side.
  static constexpr unsigned kSideBits = 2;

  static std::uint32_t Hash(std::uint32_t word) { return word * 0x9E3779B1u; }

  // The key of the positions p and p+1, from the five bytes at p (little-endian): the three
  // they share (p+1 to p+3) and the low kSideBits bits of p and of p+4.
  static std::uint32_t PairKey(std::uint64_t fiveBytes) {
    constexpr std::uint32_t kSide = (1u << kSideBits) - 1;
    const auto low = static_cast<std::uint32_t>(fiveBytes);
    const auto fifth = static_cast<std::uint32_t>(fiveBytes >> 32);
    return (low >> 8) | (low & kSide) << 24 | (fifth & kSide) << (24 + kSideBits);
  }

  static bool TestBit(const std::uint64_t* bitmap, unsigned shift, std::uint32_t key) {
    const std::uint32_t bit = Hash(key) >> shift;
    return (bitmap[bit >> 6] >> (bit & 63)) & 1;
  }
  static void SetBit(std::uint64_t* bitmap, unsigned shift, std::uint32_t key) {
    const std::uint32_t bit = Hash(key) >> shift;
    bitmap[bit >> 6] |= std::uint64_t{1} << (bit & 63);
  }

  // Sets Pairs' bits for `word` standing between the bytes `before` and `after`, of which only
  // the bits set in their masks are known: the word as the first of a pair, then as the second.
  void SetPairs(std::uint64_t* pairs, std::uint32_t word, std::uint8_t before, std::uint8_t beforeMask,
                std::uint8_t after, std::uint8_t afterMask) const {
    for (std::uint32_t side = 0; side < (1u << kSideBits); ++side) {
      if (((side ^ after) & afterMask & ((1u << kSideBits) - 1)) == 0)
        SetBit(pairs, PairShift, PairKey(word | std::uint64_t{side} << 32));
      if (((side ^ before) & beforeMask & ((1u << kSideBits) - 1)) == 0)
        SetBit(pairs, PairShift, PairKey(std::uint64_t{word} << 8 | side));
    }
  }
};

// The most positions one call takes: its answers are offsets from `begin` in a caller's array
// of kBitmapOut entries.
inline constexpr std::size_t kBitmapSlice = 1024;
inline constexpr std::size_t kBitmapOut = kBitmapSlice;

// The ways the first stage runs, the reference first.
enum class TBitmapPath { Scalar, Avx2, Avx512 };

// Whether this processor (and its system) runs the path.
bool BitmapPathRuns(TBitmapPath path);

// Writes positions p of [begin, end) (end - begin <= kBitmapSlice) whose bytes data[p..p+3],
// read little-endian, hash to a set bit of Bitmap, as p - begin, in order; returns how many.
// The scalar path writes every such position. A vector path may leave out a position whose
// pair (p and p+1, or p-1 and p, as the positions are paired from begin on) has no set bit in
// Pairs: never one where a word whose pairs were set stands between bytes its SetPairs allowed.
// Entries past those returned may be overwritten. Reads up to 15 bytes past end - 1: the caller
// pads its data. The path must run on this processor.
std::size_t BitmapPassesOn(TBitmapPath path, const TBitmapStage& stage, const std::uint8_t* data, std::size_t begin,
                           std::size_t end, std::uint32_t* out);

// The same on the widest path this processor runs.
std::size_t BitmapPasses(const TBitmapStage& stage, const std::uint8_t* data, std::size_t begin, std::size_t end,
                         std::uint32_t* out);

}  // namespace QrxEngine
