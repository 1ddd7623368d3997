// The fifteen element numbers on the effect harness: gather bursts and
// falling showers in their colours, their timing, flashes, shakes and sounds.
#include "effect/catalogue/GatherBursts.h"

#include <map>

#include "effect/framework/BillboardGroup.h"
#include "effect/framework/EffectHandle.h"
#include "tests/effect/catalogue/CatalogueRun.h"

namespace {

using K = EffectEventKind;

// Covers two controllers, the gather burst and the falling shower, launched either by effect
// number through the harness or directly with an element. The harness's event log then shows which
// billboards, lights, shakes and sounds they made and in which frame. A controller can end in the
// middle of a run while its billboards live on, so the tests hold it by an EffectHandle, which
// turns false when it is gone, and take what they need from it beforehand.
class GatherBurstsTest : public CatalogueRunTest {};

TEST_F(GatherBurstsTest, EveryElementNumberRunsItsCourse) {
    for (int32_t number : {1, 4, 7, 10, 13, 46, 47, 51, 52, 56, 57, 66, 67, 71, 72}) {
        bool shower = false;
        // The call gives the colour and, through the flag, the kind of effect. Stopping on a
        // colour of 0 keeps the branch below from being chosen for a number without one.
        ASSERT_NE(GatherBurst_ColourOf(number, &shower), 0u) << number;
        // The controllers last 1 / 1.5 = 0.67 s and 1 / 1.7 = 0.59 s; the longer longestLife
        // leaves time for what they leave behind. Only the shower shakes the camera.
        if (shower)
            CheckRuns({.number = number,
                       .controllerTime = 1 / 1.5f,
                       .controllers = LiveOf<CFallingShower>,
                       .longestLife = 2.2f,
                       .sounds = {"ef098", "ef359"},
                       .flashesPerPoint = 1,
                       .shakesPerPoint = 1});
        else
            CheckRuns({.number = number,
                       .controllerTime = 1 / 1.7f,
                       .controllers = LiveOf<CGatherBurst>,
                       .longestLife = 1.95f,
                       .sounds = {"ef075", "ef104"},
                       .flashesPerPoint = 1});
    }
}

TEST_F(GatherBurstsTest, ColoursOfTheNumbers) {
    struct Case {
        int32_t number;
        D3DCOLOR colour;
        const char* effect;
    };
    // Numbers 1 and 72 share a colour but not an effect, so the two are checked separately. The
    // colours are ARGB: 0xFFC83232 is opaque with red 200, green 50 and blue 50.
    for (const Case& c : {Case{1, 0xFFC83232, "CGatherBurst"}, Case{72, 0xFFC83232, "CFallingShower"},
                          Case{66, 0xFFC86432, "CGatherBurst"}, Case{47, 0xFF969632, "CFallingShower"},
                          Case{10, 0xFF3232C8, "CGatherBurst"}, Case{52, 0xFF32C832, "CFallingShower"}}) {
        EffectHarness h;
        h.Dispatch({.number = c.number, .targets = {{0, 0, 5}}});
        EXPECT_EQ(h.Count(K::Effect, c.effect), 1) << c.number;
        h.Step(3);
        const EffectEvent* light = h.First(K::LightOn);
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->colour, c.colour) << c.number;
    }
}

TEST_F(GatherBurstsTest, EmissionsFollowTheStep) {
    EffectHarness h(5489, 0.1f);
    EffectHandle<CGatherBurst> burst(GatherBurst_Launch({0, 0, 5}, ELEMENT_RED, true));
    h.Step(); // the first update has a step of 0: nothing
    EXPECT_EQ(h.Count(K::Billboard), 0);
    h.Step(); // 0.1 s: trunc(0.1 / (0.03 / 1.7)) = 5 emissions of two
    EXPECT_EQ(h.Count(K::Billboard, "ball_02"), 5);
    EXPECT_EQ(h.Count(K::Billboard, "cross_00"), 5);
    Effect_UpdateAll(0.0f); // a step of 0 makes none
    h.Step(0);
    // Counts the billboards still in the group instead of the events: five emissions of two make
    // 10, and the step of 0 must not have added to them. Empty slots come as null and are not
    // counted.
    CBillboardGroup* group = CBillboardGroup::Get(2);
    int live = 0;
    group->billboards.ForEach([&live](CBillboard* b) { live += b != nullptr; }, 0, group->billboards.Count());
    EXPECT_EQ(live, 10);
}

