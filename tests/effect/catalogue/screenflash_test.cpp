// Screen flashes, the running character sprite and the forwarded numbers.
#include "effect/catalogue/ScreenFlash.h"

#include <cmath>
#include <vector>

#include "engine/app/App.h"
#include "engine/graphics/D3DApplication.h"
#include "platform/d3d9/null_device.h"
#include "sprite/Billboard.h"
#include "tests/effect/catalogue/CatalogueRun.h"
#include "tests/fixtures/KgaWriter.h"
#include "tests/fixtures/ShareTextures.h"

namespace {

using K = EffectEventKind;

// Checks flashes and a running sprite from two sources: the draw records kept by the null device,
// and the events an EffectHarness gathers as it steps. The blend test advances the effects by hand
// and then draws a single flash, while the timing tests step a harness until no live object is
// left. The forwarded numbers go through Dispatch, first with the launchers already in place and
// then with recording ones registered over their targets. The blend loop clears the effects before
// each launch so that one case's flash does not live on into the next.
class ScreenFlashTest : public CatalogueRunTest {
  protected:
    // The flash drawn alone at its time now; the draw's record.
    Plat_NullDrawRecord DrawAlone(CScreenFlash* flash) {
        // The records are emptied first, so the count of one below covers this flash alone.
        Plat_NullDevice* device = Plat_NullDevice::From(D3DApp->Device);
        device->ClearRecords();
        D3DApp->Device->BeginScene();
        flash->Draw();
        D3DApp->Device->EndScene();
        EXPECT_EQ(device->Draws().size(), 1u);
        // With no draw recorded, back() would be undefined, so an empty record is returned; the
        // expectation above has already marked the test as failed.
        return device->Draws().empty() ? Plat_NullDrawRecord{} : device->Draws().back();
    }
};

// Read straight over the recorded vertex bytes: four floats, then the colour at byte 16. The order
// must stay that of the vertices the flash draws, or the checks compare the wrong bytes.
struct FillVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
};

TEST_F(ScreenFlashTest, EachBlendModeDrawsUnderItsStatesOverTheViewportAndPutsThemBack) {
    struct Case {
        int32_t mode;
        D3DCOLOR colour;
        DWORD source, destination;
        D3DCOLOR drawn; // at full strength
    };
    // In mode 3 the alpha is worked into the colour before the draw: 0x80FF8040 has alpha 128, so
    // red 255 becomes 128 (0x80), green 128 becomes 64 (0x40) and blue 64 becomes 32 (0x20). The
    // blend then keeps one minus that share of each screen channel and adds nothing.
    const Case cases[] = {
        {1, 0x80FF4020, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x80FF4020},
        {2, 0xFF204080, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0xFF204080},
        // The colour scaled by the alpha: the screen darkened by it.
        {3, 0x80FF8040, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 0x80804020},
        // Black leaves the screen as it is; white at full alpha blacks it out.
        {3, 0xFF000000, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 0xFF000000},
        {3, 0xFFFFFFFF, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, 0xFFFFFFFF},
    };
    // The viewport, not a fixed square of 1024 pixels.
    D3DVIEWPORT9 vp{100, 50, 700, 550, 0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Effect_ClearAll();
        CScreenFlash* flash = ScreenFlash_Launch(1.0f, 0.2f, 0.8f, c.colour, c.mode);
        ASSERT_NE(flash, nullptr);
        EXPECT_EQ(flash->layer, 5);
        // The first update takes a step of zero; the second brings the flash to 0.5, between the
        // 0.2 and 0.8 given at launch, where neither fade dims the colour.
        Effect_UpdateAll(0);
        Effect_UpdateAll(0.5f); // held at full strength
        // Both states get values that no case draws with, so the check after the draw can tell a
        // state put back from one the flash left behind.
        D3DApp->Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        D3DApp->Device->SetRenderState(D3DRS_ZENABLE, TRUE);
        D3DApp->Device->SetViewport(&vp);
        const Plat_NullDrawRecord draw = DrawAlone(flash);
        EXPECT_EQ(draw.state.renderStates[D3DRS_SRCBLEND], c.source);
        EXPECT_EQ(draw.state.renderStates[D3DRS_DESTBLEND], c.destination);
        EXPECT_EQ(draw.state.renderStates[D3DRS_ZENABLE], static_cast<DWORD>(FALSE));
        EXPECT_EQ(draw.state.renderStates[D3DRS_ZWRITEENABLE], static_cast<DWORD>(FALSE));
        EXPECT_EQ(draw.state.renderStates[D3DRS_ALPHABLENDENABLE], static_cast<DWORD>(TRUE));
        EXPECT_EQ(draw.state.stageStates[0][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_MODULATE));
        ASSERT_EQ(draw.vertexCount, 4u);
        // The extremes are gathered over all four corners, so the test does not depend on the
        // order in which the flash lists them.
        float left = 1e9f, top = 1e9f, right = 0, bottom = 0;
        for (UINT i = 0; i < 4; ++i) {
            // Stepping by the recorded stride rather than by the size of FillVertex keeps the
            // reading right when a vertex carries more fields after the colour.
            const auto* v = reinterpret_cast<const FillVertex*>(draw.vertices.data() + i * draw.stride);
            EXPECT_EQ(v->colour, c.drawn);
            left = std::min(left, v->x);
            top = std::min(top, v->y);
            right = std::max(right, v->x);
            bottom = std::max(bottom, v->y);
        }
        EXPECT_EQ(left, 100);
        EXPECT_EQ(top, 50);
        // The viewport's offset counts: x runs from 100 to 100 + 700 and y from 50 to 50 + 550.
        EXPECT_EQ(right, 800);
        EXPECT_EQ(bottom, 600);
        DWORD src = 0, z = 0;
        D3DApp->Device->GetRenderState(D3DRS_SRCBLEND, &src);
        D3DApp->Device->GetRenderState(D3DRS_ZENABLE, &z);
        EXPECT_EQ(src, static_cast<DWORD>(D3DBLEND_ONE));
        EXPECT_EQ(z, static_cast<DWORD>(TRUE));
    }
}

