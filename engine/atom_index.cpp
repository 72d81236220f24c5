/*
 * Builds a lookup index from the atom chosen for each piece, grouped by atom length. Each length
 * present gets a bitmap prefilter on the key and an open-addressing hash table. Length 4 also gets
 * a pair bitmap built from the atom and its neighbour bytes. Each table slot names a contiguous
 * run of Refs_ holding the window value, window mask and piece of every use of that key. Build
 * sorts the uses so each key's uses are adjacent. MemoryBytes adds up the capacity of every
 * vector.
 */
#include "atom_index.h"

#include <algorithm>
#include <bit>

namespace QrxEngine {
namespace {

// Bits needed to number n things: n = 5 gives bit_width(4) = 3; n of 0 or 1 gives 1.
unsigned Log2Ceil(std::size_t n) { return static_cast<unsigned>(std::bit_width(n > 1 ? n - 1 : 1)); }

}  // namespace

// The atom's pair keys, with the bytes its window gives beside it: a hit whose neighbours
// differ from those would not fit the window.
void TAtomIndex::SetPairs(TLevel& level, const TAtom& atom) {
  // WindowDelta is zero or negative, so back is the atom's first byte within the window: with
  // delta -2, the byte before is window byte 1 and the byte after the four-byte atom is window
  // byte 6.
  const int back = -atom.WindowDelta;  // the atom's first byte in the window
  auto windowByte = [&](int at, std::uint64_t word) {
    // A position outside the eight-byte window gives value and mask 0, a byte the window does not
    // pin.
    return at >= 0 && at < static_cast<int>(kWindowLength) ? static_cast<std::uint8_t>(word >> (8 * at)) : 0;
  };
  const TBitmapStage stage{nullptr, level.BitmapShift, nullptr, level.PairShift};
  stage.SetPairs(level.Pairs.data(), atom.Key, windowByte(back - 1, atom.WindowValue),
                 windowByte(back - 1, atom.WindowMask), windowByte(back + 4, atom.WindowValue),
                 windowByte(back + 4, atom.WindowMask));
}

void TAtomIndex::Build(std::vector<TAtomUse> sorted) {
  // Length, then key, then piece: each length's uses form one block and equal keys sit together,
  // which the per-key run search below relies on.
  std::sort(sorted.begin(), sorted.end(), [](const TAtomUse& a, const TAtomUse& b) {
    if (a.Atom.Length != b.Atom.Length) return a.Atom.Length < b.Atom.Length;
    if (a.Atom.Key != b.Atom.Key) return a.Atom.Key < b.Atom.Key;
    return a.Piece < b.Piece;
  });
  Refs_.clear();
  Refs_.reserve(sorted.size());
  // Every level is reset, so a rebuild keeps nothing from the one before.
  Levels_ = {};
  OnlyFullLength_ = false;
  for (std::size_t length = 1; length <= kMaxAtomLength; ++length) {
    auto first = std::find_if(sorted.begin(), sorted.end(), [&](const TAtomUse& u) { return u.Atom.Length == length; });
    auto last = std::find_if(first, sorted.end(), [&](const TAtomUse& u) { return u.Atom.Length != length; });
    if (first == last) continue;
    std::size_t distinct = 0;
    for (auto it = first; it != last; ++it) distinct += (it == first || it->Atom.Key != (it - 1)->Atom.Key);

    TLevel& level = Levels_[length - 1];
    // Length 2 gives 0xFFFF; length 4 is spelled out because shifting 1u by 32 is undefined.
    level.KeyMask = length == 4 ? 0xFFFFFFFFu : (1u << (8 * length)) - 1;
    // About 1 in 50 positions passes a bitmap of 64 bits per atom when atoms are distinct.
    const unsigned bitmapBits = std::clamp(Log2Ceil(distinct) + 6, 8u, 24u);
    // 1000 distinct keys give 10 + 6 = 16 bits, 65536 bits or about 64 per key, clamped to 8..24;
    // the shift keeps the top bits of a 32-bit value.
    level.BitmapShift = 32 - bitmapBits;
    level.Bitmap.assign((std::size_t{1} << bitmapBits) / 64 + 1, 0);
    if (length == kMaxAtomLength) {
      // Two keys or more per atom use (one as each position of a pair); a bitmap twice this size
      // was no faster.
      const unsigned pairBits = std::clamp(Log2Ceil(distinct) + 6, 8u, 24u);
      level.PairShift = 32 - pairBits;
      level.Pairs.assign((std::size_t{1} << pairBits) / 64 + 1, 0);
    }
    // Slots number at least twice the distinct keys (1000 keys give 2048), so linear probing
    // always finds an empty slot.
    const unsigned tableBits = Log2Ceil(distinct) + 1;
    level.TableShift = 32 - tableBits;
    level.TableMask = (1u << tableBits) - 1;
    level.Table.assign(std::size_t{1} << tableBits, TSlot{});

    for (auto it = first; it != last;) {
      auto runEnd = std::find_if(it, last, [&](const TAtomUse& u) { return u.Atom.Key != it->Atom.Key; });
      const std::uint32_t key = it->Atom.Key;
      const std::uint32_t h = Hash(key);
      TBitmapStage::SetBit(level.Bitmap.data(), level.BitmapShift, key);
      std::uint32_t i = h >> level.TableShift;
      while (level.Table[i].Count != 0) i = (i + 1) & level.TableMask;
      // Key, first index in Refs_ and number of uses: the key's refs are Refs_[start, start +
      // count).
      level.Table[i] = TSlot{key, static_cast<std::uint32_t>(Refs_.size()), static_cast<std::uint32_t>(runEnd - it)};
      for (; it != runEnd; ++it) {
        // Only the length-4 level has Pairs allocated.
        if (length == kMaxAtomLength) SetPairs(level, it->Atom);
        Refs_.push_back(TRef{it->Atom.WindowValue, it->Atom.WindowMask, it->Piece,
                             static_cast<std::uint32_t>(-it->Atom.WindowDelta)});
      }
    }
  }
  // True only when no shorter level is used and the length-4 level is.
  OnlyFullLength_ = std::none_of(Levels_.begin(), Levels_.end() - 1, [](const TLevel& l) { return l.Used(); });
  if (!Levels_[kMaxAtomLength - 1].Used()) OnlyFullLength_ = false;
}

std::size_t TAtomIndex::MemoryBytes() const {
  // Capacities, not sizes: memory reserved, including unused reserve.
  std::size_t bytes = Refs_.capacity() * sizeof(TRef);
  for (const TLevel& level : Levels_) {
    bytes += (level.Bitmap.capacity() + level.Pairs.capacity()) * sizeof(std::uint64_t) +
             level.Table.capacity() * sizeof(TSlot);
  }
  return bytes;
}

}  // namespace QrxEngine
