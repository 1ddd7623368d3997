/*
 * Runs the sky beam and space stone finishers that follow the intros of numbers 50 and 70. Each
 * constructor starts a camera script and sets the field light, and Update then drives everything
 * from the elapsed time, through marks crossed once and emitters that count how many items a step
 * owes. The sky beam also carries state between its steps: BeamArrives makes the ribbon that
 * Descend feeds, and boltCount limits the closing bursts. The CFinisher base gives back camera and
 * light at the end.
 */
#include "effect/catalogue/FinisherTimelines.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/catalogue/LightFlash.h"
#include "effect/catalogue/MeshStrikes.h"
#include "effect/catalogue/SecondFamily.h"
#include "effect/catalogue/SmallEffects.h"
#include "effect/catalogue/SparkGeysers.h"
#include "effect/catalogue/SpawnRecipes.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectLoad.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectServices.h"
#include "effect/framework/EffectTrack.h"
#include "effect/framework/Lightning.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/Math3D.h"

namespace {

const D3DXVECTOR3 Up(0, 1, 0);
constexpr D3DCOLOR BeamColour = 0xFF8C78FF;  // (255, 140, 120, 255)
constexpr D3DCOLOR BlueGlow = 0xFF6464C8;    // (255, 100, 100, 200)
constexpr D3DCOLOR VioletSpark = 0xFF643296; // (255, 100, 50, 150)
constexpr float Sixtieth = 1.0f / 60.0f;

// The beam's glow: a billboard of no group that the ribbon owns, runs on the
// ribbon's clock and draws at its newest point.
class CRibbonGlow : public CEffect {
  public:
    explicit CRibbonGlow(CBillboard* billboard) : CEffect(2, 0.0f, false), billboard(billboard) {}
    ~CRibbonGlow() override { delete billboard; }
    bool Update(float dt) override {
        // No group steps this billboard, so its time is set here, before Update works from it. Its
        // result is passed on, and the glow ends when the billboard does.
        billboard->elapsed = elapsed;
        return billboard->Update(dt);
    }
    bool Draw() override { return billboard->DrawSingle(); }
    // Static so that it fits the ribbon's plain function pointer. The cast holds only because
    // BeamArrives pairs this function with an effect from MakeRibbonGlow.
    static void Place(CEffect* glow, const D3DXVECTOR3& point) {
        CBillboard* b = static_cast<CRibbonGlow*>(glow)->billboard;
        b->base.position = b->current.position = point;
    }

    CBillboard* billboard;
};

// Returns null when either allocation fails. The billboard belongs to the glow only once the glow
// exists; until then it has to be deleted here.
CRibbonGlow* MakeRibbonGlow(const D3DXVECTOR3& at) {
    auto* billboard = new (std::nothrow)
        CBillboard(BillboardDesc(at, D3DXVECTOR2(30, 30), 0, BeamColour, UVRect{0, 0, 1, 1}), 3.5f, 2);
    if (!billboard) return nullptr;
    Effect_LoadTexture(&billboard->texture, "ball_03");
    Spawn_Envelope(billboard, 0.0f, 0.85f);
    auto* glow = new (std::nothrow) CRibbonGlow(billboard);
    if (!glow) delete billboard;
    return glow;
}

// The rotation that turns the up axis onto the camera's viewing direction.
D3DXMATRIX UpOntoView() {
    D3DXMATRIX r;
    D3DXMatrixIdentity(&r);
    if (!D3DApp) return r;
    const D3DXVECTOR3 view = D3DApp->LookAt - D3DApp->Eye;
    // With the eye on the look-at point there is no direction to normalise, so the identity stays
    // and directions remain level.
    if (D3DXVec3Length(&view) > 0) {
        D3DXVECTOR3 unit;
        D3DXVec3Normalize(&unit, &view);
        Math_MatrixRotationBetween(&r, &Up, &unit);
    }
    return r;
}

} // namespace

// ---- Sky beam ---------------------------------------------------------------------

