// The fixed-function key and the program cache, without a display.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/gl/ffp_shader.h"

using namespace d3dgl;

namespace {

FfpKey TexturedQuadKey() {
    FfpKey k;
    k.pretransformed = 1;
    k.hasDiffuse = 1;
    k.texCoordCount = 1;
    k.texCoordSize[0] = 2;
    k.stage[0].colorOp = 4;     // MODULATE
    k.stage[0].colorArg[1] = 2; // TEXTURE
    k.stage[0].colorArg[2] = 1; // CURRENT
    k.stage[0].alphaOp = 2;     // SELECTARG1
    k.stage[0].alphaArg[1] = 2;
    k.stage[0].sampled = 1;
    return k;
}

// Leaves hasDiffuse unset, which the case about a colour source the vertex lacks depends on.
FfpKey LitKey() {
    FfpKey k;
    k.hasNormal = 1;
    k.lighting = 1;
    k.lightType[0] = 3;
    k.stage[0].colorOp = 2;
    k.stage[0].colorArg[1] = 0;
    k.stage[0].alphaOp = 2;
    return k;
}

// Both callbacks capture this, so the object must stay in place and outlive its cache. The tests
// declare it before the cache, which is therefore destroyed first.
struct Counting {
    int compiles = 0;
    int releases = 0;
    bool fail = false;
    std::vector<FfpSource> sources;
    FfpCache Make() {
        return FfpCache(
            [this](const FfpKey& key, const FfpSource& src) -> std::unique_ptr<FfpProgram> {
                // Counts before the failure check, so a failed attempt is counted too and the
                // first program gets id 1.
                ++compiles;
                sources.push_back(src);
                if (fail) return nullptr;
                auto p = std::make_unique<FfpProgram>();
                p->id = static_cast<unsigned>(compiles);
                p->key = key;
                return p;
            },
            [this](FfpProgram&) { ++releases; });
    }
};

TEST(FfpCacheTest, SameStateSharesOneProgramAndOtherStateCompilesAnother) {
    Counting c;
    FfpCache cache = c.Make();
    FfpProgram* a = cache.Get(TexturedQuadKey());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(cache.Get(TexturedQuadKey()), a);
    FfpKey tested = TexturedQuadKey();
    tested.alphaFunc = 5; // GREATER
    FfpProgram* b = cache.Get(tested);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // Asks again after a second program was added: the earlier pointer must still be the one
    // returned.
    EXPECT_EQ(cache.Get(TexturedQuadKey()), a);
    EXPECT_EQ(c.compiles, 2);
    EXPECT_EQ(cache.Size(), 2u);
    cache.Clear();
    // Read while the cache is still alive, so the two releases come from Clear and not from the
    // destructor.
    EXPECT_EQ(c.releases, 2);
    EXPECT_EQ(cache.Size(), 0u);
}

TEST(FfpCacheTest, AFailedCompileIsRememberedAndNotRetried) {
    Counting c;
    c.fail = true;
    FfpCache cache = c.Make();
    EXPECT_EQ(cache.Get(LitKey()), nullptr);
    EXPECT_EQ(cache.Get(LitKey()), nullptr);
    // The null result is stored under the key, so the second Get finds it and the count stays at
    // 1. Without that, a bad state would be compiled again at each request.
    EXPECT_EQ(c.compiles, 1);
}

// One row of the table: base builds a key, change edits a copy of it, and same says whether both
// must end up on one program.
struct KeyCase {
    const char* name;
    std::function<FfpKey()> base;
    std::function<void(FfpKey&)> change;
    bool same; // the change must not need another program
};

TEST(FfpKeyTest, NormalisationKeepsOnlyWhatTheProgramReads) {
    const std::vector<KeyCase> cases = {
        {"stages after a disabled stage", TexturedQuadKey,
         [](FfpKey& k) {
             // Stage 1 keeps its default and ends the chain, so nothing set on stage 2 can reach
             // the program.
             k.stage[2].colorOp = 7;
             k.stage[2].colorArg[1] = 2;
         },
         true},
        {"unused third argument", TexturedQuadKey, [](FfpKey& k) { k.stage[0].colorArg[0] = 3; }, true},
        {"third argument of LERP", TexturedQuadKey,
         [](FfpKey& k) {
             k.stage[0].colorOp = 26;
             k.stage[0].colorArg[0] = 3;
         },
         false},
        {"texture bound but not read", TexturedQuadKey,
         [](FfpKey& k) {
             // The base key does read the texture. Pointing both arguments at 0 removes that read,
             // so the sampling program no longer fits.
             k.stage[0].colorArg[1] = 0;
             k.stage[0].alphaArg[1] = 0;
             k.stage[0].texCoordIndex = 0;
         },
         false},
        {"lights ignored without lighting", TexturedQuadKey, [](FfpKey& k) { k.lightType[3] = 1; }, true},
        {"light type matters when lit", LitKey, [](FfpKey& k) { k.lightType[0] = 1; }, false},
        {"colour source the vertex lacks", LitKey, [](FfpKey& k) { k.diffuseSource = 1; }, true},
        {"alpha test ALWAYS is no test", TexturedQuadKey, [](FfpKey& k) { k.alphaFunc = 8; }, true},
        {"alpha test LESS", TexturedQuadKey, [](FfpKey& k) { k.alphaFunc = 2; }, false},
        {"fog mode without fog", TexturedQuadKey, [](FfpKey& k) { k.fogMode = 3; }, true},
        {"table fog", TexturedQuadKey,
         [](FfpKey& k) {
             k.fogSource = kFogTable;
             k.fogMode = 3;
         },
         false},
        {"clip planes on screen vertices", TexturedQuadKey, [](FfpKey& k) { k.clipPlanes = 1; }, true},
        {"clip planes on transformed vertices", LitKey, [](FfpKey& k) { k.clipPlanes = 1; }, false},
        {"alpha DISABLE under a colour op passes alpha on", TexturedQuadKey,
         [](FfpKey& k) {
             // Colour stays on in stage 1 while its alpha operation is DISABLE. The stage still
             // counts as active, so a second program is expected.
             k.stage[1].colorOp = 4;
             k.stage[1].colorArg[1] = 1;
             k.stage[1].colorArg[2] = 0;
             k.stage[1].alphaOp = 1;
         },
         false},
        {"texture transform", TexturedQuadKey, [](FfpKey& k) { k.stage[0].transformCount = 2; }, false},
    };
    for (const KeyCase& c : cases) {
        Counting counter;
        // A fresh cache per row keeps the counts apart. The keys go in as edited, so Get has to
        // normalise them itself: a row marked same must hit the first entry and leave one compile,
        // any other row needs two.
        FfpCache cache = counter.Make();
        FfpKey a = c.base();
        FfpKey b = a;
        c.change(b);
        FfpProgram* pa = cache.Get(a);
        FfpProgram* pb = cache.Get(b);
        EXPECT_EQ(pa == pb, c.same) << c.name;
        EXPECT_EQ(counter.compiles, c.same ? 1 : 2) << c.name;
    }
}

TEST(FfpKeyTest, ColourOnWithAlphaDisabledEqualsSelectingCurrentAlpha) {
    FfpKey a = TexturedQuadKey();
    a.stage[1].colorOp = 4;
    a.stage[1].colorArg[1] = 1;
    a.stage[1].alphaOp = 1; // DISABLE
    // Copied before either key is normalised, so the two differ only in the alpha settings of
    // stage 1.
    FfpKey b = a;
    b.stage[1].alphaOp = 2;
    b.stage[1].alphaArg[1] = 1; // CURRENT
    a.Normalize();
    b.Normalize();
    EXPECT_TRUE(a == b);
}

TEST(FfpKeyTest, AStageReadingAMissingTexturePassesTheCurrentColourOn) {
    FfpKey unbound = TexturedQuadKey();
    // The arguments still name the texture, but none is bound. Normalisation has to turn both
    // operations into SELECTARG1 of CURRENT, the form that passThrough spells out by hand.
    unbound.stage[0].sampled = 0;
    FfpKey passThrough = unbound;
    passThrough.stage[0].colorOp = passThrough.stage[0].alphaOp = 2;         // SELECTARG1
    passThrough.stage[0].colorArg[1] = passThrough.stage[0].alphaArg[1] = 1; // CURRENT
    passThrough.stage[0].colorArg[2] = 0;
    unbound.Normalize();
    passThrough.Normalize();
    EXPECT_TRUE(unbound == passThrough);
    // A stage that does not read the texture keeps its operation.
    FfpKey diffuseOnly = TexturedQuadKey();
    diffuseOnly.stage[0].sampled = 0;
    diffuseOnly.stage[0].colorOp = 6; // MODULATE4X
    // Arguments 0 and 3 are not the texture (2), so the missing texture does not matter and
    // operation 6 must survive.
    diffuseOnly.stage[0].colorArg[1] = 0;
    diffuseOnly.stage[0].colorArg[2] = 3;
    diffuseOnly.Normalize();
    EXPECT_EQ(diffuseOnly.stage[0].colorOp, 6);
}

TEST(FfpGenerateTest, OnlyReadStagesSampleAndTheVertexFeedsThem) {
    FfpKey k = TexturedQuadKey();
    k.stage[1].colorOp = 4;
    k.stage[1].colorArg[1] = 1;
    k.stage[1].colorArg[2] = 0;
    k.stage[1].sampled = 1; // bound but not read
    // The generator is called directly here, not through the cache, so the test has to normalise
    // the key first.
    k.Normalize();
    const FfpSource src = Plat_FfpGenerate(k);
    EXPECT_NE(src.fragment.find("uniform sampler2D uTex0"), std::string::npos);
    // Searches for the bare name, so a declaration or any use of the unread sampler would fail.
    // The vertex side is checked in the same way, since an output for stage 1 would have no
    // reader.
    EXPECT_EQ(src.fragment.find("uTex1"), std::string::npos);
    EXPECT_NE(src.vertex.find("out vec4 vTex0"), std::string::npos);
    EXPECT_EQ(src.vertex.find("vTex1"), std::string::npos);
}

} // namespace
