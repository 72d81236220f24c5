// The filter's first stage: each vector path this processor runs against the scalar reference,
// on random and real-looking data, at every alignment and buffer end. A vector path gives the
// scalar positions less those its pairs' bitmap turns away, and never an atom standing between
// bytes its pair keys allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "atom.h"
#include "bitmap_stage.h"
#include "pattern.h"

namespace QrxEngine {
namespace {

// A bitmap of 2^bits bits laid out as TAtomIndex lays it out (one spare word at the end).
struct Bitmap {
  explicit Bitmap(unsigned bits) : words((std::size_t{1} << bits) / 64 + 1), shift(32 - bits) {}
  void set(std::uint32_t word) { TBitmapStage::SetBit(words.data(), shift, word); }
  bool isSet(std::uint32_t word) const { return TBitmapStage::TestBit(words.data(), shift, word); }
  TBitmapStage stage() const { return {words.data(), shift, pairs.data(), shift}; }
  // The word's bit, and its pair keys with the bytes beside it as far as the masks say.
  void setAtom(std::uint32_t word, std::uint8_t before, std::uint8_t beforeMask, std::uint8_t after,
               std::uint8_t afterMask) {
    set(word);
    stage().SetPairs(pairs.data(), word, before, beforeMask, after, afterMask);
  }

