/*
 * Keeps menus and accelerator tables as heap objects whose addresses serve as handles, and runs
 * the loop that lets the user pick a command. Raw mouse and key events pass through the bar
 * functions, which recognise a click, a rest or a lone Alt or F10 and turn it into a system
 * command. Opening a menu then sends the window its menu messages, gets a choice from the answerer
 * or the toolkit, and delivers it as WM_COMMAND. The window may change or destroy its menus in any
 * of those messages, so handles are checked again after each one.
 */
#include "platform/win32/menu.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/debug.h"
#include "platform/win32/error.h"
#include "platform/win32/input.h"
#include "platform/win32/keys.h"
#include "platform/win32/menu_detail.h"
#include "platform/win32/modal.h"
#include "platform/win32/winstate.h"

namespace {

struct Menu;

struct Item {
    UINT flags = 0; // MF_ state and kind bits
    UINT_PTR id = 0;
    std::string text;
    // Set for pop-up items alone; their `id` then holds the pop-up's handle value rather than a
    // command.
    Menu* popup = nullptr;
};

struct Menu {
    bool bar = false;
    std::vector<Item> items;
};

struct AccelTable {
    std::vector<ACCEL> entries;
};

// A handle is accepted if its address is in this set, so a stale or foreign one is turned down
// without being dereferenced. The set is created on first use, which makes it independent of the
// order in which globals are initialized.
std::set<Menu*>& LiveMenus() {
    static std::set<Menu*> live;
    return live;
}

std::set<AccelTable*>& LiveTables() {
    static std::set<AccelTable*> live;
    return live;
}

Menu* FromHandle(HMENU menu) {
    auto* m = reinterpret_cast<Menu*>(menu);
    if (!m || !LiveMenus().count(m)) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return nullptr;
    }
    return m;
}

HMENU Handle(Menu* m) {
    return reinterpret_cast<HMENU>(m);
}

HMENU NewMenu(bool bar) {
    auto* m = new Menu;
    m->bar = bar;
    LiveMenus().insert(m);
    return Handle(m);
}

// By position, or by command through every pop-up, as Windows searches.
Item* FindItem(Menu* m, UINT item, UINT flags) {
    // Positions count within this one menu; pop-ups are not searched.
    if (flags & MF_BYPOSITION) return item < m->items.size() ? &m->items[item] : nullptr;
    for (auto& it : m->items) {
        if (it.popup) {
            // A pop-up item is searched but does not match by its own `id`, which is a handle and
            // could equal some command number.
            if (Item* inner = FindItem(it.popup, item, flags)) return inner;
        } else if (!(it.flags & MF_SEPARATOR) && it.id == item) {
            return &it;
        }
    }
    return nullptr;
}

void Destroy(Menu* m) {
    // Destroying a menu takes its attached pop-ups along. A pop-up already destroyed through its
    // own handle is still pointed to from here, so the live set is asked before going into it.
    for (auto& it : m->items)
        if (it.popup && LiveMenus().count(it.popup)) Destroy(it.popup);
    LiveMenus().erase(m);
    delete m;
}

} // namespace

HMENU CreateMenu() {
    return NewMenu(true);
}

HMENU CreatePopupMenu() {
    return NewMenu(false);
}

BOOL DestroyMenu(HMENU menu) {
    Menu* m = FromHandle(menu);
    if (!m) return FALSE;
    Destroy(m);
    return TRUE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) {
    Menu* m = FromHandle(menu);
    if (!m) return FALSE;
    Item it;
    // Only state and kind bits are stored. Bits that say how an item is addressed would otherwise
    // come back from GetMenuState.
    it.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
    if (flags & MF_POPUP) {
        Menu* popup = FromHandle(reinterpret_cast<HMENU>(id));
        // A menu placed inside itself would make FindItem and Destroy recurse without end.
        if (!popup || popup == m) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        // From here the pop-up is destroyed together with this menu.
        it.popup = popup;
    }
    it.id = id;
    if (!(flags & MF_SEPARATOR) && text) it.text = text;
    m->items.push_back(std::move(it));
    return TRUE;
}

