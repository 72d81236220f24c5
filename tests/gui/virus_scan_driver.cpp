// Drives the real Quorvex.exe through a quick scan with automatic removal, on files that it
// plants in the prefix's Windows folder; then checks the antivirus status line, which files
// went, and that no temporary "TN" folder is left.
//
// Usage: qrx_virus_scan_driver <Quorvex.exe> clean|threats [<slow-archive.zip>]
//   clean:   clean files and a clean ZIP archive; nothing is removed.
//   threats: EICAR test files, plain, named in several scripts, in a subfolder, read-only, in a
//            ZIP archive, renamed to .zip and in a .cache folder; the results grid is read back
//            from this process.
// Given the slow archive (fixtures/), a second scan is then stopped while it unpacks it.
// Paths are UTF-8 here, as in the program, and go to the W file functions.
// The program's own signature file signs the EICAR file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "WideText.h"
#include "driver_support.h"

namespace {

const std::string kEicar = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
const char kInfectedClosing[] = "L'analyse antivirus est terminée. Des fichiers infectés ont été détectés.";
const char kCleanClosing[] = "L'analyse antivirus est terminée. Aucun fichier infecté n'a été détecté.";
const char kNamedInScripts[] = "вирус 病毒😀 données.com";

std::wstring Wide(const std::string& utf8) { return QrxPlatform::Wide(utf8); }

bool Exists(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

class TDriver {
 public:
  TDriver(const std::string& exe, bool threats, const std::string& slowArchive)
      : Exe_(exe), Threats_(threats), SlowArchive_(ToWindowsPath(slowArchive)) {
    wchar_t windows[MAX_PATH + 1];
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH + 1);
    Folder_ = QrxPlatform::Utf8(std::wstring_view(windows, length)) + "\\qrxvirusgui";
  }

  int Run() {
    Plant();
    const std::set<std::string> before = ScratchFolders();
    {
      TProgram program(Exe_);
      Expect(program.Started(), "Quorvex.exe starts");
      Main_ = program.Started() ? WaitForTopWindow(nullptr, kMainCaption, 30000) : nullptr;
      Expect(Main_ != nullptr, "the main window appears");
      if (Main_ && ChooseAutomaticRemoval()) {
        ScanAndCheck();
        if (!SlowArchive_.empty()) StopDuringTheScan();
      }
      if (Main_) PostMessageW(Main_, WM_CLOSE, 0, 0);
      if (HWND notice = WaitForTopWindow(nullptr, kNoticeCaption, 15000)) PostMessageW(notice, WM_CLOSE, 0, 0);
      Expect(program.WaitForExit(15000), "the program ends");
    }
    Expect(WaitFor([&] { return AbandonedScratchFolders(before).empty(); }, 5000),
           "no temporary \"TN\" folder is left");
    CleanUp();
    return Checks_.Finish();
  }

 private:
  void Expect(bool passed, const std::string& what) { Checks_.Expect(passed, what); }
  std::string Path(const std::string& name) const { return Folder_ + "\\" + name; }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(std::filesystem::path(Wide(Path(name))), std::ios::binary) << bytes;
  }

  void Plant() {
    CleanUp();
    for (const char* folder : {"", "\\sub", "\\.cache"}) CreateDirectoryW(Wide(Folder_ + folder).c_str(), nullptr);
    Write("notes.txt", "nothing to see here\r\n");
    Write("clean.zip", StoredZip({{"docs/readme.txt", "nothing in here either\r\n"}}));
    if (!Threats_) return;
    Write("eicar.com", kEicar);
    Write(kNamedInScripts, kEicar);
    Write("sub\\eicar.com", kEicar);
    Write("readonly.com", kEicar);
    SetFileAttributesW(Wide(Path("readonly.com")).c_str(), FILE_ATTRIBUTE_READONLY);
    Write("pack.zip", StoredZip({{"docs/eicar.com", kEicar}}));
    Write("renamed.zip", kEicar);
    Write(".cache\\eicar.com", kEicar);
  }

