/*
 * Applies, refuses and removes timed statuses on unit records and checks three pieces of shared
 * state: the unit's flag bits, its battle value slots, and the timers kept apart from the record
 * in BtlThinkStatuses. BtlThinkAddStatus both adds and removes: a positive duration starts a
 * timer, zero or less takes the status away. Its answer of 1 or 0 is checked next to the state,
 * since the two can disagree. BtlThinkStatusValue reads the remaining duration back. Ids 1 to 12
 * write battle slots, 13 to 22 own a flag, and 23 has a timer alone.
 */
#include <gtest/gtest.h>

#include "battle/units/Statuses.h"
#include "tests/battle/units/RulesFixture.h"

namespace {

using StatusesTest = RulesFixture;

// Both bits are needed for the shortened durations below; a unit with the boss bit but the party
// side keeps the full duration.
constexpr uint32_t kBoss = UNITFLAG_ENEMY | UNITFLAG_BOSS;

TEST_F(StatusesTest, FlagsOfTheConditions) {
    // Indexed by status id minus 13, so status 14 reads flags[1], 0x20000. The bits double from
    // entry to entry except at the end, where status 22 skips 0x2000000 and uses 0x4000000.
    const uint32_t flags[] = {0x10000,  0x20000,  0x40000,  0x80000,   0x100000,
                              0x200000, 0x400000, 0x800000, 0x1000000, 0x4000000};
    for (int32_t s = 13; s <= 22; ++s)
        EXPECT_EQ(BtlThinkStatusFlag(s), flags[s - 13]) << s;
    // Ids without a flag must give 0, so that OR-ing the result into a unit's flags changes
    // nothing. This covers both ends of the modifier range, the timer-only 23 and a negative id.
    for (int32_t s : {0, 1, 12, 23, 24, 27, -1})
        EXPECT_EQ(BtlThinkStatusFlag(s), 0u) << s;
}

TEST_F(StatusesTest, AConditionIsNeitherRenewedNorRemovedTwice) {
    UnitInfo& u = AddUnit(Fixture::UnitRecord(1, 1, UNITFLAG_PARTY));
    EXPECT_EQ(BtlThinkAddStatus(1, 13, 0, 3), 1);
    EXPECT_EQ(u.flags & UNITFLAG_POISON, UNITFLAG_POISON);
    EXPECT_EQ(BtlThinkAddStatus(1, 13, 0, 5), 0); // not renewed
    // Still 3, not 5: the refused call leaves the running timer alone.
    EXPECT_EQ(BtlThinkStatusValue(1, 13), 3);

    // The unit does have a timer here, for status 13, so this 0 comes from status 14 itself being
    // absent. The next check makes sure the poison bit survived the failed removal.
    EXPECT_EQ(BtlThinkAddStatus(1, 14, 0, 0), 0); // never had it
    EXPECT_EQ(u.flags, UNITFLAG_PARTY | UNITFLAG_POISON);
    EXPECT_EQ(BtlThinkAddStatus(1, 13, 0, 0), 1);
    EXPECT_EQ(u.flags, UNITFLAG_PARTY);
    EXPECT_EQ(BtlThinkStatusValue(1, 13), 0);
    EXPECT_EQ(BtlThinkAddStatus(1, 13, 0, -2), 0); // a negative duration removes too

    // A unit without any timer: a removal ends with 0.
    AddUnit(Fixture::UnitRecord(2, 1));
    EXPECT_EQ(BtlThinkAddStatus(2, 23, 0, 0), 0);
    EXPECT_EQ(BtlThinkAddStatus(2, 23, 0, 4), 1); // a timer only
    EXPECT_EQ(BtlThinkStatusValue(2, 23), 4);
    EXPECT_EQ(BtlThinkAddStatus(2, 23, 0, 0), 1);

    EXPECT_EQ(BtlThinkAddStatus(3, 13, 0, 3), 0); // unknown unit
    // An answer of 1 does not prove that anything was stored: id 24 is accepted, yet the count
    // below shows that no timer exists for it.
    EXPECT_EQ(BtlThinkAddStatus(1, 24, 0, 3), 1); // ignored ids
    EXPECT_EQ(BtlThinkAddStatus(1, 0, 0, 3), 1);
    EXPECT_EQ(BtlThinkStatuses[1].count(24), 0u);
}

TEST_F(StatusesTest, ModifiersWriteTheirBattleSlotEvenWhenRemovedOrRefused) {
    UnitInfo& u = AddUnit(Fixture::UnitRecord(1, 1, UNITFLAG_PARTY));
    // Indexed by status id; entry 0 is filler because the loop starts at 1. Status 4, for example,
    // writes 0.5 x 4 = 2.0 to battle[7]. The order is irregular, so the slot can't be computed
    // from the id.
    const int slots[13] = {0, 2, 6, 3, 7, 4, 5, 8, 16, 17, 18, 19, 20};
    for (int32_t s = 1; s <= 12; ++s) {
        EXPECT_EQ(BtlThinkAddStatus(1, s, 0.5f * static_cast<float>(s), 2), 1);
        EXPECT_FLOAT_EQ(u.battle[slots[s]], 0.5f * static_cast<float>(s)) << s;
        EXPECT_EQ(u.flags, UNITFLAG_PARTY);
    }
    u.battle[STAT_STRENGTH] = 9; // another effect wrote it
    // Removal writes the passed value, here 0, over whatever the slot holds. The 9 is neither kept
    // nor put back, so the last writer of a slot wins.
    EXPECT_EQ(BtlThinkAddStatus(1, 1, 0, 0), 1);
    EXPECT_FLOAT_EQ(u.battle[STAT_STRENGTH], 0);
    EXPECT_EQ(BtlThinkStatusValue(1, 1), 0);
    // Without any timer the removal fails, but the slot is written first.
    UnitInfo& v = AddUnit(Fixture::UnitRecord(2, 1));
    v.battle[16] = 3;
    EXPECT_EQ(BtlThinkAddStatus(2, 8, 0, 0), 0);
    EXPECT_FLOAT_EQ(v.battle[16], 0);
}

TEST_F(StatusesTest, BossesHoldConditionsAndWeakeningsForATenth) {
    AddUnit(Fixture::UnitRecord(1, 30, kBoss));
    // For an enemy boss a shortened duration is divided by ten, rounded down, and kept at 1 or
    // more: 25 gives 2, 40 gives 4, 5 gives 1. Status 1 with value -2 is a weakening and drops
    // from 10 to 1, while status 2 with +3 helps the boss and keeps its 10. The timer-only 23
    // keeps its 30.
    const struct {
        int32_t status;
        float value;
        int32_t duration, held;
    } cases[] = {
        {13, 0, 25, 2}, {14, 0, 5, 1}, {22, 0, 40, 4}, {1, -2, 10, 1}, {2, 3, 10, 10}, {23, 0, 30, 30},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BtlThinkAddStatus(1, c.status, c.value, c.duration), 1) << c.status;
        EXPECT_EQ(BtlThinkStatusValue(1, c.status), c.held) << c.status;
    }
    // A party boss (kept between battles) is no enemy.
    AddUnit(Fixture::UnitRecord(2, 1, UNITFLAG_PARTY | UNITFLAG_BOSS));
    EXPECT_EQ(BtlThinkAddStatus(2, 13, 0, 25), 1);
    EXPECT_EQ(BtlThinkStatusValue(2, 13), 25);
}

