// The main window's menu, accelerators and commands on the display-less
// backend, the null device and answerers standing in for the player.
#include "app/AppWindow.h"
#include "tests/app/AppFixture.h"

#include <functional>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "app/AboutBox.h"
#include "app/AppResources.h"
#include "app/FrameTick.h"
#include "app/MenuCommands.h"
#include "engine/app/StartupDialog.h"
#include "engine/core/Options.h"
#include "engine/data/PathKind.h"
#include "engine/core/Product.h"
#include "engine/core/Registry.h"
#include "platform/win32/backend.h"
#include "platform/win32/dialog.h"
#include "platform/win32/keys.h"
#include "platform/win32/menu.h"
#include "platform/win32/message.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/shell.h"
#include "platform/win32/window.h"
#include "tests/fixtures/Cp936.h"
#include "tests/fixtures/ScriptFiles.h"

namespace {

using Fixture::Gbk;

// What the player would have seen, in order.
std::vector<std::string> g_seen;
// The button id returned for each message box, whatever buttons the box has. It stands at No so
// that a command that asks first changes nothing until a test sets IDYES.
int g_boxAnswer = IDNO;
// Flags of the last box shown, kept so that a test can check its buttons, its default button and
// its icon.
UINT g_boxType = 0;

// Creates the real main window and puts recorders in place of message boxes, dialogs and the link
// opener. Whatever a command shows becomes one line in g_seen, so a test can compare the whole
// effect, including that nothing was shown, with a list of strings.
class MenuCommandTest : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        g_seen.clear();
        g_boxAnswer = IDNO;
        g_boxType = 0;
        Plat_SetMessageBoxAnswerer([](const std::string& text, const std::string& caption, UINT type) {
            g_seen.push_back("box " + caption + " " + text);
            g_boxType = type;
            return g_boxAnswer;
        });
        // The option sheet is told from other dialogs by its five tabs and is noted by the tab it
        // opens on, so "sheet 3" means the tab with index 3. Any other dialog is noted by its
        // title.
        Plat_SetDialogAnswerer([](Plat_DialogHandler& handler) {
            const Plat_DialogLayout layout = handler.Layout();
            if (layout.tabs.size() == 5)
                g_seen.push_back("sheet " + std::to_string(layout.tab));
            else
                g_seen.push_back("dialog " + layout.title);
            // Dialog mode is on while any dialog is up.
            if (!DialogMode) g_seen.push_back("dialog mode off");
            // The handler receives the Cancel click before the same id is returned, so the
            // dialog's own click code runs as it would for a player.
            handler.Clicked(PLAT_DIALOG_CANCEL);
            return PLAT_DIALOG_CANCEL;
        });
        Plat_SetLinkOpener([](const std::string& uri) {
            g_seen.push_back("link " + uri);
            return true;
        });
        ASSERT_NE(App_CreateMainWindow(), nullptr);
        // PresentParameters is global and outlives the test. TearDown takes this handle out again,
        // so that the next test does not reset a device against a destroyed window.
        PresentParameters.hDeviceWindow = MainWindow;
    }
    void TearDown() override {
        // Some tests install a dialog answerer that refers to their own local variables. Those are
        // gone by now, so the answerers are removed before the window is destroyed.
        Plat_SetMessageBoxAnswerer(nullptr);
        Plat_SetDialogAnswerer(nullptr);
        Plat_SetLinkOpener(nullptr);
        if (MainWindow && IsWindow(MainWindow)) DestroyWindow(MainWindow);
        if (MainMenu) DestroyMenu(MainMenu);
        MainMenu = nullptr;
        // Some tests set full screen in the globals by hand or leave the overlay on. Putting both
        // back keeps one test from deciding how the next one starts.
        PresentParameters.Windowed = TRUE;
        PresentParameters.hDeviceWindow = nullptr;
        FpsOverlay = 0;
        AppFixture::TearDown();
    }
    // Sends the command through the window procedure with a zero high word, as a menu choice
    // arrives. SendMessage returns after the handling is done, so the effects can be checked at
    // once. Tests that need to know whether the command was handled call App_OnMenuCommand
    // directly.
    LRESULT Command(UINT id) { return SendMessageA(MainWindow, WM_COMMAND, MAKEWPARAM(id, 0), 0); }
};

