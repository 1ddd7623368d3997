// Directional sprites: the label mode a file gives, the direction chosen for
// each screen angle (with the 2-degree keep at a sector's edge), the label
// switch that follows the facing and the camera, the mirror of the flags, the
// turn of the sprite's own angle and who owns the controller.
#include <cmath>
#include <string>
#include <vector>

#include "sprite/BillExtend.h"
#include "tests/sprite/SpriteFixture.h"

namespace {

constexpr float Pi = 3.14159265f;

float Radians(float degrees) {
    return degrees * Pi / 180.0f;
}

// Counts its deletions; Detach may be told to fail.
struct CountedController : BillDirectionController {
    explicit CountedController(int* deleted, bool detaches = true) : Deleted(deleted), Detaches(detaches) {}
    ~CountedController() override { ++*Deleted; }
    bool Detach() override {
        BillDirectionController::Detach();
        return Detaches;
    }
    int* Deleted;
    bool Detaches;
};

class BillExtendTest : public SpriteFixture {
  protected:
    void SetUp() override {
        SpriteFixture::SetUp();
        std::vector<Fixture::KgaAnime> labels = {
            {"stand", "S100 P0"}, {"diag_1A", "S100 P0 1 2 3"}, {"diag_3A", "S100 P0 1 2 3"}};
        for (int d = 0; d <= 4; ++d)
            labels.push_back({"walk_" + std::to_string(d) + "A", "S100 P0 1 2 3"});
        PutAnime("unit.kgx", Pages("KGX4", 4, labels));
        // walk itself and its directions: the plain label wins.
        labels.push_back({"walk", "S100 P0 1"});
        // Only two of the five directions: no directional mode.
        labels.push_back({"half_0A", "S100 P0"});
        labels.push_back({"half_2A", "S100 P0"});
        PutAnime("plain.kgx", Pages("KGX4", 4, labels));
        LookFromFront();
    }

    // The camera south of the origin, high above it, looking north and down:
    // +z goes up the screen, +x to the right.
    static void LookFromFront() {
        D3DXMATRIX view, projection;
        const D3DXVECTOR3 eye(0, 20, -10), at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, Pi / 4, 4.0f / 3.0f, 1, 100);
        D3DXMATRIX world;
        D3DXMatrixIdentity(&world);
        D3DApp->SetTransform(D3DTS_WORLD, &world);
        D3DApp->SetTransform(D3DTS_VIEW, &view);
        D3DApp->SetTransform(D3DTS_PROJECTION, &projection);
        BillExtend_CaptureCamera();
    }

    // A directional sprite of unit.kgx with a controller.
    BillExtend* Make(const char* file = "unit") {
        auto* b = new BillExtend;
        if (!Billboard_Load(b, file, -1)) return nullptr;
        EXPECT_EQ(b->SetController(new BillDirectionController), 1);
        return b;
    }
    static std::string Shown(Billboard* b) {
        const ShareAnime* label = b->GetPlayer()->GetLabel();
        return label ? label->Label : "";
    }
    static bool StoredMirror(Billboard* b) { return b->Billboard::GetFlags() & BILLBOARD_MIRROR_X; }
    static BillDirectionController* Controller(BillExtend* b) {
        return static_cast<BillDirectionController*>(b->GetController());
    }
};

// Facing angles of the sprite, as the screen shows where it looks: -pi/2
// away from the camera (up the screen), pi/2 towards it, 0 left, pi right.
constexpr float Away = -Pi / 2, Towards = Pi / 2, Left = 0, Right = Pi;

