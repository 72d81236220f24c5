// The main window's logic, in-process: states, buttons, messages, options, update notice.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>

#include "../timeout_scale.h"
#include "Hints.h"
#include "app_test_support.h"
#include "qrx_MiseAjourDlg.h"
#include "qrx_application.h"
#include "qrx_main.h"
#include "qrx_scan_worker_factory.h"
#include "qrx_spyware_removal.h"
#include "qrx_thread_scan_spyware.h"
#include "qrx_thread_scan_virus.h"
#include "qrx_weblinks.h"
#include "testkit.h"
#include "tn_dll_sscan_header.h"

namespace {

const char kFinished[] = "Analyse terminée";
const char kInterrupted[] = "Analyse interrompue par l'utilisateur.";

TEST_F(MainWindowTest, OpensIdleWithItsDefaults) {
  Open();
  RECT client;
  GetClientRect(Form->Handle(), &client);
  EXPECT_EQ(606, client.right);
  EXPECT_EQ(558, client.bottom);
  EXPECT_EQ(kMainCaption, Form->Text());
  // The task bar button is the application window's, named by the application title.
  HWND owner = GetWindow(Form->Handle(), GW_OWNER);
  EXPECT_EQ(Application.Window(), owner);
  EXPECT_EQ(L"Quorvex", WindowTextOf(owner));
  EXPECT_TRUE(IsWindowVisible(owner));
  EXPECT_EQ(TFormQuorvex::TState::Idle, Form->State());
  EXPECT_TRUE(W().buttonGo->Visible());
  EXPECT_FALSE(W().buttonArreter->Visible());
  EXPECT_EQ(W().xpTabSheet1.get(), W().xpPageControl2->ActivePage());
  EXPECT_TRUE(W().RadioAnalyseRapide->Checked());
  EXPECT_TRUE(W().RadioChoisir->Checked());
  EXPECT_TRUE(W().RadioRegistryAndFiles->Checked());
  EXPECT_TRUE(W().RadioChoisirSpyware->Checked());
  EXPECT_FALSE(W().RadioAnalyseComplete->Checked() || W().RadioSupprimerVirus->Checked() ||
               W().RadioRegistry->Checked() || W().RadioSupprimerSpyware->Checked());
  EXPECT_EQ("", W().VFichierCourant->Text());
  EXPECT_EQ("", W().SElementCourant->Text());
  for (TMarqueeBar* bar : {W().ProgressBar1.get(), W().ProgressBar2.get()}) {
    EXPECT_FALSE(bar->Animated());
    EXPECT_EQ(0, bar->Position());
  }
  EXPECT_EQ(0, Form->ThreatCount);
  EXPECT_TRUE(Services.Boxes.empty());
  EXPECT_EQ("Un processeur Dual Core a été détecté dans votre ordinateur et sera utilisé pour optimiser l'analyse.",
            HintOf(W().Label6->Handle()));
}

struct ProcessorCase {
  unsigned Processors;
  bool DualNotice;
};

class ProcessorNoticeTest : public MainWindowTest, public ::testing::WithParamInterface<ProcessorCase> {};

TEST_P(ProcessorNoticeTest, FollowsTheLogicalProcessorCount) {
  Services.Processors = GetParam().Processors;
  Open();
  const bool dual = GetParam().DualNotice;
  EXPECT_EQ(dual, W().Label6->Visible());
  EXPECT_EQ(dual, W().Led->Visible());
  EXPECT_EQ(dual, W().Shape1.Visible());
  EXPECT_TRUE(W().Shape2.Visible());
  const std::string start =
      "Afin d'optimiser au maximum la vitesse d'exécution, les analyses antivirus et antispyware "
      "sont effectuées en parallèle";
  EXPECT_EQ(dual ? start + " sur les 2 Cores de votre processeur." : start + ".", W().Label4->Text());
}

INSTANTIATE_TEST_SUITE_P(Counts, ProcessorNoticeTest,
                         ::testing::Values(ProcessorCase{1, false}, ProcessorCase{2, true}, ProcessorCase{8, true}));

struct OsCase {
  unsigned Major;
  bool Skinned;
};

class SkinTest : public MainWindowTest, public ::testing::WithParamInterface<OsCase> {};

TEST_P(SkinTest, LookIsOnBelowVersionSixOnly) {
  Services.OsMajor = GetParam().Major;
  Open();
  EXPECT_EQ(GetParam().Skinned, Form->Skinned);
  EXPECT_EQ(GetParam().Skinned, W().buttonGo->Skinned());
  EXPECT_EQ(GetParam().Skinned, W().Button2->Skinned());
  EXPECT_EQ(GetParam().Skinned ? BS_OWNERDRAW : BS_PUSHBUTTON,
            GetWindowLongW(W().Button1->Handle(), GWL_STYLE) & BS_TYPEMASK);
}

INSTANTIATE_TEST_SUITE_P(Versions, SkinTest, ::testing::Values(OsCase{5, true}, OsCase{6, false}, OsCase{10, false}));

// The real workers, with a small folder of the test's own as the Windows folder: a quick scan
// that walks a few files and an archive, then ends by itself within a moment on any machine.
class TSmallFolderWorkers : public TScanWorkerFactory {
 public:
  TSmallFolderWorkers() {
    UnzipTestKit::WriteFile(Folder_ / "readme.txt", UnzipTestKit::TextBytes(3000, 1));
    UnzipTestKit::WriteFile(Folder_ / "tool.exe", UnzipTestKit::RandomBytes(70000, 2));
    UnzipTestKit::WriteFile(
        Folder_ / "pack.zip",
        UnzipTestKit::BuildZip({UnzipTestKit::MakeMember("inner.txt", UnzipTestKit::TextBytes(5000, 3))}));
  }
  std::unique_ptr<TWorkerThread> CreateScanVirus(TScanRequest request) override {
    return std::make_unique<ScanVirus>(std::move(request), [this] { return Folder_.Path() + "\\"; });
  }
  std::unique_ptr<TWorkerThread> CreateScanSpyware(TScanRequest request) override {
    return std::make_unique<ScanSpyware>(std::move(request), RemoveSpywareEntry,
                                         [this] { return Folder_.Path() + "\\"; });
  }

