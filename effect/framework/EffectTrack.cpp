/*
 * Computes the curves, interpolators and step tests that drive effect timelines. Track_Fuse looks
 * up an interpolator and an easing by address in tables of functions built at compile time; for a
 * pair outside them it returns null, and EffectTrack calls the interpolator with the easing
 * pointer instead. The step tests work from the clock after the step and the step's length,
 * without state of their own; EmitCountWithCarry keeps its remainder in the caller's variable.
 */
#include "effect/framework/EffectTrack.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "effect/framework/EffectRandom.h"

namespace {

// The single-precision multiples of pi the curves use.
constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
constexpr float ThreePi = 9.424778f;
constexpr float FourPi = 12.566371f;
constexpr float FifteenPi = 47.12389f;

} // namespace

float Ease_Linear(float t) {
    return t;
}
float Ease_Triangle(float t) {
    // Peaks at 1 for t 0.5 and is back at 0 for t 1; t 0.25 and 0.75 both give 0.5.
    return 2.0f * std::min(t, 1.0f - t);
}
float Ease_Sine(float t) {
    // Goes negative once t passes 1, unlike the absolute forms below.
    return std::sin(Pi * t);
}
float Ease_AbsSine(float t) {
    return std::fabs(std::sin(Pi * t));
}
float Ease_AbsSine2(float t) {
    return std::fabs(std::sin(TwoPi * t));
}
float Ease_AbsSine3(float t) {
    return std::fabs(std::sin(ThreePi * t));
}
float Ease_AbsSine4(float t) {
    return std::fabs(std::sin(FourPi * t));
}
float Ease_Sqrt(float t) {
    // Fast at the start: t 0.25 already gives 0.5. A negative t gives NaN, here and in the higher
    // roots.
    return std::sqrt(t);
}
float Ease_Root4(float t) {
    return std::sqrt(std::sqrt(t));
}
float Ease_Root8(float t) {
    return std::sqrt(std::sqrt(std::sqrt(t)));
}
float Ease_SqrtTriangle(float t) {
    // Needs t within 0..1; outside it the triangle is negative and its root NaN.
    return std::sqrt(2.0f * std::min(t, 1.0f - t));
}
float Ease_Square(float t) {
    return t * t;
}
float Ease_Cube(float t) {
    return t * t * t;
}
float Ease_Quart(float t) {
    return t * t * t * t;
}
float Ease_AbsSine15(float t) {
    return std::fabs(std::sin(FifteenPi * t));
}

void Track_BallisticVec3(D3DXVECTOR3* out, const D3DXVECTOR3* base, float elapsed, float, EaseFn ease,
                         const D3DXVECTOR3* first, const D3DXVECTOR3* second) {
    // Duration is ignored. With Ease_Linear s is the elapsed time: first 2 and second -1 at 3
    // seconds give 6 - 4.5 = 1.5 from the base.
    const float s = ease(elapsed);
    *out = *base + *first * s + *second * (0.5f * s * s);
}

void Track_LerpSpherical(D3DXVECTOR3* out, const D3DXVECTOR3* base, float elapsed, float duration,
                         EaseFn ease, const D3DXVECTOR3* first, const D3DXVECTOR3* second) {
    // The angles are interpolated as plain numbers without wrapping, so a yaw running from 0 to 4
    // pi circles twice.
    const D3DXVECTOR3 a = *first + (*second - *first) * ease(elapsed / duration);
    *out = *base + Vec3FromAngles(a.x, a.y) * a.z;
}

void Track_EnvelopeFloat(float* out, const float* base, float elapsed, float duration, EaseFn ease,
                         const float* first, const float* second) {
    // first and second are fractions of the duration. With 0.2 and 0.8, t 0.1 and t 0.9 both give
    // c = 0.5.
    const float t = elapsed / duration;
    float c;
    if (t < *first)
        c = t / *first;
    else if (t < *second)
        c = 1.0f;
    else
        c = (1.0f - t) / (1.0f - *second);
    *out = *base * ease(c);
}

// ---- Fused interpolators ----------------------------------------------------

