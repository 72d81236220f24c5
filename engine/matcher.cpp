/*
 * Turns signature records into the read-only tables a scan uses, and checks one piece against file
 * bytes. TBuildRoom first sums upper bounds of names, pieces and words from the raw texts.
 * TMatcherBuilder reserves that room once, parses the records in slot order and compiles accepted
 * patterns into flat pieces and 8-byte words, gathering one atom per strong piece. Finish must
 * come once, after the last Add, because it moves the atoms into the index.
 */
#include "matcher.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace QrxEngine {
namespace {

// Each parsed record lands in exactly one counter, so Used plus Ignored() equals Records.
void CountStatus(TBuildStats& stats, TPatternStatus status) {
  switch (status) {
    case TPatternStatus::Ok: ++stats.Used; break;
    case TPatternStatus::Empty: ++stats.Empty; break;
    case TPatternStatus::BadUnit: ++stats.BadUnit; break;
    case TPatternStatus::TooLong: ++stats.TooLong; break;
    case TPatternStatus::NoAnchor: ++stats.NoAnchor; break;
  }
}

std::uint64_t LoadWord(const std::uint8_t* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

bool AllExact(const TPiece& piece) { return piece.ExactCount() == piece.Size(); }

// The piece's bytes as 8-byte words, each value word followed by its mask word when some byte
// is not exact. Past its end a piece's values and masks are 0: the padding matches anything.
void AppendWords(const TPiece& piece, bool masked, std::vector<std::uint64_t>& words) {
  for (std::size_t at = 0; at < piece.Size(); at += 8) {
    words.push_back(LoadWord(piece.Values.data() + at));
    if (masked) words.push_back(LoadWord(piece.Masks.data() + at));
  }
}

// The mask of a piece's last word when every byte is exact: the bytes it holds.
std::uint64_t LastWordMask(std::size_t length) {
  // Length 11 gives tail 3 and mask 0xFFFFFF, the word's three low bytes; length 16 gives tail 0,
  // so every bit is kept.
  const std::size_t tail = length % 8;
  return tail == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * tail)) - 1;
}

}  // namespace

void TBuildRoom::Add(std::string_view name, std::string_view pattern) {
  // These are upper bounds because the pattern is not parsed yet: 40 characters without a colon
  // count one piece and 2 × (2 + 1) = 6 words.
  const std::size_t piecesHere = static_cast<std::size_t>(std::count(pattern.begin(), pattern.end(), ':')) + 1;
  ++Records;
  NameChars += name.size();
  Pieces += piecesHere;
  Words += 2 * (pattern.size() / 16 + piecesHere);
}

void TMatcher::Reserve(const TBuildRoom& room) {
  NameText_.reserve(room.NameChars);
  NameEnds_.reserve(room.Records);
  Signatures_.reserve(room.Records);
  Pieces_.reserve(room.Pieces);
  Words_.reserve(room.Words);
}

TMatcherBuilder::TMatcherBuilder(const TBuildRoom& room) : Matcher_(new TMatcher) {
  Matcher_->Reserve(room);
  Atoms_.reserve(room.Pieces);
}

// The name is stored even when the pattern is left out, so slots keep the table's numbering and
// Name(slot) still works.
bool TMatcherBuilder::Add(std::string_view name, std::string_view pattern) {
  TMatcher& m = *Matcher_;
  const std::size_t slot = m.NameEnds_.size();
  if (slot == static_cast<std::size_t>(TN_MAX_SIGNATURES)) return false;
  m.NameText_.append(name);
  m.NameEnds_.push_back(static_cast<std::uint32_t>(m.NameText_.size()));
  ParsePattern(pattern, Pattern_);
  CountStatus(m.Stats_, Pattern_.Status);
  if (Pattern_.Status == TPatternStatus::Ok) {
    m.AddSignature(slot, Pattern_, Atoms_);
  } else {
    m.Stats_.IgnoredSlots.push_back({slot, Pattern_.Status});
  }
  return true;
}

// Records counts the names stored, at most TN_MAX_SIGNATURES. Atoms_ and the matcher are moved
// out, so the builder holds nothing afterwards.
std::unique_ptr<TMatcher> TMatcherBuilder::Finish() {
  Matcher_->Stats_.Records = Matcher_->NameEnds_.size();
  Matcher_->Index_.Build(std::move(Atoms_));
  return std::move(Matcher_);
}

