/*
 * Gives the program a Windows-style message queue on top of a pluggable window backend. Backend
 * events are translated into queued input, posts arrive from any thread, and timers, paint
 * requests and the quit flag are kept as state and turned into messages only when asked for. The
 * retrieval and wait functions share one cycle: pump the backend, look for a match or test the
 * status bits, and sleep until the next timer or event if there is none. Key state moves forward
 * as key messages are removed, so GetKeyState and TranslateMessage see the keyboard as of the last
 * removed message. g_mutex guards the two queues and the set of live windows; timers and key state
 * have no lock and belong to the main thread.
 */
#include "platform/win32/message.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "platform/win32/clock.h"
#include "platform/win32/debug.h"
#include "platform/win32/error.h"
#include "platform/win32/input.h"
#include "platform/win32/keys.h"
#include "platform/win32/signals.h"
#include "platform/win32/menu_detail.h"
#include "platform/win32/winstate.h"

namespace {

struct Queued {
    MSG msg;
    // Set for input whose character TranslateMessage must work out itself; it is copied to
    // g_lastSynthetic when the message is found.
    bool synthetic;
    unsigned shifts = 0; // a key's: the shift keys held as it came
};

struct Timer {
    HWND window;
    UINT_PTR id;
    UINT period;
    // Absolute timeGetTime value in milliseconds. That clock wraps after about 49.7 days, so
    // compare it through a signed difference and not with a plain less-than.
    DWORD due;
    TIMERPROC proc;
};

// A runaway poster must not exhaust memory: Windows caps a queue the same way.
constexpr size_t kMaxPosted = 10000;
constexpr size_t kMaxTimers = 10000;

// The posted queue and the live-window set are shared with other threads.
std::mutex g_mutex;
std::deque<Queued> g_posted;
std::unordered_set<uintptr_t> g_live;
// Status bits raised since the last Find, or since GetQueueStatus last collected them. Atomic
// because PostMessageA sets them from other threads after it has released g_mutex.
std::atomic<UINT> g_newBits{0};

// Main thread only.
std::deque<Queued> g_input;
std::vector<Timer> g_timers;
UINT_PTR g_nextThreadTimer = 0x7FF0;
bool g_quit = false;
int g_quitCode = 0;
// The message last taken from the queue, for TranslateMessage.
MSG g_lastMsg{};
bool g_lastSynthetic = false;
// Key state as of the messages taken so far (what TranslateMessage sees).
bool g_syncDown[256];
bool g_syncToggled[256];

// Only a fresh press flips the toggle: Caps Lock held down and repeating as three WM_KEYDOWN
// messages flips it once, because g_syncDown is already set for the second and third. WM_CHAR also
// lies in the key range but is neither down nor up, so it changes nothing. The wParam bound keeps
// the index inside the 256-entry arrays.
void NoteTaken(const MSG& m) {
    if (m.message < WM_KEYFIRST || m.message > WM_KEYLAST || m.wParam > 255) return;
    const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
    const bool up = m.message == WM_KEYUP || m.message == WM_SYSKEYUP;
    if (down && !g_syncDown[m.wParam]) g_syncToggled[m.wParam] = !g_syncToggled[m.wParam];
    if (down || up) g_syncDown[m.wParam] = down;
}

std::atomic<std::thread::id> g_windowThread{};

// A range of 0 to 0 means no filter, as in the Windows API; otherwise both ends are included.
bool InRange(UINT message, UINT lo, UINT hi) {
    return (lo == 0 && hi == 0) || (message >= lo && message <= hi);
}

// The signed difference survives the clock's wrap. With due = 5 and now = 0xFFFFFFFE the
// difference is 7, so the timer is still 7 ms away, although 5 is the smaller number. This holds
// for distances below 2^31 ms.
bool Due(DWORD due, DWORD now) {
    return static_cast<int32_t>(due - now) <= 0;
}

UINT InputBits(UINT message) {
    // Must come before the range test, since WM_MOUSEMOVE lies inside the mouse range too and
    // would be reported as a button.
    if (message == WM_MOUSEMOVE) return QS_MOUSEMOVE;
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) return QS_MOUSEBUTTON;
    if (message >= WM_KEYFIRST && message <= WM_KEYLAST) return QS_KEY;
    return QS_POSTMESSAGE;
}

