/*
 * Runs a finisher as a small state machine: Update hands each step to the method for the current
 * phase, and that method moves phase on and restarts elapsed when its time is up. Spawned pieces
 * have lifetimes of their own, so rays and bolts made late in one phase play on into the next.
 * Each steady stream has its own slot of carry, used in one phase only, so no slot needs a reset
 * when the phase changes. Single events wait for the phase clock to cross a set moment.
 */
#include "effect/catalogue/SkyfallStorm.h"

#include <new>

#include "effect/catalogue/ControllerKit.h"
#include "effect/catalogue/SecondFamily.h"
#include "effect/catalogue/SecondSpawners.h"
#include "effect/catalogue/SparkProjectiles.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectRandom.h"
#include "effect/framework/EffectTrack.h"
#include "field/BoardMesh.h"

namespace {

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;

// The four rings of swirl arcs: start angle, turn, start and end half size,
// colour.
struct SwirlRing {
    // Angles are in radians. Gather subtracts turn from the start angle, so a positive turn lowers
    // the angle.
    float base, turn, from, to;
    D3DCOLOR colour;
};
// Each entry becomes four arcs a quarter turn apart. The last base, 270 degrees, is a whole number
// of quarter turns, so its arcs start at the same angles as the first ring's; only size, turn and
// colour set them apart.
constexpr SwirlRing Swirls[4] = {
    {0, 0.6f * Pi, 10, 14.5f, Kit_Argb(255, 40, 20, 60)},
    {0.45f * Pi, 0.5f * Pi, 8, 13, Kit_Argb(255, 20, 20, 80)},
    {0.9f * Pi, 0.4f * Pi, 7, 13.5f, Kit_Argb(255, 40, 20, 60)},
    {1.5f * Pi, 0.35f * Pi, 7, 14.5f, Kit_Argb(255, 20, 20, 80)},
};

// Half the sparks are red, half violet.
D3DCOLOR SparkColour() {
    return RandBelow(2) != 0 ? Kit_Argb(255, 50, 50, 200) : Kit_Argb(255, 100, 50, 150);
}

} // namespace

// The camera script gets the length of the whole storm, 8.75 s, which is the sum of the four phase
// ends: 2.4 + 2.0 + 2.5 + 1.85. Change one of them and the total must follow, or the camera and
// the phases drift apart.
CSkyfallStorm::CSkyfallStorm(const D3DXVECTOR3& centre_, bool playSounds_)
    : CFinisher(6, 0.8f), centre(centre_), playSounds(playSounds_ ? 1 : 0) {
    EffectCamera_PlayScript(184, centre, scale, 0, SKYFALL_STORM_END);
    Finisher_FieldLight(0.4f, 0.4f);
    if (playSounds) Catalogue_Sounds({"ef045z", "ef077"});
}