TEST_F(BillExtendTest, TheFileGivesTheLabelMode) {
    BillExtend* b = Make();
    ASSERT_NE(b, nullptr);
    struct Case {
        const char* label;
        int32_t mode;
    };
    for (const Case& c : {Case{"walk", 2}, Case{"diag", 1}, Case{"stand", 0}, Case{"WALK_3A", 0},
                          Case{"run", -1}, Case{"half", -1}}) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(b->GetLabelDirections(c.label), c.mode);
        EXPECT_EQ(b->IsExistAnime(c.label), c.mode >= 0 ? 1 : 0);
    }
    EXPECT_EQ(b->SetAnime("walk", -1, 0), 1);
    EXPECT_EQ(b->GetDirectionMode(), 2);
    EXPECT_STREQ(b->GetAnimeLabel(), "walk");
    EXPECT_EQ(b->SetAnime("diag", -1, 0), 1);
    EXPECT_EQ(b->GetDirectionMode(), 1);
    EXPECT_EQ(b->SetAnime("stand", -1, 0), 1);
    EXPECT_EQ(b->GetDirectionMode(), 0);
    EXPECT_EQ(Shown(b), "stand");
    EXPECT_EQ(b->SetAnime("run", -1, 0), 0);
    EXPECT_EQ(b->SetAnime(nullptr, -1, 0), 0);
    EXPECT_STREQ(b->GetAnimeLabel(), "stand");
    b->Destroy();

    BillExtend* plain = Make("plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->SetAnime("walk", -1, 0), 1);
    EXPECT_EQ(plain->GetDirectionMode(), 0);
    EXPECT_EQ(Shown(plain), "walk");
    EXPECT_EQ(plain->GetLabelDirections("half"), -1);
    plain->Destroy();

    // Without a controller only plain labels exist; unbound nothing does.
    auto* bare = new BillExtend;
    EXPECT_EQ(bare->GetLabelDirections("stand"), -1);
    EXPECT_EQ(bare->SetAnime("stand", -1, 0), 0);
    ASSERT_EQ(Billboard_Load(bare, "unit", -1), bare);
    EXPECT_EQ(bare->GetLabelDirections("walk"), -1);
    EXPECT_EQ(bare->GetLabelDirections("stand"), 0);
    EXPECT_EQ(bare->SetAnime("walk", -1, 0), 0);
    EXPECT_EQ(bare->SetAnime("stand", -1, 0), 1);
    EXPECT_EQ(bare->GetCurrentDirection().Number, -1);
    bare->Destroy();
}

TEST_F(BillExtendTest, ChooseDirectionAngleTable) {
    BillExtend* b = Make();
    ASSERT_NE(b, nullptr);
    BillDirectionController* c = Controller(b);
    struct Case {
        const char* label;
        float degrees;
        BillDirection last;
        BillDirection out;
    };
    const BillDirection none{-1, 0};
    const Case cases[] = {
        // Five directions, sectors of 45 degrees; 90 points down the screen.
        {"walk", 90, none, {0, 0}},
        {"walk", 112, none, {0, 0}},
        {"walk", 113, none, {1, 0}},
        {"walk", 135, none, {1, 0}},
        {"walk", 180, none, {2, 0}},
        {"walk", 225, none, {3, 0}},
        {"walk", 270, none, {4, 0}},
        {"walk", 315, none, {3, 1}},
        {"walk", 0, none, {2, 1}},
        {"walk", 359.9f, none, {2, 1}},
        {"walk", 45, none, {1, 1}},
        {"walk", 67, none, {1, 1}},
        {"walk", 68, none, {0, 0}},
        {"walk", -90, none, {4, 0}},
        {"walk", 810, none, {0, 0}},
        {"walk", NAN, none, {2, 1}},
        // Within 2 degrees of the lower edge of the sector shown: kept.
        {"walk", 156, {2, 0}, {-2, 0}},
        {"walk", 159, {2, 0}, {-2, 0}},
        {"walk", 155, {2, 0}, {1, 0}},
        {"walk", 203, {2, 0}, {3, 0}}, // the upper edge keeps nothing
        {"walk", 336, {2, 1}, {-2, 1}},
        {"walk", 335, {2, 1}, {3, 1}},
        {"walk", 66, {0, 0}, {-2, 0}},
        {"walk", 65, {0, 0}, {1, 1}},
        // Nothing shown yet: nothing to keep.
        {"walk", 23, none, {1, 1}},
        {"walk", 23, {-2, 0}, {1, 1}},
        // Two diagonals, sectors of 90 degrees.
        {"diag", 100, none, {1, 0}},
        {"diag", 170, none, {1, 0}},
        {"diag", 190, none, {3, 0}},
        {"diag", 260, none, {3, 0}},
        {"diag", 280, none, {3, 1}},
        {"diag", 350, none, {3, 1}},
        {"diag", 10, none, {1, 1}},
        {"diag", 80, none, {1, 1}},
        {"diag", 89, {1, 0}, {-2, 0}},
        {"diag", 87, {1, 0}, {1, 1}},
        {"diag", 269, {3, 1}, {-2, 1}},
        {"diag", 271, {3, 1}, {-2, 1}},
        {"diag", 267, {3, 1}, {3, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.label) + " " + std::to_string(k.degrees) + " last " +
                     std::to_string(k.last.Number));
        ASSERT_EQ(b->SetAnime(k.label, -1, 0), 1);
        BillDirection out{99, 1};
        EXPECT_TRUE(c->ChooseDirection(out, Radians(k.degrees), k.last));
        EXPECT_EQ(out.Number, k.out.Number);
        EXPECT_EQ(out.Mirror, k.out.Mirror);
    }
    // A plain label or no billboard: none.
    ASSERT_EQ(b->SetAnime("stand", -1, 0), 1);
    BillDirection out{5, 1};
    EXPECT_FALSE(c->ChooseDirection(out, 1, none));
    EXPECT_EQ(out, none);
    BillDirectionController loose;
    out = {5, 1};
    EXPECT_FALSE(loose.ChooseDirection(out, 1, none));
    EXPECT_EQ(out, none);
    b->Destroy();
}

