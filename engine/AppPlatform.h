// Services of the Windows user interface that the shell does not take from
// the platform yet (the message box answer, menu and accelerator resources,
// COM, system cursor, error texts). The shell calls them only through these.
#pragma once

#include "platform/win32/menu.h"
#include "platform/win32/message.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/types.h"

// Writes caption and text to the debugger output and gives the answer that
// lets the program go on: OK, or Yes for a question.
int App_MessageBox(HWND owner, const char* text, const char* caption, UINT type);
HMENU App_LoadMainMenu(); // menu resource 102
// TranslateAcceleratorA with table 104; non-zero when the message was taken.
int App_TranslateAccelerator(HWND window, MSG* msg);
void App_SetSystemCursorNone(); // SetCursor(null)
bool App_SystemCursorSet();     // GetCursor() != null
void App_CoInitialize();
void App_CoUninitialize();
// The system's text for an error code (FormatMessageA).
const char* App_SystemErrorText(DWORD code);
