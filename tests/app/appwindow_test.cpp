#include "app/AppWindow.h"
#include "tests/app/AppFixture.h"

#include <cmath>
#include <cstring>
#include <filesystem>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/app/Cursor.h"
#include "engine/data/File.h"
#include "tests/fixtures/PackWriter.h"
#include "engine/core/Options.h"
#include "engine/core/Product.h"
#include "platform/win32/backend.h"
#include "platform/win32/cursor.h"
#include "platform/win32/folders.h"
#include "platform/win32/instance.h"
#include "platform/win32/message.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/window.h"
#include "sprite/UIWindow.h"

namespace {

class AppWindowTest : public AppFixture {
  protected:
    void TearDown() override {
        if (MainWindow && IsWindow(MainWindow)) DestroyWindow(MainWindow);
        AppFixture::TearDown();
    }
};

TEST(AppState, TextSizeBaseFollowsTheSmallerRatio) {
    EXPECT_EQ(App_ComputeTextSizeBase(800, 600), 20);
    EXPECT_EQ(App_ComputeTextSizeBase(1024, 768), 25);
    EXPECT_EQ(App_ComputeTextSizeBase(1280, 1024), 32);
    EXPECT_EQ(App_ComputeTextSizeBase(1280, 720), 24);
}

TEST(AppState, InitialPresentParameters) {
    EXPECT_EQ(PresentParameters.AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(PresentParameters.Flags, 3u);
    EXPECT_EQ(PresentParameters.BackBufferCount, 1u);
    EXPECT_EQ(PresentParameters.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_TRUE(PresentParameters.Windowed);
    EXPECT_TRUE(PresentParameters.EnableAutoDepthStencil);
}

TEST(AppState, FilterLevels) {
    DWORD aniso = 0;
    EXPECT_EQ(App_FilterFromLevel(0, &aniso), D3DTEXF_POINT);
    EXPECT_EQ(aniso, 1u);
    EXPECT_EQ(App_FilterFromLevel(1, &aniso), D3DTEXF_LINEAR);
    EXPECT_EQ(aniso, 1u);
    EXPECT_EQ(App_FilterFromLevel(4, &aniso), D3DTEXF_ANISOTROPIC);
    EXPECT_EQ(aniso, 8u);
    EXPECT_DOUBLE_EQ(Math_Pow2(-2), 0.25);
}

// Stored filter levels come from the settings file unchecked.
TEST(AppState, HugeLevelsStayFiniteAndFitTheDevice) {
    EXPECT_EQ(Math_Pow2(10), 1024.0);
    EXPECT_EQ(Math_Pow2(1023), std::ldexp(1.0, 1023));
    EXPECT_EQ(Math_Pow2(1024), std::ldexp(1.0, 1023));
    EXPECT_EQ(Math_Pow2(0x7FFFFFFF), std::ldexp(1.0, 1023));
    EXPECT_GT(Math_Pow2(-0x7FFFFFFF - 1), 0.0);
    EXPECT_EQ(Math_Pow2(-1074), std::ldexp(1.0, -1074));
    DWORD aniso = 0;
    for (int level : {32, 33, 1000, 0x7FFFFFFF}) {
        EXPECT_EQ(App_FilterFromLevel(level, &aniso), D3DTEXF_ANISOTROPIC) << level;
        EXPECT_EQ(aniso, 0x80000000u) << level;
    }
    EXPECT_EQ(App_FilterFromLevel(-0x7FFFFFFF - 1, &aniso), D3DTEXF_POINT);
    EXPECT_EQ(aniso, 1u);
}

// Without packs or a "script" folder the log (and so standard error) says
// plainly that there is no game data and where it was looked for.
TEST_F(AppWindowTest, MissingGameDataIsNamedWithItsFolders) {
    folders->ClearLog();
    EXPECT_FALSE(App_CheckGameData());
    EXPECT_EQ(folders->Lines(),
              std::vector<std::string>{"No game data was found: no pack file (game00.dat) loads from " +
                                       folders->Prog() + " or " + folders->User() +
                                       ", and there is no \"script\" folder in " + folders->Prog() + "."});
    // A scripts folder, in any case, is game data; so is a pack in the
    // per-user folder.
    std::filesystem::create_directories(folders->root / "prog" / "Script");
    folders->ClearLog();
    EXPECT_TRUE(App_CheckGameData());
    std::filesystem::remove(folders->root / "prog" / "Script");
    PackWriter pack;
    pack.Add("script\\start.scr", "x");
    ASSERT_TRUE(pack.Write((folders->root / "user" / "game00.dat").string()));
    File_ReleasePacks();
    EXPECT_TRUE(App_CheckGameData());
    EXPECT_TRUE(folders->Lines().empty());
}

TEST_F(AppWindowTest, TextureFiltersTakeTheLargerAnisotropy) {
    App_ApplyTextureFilters(1, 2, 3, 1);
    for (DWORD stage = 1; stage <= 2; ++stage) {
        DWORD v = 0;
        D3DApp->Device->GetSamplerState(stage, D3DSAMP_MINFILTER, &v);
        EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_ANISOTROPIC));
        D3DApp->Device->GetSamplerState(stage, D3DSAMP_MAGFILTER, &v);
        EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_LINEAR));
        D3DApp->Device->GetSamplerState(stage, D3DSAMP_MAXANISOTROPY, &v);
        EXPECT_EQ(v, 4u);
    }
}

