// The action, race and breakable tables ("BtAction.dat", "BtRace.dat",
// "BtBreakable.dat", battle/core/UnitRecords.h): lookups by key, the cache of
// the built-in actions -1..-31, the readers of ActionInfo with their
// base-action inheritance, and the rule that maps a unit's command number to
// the action record it uses (FindUnitAction).
//
// Action ids built from a command number n:
//   1-9                                          common actions (n % 10)
//   -1..-31                                      built-in actions
//   100000 + race % 1000 x 100 + n % 100         race actions (n 10-399)
//   300000 + n % 1000 x 100 + extra % 100        commands 400-599
//   400000 + n % 1000 x 100 + extra % 100        commands 600-699
//   n + 900000                                   general actions
//   900009                                       the last fallback
#pragma once

#include <cstdint>

#include "battle/core/UnitRecords.h"

// Binary search in the sorted table, loaded on first use; null when absent or
// when the file cannot be loaded.
const ActionInfo* BtAction_Find(int32_t id);
const RaceInfo* BtRace_Find(int32_t raceId);
const BreakableInfo* BtBreakable_Find(int32_t type);

// The action of an id, else the fallback; id 0 gives null, never the
// fallback. The built-in actions come from a cache filled on the first call.
const ActionInfo* GetActionInfo(int32_t id, const ActionInfo* fallback = nullptr);

// The race of the debo sprite set, looked up once (also when absent).
const RaceInfo* GetRace86();

// The action record a unit of the race uses for the command, or null.
const ActionInfo* FindUnitAction(int32_t race, int32_t command, int32_t extra);

int32_t ActionId_Common(int32_t n);
int32_t ActionId_Race(int32_t race, int32_t n);
int32_t ActionId_Band300000(int32_t n, int32_t extra);
int32_t ActionId_Band400000(int32_t n, int32_t extra);
int32_t ActionId_General(int32_t n); // n + 900000; 0 when that leaves the 32-bit range

constexpr int32_t ACTIONID_FALLBACK = 900009;
constexpr int32_t ACTIONID_BUILTIN_COUNT = 31;

// Forgets the built-in cache, race 86 and the variant copies: for when the
// tables were read again (a pointer into an old table must not stay).
void ActionTables_Forget();
