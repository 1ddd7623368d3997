// The action area and aim on the harness board: the actor's own cell, a rise
// that stops a straight shot, a unit in the way, an arc over a wall, a thrown
// skill's fall beyond its target and the rules layer's choice of cells.
#include "tests/battle/core/ActionFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>

#include "battle/core/UnitCommand.h"

namespace {

using Harness::Unit;

// Column 4 (x -5 to 0) stands two levels high; columns 3 and 5 slope to it.
float Rise(float x) {
    // The pieces meet at the same height, so the ground has no step: -5 gives 5 from either side
    // and 5 gives 0. Halfway up each slope, at -7.5 and at 2.5, the height is 2.5.
    if (x <= -10 || x >= 5) return 0;
    if (x < -5) return x + 10;
    if (x > 0) return 5 - x;
    return 5;
}

// Drops a point's fraction so that the tests can compare whole cells, where the exact sample along
// a path would be too fine a thing to pin down.
GRIDPOINT CellOf(const FloatTriple& p) {
    return GRIDPOINT::FromFloats(p);
}

// Ann is the actor in both helpers, so a test must call Begin with her on the board first. The
// helpers read the shared skill at each call; a test changes its flags, type, reach or arc height
// and calls again to see the difference.
class ActionAreaTest : public ActionFixture {
  protected:
    // Builds a fresh command record and plan around the skill for each call, so nothing carries
    // over from an earlier aim. The results land in ground, cells and chosen; hits and points stay
    // as the last Area call left them.
    bool Aim(const GRIDPOINT& target) {
        UNITCTRL record;
        record.unitNumber = Named("Ann")->GetUnitNumber();
        PLANNEDACTION plan;
        plan.parameter = skill.Get();
        return ChooseAim(B(), Named("Ann"), &record, &plan, target, &ground, &cells, chosen);
    }
    // Traces from Ann's own cell to the target and leaves the outcome in points, hits and
    // direction. Tests call it twice and expect the second outcome alone, so ComputeActionArea has
    // to replace what the vectors held.
    void Area(const GRIDPOINT& target) {
        ComputeActionArea(B(), Named("Ann"), nullptr, skill.Get(), Named("Ann")->GetCell(), target, &points,
                          &hits, &direction);
    }

    FakeSkill skill;
    // A NaN in x means that the aim gave no ground point, so the tests check it before they
    // compare coordinates.
    D3DXVECTOR3 ground;
    std::vector<GRIDPOINT> cells;
    float chosen[3];
    std::vector<FloatTriple> points;
    std::vector<AREAHIT> hits;
    D3DXVECTOR3 direction;
};

// With no distance between actor and target there is no direction to normalize, so NaN stands for
// "none". The aim still succeeds and names the one cell.
TEST_F(ActionAreaTest, ATargetOnTheActorsCellIsThePointAlone) {
    Begin({Unit(3, "Ann", 2, 4)});
    Area({2, 4, 0});
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(CellOf(points[0]).x, 2);
    EXPECT_TRUE(hits.empty());
    EXPECT_TRUE(std::isnan(direction.x));
    ASSERT_TRUE(Aim({2, 4, 0}));
    EXPECT_TRUE(std::isnan(ground.x));
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].x, 2);
}

