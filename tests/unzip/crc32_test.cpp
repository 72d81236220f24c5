// CRC-32 by folding held against the tables, its reference: every length of the first few
// blocks at every alignment, large buffers, and values carried from call to call.
#include <gtest/gtest.h>

#include <random>

#include "Crc32.h"
#include "testkit.h"

namespace {

using UnzipTestKit::RandomBytes;
using UnzipTestKit::TBytes;

TEST(Crc32, KnownValues) {
  EXPECT_EQ(Crc32Of("", 0), 0x00000000u);
  EXPECT_EQ(Crc32Of("123456789", 9), 0xCBF43926u);
  // The same content long enough for the folding to take it, as the tables give it.
  TBytes zeros(100000, 0);
  EXPECT_EQ(Crc32Of(zeros.data(), zeros.size()), ~Crc32UpdateTables(0xFFFFFFFFu, zeros.data(), zeros.size()));
}

class Crc32Folding : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Crc32FoldingAvailable()) GTEST_SKIP() << "this processor has no carry-less multiply";
  }
};

// Every length up to 1,024 at each of the 16 alignments and a few more offsets, from several
// running values (the first 32 bits are where the running value joins the data).
TEST_F(Crc32Folding, EqualsTablesAtEveryLengthAndAlignment) {
  const TBytes data = RandomBytes(1024 + 64, 7);
  std::mt19937 random(11);
  for (size_t length = 0; length <= 1024; ++length)
    for (size_t offset = 0; offset < 16 + 4; ++offset) {
      const size_t at = offset < 16 ? offset : random() % 64;
      const uint32_t running = offset % 3 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(random());
      ASSERT_EQ(Crc32UpdateFolding(running, data.data() + at, length),
                Crc32UpdateTables(running, data.data() + at, length))
          << "length " << length << " at " << at;
    }
}

TEST_F(Crc32Folding, EqualsTablesOnLargeBuffers) {
  const TBytes data = RandomBytes((1 << 22) + 77, 8);
  for (size_t length : {size_t(65536), size_t(65536 + 63), size_t(1) << 20, data.size() - 3})
    for (size_t at : {size_t(0), size_t(3)})
      EXPECT_EQ(Crc32UpdateFolding(0xFFFFFFFFu, data.data() + at, length),
                Crc32UpdateTables(0xFFFFFFFFu, data.data() + at, length))
          << "length " << length << " at " << at;
  // Long runs of one byte, where a fault in one lane could cancel out in another.
  for (uint8_t fill : {0x00, 0xFF, 0x5A}) {
    const TBytes same(100003, fill);
    EXPECT_EQ(Crc32UpdateFolding(0x12345678u, same.data(), same.size()),
              Crc32UpdateTables(0x12345678u, same.data(), same.size()))
        << "fill " << int(fill);
  }
}

// A buffer given in pieces of random sizes, the running value handed from piece to piece,
// each piece taken by whichever way the dispatch picks, gives the CRC of the whole.
TEST(Crc32, PiecesGiveTheCrcOfTheWhole) {
  const TBytes data = RandomBytes(300000, 9);
  const uint32_t whole = ~Crc32UpdateTables(0xFFFFFFFFu, data.data(), data.size());
  std::mt19937 random(12);
  for (size_t largest : {size_t(17), size_t(100), size_t(5000), size_t(70000)}) {
    uint32_t running = 0xFFFFFFFFu;
    for (size_t at = 0; at < data.size();) {
      const size_t piece = std::min(data.size() - at, size_t(random() % largest));
      running = Crc32Update(running, data.data() + at, piece);
      at += piece;
    }
    EXPECT_EQ(~running, whole) << "pieces of up to " << largest;
  }
}

}  // namespace
