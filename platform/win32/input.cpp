/*
 * Keeps one table of physical key and button state plus a cursor position, and turns input events
 * into window messages. KeyEvent, ButtonEvent, MouseMoveTo and Wheel change that state first and
 * then queue the message, since the message's flags are read back from the same state. SendInput
 * breaks its records down into those calls, marked synthetic. The polling functions read the
 * tables directly, so they can report a key before its message has been taken from the queue. A
 * button swap alters messages and their flags but leaves the stored state physical.
 */
#include "platform/win32/input.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "platform/win32/error.h"
#include "platform/win32/menu_detail.h"
#include "platform/win32/winstate.h"

namespace {

// Key and button state, as the hardware (or SendInput) last reported it.
std::array<bool, 256> g_down{};
// Latches a press until GetAsyncKeyState asks about that code, so a tap that begins and ends
// between two queries is still seen.
std::array<bool, 256> g_pressedSince{};
std::atomic<LONG> g_cursorX{0};
std::atomic<LONG> g_cursorY{0};
// False until a pointer event or SetCursorPos gave a position.
std::atomic<bool> g_cursorKnown{false};
bool g_swap = false;
Plat_SendInputRecorder g_recorder = nullptr;
void* g_recorderUser = nullptr;

// Indexed by button number, 1 to 5; entry 0 only fills the slot, and SetButtonDown checks the
// range before it reads.
constexpr int kButtonVk[6] = {0, VK_LBUTTON, VK_MBUTTON, VK_RBUTTON, VK_XBUTTON1, VK_XBUTTON2};

// Folds a left or right modifier code into the code that key messages carry; other codes pass
// through unchanged. SetKeyDown also uses a changed result as the sign that a combined state has
// to be updated.
int GenericVk(int vk) {
    switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
        return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
        return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
        return VK_MENU;
    default:
        return vk;
    }
}

// The window that gets input: the focused one, else the active one.
HWND InputTarget() {
    if (HWND f = GetFocus()) return f;
    return GetActiveWindow();
}

// Each coordinate is clamped to 16 bits before it is packed, because a plain cut would wrap: 40000
// would arrive as -25536, but here it becomes 32767. Negative client points survive as signed
// halves, -5 as 0xFFFB.
LPARAM PackPoint(POINT p) {
    return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(std::clamp<LONG>(p.x, -32768, 32767))),
                      static_cast<WORD>(static_cast<SHORT>(std::clamp<LONG>(p.y, -32768, 32767))));
}

// Leaves the point alone when the screen size is unknown, which GetSystemMetrics reports as 0;
// clamping to 0..-1 would have no valid range.
void ClampToScreen(POINT* p) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    if (w <= 0 || h <= 0) return;
    p->x = std::clamp<LONG>(p->x, 0, w - 1);
    p->y = std::clamp<LONG>(p->y, 0, h - 1);
}

// The position is stored even when no window takes input, so CursorPos stays right. The message
// goes to the focused or active window, whichever window lies under the pointer, and its client
// coordinates may be negative.
void MouseMoveTo(POINT screen, bool synthetic) {
    platwin::SetCursorPosInternal(screen);
    HWND target = InputTarget();
    if (!target) return;
    POINT client = screen;
    ScreenToClient(target, &client);
    platwin::QueueInput(target, WM_MOUSEMOVE, platwin::MouseKeyFlags(), PackPoint(client), synthetic);
}

// Unlike the move and button messages, the wheel message carries the screen position, so nothing
// is converted to client coordinates here.
void Wheel(int delta, bool synthetic) {
    HWND target = InputTarget();
    if (!target) return;
    delta = std::clamp(delta, -32768, 32767);
    platwin::QueueInput(target, WM_MOUSEWHEEL,
                        MAKEWPARAM(platwin::MouseKeyFlags(), static_cast<WORD>(static_cast<SHORT>(delta))),
                        PackPoint(platwin::CursorPos()), synthetic);
}

} // namespace

