// The turn: charge passes over the unit map, the waiting rule, the tariff
// for a finished command, the upkeep of every living unit with its pop-ups,
// the substitute gem, pick-ups, the message delay and the case where no unit
// can act.
#include "tests/battle/units/RouteFixture.h"

#include "battle/core/UnitCommand.h"
#include "battle/units/Gems.h"
#include "battle/units/Statuses.h"
#include "battle/units/Turn.h"
#include "engine/app/App.h"

namespace {

// Serves both as the gem kind put into a socket and as the index of its stock in BtlThinkGems.
constexpr int32_t kSubstitute = 10;

class TurnTest : public RouteFixture {
  protected:
    // Installing the fake rules may replace the seam's CreateUnit, so the one left by RouteFixture
    // is saved first and put back after. The message state is reset here and again in TearDown,
    // because the window and the delay are shared by all tests.
    void SetUp() override {
        RouteFixture::SetUp();
        const auto create = BattleSeam.CreateUnit;
        Fixture::FakeRules::Install(battle, &battle->grid);
        BattleSeam.CreateUnit = create;
        BtlThinkResetTurnMessages();
    }
    void TearDown() override {
        BtlThinkResetTurnMessages();
        RouteFixture::TearDown();
    }
    // A record of agility `agility` (charge rate 6 + agility / 30) with 40 HP
    // and 100 MP of 100.
    static UnitInfo& Record(int32_t number, uint32_t flags, float agility = 0, float charge = 0) {
        // The second argument is the race. Tests that check message text load a race record 3
        // named Ann, which supplies the unit's name.
        UnitInfo info = Fixture::UnitRecord(number, 3, flags);
        info.base[STAT_HP] = 40;
        info.base[STAT_MP] = 100;
        info.base[STAT_AGILITY] = agility;
        // HP and MP start at their maximum, so a gain shows only if a test lowers them first.
        info.hp = 40;
        info.mp = 100;
        info.charge = charge;
        return AddUnit(info);
    }
    // The pop-ups handed to the battle core for the unit: {amount, kind}.
    std::vector<std::pair<int32_t, int32_t>> PopUps(BTLUNIT* unit) {
        // A unit without an entry gives an empty list, which equals "no pop-ups". In the upkeep
        // cases below, kind 1 goes with an HP loss, 2 with an HP gain, 3 with MP and 4 with
        // lastGain.
        std::vector<std::pair<int32_t, int32_t>> out;
        auto it = battle->timers.find(unit);
        if (it != battle->timers.end())
            for (const ACTIONRESULTBASE& r : it->second.items)
                out.emplace_back(r.amount, r.displayMode);
        return out;
    }
    static std::vector<std::string> Lines() {
        std::vector<std::string> out;
        // No window yet means no lines, not an error. These are the lines shown to the player;
        // folders.Lines() reads the log instead.
        if (UIWindow* w = BtlThinkMessageWindow())
            for (int i = 0; i < w->GetItemCount(); ++i)
                out.emplace_back(w->GetItem(i)->Text);
        return out;
    }
};

TEST_F(TurnTest, ChargeRisesByRateOverAllRecordsUntilOneUnitIsReady) {
    UnitInfo& quick = Record(1, UNITFLAG_PARTY, 30); // rate 7
    UnitInfo& slow = Record(2, UNITFLAG_ENEMY);      // rate 6
    // 0x20000 is the flag of status 14. With agility 300 the rate would be 16, so this unit would
    // be ready well before the others if the flag did not stop it.
    UnitInfo& frozen = Record(3, UNITFLAG_ENEMY | 0x20000, 300);
    UnitInfo& fallen = Record(4, UNITFLAG_ENEMY, 300);
    fallen.hp = 0;
    // Never charges: the quickest of all, it would be ready first.
    UnitInfo& idle = Record(5, UNITFLAG_ENEMY | UNITFLAG_NO_CHARGE, 300);
    // Five records plus keys 9, 10 and 11 make N = 8. Each pass adds rate / N, so the quick unit
    // gains 7/8 and the slow one 6/8.
    for (int32_t key = 9; key < 12; ++key)
        BtlThinkUnits[key] = UnitInfo{}; // absent records still count: N = 8
    // Leaves room below the maximum of 100, or the MP gain would be clamped away. Eight passes of
    // 2 MP give 50 + 16 = 66.
    quick.mp = slow.mp = 50;
    ASSERT_EQ(BtlThinkAdvanceTurn(), 1);
    // Eight passes of rate / 8: the quick unit holds 7, a turn's worth.
    EXPECT_NEAR(quick.charge, 7.0f, 1e-4);
    EXPECT_NEAR(slow.charge, 6.0f, 1e-4);
    EXPECT_EQ(frozen.charge, 0.0f);
    EXPECT_EQ(idle.charge, 0.0f);
    EXPECT_EQ(fallen.charge, 0.0f) << "a fallen unit gains nothing";
    EXPECT_NEAR(quick.mp, 66.0f, 1e-4) << "2% of max MP on every pass";
    EXPECT_EQ(fallen.mp, 100.0f);
    EXPECT_EQ(SpeedFactor, 1.0f);
}

TEST_F(TurnTest, AmongEqualChargesTheFirstKeyDecidesWhetherTheLoopEnds) {
    // N = 2: the first gains 3 a pass (rate 6), the second 3.5 (rate 7); both
    // hold 6.5 after one pass. The first wins the tie and holds its turn's
    // worth, so the loop ends there; the second would have needed one more.
    UnitInfo& first = Record(1, UNITFLAG_PARTY, 0, 3.5f);
    UnitInfo& second = Record(2, UNITFLAG_ENEMY, 30, 3.0f);
    ASSERT_EQ(BtlThinkAdvanceTurn(), 1);
    // Strict equality is fine, since 3.5 + 3 and 3 + 3.5 are exact in float. A further pass would
    // have left 9.5 and 10.
    EXPECT_EQ(first.charge, 6.5f);
    EXPECT_EQ(second.charge, 6.5f);
}

TEST_F(TurnTest, NoUnitThatCanGainChargeMeansNoActor) {
    Record(1, UNITFLAG_PARTY | 0x20000);
    Record(2, UNITFLAG_ENEMY | UNITFLAG_NO_CHARGE);
    // Called twice on purpose: both calls must answer 0, while the log check below wants the
    // warning a single time.
    EXPECT_EQ(BtlThinkAdvanceTurn(), 0);
    EXPECT_EQ(BtlThinkAdvanceTurn(), 0);
    const std::vector<std::string> log = folders.Lines();
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "BtlThink::BtlThinkAdvanceTurn Warning: no living unit can gain charge."),
              1)
        << "logged once";
    BtlThinkUnits.clear();
    EXPECT_EQ(BtlThinkAdvanceTurn(), 0) << "nobody at all";
    // A record that cannot be derived ends the advance.
    Record(5, UNITFLAG_PARTY).number = 6;
    EXPECT_EQ(BtlThinkAdvanceTurn(), 0);
}

