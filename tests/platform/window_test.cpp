// Windows, the message queue, timers and event translation, on the
// display-less test backend.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/backend.h"
#include "platform/win32/clock.h"
#include "platform/win32/error.h"
#include "platform/win32/folders.h"
#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"

namespace {

// Checks the Win32-style windows, message queue, timers and input against a backend without a
// display; two tests switch to the SDL backend with hidden windows, so that video must not start.
// Before each test the fixture WindowTest picks the test backend, resets the shared globals and
// registers two window classes, both with RecordingProc, which appends every message to g_seen
// before answering it. A test then makes a window, posts messages or pushes neutral events, pumps
// with Drain or a loop of its own, and compares the record. Sent messages are recorded at once,
// queued ones when dispatched, so the tests clear g_seen between stages to see one stage alone.
struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> g_seen;
void* g_createParam = nullptr;
CREATESTRUCTA g_createStruct{};
// While true, WM_CREATE is answered with -1, which refuses the window.
bool g_failCreate = false;
// While true, WM_CLOSE goes on to DefWindowProcA, which destroys the window. While false, the
// procedure swallows it and the window lives on, so a test can look at the window after a close
// request.
bool g_closeByDefault = true;

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recorded before anything is answered, so a message always stands ahead of those its own
    // handling sends: WM_CLOSE comes before the WM_DESTROY that DefWindowProcA causes.
    g_seen.push_back({hwnd, message, wParam, lParam});
    switch (message) {
    case WM_CREATE:
        // The structure is copied because lParam is good for the length of this call only. The
        // copy is shallow: lpszName and lpCreateParams still point at the creator's data.
        g_createStruct = *reinterpret_cast<CREATESTRUCTA*>(lParam);
        g_createParam = g_createStruct.lpCreateParams;
        return g_failCreate ? -1 : 0;
    case WM_USER + 100:
        // Doubling gives the sender an answer that shows this procedure ran: 21 comes back as 42,
        // while a message that was refused gives 0.
        return static_cast<LRESULT>(wParam * 2);
    case WM_CLOSE:
        if (!g_closeByDefault) return 0;
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Keeps the order and drops windows and parameters, for tests that care only which messages came
// and in what sequence.
std::vector<UINT> MessagesOf(const std::vector<Seen>& seen) {
    std::vector<UINT> out;
    for (const auto& s : seen)
        out.push_back(s.message);
    return out;
}

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name together give each test a folder of its own, even when several
        // test processes run at once.
        root_ = std::filesystem::temp_directory_path() /
                ("quorin_window_" + std::to_string(getpid()) + "_" + info->name());
        std::filesystem::create_directories(root_);
        Plat_OverrideFolders(root_.string() + "/", root_.string() + "/data/", root_.string() + "/config/");
        // Choosing a backend also forgets the registered classes, so it has to come before
        // Register. Tests that choose one again register their classes anew, which would fail as a
        // duplicate if the old ones were still there.
        Plat_UseTestWindowBackend();
        g_seen.clear();
        g_createParam = nullptr;
        g_failCreate = false;
        g_closeByDefault = true;
        Register("TestWnd", 0);
        Register("DblWnd", CS_DBLCLKS);
    }
    void TearDown() override {
        // Whatever backend or clock the test chose is put back here, so that neither setting
        // reaches the next test.
        Plat_UseTestWindowBackend();
        Plat_UseFakeClock(false);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // A failed ASSERT ends only this function, not the test that called it; the test then goes on
    // and fails where it first needs the class.
    static void Register(const char* name, UINT style) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.style = style;
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = name;
        ASSERT_NE(RegisterClassExA(&wc), 0);
    }
    // A visible window is activated and painted as it appears. Draining and then clearing the
    // record hides that, so the caller starts with an active window and an empty g_seen. The
    // default place of (100, 50) is what the screen coordinates in the tests are worked out from.
    static HWND MakeVisible(const char* cls = "TestWnd", int x = 100, int y = 50) {
        HWND h =
            CreateWindowExA(0, cls, "title", WS_VISIBLE, x, y, 640, 480, nullptr, nullptr, nullptr, nullptr);
        Drain();
        g_seen.clear();
        return h;
    }
    // Makes a window without WS_VISIBLE and of no size. Unlike MakeVisible it leaves the creation
    // messages in g_seen: the test of a refused creation reads them, and others clear them first.
    static HWND MakeHidden(const char* title = "MUSIC") {
        return CreateWindowExA(WS_EX_APPWINDOW, "TestWnd", title, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                               nullptr);
    }
    // Dispatches until nothing waits, without blocking. It comes to an end with a paint pending
    // because RecordingProc hands WM_PAINT to the default procedure, which validates the window;
    // otherwise the same paint would be offered again and again.
    static void Drain() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    std::filesystem::path root_;
};

