// The unit marks and the pop-up counters on the OpenGL device, read back: a
// red mark over one unit and a blue one over the other, each centred above
// its unit's anchor, and a green pop-up number at the top right.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "tests/battle/core/BattleGlScene.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/BattleFakes.h"
#include "tests/fixtures/BattleTables.h"
#include "tests/fixtures/ImageWriter.h"

namespace {

constexpr UINT kWidth = 640, kHeight = 480;

// A unit whose marks hang over a fixed world point.
class AnchoredUnit : public Fixture::FakeUnit {
  public:
    AnchoredUnit(int32_t number, const std::string& name, const D3DXVECTOR3& anchor)
        : FakeUnit(number, name), anchor(anchor) {}
    D3DXVECTOR3* GetDisplayAnchor(D3DXVECTOR3* out) override { return &(*out = anchor); }
    D3DXVECTOR3 anchor;
};

// Units stand at (values 3, 4) in world x and z, 2 above the ground.
BTLUNIT* MakeAnchoredUnit(BATTLESYSTEM* battle, const Battle::FieldInfo* record, int32_t,
                          const Battle::BTMAP_RECORD*, std::ostringstream*) {
    auto* unit = new AnchoredUnit(
        battle->NewUnitNumber(record->id), std::string(Battle::FieldText(record->name)),
        D3DXVECTOR3(static_cast<float>(record->values[3]), 2, static_cast<float>(record->values[4])));
    unit->info.id = record->id;
    return unit;
}

uint32_t Word(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

// The icon sheet: the cell of mark 0 red, everything else blue.
std::vector<uint8_t> IconSheet() {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x) {
            const bool red = x < 24 && y < 24;
            rgba.insert(rgba.end(), {static_cast<uint8_t>(red ? 0xFF : 0), 0,
                                     static_cast<uint8_t>(red ? 0 : 0xFF), 0xFF});
        }
    return WritePngRgba(256, 128, rgba);
}

TEST(UnitMarksGlTest, MarksOverTwoUnitsAndAPopUpCounter) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    BattleGlScene scene("unitmarks_gl", kWidth, kHeight);
    scene.folders.Put("bmp/bttex01.png", IconSheet());
    scene.folders.Put("bmp/popnum.png", WritePngSolid(512, 512, 0xFF00FF00));
    std::vector<std::string> texts(14);
    texts[13] = "popnum";
    ASSERT_TRUE(Fixture::WriteDataFile(scene.folders.Prog(), "BtText.dat", Fixture::TextImage(texts)));
    Fixture::ReloadBattleTables();
    ASSERT_TRUE(scene.Open("unitmarks", 0.9f, 50));
    BATTLESYSTEM* battle = scene.battle.get();

    BattleSeam.CreateUnit = MakeAnchoredUnit;
    auto* ann =
        static_cast<AnchoredUnit*>(battle->AddUnit(Fixture::FieldRecord(3, 0, "Ann", {1, 0, 0, -8, 0})));
    auto* orc =
        static_cast<AnchoredUnit*>(battle->AddUnit(Fixture::FieldRecord(4, 0, "Orc", {2, 0, 0, 8, 0})));
    ASSERT_TRUE(ann && orc);
    ann->words[50] = Word(1.0f); // mark 0, red
    orc->words[51] = Word(1.0f); // mark 1, blue

    battle->popups.Attach(&battle->dispatcher);
    battle->marks.Attach(&battle->dispatcher);
    battle->marks.EnableGroupB(true);
    battle->panel.SetInputEnabled(true);
    battle->marks.Refresh(nullptr, true, false);
    battle->popups.ResetQueues();
    battle->popups.counter[0].Show(12);
    FRAMEMESSAGE step;
    step.stepLength = step.frameTime = 1.0 / 60;
    step.timeRuns = true;
    for (int i = 0; i < 20; ++i)
        battle->dispatcher.FireChannel1(&step);

    const std::vector<D3DCOLOR> pixels = scene.DrawFrame();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
    auto px = [&](float x, float y) {
        return pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
    };

    struct Row {
        AnchoredUnit* unit;
        D3DCOLOR colour;
    } rows[] = {{ann, 0xFF0000}, {orc, 0x0000FF}};
    for (const Row& row : rows) {
        const UNITMARKRECORD* r = battle->marks.Find(row.unit);
        ASSERT_NE(r, nullptr);
        EXPECT_FLOAT_EQ(r->alpha, 1.0f);
        D3DXVECTOR3 anchor, screen;
        row.unit->GetDisplayAnchor(&anchor);
        battle->view.Project(&screen, &anchor);
        EXPECT_FLOAT_EQ(r->screenPoint.x, screen.x);
        EXPECT_LT(r->screenPoint.y, screen.y) << "above the anchor";
        const float x = r->screenPoint.x, y = r->screenPoint.y;
        ASSERT_TRUE(x > 30 && x < kWidth - 30 && y > 30 && y < kHeight);
        // The 24-pixel icon sits centred over the point, bottom on it.
        EXPECT_TRUE(GlDevice_Near(px(x, y - 12), row.colour, 6));
        EXPECT_TRUE(GlDevice_Near(px(x - 10, y - 22), row.colour, 6));
        EXPECT_TRUE(GlDevice_Near(px(x + 10, y - 2), row.colour, 6));
        EXPECT_FALSE(GlDevice_Near(px(x + 16, y - 12), row.colour, 60)) << "not wider than the icon";
        EXPECT_FALSE(GlDevice_Near(px(x, y - 28), row.colour, 60)) << "nor taller";
    }
    // "12" and its label, right-aligned at the top: 192 wide from x = 444,
    // the digits 120 high from y = 16.
    EXPECT_TRUE(GlDevice_Near(px(465, 76), 0x00FF00, 6)) << "the 1";
    EXPECT_TRUE(GlDevice_Near(px(515, 30), 0x00FF00, 6)) << "the 2";
    EXPECT_TRUE(GlDevice_Near(px(620, 100), 0x00FF00, 6)) << "the label";
    EXPECT_FALSE(GlDevice_Near(px(420, 76), 0x00FF00, 60)) << "left of the number";
    EXPECT_FALSE(GlDevice_Near(px(465, 150), 0x00FF00, 60)) << "below it";
    Fixture::ReloadBattleTables();
}

} // namespace
