// Carrying out a committed action: every target cell is evaluated, the hit
// and critical draws are made, and HP, MP, statuses, drops, experience and
// growth change in the rules data at once, with one result record per
// outcome for the battle core to show. Hitting the unit the previous action
// hit is a combo: a sure critical that gives the attacker MP back. Pushes,
// falls and collisions that the animation makes later hurt through the
// impact damage.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/core/ActionResult.h"
#include "battle/units/RulesData.h"

// Settles the action of the request into the holder: 1; 0 when the request,
// its skill or its unit is missing, or a target cannot be derived (nothing of
// the remaining targets is applied then).
int BtlThinkExecuteAction(const ACTIONEXECREQUEST* request, ACTIONRESULTHOLDER* results);

// What a push, fall or collision of the report does to the units (and, with
// breakFlag, to a struck breakable), appended to out: 1; 0 when a unit cannot
// be derived or a ground type is unknown.
int BtlThinkApplyImpactDamage(std::vector<ACTIONRESULT>* out, const KNOCKBACKREPORT* report,
                              int32_t sourceUnit, int breakFlag);

// The name of a skill type 1-5 ("" for others), in the game's code page.
const char* BtlThinkSkillTypeName(int32_t type);

// Gems a defeated enemy leaves to a party unit that defeated it: 1.
int BtlThinkDropLoot(const UnitInfo* defeated, const UnitInfo* killer);
// The experience one target is worth to the actor.
int32_t BtlThinkLevelScaledExp(const UnitInfo& actor, int32_t base, const UnitInfo& target);

// The cells an action hits: with traced cells, all of them for a skill that
// crosses cells, else the single cell (x, z). 0 for an unknown skill.
int BtlThinkCollectHitCells(std::vector<GRIDPOINT>* out, int32_t unitNumber, int32_t skillId, int32_t x,
                            int32_t z, const std::vector<GRIDPOINT>& traced);

// The record of a piece the action makes (a terrain object of skill 423 or a
// summoned unit): values[0] the id, [1] its kind or flags, [2] its level,
// [3] and [4] the cell, [5] its facing 1-4.
enum BTLTHINKMAKEWORD : int {
    MAKEWORD_ID = 0,
    MAKEWORD_KIND = 1,
    MAKEWORD_LEVEL = 2,
    MAKEWORD_X = 3,
    MAKEWORD_Z = 4,
    MAKEWORD_FACING = 5,
};
// The race skill 137, 138 or 500-505 summons (0 for others); the script
// variable bits of skills 500-505 are set.
int32_t BtlThinkSummonRace(int32_t skillId);
