// The sprite object: its defaults, display flags and their side effects, the
// transform set, user values, image replacement and its report line.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

#include "sprite/BillboardTexture.h"
#include "tests/sprite/SpriteFixture.h"

namespace {

// Gives each test a file unit.kga with two labels, "run" over pages 0 and 1 and "Idle" on page 1.
// The extra image b.png is the file's second, index 1, which the replacement test swaps by name.
class BillboardTest : public SpriteFixture {
  protected:
    void SetUp() override {
        SpriteFixture::SetUp();
        Fixture::KgaWriter w = Pages("KGA4", 2, {{"run", "S100 P0 1"}, {"Idle", "S100 P1"}});
        w.images.push_back({"b.png", 0});
        PutAnime("unit.kga", w);
    }
};

TEST_F(BillboardTest, ANewBillboardIsVisiblePlayingLoopingAndUnbound) {
    Billboard b;
    EXPECT_EQ(b.GetFlags(), 0x0043);
    EXPECT_EQ(b.IsVisible() + b.IsPlaying() + b.IsLoop(), 3);
    // The getters' answers are added up, so one flag set among these makes the sum nonzero; a
    // failure does not tell which.
    EXPECT_EQ(b.IsMirrorX() + b.IsMirrorY() + b.IsUpright() + b.IsGroundSplit() + b.IsFastForward() +
                  b.IsWorldVertices() + b.IsYawPitchRoll() + b.IsGlow() + b.IsGlowHalf() + b.IsMute() +
                  b.IsReportLag(),
              0);
    EXPECT_EQ(b.GetState(), BILLBOARD_3D);
    // NaN is unequal to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(b.GetDepth()));
    EXPECT_EQ(b.GetColor(), 0xFFFFFFFFu);
    // Unbound: the neutral answers.
    EXPECT_EQ(b.GetPageIndex(), -1);
    EXPECT_NEAR(b.GetPageSeconds(), 0.2, 1e-12);
    EXPECT_STREQ(b.GetAnimeLabel(), "");
    EXPECT_EQ(b.SetAnime("run", -1, 0), 0);
    EXPECT_EQ(b.GetStoreAnimeCount(), 0);
    EXPECT_EQ(b.GetStoreAnime(0), nullptr);
    EXPECT_EQ(b.IsExistAnime("run"), 0);
    EXPECT_EQ(b.IsLoaded(), 0);
    EXPECT_EQ(b.LoadExtra("unit"), nullptr);
    EXPECT_TRUE(b.GetEventTable().empty());
    // Constructing a billboard does not register it with the core; a loaded one is on the core's
    // list until it is destroyed.
    EXPECT_TRUE(core().GetBillboards().empty());
}

TEST_F(BillboardTest, FlagChangesTouchTheTransformOnlyForMirrorAndRotationOrder) {
    Billboard* b = Billboard_Load(new Billboard, "unit", -1);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->Is3D());
    BillboardTransformSet& t = b->GetTransform();
    // GetMatrix brings the matrix up to date and clears the dirty mark, so the next change is
    // judged from a clean state.
    t.GetMatrix();
    ASSERT_FALSE(t.IsDirty());

