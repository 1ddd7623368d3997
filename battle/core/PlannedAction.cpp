/*
 * Works out which cells a planned skill use covers, and runs that test on the live battle with the
 * unit states put back afterwards. Battle_ExecutePlannedAction resolves the action, pushes the
 * unit states, lets Battle_PreparePlans apply pulls, chooses an aim if a cell is given, and probes
 * the targets before popping. The coverage rules sit in Battle_TestProbes, which for targets of
 * kind 3 builds a line with AreaLine and shortens it with AreaCutAtUnit. Pulls move units in the
 * shared battle, so restoring them is left to the caller of Battle_PreparePlans.
 */
#include "battle/core/PlannedAction.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "battle/core/ActionArea.h"
#include "battle/core/Battle.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Direction.h"
#include "battle/core/UnitCommand.h"

namespace {

constexpr uint32_t ACTION_WIDE = 0x800;

// Levels are left out, so a probe whose level is NaN can still match.
bool SameCell(const GRIDPOINT& a, const GRIDPOINT& b) {
    return a.x == b.x && a.z == b.z;
}

// A skill record's first word is its command number.
int32_t SkillCommand(const SkillData* skill) {
    int32_t command = 0;
    if (skill) std::memcpy(&command, static_cast<const void*>(skill), sizeof command);
    return command;
}

GRIDPOINT RecordPosition(const UNITCTRL* record) {
    return {record->action.targetX, record->action.targetZ, 0};
}

// Sorting comes first because std::unique drops only adjacent duplicates; it also fixes which
// covered cell front() gives to the pull.
void SortUnique(std::vector<CELLPAIR>* cells) {
    std::sort(cells->begin(), cells->end());
    cells->erase(std::unique(cells->begin(), cells->end()), cells->end());
}

bool Contains(const std::vector<GRIDPOINT>& line, const GRIDPOINT& cell) {
    return std::any_of(line.begin(), line.end(), [&](const GRIDPOINT& c) { return SameCell(c, cell); });
}

bool OnBoard(BATTLESYSTEM* battle, const GRIDPOINT& cell) {
    return cell.x >= 0 && cell.z >= 0 && cell.x < battle->grid.GetWidth() &&
           cell.z < battle->grid.GetHeight();
}

} // namespace

void AreaLine(std::vector<GRIDPOINT>* out, const GRIDPOINT& start, const TARGETSPEC& area, BTLUNIT* actor,
              bool clear) {
    if (clear) out->clear();
    const GRIDPOINT from = actor ? actor->GetCell() : area.origin;
    const int32_t direction = GetCellDirection(from.x, from.z, start.x, start.z);
    const float length = area.length;
    if (!(length >= 0)) return; // negative or NaN: no line
    // The start cell goes in before a direction is known, so a valid length yields at least this
    // one. With a step of (1, 0), start (3, 5) and length 2.5 the line is (3, 5), (4, 5), (5, 5).
    out->push_back(start);
    int32_t dx = 0, dz = 0;
    // From the actor's own cell there is no direction: the start cell alone.
    if (!Battle_DirStep(Battle_DirFromScript(direction), &dx, &dz)) return;
    // A length from data may ask for endless cells; none lies beyond the board.
    BATTLESYSTEM* battle = Battle_Get();
    const int32_t longest = battle ? std::max(battle->grid.GetWidth(), battle->grid.GetHeight()) + 2 : 1024;
    // Index of this line's start: cells already in the list when clear is false stay out of the
    // sort.
    const size_t first = out->size() - 1;
    for (int32_t k = 1; static_cast<float>(k) <= length && k <= longest; ++k)
        out->push_back({start.x + dx * k, start.z + dz * k, start.level});
    if (actor) {
        const auto distance = [&](const GRIDPOINT& c) {
            const int64_t x = static_cast<int64_t>(c.x) - from.x, z = static_cast<int64_t>(c.z) - from.z;
            return x * x + z * z;
        };
        std::stable_sort(out->begin() + static_cast<std::ptrdiff_t>(first), out->end(),
                         [&](const GRIDPOINT& a, const GRIDPOINT& b) { return distance(a) < distance(b); });
    }
}

// Keeps the part of the line before the first cell held by another unit; the given unit itself
// does not block. If cells A, B, C, D have another unit on C, A and B remain. The scan starts at
// index 1, so the start cell stays whoever stands on it, and false comes back only for an empty
// line.
bool AreaCutAtUnit(std::vector<GRIDPOINT>* line, BTLUNIT* unit) {
    BATTLESYSTEM* battle = Battle_Get();
    if (unit && battle)
        for (size_t i = 1; i < line->size(); ++i) {
            BTLUNIT* there = battle->FindUnitAt((*line)[i], UNITFILTER(), 0);
            if (there && there != unit) {
                line->erase(line->begin() + static_cast<std::ptrdiff_t>(i), line->end());
                break;
            }
        }
    return !line->empty();
}

