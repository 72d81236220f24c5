#pragma once
// Pictures, the lamp and the picture button.
#include <functional>

#include "Button.h"
#include "Gdi.h"
#include "Window.h"

// A bitmap or an icon drawn over what lies under it; optionally clickable with a hand cursor,
// and then reached by Tab and clicked by Enter or the space bar as well.
class TPicture : public TPaintedWindow {
 public:
  TPicture(HWND parent, int x, int y, int width, int height, HBITMAP bitmap, HICON icon = nullptr);
  void SetOnClick(std::function<void()> onClick, bool handCursor);

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC dc) override;

 private:
  HBITMAP Bitmap_;  // owned by the caller, like the icon
  HICON Icon_;
  TClickable Click_;
  bool HandCursor_ = false;
};

// A small coloured lamp.
class TLamp : public TPaintedWindow {
 public:
  TLamp(HWND parent, int x, int y, int width, int height, COLORREF litColour);
  bool Lit() const { return Lit_; }
  void SetLit(bool lit);

 protected:
  void Paint(HDC dc) override;

 private:
  COLORREF LitColour_;
  bool Lit_ = true;
};

// A push button that shows a picture instead of text.
class TPictureButton : public TPushButton {
 public:
  TPictureButton(HWND parent, int x, int y, int width, int height, HBITMAP picture, std::function<void()> onClick);

 protected:
  void DrawItem(const DRAWITEMSTRUCT& item) override;

 private:
  HBITMAP Picture_;
};

// Draws `bitmap` at its own size, centred in `area`.
void DrawBitmapCentred(HDC dc, HBITMAP bitmap, const RECT& area);
