// What every catalogue number's test checks on the effect harness: launched
// at one and at three targets (and at sources, where its form takes them),
// stepped at 1/60 s and 1/10 s, its controllers end within one step of their
// time, nothing of it is left after its longest particle life, its sounds
// play once however many targets, and its flashes and shakes are counted.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "effect/framework/Effect.h"
#include "tests/effect/EffectFixture.h"
#include "tests/fixtures/EffectHarness.h"

// Every picture the first catalogue family names.
inline const std::vector<std::string>& CataloguePictures() {
    static const std::vector<std::string> names = {
        "ball_02",   "ball_03",   "ball_05",   "smoke_00",   "wind_00",    "circle_02",
        "circle_11", "circle_17", "cross_00",  "cross_01",   "effect06",   "effect09",
        "explo_00",  "explo_16",  "galaxy01",  "spark_ball", "thunder_00", "thunder_08",
        "heart_01",  "heart",     "circle_01", "circle_03",  "circle_10",  "circle_18",
        "wind_0",    "stone_06",  "stone_07",  "recite_0",   "magic_00",   "thunder_04"};
    return names;
}

// Registered effects of a class now.
template <class T> int LiveOf() {
    int n = 0;
    SlotList<CEffect>& all = Effect_Manager().effects;
    for (int32_t i = 0; i < all.Count(); ++i)
        if (dynamic_cast<T*>(all.Get(i))) ++n;
    return n;
}

// n target points 4 apart along x at z = 5, as the runs below place them.
inline std::vector<D3DXVECTOR3> CatalogueTargets(int n) {
    std::vector<D3DXVECTOR3> out;
    for (int i = 0; i < n; ++i)
        out.push_back(D3DXVECTOR3(static_cast<float>(4 * i), 0, 5));
    return out;
}

// Whether the field's light went below half at some moment of the run.
inline bool CatalogueLightDimmed(const EffectHarness& h) {
    for (const EffectEvent& e : h.Events(EffectEventKind::FieldLight))
        if (e.values[0] < 0.5f) return true;
    return false;
}

// The timing and counts a run of one number promises, whatever its family.
struct RunCourse {
    int32_t number;
    bool withSource;
    float controllerTime; // when its controllers end
    int (*controllers)(); // its controllers alive now (nullptr: it has none)
    float longestLife;    // everything gone by then
    int flashesPerLaunch;
    int shakesPerLaunch;
};

// Launches the number at each point count (and its source, where it takes
// one), stepped at 1/60 s and 1/10 s: `launched(points)` controllers start,
// end within one step of their time, nothing is left after the longest life,
// flashes and shakes are counted per launched controller, and
// `sounds(h, points)` checks what was played.
inline void CheckCourses(const RunCourse& run, std::initializer_list<int> pointCounts,
                         EffectHarnessRequest request, const std::function<int(int)>& launched,
                         const std::function<void(const EffectHarness&, int)>& sounds) {
    for (float step : {1.0f / 60.0f, 0.1f}) {
        for (int points : pointCounts) {
            SCOPED_TRACE("effect " + std::to_string(run.number) + " step " + std::to_string(step) +
                         " points " + std::to_string(points));
            EffectHarness h(5489, step);
            request.number = run.number;
            request.targets.clear();
            request.sources.clear();
            for (int i = 0; i < points; ++i)
                request.targets.push_back(D3DXVECTOR3(static_cast<float>(4 * i), 0, 5));
            if (run.withSource) request.sources.push_back(D3DXVECTOR3(-4, 0, 5));
            h.Dispatch(request);
            const int started = launched(points);
            if (run.controllers) {
                EXPECT_EQ(run.controllers(), started);
                int endFrame = 0;
                while (run.controllers() > 0 && h.Frame() < 1000) {
                    h.Step();
                    if (run.controllers() == 0) endFrame = h.Frame();
                }
                // The frame whose clock (the first update has step 0)
                // reaches the time ends it.
                const float ended = static_cast<float>(endFrame - 1) * step;
                EXPECT_GE(ended + 1e-4f, run.controllerTime);
                EXPECT_LE(ended, run.controllerTime + step + 1e-4f);
            }
            EXPECT_TRUE(h.RunUntilDone(run.longestLife + 2 * step)) << h.Log();
            EXPECT_LE(h.Time(), run.longestLife + 2 * step);
            sounds(h, points);
            EXPECT_EQ(h.Count(EffectEventKind::Effect, "CLightFlashTimer"), run.flashesPerLaunch * started);
            EXPECT_EQ(h.Count(EffectEventKind::CameraShake), run.shakesPerLaunch * started);
            EXPECT_GT(h.Count(EffectEventKind::Billboard) + h.Count(EffectEventKind::Shape), 0);
        }
    }
}

// When each trailing particle of the picture left its still copies, as
// fractions of its lifetime after its own appearance, one list a particle.
// A particle and its copies share their lifetime, which tells the particles
// apart (their lifetimes are drawn at random).
inline std::vector<std::vector<float>> TrailCopyMoments(const EffectHarness& h, const std::string& texture) {
    struct Trail {
        float lifetime, born;
        std::vector<float> copies;
    };
    std::vector<Trail> trails;
    for (const EffectEvent& b : h.Events(EffectEventKind::Billboard)) {
        if (b.name != texture) continue;
        const float lifetime = b.values[0];
        auto trail = std::find_if(trails.begin(), trails.end(),
                                  [&](const Trail& t) { return t.lifetime == lifetime; });
        if (trail == trails.end())
            trails.push_back({lifetime, b.time, {}});
        else
            trail->copies.push_back((b.time - trail->born) / lifetime);
    }
    std::vector<std::vector<float>> out;
    for (Trail& t : trails)
        out.push_back(std::move(t.copies));
    return out;
}

struct NumberRun {
    int32_t number;
    bool withSources = false; // the form runs over the sources as well
    float controllerTime = 0; // when its controllers end (0: it has none)
    int (*controllers)() = nullptr;
    float longestLife = 3.0f;          // everything gone by then
    std::vector<std::string> sounds{}; // each once
    int flashesPerPoint = 0;
    int shakesPerPoint = 0;
};

class CatalogueRunTest : public EffectFixture {
  protected:
    void SetUp() override {
        EffectFixture::SetUp();
        EffectHarness::PutPictures(*folders, CataloguePictures());
    }

    // Runs the number at both steps and point counts, checking the common
    // promises; the request may carry a scale, direction or variant.
    void CheckRuns(const NumberRun& run, EffectHarnessRequest request = {}) {
        const RunCourse course{run.number,      run.withSources,     run.controllerTime, run.controllers,
                               run.longestLife, run.flashesPerPoint, run.shakesPerPoint};
        CheckCourses(
            course, {1, 3}, request, [&](int points) { return points + (run.withSources ? 1 : 0); },
            [&](const EffectHarness& h, int) { EXPECT_EQ(h.Names(EffectEventKind::Sound), run.sounds); });
    }
};