CSkyBeamFinisher::CSkyBeamFinisher(const D3DXVECTOR3& centre_) : CFinisher(6), centre(centre_) {
    EffectCamera_PlayScript(50, centre, scale, cameraHeight, 0);
    // The base destructor brings the light back to 1.0 over its default one second, so nothing
    // here has to undo this.
    Finisher_FieldLight(0.3f, 0.5f);
    Effect_PlaySound("ef077b");
}

void CSkyBeamFinisher::Vortex() {
    DarkVortex_Launch(4.0f, SkyPoint(), 30 * scale);
    ShakeBattleCamera(4.0, 0.5f);
    Catalogue_Sounds({"ef075", "ef077b", "ef940"});
}

// Lays down only the ribbon's first point, at the sky; Descend adds the rest. A missing glow or
// ribbon leaves the other parts of the scene running.
void CSkyBeamFinisher::BeamArrives() {
    const D3DXVECTOR3 sky = SkyPoint();
    if (auto* ribbon = new (std::nothrow) CTrailRibbon(BeamColour, 8.5f * scale, 2.0f, false)) {
        ribbon->LoadTexture("beam_03");
        ribbon->AddPoint(sky);
        ribbon->attached = MakeRibbonGlow(sky);
        if (ribbon->attached) ribbon->placeAttached = &CRibbonGlow::Place;
        // Kept as a handle because the ribbon is a separate effect that can end before the
        // finisher; Descend asks for it again at each step.
        beam = EffectHandle<CTrailRibbon>(ribbon);
    }
    for (int i = 0; i < 2; ++i) {
        auto* floor = new (std::nothrow) CBillboardWorld(
            BillboardDesc(centre, D3DXVECTOR2(30, 30), 0, BeamColour, UVRect{0, 0, 1, 1}), 3.5f, 2, 0, Up, 0);
        if (CBillboard* added = Spawn_Add("ball_03", floor)) Spawn_Envelope(added, 0.8f, 0.85f);
    }
    // The bolts stand 15 degrees (0.2617994 radians) apart, from 0 for k = 0 to 285 for k = 19,
    // and each runs straight down from the full height to the centre's level.
    for (int k = 0; k < 20; ++k) {
        const D3DXVECTOR3 d = Vec3FromAngles(static_cast<float>(k) * 0.2617994f, 0) * 10 * scale;
        TravellingBolt_Launch(2.0f, 0.3f, centre + d + D3DXVECTOR3(0, height, 0),
                              centre + d + D3DXVECTOR3(0, height / 2, 0), centre + d, 1.2f * scale, true,
                              10 * scale, 40);
    }
    SpawnGrowingBillboard("circle_11", 0.7f, sky, D3DXVECTOR2(60 * scale, 60 * scale), BlueGlow, 2);
    ShakeBattleCamera(0.5, 1.5f);
    Catalogue_Sounds({"ef930", "ef931", "ef933", "ef077b"});
}

void CSkyBeamFinisher::Flare() {
    SpawnGrowingBillboard("circle_11", 0.7f, centre, D3DXVECTOR2(70 * scale, 70 * scale), BlueGlow, 2);
    SpawnGrowingGroundQuad("circle_11", 0.7f, centre, D3DXVECTOR2(80 * scale, 80 * scale), BlueGlow, 2);
    ShakeBattleCamera(3.0, 2.0f);
    Catalogue_Sounds({"ef146b", "ef153", "ef931", "ef803"});
}

void CSkyBeamFinisher::Descend(float dt) {
    CTrailRibbon* ribbon = beam.Get();
    // Tests where the step began, so the step that crosses 5.5 s still brings the beam down to the
    // centre.
    if (!ribbon || !(elapsed - dt < 5.5f)) return;
    // Each point where the head was at its own moment of the step, so a long
    // step lays the beam down as a short one does.
    const int32_t points = EmitCountThisFrame(Sixtieth, elapsed, dt);
    for (int32_t i = 0; i < points; ++i) {
        const float t = Spawn_EmitMoment(Sixtieth, elapsed, dt, i);
        // The head falls the whole height in 1.5 s: at t = 4 sink is 0, at 4.75 it is 0.5 and at
        // 5.5 it is 1, level with the centre. A long last step may go past that, but the cap stops
        // it a fifth of the height below.
        const float sink = std::min(1.2f, (t - 4) * 0.6666667f);
        ribbon->AddPoint(centre + D3DXVECTOR3(0, height * (1 - sink), 0));
    }
}

