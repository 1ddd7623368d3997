// A real SDL window through CreateWindowExA, under Xvfb.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/backend.h"
#include "platform/win32/folders.h"
#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "tests/fixtures/TestWindow.h"

namespace {

// Makes one real SDL window through the Win32-style calls, resizes it and closes it by a close
// request, checking its client size and messages on the way. Proc records message numbers in
// g_seen, and Pump runs the loop that dispatches queued messages to it, so the test pumps before
// it reads a size or looks for a message with Has. Without a display the test is skipped.
std::vector<UINT> g_seen;

LRESULT Proc(HWND h, UINT message, WPARAM w, LPARAM l) {
    g_seen.push_back(message);
    // The quit posted here is what lets Pump return true before its span is over.
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(h, message, w, l);
}

// Pumps for a while (or until WM_QUIT); true when the quit came.
bool Pump(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    MSG m;
    // The deadline is looked at between drains of the queue, and the sleep below keeps the wait
    // from spinning.
    while (std::chrono::steady_clock::now() < end) {
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) return true;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool Has(UINT message) {
    for (UINT m : g_seen)
        if (m == message) return true;
    return false;
}

TEST(WindowGlTest, VisibleWindowIsARealWindowWithItsClientSizeAndClosesThroughTheQueue) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    // The process id in the folder's name keeps runs at the same time apart.
    const auto root = std::filesystem::temp_directory_path() /
                      ("quorin_window_gl_" + std::to_string(getpid()) + "_VisibleWindow");
    std::filesystem::create_directories(root);
    Plat_OverrideFolders(root.string() + "/", root.string() + "/data/", root.string() + "/config/");

    Plat_UseSdlWindowBackend();
    ASSERT_NE(TestWindow_RegisterClass(Proc), 0);
    // The full-width product title in code page 936.
    HWND h = CreateWindowExA(WS_EX_APPWINDOW, "quorin", "\xA3\xD1\xA3\xD5\xA3\xCF",
                             WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE, 0, 0, 320, 240, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(Plat_SdlVideoStarted());
    EXPECT_NE(Plat_NativeWindowObject(h), nullptr);
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    Pump(std::chrono::milliseconds(300));
    RECT r;
    ASSERT_TRUE(GetClientRect(h, &r));
    EXPECT_EQ(r.right, 320);
    EXPECT_EQ(r.bottom, 240);

    ASSERT_TRUE(SetWindowPos(h, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER));
    Pump(std::chrono::milliseconds(300));
    ASSERT_TRUE(GetClientRect(h, &r));
    EXPECT_EQ(r.right, 400);
    EXPECT_EQ(r.bottom, 300);

    // Cleared so that Has answers for the close alone, not for creation or resizing.
    g_seen.clear();
    ASSERT_TRUE(Plat_SdlPushCloseRequest(h));
    // The five seconds are a limit, not a wait: Pump returns as soon as WM_QUIT comes.
    EXPECT_TRUE(Pump(std::chrono::milliseconds(5000)));
    EXPECT_TRUE(Has(WM_SYSCOMMAND));
    EXPECT_TRUE(Has(WM_CLOSE));
    EXPECT_TRUE(Has(WM_DESTROY));
    EXPECT_FALSE(IsWindow(h));

    Plat_UseTestWindowBackend(); // ends SDL video
    EXPECT_FALSE(Plat_SdlVideoStarted());
    std::error_code ec;
    // With an error code passed, a folder that cannot be removed does not throw.
    std::filesystem::remove_all(root, ec);
}

} // namespace
