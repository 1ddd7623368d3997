// The common promises of a second-family number on the effect harness:
// launched at one and at five targets, stepped at 1/60 s and 1/10 s, its
// controllers end within one step of their time, nothing is left after its
// longest life, its sounds play once (the last target's controller) or once
// per target as the number says, and its flashes and shakes are counted.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "effect/framework/ShapeEffect.h"
#include "engine/graphics/D3DApplication.h"
#include "tests/effect/catalogue/CatalogueRun.h"

inline const std::vector<std::string>& SecondPictures() {
    static const std::vector<std::string> names = {
        "ball_02",   "ball_03",   "ball_05",   "wind_00",   "circle_01", "circle_02",
        "circle_04", "circle_11", "circle_17", "circle_18", "circle_19", "circle_21",
        "cross_00",  "cross_01",  "effect01",  "effect06",  "effect09",  "effect24",
        "magic_01",  "magic_02",  "recite_1",  "kyper0",    "spark_ball"};
    return names;
}

struct SecondNumberRun {
    int32_t number;
    float controllerTime; // when its controllers end
    int (*controllers)(); // its controllers alive now
    float longestLife;    // everything gone by then
    std::vector<std::string> sounds{};
    bool soundsPerTarget = false; // else only the last target's
    int flashesPerPoint = 0;
    int shakesPerPoint = 0;
    int controllersPerPoint = 1;
    bool withSource = false;
};

class SecondRunTest : public EffectFixture {
  protected:
    void SetUp() override {
        EffectFixture::SetUp();
        EffectHarness::PutPictures(*folders, SecondPictures());
    }

    static std::map<std::string, int> Tally(const std::vector<std::string>& names) {
        std::map<std::string, int> n;
        for (const std::string& s : names)
            ++n[s];
        return n;
    }

    void CheckRuns(const SecondNumberRun& run, EffectHarnessRequest request = {}) {
        const RunCourse course{run.number,      run.withSource,      run.controllerTime, run.controllers,
                               run.longestLife, run.flashesPerPoint, run.shakesPerPoint};
        CheckCourses(
            course, {1, 5}, request, [&](int points) { return run.controllersPerPoint * points; },
            [&](const EffectHarness& h, int points) {
                std::map<std::string, int> want = Tally(run.sounds);
                if (run.soundsPerTarget)
                    for (auto& [name, n] : want)
                        n *= points;
                EXPECT_EQ(Tally(h.Names(EffectEventKind::Sound)), want);
            });
    }
};

// The shapes registered now, in the order they were made.
inline std::vector<CShapeEffect*> LiveShapes() {
    std::vector<CShapeEffect*> out;
    SlotList<CEffect>& all = Effect_Manager().effects;
    for (int32_t i = 0; i < all.Count(); ++i)
        if (auto* s = dynamic_cast<CShapeEffect*>(all.Get(i))) out.push_back(s);
    return out;
}

// Runs one Update of a controller at `elapsed` without a device, so every
// shape it tries to build fails; what Update returned.
inline bool UpdateWithoutDevice(CEffect* effect, float elapsed, float dt) {
    IDirect3DDevice9* device = D3DApp->Device;
    D3DApp->Device = nullptr;
    effect->elapsed = elapsed;
    const bool keep = effect->Update(dt);
    D3DApp->Device = device;
    return keep;
}

// A controller launched and stepped once, then updated at `at` by `dt`
// without a device: the shape it is due to build fails, Update ends it and
// no shape is added (nor anything `also` counts, where given).
inline void ExpectAFailedShapeEndsIt(CEffect* (*launch)(), float at, float dt, int (*also)() = nullptr) {
    EffectHarness h;
    CEffect* made = launch();
    ASSERT_NE(made, nullptr);
    h.Step();
    const size_t shapes = LiveShapes().size();
    const int others = also ? also() : 0;
    EXPECT_FALSE(UpdateWithoutDevice(made, at, dt));
    EXPECT_EQ(LiveShapes().size(), shapes);
    if (also) {
        EXPECT_EQ(also(), others);
    }
    delete made;
}

// A number launched without a direction at one point, stepped at 1/10 s:
// every shape stays finite and over that point, and all of it ends.
inline void ExpectZeroDirectionStaysAtItsPoint(int32_t number, int steps) {
    SCOPED_TRACE(number);
    const D3DXVECTOR3 point(2, 0, 5);
    EffectHarness h(5489, 0.1f);
    h.Dispatch({.number = number, .targets = {point}});
    for (int i = 0; i < steps; ++i) {
        h.Step();
        for (CShapeEffect* s : LiveShapes()) {
            const D3DXVECTOR3 at = s->base.position;
            EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
            EXPECT_NEAR(at.x, point.x, 1e-5f);
            EXPECT_NEAR(at.z, point.z, 1e-5f);
        }
    }
    EXPECT_TRUE(h.RunUntilDone(2)) << h.Log();
}
