/*
 * Builds a per-cell table of the battle board and works out, for one unit, where it can walk and
 * by which way. Building refills the shared BtlThinkCells from the grid and the living units; the
 * distance pass and then the flood add one unit's figures on top. The flood reads the foe
 * distances, so that order must hold. Each cell it visits keeps the direction of the step into it,
 * and the route functions follow those directions backwards, so they answer for the unit last
 * flooded.
 */
#include "battle/units/Cells.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "battle/core/Battle.h"
#include "battle/core/BattleSystem.h"
#include "battle/units/Evaluate.h"
#include "battle/units/MovePlanner.h"

namespace {

// Rules direction 1-4 -> the grid's direction (0 +z, 1 +x, 2 -z, 3 -x).
int GridDirection(int32_t d) {
    // Direction 1 gives 2, which is -z; direction 4 wraps from 5 to 1, which is +x.
    return (d + 1) & 3;
}

int32_t g_reachFoeSquare = 0;

// One step of the flood.
struct FLOODSTEP {
    int32_t cell;      // index x + z * width
    int32_t direction; // of the step into the cell; 0 for the start
    float cost;
    float dh;
    uint32_t ticket; // the cell's latest queued step; older ones are dropped
    // False once a foe, a height or the move limit bars the way; the step still spreads, but only
    // as a cost.
    bool mayContinue;
};

// The flood runs for every decision; its queue and tickets are kept between
// runs so that it allocates only when the board grows.
std::vector<FLOODSTEP> g_queue;
std::vector<uint32_t> g_tickets;

// A queue-driven search that queues a cell again when a better way in turns up. It runs on past
// the movement range: cells out there get a stepCost and an arrivalDir but no reached mark, so a
// route can be traced toward a place the unit cannot get to yet.
struct Flood {
    UnitInfo* unit;
    int32_t ux, uz;
    float move, jump;
    uint32_t raceFlags;
    bool canFly, liftsJump;
    BTLTHINKCELL* cells = nullptr;
    int32_t w = 0, h = 0;
    int32_t own = 0;
    float ownHeight = 0, moveLimit = 0;
    bool stopsByFoes = false, warps = false, passesFlyerCells = false;
    uint32_t nextTicket = 1;
    int64_t bestFoeSquare = 0;

    // Offers one way into cell i. An early return refuses it altogether, whereas clearing
    // mayContinue lets it through as a cost without a reached mark.
    void Visit(int32_t i, int32_t direction, float cost, float dh, bool mayContinue) {
        BTLTHINKCELL* c = &cells[i];
        if (c->flags & (CELLFLAG_IMPASSABLE | CELLFLAG_FLYERS_ONLY)) {
            if (c->flags & CELLFLAG_IMPASSABLE) return;
            if (!passesFlyerCells) return;
        }
        if (!liftsJump) {
            // A warping unit is also measured against its starting cell. With a jump of 2 and a
            // start at height 3, a cell at height 6 cannot be marked reached however gentle the
            // steps to it.
            if (warps) {
                const float drop = ownHeight - c->height;
                if (drop < -jump || drop > jump) mayContinue = false;
            }
            if (dh < -jump || dh > jump) return;
        }
        if (c->unit && stopsByFoes && c->unit->hp != 0 && unit->IsHostile(c->unit)) mayContinue = false;
        if (moveLimit < cost) mayContinue = false;
        // A reached cell yields only to a way that may continue and is cheaper, or equally dear
        // with a lower height difference. An unreached cell takes any way that may continue, even
        // a dearer one: a cost of 3 noted behind a foe gives way to an open detour of 5.
        if (c->reached) {
            if (!mayContinue) return;
            if (c->stepCost > 0 && c->stepCost < cost) return;
            if (c->stepCost == cost && !(dh < c->arrivalHeight)) return;
        } else if (!mayContinue && c->stepCost > 0 && c->stepCost < cost) {
            return;
        }
        const bool wasReached = c->reached != 0;
        if (mayContinue) {
            c->reached = 1;
            // Another unit's cell can be reached and passed but is no place to stop, and the same
            // goes for a cell only flyers may cross.
            if ((!c->unit || c->unit == unit) && !(c->flags & CELLFLAG_FLYERS_ONLY)) c->stoppable = 1;
            if (c->nearestFoe != CELL_NO_DISTANCE)
                bestFoeSquare =
                    std::max<int64_t>(bestFoeSquare, static_cast<int64_t>(c->nearestFoe) * c->nearestFoe);
        }
        c->stepCost = cost;
        if (mayContinue || !wasReached) {
            c->arrivalDir = direction;
            c->arrivalHeight = dh;
        }
        // The new ticket makes any step still queued for this cell stale, so the queue need not be
        // searched. Numbers start at 1, which keeps 0 for cells not yet queued.
        const uint32_t ticket = g_tickets[static_cast<size_t>(i)] = nextTicket++;
        g_queue.push_back({i, direction, cost, dh, ticket, mayContinue});
    }

