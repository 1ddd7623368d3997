// What the rules layer and the visual effects read and ask of the current
// battle through plain calls: the field, the board, units by name or number,
// hit-mark timers and secret items. Without a battle each gives 0, null or
// the stated empty value.
//
// The unit calls come in two forms, by name (the script's names) and by unit
// number (the rules layer's); both run one body.
#pragma once

#include <cstdint>
#include <vector>

class BTLUNIT;
class UNITCTRL;
struct PLANNEDACTION;
class CXModel;
struct ACTIONRESULTBASE;
struct BATTLEMAPBOUNDS;
class FieldEnv;
struct GridCellData;

// The picture number of the race's record, 0 when there is none.
int Battle_GetRaceParam(int race);
// A callback slot of the rules layer that always agrees.
int Battle_ReturnOne();
CXModel* Battle_GetFieldModel();
const BATTLEMAPBOUNDS* Battle_GetMapBounds();
// The battle's copy of the field environment.
const FieldEnv* Battle_GetFieldEnvironment();
// The effective block of cell (x, z): terrain kind and flags, centre level,
// world centre; null off the board.
const GridCellData* Battle_GetCellInfo(int x, int z);
// The number of the live unit on cell (x, z), 0 when none.
int Battle_GetUnitIDAtCell(int x, int z);
// The unit selected on the panel, 0 when none.
int Battle_GetSelectedUnitID();

// Found among the units alive or staying down on the board, else among all:
// column, row, board level, script direction and display state; -1, -1,
// NaN, 0, 0 and result 0 when absent, else 1.
int Battle_GetUnitPose(const char* name, int* column, int* row, float* level, int* direction, int* state);
int Battle_GetUnitPose(int unitNumber, int* column, int* row, float* level, int* direction, int* state);
// The unit's facing as a script direction (1-4, 5), 0 when absent.
int Battle_GetUnitScriptDir(const char* name);
int Battle_GetUnitScriptDir(int unitNumber);
// Battle_GetRaceParam of the unit's race.
int Battle_GetUnitRaceParam(const char* name);
int Battle_GetUnitRaceParam(int unitNumber);
// Queues the pop-up record on the unit's hit-mark timer; 1 when the unit
// exists.
int Battle_AddUnitTimer(const char* name, const ACTIONRESULTBASE& item);
int Battle_AddUnitTimer(int unitNumber, const ACTIONRESULTBASE& item);

// The two parameters of the secret item on the cell, or null.
const int32_t* Battle_GetSecretItemParams(int x, int z);
void Battle_RemoveSecretItemAt(int x, int z);

// Places the record's unit on the cell its route leads to (its board piece
// moved there), as the input control does before an action is aimed: 1 when
// done or when there is no route, 0 when the unit is missing.
int Battle_ApplyRouteStep(UNITCTRL* record);
// The route step, then the plan executor for the action (aimed at the
// action's target cell while the record holds no aim yet); false when the
// unit is missing or the executor refuses.
bool Battle_ExecutePlan(UNITCTRL* record, PLANNEDACTION* action, const std::vector<UNITCTRL*>* others);

// One point an action reaches, as the rules layer reads it: the cell, the
// unit met there (0 without one), where it lies against the target cell (-1
// short of it, 0 on it, 1 beyond) and the shot's level there.
struct ACTIONPATHRECORD {
    int32_t x;
    int32_t z;
    int32_t unitNumber;
    int32_t side;
    float level;
    bool noObject;
};
// A dry run of the unit's action for the command from one cell toward
// another; nothing is played. The list is emptied, then holds one record per
// distinct point and unit reached, in the order the action meets them. False
// when the unit, the command's skill or the unit's action for it is missing.
bool Battle_PlayUnitAction(const char* name, int32_t command, int fromX, int fromZ, int toX, int toZ,
                           std::vector<ACTIONPATHRECORD>* out);
bool Battle_PlayUnitAction(int unitNumber, int32_t command, int fromX, int fromZ, int toX, int toZ,
                           std::vector<ACTIONPATHRECORD>* out);
