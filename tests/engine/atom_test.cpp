// Atom choice by the frequency table of executables, and the window checked around each atom.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "atom.h"
#include "engine_test_support.h"
#include "exe_frequency.h"
#include "matcher.h"

namespace QrxEngine {
namespace {

using test::Sig;

TPiece onlyPiece(const char* text) {
  const TParsedPattern parsed = ParsePattern(text);
  EXPECT_EQ(parsed.Pieces.size(), 1u) << text;
  return parsed.Pieces.at(0);
}

TEST(ExeFrequency, TableRanksWhatProgramsAreMadeOf) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_GE(ByteSurprise(static_cast<std::uint8_t>(b)), ByteSurprise(0x00)) << b;  // zero is everywhere
    EXPECT_LE(ByteSurprise(static_cast<std::uint8_t>(b)), 61) << b;
  }
  // Padding and x86 opcodes are common; a pair like D7 3A is not.
  EXPECT_LT(PairSurprise(0x00, 0x00), PairSurprise(0xD7, 0x3A));
  EXPECT_LT(PairSurprise(0x48, 0x8B), PairSurprise(0xD7, 0x3A));
  EXPECT_LT(PairSurprise(0xCC, 0xCC), PairSurprise(0x9B, 0x1F));
  // A pair is never less surprising than its first byte alone.
  for (int a : {0x00, 0x48, 0xFF, 0x8B, 0xE8}) {
    for (int b : {0x00, 0x8B, 0x45, 0x3A})
      EXPECT_GE(PairSurprise(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)) + 1,
                ByteSurprise(static_cast<std::uint8_t>(a)));
  }
}

struct AtomCase {
  const char* piece;
  std::size_t offset;  // of the atom chosen
  std::size_t length;
  int windowDelta;
};

class AtomCases : public ::testing::TestWithParam<AtomCase> {};

TEST_P(AtomCases, ChoosesTheRarestLongestRunAndTheFullestWindow) {
  const AtomCase& c = GetParam();
  const TPiece piece = onlyPiece(c.piece);
  const std::optional<TAtom> atom = ChooseAtom(piece);
  ASSERT_TRUE(atom) << c.piece;
  EXPECT_EQ(atom->Offset, c.offset) << c.piece;
  EXPECT_EQ(atom->Length, c.length) << c.piece;
  EXPECT_EQ(atom->WindowDelta, c.windowDelta) << c.piece;
  // The key and the window are the piece's own bytes, packed as the scanner reads them.
  for (std::size_t k = 0; k < atom->Length; ++k) {
    EXPECT_EQ((atom->Key >> (8 * k)) & 0xFF, piece.Values[atom->Offset + k]) << c.piece;
  }
  const std::size_t windowStart =
      atom->Offset + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(atom->WindowDelta));
  for (std::size_t k = 0; k < kWindowLength; ++k) {
    const bool inside = windowStart + k < piece.Size();
    EXPECT_EQ((atom->WindowMask >> (8 * k)) & 0xFF, inside ? piece.Masks[windowStart + k] : 0u) << c.piece << " " << k;
    EXPECT_EQ((atom->WindowValue >> (8 * k)) & 0xFF, inside ? piece.Values[windowStart + k] : 0u)
        << c.piece << " " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Executables, AtomCases,
    ::testing::Values(AtomCase{"00000000??D73A915C", 5, 4, -4},  // padding loses; the window takes the zeros too
                      AtomCase{"4883EC28??9B1FE7A2", 5, 4, -4},  // a common instruction loses to odd bytes
                      AtomCase{"9B1FE7A2??CCCCCCCC", 0, 4, 0},   // fills lose wherever they stand
                      AtomCase{"E8A1B2C3??E7E7E7E7", 0, 4, 0},   // even of a byte that is rare alone
                      AtomCase{"26E426E4??E8A1B2C3", 5, 4, -4},  // and so do tables of a repeated pair
                      AtomCase{"D7??3A??4883EC28", 4, 4, -4},    // longer beats rarer
                      AtomCase{"????????D73A915C", 4, 4, 0},     // the window never widens over wildcards for nothing
                      AtomCase{"4?4D5A", 1, 2, -1},              // a nibble still pins four bits
                      AtomCase{"D7??3A", 0, 1, 0}));             // single bytes when nothing longer exists

std::unique_ptr<TMatcher> build(const std::vector<Sig>& sigs) {
  const auto table = test::makeTable(sigs);
  return TMatcher::FromTable(table.data(), sigs.size());
}

TScanResult scanBytes(const TMatcher& m, const std::vector<std::uint8_t>& data) {
  TMemorySource source(data.data(), data.size());
  return m.Scan(source);
}

TEST(AtomWindow, TurnsAwayHitsOfTheAtomAloneBeforeThePieceIsChecked) {
  const auto m = build({{"Odd", "11223344??D73A915C"}});
  // The atom D7 3A 91 5C behind bytes that do not fit its window, then a true occurrence.
  const std::vector<std::uint8_t> miss = {0x11, 0x22, 0x33, 0x45, 0x00, 0xD7, 0x3A, 0x91, 0x5C, 0x00};
  const TScanResult clean = scanBytes(*m, miss);
  EXPECT_EQ(clean.Status, TScanStatus::Clean);
  EXPECT_EQ(clean.Counts.Positions, miss.size());
  EXPECT_EQ(clean.Counts.AtomHits, 1u);
  EXPECT_EQ(clean.Counts.WindowPasses, 0u);
  EXPECT_EQ(clean.Counts.PieceChecks, 0u);

  std::vector<std::uint8_t> hit = miss;
  hit[3] = 0x44;
  const TScanResult infected = scanBytes(*m, hit);
  EXPECT_EQ(infected.Status, TScanStatus::Infected);
  EXPECT_EQ(infected.MatchEnd, 9u);
  EXPECT_EQ(infected.Counts.WindowPasses, 1u);
  EXPECT_EQ(infected.Counts.PieceChecks, 1u);
}

TEST(AtomWindow, AnAtomAtTheStartOfTheFileNeverLooksBeforeIt) {
  // The window reaches four bytes back from the atom; at offset 0 there is nothing there
  // (the sanitizers would see a read before the buffer).
  const auto m = build({{"Odd", "11223344??D73A915C"}, {"Short", "D73A915C"}});
  const TScanResult r = scanBytes(*m, {0xD7, 0x3A, 0x91, 0x5C});
  EXPECT_EQ(r.Status, TScanStatus::Infected);
  EXPECT_EQ(m->Name(r.Slot), "Short");
  EXPECT_EQ(r.Counts.AtomHits, 2u);
  EXPECT_EQ(r.Counts.WindowPasses, 1u);
}

}  // namespace
}  // namespace QrxEngine