TEST_F(TurnTest, AWaitingUnitEndsJustBelowTheMostChargedLivingEnemy) {
    UnitInfo& waiting = Record(1, UNITFLAG_PARTY | UNITFLAG_WAITING, 0, 5);
    Record(2, UNITFLAG_ENEMY, 0, 3);
    Record(3, UNITFLAG_ENEMY, 0, 4.5f);
    Record(4, UNITFLAG_ENEMY, 0, 9).hp = 0;
    Record(5, UNITFLAG_PARTY, 0, 8); // a friend does not count
    // An amount of 0 on a waiting unit triggers the waiting rule instead of adding nothing. The
    // charge goes down from 5 to just under 4.5, so that enemy acts first. The fallen enemy's 9
    // and the friend's 8 would each give a higher result if they were counted.
    ASSERT_EQ(BtlThinkAddCharge(1, 0), 1);
    EXPECT_FLOAT_EQ(waiting.charge, 4.5f - 0.0001f);
    // Other amounts: plain additions floored at 0; spending starts from at
    // most one turn's worth.
    waiting.flags = UNITFLAG_PARTY;
    // At agility 0 a turn's worth is 6, so spending first cuts 20 to 6 and then takes 2, leaving
    // 4. The next call would reach 4 - 9 = -5 and stops at 0.
    waiting.charge = 20;
    BtlThinkAddCharge(1, -2);
    EXPECT_FLOAT_EQ(waiting.charge, 4.0f);
    BtlThinkAddCharge(1, -9);
    EXPECT_FLOAT_EQ(waiting.charge, 0.0f);
    BtlThinkAddCharge(1, 2.5f);
    EXPECT_FLOAT_EQ(waiting.charge, 2.5f);
    EXPECT_EQ(BtlThinkAddCharge(77, 1), 0);
}

