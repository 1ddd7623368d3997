// Services of the Windows user interface that our platform layer does not
// offer yet (message boxes, menus, accelerators, COM, system cursor, error
// texts). The shell calls them only through these.
#pragma once

#include "platform/win32/message.h"
#include "platform/win32/types.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Writes caption and text to the debugger output and gives the answer that
// lets the program go on: OK, or Yes for a question.
int App_MessageBox(HWND owner, const char* text, const char* caption, UINT type);
HMENU App_LoadMainMenu();                  // menu resource 102
void App_SetMenu(HWND window, HMENU menu); // SetMenu
HMENU App_GetMenu(HWND window);            // GetMenu
void App_DrawMenuBar(HWND window);         // DrawMenuBar
// TranslateAcceleratorA with table 104; non-zero when the message was taken.
int App_TranslateAccelerator(HWND window, MSG* msg);
void App_SetSystemCursorNone(); // SetCursor(null)
bool App_SystemCursorSet();     // GetCursor() != null
void App_CoInitialize();
void App_CoUninitialize();
// The system's text for an error code (FormatMessageA).
const char* App_SystemErrorText(DWORD code);
