// The registry phase's comparison: upper case, the 40-character cut, one threat per matching
// entry in slot order, the stop, and the index against a slot-by-slot reference.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qrx_spyware_compare.h"

namespace {

// Entry sets Spare to 7 and Info to "info" on every entry, so a test can check that a match
// carries all of the entry's fields and not only its identifier and name.
TBhoEntry Entry(char kind, std::string_view clsid, std::string_view name) {
  TBhoEntry entry{};
  entry.Kind = kind;
  entry.Spare = 7;
  entry.Clsid.Assign(clsid);
  entry.Info.Assign("info");
  entry.DisplayName.Assign(name);
  return entry;
}

// What the comparison reported, in order: "key:<name>" and "match:<name> <identifier>", with
// the matched records whole.
class TRecordedPhase : public TRegistryPhaseEvents {
 public:
  // The comparison polls this flag, and the two callbacks below are what set it, so a stop takes
  // effect at the comparison's next poll and not inside the callback.
  bool StopRequested() const override { return Stopped; }
  void KeyReached(const std::string& keyName) override {
    Events.push_back("key:" + keyName);
    // The comparison passes the upper-cased key here, so StopAtKey must be written in upper case,
    // e.g. "{B}", to ever match.
    if (StopAtKey == keyName) Stopped = true;
  }
  void EntryMatched(const TBhoEntry& entry) override {
    Events.push_back("match:" + entry.DisplayName.Str() + " " + entry.Clsid.Str());
    Matched.push_back(entry);
    // With the default of -1 the count never equals the limit, so matches never stop the phase.
    // With 1, the first match sets the stop.
    if (static_cast<int>(Matched.size()) == StopAfterMatches) Stopped = true;
  }

