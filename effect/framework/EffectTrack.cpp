#include "effect/framework/EffectTrack.h"

#include <algorithm>
#include <cmath>

namespace {

// The single-precision multiples of pi the curves use.
constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
constexpr float ThreePi = 9.424778f;
constexpr float FourPi = 12.566371f;

} // namespace

float Ease_Linear(float t) {
    return t;
}
float Ease_Triangle(float t) {
    return 2.0f * std::min(t, 1.0f - t);
}
float Ease_Sine(float t) {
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
    return std::sqrt(t);
}
float Ease_Root4(float t) {
    return std::sqrt(std::sqrt(t));
}
float Ease_Root8(float t) {
    return std::sqrt(std::sqrt(std::sqrt(t)));
}
float Ease_SqrtTriangle(float t) {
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

void Track_LerpFloat(float* out, const float* base, float elapsed, float duration, EaseFn ease,
                     const float* first, const float* second) {
    Track_Lerp(out, base, elapsed, duration, ease, first, second);
}
void Track_LerpVec2(D3DXVECTOR2* out, const D3DXVECTOR2* base, float elapsed, float duration, EaseFn ease,
                    const D3DXVECTOR2* first, const D3DXVECTOR2* second) {
    Track_Lerp(out, base, elapsed, duration, ease, first, second);
}
void Track_LerpVec3(D3DXVECTOR3* out, const D3DXVECTOR3* base, float elapsed, float duration, EaseFn ease,
                    const D3DXVECTOR3* first, const D3DXVECTOR3* second) {
    Track_Lerp(out, base, elapsed, duration, ease, first, second);
}
void Track_LerpColor(D3DXCOLOR* out, const D3DXCOLOR* base, float elapsed, float duration, EaseFn ease,
                     const D3DXCOLOR* first, const D3DXCOLOR* second) {
    Track_Lerp(out, base, elapsed, duration, ease, first, second);
}
void Track_LerpUV(UVRect* out, const UVRect* base, float elapsed, float duration, EaseFn ease,
                  const UVRect* first, const UVRect* second) {
    Track_Lerp(out, base, elapsed, duration, ease, first, second);
}
void Track_OffsetFloat(float* out, const float* base, float elapsed, float duration, EaseFn ease,
                       const float* first, const float* second) {
    Track_Offset(out, base, elapsed, duration, ease, first, second);
}
void Track_OffsetVec3(D3DXVECTOR3* out, const D3DXVECTOR3* base, float elapsed, float duration, EaseFn ease,
                      const D3DXVECTOR3* first, const D3DXVECTOR3* second) {
    Track_Offset(out, base, elapsed, duration, ease, first, second);
}
void Track_OffsetColor(D3DXCOLOR* out, const D3DXCOLOR* base, float elapsed, float duration, EaseFn ease,
                       const D3DXCOLOR* first, const D3DXCOLOR* second) {
    Track_Offset(out, base, elapsed, duration, ease, first, second);
}

void Track_BallisticVec3(D3DXVECTOR3* out, const D3DXVECTOR3* base, float elapsed, float, EaseFn ease,
                         const D3DXVECTOR3* first, const D3DXVECTOR3* second) {
    const float s = ease(elapsed);
    *out = *base + *first * s + *second * (0.5f * s * s);
}

void Track_EnvelopeFloat(float* out, const float* base, float elapsed, float duration, EaseFn ease,
                         const float* first, const float* second) {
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

bool CrossedThisFrame(double t, double elapsed, double dt) {
    return t <= elapsed && t > elapsed - dt;
}

bool CrossedThisFrame(float t, float elapsed, float dt) {
    return t <= elapsed && t > elapsed - dt;
}

namespace {

// Truncation toward zero of a count that may not fit (a huge elapsed over a
// tiny interval): saturated rather than undefined.
int64_t Trunc(double x) {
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
    return Narrow(Trunc(elapsed * rate) - Trunc((elapsed - dt) * rate));
}

int32_t EmitCountThisFrame2(float interval, float elapsed, float dt) {
    if (interval == 0) return 0;
    return Narrow(Trunc(elapsed / interval) - Trunc((elapsed - dt) / interval));
}

UVRect SpriteCellRect(int32_t n, int32_t k) {
    if (n <= 0) return {0, 0, 1, 1};
    const float cell = 1.0f / static_cast<float>(n);
    const float u = static_cast<float>(k % n) / static_cast<float>(n);
    const float v = static_cast<float>(k / n) / static_cast<float>(n);
    return {u, v, u + cell, v + cell};
}
