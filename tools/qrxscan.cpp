// qrxscan: the engine as a command-line scanner for scripts and benchmarks.
//
//   qrxscan [-q] [--stats] [-z] (-s SIGNATURES | -d DATA_FILE) ... PATH ...
//
// SIGNATURES is a text file of signatures, one a line: name, tab, pattern (engine/PATTERNS.md), in
// Windows-1252 like the records they become; DATA_FILE a signature file of the program
// (QRX_SIG.DAT, QRX_SIG2.DAT). Signatures are numbered in the order of the options. With -z, files
// named *.zip are opened and their members scanned, archives inside them too, as the program does;
// a find inside one is printed as "ARCHIVE : MEMBER", MEMBER as the archive stores it. A file named
// *.zip that is no archive is scanned as a file. Folders are scanned with all their subfolders,
// hidden ones included. Each infected file gives one line on standard output: its path, a tab, the
// signature's name. Each file, folder or archive that could not be scanned entirely gives one line
// on standard error with the reason. Control characters in names are printed as \xHH. A summary
// follows on lines starting with "#" unless -q is given (the files counted are those the engine
// read, archive members included); --stats adds timings. Paths and names are UTF-8, on the command
// line and in the output, in any script; signature names, Windows-1252 in the records, are printed
// in UTF-8 too.
// Exit code: 1 when a file is infected, else 2 when anything could not be scanned entirely (or
// the arguments or signatures are bad), else 0.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "Text.h"
#include "matcher.h"
#include "qrx_console.h"
#include "qrx_virus_walk.h"
#include "tns_signature_file.h"

using QrxEngine::TMatcher;
using QrxEngine::TScanResult;
using QrxEngine::TScanStatus;

namespace {

constexpr int kExitClean = 0;
constexpr int kExitInfected = 1;
constexpr int kExitError = 2;

struct TSignatureSource {
  bool DataFile;  // a .DAT file of the program, else readable text
  std::string Path;
};

struct TOptions {
  std::vector<TSignatureSource> SignatureFiles;
  std::vector<std::string> Paths;
  bool Quiet = false;
  bool Stats = false;
  bool Archives = false;
};

struct TTally {
  std::size_t Files = 0;
  std::size_t Infected = 0;
  std::size_t NotScanned = 0;
  std::uint64_t Bytes = 0;
  QrxEngine::TFilterCounts Counts;
};

void Usage() {
  PrintText(stderr, "usage: qrxscan [-q] [--stats] [-z] (-s SIGNATURES.txt | -d SIGNATURES.DAT) ... PATH ...\n");
}

bool ParseArguments(const std::vector<std::string>& args, TOptions& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if ((arg == "-s" || arg == "-d") && i + 1 < args.size()) {
      options.SignatureFiles.push_back({arg == "-d", args[++i]});
    } else if (arg == "-q") {
      options.Quiet = true;
    } else if (arg == "--stats") {
      options.Stats = true;
    } else if (arg == "-z") {
      options.Archives = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return false;
    } else {
      options.Paths.push_back(arg);
    }
  }
  return !options.SignatureFiles.empty() && !options.Paths.empty();
}