TEST_F(WindowTest, CreateSendsNcCreateCreateWithParamThenSizeAndMove) {
    int param = 42;
    // The class was registered as TestWnd and is asked for here as testwnd, so creation too must
    // ignore case.
    HWND h = CreateWindowExA(WS_EX_APPWINDOW, "testwnd", "Main", 0, 10, 20, 800, 600, nullptr, nullptr,
                             nullptr, &param);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MessagesOf(g_seen), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    EXPECT_EQ(g_createParam, &param);
    EXPECT_EQ(g_createStruct.cx, 800);
    EXPECT_EQ(g_createStruct.cy, 600);
    EXPECT_STREQ(g_createStruct.lpszName, "Main");
    // Width goes in the low word and height in the high word: 800 is 0x0320 and 600 is 0x0258,
    // giving 0x02580320. The record's third and fourth entries are the size and the move, as
    // compared above.
    EXPECT_EQ(g_seen[2].lParam, MAKELPARAM(800, 600));
    EXPECT_EQ(g_seen[3].lParam, MAKELPARAM(10, 20));

    RECT client, window;
    ASSERT_TRUE(GetClientRect(h, &client));
    ASSERT_TRUE(GetWindowRect(h, &window));
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    EXPECT_EQ(window.left, 10);
    // 20 + 600 = 620: with no frame set on the test backend, the window rectangle is the client
    // rectangle moved to the window's place.
    EXPECT_EQ(window.bottom, 620);
    // The rectangle comes back unchanged in spite of the caption style, so a program that asks for
    // a client area of 800 by 600 creates a window of just that size.
    RECT adjusted{0, 0, 800, 600};
    ASSERT_TRUE(
        AdjustWindowRectEx(&adjusted, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, FALSE, WS_EX_APPWINDOW));
    EXPECT_EQ(adjusted.right, 800);
    EXPECT_EQ(adjusted.bottom, 600);

    // Found by class (any case) and title; a second instance would see it.
    EXPECT_EQ(FindWindowA("TESTWND", "Main"), h);
    EXPECT_EQ(FindWindowA("TestWnd", "Other"), nullptr);
    EXPECT_EQ(FindWindowA(nullptr, "Main"), h);

    // The same name in other letters counts as a duplicate, and the error code is read straight
    // after the refusal, before another call could change it.
    WNDCLASSEXA again{};
    again.cbSize = sizeof again;
    again.lpfnWndProc = RecordingProc;
    again.lpszClassName = "TESTWND";
    EXPECT_EQ(RegisterClassExA(&again), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    EXPECT_FALSE(UnregisterClassA("TestWnd", nullptr)); // a window of it exists
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
}

TEST_F(WindowTest, CreateFailingWithMinusOneDestroysTheWindow) {
    g_failCreate = true;
    EXPECT_EQ(MakeHidden(), nullptr);
    // After the -1 the window gets its two destroy messages at once and no WM_SIZE or WM_MOVE, so
    // a procedure sees the end of each window whose creation it was told of.
    EXPECT_EQ(MessagesOf(g_seen), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    // A null title matches any title, so this shows that no window of the class is left at all.
    EXPECT_EQ(FindWindowA("TestWnd", nullptr), nullptr);
}

TEST_F(WindowTest, SentMessagesArriveAtOncePostedOnesInOrderAndQuitEndsTheLoop) {
    HWND h = MakeHidden();
    g_seen.clear();
    // The answer is the procedure's own, 21 * 2, so the call ran it and waited for it.
    EXPECT_EQ(SendMessageA(h, WM_USER + 100, 21, 0), 42);
    ASSERT_EQ(g_seen.size(), 1u);

    g_seen.clear();
    ASSERT_TRUE(PostMessageA(h, WM_USER + 1, 1, 10));
    ASSERT_TRUE(PostMessageA(h, WM_APP + 2, 2, 20));
    ASSERT_TRUE(PostMessageA(h, 1115, 3, 30));
    EXPECT_TRUE(g_seen.empty()); // posting calls nothing
    PostQuitMessage(7);
    MSG m;
    int result;
    // GetMessageA gives a positive number for an ordinary message, 0 for WM_QUIT and -1 for an
    // error, so the loop must test for more than 0 and not merely for non-zero. The three posted
    // messages come out before the quit, which carries its exit code in wParam.
    while ((result = GetMessageA(&m, nullptr, 0, 0)) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(g_seen, (std::vector<Seen>{{h, WM_USER + 1, 1, 10}, {h, WM_APP + 2, 2, 20}, {h, 1115, 3, 30}}));
    // The quit is taken once.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    // With nowhere to put a message the call fails at once. The queue is empty here, so a call
    // with a proper MSG would wait instead.
    EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
}

TEST_F(WindowTest, PeekMessageFiltersByWindowAndRangeAndCanLeaveTheMessage) {
    HWND a = MakeHidden("a");
    HWND b = MakeHidden("b");
    PostMessageA(a, WM_USER + 1, 0, 0);
    PostMessageA(b, WM_APP + 5, 0, 0);
    // A message posted to no window belongs to the thread; it is fetched with a null hwnd further
    // down.
    PostMessageA(nullptr, WM_USER + 9, 0, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_APP + 5);
    ASSERT_TRUE(PeekMessageA(&m, b, 0, 0, PM_REMOVE)); // still there after the look
    EXPECT_EQ(m.hwnd, b);
    EXPECT_FALSE(PeekMessageA(&m, b, 0, 0, PM_REMOVE));
    // The message in this range was for window b and has just been removed; the two still waiting
    // have numbers below WM_APP, so nothing matches.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_APP, WM_APP + 100, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE)); // thread messages only
    EXPECT_EQ(m.message, WM_USER + 9);
    EXPECT_EQ(m.hwnd, nullptr);
    // Both ends of the range count: WM_USER + 1 is the upper limit here and still matches.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER, WM_USER + 1, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, PostedMessagesComeBeforeInputThenPaintThenTimers) {
    // The clock is faked before the timer is set, so the timer's due time is reckoned on the clock
    // that the test advances.
    Plat_UseFakeClock(true);
    HWND h = MakeVisible();
    // The four are set up in the reverse of the order they must come out in: timer, paint, mouse,
    // posted message. An order of arrival would therefore give the wrong answer.
    SetTimer(h, 1, 10, nullptr);
    // 20 ms on, the 10 ms timer is due.
    Plat_AdvanceFakeClock(0.02);
    InvalidateRect(h, nullptr, FALSE);
    Plat_PushTestEvent({.type = Plat_EventType::MouseMove, .window = Plat_NativeWindowId(h), .x = 3, .y = 4});
    PostMessageA(h, WM_USER, 0, 0);

    // The high word tells which kinds of message wait now. Reading it takes nothing out of the
    // queue, as the loop below still finds all four.
    EXPECT_EQ(GetQueueStatus(QS_ALLINPUT) >> 16, QS_MOUSEMOVE | QS_POSTMESSAGE | QS_PAINT | QS_TIMER);
    std::vector<UINT> order;
    MSG m;
    // The limit of four ends the loop even if the paint were never validated and kept coming back.
    while (order.size() < 4 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(m.message);
        DispatchMessageA(&m); // the default procedure validates the paint
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_MOUSEMOVE, WM_PAINT, WM_TIMER}));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetQueueStatus(QS_ALLINPUT) >> 16, 0u);
}

