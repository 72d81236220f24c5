/*
 * Implements the helpers the window tests stand on. Recording services log each message box and
 * answer OK. Steered workers hand numbered status texts to the UI thread. The factory records each
 * request's options before making a worker. The message pump waits for a condition under a scaled
 * timeout.
 */
#include "app_test_support.h"

#include "../timeout_scale.h"

// The form keeps its widgets to itself; the tests look at them and press them as a user would.
TFormQuorvexWidgets& WidgetsOf(TFormQuorvex& form) { return form; }

int TRecordingServices::ShowMessage(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
  Boxes.push_back({text, caption, flags, owner});
  // OnBox runs after the box is recorded, so it already finds it in Boxes.
  if (OnBox) OnBox(Boxes.back());
  return IDOK;
}

void TSteeredWorker::Execute() {
  // With a limit of 2 the worker hands over "pas 0" and "pas 1", then ends; kUntilStopped loops
  // until a stop.
  for (int n = 0; Limit_ == TSteeredFactory::kUntilStopped || n < Limit_; ++n) {
    if (StopRequested()) break;
    Synchronize([this, n] {
      Request.Targets.ShowStatusText("pas " + std::to_string(n));
      ++Applied;
    });
    Sleep(1);
  }
}

std::unique_ptr<TWorkerThread> TSteeredFactory::CreateScanVirus(TScanRequest request) {
  VirusModes.push_back(request.Mode);
  VirusRemoval.push_back(request.AutomaticRemoval);
  auto worker = std::make_unique<TSteeredWorker>(std::move(request), VirusHandOvers);
  LastVirus = worker.get();
  return worker;
}

std::unique_ptr<TWorkerThread> TSteeredFactory::CreateScanSpyware(TScanRequest request) {
  SpywareModes.push_back(request.Mode);
  SpywareRemoval.push_back(request.AutomaticRemoval);
  auto worker = std::make_unique<TSteeredWorker>(std::move(request), SpywareHandOvers);
  LastSpyware = worker.get();
  return worker;
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const DWORD start = GetTickCount(), bound = static_cast<DWORD>(ScaledMs(timeoutMs));
  while (!done()) {
    // Unsigned subtraction keeps elapsed time correct across a tick-count wraparound.
    if (GetTickCount() - start > bound) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

std::wstring WindowTextOf(HWND window) {
  // The +1 leaves room for the terminating null; resize then trims to the characters actually
  // copied.
  std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
  text.resize(GetWindowTextW(window, text.data(), static_cast<int>(text.size())));
  return text;
}

void PumpFor(DWORD ms) {
  const DWORD start = GetTickCount();
  PumpUntil([&] { return GetTickCount() - start >= ms; }, ms + 1000);
}
