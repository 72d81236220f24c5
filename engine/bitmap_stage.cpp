#include "bitmap_stage.h"

#include <cstring>

#include "simd.h"

namespace QrxEngine {
namespace {

bool Passes(const TBitmapStage& stage, const std::uint8_t* at) {
  std::uint32_t word;
  std::memcpy(&word, at, sizeof word);  // little-endian on every target we build for
  return TBitmapStage::TestBit(stage.Bitmap, stage.Shift, word);
}

#if QRX_HAVE_X86_PATHS
// For each mask of eight lanes, the indexes of its set bits, lowest first: stored whole
// whatever the mask, they append the passing lanes without a branch (which, at one pass in
// thirteen lanes, would be mispredicted in about every other step).
struct TLeftPack {
  alignas(32) std::uint32_t Index[256][8];
  constexpr TLeftPack() : Index() {
    for (unsigned mask = 0; mask < 256; ++mask) {
      unsigned n = 0;
      for (unsigned bit = 0; bit < 8; ++bit) {
        if (mask >> bit & 1) Index[mask][n++] = bit;
      }
    }
  }
};
constexpr TLeftPack kLeftPack;

// The most pairs of positions one slice holds, and room for a vector store past them.
constexpr std::size_t kPairsOut = kBitmapSlice / 2 + 16;

// How one 128-bit lane of sixteen bytes from p gives the keys of four pairs (p and p+1, p+2 and
// p+3, ...): one shuffle takes each pair's shared bytes 1-3 and its byte 0, of which kSharedMask
// keeps the side bits; another takes its byte 4 to the top, of which kAfterMask keeps the side
// bits, moved up above byte 0's.
alignas(16) constexpr std::int8_t kSharedBytes[16] = {1, 2, 3, 0, 3, 4, 5, 2, 5, 6, 7, 4, 7, 8, 9, 6};
alignas(16) constexpr std::int8_t kAfterBytes[16] = {-1, -1, -1, 4, -1, -1, -1, 6, -1, -1, -1, 8, -1, -1, -1, 10};
constexpr int kSide = (1 << TBitmapStage::kSideBits) - 1;
constexpr int kSharedMask = 0xFFFFFF | kSide << 24;
constexpr int kAfterMask = kSide << 24;

QRX_TARGET_AVX2 __m128i LoadLane(const std::int8_t* lane) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(lane));
}

// The pairs' keys of sixteen positions, from the bytes at p to p+23: two lanes, loaded from p
// and p+8.
QRX_TARGET_AVX2 __m256i PairKeys(const std::uint8_t* at) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 8));
  const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
  const __m256i shared = _mm256_shuffle_epi8(bytes, _mm256_broadcastsi128_si256(LoadLane(kSharedBytes)));
  const __m256i after = _mm256_shuffle_epi8(bytes, _mm256_broadcastsi128_si256(LoadLane(kAfterBytes)));
  const __m256i first = _mm256_and_si256(shared, _mm256_set1_epi32(kSharedMask));
  const __m256i fifth = _mm256_and_si256(after, _mm256_set1_epi32(kAfterMask));
  return _mm256_or_si256(first, _mm256_slli_epi32(fifth, TBitmapStage::kSideBits));
}

// The second step of both vector paths: the two positions of each pair that passed, tested on
// Bitmap, then the last positions of the slice (fewer than a step) one by one from `tail`.
std::size_t PassesOfPairs(const TBitmapStage& stage, const std::uint8_t* data, std::size_t begin, std::size_t tail,
                          std::size_t end, const std::uint32_t* pairs, std::size_t pairCount, std::uint32_t* out) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < pairCount; ++i) {
    const std::uint8_t* at = data + begin + pairs[i];
    out[count] = pairs[i];  // kept only when the position passes
    count += Passes(stage, at);
    out[count] = pairs[i] + 1;
    count += Passes(stage, at + 1);
  }
  for (std::size_t p = tail; p < end; ++p) {
    out[count] = static_cast<std::uint32_t>(p - begin);
    count += Passes(stage, data + p);
  }
  return count;
}

// Sixteen positions per step: the keys of their eight pairs, hashed, and the Pairs words
// holding their bits, gathered; the passing pairs are left-packed, then their positions
// tested one by one on Bitmap.
QRX_TARGET_AVX2 std::size_t BitmapPassesAvx2(const TBitmapStage& stage, const std::uint8_t* data, std::size_t begin,
                                             std::size_t end, std::uint32_t* out) {
  const auto* pairWords = reinterpret_cast<const int*>(stage.Pairs);
  const __m256i multiplier = _mm256_set1_epi32(static_cast<int>(TBitmapStage::Hash(1)));
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(stage.PairShift));
  const __m256i low5 = _mm256_set1_epi32(31);
  alignas(32) std::uint32_t pairs[kPairsOut];
  std::size_t pairCount = 0;
  std::size_t p = begin;
  for (; p + 16 <= end; p += 16) {
    const __m256i bits = _mm256_srl_epi32(_mm256_mullo_epi32(PairKeys(data + p), multiplier), shift);
    const __m256i gathered = _mm256_i32gather_epi32(pairWords, _mm256_srli_epi32(bits, 5), 4);
    const __m256i lowBit = _mm256_slli_epi32(_mm256_srlv_epi32(gathered, _mm256_and_si256(bits, low5)), 31);
    const auto mask = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(lowBit)));
    const __m256i lanes = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLeftPack.Index[mask]));
    const __m256i firsts =
        _mm256_add_epi32(_mm256_add_epi32(lanes, lanes), _mm256_set1_epi32(static_cast<int>(p - begin)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pairs + pairCount), firsts);
    pairCount += static_cast<std::size_t>(__builtin_popcount(mask));
  }
  return PassesOfPairs(stage, data, begin, p, end, pairs, pairCount, out);
}

