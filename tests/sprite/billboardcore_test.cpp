// The billboard core on the recording device and the fake clock: the frame
// tick's gating, one advance per billboard however callbacks change the list,
// the converters, the render pass and its drawing order, and the loaders that
// find animation files by name and bind billboards to them.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sprite/BillboardTexture.h"
#include "tests/sprite/SpriteFixture.h"

namespace {

// Tests drive the sprite core through its public calls and read the results from its counters and
// lists, the recording device's draws and the captured log. A test puts animation files into the
// fake folders, binds billboards to them, steps time with Update or Advance, and may then collect
// with Render and draw with DrawLists. Drawing follows collecting: DrawLists works on what the
// last Render gathered. Billboards come from plain new and stay in the core's list until Destroy
// or Clear removes them, so a pointer is dead after either call. Shares are counted references and
// leave the core with the last one.
class BillboardCoreTest : public SpriteFixture {
  protected:
    void SetUp() override {
        SpriteFixture::SetUp();
        // S100 gives pages of 0.1 s, so the four pages of "run" pass in 0.4 s. The time steps in
        // the tests below are chosen against that length.
        PutAnime("unit.kga", Pages("KGA4", 4, {{"run", "S100 P0 1 2 3"}}));
        PutAnime("ghost.kgx", Pages("KGX4", 2, {{"run", "S100 P0 1"}}));
        PutAnime("cape.kga", Pages("KGA4", 4, {{"run", "S100 P0 1"}}));
    }

