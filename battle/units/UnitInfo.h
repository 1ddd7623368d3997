// The rules layer's record of one unit: 624 bytes, 156 little-endian words.
// The same bytes form the party block of the save data, so every offset is
// binding. Floats are single precision.
//
//   +0    number        unit number while it stands in the battle; 0 = absent
//   +4    race          race or character id (party characters 1-6)
//   +8    flags         UNITFLAGS
//   +12   experience    level = experience / 100 + 1; gains stop at 9899
//   +16   lastGain      experience of the last action, shown once
//   +20   comboCount    times hit as the repeated target of a combo
//   +24   base[21]      B: statistics 0-10, resistances 11-20
//   +108  bonus[21]     E1: enemy variation at creation, kept in saves
//   +192  battle[21]    E2: written by statuses 1-12, cleared per battle
//   +276  stats[11]     D: derived statistics
//   +320  resist[10]    R1-R10: derived resistances (skill types, elements)
//   +360  hp, mp, pendingHp, pendingMp, charge
//   +380  actionCost    action-point cost paid after the chosen action
//   +384  spells        learned-spell bits
//   +388  gems[3]       weapon, armour, accessory (13 words each)
//   +544  skillExp[5]   experience of skill types 1-5, at most 899
//   +564  gemGrowth[15] growth of gem kinds 1-15, at most 899
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "battle/core/BattleObjects.h"

// UNITFLAGS. Party, enemy, boss, weak look (status 14), deformed (status 21)
// and flying (status 22) are the core's (battle/core/BattleObjects.h). Bits
// above 0xFFF are battle state, cleared at every battle start.
using UNITFLAGS = uint32_t;
constexpr uint32_t UNITFLAG_NO_REWARD = 0x8;    // gives no experience and no drops
constexpr uint32_t UNITFLAG_STAYS = 0x10;       // never moves when it has nothing to do
constexpr uint32_t UNITFLAG_SKILL_USER = 0x20;  // may use skills that demand it
constexpr uint32_t UNITFLAG_TRANSIENT = 0x40;   // released with its unit; immune to some statuses
constexpr uint32_t UNITFLAG_NO_CHARGE = 0x100;  // never charges
constexpr uint32_t UNITFLAG_HOLDS_BACK = 0x200; // does not close in on enemies
constexpr uint32_t UNITFLAG_WAITING = 0x2000;   // charge kept just below the highest hostile one
constexpr uint32_t UNITFLAG_DOWN = 0x4000;      // defeated
constexpr uint32_t UNITFLAG_ACTED = 0x8000;     // has acted this turn
constexpr uint32_t UNITFLAG_POISON = 0x10000;   // status 13
constexpr uint32_t UNITFLAG_BLIND = 0x40000;    // status 15
constexpr uint32_t UNITFLAG_SILENCE = 0x80000;  // status 16
constexpr uint32_t UNITFLAG_ROOTED = 0x100000;  // status 17
constexpr uint32_t UNITFLAG_SEALED = 0x200000;  // status 18
constexpr uint32_t UNITFLAG_FRENZY = 0x400000;  // status 19: hostile to every unit
constexpr uint32_t UNITFLAG_CHARMED = 0x800000; // status 20: sides inverted
constexpr uint32_t UNITFLAG_NO_SKILLS = 0x2000000;
constexpr uint32_t UNITFLAG_KEPT_BITS = 0xFFF;

// Experience gains stop at 9899 (level 99), and each skill type's
// experience and each gem kind's growth at 899. A field record may give a
// higher level, up to the last whose experience, 100 x level - 100, fits in
// 32 bits.
constexpr int32_t UNITINFO_LEVEL_CAP = 99;
constexpr int32_t UNITINFO_EXP_CAP = 100 * UNITINFO_LEVEL_CAP - 1;
constexpr int32_t UNITINFO_LEVEL_LIMIT = static_cast<int32_t>((int64_t{INT32_MAX} + 100) / 100);
constexpr int32_t UNITINFO_GROWTH_CAP = 899;

// Statistic indexes of B, E1, E2 and D.
enum UNITSTAT : int {
    STAT_HP = 0,
    STAT_MP = 1,
    STAT_STRENGTH = 2,
    STAT_SPIRIT = 3,
    STAT_HIT = 4,
    STAT_EVASION = 5,
    STAT_DEFENCE = 6,
    STAT_SPELL_DEFENCE = 7,
    STAT_AGILITY = 8,
    STAT_MOVE = 9,
    STAT_JUMP = 10,
    STAT_COUNT = 11,
    // B, E1 and E2 go on with the ten resistances.
    STAT_RESIST_FIRST = 11,
    STAT_BLOCK_COUNT = 21,
};
constexpr int RESIST_COUNT = 10;

// Gem groups of a unit.
enum GEMGROUP_INDEX : int {
    GEMGROUP_WEAPON = 0,
    GEMGROUP_ARMOUR = 1,
    GEMGROUP_ACCESSORY = 2,
    GEMGROUP_COUNT = 3,
    GEMGROUP_ALL = 3, // a searched group of 3 or more means all three
};
constexpr int GEMGROUP_SLOTS = 5;

// Gem forms of a slot: taken from the counted inventory, or the effect taken
// from the gem's known flag.
constexpr int32_t GEMFORM_COUNTED = 0;
constexpr int32_t GEMFORM_EFFECT = 1;