std::unique_ptr<TMatcher> TMatcher::FromTable(const TSignatureEntry* table, std::size_t count) {
  count = std::min(count, static_cast<std::size_t>(TN_MAX_SIGNATURES));
  TBuildRoom room;
  for (std::size_t slot = 0; slot < count; ++slot) room.Add(table[slot].Name.View(), table[slot].Pattern.View());
  TMatcherBuilder builder(room);
  for (std::size_t slot = 0; slot < count; ++slot) builder.Add(table[slot].Name.View(), table[slot].Pattern.View());
  return builder.Finish();
}

void TMatcher::AddSignature(std::size_t slot, const TParsedPattern& pattern, std::vector<TAtomUse>& atoms) {
  TCompiledSignature sig;
  sig.Slot = static_cast<std::uint32_t>(slot);
  sig.FirstPiece = static_cast<std::uint32_t>(Pieces_.size());
  sig.PieceCount = static_cast<std::uint16_t>(pattern.Pieces.size());
  // Only signatures with gaps get a progress index; single-piece ones keep State 0 and never use
  // it.
  if (sig.PieceCount > 1) sig.State = GappedCount_++;
  const auto sigIndex = static_cast<std::uint32_t>(Signatures_.size());

  for (std::size_t i = 0; i < pattern.Pieces.size(); ++i) {
    const TPiece& piece = pattern.Pieces[i];
    TCompiledPiece compiled;
    compiled.Signature = sigIndex;
    compiled.Index = static_cast<std::uint16_t>(i);
    compiled.Length = static_cast<std::uint16_t>(piece.Size());
    compiled.FirstWord = static_cast<std::uint32_t>(Words_.size());
    compiled.Masked = !AllExact(piece);
    AppendWords(piece, compiled.Masked, Words_);
    // Pieces with fewer exact bytes keep AtomOffset -1. The atom use records this piece's index,
    // which is the size of Pieces_ before the push.
    if (piece.ExactCount() >= kMinAnchorBytes) {
      const TAtom atom = *ChooseAtom(piece);
      compiled.AtomOffset = static_cast<std::int16_t>(atom.Offset);
      atoms.push_back(TAtomUse{atom, static_cast<std::uint32_t>(Pieces_.size())});
    }
    Pieces_.push_back(compiled);
  }
  // A single-piece signature is parsed Ok only when that piece has an atom, so only signatures
  // with gaps land here.
  if (IsWeak(sig.FirstPiece)) WeakFirst_.push_back(sigIndex);
  Signatures_.push_back(sig);
}

// Reads whole words, up to 7 bytes past the piece's end, so the caller's buffer must allow that.
// Masked pieces need no tail mask because padding masks and values are 0.
bool TMatcher::PieceMatchesAt(const TCompiledPiece& piece, const std::uint8_t* at) const {
  const std::uint64_t* words = Words_.data() + piece.FirstWord;
  const std::size_t count = (piece.Length + 7u) / 8u;
  if (piece.Masked) {
    for (std::size_t w = 0; w < count; ++w) {
      if ((LoadWord(at + 8 * w) & words[2 * w + 1]) != words[2 * w]) return false;
    }
    return true;
  }
  for (std::size_t w = 0; w + 1 < count; ++w) {
    if (LoadWord(at + 8 * w) != words[w]) return false;
  }
  // Length 11 gives count 2: word 0 is compared whole, and word 1 through mask 0xFFFFFF against a
  // value whose padding bytes are 0.
  return (LoadWord(at + 8 * (count - 1)) & LastWordMask(piece.Length)) == words[count - 1];
}

// The tables' used parts: the rest of what TBuildRoom reserved is never touched.
std::size_t TMatcher::MemoryBytes() const {
  std::size_t bytes = Index_.MemoryBytes();
  bytes += NameText_.size() + NameEnds_.size() * sizeof(std::uint32_t);
  bytes += Signatures_.size() * sizeof(TCompiledSignature) + Pieces_.size() * sizeof(TCompiledPiece);
  bytes += Words_.size() * sizeof(std::uint64_t);
  return bytes;
}

TScanResult TMatcher::ScanFile(const char* path, const TScanOptions& options) const {
  TOpenError error = TOpenError::None;
  std::unique_ptr<TFileSource> file = TFileSource::Open(path, error);
  if (!file) {
    TScanResult result;
    // Only a path that opens but is no file is told apart; every other failure reads as
    // CannotOpen.
    result.Status = error == TOpenError::NotAFile ? TScanStatus::NotAFile : TScanStatus::CannotOpen;
    return result;
  }
  return Scan(*file, options);
}

}  // namespace QrxEngine
