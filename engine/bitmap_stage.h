#pragma once
// The filter's first stage: does a position's four-byte word hash to a set bit of the atoms'
// bitmap? It runs at every position of the data and turns away about 99 in 100, so it is most
// of the scan's work: one hash and one bitmap lookup per position. With AVX2 it takes eight
// positions at a time (one multiply and one gather); elsewhere one at a time. Both paths
// give the same positions: the scalar one is the reference a test holds the other to.
#include <cstddef>
#include <cstdint>

namespace QrxEngine {

struct TBitmapStage {
  const std::uint64_t* Bitmap = nullptr;  // bit b is bit b % 64 of Bitmap[b / 64]
  unsigned Shift = 32;                    // a word's bit is Hash(word) >> Shift

  static std::uint32_t Hash(std::uint32_t word) { return word * 0x9E3779B1u; }
};

// The most positions one call takes: its answers are offsets from `begin` in a caller's array
// of kBitmapOut entries (the vector path stores eight at a time, wanted or not).
inline constexpr std::size_t kBitmapSlice = 1024;
inline constexpr std::size_t kBitmapOut = kBitmapSlice + 8;

// Writes the positions p of [begin, end) (end - begin <= kBitmapSlice) whose bytes
// data[p..p+3], read little-endian, hash to a set bit, as p - begin, in order; returns how many.
// Entries past those may be overwritten. Reads up to 15 bytes past end - 1: the caller pads
// its data.
std::size_t BitmapPasses(const TBitmapStage& stage, const std::uint8_t* data, std::size_t begin, std::size_t end,
                         std::uint32_t* out);

// The same one position at a time, on any processor.
std::size_t BitmapPassesScalar(const TBitmapStage& stage, const std::uint8_t* data, std::size_t begin, std::size_t end,
                               std::uint32_t* out);

}  // namespace QrxEngine
