// The character cut-in on the effect harness: its course, its after-images
// and its sizes on two screens.
#include "effect/catalogue/CharacterCutIn.h"

#include <cmath>
#include <string>

#include "effect/catalogue/ScreenFlash.h"
#include "effect/framework/EffectBillboard.h"
#include "engine/app/App.h"
#include "tests/effect/catalogue/CatalogueRun.h"

namespace {

using K = EffectEventKind;

// Gives each slot the same picture and puts back the global names and screen size afterwards,
// since both outlive a single test.
class CharacterCutInTest : public CatalogueRunTest {
  protected:
    void SetUp() override {
        CatalogueRunTest::SetUp();
        EffectHarness::PutPictures(*folders, {"cutin", "effect06", "cut_hero"});
        // With one name in all slots, PictureDraws can count any slot's pictures under "cut_hero".
        for (int32_t slot = 0; slot < CUTIN_SLOT_COUNT; ++slot)
            CharacterCutIn_SetCharacterName(slot, "hero");
        savedWidth = ScreenWidth;
        savedHeight = ScreenHeight;
    }
    void TearDown() override {
        for (int32_t slot = 0; slot < CUTIN_SLOT_COUNT; ++slot)
            CharacterCutIn_SetCharacterName(slot, nullptr);
        ScreenWidth = savedWidth;
        ScreenHeight = savedHeight;
        CatalogueRunTest::TearDown();
    }
    // Counts the picture's draws in one frame, one for each trail entry, and checks the layer of
    // each on the way.
    static int PictureDraws(const EffectHarness& h, int frame) {
        int n = 0;
        for (const EffectEvent& d : h.Events(K::Draw))
            if (d.frame == frame && d.name == "cut_hero") {
                EXPECT_EQ(d.layer, 5);
                ++n;
            }
        return n;
    }
    int savedWidth = 0, savedHeight = 0;
};

TEST_F(CharacterCutInTest, EachSlotSweepsAcrossAndEndsAfterItsTrailCatchesUp) {
    for (int32_t slot = 0; slot < CUTIN_SLOT_COUNT; ++slot) {
        // The fine and the coarse step must give the same course, so the end has to follow elapsed
        // time and not the number of frames.
        for (float step : {1.0f / 60.0f, 0.1f}) {
            SCOPED_TRACE(std::to_string(slot) + " " + std::to_string(step));
            EffectHarness h(5489, step);
            CCharacterCutIn* cut = CharacterCutIn_Launch(slot);
            ASSERT_NE(cut, nullptr);
            ASSERT_NE(cut->picture, nullptr);
            EXPECT_EQ(cut->layer, 5);
            int endFrame = 0;
            bool onScreen = false;
            // The frame limit keeps the loop from hanging if the cut-in never ends. Even at 1/60 s
            // it allows over 6 s, against a course of 2.7 s.
            while (LiveOf<CCharacterCutIn>() > 0 && h.Frame() < 400) {
                h.Step();
                // The live count is asked again after the step, because the cut-in may have ended
                // in it and must then not be read through the pointer.
                if (LiveOf<CCharacterCutIn>() == 0) {
                    endFrame = h.Frame();
                } else {
                    const D3DXVECTOR3 head = cut->trailPoints[0];
                    if (std::fabs(head.x - 400) < 60 && std::fabs(head.y - 300) < 60) onScreen = true;
                }
            }
            EXPECT_TRUE(onScreen);
            EXPECT_EQ(h.Count(K::Billboard, "effect06"), 1);
            // The first update runs at time 0, so frame n stands at (n - 1) steps. With a step of
            // 0.1 s the end at 2.7 s falls on frame 28, or on 29 if float rounding delays it.
            const float ended = static_cast<float>(endFrame - 1) * step;
            EXPECT_GE(ended + 1e-4f, 2.7f);
            EXPECT_LE(ended, 2.7f + step + 1e-4f);
            EXPECT_TRUE(h.RunUntilDone(1));
            EXPECT_EQ(PictureDraws(h, 10), 10);
        }
    }
}

TEST_F(CharacterCutInTest, TheTrailCountIsCutAtSixteenAndNoneEndsWithTheMovingKeys) {
    struct Case {
        uint32_t count;
        uint32_t kept;
        float end;
    };
    // The end is 1.7 s of moving keys plus 0.1 s for each kept entry: 1.7 + 16 x 0.1 = 3.3, and
    // 1.7 + 3 x 0.1 = 2.0.
    for (const Case& c : {Case{17, 16, 3.3f}, Case{0, 0, 1.7f}, Case{3, 3, 2.0f}}) {
        SCOPED_TRACE(c.count);
        EffectHarness h;
        auto* cut = new CCharacterCutIn(1, 1.0f, {0, 0, 0}, {1, 1}, c.count);
        EXPECT_EQ(cut->trailCount, c.kept);
        h.Step(20);
        // By frame 20 only about 0.32 s have passed, so with 16 entries most still wait at the
        // start point. They are drawn all the same, so the count equals the kept number.
        EXPECT_EQ(PictureDraws(h, 20), static_cast<int>(c.kept));
        // Stops about 0.05 s before the expected end, and the next run goes about 0.05 s past it.
        // For three entries that is roughly 1.95 s and then 2.05 s.
        h.RunFor(c.end - 20.0f / 60 - 0.05f);
        EXPECT_EQ(LiveOf<CCharacterCutIn>(), 1);
        h.RunFor(0.1f);
        EXPECT_EQ(LiveOf<CCharacterCutIn>(), 0);
    }
}

TEST_F(CharacterCutInTest, AMissingPictureRunsItsTimeDrawingOnlyTheColouredStreak) {
    CharacterCutIn_SetCharacterName(2, "nobody");
    EffectHarness h;
    CCharacterCutIn* cut = CharacterCutIn_Launch(2);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->picture, nullptr);
    h.RunFor(1.0f);
    // Counts every draw in layer 5 whatever its name, so a substitute picture would show up too.
    int own = 0;
    for (const EffectEvent& d : h.Events(K::Draw))
        if (d.layer == 5) ++own;
    EXPECT_EQ(own, 0);
    EXPECT_EQ(h.Count(K::Billboard, "effect06"), 1);
    EXPECT_EQ(LiveOf<CCharacterCutIn>(), 1);
    // Brings the total to about 2.75 s, just past the usual 2.7 s, so the missing picture does not
    // shorten the course.
    h.RunFor(1.75f);
    EXPECT_EQ(LiveOf<CCharacterCutIn>(), 0);
    // Another slot number has no path: its trail sits at the start point.
    auto* other = new CCharacterCutIn(9, 1.0f, {50, 60, 0}, {2, 3}, 4);
    EXPECT_EQ(other->picture, nullptr);
    EXPECT_TRUE(other->keyPoints.empty());
    // Index 15 lies beyond the requested count of 4, which shows that the constructor fills the
    // unused entries too.
    EXPECT_EQ(other->trailPoints[15], D3DXVECTOR3(50, 60, 0));
    EXPECT_EQ(other->trailScales[15], D3DXVECTOR2(2, 3));
    // Without keys the first step already ends it, and the four trail entries add no time.
    h.Step();
    EXPECT_EQ(LiveOf<CCharacterCutIn>(), 0);
}

