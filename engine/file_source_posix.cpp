/*
 * Opens a path as a POSIX descriptor, accepting only regular files, and reads from it, retrying
 * interrupted reads; paths pass through unchanged.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "byte_source.h"

namespace QrxEngine {

std::unique_ptr<TFileSource> TFileSource::Open(const char* path, TOpenError& error) {
  // Non-blocking so that opening a FIFO cannot hang; it is refused below anyway.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = TOpenError::CannotOpen;
    return nullptr;
  }
  struct stat st {};
  // Both a failed fstat and any non-regular type, such as a directory, FIFO or device, are
  // reported as NotAFile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = TOpenError::NotAFile;
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  error = TOpenError::None;
  return std::unique_ptr<TFileSource>(new TFileSource(fd, static_cast<std::uint64_t>(st.st_size)));
}

TFileSource::~TFileSource() { ::close(static_cast<int>(Handle_)); }

std::ptrdiff_t TFileSource::Read(std::uint8_t* out, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(Handle_), out, size);
    // A read interrupted by a signal is retried; 0 means the end of the file.
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

std::string PathFromAnsi(const char* path) { return path; }

}  // namespace QrxEngine
