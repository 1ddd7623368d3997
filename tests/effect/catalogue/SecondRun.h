// The common promises of a second-family number on the effect harness:
// launched at one and at five targets, stepped at 1/60 s and 1/10 s, its
// controllers end within one step of their time, nothing is left after its
// longest life, its sounds play once (the last target's controller) or once
// per target as the number says, and its flashes and shakes are counted.
// Also a watch on the pieces a run makes (pictures, meshes, sizes, lives,
// axes) and the checks of them against the kinds of piece a number makes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "effect/catalogue/SecondSpawners.h"
#include "effect/framework/BillboardGroup.h"
#include "effect/framework/EffectBillboard.h"
#include "effect/framework/ShapeEffect.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"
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

// A piece a run made, as it was made: a billboard (named by its picture; the
// family's flying spark balls are "spark"), a shape (by its picture) or a
// ray emitter ("rays"). The rays each emitter throws are left out.
struct MadePiece {
    std::string name;
    int columns = 0; // a shape's mesh
    // Billboard: half size at birth and at its end (x, y, 0); shape: scale;
    // emitter: (ray width, ray length, 0).
    D3DXVECTOR3 from{0, 0, 0}, to{0, 0, 0};
    float lifetime = 0; // an emitter's duration
    D3DXVECTOR3 position{0, 0, 0};
    D3DXVECTOR3 axis{0, 0, 0}; // a shape's or world billboard's; zero for a screen billboard
    float rotation = 0;
};

// Watches the effect manager after each step for what is new.
class PieceWatch {
  public:
    // Steps until nothing is left (at most `seconds`), looking after each.
    std::vector<MadePiece> RunToEnd(EffectHarness& h, float seconds) {
        Look();
        while (h.LiveEffects() > 0 && h.Time() < seconds) {
            h.Step();
            Look();
        }
        return pieces;
    }
    void Look() {
        std::map<const CBillboard*, float> billboardsNow;
        SlotList<CEffect>& all = Effect_Manager().effects;
        for (int32_t i = 0; i < all.Count(); ++i) {
            CEffect* e = all.Get(i);
            if (!e) continue;
            if (auto* group = dynamic_cast<CBillboardGroup*>(e)) {
                for (int32_t j = 0; j < group->billboards.Count(); ++j)
                    if (const CBillboard* b = group->billboards.Get(j)) {
                        billboardsNow[b] = b->elapsed;
                        const auto before = billboards.find(b);
                        if (before == billboards.end() || b->elapsed < before->second) Add(*b);
                    }
                continue;
            }
            std::weak_ptr<const void>& life = effects[e];
            if (!life.expired()) continue;
            life = e->Life();
            if (auto* shape = dynamic_cast<CShapeEffect*>(e)) Add(*shape);
            if (auto* rays = dynamic_cast<CRayBurstEmitter*>(e)) Add(*rays);
        }
        billboards.swap(billboardsNow);
    }

    std::vector<MadePiece> pieces;