TEST_F(ScreenFlashTest, TheFlashFadesInAndOutAndEndsOnTime) {
    // A fine and a coarse step, since the length of the flash must not depend on the frame rate.
    for (float step : {1.0f / 60.0f, 0.1f}) {
        EffectHarness h(5489, step);
        CScreenFlash* flash = ScreenFlash_Launch(1.0f, 0.25f, 0.5f, 0xC8FFFFFF, 1);
        ASSERT_NE(flash, nullptr);
        std::vector<uint32_t> alphas;
        // The frame limit keeps a flash that never ends from hanging the test; at 1/60 a second
        // takes about 61 frames.
        while (LiveOf<CScreenFlash>() > 0 && h.Frame() < 100) {
            h.Step();
            // The step may have ended the flash, so it is looked up again before the pointer is
            // used.
            if (LiveOf<CScreenFlash>() > 0) alphas.push_back(flash->FillColour() >> 24);
        }
        // Frame 1 is the update at elapsed 0, so frame n stands at (n - 1) steps. The end may come
        // up to one step late.
        EXPECT_NEAR(static_cast<float>(h.Frame() - 1) * step, 1.0f, step + 1e-4f);
        ASSERT_GT(alphas.size(), 4u);
        EXPECT_LT(alphas.front(), 0xC8u);
        EXPECT_LT(alphas.back(), 0x40u);
        // Full strength must be met exactly: even at the 0.1 step the samples near 0.3 and 0.4
        // fall between the two fades.
        EXPECT_EQ(*std::max_element(alphas.begin(), alphas.end()), 0xC8u);
        // Drawn in layer 5 while it lasts.
        EXPECT_GT(h.Count(K::Draw), 0);
        for (const EffectEvent& d : h.Events(K::Draw))
            EXPECT_EQ(d.layer, 5);
    }
}

TEST_F(ScreenFlashTest, ACharacterSpriteWithoutItsFileEndsAtOnce) {
    EffectHarness h;
    // No sprite file has been put in the folders, so the constructor is left with a null sprite,
    // and the first update must end the object instead of using it.
    auto* c = new CCharacterSprite(13, 2.5f, 1.5f, {0, 0, 5}, {3, 0, 5}, {0, 40, 5}, 5, 0.5f);
    EXPECT_EQ(c->sprite, nullptr);
    h.Step();
    EXPECT_EQ(LiveOf<CCharacterSprite>(), 0);
}

