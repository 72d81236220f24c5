// Drives the real Quorvex.exe from outside, as a user would: finds its windows by their
// captions, presses its buttons, reads its message boxes, closes it. With --screenshots it
// also captures each window into BMP files.
//
// Usage: qrx_gui_driver <Quorvex.exe> [--screenshots <folder>]
// Prints one line per check ("ok - ..." or "not ok - ...") and exits with 1 when a check failed.
#include <cstdio>

#include "driver_support.h"

namespace {

// Runs its checks in a fixed order and reports each through TChecks; the handles found early
// (Main_, then Go_ and Stop_) are what the later steps click and read, so they only make sense
// after Start and CheckMainWindow.
class TDriver {
 public:
  TDriver(const std::string& exe, std::string shots) : Program_(exe), Shots_(std::move(shots)) {}

  int Run() {
    // Every later step works on Main_, so nothing else runs when the program or its window fails
    // to appear; Finish still reports the checks made so far.
    if (Start()) {
      CheckMainWindow();
      // An empty Shots_ means no screenshots folder was given, and the option pages are then
      // neither opened nor captured.
      if (!Shots_.empty()) CaptureOptionPages();
      ScanToTheEnd();
      CloseAndSeeTheNotice();
    }
    return Checks_.Finish();
  }

 private:
  void Expect(bool passed, const std::string& what) { Checks_.Expect(passed, what); }

  bool Start() {
    Expect(Program_.Started(), "Quorvex.exe starts");
    if (!Program_.Started()) return false;
    Main_ = WaitForTopWindow(nullptr, kMainCaption, 30000);
    Expect(Main_ != nullptr, "the main window appears with the caption \"Quorvex v1.5.0\"");
    return Main_ != nullptr;
  }

  void CheckMainWindow() {
    RECT client;
    GetClientRect(Main_, &client);
    Expect(client.right == 606 && client.bottom == 558,
           "client area is 606 x 558 (" + std::to_string(client.right) + " x " + std::to_string(client.bottom) + ")");
    // The two buttons are looked up by their texts once and kept for ScanToTheEnd, which presses
    // them and watches which one is visible.
    Go_ = Find(Main_, "&Analyser !");
    Stop_ = Find(Main_, "&Arrêter");
    Expect(Go_ != nullptr && IsWindowVisible(Go_), "\"&Analyser !\" is shown");
    Expect(Stop_ != nullptr && !IsWindowVisible(Stop_), "\"&Arrêter\" is hidden");
    for (const char* text : {"Quorvex détecte et supprime les virus et spywares.", "Analyse antivirus",
                             "Analyse antispyware", "Elements infectés détectés", "&Fermer", "Web"})
      Expect(Find(Main_, text) != nullptr, std::string("the window shows \"") + text + "\"");
    if (!Shots_.empty()) Expect(Capture(Main_, Shots_ + "\\main-window.bmp"), "main window captured");
  }

  void CaptureOptionPages() {
    // The links are taken in the order found: the first must open the antivirus page and the
    // second the antispyware page, matching the indexes of names and titles.
    std::vector<HWND> links = ByText(Main_, "Configuration");
    Expect(links.size() == 2, "two \"Configuration\" links");
    if (links.size() != 2) return;
    const char* names[] = {"antivirus-options", "antispyware-options"};
    const char* titles[] = {"Configuration de l'analyse antivirus", "Configuration de l'analyse antispyware"};
    for (int page = 0; page < 2; ++page) {
      ClickLink(links[page]);
      HWND title = Find(Main_, titles[page]);
      Expect(WaitFor([&] { return title != nullptr && IsWindowVisible(title); }, 15000),
             std::string("the link opens the page \"") + titles[page] + "\"");
      Expect(Capture(Main_, Shots_ + "\\" + names[page] + ".bmp"), std::string(names[page]) + " captured");
      // More than one "&Annuler" button can exist; only the visible one, on the page now shown, is
      // pressed.
      for (HWND cancel : ByText(Main_, "&Annuler"))
        if (IsWindowVisible(cancel)) Press(cancel);
      Expect(WaitFor([&] { return !IsWindowVisible(title); }, 15000), "\"&Annuler\" returns to the results page");
    }
  }

  void ScanToTheEnd() {
    Press(Go_);
    // The scan runs to its end before the box shows, hence the wait of up to 180000 ms, three
    // minutes.
    HWND box = WaitForTopWindow("#32770", "Informations", 180000);
    Expect(box != nullptr, "pressing \"&Analyser !\" ends with an \"Informations\" box");
    if (box == nullptr) return;
    const std::string text = MessageBoxText(box);
    Expect(text == "Analyse terminée", "the box says \"Analyse terminée\" (\"" + text + "\")");
    // Checked while the box is still open, before CloseBox, so it tells what the window shows
    // during the message.
    Expect(IsWindowVisible(Stop_) && !IsWindowVisible(Go_), "during the box \"&Arrêter\" is shown");
    Expect(CloseBox(box), "OK closes the box");
    Expect(IsWindowVisible(Stop_), "after the scan \"&Arrêter\" stays until pressed");
    Press(Stop_);
    Expect(WaitFor([&] { return IsWindowVisible(Go_); }, 15000), "\"&Arrêter\" brings \"&Analyser !\" back");
    // Gives a second box 300 ms to appear before checking that none did.
    Pause(300);
    Expect(FindTopWindow("#32770", "Informations") == nullptr, "stopping a finished scan shows no second message");
  }

  void CloseAndSeeTheNotice() {
    // Posted rather than sent, so the driver is not held up while the program shows its notice
    // before ending.
    PostMessageW(Main_, WM_CLOSE, 0, 0);
    HWND notice = WaitForTopWindow(nullptr, kNoticeCaption, 15000);
    Expect(notice != nullptr, "closing the window shows the update notice \"Mise à jour\"");
    if (notice != nullptr) {
      RECT client;
      GetClientRect(notice, &client);
      Expect(client.right == 418 && client.bottom == 208, "the notice's client area is 418 x 208");
      for (const char* text : {"Mise à jour disponible", "Une mise à jour de Quorvex est disponible.",
                               "Télécharger la mise à jour", "&OK"})
        Expect(Find(notice, text) != nullptr, std::string("the notice shows \"") + text + "\"");
      if (!Shots_.empty()) Expect(Capture(notice, Shots_ + "\\update-notice.bmp"), "update notice captured");
      PostMessageW(notice, WM_CLOSE, 0, 0);  // the close box: opens nothing
    }
    const bool ended = Program_.WaitForExit(15000);
    Expect(ended, "the program ends once the notice is closed");
    // The exit code is only asked for once the wait says the program has ended.
    Expect(ended && Program_.ExitCode() == 0, "exit code 0");
  }

  TChecks Checks_;
  TProgram Program_;
  std::string Shots_;
  HWND Main_ = nullptr, Go_ = nullptr, Stop_ = nullptr;
};

}  // namespace

int main() {
  const std::vector<std::string> argv = DriverArguments();
  const int argc = static_cast<int>(argv.size());
  // Two arguments mean no screenshots; four need "--screenshots" in third place. Anything else
  // prints the usage and returns 2, apart from the 1 that Finish returns when a check fails.
  if (argc != 2 && !(argc == 4 && std::string(argv[2]) == "--screenshots")) {
    std::fprintf(stderr, "usage: qrx_gui_driver <Quorvex.exe> [--screenshots <folder>]\n");
    return 2;
  }
  // The screenshots folder goes through ToWindowsPath; an empty string stands for no captures.
  return TDriver(argv[1], argc == 4 ? ToWindowsPath(argv[3]) : "").Run();
}
