#pragma once
// Push buttons and radio buttons.
#include <functional>

#include "Window.h"

// What every push button does: a click calls OnClick; an owner-drawn one is drawn by DrawItem.
class TPushButton : public TWindow {
 public:
  void SetOnClick(std::function<void()> onClick) { OnClick_ = std::move(onClick); }

 protected:
  explicit TPushButton(std::function<void()> onClick) : OnClick_(std::move(onClick)) {}
  bool HandleReflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
  virtual void DrawItem(const DRAWITEMSTRUCT& item) = 0;

 private:
  std::function<void()> OnClick_;
};

class TButton : public TPushButton {
 public:
  TButton(HWND parent, const std::string& text, int x, int y, int width, int height, std::function<void()> onClick);
  // Presses the button as the user would (the click goes through the window's messages).
  void Click();
  bool Skinned() const { return Skinned_; }
  void SetSkinned(bool skinned) override;

 protected:
  // The skinned look; the system draws the plain one.
  void DrawItem(const DRAWITEMSTRUCT& item) override;

 private:
  bool Skinned_ = false;
};

// The buttons of one pair share a parent window; checking one unchecks the other.
class TRadioButton : public TWindow {
 public:
  TRadioButton(HWND parent, const std::string& text, int x, int y, int width, int height, bool firstOfGroup);
  bool Checked() const;
  // Checks this button and unchecks the others of its group, as a click does.
  void Check();
  void Click();

 protected:
  bool HandleReflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};

// Enter on a focused push button (a picture button included) clicks it, as the space bar
// does, whatever the window's default button. For a message loop, before IsDialogMessage:
// true when `msg` was that key and the button was clicked.
bool ClickFocusedButtonOnEnter(const MSG& msg);
