/*
 * Draws one battle frame into a texture and sets units that share a cell apart for display.
 * BATTLESYSTEM::Draw puts the device states in place through scoped guards, sets the camera with
 * its shake, brings the effects up to date and then draws the field, whose model calls back into
 * DrawPass; without a model Draw runs the four passes itself. A pass mixes draw channels, effect
 * layers and one sprite group in a fixed order under its own blend states. Overlay, 2D, the last
 * effect layer and the debug text follow, and the previous render surface is put back at the end.
 */
#include "battle/core/BattleDraw.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "battle/core/Battle.h"
#include "battle/core/BattleObjects.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/EffectPoint.h"
#include "engine/app/App.h"
#include "engine/app/StartupDialog.h"
#include "engine/core/Rounding.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/Math3D.h"
#include "engine/graphics/RenderStateGuards.h"
#include "field/XModel.h"
#include "sprite/BillExtend.h"
#include "sprite/BillboardCore.h"
#include "sprite/BillboardTexture.h"
#include "sprite/DeviceGuards.h"

namespace {

constexpr float kPi = 3.14159265f;
// The circle on which sharing units are placed, in board units. A unit already this far from the
// centre, or farther, is left where it is.
constexpr float kSpreadRadius = 0.3f;
constexpr float kDegreesPerRadian = 57.29578f;
// One unit of the shadow bias moves a shadow 2^-20 of the depth range
// towards the eye, as the field's decals are moved.
constexpr float kDepthBiasUnit = 1.0f / 1048576.0f;

// Sprite groups (blend masks) of the passes.
constexpr DWORD kSpritesShadowPass = 17;
constexpr DWORD kSpritesBlended = 2;
constexpr DWORD kSpritesAdditive = 4;
constexpr DWORD kSpritesDarkening = 8;

// Takes the array by reference, so a plain pointer does not compile instead of giving a wrong
// count.
template <class T, size_t N> int Count(const T (&)[N]) {
    return static_cast<int>(N);
}

// Holds states that code inside the frame changes without a guard of its own, such as the blend
// pair that DrawDebugOverlay sets straight on the device. A new unguarded SetRenderState within
// the frame needs its state here or in kFrameStates.
const RenderStateValue kFrameSaved[] = {
    {D3DRS_ALPHAREF, 0},  {D3DRS_FOGENABLE, 0}, {D3DRS_FOGVERTEXMODE, 0}, {D3DRS_FOGSTART, 0},
    {D3DRS_FOGEND, 0},    {D3DRS_FOGCOLOR, 0},  {D3DRS_ZFUNC, 0},         {D3DRS_SRCBLEND, 0},
    {D3DRS_DESTBLEND, 0}, {D3DRS_LIGHTING, 0},  {D3DRS_AMBIENT, 0},
};

const SamplerStateValue kFrameSavedSamplers[] = {
    {0, D3DSAMP_MINFILTER, 0}, {0, D3DSAMP_MAGFILTER, 0}, {0, D3DSAMP_MAXANISOTROPY, 0},
    {1, D3DSAMP_MINFILTER, 0}, {1, D3DSAMP_MAGFILTER, 0}, {1, D3DSAMP_MAXANISOTROPY, 0},
};

// The base the pass tables build on. Of the tables only k2DStates changes ALPHAFUNC again, so the
// ALPHAREF values of the passes mean "at least": with 96, an alpha of 96 is drawn and 95 is
// dropped.
const RenderStateValue kFrameStates[] = {
    {D3DRS_CULLMODE, D3DCULL_CCW},  {D3DRS_SPECULARENABLE, FALSE},  {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_ZENABLE, TRUE},          {D3DRS_ZWRITEENABLE, TRUE},     {D3DRS_SEPARATEALPHABLENDENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_ALPHATESTENABLE, TRUE},  {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL},
    {D3DRS_DEPTHBIAS, 0},           {D3DRS_SLOPESCALEDEPTHBIAS, 0},
};

// Stage 0 multiplies texture and diffuse in colour and alpha, stage 1 is off. A draw that wants a
// second texture has to turn stage 1 on and off again itself.
const TextureStageStateValue kFrameStages[] = {
    {0, D3DTSS_COLOROP, D3DTOP_MODULATE}, {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE}, {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_TEXCOORDINDEX, 0},         {0, D3DTSS_TEXTURETRANSFORMFLAGS, 0},
    {1, D3DTSS_COLOROP, D3DTOP_DISABLE},  {1, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {1, D3DTSS_COLORARG2, D3DTA_CURRENT}, {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
    {1, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE}, {1, D3DTSS_ALPHAARG2, D3DTA_CURRENT},
    {1, D3DTSS_TEXCOORDINDEX, 0},         {1, D3DTSS_TEXTURETRANSFORMFLAGS, 0},
};

const SamplerStateValue kFrameSamplers[] = {
    {0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
    {0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
    {1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
    {1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
};

// The braces zero diffuse, specular and emissive, so this material answers to ambient light only,
// and to that in full.
const D3DMATERIAL9& FrameMaterial() {
    static const D3DMATERIAL9 material = [] {
        D3DMATERIAL9 m{};
        m.Ambient = {1, 1, 1, 1};
        return m;
    }();
    return material;
}

const RenderStateValue kPassSaved[] = {
    {D3DRS_FOGENABLE, 0}, {D3DRS_FOGVERTEXMODE, 0}, {D3DRS_FOGSTART, 0}, {D3DRS_FOGEND, 0},
    {D3DRS_FOGCOLOR, 0},  {D3DRS_ZFUNC, 0},         {D3DRS_AMBIENT, 0},
};

// The blend leaves ground * (1 - source): a source of 0.25 over 0.8 gives 0.6, and black changes
// nothing. Depth writes are off, so a shadow never hides what is drawn after it.
const RenderStateValue kShadowStates[] = {
    {D3DRS_ZWRITEENABLE, FALSE},     {D3DRS_ALPHAREF, 32},
    {D3DRS_SPECULARENABLE, FALSE},   {D3DRS_LIGHTING, FALSE},
    {D3DRS_ALPHATESTENABLE, TRUE},   {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ZERO}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR},
};

// The higher reference drops faint edge pixels. A pixel that fails the alpha test writes no depth
// either, so such edges do not cut holes into what is drawn behind them later.
const RenderStateValue kAlphaStates[] = {
    {D3DRS_ALPHAREF, 96},
    {D3DRS_ALPHATESTENABLE, TRUE},
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
};

const RenderStateValue kBlendedStates[] = {
    {D3DRS_ALPHAREF, 32},
    {D3DRS_ALPHATESTENABLE, TRUE},
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
};

// The ground is kept whole and the source added by its alpha: 0.5 at alpha 0.4 over 0.3 gives 0.5.
const RenderStateValue kAdditiveStates[] = {
    {D3DRS_ALPHAREF, 32},
    {D3DRS_ALPHATESTENABLE, TRUE},
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_ONE},
};

// The blend of the shadows, but without entries for depth writes and lighting, which stay as they
// were.
const RenderStateValue kDarkeningStates[] = {
    {D3DRS_ALPHAREF, 32},
    {D3DRS_ALPHATESTENABLE, TRUE},
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ZERO},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR},
};

// With depth off, 2D draws cover each other in call order. The blend factors are not in this
// table, so a 2D draw cannot count on a particular pair.
const RenderStateValue k2DStates[] = {
    {D3DRS_LIGHTING, FALSE},        {D3DRS_ZENABLE, FALSE}, {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE}, {D3DRS_ALPHAREF, 0},    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_FOGENABLE, FALSE},
};

const SamplerStateValue k2DSamplers[] = {
    {0, D3DSAMP_MINFILTER, D3DTEXF_POINT},
    {0, D3DSAMP_MAGFILTER, D3DTEXF_POINT},
};

const SamplerStateValue kSpritePointFilter[] = {
    {0, D3DSAMP_MINFILTER, D3DTEXF_POINT}, {0, D3DSAMP_MAGFILTER, D3DTEXF_POINT},
    {0, D3DSAMP_MAXANISOTROPY, 1},         {1, D3DSAMP_MINFILTER, D3DTEXF_POINT},
    {1, D3DSAMP_MAGFILTER, D3DTEXF_POINT}, {1, D3DSAMP_MAXANISOTROPY, 1},
};

const SamplerStateValue kShadowSamplers[] = {
    {0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
    {0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
};

const D3DXMATRIX& Identity() {
    static const D3DXMATRIX identity = [] {
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        return m;
    }();
    return identity;
}

// Direct3D 9 takes float render states as a DWORD with the same bits; memcpy copies them without
// the aliasing trouble of a pointer cast.
DWORD FloatBits(float f) {
    DWORD bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The shadow bias as the device reads it: float bits; a bias of 0 gives 0.
// The bias comes from the field's text: an endless one counts as none, a
// huge one keeps to the integer range.
DWORD ShadowDepthBias(float bias) {
    // Only whole steps count: 0.9 becomes 0 and gives no bias, 1024 gives -1024 / 1048576, about
    // -0.00098. The test for 0 below also avoids minus zero, whose bits are 0x80000000.
    const int32_t steps = std::isfinite(bias) ? SaturatedTrunc(bias) : 0;
    return steps == 0 ? 0 : FloatBits(-static_cast<float>(steps) * kDepthBiasUnit);
}

// The alpha reference and alpha test as they were before `states` set them,
// for a draw inside its scope.
struct AlphaPutBack {
    // Both states have to be in the setter's table. Declared after the setter, this ends first, so
    // the pass's own alpha values are back for the draws that follow it.
    explicit AlphaPutBack(const RenderStateSetter& states)
        : ref({D3DRS_ALPHAREF, states.SavedValue(D3DRS_ALPHAREF)}),
          test({D3DRS_ALPHATESTENABLE, states.SavedValue(D3DRS_ALPHATESTENABLE)}) {}
    RenderStateScope ref;
    RenderStateScope test;
};

void DrawLayer(int layer) {
    BattleSeam.Effect_DrawLayer(layer);
}

// A fresh shake of length a whose components each take the other sign than
// the last one's.
D3DXVECTOR3 NextShake(float amplitude) {
    D3DXVECTOR3& last = Battle_DrawMemory().lastShake;
    D3DXVECTOR3 v(Battle_RandomFloat(-0.5f, 0.5f), Battle_RandomFloat(-1, 1),
                  Battle_RandomFloat(-0.5f, 0.5f));
    // Walks x, y and z as an array, which works because D3DXVECTOR3 holds them as three floats in
    // a row.
    float* c = &v.x;
    const float* l = &last.x;
    // With last (0.1, -0.5, 0.2) and a draw of (0.3, 0.4, -0.1) only x shares its sign and is
    // turned, giving (-0.3, 0.4, -0.1). The flips keep the length, about 0.51, so the scaling
    // below can follow them.
    for (int i = 0; i < 3; ++i)
        if (std::signbit(c[i]) == std::signbit(l[i])) c[i] = -c[i];
    const float length = D3DXVec3Length(&v);
    if (length > 0) v *= amplitude / length;
    last = v;
    return v;
}

} // namespace

DWORD Battle_ShadowDepthBias(float bias) {
    return ShadowDepthBias(bias);
}

BATTLEDRAWMEMORY& Battle_DrawMemory() {
    static BATTLEDRAWMEMORY memory;
    return memory;
}

// `user` is cast unchecked, so whoever registers the callback must hand over a BATTLESYSTEM
// pointer or null.
int Battle_FieldDrawCallback(int type, int reflecting, void* user) {
    auto* battle = static_cast<BATTLESYSTEM*>(user);
    if (!battle) return 1;
    return battle->DrawPass(type, reflecting != 0) ? 1 : 0;
}

// The saver covers fog, depth function and ambient, so a channel listener that changes them in one
// pass does not carry them into the model's next draw group. An unknown type draws nothing and
// lets the model go on.
bool BATTLESYSTEM::DrawPass(int type, bool pass) {
    const RenderStateSaver saved(kPassSaved, Count(kPassSaved));
    switch (type) {
    case 0:
        return ShadowPass(pass);
    case 1:
        return BlendedPass(pass);
    case 2:
        return AdditivePass(pass);
    case 3:
        return DarkeningPass(pass);
    default:
        return true;
    }
}

bool BATTLESYSTEM::DrawSpriteGroup(DWORD group, bool pass) {
    const int32_t mode = pass ? 2 : 1;
    BillboardCore& core = BillboardCore::Instance();
    // The lists are built by Render once per mode and then shared by the sprite groups.
    // ApplyCamera sets billboardPass to 0, which matches neither mode, so the first group of a
    // frame always builds; a change between reflected and normal drawing builds again.
    if (mode != billboardPass) {
        billboardPass = mode;
        core.Render(0);
    }
    if (App_GetCharReduce() == 1) {
        const SamplerStateSetter point(kSpritePointFilter, Count(kSpritePointFilter));
        core.DrawLists(group, 0);
    } else {
        core.DrawLists(group, 0);
    }
    return true;
}

bool BATTLESYSTEM::ShadowPass(bool pass) {
    {
        // The inner block ends the shadow states before the solid objects are drawn. Channel 6
        // goes first, so that the objects of channel 4 are drawn over the shadows.
        const RenderStateSetter states(kShadowStates, Count(kShadowStates));
        const SamplerStateSetter samplers(kShadowSamplers, Count(kShadowSamplers));
        const RenderStateScope bias({D3DRS_DEPTHBIAS, ShadowDepthBias(fieldEnv.ShadowBias)});
        // Under this blend black means no change, so where fog is on a distant shadow fades away
        // instead of taking the fog's colour.
        const RenderStateScope fog({D3DRS_FOGCOLOR, 0x00000000});
        const TextureStageGuard texture(0, battleTexture ? battleTexture->GetFull() : nullptr);
        const TransformGuard world(D3DTS_WORLD, Identity());
        dispatcher.FireChannel6(pass);
    }
    const RenderStateSetter alpha(kAlphaStates, Count(kAlphaStates));
    dispatcher.FireChannel4(pass);
    {
        // The effect layers draw with the alpha test that was set before this pass; after the
        // block the reference of 96 holds again for the sprites.
        const AlphaPutBack before(alpha);
        DrawLayer(4);
        DrawLayer(0);
    }
    DrawSpriteGroup(kSpritesShadowPass, pass);
    return true;
}

bool BATTLESYSTEM::BlendedPass(bool pass) {
    const RenderStateSetter states(kBlendedStates, Count(kBlendedStates));
    dispatcher.FireChannel5(pass);
    // Layer 1 is skipped while nothing listens on BTLCH_PASS1; the sprite group is drawn either
    // way.
    if (dispatcher.HasListeners(BTLCH_PASS1)) {
        const AlphaPutBack before(states);
        DrawLayer(1);
    }
    DrawSpriteGroup(kSpritesBlended, pass);
    return true;
}

bool BATTLESYSTEM::AdditivePass(bool pass) {
    // The layer comes before the setter, so it runs with the caller's blend states and not with
    // the additive ones. DarkeningPass keeps the same order.
    DrawLayer(2);
    const RenderStateSetter states(kAdditiveStates, Count(kAdditiveStates));
    DrawSpriteGroup(kSpritesAdditive, pass);
    dispatcher.FireChannel7(pass);
    return true;
}

bool BATTLESYSTEM::DarkeningPass(bool pass) {
    DrawLayer(3);
    const RenderStateSetter states(kDarkeningStates, Count(kDarkeningStates));
    DrawSpriteGroup(kSpritesDarkening, pass);
    dispatcher.FireChannel8(pass);
    return true;
}

void BATTLESYSTEM::ApplyCamera(const FRAMEMESSAGE& message) {
    // Makes the first sprite group of this frame rebuild the billboard lists for the new camera.
    billboardPass = 0;
    const float amplitude = TakeShake();
    if (amplitude != 0) {
        D3DXVECTOR3& last = Battle_DrawMemory().lastShake;
        // A new vector is taken on step 0 or when no time passes; other steps reuse the last one,
        // so the picture does not jump at each of them. The sum keeps an offset that was already
        // in shakeOffset.
        shakeOffset += message.stepIndex == 0 || message.stepLength == 0 ? NextShake(amplitude) : last;
    }
    if (shakeOffset == D3DXVECTOR3(0, 0, 0)) {
        fieldEnv.Apply();
        return;
    }
    const CameraParam& start = fieldEnv.Camera;
    D3DXMATRIX away, pitch, yaw, to;
    D3DXMatrixTranslation(&away, 0, 0, -start.Distance);
    D3DXMatrixRotationX(&pitch, start.Pitch);
    D3DXMatrixRotationY(&yaw, start.Yaw);
    D3DXMatrixTranslation(&to, start.LookAt.x, start.LookAt.y, start.LookAt.z);
    // Steps back along z, then tilts, turns and moves to the look-at point. Distance 10, pitch 30
    // degrees, yaw 0 and look-at (0, 1, 0) put the eye at about (0, 6, -8.66).
    const D3DXMATRIX place = away * pitch * yaw * to;
    const D3DXVECTOR3 origin(0, 0, 0);
    D3DXVECTOR3 eye;
    D3DXVec3TransformCoord(&eye, &origin, &place);
    // Only the target is shaken. The eye comes from the unshaken look-at point, so the view swings
    // about a fixed eye.
    const D3DXVECTOR3 target = start.LookAt + shakeOffset;
    const D3DXVECTOR3 up(0, 1, 0);
    D3D_SetCamera(&eye, &target, &up);
    // The offset counts for one frame; left in place, the sums above would let the camera drift.
    shakeOffset = D3DXVECTOR3(0, 0, 0);
    // This path does not go through fieldEnv.Apply, which would be given the unshaken camera, so
    // the other parts are applied one by one.
    fieldEnv.ApplyProjection();
    fieldEnv.ApplyLight();
    fieldEnv.ApplyAmbient();
    fieldEnv.ApplySpecular();
    fieldEnv.ApplyFog();
}

void BATTLESYSTEM::DrawDebugText() {
    dispatcher.FireChannel11();
    if (!debugOverlay[0]) return;
    const CameraParam& c = fieldEnv.Camera;
    log.Printf(2, 45, "Camera At(%7.3f,%7.3f,%7.3f) Axis:%7.3f Angle:%7.3f Dis:%7.3f", c.LookAt.x, c.LookAt.y,
               c.LookAt.z, c.Yaw * kDegreesPerRadian, c.Pitch * kDegreesPerRadian, c.Distance);
    const GRIDPOINT cell = cursor.GetCell();
    const D3DXVECTOR3 at = grid.GridToWorld3D(FloatTriple::FromIntTriple(cell), 0);
    log.Printf(2, 60, "Cursor Grid(%3d,%3d,%7.3f) World(%7.3f,%7.3f,%7.3f)", cell.x, cell.z, cell.level, at.x,
               at.y, at.z);
}

void BATTLESYSTEM::DrawDebugOverlay() {
    // Each press steps from off to the first flag, to both flags and back to off. KeyPressed is
    // asked last, so it is reached only while 29 or 157 is down.
    if ((KeyDown(29) || KeyDown(157)) && KeyPressed(20)) {
        if (!debugOverlay[0]) {
            debugOverlay[0] = true;
        } else if (!debugOverlay[1]) {
            debugOverlay[1] = true;
        } else {
            debugOverlay[0] = debugOverlay[1] = false;
        }
    }
    if (debugOverlay[0]) {
        IDirect3DDevice9* device = D3DApp->Device;
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        DrawDebugText();
        log.Draw();
    } else {
        // Text printed while the overlay is off is dropped here and does not pile up until it is
        // turned on.
        log.Clear();
    }
    // The text cursor back to (0, 80).
    log << "\xFFh0" << '\0' << "\xFFH80" << '\0' << std::flush;
}

bool BATTLESYSTEM::Draw(const FRAMEMESSAGE* message, D3DTexture* target) {
    if (!D3DApp || !D3DApp->Device) return true;
    IDirect3DDevice9* device = D3DApp->Device;
    if (!message || !message->drawEnabled) {
        D3DApp->SetTransform(D3DTS_WORLD, &Identity());
        return true;
    }
    if (spreadLayoutDirty) {
        // Cleared before the call, because SpreadUnits sets it again when a cell holds several
        // units. The layout is thus redone on each drawn frame while units share a cell.
        spreadLayoutDirty = false;
        SpreadUnits();
    }

    // GetRenderSurface hands over a reference, which is released after the surface is back in
    // place. The early returns lie above this line, so they have nothing to release.
    IDirect3DSurface9* kept = nullptr;
    GetRenderSurface(&kept);
    SetRenderTexture(target);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clearColor, 1.0f, 0);
    {
        const RenderStateSaver savedStates(kFrameSaved, Count(kFrameSaved));
        const SamplerStateSaver savedSamplers(kFrameSavedSamplers, Count(kFrameSavedSamplers));
        const RenderStateSetter states(kFrameStates, Count(kFrameStates));
        const TextureStageStateSetter stages(kFrameStages, Count(kFrameStages));
        const SamplerStateSetter samplers(kFrameSamplers, Count(kFrameSamplers));
        const MaterialGuard material(FrameMaterial());
        const TransformGuard world(D3DTS_WORLD, Identity());
        App_ApplyTextureFilters(0, 1, App_GetTextureFilterMin(), App_GetTextureFilterMag());
        BillExtend_CaptureCamera();

        // The camera comes first: channel 3 and view.Capture then run with this frame's view,
        // shake included.
        ApplyCamera(*message);
        dispatcher.FireChannel3();
        view.Capture();

        bool updatedHere = false;
        // If the effects were already updated elsewhere, neither the update nor Effect_EndFrame
        // runs here, and the flag is left to whoever set it. effectTime is emptied as it is taken,
        // so the same time is not passed on twice.
        if (!effectsUpdated) {
            effectsUpdated = updatedHere = true;
            const float t = static_cast<float>(effectTime);
            effectTime = 0;
            BattleSeam.Effect_BeginFrame();
            BattleSeam.Effect_UpdateAll(t);
        }

        if (fieldModel) {
            fieldModel->Draw(target, &fieldEnv, nullptr);
        } else {
            // Without a model nothing calls back, so the passes run here, unreflected, with
            // darkening before additive: light added last is not darkened again.
            DrawPass(0, false);
            DrawPass(1, false);
            DrawPass(3, false);
            DrawPass(2, false);
        }

        if (dispatcher.HasListeners(BTLCH_OVERLAY)) {
            const RenderStateSetter alpha(kAlphaStates, Count(kAlphaStates));
            const RenderStateScope fog({D3DRS_FOGENABLE, FALSE});
            dispatcher.FireChannel9();
        }
        {
            const RenderStateSetter flat(k2DStates, Count(k2DStates));
            const SamplerStateSetter point(k2DSamplers, Count(k2DSamplers));
            const MaterialGuard frameMaterial(FrameMaterial());
            dispatcher.FireChannel10();
        }
        if (effectsUpdated) {
            {
                // Cut-ins, screen flashes and floating numbers fade through
                // every alpha: the alpha test would cut their fades short.
                const RenderStateSetter alpha(kAlphaStates, Count(kAlphaStates));
                const RenderStateScope noAlphaTest({D3DRS_ALPHATESTENABLE, FALSE});
                DrawLayer(5);
            }
            if (updatedHere) {
                effectsUpdated = false;
                BattleSeam.Effect_EndFrame();
            }
        }
        if (!endFlag) BattleSeam.BtlThinkDraw();
        DrawDebugOverlay();

        // The device keeps a reference to whatever is bound, so textures and buffers of this frame
        // are let go here.
        device->SetTexture(0, nullptr);
        device->SetTexture(1, nullptr);
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetStreamSource(1, nullptr, 0, 0);
        device->SetIndices(nullptr);
        SetRenderSurface(kept);
        if (kept) kept->Release();
    }
    // The world guard has put the older matrix back by now; identity is set after it, as on the
    // path that draws nothing.
    D3DApp->SetTransform(D3DTS_WORLD, &Identity());
    return true;
}

// ---- Spreading units that share a cell.

void BATTLESYSTEM::SpreadUnits() {
    std::vector<BTLUNIT*>& onCell = spreadUnits;
    for (int32_t z = 0; z < grid.GetHeight(); ++z) {
        for (int32_t x = 0; x < grid.GetWidth(); ++x) {
            const GRIDCELL* cell = grid.GetCell(x, z);
            if (!cell) continue;
            onCell.clear();
            for (BTLOBJECT* piece : cell->units) {
                if (!piece || piece->GetKind() != BTLOBJECT_UNIT || !piece->IsAlive()) continue;
                auto* unit = static_cast<BTLUNIT*>(piece);
                // Held units take no part and keep the display offset they have.
                if (unit->GetHoldCount() > 0) continue;
                onCell.push_back(unit);
            }
            if (onCell.empty()) continue;
            if (onCell.size() == 1) {
                // Brings a unit back to its true place once the others have left its cell.
                onCell[0]->SetDisplayOffset(FloatTriple{0, 0, 0});
                continue;
            }
            spreadLayoutDirty = true;
            SpreadCell(onCell);
        }
    }
}

void BATTLESYSTEM::SpreadCell(const std::vector<BTLUNIT*>& onCell) {
    std::vector<SPREADELEMENT>& layout = spreadLayout;
    layout.clear();
    for (BTLUNIT* unit : onCell) {
        SPREADELEMENT e{};
        e.unit = unit;
        e.position = unit->GetPosition();
        e.flat = D3DXVECTOR3(e.position.x, e.position.level, e.position.z);
        layout.push_back(e);
    }
    D3DXVECTOR3 centre;
    // Two units need only their midpoint; from three on, the centre of a bounding sphere is used.
    // Its height is dropped below, since spreading happens on the board plane only.
    if (layout.size() == 2) {
        centre = (layout[0].flat + layout[1].flat) / 2;
    } else {
        float radius = 0;
        spreadPoints.clear();
        for (const SPREADELEMENT& e : layout)
            spreadPoints.push_back(e.flat);
        D3DXComputeBoundingSphere(spreadPoints.data(), static_cast<DWORD>(spreadPoints.size()),
                                  sizeof(D3DXVECTOR3), &centre, &radius);
    }
    centre.y = 0;

    const float n = static_cast<float>(layout.size());
    int votes[2] = {0, 0};
    for (SPREADELEMENT& e : layout) {
        const D3DXVECTOR3 d = e.flat - centre;
        const D3DXVECTOR3 flat(d.x, 0, d.z);
        D3DXVECTOR3 hel;
        Math_VectorToHeadingElevation(&hel, &flat);
        const float heading = hel.x, length = hel.z;
        // A unit exactly on the centre has no heading to turn from. One that takes no part casts
        // no vote and keeps its offset, but still counts in n.
        if (!(length > 0 && length < kSpreadRadius)) {
            e.takesPart = false;
            continue;
        }
        e.takesPart = true;
        // The turn falls from pi / n near the centre to 0 at the circle. Two units at x 2.4 and
        // 2.6 on one row have length 0.1, so each turns by (pi / 2) * 0.2 * 3.33, or 60 degrees,
        // and lands 0.3 from x 2.5.
        const float turn = (kPi / n) * (kSpreadRadius - length) * 3.3333333f;
        const FloatTriple offset = e.unit->GetDisplayOffset();
        // Votes go by where the unit is shown now, offset included, so the layout tends to stay on
        // the side it already took.
        const D3DXVECTOR2 shown(e.position.x + offset.x, e.position.z + offset.z);
        float distance[2];
        for (int k = 0; k < 2; ++k) {
            D3DXVECTOR3 step;
            Math_HeadingElevationToVector(&step, k == 0 ? heading + turn : heading - turn, 0, kSpreadRadius);
            e.candidate[k] = D3DXVECTOR3(centre.x + step.x, e.position.level, centre.z + step.z);
            const D3DXVECTOR2 to(e.candidate[k].x - shown.x, e.candidate[k].z - shown.y);
            distance[k] = D3DXVec2Length(&to);
        }
        if (distance[0] < distance[1])
            ++votes[0];
        else if (distance[0] > distance[1])
            ++votes[1];
    }
    int chosen;
    if (votes[0] != votes[1]) {
        chosen = votes[0] > votes[1] ? 0 : 1;
    } else {
        // All units turn the same way round, or they could meet on the circle. On equal votes the
        // counter alternates: from 0, the first tie chooses 1 and the next 0.
        chosen = (++Battle_DrawMemory().spreadTies & 1) ? 1 : 0;
    }
    for (const SPREADELEMENT& e : layout) {
        if (!e.takesPart) continue;
        const D3DXVECTOR3& c = e.candidate[chosen];
        e.unit->SetDisplayOffset(FloatTriple{c.x - e.position.x, c.z - e.position.z, 0});
    }
}
