// One scan of one stream against a TMatcher.
//
// The stream is read in chunks into one buffer that keeps the last bytes of the previous
// chunk, so that a piece straddling a chunk boundary is still seen whole. The atom filter
// runs over each position once; a hit names the pieces anchored there, and each is checked
// in full (the verifier). Atom positions only move forward, which gives:
//  - a signature with gaps keeps, per scan, the piece it waits for next and the earliest
//    offset where that piece may start (just past the previous piece); its pieces are found
//    greedily, the earliest-ending occurrence of each, which yields the earliest-ending
//    occurrence of the whole signature;
//  - a piece with too few exact bytes for an atom is searched byte by byte from that offset,
//    ahead of the filter, only while its signature waits for it;
//  - the scan stops once the filter has passed the end of the best occurrence found: nothing
//    ending earlier can turn up later.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "matcher.h"

namespace QrxEngine {

class TScanSession {
 public:
  TScanSession(const TMatcher& matcher, TByteSource& source, const TScanOptions& options);
  TScanResult Run();

 private:
  using TPiece = TMatcher::TCompiledPiece;
  using TSignature = TMatcher::TCompiledSignature;

  struct TProgress {
    std::uint16_t Next = 0;      // piece awaited; PieceCount once complete
    std::uint64_t MinStart = 0;  // it may start here or later
  };
  struct TBest {
    std::uint64_t End;
    std::uint32_t Slot;
  };

  // Bytes kept from the previous chunk: a piece anchored at the next scan position may start
  // up to kMaxPieceLength - 1 bytes before it, and the filter stops kMaxPieceLength bytes
  // short of the data so that pieces anchored there fit.
  static constexpr std::size_t kKeep = 2 * kMaxPieceLength + 2;
  static constexpr std::size_t kPadding = 16;  // the filter and the verifier read whole words

  bool Refill();
  void OnAtom(std::uint32_t pieceIndex, std::uint64_t atomPos);
  void PieceFound(const TSignature& sig, std::uint64_t end);
  bool PursueWeak(std::uint32_t sigIndex);
  void PursueWaiting();
  void Record(const TSignature& sig, std::uint64_t end);
  bool MatchesAt(const TPiece& piece, std::uint64_t start) const;

