#include "UnzipEngine.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Decoders.h"
#include "FileSystem.h"
#include "ZipFormat.h"

using QrxPlatform::TFile;

namespace {

// Member input is read from the archive in large blocks (the input hands them to the
// decoder in smaller ones, each a step of the progress and of the abort key).
constexpr size_t kInputBufferSize = 131072;
constexpr int64_t kInputBlock = TPackedInput::kBlockSize;
// What is read with a local header when no directory tells the member's packed size.
constexpr int64_t kDefaultReadAhead = 16384;

bool EndsWithSeparator(const char* path) {
  size_t length = std::strlen(path);
  return length > 0 && (path[length - 1] == '\\' || path[length - 1] == '/');
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Creates each folder of path[0, length) that is missing, from the root down: every prefix
// that ends before a separator, then the whole range. False at the first one that cannot be made.
bool MakeFolderChain(const char* path, size_t length) {
  std::string prefix(path, length);
  for (size_t i = 1; i <= length; ++i) {
    if (i < length && !IsSeparator(prefix[i])) continue;
    if (IsSeparator(prefix[i - 1])) continue;  // root or doubled separator
    std::string folder = prefix.substr(0, i);
    if (folder.size() == 2 && folder[1] == ':') continue;  // a bare drive
    if (!QrxPlatform::FolderExists(folder) && !QrxPlatform::MakeFolder(folder)) return false;
  }
  return true;
}

size_t ParentLength(const char* path) {
  size_t length = std::strlen(path);
  while (length > 0 && !IsSeparator(path[length - 1])) --length;
  return length > 0 ? length - 1 : 0;
}

// The member's packed data, read from the archive file from a given offset on, each read at
// its own offset (no seek before it); each read is a sign of life.
class TArchiveSource final : public TPackedSource {
 public:
  TArchiveSource(TFile& archive, TUnzipEngine& engine, int64_t from)
      : Archive_(archive), Engine_(engine), Next_(from) {}
  size_t Read(uint8_t* to, size_t size) override {
    Engine_.ActivityHook();
    int64_t got = Archive_.ReadAt(Next_, to, size);
    if (got <= 0) return 0;
    Next_ += got;
    return static_cast<size_t>(got);
  }

 private:
  TFile& Archive_;
  TUnzipEngine& Engine_;
  int64_t Next_;
};

// Writes the member's content to its output file (none when the member is only tested) and
// reports each block written to the caller's handler.
class TOutputFileSink final : public TContentSink {
 public:
  TOutputFileSink(TFile& output, const TUnzipProgress& progress) : Output_(output), Progress_(progress) {}
  bool Write(const uint8_t* data, uint32_t size) override {
    if (Output_.IsOpen() && Output_.Write(data, size) != static_cast<int64_t>(size)) return false;
    if (Progress_.Handler) {
      Progress_.Report->Status = UZ_REPORT_PROGRESS;
      Progress_.Handler(static_cast<int32_t>(size), Progress_.Report);
    }
    return true;
  }

 private:
  TFile& Output_;
  const TUnzipProgress& Progress_;
};

// Samples the abort key each time the percentage of the packed data taken changes.
class TAbortKeyCheck final : public TAbortCheck {
 public:
  TAbortKeyCheck(int abortKey, int64_t packedSize, bool (*keyProbe)(int))
      : AbortKey_(abortKey), PackedSize_(packedSize), KeyProbe_(keyProbe) {}
  bool ShouldStop(int64_t packedBytesTaken) override {
    if (PackedSize_ <= 0) return false;
    auto percentage = static_cast<uint16_t>(std::min<int64_t>(100, packedBytesTaken * 100 / PackedSize_));
    if (percentage == LastPercentage_) return false;
    LastPercentage_ = percentage;
    return AbortKey_ != 0 && KeyProbe_(AbortKey_);
  }

 private:
  const int AbortKey_;
  const int64_t PackedSize_;
  bool (*const KeyProbe_)(int);
  uint16_t LastPercentage_ = 0;
};

// A member's CRC and sizes as its local header declares them, or as the directory
// does when the header defers them to a data descriptor.
struct TDeclaredFacts {
  uint32_t Crc32;
  int64_t PackedSize;
  int64_t UnpackedSize;
};

TDeclaredFacts DeclaredFacts(const TLocalHeader& header, const TCentralFacts* central) {
  if (!(header.Flags & kFlagDataDescriptor)) return {header.Crc32, header.PackedSize, header.UnpackedSize};
  // The local header carries no sizes: the directory's are the member's; without a
  // directory the packed data runs until the input ends and its CRC follows it.
  if (central) return {central->Crc32, central->PackedSize, central->UnpackedSize};
  return {0, UZ_SIZE_UNKNOWN, UZ_SIZE_UNKNOWN};
}

uint32_t ReadDescriptorCrc(TPackedInput& input) {
  input.AlignToByte();
  uint32_t value = input.ReadBits(16);
  value |= input.ReadBits(16) << 16;
  if (value == kDataDescriptorSignature) {
    value = input.ReadBits(16);
    value |= input.ReadBits(16) << 16;
  }
  return value;
}

// A file already there is replaced, even a read-only one: its attributes are cleared first.
bool CreateOrReplace(TFile& output, const char* outputPath) {
  return output.Create(outputPath) || (QrxPlatform::FileExists(outputPath) &&
                                       QrxPlatform::SetAttributes(outputPath, 0) && output.Create(outputPath));
}

int32_t CreateOutput(TFile& output, const char* outputPath) {
  if (!outputPath) return UZ_OK;  // a test: nothing is written
  bool isFolder = EndsWithSeparator(outputPath);
  if (!isFolder && CreateOrReplace(output, outputPath)) return UZ_OK;
  // A folder entry is done when its folder exists; one that cannot be made is not reported done.
  if (isFolder) return MakeFolderChain(outputPath, std::strlen(outputPath) - 1) ? UZ_OK : UZ_WRITE_ERROR;
  size_t parent = ParentLength(outputPath);
  if (parent > 0 && MakeFolderChain(outputPath, parent) && output.Create(outputPath)) return UZ_OK;
  return UZ_WRITE_ERROR;
}

int32_t FinishOutput(TFile& output, const char* outputPath, int32_t result, uint32_t dosDateTime,
                     const TCentralFacts* central) {
  if (!outputPath) return result;
  if (result == UZ_OK) {
    // A stamp or attributes that cannot be set leave the file's own: the content is what counts.
    output.SetDosTime(dosDateTime);
    if (central) output.SetAttributes(central->Attributes);
    output.Close();
    return UZ_OK;
  }
  output.Close();
  QrxPlatform::RemoveFile(outputPath);
  return result;
}

}  // namespace

// Holds the engine's busy flag for one member; the test and the setting are one atomic step.
class TUnzipEngine::TBusyScope {
 public:
  explicit TBusyScope(TUnzipEngine& engine) : Engine_(engine) {
    bool expected = false;
    Acquired = Engine_.Busy.compare_exchange_strong(expected, true);
  }
  ~TBusyScope() {
    if (Acquired) Engine_.Busy.store(false);
  }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;
  bool Acquired = false;