void CSkyBeamFinisher::BoltBursts(float dt) {
    if (!(elapsed > 5.5f)) return;
    // Time counts from 5.5 s, so twenty bursts at 0.05 s take about a second. A long step can owe
    // several at once, hence the limit inside the loop as well as in Update.
    const int32_t bursts = EmitCountThisFrame(0.05, elapsed - 5.5f, dt);
    if (bursts <= 0) return;
    const D3DXMATRIX turn = UpOntoView();
    for (int32_t b = 0; b < bursts && boltCount < 20; ++b) {
        const float r = RandRange(50, 80) * scale;
        for (int j = 0; j < 2; ++j) {
            D3DXVECTOR3 m;
            // A level direction turned by the view rotation lies across the line of sight, so the
            // bolts spread over the screen instead of along the ground. Turning keeps the length,
            // so each bolt is r long.
            const D3DXVECTOR3 flat = RandDirectionXZ() * r;
            D3DXVec3TransformNormal(&m, &flat, &turn);
            const float width = RandRange(0.8f, 1.2f) * scale * (j == 1 ? 3.0f : 1.0f);
            if (CJitterBolt* bolt =
                    JitterBolt_Launch(0.7f, centre, centre + m / 2, centre + m, width, true, 0, 0)) {
                bolt->taperedEnds = 1;
                bolt->depthTest = 0;
            }
        }
        // Two violet sparks, then four blue ones; every even one is half size, 5 to 10 times the
        // scale instead of 10 to 20.
        for (int i = 0; i < 6; ++i) {
            float half = RandRange(10, 20) * scale;
            if (i % 2 == 0) half /= 2;
            const D3DCOLOR colour = i < 2 ? VioletSpark : BlueGlow;
            if (CBillboard* twinkle = SpawnTwinkle("ball_02", RandRange(0.5f, 0.8f), centre, half,
                                                   RandRange(0.4f, 0.7f) * r, colour, FlickerEase))
                twinkle->depthTest = 0;
        }
        ++boltCount;
    }
}

bool CSkyBeamFinisher::Update(float dt) {
    // One timed block a frame at most, the first crossed.
    if (CrossedThisFrame(1.0f, elapsed, dt))
        Vortex();
    else if (CrossedThisFrame(3.0f, elapsed, dt))
        Effect_PlaySound("ef077b");
    else if (CrossedThisFrame(4.0f, elapsed, dt))
        BeamArrives();
    else if (CrossedThisFrame(4.5f, elapsed, dt))
        LightFlash(1, 1, 1, centre, LightFlash_Colour(BlueGlow), 70 * scale);
    else if (CrossedThisFrame(5.5f, elapsed, dt))
        Flare();
    // Comes after the timed blocks so that a ribbon made in this step gets its first points at
    // once.
    Descend(dt);
    if (boltCount < 20) BoltBursts(dt);
    return elapsed < SKY_BEAM_FINISHER_END;
}

// ---- Space stones -------------------------------------------------------------------

CSpaceStoneFinisher::CSpaceStoneFinisher(const D3DXVECTOR3& centre_)
    : CFinisher(6), centre(centre_), groundPlane{0, 1, 0, -centre_.y} {
    EffectCamera_PlayScript(70, centre, scale, 0, 0);
    // The intro left the light at 0.3, so here the field brightens to half.
    Finisher_FieldLight(0.5f, 0.5f);
    LightFlash(0.5f, 6.5f, 0.5f, centre, LightFlash_Colour(0xFFC86432), 67.5f);
}