TEST_F(AppWindowTest, MainWindowIsTheClientSizeAtTheStoredPosition) {
    Opt_WriteWindowRect(RECT{5000, -40, 0, 0});
    HWND w = App_CreateMainWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(MainWindow, w);
    RECT rc{};
    GetWindowRect(w, &rc);
    EXPECT_EQ(rc.right - rc.left, 800);
    EXPECT_EQ(rc.bottom - rc.top, 600);
    EXPECT_EQ(rc.left, 1920 - 800);
    EXPECT_EQ(rc.top, 0);
    EXPECT_TRUE(IsWindowVisible(w));
    char title[64] = {};
    GetWindowTextA(w, title, sizeof title);
    EXPECT_STREQ(title, WindowTitle);
}

TEST_F(AppWindowTest, ASecondInstanceGetsNoWindow) {
    // Another process holds the instance (an earlier test of this process may have held it).
    Plat_ReleaseSingleInstance(PRODUCT_STEM);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        const char held = Plat_AcquireSingleInstance(PRODUCT_STEM) ? 1 : 0;
        if (write(ready[1], &held, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char held = 0;
    ASSERT_EQ(read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 1);
    EXPECT_EQ(App_CreateMainWindow(), nullptr);
    EXPECT_EQ(MainWindow, nullptr);
    EXPECT_TRUE(folders->Logged("Another instance of quorin is running."));
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    // Once it has gone, this one starts.
    EXPECT_NE(App_CreateMainWindow(), nullptr);
}

// Without a per-user folder the game cannot start, and says why: it is no
// second copy.
TEST_F(AppWindowTest, WithoutAPerUserFolderTheGameSaysWhyItCannotStart) {
    Plat_ReleaseSingleInstance(PRODUCT_STEM);
    ArchiveFolders::PutAt(folders->root / "user" / "blocked", "a file where the folder would go");
    const std::string folder = folders->User() + "blocked/data/";
    Plat_OverrideFolders("", folder, "");
    std::string shown;
    Plat_SetMessageBoxAnswerer([&](const std::string& text, const std::string&, UINT) {
        shown = text;
        return IDOK;
    });
    AppExitStatus = 0;
    EXPECT_EQ(App_CreateMainWindow(), nullptr);
    Plat_SetMessageBoxAnswerer(nullptr);
    EXPECT_EQ(AppExitStatus, 1);
    const std::string why = "the per-user folder " + folder + " cannot be made";
    EXPECT_TRUE(folders->Logged("quorin cannot start: " + why));
    EXPECT_FALSE(folders->Logged("Another instance of quorin is running."));
    // "游戏无法启动：" and the reason.
    EXPECT_EQ(shown, "\xD3\xCE\xCF\xB7\xCE\xDE\xB7\xA8\xC6\xF4\xB6\xAF\xA3\xBA" + why);
    AppExitStatus = 0;
}

TEST_F(AppWindowTest, ClosingStoresTheWindowRectAndQuits) {
    std::string asked;
    Plat_SetMessageBoxAnswerer([&](const std::string& text, const std::string&, UINT) {
        asked = text;
        return IDYES;
    });
    Opt_WriteWindowRect(RECT{30, 40, 0, 0});
    HWND w = App_CreateMainWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(SendMessageA(w, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(w));
    RECT stored{};
    ASSERT_TRUE(Opt_ReadWindowRect(stored));
    EXPECT_EQ(stored.left, 30);
    EXPECT_EQ(stored.top, 40);
    EXPECT_EQ(stored.right, 830);
    EXPECT_EQ(stored.bottom, 640);
    MSG msg{};
    bool quit = false;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_QUIT) quit = true;
    EXPECT_TRUE(quit);
    EXPECT_EQ(DialogMode, 0);
    EXPECT_EQ(UserPause, 0);
    Plat_SetMessageBoxAnswerer(nullptr);
    EXPECT_EQ(asked, "\xC4\xFA\xC8\xB7\xB6\xA8\xD2\xAA\xBD\xE1\xCA\xF8\xC2\xF0\xA3\xBF"); // 您确定要结束吗？
}

// Under a window manager, whose frame (sides 1 and 20 wide here) takes the
// place asked for and puts the window inside it, the place stored at the
// quit brings the next start's window back there, start after start.
TEST_F(AppWindowTest, UnderAWindowManagerTheStoredPlaceBringsTheWindowBack) {
    Plat_SetMessageBoxAnswerer([](const std::string&, const std::string&, UINT) { return IDYES; });
    Plat_SetTestFrame(1, 20);
    Opt_WriteWindowRect(RECT{30, 40, 0, 0});
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        HWND w = App_CreateMainWindow();
        ASSERT_NE(w, nullptr);
        MSG msg{};
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); // the window manager frames it
        POINT client{0, 0};
        ClientToScreen(w, &client);
        EXPECT_EQ(client.x, 31);
        EXPECT_EQ(client.y, 60);
        SendMessageA(w, WM_CLOSE, 0, 0);
        ASSERT_FALSE(IsWindow(w));
        RECT stored{};
        ASSERT_TRUE(Opt_ReadWindowRect(stored));
        EXPECT_EQ(stored.left, 30);
        EXPECT_EQ(stored.top, 40);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        ASSERT_TRUE(UnregisterClassA(PRODUCT_STEM, nullptr));
        MainWindow = nullptr;
    }
    Plat_SetMessageBoxAnswerer(nullptr);
}

