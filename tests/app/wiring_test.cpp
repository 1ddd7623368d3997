#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "app/Wiring.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/Sequence.h"
#include "battle/core/ActionResult.h"
#include "battle/core/Timeline.h"
#include "battle/units/ActionTables.h"
#include "battle/units/CellAnswers.h"
#include "battle/units/BattleMenus.h"
#include "battle/units/Cells.h"
#include "battle/units/Decide.h"
#include "battle/units/Evaluate.h"
#include "battle/units/Execute.h"
#include "battle/units/Gems.h"
#include "battle/units/RouteSearch.h"
#include "battle/units/RulesData.h"
#include "battle/units/Party.h"
#include "battle/units/Presentation.h"
#include "battle/units/ReservedList.h"
#include "script/AdventureState.h"
#include "script/GameHooks.h"
#include "script/SaveSlots.h"
#include "script/SystemProcedures.h"
#include "platform/win32/keys.h"
#include "platform/win32/winmsg.h"
#include "sprite/UIWindow.h"
#include "tests/battle/units/RulesFixture.h"
#include "tests/fixtures/SaveWriter.h"
#include "tests/script/ScriptFixture.h"

namespace {

ScriptValue I(int32_t v) {
    return ScriptValue::Literal(v);
}

std::vector<std::string> g_calls;

// A table of calls that the program fills, slot by slot: the slots it left
// null or at the answer its reset gives.
using Slot = void (*)();
template <class Table> std::vector<size_t> SlotsLeftUnset(Table& table, void (*reset)()) {
    static_assert(sizeof(Table) % sizeof(Slot) == 0);
    constexpr size_t count = sizeof(Table) / sizeof(Slot);
    const Table wired = table;
    reset();
    const Table absent = table;
    table = wired;
    std::array<Slot, count> a, b;
    std::memcpy(a.data(), &wired, sizeof wired);
    std::memcpy(b.data(), &absent, sizeof absent);
    std::vector<size_t> unset;
    for (size_t i = 0; i < count; ++i)
        if (!a[i] || a[i] == b[i]) unset.push_back(i);
    return unset;
}

class WiringTest : public ScriptFixture {
  protected:
    void SetUp() override {
        static const std::array<ScriptBuiltinFn, SYSTEM_PROCEDURE_COUNT> table =
            std::to_array(SystemProcedures);
        ScriptFixture::SetUp();
        std::copy(table.begin(), table.end(), SystemProcedures);
        RulesFixture_Clear();
        App_WireLibraries();
        g_calls.clear();
        GameHookTest.call = [](const std::string& call) { g_calls.push_back(call); };
        ScriptSeamTest.resetCall = [](const char* name) { g_calls.push_back(name); };

        std::string globals = ".global 5";
        for (int i = 1; i < 32; ++i)
            globals += ", 0";
        Write("global", globals + "\n");
        ASSERT_TRUE(M().LoadGlobal(Path("global").c_str()));
        M().ResetGlobals();
    }
    void TearDown() override {
        GameHookTest = {};
        ScriptBattleHooks_Reset();
        BtlThinkActionPath = nullptr;
        ScriptWeather = {};
        ScriptRules_Reset();
        BattleSeam_Reset();
        RulesFixture_Clear();
        ScriptFixture::TearDown();
    }
    // Runs procedure number with the arguments and gives variable 9.
    int32_t Call(int number, std::vector<ScriptValue> args = {}) {
        M().SetVar(SCRIPT_VAR_RESULT, -77);
        args.insert(args.begin(), I(number));
        CallSystem(ScriptArgList(args), 0.016f);
        return Var(SCRIPT_VAR_RESULT);
    }
};

TEST_F(WiringTest, EveryBattleProcedureReachesTheBattle) {
    // Slot by slot, no entry keeps its answer without a battle.
    EXPECT_EQ(SlotsLeftUnset(ScriptBattleHooks, ScriptBattleHooks_Reset), std::vector<size_t>{});
    // Without a battle the wired procedures answer as no battle would.
    EXPECT_EQ(Call(335, {I(1)}), 0);
    EXPECT_EQ(Call(423, {I(1), I(1)}), -1);
    EXPECT_EQ(Call(376), 10001);
    // The rules layer's path test is the battle's dry run: none without one.
    ASSERT_TRUE(BtlThinkActionPath);
    std::vector<BTLTHINKPATHCELL> cells;
    EXPECT_FALSE(BtlThinkActionPath(1, 7, 0, 0, 2, 0, &cells));
}

TEST_F(WiringTest, EveryBattleSeamEntryIsSetButThePlannedCellsPreview) {
    // The preview of a planned action's cells reads records no table of
    // the game holds: the battle keeps its answer of no cells, not single.
    EXPECT_EQ(SlotsLeftUnset(BattleSeam, BattleSeam_Reset),
              (std::vector<size_t>{offsetof(BattleSeamTable, PlannedAction_GetCells) / sizeof(Slot),
                                   offsetof(BattleSeamTable, PlannedAction_IsSingleCell) / sizeof(Slot)}));

    // A reserved command taken back frees what it held: the rules layer
    // counts the costs again from the input's commands (none here).
    UnitInfo& hero = BtlThinkUnits[1] = Fixture::UnitRecord(1, 1, UNITFLAG_PARTY | UNITFLAG_ACTED);
    hero.actionCost = 5;
    BattleSeam.BtlThinkRefreshRangeMarkers();
    EXPECT_EQ(hero.actionCost, 0);
    EXPECT_EQ(hero.flags & UNITFLAG_ACTED, 0u);

    // The hidden items are the treasure sense's: a character's gem 12
    // (strength 1, no growth: power 0.1) two cells from an item gives it
    // 0.1 x 10 / 4.
    UnitInfo& seeker = BtlThinkUnits[2] = Fixture::UnitRecord(2, 2, UNITFLAG_PARTY);
    seeker.hp = 10;
    seeker.gems[GEMGROUP_ACCESSORY].cast = seeker.gems[GEMGROUP_ACCESSORY].open = 1;
    seeker.gems[GEMGROUP_ACCESSORY].slots[0] = {12, GEMFORM_COUNTED};
    SECRETITEMREQUEST request;
    request.units = {{2, {3, 3, 0}}};
    SecretItemSpec item{};
    item.column = 5;
    item.row = 3;
    item.color = 0x40FF40;
    request.items = {item};
    ASSERT_NE(BattleSeam.BtlThinkCheckSecretItems(&request), 0);
    ASSERT_EQ(request.answers.size(), 1u);
    EXPECT_EQ(request.answers[0].column, 5);
    EXPECT_EQ(request.answers[0].color, 0x40FF40u);
    EXPECT_FLOAT_EQ(request.answers[0].rate, 0.25f);
}

TEST_F(WiringTest, GemAndItemProceduresChangeAndReportTheRulesInventory) {
    UnitInfo& hero = BtlThinkUnits[1] = Fixture::UnitRecord(1, 1, UNITFLAG_PARTY);
    hero.gems[GEMGROUP_ARMOUR].cast = 1;
    hero.gems[GEMGROUP_ARMOUR].slots[0] = {3, GEMFORM_COUNTED};

    Call(215, {I(3), I(0), I(5)}); // add 5 counted gems of kind 3
    EXPECT_EQ(BtlThinkGems[3].count, 5);
    EXPECT_EQ(Call(213, {I(3), I(0)}), 5); // held
    EXPECT_EQ(Call(212, {I(3), I(0)}), 6); // held and socketed
    Call(215, {I(3), I(0), I(5000)});      // to the limit of 999 together
    EXPECT_EQ(Call(213, {I(3), I(0)}), 998);
    Call(215, {I(3), I(1)}); // one by default: the effect becomes known
    EXPECT_EQ(Call(213, {I(3), I(1)}), 1);
    Call(215, {I(3), I(1), I(-1)});
    EXPECT_EQ(Call(213, {I(3), I(1)}), 0);
    Call(215, {I(40), I(0)}); // no such kind: nothing
    EXPECT_EQ(Call(213, {I(40), I(0)}), 0);

    Call(216, {I(600)});
    EXPECT_EQ(BtlThinkItems[600], 1);
    Call(216, {I(600), I(2000)});
    EXPECT_EQ(BtlThinkItems[600], 999);
    Call(216, {I(600), I(-5000)});
    EXPECT_EQ(BtlThinkItems[600], 0);
}

TEST_F(WiringTest, PartyProceduresReadAndChangeTheCharactersRecord) {
    BtlThinkUnits[1] = Fixture::UnitRecord(1, 1, UNITFLAG_PARTY);
    EXPECT_EQ(Call(255, {I(1)}), 0);
    Call(256, {I(1)});
    EXPECT_EQ(BtlThinkUnits[1].flags, UNITFLAG_PARTY | 0x20);
    EXPECT_EQ(Call(255, {I(1)}), 1);
    EXPECT_EQ(Call(255, {I(2)}), 0); // no such character
    Call(256, {I(2)});

    // The camp status screen is named by the record's first word, which the
    // camp start sets to the character id; without a window (here: without
    // the screen's picture) the camp ends at once, and only a kept party
    // record outlives it.
    BtlThinkUnits[1].number = 0;
    BtlThinkUnits[1].flags |= UNITFLAG_BOSS;
    BtlThinkUnits[7] = Fixture::UnitRecord(7, 7, UNITFLAG_PARTY);
    Call(200, {I(1)});
    EXPECT_EQ(Adv.campWindow, UIWindowHandle{});
    EXPECT_EQ(BtlThinkUnits[1].number, 1);
    EXPECT_EQ(BtlThinkUnits.count(7), 0u);
}

TEST_F(WiringTest, TheBattleCoreAsksTheRulesLayerForActionsSkillsAndFlight) {
    ActionInfo base = Fixture::ActionRecord(40);
    base.kind = 4;
    base.launchHeight2 = 2.5f;
    std::strcpy(base.anime[0], "slash");
    ActionInfo own = Fixture::ActionRecord(5, 40);
    ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "BtAction.dat",
                                       Fixture::KdbImage(std::vector<ActionInfo>{base, own})));
    ASSERT_TRUE(
        Fixture::WriteDataFile(folders->Prog(), "skill.dat",
                               Fixture::RecordBytes(std::vector<SkillData>{Fixture::SkillRecord(9, "x")})));
    Fixture::ReloadRulesTables();

    const ActionInfo* action = BattleSeam.FindUnitAction(7, 5, 0);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->id, 5);
    EXPECT_EQ(BattleSeam.GetActionInfo(40), BtAction_Find(40));
    EXPECT_EQ(BattleSeam.ActionInfo_GetKind(action), 4);
    EXPECT_EQ(BattleSeam.ActionInfo_GetAnimeName(action, 0), "slash");
    EXPECT_EQ(BattleSeam.ActionInfo_GetShotCount(action), 3);
    EXPECT_FLOAT_EQ(BattleSeam.ActionInfo_GetLaunchHeight(action, false), 2.5f);
    EXPECT_EQ(BattleSeam.ActionInfo_GetKind(nullptr), 0);
    EXPECT_EQ(BattleSeam.BtlThinkGetSkill(9), BtlThinkGetSkill(9));
    SkillData skill = Fixture::SkillRecord(9, "x");
    skill.flags = 0x20;
    skill.skillType = 5;
    skill.maxRange = 4.5f;
    skill.maxHeight = 2.0f;
    EXPECT_EQ(BattleSeam.SkillData_GetFlags(&skill), 0x20u);
    EXPECT_EQ(BattleSeam.SkillData_GetType(&skill), 5);
    EXPECT_FLOAT_EQ(BattleSeam.SkillData_GetReach(&skill), 4.5f);
    EXPECT_FLOAT_EQ(BattleSeam.SkillData_GetArcHeight(&skill), 2.0f);
    const UnitInfo flyer = Fixture::UnitRecord(1, 1, UNITFLAG_FLYING);
    EXPECT_TRUE(BattleSeam.UnitInfo_CanFly(&flyer));
    EXPECT_FALSE(BattleSeam.UnitInfo_CanFly(nullptr));

    // Unwired, the core has no answers but the flying flag.
    BattleSeam_Reset();
    EXPECT_EQ(BattleSeam.ActionInfo_GetKind(action), 0);
    EXPECT_TRUE(std::isnan(BattleSeam.ActionInfo_GetLaunchHeight(action, false)));
    EXPECT_EQ(BattleSeam.ActionInfo_GetShotCount(action), 1);
    EXPECT_TRUE(BattleSeam.UnitInfo_CanFly(&flyer));
}

