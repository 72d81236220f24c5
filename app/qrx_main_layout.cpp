// The main window's making: the window itself, its bands and pages and the places of their
// widgets.
#include "qrx_main.h"

#include <algorithm>
#include <functional>

#include "Artwork.h"
#include "Fonts.h"
#include "Hints.h"
#include "Skin.h"
#include "qrx_application.h"

namespace {

// Registered as the window class by the constructor, then passed to CreateHandle under the same
// name.
const char kFormClass[] = "TFormQuorvex";
// The client area, not the outer window: CentredWindowRect adds the frame around it.
constexpr int kClientWidth = 606, kClientHeight = 558;
// The body is 558 - 83 = 475 high; CreateBody fits the page control above the 50-high band, so
// pages drawn 429 high are cut to 423.
constexpr int kHeaderHeight = 83, kBandHeight = 50, kPageHeight = 429;
constexpr COLORREF kBlue = RGB(0, 82, 204), kWhite = RGB(255, 255, 255), kBandColour = RGB(240, 240, 240);
constexpr COLORREF kNavy = RGB(0, 0, 128), kLime = RGB(0, 255, 0);
// Passed to both marquee bars of the results page.
constexpr int kMarqueeStepMs = 60;
// The lamp and the text of the dual-core notice in the header's top right corner.
constexpr POINT kLampPlace{414, 7}, kNoticeTextPlace{432, 3};
// Space the dual-core notice text keeps from the client area's right edge when
// PlaceDualProcessorNotice moves it.
constexpr int kNoticeMargin = 6;
// The option panels are wider than their first drawings (409 and 313) so that the 9-point
// captions of their radio buttons show whole.
constexpr int kScopePanelWidth = 480, kActionPanelWidth = 360;

// ShowDualProcessorNotice puts this text in Label4 when two or more logical processors are
// counted, and kShortNotice otherwise.
const char kLongNotice[] =
    "Afin d'optimiser au maximum la vitesse d'exécution, les analyses antivirus et antispyware sont effectuées en "
    "parallèle sur les 2 Cores de votre processeur.";
const char kShortNotice[] =
    "Afin d'optimiser au maximum la vitesse d'exécution, les analyses antivirus et antispyware sont effectuées en "
    "parallèle.";
// Shared by the web picture and the "Web" link of the bottom band.
const char kWebHint[] = "Informations et mises à jour";

TLabel::Look Heading() { return {DefaultFont(kFontBold), RGB(0, 0, 0), false}; }
TLabel::Look PageTitle() { return {GetFont("Tahoma", 12, kFontBold), kBlue, false}; }
TLabel::Look Question() { return {GetFont("Tahoma", 9, kFontBold), RGB(0, 0, 0), false}; }

// A heading followed by a rule that runs to the right edge of its page.
std::unique_ptr<TLabel> HeadingWithRule(TPanel& page, const std::string& text, int x, int y) {
  // The label is made first so that its measured bounds can fix where the rule starts.
  auto label = std::make_unique<TLabel>(page.Handle(), text, x, y, Heading());
  RECT bounds = label->BoundsInParent();
  // The rule runs from 8 px past the label to 16 px short of the page's client width: a label
  // ending at 150 on a 602-wide page gives a rule from 158 to 586, at y + 7.
  page.AddRule({bounds.right + 8, page.ClientSize().cx - 16, y + 7});
  return label;
}

// A question of an option page followed by its rule, which ends at `ruleRight` and starts where
// it is drawn only when the question leaves room: a wider font pushes it to the right.
std::unique_ptr<TLabel> QuestionWithRule(TPanel& page, const std::string& text, int y, int ruleLeft, int ruleRight) {
  auto label = std::make_unique<TLabel>(page.Handle(), text, 48, y, Question());
  // With ruleLeft 341 and a question ending at 350, the rule starts at 358; a question ending at
  // 300 leaves it at 341.
  page.AddRule({std::max(ruleLeft, int(label->BoundsInParent().right) + 8), ruleRight, y + 8});
  return label;
}

std::unique_ptr<TRadioButton> Radio(TPanel& panel, const std::string& text, int x, int y, bool first) {
  // Each radio button runs to 4 px short of its panel's right edge, so a long caption gets the
  // panel's whole width.
  auto radio = std::make_unique<TRadioButton>(panel.Handle(), text, x, y, panel.ClientSize().cx - x - 4, 20, first);
  radio->SetFont(GetFont("Tahoma", 9));
  return radio;
}

// What sets the two option pages apart: their texts and the places of their second question
// and of the rules after the questions.
struct TOptionsPageLook {
  const char* Title;
  const char* ScopeQuestion;
  // Where the first question's rule starts when the question leaves room; its right end is fixed
  // at 581.
  int ScopeRuleLeft;
  const char* ScopeChoices[2];
  const char* ActionQuestion;
  // The second question's top and the span of its rule, passed to QuestionWithRule.
  int ActionQuestionTop, ActionRuleLeft, ActionRuleRight;
};

// The widgets of an option page, by the names the form gives them.
struct TOptionsPageWidgets {
  // References to the form's own members, so CreateOptionsPage fills the form's fields; the struct
  // lives only for that call.
  std::unique_ptr<TPanel>& Page;
  std::unique_ptr<TLabel>& Title;
  std::unique_ptr<TLabel>& ScopeQuestion;
  std::unique_ptr<TLabel>& ActionQuestion;
  std::unique_ptr<TPanel>& ScopePanel;
  std::unique_ptr<TPanel>& ActionPanel;
  std::unique_ptr<TRadioButton>& FirstScope;
  std::unique_ptr<TRadioButton>& SecondScope;
  std::unique_ptr<TRadioButton>& RemoveChoice;
  std::unique_ptr<TRadioButton>& AskChoice;
  std::unique_ptr<TButton>& Validate;
  std::unique_ptr<TButton>& Cancel;
  std::unique_ptr<TButton>& Defaults;
};

// Run by the three buttons, in the order Validate, Cancel, Defaults.
struct TOptionsPageActions {
  std::function<void()> Validate, Cancel, Defaults;
};

// An option page: a title, two questions each answered by a pair of radio buttons, a rule and
// the three buttons.
void CreateOptionsPage(TPageControl& pages, const TOptionsPageLook& look, const TOptionsPageWidgets& w,
                       const TOptionsPageActions& actions) {
  // Made as a child of the page control, then added to it as a page.
  w.Page = std::make_unique<TPanel>(pages.Handle(), 0, 0, 602, kPageHeight, kWhite);
  w.Page->SetTag(kTagNoSkin);
  pages.AddPage(*w.Page);
  TPanel& page = *w.Page;
  HWND p = page.Handle();
  w.Title = std::make_unique<TLabel>(p, look.Title, 24, 24, PageTitle());
  // The first question sits at y 80, above the panel of its two choices at y 101.
  w.ScopeQuestion = QuestionWithRule(page, look.ScopeQuestion, 80, look.ScopeRuleLeft, 581);
  w.ScopePanel = std::make_unique<TPanel>(p, 75, 101, kScopePanelWidth, 81, kWhite);
  w.ScopePanel->SetTag(kTagNoSkin);
  w.FirstScope = Radio(*w.ScopePanel, look.ScopeChoices[0], 16, 16, true);
  w.SecondScope = Radio(*w.ScopePanel, look.ScopeChoices[1], 16, 44, false);
  w.ActionQuestion =
      QuestionWithRule(page, look.ActionQuestion, look.ActionQuestionTop, look.ActionRuleLeft, look.ActionRuleRight);
  w.ActionPanel = std::make_unique<TPanel>(p, 64, 228, kActionPanelWidth, 81, kWhite);
  w.ActionPanel->SetTag(kTagNoSkin);
  // Both option pages use the same two texts for the action choices.
  w.RemoveChoice = Radio(*w.ActionPanel, "Supprimer automatiquement le fichier infecté", 24, 16, true);
  w.AskChoice = Radio(*w.ActionPanel, "Vous laissez choisir l'action à effectuer", 24, 44, false);
  // A rule from x 20 to 570 at y 354, between the action panel and the buttons at y 370.
  page.AddRule({20, 20 + 550, 354});
  w.Validate = std::make_unique<TButton>(p, "&Valider", 104, 370, 75, 25, actions.Validate);
  w.Cancel = std::make_unique<TButton>(p, "&Annuler", 200, 370, 75, 25, actions.Cancel);
  w.Defaults = std::make_unique<TButton>(p, "&Défaut", 400, 370, 75, 25, actions.Defaults);
}

// Grows the client rectangle by the frame of the given styles, then centres it on the screen: if
// the frame makes the window 612 by 587 on a 1024 by 768 screen, it lands at x 206, y 90.
RECT CentredWindowRect(DWORD style, DWORD exStyle) {
  RECT r{0, 0, kClientWidth, kClientHeight};
  // FALSE: no menu bar is counted in the size.
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  const int width = r.right - r.left, height = r.bottom - r.top;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  return {x, y, x + width, y + height};
}

}  // namespace

