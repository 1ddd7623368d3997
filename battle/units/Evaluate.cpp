/*
 * Judges a skill before it is used and holds the aiming rules behind that judgement.
 * BtlThinkEvaluateAction puts the present units through BtlThinkCheckTarget, then works out an
 * amount, the statuses and a score for those reached. The skill passed in should already be
 * adjusted by BtlThinkGetUnitSkill, because range, area and height are read straight from it.
 * Positions come from the battle, heights and occupants from BtlThinkCells. Random numbers are
 * drawn on the way, so evaluating the same action twice can give different amounts.
 */
#include "battle/units/Evaluate.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "battle/core/Battle.h"
#include "battle/core/BattleSystem.h"
#include "battle/units/Cells.h"
#include "battle/units/Gems.h"
#include "battle/units/Statuses.h"
#include "engine/core/Random.h"

BtlThinkActionPathFn BtlThinkActionPath;

namespace {

constexpr float kGrowthScale = 0.001112347f;
constexpr int32_t kTerrainSkill = 423;
constexpr int32_t kDrainSkill = 417;
constexpr int32_t kSureEffectSkill = 544;
constexpr int32_t kSureEffectRaces[] = {1, 2, 3, 22, 80, 112, 120, 121};
constexpr int32_t kEffectMp = 25;
constexpr int32_t kEffectHarm = 24;
constexpr int32_t kEffectRevive = 26;

// Weapon gems and the status each gives.
constexpr int32_t kWeaponGemStatus[][2] = {{11, 19}, {12, 16}, {13, 15}, {14, 14}, {15, 13}, {19, 27}};
// The gem kind that strengthens (weapon) or guards against (armour) a skill type.
constexpr int32_t kSkillTypeGem[] = {1, 4, 3, 2, 5};
// The armour gem that absorbs an element.
constexpr int32_t kAbsorbGem[] = {21, 20, 16, 18, 17};

bool IsAilment(int32_t s) {
    return s >= STATUS_FIRST_AILMENT && s <= STATUS_LAST_AILMENT;
}

// The element resistance that weakens a status, 0 for none.
int StatusResistElement(int32_t s) {
    switch (s) {
    case 1:
    case 2:
    case 19:
    case 20:
        return 1;
    case 3:
    case 4:
    case 13:
    case 17:
        return 5;
    case 5:
    case 6:
    case 7:
    case 15:
        return 3;
    case 14:
    case 18:
        return 4;
    case 16:
        return 2;
    default:
        return 0;
    }
}

// k counts from 1: 1 to 5 are the skill types, and 5 plus an element number gives the elements.
// Outside the table the answer is 0, so a factor of 1 - Resist changes nothing.
float Resist(const UnitInfo& u, int k) {
    return k >= 1 && k <= RESIST_COUNT ? u.resist[k - 1] : 0.0f;
}

float CellHeight(int32_t x, int32_t z) {
    const BTLTHINKCELL* cell = BtlThinkCells.At(x, z);
    return cell ? cell->height : 0.0f;
}

int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool IsRaceSkill(const UnitInfo& u, int32_t skillId) {
    const RaceData* race = BtlThinkGetRace(u.race);
    return race &&
           std::find(std::begin(race->skills), std::end(race->skills), skillId) != std::end(race->skills);
}

// The path of a skill that needs one: the first end point or the target
// accepts, a blocked cell refuses, and a crossed cell refuses unless the
// skill may cross cells; a path that runs out accepts.
bool PathAccepts(int32_t actor, const SkillData& skill, int32_t fx, int32_t fz, int32_t tx, int32_t tz) {
    if (!BtlThinkActionPath) return true;
    std::vector<BTLTHINKPATHCELL> cells;
    if (!BtlThinkActionPath(actor, skill.id, fx, fz, tx, tz, &cells)) return false;
    for (const BTLTHINKPATHCELL& c : cells) {
        if (c.endPoint || (c.x == tx && c.z == tz)) return true;
        if (c.blocked) return false;
        // Without the flag the first cell settles the matter: on a path (1,0), (2,0) toward (2,0),
        // cell (1,0) refuses unless it is an end point.
        if (!(skill.flags & SKILL_NO_REACTION)) return false;
    }
    return true;
}

} // namespace