const char* IgnoredReason(QrxEngine::TPatternStatus status) {
  switch (status) {
    case QrxEngine::TPatternStatus::Empty: return "empty pattern";
    case QrxEngine::TPatternStatus::BadUnit: return "a unit that is no byte, wildcard, gap or separator";
    case QrxEngine::TPatternStatus::TooLong: return "pattern longer than 254 characters";
    case QrxEngine::TPatternStatus::NoAnchor: return "no piece with two exact bytes";
    case QrxEngine::TPatternStatus::Ok: break;
  }
  return nullptr;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Where a record of the table came from, to name it in a warning.
struct TRecordOrigin {
  std::uint32_t Source;  // index into TOptions::SignatureFiles
  std::uint32_t Number;  // line of a text file, record of a data file (from 1)
};

// Calls onRecord(name, pattern, line number) for each line of a text file of signatures that
// fits a record; with `warn`, warns about the others. The patterns are judged once, when the
// engine is built. False when the file can't be read.
template <typename TOnRecord>
bool ForEachSignatureLine(const std::string& path, bool warn, TOnRecord&& onRecord) {
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  if (!in) {
    PrintText(stderr, "qrxscan: cannot read %s\n", path.c_str());
    return false;
  }
  std::string line;
  for (std::uint32_t number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::size_t tab = line.find('\t');
    const std::string_view name = std::string_view(line).substr(0, tab);
    const std::string_view pattern =
        tab == std::string::npos ? std::string_view() : std::string_view(line).substr(tab + 1);
    const char* problem = tab == std::string::npos                                  ? "no tab between name and pattern"
                          : name.size() > decltype(TSignatureEntry::Name)::Capacity ? "name longer than 64 characters"
                          : pattern.size() > decltype(TSignatureEntry::Pattern)::Capacity
                              ? IgnoredReason(QrxEngine::TPatternStatus::TooLong)
                              : nullptr;
    if (!problem) {
      onRecord(name, pattern, number);
    } else if (warn) {
      PrintText(stderr, "qrxscan: %s:%u: signature ignored: %s\n", path.c_str(), number, problem);
    }
  }
  return true;
}

// The records of a signature file, read as the program reads it. False when the file can't be
// read or holds a bad unit.
bool ReadDataFile(const std::string& path, std::vector<TSignatureEntry>& records) {
  try {
    if (!LoadSignatureFile(path)) {
      PrintText(stderr, "qrxscan: cannot read %s\n", path.c_str());
      return false;
    }
  } catch (const TConversionError& error) {
    PrintText(stderr, "qrxscan: %s: %s\n", path.c_str(), error.what());
    return false;
  }
  records.assign(SignatureTable(), SignatureTable() + FilledSignatureSlots());
  return true;
}

// The engine from every signature file, in the order given, with the origin of each record.
// Text files are read twice, first to size the engine's tables, then to fill them, rather than
// held as a table of records: 38,000 of those are 12 MB to write, a good part of the load.
// Null when a file can't be read.
std::unique_ptr<TMatcher> BuildMatcher(const TOptions& options, std::vector<TRecordOrigin>& origins,
                                       double& buildSeconds) {
  std::vector<std::vector<TSignatureEntry>> dataRecords(options.SignatureFiles.size());
  QrxEngine::TBuildRoom room;
  for (std::size_t i = 0; i < options.SignatureFiles.size(); ++i) {
    const TSignatureSource& source = options.SignatureFiles[i];
    const bool read = source.DataFile ? ReadDataFile(source.Path, dataRecords[i])
                                      : ForEachSignatureLine(source.Path, false,
                                                             [&](std::string_view name, std::string_view pattern,
                                                                 std::uint32_t) { room.Add(name, pattern); });
    if (!read) return nullptr;
    for (const TSignatureEntry& record : dataRecords[i]) room.Add(record.Name.View(), record.Pattern.View());
  }
  const auto buildStart = std::chrono::steady_clock::now();
  QrxEngine::TMatcherBuilder builder(room);
  std::size_t leftOut = 0;
  auto add = [&](std::string_view name, std::string_view pattern, TRecordOrigin origin) {
    if (builder.Add(name, pattern)) {
      origins.push_back(origin);
    } else {
      ++leftOut;
    }
  };
  origins.reserve(std::min(room.Records, static_cast<std::size_t>(TN_MAX_SIGNATURES)));
  for (std::uint32_t i = 0; i < options.SignatureFiles.size(); ++i) {
    if (options.SignatureFiles[i].DataFile) {
      for (std::uint32_t k = 0; k < dataRecords[i].size(); ++k) {
        add(dataRecords[i][k].Name.View(), dataRecords[i][k].Pattern.View(), {i, k + 1});
      }
    } else if (!ForEachSignatureLine(options.SignatureFiles[i].Path, true,
                                     [&](std::string_view name, std::string_view pattern, std::uint32_t number) {
                                       add(name, pattern, {i, number});
                                     })) {
      return nullptr;
    }
  }
  std::unique_ptr<TMatcher> matcher = builder.Finish();
  buildSeconds = SecondsSince(buildStart);
  if (leftOut > 0) PrintText(stderr, "qrxscan: only the first %zu signatures are used\n", origins.size());
  return matcher;
}

// A name as printed: control characters (a newline, a tab) as \xHH, so that no file name can
// forge a line or a field of the output.
std::string Printable(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  return shown;
}

// Warns about each signature the engine left out, naming its line or record.
void WarnIgnored(const TMatcher& matcher, const std::vector<TRecordOrigin>& origins, const TOptions& options) {
  for (const QrxEngine::TIgnoredSignature& ignored : matcher.Stats().IgnoredSlots) {
    const TRecordOrigin origin = origins[ignored.Slot];
    const TSignatureSource& source = options.SignatureFiles[origin.Source];
    const char* reason = IgnoredReason(ignored.Status);
    if (source.DataFile) {
      const std::string name = Printable(QrxPlatform::Utf8FromWindows1252(matcher.Name(ignored.Slot)));
      PrintText(stderr, "qrxscan: %s: record %u (%s): signature ignored: %s\n", source.Path.c_str(), origin.Number,
                name.c_str(), reason);
    } else {
      PrintText(stderr, "qrxscan: %s:%u: signature ignored: %s\n", source.Path.c_str(), origin.Number, reason);
    }
  }
}

const char* NotScannedReason(TScanStatus status) {
  switch (status) {
    case TScanStatus::CannotOpen: return "cannot open";
    case TScanStatus::NotAFile: return "not a regular file";
    case TScanStatus::ReadError: return "read error";
    default: return nullptr;
  }
}

// The engine on one file for the walk, counting what it did. The file is opened once: its size
// for the statistics is the one it had when opened (under Wine each open is a round of server
// calls).
bool ScanWithMatcher(const TMatcher& matcher, const std::string& path, TVirusInfo& info, TTally& tally) {
  QrxEngine::TOpenError error = QrxEngine::TOpenError::None;
  const std::unique_ptr<QrxEngine::TFileSource> file = QrxEngine::TFileSource::Open(path.c_str(), error);
  if (!file) return false;
  const TScanResult result = matcher.Scan(*file);
  if (NotScannedReason(result.Status)) return false;
  ++tally.Files;
  tally.Counts.Positions += result.Counts.Positions;
  tally.Counts.BitmapPasses += result.Counts.BitmapPasses;
  tally.Counts.AtomHits += result.Counts.AtomHits;
  tally.Counts.WindowPasses += result.Counts.WindowPasses;
  tally.Counts.PieceChecks += result.Counts.PieceChecks;
  tally.Bytes += file->ExpectedSize().value_or(0);
  info.Infected = result.Status == TScanStatus::Infected;
  info.VirusName = info.Infected ? QrxPlatform::Utf8FromWindows1252(matcher.Name(result.Slot)) : std::string();
  return true;
}

// The program's own walk: every file below a folder, hidden folders included; with -z archives
// by their members. Finds go to standard output, what could not be scanned to standard error.
TVirusWalk MakeWalk(const TMatcher& matcher, TTally& tally, bool archives) {
  TVirusScanHooks hooks;
  hooks.StopRequested = [] { return false; };
  hooks.ShowStatus = [](const std::string&) {};
  hooks.ScanFile = [&matcher, &tally](const std::string& path, TVirusInfo& info) {
    return ScanWithMatcher(matcher, path, info, tally);
  };
  hooks.ReportInfection = [&tally](const TVirusFind& find) {
    ++tally.Infected;
    const std::string object = Printable(find.ObjectPath);
    if (find.MemberName.empty()) {
      PrintText(stdout, "%s\t%s\n", object.c_str(), Printable(find.VirusName).c_str());
    } else {
      PrintText(stdout, "%s : %s\t%s\n", object.c_str(), Printable(find.MemberName).c_str(),
                Printable(find.VirusName).c_str());
    }
  };
  hooks.NotFullyScanned = [](const std::string& path, const std::string& reason) {
    PrintText(stderr, "qrxscan: %s: not fully scanned: %s\n", Printable(path).c_str(), Printable(reason).c_str());
  };
  TVirusScanOptions options;
  options.ScanArchives = archives;
  options.SkipDotFolders = false;
  return TVirusWalk(std::move(hooks), options);
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (!ParseArguments(ProgramArguments(argc, argv), options)) {
    Usage();
    return kExitError;
  }
  std::vector<TRecordOrigin> origins;
  double initSeconds = 0;
  const std::unique_ptr<TMatcher> matcher = BuildMatcher(options, origins, initSeconds);
  if (!matcher) return kExitError;
  WarnIgnored(*matcher, origins, options);

  TTally tally;
  TVirusWalk walk = MakeWalk(*matcher, tally, options.Archives);
  const auto scanStart = std::chrono::steady_clock::now();
  for (const std::string& path : options.Paths) {
    if (QrxPlatform::FolderExists(path)) {
      walk.WalkFolder(path);
    } else {
      walk.ScanOneFile(path);
    }
  }
  const double scanSeconds = SecondsSince(scanStart);
  tally.NotScanned = static_cast<std::size_t>(walk.NotFullyScanned());

  if (!options.Quiet) {
    PrintText(stdout, "# signatures: %zu used, %zu ignored\n", matcher->Stats().Used, matcher->Stats().Ignored());
    PrintText(stdout, "# files: %zu scanned, %zu infected, %zu not scanned\n", tally.Files, tally.Infected,
              tally.NotScanned);
  }
  if (options.Stats) {
    PrintText(stdout, "# init-seconds: %.4f\n# scan-seconds: %.4f\n# bytes: %llu\n# engine-memory-bytes: %zu\n",
              initSeconds, scanSeconds, static_cast<unsigned long long>(tally.Bytes), matcher->MemoryBytes());
    const QrxEngine::TFilterCounts& c = tally.Counts;
    PrintText(stdout,
              "# positions: %llu\n# bitmap-passes: %llu\n# atom-hits: %llu\n# window-passes: %llu\n"
              "# piece-checks: %llu\n",
              static_cast<unsigned long long>(c.Positions), static_cast<unsigned long long>(c.BitmapPasses),
              static_cast<unsigned long long>(c.AtomHits), static_cast<unsigned long long>(c.WindowPasses),
              static_cast<unsigned long long>(c.PieceChecks));
  }
  if (tally.Infected > 0) return kExitInfected;
  return tally.NotScanned > 0 ? kExitError : kExitClean;
}
