#include "../File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "NativePath.h"

namespace QrxPlatform {
namespace {

int Descriptor(intptr_t handle) { return static_cast<int>(handle); }

// Only a regular file is opened: a folder, a FIFO or a device is refused. Opened without
// blocking, so that a FIFO nobody writes to cannot hang the caller in the open itself; the
// flag stays, since a regular file ignores it (two calls fewer for each file extracted).
bool OpenWith(intptr_t& handle, const std::string& path, int flags) {
  int fd = ::open(NativePath(path).c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  handle = fd;
  return true;
}

// The moment a local date and time names, by the zone's offset from UTC at that moment (taken
// at a first guess, then again at the result, should the offset change between them).
// mktime would do it too, but it asks the file system for the zone each time, a call more for
// each file extracted; localtime_r reads the zone once.
time_t LocalToUtc(struct tm local) {
  const time_t asUtc = ::timegm(&local);
  if (asUtc == static_cast<time_t>(-1)) return asUtc;
  time_t stamp = asUtc;
  for (int pass = 0; pass < 2; ++pass) {
    struct tm probe {};
    if (!::localtime_r(&stamp, &probe)) return static_cast<time_t>(-1);
    stamp = asUtc - probe.tm_gmtoff;
  }
  return stamp;
}

}  // namespace

bool TFile::OpenRead(const std::string& path) {
  Close();
  return OpenWith(Handle_, path, O_RDONLY);
}

bool TFile::Create(const std::string& path) {
  Close();
  // A file made here is a regular one and needs no check: only a name already taken does.
  int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    Handle_ = fd;
    return true;
  }
  return errno == EEXIST && OpenWith(Handle_, path, O_WRONLY | O_CREAT | O_TRUNC);
}

bool TFile::OpenWrite(const std::string& path) {
  Close();
  return OpenWith(Handle_, path, O_WRONLY);
}

void TFile::Close() {
  if (Handle_ != kNoHandle) ::close(Descriptor(Handle_));
  Handle_ = kNoHandle;
}

namespace {

// Reads until `count` bytes came or the file ended: readSome(to, n, done) is one system call
// for up to n bytes, `done` bytes into the read.
template <class TReadSome>
int64_t ReadWhole(void* buffer, size_t count, TReadSome readSome) {
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t got = readSome(out + done, count - done, done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<int64_t>(done);
}

}  // namespace

int64_t TFile::Read(void* buffer, size_t count) {
  const int fd = Descriptor(Handle_);
  return ReadWhole(buffer, count, [fd](char* to, size_t n, size_t) { return ::read(fd, to, n); });
}

int64_t TFile::ReadAt(int64_t position, void* buffer, size_t count) {
  if (position < 0) return -1;
  const int fd = Descriptor(Handle_);
  return ReadWhole(buffer, count, [fd, position](char* to, size_t n, size_t done) {
    return ::pread(fd, to, n, static_cast<off_t>(position + static_cast<int64_t>(done)));
  });
}

int64_t TFile::Write(const void* buffer, size_t count) {
  auto* in = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t put = ::write(Descriptor(Handle_), in + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return -1;
    done += static_cast<size_t>(put);
  }
  return static_cast<int64_t>(done);
}

bool TFile::Seek(int64_t position) {
  return position >= 0 && ::lseek(Descriptor(Handle_), static_cast<off_t>(position), SEEK_SET) == position;
}

int64_t TFile::Size() {
  struct stat info {};
  if (::fstat(Descriptor(Handle_), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

bool TFile::SetDosTime(uint32_t dosDateTime) {
  uint32_t time = dosDateTime & 0xFFFF, date = dosDateTime >> 16;
  struct tm local {};
  local.tm_year = static_cast<int>((date >> 9) + 80);
  local.tm_mon = static_cast<int>(((date >> 5) & 15)) - 1;
  local.tm_mday = static_cast<int>(date & 31);
  local.tm_hour = static_cast<int>(time >> 11);
  local.tm_min = static_cast<int>((time >> 5) & 63);
  local.tm_sec = static_cast<int>((time & 31) * 2);
  time_t stamp = LocalToUtc(local);
  if (stamp == static_cast<time_t>(-1)) return false;
  struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
  return ::futimens(Descriptor(Handle_), times) == 0;
}

bool TFile::SetAttributes(uint32_t attributes) { return !(attributes & 1) || ::fchmod(Descriptor(Handle_), 0444) == 0; }

std::FILE* OpenStdioFile(const std::string& path, const char* mode) {
  return std::fopen(NativePath(path).c_str(), mode);
}

}  // namespace QrxPlatform
