// The secret item's mark over a flat collision ground: the pulsing decal,
// the rising motes, what its owner can do through the mark interface, and
// the owner's hold that knows when the mark is gone.
#include "effect/catalogue/SecretItemMark.h"

#include <cmath>
#include <cstring>

#include "battle/core/BattleSeams.h"
#include "tests/effect/EffectFixture.h"
#include "tests/fixtures/EffectHarness.h"
#include "tests/fixtures/FieldModelScene.h"

namespace {

class SecretItemMarkTest : public EffectFixture {
  protected:
    void SetUp() override {
        EffectFixture::SetUp();
        Collision_Release();
        folders->Put("mesh/map/groundsha.x", SceneXText({FlatQuad(-20, -20, 20, 20, 0, "")}));
        ASSERT_EQ(Collision_Load(Path("mesh/map/groundsha.x").c_str()), D3D_OK);
        EffectHarness::PutPictures(*folders, {"ball_02"});
        harness = std::make_unique<EffectHarness>(5489, 1.0f / 60.0f, false);
    }
    void TearDown() override {
        harness.reset();
        Collision_Release();
        EffectFixture::TearDown();
    }
    // The alpha of the decal drawn in the last step, -1 when none was drawn.
    int DecalAlpha() const {
        for (const Plat_NullDrawRecord& r : Null()->Draws())
            if (r.fvf == (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1) && r.vertices.size() >= 16) {
                D3DCOLOR c;
                std::memcpy(&c, r.vertices.data() + 12, 4);
                return static_cast<int>(c >> 24);
            }
        return -1;
    }
    std::unique_ptr<EffectHarness> harness;
};

TEST_F(SecretItemMarkTest, TheOwnerDrivesTheMarkThroughItsInterface) {
    SECRETITEMMARKREF ref = Effect_CreateSecretItemMark({2, 0.5f, 3}, 1.5f, 0x00FF8000);
    ASSERT_TRUE(ref);
    SECRETITEMMARK* mark = ref.Get();
    auto* effect = dynamic_cast<CSecretItemMark*>(mark);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->layer, 2);
    EXPECT_NE(effect->texture, nullptr);
    // Placed on the ground face under the point.
    EXPECT_EQ(*mark->Position(), D3DXVECTOR3(2, 0.5f, 3));
    EXPECT_GE(effect->probe.Face, 0);
    EXPECT_EQ(mark->GetRadius(), 1.5f);
    EXPECT_EQ(effect->probe.Height, 3.0f);
    mark->SetRadius(2);
    EXPECT_EQ(effect->probe.Radius, 2.0f);
    EXPECT_EQ(effect->probe.Height, 4.0f);
    mark->SetPosition(-4, 0, 5);
    EXPECT_EQ(*mark->Position(), D3DXVECTOR3(-4, 0, 5));
    EXPECT_NEAR(effect->probe.Position.x, -4, 1e-5);
    EXPECT_EQ(mark->GetAlpha(), 0u);
    mark->SetAlpha(0x1C0); // the low byte
    EXPECT_EQ(mark->GetAlpha(), 0xC0u);
    EXPECT_EQ(effect->colour, 0xC0FF8000u);
    EXPECT_EQ(mark->GetKeep(), 1);
    EXPECT_TRUE(effect->IsVisible());
    mark->SetKeep(0);
    EXPECT_FALSE(effect->IsVisible());
    // Its keep flag clear, the effects end it at its next update; the
    // owner's hold then answers null.
    harness->Step();
    EXPECT_FALSE(ref);
    EXPECT_EQ(ref.Get(), nullptr);
    ref.Release(); // nothing left to let go
    EXPECT_EQ(harness->LiveEffects(), 0);
}

TEST_F(SecretItemMarkTest, AMarkWithoutAlphaOrReleasedShowsNothingButRunsOn) {
    SECRETITEMMARKREF ref = Effect_CreateSecretItemMark({0, 0, 0}, 1.0f, 0x00FFFFFF);
    harness->RunFor(1.0f);
    EXPECT_EQ(harness->Count(EffectEventKind::Billboard), 0);
    EXPECT_EQ(DecalAlpha(), -1);
    ASSERT_TRUE(ref);

    ref->SetAlpha(255);
    harness->RunFor(0.5f);
    EXPECT_GT(harness->Count(EffectEventKind::Billboard), 0);
    EXPECT_GE(DecalAlpha(), 127);

    ref.Release();
    EXPECT_FALSE(ref); // the owner forgot it
    harness->ClearEvents();
    harness->RunFor(2.0f); // the motes made before fade out
    EXPECT_EQ(harness->Count(EffectEventKind::Billboard), 0);
    EXPECT_EQ(DecalAlpha(), -1);
    // Still registered, invisible, until the battle's end.
    EXPECT_EQ(Effect_Manager().liveCount[2], 1);
    Effect_ClearAll();
    EXPECT_EQ(Effect_Manager().liveCount[2], 0);
}

