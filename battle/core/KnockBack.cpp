/*
 * Traces where a unit goes when an action pushes it, and writes the result to the step's
 * knock-back record and to an impact report. Battle_TraceLine first settles whether the unit
 * resists, then deals with the modes that push nothing. A push lays out a row of cells from the
 * target cell, scans it outward until something ends it, and walks back to a cell where the unit
 * may stand. Kind, points and times follow from those cells. The unit is moved before the impact
 * damage is applied, because the damage may remove what it struck.
 */
#include "battle/core/KnockBack.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "battle/core/ActionResult.h"
#include "battle/core/Battle.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Direction.h"
#include "battle/core/UnitCommand.h"

namespace {

// Level of a missing cell. Battle_TraceLine sees it beyond the board's edge as an endless drop and
// answers with its longest push.
constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();

// Scan states of an entry.
enum : int32_t { SCAN_OPEN = 0, SCAN_END = 1, SCAN_PASSED = 2, SCAN_START = 3 };

// One cell of the row, entry 0 being the target cell. An outcome of 3 or more is final for
// EndScan; a lower one may still be replaced.
struct TRACEENTRY {
    int32_t state = SCAN_OPEN;
    int32_t outcome = 0;
    bool struck = false;
    int32_t index = 0;
    GRIDPOINT position{0, 0, 0};
    GRIDCELL* cell = nullptr;
    BTLUNIT* unit = nullptr;
    BTLOBJECT* object = nullptr;
    // Level at which the unit is carried over this cell, taken from the entry before and changed
    // only by a climb.
    float height = kMinusInfinity;
    // The object on the cell fills the span from here up to objectLevel, and the unit on the cell
    // the span from objectLevel up to unitLevel.
    float bareGround = 0;
    float objectLevel = 0;
    float unitLevel = 0;
    bool enterable = false;
    bool stoppable = false;
};

float UpperLevel(BTLOBJECT* piece) {
    FloatTriple p;
    return piece->GetUpperPoint(&p)->level;
}

// The object standing on a cell (the unit standing there is not one): the
// first that raises it, else the first breakable object in its list.
BTLOBJECT* ObjectOn(const GRIDCELL* cell) {
    if (!cell) return nullptr;
    for (BTLOBJECT* piece : cell->raising)
        if (piece && piece->GetKind() != BTLOBJECT_UNIT) return piece;
    for (BTLOBJECT* piece : cell->units)
        if (piece && piece->GetKind() == BTLOBJECT_BREAKABLE) return piece;
    return nullptr;
}

float CentreLevel(const GRIDCELL* cell) {
    return cell ? cell->effective.point.level : kMinusInfinity;
}

// Marks the entry and every later one as ended: the first takes the outcome
// and struck flag given, the later ones their predecessor's outcome.
void EndScan(std::vector<TRACEENTRY>& entries, size_t from, int32_t outcome, bool struck) {
    for (size_t j = from; j < entries.size(); ++j) {
        TRACEENTRY& e = entries[j];
        e.state = SCAN_END;
        // A final outcome survives and is handed on. Ending cells 2 to 4 with outcome 3, where
        // cell 3 already holds 5 and cell 4 holds 0, gives 3, 5, 5.
        if (e.outcome >= 3) continue;
        if (j == from) {
            e.outcome = outcome;
            e.struck = struck;
        } else {
            e.outcome = entries[j - 1].outcome;
            e.struck = false;
        }
    }
}

// The board's larger side + 2: no push reaches further.
int32_t LongestPush(const GRIDSYS& grid) {
    return std::max(grid.GetWidth(), grid.GetHeight()) + 2;
}

// One level counts as much as one cell, so a height difference lengthens the times worked out from
// this.
float Distance(const FloatTriple& a, const FloatTriple& b) {
    const float dx = b.x - a.x, dz = b.z - a.z, dl = b.level - a.level;
    return std::sqrt(dx * dx + dz * dz + dl * dl);
}

// Flag 1 goes with a hit on an object or unit, flag 0 with the closing call in finish(). A trace
// that hits something therefore comes through here twice, the hit first.
int32_t ApplyImpact(const ActionInfo* action, ACTIONEXECREQUEST* request, ACTIONRESULTSTEP* step,
                    KNOCKBACKREPORT* report, int flag) {
    return BattleSeam.BtlThinkApplyImpactDamage(action, request, step, report, flag);
}

} // namespace

