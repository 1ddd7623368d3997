// The vocabulary of effect timelines: keyframe tracks that move one value
// from its base over a duration (interpolator x easing), the easing
// curves, the tests that fire one-shot events and steady emissions from a
// step's elapsed time, and the cell rectangles of square sprite sheets.
#pragma once

#include <concepts>
#include <cstdint>

#include "platform/d3dx9/math.h"

// A texture rectangle: uMin, vMin, uMax, vMax.
struct UVRect {
    float uMin, vMin, uMax, vMax;

    UVRect operator+(const UVRect& o) const {
        return {uMin + o.uMin, vMin + o.vMin, uMax + o.uMax, vMax + o.vMax};
    }
    UVRect operator-(const UVRect& o) const {
        return {uMin - o.uMin, vMin - o.vMin, uMax - o.uMax, vMax - o.vMax};
    }
    UVRect operator*(float f) const { return {uMin * f, vMin * f, uMax * f, vMax * f}; }
    bool operator==(const UVRect&) const = default;
};

using EaseFn = float (*)(float t);

float Ease_Linear(float t);
float Ease_Triangle(float t);
float Ease_Sine(float t);
float Ease_AbsSine(float t);
float Ease_AbsSine2(float t);
float Ease_AbsSine3(float t);
float Ease_AbsSine4(float t);
float Ease_Sqrt(float t);
float Ease_Root4(float t);
float Ease_Root8(float t);
float Ease_SqrtTriangle(float t);
float Ease_Square(float t);
float Ease_Cube(float t);
float Ease_Quart(float t);
// abs(sin(15 pi t)): fifteen pulses over the track, a fast flicker.
float Ease_AbsSine15(float t);

// Interpolators: (destination, base, elapsed, duration, easing, first,
// second). t = elapsed / duration; "raw" forms ease the elapsed seconds.
template <class T>
using TrackFn = void (*)(T* out, const T* base, float elapsed, float duration, EaseFn ease, const T* first,
                         const T* second);

// Writes nothing: the value stays as it is.
template <class T> void Track_Keep(T*, const T*, float, float, EaseFn, const T*, const T*) {}
// base + ease(t) x (first - base)
template <class T>
void Track_Lerp(T* out, const T* base, float elapsed, float duration, EaseFn ease, const T* first, const T*) {
    *out = *base + (*first - *base) * ease(elapsed / duration);
}
// base + first x ease(raw)
template <class T>
void Track_Offset(T* out, const T* base, float elapsed, float, EaseFn ease, const T* first, const T*) {
    *out = *base + *first * ease(elapsed);
}

// The named forms the effects use: the templates themselves, so that a track
// knows them apart by address.
inline constexpr auto& Track_LerpFloat = Track_Lerp<float>;
inline constexpr auto& Track_LerpVec2 = Track_Lerp<D3DXVECTOR2>;
inline constexpr auto& Track_LerpVec3 = Track_Lerp<D3DXVECTOR3>;
inline constexpr auto& Track_LerpColor = Track_Lerp<D3DXCOLOR>;
inline constexpr auto& Track_LerpUV = Track_Lerp<UVRect>;
inline constexpr auto& Track_OffsetFloat = Track_Offset<float>;
inline constexpr auto& Track_OffsetVec3 = Track_Offset<D3DXVECTOR3>;
inline constexpr auto& Track_OffsetColor = Track_Offset<D3DXCOLOR>;

// The records of four floats a track moves: colours and texture rectangles.
template <class T>
concept FourFloats = std::same_as<T, D3DXCOLOR> || std::same_as<T, UVRect>;
// base + (first - base) x ease(t), component by component: the rule of
// Track_LerpColor for either record (the same function, so it fuses).
template <FourFloats T> inline constexpr auto& Track_LerpVec4 = Track_Lerp<T>;
// base + first x s + 0.5 x second x s^2, s = ease(raw): velocity and acceleration.
void Track_BallisticVec3(D3DXVECTOR3* out, const D3DXVECTOR3* base, float elapsed, float duration,
                         EaseFn ease, const D3DXVECTOR3* first, const D3DXVECTOR3* second);
// base + Vec3FromAngles(yaw, pitch) x radius, where (yaw, pitch, radius) runs
// from first to second by ease(t): pieces that orbit their start point.
void Track_LerpSpherical(D3DXVECTOR3* out, const D3DXVECTOR3* base, float elapsed, float duration,
                         EaseFn ease, const D3DXVECTOR3* first, const D3DXVECTOR3* second);
// base x ease(c): c rises over t < first, holds 1 until second, falls to the end.
void Track_EnvelopeFloat(float* out, const float* base, float elapsed, float duration, EaseFn ease,
                         const float* first, const float* second);