MSG MakeMsg(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    // Time and cursor position are fixed when the message is made, so a queued message tells when
    // it was queued, not when it was taken.
    m.time = timeGetTime();
    m.pt = platwin::CursorPos();
    return m;
}

void TranslateWaiting(Plat_WindowBackend& backend) {
    Plat_Event event;
    while (backend.PollEvent(&event))
        platwin::TranslateEvent(event);
}

// Run before each look at the queues, so that events waiting in the backend are already translated
// when Find or CurrentBits runs.
void Pump() {
    TranslateWaiting(Plat_Backend());
    platwin::KeepForegroundClaim();
    platwin::PumpListDialogs();
    platwin::PumpMenuBars();
    // The session asked the program to end: as a quit message it leaves every
    // modal loop and ends the main one.
    if (Plat_TakeTerminationRequest()) PostQuitMessage(0);
}

// Returns the matching timer with the earliest due time; on a tie the one added first wins. The
// pointer goes into g_timers, so it is invalid once a timer is added or erased.
Timer* NextTimer(HWND filter, bool dueOnly, DWORD now) {
    Timer* best = nullptr;
    for (auto& t : g_timers) {
        if (!platwin::MatchesWindowFilter(t.window, filter)) continue;
        if (dueOnly && !Due(t.due, now)) continue;
        if (!best || static_cast<int32_t>(t.due - best->due) < 0) best = &t;
    }
    return best;
}

// Takes the oldest message that passes both filters, which need not be the front one; skipped
// messages keep their place. The caller holds g_mutex. A look without removal leaves the key state
// alone, so a key that is peeked and then taken counts once.
bool TakeFrom(std::deque<Queued>& queue, HWND filter, UINT lo, UINT hi, bool remove, MSG* out) {
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!platwin::MatchesWindowFilter(it->msg.hwnd, filter) || !InRange(it->msg.message, lo, hi))
            continue;
        *out = it->msg;
        g_lastSynthetic = it->synthetic;
        if (remove) {
            NoteTaken(it->msg);
            queue.erase(it);
        }
        return true;
    }
    return false;
}

// Windows' order: posted messages, input, the quit flag, paint, timers.
bool Find(HWND filter, UINT lo, UINT hi, bool remove, MSG* out) {
    // Any search counts as having seen the new arrivals, even one that filters them out or finds
    // nothing.
    g_newBits = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (TakeFrom(g_posted, filter, lo, hi, remove, out)) return true;
        if (TakeFrom(g_input, filter, lo, hi, remove, out)) return true;
    }
    g_lastSynthetic = false;
    // The quit flag ignores the message range but not the window filter: a search limited to one
    // window does not see WM_QUIT, and the flag stays set for a later unfiltered call.
    if (g_quit && (!filter || filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))) {
        *out = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(g_quitCode), 0);
        if (remove) g_quit = false;
        return true;
    }
    // Paint messages are made on demand and the remove flag does not affect them: the same window
    // is reported again for as long as FirstPaintWindow names it.
    if (InRange(WM_PAINT, lo, hi))
        if (HWND w = platwin::FirstPaintWindow(filter)) {
            *out = MakeMsg(w, WM_PAINT, 0, 0);
            return true;
        }
    if (InRange(WM_TIMER, lo, hi)) {
        const DWORD now = timeGetTime();
        if (Timer* t = NextTimer(filter, true, now)) {
            *out = MakeMsg(t->window, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc));
            // The next due time counts from now, not from the old due time, so missed periods
            // collapse into one message. With a period of 100 and due at 1000, a timer taken at
            // 1350 is next due at 1450.
            if (remove) t->due = now + t->period;
            return true;
        }
    }
    return false;
}