// Checks the raw command numbers, not the constants, so a changed constant shows up here as a
// failure.
TEST_F(MenuCommandTest, EachCommandReachesItsAction) {
    // The recorders store the bytes the game passes, and its texts are in GBK, so the expected
    // strings are converted before they are compared.
    const std::string close = "box " + Gbk("确认") + " " + Gbk("您确定要结束吗？");
    const std::string title = "box " + Gbk("确认") + " " + Gbk("你要回到标题画面吗？");
    // Pairs a command with the lines it must leave in g_seen; an empty list means nothing is
    // shown. The rows run in order on one game, so a row starts from the state the earlier rows
    // left behind. 40203 and 40253 are slot 3 for loading and for saving, counted from 40200 and
    // 40250.
    const std::vector<std::pair<UINT, std::vector<std::string>>> table = {
        {40001, {close}},
        {40005, {"dialog " + Gbk("关于")}},
        {40012, {title}},
        {40066, {}},
        {40096, {}},
        {40077, {"sheet 0"}},
        {40068, {"sheet 1"}},
        {40097, {"sheet 2"}},
        {40090, {"sheet 3"}},
        {40078, {"sheet 4"}},
        {40095, {"link https://www.velmora.example/quorin/"}},
        {40091, {}},
        // The slots: an empty slot cannot be loaded, an empty game is not saved.
        {40203, {"box " + Gbk("警告！") + " " + Gbk("游戏数据读取失败。")}},
        {40253, {"box " + Gbk("警告！") + " " + Gbk("游戏数据保存失败。")}},
        {40270, {}},
    };
    for (const auto& [command, expected] : table) {
        g_seen.clear();
        // Of these rows 40091 alone must return false, which leaves the message to default
        // processing.
        EXPECT_EQ(App_OnMenuCommand(command), command != 40091) << command;
        EXPECT_EQ(g_seen, expected) << command;
        // The answerer has checked that dialog mode was on while a dialog was up. Here it must be
        // off again together with the pause, or the frame step would stay at zero after the
        // command.
        EXPECT_EQ(DialogMode, 0) << command;
        EXPECT_EQ(UserPause, 0) << command;
    }
    // Answered No, quitting left the window.
    EXPECT_TRUE(IsWindow(MainWindow));
}

TEST_F(MenuCommandTest, FrameRateOverlayTogglesAndGoesOnToDefaultProcessing) {
    EXPECT_FALSE(App_OnMenuCommand(APP_CMD_FPS));
    EXPECT_EQ(FpsOverlay, 1);
    // The first toggle called the handler directly to see its result. This one goes through the
    // window, and the two together bring the overlay back to 0.
    Command(APP_CMD_FPS);
    EXPECT_EQ(FpsOverlay, 0);
}

TEST_F(MenuCommandTest, ReturnToTitleAskedNoLeavesTheGameUntouched) {
    Command(APP_CMD_TITLE);
    // With Yes and No buttons, MB_DEFBUTTON2 makes No the default, so pressing Enter at the box
    // keeps the game running.
    EXPECT_EQ(g_boxType, static_cast<UINT>(MB_YESNO | MB_DEFBUTTON2 | MB_ICONINFORMATION));
    EXPECT_EQ(g_seen.size(), 1u);
}

