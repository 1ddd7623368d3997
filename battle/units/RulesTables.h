// The rules layer's four data tables: plain arrays of fixed-size
// little-endian records without header, read whole from the data folder on
// first use and kept by their first word (the first of equal keys stays; a
// partial record at the end is ignored):
//   "skill.dat"    SkillData       360 bytes  actions, spells, items (600 up), equipment
//   "race.dat"     RaceData        292 bytes  races and party characters (1-6)
//   "gem.dat"      GemData         512 bytes  gem kinds 1-21
//   "BtGType.dat"  GroundTypeData   12 bytes  damage factors of terrain kinds
// A file that cannot be read leaves its table empty, and the next lookup
// reads it again. Texts may fill their field without a terminator: read
// them through the accessors, which stop at the field's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "battle/core/BattleRecords.h"

// Flag bits of a skill.
constexpr uint32_t SKILL_HOSTILE = 0x1;   // acts on hostile units
constexpr uint32_t SKILL_FRIENDLY = 0x2;  // acts on friendly units
constexpr uint32_t SKILL_RACE_ONLY = 0x4; // only as one of the race's eight skills
constexpr uint32_t SKILL_SPELL = 0x8;
constexpr uint32_t SKILL_ITEM = 0x10;            // consumable item
constexpr uint32_t SKILL_HEIGHT_RANGE = 0x20;    // range grows with height
constexpr uint32_t SKILL_STRAIGHT = 0x40;        // straight lines only
constexpr uint32_t SKILL_NO_REACTION = 0x80;     // no reaction record of the battle core
constexpr uint32_t SKILL_SIDE_FILTER = 0x100;    // targets filtered by the hostile/friendly bits
constexpr uint32_t SKILL_NO_ROUTE = 0x400;       // no route check to the target
constexpr uint32_t SKILL_TRIPLE_DAMAGE = 0x1000; // against races with RACE_VULNERABLE
constexpr uint32_t SKILL_DEMANDING = 0x2000;     // only for units with UNITFLAG_SKILL_USER
constexpr uint32_t SKILL_SUMMON = 0x4000;
constexpr uint32_t SKILL_FINISHER = 0x8000; // worth 9999 to the computer; a follow-up record

// Skill ids from here on are items.
constexpr int32_t SKILL_FIRST_ITEM = 600;

struct SkillData {
    int32_t id;
    char name[24]; // a leading "*": never shown as a caption
    uint32_t flags;
    int32_t mpCost;
    int32_t apCost; // action points
    int32_t baseExp;
    int32_t skillType; // 1-5, 0 none
    int32_t element;   // 1-5, 0 none
    float power;       // of equipment: its attack or defence
    int32_t aiLevel;   // level a computer unit (race 7 up) needs
    int32_t effect;    // status 1-22, 24-28 special, 0 none
    float chance;      // effect chance base
    int32_t duration;  // turns
    int32_t gemKind;   // gem a spell needs and trains, or an item costs; else the skill type required
    int32_t requiredLevel;
    int32_t gemCost; // gems a spell costs to learn; items an item's making yields
    float minRange;
    float maxRange;
    float area; // negative: none
    float minHeight;
    float maxHeight;
    char help[256];

    std::string_view Name() const { return Battle::FieldText(name); }
    std::string_view Help() const { return Battle::FieldText(help); }
};
static_assert(sizeof(SkillData) == 360);
static_assert(offsetof(SkillData, flags) == 28 && offsetof(SkillData, power) == 52 &&
              offsetof(SkillData, effect) == 60 && offsetof(SkillData, gemKind) == 72 &&
              offsetof(SkillData, minRange) == 84 && offsetof(SkillData, maxHeight) == 100 &&
              offsetof(SkillData, help) == 104);

// Flag bits of a race.
constexpr uint32_t RACE_FLIES = 0x1;
constexpr uint32_t RACE_WARPS = 0x2;
constexpr uint32_t RACE_VULNERABLE = 0x4; // triple damage from SKILL_TRIPLE_DAMAGE; hurt by effects 24, 26

struct RaceData {
    int32_t id;
    char name[24];
    uint32_t flags;
    float growth[9]; // statistics 0-8
    float move;
    float jump;
    float resist[10];
    int32_t skills[8]; // actions and spells the race can use or learn
    // Party characters (1-6): equipment skills of weapon, armour, accessory;
    // enemy races: four gem kinds they may drop (0 = none).
    int32_t extra[4];
    char description[128]; // lines separated by "/"

    std::string_view Name() const { return Battle::FieldText(name); }
    std::string_view Description() const { return Battle::FieldText(description); }
};
static_assert(sizeof(RaceData) == 292);
static_assert(offsetof(RaceData, growth) == 32 && offsetof(RaceData, move) == 68 &&
              offsetof(RaceData, resist) == 76 && offsetof(RaceData, skills) == 116 &&
              offsetof(RaceData, extra) == 148 && offsetof(RaceData, description) == 164);

struct GemData {
    int32_t kind; // 1-21
    char shortName[4];
    char name[16];       // of the counted gem
    char effectName[24]; // of the effect form
    char help[464];

    std::string_view ShortName() const { return Battle::FieldText(shortName); }
    std::string_view Name() const { return Battle::FieldText(name); }
    std::string_view EffectName() const { return Battle::FieldText(effectName); }
    std::string_view Help() const { return Battle::FieldText(help); }
};
static_assert(sizeof(GemData) == 512);
static_assert(offsetof(GemData, name) == 8 && offsetof(GemData, effectName) == 24 &&
              offsetof(GemData, help) == 48);

struct GroundTypeData {
    int32_t id;
    int32_t kind;
    float factor; // damage factor
};
static_assert(sizeof(GroundTypeData) == 12);

const SkillData* BtlThinkGetSkill(int32_t id);
// Every skill id, in order.
std::vector<int32_t> BtlThinkSkillIds();
const RaceData* BtlThinkGetRace(int32_t id);
const GemData* BtlThinkGetGem(int32_t kind);
const GroundTypeData* BtlThinkGetGroundType(int32_t id);

enum RULESTABLE : int {
    RULESTABLE_SKILL,
    RULESTABLE_RACE,
    RULESTABLE_GEM,
    RULESTABLE_GROUNDTYPE,
    RULESTABLE_COUNT,
};

// The file name of a table.
const char* BtlThinkTableFile(RULESTABLE table);
// Fills an empty table from a file image as the archive hands it out; the
// number of records kept. A table that holds records is left as it is.
size_t BtlThinkReadTable(RULESTABLE table, const void* data, size_t size);
// Records held now (without loading).
size_t BtlThinkTableSize(RULESTABLE table);
// Empties the skill, race and gem tables, and the ground types too when
// asked; they are read again on next use.
void BtlThinkClearTables(bool groundTypes);
