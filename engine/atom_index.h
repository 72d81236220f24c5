#pragma once
// The multi-atom filter: for every position of the stream, is there an atom starting here,
// and which pieces does it anchor? One level per atom length (1 to 4 bytes). A level is a
// bitmap over a hash of the bytes (most positions stop there) and an open-addressed table
// from exact atom keys to the pieces that carry them. Each piece's entry also holds the
// eight-byte window around its atom, which the bytes must fit before the piece is handed on:
// executables are full of the same short runs, and the window turns most of their hits away
// without touching the piece itself.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "atom.h"
#include "bitmap_stage.h"

namespace QrxEngine {

struct TAtomUse {
  TAtom Atom;
  std::uint32_t Piece;  // index of the piece that carries the atom
};

// What the filter did during one scan, stage by stage.
struct TFilterCounts {
  std::uint64_t Positions = 0;     // positions looked at
  std::uint64_t BitmapPasses = 0;  // positions that passed a level's bitmap
  std::uint64_t AtomHits = 0;      // (piece, position) pairs whose atom is there
  std::uint64_t WindowPasses = 0;  // of those, fitting the atom's window: handed on
  std::uint64_t PieceChecks = 0;   // pieces then compared in full (counted by the scan)
};

class TAtomIndex {
 public:
  // Takes the uses by value: it sorts them where they are.
  void Build(std::vector<TAtomUse> uses);

  // Calls onHit(piece, position) for every atom occurrence starting at a position in
  // [begin, end) of `data` whose window fits, in position order. Reads up to fifteen bytes past
  // end - 1 (the caller pads its buffer) and, for a window, up to four bytes before a
  // position, never before data.
  template <typename TOnHit>
  void Scan(const std::uint8_t* data, std::size_t begin, std::size_t end, TFilterCounts& counts, TOnHit&& onHit) const {
    counts.Positions += end - begin;
    if (OnlyFullLength_) {
      ScanFullLength(data, begin, end, counts, onHit);
    } else {
      ScanAllLevels(data, begin, end, counts, onHit);
    }
  }

  std::size_t MemoryBytes() const;

 private:
  struct TSlot {
    std::uint32_t Key = 0;
    std::uint32_t First = 0;  // Refs_[First, First + Count)
    std::uint32_t Count = 0;  // 0: empty slot
  };
  // A piece anchored by a key, with its atom's window.
  struct TRef {
    std::uint64_t WindowValue;
    std::uint64_t WindowMask;
    std::uint32_t Piece;
    std::uint32_t WindowBack;  // the window starts this many bytes before the atom
  };
  struct TLevel {
    std::uint32_t KeyMask = 0;
    unsigned BitmapShift = 32;
    unsigned TableShift = 32;
    std::uint32_t TableMask = 0;
    std::vector<std::uint64_t> Bitmap;
    unsigned PairShift = 32;
    std::vector<std::uint64_t> Pairs;  // the first stage's keys of pairs (four-byte atoms only)
    std::vector<TSlot> Table;
    bool Used() const { return !Table.empty(); }
  };

  static std::uint32_t Hash(std::uint32_t key) { return TBitmapStage::Hash(key); }
  static void SetPairs(TLevel& level, const TAtom& atom);

  // Little-endian on every target we build for.
  static std::uint32_t Load32(const std::uint8_t* p) {
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  static std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }

  template <typename TOnHit>
  void Probe(const TLevel& level, std::uint32_t key, std::uint32_t h, const std::uint8_t* data, std::size_t pos,
             TFilterCounts& counts, TOnHit& onHit) const {
    ++counts.BitmapPasses;
    for (std::uint32_t i = h >> level.TableShift;; i = (i + 1) & level.TableMask) {
      const TSlot& slot = level.Table[i];
      if (slot.Count == 0) return;
      if (slot.Key == key) {
        counts.AtomHits += slot.Count;
        for (const TRef* ref = Refs_.data() + slot.First; ref != Refs_.data() + slot.First + slot.Count; ++ref) {
          if (pos >= ref->WindowBack && (Load64(data + pos - ref->WindowBack) & ref->WindowMask) == ref->WindowValue) {
            ++counts.WindowPasses;
            onHit(ref->Piece, pos);
          }
        }
        return;
      }
    }
  }

  template <typename TOnHit>
  void TestLevel(const TLevel& level, std::uint32_t word, const std::uint8_t* data, std::size_t pos,
                 TFilterCounts& counts, TOnHit& onHit) const {
    const std::uint32_t key = word & level.KeyMask;
    const std::uint32_t h = Hash(key);
    const std::uint32_t bit = h >> level.BitmapShift;
    if ((level.Bitmap[bit >> 6] >> (bit & 63)) & 1) Probe(level, key, h, data, pos, counts, onHit);
  }

  // Atoms of four bytes only, the usual case: the first stage finds the positions passing the
  // bitmap (and, on the vector path, the pairs' bitmap), a slice at a time, and only those are
  // probed.
  template <typename TOnHit>
  void ScanFullLength(const std::uint8_t* data, std::size_t begin, std::size_t end, TFilterCounts& counts,
                      TOnHit& onHit) const {
    const TLevel& full = Levels_[kMaxAtomLength - 1];
    const TBitmapStage stage{full.Bitmap.data(), full.BitmapShift, full.Pairs.data(), full.PairShift};
    std::uint32_t passes[kBitmapOut];
    for (std::size_t from = begin; from < end; from += kBitmapSlice) {
      const std::size_t count = BitmapPasses(stage, data, from, std::min(end, from + kBitmapSlice), passes);
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t pos = from + passes[i];
        const std::uint32_t word = Load32(data + pos);
        Probe(full, word, Hash(word), data, pos, counts, onHit);
      }
    }
  }

  // Atoms of several lengths: every used level at every position.
  template <typename TOnHit>
  void ScanAllLevels(const std::uint8_t* data, std::size_t begin, std::size_t end, TFilterCounts& counts,
                     TOnHit& onHit) const {
    for (std::size_t pos = begin; pos < end; ++pos) {
      const std::uint32_t word = Load32(data + pos);
      for (const TLevel& level : Levels_) {
        if (level.Used()) TestLevel(level, word, data, pos, counts, onHit);
      }
    }
  }

  std::array<TLevel, kMaxAtomLength> Levels_;  // Levels_[n - 1] holds atoms of n bytes
  std::vector<TRef> Refs_;
  bool OnlyFullLength_ = true;
};

}  // namespace QrxEngine
