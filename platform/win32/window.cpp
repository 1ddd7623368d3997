/*
 * Keeps the window table, the class list and the focus and activation state behind the Win32
 * window calls, and runs window procedures synchronously as that state changes. A call finds its
 * record by handle, changes it, passes the change to the backend where a native window exists,
 * then sends the matching messages. The platwin Note functions take a size, place or minimised
 * state as given, record it and send its message. A window procedure may destroy windows, so a
 * record pointer must be looked up again after a send. Record rectangles use screen coordinates
 * and include the menu bar's strip.
 */
#include "platform/win32/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/win32/debug.h"
#include "platform/win32/error.h"
#include "platform/win32/keys.h"
#include "platform/win32/mbstring.h"
#include "platform/win32/menu_detail.h"
#include "platform/win32/winstate.h"

namespace {

// A window copies the name, style and procedure when it is created, so its record does not point
// back into this list, whose elements can move.
struct ClassRec {
    std::string name;
    UINT style;
    WNDPROC proc;
    HINSTANCE instance;
    ATOM atom;
};

constexpr LONG ERROR_INVALID_INDEX = 1413;

std::vector<ClassRec> g_classes;
// Counts upward only; an atom is not handed out again after its class is unregistered.
ATOM g_nextAtom = 0xC000;
// Handles are never reused within a run, so a stale handle is simply unknown.
std::map<uintptr_t, platwin::WindowRec> g_windows;
// Grows by 2 for each record made, even if the creation then fails, and ResetWindows leaves it
// alone. As the map is ordered by handle, walking it visits windows in order of creation.
uintptr_t g_nextHandle = 0x10010;
// The focus may rest on a child, while g_active is set only to a top-level window or null.
HWND g_focus = nullptr;
HWND g_active = nullptr;
// Follows the last WM_ACTIVATEAPP state. It can stay true while g_active is null, for instance
// after the active window was hidden.
bool g_appActive = false;

// The result points into g_classes and holds only until a class is added or removed.
ClassRec* FindClass(LPCSTR name) {
    if (!name) return nullptr;
    for (auto& c : g_classes)
        if (Plat_MbsICmp(c.name.c_str(), name) == 0) return &c;
    return nullptr;
}

// Calls the procedure directly, so all its effects have happened on return. A null or unknown
// handle gives 0, which lets callers send to a window that an earlier handler may have destroyed.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    platwin::WindowRec* rec = platwin::FindRec(window);
    if (!rec || !rec->proc) return 0;
    return rec->proc(window, message, wParam, lParam);
}

void ShowNative(uint32_t native, int command) {
    if (Plat_WindowBackend* b = platwin::BackendIfAny()) b->ShowNative(native, command);
}

int Width(const RECT& r) {
    return r.right - r.left;
}
int Height(const RECT& r) {
    return r.bottom - r.top;
}

// A window created without a parent stays top-level even if WS_CHILD is later added through
// GWL_STYLE, since there is no parent to lie in.
bool IsTopLevel(const platwin::WindowRec& rec) {
    return !(rec.style & WS_CHILD) || !rec.parent;
}

// The client area lies under the menu bar's strip.
int ClientTop(const platwin::WindowRec& rec) {
    return rec.rect.top + platwin::MenuBarHeightOf(rec);
}
// Clamped at 0: a window 10 high under a bar 20 high has an empty client area, not one of height
// -10.
int ClientHeight(const platwin::WindowRec& rec) {
    return std::max(0, Height(rec.rect) - platwin::MenuBarHeightOf(rec));
}

// Where a top-level window's native window lies in the frame a window
// manager draws around it: the window's place is the frame's (window.h).
POINT FrameOffset(const platwin::WindowRec& rec) {
    Plat_WindowBackend* b = platwin::BackendIfAny();
    if (!rec.native || !IsTopLevel(rec) || !b) return POINT{0, 0};
    return b->FrameOffset(rec.native);
}

// A window counts as its own descendant. The comparison comes before the top-level test, so the
// top of the chain can still match, and the climb ends there: an owned window is not a descendant
// of its owner.
bool IsSelfOrDescendant(HWND window, HWND ancestor) {
    for (HWND w = window; w;) {
        if (w == ancestor) return true;
        platwin::WindowRec* rec = platwin::FindRec(w);
        if (!rec || IsTopLevel(*rec)) break;
        w = rec->parent;
    }
    return false;
}