TEST_F(WindowTest, HiddenWindowWorksUnderTheRealBackendWithoutStartingVideo) {
    // Changing the backend drops the classes from SetUp, hence the class registered next.
    Plat_UseSdlWindowBackend();
    Register("MUSIC", 0);
    HWND h =
        CreateWindowExA(WS_EX_APPWINDOW, "MUSIC", "MUSIC", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(FindWindowA("MUSIC", "MUSIC"), h);
    EXPECT_FALSE(IsWindowVisible(h));
    // An id of 0 means that no native window stands behind the handle. A hidden window gets along
    // without one, which is why video need not start.
    EXPECT_EQ(Plat_NativeWindowId(h), 0u);
    g_seen.clear();
    EXPECT_EQ(SendMessageA(h, WM_USER + 100, 5, 0), 10);
    PostMessageA(h, 1025, 0, 0);
    MSG m;
    ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), 1);
    DispatchMessageA(&m);
    EXPECT_EQ(g_seen.back().message, 1025u);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)); // no paint for a hidden window
    // The window has to go first, since a class with a window still open cannot be unregistered.
    EXPECT_TRUE(DestroyWindow(h));
    EXPECT_TRUE(UnregisterClassA("MUSIC", nullptr));
    EXPECT_FALSE(Plat_SdlVideoStarted());
}

LRESULT g_timerCalls = 0;
UINT_PTR g_timerProcId = 0;
void CountingTimerProc(HWND, UINT message, UINT_PTR id, DWORD) {
    // The comma keeps both updates under the one condition, so another message changes neither the
    // count nor the id.
    if (message == WM_TIMER) ++g_timerCalls, g_timerProcId = id;
}

TEST_F(WindowTest, TimersFireInDueOrderOnThePlatformClockAndStopWhenKilled) {
    Plat_UseFakeClock(true);
    HWND h = MakeHidden();
    g_seen.clear();
    // For a window's timer the id asked for is the id returned, and it comes back as the wParam of
    // WM_TIMER.
    ASSERT_EQ(SetTimer(h, 2, 50, nullptr), 2u);           // a fade step
    ASSERT_EQ(SetTimer(h, 9000 + 7, 30, nullptr), 9007u); // a sound's timer
    MSG m;
    // At 25 ms neither the 30 ms nor the 50 ms timer is due.
    Plat_AdvanceFakeClock(0.025);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    // Now at 55 ms. Timer 9007 fell due at 30 ms and timer 2 at 50 ms, so 9007 comes first
    // although it was set second.
    Plat_AdvanceFakeClock(0.030); // both due now: the earlier one first
    std::vector<WPARAM> ids;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        ASSERT_EQ(m.message, WM_TIMER);
        ids.push_back(m.wParam);
        DispatchMessageA(&m);
    }
    EXPECT_EQ(ids, (std::vector<WPARAM>{9007, 2}));
    EXPECT_EQ(g_seen.size(), 2u);

    // A late timer fires once, not once per missed period.
    Plat_AdvanceFakeClock(0.5);
    ids.clear();
    // Half a second covers many periods of both timers, yet each gives one message, two in all.
    // They are taken without being dispatched, as only their number matters.
    while (PeekMessageA(&m, h, WM_TIMER, WM_TIMER, PM_REMOVE))
        ids.push_back(m.wParam);
    EXPECT_EQ(ids.size(), 2u);

    EXPECT_TRUE(KillTimer(h, 2));
    // A timer that is already gone cannot be killed again, and the call says so.
    EXPECT_FALSE(KillTimer(h, 2));
    Plat_AdvanceFakeClock(1.0);
    ids.clear();
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        ids.push_back(m.wParam);
    EXPECT_EQ(ids, (std::vector<WPARAM>{9007}));

    // A timer procedure is called by DispatchMessage instead of the window.
    g_timerCalls = 0;
    // Without a window the id passed in is not used: the call picks one that is not zero, and that
    // is the id to kill the timer by.
    const UINT_PTR thread = SetTimer(nullptr, 0, 0, CountingTimerProc); // 0 ms counts as the minimum
    ASSERT_NE(thread, 0u);
    Plat_AdvanceFakeClock(0.005);
    // The filter of -1 takes thread messages only, so timer 9007 of the window, still running,
    // cannot be mistaken for this one. 5 ms after the start it is not due; at 11 ms it is.
    EXPECT_FALSE(PeekMessageA(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE));
    Plat_AdvanceFakeClock(0.006);
    ASSERT_TRUE(PeekMessageA(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    // Cleared so that an empty record afterwards proves the window procedure was passed over.
    g_seen.clear();
    DispatchMessageA(&m);
    EXPECT_EQ(g_timerCalls, 1);
    EXPECT_EQ(g_timerProcId, thread);
    EXPECT_TRUE(g_seen.empty());

    // A posted WM_TIMER whose lParam is no live timer's procedure calls nothing.
    KillTimer(nullptr, thread);
    MSG forged{nullptr, WM_TIMER, thread, reinterpret_cast<LPARAM>(CountingTimerProc), 0, {}};
    DispatchMessageA(&forged);
    EXPECT_EQ(g_timerCalls, 1);

    // Timers of a destroyed window go with it.
    DestroyWindow(h);
    Plat_AdvanceFakeClock(1.0);
    // The thread's timer was killed above and the window's went with the window, so a whole second
    // brings nothing.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(SetTimer(h, 1, 10, nullptr), 0u);
}

TEST_F(WindowTest, DestroyWindowSendsDestroyDropsItsMessagesAndOwnedWindowsGoFirst) {
    HWND main = MakeVisible();
    // The first window is given as the owner of the second. That link alone makes the hidden
    // window go when the first is destroyed.
    HWND music =
        CreateWindowExA(WS_EX_APPWINDOW, "TestWnd", "MUSIC", 0, 0, 0, 0, 0, main, nullptr, nullptr, nullptr);
    ASSERT_NE(music, nullptr);
    // Left in the queue on purpose: after the window is destroyed the peek below must not find it.
    PostMessageA(main, WM_USER, 0, 0);
    SetWindowLongPtrA(main, GWLP_USERDATA, 0x1234);
    EXPECT_EQ(GetWindowLongPtrA(main, GWLP_USERDATA), 0x1234);
    g_seen.clear();
    ASSERT_TRUE(DestroyWindow(main));
    std::vector<Seen> destroys;
    // Loss of focus and activation are recorded too as a visible window goes, so just the two
    // destroy messages are picked out. The owned window must be through with both before its owner
    // gets the first.
    for (const auto& s : g_seen)
        if (s.message == WM_DESTROY || s.message == WM_NCDESTROY) destroys.push_back(s);
    EXPECT_EQ(destroys, (std::vector<Seen>{{music, WM_DESTROY, 0, 0},
                                           {music, WM_NCDESTROY, 0, 0},
                                           {main, WM_DESTROY, 0, 0},
                                           {main, WM_NCDESTROY, 0, 0}}));
    EXPECT_FALSE(IsWindow(main));
    EXPECT_FALSE(IsWindow(music));
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PostMessageA(main, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    g_seen.clear();
    // A live window would have answered 2, so 0 together with the empty record shows that no
    // procedure was called for the dead handle.
    EXPECT_EQ(SendMessageA(main, WM_USER + 100, 1, 0), 0);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_FALSE(DestroyWindow(main));
}

TEST_F(WindowTest, DefWindowProcTurnsCloseIntoDestroyAndAltF4IntoClose) {
    HWND h = MakeVisible();
    SendMessageA(h, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(h));

    h = MakeVisible();
    const uint32_t id = Plat_NativeWindowId(h);
    Plat_PushTestEvent({.type = Plat_EventType::KeyDown, .window = id, .scancode = 226}); // left Alt
    Plat_PushTestEvent({.type = Plat_EventType::KeyDown, .window = id, .scancode = 61});  // F4
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_SYSKEYDOWN);
    EXPECT_EQ(m.wParam, static_cast<WPARAM>(VK_MENU));
    // The low word is the repeat count of 1, 0x38 in bits 16 to 23 is the scan code, and
    // 0x20000000 is bit 29, set while Alt is held. The F4 press below differs in its scan code
    // alone, 0x3E.
    EXPECT_EQ(static_cast<DWORD>(m.lParam), 0x20380001u);
    DispatchMessageA(&m);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, static_cast<WPARAM>(VK_F4));
    EXPECT_EQ(static_cast<DWORD>(m.lParam), 0x203E0001u);
    // The default procedure closes the window within this dispatch: it is gone without another
    // look at the queue.
    DispatchMessageA(&m);
    EXPECT_FALSE(IsWindow(h));
}

