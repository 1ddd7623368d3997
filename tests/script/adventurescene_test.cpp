/*
 * Tests how the adventure layer starts, ends, resets, saves and draws. Starting a script pushes
 * the current game mode on a stack and ending it pops that mode again, so many checks compare
 * GameMode, the stack and the script machine's frames together. The drawing tests work out the
 * picture frame for a screen size, draw the scene once and read the clears and draws that the null
 * device recorded. Adv, Scene, the machine and the backlog are shared globals, which the fixture
 * puts back around each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/app/App.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DPlane.h"
#include "script/AdventureScene.h"
#include "script/AdventureState.h"
#include "script/Backlog.h"
#include "script/ScenePictures.h"
#include "script/CScript.h"
#include "script/GameHooks.h"
#include "script/ScriptSeams.h"
#include "script/TitleScreen.h"
#include "tests/engine/D3DFixture.h"
#include "tests/fixtures/SaveWriter.h"
#include "tests/fixtures/ScriptFiles.h"

namespace {

// The script seam and the game hook both append here, so one list shows the order of calls across
// the two.
std::vector<std::string> g_resetCalls;

class AdventureSceneTest : public D3DFixture {
  protected:
    // The hooks go in last, so the list starts empty and holds only what the test itself sets off.
    void SetUp() override {
        D3DFixture::SetUp();
        Fresh();
        g_resetCalls.clear();
        ScriptSeamTest.resetCall = [](const char* name) { g_resetCalls.emplace_back(name); };
        GameHookTest.call = [](const std::string& call) { g_resetCalls.push_back(call); };
    }
    // The scene is released first, while the device its textures belong to still exists; the base
    // class takes that down at the end.
    void TearDown() override {
        FreeScene(true);
        Fresh();
        ScriptSeamTest = {};
        GameHookTest = {};
        D3DFixture::TearDown();
    }
    // The screen size is reset too, because some tests change it to 1280x720 and the frame is
    // worked out from it.
    static void Fresh() {
        ScriptMachine.Clear();
        Adventure_ModeStack().clear();
        Backlog_Instance().Reset();
        Adv = AdventureState{};
        GameMode = GAMEMODE_NONE;
        ScreenWidth = 800;
        ScreenHeight = 600;
    }
    void Write(const std::string& name, const std::string& source) const {
        folders->Put("script/" + name + ".scr", Fixture::ScriptBytes(source));
    }
    static std::string Path(const char* name) { return File_MakePath(PATH_SCRIPT, name); }

    // Fill draws of the last frame: the rectangles of flat quads.
    std::vector<RECT> FilledRects() const {
        std::vector<RECT> out;
        for (const Plat_NullDrawRecord& d : Null()->Draws()) {
            // Keeps only untextured quads already in screen coordinates, which is how the curtain
            // bars are drawn; textured pictures have another vertex format.
            if (d.fvf != (D3DFVF_XYZRHW | D3DFVF_DIFFUSE) || d.vertexCount != 4) continue;
            // With XYZRHW the position opens each vertex, so the first two floats are x and y in
            // pixels. Vertices 0 and 3 are opposite corners, enough to give the rectangle.
            const float* v0 = reinterpret_cast<const float*>(d.vertices.data());
            const float* v3 = reinterpret_cast<const float*>(d.vertices.data() + 3 * d.stride);
            out.push_back(RECT{static_cast<LONG>(v0[0]), static_cast<LONG>(v0[1]), static_cast<LONG>(v3[0]),
                               static_cast<LONG>(v3[1])});
        }
        return out;
    }
};

TEST_F(AdventureSceneTest, ScriptsPushAndPopTheGameMode) {
    // The label stands after "end", so a start at "top" has nothing left to run and the script
    // finishes in its first pass.
    Write("main", "end\n.label top 0\n");
    GameMode = GAMEMODE_TITLE;
    Adv.lineCount = 3;
    Adv.waitingClick = true;
    // The title mode goes on the stack here and comes back when the script ends below.
    ASSERT_TRUE(StartScript(Path("main").c_str(), "top"));
    EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE);
    EXPECT_EQ(Adventure_ModeStack(), (std::vector<int>{GAMEMODE_TITLE}));
    EXPECT_EQ(Adv.lineCount, -1); // a label starts a new page
    EXPECT_FALSE(Adv.waitingClick);
    EXPECT_DOUBLE_EQ(Adv.frameScale, 1.0);
    ScriptMachine.RunScripts(0.016f);
    EXPECT_FALSE(ScriptMachine.HasFrames());
    EXPECT_EQ(GameMode, GAMEMODE_TITLE);
    EXPECT_TRUE(Adventure_ModeStack().empty());
    // No file and no running script: nothing starts.
    EXPECT_FALSE(StartScript(nullptr, "top"));
}

TEST_F(AdventureSceneTest, AnExplicitEndOutsideTheAdventureReleasesTheScene) {
    ASSERT_EQ(MakeCapturePlane(0xFF000000), D3D_OK);
    Adv.windowShown = true;
    Adventure_ModeStack() = {GAMEMODE_BATTLE};
    GameMode = GAMEMODE_ADVENTURE;
    // The result tells whether the adventure goes on. Popping GAMEMODE_BATTLE gives false and
    // releases the scene; popping GAMEMODE_ADVENTURE further down gives true, and the last call,
    // with no mode left, gives false.
    EXPECT_FALSE(EndScript("x", true));
    EXPECT_EQ(GameMode, GAMEMODE_BATTLE);
    EXPECT_EQ(Scene.fade, nullptr);
    EXPECT_FALSE(Adv.windowShown);
    Adventure_ModeStack() = {GAMEMODE_ADVENTURE};
    EXPECT_TRUE(EndScript("x", true));
    EXPECT_FALSE(EndScript("x", false));
}

TEST_F(AdventureSceneTest, ResetGoesInItsOrderAndClearsTheState) {
    Write("main", "msg \"a\"\nend\n");
    ASSERT_TRUE(StartScript(Path("main").c_str(), nullptr));
    Backlog_Instance().Add("x");
    // Every value set from here on differs from its start-up value, so a field the reset skipped
    // would show.
    Adv.skipMode = Adv.skipForbidden = Adv.waitingClick = Adv.battleShown = true;
    Adv.waitMs = 300;
    Adv.blockingCount = 2;
    Adv.lineCount = 2;
    std::strcpy(Adv.speaker, "Ann");
    Adv.background.blendMode = 5;
    Adv.shake.timeLeft = Adv.curtain.timeLeft = 1;
    // ResetGame disposes of the controller and clears the pointer, so the test does not delete it.
    TitleCtrl = new TitleController();
    // Slot 20 keeps the system variables 0-8, which the reset reads back.
    std::vector<int32_t> system;
    // The slot holds 40 to 48 for variables 0 to 8.
    for (int32_t i = 0; i < 9; ++i)
        system.push_back(40 + i);
    Fixture::SaveFileSpec spec;
    spec.data = Fixture::SaveData(Fixture::StateBlock(system, 9, {"main"}), {0});
    folders->Put("save/save20.dat", Fixture::SaveFileBytes(spec));
    // With -1 in the machine, a value of 40 + i after the reset can only have come from the slot.
    for (uint32_t i = 0; i < 9; ++i)
        ScriptMachine.SetVar(i, -1);
    ResetGame();
    EXPECT_EQ(TitleCtrl, nullptr);
    EXPECT_FALSE(ScriptMachine.HasFrames());
    EXPECT_TRUE(Adventure_ModeStack().empty());
    EXPECT_EQ(GameMode, GAMEMODE_NONE);
    EXPECT_TRUE(Backlog_Instance().IsEmpty());
    // The battle is ended before the calls that reset its thinking and clear the party; the
    // comparison fixes that order.
    EXPECT_EQ(g_resetCalls,
              (std::vector<std::string>{"Battle_End", "BtlThinkReset", "BtlThinkClearParty()"}));
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(ScriptMachine.GetVar(i), 40 + static_cast<int32_t>(i)) << i;
    EXPECT_FALSE(Adv.skipMode || Adv.skipForbidden || Adv.waitingClick || Adv.battleShown);
    EXPECT_EQ(Adv.waitMs, 0);
    EXPECT_EQ(Adv.blockingCount, 0);
    // -1 is the start-up value that marks a new page, not 0.
    EXPECT_EQ(Adv.lineCount, -1);
    EXPECT_STREQ(Adv.speaker, "");
    EXPECT_EQ(Adv.background.blendMode, 1);
    EXPECT_EQ(Adv.shake.timeLeft, 0);
    EXPECT_EQ(Adv.curtain.timeLeft, 0);
}

// At shut-down the automatic slot is not read: a damaged one has nothing to
// say after the program's last line.
TEST_F(AdventureSceneTest, TheShutDownResetLeavesTheAutomaticSlotAlone) {
    Write("main", "end\n");
    ASSERT_TRUE(StartScript(Path("main").c_str(), nullptr));
    folders->Put("save/save20.dat", "damaged");
    // Cleared after the script has started, so any line found later comes from the reset.
    folders->ClearLog();
    ResetGame(RESET_FOR_SHUTDOWN);
    EXPECT_FALSE(ScriptMachine.HasFrames());
    EXPECT_EQ(GameMode, GAMEMODE_NONE);
    EXPECT_EQ(g_resetCalls,
              (std::vector<std::string>{"Battle_End", "BtlThinkReset", "BtlThinkClearParty()"}));
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(folders->Lines().empty()) << folders->Lines().front();
    // A new game's reset reads it, and says what is wrong with it.
    ResetGame();
    EXPECT_FALSE(folders->Lines().empty());
}

TEST_F(AdventureSceneTest, SavedModesComeBackAsTheLoadedGamesStack) {
    Write("main", "end\n");
    std::vector<uint8_t> data;
    // Nothing has been started, so the stack is empty and there is no game to save.
    EXPECT_FALSE(GetScriptData(data)); // no mode stack
    GameMode = GAMEMODE_TITLE;
    ASSERT_TRUE(StartScript(Path("main").c_str(), nullptr));
    ASSERT_TRUE(GetScriptData(data));
    const size_t size = data.size();
    // The block ends with the mode stack: a 32-bit count, low byte first, then one byte for each
    // mode. One mode makes five bytes.
    EXPECT_EQ(std::vector<uint8_t>(data.end() - 5, data.end()), (std::vector<uint8_t>{1, 0, 0, 0, 6}));
    // The extra byte shows that SetScriptData returns the end of its own part and not the end of
    // the buffer.
    data.push_back(0xAB); // what follows the modes
    // Both values are changed before loading to show that it sets them back: the music variable to
    // 0 and the menu's save entry to enabled.
    ScriptMachine.SetVar(SCRIPT_VAR_MUSIC, 4);
    Adv.menuSaveEnabled = false;
    const uint8_t* next = SetScriptData(data.data(), data.size());
    ASSERT_EQ(next, data.data() + size);
    // The stack held GAMEMODE_TITLE at the save but holds GAMEMODE_NONE after loading, so a loaded
    // game does not return to the title by popping it.
    EXPECT_EQ(Adventure_ModeStack(), (std::vector<int>{GAMEMODE_NONE}));
    EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE);
    EXPECT_EQ(ScriptMachine.GetVar(SCRIPT_VAR_MUSIC), 0);
    EXPECT_TRUE(Adv.menuSaveEnabled);

    // A count of 0, or one that runs past the data, is refused.
    std::vector<uint8_t> zero(data.begin(), data.begin() + static_cast<long>(size) - 5);
    zero.insert(zero.end(), {0, 0, 0, 0});
    EXPECT_EQ(SetScriptData(zero.data(), zero.size()), nullptr);
    std::vector<uint8_t> past(data.begin(), data.begin() + static_cast<long>(size) - 5);
    // The count claims nine modes but one byte follows, so reading them would run past the end.
    past.insert(past.end(), {9, 0, 0, 0, 1});
    EXPECT_EQ(SetScriptData(past.data(), past.size()), nullptr);
}

TEST_F(AdventureSceneTest, ShakeOffsetsShrinkWithTheTimeLeft) {
    // With the whole time left the strength of 10 applies in full. The range is half open, -10 to
    // 9, and 200 samples are taken because the offset varies from call to call.
    Adv.shake = ShakeState{10, 10, 1.0, 1.0};
    for (int i = 0; i < 200; ++i) {
        int x = 0, y = 0;
        Scene_ShakeOffset(&x, &y);
        EXPECT_GE(x, -10);
        EXPECT_LE(x, 9);
        EXPECT_GE(y, -10);
        EXPECT_LE(y, 9);
    }
    Adv.shake.timeLeft = 0;
    // Starting from 5 shows that the function writes zeros when no shake is running, rather than
    // leaving the caller's values.
    int x = 5, y = 5;
    Scene_ShakeOffset(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST_F(AdventureSceneTest, CurtainsCloseFromTheSidesOfAWideScreen) {
    ScreenWidth = 1280;
    ScreenHeight = 720;
    // The 4:3 frame in 720 lines is 720 * 800 / 600 = 960 wide. That leaves (1280 - 960) / 2 = 160
    // on each side, so the bars end at 160 and begin again at 1120.
    Adventure_ComputeFrame(1280, 720);
    Adv.curtain = CurtainState{0, 1}; // closed in
    Null()->ClearRecords();
    Adventure_DrawScene(SCENE_DRAW_FULL, 0);
    std::vector<RECT> bars = FilledRects();
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0].right, 160);
    EXPECT_EQ(bars[1].left, 1120);
    EXPECT_EQ(bars[1].right, 1280);

    // The frame spans 800x600: no bars at all.
    ScreenWidth = 800;
    ScreenHeight = 600;
    Adventure_ComputeFrame(800, 600);
    // The records still hold the two bars of the wide screen and would be counted again.
    Null()->ClearRecords();
    Adventure_DrawScene(SCENE_DRAW_FULL, 0);
    EXPECT_TRUE(FilledRects().empty());
}

TEST_F(AdventureSceneTest, TheSceneClearsAndDrawsTheBackgroundInsideTheFrame) {
    ScreenWidth = 1280;
    ScreenHeight = 720;
    Adventure_ComputeFrame(1280, 720);
    ASSERT_EQ(LoadBackground(nullptr), D3D_OK);
    Null()->ClearRecords();
    Adventure_DrawScene(SCENE_DRAW_FULL, 0);
    const auto& clears = Null()->Clears();
    // The first clear sets the whole target to the nearest depth, 0, and the second opens only the
    // frame to the farthest, 1. Under a less-or-equal depth test, pictures reaching past the frame
    // are then cut off at its sides.
    ASSERT_EQ(clears.size(), 2u);
    EXPECT_EQ(clears[0].flags, static_cast<DWORD>(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
    EXPECT_EQ(clears[0].z, 0.0f);
    EXPECT_EQ(clears[1].flags, static_cast<DWORD>(D3DCLEAR_ZBUFFER));
    EXPECT_EQ(clears[1].z, 1.0f);
    ASSERT_EQ(clears[1].rects.size(), 1u);
    EXPECT_EQ(clears[1].rects[0].left, 160);
    // The frame's right side would be 160 + 960 = 1120, so the rectangle is clipped to the back
    // buffer.
    EXPECT_EQ(clears[1].rects[0].right, 800); // the test's back buffer is 800 wide
    ASSERT_FALSE(Null()->Draws().empty());
    // The last draw must carry the background's own texture, which shows that it was drawn and not
    // just loaded.
    EXPECT_EQ(Null()->Draws().back().state.textures[0],
              static_cast<IDirect3DBaseTexture9*>(Scene.background->Texture->Texture));
}

TEST_F(AdventureSceneTest, CaptureFillsANewBackgroundFromTheBackBuffer) {
    ASSERT_EQ(SetStandPicture("x", -1), 0); // no sprite player: nothing stands
    // No background was loaded in this test, so the capture has to create the plane as well as
    // fill it.
    ASSERT_EQ(CaptureBackBuffer(nullptr), D3D_OK);
    ASSERT_NE(Scene.background, nullptr);
    char name[16];
    EXPECT_STREQ(Scene.background->GetName(name), "BASE");
}

} // namespace
