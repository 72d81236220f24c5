/*
 * Ties each window object to its handle through GWLP_USERDATA. Windows of our own classes get the
 * link at WM_NCCREATE from the creation parameter; system controls get it after creation, along
 * with a replaced window procedure. Both procedures call Dispatch, which first offers a parent's
 * notification to the child object that sent it, then calls the virtual HandleMessage, and turns
 * any exception into a report. The link is cut at WM_NCDESTROY or in the destructor, whichever
 * comes first.
 */
#include "Window.h"

#include <windowsx.h>

#include "Gdi.h"
#include "WideText.h"

namespace {

std::function<void(const std::exception&)> UncaughtErrorHandler;

void ReportUncaught(const std::exception& error) {
  if (UncaughtErrorHandler) UncaughtErrorHandler(error);
}

// Returns the child handle each notification carries; a WM_COMMAND from a menu has a zero lParam,
// so it yields null and nothing is reflected.
HWND ChildOf(UINT message, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: return reinterpret_cast<HWND>(lParam);
    case WM_NOTIFY: return reinterpret_cast<const NMHDR*>(lParam)->hwndFrom;
    case WM_DRAWITEM: return reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: return reinterpret_cast<HWND>(lParam);
    default: return nullptr;
  }
}

}  // namespace

std::runtime_error UnknownError() { return std::runtime_error("Erreur inattendue"); }

void SetUncaughtErrorHandler(std::function<void(const std::exception&)> handler) {
  UncaughtErrorHandler = std::move(handler);
}

TWindow::~TWindow() {
  if (Handle_ != nullptr) {
    // Detach first, so that no message of the destruction reaches a half-destroyed object.
    SetWindowLongPtrW(Handle_, GWLP_USERDATA, 0);
    // Without this, SubclassProc would find no object and send the destruction messages to
    // DefWindowProcW, bypassing the control's own procedure.
    if (SystemProc_ != nullptr) SetWindowLongPtrW(Handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SystemProc_));
    DestroyWindow(Handle_);
  }
}

TWindow* TWindow::FromHandle(HWND window) {
  return window != nullptr ? reinterpret_cast<TWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA)) : nullptr;
}

HCURSOR SystemCursor(LPCSTR id) {
  // The IDC_ numbers are resource numbers, the same for the W function.
  return LoadCursorW(nullptr, MAKEINTRESOURCEW(reinterpret_cast<ULONG_PTR>(id)));
}

void RegisterClassOnce(const WNDCLASSW& windowClass) {
  WNDCLASSW registered{};
  // Later constructions of the same widget find the class already registered and do nothing.
  if (GetClassInfoW(windowClass.hInstance, windowClass.lpszClassName, &registered)) return;
  RegisterClassW(&windowClass);
}

void TWindow::RegisterWindowClass(const char* className, HCURSOR cursor, UINT style) {
  const std::wstring name = QrxPlatform::Wide(className);
  WNDCLASSW wc{};
  wc.style = style;
  wc.lpfnWndProc = &TWindow::WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = cursor != nullptr ? cursor : SystemCursor(IDC_ARROW);
  wc.lpszClassName = name.c_str();
  RegisterClassOnce(wc);
}

void TWindow::CreateHandle(const char* className, const std::string& text, DWORD style, DWORD exStyle, int x, int y,
                           int width, int height, HWND parent) {
  // Passing this as the creation parameter lets WindowProc link the object at WM_NCCREATE, so for
  // our classes Handle_ is set and messages reach the object before CreateWindowExW returns.
  Handle_ = CreateWindowExW(exStyle, QrxPlatform::Wide(className).c_str(), QrxPlatform::Wide(text).c_str(), style, x, y,
                            width, height, parent, nullptr, GetModuleHandleW(nullptr), this);
  if (Handle_ == nullptr) return;
  // Only a system class leaves the user data unset here, since WindowProc never ran for it; its
  // messages during creation never reach the object.
  if (FromHandle(Handle_) != this) {
    // A system class: take over its procedure so that the object sees its messages.
    SetWindowLongPtrW(Handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // The previous procedure is kept for DefaultHandling and for the destructor to put back.
    SystemProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(Handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TWindow::SubclassProc)));
  }
}

