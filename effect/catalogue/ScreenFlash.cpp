/*
 * Fills the viewport with a fading colour, steers a running unit sprite, and passes three effect
 * numbers on to other launchers. Both effect classes work from the elapsed time of their base:
 * Update decides whether the effect lives on, while FillColour and PositionAt compute the current
 * colour and place from that time and store nothing. ScreenFlash_Launch sets the flash's alpha
 * track after construction, so a flash made directly has no fade set. The sprite is loaded in its
 * constructor, and Update ends the effect when that load gave nothing.
 */
#include "effect/catalogue/ScreenFlash.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/ScopedStates.h"
#include "engine/app/App.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DApplication.h"
#include "sprite/Billboard.h"
#include "sprite/DeviceGuards.h"

// ---- Screen flash -------------------------------------------------------------

CScreenFlash::CScreenFlash(float duration_, D3DCOLOR colour_, int32_t blendMode_)
    : CEffect(5, 0.0f, true), duration(duration_), colour(colour_),
      colourAlpha(static_cast<int32_t>(colour_ >> 24)), blendMode(blendMode_) {}

bool CScreenFlash::Update(float) {
    return elapsed < duration;
}

// The alpha track scales the colour's own alpha byte. Mode 3 also scales red, green and blue,
// because its blend factors read the colour and ignore alpha. With colour 0x80FF8000 and a track
// value of 0.5, e is 64 and mode 3 returns 0x40402000; the other modes return 0x40FF8000.
D3DCOLOR CScreenFlash::FillColour() const {
    const float one = 1.0f;
    float a = one;
    alphaTrack.Evaluate(&a, &one, elapsed, duration);
    const float scaled = a * static_cast<float>(colourAlpha);
    // std::clamp lets NaN through, and casting that to an integer is undefined, so a value that is
    // not finite becomes alpha 0 first.
    const uint32_t e = std::isfinite(scaled) ? static_cast<uint32_t>(std::clamp(scaled, 0.0f, 255.0f)) : 0u;
    D3DCOLOR rgb = colour & 0x00FFFFFF;
    if (blendMode == 3) {
        const uint32_t r = (rgb >> 16 & 0xFF) * e / 255, g = (rgb >> 8 & 0xFF) * e / 255,
                       b = (rgb & 0xFF) * e / 255;
        rgb = r << 16 | g << 8 | b;
    }
    return e << 24 | rgb;
}

