#pragma once
// The compiled signature set: built once from the table of records, then only read, so
// any number of scans may run on it at once.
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

namespace QrxEngine {

// A record the scanner leaves out, and why.
struct TIgnoredSignature {
  std::size_t Slot;
  TPatternStatus Status;
};

struct TBuildStats {
  std::size_t Records = 0;  // records read from the table
  std::size_t Used = 0;     // signatures the scanner looks for
  std::size_t Empty = 0;
  std::size_t BadUnit = 0;
  std::size_t TooLong = 0;
  std::size_t NoAnchor = 0;
  std::vector<TIgnoredSignature> IgnoredSlots;  // in slot order
  std::size_t Ignored() const { return Empty + BadUnit + TooLong + NoAnchor; }
};

enum class TScanStatus { Clean, Infected, CannotOpen, NotAFile, ReadError };

struct TScanResult {
  TScanStatus Status = TScanStatus::Clean;
  std::size_t Slot = 0;        // 0-based record of the winning signature, when infected
  std::uint64_t MatchEnd = 0;  // offset just past its occurrence
  TFilterCounts Counts;        // how much work each stage did
};

struct TScanOptions {
  std::size_t ChunkSize = 256 * 1024;  // bytes read at a time; memory per scan is about this much
};

// The most a set of records can need, counted from their texts before any is parsed, so that
// the build reserves each of its tables once: copies of growing tables and their fresh pages
// were a good part of a build's time. Pages reserved but never touched cost nothing.
struct TBuildRoom {
  std::size_t Records = 0;
  std::size_t NameChars = 0;
  std::size_t Pieces = 0;  // a pattern has no more pieces than gap marks plus one
  std::size_t Words = 0;   // nor more 8-byte words than one per 16 characters plus one per piece,
                           // twice that with masks

  void Add(std::string_view name, std::string_view pattern);
};

class TMatcher {
 public:
  // Reads `count` records starting at `table`, at most TN_MAX_SIGNATURES. Signatures that
  // cannot be matched sensibly are left out and counted in Stats().
  static std::unique_ptr<TMatcher> FromTable(const TSignatureEntry* table, std::size_t count);

  TScanResult Scan(TByteSource& source, const TScanOptions& options = {}) const;
  TScanResult ScanFile(const char* path, const TScanOptions& options = {}) const;

  const TBuildStats& Stats() const { return Stats_; }
  std::string_view Name(std::size_t slot) const {
    const std::size_t from = slot == 0 ? 0 : NameEnds_[slot - 1];
    return std::string_view(NameText_).substr(from, NameEnds_[slot] - from);
  }
  std::size_t MemoryBytes() const;

 private:
  friend class TScanSession;
  friend class TMatcherBuilder;

  // One piece of one signature, its bytes stored padded to whole 8-byte words: values only
  // when every byte is exact, else each value word followed by its mask word.
  struct TCompiledPiece {
    std::uint32_t Signature = 0;
    std::uint16_t Index = 0;  // position among its signature's pieces
    std::uint16_t Length = 0;
    std::uint32_t FirstWord = 0;   // into Words_
    std::int16_t AtomOffset = -1;  // -1: too weak for an atom, searched byte by byte
    bool Masked = false;           // some byte is not exact: Words_ holds masks too
  };
  struct TCompiledSignature {
    std::uint32_t Slot = 0;
    std::uint32_t FirstPiece = 0;
    std::uint16_t PieceCount = 0;
    std::uint32_t State = 0;  // index of its per-scan progress, for signatures with gaps
  };

  TMatcher() = default;
  void Reserve(const TBuildRoom& room);
  void AddSignature(std::size_t slot, const TParsedPattern& pattern, std::vector<TAtomUse>& atoms);
  bool PieceMatchesAt(const TCompiledPiece& piece, const std::uint8_t* at) const;
  bool IsWeak(std::uint32_t piece) const { return Pieces_[piece].AtomOffset < 0; }

  std::string NameText_;                 // every record's name, one after the other
  std::vector<std::uint32_t> NameEnds_;  // by slot: where its name ends in NameText_
  std::vector<TCompiledSignature> Signatures_;
  std::vector<TCompiledPiece> Pieces_;
  std::vector<std::uint64_t> Words_;
  std::vector<std::uint32_t> WeakFirst_;  // signatures whose first piece has no atom
  std::uint32_t GappedCount_ = 0;
  TAtomIndex Index_;
  TBuildStats Stats_;
};

// Builds a Matcher from records given one at a time, slot 0 first, for a caller that holds no
// table of them (qrxscan reading a text file: a table of 38,000 records is 12 MB to write).
class TMatcherBuilder {
 public:
  // `room` must cover the records that will be added (TBuildRoom::Add of each).
  explicit TMatcherBuilder(const TBuildRoom& room);
  // The next record. Past TN_MAX_SIGNATURES records, false and the record is not read.
  bool Add(std::string_view name, std::string_view pattern);
  std::unique_ptr<TMatcher> Finish();

 private:
  std::unique_ptr<TMatcher> Matcher_;
  std::vector<TAtomUse> Atoms_;
  TParsedPattern Pattern_;  // reused from one record to the next
};

}  // namespace QrxEngine