  void CleanUp() {
    for (const char* name : {"eicar.com", kNamedInScripts, "sub\\eicar.com", "readonly.com", "pack.zip", "renamed.zip",
                             ".cache\\eicar.com", "notes.txt", "clean.zip", "slow.zip"}) {
      SetFileAttributesW(Wide(Path(name)).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(Wide(Path(name)).c_str());
    }
    for (const char* folder : {"\\sub", "\\.cache", ""}) RemoveDirectoryW(Wide(Folder_ + folder).c_str());
  }

  bool ChooseAutomaticRemoval() {
    std::vector<HWND> links, removal;
    HWND validate = nullptr;
    const bool there = WaitFor(
        [&] {
          links = ByText(Main_, "Configuration");
          removal = ByText(Main_, "Supprimer automatiquement le fichier infecté");
          validate = Find(Main_, "&Valider");
          return !links.empty() && !removal.empty() && validate != nullptr;
        },
        15000);
    Expect(there, "the antivirus options page is there");
    if (!there) return false;
    ClickLink(links[0]);
    Expect(WaitFor([&] { return IsWindowVisible(removal[0]) != 0; }, 15000), "the options page opens");
    Press(removal[0]);
    Expect(WaitFor([&] { return SendMessageW(removal[0], BM_GETCHECK, 0, 0) == BST_CHECKED; }, 15000),
           "automatic removal is selected");
    Press(validate);
    return true;
  }

  void ScanAndCheck() {
    Press(Find(Main_, "&Analyser !"));
    HWND box = WaitForTopWindow("#32770", "Informations", 240000);
    Expect(box != nullptr, "the scan ends with its message box");
    const char* closing = Threats_ ? kInfectedClosing : kCleanClosing;
    Expect(Find(Main_, closing) != nullptr, std::string("the antivirus status line reads \"") + closing + "\"");
    Expect(Exists(Path("notes.txt")) && Exists(Path("clean.zip")), "the clean files stay");
    if (Threats_) {
      CheckRemovals();
      CheckRows();
    }
    Expect(box != nullptr && CloseBox(box), "OK closes the box");
  }

  // A second scan, stopped while it unpacks the slow archive's member, which takes seconds: the
  // stop is pressed once the status line shows the member and the scan is seen running, never
  // at a moment the driver has not checked. The stop is answered, and the archive's scratch
  // folder is gone (checked at the end).
  void StopDuringTheScan() {
    HWND stop = Find(Main_, "&Arrêter"), go = Find(Main_, "&Analyser !"), status = VirusStatusLine(Main_);
    Expect(stop && go && status, "the scan buttons and the antivirus status line are found");
    if (!stop || !go || !status) return;
    Press(stop);
    Expect(WaitFor([&] { return IsWindowVisible(go) != 0; }, 15000), "the scan button is back");
    Expect(CopyFileW(Wide(SlowArchive_).c_str(), Wide(Path("slow.zip")).c_str(), FALSE) != 0,
           "the slow archive is planted");
    Press(go);
    const std::string member = "Analyse du fichier " + Path("slow.zip") + " : slow.bin";
    const bool inside = WaitFor([&] { return TextOf(status) == member; }, 120000);
    const bool scanning = inside && IsWindowVisible(stop) && IsWindowEnabled(stop) && !IsWindowVisible(go) &&
                          FindTopWindow("#32770", "Informations") == nullptr;
    Expect(scanning, "the second scan is seen unpacking the slow archive's member");
    if (!scanning) {
      DescribeState(Main_);
      return;
    }
    Press(stop);
    HWND box = WaitForTopWindow("#32770", "Informations", 30000);
    if (box == nullptr) DescribeState(Main_);
    Expect(box != nullptr && MessageBoxText(box) == "Analyse interrompue par l'utilisateur.",
           "stopping the scan is answered with \"Analyse interrompue par l'utilisateur.\"");
    Expect(box != nullptr && CloseBox(box), "OK closes the box");
  }

  void CheckRemovals() {
    Expect(!Exists(Path("eicar.com")), "the infected file is deleted");
    Expect(!Exists(Path(kNamedInScripts)), "the infected file named in several scripts is deleted");
    Expect(!Exists(Path("sub\\eicar.com")), "the infected file in a subfolder is deleted");
    Expect(!Exists(Path("pack.zip")), "the archive holding an infected member is deleted");
    Expect(!Exists(Path("renamed.zip")), "an infected file renamed to .zip is found and deleted");
    Expect(Exists(Path("readonly.com")), "the read-only infected file stays (its removal fails)");
    Expect(Exists(Path(".cache\\eicar.com")), "a .cache folder is passed over");
  }

  // One row per infected object, the archive standing for its member: struck out when it went,
  // "suppression échouée" when it stayed; nothing for the clean files or the .cache folder.
  void CheckRows() {
    std::vector<TGridRow> rows = ReadGrid(FindGrid(Main_));
    std::vector<std::string> objects;
    for (const TGridRow& row : rows)
      if (!row.Cells[1].Text.empty()) objects.push_back(row.Cells[1].Text);
    Expect(objects.size() == 6, "six threat rows (" + std::to_string(objects.size()) + ")");
    const struct {
      const char* Name;
      bool Removed;
    } expected[] = {{"eicar.com", true}, {kNamedInScripts, true}, {"sub\\eicar.com", true},
                    {"pack.zip", true},  {"renamed.zip", true},   {"readonly.com", false}};
    for (const auto& e : expected) {
      const TGridRow* found = nullptr;
      for (const TGridRow& row : rows)
        if (row.Cells[1].Text == Path(e.Name)) found = &row;
      const bool typed = found && found->Cells[2].Text == "Virus EICAR-Test-File";
      if (e.Removed)
        Expect(typed && found->LooksRemoved(),
               std::string("the row of ") + e.Name + " reads \"Virus EICAR-Test-File\", struck out");
      else
        Expect(typed && found->Cells[3].Text == "suppression échouée",
               std::string("the row of ") + e.Name + " reads \"suppression échouée\"");
    }
  }

  TChecks Checks_;
  std::string Exe_;
  bool Threats_;
  std::string SlowArchive_;
  std::string Folder_;
  HWND Main_ = nullptr;
};

}  // namespace

int main() {
  const std::vector<std::string> argv = DriverArguments();
  const int argc = static_cast<int>(argv.size());
  const std::string mode = argc == 3 || argc == 4 ? argv[2] : "";
  if (mode != "clean" && mode != "threats") {
    std::fprintf(stderr, "usage: qrx_virus_scan_driver <Quorvex.exe> clean|threats [<slow-archive.zip>]\n");
    return 2;
  }
  return TDriver(argv[1], mode == "threats", argc == 4 ? argv[3] : "").Run();
}
