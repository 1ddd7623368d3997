/*
 * Chooses a computer-controlled unit's move and action and writes them into its command. The cell
 * table is prepared for the unit, its usable skills become scored candidates (where to stand,
 * where to aim), and the first in sort order supplies the action. A best candidate on another cell
 * sets the destination; one on the present cell lets the unit act there and perhaps draw away;
 * with none, a unit that has skills closes in on a foe. Scoring, sorting and routes read the
 * shared BtlThinkCells, so no other unit's flood may come between.
 */
#include "battle/units/Decide.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "battle/core/UnitCommand.h"
#include "battle/units/Cells.h"
#include "battle/units/Statuses.h"
#include "engine/core/Random.h"

namespace {

constexpr int32_t kGuideRace = 13;
constexpr uint32_t kAilmentMask = 0x10000 | 0x20000 | 0x40000 | 0x80000 | 0x100000 | 0x200000 | 0x400000 |
                                  0x800000 | 0x1000000; // statuses 13-21

uint32_t FoeDistance(int32_t x, int32_t z) {
    const BTLTHINKCELL* c = BtlThinkCells.At(x, z);
    return c ? c->nearestFoe : 0;
}
uint32_t FriendDistance(int32_t x, int32_t z) {
    const BTLTHINKCELL* c = BtlThinkCells.At(x, z);
    return c ? c->nearestFriend : 0;
}

BTLTHINKCANDIDATE Candidate(int32_t unit, const SkillData& skill, int32_t fx, int32_t fz, int32_t tx,
                            int32_t tz, int32_t score) {
    BTLTHINKCANDIDATE c;
    c.unit = unit;
    c.skill = skill.id;
    c.fromX = fx;
    c.fromZ = fz;
    c.toX = tx;
    c.toZ = tz;
    c.score = score;
    // Each candidate draws a random number, so the order in which candidates are made affects the
    // random sequence and with it later ties.
    c.tie = Rand_Below(100);
    c.hostileSkill = (skill.flags & SKILL_HOSTILE) != 0;
    return c;
}

// A skill the unit could use right now at all, before any range is asked.
bool UsableNow(const UnitInfo& u, const SkillData& s) {
    const bool spell = (s.flags & SKILL_SPELL) != 0, item = (s.flags & SKILL_ITEM) != 0;
    if (!spell && !item && !(u.flags & UNITFLAG_SEALED)) return true;
    // A spell counts only when it is hostile, not silenced and affordable, so a unit whose skills
    // are all friendly spells is treated as having none.
    return spell && (s.flags & SKILL_HOSTILE) && !(u.flags & UNITFLAG_SILENCE) &&
           u.mp >= static_cast<float>(s.mpCost);
}

// The board cells the skill may be aimed at from (fx, fz). Only a range that
// grows with height can reach beyond the skill's greatest range.
template <class Fn> void ForTargetCells(const SkillData& s, int32_t fx, int32_t fz, Fn fn) {
    const int32_t w = BtlThinkCells.width, h = BtlThinkCells.height;
    // Starts as a reach over the whole board. A greatest range of 3.5 cuts it to 3; a negative one
    // leaves it as it is.
    int32_t r = w + h;
    if (!(s.flags & SKILL_HEIGHT_RANGE) && s.maxRange >= 0 && s.maxRange < static_cast<float>(r))
        r = static_cast<int32_t>(std::floor(s.maxRange));
    for (int32_t z = std::max(0, fz - r); z <= std::min(h - 1, fz + r); ++z)
        for (int32_t x = std::max(0, fx - r); x <= std::min(w - 1, fx + r); ++x)
            if (std::abs(x - fx) + std::abs(z - fz) <= r) fn(x, z);
}

// Adds the candidates for one skill. A summon ends in its own branch, while a cure around the unit
// goes on to the general search and may gain more candidates there. That search stands only on
// stoppable cells, so the flood must have run for this unit.
void WeighSkill(const UnitInfo& u, int32_t ux, int32_t uz, const SkillData& s,
                std::vector<BTLTHINKCANDIDATE>* out) {
    if (s.flags & SKILL_SUMMON) {
        int32_t c = 0;
        for (auto& [number, other] : BtlThinkUnits)
            if (other.IsPresent() && other.IsEnemy() && !other.IsBossEnemy() && other.hp > 0) ++c;
        // Each living enemy that is no boss takes 20 off the chance: with two the draw must be
        // below 60, and from five on nothing is summoned.
        if (Rand_Below(100) < 100 - 20 * c)
            ForTargetCells(s, ux, uz, [&](int32_t x, int32_t z) {
                if (BtlThinkCheckTarget(u.number, ux, uz, x, z, &s))
                    out->push_back(Candidate(u.number, s, ux, uz, x, z, 1000 + Rand_Below(100)));
            });
        return;
    }
    // A cure of every friend around the unit, worth it while the ailing
    // friends outnumber the ailing foes.
    if (s.effect != 0 && s.area < 0 && BtlThinkCheckTarget(u.number, ux, uz, ux, uz, &s)) {
        int64_t e = 0, d = 0;
        for (auto& [number, other] : BtlThinkUnits) {
            if (!other.IsPresent() || other.hp <= 0 || !(other.flags & kAilmentMask)) continue;
            if (u.IsHostile(&other))
                ++e;
            else
                ++d;
        }
        if (e < d) {
            const float worth = std::max(5.0f, BtlThinkDivide(u.stats[STAT_HP], u.hp));
            // Three ailing friends against one ailing foe give 30 * 3 / 2 = 45, and with the least
            // worth of 5 a score of 225. The added 1 keeps the divisor above 0 when no foe is
            // ailing.
            const int64_t share = 30 * d / (e + 1);
            out->push_back(
                Candidate(u.number, s, ux, uz, ux, uz, BtlThinkTrunc(worth * static_cast<float>(share))));
        }
    }
    std::vector<BTLTHINKEVAL> entries;
    for (int32_t fz = 0; fz < BtlThinkCells.height; ++fz)
        for (int32_t fx = 0; fx < BtlThinkCells.width; ++fx) {
            if (!BtlThinkCells.At(fx, fz)->stoppable) continue;
            if (s.area > 0) {
                ForTargetCells(s, fx, fz, [&](int32_t x, int32_t z) {
                    if (!BtlThinkCheckTarget(u.number, fx, fz, x, z, &s)) return;
                    entries.clear();
                    BtlThinkEvaluateAction(u, s, fx, fz, x, z, &entries);
                    if (entries.empty()) return;
                    // The entries are added in 64 bits and then clamped, so large scores cannot
                    // wrap round to the other sign.
                    int64_t sum = 0;
                    for (const BTLTHINKEVAL& entry : entries)
                        sum += entry.score;
                    const int32_t score =
                        static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
                    if (score <= 0) return;
                    out->push_back(Candidate(u.number, s, fx, fz, x, z, score));
                    out->back().entries = entries;
                });
                continue;
            }
            const bool wantHostile = (s.flags & SKILL_HOSTILE) != 0;
            for (auto& [number, other] : BtlThinkUnits) {
                if (!other.IsPresent() || other.IsNeutral() || other.hp == 0) continue;
                if (u.IsHostile(&other) != wantHostile) continue;
                int32_t x, z;
                // The unit's record still names its old cell, but here it would be standing on
                // (fx, fz).
                if (number == u.number) {
                    x = fx;
                    z = fz;
                } else if (!BtlThinkUnitCell(number, &x, &z)) {
                    continue;
                }
                if (!BtlThinkCheckTarget(u.number, fx, fz, x, z, &s, &other)) continue;
                entries.clear();
                BtlThinkEvaluateAction(u, s, fx, fz, x, z, &entries);
                if (entries.empty() || entries.front().score <= 0) continue;
                out->push_back(Candidate(u.number, s, fx, fz, x, z, entries.front().score));
                out->back().entries = entries;
            }
        }
}

// The guide stands about a third of the way between the two leaders from
// their midpoint, facing it.
void Guide(const UnitInfo& u, UNITCTRL* command) {
    const UnitInfo* a = BtlThinkFindUnitById(1);
    const UnitInfo* b = BtlThinkFindUnitById(3);
    int32_t ax, az, bx, bz;
    if (!a || !b || !BtlThinkUnitCell(a->number, &ax, &az) || !BtlThinkUnitCell(b->number, &bx, &bz)) return;
    const float mx = 0.5f * static_cast<float>(ax + bx), mz = 0.5f * static_cast<float>(az + bz);
    // Leaders at (2, 4) and (8, 4) have the midpoint (5, 4) and want = 6 / 3 = 2, so the cell (5,
    // 2) has a gap of 0.
    const float want = std::max(1.0f, static_cast<float>(std::abs(ax - bx) + std::abs(az - bz)) / 3.0f);
    int32_t bestX = -1, bestZ = -1;
    float bestGap = 0;
    for (int32_t z = 0; z < BtlThinkCells.height; ++z)
        for (int32_t x = 0; x < BtlThinkCells.width; ++x) {
            if (!BtlThinkCells.At(x, z)->stoppable) continue;
            const float gap = std::fabs(std::fabs(static_cast<float>(x) - mx) +
                                        std::fabs(static_cast<float>(z) - mz) - want);
            if (bestX < 0 || gap < bestGap) {
                bestX = x;
                bestZ = z;
                bestGap = gap;
            }
        }
    if (bestX < 0) return;
    // The direction rule on the half cells of the midpoint.
    const float dx = mx - static_cast<float>(bestX), dz = mz - static_cast<float>(bestZ);
    int32_t facing = 0;
    // The larger difference picks the axis, and a tie goes to z. From (5, 2) toward (5, 4) dz is
    // 2, so the facing is 3, which is +z.
    if (dx != 0 || dz != 0) facing = std::fabs(dz) < std::fabs(dx) ? (dx <= 0 ? 2 : 4) : (dz <= 0 ? 1 : 3);
    int32_t ux, uz;
    if (BtlThinkUnitCell(u.number, &ux, &uz) && (ux != bestX || uz != bestZ)) {
        BtlThinkRouteFrom(bestX, bestZ, &command->route.cells);
        command->route.moveSet = 1;
    } else {
        command->moveWanted = 0;
    }
    command->route.facing = facing;
    if (const SkillData* skill = BtlThinkGetSkill(0)) {
        PLANNEDACTION action;
        action.parameter = skill;
        action.target.x = bestX;
        action.target.z = bestZ;
        command->action.actions.push_back(action);
    }
}

// The route is emptied first because BtlThinkRouteFrom inserts in front of what is there and would
// leave old cells at the end.
void MoveTo(int32_t x, int32_t z, int32_t facing, UNITCTRL* command) {
    command->route.cells.clear();
    BtlThinkRouteFrom(x, z, &command->route.cells);
    command->route.moveSet = 1;
    command->route.facing = facing;
}

} // namespace

