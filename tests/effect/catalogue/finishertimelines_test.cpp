// The sky-beam (50) and space-stone (70) finishers after their intro, on the
// effect harness: the camera held throughout and given back, the field's
// light brought back, their sounds, the stone rain, and the beam that the
// manager may delete before the finisher is done with it.
#include "effect/catalogue/FinisherTimelines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effect/catalogue/MeshStrikes.h"
#include "effect/framework/Lightning.h"
#include "tests/effect/catalogue/CatalogueRun.h"
#include "tests/fixtures/FieldModelScene.h"

namespace {

using K = EffectEventKind;

class FinisherTimelinesTest : public CatalogueRunTest {
  protected:
    void SetUp() override {
        CatalogueRunTest::SetUp();
        EffectHarness::PutPictures(*folders, {"beam_03"});
        for (const char* name : {"space_stone01", "space_stone02"})
            folders->Put(std::string("mesh/obj/") + name + ".x", SceneXText({FlatQuad(-1, -1, 1, 1, 0, "")}));
    }

    static EffectHarnessRequest At(int points) {
        EffectHarnessRequest r;
        for (int i = 0; i < points; ++i)
            r.targets.push_back(D3DXVECTOR3(static_cast<float>(4 * i), 0, 5));
        return r;
    }
};

struct FinisherCase {
    int32_t number;
    float end; // the finisher's own end; it starts 1 s after the dispatch
    int (*live)();
    float longestLife; // after the dispatch: the light's way back is the last
};

const FinisherCase Finishers[] = {
    {50, SKY_BEAM_FINISHER_END, LiveOf<CSkyBeamFinisher>, 1.05f + SKY_BEAM_FINISHER_END + 1.0f},
    {70, SPACE_STONE_FINISHER_END, LiveOf<CSpaceStoneFinisher>, 1.05f + SPACE_STONE_FINISHER_END + 1.0f},
};

TEST_F(FinisherTimelinesTest, HoldTheCameraFromStartToEndAndGiveEverythingBack) {
    for (const FinisherCase& f : Finishers)
        for (float step : {1.0f / 60, 0.1f})
            for (int points : {1, 3}) {
                SCOPED_TRACE("number " + std::to_string(f.number) + " step " + std::to_string(step) +
                             " points " + std::to_string(points));
                EffectHarness h(5489, step);
                EffectHarnessRequest r = At(points);
                r.number = f.number;
                ASSERT_NE(h.Dispatch(r), nullptr);
                int started = 0, ended = 0;
                while (h.Frame() < 2000 && (started == 0 || f.live() > 0)) {
                    h.Step();
                    if (!started && f.live() == 1) started = h.Frame();
                    // Intro and finisher keep the camera away from the battle.
                    if (f.live() > 0 || !started) {
                        ASSERT_EQ(h.CameraHolds(), 1) << h.Time();
                    }
                    ended = h.Frame();
                }
                ASSERT_GT(started, 0);
                // After the intro's second (its first update and the
                // finisher's are steps of 0).
                EXPECT_GE(static_cast<float>(started) * step, 1.0f);
                EXPECT_LE(static_cast<float>(started) * step, 1.0f + 2 * step + 1e-3f);
                // The frame whose clock reaches the end ends it.
                EXPECT_NEAR(static_cast<float>(ended - started) * step, f.end, step + 1e-3f);
                EXPECT_EQ(h.CameraHolds(), 0);
                EXPECT_EQ(h.Count(K::CameraHold), 1);
                EXPECT_EQ(h.Count(K::CameraRelease), 1);
                EXPECT_TRUE(h.RunUntilDone(f.longestLife + 2 * step)) << h.Log();
                EXPECT_LE(h.Time(), f.longestLife + 2 * step);
                EXPECT_FLOAT_EQ(h.FieldLight(), 1.0f);
                EXPECT_EQ(h.Count(K::Music), 0);
                EXPECT_EQ(h.MusicVolume(), 10000);
            }
}

TEST_F(FinisherTimelinesTest, ClearingMidwayReleasesTheCameraAndTheLight) {
    for (const FinisherCase& f : Finishers)
        for (float at : {0.5f, 3.0f, 6.0f}) {
            SCOPED_TRACE("number " + std::to_string(f.number) + " cleared at " + std::to_string(at));
            EffectHarness h(5489, 0.1f);
            EffectHarnessRequest r = At(3);
            r.number = f.number;
            h.Dispatch(r);
            h.RunFor(at);
            EXPECT_EQ(h.CameraHolds(), 1);
            EXPECT_LT(h.FieldLight(), 1.0f);
            Effect_ClearAll();
            EXPECT_EQ(h.CameraHolds(), 0);
            EXPECT_FLOAT_EQ(h.FieldLight(), 1.0f);
            EXPECT_EQ(h.LiveEffects(), 0);
            h.Step(3);
            EXPECT_EQ(h.CameraHolds(), 0);
            EXPECT_FLOAT_EQ(h.FieldLight(), 1.0f);
        }
}

// The sounds after the intro's, in order, and when.
std::vector<std::pair<float, std::string>> FinisherSounds(const EffectHarness& h) {
    std::vector<std::pair<float, std::string>> out;
    for (const EffectEvent& e : h.Events(K::Sound))
        if (e.time >= 1.0f - 1e-4f) out.emplace_back(e.time, e.name);
    return out;
}

TEST_F(FinisherTimelinesTest, TheSkyBeamPlaysItsCues) {
    for (float step : {1.0f / 60, 0.1f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        EffectHarnessRequest r = At(3);
        r.number = 50;
        h.Dispatch(r);
        h.RunUntilDone(12);
        std::vector<std::string> names;
        std::vector<float> times;
        for (const auto& [time, name] : FinisherSounds(h)) {
            names.push_back(name);
            times.push_back(time);
        }
        EXPECT_EQ(names,
                  (std::vector<std::string>{"ef077b", "ef075", "ef077b", "ef940", "ef077b", "ef930", "ef931",
                                            "ef933", "ef077b", "ef146b", "ef153", "ef931", "ef803"}));
        ASSERT_EQ(times.size(), 13u);
        // From the finisher's start: 0, 1.0, 3.0, 4.0, 5.5 s.
        for (auto [i, t] : {std::pair{1, 1.0f}, {4, 3.0f}, {5, 4.0f}, {9, 5.5f}})
            EXPECT_NEAR(times[static_cast<size_t>(i)] - times[0], t, step + 1e-3f) << i;
        // The vortex, the beam with its glow, and 20 bursts of two bolts
        // after the flare.
        EXPECT_EQ(h.Count(K::Effect, "CDarkVortex"), 1);
        EXPECT_EQ(h.Count(K::Effect, "CTrailRibbon"), 1);
        EXPECT_EQ(h.Count(K::Effect, "CJitterBolt"), 40);
        EXPECT_EQ(h.Count(K::Effect, "CLightFlashTimer"), 1);
        EXPECT_EQ(h.Count(K::CameraShake), 3);
    }
}

TEST_F(FinisherTimelinesTest, TheBeamSinksToTheCentreAndMayGoFirst) {
    for (float step : {1.0f / 60, 0.1f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        CSkyBeamFinisher* f = static_cast<CSkyBeamFinisher*>(SkyBeamFinisher_Launch(D3DXVECTOR3(0, 0, 5)));
        ASSERT_NE(f, nullptr);
        h.RunFor(4.2f);
        // Twenty bolts run down around the beam, every 15 degrees at 10.
        int bolts = 0;
        SlotList<CEffect>& all = Effect_Manager().effects;
        for (int32_t i = 0; i < all.Count(); ++i) {
            auto* bolt = dynamic_cast<CTravellingBolt*>(all.Get(i));
            if (!bolt || bolt->lifetime != 2.0f) continue; // the vortex's are shorter
            ++bolts;
            EXPECT_FLOAT_EQ(bolt->tail, 0.3f);
            EXPECT_NEAR(std::hypot(bolt->end.x, bolt->end.z - 5), 10, 1e-3f);
            EXPECT_FLOAT_EQ(bolt->start.y, 100);
            EXPECT_FLOAT_EQ(bolt->bend.y, 50);
        }
        EXPECT_EQ(bolts, 20);
        h.RunFor(0.6f);
        CTrailRibbon* ribbon = f->beam.Get();
        ASSERT_NE(ribbon, nullptr);
        EXPECT_EQ(ribbon->position[0], f->SkyPoint());
        // The finisher's clock is a step behind the harness's.
        const D3DXVECTOR3 head = ribbon->position[ribbon->lastIndex];
        // Points are laid at whole sixtieths of its clock.
        EXPECT_NEAR(head.y, 100 * (1 - (h.Time() - step - 4) * 0.6666667f), 100 * 0.6666667f / 60 + 1e-2f);
        // The manager deletes the beam while the finisher still sinks it.
        delete ribbon;
        EXPECT_EQ(f->beam.Get(), nullptr);
        h.RunFor(1.0f);
        EXPECT_EQ(LiveOf<CSkyBeamFinisher>(), 1);
        EXPECT_TRUE(h.RunUntilDone(5));
    }
    // Left alone, the head reaches the centre when the appending stops.
    EffectHarness h;
    CSkyBeamFinisher* f = static_cast<CSkyBeamFinisher*>(SkyBeamFinisher_Launch(D3DXVECTOR3(0, 0, 5)));
    h.RunFor(6.0f);
    CTrailRibbon* ribbon = f->beam.Get();
    ASSERT_NE(ribbon, nullptr);
    EXPECT_NEAR(ribbon->position[ribbon->lastIndex].y, 0, 2.0f);
    EXPECT_GE(ribbon->lastIndex, 89);
}

TEST_F(FinisherTimelinesTest, StonesRiseEveryThreeHundredthsWithTheirShakes) {
    for (float step : {1.0f / 60, 0.1f}) {
        SCOPED_TRACE(step);
        EffectHarness h(5489, step);
        CEffect* f = SpaceStoneFinisher_Launch(D3DXVECTOR3(0, 0, 5));
        ASSERT_NE(f, nullptr);
        h.RunUntilDone(10);
        const int stones = h.Count(K::Effect, "CRisingStone");
        EXPECT_NEAR(stones, 146, step > 0.05f ? 3 : 0);
        // Each with its shake, beside the camera script's.
        EXPECT_EQ(h.Count(K::CameraShake), stones + 1);
        EXPECT_EQ(h.Count(K::Sound, "ef073") + h.Count(K::Sound, "ef060"), stones);
        for (const char* name : {"ef077b", "ef147", "ef148"})
            EXPECT_EQ(h.Count(K::Sound, name), 2) << name; // at 2 and 4 s
        // A blast every 0.1 s from 1.7 to 5.9 s.
        const int blasts = h.Count(K::Sound, "ef061") + h.Count(K::Sound, "ef803");
        EXPECT_NEAR(blasts, 43, 1);
        EXPECT_EQ(h.Count(K::Effect, "CLightFlashTimer"), 1);
        for (const EffectEvent& e : h.Events(K::Effect)) {
            if (e.name != "CRisingStone") continue;
            EXPECT_LT(e.time - step, SPACE_STONE_RAIN_END + 1e-3f); // its clock is a step behind
        }
    }
}

TEST_F(FinisherTimelinesTest, StonesStartBelowTheGroundAndAreClippedByIt) {
    EffectHarness h;
    SpaceStoneFinisher_Launch(D3DXVECTOR3(2, 3, 5));
    h.Step(10);
    int seen = 0;
    SlotList<CEffect>& all = Effect_Manager().effects;
    for (int32_t i = 0; i < all.Count(); ++i) {
        auto* stone = dynamic_cast<CRisingStone*>(all.Get(i));
        if (!stone) continue;
        ++seen;
        EXPECT_LT(stone->start.y, 3.0f);
        const D3DXVECTOR3 flat(stone->start.x - 2, 0, stone->start.z - 5);
        EXPECT_LE(D3DXVec3Length(&flat), 45.0f + 1e-3f);
        EXPECT_NEAR(stone->riseHeight - (3.0f - stone->start.y), 112.5f, 1e-3f);
        EXPECT_EQ(stone->plane[1], 1.0f);
        EXPECT_EQ(stone->plane[3], -3.0f);
        EXPECT_GE(stone->duration, 2.4f - 1e-4f);
        EXPECT_LE(stone->duration, 3.6f + 1e-4f);
    }
    EXPECT_GT(seen, 0);
}

} // namespace
