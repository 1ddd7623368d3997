// The floating numbers of 76-80 on the effect harness: the digits of the
// amount, their row across the view, the glyph cells, the scale with the
// camera distance, and a camera looking straight down.
#include "effect/catalogue/FloatingNumbers.h"

#include <climits>
#include <cmath>
#include <vector>

#include "effect/framework/BillboardGroup.h"
#include "engine/graphics/D3DApplication.h"
#include "tests/effect/catalogue/CatalogueRun.h"

namespace {

using K = EffectEventKind;

// Runs the numbers two ways: dispatched through the harness, or through direct calls to the digit,
// cell and row helpers. A dispatch needs one step before its glyphs are looked at. The Billboard
// events then tell how each glyph was made, in creation order: a suffix first, then the digits
// from the least significant up. Glyphs() reads the live billboards of layer 5 instead, for state
// the events don't show or that changes later, such as texture cells, height and depth test. The
// shared camera matters throughout, since it sets both the direction of the row and the scale.
class FloatingNumbersTest : public CatalogueRunTest {
  protected:
    // The base goes first because the pictures are put into the folders it provides.
    void SetUp() override {
        CatalogueRunTest::SetUp();
        EffectHarness::PutPictures(*folders, {"btltex05", "btltex06"});
    }
    // The glyphs of layer 5 as they are now.
    static std::vector<CBillboard*> Glyphs() {
        // Slots can be empty and the group itself may be missing, so both are tested; with no
        // group the result is an empty list, which the size assertions of the callers catch. The
        // pointers belong to live effects, so fetch them again after stepping.
        std::vector<CBillboard*> out;
        if (CBillboardGroup* group = CBillboardGroup::Get(5))
            for (int32_t i = 0; i < group->billboards.Count(); ++i)
                if (CBillboard* b = group->billboards.Get(i)) out.push_back(b);
        return out;
    }
};

TEST_F(FloatingNumbersTest, EveryNumberRunsItsCourse) {
    for (int32_t number = 76; number <= 80; ++number)
        CheckRuns({.number = number, .controllers = LiveOf<CFloatingNumber>, .longestLife = 0.75f},
                  {.timeAmount = 1234});
}

TEST_F(FloatingNumbersTest, TheDigitsOfTheAmountsMagnitude) {
    struct Case {
        int32_t amount;
        std::vector<int32_t> digits; // least significant first
    };
    // Zero still has one digit. INT_MIN is the hard case: its magnitude, 2147483648, is one more
    // than an int32_t can hold, so negating it as a signed value would overflow.
    const Case cases[] = {
        {0, {0}},
        {7, {7}},
        {-25, {5, 2}},
        {1234, {4, 3, 2, 1}},
        {-1000000000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {INT_MAX, {7, 4, 6, 3, 8, 4, 7, 4, 1, 2}},
        {INT_MIN, {8, 4, 6, 3, 8, 4, 7, 4, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        CFloatingNumber number({0, 0, 0}, c.amount, 1);
        // The number lives on the stack, so it is taken off the manager's list at once; no pointer
        // to it may stay there when the loop body ends.
        number.Unregister();
        ASSERT_EQ(number.digitCount, c.digits.size());
        // Of the ten digit slots, those past the last digit must hold -1, because 0 is a real
        // digit. For -25 the slots are 5, 2, then eight times -1.
        for (uint32_t i = 0; i < 10; ++i)
            EXPECT_EQ(number.digits[i], i < c.digits.size() ? c.digits[i] : -1) << i;
    }
}

TEST_F(FloatingNumbersTest, DigitsLieAcrossTheViewCentredOnTheTarget) {
    // The camera looks along +z: the row runs along +x, the least significant
    // digit rightmost; 79 puts its suffix one glyph step right of it.
    struct Case {
        int32_t number;
        std::vector<float> x; // in the order they are made
    };
    // Four digits 0.7 apart are centred on the target, so the outermost lie 1.5 x 0.7 = 1.05 from
    // it. The suffix of 79 is not counted in the centring: the digits stay where they were and it
    // goes to 1.05 + 0.7 = 1.75.
    const Case cases[] = {
        {76, {1.05f, 0.35f, -0.35f, -1.05f}},
        {78, {1.05f, 0.35f, -0.35f, -1.05f}},
        {79, {1.75f, 1.05f, 0.35f, -0.35f, -1.05f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EffectHarness h;
        // The amount is negative on purpose: the minus sign gets no glyph, so 76 and 78 still make
        // four.
        h.Dispatch({.number = c.number, .targets = {{2, 1, 5}}, .timeAmount = -1234});
        h.Step();
        const std::vector<EffectEvent> glyphs = h.Events(K::Billboard);
        ASSERT_EQ(glyphs.size(), c.x.size());
        for (size_t i = 0; i < glyphs.size(); ++i) {
            EXPECT_EQ(glyphs[i].name, c.number == 76 ? "btltex05" : "btltex06");
            EXPECT_EQ(glyphs[i].layer, 5);
            EXPECT_NEAR(glyphs[i].point.x, 2 + c.x[i], 1e-5f);
            EXPECT_FLOAT_EQ(glyphs[i].point.y, 1);
            EXPECT_FLOAT_EQ(glyphs[i].point.z, 5);
            EXPECT_EQ(glyphs[i].values, (std::vector<float>{0.7f, 0.4f, 0.6f}));
        }
        // They rise by 1.5 x the root of the seconds lived, drawn over the scene.
        h.RunFor(0.25f);
        // Each glyph is compared by its own clock, not the harness time, so a step of lag between
        // the two does not matter. A glyph that has lived 0.25 s stands 1.5 x 0.5 = 0.75 above the
        // target's height of 1.
        for (CBillboard* b : Glyphs()) {
            EXPECT_NEAR(b->current.position.y, 1 + 1.5f * std::sqrt(b->elapsed), 1e-4f);
            EXPECT_EQ(b->depthTest, 0);
        }
    }
}

TEST_F(FloatingNumbersTest, EachStyleCutsItsRowsOfTheSheet) {
    struct Case {
        int32_t style, digit;
        UVRect cell;
    };
    // A cell is 0.125 wide and 0.1875 high. Digits 0-6 fill one row and 7-9 start again at the
    // left of a second one, which lies 0.375 lower for styles 1 and 2 but 0.1875 lower for 3 and
    // 4. Style 2's digit 8 is thus in column 8 - 7 = 1, at u = 0.125 and v = 0.1875 + 0.375 =
    // 0.5625.
    const Case cases[] = {
        {1, 0, {0, 0, 0.125f, 0.1875f}},          {1, 6, {0.75f, 0, 0.875f, 0.1875f}},
        {1, 7, {0, 0.375f, 0.125f, 0.5625f}},     {1, 9, {0.25f, 0.375f, 0.375f, 0.5625f}},
        {2, 3, {0.375f, 0.1875f, 0.5f, 0.375f}},  {2, 8, {0.125f, 0.5625f, 0.25f, 0.75f}},
        {3, 1, {0.125f, 0.375f, 0.25f, 0.5625f}}, {3, 7, {0, 0.5625f, 0.125f, 0.75f}},
        {4, 2, {0.25f, 0, 0.375f, 0.1875f}},      {4, 9, {0.25f, 0.1875f, 0.375f, 0.375f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " digit " << c.digit);
        const UVRect cell = FloatingNumber_DigitCell(c.style, c.digit);
        EXPECT_FLOAT_EQ(cell.uMin, c.cell.uMin);
        EXPECT_FLOAT_EQ(cell.vMin, c.cell.vMin);
        EXPECT_FLOAT_EQ(cell.uMax, c.cell.uMax);
        EXPECT_FLOAT_EQ(cell.vMax, c.cell.vMax);
    }
    // Launched, the glyphs carry those cells; 79's suffix comes first.
    EffectHarness h;
    // 90 gives three glyphs: the suffix, then 0, then 9. The suffix's cell is 0.275 wide, more
    // than two digit cells, and the 9 sits where style 4 has it.
    h.Dispatch({.number = 79, .targets = {{0, 0, 5}}, .timeAmount = 90});
    h.Step();
    const std::vector<CBillboard*> glyphs = Glyphs();
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_FLOAT_EQ(glyphs[0]->base.uv.uMin, 0.375f);
    EXPECT_FLOAT_EQ(glyphs[0]->base.uv.vMin, 0.1875f);
    EXPECT_FLOAT_EQ(glyphs[0]->base.uv.uMax, 0.65f);
    EXPECT_FLOAT_EQ(glyphs[0]->base.uv.vMax, 0.375f);
    EXPECT_FLOAT_EQ(glyphs[1]->base.uv.uMin, 0.0f);  // 0
    EXPECT_FLOAT_EQ(glyphs[2]->base.uv.uMin, 0.25f); // 9
    EXPECT_FLOAT_EQ(glyphs[2]->base.uv.vMin, 0.1875f);
}

TEST_F(FloatingNumbersTest, FarCamerasScaleTheGlyphsOnlyBeyondEighty) {
    struct Case {
        float distance;
        float half; // the digits' half width (the height is 1.5 times it)
        float word; // 80's half size
        float step; // between two digits
    };
    // Up to and including 80 nothing is scaled. At 100 the factor is 100 / 80 = 1.25, giving the
    // digits 0.4 x 1.25 = 0.5 and the step 0.7 x 1.25 = 0.875. The word follows a rule of its own:
    // 2.0 up to 80, but 1.5 x 1.25 = 1.875 at 100.
    const Case cases[] = {{10, 0.4f, 2.0f, 0.7f}, {80, 0.4f, 2.0f, 0.7f}, {100, 0.5f, 1.875f, 0.875f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        SetCamera(D3DXVECTOR3(0, 0, 5 - c.distance), D3DXVECTOR3(0, 0, 5));
        EffectHarness h;
        h.Dispatch({.number = 77, .targets = {{0, 0, 5}}, .timeAmount = 12});
        // The order of the dispatches fixes the indices below: the two digits of 77 are glyphs 0
        // and 1, the word of 80 is glyph 2.
        h.Dispatch({.number = 80, .targets = {{0, 0, 5}}, .timeAmount = 12});
        h.Step();
        const std::vector<EffectEvent> glyphs = h.Events(K::Billboard);
        ASSERT_EQ(glyphs.size(), 3u);
        EXPECT_FLOAT_EQ(glyphs[0].values[1], c.half);
        EXPECT_FLOAT_EQ(glyphs[0].values[2], 1.5f * c.half);
        // The least significant digit is made first and lies rightmost, so this difference is
        // positive.
        EXPECT_NEAR(glyphs[0].point.x - glyphs[1].point.x, c.step, 1e-5f);
        EXPECT_FLOAT_EQ(glyphs[2].values[1], c.word);
        EXPECT_FLOAT_EQ(glyphs[2].values[2], c.word);
    }
}

TEST_F(FloatingNumbersTest, TheWordIgnoresTheValue) {
    // Zero, a four-digit and a negative value must all give the same single billboard.
    for (int32_t value : {0, 1234, -7}) {
        EffectHarness h;
        h.Dispatch({.number = 80, .targets = {{1, 2, 3}}, .timeAmount = value});
        h.RunFor(0.3f);
        ASSERT_EQ(h.Count(K::Billboard), 1);
        const EffectEvent& word = *h.First(K::Billboard);
        EXPECT_EQ(word.name, "btltex05");
        EXPECT_EQ(word.point, D3DXVECTOR3(1, 2, 3));
        const std::vector<CBillboard*> glyphs = Glyphs();
        ASSERT_EQ(glyphs.size(), 1u);
        EXPECT_FLOAT_EQ(glyphs[0]->base.uv.uMin, 0.375f);
        EXPECT_FLOAT_EQ(glyphs[0]->base.uv.vMax, 1.0f);
        // It does not rise.
        EXPECT_EQ(glyphs[0]->current.position, D3DXVECTOR3(1, 2, 3));
    }
}

TEST_F(FloatingNumbersTest, TheRowIsTheLevelVectorToTheRightOfTheView) {
    struct Case {
        D3DXVECTOR3 view, rightVec, row;
    };
    // In the first five cases the row is the level part of the view turned to the right and
    // brought to length 1: the sloping view (0, -0.8, 0.6) still gives (1, 0, 0), not 0.6 of it. A
    // vertical view has no level part, so the camera's right vector steps in, and if that is zero
    // too, the row falls back to +x.
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {1, 0, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, 0, -1}},
        {{0, 0, -1}, {-1, 0, 0}, {-1, 0, 0}},
        {{-1, 0, 0}, {0, 0, 1}, {0, 0, 1}},
        {{0, -0.8f, 0.6f}, {1, 0, 0}, {1, 0, 0}},
        // Straight down or up: the camera's right, laid level.
        {{0, -1, 0}, {0, 0, -2}, {0, 0, -1}},
        {{0, -1, 0}, {0.6f, 0.3f, 0.8f}, {0.6f, 0, 0.8f}},
        {{0, 1, 0}, {0, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view.x << " " << c.view.y << " " << c.view.z);
        const D3DXVECTOR3 row = FloatingNumber_RowDirection(c.view, c.rightVec);
        EXPECT_NEAR(row.x, c.row.x, 1e-5f);
        EXPECT_FLOAT_EQ(row.y, 0.0f);
        EXPECT_NEAR(row.z, c.row.z, 1e-5f);
    }
}

TEST_F(FloatingNumbersTest, ACameraStraightDownStillLaysTheRow) {
    // Up has to be +z here: the usual +y would be parallel to the view and leave the camera
    // without a defined right.
    const D3DXVECTOR3 eye(0, 30, 5), at(0, 0, 5), up(0, 0, 1);
    D3D_SetCamera(&eye, &at, &up);
    EffectHarness h;
    h.Dispatch({.number = 76, .targets = {{0, 0, 5}}, .timeAmount = 56});
    h.Step();
    const std::vector<EffectEvent> glyphs = h.Events(K::Billboard);
    ASSERT_EQ(glyphs.size(), 2u);
    // A direction taken from the level part of this view would have zero length, and dividing by
    // that length would give positions that are not finite.
    for (const EffectEvent& g : glyphs) {
        EXPECT_TRUE(std::isfinite(g.point.x) && std::isfinite(g.point.z));
        EXPECT_FLOAT_EQ(g.point.z, 5);
    }
    // Up on the screen is +z, so right is +x.
    EXPECT_NEAR(glyphs[0].point.x, 0.35f, 1e-5f);
    // Two digits lie half a step, 0.35, either side of the target. A row direction of zero would
    // pass the finite check above but put both at x = 0, which these two lines catch.
    EXPECT_NEAR(glyphs[1].point.x, -0.35f, 1e-5f);
}

} // namespace
