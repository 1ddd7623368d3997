// Directions shared by the core and the rules, and the weighing of one skill:
// hit and critical chances by distance and side, the amount with its
// variation, absorbing gems, the finisher's score, and formulas whose
// divisors are 0 staying finite.
#include "tests/battle/units/ThinkFixture.h"

#include <cfloat>
#include <cmath>
#include <set>

#include "battle/core/Direction.h"
#include "battle/units/CellAnswers.h"
#include "battle/units/Gems.h"

namespace {

class EvaluateTest : public ThinkFixture {};

constexpr int32_t kStrike = 10, kBolt = 20, kFinisher = 30, kCurse = 40;

TEST(Directions, OneNumberingAcrossCoreAndRules) {
    struct Row {
        int32_t facing; // 0-3
        int32_t rules;  // 1-4
        int32_t dx, dz; // board step
    } rows[] = {{0, 1, 0, -1}, {1, 2, -1, 0}, {2, 3, 0, 1}, {3, 4, 1, 0}};
    BtlThinkCells = {};
    BtlThinkCells.width = BtlThinkCells.height = 5;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.rules);
        // The facing's world heading, with board z growing toward world -z.
        const float a = Battle_DirAngle(r.facing);
        EXPECT_NEAR(std::cos(a), static_cast<float>(r.dx), 1e-6);
        EXPECT_NEAR(-std::sin(a), static_cast<float>(r.dz), 1e-6);
        int32_t dx = 9, dz = 9;
        ASSERT_TRUE(Battle_DirStep(r.facing, &dx, &dz));
        EXPECT_EQ(dx, r.dx);
        EXPECT_EQ(dz, r.dz);
        EXPECT_EQ(Battle_DirToScript(r.facing), r.rules);
        int32_t nx = -1, nz = -1;
        ASSERT_EQ(BtlThinkNeighbourCell(2, 2, r.rules, &nx, &nz), 1);
        EXPECT_EQ(nx, 2 + r.dx);
        EXPECT_EQ(nz, 2 + r.dz);
        EXPECT_EQ(BtlThinkDirection(2, 2, 2 + 2 * r.dx, 2 + 2 * r.dz), r.rules);
        EXPECT_EQ(BtlThinkOppositeDirection(BtlThinkOppositeDirection(r.rules)), r.rules);
        EXPECT_EQ(BtlThinkDirection(2 + r.dx, 2 + r.dz, 2, 2), BtlThinkOppositeDirection(r.rules));
    }
    // The longer axis wins, z on a tie; the same cell has none; the edge has no neighbour.
    EXPECT_EQ(BtlThinkDirection(0, 0, 3, 1), 4);
    EXPECT_EQ(BtlThinkDirection(0, 0, 2, 2), 3);
    EXPECT_EQ(BtlThinkDirection(1, 1, 1, 1), 0);
    int32_t nx, nz;
    EXPECT_EQ(BtlThinkNeighbourCell(0, 0, 1, &nx, &nz), 0);
    EXPECT_EQ(BtlThinkNeighbourCell(4, 4, 4, &nx, &nz), 0);
    BtlThinkCells = {};
}

TEST(Divide, ZeroDivisorsStayFinite) {
    EXPECT_EQ(BtlThinkDivide(6, 3), 2.0f);
    EXPECT_EQ(BtlThinkDivide(1, 0), FLT_MAX);
    EXPECT_EQ(BtlThinkDivide(-1, 0), -FLT_MAX);
    EXPECT_EQ(BtlThinkDivide(0, 0), 0.0f);
    EXPECT_EQ(BtlThinkDivide(FLT_MAX, 0.5f), FLT_MAX);
    EXPECT_EQ(BtlThinkTrunc(BtlThinkDivide(1, 0)), INT32_MAX);
}

TEST_F(EvaluateTest, HitAndCriticalByDistanceAndSide) {
    Board({"00000"});
    PutRules("skill.dat", std::vector<SkillData>{Skill(kStrike, SKILL_HOSTILE | SKILL_NO_ROUTE, 1, 1, 4)});
    PutRules("race.dat", std::vector<RaceData>{Race(1), Race(2), Race(3), Race(4), Race(5), Race(6)});
    UnitInfo& a = Piece(1, 0, 0, UNITFLAG_PARTY);
    struct Case {
        int32_t x;
        int32_t facing;
        float evasion;
        float hit, critical;
    } cases[] = {
        {1, 2, 10, 0.9f, 0.0f},     // facing the attacker: as it stands
        {1, 4, 10, 0.95f, 0.05f},   // from behind evasion halves
        {1, 1, 10, 0.925f, 0.025f}, // from a side it falls by a quarter
        {1, 2, 0, 1.0f, 0.1f},      // a sure hit is critical one time in ten
        {3, 2, 0, 0.98f, 0.08f},    // each cell beyond the first costs 1%
    };
    int32_t race = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x * 100 + c.facing);
        ThinkStats s;
        s.evasion = c.evasion;
        UnitInfo& t = Piece(race++, c.x, 0, UNITFLAG_ENEMY, s, c.facing);
        BtlThinkBuildCells();
        const auto entries = Evaluate(a, kStrike, c.x, 0);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].target, t.number);
        EXPECT_NEAR(entries[0].hit, c.hit, 1e-5);
        EXPECT_NEAR(entries[0].critical, c.critical, 1e-5);
        battle->RemoveUnit(battle->FindUnit(t.number));
        BtlThinkUnits.erase(t.number);
    }
}