TEST_F(StatusesTest, ImmunitiesOfTransientUnitsAndBosses) {
    AddUnit(Fixture::UnitRecord(1, 1, UNITFLAG_TRANSIENT));
    AddUnit(Fixture::UnitRecord(2, 30, kBoss));
    for (int32_t s = 13; s <= 22; ++s) {
        // Statuses 14, 17, 21 and 22 still work on a transient unit.
        const bool transientImmune = s == 13 || s == 15 || s == 16 || s == 18 || s == 19 || s == 20;
        EXPECT_EQ(BtlThinkAddStatus(1, s, 0, 3), transientImmune ? 0 : 1) << s;
        // Status 19 is refused before 20 is tried, so the refusal of 20 comes from the boss's own
        // immunity and not from a frenzy already in force.
        const bool bossImmune = s >= 19 && s <= 21;
        EXPECT_EQ(BtlThinkAddStatus(2, s, 0, 3), bossImmune ? 0 : 1) << s;
    }
    EXPECT_EQ(BtlThinkFindUnit(1)->flags & UNITFLAG_POISON, 0u);
    EXPECT_EQ(BtlThinkFindUnit(2)->flags & (UNITFLAG_FRENZY | UNITFLAG_CHARMED | UNITFLAG_DEFORMED), 0u);
    EXPECT_EQ(BtlThinkAddStatus(1, 13, 0, 0), 0); // nor removed
}