 private:
  UnzipTestKit::TTempFolder Folder_;
};

TEST_F(MainWindowTest, ScanThatEndsByItselfShowsOneMessageAndWaitsForTheStopButton) {
  // The real engine with no signature: every file is scanned and clean, none left unscanned.
  ASSERT_TRUE(BindScanEngine());
  ASSERT_EQ(0, InitScan(nullptr, 0));
  TSmallFolderWorkers realWorkers;
  Open(realWorkers);
  // The registry only: the antispyware file phase shows each system file for 25 ms.
  W().RadioRegistry->Check();
  W().buttonGo->Click();
  EXPECT_FALSE(W().buttonGo->Visible());
  EXPECT_TRUE(W().buttonArreter->Visible());
  ASSERT_TRUE(WaitForBoxes(1));
  PumpFor(100);
  ASSERT_EQ(1u, Services.Boxes.size());
  EXPECT_EQ(kFinished, Services.Boxes[0].Text);
  EXPECT_EQ("Informations", Services.Boxes[0].Caption);
  EXPECT_EQ(UINT(MB_OK | MB_ICONINFORMATION), Services.Boxes[0].Flags);
  EXPECT_EQ(TFormQuorvex::TState::Finished, Form->State());
  EXPECT_TRUE(W().buttonArreter->Visible());
  EXPECT_EQ("L'analyse antivirus est terminée. Aucun fichier infecté n'a été détecté.", W().VFichierCourant->Text());
  EXPECT_EQ("L'analyse antispyware est terminée. Aucun spyware détecté.", W().SElementCourant->Text());
  EXPECT_EQ(0, W().ProgressBar1->Position());
  EXPECT_EQ(0, W().ProgressBar2->Position());

  W().buttonArreter->Click();
  PumpFor(50);
  EXPECT_EQ(1u, Services.Boxes.size());
  EXPECT_EQ(TFormQuorvex::TState::Idle, Form->State());
  EXPECT_FALSE(W().buttonArreter->Visible());
  ReleaseScanEngine();
}

TEST_F(MainWindowTest, StopWhileBothRunShowsTheInterruptionBeforeTheScanButtonReturns) {
  Open();
  W().buttonGo->Click();
  ASSERT_TRUE(PumpUntil([&] { return Steered.LastVirus->Applied > 3 && Steered.LastSpyware->Applied > 3; }));
  EXPECT_EQ(TFormQuorvex::TState::Scanning, Form->State());
  EXPECT_TRUE(W().ProgressBar1->Animated());
  bool scanButtonBackAtMessage = true;
  Services.OnBox = [&](const TRecordedBox&) { scanButtonBackAtMessage = W().buttonGo->Visible(); };

  W().buttonArreter->Click();

  ASSERT_EQ(1u, Services.Boxes.size());
  EXPECT_EQ(kInterrupted, Services.Boxes[0].Text);
  EXPECT_FALSE(scanButtonBackAtMessage);
  EXPECT_EQ(TFormQuorvex::TState::Idle, Form->State());
  EXPECT_FALSE(Form->ScanVirusThread);
  EXPECT_FALSE(Form->ScanSpywareThread);
  EXPECT_FALSE(W().ProgressBar1->Animated() || W().ProgressBar2->Animated());
  PumpFor(50);
  EXPECT_EQ(1u, Services.Boxes.size());
}

TEST_F(MainWindowTest, StopAfterOneWorkerEndedShowsOneInterruption) {
  Steered.VirusHandOvers = 2;
  Open();
  W().buttonGo->Click();
  ASSERT_TRUE(PumpUntil([&] { return !Form->VirusRunning; }));
  EXPECT_TRUE(Form->SpywareRunning);
  EXPECT_FALSE(W().ProgressBar1->Animated());
  EXPECT_TRUE(W().ProgressBar2->Animated());
  EXPECT_TRUE(Services.Boxes.empty());

  W().buttonArreter->Click();
  PumpFor(50);
  ASSERT_EQ(1u, Services.Boxes.size());
  EXPECT_EQ(kInterrupted, Services.Boxes[0].Text);
}

// "&Arrêter" pressed by another program (BM_CLICK reaches a button under a modal box, which no
// user can) while the end message is up: the last completion notice shows it, and its worker
// waits for that notice. The press does nothing; the window answers and the stop works after.
TEST_F(MainWindowTest, StopSentUnderTheEndMessageDoesNothing) {
  Steered.VirusHandOvers = 1;
  Steered.SpywareHandOvers = 1;
  Open();
  Services.OnBox = [&](const TRecordedBox&) { W().buttonArreter->Click(); };
  W().buttonGo->Click();
  ASSERT_TRUE(WaitForBoxes(1));
  Services.OnBox = nullptr;
  PumpFor(50);
  ASSERT_EQ(1u, Services.Boxes.size());
  EXPECT_EQ(kFinished, Services.Boxes[0].Text);
  EXPECT_EQ(TFormQuorvex::TState::Finished, Form->State());

  W().buttonArreter->Click();
  EXPECT_EQ(TFormQuorvex::TState::Idle, Form->State());
  EXPECT_EQ(1u, Services.Boxes.size());
}

// The same under the interruption's message, shown from within the stop itself.
TEST_F(MainWindowTest, StopSentUnderTheInterruptionMessageDoesNothing) {
  Open();
  W().buttonGo->Click();
  ASSERT_TRUE(PumpUntil([&] { return Steered.LastVirus->Applied > 3 && Steered.LastSpyware->Applied > 3; }));
  Services.OnBox = [&](const TRecordedBox&) { W().buttonArreter->Click(); };
  W().buttonArreter->Click();
  Services.OnBox = nullptr;
  ASSERT_EQ(1u, Services.Boxes.size());
  EXPECT_EQ(kInterrupted, Services.Boxes[0].Text);
  EXPECT_EQ(TFormQuorvex::TState::Idle, Form->State());
  EXPECT_FALSE(Form->ScanVirusThread);
  EXPECT_FALSE(Form->ScanSpywareThread);
}

TEST_F(MainWindowTest, SecondScanStartsAfresh) {
  Steered.VirusHandOvers = 1;
  Steered.SpywareHandOvers = 1;
  Open();
  W().buttonGo->Click();
  ASSERT_TRUE(WaitForBoxes(1));
  Form->ThreatCount = 3;
  W().buttonArreter->Click();
  W().buttonGo->Click();
  EXPECT_EQ(0, Form->ThreatCount);
  EXPECT_FALSE(Form->Interrupted);
  ASSERT_TRUE(WaitForBoxes(2));
  EXPECT_EQ(kFinished, Services.Boxes[1].Text);
  EXPECT_EQ(2u, Steered.VirusModes.size());
}

// Clicks of the mouse on the buttons, queued together as a slow machine handles them: each
// button's press and release reach it while "&Analyser !" is still starting the scan.
void QueueClicks(std::initializer_list<const TWindow*> buttons) {
  for (const TWindow* button : buttons) {
    PostMessageW(button->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(button->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  }
}

TEST_F(MainWindowTest, DoubleClickHandledDuringTheStartLeavesTheScanGoing) {
  Open();
  QueueClicks({W().buttonGo.get(), W().buttonArreter.get()});
  ASSERT_TRUE(PumpUntil([&] { return Steered.LastVirus != nullptr && Steered.LastSpyware != nullptr; }));
  PumpFor(50);
  EXPECT_EQ(TFormQuorvex::TState::Scanning, Form->State());
  EXPECT_FALSE(W().buttonGo->Visible());
  EXPECT_TRUE(W().buttonArreter->Visible());
  EXPECT_TRUE(Services.Boxes.empty());
}

// A stop by the keyboard while the start still services the queue: the window is back at rest
// and no worker starts behind it.
TEST_F(MainWindowTest, StopHandledDuringTheStartStartsNoWorker) {
  Open();
  PostMessageW(W().buttonGo->Handle(), BM_CLICK, 0, 0);
  PostMessageW(W().buttonArreter->Handle(), BM_CLICK, 0, 0);
  PumpFor(200);
  EXPECT_EQ(TFormQuorvex::TState::Idle, Form->State());
  EXPECT_TRUE(W().buttonGo->Visible());
  EXPECT_FALSE(W().buttonArreter->Visible());
  EXPECT_TRUE(Steered.VirusModes.empty());
  EXPECT_FALSE(Form->ScanVirusThread);
  EXPECT_FALSE(Form->ScanSpywareThread);
}

struct OptionCase {
  bool Complete, RemoveVirus, RegistryOnly, RemoveSpyware;
  const char* VirusMode;
  const char* SpywareMode;
};

class OptionsTest : public MainWindowTest, public ::testing::WithParamInterface<OptionCase> {};

// The choices are clicked on their pages, the page is left with "Annuler", and the scan gets them.
TEST_P(OptionsTest, ScanReceivesTheChoicesOfTheRadioButtons) {
  const OptionCase& c = GetParam();
  Open();
  ClickLink(*W().URLConfigAntivirus);
  EXPECT_EQ(W().xpTabSheet2.get(), W().xpPageControl2->ActivePage());
  (c.Complete ? W().RadioAnalyseComplete : W().RadioAnalyseRapide)->Click();
  (c.RemoveVirus ? W().RadioSupprimerVirus : W().RadioChoisir)->Click();
  W().Button3->Click();
  EXPECT_EQ(W().xpTabSheet1.get(), W().xpPageControl2->ActivePage());
  ClickLink(*W().URLConfigAntispyware);
  EXPECT_EQ(W().xpTabSheet3.get(), W().xpPageControl2->ActivePage());
  (c.RegistryOnly ? W().RadioRegistry : W().RadioRegistryAndFiles)->Click();
  (c.RemoveSpyware ? W().RadioSupprimerSpyware : W().RadioChoisirSpyware)->Click();
  W().Button6->Click();

  W().buttonGo->Click();
  ASSERT_EQ(1u, Steered.VirusModes.size());
  EXPECT_EQ(c.VirusMode, Steered.VirusModes[0]);
  EXPECT_EQ(c.RemoveVirus, Steered.VirusRemoval[0]);
  EXPECT_EQ(c.SpywareMode, Steered.SpywareModes[0]);
  EXPECT_EQ(c.RemoveSpyware, Steered.SpywareRemoval[0]);
  W().buttonArreter->Click();
}

INSTANTIATE_TEST_SUITE_P(Pairs, OptionsTest,
                         ::testing::Values(OptionCase{false, false, false, false, "RAPIDE", "REGISTRYANDFILES"},
                                           OptionCase{true, false, false, false, "COMPLET", "REGISTRYANDFILES"},
                                           OptionCase{false, true, true, false, "RAPIDE", "REGISTRY"},
                                           OptionCase{true, true, true, true, "COMPLET", "REGISTRY"}));

TEST_F(MainWindowTest, DefaultButtonsResetOnlyTheirOwnPage) {
  Open();
  W().RadioAnalyseComplete->Click();
  W().RadioSupprimerVirus->Click();
  W().RadioRegistry->Click();
  W().RadioSupprimerSpyware->Click();
  ClickLink(*W().URLConfigAntispyware);

  W().Button7->Click();
  EXPECT_EQ(W().xpTabSheet3.get(), W().xpPageControl2->ActivePage());
  EXPECT_TRUE(W().RadioRegistryAndFiles->Checked());
  EXPECT_TRUE(W().RadioChoisirSpyware->Checked());
  EXPECT_TRUE(W().RadioAnalyseComplete->Checked());
  EXPECT_TRUE(W().RadioSupprimerVirus->Checked());

  ClickLink(*W().URLConfigAntivirus);
  W().Button4->Click();
  EXPECT_EQ(W().xpTabSheet2.get(), W().xpPageControl2->ActivePage());
  EXPECT_TRUE(W().RadioAnalyseRapide->Checked());
  EXPECT_TRUE(W().RadioChoisir->Checked());
  W().Button2->Click();
  EXPECT_EQ(W().xpTabSheet1.get(), W().xpPageControl2->ActivePage());
}

TEST_F(MainWindowTest, ScanButtonOnAnOptionsPageSwitchesToTheResults) {
  Open();
  ClickLink(*W().URLConfigAntivirus);
  W().buttonGo->Click();
  EXPECT_EQ(W().xpTabSheet1.get(), W().xpPageControl2->ActivePage());
  W().buttonArreter->Click();
}

TEST_F(MainWindowTest, WebLinksOpenTheirPages) {
  Open();
  ClickLink(*W().URLLabel1);
  ClickLink(*W().Image3);
  ClickLink(*W().Image2);  // the small web icon has no action
  ASSERT_EQ(2u, Services.OpenedPages.size());
  EXPECT_EQ(kProductPageAddress, Services.OpenedPages[0]);
  EXPECT_EQ(kMakerPageAddress, Services.OpenedPages[1]);
  EXPECT_EQ(std::vector<int>({SW_SHOW, SW_SHOW}), Services.ShowCommands);
}

// Only a press and a release on the same control open the page: a release alone, a press that
// began elsewhere, or a press that ends away from the control does nothing.
TEST_F(MainWindowTest, LinksOpenOnAPressAndAReleaseOnThemOnly) {
  Open();
  for (const TWindow* link :
       {static_cast<const TWindow*>(W().URLLabel1.get()), static_cast<const TWindow*>(W().Image3.get())}) {
    HWND h = link->Handle();
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    SendMessageW(W().Label1->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(-40, 300));
    EXPECT_TRUE(Services.OpenedPages.empty());
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    EXPECT_EQ(1u, Services.OpenedPages.size());
    EXPECT_NE(h, GetCapture());
    Services.OpenedPages.clear();
  }
}

TEST_F(MainWindowTest, ErrorEscapingAHandlerGoesToTheErrorReport) {
  struct FailingServices : TRecordingServices {
    void ShellOpen(HWND, const std::string&, int) override { throw std::runtime_error("Accès refusé"); }
  } failing;
  Open();
  SetActiveWindow(Form->Handle());
  ClickLink(*W().URLLabel1);
  ASSERT_EQ(1u, failing.Boxes.size());
  EXPECT_EQ("Accès refusé.", failing.Boxes[0].Text);
  EXPECT_EQ("Quorvex", failing.Boxes[0].Caption);
  EXPECT_EQ(UINT(MB_OK | MB_ICONERROR), failing.Boxes[0].Flags);
  // The box is modal to the window the user was in.
  EXPECT_EQ(Form->Handle(), failing.Boxes[0].Owner);
  EXPECT_TRUE(IsWindow(Form->Handle()));
}

// Not every error is a std::exception: none may unwind through the system's window code.
TEST_F(MainWindowTest, AnErrorOfAnyKindEscapingAHandlerGoesToTheErrorReport) {
  struct FailingServices : TRecordingServices {
    void ShellOpen(HWND, const std::string&, int) override { throw 42; }
  } failing;
  Open();
  ClickLink(*W().URLLabel1);
  ASSERT_EQ(1u, failing.Boxes.size());
  EXPECT_EQ("Erreur inattendue.", failing.Boxes[0].Text);
  EXPECT_TRUE(IsWindow(Form->Handle()));
}

TEST_F(MainWindowTest, AnythingAHandedOverItemThrowsIsReportedOnTheUiThread) {
  Open();
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[] { throw std::runtime_error("Disque plein"); }, "Disque plein."},
      {[] { throw 42; }, "Erreur inattendue."},
  };
  for (const auto& [raise, text] : cases) {
    SCOPED_TRACE(text);
    Services.Boxes.clear();
    EXPECT_EQ(1, SendMessageW(Application.HandOverWindow(), WM_APP, 0, reinterpret_cast<LPARAM>(&raise)))
        << "the item ran";
    ASSERT_EQ(1u, Services.Boxes.size());
    EXPECT_EQ(text, Services.Boxes[0].Text);
    EXPECT_EQ("Quorvex", Services.Boxes[0].Caption);
  }
}

TEST_F(MainWindowTest, ErrorInFormCreateIsReportedAndTheWindowStillOpens) {
  struct FailingServices : TRecordingServices {
    unsigned LogicalProcessorCount() override {
      throw std::runtime_error("'1G' n'est pas une valeur entière correcte");
    }
  } failing;
  Open();
  ASSERT_EQ(1u, failing.Boxes.size());
  EXPECT_EQ("'1G' n'est pas une valeur entière correcte.", failing.Boxes[0].Text);
  EXPECT_TRUE(IsWindow(Form->Handle()));
  // FormCreate ended at the failing step: the later steps did not run.
  EXPECT_FALSE(W().RadioAnalyseRapide->Checked());
  EXPECT_FALSE(Application.Terminated());
}

TEST_F(MainWindowTest, DataFilesAreLoadedLastInFormCreate) {
  bool defaultsInPlace = false;
  LoadDataFiles = [&] {
    TFormQuorvexWidgets& widgets = WidgetsOf(*FormQuorvex);
    defaultsInPlace = widgets.RadioChoisirSpyware->Checked() && widgets.buttonGo->Visible();
  };
  Open();
  EXPECT_TRUE(defaultsInPlace);
}

TEST_F(MainWindowTest, LoaderErrorIsReportedAndTheWindowOpensWithoutEndingTheProgram) {
  LoadDataFiles = [] { throw std::runtime_error("'ZZ' n'est pas une valeur entière correcte"); };
  Open();
  ASSERT_EQ(1u, Services.Boxes.size());
  EXPECT_EQ("'ZZ' n'est pas une valeur entière correcte.", Services.Boxes[0].Text);
  EXPECT_EQ("Quorvex", Services.Boxes[0].Caption);
  EXPECT_TRUE(IsWindowVisible(Form->Handle()));
  EXPECT_FALSE(Application.Terminated());
}

TEST(ErrorReportText, AppendsAFullStopAfterCharactersAboveIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},       {"Erreur", "Erreur."}, {"Fin.", "Fin."}, {"Quoi ?", "Quoi ?."}, {"Stop!", "Stop!"},
      {"(a)", "(a)"}, {"liste,", "liste,"},  {"2/3", "2/3."},  {"vu -", "vu -"},      {"entière", "entière."}};
  for (const auto& [message, text] : cases) EXPECT_EQ(text, TApplication::ErrorReportText(message)) << message;
}

