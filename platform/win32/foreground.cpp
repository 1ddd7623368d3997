// The keyboard the program takes back for its window when its own dialog
// closes. The desktop carries that out in its own time and can lose it: a
// window manager still hiding the game as the dialog goes, a request it
// takes before the one it answers. So the window claims the foreground until
// the desktop shows it with the keyboard, and is asked for again whenever
// the keyboard is found at no window or the window minimised without the
// program having asked. Another window taking the keyboard ends the claim:
// the player or another program acted, and the window is deactivated.
#include <algorithm>
#include <chrono>

#include "platform/win32/debug.h"
#include "platform/win32/winstate.h"

namespace platwin {

namespace {

using Clock = std::chrono::steady_clock;

// How often the desktop is asked where the keyboard is while a claim stands:
// it tells of no change when nothing changes.
constexpr auto kCheckEvery = std::chrono::milliseconds(100);
// A desktop that refuses the window this long will not give it: the window
// takes the state the desktop gives it instead of asking on and on.
constexpr auto kGiveUpAfter = std::chrono::seconds(20);

HWND g_claim = nullptr;
Clock::time_point g_claimed;
Clock::time_point g_nextCheck;

bool Claimable(HWND top, WindowRec** rec) {
    *rec = FindRec(top);
    return *rec && (*rec)->native && (*rec)->visible && !(*rec)->minimized && !(*rec)->destroying &&
           IsWindowEnabled(top) && BackendIfAny();
}

} // namespace

Plat_FocusNow FocusNowOf(HWND window) {
    const WindowRec* rec = FindRec(TopLevelOf(window));
    Plat_WindowBackend* backend = BackendIfAny();
    return rec && rec->native && backend ? backend->NativeFocusNow(rec->native) : Plat_FocusNow::Untold;
}

void ClaimForeground(HWND window) {
    const HWND top = TopLevelOf(window);
    if (!top) return;
    g_claim = top;
    g_claimed = Clock::now();
    g_nextCheck = g_claimed + kCheckEvery;
    SetForegroundWindow(top);
}

bool ClaimsForeground(HWND top) {
    return top && top == g_claim;
}

void DropForegroundClaim(HWND top) {
    if (!top || top == g_claim) g_claim = nullptr;
}

void AskForegroundAgain(HWND top) {
    WindowRec* rec = nullptr;
    if (!Claimable(top, &rec)) return;
    // Shown, as the program asked last, whatever the desktop did since.
    Plat_WindowBackend* backend = BackendIfAny();
    if (backend->NativeMinimized(rec->native)) backend->ShowNative(rec->native, SW_RESTORE);
    SetForegroundWindow(top);
}

void KeepForegroundClaim() {
    if (!g_claim || Clock::now() < g_nextCheck) return;
    g_nextCheck = Clock::now() + kCheckEvery;
    const HWND top = g_claim;
    WindowRec* rec = nullptr;
    if (!Claimable(top, &rec)) {
        g_claim = nullptr;
        return;
    }
    Plat_WindowBackend* backend = BackendIfAny();
    const Plat_FocusNow now = FocusNowOf(top);
    if (now != Plat_FocusNow::Here && Clock::now() - g_claimed > kGiveUpAfter) {
        g_claim = nullptr;
        OutputDebugStringA(
            "SetForegroundWindow: the desktop did not give the window back; it stays as it is\r\n");
        if (backend->NativeMinimized(rec->native)) NoteMinimized(top, true);
        if (GetActiveWindow() == top) DeactivateApp();
        return;
    }
    switch (now) {
    case Plat_FocusNow::Here:
        g_claim = nullptr; // the desktop agrees
        break;
    case Plat_FocusNow::Nobody:
        AskForegroundAgain(top);
        break;
    case Plat_FocusNow::Elsewhere:
        g_claim = nullptr;
        if (GetActiveWindow() == top) DeactivateApp();
        break;
    case Plat_FocusNow::Untold:
        g_claim = nullptr; // nothing to check it against
        break;
    }
}

int ForegroundClaimTimeout(int timeoutMs) {
    if (!g_claim) return timeoutMs;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(g_nextCheck - Clock::now()).count();
    const int due = static_cast<int>(std::clamp<long long>(left, 0, 1000));
    return timeoutMs < 0 ? due : std::min(timeoutMs, due);
}

} // namespace platwin
