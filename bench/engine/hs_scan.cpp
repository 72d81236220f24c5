// The fastest public multi-pattern matcher (Hyperscan, Debian's libhyperscan) as a rival on the
// same signatures: each qrxscan pattern becomes a regular expression over bytes, all of them
// one database, and every file under PATH is scanned as one stream, read in chunks of 256 KiB
// as qrxscan reads it (whole files in block mode cost it more: a buffer the size of the largest
// file, written past the caches, faulted in). A file's scan stops at its first match, as
// qrxscan's stops once nothing earlier can turn up.
//
//   qrx_hs_scan SIGNATURES.txt DATABASE PATH
//
// Compiling 38,000 expressions takes tens of seconds, so the database is compiled once into
// DATABASE (kept beside the signatures, its compile time on standard error) and every later run
// only loads it: on an empty file, a run is the load. Prints "path<TAB>name" for each file where
// some signature occurs, the first one the matcher reports; as qrxscan, exits with 1 when it
// found something.
#include <fcntl.h>
#include <hs/hs.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kChunk = 256 * 1024;

double Seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string ByteEscape(unsigned byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02x", byte);
  return text;
}

// One two-character unit of a qrxscan pattern as an expression: a byte, any byte, a nibble's
// class, a gap. Empty for a separator; false when the unit means nothing (the signature is
// then left out, as qrxscan leaves it out).
bool UnitExpression(char high, char low, std::string& out) {
  if (high == ':' || low == ':') {
    out += ".*";
  } else if (high == ' ' || low == ' ') {
    // a separator
  } else if (high == '?' && low == '?') {
    out += '.';
  } else if (IsHex(high) && IsHex(low)) {
    out += ByteEscape(static_cast<unsigned>(std::stoi(std::string{high, low}, nullptr, 16)));
  } else if (IsHex(high) && low == '?') {
    const unsigned top = static_cast<unsigned>(std::stoi(std::string{high}, nullptr, 16)) << 4;
    out += '[';
    out += ByteEscape(top);
    out += '-';
    out += ByteEscape(top | 0xF);
    out += ']';
  } else if (high == '?' && IsHex(low)) {
    const unsigned bottom = static_cast<unsigned>(std::stoi(std::string{low}, nullptr, 16));
    out += '[';
    for (unsigned top = 0; top < 16; ++top) out += ByteEscape(top << 4 | bottom);
    out += ']';
  } else {
    return false;
  }
  return true;
}

bool PatternExpression(const std::string& pattern, std::string& out) {
  out.clear();
  for (std::size_t at = 0; at + 1 < pattern.size(); at += 2) {
    if (!UnitExpression(pattern[at], pattern[at + 1], out)) return false;
  }
  return !out.empty();
}

struct TSignatures {
  std::vector<std::string> Names;
  std::vector<std::string> Expressions;
};

TSignatures ReadSignatures(const char* path) {
  TSignatures sigs;
  std::ifstream in(path, std::ios::binary);
  std::string expression;
  for (std::string line; std::getline(in, line);) {
    const std::size_t tab = line.find('\t');
    if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
    if (!PatternExpression(line.substr(tab + 1), expression)) continue;
    sigs.Names.push_back(line.substr(0, tab));
    sigs.Expressions.push_back(expression);
  }
  return sigs;
}

