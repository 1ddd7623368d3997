// The effects' own services reach the running battle: the effect camera
// holds and lets go of the battle's camera, the shakes it asks for reach the
// battle and come back as its amplitude, and the field light is the battle
// field's. Without a battle they answer as nothing there.
#include "tests/battle/core/BattleHarness.h"

#include "effect/framework/Effect.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectServices.h"

namespace {

using Harness::Unit;

class EffectServicesTest : public BattleHarness {
  protected:
    void SetUp() override {
        BattleHarness::SetUp();
        EffectServices_Reset();
    }
    void TearDown() override {
        Effect_ClearAll();
        BattleHarness::TearDown();
    }
};

TEST_F(EffectServicesTest, WithoutABattleNothingIsHeldShakenOrDimmed) {
    ASSERT_EQ(Battle_Get(), nullptr);
    EXPECT_FALSE(EffectServices.HoldCamera());
    EXPECT_FALSE(EffectServices.ShakeCamera(1.0, 2.0f));
    EXPECT_EQ(GetBattleCameraShake(), 0.0f);
    EffectServices.SetFieldLight(0.25f);
    EXPECT_EQ(EffectServices.GetFieldLight(), 1.0f);
}

TEST_F(EffectServicesTest, TheEffectCameraAndTheFieldLightAreTheBattles) {
    WriteUnits({Unit(3, "Ann", 1, 1), Unit(4, "Orc", 5, 5, UNITFLAG_ENEMY)});
    ASSERT_TRUE(StartFromScript(".label Open001\nend\n"));
    Frame();
    ASSERT_EQ(GameMode, GAMEMODE_BATTLE);

    CEffectCamera& camera = CEffectCamera::GetInstance();
    camera.Hold();
    camera.Hold();
    EXPECT_TRUE(B()->camera.IsHeld());
    // The finisher's script shakes the camera: the battle's amplitude.
    ASSERT_TRUE(EffectCamera_PlayScript(55, {0, 0, 0}, 1.5f, 30.0f, 0));
    Frame();
    EXPECT_GT(Battle_GetCameraShake(), 0.0f);
    EXPECT_EQ(GetBattleCameraShake(), Battle_GetCameraShake());
    camera.Release();
    EXPECT_TRUE(B()->camera.IsHeld()) << "one holder is left";
    camera.Release();
    EXPECT_FALSE(B()->camera.IsHeld());

    EffectServices.SetFieldLight(0.5f);
    EXPECT_EQ(*B()->fieldEnv.LightScale(), 0.5f);
    Frame();
    EXPECT_EQ(EffectServices.GetFieldLight(), 0.5f);

    // A clear frees a camera its holders never gave back.
    camera.Hold();
    Effect_ClearAll();
    EXPECT_FALSE(B()->camera.IsHeld());
}

} // namespace