TEST_F(EvaluateTest, AmountVariesWithinATenthAndZeroDivisorsStayInRange) {
    Board({"000"});
    PutRules("skill.dat", std::vector<SkillData>{Skill(kStrike, SKILL_HOSTILE | SKILL_NO_ROUTE, 10, 1, 1),
                                                 Skill(kBolt, SKILL_HOSTILE | SKILL_SPELL, 10, 1, 1)});
    PutRules("race.dat", std::vector<RaceData>{Race(1), Race(2)});
    UnitInfo& a = Piece(1, 0, 0, UNITFLAG_PARTY);
    UnitInfo& t = Piece(2, 1, 0, UNITFLAG_ENEMY, {}, 2);
    BtlThinkBuildCells();
    // W = 5 (half the strength), P = 5 x 10 / 10 = 5, times power 10.
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        const auto e = Evaluate(a, kStrike, 1, 0);
        ASSERT_EQ(e.size(), 1u);
        EXPECT_GE(e[0].amount, 45);
        EXPECT_LE(e[0].amount, 55);
        seen.insert(e[0].amount);
    }
    EXPECT_GT(seen.size(), 5u);

    // Evasion, defence, spell defence and HP of 0: amounts saturate, scores stay within 0..100.
    t.base[STAT_EVASION] = t.base[STAT_DEFENCE] = t.base[STAT_SPELL_DEFENCE] = t.base[STAT_HP] = 0;
    t.hp = 0.5f;
    for (int32_t skill : {kStrike, kBolt}) {
        SCOPED_TRACE(skill);
        const auto e = Evaluate(a, skill, 1, 0);
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].amount, INT32_MAX);
        EXPECT_TRUE(std::isfinite(e[0].hit) && std::isfinite(e[0].critical));
        EXPECT_GE(e[0].score, 0);
        EXPECT_LE(e[0].score, 200);
    }
    // The attacker's hit of 0 against evasion 0 is no hit, not NaN.
    a.base[STAT_HIT] = 0;
    const auto e = Evaluate(a, kStrike, 1, 0);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].hit, 0.0f);
}

TEST_F(EvaluateTest, AbsorbingGemHealsAndTheFinisherIsWorth9999) {
    Board({"000"});
    SkillData bolt = Skill(kBolt, SKILL_HOSTILE | SKILL_SPELL, 10, 1, 1);
    bolt.element = 1;
    SkillData finisher = Skill(kFinisher, SKILL_HOSTILE | SKILL_NO_ROUTE | SKILL_FINISHER, 1, 0, 1);
    SkillData curse = Skill(kCurse, SKILL_HOSTILE | SKILL_SPELL, 1, 1, 1);
    curse.effect = 13;
    curse.chance = 1;
    curse.duration = 3;
    PutRules("skill.dat", std::vector<SkillData>{bolt, finisher, curse});
    PutRules("race.dat", std::vector<RaceData>{Race(1), Race(2)});
    UnitInfo& a = Piece(1, 0, 0, UNITFLAG_PARTY);
    UnitInfo& t = Piece(2, 1, 0, UNITFLAG_ENEMY);
    BtlThinkBuildCells();
    const auto plain = Evaluate(a, kBolt, 1, 0);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_GT(plain[0].amount, 0);
    EXPECT_GT(plain[0].score, 0);

    Socket(t, GEMGROUP_ARMOUR, {{21, GEMFORM_COUNTED}}, 1, 1);
    t.hp = 60;
    const auto absorbed = Evaluate(a, kBolt, 1, 0);
    ASSERT_EQ(absorbed.size(), 1u);
    EXPECT_EQ(absorbed[0].amount, -plain[0].amount);
    // Healing a foe by 40% of its HP: -40, four times over.
    EXPECT_EQ(absorbed[0].score, -160);

    const auto finisher9999 = Evaluate(a, kFinisher, 1, 0);
    ASSERT_EQ(finisher9999.size(), 1u);
    EXPECT_GE(finisher9999[0].score, 9999);

    // A status the foe already holds is worth half; status records carry the duration.
    const auto fresh = Evaluate(a, kCurse, 1, 0);
    ASSERT_EQ(fresh.size(), 1u);
    ASSERT_EQ(fresh[0].statuses.size(), 1u);
    EXPECT_EQ(fresh[0].statuses[0].status, 13);
    EXPECT_EQ(fresh[0].statuses[0].duration, 3);
    BtlThinkStatuses[t.number][13] = 2;
    const auto held = Evaluate(a, kCurse, 1, 0);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_LT(held[0].score, fresh[0].score);
}