TEST_F(GatherBurstsTest, TheClosingBurstComesOnceInTheLastFrame) {
    // The 1 s step is longer than the whole burst, so its closing billboards must come even when
    // one update jumps past the end.
    for (float step : {1.0f / 60.0f, 0.1f, 1.0f}) {
        EffectHarness h(5489, step);
        EffectHandle<CGatherBurst> burst(GatherBurst_Launch({0, 0, 5}, ELEMENT_GREEN, false));
        float lastClock = 0;
        while (burst) {
            // The clock is read before each step because the step may delete the burst. With steps
            // of 0.1 the last value read is 0.5; the next update reaches 0.6, past 1 / 1.7 =
            // 0.588, and ends it.
            lastClock = burst->elapsed;
            h.Step();
        }
        EXPECT_TRUE(h.RunUntilDone(3));
        EXPECT_EQ(h.Count(K::Billboard, "circle_02"), 2) << step;
        EXPECT_EQ(h.Count(K::Billboard, "circle_17"), 1) << step;
        EXPECT_EQ(h.Count(K::Billboard, "cross_01"), 2) << step;
        // The burst was launched with false as its last argument, and then it makes no sound.
        EXPECT_EQ(h.Count(K::Sound), 0);
        const EffectEvent* ring = h.First(K::Billboard, "circle_17");
        // Seen in the frame the controller ended in.
        EXPECT_GE(ring->time + 1e-4f, 1 / 1.7f);
        EXPECT_LT(lastClock, 1 / 1.7f + 1e-4f);
        // The ring does not take the element's colour: launched green, it is still red 100, green
        // 100, blue 200.
        EXPECT_EQ(ring->colour, 0xFF6464C8u);
    }
}

TEST_F(GatherBurstsTest, TheFirstPlumeOfEveryFrameIsDimmed) {
    EffectHarness h(5489, 0.1f);
    EffectHandle<CFallingShower> shower(FallingShower_Launch({0, 0, 5}, ELEMENT_RED, true));
    ASSERT_TRUE(shower);
    // Half the element's red: 200 becomes 100 (0x64), 50 becomes 25 (0x19), with an alpha of 128
    // (0x80).
    EXPECT_EQ(shower->dimColour, 0x80641919u);
    EXPECT_EQ(shower->plumeColour >> 24, 179u); // 255 x 0.7 = 178.5, to nearest
    EXPECT_EQ(shower->plumeColour & 0xFFFFFF, 0xC83232u);
    // Copied before the run, since the shower's own 0.67 s are shorter than the 0.7 s run and the
    // handle may be empty afterwards.
    const D3DCOLOR dim = shower->dimColour, plume = shower->plumeColour;
    h.RunFor(0.7f);
    std::map<int, std::pair<int, int>> perFrame; // dim, plume
    for (const EffectEvent& e : h.Events(K::Billboard)) {
        if (e.name != "smoke_00") continue;
        ASSERT_TRUE(e.colour == dim || e.colour == plume);
        (e.colour == dim ? perFrame[e.frame].first : perFrame[e.frame].second)++;
        EXPECT_EQ(e.layer, 1);
    }
    // With no plumes recorded the loop below would check nothing and still pass.
    ASSERT_FALSE(perFrame.empty());
    for (const auto& [frame, counts] : perFrame) {
        EXPECT_EQ(counts.first, 1) << frame;
        // Plumes come in pairs, so a frame has its one dim plume and an odd number of normal ones,
        // such as 1 + 1 or 1 + 3.
        EXPECT_EQ((counts.first + counts.second) % 2, 0) << frame;
    }
    EXPECT_EQ(h.Count(K::CameraShake), 1);
    // The 2.0 is divided by the same 1.5 that shortens the controller's time, giving about 1.33.
    EXPECT_FLOAT_EQ(h.First(K::CameraShake)->values[0], 2.0f / 1.5f);
    EXPECT_FLOAT_EQ(h.First(K::CameraShake)->values[1], 0.2f);
    EXPECT_GT(h.Count(K::Billboard, "ball_03"), 0);
}

} // namespace
