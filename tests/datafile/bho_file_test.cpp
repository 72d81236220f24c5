// The browser helper object and toolbar database as the program reads it with ReadBhoFile.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "data_test_files.h"
#include "tn_bho_file.h"

namespace {

// Slots are numbered from 1 while the table is indexed from 0, so Slot(1) is BhoTable()[0]; a slot
// below 1 would index before the table.
const TBhoEntry& Slot(int slot) { return BhoTable()[slot - 1]; }

class BhoFileTest : public ::testing::Test {
 protected:
  // Every call writes the same file name, so each write replaces the previous contents and a test
  // may read several layouts one after the other.
  std::string Write(const std::string& bytes) const { return Dir.Write("qrx_bhotb.dat", bytes); }
  TTempDir Dir;
};

// One file layout, with the code ReadBhoFile must return and the entry count it must leave.
struct TReadCase {
  const char* Label;
  std::string Bytes;
  std::int32_t Result;
  std::int32_t Count;
};

// A record is 555 bytes and the first one is the header. The whole file is 3 × 555 = 1665 bytes
// for two entries; cutting one byte leaves the second entry incomplete, so only one is counted,
// and 554 trailing bytes, less than a record, are ignored.
TEST_F(BhoFileTest, FileLayoutsGiveTheirCodeAndEntries) {
  const std::string header = BhoRecord('H', "", "", "");
  const std::string two =
      header + BhoRecord('T', NumberedClsid(1), "i", "One") + BhoRecord('S', NumberedClsid(2), "", "Two");
  const TReadCase cases[] = {
      {"empty file: no header", "", kBhoCannotOpen, 0},
      {"shorter than the header", header.substr(0, 554), kBhoCannotOpen, 0},
      {"header only", header, kBhoReadOk, 0},
      {"two entries", two, kBhoReadOk, 2},
      {"trailing bytes ignored", two + std::string(554, 'x'), kBhoReadOk, 2},
      {"last record one byte short", two.substr(0, two.size() - 1), kBhoReadOk, 1},
  };
  // The cases share one table, so each read must reset the count: the one-byte-short case expects
  // 1 right after a case that left 2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(ReadBhoFile(Write(c.Bytes)), c.Result);
    EXPECT_EQ(BhoCount(), c.Count);
  }
}

TEST_F(BhoFileTest, MissingOrUnreadableFileIsCannotOpen) {
  // A successful read first fills the table, so the next check shows that a failed open empties
  // it.
  ASSERT_EQ(ReadBhoFile(Write(NumberedBhoFile(3))), kBhoReadOk);
  EXPECT_EQ(ReadBhoFile(Dir / "missing.dat"), kBhoCannotOpen);
  EXPECT_EQ(BhoCount(), 0);
  // A path with a trailing separator names the folder itself.
  EXPECT_EQ(ReadBhoFile(Dir / ""), kBhoCannotOpen) << "a folder is not a readable database";
}

// The texts are stored shifted by kBhoShift and must come back decoded; the raw byte 0xE9 stays in
// DisplayName, and only BhoDisplayName turns it into UTF-8.
TEST_F(BhoFileTest, EntriesAreDecodedAndKeptWhole) {
  const std::string clsid = "{51525854-6573-7400-0000-00000000007B}";
  ASSERT_EQ(
      ReadBhoFile(Write(BhoRecord('H', "", "", "") + BhoRecord('T', clsid, "Info text", "Toolbar \xE9", -1, 0x7E) +
                        BhoRecord('t', NumberedClsid(2), "", "lower-case t"))),
      kBhoReadOk);
  ASSERT_EQ(BhoCount(), 2);
  EXPECT_EQ(Slot(1).Clsid.Str(), clsid);
  EXPECT_EQ(Slot(1).Info.Str(), "Info text");
  EXPECT_EQ(Slot(1).DisplayName.Str(), "Toolbar \xE9");
  EXPECT_EQ(BhoDisplayName(Slot(1)), "Toolbar é") << "shown in UTF-8";
  EXPECT_EQ(Slot(1).Spare, 0x7E);
  EXPECT_TRUE(IsToolbar(Slot(1)));
  EXPECT_FALSE(IsToolbar(Slot(2))) << "only an upper-case T is a toolbar";
  EXPECT_EQ(Slot(2).Kind, 't');
}

// Length bytes of 50 and 255 exceed the 40-byte field; the reader clamps the length to 40, so
// reading stops before the info length byte at offset 43.
TEST_F(BhoFileTest, ClsidLengthOver40IsCut) {
  const std::string long50(50, 'C');
  ASSERT_EQ(ReadBhoFile(Write(BhoRecord('H', "", "", "") + BhoRecord('S', long50, "i", "d", 50) +
                              BhoRecord('S', long50, "i", "d", 255))),
            kBhoReadOk);
  EXPECT_EQ(Slot(1).Clsid.Str(), std::string(40, 'C'));
  EXPECT_EQ(Slot(2).Clsid.Length, 40);
  EXPECT_EQ(Slot(1).Info.Str(), "i") << "the neighbouring field is untouched";
}

TEST_F(BhoFileTest, HeaderContentHasNoEffect) {
  const std::string entry = BhoRecord('T', NumberedClsid(1), "", "One");
  for (const std::string& header :
       {std::string(555, '\0'), std::string(555, '\xFF'), BhoRecord('T', "x", "y", "z", 255)}) {
    ASSERT_EQ(ReadBhoFile(Write(header + entry)), kBhoReadOk);
    ASSERT_EQ(BhoCount(), 1);
    EXPECT_EQ(Slot(1).DisplayName.Str(), "One");
  }
}

TEST_F(BhoFileTest, TableHolds40000EntriesAndRefusesMore) {
  ASSERT_EQ(ReadBhoFile(Write(NumberedBhoFile(40000))), kBhoReadOk);
  EXPECT_EQ(BhoCount(), 40000);
  EXPECT_EQ(Slot(40000).Clsid.Str(), NumberedClsid(40000));

  // Slot 40000 still holds entry 40000 afterwards, so the extra entry neither overwrites the last
  // slot nor is counted.
  EXPECT_EQ(ReadBhoFile(Write(NumberedBhoFile(40001))), kBhoTooMany);
  EXPECT_EQ(BhoCount(), 40000) << "slots 1 to 40000 stay filled";
  EXPECT_EQ(Slot(40000).DisplayName.Str(), "Entry 40000");
}

// A stored code below the shift wraps around: c decodes to c + 256 - kBhoShift.
TEST(BhoCodecTest, DecodingSubtractsTheShiftModulo256AndEncodingUndoesIt) {
  for (int code = 0; code < 256; ++code) {
    char text = static_cast<char>(code);
    DecodeBhoText(&text, 1);
    // Each of the 256 byte values is checked; for instance the stored code kBhoShift decodes to 0.
    EXPECT_EQ(static_cast<std::uint8_t>(text), (code - kBhoShift + 256) % 256) << code;
    EncodeBhoText(&text, 1);
    EXPECT_EQ(static_cast<std::uint8_t>(text), code);
  }
  // A code below the shift decodes by wrapping past 255.
  char low = 0x01;
  DecodeBhoText(&low, 1);
  EXPECT_EQ(static_cast<std::uint8_t>(low), 0x01 + 256 - kBhoShift);
}

}  // namespace