TEST_F(ActionAreaTest, ARiseStopsAStraightShotAndTheGroundPointLiesOnIt) {
    Begin({Unit(3, "Ann", 1, 4)}, Rise);
    Area({7, 4, 0});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].side, -1);
    EXPECT_EQ(hits[0].sample.unit, nullptr);
    const GRIDPOINT stop = CellOf(hits[0].sample.point);
    // Column 3 is the slope and column 4 the top, so the shot from column 1 may meet the ground in
    // either. Both lie before the target in column 7, hence side -1.
    EXPECT_TRUE(stop.x == 3 || stop.x == 4) << stop.x;
    EXPECT_FALSE(std::isnan(direction.x));

    ASSERT_TRUE(Aim({7, 4, 0}));
    ASSERT_FALSE(std::isnan(ground.x)); // category 5, within reach
    // The hit is in grid coordinates and the ground point in world coordinates, so the hit is
    // converted before the two are compared. chosen stays in grid units and is compared with the
    // hit directly.
    const D3DXVECTOR3 expected = B()->grid.GridToWorld3D(hits[0].sample.point, 0);
    EXPECT_NEAR(ground.x, expected.x, 1e-3f);
    EXPECT_NEAR(ground.y, expected.y, 1e-3f);
    EXPECT_NEAR(chosen[0], hits[0].sample.point.x, 1e-4f);

    // The target is six cells away and the stop at least two, so a reach of 1 covers neither. The
    // aim itself still returns true.
    skill.reach = 1; // out of reach: no ground point
    ASSERT_TRUE(Aim({7, 4, 0}));
    EXPECT_TRUE(std::isnan(ground.x));
}

TEST_F(ActionAreaTest, AUnitInThePathIsRecordedAndTheShotGoesOn) {
    Begin({Unit(3, "Ann", 1, 4), Unit(4, "Orc", 3, 4, UNITFLAG_ENEMY), Unit(5, "Imp", 6, 4, UNITFLAG_ENEMY)});
    Area({6, 4, 0});
    ASSERT_GE(hits.size(), 2u);
    EXPECT_EQ(hits[0].sample.unit, Named("Orc"));
    EXPECT_EQ(hits[0].side, -1);
    // Imp is looked up by unit, not by index, because the list may hold more than two hits. Its
    // side is 0, at the target, while Orc's is -1, before it.
    const auto imp = std::find_if(hits.begin(), hits.end(),
                                  [&](const AREAHIT& h) { return h.sample.unit == Named("Imp"); });
    ASSERT_NE(imp, hits.end());
    EXPECT_EQ(imp->side, 0);

    ASSERT_TRUE(Aim({6, 4, 0}));
    EXPECT_TRUE(std::isnan(ground.x)); // category 0 has a unit
    ASSERT_EQ(cells.size(), 1u);       // without skill flag 0x80: the first candidate
    EXPECT_EQ(cells[0].x, 3);
    // With the flag the aim keeps both candidates in path order: Orc's column 3, then Imp's column
    // 6.
    skill.flags = 0x80;
    ASSERT_TRUE(Aim({6, 4, 0}));
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[1].x, 6);

    // The replaced rules entry adds a cell and then refuses. The aim must pass the refusal on and
    // must not let the added cell through.
    BattleSeam.BtlThinkAimCells = [](std::vector<GRIDPOINT>* out, int32_t, const SkillData*, int32_t, int32_t,
                                     const std::vector<GRIDPOINT>*) {
        out->push_back({0, 0, 0});
        return false;
    };
    EXPECT_FALSE(Aim({6, 4, 0}));
    EXPECT_TRUE(cells.empty());
}

TEST_F(ActionAreaTest, AnArcClearsAWallWithinSixTries) {
    Begin({Unit(3, "Ann", 1, 4), Unit(5, "Imp", 7, 4, UNITFLAG_ENEMY)}, Rise);
    skill.flags = 0x20;
    skill.arcHeight = 0; // the lowest arc meets the wall
    Area({7, 4, 0});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].side, -1);
    // The area's first point follows the hit, not the requested target: the blocked arc ends on
    // the wall, and the one that clears it ends in column 7.
    EXPECT_EQ(CellOf(points[0]).x, CellOf(hits[0].sample.point).x);

    skill.arcHeight = 3;
    Area({7, 4, 0});
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].side, 0);
    EXPECT_EQ(hits[0].sample.unit, Named("Imp"));
    EXPECT_EQ(CellOf(points[0]).x, 7);
}