    // Loads a billboard by name without its extension and starts "run", so it has a running clock
    // and a page to draw. The core lists it; the caller ends it with Destroy or leaves it to
    // Clear.
    Billboard* Make(const char* file = "unit") {
        Billboard* b = Billboard_Load(new Billboard, file, BILLBOARD_DEFAULT_FLAGS);
        EXPECT_NE(b, nullptr);
        // EXPECT_NE records a failure but lets the function go on, so the null check is what keeps
        // SetAnime off a null pointer.
        if (b) {
            EXPECT_EQ(b->SetAnime("run", -1, 0), 1);
        }
        return b;
    }
};

// ---- Update and Advance -----------------------------------------------------

TEST_F(BillboardCoreTest, UpdateRunsUnlessAnOwnerAdvancedTheFrameItself) {
    Billboard* b = Make();
    const uint32_t frame = core().GetFrameCounter();
    // A step of zero length counts no frame even when forced, so the table below starts from an
    // unchanged counter and a clock at 0.
    core().Update(0, 1, 0); // nothing to step
    EXPECT_EQ(core().GetFrameCounter(), frame);
    EXPECT_NEAR(b->GetClockTime(), 0, 1e-12);

    struct Call {
        int forced;
        bool runs;
    };
    // An unforced call is skipped when the call before it was forced, and runs otherwise; forced
    // calls run whatever came before. Calls 1, 3, 4, 5 and 6 run, so five frames pass and the
    // clock ends at 5 x 0.016 = 0.08.
    const Call calls[] = {{1, true}, {0, false}, {0, true}, {0, true}, {1, true}, {1, true}, {0, false}};
    double clock = 0;
    uint32_t expectedFrame = frame;
    for (std::size_t i = 0; i < std::size(calls); ++i) {
        SCOPED_TRACE(i);
        core().Update(0.016, calls[i].forced, 0);
        if (calls[i].runs) {
            clock += 0.016;
            ++expectedFrame;
        }
        EXPECT_EQ(core().GetFrameCounter(), expectedFrame);
        EXPECT_NEAR(b->GetClockTime(), clock, 1e-9);
        // The flag follows the latest call even if that call was skipped. That is why the third
        // call runs: the skipped second one has already cleared the flag.
        EXPECT_EQ(core().GetUpdateFlag(), calls[i].forced != 0);
    }
}

// The shortest page is the smallest over the stepped billboards: 0.1 s from "unit" against 0.3 s
// from "slow". Lag is the distance from a billboard's animation time to its clock, and counts just
// for billboards that asked to report it.
TEST_F(BillboardCoreTest, AdvanceReportsTheShortestPageAndTheLargestLag) {
    PutAnime("slow.kga", Pages("KGA4", 2, {{"run", "S300 P0 1"}}));
    Billboard* fast = Make();
    Billboard* slow = Make("slow");
    core().Update(0.35, 0, 0); // a long step: the fast one lags behind its clock
    EXPECT_NEAR(core().GetShortestPageTime(), 0.1, 1e-9);
    EXPECT_NEAR(core().GetLargestLag(), 0, 1e-12); // no billboard asks for its lag
    fast->SetReportLag(true);
    // The fast clock now stands at 0.35 + 0.3 = 0.65. A lag above 0.3 means that its animation
    // time is still short of 0.35.
    core().Update(0.3, 0, 0);
    EXPECT_NEAR(core().GetLargestLag(), fast->GetClockTime() - fast->GetAnimeTime(), 1e-9);
    EXPECT_GT(core().GetLargestLag(), 0.3);
    slow->Destroy();
    EXPECT_EQ(core().Advance(0, 0), 1);
    EXPECT_EQ(core().Advance(-1, 0), 1);
}

// State handed to CountStep through the callback's integer user value. The object must stay at its
// address for as long as a billboard carries the callback.
struct Juggler {
    std::vector<Billboard*>* all = nullptr;
    // Billboard to destroy at the next step, or null for a step that just counts.
    Billboard* victim = nullptr;
    Billboard* made = nullptr;
    // Counters shared by the jugglers; index picks the slot of the billboard that owns this one.
    std::vector<int>* steps = nullptr;
    int index = 0;
};

int CountStep(Billboard*, double, uintptr_t user) {
    auto* j = reinterpret_cast<Juggler*>(user);
    ++(*j->steps)[static_cast<std::size_t>(j->index)];
    // The first step destroys another billboard and makes a new one.
    if (j->victim) {
        j->victim->Destroy();
        // Clearing the victim before going on makes the destruction happen once; a second step
        // would otherwise destroy a dead pointer.
        j->victim = nullptr;
        // The new billboard gets no step callback, so its steps never show in the counters. Its
        // own clock tells whether it was stepped.
        j->made = Billboard_Load(new Billboard, "unit", BILLBOARD_DEFAULT_FLAGS);
        j->made->SetAnime("run", -1, 0);
    }
    return 1;
}

TEST_F(BillboardCoreTest, EveryBillboardStepsOncePerAdvanceWhileCallbacksChangeTheList) {
    std::vector<Billboard*> all;
    std::vector<int> steps(4, 0);
    // Sized up front, because the callbacks keep the addresses of the elements and a growing
    // vector would move them.
    std::vector<Juggler> jugglers(4);
    for (int i = 0; i < 4; ++i)
        all.push_back(Make());
    for (int i = 0; i < 4; ++i) {
        jugglers[static_cast<std::size_t>(i)] = {&all, nullptr, nullptr, &steps, i};
        all[static_cast<std::size_t>(i)]->SetStepCallback(&CountStep,
                                                          reinterpret_cast<uintptr_t>(&jugglers[i]));
    }
    // The second billboard destroys the first, already stepped, and the
    // third, not yet stepped.
    jugglers[1].victim = all[0];
    Juggler& second = jugglers[1];
    const uint32_t changes = core().GetChangeCounter();
    core().Update(0.05, 0, 0);
    EXPECT_GT(core().GetChangeCounter(), changes);
    // Removing the first entry moves the rest of the list down one place while the second is being
    // stepped. A walk by bare index would then pass over the third billboard; a count of 1 in all
    // four slots shows that none was missed or repeated.
    EXPECT_EQ(steps, (std::vector<int>{1, 1, 1, 1}));
    ASSERT_NE(second.made, nullptr);
    EXPECT_NEAR(second.made->GetClockTime(), 0, 1e-12); // made during the advance: not stepped by it

    // Now the second destroys the third before its turn.
    jugglers[1].victim = all[2];
    core().Update(0.05, 0, 0);
    // Slot 0 keeps its old count since that billboard is gone, and slot 2 stays at 1 because the
    // third was destroyed before its turn. The second and fourth were stepped in both advances.
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_NEAR(all[3]->GetClockTime(), 0.1, 1e-9);
    // Four were made, and both advances destroyed one and added one: 4 - 1 + 1 - 1 + 1 = 4.
    EXPECT_EQ(core().GetBillboards().size(), 4u);
}

TEST_F(BillboardCoreTest, NullEntriesAreDroppedWhileWalking) {
    Billboard* b = Make();
    // The accessor gives a const list, so the cast is needed to plant the null. At the front it is
    // met before the real billboard, which must still receive its full step.
    const_cast<std::vector<Billboard*>&>(core().GetBillboards())
        .insert(core().GetBillboards().begin(), nullptr);
    core().Update(0.05, 0, 0);
    ASSERT_EQ(core().GetBillboards().size(), 1u);
    EXPECT_NEAR(b->GetClockTime(), 0.05, 1e-9);
}

TEST_F(BillboardCoreTest, SortBillboardsKeepsEqualsInOrder) {
    Billboard* a = Make();
    Billboard* b = Make();
    Billboard* c = Make();
    a->SetRenderNo(2);
    b->SetRenderNo(1);
    c->SetRenderNo(2);
    core().SortBillboards(
        [](const Billboard* x, const Billboard* y) { return x->GetRenderNo() < y->GetRenderNo(); });
    // Render numbers 2, 1, 2 sort to b, a, c. An unstable sort could also give b, c, a, which
    // would change the order of billboards that compare equal.
    EXPECT_EQ(core().GetBillboards(), (std::vector<Billboard*>{b, a, c}));
}

// ---- Converters and views ---------------------------------------------------

TEST_F(BillboardCoreTest, ConvertersFollowTheRenderTargetSize) {
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(D3DApp->Device->CreateRenderTarget(1600, 1200, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                                 &target, nullptr),
              D3D_OK);
    IDirect3DSurface9* old = nullptr;
    // GetRenderTarget adds a reference to the surface it returns, which is why the old target is
    // released at the end of the test.
    D3DApp->Device->GetRenderTarget(0, &old);
    ASSERT_EQ(D3DApp->Device->SetRenderTarget(0, target), D3D_OK);
    EXPECT_EQ(core().Render(0), 1); // nothing to draw, but the pass reads the size
    int32_t w = 0, h = 0;
    core().GetRenderSize(&w, &h);
    EXPECT_EQ(w, 1600);
    EXPECT_EQ(h, 1200);

    struct Case {
        D3DXVECTOR3 render;
        D3DXVECTOR3 client;
    };
    // Client space is 800 x 600, so a 1600 x 1200 target halves x and y: (400, 900) becomes (200,
    // 450). Depth passes through unchanged, and converting back must return the starting point.
    const Case cases[] = {{{1600, 1200, 0.5f}, {800, 600, 0.5f}},
                          {{800, 600, 0}, {400, 300, 0}},
                          {{0, 0, 1}, {0, 0, 1}},
                          {{400, 900, 0.25f}, {200, 450, 0.25f}}};
    for (const Case& c : cases) {
        D3DXVECTOR3 client, back;
        core().RenderToClient3(&client, &c.render);
        EXPECT_NEAR(client.x, c.client.x, 1e-3);
        EXPECT_NEAR(client.y, c.client.y, 1e-3);
        EXPECT_EQ(client.z, c.client.z);
        core().ClientToRender3(&back, &client);
        EXPECT_NEAR(back.x, c.render.x, 1e-3);
        EXPECT_NEAR(back.y, c.render.y, 1e-3);
    }
    // A wider target keeps the picture's 4:3 proportions vertically.
    D3DXVECTOR2 out;
    // For the bottom right corner of a 16:9 target, x scales to 800 while y is measured from the
    // middle: 300 + 300 x 0.75 = 525, not 600.
    const D3DXVECTOR2 corner(1920, 1080);
    Billboard_RenderToClient(&out, &corner, 1920, 1080, 0);
    EXPECT_NEAR(out.x, 800, 1e-3);
    EXPECT_NEAR(out.y, 300 + 300 * (4.0 / 3.0) / (1920.0 / 1080.0), 1e-3);

    // Without a converter the point is copied; a set converter gets its user value.
    const BillboardConverter saved = core().GetRenderToClient();
    core().SetRenderToClient(nullptr, 0);
    const D3DXVECTOR2 p(3, 4);
    core().RenderToClient(&out, &p);
    EXPECT_EQ(out, p);
    // The width passed in is the one read by the last pass, 1600, so x becomes 3 + 1600 = 1603 and
    // y shows the user value 7.
    const BillboardConverter set = core().SetRenderToClient(
        [](D3DXVECTOR2* o, const D3DXVECTOR2* in, float width, float, uintptr_t user) {
            *o = D3DXVECTOR2(in->x + width, static_cast<float>(user));
            return o;
        },
        7);
    EXPECT_EQ(set.User, 7u);
    core().RenderToClient(&out, &p);
    EXPECT_EQ(out, D3DXVECTOR2(1603, 7));
    // The record holds the callback together with its user value, so both return in one call.
    core().SetRenderToClientRecord(saved);

    // The device gets its old target back before the test gives up its references to the two
    // surfaces.
    D3DApp->Device->SetRenderTarget(0, old);
    old->Release();
    target->Release();
}

// Reads the core's view while the render pass collects it.
class ViewReader : public Billboard {
  public:
    // The core calls this during Render while it gathers billboards, the one moment when a test
    // can look at the view from inside a pass. Returning the argument unchanged leaves visibility
    // as it was.
    int FilterDraw(int visible) override {
        Core->GetView(&seen);
        return visible;
    }
    ViewSnapshot seen;
};

TEST_F(BillboardCoreTest, TheViewIsTheDevicesOutsideAPassAndThePassesWithin) {
    auto* reader = new ViewReader;
    ASSERT_EQ(reader->Load("ghost", -1), 1);
    D3DXMATRIX first, second;
    D3DXMatrixTranslation(&first, 1, 2, 3);
    D3DXMatrixTranslation(&second, 4, 5, 6);
    D3DApp->SetTransform(D3DTS_VIEW, &first);
    EXPECT_EQ(core().Render(0), 1);
    EXPECT_EQ(reader->seen.GetView(), first);

    // Changing the device after the pass makes the two sources differ: GetView now follows the
    // device with the second matrix, while GetOwnView still holds the first.
    D3DApp->SetTransform(D3DTS_VIEW, &second);
    ViewSnapshot outside;
    core().GetView(&outside);
    EXPECT_EQ(outside.GetView(), second);
    EXPECT_EQ(core().GetOwnView().GetView(), first); // kept from the pass
    reader->Destroy();
}

// A flat billboard stores render coordinates and a 3D one stores world coordinates. Setting a
// position in the other space converts it on the way in, and the test compares both directions
// with the core's own projection.
TEST_F(BillboardCoreTest, ScreenBillboardsConvertWorldPositionsThroughTheView) {
    D3DXMATRIX view, projection;
    // The eye sits 10 behind the origin, so the point (1, 2, 3) lies at view depth 13, well inside
    // the 1 to 100 range of the projection.
    const D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 4.0f / 3.0f, 1, 100);
    D3DApp->SetTransform(D3DTS_VIEW, &view);
    D3DApp->SetTransform(D3DTS_PROJECTION, &projection);
    core().Render(0);

