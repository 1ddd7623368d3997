// The rules layer around battles: unit set-up and release, battle start and
// end, the party block of the save data and the party queries.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "battle/units/Party.h"
#include "battle/units/RulesData.h"
#include "tests/battle/units/RulesFixture.h"
#include "tests/fixtures/SaveWriter.h"

namespace {

// Sets up race and skill tables with round numbers, so that the tests can work out levels, bases
// and equipment values by hand.
class PartyTest : public RulesFixture {
  protected:
    // The base fixture is set up first, and the tables are reloaded last, once both data files are
    // in place.
    void SetUp() override {
        RulesFixture::SetUp();
        std::vector<RaceData> races;
        for (int32_t id : {1, 2, 3, 4, 5, 6, 40}) {
            RaceData race = Fixture::RaceDataRecord(id);
            for (float& g : race.growth)
                g = 10.0f; // base = sqrt(level)
            // The first three words name the skills whose power becomes the value of weapon,
            // armour and accessory: 901 gives 11, 902 gives 12 and 903 gives 13.
            race.extra[0] = 901;
            race.extra[1] = 902;
            race.extra[2] = 903;
            race.extra[3] = 12; // an enemy's drop; nothing to a party character
            races.push_back(race);
        }
        PutRules("race.dat", races);
        std::vector<SkillData> skills;
        for (int32_t id : {901, 902, 903}) {
            SkillData s = Fixture::SkillRecord(id);
            s.power = static_cast<float>(id - 890); // 11, 12, 13
            skills.push_back(s);
        }
        PutRules("skill.dat", skills);
        Fixture::ReloadRulesTables();
    }
    // Level 0, the default, asks for a level taken from the party, or from the record if the
    // character already has one.
    static UNITSETUP Setup(int32_t number, int32_t race, uint32_t flags, int32_t level = 0) {
        return UNITSETUP{number, static_cast<int32_t>(flags), level, 0, 0, 1, race, 0};
    }
};

// The level fixes the experience as 100 x level - 100 and, with this fixture's growth, the base as
// its square root. A level of 0 is drawn from the highest party level and kept within 1-99; a
// given level is held only to the range the experience can store.
TEST_F(PartyTest, NewRecordsTakeTheirLevelFromTheParty) {
    const struct {
        int32_t party; // highest party level
        int32_t given; // the field record's level
        int32_t low, high;
        const char* log; // the line an out-of-range level leaves, once a unit
    } cases[] = {
        {20, 0, 17, 20, nullptr},  // 20 minus a draw below 20 / 10 + 2
        {0, 0, 1, 1, nullptr},     // never below 1
        {150, 0, 99, 99, nullptr}, // nor above 99
        {5, 42, 42, 42, nullptr},  // a given level stays
        {5, 150, 150, 150, nullptr},
        // Up to the last level whose experience, 100 x level - 100, fits in
        // 32 bits; below 1 the level formula's root has no value.
        {5, 30000000, 21474837, 21474837,
         "bUnit::BtlThinkInitializeUnit Warning: level 30000000 out of range 1-21474837, 21474837 taken. "
         "Race:40"},
        {5, INT32_MIN, 1, 1,
         "bUnit::BtlThinkInitializeUnit Warning: level -2147483648 out of range 1-21474837, 1 taken. "
         "Race:40"},
    };
    for (const auto& c : cases) {
        folders.ClearLog();
        int32_t seenLow = INT32_MAX, seenHigh = -1;
        // The draw is random, so 200 units are made to see both ends of the range. For party level
        // 20 the draw is 0-3, giving 17-20; for 150 it is 0-16, and even 134 is cut to 99.
        for (int i = 0; i < 200; ++i) {
            BtlThinkHighestPartyLevel = c.party;
            const UNITSETUP setup = Setup(0x1000 + i, 40, UNITFLAG_ENEMY, c.given);
            ASSERT_EQ(BtlThinkInitializeUnit(&setup), 1);
            const UnitInfo& r = BtlThinkUnits[0x1000 + i];
            seenLow = std::min(seenLow, r.Level());
            seenHigh = std::max(seenHigh, r.Level());
            // The product is taken in 64 bits. At level 21474837 the experience is 2147483600, and
            // one level more would give 2147483700, past INT32_MAX.
            ASSERT_EQ(r.experience, int64_t{100} * r.Level() - 100);
            ASSERT_FLOAT_EQ(r.base[STAT_HP], std::sqrt(static_cast<float>(r.Level())));
        }
        EXPECT_EQ(seenLow, c.low) << c.party << " " << c.given;
        EXPECT_EQ(seenHigh, c.high) << c.party << " " << c.given;
        const std::vector<std::string> lines = folders.Lines();
        EXPECT_EQ(lines.size(), c.log ? 200u : 0u) << c.given;
        if (c.log && !lines.empty()) {
            EXPECT_EQ(lines[0], c.log);
        }
        // The next row uses the same unit numbers and must start without their records.
        BtlThinkUnits.clear();
    }
    const UNITSETUP given150 = Setup(0x1000, 40, UNITFLAG_ENEMY, 150);
    ASSERT_EQ(BtlThinkInitializeUnit(&given150), 1);
    EXPECT_EQ(BtlThinkUnits[0x1000].experience, 14900);
    // Race 77 is not in the table, so no record can be filled.
    const UNITSETUP unknown = Setup(9, 77, UNITFLAG_ENEMY);
    EXPECT_EQ(BtlThinkInitializeUnit(&unknown), 0);
    EXPECT_EQ(BtlThinkInitializeUnit(nullptr), 0);
}

// A new record is filled from the race, while a party record that exists is kept and only made
// ready for battle again. Enemies get their starting MP, charge and variation by their flags.
TEST_F(PartyTest, UnitSetUpFillsAndReusesRecords) {
    const UNITSETUP hero = Setup(1, 1, UNITFLAG_PARTY | UNITFLAG_BOSS, 9);
    ASSERT_EQ(BtlThinkInitializeUnit(&hero), 1);
    UnitInfo& r = BtlThinkUnits[1];
    // Level 9 gives 9 x 100 - 100 = 800 experience and a base of sqrt(9) = 3.
    EXPECT_EQ(r.experience, 800);
    EXPECT_FLOAT_EQ(r.base[STAT_HP], 3.0f);
    EXPECT_EQ(r.hp, r.stats[STAT_HP]);
    EXPECT_EQ(r.gems[GEMGROUP_WEAPON].value, 11.0f) << "equipment from the race's skills";
    EXPECT_EQ(r.gems[GEMGROUP_ACCESSORY].value, 13.0f);
    for (const GEMGROUP& group : r.gems) {
        EXPECT_EQ(group.open, 0) << "no slot, no gem: the race's fourth word is not the party's";
        EXPECT_EQ(group.cast, 0);
        for (const GEMSLOT& slot : group.slots)
            EXPECT_EQ(slot.kind, 0);
    }
    EXPECT_EQ(BtlThinkHighestPartyLevel, 9);

    // The party record is used again: the battle's number, full HP, no
    // battle modifiers.
    r.hp = 0;
    // Number 0 marks a party record that is not in a battle.
    r.number = 0;
    r.battle[3] = 5;
    r.experience = 1900; // level 20
    BtlThinkHighestPartyLevel = 0;
    // The setup still says level 9, but the record's own experience wins: 1900 / 100 + 1 = 20. The
    // reference r stays good because the same record is filled again.
    ASSERT_EQ(BtlThinkInitializeUnit(&hero), 1);
    EXPECT_EQ(BtlThinkUnits.size(), 1u);
    EXPECT_EQ(r.number, 1);
    EXPECT_EQ(r.hp, r.stats[STAT_HP]);
    EXPECT_EQ(r.battle[3], 0.0f);
    EXPECT_EQ(BtlThinkHighestPartyLevel, 20);

    // Enemies: half their MP; a boss half its charge; flag 0x100 none.
    const UNITSETUP boss = Setup(0x2028, 40, UNITFLAG_ENEMY | UNITFLAG_BOSS | UNITFLAG_NO_CHARGE, 4);
    ASSERT_EQ(BtlThinkInitializeUnit(&boss), 1);
    EXPECT_FLOAT_EQ(BtlThinkUnits[0x2028].mp, BtlThinkUnits[0x2028].stats[STAT_MP] * 0.5f);
    EXPECT_EQ(BtlThinkUnits[0x2028].charge, 0.0f);
    EXPECT_EQ(BtlThinkUnits[0x2028].bonus[0], 0.0f) << "a boss has no variation";
    const UNITSETUP orc = Setup(0x3028, 40, UNITFLAG_ENEMY, 4);
    ASSERT_EQ(BtlThinkInitializeUnit(&orc), 1);
    EXPECT_EQ(BtlThinkUnits[0x3028].bonus[0], 1.0f);
}

// Release takes a unit out of the battle, and Terminate ends the battle. A party record outlives
// its release unless it is flagged transient; at the battle's end those without UNITFLAG_BOSS go
// as well.
TEST_F(PartyTest, ReleaseAndBattleEndKeepOnlyKeptPartyRecords) {
    for (const UNITSETUP& s :
         {Setup(1, 1, UNITFLAG_PARTY | UNITFLAG_BOSS, 5), Setup(2, 2, UNITFLAG_PARTY, 5),
          Setup(3, 3, UNITFLAG_PARTY | UNITFLAG_TRANSIENT, 5), Setup(0x1028, 40, UNITFLAG_ENEMY, 5)})
        ASSERT_EQ(BtlThinkInitializeUnit(&s), 1);
    EXPECT_EQ(BtlThinkReleaseUnit(2), 1);
    EXPECT_EQ(BtlThinkUnits[2].number, 0) << "a party record stays";
    EXPECT_EQ(BtlThinkReleaseUnit(3), 1);
    EXPECT_EQ(BtlThinkUnits.count(3), 0u);
    EXPECT_EQ(BtlThinkReleaseUnit(0x1028), 1);
    EXPECT_EQ(BtlThinkUnits.count(0x1028), 0u);
    // The record went with the first release, so there is nothing left to find.
    EXPECT_EQ(BtlThinkReleaseUnit(0x1028), 0);

    BtlThinkUnits[1].hp = 0; // fell in battle
    BtlThinkUnits[1].mp = 0;
    BtlThinkBreakables[7] = {7, 1, 1.0f};
    // Records 1 and 2 remain at this point, and mode 0 must leave both, along with the fallen
    // hero's 0 HP.
    EXPECT_EQ(BtlThinkTerminate(0), 1);
    EXPECT_EQ(BtlThinkUnits.size(), 2u) << "mode 0 does nothing";
    EXPECT_EQ(BtlThinkTerminate(1), 1);
    ASSERT_EQ(BtlThinkUnits.size(), 1u) << "the temporary ally is gone";
    const UnitInfo& hero = BtlThinkUnits[1];
    // HP and MP come back full but cut to whole numbers, so the expected value goes through int
    // too.
    EXPECT_EQ(hero.hp, static_cast<float>(static_cast<int>(hero.stats[STAT_HP])));
    EXPECT_GT(hero.hp, 0.0f);
    EXPECT_EQ(hero.mp, static_cast<float>(static_cast<int>(hero.stats[STAT_MP])));
    EXPECT_TRUE(BtlThinkBreakables.empty());

    // The camp start numbers the records by their character.
    BtlThinkUnits[1].flags |= 0x10000;
    // Flag 0x10000 is dropped by the camp start, and the number is set from the race.
    EXPECT_EQ(BtlThinkInitialize(-1), 1);
    EXPECT_EQ(BtlThinkUnits[1].number, 1);
    EXPECT_EQ(BtlThinkUnits[1].flags, UNITFLAG_PARTY | UNITFLAG_BOSS);
    EXPECT_EQ(BtlThinkInitialize(0), 0) << "no battle map";
}

// The block is a count byte, 624 bytes a character, an item count byte, 8 bytes an item and 22 gem
// entries of 8 bytes. Loading takes the lasting fields from it but works out the bases again and
// clears the battle modifiers.
TEST_F(PartyTest, ThePartyBlockSavesAndLoadsSixCharacters) {
    for (int32_t id = 1; id <= 6; ++id) {
        const UNITSETUP s = Setup(id, id, UNITFLAG_PARTY | UNITFLAG_BOSS, 3 * id);
        ASSERT_EQ(BtlThinkInitializeUnit(&s), 1);
        BtlThinkUnits[id].gems[GEMGROUP_ARMOUR].cast = 2;
        BtlThinkUnits[id].gems[GEMGROUP_ARMOUR].slots[1] = {7, GEMFORM_EFFECT};
    }
    BtlThinkItems = {{600, 3}, {601, 999}};
    BtlThinkGems[4] = {12, 1};
    // The byte already in the vector shows that saving appends and does not overwrite.
    std::vector<uint8_t> block{0xEE};
    ASSERT_EQ(BtlThinkSaveParty(block), 1);
    ASSERT_EQ(block.size(), 1 + 1 + 6 * 624 + 1 + 2 * 8 + 176u);
    EXPECT_EQ(block[1], 6);
    // The characters start at 2, so the item count follows at 2 + 6 x 624 and the first item one
    // byte later. Item 601 is the second entry, 8 bytes on.
    EXPECT_EQ(block[2 + 6 * 624], 2);
    int32_t entry[2];
    std::memcpy(entry, &block[3 + 6 * 624 + 8], 8);
    EXPECT_EQ(entry[0], 601);
    EXPECT_EQ(entry[1], 999);
    int32_t gem[2];
    // Kind 4 lies 4 x 8 bytes into the gem table, which is the last 176 bytes.
    std::memcpy(gem, &block[block.size() - 176 + 4 * 8], 8);
    EXPECT_EQ(gem[0], 12);

    // Taken before the records are spoiled below, as the measure for what loading must bring back.
    const auto saved = BtlThinkUnits;
    for (auto& [key, r] : BtlThinkUnits)
        r.battle[0] = 9; // a battle modifier left over
    BtlThinkUnits[3].base[0] = 99;
    BtlThinkUnits[3].number = 0x5003;
    // Drops the leading extra byte, so the count is at 0 and the third character at 1 + 2 x 624.
    // That character is stored with a wrong base and a battle number, neither of which may survive
    // loading.
    std::vector<uint8_t> edited(block.begin() + 1, block.end());
    std::memcpy(&edited[1 + 2 * 624], &BtlThinkUnits[3], 624);
    // The check returns the number of bytes the block takes up, or 0 if it refuses it.
    EXPECT_EQ(BtlThinkCheckParty(edited.data(), edited.size()), edited.size());
    ASSERT_EQ(BtlThinkLoadParty(edited.data(), edited.size()), 1);
    ASSERT_EQ(BtlThinkUnits.size(), 6u);
    for (const auto& [key, r] : saved) {
        const UnitInfo& loaded = BtlThinkUnits.at(key);
        // Had the stored number been the key, the third character would be found under 0x5003 and
        // at(3) would throw.
        EXPECT_EQ(loaded.race, key) << "keyed by the character";
        EXPECT_EQ(std::memcmp(loaded.base, r.base, sizeof r.base), 0) << "bases from the level";
        EXPECT_EQ(loaded.battle[0], 0.0f);
        EXPECT_EQ(std::memcmp(&loaded.gems, &r.gems, sizeof r.gems), 0);
    }
    EXPECT_EQ(BtlThinkItems.at(601), 999);
    EXPECT_EQ(BtlThinkGems[4].count, 12);
}

// A level a field record gives above 99 stays through the save: its
// experience is read back whole and the bases follow it; so does the
// highest level the game computes with.
TEST_F(PartyTest, ALevelAboveNinetyNineSurvivesSaveAndLoad) {
    for (const auto& [race, level] : {std::pair{1, 150}, std::pair{2, 21474837}}) {
        const UNITSETUP s = Setup(race, race, UNITFLAG_PARTY | UNITFLAG_BOSS, level);
        ASSERT_EQ(BtlThinkInitializeUnit(&s), 1);
    }
    EXPECT_EQ(BtlThinkUnits[1].experience, 14900);
    EXPECT_EQ(BtlThinkHighestPartyLevel, 21474837);
    std::vector<uint8_t> block;
    ASSERT_EQ(BtlThinkSaveParty(block), 1);
    // Empties the party, so that the values below can come only from the block.
    BtlThinkClearParty();
    EXPECT_EQ(BtlThinkCheckParty(block.data(), block.size()), block.size());
    ASSERT_EQ(BtlThinkLoadParty(block.data(), block.size()), 1);
    EXPECT_EQ(BtlThinkGetLevelById(1), 150);
    EXPECT_EQ(BtlThinkUnits.at(1).experience, 14900);
    EXPECT_FLOAT_EQ(BtlThinkUnits.at(1).base[STAT_HP], std::sqrt(150.0f));
    EXPECT_EQ(BtlThinkGetLevelById(2), 21474837);
    EXPECT_TRUE(std::isfinite(BtlThinkUnits.at(2).base[STAT_HP]));

    // The experience's whole range loads: it gives a level the game computes with.
    BtlThinkUnits.at(2).experience = INT32_MAX;
    // Saving appends, so the old block must go first or the load would read that one.
    block.clear();
    ASSERT_EQ(BtlThinkSaveParty(block), 1);
    ASSERT_EQ(BtlThinkLoadParty(block.data(), block.size()), 1);
    EXPECT_EQ(BtlThinkGetLevelById(2), 21474837);
    // At the next battle that level is the party's, and a character new to
    // the party takes it: the highest level's experience, whole.
    BtlThinkHighestPartyLevel = 0;
    // No level is given, so the loaded record's own experience has to set the highest party level
    // again.
    const UNITSETUP loaded = Setup(2, 2, UNITFLAG_PARTY | UNITFLAG_BOSS);
    ASSERT_EQ(BtlThinkInitializeUnit(&loaded), 1);
    EXPECT_EQ(BtlThinkHighestPartyLevel, 21474837);
    const UNITSETUP joining = Setup(3, 3, UNITFLAG_PARTY);
    ASSERT_EQ(BtlThinkInitializeUnit(&joining), 1);
    // A joining character takes the highest level without the random reduction an enemy gets:
    // 21474837 x 100 - 100 = 2147483600.
    EXPECT_EQ(BtlThinkUnits.at(3).experience, 2147483600);
    EXPECT_EQ(BtlThinkGetLevelById(3), 21474837);
}

// Two characters written field by field at their offsets: the game's block
// must match byte for byte, and reading it gives the records back.
TEST_F(PartyTest, ThePartyBlockOfTwoCharactersIsByteForByte) {
    std::vector<Fixture::PartyRecordSpec> specs(2);
    for (int i = 0; i < 2; ++i) {
        Fixture::PartyRecordSpec& s = specs[i];
        s.number = 0; // absent between battles
        s.race = i + 1;
        s.flags = UNITFLAG_PARTY | UNITFLAG_BOSS;
        s.experience = 1234 + 100 * i; // levels 13 and 14
        // Loading derives the bases from the level, so the written ones must be the true bases for
        // 1234 / 100 + 1 = 13 and 1334 / 100 + 1 = 14. Other values would make the second save
        // differ.
        BtlThinkComputeBaseStats(s.race, s.base, s.experience / 100 + 1);
        s.bonus[2] = 1.5f;
        s.hp = 30.5f + i;
        s.mp = 12;
        s.charge = 6.25f;
        s.spells = 0x80000005u;
        s.gems[0] = {25.0f, 2, 3, {{3, 0}, {21, 1}, {7, 0}, {}, {}}};
        s.gems[2] = {0.0f, 1, 1, {{12, 1}, {}, {}, {}, {}}};
        s.skillExp[4] = 899;
        s.gemGrowth[0] = 150 + i;
        s.gemGrowth[14] = 899;
    }
    const std::vector<Fixture::PartyItem> items = {{600, 3}, {650, 999}};
    Fixture::PartyGem gems[22];
    gems[1] = {5, 0};
    gems[21] = {0, 1};
    const std::vector<uint8_t> golden = Fixture::PartyBlock(specs, items, gems);
    ASSERT_EQ(golden.size(), 1 + 2 * 624 + 1 + 2 * 8 + 176u);

    for (const Fixture::PartyRecordSpec& s : specs) {
        // The braces set fields not copied below to 0; leftover memory in them could upset the
        // byte comparison.
        UnitInfo r{};
        r.number = s.number;
        r.race = s.race;
        r.flags = s.flags;
        r.experience = s.experience;
        std::copy(std::begin(s.base), std::end(s.base), r.base);
        std::copy(std::begin(s.bonus), std::end(s.bonus), r.bonus);
        r.hp = s.hp;
        r.mp = s.mp;
        r.charge = s.charge;
        r.spells = s.spells;
        for (int g = 0; g < 3; ++g) {
            r.gems[g].value = s.gems[g].value;
            r.gems[g].open = s.gems[g].open;
            r.gems[g].cast = s.gems[g].cast;
            for (int k = 0; k < 5; ++k)
                r.gems[g].slots[k] = {s.gems[g].slots[k].kind, s.gems[g].slots[k].form};
        }
        std::copy(std::begin(s.skillExp), std::end(s.skillExp), r.skillExp);
        std::copy(std::begin(s.gemGrowth), std::end(s.gemGrowth), r.gemGrowth);
        // Keyed by race, because both numbers are 0 and would share one entry.
        BtlThinkUnits[s.race] = r;
    }
    for (const Fixture::PartyItem& item : items)
        BtlThinkItems[item.id] = item.count;
    BtlThinkGems[1] = {5, 0};
    BtlThinkGems[21] = {0, 1};

    std::vector<uint8_t> saved;
    ASSERT_EQ(BtlThinkSaveParty(saved), 1);
    ASSERT_EQ(saved.size(), golden.size());
    // Compared byte by byte so that a failure names the first offset that differs.
    for (size_t i = 0; i < saved.size(); ++i)
        ASSERT_EQ(saved[i], golden[i]) << "byte " << i;

    BtlThinkClearParty();
    ASSERT_EQ(BtlThinkCheckParty(golden.data(), golden.size()), golden.size());
    ASSERT_EQ(BtlThinkLoadParty(golden.data(), golden.size()), 1);
    std::vector<uint8_t> again;
    ASSERT_EQ(BtlThinkSaveParty(again), 1);
    EXPECT_EQ(again, golden) << "the bases follow the level, as written";
}

// A block is checked before anything is replaced, so one bad value or a short block refuses the
// load and the present party stays.
TEST_F(PartyTest, BadPartyBlocksAreRefusedAndLeaveThePartyAlone) {
    const UNITSETUP s = Setup(1, 1, UNITFLAG_PARTY | UNITFLAG_BOSS, 5);
    ASSERT_EQ(BtlThinkInitializeUnit(&s), 1);
    BtlThinkItems = {{600, 3}};
    std::vector<uint8_t> good;
    ASSERT_EQ(BtlThinkSaveParty(good), 1);
    // With one character and one item the offsets are fixed: the record follows the count byte,
    // and the item follows the 624 bytes and its own count byte.
    const size_t record = 1, item = 1 + 624 + 1;
    // A gem group takes 52 bytes: value, open and cast at 4 bytes each, then five slots of kind
    // and form. The armour is the second, so its open count is at + 4 and its first slot at + 12.
    const size_t armour = record + 388 + 52; // the armour group
    const size_t gems = item + 8;
    // Float patterns are given as integers so that one column serves both types. These are a quiet
    // NaN and positive infinity.
    constexpr int32_t NaNBits = 0x7FC00000, InfBits = 0x7F800000;
    const struct {
        const char* what;
        size_t at;
        int32_t value;
    } cases[] = {
        {"open count 6", armour + 4, 6},
        {"cast count -1", armour + 8, -1},
        {"slot kind 22", armour + 12, 22},
        {"slot form 2", armour + 16, 2},
        {"item count 1000", item + 4, 1000},
        {"item count -1", item + 4, -1},
        {"unknown race", record + 4, 77},
        // Values no played game reaches: a level of -21474835, points beyond
        // any gauge, floats that are no number.
        {"experience", record + 12, INT32_MIN},
        {"experience -101", record + 12, -101},
        {"combo count", record + 20, -1},
        {"base HP NaN", record + 24, NaNBits},
        {"bonus agility infinite", record + 108 + 32, InfBits},
        {"max MP huge", record + 276 + 4, std::bit_cast<int32_t>(3e38f)},
        {"resistance NaN", record + 320 + 36, NaNBits},
        {"HP infinite", record + 360, InfBits},
        {"MP 2^31", record + 364, std::bit_cast<int32_t>(2147483648.0f)},
        {"charge NaN", record + 376, NaNBits},
        {"weapon value NaN", record + 388, NaNBits},
        {"skill experience 900", record + 544, 900},
        {"gem growth -1", record + 564 + 56, -1},
        {"gem count 1000", gems + 8, 1000},
        {"gem count -1", gems + 8 * 21, -1},
        {"gem known 2", gems + 4, 2},
    };
    for (const auto& c : cases) {
        // Starts from a good copy, so the single changed value is what the refusal must come from.
        std::vector<uint8_t> bad = good;
        std::memcpy(&bad[c.at], &c.value, 4);
        EXPECT_EQ(BtlThinkCheckParty(bad.data(), bad.size()), 0u) << c.what;
        EXPECT_EQ(BtlThinkLoadParty(bad.data(), bad.size()), 0) << c.what;
        EXPECT_EQ(BtlThinkUnits.size(), 1u) << c.what;
        EXPECT_EQ(BtlThinkItems.at(600), 3) << c.what;
    }
    // The cuts leave no count byte, a count without its record, part of the record, and a block
    // short of its last byte.
    for (size_t cut : {size_t{0}, size_t{1}, size_t{300}, good.size() - 1}) {
        EXPECT_EQ(BtlThinkLoadParty(good.data(), cut), 0) << cut;
        EXPECT_EQ(BtlThinkUnits.size(), 1u);
    }
    EXPECT_EQ(BtlThinkLoadParty(nullptr, 10), 0);

    // More than 255 records cannot be counted in the block's byte.
    for (int32_t n = 0; n < 256; ++n)
        BtlThinkUnits[0x1000 + n] = BtlThinkUnits[1];
    int units = 0, entries = 0;
    BtlThinkPartyCounts(&units, &entries);
    // 256 copies and the first record make 257, two more than a byte can count. The save must then
    // refuse without adding to the vector.
    EXPECT_EQ(units, 257);
    std::vector<uint8_t> none;
    EXPECT_EQ(BtlThinkSaveParty(none), 0);
    EXPECT_TRUE(none.empty());
}

TEST_F(PartyTest, PartyQueries) {
    UnitInfo& hero = BtlThinkUnits[1] = Fixture::UnitRecord(1, 1, UNITFLAG_PARTY);
    hero.experience = 1250;
    hero.skillExp[1] = 340;
    // 1250 / 100 + 1 = 13. A character without a record has level 0, which no real level shares.
    EXPECT_EQ(BtlThinkGetLevelById(1), 13);
    EXPECT_EQ(BtlThinkGetLevelById(2), 0);
    // Skills are numbered from 1, so skill 2 reads entry 1: 340 / 100 + 1 = 4. Skill 6 is past the
    // last and gives 0.
    EXPECT_EQ(BtlThinkGetSkillLevel(1, 2), 4);
    EXPECT_EQ(BtlThinkGetSkillLevel(1, 6), 0);
    EXPECT_EQ(BtlThinkGetSkillLevel(2, 1), 0);

    const struct {
        int32_t number;
        uint32_t flags;
        float hp;
    } units[] = {
        {0x10, UNITFLAG_ENEMY, 5}, {0x11, UNITFLAG_ENEMY, 0}, {0x12, UNITFLAG_ENEMY | UNITFLAG_BOSS, 5},
        {0, UNITFLAG_ENEMY, 5},    {0x13, UNITFLAG_PARTY, 5}, {0x14, UNITFLAG_ENEMY, 1}};
    for (const auto& u : units) {
        UnitInfo r = Fixture::UnitRecord(u.number, 40, u.flags);
        r.hp = u.hp;
        // Number 0 means out of battle, so that record is stored under a key of its own, 0x99, to
        // show that its number and not its key leaves it out.
        BtlThinkUnits[u.number == 0 ? 0x99 : u.number] = r;
    }
    // Counted are 0x10 and 0x14. The others drop out for having no HP, the boss flag, number 0 or
    // being of the party.
    EXPECT_EQ(BtlThinkCountLivingEnemies(), 2);
}

} // namespace