 private:
  TUnzipEngine& Engine_;
};

TUnzipEngine::TUnzipEngine() = default;

TUnzipEngine& UnzipEngine() {
  static TUnzipEngine engine;
  return engine;
}

int32_t TUnzipEngine::ExtractMember(TFile& archive, const char* outputPath, int64_t localHeaderOffset, int abortKey,
                                    const TCentralFacts* central, const TUnzipProgress& progress) {
  // A running extraction is never taken over, however long it has been quiet: the window and
  // the input buffer are the ones a second caller would overwrite.
  TBusyScope busy(*this);
  if (!busy.Acquired) return UZ_BUSY;
  if (outputPath && std::strlen(outputPath) > static_cast<size_t>(UZ_PATH_MAX)) return UZ_WRITE_ERROR;
  return ExtractOpenMember(archive, outputPath, localHeaderOffset, abortKey, central, progress);
}

int32_t TUnzipEngine::DecodeMember(TFile& archive, int64_t localHeaderOffset, const TCentralFacts* central,
                                   uint64_t limit, TContentSink& sink, TAbortCheck* stop) {
  TBusyScope busy(*this);
  if (!busy.Acquired) return UZ_BUSY;
  TMemberPlan plan;
  if (int32_t planned = PlanMember(archive, localHeaderOffset, central, plan); planned != UZ_OK) return planned;
  plan.OutputLimit = static_cast<int64_t>(std::min<uint64_t>(uint64_t(plan.OutputLimit), limit));
  return DecodePlanned(archive, plan, stop, sink);
}

// Reads the member's local header and works out where its data lies and how much of it, and
// of its content, may be taken.
int32_t TUnzipEngine::PlanMember(TFile& archive, int64_t localHeaderOffset, const TCentralFacts* central,
                                 TMemberPlan& plan) {
  AllocateBuffers();
  if (localHeaderOffset < 0) return UZ_READ_ERROR;
  if (!ReadHeaderAhead(archive, localHeaderOffset, central, plan)) return UZ_BAD_DATA;
  const TLocalHeader& header = plan.Header;
  TDeclaredFacts declared = DeclaredFacts(header, central);
  // Encryption is told first: an encrypted member stays unreadable whatever its method.
  if (header.Flags & kFlagEncrypted) return UZ_ENCRYPTED;
  if (!IsSupportedMethod(header.Method)) return UZ_UNSUPPORTED;
  plan.DataStart = localHeaderOffset + kLocalHeaderSize + header.NameLength + header.ExtraLength;
  // The decoders may read on past the declared packed data to the end of the block it ends in,
  // so that a member whose header understates its packed size still decodes, but never past
  // the archive's end: a header may claim more packed data than the archive holds.
  const int64_t available = std::max<int64_t>(0, archive.Size() - plan.DataStart);
  if (declared.PackedSize != UZ_SIZE_UNKNOWN) declared.PackedSize = std::min(declared.PackedSize, available);
  plan.PackedSize = declared.PackedSize;
  plan.InputLimit = std::min(available, (declared.PackedSize + 2) / kInputBlock * kInputBlock + kInputBlock);
  // The directory is what the walk trusts: a member never writes more than it declares, and
  // content of another size than the directory's is damaged.
  plan.OutputLimit = central ? std::min(central->UnpackedSize, declared.UnpackedSize) : declared.UnpackedSize;
  plan.UnpackedSize = central ? central->UnpackedSize : declared.UnpackedSize;
  plan.Crc32 = declared.Crc32;
  plan.CrcInDescriptor = (header.Flags & kFlagDataDescriptor) && !central;
  plan.ReadAhead = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(plan.ReadAhead), plan.InputLimit));
  return UZ_OK;
}