// GCC 12's AVX-512 intrinsics start their results from a register left undefined on purpose,
// which its uninitialised-use warnings take for a fault in the caller.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The pairs' keys of thirty-two positions, from the bytes at p to p+39: four lanes, loaded
// from p, p+8, p+16 and p+24.
QRX_TARGET_AVX512 __m512i PairKeys512(const std::uint8_t* at) {
  __m512i bytes = _mm512_zextsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
  bytes = _mm512_inserti32x4(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 8)), 1);
  bytes = _mm512_inserti32x4(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)), 2);
  bytes = _mm512_inserti32x4(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 24)), 3);
  const __m512i shared = _mm512_shuffle_epi8(bytes, _mm512_broadcast_i32x4(LoadLane(kSharedBytes)));
  const __m512i after = _mm512_shuffle_epi8(bytes, _mm512_broadcast_i32x4(LoadLane(kAfterBytes)));
  const __m512i first = _mm512_and_si512(shared, _mm512_set1_epi32(kSharedMask));
  const __m512i fifth = _mm512_and_si512(after, _mm512_set1_epi32(kAfterMask));
  return _mm512_or_si512(first, _mm512_slli_epi32(fifth, TBitmapStage::kSideBits));
}

// The AVX2 path at twice the width: thirty-two positions per step, one gather of sixteen Pairs
// words, and the passing pairs packed by the processor's compress instead of a table.
QRX_TARGET_AVX512 std::size_t BitmapPassesAvx512(const TBitmapStage& stage, const std::uint8_t* data, std::size_t begin,
                                                 std::size_t end, std::uint32_t* out) {
  const auto* pairWords = reinterpret_cast<const int*>(stage.Pairs);
  const __m512i multiplier = _mm512_set1_epi32(static_cast<int>(TBitmapStage::Hash(1)));
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(stage.PairShift));
  const __m512i low5 = _mm512_set1_epi32(31);
  const __m512i evenLanes = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  std::uint32_t pairs[kPairsOut];
  std::size_t pairCount = 0;
  std::size_t p = begin;
  for (; p + 32 <= end; p += 32) {
    const __m512i bits = _mm512_srl_epi32(_mm512_mullo_epi32(PairKeys512(data + p), multiplier), shift);
    const __m512i gathered = _mm512_i32gather_epi32(_mm512_srli_epi32(bits, 5), pairWords, 4);
    const __mmask16 mask =
        _mm512_test_epi32_mask(_mm512_srlv_epi32(gathered, _mm512_and_si512(bits, low5)), _mm512_set1_epi32(1));
    const __m512i firsts = _mm512_add_epi32(evenLanes, _mm512_set1_epi32(static_cast<int>(p - begin)));
    _mm512_storeu_si512(pairs + pairCount, _mm512_maskz_compress_epi32(mask, firsts));
    pairCount += static_cast<std::size_t>(__builtin_popcount(mask));
  }
  return PassesOfPairs(stage, data, begin, p, end, pairs, pairCount, out);
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

// Every position whose word has a set bit in Bitmap, one at a time, on any processor.
std::size_t BitmapPassesScalar(const TBitmapStage& stage, const std::uint8_t* data, std::size_t begin, std::size_t end,
                               std::uint32_t* out) {
  std::size_t count = 0;
  for (std::size_t p = begin; p < end; ++p) {
    out[count] = static_cast<std::uint32_t>(p - begin);  // kept only when the position passes
    count += Passes(stage, data + p);
  }
  return count;
}

}  // namespace

bool BitmapPathRuns(TBitmapPath path) {
  switch (path) {
    case TBitmapPath::Scalar: return true;
    case TBitmapPath::Avx2: return CpuHasAvx2();
    case TBitmapPath::Avx512: return CpuHasAvx512();
  }
  return false;
}

std::size_t BitmapPassesOn(TBitmapPath path, const TBitmapStage& stage, const std::uint8_t* data, std::size_t begin,
                           std::size_t end, std::uint32_t* out) {
#if QRX_HAVE_X86_PATHS
  if (path == TBitmapPath::Avx512) return BitmapPassesAvx512(stage, data, begin, end, out);
  if (path == TBitmapPath::Avx2) return BitmapPassesAvx2(stage, data, begin, end, out);
#endif
  return BitmapPassesScalar(stage, data, begin, end, out);
}

std::size_t BitmapPasses(const TBitmapStage& stage, const std::uint8_t* data, std::size_t begin, std::size_t end,
                         std::uint32_t* out) {
  static const TBitmapPath widest = BitmapPathRuns(TBitmapPath::Avx512) ? TBitmapPath::Avx512
                                    : BitmapPathRuns(TBitmapPath::Avx2) ? TBitmapPath::Avx2
                                                                        : TBitmapPath::Scalar;
  return BitmapPassesOn(widest, stage, data, begin, end, out);
}

}  // namespace QrxEngine
