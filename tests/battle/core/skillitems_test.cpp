/*
 * Checks how skill animations and effects turn markers and effect records into hit times, requests
 * and movement paths. A test starts a four-unit battle through the fixture's Units, gives the
 * attacker markers, a race or records, then builds an item directly or through QueueActionEffect.
 * The items write their hits into the timing of the shared context, and the assertions read them
 * back there, along with the item's own path, targets and request map. Units has to run first,
 * since it sets the attacker and the battle pointer.
 */
#include "battle/core/SkillItems.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "battle/core/SequenceContext.h"
#include "battle/core/SkillTiming.h"
#include "battle/core/TimelineItems.h"
#include "battle/core/UnitRecords.h"
#include "engine/core/Random.h"
#include "tests/battle/core/ActionFixture.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// An animation object with markers of our own.
class FakeVisual : public ANIMATEOBJECT {
  public:
    FakeVisual() : ANIMATEOBJECT(nullptr) {}
    // Whatever animation is asked for lasts 2.0 by default, so an item started at 1.0 ends at 3.0.
    double GetAnimeLength(const ANIMEID&) override { return length; }
    double GetAnimeLength(const char*) override { return length; }
    void GetAnimeMarkers(const ANIMEID&, const int32_t wanted[8], std::vector<ANIMEMARKER>* out) override {
        ++asked;
        out->clear();
        // Matches keep the order of the list, not of time, so sorting is left to the code under
        // test.
        for (const ANIMEMARKER& m : markers)
            if (std::find(wanted, wanted + 8, m.marker) != wanted + 8) out->push_back(m);
    }
    double length = 2.0;
    std::vector<ANIMEMARKER> markers;
    int asked = 0;
};

class SkillItemTest : public ActionFixture {
  protected:
    // The effect table is written and reloaded before the battle starts, so its records are in
    // place from the beginning. A failed write ends only this helper, as ASSERT_TRUE returns from
    // the function it stands in; ann then stays null.
    void Units(std::vector<Battle::BTEFFECT_RECORD> records = {}) {
        ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "BtEffect.dat", Fixture::KdbImage(records)));
        Fixture::ReloadBattleTables();
        Begin({Harness::Unit(3, "Ann", 1, 4), Harness::Unit(3, "Bo", 5, 4, UNITFLAG_ENEMY),
               Harness::Unit(3, "Cy", 6, 3, UNITFLAG_ENEMY), Harness::Unit(3, "Di", 8, 4, UNITFLAG_ENEMY)});
        ann = static_cast<Fixture::FakeUnit*>(Named("Ann"));
        context.battle = B();
    }
    std::vector<EFFECTPOINT> Targets(std::initializer_list<const char*> names) {
        std::vector<EFFECTPOINT> out;
        for (const char* n : names)
            out.push_back(EFFECTPOINT::On(Named(n)));
        return out;
    }
    static int Effects(const ANIMEQUEUE& q) {
        int n = 0;
        for (ANIMEITEM* i : q.items)
            n += i->kind == ANIMEKIND_EFFECT;
        return n;
    }

    Fixture::FakeUnit* ann = nullptr;
    SEQUENCECONTEXT context;
    FakeVisual visual;
};

