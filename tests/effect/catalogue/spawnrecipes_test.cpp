// The particle recipes, the shock rings, and the spark bursts and puff ring
// that are numbers of their own, on the effect harness.
#include "effect/catalogue/SpawnRecipes.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "effect/framework/BillboardGroup.h"
#include "effect/framework/ShapeEffect.h"
#include "tests/effect/catalogue/CatalogueRun.h"

namespace {

using K = EffectEventKind;

class SpawnRecipesTest : public CatalogueRunTest {};

int GroupCount(int layer) {
    CBillboardGroup* g = CBillboardGroup::Get(layer);
    if (!g) return 0;
    int n = 0;
    g->billboards.ForEach([&n](CBillboard* b) { n += b != nullptr; }, 0, g->billboards.Count());
    return n;
}

TEST_F(SpawnRecipesTest, EveryNumberRunsItsCourse) {
    for (int32_t number : {96, 112, 120, 128})
        CheckRuns({.number = number, .longestLife = 0.6f, .flashesPerPoint = 1}, {.direction = {1, 0, 0}});
    CheckRuns({.number = 179, .longestLife = 1.2f});
}

TEST_F(SpawnRecipesTest, SparkBurstsMake24SparksAndAFlashOfTheirColour) {
    EffectHarness h;
    ASSERT_NE(h.Dispatch({.number = 96, .targets = {{0, 0, 5}}, .scale = 9}), nullptr);
    const std::vector<EffectEvent> sparks = h.Events(K::Billboard);
    ASSERT_EQ(sparks.size(), 24u);
    for (const EffectEvent& s : sparks) {
        EXPECT_EQ(s.name, "ball_03");
        EXPECT_EQ(s.layer, 2);
        EXPECT_EQ(s.colour, 0x00C86432u); // the alpha lives in the track
        EXPECT_GE(s.values[0], 0.3f);
        EXPECT_LE(s.values[0], 0.5f);
    }
    h.Step();
    h.Step();
    ASSERT_EQ(h.Count(K::LightOn), 1);
    // The range is three times the dispatcher's constant 4, not the request's scale.
    const D3DLIGHT9 light = h.Lights().begin()->second;
    EXPECT_NEAR(light.Diffuse.r, 200 / 255.0f, 1e-3);
    EXPECT_NEAR(light.Diffuse.b, 50 / 255.0f, 1e-3);
}

TEST_F(SpawnRecipesTest, ShapesOfTheBursts) {
    // Where each burst's sparks end, relative to the target.
    auto ends = [](int32_t number, D3DXVECTOR3 direction) {
        EffectHarness h;
        h.Dispatch({.number = number, .targets = {{0, 0, 5}}, .direction = direction});
        std::vector<D3DXVECTOR3> out;
        CBillboardGroup* g = CBillboardGroup::Get(2);
        g->billboards.ForEach(
            [&](CBillboard* b) {
                if (b) out.push_back(b->positionTrack.first - b->base.position);
            },
            0, g->billboards.Count());
        return out;
    };
    for (const D3DXVECTOR3& d : ends(120, {0, 0, 0})) {
        EXPECT_GE(d.y, 0);
        EXPECT_LE(std::hypot(d.x, d.z), 0.6f * 1.2f * 4 + 1e-4f);
    }
    for (const D3DXVECTOR3& d : ends(128, {0, 0, 0}))
        EXPECT_LE(std::fabs(d.y), 0.3f * 1.2f * 4 + 1e-4f);
    // Along +X the fountain leans onto X.
    for (const D3DXVECTOR3& d : ends(112, {2, 0, 0}))
        EXPECT_GE(d.x, -1e-4f);
}

TEST_F(SpawnRecipesTest, Number112AlongUpLooksLike120) {
    auto particles = [](int32_t number) {
        EffectHarness h;
        h.Dispatch({.number = number, .targets = {{1, 0, 5}}, .direction = {0, 1, 0}});
        h.RunFor(0.7f);
        std::string out;
        for (const EffectEvent& e : h.Events())
            if (e.kind != K::Launch) out += e.Text() + "\n";
        return out;
    };
    const std::string a = particles(112), b = particles(120);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
}

TEST_F(SpawnRecipesTest, Number179GivesThreeWhitePuffsAndNoEffect) {
    for (int32_t variant : {-1, 0x40102030}) {
        EffectHarness h;
        EXPECT_EQ(h.Dispatch({.number = 179, .targets = {{0, 0, 5}}, .scale = 2, .variant = variant}),
                  nullptr);
        const std::vector<EffectEvent> puffs = h.Events(K::Billboard);
        ASSERT_EQ(puffs.size(), 3u);
        for (const EffectEvent& p : puffs) {
            EXPECT_EQ(p.name, "smoke_00");
            EXPECT_EQ(p.layer, 1);
            EXPECT_EQ(p.colour, static_cast<D3DCOLOR>(variant));
            EXPECT_GE(p.values[1], 0.8f - 1e-5f);
            EXPECT_LE(p.values[1], 1.2f + 1e-5f);
        }
        // Transparent until the first update.
        CBillboardGroup* g = CBillboardGroup::Get(1);
        g->billboards.ForEach([](CBillboard* b) { EXPECT_EQ(b->current.colour >> 24, 0u); }, 0,
                              g->billboards.Count());
    }
}

TEST_F(SpawnRecipesTest, AMissingPictureLeavesItsParticlesUntextured) {
    {
        EffectHarness h;
        CBillboard* streak = SpawnStretchStreak("no_such", 1, {0, 0, 0}, 1, 0xFFFFFFFF, 2, nullptr);
        ASSERT_NE(streak, nullptr);
        EXPECT_EQ(streak->texture, nullptr);
        EXPECT_TRUE(SpawnDebrisBurst("no_such", {0, 0, 0}, 1, 1, 1, 0xFFFFFFFF, 2, 4));
        EXPECT_NE(SpawnGroundSwirl(1, {0, 0, 0}, 1, 2, 0xFFFFFFFF, 2), nullptr);
        EXPECT_EQ(GroupCount(2), 6);
    }
    // A burst whose spark picture is missing shows its sparks untextured.
    std::filesystem::remove(folders->Prog() + "bmp/effect/ball_03.png");
    EffectHarness h2;
    EXPECT_NE(h2.Dispatch({.number = 96, .targets = {{0, 0, 5}}}), nullptr);
    EXPECT_EQ(h2.Count(K::Billboard, "(none)"), 24);
    EXPECT_EQ(h2.Count(K::Effect, "CLightFlashTimer"), 1);
    h2.Step();
    EXPECT_GT(h2.Count(K::Draw, "(none)"), 0);
}

TEST_F(SpawnRecipesTest, ASprayOfNoSparksMakesNothing) {
    EffectHarness h;
    EXPECT_TRUE(SpawnSparkSpray({0, 0, 0}, 1, 0xFFFFFFFF, 0));
    EXPECT_EQ(GroupCount(2), 0);
    EXPECT_TRUE(SpawnSparkSpray({0, 0, 0}, 1, 0xFFFFFFFF, 5));
    EXPECT_EQ(GroupCount(2), 5);
}

TEST_F(SpawnRecipesTest, RecipesGiveTheirParticlesTheirLooks) {
    EffectHarness h;
    CBillboard* arc = SpawnWindArc(2, {1, 0, 1}, 1, 3, 0xFF00FF00, 4, 0);
    ASSERT_NE(arc, nullptr);
    EXPECT_EQ(arc->layer, 1);
    h.Step();
    // Half a turn a second around the point at radius 4.
    arc->positionTrack.Evaluate(&arc->current.position, &arc->base.position, 1.0f, arc->lifetime);
    EXPECT_NEAR(arc->current.position.x, 1 - 4, 1e-4);
    EXPECT_NEAR(arc->current.position.z, 1, 1e-4);

    CShapeEffect* dome = SpawnDomeFlash(1, {0, 0, 0}, 3, 0xC0FF0000, 2);
    ASSERT_NE(dome, nullptr);
    EXPECT_EQ(dome->base.colourB >> 24, 0u);
    EXPECT_EQ(dome->mesh.columns, 16);
    CShapeEffect* ring = SpawnShockRingPlain(1, {0, 0, 0}, 3, 0xFFFFFFFF, 0xFF0000FF, nullptr);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->depthTest, 1);
    EXPECT_EQ(ring->faceCamera, 0);
    EXPECT_EQ(ring->uv, (UVRect{0, 0, 8, 1}));

