// The window layer's backend: native windows and their events in a
// platform-neutral form. The real backend is SDL2 (video started on first
// need); the test backend has no display and takes events from the test.
// Only platform code and tests include this header.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32/types.h"

enum class Plat_EventType {
    None,
    MouseMove,   // x, y in the native window (the client area and a menu bar above it)
    ButtonDown,  // button, clicks, x, y
    ButtonUp,    // button, x, y
    Wheel,       // wheel: notches, away from the user positive
    KeyDown,     // scancode, repeat, numLock
    KeyUp,       // scancode, numLock
    Text,        // text: UTF-8
    FocusGained, // the window became the active one
    FocusLost,
    Close,   // the window's close button
    Resized, // x, y = the native window's new width and height
    Moved,   // x, y = new screen position
    Exposed,
    Minimized,
    Restored,
    Quit, // the session asks the program to end
    Wake, // no content: only ends a wait
};

// Buttons as the mouse reports them, before any swap.
enum : int {
    PLAT_BUTTON_LEFT = 1,
    PLAT_BUTTON_MIDDLE = 2,
    PLAT_BUTTON_RIGHT = 3,
    PLAT_BUTTON_X1 = 4,
    PLAT_BUTTON_X2 = 5,
};

struct Plat_Event {
    Plat_EventType type = Plat_EventType::None;
    uint32_t window = 0; // native window id; 0 = the focused window
    int x = 0;
    int y = 0;
    int button = 0;
    int clicks = 1;
    int wheel = 0;
    int scancode = 0; // USB HID keyboard usage (the SDL scan code numbering)
    bool repeat = false;
    bool numLock = true;
    char text[32] = {};
};

enum class Plat_FocusNow {
    Untold,    // the backend cannot tell
    Here,      // the window (or one inside it) has it
    Elsewhere, // another window has it
    Nobody,    // no window: the one that had it went, and the desktop has yet to give it on
};

class Plat_WindowBackend {
  public:
    virtual ~Plat_WindowBackend() = default;
    // A native window with the given UTF-8 title and size; 0 on failure. The
    // place, here and in SetNativeRect, is that of the frame a window manager
    // draws around the native window (its top-left corner; the native
    // window's own without one): the native window lies FrameOffset inside.
    virtual uint32_t CreateNative(const char* title, int x, int y, int width, int height) = 0;
    virtual void DestroyNative(uint32_t id) = 0;
    // SW_HIDE, SW_SHOW, SW_MINIMIZE, SW_RESTORE. A minimise or a restore
    // returns once the desktop has carried it out (or did not in time), so
    // that quick requests end in the state asked for last.
    virtual void ShowNative(uint32_t id, int command) = 0;
    // Whether the desktop takes the window off the screen when asked to
    // minimise it. A window manager does; without one it stays shown, and so
    // does a window whose minimise the desktop did not carry out.
    virtual bool CanMinimizeNative(uint32_t /*id*/) { return true; }
    // Every input event the display sent the program before now can be
    // polled once this returns (a round trip on the native window's
    // connection): what another connection of the program was sent after it
    // is later.
    virtual void SyncInput(uint32_t /*id*/) {}
    // Where the keyboard's focus is at this moment, as the display tells now
    // (a round trip), seen from the native window. Focus events arrive
    // late, behind changes made since.
    virtual Plat_FocusNow NativeFocusNow(uint32_t /*id*/) { return Plat_FocusNow::Untold; }
    // Whether the desktop has the window minimised, as it last told.
    virtual bool NativeMinimized(uint32_t /*id*/) { return false; }
    virtual void SetNativeTitle(uint32_t id, const char* title) = 0;
    virtual void SetNativeRect(uint32_t id, int x, int y, int width, int height) = 0;
    virtual void RaiseNative(uint32_t id) = 0;
    // Full screen in the display mode of that size and refresh rate (0: any),
    // or back to a window; false when the display cannot.
    virtual bool SetNativeFullscreen(uint32_t id, bool on, int width, int height, int refresh) = 0;
    virtual void WarpMouse(uint32_t id, int clientX, int clientY) = 0;
    // The widths of the frame's left and top sides: where the native window
    // lies in it. 0, 0 without a window manager (or before it framed the window).
    virtual POINT FrameOffset(uint32_t /*id*/) { return POINT{0, 0}; }
    // The pointer's place on the screen, where the backend can ask for it.
    virtual bool GlobalMouse(int* /*x*/, int* /*y*/) { return false; }
    // The backend's own object for a native window (SDL_Window*), or null.
    virtual void* NativeObject(uint32_t id) = 0;
    // Size of the screen; false when there is no display.
    virtual bool ScreenSize(int* width, int* height) = 0;
    // Takes one waiting event without blocking.
    virtual bool PollEvent(Plat_Event* event) = 0;
    // Returns when an event or a wake is waiting, or after the time-out
    // (negative: none). Main thread.
    virtual void WaitEvent(int timeoutMs) = 0;
    // Ends a wait; safe from any thread.
    virtual void Wake() = 0;
};

// The backend in use; the SDL one unless a test installed another.
Plat_WindowBackend& Plat_Backend();
std::unique_ptr<Plat_WindowBackend> Plat_CreateSdlBackend();

// Resets the window layer (windows, classes, queue, timers, key state,
// cursor, swap) and installs the test backend or the SDL one.
void Plat_UseTestWindowBackend();
void Plat_UseSdlWindowBackend();
// True once the SDL backend has started SDL video.
bool Plat_SdlVideoStarted();
// Puts a close request for a window (or, for null, a quit request) into
// SDL's own event queue, as the desktop would. False without SDL video.
bool Plat_SdlPushCloseRequest(HWND window);

// Test backend: events for the next pump (any thread), the screen size, and
// the native id of a window (0 while it has no native window).
void Plat_PushTestEvent(const Plat_Event& event);
// An event the test display has sent but the program has not read yet: it
// is read once the program waits for input or makes a round trip.
void Plat_SendTestEvent(const Plat_Event& event);
void Plat_SetTestScreenSize(int width, int height);
// Where the test desktop says the pointer is (by default it does not say).
void Plat_SetTestPointer(int x, int y);
// A window manager's frame on the test desktop, its left and top sides this
// wide: a native window made from now on is framed as it is made (the frame
// at the place asked for, the native window inside it).
void Plat_SetTestFrame(int left, int top);
// From now on the test desktop tells where the keyboard's focus is: at
// `window` for Here, else as `where` says; Untold (as at first) tells nothing.
void Plat_SetTestFocusNow(Plat_FocusNow where, HWND window = nullptr);
// How often the window was raised to the front with the keyboard.
int Plat_TestRaiseCount(HWND window);
// The test desktop minimises the window on its own (a late request, a
// player's click on its frame) and sends the Minimized event.
void Plat_TestDesktopMinimizes(HWND window);
// Whether the test desktop minimises windows, as a window manager does (by
// default it does).
void Plat_SetTestCanMinimize(bool can);
uint32_t Plat_NativeWindowId(HWND window);
// The native window object of a window (SDL_Window* under the SDL backend),
// for the graphics layer; null without one.
void* Plat_NativeWindowObject(HWND window);
// A full-screen device's window takes the whole display in its mode; a
// windowed one gives it back. True for a window without a native window
// (nothing to change).
bool Plat_SetWindowFullscreen(HWND window, bool on, int width, int height, int refresh);
// The test backend: whether a native window was last put in full screen.
bool Plat_TestWindowFullscreen(uint32_t id);