// The end of the scripts sends the destroy message from inside a frame: the
// loop is told to end and the device stays for the rest of the frame. Only
// the window's real destruction takes the device, before its native window.
TEST_F(AppWindowTest, ASentDestroyQuitsAndOnlyTheRealOneTakesTheDevice) {
    HWND w = App_CreateMainWindow();
    ASSERT_NE(w, nullptr);
    IDirect3DDevice9* device = D3DApp->Device;
    EXPECT_EQ(SendMessageA(w, WM_DESTROY, 0, 0), 0);
    EXPECT_EQ(D3DApp->Device, device);
    EXPECT_TRUE(IsWindow(w));
    // The window lives on and asks to be painted: only the quit is looked for.
    MSG msg{};
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));

    ASSERT_TRUE(DestroyWindow(w));
    EXPECT_EQ(D3DApp->Device, nullptr);
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(AppWindowTest, ClosingAnsweredNoKeepsTheGame) {
    UINT type = 0;
    Plat_SetMessageBoxAnswerer([&](const std::string&, const std::string&, UINT t) {
        type = t;
        return IDNO;
    });
    HWND w = App_CreateMainWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(SendMessageA(w, WM_CLOSE, 0, 0), 0);
    Plat_SetMessageBoxAnswerer(nullptr);
    EXPECT_TRUE(IsWindow(w));
    EXPECT_EQ(type, static_cast<UINT>(MB_YESNO | MB_DEFBUTTON2 | MB_ICONINFORMATION));
    RECT stored{};
    EXPECT_FALSE(Opt_ReadWindowRect(stored));
}