    struct Case {
        const char* what;
        void (*change)(Billboard*);
        bool dirties;
    };
    // The cases run in order on one billboard and build on each other: "mirror x again" leaves the
    // set clean because the case before it already set the mirror.
    const Case cases[] = {
        {"-1 changes nothing", [](Billboard* x) { x->SetFlags(-1); }, false},
        {"the same word changes nothing", [](Billboard* x) { x->SetFlags(x->GetFlags()); }, false},
        {"playing", [](Billboard* x) { x->SetPlaying(false); }, false},
        {"mirror x", [](Billboard* x) { x->SetMirrorX(true); }, true},
        {"mirror x again", [](Billboard* x) { x->SetMirrorX(true); }, false},
        {"mirror y", [](Billboard* x) { x->SetMirrorY(true); }, true},
        {"glow", [](Billboard* x) { x->SetGlow(true); }, false},
        {"rotation order", [](Billboard* x) { x->SetYawPitchRoll(true); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(b);
        EXPECT_EQ(t.IsDirty(), c.dirties);
        t.GetMatrix();
    }
    EXPECT_TRUE(t.GetMirrorX());
    EXPECT_TRUE(t.GetMirrorY());
    EXPECT_TRUE(t.IsYawPitchRoll());
    // 0x0041 is the 0x0043 of a new billboard without the playing bit 0x0002; the other four bits
    // come from the two mirrors, the glow and the rotation order.
    EXPECT_EQ(b->GetFlags(), 0x0041 | 0x0004 | 0x0008 | 0x0400 | 0x0200);

    // Setting the playing bit directly goes around the setter.
    b->SetPlayingRaw(true);
    EXPECT_EQ(b->IsPlayingRaw(), 1);
    EXPECT_EQ(b->IsPlaying(), 1);
    b->Destroy();
}

TEST_F(BillboardTest, TheTransformIsScaleThenRotationThenPosition) {
    Billboard b;
    b.SetScale(2);
    // Multiplies with the uniform scale instead of replacing it: 2 x 1 = 2 along x and 2 x 3 = 6
    // along y.
    b.SetScaleXY(1, 3);
    b.SetRotation(0, 0, static_cast<float>(M_PI / 2));
    b.SetWorldPosition(D3DXVECTOR3(10, 20, 30)); // unbound counts as 3D: stored as given
    const D3DXMATRIX& m = b.GetTransform().GetMatrix();
    D3DXVECTOR3 out;
    const D3DXVECTOR3 in(1, 1, 0);
    D3DXVec3TransformCoord(&out, &in, &m);
    // (1, 1) scaled to (2, 6), turned a quarter about z to (-6, 2), then moved.
    EXPECT_NEAR(out.x, 4, 1e-4);
    EXPECT_NEAR(out.y, 22, 1e-4);
    EXPECT_NEAR(out.z, 30, 1e-4);

    // Angles wrap into [0, 2pi); a full turn is the identity again.
    b.SetRotation(static_cast<float>(-M_PI / 2), static_cast<float>(5 * M_PI), static_cast<float>(2 * M_PI));
    EXPECT_NEAR(b.GetRotation().x, 3 * M_PI / 2, 1e-5);
    EXPECT_NEAR(b.GetRotation().y, M_PI, 1e-5);
    // 2 pi as a float is not exact, so the wrapped angle may miss 0 by a little; a range is
    // checked here and not a value.
    EXPECT_GE(b.GetRotation().z, 0.0f);
    EXPECT_LT(b.GetRotation().z, static_cast<float>(2 * M_PI));

    // An unchanged position leaves the set clean.
    b.GetTransform().GetMatrix();
    b.SetWorldPosition(D3DXVECTOR3(10, 20, 30));
    EXPECT_FALSE(b.GetTransform().IsDirty());
}

TEST_F(BillboardTest, UserValuesAndSoundParameters) {
    Billboard b;
    EXPECT_EQ(b.GetUserParam(0), 0);
    // Slots run from 0 to 5. Writing outside them returns null, and reading outside them gives 0.
    EXPECT_EQ(b.SetUserParam(-1, 1), nullptr);
    EXPECT_EQ(b.SetUserParam(6, 1), nullptr);
    float* block = b.SetUserParam(5, 0.25f);
    ASSERT_NE(block, nullptr);
    // The returned pointer is the start of the block, not the slot written: element 0 is still 0
    // after slot 5 was set.
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(b.GetUserParam(5), 0.25f);
    EXPECT_EQ(b.GetUserParam(6), 0);

    EXPECT_EQ(b.GetSound3DParameters(), nullptr);
    DS3DBUFFER parameters{};
    parameters.dwSize = sizeof parameters;
    parameters.flMinDistance = 3;
    b.SetSound3DParameters(parameters);
    ASSERT_NE(b.GetSound3DParameters(), nullptr);
    EXPECT_EQ(b.GetSound3DParameters()->flMinDistance, 3);
}

TEST_F(BillboardTest, LabelsAndNames) {
    Billboard* b = Billboard_Load(new Billboard, "unit", -1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetStoreAnimeCount(), 2);
    EXPECT_STREQ(b->GetStoreAnime(1), "Idle");
    EXPECT_EQ(b->GetStoreAnime(2), nullptr);
    // Labels are found whatever their case, here and in SetAnime.
    EXPECT_EQ(b->IsExistAnime("IDLE"), 1);
    EXPECT_EQ(b->SetAnime("idle", -1, 0), 1);
    EXPECT_STREQ(b->GetAnimeLabel(), "Idle"); // the record's own text
    EXPECT_EQ(b->GetPageIndex(), 1);

    // A failed SetAnime returns 0, logs the reason and leaves the current animation in place,
    // which the label check below confirms.
    EXPECT_EQ(b->SetAnime("nothing", -1, 0), 0);
    EXPECT_TRUE(folders->Logged("Billboard::SetAnime(.\\unit.kga): error. unknown label (nothing)"));
    EXPECT_EQ(b->SetAnime(nullptr, -1, 0), 0);
    EXPECT_TRUE(folders->Logged("Billboard::SetAnime(.\\unit.kga): error. no label"));
    EXPECT_STREQ(b->GetAnimeLabel(), "Idle");

    std::string base;
    // Null cuts the extension off; a given one takes the place of ".kga".
    b->GetBaseName(base, nullptr);
    EXPECT_EQ(base, ".\\unit");
    b->GetBaseName(base, ".txt");
    EXPECT_EQ(base, ".\\unit.txt");

    // Emptied so that the match below can come from DumpLine alone.
    folders->ClearLog();
    b->DumpLine();
    char line[256];
    std::snprintf(line, sizeof line, "%08" PRIxPTR "  %08" PRIxPTR "  %8d  %-4s  %-32s  %s",
                  reinterpret_cast<uintptr_t>(b), reinterpret_cast<uintptr_t>(b->GetShare()), 0, "2D", "Idle",
                  ".\\unit.kga");
    EXPECT_TRUE(folders->Logged(line)) << folders->captured;
    b->Destroy();
}

TEST_F(BillboardTest, ReplacedImagesHoldTheirOwnTextures) {
    pictures->SetSize("c.png", 8, 8);
    Billboard* b = Billboard_Load(new Billboard, "unit", -1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->IsLoaded(), 1);
    BillboardTrack* track = b->GetPlayer()->FindTrack(nullptr);
    BillboardTexture* own = b->GetShare()->GetImageTexture(0);
    // A track carries the billboard's own choice of textures; after loading it points at the
    // shared one.
    ASSERT_EQ(track->GetTexture(0), own);
    // The baseline for the counts below: a replacement that fails to load gives up one reference
    // to the shared texture, and restoring takes it back.
    const int32_t references = own->GetReferences();

    // The name in use already changes nothing.
    EXPECT_EQ(b->ReplaceImage(0, ".\\A.PNG", nullptr), 1);
    EXPECT_EQ(track->GetTexture(0), own);
    EXPECT_EQ(own->GetReferences(), references);

    // Finds the image by its name in the file, b.png at index 1, whatever the case.
    EXPECT_EQ(b->ReplaceImageByName(".\\B.PNG", "c.png", nullptr), 1);
    BillboardTexture* swapped = track->GetTexture(1);
    ASSERT_NE(swapped, nullptr);
    EXPECT_EQ(swapped->GetKey().Name, "c.png");
    EXPECT_EQ(swapped->GetImageWidth(), 8);

    EXPECT_EQ(b->ReplaceImage(0, "missing.png", nullptr), 0); // the image is left without a texture
    EXPECT_EQ(track->GetTexture(0), nullptr);
    EXPECT_EQ(own->GetReferences(), references - 1);
    EXPECT_EQ(b->ReplaceImage(5, "c.png", nullptr), 0);

    EXPECT_EQ(b->RestoreImagesAll(), 1);
    EXPECT_EQ(track->GetTexture(0), own);
    EXPECT_EQ(own->GetReferences(), references);
    EXPECT_EQ(track->GetTexture(1), b->GetShare()->GetImageTexture(1));

    EXPECT_EQ(b->ReplaceImageAll(1, nullptr), 1); // null only releases
    EXPECT_EQ(track->GetTexture(1), nullptr);
    EXPECT_EQ(b->RestoreImageByNameAll(".\\b.png"), 1);
    EXPECT_EQ(track->GetTexture(1), b->GetShare()->GetImageTexture(1));
    b->Destroy();
}

TEST_F(BillboardTest, TheDestroyCallbackRunsOnceFirst) {
    // The callback captures nothing and reaches this struct through the user value, so it must
    // outlive the call to Destroy.
    struct Seen {
        int calls = 0;
        bool bound = false;
    } seen;
    Billboard* b = Billboard_Load(new Billboard, "unit", -1);
    ASSERT_NE(b, nullptr);
    b->SetDestroyCallback(
        [](Billboard* x, uintptr_t user) {
            auto* s = reinterpret_cast<Seen*>(user);
            ++s->calls;
            // Both must still hold while the callback runs: Destroy calls it before unbinding the
            // billboard and taking it off the core's list, so the callback can still use its data.
            s->bound = x->IsBound() && BillboardCore::Instance().IsRegistered(x);
        },
        reinterpret_cast<uintptr_t>(&seen));
    b->Destroy();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_TRUE(seen.bound);
    EXPECT_TRUE(core().GetBillboards().empty());
    Billboard* none = nullptr;
    EXPECT_EQ(Billboard_Load(none, "unit", -1), nullptr);
}

} // namespace
