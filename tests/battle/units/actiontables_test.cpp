/*
 * Checks how an action record is chosen and read: from a race, a command number and an extra
 * number to an id, from the id to a record, and from the record to field values that may come from
 * its base record. Tests that need tables write small ones into the fixture's folder and reload
 * before querying, because the lookups answer from loaded tables and caches. Results are compared
 * by id where the choice matters and by pointer where it matters whether a caller gets the table's
 * record or a separate copy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "battle/units/ActionTables.h"
#include "tests/battle/units/RulesFixture.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using ActionTablesTest = RulesFixture;

// An action whose fields are all given (none inherits).
ActionInfo Given(int32_t id, int32_t baseId = 0) {
    // Value initialization leaves zeros and empty names, which count as given values;
    // Fixture::ActionRecord is used instead where a test wants fields marked as inherited.
    ActionInfo a{};
    a.id = id;
    a.baseId = baseId;
    a.kind = 1;
    // The effect repeats the id, so a copy that is given a new id still shows which record it was
    // made from.
    a.effectId = id;
    return a;
}

// A default command of 0 stands for a race without a default action.
RaceInfo Race(int32_t id, int32_t defaultCommand) {
    RaceInfo r = Fixture::RaceRecord(id);
    r.defaultCommand = defaultCommand;
    return r;
}

// Turns a null answer into 0, so an expected 0 in the case tables means that no record was found.
int32_t IdOf(const ActionInfo* a) {
    return a ? a->id : 0;
}

// The lookup tries ids in order and takes the first that exists. For race 7 and command 16, 100716
// is absent, so default command 20 leads to 100720. For command 450 with extra 103, the id is
// 300000 + 450 * 100 + 3 = 345003. Race 8 has no default, so command 250 goes on to 900250.
TEST_F(ActionTablesTest, FindUnitActionWalksItsBandsAndFallbacks) {
    PutKdb<RaceInfo>("BtRace.dat", {Race(7, 20), Race(8, 0)});
    PutKdb<ActionInfo>("BtAction.dat",
                       {Given(5), Given(900005), Given(ACTIONID_FALLBACK), Given(100720), Given(100715),
                        Given(345003), Given(465007), Given(900250), Given(700), Given(-1), Given(3)});
    Fixture::ReloadRulesTables();
    const struct {
        // An expected 0 covers a race or command that is zero or negative: these get no record at
        // all, not even the last fallback.
        int32_t race, n, extra, expected;
    } cases[] = {
        {7, 5, 0, 5}, // common
        {7, 3, 9, 3},
        {0, 5, 0, 0}, // no race
        {-4, 5, 0, 0},
        {7, 0, 0, 0}, // no command
        {7, -5, 0, 0},
        {7, 15, 0, 100715},  // the race's own
        {7, 16, 0, 100720},  // else its default command
        {7, 315, 0, 100715}, // n % 100
        {8, 250, 0, 900250}, // no default action: general
        {7, 450, 3, 345003}, // 400-599 with extra % 100
        {7, 450, 103, 345003},
        {7, 451, 3, ACTIONID_FALLBACK}, // nothing fits
        {7, 650, 7, 465007},            // 600-699
        {7, 699, 7, ACTIONID_FALLBACK},
        {8, 700, 0, 700}, // no band; no general; the command's own id
        {8, INT32_MAX, 0, ACTIONID_FALLBACK},
        {8, 9, 0, ACTIONID_FALLBACK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IdOf(FindUnitAction(c.race, c.n, c.extra)), c.expected)
            << c.race << ", " << c.n << ", " << c.extra;
    // The id builders reduce their arguments before combining them, so large numbers stay inside
    // their band: race 1234 counts as 234 and command 5678 as 78, giving 123478.
    EXPECT_EQ(ActionId_Common(17), 7);
    EXPECT_EQ(ActionId_Race(1234, 5678), 100000 + 234 * 100 + 78);
    EXPECT_EQ(ActionId_Band300000(1450, 1203), 300000 + 450 * 100 + 3);
    EXPECT_EQ(ActionId_Band400000(650, 7), 465007);
    EXPECT_EQ(ActionId_General(5), 900005);
    // Adding 900000 here would pass INT32_MAX by one; the builder answers 0 instead of
    // overflowing.
    EXPECT_EQ(ActionId_General(INT32_MAX - 899999), 0);
}

TEST_F(ActionTablesTest, ACommonCommandFallsToItsGeneralActionThenItselfThenTheLastFallback) {
    const struct {
        std::vector<int32_t> ids;
        int32_t expected;
    } cases[] = {
        {{5, 900005, ACTIONID_FALLBACK}, 5},
        {{900005, ACTIONID_FALLBACK}, 900005},
        {{ACTIONID_FALLBACK}, ACTIONID_FALLBACK},
        {{}, 0},
    };
    for (const auto& c : cases) {
        std::vector<ActionInfo> records;
        for (int32_t id : c.ids)
            records.push_back(Given(id));
        // With no ids listed, an unrelated record 1 is written, so the last case tests a loaded
        // table without a match rather than an empty file.
        PutKdb<ActionInfo>("BtAction.dat", records.empty() ? std::vector<ActionInfo>{Given(1)} : records);
        Fixture::ReloadRulesTables();
        EXPECT_EQ(IdOf(FindUnitAction(7, 5, 0)), c.expected) << c.ids.size();
    }
}

TEST_F(ActionTablesTest, Commands150To159AreCopiesOfTheDefaultActionWithTheirOwnHitEffect) {
    ActionInfo standard = Given(100720);
    standard.value152 = 77;
    standard.pair184[0] = 11;
    standard.pair184[1] = 12;
    PutKdb<RaceInfo>("BtRace.dat", {Race(7, 20), Race(8, 40)});
    // Record 100751 is the exact id for race 7 and command 151. It is there to show that the copy
    // of 100720 wins over a table record with the same id.
    PutKdb<ActionInfo>("BtAction.dat", {standard, Given(100751), Given(ACTIONID_FALLBACK)});
    Fixture::ReloadRulesTables();
    // Indexed by command minus 150: command 151 gets 186 and command 156 gets 189. A 0 replaces
    // the default action's 77 too.
    const int32_t effects[10] = {0, 186, 185, 187, 185, 192, 189, 0, 0, 0};
    for (int32_t n = 150; n <= 159; ++n) {
        SCOPED_TRACE(n);
        const ActionInfo* a = FindUnitAction(7, n, 0);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->id, ActionId_Race(7, n));
        EXPECT_EQ(a->value152, effects[n - 150]);
        EXPECT_EQ(a->pair184[0], 0);
        EXPECT_EQ(a->pair184[1], 0);
        EXPECT_EQ(a->effectId, 100720);
        // Asking again gives the same pointer, and the extra number plays no part in this band.
        EXPECT_EQ(FindUnitAction(7, n, 5), a); // kept
        EXPECT_NE(a, BtAction_Find(a->id));
    }
    EXPECT_EQ(BtAction_Find(100720)->value152, 77); // the table stays as read
    // A race without a default action has no copies.
    EXPECT_EQ(IdOf(FindUnitAction(8, 151, 0)), ACTIONID_FALLBACK);
}

// Each of the three copies keeps one effect, and a call picks among the copies. Writing the drawn
// effect into a single shared record would change what earlier callers still hold.
TEST_F(ActionTablesTest, Race69DrawsItsEffectIntoOneOfThreeFixedCopies) {
    ActionInfo own = Given(106930);
    own.effectId = 5;
    PutKdb<RaceInfo>("BtRace.dat", {Race(69, 30)});
    PutKdb<ActionInfo>("BtAction.dat", {own});
    Fixture::ReloadRulesTables();
    const ActionInfo* held = FindUnitAction(69, 30, 0);
    ASSERT_NE(held, nullptr);
    const int32_t heldEffect = held->effectId;
    std::set<const ActionInfo*> records;
    std::set<int32_t> drawn;
    for (int i = 0; i < 60; ++i) {
        // Commands 30 and 130 both reduce to 30 and so reach the same three copies.
        const ActionInfo* a = FindUnitAction(69, i % 2 ? 30 : 130, 0);
        records.insert(a);
        drawn.insert(a->effectId);
        EXPECT_EQ(held->effectId, heldEffect); // what a caller holds never changes
    }
    EXPECT_EQ(records.size(), 3u);
    EXPECT_EQ(drawn, (std::set<int32_t>{193, 195, 196}));
    for (const ActionInfo* a : records)
        EXPECT_EQ(a->id, 106930);
    EXPECT_EQ(BtAction_Find(106930)->effectId, 5);
    // Other commands of the race take the table's record.
    EXPECT_EQ(FindUnitAction(69, 31, 0), BtAction_Find(106930));
}

// Id 0 means no action and gives null even when a fallback is passed; the fallback serves only
// nonzero ids that have no record.
TEST_F(ActionTablesTest, GetActionInfoAnswersZeroWithNullAndBuiltinsFromItsCache) {
    PutKdb<ActionInfo>("BtAction.dat", {Given(-1), Given(-31), Given(-32), Given(12)});
    Fixture::ReloadRulesTables();
    const ActionInfo* fallback = BtAction_Find(12);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(GetActionInfo(0, fallback), nullptr);
    EXPECT_EQ(GetActionInfo(-1), BtAction_Find(-1));
    EXPECT_EQ(GetActionInfo(-31), BtAction_Find(-31));
    EXPECT_EQ(GetActionInfo(-32), BtAction_Find(-32)); // outside the cache: searched
    EXPECT_EQ(GetActionInfo(-2, fallback), fallback);
    EXPECT_EQ(GetActionInfo(13, fallback), fallback);
    EXPECT_EQ(GetActionInfo(13), nullptr);
    EXPECT_EQ(GetActionInfo(12, nullptr), fallback);
}

// Record 50 inherits from 40, which names 30 as its own base. A marked field in 50 reads the raw
// field of 40 and stops there, so value8 gives the mark although 30 holds 8.
TEST_F(ActionTablesTest, MarkedFieldsTakeTheBaseFieldOneLevelDeep) {
    ActionInfo base = Fixture::ActionRecord(40, 30); // its own marks stay marks
    base.kind = 3;
    base.flags = 0x11;
    base.flags2 = 0x8;
    base.flags3 = 0x1;
    base.value152 = 152;
    base.effectId = 160;
    base.launchDistance = 1.5f;
    base.launchHeight = 2.5f;
    base.launchHeight2 = 1.4f;
    base.spreadAngle = 180;
    base.value180 = 4;
    base.pair184[0] = 1;
    base.pair184[1] = 2;
    base.value208 = 0.25f;
    std::strcpy(base.anime[0], "run");
    std::strcpy(base.anime[1], "$deeper");
    // All 32 characters are used with no terminator, so the name must be read by field length, not
    // as a C string.
    std::memset(base.anime[2], 'A', 32); // fills its field
    std::strcpy(base.text192, "se010");
    ActionInfo grand = Given(30); // never reached
    grand.value8 = 8;

    ActionInfo derived = Fixture::ActionRecord(50, 40);
    derived.pair184[0] = 7;
    std::strcpy(derived.anime[3], "own");
    ActionInfo orphan = Fixture::ActionRecord(51, 99); // no such base
    PutKdb<ActionInfo>("BtAction.dat", {grand, base, derived, orphan});
    Fixture::ReloadRulesTables();

    const ActionInfo* d = BtAction_Find(50);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetValue8(), ACTIONINFO_INHERIT); // the base's mark, not its base's value
    EXPECT_EQ(d->GetKind(), 3);
    EXPECT_EQ(d->GetFlags(), 0x11u);
    EXPECT_EQ(d->GetFlags2(), 0x8u);
    EXPECT_EQ(d->GetFlags3(), 0x1u);
    EXPECT_EQ(d->GetValue152(), 152);
    EXPECT_EQ(d->GetEffectId(), 160);
    EXPECT_FLOAT_EQ(d->GetLaunchDistance(), 1.5f);
    EXPECT_FLOAT_EQ(d->GetValue164(), 1.5f);
    EXPECT_FLOAT_EQ(d->GetOffset164(), 1.5f);
    EXPECT_FLOAT_EQ(d->GetDistance(), 1.5f);
    EXPECT_FLOAT_EQ(d->GetHeight(), 2.5f);
    EXPECT_FLOAT_EQ(d->GetHeight168(), 2.5f);
    EXPECT_FLOAT_EQ(d->GetLaunchHeight(true), 2.5f);
    EXPECT_FLOAT_EQ(d->GetLaunchHeight(false), 1.4f);
    // The shot count comes from launchHeight2, the same field as the second launch height: 1.4
    // rounds to 1.
    EXPECT_EQ(d->GetShotCount(), 1);
    EXPECT_FLOAT_EQ(d->GetValue176(), 180);
    // The field holds degrees; this getter answers in radians, so 180 becomes pi, while
    // GetValue176 gives the stored number.
    EXPECT_FLOAT_EQ(d->GetSpreadAngle(), 3.1415927f);
    EXPECT_EQ(d->GetValue180(), 4u);
    EXPECT_EQ(d->GetPair184(0), 7); // each of the pair on its own
    EXPECT_EQ(d->GetPair184(1), 2);
    EXPECT_EQ(d->GetPair184(2), 0);
    EXPECT_FLOAT_EQ(d->GetValue208(), 0.25f);
    EXPECT_EQ(d->GetAnimeName(0), "run");
    EXPECT_EQ(d->GetAnimeName(1), "$deeper"); // unchanged, no second lookup
    EXPECT_EQ(d->GetAnimeName(2), std::string(32, 'A'));
    EXPECT_EQ(d->GetAnimeName(3), "own");
    EXPECT_EQ(d->GetAnimeName(4), "");
    EXPECT_EQ(d->GetAnimeName(-1), "");
    EXPECT_EQ(d->GetText192(), "se010");

    // A missing base leaves the marks.
    const ActionInfo* o = BtAction_Find(51);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetKind(), ACTIONINFO_INHERIT);
    EXPECT_EQ(o->GetFlags(), 0x80000000u);
    EXPECT_TRUE(std::isnan(o->GetHeight()));
    EXPECT_EQ(o->GetAnimeName(0), "$");
    // The unresolved mark is not a usable number, and the count still comes out as its minimum of
    // 1.
    EXPECT_EQ(o->GetShotCount(), 1);

    // A record's own values stand.
    const ActionInfo* g = BtAction_Find(30);
    EXPECT_EQ(g->GetValue8(), 8);
    EXPECT_EQ(g->GetKind(), 1);
    EXPECT_EQ(g->GetAnimeName(0), "");
}

TEST_F(ActionTablesTest, ShotCountRoundsHalfUpAndIsAtLeastOne) {
    // Halves go up, so 2.5 gives 3 and 2.49 gives 2. Zero, negative and NaN values give 1, and a
    // value too large for the integer stops at INT32_MAX.
    const struct {
        float value;
        int32_t shots;
    } cases[] = {{0.2f, 1}, {2.5f, 3}, {2.49f, 2}, {0, 1}, {-3, 1}, {kNaN, 1}, {1e20f, INT32_MAX}};
    for (const auto& c : cases) {
        ActionInfo a = Given(1);
        a.launchHeight2 = c.value;
        EXPECT_EQ(a.GetShotCount(), c.shots) << c.value;
    }
}

TEST_F(ActionTablesTest, RaceAndBreakableTablesAndRace86) {
    PutKdb<RaceInfo>("BtRace.dat", {Race(7, 20)});
    BreakableInfo crate = Fixture::BreakableRecord(1003);
    std::memset(crate.breakSound, 'S', sizeof crate.breakSound);
    PutKdb<BreakableInfo>("BtBreakable.dat", {crate});
    Fixture::ReloadRulesTables();
    EXPECT_EQ(BtRace_Find(7)->defaultCommand, 20);
    EXPECT_EQ(BtRace_Find(8), nullptr);
    EXPECT_EQ(BtBreakable_Find(1003)->type, 1003);
    EXPECT_EQ(BtBreakable_Find(1004), nullptr);

    EXPECT_EQ(GetRace86(), nullptr);
    PutKdb<RaceInfo>("BtRace.dat", {Race(86, 1)});
    Fixture::ReloadBattleTables();
    EXPECT_EQ(GetRace86(), nullptr); // looked up once, also when absent
    // Reloading the battle tables keeps the remembered answer, even a null one; only after this
    // call is race 86 searched again and the new record found.
    ActionTables_Forget();
    ASSERT_NE(GetRace86(), nullptr);
    EXPECT_EQ(GetRace86()->id, 86);
}

TEST_F(ActionTablesTest, TruncatedAndEmptyTablesAnswerNull) {
    std::vector<BYTE> image = Fixture::KdbImage(std::vector<ActionInfo>{Given(5), Given(6)});
    // The cut falls inside the last record, so record 5 stays usable and 6 is treated as absent.
    image.resize(image.size() - 100); // the second record is cut
    Put("BtAction.dat", image);
    Put("BtRace.dat", {});
    Put("BtBreakable.dat", std::vector<BYTE>(10, 0));
    Fixture::ReloadRulesTables();
    EXPECT_EQ(IdOf(FindUnitAction(7, 5, 0)), 5);
    EXPECT_EQ(IdOf(FindUnitAction(7, 6, 0)), 0);
    EXPECT_EQ(BtAction_Find(6), nullptr);
    EXPECT_EQ(BtRace_Find(7), nullptr);
    EXPECT_EQ(GetRace86(), nullptr);
    EXPECT_EQ(BtBreakable_Find(0), nullptr);
    // Without a race table there is no default action to copy, and this action table has no
    // fallback record either.
    EXPECT_EQ(IdOf(FindUnitAction(7, 150, 0)), 0);

    // An empty file leaves no records, so lookups give null and the load error is logged.
    Put("BtAction.dat", {});
    Fixture::ReloadRulesTables();
    EXPECT_EQ(FindUnitAction(7, 5, 0), nullptr);
    EXPECT_EQ(GetActionInfo(-1), nullptr);
    EXPECT_TRUE(folders.Logged("KDB::load:Error \"BtAction.dat\" has not been loaded."));
}

} // namespace