TEST_F(WiringTest, TheBattleCoreSearchesAndPlansRoutesThroughTheRulesLayer) {
    EXPECT_EQ(BattleSeam.RoutePools_Clear, &RoutePools_Clear);
    std::vector<GRIDPOINT> route{{1, 1, 0}};
    EXPECT_EQ(BattleSeam.ComputeUnitRoute(nullptr, nullptr, {1, 0, 0}, &route), 0);
    EXPECT_TRUE(route.empty());
    // Without a route the plan stays at the current cell; no piece blocks it.
    MOVEPLAN plan;
    plan.steps.resize(2);
    BREAKABLE* blocker = reinterpret_cast<BREAKABLE*>(&plan);
    EXPECT_TRUE(BattleSeam.PlanRoute(nullptr, nullptr, &route, {3, 4, 1.0f}, &plan, &blocker));
    EXPECT_EQ(blocker, nullptr);
    EXPECT_TRUE(plan.steps.empty());
    EXPECT_FLOAT_EQ(plan.end.x, 3.0f);
    EXPECT_FLOAT_EQ(plan.end.level, 1.0f);
    // A move outside a battle plans nothing and queues nothing.
    ANIMEQUEUE queue;
    EXPECT_FALSE(BattleSeam.PlanUnitMove(nullptr, {1, 0, 0}, 0, &queue));
    EXPECT_TRUE(queue.Empty());
}

