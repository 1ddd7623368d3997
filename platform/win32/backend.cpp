// Backend selection and the display-less test backend.
#include "platform/win32/backend.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "platform/win32/winstate.h"

namespace {

// Holds the one window backend in use and, for tests, an in-memory one that imitates a desktop.
// Plat_Backend makes the SDL backend on first need, while the two Plat_Use functions go through
// Install, which resets the window layer before it swaps. The test functions reach the imitation
// through g_test, which is null under SDL, so there they do nothing or return 0 or false. One
// mutex guards the imitation's state, so another thread can push events while the main thread
// polls or waits.
class TestBackend final : public Plat_WindowBackend {
  public:
    // Ids count up from 1 and are not used again within one backend, which leaves 0 free to mean
    // no native window. The title and size are ignored.
    uint32_t CreateNative(const char*, int x, int y, int, int) override {
        std::lock_guard<std::mutex> lock(mutex_);
        const uint32_t id = nextId_++;
        natives_.insert(id);
        // The window manager frames it where it was asked for, which moves
        // the native window inside.
        if (frame_.x || frame_.y) {
            // Asked for at 100, 50 with a frame of 4, 24, the window reports 104, 74. The event is
            // queued directly because Push would lock mutex_ a second time, and a std::mutex
            // cannot be locked twice by one thread.
            Plat_Event moved;
            moved.type = Plat_EventType::Moved;
            moved.window = id;
            moved.x = x + frame_.x;
            moved.y = y + frame_.y;
            events_.push_back(moved);
        }
        return id;
    }
    void DestroyNative(uint32_t id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        natives_.erase(id);
        minimized_.erase(id);
    }
    void ShowNative(uint32_t id, int command) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // With canMinimize_ off, a minimise falls through to the second branch and the window
        // counts as shown. Hiding leaves the minimised mark as it was.
        if (command == SW_MINIMIZE && canMinimize_)
            minimized_.insert(id);
        else if (command != SW_HIDE)
            minimized_.erase(id);
    }
    bool NativeMinimized(uint32_t id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return minimized_.count(id) != 0;
    }
    bool CanMinimizeNative(uint32_t) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return canMinimize_;
    }
    Plat_FocusNow NativeFocusNow(uint32_t id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Here is true of one window only: with the focus set to window 3, asking for 3 gives Here
        // and asking for 5 gives Elsewhere. The other answers are the same for every id.
        if (focus_ == Plat_FocusNow::Here && id != focused_) return Plat_FocusNow::Elsewhere;
        return focus_;
    }
    void SetNativeTitle(uint32_t, const char*) override {}
    void SetNativeRect(uint32_t, int, int, int, int) override {}
    // The test display gives the raised window the focus, as a desktop does.
    void RaiseNative(uint32_t id) override {
        {
            // This lock has its own scope because Push below takes the same mutex.
            std::lock_guard<std::mutex> lock(mutex_);
            ++raised_[id];
        }
        Plat_Event event;
        event.type = Plat_EventType::FocusGained;
        event.window = id;
        Push(event);
    }
    // The test display has one mode: its screen size.
    bool SetNativeFullscreen(uint32_t id, bool on, int width, int height, int) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!natives_.count(id)) return false;
        if (!on) {
            fullscreen_.erase(id);
            return true;
        }
        // Any size but the screen's is refused, and the window's state stays as it was; the
        // refresh rate is not looked at.
        if (width != width_ || height != height_) return false;
        fullscreen_.insert(id);
        return true;
    }
    bool IsFullscreen(uint32_t id) {
        std::lock_guard<std::mutex> lock(mutex_);
        return fullscreen_.count(id) != 0;
    }
    void WarpMouse(uint32_t, int, int) override {}
    POINT FrameOffset(uint32_t id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return natives_.count(id) ? frame_ : POINT{0, 0};
    }
    bool GlobalMouse(int* x, int* y) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Until SetPointer has been called the answer is false and the outputs are left untouched.
        if (!pointerSet_) return false;
        *x = pointerX_;
        *y = pointerY_;
        return true;
    }
    void* NativeObject(uint32_t) override { return nullptr; }
    bool ScreenSize(int* width, int* height) override {
        std::lock_guard<std::mutex> lock(mutex_);
        *width = width_;
        *height = height_;
        return true;
    }
    bool PollEvent(Plat_Event* event) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Events still in inFlight_ do not count here: polling alone never brings them in.
        if (events_.empty()) return false;
        *event = events_.front();
        events_.pop_front();
        return true;
    }
    void WaitEvent(int timeoutMs) override {
        std::unique_lock<std::mutex> lock(mutex_);
        // Sent events must arrive before the condition is first checked, so that they end this
        // wait at once.
        ArriveLocked();
        // The condition is checked before sleeping, so a wake or event that came earlier is not
        // missed, and a spurious wake-up goes back to sleep.
        auto ready = [this] { return woken_ || !events_.empty(); };
        if (timeoutMs < 0)
            cv_.wait(lock, ready);
        else
            cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        // Several wakes before this point end one wait between them; queued events stay for
        // PollEvent.
        woken_ = false;
    }
    void SyncInput(uint32_t) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ArriveLocked();
    }
    void Wake() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set under the lock, so it cannot slip in between a waiter's check of the condition
            // and its going to sleep.
            woken_ = true;
        }
        cv_.notify_all();
    }
    void Push(const Plat_Event& event) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(event);
        }
        cv_.notify_all();
    }
    // Sent by the display but not read yet: it arrives when the program
    // waits for input or makes a round trip.
    void Send(const Plat_Event& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        inFlight_.push_back(event);
    }
    void SetScreen(int width, int height) {
        std::lock_guard<std::mutex> lock(mutex_);
        width_ = width;
        height_ = height;
    }
    void SetFrame(int left, int top) {
        std::lock_guard<std::mutex> lock(mutex_);
        frame_ = POINT{left, top};
    }
    int RaiseCount(uint32_t id) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Looked up with find, since indexing would add an entry for each id asked about.
        auto it = raised_.find(id);
        return it == raised_.end() ? 0 : it->second;
    }
    void SetFocusNow(Plat_FocusNow where, uint32_t id) {
        std::lock_guard<std::mutex> lock(mutex_);
        focus_ = where;
        focused_ = id;
    }
    // The desktop minimises the window on its own, and tells.
    void Minimize(uint32_t id) {
        {
            // The state changes before the event is queued, so a reader of the event finds
            // NativeMinimized already true. canMinimize_ is not consulted, as this is the
            // desktop's own act.
            std::lock_guard<std::mutex> lock(mutex_);
            minimized_.insert(id);
        }
        Plat_Event event;
        event.type = Plat_EventType::Minimized;
        event.window = id;
        Push(event);
    }
    void SetCanMinimize(bool can) {
        std::lock_guard<std::mutex> lock(mutex_);
        canMinimize_ = can;
    }
    void SetPointer(int x, int y) {
        std::lock_guard<std::mutex> lock(mutex_);
        pointerSet_ = true;
        pointerX_ = x;
        pointerY_ = y;
    }

  private:
    // The caller must hold mutex_. Sent events go behind those already queued, in the order sent:
    // A waiting, then B and C sent, gives A, B, C.
    void ArriveLocked() {
        events_.insert(events_.end(), inFlight_.begin(), inFlight_.end());
        inFlight_.clear();
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Plat_Event> events_;
    std::deque<Plat_Event> inFlight_;
    std::set<uint32_t> natives_;
    std::set<uint32_t> fullscreen_;
    std::set<uint32_t> minimized_;
    uint32_t nextId_ = 1;
    bool woken_ = false;
    int width_ = 1920;
    int height_ = 1080;
    bool pointerSet_ = false;
    int pointerX_ = 0, pointerY_ = 0;
    POINT frame_{0, 0};
    bool canMinimize_ = true;
    Plat_FocusNow focus_ = Plat_FocusNow::Untold;
    uint32_t focused_ = 0;
    std::map<uint32_t, int> raised_;
};