// Divides first and repairs the result afterwards, which relies on IEEE arithmetic: 5 / 0 becomes
// FLT_MAX and 0 / 0 becomes 0. A build option that assumes no NaN or infinity would void both
// tests.
float BtlThinkDivide(float dividend, float divisor) {
    const float r = dividend / divisor;
    if (std::isnan(r)) return 0.0f;
    if (std::isinf(r)) return std::copysign(FLT_MAX, r);
    return r;
}

// x and z are written only on success. Callers pass uninitialised variables and must test the
// result before reading them.
bool BtlThinkUnitCell(int32_t unitNumber, int32_t* x, int32_t* z) {
    BATTLESYSTEM* battle = Battle_Get();
    BTLUNIT* unit = battle ? battle->FindUnit(unitNumber) : nullptr;
    if (!unit) return false;
    const GRIDPOINT cell = unit->GetCell();
    if (cell.x < 0 || cell.z < 0) return false;
    *x = cell.x;
    *z = cell.z;
    return true;
}

int32_t BtlThinkUnitFacing(int32_t unitNumber) {
    BATTLESYSTEM* battle = Battle_Get();
    BTLUNIT* unit = battle ? battle->FindUnit(unitNumber) : nullptr;
    if (!unit) return 0;
    const int32_t d = unit->GetDirection();
    return d >= 0 && d <= 3 ? d + 1 : 0;
}

int32_t BtlThinkCellDistance(int32_t x1, int32_t z1, int32_t x2, int32_t z2, float* dh) {
    auto inside = [](int32_t x, int32_t z) {
        return x >= 0 && z >= 0 && x < BtlThinkCells.width && z < BtlThinkCells.height;
    };
    // Cleared before the bounds test, so a caller that gets -1 still reads a defined height
    // difference.
    if (dh) *dh = 0.0f;
    if (!inside(x1, z1) || !inside(x2, z2)) return -1;
    if (dh) *dh = CellHeight(x2, z2) - CellHeight(x1, z1);
    return std::abs(x1 - x2) + std::abs(z1 - z2);
}

int32_t BtlThinkUnitCellDistance(int32_t unitNumber, int32_t x, int32_t z, float* dh) {
    int32_t ux, uz;
    if (!BtlThinkUnitCell(unitNumber, &ux, &uz)) {
        if (dh) *dh = 0.0f;
        return -1;
    }
    return BtlThinkCellDistance(ux, uz, x, z, dh);
}

int32_t BtlThinkCellUnitDistance(int32_t x, int32_t z, int32_t unitNumber, float* dh) {
    int32_t ux, uz;
    if (!BtlThinkUnitCell(unitNumber, &ux, &uz)) {
        if (dh) *dh = 0.0f;
        return -1;
    }
    return BtlThinkCellDistance(x, z, ux, uz, dh);
}

int32_t BtlThinkUnitDistance(int32_t unitA, int32_t unitB, float* dh) {
    int32_t ax, az;
    if (!BtlThinkUnitCell(unitA, &ax, &az)) {
        if (dh) *dh = 0.0f;
        return -1;
    }
    return BtlThinkCellUnitDistance(ax, az, unitB, dh);
}

// From (2,2) to (5,3) dx is 3 and dz is 1, giving 4; to (4,0) both spans are 2, so z decides and
// gives 1.
int32_t BtlThinkDirection(int32_t x1, int32_t z1, int32_t x2, int32_t z2) {
    const int32_t dx = x2 - x1, dz = z2 - z1;
    if (dx == 0 && dz == 0) return 0;
    if (std::abs(dz) < std::abs(dx)) return dx <= 0 ? 2 : 4;
    return dz <= 0 ? 1 : 3;
}

int32_t BtlThinkUnitDirection(int32_t unitA, int32_t unitB) {
    int32_t ax, az, bx, bz;
    if (!BtlThinkUnitCell(unitA, &ax, &az) || !BtlThinkUnitCell(unitB, &bx, &bz)) return 0;
    return BtlThinkDirection(ax, az, bx, bz);
}