    void Expand(const FLOODSTEP& s) {
        const int32_t x = s.cell % w, z = s.cell / w;
        const int32_t next[5] = {-1, z > 0 ? s.cell - w : -1, x > 0 ? s.cell - 1 : -1,
                                 z + 1 < h ? s.cell + w : -1, x + 1 < w ? s.cell + 1 : -1};
        const float height = cells[s.cell].height;
        const int32_t back = s.direction ? BtlThinkOppositeDirection(s.direction) : 0;
        bool mayContinue = s.mayContinue;
        // Entering a cell beside a living foe at most 1 higher or lower ends the way there: the
        // cell stays reached, but its neighbours are visited with mayContinue false. The start has
        // direction 0 and is exempt, so a unit that begins next to a foe can still leave.
        if (stopsByFoes && s.direction && mayContinue)
            for (int32_t d = 1; d <= 4 && mayContinue; ++d) {
                if (d == back || next[d] < 0) continue;
                const BTLTHINKCELL& c = cells[next[d]];
                if (c.unit && c.unit->hp != 0 && !(c.unit->flags & UNITFLAG_WEAK_LOOK) &&
                    unit->IsHostile(c.unit) && std::fabs(c.height - height) <= 1.0f)
                    mayContinue = false;
            }
        for (int32_t d = 1; d <= 4; ++d) {
            const int32_t n = next[d];
            // Leaving out the unit's own cell keeps its arrivalDir at 0, the mark by which
            // BtlThinkRouteFrom knows it has arrived.
            if (d == back || n < 0 || n == own) continue;
            Visit(n, d, s.cost + 1.0f, cells[n].height - height, mayContinue);
        }
    }

    void Run() {
        cells = BtlThinkCells.cells.data();
        w = BtlThinkCells.width;
        h = BtlThinkCells.height;
        own = uz * w + ux;
        ownHeight = cells[own].height;
        // A move of 4.7 counts as 4, so a fifth step is costed but not reached.
        moveLimit = std::trunc(move);
        stopsByFoes = !canFly;
        warps = (raceFlags & RACE_WARPS) != 0;
        passesFlyerCells = canFly || warps;
        g_tickets.assign(BtlThinkCells.cells.size(), 0);
        g_queue.clear();
        Visit(own, 0, 0.0f, 0.0f, true);
        // A cell is expanded about once per way in; the bound only guards
        // against a board the rules never meant.
        size_t budget = BtlThinkCells.cells.size() * 64 + 64;
        for (size_t head = 0; head < g_queue.size() && budget-- > 0; ++head) {
            const FLOODSTEP s = g_queue[head];
            if (g_tickets[static_cast<size_t>(s.cell)] != s.ticket) continue;
            Expand(s);
        }
    }
};

// Counts steps along x and z, ignoring heights and obstacles. With no friend or no foe the field
// stays at CELL_NO_DISTANCE, the largest value, so the minimum needs no special case.
void Distances(const UnitInfo& self) {
    struct Spot {
        int32_t x, z;
        bool hostile;
    };
    std::vector<Spot> spots;
    for (auto& [number, other] : BtlThinkUnits) {
        if (!other.IsPresent() || other.IsNeutral() || other.hp == 0 || number == self.number) continue;
        int32_t x, z;
        if (!BtlThinkUnitCell(number, &x, &z)) continue;
        spots.push_back({x, z, self.IsHostile(&other)});
    }
    const int32_t w = BtlThinkCells.width;
    for (size_t i = 0; i < BtlThinkCells.cells.size(); ++i) {
        BTLTHINKCELL& c = BtlThinkCells.cells[i];
        const int32_t x = static_cast<int32_t>(i % w), z = static_cast<int32_t>(i / w);
        c.nearestFriend = c.nearestFoe = CELL_NO_DISTANCE;
        for (const Spot& s : spots) {
            const uint32_t d = static_cast<uint32_t>(std::abs(s.x - x) + std::abs(s.z - z));
            uint32_t& field = s.hostile ? c.nearestFoe : c.nearestFriend;
            field = std::min(field, d);
        }
    }
}

} // namespace