    Billboard* flat = Make();
    EXPECT_FALSE(flat->Is3D());
    flat->SetWorldPosition(D3DXVECTOR3(1, 2, 3));
    const D3DXVECTOR3 point(1, 2, 3);
    D3DXVECTOR3 stored = flat->GetPosition(), expected, world;
    core().Project(&expected, &point);
    EXPECT_NEAR(stored.x, expected.x, 1e-3);
    EXPECT_NEAR(stored.y, expected.y, 1e-3);
    flat->GetWorldPosition(&world);
    EXPECT_NEAR(world.x, 1, 1e-3);
    EXPECT_NEAR(world.y, 2, 1e-3);
    EXPECT_NEAR(world.z, 3, 1e-3);

    Billboard* ghost = Make("ghost");
    EXPECT_TRUE(ghost->Is3D());
    // The input is the projected form of (1, 2, 3), so the stored position must come back to that
    // world point.
    ghost->SetRenderPosition(expected);
    EXPECT_NEAR(ghost->GetPosition().x, 1, 1e-3);
    EXPECT_NEAR(ghost->GetPosition().z, 3, 1e-3);
    D3DXVECTOR3 client;
    ghost->GetClientPosition(&client);
    EXPECT_NEAR(client.x, expected.x, 1e-3); // an 800 x 600 target: client is render
}

