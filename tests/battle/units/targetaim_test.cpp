// Aiming a target record by skill type, at a unit of the battle, and
// the direction from its cell.
#include "tests/battle/units/RouteFixture.h"

#include "battle/core/UnitCommand.h"

namespace {

class TargetSpecTest : public RouteFixture {};

// Set takes the kind from the skill, the cell from its arguments and the unit number from the
// description. In these rows type 3 alone yields a weight: 2 with inUse set, 1 without.
TEST_F(TargetSpecTest, TheSkillTypeGivesKindAndWeight) {
    TARGETSPEC description;
    description.unitNumber = 9;
    description.length = 3.5f;
    description.inUse = true;
    struct {
        int32_t type;
        bool inUse, set;
        float weight;
    } cases[] = {{1, false, false, 0},   {2, true, true, 0}, {3, true, true, 2.0f},
                 {3, false, true, 1.0f}, {4, true, true, 0}, {5, true, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        SkillData skill = Fixture::SkillRecord(100, "x");
        skill.skillType = c.type;
        description.inUse = c.inUse;
        TARGETSPEC spec;
        // Stale values, to show that a failed Set clears the record instead of leaving the old
        // aim.
        spec.kind = 7;
        spec.x = 99;
        EXPECT_EQ(spec.Set(&skill, description, 4, 5), c.set);
        EXPECT_EQ(spec.kind, c.set ? c.type : 0);
        EXPECT_EQ(spec.x, c.set ? 4 : 0);
        EXPECT_EQ(spec.unitNumber, c.set ? 9 : 0);
        EXPECT_FLOAT_EQ(spec.weight, c.weight);
    }
    TARGETSPEC spec;
    EXPECT_FALSE(spec.Set(nullptr, description, 1, 1));
}

TEST_F(TargetSpecTest, AimsAtAUnitOfTheCurrentBattleAndGivesDirections) {
    SkillData skill = Fixture::SkillRecord(100, "x");
    skill.skillType = 2;
    Board({"0000", "0000"});
    Unit(3, 3, 1);
    TARGETSPEC spec;
    spec.inUse = true;
    // The record is passed as its own description, so Set must not lose inUse while overwriting
    // itself. The unit placed as 3 is addressed as 0x1003.
    EXPECT_TRUE(spec.SetUnitByName(&skill, spec, 0x1003));
    EXPECT_EQ(spec.kind, 2);
    EXPECT_EQ(spec.x, 3);
    EXPECT_EQ(spec.z, 1);
    EXPECT_TRUE(spec.inUse) << "its own description kept";
    EXPECT_FALSE(spec.SetUnitByName(&skill, spec, 0x1009)) << "no such unit";
    EXPECT_EQ(spec.kind, 0);

    // The failed call cleared the cell, so it is set anew. From (2,2), the same cell gives 0,
    // lower z 1, lower x 2, higher z 3 and higher x 4. (5,3) is off by three in x and one in z,
    // and gives 4.
    spec.x = 2;
    spec.z = 2;
    const std::pair<GRIDPOINT, int32_t> directions[] = {{{2, 2, 0}, 0}, {{2, 1, 0}, 1}, {{1, 2, 0}, 2},
                                                        {{2, 3, 0}, 3}, {{3, 2, 0}, 4}, {{5, 3, 0}, 4}};
    for (const auto& [to, direction] : directions)
        EXPECT_EQ(spec.GetDirectionTo(to.x, to.z), direction) << to.x << "," << to.z;
}

} // namespace