BOOL ModifyMenuA(HMENU menu, UINT item, UINT flags, UINT_PTR newId, LPCSTR text) {
    Menu* m = FromHandle(menu);
    Item* it = m ? FindItem(m, item, flags) : nullptr;
    // Only a plain command can be changed, and only into another plain command. Pop-ups stay as
    // they are, so no attached menu loses its parent this way.
    if (!it || it->popup || (flags & (MF_POPUP | MF_SEPARATOR))) return FALSE;
    it->flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    it->id = newId;
    it->text = text ? text : "";
    return TRUE;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    Menu* m = FromHandle(menu);
    Item* it = m ? FindItem(m, item, flags) : nullptr;
    // Minus one means no such item, which keeps it apart from 0, the answer for an item that was
    // unchecked.
    if (!it) return static_cast<DWORD>(-1);
    const DWORD before = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return before;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    Menu* m = FromHandle(menu);
    Item* it = m ? FindItem(m, item, flags) : nullptr;
    if (!it) return -1;
    // The result is the old state: 0 for an item that was enabled, or the grey and disabled bits
    // it had.
    const BOOL before = static_cast<BOOL>(it->flags & (MF_GRAYED | MF_DISABLED));
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return before;
}

HMENU GetSubMenu(HMENU menu, int position) {
    Menu* m = FromHandle(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
    // An item without a pop-up gives null, the same answer as a position out of range.
    return Handle(m->items[position].popup);
}

int GetMenuItemCount(HMENU menu) {
    Menu* m = FromHandle(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    Menu* m = FromHandle(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
    const Item& it = m->items[position];
    if (it.popup) return static_cast<UINT>(-1);
    if (it.flags & MF_SEPARATOR) return 0;
    return static_cast<UINT>(it.id);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    Menu* m = FromHandle(menu);
    Item* it = m ? FindItem(m, item, flags) : nullptr;
    return it ? it->flags : static_cast<UINT>(-1);
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
    Menu* m = FromHandle(menu);
    Item* it = m ? FindItem(m, item, flags) : nullptr;
    if (!it) return 0;
    // Without a buffer the answer is the full length, so a caller can measure first and add one
    // for the terminator.
    if (!buffer || size <= 0) return static_cast<int>(it->text.size());
    // One byte is kept for the terminator: "Open" into a buffer of 4 gives "Ope" and returns 3.
    const size_t n = std::min(it->text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, it->text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

BOOL SetMenu(HWND window, HMENU menu) {
    platwin::WindowRec* rec = platwin::FindRec(window);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Null is allowed and detaches the menu. The menu attached before stays alive and remains its
    // holder's to destroy.
    if (menu && !FromHandle(menu)) return FALSE;
    // Measured before the new menu is stored, since the change in the client area is worked out
    // from the old height.
    const int bar = platwin::MenuBarHeightOf(*rec);
    rec->menu = menu;
    // As on Windows the window keeps its size: its client area gives or
    // takes the bar's strip.
    platwin::NoteClientChanged(window, bar);
    // The window is looked up again in case it went away during the call above.
    if (platwin::FindRec(window)) platwin::NoteMenuAttached(window);
    return TRUE;
}

HMENU GetMenu(HWND window) {
    platwin::WindowRec* rec = platwin::FindRec(window);
    return rec ? rec->menu : nullptr;
}

BOOL DrawMenuBar(HWND window) {
    if (!platwin::FindRec(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    platwin::SyncMenuBar(window);
    return TRUE;
}

HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count) {
    if (!entries || count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* t = new AccelTable;
    // The entries are copied, so the caller's array may go once this returns.
    t->entries.assign(entries, entries + count);
    LiveTables().insert(t);
    return reinterpret_cast<HACCEL>(t);
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    auto* t = reinterpret_cast<AccelTable*>(table);
    // Erasing doubles as the check: a table that is already gone is not in the set, and nothing is
    // deleted twice.
    if (!t || !LiveTables().erase(t)) return FALSE;
    delete t;
    return TRUE;
}

// Returns 1 when the message was used up, and the caller should then not translate or dispatch it.
// Anything else gives 0.
int TranslateAcceleratorA(HWND window, HACCEL table, MSG* msg) {
    auto* t = reinterpret_cast<AccelTable*>(table);
    if (!t || !LiveTables().count(t) || !msg || !platwin::FindRec(window)) return 0;
    const bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!keyDown && !character) return 0;
    // The modifiers as they were with this message: by the time it is taken
    // from the queue, the keyboard may have let go of them.
    const auto down = [](int vk) { return (GetKeyState(vk) & 0x8000) != 0; };
    const BYTE held = static_cast<BYTE>((down(VK_SHIFT) ? FSHIFT : 0) | (down(VK_CONTROL) ? FCONTROL : 0) |
                                        (down(VK_MENU) ? FALT : 0));
    for (const ACCEL& a : t->entries) {
        if (a.fVirt & FVIRTKEY) {
            if (!keyDown || msg->wParam != a.key) continue;
            // The modifiers must match exactly: an entry for Ctrl+S does not fire while Shift is
            // held as well.
            if ((a.fVirt & (FSHIFT | FCONTROL | FALT)) != held) continue;
        } else {
            // Character entries match the character itself; Alt only for
            // the system character.
            if (!character || msg->wParam != a.key) continue;
            if (((a.fVirt & FALT) != 0) != (msg->message == WM_SYSCHAR)) continue;
        }
        // A greyed menu command takes the key but does nothing, as on Windows.
        if (HMENU menu = GetMenu(window)) {
            const UINT state = GetMenuState(menu, a.cmd, MF_BYCOMMAND);
            // A command missing from the menu gives -1 and still goes through, so accelerators
            // need no menu item.
            if (state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED))) return 1;
        }
        // The 1 in the high word tells the window that the command came from an accelerator; menu
        // choices carry 0. The handler runs inside this call and may destroy the table, so the
        // loop ends here without looking at another entry.
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

// The menu bar: its triggers and its loop.

namespace {

// A window timer of the layer's own (its procedure takes it, so the window
// never sees it) measures the pointer's rest on the bar.
constexpr UINT_PTR kRestTimer = 0x4D4E5552;

Plat_MenuAnswerer& Answerer() {
    static Plat_MenuAnswerer answerer;
    return answerer;
}

// True from before the first menu message until after the last, so a handler cannot start a second
// menu inside the first.
bool g_menuOpen = false;
// The bar's own click: the window whose bar took the press, and the button.
HWND g_barPress = nullptr;
int g_barButton = 0;
// Alt or F10 pressed with nothing else since (raw keys), the one released so,
// and the one whose key-down reached DefWindowProcA.
int g_armedKey = 0;
int g_aloneUpKey = 0;
WPARAM g_defDownKey = 0;

// Left and right Alt count as one key, so both compare equal to the VK_MENU that key messages
// carry.
int GenericKey(int vk) {
    return vk == VK_LMENU || vk == VK_RMENU ? VK_MENU : vk;
}

bool AnyButtonDown() {
    return platwin::KeyDown(VK_LBUTTON) || platwin::KeyDown(VK_RBUTTON) || platwin::KeyDown(VK_MBUTTON) ||
           platwin::KeyDown(VK_XBUTTON1) || platwin::KeyDown(VK_XBUTTON2);
}

// The client point lies on the bar of a window that has a menu but shows no
// bar of its own (full screen): the top two rows stand for it.
bool OnBar(HWND window, int x, int y) {
    platwin::WindowRec* rec = platwin::FindRec(window);
    if (!rec || !rec->menu || !FromHandle(rec->menu) || platwin::MenuBarHeightOf(*rec) != 0) return false;
    // `rect` gives the width: with left at 100 and right at 900, x runs from 0 to 799.
    return y >= 0 && y <= 1 && x >= 0 && x < rec->rect.right - rec->rect.left;
}

bool CursorOnBar(HWND window) {
    POINT p = platwin::CursorPos();
    return ScreenToClient(window, &p) && OnBar(window, p.x, p.y);
}

// Each coordinate must fit a signed 16-bit half. Without the clamp, 40000 would wrap to -25536;
// with it, it becomes 32767.
LPARAM PackScreen(POINT p) {
    return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(std::clamp<LONG>(p.x, -32768, 32767))),
                      static_cast<WORD>(static_cast<SHORT>(std::clamp<LONG>(p.y, -32768, 32767))));
}

bool Busy() {
    return g_menuOpen || Plat_ModalDepth() > 0;
}

void RestTimer(HWND window, UINT, UINT_PTR id, DWORD) {
    // Window timers repeat, so it is stopped first to open the menu once per rest.
    KillTimer(window, id);
    // The pointer, the buttons or a dialog may have changed since the timer was set, so the
    // conditions are tested afresh.
    if (Busy() || AnyButtonDown() || !CursorOnBar(window) || !platwin::PointerOverNative(window)) return;
    SendMessageA(window, WM_SYSCOMMAND, SC_MOUSEMENU, PackScreen(platwin::CursorPos()));
}

// Called on each move over the bar. Setting the timer again under the same id restarts the wait,
// so it runs out once the pointer holds still.
void ArmRest(HWND window) {
    if (!Busy() && !AnyButtonDown())
        SetTimer(window, kRestTimer, PLAT_MENU_REST_MS, RestTimer);
    else
        KillTimer(window, kRestTimer);
}

// A command the window may be given: an enabled item somewhere in the bar.
bool Available(HMENU bar, UINT command) {
    Menu* m = FromHandle(bar);
    Item* it = m ? FindItem(m, command, MF_BYCOMMAND) : nullptr;
    return it && !(it->flags & (MF_GRAYED | MF_DISABLED));
}

} // namespace

namespace platwin {

bool MenuBarMouseMove(HWND target, int x, int y) {
    if (!OnBar(target, x, y)) {
        KillTimer(target, kRestTimer);
        // False lets the caller treat the move as an ordinary one in the client area.
        return false;
    }
    POINT screen{x, y};
    ClientToScreen(target, &screen);
    QueueInput(target, WM_NCMOUSEMOVE, HTMENU, PackScreen(screen), false);
    ArmRest(target);
    return true;
}

bool MenuBarButton(HWND target, int button, bool down, int x, int y) {
    if (down) {
        if (target) KillTimer(target, kRestTimer);
        // A click between pressing and releasing Alt means that Alt was not pressed alone, so the
        // pending tap is dropped.
        g_armedKey = g_aloneUpKey = 0;
        // With the buttons swapped, the physical right button does the main button's work.
        const int left = ButtonsSwapped() ? PLAT_BUTTON_RIGHT : PLAT_BUTTON_LEFT;
        if (button != left || g_barPress || !OnBar(target, x, y)) return false;
        SetButtonDown(button, true);
        g_barPress = target;
        g_barButton = button;
        return true;
    }
    // The release belongs to the bar if the press did, wherever the pointer is by now. Other
    // buttons pass through.
    if (!g_barPress || button != g_barButton) return false;
    SetButtonDown(button, false);
    HWND window = g_barPress;
    // Cleared even if the window is gone, or later presses on a bar would be refused.
    g_barPress = nullptr;
    if (FindRec(window)) QueueInput(window, WM_SYSCOMMAND, SC_MOUSEMENU, PackScreen(CursorPos()), false);
    return true;
}

void MenuBarKey(int vk, bool down, bool repeat) {
    const int key = GenericKey(vk);
    if (down) {
        // Holding Alt sends repeated key-downs; they must neither arm nor disarm the tap.
        if (repeat) return;
        g_aloneUpKey = 0;
        const bool menuKey = key == VK_MENU || key == VK_F10;
        const bool others = KeyDown(VK_SHIFT) || KeyDown(VK_CONTROL) || (key == VK_F10 && KeyDown(VK_MENU));
        // Alt down and up leaves VK_MENU in `g_aloneUpKey`. With another key pressed in between,
        // this line sets the armed key to 0, and the release of Alt then matches nothing.
        g_armedKey = menuKey && !others ? key : 0;
    } else if (key == g_armedKey) {
        g_aloneUpKey = key;
        g_armedKey = 0;
    }
}

void MenuBarForgetKeys() {
    g_armedKey = g_aloneUpKey = 0;
}

void NoteMenuAttached(HWND window) {
    if (CursorOnBar(window))
        ArmRest(window);
    else
        KillTimer(window, kRestTimer);
}

void MenuBarSysKey(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Bit 30 of `lParam` is set when the key was already down, so a clear bit marks the first
    // press.
    const bool first = !(static_cast<DWORD_PTR>(lParam) & (1u << 30));
    if (message == WM_SYSKEYDOWN) {
        if (first) g_defDownKey = (wParam == VK_MENU || wParam == VK_F10) ? wParam : 0;
        return;
    }
    if (message != WM_SYSKEYUP) return;
    // Both halves must agree: the window let the key-down and key-up reach default handling, and
    // the raw keys show nothing pressed between. A window that handles Alt itself therefore gets
    // no menu.
    const bool open = wParam != 0 && wParam == g_defDownKey && static_cast<int>(wParam) == g_aloneUpKey;
    g_defDownKey = 0;
    if (!open) return;
    // Used up here, so one tap opens the menu once.
    g_aloneUpKey = 0;
    if (HWND top = TopLevelOf(window)) SendMessageA(top, WM_SYSCOMMAND, SC_KEYMENU, 0);
}

// Lets the window update a pop-up just before it is shown. Null means there is nothing to show,
// either because the item has no pop-up or because the handler replaced or removed it.
HMENU InitMenuPopup(HWND window, HMENU parent, int position) {
    HMENU popup = GetSubMenu(parent, position);
    if (!popup) return nullptr;
    SendMessageA(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup),
                 MAKELPARAM(static_cast<WORD>(position), 0));
    // The window may have rebuilt its menus meanwhile.
    if (!LiveMenus().count(reinterpret_cast<Menu*>(parent)) || GetSubMenu(parent, position) != popup)
        return nullptr;
    return popup;
}

bool OpenMenuBar(HWND window, bool fromKeyboard) {
    if (!FindRec(window) || !GetMenu(window) || Busy()) return false;
    // An installed answerer needs no display, so the toolkit is asked only when there is none.
    if (!Answerer() && !MenuToolkitReady()) {
        OutputDebugStringA("Menu: no display to show the menu bar on\r\n");
        return false;
    }
    g_menuOpen = true;
    KillTimer(window, kRestTimer);
    SendMessageA(window, WM_ENTERMENULOOP, 0, 0);
    UINT command = 0;
    // WM_ENTERMENULOOP may have destroyed the window or swapped its menu, so the bar is read now
    // rather than before.
    HMENU bar = FindRec(window) ? GetMenu(window) : nullptr;
    if (bar) {
        SendMessageA(window, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
        if (FindRec(window) && LiveMenus().count(reinterpret_cast<Menu*>(bar))) {
            if (Answerer()) {
                // A copy: the answerer may replace itself.
                Plat_MenuAnswerer answerer = Answerer();
                command = answerer(window, bar, [window, bar](int position) -> HMENU {
                    return FindRec(window) ? InitMenuPopup(window, bar, position) : nullptr;
                });
            } else if (HasMenuBarView(window)) {
                command = RunToolkitBar(window, fromKeyboard);
            } else {
                command = RunToolkitMenu(window, bar, fromKeyboard);
            }
            // The menu may have changed while it was open. A command that is gone or greyed by now
            // is dropped, and so is any command of a bar that was destroyed.
            if (command && !Available(bar, command)) command = 0;
        }
    }
    if (FindRec(window)) SendMessageA(window, WM_EXITMENULOOP, 0, 0);
    // Cleared before the command is sent, so that the command's handler may open a menu or a
    // dialog of its own.
    g_menuOpen = false;
    if (command && FindRec(window))
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
    // True says that the menu was opened, not that something was chosen.
    return true;
}

} // namespace platwin

bool Plat_OpenMenu(HWND window) {
    return platwin::OpenMenuBar(window, false);
}

// Follows the same path as the bar for a menu at a screen point. The loop messages carry TRUE to
// mark a pop-up, and the menu itself is announced with WM_INITMENUPOPUP instead of WM_INITMENU.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND window, const RECT*) {
    using namespace platwin;
    if (!FindRec(window) || !FromHandle(menu) || Busy()) return FALSE;
    if (!Answerer() && !MenuToolkitReady()) {
        OutputDebugStringA("Menu: no display to show the pop-up menu on\r\n");
        return FALSE;
    }
    g_menuOpen = true;
    SendMessageA(window, WM_ENTERMENULOOP, TRUE, 0);
    UINT command = 0;
    if (FindRec(window) && FromHandle(menu)) {
        SendMessageA(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
        if (FindRec(window) && FromHandle(menu)) {
            if (Answerer()) {
                Plat_MenuAnswerer answerer = Answerer();
                command = answerer(window, menu, [window, menu](int position) -> HMENU {
                    return FindRec(window) ? InitMenuPopup(window, menu, position) : nullptr;
                });
            } else {
                // The point comes in screen coordinates, while the toolkit menu is given one
                // relative to the window's client area.
                POINT at{x, y};
                ScreenToClient(window, &at);
                command = RunToolkitMenu(window, menu, false, &at, (flags & TPM_CENTERALIGN) != 0);
            }
            if (command && !Available(menu, command)) command = 0;
        }
    }
    if (FindRec(window)) SendMessageA(window, WM_EXITMENULOOP, TRUE, 0);
    g_menuOpen = false;
    // The caller wants the choice itself: the command is returned, 0 if nothing was picked, and no
    // WM_COMMAND follows.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(command);
    // Posted rather than sent, so the command arrives after this call has returned to its caller.
    if (command && FindRec(window))
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
    return TRUE;
}

void Plat_SetMenuAnswerer(Plat_MenuAnswerer answerer) {
    // An empty answerer hands the menus back to the toolkit.
    Answerer() = std::move(answerer);
}

// Turns Windows markup into GTK's: "&Save_as\tCtrl+S" becomes the label "_Save__as" and the
// accelerator text "Ctrl+S".
Plat_MenuItemText Plat_MenuTextForToolkit(const char* text) {
    Plat_MenuItemText out;
    // Converted first: "_" may be the trail byte of a double-byte character.
    const std::string utf8 = platwin::Cp936ToUtf8(text ? text : "");
    const size_t tab = utf8.find('\t');
    // Without a tab the whole text is the label and the accelerator stays empty.
    const std::string label = utf8.substr(0, tab);
    if (tab != std::string::npos) out.accel = utf8.substr(tab + 1);
    for (size_t i = 0; i < label.size(); ++i) {
        const char c = label[i];
        if (c == '&') {
            // A doubled "&" stands for the character itself: "A && B" becomes "A & B". A single
            // one at the very end marks no letter and is dropped.
            if (i + 1 < label.size() && label[i + 1] == '&') {
                out.label += '&';
                ++i;
            } else if (i + 1 < label.size()) {
                out.label += '_';
            }
        } else if (c == '_') {
            // GTK reads a single underscore as the mnemonic mark, so a real one is doubled.
            out.label += "__";
        } else {
            out.label += c;
        }
    }
    return out;
}