TEST_F(CharacterCutInTest, AStepAcrossSeveralIntervalsShiftsTheTrailSeveralTimes) {
    EffectHarness h(5489, 0.35f);
    auto* cut = new CCharacterCutIn(0, 1.0f, {0, 0, 0}, {1, 1}, 8);
    h.Step(); // the first update: entry 0 takes the head, nothing shifts
    const D3DXVECTOR3 waiting = cut->keyPoints[0];
    EXPECT_TRUE(cut->trailPoints[1] == waiting);
    h.Step(); // 0.35 s: three intervals, each shift repeating the new head
    // Entry 0 takes the new head before the shifts, so three shifts copy it into entries 1 to 3.
    // What stood in entry 1 moves to entry 4, which is why that one still holds the waiting point.
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(cut->trailPoints[i] == cut->trailPoints[0]) << i;
    EXPECT_TRUE(cut->trailPoints[4] == waiting);
    EXPECT_FALSE(cut->trailPoints[0] == waiting);
}

TEST_F(CharacterCutInTest, SizesFollowTheScreenWidthButThePathDoesNot) {
    for (int width : {800, 1920}) {
        SCOPED_TRACE(width);
        ScreenWidth = width;
        ScreenHeight = width == 800 ? 600 : 1080;
        const float k = static_cast<float>(width) / 800;
        EXPECT_FLOAT_EQ(ScreenWidthScale(), k);
        EffectHarness h;
        auto* cut = new CCharacterCutIn(4, 1.0f, {0, 0, 0}, {1, 1}, 10);
        // The path's half length, about 2121, has no k in it. For this direction x runs from about
        // 1697 to -1697 at both widths.
        const float L = 1500 * std::sqrt(2.0f);
        const D3DXVECTOR3 d(-0.8f, 0.6f, 0);
        EXPECT_NEAR(cut->keyPoints[0].x, -L * d.x, 1e-2f);
        EXPECT_NEAR(cut->keyPoints[1].y, -40 * d.y, 1e-4f);
        EXPECT_NEAR(cut->keyPoints[3].x, L * d.x, 1e-2f);
        // The streaks cover half the screen diagonal about its centre.
        ASSERT_NE(cut->streakA, nullptr);
        // About 565.7 at 800 and 1357.6 at 1920. The rotation checked below is the direction's
        // angle plus a quarter turn.
        EXPECT_NEAR(cut->streakA->base.size.x, std::sqrt(2.0f) * 400 * k, 1e-2f);
        EXPECT_NEAR(cut->streakA->base.position.x, 400 * k, 1e-3f);
        EXPECT_NEAR(cut->streakA->base.rotation, std::atan2(d.y, d.x) + 1.5707964f, 1e-5f);
        // The picture: 512 x scale reference pixels each way, offset by (40, 150).
        cut->trailPoints[0] = D3DXVECTOR3(300, 200, 0);
        const RECT r = cut->PictureRect(0);
        EXPECT_NEAR(r.right - r.left, 2 * 512 * k, 2.0f); // each edge in whole pixels
        EXPECT_NEAR((r.left + r.right) / 2.0f, 300 + 40 * k, 1.0f);
        EXPECT_NEAR((r.top + r.bottom) / 2.0f, 200 + 150 * k, 1.0f);
        // The head moves about the viewport centre by unscaled key points.
        h.Step();
        h.RunFor(0.8f);
        const float e = cut->elapsed;
        // The second leg starts at 0.4 s and lasts 0.9 s with linear motion. At about 0.8 s the
        // drift is near 0.44; the formula holds only while elapsed stays between 0.4 and 1.3.
        const float drift = (e - 0.4f) / 0.9f;
        const D3DXVECTOR3 expected = cut->keyPoints[1] + (cut->keyPoints[2] - cut->keyPoints[1]) * drift +
                                     D3DXVECTOR3(EffectView().HalfWidth(), EffectView().HalfHeight(), 0);
        EXPECT_NEAR(cut->trailPoints[0].x, expected.x, 1e-2f);
        EXPECT_NEAR(cut->trailPoints[0].y, expected.y, 1e-2f);
    }
}

TEST_F(CharacterCutInTest, AfterImagesFadeTowardTheSlotTint) {
    EffectHarness h;
    auto* cut = new CCharacterCutIn(4, 0.5f, {0, 0, 0}, {1, 1}, 4);
    // The head stays white and takes only the effect's alpha: 0.5 x 255, cut to 127, is 0x7F.
    EXPECT_EQ(cut->TrailColour(0), 0x7FFFFFFFu);
    // The oldest: a quarter of the way from the tint (200, 100, 50) to white.
    const D3DCOLOR oldest = cut->TrailColour(3);
    // Worked out, red is 213.75, green 138.75 and alpha 12.75, so a tolerance of 1 accepts either
    // way of rounding.
    EXPECT_NEAR(static_cast<int>(oldest >> 16 & 0xFF), 200 + (255 - 200) / 4, 1);
    EXPECT_NEAR(static_cast<int>(oldest >> 8 & 0xFF), 100 + (255 - 100) / 4, 1);
    EXPECT_NEAR(static_cast<int>(oldest >> 24), static_cast<int>(0.4f * 0.25f * 0.5f * 255), 1);
}

} // namespace
