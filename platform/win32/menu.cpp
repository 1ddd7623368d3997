#include "platform/win32/menu.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/keys.h"
#include "platform/win32/winstate.h"

namespace {

struct Menu;

struct Item {
    UINT flags = 0; // MF_ state and kind bits
    UINT_PTR id = 0;
    std::string text;
    Menu* popup = nullptr;
};

struct Menu {
    bool bar = false;
    std::vector<Item> items;
};

struct AccelTable {
    std::vector<ACCEL> entries;
};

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
    if (flags & MF_BYPOSITION) return item < m->items.size() ? &m->items[item] : nullptr;
    for (auto& it : m->items) {
        if (it.popup) {
            if (Item* inner = FindItem(it.popup, item, flags)) return inner;
        } else if (!(it.flags & MF_SEPARATOR) && it.id == item) {
            return &it;
        }
    }
    return nullptr;
}

void Destroy(Menu* m) {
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
    it.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR);
    if (flags & MF_POPUP) {
        Menu* popup = FromHandle(reinterpret_cast<HMENU>(id));
        if (!popup || popup == m) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        it.popup = popup;
    }
    it.id = id;
    if (!(flags & MF_SEPARATOR) && text) it.text = text;
    m->items.push_back(std::move(it));
    return TRUE;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    Menu* m = FromHandle(menu);
    Item* it = m ? FindItem(m, item, flags) : nullptr;
    if (!it) return static_cast<DWORD>(-1);
    const DWORD before = it->flags & MF_CHECKED;
    it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
    return before;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    Menu* m = FromHandle(menu);
    Item* it = m ? FindItem(m, item, flags) : nullptr;
    if (!it) return -1;
    const BOOL before = static_cast<BOOL>(it->flags & (MF_GRAYED | MF_DISABLED));
    it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return before;
}

HMENU GetSubMenu(HMENU menu, int position) {
    Menu* m = FromHandle(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
    return Handle(m->items[position].popup);
}

int GetMenuItemCount(HMENU menu) {
    Menu* m = FromHandle(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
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
    if (!buffer || size <= 0) return static_cast<int>(it->text.size());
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
    if (menu && !FromHandle(menu)) return FALSE;
    rec->menu = menu;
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
    return TRUE;
}

HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count) {
    if (!entries || count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* t = new AccelTable;
    t->entries.assign(entries, entries + count);
    LiveTables().insert(t);
    return reinterpret_cast<HACCEL>(t);
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    auto* t = reinterpret_cast<AccelTable*>(table);
    if (!t || !LiveTables().erase(t)) return FALSE;
    delete t;
    return TRUE;
}

int TranslateAcceleratorA(HWND window, HACCEL table, MSG* msg) {
    auto* t = reinterpret_cast<AccelTable*>(table);
    if (!t || !LiveTables().count(t) || !msg || !platwin::FindRec(window)) return 0;
    const bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!keyDown && !character) return 0;
    const BYTE held = static_cast<BYTE>((platwin::KeyDown(VK_SHIFT) ? FSHIFT : 0) |
                                        (platwin::KeyDown(VK_CONTROL) ? FCONTROL : 0) |
                                        (platwin::KeyDown(VK_MENU) ? FALT : 0));
    for (const ACCEL& a : t->entries) {
        if (a.fVirt & FVIRTKEY) {
            if (!keyDown || msg->wParam != a.key) continue;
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
            if (state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED))) return 1;
        }
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}
