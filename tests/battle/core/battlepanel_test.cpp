// The battle panel: its input trackers, and a loaded battle whose panel is
// driven through the input devices: cell clicks inside and outside the
// range, Enter, cancel against a camera drag, the cursor keys with a turned
// camera, the wheel and the facing arrows.
#include "tests/battle/core/BattleHarness.h"

#include <set>

#include "battle/core/BattlePanel.h"
#include "battle/core/GridCursor.h"
#include "engine/media/DIApplication.h"
#include "platform/dinput/script.h"
#include "platform/win32/input.h"

namespace {

using Harness::Unit;

// DirectInput key codes, used directly as indices into DIApp->keys. The arrow codes contain 0x80
// themselves, which has nothing to do with the 0x80 stored there for a key that is down.
constexpr int kEnter = 0x1C, kEscape = 0x01, kUp = 0xC8, kLeft = 0xCB, kRight = 0xCD, kDown = 0xD0;
constexpr int kTab = 0x0F, kShift = 0x2A;

// The sound watch is a plain function pointer without a context argument, so it reaches the
// fixture's list through this global. It is null outside a BattlePanelTest, and WatchSound then
// drops the name.
std::vector<std::string>* g_sounds = nullptr;
void WatchSound(const char* name) {
    if (g_sounds) g_sounds->push_back(name);
}

// The input device with nothing attached: the tests set its state directly.
class Devices {
  public:
    // Both repeat times are fixed here because the trackers read them from DIApp and the tests
    // below count steps against them.
    Devices() {
        Plat_DInputUseScripted();
        DI_Create(nullptr);
        if (DIApp) {
            DIApp->repeatDelay = 0.5;
            DIApp->repeatInterval = 0.1;
        }
    }
    ~Devices() { DI_Destroy(); }
    // The state stays until it is written again, so a test has to release what it pressed. DIApp
    // is used unchecked: a Devices object must be alive.
    static void Key(int code, bool down) { DIApp->keys[code] = down ? 0x80 : 0; }
    static void Button(int button, bool down) { DIApp->mouseState.rgbButtons[button] = down ? 0x80 : 0; }
};

TEST(PanelTrackersTest, APressCountsOnlyAfterTheButtonWasSeenUp) {
    struct Case {
        const char* name;
        std::vector<int> input; // 1 down, 0 up, -1 soft reset, -2 hard reset
        // One result per input: 3 for the press, 2 while held, 1 for the release, 0 for nothing.
        // After a reset it is Last() that is recorded.
        std::vector<int32_t> results;
    };
    // The two resets differ only while the button is up: after a soft one the next press counts at
    // once (0, 0, 3), after a hard one the button must first be seen up again. While it is held,
    // both swallow the rest of that press, its release included.
    const Case cases[] = {
        {"held from the start", {1, 1, 0}, {0, 0, 0}},
        {"press, hold, release", {0, 1, 1, 0, 0}, {0, 3, 2, 1, 0}},
        {"hard reset while held", {0, 1, -2, 1, 0, 1}, {0, 3, 0, 0, 0, 3}},
        {"soft reset while held", {0, 1, -1, 1, 0, 1}, {0, 3, 0, 0, 0, 3}},
        {"hard reset while up", {0, -2, 1, 0, 1}, {0, 0, 0, 0, 3}},
        {"soft reset while up", {0, -1, 1}, {0, 0, 3}},
    };
    for (const Case& c : cases) {
        // A new tracker has not seen the button up yet, so a button held from the start gives no
        // press and no release.
        PRESSTRACKER t;
        std::vector<int32_t> got;
        for (int in : c.input) {
            if (in < 0) {
                t.Reset(in == -2);
                got.push_back(t.Last());
            } else {
                got.push_back(t.Update(in == 1));
            }
        }
        EXPECT_EQ(got, c.results) << c.name;
    }
}

TEST(PanelTrackersTest, RepeatWaitsTheDelayThenTheInterval) {
    Devices devices;
    REPEATTRACKER t;
    // Set after Devices, whose constructor writes 0.1. With 0.25 and steps of 0.125 the sums are
    // exact in binary, so no rounding can shift a repeat by a step.
    DIApp->repeatInterval = 0.25;
    t.Update(false, 0.125);
    std::vector<int32_t> got;
    // The press itself adds nothing to the delay. Updates two to five add 4 * 0.125 = 0.5, so the
    // fifth gives the first 4; the seventh and ninth follow 0.25 apart.
    for (int i = 0; i < 9; ++i)
        got.push_back(t.Update(true, 0.125));
    got.push_back(t.Update(false, 0.125));
    // Delay 0.5: the fourth held step reaches it; then every second step.
    EXPECT_EQ(got, (std::vector<int32_t>{3, 2, 2, 2, 4, 2, 4, 2, 4, 1}));
    t.Update(true, 0.1);
    t.Reset(true);
    EXPECT_EQ(t.Update(true, 1.0), 0) << "after a hard reset the held key waits for its release";
}

TEST(PanelTrackersTest, TheDirectionIsChosenOnlyWhenItIsUnambiguous) {
    Devices devices;
    struct Case {
        bool l, u, r, d;
        int32_t direction;
    };
    // Directions count 0 up, 1 left, 2 down, 3 right, the same numbers the panel's arrows use. Two
    // keys that go down together still give a press, but with direction -1.
    const Case cases[] = {
        {true, false, false, false, 1}, {false, true, false, false, 0}, {false, false, true, false, 3},
        {false, false, false, true, 2}, {true, true, false, false, -1}, {false, true, false, true, -1},
        {false, false, true, true, -1}, {false, true, true, false, -1},
    };
    for (const Case& c : cases) {
        DIRREPEATTRACKER t;
        t.Update(false, false, false, false, 0);
        EXPECT_EQ(t.Update(c.l, c.u, c.r, c.d, 0), TRACK_PRESS);
        EXPECT_EQ(t.Direction(), c.direction) << c.l << c.u << c.r << c.d;
    }
    // A held direction stays while its key is down, whatever joins it.
    DIRREPEATTRACKER t;
    t.Update(false, false, false, false, 0);
    t.Update(true, false, false, false, 0);
    // Up joins while left is held: the direction stays 1, where the same two keys pressed in one
    // step would give -1.
    t.Update(true, true, false, false, 0.1);
    EXPECT_EQ(t.Direction(), 1);
    EXPECT_EQ(t.Update(false, false, false, false, 0), TRACK_RELEASE);
    EXPECT_EQ(t.Direction(), -1);
}

// ---- A loaded battle with the panel shown.

// A control that keeps the battle still and records the commands.
class StillControl : public CONTROLSYSTEM {
  public:
    using CONTROLSYSTEM::CONTROLSYSTEM;
    int32_t GetKind() const override { return 99; }
    const char* GetName() const override { return "STILL"; }
    // Takes nothing from the panel's queue, so the commands are still there when Kinds pops them.
    bool OnChannel1(const FRAMEMESSAGE*) override { return true; }
};

// Cells with x >= 5 are out of range.
class HalfQuery : public RANGEQUERY {
  public:
    // Only x is tested. The off-board cell (-1, -1) is therefore out of range through its x.
    bool IsInRange(const GRIDPOINT& c) override { return c.x >= 0 && c.x < 5; }
    int32_t GetCellKind(const GRIDPOINT& c) override { return IsInRange(c) ? 1 : 2; }
    // The cell is appended whatever the colour. Outside column 1 a non-empty list thus comes with
    // the colour 0, which stands for no area.
    DWORD GetAffectedCells(const GRIDPOINT& c, std::vector<GRIDPOINT>* out) override {
        out->push_back(c);
        return c.x == 1 ? 0xC0FFFF00 : 0;
    }
};

class BattlePanelTest : public BattleHarness {
  protected:
    // The order matters: the battle must have started before B() is fetched, and the devices must
    // exist before the first frame that reads them. The sound watch is set before the start, so
    // start-up sounds land in the list and are cleared at the end.
    void SetUp() override {
        BattleHarness::SetUp();
        g_sounds = &sounds;
        Battle_InterfaceSoundWatch = WatchSound;
        WriteUnits({Unit(1, "Ash", 2, 3), Unit(2, "Birch", 6, 3, UNITFLAG_ENEMY)});
        ASSERT_TRUE(StartFromScript());
        devices = std::make_unique<Devices>();
        battle = B();
        battle->SetControl(new StillControl(battle), false);
        Frame();
        Mouse(-50, -50); // off the screen: no cell under it
        BTLPANEL& panel = battle->panel;
        panel.Show(true, &query);
        // Drops whatever the start or showing the panel queued, so that a test finds only its own
        // commands.
        panel.ClearCommands();
        Frame();
        sounds.clear();
    }
    // The watch goes before the base class takes the battle down, so sounds played during that are
    // not recorded.
    void TearDown() override {
        devices.reset();
        Battle_InterfaceSoundWatch = nullptr;
        g_sounds = nullptr;
        BattleHarness::TearDown();
    }
    static void Mouse(int x, int y) { SetCursorPos(x, y); }
    // Refreshes the cursor information at once, so a test can read the kind and the range panels
    // without running a frame.
    void Cell(int32_t x, int32_t z) {
        battle->cursor.SetCell(GRIDPOINT{x, z, 0}, true);
        battle->panel.UpdateCursorInfo();
    }
    // Empties the queue as it reads: a second call returns only what was queued since the first.
    std::vector<int32_t> Kinds() {
        std::vector<int32_t> kinds;
        BTLCOMMAND c;
        while (battle->panel.PopCommand(&c, true))
            kinds.push_back(c.kind);
        return kinds;
    }

