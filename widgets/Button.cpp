/*
 * Wraps system BUTTON controls. TPushButton takes the notifications that the parent reflects back:
 * a click runs the stored callback, and WM_DRAWITEM goes to DrawItem. TButton is a push button
 * that switches between the system look and an owner-drawn look by changing its style type.
 * TRadioButton wraps auto radio buttons that take the background of a TPanel parent.
 * ClickFocusedButtonOnEnter is a message-loop filter that turns Enter on a focused push button
 * into a click.
 */
#include "Button.h"

#include "Fonts.h"
#include "Gdi.h"
#include "Panel.h"

TButton::TButton(HWND parent, const std::string& text, int x, int y, int width, int height,
                 std::function<void()> onClick)
    : TPushButton(std::move(onClick)) {
  // The font can be set only once the window exists, so it comes after CreateHandle.
  CreateHandle("BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, x, y, width, height, parent);
  SetFont(DefaultFont());
}

// BM_CLICK makes the control send BN_CLICKED, which returns through HandleReflected to the
// callback, so a programmatic click takes the same path as a real one.
void TButton::Click() { SendMessageW(Handle(), BM_CLICK, 0, 0); }

void TButton::SetSkinned(bool skinned) {
  Skinned_ = skinned;
  // The type bits are cleared first, because owner-draw and push-button values cannot simply be
  // OR-ed together. Invalidate then repaints in the new look.
  LONG style = GetWindowLongW(Handle(), GWL_STYLE) & ~BS_TYPEMASK;
  SetWindowLongW(Handle(), GWL_STYLE, style | (skinned ? BS_OWNERDRAW : BS_PUSHBUTTON));
  Invalidate();
}

bool TPushButton::HandleReflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Returning true with a result marks the message handled. Any other message returns false for
  // default handling.
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    if (OnClick_) OnClick_();
    result = 0;
    return true;
  }
  if (message == WM_DRAWITEM) {
    DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    // TRUE tells the owner that the item was drawn.
    result = TRUE;
    return true;
  }
  return false;
}

// The skinned look: a flat face in a blue frame, darker while pressed.
void TButton::DrawItem(const DRAWITEMSTRUCT& item) {
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  RECT area = item.rcItem;
  FillSolid(item.hDC, area, pressed ? RGB(200, 216, 240) : RGB(236, 242, 252));
  TBrush frame(CreateSolidBrush(RGB(0, 82, 204)));
  FrameRect(item.hDC, &area, frame.get());
  TSelection font(item.hDC, DefaultFont());
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, GetSysColor(COLOR_BTNTEXT));
  // While keyboard cues are hidden, DT_HIDEPREFIX keeps the mnemonic underline off but still
  // consumes the ampersand.
  const UINT hidePrefix = (item.itemState & ODS_NOACCEL) ? DT_HIDEPREFIX : 0;
  PaintText(item.hDC, Text(), area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | hidePrefix);
  if (item.itemState & ODS_FOCUS) {
    // The focus outline sits 3 pixels inside the frame.
    InflateRect(&area, -3, -3);
    DrawFocusRect(item.hDC, &area);
  }
}

TRadioButton::TRadioButton(HWND parent, const std::string& text, int x, int y, int width, int height,
                           bool firstOfGroup) {
  // WS_GROUP on the first button starts a new group for the dialog manager's arrow-key moves.
  CreateHandle("BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON | (firstOfGroup ? WS_GROUP : 0),
               0, x, y, width, height, parent);
  SetTag(kTagNoSkin);
}

bool TRadioButton::Checked() const { return SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TRadioButton::Check() {
  // Starting from this button, GW_HWNDFIRST reaches the first child of the same parent. Every auto
  // radio sibling is unchecked, whatever group its WS_GROUP marks.
  for (HWND sibling = GetWindow(Handle(), GW_HWNDFIRST); sibling != nullptr;
       sibling = GetWindow(sibling, GW_HWNDNEXT)) {
    if (sibling != Handle() && (GetWindowLongW(sibling, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
      SendMessageW(sibling, BM_SETCHECK, BST_UNCHECKED, 0);
  }
  SendMessageW(Handle(), BM_SETCHECK, BST_CHECKED, 0);
}

void TRadioButton::Click() { SendMessageW(Handle(), BM_CLICK, 0, 0); }

// Radio buttons take the colour of the panel they sit on.
bool TRadioButton::HandleReflected(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
  if (message != WM_CTLCOLORSTATIC && message != WM_CTLCOLORBTN) return false;
  // Only a parent known as a TPanel lends its colours. Any other parent returns false and keeps
  // the system colours.
  auto* panel = dynamic_cast<TPanel*>(FromHandle(GetParent(Handle())));
  if (panel == nullptr) return false;
  SetBkColor(reinterpret_cast<HDC>(wParam), panel->Colour());
  // The returned brush paints the button's background.
  result = reinterpret_cast<LRESULT>(panel->Brush());
  return true;
}

bool ClickFocusedButtonOnEnter(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || msg.wParam != VK_RETURN) return false;
  HWND focus = GetFocus();
  wchar_t className[16] = {};
  // The class name is compared case-insensitively. A name longer than the buffer is cut and then
  // fails the match.
  if (focus == nullptr || GetClassNameW(focus, className, 16) == 0 || lstrcmpiW(className, L"Button") != 0)
    return false;
  const LONG type = GetWindowLongW(focus, GWL_STYLE) & BS_TYPEMASK;
  // Radio buttons and check boxes are not clicked. A true return tells the loop that the key was
  // used up.
  if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_OWNERDRAW) return false;
  SendMessageW(focus, BM_CLICK, 0, 0);
  return true;
}
