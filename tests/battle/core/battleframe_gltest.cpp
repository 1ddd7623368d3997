// A small battle frame on the OpenGL device, read back: the field model's
// grey ground, a unit's ground shadow darkening it in the shadow pass, a red
// unit stand-in in the alpha pass, an additive sprite, the last effect layer
// half covering the ground, and a green 2D panel, each where it belongs. Then
// the real effects of the last layer under the frame's own states: a cut-in's
// faint after-image and a floating number fading out both show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "battle/core/BattleDraw.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "effect/catalogue/CharacterCutIn.h"
#include "effect/catalogue/FloatingNumbers.h"
#include "effect/framework/Effect.h"
#include "effect/framework/EffectLoad.h"
#include "engine/app/App.h"
#include "engine/core/Options.h"
#include "engine/graphics/RenderStateGuards.h"
#include "field/XModel.h"
#include "sprite/Billboard.h"
#include "sprite/BillboardCore.h"
#include "tests/battle/core/BattleGlScene.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/FieldModelScene.h"
#include "tests/fixtures/KgaWriter.h"

namespace {

constexpr UINT kWidth = 320, kHeight = 240;

struct ColorVertex {
    float x, y, z;
    D3DCOLOR color;
};
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};

// Unlit and untextured: the vertex colour alone.
const TextureStageStateValue kDiffuseOnly[] = {
    {0, D3DTSS_COLOROP, D3DTOP_SELECTARG2},
    {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2},
    {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
};
const RenderStateValue kUnlit[] = {{D3DRS_LIGHTING, FALSE}};

void FlatSquare(float x, float y, float z, float half, D3DCOLOR color) {
    const TextureStageStateSetter stages(kDiffuseOnly, 4);
    const RenderStateSetter unlit(kUnlit, 1);
    const ColorVertex v[4] = {{x - half, y, z - half, color},
                              {x - half, y, z + half, color},
                              {x + half, y, z - half, color},
                              {x + half, y, z + half, color}};
    D3DApp->Device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    D3DApp->Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColorVertex));
}

// The scene's pieces, each drawn by the pass it belongs to.
class StandIns : public BTLLISTENER {
  public:
    explicit StandIns(BATTLESYSTEM* battle) : BTLLISTENER(battle) {
        for (int c = 0; c < BTLCH_COUNT; ++c)
            EnableChannel(c, c == BTLCH_SHADOW || c == BTLCH_PASS0 || c == BTLCH_INTERFACE);
        Attach(&battle->dispatcher);
    }
    // A unit's round shadow: half dark.
    bool OnChannel6(bool) override {
        FlatSquare(-8, 0.05f, 0, 2, 0xFF808080);
        return true;
    }
    // A unit: an opaque red block standing on the ground.
    bool OnChannel4(bool) override {
        const TextureStageStateSetter stages(kDiffuseOnly, 4);
        const RenderStateSetter unlit(kUnlit, 1);
        const D3DCOLOR red = 0xFFFF0000;
        const ColorVertex v[4] = {
            {-1.5f, 0, 0, red}, {-1.5f, 4, 0, red}, {1.5f, 0, 0, red}, {1.5f, 4, 0, red}};
        D3DApp->Device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        D3DApp->Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ColorVertex));
        return true;
    }
    // A panel of the interface in screen pixels.
    bool OnChannel10() override {
        const TextureStageStateSetter stages(kDiffuseOnly, 4);
        const RenderStateSetter unlit(kUnlit, 1);
        const D3DCOLOR green = 0xFF00FF00;
        const ScreenVertex v[4] = {
            {10, 10, 0, 1, green}, {40, 10, 0, 1, green}, {10, 40, 0, 1, green}, {40, 40, 0, 1, green}};
        D3DApp->Device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        D3DApp->Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex));
        return true;
    }
};

