/*
 * Answers questions about the current battle and passes orders to it, in plain numbers and
 * pointers. The battle is fetched anew on each call, so nothing is remembered between calls. The
 * functions that take a unit come in pairs, by name and by number; each pair finds its unit and
 * hands it to one shared helper, which accepts null. A missing battle or unit thus ends as 0,
 * false or null instead of a crash. Carrying out a plan first applies the route of its record and
 * then the action.
 */
#include "battle/core/BattleServices.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "battle/core/Battle.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Direction.h"
#include "battle/core/PlannedAction.h"
#include "battle/core/UnitCommand.h"

namespace {

// Searches with a default filter; null also when there is no battle, so the helpers below have a
// single case to test.
BTLUNIT* ByName(const char* name) {
    BATTLESYSTEM* battle = Battle_Get();
    return battle ? battle->FindUnitByName(name, UNITFILTER()) : nullptr;
}

BTLUNIT* ByNumber(int unitNumber) {
    BATTLESYSTEM* battle = Battle_Get();
    return battle ? battle->FindUnit(unitNumber) : nullptr;
}

// Writes every output that was asked for, even without a unit: cell -1, -1, level NaN, direction
// and state 0. The cell starts at -1 because 0, 0 is a real cell. Any output pointer may be null,
// and the result alone tells whether a unit was found.
int Pose(BTLUNIT* unit, int* column, int* row, float* level, int* direction, int* state) {
    GRIDPOINT cell{-1, -1, 0};
    float at = std::numeric_limits<float>::quiet_NaN();
    int facing = 0, shown = 0;
    if (unit) {
        cell = unit->GetCell();
        at = unit->GetPosition().level;
        facing = Battle_DirToScript(unit->GetDirection());
        shown = unit->GetState();
    }
    if (column) *column = cell.x;
    if (row) *row = cell.z;
    if (level) *level = at;
    if (direction) *direction = facing;
    if (state) *state = shown;
    return unit ? 1 : 0;
}

int ScriptDir(BTLUNIT* unit) {
    return unit ? Battle_DirToScript(unit->GetDirection()) : 0;
}

int RaceParam(BTLUNIT* unit) {
    return unit ? Battle_GetRaceParam(unit->GetFieldInfo().id) : 0;
}

// The whole && chain is the condition of the ?:, so the timer is added only with both a battle and
// a unit, and the result is exactly 1 or 0.
int AddTimer(BTLUNIT* unit, const ACTIONRESULTBASE& item) {
    BATTLESYSTEM* battle = Battle_Get();
    return battle && unit && battle->AddTimer(unit, item) ? 1 : 0;
}

// Computes the action's area between the two cells and lists what it meets. True means that skill
// and action were found; the list may still be empty.
bool PlayAction(BTLUNIT* unit, int32_t command, int fromX, int fromZ, int toX, int toZ,
                std::vector<ACTIONPATHRECORD>* out) {
    // Emptied before the checks, so a failed call does not leave an earlier path behind.
    if (out) out->clear();
    BATTLESYSTEM* battle = Battle_Get();
    if (!battle || !unit) return false;
    const SkillData* skill = BattleSeam.BtlThinkGetSkill(command);
    const RaceInfo* race = unit->GetRaceInfo();
    // Without a race record the id from the unit's field record serves as the race.
    const ActionInfo* action =
        BattleSeam.FindUnitAction(race ? race->id : unit->GetFieldInfo().id, command, 0);
    if (!skill || !action) return false;
    std::vector<FloatTriple> points;
    std::vector<AREAHIT> hits;
    D3DXVECTOR3 direction;
    // The points and the direction are taken because the call has outputs for them; the list below
    // is built from the hits.
    ComputeActionArea(battle, unit, action, skill, GRIDPOINT{fromX, fromZ, 0}, GRIDPOINT{toX, toZ, 0},
                      &points, &hits, &direction);
    if (!out) return true;
    for (const AREAHIT& hit : hits) {
        // Points are rounded to the nearest cell, halves away from zero: 3.4 gives 3, 2.5 gives 3,
        // -0.5 gives -1. A hit without a unit gets number 0 and a true last field.
        const BTLUNIT* met = hit.sample.unit;
        const ACTIONPATHRECORD record{static_cast<int32_t>(std::lround(hit.sample.point.x)),
                                      static_cast<int32_t>(std::lround(hit.sample.point.z)),
                                      met ? met->GetUnitNumber() : 0,
                                      hit.side,
                                      hit.level,
                                      met == nullptr};
        // One entry per cell and unit: empty hits at (3.2, 5.1) and (3.4, 4.8) both become (3, 5),
        // and the second is dropped. The first keeps its side and level even if the later ones
        // differ, while two units in one cell give two entries.
        const bool seen = std::any_of(out->begin(), out->end(), [&](const ACTIONPATHRECORD& r) {
            return std::tie(r.x, r.z, r.unitNumber) == std::tie(record.x, record.z, record.unitNumber);
        });
        if (!seen) out->push_back(record);
    }
    return true;
}

} // namespace

// Needs no battle, since the race record comes through the seam table.
int Battle_GetRaceParam(int race) {
    const RaceInfo* info = BattleSeam.BtRace_Find(race);
    return info ? info->picture : 0;
}

int Battle_ReturnOne() {
    return 1;
}

CXModel* Battle_GetFieldModel() {
    BATTLESYSTEM* battle = Battle_Get();
    return battle ? battle->fieldModel : nullptr;
}

