/*
 * Command-line entry for qrxdata, which parses arguments into the build, dump, check or help
 * commands. Each command runs templated routines over a format type, TSignatureFormat or
 * TBhoFormat, that supplies the item type, record size, noun and dump printer. Build parses a text
 * source, checks its items, and writes them through TPendingOutput only when no diagnostics were
 * counted. Check sorts files by kind, taken from an option or from the file name, and reads text
 * sources or .DAT records. Thrown errors become a message, plus usage text for TUsageError, in
 * QrxDataMain.
 */
#include "qrxdata.h"

#include <optional>
#include <stdexcept>

#include "qrx_console.h"
#include "qrxdata_bho.h"
#include "qrxdata_output.h"
#include "qrxdata_records.h"
#include "qrxdata_sigs.h"
#include "qrxdata_steps.h"

namespace {

// Exit codes: 0 means success, 1 means diagnostics were counted, and 2 means a usage error, an
// unreadable input or an exception.
constexpr int kExitOk = 0;
constexpr int kExitProblems = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "usage: qrxdata build-sigs SOURCE OUTPUT\n"
    "       qrxdata build-bho SOURCE OUTPUT\n"
    "       qrxdata dump [--sigs|--bho] FILE [OUTPUT]\n"
    "       qrxdata check [--sigs|--bho] FILE...\n"
    "Sources are text, one item a line, fields separated by tabs, # comments:\n"
    "  signatures: name, pattern (pairs of hex digits, ?? 4? ?D wildcards, :: gaps; see engine/PATTERNS.md)\n"
    "  database:   kind (T toolbar, S spyware), CLSID, info, display name [, spare byte as hex]\n"
    "Data files end in .DAT; a name starting QRX_SIG or QRX_BHOTB tells the kind, else give --sigs or --bho.\n";

enum class TKind { Signatures, Bho };

// IsData selects record reading instead of text parsing.
struct TInputFile {
  std::string Path;
  TKind Kind;
  bool IsData;
};

class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Only the last path component is used, uppercased so matching ignores case; for example
// "dir/qrx_sig1.dat" gives "QRX_SIG1.DAT".
std::string UpperFileName(const std::string& path) { return UpperAscii(Utf8FromPath(PathFromUtf8(path).filename())); }

bool IsDataFileName(const std::string& path) {
  return UpperAscii(Utf8FromPath(PathFromUtf8(path).extension())) == ".DAT";
}

// A given option overrides the name for every file. Otherwise an unrecognised prefix is a usage
// error.
TKind KindOf(const std::string& path, std::optional<TKind> given) {
  if (given) return *given;
  const std::string name = UpperFileName(path);
  if (name.starts_with("QRX_SIG")) return TKind::Signatures;
  if (name.starts_with("QRX_BHOTB")) return TKind::Bho;
  throw TUsageError("cannot tell the kind of " + path +
                    ": name it QRX_SIG... or QRX_BHOTB..., or give --sigs or --bho");
}

// Takes a leading --sigs or --bho off `args`.
std::optional<TKind> TakeKindOption(std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  std::optional<TKind> kind;
  if (args.front() == "--sigs") kind = TKind::Signatures;
  if (args.front() == "--bho") kind = TKind::Bho;
  // Only the first argument is examined, so a later --sigs is taken as a file path.
  if (kind) args.erase(args.begin());
  return kind;
}

template <typename TFormat>
bool ReadInput(const TInputFile& input, std::vector<typename TFormat::TItem>& items, TDiagnostics& diagnostics) {
  if (!input.IsData) return ReadSource<TFormat>(input.Path, items, diagnostics);
  // The layout check only adds diagnostics; the records are still read afterwards.
  CheckRecordLayout(input.Path, TFormat::kRecordSize, diagnostics);
  return ReadData<TFormat>(input.Path, items, diagnostics);
}

template <typename TFormat>
int Build(const std::string& source, const std::string& target, std::ostream& out, std::ostream& err) {
  TDiagnostics diagnostics(err);
  std::vector<typename TFormat::TItem> items;
  // An unreadable source returns 2 before any checks run.
  if (!ReadSource<TFormat>(source, items, diagnostics)) return kExitUsage;
  CheckItems<TFormat>(items, diagnostics);
  // Any diagnostic, whether from parsing or checking, stops the output before it is created.
  if (diagnostics.Count() != 0) {
    err << source << ": " << diagnostics.Count() << " problem(s); " << target << " not written\n";
    return kExitProblems;
  }
  TPendingOutput output(target);
  WriteItems<TFormat>(items, output.Stream());
  // Commit comes only after every item has been written to the stream.
  output.Commit();
  out << target << ": " << items.size() << ' ' << TFormat::kNoun << '\n';
  return kExitOk;
}

template <typename TFormat>
int Dump(const std::string& file, const std::optional<std::string>& target, std::ostream& out, std::ostream& err) {
  TDiagnostics diagnostics(err);
  std::vector<typename TFormat::TItem> items;
  // Dump always reads the file as records, whatever its extension, and skips the layout check.
  if (!ReadData<TFormat>(file, items, diagnostics)) return kExitUsage;
  if (!target) {
    TFormat::Dump(items, file, out);
    return kExitOk;
  }
  TPendingOutput output(*target);
  TFormat::Dump(items, file, output.Stream());
  output.Commit();
  return kExitOk;
}

struct TCheckOutcome {
  std::size_t Problems = 0;
  // When problems were counted, this raises the exit code from 1 to 2.
  bool Unreadable = false;  // a file could not be read through
};

// Checks the files of one kind: together when they fill one table, else one by one.
template <typename TFormat>
TCheckOutcome CheckFiles(const std::vector<TInputFile>& inputs, std::ostream& out, std::ostream& err) {
  TDiagnostics diagnostics(err);
  TCheckOutcome outcome;
  std::vector<typename TFormat::TItem> items;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::size_t before = items.size();
    if (!ReadInput<TFormat>(inputs[i], items, diagnostics)) outcome.Unreadable = true;
    // Items build up across combining files, so the count printed is what this file added.
    out << inputs[i].Path << ": " << items.size() - before << ' ' << TFormat::kNoun << '\n';
    // For combining formats, CheckItems runs once after the last file on the whole table. For
    // example, files with 2, 3 and 4 items give one check of 9. Other formats check each file
    // alone.
    if (!TFormat::kFilesCombine || i + 1 == inputs.size()) {
      CheckItems<TFormat>(items, diagnostics);
      items.clear();
    }
  }
  // One TDiagnostics serves all files of this kind, so the count is their total.
  outcome.Problems = diagnostics.Count();
  return outcome;
}