TEST_F(SkillItemTest, TheSkillAnimeTimesItsHitsFromMarkersOneToThree) {
    Units();
    ann->visual = &visual;
    struct Case {
        const char* name;
        std::vector<ANIMEMARKER> markers;
        std::vector<double> hits;
    } cases[] = {
        {"markers 1 and 3", {{1, 0.2}, {3, 0.5}, {4, 0.7}}, {1.2, 1.5}},
        {"no markers: all at the anime end", {{5, 0.1}}, {3.0}},
        {"three markers", {{2, 0.3}, {1, 0.1}, {3, 0.9}}, {1.1, 1.3, 1.9}},
    };
    // The timing is not reset between rows, so each new item must drop the hits of the one before:
    // the second row expects only 3.0 (start 1.0 plus length 2.0) after a row that left 1.2 and
    // 1.5.
    for (const Case& c : cases) {
        visual.markers = c.markers;
        SKILLANIMEITEM item(ann, {}, &context.timing, nullptr, nullptr, ANIMEID::FromName("HIT"), 0, false,
                            1.0);
        std::vector<double> hits;
        // The hits are ordered by time, so the third row, listed as markers 2, 1, 3, reads back as
        // 1.1, 1.3, 1.9.
        for (const auto& [t, hit] : context.timing.hits) {
            hits.push_back(t);
            EXPECT_TRUE(hit.sound) << c.name;
        }
        ASSERT_EQ(hits.size(), c.hits.size()) << c.name;
        for (size_t i = 0; i < hits.size(); ++i)
            EXPECT_NEAR(hits[i], c.hits[i], 1e-9) << c.name;
        EXPECT_EQ(item.option, 4);
        EXPECT_DOUBLE_EQ(context.timing.start, 1.0);
    }
    // Marker numbers past 7 are no mask bit and are passed over.
    visual.markers = {{1, 0.2}};
    SKILLANIMEITEM item(ann, {}, &context.timing, nullptr, nullptr, ANIMEID::FromName("HIT"), 0, false, 0.0);
    const int asked = visual.asked;
    EXPECT_EQ(item.Markers({1, 9, 40}).size(), 1u);
    // With 9 and 40 dropped, this is the same request as the one above, so two calls ask the
    // object once.
    EXPECT_EQ(item.Markers({1}).size(), 1u);
    EXPECT_EQ(visual.asked, asked + 1) << "the second ask is cached";
}

TEST_F(SkillItemTest, AContinuedSkillMovesItsFirstHitOntoTheStart) {
    Units();
    ann->visual = &visual;
    visual.markers = {{1, 0.4}, {2, 0.6}};
    ann->animeLength = 2.0;
    // The given start 3.0 is where the first hit must fall. Marker 1 lies 0.4 into the anime, so
    // the item starts at 3.0 - 0.4 = 2.6, ends 2.0 later at 4.6, and marker 2 hits at 2.6 + 0.6 =
    // 3.2.
    SKILLANIMEITEM item(ann, {}, &context.timing, nullptr, nullptr, ANIMEID::FromName("HIT"), 0.7, true, 3.0);
    const SKILLTIMING& t = context.timing;
    EXPECT_NEAR(item.start, 2.6, 1e-9);
    EXPECT_NEAR(item.end, 4.6, 1e-9);
    EXPECT_NEAR(t.start, 2.6, 1e-9);
    EXPECT_NEAR(t.end, 4.6, 1e-9);
    EXPECT_NEAR(t.firstHit, 3.0, 1e-9);
    EXPECT_NEAR(t.lastHit, 3.2, 1e-9);
    EXPECT_NEAR(t.hits.begin()->first, 3.0, 1e-9);
    EXPECT_DOUBLE_EQ(t.hold, 0.7);
}

TEST_F(SkillItemTest, QueueActionEffectTimesAndPlacesTheRecord) {
    Battle::BTEFFECT_RECORD multi = Fixture::EffectRecord(300, 1);
    multi.duration = 1.0f;
    multi.times[0] = 0.1f;
    multi.times[1] = 0.3f;
    Battle::BTEFFECT_RECORD single = Fixture::EffectRecord(301, 1);
    single.flags = Battle::BTEFFECT_FLAG_SINGLE;
    single.duration = 0.5f;
    // Where command 30000000's variant lands when it wraps in 32 bits.
    Battle::BTEFFECT_RECORD wrapped = Fixture::EffectRecord(-1294767295, 1);
    // Adding 2 to the power 32 to the first id gives 3000200001, above the signed 32-bit limit of
    // 2147483647. That record could be found only if the variant's number were cut to 32 bits.
    Units({wrapped, multi, single});
    context.hitTargets = Targets({"Bo", "Cy", "Di"});
    ANIMEQUEUE q;

    context.timing.Reset();
    context.timing.SetStart(0);
    // The record's two times are added to the start 2.0, giving 2.1 and 2.3. The three targets
    // share them, so there are two hits but three effect items.
    ASSERT_TRUE(QueueActionEffect(&context, &q, ann, 300, 0, 2.0, nullptr, nullptr, nullptr, true, false));
    ASSERT_EQ(context.timing.hits.size(), 2u);
    EXPECT_NEAR(context.timing.hits.begin()->first, 2.1, 1e-6);
    EXPECT_NEAR(context.timing.hits.rbegin()->first, 2.3, 1e-6);
    EXPECT_NEAR(context.timing.lastHit, 2.7, 1e-6);
    EXPECT_NEAR(context.timing.end, 2.7, 1e-6);
    EXPECT_EQ(Effects(q), 3) << "one per hit target";

    ANIMEQUEUE one;
    ASSERT_TRUE(QueueActionEffect(&context, &one, ann, 301, 0, 1.0, nullptr, nullptr, nullptr, false, false));
    ASSERT_EQ(Effects(one), 1);
    EXPECT_EQ(static_cast<ANIMEEFFECTITEM*>(one.items[0])->target.piece, Named("Bo"));
    EXPECT_DOUBLE_EQ(one.items[0]->start, 1.0);

    // An unknown record adds nothing; a command's variant is tried first,
    // and one too large for 32 bits is never tried.
    ANIMEQUEUE none;
    EXPECT_FALSE(QueueActionEffect(&context, &none, ann, 999, 0, 0, nullptr, nullptr, nullptr, false, false));
    EXPECT_TRUE(none.Empty());
    context.results.effectId = 1;
    ANIMEQUEUE variant;
    EXPECT_FALSE(
        QueueActionEffect(&context, &variant, ann, 999, 1000, 0, nullptr, nullptr, nullptr, false, false));
    // The command's variant is out of range, so the lookup falls back to record 301. Finding it at
    // items[0] also shows that the failed call before left the queue empty.
    EXPECT_TRUE(QueueActionEffect(&context, &variant, ann, 301, 30000000, 0, nullptr, nullptr, nullptr, false,
                                  false));
    EXPECT_EQ(static_cast<ANIMEEFFECTITEM*>(variant.items[0])->effectId, 301);
}