// Maps 1 to 3, 2 to 4, 3 to 1 and 4 to 2. Direction 0 gives 2, which PhysicalAmount meets when a
// target has no facing.
int32_t BtlThinkOppositeDirection(int32_t direction) {
    return (direction + 1) % 4 + 1;
}

int BtlThinkNeighbourCell(int32_t x, int32_t z, int32_t direction, int32_t* outX, int32_t* outZ) {
    switch (direction) {
    case 1:
        --z;
        break;
    case 2:
        --x;
        break;
    case 3:
        ++z;
        break;
    case 4:
        ++x;
        break;
    default:
        return 0;
    }
    if (x < 0 || z < 0 || x >= BtlThinkCells.width || z >= BtlThinkCells.height) return 0;
    *outX = x;
    *outZ = z;
    return 1;
}

const SkillData* BtlThinkGetUnitSkill(SkillData* out, int32_t unitNumber, int32_t skillId) {
    // Shared by the calls that pass no out, so each of them overwrites the skill returned by the
    // one before.
    static SkillData block;
    UnitInfo* unit = BtlThinkFindUnit(unitNumber);
    if (!unit || !BtlThinkGetUnitInfo(unitNumber, nullptr)) return nullptr;
    const SkillData* skill = BtlThinkGetSkill(skillId);
    if (!skill) return nullptr;
    SkillData& s = out ? *out : block;
    s = *skill;
    const bool spell = (s.flags & SKILL_SPELL) != 0;
    if (spell && (s.flags & (SKILL_HOSTILE | SKILL_FRIENDLY)) &&
        unit->GemEffect(GEMGROUP_ACCESSORY, 16) > 0) {
        // A negative area means no limit in BtlThinkCheckTarget. Raising -1 would make it 0, which
        // reaches only the aimed cell.
        if (s.area >= 0) s.area += 1;
        s.maxHeight += 2;
        s.minHeight -= 2;
    }
    if (spell && s.maxRange > 0 && unit->GemEffect(GEMGROUP_ACCESSORY, 17) > 0) s.maxRange += 1;
    // Whole steps of 300 count: 650 experience takes 2 points off the cost.
    if (s.skillType >= 1 && s.skillType <= 5) s.apCost -= unit->skillExp[s.skillType - 1] / 300;
    return &s;
}

int BtlThinkCanUseSkill(int32_t unitNumber, int32_t skillId) {
    UnitInfo* unit = BtlThinkFindUnit(unitNumber);
    if (!unit || !BtlThinkGetUnitInfo(unitNumber, nullptr)) return 0;
    const SkillData* s = BtlThinkGetSkill(skillId);
    if (!s) return 0;
    const bool spell = (s->flags & SKILL_SPELL) != 0, item = (s->flags & SKILL_ITEM) != 0;
    // Items pass before the state checks, so a deformed, silenced or sealed unit can still use
    // them.
    if (item) return 1;
    if (unit->flags & UNITFLAG_DEFORMED) return 0;
    if (spell && (unit->flags & UNITFLAG_SILENCE)) return 0;
    // Sealing stops a party member's non-spell skills altogether, but another unit's only when
    // they are hostile.
    if (!spell && (unit->flags & UNITFLAG_SEALED) && (unit->IsParty() || (s->flags & SKILL_HOSTILE)))
        return 0;
    const bool raceSkill = IsRaceSkill(*unit, skillId);
    if ((s->flags & SKILL_RACE_ONLY) && !raceSkill) return 0;
    if ((s->flags & SKILL_DEMANDING) && !(unit->flags & UNITFLAG_SKILL_USER)) return 0;
    if (unit->race < 7) {
        if (spell) {
            int found = 0;
            BtlThinkGemEffect(unit, GEMGROUP_ALL, s->gemKind, &found);
            return BtlThinkSpellLearned(skillId, unit, false) && found ? 1 : 0;
        }
        // For a skill that is no spell, gemKind is read as the skill type. Experience 250 makes
        // level 3; a type outside 1 to 5 falls back to the unit's own level.
        const int32_t t = s->gemKind;
        const int32_t level = t >= 1 && t <= 5 ? unit->skillExp[t - 1] / 100 + 1 : unit->Level();
        return level >= s->requiredLevel ? 1 : 0;
    }
    return raceSkill && (!unit->IsEnemy() || unit->Level() >= s->aiLevel) ? 1 : 0;
}

