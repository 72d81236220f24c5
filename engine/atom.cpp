#include "atom.h"

#include <algorithm>
#include <array>

#include "exe_frequency.h"

namespace QrxEngine {
namespace {

std::uint32_t PackKey(const TPiece& piece, std::size_t offset, std::size_t length) {
  std::uint32_t key = 0;
  for (std::size_t k = 0; k < length; ++k) key |= std::uint32_t{piece.Values[offset + k]} << (8 * k);
  return key;
}

// Bits the piece fixes in the window of kWindowLength bytes from `start`.
int PinnedBits(const TPiece& piece, std::size_t start) {
  int bits = 0;
  for (std::size_t k = start; k < std::min(piece.Size(), start + kWindowLength); ++k)
    bits += (piece.Masks[k] & 0xF0 ? 4 : 0) + (piece.Masks[k] & 0x0F ? 4 : 0);
  return bits;
}

// Of the windows that hold the whole atom, the one pinning the most bits.
void PlaceWindow(const TPiece& piece, TAtom& atom) {
  const std::size_t lowest = atom.Offset + atom.Length > kWindowLength ? atom.Offset + atom.Length - kWindowLength : 0;
  std::size_t best = atom.Offset;
  for (std::size_t start = lowest; start < atom.Offset; ++start) {
    if (PinnedBits(piece, start) > PinnedBits(piece, best)) best = start;
  }
  atom.WindowDelta = static_cast<std::int8_t>(static_cast<int>(best) - static_cast<int>(atom.Offset));
  for (std::size_t k = 0; k < kWindowLength && best + k < piece.Size(); ++k) {
    atom.WindowValue |= std::uint64_t{piece.Values[best + k]} << (8 * k);
    atom.WindowMask |= std::uint64_t{piece.Masks[best + k]} << (8 * k);
  }
}

}  // namespace

std::optional<TAtom> ChooseAtom(const TPiece& piece) {
  // run[k]: the exact bytes from k on, at most kMaxAtomLength; follow[k]: the surprise of byte
  // k after byte k - 1. Both once per piece, for all the candidate runs.
  const TExeFrequency& frequency = ExeFrequency();
  const std::uint8_t* values = piece.Values.data();
  std::array<std::size_t, kMaxPieceLength + 1> run;
  std::array<int, kMaxPieceLength> follow;
  run[piece.Size()] = 0;
  for (std::size_t k = piece.Size(); k-- > 0;) {
    run[k] = piece.Masks[k] == 0xFF ? std::min(run[k + 1] + 1, kMaxAtomLength) : 0;
    if (k > 0) follow[k] = frequency.Pair[values[k - 1] << 8 | values[k]] - frequency.Byte[values[k - 1]];
  }
  const std::size_t length = *std::max_element(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(piece.Size()));
  if (length == 0) return std::nullopt;
  TAtom best;
  int bestSurprise = -1;
  for (std::size_t start = 0; start < piece.Size(); ++start) {
    if (run[start] != length) continue;
    int surprise = frequency.Byte[values[start]];
    for (std::size_t k = start + 1; k < start + length; ++k) {
      // A byte that repeats the one or two before it tells nothing new: tables and fills.
      const bool repeats = values[k] == values[k - 1] || (k >= start + 2 && values[k] == values[k - 2]);
      surprise += repeats ? 0 : follow[k];
    }
    if (surprise > bestSurprise) {
      best = TAtom{};
      best.Key = PackKey(piece, start, length);
      best.Offset = static_cast<std::uint8_t>(start);
      best.Length = static_cast<std::uint8_t>(length);
      bestSurprise = surprise;
    }
  }
  PlaceWindow(piece, best);
  return best;
}

}  // namespace QrxEngine