TEST_F(MenuCommandTest, ReturnToTitleAnsweredYesResetsAndRestarts) {
    // "restart" sets variable 1 to 7; "top" would end at once.
    folders->Put("script/start.scr", Fixture::ScriptBytes("end\n"
                                                          "restart:\n"
                                                          "push var 1\npush int 7\nassign\npop\nend\n"
                                                          ".label top 0\n"
                                                          ".label restart restart\n"));
    // The state set here is what the reset has to clear: a battle in progress, two stacked modes,
    // skipping, a wait for a click and two blocking items.
    GameMode = GAMEMODE_BATTLE;
    Adventure_ModeStack() = {GAMEMODE_TITLE, GAMEMODE_ADVENTURE};
    Adv.skipMode = Adv.waitingClick = true;
    Adv.blockingCount = 2;
    g_boxAnswer = IDYES;
    Command(APP_CMD_TITLE);
    EXPECT_EQ(g_seen.size(), 1u);
    // The game was reset, then the start script entered at its restart label.
    EXPECT_FALSE(Adv.skipMode);
    EXPECT_FALSE(Adv.waitingClick);
    EXPECT_EQ(Adv.blockingCount, 0);
    EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE);
    // One entry remains, so the two stacked modes were dropped and the restart did not pile its
    // own entry on top of them.
    EXPECT_EQ(Adventure_ModeStack(), std::vector<int>{GAMEMODE_NONE});
    ASSERT_TRUE(ScriptMachine.HasFrames());
    // The command enters the script but does not run it, so the test runs one step itself. Entry
    // at the first line or at "top" would meet "end" and leave variable 1 unset; the value 7 can
    // come only from the lines after "restart".
    ScriptMachine.RunScripts(0.016f);
    EXPECT_EQ(ScriptMachine.Variables().at(1), 7);
}

TEST_F(MenuCommandTest, SkipAndAutoCommandsSwitchTheSceneModes) {
    Command(APP_CMD_SKIP_MODE);
    EXPECT_TRUE(Adv.skipMode);
    EXPECT_TRUE(Adv.skipActive);
    // The two modes exclude each other: switching auto on takes skip off. The same command sent
    // again switches auto off.
    Command(APP_CMD_AUTO_MODE);
    EXPECT_TRUE(Adv.autoMode);
    EXPECT_FALSE(Adv.skipMode);
    Command(APP_CMD_AUTO_MODE);
    EXPECT_FALSE(Adv.autoMode);
    // An open window that holds the player (a choice) keeps both off.
    ASSERT_NE(UI_CreateWindow(UI_AUTO, UI_AUTO, 100, 40, 20, nullptr, 0, UIWND_MODAL), nullptr);
    Command(APP_CMD_SKIP_MODE);
    EXPECT_FALSE(Adv.skipMode);
    Command(APP_CMD_AUTO_MODE);
    EXPECT_FALSE(Adv.autoMode);
}

TEST_F(MenuCommandTest, WebPageComesFromTheSettings) {
    // The setting is read when the command runs, so the values written further down take effect
    // without creating the window again.
    ASSERT_EQ(Reg_Write(OPT_KEY_MAIN, "WebPage", REG_SZ, "https://quorin.example/news", 0), 1);
    Command(APP_CMD_WEB_PAGE);
    EXPECT_EQ(g_seen, std::vector<std::string>{"link https://quorin.example/news"});
    // A stored address that is no web link is refused by the shell.
    g_seen.clear();
    ASSERT_EQ(Reg_Write(OPT_KEY_MAIN, "WebPage", REG_SZ, "file:///etc/passwd", 0), 1);
    Command(APP_CMD_WEB_PAGE);
    EXPECT_TRUE(g_seen.empty());
    // A value of another type is no address: the default stands.
    ASSERT_EQ(Reg_WriteDword(OPT_KEY_MAIN, "WebPage", 7), 1);
    Command(APP_CMD_WEB_PAGE);
    EXPECT_EQ(g_seen, std::vector<std::string>{"link https://www.velmora.example/quorin/"});
}

