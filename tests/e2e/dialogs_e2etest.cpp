// The game's dialogs and message boxes closed every way a player can, under
// a window manager and without one, in a window and in full screen: a box
// closed without an answer never leaves the game waiting, a close request
// to the game's window while a dialog is up is refused, full screen comes
// back when a dialog closes, and each dialog has the keyboard while it is
// up and gives it back to the game.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fixtures/Desktop.h"
#include "tests/fixtures/OwnDisplayTest.h"

using namespace std::chrono_literals;

namespace {

// A dialog as the player meets it: the key that opens it from the game, its
// title, and a key that closes it.
struct Dialog {
    const char* open;
    const char* title;
    const char* close;
};

class DialogsTest : public OwnDisplayTest {
  protected:
    DialogsTest(bool windowManager) : OwnDisplayTest("1920x1200x24", windowManager) {}

    void TearDown() override {
        if (game.Running()) {
            game.Signal(SIGKILL);
            game.Wait(30s);
        }
        OwnDisplayTest::TearDown();
    }

    std::string Err() const { return ReadFileText(home.StderrPath(0)); }

    // Each key is pressed once, once its window has the keyboard: the
    // program must take it.
    std::string Open(const std::string& window, const std::string& keys, const std::string& pattern) {
        if (!Desktop_Key(window, keys)) return {};
        return Desktop_WaitForWindowNamed(pattern, 60s, game.Pid());
    }

    bool Gone(const std::string& pattern) {
        return WaitUntil([&] { return Desktop_WindowsNamed(pattern, game.Pid()).empty(); }, 30s);
    }

    bool CloseWith(const std::string& dialog, const std::string& keys, const std::string& pattern) {
        return Desktop_Key(dialog, keys) && Gone(pattern);
    }

    // A window that should not come does not within a few seconds; one that
    // should stay does.
    bool NeverComes(const std::string& pattern) {
        return !WaitUntil([&] { return !Desktop_WindowsNamed(pattern, game.Pid()).empty(); }, 3s);
    }
    bool Stays(const std::string& pattern) {
        return !WaitUntil([&] { return Desktop_WindowsNamed(pattern, game.Pid()).empty(); }, 3s);
    }

    // Alt+F4 and 是 end the game as it should end. Alt+F4's press starts a
    // window manager's grab of the key, which its release ends: no key is
    // left down to hold it, and the question takes its key.
    void QuitFromTheMenu(const std::string& window) {
        const std::string question = Open(window, "alt+F4", "^确认$");
        ASSERT_FALSE(question.empty()) << Err();
        EXPECT_EQ(Desktop_KeysDown(), std::vector<std::string>{});
        ASSERT_TRUE(Desktop_Key(question, "alt+y"));
        EXPECT_EQ(game.Wait(60s), 0) << "the question took no answer\n" << Err();
        EXPECT_NE(home.Settings().find("\"SafetyQuit\"=dword:00000000"), std::string::npos)
            << home.Settings();
        const std::string err = Err();
        EXPECT_EQ(err.find("BadWindow"), std::string::npos) << err;
        EXPECT_EQ(err.find("CRITICAL"), std::string::npos) << err;
    }

    // Keys typed as a dialog opens, before it has the keyboard, are the
    // dialog's: Escape right after F1 closes the about box, and a key after
    // it is the game's again (F8, the option sheet). A second F1 goes to the
    // about box, which has no use for it: no second box comes after it.
    void KeysTypedAsADialogOpensReachIt() {
        ASSERT_TRUE(home.StartGame(game)) << Err();
        const std::string window = home.GameWindow(game);
        ASSERT_TRUE(Desktop_Key(window, "F1 Escape F8"));
        const std::string sheet = Desktop_WaitForWindowNamed("环境选项", 60s, game.Pid());
        ASSERT_FALSE(sheet.empty()) << "the key after the about box's Escape was lost\n" << Err();
        EXPECT_TRUE(Desktop_WindowsNamed("^关于$", game.Pid()).empty())
            << "Escape did not reach the about box";
        ASSERT_TRUE(CloseWith(sheet, "Escape", "环境选项"));

        ASSERT_TRUE(Desktop_Key(window, "F1 F1"));
        const std::string about = Desktop_WaitForWindowNamed("^关于$", 60s, game.Pid());
        ASSERT_FALSE(about.empty()) << Err();
        EXPECT_EQ(Desktop_WindowsNamed("^关于$", game.Pid()).size(), 1u);
        ASSERT_TRUE(CloseWith(about, "Escape", "^关于$"));
        EXPECT_TRUE(NeverComes("^关于$")) << "the second F1 opened a second about box";
        QuitFromTheMenu(window);
    }