struct GEMSLOT {
    int32_t kind; // 0 = empty
    int32_t form; // GEMFORM_*
};

struct GEMGROUP {
    float value;  // attack of the weapon, defence of the armour
    int32_t open; // slots that take effect (index below this and below cast)
    int32_t cast; // slots made, at most 5
    GEMSLOT slots[GEMGROUP_SLOTS];

    // Counts from data, kept to the slots that exist.
    int CastCount() const { return cast < 0 ? 0 : cast > GEMGROUP_SLOTS ? GEMGROUP_SLOTS : cast; }
    int OpenCount() const { return open < 0 ? 0 : open > GEMGROUP_SLOTS ? GEMGROUP_SLOTS : open; }
};
static_assert(sizeof(GEMGROUP) == 52);

struct UnitInfo {
    int32_t number;
    int32_t race;
    UNITFLAGS flags;
    int32_t experience;
    int32_t lastGain;
    int32_t comboCount;
    float base[STAT_BLOCK_COUNT];
    float bonus[STAT_BLOCK_COUNT];
    float battle[STAT_BLOCK_COUNT];
    float stats[STAT_COUNT];
    float resist[RESIST_COUNT]; // resist[k - 1] is R(k)
    float hp;
    float mp;
    float pendingHp;
    float pendingMp;
    float charge;
    int32_t actionCost;
    uint32_t spells;
    GEMGROUP gems[GEMGROUP_COUNT];
    int32_t skillExp[5];
    int32_t gemGrowth[15]; // gemGrowth[i - 1] for gem kind i

    bool IsPresent() const { return number != 0; }
    bool IsParty() const { return (flags & UNITFLAG_PARTY) != 0; }
    bool IsEnemy() const { return (flags & UNITFLAG_ENEMY) != 0; }
    bool IsBossEnemy() const {
        return (flags & (UNITFLAG_ENEMY | UNITFLAG_BOSS)) == (UNITFLAG_ENEMY | UNITFLAG_BOSS);
    }
    bool IsNeutral() const { return (flags & (UNITFLAG_PARTY | UNITFLAG_ENEMY)) == 0; }
    // A party unit under no condition that takes control away.
    bool IsPlayerControlled() const;
    // Whether this unit fights the other one: never itself or an absent
    // unit; always under status 19; else by sides, inverted under status 20.
    bool IsHostile(const UnitInfo* other) const;
    // An accessory holding gem effect 20, the flying flag, or a race that
    // flies (race.dat flag 0x1).
    bool CanFly() const;
    // BtlThinkGemEffect on this record.
    float GemEffect(int group, int kind, int* found = nullptr) const;

    int Level() const { return experience / 100 + 1; }
    // The experience a level starts at, in 64 bits: at UNITINFO_LEVEL_LIMIT
    // 100 x level alone is past 32 bits, though the experience is not.
    static constexpr int32_t ExperienceOf(int32_t level) {
        return static_cast<int32_t>(std::clamp<int64_t>(int64_t{100} * level - 100, INT32_MIN, INT32_MAX));
    }
    // Growth of gem kind 1-15, 0 for other kinds.
    int32_t Growth(int kind) const { return kind >= 1 && kind <= 15 ? gemGrowth[kind - 1] : 0; }
};
static_assert(sizeof(UnitInfo) == UNITINFO_SIZE);
static_assert(offsetof(UnitInfo, flags) == 8 && offsetof(UnitInfo, experience) == 12 &&
              offsetof(UnitInfo, comboCount) == 20 && offsetof(UnitInfo, base) == 24 &&
              offsetof(UnitInfo, bonus) == 108 && offsetof(UnitInfo, battle) == 192 &&
              offsetof(UnitInfo, stats) == 276 && offsetof(UnitInfo, resist) == 320 &&
              offsetof(UnitInfo, hp) == 360 && offsetof(UnitInfo, mp) == 364 &&
              offsetof(UnitInfo, pendingHp) == 368 && offsetof(UnitInfo, pendingMp) == 372 &&
              offsetof(UnitInfo, charge) == 376 && offsetof(UnitInfo, actionCost) == 380 &&
              offsetof(UnitInfo, spells) == 384 && offsetof(UnitInfo, gems) == 388 &&
              offsetof(UnitInfo, skillExp) == 544 && offsetof(UnitInfo, gemGrowth) == 564);
// The words the core reads (battle/core/BattleObjects.h).
static_assert(offsetof(UnitInfo, race) == UNITINFO_RACE * 4 &&
              offsetof(UnitInfo, flags) == UNITINFO_FLAGS * 4 &&
              offsetof(UnitInfo, battle) == UNITINFO_STATUS * 4 &&
              offsetof(UnitInfo, stats) == UNITINFO_MAX_HP * 4 &&
              offsetof(UnitInfo, stats) + 4 == UNITINFO_MAX_MP * 4 &&
              offsetof(UnitInfo, hp) == UNITINFO_HP * 4 && offsetof(UnitInfo, mp) == UNITINFO_MP * 4 &&
              offsetof(UnitInfo, charge) == UNITINFO_CHARGE * 4);
static_assert(offsetof(UnitInfo, gems) + sizeof(GEMGROUP) == 440 &&
              offsetof(UnitInfo, gems) + 2 * sizeof(GEMGROUP) == 492);