TEST_F(MenuCommandTest, AboutBoxShowsTitleVersionAndIcon) {
    Plat_DialogLayout shown;
    int clicks = 0;
    Plat_SetDialogAnswerer([&](Plat_DialogHandler& handler) {
        // The layout is copied while the dialog is up, because the checks on its title and
        // controls come after App_ShowAboutBox has returned.
        shown = handler.Layout();
        int result = 0;
        // The dialog must not count as ended before a click. After the click on button 1, Ended
        // gives that id as the result, and App_ShowAboutBox hands it on to its caller.
        EXPECT_FALSE(handler.Ended(&result));
        handler.Clicked(1);
        ++clicks;
        EXPECT_TRUE(handler.Ended(&result));
        return result;
    });
    EXPECT_EQ(App_ShowAboutBox(MainWindow), 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(shown.title, Gbk("关于"));
    // The pointers lead into shown.controls, so shown must not change while the map is in use.
    std::map<int, const Plat_Control*> byId;
    for (const Plat_Control& c : shown.controls)
        byId[c.id] = &c;
    // Looking up a missing id with operator[] would add a null pointer, so the control's presence
    // is asserted before it is used.
    ASSERT_TRUE(byId.count(IDC_ABOUT_TEXT));
    const std::string text = byId[IDC_ABOUT_TEXT]->text;
    const std::string first = Gbk("ＱＵＯＲＩＮ") + " Ver.1.10\r\n";
    EXPECT_EQ(text.substr(0, first.size()), first);
    EXPECT_GT(text.size(), first.size()) << "a second line follows";
    ASSERT_TRUE(byId.count(IDC_ABOUT_ICON));
    EXPECT_EQ(byId[IDC_ABOUT_ICON]->kind, Plat_ControlKind::Icon);
}

TEST_F(MenuCommandTest, AboutBoxEndsWithEscape) {
    Plat_SetDialogAnswerer([](Plat_DialogHandler& handler) {
        handler.Clicked(PLAT_DIALOG_CANCEL);
        int result = 0;
        // -5 is no button id here, so a dialog that ignores Escape cannot be mistaken for one that
        // ended with Cancel.
        return handler.Ended(&result) ? result : -5;
    });
    EXPECT_EQ(App_ShowAboutBox(MainWindow), PLAT_DIALOG_CANCEL);
}

// The menu bar as lines: depth, text, command and state bits.
void Flatten(HMENU menu, int depth, std::vector<std::string>* out) {
    // Walks the items by position, because separators and pop-ups have no command id to look them
    // up by. A pop-up's line is followed at once by its own items, two spaces deeper. The first
    // load slot, at depth 2, becomes four spaces, "00", a space and 40200.
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        char text[128] = {};
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        std::string line = std::string(depth * 2, ' ');
        if (state & MF_SEPARATOR) {
            out->push_back(line + "-");
            continue;
        }
        line += text;
        if (state & MF_GRAYED) line += " (grey)";
        // A pop-up is listed by its text alone, since it opens a menu and sends no command. An
        // ordinary item ends with its id.
        if (HMENU sub = GetSubMenu(menu, i)) {
            out->push_back(line);
            Flatten(sub, depth + 1, out);
        } else {
            out->push_back(line + " " + std::to_string(GetMenuItemID(menu, i)));
        }
    }
}

TEST_F(MenuCommandTest, MenuResourceContent) {
    std::vector<std::string> expected = {Gbk("文件(&F)"), "  " + Gbk("读取(&L)")};
    // Slots 0 to 19 have two-digit labels and consecutive ids, so slot 7 is "07 40207". Slot 20
    // follows a separator of its own.
    for (int i = 0; i < 20; ++i)
        expected.push_back(std::string("    ") + (i < 10 ? "0" : "") + std::to_string(i) + " " +
                           std::to_string(40200 + i));
    expected.push_back("    -");
    expected.push_back("    20 40220");
    expected.push_back("  " + Gbk("保存(&S)"));
    // The save slots run from 40250 to 40269. Where the load menu has slot 20, this menu has the
    // grey item 40270, so slot 20 can be loaded from the menu but not saved to.
    for (int i = 0; i < 20; ++i)
        expected.push_back(std::string("    ") + (i < 10 ? "0" : "") + std::to_string(i) + " " +
                           std::to_string(40250 + i));
    expected.push_back("    -");
    expected.push_back("    " + Gbk("ここには保存できません") + " (grey) 40270");
    for (const std::string& line : {
             std::string("  -"),
             "  " + Gbk("回到标题画面(&T)") + " 40012",
             std::string("  -"),
             "  " + Gbk("退出(&Q)") + "\tALT+F4 40001",
             Gbk("选项(&C)"),
             "  " + Gbk("全屏幕(&F)") + "\tAlt+Enter 40100",
             "  " + Gbk("环境选项(&E)") + " 40077",
             std::string("  -"),
             "  " + Gbk("自动模式(&H)") + "\tF12 40096",
             "  " + Gbk("快进模式(&M)") + "\tF3 40066",
             Gbk("帮助(&H)"),
         })
        expected.push_back(line);
    std::vector<std::string> shown;
    Flatten(MainMenu, 0, &shown);
    // The web page's item has a text of the game's choosing.
    ASSERT_EQ(shown.size(), expected.size() + 3);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(shown[i], expected[i]) << i;
    // The last six characters are the space and the five digits of the id, which checks the
    // command without fixing the item's text.
    EXPECT_EQ(shown[expected.size()].substr(shown[expected.size()].size() - 6), " 40095");
    EXPECT_EQ(shown[expected.size() + 1], "  -");
    EXPECT_EQ(shown[expected.size() + 2], "  " + Gbk("关于(&A)...") + " 40005");
}