namespace platwin {

// Only a change from up to down sets the latch, so auto-repeat does not count as a new press. For
// a sided modifier the generic code is worked out again from both sides: with both shifts held,
// releasing the left one leaves VK_SHIFT down. Passing a generic code directly changes that entry
// alone, not the sides.
void SetKeyDown(int vk, bool down) {
    if (vk <= 0 || vk > 255) return;
    if (down && !g_down[vk]) g_pressedSince[vk] = true;
    g_down[vk] = down;
    const int generic = GenericVk(vk);
    if (generic != vk) {
        const bool any = generic == VK_SHIFT     ? g_down[VK_LSHIFT] || g_down[VK_RSHIFT]
                         : generic == VK_CONTROL ? g_down[VK_LCONTROL] || g_down[VK_RCONTROL]
                                                 : g_down[VK_LMENU] || g_down[VK_RMENU];
        if (any && !g_down[generic]) g_pressedSince[generic] = true;
        g_down[generic] = any;
    }
}

bool KeyDown(int vk) {
    return vk > 0 && vk <= 255 && g_down[vk];
}

void SetButtonDown(int button, bool down) {
    if (button >= 1 && button <= 5) SetKeyDown(kButtonVk[button], down);
}

bool ButtonsSwapped() {
    return g_swap;
}

// The left and right flags follow the swap as the messages do: with buttons swapped, holding the
// physical right button gives MK_LBUTTON. Shift and control rely on the generic entries that
// SetKeyDown maintains.
WORD MouseKeyFlags() {
    WORD flags = 0;
    const bool left = g_down[VK_LBUTTON], right = g_down[VK_RBUTTON];
    if (g_swap ? right : left) flags |= MK_LBUTTON;
    if (g_swap ? left : right) flags |= MK_RBUTTON;
    if (g_down[VK_SHIFT]) flags |= MK_SHIFT;
    if (g_down[VK_CONTROL]) flags |= MK_CONTROL;
    if (g_down[VK_MBUTTON]) flags |= MK_MBUTTON;
    if (g_down[VK_XBUTTON1]) flags |= MK_XBUTTON1;
    if (g_down[VK_XBUTTON2]) flags |= MK_XBUTTON2;
    return flags;
}

POINT CursorPos() {
    return {g_cursorX.load(), g_cursorY.load()};
}

void SetCursorPosInternal(POINT screen) {
    g_cursorX = screen.x;
    g_cursorY = screen.y;
    g_cursorKnown = true;
}

// The old coordinates stay readable through CursorPos; only the next GetCursorPos asks the desktop
// again.
void ForgetCursorPos() {
    g_cursorKnown = false;
}

// Held keys are dropped without any key-up message being queued, and the recorder is removed too,
// so it has to be set again afterwards.
void ResetInput() {
    g_down.fill(false);
    g_pressedSince.fill(false);
    g_cursorX = 0;
    g_cursorY = 0;
    g_cursorKnown = false;
    g_swap = false;
    g_recorder = nullptr;
    g_recorderUser = nullptr;
}

TypedKey MakeTypedKey(HWND window, int vk, int scan, bool extended, bool down, bool previous, bool alt,
                      bool ctrl, unsigned shifts) {
    // On the release of Alt the caller's state already shows it as up, so the key itself has to
    // count as Alt for its release to be a system message.
    alt = alt || vk == VK_MENU;
    // Control held together with Alt makes an ordinary key message. F10 is a system key even
    // alone, but then without the Alt bit 29.
    const bool sys = (alt && !ctrl) || vk == VK_F10;
    // The repeat count is always 1 and the scan code sits in bits 16 to 23. With scan 0x1E and no
    // modifiers, a first press gives 0x001E0001, a repeat 0x401E0001 and the release 0xC01E0001,
    // since a release always sets both bit 30 and bit 31.
    DWORD lp = 1u | (static_cast<DWORD>(scan & 0xFF) << 16);
    if (extended) lp |= 1u << 24;
    if (sys && alt) lp |= 1u << 29;
    if (previous || !down) lp |= 1u << 30;
    if (!down) lp |= 1u << 31;
    return {window, down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP),
            static_cast<WPARAM>(vk), static_cast<LPARAM>(static_cast<LONG>(lp)), shifts};
}

void KeyEvent(int vk, int scan, bool extended, bool down, bool repeat, bool synthetic) {
    if (vk <= 0 || vk > 255) return;
    // Read before SetKeyDown overwrites it: this is the previous state that bit 30 of the message
    // reports.
    const bool wasDown = g_down[vk];
    SetKeyDown(vk, down);
    const TypedKey key = MakeTypedKey(InputTarget(), GenericVk(vk), scan, extended, down, wasDown || repeat,
                                      g_down[VK_MENU], g_down[VK_CONTROL], TypedShifts());
    // The disabled owner of a modal dialog takes no key: the dialog has the
    // keyboard (the owner's key state comes back when it is enabled again).
    if (const HWND top = TopLevelOf(key.window); top && !IsWindowEnabled(top)) {
        HandKeyToDialog(key);
        return;
    }
    platwin::QueueInput(key.window, key.message, key.wParam, key.lParam, synthetic);
}