// Replaces the whole table, including one unit's distances, range and marks. Without a battle the
// size becomes 0 by 0 and the result is still 1, so it tells a caller nothing about whether there
// are cells.
int BtlThinkBuildCells() {
    BtlThinkCells.Clear();
    g_reachFoeSquare = 0;
    BATTLESYSTEM* battle = Battle_Get();
    if (!battle) {
        BtlThinkCells.width = BtlThinkCells.height = 0;
        return 1;
    }
    GRIDSYS& grid = battle->grid;
    const int32_t w = std::max(grid.GetWidth(), 0), h = std::max(grid.GetHeight(), 0);
    BtlThinkCells.width = w;
    BtlThinkCells.height = h;
    BtlThinkCells.cells.assign(static_cast<size_t>(w) * static_cast<size_t>(h), BTLTHINKCELL{});
    for (int32_t z = 0; z < h; ++z)
        for (int32_t x = 0; x < w; ++x) {
            BTLTHINKCELL& c = *BtlThinkCells.At(x, z);
            const GRIDCELL* g = grid.GetCell(x, z);
            if (!g) continue;
            c.height = g->effective.level;
            c.terrainKind = g->effective.terrainKind;
            c.flags = static_cast<uint32_t>(g->effective.terrainFlags);
            if (c.flags & CELLFLAG_NO_CHANGE) c.flags &= ~CELLFLAG_FLYERS_ONLY;
            c.nearestFriend = c.nearestFoe = CELL_NO_DISTANCE;
            for (int32_t d = 1; d <= 4; ++d) {
                int32_t nx, nz;
                if (!BtlThinkNeighbourCell(x, z, d, &nx, &nz)) continue;
                const GRIDCELL* n = grid.GetCell(nx, nz);
                if (!n) continue;
                // This cell's edge toward d against the neighbour's edge facing back.
                const int gd = GridDirection(d);
                if (g->EdgeLevel((gd + 2) & 3, 0) != n->EdgeLevel(gd, 0)) c.edges |= 1u << d;
            }
        }
    for (BTLUNIT* unit : battle->GetUnits()) {
        if (!unit || !unit->IsAlive()) continue;
        const GRIDPOINT p = unit->GetCell();
        BTLTHINKCELL* c = BtlThinkCells.At(p.x, p.z);
        // The first living unit with a record keeps the cell; a second one on it does not show.
        if (c && !c->unit) c->unit = BtlThinkFindUnit(unit->GetUnitNumber());
    }
    return 1;
}

int BtlThinkRebuildCells() {
    return BtlThinkBuildCells();
}

// Building comes first because it wipes the distances, and the distances come before the flood
// because Visit squares them for bestFoeSquare.
int BtlThinkPrepareUnitCells(int32_t unitNumber) {
    UnitInfo* unit = BtlThinkFindUnit(unitNumber);
    int32_t x, z;
    if (!unit || !BtlThinkUnitCell(unitNumber, &x, &z)) return 0;
    BtlThinkBuildCells();
    if (!BtlThinkCells.At(x, z)) return 0;
    BtlThinkGetUnitInfo(unitNumber, nullptr);
    Distances(*unit);
    return BtlThinkFloodCells(unitNumber);
}

