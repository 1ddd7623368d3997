// The session's signals reach the window thread as one WM_QUIT, which a
// modal loop hands on to the outer loop; the program is not killed by them.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "platform/win32/backend.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "platform/win32/signals.h"
#include "platform/win32/window.h"

namespace {

using namespace std::chrono_literals;

class SignalsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Plat_UseTestWindowBackend();
        Plat_ResetTermination();
    }
    void TearDown() override {
        Plat_ResetTermination();
        Plat_UseTestWindowBackend();
    }
};

TEST_F(SignalsTest, EachSignalBecomesOneQuitThatLeavesTheModalLoop) {
    Plat_WatchTerminationSignals();
    Plat_WatchTerminationSignals(); // once per process, however often asked
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        Plat_ResetTermination();
        ASSERT_EQ(raise(signal), 0); // not the default action: this process lives on
        for (int i = 0; i < 500 && Plat_TerminationSignal() == 0; ++i)
            std::this_thread::sleep_for(2ms);
        ASSERT_EQ(Plat_TerminationSignal(), signal);
        // A dialog's loop ends at once and leaves the quit to the main loop.
        EXPECT_FALSE(Plat_RunModal([] { return false; }));
        MSG m{};
        ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), 0);
        EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
        EXPECT_EQ(m.wParam, 0u);
        // One request makes one quit.
        EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    }
}

TEST_F(SignalsTest, ALaterRequestKeepsTheFirstAndAddsNoQuit) {
    Plat_RequestTermination(SIGHUP);
    Plat_RequestTermination(SIGTERM);
    EXPECT_EQ(Plat_TerminationSignal(), SIGHUP);
    MSG m{};
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    Plat_RequestTermination(SIGINT);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(SignalsTest, AWaitForMessagesWakesForTheRequest) {
    std::thread session([] {
        std::this_thread::sleep_for(50ms);
        Plat_RequestTermination(SIGTERM);
    });
    MSG m{};
    EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 0); // would block for good without the wake
    session.join();
}

} // namespace
