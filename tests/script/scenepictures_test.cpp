/*
 * These tests check how the scene places and animates its pictures: the frame, the background, the
 * crossfade, the face, the standing pictures and the mascot. Everything is driven through the two
 * globals Adv and Scene: a test sets fields in Adv, calls a scene function, then reads the result
 * back from the planes and sprites in Scene. Time never passes by itself; tests set the remaining
 * time or call Update, Step and End by hand. Fake sprites record the calls made on them, so
 * animation choices can be checked by name.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/app/App.h"
#include "engine/graphics/D3DPlane.h"
#include "script/AdventureScene.h"
#include "script/AdventureState.h"
#include "script/ScenePictures.h"
#include "tests/engine/D3DFixture.h"
#include "tests/script/FakeSceneSprite.h"

namespace {

// Adv, Scene, the screen size and the sprite creator are globals, so the fixture sets them before
// each test and clears the scene, Adv and the creator afterwards.
class ScenePicturesTest : public D3DFixture {
  protected:
    void SetUp() override {
        D3DFixture::SetUp();
        ScreenWidth = 800;
        ScreenHeight = 600;
        Adv = AdventureState{};
        // Must follow the reset of Adv, because the frame scale and rectangle are stored in it and
        // would be wiped.
        Adventure_ComputeFrame(800, 600);
        FakeSceneSprite::Install();
    }
    void TearDown() override {
        // The scene is emptied while Adv and the base fixture are still in place; both are reset
        // only after it.
        FreeScene(true);
        Adv = AdventureState{};
        SceneSprite_Create = [](const char*) -> SceneSprite* { return nullptr; };
        D3DFixture::TearDown();
    }
    // The downcast is unchecked and relies on the fake creator installed in SetUp. An index past
    // the end throws from at() rather than reading bad memory.
    static FakeSceneSprite* Stand(size_t i) {
        return static_cast<FakeSceneSprite*>(Scene.stands.at(i)->sprite);
    }
};

TEST(SceneFrame, ScalesAndCentresTheFrame) {
    // The scale is the smaller of width/800 and height/600, and the spare space is split evenly.
    // For 1280x720 that is min(1.6, 1.2) = 1.2, so the frame is 960 wide with 160 left on each
    // side.
    const struct {
        int w, h;
        double scale;
        RECT rect;
    } cases[] = {{800, 600, 1.0, {0, 0, 800, 600}},
                 {1024, 768, 1.28, {0, 0, 1024, 768}},
                 {1280, 720, 1.2, {160, 0, 1120, 720}},
                 {800, 700, 1.0, {0, 50, 800, 650}}};
    for (const auto& c : cases) {
        Adventure_ComputeFrame(c.w, c.h);
        EXPECT_DOUBLE_EQ(Adv.frameScale, c.scale);
        EXPECT_EQ(Adv.frameRect.left, c.rect.left);
        EXPECT_EQ(Adv.frameRect.top, c.rect.top);
        EXPECT_EQ(Adv.frameRect.right, c.rect.right);
        EXPECT_EQ(Adv.frameRect.bottom, c.rect.bottom);
    }
    // This test has no fixture, so it must undo its own change to the global.
    Adv = AdventureState{};
}

TEST(SceneEasing, ModesShapeTheRatio) {
    EXPECT_DOUBLE_EQ(Scene_Ease(0.5, 0), 0.5);
    EXPECT_NEAR(Scene_Ease(0.5, 1), std::sin(M_PI / 4), 1e-12);
    EXPECT_NEAR(Scene_Ease(0.5, 2), 1 - std::cos(M_PI / 4), 1e-12);
    EXPECT_NEAR(Scene_Ease(0.5, 3), 0.5, 1e-12); // half way after half the time
    for (int mode = 0; mode < 4; ++mode) {
        EXPECT_NEAR(Scene_Ease(1, mode), 1, 1e-12);
        EXPECT_NEAR(Scene_Ease(0, mode), 0, 1e-12);
    }
}

TEST_F(ScenePicturesTest, BackgroundMotionMovesFromStartToTargetAndSettles) {
    ASSERT_EQ(LoadBackground(nullptr), D3D_OK);
    BackgroundTween& m = Adv.background;
    m.fromX = 100;
    m.toX = 0;
    m.fromAlpha = 0;
    m.toAlpha = 255;
    m.easing = 3;
    m.totalTime = 2;
    // One of two seconds is left, so the ratio is 0.5 and easing 3 keeps it there: x goes from 100
    // to 50, and alpha 127.5 is cut to 127.
    m.timeLeft = 1;
    ApplyBackgroundMotion();
    EXPECT_FLOAT_EQ(Scene.background->PosX, 50);
    EXPECT_EQ(Scene.background->Color >> 24, 127u);
    m.timeLeft = 0;
    ApplyBackgroundMotion();
    EXPECT_FLOAT_EQ(Scene.background->PosX, 0);
    EXPECT_EQ(m.fromX, 0); // the start took the target
    EXPECT_EQ(m.fromAlpha, 255);
}

TEST_F(ScenePicturesTest, ABlankBackgroundIsNamedAndResetsTheMotion) {
    // A leftover motion time, there to show that loading a background clears it.
    Adv.background.totalTime = 3;
    ASSERT_EQ(LoadBackground(nullptr), D3D_OK);
    char name[64];
    EXPECT_STREQ(Scene.background->GetName(name), "BASE");
    EXPECT_STREQ(Scene.background->Texture->GetName(name), "BASE");
    EXPECT_EQ(Adv.background.totalTime, 0);
    EXPECT_EQ(Scene.background->Filter, static_cast<DWORD>(D3DTEXF_POINT));
    EXPECT_EQ(GetBackgroundTexture(false), Scene.background->Texture);
}

TEST_F(ScenePicturesTest, APictureBackgroundIsScaledIntoTheFrame) {
    PutPng("bmp/sky.png", 400, 300, 0xFF2040FF);
    ScreenWidth = 1280;
    ScreenHeight = 720;
    Adventure_ComputeFrame(1280, 720);
    ASSERT_EQ(LoadBackground("sky"), D3D_OK);
    const ScreenVertex* v = Scene.background->Vertices;
    ASSERT_NE(v, nullptr);
    // Corners sit half a pixel up and left, which lines texels up with pixels in Direct3D 9. The
    // left edge is 160 - 0.5, and the right edge is 160 + 480 - 0.5 = 639.5.
    EXPECT_FLOAT_EQ(v[0].x, 159.5f);
    EXPECT_FLOAT_EQ(v[3].x, 160 + 400 * 1.2f - 0.5f);
    EXPECT_FLOAT_EQ(v[3].y, 300 * 1.2f - 0.5f);
    EXPECT_FLOAT_EQ(v[0].z, 0.1f);
    EXPECT_EQ(Scene.background->Filter, static_cast<DWORD>(D3DTEXF_LINEAR));
    // A failed load still drops the previous background, so callers must expect a null pointer
    // afterwards.
    EXPECT_TRUE(FAILED(LoadBackground("nothing")));
    EXPECT_EQ(Scene.background, nullptr);
}

TEST_F(ScenePicturesTest, ACrossfadeCountsDownAndHoldsTheScript) {
    ASSERT_EQ(MakeCapturePlane(0xFF000000), D3D_OK);
    StartCrossfade(1000);
    EXPECT_EQ(Adv.blockingCount, 1);
    // Update takes seconds while the crossfade counts milliseconds: 1000 - 300 = 700, and alpha
    // 178.5 is cut to 178.
    Scene.fade->Update(0.3);
    EXPECT_EQ(Scene.crossfadeMs, 700);
    EXPECT_EQ(Scene.fade->Color >> 24, 700u * 255 / 1000);
    // 800 ms overshoots the 700 left. The count stops at 0, the script's hold is released and the
    // callback is removed, so the hold cannot be released twice.
    Scene.fade->Update(0.8);
    EXPECT_EQ(Scene.crossfadeMs, 0);
    EXPECT_EQ(Adv.blockingCount, 0);
    EXPECT_EQ(Scene.fade->UpdateCallback, nullptr);

    Adv.skipActive = true;
    StartCrossfade(1000); // nothing while skipping
    EXPECT_EQ(Adv.blockingCount, 0);
}

TEST_F(ScenePicturesTest, AFaceSlidesInFromItsWidthLeftOfTheFrame) {
    PutPng("bmp/face/ann.png", 200, 100, 0xFFFFFFFF);
    SetFace("ann.png");
    ASSERT_NE(Scene.face, nullptr);
    char name[64];
    EXPECT_STREQ(Scene.face->GetName(name), "ann.png");
    EXPECT_FLOAT_EQ(Scene.face->ScaleX, 0.7f);
    // The pivot is at the picture's bottom edge, so a y of 600 stands it on the bottom of the
    // frame.
    EXPECT_FLOAT_EQ(Scene.face->PivotY, 100);
    Adv.windowShown = true;
    Adv.windowFade = 0.2f;
    // No time passes here: position and alpha follow from windowFade alone. The slide distance is
    // the unscaled width, 200, not 140.
    Scene.face->Update(0);
    EXPECT_FLOAT_EQ(Scene.face->PosX, -200);
    EXPECT_EQ(Scene.face->Color >> 24, 0u);
    Adv.windowFade = 0;
    Scene.face->Update(0);
    EXPECT_FLOAT_EQ(Scene.face->PosX, 0);
    EXPECT_FLOAT_EQ(Scene.face->PosY, 600);
    EXPECT_EQ(Scene.face->Color >> 24, 255u);
    SetFace("*");
    EXPECT_EQ(Scene.face, nullptr);
}

TEST_F(ScenePicturesTest, StandPicturesTakeTheirSlotsAcrossTheFrame) {
    ASSERT_EQ(SetStandPicture("ann", -2), 1);
    EXPECT_EQ(FakeSceneSprite::Requests().back(), "stand\\ann");
    EXPECT_EQ(Stand(0)->x, 400); // alone: the centre
    EXPECT_EQ(Stand(0)->y, 600);
    ASSERT_EQ(SetStandPicture("bob", -1), 1);
    // With two pictures the frame is cut into halves with centres at 200 and 600. Slot -1 is left
    // of slot -2, so the first picture moves aside when the second arrives.
    EXPECT_EQ(Stand(0)->x, 600);
    EXPECT_EQ(Stand(1)->x, 200);
    EXPECT_EQ(Stand(1)->current, "begin");
    EXPECT_EQ(Stand(1)->flags, SCENESPRITE_PLAY);
    // Slot 0 replaces the newest in its slot.
    ASSERT_EQ(SetStandPicture("cid", 0), 1);
    // The count stays at two because the new picture took over both the list position and slot -1
    // of the old one.
    ASSERT_EQ(Scene.stands.size(), 2u);
    EXPECT_STREQ(Scene.stands[1]->name, "cid");
    EXPECT_EQ(Scene.stands[1]->slot, -1);
    // No name: the left one goes.
    EXPECT_EQ(SetStandPicture("", -1), 1);
    ASSERT_EQ(Scene.stands.size(), 1u);
    EXPECT_STREQ(Scene.stands[0]->name, "ann");
    // A file that cannot be loaded changes nothing.
    EXPECT_EQ(SetStandPicture("missing", -2), 0);
    EXPECT_EQ(Scene.stands.size(), 1u);
    Scene_DeleteStandPictures();
    // Counts every fake still alive, so it also catches a replaced or removed picture whose sprite
    // was not deleted.
    EXPECT_EQ(FakeSceneSprite::Live(), 0);
}

TEST_F(ScenePicturesTest, StandPicturesBlinkWhenTheirTimerRunsOut) {
    ASSERT_EQ(SetStandPicture("ann", -3), 1);
    FakeSceneSprite* s = Stand(0);
    StandPicture* p = Scene.stands[0];
    EXPECT_EQ(s->End(), 1);
    EXPECT_EQ(s->current, "wink");
    EXPECT_GE(p->blinkTimer, 2000);
    EXPECT_LE(p->blinkTimer, 5000);
    // The new delay is picked from a range, so the test keeps the value and checks differences.
    const int timer = p->blinkTimer;
    s->Step(300);
    EXPECT_EQ(p->blinkTimer, timer - 300);
    EXPECT_EQ(s->End(), 1);
    EXPECT_EQ(s->current, "stand");
    // Far beyond the longest delay of 5000, to show that the timer stops at 0 and does not go
    // negative.
    s->Step(100000);
    EXPECT_EQ(p->blinkTimer, 0);

    // Without any wink the callbacks go and it stands still.
    s->animations = {"stand"};
    // The timer is at 0, so a wink is due, but the sprite now only has "stand".
    s->End();
    EXPECT_EQ(s->current, "stand");
    EXPECT_EQ(s->end, nullptr);
    EXPECT_EQ(s->step, nullptr);
}

TEST_F(ScenePicturesTest, TheMascotSleepsInAutoModeAndWakesAfter) {
    Mascot_Create();
    auto* m = static_cast<FakeSceneSprite*>(Scene.mascot);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(FakeSceneSprite::Requests().back(), "pogwit.kga");
    EXPECT_EQ(m->x, 760);
    EXPECT_EQ(m->y, 572);
    m->SetVisible(true);
    Adv.autoMode = true;
    Mascot_Sleep();
    EXPECT_EQ(m->current, "goodnight");
    m->End();
    EXPECT_EQ(m->current, "sleep");
    // With the end callback gone, nothing moves the mascot on from "sleep" when a pass ends;
    // waking is left to the step callback.
    EXPECT_EQ(m->end, nullptr);
    Mascot_Sleep(); // already asleep
    // The two plays are "goodnight" and "sleep"; a third would mean the second call had restarted
    // the sequence.
    EXPECT_EQ(m->played.size(), 2u);
    // The watcher sees auto mode end and wakes it.
    Adv.autoMode = false;
    EXPECT_EQ(m->Step(16), 0);
    EXPECT_EQ(m->current, "awake");
    // "awake" is a passing animation, and its end leads back to the usual "pogwit".
    m->End();
    EXPECT_EQ(m->current, "pogwit");
    // Hidden, it keeps running out of sight.
    m->SetVisible(false);
    Mascot_Sleep();
    EXPECT_EQ(m->current, "pogwit");
}

} // namespace