// Points into the battle system, not to a copy: later changes show through it, and it must not be
// kept beyond the battle's life. The environment below is handed out in the same way.
const BATTLEMAPBOUNDS* Battle_GetMapBounds() {
    BATTLESYSTEM* battle = Battle_Get();
    return battle ? &battle->mapBounds : nullptr;
}

const FieldEnv* Battle_GetFieldEnvironment() {
    BATTLESYSTEM* battle = Battle_Get();
    return battle ? &battle->envCopy : nullptr;
}

// Checks the range before asking the grid: with a width of 10, columns 0 to 9 pass and 10 gives
// null.
const GridCellData* Battle_GetCellInfo(int x, int z) {
    BATTLESYSTEM* battle = Battle_Get();
    if (!battle || x < 0 || z < 0 || x >= battle->grid.GetWidth() || z >= battle->grid.GetHeight())
        return nullptr;
    GRIDCELL* cell = battle->grid.GetCell(x, z);
    return cell ? &cell->effective : nullptr;
}

int Battle_GetUnitIDAtCell(int x, int z) {
    BATTLESYSTEM* battle = Battle_Get();
    if (!battle) return 0;
    BTLUNIT* unit = battle->FindUnitAt(GRIDPOINT{x, z, 0}, UNITFILTER(UNITFILTER_ALIVE), 0);
    return unit ? unit->GetUnitNumber() : 0;
}

int Battle_GetSelectedUnitID() {
    BATTLESYSTEM* battle = Battle_Get();
    BTLUNIT* unit = battle ? battle->panel.GetSelectedUnit() : nullptr;
    return unit ? unit->GetUnitNumber() : 0;
}

// Looks on the board first, so where units share a name the one on the board wins; any other unit
// of that name is the second choice.
int Battle_GetUnitPose(const char* name, int* column, int* row, float* level, int* direction, int* state) {
    BATTLESYSTEM* battle = Battle_Get();
    BTLUNIT* unit = battle ? battle->FindUnitByName(name, UNITFILTER(UNITFILTER_ON_BOARD)) : nullptr;
    if (!unit) unit = ByName(name);
    return Pose(unit, column, row, level, direction, state);
}

int Battle_GetUnitPose(int unitNumber, int* column, int* row, float* level, int* direction, int* state) {
    return Pose(ByNumber(unitNumber), column, row, level, direction, state);
}

// Has no preference for the board, so with a shared name it need not describe the unit whose pose
// the function above gives.
int Battle_GetUnitScriptDir(const char* name) {
    return ScriptDir(ByName(name));
}

int Battle_GetUnitScriptDir(int unitNumber) {
    return ScriptDir(ByNumber(unitNumber));
}

int Battle_GetUnitRaceParam(const char* name) {
    return RaceParam(ByName(name));
}

int Battle_GetUnitRaceParam(int unitNumber) {
    return RaceParam(ByNumber(unitNumber));
}

int Battle_AddUnitTimer(const char* name, const ACTIONRESULTBASE& item) {
    return AddTimer(ByName(name), item);
}

int Battle_AddUnitTimer(int unitNumber, const ACTIONRESULTBASE& item) {
    return AddTimer(ByNumber(unitNumber), item);
}

const int32_t* Battle_GetSecretItemParams(int x, int z) {
    BATTLESYSTEM* battle = Battle_Get();
    SECRETITEM* item = battle ? battle->FindSecretItem(x, z) : nullptr;
    return item ? item->GetSpec().param : nullptr;
}

void Battle_RemoveSecretItemAt(int x, int z) {
    if (BATTLESYSTEM* battle = Battle_Get()) battle->RemoveSecretItem(x, z);
}

// Puts the unit straight on the last cell of its route: (2,3), (3,3), (4,3) ends at (4,3) with no
// stop between. An empty route counts as success and leaves the unit where it is; the test is also
// needed because back() on an empty vector is undefined.
int Battle_ApplyRouteStep(UNITCTRL* record) {
    BATTLESYSTEM* battle = Battle_Get();
    if (!battle || !record) return 0;
    BTLUNIT* unit = battle->FindUnit(record->unitNumber);
    if (!unit) return 0;
    if (!record->route.cells.empty()) unit->SetCell(record->route.cells.back(), BTLSNAP_CELL, false);
    return 1;
}

// The route comes last in the condition, so the unit moves only once all pointers are known to be
// there, and before the action starts. The move is not taken back if the action then fails.
bool Battle_ExecutePlan(UNITCTRL* record, PLANNEDACTION* action, const std::vector<UNITCTRL*>* others) {
    BATTLESYSTEM* battle = Battle_Get();
    if (!battle || !record || !action || !Battle_ApplyRouteStep(record)) return false;
    const GRIDPOINT target{action->target.x, action->target.z, 0};
    // NaN in the first aim value marks a record without an aim; then the action's target cell is
    // passed. With an aim of 4.5, say, null is passed instead.
    const bool aimed = !std::isnan(record->action.aim[0]);
    return Battle_ExecutePlannedAction(battle, record, action, others, aimed ? nullptr : &target);
}

bool Battle_PlayUnitAction(const char* name, int32_t command, int fromX, int fromZ, int toX, int toZ,
                           std::vector<ACTIONPATHRECORD>* out) {
    return PlayAction(ByName(name), command, fromX, fromZ, toX, toZ, out);
}

// A literal 0 as the unit picks this overload, while nullptr picks the one by name.
bool Battle_PlayUnitAction(int unitNumber, int32_t command, int fromX, int fromZ, int toX, int toZ,
                           std::vector<ACTIONPATHRECORD>* out) {
    return PlayAction(ByNumber(unitNumber), command, fromX, fromZ, toX, toZ, out);
}
