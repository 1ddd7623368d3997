// Menus and keyboard accelerators. The menu model lives here; the shell reads
// and changes it through the Windows calls.
#pragma once

#include <functional>
#include <string>
#include <vector>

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

// Sent when the menu bar opens, before any pop-up; wParam is the bar.
constexpr UINT WM_INITMENU = 0x0116;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Also destroys its pop-ups.
BOOL DestroyMenu(HMENU menu);
// For MF_POPUP, id is the pop-up's HMENU; the text is in code page 936.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
// Replaces a command item's text, command and state (MF_STRING items only;
// MF_POPUP and MF_SEPARATOR are not offered here).
BOOL ModifyMenuA(HMENU menu, UINT item, UINT flags, UINT_PTR newId, LPCSTR text);
// The previous check state (MF_CHECKED or MF_UNCHECKED), or (DWORD)-1 for no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
// The previous state (MF_ENABLED, MF_GRAYED, MF_DISABLED), or -1 for no such item.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
// The item's state bits (MF_CHECKED, MF_GRAYED, MF_DISABLED, MF_POPUP,
// MF_SEPARATOR), or (UINT)-1 for no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// The command of the item at a position; (UINT)-1 for a pop-up, 0 for a
// separator, (UINT)-1 for no such item.
UINT GetMenuItemID(HMENU menu, int position);
// The item's text (code page 936), as GetMenuStringA copies it; 0 for none.
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);

BOOL SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
// The menu bar shows the menu's current state on next opening; FALSE for a
// window that does not exist.
BOOL DrawMenuBar(HWND window);

// The menu bar. A top-level window with a menu shows it as a bar across the
// top of its native window, above the client area (GetSystemMetrics
// (SM_CYMENU) high; AdjustWindowRectEx counts it): a click on one of its items
// opens that item's pop-up, through WM_SYSCOMMAND SC_MOUSEMENU to the window
// (DefWindowProcA opens it). A window that fills the display has no room for
// one: its menu shows as a pop-up over the top-left corner of the client area,
// whose top two rows (y <= 1) stand for the bar: moves there arrive as
// WM_NCMOUSEMOVE (HTMENU, screen point), and it opens when
// - the pointer rests on the bar for PLAT_MENU_REST_MS with no button down,
// - the left button is clicked on the bar (the press and its release are
//   the bar's, not the window's; it opens on the release, once the game
//   window no longer holds the pointer).
// Either opens through SC_KEYMENU when F10 or Alt alone is pressed and
// released, and the key-down reached DefWindowProcA (an accelerator that
// takes F10 keeps it, as on Windows).
// While the bar is open the window gets WM_ENTERMENULOOP, WM_INITMENU and a
// WM_INITMENUPOPUP before each pop-up opens; after it closes
// WM_EXITMENULOOP and, for a chosen command, WM_COMMAND (high word 0).
constexpr DWORD PLAT_MENU_REST_MS = 400;
constexpr WPARAM HTMENU = 5;

// Opens the window's menu now and returns once it has closed. False when the
// window has no menu, a modal loop or another menu is running, or there is
// nothing to show it on.
bool Plat_OpenMenu(HWND window);

// A pop-up menu shown at a screen point (TPM_CENTERALIGN: centred on x, else
// its left edge there) and run until it closes, with WM_ENTERMENULOOP,
// WM_INITMENUPOPUP for the menu and its pop-ups, and WM_EXITMENULOOP. With
// TPM_RETURNCMD the chosen command (0 for none) is returned; otherwise it is
// posted to the window as WM_COMMAND and the result is non-zero when the
// menu could be shown. A menu answerer (below) answers in its place, given
// the pop-up as its menu.
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RETURNCMD = 0x0100;
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND window, const RECT* unused);

// Tests choose from the menu without a display. openPopup(position) sends
// WM_INITMENUPOPUP for that pop-up of the bar and returns it (null for no
// pop-up there); the result is the chosen command, 0 for none. A command
// that is not an enabled item of the bar is dropped. An empty one removes it.
using Plat_MenuAnswerer =
    std::function<UINT(HWND window, HMENU bar, const std::function<HMENU(int position)>& openPopup)>;
void Plat_SetMenuAnswerer(Plat_MenuAnswerer answerer);

// An item text (code page 936, "&" before the access key, "\t" before the
// accelerator text) as the toolkit shows it: a UTF-8 label with "_" before
// the access key, and the accelerator text.
struct Plat_MenuItemText {
    std::string label;
    std::string accel;
};
Plat_MenuItemText Plat_MenuTextForToolkit(const char* text);

// Tests on a display drive the menu now on screen, as the user would. The
// items of the bar (popup -1) or of one of its pop-ups, which is opened
// first (with its WM_INITMENUPOPUP), as the toolkit shows them; empty
// without an open menu.
struct Plat_ShownMenuItem {
    std::string label; // UTF-8, "_" before the access key; "-" for a separator
    std::string accel;
    bool sensitive = false;
    bool checked = false;
};
std::vector<Plat_ShownMenuItem> Plat_ShownMenuItems(int popup);
// Activates an item of a pop-up as a click does; false when there is none
// there or it is greyed.
bool Plat_ChooseShownMenuItem(int popup, int position);
// Closes the menu as Escape does; false without one.
bool Plat_CancelShownMenu();
// Screen position of the shown menu's top-left corner.
bool Plat_ShownMenuOrigin(int* x, int* y);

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
