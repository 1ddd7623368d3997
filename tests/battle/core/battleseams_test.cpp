/*
 * Checks the replaceable table of calls that the battle makes into its rules, factories and
 * effects, and the emptying of a command record. BattleSeam is shared state, so the tests that use
 * it begin with BattleSeam_Reset; an entry installed by an earlier test would otherwise still
 * answer. The fake effects are then installed over the defaults, and a second reset takes them out
 * again.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "battle/core/BattleSeams.h"
#include "tests/fixtures/BattleFakes.h"
#include "tests/fixtures/BattleTables.h"

namespace {

TEST(BattleSeams, AnAbsentSubsystemAnswersAsNotThere) {
    BattleSeam_Reset();
    EXPECT_EQ(BattleSeam.BtlThinkInitialize(3), 0);
    EXPECT_EQ(BattleSeam.BtlThinkOnMessage(nullptr, 0x200, 0, 0), 1); // the battle handles messages itself
    SECRETITEMREQUEST request;
    EXPECT_EQ(BattleSeam.BtlThinkCheckSecretItems(&request), 0);
    EXPECT_EQ(BattleSeam.BtlThinkGetSkill(1), nullptr);
    EXPECT_EQ(BattleSeam.GetActionInfo(5), nullptr);
    EXPECT_EQ(BattleSeam.FindUnitAction(1, 5, 0), nullptr);

    const Battle::FieldInfo record = Fixture::FieldRecord(5, 0, "x");
    // Each factory gets its own stream, so that each refusal text is compared with its own
    // constant.
    std::ostringstream unitText, breakableText;
    EXPECT_EQ(BattleSeam.CreateUnit(nullptr, &record, 0, &Battle::DefaultMapRecord, &unitText), nullptr);
    EXPECT_EQ(BattleSeam.CreateBreakable(nullptr, &record, &Battle::DefaultMapRecord, &breakableText),
              nullptr);
    EXPECT_EQ(unitText.str(), BattleSeam_NoUnitFactory);
    EXPECT_EQ(breakableText.str(), BattleSeam_NoBreakableFactory);
    SecretItemSpec spec{};
    EXPECT_EQ(BattleSeam.NewSecretItem(nullptr, 5, &spec, 0), nullptr);
    // A non-null start value, so that the null afterwards shows the entry wrote the out-parameter
    // instead of leaving it.
    BREAKABLE* blocker = reinterpret_cast<BREAKABLE*>(1);
    EXPECT_FALSE(BattleSeam.PlanRoute(nullptr, nullptr, nullptr, {0, 0, 0}, nullptr, &blocker));
    EXPECT_EQ(blocker, nullptr);
    TARGETSPEC target;
    // Starts away from 0 for the same reason: the failed lookup has to clear the target as well as
    // return false.
    target.kind = 3;
    EXPECT_FALSE(BattleSeam.TargetSpec_SetUnitByName(&target, nullptr, 1, 0, 0));
    EXPECT_EQ(target.kind, 0);

    EXPECT_EQ(BattleSeam.Effect_Dispatch(nullptr), nullptr);
    EXPECT_TRUE(BattleSeam.Effect_DrawLayer(3));
    BattleSeam.Effect_ResetForBattle();
    BattleSeam.Effect_UpdateAll(0.1f);
}

TEST(BattleSeams, TheEffectsFakeRecordsAndDispatchesToAToken) {
    BattleSeam_Reset();
    Fixture::FakeEffects::Install();
    BattleSeam.Effect_ResetForBattle();
    BattleSeam.Effect_DrawLayer(5);
    EXPECT_EQ(BattleSeam.Effect_Dispatch(nullptr), Fixture::FakeEffects::Token());
    EXPECT_EQ(
        Fixture::FakeEffects::calls,
        (std::vector<std::string>{"Effect_ResetForBattle", "Effect_DrawLayer 5", "Effect_Dispatch null"}));
    // A reset also undoes Install: the call that gave the token gives null again.
    BattleSeam_Reset();
    EXPECT_EQ(BattleSeam.Effect_Dispatch(nullptr), nullptr);
}

TEST(BattleSeams, CommandRecordsResetToTheirEmptyState) {
    // Unit number 7 and start cell (2, 3) identify the record and outlive Reset. What follows is
    // set away from its empty value first.
    UNITACTIONCTRL command(nullptr, nullptr, 7, {2, 3, 0});
    command.route.cells.push_back({1, 1, 0});
    command.route.facing = 3;
    command.action.actions.emplace_back();
    command.action.aim[0] = 1;
    command.moveWanted = 0;
    command.moved = true;
    command.target.spec.kind = 2;
    command.Reset();
    EXPECT_EQ(command.unitNumber, 7);
    EXPECT_EQ(command.startCell.x, 2);
    // The empty state of this word is 1, not 0.
    EXPECT_EQ(command.moveWanted, 1u);
    EXPECT_TRUE(command.route.cells.empty());
    EXPECT_EQ(command.route.facing, 0);
    EXPECT_TRUE(command.action.actions.empty());
    // NaN is unequal even to itself, so an equality check could not find it.
    EXPECT_TRUE(std::isnan(command.action.aim[0]));
    EXPECT_FALSE(command.moved);
    EXPECT_EQ(command.target.spec.kind, 0);
}

} // namespace