TEST_F(ActionAreaTest, AThrownSkillFallsOneLevelWithinOneLengthBeyondItsTarget) {
    Begin({Unit(3, "Ann", 1, 4)});
    skill.type = 5;
    // The query and samples are made by hand so that the check runs without a trace. The target is
    // halfway along a path of length 4, which is why ratio is 4 / 2 = 2.
    ACTIONQUERY query;
    query.skill = skill.Get();
    query.launch = {0, 0, 0};
    query.target = {2, 0, 0};
    query.targetDistance = 2;
    query.endDistance = 4;
    query.ratio = 2;
    // Samples every half cell; a unit band at -1 just past the target.
    std::vector<SEGMENTSAMPLE> samples;
    for (int i = 0; i <= 8; ++i) {
        SEGMENTSAMPLE s{};
        s.point = {0.5f * static_cast<float>(i), 0, -5};
        s.fraction = static_cast<float>(i) / 8;
        s.distance = s.fraction * 4;
        // Objects at -5 and clearance at 100 keep the rest of the path open, and the unit pointer
        // is null from the braces, so the unit set below is the one meant to be met.
        s.clearance = s.unitTop = 100;
        s.objectBottom = s.objectTop = -5;
        s.firstPiece = nullptr;
        s.at = GRIDPOINT::FromFloats(s.point);
        samples.push_back(s);
    }
    // Sample 6 lies at x 3 with distance 0.75 * 4 = 3, one past the target's 2. Its narrow band is
    // met by a path that has come down to about -1, not by one still near 0.
    samples[6].unit = Named("Ann");
    samples[6].unitBottom = -1.1f;
    samples[6].unitTop = -0.9f;
    std::vector<AREAHIT> out;
    EXPECT_TRUE(TrajectoryCheck(samples, &out, query, 1.0f, true, false));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].side, 1);
    EXPECT_NEAR(out[0].level, -1.0f, 1e-4f); // at 1 + 1 / 2 of the target distance

    // The query is not rebuilt; it sees the new type through the skill pointer it already holds.
    // Either no hit or a hit without a unit will do, since the point is that Ann's band is missed.
    skill.type = 0; // a plain shot stays high there
    out.clear();
    TrajectoryCheck(samples, &out, query, 1.0f, true, false);
    EXPECT_TRUE(out.empty() || out[0].sample.unit == nullptr);
}

TEST_F(ActionAreaTest, SegmentsOfNoLengthHaveFourSamplesAndEndlessOnesTheStartAlone) {
    Begin({Unit(3, "Ann", 1, 4)});
    std::vector<SEGMENTSAMPLE> samples;
    // Equal ends give a length of 0, which must neither divide by zero nor return an empty trace.
    const SEGMENTQUERY query(B(), {2, 2, 0}, {2, 2, 0}, true, false, true);
    Battle_CellsAlongSegment(B(), &samples, query);
    EXPECT_EQ(samples.size(), 4u);
    // A NaN or infinite length cannot give a sample count, because converting such a float to an
    // integer is undefined in C++. The vector is reused, so a size of 1 also shows that the
    // earlier samples were dropped.
    const SEGMENTQUERY endless(B(), {2, 2, 0}, {NAN, 2, 0}, false, false, true);
    Battle_CellsAlongSegment(B(), &samples, endless);
    ASSERT_EQ(samples.size(), 1u); // the start alone
    EXPECT_FLOAT_EQ(samples[0].point.x, 2.0f);
    const SEGMENTQUERY far(B(), {2, 2, 0}, {INFINITY, 2, 0}, false, false, true);
    Battle_CellsAlongSegment(B(), &samples, far);
    EXPECT_EQ(samples.size(), 1u);
}