// The shapes' bounds start above the header's top edge (y -5 and -2). Shape1's visibility follows
// the dual-core notice; Shape2 is shown in either case.
TFormQuorvexWidgets::TFormQuorvexWidgets()
    : Shape1(TShape::Kind::Rectangle, {406, -5, 406 + 202, -5 + 26}, kBlue, true),
      Shape2(TShape::Kind::Circle, {386, -2, 386 + 41, -2 + 24}, kBlue, false) {}

TFormQuorvex::TFormQuorvex(TScanWorkerFactory& workers, TDataLoader loadDataFiles)
    : Workers_(workers), LoadDataFiles_(std::move(loadDataFiles)) {
  // Set before the window exists; the destructor clears it only while it still points here.
  FormQuorvex = this;
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  RECT r = CentredWindowRect(style, WS_EX_CONTROLPARENT);
  RegisterWindowClass(kFormClass);
  // The window is owned by the application's window and placed at the centred rectangle.
  CreateHandle(kFormClass, kMainCaption, style, WS_EX_CONTROLPARENT, r.left, r.top, r.right - r.left, r.bottom - r.top,
               Application.Window());
  SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ProductIcon()));
  CreateHeader();
  CreateBody();
  // Runs once every widget of header and body exists; FormCreate may call it again, with false, on
  // a newer system.
  ApplySkin(Handle(), true);
  // FormCreate calls the data loader last, so an error from the loader leaves the widgets already
  // set up; the catches keep the constructor from throwing.
  try {
    FormCreate();
  } catch (const std::exception& error) {
    Application.ShowException(error);
  } catch (...) {
    Application.ShowException(UnknownError());
  }
}

