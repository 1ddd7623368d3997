/*
 * Checks how the battle registry numbers, sorts, finds, removes and deletes units, breakable
 * objects and secret items, and how it combines light requests. Records built by FieldRecord go
 * through the registry's Add methods to a fake rules layer, which makes fake objects whose
 * counters and fields the tests read back. That layer keeps static state, such as the current
 * registry, its prepared answers and the number of deletions, so each test depends on the fixture
 * installing it afresh. Removed units and breakables stay allocated until the registry deletes
 * them, while a removed secret item is deleted at once.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "battle/core/BattleSeams.h"
#include "battle/core/Camera.h"
#include "battle/core/EventChannels.h"
#include "battle/core/Grid.h"
#include "battle/core/Registry.h"
#include "tests/fixtures/BattleFakes.h"
#include "tests/fixtures/BattleTables.h"
#include "tests/fixtures/BoardWriter.h"

namespace {

using Fixture::FakeRules;
using Fixture::FakeUnit;
using Fixture::FieldRecord;

// Field records: value 0 is the fake unit's rules flags, values 3 and 4 its cell.
Battle::FieldInfo Unit(int32_t race, const char* name, int32_t x, int32_t z,
                       uint32_t flags = UNITFLAG_PARTY) {
    // The cast is needed because the braced list takes signed values and allows no narrowing from
    // the unsigned flag word.
    return FieldRecord(race, 0, name, {static_cast<int32_t>(flags), 0, 0, x, z});
}

class RegistryTest : public ::testing::Test {
  protected:
    RegistryTest() {
        // The reset comes before the install, because the other order would wipe out the fakes
        // just put in place.
        BattleSeam_Reset();
        FakeRules::Install(&registry, &grid);
        host.controlKind = CONTROLKIND_MAIN;
    }
    ~RegistryTest() override {
        // The objects are deleted while the grid, camera and dispatcher they were used with are
        // still alive. A test may already have called DeleteUnits, so a second call must find
        // nothing left to free.
        registry.DeleteSecretItems();
        registry.DeleteUnits();
        registry.DeleteBreakables();
        BattleSeam_Reset();
    }
    FakeUnit* Add(const Battle::FieldInfo& record, bool sort = true) {
        std::ostringstream error;
        // The downcast holds because the installed factory makes only FakeUnit objects, and a
        // refused record stays null through it. The error text is dropped here, so tests that
        // check it call AddUnit directly.
        return static_cast<FakeUnit*>(registry.AddUnit(record, &error, sort, 0));
    }
    std::vector<int32_t> Numbers() const {
        std::vector<int32_t> out;
        for (BTLUNIT* u : registry.GetUnits())
            out.push_back(u->GetUnitNumber());
        return out;
    }

    // The order of these members matters: the registry takes the addresses of the others, so it is
    // built last and destroyed first.
    Fixture::FakeHost host;
    EVENTDISPATCHER dispatcher;
    GRIDSYS grid{&host, nullptr, nullptr};
    FieldEnv env;
    BTLCAMERA camera{nullptr, &env};
    CAMERAFOLLOW follow{&grid};
    BTLREGISTRY registry{&host, &dispatcher, &grid, &camera, &follow};
};

TEST_F(RegistryTest, UnitNumbersCountPerRaceAndSkipNumbersInUse) {
    // The race sits in the low 12 bits and each further unit of that race adds 0x1000. Race 0
    // starts at 0x1000, so it is never given the number 0.
    EXPECT_EQ(registry.NewUnitNumber(5), 5);
    EXPECT_EQ(registry.NewUnitNumber(5), 0x1005);
    EXPECT_EQ(registry.NewUnitNumber(5), 0x2005);
    EXPECT_EQ(registry.NewUnitNumber(0), 0x1000);
    EXPECT_EQ(registry.NewUnitNumber(0), 0x2000);
    EXPECT_EQ(registry.NewUnitNumber(7), 7);

    // Race 4096 + 9 shares its low bits with race 9: numbers already taken by
    // race 9's units are passed over.
    BTLREGISTRY fresh{&host, &dispatcher, &grid, nullptr, nullptr};
    // The fake layer reaches the registry through this static pointer, so it must name the local
    // one while units are added there. It is set back below, before the local registry goes out of
    // scope.
    FakeRules::registry = &fresh;
    std::ostringstream error;
    ASSERT_NE(fresh.AddUnit(Unit(9, "", 0, 0), &error, true, 0), nullptr);
    ASSERT_NE(fresh.AddUnit(Unit(9, "", 0, 0), &error, true, 0), nullptr);
    // 4096 + 9 is 0x1009. The two units of race 9 hold 9 and 0x1009, so the first free number with
    // these low bits is 0x2009.
    EXPECT_EQ(fresh.NewUnitNumber(4096 + 9), 0x2009);
    fresh.DeleteUnits();
    FakeRules::registry = &registry;
}

TEST_F(RegistryTest, AddedUnitsAreSortedAttachedAndMarkTheirSides) {
    Add(Unit(5, "alpha", 1, 1), false);
    Add(Unit(3, "beta", 2, 1, UNITFLAG_ENEMY | UNITFLAG_BOSS), false);
    Add(Unit(5, "gamma", 3, 1, 0x8), false); // neutral: neither party nor enemy
    // Without sorting the list keeps the order of adding. SortUnits then orders by number, which
    // puts the second unit of race 5 last, as 0x1005 is 4101.
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{5, 3, 0x1005}));
    registry.SortUnits();
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{3, 5, 0x1005}));
    for (BTLUNIT* u : registry.GetUnits())
        EXPECT_EQ(u->GetDispatcher(), &dispatcher);
    EXPECT_TRUE(registry.IsSidePresent(BATTLE_SIDE_PARTY));
    // One unit can mark several sides: beta carries both the enemy and the boss flag and counts
    // for each.
    EXPECT_TRUE(registry.IsSidePresent(BATTLE_SIDE_BOSS));
    EXPECT_TRUE(registry.IsSidePresent(BATTLE_SIDE_ENEMY));
    EXPECT_TRUE(registry.IsSidePresent(BATTLE_SIDE_NEUTRAL));
    EXPECT_FALSE(registry.IsSidePresent(4));

    std::ostringstream error;
    // A refused record gives null, a reason in the stream and an unchanged list.
    EXPECT_EQ(registry.AddUnit(Unit(-3, "", 0, 0), &error, true, 0), nullptr);
    EXPECT_EQ(error.str(), " Race info is not found. Race:-3");
    EXPECT_EQ(registry.GetUnits().size(), 3u);

    // Without a rules layer the factory answers with its own text.
    BattleSeam_Reset();
    std::ostringstream absent;
    EXPECT_EQ(registry.AddUnit(Unit(1, "", 0, 0), &absent, true, 0), nullptr);
    EXPECT_EQ(absent.str(), BattleSeam_NoUnitFactory);
    EXPECT_EQ(registry.AddBreakable(FieldRecord(1500, 0, "")), nullptr);
}

TEST_F(RegistryTest, FindUnitKeepsTwoRecentUnitsInFrontOfTheSearch) {
    for (int i = 0; i < 4; ++i)
        Add(Unit(i + 1, "", i, 0));
    // This points at the registry's own two entries, so the later checks see each change without
    // fetching it again.
    BTLUNIT* const* cache = registry.GetUnitCache();
    BTLUNIT* one = registry.FindUnit(1);
    BTLUNIT* two = registry.FindUnit(2);
    EXPECT_EQ(cache[0], two); // a search hit pushes entry 0 back
    EXPECT_EQ(cache[1], one);
    EXPECT_EQ(registry.FindUnit(1), one); // entry 1: the two swap
    EXPECT_EQ(cache[0], one);
    EXPECT_EQ(cache[1], two);
    EXPECT_EQ(registry.FindUnit(1), one); // entry 0: nothing moves
    EXPECT_EQ(cache[1], two);
    EXPECT_EQ(registry.FindUnit(99), nullptr); // a miss changes nothing
    EXPECT_EQ(cache[0], one);
    // The entries were 1 and 2. The search hit puts 4 in front, moves 1 back and drops 2.
    EXPECT_EQ(registry.FindUnit(4)->GetUnitNumber(), 4);
    EXPECT_EQ(cache[1], one);
}

TEST_F(RegistryTest, ARemovedUnitIsFoundNoMoreButStaysAllocatedUntilTheEnd) {
    FakeUnit* a = Add(Unit(1, "Hero", 2, 2));
    FakeUnit* b = Add(Unit(2, "Rival", 3, 2));
    // These two searches leave the cache as a, b. Removing a must then close the gap, so b moves
    // to entry 0 and entry 1 becomes null.
    registry.FindUnit(2);
    registry.FindUnit(1);
    follow.Set(a, 1.0);
    ASSERT_EQ(grid.GetCell(2, 2), nullptr); // the default grid has no such cell
    EXPECT_TRUE(registry.RemoveUnit(a));
    EXPECT_FALSE(registry.RemoveUnit(nullptr));
    EXPECT_EQ(registry.GetUnitCache()[0], b);
    EXPECT_EQ(registry.GetUnitCache()[1], nullptr);
    // The follow was set on a, so the removal has to end it, or the camera would go on tracking a
    // unit that has left the field.
    EXPECT_EQ(follow.mode, 0);
    EXPECT_EQ(a->GetDispatcher(), nullptr);
    EXPECT_EQ(a->releaseThinkCalls, 1);
    EXPECT_FLOAT_EQ(a->GetPosition().x, -2);
    EXPECT_FLOAT_EQ(a->GetPosition().z, -2);
    EXPECT_EQ(registry.FindUnit(1), nullptr);
    EXPECT_EQ(registry.FindUnitByName("hero", UNITFILTER()), nullptr);
    // The removed unit is parked at (-2, -2). A search at that very spot with a radius of 5 still
    // misses it, because searches go through the live list only.
    EXPECT_EQ(registry.FindUnitAt({-2, -2, 0}, UNITFILTER(), 5), nullptr);
    registry.RemoveUnit(a); // twice: still kept once
    EXPECT_EQ(registry.GetRemovedUnits(), (std::vector<BTLUNIT*>{a}));
    EXPECT_EQ(FakeRules::deletions, 0);
    registry.DeleteUnits();
    // Counts both units: a from the removed list and b from the live one.
    EXPECT_EQ(FakeRules::deletions, 2);
}

TEST_F(RegistryTest, FiltersNamesAndPositions) {
    FakeUnit* hero = Add(Unit(1, "Hero", 1, 1));
    FakeUnit* star = Add(Unit(2, "*", 0, 0));
    FakeUnit* dead = Add(Unit(3, "Ghost", 0, 0));
    dead->alive = false;
    FakeUnit* foe = Add(Unit(4, "hero", 0, 0, UNITFLAG_ENEMY));

    // Case is ignored, so both hero and foe match, and the lower number wins. The enemy filter in
    // the next check skips hero and reaches foe.
    EXPECT_EQ(registry.FindUnitByName("HERO", UNITFILTER()), hero);
    EXPECT_EQ(registry.FindUnitByName("hero", UNITFILTER(UNITFILTER_ENEMY)), foe);
    // A unit with this very name exists, yet the search refuses it, just as it refuses an empty or
    // null name.
    EXPECT_EQ(registry.FindUnitByName("*", UNITFILTER()), nullptr);
    EXPECT_EQ(registry.FindUnitByName("", UNITFILTER()), nullptr);
    EXPECT_EQ(registry.FindUnitByName(nullptr, UNITFILTER()), nullptr);
    (void)star;

    std::vector<BTLUNIT*> list;
    EXPECT_TRUE(registry.CollectUnits(&list, UNITFILTER()));
    EXPECT_EQ(list.size(), 4u); // alive or not
    // The list still holds four units from the call before. Collecting replaces the contents, and
    // a call that matches nothing leaves the list empty and answers false.
    EXPECT_TRUE(registry.CollectUnits(&list, UNITFILTER(UNITFILTER_ALIVE | UNITFILTER_PARTY)));
    EXPECT_EQ(list, (std::vector<BTLUNIT*>{hero, star}));
    EXPECT_FALSE(registry.CollectUnits(&list, UNITFILTER(UNITFILTER_DOWN | UNITFILTER_ENEMY)));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(registry.CollectUnitsById(&list, 3, UNITFILTER()), dead);
    EXPECT_EQ(registry.FindUnitByFieldId(4, UNITFILTER(UNITFILTER_PARTY)), nullptr);
    EXPECT_EQ(registry.FindUnitByFieldId(4, UNITFILTER()), foe);

    UNITFILTER notHero(UNITFILTER_ALIVE);
    // An excluded unit is passed over rather than ending the search, so the next match for the
    // name is returned.
    notHero.exclude.push_back(hero);
    EXPECT_EQ(registry.FindUnitByName("hero", notHero), foe);
    // With the relative flag the side is judged from the unit given, here hero, so enemy means a
    // unit hostile to hero.
    UNITFILTER hostile(UNITFILTER_RELATIVE | UNITFILTER_ENEMY, hero);
    EXPECT_EQ(registry.CollectUnits(&list, hostile), true);
    EXPECT_EQ(list, (std::vector<BTLUNIT*>{foe}));
}

TEST_F(RegistryTest, FindUnitAtPrefersTheCellThenTheNearestWithinTheRadius) {
    Fixture::BoardFile file = Fixture::SmallBoard(8, 8);
    CBoardData board;
    const std::vector<BYTE> image = Fixture::BoardImage(file);
    ASSERT_EQ(board.LoadImage(image.data(), image.size(), "b.bmd"), 1);
    Battle::BTMAP_RECORD map = Fixture::MapRecord("b");
    // The default grid has no cells, so a real 8 x 8 board is set before units are placed and
    // looked up by cell.
    grid.SetMapInfo(&map, &board, nullptr);
    FakeUnit* far = Add(Unit(1, "", 5, 1));
    FakeUnit* nearA = Add(Unit(2, "", 3, 3));
    FakeUnit* nearB = Add(Unit(3, "", 1, 3)); // as near as nearA, later in order
    FakeUnit* onCell = Add(Unit(4, "", 2, 3, UNITFLAG_ENEMY));
    EXPECT_EQ(registry.FindUnitAt({2, 3, 0}, UNITFILTER(), 0), onCell);
    // The unit on the cell is an enemy and fails the filter, and a radius of 0 allows no
    // neighbour.
    EXPECT_EQ(registry.FindUnitAt({2, 3, 0}, UNITFILTER(UNITFILTER_PARTY), 0), nullptr);
    // nearA at (3, 3) and nearB at (1, 3) are both one cell away, and the first in list order
    // wins. The limit is inclusive: 1.0 reaches them and 0.9 does not.
    EXPECT_EQ(registry.FindUnitAt({2, 3, 0}, UNITFILTER(UNITFILTER_PARTY), 1.0f), nearA);
    EXPECT_EQ(registry.FindUnitAt({2, 3, 0}, UNITFILTER(UNITFILTER_PARTY), 0.9f), nullptr);
    // far at (5, 1) and nearA at (3, 3) are both two cells from here, and far has the lower
    // number.
    EXPECT_EQ(registry.FindUnitAt({5, 3, 0}, UNITFILTER(UNITFILTER_PARTY), 2.0f), far); // a tie: order wins
    // The search point may lie off the board: row -1 is two cells from far, which is still found.
    EXPECT_EQ(registry.FindUnitAt({5, -1, 0}, UNITFILTER(), 2.0f), far);
    (void)nearB;
    std::vector<BTLUNIT*> list;
    EXPECT_EQ(registry.CollectUnitsAt(&list, {2, 3, 0}, UNITFILTER()), onCell);
    EXPECT_EQ(registry.CollectUnitsAt(&list, {20, 3, 0}, UNITFILTER()), nullptr);
    // The distance to (3, 3) is about 0.22, within the 0.5 allowed. The next check misses, as the
    // nearest unit is two cells from its point.
    EXPECT_EQ(registry.FindUnitNearPoint({2.9f, 3.2f, 0}, 0.5f, UNITFILTER()), nearA);
    EXPECT_EQ(registry.FindUnitNearPoint({2.0f, 5.0f, 0}, 0.5f, UNITFILTER()), nullptr);
    nearA->sizeInCells = 3;
    // The radius is 0, so it is the larger size that makes the reach. (3, 6) is three cells from
    // nearA and found, while (1, 6) is about 3.6 away and is not. nearB is three cells from (1, 6)
    // too, but its size was not raised.
    EXPECT_EQ(registry.FindUnitNearPosition({3, 6, 0}, UNITFILTER(UNITFILTER_PARTY), 0.0f), nearA);
    EXPECT_EQ(registry.FindUnitNearPosition({1, 6, 0}, UNITFILTER(UNITFILTER_PARTY), 0.0f), nullptr);
}

TEST_F(RegistryTest, BreakablesAreNumberedSortedFoundAndRemovedLikeUnits) {
    std::ostringstream error;
    BREAKABLE* crate = registry.AddBreakable(FieldRecord(1500, 0, "Crate", {0, 0, 0, 2, 1}), &error, false);
    BREAKABLE* barrel = registry.AddBreakable(FieldRecord(1200, 0, "barrel", {0, 0, 0, 4, 4}), &error, false);
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->GetObjectNumber(), 1500);
    // Added without sorting, the crate stays in front until SortBreakables puts the lower number
    // 1200 first.
    EXPECT_EQ(registry.GetBreakables().front(), crate);
    registry.SortBreakables();
    EXPECT_EQ(registry.GetBreakables().front(), barrel);
    EXPECT_EQ(registry.FindBreakable(1500), crate);
    EXPECT_EQ(registry.FindBreakableByName("CRATE"), crate);
    EXPECT_EQ(registry.FindBreakableByType(1200), barrel);
    EXPECT_EQ(registry.FindBreakableAt(4, 4), barrel);
    EXPECT_EQ(registry.FindBreakableAt(4, 3), nullptr);
    EXPECT_EQ(registry.AddBreakable(FieldRecord(2500, 0, ""), &error), nullptr);

    EXPECT_TRUE(registry.RemoveBreakable(crate));
    // The crate may still be read after its removal, because it moves to the removed list and is
    // not freed yet.
    EXPECT_EQ(static_cast<Fixture::FakeBreakable*>(crate)->releaseCalls, 1);
    EXPECT_EQ(registry.FindBreakable(1500), nullptr);
    EXPECT_EQ(registry.GetRemovedBreakables().size(), 1u);
    EXPECT_EQ(crate->GetDispatcher(), nullptr);
}

TEST_F(RegistryTest, SecretItemsFromFieldInformationAreKeyedAndRefusedWhereTheyMustBe) {
    std::ostringstream error;
    struct {
        int32_t column, row;
        const char* text;
    } refused[] = {{-1, 2, "not create secret item. position is positive onry!"},
                   {3, -4, "not create secret item. position is positive onry!"},
                   {32768, 0, "not create secret item. position is positive onry!"},
                   {0, 70000, "not create secret item. position is positive onry!"}};
    // The rows cover both ends of the range for column and row: negative values, and values above
    // 32767.
    for (const auto& r : refused) {
        std::ostringstream text;
        EXPECT_EQ(
            registry.AddSecretItemFromFieldInfo(FieldRecord(2001, 0, "", {1, 2, 0, r.column, r.row}), &text),
            nullptr);
        EXPECT_EQ(text.str(), r.text);
    }
    SECRETITEM* b = registry.AddSecretItemFromFieldInfo(FieldRecord(2001, 0, "", {7, 8, 0, 5, 1}), &error);
    SECRETITEM* a =
        registry.AddSecretItemFromFieldInfo(FieldRecord(2001, 0, "", {1, 2, 0x00FF00, 9, 0}), &error);
    // This is the largest position accepted, and creating the item directly needs no field record.
    SECRETITEM* c = registry.CreateSecretItem(32767, 32767, 0, 0, -1, 0);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(error.str(), "");
    // Items are ordered by row first and then by column, not by creation: a in row 0 comes before
    // b in row 1, although b was made first and has the smaller column.
    EXPECT_EQ(registry.GetSecretItems(), (std::vector<SECRETITEM*>{a, b, c})); // row 0 before row 1
    EXPECT_EQ(b->GetSpec().color, 0xFFFFFFFFu);                                // colour id 0: none
    EXPECT_EQ(a->GetSpec().color, 0x00FF00u);
    EXPECT_EQ(a->GetSpec().param[1], 2);
    EXPECT_EQ(b->GetDispatcher(), &dispatcher);
    EXPECT_FLOAT_EQ(static_cast<Fixture::FakeSecretItem*>(a)->size, 5.0f); // the board's cell width
    EXPECT_EQ(registry.FindSecretItem(5, 1), b);
    EXPECT_EQ(registry.FindSecretItem(1, 5), nullptr);
    EXPECT_EQ(registry.FindSecretItem(32767, 32767), c);

    // The position is valid this time, so the null result and the different text come from the
    // rules layer's refusal.
    FakeRules::refuseSecretItems = true;
    std::ostringstream canceled;
    EXPECT_EQ(registry.AddSecretItemFromFieldInfo(FieldRecord(2001, 0, "", {0, 0, 0, 1, 1}), &canceled),
              nullptr);
    EXPECT_EQ(canceled.str(), "not create secret item. BtlThinkInitializeSecretItem canceled.");

    registry.RemoveSecretItem(5, 1);
    EXPECT_EQ(registry.FindSecretItem(5, 1), nullptr);
    // Unlike units, the item is deleted as soon as it is removed, so b must not be read after
    // this.
    EXPECT_EQ(FakeRules::deletions, 1);
    EXPECT_EQ(registry.GetSecretItems().size(), 2u);
}

TEST_F(RegistryTest, BlockersDisableEverySecretItem) {
    auto* a = static_cast<Fixture::FakeSecretItem*>(registry.CreateSecretItem(1, 1, 0, 0, 0, 0));
    auto* b = static_cast<Fixture::FakeSecretItem*>(registry.CreateSecretItem(2, 1, 0, 0, 0, 0));
    registry.SetSecretItemsEnabled(10, false);
    EXPECT_FALSE(a->enabled || b->enabled);
    // Two blockers are now active, and the items come back only when the last one is lifted.
    // Blocker 10 is set twice but stored once, so a single release clears it, and blocker 20 still
    // holds the items off.
    registry.SetSecretItemsEnabled(20, false);
    registry.SetSecretItemsEnabled(10, false); // registered once
    registry.SetSecretItemsEnabled(10, true);
    EXPECT_FALSE(a->enabled);
    registry.SetSecretItemsEnabled(20, true);
    EXPECT_TRUE(a->enabled && b->enabled);
    // Switched off behind the registry's back, to show that a release for an id that never blocked
    // still applies the current state to each item.
    a->enabled = false;
    registry.SetSecretItemsEnabled(99, true); // unknown: only re-applied
    EXPECT_TRUE(a->enabled);
}

TEST_F(RegistryTest, RefreshingSecretItemsAsksTheRulesLayerAndAppliesItsAnswer) {
    FakeUnit* hero = Add(Unit(1, "Hero", 3, 2));
    hero->words[UNITINFO_RACE] = 1;
    FakeUnit* dead = Add(Unit(2, "Ghost", 0, 0));
    dead->alive = false;
    auto* a = static_cast<Fixture::FakeSecretItem*>(registry.CreateSecretItem(3, 2, 0, 0, 0, 0));
    auto* b = static_cast<Fixture::FakeSecretItem*>(registry.CreateSecretItem(4, 2, 0, 0, 0, 0));
    auto* c = static_cast<Fixture::FakeSecretItem*>(registry.CreateSecretItem(6, 0, 0, 0, 0, 0));

    // An answer is matched to its item by column and row. These three aim at a, b and c in turn
    // and differ in rate: 0.5 keeps the item shown, 0 hides it and FLT_MAX removes it.
    SecretItemSpec found{};
    found.column = 3;
    found.row = 2;
    found.param[0] = 11;
    found.param[1] = 12;
    found.rate = 0.5f;
    found.color = 0x123456;
    SecretItemSpec hidden = found;
    hidden.column = 4;
    hidden.rate = 0;
    SecretItemSpec gone = found;
    gone.column = 6;
    gone.row = 0;
    gone.rate = FLT_MAX;
    FakeRules::answers = {found, hidden, gone};
    host.controlKind = CONTROLKIND_INPUT;
    registry.RefreshSecretItems(hero, nullptr);

    const SECRETITEMREQUEST& q = FakeRules::lastRequest;
    // The context follows the host's control kind: 2 for input here, and 1 for action further
    // down.
    EXPECT_EQ(q.context, 2);
    EXPECT_EQ(q.unitId, 1);
    EXPECT_FLOAT_EQ(q.unitPosition.x, 3);
    ASSERT_EQ(q.units.size(), 1u); // the live ones
    ASSERT_EQ(q.items.size(), 3u);
    // The request lists items in key order, not in the order of creation, so c in row 0 comes
    // first although it was made last.
    EXPECT_EQ(q.items[0].column, 6); // key order: row 0 first
    EXPECT_EQ(a->spec.color, 0x123456u);
    EXPECT_FLOAT_EQ(a->GetRate(), 0.5f);
    EXPECT_EQ(a->spec.param[1], 12);
    EXPECT_TRUE(a->IsGroupBOn());
    EXPECT_FALSE(b->IsGroupBOn());
    // c has left the registry with this refresh, so its pointer is not read again.
    EXPECT_EQ(registry.FindSecretItem(6, 0), nullptr);
    (void)c;

    // One new item asks about that item only; an answer of 0 applies nothing.
    host.controlKind = CONTROLKIND_ACTION;
    FakeRules::checkResult = 0;
    registry.RefreshSecretItems(nullptr, b);
    EXPECT_EQ(FakeRules::lastRequest.context, 1);
    ASSERT_EQ(FakeRules::lastRequest.items.size(), 1u);
    EXPECT_EQ(FakeRules::lastRequest.items[0].column, 4);
    EXPECT_FALSE(b->IsGroupBOn());
}

TEST_F(RegistryTest, RecentUnitsAndRefresh) {
    FakeUnit* a = Add(Unit(1, "", 0, 0));
    FakeUnit* b = Add(Unit(2, "", 0, 0, UNITFLAG_ENEMY));
    registry.TouchRecentUnit(a);
    registry.TouchRecentUnit(b);
    registry.TouchRecentUnit(a);
    registry.TouchRecentUnit(nullptr);
    // Touching a again moves it to the front instead of listing it twice, and null is ignored.
    EXPECT_EQ(registry.GetRecentUnits(), (std::deque<BTLUNIT*>{a, b}));
    registry.RefreshUnits();
    // Each unit is loaded exactly once, even though both also stand in the recent list.
    EXPECT_EQ(a->loadUnitInfoCalls, 1);
    EXPECT_EQ(b->loadUnitInfoCalls, 1);
}

TEST_F(RegistryTest, LightRequestsKeepTheirMinimumAndTheFieldSetMovesTheCameraLight) {
    FloatListMin& units = registry.unitLight;
    EXPECT_FLOAT_EQ(units.Get(), 1.0f);
    EXPECT_EQ(units.NewRequest(), 0);
    EXPECT_EQ(units.NewRequest(), 1);
    EXPECT_EQ(units.NewRequest(), 2);
    EXPECT_EQ(units.SetLevel(1, 0.4f), 1);
    // A level above 1 is accepted, but it cannot raise the result, which is the lowest of the
    // requests.
    EXPECT_EQ(units.SetLevel(2, 3.0f), 2);
    // Key 7 was never handed out, so the call answers -1 and its 0.1 does not count.
    EXPECT_EQ(units.SetLevel(7, 0.1f), -1);
    EXPECT_FLOAT_EQ(units.Get(), 0.4f);
    units.SetLevel(0, NAN);
    EXPECT_FLOAT_EQ(units.Get(), 0.4f);
    units.Remove(1);
    // The requests left hold NaN and 3.0, yet the answer is 1.0: NaN is passed over and the result
    // does not go above 1.
    EXPECT_FLOAT_EQ(units.Get(), 1.0f);
    EXPECT_EQ(units.NewRequest(), 1); // the smallest freed key

    // The light is first set to full without a transition, so the movement seen below can only
    // come from the request.
    camera.light.Jump(1.0f);
    const int32_t key = registry.fieldLight.NewRequest();
    registry.fieldLight.SetLevel(key, 0.25f);
    EXPECT_FLOAT_EQ(camera.light.GetTarget(), 0.25f);
    EXPECT_TRUE(camera.light.IsMoving());
    registry.fieldLight.Remove(key);
    // With its only request gone, the field light asks for full brightness again and the camera's
    // target follows.
    EXPECT_FLOAT_EQ(camera.light.GetTarget(), 1.0f);
}

} // namespace
