// The tornado finisher of number 55 on the OpenGL device over a lit field
// seen by a battle camera: half a second in (the intro) and three seconds in
// the view has left the battle camera and the field is darker; after the
// end the battle's view and the field's light are back as they were.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "effect/catalogue/Finisher.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectServices.h"
#include "tests/effect/catalogue/CatalogueGlScene.h"

namespace {

const D3DXVECTOR3 BattleEye(0, 40, -45), BattleAt(0, 0, 0);

struct Look {
    std::vector<bool> field; // lit pixels (the field is all there is)
    int median = 0;          // brightness of the field's pixels
    double mean = 0;         // of the whole frame
};

Look LookAt(const std::vector<D3DCOLOR>& pixels) {
    Look out;
    std::vector<int> lit;
    for (D3DCOLOR c : pixels) {
        const int v = std::max({RedOf(c), GreenOf(c), static_cast<int>(c & 0xFF)});
        out.field.push_back(v > 3);
        if (v > 3) lit.push_back(v);
        out.mean += v;
    }
    out.mean /= static_cast<double>(std::max<size_t>(1, pixels.size()));
    if (!lit.empty()) {
        std::nth_element(lit.begin(), lit.begin() + static_cast<long>(lit.size() / 2), lit.end());
        out.median = lit[lit.size() / 2];
    }
    return out;
}

// The share of pixels whose field/background state differs.
double Moved(const Look& a, const Look& b) {
    size_t differ = 0;
    for (size_t i = 0; i < a.field.size(); ++i)
        differ += a.field[i] != b.field[i];
    return static_cast<double>(differ) / static_cast<double>(a.field.size());
}

TEST(FinisherGlTest, TheTornadoTakesTheViewAndTheLightAndGivesThemBack) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    CatalogueGlScene scene("finishers_gl");
    scene.folders->Put("mesh/effect/eftest_tornad.x", SceneXText({WallQuad(-1, 1, 0, 10, 0, "tornad.png")}));
    scene.folders->Put("mesh/effect/eftest_tornad.txt", "@texture tornad.png @blend add\n");
    scene.folders->Put("mesh/effect/tornad.png", WritePngSolid(4, 4, 0xFF202020));
    // The cut-in's streaks show nothing here.
    for (const char* name : {"cutin", "effect06"})
        scene.folders->Put(std::string("bmp/effect/") + name + ".png", WritePngSolid(4, 4, 0x00000000));
    ASSERT_TRUE(scene.Open(false));
    D3D_SetProjection(D3DX_PI / 3, 250.0f / 200.0f, 1.0f, 500.0f);

    scene.LightLikeABattle();
    scene.env.Camera.Set(D3DXVECTOR3(0, 0, 0), 0.8f, 0.5f, 70.0f);

    auto frame = [&scene](float dt) { return LookAt(scene.BattleFrame(dt, BattleEye, BattleAt)); };
    const Look before = frame(0);
    ASSERT_GT(before.median, 40);
    ASSERT_LT(before.median, 250);

    EffectLaunch launch;
    launch.number = 55;
    launch.form = EffectForm::C;
    ASSERT_NE(Effect_GetLauncher(55)(launch), nullptr);
    float t = 0;
    auto runTo = [&](float until) {
        Look seen = frame(0);
        while (t < until) {
            seen = frame(1.0f / 60.0f);
            t += 1.0f / 60.0f;
        }
        return seen;
    };
    const Look intro = runTo(0.5f);
    EXPECT_GT(Moved(before, intro), 0.05);
    EXPECT_LT(intro.median, before.median * 0.8);
    // The tornado's camera looks up at it from beside the centre, and the
    // field around it has gone dark.
    const Look tornado = runTo(3.0f);
    EXPECT_GT(Moved(before, tornado), 0.05);
    EXPECT_LT(tornado.mean, before.mean * 0.25);
    const D3DXVECTOR3 away = D3DApp->Eye - BattleEye;
    EXPECT_GT(D3DXVec3Length(&away), 10.0f);

    // The tornado ends at 8 s and the light is back a second later.
    const Look after = runTo(9.5f);
    int live = 0;
    for (int32_t n : Effect_Manager().liveCount)
        live += n;
    EXPECT_EQ(live, 0);
    EXPECT_FALSE(CEffectCamera::GetInstance().IsHeld());
    EXPECT_LT(Moved(before, after), 0.001);
    EXPECT_NEAR(after.median, before.median, 1);
    EXPECT_NEAR(after.mean, before.mean, 0.5);
    EffectServices_Reset();
}

} // namespace