LRESULT CALLBACK TWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<TWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->Handle_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  TWindow* self = FromHandle(window);
  // Messages that arrive before WM_NCCREATE, or after the link is cut, go to the default
  // procedure.
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return self->Dispatch(message, wParam, lParam);
}

LRESULT CALLBACK TWindow::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TWindow* self = FromHandle(window);
  if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return self->Dispatch(message, wParam, lParam);
}

LRESULT TWindow::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    LRESULT result = 0;
    // A notification the child does not handle goes on to this parent's own HandleMessage.
    if (Reflect(message, wParam, lParam, result)) return result;
    result = HandleMessage(message, wParam, lParam);
    // This is cleared after HandleMessage, so a subclassed control can still pass WM_NCDESTROY to
    // its system procedure; with Handle_ null, the destructor calls no DestroyWindow.
    if (message == WM_NCDESTROY) {
      // The window is gone: the object no longer owns it.
      SetWindowLongPtrW(Handle_, GWLP_USERDATA, 0);
      Handle_ = nullptr;
      SystemProc_ = nullptr;
    }
    return result;
  } catch (const std::exception& error) {
    ReportUncaught(error);
    return 0;
  } catch (...) {
    // Nothing may unwind through the system's code that called the window procedure.
    ReportUncaught(UnknownError());
    return 0;
  }
}

bool TWindow::Reflect(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  HWND child = ChildOf(message, lParam);
  TWindow* target = FromHandle(child);
  return target != nullptr && target->HandleReflected(message, wParam, lParam, result);
}

LRESULT TWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefaultHandling(message, wParam, lParam);
}

