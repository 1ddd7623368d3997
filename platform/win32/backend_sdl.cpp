// The real window backend over SDL2. SDL video starts on the first visible
// window (or question about the screen); hidden windows never need it, and
// until then waits run on a condition variable.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "platform/win32/backend.h"
#include "platform/win32/debug.h"
#include "platform/win32/entry.h"
#include "platform/win32/window.h"

// After ours: the X11 headers define macros such as None.
#include <SDL_syswm.h>

namespace {

std::atomic<bool> g_videoStarted{false};

class SdlBackend final : public Plat_WindowBackend {
  public:
    ~SdlBackend() override {
        if (videoUp_) {
            videoUp_ = false;
            g_videoStarted = false;
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }

    uint32_t CreateNative(const char* title, int x, int y, int width, int height) override {
        if (!StartVideo()) return 0;
        SDL_Window* w = SDL_CreateWindow(title, x, y, width > 0 ? width : 1, height > 0 ? height : 1,
                                         SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!w) {
            Report("SDL_CreateWindow");
            return 0;
        }
        return SDL_GetWindowID(w);
    }
    void DestroyNative(uint32_t id) override {
        if (SDL_Window* w = Find(id)) SDL_DestroyWindow(w);
    }
    void ShowNative(uint32_t id, int command) override {
        SDL_Window* w = Find(id);
        if (!w) return;
        switch (command) {
        case SW_HIDE:
            SDL_HideWindow(w);
            break;
        case SW_MINIMIZE:
            Minimize(id, w);
            if (!AwaitMinimized(w, true)) {
                // It never will: from now on the window stays on the screen
                // when asked to minimise, as without a window manager.
                minimizeIgnored_ = true;
                OutputDebugStringA("ShowWindow: the desktop did not minimise the window; it stays shown\r\n");
            }
            break;
        case SW_RESTORE:
            Restore(id, w);
            AwaitMinimized(w, false, [&] { Restore(id, w); });
            break;
        default:
            SDL_ShowWindow(w);
            break;
        }
    }
    bool NativeMinimized(uint32_t id) override {
        SDL_Window* w = Find(id);
        return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED);
    }
    bool CanMinimizeNative(uint32_t id) override {
        if (minimizeIgnored_) return false;
#if defined(SDL_VIDEO_DRIVER_X11)
        if (Display* display = X11Of(id).display) {
            // Only a window manager iconifies a window, and it is the one
            // client that takes the root window's structure requests.
            XWindowAttributes root{};
            return XGetWindowAttributes(display, DefaultRootWindow(display), &root) &&
                   (root.all_event_masks & SubstructureRedirectMask);
        }
#else
        (void)id;
#endif
        return true;
    }
    void SyncInput(uint32_t id) override {
#if defined(SDL_VIDEO_DRIVER_X11)
        if (Display* display = X11Of(id).display) XSync(display, False);
#else
        (void)id;
#endif
    }
    Plat_FocusNow NativeFocusNow(uint32_t id) override {
#if defined(SDL_VIDEO_DRIVER_X11)
        const X11Window x11 = X11Of(id);
        Display* display = x11.display;
        if (!display) return Plat_FocusNow::Untold;
        const IgnoringXErrors ignoring(display); // the windows asked about can go meanwhile
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        const ::Window manager = ManagerWindow(display);
        // The window manager keeps the focus on a window of its own while it
        // gives it to no client.
        if (focus == 0 || focus == PointerRoot || focus == manager) return Plat_FocusNow::Nobody;
        // The window itself or one inside it; under a window manager, a window
        // of a program is one it manages (it has WM_STATE): the focus on the
        // manager's own frame of a window that went (a dialog closed at once,
        // its focus handed to its parent as it went) is at no program's.
        const ::Window root = DefaultRootWindow(display);
        const Atom wmState = XInternAtom(display, "WM_STATE", False);
        for (int depth = 0; depth < 16 && focus != 0 && focus != root; ++depth) {
            if (focus == x11.window) return Plat_FocusNow::Here;
            if (manager && HasProperty(display, focus, wmState)) return Plat_FocusNow::Elsewhere;
            ::Window parent = 0, rootOf = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, focus, &rootOf, &parent, &children, &count)) break;
            if (children) XFree(children);
            focus = parent;
        }
        return manager ? Plat_FocusNow::Nobody : Plat_FocusNow::Elsewhere;
#else
        (void)id;
        return Plat_FocusNow::Untold;
#endif
    }
    void SetNativeTitle(uint32_t id, const char* title) override {
        if (SDL_Window* w = Find(id)) SDL_SetWindowTitle(w, title);
    }
    void SetNativeRect(uint32_t id, int x, int y, int width, int height) override {
        if (SDL_Window* w = Find(id)) {
            // SDL places the native window, the frame's sides off its place.
            const POINT inside = FrameOffset(id);
            SDL_SetWindowPosition(w, x + inside.x, y + inside.y);
            SDL_SetWindowSize(w, width > 0 ? width : 1, height > 0 ? height : 1);
        }
    }
    void RaiseNative(uint32_t id) override {
        SDL_Window* w = Find(id);
        if (!w) return;
        SDL_RaiseWindow(w);
        // The keyboard too, as the foreground window has it: without a
        // window manager nothing else gives it (a minimised window is left
        // to its restoring, which asks the manager to activate it).
        if (!(SDL_GetWindowFlags(w) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN))) SDL_SetWindowInputFocus(w);
    }
    bool SetNativeFullscreen(uint32_t id, bool on, int width, int height, int refresh) override {
        SDL_Window* w = Find(id);
        if (!w) return false;
        if (!on) return SDL_SetWindowFullscreen(w, 0) == 0;
        SDL_DisplayMode want{};
        want.w = width;
        want.h = height;
        want.refresh_rate = refresh;
        SDL_DisplayMode mode{};
        const int display = SDL_GetWindowDisplayIndex(w);
        if (!SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &want, &mode) || mode.w != width ||
            mode.h != height)
            return false;
        // Without a window manager nothing gives the window the display's
        // size: a window coming back from its windowed size (a menu bar
        // taller) would keep it. It takes the display's place and size first.
        int shownWidth = 0, shownHeight = 0;
        SDL_GetWindowSize(w, &shownWidth, &shownHeight);
        if (!(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) && (shownWidth != width || shownHeight != height)) {
            SDL_Rect bounds{};
            if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0)
                SDL_SetWindowPosition(w, bounds.x, bounds.y);
            SDL_SetWindowSize(w, width, height);
        }
        return SDL_SetWindowDisplayMode(w, &mode) == 0 &&
               SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN) == 0;
    }
    POINT FrameOffset(uint32_t id) override {
        SDL_Window* w = Find(id);
        int top = 0, left = 0;
        if (!w || SDL_GetWindowBordersSize(w, &top, &left, nullptr, nullptr) != 0) return POINT{0, 0};
        return POINT{left, top};
    }
    void WarpMouse(uint32_t id, int x, int y) override {
        if (SDL_Window* w = Find(id)) SDL_WarpMouseInWindow(w, x, y);
    }
    bool GlobalMouse(int* x, int* y) override {
        if (!StartVideo()) return false;
        SDL_GetGlobalMouseState(x, y);
        return true;
    }
    void* NativeObject(uint32_t id) override { return Find(id); }
    bool ScreenSize(int* width, int* height) override {
        SDL_DisplayMode mode;
        if (!StartVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
        *width = mode.w;
        *height = mode.h;
        return true;
    }

    bool PollEvent(Plat_Event* event) override {
        if (!videoUp_) return false;
        if (TakeHeld(event)) return true;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == wakeType_) {
                wakePushed_ = false;
                continue;
            }
            if (e.type == SDL_SYSWMEVENT) {
                NoteDisplayEvent(e);
                if (TakeHeld(event)) return true;
                continue;
            }
            if (!Convert(e, event)) continue;
            if (holding_ && event->type != Plat_EventType::Close) {
                held_.push_back(*event);
                continue;
            }
            return true;
        }
        if (holding_ && SDL_GetTicks64() >= holdEnd_) {
            // A manager that does not answer: the input goes on in the order
            // it came, from now on without waiting.
            holding_ = false;
            managerSilent_ = true;
        }
        return TakeHeld(event);
    }

    void WaitEvent(int timeoutMs) override {
        if (videoUp_) {
            if (TakeWake()) return;
            if (!holding_ && !held_.empty()) return;
            if (holding_) {
                const Uint64 now = SDL_GetTicks64();
                const int left = holdEnd_ > now ? static_cast<int>(holdEnd_ - now) : 0;
                timeoutMs = timeoutMs < 0 ? left : std::min(timeoutMs, left);
            }
            if (timeoutMs < 0)
                SDL_WaitEvent(nullptr);
            else
                SDL_WaitEventTimeout(nullptr, timeoutMs);
            TakeWake();
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (timeoutMs < 0)
            cv_.wait(lock, [this] { return woken_; });
        else
            cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return woken_; });
        woken_ = false;
    }

    void Wake() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            woken_ = true;
        }
        cv_.notify_all();
        // One wake event in SDL's queue is enough, however many posts come.
        if (videoUp_ && !wakePushed_.exchange(true)) {
            SDL_Event e;
            std::memset(&e, 0, sizeof e);
            e.type = wakeType_;
            if (SDL_PushEvent(&e) != 1) wakePushed_ = false;
        }
    }

  private:
#if defined(SDL_VIDEO_DRIVER_X11)
    // A native window's X connection and X window; none off X11.
    struct X11Window {
        Display* display = nullptr;
        ::Window window = 0;
    };
    X11Window X11Of(uint32_t id) {
        SDL_Window* w = Find(id);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (w && SDL_GetWindowWMInfo(w, &info) && info.subsystem == SDL_SYSWM_X11)
            return {info.info.x11.display, info.info.x11.window};
        return {};
    }
    // Errors of the requests made meanwhile are dropped rather than ending
    // the program, as Xlib's own handler would.
    class IgnoringXErrors {
      public:
        explicit IgnoringXErrors(Display* display) : display_(display) {
            XSync(display_, False);
            old_ = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        }
        ~IgnoringXErrors() {
            XSync(display_, False);
            XSetErrorHandler(old_);
        }
        IgnoringXErrors(const IgnoringXErrors&) = delete;
        IgnoringXErrors& operator=(const IgnoringXErrors&) = delete;

      private:
        Display* display_;
        XErrorHandler old_;
    };
    static bool HasProperty(Display* display, ::Window window, Atom property) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool has = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type,
                                            &format, &count, &after, &data) == Success &&
                         type != 0;
        if (data) XFree(data);
        return has;
    }
    // A request about a window to the window manager, as the window's program
    // makes one (a client message to the root window).
    static void AskManager(Display* display, ::Window window, Atom message, std::array<long, 4> data) {
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = window;
        request.xclient.message_type = message;
        request.xclient.format = 32;
        for (size_t i = 0; i < data.size(); ++i)
            request.xclient.data.l[i] = data[i];
        XSendEvent(display, DefaultRootWindow(display), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &request);
        XFlush(display);
    }
    // The window manager's own window, named on the root window; 0 without one.
    static ::Window ManagerWindow(Display* display) {
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        ::Window manager = 0;
        if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) == Success &&
            data) {
            if (type == XA_WINDOW && format == 32 && count == 1) manager = *reinterpret_cast<::Window*>(data);
            XFree(data);
        }
        return manager;
    }