TEST_F(SkillItemTest, ThePathAppliesItsEndKeysOutsideAndNothingTwice) {
    Units();
    SKILLEFFECTITEM* item =
        SKILLEFFECTITEM::Create(B(), ann, {}, ANIMEID::FromName("SKILL"), nullptr, nullptr, &context.timing,
                                nullptr, 0.0, 0, GRIDPOINT{-1, -1, 0});
    // Keys set by hand, from time to offset. Between two keys the offset is linear: 1.5 is
    // halfway, so x is (1 + 3) / 2 = 2. Outside them the nearest end key holds.
    item->path = {{1.0, {1, 2, 3}}, {2.0, {3, 4, 5}}};
    struct Case {
        double now;
        FloatTriple offset;
    } cases[] = {{0.5, {1, 2, 3}}, {1.5, {2, 3, 4}}, {2.5, {3, 4, 5}}};
    for (const Case& c : cases) {
        EXPECT_TRUE(item->UpdatePath(c.now));
        EXPECT_FLOAT_EQ(ann->displayOffset.x, c.offset.x) << c.now;
        EXPECT_FLOAT_EQ(ann->displayOffset.z, c.offset.z) << c.now;
        EXPECT_FLOAT_EQ(ann->displayOffset.level, c.offset.level) << c.now;
    }
    const int calls = ann->displayOffsetCalls;
    // The loop has already applied 2.5, so the same time must not reach the unit again.
    item->UpdatePath(2.5);
    EXPECT_EQ(ann->displayOffsetCalls, calls);
    delete item;
}

