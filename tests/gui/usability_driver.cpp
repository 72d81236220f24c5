// Drives the real Quorvex.exe as a user meets it, with real clicks and keys on the display: a
// double click on "&Analyser !", a click and a stop while the scan is inside a slow archive,
// closing the window there, and the keyboard alone.
//
// Usage: qrx_usability_driver <Quorvex.exe> <slow-archive.zip>
// The archive (fixtures/, with the script that made it) holds one bzip2 member that takes
// seconds to unpack; it is planted in the prefix's Windows folder, which the quick scan walks,
// and taken away at the end.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "WideText.h"
#include "driver_support.h"

namespace {

const char kInterrupted[] = "Analyse interrompue par l'utilisateur.";
const char kSlowMember[] = "slow.bin";

class TDriver {
 public:
  TDriver(const std::string& exe, const std::string& archive) : Exe_(exe), Fixture_(ToWindowsPath(archive)) {
    wchar_t windows[MAX_PATH + 1];
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH + 1);
    Folder_ = QrxPlatform::Utf8(std::wstring_view(windows, length)) + "\\qrxusability";
  }

  int Run() {
    PlantArchive();
    const std::set<std::string> before = ScratchFolders();
    Session("a double click on \"&Analyser !\"", [&] { DoubleClickStartsTheScan(); });
    Session("a stop inside the archive", [&] { StopInsideTheArchive(); });
    Session("the keyboard", [&] { Keyboard(); });
    // Last: the program ends by this session itself.
    Session("closing inside the archive", [&] { CloseInsideTheArchive(); });
    Expect(WaitFor([&] { return AbandonedScratchFolders(before).empty(); }, 5000),
           "no temporary \"TN\" folder is left");
    RemoveArchive();
    return Checks_.Finish();
  }

 private:
  void Expect(bool passed, const std::string& what) { Checks_.Expect(passed, what); }
  std::string ArchivePath() const { return Folder_ + "\\big.zip"; }

  void PlantArchive() {
    RemoveArchive();
    CreateDirectoryW(QrxPlatform::Wide(Folder_).c_str(), nullptr);
    Expect(CopyFileW(QrxPlatform::Wide(Fixture_).c_str(), QrxPlatform::Wide(ArchivePath()).c_str(), FALSE) != 0,
           "the slow archive is planted");
  }

  void RemoveArchive() {
    DeleteFileW(QrxPlatform::Wide(ArchivePath()).c_str());
    RemoveDirectoryW(QrxPlatform::Wide(Folder_).c_str());
  }

  // One start of the program: `body` drives it; the program is closed afterwards unless the
  // body closed it.
  void Session(const std::string& name, const std::function<void()>& body) {
    std::printf("# %s\n", name.c_str());
    TProgram program(Exe_);
    Main_ = program.Started() ? WaitForTopWindow(nullptr, kMainCaption, 30000) : nullptr;
    Expect(Main_ != nullptr, "the main window appears");
    if (Main_ == nullptr) return;
    Go_ = Find(Main_, "&Analyser !");
    Stop_ = Find(Main_, "&Arrêter");
    body();
    if (IsWindow(Main_)) {
      PostMessageW(Main_, WM_CLOSE, 0, 0);
      if (HWND notice = WaitForTopWindow(nullptr, kNoticeCaption, 15000)) PostMessageW(notice, WM_CLOSE, 0, 0);
    }
    Expect(program.WaitForExit(20000), "the program ends");
  }

  HWND InformationBox(DWORD timeoutMs) { return WaitForTopWindow("#32770", "Informations", timeoutMs); }

  void Dismiss(HWND box) {
    if (box != nullptr) CloseBox(box);
  }

  bool Scanning() {
    return IsWindowVisible(Stop_) && !IsWindowVisible(Go_) && !FindTopWindow("#32770", "Informations");
  }

  // "&Arrêter" comes up where the first click was: the second click of the double click lands on it.
  void DoubleClickStartsTheScan() {
    Expect(RealDoubleClick(CentreOf(Go_), 150), "double click on \"&Analyser !\"");
    // The scan comes up, and the second click, handled meanwhile, leaves it going.
    const bool started = WaitFor([&] { return Scanning(); }, 15000);
    Pause(1500);
    Expect(started && Scanning(), "the scan started by a double click goes on");
    Expect(!IsWindowVisible(Go_) && IsWindowVisible(Stop_), "\"&Arrêter\" shows");
    Expect(RealClick(CentreOf(Stop_)), "a later click on \"&Arrêter\"");
    HWND box = InformationBox(15000);
    Expect(box && MessageBoxText(box) == kInterrupted, "stops it: \"Analyse interrompue par l'utilisateur.\"");
    Dismiss(box);
  }

  // Waits until the status line shows one of the archive's members: the scan is inside it.
  bool WaitUntilInsideTheArchive() {
    const std::string shown = "Analyse du fichier " + ArchivePath() + " : " + kSlowMember;
    const bool inside = WaitFor([&] { return !ByText(Main_, shown).empty(); }, 300000);
    Expect(inside, "the scan reaches the slow archive's member");
    return inside;
  }