// An interpolator with its easing built in: one call per evaluation.
template <class T>
using FusedTrackFn = void (*)(T* out, const T* base, float elapsed, float duration, const T* first,
                              const T* second);

// The fused form of an interpolator and easing of this toolkit; null for
// others (they are called one through the other).
template <class T> FusedTrackFn<T> Track_Fuse(TrackFn<T> interpolator, EaseFn easing);
extern template FusedTrackFn<float> Track_Fuse<float>(TrackFn<float>, EaseFn);
extern template FusedTrackFn<D3DXVECTOR2> Track_Fuse<D3DXVECTOR2>(TrackFn<D3DXVECTOR2>, EaseFn);
extern template FusedTrackFn<D3DXVECTOR3> Track_Fuse<D3DXVECTOR3>(TrackFn<D3DXVECTOR3>, EaseFn);
extern template FusedTrackFn<D3DXCOLOR> Track_Fuse<D3DXCOLOR>(TrackFn<D3DXCOLOR>, EaseFn);
extern template FusedTrackFn<UVRect> Track_Fuse<UVRect>(TrackFn<UVRect>, EaseFn);

// A track of one value; cleared it keeps the value and evaluates to nothing.
// The interpolator and easing change only through the setters, which keep
// their fused form with them.
template <class T> class EffectTrack {
  public:
    T first{};
    T second{};

    TrackFn<T> Interpolator() const { return interpolator; }
    EaseFn Easing() const { return easing; }

    void Clear() {
        interpolator = &Track_Keep<T>;
        easing = nullptr;
        fused = nullptr;
    }
    bool IsSet() const { return interpolator != &Track_Keep<T>; }
    // Every interpolator eases: without an easing given, linear.
    void Set(const T& a, EaseFn ease, TrackFn<T> fn) {
        first = a;
        easing = ease ? ease : &Ease_Linear;
        interpolator = fn ? fn : &Track_Keep<T>;
        fused = Track_Fuse<T>(interpolator, easing);
    }
    void SetPair(const T& a, const T& b, EaseFn ease, TrackFn<T> fn) {
        second = b;
        Set(a, ease, fn);
    }
    void SetFloat(float a, EaseFn ease, TrackFn<T> fn) requires std::same_as<T, float> { Set(a, ease, fn); }
    void SetFloatPair(float a, float b, EaseFn ease, TrackFn<T> fn) requires std::same_as<T, float> {
        SetPair(a, b, ease, fn);
    }
    void SetVec2(const D3DXVECTOR2& a, EaseFn ease, TrackFn<T> fn) requires std::same_as<T, D3DXVECTOR2> {
        Set(a, ease, fn);
    }
    void SetVec3(const D3DXVECTOR3& a, EaseFn ease, TrackFn<T> fn) requires std::same_as<T, D3DXVECTOR3> {
        Set(a, ease, fn);
    }
    void SetVec3Pair(const D3DXVECTOR3& a, const D3DXVECTOR3& b, EaseFn ease,
                     TrackFn<T> fn) requires std::same_as<T, D3DXVECTOR3> {
        SetPair(a, b, ease, fn);
    }
    // A colour or texture rectangle track.
    void SetColor(const T& a, EaseFn ease, TrackFn<T> fn) requires FourFloats<T> { Set(a, ease, fn); }
    void Evaluate(T* out, const T* base, float elapsed, float duration) const {
        if (fused)
            fused(out, base, elapsed, duration, &first, &second);
        else if (IsSet())
            interpolator(out, base, elapsed, duration, easing, &first, &second);
    }

  private:
    TrackFn<T> interpolator = &Track_Keep<T>;
    EaseFn easing = nullptr;
    FusedTrackFn<T> fused = nullptr;
};

// t <= elapsed and t > elapsed - dt (elapsed already holds this step).
bool CrossedThisFrame(double t, double elapsed, double dt);
bool CrossedThisFrame(float t, float elapsed, float dt);
// How many multiples of the interval this step passed (0 for interval 0);
// truncation toward zero, so a clock that starts below 0 in this step does
// not count passing 0 itself.
int32_t EmitCountThisFrame(double interval, double elapsed, double dt);
int32_t EmitCountThisFrame2(float interval, float elapsed, float dt);
// Emissions due in the step just taken by a stream of its own clock: the
// step is added to the carried remainder, which keeps what is left below one
// interval; in the step that passes the end only its part before the end
// counts. Interval 0 emits nothing and leaves the carry alone. Asked again
// after the step that passed the end it answers 0.
uint32_t EmitCountWithCarry(float interval, float end, float elapsed, float dt, float* carry);

// Cell k of an n x n sheet, row by row.
UVRect SpriteCellRect(int32_t n, int32_t k);