// Tells what is waiting at this moment without taking anything or clearing g_newBits. A pending
// quit shows as a posted message, and a timer counts only once it is due.
UINT CurrentBits() {
    UINT bits = 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_posted.empty()) bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
        for (const auto& q : g_input)
            bits |= InputBits(q.msg.message);
    }
    if (g_quit) bits |= QS_POSTMESSAGE;
    if (platwin::FirstPaintWindow(nullptr)) bits |= QS_PAINT;
    if (NextTimer(nullptr, true, timeGetTime())) bits |= QS_TIMER;
    return bits;
}

// Milliseconds to the next timer of the filter, or -1.
int TimerTimeout(HWND filter) {
    const DWORD now = timeGetTime();
    Timer* t = NextTimer(filter, false, now);
    if (!t) return -1;
    const int32_t left = static_cast<int32_t>(t->due - now);
    // An overdue timer gives 0 rather than a negative number, which Wait would take as no limit.
    return std::max(0, left);
}

// A negative timeout means no limit. With a menu bar showing, -1 and 100 both become 15 while 5
// stays 5. Callers loop and look again, so waking early does no harm.
void Wait(int timeoutMs) {
    // The native window layer cannot wake on the toolkit's events: while a
    // menu bar is on the screen the wait is short.
    if (platwin::AnyMenuBarView() && (timeoutMs < 0 || timeoutMs > 15)) timeoutMs = 15;
    Plat_Backend().WaitEvent(platwin::ForegroundClaimTimeout(timeoutMs));
}

void NoteWindowThread() {
    std::thread::id none{};
    // The first thread to get here becomes the window thread; for later calls the exchange fails
    // and the stored id stays.
    g_windowThread.compare_exchange_strong(none, std::this_thread::get_id());
}

} // namespace

namespace platwin {

// Not a pure query: if no thread has been noted yet, the caller becomes the window thread and gets
// true.
bool OnWindowThread() {
    NoteWindowThread();
    return g_windowThread.load() == std::this_thread::get_id();
}

// PostMessageA checks handles against this set under g_mutex, so a window must be registered
// before anything can be posted to it.
void RegisterLive(HWND window) {
    NoteWindowThread();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_live.insert(reinterpret_cast<uintptr_t>(window));
}

// Removes the handle and its queued messages under one lock, so no post can slip in between. Its
// timers go as well, while messages and timers with a null window are kept.
void UnregisterLive(HWND window) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_live.erase(reinterpret_cast<uintptr_t>(window));
        auto gone = [window](const Queued& q) { return q.msg.hwnd == window; };
        g_posted.erase(std::remove_if(g_posted.begin(), g_posted.end(), gone), g_posted.end());
        g_input.erase(std::remove_if(g_input.begin(), g_input.end(), gone), g_input.end());
    }
    g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(),
                                  [window](const Timer& t) { return t.window == window; }),
                   g_timers.end());
}

void QueueInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool synthetic) {
    if (!window) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    // Mouse moves are coalesced, as on Windows: only the latest one waits.
    if (message == WM_MOUSEMOVE && !g_input.empty() && g_input.back().msg.message == WM_MOUSEMOVE &&
        g_input.back().msg.hwnd == window) {
        // Replaces the waiting move in place, with a new time and position. Only the last entry is
        // considered: for move, click, move, both moves stay, so the click keeps its position in
        // the order.
        g_input.back() = {MakeMsg(window, message, wParam, lParam), synthetic};
    } else {
        // A full queue drops the new input silently. A merged mouse move is not affected, as it
        // does not make the queue longer.
        if (g_input.size() >= kMaxPosted) return;
        const bool key = message >= WM_KEYFIRST && message <= WM_KEYLAST;
        g_input.push_back({MakeMsg(window, message, wParam, lParam), synthetic, key ? TypedShifts() : 0u});
    }
    g_newBits |= InputBits(message);
}