// Tests the aimed cell first and then, with a target, whether the effect spreads from that cell to
// the unit. The path comes last, so the callback is asked only about aims that passed the other
// tests.
int BtlThinkCheckTarget(int32_t actor, int32_t fromX, int32_t fromZ, int32_t toX, int32_t toZ,
                        const SkillData* skill, const UnitInfo* target) {
    if (!skill) return 0;
    float dh = 0;
    int32_t dist = BtlThinkCellDistance(fromX, fromZ, toX, toZ, &dh);
    if (dist == -1 || (target && !target->IsPresent())) return 0;
    const BTLTHINKCELL* cell = BtlThinkCells.At(toX, toZ);
    const uint32_t cellFlags = cell ? cell->flags : 0;
    const bool occupied = cell && cell->unit;
    if (skill->id == kTerrainSkill) {
        if (!(cellFlags & CELLFLAG_TERRAIN_TARGET) || (cellFlags & CELLFLAG_NO_CHANGE) || occupied) return 0;
    } else if (cellFlags & (CELLFLAG_IMPASSABLE | CELLFLAG_FLYERS_ONLY)) {
        return 0;
    }
    if (skill->flags & SKILL_HEIGHT_RANGE) {
        // The plain distance must reach the minimum before height is counted, so a climb cannot
        // lift a cell that is too near into range.
        if (dist < skill->minRange) return 0;
        // A cell 4 higher turns distance 5 into 7; one 4 lower turns it into 3.
        dist += BtlThinkTrunc(dh * 0.5f);
    }
    if (dist < skill->minRange || dist > skill->maxRange) return 0;
    const bool spell = (skill->flags & SKILL_SPELL) != 0, item = (skill->flags & SKILL_ITEM) != 0;
    if (!spell) {
        if (dh > skill->maxHeight || dh < skill->minHeight) return 0;
        if ((skill->flags & SKILL_STRAIGHT) && toX != fromX && toZ != fromZ) return 0;
    }
    if ((skill->flags & SKILL_SUMMON) &&
        ((cellFlags & (CELLFLAG_IMPASSABLE | CELLFLAG_FLYERS_ONLY)) || occupied))
        return 0;
    if (target) {
        const bool self = target->number == actor;
        // The actor is taken to stand on the from-cell, which it may not have moved to yet; its
        // place on the board would be wrong for a planned move.
        int32_t ux = fromX, uz = fromZ;
        if (!self && !BtlThinkUnitCell(target->number, &ux, &uz)) return 0;
        float gdh = 0;
        const int32_t g = BtlThinkCellDistance(toX, toZ, ux, uz, &gdh);
        if (g == -1) return 0;
        // A skill centred on its user with an area around it leaves the user out; spells and items
        // do not.
        if (!spell && !item && skill->maxRange == 0 && skill->area > 0 && self) return 0;
        if (skill->area >= 0 && g > skill->area) return 0;
        if (gdh < skill->minHeight || gdh > skill->maxHeight) return 0;
        if (skill->effect != kEffectRevive && target->hp == 0) return 0;
        if ((skill->flags & SKILL_FINISHER) && skill->minRange > 0 && !(target->flags & UNITFLAG_TRANSIENT))
            return 0;
        if (skill->flags & SKILL_SIDE_FILTER) {
            // An unknown actor counts as not hostile, so a hostile skill is refused and a friendly
            // one passes this filter.
            const UnitInfo* a = BtlThinkFindUnit(actor);
            const bool hostile = a && a->IsHostile(target);
            if ((skill->flags & SKILL_HOSTILE) && !hostile) return 0;
            if ((skill->flags & SKILL_FRIENDLY) && hostile) return 0;
        }
    }
    if (spell || item || (skill->flags & SKILL_NO_ROUTE)) return 1;
    return PathAccepts(actor, *skill, fromX, fromZ, toX, toZ) ? 1 : 0;
}