void TUnzipEngine::AllocateBuffers() {
  if (WindowStorage_) return;
  WindowStorage_.reset(new uint8_t[UZ_WIDE_WINDOW_SIZE]);
  InputStorage_.reset(new uint8_t[kInputBufferSize]);
}

bool TUnzipEngine::ReadHeaderAhead(TFile& archive, int64_t localHeaderOffset, const TCentralFacts* central,
                                   TMemberPlan& plan) {
  // A small member is read whole with its header, when the directory tells its size; the
  // name and extra field are guessed to fit a block.
  const int64_t packed = central ? std::clamp<int64_t>(central->PackedSize, 0, kInputBufferSize) : -1;
  const int64_t wanted = packed >= 0 ? kLocalHeaderSize + kInputBlock + packed + kInputBlock : kDefaultReadAhead;
  const int64_t got = archive.ReadAt(localHeaderOffset, InputStorage_.get(),
                                     static_cast<size_t>(std::min<int64_t>(wanted, kInputBufferSize)));
  const uint8_t* raw = InputStorage_.get();
  if (got < kLocalHeaderSize || Load32(raw) != kLocalHeaderSignature) return false;
  plan.Header = LocalHeaderIn(raw);
  const int64_t headerEnd = kLocalHeaderSize + plan.Header.NameLength + plan.Header.ExtraLength;
  if (headerEnd > got) {  // a name and extra field longer than the read: the file's own way
    plan.ReadAhead = 0;
    return archive.Seek(localHeaderOffset) && ReadLocalHeader(archive, plan.Header);
  }
  plan.NextRead = localHeaderOffset + got;
  if (DefersToZip64(plan.Header)) ApplyLocalZip64(raw + kLocalHeaderSize + plan.Header.NameLength, plan.Header);
  plan.ReadAheadAt = static_cast<size_t>(headerEnd);
  plan.ReadAhead = static_cast<size_t>(got - headerEnd);
  return true;
}

