#include "pattern.h"

#include <algorithm>
#include <array>

namespace qrx::engine {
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

std::uint8_t charClass(char c) { return kCharClass[static_cast<unsigned char>(c)]; }

// "4D" exact, "??" any, "4?" high nibble, "?D" low nibble; false for anything else.
bool parseByteUnit(std::uint8_t high, std::uint8_t low, Piece& piece) {
  if (high < 16 && low < 16) {
    piece.push(static_cast<std::uint8_t>(high << 4 | low), 0xFF);
  } else if (high == kWild && low == kWild) {
    piece.push(0x00, 0x00);
  } else if (high < 16 && low == kWild) {
    piece.push(static_cast<std::uint8_t>(high << 4), 0xF0);
  } else if (high == kWild && low < 16) {
    piece.push(low, 0x0F);
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::size_t Piece::exactCount() const {
  return static_cast<std::size_t>(std::count(masks.begin(), masks.begin() + static_cast<std::ptrdiff_t>(length), std::uint8_t{0xFF}));
}

void parsePattern(std::string_view text, ParsedPattern& out) {
  out.pieces.clear();
  if (text.size() > kMaxPatternText) {
    out.status = PatternStatus::TooLong;
    return;
  }
  out.pieces.emplace_back();  // the piece being read; dropped at a gap or the end if empty
  // Units are the character pairs 1-2, 3-4, ...; an odd last character belongs to none.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const std::uint8_t a = charClass(text[i]);
    const std::uint8_t b = charClass(text[i + 1]);
    if (a == kGapMark || b == kGapMark) {
      if (out.pieces.back().size() > 0) out.pieces.emplace_back();
    } else if (a != kSpace && b != kSpace && !parseByteUnit(a, b, out.pieces.back())) {
      out.pieces.clear();
      out.status = PatternStatus::BadUnit;
      return;
    }
  }
  if (out.pieces.back().size() == 0) out.pieces.pop_back();
  const bool anchored = std::any_of(out.pieces.begin(), out.pieces.end(),
                                    [](const Piece& p) { return p.exactCount() >= kMinAnchorBytes; });
  if (out.pieces.empty()) {
    out.status = PatternStatus::Empty;
  } else {
    out.status = anchored ? PatternStatus::Ok : PatternStatus::NoAnchor;
  }
}

ParsedPattern parsePattern(std::string_view text) {
  ParsedPattern out;
  parsePattern(text, out);
  return out;
}

}  // namespace qrx::engine
