// The catalogue's billboard kinds: screen quads, trails and sprite sheets.
#include "effect/catalogue/CatalogueBillboards.h"

#include "effect/framework/BillboardGroup.h"
#include "tests/effect/EffectFixture.h"

namespace {

class CatalogueBillboardsTest : public EffectFixture {
  protected:
    void SetUp() override {
        EffectFixture::SetUp();
        EffectView().BeginFrame();
    }
    static BillboardDesc Desc(const D3DXVECTOR3& at, const D3DXVECTOR2& half) {
        return BillboardDesc(at, half, 0.0f, 0xFFFFFFFF, UVRect{0, 0, 1, 1});
    }
};

TEST_F(CatalogueBillboardsTest, ScreenQuadsArePixelSized) {
    BillboardScreenVertex v[4];
    CBillboardScreen placed(Desc({100, 50, 0.25f}, {10, 5}), 1, 5, 0);
    ASSERT_EQ(placed.WriteVertices(v), 4);
    EXPECT_EQ(v[0].x, 90.0f);
    EXPECT_EQ(v[0].y, 45.0f);
    EXPECT_EQ(v[3].x, 110.0f);
    EXPECT_EQ(v[3].y, 55.0f);
    EXPECT_EQ(v[0].z, 0.25f);
    EXPECT_EQ(v[0].rhw, 1.0f);
    EXPECT_EQ(v[0].specular, 0u);

    // Projected: the world point's screen position, the same pixel size, the
    // point's own z over w as depth.
    CBillboardScreen projected(Desc({0, 0, 5}, {10, 5}), 1, 5, 1);
    ASSERT_EQ(projected.WriteVertices(v), 4);
    EXPECT_NEAR(v[0].x, 390, 1e-3);
    EXPECT_NEAR(v[0].y, 295, 1e-3);
    EXPECT_NEAR(v[0].z, 5.0f / 15.0f, 1e-6);
    EXPECT_EQ(v[0].rhw, 1.0f);
    projected.current.position = {0, 0, -30};
    EXPECT_EQ(projected.WriteVertices(v), 0);
}

TEST_F(CatalogueBillboardsTest, ATrailDropsOneStillCopyAFrameAtMost) {
    auto* trail = static_cast<CBillboardTrail*>(
        CBillboardGroup::Add(new CBillboardTrail(Desc({0, 0, 0}, {1, 1}), 5, 2)));
    trail->positionTrack.SetVec3(D3DXVECTOR3(0, 10, 0), Ease_Linear, Track_OffsetVec3);
    trail->copyLifetime = 0.5f;
    CBillboardGroup* group = CBillboardGroup::Get(2);
    auto count = [&] {
        int n = 0;
        group->billboards.ForEach([&](CBillboard* b) { n += b != nullptr; }, 0, group->billboards.Count());
        return n;
    };
    Effect_UpdateAll(0);
    EXPECT_EQ(count(), 1);
    Effect_UpdateAll(0.05f);
    EXPECT_EQ(count(), 1);
    // Over three intervals in one step: still one copy.
    Effect_UpdateAll(0.3f);
    ASSERT_EQ(count(), 2);
    CBillboard* copy = group->billboards.Get(1);
    EXPECT_EQ(copy->GetFVF(), BILLBOARD_SCREEN_FVF);
    EXPECT_EQ(copy->lifetime, 0.5f);
    EXPECT_EQ(trail->lifetime, 5.0f);
    EXPECT_EQ(copy->elapsed, 0.0f);
    EXPECT_FALSE(copy->positionTrack.IsSet());
    EXPECT_NEAR(copy->current.position.y, 3.5f, 1e-5);
    // The copy stays where it was dropped while the trail flies on.
    Effect_UpdateAll(0.04f);
    Effect_UpdateAll(0.04f);
    EXPECT_NEAR(copy->current.position.y, 3.5f, 1e-5);
    EXPECT_GT(trail->current.position.y, 4.0f);
}

TEST_F(CatalogueBillboardsTest, SheetFramesStepHoldAndWrap) {
    struct Case {
        const char* name;
        int32_t mode;
        float elapsed;
        UVRect expected; // within the base rectangle (0.5, 0, 1, 0.5)
    };
    const Case cases[] = {
        {"first", 2, 0.0f, {0.5f, 0, 0.625f, 0.125f}},
        {"second of four", 2, 0.3f, {0.625f, 0, 0.75f, 0.125f}},
        {"last", 2, 0.99f, {0.875f, 0, 1, 0.125f}},
        {"held", 2, 1.5f, {0.875f, 0, 1, 0.125f}},
        {"wrapped", 1, 1.3f, {0.625f, 0, 0.75f, 0.125f}},
        {"other mode", 0, 1.5f, {0.5f, 0, 0.625f, 0.125f}},
    };
    for (const Case& c : cases) {
        // 4 x 4 cells, the first four frames, one pass a second.
        const SpriteSheetDesc sheet(c.mode, 1.0f, 4, 4, Ease_Linear, 4, 0);
        BillboardDesc desc = Desc({0, 0, 0}, {1, 1});
        desc.uv = {0.5f, 0, 1, 0.5f};
        CBillboardSheet b(sheet, desc, 5, 2);
        b.elapsed = c.elapsed;
        ASSERT_TRUE(b.Update(0)) << c.name;
        EXPECT_NEAR(b.current.uv.uMin, c.expected.uMin, 1e-6) << c.name;
        EXPECT_NEAR(b.current.uv.vMin, c.expected.vMin, 1e-6) << c.name;
        EXPECT_NEAR(b.current.uv.uMax, c.expected.uMax, 1e-6) << c.name;
        EXPECT_NEAR(b.current.uv.vMax, c.expected.vMax, 1e-6) << c.name;
    }
    // The short form holds the last frame and counts every cell.
    const SpriteSheetDesc whole(0.2f, 2, 2, nullptr, -1, 0);
    EXPECT_EQ(whole.mode, 2);
    EXPECT_EQ(whole.frameCount, 4);
    EXPECT_EQ(whole.CellAt(10.0f), (UVRect{0.5f, 0.5f, 1, 1}));
    // No period: frame 0 rather than a runaway number.
    const SpriteSheetDesc none(1, 0.0f, 2, 2, Ease_Linear, -1, 0);
    EXPECT_EQ(none.CellAt(1.0f), (UVRect{0, 0, 0.5f, 0.5f}));
}

} // namespace