// Empties the input queue of everything meant for this top-level window, but passes on only key
// presses and releases; mouse input for it is discarded.
void HandQueuedInputToDialog(HWND top) {
    std::vector<TypedKey> keys;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto ours = [top](const Queued& q) { return TopLevelOf(q.msg.hwnd) == top; };
        for (const Queued& q : g_input) {
            const UINT m = q.msg.message;
            if (ours(q) && (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP))
                keys.push_back({q.msg.hwnd, m, q.msg.wParam, q.msg.lParam, q.shifts});
        }
        g_input.erase(std::remove_if(g_input.begin(), g_input.end(), ours), g_input.end());
    }
    // Keys are handed over after the lock is released: g_mutex is not recursive, so a handler that
    // posted a message under it would lock up. The copies keep the original order and the shift
    // state from when each key arrived.
    for (const TypedKey& key : keys)
        HandKeyToDialog(key);
}

void SyncWithDisplay(HWND window) {
    Plat_WindowBackend* backend = BackendIfAny();
    if (!backend) return;
    if (const WindowRec* rec = FindRec(TopLevelOf(window)); rec && rec->native)
        backend->SyncInput(rec->native);
}

// Synchronises first so that input already made reaches the backend, then translates it. Unlike
// Pump it leaves dialogs, menu bars and the quit request alone.
void PumpInputSoFar(HWND window) {
    SyncWithDisplay(window);
    if (Plat_WindowBackend* backend = BackendIfAny()) TranslateWaiting(*backend);
}

// Overwrites the down state with what KeyDown reports now, without waiting for key messages to be
// taken. Toggle states are left as they were.
void SyncKeyStateWithKeyboard() {
    for (int vk = 1; vk < 256; ++vk)
        g_syncDown[vk] = KeyDown(vk);
}

void ResetQueue() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_posted.clear();
        g_input.clear();
        g_live.clear();
    }
    g_timers.clear();
    g_quit = false;
    g_quitCode = 0;
    g_newBits = 0;
    g_lastMsg = {};
    g_lastSynthetic = false;
    std::fill(std::begin(g_syncDown), std::end(g_syncDown), false);
    std::fill(std::begin(g_syncToggled), std::end(g_syncToggled), false);
    // Assigned outright, unlike in NoteWindowThread, so the calling thread takes over as the
    // window thread.
    g_windowThread = std::this_thread::get_id();
}

} // namespace platwin

// Callable from any thread, which is why the handle is checked against g_live and not through
// FindRec. A null window is accepted and queues a message without a target, which DispatchMessageA
// ignores.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (window && !g_live.count(reinterpret_cast<uintptr_t>(window))) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (g_posted.size() >= kMaxPosted) {
            SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return FALSE;
        }
        g_posted.push_back({MakeMsg(window, message, wParam, lParam), false});
    }
    g_newBits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    // Comes after the push and outside the lock, so a main thread asleep in WaitEvent wakes to
    // find the message already queued.
    if (Plat_WindowBackend* backend = platwin::BackendIfAny()) backend->Wake();
    return TRUE;
}

// Calls the window procedure directly and returns its result, bypassing the queues; the procedure
// has finished by the time this returns.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Windows belong to the main thread; other threads post.
    if (!platwin::OnWindowThread()) {
        OutputDebugStringA("SendMessageA: called off the window thread; use PostMessageA\r\n");
        return 0;
    }
    platwin::WindowRec* rec = platwin::FindRec(window);
    if (!rec || !rec->proc) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return rec->proc(window, message, wParam, lParam);
}

// Sets a flag instead of queueing, so posted messages and input that match the search still come
// out first. Calling it twice before the quit is taken gives one WM_QUIT with the later code.
void PostQuitMessage(int exitCode) {
    g_quit = true;
    g_quitCode = exitCode;
    g_newBits |= QS_POSTMESSAGE;
}

SHORT GetKeyState(int virtualKey) {
    if (virtualKey <= 0 || virtualKey > 255) return 0;
    // The high bit means down and the low bit toggled: a held key whose toggle is on gives 0x8001,
    // which is negative as a SHORT.
    return static_cast<SHORT>((g_syncDown[virtualKey] ? 0x8000 : 0) | (g_syncToggled[virtualKey] ? 1 : 0));
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Pump();
    if (!Find(window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, msg)) return FALSE;
    // Remembered even when the message stays queued, so that TranslateMessage can tell whether
    // g_lastSynthetic refers to the message it is given.
    g_lastMsg = *msg;
    return TRUE;
}