namespace {

// The position here is the index into every row, for both MakeRow and EasingIndex. An easing left
// out still works, but through the unfused path.
constexpr EaseFn Easings[] = {Ease_Linear,       Ease_Triangle, Ease_Sine, Ease_AbsSine, Ease_AbsSine2,
                              Ease_AbsSine3,     Ease_AbsSine4, Ease_Sqrt, Ease_Root4,   Ease_Root8,
                              Ease_SqrtTriangle, Ease_Square,   Ease_Cube, Ease_Quart,   Ease_AbsSine15};
constexpr std::size_t EasingCount = std::size(Easings);

template <class T> using Row = std::array<FusedTrackFn<T>, EasingCount>;

// The interpolator called with a constant easing, both folded in.
template <class T, TrackFn<T> Interpolator, EaseFn Ease>
[[gnu::flatten]] void Fused(T* out, const T* base, float elapsed, float duration, const T* first,
                            const T* second) {
    Interpolator(out, base, elapsed, duration, Ease, first, second);
}

template <class T, TrackFn<T> Interpolator, std::size_t... I>
constexpr Row<T> MakeRow(std::index_sequence<I...>) {
    // Instantiates one function per easing, in the order of Easings, so that entry i has
    // Easings[i] built in.
    return {&Fused<T, Interpolator, Easings[I]>...};
}
template <class T, TrackFn<T> Interpolator>
constexpr Row<T> RowOf = MakeRow<T, Interpolator>(std::make_index_sequence<EasingCount>());

// The row of the interpolator among those given, or null.
template <class T, TrackFn<T>... Interpolators> const Row<T>* RowAmong(TrackFn<T> fn) {
    // The fold stops at the first address that matches; the comma with true makes the assignment
    // count as the match.
    const Row<T>* row = nullptr;
    (void)((fn == Interpolators && (row = &RowOf<T, Interpolators>, true)) || ...);
    return row;
}

int EasingIndex(EaseFn easing) {
    for (std::size_t i = 0; i < EasingCount; ++i)
        if (Easings[i] == easing) return static_cast<int>(i);
    return -1;
}

// Each specialisation lists the interpolators that get a fused form for its type. Track_Keep is in
// none of them, so a track set to it has no fused function and Evaluate leaves the value alone.
template <class T> const Row<T>* RowFor(TrackFn<T> fn);
template <> const Row<float>* RowFor<float>(TrackFn<float> fn) {
    return RowAmong<float, Track_Lerp<float>, Track_Offset<float>, Track_EnvelopeFloat>(fn);
}
template <> const Row<D3DXVECTOR2>* RowFor<D3DXVECTOR2>(TrackFn<D3DXVECTOR2> fn) {
    return RowAmong<D3DXVECTOR2, Track_Lerp<D3DXVECTOR2>, Track_Offset<D3DXVECTOR2>>(fn);
}
template <> const Row<D3DXVECTOR3>* RowFor<D3DXVECTOR3>(TrackFn<D3DXVECTOR3> fn) {
    return RowAmong<D3DXVECTOR3, Track_Lerp<D3DXVECTOR3>, Track_Offset<D3DXVECTOR3>, Track_BallisticVec3>(fn);
}
template <> const Row<D3DXCOLOR>* RowFor<D3DXCOLOR>(TrackFn<D3DXCOLOR> fn) {
    return RowAmong<D3DXCOLOR, Track_Lerp<D3DXCOLOR>, Track_Offset<D3DXCOLOR>>(fn);
}
template <> const Row<UVRect>* RowFor<UVRect>(TrackFn<UVRect> fn) {
    // Track_Offset is not listed for rectangles, so such a track runs unfused.
    return RowAmong<UVRect, Track_Lerp<UVRect>>(fn);
}

} // namespace

template <class T> FusedTrackFn<T> Track_Fuse(TrackFn<T> interpolator, EaseFn easing) {
    const auto* row = RowFor<T>(interpolator);
    // A miss in either lookup ends as -1 and so as null.
    const int i = row ? EasingIndex(easing) : -1;
    return i < 0 ? nullptr : (*row)[static_cast<std::size_t>(i)];
}

