// Line areas, their cut at a unit, the action test and the plan executor on
// the harness board.
#include "tests/battle/core/ActionFixture.h"

#include <cmath>

#include "battle/core/PlannedAction.h"
#include "battle/core/UnitCommand.h"

namespace {

using Harness::Unit;

const ActionInfo* AnAction() {
    static const int32_t record = 0;
    return reinterpret_cast<const ActionInfo*>(&record);
}

class PlannedActionTest : public ActionFixture {};

TEST_F(PlannedActionTest, LineLengthsFromDataStayOnTheBoard) {
    Begin({Unit(3, "Ann", 2, 4), Unit(4, "Orc", 5, 4, UNITFLAG_ENEMY)});
    struct Case {
        float length;
        size_t cells;
    };
    // The board is 10 x 8: no line reaches beyond 10 + 2 cells past its start.
    const Case cases[] = {{0, 1}, {2.5f, 3}, {-1, 0}, {NAN, 0}, {1e9f, 13}, {INFINITY, 13}};
    TARGETSPEC area;
    std::vector<GRIDPOINT> line{{9, 9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        area.length = c.length;
        AreaLine(&line, {3, 4, 0}, area, Named("Ann"), true);
        ASSERT_EQ(line.size(), c.cells);
        for (size_t i = 0; i < line.size(); ++i) {
            EXPECT_EQ(line[i].x, 3 + static_cast<int32_t>(i));
            EXPECT_EQ(line[i].z, 4);
        }
    }
    // From the actor's own cell: no direction, the start cell alone.
    area.length = 3;
    AreaLine(&line, {2, 4, 0}, area, Named("Ann"), true);
    EXPECT_EQ(line.size(), 1u);
    // Without an actor the area's origin gives the direction.
    area.origin = {3, 6, 0};
    AreaLine(&line, {3, 4, 0}, area, nullptr, true);
    ASSERT_EQ(line.size(), 4u);
    EXPECT_EQ(line[3].z, 1);

    // The Orc cuts the line from Ann at its cell; Ann's own line is not cut by her.
    area.length = 5;
    AreaLine(&line, {3, 4, 0}, area, Named("Ann"), true);
    EXPECT_TRUE(AreaCutAtUnit(&line, Named("Ann")));
    EXPECT_EQ(line.size(), 2u); // 3 and 4: the Orc's cell and beyond are gone
    std::vector<GRIDPOINT> whole{{3, 4, 0}, {4, 4, 0}, {5, 4, 0}};
    EXPECT_TRUE(AreaCutAtUnit(&whole, nullptr));
    EXPECT_EQ(whole.size(), 3u);
}

TEST_F(PlannedActionTest, TheExecutorAimsTestsAndLeavesTheUnitsAsFound) {
    Begin({Unit(3, "Ann", 1, 4), Unit(4, "Orc", 4, 4, UNITFLAG_ENEMY)});
    BattleSeam.FindUnitAction = [](int32_t, int32_t command, int32_t) {
        return command == 7 ? AnAction() : nullptr;
    };
    FakeSkill skill;
    UNITCTRL record;
    record.unitNumber = Named("Ann")->GetUnitNumber();
    record.action.actions.push_back(PLANNEDACTION{skill.Get(), TARGETSPEC(), nullptr});
    std::vector<UNITCTRL*> records{&record};
    const GRIDPOINT target{4, 4, 0};
    const size_t snapshots = B()->unitStates.Size();

    ASSERT_TRUE(Battle_ExecutePlannedAction(B(), &record, &record.action.actions[0], &records, &target));
    EXPECT_EQ(record.action.actions[0].action, AnAction());
    EXPECT_EQ(record.action.targetX, 4);
    ASSERT_EQ(record.action.targets.size(), 1u);
    EXPECT_EQ(record.action.targets[0].unitNumber, Named("Orc")->GetUnitNumber());
    EXPECT_EQ(GRIDPOINT::FromFloats(record.action.aim[0], record.action.aim[2], 0).x, 4); // the Orc's cell
    EXPECT_TRUE(std::isnan(record.action.ground[0])); // the shot meets the Orc
    EXPECT_EQ(B()->unitStates.Size(), snapshots);

    // A failed aim still gives the snapshot back.
    BattleSeam.BtlThinkAimCells = [](std::vector<GRIDPOINT>*, int32_t, const SkillData*, int32_t, int32_t,
                                     const std::vector<GRIDPOINT>*) { return false; };
    EXPECT_FALSE(Battle_ExecutePlannedAction(B(), &record, &record.action.actions[0], &records, &target));
    EXPECT_EQ(B()->unitStates.Size(), snapshots);
    // An unknown command has no action record.
    FakeSkill other;
    other.command = 8;
    PLANNEDACTION unknown{other.Get(), TARGETSPEC(), nullptr};
    EXPECT_FALSE(Battle_ExecutePlannedAction(B(), &record, &unknown, &records, nullptr));
    EXPECT_EQ(B()->unitStates.Size(), snapshots);
}

TEST_F(PlannedActionTest, TheActionTestCoversTheProbesOnAPlannedLine) {
    Begin({Unit(3, "Ann", 1, 4), Unit(4, "Orc", 3, 4, UNITFLAG_ENEMY), Unit(5, "Imp", 5, 4, UNITFLAG_ENEMY)});
    FakeSkill skill;
    UNITCTRL record;
    record.unitNumber = Named("Ann")->GetUnitNumber();
    record.action.targetX = 2;
    record.action.targetZ = 4;
    PLANNEDACTION line{skill.Get(), TARGETSPEC(), AnAction()};
    line.target.kind = 3;
    line.target.length = 6;
    record.action.actions.push_back(line);
    std::vector<UNITCTRL*> records{&record};

    ACTIONTEST test;
    TARGETSPEC spec;
    // The Orc stands on the line; the Imp behind it is cut off.
    ASSERT_TRUE(Battle_TestAction(B(), &record, &record.action.actions[0], {3, 4, 0}, &test, &records, &spec,
                                  false, nullptr, true));
    EXPECT_EQ(test.found, 1);
    EXPECT_EQ(spec.kind, 3);
    ASSERT_EQ(test.covered.size(), 1u);
    EXPECT_EQ(test.covered[0], CELLPAIR(3, 4));
    ASSERT_TRUE(Battle_TestAction(B(), &record, &record.action.actions[0], {5, 4, 0}, &test, &records, &spec,
                                  false, nullptr, true));
    EXPECT_TRUE(test.covered.empty());
    EXPECT_EQ(spec.kind, 0);

    // With one plan and the whole-list flag clear, the first other record is tested: none here.
    ASSERT_TRUE(Battle_TestAction(B(), &record, &record.action.actions[0], {3, 4, 0}, &test, &records, &spec,
                                  false, nullptr, false));
    EXPECT_EQ(test.found, 1);
    EXPECT_TRUE(test.covered.empty());
}

} // namespace
