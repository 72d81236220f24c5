/*
 * Reads the fixed fields and extra fields of ZIP records. Method numbers map to a short name and
 * to whether the extractor takes them. A local header's fixed bytes are unpacked little-endian.
 * Its sizes are widened from the ZIP64 extra field when a 32-bit size holds the marker.
 * ReadLocalHeader chains these steps: it reads and checks the fixed part, and only when
 * DefersToZip64 is true does it read the name and extra field, passing the extra part to
 * ApplyLocalZip64 and from there to ApplyZip64Extra. Both extra-field walkers step through 4-byte
 * id/size headers, each followed by size bytes.
 */
#include "ZipFormat.h"

#include <vector>

#include "Crc32.h"
#include "Text.h"

// A method counts as supported only when it has a name and is not the AES wrapper, whose real
// method lies in its extra field.
bool IsSupportedMethod(uint16_t method) { return method != kMethodAes && MethodName(method) != nullptr; }

const char* MethodName(uint16_t method) {
  switch (method) {
    case kMethodStored: return "stored";
    case kMethodShrunk: return "shrunk";
    case kMethodImploded: return "imploded";
    case kMethodDeflated: return "deflated";
    case kMethodDeflate64: return "deflate64";
    case kMethodBzip2: return "bzip2";
    case kMethodLzma: return "lzma";
    case kMethodZstd: return "zstd";
    case kMethodXz: return "xz";
    case kMethodAes: return "aes";
    default: return nullptr;
  }
}

// The signature and version bytes are skipped, and the fields are read in TLocalHeader's member
// order. The 32-bit sizes widen into int64_t, so the marker stays 0xFFFFFFFF and never turns into
// -1.
TLocalHeader LocalHeaderIn(const uint8_t* raw) {
  return {Load16(raw + 6),  Load16(raw + 8),  Load32(raw + 10), Load32(raw + 14),
          Load32(raw + 18), Load32(raw + 22), Load16(raw + 26), Load16(raw + 28)};
}

bool DefersToZip64(const TLocalHeader& header) {
  return header.PackedSize == kZip64Marker || header.UnpackedSize == kZip64Marker;
}

void ApplyLocalZip64(const uint8_t* extra, TLocalHeader& header) {
  // LocalHeaderOffset is not the marker, so ApplyZip64Extra never takes a third value for a local
  // header.
  TZip64Values values{header.UnpackedSize, header.PackedSize, 0};
  for (size_t at = 0; at + 4 <= header.ExtraLength; at += 4 + Load16(extra + at + 2)) {
    size_t size = Load16(extra + at + 2);
    // A field that runs past the extra field, or is too short to hold two sizes, is passed over.
    // Example: with PackedSize marked and UnpackedSize 1000, forcing both markers makes the first
    // 8 bytes the unpacked size, as they are stored. Without that, they would be read as the
    // packed size.
    if (Load16(extra + at) != kZip64ExtraId || at + 4 + size > header.ExtraLength || size < 16) continue;
    // A local header's ZIP64 field carries both sizes, even when only one field is marked.
    values.UnpackedSize = values.PackedSize = kZip64Marker;
    break;
  }
  // With no usable field, only the sizes that already held the marker are sought, and they stay
  // the marker when none is found.
  ApplyZip64Extra(extra, header.ExtraLength, values);
  header.UnpackedSize = values.UnpackedSize;
  header.PackedSize = values.PackedSize;
}

bool ReadLocalHeader(QrxPlatform::TFile& archive, TLocalHeader& header) {
  uint8_t raw[kLocalHeaderSize];
  if (archive.Read(raw, sizeof raw) != kLocalHeaderSize || Load32(raw) != kLocalHeaderSignature) return false;
  header = LocalHeaderIn(raw);
  if (!DefersToZip64(header)) return true;
  std::vector<uint8_t> tail(size_t(header.NameLength) + header.ExtraLength);
  // A short read of the name and extra field still counts as a header read, keeping the 32-bit
  // values.
  if (archive.Read(tail.data(), tail.size()) != static_cast<int64_t>(tail.size())) return true;
  // The extra field follows the name in the tail.
  ApplyLocalZip64(tail.data() + header.NameLength, header);
  return true;
}

bool FindUnicodePath(const uint8_t* extra, size_t length, std::string_view storedName, std::string& utf8Name) {
  for (size_t at = 0; at + 4 <= length;) {
    const size_t size = Load16(extra + at + 2);
    const uint8_t* field = extra + at + 4;
    // The offset is advanced before the checks, so each continue moves on to the next field. A
    // field ending past length is rejected by at > length.
    at += 4 + size;
    // Version, CRC-32 of the stored name, then the name itself.
    if (Load16(field - 4) != kUnicodePathExtraId || at > length || size < 5 || field[0] != 1) continue;
    if (Load32(field + 1) != Crc32Of(storedName.data(), storedName.size())) continue;
    // The name is what follows the version byte and CRC. Example: size 9 gives a 4-byte name. The
    // first field that matches and is valid UTF-8 wins.
    const std::string_view name(reinterpret_cast<const char*>(field + 5), size - 5);
    if (!QrxPlatform::IsValidUtf8(name)) continue;
    utf8Name.assign(name);
    return true;
  }
  return false;
}

bool ApplyZip64Extra(const uint8_t* extra, size_t length, TZip64Values& values) {
  for (size_t at = 0; at + 4 <= length;) {
    const size_t size = Load16(extra + at + 2);
    const uint8_t* field = extra + at + 4;
    at += 4 + size;
    if (Load16(field - 4) != kZip64ExtraId || at > length) continue;
    size_t used = 0;
    // The values are taken in this fixed order, 8 bytes each, but only for those holding the
    // marker; an unmarked value uses no bytes. Example: UnpackedSize unmarked, the other two
    // marked, size 16: PackedSize comes from bytes 0–7 and the offset from bytes 8–15.
    for (int64_t* value : {&values.UnpackedSize, &values.PackedSize, &values.LocalHeaderOffset}) {
      if (*value != kZip64Marker || used + 8 > size) continue;
      uint64_t wide = Load64(field + used);
      used += 8;
      if (wide < (uint64_t(1) << 62)) *value = static_cast<int64_t>(wide);
    }
    // Only the first ZIP64 field is used. Finding it returns true even when it gave no value.
    return true;
  }
  return false;
}
