// Explode (method 6) fed from memory: round trips through the test encoder in all four flag
// combinations, and hand-made streams for the trees and the damage a hostile archive can carry.
#include <gtest/gtest.h>

#include "UnzipTypes.h"
#include "implode_encoder.h"
#include "legacy_harness.h"

namespace QrxTest {
namespace {

using UnzipTestKit::RandomBytes;
using UnzipTestKit::TextBytes;

// ZIP's method number for imploded data. Every member in this file is fed to the decoder under it.
constexpr uint16_t kImploded = 6;

// Packs the content with the test encoder and hands the options' flags to the member as well, so
// the decoder reads the same window size and number of trees the encoder wrote.
TMemberFeed ImplodedMember(const TBytes& content, const TImplodeOptions& options) {
  return FeedOf(kImploded, ImplodeData(content, options), content, options.Flags());
}

// Every byte of the result equals the byte one block length earlier, so with 4096- or 8192-byte
// blocks the encoder's matches reach exactly that far back.
TBytes Repeated(const TBytes& block, size_t times) {
  TBytes data;
  for (size_t i = 0; i < times; ++i) data.insert(data.end(), block.begin(), block.end());
  return data;
}

// Content is a function rather than bytes, so each source's data is built only when a test
// instance asks for it.
struct TDataSource {
  const char* Name;
  TBytes (*Content)();
  bool FromHost;  // read from the machine: missing data is a failure, not an empty case
};

// Lets gtest show a parameter by its name instead of dumping its bytes.
void PrintTo(const TDataSource& source, std::ostream* os) { *os << source.Name; }

const TDataSource kSources[] = {
    {"empty", [] { return TBytes(); }, false},
    {"one_byte", [] { return TBytes{'Q'}; }, false},
    {"random", [] { return RandomBytes(300000, 11); }, false},  // more than 200,000 packed bytes
    {"few_symbols", [] { return FewSymbolBytes(200000, 12, 5); }, false},
    {"text", [] { return TextBytes(300000, 13); }, false},
    {"zeros", [] { return TBytes(100000, 0); }, false},  // longest matches, reaching before the start
    {"period_4096", [] { return Repeated(RandomBytes(4096, 14), 6); }, false},
    {"period_8192", [] { return Repeated(RandomBytes(8192, 15), 5); }, false},
    {"program", [] { return HostFileHead("/usr/bin/cmake", 1500000); }, true},
    {"license", [] { return HostFileHead("/usr/share/common-licenses/GPL-3", 1 << 20); }, true},
};

class ExplodeRoundTrip : public testing::TestWithParam<std::tuple<TDataSource, uint16_t>> {};

TEST_P(ExplodeRoundTrip, DecodesWhatTheEncoderWrote) {
  // Host files can be absent. An empty result then means the data is missing, not the empty case,
  // so the test stops there.
  auto [source, flags] = GetParam();
  TBytes content = source.Content();
  if (source.FromHost) {
    ASSERT_FALSE(content.empty()) << "test data missing";
  }
  // The member must decode both when the encoder lets matches start before the output does and
  // when it keeps them inside it.
  for (bool matchBeforeStart : {true, false}) {
    // Bit 2 of the flags selects the 8 KiB window and bit 4 a literal tree. Flags 6, for example,
    // set both options.
    TImplodeOptions options{(flags & 2) != 0, (flags & 4) != 0, matchBeforeStart};
    TDecoded decoded = DecodeFromMemory(ImplodedMember(content, options));
    ASSERT_EQ(decoded.Result, UZ_OK) << "matches before the start: " << matchBeforeStart;
    EXPECT_TRUE(decoded.Output == content) << "output differs from the original";
  }
}

// Ten sources by four flag values make 40 instances, named like "text_flags6".
INSTANTIATE_TEST_SUITE_P(Data, ExplodeRoundTrip,
                         testing::Combine(testing::ValuesIn(kSources), testing::Values(0, 2, 4, 6)),
                         [](const testing::TestParamInfo<ExplodeRoundTrip::ParamType>& param) {
                           return std::string(std::get<0>(param.param).Name) + "_flags" +
                                  std::to_string(std::get<1>(param.param));
                         });

// Trees of 64 codes of 6 bits: value v is sent as the 6 bits of ~v, first bit first.
TBytes FlatTree() { return EncodeTreeLengths(std::vector<uint8_t>(64, 6)); }

void PutFlatCode(UnzipTestKit::TBitWriter& out, unsigned value) { out.Code(~value, 6); }

TBytes Concat(std::initializer_list<TBytes> parts) {
  TBytes all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Distance 100 is sent as 99: the low 6 bits, 35, go raw, and the high part, 1, goes through the
// distance tree. Length code 8 gives 10 bytes. Nothing has been written yet, so all 10 are zeros,
// followed by 'A'.
TEST(Explode, MatchBeforeTheFirstByteCopiesZeros) {
  UnzipTestKit::TBitWriter out;
  out.Bits(0, 1);             // a match
  out.Bits(99 & 63, 6);       // distance 100: low bits ...
  PutFlatCode(out, 99 >> 6);  // ... and the distance code
  PutFlatCode(out, 8);        // length 8 + 2
  out.Bits(1, 1);             // a literal
  out.Bits('A', 8);
  TBytes content(10, 0);
  content.push_back('A');
  TDecoded decoded = DecodeFromMemory(FeedOf(kImploded, Concat({FlatTree(), FlatTree(), out.Out}), content));
  ASSERT_EQ(decoded.Result, UZ_OK);
  EXPECT_TRUE(decoded.Output == content);
}

// After one 'r', a match at distance 1 repeats it. Length code 63 reads 8 more bits, here 200, so
// the length is 63 + 200 + 2 = 265, and the output is 266 'r'.
TEST(Explode, LengthCode63TakesEightMoreBits) {
  UnzipTestKit::TBitWriter out;
  out.Bits(1, 1);
  out.Bits('r', 8);
  out.Bits(0, 1);
  out.Bits(0, 6);  // distance 1
  PutFlatCode(out, 0);
  PutFlatCode(out, 63);
  out.Bits(200, 8);  // length 63 + 200 + 2
  TBytes content(266, 'r');
  TDecoded decoded = DecodeFromMemory(FeedOf(kImploded, Concat({FlatTree(), FlatTree(), out.Out}), content));
  ASSERT_EQ(decoded.Result, UZ_OK);
  EXPECT_TRUE(decoded.Output == content);
}

// Flags decides how many trees are read, and so which tree each bad set of lengths lands in: with
// flag 4 a literal tree comes first.
struct TTreeCase {
  const char* Name;
  uint16_t Flags;
  TBytes Trees;
};

void PrintTo(const TTreeCase& c, std::ostream* os) { *os << c.Name; }

TBytes TreeOf(std::vector<uint8_t> lengths) { return EncodeTreeLengths(lengths); }

// 63 codes of 6 bits and one of 7 leave half a code unused.
std::vector<uint8_t> IncompleteLengths() {
  std::vector<uint8_t> lengths(64, 6);
  lengths[63] = 7;
  return lengths;
}

// 63 codes of 6 bits and one of 5 take 63/64 + 2/64 = 65/64 of the code space, more than there is.
std::vector<uint8_t> OversubscribedLengths() {
  std::vector<uint8_t> lengths(64, 6);
  lengths[0] = 5;
  return lengths;
}

class ExplodeBadTree : public testing::TestWithParam<TTreeCase> {};

TEST_P(ExplodeBadTree, IsDamagedData) {
  TBytes data(40, 0x5A);  // enough for any reading of the trees
  TDecoded decoded = DecodeFromMemory(
      FeedOf(kImploded, Concat({GetParam().Trees, data}), UnzipTestKit::BytesOf("xyz"), GetParam().Flags));
  EXPECT_EQ(decoded.Result, UZ_BAD_DATA);
}

// A literal tree must give 256 lengths and a length or distance tree 64, and the lengths must fill
// the code space exactly. In the last case, 256 codes of 9 bits fill only half of it.
INSTANTIATE_TEST_SUITE_P(
    Trees, ExplodeBadTree,
    testing::Values(
        TTreeCase{"literal_counts_255", 4, Concat({TreeOf(std::vector<uint8_t>(255, 8)), FlatTree(), FlatTree()})},
        TTreeCase{"literal_counts_257", 4, Concat({TreeOf(std::vector<uint8_t>(257, 8)), FlatTree(), FlatTree()})},
        TTreeCase{"length_counts_63", 0, Concat({TreeOf(std::vector<uint8_t>(63, 6)), FlatTree()})},
        // 5 runs of 16 values: 80, past the 64 of the tree.
        TTreeCase{"distance_counts_80", 0, Concat({FlatTree(), {4, 0xF5, 0xF5, 0xF5, 0xF5, 0xF5}})},
        TTreeCase{"length_incomplete", 2, Concat({TreeOf(IncompleteLengths()), FlatTree()})},
        TTreeCase{"distance_oversubscribed", 2, Concat({FlatTree(), TreeOf(OversubscribedLengths())})},
        TTreeCase{"literal_incomplete", 6, Concat({TreeOf(std::vector<uint8_t>(256, 9)), FlatTree(), FlatTree()})}),
    CaseName<TTreeCase>);

// Cutting the packed data in half must show up as running out of input, not as damaged data.
TEST(Explode, TruncatedDataRunsOutOfInput) {
  TMemberFeed member = ImplodedMember(TextBytes(50000, 21), {true, true});
  member.Packed.resize(member.Packed.size() / 2);
  TDecoded decoded = DecodeFromMemory(member);
  EXPECT_EQ(decoded.Result, UZ_READ_ERROR);
}

// Only a failure is demanded, because which check catches a flipped bit depends on where it lands.
TEST(Explode, DamagedDataIsRefused) {
  TMemberFeed member = ImplodedMember(TextBytes(50000, 22), {false, true});
  member.Packed[member.Packed.size() / 2] ^= 0x08;
  TDecoded decoded = DecodeFromMemory(member);
  EXPECT_NE(decoded.Result, UZ_OK);
}

}  // namespace
}  // namespace QrxTest