void TFormQuorvex::CreateHeader() {
  // The header takes the system's button-face colour.
  Header = std::make_unique<TPanel>(Handle(), 0, 0, kClientWidth, kHeaderHeight, GetSysColor(COLOR_BTNFACE));
  HWND band = Header->Handle();
  Header->AddShape(Shape1);
  Header->AddShape(Shape2);
  Image1 = std::make_unique<TPicture>(band, 16, 8, 32, 32, nullptr, ProductIcon());
  Label1 = std::make_unique<TLabel>(band, "Quorvex détecte et supprime les virus et spywares.", 56, 16, Heading());
  // Holds the dual-core or short notice, set by ShowDualProcessorNotice; its size is fixed at 401
  // by 26.
  Label4 = std::make_unique<TLabel>(band, "", 56, 41, TLabel::Look{nullptr, RGB(0, 0, 0), true}, 401, 26);
  // Both scan buttons share one place; FormCreate hides the stop button, and buttonGoClick swaps
  // them.
  buttonGo = std::make_unique<TButton>(band, "&Analyser !", 472, 40, 89, 25, [this] { buttonGoClick(); });
  // Goes through OnStopButton, not buttonArreterClick, so the double-click and held-stop checks
  // apply.
  buttonArreter = std::make_unique<TButton>(band, "&Arrêter", 472, 40, 89, 25, [this] { OnStopButton(); });
  Led = std::make_unique<TLamp>(band, kLampPlace.x, kLampPlace.y, 12, 8, kLime);
  Led->SetTag(kTagNoSkin);
  // The lamp and its text stay hidden until ShowDualProcessorNotice shows them.
  Led->Hide();
  Label6 = std::make_unique<TLabel>(band, "Processeur Dual Core détecté", kNoticeTextPlace.x, kNoticeTextPlace.y,
                                    TLabel::Look{DefaultFont(kFontBold), kWhite, false});
  SetHint(Label6->Handle(),
          "Un processeur Dual Core a été détecté dans votre ordinateur et sera utilisé pour optimiser l'analyse.");
  Label6->Hide();
  // Runs after Label6 exists, since its measured width decides the shift.
  PlaceDualProcessorNotice();
}