// Queues a key that was built earlier, without touching the key state. If the owner is disabled
// the key goes back to the dialog.
void GiveKeyToOwner(HWND top, const TypedKey& key) {
    if (!IsWindowEnabled(top)) {
        HandKeyToDialog(key);
        return;
    }
    // The window stored in the key is not used: the focus may have moved since, so a focused
    // window inside top gets the key, and otherwise top itself does.
    const HWND target = TopLevelOf(InputTarget()) == top ? InputTarget() : top;
    platwin::QueueInput(target, key.message, key.wParam, key.lParam, false);
}

unsigned TypedShifts() {
    return (g_down[VK_SHIFT] ? TYPED_SHIFT : 0u) | (g_down[VK_CONTROL] ? TYPED_CONTROL : 0u) |
           (g_down[VK_MENU] ? TYPED_ALT : 0u);
}

// The button state changes even without a target, so polling works when no window takes input. The
// button passed in is the physical one.
void ButtonEvent(HWND target, int button, bool down, int clicks, POINT client, bool synthetic) {
    if (button < 1 || button > 5) return;
    SetButtonDown(button, down);
    if (!target) return;
    // Only the message sees the swapped button; SetButtonDown above has already stored the
    // physical one.
    int logical = button;
    if (g_swap && button == PLAT_BUTTON_LEFT)
        logical = PLAT_BUTTON_RIGHT;
    else if (g_swap && button == PLAT_BUTTON_RIGHT)
        logical = PLAT_BUTTON_LEFT;
    UINT base;
    WORD xbutton = 0;
    switch (logical) {
    case PLAT_BUTTON_LEFT:
        base = WM_LBUTTONDOWN;
        break;
    case PLAT_BUTTON_RIGHT:
        base = WM_RBUTTONDOWN;
        break;
    case PLAT_BUTTON_MIDDLE:
        base = WM_MBUTTONDOWN;
        break;
    default:
        base = WM_XBUTTONDOWN;
        xbutton = logical == PLAT_BUTTON_X1 ? XBUTTON1 : XBUTTON2;
        break;
    }
    // The down, up and double-click messages have consecutive numbers, so 1 or 2 is added to the
    // down message. Even click counts are doubles: in a run of four quick clicks, the second and
    // fourth become double clicks and the third is a plain press.
    UINT message = base + (down ? 0 : 1);
    // A second click is a double click only for classes that ask for them.
    if (down && clicks >= 2 && clicks % 2 == 0)
        if (WindowRec* rec = FindRec(target); rec && (rec->classStyle & CS_DBLCLKS)) message = base + 2;
    // The flags are read after the state change, so a press includes its own button and a release
    // does not.
    platwin::QueueInput(target, message, MAKEWPARAM(MouseKeyFlags(), xbutton), PackPoint(client), synthetic);
}

} // namespace platwin

