#pragma once
// Pattern text -> pieces. The language is described in PATTERNS.md.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace QrxEngine {

// The longest pattern text a record can hold gives at most 127 bytes in one piece.
inline constexpr std::size_t kMaxPatternText = 254;
inline constexpr std::size_t kMaxPieceLength = kMaxPatternText / 2;

// A byte b of the file matches position k of a piece when (b & Masks[k]) == Values[k].
// Masks are 0xFF (exact byte), 0xF0 / 0x0F (one nibble given) or 0x00 (any byte). The bytes
// live in the piece itself: building the engine parses tens of thousands of patterns, and a
// heap block per piece was a good part of that time. Past Size(), Values and Masks are 0, up
// to a whole number of 8-byte words: the engine copies them a word at a time.
struct TPiece {
  static constexpr std::size_t kCapacity = (kMaxPieceLength + 7) / 8 * 8;
  std::array<std::uint8_t, kCapacity> Values{};
  std::array<std::uint8_t, kCapacity> Masks{};
  std::size_t Length = 0;

  std::size_t Size() const { return Length; }
  std::size_t ExactCount() const;
  void Push(std::uint8_t value, std::uint8_t mask) {
    Values[Length] = value;
    Masks[Length] = mask;
    ++Length;
  }
};

enum class TPatternStatus {
  Ok,
  Empty,     // no byte at all
  BadUnit,   // a unit that is neither a byte, a wildcard, a gap nor a separator
  TooLong,   // longer than a record's pattern field
  NoAnchor,  // no piece has two exact bytes: it would match almost anything
};

// Pieces in order; between two pieces lies a gap of any length (zero bytes or more).
struct TParsedPattern {
  TPatternStatus Status = TPatternStatus::Empty;
  std::vector<TPiece> Pieces;
};

// Pieces with fewer than this many exact bytes cannot anchor a signature.
inline constexpr std::size_t kMinAnchorBytes = 2;

TParsedPattern ParsePattern(std::string_view text);
// The same into `out`, whose storage is reused from one pattern to the next.
void ParsePattern(std::string_view text, TParsedPattern& out);

}  // namespace QrxEngine
