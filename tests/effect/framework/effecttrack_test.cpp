// Easings, interpolators and tracks, the frame-step tests, sheet cells.
#include "effect/framework/EffectTrack.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(EffectTrackTest, Easings) {
    struct Case {
        const char* name;
        EaseFn ease;
        float at[4]; // t = 0, 0.25, 0.5, 1
    };
    // This root serves several rows: it is the sine of a quarter of pi, the fourth root of 0.25,
    // and the square root of the triangle's 0.5.
    const float r2 = std::sqrt(0.5f);
    // The numbered abs sine rows pack more humps into the same span. The second is back at 0 by
    // the middle, and the fourth has a zero at each of the four sampled points.
    const Case cases[] = {
        {"linear", Ease_Linear, {0, 0.25f, 0.5f, 1}},
        {"triangle", Ease_Triangle, {0, 0.5f, 1, 0}},
        {"sine", Ease_Sine, {0, r2, 1, 0}},
        {"abs sine", Ease_AbsSine, {0, r2, 1, 0}},
        {"abs sine 2", Ease_AbsSine2, {0, 1, 0, 0}},
        {"abs sine 3", Ease_AbsSine3, {0, r2, 1, 0}},
        {"abs sine 4", Ease_AbsSine4, {0, 0, 0, 0}},
        {"sqrt", Ease_Sqrt, {0, 0.5f, r2, 1}},
        {"root 4", Ease_Root4, {0, r2, std::pow(0.5f, 0.25f), 1}},
        {"root 8", Ease_Root8, {0, std::pow(0.25f, 0.125f), std::pow(0.5f, 0.125f), 1}},
        {"sqrt triangle", Ease_SqrtTriangle, {0, r2, 1, 0}},
        {"square", Ease_Square, {0, 0.0625f, 0.25f, 1}},
        {"cube", Ease_Cube, {0, 0.015625f, 0.125f, 1}},
        {"quart", Ease_Quart, {0, 0.00390625f, 0.0625f, 1}},
    };
    const float ts[4] = {0, 0.25f, 0.5f, 1};
    for (const Case& c : cases)
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.ease(ts[i]), c.at[i], 1e-6) << c.name << " at " << ts[i];
    // The single-precision pi leaves sine a hair below 0 at 1.
    EXPECT_LT(Ease_Sine(1.0f), 0.0f);
}