#endif
    bool TakeHeld(Plat_Event* event) {
        if (holding_ || held_.empty()) return false;
        *event = held_.front();
        held_.pop_front();
        return true;
    }

    // A window manager's key binding grabs the keyboard from the window with
    // the focus, and acts on it in its own time: the close request of its
    // Alt+F4 can come after a key typed right after it (Alt+N, which answers
    // the question the close asks). Once such a grab has ended with the focus
    // here, what the display sends waits until the manager has answered a
    // request of ours, which it takes after the binding's key: a close
    // request the binding sent is here by then, and goes first; the rest
    // follows in the order it came. The request asks the manager
    // to take a state the window has no use for off it, which it answers by
    // writing the window's state anew.
    void NoteDisplayEvent(const SDL_Event& e) {
#if defined(SDL_VIDEO_DRIVER_X11)
        if (!e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11) return;
        const XEvent& x = e.syswm.msg->msg.x11.event;
        if (x.type == FocusIn && x.xfocus.mode == NotifyUngrab && !managerSilent_) {
            Display* display = x.xfocus.display;
            if (!ManagerWindow(display)) return;
            const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
            const Atom attention = XInternAtom(display, "_NET_WM_STATE_DEMANDS_ATTENTION", False);
            AskManager(display, x.xfocus.window, state,
                       {0 /* remove */, static_cast<long>(attention), 0, 1 /* from the application */});
            holding_ = true;
            holdWindow_ = x.xfocus.window;
            holdState_ = state;
            holdEnd_ = SDL_GetTicks64() + kManagerAnswerMs;
        } else if (x.type == PropertyNotify && x.xproperty.window == holdWindow_ &&
                   x.xproperty.atom == holdState_) {
            holding_ = false;
            managerSilent_ = false;
        }
#else
        (void)e;
#endif
    }

    bool StartVideo() {
        if (videoUp_) return true;
        if (videoTried_) return false;
        videoTried_ = true;
        // Closing the last window is the game's business (WM_CLOSE), not a quit.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // Whether losing the keyboard minimises a full-screen window is the
        // program's to decide (WM_ACTIVATEAPP), on focus changes it has
        // checked; SDL's own would act on stale ones.
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // Signals that end the program are the platform's own (signals.h).
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            Report("SDL_InitSubSystem");
            return false;
        }
        wakeType_ = SDL_RegisterEvents(1);
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        videoUp_ = true;
        g_videoStarted = true;
        return true;
    }

    // A window manager carries a minimise or a restore out in its own time,
    // and SDL takes a restore asked before the minimise has landed for one of
    // a window already shown: the minimise would land after it and win. So
    // each is waited for, as the desktop's state shows through SDL's events
    // (which stay queued for PollEvent), and asked for again now and then
    // (`again`) while it has not come: the window ends in the state last
    // asked for. False when it did not come in time.
    static bool AwaitMinimized(SDL_Window* w, bool minimized, const std::function<void()>& again = {}) {
        const Uint64 start = SDL_GetTicks64();
        Uint64 asked = start;
        while (true) {
            SDL_PumpEvents();
            if (((SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) != 0) == minimized) return true;
            const Uint64 now = SDL_GetTicks64();
            if (now >= start + kDesktopAnswerMs) return false;
            if (again && now >= asked + kAskAgainMs) {
                again();
                asked = now;
            }
            SDL_Delay(1);
        }
    }

    // SDL asks nothing of a window it holds minimised, which it can from a
    // late event while the desktop has it shown again: a window manager is
    // asked all the same. It carries requests out in the order they came, so
    // the window ends in the state asked for last.
    void Minimize(uint32_t id, SDL_Window* w) {
        const bool heldMinimized = SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED;
        SDL_MinimizeWindow(w);
#if defined(SDL_VIDEO_DRIVER_X11)
        const X11Window x11 = X11Of(id);
        if (heldMinimized && x11.display && ManagerWindow(x11.display)) {
            XIconifyWindow(x11.display, x11.window, DefaultScreen(x11.display));
            XFlush(x11.display);
        }
#else
        (void)id;
#endif
    }

    // SDL asks a window manager to restore a window by mapping it when the
    // display has it unmapped, else by activating it, and asks nothing when
    // the manager unmaps it between its two looks (an iconify under way, its
    // state already hidden): both are asked here from one look. The manager
    // shows an iconic window it is asked to activate, and maps it back when
    // asked to map it.
    void Restore(uint32_t id, SDL_Window* w) {
#if defined(SDL_VIDEO_DRIVER_X11)
        const X11Window x11 = X11Of(id);
        if (x11.display && ManagerWindow(x11.display)) {
            Display* display = x11.display;
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(display, x11.window, &attributes) && attributes.map_state == IsUnmapped)
                XMapRaised(display, x11.window);
            AskManager(display, x11.window, XInternAtom(display, "_NET_ACTIVE_WINDOW", False),
                       {1 /* from the application */, CurrentTime, 0, 0});
            return;
        }
