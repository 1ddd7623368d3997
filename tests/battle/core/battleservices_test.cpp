// The rules layer's plain calls into the battle that need a laid-out board:
// the dry run of an action's path and a command's route step before its
// action is planned.
#include "tests/battle/core/ActionFixture.h"

#include "battle/core/BattleServices.h"
#include "battle/core/UnitCommand.h"
#include "tests/fixtures/BattleTables.h"

namespace {

using Harness::Unit;

FakeSkill g_skill;
ActionInfo g_action{};

} // namespace

class BattleServicesTest : public ActionFixture {
  protected:
    // Ann on (1, 4), Orc on (3, 4) and Imp on (6, 4); command 7 is the fake
    // skill with an action for every race.
    void Start() {
        Begin({Unit(3, "Ann", 1, 4), Unit(4, "Orc", 3, 4, UNITFLAG_ENEMY),
               Unit(5, "Imp", 6, 4, UNITFLAG_ENEMY)});
        g_skill = FakeSkill();
        g_action = Fixture::ActionRecord(7);
        BattleSeam.BtlThinkGetSkill = [](int32_t command) -> const SkillData* {
            return command == 7 ? g_skill.Get() : nullptr;
        };
        BattleSeam.FindUnitAction = [](int32_t, int32_t command, int32_t) -> const ActionInfo* {
            return command == 7 ? &g_action : nullptr;
        };
    }
};

TEST_F(BattleServicesTest, TheDryRunListsEachPointAndUnitTheActionMeetsOnce) {
    Start();
    std::vector<ACTIONPATHRECORD> path{{9, 9, 9, 9, 0, true}};
    ASSERT_TRUE(Battle_PlayUnitAction("Ann", 7, 1, 4, 6, 4, &path));
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path[0].unitNumber, Named("Orc")->GetUnitNumber());
    EXPECT_EQ(path[0].x, 3);
    EXPECT_EQ(path[0].side, -1);
    EXPECT_FALSE(path[0].noObject);
    const int32_t imp = Named("Imp")->GetUnitNumber();
    const auto last = std::find_if(path.begin(), path.end(), [&](auto& r) { return r.unitNumber == imp; });
    ASSERT_NE(last, path.end());
    EXPECT_EQ(last->side, 0);
    for (size_t i = 0; i < path.size(); ++i)
        for (size_t j = i + 1; j < path.size(); ++j)
            EXPECT_FALSE(path[i].x == path[j].x && path[i].z == path[j].z &&
                         path[i].unitNumber == path[j].unitNumber);

    // By number the same; without the unit, the skill or the action: false
    // with the list emptied.
    std::vector<ACTIONPATHRECORD> again;
    ASSERT_TRUE(Battle_PlayUnitAction(Named("Ann")->GetUnitNumber(), 7, 1, 4, 6, 4, &again));
    EXPECT_EQ(again.size(), path.size());
    EXPECT_FALSE(Battle_PlayUnitAction("Nobody", 7, 1, 4, 6, 4, &path));
    EXPECT_TRUE(path.empty());
    again.resize(1);
    EXPECT_FALSE(Battle_PlayUnitAction("Ann", 8, 1, 4, 6, 4, &again));
    EXPECT_TRUE(again.empty());
}

TEST_F(BattleServicesTest, TheRouteStepPlacesTheUnitWhereItsRouteLeads) {
    Start();
    BTLUNIT* ann = Named("Ann");
    UNITCTRL record;
    record.unitNumber = ann->GetUnitNumber();
    EXPECT_EQ(Battle_ApplyRouteStep(&record), 1); // no route: nothing to do
    EXPECT_EQ(ann->GetCell().x, 1);
    record.route.cells = {{2, 4, 0}, {2, 5, 0}};
    EXPECT_EQ(Battle_ApplyRouteStep(&record), 1);
    EXPECT_EQ(ann->GetCell().x, 2);
    EXPECT_EQ(ann->GetCell().z, 5);
    UNITCTRL nobody;
    nobody.unitNumber = 9999;
    EXPECT_EQ(Battle_ApplyRouteStep(&nobody), 0);
    PLANNEDACTION plan;
    plan.parameter = g_skill.Get();
    EXPECT_FALSE(Battle_ExecutePlan(&nobody, &plan, nullptr));

    // The plan is made from the route's end, aimed at its target cell.
    record.route.cells = {{2, 4, 0}};
    plan.target.x = 6;
    plan.target.z = 4;
    Battle_ExecutePlan(&record, &plan, nullptr);
    EXPECT_EQ(ann->GetCell().x, 2);
    EXPECT_EQ(plan.action, &g_action);
    EXPECT_EQ(record.action.targetX, 6);
    EXPECT_EQ(record.action.targetZ, 4);
}
