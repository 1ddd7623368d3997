// The rules data around battles: starting and ending the rules layer for a
// battle or the camp menus, the set-up and release of a unit's record (party
// records are reused, others made for the level of the party), the party
// block of the save data and the party queries of the scripts.
//
// Party block (little-endian): n (one byte), n x 624-byte UnitInfo records in
// key order, m (one byte), m x {i32 item id, i32 count} in id order, then the
// gem inventory (22 x {i32 count, i32 known}, 176 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The field record of a unit as the rules layer receives it.
struct UNITSETUP {
    int32_t unitNumber;
    int32_t flags;
    int32_t level; // 0: from the party's level
    int32_t cellX;
    int32_t cellZ;
    int32_t direction; // 1-4 as scripts count
    int32_t race;
    int32_t extra;
};

constexpr size_t PARTYBLOCK_UNIT_SIZE = 624;
constexpr size_t PARTYBLOCK_ENTRY_SIZE = 8;
constexpr size_t PARTYBLOCK_GEM_SIZE = 176;

class BillboardTexture;
// The rules layer's interface textures while it is started: 0 "btst00", 1
// "btst01", 2 "bttex08"; null otherwise or when missing.
BillboardTexture* BtlThinkBattleTexture(int index);
constexpr int BTLTHINK_BTST00 = 0;
constexpr int BTLTHINK_BTST01 = 1;  // the digits of the height read-out
constexpr int BTLTHINK_BTTEX08 = 2; // the icons

// Battle start (mode >= 0; 0 without a battle map) or the camp menus (-1): 1.
int BtlThinkInitialize(int mode);
// Battle end; mode 0 does nothing. 1.
int BtlThinkTerminate(int mode);
// The game reset: battle end, an empty party, the data tables read again.
void BtlThinkReset();
// Empties the unit map, the breakables, the item stock and the gems.
void BtlThinkClearParty();

// 1 when the unit has its record; 0 for a null set-up or an unknown race.
int BtlThinkInitializeUnit(const UNITSETUP* setup);
// 1, 0 for an unknown unit: a party record stays (number 0), others go.
int BtlThinkReleaseUnit(int32_t unitNumber);

// The real numbers of unit records and item entries (the block keeps one
// byte of each).
void BtlThinkPartyCounts(int* units, int* entries);
// Appends the party block: 1; 0 and nothing written when either count is
// above 255.
int BtlThinkSaveParty(std::vector<uint8_t>& data);
// The length of the block at `block` when it is whole and its values hold
// (slot counts 0-5, gem kinds 0-21, forms 0-1, item counts 0-999, known
// races), else 0.
size_t BtlThinkCheckParty(const uint8_t* block, size_t size);
// Replaces the party with the block's (checked first: a bad block leaves the
// party as it was and answers 0).
int BtlThinkLoadParty(const uint8_t* block, size_t size);

// Level of the first record of the race; 0 when none.
int BtlThinkGetLevelById(int32_t raceId);
// Level of a skill type 1-5 of the first record of the race; 0 when none.
int BtlThinkGetSkillLevel(int32_t raceId, int32_t type);
// Present enemies with HP that are not bosses.
int BtlThinkCountLivingEnemies();
