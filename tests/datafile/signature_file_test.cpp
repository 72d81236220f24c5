// The signature files as the program loads them: QRX_SIG.DAT with LoadSignatureFile, then
// QRX_SIG2.DAT with AppendSignatureFile, into one table of 38000 slots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data_test_files.h"
#include "tns_signature_file.h"

namespace {

// Slots are numbered from 1, as in the engine's messages; slot n is table index n - 1.
std::string SlotName(int slot) { return SignatureTable()[slot - 1].Name.Str(); }
std::string SlotPattern(int slot) { return SignatureTable()[slot - 1].Pattern.Str(); }

class SignatureFileTest : public ::testing::Test {
 protected:
  TTempDir Dir;
};

// Files that load without an error: how many signatures each yields.
struct TLayoutCase {
  const char* Label;
  std::string Bytes;
  int Signatures;
};

TEST_F(SignatureFileTest, FileLayoutsGiveTheirWholeRecordsAfterTheHeader) {
  const std::string three = SignatureFile({{"A", "41"}, {"B", "42"}, {"C", "43"}});
  // The first 321-byte record is always a header and is skipped. Only whole records after it
  // count, so a file shorter than one record still loads, with 0 signatures.
  const TLayoutCase cases[] = {
      {"empty file", "", 0},
      {"shorter than a record", std::string(100, 'x'), 0},
      {"header only", SignatureRecord("header", ""), 0},
      {"three signatures", three, 3},
      {"trailing bytes ignored", three + std::string(320, '\x01'), 3},
      {"one byte short of the last record", three.substr(0, three.size() - 1), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    // Every load starts the table afresh, so counts do not carry over between cases.
    ASSERT_TRUE(LoadSignatureFile(Dir.Write("QRX_SIG.DAT", c.Bytes)));
    EXPECT_NE(SignatureTable(), nullptr);
    EXPECT_EQ(SignatureCount(), c.Signatures);
    EXPECT_EQ(FilledSignatureSlots(), c.Signatures);
  }
}

TEST_F(SignatureFileTest, MissingOrUnreadableFileFailsAndReleasesTheTable) {
  ASSERT_TRUE(LoadSignatureFile(Dir.Write("good.DAT", SignatureFile({{"A", "41"}}))));
  // Dir / "" names the folder itself.
  for (const std::string& path : {Dir / "missing.DAT", Dir / ""}) {  // the folder itself cannot be read as a file
    SCOPED_TRACE(path);
    EXPECT_FALSE(LoadSignatureFile(path));
    EXPECT_EQ(SignatureTable(), nullptr);
    EXPECT_EQ(FilledSignatureSlots(), 0);
    // With no table loaded, appending fails even for a good file.
    EXPECT_FALSE(AppendSignatureFile(Dir.Write("QRX_SIG2.DAT", SignatureFile({{"B", "42"}}))))
        << "nothing to append to";
  }
}

// The program's folder may lie under a user name in any script: the files are opened by their
// UTF-8 paths.
TEST_F(SignatureFileTest, FilesNamedInAnyScriptLoad) {
  for (const char* name : {"подписи.DAT", "病毒 😈.DAT"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(LoadSignatureFile(Dir.Write(name, SignatureFile({{"A", "41"}, {"B", "42"}}))));
    EXPECT_EQ(SignatureCount(), 2);
    EXPECT_TRUE(AppendSignatureFile(Dir.Write(std::string("2 ") + name, SignatureFile({{"C", "43"}}))));
    EXPECT_EQ(SignatureCount(), 3);
  }
}

TEST_F(SignatureFileTest, RecordsAreUnscrambledWithComputedPairCount) {
  ASSERT_TRUE(LoadSignatureFile(Dir.Write("QRX_SIG.DAT", SignatureFile({{"Virus.One", "4D5A??90"}, {"Odd", "4d5"}}))));
  ASSERT_EQ(SignatureCount(), 2);
  const TSignatureEntry& first = SignatureTable()[0];
  EXPECT_EQ(first.Name.Str(), "Virus.One");
  EXPECT_EQ(first.Pattern.Str(), "4D5A??90");
  EXPECT_EQ(first.PairCount, 4) << "byte 320 of the file is not trusted";
  EXPECT_EQ(SignatureTable()[1].Pattern.Str(), "4d5");
  EXPECT_EQ(SignatureTable()[1].PairCount, 1);
}

// A name length byte over 64 is cut to 64, and a pattern length byte of 255 is cut to 254, which
// gives a PairCount of 254 / 2 = 127.
TEST_F(SignatureFileTest, LengthBytesOverCapacityAreCut) {
  const std::string name70(70, 'N');
  const std::string pattern254 = std::string(252, 'A') + "BC";
  ASSERT_TRUE(LoadSignatureFile(Dir.Write("QRX_SIG.DAT", SignatureRecord("h", "") +
                                                             SignatureRecord(name70, pattern254, 70, 255) +
                                                             SignatureRecord(name70, pattern254, 255, 254))));
  ASSERT_EQ(SignatureCount(), 2);
  for (int slot : {1, 2}) {
    EXPECT_EQ(SlotName(slot), std::string(64, 'N'));
    EXPECT_EQ(SlotPattern(slot), pattern254);
    EXPECT_EQ(SignatureTable()[slot - 1].PairCount, 127);
  }
}

// Whatever the 321 header bytes hold, including all 0xFF or all zero, the body reads the same.
TEST_F(SignatureFileTest, HeaderContentHasNoEffect) {
  const std::string body = SignatureRecord("A", "41");
  for (const std::string& header : {SignatureRecord("", ""), SignatureRecord("junk", "ZZZZ", 255, 255),
                                    std::string(321, '\xFF'), std::string(321, '\0')}) {
    ASSERT_TRUE(LoadSignatureFile(Dir.Write("QRX_SIG.DAT", header + body)));
    EXPECT_EQ(SignatureCount(), 1);
    EXPECT_EQ(SlotName(1), "A");
  }
}

// Which units are checked: one wildcard character ("?", space, ":") is enough to skip a unit.
TEST_F(SignatureFileTest, UnitsAreCheckedUnlessTheyHoldAWildcardCharacter) {
  // Only whole two-character units are checked. A trailing single character is never checked, so
  // in "4DZ" only "4D" is tested, and "A" and "" have no unit at all.
  const char* accepted[] = {"00FFaf9B", "G?", "?G", " 1", "Z ", ":x", "x:", "??  ::", "4D5A?", "4DZ", "A", ""};
  for (const char* pattern : accepted) {
    SCOPED_TRACE(pattern);
    ASSERT_NO_THROW(LoadSignatureFile(Dir.Write("QRX_SIG.DAT", SignatureFile({{"S", pattern}}))));
    EXPECT_EQ(SlotPattern(1), pattern);
  }
}

struct TBadUnitCase {
  const char* Pattern;
  const char* Message;
};

TEST_F(SignatureFileTest, BadUnitRaisesTheConversionErrorAndEndsTheLoading) {
  // Each message quotes the first failing unit with a '$' before it; in "41-1" the unit "41"
  // passes and "-1" fails.
  const TBadUnitCase cases[] = {
      {"4D5G", "'$5G' n'est pas une valeur entière correcte"},
      {"GG41", "'$GG' n'est pas une valeur entière correcte"},
      {"41-1", "'$-1' n'est pas une valeur entière correcte"},
      {"0x41", "'$0x' n'est pas une valeur entière correcte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Pattern);
    const std::string path =
        Dir.Write("QRX_SIG.DAT", SignatureFile({{"Good", "41"}, {"Bad", c.Pattern}, {"Late", "42"}}));
    try {
      LoadSignatureFile(path);
      FAIL() << "no conversion error";
    } catch (const TConversionError& error) {
      EXPECT_STREQ(error.what(), c.Message);
    }
    EXPECT_EQ(SignatureCount(), 2) << "counted up to the bad record, nothing after it";
    EXPECT_EQ(SlotName(1), "Good");
  }
}

TEST_F(SignatureFileTest, SecondFileIsAppendedAfterTheFirst) {
  ASSERT_TRUE(LoadSignatureFile(Dir.Write("QRX_SIG.DAT", SignatureFile({{"A", "41"}, {"B", "42"}}))));
  ASSERT_TRUE(AppendSignatureFile(Dir.Write("QRX_SIG2.DAT", SignatureFile({{"C", "43"}}))));
  EXPECT_EQ(SignatureCount(), 3);
  EXPECT_EQ(SlotName(1) + SlotName(2) + SlotName(3), "ABC");

  // A missing second file returns false, but it leaves the table and count from the first file
  // untouched.
  EXPECT_FALSE(AppendSignatureFile(Dir / "missing.DAT"));
  EXPECT_EQ(SignatureCount(), 3) << "a missing second file changes nothing";
  EXPECT_NE(SignatureTable(), nullptr);
}

TEST_F(SignatureFileTest, BadUnitInTheSecondFileKeepsWhatCameBefore) {
  ASSERT_TRUE(LoadSignatureFile(Dir.Write("QRX_SIG.DAT", SignatureFile({{"A", "41"}}))));
  EXPECT_THROW(AppendSignatureFile(Dir.Write("QRX_SIG2.DAT", SignatureFile({{"B", "42"}, {"C", "4X"}}))),
               TConversionError);
  // B was stored before the record holding "4X" threw, so slot 2 keeps it.
  EXPECT_EQ(SlotName(1) + SlotName(2), "AB");
  EXPECT_EQ(FilledSignatureSlots(), 2);
}

// 38000 slots, of which the last is never written: 37999 signatures at most.
TEST_F(SignatureFileTest, TableHoldsAtMost37999SignaturesAcrossBothFiles) {
  const std::string first = Dir.Write("QRX_SIG.DAT", NumberedSignatureFile(20000, "F"));
  ASSERT_TRUE(LoadSignatureFile(first));
  // 20000 + 17999 = 37999, which fills every writable slot exactly. The second file is numbered
  // from 20001, so its last record is S37999.
  ASSERT_TRUE(AppendSignatureFile(Dir.Write("QRX_SIG2.DAT", NumberedSignatureFile(17999, "S", 20001))));
  EXPECT_EQ(SignatureCount(), 37999);
  EXPECT_EQ(FilledSignatureSlots(), 37999);
  EXPECT_EQ(SlotName(37999), "S37999");

  // Reloading the first file resets the table to its 20000 signatures before the larger append.
  ASSERT_TRUE(LoadSignatureFile(first));
  ASSERT_TRUE(AppendSignatureFile(Dir.Write("QRX_SIG2.DAT", NumberedSignatureFile(18002, "S", 20001))));
  EXPECT_EQ(SignatureCount(), 38002) << "surplus records are still read and counted";
  EXPECT_EQ(FilledSignatureSlots(), 37999) << "but never stored: the engine is told only the filled slots";
  EXPECT_EQ(SlotName(37999), "S37999");
  EXPECT_EQ(SlotPattern(37999), "0000946F");
}

// Signature 38001 lies past the table's end, yet its units are still checked and the error is
// still raised.
TEST_F(SignatureFileTest, SurplusRecordsAreStillChecked) {
  std::string file = NumberedSignatureFile(38000, "F");
  file += SignatureRecord("Bad", "4X");
  EXPECT_THROW(LoadSignatureFile(Dir.Write("QRX_SIG.DAT", file)), TConversionError);
  EXPECT_EQ(SignatureCount(), 38001);
}

TEST(SignatureCodecTest, ScramblingIsUndoneByItsInverse) {
  TSignatureEntry entry = MakeSignatureEntry("Name \xE9", "4D5A");
  const TSignatureEntry plain = entry;
  ScrambleSignatureRecord(entry);
  EXPECT_EQ(static_cast<std::uint8_t>(entry.Name.Text[0]), 'N' ^ kSignatureKey);
  EXPECT_EQ(entry.PairCount, 2) << "stored plain";
  UnscrambleSignatureRecord(entry);
  // The whole struct, padding included, must come back byte for byte, so unscrambling restores
  // every byte it changed.
  EXPECT_EQ(std::memcmp(&entry, &plain, sizeof entry), 0);
}

TEST(SignatureCodecTest, CheckHexPairAcceptsExactlyTwoHexDigits) {
  // Exactly two hex digits of either case are accepted. A sign, '$', spaces, or a length of 0, 1
  // or 3 is rejected.
  for (const char* unit : {"00", "09", "af", "AF", "fA", "7e"}) EXPECT_NO_THROW(CheckHexPair(unit)) << unit;
  for (const char* unit : {"0g", "G0", "-1", "+1", "$1", " 1", "1 ", "x1", "", "1", "123"}) {
    EXPECT_THROW(CheckHexPair(unit), TConversionError) << '"' << unit << '"';
  }
}

}  // namespace
