// The twist and the ripple on the recording null device: the disc they lay
// over the captured picture, undisturbed at the start and the end, with its
// fixed rings, and nothing drawn without a render target.
#include "effect/framework/ScreenDistortion.h"

#include <cmath>
#include <vector>

#include "engine/graphics/D3DApplication.h"
#include "tests/effect/EffectFixture.h"

namespace {

// Lets a test put an effect at a chosen moment, draw it and compare the vertices that the draw
// left in the mesh with those of the undisturbed disc.
class ScreenDistortionTest : public EffectFixture {
  protected:
    void SetUp() override {
        EffectFixture::SetUp();
        EffectView().BeginFrame();
    }
    // The disc's vertices after a draw at `elapsed`.
    static std::vector<ShapeVertex> DrawnAt(CScreenDistortion* effect, float elapsed) {
        // The clock is set directly and Update is not called, so any moment can be drawn, in any
        // order, without the effect ending.
        effect->elapsed = elapsed;
        EXPECT_TRUE(effect->Draw());
        ShapeBuffers* b = effect->mesh.buffers;
        ShapeVertex* v = b->LockVertices(0, b->vertices.count, 0);
        // The vertices are copied out before the unlock, because the locked pointer is valid only
        // until then.
        std::vector<ShapeVertex> out(v, v + b->vertices.count);
        b->UnlockVertices();
        return out;
    }
    // The flat disc of the kind, as drawn at t = 0.
    static bool Flat(const CScreenDistortion* effect, const ShapeVertex& v, int i, int j) {
        // Rings run from the centre at row 0 to the rim at radius 1, and columns go once round the
        // circle. With 20 rows, row 10 has radius 0.5.
        const float r = static_cast<float>(i) / static_cast<float>(effect->mesh.rows);
        const float a = 6.2831855f * static_cast<float>(j) / static_cast<float>(effect->mesh.columns);
        // The disc lies in the xz plane in mesh coordinates, so a vertex is disturbed if it has
        // left y 0 or moved within the plane.
        return std::fabs(v.y) < 1e-5f && std::fabs(v.x - r * std::cos(a)) < 1e-4f &&
               std::fabs(v.z - r * std::sin(a)) < 1e-4f;
    }
};

TEST_F(ScreenDistortionTest, TheDiscIsUndisturbedAtTheStartAndTheEnd) {
    CScreenDistortion* effects[] = {Effect_LaunchTwist(2.0f, {0, 0, 0}, 3.0f, 200, 1),
                                    Effect_LaunchRipple(2.0f, {0, 0, 0}, 3.0f, 200, 0)};
    for (CScreenDistortion* effect : effects) {
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->layer, 4);
        const std::vector<ShapeVertex> start = DrawnAt(effect, 0.0f);
        // The first vertex of each ring is repeated at its end to close the seam, so a ring has
        // columns + 1 vertices and vertex (i, j) is at i x n + j.
        const int n = effect->mesh.columns + 1;
        // The life is 2 s, so these are its first and last moments.
        for (float at : {0.0f, 2.0f}) {
            SCOPED_TRACE(at);
            const std::vector<ShapeVertex> v = DrawnAt(effect, at);
            for (int i = 0; i <= effect->mesh.rows; ++i)
                for (int j = 0; j < n; ++j) {
                    EXPECT_TRUE(Flat(effect, v[i * n + j], i, j)) << i << ", " << j;
                    // The same screen point under each vertex.
                    EXPECT_NEAR(v[i * n + j].u, start[i * n + j].u, 1e-5);
                    EXPECT_NEAR(v[i * n + j].v, start[i * n + j].v, 1e-5);
                }
        }
        EXPECT_TRUE(effect->Update(0.1f) || effect->elapsed >= effect->lifetime);
    }
}

