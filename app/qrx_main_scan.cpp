// Scan control: the start and the stop of the two workers, their ends, and their release when
// the window goes.
#include "qrx_main.h"

#include "qrx_application.h"
#include "qrx_services.h"

namespace {

// How long a closing window waits for workers to wind down before leaving them behind: a stop
// ends an extraction at once, but the engine finishes the file it is scanning.
constexpr DWORD kAbandonWaitMs = 5000;

// While a stop waits for the workers: the stop button greyed, the cursor an hourglass.
class TStopping {
 public:
  explicit TStopping(TWindow& button) : Button_(button.Handle()), Cursor_(SetCursor(SystemCursor(IDC_WAIT))) {
    EnableWindow(Button_, FALSE);
  }
  ~TStopping() {
    EnableWindow(Button_, TRUE);
    SetCursor(Cursor_);
  }
  TStopping(const TStopping&) = delete;
  TStopping& operator=(const TStopping&) = delete;

 private:
  HWND Button_;
  HCURSOR Cursor_;
};

// Counts a stretch of the UI thread's time, nested ones included.
class THold {
 public:
  explicit THold(int& count) : Count_(count) { ++Count_; }
  ~THold() { --Count_; }
  THold(const THold&) = delete;
  THold& operator=(const THold&) = delete;

 private:
  int& Count_;
};

}  // namespace

TScanTargets TFormQuorvex::Targets(TLabel& statusLine, TMarqueeBar& bar) {
  return {[&statusLine](const std::string& text) {
            statusLine.SetText(text);
            UpdateWindow(statusLine.Handle());
          },
          [&bar](int position) { bar.SetPosition(position); },
          [this](const TMenace& threat, const std::string& object, const std::string& type, const std::string& action) {
            return AddThreatRow(threat, object, type, action);
          },
          [this](int row, const std::string& action) { MarkThreatRemoved(row, action); }};
}

void TFormQuorvex::buttonGoClick() {
  ScanStartTime_ = GetMessageTime();
  Interrupted = false;
  ClearResultsGrid();
  xpPageControl2->ShowPage(*xpTabSheet1);
  buttonGo->Hide();
  buttonArreter->Show();
  for (TMarqueeBar* bar : {ProgressBar1.get(), ProgressBar2.get()}) {
    bar->SetAnimated(true);
    bar->SetPosition(0);
  }
  Application.ProcessMessages();
  // A close or a stop waiting in the queue ran just now: the window is gone, or back at rest
  // before any worker ran; no scan starts.
  if (Closing_ || State() == TState::Idle) return;
  ThreatCount = 0;
  TScanRequest virus{RadioAnalyseRapide->Checked() ? "RAPIDE" : "COMPLET", RadioSupprimerVirus->Checked(),
                     Targets(*VFichierCourant, *ProgressBar1)};
  TScanRequest spyware{RadioRegistryAndFiles->Checked() ? "REGISTRYANDFILES" : "REGISTRY",
                       RadioSupprimerSpyware->Checked(), Targets(*SElementCourant, *ProgressBar2)};
  VirusRunning = true;
  SpywareRunning = true;
  ScanVirusThread = Workers_.CreateScanVirus(std::move(virus));
  ScanVirusThread->SetOnDone([this] { ThreadDoneVirus(); });
  ScanVirusThread->Start();
  ScanSpywareThread = Workers_.CreateScanSpyware(std::move(spyware));
  ScanSpywareThread->SetOnDone([this] { ThreadDoneSpyware(); });
  ScanSpywareThread->Start();
}

// "Arrêter" takes the place of "Analyser !", so the second click of a double click on "Analyser !"
// lands on it: a click of the mouse within the double-click time of the start is that click, and
// does not stop the scan just started. On a slow machine it comes while the start is still
// servicing the queue, before the workers run: it is that click all the same.
//
// While a stop waits for the workers, or the end message is up (shown by the last completion
// notice, whose worker waits for it), no user can reach the button: it is greyed, or the window is
// under the box. A click sent to it all the same, by another program, does nothing: a stop from
// there would wait for a worker that waits for the handler under it, and hang the window.
void TFormQuorvex::OnStopButton() {
  if (StopHeld_ > 0) return;
  const LONG sinceStart = GetMessageTime() - ScanStartTime_;
  const bool byMouse = Application.CurrentMessage() == WM_LBUTTONUP;
  if (byMouse && sinceStart >= 0 && unsigned(sinceStart) < GetDoubleClickTime()) return;
  buttonArreterClick();
}

void TFormQuorvex::StopWorkers() {
  if (ScanVirusThread) ScanVirusThread->Stop();
  if (ScanSpywareThread) ScanSpywareThread->Stop();
}

void TFormQuorvex::buttonArreterClick() {
  const THold held(StopHeld_);
  Interrupted = true;
  StopWorkers();
  {
    // The workers end within a moment; meanwhile the button is greyed and the cursor waits.
    TStopping stopping(*buttonArreter);
    // Releasing waits for each worker while its hand-overs and completion notice still apply.
    ReleaseWorker(ScanVirusThread);
    ReleaseWorker(ScanSpywareThread);
  }
  buttonArreter->Hide();
  buttonGo->Show();
  SetBarsStill();
  Application.ProcessMessages();
}

void TFormQuorvex::ThreadDoneVirus() { ThreadDone(VirusRunning, *ProgressBar1); }

void TFormQuorvex::ThreadDoneSpyware() { ThreadDone(SpywareRunning, *ProgressBar2); }

void TFormQuorvex::ThreadDone(bool& running, TMarqueeBar& bar) {
  running = false;
  bar.SetAnimated(false);
  bar.SetPosition(0);
  if (VirusRunning || SpywareRunning) return;
  SetBarsStill();
  // Once the window is closing (the update notice may be up), no box appears over it.
  if (Closing_) return;
  const THold held(StopHeld_);
  Services().ShowMessage(Handle(), Interrupted ? "Analyse interrompue par l'utilisateur." : "Analyse terminée",
                         "Informations", MB_OK | MB_ICONINFORMATION);
}

void TFormQuorvex::SetBarsStill() {
  ProgressBar1->SetAnimated(false);
  ProgressBar2->SetAnimated(false);
  ProgressBar1->SetPosition(0);
  ProgressBar2->SetPosition(0);
}

TFormQuorvex::TState TFormQuorvex::State() const {
  if (buttonGo->Visible()) return TState::Idle;
  return VirusRunning || SpywareRunning ? TState::Scanning : TState::Finished;
}

void TFormQuorvex::AbandonWorkers() {
  Application.CloseHandOvers();
  for (std::unique_ptr<TWorkerThread>* worker : {&ScanVirusThread, &ScanSpywareThread}) {
    if (!*worker) continue;
    (*worker)->Stop();
    if ((*worker)->WaitFor(kAbandonWaitMs)) {
      worker->reset();
    } else {
      // Left to the end of the process, which is near; the object stays valid for its thread.
      worker->release()->Abandon();
    }
  }
}
