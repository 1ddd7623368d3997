// Message boxes and the common-controls start-up, shown through GTK 3. Texts
// are in the system code page (936).
#pragma once

#include "platform/win32/types.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;

constexpr int IDOK = 1;

// Starts the toolkit; false when there is no display.
BOOL InitCommonControlsEx();
void InitCommonControls();

// Modal box with one OK button (other button sets are not offered). Returns
// IDOK, or 0 when no display can show it; the text then goes to the debugger
// output, so a failure is never silent.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