  std::vector<std::uint64_t> words;
  unsigned shift;
  std::vector<std::uint64_t> pairs = std::vector<std::uint64_t>(words.size());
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

std::vector<std::uint32_t> run(TBitmapPath path, const TBitmapStage& stage, const std::uint8_t* data, std::size_t begin,
                               std::size_t end) {
  std::vector<std::uint32_t> out(kBitmapOut);
  out.resize(BitmapPassesOn(path, stage, data, begin, end, out.data()));
  return out;
}

// The scalar reference is what the stage means: positions whose word's bit is set.
TEST(BitmapStage, ScalarPathFindsTheWordsWhoseBitIsSet) {
  Bitmap bitmap(12);
  const std::vector<std::uint8_t> data = {'x', 'A', 'B', 'C', 'D', 'A', 'B', 'C', 'D', 'y', 'y', 'y', 'y', 0,
                                          0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0};
  bitmap.set(wordAt(data, 1));  // "ABCD"
  const std::vector<std::uint32_t> passes = run(TBitmapPath::Scalar, bitmap.stage(), data.data(), 0, 13);
  // Each set position is there; a position may also pass by a hash collision, never be missed.
  for (std::uint32_t p : {1u, 5u}) EXPECT_NE(std::find(passes.begin(), passes.end(), p), passes.end()) << p;
  for (std::uint32_t p : passes) EXPECT_TRUE(bitmap.isSet(wordAt(data, p))) << p;
}

class VectorPath : public ::testing::TestWithParam<TBitmapPath> {};

TEST_P(VectorPath, GivesTheScalarPositionsLessThePairsTurnedAway) {
  const TBitmapPath path = GetParam();
  if (!BitmapPathRuns(path)) GTEST_SKIP() << "this processor does not run this path";
  std::mt19937 rng(20261213);
  struct Case {
    std::string name;
    unsigned bits;
    int density;  // per mille of positions whose word (and its neighbours) are set
  };
  const Case cases[] = {{"empty", 10, 0},   {"sparse", 22, 1}, {"real atoms", 20, 0}, {"wrong neighbours", 20, 20},
                        {"dense", 12, 300}, {"full", 8, 1000}};
  const std::uint8_t masks[] = {0x00, 0x0F, 0xF0, 0xFF, 0x03};
  for (const Case& c : cases) {
    // Words set with bytes beside them that differ from the data's in their lowest bit: the
    // pairs' bitmap has to turn them away, where the words' bitmap lets them pass.
    const bool wrongNeighbours = c.name == "wrong neighbours";
    std::size_t vectorPasses = 0;
    std::size_t scalarPasses = 0;
    std::vector<std::uint8_t> data(3000);
    // Real-looking bytes, many of them zero; uniform ones where words must not repeat.
    for (auto& b : data) b = static_cast<std::uint8_t>(!wrongNeighbours && rng() % 3 == 0 ? 0 : rng());
    Bitmap bitmap(c.bits);
    std::vector<std::uint32_t> planted;  // positions whose word was set with its true neighbours
    if (c.name == "real atoms") {
      for (std::uint32_t key : realAtoms(rng, data)) bitmap.set(key);
      for (std::size_t at = 1; at + 5 <= data.size(); ++at) {
        const std::uint32_t word = wordAt(data, at);
        if (!bitmap.isSet(word)) continue;
        bitmap.setAtom(word, data[at - 1], masks[rng() % 5], data[at + 4], masks[rng() % 5]);
        planted.push_back(static_cast<std::uint32_t>(at));
      }
    } else if (c.density == 1000) {
      std::fill(bitmap.words.begin(), bitmap.words.end(), ~std::uint64_t{0});
      std::fill(bitmap.pairs.begin(), bitmap.pairs.end(), ~std::uint64_t{0});
    } else {
      for (std::size_t at = 1; at + 5 <= data.size(); ++at) {
        if (static_cast<int>(rng() % 1000) >= c.density) continue;
        if (wrongNeighbours) {
          bitmap.setAtom(wordAt(data, at), data[at - 1] ^ 1, 0xFF, data[at + 4] ^ 1, 0xFF);
        } else {
          bitmap.setAtom(wordAt(data, at), data[at - 1], masks[rng() % 5], data[at + 4], masks[rng() % 5]);
          planted.push_back(static_cast<std::uint32_t>(at));
        }
      }
    }
    // Every alignment of the start, every end near a multiple of the vector steps (sixteen and
    // thirty-two positions), and whole slices; the data ends 15 bytes past the slice, as the
    // contract allows.
    for (std::size_t begin = 0; begin < 40; ++begin) {
      for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{15}, std::size_t{16},
                                 std::size_t{17}, std::size_t{31}, std::size_t{32}, std::size_t{33}, std::size_t{63},
                                 std::size_t{64}, std::size_t{65}, std::size_t{100}, kBitmapSlice - 1, kBitmapSlice}) {
        const std::size_t end = begin + length;
        const std::vector<std::uint8_t> exact(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(end + 15));
        const std::vector<std::uint32_t> fast = run(path, bitmap.stage(), exact.data(), begin, end);
        const std::vector<std::uint32_t> reference = run(TBitmapPath::Scalar, bitmap.stage(), exact.data(), begin, end);
        if (length == kBitmapSlice) {  // no tail, which the vector path takes one position at a time
          vectorPasses += fast.size();
          scalarPasses += reference.size();
        }
        const std::string where = c.name + " begin " + std::to_string(begin) + " length " + std::to_string(length);
        if (c.density == 1000) {
          EXPECT_EQ(fast, reference) << where;  // nothing to turn away
          continue;
        }
        EXPECT_TRUE(std::is_sorted(fast.begin(), fast.end()) &&
                    std::adjacent_find(fast.begin(), fast.end()) == fast.end())
            << where;
        EXPECT_TRUE(std::includes(reference.begin(), reference.end(), fast.begin(), fast.end())) << where;
        for (std::uint32_t at : planted) {
          if (at < begin || at >= end) continue;
          EXPECT_TRUE(std::binary_search(fast.begin(), fast.end(), static_cast<std::uint32_t>(at - begin)))
              << where << ": atom at " << at << " left out";
        }
      }
    }
    if (wrongNeighbours) {
      EXPECT_LT(vectorPasses * 10, scalarPasses) << "the pairs' bitmap turned too few away";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BitmapStage, VectorPath, ::testing::Values(TBitmapPath::Avx2, TBitmapPath::Avx512),
                         [](const ::testing::TestParamInfo<TBitmapPath>& param) {
                           return param.param == TBitmapPath::Avx2 ? "Avx2" : "Avx512";
                         });

}  // namespace
}  // namespace QrxEngine
