// The program's wiring gives the battle core the effect framework's entries.
#include <gtest/gtest.h>

#include "app/Wiring.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/EffectRequest.h"
#include "effect/catalogue/SecretItemMark.h"
#include "effect/framework/Effect.h"
#include "effect/framework/EffectDispatch.h"

namespace {

// Each test empties the battle core's table of entries, lets App_WireLibraries fill it, and then
// works through the table as a battle would. Counted is the effect that shows whether the calls
// arrive: it adds up its update time and counts its draws. Because effects, launchers and the
// table are global, both tests clear up before they end.
struct Counted : CEffect {
    Counted() : CEffect(6, 0.0f, true) {}
    bool Update(float dt) override {
        steps += dt;
        ++updates;
        return true;
    }
    bool Draw() override {
        ++draws;
        return true;
    }
    float steps = 0;
    int updates = 0, draws = 0;
};

TEST(WiringEffectsTest, TheBattleCoreReachesTheEffectFramework) {
    BattleSeam_Reset();
    App_WireLibraries();
    EXPECT_EQ(BattleSeam.Effect_ResetForBattle, &Effect_ResetForBattle);
    EXPECT_EQ(BattleSeam.Effect_LoadBattleTextures, &Effect_LoadBattleTextures);
    EXPECT_EQ(BattleSeam.Effect_ClearAll, &Effect_ClearAll);
    EXPECT_EQ(BattleSeam.Effect_BeginFrame, &Effect_BeginFrame);

    // Never handed to anyone: the base constructor enters it in the manager, and after
    // Effect_ClearAll the pointer must not be used.
    auto* effect = new Counted();
    EXPECT_TRUE(BattleSeam.Effect_BeginFrame());
    BattleSeam.Effect_UpdateAll(0.5f);
    BattleSeam.Effect_UpdateAll(0.25f);
    EXPECT_EQ(effect->updates, 2);
    // Of the steps 0.5 and 0.25 only the second counts.
    EXPECT_FLOAT_EQ(effect->steps, 0.25f); // the first step is 0
    EXPECT_TRUE(BattleSeam.Effect_DrawLayer(6));
    EXPECT_EQ(effect->draws, 1);
    BattleSeam.Effect_EndFrame();
    BattleSeam.Effect_ClearAll();
    EXPECT_TRUE(Effect_Manager().effects.IsEmpty());
    BattleSeam_Reset();
}

TEST(WiringEffectsTest, BattleEffectsStartThroughTheDispatcherAndSecretItemsGetMarks) {
    BattleSeam_Reset();
    // Unwired entries can still be called and give an empty result.
    EXPECT_EQ(BattleSeam.Effect_Dispatch(nullptr), nullptr);
    EXPECT_FALSE(BattleSeam.CreateSecretItemMark({0, 0, 0}, 1.0f, 0));
    App_WireLibraries();
    // The battle's requests go to the dispatcher (after naming a finisher's
    // cut-in for the acting unit).
    ASSERT_NE(BattleSeam.Effect_Dispatch, nullptr);
    EXPECT_EQ(BattleSeam.CreateSecretItemMark, &Effect_CreateSecretItemMark);
    // A launcher the dispatcher reaches from the battle's request.
    static int launches;
    // Static, so the lambda can count without a capture, and therefore reset for repeated runs.
    launches = 0;
    Effect_RegisterLauncher(7, [](const EffectLaunch&) {
        ++launches;
        return static_cast<CEffect*>(new Counted());
    });
    const D3DXVECTOR3 target(1, 2, 3);
    EFFECTREQUEST request;
    request.effectNumber = 7;
    request.targetCount = 1;
    // Only a pointer, so the target must outlive the dispatch.
    request.targetPoints = &target;
    EXPECT_NE(BattleSeam.Effect_Dispatch(&request), nullptr);
    EXPECT_EQ(launches, 1);
    Effect_ClearAll();
    Effect_ClearLaunchers();
    BattleSeam_Reset();
}

} // namespace
