/*
 * Turns an effect's target, a fixed position or a board piece, into the world point where the
 * effect is placed. GetPoint reads the record's attach value both as a whole-number code that
 * picks the rule and, for points along a piece, as the fraction itself. Board-centre and
 * along-the-piece points return early, so only the remaining ones can be scattered.
 * EffectPoint_Farthest compares points through the same placement.
 */
#include "battle/core/EffectPoint.h"

#include <algorithm>
#include <cmath>

#include "battle/core/Battle.h"
#include "battle/core/BattleObjects.h"
#include "battle/core/BattleRecords.h"
#include "battle/core/BattleSystem.h"
#include "engine/core/Random.h"
#include "sprite/BillboardCore.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
// Points on the ground are lifted this far so that effects do not sink in.
constexpr float kGroundLift = 0.1f;
constexpr float kScatterPixels = 24.0f;

// The integer part of an attach value; a value that has none (NaN, out of
// range) names no code.
int32_t AttachCode(float value) {
    // Written as a negated range test so that NaN fails it too; casting such a value to int32_t
    // would be undefined.
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

} // namespace

float Battle_RandomFloat(float low, float high) {
    return low + static_cast<float>(Rand_RealBelow(static_cast<double>(high - low)));
}

EFFECTPOINT EFFECTPOINT::At(const D3DXVECTOR3& position) {
    EFFECTPOINT p;
    p.position = position;
    return p;
}

EFFECTPOINT EFFECTPOINT::On(BTLOBJECT* piece, int32_t kind) {
    EFFECTPOINT p;
    p.kind = kind;
    p.piece = piece;
    return p;
}

D3DXVECTOR3 EFFECTPOINT::WorldPoint() const {
    if (kind != EFFECTPOINT_POSITION && piece) {
        D3DXVECTOR3 out;
        piece->GetMiddleWorldPoint(&out);
        return out;
    }
    return position;
}

bool EFFECTPOINT::IsSet() const {
    // With a null piece the position decides, and its default of zero counts as set.
    return (kind != EFFECTPOINT_POSITION && piece) || !std::isnan(position.x);
}

D3DXVECTOR3 EFFECTPOINT::GetPoint(const Battle::BTEFFECT_RECORD* record, bool exact) const {
    if (!record) return WorldPoint();
    BTLOBJECT* const onPiece = kind != EFFECTPOINT_POSITION ? piece : nullptr;
    const float attach = kind == EFFECTPOINT_SOURCE ? record->sourceAttach : record->attach;
    const int32_t code = AttachCode(attach);
    BATTLESYSTEM* battle = Battle_Get();

    D3DXVECTOR3 p = position;
    if (battle) {
        GRIDSYS& grid = battle->grid;
        if (code == Battle::BTEFFECT_ATTACH_BOARD_CENTRE) {
            p = grid.BoardCenterWorld();
            p.y += kGroundLift;
            return p;
        }
        // The code is only the truncated attach value; the fraction stays in attach. With 0.25 the
        // code is 0 and the point lies a quarter of the way from the upper point down to the
        // lower.
        if (onPiece && ((code >= -10 && code <= 9) || code == Battle::BTEFFECT_ATTACH_PITCH)) {
            D3DXVECTOR3 lower, upper;
            onPiece->GetLowerWorldPoint(&lower);
            onPiece->GetUpperWorldPoint(&upper);
            float f = attach;
            // A level camera gives 0.9, just above the lower point; a pitch of pi/2 either way
            // gives 1.8, well past it.
            if (code == Battle::BTEFFECT_ATTACH_PITCH)
                f = 0.9f *
                    std::clamp(1.0f + std::fabs(battle->camera.pitch.GetCurrent()) / kHalfPi, 1.0f, 2.0f);
            p = upper + (lower - upper) * f;
            // Just above the ground counts as on it; below it stays below.
            const float ground = grid.GroundHeightAt(p, true);
            // With ground at 1.0, a height of 1.05 becomes 1.1, while 0.95 is left alone.
            if (ground <= p.y && p.y < ground + kGroundLift) p.y = ground + kGroundLift;
            return p;
        }
        if (onPiece) p = grid.GridToWorld3D(onPiece->GetPosition(), 0);
        if (!(record->flags & Battle::BTEFFECT_FLAG_KEEP_HEIGHT) && code == Battle::BTEFFECT_ATTACH_GROUND)
            p.y = grid.GroundHeightAt(p, true) + kGroundLift;
    }
    if (!exact && (record->flags & Battle::BTEFFECT_FLAG_SCATTER)) {
        BillboardCore& core = BillboardCore::Instance();
        D3DXVECTOR3 screen;
        // The offset is added in client space so that its size is in pixels whatever the distance;
        // screen.z stays as projected for the way back.
        core.ProjectToClient(&screen, &p);
        screen.x += Battle_RandomFloat(-kScatterPixels, kScatterPixels);
        screen.y += Battle_RandomFloat(-kScatterPixels, kScatterPixels);
        core.ClientToWorld(&p, &screen);
    }
    return p;
}

const EFFECTPOINT* EffectPoint_Farthest(const std::vector<EFFECTPOINT>& points, const D3DXVECTOR3& from,
                                        const Battle::BTEFFECT_RECORD* record) {
    const EFFECTPOINT* chosen = nullptr;
    // Below any real length, so a point lying exactly at from can still be chosen.
    float farthest = -1;
    for (const EFFECTPOINT& p : points) {
        // Exact placement keeps random scatter out of the comparison. The result points into the
        // caller's vector and lasts only while its elements stay put.
        const D3DXVECTOR3 d = p.GetPoint(record, true) - from;
        const float length = D3DXVec3Length(&d);
        if (length > farthest) {
            farthest = length;
            chosen = &p;
        }
    }
    return chosen;
}
