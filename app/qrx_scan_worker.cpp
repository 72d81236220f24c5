/*
 * Gives the two scan workers their main-window steps. Each step (status text, progress step,
 * threat row, removal mark) is wrapped in Synchronize, so it runs on the UI thread while the
 * worker waits for it.
 */
#include "qrx_scan_worker.h"

TScanWorker::TScanWorker(TScanRequest request)
    : Mode_(std::move(request.Mode)),
      AutomaticRemoval_(request.AutomaticRemoval),
      Targets_(std::move(request.Targets)) {}

void TScanWorker::ShowStatus() {
  Synchronize([this] {
    Targets_.ShowStatusText(StatusText);
    // The step advances inside the handed-over item, on the UI thread, and the subclass's
    // ProgressPosition turns it into a bar position.
    ++ProgressStep;
    Targets_.SetProgressPosition(ProgressPosition(ProgressStep));
  });
}

void TScanWorker::ShowClosingText(const std::string& text) {
  StatusText = text;
  // ShowStatus raises 18 to 19, which puts the virus bar at (19 % 20) * 5 = 95 and the spyware bar
  // at (19 % 5) * 20 = 80.
  ProgressStep = 18;
  ShowStatus();
}

int TScanWorker::AddThreatRow(const TMenace& threat, const std::string& objectText, const std::string& typeText,
                              const std::string& actionText) {
  // Stays 0 when Synchronize drops the item.
  int row = 0;
  Synchronize([&] { row = Targets_.AddThreatRow(threat, objectText, typeText, actionText); });
  return row;
}

void TScanWorker::MarkThreatRemoved(int row, const std::string& action) {
  Synchronize([&] { Targets_.MarkThreatRemoved(row, action); });
}