// Returns 0 for WM_QUIT, 1 for other messages and -1 for a bad argument, so a loop that only tests
// for non-zero keeps running on an error.
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (window && window != reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) && !platwin::FindRec(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    for (;;) {
        Pump();
        if (Find(window, filterMin, filterMax, true, msg)) {
            g_lastMsg = *msg;
            return msg->message == WM_QUIT ? 0 : 1;
        }
        // Timers limit the wait only if this call could return WM_TIMER; otherwise waking for one
        // would bring nothing to return.
        Wait(InRange(WM_TIMER, filterMin, filterMax) ? TimerTimeout(window) : -1);
    }
}

// Returns once some message is available and leaves it in place for the next retrieval call.
BOOL WaitMessage() {
    MSG m;
    for (;;) {
        Pump();
        if (Find(nullptr, 0, 0, false, &m)) return TRUE;
        Wait(TimerTimeout(nullptr));
    }
}

DWORD GetQueueStatus(UINT flags) {
    Pump();
    const UINT current = CurrentBits() & flags;
    // Clears only the bits asked for, in one atomic step, so a bit set by a concurrent post is not
    // lost. Paint and timers show up only in the current half, since nothing puts their bits into
    // g_newBits.
    const UINT added = g_newBits.fetch_and(~flags) & flags;
    return MAKELONG(static_cast<WORD>(added), static_cast<WORD>(current));
}

// Waits for messages only: any handle count other than zero fails. It tests what is waiting now,
// so input that arrived before the call and was never taken ends the wait at once.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE*, BOOL, DWORD milliseconds, DWORD wakeMask) {
    if (count != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        Pump();
        if (CurrentBits() & wakeMask) return WAIT_OBJECT_0;
        int timeout = TimerTimeout(nullptr);
        if (milliseconds != INFINITE) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
            // Checked after the queue, so a limit of 0 still makes one full check before reporting
            // a timeout.
            if (spent >= static_cast<long long>(milliseconds)) return WAIT_TIMEOUT;
            const int left = static_cast<int>(milliseconds - spent);
            // The nearer limit wins: with 50 ms allowed, 20 spent and a timer due in 100, the wait
            // is 30.
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        Wait(timeout);
    }
}

namespace {

// The US layout for keys typed through SendInput; real keys bring their
// characters as text from the backend.
int SyntheticChar(int vk, bool shift, bool caps) {
    // Shift and Caps Lock cancel each other out: with both on, 'A' (65) becomes 'a' (97). Caps
    // Lock has no effect on the other keys.
    if (vk >= 'A' && vk <= 'Z') return (shift != caps) ? vk : vk + 32;
    // The string is indexed by digit and starts at 0, so Shift with '2' picks '@'.
    if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : vk;
    if (vk == VK_SPACE) return ' ';
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return '0' + (vk - VK_NUMPAD0);
    switch (vk) {
    case VK_MULTIPLY:
        return '*';
    case VK_ADD:
        return '+';
    case VK_SUBTRACT:
        return '-';
    case VK_DECIMAL:
        return '.';
    case VK_DIVIDE:
        return '/';
    case VK_OEM_1:
        return shift ? ':' : ';';
    case VK_OEM_PLUS:
        return shift ? '+' : '=';
    case VK_OEM_COMMA:
        return shift ? '<' : ',';
    case VK_OEM_MINUS:
        return shift ? '_' : '-';
    case VK_OEM_PERIOD:
        return shift ? '>' : '.';
    case VK_OEM_2:
        return shift ? '?' : '/';
    case VK_OEM_3:
        return shift ? '~' : '`';
    case VK_OEM_4:
        return shift ? '{' : '[';
    case VK_OEM_5:
        return shift ? '|' : '\\';
    case VK_OEM_6:
        return shift ? '}' : ']';
    case VK_OEM_7:
        return shift ? '"' : '\'';
    }
    return 0;
}

} // namespace

