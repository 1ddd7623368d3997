#include "battle/core/BattleServices.h"

#include <limits>

#include "battle/core/Battle.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Direction.h"

namespace {

BTLUNIT* ByName(const char* name) {
    BATTLESYSTEM* battle = Battle_Get();
    return battle ? battle->FindUnitByName(name, UNITFILTER()) : nullptr;
}

BTLUNIT* ByNumber(int unitNumber) {
    BATTLESYSTEM* battle = Battle_Get();
    return battle ? battle->FindUnit(unitNumber) : nullptr;
}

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

int AddTimer(BTLUNIT* unit, const ACTIONRESULTBASE& item) {
    BATTLESYSTEM* battle = Battle_Get();
    return battle && unit && battle->AddTimer(unit, item) ? 1 : 0;
}

} // namespace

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

const BATTLEMAPBOUNDS* Battle_GetMapBounds() {
    BATTLESYSTEM* battle = Battle_Get();
    return battle ? &battle->mapBounds : nullptr;
}

const FieldEnv* Battle_GetFieldEnvironment() {
    BATTLESYSTEM* battle = Battle_Get();
    return battle ? &battle->envCopy : nullptr;
}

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

int Battle_GetUnitPose(const char* name, int* column, int* row, float* level, int* direction, int* state) {
    BATTLESYSTEM* battle = Battle_Get();
    BTLUNIT* unit = battle ? battle->FindUnitByName(name, UNITFILTER(UNITFILTER_ON_BOARD)) : nullptr;
    if (!unit) unit = ByName(name);
    return Pose(unit, column, row, level, direction, state);
}

int Battle_GetUnitPose(int unitNumber, int* column, int* row, float* level, int* direction, int* state) {
    return Pose(ByNumber(unitNumber), column, row, level, direction, state);
}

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
