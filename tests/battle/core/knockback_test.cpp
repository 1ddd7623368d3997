// The knock-back trace on the harness board: pushes over open ground, into a
// unit, off a high ledge, and the cases that trace nothing.
#include "tests/battle/core/ActionFixture.h"

#include "battle/core/KnockBack.h"

namespace {

using Harness::Unit;

// A ledge six levels high up to x = -5 (columns 0-3), sloping down over
// column 4 to the low ground from column 5 on.
float Ledge(float x) {
    // The slope meets both flats without a jump: -3 * -5 is 15 and -3 * 0 is 0. Halfway, x = -2.5
    // gives 7.5.
    return x <= -5 ? 15.0f : x >= 0 ? 0.0f : -3.0f * x;
}

// Gives a non-null action pointer that stays the same on each call, because the record is a
// function static. Only four zero bytes lie behind it, so nothing reached from these tests may
// rely on the fields of an ActionInfo.
const ActionInfo* AnAction() {
    static const int32_t record = 0;
    return reinterpret_cast<const ActionInfo*>(&record);
}

class KnockBackTest : public ActionFixture {
  protected:
    // Ann at (x - 1, 4) pushes the Orc standing at (x, 4) toward +x.
    int Push(int32_t x, ACTIONRESULTSTEP* step, int32_t mode = KNOCKBACK_PUSH) {
        // Begin must have run first, since the Orc is looked up by name, and x must be the column
        // it stands in.
        settings.mode = mode;
        request.unitX = x - 1;
        request.unitZ = 4;
        return Battle_TraceLine(AnAction(), &settings, &request, step, Named("Orc")->GetUnitNumber(),
                                Named("Orc")->GetCell());
    }
    KNOCKBACKINFO settings;
    ACTIONEXECREQUEST request;
};

TEST_F(KnockBackTest, APushOverOpenGroundLandsOnTheNextCell) {
    Begin({Unit(3, "Ann", 2, 4), Unit(4, "Orc", 3, 4, UNITFLAG_ENEMY)});
    ACTIONRESULTSTEP step = ActionResult_Amount1(0, -10, 1, 0); // variant bit 0: an ordinary push
    ASSERT_EQ(Push(3, &step), 1);
    const KNOCKBACKRECORD& r = step.knockBack;
    EXPECT_EQ(r.kind, KNOCKBACK_OPEN);
    EXPECT_EQ(r.direction, 4);
    EXPECT_EQ(Named("Orc")->GetCell().x, 4);
    // That is 0.1125: the cells travelled plus a half, times 0.075. The blocked push below fits
    // the same rule with 0.75 cells: 1.25 * 0.075 = 0.09375.
    EXPECT_NEAR(r.pushTime, (1.0 + 0.5) * 0.075, 1e-5);
    EXPECT_EQ(r.fallTime, 0);
    EXPECT_NEAR(r.landing.x - r.start.x, 5.0f, 1e-3f); // one cell
    ASSERT_EQ(impacts.size(), 1u);
    EXPECT_EQ(impacts[0].flag, 0);
    EXPECT_EQ(impacts[0].landing.x, 4);
}

TEST_F(KnockBackTest, APushIntoAUnitStopsShortAndHitsIt) {
    Begin({Unit(3, "Ann", 2, 4), Unit(4, "Orc", 3, 4, UNITFLAG_ENEMY), Unit(5, "Imp", 4, 4, UNITFLAG_ENEMY)});
    ACTIONRESULTSTEP step = ActionResult_Amount1(0, -10, 1, 0);
    ASSERT_EQ(Push(3, &step), 1);
    const KNOCKBACKRECORD& r = step.knockBack;
    EXPECT_EQ(r.kind, KNOCKBACK_UNIT);
    // The Orc keeps its cell although the trace carries it three quarters of the way, 3.75 units,
    // toward the Imp.
    EXPECT_EQ(Named("Orc")->GetCell().x, 3);
    EXPECT_DOUBLE_EQ(r.pushTime, 0.09375);
    EXPECT_NEAR(r.fallTime, 0.225, 1e-6);
    EXPECT_NEAR(r.end.x - r.start.x, 0.75f * 5, 1e-3f);
    EXPECT_NEAR(r.settle.x - r.start.x, 0.75f * 5, 1e-3f);
    ASSERT_EQ(impacts.size(), 2u); // the collision, then the damage
    EXPECT_EQ(impacts[0].flag, 1);
    EXPECT_EQ(impacts[0].struckUnit, Named("Imp")->GetUnitNumber());
    EXPECT_EQ(impacts[1].flag, 0);
}

TEST_F(KnockBackTest, APushOffALedgeFallsAndStops) {
    // The Orc starts in the last high column and is pushed onto the slope, whose middle lies 7.5
    // units lower.
    Begin({Unit(3, "Ann", 2, 4), Unit(4, "Orc", 3, 4, UNITFLAG_ENEMY)}, Ledge);
    ACTIONRESULTSTEP step = ActionResult_Amount1(0, -10, 1, 0);
    ASSERT_EQ(Push(3, &step), 1);
    const KNOCKBACKRECORD& r = step.knockBack;
    EXPECT_EQ(r.kind, KNOCKBACK_STOPPED);
    EXPECT_DOUBLE_EQ(r.fallTime, 0.3);
    EXPECT_EQ(Named("Orc")->GetCell().x, 4);
}

TEST_F(KnockBackTest, NothingIsTracedWithoutAPushOrADirection) {
    Begin({Unit(3, "Ann", 2, 4), Unit(4, "Orc", 3, 4, UNITFLAG_ENEMY)});
    struct Case {
        const char* name;
        ACTIONRESULTSTEP step;
        int32_t from; // Ann's column
        int32_t mode;
        int expected;
    };
    // Each row spoils one condition of a push that would otherwise be traced. In "own cell" the
    // request names the Orc's own cell, so no direction results. The last row answers 1 and still
    // leaves the Orc in place.
    const Case cases[] = {
        {"push flag 2", ActionResult_Amount1(0, ACTIONRESULT_NO_AMOUNT, 1, 0), 2, KNOCKBACK_PUSH, 0},
        {"push flag 0", ActionResult_Amount2(0, 5, 0), 2, KNOCKBACK_PUSH, 0},
        {"own cell, no direction", ActionResult_Amount1(0, -10, 1, 0), 3, KNOCKBACK_PUSH, 0},
        {"no ordinary push", ActionResult_Amount1(0, -10, 0, 0), 2, KNOCKBACK_PUSH, 0},
        {"hold, not strong", ActionResult_Amount1(0, -10, 1, 0), 2, KNOCKBACK_HOLD, 0},
        {"no push mode", ActionResult_Amount1(0, -10, 1, 0), 2, KNOCKBACK_NO_PUSH, 1},
    };
    // Copied, not referenced: the trace takes a pointer to a writable step and the table is const.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        settings.mode = c.mode;
        request.unitX = c.from;
        request.unitZ = 4;
        EXPECT_EQ(Battle_TraceLine(AnAction(), &settings, &request, &c.step, Named("Orc")->GetUnitNumber(),
                                   GRIDPOINT{3, 4, 0}),
                  c.expected);
        // The Orc is not put back between rows, so this also guards the starting cell of the next
        // row.
        EXPECT_EQ(Named("Orc")->GetCell().x, 3);
    }
    EXPECT_EQ(Battle_TraceLine(AnAction(), nullptr, &request, nullptr, 0, GRIDPOINT{3, 4, 0}), 0);
}

} // namespace