TEST(BattleFrameGlTest, TheFieldItsUnitsSpritesEffectsAndPanelShowWhereTheyBelong) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    BattleGlScene scene("battleframe_gl", kWidth, kHeight);
    ArchiveFolders& folders = scene.folders;
    folders.Put("sprite/blue.png", WritePngSolid(32, 32, 0xFF000080));
    Fixture::KgaWriter glow("KGX4");
    glow.images = {{"blue.png", 0}};
    glow.pages = 1;
    glow.pieces = {{0, 0, 0, 0, 32, 32, -16, -32}};
    glow.animes = {{"burn", "S500 P0"}};
    const std::vector<BYTE> bytes = glow.Build();
    folders.Put("sprite/glow.kgx", bytes);

    ASSERT_TRUE(scene.Open("battleframe", 0.9f, 50));
    std::unique_ptr<BATTLESYSTEM>& battle = scene.battle;
    BillboardCore& core = BillboardCore::Instance();
    StandIns standIns(battle.get());

    // The last effect layer: a half-transparent yellow square.
    BattleSeam.Effect_DrawLayer = [](int layer) {
        if (layer == 5) FlatSquare(0, 0.05f, -8, 2, 0x80FFFF00);
        return true;
    };

    core.Clear();
    Billboard* sprite = Billboard_Load(new Billboard, "glow", BILLBOARD_DEFAULT_FLAGS | BILLBOARD_UPRIGHT);
    ASSERT_NE(sprite, nullptr);
    ASSERT_EQ(sprite->SetAnime("burn", -1, 0), 1);
    sprite->SetBlendSet(2);
    sprite->SetScale(3);
    sprite->SetWorldPosition(D3DXVECTOR3(8, 0, 0));

    const std::vector<D3DCOLOR> pixels = scene.DrawFrame();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
    auto at = [&](const D3DXVECTOR3& world) { return scene.At(pixels, world); };

    EXPECT_TRUE(GlDevice_Near(at(D3DXVECTOR3(-16, 0, 8)), 0x808080, 6)) << "ground";
    EXPECT_TRUE(GlDevice_Near(at(D3DXVECTOR3(-8, 0, 0)), 0x404040, 6)) << "the shadow halves the ground";
    EXPECT_TRUE(GlDevice_Near(at(D3DXVECTOR3(0, 2, 0)), 0xFF0000, 6)) << "the unit";
    EXPECT_TRUE(GlDevice_Near(at(D3DXVECTOR3(0, 0, -8)), 0xC0C040, 8))
        << "the effect layer, half over the ground";
    EXPECT_TRUE(GlDevice_Near(pixels[25 * kWidth + 25], 0x00FF00, 6)) << "the panel";
    // The sprite adds its blue to the ground above its foot.
    int added = 0;
    for (D3DCOLOR c : pixels)
        if (BlueOf(c) >= 0xF0 && RedOf(c) >= 0x70 && RedOf(c) <= 0x90 && GreenOf(c) >= 0x70 &&
            GreenOf(c) <= 0x90)
            ++added;
    EXPECT_GT(added, 50);
    D3DXVECTOR3 foot, screen;
    foot = D3DXVECTOR3(8, 0.5f, 0);
    battle->view.Project(&screen, &foot);
    const D3DCOLOR above = pixels[static_cast<size_t>(screen.y - 4) * kWidth + static_cast<size_t>(screen.x)];
    EXPECT_TRUE(GlDevice_Near(above, 0x8080FF, 6)) << "additive over the grey";

    // The frame put the device back: blending off as it was found.
    DWORD blend = 1;
    D3DApp->Device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, 0u);
}

// The battle's effect calls go to the effect framework, as the program wires
// them; every effect is gone before the scene closes the device.
struct RealEffects {
    RealEffects() {
        Effect_ClearAll();
        BattleSeam.Effect_BeginFrame = Effect_BeginFrame;
        BattleSeam.Effect_UpdateAll = [](float seconds) { Effect_UpdateAll(seconds); };
        BattleSeam.Effect_DrawLayer = [](int layer) { return Effect_DrawLayer(layer); };
        BattleSeam.Effect_EndFrame = [] { Effect_EndFrame(); };
    }
    ~RealEffects() { Effect_ClearAll(); }
    RealEffects(const RealEffects&) = delete;
    RealEffects& operator=(const RealEffects&) = delete;
};