// Native windows are made at the first show and only for top-level windows; a later show reuses
// the one in rec.native. On failure native stays 0 and the window goes on existing in its record
// alone, which is why users of native test it first.
void CreateNativeFor(platwin::WindowRec& rec) {
    if (rec.native || !IsTopLevel(rec)) return;
    std::string title = platwin::Cp936ToUtf8(rec.title.c_str());
    rec.native = Plat_Backend().CreateNative(title.c_str(), rec.rect.left, rec.rect.top, Width(rec.rect),
                                             Height(rec.rect));
    if (!rec.native) OutputDebugStringA("ShowWindow: no native window could be made\r\n");
}

// Sends the client size, without the menu bar: a window of 640 by 480 with a bar of 20 reports 640
// and 460. A minimised one reports 0 by 0, though its rectangle keeps the real size.
void SendSize(HWND window) {
    platwin::WindowRec* rec = platwin::FindRec(window);
    if (!rec) return;
    Send(window, WM_SIZE, rec->minimized ? SIZE_MINIMIZED : SIZE_RESTORED,
         rec->minimized
             ? 0
             : MAKELPARAM(static_cast<WORD>(Width(rec->rect)), static_cast<WORD>(ClientHeight(*rec))));
}

// Each coordinate travels in 16 bits, so a negative one survives if the receiver reads it back as
// signed: -5 is sent as 0xFFFB.
void SendMove(HWND window) {
    platwin::WindowRec* rec = platwin::FindRec(window);
    if (!rec) return;
    Send(window, WM_MOVE, 0,
         MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(rec->rect.left)),
                    static_cast<WORD>(static_cast<SHORT>(rec->rect.top))));
}

// Becomes visible (and native) without activation.
void MakeVisible(HWND window) {
    platwin::WindowRec* rec = platwin::FindRec(window);
    if (!rec || rec->visible) return;
    // Set before the message, so that a handler sees the window as visible and a nested show
    // returns at once.
    rec->visible = true;
    rec->style |= WS_VISIBLE;
    Send(window, WM_SHOWWINDOW, TRUE, 0);
    // The WM_SHOWWINDOW handler may have destroyed the window, and the old pointer with it.
    rec = platwin::FindRec(window);
    if (!rec) return;
    CreateNativeFor(*rec);
    if (rec->native) ShowNative(rec->native, SW_SHOW);
    rec->needsPaint = true;
    // The bar sits in the native window, so it is synced only after that has been made.
    platwin::SyncMenuBar(window);
}

} // namespace

namespace platwin {

// The pointer stays valid while other windows come and go, because map nodes do not move, but dies
// when this window is erased.
WindowRec* FindRec(HWND window) {
    auto it = g_windows.find(reinterpret_cast<uintptr_t>(window));
    return it == g_windows.end() ? nullptr : &it->second;
}

// A child's menu value is no menu but its identifier, so it must not add any height.
int MenuBarHeightOf(const WindowRec& rec) {
    if (!rec.menu || !IsTopLevel(rec) || rec.fullscreen) return 0;
    return MenuBarHeight();
}

// The caller passes the bar height from before its change. If the height is the same afterwards,
// the client area kept its size and neither a repaint nor WM_SIZE is needed.
void NoteClientChanged(HWND window, int oldBarHeight) {
    WindowRec* rec = FindRec(window);
    if (!rec) return;
    SyncMenuBar(window);
    if ((rec = FindRec(window)) && MenuBarHeightOf(*rec) != oldBarHeight) {
        rec->needsPaint = true;
        SendSize(window);
    }
}

// Zero marks a record without a native window and so must not match one. Windows being destroyed
// are skipped, so a late event does not reach them.
HWND WindowFromNative(uint32_t id) {
    if (!id) return nullptr;
    for (auto& [h, rec] : g_windows)
        if (rec.native == id && !rec.destroying) return rec.handle;
    return nullptr;
}

// Returns copied handles, so callers can send messages while walking them. A window that is
// destroyed meanwhile is simply unknown to Send.
std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> out;
    for (auto& [h, rec] : g_windows)
        if (IsTopLevel(rec) && !rec.destroying) out.push_back(rec.handle);
    return out;
}

// Null for a null or unknown handle, and also when a parent in the chain no longer exists.
HWND TopLevelOf(HWND window) {
    for (HWND w = window; w;) {
        WindowRec* rec = FindRec(w);
        if (!rec) return nullptr;
        if (IsTopLevel(*rec)) return w;
        w = rec->parent;
    }
    return nullptr;
}