// The rule is one-sided: 19 pushes out a running 20 together with its timer and flag, but 20
// cannot replace 19. Charm becomes possible again once frenzy has been removed.
TEST_F(StatusesTest, FrenzyRemovesCharmAndCharmIsRefusedUnderFrenzy) {
    UnitInfo& u = AddUnit(Fixture::UnitRecord(1, 30, UNITFLAG_ENEMY));
    EXPECT_EQ(BtlThinkAddStatus(1, 20, 0, 4), 1);
    EXPECT_EQ(BtlThinkAddStatus(1, 19, 0, 3), 1);
    EXPECT_EQ(BtlThinkStatusValue(1, 19), 3);
    EXPECT_EQ(BtlThinkStatusValue(1, 20), 0);
    EXPECT_EQ(u.flags, UNITFLAG_ENEMY | UNITFLAG_FRENZY);
    EXPECT_EQ(BtlThinkAddStatus(1, 20, 0, 4), 0);
    EXPECT_EQ(u.flags, UNITFLAG_ENEMY | UNITFLAG_FRENZY);
    EXPECT_EQ(BtlThinkAddStatus(1, 19, 0, 0), 1);
    EXPECT_EQ(BtlThinkAddStatus(1, 20, 0, 4), 1);
}

TEST_F(StatusesTest, APartyUnitThatLosesControlStopsWaitingAndAsleepLosesItsCharge) {
    // The last two columns are the charge and the waiting bit expected afterwards. Each row starts
    // with charge 50 and the waiting bit set, so a 0 there is the work of the call.
    const struct {
        uint32_t flags;
        int32_t status;
        float charge;
        uint32_t waiting;
    } cases[] = {
        {UNITFLAG_PARTY, 14, 0, 0},
        {UNITFLAG_PARTY, 19, 50, 0},
        {UNITFLAG_PARTY, 20, 50, 0},
        {UNITFLAG_PARTY, 13, 50, UNITFLAG_WAITING},    // still the player's
        {UNITFLAG_ENEMY, 14, 50, UNITFLAG_WAITING},    // no party unit
        {UNITFLAG_PARTY | UNITFLAG_FRENZY, 13, 50, 0}, // already out of the player's hands
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.status);
        UnitInfo& u = AddUnit(Fixture::UnitRecord(1, 1, c.flags | UNITFLAG_WAITING));
        // Timers outlive a replaced unit record. Without this, the timer of 14 from the first row
        // could turn the fifth row into a refused renewal.
        BtlThinkStatuses.clear();
        u.charge = 50;
        EXPECT_EQ(BtlThinkAddStatus(1, c.status, 0, 2), 1);
        EXPECT_FLOAT_EQ(u.charge, c.charge);
        EXPECT_EQ(u.flags & UNITFLAG_WAITING, c.waiting);
    }
}

// For a race that flies by itself, 0 does not mean refused: flag and timer change on adding and on
// removal alike. Race 11 lacks RACE_FLIES and gets the usual 1.
TEST_F(StatusesTest, FlyingGivenToAFlyingRaceAnswers0ButIsApplied) {
    PutRules<RaceData>("race.dat",
                       {Fixture::RaceDataRecord(10, "bird", RACE_FLIES), Fixture::RaceDataRecord(11)});
    UnitInfo& bird = AddUnit(Fixture::UnitRecord(1, 10, UNITFLAG_ENEMY));
    AddUnit(Fixture::UnitRecord(2, 11, UNITFLAG_ENEMY));
    EXPECT_EQ(BtlThinkAddStatus(1, 22, 0, 3), 0);
    EXPECT_EQ(bird.flags & UNITFLAG_FLYING, UNITFLAG_FLYING);
    EXPECT_EQ(BtlThinkStatusValue(1, 22), 3);
    EXPECT_EQ(BtlThinkAddStatus(1, 22, 0, 0), 0);
    EXPECT_EQ(bird.flags & UNITFLAG_FLYING, 0u);
    EXPECT_EQ(BtlThinkAddStatus(2, 22, 0, 3), 1);
}

TEST_F(StatusesTest, AilmentSumsCountTheNineAilmentsOnly) {
    AddUnit(Fixture::UnitRecord(1, 1));
    BtlThinkAddStatus(1, 13, 0, 2);
    BtlThinkAddStatus(1, 17, 0, 3);
    BtlThinkAddStatus(1, 21, 0, 4);
    BtlThinkAddStatus(1, 22, 0, 10);
    BtlThinkAddStatus(1, 1, 1, 10);
    // 2 + 3 + 4 = 9 from statuses 13, 17 and 21. The 10 of flying and the 10 of modifier 1 stay
    // out, and both query ids give the same sum.
    EXPECT_EQ(BtlThinkStatusValue(1, STATUS_ANY_AILMENT), 9);
    EXPECT_EQ(BtlThinkStatusValue(1, STATUS_ALL_AILMENTS), 9);
    EXPECT_EQ(BtlThinkStatusValue(1, 22), 10);
    EXPECT_EQ(BtlThinkStatusValue(2, STATUS_ANY_AILMENT), 0);
}

} // namespace
