/*
 * Sets up the application window, which carries the task bar button and owns the main window, and
 * a message-only hand-over window that runs a std::function on the UI thread when WM_APP brings
 * its address in lParam. Initialize must come before Run or ProcessMessages. Both record the
 * message being dispatched so handlers can ask for it, and errors that handlers or hand-over items
 * throw end in ShowException's box.
 */
#include "qrx_application.h"

#include <functional>

#include "Button.h"
#include "WideText.h"
#include "Window.h"
#include "qrx_services.h"

TApplication Application;

namespace {
const wchar_t kHandOverClass[] = L"QuorvexHandOver";
const wchar_t kApplicationClass[] = L"TApplication";

void RegisterApplicationClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.lpszClassName = name;
  RegisterClassOnce(wc);
}
}  // namespace

void TApplication::Initialize(HINSTANCE instance) {
  Instance_ = instance;
  RegisterApplicationClass(instance, kHandOverClass, &TApplication::HandOverProc);
  RegisterApplicationClass(instance, kApplicationClass, &TApplication::WindowProc);
  // Made only once even if Initialize runs again; its zero size at mid-screen means only its task
  // bar button is ever seen.
  if (Window_ == nullptr) {
    Window_ = CreateWindowExW(0, kApplicationClass, QrxPlatform::Wide(Title_).c_str(),
                              WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, GetSystemMetrics(SM_CXSCREEN) / 2,
                              GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr, nullptr, instance, nullptr);
  }
  // HWND_MESSAGE keeps it invisible: it only receives the hand-over messages posted to it.
  if (HandOverWindow_.load() == nullptr)
    HandOverWindow_ = CreateWindowExW(0, kHandOverClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  // Errors escaping a window's handlers end up in the error report.
  SetUncaughtErrorHandler([](const std::exception& error) { Application.ShowException(error); });
}

void TApplication::SetTitle(const std::string& title) {
  Title_ = title;
  SetWindowTextW(Window_, QrxPlatform::Wide(title).c_str());
}

void TApplication::ShowMainWindow(HWND mainWindow) {
  MainWindow_ = mainWindow;
  ShowWindow(Window_, SW_SHOWNOACTIVATE);
  ShowWindow(mainWindow, SW_SHOWNORMAL);
}

// The application window only stands for the program on the task bar: activating it activates
// the main window (or the dialog over it), and closing it closes the main window.
LRESULT CALLBACK TApplication::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        HWND popup = GetLastActivePopup(window);
        // A disabled popup is skipped, since a modal box over it holds the activation.
        if (popup != window && IsWindowEnabled(popup)) SetActiveWindow(popup);
      }
      return 0;
    case WM_CLOSE:
      // Posted, not sent, so the main window's close handling runs later from the loop, not inside
      // this call.
      if (IsWindow(Application.MainWindow_)) PostMessageW(Application.MainWindow_, WM_CLOSE, 0, 0);
      return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

void TApplication::Run(HWND mainWindow) {
  MSG msg;
  // IsWindow ends the loop once the main window is destroyed, even with no WM_QUIT posted.
  while (!Terminated_ && IsWindow(mainWindow)) {
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;
    CurrentMessage_ = msg.message;
    // Enter on a focused button comes first; IsDialogMessage on the top-level ancestor gives
    // keyboard navigation to every window, not only dialogs.
    if (!ClickFocusedButtonOnEnter(msg) && !IsDialogMessageW(GetAncestor(msg.hwnd, GA_ROOT), &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    CurrentMessage_ = 0;
  }
}

void TApplication::ProcessMessages() {
  // Handlers run from here ask which message they serve, as from the loop.
  const UINT outer = CurrentMessage_;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // WM_QUIT is not dispatched: it becomes a termination request that Run sees at its next turn.
    if (msg.message == WM_QUIT) {
      Terminate();
      break;
    }
    CurrentMessage_ = msg.message;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // Restored so the handler that called ProcessMessages still reads its own message afterwards.
  CurrentMessage_ = outer;
}

std::string TApplication::ErrorReportText(const std::string& message) {
  std::string text = message;
  // A full stop is added unless the last byte is '.' or below it: "Disk full" becomes "Disk
  // full.", while "Error!" and "Error)" stay as they are.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

void TApplication::ShowException(const std::exception& error) {
  // Owned by the active window, which stays disabled under the box: no handler runs again
  // while the report is open.
  Services().ShowMessage(GetActiveWindow(), ErrorReportText(error.what()), Title_, MB_OK | MB_ICONERROR);
}

void TApplication::CloseHandOvers() {
  // exchange lets only one call destroy the window, and from then on HandOversClosed is true.
  HWND window = HandOverWindow_.exchange(nullptr);
  if (window != nullptr) DestroyWindow(window);
}

LRESULT CALLBACK TApplication::HandOverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_APP) return DefWindowProcW(window, message, wParam, lParam);
  // An item arriving after CloseHandOvers is not run and gets 0; otherwise 1, whether or not it
  // threw.
  if (Application.HandOversClosed()) return 0;
  // lParam must point to a std::function<void()> that stays alive until this returns.
  try {
    (*reinterpret_cast<const std::function<void()>*>(lParam))();
  } catch (const std::exception& error) {
    Application.ShowException(error);
  } catch (...) {
    Application.ShowException(UnknownError());
  }
  return 1;
}