  void StopInsideTheArchive() {
    Expect(RealClick(CentreOf(Go_)), "click on \"&Analyser !\"");
    if (!WaitUntilInsideTheArchive()) return;
    // The window answers while a worker unpacks: a click on a link opens its page at once.
    HWND link = WaitForChild(Main_, "Configuration", 15000);
    HWND options = Find(Main_, "Analyse complète : scan tous les fichiers");
    Expect(RealClick(CentreOf(link)), "click on \"Configuration\"");
    Expect(WaitFor([&] { return IsWindowVisible(options) != 0; }, 1000),
           "the options page shows within " + std::to_string(Scaled(1000)) + " ms of the click");
    const DWORD stopped = GetTickCount();
    Expect(RealClick(CentreOf(Stop_)), "click on \"&Arrêter\" inside the archive");
    HWND box = InformationBox(5000);
    const DWORD took = GetTickCount() - stopped;
    Expect(box && MessageBoxText(box) == kInterrupted && took <= Scaled(2000),
           "\"Analyse interrompue par l'utilisateur.\" within " + std::to_string(Scaled(2000)) + " ms (" +
               std::to_string(took) + " ms)");
    Dismiss(box);
    Expect(WaitFor([&] { return IsWindowVisible(Go_) != 0; }, 5000), "\"&Analyser !\" is back");
  }

  // Tab reaches every control in reading order, Enter acts on the focused one, Escape closes
  // the update notice.
  void Keyboard() {
    std::vector<std::string> seen;
    for (int n = 0; n < 9; ++n) {
      HWND focus = Tab();
      // Before the first Tab the window itself has the keyboard.
      if (focus != Main_) seen.push_back(NameOf(focus));
    }
    const std::vector<std::string> cycle = {"&Analyser !", "Configuration", "Configuration", "TQuorvexGrid",
                                            "Button",      "QrxPicture",    "&Fermer",       "Web"};
    std::string order;
    for (const std::string& name : seen) order += (order.empty() ? "" : ", ") + name;
    const long size = long(cycle.size());
    const long start = std::find(seen.begin(), seen.end(), cycle.front()) - seen.begin();
    bool inOrder = start < size && seen.size() >= cycle.size();
    for (long n = 0; n < long(seen.size()) && inOrder; ++n)
      inOrder = seen[n] == cycle[((n - start) % size + size) % size];
    Expect(inOrder, "Tab goes round every control in order: " + order);

    PressEnterOn("Button");
    HWND empty = WaitForTopWindow("#32770", "Sélection vide", 5000);
    Expect(empty != nullptr, "Enter on the removal button acts: the \"Sélection vide\" box");
    Dismiss(empty);

    PressEnterOn("Configuration");
    HWND options = Find(Main_, "Analyse complète : scan tous les fichiers");
    Expect(WaitFor([&] { return IsWindowVisible(options) != 0; }, 5000), "Enter on \"Configuration\" opens its page");

    PressEnterOn("&Fermer");
    HWND notice = WaitForTopWindow(nullptr, kNoticeCaption, 15000);
    Expect(notice != nullptr, "Enter on \"&Fermer\": the update notice shows");
    if (notice == nullptr) return;
    Expect(RealKeys(CentreOf(notice), "Escape"), "Escape on the update notice");
    Expect(WaitFor([&] { return !IsWindow(notice) || !IsWindowVisible(notice); }, 5000),
           "Escape closes the update notice");
  }

  // A control by its text, or by its class when it has none.
  static std::string NameOf(HWND control) {
    const std::string text = TextOf(control);
    return text.empty() ? ClassOf(control) : text;
  }

  // Presses Tab and waits for the focus to move on; the control that has it then.
  HWND Tab() {
    HWND before = FocusIn(Main_);
    Expect(RealKeys(CentreOf(Find(Main_, "Analyse antivirus")), "Tab"), "Tab");
    HWND after = before;
    WaitFor([&] { return (after = FocusIn(Main_)) != before; }, 3000);
    return after;
  }

  // Tabs round to the control named, then presses Enter.
  void PressEnterOn(const std::string& name) {
    HWND focus = FocusIn(Main_);
    std::string passed = NameOf(focus);
    for (int n = 0; n < 12 && NameOf(focus) != name; ++n) passed += ", " + NameOf(focus = Tab());
    const bool reached = NameOf(focus) == name;
    Expect(reached, "Tab reaches " + name + " (" + passed + ")");
    if (reached) Expect(RealKeys(CentreOf(Find(Main_, "Analyse antivirus")), "Return"), "Enter on " + name);
  }

  // Closing stops the scan; the program ends once its scratch folder is gone.
  void CloseInsideTheArchive() {
    Expect(RealClick(CentreOf(Go_)), "click on \"&Analyser !\"");
    if (!WaitUntilInsideTheArchive()) return;
    PostMessageW(Main_, WM_CLOSE, 0, 0);
    HWND notice = WaitForTopWindow(nullptr, kNoticeCaption, 15000);
    if (notice) PostMessageW(notice, WM_CLOSE, 0, 0);
    WaitFor([&] { return !IsWindow(Main_); }, 15000);
  }

  TChecks Checks_;
  std::string Exe_;
  std::string Fixture_;
  std::string Folder_;
  HWND Main_ = nullptr, Go_ = nullptr, Stop_ = nullptr;
};

}  // namespace

int main() {
  const std::vector<std::string> argv = DriverArguments();
  const int argc = static_cast<int>(argv.size());
  if (argc != 3) {
    std::fprintf(stderr, "usage: qrx_usability_driver <Quorvex.exe> <slow-archive.zip>\n");
    return 2;
  }
  return TDriver(argv[1], argv[2]).Run();
}
