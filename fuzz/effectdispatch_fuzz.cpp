// Effect_Dispatch with arbitrary requests: any effect number, raw floats
// (NaN, infinities, huge values) for the points, direction, scale and time
// value, any variant, and target, source and attach lists of their own
// lengths (empty and mismatched ones too). The catalogue's numbers run their
// real launchers; every other number has a launcher that builds the
// launching primitives from what it is handed: shapes with their
// tracks, axis and clip plane, light flashes, the camera with a finisher's
// script and billboards. The fallback smoke and the model burst are the
// catalogue's. The launch is then
// stepped through the effect frames and layer draws for a bounded time on
// the recording null device, and everything is cleared.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "effect/catalogue/Catalogue.h"
#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/SecretItemMark.h"
#include "effect/framework/BillboardGroup.h"
#include "effect/framework/Effect.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/ShapeEffect.h"
#include "engine/app/App.h"
#include "engine/core/Log.h"
#include "tests/fixtures/EffectHarness.h"
#include "fuzz/EffectFuzzScene.h"
#include "fuzz/FuzzInput.h"

namespace {

class Input : public FuzzInput {
  public:
    using FuzzInput::FuzzInput;
    D3DXVECTOR3 Point() {
        const float x = Take<float>(), y = Take<float>(), z = Take<float>();
        return {x, y, z};
    }
    std::vector<D3DXVECTOR3> Points() {
        std::vector<D3DXVECTOR3> points(Take<uint8_t>() % 9);
        for (D3DXVECTOR3& p : points)
            p = Point();
        return points;
    }
};

// Holds the camera and plays a finisher's script for its life.
class CameraHolder : public CEffect {
  public:
    CameraHolder(const EffectLaunch& l, float life) : CEffect(6, 0.0f, true), life(life) {
        CEffectCamera::GetInstance().Hold();
        constexpr int32_t scripts[] = {50, 55, 60, 65, 70, 181, 182};
        EffectCamera_PlayScript(scripts[static_cast<uint32_t>(l.number) % 7], l.point, l.scale, l.timeValue,
                                l.timeValue);
    }
    ~CameraHolder() override { CEffectCamera::GetInstance().Release(); }
    bool Update(float) override { return elapsed < life; }
    float life;
};

CEffect* Shape(const EffectLaunch& l, const D3DXVECTOR3& at) {
    auto* shape = new CShapeEffect(
        ShapeDesc(at, l.scale, l.direction.x, 0x80FF8040u ^ static_cast<uint32_t>(l.variant), {0, 0, 1, 1}),
        l.timeValue, 2 + static_cast<int32_t>(static_cast<uint32_t>(l.number) % 3));
    const int32_t columns = static_cast<int32_t>(static_cast<uint32_t>(l.variant) % 40);
    const int32_t rows = static_cast<int32_t>((static_cast<uint32_t>(l.variant) >> 8) % 8);
    switch (static_cast<uint32_t>(l.number) % 4) {
    case 0:
        shape->mesh.BuildTube(columns, rows, l.scale, l.direction.y);
        break;
    case 1:
        shape->mesh.BuildDisc(columns, rows);
        break;
    case 2:
        shape->mesh.BuildSphereBand(columns, rows, l.direction.y, l.direction.z);
        break;
    default:
        shape->mesh.BuildPlane(columns, rows);
        break;
    }
    shape->SetAxis(l.flag ? &l.direction : nullptr);
    shape->faceCamera = static_cast<uint8_t>(l.variant & 1);
    shape->cullCCW = static_cast<uint8_t>(l.variant >> 1 & 1);
    shape->clipEnabled = static_cast<uint8_t>(l.variant >> 2 & 1);
    std::copy(&l.direction.x, &l.direction.x + 3, shape->clipPlane);
    shape->clipPlane[3] = l.scale;
    shape->gradientEasing = Ease_Square;
    shape->positionTrack.SetVec3(at + l.direction, Ease_Linear, Track_LerpVec3);
    shape->colourATrack.Set(D3DXCOLOR(l.scale, l.direction.x, l.direction.y, l.direction.z), Ease_Linear,
                            Track_LerpColor);
    shape->colourBTrack.Set(D3DXCOLOR(0, 1, 0, 0.5f), Ease_Linear, Track_LerpColor);
    shape->alphaTrack.SetFloatPair(l.direction.z, l.scale, Ease_Linear, Track_EnvelopeFloat);
    shape->uvTrack.Set({l.direction.x, 0, l.direction.y, 1}, Ease_Linear, Track_LerpUV);
    return shape;
}

CEffect* Launch(const EffectLaunch& l) {
    D3DXVECTOR3 at = l.point;
    // The list form reads the lists it is handed, to their counts.
    for (int32_t i = 0; i < l.count && l.targets; ++i)
        at += l.targets[i];
    for (int32_t j = 0; j < l.sourceCount && l.sources; ++j)
        at -= l.sources[j];
    switch (static_cast<uint32_t>(l.number) % 5) {
    case 0:
        return Shape(l, at);
    case 1:
        return LightFlash(l.timeValue, l.scale, l.direction.x, at,
                          LightFlash_Colour(static_cast<uint32_t>(l.variant)), 10 * l.scale);
    case 2:
        return new CameraHolder(l, l.timeValue);
    case 3: {
        auto* b = new CBillboard(
            BillboardDesc(l.attach, {l.scale, l.scale}, l.direction.x, 0xFFFFFFFF, {0, 0, 1, 1}), l.timeValue,
            2 + (l.flag & 1));
        b->positionTrack.SetVec3(l.source, Ease_Square, Track_LerpVec3);
        CBillboardGroup::AddWithTexture("ball_02", b);
        return Shape(l, l.source);
    }
    default: {
        CSecretItemMark* mark = CreateSecretItemMark(at, l.scale, static_cast<uint32_t>(l.variant));
        if (mark) mark->SetKeep(l.flag);
        return mark;
    }
    }
}

bool Prepare() {
    if (!FuzzEffect_PrepareScene()) return false;
    return true;
}

// The catalogue's own launchers, and the stand-in for every number that has
// none yet.
void Register() {
    Effect_RegisterCatalogue();
    for (int32_t n = 1; n <= 201; ++n)
        if (!Effect_GetLauncher(n)) Effect_RegisterLauncher(n, Launch);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Prepare();
    if (!ready) __builtin_trap();
    Input in(data, size);
    EffectHarnessRequest r;
    r.number = in.Take<int32_t>();
    // Mostly the numbers that have cases, the rest as they come.
    if (r.number >= 0) r.number %= 256;
    r.targets = in.Points();
    r.sources = in.Points();
    r.attach = in.Points();
    r.direction = in.Point();
    r.scale = in.Take<float>();
    r.timeValue = in.Take<float>();
    if (in.Take<uint8_t>() & 1) r.timeAmount = in.Take<int32_t>();
    r.variant = in.Take<int32_t>();
    const uint8_t steps = in.Take<uint8_t>();

    EffectHarness h(5489, (steps & 0x80) ? 1.0f / 15 : 1.0f / 60, false);
    Register();
    h.Dispatch(r);
    // Up to two seconds of frames.
    h.Step(steps & 0x7F);
    return 0;
}