TEST(AppResources, AcceleratorTable) {
    const std::map<std::tuple<int, int>, UINT> expected = {
        {{0, VK_F1}, 40005},    {{0, VK_F3}, 40066},    {{0, VK_F7}, 40078},        {{0, VK_F8}, 40077},
        {{0, VK_F9}, 40068},    {{0, VK_F10}, 40090},   {{0, VK_F11}, 40097},       {{0, VK_F12}, 40096},
        {{FSHIFT, 'I'}, 40091}, {{FALT, VK_F4}, 40001}, {{FALT, VK_RETURN}, 40100},
    };
    // Filling a map drops repeated keys, so comparing the maps would miss a key bound twice.
    // Comparing the array's length with the expected number of keys catches that.
    std::map<std::tuple<int, int>, UINT> table;
    for (int i = 0; i < AppAcceleratorCount; ++i) {
        const ACCEL& a = AppAccelerators[i];
        EXPECT_TRUE(a.fVirt & FVIRTKEY) << a.cmd;
        // FVIRTKEY is checked on its own and left out of the key. FCONTROL stays in the mask
        // although no expected entry uses it, so an unplanned Ctrl shortcut makes the maps differ.
        table[{a.fVirt & (FSHIFT | FCONTROL | FALT), a.key}] = a.cmd;
    }
    EXPECT_EQ(table, expected);
    EXPECT_EQ(AppAcceleratorCount, static_cast<int>(expected.size())) << "no key twice";
}

TEST_F(MenuCommandTest, FunctionKeyOpensItsOptionTab) {
    HACCEL table = App_LoadAccelerators();
    ASSERT_NE(table, nullptr);
    SetMenu(MainWindow, MainMenu);
    for (const auto& [key, tab] :
         std::vector<std::pair<int, int>>{{VK_F7, 4}, {VK_F8, 0}, {VK_F9, 1}, {VK_F10, 3}, {VK_F11, 2}}) {
        g_seen.clear();
        MSG msg{};
        msg.hwnd = MainWindow;
        // Windows reports F10 as a system key even without Alt; the other function keys come as
        // plain key-down messages.
        msg.message = key == VK_F10 ? WM_SYSKEYDOWN : WM_KEYDOWN;
        msg.wParam = static_cast<WPARAM>(key);
        // A result of 1 means the key was translated. The command is sent, not posted, so the
        // sheet has already been recorded when the call returns.
        EXPECT_EQ(TranslateAcceleratorA(MainWindow, table, &msg), 1) << key;
        EXPECT_EQ(g_seen, std::vector<std::string>{"sheet " + std::to_string(tab)}) << key;
    }
    DestroyAcceleratorTable(table);
}

