#pragma once
// What the main window gives each scan worker, and what the two scan workers share: their
// settings, the status hand-over with its progress step, and the closing text.
#include <functional>
#include <string>

#include "qrx_menaces_liste.h"
#include "qrx_worker.h"

// The main window's targets of one worker: its status line, its progress bar and the results
// grid. They run on the UI thread only, through the worker's hand-over.
struct TScanTargets {
  std::function<void(const std::string&)> ShowStatusText;
  std::function<void(int)> SetProgressPosition;
  // Stores the threat, appends its row (object, type, action texts) and returns the row number.
  std::function<int(const TMenace&, const std::string&, const std::string&, const std::string&)> AddThreatRow;
  // Shows a row as removed, with the action text given.
  std::function<void(int, const std::string&)> MarkThreatRemoved;
};

// The action texts of a removed row: the threat gone, or only the registration of a spyware
// whose server file Windows or other programs need.
inline constexpr char kRemovedAction[] = "SUPPRIME";
inline constexpr char kRegistrationRemovedAction[] = "enregistrement supprimé";

struct TScanRequest {
  std::string Mode;
  bool AutomaticRemoval = false;
  TScanTargets Targets;
};

class TScanWorker : public TWorkerThread {
 public:
  // The Windows folder with its closing separator; empty when the system cannot say.
  using TFolderSource = std::function<std::string()>;

  explicit TScanWorker(TScanRequest request);

  const std::string& Mode() const { return Mode_; }
  bool AutomaticRemoval() const { return AutomaticRemoval_; }

 protected:
  // Hands StatusText over to the status line, steps the bar, and waits until both are shown.
  void ShowStatus();
  // The last status: the closing text, with the step that leaves the bar at its final place.
  void ShowClosingText(const std::string& text);
  // The results grid through the hand-over. AddThreatRow returns the new row's number, or 0
  // when the hand-over was dropped (the main window is gone).
  int AddThreatRow(const TMenace& threat, const std::string& objectText, const std::string& typeText,
                   const std::string& actionText);
  void MarkThreatRemoved(int row, const std::string& action = kRemovedAction);
  // Where the bar stands after `step` status texts: a sign of activity, not of the share done.
  virtual int ProgressPosition(int step) const = 0;

  std::string StatusText;
  int ProgressStep = 0;
  int ThreatsFound = 0;

 private:
  std::string Mode_;
  bool AutomaticRemoval_;
  TScanTargets Targets_;
};