int32_t TUnzipEngine::DecodePlanned(TFile& archive, const TMemberPlan& plan, TAbortCheck* stop, TContentSink& sink) {
  ActivityHook();
  // Reading goes on after the bytes read ahead, or starts at the data.
  TArchiveSource source(archive, *this, plan.ReadAhead > 0 ? plan.NextRead : plan.DataStart);
  TPackedInput input(source, InputStorage_.get(), kInputBufferSize, plan.InputLimit, stop);
  if (plan.ReadAhead > 0) input.Preload(InputStorage_.get() + plan.ReadAheadAt, plan.ReadAhead);
  input.PackedSize = plan.PackedSize;
  input.GeneralFlags = plan.Header.Flags;
  TContentOutput output(WindowStorage_.get(), sink, plan.OutputLimit, WindowSizeOf(plan.Header.Method));
  output.UnpackedSize = plan.UnpackedSize;

  int32_t result = DecodeMethod(plan.Header.Method, input, output);
  // A decoder that fails keeps its last content in the window: it goes out too, since a
  // scanner must see every byte the member gave before it failed.
  if (result != UZ_OK && result != UZ_WRITE_ERROR) output.FlushOutput(output.WindowPos);
  const uint32_t expectedCrc = result == UZ_OK && plan.CrcInDescriptor ? ReadDescriptorCrc(input) : plan.Crc32;
  return output.Verdict(result, expectedCrc);
}

int32_t TUnzipEngine::ExtractOpenMember(TFile& archive, const char* outputPath, int64_t localHeaderOffset, int abortKey,
                                        const TCentralFacts* central, const TUnzipProgress& progress) {
  TMemberPlan plan;
  if (int32_t planned = PlanMember(archive, localHeaderOffset, central, plan); planned != UZ_OK) return planned;
  TFile outputFile;
  if (int32_t created = CreateOutput(outputFile, outputPath);
      created != UZ_OK || (outputPath && EndsWithSeparator(outputPath)))
    return created;
  TOutputFileSink sink(outputFile, progress);
  TAbortKeyCheck abortCheck(abortKey, plan.PackedSize, KeyProbe);
  const int32_t result = DecodePlanned(archive, plan, &abortCheck, sink);
  return FinishOutput(outputFile, outputPath, result, plan.Header.DosDateTime, central);
}

void TUnzipEngine::ActivityHook() { QrxPlatform::PumpMessages(); }

int32_t UnzipMember(const char* archivePath, const char* outputPath, int64_t localHeaderOffset, int abortKey,
                    const TCentralFacts* central, const TUnzipProgress& progress) {
  TFile archive;
  if (!archive.OpenRead(archivePath)) return UZ_OPEN_FAILED;
  return UnzipEngine().ExtractMember(archive, outputPath, localHeaderOffset, abortKey, central, progress);
}

int32_t ForceFolders(const char* path) {
  if (*path == '\0') return -1;
  const std::string absolute = QrxPlatform::AbsolutePath(path);
  size_t length = absolute.size();
  while (length > 1 && IsSeparator(absolute[length - 1])) --length;
  return length > 0 && MakeFolderChain(absolute.c_str(), length) ? 0 : -1;
}