    std::unique_ptr<Devices> devices;
    BATTLESYSTEM* battle = nullptr;
    HalfQuery query;
    std::vector<std::string> sounds;
};

TEST_F(BattlePanelTest, ALeftClickChoosesACellOnlyWhenPressAndReleaseMeetInRange) {
    struct Case {
        const char* name;
        GRIDPOINT press, release;
        std::vector<int32_t> kinds;
        std::vector<std::string> sounds;
    };
    // A refused click still differs by its reason: outside the range it sends a command with the
    // sound, while a release on another cell gives the sound alone, even though (1, 1) and (2, 1)
    // are both in range.
    const Case cases[] = {
        {"same cell in range", {1, 1, 0}, {1, 1, 0}, {BTLCOMMAND_CELL}, {}},
        {"outside the range", {7, 1, 0}, {7, 1, 0}, {BTLCOMMAND_OUTSIDE}, {"se003"}},
        {"moved to another cell", {1, 1, 0}, {2, 1, 0}, {}, {"se003"}},
        {"off the board", {-1, -1, 0}, {-1, -1, 0}, {BTLCOMMAND_OUTSIDE}, {"se003"}},
    };
    for (const Case& c : cases) {
        sounds.clear();
        // The press cell must be set before the frame that sees the button go down. The release
        // cell is set while the button is still held and gets a frame of its own before the button
        // goes up.
        Cell(c.press.x, c.press.z);
        Devices::Button(0, true);
        Frame();
        Cell(c.release.x, c.release.z);
        Frame();
        Devices::Button(0, false);
        Frame();
        EXPECT_EQ(Kinds(), c.kinds) << c.name;
        EXPECT_EQ(sounds, c.sounds) << c.name;
    }
}

TEST_F(BattlePanelTest, EnterChoosesTheCursorCellOrIsRefused) {
    struct Case {
        GRIDPOINT cell;
        std::vector<int32_t> kinds;
        std::vector<std::string> sounds;
    };
    // Unlike a click, Enter outside the range queues no BTLCOMMAND_OUTSIDE; there is only the
    // sound.
    const Case cases[] = {
        {{3, 2, 0}, {BTLCOMMAND_CELL}, {}},
        {{8, 2, 0}, {}, {"se003"}},
        {{-1, -1, 0}, {}, {"se003"}},
    };
    for (const Case& c : cases) {
        sounds.clear();
        Cell(c.cell.x, c.cell.z);
        Devices::Key(kEnter, true);
        // Two frames with the key down, yet one command is expected: holding Enter does not choose
        // again.
        Frame();
        Frame();
        Devices::Key(kEnter, false);
        Frame();
        EXPECT_EQ(Kinds(), c.kinds) << c.cell.x;
        EXPECT_EQ(sounds, c.sounds) << c.cell.x;
    }
}

TEST_F(BattlePanelTest, ARightClickCancelsAndARightDragTurnsTheCamera) {
    Mouse(400, 300);
    Frame();
    Devices::Button(1, true);
    Frame();
    Devices::Button(1, false);
    Frame();
    EXPECT_EQ(Kinds(), std::vector<int32_t>{BTLCOMMAND_CANCEL});

    const float yaw = battle->camera.yaw.GetCurrent();
    Devices::Button(1, true);
    Frame();
    Mouse(420, 300); // 20 pixels: a drag
    Frame();
    // Only this second move turns the camera: 456 - 420 = 36 pixels, or 36 / 360 = 0.1 of yaw. The
    // first 20 pixels merely start the drag and are not made up for.
    Mouse(456, 300);
    Frame();
    Devices::Button(1, false);
    Frame();
    EXPECT_TRUE(Kinds().empty()) << "a drag is no cancel";
    EXPECT_NEAR(battle->camera.yaw.GetCurrent(), yaw + 36.0f / 360.0f, 1e-4);
}

TEST_F(BattlePanelTest, ADragOfEightPixelsHidesTheCursorUntilItEnds) {
    BTLCURSOR& cursor = battle->cursor;
    // Visibility is a count, so it is raised until the cursor shows. The single hide made by the
    // drag is then enough to make it invisible.
    while (!cursor.IsVisible())
        cursor.SetVisible(true);
    const int32_t count = cursor.GetVisibleCount();
    DRAGTRACKER drag(&cursor);
    drag.Update(false, 0, 0);
    EXPECT_EQ(drag.Update(true, 100, 100), TRACK_PRESS);
    EXPECT_EQ(drag.Update(true, 105, 105), TRACK_HELD) << "7.07 pixels";
    EXPECT_TRUE(cursor.IsVisible());
    // The distance is taken from the press point (100, 100), not from the last position: (105,
    // 105) to (108, 100) would be only 5.83 pixels.
    EXPECT_EQ(drag.Update(true, 108, 100), TRACK_REPEAT) << "8 pixels start the drag";
    EXPECT_TRUE(drag.IsDragging());
    EXPECT_FALSE(cursor.IsVisible());
    EXPECT_EQ(drag.Update(true, 108, 100), TRACK_REPEAT);
    // The deltas are against the previous step, (108, 100), hence 2 and -1. A step without
    // movement, as before this one, gives TRACK_REPEAT instead.
    EXPECT_EQ(drag.Update(true, 110, 99), TRACK_DRAG);
    EXPECT_EQ(drag.DeltaX(), 2);
    EXPECT_EQ(drag.DeltaY(), -1);
    EXPECT_EQ(drag.Update(false, 110, 99), TRACK_RELEASE);
    // Until EndOfStep the release can still be told apart from that of a plain click.
    EXPECT_TRUE(drag.IsDragging()) << "the drag ends at the end of the step";
    drag.EndOfStep();
    EXPECT_FALSE(drag.IsDragging());
    EXPECT_EQ(cursor.GetVisibleCount(), count);
    // A hard reset ends a drag too.
    drag.Update(true, 0, 0);
    drag.Update(true, 50, 0);
    EXPECT_FALSE(cursor.IsVisible());
    // No EndOfStep follows here: the reset itself must give back the one hide, or the cursor's
    // count would stay one too low.
    drag.Reset(true);
    EXPECT_EQ(cursor.GetVisibleCount(), count);
}

TEST_F(BattlePanelTest, CancelDuringAPendingLeftPressOnlyDropsThePress) {
    Cell(1, 1);
    Devices::Button(0, true);
    Frame();
    // Escape uses itself up on the pending press: neither it nor the later release of the button
    // queues a command. The second Escape finds no press pending and does cancel.
    Devices::Key(kEscape, true);
    Frame();
    Devices::Key(kEscape, false);
    Frame();
    Devices::Button(0, false);
    Frame();
    EXPECT_TRUE(Kinds().empty());
    Devices::Key(kEscape, true);
    Frame();
    Devices::Key(kEscape, false);
    Frame();
    EXPECT_EQ(Kinds(), std::vector<int32_t>{BTLCOMMAND_CANCEL});
}

TEST_F(BattlePanelTest, TheUpKeyMovesTheCursorAsItLooksOnScreen) {
    BTLCAMERA& cam = battle->camera;
    // Yaw 0: up goes towards world +z, which is the row above. A quarter
    // turn: towards world +x, the next column.
    const struct {
        float yaw;
        GRIDPOINT expected;
    } cases[] = {{0.0f, {3, 2, 0}}, {1.5707964f, {4, 3, 0}}};
    for (const auto& c : cases) {
        cam.JumpAngles(c.yaw, cam.pitch.GetCurrent(), cam.distance.GetCurrent());
        Cell(3, 3);
        Devices::Key(kUp, true);
        Frame();
        Devices::Key(kUp, false);
        Frame();
        EXPECT_EQ(battle->cursor.GetCell().x, c.expected.x) << c.yaw;
        EXPECT_EQ(battle->cursor.GetCell().z, c.expected.z) << c.yaw;
    }
    // Shift with an arrow key turns the camera instead.
    Cell(3, 3);
    const float yaw = cam.yaw.GetCurrent();
    Devices::Key(kShift, true);
    Devices::Key(kLeft, true);
    Frame();
    Devices::Key(kLeft, false);
    Devices::Key(kShift, false);
    Frame();
    EXPECT_EQ(battle->cursor.GetCell().x, 3);
    // One frame with both keys down turns by 3.0 / 60 = 0.05; the frame after the release adds
    // nothing.
    EXPECT_NEAR(cam.yaw.GetCurrent(), yaw + 3.0f / 60.0f, 1e-4);
}

TEST_F(BattlePanelTest, TabWalksTheTurnListAndShiftTabWrapsBackwards) {
    battle->panel.RefreshTurnList();
    std::vector<BTLUNIT*> units;
    battle->panel.GetTurnUnits(&units);
    ASSERT_EQ(units.size(), 2u);
    // Returns the unit under the cursor after one Tab, which shows where the cursor went. The
    // second frame, with the keys up, is needed for the next press to count.
    auto press = [&](bool shift) {
        Devices::Key(kShift, shift);
        Devices::Key(kTab, true);
        Frame();
        Devices::Key(kTab, false);
        Devices::Key(kShift, false);
        Frame();
        return battle->FindUnitAt(battle->cursor.GetCell(), UNITFILTER(), 0);
    };
    const GRIDPOINT first = units[0]->GetCell();
    Cell(first.x, first.z);
    EXPECT_EQ(press(true), units[1]) << "from the first entry back to the last";
    EXPECT_EQ(press(false), units[0]) << "from the last entry on to the first";
    Cell(0, 0); // no unit: Tab starts at the first entry
    EXPECT_EQ(press(false), units[0]);
    Cell(0, 0);
    EXPECT_EQ(press(true), units[1]);
}

TEST_F(BattlePanelTest, TheCursorInformationShowsTheKindAndTheAffectedArea) {
    Cell(1, 0);
    EXPECT_EQ(battle->cursor.GetKind(), 1);
    EXPECT_EQ(battle->cursor.PanelCount(), 1u) << "the area preview is range panel 0";
    Cell(6, 0);
    EXPECT_EQ(battle->cursor.GetKind(), 2);
    // No area: panel 0 is made again, empty.
    EXPECT_EQ(battle->cursor.PanelCount(), 1u);
    // Hiding also puts the default query back, so the panel no longer refers to the fixture's own.
    battle->panel.Hide(true);
    EXPECT_EQ(battle->cursor.PanelCount(), 0u);
    EXPECT_EQ(battle->panel.GetRangeQuery(), BTLPANEL::DefaultRangeQuery());
}

TEST_F(BattlePanelTest, HidingStopsInputAndEmptiesTheQueue) {
    battle->panel.PushCommand(BTLCOMMAND{BTLCOMMAND_CANCEL});
    battle->panel.Hide(true);
    EXPECT_FALSE(battle->panel.HasCommands());
    // A cell in range, where Enter would send a command if the panel were still shown.
    Cell(1, 1);
    Devices::Key(kEnter, true);
    Frame();
    Devices::Key(kEnter, false);
    Frame();
    EXPECT_TRUE(Kinds().empty());
    EXPECT_TRUE(sounds.empty());
    BTLCOMMAND empty;
    // Preset to another value, so the check below proves that a failed pop writes BTLCOMMAND_NONE.
    empty.kind = 5;
    EXPECT_FALSE(battle->panel.PopCommand(&empty, true));
    EXPECT_EQ(empty.kind, BTLCOMMAND_NONE);
}

TEST_F(BattlePanelTest, TheArrowsLieTwoAwayInTheFourDirections) {
    BTLPANEL& panel = battle->panel;
    panel.SetArrowPosition(D3DXVECTOR3(1, 2, 3));
    // From (1, 2, 3): z + 2 = 5, x - 2 = -1, z - 2 = 1, x + 2 = 3, with y unchanged. Direct3D
    // matrices keep the translation in their fourth row, _41 to _43.
    const D3DXVECTOR3 expected[4] = {{1, 2, 5}, {-1, 2, 3}, {1, 2, 1}, {3, 2, 3}};
    for (int i = 0; i < 4; ++i) {
        const D3DXMATRIX& m = panel.GetArrowTransform(i);
        EXPECT_NEAR(m._41, expected[i].x, 1e-5) << i;
        EXPECT_NEAR(m._42, expected[i].y, 1e-5) << i;
        EXPECT_NEAR(m._43, expected[i].z, 1e-5) << i;
    }
}

TEST_F(BattlePanelTest, AKeyPicksTheFacingAndConfirmSendsIt) {
    BTLPANEL& panel = battle->panel;
    panel.Show(false, nullptr);
    panel.EnableDirectionChoice(true);
    battle->camera.JumpAngles(0, battle->camera.pitch.GetCurrent(), battle->camera.distance.GetCurrent());
    Frame();
    Devices::Key(kRight, true);
    Frame();
    Devices::Key(kRight, false);
    Frame();
    EXPECT_EQ(panel.GetHighlightedDirection(), 3);
    EXPECT_EQ(sounds, std::vector<std::string>{"se001"});
    Devices::Key(kDown, true);
    Frame();
    // Down is released in the same frame that sees Enter pressed. The chosen facing must outlast
    // its key for the command to carry 2.
    Devices::Key(kDown, false);
    Devices::Key(kEnter, true);
    Frame();
    Devices::Key(kEnter, false);
    Frame();
    BTLCOMMAND c;
    ASSERT_TRUE(panel.PopCommand(&c, true));
    EXPECT_EQ(c.kind, BTLCOMMAND_DIRECTION);
    EXPECT_EQ(c.direction, 2);
}

TEST_F(BattlePanelTest, TheWheelZoomsWithinTheCameraLimits) {
    BTLCAMERA& cam = battle->camera;
    cam.JumpAngles(cam.yaw.GetCurrent(), cam.pitch.GetCurrent(), 120.0f);
    const float before = cam.distance.GetCurrent();
    // 0x20A is WM_MOUSEWHEEL, with the wheel delta in the high word of wParam; 120 is one notch.
    // OnChannel2 returns false for a message it has used up and true for one it lets through, such
    // as the mouse move 0x200 below.
    WINDOWMESSAGE m{nullptr, 0x20A, static_cast<WPARAM>(static_cast<uint32_t>(120) << 16), 0};
    EXPECT_FALSE(battle->panel.OnChannel2(&m));
    EXPECT_LT(cam.distance.GetCurrent(), before);
    m.wParam = 0;
    EXPECT_FALSE(battle->panel.OnChannel2(&m)) << "a zero delta is eaten";
    m.message = 0x200;
    EXPECT_TRUE(battle->panel.OnChannel2(&m));
    for (int i = 0; i < 500; ++i) {
        // 0xFF88 read as a signed 16-bit number is -120, one notch the other way. 500 of them run
        // well into the limit.
        m = WINDOWMESSAGE{nullptr, 0x20A, static_cast<WPARAM>(static_cast<uint32_t>(0xFF88) << 16), 0};
        battle->panel.OnChannel2(&m);
    }
    // The larger of the two distances is the far limit, whichever of the two records holds it.
    EXPECT_FLOAT_EQ(cam.distance.GetCurrent(),
                    std::max(battle->fieldEnv.CameraMin.Distance, battle->fieldEnv.CameraMax.Distance));
}

} // namespace
