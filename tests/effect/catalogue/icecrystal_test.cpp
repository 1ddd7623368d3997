// The ice crystal of effect 12 and the mesh alpha band, on the effect harness.
#include "effect/catalogue/IceCrystal.h"

#include <string>
#include <vector>

#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DMesh.h"
#include "field/XModel.h"
#include "platform/d3d9/null_device.h"
#include "tests/effect/catalogue/CatalogueRun.h"
#include "tests/fixtures/FieldModelScene.h"

namespace {

using K = EffectEventKind;

// Runs the ice crystal, and the EffectModel under it, on a small made-up mesh and checks timing,
// cues, clipping and vertex alpha. PutCrystal writes the mesh, its text file and its picture into
// the test folders, and must come before a crystal or model is made; one test leaves it out to see
// the crystal fail. Whole runs are judged by the harness's recorded events, the ground cut by the
// null device's draw records, and the alpha band by reading the vertex buffers back through
// VertexAlphas.
class IceCrystalTest : public CatalogueRunTest {
  protected:
    void SetUp() override {
        CatalogueRunTest::SetUp();
        // The sparkles whose trail copies are counted below use this picture.
        EffectHarness::PutPictures(*folders, {"cross_00"});
    }
    // A crystal of two upright quads from 2 below to 6 above its origin,
    // drawn in the additive group.
    void PutCrystal() {
        // Both quads are 8 high, which the height check of the clipping test depends on.
        folders->Put("mesh/effect/ice02.x", SceneXText({WallQuad(-1, 1, -2, 6, 0, "ice.png"),
                                                        WallQuad(-1, 1, -2, 6, 0.5f, "ice.png")}));
        folders->Put("mesh/effect/ice02.txt", "@texture ice.png @blend add\n");
        folders->Put("mesh/effect/ice.png", WritePngSolid(2, 2, 0xFFFFFFFF));
    }
    // Every vertex alpha of the model's containers.
    static std::vector<uint32_t> VertexAlphas(const EffectModel& m) {
        std::vector<uint32_t> out;
        // The callback captures nothing, so the result vector travels through the user pointer.
        m.model->ForEachSubset(
            [](void* user, D3DFrame*, D3DMesh* container, XSubset*) -> int {
                auto* o = static_cast<std::vector<uint32_t>*>(user);
                ID3DXMesh* mesh = container->MeshData.pMesh;
                // Containers without a vertex colour add nothing. The result can therefore be
                // empty, and callers must check that before taking a minimum or maximum.
                if (!(mesh->GetFVF() & D3DFVF_DIFFUSE)) return 1;
                BYTE* v = nullptr;
                if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&v)))) return 1;
                // The place of the colour depends on which other elements the vertex format holds,
                // so it is worked out from the format.
                const DWORD at = D3D_VertexColorOffset(mesh->GetFVF());
                // The colour is a DWORD with alpha in its top byte: 0x7FFFFFFF shifted right by 24
                // gives 127.
                for (DWORD i = 0; i < mesh->GetNumVertices(); ++i)
                    o->push_back(*reinterpret_cast<const DWORD*>(v + i * mesh->GetNumBytesPerVertex() + at) >>
                                 24);
                mesh->UnlockVertexBuffer();
                return 1;
            },
            &out);
        return out;
    }
};

// The cues in the order they are heard. The same list is expected for one target and for three, so
// extra targets add no sounds.
const std::vector<std::string> AllSounds = {"ef051", "ef376", "ef051", "ef051", "ef051", "ef003",
                                            "ef376", "ef003", "ef003", "ef003", "ef051", "ef093",
                                            "ef095", "ef806", "ef093", "ef095", "ef376"};

TEST_F(IceCrystalTest, TheCrystalRunsItsCourseAtEveryTarget) {
    PutCrystal();
    for (float step : {1.0f / 60.0f, 0.1f}) {
        for (int points : {1, 3}) {
            SCOPED_TRACE(std::to_string(step) + " " + std::to_string(points));
            EffectHarness h(5489, step);
            EffectHarnessRequest r{.number = 12};
            for (int i = 0; i < points; ++i)
                r.targets.push_back(D3DXVECTOR3(static_cast<float>(6 * i), 0, 5));
            h.Dispatch(r);
            EXPECT_EQ(LiveOf<CIceCrystal>(), points);
            // The crystal needs about 193 frames at a sixtieth of a second, so the limit of 1000
            // only stops one that never ends.
            while (LiveOf<CIceCrystal>() > 0 && h.Frame() < 1000)
                h.Step();
            // 3.85 on its own clock, 1.2 times the battle's.
            const float ended = static_cast<float>(h.Frame() - 1) * step;
            // 3.85 divided by 1.2 is about 3.21 s. The end can only fall on a step, hence the
            // tolerance of one step.
            EXPECT_NEAR(ended, 3.85f / 1.2f, step + 1e-3f);
            EXPECT_TRUE(h.RunUntilDone(3));
            // One cue a step: at a tenth of a second the first two share one.
            std::vector<std::string> sounds = AllSounds;
            // Entries 2 to 4 are the same name, so it does not matter which of them is dropped; 16
            // of the 17 names remain.
            if (step == 0.1f) sounds.erase(sounds.begin() + 2);
            EXPECT_EQ(h.Names(K::Sound), sounds);
            EXPECT_EQ(h.Count(K::Effect, "CLightFlashTimer"), 2 * points);
            EXPECT_EQ(h.Count(K::CameraShake), 4 * points);
            // 48 sparkles at each target, each leaving a still copy behind
            // at a third and at two thirds of its life.
            const std::vector<std::vector<float>> copies = TrailCopyMoments(h, "cross_00");
            EXPECT_EQ(copies.size(), 48u * points);
            for (const std::vector<float>& moments : copies) {
                ASSERT_EQ(moments.size(), 2u);
                // Moments are shares of a life, so the tolerance is one step divided by 0.7 s,
                // about 0.14 at a step of 0.1 s.
                EXPECT_NEAR(moments[0], 1 / 3.0f, step / 0.7f + 1e-4f);
                EXPECT_NEAR(moments[1], 2 / 3.0f, step / 0.7f + 1e-4f);
            }
            EXPECT_GT(h.Count(K::Draw, "ice"), 0);
        }
    }
}

