// The knock-back trace: where a unit pushed by an action ends up, how long
// the push and a fall take, and what it runs into. The rules layer's action
// executor calls it for every result step that may push.
#pragma once

#include <cstdint>

#include "battle/core/BattleTypes.h"

struct ActionInfo;
struct ACTIONEXECREQUEST;
struct ACTIONRESULTSTEP;
struct KNOCKBACKINFO;

// 1 when the step was traced (its knock-back record filled, the unit placed
// where it lands and the impact damage applied), 0 when nothing was done.
// `settings` are the action's knock-back settings; `source` the acting
// unit's cell comes from the request.
int Battle_TraceLine(const ActionInfo* action, KNOCKBACKINFO* settings, ACTIONEXECREQUEST* request,
                     ACTIONRESULTSTEP* step, int32_t unitNumber, const GRIDPOINT& targetCell);
