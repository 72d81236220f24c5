/*
 * Implements three controls. A picture and a lamp each register a window class of their own on
 * first construction and paint over their parent's background. A picture button is built on the
 * system BUTTON class as owner-drawn, so its drawing arrives through DrawItem. The picture and the
 * button both draw their bitmap with DrawBitmapCentred, and the picture becomes clickable only
 * once SetOnClick hands its handler to TClickable.
 */
#include "Picture.h"

namespace {
const char kPictureClass[] = "QrxPicture";
const char kLampClass[] = "QrxLamp";
}  // namespace

void DrawBitmapCentred(HDC dc, HBITMAP bitmap, const RECT& area) {
  BITMAP info;
  // A null handle, or one whose bitmap details cannot be read, draws nothing.
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof info, &info) == 0) return;
  HDC source = CreateCompatibleDC(dc);
  {
    TSelection select(source, bitmap);
    // For centring, a 100-pixel-wide area and a 60-pixel bitmap give left + 20; a bitmap wider
    // than the area gets a negative offset and overhangs both sides equally.
    BitBlt(dc, area.left + (area.right - area.left - info.bmWidth) / 2,
           area.top + (area.bottom - area.top - info.bmHeight) / 2, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
  }
  DeleteDC(source);
}

TPicture::TPicture(HWND parent, int x, int y, int width, int height, HBITMAP bitmap, HICON icon)
    : Bitmap_(bitmap), Icon_(icon) {
  RegisterWindowClass(kPictureClass);
  CreateHandle(kPictureClass, "", WS_CHILD | WS_VISIBLE, 0, x, y, width, height, parent);
}

void TPicture::SetOnClick(std::function<void()> onClick, bool handCursor) {
  Click_.Attach(Handle(), std::move(onClick));
  HandCursor_ = handCursor;
}

LRESULT TPicture::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // TClickable sees every message first; with no handler attached it answers none of them, so they
  // fall through to the switch.
  if (LRESULT result; Click_.Handle(Handle(), message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_SETCURSOR: SetCursor(SystemCursor(HandCursor_ ? IDC_HAND : IDC_ARROW)); return TRUE;
    default: return TPaintedWindow::HandleMessage(message, wParam, lParam);
  }
}

void TPicture::Paint(HDC dc) {
  PaintParentBackground(Handle(), dc);
  RECT area;
  GetClientRect(Handle(), &area);
  // The icon is stretched over the whole client area, and the bitmap is then centred on top of it.
  if (Icon_ != nullptr) DrawIconEx(dc, 0, 0, Icon_, area.right, area.bottom, 0, nullptr, DI_NORMAL);
  DrawBitmapCentred(dc, Bitmap_, area);
  DrawFocusFrame(Handle(), dc);
}

TLamp::TLamp(HWND parent, int x, int y, int width, int height, COLORREF litColour) : LitColour_(litColour) {
  RegisterWindowClass(kLampClass);
  CreateHandle(kLampClass, "", WS_CHILD | WS_VISIBLE, 0, x, y, width, height, parent);
}

void TLamp::SetLit(bool lit) {
  Lit_ = lit;
  Invalidate();
}

void TLamp::Paint(HDC dc) {
  PaintParentBackground(Handle(), dc);
  RECT area;
  GetClientRect(Handle(), &area);
  TBrush brush(CreateSolidBrush(Lit_ ? LitColour_ : RGB(64, 64, 64)));
  TPen pen(CreatePen(PS_SOLID, 1, RGB(0, 64, 0)));
  TSelection selectBrush(dc, brush.get());
  TSelection selectPen(dc, pen.get());
  RoundRect(dc, area.left, area.top, area.right, area.bottom, 4, 4);
}

TPictureButton::TPictureButton(HWND parent, int x, int y, int width, int height, HBITMAP picture,
                               std::function<void()> onClick)
    : TPushButton(std::move(onClick)), Picture_(picture) {
  CreateHandle("BUTTON", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, x, y, width, height, parent);
}

void TPictureButton::DrawItem(const DRAWITEMSTRUCT& item) {
  RECT area = item.rcItem;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  DrawFrameControl(item.hDC, &area, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
  // While pressed, the picture moves one pixel right and down; the focus rectangle below still
  // uses the unmoved item rectangle.
  if (pressed) OffsetRect(&area, 1, 1);
  DrawBitmapCentred(item.hDC, Picture_, area);
  if (item.itemState & ODS_FOCUS) {
    RECT focus = item.rcItem;
    InflateRect(&focus, -3, -3);
    DrawFocusRect(item.hDC, &focus);
  }
}