int BtlThinkCheckSkillTarget(int32_t actor, int32_t fromX, int32_t fromZ, int32_t toX, int32_t toZ,
                             int32_t skillId, const UnitInfo* target) {
    SkillData skill;
    if (!BtlThinkGetUnitSkill(&skill, actor, skillId)) return 0;
    return BtlThinkCheckTarget(actor, fromX, fromZ, toX, toZ, &skill, target);
}

float BtlThinkStatusChance(const UnitInfo& actor, const UnitInfo& target, float r) {
    const float q = BtlThinkDivide(actor.stats[STAT_SPIRIT], target.stats[STAT_SPELL_DEFENCE]);
    return q < 1.0f ? q * r : 1.0f - BtlThinkDivide(1.0f - r, q);
}

namespace {

// The defaults mean a certain hit without a critical, which spells, items and flat skills keep. u
// is unrounded and can leave out factors that amount includes.
struct Amount {
    float hit = 1, critical = 0;
    float u = 0; // what the score weighs
    int32_t amount = 0;
};

// t must be a copy, because its defence and evasion are cut in place. Direction and distance run
// from (fx, fz) to the aimed cell (tx, tz), while the height bonus uses (tcx, tcz), the cell the
// target stands on.
Amount PhysicalAmount(const UnitInfo& a, UnitInfo& t, const SkillData& s, int32_t fx, int32_t fz, int32_t tcx,
                      int32_t tcz, int32_t tx, int32_t tz, std::vector<BTLTHINKSTATUSREC>* statuses) {
    Amount r;
    const int32_t attack = BtlThinkDirection(fx, fz, tx, tz);
    const int32_t facing = BtlThinkUnitFacing(t.number);
    // Equal directions mean a blow from behind: a target facing 1 and struck from higher z is hit
    // in direction 1. Opposite directions are a frontal blow and change nothing; the other cases
    // count as the side.
    if (attack == facing) {
        t.stats[STAT_DEFENCE] *= 0.75f;
        t.stats[STAT_EVASION] *= 0.5f;
    } else if (attack != BtlThinkOppositeDirection(facing)) {
        t.stats[STAT_DEFENCE] *= 0.9f;
        t.stats[STAT_EVASION] *= 0.75f;
    }
    // Equal hit and evasion give 1 - 0.1 = 0.9, and each cell beyond the first takes 0.01, so
    // distance 3 leaves 0.88.
    float hit = 1.0f - BtlThinkDivide(0.1f, BtlThinkDivide(a.stats[STAT_HIT], t.stats[STAT_EVASION]));
    hit -= static_cast<float>(BtlThinkCellDistance(fx, fz, tx, tz) - 1) * 0.01f;
    r.hit = std::max(hit, 0.0f);
    // Only the part above 0.9 becomes critical chance: hit at twice the evasion gives 0.95 on the
    // next cell, hence 0.05.
    r.critical = std::max(r.hit - 0.9f, 0.0f);

    const float w =
        a.gems[GEMGROUP_WEAPON].value != 0 ? a.gems[GEMGROUP_WEAPON].value : 0.5f * a.stats[STAT_STRENGTH];
    float p =
        BtlThinkDivide(w * a.stats[STAT_STRENGTH], t.gems[GEMGROUP_ARMOUR].value + t.stats[STAT_DEFENCE]);
    if (s.skillType >= 1 && s.skillType <= 5) {
        const int k = kSkillTypeGem[s.skillType - 1];
        p *= (1.0f - Resist(t, s.skillType)) * BtlThinkDivide(1.0f + 0.25f * a.GemEffect(GEMGROUP_WEAPON, k),
                                                              1.0f + 0.25f * t.GemEffect(GEMGROUP_ARMOUR, k));
    }
    const RaceData* race = BtlThinkGetRace(t.race);
    if ((s.flags & SKILL_TRIPLE_DAMAGE) && race && (race->flags & RACE_VULNERABLE)) p *= 3.0f;
    // Standing 2 higher than the target gives a factor of 1.1, standing 2 lower 0.9.
    p *= 1.0f + 0.05f * (CellHeight(fx, fz) - CellHeight(tcx, tcz));
    if (p != 0) p *= 1.0f + 0.001f * static_cast<float>(Rand_Below(200) - 100);
    // With an effect the score weighs the blow before the skill's power, without one after it.
    // Elemental resistance is applied later, so it changes the amount but not u.
    r.u = p;
    p *= s.power;
    if (s.effect == 0) r.u = p;
    if (s.element != 0) p *= 1.0f - Resist(t, 5 + s.element);
    if (s.effect == 0)
        for (const auto& pair : kWeaponGemStatus) {
            const int32_t k = pair[0];
            if (a.GemEffect(GEMGROUP_WEAPON, k) <= 0) continue;
            // Gems 11 to 15 start at 0.5 and reach about 1 at growth 899; gem 19 has a base of 1
            // at any growth.
            const float base =
                k <= 15 ? 0.5f * (1.0f + static_cast<float>(a.Growth(k)) * kGrowthScale) : 1.0f;
            statuses->push_back({pair[1], BtlThinkStatusChance(a, t, base), k, 30});
        }
    const float g = a.GemEffect(GEMGROUP_WEAPON, 10);
    if (!a.IsHostile(&t) && g > 0)
        p = BtlThinkDivide(p, 2.0f + static_cast<float>(a.Growth(10)) * kGrowthScale * g);
    // A blow that hits is worth at least 1, even when height or resistance brings the power to 0
    // or below.
    r.amount = std::max(BtlThinkTrunc(p), 1);
    return r;
}

Amount MagicAmount(const UnitInfo& a, const UnitInfo& t, const SkillData& s) {
    Amount r;
    const bool hostile = (s.flags & SKILL_HOSTILE) != 0;
    const int32_t e = s.element;
    // Element 0 reads the resistance of the fifth skill type.
    const float actorResist = Resist(a, 5 + e), targetResist = Resist(t, 5 + e);
    float p;
    if (s.flags & SKILL_ITEM) {
        p = s.power;
    } else {
        p = a.stats[STAT_SPIRIT] * s.power * 0.1f;
        // A hostile spell gains from the caster's own resistance to its element, at most doubling,
        // and is then set against armour and spell defence.
        if (hostile)
            p *= (1.0f + std::min(1.0f, 0.5f * actorResist)) *
                 BtlThinkDivide(a.stats[STAT_SPIRIT],
                                t.gems[GEMGROUP_ARMOUR].value + t.stats[STAT_SPELL_DEFENCE]);
    }
    if (hostile) {
        p *= 1.0f - targetResist;
        if (e >= 1 && e <= 5) {
            p = BtlThinkDivide(p, 1.0f + t.GemEffect(GEMGROUP_ACCESSORY, e) *
                                             static_cast<float>(t.Growth(e)) * kGrowthScale);
            if (t.GemEffect(GEMGROUP_ARMOUR, kAbsorbGem[e - 1]) > 0) p = -p;
        }
    }
    const RaceData* race = BtlThinkGetRace(t.race);
    if (s.effect == kEffectMp) p = -p;
    // These effects heal except on a vulnerable race: a strength of 40 becomes -40 for an ordinary
    // target and stays 40, as damage, for a vulnerable one.
    if ((s.effect == kEffectHarm || s.effect == kEffectRevive) && !(race && (race->flags & RACE_VULNERABLE)))
        p = -p;
    r.u = p;
    r.amount = BtlThinkTrunc(p);
    return r;
}

// The statuses of the skill's effect; the chance of the last one.
float EffectStatuses(const UnitInfo& a, const UnitInfo& t, const SkillData& s,
                     std::vector<BTLTHINKSTATUSREC>* out) {
    const int32_t effect = s.effect;
    float c;
    int32_t kind = 0;
    // Growth closes the gap to certainty: chance 0.6 with growth 450 becomes about 0.8 before
    // spirit and spell defence are weighed.
    if (s.flags & SKILL_SPELL) {
        kind = s.gemKind;
        c = BtlThinkStatusChance(
            a, t, s.chance + (1.0f - s.chance) * static_cast<float>(a.Growth(kind)) * kGrowthScale);
    } else {
        c = s.chance;
    }
    if (const int k = StatusResistElement(effect)) c *= 1.0f - Resist(t, 5 + k);
    // Set after the resistance and so overrides it; the two bans that follow can still bring the
    // chance to 0.
    if (s.id == kSureEffectSkill && std::find(std::begin(kSureEffectRaces), std::end(kSureEffectRaces),
                                              t.race) != std::end(kSureEffectRaces))
        c = 1.0f;
    if ((t.flags & UNITFLAG_TRANSIENT) &&
        (effect == 13 || effect == 15 || effect == 16 || effect == 18 || effect == 19 || effect == 20))
        c = 0.0f;
    if (effect >= 19 && effect <= 21 && t.IsBossEnemy()) c = 0.0f;
    // Comes after the other rules, so neither resistance nor a ban stops a skill that is not
    // hostile.
    if (!(s.flags & SKILL_HOSTILE)) c = 1.0f;
    const bool hostile = (s.flags & SKILL_HOSTILE) != 0;
    if (effect == STATUS_ANY_AILMENT && hostile) {
        // The ailment is drawn here and not when the status is applied, so the record already
        // names it.
        out->push_back({STATUS_FIRST_AILMENT + Rand_Below(9), c, kind, s.duration});
    } else if (effect == STATUS_ALL_AILMENTS && hostile) {
        for (int32_t id = STATUS_FIRST_AILMENT; id <= STATUS_LAST_AILMENT; ++id)
            out->push_back({id, c, kind, s.duration});
    } else {
        out->push_back({effect, c, kind, s.duration});
    }
    return c;
}

int32_t Score(const UnitInfo& a, const UnitInfo& t, const SkillData& s, float u, float c, int32_t fx,
              int32_t fz, int32_t tx, int32_t tz) {
    const int32_t effect = s.effect;
    const bool hostileTarget = a.IsHostile(&t);
    const float aMax = a.stats[STAT_HP], tMax = t.stats[STAT_HP];
    int64_t w;
    if (u >= 0) {
        // A plain attack is measured against the HP left, so 30 damage on 40 HP weighs 75 and
        // wounded units draw more fire. A skill with an effect is measured against full HP.
        const float base = effect != 0 ? tMax : t.hp;
        w = BtlThinkTrunc(std::min(100.0f, BtlThinkDivide(u, base) * 100.0f));
        if (t.flags & (UNITFLAG_WEAK_LOOK | UNITFLAG_ROOTED | UNITFLAG_FRENZY | UNITFLAG_CHARMED)) w /= 2;
        if (s.id == kDrainSkill) w += BtlThinkTrunc(BtlThinkDivide(aMax - a.hp, aMax) * 100.0f);
    } else if (BtlThinkTrunc(t.hp) == BtlThinkTrunc(tMax)) {
        w = 0;
    } else {
        // Healing weighs the share of HP missing, not the size of the cure: at 70 of 100 HP this
        // is -30, which the next step turns into 30 for a friend.
        w = BtlThinkTrunc(-100.0f * BtlThinkDivide(tMax - t.hp, tMax));
    }
    if (!hostileTarget) w = -w;
    if (w < 0) w *= 4;
    if (s.mpCost > 0) w = std::max<int64_t>(0, w - s.mpCost / 4);
    if (effect != 0 && effect < 23 && w >= 0 && c > 0) {
        const int32_t h = BtlThinkStatusValue(t.number, effect);
        bool bonus = true;
        // A friendly skill with an ailment as its effect is a cure, worth nothing when there is
        // nothing to lift. A hostile one keeps half its weight on a unit that already has the
        // ailment.
        if (IsAilment(effect)) {
            if ((s.flags & SKILL_FRIENDLY) && h == 0) {
                w = 0;
                bonus = false;
            } else if ((s.flags & SKILL_HOSTILE) && h > 0) {
                w /= 2;
                bonus = false;
            }
        } else if (h > 0) {
            bonus = false;
        }
        if (bonus && (effect == 14 || effect == 17 || effect == 19 || effect == 20) &&
            BtlThinkStatusValue(t.number, 13) > 0)
            bonus = false;
        // A hostile skill on a foe and a friendly one on a friend gain 15; the mixed cases lose
        // 15.
        if (bonus) w += 15 * (hostileTarget ? 1 : -1) * ((s.flags & SKILL_FRIENDLY) ? -1 : 1);
    }
    if (t.flags & (UNITFLAG_FRENZY | UNITFLAG_CHARMED)) w = 0;
    // Replaces the weight built so far, including the 0 for a frenzied or charmed target.
    if (s.flags & SKILL_FINISHER) w = 9999;
    if (w > 0) {
        // Without a foe the position counts nothing.
        const BTLTHINKCELL* from = BtlThinkCells.At(fx, fz);
        int64_t v = 0;
        if (from && from->nearestFoe != CELL_NO_DISTANCE) {
            const float d = static_cast<float>(from->nearestFoe);
            v = BtlThinkTrunc(d * d);
        }
        int32_t ax, az;
        // Staying on the present cell takes the larger of the two squares and one point more,
        // which tips an even choice toward not moving.
        if (BtlThinkUnitCell(a.number, &ax, &az) && ax == fx && az == fz) {
            v = std::max<int64_t>(v, BtlThinkReachFoeSquare());
            w += 1;
        }
        // Distance counts by the share of HP lost: at half HP with the nearest foe 4 cells away,
        // 16 x 0.5 = 8. An unhurt unit gains nothing from it.
        w += BtlThinkTrunc(BtlThinkDivide(aMax - a.hp, aMax) * static_cast<float>(v));
        if (fx == tx && fz == tz) w += 1;
    }
    return Clamp32(w);
}

} // namespace

