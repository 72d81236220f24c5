// The main window's life: what it shows at its start, the page links and buttons, and its close.
#include "qrx_main.h"

#include "Skin.h"
#include "qrx_MiseAjourDlg.h"
#include "qrx_application.h"
#include "qrx_services.h"
#include "qrx_weblinks.h"

TFormQuorvex* FormQuorvex = nullptr;

TFormQuorvex::~TFormQuorvex() {
  AbandonWorkers();
  if (FormQuorvex == this) FormQuorvex = nullptr;
}

void TFormQuorvex::FormCreate() {
  xpPageControl2->ShowPage(*xpTabSheet1);
  for (TMarqueeBar* bar : {ProgressBar1.get(), ProgressBar2.get()}) {
    bar->SetAnimated(false);
    bar->SetPosition(0);
  }
  Skinned = Services().OsMajorVersion() < 6;
  if (!Skinned) ApplySkin(Handle(), false);
  ThreatCount = 0;
  ShowDualProcessorNotice(Services().LogicalProcessorCount() >= 2);
  Button4Click();
  Button7Click();
  buttonArreter->Hide();
  buttonGo->Show();
  ProgressBar1->SetPosition(0);
  ProgressBar2->SetPosition(0);
  VFichierCourant->SetText("");
  SElementCourant->SetText("");
  ClearResultsGrid();
  // An error raised here ends FormCreate: after a bad signature the database is not loaded.
  if (LoadDataFiles_) LoadDataFiles_();
}

void TFormQuorvex::Button1Click() { PostMessageW(Handle(), WM_CLOSE, 0, 0); }

void TFormQuorvex::FormClose() {
  const TCalendarDate today = Services().LocalDate();
  const bool afterCutOff =
      today.Year != 2008 ? today.Year > 2008 : (today.Month != 4 ? today.Month > 4 : today.Day > 1);
  if (afterCutOff && MiseAJourDlg != nullptr) MiseAJourDlg->ShowModal(Handle());
}

void TFormQuorvex::URLConfigAntivirusClick() { xpPageControl2->ShowPage(*xpTabSheet2); }
void TFormQuorvex::URLConfigAntispywareClick() { xpPageControl2->ShowPage(*xpTabSheet3); }
void TFormQuorvex::Button2Click() { xpPageControl2->ShowPage(*xpTabSheet1); }
void TFormQuorvex::Button3Click() { xpPageControl2->ShowPage(*xpTabSheet1); }
void TFormQuorvex::Button5Click() { xpPageControl2->ShowPage(*xpTabSheet1); }
void TFormQuorvex::Button6Click() { xpPageControl2->ShowPage(*xpTabSheet1); }

void TFormQuorvex::Button4Click() {
  RadioAnalyseRapide->Check();
  RadioChoisir->Check();
}

void TFormQuorvex::Button7Click() {
  RadioRegistryAndFiles->Check();
  RadioChoisirSpyware->Check();
}

void TFormQuorvex::URLLabel1Click() { Services().OpenWebPage(Handle(), kProductPageAddress); }
void TFormQuorvex::Image3Click() { Services().OpenWebPage(Handle(), kMakerPageAddress); }

LRESULT TFormQuorvex::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      Closing_ = true;
      // Closing stops the scan at once, so that it has ended, its temporary files with it, by
      // the time the window goes.
      StopWorkers();
      FormClose();
      DestroyWindow(Handle());
      return 0;
    case WM_DESTROY:
      Closing_ = true;
      AbandonWorkers();
      PostQuitMessage(0);
      return 0;
    default: return TWindow::HandleMessage(message, wParam, lParam);
  }
}