int BtlThinkFloodCells(int32_t unitNumber) {
    UnitInfo* unit = BtlThinkFindUnit(unitNumber);
    int32_t x, z;
    if (!unit || !BtlThinkUnitCell(unitNumber, &x, &z) || !BtlThinkCells.At(x, z)) return 0;
    // Only the flood's own fields are cleared, so the distances survive. stepCost must go back to
    // 0, since a positive one counts as an earlier way in.
    for (BTLTHINKCELL& c : BtlThinkCells.cells) {
        c.reached = c.stoppable = 0;
        c.stepCost = c.arrivalHeight = 0.0f;
        c.arrivalDir = 0;
    }
    const RaceData* race = BtlThinkGetRace(unit->race);
    int found = 0;
    BtlThinkGemEffect(unit, GEMGROUP_ACCESSORY, 19, &found);
    Flood flood{
        unit,           x,         z, unit->stats[STAT_MOVE], unit->stats[STAT_JUMP], race ? race->flags : 0u,
        unit->CanFly(), found != 0};
    flood.Run();
    g_reachFoeSquare = static_cast<int32_t>(std::min<int64_t>(flood.bestFoeSquare, INT32_MAX));
    return 1;
}

int32_t BtlThinkReachFoeSquare() {
    return g_reachFoeSquare;
}

// Sets marks and clears none, so those of an earlier skill stay. An unknown skill marks nothing
// and still gives 1.
int BtlThinkMarkSkillRange(int32_t unitNumber, int32_t fromX, int32_t fromZ, int32_t skillId) {
    if (BtlThinkCells.cells.empty()) BtlThinkBuildCells();
    SkillData skill;
    const bool known = BtlThinkGetUnitSkill(&skill, unitNumber, skillId) != nullptr;
    for (int32_t z = 0; z < BtlThinkCells.height; ++z)
        for (int32_t x = 0; x < BtlThinkCells.width; ++x)
            if (known && BtlThinkCheckTarget(unitNumber, fromX, fromZ, x, z, &skill))
                BtlThinkCells.At(x, z)->inRange = 1;
    return 1;
}

int BtlThinkCollectAreaCells(int32_t unitNumber, int32_t skillId, std::vector<GRIDPOINT>* out, int32_t x,
                             int32_t z) {
    SkillData skill;
    if (!out || !BtlThinkGetUnitSkill(&skill, unitNumber, skillId)) return 1;
    if (!(skill.area > 0)) return 1;
    // No area reaches beyond the board, whatever the table says.
    const float reach = std::min(skill.area, static_cast<float>(BtlThinkCells.width + BtlThinkCells.height));
    // An area of 2.5 scans from -2 to +2 around the centre; the checks inside then drop what is
    // too far or outside the height limits.
    const int32_t r = static_cast<int32_t>(std::floor(reach));
    for (int32_t cz = z - r; cz <= z + r; ++cz)
        for (int32_t cx = x - r; cx <= x + r; ++cx) {
            const BTLTHINKCELL* c = BtlThinkCells.At(cx, cz);
            if (!c || (c->flags & CELLFLAG_IMPASSABLE)) continue;
            float dh = 0;
            const int32_t d = BtlThinkCellDistance(x, z, cx, cz, &dh);
            if (d < 0 || d > skill.area || dh < skill.minHeight || dh > skill.maxHeight) continue;
            out->push_back(GRIDPOINT{cx, cz, c->height});
        }
    return 1;
}

uint32_t BtlThinkAreaCellsHook(std::vector<GRIDPOINT>* out, int kind, int32_t x, int32_t z,
                               int32_t unitNumber, const SkillData* skill, int flag) {
    if (kind != 3) return 0;
    BtlThinkCollectAreaCells(unitNumber, skill ? skill->id : 0, out, x, z);
    return flag ? 0xFFFFFF00u : 0xC0FFFF00u;
}