// Returns false only when battle, record or result is null; true means that the test ran, and the
// outcome is in result. The passed action serves just for the wide flag, while the plan tested is
// the last one of the chosen record.
bool Battle_TestProbes(BATTLESYSTEM* battle, UNITCTRL* record, PLANNEDACTION* action,
                       const std::vector<CELLPROBE>& probes, ACTIONTEST* result,
                       const std::vector<UNITCTRL*>* others, TARGETSPEC* outSpec, bool listedUnits,
                       std::vector<CELLPROBE>* collect, bool wholeList) {
    if (!battle || !record || !result) return false;
    result->Clear();
    if (outSpec) outSpec->Clear();
    if (collect) collect->clear();
    if (action && action->action && (BattleSeam.ActionInfo_GetFlags(action->action) & ACTION_WIDE))
        result->wide = 1;
    for (const CELLPROBE& probe : probes)
        if (probe.unit && BattleSeam.UnitInfo_CanFly(probe.unit->GetUnitInfo()))
            result->flyers.emplace_back(probe.cell.x, probe.cell.z);
    SortUnique(&result->flyers);

    UNITCTRL* tested = nullptr;
    // A record with a single action is tested itself only when wholeList is set; otherwise it
    // needs two. Failing that, the first other record stands in: with none, found stays 1, and
    // with one that has no actions, found is 0.
    if (record->action.actions.size() >= (wholeList ? 1u : 2u)) {
        tested = record;
    } else {
        result->found = 1;
        UNITCTRL* other = nullptr;
        if (others)
            for (UNITCTRL* r : *others)
                if (r && r != record) {
                    other = r;
                    break;
                }
        if (!other) return true;
        result->found = 0;
        if (other->action.actions.empty()) return true;
        tested = other;
    }
    const PLANNEDACTION& plan = tested->action.actions.back();
    const TARGETSPEC& spec = plan.target;
    const GRIDPOINT position = RecordPosition(tested);
    BTLUNIT* actor = battle->FindUnit(tested->unitNumber);

    std::vector<GRIDPOINT> line, cut;
    if (spec.kind == 3 && !listedUnits) {
        AreaLine(&line, position, spec, actor, true);
        for (const CELLPROBE& probe : probes) {
            if (!probe.unit) continue;
            // Each probe needs a fresh copy, since its own unit does not block. With units on the
            // line's second and third cells, the second is covered, but the cut for the third ends
            // before the second and misses it.
            cut = line;
            AreaCutAtUnit(&cut, probe.unit);
            if (Contains(cut, probe.cell)) result->covered.emplace_back(probe.cell.x, probe.cell.z);
        }
    } else if (spec.kind == 3) {
        // The listed units of the target record (its unit), each pulling along its own line.
        BTLUNIT* listed = spec.unitNumber ? battle->FindUnit(spec.unitNumber) : nullptr;
        if (listed && OnBoard(battle, listed->GetCell())) {
            AreaLine(&line, listed->GetCell(), spec, actor, true);
            for (const CELLPROBE& probe : probes) {
                cut = line;
                AreaCutAtUnit(&cut, listed);
                // Only the cell where the listed unit's line ends counts, not the cells it passes.
                // A negative or NaN length leaves an empty line, which has no back() to compare.
                if (cut.empty() || !SameCell(cut.back(), probe.cell)) continue;
                result->covered.emplace_back(probe.cell.x, probe.cell.z);
                if (collect) collect->push_back(probe);
            }
        }
    } else {
        for (const CELLPROBE& probe : probes)
            if (probe.unit && SameCell(probe.cell, position))
                result->covered.emplace_back(probe.cell.x, probe.cell.z);
    }

    SortUnique(&result->covered);
    if (!result->covered.empty()) {
        if (spec.kind == 2) result->kind2 = 1;
        if (spec.kind == 4) result->kind4 = 1;
        result->found = 1;
        if (outSpec) *outSpec = spec;
    }
    return true;
}

bool Battle_TestAction(BATTLESYSTEM* battle, UNITCTRL* record, PLANNEDACTION* action, const GRIDPOINT& target,
                       ACTIONTEST* result, const std::vector<UNITCTRL*>* others, TARGETSPEC* outSpec,
                       bool listedUnits, std::vector<CELLPROBE>* collect, bool wholeList) {
    if (!battle) return false;
    // An empty cell still makes a probe, with a null unit; the kind 3 test for listed units
    // accepts it, the other tests skip it.
    const std::vector<CELLPROBE> probes{{target, battle->FindUnitAt(target, UNITFILTER(), 0)}};
    return Battle_TestProbes(battle, record, action, probes, result, others, outSpec, listedUnits, collect,
                             wholeList);
}