TEST_F(AppWindowTest, PaintingDuringAMovieFillsTheWindowBlack) {
    static bool movie;
    movie = true;
    SeamTest.moviePlaying = [] { return movie; };
    HWND w = App_CreateMainWindow();
    ASSERT_NE(w, nullptr);
    int steps = 0;
    SpriteAnime* anime = MakeSpriteAnime(&steps);
    ASSERT_NE(anime, nullptr);
    Null()->ClearRecords();
    const UINT presents = Null()->PresentCount();
    EXPECT_EQ(SendMessageA(w, WM_PAINT, 0, 0), 0);
    ASSERT_EQ(Null()->Clears().size(), 1u);
    const Plat_NullClearRecord& clear = Null()->Clears()[0];
    EXPECT_EQ(clear.flags, static_cast<DWORD>(D3DCLEAR_TARGET));
    EXPECT_EQ(clear.color, 0xFF000000u);
    ASSERT_EQ(clear.rects.size(), 1u);
    EXPECT_EQ(clear.rects[0].left, 0);
    EXPECT_EQ(clear.rects[0].top, 0);
    EXPECT_EQ(clear.rects[0].right, 800);
    EXPECT_EQ(clear.rects[0].bottom, 600);
    EXPECT_EQ(Null()->PresentCount(), presents + 1);
    EXPECT_FALSE(anime->Drawn); // no frame of the game
    // Without a movie the paint draws a frame with no step instead.
    movie = false;
    Null()->ClearRecords();
    SendMessageA(w, WM_PAINT, 0, 0);
    EXPECT_TRUE(anime->Drawn);
    EXPECT_EQ(steps, 0);
}

// Deactivated in full screen the game minimises itself, and a minimised game
// neither steps nor draws. Where the desktop cannot minimise (no window
// manager) the window stays on the screen: the game pauses as in a window,
// its paint message still draws it, and activation takes it up again.
TEST_F(AppWindowTest, FullScreenInactiveThePausedGameIsDrawnWhileOnTheScreen) {
    HWND w = App_CreateMainWindow();
    ASSERT_NE(w, nullptr);
    PresentParameters.Windowed = FALSE;
    int steps = 0;
    ASSERT_NE(MakeSpriteAnime(&steps), nullptr);
    for (const bool minimises : {true, false}) {
        SCOPED_TRACE(minimises ? "a window manager" : "no window manager");
        Plat_SetTestCanMinimize(minimises);
        SendMessageA(w, WM_ACTIVATEAPP, FALSE, 0);
        EXPECT_EQ(IsIconic(w) != FALSE, minimises);
        steps = 0;
        const UINT presents = Null()->PresentCount();
        Plat_AdvanceFakeClock(0.05);
        App_Tick(1);
        SendMessageA(w, WM_PAINT, 0, 0);
        EXPECT_EQ(steps, 0) << "the game went on while inactive";
        EXPECT_EQ(Null()->PresentCount() - presents, minimises ? 0u : 2u);

        SendMessageA(w, WM_ACTIVATEAPP, TRUE, 0);
        EXPECT_FALSE(IsIconic(w));
        EXPECT_EQ(AppActive, 1);
        EXPECT_EQ(UserPause, 0);
        for (int frame = 0; frame < 2; ++frame) {
            Plat_AdvanceFakeClock(0.05);
            App_Tick(1);
        }
        EXPECT_GT(steps, 0) << "the game did not come back";
    }
    PresentParameters.Windowed = TRUE;
}

