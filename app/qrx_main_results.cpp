// The results list and the removal of the threats ticked in it.
#include "qrx_main.h"

#include "FileSystem.h"
#include "Fonts.h"
#include "qrx_menaces_liste.h"
#include "qrx_services.h"
#include "qrx_spyware_removal.h"

namespace {

// The results grid: a header row over rows of threats.
constexpr int kGridColumnWidths[] = {19, 257, 92, 113};
constexpr int kGridRowHeight = 21;
constexpr int kGridEmptyRows = 9;
constexpr COLORREF kGridHeaderColour = RGB(128, 128, 128), kRemovedColour = RGB(255, 0, 0);
constexpr int kCheckColumn = 0, kObjectColumn = 1, kTypeColumn = 2, kActionColumn = 3;

// An infected file goes with one plain deletion; any other threat is a spyware registration.
TSpywareRemoval RemoveThreat(const TMenace& threat) {
  if (threat.ThreatKind != InfectedFileThreat) return RemoveSpywareEntry(threat.BhoEntry);
  return QrxPlatform::RemoveFile(threat.Path) ? TSpywareRemoval::Removed : TSpywareRemoval::Failed;
}

}  // namespace

void TFormQuorvex::CreateResultsGrid(HWND page, int x, int y, int width, int height) {
  Grid = std::make_unique<TGrid>(page, x, y, width, height,
                                 std::vector<int>(std::begin(kGridColumnWidths), std::end(kGridColumnWidths)),
                                 kGridRowHeight, kGridHeaderColour);
  Grid->SetColumnEllipsis(kObjectColumn, TEllipsis::Path);  // the objects are mostly paths
}

void TFormQuorvex::ClearResultsGrid() {
  Grid->SetRowCount(1 + kGridEmptyRows);
  Grid->ClearCells();
  Grid->ScrollToRow(1);
  Grid->SetCellText(kObjectColumn, 0, "Objet");
  Grid->SetCellText(kTypeColumn, 0, "Type");
  Grid->SetCellText(kActionColumn, 0, "Action conseillée");
  for (int col : {kObjectColumn, kTypeColumn, kActionColumn}) Grid->SetCellAlignment(col, 0, TAlignment::Centre);
}

int TFormQuorvex::AddThreatRow(const TMenace& threat, const std::string& objectText, const std::string& typeText,
                               const std::string& actionText) {
  const int row = ++ThreatCount;
  Menaces.Store(row - 1, threat);
  if (row >= Grid->RowCount()) Grid->SetRowCount(row + 1);
  Grid->AddCheckBox(kCheckColumn, row);
  Grid->SetCellText(kObjectColumn, row, objectText);
  Grid->SetCellText(kTypeColumn, row, typeText);
  Grid->SetCellText(kActionColumn, row, actionText);
  Grid->SetCellAlignment(kTypeColumn, row, TAlignment::Centre);
  Grid->SetCellAlignment(kActionColumn, row, TAlignment::Centre);
  // Shown now, while the workers keep the UI thread busy; only a row in view is drawn.
  UpdateWindow(Grid->Handle());
  return row;
}

void TFormQuorvex::MarkThreatRemoved(int row, const std::string& action) {
  // A row number that no hand-over could have given (a dropped one is 0) changes nothing.
  if (row < 1 || row >= Grid->RowCount()) return;
  Grid->SetCellFontStyle(kObjectColumn, row, kFontStrikeOut);
  Grid->SetCellFontName(kActionColumn, row, "Arial");
  Grid->SetCellFontColour(kActionColumn, row, kRemovedColour);
  Grid->SetCellText(kActionColumn, row, action);
  Grid->RemoveCheckBox(kCheckColumn, row);
}

void TFormQuorvex::buttonSupprimerClick() {
  int selected = 0;
  bool allRemoved = true;
  for (int row = 1; row <= ThreatCount; ++row) {
    const TGridCell& box = Grid->Cell(kCheckColumn, row);
    if (!box.HasCheckBox || !box.Ticked) continue;
    // A row that could not be removed stays as it is, ticked, for another try.
    switch (RemoveThreat(Menaces[row - 1])) {
      case TSpywareRemoval::Removed: MarkThreatRemoved(row); break;
      case TSpywareRemoval::RegistrationRemoved: MarkThreatRemoved(row, kRegistrationRemovedAction); break;
      case TSpywareRemoval::Failed: allRemoved = false; break;
    }
    ++selected;
  }
  if (selected == 0) {
    Services().ShowMessage(Handle(),
                           "Aucun élément à supprimer n'est sélectionné.\r\r"
                           "Sélectionnez les éléments à supprimer dans la liste.",
                           "Sélection vide", MB_OK | MB_ICONERROR);
  } else if (allRemoved) {
    Services().ShowMessage(Handle(), "Les éléments nuisibles ont été supprimés", "Informations",
                           MB_OK | MB_ICONINFORMATION);
  } else {
    // Saying "removed" after a failure would report it as a success.
    Services().ShowMessage(Handle(), "Certains éléments n'ont pas pu être supprimés. Ils restent cochés dans la liste.",
                           "Informations", MB_OK | MB_ICONWARNING);
  }
}