TEST_F(WiringTest, TheMainControlsTurnStepIsTheRulesLayers) {
    UnitInfo& unit = BtlThinkUnits[1] = Fixture::UnitRecord(1, 3, UNITFLAG_PARTY);
    unit.base[STAT_HP] = 10;
    unit.hp = 10;
    EXPECT_EQ(BattleSeam.BtlThinkAdvanceTurn(2), 1);
    EXPECT_FLOAT_EQ(unit.charge, 6.0f) << "one pass of rate 6 over one record";
    BattleSeam.BtlThinkAddCharge(1, -2.0f);
    EXPECT_FLOAT_EQ(unit.charge, 4.0f);
    FRAMEMESSAGE step;
    step.stepLength = 1.0 / 60;
    EXPECT_EQ(BattleSeam.BtlThinkUpdateTurnMessages(&step), 0) << "no messages: the main control goes on";
    EXPECT_EQ(BattleSeam.BtlThinkEndTurnBanner(1), 1);
    EXPECT_EQ(BattleSeam.BtlThinkAcceptMove(nullptr), 1);
    // The turn's cost: a unit that stood still pays half its rate and is done.
    unit.flags |= UNITFLAG_ACTED;
    UNITCTRL command;
    command.unitNumber = 1;
    TURNRECORD turn;
    turn.unitNumber = 1;
    turn.command = &command;
    EXPECT_EQ(BattleSeam.BtlThinkSpendTurn(&turn), 1);
    EXPECT_FLOAT_EQ(unit.charge, 1.0f);
    EXPECT_FALSE(unit.flags & UNITFLAG_ACTED);
    TURNRECORD empty;
    EXPECT_EQ(BattleSeam.BtlThinkSpendTurn(&empty), 0) << "no command record";
}