TEST_F(ActionAreaTest, EverySampleHoldsWhatItsPointAloneGives) {
    // The trace reads each cell once and the units once; every sample must
    // still carry what the grid and the registry give its own point.
    Begin({Unit(3, "Ann", 1, 4), Unit(4, "Orc", 3, 4, UNITFLAG_ENEMY), Unit(5, "Imp", 6, 5, UNITFLAG_ENEMY)},
          Rise);
    GRIDSYS& grid = B()->grid;
    // The ends are mostly fractional, so the segments cross cells at a slant instead of running
    // through their centres. The last one starts at a negative x.
    const FloatTriple ends[][2] = {
        {{1, 4, 0}, {9.3f, 4.2f, 0}}, {{1, 4, 0}, {7.6f, 6.1f, 0}}, {{-1.5f, 3, 0}, {8, 5.5f, 0}}};
    for (const auto& end : ends) {
        const SEGMENTQUERY query(B(), end[0], end[1], true, false, true);
        std::vector<SEGMENTSAMPLE> samples;
        Battle_CellsAlongSegment(B(), &samples, query);
        ASSERT_GT(samples.size(), 20u);
        // Counts samples that carry a unit, so that the unit comparison cannot pass merely because
        // each trace missed everyone.
        int onUnits = 0;
        for (const SEGMENTSAMPLE& s : samples) {
            SCOPED_TRACE(testing::Message() << s.point.x << " " << s.point.z);
            const float level = grid.LevelAt({s.point.x, s.point.z, 0}, true);
            EXPECT_EQ(s.point.level, level);
            const GRIDPOINT at = CellOf(s.point);
            EXPECT_EQ(s.at.x, at.x);
            EXPECT_EQ(s.at.z, at.z);
            EXPECT_EQ(s.at.level, level);
            EXPECT_EQ(s.cell, grid.GetCell(at));
            BTLUNIT* near = B()->FindUnitNearPosition(s.point, UNITFILTER(UNITFILTER_ALIVE), 0);
            const bool ignored =
                std::find(query.ignore.begin(), query.ignore.end(), near) != query.ignore.end();
            // The expected unit is dropped when the query ignores it or when it stands in another
            // cell. Orc at (3, 4), for example, counts just for samples whose own cell is (3, 4).
            if (near && (ignored || near->GetCell().x != at.x || near->GetCell().z != at.z)) near = nullptr;
            EXPECT_EQ(s.unit, near);
            onUnits += s.unit != nullptr;
        }
        EXPECT_GT(onUnits, 0);
    }
    // Random segments over the board, its margin and beyond: the levels keep
    // LevelAt's bits and the fractions and distances their plain sums.
    std::mt19937 random(38);
    std::uniform_real_distribution<float> along(-3.0f, 12.0f);
    for (int trial = 0; trial < 60; ++trial) {
        // Braced initializers are evaluated from left to right, so the draws are taken in a fixed
        // order and the seed gives the same segments again with the same standard library.
        const FloatTriple from{along(random), along(random), 0}, to{along(random), along(random), 0};
        const SEGMENTQUERY query(B(), from, to, false, false, trial % 2 == 0);
        std::vector<SEGMENTSAMPLE> samples;
        Battle_CellsAlongSegment(B(), &samples, query);
        const float length = std::hypot(to.x - from.x, to.z - from.z);
        // n is the number of intervals, so the last sample has fraction n / n = 1. A trace of one
        // sample would make it 0 / 0, and the NaN would fail the comparison below.
        const int32_t n = static_cast<int32_t>(samples.size()) - 1;
        for (int32_t i = 0; i <= n; ++i) {
            const SEGMENTSAMPLE& s = samples[static_cast<size_t>(i)];
            const float fraction = static_cast<float>(i) / static_cast<float>(n);
            const float level = grid.LevelAt({s.point.x, s.point.z, 0}, true);
            ASSERT_EQ(std::memcmp(&s.point.level, &level, sizeof level), 0) << trial << " " << i;
            ASSERT_EQ(s.fraction, fraction);
            // Exact equality is intended: the distance has to be the product of fraction and
            // length, since a running sum would drift in the last bits.
            ASSERT_EQ(s.distance, fraction * length);
            ASSERT_EQ(s.cell, grid.GetCell(CellOf(s.point)));
        }
    }
}

