/*
 * Tests the debug window's variable list, from the text that names the variables to the rows shown
 * and edited. DebugVariables_Parse turns the text into numbered names with comments,
 * DebugVariables_Load reads it from script/variable.txt, and the window joins the names with the
 * values in ScriptMachine. The window tests need the platform layer switched to its test backends
 * before a window opens; they then drive the list and read back its rows. Rows change on a refresh
 * or an edit, not when a variable is written.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <cstring>

#include "engine/app/Cursor.h"
#include "platform/win32/backend.h"
#include "platform/win32/dialog.h"
#include "platform/win32/listdialog.h"
#include "platform/win32/message.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/window.h"
#include "script/AdventureFrame.h"
#include "script/DebugVariables.h"
#include "tests/script/ScriptFixture.h"

namespace {

using Row = std::vector<std::string>;

TEST(DebugVariables, NamesFollowVarUpToEndWithTheirComments) {
    const std::string text = "header words\tvar\r\n"
                             "result / the result of menus\r\n"
                             "/ a line of its own\r\n"
                             "choice\tmusic  /music number\n"
                             "end\n"
                             "after\n";
    // The list starts after the word var, even behind other words on its line, and stops at end.
    // Names are numbered from 0 in order, several to a line if need be: choice is 1 and music is
    // 2. A slash starts a comment for the name before it, with leading spaces kept; a line that
    // begins with a slash uses up no number.
    const std::vector<DebugVariable> v = DebugVariables_Parse(text);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].name, "result");
    EXPECT_EQ(v[0].comment, " the result of menus");
    EXPECT_EQ(v[1].name, "choice");
    EXPECT_EQ(v[1].comment, "");
    EXPECT_EQ(v[2].number, 2);
    EXPECT_EQ(v[2].name, "music");
    EXPECT_EQ(v[2].comment, "music number");
    // The hexadecimal column is the 32-bit pattern in eight digits: 0x100000000 - 2 gives
    // fffffffe.
    EXPECT_EQ(DebugVariables_Row(v[2], -2), (Row{"2", "music", "-2", "fffffffe", "music number"}));
    EXPECT_TRUE(DebugVariables_Parse("no list here\nend\n").empty());
}

class DebugVariablesFile : public ScriptFixture {};

TEST_F(DebugVariablesFile, AMissingFileGivesNoRows) {
    EXPECT_TRUE(DebugVariables_Load().empty());
    folders->Put("script/variable.txt", "var\nflag\nend\n");
    // The file is read again on each call, so the list written just now is found.
    ASSERT_EQ(DebugVariables_Load().size(), 1u);
}

} // namespace

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The window without a display: the list is a stand-in that holds what it
// would show, and the editing dialog is answered here.
class DebugWindowTest : public ScriptFixture {
  protected:
    // The base SetUp comes before the skip because googletest runs TearDown for skipped tests too,
    // and that calls the base TearDown.
    void SetUp() override {
        ScriptFixture::SetUp();
        if (!DebugWindow_Built()) GTEST_SKIP() << "this build has no debug window";
        Plat_UseTestWindowBackend();
        Plat_UseListDialogStandIn(true);
        TypedKeys[0] = '\0';
        folders->Put("script/variable.txt", "names of the variables\r\nvar\r\n"
                                            "result\t/ result of a menu\r\n"
                                            "flag\r\n"
                                            "/ not a variable\r\n"
                                            "far /past the table\r\n"
                                            "end\r\n");
        ScriptMachine.SetVar(1, 0); // the table holds variables 0 and 1
        TakeLog();
    }
    // Also runs after a skip, so closing must cope with no open window. The answerer is cleared
    // because the editing test's lambda captures local variables by reference, and TypedKeys so
    // that no typed word reaches the next test.
    void TearDown() override {
        DebugWindow_Close();
        Plat_SetDialogAnswerer({});
        Plat_UseListDialogStandIn(false);
        Plat_UseTestWindowBackend();
        TypedKeys[0] = '\0';
        ScriptFixture::TearDown();
    }
    static Plat_ListLayout Shown() {
        Plat_ListLayout layout;
        EXPECT_TRUE(Plat_ShownListDialog(DebugWindow_List(), &layout));
        return layout;
    }
    // Inside the tests this function hides the Row type declared above, so they spell that type
    // out. An index past the list gives an empty row.
    static std::vector<std::string> Row(size_t i) {
        const Plat_ListLayout layout = Shown();
        return i < layout.rows.size() ? layout.rows[i] : std::vector<std::string>{};
    }
    // PeekMessageA does not wait, so the loop ends once this thread's queue is empty.
    static void DispatchPosted() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
};

TEST_F(DebugWindowTest, ListsTheNamedVariablesAndRewritesThemOnRefresh) {
    ScriptMachine.SetVar(0, 3);
    ScriptMachine.SetVar(1, -1);
    HWND window = DebugWindow_Open(true);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Adv.debugWindow, window);
    // The table holds two values, so "far", number 2, has none. The window shows 0 for it without
    // the log line and growth that GetVar causes.
    const Plat_ListLayout layout = Shown();
    EXPECT_EQ(layout.title, "Value List");
    const std::vector<std::pair<std::string, int>> columns = {
        {"No.", 15}, {"Name", 80}, {"Dec", 40}, {"Hex", 80}, {"Comment", 100}};
    ASSERT_EQ(layout.columns.size(), columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(layout.columns[i].title, columns[i].first);
        EXPECT_EQ(layout.columns[i].width, columns[i].second);
    }
    EXPECT_EQ(layout.rows, (Rows{{"0", "result", "3", "00000003", " result of a menu"},
                                 {"1", "flag", "-1", "ffffffff", ""},
                                 {"2", "far", "0", "00000000", "past the table"}}));
    EXPECT_TRUE(TakeLog().empty()) << "showing a variable past the table does not grow it";

    // Values change on screen only when the window is told to refresh.
    ScriptMachine.SetVar(0, 258);
    EXPECT_EQ(Row(0)[2], "3");
    DebugWindow_Refresh();
    EXPECT_EQ(Row(0), (std::vector<std::string>{"0", "result", "258", "00000102", " result of a menu"}));
    // A label that was found refreshes it; one that is missing does not.
    ScriptMachine.SetVar(1, 7);
    Message_OnLabel("none", -1);
    EXPECT_EQ(Row(1)[2], "-1");
    Message_OnLabel("top", 0);
    EXPECT_EQ(Row(1)[2], "7");
    // So does the explicit end of a script.
    ScriptMachine.SetVar(1, 8);
    EndScript(nullptr, true);
    EXPECT_EQ(Row(1)[2], "8");
    // A second opening finds the window open.
    EXPECT_EQ(DebugWindow_Open(true), window);
}

TEST_F(DebugWindowTest, OpensWhenForcedOrWhenTheWordWasTyped) {
    std::strcpy(TypedKeys, "plodwin");
    // One letter short, the typed keys open nothing and are kept. Below, the word is found
    // although two other characters precede it.
    EXPECT_EQ(DebugWindow_Open(false), nullptr);
    EXPECT_STREQ(TypedKeys, "plodwin");
    std::strcpy(TypedKeys, "xyPlodWINK");
    ASSERT_NE(DebugWindow_Open(false), nullptr);
    EXPECT_STREQ(TypedKeys, "") << "the word is used up";
    DebugWindow_Close();
    EXPECT_EQ(Adv.debugWindow, nullptr);

    // Without "variable.txt" the window opens with no rows.
    std::filesystem::remove(folders->Prog() + "script/variable.txt");
    // The names are read at each opening, so removing the file between two openings empties the
    // list; the columns do not depend on it.
    ASSERT_NE(DebugWindow_Open(true), nullptr);
    EXPECT_TRUE(Shown().rows.empty());
    EXPECT_EQ(Shown().columns.size(), 5u);
}

TEST_F(DebugWindowTest, TheCloseButtonEndsTheWindowAndItOpensAgain) {
    HWND window = DebugWindow_Open(true);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Plat_DriveListDialog(DebugWindow_List(), Plat_ListInput::Close));
    DispatchPosted();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(Adv.debugWindow, nullptr);
    EXPECT_EQ(DebugWindow_List(), nullptr);
    DebugWindow_Refresh(); // with no window: nothing to tell
    ASSERT_NE(DebugWindow_Open(true), nullptr);
    EXPECT_EQ(Shown().rows.size(), 3u);
}

TEST_F(DebugWindowTest, EditingARowStoresTheNumberTyped) {
    ScriptMachine.SetVar(1, -1);
    ASSERT_NE(DebugWindow_Open(true), nullptr);
    // The value after each answer; a text that is no 32-bit number leaves it.
    struct Case {
        const char* typed;
        int button;
        int32_t after;
    };
    // The cases act on one variable in turn, so their order matters: the third stores INT32_MIN
    // and the later ones must leave it. 2147483648 is one above the range and is refused, not
    // wrapped. Spaces around a number are accepted, a trailing letter is not.
    for (const Case& c :
         {Case{" -12 ", IDOK, -12}, Case{"2147483647", IDOK, INT32_MAX}, Case{"-2147483648", IDOK, INT32_MIN},
          Case{"abc", IDOK, INT32_MIN}, Case{"2147483648", IDOK, INT32_MIN}, Case{"12x", IDOK, INT32_MIN},
          Case{"", IDOK, INT32_MIN}, Case{"5", IDCANCEL, INT32_MIN}}) {
        SCOPED_TRACE(c.typed);
        const std::string before = std::to_string(ScriptMachine.Variables().at(1));
        Plat_DialogLayout editor;
        // Answers the dialog in place of a user: it keeps the layout from before the typing,
        // enters the text, presses the button and returns the dialog's result, or -1 if it did not
        // end.
        Plat_SetDialogAnswerer([&](Plat_DialogHandler& handler) {
            editor = handler.Layout();
            handler.Edited(1000, c.typed);
            handler.Clicked(c.button);
            int result = 0;
            return handler.Ended(&result) ? result : -1;
        });
        ASSERT_TRUE(Plat_DriveListDialog(DebugWindow_List(), Plat_ListInput::EditLabel, 1));
        // The dialog shows the current value, selected, at the lower right.
        EXPECT_EQ(editor.title, "No.1");
        EXPECT_TRUE(editor.lowerRight);
        ASSERT_FALSE(editor.controls.empty());
        EXPECT_EQ(editor.controls[0].kind, Plat_ControlKind::Edit);
        EXPECT_EQ(editor.controls[0].text, before);
        EXPECT_EQ(ScriptMachine.Variables().at(1), c.after);
        // No refresh is called here; the edit itself must update the row.
        EXPECT_EQ(Row(1)[2], std::to_string(c.after)) << "the row follows";
    }
    EXPECT_FALSE(Plat_DriveListDialog(DebugWindow_List(), Plat_ListInput::EditLabel, 3));
}

} // namespace