TEST_F(WiringTest, DecisionsAndOutcomesAreTheRulesLayers) {
    EXPECT_EQ(BattleSeam.BtlThinkDecideCommand, &BtlThinkDecideCommand);
    EXPECT_EQ(BattleSeam.BtlThinkRebuildCellTable, &BtlThinkRebuildCells);
    std::vector<UNITCTRL*> none;
    EXPECT_EQ(BattleSeam.BtlThinkDecideCommand(&none), 0);
    // Without a step to fill or a unit to hurt nothing happens.
    EXPECT_EQ(BattleSeam.BtlThinkApplyImpactDamage(nullptr, nullptr, nullptr, nullptr, 0), 0);
    ACTIONEXECREQUEST request;
    ACTIONRESULTSTEP step;
    KNOCKBACKREPORT report;
    report.kind = 4;
    EXPECT_EQ(BattleSeam.BtlThinkApplyImpactDamage(nullptr, &request, &step, &report, 0), 0);
    ACTIONRESULTHOLDER results;
    BattleSeam.BtlThinkExecuteAction(&request, &results);
    EXPECT_TRUE(results.results.empty());
    std::vector<GRIDPOINT> cells;
    EXPECT_EQ(BattleSeam.BtlThinkGetAffectedCells(&cells, 1, 0, 0, 0, nullptr, nullptr, 0), 0u);
    // Procedure 252 asks the rules layer for the direction; without a battle there is none.
    EXPECT_EQ(ScriptRules.UnitDirection(1, 2), 0);
}

} // namespace