UINT g_uiSeen = 0; // WM_MOUSEMOVE once a toolkit window heard of the pointer
UINT g_modeSeen = 0;
LRESULT g_modeResult = 1;

// Game mode 3 with a battle that has not loaded a field: the battle's window
// hook passes every message to the rules layer first, which the test watches.
class RoutingTest : public AppWindowTest {
  protected:
    void SetUp() override {
        AppWindowTest::SetUp();
        g_uiSeen = g_modeSeen = 0;
        g_modeResult = 1;
        ASSERT_NE(Battle_Instance(BATTLE_INSTANCE_CREATE), nullptr);
        BattleSeam.BtlThinkOnMessage = [](HWND, UINT m, WPARAM, LPARAM) {
            g_modeSeen = m;
            return static_cast<int>(g_modeResult);
        };
        UIWindow* window = UI_CreateWindow(0, 0, 100, 100, 20, Heard, 0, 0);
        ASSERT_NE(window, nullptr);
        window->OuterRect = RECT{0, 0, 200, 200}; // as if drawn there
        GameMode = GAMEMODE_BATTLE;
    }

    static int32_t Heard(UIWindow*, int message, intptr_t, uintptr_t) {
        if (message == UIMSG_MOUSEMOVE) g_uiSeen = WM_MOUSEMOVE;
        return 0;
    }
    static LPARAM At(int x, int y) { return static_cast<LPARAM>((y << 16) | x); }
};

TEST_F(RoutingTest, EveryMessagePassesTheToolkitThenReachesTheMode) {
    App_WndProc(nullptr, WM_MOUSEMOVE, 0, At(10, 10));
    EXPECT_EQ(g_uiSeen, WM_MOUSEMOVE);
    EXPECT_EQ(g_modeSeen, WM_MOUSEMOVE);
    App_WndProc(nullptr, WM_TIMER, 7, 0);
    EXPECT_EQ(g_modeSeen, WM_TIMER);
}

TEST_F(RoutingTest, SystemArrowStaysUntilTheGamesPointerIsBuilt) {
    // Its picture missing, the game has no pointer of its own: the arrow stays.
    CursorShapeApplied = CURSOR_SHAPE_NONE;
    SetCursor(nullptr);
    App_WndProc(nullptr, WM_MOUSEMOVE, 0, 0);
    EXPECT_NE(GetCursor(), nullptr);
    // Once built, the game's pointer replaces it.
    CursorShapeApplied = 0;
    App_WndProc(nullptr, WM_MOUSEMOVE, 0, 0);
    EXPECT_EQ(GetCursor(), nullptr);
    CursorShapeApplied = CURSOR_SHAPE_NONE;
}

TEST_F(RoutingTest, DestroyingTheMainWindowClosesEveryToolkitWindow) {
    ASSERT_EQ(UI_WindowList().size(), 1u);
    App_WndProc(nullptr, WM_DESTROY, 0, 0);
    EXPECT_TRUE(UI_WindowList().empty());
}

TEST_F(RoutingTest, PausedGameSkipsTheModeHandlerOnly) {
    UserPause = 1;
    App_WndProc(nullptr, WM_MOUSEMOVE, 0, At(20, 30));
    EXPECT_EQ(g_uiSeen, WM_MOUSEMOVE);
    EXPECT_EQ(g_modeSeen, 0u);
}