// Walks back from the target by arrivalDir, then inserts the cells in reverse at the front of out,
// ahead of anything it already holds.
int BtlThinkTraceRoute(int32_t startX, int32_t startZ, int32_t toX, int32_t toZ, int32_t unitNumber,
                       std::vector<GRIDPOINT>* out, int* done) {
    const BTLTHINKCELL* target = BtlThinkCells.At(toX, toZ);
    if (!target || !target->stoppable || !BtlThinkFindUnit(unitNumber)) return 0;
    std::vector<GRIDPOINT> walk;
    int32_t x = toX, z = toZ;
    // The count ends the walk even if the directions never lead to the given start.
    for (size_t n = 0; n <= BtlThinkCells.cells.size() && !(x == startX && z == startZ); ++n) {
        const BTLTHINKCELL* c = BtlThinkCells.At(x, z);
        walk.push_back(GRIDPOINT{x, z, c->height});
        if (!BtlThinkNeighbourCell(x, z, BtlThinkOppositeDirection(c->arrivalDir), &x, &z)) break;
    }
    if (out) out->insert(out->begin(), walk.rbegin(), walk.rend());
    if (done) *done = 0;
    return 1;
}

// Cells passed on the way that are not stoppable are left out: a way over A, held by a friend,
// then free B to C gives B, C. The last cell is kept even if it was not reached.
void BtlThinkRouteFrom(int32_t x, int32_t z, std::vector<GRIDPOINT>* out) {
    const BTLTHINKCELL* c = BtlThinkCells.At(x, z);
    if (!c || !out) return;
    std::vector<GRIDPOINT> walk{GRIDPOINT{x, z, c->height}};
    for (size_t n = 0; n <= BtlThinkCells.cells.size() && c->arrivalDir != 0; ++n) {
        if (!BtlThinkNeighbourCell(x, z, BtlThinkOppositeDirection(c->arrivalDir), &x, &z)) break;
        c = BtlThinkCells.At(x, z);
        if (c->arrivalDir == 0) break; // the unit's own cell
        if (c->stoppable) walk.push_back(GRIDPOINT{x, z, c->height});
    }
    out->insert(out->begin(), walk.rbegin(), walk.rend());
}

int32_t BtlThinkNearestHostile(int32_t unitNumber, int32_t x, int32_t z) {
    const UnitInfo* self = BtlThinkFindUnit(unitNumber);
    if (!self) return 0;
    int32_t best = 0, bestDistance = INT32_MAX;
    for (auto& [number, other] : BtlThinkUnits) {
        if (!self->IsHostile(&other)) continue;
        int32_t ox, oz;
        if (!BtlThinkUnitCell(number, &ox, &oz)) continue;
        const int32_t d = std::abs(ox - x) + std::abs(oz - z);
        if (d < bestDistance) {
            bestDistance = d;
            best = number;
        }
    }
    return best;
}

int BtlThinkUnmarkPlannedBreakable(const PLANNEDSTEP* step) {
    if (!step) return 0;
    UnitInfo* mover = BtlThinkFindUnit(step->unitNumber);
    if (!mover) return 0;
    if (mover->CanFly()) return 1;
    GroundTypeData* breakable = BtlThinkFindBreakable(step->pieceNumber);
    if (!breakable || breakable->factor != 1.0f) return 1;
    // The breakable's own cell decides, which the table may not hold yet.
    uint32_t flags = 0;
    // The table's flags are used when it holds the cell, otherwise the grid's, with flag 0x2
    // lifted just as the build does. With neither, flags stay 0 and the breakable is broken.
    if (const BTLTHINKCELL* c = BtlThinkCells.At(step->x, step->z)) {
        flags = c->flags;
    } else if (BATTLESYSTEM* battle = Battle_Get()) {
        if (const GRIDCELL* g = battle->grid.GetCell(step->x, step->z)) flags = g->effective.terrainFlags;
        if (flags & CELLFLAG_NO_CHANGE) flags &= ~CELLFLAG_FLYERS_ONLY;
    }
    if (!(flags & CELLFLAG_FLYERS_ONLY)) breakable->factor = 0.0f;
    return 1;
}