TEST_F(TurnTest, AFinishedCommandPaysByTheTariff) {
    // A cost of 4 leaves 6 - 4 = 2 if the unit stayed in place, and nothing if it moved. Without a
    // cost, moving pays 4.5 and leaves 1.5, while doing nothing pays 3 and leaves 3. That last
    // case also sets the waiting bit, but not for an enemy or a charmed party unit.
    struct {
        uint32_t flags;
        int32_t cost;
        bool moved;
        float charge; // from 10, that is a turn's worth of 6 - the payment
        bool waits;
    } cases[] = {
        {UNITFLAG_PARTY, 4, false, 2, false},   {UNITFLAG_PARTY, 4, true, 0, false},
        {UNITFLAG_PARTY, 0, true, 1.5f, false}, {UNITFLAG_PARTY, 0, false, 3, true},
        {UNITFLAG_ENEMY, 0, false, 3, false},   {UNITFLAG_PARTY | UNITFLAG_CHARMED, 0, false, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.cost << " " << c.moved);
        // The charge of 10 is above a turn's worth, so the rows also prove the cut to 6 before
        // payment. The acted bit and the cost are set so that their clearing can be seen.
        UnitInfo& unit = Record(1, c.flags | UNITFLAG_ACTED, 0, 10);
        unit.actionCost = c.cost;
        UNITCTRL command;
        command.unitNumber = 1;
        // A non-zero moveSet is how the finished command tells that the unit moved.
        command.route.moveSet = c.moved ? 1 : 0;
        ASSERT_EQ(BtlThinkFinishAction(&command), 1);
        EXPECT_FLOAT_EQ(unit.charge, c.charge);
        EXPECT_EQ((unit.flags & UNITFLAG_WAITING) != 0, c.waits);
        EXPECT_FALSE(unit.flags & UNITFLAG_ACTED);
        EXPECT_EQ(unit.actionCost, 0);
    }
    // No record has number 2, so both the command and the direct payment must answer 0.
    UNITCTRL stranger;
    stranger.unitNumber = 2;
    EXPECT_EQ(BtlThinkFinishAction(&stranger), 0);
    EXPECT_EQ(BtlThinkPayCharge(false, 2), 0);
}