// Closing on `date` shows the update notice or not; the notice is closed by its close box.
struct CloseCase {
  TCalendarDate Date;
  bool Notice;
};

class UpdateNoticeDateTest : public MainWindowTest, public ::testing::WithParamInterface<CloseCase> {
 protected:
  static inline bool Shown = false;
  // Looks at the screen while the window closes: closes the notice if it is up.
  static void CALLBACK CloseNoticeIfShown(HWND, UINT, UINT_PTR, DWORD) {
    if (MiseAJourDlg != nullptr && MiseAJourDlg->Showing()) {
      Shown = true;
      SendMessageW(MiseAJourDlg->Handle(), WM_CLOSE, 0, 0);
    }
  }
};

TEST_P(UpdateNoticeDateTest, ShownOnlyAfterTheFirstOfApril2008) {
  Services.Today = GetParam().Date;
  Open();
  Shown = false;
  UINT_PTR timer = SetTimer(nullptr, 0, 30, &CloseNoticeIfShown);
  SendMessageW(Form->Handle(), WM_CLOSE, 0, 0);
  KillTimer(nullptr, timer);
  EXPECT_EQ(GetParam().Notice, Shown);
  EXPECT_FALSE(IsWindow(Form->Handle()));
  EXPECT_TRUE(Services.OpenedPages.empty());  // the close box opens nothing
}

