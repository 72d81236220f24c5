// CRC-32 by folding: the data is taken 16 bytes at a time into 128-bit registers, and a
// register is carried forward over the bytes that follow it by two carry-less
// multiplications with x^n mod P, which keeps it congruent, modulo P, to everything folded so
// far. Only the last register is reduced to 32 bits, by the tables.
//
// Bit order is the CRC's reflected one: the first bit of the data (bit 0 of its first byte) is
// the highest power. A register's bit i is the coefficient of x^(127 - i); its low half H
// holds x^127..x^64 and its high half L x^63..x^0, so the register is H x^64 + L.
#include "Crc32.h"
#include "Simd.h"

#if QRX_HAVE_CLMUL_PATH

namespace {

constexpr uint32_t ReverseBits32(uint32_t value) {
  uint32_t reversed = 0;
  for (int bit = 0; bit < 32; ++bit) reversed |= ((value >> bit) & 1u) << (31 - bit);
  return reversed;
}
// The polynomial in its ordinary (unreflected) form: bit d is the coefficient of x^d, x^32 implied.
constexpr uint32_t kPolynomial = ReverseBits32(0xEDB88320u);

// x^n mod P, bit d the coefficient of x^d.
constexpr uint32_t XPowerModP(unsigned n) {
  uint32_t remainder = 1;
  for (unsigned i = 0; i < n; ++i) remainder = (remainder << 1) ^ ((remainder & 0x80000000u) ? kPolynomial : 0u);
  return remainder;
}

// A 64-bit operand of the multiplication, with bit j the coefficient of x^(64 - j): the product
// of a register half (bit i for x^(63 - i)) by it then has bit m for x^(127 - m), the
// register's own order. x^n is stored as x * (x^(n-1) mod P), which has no x^0 term and fits.
constexpr uint64_t FoldingOperand(unsigned n) {
  uint64_t remainder = XPowerModP(n - 1), operand = 0;
  for (int bit = 0; bit < 32; ++bit) operand |= ((remainder >> bit) & 1u) << (63 - bit);
  return operand;
}

// Carrying a register forward over `bits` bits: H x^64 + L becomes H x^(bits+64) + L x^bits.
struct TFoldDistance {
  uint64_t ForHigh, ForLow;
};
constexpr TFoldDistance FoldOver(unsigned bits) { return {FoldingOperand(bits + 64), FoldingOperand(bits)}; }

constexpr size_t kBlock = 16;
constexpr size_t kLanes = 4;
constexpr TFoldDistance kOverOneBlock = FoldOver(8 * kBlock);
constexpr TFoldDistance kOverAllLanes = FoldOver(8 * kBlock * kLanes);

QRX_TARGET_CLMUL inline __m128i Load(const uint8_t* data) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
}

QRX_TARGET_CLMUL inline __m128i Operands(TFoldDistance distance) {
  return _mm_set_epi64x(static_cast<long long>(distance.ForLow), static_cast<long long>(distance.ForHigh));
}

// The register carried forward, added to the block it lands on.
QRX_TARGET_CLMUL inline __m128i Fold(__m128i reg, __m128i operands, __m128i next) {
  __m128i high = _mm_clmulepi64_si128(reg, operands, 0x00);
  __m128i low = _mm_clmulepi64_si128(reg, operands, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

}  // namespace

// Four registers take turns over 64-byte steps, so that the multiplications of one step
// overlap; they are folded into one at the end.
QRX_TARGET_CLMUL uint32_t Crc32UpdateFolding(uint32_t crc, const uint8_t* data, size_t count) {
  if (count < kBlock * kLanes) return Crc32UpdateTables(crc, data, count);
  // The running value is the remainder of what came before: it adds to the first 32 bits.
  __m128i lane0 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i lane1 = Load(data + 16), lane2 = Load(data + 32), lane3 = Load(data + 48);
  data += kBlock * kLanes;
  count -= kBlock * kLanes;
  const __m128i overAllLanes = Operands(kOverAllLanes);
  for (; count >= kBlock * kLanes; data += kBlock * kLanes, count -= kBlock * kLanes) {
    lane0 = Fold(lane0, overAllLanes, Load(data));
    lane1 = Fold(lane1, overAllLanes, Load(data + 16));
    lane2 = Fold(lane2, overAllLanes, Load(data + 32));
    lane3 = Fold(lane3, overAllLanes, Load(data + 48));
  }
  const __m128i overOneBlock = Operands(kOverOneBlock);
  __m128i folded = Fold(Fold(Fold(lane0, overOneBlock, lane1), overOneBlock, lane2), overOneBlock, lane3);
  for (; count >= kBlock; data += kBlock, count -= kBlock) folded = Fold(folded, overOneBlock, Load(data));
  // The register stands for its 16 bytes with nothing before them: their CRC from zero.
  uint8_t pending[kBlock];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pending), folded);
  return Crc32UpdateTables(Crc32UpdateTables(0, pending, kBlock), data, count);
}

#else

uint32_t Crc32UpdateFolding(uint32_t crc, const uint8_t* data, size_t count) {
  return Crc32UpdateTables(crc, data, count);
}

#endif