// Puts the higher score first, then more entries, then a stand farther from foes (asked of hostile
// skills only), then farther from friends; the random tie and the unit number come last.
// CELL_NO_DISTANCE counts as farthest. It reads the cell table, which must still be the deciding
// unit's while sorting.
bool BtlThinkCandidateBefore(const BTLTHINKCANDIDATE& a, const BTLTHINKCANDIDATE& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.entries.size() != b.entries.size()) return a.entries.size() > b.entries.size();
    const uint32_t fa = a.hostileSkill ? FoeDistance(a.fromX, a.fromZ) : 0;
    const uint32_t fb = b.hostileSkill ? FoeDistance(b.fromX, b.fromZ) : 0;
    if (fa != fb) return fa > fb;
    const uint32_t ra = FriendDistance(a.fromX, a.fromZ), rb = FriendDistance(b.fromX, b.fromZ);
    if (ra != rb) return ra > rb;
    if (a.tie != b.tie) return a.tie < b.tie;
    return a.unit < b.unit;
}

int BtlThinkDecide(int32_t unitNumber, UNITCTRL* command) {
    BtlThinkHitList.clear();
    UnitInfo* u = BtlThinkFindUnit(unitNumber);
    if (!u || !BtlThinkGetUnitInfo(unitNumber, nullptr) || !command) return 0;
    command->Reset();
    command->unitNumber = unitNumber;
    const bool placed = BtlThinkPrepareUnitCells(unitNumber) != 0;
    if (u->flags & UNITFLAG_WEAK_LOOK) {
        u->charge = 0;
        command->moveWanted = 0;
        return 1;
    }
    if (u->IsNeutral()) {
        if (u->race == kGuideRace && placed) Guide(*u, command);
        u->charge = 0;
        return 1;
    }
    int32_t ux = -1, uz = -1;
    BtlThinkUnitCell(unitNumber, &ux, &uz);
    const RaceData* race = BtlThinkGetRace(u->race);

    // With noSkill set no skill is weighed, and the search further down looks for distance from
    // foes instead of closing in.
    bool noSkill = (u->flags & (UNITFLAG_NO_SKILLS | UNITFLAG_DEFORMED)) != 0;
    if (!noSkill) {
        bool any = false;
        for (int i = 0; race && i < 8 && !any; ++i)
            if (const SkillData* s = BtlThinkGetSkill(race->skills[i])) any = UsableNow(*u, *s);
        noSkill = !any;
    }
    std::vector<BTLTHINKCANDIDATE> candidates;
    if (!noSkill && placed)
        for (int i = 0; race && i < 8; ++i) {
            SkillData s;
            if (!BtlThinkGetUnitSkill(&s, unitNumber, race->skills[i])) continue;
            if (!BtlThinkCanUseSkill(unitNumber, s.id) || static_cast<float>(s.mpCost) > u->mp) continue;
            WeighSkill(*u, ux, uz, s, &candidates);
        }

    const BTLTHINKCANDIDATE* best = nullptr;
    bool haveDestination = false;
    int32_t destX = 0, destZ = 0;
    bool toStep4 = true;
    if (!candidates.empty()) {
        std::stable_sort(candidates.begin(), candidates.end(), BtlThinkCandidateBefore);
        best = &candidates.front();
        // An action from the present cell needs no walk first; toStep4 stays true so that the
        // search below can still name a cell to draw away to.
        if (best->score < 1 || (best->fromX == ux && best->fromZ == uz)) {
            command->moveWanted = 0;
        } else {
            haveDestination = true;
            destX = best->fromX;
            destZ = best->fromZ;
            toStep4 = false;
        }
    }
    const bool scored = best && best->score > 0;
    if (toStep4 && !(u->flags & UNITFLAG_STAYS)) {
        const int32_t w = BtlThinkCells.width;
        uint32_t pick = 0;
        for (size_t i = 0; i < BtlThinkCells.cells.size(); ++i) {
            const BTLTHINKCELL& c = BtlThinkCells.cells[i];
            const int32_t x = static_cast<int32_t>(i % w), z = static_cast<int32_t>(i / w);
            // Two opposite searches share this loop. With no skill, or with an action to take on
            // the spot, the stoppable cell with the greatest nearestFoe wins. Otherwise the least
            // wins, and a bare stepCost is enough, so the goal may lie past the movement range or
            // be a foe's own cell at distance 0. Strict comparison keeps the first of equals.
            if (noSkill || scored) {
                if (!c.stoppable || (haveDestination && c.nearestFoe <= pick)) continue;
            } else {
                if (!(c.reached || c.stepCost > 0) || (haveDestination && c.nearestFoe >= pick)) continue;
            }
            haveDestination = true;
            pick = c.nearestFoe;
            destX = x;
            destZ = z;
        }
        if (noSkill || scored) command->moveWanted = 0;
    }
    const int32_t facingOfBest = best ? best->facing : 0;
    // Drawing away has cleared moveWanted by now, so this destination is either the best
    // candidate's cell or the one nearest a foe.
    if (command->moveWanted && haveDestination) {
        int32_t facing = facingOfBest;
        if (!facing && !scored)
            facing = BtlThinkUnitDirection(unitNumber, BtlThinkNearestHostile(unitNumber, destX, destZ));
        MoveTo(destX, destZ, facing, command);
    }
    if (scored) {
        if (const SkillData* skill = BtlThinkGetSkill(best->skill)) {
            PLANNEDACTION action;
            action.parameter = skill;
            action.target.x = best->toX;
            action.target.z = best->toZ;
            command->action.targetX = best->toX;
            command->action.targetZ = best->toZ;
            const BTLTHINKCELL* c = BtlThinkCells.At(best->toX, best->toZ);
            // A number of 0 stands for an aimed cell with no unit on it.
            command->action.targets.push_back(TARGETCELL{
                GRIDPOINT{best->toX, best->toZ, c ? c->height : 0.0f}, c && c->unit ? c->unit->number : 0});
            command->action.actions.push_back(action);
            u->actionCost = skill->apCost;
        }
    }
    // Even with moveWanted clear a route is written when the foe nearest to the chosen cell is
    // within the unit's move: with a move of 5, a foe 5 away brings it about and one 6 away does
    // not.
    if (!command->moveWanted && !(u->flags & UNITFLAG_HOLDS_BACK) && haveDestination) {
        const int32_t foe = BtlThinkNearestHostile(unitNumber, destX, destZ);
        const int32_t d = foe ? BtlThinkUnitDistance(unitNumber, foe) : -1;
        if (d >= 0 && static_cast<float>(d) <= u->stats[STAT_MOVE])
            MoveTo(destX, destZ, facingOfBest ? facingOfBest : BtlThinkUnitDirection(unitNumber, foe),
                   command);
    }
    // Ends the waiting of units hostile to this one. The early returns for weak-looking and
    // neutral units skip it.
    for (auto& [number, other] : BtlThinkUnits)
        if ((other.flags & UNITFLAG_WAITING) && u->IsHostile(&other)) other.flags &= ~UNITFLAG_WAITING;
    return 1;
}

// Only the first command is filled, and the result is 1 even when BtlThinkDecide gave 0 for it.
int BtlThinkDecideCommand(std::vector<UNITCTRL*>* commands) {
    if (!commands || commands->empty() || !commands->front()) return 0;
    UNITCTRL* first = commands->front();
    BtlThinkDecide(first->unitNumber, first);
    return 1;
}
