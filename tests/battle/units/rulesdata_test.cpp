/*
 * Checks the values derived from a unit record and the rule tables behind them. Most tests build
 * records with the Fixture helpers, change single fields by hand, call a BtlThink function and
 * compare the result with numbers worked out beforehand. Table contents arrive as files written by
 * Put or PutRules and are read on lookup, so a test that replaces a table already loaded calls
 * BtlThinkClearTables before asking again. Units and breakables live in shared keyed containers,
 * and the find functions answer pointers into them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "battle/units/RulesData.h"
#include "engine/core/Random.h"
#include "tests/battle/units/RulesFixture.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using RulesDataTest = RulesFixture;

// Makes a party unit whose base values are all equal, so that any value that differs after
// deriving must come from the bonus, gem or flag under test.
UnitInfo Plain(float value) {
    UnitInfo u = Fixture::UnitRecord(1, 1, UNITFLAG_PARTY);
    for (float& b : u.base)
        b = value;
    return u;
}

TEST_F(RulesDataTest, WithoutBonusesTheDerivedValuesAreTheBaseAndANegativeBonusStopsAtHalf) {
    UnitInfo u = Plain(0);
    // Each slot gets its own number so that a shifted index would show. The first resistance is
    // expected at 21 = 10 + 11, which places it at index 11, straight after the statistics.
    for (int k = 0; k < STAT_BLOCK_COUNT; ++k)
        u.base[k] = 10.0f + static_cast<float>(k);
    BtlThinkDerive(u);
    for (int k = 0; k < STAT_COUNT; ++k)
        EXPECT_FLOAT_EQ(u.stats[k], 10.0f + static_cast<float>(k)) << k;
    for (int k = 1; k <= RESIST_COUNT; ++k)
        EXPECT_FLOAT_EQ(u.resist[k - 1], 20.0f + static_cast<float>(k)) << k;

    u = Plain(10);
    // The floor is half the base value, here 10 / 2 = 5. Spirit ends at 10 - 3 - 1 = 6, above the
    // floor, so it is left as it is.
    u.bonus[STAT_STRENGTH] = -8; // 2: floored at 5
    u.bonus[STAT_SPIRIT] = -3;   // with E2 -1: 6
    u.battle[STAT_SPIRIT] = -1;
    u.bonus[STAT_AGILITY] = 4;        // raised freely
    u.bonus[STAT_RESIST_FIRST] = -12; // resistances have no floor
    u.battle[STAT_RESIST_FIRST + 1] = 0.5f;
    BtlThinkDerive(u);
    EXPECT_FLOAT_EQ(u.stats[STAT_STRENGTH], 5);
    EXPECT_FLOAT_EQ(u.stats[STAT_SPIRIT], 6);
    EXPECT_FLOAT_EQ(u.stats[STAT_AGILITY], 14);
    EXPECT_FLOAT_EQ(u.resist[0], -2);
    EXPECT_FLOAT_EQ(u.resist[1], 10.5f);
}

TEST_F(RulesDataTest, EachGemKindAddsToItsValueInItsGroupScaledByGrowth) {
    // One gem and the single value it may change. The unused column holds a number its loop never
    // reaches: -1 is no statistic index, and resistance numbers start at 1.
    struct Case {
        int kind;
        int group;
        int stat;   // D index, or -1 for the resistance below
        int resist; // R number
        float atGrowth0;
        float atGrowth899;
    };
    // Kinds 6, 8 and 9 change a different value in each group. In every row the amount at growth
    // 899 is eleven times the amount at growth 0, for example 2 and 22.
    const Case cases[] = {
        {1, 2, -1, 6, 0.02f, 0.22f},       {2, 2, -1, 7, 0.02f, 0.22f},
        {3, 2, -1, 8, 0.02f, 0.22f},       {4, 2, -1, 9, 0.02f, 0.22f},
        {5, 2, -1, 10, 0.02f, 0.22f},      {6, 0, STAT_STRENGTH, 0, 2, 22},
        {6, 1, STAT_DEFENCE, 0, 5, 55},    {6, 2, STAT_HP, 0, 2, 22},
        {8, 0, STAT_SPIRIT, 0, 2, 22},     {8, 1, STAT_SPELL_DEFENCE, 0, 5, 55},
        {8, 2, STAT_MP, 0, 2, 22},         {9, 0, STAT_HIT, 0, 2, 22},
        {9, 1, STAT_EVASION, 0, 2, 22},    {9, 2, STAT_AGILITY, 0, 2, 22},
        {14, 2, STAT_JUMP, 0, 0.2f, 2.2f}, {15, 2, STAT_MOVE, 0, 0.2f, 2.2f},
    };
    for (const Case& c : cases)
        for (int growth : {0, 899}) {
            SCOPED_TRACE(testing::Message()
                         << "kind " << c.kind << " group " << c.group << " growth " << growth);
            UnitInfo u = Plain(10);
            // Gem kinds count from 1 and the growth array from 0, hence the shift by one.
            u.gemGrowth[c.kind - 1] = growth;
            // The last two arguments are the open and the cast count. One open slot gives strength
            // 1, so the added amount is the plain table value.
            Socket(u, c.group, {{c.kind, GEMFORM_COUNTED}}, 1, 1);
            BtlThinkDerive(u);
            const float added = growth ? c.atGrowth899 : c.atGrowth0;
            // Every value is checked, not just the expected one, so a gem that also leaks into
            // another statistic or resistance fails here.
            for (int k = 0; k < STAT_COUNT; ++k)
                EXPECT_NEAR(u.stats[k], 10 + (k == c.stat ? added : 0), 1e-3) << "D" << k;
            for (int r = 1; r <= RESIST_COUNT; ++r)
                EXPECT_NEAR(u.resist[r - 1], 10 + (r == c.resist ? added : 0), 1e-4) << "R" << r;
        }

    // Kinds in groups without a rule, and kinds other parts use, change nothing here.
    UnitInfo u = Plain(10);
    Socket(u, 0, {{1, 0}, {14, 0}, {7, 0}}, 3, 3);
    Socket(u, 1, {{15, 0}, {12, 0}}, 2, 2);
    Socket(u, 2, {{20, 0}, {21, 1}}, 2, 2);
    BtlThinkDerive(u);
    for (float d : u.stats)
        EXPECT_FLOAT_EQ(d, 10);
    for (float r : u.resist)
        EXPECT_FLOAT_EQ(r, 10);
}

TEST_F(RulesDataTest, StatusFlagsCutHitAndEvasionAfterTheGemsAndZeroMoveAndEvasion) {
    // Blindness leaves a tenth and is applied after the gem: (10 + 2) / 10 = 1.2 evasion. Cutting
    // first and adding the gem afterwards would give 1 + 2 = 3.
    const struct {
        uint32_t flags;
        float hit, evasion, move;
    } cases[] = {
        {0, 10, 12, 10},
        {UNITFLAG_BLIND, 1, 1.2f, 10},
        {UNITFLAG_ROOTED, 10, 12, 0},
        {UNITFLAG_WEAK_LOOK, 10, 0, 10},
        {UNITFLAG_BLIND | UNITFLAG_WEAK_LOOK | UNITFLAG_ROOTED, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        UnitInfo u = Plain(10);
        u.flags |= c.flags;
        Socket(u, GEMGROUP_ARMOUR, {{9, 0}}, 1, 1); // evasion + 2
        BtlThinkDerive(u);
        EXPECT_FLOAT_EQ(u.stats[STAT_HIT], c.hit);
        EXPECT_FLOAT_EQ(u.stats[STAT_EVASION], c.evasion);
        EXPECT_FLOAT_EQ(u.stats[STAT_MOVE], c.move);
    }
}

TEST_F(RulesDataTest, GemStrengthCountsOpenCastSlotsAndFoundCountsEveryCastSlot) {
    UnitInfo u = Plain(0);
    // Starts at -1 so that the check below proves the function wrote 0 and did not merely leave
    // the variable alone.
    int found = -1;
    EXPECT_EQ(BtlThinkGemEffect(&u, 0, 6, &found), 0);
    EXPECT_EQ(found, 0);
    // Weapon: two open of kind 6; a third cast but unopened; a fourth beyond the cast count.
    Socket(u, GEMGROUP_WEAPON, {{6, 0}, {6, 1}, {6, 0}, {0, 0}, {6, 0}}, 2, 3);
    Socket(u, GEMGROUP_ARMOUR, {{6, 0}, {7, 0}}, 1, 2);
    Socket(u, GEMGROUP_ACCESSORY, {{7, 0}}, 0, 1); // cast, never opened
    // With n matching open slots the strength is 2 - 1/n: one gives 1, two give 1.5, three give
    // about 1.667 and four give 1.75. Further gems add ever less and the result stays below 2.
    EXPECT_FLOAT_EQ(BtlThinkGemEffect(&u, GEMGROUP_WEAPON, 6, nullptr), 1.5f);
    EXPECT_FLOAT_EQ(BtlThinkGemEffect(&u, GEMGROUP_ARMOUR, 6, nullptr), 1.0f);
    // All groups are counted as one: two open slots in the weapon and one in the armour make n =
    // 3. The strengths of the groups are not added up, which would give 2.5.
    EXPECT_NEAR(BtlThinkGemEffect(&u, GEMGROUP_ALL, 6, nullptr), 2.0f - 1.0f / 3, 1e-6);
    EXPECT_NEAR(u.GemEffect(7, 6), 2.0f - 1.0f / 3, 1e-6); // any group from 3 on
    // The slot is cast but not open, so the strength is 0 while found is 1. A caller can thus tell
    // a gem that is not open from one that is missing.
    EXPECT_EQ(BtlThinkGemEffect(&u, GEMGROUP_ACCESSORY, 7, &found), 0);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(BtlThinkGemEffect(&u, GEMGROUP_ARMOUR, 7, &found), 0); // cast 2, open 1
    EXPECT_EQ(found, 1);
    // The fifth weapon slot lies beyond the cast count: not found there.
    Socket(u, GEMGROUP_WEAPON, {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {9, 0}}, 5, 4);
    EXPECT_EQ(BtlThinkGemEffect(&u, GEMGROUP_WEAPON, 9, &found), 0);
    EXPECT_EQ(found, 0);
    EXPECT_FLOAT_EQ(BtlThinkGemEffect(&u, GEMGROUP_WEAPON, 1, nullptr), 1.75f);
    // A null unit, kind 0 and a negative group each answer 0 instead of reading a slot.
    EXPECT_EQ(BtlThinkGemEffect(nullptr, 3, 6, &found), 0);
    EXPECT_EQ(BtlThinkGemEffect(&u, 0, 0, &found), 0);
    EXPECT_EQ(BtlThinkGemEffect(&u, -1, 1, &found), 0);

    // Counts from a damaged record stay within the five slots.
    u.gems[0].open = 1000;
    // A negative cast count leaves no slot to look at, even though the open count is far too high.
    u.gems[0].cast = -5;
    EXPECT_EQ(BtlThinkGemEffect(&u, 0, 1, nullptr), 0);
    // Both counts are now too high and are held to five slots. Four of them hold kind 1 and the
    // fifth holds kind 9, so the strength is 2 - 1/4 = 1.75.
    u.gems[0].cast = 1 << 30;
    EXPECT_FLOAT_EQ(BtlThinkGemEffect(&u, 0, 1, nullptr), 1.75f);
}

TEST_F(RulesDataTest, GetUnitInfoDerivesTheStoredRecordAndCopiesIt) {
    UnitInfo& stored = AddUnit(Plain(8));
    // Set after the record was stored, so the 8 + 2 = 10 below can only come from deriving during
    // the call.
    stored.bonus[STAT_HP] = 2;
    UnitInfo out{};
    EXPECT_EQ(BtlThinkGetUnitInfo(1, &out), 1);
    EXPECT_FLOAT_EQ(stored.stats[STAT_HP], 10); // in place
    // The copy matches byte for byte, which means it was taken after the derived values had been
    // written to the stored record.
    EXPECT_EQ(std::memcmp(&out, &stored, sizeof out), 0);
    // A null target is allowed: the unit is still found, and nothing is copied.
    EXPECT_EQ(BtlThinkGetUnitInfo(1, nullptr), 1);
    EXPECT_EQ(BtlThinkGetUnitInfo(2, &out), 0);
    EXPECT_EQ(BtlThinkFindUnit(2), nullptr);
    EXPECT_EQ(BtlThinkFindUnit(1), &stored);
}

TEST_F(RulesDataTest, FindUnitByIdTakesTheFirstRecordInKeyOrderPresentOrNot) {
    AddUnit(Fixture::UnitRecord(5, 2));
    AddUnit(Fixture::UnitRecord(-7, 2)); // signed order: first
    AddUnit(Fixture::UnitRecord(3, 4));
    UnitInfo absent = Fixture::UnitRecord(9, 6);
    // Written straight into the container under key 0. A record whose number is 0 does not count
    // as present, yet the search by id still finds it, so callers have to check IsPresent
    // themselves.
    BtlThinkUnits[0] = absent; // stored under 0, not present
    BtlThinkUnits[0].number = 0;
    ASSERT_NE(BtlThinkFindUnitById(2), nullptr);
    EXPECT_EQ(BtlThinkFindUnitById(2)->number, -7);
    EXPECT_EQ(BtlThinkFindUnitById(4)->number, 3);
    ASSERT_NE(BtlThinkFindUnitById(6), nullptr);
    EXPECT_FALSE(BtlThinkFindUnitById(6)->IsPresent());
    EXPECT_EQ(BtlThinkFindUnitById(1), nullptr);
}

TEST_F(RulesDataTest, SidesControlAndHostility) {
    const UnitInfo party = Fixture::UnitRecord(1, 1, UNITFLAG_PARTY);
    const UnitInfo enemy = Fixture::UnitRecord(2, 30, UNITFLAG_ENEMY);
    const UnitInfo neutral = Fixture::UnitRecord(3, 40, 0);
    const UnitInfo absent = Fixture::UnitRecord(0, 30, UNITFLAG_ENEMY);
    const UnitInfo frenzied = Fixture::UnitRecord(4, 2, UNITFLAG_PARTY | UNITFLAG_FRENZY);
    const UnitInfo charmed = Fixture::UnitRecord(5, 3, UNITFLAG_PARTY | UNITFLAG_CHARMED);
    const UnitInfo partyTwin = Fixture::UnitRecord(6, 2, UNITFLAG_PARTY);
    // Hostility is asked from a's point of view and need not be mutual: an enemy is hostile to the
    // charmed party unit, but not the other way round. Frenzy makes every other unit tried here a
    // foe, neutral ones included, but never the unit itself.
    const struct {
        const UnitInfo* a;
        const UnitInfo* b;
        bool hostile;
    } cases[] = {
        {&party, &enemy, true},        {&enemy, &party, true},    {&party, &partyTwin, false},
        {&party, &neutral, false},     {&neutral, &enemy, false}, {&party, &absent, false},
        {&party, nullptr, false},      {&frenzied, &party, true}, {&frenzied, &neutral, true},
        {&frenzied, &frenzied, false}, {&charmed, &party, true},  {&charmed, &enemy, false},
        {&enemy, &charmed, true}, // the other's own sides count
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a->IsHostile(c.b), c.hostile) << c.a->number << " against " << (c.b ? c.b->number : -1);

    EXPECT_TRUE(party.IsPlayerControlled());
    // Each of these flags alone takes control from the player, even though the party flag is still
    // set.
    for (uint32_t away : {UNITFLAG_ENEMY, UNITFLAG_WEAK_LOOK, UNITFLAG_FRENZY, UNITFLAG_CHARMED})
        EXPECT_FALSE(Fixture::UnitRecord(1, 1, UNITFLAG_PARTY | away).IsPlayerControlled()) << away;
    EXPECT_FALSE(neutral.IsPlayerControlled());
    EXPECT_TRUE(neutral.IsNeutral());
    EXPECT_FALSE(party.IsNeutral() || enemy.IsNeutral());
    EXPECT_TRUE(Fixture::UnitRecord(1, 1, UNITFLAG_ENEMY | UNITFLAG_BOSS).IsBossEnemy());
    EXPECT_FALSE(Fixture::UnitRecord(1, 1, UNITFLAG_PARTY | UNITFLAG_BOSS).IsBossEnemy());

    AddUnit(enemy);
    AddUnit(party);
    AddUnit(frenzied);
    EXPECT_TRUE(BtlThinkIsUncontrolled(2));
    EXPECT_FALSE(BtlThinkIsUncontrolled(1));
    EXPECT_TRUE(BtlThinkIsUncontrolled(4));
    // An unknown number answers false, so false does not prove that the unit exists or obeys the
    // player.
    EXPECT_FALSE(BtlThinkIsUncontrolled(99));
}

TEST_F(RulesDataTest, FlyingComesFromTheAccessoryGemTheFlagOrTheRace) {
    // Two races that differ in their movement flag. Warping does not count as flying, which the
    // first check on race 11 shows.
    PutRules<RaceData>("race.dat", {Fixture::RaceDataRecord(10, "bird", RACE_FLIES),
                                    Fixture::RaceDataRecord(11, "ghost", RACE_WARPS)});
    UnitInfo u = Fixture::UnitRecord(1, 11);
    EXPECT_FALSE(u.CanFly());
    u.flags = UNITFLAG_FLYING;
    EXPECT_TRUE(u.CanFly());
    u.flags = 0;
    Socket(u, GEMGROUP_ACCESSORY, {{20, 1}}, 0, 1); // unopened
    EXPECT_FALSE(u.CanFly());
    u.gems[GEMGROUP_ACCESSORY].open = 1;
    EXPECT_TRUE(u.CanFly());
    // Empties the accessory again, otherwise its open gem would still carry the unit and hide the
    // result for the weapon.
    Socket(u, GEMGROUP_ACCESSORY, {{0, 0}}, 1, 1);
    Socket(u, GEMGROUP_WEAPON, {{20, 1}}, 1, 1); // the weapon does not carry
    EXPECT_FALSE(u.CanFly());
    u.race = 10;
    EXPECT_TRUE(u.CanFly());
}

TEST_F(RulesDataTest, BaseStatisticsFollowTheRootOfTheLevel) {
    RaceData race = Fixture::RaceDataRecord(3, "knight");
    // At level 4 the root is 2, so growth 10 gives 2 x 10 x 0.1 = 2 and growth 90 gives 18. Move,
    // jump and the resistances are taken over without scaling by level.
    for (int k = 0; k < 9; ++k)
        race.growth[k] = 10.0f * static_cast<float>(k + 1);
    race.move = 4;
    race.jump = 2;
    for (int k = 0; k < 10; ++k)
        race.resist[k] = 0.05f * static_cast<float>(k);
    PutRules<RaceData>("race.dat", {race});

    float out[STAT_BLOCK_COUNT];
    ASSERT_EQ(BtlThinkComputeBaseStats(3, out, 4), out);
    for (int k = 0; k < 9; ++k)
        EXPECT_FLOAT_EQ(out[k], 2.0f * static_cast<float>(k + 1)) << k; // sqrt(4) x growth x 0.1
    EXPECT_FLOAT_EQ(out[STAT_MOVE], 4);
    EXPECT_FLOAT_EQ(out[STAT_JUMP], 2);
    for (int k = 0; k < 10; ++k)
        EXPECT_FLOAT_EQ(out[STAT_RESIST_FIRST + k], 0.05f * static_cast<float>(k));
    // Without a target array the function answers a block of its own. At level 1 the last growth
    // gives 1 x 90 x 0.1 = 9.
    const float* block = BtlThinkComputeBaseStats(3, nullptr, 1);
    ASSERT_NE(block, nullptr);
    EXPECT_FLOAT_EQ(block[8], 9.0f);
    EXPECT_EQ(BtlThinkComputeBaseStats(4, out, 4), nullptr);

    UnitInfo u = Plain(0);
    u.base[STAT_AGILITY] = 30;
    u.bonus[STAT_AGILITY] = 3;
    u.battle[STAT_AGILITY] = 100; // not counted
    // Base and bonus count, 30 + 3 = 33, giving about 1.1 + 6 = 7.1. The battle value of 100 would
    // show at once if it were added.
    EXPECT_FLOAT_EQ(BtlThinkChargeRate(u), 33 * 0.033333335f + 6);
}

TEST_F(RulesDataTest, BreakablesAreCopiedOutOnlyWhenThereAndAskedFor) {
    BtlThinkBreakables[1003] = Fixture::GroundTypeRecord(1003, 136, 1.0f);
    GroundTypeData out{};
    EXPECT_EQ(BtlThinkGetBreakable(1003, &out), 1);
    EXPECT_EQ(out.kind, 136);
    EXPECT_EQ(BtlThinkGetBreakable(1004, &out), 0);
    // Without a record to fill the answer is 1 even for a key that is not stored, so this form
    // cannot be used to ask whether a breakable exists.
    EXPECT_EQ(BtlThinkGetBreakable(1004, nullptr), 1);
    EXPECT_EQ(BtlThinkFindBreakable(1003), &BtlThinkBreakables[1003]);
    EXPECT_EQ(BtlThinkFindBreakable(1), nullptr);
}

TEST_F(RulesDataTest, TablesKeepTheFirstOfEqualKeysAndIgnoreAPartialRecord) {
    std::vector<BYTE> skills = Fixture::RecordBytes(std::vector<SkillData>{
        Fixture::SkillRecord(10, "slash"), Fixture::SkillRecord(5, std::string(24, 'N')),
        Fixture::SkillRecord(10, "second"), Fixture::SkillRecord(11, "cut")});
    // One byte short is enough to drop record 11 entirely. Three whole records remain, two of them
    // with key 10, which is why the table size is 2.
    skills.resize(skills.size() - 1); // the last record is partial
    Put("skill.dat", skills);
    PutRules<GemData>("gem.dat", {Fixture::GemRecord(3, std::string(16, 'G'))});
    PutRules<GroundTypeData>("BtGType.dat", {Fixture::GroundTypeRecord(2, 2, 1.5f)});

    ASSERT_NE(BtlThinkGetSkill(10), nullptr);
    EXPECT_EQ(BtlThinkGetSkill(10)->Name(), "slash");
    // The name fills all 24 bytes and leaves no room for a terminator, so the length has to be
    // limited by the field.
    EXPECT_EQ(BtlThinkGetSkill(5)->Name(), std::string(24, 'N')); // no terminator: stops at the field
    EXPECT_EQ(BtlThinkGetSkill(11), nullptr);
    EXPECT_EQ(BtlThinkTableSize(RULESTABLE_SKILL), 2u);
    EXPECT_EQ(BtlThinkGetGem(3)->Name(), std::string(16, 'G'));
    EXPECT_EQ(BtlThinkGetGem(3)->EffectName(), "");
    EXPECT_FLOAT_EQ(BtlThinkGetGroundType(2)->factor, 1.5f);
    EXPECT_STREQ(BtlThinkTableFile(RULESTABLE_GROUNDTYPE), "BtGType.dat");

    // The reset empties all but the ground types, which stay as read.
    Put("BtGType.dat", {});
    PutRules<SkillData>("skill.dat", {Fixture::SkillRecord(11, "cut")});
    // After this, skill 10 is gone and 11 is read from the new file. Ground type 2 still answers
    // although its file is now empty, so it was not read again.
    BtlThinkClearTables(false);
    EXPECT_EQ(BtlThinkGetSkill(10), nullptr);
    EXPECT_EQ(BtlThinkGetSkill(11)->Name(), "cut");
    EXPECT_NE(BtlThinkGetGroundType(2), nullptr);
}

TEST_F(RulesDataTest, MissingEmptyAndTruncatedTablesAnswerNullAndAreReadAgainLater) {
    Put("race.dat", {});
    // Had the partial record been accepted, its key would read 0x41414141, which is the key asked
    // for below.
    Put("gem.dat", std::vector<BYTE>(511, 0x41)); // less than one record
    EXPECT_EQ(BtlThinkGetSkill(1), nullptr);      // no file
    EXPECT_EQ(BtlThinkGetRace(1), nullptr);
    EXPECT_EQ(BtlThinkGetGem(0x41414141), nullptr);
    EXPECT_EQ(BtlThinkGetGroundType(0), nullptr);
    EXPECT_EQ(BtlThinkComputeBaseStats(1, nullptr, 5), nullptr);
    UnitInfo u = Fixture::UnitRecord(1, 1);
    // Flying and deriving both have to work without a race table, and the lookups behind them must
    // not stop on a null answer.
    EXPECT_FALSE(u.CanFly());
    BtlThinkDerive(u);

    // No reset comes before the next lookups: a table that could not be loaded is not remembered
    // as empty but tried again.
    PutRules<SkillData>("skill.dat", {Fixture::SkillRecord(1, "punch")});
    PutRules<RaceData>("race.dat", {Fixture::RaceDataRecord(1, "hero")});
    EXPECT_EQ(BtlThinkGetSkill(1)->Name(), "punch");
    EXPECT_EQ(BtlThinkGetRace(1)->Name(), "hero");
}

TEST_F(RulesDataTest, TwoLearnableSpellsOnOneBitAreReportedOnce) {
    std::vector<SkillData> spells;
    // The learned bit repeats every 48 spells. Spells 401 to 448 use bits 0 to 47 once each, and
    // 400, though 48 below 448, causes no warning.
    for (int32_t id = 400; id <= 448; ++id)
        spells.push_back(Fixture::SkillRecord(id, "spell", SKILL_SPELL));
    PutRules("skill.dat", spells);
    // The warning is written while the table loads, so the log is emptied before the first lookup
    // triggers that.
    folders.ClearLog();
    ASSERT_NE(BtlThinkGetSkill(400), nullptr);
    EXPECT_TRUE(folders.Lines().empty());

    spells.push_back(Fixture::SkillRecord(449, "spell", SKILL_SPELL));
    // 452 would share its bit with 404, but 450 and 451 are missing before it. The single expected
    // line proves that it is left out of the check.
    spells.push_back(Fixture::SkillRecord(452, "spell", SKILL_SPELL)); // after a gap: never offered
    PutRules("skill.dat", spells);
    BtlThinkClearTables(false);
    ASSERT_NE(BtlThinkGetSkill(449), nullptr);
    EXPECT_EQ(folders.Lines(), std::vector<std::string>{
                                   "BtlThink::LoadSkill Warning: spells 401 and 449 share learned bit 0."});
}

TEST_F(RulesDataTest, TruncationAndChance) {
    // Truncation goes towards zero, NaN gives 0, and values out of range stop at the integer
    // limits. A plain cast would be undefined for those last cases.
    EXPECT_EQ(BtlThinkTrunc(2.9f), 2);
    EXPECT_EQ(BtlThinkTrunc(-2.9f), -2);
    EXPECT_EQ(BtlThinkTrunc(kNaN), 0);
    EXPECT_EQ(BtlThinkTrunc(3e9f), INT32_MAX);
    EXPECT_EQ(BtlThinkTrunc(-3e9f), INT32_MIN);
    EXPECT_EQ(BtlThinkTrunc(std::numeric_limits<float>::infinity()), INT32_MAX);

    // The fixed seed makes the hit count below the same on every run; the margin of 60 around 1000
    // x 0.25 = 250 only guards the rough proportion.
    MT_Seed(5);
    int hits = 0;
    for (int i = 0; i < 1000; ++i) {
        EXPECT_FALSE(BtlThinkChance(0));
        EXPECT_FALSE(BtlThinkChance(0.00009f)); // truncates to 0 in 10000
        EXPECT_TRUE(BtlThinkChance(1));
        hits += BtlThinkChance(0.25f);
    }
    EXPECT_NEAR(hits, 250, 60);
    // The draw is the generator's 31-bit output modulo 10000.
    MT_Seed(9);
    const int32_t draw = Rand_Below(10000);
    MT_Seed(9);
    // A hit needs the draw to be below the chance times 10000, truncated. With 1.5 added the limit
    // is draw + 1, a hit; with 0.5 it is the draw itself, a miss. The halves keep float rounding
    // away from the whole numbers, and seeding again before each call repeats the same draw.
    EXPECT_TRUE(BtlThinkChance((static_cast<float>(draw) + 1.5f) / 10000.0f));
    MT_Seed(9);
    EXPECT_FALSE(BtlThinkChance((static_cast<float>(draw) + 0.5f) / 10000.0f));
}

} // namespace
