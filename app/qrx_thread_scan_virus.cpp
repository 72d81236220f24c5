/*
 * Runs the antivirus scan and reports its results to the main window. Execute picks the root and
 * hands the walk to TVirusWalk. Its hooks route stop checks, status texts and infections back
 * through the base worker's hand-over. When the walk ends, Execute builds the closing text from
 * ThreatsFound and the walk's count of items it could not scan entirely.
 */
#include "qrx_thread_scan_virus.h"

#include <utility>

#include "KnownFolders.h"
#include "qrx_virus_walk.h"
#include "tns_scan.h"

ScanVirus::ScanVirus(TScanRequest request, TFolderSource windowsFolder)
    : TScanWorker(std::move(request)), WindowsFolder_(std::move(windowsFolder)) {}

std::string ScanVirus::GetWindowsFolder() {
  std::string folder = QrxPlatform::WindowsFolder();
  if (folder.empty()) return "?";
  // The string is known to be non-empty here, so pop_back is always valid.
  folder.pop_back();  // without its closing separator
  return folder;
}

std::string ScanVirus::ScanRoot() const {
  if (Mode() != "RAPIDE") return "C:\\";
  const std::string folder = WindowsFolder_();
  // An unknown folder gives "?\\", a root the walk cannot enter.
  return folder.empty() ? "?\\" : folder;
}

void ScanVirus::Execute() {
  ScanFrom(ScanRoot());
  std::string text = ThreatsFound > 0 ? "L'analyse antivirus est terminée. Des fichiers infectés ont été détectés."
                                      : "L'analyse antivirus est terminée. Aucun fichier infecté n'a été détecté.";
  if (NotFullyScanned > 0) {
    text += ' ';
    text += NotFullyScannedSentence(NotFullyScanned);
  }
  ShowClosingText(text);
}

std::string ScanVirus::NotFullyScannedSentence(int count) {
  // Singular sentence for exactly one file; any other count takes the plural form.
  if (count == 1) return "1 fichier n'a pas pu être analysé entièrement.";
  std::string sentence = std::to_string(count);
  sentence += " fichiers n'ont pas pu être analysés entièrement.";
  return sentence;
}

void ScanVirus::ScanFrom(const std::string& root) {
  TVirusScanHooks hooks;
  hooks.StopRequested = [this] { return StopRequested(); };
  hooks.ShowStatus = [this](const std::string& text) {
    StatusText = text;
    ShowStatus();
  };
  // File scanning calls the engine directly on the worker thread; only status texts and finds go
  // through the hand-over.
  hooks.ScanFile = ScanFileWithEngine;
  hooks.ReportInfection = [this](const TVirusFind& find) { ReportInfection(find); };
  TVirusScanOptions options;
  options.AutoDelete = AutomaticRemoval();
  TVirusWalk walk(std::move(hooks), options);
  walk.WalkFolder(root);
  // Read after WalkFolder returns, so Execute sees the final count.
  NotFullyScanned = walk.NotFullyScanned();
}

void ScanVirus::ReportInfection(const TVirusFind& find) {
  ++ThreatsFound;
  // Without automatic removal the row offers "supprimer". With it, a removed find gets an empty
  // text, which MarkThreatRemoved below then replaces. A find that could not be removed gets
  // "suppression échouée".
  const char* action = !AutomaticRemoval() ? "supprimer" : find.Removed ? "" : "suppression échouée";
  TMenace threat;
  threat.ThreatKind = InfectedFileThreat;
  threat.Path = find.ObjectPath;
  const int row = AddThreatRow(threat, find.ObjectPath, "Virus " + find.VirusName, action);
  // A removal that failed keeps its row ticked for a later removal by hand.
  if (find.Removed) MarkThreatRemoved(row);
}