// Takes the oldest window that qualifies, so a parent is painted before its children. The flag is
// left set: until BeginPaint or ValidateRect clears it, the same window is returned again.
HWND FirstPaintWindow(HWND filter) {
    if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return nullptr; // thread messages only
    for (auto& [h, rec] : g_windows) {
        if (!rec.needsPaint || !rec.visible || rec.minimized || rec.destroying) continue;
        if (filter && !IsSelfOrDescendant(rec.handle, filter)) continue;
        return rec.handle;
    }
    return nullptr;
}

// Null accepts everything, -1 only messages without a window, and a handle accepts that window and
// its descendants but no thread messages.
bool MatchesWindowFilter(HWND window, HWND filter) {
    if (!filter) return true;
    if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return window == nullptr;
    return window && IsSelfOrDescendant(window, filter);
}

// Tells the application first, then the window losing activation, then the one gaining it. A child
// stands for its top-level window, and how becomes the low word of the final WM_ACTIVATE.
void ActivateWindow(HWND window, WORD how) {
    HWND top = TopLevelOf(window);
    if (!top) return;
    if (!g_appActive) {
        // Set before the broadcast, so that a handler which activates a window does not start a
        // second one.
        g_appActive = true;
        for (HWND w : TopLevelWindows())
            Send(w, WM_ACTIVATEAPP, TRUE, 0);
    }
    // Handlers of the broadcast may already have activated top, or destroyed it.
    if (top == g_active || !FindRec(top)) return;
    HWND old = g_active;
    if (WindowRec* o = FindRec(old))
        Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, o->minimized ? 1 : 0), reinterpret_cast<LPARAM>(top));
    WindowRec* rec = FindRec(top);
    if (!rec) return;
    // Must precede the send: the default WM_ACTIVATE handler calls SetFocus, which would find top
    // inactive and activate it over again.
    g_active = top;
    Send(top, WM_ACTIVATE, MAKEWPARAM(how, rec->minimized ? 1 : 0), reinterpret_cast<LPARAM>(old));
}

// Goes from the active window to the application and then to the focus. g_active is cleared before
// the first send, so handlers already find no active window.
void DeactivateApp() {
    if (!g_appActive) return;
    HWND old = g_active;
    g_active = nullptr;
    if (WindowRec* o = FindRec(old)) Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, o->minimized ? 1 : 0), 0);
    g_appActive = false;
    for (HWND w : TopLevelWindows())
        Send(w, WM_ACTIVATEAPP, FALSE, 0);
    if (g_focus) {
        HWND f = g_focus;
        // Cleared before the send, so GetFocus gives null in the handler and no nested call can
        // send WM_KILLFOCUS twice.
        g_focus = nullptr;
        Send(f, WM_KILLFOCUS, 0, 0);
    }
}

// An unchanged size ends here without messages, so a report that merely echoes SetWindowPos has no
// effect.
void NoteResized(HWND window, int width, int height) {
    WindowRec* rec = FindRec(window);
    if (!rec) return;
    width = std::max(0, width);
    height = std::max(0, height);
    if (Width(rec->rect) == width && Height(rec->rect) == height) return;
    rec->rect.right = rec->rect.left + width;
    rec->rect.bottom = rec->rect.top + height;
    rec->needsPaint = true;
    SyncMenuBar(window);
    SendSize(window);
}

// The place is stored as it comes, with no frame offset applied, so it must be that of the native
// window and not of its frame.
void NoteMoved(HWND window, int x, int y) {
    WindowRec* rec = FindRec(window);
    if (!rec || (rec->rect.left == x && rec->rect.top == y)) return;
    const int w = Width(rec->rect), h = Height(rec->rect);
    rec->rect = {x, y, x + w, y + h};
    SendMove(window);
}

void NoteMinimized(HWND window, bool minimized) {
    WindowRec* rec = FindRec(window);
    if (!rec || rec->minimized == minimized) return;
    rec->minimized = minimized;
    if (minimized)
        rec->style |= WS_MINIMIZE;
    else
        rec->style &= ~WS_MINIMIZE;
    // Minimising drops a pending paint, and restoring asks for a new one.
    rec->needsPaint = !minimized;
    SendSize(window);
}

// Drops all windows and classes without sending a message, so no window procedure runs. The menu
// bars go first, while the native windows they sit in still exist.
void ResetWindows() {
    ForgetMenuBars();
    Plat_WindowBackend* backend = BackendIfAny();
    for (auto& [h, rec] : g_windows) {
        if (rec.native && backend) backend->DestroyNative(rec.native);
        UnregisterLive(rec.handle);
    }
    g_windows.clear();
    g_classes.clear();
    g_focus = g_active = nullptr;
    g_appActive = false;
    DropForegroundClaim(nullptr);
}

} // namespace platwin

using platwin::FindRec;
using platwin::WindowRec;

