#pragma once
// Hints: the tooltip shown while the mouse rests on a widget.
#include <string>

#include <windows.h>

void SetHint(HWND widget, const std::string& hint);
std::string HintOf(HWND widget);
// The tooltip window of the widget's top-level window, which the hints and any widget's own
// tips share (TTS_ALWAYSTIP): made on first use.
HWND SharedTooltip(HWND widget);
