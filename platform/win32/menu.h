// Menus and keyboard accelerators. The menu model lives here; the shell reads
// and changes it through the Windows calls.
#pragma once

#include <string>

#include "platform/win32/message.h"
#include "platform/win32/types.h"

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

constexpr LONG ERROR_INVALID_MENU_HANDLE = 1401;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Also destroys its pop-ups.
BOOL DestroyMenu(HMENU menu);
// For MF_POPUP, id is the pop-up's HMENU; the text is in code page 936.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
// The previous check state (MF_CHECKED or MF_UNCHECKED), or (DWORD)-1 for no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
// The previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED), or -1 for no such item.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
// The item's state bits (MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_POPUP,
// MF_SEPARATOR), or (UINT)-1 for no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// The item's text (code page 936), as GetMenuStringA copies it; 0 for none.
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);

BOOL SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
// The menu bar shows the menu's current state on next opening; FALSE for a
// window that does not exist.
BOOL DrawMenuBar(HWND window);

constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};

struct HACCEL__;
using HACCEL = HACCEL__*;

HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// A key-down (virtual keys, with exactly the table's Shift, Ctrl and Alt) or
// a character that matches an entry becomes WM_COMMAND (high word 1) sent to
// the window; nothing is sent when the window's menu has that command greyed.
// Non-zero when the message was taken.
int TranslateAcceleratorA(HWND window, HACCEL table, MSG* msg);