INSTANTIATE_TEST_SUITE_P(Dates, UpdateNoticeDateTest,
                         ::testing::Values(CloseCase{{2008, 4, 1}, false}, CloseCase{{2008, 3, 31}, false},
                                           CloseCase{{2007, 12, 31}, false}, CloseCase{{2008, 4, 2}, true},
                                           CloseCase{{2008, 5, 1}, true}, CloseCase{{2026, 12, 10}, true}));

TEST_F(MainWindowTest, UpdateNoticeOpensTheDownloadPageOnce) {
  Open();
  EXPECT_FALSE(Notice->DownloadOpened);
  Notice->Button2Click();  // OK at once
  ASSERT_EQ(1u, Services.OpenedPages.size());
  EXPECT_EQ(kProductPageAddress, Services.OpenedPages[0]);

  ClickLink(*Notice->URLLabel2);
  EXPECT_TRUE(Notice->DownloadOpened);
  ClickLink(*Notice->URLLabel2);
  Notice->Button2->Click();  // after the link, OK opens nothing more
  EXPECT_EQ(3u, Services.OpenedPages.size());
  EXPECT_FALSE(Notice->Showing());
}

TEST_F(MainWindowTest, ClosingDuringAScanLeavesNoWorkerAtTheWindow) {
  Services.Today = {2008, 1, 1};
  Open();
  W().buttonGo->Click();
  ASSERT_TRUE(PumpUntil([&] { return Steered.LastVirus->Applied > 2 && Steered.LastSpyware->Applied > 2; }));

  const DWORD start = GetTickCount();
  SendMessageW(Form->Handle(), WM_CLOSE, 0, 0);
  EXPECT_LT(GetTickCount() - start, ScaledMs(1500));
  EXPECT_FALSE(IsWindow(Form->Handle()));
  // The workers were stopped and released while closing: nothing of theirs is left to run.
  EXPECT_FALSE(Form->ScanVirusThread);
  EXPECT_FALSE(Form->ScanSpywareThread);
  EXPECT_EQ(0, TWorkerThread::AbandonedWorkers());
  EXPECT_TRUE(Services.Boxes.empty());
}