TEST_F(RoutingTest, ModeHandlerReturningZeroEndsIt) {
    g_modeResult = 0;
    App_WndProc(nullptr, WM_KEYDOWN, VK_PAUSE, 0);
    EXPECT_EQ(g_modeSeen, WM_KEYDOWN);
    EXPECT_EQ(UserPause, 0);
    g_modeResult = 1;
    App_WndProc(nullptr, WM_KEYDOWN, VK_PAUSE, 0);
    EXPECT_EQ(UserPause, 1);
}

TEST_F(RoutingTest, SceneMessagesReachTheAdventureLayer) {
    GameMode = GAMEMODE_ADVENTURE;
    Cursor_SetShape(0);
    EXPECT_EQ(App_WndProc(nullptr, WM_MOUSEMOVE, 0, At(300, 300)), 0);
    EXPECT_EQ(CursorShapeWanted, 1) << "the pointer over the scene";
    EXPECT_EQ(g_modeSeen, 0u) << "the title's handler is not asked";
}

TEST_F(RoutingTest, NoHandlerOutsideTheGameModes) {
    GameMode = GAMEMODE_NONE;
    App_WndProc(nullptr, WM_TIMER, 1, 0);
    EXPECT_EQ(g_modeSeen, 0u);
}

TEST_F(RoutingTest, ActivationClickIsDropped) {
    App_WndProc(nullptr, WM_ACTIVATE, WA_CLICKACTIVE, 0);
    EXPECT_EQ(SwallowActivationClick, 1);
    g_modeSeen = 0;
    EXPECT_EQ(App_WndProc(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, 0), 0);
    EXPECT_EQ(g_modeSeen, 0u);
    EXPECT_EQ(SwallowActivationClick, 0);
    App_WndProc(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_EQ(g_modeSeen, WM_LBUTTONDOWN);
}

TEST_F(RoutingTest, WindowedDeactivationPauses) {
    App_WndProc(nullptr, WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(AppActive, 0);
    EXPECT_EQ(UserPause, 1);
    App_WndProc(nullptr, WM_ACTIVATEAPP, 1, 0);
    EXPECT_EQ(AppActive, 1);
    EXPECT_EQ(UserPause, 0);
}

TEST_F(RoutingTest, ScreenSaverAndMonitorPowerAreRefusedUnrouted) {
    EXPECT_EQ(App_WndProc(nullptr, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    EXPECT_EQ(App_WndProc(nullptr, WM_SYSCOMMAND, SC_MONITORPOWER, 0), 0);
    EXPECT_EQ(g_modeSeen, 0u);
}

TEST_F(RoutingTest, SizeMoveAndMenuLoopsPause) {
    App_WndProc(nullptr, WM_ENTERSIZEMOVE, 0, 0);
    EXPECT_EQ(UserPause, 1);
    App_WndProc(nullptr, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(UserPause, 0);
    App_WndProc(nullptr, WM_ENTERMENULOOP, 0, 0);
    EXPECT_EQ(UserPause, 1);
    App_WndProc(nullptr, WM_EXITMENULOOP, 0, 0);
    EXPECT_EQ(UserPause, 0);
}

TEST_F(RoutingTest, TypedCharactersKeepTheLast79) {
    for (int i = 0; i < 85; ++i)
        App_WndProc(nullptr, WM_CHAR, static_cast<WPARAM>('a' + i % 26), 0);
    EXPECT_EQ(std::strlen(TypedKeys), 79u);
    EXPECT_EQ(TypedKeys[0], 'a' + 6);
    EXPECT_EQ(TypedKeys[78], 'a' + 84 % 26);
}

TEST_F(RoutingTest, PauseKeyTogglesAndClearsSingleStep) {
    SingleStep = 1;
    App_WndProc(nullptr, WM_KEYDOWN, VK_PAUSE, 0);
    EXPECT_EQ(UserPause, 1);
    EXPECT_EQ(SingleStep, 0);
    // Space without a pause is the window's default.
    UserPause = 0;
    App_WndProc(nullptr, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_EQ(SingleStep, 0);
}

} // namespace