bool Battle_PreparePlans(BATTLESYSTEM* battle, UNITCTRL* record, PLANNEDACTION* action,
                         const GRIDPOINT& target, const std::vector<UNITCTRL*>* others) {
    if (!battle || !record) return false;
    bool moved = false;
    const auto pull = [&](UNITCTRL* tested, PLANNEDACTION* plan, const GRIDPOINT& at, bool wholeList) {
        ACTIONTEST test;
        TARGETSPEC spec;
        std::vector<CELLPROBE> collected;
        if (!Battle_TestAction(battle, tested, plan, at, &test, others, &spec, true, &collected, wholeList))
            return;
        if (spec.kind != 3 || !spec.inUse || test.covered.empty()) return;
        const CELLPAIR first = test.covered.front();
        for (const CELLPROBE& probe : collected)
            if (probe.unit && probe.cell.x == first.first && probe.cell.z == first.second) {
                probe.unit->SetPosition(FloatTriple::FromIntTriple(at), BTLSNAP_CELL, false);
                moved = true;
            }
    };
    if (others)
        for (UNITCTRL* other : *others) {
            if (!other) continue;
            for (PLANNEDACTION& plan : other->action.actions)
                if (plan.parameter && plan.action) {
                    // Only the first plan with both parameter and action is tried for each other
                    // record, and these run before the record's own. Units are looked up again for
                    // every test, so a later one sees the positions set earlier.
                    pull(other, &plan, RecordPosition(other), false);
                    break;
                }
        }
    pull(record, action, target, true);
    return moved;
}

bool Battle_ExecutePlannedAction(BATTLESYSTEM* battle, UNITCTRL* record, PLANNEDACTION* action,
                                 const std::vector<UNITCTRL*>* others, const GRIDPOINT* cell) {
    if (!battle || !record || !action || !action->parameter) return false;
    BTLUNIT* unit = battle->FindUnit(record->unitNumber);
    const int32_t command = SkillCommand(action->parameter);
    if (unit) {
        const RaceInfo* race = unit->GetRaceInfo();
        action->action = BattleSeam.FindUnitAction(race ? race->id : 0, command, 0);
    } else {
        action->action = BattleSeam.GetActionInfo(command);
    }
    if (!action->action) return false;

    // Between here and Pop there must be no early return, or the pushed states would stay behind.
    // That is why the null checks come first and a failed aim is carried in aimed.
    battle->unitStates.Push();
    bool aimed = true;
    if (cell) {
        // The pulls run before ChooseAim so that the aim and the unit lookups below see the moved
        // units.
        Battle_PreparePlans(battle, record, action, *cell, others);
        D3DXVECTOR3 ground;
        std::vector<GRIDPOINT> cells;
        float chosen[3];
        aimed = ChooseAim(battle, unit, record, action, *cell, &ground, &cells, chosen);
        if (aimed) {
            UNITACTIONPART& holder = record->action;
            holder.ground[0] = ground.x;
            holder.ground[1] = ground.y;
            holder.ground[2] = ground.z;
            std::copy(chosen, chosen + 3, holder.aim);
            holder.targets.clear();
            for (const GRIDPOINT& c : cells) {
                BTLUNIT* there = battle->FindUnitAt(c, UNITFILTER(), 0);
                holder.targets.push_back({c, there ? there->GetUnitNumber() : 0});
            }
            // Battle_TestProbes reads the position from the record, so the new target has to be
            // stored before it runs.
            holder.targetX = cell->x;
            holder.targetZ = cell->z;
        }
    } else {
        Battle_PreparePlans(battle, record, action, RecordPosition(record), others);
    }

    bool result = false;
    if (aimed) {
        std::vector<CELLPROBE> probes;
        // Probes take each unit's present cell rather than the listed one, which can differ after
        // a pull. Targets with unit number 0, or whose unit is not found, are passed over.
        for (const TARGETCELL& target : record->action.targets)
            if (BTLUNIT* listed = target.unitNumber ? battle->FindUnit(target.unitNumber) : nullptr)
                probes.push_back({listed->GetCell(), listed});
        GRIDPOINT position = RecordPosition(record);
        if (position.x < 0 && unit) position = unit->GetCell();
        position.level = NAN;
        // With no listed unit to probe, the target cell itself is tried, or the unit's own cell
        // when targetX is negative.
        if (probes.empty()) probes.push_back({position, battle->FindUnitAt(position, UNITFILTER(), 0)});
        ACTIONTEST test;
        TARGETSPEC spec;
        result =
            Battle_TestProbes(battle, record, action, probes, &test, others, &spec, false, nullptr, true);
        if (result)
            BattleSeam.TargetSpec_SetUnitByName(&action->target, action->parameter, record->unitNumber,
                                                position.x, position.z);
    }
    // The pulls and moves of the test leave no trace.
    battle->unitStates.Pop();
    return result;
}