TEST_F(ScreenFlashTest, ACharacterSpriteRunsHopsAndLeaves) {
    Fixture::KgaWriter w("KGA4");
    w.images = {{"a.png", 0}};
    w.pieces.push_back({0, 0, 0, 0, 16, 16, 0, 0});
    w.animes = {{"cast1_1a", "S100 P0"}, {"cast1_3a", "S100 P0"}};
    const std::vector<BYTE> bytes = w.Build();
    // The file name carries the first constructor argument, 13, padded to three digits.
    folders->Put("sprite/unit/ch013.kga", bytes);
    const Fixture::ShareTextures pictures({"a.png", "unit/a.png"});

    EffectHarness h(5489, 0.05f);
    const D3DXVECTOR3 start(0, 0, 5), turn(4, 0, 5), goal(0, 40, 5);
    // The test does not register the object: construction alone puts it among the live effects
    // that the loop below waits on.
    auto* c = new CCharacterSprite(13, 2.5f, 1.5f, start, turn, goal, 5, 0.5f);
    ASSERT_NE(c->sprite, nullptr) << folders->captured;
    EXPECT_GE(c->laps, 1.0f);
    EXPECT_LE(c->laps, 3.0f);
    EXPECT_STRNE(c->sprite->GetAnimeLabel(), "");
    // The first hop peaks a tenth into the run; the run goes no further than
    // the turn point; between the hops it stays on the ground.
    c->secondHopAt = 0.6f;
    // The number of laps differs from run to run within 1 to 3, so it and the second hop are fixed
    // here to make every position below computable.
    c->laps = 1.0f;
    // The run lasts 2.5 s. One lap goes out and back, so the turn is at 1.25 and the start again
    // at 2.5. The first hop peaks at 0.25, and the second, starting at 0.6 x 2.5 = 1.5, peaks at
    // 1.75.
    EXPECT_NEAR(c->PositionAt(0.25f).y, 5, 1e-4f);
    EXPECT_NEAR(c->PositionAt(1.25f).x, 4, 1e-4f);
    EXPECT_NEAR(c->PositionAt(0.75f).y, 0, 1e-4f);
    EXPECT_NEAR(c->PositionAt(1.25f).y, 0, 1e-4f);
    EXPECT_NEAR(c->PositionAt(1.75f).y, 5, 1e-4f);
    EXPECT_NEAR(c->PositionAt(2.5f).x, 0, 1e-4f);
    // Then it flies to the goal.
    const D3DXVECTOR3 away = c->PositionAt(4.0f);
    // The flight takes the 1.5 s after the run, so the goal is reached at 2.5 + 1.5 = 4, which is
    // also when the sprite must end.
    EXPECT_NEAR(away.y, 40, 1e-4f);
    int frames = 0;
    while (LiveOf<CCharacterSprite>() > 0 && frames++ < 200)
        h.Step();
    EXPECT_NEAR(static_cast<float>(h.Frame() - 1) * 0.05f, 4.0f, 0.05f + 1e-4f);
}

TEST_F(ScreenFlashTest, TheForwardedNumbersLaunchTheirTargetsOverBothLists) {
    for (int32_t number : {86, 87, 88}) {
        EffectHarness h;
        EXPECT_TRUE(Effect_HasLauncher(number));
        EXPECT_NE(h.Dispatch({.number = number, .targets = {{0, 0, 5}}, .sources = {{1, 0, 5}}}), nullptr);
        // Over both lists, and no fallback smoke in their place.
        EXPECT_EQ(h.Count(K::Launch), 2);
        EXPECT_EQ(h.Count(K::Launch, "fallback"), 0);
        EXPECT_TRUE(h.RunUntilDone(2));
    }
}

TEST_F(ScreenFlashTest, ForwardedNumbersHandTheirPointsOnWithFixedArguments) {
    // Static storage lets the recording lambda use the list without capturing it. The list
    // outlives the test body, so it is cleared before use.
    static std::vector<EffectLaunch> seen;
    seen.clear();
    EffectHarness h;
    auto record = [](const EffectLaunch& l) -> CEffect* {
        seen.push_back(l);
        return nullptr;
    };
    // The recorders take the place of the target launchers and return null, so just the handed-on
    // arguments are looked at.
    Effect_RegisterLauncher(130, record);
    Effect_RegisterLauncher(129, record);
    Effect_RegisterLauncher(116, record);
    // Each point has its own x, which shows the order: targets come before sources. 87 has no
    // sources here and gives one launch, so the total is 2 + 1 + 2 = 5.
    h.Dispatch({.number = 86, .targets = {{0, 0, 5}}, .sources = {{1, 0, 5}}, .direction = {1, 0, 0}});
    h.Dispatch({.number = 87, .targets = {{2, 0, 5}}, .direction = {1, 0, 0}});
    h.Dispatch({.number = 88, .targets = {{3, 0, 5}}, .sources = {{4, 0, 5}}, .direction = {1, 0, 0}});
    ASSERT_EQ(seen.size(), 5u);
    const int32_t numbers[5] = {130, 130, 129, 116, 116};
    const float sizes[5] = {10, 10, 17, 1, 1};
    const float xs[5] = {0, 1, 2, 3, 4};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(seen[i].number, numbers[i]);
        EXPECT_EQ(seen[i].scale, sizes[i]);
        EXPECT_EQ(seen[i].point.x, xs[i]);
        // The dispatches point along X, yet 130 and 129 must receive straight up; for 116 the
        // direction is not checked.
        if (numbers[i] != 116) {
            EXPECT_EQ(seen[i].direction, D3DXVECTOR3(0, 1, 0));
        }
    }
    // The scale is 1 on a screen 800 wide, and 1.28 on one 1024 wide.
    EXPECT_FLOAT_EQ(ScreenWidthScale(), static_cast<float>(ScreenWidth) / 800.0f);
}

} // namespace