// A click on "&Analyser !" with a close queued right behind it: the close runs while the
// handler services the queue, and no scan starts on a window that is gone.
TEST_F(MainWindowTest, CloseQueuedBehindTheScanButtonStartsNoScan) {
  Services.Today = {2008, 1, 1};
  Open();
  PostMessageW(W().buttonGo->Handle(), BM_CLICK, 0, 0);
  PostMessageW(Form->Handle(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(Form->Handle()); }));
  PumpFor(50);
  EXPECT_TRUE(Steered.VirusModes.empty());
  EXPECT_TRUE(Steered.SpywareModes.empty());
  EXPECT_FALSE(Form->ScanVirusThread);
  EXPECT_FALSE(Form->ScanSpywareThread);
  const DWORD start = GetTickCount();
  Form.reset();
  EXPECT_LT(GetTickCount() - start, ScaledMs(1500));
  EXPECT_EQ(0, TWorkerThread::AbandonedWorkers());
  EXPECT_TRUE(Services.Boxes.empty());
}

// Workers that end while the update notice is up, as the window closes: their completion
// notices run, and no end-of-scan box comes over the notice.
class CloseDuringAScanTest : public MainWindowTest {
 protected:
  static inline TSteeredFactory* Workers = nullptr;
  static inline bool NoticeSeen = false, WorkersEndedUnderNotice = false;
  // Looks at the screen while the window closes: once the notice is up, ends both workers,
  // and closes the notice when both have ended.
  static void CALLBACK EndWorkersUnderTheNotice(HWND, UINT, UINT_PTR, DWORD) {
    if (MiseAJourDlg == nullptr || !MiseAJourDlg->Showing()) return;
    NoticeSeen = true;
    Workers->LastVirus->Stop();
    Workers->LastSpyware->Stop();
    if (Workers->LastVirus->Finished() && Workers->LastSpyware->Finished()) {
      WorkersEndedUnderNotice = true;
      SendMessageW(MiseAJourDlg->Handle(), WM_CLOSE, 0, 0);
    }
  }
};