std::unique_ptr<Plat_WindowBackend> g_backend;
// A view of what g_backend owns, kept atomic so that other threads can read it; g_test below is a
// second view, set only for the test backend.
std::atomic<Plat_WindowBackend*> g_current{nullptr};
TestBackend* g_test = nullptr;

// The resets come first, while BackendIfAny still gives the old backend, if there was one.
void Install(std::unique_ptr<Plat_WindowBackend> backend, TestBackend* test) {
    platwin::ResetWindows();
    platwin::ResetQueue();
    platwin::ResetTypedKeys();
    platwin::ResetInput();
    // Both views are cleared before the assignment to g_backend destroys the old backend, so
    // neither is left pointing at it.
    g_current = nullptr;
    g_test = nullptr;
    g_backend = std::move(backend);
    g_test = test;
    g_current = g_backend.get();
}

} // namespace

namespace platwin {
// Unlike Plat_Backend this never creates a backend; callers must handle null.
Plat_WindowBackend* BackendIfAny() {
    return g_current.load();
}
} // namespace platwin

Plat_WindowBackend& Plat_Backend() {
    if (!g_current.load()) {
        g_backend = Plat_CreateSdlBackend();
        g_current = g_backend.get();
    }
    return *g_current.load();
}

void Plat_UseTestWindowBackend() {
    auto backend = std::make_unique<TestBackend>();
    // Taken before the move, which leaves backend null.
    TestBackend* test = backend.get();
    Install(std::move(backend), test);
}