// Compiles every expression into one stream-mode database and writes it to `database`. An
// expression the matcher refuses is reported and left out.
bool CompileDatabase(const TSignatures& sigs, const char* database) {
  std::vector<const char*> expressions;
  std::vector<unsigned> flags(sigs.Expressions.size(), HS_FLAG_DOTALL | HS_FLAG_SINGLEMATCH);
  std::vector<unsigned> ids;
  for (std::size_t i = 0; i < sigs.Expressions.size(); ++i) {
    expressions.push_back(sigs.Expressions[i].c_str());
    ids.push_back(static_cast<unsigned>(i));
  }
  const double start = Seconds();
  hs_database_t* db = nullptr;
  for (;;) {
    hs_compile_error_t* error = nullptr;
    if (hs_compile_multi(expressions.data(), flags.data(), ids.data(), static_cast<unsigned>(expressions.size()),
                         HS_MODE_STREAM, nullptr, &db, &error) == HS_SUCCESS)
      break;
    if (error->expression < 0) {
      std::fprintf(stderr, "qrx_hs_scan: %s\n", error->message);
      hs_free_compile_error(error);
      return false;
    }
    const auto refused = static_cast<std::size_t>(error->expression);
    std::fprintf(stderr, "qrx_hs_scan: %s left out: %s\n", sigs.Names[ids[refused]].c_str(), error->message);
    hs_free_compile_error(error);
    expressions.erase(expressions.begin() + static_cast<std::ptrdiff_t>(refused));
    flags.erase(flags.begin() + static_cast<std::ptrdiff_t>(refused));
    ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(refused));
  }
  std::fprintf(stderr, "qrx_hs_scan: %zu expressions compiled in %.1f s\n", expressions.size(), Seconds() - start);
  char* bytes = nullptr;
  std::size_t length = 0;
  const bool ok = hs_serialize_database(db, &bytes, &length) == HS_SUCCESS;
  hs_free_database(db);
  if (!ok) return false;
  std::ofstream(database, std::ios::binary).write(bytes, static_cast<std::streamsize>(length));
  std::free(bytes);
  return true;
}

hs_database_t* LoadDatabase(const char* database) {
  std::ifstream in(database, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  hs_database_t* db = nullptr;
  if (bytes.empty() || hs_deserialize_database(bytes.data(), bytes.size(), &db) != HS_SUCCESS) return nullptr;
  return db;
}

int OnMatch(unsigned id, unsigned long long, unsigned long long, unsigned, void* context) {
  *static_cast<long*>(context) = static_cast<long>(id);
  return 1;  // the first one settles the file's verdict
}

// Scans the file as one stream: false when it cannot be read.
bool ScanFile(const std::filesystem::path& path, const hs_database_t* db, hs_scratch_t* scratch, char* chunk,
              long& match) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  hs_stream_t* stream = nullptr;
  if (hs_open_stream(db, 0, &stream) != HS_SUCCESS) {
    close(fd);
    return false;
  }
  ssize_t n = 0;
  while (match < 0 && (n = read(fd, chunk, kChunk)) > 0) {
    hs_scan_stream(stream, chunk, static_cast<unsigned>(n), 0, scratch, OnMatch, &match);
  }
  hs_close_stream(stream, scratch, match < 0 ? OnMatch : nullptr, &match);
  close(fd);
  return n >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: qrx_hs_scan SIGNATURES.txt DATABASE PATH\n");
    return 2;
  }
  const TSignatures sigs = ReadSignatures(argv[1]);
  if (!std::filesystem::exists(argv[2]) && !CompileDatabase(sigs, argv[2])) return 2;
  hs_database_t* db = LoadDatabase(argv[2]);
  hs_scratch_t* scratch = nullptr;
  if (!db || hs_alloc_scratch(db, &scratch) != HS_SUCCESS) {
    std::fprintf(stderr, "qrx_hs_scan: cannot load %s\n", argv[2]);
    return 2;
  }
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(argv[3])) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[3])) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  } else {
    files.emplace_back(argv[3]);
  }
  std::unique_ptr<char[]> chunk(new char[kChunk]);
  bool found = false;
  for (const std::filesystem::path& path : files) {
    long match = -1;
    if (!ScanFile(path, db, scratch, chunk.get(), match)) {
      std::fprintf(stderr, "qrx_hs_scan: cannot read %s\n", path.c_str());
      continue;
    }
    if (match >= 0) {
      std::printf("%s\t%s\n", path.c_str(), sigs.Names[static_cast<std::size_t>(match)].c_str());
      found = true;
    }
  }
  hs_free_scratch(scratch);
  hs_free_database(db);
  return found ? 1 : 0;
}
