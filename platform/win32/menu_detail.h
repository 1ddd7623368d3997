// Menu bar internals shared by the window layer's files. Platform-internal.
#pragma once

#include "platform/win32/types.h"

namespace platwin {

// Event translation (events.cpp). A move or a button that belongs to the bar
// is handled here (true); the caller then queues nothing for it.
bool MenuBarMouseMove(HWND target, int x, int y);
bool MenuBarButton(HWND target, int button, bool down, int x, int y);
// After a key's own message was queued.
void MenuBarKey(int vk, bool down, bool repeat);
// A close request came: Alt, pressed for the window manager's close key,
// opens no menu as it comes up.
void MenuBarForgetKeys();
// A close request came with a menu open: the menu, which holds the keyboard,
// closes and its window is asked once the menu's loop ended (true); false
// when no menu is open.
bool CloseThroughOpenMenu();

// SetMenu: a bar attached under a resting pointer opens as one that the
// pointer came to rest on.
void NoteMenuAttached(HWND window);
// The pointer is still over the window as the toolkit sees it (menu_gtk.cpp;
// true where it cannot tell).
bool PointerOverNative(HWND window);

// DefWindowProcA: WM_SYSKEYDOWN and WM_SYSKEYUP for F10 and Alt.
void MenuBarSysKey(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// DefWindowProcA: SC_MOUSEMENU and SC_KEYMENU.
bool OpenMenuBar(HWND window, bool fromKeyboard);

// Sends WM_INITMENUPOPUP for the pop-up at `position` of `parent`; the
// pop-up, or null when there is none (any more).
HMENU InitMenuPopup(HWND window, HMENU parent, int position);

// The toolkit's side (menu_gtk.cpp): false when it cannot show a menu.
bool MenuToolkitReady();
// The height of a menu bar (the toolkit's own with a display, a fixed one
// without).
int MenuBarHeight();
// Makes the window's bar on the screen follow its state: shown along the top
// of the native window with the menu's items while MenuBarHeightOf is not 0,
// gone otherwise. Nothing without the toolkit or a native window.
void SyncMenuBar(HWND window);
// The window's bar on the screen, if any.
bool HasMenuBarView(HWND window);
// Runs the menu loop on the window's bar: from the click the bar took, or
// (the keyboard, the program) from its first item. The chosen command or 0.
UINT RunToolkitBar(HWND window, bool fromKeyboard);
// Serves the toolkit's events of the bars on the screen (none: nothing).
void PumpMenuBars();
// Removes every bar, before the window layer drops its native windows.
void ForgetMenuBars();
bool AnyMenuBarView();
// Shows the bar (or, with a client point, a pop-up menu whose top-left corner
// or, centred, top centre is there) and runs the menu loop; the chosen command or 0.
UINT RunToolkitMenu(HWND window, HMENU bar, bool fromKeyboard, const POINT* at = nullptr,
                    bool centred = false);

} // namespace platwin