// With the rules layer wired, the save check refuses a party block whose
// values do not hold before anything of the running game is given up.
TEST_F(WiringTest, TheSaveCheckAsksTheRulesLayerAboutThePartyBlock) {
    RaceData race = Fixture::RaceDataRecord(1);
    ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "race.dat", Fixture::RecordBytes(std::vector{race})));
    Fixture::ReloadRulesTables();
    BtlThinkUnits[1] = Fixture::UnitRecord(1, 1, UNITFLAG_PARTY);
    BtlThinkItems[600] = 4;
    std::vector<uint8_t> party;
    ASSERT_EQ(BtlThinkSaveParty(party), 1);
    const std::vector<uint8_t> state = Fixture::StateBlock({0}, 1, {"main"});
    std::vector<uint8_t> data = Fixture::SaveData(state, {0});
    data.resize(data.size() - (2 + SAVE_PARTY_GEM_SIZE)); // the empty party block
    const size_t partyAt = data.size();
    data.insert(data.end(), party.begin(), party.end());
    size_t offset = 0;
    ASSERT_TRUE(SaveData_Check(data.data(), data.size(), &offset));
    EXPECT_EQ(offset, partyAt);
    const struct {
        size_t at;
        int32_t value;
    } cases[] = {{1 + 388 + 8, 6}, {1 + 624 + 1 + 4, 1000}, {1 + 4, 99}};
    for (const auto& c : cases) {
        std::vector<uint8_t> bad = data;
        std::memcpy(&bad[partyAt + c.at], &c.value, 4);
        EXPECT_FALSE(SaveData_Check(bad.data(), bad.size(), &offset)) << c.at;
    }
}

TEST_F(WiringTest, CaptionsBalloonsTheOverlayAndCellAnswersAreTheRulesLayers) {
    EXPECT_EQ(BattleSeam.ShowActionNameWindow, &BtlThinkShowSkillCaption);
    EXPECT_EQ(BattleSeam.BtlThinkUpdateBalloon, &BtlThinkUpdateBalloon);
    EXPECT_EQ(ScriptRules.UpdateBalloon, &BtlThinkUpdateBalloon);
    EXPECT_EQ(BattleSeam.BtlThinkDraw, &BtlThinkDrawOverlay);
    EXPECT_EQ(BattleSeam.BtlThinkGetCellInfo, &BtlThinkGetCellInfo);
    EXPECT_EQ(BattleSeam.BtlThinkGetCellKind, &BtlThinkCellAnswer);
    EXPECT_EQ(BattleSeam.BtlThinkIsCellKindOne, &BtlThinkCellAllowed);
    EXPECT_EQ(BattleSeam.BtlThinkGetMarkerColor(3, 1), 0xC0FF0000u);
    BtlThinkCells.width = 2;
    BtlThinkCells.height = 1;
    BtlThinkCells.cells.assign(2, BTLTHINKCELL{});
    BtlThinkCells.cells[1].inRange = 1;
    EXPECT_TRUE(BattleSeam.BtlThinkIsCellFlagged(0, 1, 0, 0, 0));
    EXPECT_FALSE(BattleSeam.BtlThinkIsCellFlagged(0, 0, 0, 0, 0));
    EXPECT_FALSE(BattleSeam.BtlThinkCanTarget(0, 1, 0)) << "no battle";
}