    GameHome home;
    ProcessRunner game;
};

class UnderAWindowManagerTest : public DialogsTest {
  protected:
    UnderAWindowManagerTest() : DialogsTest(true) {}
};

class WithoutAWindowManagerTest : public DialogsTest {
  protected:
    WithoutAWindowManagerTest() : DialogsTest(false) {}
};

// The quit question has no answer for Escape nor for the window manager's
// close: it stays, the game waits on it only while it is up, and 否 plays on.
TEST_F(UnderAWindowManagerTest, TheQuitQuestionClosedWithoutAnAnswerStaysAndTheGamePlaysOn) {
    ASSERT_TRUE(home.StartGame(game)) << Err();
    const std::string window = home.GameWindow(game);

    // Asked by Alt+F4, then by the window manager's close of the game.
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Alt+F4" : "close request");
        std::string question;
        if (byKey) {
            question = Open(window, "alt+F4", "^确认$");
        } else {
            ASSERT_TRUE(Desktop_CloseWindow(window));
            question = Desktop_WaitForWindowNamed("^确认$", 60s, game.Pid());
        }
        ASSERT_FALSE(question.empty()) << Err();
        ASSERT_TRUE(Desktop_Key(question, "Escape"));
        EXPECT_TRUE(Stays("^确认$")) << "Escape closed the question";
        ASSERT_TRUE(Desktop_CloseWindow(question));
        EXPECT_TRUE(Stays("^确认$")) << "the close request closed it";

        // 否 answers it, and the game takes its keys again.
        ASSERT_TRUE(CloseWith(question, "alt+n", "^确认$"));
        const std::string about = Open(window, "F1", "^关于$");
        ASSERT_FALSE(about.empty()) << "the game takes no key after the question\n" << Err();
        ASSERT_TRUE(CloseWith(about, "Return", "^关于$"));
    }
    QuitFromTheMenu(window);
}

// A close request to the game's window while a dialog is up is refused, as
// a disabled owner refuses it: no second question comes over the dialog,
// and once the dialog is closed the game plays on and ends as usual.
TEST_F(UnderAWindowManagerTest, ACloseRequestToTheGameWhileADialogIsUpIsRefused) {
    ASSERT_TRUE(home.StartGame(game)) << Err();
    const std::string window = home.GameWindow(game);
    for (const Dialog& c : {Dialog{"F7", "环境选项", "Escape"}, Dialog{"F1", "^关于$", "Escape"}}) {
        SCOPED_TRACE(c.title);
        const std::string dialog = Open(window, c.open, c.title);
        ASSERT_FALSE(dialog.empty()) << Err();
        ASSERT_TRUE(Desktop_CloseWindow(window));
        EXPECT_TRUE(NeverComes("^确认$")) << "a second question came over the dialog";
        ASSERT_TRUE(CloseWith(dialog, c.close, c.title));
        EXPECT_TRUE(NeverComes("^确认$")) << "the refused close came after the dialog";
        ASSERT_TRUE(game.Running()) << Err();
    }
    QuitFromTheMenu(window);
}

class InFullScreenTest : public UnderAWindowManagerTest {
  protected:
    // On the screen in full screen, the game's picture drawn.
    static bool InFullScreen(const std::string& window) {
        if (!Desktop_WindowShown(window) || Desktop_WindowSize(window) != "1920x1200") return false;
        const Desktop_Image shot = Desktop_Capture(window);
        for (unsigned pixel : shot.pixels)
            if (pixel != 0) return true;
        return false;
    }
};

// A dialog in full screen hides the game (its activation deactivates the
// game, which minimises itself); once it closes, by any button or key, the
// game is activated again and shows in full screen.
TEST_F(InFullScreenTest, ClosingADialogGivesTheGameBack) {
    const auto dword = [](const char* name, int value) {
        char line[64];
        std::snprintf(line, sizeof line, "\"%s\"=dword:%08x", name, value);
        return std::string(line);
    };
    home.PutMainSettings({dword("ScreenWidth", 1920), dword("ScreenHeight", 1200), dword("Fullscreen", 1),
                          dword("DrawMode", 4)});
    ASSERT_TRUE(home.StartGame(game)) << Err();
    const std::string window = home.GameWindow(game);
    ASSERT_TRUE(WaitUntil([&] { return InFullScreen(window); }, 60s)) << Desktop_WindowSize(window);

    for (const Dialog& c : {Dialog{"F1", "^关于$", "Return"}, Dialog{"F8", "环境选项", "Escape"},
                            Dialog{"alt+F4", "^确认$", "alt+n"}, Dialog{"F1", "^关于$", "Escape"}}) {
        SCOPED_TRACE(c.title);
        const std::string dialog = Open(window, c.open, c.title);
        ASSERT_FALSE(dialog.empty()) << Err();
        ASSERT_TRUE(CloseWith(dialog, c.close, c.title));
        // Nothing here touches the game's window until it is back.
        EXPECT_TRUE(WaitUntil([&] { return InFullScreen(window); }, 30s))
            << "the game stays hidden: shown " << Desktop_WindowShown(window) << ", "
            << Desktop_WindowSize(window);
    }
    ASSERT_TRUE(game.Running()) << Err();
}

