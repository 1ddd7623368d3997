/*
 * Exercises planes against a null device that records draws instead of rasterising them. A test
 * builds a plane from vertices, a surface or a picture file, changes it through its setters, draws
 * it, and then reads the vertices and device state out of the newest record. Other tests look at
 * update passes, clipped copies, device resets and reference counts. Planes and textures sit in
 * global lists and the fixture's log is shared within a test, so each test releases what it made
 * and clears records or log lines where older ones would confuse a check.
 */
#include <cstring>

#include "engine/graphics/D3DPlane.h"
#include "tests/engine/D3DFixture.h"

namespace {

using D3DPlaneTest = D3DFixture;

// Copies the raw bytes of the newest draw into typed vertices, so the result stays valid after
// later draws or a cleared record list. At least one draw must have been recorded, since back() on
// an empty list is undefined.
std::vector<ScreenVertex> LastDrawVertices(Plat_NullDevice* device) {
    const Plat_NullDrawRecord& draw = device->Draws().back();
    std::vector<ScreenVertex> out(draw.vertices.size() / sizeof(ScreenVertex));
    std::memcpy(out.data(), draw.vertices.data(), out.size() * sizeof(ScreenVertex));
    return out;
}

// Builds an untextured 10 x 20 strip in the order top left, top right, bottom left, bottom right,
// which the strip needs to form two triangles covering the rectangle. The caller owns the returned
// reference and must release it.
D3DPlane* Quad(D3DCOLOR color) {
    ScreenVertex v[4];
    v[0].Set(0, 0, color, 0, 0);
    v[1].Set(10, 0, color, 1, 0);
    v[2].Set(0, 20, color, 0, 1);
    v[3].Set(10, 20, color, 1, 1);
    D3DPlane* plane = nullptr;
    EXPECT_EQ(D3D_CreatePlaneStrip(v, 4, &plane, 0, D3DPOOL_SYSTEMMEM), D3D_OK);
    return plane;
}

TEST_F(D3DPlaneTest, MirroringScalesAroundThePivot) {
    struct Case {
        float sx, sy;
        float x[4], y[4];
    };
    // Pivot (5, 10), position (100, 200): corners relative to the pivot, scaled.
    const Case cases[] = {
        {1, 1, {95, 105, 95, 105}, {190, 190, 210, 210}},
        {-1, 1, {105, 95, 105, 95}, {190, 190, 210, 210}},
        {-2, -2, {110, 90, 110, 90}, {220, 220, 180, 180}},
    };
    // Each corner ends at position + (corner - pivot) x scale. For scale -2 the corner (0, 0)
    // gives x = 100 + (0 - 5) x -2 = 110 and y = 200 + (0 - 10) x -2 = 220. Strips made from
    // vertices get no half-pixel shift here, unlike planes loaded from a picture.
    for (const Case& c : cases) {
        D3DPlane* plane = Quad(0xFFFFFFFF);
        plane->SetPivot(5, 10);
        plane->SetScale(c.sx, c.sy);
        plane->SetPosition(100, 200);
        Null()->ClearRecords();
        ASSERT_EQ(plane->Draw(), D3D_OK);
        const std::vector<ScreenVertex> v = LastDrawVertices(Null());
        ASSERT_EQ(v.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(v[i].x, c.x[i], 1e-4) << c.sx << " vertex " << i;
            EXPECT_NEAR(v[i].y, c.y[i], 1e-4) << c.sy << " vertex " << i;
        }
        EXPECT_EQ(Null()->Draws().back().type, D3DPT_TRIANGLESTRIP);
        EXPECT_EQ(Null()->Draws().back().primitiveCount, 2u);
        EXPECT_EQ(Null()->Draws().back().fvf, 0x144u);
        // After the pivot, scale and position have been applied by the draw, none of these three
        // flag bits may remain set.
        EXPECT_EQ(plane->Flags & 0x70000u, 0u);
        plane->Release();
    }
}

TEST_F(D3DPlaneTest, AlphaKeepsVertexColourAndColourReplacesIt) {
    D3DPlane* plane = Quad(0xFFFF0000);
    // 128 is 0x80 and replaces only the top byte, so red 0xFFFF0000 is drawn as 0x80FF0000.
    plane->SetAlpha(128);
    ASSERT_EQ(plane->Draw(), D3D_OK);
    for (const ScreenVertex& v : LastDrawVertices(Null()))
        EXPECT_EQ(v.color, 0x80FF0000u);
    // SetColor replaces all four bytes, alpha included: the 0x80 set before gives way to 0x20.
    plane->SetColor(0x2000FF00);
    ASSERT_EQ(plane->Draw(), D3D_OK);
    for (const ScreenVertex& v : LastDrawVertices(Null()))
        EXPECT_EQ(v.color, 0x2000FF00u);
    // A full transform goes back to the stored colours.
    ASSERT_EQ(plane->Transform(true), D3D_OK);
    ASSERT_EQ(plane->Draw(), D3D_OK);
    for (const ScreenVertex& v : LastDrawVertices(Null()))
        EXPECT_EQ(v.color, 0xFFFF0000u);
    plane->Release();
}

TEST_F(D3DPlaneTest, ColourAndAlphaSetBetweenTwoDrawsCombineInOrder) {
    struct Case {
        const char* steps;
        D3DCOLOR expected;
    };
    // c = SetColor(0xFF00FF00), a = SetAlpha(128), on red vertices.
    const Case cases[] = {
        {"ca", 0x8000FF00u}, // the colour stays pending under the later alpha
        {"ac", 0xFF00FF00u}, // the colour replaces the alpha set before it
        {"aca", 0x8000FF00u}, {"a", 0x80FF0000u}, {"c", 0xFF00FF00u},
    };
    for (const Case& c : cases) {
        D3DPlane* plane = Quad(0xFFFF0000);
        // This first draw uses up whatever creation left pending, so the steps below act on a
        // plane that has already been drawn once.
        ASSERT_EQ(plane->Draw(), D3D_OK);
        // Plays the string one letter at a time. Anything other than 'c' counts as an alpha step,
        // so a new kind of step needs its own branch.
        for (const char* step = c.steps; *step; ++step) {
            if (*step == 'c')
                plane->SetColor(0xFF00FF00);
            else
                plane->SetAlpha(128);
        }
        ASSERT_EQ(plane->Draw(), D3D_OK);
        for (const ScreenVertex& v : LastDrawVertices(Null()))
            EXPECT_EQ(v.color, c.expected) << c.steps;
        plane->Release();
    }
}

TEST_F(D3DPlaneTest, PlaneFilterIsSetOnSamplerZero) {
    D3DPlane* plane = Quad(0xFFFFFFFF);
    plane->SetFilter(D3DTEXF_POINT);
    ASSERT_EQ(plane->Draw(), D3D_OK);
    // The state is the copy stored with the draw record, not the live device. The reference is
    // valid only while that record exists, so no draw or clear may come before the checks.
    const Plat_D3DState& state = Null()->Draws().back().state;
    EXPECT_EQ(state.samplerStates[0][D3DSAMP_MINFILTER], static_cast<DWORD>(D3DTEXF_POINT));
    EXPECT_EQ(state.samplerStates[0][D3DSAMP_MAGFILTER], static_cast<DWORD>(D3DTEXF_POINT));
    plane->Release();
}

// Travels to the callbacks as an integer holding its address, so it must outlive the update passes
// that use it. A non-null victim asks the next callback to release that plane and make a new one.
struct UpdateLog {
    std::vector<D3DPlane*> order;
    D3DPlane* victim = nullptr;
    D3DPlane* created = nullptr;
};

// Logs the plane and, once only, changes the plane list while the pass is running. Clearing victim
// stops later callbacks from releasing the same plane again. The new plane gets the same callback
// and log, so its first update shows up in the order. Returning 1 reports success.
int Record(D3DPlane* plane, double, uintptr_t user) {
    auto* log = reinterpret_cast<UpdateLog*>(user);
    log->order.push_back(plane);
    if (log->victim) {
        log->victim->Release();
        log->victim = nullptr;
        log->created = Quad(0xFFFFFFFF);
        log->created->SetUpdateCallback(Record, user);
    }
    return 1;
}

// A zero return makes the plane's update fail with E_FAIL, which the pass logs before going on to
// the next plane.
int Fail(D3DPlane*, double, uintptr_t) {
    return 0;
}

TEST_F(D3DPlaneTest, UpdatePassSurvivesReleasesAndCreations) {
    UpdateLog log;
    D3DPlane* a = Quad(0xFFFFFFFF);
    D3DPlane* b = Quad(0xFFFFFFFF);
    D3DPlane* c = Quad(0xFFFFFFFF);
    D3DPlane* d = Quad(0xFFFFFFFF);
    const uintptr_t user = reinterpret_cast<uintptr_t>(&log);
    a->SetUpdateCallback(Record, user);
    c->SetUpdateCallback(Fail, 0);
    d->SetUpdateCallback(Record, user);
    b->SetUpdateCallback(Record, user);
    // a runs first: its callback releases b (already marked) and makes a plane;
    // neither b nor the new plane is updated in this pass.
    log.victim = b;
    // c sits between a and d and fails, yet d is still reached, so one failing callback must not
    // end the pass.
    D3D_UpdatePlanes(0.016);
    EXPECT_EQ(log.order, (std::vector<D3DPlane*>{a, d}));
    EXPECT_TRUE(folders->Logged("D3DPlane::Update: E_FAIL"));
    ASSERT_NE(log.created, nullptr);
    // With victim now null, the second pass only logs. It shows that the plane made during the
    // first pass was merely postponed.
    log.order.clear();
    D3D_UpdatePlanes(0.016);
    EXPECT_EQ(log.order, (std::vector<D3DPlane*>{a, d, log.created}));
    // b is missing from these releases because the callback already gave up its only reference.
    log.created->Release();
    a->Release();
    c->Release();
    d->Release();
}

// Both rectangles are edited in place, and what is cut from the destination is cut from the source
// too, which keeps the copy aligned. A null target means the 800 x 600 back buffer here.
TEST_F(D3DPlaneTest, BltClipsTheDestinationAndMovesTheSource) {
    D3DPlane* plane = nullptr;
    ASSERT_EQ(D3D_CreatePlaneSurface(100, 50, &plane, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT), D3D_OK);
    RECT dst{-10, 0, 90, 50};
    RECT src{0, 0, 100, 50};
    ASSERT_EQ(plane->BltToSurface(nullptr, &dst, &src, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(dst.left, 0);
    // Ten columns of the destination lie left of the screen, so the source starts at column 10.
    EXPECT_EQ(src.left, 10);
    RECT dst2{750, 580, 850, 630};
    RECT src2{0, 0, 100, 50};
    ASSERT_EQ(plane->BltToSurface(nullptr, &dst2, &src2, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(dst2.right, 800);
    // The right edge overshoots by 850 - 800 = 50 and the bottom by 630 - 600 = 30, leaving 50
    // columns and 20 rows of the source.
    EXPECT_EQ(src2.right, 50);
    EXPECT_EQ(dst2.bottom, 600);
    EXPECT_EQ(src2.bottom, 20);
    D3DPlane* empty = nullptr;
    // Creation with no vertices fails but still hands out a plane object. It has no surface to
    // copy from, which the next check relies on, and it must be released like any other.
    ASSERT_EQ(D3D_CreatePlaneStrip(nullptr, 0, &empty, 0, D3DPOOL_SYSTEMMEM), D3DERR_INVALIDCALL);
    EXPECT_EQ(empty->BltToPlane(plane, nullptr, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    EXPECT_TRUE(folders->Logged("D3DPlane::BltToPlane: D3DERR_INVALIDCALL"));
    empty->Release();
    plane->Release();
}

TEST_F(D3DPlaneTest, LoadedSurfaceInManagedPoolGetsATwinAndSurvivesReset) {
    D3DApp->Device->EndScene(); // Reset and Present are refused inside a scene
    PutPng("cursor.png", 16, 16, 0xFF00FFFF);
    D3DPlane* plane = nullptr;
    ASSERT_EQ(D3D_LoadPlane(Path("cursor.png").c_str(), &plane, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED),
              D3D_OK);
    // The request for the managed pool is met with a surface in the default pool plus a backup
    // copy. The copy matters because default-pool resources must be released before a device
    // reset.
    EXPECT_EQ(plane->Pool, D3DPOOL_DEFAULT);
    EXPECT_NE(plane->SurfaceBackup, nullptr);
    EXPECT_EQ(plane->Flags & D3DPLANE_SURFACE, D3DPLANE_SURFACE);
    EXPECT_STREQ(plane->GetName(nullptr), "cursor.png");
    EXPECT_EQ(plane->Width, 16);
    ASSERT_EQ(D3DApp->Reset(nullptr), D3D_OK);
    ASSERT_NE(plane->Surface, nullptr);
    // Reading the last pixel of the 16 x 16 picture shows that the contents came back after the
    // reset, not just an empty surface of the right size.
    EXPECT_EQ(ReadBack(plane->Surface, 15, 15), 0xFF00FFFFu);
    plane->Release();

    folders->ClearLog();
    D3DPlane* bad = nullptr;
    // Only the eight-byte PNG signature, with no chunks after it, so the file looks like a picture
    // but holds nothing to decode.
    folders->Put("bad.png", "\x89PNG\r\n\x1a\n");
    EXPECT_TRUE(FAILED(D3D_LoadPlane(Path("bad.png").c_str(), &bad, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT)));
    EXPECT_EQ(bad->Surface, nullptr);
    // rfind with position 0 can match only at the start, which makes this a prefix test. The error
    // name after the prefix is left open.
    EXPECT_EQ(folders->Lines().back().rfind("D3DPlane::LoadSurface: ", 0), 0u);
    EXPECT_EQ(bad->RestoreSurface(), E_FAIL);
    bad->Release();
}

TEST_F(D3DPlaneTest, TexturePlaneQuadAndSharedReference) {
    PutPng("face.png", 20, 10, 0xFFFFFFFF);
    D3DPlane* plane = nullptr;
    ASSERT_EQ(D3D_LoadPlane(Path("face.png").c_str(), &plane, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED), D3D_OK);
    ASSERT_NE(plane->Texture, nullptr);
    EXPECT_EQ(plane->Width, 20);
    EXPECT_EQ(plane->Height, 10);
    EXPECT_EQ(plane->VertexCount, 4u);
    ASSERT_EQ(plane->Draw(), D3D_OK);
    const std::vector<ScreenVertex> v = LastDrawVertices(Null());
    EXPECT_EQ(v[0].x, -0.5f);
    EXPECT_EQ(v[3].x, 19.5f);
    EXPECT_EQ(v[3].y, 9.5f);
    // The picture may fill only part of its texture, so u runs to picture width over texture
    // width, not necessarily to 1.
    EXPECT_EQ(v[3].u, 20.0f / static_cast<float>(plane->Texture->TextureWidth));
    EXPECT_EQ(Null()->Draws().back().state.textures[0],
              static_cast<IDirect3DBaseTexture9*>(plane->Texture->Texture));

    D3DPlane* other = nullptr;
    const RECT part{2, 2, 6, 8};
    // A plane made from an existing texture takes its own reference: the count goes to 2 and drops
    // back to 1 when that plane is released. Releasing the first plane then frees the texture and
    // empties both lists.
    ASSERT_EQ(D3D_CreatePlaneTexture(plane->Texture, &other, &part, 0, D3DPOOL_SYSTEMMEM), D3D_OK);
    EXPECT_EQ(plane->Texture->RefCount, 2);
    EXPECT_EQ(other->Flags & D3DPLANE_TEXTURE, D3DPLANE_TEXTURE);
    other->Release();
    EXPECT_EQ(plane->Texture->RefCount, 1);
    plane->Release();
    EXPECT_TRUE(D3D_TextureList().empty());
    EXPECT_TRUE(D3D_PlaneList().empty());
}

TEST_F(D3DPlaneTest, DrawPlanesSetsBlendingAndDrawsOnlyFlaggedPlanes) {
    D3DPlane* plane = Quad(0xFFFFFFFF);
    Null()->ClearRecords();
    // No plane carries the auto-draw flag yet, so nothing is drawn, but the blend states are still
    // set. Code that runs after this call must expect them to have changed.
    D3D_DrawPlanes();
    EXPECT_TRUE(Null()->Draws().empty());
    DWORD value = 0;
    D3DApp->Device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, 1u);
    D3DApp->Device->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DBLEND_SRCALPHA));
    D3DApp->Device->GetRenderState(D3DRS_DESTBLEND, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    plane->Flags |= D3DPLANE_AUTODRAW;
    D3D_DrawPlanes();
    EXPECT_EQ(Null()->Draws().size(), 1u);
    plane->Release();
}

TEST_F(D3DPlaneTest, UserFlagReturnsPreviousState) {
    D3DPlane* plane = Quad(0xFFFFFFFF);
    // The setter returns the flag's value from before the call: false at first, then true when it
    // is cleared.
    EXPECT_FALSE(plane->SetUserFlag(true));
    EXPECT_TRUE(plane->SetUserFlag(false));
    EXPECT_EQ(plane->Flags & D3DPLANE_USER, 0u);
    // Both calls return the count after the change, so the extra reference gives 2, the first
    // release leaves 1 and the last one frees the plane.
    EXPECT_EQ(IncrementRefCount(plane), 2);
    EXPECT_EQ(plane->Release(), 1);
    plane->Release();
}

} // namespace
