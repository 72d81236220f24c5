#pragma once
// Where the scanner's bytes come from: a file, or memory in tests and the fuzzer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace QrxEngine {

class TByteSource {
 public:
  virtual ~TByteSource() = default;
  // Up to `size` bytes into `out`: how many were read (0 at the end), or -1 on a read error.
  virtual std::ptrdiff_t Read(std::uint8_t* out, std::size_t size) = 0;
  // How many bytes the source expects to deliver, when it knows: the scan sizes its buffer by
  // it. Only a hint: a file may grow or shrink while it is read.
  virtual std::optional<std::uint64_t> ExpectedSize() const { return std::nullopt; }
};

class TMemorySource final : public TByteSource {
 public:
  TMemorySource(const std::uint8_t* data, std::size_t size, std::size_t maxRead = SIZE_MAX)
      : Data_(data), Size_(size), MaxRead_(maxRead) {}
  std::ptrdiff_t Read(std::uint8_t* out, std::size_t size) override;
  std::optional<std::uint64_t> ExpectedSize() const override { return Size_; }

 private:
  const std::uint8_t* Data_;
  std::size_t Size_;
  std::size_t MaxRead_;  // tests use small values to cut reads short
  std::size_t Done_ = 0;
};

enum class TOpenError { None, CannotOpen, NotAFile };

// A regular file opened for reading, shared with other readers and writers where the
// platform allows. Implemented once per platform.
class TFileSource final : public TByteSource {
 public:
  ~TFileSource() override;
  TFileSource(const TFileSource&) = delete;
  TFileSource& operator=(const TFileSource&) = delete;

  // Null with `error` set when the path is missing, unreadable, a folder or a device. The path
  // is UTF-8 under Windows, of any length; elsewhere its bytes are the system's name.
  static std::unique_ptr<TFileSource> Open(const char* path, TOpenError& error);
  std::ptrdiff_t Read(std::uint8_t* out, std::size_t size) override;
  std::optional<std::uint64_t> ExpectedSize() const override { return Size_; }

 private:
  TFileSource(std::intptr_t handle, std::uint64_t size) : Handle_(handle), Size_(size) {}
  std::intptr_t Handle_;
  std::uint64_t Size_;  // when opened
};

// A path in the system's ANSI code page in the form TFileSource::Open takes. Elsewhere than
// under Windows there is no such code page: the bytes are the path.
std::string PathFromAnsi(const char* path);

}  // namespace QrxEngine
