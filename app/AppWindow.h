// The main window: its creation and style, its stored rectangle and its
// window procedure.
#pragma once

#include "platform/win32/types.h"

// Null for a second copy of the game ("Another instance" in the log) and
// when the game cannot start at all (App_CannotStart).
HWND App_CreateMainWindow();
void App_ApplyWindowStyle();
// Stores the window's rectangle as "WindowRect" when windowed (or without a
// device), as closing the window does.
void App_StoreWindowRect(HWND window);
LRESULT App_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The program's exit status: 0, or 1 once it could not start.
extern int AppExitStatus;
// Tells the player and the log why the game cannot start (`why` in the game's
// code page) and sets the exit status; returns it.
int App_CannotStart(const char* why);