// One row of the table below: events pushed in order to a new window of the named class, and the
// whole record they must leave. The class matters because a double click is reported only to a
// class registered with CS_DBLCLKS.
struct EventCase {
    const char* name;
    const char* windowClass;
    std::vector<Plat_Event> events;
    std::vector<Seen> expected; // hwnd filled in by the test
};

// Each row is compared message for message, with parameters. A wheel step is 120 in the high word
// of wParam, and its point is on the screen: (7, 8) in the window at (100, 50) gives (107, 58).
// For keys, 0x001E0001 is scan code 0x1E with a count of 1; a repeat adds bit 30 and gives
// 0x401E0001, a release adds bits 30 and 31 and gives 0xC01E0001, and an extended key such as the
// right arrow has bit 24.
TEST_F(WindowTest, NeutralEventsBecomeTheMessagesWindowsWouldSend) {
    constexpr auto Move = Plat_EventType::MouseMove;
    constexpr auto Down = Plat_EventType::ButtonDown;
    constexpr auto Up = Plat_EventType::ButtonUp;
    constexpr auto KeyDown = Plat_EventType::KeyDown;
    constexpr auto KeyUp = Plat_EventType::KeyUp;
    // Goes through the signed LONG so that a value with its top bit set is sign-extended where
    // LPARAM is 64 bits wide: 0xC01E0001 becomes a negative number, as the message carries it.
    const auto lp = [](DWORD v) { return static_cast<LPARAM>(static_cast<LONG>(v)); };
    // The window sits at (100, 50) on the screen.
    const std::vector<EventCase> cases = {
        {"mouse move",
         "TestWnd",
         {{.type = Move, .x = 10, .y = 20}},
         {{nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(10, 20)}}},
        {"left click",
         "TestWnd",
         {{.type = Down, .x = 5, .y = 6, .button = PLAT_BUTTON_LEFT},
          {.type = Up, .x = 5, .y = 6, .button = PLAT_BUTTON_LEFT}},
         {{nullptr, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6)},
          {nullptr, WM_LBUTTONUP, 0, MAKELPARAM(5, 6)}}},
        {"right and middle",
         "TestWnd",
         {{.type = Down, .x = 1, .y = 2, .button = PLAT_BUTTON_RIGHT},
          {.type = Down, .x = 1, .y = 2, .button = PLAT_BUTTON_MIDDLE}},
         {{nullptr, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(1, 2)},
          {nullptr, WM_MBUTTONDOWN, MK_RBUTTON | MK_MBUTTON, MAKELPARAM(1, 2)}}},
        {"second click without double-click class",
         "TestWnd",
         {{.type = Down, .button = PLAT_BUTTON_LEFT, .clicks = 2}},
         {{nullptr, WM_LBUTTONDOWN, MK_LBUTTON, 0}}},
        {"second click with double-click class",
         "DblWnd",
         {{.type = Down, .button = PLAT_BUTTON_LEFT, .clicks = 2}},
         {{nullptr, WM_LBUTTONDBLCLK, MK_LBUTTON, 0}}},
        {"wheel: delta in the high word, screen point",
         "TestWnd",
         {{.type = Move, .x = 7, .y = 8},
          {.type = Plat_EventType::Wheel, .wheel = 1},
          {.type = Plat_EventType::Wheel, .wheel = -2}},
         {{nullptr, WM_MOUSEMOVE, 0, MAKELPARAM(7, 8)},
          {nullptr, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(107, 58)},
          {nullptr, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-240)), MAKELPARAM(107, 58)}}},
        {"key A down, repeat, up",
         "TestWnd",
         {{.type = KeyDown, .scancode = 4},
          {.type = KeyDown, .scancode = 4, .repeat = true},
          {.type = KeyUp, .scancode = 4}},
         {{nullptr, WM_KEYDOWN, 'A', lp(0x001E0001)},
          {nullptr, WM_KEYDOWN, 'A', lp(0x401E0001)},
          {nullptr, WM_KEYUP, 'A', lp(0xC01E0001)}}},
        {"extended arrow, right shift, keypad without Num Lock",
         "TestWnd",
         {{.type = KeyDown, .scancode = 79},
          {.type = KeyDown, .scancode = 229},
          {.type = KeyDown, .scancode = 96, .numLock = false}},
         {{nullptr, WM_KEYDOWN, VK_RIGHT, lp(0x014D0001)},
          {nullptr, WM_KEYDOWN, VK_SHIFT, lp(0x00360001)},
          {nullptr, WM_KEYDOWN, VK_UP, lp(0x00480001)}}},
        {"shift makes mouse key flags",
         "TestWnd",
         {{.type = KeyDown, .scancode = 225}, {.type = Move, .x = 1, .y = 1}},
         {{nullptr, WM_KEYDOWN, VK_SHIFT, lp(0x002A0001)},
          {nullptr, WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(1, 1)}}},
        {"CJK text as two code-page-936 bytes, lead first",
         "TestWnd",
         {{.type = Plat_EventType::Text,
           .text = "\xE4\xB8\xAD"
                   "a"}},
         {{nullptr, WM_CHAR, 0xD6, 1}, {nullptr, WM_CHAR, 0xD0, 1}, {nullptr, WM_CHAR, 'a', 1}}},
        {"focus lost then gained",
         "TestWnd",
         {{.type = Plat_EventType::FocusLost}, {.type = Plat_EventType::FocusGained}},
         {{nullptr, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0},
          {nullptr, WM_ACTIVATEAPP, FALSE, 0},
          {nullptr, WM_KILLFOCUS, 0, 0},
          {nullptr, WM_ACTIVATEAPP, TRUE, 0},
          {nullptr, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0},
          {nullptr, WM_SETFOCUS, 0, 0}}},
        {"resize",
         "TestWnd",
         {{.type = Plat_EventType::Resized, .x = 1024, .y = 768}},
         {{nullptr, WM_SIZE, SIZE_RESTORED, MAKELPARAM(1024, 768)}, {nullptr, WM_PAINT, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a new backend, because keys and buttons may be left down: the row with
        // the right and middle buttons never lets them go, and the next row expects MK_LBUTTON
        // alone.
        Plat_UseTestWindowBackend();
        Register("TestWnd", 0);
        Register("DblWnd", CS_DBLCLKS);
        HWND h = MakeVisible(c.windowClass);
        // Keys go to the window with the focus, so without it a row would fail for a reason of its
        // own.
        ASSERT_EQ(GetFocus(), h);
        // Taken as a copy: the table is constant, and the window's id is not known until the
        // window exists.
        for (Plat_Event e : c.events) {
            e.window = Plat_NativeWindowId(h);
            Plat_PushTestEvent(e);
        }
        Drain();
        std::vector<Seen> expected = c.expected;
        for (auto& e : expected)
            e.hwnd = h;
        EXPECT_EQ(g_seen, expected);
    }
}

// Focus events arrive late. Where the focus is when one is handled decides:
// a loss the window has since made good, or a gain it has since lost again,
// changes nothing. The keyboard at no window (the desktop clicked) is lost
// like any other: the window asks nothing back.
TEST_F(WindowTest, AFocusEventTheDisplayHasSinceUndoneChangesNothing) {
    struct Case {
        const char* name;
        bool activeBefore;
        Plat_EventType event;
        Plat_FocusNow now;
        bool activeAfter;
    };
    const Case cases[] = {
        {"lost, told nothing", true, Plat_EventType::FocusLost, Plat_FocusNow::Untold, false},
        {"lost, another window has it", true, Plat_EventType::FocusLost, Plat_FocusNow::Elsewhere, false},
        {"lost, but it has it again", true, Plat_EventType::FocusLost, Plat_FocusNow::Here, true},
        {"lost, no window has it (a click on the desktop)", true, Plat_EventType::FocusLost,
         Plat_FocusNow::Nobody, false},
        {"gained, told nothing", false, Plat_EventType::FocusGained, Plat_FocusNow::Untold, true},
        {"gained, and has it", false, Plat_EventType::FocusGained, Plat_FocusNow::Here, true},
        {"gained, but another window has it", false, Plat_EventType::FocusGained, Plat_FocusNow::Elsewhere,
         false},
        {"gained, but no window has it", false, Plat_EventType::FocusGained, Plat_FocusNow::Nobody, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The new backend also forgets what the last case said about the focus. Left at Here, it
        // would make the preparing loss below count for nothing.
        Plat_UseTestWindowBackend();
        Register("TestWnd", 0);
        HWND h = MakeVisible();
        // A new visible window is active, so a case that starts inactive first has the focus taken
        // away, and the assertion makes sure that it worked.
        if (!c.activeBefore) {
            Plat_PushTestEvent({.type = Plat_EventType::FocusLost, .window = Plat_NativeWindowId(h)});
            Drain();
            ASSERT_EQ(GetActiveWindow(), nullptr);
        }
        // Set after the preparation, so that it is the case's own event that is judged by it.
        Plat_SetTestFocusNow(c.now, h);
        const int raisedBefore = Plat_TestRaiseCount(h);
        g_seen.clear();
        Plat_PushTestEvent({.type = c.event, .window = Plat_NativeWindowId(h)});
        Drain();
        EXPECT_EQ(GetActiveWindow(), c.activeAfter ? h : nullptr);
        const std::vector<UINT> seen = MessagesOf(g_seen);
        // WM_ACTIVATEAPP comes with every real change either way, so its presence must agree with
        // whether the active state changed.
        const bool toldOfChange = std::count(seen.begin(), seen.end(), WM_ACTIVATEAPP) > 0;
        EXPECT_EQ(toldOfChange, c.activeBefore != c.activeAfter);
        // Counted against the number before the event, since showing the window may have raised it
        // already.
        EXPECT_EQ(Plat_TestRaiseCount(h), raisedBefore) << "the window asked for the keyboard back";
    }
}

TEST_F(WindowTest, CloseAndQuitRequestsReachTheWindowAsClose) {
    HWND h = MakeVisible();
    g_closeByDefault = false; // the game asks first
    Plat_PushTestEvent({.type = Plat_EventType::Close, .window = Plat_NativeWindowId(h)});
    Drain();
    EXPECT_EQ(MessagesOf(g_seen), (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE}));
    EXPECT_EQ(g_seen[0].wParam, SC_CLOSE);
    EXPECT_TRUE(IsWindow(h));
    g_seen.clear();
    // A quit names no window and arrives as a plain WM_CLOSE, while a close of the window comes
    // first as WM_SYSCOMMAND with SC_CLOSE, whose default handling sends the WM_CLOSE.
    Plat_PushTestEvent({.type = Plat_EventType::Quit});
    Drain();
    EXPECT_EQ(MessagesOf(g_seen), (std::vector<UINT>{WM_CLOSE}));

    // The same request with the close no longer swallowed: the default procedure now destroys the
    // window, and WM_NCDESTROY is the last thing it hears.
    g_closeByDefault = true;
    g_seen.clear();
    Plat_PushTestEvent({.type = Plat_EventType::Close, .window = Plat_NativeWindowId(h)});
    Drain();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(MessagesOf(g_seen).back(), WM_NCDESTROY);
}

// The owner of a modal dialog is disabled: the desktop's input and close
// requests do not reach it (the key state still follows), messages do, and
// enabled again it takes all of them as before.
TEST_F(WindowTest, ADisabledWindowTakesNoInputNorCloseRequest) {
    HWND h = MakeVisible();
    const uint32_t id = Plat_NativeWindowId(h);
    EXPECT_TRUE(IsWindowEnabled(h));
    // The result tells whether the window was disabled before the call, not whether the call
    // worked: FALSE here, and TRUE when it is enabled again below.
    EXPECT_FALSE(EnableWindow(h, FALSE));
    EXPECT_FALSE(IsWindowEnabled(h));
    // The same six events serve twice, once with the window disabled and once enabled, so the
    // second run shows that it was the disabling that held them back.
    const auto desktop = [&] {
        Plat_PushTestEvent({.type = Plat_EventType::Close, .window = id});
        Plat_PushTestEvent({.type = Plat_EventType::KeyDown, .window = id, .scancode = 41}); // Escape
        Plat_PushTestEvent({.type = Plat_EventType::Text, .window = id, .text = "a"});
        Plat_PushTestEvent({.type = Plat_EventType::MouseMove, .window = id, .x = 3, .y = 4});
        Plat_PushTestEvent({.type = Plat_EventType::ButtonDown, .window = id, .button = PLAT_BUTTON_LEFT});
        Plat_PushTestEvent({.type = Plat_EventType::Wheel, .window = id, .wheel = 1});
        Drain();
    };
    desktop();
    // The text after the check is built only if the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(g_seen.empty()) << MessagesOf(g_seen).front();
    EXPECT_TRUE(IsWindow(h));
    // The top bit of the result means that the key is down, which makes the signed value negative.
    EXPECT_LT(GetAsyncKeyState(VK_ESCAPE), 0) << "the key state follows the keyboard";
    EXPECT_LT(GetAsyncKeyState(VK_LBUTTON), 0);
    // Sent messages still get through to a disabled window: 4 * 2 = 8.
    EXPECT_EQ(SendMessageA(h, WM_USER + 100, 4, 0), 8);
    EXPECT_EQ(GetWindowLongA(h, GWL_STYLE) & WS_DISABLED, static_cast<LONG>(WS_DISABLED));

    // Alt went down before the window was disabled and comes up while it
    // is: enabled again, the window does not find it held.
    EXPECT_TRUE(EnableWindow(h, TRUE));
    // Alt goes down while the window can hear it, and the state is checked before the window is
    // disabled; otherwise the check at the end would pass without proving anything.
    Plat_PushTestEvent({.type = Plat_EventType::KeyDown, .window = id, .scancode = 226});
    Drain();
    ASSERT_LT(GetKeyState(VK_MENU), 0);
    EnableWindow(h, FALSE);
    Plat_PushTestEvent({.type = Plat_EventType::KeyUp, .window = id, .scancode = 226});
    Drain();
    EXPECT_TRUE(EnableWindow(h, TRUE));
    EXPECT_GE(GetKeyState(VK_MENU), 0);

    g_seen.clear();
    // The close request is the first of the six events. If it destroyed the window, the other five
    // would have nowhere to go.
    g_closeByDefault = false;
    desktop();
    const std::vector<UINT> messages = MessagesOf(g_seen);
    // Presence is enough here; the order and the parameters of these messages are compared in the
    // table of events.
    for (UINT m : {WM_SYSCOMMAND, WM_CLOSE, WM_KEYDOWN, WM_CHAR, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSEWHEEL})
        EXPECT_NE(std::find(messages.begin(), messages.end(), m), messages.end()) << m;
}

// Input that came before a modal dialog disabled the window, and was not
// taken yet, is not the window's: a second press of the key that opened the
// dialog must not open another over it. A waiting click goes.
TEST_F(WindowTest, InputWaitingAsTheWindowIsDisabledGoes) {
    HWND h = MakeVisible();
    const uint32_t id = Plat_NativeWindowId(h);
    Plat_PushTestEvent({.type = Plat_EventType::ButtonDown, .window = id, .button = PLAT_BUTTON_LEFT});
    MSG m;
    // Looking without removing brings the click from the backend into the queue, so that it is
    // truly waiting when the window is disabled.
    ASSERT_TRUE(PeekMessageA(&m, h, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE));
    // Not input, so it has to survive the disabling that throws the click away.
    PostMessageA(h, WM_USER + 1, 0, 0);
    EnableWindow(h, FALSE);
    EnableWindow(h, TRUE);
    Drain();
    EXPECT_EQ(MessagesOf(g_seen), std::vector<UINT>{WM_USER + 1});
}

// A waiting key is kept for the dialog instead (the message box tests show
// it taken there); where no dialog took it, the window has it again once
// enabled.
TEST_F(WindowTest, InputWaitingAsTheWindowIsDisabledIsNotItsWhileDisabled) {
    HWND h = MakeVisible();
    const uint32_t id = Plat_NativeWindowId(h);
    Plat_PushTestEvent({.type = Plat_EventType::KeyDown, .window = id, .scancode = 58}); // F1
    MSG m;
    // Taken from the desktop into the queue, none removed.
    EXPECT_FALSE(PeekMessageA(&m, h, WM_USER + 500, WM_USER + 500, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageA(&m, h, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE));
    PostMessageA(h, WM_USER + 1, 0, 0);
    EnableWindow(h, FALSE);
    // Drained while disabled: the posted message arrives and the key is passed over, not dropped,
    // as the last check shows.
    Drain();
    EXPECT_EQ(MessagesOf(g_seen), std::vector<UINT>{WM_USER + 1});
    EnableWindow(h, TRUE);
    Drain();
    EXPECT_EQ(MessagesOf(g_seen), (std::vector<UINT>{WM_USER + 1, WM_KEYDOWN}));
}

TEST_F(WindowTest, TranslateMessageAddsCharactersOnlyWhereNoTextComes) {
    HWND h = MakeVisible();
    const uint32_t id = Plat_NativeWindowId(h);
    Plat_PushTestEvent({.type = Plat_EventType::KeyDown, .window = id, .scancode = 40}); // Enter
    Plat_PushTestEvent({.type = Plat_EventType::KeyDown, .window = id, .scancode = 4}); // A: text comes apart
    Drain();
    // Enter brings no text of its own, so TranslateMessage adds a WM_CHAR of 0x0D after it. The
    // letter gets none here, because its text comes as a Text event, and a second WM_CHAR would
    // type it twice.
    EXPECT_EQ(MessagesOf(g_seen), (std::vector<UINT>{WM_KEYDOWN, WM_CHAR, WM_KEYDOWN}));
    EXPECT_EQ(g_seen[1].wParam, 0x0Du);

    // Keys typed through SendInput carry their own characters.
    g_seen.clear();
    INPUT in[4] = {};
    for (auto& i : in)
        i.type = INPUT_KEYBOARD;
    // Shift down, B, Shift up, B: the first B gives the capital and the second the small letter,
    // so the character depends on Shift as it stood at each press.
    in[0].ki.wVk = VK_SHIFT;
    in[1].ki.wVk = 'B';
    in[2].ki.wVk = VK_SHIFT;
    in[2].ki.dwFlags = KEYEVENTF_KEYUP;
    in[3].ki.wVk = 'B';
    ASSERT_EQ(SendInput(4, in, sizeof(INPUT)), 4u);
    // A wrong structure size is refused as a whole. Nothing of it is queued, or there would be
    // more than two characters below.
    ASSERT_EQ(SendInput(4, in, sizeof(INPUT) - 1), 0u);
    MSG m;
    std::vector<WPARAM> chars;
    // TranslateMessage puts the WM_CHAR into the queue and a later turn of this same loop picks it
    // up, so nothing needs to be dispatched.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        if (m.message == WM_CHAR) chars.push_back(m.wParam);
    }
    EXPECT_EQ(chars, (std::vector<WPARAM>{'B', 'b'}));
}

// Until the pointer has moved over one of the program's windows, its place
// is the desktop's; afterwards the program's own record answers.
TEST_F(WindowTest, CursorPositionStartsWhereTheDesktopHasThePointer) {
    Plat_SetTestPointer(640, 480);
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 640);
    EXPECT_EQ(p.y, 480);
    // From here on the program has a place of its own on record, so moving the desktop's pointer
    // in the next line must not change the answer.
    SetCursorPos(20, 30);
    Plat_SetTestPointer(700, 500);
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 30);
}