TEST_F(SkillItemTest, EachVariantLaysItsHitsRequestsAndPath) {
    Battle::BTEFFECT_RECORD lead = Fixture::EffectRecord(143, 1);
    lead.times[0] = 0.05f;
    Units({lead});
    ann->markers = {{1, 0.1}, {2, 0.2}, {3, 0.3}, {4, 0.4}, {5, 0.5}, {6, 0.6}, {6, 0.65}, {7, 0.7}};
    ann->animeLength = 1.0;
    struct Case {
        int32_t race, id;
        size_t hits;     // distinct hit times
        size_t requests; // handed to the road
        size_t own;      // fired by the item
        int32_t path;
        size_t minKeys;
    } cases[] = {
        {1, 10, 3, 0, 0, SKILLPATH_NONE, 1},    {2, 17, 3, 1, 0, SKILLPATH_NONE, 1},
        {2, 18, 3, 1, 0, SKILLPATH_NONE, 1},    {3, 15, 3, 1, 0, SKILLPATH_NONE, 1},
        {3, 18, 2, 1, 0, SKILLPATH_NONE, 1},    {4, 16, 3, 3, 1, SKILLPATH_NONE, 1},
        {4, 17, 1, 0, 2, SKILLPATH_NONE, 1},    {5, 17, 3, 1, 0, SKILLPATH_NONE, 1},
        {5, 18, 4, 0, 1, SKILLPATH_JUMP, 22},   {6, 17, 3, 1, 0, SKILLPATH_NONE, 1},
        {6, 18, 3, 1, 0, SKILLPATH_HOP, 12},    {25, 14, 3, 3, 1, SKILLPATH_NONE, 1},
        {52, 3, 3, 0, 0, SKILLPATH_LEAP, 22},   {59, 3, 3, 0, 0, SKILLPATH_STRIKE, 13},
        {61, 3, 3, 0, 0, SKILLPATH_STRIKE, 13}, {72, 3, 3, 0, 0, SKILLPATH_CIRCLE, 50},
        {84, 3, 3, 0, 0, SKILLPATH_RISE, 22},   {100, 3, 3, 0, 0, SKILLPATH_APPROACH, 13},
    };
    for (const Case& c : cases) {
        // Reseeding for each row keeps its outcome independent of random numbers drawn by earlier
        // rows.
        Rand_SeedFixed(77);
        // The unit gets a plain pointer to this local, so the item is deleted before the pass
        // ends, and the pointer is replaced in the next pass or cleared after the loop.
        RaceInfo race{};
        race.id = c.race;
        ann->race = &race;
        ActionInfo info{};
        info.id = c.id;
        context.timing.Reset();
        std::vector<SKILLREQUEST> requests;
        SKILLEFFECTITEM* item =
            SKILLEFFECTITEM::Create(B(), ann, Targets({"Bo"}), ANIMEID::FromName("SKILL"), nullptr, &info,
                                    &context.timing, &requests, 0.0, 0, GRIDPOINT{5, 4, 0});
        EXPECT_EQ(context.timing.hits.size(), c.hits) << c.race << "/" << c.id;
        EXPECT_EQ(requests.size(), c.requests) << c.race << "/" << c.id;
        size_t own = 0;
        // The map holds a list for each time, so the lists are added up; the map's own size would
        // count times.
        for (const auto& [t, list] : item->requestMap)
            own += list.size();
        EXPECT_EQ(own, c.own) << c.race << "/" << c.id;
        EXPECT_EQ(item->pathKind, c.path) << c.race << "/" << c.id;
        // The path kind is known straight after Create, while the keys are read after this
        // explicit call; minKeys is a lower bound, not an exact count.
        item->BuildPath();
        EXPECT_GE(item->path.size(), c.minKeys) << c.race << "/" << c.id;
        if (c.race == 2 && c.id == 17) {
            EXPECT_NEAR(requests[0].time, 0.05, 1e-6) << "marker 1 less the lead";
        }
        if (c.path == SKILLPATH_JUMP) {
            // Up high on the way to the aim: the middle key of the first arc.
            const FloatTriple top = item->path.lower_bound(0.45)->second;
            EXPECT_GT(top.level, 5.0f);
        }
        delete item;
    }
    ann->race = nullptr;
}

TEST_F(SkillItemTest, TheWidenedBarrageKeepsToTheBoard) {
    Units();
    RaceInfo race{};
    race.id = 4;
    ann->race = &race;
    ann->markers = {{1, 0.1}};
    ActionInfo info{};
    info.id = 16;
    BattleSeam.ActionInfo_GetFlags = [](const ActionInfo*) { return 0x40u; };
    FakeSkill skill;
    skill.reach = 2; // a square of half size 3
    std::vector<SKILLREQUEST> requests;
    SKILLEFFECTITEM* corner =
        SKILLEFFECTITEM::Create(B(), ann, Targets({"Bo"}), ANIMEID::FromName("SKILL"), skill.Get(), &info,
                                &context.timing, &requests, 0.0, 0, GRIDPOINT{0, 0, 0});
    // Only Bo was passed in, yet the item holds ten targets from the square around the aim at (0,
    // 0), which lies partly off the board. Three requests for each make 30, while the hits count
    // distinct times and stay at 3.
    EXPECT_EQ(corner->targets.size(), 10u);
    EXPECT_EQ(requests.size(), 30u);
    EXPECT_EQ(context.timing.hits.size(), 3u);
    delete corner;
    ann->race = nullptr;
}

} // namespace