// The lamp and its text keep their places unless the text would reach the window's edge (a font
// wider than the one they were placed with): then both move left together, the lamp clear of it.
void TFormQuorvex::PlaceDualProcessorNotice() {
  const int textWidth = Label6->ClientSize().cx;
  // With the text at 432 and 180 px wide, 612 passes 606 - 6 = 600 by 12: the lamp goes to 402 and
  // the text to 420; a 160-px text gives a shift of 0.
  const int shift = std::max(0, int(kNoticeTextPlace.x) + textWidth - (kClientWidth - kNoticeMargin));
  Led->MoveTo(kLampPlace.x - shift, kLampPlace.y);
  Label6->MoveTo(kNoticeTextPlace.x - shift, kNoticeTextPlace.y);
}

void TFormQuorvex::CreateBody() {
  const int bodyHeight = kClientHeight - kHeaderHeight;
  // The body fills the client area below the header and has a frame.
  Body = std::make_unique<TPanel>(Handle(), 0, kHeaderHeight, kClientWidth, bodyHeight, kWhite, TPanel::kFrame);
  Body->SetTag(kTagNoSkin);
  // The bottom band lies over the foot of the pages: their container ends where the band
  // begins, so that the band, made after it, shows whole and comes after the pages for Tab.
  const int bandTop = bodyHeight - 1 - kBandHeight;
  // With a body 475 high, bandTop is 424, so the page control is min(429, 423) = 423 high.
  xpPageControl2 = std::make_unique<TPageControl>(Body->Handle(), 1, 1, 602, std::min(kPageHeight, bandTop - 1));
  xpPageControl2->SetTag(kTagNoSkin);
  CreateResultsPage();
  CreateAntivirusPage();
  CreateAntispywarePage();
  CreateBottomBand();
}

void TFormQuorvex::CreateResultsPage() {
  // Each page is 602 wide, the same width as the page control.
  xpTabSheet1 = std::make_unique<TPanel>(xpPageControl2->Handle(), 0, 0, 602, kPageHeight, kWhite);
  xpTabSheet1->SetTag(kTagNoSkin);
  xpPageControl2->AddPage(*xpTabSheet1);
  TPanel& page = *xpTabSheet1;
  HWND p = page.Handle();
  // The three headings sit at y 16, 136 and 256, each with a status line and a bar or the grid
  // below it.
  Label2 = HeadingWithRule(page, "Analyse antivirus", 20, 16);
  // Opens the antivirus option page; the one at y 150 opens the antispyware page.
  URLConfigAntivirus = std::make_unique<TLinkLabel>(p, "Configuration", 512, 30, [this] { URLConfigAntivirusClick(); });
  // Filled by the antivirus worker through Targets; cleared by FormCreate.
  VFichierCourant = std::make_unique<TLabel>(p, "", 48, 53, TLabel::Look{}, 540, 14);
  ProgressBar1 = std::make_unique<TMarqueeBar>(p, 56, 88, 521, 17, kNavy, kMarqueeStepMs);
  Label3 = HeadingWithRule(page, "Analyse antispyware", 19, 136);
  URLConfigAntispyware =
      std::make_unique<TLinkLabel>(p, "Configuration", 512, 150, [this] { URLConfigAntispywareClick(); });
  SElementCourant = std::make_unique<TLabel>(p, "", 48, 171, TLabel::Look{}, 540, 14);
  ProgressBar2 = std::make_unique<TMarqueeBar>(p, 56, 200, 521, 17, kNavy, kMarqueeStepMs);
  Label5 = HeadingWithRule(page, "Elements infectés détectés", 21, 256);
  // Makes Grid, which ClearResultsGrid then fills with its header row and empty rows.
  CreateResultsGrid(p, 49, 288, 502, 121);
  // To the right of the grid; removes the rows ticked in it.
  buttonSupprimer =
      std::make_unique<TPictureButton>(p, 555, 325, 43, 49, DeletePicture(), [this] { buttonSupprimerClick(); });
  SetHint(buttonSupprimer->Handle(), "Supprimer les fichiers infectés sélectionnés");
}