TEST_F(WindowTest, SyntheticMouseFollowsTheButtonSwapAndUpdatesTheState) {
    HWND h = MakeVisible();
    SetCursorPos(150, 80);
    POINT p;
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 150);
    ScreenToClient(h, &p);
    // 150 - 100 = 50 and 80 - 50 = 30, from the window's place at (100, 50).
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 30);

    Plat_SetSwapButtons(true);
    EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 1);
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    ASSERT_EQ(SendInput(1, &in, sizeof in), 1u);
    // 0x8000 means that the button is down now and 0x0001 that it went down since the last call.
    // Asking clears the low bit, so the second call gives 0x8000 alone.
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), static_cast<SHORT>(0x8001)); // the physical button
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), static_cast<SHORT>(0x8000));
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_RBUTTONDOWN); // the secondary button as the user sees it
    EXPECT_EQ(m.wParam, MK_RBUTTON);
    EXPECT_EQ(m.lParam, MAKELPARAM(50, 30));
    // Key codes run from 0 to 255; just outside at either end the answer is 0.
    EXPECT_EQ(GetAsyncKeyState(-1), 0);
    EXPECT_EQ(GetAsyncKeyState(256), 0);
}

TEST_F(WindowTest, PostMessageFromAnotherThreadWakesABlockedGetMessage) {
    for (bool realBackend : {false, true}) {
        SCOPED_TRACE(realBackend ? "SDL backend without video" : "test backend");
        if (realBackend) {
            // The second round runs on the other backend, which starts without classes, so the
            // class is registered again.
            Plat_UseSdlWindowBackend();
            Register("TestWnd", 0);
        }
        HWND h = MakeHidden();
        // Written by the posting thread and read here after join, so it has to be atomic or
        // otherwise ordered between the two.
        std::atomic<bool> sendRefused{false};
        std::thread poster([h, &sendRefused] {
            // Gives the main thread time to reach GetMessageA and block there, so that the first
            // post has a waiting thread to wake.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            sendRefused = SendMessageA(h, WM_USER + 100, 1, 0) == 0; // windows belong to the main thread
            for (int i = 0; i < 100; ++i)
                PostMessageA(h, WM_USER + 1, static_cast<WPARAM>(i), 0);
        });
        MSG m;
        std::vector<WPARAM> got;
        // The count is tested first, so that after the hundredth message the loop does not block
        // in GetMessageA for one that will not come.
        while (got.size() < 100 && GetMessageA(&m, nullptr, 0, 0) > 0)
            got.push_back(m.wParam);
        poster.join();
        EXPECT_TRUE(sendRefused);
        ASSERT_EQ(got.size(), 100u);
        // One thread posted them all, so they must come out in the order they were posted.
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(got[i], static_cast<WPARAM>(i));
        DestroyWindow(h);
    }
    EXPECT_FALSE(Plat_SdlVideoStarted());
}

