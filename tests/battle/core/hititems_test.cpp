/*
 * Checks how the results and hit times of one battle action become timed items on an animation
 * queue: effects, pop-ups, shakes, sounds, reactions, knock-backs, removals and voices. A test
 * fills a SEQUENCECONTEXT with results, gives its timing the hits, then calls the HitItems
 * functions and inspects the queue and what they wrote back into the context. The action's data
 * comes from one global struct read through the seam hooks, so a test changes an action by
 * assigning to that struct before the call. Two tests need no battle and call the id and voice
 * choosers directly, and another drives the sync registry alone.
 */
#include "battle/core/HitItems.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "battle/core/MoveItems.h"
#include "battle/core/SequenceContext.h"
#include "battle/core/TimelineItems.h"
#include "tests/battle/core/ActionFixture.h"

namespace {

// Stands in for the action data. The hooks set in SetUp ignore the pointer they receive and read
// the global instance, so Info() serves only as a handle with the right type, and its real layout
// need not match this struct.
struct FakeAction {
    int32_t kind = 1;
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    int32_t pair[2] = {50, 51};
    uint32_t mode = 1;
    std::string sound = "hit01";
};
FakeAction action;
const ActionInfo* Info() {
    return reinterpret_cast<const ActionInfo*>(&action);
}

class HitItemTest : public ActionFixture {
  protected:
    // The order matters: the base creates the folders that the table is written into, the table
    // must be on disk before the reload, and units can be looked up by name only after Begin has
    // made them.
    void SetUp() override {
        ActionFixture::SetUp();
        // The global outlives each test, so flags or modes set by an earlier one are wiped here.
        action = FakeAction{};
        std::vector<Battle::BTEFFECT_RECORD> records;
        // The two ids of the action's pair and the ground effect all get a record, so each effect
        // id these tests expect on the queue has an entry in the table.
        for (int32_t id : {50, 51, HIT_GROUND_EFFECT})
            records.push_back(Fixture::EffectRecord(id, 1));
        ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "BtEffect.dat", Fixture::KdbImage(records)));
        Fixture::ReloadBattleTables();
        Begin({Harness::Unit(3, "Ann", 1, 4), Harness::Unit(3, "Bo", 5, 4, UNITFLAG_ENEMY),
               Harness::Unit(3, "Cy", 6, 3, UNITFLAG_ENEMY), Harness::Unit(3, "Di", 8, 4, UNITFLAG_ENEMY)});
        BattleSeam.ActionInfo_GetKind = [](const ActionInfo*) { return action.kind; };
        BattleSeam.ActionInfo_GetFlags = [](const ActionInfo*) { return action.flags; };
        BattleSeam.ActionInfo_GetFlags2 = [](const ActionInfo*) { return action.flags2; };
        // Masking with 1 keeps any index inside the two-element pair: 0 and 2 give 50, 1 and 3
        // give 51.
        BattleSeam.ActionInfo_GetPair184 = [](const ActionInfo*, int i) { return action.pair[i & 1]; };
        BattleSeam.ActionInfo_GetValue180 = [](const ActionInfo*) { return action.mode; };
        // The view points into the global's own string, so it holds only until that string is next
        // assigned.
        BattleSeam.ActionInfo_GetText192 = [](const ActionInfo*) { return std::string_view(action.sound); };
        context.battle = B();
        context.timing.Reset();
        context.timing.SetStart(0);
        ann = Named("Ann");
    }

    // Adds only the result, not a time. When the unit is struck comes from the hits a test adds to
    // context.timing, so a test needs both. The sort value lets two results differ in more than
    // their unit.
    void Hit(const char* name, int32_t sort = 0) {
        ACTIONRESULT r;
        r.kind = ACTIONRESULT_AMOUNT;
        r.unitNumber = Named(name)->GetUnitNumber();
        r.sort = sort;
        context.results.Add(r);
    }

    // The items of a kind as (time, effect id or count, target piece).
    struct LAID {
        double time;
        int32_t value;
        BTLOBJECT* piece;
    };
    // Keeps queue order, so tests can compare by index. The casts rely on the kind field naming
    // the item's real type; a kind with no branch of its own yields value 0 and no piece.
    std::vector<LAID> Laid(int32_t kind) const {
        std::vector<LAID> out;
        for (ANIMEITEM* i : queue->items) {
            if (i->kind != kind) continue;
            if (kind == ANIMEKIND_EFFECT) {
                auto* e = static_cast<ANIMEEFFECTITEM*>(i);
                out.push_back({e->start, e->effectId, e->target.piece});
            } else if (kind == ANIMEKIND_POPUP0) {
                out.push_back({i->start, static_cast<ANIMEPOPUPITEM*>(i)->count, nullptr});
            } else {
                out.push_back({i->start, 0, nullptr});
            }
        }
        return out;
    }

    SEQUENCECONTEXT context;
    // Held by pointer so that a test can swap in an empty queue between calls while the context,
    // with its results and hit times, carries on.
    std::unique_ptr<ANIMEQUEUE> queue = std::make_unique<ANIMEQUEUE>();
    BTLUNIT* ann = nullptr;
};