    EXPECT_TRUE(SpawnSheetExplosion(0.8f, {0, 0, 0}, 2, 1));
    EXPECT_EQ(h.Count(K::Billboard, "explo_16"), 0); // seen at the next step
    h.Step();
    EXPECT_EQ(h.Count(K::Billboard, "explo_16"), 2);

    // Debris alpha is kept in a byte.
    EXPECT_TRUE(SpawnDebrisBurst("ball_02", {0, 0, 0}, 2, 1, 1, 0xF0FFFFFF, 3, 20));
    CBillboardGroup* g = CBillboardGroup::Get(3);
    ASSERT_NE(g, nullptr);
    g->billboards.ForEach(
        [](CBillboard* b) {
            EXPECT_GE(b->base.colour >> 24, 168u);
            EXPECT_LE(b->base.colour >> 24, 255u);
        },
        0, g->billboards.Count());
}

// A shock ring: a 32 x 1 tube from radius 0.5 to 1 with "effect06" eight
// times around, the inner colour on its inner row and the outer colour on
// its outer, widening to the radius in the square root of its time; from
// 0.7 of its life both rows fade from the inner colour's alpha.
// SpawnShockRing turns it to the camera and draws it over everything; the
// plain form lies flat with the depth test on.
TEST_F(SpawnRecipesTest, AShockRingWidensFacingTheCameraOverEverything) {
    for (const bool facing : {true, false}) {
        SCOPED_TRACE(facing ? "facing" : "plain");
        EffectHarness h;
        const D3DXVECTOR3 at(2, 1, 5);
        CShapeEffect* ring = facing ? SpawnShockRing(0.8f, at, 4, 0x80FF0000, 0xFF0000FF, nullptr)
                                    : SpawnShockRingPlain(0.8f, at, 4, 0x80FF0000, 0xFF0000FF, nullptr);
        ASSERT_NE(ring, nullptr);
        EXPECT_EQ(ring->uv, (UVRect{0, 0, 8, 1}));
        const auto drawn = [&]() -> const Plat_NullDrawRecord* {
            for (const Plat_NullDrawRecord& r : Null()->Draws())
                if (r.state.textures[0] == static_cast<IDirect3DBaseTexture9*>(ring->texture->Texture))
                    return &r;
            return nullptr;
        };
        const auto rows = [](const Plat_NullDrawRecord& draw, D3DCOLOR inner, D3DCOLOR outer) {
            ASSERT_EQ(draw.vertexCount, 2u * 33u);
            for (UINT i = 0; i < draw.vertexCount; ++i) {
                ShapeVertex v;
                std::memcpy(&v, draw.vertices.data() + i * draw.stride, sizeof v);
                EXPECT_NEAR(std::hypot(v.x, v.z), i < 33 ? 0.5f : 1.0f, 1e-5f) << i;
                EXPECT_EQ(v.colour, i < 33 ? inner : outer) << i;
            }
        };
        h.Step(25); // half its life
        const EffectEvent* shape = h.First(K::Shape, "effect06");
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->layer, 2);
        EXPECT_EQ(shape->values, (std::vector<float>{0.8f, 32, 1}));
        EXPECT_EQ(shape->point, at);
        const Plat_NullDrawRecord* draw = drawn();
        ASSERT_NE(draw, nullptr) << "drawn with its texture";
        EXPECT_EQ(draw->state.renderStates[D3DRS_ZENABLE], facing ? 0u : 1u);
        rows(*draw, 0x80FF0000, 0xFF0000FF);
        // The ring's plane, as the world transform lays it: widened to
        // 4 x sqrt(0.5), across the camera's view (which looks along +z) or
        // flat on the ground.
        const D3DXMATRIX world(draw->state.world[0]);
        for (const D3DXVECTOR3& axis : {D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, 0, 1)}) {
            D3DXVECTOR3 out;
            D3DXVec3TransformNormal(&out, &axis, &world);
            EXPECT_NEAR(D3DXVec3Length(&out), 4 * std::sqrt(0.5f), 0.1f);
            EXPECT_NEAR(facing ? out.z : out.y, 0.0f, 1e-4f);
        }
        EXPECT_NEAR(world._41, at.x, 1e-5f);
        EXPECT_NEAR(world._43, at.z, 1e-5f);

        h.Step(19); // 0.9 of its life: a third of the inner alpha
        draw = drawn();
        ASSERT_NE(draw, nullptr);
        rows(*draw, 0x2CFF0000, 0x2C0000FF);
        EXPECT_TRUE(h.RunUntilDone(1.0f));
    }
}

} // namespace