// Records take effect in order, each seeing the state left by the one before. Records that are
// skipped with continue still count as taken; only an unknown type ends the loop early.
UINT SendInput(UINT count, INPUT* inputs, int size) {
    if (!inputs || count == 0 || size != static_cast<int>(sizeof(INPUT))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The recorder gets the whole batch once, before any state changes, including records that are
    // later skipped or refused.
    if (g_recorder) g_recorder(count, inputs, g_recorderUser);
    UINT done = 0;
    for (; done < count; ++done) {
        const INPUT& in = inputs[done];
        if (in.type == INPUT_MOUSE) {
            const MOUSEINPUT& mi = in.mi;
            POINT cursor = platwin::CursorPos();
            if (mi.dwFlags & MOUSEEVENTF_MOVE) {
                if (mi.dwFlags & MOUSEEVENTF_ABSOLUTE) {
                    // 0..65535 spans the screen.
                    const long long w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
                    if (w > 0 && h > 0) {
                        // Dividing by 65536 keeps the result on the screen: at a width of 1920,
                        // 32768 gives 960 and 65535 gives 1919. The product is formed in 64 bits
                        // so it cannot overflow.
                        cursor.x = static_cast<LONG>(std::clamp<long long>(mi.dx, 0, 65535) * w / 65536);
                        cursor.y = static_cast<LONG>(std::clamp<long long>(mi.dy, 0, 65535) * h / 65536);
                    }
                } else {
                    // Added in 64 bits and bounded before narrowing, so a huge offset cannot
                    // overflow; this bound is the only one left when the screen size is unknown.
                    cursor.x = static_cast<LONG>(
                        std::clamp<long long>(static_cast<long long>(cursor.x) + mi.dx, -1000000, 1000000));
                    cursor.y = static_cast<LONG>(
                        std::clamp<long long>(static_cast<long long>(cursor.y) + mi.dy, -1000000, 1000000));
                    ClampToScreen(&cursor);
                }
                MouseMoveTo(cursor, true);
            }
            // Taken after the move, so a record that both moves and clicks presses at the new
            // position.
            HWND target = InputTarget();
            POINT client = platwin::CursorPos();
            if (target) ScreenToClient(target, &client);
            struct {
                DWORD flag;
                int button;
                bool down;
            } const buttons[] = {
                {MOUSEEVENTF_LEFTDOWN, PLAT_BUTTON_LEFT, true},
                {MOUSEEVENTF_LEFTUP, PLAT_BUTTON_LEFT, false},
                {MOUSEEVENTF_RIGHTDOWN, PLAT_BUTTON_RIGHT, true},
                {MOUSEEVENTF_RIGHTUP, PLAT_BUTTON_RIGHT, false},
                {MOUSEEVENTF_MIDDLEDOWN, PLAT_BUTTON_MIDDLE, true},
                {MOUSEEVENTF_MIDDLEUP, PLAT_BUTTON_MIDDLE, false},
            };
            // The table lists each press before its release, so one record carrying both flags
            // makes a full click. The click count is always 1, so synthetic clicks never become
            // double clicks.
            for (const auto& b : buttons)
                if (mi.dwFlags & b.flag) platwin::ButtonEvent(target, b.button, b.down, 1, client, true);
            if (mi.dwFlags & (MOUSEEVENTF_XDOWN | MOUSEEVENTF_XUP)) {
                const int button = (mi.mouseData & XBUTTON2) ? PLAT_BUTTON_X2 : PLAT_BUTTON_X1;
                if (mi.dwFlags & MOUSEEVENTF_XDOWN)
                    platwin::ButtonEvent(target, button, true, 1, client, true);
                if (mi.dwFlags & MOUSEEVENTF_XUP)
                    platwin::ButtonEvent(target, button, false, 1, client, true);
            }
            // The wheel distance is stored unsigned; the cast restores its sign, so 0xFFFFFF88
            // scrolls by -120.
            if (mi.dwFlags & MOUSEEVENTF_WHEEL) Wheel(static_cast<int32_t>(mi.mouseData), true);
        } else if (in.type == INPUT_KEYBOARD) {
            const KEYBDINPUT& ki = in.ki;
            const bool up = (ki.dwFlags & KEYEVENTF_KEYUP) != 0;
            if (ki.dwFlags & KEYEVENTF_UNICODE) {
                // One UTF-16 unit; surrogate halves have no character of their own.
                const unsigned u = ki.wScan;
                // The character is queued on the press alone; its release is taken and ignored.
                if (up || (u >= 0xD800 && u <= 0xDFFF) || u == 0) continue;
                char utf8[4] = {};
                if (u < 0x80) {
                    utf8[0] = static_cast<char>(u);
                } else if (u < 0x800) {
                    utf8[0] = static_cast<char>(0xC0 | (u >> 6));
                    utf8[1] = static_cast<char>(0x80 | (u & 0x3F));
                } else {
                    utf8[0] = static_cast<char>(0xE0 | (u >> 12));
                    utf8[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                    utf8[2] = static_cast<char>(0x80 | (u & 0x3F));
                }
                // One character may become two messages, one per byte of code page 936: U+4E2D is
                // encoded as E4 B8 AD and arrives as D6 then D0. The unsigned cast keeps bytes
                // from 0x80 up from turning into negative values.
                for (char c : platwin::Utf8ToCp936(utf8))
                    platwin::QueueInput(InputTarget(), WM_CHAR, static_cast<unsigned char>(c), 1, true);
                continue;
            }
            bool extended = (ki.dwFlags & KEYEVENTF_EXTENDEDKEY) != 0;
            int vk = ki.wVk;
            int scan = ki.wScan;
            if (ki.dwFlags & KEYEVENTF_SCANCODE) {
                vk = platwin::VkFromScan(scan & 0xFF, extended);
            } else {
                // Without the scan code flag the record's own scan code is replaced by the one
                // looked up for the key.
                bool ext = false;
                scan = platwin::ScanFromVk(vk, &ext);
                extended = extended || ext;
            }
            // The generic modifier codes stand for their left (or extended: right) key.
            if (vk == VK_SHIFT)
                vk = scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
            else if (vk == VK_CONTROL)
                vk = extended ? VK_RCONTROL : VK_LCONTROL;
            else if (vk == VK_MENU)
                vk = extended ? VK_RMENU : VK_LMENU;
            // Codes outside 1 to 254 are passed over without an error.
            if (vk <= 0 || vk > 254) continue;
            // Mouse buttons sent as keys change only the polled state; no key or button message is
            // queued.
            if (vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON || vk == VK_XBUTTON1 ||
                vk == VK_XBUTTON2) {
                platwin::SetKeyDown(vk, !up);
                continue;
            }
            platwin::KeyEvent(vk, scan, extended, !up, false, true);
        } else {
            // With three records and a bad second one, the call returns 1 and the first record's
            // input stays queued.
            SetLastError(ERROR_INVALID_PARAMETER);
            break;
        }
    }
    return done;
}

// Asking clears the latch of this code only: a key held down gives 0x8001 and then 0x8000, while a
// finished tap gives 1 and then 0. Asking for VK_LSHIFT leaves the latch of VK_SHIFT set.
SHORT GetAsyncKeyState(int vk) {
    if (vk <= 0 || vk > 255) return 0;
    SHORT r = g_down[vk] ? static_cast<SHORT>(0x8000) : 0;
    if (g_pressedSince[vk]) {
        r = static_cast<SHORT>(r | 1);
        g_pressedSince[vk] = false;
    }
    return r;
}

int GetSystemMetrics(int index) {
    int w = 0, h = 0;
    switch (index) {
    case SM_CXSCREEN:
        return Plat_Backend().ScreenSize(&w, &h) ? w : 0;
    case SM_CYSCREEN:
        return Plat_Backend().ScreenSize(&w, &h) ? h : 0;
    case SM_SWAPBUTTON:
        return g_swap ? 1 : 0;
    case SM_CYMENU:
        return platwin::MenuBarHeight();
    default:
        return 0;
    }
}

BOOL GetCursorPos(POINT* point) {
    if (!point) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Before the pointer has moved over one of our windows the desktop
    // knows where it is; (0, 0) would put it on a window's top row, where a
    // later SetCursorPos of this answer opens the menu.
    if (!g_cursorKnown) {
        // If the desktop gives no answer, the stored position is returned and stays marked
        // unknown, so the next call asks again.
        int x = 0, y = 0;
        if (Plat_WindowBackend* backend = platwin::BackendIfAny(); backend && backend->GlobalMouse(&x, &y))
            platwin::SetCursorPosInternal(POINT{x, y});
    }
    *point = platwin::CursorPos();
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    POINT p{x, y};
    ClampToScreen(&p);
    platwin::SetCursorPosInternal(p);
    // Within one of our native windows the real pointer follows.
    HWND target = GetActiveWindow();
    // The position is remembered and TRUE returned even when the pointer is not warped. The warp
    // takes window coordinates, so the window's origin is subtracted: screen x 150 in a window
    // starting at 100 becomes 50.
    if (platwin::WindowRec* rec = platwin::FindRec(target); rec && rec->native && rec->visible) {
        if (p.x >= rec->rect.left && p.x < rec->rect.right && p.y >= rec->rect.top && p.y < rec->rect.bottom)
            Plat_Backend().WarpMouse(rec->native, p.x - rec->rect.left, p.y - rec->rect.top);
    }
    return TRUE;
}

void Plat_SetSwapButtons(bool swap) {
    g_swap = swap;
}

void Plat_SetSendInputRecorder(Plat_SendInputRecorder recorder, void* user) {
    g_recorder = recorder;
    g_recorderUser = user;
}
