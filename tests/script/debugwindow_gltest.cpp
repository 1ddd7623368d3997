// The debug window on a real display: the word typed into the game's window
// opens the list of named variables at the lower right of the screen, a
// double-click on a row edits its value through the editing dialog, and the
// close button ends the window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/AppWindow.h"
#include "engine/app/App.h"
#include "engine/app/Cursor.h"
#include "engine/media/DIApplication.h"
#include "platform/dinput/script.h"
#include "platform/win32/backend.h"
#include "platform/win32/dialog.h"
#include "platform/win32/dialog_drive.h"
#include "platform/win32/listdialog.h"
#include "platform/win32/message.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/window.h"
#include "script/AdventureFrame.h"
#include "script/DebugVariables.h"
#include "tests/fixtures/Desktop.h"
#include "tests/script/ScriptFixture.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Steps play the user inside the editing dialog's modal loop, one per timer
// tick; a step that returns false is tried again on the next tick.
std::vector<std::function<bool()>> g_steps;
size_t g_next = 0;

void Play(HWND window, UINT, UINT_PTR id, DWORD) {
    Plat_ShownDialog shown;
    if (!Plat_OpenDialog(&shown) || g_next >= g_steps.size()) return;
    if (g_steps[g_next]()) ++g_next;
    if (g_next >= g_steps.size()) KillTimer(window, id);
}

LRESULT TimerHost(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

class DebugWindowGlTest : public ScriptFixture {
  protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        if (!DebugWindow_Built()) GTEST_SKIP() << "this build has no debug window";
        ASSERT_TRUE(InitCommonControlsEx());
        Plat_UseTestWindowBackend();
        Plat_UseListDialogStandIn(false);
        Plat_SetDialogAnswerer(nullptr);
        Plat_DInputUseScripted();
        ASSERT_EQ(DI_Create(nullptr), DI_OK);
        windowed = PresentParameters.Windowed;
        PresentParameters.Windowed = TRUE;
        TypedKeys[0] = '\0';
        g_steps.clear();
        g_next = 0;
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = TimerHost;
        wc.lpszClassName = "DebugWindowTimerHost";
        RegisterClassExA(&wc);
        host = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(host, nullptr);
        folders->Put("script/variable.txt", "var\nresult /menu result\nflag\nend\n");
        ScriptMachine.SetVar(0, 3);
        ScriptMachine.SetVar(1, 5);
    }
    void TearDown() override {
        DebugWindow_Close();
        if (host) DestroyWindow(host);
        DI_Destroy();
        Plat_DInputUseScripted();
        PresentParameters.Windowed = windowed;
        TypedKeys[0] = '\0';
        Plat_UseTestWindowBackend();
        ScriptFixture::TearDown();
    }
    static Plat_ListLayout Shown() {
        Plat_ListLayout layout;
        EXPECT_TRUE(Plat_ShownListDialog(DebugWindow_List(), &layout));
        return layout;
    }
    // Serves the message loop (and with it the toolkit) until `done` or 10 s.
    static bool PumpUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    BOOL windowed = TRUE;
    HWND host = nullptr;
};

TEST_F(DebugWindowGlTest, TheTypedWordOpensTheListAndARowIsEdited) {
    // Typed into the game's window, then the adventure frame sees the word.
    for (const char c : std::string("xplodwink"))
        App_WndProc(nullptr, WM_CHAR, static_cast<WPARAM>(c), 0);
    DIApplication::Poll(DI_ALL);
    Adventure_Update(0.016);
    ASSERT_NE(Adv.debugWindow, nullptr);
    ASSERT_NE(DebugWindow_List(), nullptr);

    const Plat_ListLayout shown = Shown();
    EXPECT_EQ(shown.title, "Value List");
    std::vector<std::string> headings;
    for (const Plat_ListColumn& c : shown.columns)
        headings.push_back(c.title);
    EXPECT_EQ(headings, (std::vector<std::string>{"No.", "Name", "Dec", "Hex", "Comment"}));
    EXPECT_EQ(shown.rows,
              (Rows{{"0", "result", "3", "00000003", "menu result"}, {"1", "flag", "5", "00000005", ""}}));

    // It sits in the lower right corner of the screen.
    RECT at{};
    ASSERT_TRUE(Plat_ListDialogRect(DebugWindow_List(), &at));
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(Desktop_ScreenSize().c_str(), "%dx%d", &width, &height), 2);
    EXPECT_EQ(at.right, width);
    EXPECT_EQ(at.bottom, height);
    EXPECT_GT(at.left, width / 2);

    // A double-click on "flag" opens the editor with its value selected;
    // a number typed and Return store it, and the row follows.
    g_steps = {
        [] {
            Plat_ShownDialog d;
            Plat_OpenDialog(&d);
            EXPECT_EQ(d.title, "No.1");
            Plat_ShownControl field;
            EXPECT_TRUE(Plat_OpenDialogControl(1000, &field));
            EXPECT_EQ(field.text, "5");
            EXPECT_TRUE(field.focused);
            return true;
        },
        [] { return Plat_TypeIntoOpenDialog(1000, "-7"); },
        [] { return Plat_DriveOpenDialog(Plat_DialogInput::Enter); },
    };
    SetTimer(host, 1, 20, Play);
    ASSERT_TRUE(Plat_DriveListDialog(DebugWindow_List(), Plat_ListInput::EditLabel, 1));
    EXPECT_EQ(g_next, g_steps.size()) << "steps left undone";
    EXPECT_EQ(ScriptMachine.Variables().at(1), -7);
    EXPECT_EQ(Shown().rows.at(1), (std::vector<std::string>{"1", "flag", "-7", "fffffff9", ""}));

    // The values are rewritten when the window is told to.
    ScriptMachine.SetVar(0, 300);
    DebugWindow_Refresh();
    EXPECT_EQ(Shown().rows.at(0).at(2), "300");

    // The close button ends it.
    HWND window = Adv.debugWindow;
    ASSERT_TRUE(Plat_DriveListDialog(DebugWindow_List(), Plat_ListInput::Close));
    EXPECT_TRUE(PumpUntil([] { return Adv.debugWindow == nullptr; }));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(DebugWindow_List(), nullptr);
}

} // namespace