// A dialog closed as soon as it opens, by keys typed together: the window
// manager carries out the game's minimise and its restore in its own time,
// and the game still comes back in full screen, with the keyboard, every
// time, and the next F1 opens the about box.
TEST_F(InFullScreenTest, ADialogClosedAtOnceGivesTheGameBack) {
    home.PutMainSettings({"\"ScreenWidth\"=dword:00000780", "\"ScreenHeight\"=dword:000004b0",
                          "\"Fullscreen\"=dword:00000001", "\"DrawMode\"=dword:00000004"});
    ASSERT_TRUE(home.StartGame(game)) << Err();
    const std::string window = home.GameWindow(game);
    ASSERT_TRUE(WaitUntil([&] { return InFullScreen(window); }, 60s)) << Desktop_WindowSize(window);

    // xdotool types 12 ms apart, before the window manager has hidden the game.
    std::vector<Dialog> quick(8, Dialog{"F1", "^关于$", "Escape"});
    quick.insert(quick.begin() + 4, 2, Dialog{"alt+F4", "^确认$", "alt+n"});
    for (size_t round = 0; round < quick.size(); ++round) {
        const Dialog& c = quick[round];
        SCOPED_TRACE(std::string(c.title) + ", round " + std::to_string(round + 1));
        ASSERT_TRUE(Desktop_Key(window, std::string(c.open) + " " + c.close))
            << "the game stays hidden: shown " << Desktop_WindowShown(window);
        ASSERT_TRUE(Gone(c.title)) << Err();
        ASSERT_TRUE(Desktop_WaitForFocus(window, 30s))
            << "the game stays hidden: shown " << Desktop_WindowShown(window) << ", the keyboard at "
            << Desktop_FocusedWindow();
        ASSERT_TRUE(WaitUntil([&] { return InFullScreen(window); }, 30s)) << Desktop_WindowSize(window);
    }
    const std::string about = Open(window, "F1", "^关于$");
    ASSERT_FALSE(about.empty()) << "the game took no F1 after the dialogs\n" << Err();
    ASSERT_TRUE(CloseWith(about, "Escape", "^关于$"));
    QuitFromTheMenu(window);
}

// With no window manager to hand the keyboard around, each dialog takes it
// as it opens and the game's window gets it back when it closes: keys sent
// to whatever has the keyboard close the dialog, then open the next one.
TEST_F(WithoutAWindowManagerTest, EachDialogTakesTheKeyboardAndGivesItBack) {
    ASSERT_TRUE(home.StartGame(game)) << Err();
    const std::string window = home.GameWindow(game);
    ASSERT_TRUE(Desktop_WaitForFocus(window, 30s)) << Desktop_FocusedWindow();

    for (const Dialog& c : {Dialog{"F1", "^关于$", "Escape"}, Dialog{"F8", "环境选项", "Escape"},
                            Dialog{"alt+F4", "^确认$", "Return"}, Dialog{"F1", "^关于$", "Return"}}) {
        SCOPED_TRACE(c.title);
        Desktop_KeyToFocus(c.open);
        const std::string dialog = Desktop_WaitForWindowNamed(c.title, 60s, game.Pid());
        ASSERT_FALSE(dialog.empty()) << "the game took no key: the keyboard is at "
                                     << Desktop_FocusedWindow();
        EXPECT_TRUE(Desktop_WaitForFocus(dialog, 30s)) << "the keyboard stays at " << Desktop_FocusedWindow();
        Desktop_KeyToFocus(c.close);
        ASSERT_TRUE(Gone(c.title));
        EXPECT_TRUE(Desktop_WaitForFocus(window, 30s)) << "the keyboard is at " << Desktop_FocusedWindow();
    }
    ASSERT_TRUE(game.Running()) << Err();
}

TEST_F(UnderAWindowManagerTest, KeysTypedAsADialogOpensReachIt) {
    KeysTypedAsADialogOpensReachIt();
}

TEST_F(WithoutAWindowManagerTest, KeysTypedAsADialogOpensReachIt) {
    KeysTypedAsADialogOpensReachIt();
}

} // namespace