TEST_F(WiringTest, DestinationsAimsAndTheCursorCellAreTheRulesLayers) {
    SkillData crossing = Fixture::SkillRecord(9, "crossing", SKILL_NO_REACTION);
    SkillData single = Fixture::SkillRecord(10, "single");
    ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "skill.dat",
                                       Fixture::RecordBytes(std::vector<SkillData>{crossing, single})));
    ASSERT_TRUE(
        Fixture::WriteDataFile(folders->Prog(), "race.dat",
                               Fixture::RecordBytes(std::vector<RaceData>{Fixture::RaceDataRecord(1)})));
    Fixture::ReloadRulesTables();
    BtlThinkUnits[7] = Fixture::UnitRecord(7, 1, UNITFLAG_PARTY);

    // A row of three cells the unit walked into from the first, eastwards.
    BtlThinkCells.width = 3;
    BtlThinkCells.height = 1;
    BtlThinkCells.cells.assign(3, BTLTHINKCELL{});
    int32_t east = 0;
    for (int32_t d = 0; d <= 4 && !east; ++d) {
        int32_t x = 0, z = 0;
        if (BtlThinkNeighbourCell(1, 0, d, &x, &z) && x == 2 && z == 0) east = d;
    }
    ASSERT_NE(east, 0);
    for (int32_t x : {1, 2}) {
        BtlThinkCells.cells[x].reached = BtlThinkCells.cells[x].stoppable = 1;
        BtlThinkCells.cells[x].arrivalDir = east;
    }
    std::vector<GRIDPOINT> route;
    float cost = 5;
    EXPECT_NE(BattleSeam.BtlThinkCheckMove(0, 0, 2, 0, 7, &route, &cost), 0);
    ASSERT_EQ(route.size(), 2u);
    EXPECT_EQ(route[0].x, 1);
    EXPECT_EQ(route[1].x, 2);
    EXPECT_EQ(cost, 0.0f);
    BtlThinkCells.cells[2].stoppable = 0;
    EXPECT_EQ(BattleSeam.BtlThinkCheckMove(0, 0, 2, 0, 7, &route, &cost), 0) << "no place to stop";
    EXPECT_EQ(BattleSeam.BtlThinkCheckMove(0, 0, 1, 0, 8, &route, &cost), 0) << "an unknown unit";

    // An aim covers every traced cell for a skill that crosses cells, else
    // the aimed one; a unit without the skill cannot aim it.
    const std::vector<GRIDPOINT> traced{{1, 0, 0}, {2, 0, 0}};
    struct Case {
        const SkillData* skill;
        int32_t unit;
        bool aimed;
        size_t cells;
    };
    for (const Case& c :
         {Case{&crossing, 7, true, 2}, Case{&single, 7, true, 1}, Case{&single, 8, false, 0}}) {
        std::vector<GRIDPOINT> cells;
        EXPECT_EQ(BattleSeam.BtlThinkAimCells(&cells, c.unit, c.skill, 2, 0, &traced), c.aimed)
            << c.skill->id;
        EXPECT_EQ(cells.size(), c.cells) << c.skill->id;
    }

    // The cursor's cell is the height read-out's; nowhere hides it.
    BattleSeam.BtlThinkSetCursorCell(2, 0, 0.5f);
    EXPECT_TRUE(BtlThinkPanelCell.stored);
    EXPECT_EQ(BtlThinkPanelCell.x, 2);
    BattleSeam.BtlThinkSetCursorCell(-1, -1, NAN);
    EXPECT_FALSE(BtlThinkPanelCell.stored);
}