// Unlike ==, this tells 0 from -0 and accepts two NaNs with the same bits.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every field of two samples, bit for bit.
bool SameSample(const SEGMENTSAMPLE& a, const SEGMENTSAMPLE& b) {
    // The two arrays must list the same fields in the same order. A float added to SEGMENTSAMPLE
    // goes unchecked until it is added to both.
    const float fa[] = {a.point.x, a.point.z,   a.point.level, a.objectBottom, a.objectTop, a.unitBottom,
                        a.unitTop, a.clearance, a.fraction,    a.distance,     a.at.level};
    const float fb[] = {b.point.x, b.point.z,   b.point.level, b.objectBottom, b.objectTop, b.unitBottom,
                        b.unitTop, b.clearance, b.fraction,    b.distance,     b.at.level};
    for (size_t i = 0; i < std::size(fa); ++i)
        if (!SameBits(fa[i], fb[i])) return false;
    return a.manhattan == b.manhattan && a.raising == b.raising && a.unit == b.unit &&
           a.firstPiece == b.firstPiece && a.cell == b.cell && a.blocking == b.blocking && a.at.x == b.at.x &&
           a.at.z == b.at.z;
}

TEST_F(ActionAreaTest, TheAimReadsItsTraceAsAFullReadWouldAsFarAsItsTriesWalk) {
    // The tries read the trace's ground only up to where each has ended:
    // every sample they read, and every one a hit carries, must match the
    // same trace read in full.
    Begin({Unit(3, "Ann", 1, 4), Unit(4, "Orc", 3, 4, UNITFLAG_ENEMY), Unit(5, "Imp", 6, 5, UNITFLAG_ENEMY),
           Unit(6, "Elf", 8, 2, UNITFLAG_ENEMY)},
          Rise);
    // Straight and arcing shots, each with type 0 and type 5. 0x428 contains the 0x20 bit, so that
    // row arcs too, with two more flags set.
    const struct {
        uint32_t flags;
        int32_t type;
        float arcHeight;
    } skills[] = {{0, 0, 0},     {0x20, 0, 0}, {0x20, 0, 1}, {0x20, 0, 3},
                  {0x428, 0, 2}, {0, 5, 0},    {0x20, 5, 2}};
    // A reference to the battle's own work area, which each Area call fills anew, so it has to be
    // read before the next call.
    const ACTIONAREAWORK& work = B()->areaWork;
    bool stoppedShort = false;
    for (const auto& kind : skills) {
        skill.flags = kind.flags;
        skill.type = kind.type;
        skill.arcHeight = kind.arcHeight;
        for (int32_t z = -1; z <= 8; ++z)
            for (int32_t x = -1; x <= 10; ++x) {
                SCOPED_TRACE(testing::Message() << "flags " << kind.flags << " type " << kind.type << " arc "
                                                << kind.arcHeight << " target " << x << " " << z);
                Area({x, z, 0});
                if (work.samples.empty()) continue;
                std::vector<SEGMENTSAMPLE> full;
                // Traces the same query again in full as the reference. The sizes must agree even
                // if the aim read just a part, because samplesRead alone marks how far the entries
                // are valid.
                Battle_CellsAlongSegment(B(), &full, work.query);
                ASSERT_EQ(full.size(), work.samples.size());
                ASSERT_GE(work.samplesRead, 1u);
                ASSERT_LE(work.samplesRead, full.size());
                stoppedShort = stoppedShort || work.samplesRead < full.size();
                for (size_t i = 0; i < work.samplesRead; ++i)
                    ASSERT_TRUE(SameSample(work.samples[i], full[i])) << "sample " << i;
                for (const AREAHIT& hit : hits) {
                    // A hit carries a copy of its sample and no index, so its origin is found by
                    // the fraction, which differs from sample to sample. The index must lie below
                    // samplesRead, or the hit was built from an entry not yet read.
                    const auto same = std::find_if(full.begin(), full.end(), [&](const SEGMENTSAMPLE& f) {
                        return SameBits(f.fraction, hit.sample.fraction);
                    });
                    ASSERT_NE(same, full.end());
                    EXPECT_LT(static_cast<size_t>(same - full.begin()), work.samplesRead);
                    EXPECT_TRUE(SameSample(hit.sample, *same));
                }
            }
    }
    // Without one trace that ended early, the loops above would have compared full reads with full
    // reads and shown nothing about partial ones.
    EXPECT_TRUE(stoppedShort);
}

} // namespace
