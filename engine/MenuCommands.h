// The main window's menu commands and accelerators.
#pragma once

#include "platform/win32/types.h"

// WM_COMMAND of the main window.
LRESULT App_OnCommand(HWND window, WPARAM wParam, LPARAM lParam);