  const TMatcher& Matcher_;
  TByteSource& Source_;
  std::size_t Chunk_;
  std::unique_ptr<std::uint8_t[]> Buffer_;  // not cleared: only bytes read are ever looked at
  std::uint64_t BufferStart_ = 0;           // file offset of Buffer_[0]
  std::uint64_t DataEnd_ = 0;               // file offset just past the bytes read so far
  std::uint64_t Scanned_ = 0;               // the filter has looked at every position below this
  bool AtEnd_ = false;
  bool ReadError_ = false;
  std::vector<TProgress> Progress_;
  std::vector<std::uint32_t> Waiting_;  // signatures waiting for a piece without an atom
  std::optional<TBest> Best_;
  TFilterCounts Counts_;
};

namespace {

// Most files are far smaller than a chunk. Their buffer is sized to them: a fresh buffer of a
// quarter megabyte per small file cost more than scanning it (under Wine, three times the
// whole scan, as the heap gives such blocks back to the system when they are freed). The
// floor keeps a file that grows while it is read from being read in tiny steps.
constexpr std::size_t kSmallestChunk = 16 * 1024;

std::size_t ChunkFor(const TScanOptions& options, std::optional<std::uint64_t> expected) {
  const std::size_t chunk = std::max<std::size_t>(options.ChunkSize, 1);
  if (!expected || *expected >= chunk) return chunk;
  // One byte more than expected, so that the end shows in the first fill.
  return std::min(chunk, std::max(static_cast<std::size_t>(*expected) + 1, kSmallestChunk));
}

}  // namespace

TScanSession::TScanSession(const TMatcher& matcher, TByteSource& source, const TScanOptions& options)
    : Matcher_(matcher),
      Source_(source),
      Chunk_(ChunkFor(options, source.ExpectedSize())),
      Buffer_(new std::uint8_t[kKeep + Chunk_ + kPadding]),
      Progress_(matcher.GappedCount_),
      Waiting_(matcher.WeakFirst_) {}

TScanResult TScanSession::Run() {
  while (Refill()) {
    PursueWaiting();
    const std::uint64_t limit =
        AtEnd_ ? DataEnd_ : std::max(Scanned_, DataEnd_ - std::min(DataEnd_, std::uint64_t{kMaxPieceLength}));
    const std::uint8_t* base = Buffer_.get();
    Matcher_.Index_.Scan(base, Scanned_ - BufferStart_, limit - BufferStart_, Counts_,
                         [this](std::uint32_t piece, std::size_t at) { OnAtom(piece, BufferStart_ + at); });
    Scanned_ = limit;
    if (AtEnd_ || (Best_ && Scanned_ >= Best_->End)) break;
  }
  TScanResult result;
  result.Counts = Counts_;
  if (ReadError_) {
    result.Status = TScanStatus::ReadError;
  } else if (Best_) {
    result.Status = TScanStatus::Infected;
    result.Slot = Best_->Slot;
    result.MatchEnd = Best_->End;
  }
  return result;
}

// Slides the kept bytes to the front and reads up to one chunk after them.
bool TScanSession::Refill() {
  const std::uint64_t keepFrom = std::max(BufferStart_, DataEnd_ - std::min(DataEnd_, std::uint64_t{kKeep}));
  const std::size_t kept = static_cast<std::size_t>(DataEnd_ - keepFrom);
  std::memmove(Buffer_.get(), Buffer_.get() + (keepFrom - BufferStart_), kept);
  BufferStart_ = keepFrom;
  std::size_t filled = kept;
  while (filled < kept + Chunk_) {
    const std::ptrdiff_t n = Source_.Read(Buffer_.get() + filled, kept + Chunk_ - filled);
    if (n < 0) {
      ReadError_ = true;
      return false;
    }
    if (n == 0) {
      AtEnd_ = true;
      break;
    }
    filled += static_cast<std::size_t>(n);
  }
  std::memset(Buffer_.get() + filled, 0, kPadding);
  DataEnd_ = BufferStart_ + filled;
  return true;
}

bool TScanSession::MatchesAt(const TPiece& piece, std::uint64_t start) const {
  return start >= BufferStart_ && start + piece.Length <= DataEnd_ &&
         Matcher_.PieceMatchesAt(piece, Buffer_.get() + (start - BufferStart_));
}

void TScanSession::OnAtom(std::uint32_t pieceIndex, std::uint64_t atomPos) {
  const TPiece& piece = Matcher_.Pieces_[pieceIndex];
  if (atomPos < static_cast<std::uint64_t>(piece.AtomOffset)) return;  // would start before the file
  const std::uint64_t start = atomPos - static_cast<std::uint64_t>(piece.AtomOffset);
  const TSignature& sig = Matcher_.Signatures_[piece.Signature];
  if (sig.PieceCount > 1) {
    const TProgress& p = Progress_[sig.State];
    if (p.Next != piece.Index || start < p.MinStart) return;
  }
  ++Counts_.PieceChecks;
  if (!MatchesAt(piece, start)) return;
  if (sig.PieceCount == 1) {
    Record(sig, start + piece.Length);
    return;
  }
  PieceFound(sig, start + piece.Length);
  if (Progress_[sig.State].Next < sig.PieceCount && Matcher_.IsWeak(sig.FirstPiece + Progress_[sig.State].Next)) {
    if (PursueWeak(piece.Signature)) Waiting_.push_back(piece.Signature);
  }
}

// The awaited piece of a signature with gaps was found ending at `end`.
void TScanSession::PieceFound(const TSignature& sig, std::uint64_t end) {
  TProgress& p = Progress_[sig.State];
  ++p.Next;
  p.MinStart = end;
  if (p.Next == sig.PieceCount) Record(sig, end);
}

// Searches the buffered data for the weak pieces the signature waits for, one after the
// other. True while it still waits for one when the data runs out.
bool TScanSession::PursueWeak(std::uint32_t sigIndex) {
  const TSignature& sig = Matcher_.Signatures_[sigIndex];
  TProgress& p = Progress_[sig.State];  // only signatures with gaps have weak pieces
  while (p.Next < sig.PieceCount && Matcher_.IsWeak(sig.FirstPiece + p.Next)) {
    const TPiece& piece = Matcher_.Pieces_[sig.FirstPiece + p.Next];
    std::uint64_t start = p.MinStart;
    while (start + piece.Length <= DataEnd_ && !MatchesAt(piece, start)) ++start;
    if (start + piece.Length > DataEnd_) {
      p.MinStart = start;  // resume here with the next chunk
      return true;
    }
    PieceFound(sig, start + piece.Length);
  }
  return false;
}

void TScanSession::PursueWaiting() {
  std::erase_if(Waiting_, [this](std::uint32_t sig) { return !PursueWeak(sig); });
}

void TScanSession::Record(const TSignature& sig, std::uint64_t end) {
  if (!Best_ || end < Best_->End || (end == Best_->End && sig.Slot < Best_->Slot)) Best_ = TBest{end, sig.Slot};
}

TScanResult TMatcher::Scan(TByteSource& source, const TScanOptions& options) const {
  return TScanSession(*this, source, options).Run();
}

}  // namespace QrxEngine