TEST_F(EvaluateTest, UsabilityAndTargetChecks) {
    Board({"00000"}, {"...#."});
    SkillData line = Skill(kStrike, SKILL_HOSTILE | SKILL_STRAIGHT, 1, 1, 3);
    SkillData spell = Skill(kBolt, SKILL_HOSTILE | SKILL_SPELL, 1, 2, 3);
    spell.gemKind = 5;
    PutRules("skill.dat", std::vector<SkillData>{line, spell});
    PutRules("race.dat", std::vector<RaceData>{Race(1, {kStrike}), Race(2, {kStrike}), Race(8, {kStrike})});
    UnitInfo& a = Piece(1, 0, 0, UNITFLAG_PARTY);
    UnitInfo& t = Piece(2, 2, 0, UNITFLAG_ENEMY);
    BtlThinkBuildCells();
    // The route check asks the core's dry run: the first end point accepts, a
    // blocked or merely crossed cell refuses, a path that runs out accepts.
    struct PathCase {
        std::vector<BTLTHINKPATHCELL> cells;
        int ok;
    } paths[] = {
        {{{1, 0, false, false}, {2, 0, false, false}}, 0},
        {{{1, 0, true, false}, {2, 0, false, true}}, 1},
        {{{1, 0, false, true}}, 0},
        {{}, 1},
    };
    std::vector<BTLTHINKPATHCELL> path;
    BtlThinkActionPath = [&path](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                 std::vector<BTLTHINKPATHCELL>* cells) {
        *cells = path;
        return true;
    };
    for (const PathCase& c : paths) {
        path = c.cells;
        EXPECT_EQ(BtlThinkCheckSkillTarget(a.number, 0, 0, 2, 0, kStrike, &t), c.ok) << c.cells.size();
    }
    BtlThinkActionPath = nullptr;
    EXPECT_EQ(BtlThinkCheckSkillTarget(a.number, 0, 0, 3, 0, kStrike), 0) << "impassable";
    EXPECT_EQ(BtlThinkCheckSkillTarget(a.number, 0, 0, 4, 0, kStrike), 0) << "out of range";
    EXPECT_EQ(BtlThinkCheckSkillTarget(a.number, 0, 0, 9, 0, kStrike), 0) << "off the board";

    // A party character's skill of a type needs its level; its spell the gem and the bit.
    EXPECT_EQ(BtlThinkCanUseSkill(a.number, kStrike), 1);
    EXPECT_EQ(BtlThinkCanUseSkill(a.number, kBolt), 0);
    Socket(a, GEMGROUP_WEAPON, {{5, GEMFORM_COUNTED}}, 0, 1);
    EXPECT_EQ(BtlThinkCanUseSkill(a.number, kBolt), 1) << "a cast slot is enough";
    a.flags |= UNITFLAG_DEFORMED;
    EXPECT_EQ(BtlThinkCanUseSkill(a.number, kStrike), 0);
    SkillData adjusted;
    EXPECT_EQ(BtlThinkGetUnitSkill(&adjusted, 0x7777, kStrike), nullptr);
}

// The cells an aimed skill strikes: the aimed cell of a single-target skill,
// every candidate of a skill with flag 0x80, nothing without candidates, and
// a refusal for a skill the unit does not have.
TEST_F(EvaluateTest, AimCellsByTheSkillsFlag) {
    Board({"00000"}, {"....."});
    const SkillData one = Skill(kStrike, SKILL_HOSTILE, 1, 1, 3);
    const SkillData all = Skill(kBolt, SKILL_HOSTILE | SKILL_NO_REACTION, 1, 2, 3);
    PutRules("skill.dat", std::vector<SkillData>{one, all});
    PutRules("race.dat", std::vector<RaceData>{Race(1, {kStrike, kBolt})});
    const UnitInfo& a = Piece(1, 0, 0, UNITFLAG_PARTY);
    const std::vector<GRIDPOINT> candidates = {{2, 0, 1.5f}, {3, 0, 0}};
    const std::vector<GRIDPOINT> none;
    struct Case {
        const char* name;
        int32_t skill;
        const std::vector<GRIDPOINT>* candidates;
        bool known;
        std::vector<std::pair<int32_t, int32_t>> cells;
    } cases[] = {
        {"one target", kStrike, &candidates, true, {{2, 0}}},
        {"every candidate", kBolt, &candidates, true, {{2, 0}, {3, 0}}},
        {"no candidates", kStrike, &none, true, {}},
        {"unknown skill", 99, &candidates, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkillData parameter{};
        parameter.id = c.skill;
        std::vector<GRIDPOINT> out;
        EXPECT_EQ(BtlThinkAimCells(&out, a.number, &parameter, 2, 0, c.candidates), c.known);
        std::vector<std::pair<int32_t, int32_t>> cells;
        for (const GRIDPOINT& p : out)
            cells.emplace_back(p.x, p.z);
        EXPECT_EQ(cells, c.cells);
        if (c.skill == kStrike && !out.empty()) {
            EXPECT_FLOAT_EQ(out[0].level, 1.5f);
        }
    }
}

} // namespace