int Battle_TraceLine(const ActionInfo* action, KNOCKBACKINFO* settings, ACTIONEXECREQUEST* request,
                     ACTIONRESULTSTEP* step, int32_t unitNumber, const GRIDPOINT& targetCell) {
    BATTLESYSTEM* battle = Battle_Get();
    if (!step || step->pushFlag != 1 || !battle || !action || !settings || !request) return 0;
    BTLUNIT* unit = battle->FindUnit(unitNumber);
    if (!unit) return 0;
    GRIDSYS& grid = battle->grid;
    KNOCKBACKRECORD& record = step->knockBack;

    // Earlier pushes count only when the request is part of a chain. The held test further down
    // reads the same list without that condition.
    bool pushedBefore = false;
    if (request->chain)
        for (const KNOCKBACKENTRY& e : settings->earlier)
            if (e.unitNumber == unitNumber && e.state == 1) pushedBefore = true;
    const bool strong = settings->strong;
    const bool canFly = BattleSeam.UnitInfo_CanFly(unit->GetUnitInfo());
    // A unit that resists counts as pushed already; an action that pushes
    // anyway makes it pushable again.
    bool pushable = !canFly && (!settings->onceOnly || !pushedBefore);
    // Ends up true only for a unit that resists while the action does not push anyway.
    bool pushed = false;
    if (!pushable) {
        pushed = true;
        pushable = settings->pushAnyway;
    }
    if (pushable) pushed = false;

    const float groundUnder = grid.LevelAt(unit->GetPosition(), true);
    FloatTriple p;
    // Both reaches are relative to the ground, so they can be added to any travel level. A unit
    // standing at 3 with its top at 4.5 has r1 = 1.5, and carried at level 5 its top is at 6.5.
    const float r1 = unit->GetUpperPoint(&p)->level - groundUnder;
    const float r2 = unit->GetLowerPoint(&p)->level - groundUnder;
    const GRIDPOINT source{request->unitX, request->unitZ, 0};
    const int32_t d = GetCellDirection(source.x, source.z, targetCell.x, targetCell.z);

    KNOCKBACKREPORT report;
    report.direction = d;
    report.value = settings->value;
    report.unitNumber = unitNumber;
    report.source = source;
    report.target = targetCell;

    // Wipes the whole record and sets the report's cells back to the target. Results of a trace
    // must be written after this call or saved around it.
    const auto startRecord = [&](int32_t kind, BTLOBJECT* struck) {
        record = KNOCKBACKRECORD();
        record.kind = kind;
        record.struckPiece = struck;
        record.mode = settings->mode;
        record.value = settings->value;
        record.direction = d;
        const D3DXVECTOR3 at = grid.CellToWorld(targetCell, 1);
        record.start = record.end = record.landing = record.settle = at;
        report.kind = kind;
        report.struckPiece = struck;
        report.landing = report.end = targetCell;
    };
    const auto finish = [&] {
        ApplyImpact(action, request, step, &report, 0);
        return 1;
    };

    switch (settings->mode) {
    case KNOCKBACK_NO_PUSH:
        startRecord(KNOCKBACK_OPEN, nullptr);
        return finish();
    case KNOCKBACK_PUSH:
        break;
    case KNOCKBACK_HOLD: {
        // A hold needs a strong action or a resisting unit. An object on the cell is struck only
        // if the unit is held, that is if it flies or has an earlier entry in state 2 or 3.
        if (!strong && !pushed) return 0;
        bool held = canFly;
        for (const KNOCKBACKENTRY& e : settings->earlier)
            if (e.unitNumber == unitNumber && (e.state == 2 || e.state == 3)) held = true;
        BTLOBJECT* struck = nullptr;
        if (held) struck = ObjectOn(grid.GetCell(targetCell));
        startRecord(held ? KNOCKBACK_HELD : KNOCKBACK_OPEN, struck);
        if (struck) ApplyImpact(action, request, step, &report, 1);
        return finish();
    }
    default:
        // The record is left as it was here, since startRecord has not run.
        return finish();
    }

    // A push.
    int32_t dx = 0, dz = 0;
    // A direction outside 1 to 4, or one without a cell step, ends the trace before the record is
    // touched.
    if (d < 1 || d > 4 || !Battle_DirStep(Battle_DirFromScript(d), &dx, &dz)) return 0;
    int32_t n = 1;
    if (pushed)
        n = 2;
    else if (!strong && !(step->variant & 1))
        return 0;
    const int32_t longest = LongestPush(grid);
    const GRIDPOINT beyond{targetCell.x + dx, targetCell.z + dz, 0};
    const float targetLevel = CentreLevel(grid.GetCell(targetCell));
    const float beyondLevel = CentreLevel(grid.GetCell(beyond));
    if (beyondLevel < targetLevel) {
        // A drop adds a cell per five levels; a drop from data may be
        // endless, so no push goes beyond the board.
        const float extra = 0.2f * (targetLevel - beyondLevel);
        // A drop from level 12 to level 1 gives an extra of 2.2, so n goes from 1 to 3. The finite
        // test must come before the cast, because casting an infinite float to an integer is
        // undefined.
        n = std::isfinite(extra) && extra < static_cast<float>(longest) ? n + static_cast<int32_t>(extra)
                                                                        : longest;
        n = std::min(n, longest);
    }

    // Entries 1 to n are the cells the push may cover. Entry n + 1 is ended from the start, so the
    // scan and the search for the first end stop inside the vector.
    std::vector<TRACEENTRY> entries(static_cast<size_t>(n) + 2);
    for (size_t i = 0; i < entries.size(); ++i) {
        TRACEENTRY& e = entries[i];
        e.index = static_cast<int32_t>(i);
        e.position = {targetCell.x + dx * e.index, targetCell.z + dz * e.index, 0};
        e.cell = grid.GetCell(e.position);
        if (!e.cell) {
            e.state = SCAN_END;
            e.outcome = KNOCKBACK_BUMPED;
            continue;
        }
        e.unit = battle->FindUnitAt(e.position, UNITFILTER(), 0);
        e.object = ObjectOn(e.cell);
        e.bareGround = grid.LevelAt(FloatTriple::FromIntTriple(e.position), false);
        e.objectLevel = e.object ? UpperLevel(e.object) : 0;
        e.unitLevel = e.unit ? UpperLevel(e.unit) : 0;
        // Bit 0x1 bars the cell altogether. Bit 0x2 lets a unit cross it but not stop there,
        // unless 0x10 is set as well.
        const int32_t flags = e.cell->effective.terrainFlags;
        e.enterable = !(flags & 0x1);
        e.stoppable = !((flags & 0x1) || ((flags & 0x2) && !(flags & 0x10)));
    }
    entries.front().state = SCAN_START;
    entries.front().outcome = 1;
    entries.front().height = CentreLevel(entries.front().cell);
    entries.back().state = SCAN_END;
    entries.back().outcome = KNOCKBACK_BUMPED;
    entries[entries.size() - 2].outcome = 1;

    // Runs outward because each entry builds on the state and height of the one before it.
    for (size_t i = 1; i < entries.size(); ++i) {
        TRACEENTRY& e = entries[i];
        const TRACEENTRY& prev = entries[i - 1];
        if (e.state == SCAN_END) {
            EndScan(entries, i, e.outcome, false);
            break;
        }
        if (prev.state == SCAN_END) {
            EndScan(entries, i, prev.outcome, false);
            break;
        }
        if (!e.cell) {
            EndScan(entries, i, KNOCKBACK_BUMPED, false);
            break;
        }
        if (e.enterable && !e.stoppable) e.state = SCAN_PASSED;
        // A drop does not lower the unit on its way. The fall is worked out later, once the
        // landing cell is known.
        e.height = prev.height;
        const float p1 = e.height + r1;
        const float p2 = e.height + r2;
        if (e.object && e.objectLevel > e.bareGround) {
            // The hit test asks whether two spans overlap. With an object from 2 to 4, a unit from
            // 3 to 5 strikes it and one from 4.5 to 6 passes above. One from 0 to 1.5 meets the
            // ground below the object, so it bumps without striking it.
            if (p2 <= e.objectLevel && p1 >= e.bareGround) {
                EndScan(entries, i, KNOCKBACK_BUMPED, true);
                break;
            }
            if (p1 < e.bareGround) {
                EndScan(entries, i, KNOCKBACK_BUMPED, false);
                break;
            }
        }
        // The same test for a unit in the way. Its span starts at the top of the object, or at 0
        // when the cell has none. The pushed unit itself does not count.
        if (e.unit && e.unit != unit && e.unitLevel > e.objectLevel) {
            if (p2 <= e.unitLevel && p1 >= e.objectLevel) {
                EndScan(entries, i, KNOCKBACK_UNIT, false);
                break;
            }
            if (p1 < e.objectLevel) {
                EndScan(entries, i, KNOCKBACK_BUMPED, false);
                break;
            }
        }
        // A unit that is passed over keeps its cell, so the landing search must skip it.
        if (e.unit && e.unit != unit && e.state != SCAN_END) e.state = SCAN_PASSED;

        float levels[2];
        const int32_t edge = grid.EdgeHeights(prev.position, e.position, NAN, levels);
        // Only edges 2, 3 and 5 can hinder the push. Across other edges it goes on at the level it
        // has.
        if (edge >= 2 && edge <= 5 && edge != 4) {
            float h;
            if (prev.cell && e.cell)
                h = CentreLevel(e.cell) - CentreLevel(prev.cell);
            else
                h = static_cast<float>(targetCell.level) - levels[1];
            // On edge 2 a rise up to 0.01 is ignored, one up to 0.55 is climbed, and a higher one
            // stops the unit in this cell. On edges 3 and 5 a rise up to 0.55 stops it in this
            // cell, and a higher one ends the push before it.
            if (edge == 2 && h <= 0.01f) {
                // level enough
            } else if (edge == 2 && h <= 0.55f) {
                e.height = e.cell ? CentreLevel(e.cell) : levels[1];
                if (e.outcome < 3) e.outcome = KNOCKBACK_CLIMB;
            } else if (edge == 2 || h <= 0.55f) {
                e.outcome = KNOCKBACK_STOPPED;
                if (i + 1 < entries.size()) EndScan(entries, i + 1, KNOCKBACK_BUMPED, false);
            } else {
                EndScan(entries, i, KNOCKBACK_BUMPED, false);
                // This entry is ended now, so the next pass sees that and leaves the loop.
                continue;
            }
        }
        if (!e.enterable) {
            EndScan(entries, i, KNOCKBACK_BUMPED, false);
            break;
        }
    }

    size_t firstEnd = 1;
    while (firstEnd < entries.size() && entries[firstEnd].state != SCAN_END)
        ++firstEnd;
    firstEnd = std::min(firstEnd, entries.size() - 1);
    const size_t stop = firstEnd - 1;
    size_t landing = stop;
    // With the states start, passed, end, the first end is 2, the stop 1 and the landing 0. Entry
    // 0 stays in its start state, so the walk back always finds a cell.
    while (landing > 0 && (entries[landing].state == SCAN_PASSED || entries[landing].state == SCAN_END))
        --landing;
    const TRACEENTRY& endEntry = entries[firstEnd];
    const TRACEENTRY& stopEntry = entries[stop];
    const TRACEENTRY& landEntry = entries[landing];

    // The stop cell's outcome goes before that of the ended cell, and that before the landing
    // cell's. The closing entry n + 1 is left out, so a push that merely uses up its length is no
    // bump.
    int32_t kind = 1;
    if (stopEntry.outcome >= 3)
        kind = stopEntry.outcome;
    else if (endEntry.outcome >= 3 && endEntry.index <= n)
        kind = endEntry.outcome;
    else if (landEntry.outcome >= 3)
        kind = landEntry.outcome;
    BTLOBJECT* struck = nullptr;
    if ((kind == KNOCKBACK_HELD || kind == KNOCKBACK_STOPPED) && endEntry.struck) struck = endEntry.object;
    if (kind == KNOCKBACK_BUMPED) {
        if (endEntry.struck)
            struck = endEntry.object;
        else if (stopEntry.struck)
            struck = stopEntry.object;
    }
    if (kind == KNOCKBACK_UNIT) {
        if (endEntry.unit)
            report.struckUnit = endEntry.unit->GetUnitNumber();
        else
            kind = KNOCKBACK_BUMPED;
    }
    report.landing = landEntry.position;
    report.end = endEntry.position;

    // Points as board positions with levels.
    FloatTriple S = FloatTriple::FromIntTriple(targetCell);
    S.level = grid.LevelAt(S, true);
    FloatTriple E =
        FloatTriple::FromIntTriple(stopEntry.cell ? stopEntry.cell->effective.point : stopEntry.position);
    // E keeps the level the unit was carried at while L takes the ground of the landing cell; the
    // gap between them is the fall.
    E.level = std::max(stopEntry.height, S.level);
    FloatTriple L = FloatTriple::FromIntTriple(landEntry.position);
    L.level = grid.LevelAt(L, true);
    if (kind <= 1 && E.level > L.level + 2.0f) {
        kind = KNOCKBACK_STOPPED;
        E.level = L.level;
    }
    // startRecord puts the report's cells back to the target, so the traced ones are saved around
    // the call.
    const GRIDPOINT keptLanding = report.landing, keptEnd = report.end;
    const int32_t keptStruckUnit = report.struckUnit;
    startRecord(kind, struck);
    report.landing = keptLanding;
    report.end = keptEnd;
    report.struckUnit = keptStruckUnit;
    if (kind == KNOCKBACK_UNIT) record.collidedUnit = keptStruckUnit;

    const float a = Battle_DirAngle(Battle_DirFromScript(d));
    const float D = std::hypot(E.x - S.x, E.z - S.z);
    FloatTriple G = E;
    const auto along = [&](float distance) {
        return FloatTriple{S.x + std::cos(a) * distance, S.z - std::sin(a) * distance, E.level};
    };
    // Distances are in cells from the target cell's centre. With D = 1 a stopped unit ends at 0.9,
    // a bumped one reaches 1.52 and settles at 1.48, and one that ran into a unit ends at 1.75.
    // With D = 0 the lower bound keeps a stopped unit from going backward.
    if (kind == KNOCKBACK_STOPPED) {
        E = G = along(std::max(D - 0.1f, 0.0f));
    } else if (kind == KNOCKBACK_BUMPED) {
        E = along(std::max(D + 0.52f, 0.0f));
        G = along(std::max(D + 0.48f, 0.0f));
    } else if (kind == KNOCKBACK_UNIT) {
        E = G = along(std::max(D + 0.75f, 0.0f));
    }
    record.start = grid.GridToWorld3D(S, 0);
    record.end = grid.GridToWorld3D(E, 0);
    record.landing = grid.GridToWorld3D(L, 0);
    record.settle = grid.GridToWorld3D(G, 0);

    unit->SetPosition(L, BTLSNAP_CELL, false);

    // A bump with D = 1 on level ground settles 1.48 away: the push takes (1.48 + 0.5) * 0.075 =
    // 0.1485 and the way back to the landing cell 0.48 * 0.3 = 0.144.
    if (kind >= KNOCKBACK_HELD) {
        record.pushTime = (Distance(G, S) + 0.5) * 0.075;
        record.fallTime = kind == KNOCKBACK_STOPPED ? 0.3 : Distance(L, G) * 0.3;
    } else {
        record.pushTime = (Distance(L, S) + 0.5) * 0.075;
        record.fallTime = 0;
    }
    record.totalTime = record.pushTime + record.fallTime;

    if (kind == KNOCKBACK_UNIT || struck) {
        // The cell is read before the damage, since the struck object may be gone afterwards.
        const GRIDPOINT struckCell = struck ? struck->GetCell() : GRIDPOINT{-1, -1, 0};
        ApplyImpact(action, request, step, &report, 1);
        if (struck) {
            BTLUNIT* standing = battle->FindUnitAt(struckCell, UNITFILTER(), 0);
            const auto& objects = battle->GetBreakables();
            // The list is searched first, so IsAlive is not called on an object that the damage
            // took off the list.
            const bool gone =
                std::find(objects.begin(), objects.end(), struck) == objects.end() || !struck->IsAlive();
            if (standing && standing != unit && gone) record.struckUnit = standing->GetUnitNumber();
        }
    }
    return finish();
}
