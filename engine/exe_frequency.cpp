/*
 * Decodes the two compiled-in digit strings into the byte and pair cost tables on the first call
 * to ExeFrequency, then returns that same table on every later call.
 */
#include "exe_frequency.h"

#include <cstddef>
#include <memory>

namespace QrxEngine {
namespace Detail {

// In exe_frequency_table.cpp: one digit per cost, 0-9A-Za-z.
extern const char kByteCostDigits[];
extern const char kPairCostDigits[];

}  // namespace Detail
namespace {

// Digits run 0-9, then A-Z from 10, then a-z from 36: 'C' gives 12 and 'c' gives 38.
std::uint8_t DigitValue(char c) {
  return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c <= 'Z' ? c - 'A' + 10 : c - 'a' + 36);
}

std::unique_ptr<TExeFrequency> Decode() {
  auto table = std::make_unique<TExeFrequency>();
  for (std::size_t i = 0; i < table->Byte.size(); ++i) table->Byte[i] = DigitValue(Detail::kByteCostDigits[i]);
  for (std::size_t i = 0; i < table->Pair.size(); ++i) table->Pair[i] = DigitValue(Detail::kPairCostDigits[i]);
  return table;
}

}  // namespace

const TExeFrequency& ExeFrequency() {
  static const std::unique_ptr<TExeFrequency> table = Decode();
  return *table;
}

}  // namespace QrxEngine