TEST_F(BillExtendTest, TheLabelFollowsTheFacingAsTheCameraSeesIt) {
    BillExtend* b = Make();
    ASSERT_NE(b, nullptr);
    struct Case {
        float facing;
        const char* label;
        bool mirrored;
    };
    for (const Case& c :
         {Case{Away, "walk_4A", false}, Case{Towards, "walk_0A", false}, Case{Left, "walk_2A", false},
          Case{Right, "walk_2A", true}, Case{Away + Pi / 4, "walk_3A", false},
          Case{Right + Pi / 4, "walk_3A", true}, Case{Towards + Pi / 4, "walk_1A", true}}) {
        SCOPED_TRACE(c.facing);
        b->SetFacing(c.facing);
        ASSERT_EQ(b->SetAnime("walk", -1, 0), 1);
        EXPECT_EQ(Shown(b), c.label);
        EXPECT_EQ(StoredMirror(b), c.mirrored);
        EXPECT_EQ(b->GetFlags() & BILLBOARD_MIRROR_X, 0);
        EXPECT_EQ(b->GetCurrentDirection().Mirror, c.mirrored ? 1 : 0);
    }
    // Each draw brings the label up to date.
    b->SetFacing(Away);
    EXPECT_EQ(b->FilterDraw(1), 1);
    EXPECT_EQ(Shown(b), "walk_4A");
    EXPECT_EQ(b->FilterDraw(0), 0);
    EXPECT_STREQ(b->GetAnimeLabel(), "walk");

    // The diagonals: away and a little to the right is the back diagonal
    // mirrored, towards and a little to the left the front one.
    b->SetFacing(Away - 0.1f);
    ASSERT_EQ(b->SetAnime("diag", -1, 0), 1);
    EXPECT_EQ(Shown(b), "diag_3A");
    EXPECT_TRUE(StoredMirror(b));
    b->SetFacing(Towards - 0.1f);
    b->FilterDraw(1);
    EXPECT_EQ(Shown(b), "diag_1A");
    EXPECT_FALSE(StoredMirror(b));
    b->Destroy();
}

TEST_F(BillExtendTest, TheCameraIsSeenOnlyWhenCaptured) {
    BillExtend* b = Make();
    ASSERT_NE(b, nullptr);
    b->SetFacing(Away);
    ASSERT_EQ(b->SetAnime("walk", -1, 0), 1);
    ASSERT_EQ(Shown(b), "walk_4A");
    // The camera moves to the north side, looking south: the sprite now
    // looks at it.
    D3DXMATRIX view;
    const D3DXVECTOR3 eye(0, 20, 10), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DApp->SetTransform(D3DTS_VIEW, &view);
    EXPECT_EQ(b->FilterDraw(1), 1);
    EXPECT_EQ(Shown(b), "walk_4A");
    const uint32_t counter = BillExtend_GetCameraCounter();
    BillExtend_CaptureCamera();
    EXPECT_EQ(BillExtend_GetCameraCounter(), counter + 1);
    EXPECT_EQ(b->FilterDraw(1), 1);
    EXPECT_EQ(Shown(b), "walk_0A");
    b->Destroy();
}