TEST(EffectTrackTest, Interpolators) {
    float f = 0;
    const float base = 2, ten = 10, three = 3;
    // Arguments run output, base, elapsed, duration, easing, then two parameters. A lerp eases
    // elapsed over duration towards its target: 2 + (10 - 2) * 1/4 = 4.
    Track_LerpFloat(&f, &base, 1, 4, Ease_Linear, &ten, nullptr);
    EXPECT_FLOAT_EQ(f, 4.0f);
    // The offset is added to the base, scaled by the eased seconds: 2 + 3 * 0.5 * 0.5 = 2.75. The
    // duration of 4 plays no part.
    Track_OffsetFloat(&f, &base, 0.5f, 4, Ease_Square, &three, nullptr); // eases the raw seconds
    EXPECT_FLOAT_EQ(f, 2.75f);

    const D3DXVECTOR2 b2(0, 4), f2(8, 0);
    D3DXVECTOR2 v2;
    Track_LerpVec2(&v2, &b2, 2, 4, Ease_Linear, &f2, nullptr);
    EXPECT_EQ(v2, D3DXVECTOR2(4, 2));

    const D3DXVECTOR3 b3(1, 1, 1), velocity(1, 2, 0), gravity(0, -10, 0), offset(2, 0, 0);
    D3DXVECTOR3 v3;
    Track_LerpVec3(&v3, &b3, 3, 4, Ease_Linear, &offset, nullptr);
    EXPECT_EQ(v3, D3DXVECTOR3(1.75f, 0.25f, 0.25f));
    // Past one second the offset keeps growing, since nothing clamps it: x is 1 + 2 * 2 = 5.
    Track_OffsetVec3(&v3, &b3, 2, 4, Ease_Linear, &offset, nullptr);
    EXPECT_EQ(v3, D3DXVECTOR3(5, 1, 1));
    // Velocity counts by time and gravity by half its square, so y is 1 + 2 - 10 / 2 = -2.
    Track_BallisticVec3(&v3, &b3, 1, 4, Ease_Linear, &velocity, &gravity);
    EXPECT_EQ(v3, D3DXVECTOR3(2, -2, 1));

    const D3DXCOLOR white(1, 1, 1, 1), black(0, 0, 0, 0), step(0.1f, 0.2f, 0.3f, 0.4f);
    D3DXCOLOR c;
    Track_LerpColor(&c, &white, 1, 4, Ease_Linear, &black, nullptr);
    EXPECT_EQ(c, D3DXCOLOR(0.75f, 0.75f, 0.75f, 0.75f));
    Track_OffsetColor(&c, &black, 2, 4, Ease_Linear, &step, nullptr);
    EXPECT_NEAR(c.a, 0.8f, 1e-6);

    const UVRect from{0, 0, 1, 1}, to{0.5f, 0.5f, 1, 1};
    UVRect uv;
    Track_LerpUV(&uv, &from, 2, 4, Ease_Linear, &to, nullptr);
    EXPECT_EQ(uv, (UVRect{0.25f, 0.25f, 1, 1}));

    // Envelope (0.2, 0.8): rising, full, falling.
    const float a = 0.2f, b = 0.8f;
    // The parameters mark the end of the rise and the start of the fall. At 0.1 the rise is half
    // done, and 0.5 squared times 10 is 2.5; at 0.9 half the fall is left, which gives the same.
    for (auto [t, expected] : {std::pair{0.1f, 2.5f}, {0.5f, 10.0f}, {0.9f, 2.5f}}) {
        const float ten10 = 10;
        Track_EnvelopeFloat(&f, &ten10, t, 1, Ease_Square, &a, &b);
        EXPECT_NEAR(f, expected, 1e-5) << t;
    }
    f = 42;
    // Track_Keep leaves the output alone and must not call the easing, which is null here.
    Track_Keep<float>(&f, &base, 1, 1, nullptr, &ten, &ten);
    EXPECT_EQ(f, 42.0f);
}

TEST(EffectTrackTest, TracksEaseLinearlyWhenNoEasingIsGivenAndKeepWhenCleared) {
    EffectTrack<float> track;
    EXPECT_FALSE(track.IsSet());
    // The 7 is a marker: an unset track must leave the caller's value as it was.
    float out = 7, base = 1;
    track.Evaluate(&out, &base, 1, 2);
    EXPECT_EQ(out, 7.0f);
    track.SetFloat(3, nullptr, Track_LerpFloat);
    EXPECT_TRUE(track.IsSet());
    // The null easing is replaced when the track is set, so Evaluate has one to work with: 1 + (3
    // - 1) * 1/2 = 2.
    EXPECT_EQ(track.Easing(), &Ease_Linear);
    track.Evaluate(&out, &base, 1, 2);
    EXPECT_FLOAT_EQ(out, 2.0f);
    track.Clear();
    EXPECT_FALSE(track.IsSet());
    EXPECT_EQ(track.Easing(), nullptr);

    EffectTrack<D3DXVECTOR3> motion;
    // The pair is velocity, then gravity. After 2 seconds x is 1 * 2 and y is -2 * 4 / 2 = -4.
    motion.SetVec3Pair(D3DXVECTOR3(1, 0, 0), D3DXVECTOR3(0, -2, 0), Ease_Linear, Track_BallisticVec3);
    D3DXVECTOR3 p, origin(0, 0, 0);
    motion.Evaluate(&p, &origin, 2, 10);
    EXPECT_EQ(p, D3DXVECTOR3(2, -4, 0));
    EffectTrack<float> envelope;
    envelope.SetFloatPair(0.2f, 0.8f, Ease_Linear, Track_EnvelopeFloat);
    float alpha = 0, full = 1;
    envelope.Evaluate(&alpha, &full, 0.1f, 1);
    EXPECT_FLOAT_EQ(alpha, 0.5f);
}

