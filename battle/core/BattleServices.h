// What the rules layer and the visual effects read and ask of the current
// battle through plain calls: the field, the board, units by name or number,
// hit-mark timers and secret items. Without a battle each gives 0, null or
// the stated empty value.
//
// The unit calls come in two forms, by name (the script's names) and by unit
// number (the rules layer's); both run one body.
#pragma once

#include <cstdint>

class BTLUNIT;
class CXModel;
struct ACTIONRESULTBASE;
struct BATTLEMAPBOUNDS;
struct FieldEnv;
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