D3DCOLOR Centre(const std::vector<D3DCOLOR>& pixels, const RECT& r) {
    const LONG x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    return pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
}

TEST(BattleFrameGlTest, TheLastEffectLayerShowsItsFades) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    BattleGlScene scene("battleframe_fades_gl", kWidth, kHeight);
    scene.folders.Put("bmp/effect/cut_hero.png", WritePngSolid(4, 4, 0xFFFF0000));
    scene.folders.Put("bmp/effect/btltex05.png", WritePngSolid(64, 64, 0xFFFFFFFF));
    ASSERT_TRUE(scene.Open("battleframefades", 0.9f, 25));
    const RealEffects effects;
    BATTLESYSTEM& battle = *scene.battle;
    auto frame = [&](double seconds) {
        battle.effectTime = seconds;
        return scene.DrawFrame();
    };

    // A white number over the field's middle, aged into its fade-out (it
    // lives 0.7 s and fades over the last quarter).
    ASSERT_NE(FloatingNumber_Launch(D3DXVECTOR3(0, 0, 0), 8, 1), nullptr);
    frame(0);
    for (int i = 0; i < 34; ++i)
        frame(0.02);

    // A cut-in of the red picture held still, without streaks, with its
    // head on the left and one after-image on the right, which is drawn at
    // 0.4 x 0.5 of the head's alpha.
    auto* cut = new CCharacterCutIn(-1, 1.0f, D3DXVECTOR3(0, 0, 0), D3DXVECTOR2(0.05f, 0.05f), 2);
    ASSERT_TRUE(Effect_LoadTexture(&cut->picture, "cut_hero"));
    cut->keyDurations = {5};
    cut->keyPoints = {D3DXVECTOR3(0, 0, 0)};
    cut->keyEasings = {nullptr};
    cut->trailPoints[0] = D3DXVECTOR3(60, 60, 0);
    cut->trailPoints[1] = D3DXVECTOR3(260, 60, 0);
    EXPECT_EQ(cut->TrailColour(1) >> 24, 51u);

    DWORD testBefore = 1;
    D3DApp->Device->GetRenderState(D3DRS_ALPHATESTENABLE, &testBefore);
    const std::vector<D3DCOLOR> pixels = frame(0);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);

    EXPECT_TRUE(GlDevice_Near(Centre(pixels, cut->PictureRect(0)), 0xFF0000, 6)) << "the head";
    // A fifth of red over the grey ground.
    EXPECT_TRUE(GlDevice_Near(Centre(pixels, cut->PictureRect(1)), 0x996666, 8)) << "the after-image";
    EXPECT_TRUE(GlDevice_Near(scene.At(pixels, D3DXVECTOR3(-16, 0, 8)), 0x808080, 6)) << "the ground";

    // The number's glyph lightens the grey above its unit by its alpha, which
    // is below the frame's alpha reference of 96 by now.
    D3DXVECTOR3 foot;
    const D3DXVECTOR3 unit(0, 0, 0);
    battle.view.Project(&foot, &unit);
    int brightest = 0, atX = -1, atY = -1;
    for (int y = 100; y < static_cast<int>(kHeight); ++y)
        for (int x = 0; x < static_cast<int>(kWidth); ++x) {
            const D3DCOLOR c = pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
            const int grey = std::min({RedOf(c), GreenOf(c), BlueOf(c)});
            if (grey > brightest) brightest = grey, atX = x, atY = y;
        }
    const int alpha = (brightest - 0x80) * 255 / (0xFF - 0x80);
    EXPECT_GT(alpha, 16) << "the fading number";
    EXPECT_LT(alpha, 96);
    EXPECT_NEAR(atX, foot.x, 12);
    EXPECT_LE(atY, foot.y + 2);

    // The frame put the alpha test back as it found it.
    DWORD testAfter = 1;
    D3DApp->Device->GetRenderState(D3DRS_ALPHATESTENABLE, &testAfter);
    EXPECT_EQ(testAfter, testBefore);
}

} // namespace
