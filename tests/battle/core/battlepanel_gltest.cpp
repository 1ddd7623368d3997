// The facing arrows on the OpenGL device, read back: with the direction
// choice on, four arrows in the panel's colour lie 2.0 from the point in the
// four board directions, and nothing is drawn at the point itself; with it
// off, none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "engine/app/App.h"
#include "field/XModel.h"
#include "sprite/BillboardCore.h"
#include "tests/battle/core/BattleGlScene.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/FieldModelScene.h"

namespace {

constexpr UINT kWidth = 320, kHeight = 240;

TEST(BattlePanelGlTest, TheFacingArrowsLieAroundTheUnitOnlyWhileTheChoiceIsOn) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    BattleGlScene scene("battlepanel_gl", kWidth, kHeight);
    ASSERT_TRUE(scene.Open("battlepanel", 1.2f, 20));
    std::unique_ptr<BATTLESYSTEM>& battle = scene.battle;
    battle->panel.Attach(&battle->dispatcher);

    auto frame = [&] { return scene.DrawFrame(); };
    const D3DXVECTOR3 arrows[4] = {{0, 0.1f, 2}, {-2, 0.1f, 0}, {0, 0.1f, -2}, {2, 0.1f, 0}};

    battle->panel.SetArrowPosition(D3DXVECTOR3(0, 0.1f, 0));
    battle->panel.EnableDirectionChoice(true);
    std::vector<D3DCOLOR> pixels = frame();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(GlDevice_Near(scene.At(pixels, arrows[i]), 0x80FFFF, 8)) << "arrow " << i;
    EXPECT_TRUE(GlDevice_Near(scene.At(pixels, D3DXVECTOR3(0, 0, 0)), 0x808080, 6))
        << "the ground at the unit";

    battle->panel.EnableDirectionChoice(false);
    pixels = frame();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(GlDevice_Near(scene.At(pixels, arrows[i]), 0x808080, 6)) << "no arrow " << i;
}

} // namespace