TEST_F(SecretItemMarkTest, MotesRiseFromTheGlowEveryTwentiethOfASecond) {
    SECRETITEMMARKREF ref = Effect_CreateSecretItemMark({1, 0, 1}, 2.0f, 0x004080FF);
    ref->SetAlpha(200);
    harness->Step();
    harness->ClearEvents();
    harness->RunFor(1.0f);
    const std::vector<EffectEvent> motes = harness->Events(EffectEventKind::Billboard);
    EXPECT_NEAR(static_cast<double>(motes.size()), 20.0, 1.0);
    for (const EffectEvent& m : motes) {
        EXPECT_EQ(m.name, "ball_02");
        EXPECT_EQ(m.layer, 2);
        const float dx = m.point.x - 1, dz = m.point.z - 1;
        EXPECT_LE(std::sqrt(dx * dx + dz * dz), 0.8f + 1e-5f);
        EXPECT_EQ(m.point.y, 0);
        EXPECT_GE(m.values[0], 0.8f); // lifetime
        EXPECT_LE(m.values[0], 1.0f);
        EXPECT_GE(m.values[1], 0.2f); // half size: [0.1, 0.2] x radius
        EXPECT_LE(m.values[1], 0.4f);
        EXPECT_EQ(m.values[1], m.values[2]);
        EXPECT_EQ(m.colour & 0xFFFFFF, 0x4080FFu);
        EXPECT_GE(m.colour >> 24, 100u);
        EXPECT_LE(m.colour >> 24, 200u);
    }
}

TEST_F(SecretItemMarkTest, TheDecalPulsesBetweenHalfAndAllOfTheAlpha) {
    SECRETITEMMARKREF ref = Effect_CreateSecretItemMark({0, 0, 0}, 1.0f, 0x00FFFFFF);
    ref->SetAlpha(200);
    auto* mark = dynamic_cast<CSecretItemMark*>(ref.Get());
    harness->Step();
    // |sin(pi^2 / 2 x t)|: half at 0, all at 1 / pi, half again at 2 / pi.
    const float pi = 3.1415927f;
    struct Case {
        float elapsed;
        int alpha;
    };
    for (const Case& c :
         {Case{0, 100}, Case{1 / pi, 200}, Case{2 / pi, 100}, Case{3 / pi, 200}, Case{0.5f / pi, 170}}) {
        SCOPED_TRACE(c.elapsed);
        mark->elapsed = c.elapsed;
        Null()->ClearRecords();
        Effect_DrawLayer(2);
        EXPECT_NEAR(DecalAlpha(), c.alpha, 1);
    }
    // The decal's own states are undone.
    DWORD address = 0;
    D3DApp->Device->GetSamplerState(0, D3DSAMP_ADDRESSU, &address);
    EXPECT_EQ(address, static_cast<DWORD>(D3DTADDRESS_WRAP));
}

// With the effects switched off the item gets no mark and works unseen;
// the next battle's reset brings the marks back.
TEST_F(SecretItemMarkTest, NoMarkWhileTheEffectsAreOff) {
    Effect_SetEnabled(false);
    EXPECT_FALSE(Effect_CreateSecretItemMark({0, 0, 0}, 1.0f, 0x00FFFFFF));
    EXPECT_EQ(harness->LiveEffects(), 0);
    Effect_ResetForBattle();
    EXPECT_TRUE(Effect_CreateSecretItemMark({0, 0, 0}, 1.0f, 0x00FFFFFF));
}

TEST_F(SecretItemMarkTest, AHiddenItemsMarkFadesIn) {
    // What the hidden item does: makes the mark with alpha 0 through the
    // battle's seam, then moves the alpha toward its target as it shows.
    BattleSeam.CreateSecretItemMark = Effect_CreateSecretItemMark;
    SECRETITEMMARKREF ref = BattleSeam.CreateSecretItemMark({0, 0, 0}, 1.0f, 0x00FFFFFF);
    BattleSeam_Reset();
    ASSERT_TRUE(ref);
    ref->SetKeep(1);
    ref->SetAlpha(0);
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        ref->SetAlpha(std::min<uint32_t>(255, ref->GetAlpha() + 50));
        harness->Step();
        seen.push_back(DecalAlpha());
    }
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i], seen[i - 1]) << i;
    EXPECT_GE(seen.back(), 127);
    EXPECT_GE(seen.front(), 25);
    // The battle's end deletes it under its owner.
    Effect_ClearAll();
    EXPECT_FALSE(ref);
    // Without the effects, items get no mark.
    EXPECT_FALSE(BattleSeam.CreateSecretItemMark({0, 0, 0}, 1.0f, 0));
}

} // namespace
