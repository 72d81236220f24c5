#include "matcher.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qrx::engine {
namespace {

void countStatus(BuildStats& stats, PatternStatus status) {
  switch (status) {
    case PatternStatus::Ok: ++stats.used; break;
    case PatternStatus::Empty: ++stats.empty; break;
    case PatternStatus::BadUnit: ++stats.badUnit; break;
    case PatternStatus::TooLong: ++stats.tooLong; break;
    case PatternStatus::NoAnchor: ++stats.noAnchor; break;
  }
}

std::uint64_t loadWord(const std::uint8_t* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

bool allExact(const Piece& piece) { return piece.exactCount() == piece.size(); }

// The piece's bytes as 8-byte words, each value word followed by its mask word when some byte
// is not exact. Past its end a piece's values and masks are 0: the padding matches anything.
void appendWords(const Piece& piece, bool masked, std::vector<std::uint64_t>& words) {
  for (std::size_t at = 0; at < piece.size(); at += 8) {
    words.push_back(loadWord(piece.values.data() + at));
    if (masked) words.push_back(loadWord(piece.masks.data() + at));
  }
}

// The mask of a piece's last word when every byte is exact: the bytes it holds.
std::uint64_t lastWordMask(std::size_t length) {
  const std::size_t tail = length % 8;
  return tail == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * tail)) - 1;
}

}  // namespace

void BuildRoom::add(std::string_view name, std::string_view pattern) {
  const std::size_t piecesHere = static_cast<std::size_t>(std::count(pattern.begin(), pattern.end(), ':')) + 1;
  ++records;
  nameChars += name.size();
  pieces += piecesHere;
  words += 2 * (pattern.size() / 16 + piecesHere);
}

void Matcher::reserve(const BuildRoom& room) {
  nameText_.reserve(room.nameChars);
  nameEnds_.reserve(room.records);
  signatures_.reserve(room.records);
  pieces_.reserve(room.pieces);
  words_.reserve(room.words);
}

MatcherBuilder::MatcherBuilder(const BuildRoom& room) : matcher_(new Matcher) {
  matcher_->reserve(room);
  atoms_.reserve(room.pieces);
}

bool MatcherBuilder::add(std::string_view name, std::string_view pattern) {
  Matcher& m = *matcher_;
  const std::size_t slot = m.nameEnds_.size();
  if (slot == static_cast<std::size_t>(TN_MAX_SIGNATURES)) return false;
  m.nameText_.append(name);
  m.nameEnds_.push_back(static_cast<std::uint32_t>(m.nameText_.size()));
  parsePattern(pattern, pattern_);
  countStatus(m.stats_, pattern_.status);
  if (pattern_.status == PatternStatus::Ok) {
    m.addSignature(slot, pattern_, atoms_);
  } else {
    m.stats_.ignoredSlots.push_back({slot, pattern_.status});
  }
  return true;
}

std::unique_ptr<Matcher> MatcherBuilder::finish() {
  matcher_->stats_.records = matcher_->nameEnds_.size();
  matcher_->index_.build(std::move(atoms_));
  return std::move(matcher_);
}

std::unique_ptr<Matcher> Matcher::fromTable(const TSignatureEntry* table, std::size_t count) {
  count = std::min(count, static_cast<std::size_t>(TN_MAX_SIGNATURES));
  BuildRoom room;
  for (std::size_t slot = 0; slot < count; ++slot) room.add(table[slot].Name.View(), table[slot].Pattern.View());
  MatcherBuilder builder(room);
  for (std::size_t slot = 0; slot < count; ++slot) builder.add(table[slot].Name.View(), table[slot].Pattern.View());
  return builder.finish();
}

void Matcher::addSignature(std::size_t slot, const ParsedPattern& pattern, std::vector<AtomUse>& atoms) {
  CompiledSignature sig;
  sig.slot = static_cast<std::uint32_t>(slot);
  sig.firstPiece = static_cast<std::uint32_t>(pieces_.size());
  sig.pieceCount = static_cast<std::uint16_t>(pattern.pieces.size());
  if (sig.pieceCount > 1) sig.state = gappedCount_++;
  const auto sigIndex = static_cast<std::uint32_t>(signatures_.size());

  for (std::size_t i = 0; i < pattern.pieces.size(); ++i) {
    const Piece& piece = pattern.pieces[i];
    CompiledPiece compiled;
    compiled.signature = sigIndex;
    compiled.index = static_cast<std::uint16_t>(i);
    compiled.length = static_cast<std::uint16_t>(piece.size());
    compiled.firstWord = static_cast<std::uint32_t>(words_.size());
    compiled.masked = !allExact(piece);
    appendWords(piece, compiled.masked, words_);
    if (piece.exactCount() >= kMinAnchorBytes) {
      const Atom atom = *chooseAtom(piece);
      compiled.atomOffset = static_cast<std::int16_t>(atom.offset);
      atoms.push_back(AtomUse{atom, static_cast<std::uint32_t>(pieces_.size())});
    }
    pieces_.push_back(compiled);
  }
  if (isWeak(sig.firstPiece)) weakFirst_.push_back(sigIndex);
  signatures_.push_back(sig);
}

bool Matcher::pieceMatchesAt(const CompiledPiece& piece, const std::uint8_t* at) const {
  const std::uint64_t* words = words_.data() + piece.firstWord;
  const std::size_t count = (piece.length + 7u) / 8u;
  if (piece.masked) {
    for (std::size_t w = 0; w < count; ++w) {
      if ((loadWord(at + 8 * w) & words[2 * w + 1]) != words[2 * w]) return false;
    }
    return true;
  }
  for (std::size_t w = 0; w + 1 < count; ++w) {
    if (loadWord(at + 8 * w) != words[w]) return false;
  }
  return (loadWord(at + 8 * (count - 1)) & lastWordMask(piece.length)) == words[count - 1];
}

// The tables' used parts: the rest of what BuildRoom reserved is never touched.
std::size_t Matcher::memoryBytes() const {
  std::size_t bytes = index_.memoryBytes();
  bytes += nameText_.size() + nameEnds_.size() * sizeof(std::uint32_t);
  bytes += signatures_.size() * sizeof(CompiledSignature) + pieces_.size() * sizeof(CompiledPiece);
  bytes += words_.size() * sizeof(std::uint64_t);
  return bytes;
}

ScanResult Matcher::scanFile(const char* path, const ScanOptions& options) const {
  OpenError error = OpenError::None;
  std::unique_ptr<FileSource> file = FileSource::open(path, error);
  if (!file) {
    ScanResult result;
    result.status = error == OpenError::NotAFile ? ScanStatus::NotAFile : ScanStatus::CannotOpen;
    return result;
  }
  return scan(*file, options);
}

}  // namespace qrx::engine
