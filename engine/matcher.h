// The compiled signature set: built once from the table of records, then only read, so
// any number of scans may run on it at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "atom_index.h"
#include "byte_source.h"
#include "pattern.h"
#include "tn_sscan.h"

namespace qrx::engine {

// A record the scanner leaves out, and why.
struct IgnoredSignature {
  std::size_t slot;
  PatternStatus status;
};

struct BuildStats {
  std::size_t records = 0;  // records read from the table
  std::size_t used = 0;     // signatures the scanner looks for
  std::size_t empty = 0;
  std::size_t badUnit = 0;
  std::size_t tooLong = 0;
  std::size_t noAnchor = 0;
  std::vector<IgnoredSignature> ignoredSlots;  // in slot order
  std::size_t ignored() const { return empty + badUnit + tooLong + noAnchor; }
};

enum class ScanStatus { Clean, Infected, CannotOpen, NotAFile, ReadError };

struct ScanResult {
  ScanStatus status = ScanStatus::Clean;
  std::size_t slot = 0;         // 0-based record of the winning signature, when infected
  std::uint64_t matchEnd = 0;   // offset just past its occurrence
  FilterCounts counts;          // how much work each stage did
};

struct ScanOptions {
  std::size_t chunkSize = 256 * 1024;  // bytes read at a time; memory per scan is about this much
};

// The most a set of records can need, counted from their texts before any is parsed, so that
// the build reserves each of its tables once: copies of growing tables and their fresh pages
// were a good part of a build's time. Pages reserved but never touched cost nothing.
struct BuildRoom {
  std::size_t records = 0;
  std::size_t nameChars = 0;
  std::size_t pieces = 0;  // a pattern has no more pieces than gap marks plus one
  std::size_t words = 0;   // nor more 8-byte words than one per 16 characters plus one per piece,
                           // twice that with masks

  void add(std::string_view name, std::string_view pattern);
};

class Matcher {
 public:
  // Reads `count` records starting at `table`, at most TN_MAX_SIGNATURES. Signatures that
  // cannot be matched sensibly are left out and counted in stats().
  static std::unique_ptr<Matcher> fromTable(const TSignatureEntry* table, std::size_t count);

  ScanResult scan(ByteSource& source, const ScanOptions& options = {}) const;
  ScanResult scanFile(const char* path, const ScanOptions& options = {}) const;

  const BuildStats& stats() const { return stats_; }
  std::string_view name(std::size_t slot) const {
    const std::size_t from = slot == 0 ? 0 : nameEnds_[slot - 1];
    return std::string_view(nameText_).substr(from, nameEnds_[slot] - from);
  }
  std::size_t memoryBytes() const;

 private:
  friend class ScanSession;
  friend class MatcherBuilder;

  // One piece of one signature, its bytes stored padded to whole 8-byte words: values only
  // when every byte is exact, else each value word followed by its mask word.
  struct CompiledPiece {
    std::uint32_t signature = 0;
    std::uint16_t index = 0;        // position among its signature's pieces
    std::uint16_t length = 0;
    std::uint32_t firstWord = 0;    // into words_
    std::int16_t atomOffset = -1;   // -1: too weak for an atom, searched byte by byte
    bool masked = false;            // some byte is not exact: words_ holds masks too
  };
  struct CompiledSignature {
    std::uint32_t slot = 0;
    std::uint32_t firstPiece = 0;
    std::uint16_t pieceCount = 0;
    std::uint32_t state = 0;        // index of its per-scan progress, for signatures with gaps
  };

  Matcher() = default;
  void reserve(const BuildRoom& room);
  void addSignature(std::size_t slot, const ParsedPattern& pattern, std::vector<AtomUse>& atoms);
  bool pieceMatchesAt(const CompiledPiece& piece, const std::uint8_t* at) const;
  bool isWeak(std::uint32_t piece) const { return pieces_[piece].atomOffset < 0; }

  std::string nameText_;                // every record's name, one after the other
  std::vector<std::uint32_t> nameEnds_;  // by slot: where its name ends in nameText_
  std::vector<CompiledSignature> signatures_;
  std::vector<CompiledPiece> pieces_;
  std::vector<std::uint64_t> words_;
  std::vector<std::uint32_t> weakFirst_;  // signatures whose first piece has no atom
  std::uint32_t gappedCount_ = 0;
  AtomIndex index_;
  BuildStats stats_;
};

// Builds a Matcher from records given one at a time, slot 0 first, for a caller that holds no
// table of them (qrxscan reading a text file: a table of 38,000 records is 12 MB to write).
class MatcherBuilder {
 public:
  // `room` must cover the records that will be added (BuildRoom::add of each).
  explicit MatcherBuilder(const BuildRoom& room);
  // The next record. Past TN_MAX_SIGNATURES records, false and the record is not read.
  bool add(std::string_view name, std::string_view pattern);
  std::unique_ptr<Matcher> finish();

 private:
  std::unique_ptr<Matcher> matcher_;
  std::vector<AtomUse> atoms_;
  ParsedPattern pattern_;  // reused from one record to the next
};

}  // namespace qrx::engine