// PutCrystal is not called, so there is no mesh to load. The crystal must end before it gives a
// first cue or billboard.
TEST_F(IceCrystalTest, ACrystalWithoutItsMeshEndsAtOnce) {
    EffectHarness h;
    h.Dispatch({.number = 12, .targets = {{0, 0, 5}}});
    h.Step();
    EXPECT_EQ(LiveOf<CIceCrystal>(), 0);
    EXPECT_EQ(h.Count(K::Sound), 0);
    EXPECT_EQ(h.Count(K::Billboard), 0);
}

TEST_F(IceCrystalTest, TheCrystalIsCutAtTheGroundThroughItsTarget) {
    PutCrystal();
    EffectHarness h;
    auto* crystal = new CIceCrystal({2, -1.5f, 5}, false);
    ASSERT_NE(crystal->mesh.model, nullptr);
    // The quads' height of 8 times 1.3 is 10.4.
    EXPECT_NEAR(crystal->height, 1.3f * 8, 1e-4f);
    h.Step(10);
    Plat_NullDevice* device = Plat_NullDevice::From(D3DApp->Device);
    // Clearing the records leaves only the draws of the single Draw call below.
    device->ClearRecords();
    D3DApp->Device->BeginScene();
    crystal->Draw();
    D3DApp->Device->EndScene();
    ASSERT_FALSE(device->Draws().empty());
    for (const Plat_NullDrawRecord& d : device->Draws()) {
        // Exactly plane 0 is enabled and no other.
        EXPECT_EQ(d.state.renderStates[D3DRS_CLIPPLANEENABLE], static_cast<DWORD>(D3DCLIPPLANE0));
        EXPECT_EQ(d.state.clipPlanes[0][0], 0.0f);
        EXPECT_EQ(d.state.clipPlanes[0][1], 1.0f);
        EXPECT_EQ(d.state.clipPlanes[0][2], 0.0f);
        // A point is kept where the plane's sum is not negative. With the plane 0, 1, 0, 1.5 that
        // is y + 1.5 >= 0, so the cut lies at the target's height of -1.5.
        EXPECT_EQ(d.state.clipPlanes[0][3], 1.5f);
    }
    // Starts at 1 so that a query that fails to write cannot pass for a disabled plane. Draw must
    // switch clipping off again, or later draws would be cut too.
    DWORD enabled = 1;
    D3DApp->Device->GetRenderState(D3DRS_CLIPPLANEENABLE, &enabled);
    EXPECT_EQ(enabled, 0u);
}

TEST_F(IceCrystalTest, TheAlphaBandScalesVertexAlphaUpTheMesh) {
    PutCrystal();
    struct Case {
        float top, bottom;
        EaseFn easing;
        uint32_t lowest, highest; // the alphas at the bottom and top vertices
    };
    // Top and bottom are shares of the mesh's height. A band from 1 to 0 spans the mesh and gives
    // both extremes; one from 3 to 1 or from 0 to -2 only touches an end of it, leaving one alpha
    // throughout.
    const Case cases[] = {
        {3, 1, Ease_Linear, 255, 255}, // the whole mesh at full alpha
        {0, -2, Ease_Linear, 0, 0},    // hidden entirely
        {1, 0, Ease_Linear, 0, 255},   // fading in from the bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.top) + " " + std::to_string(c.bottom));
        EffectModel m;
        ASSERT_TRUE(m.Load("ice02"));
        // The second call must replace the alphas of this one and not scale them further. This
        // band has no width and no easing function.
        m.SetAlphaBand(0.25f, 0.25f, nullptr); // something else first
        m.SetAlphaBand(c.top, c.bottom, c.easing);
        const std::vector<uint32_t> alphas = VertexAlphas(m);
        ASSERT_FALSE(alphas.empty());
        // The extremes are taken over all vertices, so this does not tell at which end of the mesh
        // they stand.
        EXPECT_EQ(*std::min_element(alphas.begin(), alphas.end()), c.lowest);
        EXPECT_EQ(*std::max_element(alphas.begin(), alphas.end()), c.highest);
    }
    // A constant alpha after a band sets every vertex, and the mesh's own.
    EffectModel m;
    ASSERT_TRUE(m.Load("ice02"));
    m.SetAlphaBand(1, 0, Ease_Linear);
    m.SetAlpha(0.5f);
    const std::vector<uint32_t> alphas = VertexAlphas(m);
    ASSERT_FALSE(alphas.empty());
    // Half of 255 is 127.5, which is cut down to 127.
    for (uint32_t a : alphas)
        EXPECT_EQ(a, 127u);
    m.model->ForEachSubset(
        [](void*, D3DFrame*, D3DMesh* container, XSubset*) -> int {
            // EXPECT is needed here, since ASSERT returns without a value and cannot stand in a
            // callback that returns int.
            EXPECT_EQ(container->Alpha, 127u);
            return 1;
        },
        nullptr);
}

} // namespace
