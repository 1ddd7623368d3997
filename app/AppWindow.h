// The main window: its creation and style, its stored rectangle and its
// window procedure.
#pragma once

#include "platform/win32/types.h"

HWND App_CreateMainWindow();
void App_ApplyWindowStyle();
// Stores the window's rectangle as "WindowRect" when windowed (or without a
// device), as closing the window does.
void App_StoreWindowRect(HWND window);
LRESULT App_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
