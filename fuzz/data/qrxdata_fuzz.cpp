// libFuzzer target: any bytes as a readable source or as a data file, through the tool's readers
// and checks and the program's loaders, with two round trips that must hold:
//  - a source that passes the checks, once built, reads back as the same items;
//  - a data file, once dumped, reads back from the dump as the same items.
// The first input byte picks the form and the kind.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qrxdata_bho.h"
#include "qrxdata_records.h"
#include "qrxdata_sigs.h"
#include "qrxdata_steps.h"
#include "tn_bho_file.h"
#include "tns_signature_file.h"

namespace {

// Makes one folder per process, named by its pid, on the first call only, and returns it with a
// trailing slash so that file names can be appended directly.
const std::string& Folder() {
  static const std::string folder = [] {
    const auto path = std::filesystem::temp_directory_path() / ("qrxdata-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path.string() + "/";
  }();
  return folder;
}

// Each call with the same name replaces that file, so every input reuses the same few files in the
// folder.
std::string Save(const std::string& name, const std::string& bytes) {
  const std::string path = Folder() + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Items must match in order, not just as a set; only the name and the pattern count for
// signatures.
bool SameItems(const std::vector<TSignatureItem>& a, const std::vector<TSignatureItem>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].Name != b[i].Name || a[i].Pattern != b[i].Pattern) return false;
  }
  return true;
}

bool SameItems(const std::vector<TBhoItem>& a, const std::vector<TBhoItem>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].Kind != b[i].Kind || a[i].Clsid != b[i].Clsid || a[i].Info != b[i].Info ||
        a[i].DisplayName != b[i].DisplayName || a[i].Spare != b[i].Spare) {
      return false;
    }
  }
  return true;
}

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "round trip broken: %s\n", what);
  std::abort();
}

template <typename TFormat>
void FuzzSource(const std::string& bytes) {
  std::ostringstream ignored;
  TDiagnostics diagnostics(ignored);
  std::vector<typename TFormat::TItem> items;
  ReadSource<TFormat>(Save("source.txt", bytes), items, diagnostics);
  CheckItems<TFormat>(items, diagnostics);
  // Only a source that reads and checks with no diagnostics has to survive the build round trip; a
  // rejected source ends the input here.
  if (diagnostics.Count() != 0) return;
  std::ostringstream built;
  WriteItems<TFormat>(items, built);
  std::vector<typename TFormat::TItem> again;
  ReadData<TFormat>(Save("built.dat", built.str()), again, diagnostics);
  Require(SameItems(items, again), "source -> data file");
}

template <typename TFormat>
void FuzzData(const std::string& bytes) {
  std::ostringstream ignored;
  TDiagnostics diagnostics(ignored);
  const std::string path = Save("data.dat", bytes);
  std::vector<typename TFormat::TItem> items;
  // The layout check, the read and the item checks run whatever they report; only the dump's round
  // trip is required to hold.
  CheckRecordLayout(path, TFormat::kRecordSize, diagnostics);
  ReadData<TFormat>(path, items, diagnostics);
  CheckItems<TFormat>(items, diagnostics);
  std::ostringstream dump;
  TFormat::Dump(items, path, dump);
  std::vector<typename TFormat::TItem> again;
  // Kept apart from the data file's diagnostics, so findings about the fuzzed data file do not
  // count against the dump that must read back cleanly.
  TDiagnostics sourceDiagnostics(ignored);
  ReadSource<TFormat>(Save("dump.txt", dump.str()), again, sourceDiagnostics);
  Require(sourceDiagnostics.Count() == 0 && SameItems(items, again), "data file -> dump");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte only picks the case and is left out of the content. For example, the input 06
  // 61 62 gives 6 % 4 = 2: the bytes "ab" as a signature data file.
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: FuzzSource<TSignatureFormat>(bytes); break;
    case 1: FuzzSource<TBhoFormat>(bytes); break;
    case 2:
      FuzzData<TSignatureFormat>(bytes);
      try {
        // This reads the data.dat that FuzzData just wrote. A conversion error is an expected
        // outcome for malformed data; any other exception still escapes to the fuzzer.
        LoadSignatureFile(Folder() + "data.dat");
      } catch (const TConversionError&) {
      }
      break;
    case 3:
      FuzzData<TBhoFormat>(bytes);
      ReadBhoFile(Folder() + "data.dat");
      break;
  }
  return 0;
}