TEST_F(WindowTest, PostedQueueIsBounded) {
    HWND h = MakeHidden();
    int accepted = 0;
    // The refused post is not counted, as the loop stops before the increment. The limit of 20000
    // ends the loop even if the queue took everything, and the comparison then fails.
    while (PostMessageA(h, WM_USER, 0, 0) && accepted < 20000)
        ++accepted;
    EXPECT_EQ(accepted, 10000);
    // Left by the refused post, the last call before this one that could have set it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
}

// A window manager frames windows (sides 1 and 20 wide here): a window's
// place is its frame's, as on Windows, so that a place read puts a window
// back where it was; its client area lies inside.
TEST_F(WindowTest, AWindowsPlaceIsItsFramesAndPutsItBack) {
    Plat_SetTestFrame(1, 20);
    HWND h = MakeVisible("TestWnd", 100, 50);
    const auto place = [](HWND w) {
        RECT r{};
        EXPECT_TRUE(GetWindowRect(w, &r));
        return r;
    };
    const auto client = [](HWND w) {
        POINT p{0, 0};
        ClientToScreen(w, &p);
        return p;
    };
    RECT r = place(h);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 50);
    // The frame shifts the client area but is not added to the size: the width stays 640, not 642.
    EXPECT_EQ(r.right - r.left, 640);
    EXPECT_EQ(r.bottom - r.top, 480);
    // The client area starts inside the frame: 100 + 1 = 101 and 50 + 20 = 70.
    EXPECT_EQ(client(h).x, 101);
    EXPECT_EQ(client(h).y, 70);
    // Made again where the last one was read, round after round.
    for (int round = 0; round < 3; ++round) {
        // Each window is made where the last was read. If the client's place were given instead,
        // the windows would drift by (1, 20) a round, to (101, 70) and then (102, 90).
        HWND again = MakeVisible("TestWnd", r.left, r.top);
        EXPECT_EQ(place(again).left, 100);
        EXPECT_EQ(place(again).top, 50);
        r = place(again);
        DestroyWindow(again);
    }
    // Moved by the program: the frame goes there.
    ASSERT_TRUE(SetWindowPos(h, nullptr, 200, 80, 800, 600, SWP_NOZORDER));
    r = place(h);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 80);
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(client(h).x, 201);
    EXPECT_EQ(client(h).y, 100);
    // The move may leave events from the desktop behind. The place is read again after they are
    // handled, since they must not shift it by the frame.
    Drain();
    EXPECT_EQ(place(h).left, 200);
}