// ---- The render pass --------------------------------------------------------

// The render numbers of the billboards drawn since the records were cleared,
// in drawing order: each billboard sits at x = 100 x its render number.
std::vector<int32_t> DrawnOrder(Plat_NullDevice* device) {
    std::vector<int32_t> order;
    for (const Plat_NullDrawRecord& draw : device->Draws()) {
        float x;
        std::memcpy(&x, draw.vertices.data(), sizeof x);
        // The first vertex lies half a pixel left of the billboard's position, so 0.5 is added
        // before dividing: 199.5 becomes 200 and then 2. Rounding absorbs the float error.
        order.push_back(static_cast<int32_t>(std::lround((x + 0.5f) / 100)));
    }
    return order;
}

// Render builds the order, and DrawLists then submits it. The test changes depth and blending
// between passes and reads the order back from the device's records.
TEST_F(BillboardCoreTest, TheDrawingOrderFollowsDepthAndBlending) {
    // Page 0 shows a piece of a normal image, page 1 one of an additive image.
    Fixture::KgaWriter w("KGA4");
    w.images = {{"a.png", 0}, {"b.png", 2}};
    w.pages = 2;
    w.pieces = {{0, 0, 0, 0, 16, 16, 0, 0}, {1, 1, 0, 0, 16, 16, 0, 0}};
    // "run" must exist because Make starts it. "solid" shows the same page, and "blended" switches
    // to the additive image.
    w.animes = {{"run", "S100 P0"}, {"solid", "S100 P0"}, {"blended", "S100 P1"}};
    PutAnime("order.kga", w);

    // An empty list, and a list with nothing visible, leave nothing to draw.
    EXPECT_EQ(core().Render(0), 1);
    // Render succeeds even with nothing to show; the 0 from DrawLists is what tells that no draw
    // list is ready.
    EXPECT_EQ(core().DrawLists(0xFF, 0), 0);
    Billboard* near = Make("order");
    near->SetVisible(false);
    EXPECT_EQ(core().Render(0), 1);
    EXPECT_EQ(core().DrawLists(0, 0), 0);
    near->SetVisible(true);

    Billboard* far = Make("order");
    Billboard* same = Make("order");
    Billboard* const billboards[] = {near, far, same};
    for (int32_t n = 1; n <= 3; ++n)
        billboards[n - 1]->SetRenderNo(n);
    struct Case {
        const char* what;
        std::vector<float> depths; // of render numbers 1 to 3
        // Makes just the second billboard additive. One blended piece is enough to turn the whole
        // list, solid pieces included, to far-to-near order.
        bool blended;
        std::vector<int32_t> order;
    };
    // Depths are clamped to 0..1 before they are compared: -3, 7 and 0.5 count as 0, 1 and 0.5,
    // which gives 1, 3, 2 from near to far. Equal depths keep the building order in both
    // directions, so 1.5, 0.25 and 1 with blending give 1, 3, 2, as the first and last both count
    // as 1.
    const Case cases[] = {
        {"blended pieces draw far to near", {0.25f, 0.75f, 0.25f}, true, {2, 1, 3}},
        {"solid pieces draw near to far", {0.25f, 0.75f, 0.25f}, false, {1, 3, 2}},
        {"one depth keeps the building order", {0.5f, 0.5f, 0.5f}, true, {1, 2, 3}},
        {"depths beyond the range count at its edges", {-3, 7, 0.5f}, false, {1, 3, 2}},
        // Clamped only after the range was found, these would key below 0.
        {"depths all beyond the far edge keep the building order", {1.5f, 2, 3}, false, {1, 2, 3}},
        {"a depth past the far edge counts as it", {1.5f, 0.25f, 1}, true, {1, 3, 2}},
        // Their span in float falls short of the farthest depth's distance
        // from the nearest: the farthest keys at the top, not past it.
        {"the farthest depth keys at the top of the range",
         {0.0273875967f, 0.534413934f, 0.25f},
         true,
         {2, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t n = 1; n <= 3; ++n) {
            Billboard* b = billboards[n - 1];
            // The x position carries the render number for DrawnOrder, so it must stay 100 x n
            // whatever the depth.
            b->SetRenderPosition(D3DXVECTOR3(100.0f * n, 100, c.depths[static_cast<std::size_t>(n - 1)]));
            ASSERT_EQ(b->SetAnime(c.blended && n == 2 ? "blended" : "solid", -1, 0), 1);
        }
        core().Update(0.001, 1, 0); // a new frame lets the pages change
        ASSERT_EQ(core().Render(0), 1);
        Null()->ClearRecords();
        EXPECT_EQ(core().DrawLists(0, 0), 1); // no blend index asked for: nothing drawn
        EXPECT_TRUE(Null()->Draws().empty());
        // The first argument selects which blend indices are drawn. The same collected lists serve
        // both calls, so no second Render is needed between them.
        EXPECT_EQ(core().DrawLists(0xFF, 0), 1);
        EXPECT_EQ(DrawnOrder(Null()), c.order);
        // Three billboards of one piece with four corners need 12 vertices. The buffer is made
        // with at least 64 to spare, so its capacity is 76 or more.
        EXPECT_EQ(core().GetDrawLists().NeedScreenVertices, 12);
        EXPECT_GE(core().GetDrawLists().ScreenVertices.GetCapacity(), 12 + 64);
    }

    // A render number draws only its own billboards.
    ASSERT_EQ(core().Render(3), 1);
    Null()->ClearRecords();
    EXPECT_EQ(core().DrawLists(0xFF, 0), 1);
    EXPECT_EQ(DrawnOrder(Null()), (std::vector<int32_t>{3}));

    // A billboard bound after the pass makes the order stale until the next Render.
    Billboard* late = Make();
    EXPECT_EQ(core().DrawLists(0xFF, 0), 0);
    late->Destroy();
    // The lists' buffers exist, and the core gives them back when cleared.
    EXPECT_NE(core().GetDrawLists().ScreenVertices.GetBuffer(), nullptr);
    EXPECT_NE(core().GetDrawLists().Indices.GetBuffer(), nullptr);
    // Clear also destroys the billboards, so near, far and same must not be used from here on.
    core().Clear();
    EXPECT_EQ(core().GetDrawLists().ScreenVertices.GetBuffer(), nullptr);
    EXPECT_EQ(core().GetDrawLists().ScreenVertices.GetCapacity(), 0);
}

// ---- Shares found by name ---------------------------------------------------

TEST_F(BillboardCoreTest, NamesFindTheirShareWithoutCase) {
    BillboardShare* plain = core().LoadShare("unit");
    ASSERT_NE(plain, nullptr);
    // The name is completed with folder and extension and matched without regard to case, so both
    // spellings reach one share. A hit adds a reference that its caller has to release.
    BillboardShare* upper = core().LoadShare("UNIT.KGA");
    EXPECT_EQ(upper, plain);
    EXPECT_EQ(plain->RefCount, 2);
    EXPECT_EQ(plain->Name, ".\\unit.kga");
    EXPECT_FALSE(plain->Is3D);
    EXPECT_EQ(core().GetShares().size(), 1u);
    upper->Release();
    EXPECT_EQ(plain->Release(), 0); // the last reference leaves the list
    EXPECT_TRUE(core().GetShares().empty());

    BillboardShare* ghost = core().LoadShare("ghost");
    ASSERT_NE(ghost, nullptr);
    EXPECT_TRUE(ghost->Is3D);
    EXPECT_EQ(ghost->Name, ".\\ghost.kgx");
    ghost->Release();

    PutAnime("chara/hero.kga", Pages("KGA4", 1, {{"run", "S100 P0"}}));
    // The picture is registered under the folder of the animation file, since that is where the
    // share looks for its images.
    pictures->SetSize("chara\\a.png", 32, 32);
    std::string name;
    // The optional second argument receives the full name under which the file was found.
    BillboardShare* hero = core().LoadShare("chara\\hero", &name);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(name, ".\\chara\\hero.kga");
    EXPECT_EQ(hero->Images[0].Path, ".\\chara\\a.png"); // images are read beside the file
    hero->Release();
}

// A failed load must leave nothing behind in the share list; a remembered failure would hide a
// file that is put right later.
TEST_F(BillboardCoreTest, FilesThatAreNoAnimationGiveNoShareAndStayUncached) {
    // Three bytes are too few for the four-character signature, and the next file is long enough
    // but begins with the wrong one.
    folders->Put("sprite/tiny.kga", "KGA");
    folders->Put("sprite/odd.kga", "KGB4 and more");
    EXPECT_EQ(core().LoadShare("tiny"), nullptr);
    EXPECT_EQ(core().LoadShare("odd"), nullptr);
    EXPECT_EQ(core().LoadShare("missing"), nullptr);
    EXPECT_EQ(core().LoadShare(""), nullptr);
    EXPECT_EQ(core().LoadShare(nullptr), nullptr);
    EXPECT_EQ(core().CreateShare(reinterpret_cast<const BYTE*>("KGA"), 3, "x", ""), nullptr);
    EXPECT_TRUE(core().GetShares().empty());

    // Once the file is good the next load reads it.
    PutAnime("odd.kga", Pages("KGA4", 1, {{"run", "S100 P0"}}));
    BillboardShare* share = core().LoadShare("odd");
    ASSERT_NE(share, nullptr);
    share->Release();

    Billboard* b = new Billboard;
    // Load reports failure and leaves the billboard alive, so one object serves for several
    // attempts. Billboard_Load destroys it on failure, and b is dead after that call.
    EXPECT_EQ(b->Load("missing", -1), 0);
    EXPECT_TRUE(folders->Logged("can't load animation billboard. (missing)"));
    EXPECT_EQ(b->Load(nullptr, -1), 0);
    EXPECT_EQ(core().LoadAnimationBillboard(b, nullptr, -1), 0);
    EXPECT_TRUE(folders->Logged("can't load animation billboard. (no name)"));
    EXPECT_EQ(Billboard_Load(b, "missing", -1), nullptr); // destroyed
    EXPECT_TRUE(core().GetBillboards().empty());
}

TEST_F(BillboardCoreTest, BillboardsHoldTheirShareAndLeaveTheListWhenDeleted) {
    Billboard* a = Make();
    Billboard* b = Make("UNIT");
    ASSERT_EQ(core().GetShares().size(), 1u);
    BillboardShare* share = core().GetShares()[0];
    EXPECT_EQ(a->GetShare(), share);
    EXPECT_EQ(b->GetShare(), share);
    EXPECT_EQ(share->RefCount, 6); // each billboard, its player and the player's main track
    EXPECT_EQ(a->GetName(), ".\\unit.kga");
    EXPECT_EQ(a->Load("unit", -1), 0); // bound already
    a->Destroy();
    // Half of the six references went with the first billboard. The refused second Load on it left
    // none behind, or more than 3 would remain.
    EXPECT_EQ(share->RefCount, 3);
    EXPECT_EQ(core().GetBillboards(), (std::vector<Billboard*>{b}));
    b->Destroy();
    // The last billboard took the share with it, so the share pointer kept above is no longer
    // valid here.
    EXPECT_TRUE(core().GetShares().empty());
}

// An extra share becomes a further track beside the main one. The player's own share and null are
// refused, and a share that already has a track is accepted without adding another.
TEST_F(BillboardCoreTest, ExtraSharesAreTracksOfThePlayer) {
    Billboard* b = Make();
    BillboardPlayer* player = b->GetPlayer();
    EXPECT_FALSE(core().RegistExtraShare(player, b->GetShare()));
    EXPECT_FALSE(core().RegistExtraShare(player, nullptr));
    BillboardShare* cape = b->LoadExtra("cape");
    ASSERT_NE(cape, nullptr);
    EXPECT_EQ(player->GetTracks().size(), 2u);
    EXPECT_FALSE(cape->Cloth.Pending); // its layering rules are read
    EXPECT_TRUE(core().RegistExtraShare(player, cape));
    EXPECT_EQ(player->GetTracks().size(), 2u);
    // LoadExtra passes its reference on to the track, so the caller has nothing to release and the
    // returned pointer lives as long as the track does.
    EXPECT_EQ(cape->RefCount, 1); // the track's

    EXPECT_EQ(b->LoadExtra("missing"), nullptr);
    EXPECT_TRUE(folders->Logged("can't load extra billboard from animation. (missing)"));
    EXPECT_EQ(b->AddExtraFrom(nullptr), nullptr);
    EXPECT_TRUE(folders->Logged("can't create extra billboard from other billboard."));

    Billboard* ghost = Make("ghost");
    EXPECT_EQ(b->AddExtraFrom(ghost), ghost->GetShare());
    EXPECT_EQ(player->GetTracks().size(), 3u);
    // The main track cannot be taken off as an extra, hence 0. Removing the cape drops its single
    // reference and ends that share, leaving those of "unit" and "ghost".
    EXPECT_EQ(b->RemoveExtra(b->GetShare()), 0);
    EXPECT_EQ(b->RemoveExtra(cape), 1);
    EXPECT_TRUE(core().GetShares().size() == 2u); // the cape went with its last track
    b->ClearExtras();
    EXPECT_EQ(player->GetTracks().size(), 1u);
    ghost->Destroy();
    b->Destroy();
}

TEST_F(BillboardCoreTest, DuplicatesCarryExtraSharesButNoReplacedImages) {
    Billboard* source = Make();
    ASSERT_NE(source->LoadExtra("cape"), nullptr);
    pictures->SetSize("other.png", 8, 8);
    ASSERT_EQ(source->ReplaceImage(0, "other.png", nullptr), 1);
    source->SetColor(0x80FF0000);
    source->SetRenderPosition(D3DXVECTOR3(10, 20, 0));
    // A step of 0.15 s goes past the first 0.1 s page, so the later comparison of time and page
    // index is not just one of starting values.
    core().Update(0.15, 0, 0);

    // LoadFrom takes over the shares, extras included, but no state: the copy has no label
    // running, is white, and shows the share's own image instead of the replacement.
    Billboard* copy = Billboard_LoadFrom(new Billboard, source, -1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetShare(), source->GetShare());
    EXPECT_EQ(copy->GetName(), source->GetName());
    ASSERT_EQ(copy->GetPlayer()->GetTracks().size(), 2u);
    EXPECT_EQ(copy->GetPlayer()->GetTracks()[0]->GetTexture(0), source->GetShare()->GetImageTexture(0));
    EXPECT_STREQ(copy->GetAnimeLabel(), ""); // no label runs
    EXPECT_EQ(copy->GetColor(), 0xFFFFFFFFu);

    // CopyFrom carries the state as well: color, position, label and the point reached in the
    // animation.
    Billboard* twin = Billboard_CopyFrom(new Billboard, source, -1);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->GetColor(), 0x80FF0000u);
    EXPECT_EQ(twin->GetPosition(), D3DXVECTOR3(10, 20, 0));
    EXPECT_STREQ(twin->GetAnimeLabel(), "run");
    EXPECT_NEAR(twin->GetAnimeTime(), source->GetAnimeTime(), 1e-9);
    EXPECT_EQ(twin->GetPageIndex(), source->GetPageIndex());

    Billboard* unbound = new Billboard;
    EXPECT_EQ(Billboard_LoadFrom(new Billboard, unbound, -1), nullptr);
    EXPECT_EQ(core().DuplicateBillboard(unbound, nullptr, -1), 0);
    EXPECT_TRUE(folders->Logged("can't duplicate billboard. (no name)"));
    unbound->Destroy();
    copy->Destroy();
    twin->Destroy();
    source->Destroy();
}

