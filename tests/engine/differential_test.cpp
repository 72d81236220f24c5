// The engine against a brute-force reference on random signatures and data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "matcher.h"
#include "reference_matcher.h"

namespace QrxEngine {
namespace {

using test::Sig;
using namespace test::reference;

// ---- Random signatures of every unit shape, and data with planted occurrences. ----

class Generator {
 public:
  // Each seed gives one fixed stream of choices, so a failing trial can be rebuilt from the seed
  // that describe prints.
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  // Uniform over 0 to n-1; n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // Few byte values, so that near-misses and competing occurrences are common.
  std::uint8_t dataByte() {
    static const std::uint8_t alphabet[] = {0x00, 0x41, 0x42, 0x4D, 0x5A, 0xFF, 0x90, 0x14};
    // One byte in ten is any of the 256 values; the other nine in ten come from the eight-value
    // alphabet.
    return pick(10) == 0 ? static_cast<std::uint8_t>(pick(256)) : alphabet[pick(8)];
  }

  std::string hexByte(std::uint8_t b) {
    // The case of the hex digits is chosen per byte, so both cases, and mixes of them, reach the
    // parser.
    const char* digits = pick(2) ? "0123456789ABCDEF" : "0123456789abcdef";
    return {digits[b >> 4], digits[b & 15]};
  }

  std::string pattern() {
    std::string text;
    // Usually 1 to 14 units, one time in eight up to 127. The loop also stops before a
    // two-character unit would take the text past 254 characters.
    const int units = 1 + pick(pick(8) == 0 ? 127 : 14);
    for (int u = 0; u < units && text.size() + 2 <= 254; ++u) {
      const int shape = pick(100);
      const std::uint8_t b = dataByte();
      const char* digits = "0123456789ABCDEF";
      if (shape < 55)
        text += hexByte(b);
      else if (shape < 67)
        text += "??";
      else if (shape < 74)
        text += std::string{digits[b >> 4], '?'};
      else if (shape < 81)
        text += std::string{'?', digits[b & 15]};
      else if (shape < 89)
        text += pick(2) ? "::" : ": ";
      else if (shape < 95)
        text += pick(2) ? "  " : "? ";
      else if (shape < 97)
        text += pick(2) ? "G?" : "ZZ";  // makes the signature unusable
      else
        text += hexByte(b);
    }
    // A trailing single character is added to one text in six, and only while the text is under
    // 254 characters.
    if (pick(6) == 0 && text.size() < 254) text += "F";  // odd last character
    return text;
  }

  // Writes one occurrence of the pattern at `at` (bytes that fit each unit, fillers in gaps).
  void plant(const std::string& text, std::vector<std::uint8_t>& data, std::size_t at) {
    // An unusable text plants nothing.
    const auto pieces = refParse(text);
    if (!pieces) return;
    for (const RefPiece& piece : *pieces) {
      for (const RefByte& b : piece) {
        // A piece that runs off the end of the data stays partly written, leaving a near-miss
        // rather than an occurrence.
        if (at >= data.size()) return;
        // The bits the mask leaves free come from a fresh data byte; e.g. value 0x40, mask 0xF0
        // and filler 0x5A give 0x4A.
        data[at] = static_cast<std::uint8_t>((dataByte() & ~b.mask) | b.value);
        ++at;
      }
      // After one piece in three, 0 to 39 bytes are skipped and keep whatever the data already
      // held.
      at += static_cast<std::size_t>(pick(3) == 0 ? pick(40) : 0);
    }
  }