int Check(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  const std::optional<TKind> given = TakeKindOption(args);
  if (args.empty()) throw TUsageError("check: no file given");
  std::vector<TInputFile> signatures, databases;
  for (const std::string& path : args) {
    const TInputFile input{path, KindOf(path, given), IsDataFileName(path)};
    (input.Kind == TKind::Signatures ? signatures : databases).push_back(input);
  }
  // Both kinds are always checked; an empty list reads nothing and adds no diagnostics.
  const TCheckOutcome ofSignatures = CheckFiles<TSignatureFormat>(signatures, out, err);
  const TCheckOutcome ofDatabases = CheckFiles<TBhoFormat>(databases, out, err);
  const std::size_t problems = ofSignatures.Problems + ofDatabases.Problems;
  if (problems == 0) {
    out << "no problems found\n";
    return kExitOk;
  }
  err << problems << " problem(s) found\n";
  // An unreadable file gives exit code 2 instead of 1.
  return ofSignatures.Unreadable || ofDatabases.Unreadable ? kExitUsage : kExitProblems;
}

int DumpCommand(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
  const std::optional<TKind> given = TakeKindOption(args);
  if (args.empty() || args.size() > 2) throw TUsageError("dump: give one data file and, optionally, an output file");
  // With no second argument, the dump goes to `out`.
  const std::optional<std::string> target = args.size() == 2 ? std::optional(args[1]) : std::nullopt;
  return KindOf(args[0], given) == TKind::Signatures ? Dump<TSignatureFormat>(args[0], target, out, err)
                                                     : Dump<TBhoFormat>(args[0], target, out, err);
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) throw TUsageError("no command given");
  const std::string& command = args[0];
  // The rest is copied because the subcommands take a kind option off their own vector.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "build-sigs" || command == "build-bho") {
    if (rest.size() != 2) throw TUsageError(command + ": give a source file and an output file");
    return command == "build-sigs" ? Build<TSignatureFormat>(rest[0], rest[1], out, err)
                                   : Build<TBhoFormat>(rest[0], rest[1], out, err);
  }
  if (command == "dump") return DumpCommand(rest, out, err);
  if (command == "check") return Check(rest, out, err);
  // Help is recognised only as the command word.
  if (command == "--help" || command == "help") {
    out << kUsage;
    return kExitOk;
  }
  throw TUsageError("unknown command " + command);
}

}  // namespace

int QrxDataMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    return Run(args, out, err);
  } catch (const TUsageError& error) {
    err << "qrxdata: " << error.what() << '\n' << kUsage;
  } catch (const std::exception& error) {
    err << "qrxdata: " << error.what() << '\n';
  }
  return kExitUsage;
}