// Returns false only when the tube cannot be made, and Update passes that on, which ends the
// storm.
bool CSkyfallStorm::Gather(float dt) {
    const float e = elapsed;
    const D3DXVECTOR3 C = centre + D3DXVECTOR3(0, 6.5f, 0);
    // One-time set pieces, made when the clock passes 1.0. They live 2.3 s, so they are still on
    // screen for most of the rising phase.
    if (CrossedThisFrame(1.0f, e, dt)) {
        if (playSounds) Catalogue_Sounds({"ef075", "ef374"});
        for (const SwirlRing& ring : Swirls)
            for (int q = 0; q < 4; ++q) {
                // For the second ring and q = 2 this gives 180 + 81 = 261 degrees, and the arc
                // ends 90 degrees lower, at 171.
                const float a = static_cast<float>(q) * Pi / 2 + ring.base;
                Kit_Screen("wind_0",
                           Kit_Desc(C, ring.from, ring.from, a, ring.colour, D3DXVECTOR2(0, 0),
                                    UVRect{0.5f, 0, 1, 0.5f}),
                           2.3f)
                    .SizeTo(ring.to, ring.to, Ease_Linear)
                    .TurnTo(a - ring.turn)
                    .Envelope(0.2f, 0.65f)
                    .DepthTest(false);
            }
        KitShape flat =
            Kit_Tube(ShapeDesc(C, D3DXVECTOR3(10, 0, 10), 0, Kit_Argb(255, 80, 20, 20), UVRect{0, 0, 8, 1}),
                     2.3f, 16, 1, 0.5f, 1.0f, "effect24");
        if (!flat) return false;
        flat.ScaleTo(D3DXVECTOR3(16, 0, 16), Ease_Linear).Envelope(0.2f, 0.7f).DepthTest(false);
        // The ring's picture runs round it.
        flat.get()->uvTrack.Set(UVRect{0.2f, 0, 0.2f, 0}, Ease_Linear, &Track_Offset<UVRect>);
        flat.get()->faceCamera = 1;
        SpawnGrowingFlare("circle_18", C, 2.3f, 18, Kit_Argb(255, 80, 20, 20), 2, Ease_Sqrt);
        SpawnGrowingFlare("circle_18", C, 2.3f, 14, Kit_Argb(255, 40, 20, 60), 2, Ease_Sqrt);
        SpawnGrowingFlare("circle_18", C, 2.3f, 10, Kit_Argb(255, 20, 20, 80), 2, Ease_Sqrt);
        Kit_Screen("circle_02", Kit_Desc(C, 10, 0, Kit_Argb(255, 95, 190, 255)), 2.3f, 1)
            .SizeTo(12, 12, Ease_Linear)
            .Envelope(0.2f, 0.7f)
            .DepthTest(false);
    }
    if (e < 1.5f) {
        // At one ray per 0.025 s over 1.5 s, about 60 rays are made whatever the frame rate. The
        // last of them fade before or shortly after the phase ends at 2.4.
        for (uint32_t n = EmitCountWithCarry(0.025f, 1.5f, e, dt, &carry[0]); n > 0; --n) {
            const float life = RandRange(0.9f, 1.2f);
            const float width = RandRange(0.7f, 1.0f);
            const float length = RandRange(2, 3);
            const float rotation = RandTo(TwoPi);
            const float pivot = RandRange(1.8f, 2.4f);
            SpawnSparkRay(C, life, width, length, rotation, pivot, SparkColour());
        }
    }
    if (e >= SKYFALL_GATHER_END) {
        phase = 1;
        elapsed = 0;
        ShakeBattleCamera(2.2, 0.65f);
        if (playSounds) Catalogue_Sound("ef148");
    }
    return true;
}

// Returns false only when a closing ring's tube cannot be made; otherwise the phase runs its 2
// seconds and moves on.
bool CSkyfallStorm::Rise(float dt) {
    const float e = elapsed, s = scale;
    const float L = SKYFALL_RISE_END;
    if (playSounds) {
        // The count is only tested against zero, so a long frame that owes several sounds plays
        // one instead of stacking them.
        if (EmitCountWithCarry(0.1f, L, e, dt, &carry[1]) != 0) Catalogue_Sound("ef70z");
        if (EmitCountWithCarry(0.17f, L, e, dt, &carry[2]) != 0) Catalogue_Sound("ef359");
    }
    // Each pass makes one bolt and one thin streak at separately drawn spots within 13 of the
    // centre, about 133 pairs in the 2 seconds.
    for (uint32_t n = EmitCountWithCarry(0.015f, L, e, dt, &carry[3]); n > 0; --n) {
        // A bolt that shoots up ever faster from just above the ground.
        D3DXVECTOR3 p = centre + RandInDiscXZ(13);
        p.y += RandTo(3.5f);
        const D3DXVECTOR3 top = p + D3DXVECTOR3(0, RandRange(45, 60), 0);
        const float life = RandRange(1.2f, 1.4f);
        const float width = RandRange(2.5f, 4) * s;
        const D3DCOLOR colour = RandBelow(2) != 0 ? Kit_Argb(255, 20, 20, 80) : Kit_Argb(255, 40, 20, 60);
        SpawnSparkBolt(p, top, life, width, width, colour, Ease_Square);
        const D3DXVECTOR3 r = centre + RandInDiscXZ(13);
        const float streakLife = RandRange(1.2f, 1.4f);
        const float streakWidth = RandRange(0.1f, 0.17f);
        const float height = RandRange(4.5f, 6.5f) * s;
        const float distance = RandRange(45, 60);
        const D3DCOLOR streak = Kit_Alpha(Kit_Rgb(80, 20, 20), RandUIntRange(150, 200));
        SpawnDirectedStreak(r, streakLife, streakWidth, height, distance, streak, D3DXVECTOR3(0, 1, 0),
                            Ease_Square);
    }
    // About ten times in the phase, a wide tube and a flat glow close in on the centre together:
    // the tube from 40 to 2, the glow from 60 to 6.
    for (uint32_t n = EmitCountWithCarry(0.19f, L, e, dt, &carry[4]); n > 0; --n) {
        ShapeDesc desc(centre, D3DXVECTOR3(40 * s, 2, 40 * s), RandTo(TwoPi), Kit_Argb(100, 100, 50, 150),
                       UVRect{0, 0, 8, 1});
        desc.colourB = Kit_Argb(100, 20, 20, 80);
        KitShape ring = Kit_Tube(desc, 1.0f, 32, 1, 1.0f, 2.1f, "effect06");
        if (!ring) return false;
        ring.ScaleTo(D3DXVECTOR3(2 * s, 3, 2 * s), Ease_Sqrt).Envelope(0.3f, 0.65f);
        Kit_Flat("circle_18",
                 Kit_Desc(centre + D3DXVECTOR3(0, 0.1f, 0), 60 * s, 0, Kit_Argb(100, 50, 50, 200)), 0.7f)
            .SizeTo(6 * s, 6 * s, Ease_Sqrt)
            .Envelope(0.3f, 0.65f);
    }
    // A mark just above zero makes this glow once, at the start of the phase. Its 3.3 s carry it
    // into the falling phase.
    if (CrossedThisFrame(0.01f, e, dt))
        Kit_Flat("circle_02",
                 Kit_Desc(centre + D3DXVECTOR3(0, 0.1f, 0), 20 * s, 0, Kit_Argb(200, 20, 20, 80)), 3.3f)
            .Envelope(0.1f, 0.75f);
    if (e >= L) {
        phase = 2;
        elapsed = 0;
    }
    return true;
}

