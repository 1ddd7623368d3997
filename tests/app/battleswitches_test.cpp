// The battle's developer switches: the effects switched off after a battle's
// reset, and the frame-time report of a timed battle.
#include "app/BattleSwitches.h"
#include "tests/app/AppFixture.h"

#include "app/Wiring.h"
#include "battle/core/EffectRequest.h"
#include "effect/framework/Effect.h"
#include "engine/core/Options.h"
#include "engine/core/Registry.h"

namespace {

class BattleSwitchesTest : public AppFixture {
  protected:
    void TearDown() override {
        Battle_Instance(BATTLE_INSTANCE_DELETE);
        App_CheckBattleEnded();
        Effect_SetEnabled(true);
        AppFixture::TearDown();
    }
    // The lines the report wrote.
    std::vector<std::string> Reports() const {
        std::vector<std::string> out;
        for (const std::string& line : folders->Lines())
            if (line.rfind("Battle frame times", 0) == 0) out.push_back(line);
        return out;
    }
};

TEST(FrameTimesTest, TheSummaryTakesTheMedianAndCountsFramesOverTwiceIt) {
    struct Case {
        std::vector<float> seconds;
        int frames;
        double median, mean, slowest;
        int over;
    };
    const Case cases[] = {
        {{}, 0, 0, 0, 0, 0},
        {{0.003f, 0.001f, 0.002f}, 3, 0.002, 0.002, 0.003, 0},
        // An even count: the mean of the middle two.
        {{0.001f, 0.010f, 0.002f, 0.003f}, 4, 0.0025, 0.004, 0.010, 1},
        // Exactly twice the median is not over it.
        {{0.002f, 0.002f, 0.004f}, 3, 0.002, 0.008 / 3, 0.004, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        const FrameTimeSummary s = FrameTimes_Summarise(c.seconds);
        EXPECT_EQ(s.frames, c.frames);
        EXPECT_NEAR(s.median, c.median, 1e-7);
        EXPECT_NEAR(s.mean, c.mean, 1e-7);
        EXPECT_NEAR(s.slowest, c.slowest, 1e-7);
        EXPECT_EQ(s.overTwiceMedian, c.over);
    }
}

TEST_F(BattleSwitchesTest, TheSettingsSwitchTheEffectsOffAndTheTimingOn) {
    struct Case {
        const char* name; // stored as 0 or 1, or nothing
        DWORD value;
        bool effects, timing;
    };
    const Case cases[] = {
        {nullptr, 0, true, false},     {"BattleEffects", 0, false, false}, {"BattleEffects", 1, true, false},
        {"FrameTimes", 1, true, true}, {"FrameTimes", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "none");
        if (c.name) {
            ASSERT_EQ(Reg_WriteDword(OPT_KEY_MAIN, c.name, c.value), 1);
        }
        folders->ClearLog();
        Effect_ResetForBattle();
        ASSERT_NE(Battle_Instance(BATTLE_INSTANCE_CREATE), nullptr);
        App_BattleBegan();
        EXPECT_EQ(Effect_IsEnabled(), c.effects);
        EXPECT_EQ(folders->Logged("Battle effects switched off (setting \"BattleEffects\")."), !c.effects);
        EXPECT_EQ(App_TimingBattleFrames(), c.timing);
        Battle_Instance(BATTLE_INSTANCE_DELETE);
        App_CheckBattleEnded();
        EXPECT_FALSE(App_TimingBattleFrames());
        // Back to the default for the next case.
        if (c.name) {
            ASSERT_EQ(Reg_WriteDword(OPT_KEY_MAIN, c.name, std::string(c.name) == "BattleEffects" ? 1 : 0),
                      1);
        }
    }
}

std::vector<double> FrameCosts;
size_t FrameIndex = 0;

// Each drawn battle frame takes its time from its update to its present;
// the report comes with the first tick after the battle has gone, and tells
// the effects the battle asked for though none was launched.
TEST_F(BattleSwitchesTest, ATimedBattleLogsItsDrawnFramesWhenItEnds) {
    ASSERT_EQ(Reg_WriteDword(OPT_KEY_MAIN, "FrameTimes", 1), 1);
    ASSERT_EQ(Reg_WriteDword(OPT_KEY_MAIN, "BattleEffects", 0), 1);
    ASSERT_NE(Battle_Instance(BATTLE_INSTANCE_CREATE), nullptr);
    App_BattleBegan();
    ASSERT_TRUE(App_TimingBattleFrames());

    App_WireLibraries();
    const D3DXVECTOR3 target(0, 0, 0);
    EFFECTREQUEST request;
    request.effectNumber = 55;
    request.targetCount = 1;
    request.targetPoints = &target;
    EXPECT_EQ(BattleSeam.Effect_Dispatch(&request), nullptr);
    BattleSeam_Reset();

    FrameCosts = {0.010, 0.012, 0.030, 0.011};
    FrameIndex = 0;
    BattleSeam.BtlThinkUpdate = [](double) {
        if (FrameIndex < FrameCosts.size()) Plat_AdvanceFakeClock(FrameCosts[FrameIndex++]);
    };
    App_Tick(1); // the clock's first tick, which the battle would sleep after
    GameMode = GAMEMODE_BATTLE;
    for (size_t i = 0; i < FrameCosts.size(); ++i) {
        Plat_AdvanceFakeClock(0.016);
        App_Tick(1);
    }
    // A frame of another mode is not the battle's.
    GameMode = GAMEMODE_NONE;
    App_Tick(1);
    EXPECT_TRUE(Reports().empty());

    Battle_Instance(BATTLE_INSTANCE_DELETE);
    Plat_AdvanceFakeClock(0.016);
    App_Tick(1);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0],
              "Battle frame times, effects off: 4 frames, median 11.50 ms, mean 15.75 ms, "
              "slowest 30.00 ms, 1 over twice the median; weather in 0 frames; effects asked: 55");
    EXPECT_FALSE(App_TimingBattleFrames());
    App_Tick(1);
    EXPECT_EQ(Reports().size(), 1u);
}

} // namespace