// Two groups of two ids come from the pair {50, 51}, with 0 for an unused second slot. Mode 4
// shows why the groups are separate: the first gets 50 alone, the second gets 50 and 51. Modes 0
// and 9 split the pair, 50 to the first group and 51 to the second.
TEST(HitEffectIds, EachModePicksItsIds) {
    const int32_t pair[2] = {50, 51};
    struct Case {
        int32_t mode;
        int32_t g0[2], g1[2];
    } cases[] = {{1, {50, 0}, {50, 0}},  {2, {51, 0}, {51, 0}}, {3, {50, 51}, {50, 51}},
                 {4, {50, 0}, {50, 51}}, {0, {50, 0}, {51, 0}}, {9, {50, 0}, {51, 0}}};
    for (const Case& c : cases) {
        // Left unset on purpose of the check: the function has to write all four slots, the zeros
        // included, for the comparisons below to hold.
        int32_t g0[2], g1[2];
        HitItems_EffectIds(c.mode, pair, g0, g1);
        EXPECT_EQ(g0[0], c.g0[0]) << c.mode;
        EXPECT_EQ(g0[1], c.g0[1]) << c.mode;
        EXPECT_EQ(g1[0], c.g1[0]) << c.mode;
        EXPECT_EQ(g1[1], c.g1[1]) << c.mode;
    }
    int32_t g0[2], g1[2];
    // Mode 5 may pick either id, so the test accepts 50 or 51 and then requires the second slot to
    // be empty.
    HitItems_EffectIds(5, pair, g0, g1);
    EXPECT_TRUE(g0[0] == 50 || g0[0] == 51);
    EXPECT_EQ(g0[1], 0);
}

TEST_F(HitItemTest, EffectModeThreeGivesEveryAnchorBothIdsAtEveryHit) {
    Hit("Bo");
    Hit("Cy", 1);
    // A hit that names no unit applies to each struck unit, here Bo and Cy.
    context.timing.AddHit(1.0);
    context.timing.AddHit(2.0);
    action.mode = 3;
    HitItems_QueueHits(&context, queue.get(), ann, Info(), nullptr);
    // Two units times two hits times two ids makes 8. With mode 1 below there is one id, so the
    // same results and hits give 4.
    EXPECT_EQ(Laid(ANIMEKIND_EFFECT).size(), 8u);
    EXPECT_EQ(context.popupCount, 8);

    queue = std::make_unique<ANIMEQUEUE>();
    action.mode = 1;
    HitItems_QueueHits(&context, queue.get(), ann, Info(), nullptr);
    const auto laid = Laid(ANIMEKIND_EFFECT);
    ASSERT_EQ(laid.size(), 4u);
    for (const LAID& l : laid)
        EXPECT_EQ(l.value, 50);
}

// Separates the two counts: the effect follows the unit named by the hit, while the pop-ups follow
// the number of results. One hit on Bo with three results gives one effect and three pop-ups.
TEST_F(HitItemTest, AHitNamingSomeUnitsShowsOnThemButCountsEveryResult) {
    Hit("Bo");
    Hit("Cy");
    Hit("Di");
    context.timing.AddHit(1.0, Named("Bo"), false);
    FakeSkill skill;
    skill.flags = 1; // one pop-up release per hit result
    HitItems_QueueHits(&context, queue.get(), ann, Info(), skill.Get());
    const auto effects = Laid(ANIMEKIND_EFFECT);
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].piece, Named("Bo"));
    const auto popups = Laid(ANIMEKIND_POPUP0);
    ASSERT_EQ(popups.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Releases are spaced 0.1 apart from the hit at 1.0, so the three start at 1.0, 1.1 and
        // 1.2.
        EXPECT_NEAR(popups[i].time, 1.0 + 0.1 * static_cast<double>(i), 1e-9);
        EXPECT_EQ(popups[i].value, std::numeric_limits<int32_t>::max());
    }
}

