#include "bitmap_stage.h"

#include <cstring>

#include "simd.h"

namespace QrxEngine {
namespace {

bool Passes(const TBitmapStage& stage, const std::uint8_t* at) {
  std::uint32_t word;
  std::memcpy(&word, at, sizeof word);  // little-endian on every target we build for
  const std::uint32_t bit = TBitmapStage::Hash(word) >> stage.Shift;
  return (stage.Bitmap[bit >> 6] >> (bit & 63)) & 1;
}

#if QRX_HAVE_AVX2_PATH
// For each mask of eight positions, the indexes of its set bits, lowest first: stored whole
// whatever the mask, they append the passing positions without a branch (which, at one pass
// in fifty positions, would be mispredicted in about one step in seven).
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

// Eight positions per step: the eight overlapping words of one 16-byte load, their hashes,
// and the bitmap's 32-bit words holding their bits, gathered.
QRX_TARGET_AVX2 std::size_t BitmapPassesAvx2(const TBitmapStage& stage, const std::uint8_t* data, std::size_t begin,
                                             std::size_t end, std::uint32_t* out) {
  const auto* bitmapWords = reinterpret_cast<const int*>(stage.Bitmap);
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6,  //
                                          4, 5, 6, 7, 5, 6, 7, 8, 6, 7, 8, 9, 7, 8, 9, 10);
  const __m256i multiplier = _mm256_set1_epi32(static_cast<int>(TBitmapStage::Hash(1)));
  const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(stage.Shift));
  const __m256i low5 = _mm256_set1_epi32(31);
  std::size_t count = 0;
  std::size_t p = begin;
  for (; p + 8 <= end; p += 8) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
    const __m256i words = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(bytes), spread);
    const __m256i bits = _mm256_srl_epi32(_mm256_mullo_epi32(words, multiplier), shift);
    const __m256i gathered = _mm256_i32gather_epi32(bitmapWords, _mm256_srli_epi32(bits, 5), 4);
    const __m256i lowBit = _mm256_slli_epi32(_mm256_srlv_epi32(gathered, _mm256_and_si256(bits, low5)), 31);
    const auto mask = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(lowBit)));
    const __m256i indexes = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLeftPack.Index[mask]));
    const __m256i positions = _mm256_add_epi32(indexes, _mm256_set1_epi32(static_cast<int>(p - begin)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + count), positions);
    count += static_cast<std::size_t>(__builtin_popcount(mask));
  }
  for (; p < end; ++p) {
    out[count] = static_cast<std::uint32_t>(p - begin);
    count += Passes(stage, data + p);
  }
  return count;
}
#endif

}  // namespace

std::size_t BitmapPassesScalar(const TBitmapStage& stage, const std::uint8_t* data, std::size_t begin, std::size_t end,
                               std::uint32_t* out) {
  std::size_t count = 0;
  for (std::size_t p = begin; p < end; ++p) {
    out[count] = static_cast<std::uint32_t>(p - begin);  // kept only when the position passes
    count += Passes(stage, data + p);
  }
  return count;
}

std::size_t BitmapPasses(const TBitmapStage& stage, const std::uint8_t* data, std::size_t begin, std::size_t end,
                         std::uint32_t* out) {
#if QRX_HAVE_AVX2_PATH
  if (CpuHasAvx2()) return BitmapPassesAvx2(stage, data, begin, end, out);
#endif
  return BitmapPassesScalar(stage, data, begin, end, out);
}

}  // namespace QrxEngine