  std::vector<std::string> Events;
  std::vector<TBhoEntry> Matched;
  std::string StopAtKey;
  int StopAfterMatches = -1;
  bool Stopped = false;
};

// The comparison as it reads: every key against every slot, the entry's copy upper-cased and
// cut to 40 characters each time.
void CompareSlotBySlot(const std::vector<std::string>& names, const std::vector<TBhoEntry>& table,
                       TRegistryPhaseEvents& events) {
  for (const std::string& name : names) {
    // Stop is checked before each key, so a stop set on the last slot of one key still keeps the
    // next key from being reported.
    if (events.StopRequested()) return;
    std::string keyName = name;
    for (char& c : keyName)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    events.KeyReached(keyName);
    for (const TBhoEntry& slot : table) {
      if (events.StopRequested()) return;
      // Working on a copy leaves the caller's table as it was, which the whole-entry test checks.
      TBhoEntry copy = slot;
      // A length byte above 40 is clamped, so only the 40-character capacity is read. A damaged
      // 200 becomes 40, and 41 becomes 40.
      copy.Clsid.Length = static_cast<std::uint8_t>(std::min<int>(copy.Clsid.Length, 40));
      for (int i = 0; i < copy.Clsid.Length; ++i)
        if (copy.Clsid.Text[i] >= 'a' && copy.Clsid.Text[i] <= 'z')
          copy.Clsid.Text[i] = static_cast<char>(copy.Clsid.Text[i] - 32);
      // Zeroing the bytes past the cut makes every reported copy byte-identical however the slot's
      // tail looked. The memcmp in the random test relies on this.
      std::memset(copy.Clsid.Text + copy.Clsid.Length, 0, 40 - copy.Clsid.Length);
      // Equality needs the same length and the same bytes, so a key one character longer or
      // shorter than the identifier never matches.
      if (std::string(copy.Clsid.Text, copy.Clsid.Length) == keyName) events.EntryMatched(copy);
    }
  }
}

std::vector<std::string> Compare(const std::vector<std::string>& names, const std::vector<TBhoEntry>& table,
                                 TRecordedPhase& phase) {
  const TBhoIndex index(table.data(), static_cast<std::int32_t>(table.size()));
  // Events are returned by value, so each case sees only what its own phase recorded.
  CompareClassKeys(names, index, phase);
  return phase.Events;
}

TEST(SpywareCompareTest, UpperCaseChangesOnlyAsciiLetters) {
  // '@', '[', '`' and '{' sit just outside 'A'..'Z' and 'a'..'z' in ASCII, so they test both edges
  // of the letter ranges. Digits, dashes and the other bytes must come back unchanged.
  EXPECT_EQ("{ABCXYZ-0129-@[`{}-\xE9\xC9\xFF}", UpperClassId("{abcxyz-0129-@[`{}-\xE9\xC9\xFF}"));
}

TEST(SpywareCompareTest, KeysMatchWhateverTheirCase) {
  const std::vector<TBhoEntry> table = {Entry('T', "{0A0B0C-DEF}", "Toolbar"), Entry('S', "{1a2b3c-def}", "Spy"),
                                        Entry('S', "{é-ACCENT}", "Accented")};
  struct Case {
    std::string Key;
    std::string MatchedName;  // empty: no match
  } cases[] = {
      {"{0a0b0c-def}", "Toolbar"}, {"{0A0b0C-Def}", "Toolbar"}, {"{1A2B3C-DEF}", "Spy"},
      {"{1a2B3c-dEf}", "Spy"},     {"{é-accent}", "Accented"},  {"{É-ACCENT}", ""},  // é is not an ASCII letter
      {"{0A0B0C-DEF}x", ""},       {"{0A0B0C-DE}", ""},         {"", ""},
  };
  // Each case gets a fresh phase, so no stop or event carries over from one key to the next.
  for (const Case& c : cases) {
    TRecordedPhase phase;
    Compare({c.Key}, table, phase);
    // Each identifier appears once in the table, so a key matches at most one entry.
    ASSERT_EQ(c.MatchedName.empty() ? 0u : 1u, phase.Matched.size()) << c.Key;
    // The key event always comes first, upper-cased, whether or not anything matches.
    EXPECT_EQ("key:" + UpperClassId(c.Key), phase.Events[0]) << c.Key;
    if (!c.MatchedName.empty()) {
      EXPECT_EQ(c.MatchedName, phase.Matched[0].DisplayName.Str()) << c.Key;
    }
  }
}

TEST(SpywareCompareTest, MatchIsTheWholeEntryWithItsIdentifierUpperCased) {
  const std::vector<TBhoEntry> table = {Entry('T', "{abc-def}", "Toolbar")};
  TRecordedPhase phase;
  Compare({"{ABC-DEF}"}, table, phase);
  ASSERT_EQ(1u, phase.Matched.size());
  const TBhoEntry& match = phase.Matched[0];
  EXPECT_EQ("{ABC-DEF}", match.Clsid.Str());
  EXPECT_EQ('T', match.Kind);
  EXPECT_EQ(7, match.Spare);
  EXPECT_EQ("info", match.Info.Str());
  EXPECT_EQ("Toolbar", match.DisplayName.Str());
  // The vector keeps its lower-case identifier even though the reported match was upper-cased.
  EXPECT_EQ("{abc-def}", table[0].Clsid.Str()) << "the table itself is left as it is";
}

TEST(SpywareCompareTest, IdentifiersAreCutToFortyCharactersAndLongerKeysNeverMatch) {
  const std::string forty(40, 'A');
  TBhoEntry overlong = Entry('S', forty, "Overlong");
  overlong.Clsid.Length = 200;  // a damaged length byte counts as the capacity
  const std::vector<TBhoEntry> table = {overlong, Entry('S', std::string(39, 'b'), "ThirtyNine")};
  TRecordedPhase phase;
  // Trace: 41 'A's is longer than any cut identifier and finds nothing. 40 'a's becomes 40 'A's
  // and matches Overlong once its length is clamped to 40. 39 'B's matches ThirtyNine. That makes
  // three key events plus two matches, five in all.
  Compare({forty + "A", std::string(40, 'a'), std::string(39, 'B')}, table, phase);
  ASSERT_EQ(2u, phase.Matched.size());
  EXPECT_EQ("Overlong", phase.Matched[0].DisplayName.Str());
  EXPECT_EQ(40, phase.Matched[0].Clsid.Length);
  EXPECT_EQ("ThirtyNine", phase.Matched[1].DisplayName.Str());
  EXPECT_EQ(5u, phase.Events.size());
}

TEST(SpywareCompareTest, AnIdentifierListedTwiceGivesTwoThreatsInSlotOrder) {
  const std::vector<TBhoEntry> table = {Entry('S', "{dup}", "First"), Entry('T', "{other}", "Other"),
                                        Entry('T', "{DUP}", "Second"), Entry('S', "{Dup}", "Third")};
  TRecordedPhase phase;
  // "{other}" comes first and yields Other. "{dUP}" then yields the three case variants in table
  // order (slots 0, 2, 3), with Other between them in the table skipped.
  Compare({"{other}", "{dUP}"}, table, phase);
  std::vector<std::string> names;
  for (const TBhoEntry& match : phase.Matched) names.push_back(match.DisplayName.Str());
  EXPECT_EQ((std::vector<std::string>{"Other", "First", "Second", "Third"}), names);
  // Events run key {OTHER}, match Other, then key {DUP}, so index 2 is the second key.
  EXPECT_EQ("key:{DUP}", phase.Events[2]);
}

TEST(SpywareCompareTest, AnEmptyDatabaseStillShowsEveryKey) {
  TRecordedPhase phase;
  // With no entries, each key is still reported once, upper-cased.
  EXPECT_EQ((std::vector<std::string>{"key:{A}", "key:{B}", "key:{C}"}), Compare({"{a}", "{b}", "{C}"}, {}, phase));
}

TEST(SpywareCompareTest, StopEndsThePhaseBeforeTheNextKeyOrEntry) {
  const std::vector<TBhoEntry> table = {Entry('S', "{b}", "B1"), Entry('S', "{c}", "C"), Entry('S', "{b}", "B2")};
  {
    // A stop during the key's status: none of its entries is reported.
    TRecordedPhase phase;
    phase.StopAtKey = "{B}";
    // Stopping inside the status for {B} leaves B1 and B2 unreported, and {c} is never reached.
    EXPECT_EQ((std::vector<std::string>{"key:{A}", "key:{B}"}), Compare({"{a}", "{b}", "{c}"}, table, phase));
  }
  {
    // A stop during the first threat: the second entry of the same key is not reported.
    TRecordedPhase phase;
    phase.StopAfterMatches = 1;
    Compare({"{a}", "{b}", "{c}"}, table, phase);
    ASSERT_EQ(1u, phase.Matched.size());
    EXPECT_EQ("B1", phase.Matched[0].DisplayName.Str());
    // The events are key {A}, key {B} and match B1. Then B2, a later slot of the same key, and the
    // key {c} are both skipped.
    EXPECT_EQ(3u, phase.Events.size());
  }
}

// Random tables with many duplicates, mixed case, odd bytes and damaged lengths, random keys
// drawn from them: the index reports exactly what the slot-by-slot comparison reports.
TEST(SpywareCompareTest, IndexAgreesWithTheSlotBySlotComparison) {
  // A fixed seed makes each round repeatable, so the round number in a failure message is enough
  // to reproduce it.
  std::mt19937 random(20261210);
  const std::string alphabet = "abcABC{}-0\xE9\xC9";
  auto randomText = [&](int maxLength) {
    std::string text(std::uniform_int_distribution<int>(0, maxLength)(random), ' ');
    // Twelve symbols and lengths from 0 to 4 make duplicate identifiers across case variants
    // common.
    for (char& c : text) c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    return text;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<TBhoEntry> table;
    const int entries = std::uniform_int_distribution<int>(0, 60)(random);
    for (int k = 0; k < entries; ++k) {
      TBhoEntry entry = Entry(k % 3 ? 'S' : 'T', randomText(4), "Entry " + std::to_string(k));
      // Entry 0 gets both changes: 40 'a's with a length byte of 41, which the comparison clamps
      // to 40.
      if (k % 7 == 0) entry.Clsid.Assign(std::string(40, 'a'));
      if (k % 11 == 0) entry.Clsid.Length = 41;
      table.push_back(entry);
    }
    std::vector<std::string> names;
    for (int n = 0; n < 30; ++n) {
      std::string name = randomText(4);
      // Odd n with a non-empty table draws an identifier already in the table, upper-cased, so
      // about half the keys are sure to match something.
      if (!table.empty() && n % 2) name = UpperClassId(table[random() % table.size()].Clsid.View());
      // n = 0, 9, 18 and 27 give 40, 41, 40 and 41 'A's. The 40-character keys meet the 40-'a'
      // entries, and the 41-character ones must match nothing.
      if (n % 9 == 0) name = std::string(40 + n % 2, 'A');
      names.push_back(name);
    }
    TRecordedPhase indexed, reference;
    // In every fourth round the stop comes after round % 13 matches. Round 4 stops after 4. Rounds
    // 0, 52 and 104 get 0, which a size of at least one never equals, so they do not stop.
    indexed.StopAfterMatches = reference.StopAfterMatches = round % 4 == 0 ? round % 13 : -1;
    Compare(names, table, indexed);
    CompareSlotBySlot(names, table, reference);
    // Equal event lists mean the same keys and matches in the same order, cut at the same point by
    // the stop.
    ASSERT_EQ(reference.Events, indexed.Events) << "round " << round;
    for (std::size_t m = 0; m < reference.Matched.size(); ++m)
      ASSERT_EQ(0, std::memcmp(&reference.Matched[m], &indexed.Matched[m], sizeof(TBhoEntry))) << "round " << round;
  }
}

}  // namespace