// Keys as the desktop sends them, through the message loop's order:
// accelerators first, then translation and dispatch.
TEST_F(MenuCommandTest, F10IsTheOptionSheetNotTheMenuBar) {
    HACCEL table = App_LoadAccelerators();
    ASSERT_NE(table, nullptr);
    SetMenu(MainWindow, MainMenu);
    SetForegroundWindow(MainWindow);
    SetFocus(MainWindow);
    int opened = 0;
    // Counts how often the menu bar opens. Returning 0 closes it without choosing a command.
    Plat_SetMenuAnswerer([&](HWND, HMENU, const std::function<HMENU(int)>&) -> UINT {
        ++opened;
        return 0;
    });
    // Queues the press and the release, then empties the message queue. The release is needed
    // because Alt opens the bar when it is let go, not when it goes down.
    const auto press = [&](int scancode) {
        for (Plat_EventType type : {Plat_EventType::KeyDown, Plat_EventType::KeyUp}) {
            Plat_Event e;
            e.type = type;
            e.window = Plat_NativeWindowId(MainWindow);
            e.scancode = scancode;
            Plat_PushTestEvent(e);
        }
        MSG msg{};
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A translated key must not be dispatched as well: default processing takes F10 as the
            // key for the menu bar and would open it beside the option sheet.
            if (TranslateAcceleratorA(MainWindow, table, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    };
    press(226); // Alt alone opens the bar
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(g_seen.empty());
    press(67); // F10
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(g_seen, std::vector<std::string>{"sheet 3"});
    // The answerer refers to the local counter and the fixture does not remove it, so it has to go
    // before the test returns.
    Plat_SetMenuAnswerer(nullptr);
    DestroyAcceleratorTable(table);
}

class MenuStateTest : public MenuCommandTest {
  protected:
    void SetUp() override {
        MenuCommandTest::SetUp();
    }
    // Sends the message that comes before a pop-up is shown, so the items are brought up to date
    // without a menu on the screen.
    void Open(int popup) {
        SendMessageA(MainWindow, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(GetSubMenu(MainMenu, popup)),
                     popup);
    }
    // By command, the search goes down from the main menu into its pop-ups. By position, it looks
    // in one menu, so a caller has to pass the pop-up it means.
    UINT State(UINT item, UINT by = MF_BYCOMMAND, HMENU menu = nullptr) {
        return GetMenuState(menu ? menu : MainMenu, item, by);
    }
};

TEST_F(MenuStateTest, ItemsFollowTheGameState) {
    struct Case {
        bool skip, autoMode, load, save, title;
    };
    // Over the three rows each flag is seen both on and off and changes at least once, so an item
    // that was set once and never updated would fail.
    for (const Case& c : {Case{true, false, false, true, false}, Case{false, true, true, false, true},
                          Case{true, true, true, true, true}}) {
        Adv.skipMode = c.skip;
        Adv.autoMode = c.autoMode;
        Adv.menuLoadEnabled = c.load;
        Adv.menuSaveEnabled = c.save;
        Adv.menuTitleEnabled = c.title;
        Open(1); // whichever pop-up opens, the whole menu is brought up to date
        HMENU file = GetSubMenu(MainMenu, APP_MENU_FILE);
        EXPECT_EQ((State(APP_CMD_SKIP_MODE) & MF_CHECKED) != 0, c.skip);
        EXPECT_EQ((State(APP_CMD_AUTO_MODE) & MF_CHECKED) != 0, c.autoMode);
        // The load and save entries are pop-ups without a command id, so they are found by their
        // positions in the file menu, 0 and 1.
        EXPECT_EQ((State(0, MF_BYPOSITION, file) & MF_GRAYED) == 0, c.load);
        EXPECT_EQ((State(1, MF_BYPOSITION, file) & MF_GRAYED) == 0, c.save);
        EXPECT_EQ((State(APP_CMD_TITLE) & MF_GRAYED) == 0, c.title);
        // The slot items carry their slots' texts.
        char text[64] = {};
        GetMenuStringA(MainMenu, 40220, text, sizeof text, MF_BYCOMMAND);
        EXPECT_EQ(std::string(text), Gbk("----/--/--　--:--　没有数据"));
        EXPECT_EQ(State(40220) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
        // An empty slot is grey for loading but open for saving. This holds even in the row where
        // saving is disabled, because that greys the pop-up and not the slots inside it.
        EXPECT_EQ(State(40250) & MF_GRAYED, 0u);
        EXPECT_EQ(State(40270) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
    }
    // Windowed on an adapter that can run windowed.
    EXPECT_EQ(State(APP_CMD_FULLSCREEN) & (MF_CHECKED | MF_GRAYED), 0u);
    EXPECT_EQ(State(APP_CMD_WEB_PAGE) & MF_GRAYED, 0u);
}

TEST_F(MenuStateTest, FullScreenChecksItsItemAndGreysTheWebPage) {
    // Changes the setting alone, without a device reset: the menu's state is taken from
    // PresentParameters.
    PresentParameters.Windowed = FALSE;
    Open(0);
    EXPECT_TRUE(State(APP_CMD_FULLSCREEN) & MF_CHECKED);
    EXPECT_TRUE(State(APP_CMD_WEB_PAGE) & MF_GRAYED);
    D3DApp->SupportFlags &= ~D3DAPP_SUPPORT_WINDOWED;
    Open(0);
    EXPECT_TRUE(State(APP_CMD_FULLSCREEN) & MF_GRAYED);
}

TEST_F(MenuCommandTest, FullScreenToggleResetsTheDeviceAndRestylesTheWindow) {
    ASSERT_TRUE(PresentParameters.Windowed);
    Plat_SetTestScreenSize(800, 600); // the display has the game's mode
    DialogMode = UserPause = 1;       // the full-screen menu bar was open
    EXPECT_FALSE(App_OnMenuCommand(APP_CMD_FULLSCREEN));
    EXPECT_FALSE(PresentParameters.Windowed);
    // PresentParameters is what the game asks for; the null device keeps what it was last reset
    // with. Checking both shows that the switch reached the device.
    EXPECT_FALSE(Null()->PresentParameters().Windowed) << "the device was reset for full-screen";
    EXPECT_EQ(ForceDeviceReset, 0);
    EXPECT_EQ(DialogMode, 0);
    EXPECT_EQ(UserPause, 0);
    EXPECT_EQ(GetMenu(MainWindow), nullptr) << "no menu bar in full-screen";
    // WS_POPUP is the top bit of the style and GetWindowLongA returns a signed value, so the cast
    // keeps the comparison unsigned.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(MainWindow, GWL_STYLE)) & WS_POPUP, WS_POPUP);
    EXPECT_TRUE(Plat_TestWindowFullscreen(Plat_NativeWindowId(MainWindow))) << "the window took the display";

    Command(APP_CMD_FULLSCREEN);
    EXPECT_TRUE(PresentParameters.Windowed);
    EXPECT_EQ(GetMenu(MainWindow), MainMenu);
    EXPECT_FALSE(Plat_TestWindowFullscreen(Plat_NativeWindowId(MainWindow)));
}

// The start-up's "desktop size" choice: full screen at the display's own
// size and rate. Alt+Enter goes to a window of that size and back, each in
// one reset, and full screen comes back at the rate it had.
TEST_F(MenuCommandTest, FullScreenAtTheDisplaysRateSwitchesToAWindowAndBack) {
    // This test changes the size and the refresh rate as well, which TearDown does not put back,
    // so the whole structure is kept and restored at the end.
    const D3DPRESENT_PARAMETERS kept = PresentParameters;
    Opt_WriteMain("RefreshRate", 75);
    Plat_SetTestScreenSize(1280, 1024);
    PresentParameters.Windowed = FALSE;
    PresentParameters.BackBufferWidth = ScreenWidth = 1280;
    PresentParameters.BackBufferHeight = ScreenHeight = 1024;
    PresentParameters.FullScreen_RefreshRateInHz = 75;
    App_SelectFormats();
    // Full screen is set up by hand in this order: parameters, formats, reset, then the window's
    // style. The rounds below mean nothing unless this reset succeeds, hence the assertion.
    ASSERT_EQ(D3DApp->Reset(&PresentParameters), D3D_OK);
    App_ApplyWindowStyle();
    // The second round starts from the full screen that the first one came back to, so a size or
    // rate lost on the way shows up there.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        folders->ClearLog();
        App_OnMenuCommand(APP_CMD_FULLSCREEN);
        EXPECT_TRUE(PresentParameters.Windowed);
        EXPECT_TRUE(Null()->PresentParameters().Windowed) << folders->captured;
        EXPECT_EQ(Null()->TestCooperativeLevel(), D3D_OK);
        EXPECT_EQ(ForceDeviceReset, 0) << "nothing left to retry each frame";
        EXPECT_EQ(GetMenu(MainWindow), MainMenu);
        EXPECT_NE(folders->captured.find("Changed windowed mode: 1280x1024x"), std::string::npos)
            << folders->captured;

        folders->ClearLog();
        App_OnMenuCommand(APP_CMD_FULLSCREEN);
        EXPECT_FALSE(PresentParameters.Windowed);
        EXPECT_FALSE(Null()->PresentParameters().Windowed) << folders->captured;
        // Direct3D 9 requires a refresh rate of 0 for a windowed device, so 75 cannot simply stay
        // in the parameters while the game is in a window; it has to be set again on the way back.
        EXPECT_EQ(Null()->PresentParameters().FullScreen_RefreshRateInHz, 75u);
        EXPECT_EQ(ForceDeviceReset, 0);
        EXPECT_TRUE(Plat_TestWindowFullscreen(Plat_NativeWindowId(MainWindow)));
        EXPECT_NE(folders->captured.find("Changed fullscreen mode: 1280x1024x"), std::string::npos)
            << folders->captured;
    }
    // The loop ends in full screen, so one more switch returns to the window before the old
    // parameters are restored.
    App_OnMenuCommand(APP_CMD_FULLSCREEN);
    PresentParameters = kept;
}

TEST_F(MenuCommandTest, FullScreenToggleWaitsOutALostDevice) {
    Null()->SimulateDeviceLoss();
    // While the device is lost the command changes nothing, and the game stays in its window.
    App_OnMenuCommand(APP_CMD_FULLSCREEN);
    EXPECT_TRUE(PresentParameters.Windowed);
    Null()->EndDeviceLoss();
    // The flag is cleared after the device is back, so the second refusal can come from the
    // adapter alone.
    D3DApp->SupportFlags &= ~D3DAPP_SUPPORT_WINDOWED;
    App_OnMenuCommand(APP_CMD_FULLSCREEN);
    EXPECT_TRUE(PresentParameters.Windowed) << "an adapter that cannot run windowed never leaves full-screen";
}

TEST_F(MenuCommandTest, FullScreenThatTheDisplayLacksKeepsTheWindow) {
    // The display's only mode is not the game's size.
    Plat_SetTestScreenSize(1920, 1200);
    App_OnMenuCommand(APP_CMD_FULLSCREEN);
    EXPECT_TRUE(PresentParameters.Windowed);
    EXPECT_TRUE(Null()->PresentParameters().Windowed);
    EXPECT_EQ(ForceDeviceReset, 0) << "nothing left to retry each frame";
    EXPECT_EQ(GetMenu(MainWindow), MainMenu);
    // The size in the message is the game's own, not the display's 1920x1200.
    EXPECT_TRUE(folders->Logged("Full screen is not available at 800x600."));
    EXPECT_FALSE(Plat_TestWindowFullscreen(Plat_NativeWindowId(MainWindow)));
}

// A default-pool texture still held makes every reset fail: the switch
// and the way back to the window. The frames retry the window the game was
// in, saying the failure once, until the texture is let go.
TEST_F(MenuCommandTest, FailedResetIsLeftToTheNextFrame) {
    Plat_SetTestScreenSize(800, 600);
    IDirect3DTexture9* held = nullptr;
    ASSERT_TRUE(SUCCEEDED(D3DApp->Device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                                        D3DPOOL_DEFAULT, &held, nullptr)));
    folders->ClearLog();
    App_OnMenuCommand(APP_CMD_FULLSCREEN);
    EXPECT_EQ(ForceDeviceReset, 1);
    EXPECT_EQ(DialogMode, 0);
    EXPECT_TRUE(PresentParameters.Windowed) << "the mode it was in is the one retried";
    // The texture is still held, so no number of frames can finish the reset, and the request must
    // still stand afterwards.
    for (int frame = 0; frame < 30; ++frame)
        App_Tick(1);
    int said = 0;
    // The log was cleared just before the command, so this counts the failures of the switch
    // itself and of the 30 frames together. They must add up to a single line.
    for (const std::string& line : folders->Lines())
        said += line == "D3DApplication::Reset: D3DERR_INVALIDCALL";
    EXPECT_EQ(said, 1) << folders->captured;
    EXPECT_EQ(ForceDeviceReset, 1);

    held->Release();
    // With the texture gone, one tick is enough to carry out the reset and clear the request.
    App_Tick(1);
    EXPECT_EQ(ForceDeviceReset, 0);
    EXPECT_TRUE(Null()->PresentParameters().Windowed);
    EXPECT_EQ(Null()->TestCooperativeLevel(), D3D_OK);
}

} // namespace
