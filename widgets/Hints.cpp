/*
 * Stores each widget's full hint in a process-wide map for HintOf, and registers the widget with
 * one tooltip per top-level window, which is made on first use and found again through a property
 * of that root window.
 */
#include "Hints.h"

#include <commctrl.h>

#include <map>

#include "WideText.h"

namespace {
const wchar_t kTooltipProperty[] = L"QrxTooltip";

// The texts, kept here: the tooltip control hands back only the first 80 characters of one.
std::map<HWND, std::string>& HintTexts() {
  static std::map<HWND, std::string> texts;
  return texts;
}
}  // namespace

HWND SharedTooltip(HWND widget) {
  HWND root = GetAncestor(widget, GA_ROOT);
  auto tooltip = static_cast<HWND>(GetPropW(root, kTooltipProperty));
  if (tooltip == nullptr) {
    tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0,
                              0, root, nullptr, GetModuleHandleW(nullptr), nullptr);
    // A tip wider than 400 pixels wraps onto more lines.
    SendMessageW(tooltip, TTM_SETMAXTIPWIDTH, 0, 400);
    SetPropW(root, kTooltipProperty, tooltip);
  }
  return tooltip;
}

void SetHint(HWND widget, const std::string& hint) {
  HintTexts()[widget] = hint;
  // The tooltip keeps a copy of the text.
  std::wstring text = QrxPlatform::Wide(hint);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // With TTF_IDISHWND, uId is the widget's own handle and the tool covers the whole widget;
  // TTF_SUBCLASS lets the tooltip watch the widget's mouse messages itself.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = GetParent(widget);
  tool.uId = reinterpret_cast<UINT_PTR>(widget);
  tool.lpszText = text.data();
  SendMessageW(SharedTooltip(widget), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::string HintOf(HWND widget) {
  auto found = HintTexts().find(widget);
  return found != HintTexts().end() ? found->second : std::string();
}
