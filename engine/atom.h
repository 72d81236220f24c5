#pragma once
// Atom selection: the short exact run of a piece that the multi-atom filter looks for, and the
// wider window around it that a hit must also fit before the piece is checked in full.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "pattern.h"

namespace QrxEngine {

inline constexpr std::size_t kMaxAtomLength = 4;
inline constexpr std::size_t kWindowLength = 8;

// `Length` exact bytes of a piece starting at `Offset`, packed little-endian into `Key`
// (first byte lowest), as the scanner packs file bytes. The window is the piece's bytes from
// `Offset + WindowDelta` on, eight at most, as value and mask words in the same packing
// (bytes past the piece's end have mask 0); it never starts before the piece.
// Small fields: the engine build holds one per signature, sorted, and its pages are part of
// the time a build takes.
struct TAtom {
  std::uint64_t WindowValue = 0;
  std::uint64_t WindowMask = 0;
  std::uint32_t Key = 0;
  std::uint8_t Offset = 0;
  std::uint8_t Length = 0;
  std::int8_t WindowDelta = 0;
};

// The longest run of up to four exact bytes in the piece, the least likely in executables
// among runs of that length (the first byte's surprise, then that of each byte following the
// one before, nothing for a byte that repeats one of the two before it), with the window that pins the most bits around
// it. None when the piece has no exact byte.
std::optional<TAtom> ChooseAtom(const TPiece& piece);

}  // namespace QrxEngine