TEST_F(BillExtendTest, ADirectionChangeKeepsTheAnimationTime) {
    BillExtend* b = Make();
    ASSERT_NE(b, nullptr);
    b->SetFacing(Away);
    ASSERT_EQ(b->SetAnime("walk", -1, 0), 1);
    core().Update(0.15, 0, 0);
    core().Update(0.1, 0, 0);
    ASSERT_NEAR(b->GetAnimeTime(), 0.25, 1e-9);
    ASSERT_EQ(b->GetPageIndex(), 2);
    b->SetFacing(Left);
    // The render pass filters every billboard before it draws.
    core().Render(0);
    EXPECT_EQ(Shown(b), "walk_2A");
    EXPECT_NEAR(b->GetAnimeTime(), 0.25, 1e-9);
    EXPECT_EQ(b->GetPageIndex(), 2);
    // A new label starts at the time given.
    ASSERT_EQ(b->SetAnime("walk", -1, 0), 1);
    EXPECT_NEAR(b->GetAnimeTime(), 0, 1e-9);
    b->Destroy();
}

TEST_F(BillExtendTest, TheCallersMirrorMeetsTheMirrorOfTheDirection) {
    BillExtend* b = Make();
    ASSERT_NE(b, nullptr);
    b->SetFacing(Right);
    ASSERT_EQ(b->SetAnime("walk", -1, 0), 1);
    ASSERT_TRUE(StoredMirror(b));
    // The caller mirrors a mirrored direction: the two cancel.
    b->SetFlags(b->GetFlags() | BILLBOARD_MIRROR_X);
    EXPECT_FALSE(StoredMirror(b));
    EXPECT_TRUE(b->GetFlags() & BILLBOARD_MIRROR_X);
    EXPECT_EQ(b->IsMirrorX(), 0);
    // The wish stays through direction changes.
    b->SetFacing(Left);
    b->FilterDraw(1);
    EXPECT_EQ(Shown(b), "walk_2A");
    EXPECT_TRUE(StoredMirror(b));
    EXPECT_TRUE(b->GetFlags() & BILLBOARD_MIRROR_X);
    b->SetMirrorX(false);
    EXPECT_FALSE(StoredMirror(b));
    EXPECT_EQ(b->GetFlags() & BILLBOARD_MIRROR_X, 0);
    // Other flags pass through.
    b->SetFlags(b->GetFlags() | BILLBOARD_GLOW);
    EXPECT_TRUE(b->Billboard::GetFlags() & BILLBOARD_GLOW);
    // A plain label stores the word as given.
    ASSERT_EQ(b->SetAnime("stand", BILLBOARD_DEFAULT_FLAGS | BILLBOARD_MIRROR_X, 0), 1);
    EXPECT_TRUE(StoredMirror(b));
    EXPECT_EQ(b->GetFlags(), BILLBOARD_DEFAULT_FLAGS | BILLBOARD_MIRROR_X);
    b->Destroy();
}

TEST_F(BillExtendTest, TheSpritesOwnAngleFollowsTheTurnRecord) {
    BillExtend* b = Make();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetTurn().Enabled, 1);
    EXPECT_FLOAT_EQ(b->GetTurn().Offset, 0.7853982f);
    b->SetDirection(0.5f);
    EXPECT_FLOAT_EQ(b->GetDirection(), 0.5f);
    EXPECT_FLOAT_EQ(Controller(b)->GetTurn().Reference, 0.5f);
    b->SetFacing(Towards);
    ASSERT_EQ(b->SetAnime("walk", -1, 0), 1);
    ASSERT_EQ(Shown(b), "walk_0A");
    EXPECT_FLOAT_EQ(b->Billboard::GetDirection(), 0.5f - Towards + 0.7853982f);
    // Seen from behind the turn goes the other way.
    b->SetFacing(Away);
    b->FilterDraw(1);
    ASSERT_EQ(Shown(b), "walk_4A");
    EXPECT_FLOAT_EQ(b->Billboard::GetDirection(), 0.5f - Away + (6.2831855f - 0.7853982f));
    b->SetTurnOffset(0.25f);
    b->SetFacing(Left);
    b->FilterDraw(1);
    EXPECT_FLOAT_EQ(b->Billboard::GetDirection(), 0.5f - Left + 0.25f);
    b->SetTurnEnabled(false);
    EXPECT_EQ(Controller(b)->GetTurn().Enabled, 0);
    b->SetFacing(Towards);
    b->FilterDraw(1);
    EXPECT_FLOAT_EQ(b->Billboard::GetDirection(), 0);
    // A plain label turns too.
    b->SetTurnEnabled(true);
    ASSERT_EQ(b->SetAnime("stand", -1, 0), 1);
    EXPECT_FLOAT_EQ(b->Billboard::GetDirection(), 0.5f - Towards + 0.25f);
    b->Destroy();
}

