#include "ZipReader.h"

#include <algorithm>
#include <limits>

#include "UnzipEngine.h"
#include "ZipFormat.h"

namespace {

// Where an unreadable directory is taken to lie: past any file, so that the search for members
// outside it covers the whole archive.
constexpr int64_t kNoDirectory = std::numeric_limits<int64_t>::max() / 4;

}  // namespace

TZipReader::~TZipReader() {
  CloseCentralDirectory(Directory_);
  CloseCentralDirectory(Unlisted_);
}

int32_t TZipReader::Open(const std::string& path) {
  const int32_t status = OpenZipArchive(path.c_str(), Directory_);
  if (status == UZ_NOT_ARCHIVE) return status;
  if (status == UZ_OK) {
    Overlaps_ = FindOverlaps(MemberSpans(Directory_), Directory_.DirectoryStart, Directory_.DirectoryEnd);
    FirstListedPending_ = true;
  } else if (status != UZ_END_OF_DIRECTORY) {
    // The members are still there, each behind its local header.
    Directory_.DirectoryStart = Directory_.DirectoryEnd = kNoDirectory;
  }
  ScanUnlisted_ = StartUnlistedScan(path.c_str(), Directory_, Unlisted_, Scan_);
  Phase_ = TPhase::Listed;
  return status == UZ_END_OF_DIRECTORY ? UZ_OK : status;
}

bool TZipReader::Next(TZipMemberInfo& member) {
  Current_ = nullptr;
  if (Phase_ == TPhase::Listed && NextListed(member)) return true;
  if (Phase_ == TPhase::Listed) Phase_ = ScanUnlisted_ ? TPhase::Unlisted : TPhase::Done;
  if (Phase_ == TPhase::Unlisted && NextUnlisted(member)) return true;
  Phase_ = TPhase::Done;
  return false;
}

bool TZipReader::NextListed(TZipMemberInfo& member) {
  if (FirstListedPending_) {
    FirstListedPending_ = false;
  } else {
    if (!Directory_.ArchiveFile.IsOpen()) return false;
    // Entries end where the record after the directory begins; an entry that cannot be read
    // before that point is damage, and the entries after it are lost to the directory.
    const int64_t unread = Directory_.DirectoryEnd - Directory_.DirectoryStart - Directory_.Position;
    if (NextCentralEntry(Directory_) != UZ_OK) {
      CutShort_ = unread > 0;
      return false;
    }
  }
  Describe(Directory_, true, member);
  member.Overlapping = ListedIndex_ < Overlaps_.size() && Overlaps_[ListedIndex_];
  ++ListedIndex_;
  Current_ = &Directory_;
  return true;
}

bool TZipReader::NextUnlisted(TZipMemberInfo& member) {
  if (NextUnlistedMember(Unlisted_, Scan_) != UZ_OK) return false;
  Describe(Unlisted_, false, member);
  Current_ = &Unlisted_;
  return true;
}

void TZipReader::Describe(const TZipCursor& cursor, bool listed, TZipMemberInfo& member) {
  member.Name = cursor.FullName;
  member.Method = cursor.Method;
  member.Flags = cursor.Flags;
  member.UnpackedSize = static_cast<uint64_t>(std::max<int64_t>(0, cursor.Facts.UnpackedSize));
  // A member outside the directory that defers its sizes to a descriptor none was found for.
  member.SizeKnown =
      listed || !(cursor.Flags & kFlagDataDescriptor) || cursor.Facts.PackedSize != 0 || cursor.Facts.UnpackedSize != 0;
  member.IsFolder = !member.Name.empty() && member.Name.back() == '\\' && member.SizeKnown && member.UnpackedSize == 0;
  member.Listed = listed;
  member.Overlapping = false;
}

int32_t TZipReader::Decode(uint64_t limit, TContentSink& sink, TAbortCheck* stop) {
  if (!Current_) return UZ_READ_ERROR;
  TZipCursor& cursor = *Current_;
  TZipMemberInfo member;
  Describe(cursor, Current_ == &Directory_, member);
  const TCentralFacts* facts = member.SizeKnown ? &cursor.Facts : nullptr;
  return UnzipEngine().DecodeMember(cursor.ArchiveFile, cursor.LocalHeaderOffset + cursor.OffsetShift, facts, limit,
                                    sink, stop);
}
