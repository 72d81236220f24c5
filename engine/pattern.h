// Pattern text -> pieces. The language is described in PATTERNS.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qrx::engine {

// The longest pattern text a record can hold gives at most 127 bytes in one piece.
inline constexpr std::size_t kMaxPatternText = 254;
inline constexpr std::size_t kMaxPieceLength = kMaxPatternText / 2;

// A byte b of the file matches position k of a piece when (b & masks[k]) == values[k].
// Masks are 0xFF (exact byte), 0xF0 / 0x0F (one nibble given) or 0x00 (any byte). The bytes
// live in the piece itself: building the engine parses tens of thousands of patterns, and a
// heap block per piece was a good part of that time. Past size(), values and masks are 0, up
// to a whole number of 8-byte words: the engine copies them a word at a time.
struct Piece {
  static constexpr std::size_t kCapacity = (kMaxPieceLength + 7) / 8 * 8;
  std::array<std::uint8_t, kCapacity> values{};
  std::array<std::uint8_t, kCapacity> masks{};
  std::size_t length = 0;

  std::size_t size() const { return length; }
  std::size_t exactCount() const;
  void push(std::uint8_t value, std::uint8_t mask) {
    values[length] = value;
    masks[length] = mask;
    ++length;
  }
};

enum class PatternStatus {
  Ok,
  Empty,     // no byte at all
  BadUnit,   // a unit that is neither a byte, a wildcard, a gap nor a separator
  TooLong,   // longer than a record's pattern field
  NoAnchor,  // no piece has two exact bytes: it would match almost anything
};

// Pieces in order; between two pieces lies a gap of any length (zero bytes or more).
struct ParsedPattern {
  PatternStatus status = PatternStatus::Empty;
  std::vector<Piece> pieces;
};

// Pieces with fewer than this many exact bytes cannot anchor a signature.
inline constexpr std::size_t kMinAnchorBytes = 2;

ParsedPattern parsePattern(std::string_view text);
// The same into `out`, whose storage is reused from one pattern to the next.
void parsePattern(std::string_view text, ParsedPattern& out);

}  // namespace qrx::engine