// Names are unique across instances: hInstance is stored but takes no part in the lookup, so a
// second module cannot register the same name.
ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpszClassName || !wc->lpszClassName[0] ||
        !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (FindClass(wc->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // Stopping here keeps the 16-bit counter from wrapping round to 0, the value that means
    // failure.
    if (g_nextAtom == 0xFFFF) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    ATOM atom = g_nextAtom++;
    g_classes.push_back({wc->lpszClassName, wc->style, wc->lpfnWndProc, wc->hInstance, atom});
    return atom;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    ClassRec* c = FindClass(className);
    if (!c) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    // A window in the middle of its destruction still blocks this, as its record stays until after
    // WM_NCDESTROY.
    for (auto& [h, rec] : g_windows)
        if (Plat_MbsICmp(rec.className.c_str(), className) == 0) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    // c points into the vector, so its distance from data() is the index to erase.
    g_classes.erase(g_classes.begin() + (c - g_classes.data()));
    return TRUE;
}

// The record goes into the table before the first message, so handlers can use the handle at once.
// The window starts hidden, receives WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE, and is shown
// last if the style asked for it. The result is null if a handler refused the window or destroyed
// it on the way.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    ClassRec* cls = FindClass(className);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    WindowRec* parentRec = FindRec(parent);
    if ((parent && !parentRec) || ((style & WS_CHILD) && !parentRec)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // The default in x also overrides y, and the default in width also overrides height, whatever
    // was passed for them.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = 640, height = 480;
    width = std::max(0, width);
    height = std::max(0, height);

    WindowRec rec;
    rec.handle = reinterpret_cast<HWND>(g_nextHandle);
    g_nextHandle += 2;
    rec.className = cls->name;
    rec.classStyle = cls->style;
    rec.proc = cls->proc;
    // Held back to agree with rec.visible, which is still false; MakeVisible sets both together.
    rec.style = style & ~WS_VISIBLE;
    rec.exStyle = exStyle;
    rec.title = windowName ? windowName : "";
    if ((style & WS_CHILD) && parentRec) {
        // A child's place is given relative to the parent's client area. With the parent at 100,50
        // and a bar of 20, a child at 10,10 is stored at 110,80.
        x += parentRec->rect.left;
        y += ClientTop(*parentRec);
        rec.parent = parent;
    } else {
        // An owner is a top-level window: if parent is itself a child, the window at the top of
        // its chain is taken.
        rec.owner = platwin::TopLevelOf(parent);
    }
    rec.rect = {x, y, x + width, y + height};
    rec.menu = menu;
    rec.instance = instance;
    // Kept apart because rec is moved into the map on the next line.
    const HWND h = rec.handle;
    g_windows.emplace(reinterpret_cast<uintptr_t>(h), std::move(rec));
    platwin::RegisterLive(h);

    // Lives on this stack frame, so handlers may use the pointer only during the two creation
    // messages. The style still contains WS_VISIBLE if it was requested.
    CREATESTRUCTA cs{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                     windowName, className, exStyle};
    // A refusal here skips WM_DESTROY, since WM_CREATE was never sent. The record is looked up
    // first because the handler may have destroyed the window itself.
    if (!Send(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (FindRec(h)) {
            Send(h, WM_NCDESTROY, 0, 0);
            platwin::UnregisterLive(h);
            g_windows.erase(reinterpret_cast<uintptr_t>(h));
        }
        return nullptr;
    }
    // Here -1 is the refusal, whereas for WM_NCCREATE it is 0, and the full sequence of
    // DestroyWindow follows.
    if (!FindRec(h) || Send(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (FindRec(h)) DestroyWindow(h);
        return nullptr;
    }
    SendSize(h);
    SendMove(h);
    if ((style & WS_VISIBLE) && FindRec(h)) ShowWindow(h, SW_SHOW);
    return FindRec(h) ? h : nullptr;
}

// Owned windows go first, then activation and focus are given up. WM_DESTROY reaches the window
// before the children collected here are destroyed, WM_NCDESTROY after them. The native window and
// the record go last, so the handle works in all these messages.
BOOL DestroyWindow(HWND window) {
    WindowRec* rec = FindRec(window);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A handler that destroys the same window again gets TRUE at once, and the outer call finishes
    // the work.
    if (rec->destroying) return TRUE;
    rec->destroying = true;
    platwin::DropForegroundClaim(window);

    // Owned windows go first, as on Windows.
    std::vector<HWND> owned, children;
    // Handles are collected first, because each nested DestroyWindow erases from the map being
    // walked.
    for (auto& [h, r] : g_windows) {
        if (r.owner == window && !r.destroying) owned.push_back(r.handle);
        if (r.parent == window && (r.style & WS_CHILD) && !r.destroying) children.push_back(r.handle);
    }
    for (HWND w : owned)
        DestroyWindow(w);

    if (g_active == window) {
        g_active = nullptr;
        Send(window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
        bool others = false;
        // This window is already marked as being destroyed and so is not in the list. If no other
        // top-level window is visible, the application becomes inactive along with it.
        for (HWND w : platwin::TopLevelWindows())
            if (FindRec(w)->visible) others = true;
        if (!others && g_appActive) {
            g_appActive = false;
            Send(window, WM_ACTIVATEAPP, FALSE, 0);
        }
    }
    // Covers focus on a descendant too, and must run while the chain of parents can still be
    // followed.
    if (g_focus && IsSelfOrDescendant(g_focus, window)) {
        HWND f = g_focus;
        g_focus = nullptr;
        Send(f, WM_KILLFOCUS, 0, 0);
    }
    Send(window, WM_DESTROY, 0, 0);
    for (HWND w : children)
        DestroyWindow(w);
    Send(window, WM_NCDESTROY, 0, 0);

    platwin::SyncMenuBar(window); // the bar goes before the native window it sits in
    rec = FindRec(window);
    if (rec && rec->native) {
        if (Plat_WindowBackend* b = platwin::BackendIfAny()) b->DestroyNative(rec->native);
    }
    platwin::UnregisterLive(window);
    g_windows.erase(reinterpret_cast<uintptr_t>(window));
    return TRUE;
}

// Messages without a case give 0. For WM_CREATE that means success, so a window procedure may
// leave it to this function.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE:
        // A zero would make CreateWindowExA give the window up.
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of a system command internally, so they are masked off:
        // 0xF063 still counts as SC_CLOSE, 0xF060.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // Sent as a message and not destroyed directly, so that the window procedure can
            // decline to close.
            Send(window, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(window, SW_MINIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(window, SW_RESTORE);
            break;
        case SC_MOUSEMENU:
        case SC_KEYMENU:
            platwin::OpenMenuBar(window, (wParam & 0xFFF0) == SC_KEYMENU);
            break;
        }
        return 0;
    case WM_ACTIVATE:
        // The high word is nonzero for a minimised window, which is activated without getting the
        // focus.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(window);
        return 0;
    case WM_PAINT:
        // Without this needsPaint would stay set and FirstPaintWindow would keep returning the
        // window.
        ValidateRect(window, nullptr);
        return 0;
    // Bit 29 of lParam says that Alt was down. The close goes out as a system command, so the
    // top-level procedure sees it even when a child had the key.
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the top-level window.
        if (wParam == VK_F4 && (static_cast<DWORD_PTR>(lParam) & (1u << 29)))
            Send(platwin::TopLevelOf(window), WM_SYSCOMMAND, SC_CLOSE, 0);
        platwin::MenuBarSysKey(window, message, wParam, lParam);
        return 0;
    case WM_SYSKEYUP:
        // F10 or Alt alone opens the menu bar.
        platwin::MenuBarSysKey(window, message, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

// Still true inside WM_DESTROY and WM_NCDESTROY, as the record is erased after both.
BOOL IsWindow(HWND window) {
    WindowRec* rec = FindRec(window);
    return rec != nullptr;
}

BOOL IsWindowVisible(HWND window) {
    WindowRec* rec = FindRec(window);
    return rec && rec->visible;
}

BOOL IsIconic(HWND window) {
    WindowRec* rec = FindRec(window);
    return rec && rec->minimized;
}

// The result is the earlier disabled state, not success. FALSE stands for a window that was
// enabled as well as for an unknown handle, which also sets the last error.
BOOL EnableWindow(HWND window, BOOL enable) {
    WindowRec* rec = FindRec(window);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const BOOL wasDisabled = (rec->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable)
        rec->style &= ~WS_DISABLED;
    else
        rec->style |= WS_DISABLED;
    // Whatever the keys did while the window took none (a dialog had them),
    // the window finds them as they are now; keys typed for the dialog that
    // it did not take (one of them closed it) are the window's again.
    if (enable && wasDisabled) {
        platwin::SyncKeyStateWithKeyboard();
        for (const platwin::TypedKey& key : platwin::TakeTypedKeys(window))
            platwin::QueueInput(key.window, key.message, key.wParam, key.lParam, false);
    }
    // Only the step from enabled to disabled counts, so disabling a window twice hands nothing
    // over the second time.
    if (!enable && !wasDisabled && IsTopLevel(*rec)) platwin::HandQueuedInputToDialog(window);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
    WindowRec* rec = FindRec(window);
    return rec && !(rec->style & WS_DISABLED);
}

// A null argument matches every window, so two nulls give the oldest top-level one.
HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    for (auto& [h, rec] : g_windows) {
        if (!IsTopLevel(rec) || rec.destroying) continue;
        if (className && Plat_MbsICmp(rec.className.c_str(), className) != 0) continue;
        if (windowName && Plat_MbsICmp(rec.title.c_str(), windowName) != 0) continue;
        return rec.handle;
    }
    return nullptr;
}

// Returns whether the window was visible before, not whether the command succeeded.
BOOL ShowWindow(HWND window, int command) {
    WindowRec* rec = FindRec(window);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const BOOL wasVisible = rec->visible ? TRUE : FALSE;
    switch (command) {
    case SW_HIDE:
        platwin::DropForegroundClaim(window);
        if (!rec->visible) break;
        rec->visible = false;
        rec->style &= ~WS_VISIBLE;
        if (rec->native) ShowNative(rec->native, SW_HIDE);
        Send(window, WM_SHOWWINDOW, FALSE, 0);
        // Hiding chooses no successor: a focus inside the window is dropped with WM_KILLFOCUS, and
        // g_active just becomes null.
        if (g_focus && IsSelfOrDescendant(g_focus, window)) {
            HWND f = g_focus;
            g_focus = nullptr;
            Send(f, WM_KILLFOCUS, 0, 0);
        }
        if (g_active == window) g_active = nullptr;
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        platwin::DropForegroundClaim(window);
        // A hidden window is shown first, so that a top-level one has a native window to minimise.
        MakeVisible(window);
        if ((rec = FindRec(window)) && rec->native) {
            // A minimise the desktop cannot carry out (no window manager)
            // leaves the window on the screen, and so not iconic: what
            // shows there is still the window's to paint.
            Plat_WindowBackend* b = platwin::BackendIfAny();
            if (b && !b->CanMinimizeNative(rec->native)) break;
            ShowNative(rec->native, SW_MINIMIZE);
            // The desktop may have refused it after all.
            if (b && !b->CanMinimizeNative(rec->native)) break;
        }
        // A window without a native one comes straight here and is minimised in its record alone.
        platwin::NoteMinimized(window, true);
        break;
    // Any command not listed above shows the window and, if it was minimised, restores it.
    default:
        MakeVisible(window);
        rec = FindRec(window);
        if (rec && rec->minimized) {
            if (rec->native) ShowNative(rec->native, SW_RESTORE);
            platwin::NoteMinimized(window, false);
        }
        rec = FindRec(window);
        // Showing a child does not activate the top-level window it lies in.
        if (rec && IsTopLevel(*rec) && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE)
            platwin::ActivateWindow(window, WA_ACTIVE);
        break;
    }
    return wasVisible;
}

BOOL UpdateWindow(HWND window) {
    WindowRec* rec = FindRec(window);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Paints at once, past any queue. Clearing needsPaint is left to the handler, through
    // BeginPaint or ValidateRect.
    if (rec->needsPaint && rec->visible && !rec->minimized) Send(window, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    WindowRec* rec = FindRec(window);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The record keeps the bytes as given and only the native title is converted. A title set
    // before the first show reaches the native window in CreateNativeFor.
    rec->title = text ? text : "";
    if (rec->native)
        if (Plat_WindowBackend* b = platwin::BackendIfAny())
            b->SetNativeTitle(rec->native, platwin::Cp936ToUtf8(rec->title.c_str()).c_str());
    return TRUE;
}

int GetWindowTextA(HWND window, LPSTR buffer, int size) {
    WindowRec* rec = FindRec(window);
    if (!rec || !buffer || size <= 0) return 0;
    // Leaves room for the terminator: with size 5 the title "Options" is cut to "Opti" and the
    // result is 4.
    const size_t n = std::min(rec->title.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, rec->title.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

BOOL GetClientRect(HWND window, RECT* rect) {
    WindowRec* rec = FindRec(window);
    if (!rec || !rect) {
        SetLastError(rec ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = {0, 0, Width(rec->rect), ClientHeight(*rec)};
    return TRUE;
}

// The client area as seen from the native window's corner: 640 by 480 with a bar of 20 gives 0,20
// to 640,480.
BOOL Plat_GetClientInNative(HWND window, RECT* rect) {
    WindowRec* rec = FindRec(window);
    if (!rec || !rect) return FALSE;
    const int bar = platwin::MenuBarHeightOf(*rec);
    *rect = {0, bar, Width(rec->rect), bar + ClientHeight(*rec)};
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    WindowRec* rec = FindRec(window);
    if (!rec || !rect) {
        SetLastError(rec ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Turns the native window's place into the frame's: stored at 104,130 with an offset of 4,30
    // it is reported at 100,100. The size remains that of the native window.
    const POINT inside = FrameOffset(*rec);
    *rect = {rec->rect.left - inside.x, rec->rect.top - inside.y, rec->rect.right - inside.x,
             rec->rect.bottom - inside.y};
    return TRUE;
}

// The second parameter is ignored, as no stacking order is kept. Position and size are worked out
// on a copy of the rectangle, so that the old one can tell which messages are due.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
    WindowRec* rec = FindRec(window);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
    if (!(rec = FindRec(window))) return FALSE;
    RECT r = rec->rect;
    const POINT inside = FrameOffset(*rec);
    if (!(flags & SWP_NOMOVE)) {
        if (!IsTopLevel(*rec))
            if (WindowRec* p = FindRec(rec->parent)) x += p->rect.left, y += ClientTop(*p);
        // The caller gives the frame's place, so with an offset of 4 an x of 100 is stored as 104
        // and handed to the backend as 100 again. For a child the offset is 0.
        r = {x + inside.x, y + inside.y, x + inside.x + Width(r), y + inside.y + Height(r)};
    }
    if (!(flags & SWP_NOSIZE)) r.right = r.left + std::max(0, width), r.bottom = r.top + std::max(0, height);
    const bool moved = r.left != rec->rect.left || r.top != rec->rect.top;
    const bool sized = Width(r) != Width(rec->rect) || Height(r) != Height(rec->rect);
    // Stored before the backend is called, so that NoteMoved or NoteResized finds nothing new if
    // the same change is reported back.
    rec->rect = r;
    if ((moved || sized) && rec->native)
        if (Plat_WindowBackend* b = platwin::BackendIfAny())
            b->SetNativeRect(rec->native, r.left - inside.x, r.top - inside.y, Width(r), Height(r));
    if (sized) {
        rec->needsPaint = true;
        platwin::SyncMenuBar(window);
        SendSize(window);
    }
    // The WM_SIZE handler may have destroyed the window.
    if (moved && FindRec(window)) SendMove(window);
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    else if (!(flags & SWP_NOACTIVATE) && (rec = FindRec(window)) && rec->visible && IsTopLevel(*rec))
        platwin::ActivateWindow(window, WA_ACTIVE);
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(window, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Only the top edge changes: a client area of 0,0 to 640,480 with a bar of 20 becomes 0,-20 to
// 640,480, and ClientHeight later takes those 20 off again.
BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL menu, DWORD) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The desktop draws the frame around the native window; a menu bar is
    // the window's own, above its client area.
    if (menu) rect->top -= platwin::MenuBarHeight();
    return TRUE;
}

// Measures from the native window, not its frame. For a window at 100,50 with a bar of 20, the
// screen point 110,80 becomes 10,10; ClientToScreen is the exact reverse.
BOOL ScreenToClient(HWND window, POINT* point) {
    WindowRec* rec = FindRec(window);
    if (!rec || !point) return FALSE;
    point->x -= rec->rect.left;
    point->y -= ClientTop(*rec);
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
    WindowRec* rec = FindRec(window);
    if (!rec || !point) return FALSE;
    point->x += rec->rect.left;
    point->y += ClientTop(*rec);
    return TRUE;
}

// Zero may be a stored value or a failure, and success does not clear the last error, so a caller
// who must tell them apart has to clear it beforehand.
LONG_PTR GetWindowLongPtrA(HWND window, int index) {
    WindowRec* rec = FindRec(window);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWLP_USERDATA:
        return rec->userData;
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(rec->proc);
    case GWL_STYLE:
        return static_cast<LONG>(rec->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(rec->exStyle);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(rec->instance);
    // Menu and child identifier share one field, since both arrive in the same parameter of
    // CreateWindowExA.
    case GWLP_ID:
        return reinterpret_cast<LONG_PTR>(rec->menu);
    default:
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
    WindowRec* rec = FindRec(window);
    if (!rec) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Taken before the switch overwrites the field, as the caller gets the former value back.
    const LONG_PTR old = GetWindowLongPtrA(window, index);
    switch (index) {
    case GWLP_USERDATA:
        rec->userData = value;
        break;
    case GWLP_WNDPROC:
        // With a null procedure Send would drop every message to the window.
        if (!value) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        rec->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWL_STYLE:
        // Visibility changes only through ShowWindow.
        rec->style = (static_cast<DWORD>(value) & ~WS_VISIBLE) | (rec->visible ? WS_VISIBLE : 0);
        break;
    case GWL_EXSTYLE:
        rec->exStyle = static_cast<DWORD>(value);
        break;
    case GWLP_HINSTANCE:
        rec->instance = reinterpret_cast<HINSTANCE>(value);
        break;
    case GWLP_ID:
        rec->menu = reinterpret_cast<HMENU>(value);
        break;
    default:
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return old;
}

// Narrows the value to a LONG, so on a 64-bit build pointers need the Ptr form.
LONG GetWindowLongA(HWND window, int index) {
    return static_cast<LONG>(GetWindowLongPtrA(window, index));
}

// Styles are widened as unsigned bits, so 0x80000000 does not turn into 0xFFFFFFFF80000000; other
// values keep their sign.
LONG SetWindowLongA(HWND window, int index, LONG value) {
    if (index == GWL_STYLE || index == GWL_EXSTYLE)
        return static_cast<LONG>(
            SetWindowLongPtrA(window, index, static_cast<LONG_PTR>(static_cast<DWORD>(value))));
    return static_cast<LONG>(SetWindowLongPtrA(window, index, value));
}

// Null takes the focus away from whichever window has it. A window under an inactive top-level
// window gets that one activated first. The result is the former focus, or null.
HWND SetFocus(HWND window) {
    if (window && !FindRec(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    HWND old = g_focus;
    if (window == old) return old;
    if (window) {
        HWND top = platwin::TopLevelOf(window);
        if (top != g_active) {
            platwin::ActivateWindow(top, WA_ACTIVE);
            if (!FindRec(window)) return nullptr;
            // Activation may have moved the focus, since the default WM_ACTIVATE handler gives it
            // to the top-level window, so the value read earlier may be out of date.
            old = g_focus;
            if (window == old) return old;
        }
    }
    // Changed before both messages, so GetFocus in either handler gives the new window.
    g_focus = window;
    if (old && FindRec(old)) Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    // If the WM_KILLFOCUS handler moved the focus elsewhere, this window no longer has it and is
    // not told that it does.
    if (window && g_focus == window) Send(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() {
    return g_focus;
}
HWND GetActiveWindow() {
    return g_active;
}
// Knows only this application's windows, so it gives null once DeactivateApp has run.
HWND GetForegroundWindow() {
    return g_active;
}

BOOL SetForegroundWindow(HWND window) {
    HWND top = platwin::TopLevelOf(window);
    if (!top) return FALSE;
    // Not null, because TopLevelOf has just found this record.
    WindowRec* rec = FindRec(top);
    if (rec->native)
        if (Plat_WindowBackend* b = platwin::BackendIfAny()) b->RaiseNative(rec->native);
    platwin::ActivateWindow(top, WA_ACTIVE);
    return TRUE;
}

// Rectangle and erase flag are ignored: a window is marked as a whole, and a null handle marks all
// of them.
BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
    if (!window) {
        for (auto& [h, rec] : g_windows)
            rec.needsPaint = true;
        return TRUE;
    }
    WindowRec* rec = FindRec(window);
    if (!rec) return FALSE;
    rec->needsPaint = true;
    return TRUE;
}

// Whatever rectangle is passed, the whole window counts as painted.
BOOL ValidateRect(HWND window, const RECT*) {
    WindowRec* rec = FindRec(window);
    if (!rec) return FALSE;
    rec->needsPaint = false;
    return TRUE;
}

// The update area is either the entire client area or empty, as no smaller region is tracked.
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
    WindowRec* rec = FindRec(window);
    if (!rec) return FALSE;
    if (rect) *rect = rec->needsPaint ? RECT{0, 0, Width(rec->rect), ClientHeight(*rec)} : RECT{0, 0, 0, 0};
    return rec->needsPaint ? TRUE : FALSE;
}

// The device context is the window handle under another type, so EndPaint has nothing to release.
// needsPaint is cleared here and not at the end, so an invalidation made while painting leads to
// another paint.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    WindowRec* rec = FindRec(window);
    if (!rec || !paint) return nullptr;
    std::memset(paint, 0, sizeof *paint);
    paint->hdc = reinterpret_cast<HDC>(window);
    paint->rcPaint = {0, 0, Width(rec->rect), ClientHeight(*rec)};
    rec->needsPaint = false;
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT*) {
    return FindRec(window) ? TRUE : FALSE;
}