TEST_F(WindowTest, ShowMoveAndFocus) {
    HWND h = MakeHidden("Main");
    EXPECT_EQ(Plat_NativeWindowId(h), 0u);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    g_seen.clear();
    // The result is whether the window was visible before, so a successful first show gives FALSE.
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    // The native window comes into being when the window is first shown; until then the id was 0.
    EXPECT_NE(Plat_NativeWindowId(h), 0u);
    EXPECT_EQ(GetForegroundWindow(), h);
    EXPECT_EQ(GetFocus(), h);
    EXPECT_EQ(MessagesOf(g_seen),
              (std::vector<UINT>{WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS}));
    EXPECT_TRUE(UpdateWindow(h)); // paints at once
    EXPECT_EQ(MessagesOf(g_seen).back(), WM_PAINT);
    RECT r;
    // The paint has validated the window, so no update region is left and no second paint will
    // come from the queue.
    EXPECT_FALSE(GetUpdateRect(h, &r, FALSE));

    g_seen.clear();
    ASSERT_TRUE(SetWindowPos(h, nullptr, 30, 40, 1024, 768, SWP_NOZORDER | SWP_FRAMECHANGED));
    // The size is reported before the move, and SWP_FRAMECHANGED adds no message to the two.
    EXPECT_EQ(MessagesOf(g_seen), (std::vector<UINT>{WM_SIZE, WM_MOVE}));
    POINT p{5, 6};
    ClientToScreen(h, &p);
    EXPECT_EQ(p.x, 35);
    EXPECT_EQ(p.y, 46);
    ASSERT_TRUE(MoveWindow(h, 30, 40, 1024, 768, TRUE));
    SetWindowTextA(h, "\xA3\xD1"); // a full-width letter
    char title[8];
    // The length is in bytes, not characters: the one letter takes two.
    EXPECT_EQ(GetWindowTextA(h, title, sizeof title), 2);
    EXPECT_EQ(FindWindowA(nullptr, "\xA3\xD1"), h);

    ShowWindow(h, SW_SHOWMINIMIZED);
    EXPECT_TRUE(IsIconic(h));
    ShowWindow(h, SW_RESTORE);
    EXPECT_FALSE(IsIconic(h));
    // The result is the old style. The window was created with none and has been shown since, so
    // it is WS_VISIBLE alone.
    EXPECT_EQ(SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_SYSMENU)),
              static_cast<LONG>(WS_VISIBLE));
    // The new style did not include WS_VISIBLE, yet the bit stays: setting the style does not hide
    // a window that is shown.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)), WS_POPUP | WS_SYSMENU | WS_VISIBLE);
    ShowWindow(h, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(h));
    // Hiding takes the keyboard focus away, so no hidden window is left holding it.
    EXPECT_EQ(GetFocus(), nullptr);
}

