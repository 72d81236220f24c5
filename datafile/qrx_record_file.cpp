/*
 * Opens data files through a replaceable opener and reads each one as fixed-size records with a
 * large stdio buffer. ReadRecordFile builds a TRecordFile, whose Read sorts each fread into a
 * whole record, the end or an error. The first whole record is the header and is never handed to
 * the visitor. The opener is a file-scope pointer, so a replacement applies to every open after
 * it.
 */
#include "qrx_record_file.h"

#include "File.h"

namespace {

// A large stdio buffer: a full table is read in a few hundred system calls, not tens of thousands.
constexpr std::size_t kReadBufferSize = 64 * 1024;

// Any name and any length: the path is UTF-8.
std::FILE* OpenForReading(const char* path) { return QrxPlatform::OpenStdioFile(path, "rb"); }

TRecordFileOpener Opener = OpenForReading;

}  // namespace

TRecordFileOpener ReplaceRecordFileOpener(TRecordFileOpener opener) {
  const TRecordFileOpener previous = Opener;
  // A null argument restores the default, so Opener is never null when a TRecordFile calls it.
  Opener = opener != nullptr ? opener : OpenForReading;
  return previous;
}

TRecordFile::TRecordFile(const std::string& path) : File_(Opener(path.c_str())) {
  // Set only when the open worked and before any read, since stdio takes a buffer only before the
  // stream's first I/O.
  if (File_) std::setvbuf(File_.get(), nullptr, _IOFBF, kReadBufferSize);
}

TRecordFile::TRead TRecordFile::Read(void* record, std::size_t size) {
  // Anything short of `size` bytes is End unless ferror is set: 100 bytes left with size 555 gives
  // End, and the partial record is dropped.
  if (std::fread(record, 1, size, File_.get()) == size) return TRead::Record;
  return std::ferror(File_.get()) ? TRead::Error : TRead::End;
}

TRecordFileOutcome ReadRecordFile(const std::string& path, void* buffer, std::size_t recordSize,
                                  const TRecordVisitor& visit) {
  TRecordFile file(path);
  if (!file.IsOpen()) return TRecordFileOutcome::CannotOpen;
  // The header goes into the caller's buffer and is overwritten by the first entry.
  switch (file.Read(buffer, recordSize)) {
    case TRecordFile::TRead::End: return TRecordFileOutcome::NoHeader;
    case TRecordFile::TRead::Error: return TRecordFileOutcome::HeaderError;
    case TRecordFile::TRead::Record: break;
  }
  for (;;) {
    switch (file.Read(buffer, recordSize)) {
      case TRecordFile::TRead::End: return TRecordFileOutcome::Done;
      case TRecordFile::TRead::Error: return TRecordFileOutcome::ReadError;
      case TRecordFile::TRead::Record: break;
    }
    // On false the TRecordFile destructor still closes the file.
    if (!visit(buffer)) return TRecordFileOutcome::Stopped;
  }
}