bool TWindow::HandleReflected(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

LRESULT TWindow::DefaultHandling(UINT message, WPARAM wParam, LPARAM lParam) {
  // Subclassed controls fall back on their system class procedure, and our own classes on
  // DefWindowProcW.
  if (SystemProc_ != nullptr) return CallWindowProcW(SystemProc_, Handle_, message, wParam, lParam);
  return DefWindowProcW(Handle_, message, wParam, lParam);
}

void TWindow::Show(bool visible) { ShowWindow(Handle_, visible ? SW_SHOWNA : SW_HIDE); }

void TWindow::MoveTo(int x, int y) {
  SetWindowPos(Handle_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Reads only this window's own WS_VISIBLE bit, so a window under a hidden parent still reports
// true.
bool TWindow::Visible() const { return (GetWindowLongW(Handle_, GWL_STYLE) & WS_VISIBLE) != 0; }

void TWindow::SetText(const std::string& text) {
  SetWindowTextW(Handle_, QrxPlatform::Wide(text).c_str());
  Invalidate();
}

std::string TWindow::Text() const {
  // The length can overstate the text, so the buffer is cut to the count actually copied: for
  // "abc", 4 characters are allocated and 3 are kept.
  std::wstring text(GetWindowTextLengthW(Handle_) + 1, L'\0');
  text.resize(GetWindowTextW(Handle_, text.data(), static_cast<int>(text.size())));
  return QrxPlatform::Utf8(text);
}

void TWindow::SetFont(HFONT font) { SendMessageW(Handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE); }

void TWindow::Invalidate() { InvalidateRect(Handle_, nullptr, TRUE); }

SIZE TWindow::ClientSize() const {
  RECT r;
  GetClientRect(Handle_, &r);
  return {r.right - r.left, r.bottom - r.top};
}

RECT TWindow::BoundsInParent() const {
  RECT r;
  GetWindowRect(Handle_, &r);
  // Maps both corners, left-top and right-bottom, from screen coordinates to the parent's client
  // coordinates.
  MapWindowPoints(HWND_DESKTOP, GetParent(Handle_), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

LRESULT TPaintedWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // Nothing is erased because Paint covers the whole area, which avoids flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      TPaintCycle cycle(Handle());
      Paint(cycle.Dc());
      return 0;
    }
    // The sender supplies the DC; this is how PaintParentBackground draws a painted parent into a
    // child.
    case WM_PRINTCLIENT: Paint(reinterpret_cast<HDC>(wParam)); return 0;
    default: return TWindow::HandleMessage(message, wParam, lParam);
  }
}

void PaintParentBackground(HWND child, HDC dc) {
  HWND parent = GetParent(child);
  POINT origin{0, 0};
  MapWindowPoints(child, parent, &origin, 1);
  POINT previous;
  // For example, a child at (30, 20) in its parent shifts the window origin by (30, 20), so the
  // parent's point (30, 20) lands at the child's (0, 0). Only the parent's client painting is
  // requested (PRF_CLIENT), and the origin is restored afterwards.
  OffsetWindowOrgEx(dc, origin.x, origin.y, &previous);
  SendMessageW(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  SetWindowOrgEx(dc, previous.x, previous.y, nullptr);
}

bool TClickTracker::Follow(HWND window, UINT message, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
      Pressed_ = true;
      // Taking the capture lets the release arrive here even when it happens over another window.
      SetCapture(window);
      return false;
    case WM_LBUTTONUP: {
      if (!Pressed_) return false;
      Pressed_ = false;
      if (GetCapture() == window) ReleaseCapture();
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT area;
      GetClientRect(window, &area);
      // This test uses client coordinates: with a 50-pixel-wide control, a release at x = 60 is
      // not a click.
      return PtInRect(&area, at) != FALSE;
    }
    case WM_CAPTURECHANGED:
      // The mouse went to another window (a menu, a dialog): the press is forgotten.
      if (reinterpret_cast<HWND>(lParam) != window) Pressed_ = false;
      return false;
    default: return false;
  }
}

void TClickable::Attach(HWND window, std::function<void()> onClick) {
  OnClick_ = std::move(onClick);
  SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) | WS_TABSTOP);
}

namespace {
bool IsClickKey(WPARAM key) { return key == VK_RETURN || key == VK_SPACE; }
}  // namespace

bool TClickable::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // With no handler, every message passes on unanswered, including the focus repaints.
  if (!OnClick_) return false;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      // All three mouse messages are consumed with result 0, whether or not they complete a click.
      if (Click_.Follow(window, message, lParam)) OnClick_();
      result = 0;
      return true;
    case WM_GETDLGCODE: {
      // The dialog manager would take Enter for the window's default button: ask for it, and
      // for its character too, which the dialog manager would otherwise look up among the
      // controls' mnemonics after the click has hidden this control's page.
      const auto* key = reinterpret_cast<const MSG*>(lParam);
      const bool clickKey =
          key != nullptr && (key->message == WM_KEYDOWN || key->message == WM_CHAR) && IsClickKey(key->wParam);
      // Any other key gets 0, so Tab and the arrow keys stay with the dialog manager.
      result = clickKey ? DLGC_WANTMESSAGE : 0;
      return true;
    }
    case WM_KEYDOWN:
      if (!IsClickKey(wParam)) return false;
      OnClick_();
      result = 0;
      return true;
    case WM_SETFOCUS:
    // The window is repainted without erasing, so Paint draws or removes the focus frame;
    // returning false lets the message continue.
    case WM_KILLFOCUS: InvalidateRect(window, nullptr, FALSE); return false;
    default: return false;
  }
}

void DrawFocusFrame(HWND window, HDC dc) {
  if (GetFocus() != window) return;
  RECT area;
  GetClientRect(window, &area);
  DrawFocusRect(dc, &area);
}