void TFormQuorvex::CreateAntivirusPage() {
  // The first question's rule starts at 341; the second question sits at y 208 with its rule from
  // 416 to 577.
  const TOptionsPageLook look{"Configuration de l'analyse antivirus",
                              "Quel type d'analyse souhaitez vous effectuer ?",
                              341,
                              {"Analyse rapide : scan uniquement les fichiers systèmes et à risque",
                               "Analyse complète : scan tous les fichiers"},
                              "Quand un fichier infecté est détecté, Quorvex doit :",
                              208,
                              416,
                              577};
  CreateOptionsPage(*xpPageControl2, look,
                    {xpTabSheet2, Label8, Label9, Label10, Panel2, Panel3, RadioAnalyseRapide, RadioAnalyseComplete,
                     RadioSupprimerVirus, RadioChoisir, Button2, Button3, Button4},
                    {[this] { Button2Click(); }, [this] { Button3Click(); }, [this] { Button4Click(); }});
}

void TFormQuorvex::CreateAntispywarePage() {
  // The antispyware page puts its second question at y 200, with both rules starting at 424.
  const TOptionsPageLook look{
      "Configuration de l'analyse antispyware",
      "Quel type d'analyse antispyware souhaitez vous effectuer ?",
      424,
      {"Analyse de la base de registres uniquement", "Analyse de la base de registres et des fichiers"},
      "Quand un spyware est détecté, Quorvex doit :",
      200,
      424,
      581};
  CreateOptionsPage(*xpPageControl2, look,
                    {xpTabSheet3, Label11, Label12, Label7, Panel4, Panel5, RadioRegistry, RadioRegistryAndFiles,
                     RadioSupprimerSpyware, RadioChoisirSpyware, Button5, Button6, Button7},
                    {[this] { Button5Click(); }, [this] { Button6Click(); }, [this] { Button7Click(); }});
}

void TFormQuorvex::CreateBottomBand() {
  const int bodyHeight = kClientHeight - kHeaderHeight;
  // Placed at y 475 - 1 - 50 = 424, the same bandTop where the page control ends, and inset 1 px
  // on each side inside the body's frame.
  Panel1 = std::make_unique<TPanel>(Body->Handle(), 1, bodyHeight - 1 - kBandHeight, kClientWidth - 2, kBandHeight,
                                    kBandColour);
  HWND band = Panel1->Handle();
  Image3 = std::make_unique<TPicture>(band, 5, 8, 210, 40, MakerLogo());
  Image3->SetOnClick([this] { Image3Click(); }, true);
  SetHint(Image3->Handle(), "Plus d'informations sur Tessaron");
  // Posts WM_CLOSE, so closing takes the same path as the window's close box.
  Button1 = std::make_unique<TButton>(band, "&Fermer", 264, 14, 75, 25, [this] { Button1Click(); });
  Image2 = std::make_unique<TPicture>(band, 548, 23, 16, 16, WebIcon());
  SetHint(Image2->Handle(), kWebHint);
  URLLabel1 = std::make_unique<TLinkLabel>(band, "Web", 568, 24, [this] { URLLabel1Click(); });
  SetHint(URLLabel1->Handle(), kWebHint);
}

// When dual, the lamp, its text and the rectangle show; otherwise they are hidden.
void TFormQuorvex::ShowDualProcessorNotice(bool dual) {
  Label6->Show(dual);
  Led->Show(dual);
  Shape1.SetVisible(dual, Header->Handle());
  Shape2.SetVisible(true, Header->Handle());
  Label4->SetCaption(dual ? kLongNotice : kShortNotice);
}