TEST_F(TurnTest, UpkeepAppliesChangesAndHandsPopUpsToTheBattle) {
    Board({"0000", "0000"});
    // The race column is really used as the unit number and, less 11, as the x of the cell; the
    // record itself gets race 3 from Record. The columns hp, mp and popUps are expectations, and
    // two rows get theirs corrected below, before the turn runs.
    struct Case {
        const char* what;
        int32_t race;
        float pendingHp, pendingMp;
        int32_t lastGain;
        int gem; // accessory gem kind, 0 none
        bool poison;
        float hp, mp;
        // Pop-ups do not simply mirror the values. The MP gem shows 2 although MP is already at
        // 100, while the regeneration gem shows nothing at full HP. The pending loss of 10 in the
        // experience row lowers HP to 30 without a pop-up of its own.
        std::vector<std::pair<int32_t, int32_t>> popUps;
    } cases[] = {
        {"regeneration gem", 11, 0, 0, 0, 7, false, 40, 100, {}}, // already full: clamped, no change
        {"pending heal", 12, 5, 0, 0, 0, false, 40, 100, {}},
        {"poison", 13, 0, 0, 0, 0, true, 38, 100, {{-2, 1}}},
        {"MP gem", 14, 0, 0, 0, 13, false, 40, 100, {{2, 3}}},
        {"experience", 15, -10, 0, 30, 0, false, 30, 100, {{30, 4}}},
        {"MP gain only", 16, 0.5f, 3, 0, 0, false, 40, 100, {}},
    };
    std::vector<std::pair<BTLUNIT*, UnitInfo*>> made;
    for (auto& c : cases) {
        BTLUNIT* unit = Unit(c.race, c.race - 11, 0);
        // A charge of 7 is already above the turn's worth of 6, so the advance makes one charge
        // pass and the MP figures stay easy to trace.
        UnitInfo& info =
            Record(unit->GetUnitNumber(), UNITFLAG_PARTY | (c.poison ? UNITFLAG_POISON : 0), 0, 7);
        info.hp = c.what == std::string("pending heal") ? 30 : 40;
        info.mp = c.what == std::string("MP gain only") ? 90 : 100;
        info.pendingHp = c.pendingHp;
        info.pendingMp = c.pendingMp;
        info.lastGain = c.lastGain;
        if (c.gem) Socket(info, GEMGROUP_ACCESSORY, {{c.gem, GEMFORM_COUNTED}}, 1, 1);
        made.emplace_back(unit, &info);
    }
    // Expected after the turn.
    cases[1].hp = 35;
    // HP goes from 30 to 35 by the pending 5, and the pop-up carries the amount and the kind for a
    // gain.
    cases[1].popUps = {{5, 2}};
    cases[5].mp = 95; // 90, 2% on the charge pass, then 3 pending
    // The pop-up shows the pending 3 alone; the 2 MP from the charge pass are not announced. The
    // pending half point of HP gives no pop-up either.
    cases[5].popUps = {{3, 3}};
    ASSERT_EQ(BtlThinkAdvanceTurn(), 1);
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_FLOAT_EQ(made[i].second->hp, cases[i].hp);
        EXPECT_FLOAT_EQ(made[i].second->mp, cases[i].mp);
        EXPECT_EQ(PopUps(made[i].first), cases[i].popUps);
        // The pending amounts must be used up here, or the next turn would apply them again.
        EXPECT_EQ(made[i].second->pendingHp, 0.0f);
        EXPECT_EQ(made[i].second->lastGain, 0);
    }
    EXPECT_EQ(BtlThinkMessageDelay, 2.0);
}

// A countdown alone would leave both five-turn statuses at 4. The pending loss of 3 HP ends status
// 17 early, while 18 just counts down, which shows that a loss lifts some statuses and not others.
TEST_F(TurnTest, StatusesCountDownAndALossTakesSomeAway) {
    UnitInfo& unit = Record(1, UNITFLAG_PARTY, 0, 7);
    ASSERT_EQ(BtlThinkAddStatus(1, 23, 0, 1), 1); // a timer that runs out now
    ASSERT_EQ(BtlThinkAddStatus(1, 17, 0, 5), 1); // rooted: taken by a loss
    ASSERT_EQ(BtlThinkAddStatus(1, 18, 0, 5), 1); // sealed: stays
    unit.pendingHp = -3;
    ASSERT_EQ(BtlThinkAdvanceTurn(), 1);
    EXPECT_EQ(BtlThinkStatusValue(1, 23), 0);
    EXPECT_EQ(BtlThinkStatusValue(1, 17), 0);
    EXPECT_EQ(BtlThinkStatusValue(1, 18), 4);
    EXPECT_FLOAT_EQ(unit.hp, 37.0f);
}