 private:
  std::mt19937 rng_;
};

struct Trial {
  std::vector<Sig> sigs;
  std::vector<std::uint8_t> data;
};

Trial makeTrial(Generator& g, int signatureCount, std::size_t dataSize) {
  Trial t;
  for (int i = 0; i < signatureCount; ++i) t.sigs.push_back({"sig" + std::to_string(i), g.pattern()});
  t.data.resize(dataSize);
  for (auto& b : t.data) b = g.dataByte();
  // Zero to three occurrences, each of a randomly chosen signature, so several may compete for the
  // earliest end.
  const int plants = g.pick(4);
  for (int i = 0; i < plants && !t.data.empty(); ++i) {
    const std::string& text = t.sigs[static_cast<std::size_t>(g.pick(signatureCount))].pattern;
    const int where = g.pick(3);  // at offset 0, ending near the file's end, or anywhere
    // Case 1 starts 1 to 60 bytes before the end, or at 0 when the data is shorter, so the
    // occurrence is often cut off by the end of the data.
    const std::size_t at =
        where == 0   ? 0
        : where == 1 ? t.data.size() - std::min<std::size_t>(t.data.size(), 1 + static_cast<std::size_t>(g.pick(60)))
                     : static_cast<std::size_t>(g.pick(static_cast<int>(t.data.size())));
    g.plant(text, t.data, at);
  }
  return t;
}

void expectAgreement(const Trial& t, std::size_t chunkSize, std::size_t maxRead, const std::string& what) {
  const auto table = test::makeTable(t.sigs);
  const auto matcher = TMatcher::FromTable(table.data(), t.sigs.size());
  TMemorySource source(t.data.data(), t.data.size(), maxRead);
  const TScanResult got = matcher->Scan(source, TScanOptions{chunkSize});
  const RefVerdict want = refScan(t.sigs, t.data);
  // Slot and end are compared only when the reference finds a match.
  ASSERT_EQ(got.Status == TScanStatus::Infected, want.infected) << what;
  if (want.infected) {
    // On a wrong slot, both winning patterns are printed beside the trial description.
    ASSERT_EQ(got.Slot, want.slot) << what << " winner " << t.sigs[want.slot].pattern << " got "
                                   << t.sigs[got.Slot].pattern;
    ASSERT_EQ(got.MatchEnd, want.end) << what;
  }
}

std::string describe(const Trial& t, std::uint32_t seed, std::size_t chunk) {
  std::string s = "seed " + std::to_string(seed) + " chunk " + std::to_string(chunk) + " size " +
                  std::to_string(t.data.size()) + " sigs:";
  for (const Sig& sig : t.sigs) s += " [" + sig.pattern + "]";
  return s;
}

TEST(Differential, SmallSetsAcrossChunkBoundaries) {
  const std::size_t chunks[] = {1, 3, 17, 130, 255, 4096};
  // The chunk size cycles with the seed through six sizes, from 1 byte to 4096.
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    Generator g(seed);
    // 1 to 6 signatures; the data is mostly under 400 bytes, one time in five up to 2999, and may
    // be empty, in which case nothing is planted.
    const Trial t = makeTrial(g, 1 + g.pick(6), static_cast<std::size_t>(g.pick(g.pick(5) == 0 ? 3000 : 400)));
    const std::size_t chunk = chunks[seed % std::size(chunks)];
    expectAgreement(t, chunk, 1 + static_cast<std::size_t>(g.pick(300)), describe(t, seed, chunk));
    // Stopping at the first failure leaves one reproducible description in the log.
    if (HasFatalFailure()) return;
  }
}

TEST(Differential, LargeSetsPickTheEarliestEndingLowestSlot) {
  for (std::uint32_t seed = 10001; seed <= 10012; ++seed) {
    Generator g(seed);
    const Trial t = makeTrial(g, 400, 20000);
    // Chunks of 512 to 518 bytes put their edges at shifting offsets.
    expectAgreement(t, 512 + seed % 7, SIZE_MAX, "seed " + std::to_string(seed));
    if (HasFatalFailure()) return;
  }
}

// Duplicates and occurrences ending at the same offset: the lower slot wins.
TEST(Differential, TiesGoToTheLowestSlot) {
  // In "xx12ABCDEyy" the byte "E" sits at offset 8. "wide" ("12" then "DE"), "short" and "again"
  // all end at 9, and "later" ("DEy") ends at 10. Slot 1 is the lowest of the three that end at 9.
  const std::vector<Sig> sigs = {{"later", "444579"}, {"wide", "3132::4445"}, {"short", "434445"}, {"again", "434445"}};
  const auto table = test::makeTable(sigs);
  const auto matcher = TMatcher::FromTable(table.data(), sigs.size());
  const auto data = test::bytes("xx12ABCDEyy");
  TMemorySource source(data.data(), data.size());
  const TScanResult r = matcher->Scan(source);
  ASSERT_EQ(r.Status, TScanStatus::Infected);
  EXPECT_EQ(matcher->Name(r.Slot), "wide");  // three end at offset 9, the first slot ends at 10
  EXPECT_EQ(r.MatchEnd, 9u);
}

}  // namespace
}  // namespace QrxEngine