// Runs the same two hits on Bo under four values of flags2. 0x1 shakes at both hits for 1.0 each,
// 0x200 shakes only at the later hit for 1.5, and 0x2 with 0x80 drops the sound and the ground
// effect. Without those two bits there is one sound but two ground effects for the two hits.
TEST_F(HitItemTest, ShakesSoundsAndTheGroundEffectFollowTheFlags) {
    Hit("Bo");
    context.timing.AddHit(1.0, Named("Bo"), true);
    context.timing.AddHit(2.0, Named("Bo"), false);
    struct Case {
        uint32_t flags2;
        std::vector<double> shakes;
        std::vector<double> durations;
        size_t sounds;
        size_t ground;
    } cases[] = {
        {0x0, {}, {}, 1, 2},
        {0x1, {1.0, 2.0}, {1.0, 1.0}, 1, 2},
        {0x200, {2.0}, {1.5}, 1, 2},
        {0x2 | 0x80, {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        // A new queue for each case keeps the counts from adding up; the context is shared by all
        // four.
        queue = std::make_unique<ANIMEQUEUE>();
        action.flags2 = c.flags2;
        HitItems_QueueWindows(&context, queue.get(), ann, Info(), D3DXVECTOR3(1, 0, 1));
        HitItems_QueueHits(&context, queue.get(), ann, Info(), nullptr);
        std::vector<double> shakes, durations;
        for (ANIMEITEM* i : queue->items)
            if (i->kind == ANIMEKIND_SHAKE) {
                shakes.push_back(i->start);
                durations.push_back(static_cast<ANIMESHAKEITEM*>(i)->duration);
                EXPECT_EQ(i->end, i->start) << "a shake does not lengthen the queue";
            }
        EXPECT_EQ(shakes, c.shakes) << c.flags2;
        EXPECT_EQ(durations, c.durations) << c.flags2;
        EXPECT_EQ(Laid(ANIMEKIND_SOUND).size(), c.sounds) << c.flags2;
        size_t ground = 0;
        for (const LAID& l : Laid(ANIMEKIND_EFFECT))
            ground += l.value == HIT_GROUND_EFFECT;
        EXPECT_EQ(ground, c.ground) << c.flags2;
    }
    // The windows were queued four times on one context and there is still a single entry. It is
    // the hit at 1.0, the one added with true; the hit at 2.0, added with false, opens none.
    ASSERT_EQ(context.hitWindows.size(), 1u);
    EXPECT_EQ(context.hitWindows[0].first.piece, Named("Bo"));
    EXPECT_DOUBLE_EQ(context.hitWindows[0].second, 1.0);
}

} // namespace

namespace {

// Covers three kinds of result at once: Bo is struck, Cy guards through a miss result, and Di has
// a result but is no longer alive. Cy is hit before Bo, so a reaction tied to the action's first
// hit instead of the unit's own would show up as a wrong start for Bo.
TEST_F(HitItemTest, StruckUnitsReactFromTheirFirstHitAndGuardsTurnToTheActor) {
    Hit("Bo");
    ACTIONRESULT guard;
    guard.kind = ACTIONRESULT_MISS;
    guard.unitNumber = Named("Cy")->GetUnitNumber();
    context.results.Add(guard);
    ACTIONRESULT gone;
    gone.kind = ACTIONRESULT_AMOUNT;
    gone.unitNumber = Named("Di")->GetUnitNumber();
    context.results.Add(gone);
    static_cast<Fixture::FakeUnit*>(Named("Di"))->alive = false;
    SKILLTIMING& t = context.timing;
    t.AddHit(1.0, Named("Cy"), false);
    t.AddHit(1.5, Named("Bo"), false);
    t.SetEnd(2.0);
    // Called once the hits and the end are in, and before queuing, because the reactions are
    // measured against the lateEnd of the finished timing.
    t.FinishTimes(nullptr);
    HitItems_QueueWindows(&context, queue.get(), ann, Info(), D3DXVECTOR3(NAN, 0, 0));
    HitItems_QueueReactions(&context, queue.get(), ann, Info());

    struct SEEN {
        int32_t kind;
        BTLOBJECT* unit;
        double start;
    };
    std::vector<SEEN> seen;
    for (ANIMEITEM* i : queue->items)
        seen.push_back({i->kind, i->unit, i->start});
    // Compares both kind and unit, so an item laid on the wrong unit does not count.
    auto count = [&](int32_t kind, BTLOBJECT* unit) {
        return std::count_if(seen.begin(), seen.end(),
                             [&](const SEEN& s) { return s.kind == kind && s.unit == unit; });
    };
    EXPECT_EQ(count(ANIMEKIND_TRANSITION, Named("Bo")), 1);
    EXPECT_EQ(count(ANIMEKIND_TRANSITION, Named("Cy")), 1);
    EXPECT_EQ(count(ANIMEKIND_TRANSITION, Named("Di")), 0) << "a fallen unit does not react";
    EXPECT_EQ(count(ANIMEKIND_TURN, Named("Cy")), 1) << "the guard turns to the actor";
    EXPECT_EQ(count(ANIMEKIND_TURN, Named("Bo")), 0);
    EXPECT_EQ(count(ANIMEKIND_MARKS, ann), 1);
    for (ANIMEITEM* i : queue->items)
        if (i->kind == ANIMEKIND_TRANSITION) {
            auto* tr = static_cast<ANIMETRANSITIONITEM*>(i);
            const double first = i->unit == Named("Bo") ? 1.5 : 1.0;
            EXPECT_DOUBLE_EQ(i->start, first);
            // The transition's parameter tells the two reactions apart: 0 for the struck unit, 1
            // for the guard.
            EXPECT_EQ(tr->parameter, i->unit == Named("Bo") ? 0 : 1);
            // Both reactions run until 0.01 past lateEnd, whatever their start. Bo begins 0.5
            // later than Cy, so his lasts 0.5 less.
            EXPECT_NEAR(tr->duration, t.lateEnd - first + 0.01, 1e-9);
        }
    // The later of the two hits, at 1.5, plus 0.5 gives a settle time of 2.0.
    EXPECT_NEAR(t.settleTime, 1.5 + 0.5, 1e-9);
}

} // namespace

namespace {

// The kinds are compared as whole vectors, so their order counts as well. With flags 0x11 and a
// combo of 2 the combo adds 16 first, then bit 0 adds 10 and bit 4 adds 29. Some bits also need a
// condition: bit 9 needs the weakened argument and bit 10 needs raceFour.
TEST(HitActorVoices, TheActionsFlagsChooseTheActorsCalls) {
    struct Case {
        const char* name;
        uint32_t flags;
        bool friendly, weakened;
        int32_t combo;
        bool raceFour;
        std::vector<int32_t> kinds;
    } cases[] = {
        {"nothing", 0, false, false, 1, false, {}},
        {"a friendly hit with bit 11", 1u << 11, true, false, 1, false, {24}},
        {"bit 9 needs the weakened flag", 1u << 9, true, false, 1, false, {}},
        {"bit 9 with it", 1u << 9, true, true, 1, false, {24}},
        {"a combo and bits 0 and 4", 0x11, false, false, 2, false, {16, 10, 29}},
        {"bit 10 wants a race-4 unit", 1u << 10, false, false, 1, false, {}},
        {"bit 10 with one, and bit 5", (1u << 10) | 0x20, false, false, 1, true, {30, 29}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitItems_ActorVoices(c.flags, c.friendly, c.weakened, c.combo, c.raceFour, false).kinds,
                  c.kinds)
            << c.name;
    // The last argument gates follow-up A: bit 12 sets it when the argument is true, and the same
    // bit with false leaves it clear.
    const ACTORVOICES v = HitItems_ActorVoices((1u << 12) | (1u << 13) | 0xC0, false, false, 1, false, true);
    EXPECT_TRUE(v.statusFollowUpA && v.statusFollowUpB && v.allyVoice && v.rivalVoice);
    EXPECT_FALSE(HitItems_ActorVoices(1u << 12, false, false, 1, false, false).statusFollowUpA);
}

} // namespace

namespace {

// The cases share one registry and one counter, so their order is part of the test. Map 0 gets id
// 100 at time 1.0, refuses 0.5 and a repeated 1.0, then takes 101 at 2.0. Map 1 spends no id, so
// map 3 receives 102 and the counter ends at 103. A null unit serves as an ordinary key here.
TEST(SyncRegistry, ALaterTimeTakesANewIdAndAMarkerAndReadsKeepTheLatest) {
    SYNCREGISTRY reg;
    ANIMEQUEUE queue;
    int32_t counter = 100;
    BTLUNIT* const none = nullptr;
    const GRIDPOINT cell{2, 3, 0};
    struct Case {
        const char* what;
        int map;
        bool unit;
        double time;
        bool written;
        int32_t id;
    } cases[] = {
        {"a first time", 0, true, 1.0, true, 100},
        {"an earlier time changes nothing", 0, true, 0.5, false, 100},
        {"an equal time changes nothing", 0, true, 1.0, false, 100},
        {"a later time takes the next id", 0, true, 2.0, true, 101},
        {"NaN writes nothing", 2, true, NAN, false, 0},
        {"map 1 keeps the time only", 1, false, 1.5, true, 0},
        {"a cell map with markers", 3, false, 1.5, true, 102},
        {"a unit on a cell map", 1, true, 3.0, false, 0},
    };
    size_t markers = 0;
    for (const Case& c : cases) {
        const bool written = c.unit ? reg.WriteUnit(c.map, none, c.time, &counter, &queue)
                                    : reg.WriteCell(c.map, cell, c.time, &counter, &queue);
        EXPECT_EQ(written, c.written) << c.what;
        const SYNCSLOT* slot = c.unit ? reg.FindUnit(c.map, none) : reg.FindCell(c.map, cell);
        if (c.written) {
            ASSERT_NE(slot, nullptr) << c.what;
            EXPECT_EQ(slot->id, c.id) << c.what;
            if (c.id) {
                // The expected count grows only for a write that yields an id, so the check at the
                // end of the loop also proves that refused writes and map 1 add no marker.
                ASSERT_EQ(queue.markers.size(), ++markers) << c.what;
                EXPECT_EQ(static_cast<ANIMESYNCITEM*>(queue.markers.back())->Id(), c.id) << c.what;
                EXPECT_DOUBLE_EQ(queue.markers.back()->start, c.time) << c.what;
            }
        }
        EXPECT_EQ(queue.markers.size(), markers) << c.what;
    }
    EXPECT_EQ(counter, 103);

    // With no queue given the write still takes an id, 103, and simply lays no marker.
    reg.WriteCell(SYNCREGISTRY::CELL3, SYNCREGISTRY::NoCell(), 0.7, &counter, nullptr);
    SYNCSLOT acc;
    // Reads gather into one slot that keeps the latest time: 0.7 with id 103, then 2.0 with id
    // 101, after which 1.5 and a map without an entry change nothing.
    reg.ReadCell(SYNCREGISTRY::CELL3, SYNCREGISTRY::NoCell(), &acc);
    EXPECT_EQ(acc.id, 103);
    reg.ReadUnit(SYNCREGISTRY::UNIT0, none, &acc); // 2.0 is later than 0.7
    EXPECT_EQ(acc.id, 101);
    reg.ReadCell(SYNCREGISTRY::CELL3, cell, &acc); // 1.5 is earlier than 2.0
    EXPECT_EQ(acc.id, 101);
    reg.ReadUnit(SYNCREGISTRY::UNIT4, none, &acc); // no slot
    EXPECT_DOUBLE_EQ(acc.time, 2.0);
    // NaN never equals itself, so a key that included the third coordinate could not be found
    // again by the lookup below.
    reg.WriteCell(SYNCREGISTRY::CELL5, {2, 3, NAN}, 1.0, &counter, nullptr);
    EXPECT_NE(reg.FindCell(SYNCREGISTRY::CELL5, {2, 3, 0.25f}), nullptr) << "a cell is its column and row";
    SYNCREGISTRY copy = reg;
    reg.Clear();
    EXPECT_TRUE(reg.Empty());
    EXPECT_FALSE(copy.Empty()) << "the visible registry is a copy";
}

// Adds the two watches that compare the units before and after an action, which the defeat, look
// and voice tests depend on.
class HitReactionTest : public HitItemTest {
  protected:
    void SetUp() override {
        HitItemTest::SetUp();
        // The watches are built on a running battle, so they follow the base SetUp. They take the
        // units as they stand now; a test that changes a unit calls Update afterwards to have the
        // change noticed.
        context.setWatch = std::make_unique<UNITSETWATCH>(B(), true);
        context.flagWatch = std::make_unique<UNITFLAGWATCH>(B(), true);
    }
    // Items that break or remove pieces reach the battle when deleted.
    void TearDown() override {
        queue.reset();
        HitItemTest::TearDown();
    }
    // Every item of the battle's director, with its queue.
    std::vector<std::pair<ANIMEQUEUE*, ANIMEITEM*>> Side() const {
        std::vector<std::pair<ANIMEQUEUE*, ANIMEITEM*>> out;
        for (ANIMEQUEUE* q : B()->director.queues)
            for (ANIMEITEM* i : q->items)
                out.emplace_back(q, i);
        return out;
    }
    // A null unit matches items of any unit.
    std::vector<ANIMEITEM*> Items(int32_t kind, BTLOBJECT* unit = nullptr) const {
        std::vector<ANIMEITEM*> out;
        for (ANIMEITEM* i : queue->items)
            if (i->kind == kind && (!unit || i->unit == unit)) out.push_back(i);
        return out;
    }
    static bool Has(const std::vector<VOICECANDIDATE>& list, const BTLUNIT* unit, int32_t kind) {
        return std::find(list.begin(), list.end(), VOICECANDIDATE(unit, kind)) != list.end();
    }
    void KnockInto(bool object);
    const D3DXVECTOR3 noGround{NAN, 0, 0};
};

// Follows one defeat through both places it is shown. The action's queue holds Di's pose from the
// hit at 1.0 with no end of its own, while a side queue of the director carries the removal. A
// sync marker with the same id and time in both queues ties them together.
TEST_F(HitReactionTest, ADefeatedUnitKeepsItsPoseWhileATiedQueueRemovesIt) {
    BTLUNIT* di = Named("Di");
    Hit("Di");
    ACTIONRESULT finish = ActionResult_Mode0(di->GetUnitNumber(), 0);
    context.results.Add(finish);
    static_cast<Fixture::FakeUnit*>(di)->alive = false;
    // Updated after Di has fallen and before the action is queued, so the watches hold the defeat
    // that the voices and the removal are drawn from.
    context.setWatch->Update(nullptr);
    context.flagWatch->Update(nullptr);
    action.flags = 0x100 | 0x1; // the finishing call, and the action has calls
    SKILLTIMING& t = context.timing;
    t.AddHit(1.0, di, false);
    t.SetEnd(2.0);
    t.FinishTimes(nullptr);
    HitItems_QueueAction(&context, queue.get(), ann, Info(), nullptr, noGround);

    const auto poses = Items(ANIMEKIND_TRANSITION, di);
    ASSERT_EQ(poses.size(), 1u);
    EXPECT_DOUBLE_EQ(poses[0]->start, 1.0);
    EXPECT_EQ(poses[0]->end, poses[0]->start) << "the pose does not lengthen the queue";
    EXPECT_TRUE(std::isinf(static_cast<ANIMETRANSITIONITEM*>(poses[0])->duration)) << "held to the end";

    std::vector<ANIMEREACTIONITEM*> removals;
    ANIMEQUEUE* side = nullptr;
    for (auto [q, i] : Side())
        if (i->kind == ANIMEKIND_REACTION) {
            removals.push_back(static_cast<ANIMEREACTIONITEM*>(i));
            // Remembers which queue holds the removal, since its marker supplies the id searched
            // for in the action's queue.
            side = q;
        }
    ASSERT_EQ(removals.size(), 1u) << "one removal, no second defeat item";
    EXPECT_EQ(removals[0]->target, di);
    EXPECT_EQ(removals[0]->mode, 5);
    EXPECT_TRUE(removals[0]->defeat && removals[0]->timing);
    EXPECT_DOUBLE_EQ(removals[0]->start, 1.0);
    ASSERT_EQ(side->markers.size(), 1u);
    const int32_t id = static_cast<ANIMESYNCITEM*>(side->markers[0])->Id();
    EXPECT_GE(id, 100);
    const bool tied = std::any_of(queue->markers.begin(), queue->markers.end(), [&](ANIMEITEM* m) {
        return static_cast<ANIMESYNCITEM*>(m)->Id() == id && m->start == 1.0;
    });
    EXPECT_TRUE(tied) << "the action's queue holds the other marker";
    EXPECT_TRUE(di->IsRemoving());

    EXPECT_TRUE(Has(context.VoicesOf(di)[VOICETIME_SECOND_START], ann, 28));
    EXPECT_TRUE(Has(context.VoicesOf(di)[VOICETIME_LAST_HIT], di, 9)) << "the defeat voice";
    EXPECT_TRUE(Has(context.stageVoices[VOICETIME_END], ann, 3)) << "an opposed unit went";
    EXPECT_TRUE(Has(context.stageVoices[VOICETIME_END], ann, 7)) << "a hostile unit went";
    EXPECT_DOUBLE_EQ(context.summary.firstHit, 1.0);
    EXPECT_DOUBLE_EQ(context.summary.end, 2.0);
}

// A knock of Bo from (5, 4) toward (7, 4) into a broken crate on (6, 4), or
// into the unit Cy.
void HitReactionTest::KnockInto(bool object) {
    // Both tests share this body; object chooses the crate, otherwise Cy is struck. The crate is
    // added in either case but is broken, and named by the record, only when it is the target.
    BTLUNIT* bo = Named("Bo");
    BTLUNIT* cy = Named("Cy");
    GRIDSYS& grid = B()->grid;
    BREAKABLE* crate = B()->AddBreakable(Fixture::FieldRecord(1001, 0, "Crate", {0, 0, 0, 6, 4}));
    ASSERT_NE(crate, nullptr);
    static_cast<Fixture::FakeBreakable*>(crate)->broken = object;

    ACTIONRESULTSTEP step = ActionResult_Amount1(bo->GetUnitNumber(), -20, 0, 0);
    KNOCKBACKRECORD& k = step.knockBack;
    k.kind = object ? KNOCKBACK_BUMPED : KNOCKBACK_UNIT;
    k.mode = 3;
    // Only one of the two is set: the struck piece for a bump, or the unit number for a collision,
    // with 0 standing for no unit.
    k.struckPiece = object ? crate : nullptr;
    k.collidedUnit = object ? 0 : cy->GetUnitNumber();
    k.start = grid.GridToWorld3D({5, 4, 0}, 0);
    // Bumped: back onto its own cell after the crate; pushed: to (7, 4).
    k.landing = grid.GridToWorld3D({object ? 5.0f : 7.0f, 4, 0}, 0);
    k.settle = grid.GridToWorld3D({object ? 5.5f : 7.0f, 4, 0}, 0);
    k.pushTime = 0.3;
    k.totalTime = 0.5;
    // Cy's own amount travels inside Bo's step. The hit mark is checked for this 5 rather than
    // Bo's -20.
    step.further.push_back(ActionResult_Amount(cy->GetUnitNumber(), 5, 0));
    context.results.Add(step);
    SKILLTIMING& t = context.timing;
    t.AddHit(1.0, bo, false);
    t.SetEnd(1.4);
    t.SetResultEnd(1.5);
    t.FinishTimes(nullptr);
    HitItems_QueueAction(&context, queue.get(), ann, Info(), nullptr, noGround);

    const auto knocks = Items(ANIMEKIND_BUMP, bo);
    ASSERT_EQ(knocks.size(), 1u);
    auto* knock = static_cast<ANIMEBUMPITEM*>(knocks[0]);
    EXPECT_DOUBLE_EQ(knock->start, 1.0);
    // The hit at 1.0 plus totalTime 0.5 and the result end both give 1.5, so keep them in step
    // when changing either number.
    EXPECT_DOUBLE_EQ(knock->end, 1.5);
    // The context keeps a pointer to the queued knock, which is how a later hit can find a unit's
    // running reaction and cut it short.
    EXPECT_EQ(context.reactions[0][bo], knock);
    EXPECT_TRUE(context.pushed[bo]);
    EXPECT_EQ(context.popupCount, 2) << "the hit effect, and what it ran into once";
    const auto breaks = Items(ANIMEKIND_BREAK);
    const auto shakes = Items(ANIMEKIND_SHAKE);
    ASSERT_EQ(shakes.size(), 1u);
    EXPECT_DOUBLE_EQ(shakes[0]->start, 1.0);
    if (object) {
        ASSERT_EQ(breaks.size(), 1u);
        EXPECT_DOUBLE_EQ(breaks[0]->start, 1.0) << "broken at the knock-back start";
        EXPECT_FLOAT_EQ(knock->spec.intermediate.x, 6.0f) << "the flight stops where the object stood";
        EXPECT_FLOAT_EQ(knock->spec.landing.x, 5.0f);
    } else {
        EXPECT_TRUE(breaks.empty());
        EXPECT_FLOAT_EQ(knock->spec.landing.x, 7.0f);
        const auto hurt = Items(ANIMEKIND_TRANSITION, cy);
        ASSERT_EQ(hurt.size(), 1u);
        EXPECT_DOUBLE_EQ(hurt[0]->start, 1.0);
        EXPECT_TRUE(Has(context.VoicesOf(cy)[VOICETIME_KNOCK_START], cy, 5));
        std::vector<ANIMEHITMARKITEM*> marks;
        for (ANIMEITEM* i : Items(ANIMEKIND_HIT_MARK, ann))
            if (static_cast<ANIMEHITMARKITEM*>(i)->target == cy)
                marks.push_back(static_cast<ANIMEHITMARKITEM*>(i));
        ASSERT_EQ(marks.size(), 1u) << "a mark on Cy with the actor as its source";
        EXPECT_EQ(marks[0]->result.amount, 5) << "the unit's own entry";
        // The knock runs from 1.0 to 1.5, so its middle is 1.25 and the mark falls at 1.55.
        EXPECT_NEAR(marks[0]->start, 1.25 + 0.3, 1e-9) << "0.3 after the knock's middle (1.25)";
    }
    EXPECT_TRUE(Has(context.VoicesOf(bo)[VOICETIME_KNOCK_START], bo, 5));
    EXPECT_NEAR(bo->GetPosition().x, object ? 5.0f : 7.0f, 1e-4) << "placed where it lands";
    EXPECT_EQ(context.current.FindCell(SYNCREGISTRY::CELL1, {6, 4, 0}) != nullptr, !object);
    // Each cell of the path is marked with the time the knock ends. Pushed to column 7, Bo marks
    // columns 5, 6 and 7; bumped back onto his own cell, he marks only column 5.
    for (int32_t x = 5; x <= (object ? 5 : 7); ++x) {
        const SYNCSLOT* cell = context.current.FindCell(SYNCREGISTRY::CELL1, {x, 4, 0});
        ASSERT_NE(cell, nullptr) << x;
        EXPECT_DOUBLE_EQ(cell->time, 1.5);
    }
    EXPECT_DOUBLE_EQ(context.summary.knockStart, 1.0);
    EXPECT_DOUBLE_EQ(context.summary.knockEnd, 1.5);
    EXPECT_DOUBLE_EQ(context.nextStart, 1.5);
    EXPECT_NEAR(t.settleTime, 1.5, 1e-9) << "a knock-back adds no settle time";
}

TEST_F(HitReactionTest, AKnockedUnitIntoABreakableBreaksItAndStopsThere) {
    KnockInto(true);
}

TEST_F(HitReactionTest, AKnockedUnitIntoAUnitHurtsItAfterTheKnocksMiddle) {
    KnockInto(false);
}

// Bo already has a pose running when he is hit again, this time held in place by a knock-back that
// starts, lands and settles on the same cell.
TEST_F(HitReactionTest, AFollowUpHitEndsTheEarlierReactionAtItsHit) {
    BTLUNIT* bo = Named("Bo");
    ANIMEQUEUE prior;
    auto* pose = new ANIMETRANSITIONITEM(bo, 0, 3.0, 0.5, true);
    prior.Add(pose);
    // The pose lives in another queue and is known to the context only through this pointer, so
    // the new action has to alter it there.
    context.reactions[1][bo] = pose;
    ACTIONRESULTSTEP step = ActionResult_Amount3(bo->GetUnitNumber(), 10, 0); // display mode 3
    step.knockBack.kind = KNOCKBACK_HELD;
    step.knockBack.mode = 4;
    step.knockBack.start = step.knockBack.landing = step.knockBack.settle =
        B()->grid.GridToWorld3D({5, 4, 0}, 0);
    context.results.Add(step);
    context.timing.AddHit(1.0, bo, false);
    context.timing.SetEnd(1.2);
    context.timing.SetResultEnd(1.4);
    context.timing.FinishTimes(nullptr);
    HitItems_QueueAction(&context, queue.get(), ann, Info(), nullptr, noGround);

    // The pose began at 0.5 with a duration of 3.0; the hit at 1.0 leaves 1.0 - 0.5 = 0.5 of it.
    EXPECT_NEAR(pose->duration, 0.5, 1e-9) << "the earlier pose ends at the follow-up's hit";
    EXPECT_EQ(Items(ANIMEKIND_BUMP, bo).size(), 1u);
    EXPECT_EQ(context.popupCount, 2) << "the hit effect, and the follow-up";
    EXPECT_TRUE(Items(ANIMEKIND_SHAKE).empty()) << "no fall and nothing struck: no shake";
    EXPECT_TRUE(Has(context.VoicesOf(bo)[VOICETIME_KNOCK_START], bo, 5));
    EXPECT_FALSE(context.continueNext) << "only knock-back kind 2 lets the next action continue";
}

// A status result carrying a unit description makes a new unit and writes its number back into the
// result. With race -1 no unit is made, the number stays 0 and one error line is logged.
TEST_F(HitReactionTest, ASummonJoinsOnATiedQueueOrLogsWhyItCannot) {
    struct Case {
        const char* what;
        int32_t race;
        const char* name;
        bool made;
    } cases[] = {{"a race", 3, "Ed", true}, {"no race", -1, "Fay", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case reads the log, so lines from the one before must be gone.
        folders->ClearLog();
        queue = std::make_unique<ANIMEQUEUE>();
        context.results.Reset(7);
        BTLMESSAGE place{};
        place.values[0] = c.race;
        place.values[1] = UNITFLAG_PARTY;
        place.values[3] = 2;
        place.values[4] = 4;
        place.values[5] = 2;
        std::snprintf(place.name, sizeof place.name, "%s", c.name);
        context.results.Add(ActionResult_Status(&place, 0));
        context.timing.AddHit(1.0, ann, false);
        HitItems_QueueAction(&context, queue.get(), ann, Info(), nullptr, noGround);

        BTLUNIT* ed = UnitNamed(c.name);
        EXPECT_EQ(ed != nullptr, c.made);
        if (c.made) {
            EXPECT_EQ(context.results.results[0]->unitNumber, ed->GetUnitNumber());
            EXPECT_TRUE(context.newUnits[ed]);
            bool shown = false;
            // The arrival must start with the hit at 1.0 and sit on a queue that has a marker; an
            // item on an untied queue does not count.
            for (auto [q, i] : Side())
                shown = shown || (i->kind == ANIMEKIND_REACTION && i->unit == ed && i->start == 1.0 &&
                                  static_cast<ANIMEREACTIONITEM*>(i)->mode == 1 && !q->markers.empty());
            EXPECT_TRUE(shown);
            EXPECT_TRUE(LogLines("bSystem::").empty());
        } else {
            EXPECT_EQ(context.results.results[0]->unitNumber, 0);
            EXPECT_EQ(
                LogLines("bSystem::"),
                std::vector<std::string>{"bSystem::RegistSkillFromCommand error.  Race info is not found. "
                                         "Race:-1"});
        }
    }
}

TEST_F(HitReactionTest, StruckUnitsAnswerTheActorAndShowTheirNewLook) {
    auto* bo = static_cast<Fixture::FakeUnit*>(Named("Bo"));
    BTLUNIT* cy = Named("Cy");
    bo->SetFlags(UNITFLAG_ENEMY | 0x10000);
    // Refresh makes the present flags the baseline, with bit 16 set. The next SetFlags drops that
    // bit and adds the weak look, and Update then records both changes; without the Refresh there
    // would be no bit 16 to see ending.
    context.flagWatch->Refresh();
    bo->SetFlags(UNITFLAG_ENEMY | UNITFLAG_WEAK_LOOK); // weakened; bit 16 ends
    context.flagWatch->Update(nullptr);
    context.results.Add(ActionResult_Mode2(bo->GetUnitNumber(), 0));
    context.results.Add(ActionResult_Base(cy->GetUnitNumber())); // a guard
    action.flags = 0x1 | (1u << 6) | (1u << 13);                 // a call, the ally voice, status follow-up B
    context.timing.AddHit(1.0, bo, false);
    context.timing.SetEnd(1.5);
    context.timing.FinishTimes(nullptr);
    HitItems_QueueActorVoices(&context, ann, Info());
    HitItems_QueueAction(&context, queue.get(), ann, Info(), nullptr, noGround);

    // Each row names the list, the speaker and the kind expected. The actor's lines go into the
    // stage lists, while the struck units speak from lists of their own, so the same moment can
    // hold voices in several places.
    struct Case {
        const char* what;
        const std::vector<VOICECANDIDATE>* list;
        const BTLUNIT* unit;
        int32_t kind;
    } cases[] = {
        {"the actor's call", &context.stageVoices[VOICETIME_SECOND_START], ann, 10},
        {"the ally voice", &context.stageVoices[VOICETIME_SECOND_START], ann, 14},
        {"a hostile guard", &context.stageVoices[VOICETIME_LAST_HIT], ann, 6},
        {"the guard's own", &context.VoicesOf(cy)[VOICETIME_FIRST_HIT], cy, 4},
        {"the ally answer", &context.VoicesOf(bo)[VOICETIME_END], bo, 15},
        {"status follow-up B", &context.VoicesOf(bo)[VOICETIME_END], bo, 25},
        {"flag bit 16 ended", &context.VoicesOf(bo)[VOICETIME_END], bo, 17},
        {"still standing", &context.VoicesOf(bo)[VOICETIME_END], bo, 8},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Has(*c.list, c.unit, c.kind)) << c.what;
    EXPECT_FALSE(Has(context.VoicesOf(bo)[VOICETIME_FIRST_HIT], bo, 25)) << "B wins over A";

    const auto looks = Items(ANIMEKIND_DISPLAY, bo);
    ASSERT_EQ(looks.size(), 1u);
    auto* look = static_cast<ANIMEDISPLAYITEM*>(looks[0]);
    EXPECT_EQ(look->mode, 2);
    // The display item starts at Bo's hit, so the weakened look appears with the blow and not when
    // the action is queued.
    EXPECT_EQ(look->value, 1);
    EXPECT_DOUBLE_EQ(look->start, 1.0);
    EXPECT_EQ(Items(ANIMEKIND_TURN, cy).size(), 1u) << "the guard faces the actor";
    EXPECT_TRUE(Items(ANIMEKIND_TRANSITION, bo).empty()) << "a result of kind 0 has no reaction anime";
}

// Calling the actor's voices twice must leave the list as one call made it, 16 for the combo and
// then 10 for bit 0. The second half turns the gathered lists into items at the times held in the
// summary.
TEST_F(HitReactionTest, TheActorCallsOncePerCommandAndTheListsBecomeVoiceItems) {
    Hit("Bo");
    context.combo = 2;
    action.flags = 0x1;
    HitItems_QueueActorVoices(&context, ann, Info());
    HitItems_QueueActorVoices(&context, ann, Info());
    EXPECT_EQ(context.stageVoices[VOICETIME_SECOND_START],
              (std::vector<VOICECANDIDATE>{{ann, 16}, {ann, 10}}))
        << "once per command";

    BTLUNIT* bo = Named("Bo");
    context.VoicesOf(bo)[VOICETIME_FIRST_HIT].emplace_back(bo, 5);
    context.VoicesOf(bo)[VOICETIME_KNOCK_START].emplace_back(bo, 5);
    context.summary.secondStart = 0.5;
    // First hit and knock start share the time 1.0, so Bo's two lists fall together. Both hold the
    // same candidate, and the merged item keeps it once, giving {1.0, 1}; the actor's two
    // candidates give {0.5, 2}.
    context.summary.firstHit = 1.0;
    context.summary.knockStart = 1.0;
    HitItems_QueueVoices(&context, queue.get());
    std::vector<std::pair<double, size_t>> laid;
    for (ANIMEITEM* i : queue->items)
        if (auto* v = dynamic_cast<ANIMEVOICEITEM*>(i)) laid.emplace_back(i->start, v->candidates.size());
    EXPECT_EQ(laid, (std::vector<std::pair<double, size_t>>{{0.5, 2}, {1.0, 1}}))
        << "a unit's lists at equal times merge";
    // Queuing the voices uses up the lists, so candidates are not laid again by a later action on
    // the same context.
    EXPECT_TRUE(context.stageVoices[VOICETIME_SECOND_START].empty());
}

} // namespace
