#include "pattern.h"

#include <algorithm>
#include <array>

namespace QrxEngine {
namespace {

// What a character is to a unit: a hex digit's value, or one of these.
enum : std::uint8_t { kWild = 16, kGapMark, kSpace, kOther };

constexpr std::array<std::uint8_t, 256> kCharClass = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::uint8_t& c : table) c = kOther;
  for (int d = 0; d < 10; ++d) table['0' + d] = static_cast<std::uint8_t>(d);
  for (int d = 0; d < 6; ++d) table['A' + d] = table['a' + d] = static_cast<std::uint8_t>(10 + d);
  table['?'] = kWild;
  table[':'] = kGapMark;
  table[' '] = kSpace;
  return table;
}();

std::uint8_t CharClass(char c) { return kCharClass[static_cast<unsigned char>(c)]; }

// "4D" exact, "??" any, "4?" high nibble, "?D" low nibble; false for anything else.
bool ParseByteUnit(std::uint8_t high, std::uint8_t low, TPiece& piece) {
  if (high < 16 && low < 16) {
    piece.Push(static_cast<std::uint8_t>(high << 4 | low), 0xFF);
  } else if (high == kWild && low == kWild) {
    piece.Push(0x00, 0x00);
  } else if (high < 16 && low == kWild) {
    piece.Push(static_cast<std::uint8_t>(high << 4), 0xF0);
  } else if (high == kWild && low < 16) {
    piece.Push(low, 0x0F);
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::size_t TPiece::ExactCount() const {
  return static_cast<std::size_t>(
      std::count(Masks.begin(), Masks.begin() + static_cast<std::ptrdiff_t>(Length), std::uint8_t{0xFF}));
}

void ParsePattern(std::string_view text, TParsedPattern& out) {
  out.Pieces.clear();
  if (text.size() > kMaxPatternText) {
    out.Status = TPatternStatus::TooLong;
    return;
  }
  out.Pieces.emplace_back();  // the piece being read; dropped at a gap or the end if empty
  // Units are the character pairs 1-2, 3-4, ...; an odd last character belongs to none.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const std::uint8_t a = CharClass(text[i]);
    const std::uint8_t b = CharClass(text[i + 1]);
    if (a == kGapMark || b == kGapMark) {
      if (out.Pieces.back().Size() > 0) out.Pieces.emplace_back();
    } else if (a != kSpace && b != kSpace && !ParseByteUnit(a, b, out.Pieces.back())) {
      out.Pieces.clear();
      out.Status = TPatternStatus::BadUnit;
      return;
    }
  }
  if (out.Pieces.back().Size() == 0) out.Pieces.pop_back();
  const bool anchored = std::any_of(out.Pieces.begin(), out.Pieces.end(),
                                    [](const TPiece& p) { return p.ExactCount() >= kMinAnchorBytes; });
  if (out.Pieces.empty()) {
    out.Status = TPatternStatus::Empty;
  } else {
    out.Status = anchored ? TPatternStatus::Ok : TPatternStatus::NoAnchor;
  }
}

TParsedPattern ParsePattern(std::string_view text) {
  TParsedPattern out;
  ParsePattern(text, out);
  return out;
}

}  // namespace QrxEngine