// A minimise the desktop cannot carry out (no window manager) leaves the
// window on the screen: not iconic, told of no minimised size, and painted
// when the desktop uncovers it. A minimised window is not painted.
TEST_F(WindowTest, AWindowTheDesktopCannotMinimiseStaysShownAndPainted) {
    for (const bool minimises : {true, false}) {
        SCOPED_TRACE(minimises ? "a window manager" : "no window manager");
        // Set before the minimise is asked for, as it decides how the desktop answers.
        Plat_SetTestCanMinimize(minimises);
        HWND h = MakeVisible();
        ShowWindow(h, SW_SHOWMINIMIZED);
        EXPECT_EQ(IsIconic(h) != FALSE, minimises);
        // A minimised window still counts as visible, so visibility cannot tell the two cases
        // apart; IsIconic does.
        EXPECT_TRUE(IsWindowVisible(h));
        // A WM_SIZE alone proves nothing: its wParam has to say SIZE_MINIMIZED. The record was
        // cleared by MakeVisible, so what it holds comes from the minimise.
        const bool toldMinimised = std::any_of(g_seen.begin(), g_seen.end(), [](const Seen& s) {
            return s.message == WM_SIZE && s.wParam == SIZE_MINIMIZED;
        });
        EXPECT_EQ(toldMinimised, minimises);

        g_seen.clear();
        Plat_PushTestEvent({.type = Plat_EventType::Exposed, .window = Plat_NativeWindowId(h)});
        Drain();
        const std::vector<UINT> seen = MessagesOf(g_seen);
        // The same uncovering gives one paint where the window stayed on the screen and none where
        // it is minimised.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), WM_PAINT), minimises ? 0 : 1);
        DestroyWindow(h);
    }
}

} // namespace