// An easing from outside the toolkit, so Track_Fuse has no form for it.
float Ease_Custom(float t) {
    return t * 0.5f;
}

// The fused forms give what the interpolator and easing give one through the
// other; a pair the toolkit does not know is called that way.
TEST(EffectTrackTest, FusedTracksAgreeWithTheirParts) {
    // The same easings as in the table of the first test; a new one needs an entry here too for
    // its fused forms to be compared.
    const EaseFn easings[] = {Ease_Linear,       Ease_Triangle, Ease_Sine, Ease_AbsSine, Ease_AbsSine2,
                              Ease_AbsSine3,     Ease_AbsSine4, Ease_Sqrt, Ease_Root4,   Ease_Root8,
                              Ease_SqrtTriangle, Ease_Square,   Ease_Cube, Ease_Quart};
    // Progress is 0.3 / 1.25 = 0.24, apart from the raw 0.3 seconds, so a fused form that took one
    // for the other would show. For the envelope this lies on the full stretch between 0.2 and
    // 0.8.
    const float elapsed = 0.3f, duration = 1.25f;
    for (EaseFn ease : easings) {
        const float fb = 2, fa = 0.2f, fs = 0.8f;
        for (TrackFn<float> fn : {Track_LerpFloat, Track_OffsetFloat, Track_EnvelopeFloat}) {
            // Null means no fused form, and the result is called just below, so the test has to
            // stop here.
            ASSERT_NE(Track_Fuse<float>(fn, ease), nullptr);
            float a = 0, b = 0;
            fn(&a, &fb, elapsed, duration, ease, &fa, &fs);
            Track_Fuse<float>(fn, ease)(&b, &fb, elapsed, duration, &fa, &fs);
            EXPECT_FLOAT_EQ(a, b);
        }
        const D3DXVECTOR3 vb(1, 2, 3), va(-1, 0.5f, 2), vs(0, -9.8f, 0);
        for (TrackFn<D3DXVECTOR3> fn : {Track_LerpVec3, Track_OffsetVec3, Track_BallisticVec3}) {
            D3DXVECTOR3 a, b;
            fn(&a, &vb, elapsed, duration, ease, &va, &vs);
            Track_Fuse<D3DXVECTOR3>(fn, ease)(&b, &vb, elapsed, duration, &va, &vs);
            EXPECT_NEAR(a.x, b.x, 1e-5);
            EXPECT_NEAR(a.y, b.y, 1e-5);
        }
        const D3DXCOLOR cb(1, 0.5f, 0.25f, 1), ca(0, 0, 1, 0.5f);
        for (TrackFn<D3DXCOLOR> fn : {Track_LerpColor, Track_OffsetColor}) {
            D3DXCOLOR a, b;
            fn(&a, &cb, elapsed, duration, ease, &ca, &ca);
            Track_Fuse<D3DXCOLOR>(fn, ease)(&b, &cb, elapsed, duration, &ca, &ca);
            EXPECT_NEAR(a.b, b.b, 1e-6);
        }
        const D3DXVECTOR2 wb(1, 1), wa(3, 0);
        D3DXVECTOR2 wx, wy;
        Track_LerpVec2(&wx, &wb, elapsed, duration, ease, &wa, &wa);
        Track_Fuse<D3DXVECTOR2>(Track_LerpVec2, ease)(&wy, &wb, elapsed, duration, &wa, &wa);
        EXPECT_FLOAT_EQ(wx.x, wy.x);
        EXPECT_NE(Track_Fuse<UVRect>(Track_LerpUV, ease), nullptr);
    }
    EXPECT_EQ(Track_Fuse<float>(Track_LerpFloat, Ease_Custom), nullptr);
    // The interpolator has to be known as well: a familiar easing is not enough.
    EXPECT_EQ(Track_Fuse<float>(Track_Keep<float>, Ease_Linear), nullptr);
    EffectTrack<float> custom;
    custom.SetFloat(10, Ease_Custom, Track_LerpFloat);
    float out = 0, base = 0;
    // The unfused pair still evaluates through its parts: progress 1/2 is eased to 0.25, and 10 *
    // 0.25 = 2.5.
    custom.Evaluate(&out, &base, 1, 2);
    EXPECT_FLOAT_EQ(out, 2.5f);
}

