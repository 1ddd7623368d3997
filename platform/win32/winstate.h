// State shared by the window layer's files. Platform-internal.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/backend.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"

namespace platwin {

struct WindowRec {
    HWND handle = nullptr;
    std::string className;
    UINT classStyle = 0;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string title;       // code page 936
    RECT rect{};             // screen coordinates of the native window; the menu bar's
                             // strip (MenuBarHeightOf) tops the client area
    bool fullscreen = false; // the native window has the display to itself
    HWND parent = nullptr;
    HWND owner = nullptr;
    HMENU menu = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    bool visible = false;
    bool minimized = false;
    bool needsPaint = false;
    bool destroying = false;
    uint32_t native = 0;
};

// Windows (window.cpp).
WindowRec* FindRec(HWND window);
// Height of the menu bar's strip above the client area: a top-level window
// with a menu shows the bar while it does not fill the display, as a window
// of the desktop does; 0 otherwise (full screen keeps a bar of its own).
int MenuBarHeightOf(const WindowRec& rec);
// After the bar's strip may have come or gone (a menu set, full screen): the
// bar follows, and WM_SIZE tells of a changed client area.
void NoteClientChanged(HWND window, int oldBarHeight);
HWND WindowFromNative(uint32_t id);
std::vector<HWND> TopLevelWindows();
HWND TopLevelOf(HWND window);
HWND FirstPaintWindow(HWND filter);
// Message filter by window: null any, -1 thread messages only, else the
// window and its children.
bool MatchesWindowFilter(HWND window, HWND filter);
// The thread that owns the windows (the first to use the layer).
bool OnWindowThread();
void ActivateWindow(HWND window, WORD how);
void DeactivateApp();
void NoteResized(HWND window, int width, int height);
void NoteMoved(HWND window, int x, int y);
void NoteMinimized(HWND window, bool minimized);
void ResetWindows();

// Where the keyboard is now, seen from the window's top-level window (a round
// trip to the display; focus events come late).
Plat_FocusNow FocusNowOf(HWND window);
// The foreground the program takes back for its window once its own dialog
// has closed (foreground.cpp): the window is raised and activated, and asked
// for again, whenever the desktop is found to have lost that on its own,
// until the desktop shows it with the keyboard or another window takes it.
void ClaimForeground(HWND window);
bool ClaimsForeground(HWND top);
// Ends the claim of `top` (null: any).
void DropForegroundClaim(HWND top);
// Asks the desktop again for a claiming window: shown and with the keyboard.
void AskForegroundAgain(HWND top);
// From the pump: asks the desktop where the keyboard is, now and then while
// a claim stands, and acts on it.
void KeepForegroundClaim();
// A wait's time-out, shortened to the next check while a claim stands.
int ForegroundClaimTimeout(int timeoutMs);

// Queue (message.cpp).
void RegisterLive(HWND window);
void UnregisterLive(HWND window); // also drops its posted messages and timers
void QueueInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool synthetic);
// Gives the keyboard to the newest modal dialog or box, as activating the
// disabled owner of one does; false when none is up.
bool FocusModalDialog();
// Input waiting for a top-level window and its children, which is disabled
// now: it came before the window was disabled and was not taken yet. Its
// keys go to the modal dialog (HandKeyToDialog); its clicks go.
void HandQueuedInputToDialog(HWND top);
// The key state that GetKeyState reports becomes the keyboard's: keys went
// to a toolkit dialog meanwhile, past the queue.
void SyncKeyStateWithKeyboard();
void ResetQueue();

// Keys for the disabled owner of a modal dialog (modal_gtk.cpp). On Windows
// a key goes to the focus as it is taken from the queue, and a dialog has the
// focus by then: so keys typed as a dialog opens reach the dialog, here as
// soon as it shows. Those it has not taken when the owner takes input again
// (a typed Escape closed it) are the owner's once more.
struct TypedKey {
    HWND window;     // the window the key came for
    UINT message;    // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP
    WPARAM wParam;   // the virtual key
    LPARAM lParam;
    unsigned shifts; // the TypedShift bits held as it came
};
enum TypedShift : unsigned { TYPED_SHIFT = 1, TYPED_CONTROL = 2, TYPED_ALT = 4 };
unsigned TypedShifts();
// A key's message and lParam as Windows makes them (input.cpp): `previous`,
// the key was down before; `alt` and `ctrl`, those keys are held.
TypedKey MakeTypedKey(HWND window, int vk, int scan, bool extended, bool down, bool previous, bool alt,
                      bool ctrl, unsigned shifts);
void HandKeyToDialog(const TypedKey& key);
// Gives the newest modal dialog the oldest key kept for it; false when none
// waits or no dialog shows yet.
bool GiveTypedKeyToDialog();
// Takes back the keys kept for the windows of a top-level window.
std::vector<TypedKey> TakeTypedKeys(HWND top);
void ResetTypedKeys();
// A key the toolkit gave a dialog that is its owner's to take (input.cpp):
// the owner's input takes it when the owner is enabled, else the dialog
// over it.
void GiveKeyToOwner(HWND top, const TypedKey& key);
// What the windows of `window`'s native connection asked of the display so
// far is done there (message.cpp): a round trip, which also brings in the
// input sent them before it for the next pump.
void SyncWithDisplay(HWND window);
// Takes in the input the display sent the windows of `window`'s native
// connection so far: a key the toolkit has now came after it.
void PumpInputSoFar(HWND window);

// Key and button state, cursor (input.cpp).
void SetKeyDown(int vk, bool down);
bool KeyDown(int vk);
// Physical button 1 left, 2 middle, 3 right, 4 X1, 5 X2.
void SetButtonDown(int button, bool down);
WORD MouseKeyFlags();
bool ButtonsSwapped();
POINT CursorPos(); // readable from any thread
void SetCursorPosInternal(POINT screen);
// The pointer went where the layer does not hear of it (over a toolkit
// dialog or menu): GetCursorPos asks the desktop again.
void ForgetCursorPos();
void ResetInput();
// Key and mouse messages from a physical key or button, to the focused window.
void KeyEvent(int vk, int scan, bool extended, bool down, bool repeat, bool synthetic);
void ButtonEvent(HWND target, int button, bool down, int clicks, POINT client, bool synthetic);

// Backend events into messages (events.cpp).
void TranslateEvent(const Plat_Event& event);
// The installed backend, or null before the first need (any thread).
Plat_WindowBackend* BackendIfAny();

// Key table (keymap.cpp).
struct KeyInfo {
    int vk;
    int scan;
    bool extended;
};
bool KeyFromUsage(int usage, bool numLock, KeyInfo* info);
int ScanFromVk(int vk, bool* extended);
int VkFromScan(int scan, bool extended);

// Text (textconv.cpp). Invalid input converts up to the fault.
std::string Utf8ToCp936(const char* text);
std::string Cp936ToUtf8(const char* text);
// Serves the toolkit's events of open modeless list dialogs (none: nothing).
void PumpListDialogs();

} // namespace platwin