// These match the extern template declarations in the header; a further type declared there needs
// its line here, or its users fail to link.
template FusedTrackFn<float> Track_Fuse<float>(TrackFn<float>, EaseFn);
template FusedTrackFn<D3DXVECTOR2> Track_Fuse<D3DXVECTOR2>(TrackFn<D3DXVECTOR2>, EaseFn);
template FusedTrackFn<D3DXVECTOR3> Track_Fuse<D3DXVECTOR3>(TrackFn<D3DXVECTOR3>, EaseFn);
template FusedTrackFn<D3DXCOLOR> Track_Fuse<D3DXCOLOR>(TrackFn<D3DXCOLOR>, EaseFn);
template FusedTrackFn<UVRect> Track_Fuse<UVRect>(TrackFn<UVRect>, EaseFn);

// ---- Frame-step tests -------------------------------------------------------

bool CrossedThisFrame(double t, double elapsed, double dt) {
    // The step covers its end but not its start, so an event on the border of two steps fires
    // once: with elapsed 1.0 and dt 0.25, t 1.0 fires and t 0.75 belonged to the step before.
    return t <= elapsed && t > elapsed - dt;
}

bool CrossedThisFrame(float t, float elapsed, float dt) {
    return t <= elapsed && t > elapsed - dt;
}

namespace {

// Truncation toward zero of a count that may not fit (a huge elapsed over a
// tiny interval): saturated rather than undefined.
int64_t Trunc(double x) {
    // NaN alone differs from itself; the clamp would let it through, and casting it to an integer
    // is undefined.
    if (!(x == x)) return 0;
    return static_cast<int64_t>(std::clamp(x, -9.0e18, 9.0e18));
}

int32_t Narrow(int64_t n) {
    return static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
}

} // namespace

int32_t EmitCountThisFrame(double interval, double elapsed, double dt) {
    if (interval == 0) return 0;
    const double rate = 1.0 / interval;
    // Subtracting two running totals keeps the steps from drifting. Interval 0.5, elapsed 1.75 and
    // dt 1 give 3 - 1 = 2.
    return Narrow(Trunc(elapsed * rate) - Trunc((elapsed - dt) * rate));
}

int32_t EmitCountThisFrame2(float interval, float elapsed, float dt) {
    if (interval == 0) return 0;
    // Divides in single precision, where the form above multiplies by a reciprocal in double; near
    // a multiple the two can round to different counts.
    return Narrow(Trunc(elapsed / interval) - Trunc((elapsed - dt) / interval));
}

uint32_t EmitCountWithCarry(float interval, float end, float elapsed, float dt, float* carry) {
    if (interval == 0) return 0;
    // With interval 0.5, carry 0.25 and dt 1, s is 1.25: two emissions, and 0.25 is carried on.
    const float s = *carry + dt;
    *carry = std::fmod(s, interval);
    // Takes off the part of the step after the end: s 1.25, end 3 and elapsed 3.5 leave 0.75 due.
    const float due = elapsed > end ? s - (elapsed - end) : s;
    const float n = std::trunc(due / interval);
    // Past the end (or a broken clock) there is nothing left to emit.
    if (!(n > 0)) return 0;
    // The bound is the largest float below 2^32; from 2^32 on the cast would be undefined.
    return n >= 4294967040.0f ? UINT32_MAX : static_cast<uint32_t>(n);
}

UVRect SpriteCellRect(int32_t n, int32_t k) {
    // Without cells the whole texture is used, which also avoids dividing by zero.
    if (n <= 0) return {0, 0, 1, 1};
    const float cell = 1.0f / static_cast<float>(n);
    // For n 4, cell 6 is column 2 of row 1: u 0.5 to 0.75, v 0.25 to 0.5. k is not wrapped, so
    // from n x n on v starts at 1 or more.
    const float u = static_cast<float>(k % n) / static_cast<float>(n);
    const float v = static_cast<float>(k / n) / static_cast<float>(n);
    return {u, v, u + cell, v + cell};
}