// Picks any cell of the board with equal chance, so one cell can be hit repeatedly. Without a
// board, or with an empty one, it launches nothing and leaves boltCount alone. The size test must
// come first, since a negative size cast to unsigned would become a huge range.
void CSkyfallStorm::FallingBolt() {
    const CBoardMesh* board = CBoardMesh::GetCurrent();
    if (!board || board->Width <= 0 || board->Depth <= 0) return;
    const int column = static_cast<int>(RandBelow(static_cast<uint32_t>(board->Width)));
    const int row = static_cast<int>(RandBelow(static_cast<uint32_t>(board->Depth)));
    D3DXVECTOR3 q(0, 0, 0);
    board->GetCellCenter(&q, board->CellIndex(column, row));
    const float h = RandRange(50, 75) * scale + centre.y;
    const float T = RandRange(0.8f, 1.2f);
    // Only every third bolt is heard: the first, the fourth, ...
    const bool sounds = playSounds != 0 && boltCount % 3 == 0;
    // Counted after the test above, so numbers 0, 3 and 6 sound. It also advances when sounds are
    // off.
    ++boltCount;
    SparkBoltStrike_Launch(q + D3DXVECTOR3(0, h, 0), q + D3DXVECTOR3(0, 13.5f * scale, 0), T, 5 * scale,
                           sounds);
}

// Launches about 125 bolts in 2.5 s. The shake comes at 0.8, which is also the shortest time
// FallingBolt draws for a bolt.
void CSkyfallStorm::Fall(float dt) {
    const float e = elapsed;
    if (CrossedThisFrame(0.8f, e, dt)) ShakeBattleCamera(3.0, 2.0f);
    for (uint32_t n = EmitCountWithCarry(0.02f, SKYFALL_FALL_END, e, dt, &carry[5]); n > 0; --n)
        FallingBolt();
    if (e >= SKYFALL_FALL_END) {
        phase = 3;
        elapsed = 0;
    }
}

// A false result ends the effect. In the last phase nothing new is made; the storm only stays
// alive for 1.85 s while the remaining pieces finish.
bool CSkyfallStorm::Update(float dt) {
    switch (phase) {
    case 0:
        return Gather(dt);
    case 1:
        return Rise(dt);
    case 2:
        Fall(dt);
        return true;
    default:
        return elapsed < SKYFALL_QUIET_END;
    }
}

CSkyfallStorm* SkyfallStorm_Launch(const D3DXVECTOR3& centre, bool playSounds) {
    return Controller_Launch<CSkyfallStorm>(centre, playSounds);
}

namespace {

// The launch flag decides the sounds; any nonzero value turns them on.
CEffect* LaunchSkyfallStorm(const EffectLaunch& l) {
    return SkyfallStorm_Launch(l.point, l.flag != 0);
}

} // namespace

void SkyfallStorm_Register() {
    Effect_RegisterLauncher(184, LaunchSkyfallStorm);
}