TEST_F(BillboardCoreTest, ClearDestroysEveryBillboardAndShare) {
    int destroyed = 0;
    for (int i = 0; i < 3; ++i) {
        // Two billboards use "unit" and one "ghost", so Clear meets both flat and 3D billboards
        // and more than one share.
        Billboard* b = Make(i == 1 ? "ghost" : "unit");
        b->SetDestroyCallback([](Billboard*, uintptr_t user) { ++*reinterpret_cast<int*>(user); },
                              reinterpret_cast<uintptr_t>(&destroyed));
    }
    // No billboard uses this share; the test's own reference is all that holds it. Clear removes
    // it all the same, so held must not be released afterwards.
    BillboardShare* held = core().LoadShare("cape");
    ASSERT_NE(held, nullptr);
    core().Clear();
    EXPECT_EQ(destroyed, 3);
    EXPECT_TRUE(core().GetBillboards().empty());
    EXPECT_TRUE(core().GetShares().empty());
    EXPECT_TRUE(BillboardTextureManager::Instance().GetAlive().empty());
    EXPECT_EQ(core().DrawLists(0xFF, 0), 0);
}

// ---- The report -------------------------------------------------------------

TEST_F(BillboardCoreTest, TheReportListsSettingsBillboardsSharesTexturesAndSounds) {
    Billboard* b = Make();
    b->SetRenderNo(3);
    BillboardShare* share = b->GetShare();
    // Emptying the log first makes sure that a match comes from the report and not from the
    // loading before it.
    folders->ClearLog();
    core().Dump();
    char line[512];
    const std::string rule(91, '-');
    // Addresses differ from run to run, so the expected lines are formatted here with the report's
    // column widths. The "(default)" mark requires that the standard converter is still set.
    std::snprintf(line, sizeof line, "Render to Client callback:   %08" PRIxPTR " (default)",
                  reinterpret_cast<uintptr_t>(&Billboard_RenderToClient));
    const std::string toClient = line;
    std::snprintf(line, sizeof line, "%08" PRIxPTR "  %08" PRIxPTR "  %8d  %-4s  %-32s  %s",
                  reinterpret_cast<uintptr_t>(b), reinterpret_cast<uintptr_t>(share), 3, "2D", "run",
                  ".\\unit.kga");
    const std::string billboardLine = line;
    // The reference count is read from the share, as the billboard, its player and the main track
    // all hold it.
    std::snprintf(line, sizeof line, "%08" PRIxPTR " %5d  %5d %5d %5d %5d %s",
                  reinterpret_cast<uintptr_t>(share), share->RefCount, 1, 0, 4, 1, ".\\unit.kga");
    const std::string shareLine = line;
    for (const std::string& expected :
         {std::string("[Billboard infomation]"), std::string("The demanded texture format: unrestricted"),
          std::string("The demanded limit colors:   unrestricted"), toClient,
          std::string("Billboard list. (Count:1)"),
          std::string("Ptr       SharePtr  RenderNo  Mode  AnimationLabel                    Name"), rule,
          billboardLine, std::string("Share list. (Count:1)"), shareLine,
          std::string("Texture list. (Count:1(alive:1 dead:0))"), std::string("Sound cache list. (Count:0)"),
          std::string("done.")})
        EXPECT_TRUE(folders->Logged(expected)) << expected << "\n" << folders->captured;
    EXPECT_NE(folders->captured.find("   MANAGED       "), std::string::npos);
    EXPECT_NE(folders->captured.find(" unloaded alive .\\a.png"), std::string::npos) << folders->captured;

    // Loaded, and with no billboard and no share left, the lists have no headings.
    ASSERT_NE(share->GetImageTexture(0)->GetFull(), nullptr);
    core().SetTextureFormat(D3DFMT_A8R8G8B8);
    core().SetColorLimit(0);
    folders->ClearLog();
    core().Dump();
    EXPECT_NE(folders->captured.find(" 64 x   64   MANAGED"), std::string::npos) << folders->captured;
    EXPECT_NE(folders->captured.find("loaded   alive .\\a.png"), std::string::npos) << folders->captured;
    EXPECT_TRUE(folders->Logged("The demanded texture format: A8R8G8B8"));
    EXPECT_TRUE(folders->Logged("The demanded limit colors:   High color"));
    // The share goes with its last billboard, but the texture manager keeps an entry for the
    // texture. The count therefore stays 1 and moves from alive to dead.
    b->Destroy();
    folders->ClearLog();
    core().Dump();
    EXPECT_TRUE(folders->Logged("Billboard list. (Count:0)"));
    EXPECT_TRUE(folders->Logged("Texture list. (Count:1(alive:0 dead:1))"));
    EXPECT_FALSE(
        folders->Logged("Ptr       SharePtr  RenderNo  Mode  AnimationLabel                    Name"));
    EXPECT_EQ(folders->captured.find("Ptr        Ref       Time"), std::string::npos);
    // Puts both demands back so that the restricted settings do not outlast the test.
    core().SetTextureFormat(D3DFMT_UNKNOWN);
    core().SetColorLimit(2);
}

} // namespace