TEST(EffectTrackTest, FrameStepTests) {
    struct Crossed {
        double t, elapsed, dt;
        bool expected;
    };
    // A step covers the times after its start up to and including its end. The moment 0.5 belongs
    // to the step ending there and not to the one from 0.5 to 0.6, so adjoining steps fire it
    // once. A step of length 0 covers nothing.
    const Crossed crossed[] = {
        {0.5, 0.5, 0.1, true},   {0.5, 0.55, 0.1, true}, {0.5, 0.6, 0.1, false},
        {0.5, 0.45, 0.1, false}, {0.5, 0.5, 0.0, false}, {0.0, 0.0, 0.0, false},
    };
    for (const Crossed& c : crossed) {
        EXPECT_EQ(CrossedThisFrame(c.t, c.elapsed, c.dt), c.expected)
            << c.t << " " << c.elapsed << " " << c.dt;
        // The float overload must put the ends of the step in the same place.
        EXPECT_EQ(CrossedThisFrame(static_cast<float>(c.t), static_cast<float>(c.elapsed),
                                   static_cast<float>(c.dt)),
                  c.expected);
    }
    struct Emit {
        double interval, elapsed, dt;
        int32_t expected;
    };
    // The count is how many multiples of the interval the step passes. From 0.4 to 1.0 at 0.25
    // these are 0.5, 0.75 and 1.0, so 3. An interval of 0 yields 0.
    const Emit emits[] = {
        {0.25, 0.5, 0.1, 1}, {0.25, 0.6, 0.05, 0},  {0.25, 0.5, 0.0, 0}, // dt 0 emits nothing
        {0.25, 1.0, 0.6, 3},                                             // over two intervals
        {0.25, 0.1, 0.2, 0},                                             // began below 0 in this step
        {0.0, 1.0, 1.0, 0},  {0.5, 10.0, 10.0, 20},
    };
    for (const Emit& e : emits) {
        EXPECT_EQ(EmitCountThisFrame(e.interval, e.elapsed, e.dt), e.expected)
            << e.interval << " " << e.elapsed;
        EXPECT_EQ(EmitCountThisFrame2(static_cast<float>(e.interval), static_cast<float>(e.elapsed),
                                      static_cast<float>(e.dt)),
                  e.expected);
    }
    // A tiny interval over a long step saturates rather than wraps.
    EXPECT_GT(EmitCountThisFrame(1e-300, 1e9, 1e9), 0);
}

TEST(EffectTrackTest, SheetCells) {
    // The first argument is cells per side, the second the cell. Cell 5 of a 4 by 4 sheet is 1 * 4
    // + 1, one step in along both axes, and each step is 0.25. The last two numbers are the far
    // corner, not a size.
    EXPECT_EQ(SpriteCellRect(4, 5), (UVRect{0.25f, 0.25f, 0.5f, 0.5f}));
    EXPECT_EQ(SpriteCellRect(2, 3), (UVRect{0.5f, 0.5f, 1, 1}));
    EXPECT_EQ(SpriteCellRect(1, 0), (UVRect{0, 0, 1, 1}));
}

} // namespace
