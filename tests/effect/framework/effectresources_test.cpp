// What an effect loaded, given back at once; the extended models of the
// effect mesh folder.
#include "effect/framework/EffectResources.h"

#include "engine/graphics/D3DObject.h"
#include "engine/graphics/D3DTexture.h"
#include "field/XModel.h"
#include "tests/effect/EffectFixture.h"
#include "tests/fixtures/FieldModelScene.h"

namespace {

// Writes square pictures whose side can be read back from ImageWidth, which shows the divisor a
// load ran under.
class EffectResourcesTest : public EffectFixture {
  protected:
    void PutSolid(const std::string& relative, std::uint32_t side) const {
        const std::vector<std::uint8_t> png = WritePngSolid(side, side, 0xFF336699);
        folders->Put(relative, png);
    }
};

TEST_F(EffectResourcesTest, ANameAddedTwiceHoldsTwoReferencesToOneTexture) {
    PutSolid("bmp/effect/glow.png", 8);
    // Both reductions are on, so the width of 8 further down shows that EFFECT_DIVISOR_NONE
    // ignores them.
    FieldReduce = 1;
    CharReduce = 1;
    EffectResourceList list;
    list.AddTexture("glow", EFFECT_DIVISOR_NONE);
    list.AddTexture("glow", EFFECT_DIVISOR_NONE);
    // A failed load adds no entry, so the list never gains a null here.
    list.AddTexture("missing", EFFECT_DIVISOR_FIELD);
    ASSERT_EQ(list.Textures().size(), 2u);
    D3DTexture* glow = list.Textures()[0];
    EXPECT_EQ(list.Textures()[1], glow);
    EXPECT_EQ(glow->RefCount, 2);
    EXPECT_EQ(glow->ImageWidth, 8u);
    // An extra reference keeps the texture alive to be read after Clear: 2 + 1 - 2 leaves 1.
    IncrementRefCount(glow);
    list.Clear();
    EXPECT_TRUE(list.Textures().empty());
    EXPECT_EQ(glow->RefCount, 1);
    glow->Release();
    // The divisor modes, each put back after.
    list.AddTexture("glow", EFFECT_DIVISOR_FIELD);
    EXPECT_EQ(D3D_GetTextureDivisor(), 1u);
    // One field reduction halves the side, 8 to 4. The full-size copy was released above, so this
    // load reads the file anew.
    EXPECT_EQ(list.Textures().back()->ImageWidth, 4u);
}

TEST_F(EffectResourcesTest, AMeshLoadedByAnotherEffectIsSharedByItsCacheName) {
    folders->Put("mesh/obj/blade.x", SceneXText({FlatQuad(-1, -1, 1, 1, 0, "")}));
    // Held by pointer so that the list can be destroyed midway, which must give back its
    // reference.
    auto first = std::make_unique<EffectResourceList>();
    first->AddMesh("blade", "fx_blade");
    ASSERT_EQ(first->Meshes().size(), 1u);
    D3DObject* blade = first->Meshes()[0];
    // With the file gone, only the cache name can lead the second list to the mesh.
    std::filesystem::remove(folders->root / "prog/mesh/obj/blade.x");
    EffectResourceList second;
    second.AddMesh("blade", "fx_blade");
    second.AddMesh("blade", nullptr); // gone, and no cache name to find it by
    ASSERT_EQ(second.Meshes().size(), 1u);
    EXPECT_EQ(second.Meshes()[0], blade);
    EXPECT_EQ(blade->RefCount, 2);
    first.reset();
    EXPECT_EQ(blade->RefCount, 1);
}

TEST_F(EffectResourcesTest, EffectModelsAreSharedByPathAndAMissingOneLeavesTheHolderEmpty) {
    folders->Put("mesh/effect/ring.x", SceneXText({FlatQuad(-2, -3, 4, 5, 1, "")}));
    EffectModel a, b;
    ASSERT_TRUE(a.Load("ring"));
    // The quad spans x from -2 to 4 and z from -3 to 5 at height 1, so the box has no thickness in
    // y.
    EXPECT_EQ(a.boundsMin, D3DXVECTOR3(-2, 1, -3));
    EXPECT_EQ(a.boundsMax, D3DXVECTOR3(4, 1, 5));
    ASSERT_TRUE(b.Load("ring"));
    EXPECT_EQ(b.model, a.model);
    EXPECT_EQ(a.model->RefCount, 2);
    // Loading another drops what was held.
    EXPECT_FALSE(b.Load("missing"));
    // The failed load still let go of the ring, so only the reference held by a is left.
    EXPECT_EQ(b.model, nullptr);
    EXPECT_EQ(a.model->RefCount, 1);
}

} // namespace
