// The filter's first stage: the vector path against the scalar reference, position for
// position, on random and real-looking data, at every alignment and buffer end.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "atom.h"
#include "bitmap_stage.h"
#include "pattern.h"
#include "simd.h"

namespace QrxEngine {
namespace {

// A bitmap of 2^bits bits laid out as TAtomIndex lays it out (one spare word at the end).
struct Bitmap {
  explicit Bitmap(unsigned bits) : words((std::size_t{1} << bits) / 64 + 1), shift(32 - bits) {}
  void set(std::uint32_t word) {
    const std::uint32_t bit = TBitmapStage::Hash(word) >> shift;
    words[bit >> 6] |= std::uint64_t{1} << (bit & 63);
  }
  TBitmapStage stage() const { return {words.data(), shift}; }

  std::vector<std::uint64_t> words;
  unsigned shift;
};

std::uint32_t wordAt(const std::vector<std::uint8_t>& data, std::size_t at) {
  return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
}

// Atoms as the engine chooses them, from pieces shaped like real signatures: code-like bytes
// with runs of "??" and nibble masks. Their occurrences are planted in `data`.
std::vector<std::uint32_t> realAtoms(std::mt19937& rng, std::vector<std::uint8_t>& data) {
  std::vector<std::uint32_t> keys;
  for (int n = 0; n < 300; ++n) {
    TPiece piece;
    const int length = 16 + static_cast<int>(rng() % 40);
    for (int k = 0; k < length; ++k) {
      const unsigned shape = rng() % 10;
      const auto value = static_cast<std::uint8_t>(rng() % 7 == 0 ? 0 : rng());
      if (shape == 0)
        piece.Push(0, 0);
      else if (shape == 1)
        piece.Push(value & 0xF0, 0xF0);
      else
        piece.Push(value, 0xFF);
    }
    const std::optional<TAtom> atom = ChooseAtom(piece);
    if (!atom || atom->Length < 4) continue;
    keys.push_back(atom->Key);
    const std::size_t at = rng() % (data.size() - 4);
    for (int k = 0; k < 4; ++k) data[at + k] = static_cast<std::uint8_t>(atom->Key >> (8 * k));
  }
  return keys;
}

std::vector<std::uint32_t> run(bool vector, const TBitmapStage& stage, const std::uint8_t* data, std::size_t begin,
                               std::size_t end) {
  std::vector<std::uint32_t> out(kBitmapOut);
  const std::size_t count = vector ? BitmapPasses(stage, data, begin, end, out.data())
                                   : BitmapPassesScalar(stage, data, begin, end, out.data());
  out.resize(count);
  return out;
}

// The scalar reference is what the stage means: positions whose word's bit is set.
TEST(BitmapStage, ScalarPathFindsTheWordsWhoseBitIsSet) {
  Bitmap bitmap(12);
  const std::vector<std::uint8_t> data = {'x', 'A', 'B', 'C', 'D', 'A', 'B', 'C', 'D', 'y', 'y', 'y', 'y', 0,
                                          0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0};
  bitmap.set(wordAt(data, 1));  // "ABCD"
  const std::vector<std::uint32_t> passes = run(false, bitmap.stage(), data.data(), 0, 13);
  // Each set position is there; a position may also pass by a hash collision, never be missed.
  for (std::uint32_t p : {1u, 5u}) EXPECT_NE(std::find(passes.begin(), passes.end(), p), passes.end()) << p;
  for (std::uint32_t p : passes) {
    const std::uint32_t bit = TBitmapStage::Hash(wordAt(data, p)) >> bitmap.shift;
    EXPECT_TRUE((bitmap.words[bit >> 6] >> (bit & 63)) & 1) << p;
  }
}

TEST(BitmapStage, VectorPathGivesTheScalarPositions) {
  if (!CpuHasAvx2()) GTEST_SKIP() << "this processor has no AVX2: only the scalar path runs";
  std::mt19937 rng(20261213);
  struct Case {
    std::string name;
    unsigned bits;
    int density;  // per mille of random words set, besides the real atoms
  };
  const Case cases[] = {
      {"empty", 10, 0}, {"sparse", 22, 1}, {"real atoms", 20, 0}, {"dense", 12, 300}, {"full", 8, 1000}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> data(3000);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? 0 : rng());
    Bitmap bitmap(c.bits);
    if (c.name == "real atoms") {
      for (std::uint32_t key : realAtoms(rng, data)) bitmap.set(key);
    } else if (c.density == 1000) {
      std::fill(bitmap.words.begin(), bitmap.words.end(), ~std::uint64_t{0});
    } else {
      for (std::size_t at = 0; at + 4 <= data.size(); ++at) {
        if (static_cast<int>(rng() % 1000) < c.density) bitmap.set(wordAt(data, at));
      }
    }
    // Every alignment of the start, every end near a multiple of the vector step, and whole
    // slices; the data ends 15 bytes past the slice, as the contract allows.
    for (std::size_t begin = 0; begin < 40; ++begin) {
      for (std::size_t length :
           {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{9}, std::size_t{15},
            std::size_t{16}, std::size_t{17}, std::size_t{100}, kBitmapSlice - 1, kBitmapSlice}) {
        const std::size_t end = begin + length;
        const std::vector<std::uint8_t> exact(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(end + 15));
        EXPECT_EQ(run(true, bitmap.stage(), exact.data(), begin, end),
                  run(false, bitmap.stage(), exact.data(), begin, end))
            << c.name << " begin " << begin << " length " << length;
      }
    }
  }
}

}  // namespace
}  // namespace QrxEngine
