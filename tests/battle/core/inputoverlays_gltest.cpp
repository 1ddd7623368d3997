// What the player sees while giving orders, on the OpenGL device and read
// back: a harness battle at the player's input over the fixture board, with a
// unit's move range in two colours on the range panels, the cursor tile on
// an empty cell and the turn list's entries in their frame colours.
#include "tests/battle/core/BattleHarness.h"

#include <cstdlib>
#include <vector>

#include "battle/core/GridCursor.h"
#include "battle/core/InputControl.h"
#include "battle/core/TurnList.h"
#include "tests/engine/GlDevice.h"

namespace {

constexpr UINT kWidth = 400, kHeight = 300;
constexpr DWORD kNear = 0xFFFF0000, kFar = 0xFF00FF00;

int Distance(const GRIDPOINT& a, int32_t x, int32_t z) {
    return std::abs(a.x - x) + std::abs(a.z - z);
}

class InputOverlaysGlTest : public BattleHarness {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
        BattleHarness::SetUp();
        savedWidth = ScreenWidth;
        savedHeight = ScreenHeight;
        D3D_DestroyAll();
        window = GlDevice_Window("inputoverlays", kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(GlDevice_Create(window, kWidth, kHeight));
        ScreenWidth = static_cast<int>(kWidth);
        ScreenHeight = static_cast<int>(kHeight);
        ASSERT_EQ(D3DApp->Device->BeginScene(), D3D_OK);
    }
    void TearDown() override {
        if (!window) return;
        BattleHarness::TearDown();
        DestroyWindow(window);
        Plat_UseTestWindowBackend();
        ScreenWidth = savedWidth;
        ScreenHeight = savedHeight;
    }

    // The last frame the battle drew.
    std::vector<D3DCOLOR> Pixels() {
        IDirect3DDevice9* device = D3DApp->Device;
        EXPECT_EQ(device->EndScene(), D3D_OK);
        std::vector<D3DCOLOR> pixels = GlDevice_BackBufferPixels(kWidth, kHeight);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        return pixels;
    }
    // The pixel at the middle of a board cell.
    D3DCOLOR AtCell(const std::vector<D3DCOLOR>& pixels, int32_t x, int32_t z) {
        BATTLESYSTEM* battle = B();
        const D3DXVECTOR3 world = battle->grid.CellCenterFlat(GRIDPOINT{x, z, 0});
        D3DXVECTOR3 screen;
        battle->view.Project(&screen, &world);
        if (!(screen.x >= 0 && screen.y >= 0 && screen.x < kWidth && screen.y < kHeight)) {
            ADD_FAILURE() << "cell " << x << "," << z << " off screen";
            return 0xDEAD;
        }
        return At(pixels, screen.x, screen.y);
    }
    static D3DCOLOR At(const std::vector<D3DCOLOR>& pixels, float x, float y) {
        return pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
    }