TEST_F(CloseDuringAScanTest, NoEndOfScanBoxOverTheUpdateNotice) {
  Open();
  W().buttonGo->Click();
  ASSERT_TRUE(PumpUntil([&] { return Steered.LastVirus->Applied > 2 && Steered.LastSpyware->Applied > 2; }));
  Workers = &Steered;
  UINT_PTR timer = SetTimer(nullptr, 0, 30, &EndWorkersUnderTheNotice);
  SendMessageW(Form->Handle(), WM_CLOSE, 0, 0);
  KillTimer(nullptr, timer);
  EXPECT_TRUE(NoticeSeen);
  EXPECT_TRUE(WorkersEndedUnderNotice);
  EXPECT_FALSE(IsWindow(Form->Handle()));
  EXPECT_TRUE(Services.Boxes.empty());
  EXPECT_FALSE(Form->VirusRunning || Form->SpywareRunning);  // both notices ran
}

// The update notice has a fixed single border, and its caption shows the product's icon.
TEST_F(MainWindowTest, UpdateNoticeHasASingleFixedBorderAndAnIcon) {
  Open();
  const LONG_PTR style = GetWindowLongPtrW(Notice->Handle(), GWL_STYLE);
  const LONG_PTR exStyle = GetWindowLongPtrW(Notice->Handle(), GWL_EXSTYLE);
  EXPECT_EQ(WS_CAPTION, style & WS_CAPTION);
  EXPECT_EQ(0, style & WS_THICKFRAME);
  EXPECT_EQ(0, exStyle & WS_EX_DLGMODALFRAME);
  EXPECT_NE(0, SendMessageW(Notice->Handle(), WM_GETICON, ICON_BIG, 0));
}