int BtlThinkEvaluateAction(const UnitInfo& actor, const SkillData& skill, int32_t fromX, int32_t fromZ,
                           int32_t toX, int32_t toZ, std::vector<BTLTHINKEVAL>* out) {
    std::vector<int32_t> reached;
    int hostile = 0, others = 0;
    for (auto& [number, unit] : BtlThinkUnits) {
        if (!unit.IsPresent()) continue;
        if (!BtlThinkCheckTarget(actor.number, fromX, fromZ, toX, toZ, &skill, &unit)) continue;
        reached.push_back(number);
        if (actor.IsHostile(&unit))
            ++hostile;
        else
            ++others;
    }
    if (reached.empty()) return 1;
    // A hostile skill that reaches no foe, or a friendly one that reaches only foes, adds no
    // entry. A unit the player controls may still do either.
    if (!actor.IsPlayerControlled()) {
        if ((skill.flags & SKILL_HOSTILE) && hostile == 0) return 1;
        if ((skill.flags & SKILL_FRIENDLY) && others == 0) return 1;
    }
    for (int32_t number : reached) {
        // Filled anew for each target, since PhysicalAmount cuts the defence and evasion in it.
        UnitInfo t;
        if (!BtlThinkGetUnitInfo(number, &t)) continue;
        int32_t cx = fromX, cz = fromZ;
        if (number != actor.number && !BtlThinkUnitCell(number, &cx, &cz)) continue;
        BTLTHINKEVAL entry;
        entry.target = number;
        Amount a;
        // The last branch, flat power, leaves u at 0, so the score of such a skill rests on its
        // status and position.
        if (!(skill.flags & (SKILL_SPELL | SKILL_ITEM)) && (skill.flags & SKILL_HOSTILE))
            a = PhysicalAmount(actor, t, skill, fromX, fromZ, cx, cz, toX, toZ, &entry.statuses);
        else if (skill.flags & (SKILL_SPELL | SKILL_ITEM))
            a = MagicAmount(actor, t, skill);
        else
            a.amount = BtlThinkTrunc(skill.power);
        if (t.flags & UNITFLAG_WEAK_LOOK) a.hit = 1.0f;
        float c = 0;
        if (skill.effect != 0) c = EffectStatuses(actor, t, skill, &entry.statuses);
        entry.hit = a.hit;
        entry.critical = a.critical;
        entry.amount = a.amount;
        entry.score = Score(actor, t, skill, a.u, c, fromX, fromZ, toX, toZ);
        out->push_back(std::move(entry));
    }
    return 1;
}