TEST_F(ScreenDistortionTest, FixedRingsStayWhileTheRestMoves) {
    struct Case {
        bool twist;
        int fixedRing; // a ring that never moves
    };
    // The twist holds both its centre and its rim, ring 20 of 20. The ripple holds ring 14, at 0.7
    // of the radius.
    for (const Case c : {Case{true, 0}, Case{true, 20}, Case{false, 14}}) {
        SCOPED_TRACE(c.twist);
        // The cast to the base class gives both branches of the conditional a common type, as the
        // launchers return different ones.
        CScreenDistortion* effect =
            c.twist ? static_cast<CScreenDistortion*>(Effect_LaunchTwist(1.0f, {1, 2, 3}, 2.0f, 255, 0))
                    : Effect_LaunchRipple(1.0f, {1, 2, 3}, 2.0f, 255, 0);
        ASSERT_NE(effect, nullptr);
        const int n = effect->mesh.columns + 1;
        // All three moments lie inside the life of 1 s, away from its ends where the whole disc is
        // flat.
        for (float at : {0.25f, 0.5f, 0.8f}) {
            const std::vector<ShapeVertex> v = DrawnAt(effect, at);
            int moved = 0;
            for (int i = 0; i <= effect->mesh.rows; ++i)
                for (int j = 0; j < n; ++j) {
                    const bool flat = Flat(effect, v[i * n + j], i, j);
                    if (i == c.fixedRing)
                        EXPECT_TRUE(flat) << at << ": " << i << ", " << j;
                    else if (!flat)
                        ++moved;
                }
            // More than one full ring of vertices has to be out of place, so a few strays do not
            // count as movement.
            EXPECT_GT(moved, n) << at;
        }
        // No update runs here to end the effect, so it is deleted before the next case launches
        // its own.
        delete effect;
    }
}

TEST_F(ScreenDistortionTest, EachDrawUsesTheCapturedPictureWithoutDepth) {
    CTwist* twist = Effect_LaunchTwist(1.0f, {0, 0, 0}, 2.0f, 128, 1);
    ASSERT_NE(twist, nullptr);
    // Earlier records are dropped, so the single draw expected below is that of the twist.
    Null()->ClearRecords();
    twist->elapsed = 0.5f;
    EXPECT_TRUE(twist->Draw());
    const std::vector<Plat_NullDrawRecord> draws = Null()->Draws();
    ASSERT_EQ(draws.size(), 1u);
    // 20 x 20 cells of two triangles each, 800 in all.
    EXPECT_EQ(draws[0].primitiveCount, 20u * 20u * 2u);
    EXPECT_EQ(draws[0].state.renderStates[D3DRS_ZENABLE], 0u);
    EXPECT_EQ(draws[0].state.renderStates[D3DRS_ALPHABLENDENABLE], 1u);
    ASSERT_NE(twist->target, nullptr);
    EXPECT_TRUE(EffectView().Captured());
}

TEST_F(ScreenDistortionTest, WithoutARenderTargetNothingIsDrawn) {
    CRipple* ripple = Effect_LaunchRipple(1.0f, {0, 0, 0}, 2.0f, 255, 0);
    ASSERT_NE(ripple, nullptr);
    Null()->ClearRecords();
    // The log is emptied so that the comparison at the end sees only what this draw reports.
    folders->ClearLog();
    IDirect3DDevice9* device = D3DApp->Device;
    D3DApp->Device = nullptr; // no device: the target cannot be made
    ripple->elapsed = 0.5f;
    // A check that does not leave the test is needed here: an ASSERT would return at once and
    // leave the device pointer null for the teardown.
    EXPECT_FALSE(ripple->Draw());
    D3DApp->Device = device;
    EXPECT_TRUE(Null()->Draws().empty());
    // The failed draw leaves no target behind in the effect.
    EXPECT_EQ(ripple->target, nullptr);
    EXPECT_EQ(folders->Lines(), std::vector<std::string>{"CD3DXInfo::GetTarget: CreateTexture: error"});
}

} // namespace