TEST_F(WiringTest, CampProceduresOpenTheRulesLayersMenusAndLevelProceduresReadTheParty) {
    SkillData spell = Fixture::SkillRecord(401, "Frost", SKILL_SPELL);
    spell.gemKind = 4;
    spell.requiredLevel = 1;
    spell.gemCost = 5;
    SkillData potion = Fixture::SkillRecord(600, "Potion", SKILL_ITEM);
    potion.gemKind = 2;
    potion.requiredLevel = 3;
    SkillData fighting = Fixture::SkillRecord(100, "Sword");
    const std::vector<SkillData> skills{fighting, Fixture::SkillRecord(400, "Fire", SKILL_SPELL), spell,
                                        potion};
    ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "skill.dat", Fixture::RecordBytes(skills)));
    RaceData race = Fixture::RaceDataRecord(1, "Hero");
    race.extra[0] = 100;
    ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "race.dat", Fixture::RecordBytes(std::vector{race})));
    Fixture::ReloadRulesTables();
    UnitInfo& hero = BtlThinkUnits[1] = Fixture::UnitRecord(1, 1, UNITFLAG_PARTY | UNITFLAG_BOSS);
    hero.experience = 1234;
    hero.skillExp[0] = 250;
    hero.skillExp[1] = 120;
    hero.skillExp[2] = 999;
    hero.skillExp[3] = 310;
    hero.skillExp[4] = 40;
    BtlThinkUnits[0x2005] = Fixture::UnitRecord(0x2005, 5, UNITFLAG_ENEMY);
    BtlThinkUnits[0x2005].hp = 3;

    const struct {
        int number;
        std::vector<ScriptValue> args;
        int32_t result;
    } levels[] = {
        {250, {}, 1},      // one living enemy that is no boss
        {251, {I(1)}, 13}, // the character's level
        {251, {I(2)}, 0},  // no such character
        {253, {I(1)}, 2},  // the lowest level of skill types 1-4
        {254, {I(1)}, 1},  // skill type 5
    };
    for (const auto& c : levels) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(Call(c.number, c.args), c.result);
    }
    BtlThinkUnits.erase(0x2005);

    // The battle reaches the same menus.
    EXPECT_EQ(BattleSeam.BtlThinkCloseStatusWindow, &BtlThinkCloseStatusWindow);
    EXPECT_EQ(ScriptRules.OnMessage, &BtlThinkOnMessage);
    EXPECT_EQ(BattleSeam.BtlThinkOpenCommandMenu(2, 1, 0), 0) << "no such unit";
    EXPECT_EQ(BattleSeam.BtlThinkOnMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0), 1)
        << "no menu: the battle's own";

    // Each service holds the script while its window lives; variable 9
    // starts at 0 for its outcome.
    const struct {
        int number;
        bool opens;
        int32_t result;
    } menus[] = {
        {201, true, 0},
        {202, true, 0},
        {203, true, 0},
        {204, true, 0},
    };
    for (const auto& c : menus) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(Call(c.number), c.result);
        EXPECT_EQ(UI_IsWindowAlive(Adv.campWindow), c.opens ? 1 : 0);
        EXPECT_EQ(Adv.blockingCount, c.opens ? 1 : 0);
        EXPECT_EQ(ScriptRules.OnMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0), 0) << "Esc closes the camp menu";
        EXPECT_EQ(UI_IsWindowAlive(Adv.campWindow), 0);
        Adv.campWindow = {};
        Adv.blockingCount = 0;
    }
    // Nothing to learn: no window, variable 9 says so.
    BtlThinkSpellLearned(401, &BtlThinkUnits[1], true);
    EXPECT_EQ(Call(203), 2);
    EXPECT_EQ(Adv.campWindow, UIWindowHandle{});
    EXPECT_EQ(ScriptRules.OnMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0), 1) << "no menu: passed on";
    UI_DestroyAllWindows();
}