// The dialog manager hands Enter and the space bar to a focused link, which acts on them.
TEST_F(MainWindowTest, EnterOrSpaceOnAFocusedLinkOpensItsPage) {
  Open();
  for (WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_SPACE)}) {
    W().xpPageControl2->ShowPage(*W().xpTabSheet1);
    SetFocus(W().URLConfigAntispyware->Handle());
    ASSERT_EQ(W().URLConfigAntispyware->Handle(), GetFocus());
    MSG press{W().URLConfigAntispyware->Handle(), WM_KEYDOWN, key, 1, GetTickCount(), {}};
    EXPECT_TRUE(IsDialogMessageW(Form->Handle(), &press));
    EXPECT_EQ(W().xpTabSheet3.get(), W().xpPageControl2->ActivePage()) << key;
    EXPECT_TRUE(IsWindowVisible(W().xpTabSheet3->Handle()) && !IsWindowVisible(W().xpTabSheet1->Handle())) << key;
  }
}

// Texts stay clear of their neighbours and of the edges whatever the width of the system's
// fonts: where the layout has room they keep their places, else the rule or the lamp gives way.
TEST_F(MainWindowTest, TextsStayClearOfRulesLampAndEdges) {
  Open();
  const RECT lamp = W().Led->BoundsInParent(), notice = W().Label6->BoundsInParent();
  EXPECT_LT(lamp.right, notice.left);
  EXPECT_LE(notice.right, 606 - 6);
  EXPECT_EQ(notice.left - lamp.left, 432 - 414);
  const struct {
    TPanel* Page;
    TLabel* Question;
  } questions[] = {{W().xpTabSheet2.get(), W().Label9.get()},
                   {W().xpTabSheet2.get(), W().Label10.get()},
                   {W().xpTabSheet3.get(), W().Label12.get()},
                   {W().xpTabSheet3.get(), W().Label7.get()}};
  for (const auto& q : questions) {
    const RECT text = q.Question->BoundsInParent();
    int rulesOnItsLine = 0;
    for (const TBevel& rule : q.Page->Rules()) {
      if (rule.Y < text.top || rule.Y > text.bottom) continue;
      ++rulesOnItsLine;
      EXPECT_GT(rule.Left, text.right) << q.Question->Text();
    }
    EXPECT_EQ(1, rulesOnItsLine) << q.Question->Text();
  }
  // The notice's two lines start at the same place; they and the link end inside its white area
  // (which reaches 2 pixels past the window's edges).
  const RECT first = Notice->Label1->BoundsInParent(), second = Notice->Label3->BoundsInParent();
  EXPECT_EQ(first.left, second.left);
  EXPECT_EQ(24, second.left);
  const int areaRight = Notice->dxContainer1->ClientSize().cx - 2 - 8;
  for (const TWindow* text :
       {static_cast<const TWindow*>(Notice->Label1.get()), static_cast<const TWindow*>(Notice->Label3.get()),
        static_cast<const TWindow*>(Notice->URLLabel2.get())})
    EXPECT_LE(text->BoundsInParent().right, areaRight) << text->Text();
}

}  // namespace
