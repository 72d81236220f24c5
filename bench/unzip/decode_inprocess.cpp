// Decode-only, like for like: every deflated member of an archive inflated in memory with its
// CRC-32 checked, by our inflate (through the member stream, as the extractor runs it, output
// dropped by a sink that keeps nothing) and by libdeflate (whole member into a buffer faulted
// in beforehand, then libdeflate_crc32). The archive is read first; only the decoding is
// timed, by the process's CPU clock, the two taking turns in each round.
// Prints per decoder the median MB per CPU-second, and the ratio ours / libdeflate's median,
// lowest and highest over the rounds.
// Usage: decode_inprocess <archive.zip> [rounds, default 5]
#include <libdeflate.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

#include "Crc32.h"
#include "Decoders.h"
#include "MemberStream.h"

namespace {

uint32_t Le16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

struct TMember {
  const uint8_t* Packed;
  size_t PackedSize, UnpackedSize;
  uint32_t Crc;
};

std::vector<TMember> DeflatedMembers(const std::vector<uint8_t>& zip) {
  size_t end = zip.size() - 22;
  while (Le32(&zip[end]) != 0x06054B50) --end;
  std::vector<TMember> members;
  for (size_t at = Le32(&zip[end + 16]); Le32(&zip[at]) == 0x02014B50;
       at += 46 + Le16(&zip[at + 28]) + Le16(&zip[at + 30]) + Le16(&zip[at + 32])) {
    const uint8_t* local = &zip[Le32(&zip[at + 42])];
    if (Le16(&zip[at + 10]) == 8)
      members.push_back({local + 30 + Le16(local + 26) + Le16(local + 28), Le32(&zip[at + 20]), Le32(&zip[at + 24]),
                         Le32(&zip[at + 16])});
  }
  return members;
}

class TMemorySource final : public TPackedSource {
 public:
  TMemorySource(const uint8_t* data, size_t size) : Data(data), Left(size) {}
  size_t Read(uint8_t* to, size_t size) override {
    size = std::min(size, Left);
    std::memcpy(to, Data, size);
    Data += size;
    Left -= size;
    return size;
  }

 private:
  const uint8_t* Data;
  size_t Left;
};

class TDropSink final : public TContentSink {
 public:
  bool Write(const uint8_t*, uint32_t) override { return true; }
};

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec * 1e-9;
}

bool Ours(const std::vector<TMember>& members) {
  static uint8_t window[UZ_WINDOW_SIZE], input[131072];
  TDropSink sink;
  bool ok = true;
  for (const TMember& member : members) {
    TMemorySource source(member.Packed, member.PackedSize);
    TPackedInput in(source, input, sizeof input, static_cast<int64_t>(member.PackedSize), nullptr);
    in.PackedSize = static_cast<int64_t>(member.PackedSize);
    TContentOutput out(window, sink, static_cast<int64_t>(member.UnpackedSize));
    out.UnpackedSize = static_cast<int64_t>(member.UnpackedSize);
    ok &= out.Verdict(Inflate(in, out), member.Crc) == 0;
  }
  return ok;
}

bool Libdeflate(const std::vector<TMember>& members, libdeflate_decompressor* decompressor,
                std::vector<uint8_t>& output) {
  bool ok = true;
  for (const TMember& member : members) {
    ok &= libdeflate_deflate_decompress(decompressor, member.Packed, member.PackedSize, output.data(),
                                        member.UnpackedSize, nullptr) == LIBDEFLATE_SUCCESS;
    ok &= libdeflate_crc32(0, output.data(), member.UnpackedSize) == member.Crc;
  }
  return ok;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<uint8_t> zip((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::vector<TMember> members = DeflatedMembers(zip);
  size_t total = 0, largest = 0;
  for (const TMember& member : members) total += member.UnpackedSize, largest = std::max(largest, member.UnpackedSize);
  std::vector<uint8_t> output(largest, 1);  // faulted in here, outside the timing
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  std::vector<double> ours, theirs, ratios;
  for (int round = 0; round < rounds; ++round) {
    double start = CpuSeconds();
    if (!Ours(members)) return 1;
    double middle = CpuSeconds();
    if (!Libdeflate(members, decompressor, output)) return 1;
    double end = CpuSeconds();
    ours.push_back(total / (middle - start) / 1e6);
    theirs.push_back(total / (end - middle) / 1e6);
    ratios.push_back(ours.back() / theirs.back());
  }
  libdeflate_free_decompressor(decompressor);
  std::printf("%zu members, %.1f MB: ours %.0f MB/s, libdeflate %.0f MB/s, ratio %.2f (%.2f to %.2f)\n", members.size(),
              total / 1e6, Median(ours), Median(theirs), Median(ratios),
              *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
  return 0;
}
