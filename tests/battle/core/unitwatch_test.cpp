/*
 * Drives the classes that compare a battle's units between one moment and a later one, and the
 * filters that select units. The fixture fills a registry with one party unit, one enemy and one
 * boss; a test builds a watch on it, alters the fakes, calls Update and reads what changed since
 * the last look. The remaining tests grade an elapsed time against thresholds, put a unit back
 * through a tracker and match units against filters. Battle seams are global state, so the fixture
 * resets them before and after each of its tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "battle/core/BattleSeams.h"
#include "battle/core/Grid.h"
#include "battle/core/Registry.h"
#include "battle/core/UnitWatch.h"
#include "tests/fixtures/BattleFakes.h"
#include "tests/fixtures/BattleTables.h"

namespace {

using Fixture::FakeUnit;

class UnitWatchTest : public ::testing::Test {
  protected:
    // Order matters: the seams are reset before the fake rules go in, and the rules go in before
    // the first Add, because Add casts what the registry returns to FakeUnit.
    UnitWatchTest() {
        BattleSeam_Reset();
        Fixture::FakeRules::Install(&registry, &grid);
        hero = Add(1, UNITFLAG_PARTY);
        foe = Add(2, UNITFLAG_ENEMY);
        boss = Add(3, UNITFLAG_ENEMY | UNITFLAG_BOSS);
    }
    ~UnitWatchTest() override { BattleSeam_Reset(); }
    FakeUnit* Add(int32_t race, uint32_t flags) {
        return static_cast<FakeUnit*>(
            registry.AddUnit(Fixture::FieldRecord(race, 0, "", {static_cast<int32_t>(flags), 0, 0, 0, 0})));
    }

    // Members are built in this order and destroyed in reverse; the grid takes the host's address
    // and the registry takes those of all three, so the registry has to stay last.
    Fixture::FakeHost host;
    EVENTDISPATCHER dispatcher;
    GRIDSYS grid{&host, nullptr, nullptr};
    BTLREGISTRY registry{&host, &dispatcher, &grid, nullptr, nullptr};
    FakeUnit* hero;
    FakeUnit* foe;
    FakeUnit* boss;
};

TEST_F(UnitWatchTest, SetWatchSeesUnitsComeAndGoAndSidesVanish) {
    // The sides are known before any Update, so construction has already taken the first snapshot,
    // and an Update with nothing changed reports nothing.
    UNITSETWATCH watch(&registry, true);
    EXPECT_TRUE(watch.sidePresent[BATTLE_SIDE_PARTY] && watch.sidePresent[BATTLE_SIDE_ENEMY]);
    EXPECT_FALSE(watch.sidePresent[BATTLE_SIDE_NEUTRAL]);
    watch.Update(nullptr);
    EXPECT_FALSE(watch.appeared || watch.disappeared || watch.anySideVanished);

    // The boss carries the enemy flag too, so both units must fall before the enemy side vanishes;
    // the hero keeps the party side present.
    foe->alive = false;
    boss->alive = false;
    FakeUnit* ally = Add(4, UNITFLAG_PARTY);
    watch.Update(nullptr);
    EXPECT_TRUE(watch.appeared);
    EXPECT_TRUE(watch.disappeared);
    EXPECT_EQ(watch.marks.Find(ally), std::make_pair(true, uint8_t{1}));
    EXPECT_TRUE(watch.marks.IsClear(foe));
    // IsClear is true for a unit marked as gone, not for one without a mark: the unchanged hero
    // and a null unit both give false.
    EXPECT_FALSE(watch.marks.IsClear(hero));
    EXPECT_FALSE(watch.marks.IsClear(nullptr));
    EXPECT_TRUE(watch.sideVanished[BATTLE_SIDE_ENEMY]);
    EXPECT_TRUE(watch.sideVanished[BATTLE_SIDE_BOSS]);
    EXPECT_FALSE(watch.sideVanished[BATTLE_SIDE_PARTY]);
    EXPECT_TRUE(watch.anySideVanished);

    // Overrides: the boss counts as alive again, the hero as gone; an
    // override for a live unit adds it twice yet it appears once.
    std::map<BTLUNIT*, bool> override = {{boss, true}, {hero, false}, {ally, true}};
    watch.Update(&override);
    EXPECT_TRUE(watch.marks.IsClear(hero));
    EXPECT_FALSE(watch.sideVanished[BATTLE_SIDE_BOSS]);
    // Vanishing is judged against the previous Update. The enemy side was already absent there,
    // and the returning boss brings it back, so the earlier report does not linger.
    EXPECT_TRUE(watch.sideVanished[BATTLE_SIDE_ENEMY] == false);
    EXPECT_EQ(watch.marks.Find(ally).second, 1);
}

TEST_F(UnitWatchTest, FlagWatchReportsSetAndClearedBits) {
    UNITFLAGWATCH watch(&registry, true);
    // The party bit stays set, so only 0x20000 shows up as new. GetFirst holds the bits that were
    // set, GetSecond those that were cleared.
    hero->SetFlags(UNITFLAG_PARTY | 0x20000);
    foe->SetFlags(0);
    // The override stands in for the boss's flags in the comparison: 0x8000 counts as set and both
    // of its own flags as cleared, though the unit itself is not touched.
    std::map<BTLUNIT*, uint32_t> override = {{boss, 0x8000u}};
    watch.Update(&override);
    EXPECT_EQ(watch.changes.GetFirst(hero), 0x20000);
    EXPECT_EQ(watch.changes.GetSecond(hero), 0);
    EXPECT_EQ(watch.changes.GetSecond(foe), static_cast<int32_t>(UNITFLAG_ENEMY));
    EXPECT_EQ(watch.changes.GetFirst(boss), 0x8000);
    EXPECT_EQ(watch.changes.GetSecond(boss), static_cast<int32_t>(UNITFLAG_ENEMY | UNITFLAG_BOSS));
    EXPECT_EQ(watch.changes.FindEntry(nullptr), nullptr);
    EXPECT_EQ(watch.changes.GetFirst(nullptr), 0);
}

TEST_F(UnitWatchTest, AUnitMadeAtAGoneUnitsAddressIsANewUnit) {
    UNITSETWATCH setWatch(&registry, true);
    UNITFLAGWATCH flagWatch(&registry, true);
    // The foe is released and a summon takes its place in memory.
    foe->info.number = 0x7777;
    // The pointer is the same as before, so only the changed number tells the two units apart. One
    // Update therefore reports both a departure and an arrival.
    foe->SetFlags(UNITFLAG_ENEMY | 0x20000);
    setWatch.Update(nullptr);
    EXPECT_TRUE(setWatch.appeared);
    EXPECT_TRUE(setWatch.disappeared);
    EXPECT_EQ(setWatch.marks.Find(foe), std::make_pair(true, uint8_t{1})) << "the mark names the new unit";
    EXPECT_FALSE(setWatch.sideVanished[BATTLE_SIDE_ENEMY]);
    flagWatch.Update(nullptr);
    // The old unit had the enemy bit as well, but it is reported as set again, and nothing counts
    // as cleared on the old unit's behalf.
    EXPECT_EQ(flagWatch.changes.GetFirst(foe), static_cast<int32_t>(UNITFLAG_ENEMY | 0x20000))
        << "every bit of the new unit is new";
    EXPECT_EQ(flagWatch.changes.GetSecond(foe), 0);
}

TEST(GradeByThresholds, CountsTheThresholdsReached) {
    // A threshold counts once the time equals it: 1.99 reaches 0.5 and 1.0 and grades 2, while 2.0
    // grades 3. Beyond the last threshold the grade stays 4.
    const GRADETIMING timing{{-5, 99}, {0.5, 1.0, 2.0, 4.0}};
    const std::pair<double, int32_t> cases[] = {{0.4, 0}, {0.5, 1}, {1.0, 2}, {1.99, 2},
                                                {2.0, 3}, {4.0, 4}, {9, 4}};
    for (const auto& [elapsed, grade] : cases)
        EXPECT_EQ(GradeByThresholds(elapsed, timing), grade) << elapsed;
}

TEST_F(UnitWatchTest, TrackerPutsAUnitBackUnlessItLeftTheBattle) {
    hero->SetPosition({3, 4, 1}, BTLSNAP_CELL, true);
    hero->angle = 1.5f;
    // The tracker records cell and angle here, so the move and turn that follow are what Apply
    // undoes.
    UNITTRACKER tracker(hero);
    hero->SetPosition({6, 6, 0}, BTLSNAP_CELL, true);
    hero->angle = 0;
    EXPECT_TRUE(tracker.Apply(&registry));
    EXPECT_FLOAT_EQ(hero->GetPosition().x, 3);
    EXPECT_FLOAT_EQ(hero->angle, 1.5f);
    UNITTRACKER copy(tracker);
    registry.RemoveUnit(hero);
    // The hero object is still used after its removal from the registry. Apply has to refuse and
    // leave it at x 6 instead of pulling it back to 3.
    hero->SetPosition({6, 6, 0}, BTLSNAP_CELL, true);
    EXPECT_FALSE(copy.Apply(&registry));
    EXPECT_FLOAT_EQ(hero->GetPosition().x, 6);
    // Without a registry to ask, the copy counts as valid although the hero has left; Reset is
    // what ends that.
    EXPECT_TRUE(copy.IsValid(nullptr));
    copy.Reset();
    EXPECT_FALSE(copy.IsValid(nullptr));
    EXPECT_TRUE(std::isnan(copy.angle));
    EXPECT_FALSE(copy.Attach(nullptr));
}

TEST(BattleObjects, FiltersSelectBySideLifeAndRelation) {
    FakeUnit hero(1, "", UNITFLAG_PARTY), foe(2, "", UNITFLAG_ENEMY),
        boss(3, "", UNITFLAG_ENEMY | UNITFLAG_BOSS), bystander(4, "", 0);
    foe.alive = false;
    struct {
        uint32_t flags;
        bool hero, foe, boss, bystander;
    } cases[] = {
        {0, true, true, true, true},
        {UNITFILTER_PARTY | UNITFILTER_ALIVE, true, false, false, true},
        {UNITFILTER_ENEMY | UNITFILTER_ALIVE, false, false, true, false},
        {UNITFILTER_DOWN, false, true, false, false},
        {UNITFILTER_ON_BOARD, true, false, true, true}, // a boss stays when down
        {UNITFILTER_BOSS, false, false, true, false},
        {UNITFILTER_NEUTRAL, false, false, false, true},
        {UNITFILTER_RELATIVE | UNITFILTER_ENEMY, false, true, true, false},
        {UNITFILTER_RELATIVE | UNITFILTER_PARTY, true, false, false, true}, // friendly to itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // The hero is the reference unit, so with the relative flag "enemy" means hostile to the
        // hero. The bystander has no side flag, yet it passes the party filters as well as the
        // neutral one.
        const UNITFILTER f(c.flags, &hero);
        EXPECT_EQ(hero.MatchFilter(f), c.hero);
        EXPECT_EQ(foe.MatchFilter(f), c.foe);
        EXPECT_EQ(boss.MatchFilter(f), c.boss);
        EXPECT_EQ(bystander.MatchFilter(f), c.bystander);
    }
    boss.alive = false;
    EXPECT_TRUE(boss.MatchFilter(UNITFILTER(UNITFILTER_ON_BOARD)));
    UNITFILTER excluding;
    excluding.exclude = {&hero};
    EXPECT_FALSE(hero.MatchFilter(excluding));
    EXPECT_TRUE(hero.TestSide(BATTLE_SIDE_PARTY));
    EXPECT_TRUE(boss.TestSide(BATTLE_SIDE_BOSS) && boss.TestSide(BATTLE_SIDE_ENEMY));
    EXPECT_TRUE(bystander.TestSide(BATTLE_SIDE_NEUTRAL));
    EXPECT_FALSE(hero.TestSide(4));
    EXPECT_EQ(UnitInfo_Word(hero.GetUnitInfo(), UNITINFO_FLAGS), UNITFLAG_PARTY);
    // An index equal to the word count, or a null record, reads as 0.
    EXPECT_EQ(UnitInfo_Word(hero.GetUnitInfo(), UNITINFO_WORD_COUNT), 0u);
    EXPECT_EQ(UnitInfo_Word(nullptr, 2), 0u);
}

} // namespace