bool CScreenFlash::Draw() {
    if (!D3DApp || !D3DApp->Device) return true;
    const D3DCOLOR fill = FillColour();
    DWORD source = D3DBLEND_SRCALPHA, destination = D3DBLEND_INVSRCALPHA;
    if (blendMode == 2) {
        destination = D3DBLEND_ONE;
    } else if (blendMode == 3) {
        // The result is screen x (1 - colour): black leaves the screen as it is and white turns it
        // black.
        source = D3DBLEND_ZERO;
        destination = D3DBLEND_INVSRCCOLOR;
    }
    const ScopedTextureStageState op(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    const ScopedRenderState blend(D3DRS_ALPHABLENDENABLE, TRUE);
    const ScopedRenderState src(D3DRS_SRCBLEND, source);
    const ScopedRenderState dst(D3DRS_DESTBLEND, destination);
    const ScopedRenderState z(D3DRS_ZENABLE, FALSE);
    const ScopedRenderState zWrite(D3DRS_ZWRITEENABLE, FALSE);
    // The whole viewport, whatever the screen's size.
    D3DVIEWPORT9 vp{};
    RECT r{0, 0, ScreenWidth, ScreenHeight};
    if (SUCCEEDED(D3DApp->Device->GetViewport(&vp)))
        r = RECT{static_cast<LONG>(vp.X), static_cast<LONG>(vp.Y), static_cast<LONG>(vp.X + vp.Width),
                 static_cast<LONG>(vp.Y + vp.Height)};
    D3D_ColorFillRect(&r, fill);
    return true;
}

CScreenFlash* ScreenFlash_Launch(float duration, float fadeIn, float fadeOut, D3DCOLOR colour,
                                 int32_t blendMode) {
    auto* flash = new (std::nothrow) CScreenFlash(duration, colour, blendMode);
    if (flash) flash->alphaTrack.SetFloatPair(fadeIn, fadeOut, Ease_Linear, &Track_EnvelopeFloat);
    return flash;
}

// ---- Character sprite -------------------------------------------------------------

CCharacterSprite::CCharacterSprite(int32_t character, float runTime_, float leaveTime_,
                                   const D3DXVECTOR3& start_, const D3DXVECTOR3& turnPoint_,
                                   const D3DXVECTOR3& goal_, float hopHeight_, float spriteScale,
                                   float angle_)
    : CEffect(6, 0.0f, true), runTime(runTime_), leaveTime(leaveTime_), start(start_), turnPoint(turnPoint_),
      goal(goal_), hopHeight(hopHeight_), secondHopAt(RandUnit()), laps(RandRange(1.0f, 3.0f)),
      angle(angle_) {
    char name[32];
    std::snprintf(name, sizeof name, "unit\\ch%03d", character);
    {
        const TextureScaleGuard scale(TEXTURE_SCALE_CHAR, 1);
        const char* path = File_MakePath(PATH_SPRITE, name);
        sprite = path && *path ? Billboard_Load(new (std::nothrow) Billboard, path, -1) : nullptr;
    }
    if (!sprite) return;
    sprite->SetAnime(RandBelow(2) ? "cast1_3a" : "cast1_1a", 67, 0);
    sprite->SetMirrorX(RandBelow(2) != 0);
    sprite->SetWorldPosition(start + D3DXVECTOR3(0, 0.2f, 0));
    sprite->SetScale(3 * spriteScale);
    sprite->SetVisible(true);
    sprite->SetPlaying(true);
}

CCharacterSprite::~CCharacterSprite() {
    if (sprite) sprite->Destroy();
}

D3DXVECTOR3 CCharacterSprite::PositionAt(float e) const {
    const float p = runTime > 0 ? std::min(1.0f, e / runTime) : 1.0f;
    const float x = p * laps;
    // The fraction restarts at each whole lap: 2 laps at p = 0.75 give x = 1.5 and a fraction of
    // 0.5, halfway through the second lap.
    const float m = Ease_Triangle(x - std::floor(x));
    D3DXVECTOR3 position = start + (turnPoint - start) * m;
    float r = 0;
    // A hop takes a fifth of the run: with secondHopAt 0.6, p = 0.7 gives r = 0.5. Below p = 0.2
    // the first hop's branch wins, even if secondHopAt was drawn lower.
    if (p < 0.2f)
        r = p * 5;
    else if (p >= secondHopAt)
        r = (p - secondHopAt) * 5;
    r = std::clamp(r, 0.0f, 1.0f);
    // The upper bound is kept at 0 or more because std::clamp needs ordered limits; a negative hop
    // height thus gives no hop.
    position.y += std::clamp(Ease_SqrtTriangle(r) * hopHeight, 0.0f, std::max(hopHeight, 0.0f));
    if (e > runTime) {
        // Interpolates from the held end of the run, hop included, so q = 1 lands on the goal. Run
        // 4, leave 2 and e = 5 give q = 0.5.
        const float q = leaveTime > 0 ? std::min(1.0f, (e - runTime) / leaveTime) : 1.0f;
        position += (goal - position) * q;
    }
    return position;
}

bool CCharacterSprite::Update(float) {
    if (!sprite) return false;
    sprite->SetWorldPosition(PositionAt(elapsed) + D3DXVECTOR3(0, 0.2f, 0));
    return elapsed < runTime + leaveTime;
}

float ScreenWidthScale() {
    return static_cast<float>(ScreenWidth) * 0.00125f;
}

// ---- Forwarded numbers -------------------------------------------------------------

namespace {

// The launcher of another number with the point, an upward direction and a
// fixed size; nothing until that number has one.
CEffect* Forward(int32_t number, const EffectLaunch& l, float size, bool upward) {
    // Looked up at launch time, so 86-88 can be registered before their targets.
    const EffectLauncher launcher = Effect_GetLauncher(number);
    if (!launcher) return nullptr;
    EffectLaunch forwarded = l;
    forwarded.number = number;
    forwarded.form = Effect_FormOf(number);
    forwarded.scale = size;
    forwarded.hasConstant = true;
    forwarded.flag = 0;
    if (upward) forwarded.direction = D3DXVECTOR3(0, 1, 0);
    return launcher(forwarded);
}

CEffect* Launch86(const EffectLaunch& l) {
    return Forward(130, l, 10, true);
}
CEffect* Launch87(const EffectLaunch& l) {
    return Forward(129, l, 17, true);
}
CEffect* Launch88(const EffectLaunch& l) {
    return Forward(116, l, 1.0f, false);
}

} // namespace

void ScreenFlash_Register() {
    Effect_RegisterLauncher(86, Launch86);
    Effect_RegisterLauncher(87, Launch87);
    Effect_RegisterLauncher(88, Launch88);
}
