// The commands of the main window's menu and accelerators.
#pragma once

#include "platform/win32/types.h"

// Carries out a command (WM_COMMAND's low word) on the main window. False
// when the window procedure goes on to default processing (the full-screen
// toggle and the frame-rate overlay), true when the command is finished.
bool App_OnMenuCommand(UINT command);

// The full-screen toggle on its own (command 40100).
void App_ToggleFullscreen();
