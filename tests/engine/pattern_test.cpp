#include "pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace QrxEngine {
namespace {

// Renders parsed pieces as "value/mask" bytes with "|" between pieces, for compact expectations.
std::string render(const TParsedPattern& p) {
  std::string out;
  char buf[8];
  for (std::size_t i = 0; i < p.Pieces.size(); ++i) {
    if (i > 0) out += "|";
    for (std::size_t k = 0; k < p.Pieces[i].Size(); ++k) {
      std::snprintf(buf, sizeof buf, "%s%02X/%02X", k ? " " : "", p.Pieces[i].Values[k], p.Pieces[i].Masks[k]);
      out += buf;
    }
  }
  return out;
}

struct Case {
  const char* text;
  TPatternStatus status;
  const char* pieces;
};

class PatternCases : public ::testing::TestWithParam<Case> {};

TEST_P(PatternCases, ParsesUnits) {
  const Case& c = GetParam();
  const TParsedPattern parsed = ParsePattern(c.text);
  EXPECT_EQ(parsed.Status, c.status) << c.text;
  EXPECT_EQ(render(parsed), c.pieces) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Units, PatternCases,
    ::testing::Values(Case{"4D5A", TPatternStatus::Ok, "4D/FF 5A/FF"},
                      Case{"4d5a", TPatternStatus::Ok, "4D/FF 5A/FF"},  // either case
                      Case{"4D5A??90", TPatternStatus::Ok, "4D/FF 5A/FF 00/00 90/FF"},
                      Case{"4D5A4?", TPatternStatus::Ok, "4D/FF 5A/FF 40/F0"},  // high nibble given
                      Case{"4D5A?c", TPatternStatus::Ok, "4D/FF 5A/FF 0C/0F"},  // low nibble given
                      Case{"4D5A3", TPatternStatus::Ok, "4D/FF 5A/FF"},         // odd last character ignored
                      Case{"4D 5A", TPatternStatus::NoAnchor,
                           "4D/FF"},  // units are pairs: " 5" is a separator, "A" is odd
                      Case{"4D  5A", TPatternStatus::Ok, "4D/FF 5A/FF"},  // "  " separator
                      Case{"4D? 5A", TPatternStatus::Ok, "4D/FF 5A/FF"},  // "? " holds a space: separator
                      Case{"4D5A::9090", TPatternStatus::Ok, "4D/FF 5A/FF|90/FF 90/FF"},  // gap
                      Case{"4D5A:x9090", TPatternStatus::Ok, "4D/FF 5A/FF|90/FF 90/FF"},  // any unit with ':' is a gap
                      Case{"::4D5A::::", TPatternStatus::Ok, "4D/FF 5A/FF"},      // gaps at the ends add nothing
                      Case{"4D5A::??", TPatternStatus::Ok, "4D/FF 5A/FF|00/00"},  // a weak piece is kept
                      Case{"4D::5A", TPatternStatus::NoAnchor, "4D/FF|5A/FF"},    // no piece with two exact bytes
                      Case{"4D??5A", TPatternStatus::Ok, "4D/FF 00/00 5A/FF"},    // two exact bytes, not adjacent
                      Case{"????4?", TPatternStatus::NoAnchor, "00/00 00/00 40/F0"},
                      Case{"", TPatternStatus::Empty, ""}, Case{"7", TPatternStatus::Empty, ""},
                      Case{"    ::", TPatternStatus::Empty, ""}, Case{"4D5G", TPatternStatus::BadUnit, ""},
                      Case{"4D5A?G", TPatternStatus::BadUnit, ""},  // '?' with a non-digit means nothing
                      Case{"4D5AZZ", TPatternStatus::BadUnit, ""}));

TEST(Pattern, LongestTextGivesOnePieceOf127Bytes) {
  const TParsedPattern parsed = ParsePattern(std::string(254, 'A'));
  ASSERT_EQ(parsed.Status, TPatternStatus::Ok);
  ASSERT_EQ(parsed.Pieces.size(), 1u);
  EXPECT_EQ(parsed.Pieces[0].Size(), kMaxPieceLength);
  EXPECT_EQ(ParsePattern(std::string(255, 'A')).Status, TPatternStatus::TooLong);
}

// The engine parses every pattern into one TParsedPattern: nothing of a longer or stranger
// pattern before may show in the next one, and past each piece's end its bytes are 0, which
// the engine copies as word padding that matches anything.
TEST(Pattern, ReusedStorageGivesWhatAFreshParseGives) {
  const std::string texts[] = {
      "4D5A4?9?????::E8??????00C3::??FF", "4D5G", "90C3", std::string(254, 'B'), "4D::5A", "??C3::4D5A90", ""};
  TParsedPattern reused;
  for (const std::string& previous : {std::string("4D5A4?9?????::E8??????00C3::??FF"), std::string(254, '7')}) {
    for (const std::string& text : texts) {
      ParsePattern(previous, reused);
      ParsePattern(text, reused);
      const TParsedPattern fresh = ParsePattern(text);
      EXPECT_EQ(reused.Status, fresh.Status) << previous << " then " << text;
      EXPECT_EQ(render(reused), render(fresh)) << previous << " then " << text;
      for (const TPiece& piece : reused.Pieces) {
        for (std::size_t k = piece.Size(); k < TPiece::kCapacity; ++k) {
          ASSERT_EQ(piece.Values[k] | piece.Masks[k], 0) << previous << " then " << text << " at " << k;
        }
      }
    }
  }
}

}  // namespace
}  // namespace QrxEngine