    HWND window = nullptr;
    int savedWidth = 0, savedHeight = 0;
};

// Whether one channel stands well above the other two. Range panels add
// their colour to the ground through a ring wave running out from the unit,
// at least a fifth of it.
::testing::AssertionResult Dominant(D3DCOLOR c, int channel) {
    const int v[3] = {RedOf(c), GreenOf(c), BlueOf(c)};
    for (int i = 0; i < 3; ++i)
        if (i != channel && v[channel] < v[i] + 40)
            return ::testing::AssertionFailure() << std::hex << c << " has no leading channel " << channel;
    return ::testing::AssertionSuccess();
}

TEST_F(InputOverlaysGlTest, RangePanelsTheCursorTileAndTheTurnListShowOverTheBoard) {
    std::vector<std::string> texts = Harness::Texts();
    texts[7] = "bttex07";   // the panel's sheet
    texts[10] = "btcursor"; // the cursor tile of kind 1
    WriteTables(texts);
    // The camera far enough back for the whole board.
    WriteField("@camera 0 0 0 30 40 200\n@light 0 0 0 0 0\n@shadow 4 0\n");
    // A dark ground, so that what is drawn over it stands out.
    folders->Put("mesh/map/field01.x", SceneXText({FlatQuad(-25, -20, 25, 20, 0, "dark.png")}));
    PutPng("mesh/map/dark.png", 8, 8, 0xFF404040);
    PutPng("bmp/bttex07.png", 256, 256, 0xFFFFFFFF);
    PutPng("bmp/btcursor.png", 8, 8, 0xFF0000FF);
    WriteUnits({Harness::Unit(3, "Ann", 2, 3), Harness::Unit(4, "Orc", 7, 3, UNITFLAG_ENEMY)});
    ASSERT_TRUE(StartFromScript());
    // Cells next to a unit answer the near colour, two away the far one;
    // every cell is of kind 1 for the cursor.
    BattleSeam.BtlThinkGetCellInfo = [](int, int32_t x, int32_t z, int32_t number, const UNITCTRL*, int,
                                        DWORD* colour) {
        BTLUNIT* unit = Battle_Get()->FindUnit(number);
        const int d = unit ? Distance(unit->GetCell(), x, z) : 9;
        if (colour && d >= 1 && d <= 2) *colour = d == 1 ? kNear : kFar;
        return d <= 2 ? 1 : 0;
    };
    BattleSeam.BtlThinkGetCellKind = [](int, int32_t, int32_t, int32_t, const UNITCTRL*) { return 1; };
    ASSERT_TRUE(FramesUntil([] { return Kind() == CONTROLKIND_INPUT; }));
    BATTLESYSTEM* battle = B();
    Fixture::FakeUnit* ann = UnitNamed("Ann");
    Fixture::FakeUnit* orc = UnitNamed("Orc");
    orc->allegiance = 4;
    auto* input = static_cast<INPUTCONTROL*>(battle->GetControl());
    ASSERT_TRUE(input->ShowUnitRange(ann->GetUnitNumber()));
    battle->cursor.SetCell(GRIDPOINT{5, 6, 0}, true);
    battle->panel.UpdateCursorInfo();
    battle->panel.RefreshTurnList();
    Frame();
    ASSERT_EQ(battle->cursor.GetCell().x, 5);
    ASSERT_EQ(battle->cursor.GetKind(), 1);
    const std::vector<D3DCOLOR> pixels = Pixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);

    const D3DCOLOR ground = AtCell(pixels, 5, 0);
    struct Case {
        int32_t x, z;
        int channel; // -1: the bare ground
        const char* what;
    };
    const Case cases[] = {
        {1, 3, 0, "next to Ann: the near colour"},
        {2, 4, 0, "next to Ann: the near colour"},
        {3, 3, 0, "next to Ann: the near colour"},
        {2, 2, 0, "next to Ann: the near colour"},
        {0, 3, 1, "two from Ann: the far colour"},
        {3, 4, 1, "two from Ann: the far colour"},
        {2, 5, 1, "two from Ann: the far colour"},
        {3, 2, 1, "two from Ann: the far colour"},
        {5, 6, 2, "the cursor tile"},
        {5, 0, -1, "out of range"},
        {5, 3, -1, "three from Ann: out of range"},
    };
    for (const Case& c : cases) {
        const D3DCOLOR got = AtCell(pixels, c.x, c.z);
        if (c.channel < 0)
            EXPECT_TRUE(GlDevice_Near(got, ground, 6)) << c.what;
        else
            EXPECT_TRUE(Dominant(got, c.channel)) << c.what << " at " << c.x << "," << c.z;
    }

    // The turn list at the top right: Ann's entry first in the party's frame
    // colour, then the Orc's in the enemy's; the white gauge panel covers
    // each frame's right half.
    const TURNLIST& list = battle->panel.GetTurnList();
    const std::vector<TURNLISTENTRY>& entries = list.GetEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].unit, ann);
    const float s = list.GetLayout().scale;
    EXPECT_FLOAT_EQ(s, 0.5f) << "300 pixels high";
    for (size_t i = 0; i < entries.size(); ++i) {
        const TURNLISTENTRY& e = entries[i];
        const D3DCOLOR frame = TurnList_FrameColour(e.unit->GetAllegiance()) & 0xFFFFFF;
        EXPECT_TRUE(GlDevice_Near(At(pixels, e.position.x + 8 * s, e.circleY), frame, 8)) << "frame " << i;
        const float panelX = list.GetLayout().gaugePanel.dstX;
        EXPECT_TRUE(GlDevice_Near(At(pixels, panelX + 4 * s, e.position.y + 44 * s), 0xFFFFFF, 8))
            << "gauge panel " << i;
    }
    EXPECT_FALSE(GlDevice_Near(At(pixels, entries[0].position.x + 8 * s, entries[0].circleY),
                               At(pixels, entries[1].position.x + 8 * s, entries[1].circleY), 30))
        << "the two sides' frames differ";
}

} // namespace