// Posts the character instead of returning it. Posted messages are searched before input, so
// WM_CHAR is found ahead of the next waiting key. TRUE means that the message was a key press,
// even if it gave no character.
BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    const int vk = static_cast<int>(msg->wParam);
    const bool ctrl = g_syncDown[VK_CONTROL];
    const bool alt = g_syncDown[VK_MENU];
    const bool shift = g_syncDown[VK_SHIFT];
    int ch = 0;
    switch (vk) {
    case VK_BACK:
        ch = 0x08;
        break;
    case VK_TAB:
        ch = 0x09;
        break;
    case VK_RETURN:
        ch = ctrl ? 0x0A : 0x0D;
        break;
    case VK_ESCAPE:
        ch = 0x1B;
        break;
    default:
        // Ctrl with a letter gives its control code, for example 'C' gives 3. The synthetic branch
        // requires msg to equal the last message found, because g_lastSynthetic describes that one
        // alone.
        if (ctrl && !alt && vk >= 'A' && vk <= 'Z')
            ch = vk - 'A' + 1;
        else if (ctrl && !alt && vk == VK_OEM_4)
            ch = 0x1B;
        else if (ctrl && !alt && vk == VK_OEM_5)
            ch = 0x1C;
        else if (ctrl && !alt && vk == VK_OEM_6)
            ch = 0x1D;
        else if (!ctrl && g_lastSynthetic && msg->hwnd == g_lastMsg.hwnd &&
                 msg->message == g_lastMsg.message && msg->wParam == g_lastMsg.wParam &&
                 msg->lParam == g_lastMsg.lParam)
            ch = SyntheticChar(vk, shift, g_syncToggled[VK_CAPITAL]);
        break;
    }
    if (ch) {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_posted.size() < kMaxPosted)
            g_posted.push_back({MakeMsg(msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR,
                                        static_cast<WPARAM>(ch), msg->lParam),
                                false});
    }
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a live timer's own procedure is called: the lParam of a
        // posted WM_TIMER is never trusted as a function.
        for (const auto& t : g_timers)
            if (t.window == msg->hwnd && t.id == msg->wParam &&
                reinterpret_cast<LPARAM>(t.proc) == msg->lParam) {
                // Copied before the call, and the loop is left right after it, because the
                // procedure may set or kill timers and so invalidate the reference and the
                // iteration.
                TIMERPROC proc = t.proc;
                proc(msg->hwnd, WM_TIMER, msg->wParam, timeGetTime());
                return 0;
            }
        return 0;
    }
    if (!msg->hwnd) return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC timerProc) {
    if (window && !platwin::FindRec(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The lower limit keeps a period of 0 from making a timer that is always due; the upper one
    // keeps due times within reach of the signed comparison in Due.
    const UINT period = std::clamp(milliseconds, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
    const DWORD due = timeGetTime() + period;
    // Setting an existing window and id pair again restarts that timer in place, which also works
    // when the limit on timers is reached.
    if (window || id) {
        for (auto& t : g_timers)
            if (t.window == window && t.id == id) {
                t.period = period;
                t.due = due;
                t.proc = timerProc;
                return window ? (id ? id : 1) : id;
            }
    }
    if (g_timers.size() >= kMaxTimers) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return 0;
    }
    if (!window) {
        // A thread timer gets an id of its own.
        auto used = [](UINT_PTR v) {
            return std::any_of(g_timers.begin(), g_timers.end(),
                               [v](const Timer& t) { return !t.window && t.id == v; });
        };
        // The counter is raised before use, so the first id is 0x7FF1. Ids still in use by thread
        // timers are skipped, as is 0, which would read as failure.
        do {
            id = ++g_nextThreadTimer;
            if (g_nextThreadTimer == 0) g_nextThreadTimer = 0x7FF0;
        } while (id == 0 || used(id));
    }
    g_timers.push_back({window, id, period, due, timerProc});
    return window ? (id ? id : 1) : id;
}

// Timer messages are made on demand and not queued by the timer, so erasing the entry is enough to
// stop new ones.
BOOL KillTimer(HWND window, UINT_PTR id) {
    auto it = std::find_if(g_timers.begin(), g_timers.end(),
                           [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == g_timers.end()) return FALSE;
    g_timers.erase(it);
    return TRUE;
}
