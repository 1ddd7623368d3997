// The skyfall storm of number 184 on the OpenGL device over a lit board seen
// by a battle camera: two seconds in, the gathering rings glow above the
// targets, brighter than the lit field ever is; five seconds in, the
// closing glow tints the grey ground under them while the field's light is
// down; after the end the battle's view and the field's light are back.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectServices.h"
#include "field/BoardMesh.h"
#include "tests/effect/catalogue/CatalogueGlScene.h"
#include "tests/fixtures/FieldBoard.h"

namespace {

const D3DXVECTOR3 BattleEye(0, 40, -45), BattleAt(0, 0, 0);

// Where a world point lands on the screen under the current view.
D3DXVECTOR3 OnScreen(const D3DXVECTOR3& p) {
    D3DXMATRIX view, projection, world;
    D3DApp->GetTransform(D3DTS_VIEW, &view);
    D3DApp->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixIdentity(&world);
    const D3DVIEWPORT9 viewport{0, 0, CatalogueGlScene::Width, CatalogueGlScene::Height, 0, 1};
    D3DXVECTOR3 out;
    D3DXVec3Project(&out, &p, &viewport, &projection, &view, &world);
    return out;
}

// How far a colour is from grey: the field is lit white, the storm is not.
int Tint(const GlRgb& c) {
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}
int Brightness(const GlRgb& c) {
    return std::max({c.r, c.g, c.b});
}

TEST(SkyfallStormGlTest, TheStormLightsTheTargetAreaAndGivesTheFieldBack) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    CatalogueGlScene scene("skyfall_gl");
    scene.PutPictures({"ball_02", "ball_03", "ball_05", "wind_0", "circle_02", "circle_18", "effect01",
                       "effect06", "effect24", "spark_ball"});
    ASSERT_TRUE(scene.Open(false));
    D3D_SetProjection(D3DX_PI / 3, 250.0f / 200.0f, 1.0f, 500.0f);
    FieldGridSpec spec;
    std::unique_ptr<CBoardMesh> board = FieldMakeBoard(spec);
    ASSERT_NE(board, nullptr);
    ASSERT_EQ(CBoardMesh::GetCurrent(), board.get());

    scene.LightLikeABattle();
    auto frame = [&scene](float dt) { scene.BattleFrame(dt, BattleEye, BattleAt); };
    auto around = [&scene](const D3DXVECTOR3& p) {
        const D3DXVECTOR3 s = OnScreen(p);
        return scene.Mean(static_cast<int>(s.x), static_cast<int>(s.y), 5);
    };
    const D3DXVECTOR3 centre(0, 0, 0);
    frame(0);
    const GlRgb before = around(centre);
    ASSERT_GT(Brightness(before), 40);
    ASSERT_LT(Tint(before), 6);

    EffectLaunch launch;
    launch.number = 184;
    launch.form = EffectForm::C1;
    launch.point = centre;
    launch.flag = 1;
    ASSERT_NE(Effect_GetLauncher(184)(launch), nullptr);
    float t = 0;
    auto runTo = [&](float until) {
        frame(0);
        while (t < until) {
            frame(1.0f / 60.0f);
            t += 1.0f / 60.0f;
        }
    };
    // The rings and glows gather above the targets, where the camera looks.
    runTo(2.0f);
    const D3DXVECTOR3 eye = D3DApp->Eye - BattleEye;
    EXPECT_GT(D3DXVec3Length(&eye), 10.0f);
    const GlRgb gathering = around(centre + D3DXVECTOR3(0, 6.5f, 0));
    // Glows added on glows: brighter than the lit field ever is.
    EXPECT_GT(Brightness(gathering), Brightness(before) + 30)
        << gathering.r << " " << gathering.g << " " << gathering.b << " / " << Brightness(before);

    // The glow on the ground under them, coloured where the field is grey.
    runTo(5.0f);
    const GlRgb falling = around(centre);
    EXPECT_GT(Tint(falling), 30) << falling.r << " " << falling.g << " " << falling.b;

    EXPECT_LT(*scene.env.LightScale(), 0.5f);

    // It ends at 8.75 s; the light is back 0.8 s later and the last bolts
    // have burst.
    runTo(11.0f);
    int live = 0;
    for (int32_t n : Effect_Manager().liveCount)
        live += n;
    EXPECT_EQ(live, 0);
    EXPECT_FALSE(CEffectCamera::GetInstance().IsHeld());
    EXPECT_FLOAT_EQ(*scene.env.LightScale(), 1.0f);
    const GlRgb after = around(centre);
    EXPECT_NEAR(Brightness(after), Brightness(before), 1);
    EXPECT_LT(Tint(after), 6);
    EffectServices_Reset();
}

} // namespace
