// Small services of the Windows user interface that the shell calls in one
// form everywhere: the message box, the system pointer, COM and error texts.
#pragma once

#include "platform/win32/msgbox.h"
#include "platform/win32/types.h"

// MessageBoxA (without a display it answers with the default button).
int App_MessageBox(HWND owner, const char* text, const char* caption, UINT type);
void App_SetSystemCursorNone(); // SetCursor(null): the game draws its own cursor
void App_SetSystemCursorArrow();
bool App_SystemCursorSet(); // GetCursor() != null
// The platform has no COM: nothing to start or end.
void App_CoInitialize();
void App_CoUninitialize();
// A text for an error code.
const char* App_SystemErrorText(DWORD code);