TEST_F(TurnTest, TheSubstituteGemSavesInHalfTheDrawsAndIsUsedOnlyWhenItSaves) {
    PutRules("race.dat", std::vector<RaceData>{Fixture::RaceDataRecord(3, "Ann")});
    int saved = 0;
    constexpr int kRuns = 200;
    // More than the 200 runs can use up, so an empty stock never decides the outcome.
    BtlThinkGems[kSubstitute].count = 500;
    for (int run = 0; run < kRuns; ++run) {
        // A seed per run makes the draws repeatable: the number of saves is the same on every
        // execution, and the bounds below cannot fail by chance.
        MT_Seed(static_cast<uint32_t>(run + 1));
        BtlThinkUnits.clear();
        Record(2, UNITFLAG_ENEMY, 0, 7);
        // Poison and 0x10000000 both lie in the upper 16 bits. They must be gone after the turn
        // even when the gem saves the unit.
        UnitInfo& unit = Record(1, UNITFLAG_PARTY | UNITFLAG_POISON | 0x10000000, 0, 7);
        // Exactly the unit's 40 HP, so the loss is fatal unless the gem steps in and leaves it
        // with 1 HP.
        unit.pendingHp = -40;
        Socket(unit, GEMGROUP_ARMOUR, {{kSubstitute, GEMFORM_COUNTED}}, 1, 1);
        const int32_t before = BtlThinkGems[kSubstitute].count;
        ASSERT_EQ(BtlThinkAdvanceTurn(), 1);
        const bool survived = unit.hp == 1.0f;
        saved += survived;
        EXPECT_EQ(BtlThinkGems[kSubstitute].count, before - (survived ? 1 : 0));
        EXPECT_EQ(unit.flags & 0xFFFF0000u, 0u) << "upper flags cleared by the fall";
        if (!survived) {
            EXPECT_EQ(unit.charge, 0.0f) << "a fallen party unit loses its charge";
        }
    }
    // The limits are 80 and 120 of 200 runs, both excluded: wide enough for chance, yet far from a
    // gem that works in every draw or in none.
    EXPECT_GT(saved, kRuns * 2 / 5);
    EXPECT_LT(saved, kRuns * 3 / 5);
    const std::vector<std::string> lines = Lines();
    // "勾玉成为Ann的替身被击碎了", "Ann的勾玉的效果没发动！", "Ann被打倒了…"
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "\xB9\xB4\xD3\xF1\xB3\xC9\xCE\xAA"
                        "Ann\xB5\xC4\xCC\xE6\xC9\xED\xB1\xBB\xBB\xF7\xCB\xE9\xC1\xCB"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Ann\xB1\xBB\xB4\xF2\xB5\xB9\xC1\xCB\xA1\xAD"),
              lines.end());
    // A saved run writes one line, a failed one two: the gem's failure and the fall. With 100
    // saves that makes 200 + 100 = 300 lines.
    EXPECT_EQ(lines.size(), static_cast<size_t>(kRuns + (kRuns - saved)));
}

