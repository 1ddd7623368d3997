// ShowWindow under a window manager, which carries a minimise or a restore
// out in its own time: however quickly the requests follow each other, the
// window ends in the state last asked for, as when each is carried out at
// once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/backend.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "tests/fixtures/Desktop.h"
#include "tests/fixtures/ManagedWindowTest.h"
#include "tests/fixtures/TestWindow.h"

using namespace std::chrono_literals;

namespace {

LRESULT Proc(HWND h, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, message, w, l);
}

struct Requests {
    const char* name;
    bool fullscreen;
    std::vector<int> commands; // given one right after the other
};

void PrintTo(const Requests& r, std::ostream* os) {
    *os << r.name;
}

class ShowWindowUnderAWindowManagerTest : public ManagedWindowTest,
                                          public ::testing::WithParamInterface<Requests> {
  protected:
    ShowWindowUnderAWindowManagerTest() : ManagedWindowTest(Proc) {}
};

TEST_P(ShowWindowUnderAWindowManagerTest, TheWindowEndsInTheStateLastAskedFor) {
    if (Stopped()) return;
    const Requests& r = GetParam();
    HWND h = CreateWindowExA(WS_EX_APPWINDOW, "quorin", "showwindow", WS_POPUP | WS_VISIBLE, 0, 0,
                             r.fullscreen ? 1024 : 320, r.fullscreen ? 768 : 240, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(h, nullptr);
    if (r.fullscreen) {
        ASSERT_TRUE(Plat_SetWindowFullscreen(h, true, 1024, 768, 0));
    }
    std::string window;
    ASSERT_TRUE(WaitUntil(
        [&] {
            TestWindow_PumpFor(20ms);
            const auto found = Desktop_WindowsNamed("^showwindow$", getpid());
            if (!found.empty()) window = found.front();
            return !window.empty() && Desktop_WindowShown(window);
        },
        30s));

    for (int command : r.commands)
        ShowWindow(h, command);
    const bool minimised = r.commands.back() == SW_MINIMIZE;
    EXPECT_EQ(IsIconic(h) != FALSE, minimised);

    // Whatever the window manager still had to carry out is done by now.
    TestWindow_PumpFor(1500ms);
    EXPECT_EQ(Desktop_WindowShown(window), !minimised) << "the desktop left the window in the other state";
    EXPECT_EQ(IsIconic(h) != FALSE, minimised);
    DestroyWindow(h);
}

INSTANTIATE_TEST_SUITE_P(
    Quickly, ShowWindowUnderAWindowManagerTest,
    ::testing::Values(Requests{"RestoreRightAfterMinimise", false, {SW_MINIMIZE, SW_RESTORE}},
                      Requests{"RestoreRightAfterMinimiseInFullScreen", true, {SW_MINIMIZE, SW_RESTORE}},
                      Requests{"MinimiseRestoreMinimise", false, {SW_MINIMIZE, SW_RESTORE, SW_MINIMIZE}},
                      Requests{
                          "TwiceOverInFullScreen", true, {SW_MINIMIZE, SW_RESTORE, SW_MINIMIZE, SW_RESTORE}}),
    [](const ::testing::TestParamInfo<Requests>& info) { return std::string(info.param.name); });

} // namespace