#else
        (void)id;
#endif
        SDL_RestoreWindow(w);
    }

    bool TakeWake() {
        std::lock_guard<std::mutex> lock(mutex_);
        const bool w = woken_;
        woken_ = false;
        return w;
    }

    SDL_Window* Find(uint32_t id) { return videoUp_ && id ? SDL_GetWindowFromID(id) : nullptr; }

    static void Report(const char* what) {
        char line[512];
        std::snprintf(line, sizeof line, "%s: %s\r\n", what, SDL_GetError());
        OutputDebugStringA(line);
    }

    static bool Convert(const SDL_Event& e, Plat_Event* out) {
        *out = Plat_Event{};
        switch (e.type) {
        case SDL_MOUSEMOTION:
            out->type = Plat_EventType::MouseMove;
            out->window = e.motion.windowID;
            out->x = e.motion.x;
            out->y = e.motion.y;
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            out->type = e.type == SDL_MOUSEBUTTONDOWN ? Plat_EventType::ButtonDown : Plat_EventType::ButtonUp;
            out->window = e.button.windowID;
            out->button = e.button.button; // SDL numbers the buttons as the neutral record does
            out->clicks = e.button.clicks;
            out->x = e.button.x;
            out->y = e.button.y;
            return true;
        case SDL_MOUSEWHEEL:
            out->type = Plat_EventType::Wheel;
            out->window = e.wheel.windowID;
            out->wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            return out->wheel != 0;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            out->type = e.type == SDL_KEYDOWN ? Plat_EventType::KeyDown : Plat_EventType::KeyUp;
            out->window = e.key.windowID;
            out->scancode = e.key.keysym.scancode;
            out->repeat = e.key.repeat != 0;
            out->numLock = (e.key.keysym.mod & KMOD_NUM) != 0;
            return true;
        case SDL_TEXTINPUT:
            out->type = Plat_EventType::Text;
            out->window = e.text.windowID;
            static_assert(sizeof out->text >= sizeof e.text.text);
            std::memcpy(out->text, e.text.text, sizeof e.text.text);
            out->text[sizeof out->text - 1] = '\0';
            return true;
        case SDL_QUIT:
            out->type = Plat_EventType::Quit;
            return true;
        case SDL_WINDOWEVENT:
            out->window = e.window.windowID;
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                out->type = Plat_EventType::FocusGained;
                return true;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                out->type = Plat_EventType::FocusLost;
                return true;
            case SDL_WINDOWEVENT_CLOSE:
                out->type = Plat_EventType::Close;
                return true;
            case SDL_WINDOWEVENT_EXPOSED:
                out->type = Plat_EventType::Exposed;
                return true;
            case SDL_WINDOWEVENT_MINIMIZED:
                out->type = Plat_EventType::Minimized;
                return true;
            case SDL_WINDOWEVENT_RESTORED:
                out->type = Plat_EventType::Restored;
                return true;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                out->type = Plat_EventType::Resized;
                out->x = e.window.data1;
                out->y = e.window.data2;
                return true;
            case SDL_WINDOWEVENT_MOVED:
                out->type = Plat_EventType::Moved;
                out->x = e.window.data1;
                out->y = e.window.data2;
                return true;
            default:
                return false;
            }
        default:
            return false;
        }
    }

    // How long a window manager may take to carry out a minimise or restore,
    // and how often a restore not carried out yet is asked for again.
    static constexpr Uint64 kDesktopAnswerMs = 2000;
    static constexpr Uint64 kAskAgainMs = 250;
    // How long input waits for a window manager's answer after its key
    // binding; one that let that pass is not waited for again until it answers.
    static constexpr Uint64 kManagerAnswerMs = 3000;

    std::atomic<bool> videoUp_{false};
    bool videoTried_ = false;
    bool minimizeIgnored_ = false;
    std::deque<Plat_Event> held_;
    bool holding_ = false;
    bool managerSilent_ = false;
    Uint64 holdEnd_ = 0;
    unsigned long holdWindow_ = 0;
    unsigned long holdState_ = 0;
    std::atomic<uint32_t> wakeType_{0};
    std::atomic<bool> wakePushed_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
};

} // namespace

std::unique_ptr<Plat_WindowBackend> Plat_CreateSdlBackend() {
    return std::make_unique<SdlBackend>();
}

bool Plat_SdlVideoStarted() {
    return g_videoStarted.load();
}

bool Plat_SdlPushCloseRequest(HWND window) {
    if (!g_videoStarted) return false;
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    if (!window) {
        e.type = SDL_QUIT;
    } else {
        const uint32_t id = Plat_NativeWindowId(window);
        if (!id) return false;
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_CLOSE;
        e.window.windowID = id;
    }
    return SDL_PushEvent(&e) == 1;
}
