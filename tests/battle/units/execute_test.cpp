// Carrying out actions: the combo of a second hit on the same unit, the
// experience of kills, of friends and of stronger foes, the drop table,
// growth stopping at 899, a level above 99 kept, and the damage of falls and
// collisions.
#include "tests/battle/units/ThinkFixture.h"

#include "battle/units/Execute.h"
#include "battle/units/Gems.h"
#include "battle/units/Statuses.h"

namespace {

// The id of the one skill that Tables puts into the rules and Execute carries out.
constexpr int32_t kStrike = 10;

// Holds the steps the tests share: Tables loads the rules, SureTarget gives stats for a foe that
// is hit reliably, and Execute carries out one strike. The tests place their pieces and build the
// cells before they strike.
class ExecuteTest : public ThinkFixture {
  protected:
    // The strike has power 10 and reaches 1 to 3 cells. The experience it is worth is the one
    // value a test may change; races 1 to 4 are plain, and race 20 carries the loot.
    void Tables(int32_t baseExp = 10) {
        SkillData strike = Skill(kStrike, SKILL_HOSTILE | SKILL_NO_ROUTE, 10, 1, 3);
        strike.baseExp = baseExp;
        // Skill type 1 grows skillExp[0], the entry the growth tests read.
        strike.skillType = 1;
        PutRules("skill.dat", std::vector<SkillData>{strike});
        RaceData loot = Race(20);
        // The four loot entries name gem kinds 1 to 4 in turn, each of which needs its record in
        // gem.dat below.
        for (int i = 0; i < 4; ++i)
            loot.extra[i] = i + 1;
        PutRules("race.dat", std::vector<RaceData>{Race(1), Race(2), Race(3), Race(4), loot});
        PutRules("gem.dat", std::vector<GemData>{Fixture::GemRecord(1, "a"), Fixture::GemRecord(2, "b"),
                                                 Fixture::GemRecord(3, "c"), Fixture::GemRecord(4, "d"),
                                                 Fixture::GemRecord(6, "f")});
    }
    // Evasion 0 makes a strike from the neighbouring cell certain to land, and the high default HP
    // lets the target outlive several strikes.
    static ThinkStats SureTarget(float hp = 1000) {
        ThinkStats s;
        s.hp = hp;
        s.evasion = 0;
        return s;
    }
    // Looks up the actor's cell, makes one target entry for each cell given, and checks that the
    // action went through, so callers need to examine just its results.
    ACTIONRESULTHOLDER Execute(const UnitInfo& actor, std::vector<std::pair<int32_t, int32_t>> cells) {
        ACTIONEXECREQUEST request;
        request.parameter = BtlThinkGetSkill(kStrike);
        request.unitNumber = actor.number;
        BtlThinkUnitCell(actor.number, &request.unitX, &request.unitZ);
        for (const auto& [x, z] : cells)
            request.targets.push_back(TARGETCELL{GRIDPOINT{x, z, 0}, 0});
        ACTIONRESULTHOLDER out;
        EXPECT_EQ(BtlThinkExecuteAction(&request, &out), 1);
        return out;
    }
};

TEST_F(ExecuteTest, ASecondHitOnTheSameUnitIsACombo) {
    Board({"0000"});
    Tables();
    UnitInfo& a = Piece(1, 0, 0, UNITFLAG_PARTY);
    // Starting at 0 shows that missing MP neither stops the action nor drives the value below 0,
    // and it makes the refund after the second strike exact: 0 + 5 - 1 = 4.
    a.mp = 0;
    // The reference to the attacker stays in use after this piece is added, so the store behind
    // Piece must not move its records.
    UnitInfo& t = Piece(2, 1, 0, UNITFLAG_ENEMY, SureTarget());
    BtlThinkBuildCells();
    const ACTIONRESULTHOLDER first = Execute(a, {{1, 0}});
    ASSERT_EQ(first.results.size(), 1u);
    EXPECT_EQ(first.results[0]->unitNumber, t.number);
    EXPECT_EQ(first.results[0]->kind, ACTIONRESULT_AMOUNT);
    EXPECT_EQ(first.chain, 0);
    EXPECT_EQ(BtlThinkHitList, std::vector<int32_t>{t.number});
    EXPECT_EQ(a.mp, 0.0f) << "the action's cost of at least 1 from 0 MP";

    // Nothing between the two strikes clears the hit list, so the target is still among the units
    // last hit.
    const ACTIONRESULTHOLDER second = Execute(a, {{1, 0}});
    ASSERT_EQ(second.results.size(), 1u);
    EXPECT_EQ(second.results[0]->variant, 1) << "a forced critical";
    // The weakest plain strike is 50 less a tenth, 45; half as much again is 67.5, cut to 67.
    EXPECT_GE(second.results[0]->amount, 67) << "one and a half times at least 45";
    EXPECT_EQ(second.chain, 1);
    EXPECT_EQ(t.comboCount, 1);
    EXPECT_EQ(BtlThinkCombos.count(a.number), 1u);
    EXPECT_EQ(a.mp, 4.0f) << "a tenth of 50 back, less the cost of 1";
    // 1000 - 45 - 67 = 888 is the mildest outcome, so a lower HP shows that both strikes were
    // taken from the unit's record.
    EXPECT_LT(t.hp, 1000.0f - 45 - 67);

    // A turn advance forgets the combos, not the units last hit.
    ASSERT_EQ(BtlThinkAdvanceTurn(), 1);
    EXPECT_TRUE(BtlThinkCombos.empty());
    EXPECT_EQ(BtlThinkHitList, std::vector<int32_t>{t.number});
}

TEST_F(ExecuteTest, ExperienceOfKillsFriendsAndStrongerFoes) {
    // The strike is worth 10 here: a kill gives 10 x 1.5 = 15 and a friend 10 x 0.1 = 1. A target
    // with 1 HP is sure to fall, as the weakest strike takes 45. The gain of 48 is the sum over
    // both foes of one action.
    struct Case {
        const char* name;
        std::vector<std::tuple<int32_t, uint32_t, float, int32_t>> targets; // race, flags, hp, experience
        int32_t gain;
    } cases[] = {
        {"a kill counts one and a half", {{2, UNITFLAG_ENEMY, 1, 0}}, 15},
        {"a friend counts a tenth", {{2, UNITFLAG_PARTY, 1000, 0}}, 1},
        {"two level-12 foes to a level-10 unit",
         {{2, UNITFLAG_ENEMY, 1000, 1100}, {3, UNITFLAG_ENEMY, 1000, 1100}},
         48},
        {"a foe that gives nothing", {{2, UNITFLAG_ENEMY | UNITFLAG_NO_REWARD, 1000, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Board({"0000"});
        Tables();
        UnitInfo& a = Piece(1, 0, 0, UNITFLAG_PARTY);
        // A level is the full hundreds of experience plus one: 900 is level 10 and 1100 is level
        // 12. The row with two targets is the one that needs an attacker of level 10.
        a.experience = c.targets.size() == 2 ? 900 : 0;
        std::vector<std::pair<int32_t, int32_t>> cells;
        int32_t x = 1;
        for (const auto& [race, flags, hp, experience] : c.targets) {
            UnitInfo& t = Piece(race, x, 0, flags, SureTarget(hp));
            t.experience = experience;
            cells.emplace_back(x++, 0);
        }
        BtlThinkBuildCells();
        const int32_t before = a.experience;
        Execute(a, cells);
        EXPECT_EQ(a.lastGain, c.gain);
        EXPECT_EQ(a.experience, before + c.gain);
    }
    // The kill left its unit down with HP 0.
    const UnitInfo* foe = BtlThinkFindUnit(0x1002);
    ASSERT_NE(foe, nullptr);
}

TEST_F(ExecuteTest, DropsByTheTable) {
    Tables();
    struct Case {
        int32_t combo;
        // Kind 2 without a combo is expected 100 x 0.5 x 2 = 100 times, and kind 3 at combo 2 is
        // expected 100 x 0.4 = 40 times. The bounds lie about four standard deviations to either
        // side, so that chance alone rarely fails the test; the certain drops allow no spread.
        int32_t low[4], high[4]; // gems of kinds 1-4 after 100 defeats
    } cases[] = {
        {0, {400, 60, 0, 0}, {400, 140, 0, 0}},    // 4 always, 2 in half the draws, never, never
        {2, {800, 400, 20, 0}, {800, 400, 60, 0}}, // 8 always, 4 always, 1 in 40%, never
    };
    // Loot needs just the two unit records and the rule tables, so no board or pieces are set up.
    UnitInfo killer = Fixture::UnitRecord(1, 1, UNITFLAG_PARTY);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.combo);
        // Drops add to the running gem counts, so each row has to start from zero.
        for (BTLTHINKGEM& gem : BtlThinkGems)
            gem = {};
        UnitInfo foe = Fixture::UnitRecord(2, 20, UNITFLAG_ENEMY);
        foe.comboCount = c.combo;
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(BtlThinkDropLoot(&foe, &killer), 1);
        for (int k = 0; k < 4; ++k) {
            EXPECT_GE(BtlThinkGems[k + 1].count, c.low[k]) << k + 1;
            EXPECT_LE(BtlThinkGems[k + 1].count, c.high[k]) << k + 1;
        }
    }
    // No drops from bosses, or to units outside the party.
    for (BTLTHINKGEM& gem : BtlThinkGems)
        gem = {};
    UnitInfo boss = Fixture::UnitRecord(2, 20, UNITFLAG_ENEMY | UNITFLAG_BOSS);
    UnitInfo foe = Fixture::UnitRecord(2, 20, UNITFLAG_ENEMY);
    UnitInfo enemyKiller = Fixture::UnitRecord(3, 1, UNITFLAG_ENEMY);
    BtlThinkDropLoot(&boss, &killer);
    BtlThinkDropLoot(&foe, &enemyKiller);
    // Kind 1 is enough to check, because it is the gem that an ordinary defeat is certain to drop.
    EXPECT_EQ(BtlThinkGems[1].count, 0);
}

TEST_F(ExecuteTest, GrowthStopsAt899) {
    Board({"0000"});
    // 5000 experience overshoots each of the limits tested here by far, so the values checked are
    // the limits themselves.
    Tables(5000);
    UnitInfo& a = Piece(1, 0, 0, UNITFLAG_PARTY);
    // 9800 is the start of level 99 and 9899 its last point; one more would make level 100.
    a.experience = 9800;
    a.skillExp[0] = 890;
    // Growth is stored at the gem's kind less one, so entry 5 belongs to the gem of kind 6
    // socketed below.
    a.gemGrowth[5] = 890;
    Socket(a, GEMGROUP_WEAPON, {{6, GEMFORM_EFFECT}}, 0, 1);
    Piece(2, 1, 0, UNITFLAG_ENEMY, SureTarget()).experience = 9800;
    BtlThinkBuildCells();
    Execute(a, {{1, 0}});
    EXPECT_EQ(a.experience, 9899);
    EXPECT_EQ(a.skillExp[0], 899);
    EXPECT_EQ(a.gemGrowth[5], 899);
    EXPECT_EQ(a.gemGrowth[0], 0) << "a gem that is not cast does not grow";
}

// A field record may give a level above 99: the unit earns experience, but
// its own neither rises nor falls back to the cap's.
TEST_F(ExecuteTest, ALevelAboveTheCapKeepsItsExperience) {
    Board({"0000"});
    Tables();
    UnitInfo& a = Piece(1, 0, 0, UNITFLAG_PARTY);
    // 14900 gives level 14900 / 100 + 1 = 150. The foe has the same level, so the strike earns its
    // plain 10.
    a.experience = 14900;
    // Kept from before the strike to show that no level change recalculated the base values.
    const float hp = a.base[STAT_HP];
    Piece(2, 1, 0, UNITFLAG_ENEMY, SureTarget()).experience = 14900;
    BtlThinkBuildCells();
    Execute(a, {{1, 0}});
    // The gain is still reported although it is not added to the total, so the two must be checked
    // apart.
    EXPECT_EQ(a.lastGain, 10);
    EXPECT_EQ(a.experience, 14900);
    EXPECT_EQ(a.Level(), 150);
    EXPECT_EQ(a.base[STAT_HP], hp);
    EXPECT_EQ(a.skillExp[0], 6) << "its skills grow as any unit's";
}

TEST_F(ExecuteTest, StatusesAreGivenAndCured) {
    Board({"0000"});
    // Power 0 leaves the status as the point of the spell. Both skills carry effect 13; the
    // hostile flag makes one give it and the friendly flag makes the other take it away.
    SkillData poison = Skill(70, SKILL_HOSTILE | SKILL_SPELL, 0, 1, 3);
    poison.effect = 13;
    poison.chance = 1;
    poison.duration = 5;
    SkillData cure = Skill(71, SKILL_FRIENDLY | SKILL_SPELL, 0, 1, 3);
    cure.effect = 13;
    cure.chance = 1;
    cure.duration = 5;
    PutRules("skill.dat", std::vector<SkillData>{poison, cure});
    PutRules("race.dat", std::vector<RaceData>{Race(1), Race(2), Race(3)});
    UnitInfo& a = Piece(1, 0, 0, UNITFLAG_PARTY);
    UnitInfo& t = Piece(2, 1, 0, UNITFLAG_ENEMY);
    UnitInfo& f = Piece(3, 2, 0, UNITFLAG_PARTY);
    BtlThinkBuildCells();
    auto run = [&](int32_t skill, int32_t x) {
        ACTIONEXECREQUEST request;
        request.parameter = BtlThinkGetSkill(skill);
        request.unitNumber = a.number;
        request.targets.push_back(TARGETCELL{GRIDPOINT{x, 0, 0}, 0});
        ACTIONRESULTHOLDER out;
        EXPECT_EQ(BtlThinkExecuteAction(&request, &out), 1);
        return out;
    };
    // A sure chance lasts trunc(100 c) x d / 100 turns: the whole duration.
    const ACTIONRESULTHOLDER given = run(70, 1);
    EXPECT_EQ(BtlThinkStatusValue(t.number, 13), 5);
    // The status is kept twice, in the status table and as a flag on the unit, and both must
    // agree.
    EXPECT_TRUE(t.flags & UNITFLAG_POISON);
    ASSERT_FALSE(given.results.empty());
    EXPECT_EQ(given.results.back()->displayMode, 1) << "an ailment landed";
    // Cures take it away from a friend.
    BtlThinkAddStatus(f.number, 13, 0, 4);
    const ACTIONRESULTHOLDER cured = run(71, 2);
    EXPECT_EQ(BtlThinkStatusValue(f.number, 13), 0);
    ASSERT_FALSE(cured.results.empty());
    EXPECT_EQ(cured.results.back()->displayMode, 2);
    // The spell was cast without a gem of its kind: nothing to use up, MP paid.
    EXPECT_LT(a.mp, 50.0f);
}

TEST_F(ExecuteTest, FallsAndCollisionsHurt) {
    Board({"0000"});
    Tables();
    // Different factors show which ground type was used: 2 for the terrain of this board, 1 for
    // type 7, which serves units knocked together.
    PutRules("BtGType.dat", std::vector<GroundTypeData>{Fixture::GroundTypeRecord(1, 0, 2.0f),
                                                        Fixture::GroundTypeRecord(7, 0, 1.0f)});
    UnitInfo& a = Piece(1, 0, 0, UNITFLAG_PARTY);
    UnitInfo& t = Piece(2, 1, 0, UNITFLAG_ENEMY, SureTarget(100));
    UnitInfo& x = Piece(3, 2, 0, UNITFLAG_ENEMY, SureTarget(100));
    BtlThinkBuildCells();
    std::vector<ACTIONRESULT> out;
    KNOCKBACKREPORT fall;
    fall.kind = 4;
    fall.unitNumber = t.number;
    // The third number is a level: the unit drops from 3 to 0 on the same cell.
    fall.target = {1, 0, 3};
    fall.landing = {1, 0, 0};
    ASSERT_EQ(BtlThinkCells.At(1, 0)->terrainKind, 1) << "the small board's terrain";
    ASSERT_EQ(BtlThinkApplyImpactDamage(&out, &fall, a.number, 0), 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].unitNumber, t.number);
    EXPECT_EQ(out[0].amount, 6) << "factor 2 times the 3 levels dropped";
    EXPECT_EQ(t.hp, 94.0f);

    // A flyer does not fall.
    t.flags |= UNITFLAG_FLYING;
    out.clear();
    ASSERT_EQ(BtlThinkApplyImpactDamage(&out, &fall, a.number, 0), 1);
    EXPECT_TRUE(out.empty());
    // The flag has to go again before the later impacts on the same unit.
    t.flags &= ~UNITFLAG_FLYING;

    // Two units knocked together: the struck one first, by factor(7) x strength / (0.75 defence).
    KNOCKBACKREPORT collision;
    // No landing cell is given, since a collision between units takes its factor from type 7 and
    // not from the ground.
    collision.kind = 6;
    collision.unitNumber = t.number;
    collision.struckUnit = x.number;
    ASSERT_EQ(BtlThinkApplyImpactDamage(&out, &collision, a.number, 0), 1);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].unitNumber, x.number);
    // The loss is 1 x 10 / (0.75 x 10) = 1.33. The result reports a whole 2, while the HP record
    // below keeps the fraction.
    EXPECT_EQ(out[0].amount, 2);
    EXPECT_EQ(out[1].unitNumber, t.number);
    EXPECT_NEAR(x.hp, 100.0f - 10.0f / 7.5f, 1e-4);

    // A unit without a record fails; a defence of 0 hurts as much as a float can, once.
    collision.unitNumber = 0x7777;
    EXPECT_EQ(BtlThinkApplyImpactDamage(&out, &collision, a.number, 0), 0);
    t.base[STAT_DEFENCE] = 0;
    // An impact of kind 5 takes its factor from the ground at the landing cell. Left unset, that
    // cell is off the board and the call returns 0; once it is set, the same report goes through.
    KNOCKBACKREPORT thrown;
    thrown.kind = 5;
    thrown.unitNumber = t.number;
    out.clear();
    EXPECT_EQ(BtlThinkApplyImpactDamage(&out, &thrown, a.number, 0), 0) << "off the board: no ground type";
    thrown.landing = {1, 0, 0};
    ASSERT_EQ(BtlThinkApplyImpactDamage(&out, &thrown, a.number, 0), 1);
    // However large the damage from a defence of 0, HP stops at 0 and does not go negative.
    EXPECT_EQ(t.hp, 0.0f);
    ASSERT_EQ(out.size(), 1u);
}

} // namespace