TEST_F(BillExtendTest, TheBillboardOwnsItsController) {
    int deleted = 0;
    auto* b = new BillExtend;
    ASSERT_EQ(Billboard_Load(b, "unit", -1), b);
    EXPECT_EQ(b->SetController(nullptr), 0);
    auto* first = new CountedController(&deleted);
    EXPECT_EQ(b->SetController(first), 1);
    EXPECT_EQ(first->GetBillboard(), b);
    EXPECT_EQ(b->SetController(first), 1); // the same one again stays
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(b->GetController(), first);

    // The old one handed back when asked for, deleted otherwise.
    auto* second = new CountedController(&deleted);
    BillExtendController* old = nullptr;
    EXPECT_EQ(b->SetController(second, &old), 1);
    EXPECT_EQ(old, first);
    EXPECT_EQ(first->GetBillboard(), nullptr);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(b->SetController(first), 1);
    EXPECT_EQ(deleted, 1);

    // Removing the controller: the directional label is no longer drawn.
    b->SetFacing(Away);
    ASSERT_EQ(b->SetAnime("walk", -1, 0), 1);
    EXPECT_EQ(b->SetController(nullptr, &old), 0);
    EXPECT_EQ(old, first);
    EXPECT_EQ(b->GetController(), nullptr);
    EXPECT_EQ(b->FilterDraw(1), 0);
    EXPECT_EQ(b->RefreshDirection(), 0);
    ASSERT_EQ(b->SetController(first), 1);
    EXPECT_EQ(b->RefreshDirection(), 1);

    // One that cannot detach is dropped, not deleted.
    CountedController stuck(&deleted, false);
    EXPECT_EQ(b->SetController(&stuck), 1);
    EXPECT_EQ(deleted, 2); // first, which detached
    auto* last = new CountedController(&deleted);
    EXPECT_EQ(b->SetController(last), 1);
    EXPECT_EQ(deleted, 2);
    b->Destroy();
    EXPECT_EQ(deleted, 3); // the last one, with its billboard
}

TEST_F(BillExtendTest, DuplicatesGetAFreshControllerAndTheLabel) {
    BillExtend* source = Make();
    ASSERT_NE(source, nullptr);
    source->SetFacing(Right);
    ASSERT_EQ(source->SetAnime("walk", -1, 0), 1);
    core().Update(0.15, 0, 0);

    auto* copy = new BillExtend;
    ASSERT_EQ(Billboard_CopyFrom(copy, source, -1), copy);
    ASSERT_NE(copy->GetController(), nullptr);
    EXPECT_NE(copy->GetController(), source->GetController());
    EXPECT_EQ(copy->GetController()->GetBillboard(), copy);
    EXPECT_STREQ(copy->GetAnimeLabel(), "walk");
    EXPECT_EQ(copy->GetDirectionMode(), 2);
    // The copy's own facing is 0: it looks left.
    EXPECT_EQ(Shown(copy), "walk_2A");
    EXPECT_FALSE(StoredMirror(copy));
    EXPECT_NEAR(copy->GetAnimeTime(), 0.15, 1e-9);

    auto* bound = new BillExtend;
    ASSERT_EQ(Billboard_LoadFrom(bound, source, -1), bound);
    ASSERT_NE(bound->GetController(), nullptr);
    EXPECT_EQ(bound->GetController()->GetBillboard(), bound);
    EXPECT_STREQ(bound->GetAnimeLabel(), ""); // no label runs

    // A plain source gives no controller.
    Billboard* plainSource = Billboard_Load(new Billboard, "unit", -1);
    ASSERT_NE(plainSource, nullptr);
    ASSERT_EQ(plainSource->SetAnime("stand", -1, 0), 1);
    auto* fromPlain = new BillExtend;
    ASSERT_EQ(Billboard_CopyFrom(fromPlain, plainSource, -1), fromPlain);
    EXPECT_EQ(fromPlain->GetController(), nullptr);
    EXPECT_STREQ(fromPlain->GetAnimeLabel(), "stand");
    for (Billboard* x : std::vector<Billboard*>{source, copy, bound, plainSource, fromPlain})
        x->Destroy();
}

} // namespace
