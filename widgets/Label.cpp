/*
 * Paints a label's text over its parent's background in its font and colour, and resizes the label
 * each time its text is set. TLinkLabel keeps this painting but swaps in an underlined font while
 * hovered, adds a focus frame, and lets its TClickable see every message first.
 */
#include "Label.h"

#include <algorithm>

#include "Fonts.h"
#include "Gdi.h"

namespace {
const char kLabelClass[] = "QrxLabel";

UINT TextFormat(bool wordWrap) { return DT_NOPREFIX | (wordWrap ? DT_WORDBREAK : DT_SINGLELINE); }
}  // namespace

TLabel::TLabel(HWND parent, const std::string& text, int x, int y, Look look, int width, int height)
    : Look_(look), AutoSize_(width == 0) {
  if (Look_.Font == nullptr) Look_.Font = DefaultFont();
  RegisterWindowClass(kLabelClass);
  CreateHandle(kLabelClass, text, WS_CHILD | WS_VISIBLE, 0, x, y, width, height, parent);
  // FitText measures through the window's own DC, so it runs only after CreateHandle.
  FitText();
}

void TLabel::SetCaption(const std::string& text) {
  SetText(text);
  FitText();
}

void TLabel::FitText() {
  if (AutoSize_) {
    FitToText();
  } else if (Look_.WordWrap) {
    GrowToWrappedText();
  }
}

// A wrapped text that needs more lines than the label has room for makes the label taller, as
// fonts of some systems are wider than those the layout was drawn with.
void TLabel::GrowToWrappedText() {
  RECT area;
  GetClientRect(Handle(), &area);
  // Starting from the client area makes DT_CALCRECT wrap at the label's present width and report
  // the height the lines need in bottom.
  RECT needed = area;
  HDC dc = GetDC(Handle());
  {
    TSelection font(dc, PaintFont());
    PaintText(dc, Text(), needed, TextFormat(true) | DT_CALCRECT);
  }
  ReleaseDC(Handle(), dc);
  if (needed.bottom > area.bottom)
    SetWindowPos(Handle(), nullptr, 0, 0, area.right, needed.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TLabel::FitToText() {
  HDC dc = GetDC(Handle());
  SIZE size{0, 0};
  TEXTMETRICW metrics;
  {
    TSelection font(dc, PaintFont());
    size = MeasureText(dc, Text());
    GetTextMetricsW(dc, &metrics);
  }
  size.cy = metrics.tmHeight;  // an empty label keeps the height of a line
  ReleaseDC(Handle(), dc);
  // A text wider than the room left in its container moves left rather than lose its end.
  RECT place = BoundsInParent(), room;
  GetClientRect(GetParent(Handle()), &room);
  // For a label at left 300 in a container 400 wide, with text 150 wide: min(300, 400 - 2 - 150) =
  // 248, so it moves left to 248; max keeps it at 0 or more when the text is wider than the room.
  const int x = std::max(0L, std::min(place.left, room.right - 2 - size.cx));
  SetWindowPos(Handle(), nullptr, x, place.top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TLabel::Paint(HDC dc) {
  PaintParentBackground(Handle(), dc);
  RECT area;
  GetClientRect(Handle(), &area);
  TSelection font(dc, PaintFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, Look_.Colour);
  PaintText(dc, Text(), area, TextFormat(Look_.WordWrap));
}

TLinkLabel::TLinkLabel(HWND parent, const std::string& text, int x, int y, std::function<void()> onClick)
    : TLabel(parent, text, x, y, Look{DefaultFont(), kLinkColour, false}) {
  Click_.Attach(Handle(), std::move(onClick));
}

void TLinkLabel::Paint(HDC dc) {
  TLabel::Paint(dc);
  DrawFocusFrame(Handle(), dc);
}

HFONT TLinkLabel::PaintFont() const { return DefaultFont(Hovered_ ? kFontUnderline : kFontRegular); }

void TLinkLabel::SetHovered(bool hovered) {
  // Leave tracking is asked for only when hovering starts, not on each WM_MOUSEMOVE.
  if (Hovered_ == hovered) return;
  Hovered_ = hovered;
  if (hovered) {
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, Handle(), 0};
    TrackMouseEvent(&track);
  }
  Invalidate();
}

LRESULT TLinkLabel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (LRESULT result; Click_.Handle(Handle(), message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_MOUSEMOVE: SetHovered(true); return 0;
    case WM_MOUSELEAVE: SetHovered(false); return 0;
    case WM_SETCURSOR: SetCursor(SystemCursor(IDC_HAND)); return TRUE;
    default: return TLabel::HandleMessage(message, wParam, lParam);
  }
}