void Plat_UseSdlWindowBackend() {
    Install(Plat_CreateSdlBackend(), nullptr);
}

void Plat_PushTestEvent(const Plat_Event& event) {
    if (g_test) g_test->Push(event);
}

void Plat_SendTestEvent(const Plat_Event& event) {
    if (g_test) g_test->Send(event);
}

void Plat_SetTestScreenSize(int width, int height) {
    if (g_test) g_test->SetScreen(width, height);
}

void Plat_SetTestPointer(int x, int y) {
    if (g_test) g_test->SetPointer(x, y);
}

void Plat_SetTestFrame(int left, int top) {
    if (g_test) g_test->SetFrame(left, top);
}

void Plat_SetTestFocusNow(Plat_FocusNow where, HWND window) {
    // No window becomes id 0, which CreateNative never hands out.
    if (g_test) g_test->SetFocusNow(where, window ? Plat_NativeWindowId(window) : 0);
}

int Plat_TestRaiseCount(HWND window) {
    return g_test ? g_test->RaiseCount(Plat_NativeWindowId(window)) : 0;
}

void Plat_TestDesktopMinimizes(HWND window) {
    if (g_test) g_test->Minimize(Plat_NativeWindowId(window));
}

void Plat_SetTestCanMinimize(bool can) {
    if (g_test) g_test->SetCanMinimize(can);
}

uint32_t Plat_NativeWindowId(HWND window) {
    platwin::WindowRec* rec = platwin::FindRec(window);
    return rec ? rec->native : 0;
}

void* Plat_NativeWindowObject(HWND window) {
    platwin::WindowRec* rec = platwin::FindRec(window);
    Plat_WindowBackend* backend = platwin::BackendIfAny();
    // Goes through BackendIfAny, so a mere question does not bring a backend into being.
    return rec && rec->native && backend ? backend->NativeObject(rec->native) : nullptr;
}

bool Plat_SetWindowFullscreen(HWND window, bool on, int width, int height, int refresh) {
    platwin::WindowRec* rec = platwin::FindRec(window);
    Plat_WindowBackend* backend = platwin::BackendIfAny();
    if (!rec) return true;
    // A refusal returns before the record changes, so the fullscreen flag keeps matching the
    // display. A window without a native one skips the request but still has its flag updated
    // below.
    if (rec->native && backend && !backend->SetNativeFullscreen(rec->native, on, width, height, refresh))
        return false;
    // Full screen has no room for the menu bar's strip.
    const int bar = platwin::MenuBarHeightOf(*rec);
    // The bar's height was read before this flag changes, so NoteClientChanged receives the height
    // from before the switch.
    rec->fullscreen = on;
    platwin::NoteClientChanged(window, bar);
    return true;
}

// Takes a native id rather than an HWND; Plat_NativeWindowId gives it.
bool Plat_TestWindowFullscreen(uint32_t id) {
    return g_test && g_test->IsFullscreen(id);
}