void CSpaceStoneFinisher::Stone() {
    const float life = RandRange(0.8f, 1.2f) * 3;
    const float w = RandRange(1.2f, 1.8f);
    const float c = RandRange(0.7f, 1.4f);
    // Taller stones start deeper. With w = 1.8 and c = 1.4 the start is 56.7 below the centre and
    // the rise 169.2; since the depth is added to the rise, every stone ends 112.5 above the
    // centre.
    const float below = c * w * 22.5f;
    // The square root spreads the stones evenly over the disc of radius 45; without it they would
    // crowd the middle. A draw of 0.25 gives radius 22.5, which encloses a quarter of the area.
    const D3DXVECTOR3 start =
        centre + RandDirectionXZ() * std::sqrt(RandUnit()) * 45 - D3DXVECTOR3(0, below, 0);
    // CFinisherIntro loads these same two names ahead for number 70, so a change of mesh has to be
    // made there too.
    const char* mesh = RandBelow(2) == 0 ? "space_stone01" : "space_stone02";
    // Registered at once; the manager owns it.
    (void)new (std::nothrow) CRisingStone(mesh, life, D3DXVECTOR3(w, c * w, w), start, below + 112.5f,
                                          RandRange(-3.7699113f, 3.7699113f), groundPlane);
    ShakeBattleCamera(3.0, 2.0f);
    Effect_PlaySound(RandBelow(2) == 0 ? "ef073" : "ef060");
}

// The counter's lowest bit flips the pillar's last argument from one call to the next. The sheet
// explosions scatter to radius 54, a little beyond the stones' 45.
void CSpaceStoneFinisher::Blasts() {
    SpawnImpactPillar(RandRange(0.5f, 0.9f), centre + RandInDiscXZ(45), RandRange(0.2f, 0.4f) * 45,
                      RandRange(0.4f, 0.8f) * 45, (counter & 1) != 0);
    for (int i = 0; i < 3; ++i)
        SpawnSheetExplosion(1.0f, centre + RandDirectionXZ() * std::sqrt(RandUnit()) * 54,
                            RandRange(0.2f, 0.4f) * 45, 1);
    Effect_PlaySound(RandBelow(2) == 0 ? "ef061" : "ef803");
    ++counter;
}

bool CSpaceStoneFinisher::Update(float dt) {
    if (elapsed < SPACE_STONE_RAIN_END)
        for (int32_t n = EmitCountThisFrame(0.03, elapsed, dt); n > 0; --n)
            Stone();
    // Blasts begin once the first stones have been rising for a while, and come ten to the second
    // until 6 s.
    if (elapsed >= 1.65f && elapsed < 6.0f)
        for (int32_t n = EmitCountThisFrame(0.1, elapsed, dt); n > 0; --n)
            Blasts();
    // Judged by the start of the step, unlike the two emitters above; with a 2 s interval the
    // sounds at 4 s are still played and those at 6 s are not.
    if (elapsed - dt < 4.5f)
        for (int32_t n = EmitCountThisFrame(2.0, elapsed, dt); n > 0; --n)
            Catalogue_Sounds({"ef077b", "ef147", "ef148"});
    return elapsed < SPACE_STONE_FINISHER_END;
}

// ---- Launchers -------------------------------------------------------------------

CEffect* SkyBeamFinisher_Launch(const D3DXVECTOR3& centre) {
    // On null the intro does not count as handed over and restores the field light itself.
    return new (std::nothrow) CSkyBeamFinisher(centre);
}

CEffect* SpaceStoneFinisher_Launch(const D3DXVECTOR3& centre) {
    return new (std::nothrow) CSpaceStoneFinisher(centre);
}

// An intro copies its follow-up when it is launched, so this has to run before any intro of 50 or
// 70; otherwise that intro ends with no finisher.
void FinisherTimelines_Register() {
    FinisherIntro_SetFollowUp(50, SkyBeamFinisher_Launch);
    FinisherIntro_SetFollowUp(70, SpaceStoneFinisher_Launch);
}
