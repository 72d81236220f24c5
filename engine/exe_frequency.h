#pragma once
// How surprising byte values and byte pairs are in executables and libraries: measured once
// on a sample of real ones (bench/engine/exe_grams.cpp writes exe_frequency_table.cpp) and
// compiled in, so that atoms are chosen among the bytes programs rarely contain.
#include <array>
#include <cstdint>

namespace QrxEngine {

// Costs in half-bits, -2 log2 of the frequency: 0 for the commonest, up to 61.
struct TExeFrequency {
  std::array<std::uint8_t, 256> Byte;
  std::array<std::uint8_t, 65536> Pair;  // first byte major
};

// The table, decoded from its compiled-in text on first use.
const TExeFrequency& ExeFrequency();

inline int ByteSurprise(std::uint8_t b) { return ExeFrequency().Byte[b]; }

// The same for the pair of consecutive bytes `first`, `second`.
inline int PairSurprise(std::uint8_t first, std::uint8_t second) { return ExeFrequency().Pair[first << 8 | second]; }

}  // namespace QrxEngine
