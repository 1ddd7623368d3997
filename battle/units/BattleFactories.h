// The factories through which the battle set-up turns field records into
// units and breakable objects, and makes hidden items. A factory never
// throws: a failure returns null and its cause goes into the set-up's error
// text, which keeps the first failure (texts of the later checks are only
// written into an empty stream).
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "battle/core/BattleObjects.h"
#include "battle/core/BattleRecords.h"

class BATTLESYSTEM;

// Who plays the party's units: the player, as the game has it, or the
// computer, which then plays both sides (a battle that plays itself).
enum class UnitControl { Player, Computer };

// The game's unit factory: the party's units are the player's.
BTLUNIT* CreateUnit(BATTLESYSTEM* battle, const Battle::FieldInfo* record, int32_t extra,
                    const Battle::BTMAP_RECORD* map, std::ostringstream* error);
BTLUNIT* CreateUnitWith(BATTLESYSTEM* battle, const Battle::FieldInfo* record, int32_t extra,
                        const Battle::BTMAP_RECORD* map, std::ostringstream* error, UnitControl control);
BREAKABLE* CreateBreakable(BATTLESYSTEM* battle, const Battle::FieldInfo* record,
                           const Battle::BTMAP_RECORD* map, std::ostringstream* error);
// Throws "Secret Item create cancel." when the rules layer refuses the item.
SECRETITEM* NewSecretItem(BATTLESYSTEM* battle, float radius, const SecretItemSpec* spec, int flag);

// What a factory that made nothing says when no failure on the way said why
// (each is followed by the id and the records' texts).
extern const char* const Battle_UnitUngenerable;
extern const char* const Battle_BreakableUngenerable;

// "[FieldInfo:id:number:name]" and "[RaceInfo:id:picture]" of the error texts.
std::string Battle_FieldInfoText(const Battle::FieldInfo& record);
std::string Battle_RaceInfoText(const RaceInfo& race);