  private:
    static bool IsBall(const std::string& name) { return name == "ball_03" || name == "ball_05"; }
    static std::string Picture(const D3DTexture* texture) {
        return EffectHarness::TextureName(texture ? texture->Texture : nullptr);
    }
    void Add(const CBillboard& b) {
        MadePiece p;
        p.name = Picture(b.texture);
        // An emitter's ray: a ball that fades in at once and out after 0.6.
        if (IsBall(p.name) && !b.positionTrack.IsSet() && b.alphaTrack.first == 0 &&
            b.alphaTrack.second == 0.6f)
            return;
        if (IsBall(p.name) && b.positionTrack.IsSet()) p.name = "spark";
        p.from = D3DXVECTOR3(b.base.size.x, b.base.size.y, 0);
        const D3DXVECTOR2 to = b.sizeTrack.IsSet() ? b.sizeTrack.first : b.base.size;
        p.to = D3DXVECTOR3(to.x, to.y, 0);
        p.lifetime = b.lifetime;
        p.position = b.base.position;
        if (auto* world = dynamic_cast<const CBillboardWorld*>(&b)) p.axis = world->axis;
        p.rotation = b.base.rotation;
        pieces.push_back(p);
    }
    void Add(const CShapeEffect& s) {
        MadePiece p;
        p.name = Picture(s.texture);
        p.columns = s.mesh.columns;
        p.from = s.base.scale;
        p.to = s.scaleTrack.IsSet() ? s.scaleTrack.first : s.base.scale;
        p.lifetime = s.lifetime;
        p.position = s.base.position;
        if (s.axisMode) p.axis = s.axis;
        p.rotation = s.base.rotation;
        pieces.push_back(p);
    }
    void Add(const CRayBurstEmitter& r) {
        MadePiece p;
        p.name = "rays";
        p.from = p.to = D3DXVECTOR3(r.rayWidth, r.rayLength, 0);
        p.lifetime = r.duration;
        p.position = r.position;
        pieces.push_back(p);
    }

    std::map<const CBillboard*, float> billboards;
    std::map<const CEffect*, std::weak_ptr<const void>> effects;
};

// Any value: a component a kind leaves free (drawn at random, or varying
// along a path).
inline constexpr float AnyValue = std::numeric_limits<float>::quiet_NaN();

// A kind of piece a number makes: how many, the mesh
// columns of a shape (0 for a billboard or emitter), the sizes it starts at
// and grows to (components left free are AnyValue) and its lifetime range.
struct PieceKind {
    const char* name;
    int count;
    int columns;
    D3DXVECTOR3 from, to;
    float shortest, longest;

    bool Fits(const MadePiece& p) const {
        auto near = [](float want, float got) {
            return std::isnan(want) || std::fabs(want - got) <= 1e-4f * std::fmax(1.0f, std::fabs(want));
        };
        for (int i = 0; i < 3; ++i)
            if (!near(from[i], p.from[i]) || !near(to[i], p.to[i])) return false;
        return p.name == name && p.columns == columns && p.lifetime >= shortest - 1e-5f &&
               p.lifetime <= longest + 1e-5f;
    }
};

// Every piece fits one of the kinds, and each kind has its count.
inline ::testing::AssertionResult PiecesAre(const std::vector<MadePiece>& pieces,
                                            const std::vector<PieceKind>& kinds) {
    std::vector<int> counts(kinds.size(), 0);
    std::ostringstream wrong;
    for (const MadePiece& p : pieces) {
        size_t k = 0;
        while (k < kinds.size() && !kinds[k].Fits(p))
            ++k;
        if (k < kinds.size()) {
            ++counts[k];
            continue;
        }
        wrong << "\n  unlooked-for " << p.name << " columns " << p.columns << " from (" << p.from.x << ", "
              << p.from.y << ", " << p.from.z << ") to (" << p.to.x << ", " << p.to.y << ", " << p.to.z
              << ") life " << p.lifetime;
    }
    for (size_t k = 0; k < kinds.size(); ++k)
        if (counts[k] != kinds[k].count)
            wrong << "\n  " << counts[k] << " of " << kinds[k].name << " #" << k << ", not "
                  << kinds[k].count;
    if (wrong.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong.str();
}

// Every shape and world billboard of the run turned onto the axis.
inline ::testing::AssertionResult AllAlong(const std::vector<MadePiece>& pieces, const D3DXVECTOR3& axis) {
    for (const MadePiece& p : pieces) {
        if (p.columns == 0 && p.axis == D3DXVECTOR3(0, 0, 0)) continue;
        const D3DXVECTOR3 d = p.axis - axis;
        if (D3DXVec3Length(&d) > 1e-4f)
            return ::testing::AssertionFailure()
                   << p.name << " turned onto (" << p.axis.x << ", " << p.axis.y << ", " << p.axis.z << ")";
    }
    return ::testing::AssertionSuccess();
}
