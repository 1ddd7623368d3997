// Backend events become the messages Windows would have produced: input is
// queued, window changes are sent to the procedure at once.
#include <algorithm>
#include <cstring>

#include "platform/win32/keys.h"
#include "platform/win32/menu_detail.h"
#include "platform/win32/winstate.h"

namespace platwin {

namespace {

HWND TargetOf(const Plat_Event& e) {
    if (e.window) return WindowFromNative(e.window);
    if (HWND f = GetFocus()) return f;
    return GetActiveWindow();
}

void SetCursorFromClient(HWND window, int x, int y) {
    POINT p{x, y};
    if (ClientToScreen(window, &p)) SetCursorPosInternal(p);
}

// Native window coordinates to the client area's, under the menu bar.
int ClientY(HWND window, int y) {
    WindowRec* rec = FindRec(TopLevelOf(window));
    return rec ? y - MenuBarHeightOf(*rec) : y;
}

LPARAM Pack(int x, int y) {
    return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(std::clamp(x, -32768, 32767))),
                      static_cast<WORD>(static_cast<SHORT>(std::clamp(y, -32768, 32767))));
}

// The owner of a modal dialog is disabled: it takes no input, nor a close
// request, until the dialog ends. Key and button state still follow.
bool Disabled(HWND window) {
    const HWND top = TopLevelOf(window);
    return top && !IsWindowEnabled(top);
}

} // namespace

void TranslateEvent(const Plat_Event& e) {
    HWND target = TargetOf(e);
    switch (e.type) {
    case Plat_EventType::MouseMove: {
        if (!target) return;
        const int y = ClientY(target, e.y);
        SetCursorFromClient(target, e.x, y);
        if (Disabled(target)) break;
        if (MenuBarMouseMove(target, e.x, y)) break;
        QueueInput(target, WM_MOUSEMOVE, MouseKeyFlags(), Pack(e.x, y), false);
        break;
    }
    case Plat_EventType::ButtonDown:
    case Plat_EventType::ButtonUp: {
        const int y = target ? ClientY(target, e.y) : e.y;
        if (target) SetCursorFromClient(target, e.x, y);
        if (target && Disabled(target)) {
            SetButtonDown(e.button, e.type == Plat_EventType::ButtonDown);
            break;
        }
        if (MenuBarButton(target, e.button, e.type == Plat_EventType::ButtonDown, e.x, y)) break;
        ButtonEvent(target, e.button, e.type == Plat_EventType::ButtonDown, e.clicks, POINT{e.x, y}, false);
        break;
    }
    case Plat_EventType::Wheel: {
        // The wheel goes to the focused window, with the cursor in screen coordinates.
        HWND focus = GetFocus() ? GetFocus() : target;
        if (!focus || Disabled(focus)) return;
        const long long delta =
            std::clamp<long long>(static_cast<long long>(e.wheel) * WHEEL_DELTA, -32768, 32767);
        const POINT c = CursorPos();
        QueueInput(focus, WM_MOUSEWHEEL,
                   MAKEWPARAM(MouseKeyFlags(), static_cast<WORD>(static_cast<SHORT>(delta))), Pack(c.x, c.y),
                   false);
        break;
    }
    case Plat_EventType::KeyDown:
    case Plat_EventType::KeyUp: {
        KeyInfo key;
        if (!KeyFromUsage(e.scancode, e.numLock, &key)) return;
        KeyEvent(key.vk, key.scan, key.extended, e.type == Plat_EventType::KeyDown, e.repeat, false);
        MenuBarKey(key.vk, e.type == Plat_EventType::KeyDown, e.repeat);
        break;
    }
    case Plat_EventType::Text: {
        HWND focus = GetFocus() ? GetFocus() : GetActiveWindow();
        if (!focus || Disabled(focus)) return;
        char text[sizeof e.text + 1] = {};
        std::memcpy(text, e.text, sizeof e.text);
        // Characters arrive in the system code page; a double-byte one as
        // two messages, lead byte first.
        const bool sys = KeyDown(VK_MENU) && !KeyDown(VK_CONTROL);
        for (char c : Utf8ToCp936(text))
            QueueInput(focus, sys ? WM_SYSCHAR : WM_CHAR, static_cast<unsigned char>(c), 1, false);
        break;
    }
    case Plat_EventType::FocusGained:
        if (target) {
            // Focus events come behind what happened since they were sent: a
            // dialog that took the focus and closed at once, the game taking
            // it back, a window manager that had yet to carry out a request
            // for a window already gone. Acted on late, they would deactivate
            // (and in full screen minimise) a game that has the keyboard, or
            // activate one that has lost it: where the focus is now decides.
            const Plat_FocusNow now = FocusNowOf(target);
            if (now == Plat_FocusNow::Elsewhere || now == Plat_FocusNow::Nobody) break;
            if (now == Plat_FocusNow::Here) DropForegroundClaim(TopLevelOf(target));
        }
        // A window manager activated the disabled owner of a dialog (a click
        // on it, a pager): the dialog gets the keyboard instead.
        if (target && Disabled(target) && FocusModalDialog()) break;
        if (target) ActivateWindow(target, WA_ACTIVE);
        break;
    case Plat_EventType::FocusLost:
        if (target) {
            const Plat_FocusNow now = FocusNowOf(target);
            if (now == Plat_FocusNow::Here) break;
            // The keyboard at no program's window is the desktop's answer to
            // a click on it, unless the program has just taken it back and
            // the desktop lost that (ClaimForeground).
            const HWND top = TopLevelOf(target);
            if (now == Plat_FocusNow::Nobody && ClaimsForeground(top)) {
                AskForegroundAgain(top);
                break;
            }
            DropForegroundClaim(top);
        }
        if (!e.window || TopLevelOf(target) == GetActiveWindow()) DeactivateApp();
        break;
    case Plat_EventType::Close:
        if (!target || Disabled(target)) break;
        // The window manager's close key: its Alt came to the window alone.
        MenuBarForgetKeys();
        // An open menu holds the keyboard, and a question under it would take
        // no key: it closes, and the question comes after its loop.
        if (!CloseThroughOpenMenu()) SendMessageA(TopLevelOf(target), WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case Plat_EventType::Resized:
        if (target) NoteResized(target, e.x, e.y);
        break;
    case Plat_EventType::Moved:
        if (target) NoteMoved(target, e.x, e.y);
        break;
    case Plat_EventType::Exposed:
        if (target) InvalidateRect(target, nullptr, FALSE);
        break;
    case Plat_EventType::Minimized:
    case Plat_EventType::Restored:
        if (!target) break;
        // Minimised while the program takes its window back: a late request,
        // not the player's, and the window is asked for again.
        if (const HWND top = TopLevelOf(target);
            e.type == Plat_EventType::Minimized && ClaimsForeground(top)) {
            AskForegroundAgain(top);
            break;
        }
        NoteMinimized(target, e.type == Plat_EventType::Minimized);
        break;
    case Plat_EventType::Quit: {
        // The session's request to end goes to the main window as a close.
        HWND main = GetActiveWindow();
        if (!main)
            for (HWND w : TopLevelWindows())
                if (IsWindowVisible(w)) {
                    main = w;
                    break;
                }
        if (main) SendMessageA(main, WM_CLOSE, 0, 0);
        break;
    }
    case Plat_EventType::None:
    case Plat_EventType::Wake:
        break;
    }
}

} // namespace platwin