TEST_F(TurnTest, OnlyLivingPartyUnitsPickUpHiddenItems) {
    // The second map marks the cell at x = 3 in the top row with r, which is the one that forbids
    // pick-ups in the last case.
    Board({"0000", "0000"}, {"...r", "...."});
    PutRules("race.dat", std::vector<RaceData>{Fixture::RaceDataRecord(3, "Ann")});
    PutRules("skill.dat", std::vector<SkillData>{Fixture::SkillRecord(601, "herb")});
    PutRules("gem.dat", std::vector<GemData>{Fixture::GemRecord(4, "amber")});
    struct {
        int32_t x;
        uint32_t flags;
        float pendingHp;
        // Id 601 matches a skill record and is counted in BtlThinkItems, while id 4 matches a gem
        // record and goes to the gem stock.
        int32_t id, count;
        bool taken;
    } cases[] = {
        {0, UNITFLAG_PARTY, 0, 601, 3, true},
        {1, UNITFLAG_PARTY, 0, 4, 2, true},
        {2, UNITFLAG_PARTY, -40, 601, 1, false}, // knocked out this turn
        {3, UNITFLAG_PARTY, 0, 601, 1, false},   // the cell forbids pick-ups
    };
    for (const auto& c : cases) {
        BTLUNIT* unit = Unit(20 + c.x, c.x, 0);
        UnitInfo& info = Record(unit->GetUnitNumber(), c.flags, 0, 7);
        info.race = 3;
        info.pendingHp = c.pendingHp;
        ASSERT_NE(battle->CreateSecretItem(c.x, 0, c.id, c.count, 0, 255), nullptr);
    }
    BTLUNIT* foe = Unit(30, 0, 1, UNITFLAG_ENEMY);
    Record(foe->GetUnitNumber(), UNITFLAG_ENEMY, 0, 7);
    ASSERT_NE(battle->CreateSecretItem(0, 1, 601, 1, 0, 255), nullptr);
    ASSERT_EQ(BtlThinkAdvanceTurn(), 1);
    for (const auto& c : cases)
        EXPECT_EQ(battle->FindSecretItem(c.x, 0) == nullptr, c.taken) << c.x;
    EXPECT_NE(battle->FindSecretItem(0, 1), nullptr) << "enemies pick up nothing";
    // Six pieces of 601 were laid out in four places, and only the 3 from the first cell may
    // arrive.
    EXPECT_EQ(BtlThinkItems[601], 3);
    EXPECT_EQ(BtlThinkGems[4].count, 2);
    // "Ann发现了herb 3个！", "Ann发现了amber 2个！"
    const std::vector<std::string> lines = Lines();
    // At least two and not exactly two, because the unit knocked out this turn adds a line as
    // well. The pick-ups are expected first, in the order of the unit numbers.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Ann\xB7\xA2\xCF\xD6\xC1\xCBherb 3\xB8\xF6\xA3\xA1");
    EXPECT_EQ(lines[1], "Ann\xB7\xA2\xCF\xD6\xC1\xCB"
                        "amber 2\xB8\xF6\xA3\xA1");
}

TEST_F(TurnTest, MessagesWaitTheDelayAtTwiceTheElapsedTimeThenTheWindow) {
    BtlThinkMessageDelay = 2.0;
    // Each call takes 2 x 0.25 = 0.5 off the delay, so after three calls 0.5 is left and the
    // answer is still 1.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(BtlThinkUpdateTurnMessages(0.25), 1) << i;
    // 2.0 - 4 x 2 x 0.25: no window, so the main control moves on.
    EXPECT_EQ(BtlThinkUpdateTurnMessages(0.25), 0);

    ASSERT_EQ(BtlThinkMessage("%s %d", "line", 1), 1);
    UIWindow* window = BtlThinkMessageWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->GetFlags() & UIWND_HIDDEN) << "held back while the turn runs";
    // The delay has already run out, so this first call reveals the window, makes it active and
    // gives it the focus. The answer stays 1, which holds the main control back while the window
    // exists.
    EXPECT_EQ(BtlThinkUpdateTurnMessages(0.1), 1);
    EXPECT_FALSE(window->GetFlags() & (UIWND_HIDDEN | UIWND_PASSIVE));
    EXPECT_EQ(UI_GetFocusWindow(), window);
    EXPECT_EQ(BtlThinkUpdateTurnMessages(0.1), 1) << "until the player closes it";
    // Deleting the window stands for the player closing it. The message code must notice this by
    // itself, since the test tells it nothing: the next update answers 0 and the accessor returns
    // null.
    delete window;
    EXPECT_EQ(BtlThinkUpdateTurnMessages(0.1), 0);
    EXPECT_EQ(BtlThinkMessageWindow(), nullptr);
}

} // namespace
