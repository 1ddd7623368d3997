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

void Track_LerpSpherical(D3DXVECTOR3* out, const D3DXVECTOR3* base, float elapsed, float duration,
                         EaseFn ease, const D3DXVECTOR3* first, const D3DXVECTOR3* second) {
    const D3DXVECTOR3 a = *first + (*second - *first) * ease(elapsed / duration);
    *out = *base + Vec3FromAngles(a.x, a.y) * a.z;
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

// ---- Fused interpolators ----------------------------------------------------

namespace {

constexpr EaseFn Easings[] = {Ease_Linear,       Ease_Triangle, Ease_Sine, Ease_AbsSine, Ease_AbsSine2,
                              Ease_AbsSine3,     Ease_AbsSine4, Ease_Sqrt, Ease_Root4,   Ease_Root8,
                              Ease_SqrtTriangle, Ease_Square,   Ease_Cube, Ease_Quart};
constexpr std::size_t EasingCount = std::size(Easings);

template <class T> struct LerpKernel {
    template <EaseFn E>
    static void Run(T* out, const T* base, float elapsed, float duration, const T* first, const T*) {
        *out = *base + (*first - *base) * E(elapsed / duration);
    }
};
template <class T> struct OffsetKernel {
    template <EaseFn E>
    static void Run(T* out, const T* base, float elapsed, float, const T* first, const T*) {
        *out = *base + *first * E(elapsed);
    }
};
struct BallisticKernel {
    template <EaseFn E>
    static void Run(D3DXVECTOR3* out, const D3DXVECTOR3* base, float elapsed, float, const D3DXVECTOR3* first,
                    const D3DXVECTOR3* second) {
        const float s = E(elapsed);
        *out = *base + *first * s + *second * (0.5f * s * s);
    }
};
struct EnvelopeKernel {
    template <EaseFn E>
    static void Run(float* out, const float* base, float elapsed, float duration, const float* first,
                    const float* second) {
        const float t = elapsed / duration;
        const float c = t < *first ? t / *first : t < *second ? 1.0f : (1.0f - t) / (1.0f - *second);
        *out = *base * E(c);
    }
};

template <class T, class Kernel, std::size_t... I>
constexpr std::array<FusedTrackFn<T>, EasingCount> Row(std::index_sequence<I...>) {
    return {&Kernel::template Run<Easings[I]>...};
}
template <class T, class Kernel> constexpr std::array<FusedTrackFn<T>, EasingCount> RowOf() {
    return Row<T, Kernel>(std::make_index_sequence<EasingCount>());
}

int EasingIndex(EaseFn easing) {
    for (std::size_t i = 0; i < EasingCount; ++i)
        if (Easings[i] == easing) return static_cast<int>(i);
    return -1;
}

template <class T> const std::array<FusedTrackFn<T>, EasingCount>* RowFor(TrackFn<T> fn);

template <> const std::array<FusedTrackFn<float>, EasingCount>* RowFor<float>(TrackFn<float> fn) {
    static constexpr auto lerp = RowOf<float, LerpKernel<float>>();
    static constexpr auto offset = RowOf<float, OffsetKernel<float>>();
    static constexpr auto envelope = RowOf<float, EnvelopeKernel>();
    if (fn == &Track_LerpFloat || fn == &Track_Lerp<float>) return &lerp;
    if (fn == &Track_OffsetFloat || fn == &Track_Offset<float>) return &offset;
    if (fn == &Track_EnvelopeFloat) return &envelope;
    return nullptr;
}
template <>
const std::array<FusedTrackFn<D3DXVECTOR2>, EasingCount>* RowFor<D3DXVECTOR2>(TrackFn<D3DXVECTOR2> fn) {
    static constexpr auto lerp = RowOf<D3DXVECTOR2, LerpKernel<D3DXVECTOR2>>();
    static constexpr auto offset = RowOf<D3DXVECTOR2, OffsetKernel<D3DXVECTOR2>>();
    if (fn == &Track_LerpVec2 || fn == &Track_Lerp<D3DXVECTOR2>) return &lerp;
    if (fn == &Track_Offset<D3DXVECTOR2>) return &offset;
    return nullptr;
}
template <>
const std::array<FusedTrackFn<D3DXVECTOR3>, EasingCount>* RowFor<D3DXVECTOR3>(TrackFn<D3DXVECTOR3> fn) {
    static constexpr auto lerp = RowOf<D3DXVECTOR3, LerpKernel<D3DXVECTOR3>>();
    static constexpr auto offset = RowOf<D3DXVECTOR3, OffsetKernel<D3DXVECTOR3>>();
    static constexpr auto ballistic = RowOf<D3DXVECTOR3, BallisticKernel>();
    if (fn == &Track_LerpVec3 || fn == &Track_Lerp<D3DXVECTOR3>) return &lerp;
    if (fn == &Track_OffsetVec3 || fn == &Track_Offset<D3DXVECTOR3>) return &offset;
    if (fn == &Track_BallisticVec3) return &ballistic;
    return nullptr;
}
template <> const std::array<FusedTrackFn<D3DXCOLOR>, EasingCount>* RowFor<D3DXCOLOR>(TrackFn<D3DXCOLOR> fn) {
    static constexpr auto lerp = RowOf<D3DXCOLOR, LerpKernel<D3DXCOLOR>>();
    static constexpr auto offset = RowOf<D3DXCOLOR, OffsetKernel<D3DXCOLOR>>();
    if (fn == &Track_LerpColor || fn == &Track_Lerp<D3DXCOLOR>) return &lerp;
    if (fn == &Track_OffsetColor || fn == &Track_Offset<D3DXCOLOR>) return &offset;
    return nullptr;
}
template <> const std::array<FusedTrackFn<UVRect>, EasingCount>* RowFor<UVRect>(TrackFn<UVRect> fn) {
    static constexpr auto lerp = RowOf<UVRect, LerpKernel<UVRect>>();
    if (fn == &Track_LerpUV || fn == &Track_Lerp<UVRect>) return &lerp;
    return nullptr;
}

} // namespace

template <class T> FusedTrackFn<T> Track_Fuse(TrackFn<T> interpolator, EaseFn easing) {
    const auto* row = RowFor<T>(interpolator);
    const int i = row ? EasingIndex(easing) : -1;
    return i < 0 ? nullptr : (*row)[static_cast<std::size_t>(i)];
}

template FusedTrackFn<float> Track_Fuse<float>(TrackFn<float>, EaseFn);
template FusedTrackFn<D3DXVECTOR2> Track_Fuse<D3DXVECTOR2>(TrackFn<D3DXVECTOR2>, EaseFn);
template FusedTrackFn<D3DXVECTOR3> Track_Fuse<D3DXVECTOR3>(TrackFn<D3DXVECTOR3>, EaseFn);
template FusedTrackFn<D3DXCOLOR> Track_Fuse<D3DXCOLOR>(TrackFn<D3DXCOLOR>, EaseFn);
template FusedTrackFn<UVRect> Track_Fuse<UVRect>(TrackFn<UVRect>, EaseFn);

// ---- Frame-step tests -------------------------------------------------------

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
