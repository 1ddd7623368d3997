/*
 * Checks how a list of unit commands is laid out as queues of timed items: moves, actions, hit
 * results, camera work and the sync markers that make one queue wait for another. The fixture
 * points the BattleSeam functions at a Rules record, which supplies action kinds, flags, results
 * and routes and also logs what the laying code reports back. Some tests lay a whole list with
 * BuildSequence; others call a single step with a SEQUENCECONTEXT and queue of their own. Nothing
 * is played: the tests read times, options and marker ids off the items. Laying a move already
 * changes the unit's cell, so tests with several rounds put the unit back first.
 */
#include "battle/core/Sequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "battle/core/MoveItems.h"
#include "battle/core/SequenceContext.h"
#include "battle/core/ShotItems.h"
#include "battle/core/SkillItems.h"
#include "battle/core/TimelineItems.h"
#include "tests/battle/core/ActionFixture.h"

namespace {

// Marks a time that is not set or not expected. Compare it with isnan, since NaN equals nothing.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kDeg = 3.14159265358979f / 180.0f;

// An action record of our own behind the rules layer's readers (the record
// itself for what the items read directly).
struct FakeAction {
    // Must stay the first member: code that reads the record directly gets the address of the
    // whole FakeAction.
    ActionInfo record{};
    int32_t kind = 1;
    uint32_t flags2 = 0;
    uint32_t flags3 = 0;
    // One name for each place an action can have in a command.
    std::string anime[4] = {"ATTACK", "", "", ""};
    int32_t effect = 0;
};

// What the fake executor reports for a command.
struct OUTCOME {
    std::vector<ACTIONRESULTSTEP> results;
    int32_t chain = 0;
};

// The first two maps are what a test prescribes, the vectors are what the code under test
// reported, in call order. A map keeps its entries in place while others are added, so the action
// pointers handed out stay valid.
struct Rules {
    std::map<int32_t, FakeAction> actions; // by command
    std::map<int32_t, OUTCOME> outcomes;   // by command
    std::vector<ACTIONEXECREQUEST> executed;
    std::vector<int32_t> spent; // unit numbers
    std::vector<std::pair<int32_t, float>> charges;
    std::vector<MOVERECORD> moves;
    // When set, the fake planner ends a route before this object's cell and reports the object as
    // what stopped it.
    BREAKABLE* blocker = nullptr;
};
// The seam lambdas have no captures, so they reach the running test's record through this pointer.
Rules* rules = nullptr;

// Only right for pointers that FindUnitAction handed out, because the cast assumes a FakeAction
// around the record.
const FakeAction& Of(const ActionInfo* a) {
    return *reinterpret_cast<const FakeAction*>(a);
}

// Puts three units on one row: Ann at column 1, her enemies Cy at 4 and Bo at 5. A walk by Ann
// toward +x therefore meets Cy first, and the default aim (5, 4) is Bo's cell.
class SequenceTest : public ActionFixture {
  protected:
    void SetUp() override {
        ActionFixture::SetUp();
        rules = &state;
        // The charge-up effect: triggers at 0.5 and 0.2 of its 1.0 s.
        Battle::BTEFFECT_RECORD charge = Fixture::EffectRecord(82, 1);
        charge.duration = 1.0f;
        // All trigger times are cleared first, so that only the two set below count. The earlier
        // one, 0.2, stands in the second place, so taking the first entry would give the wrong
        // time.
        std::fill(std::begin(charge.times), std::end(charge.times), NAN);
        charge.times[0] = 0.5f;
        charge.times[1] = 0.2f;
        ASSERT_TRUE(
            Fixture::WriteDataFile(folders->Prog(), "BtEffect.dat", Fixture::KdbImage(std::vector{charge})));
        Fixture::ReloadBattleTables();
        Begin({Harness::Unit(3, "Ann", 1, 4), Harness::Unit(3, "Bo", 5, 4, UNITFLAG_ENEMY),
               Harness::Unit(3, "Cy", 4, 4, UNITFLAG_ENEMY)});
        ann = Named("Ann");
        bo = Named("Bo");
        cy = Named("Cy");
        BattleSeam.FindUnitAction = [](int32_t, int32_t command, int32_t) -> const ActionInfo* {
            auto found = rules->actions.find(command);
            // A command without an entry has no action record. The tests use this for a command
            // that is passed over.
            return found == rules->actions.end() ? nullptr
                                                 : reinterpret_cast<const ActionInfo*>(&found->second);
        };
        BattleSeam.ActionInfo_GetKind = [](const ActionInfo* a) { return Of(a).kind; };
        BattleSeam.ActionInfo_GetFlags2 = [](const ActionInfo* a) { return Of(a).flags2; };
        BattleSeam.ActionInfo_GetFlags3 = [](const ActionInfo* a) { return Of(a).flags3; };
        BattleSeam.ActionInfo_GetEffectId = [](const ActionInfo* a) { return Of(a).effect; };
        BattleSeam.ActionInfo_GetAnimeName = [](const ActionInfo* a, int i) {
            // The mask keeps the index within the four names. The view points into the table, so
            // the name must not change while it is in use.
            return std::string_view(Of(a).anime[i & 3]);
        };
        BattleSeam.BtlThinkExecuteAction = [](ACTIONEXECREQUEST* request, ACTIONRESULTHOLDER* out) {
            rules->executed.push_back(*request);
            // Indexing creates an empty outcome for a command the test said nothing about, which
            // means no results and no chain.
            const OUTCOME& o = rules->outcomes[request->command];
            for (const ACTIONRESULTSTEP& r : o.results)
                out->Add(r);
            out->chain = o.chain;
        };
        // The turn's cost asks the unit to call out (kind 3).
        BattleSeam.BtlThinkSpendTurn = [](TURNRECORD* turn) {
            rules->spent.push_back(turn->unitNumber);
            // The candidate of kind 3 lets a test recognise the voice item that belongs to the
            // turn's cost.
            if (BATTLESYSTEM* b = Battle_Get())
                turn->candidates.emplace_back(b->FindUnit(turn->unitNumber), 3);
            return 1;
        };
        BattleSeam.BtlThinkAddCharge = [](int32_t unit, float amount) {
            rules->charges.emplace_back(unit, amount);
        };
        BattleSeam.BtlThinkAcceptMove = [](MOVERECORD* move) {
            rules->moves.push_back(*move);
            return 1;
        };
        // Half a second per cell, from the current cell.
        BattleSeam.PlanRoute = [](BATTLESYSTEM*, BTLUNIT*, const std::vector<GRIDPOINT>* route,
                                  const GRIDPOINT& current, ROUTERESULT* plan, BREAKABLE** blocker) {
            plan->Clear();
            plan->start = FloatTriple::FromIntTriple(current);
            for (size_t i = 0; i < route->size(); ++i) {
                // The second cell, for example, is walked from 0.5 to 1.0.
                const double t0 = 0.5 * static_cast<double>(i);
                MOVEPLANSTEP step{
                    (*route)[i].x,       (*route)[i].z, 0, MOVEKIND_WALK, {t0, t0, t0 + 0.5, t0 + 0.5}, 0,
                    {NAN, NAN, NAN, NAN}};
                plan->steps.push_back(step);
            }
            // A hidden object stops the route before its cell.
            if (rules->blocker)
                for (size_t i = 0; i < plan->steps.size(); ++i)
                    if (plan->steps[i].x == rules->blocker->GetCell().x &&
                        plan->steps[i].z == rules->blocker->GetCell().z) {
                        // Cuts the route before the object's cell: with cells (2, 4), (3, 4) and
                        // the crate on (3, 4) one step is left and the plan ends at 0.5.
                        plan->steps.resize(i);
                        break;
                    }
            // With no step left the end keeps what Clear gave it, since there is no last cell to
            // take it from.
            if (!plan->steps.empty())
                plan->end = FloatTriple{static_cast<float>(plan->steps.back().x),
                                        static_cast<float>(plan->steps.back().z), 0};
            plan->lastStepEnd = plan->endTime = 0.5 * static_cast<double>(plan->steps.size());
            *blocker = rules->blocker;
            return true;
        };
        // Command 7 is what the fixture's own skill carries, so an order made without further
        // arguments finds this action.
        state.actions[7] = FakeAction{};
        state.actions[7].record.id = 7;
    }
    void TearDown() override {
        records.clear();
        // The record is a member of the fixture, so the global pointer must not outlive it.
        rules = nullptr;
        ActionFixture::TearDown();
    }

    // A command record: the unit's route (move first or after) and actions.
    UNITCTRL* Order(BTLUNIT* unit, std::vector<GRIDPOINT> route = {}, bool moveFirst = true,
                    std::vector<const FakeSkill*> skills = {nullptr}, GRIDPOINT target = {5, 4, 0}) {
        auto record = std::make_unique<UNITCTRL>();
        // No unit has the number 4242. A null unit therefore gives a command whose unit is gone.
        record->unitNumber = unit ? unit->GetUnitNumber() : 4242;
        record->moveWanted = moveFirst ? 1 : 0;
        record->route.cells = std::move(route);
        record->action.targetX = target.x;
        record->action.targetZ = target.z;
        for (const FakeSkill* s : skills) {
            PLANNEDACTION a;
            // A null entry means the fixture's default skill, so a vector of n nulls is a command
            // with n equal actions.
            a.parameter = s ? s->Get() : skill.Get();
            record->action.actions.push_back(a);
        }
        // The fixture owns the command until TearDown. Each one has its own allocation, so the
        // returned pointer survives the growth of the vector.
        records.push_back(std::move(record));
        return records.back().get();
    }

    ACTIONRESULTSTEP HitOn(BTLUNIT* unit, int32_t displayMode = 1, double shown = 0) {
        ACTIONRESULTSTEP r;
        r.kind = ACTIONRESULT_AMOUNT;
        r.unitNumber = unit->GetUnitNumber();
        r.displayMode = displayMode;
        // How long the result is shown, in seconds. The combo test uses it to push the end of the
        // results back.
        r.knockBack.totalTime = shown;
        return r;
    }

    ANIMEDIRECTOR& Director() { return B()->director; }
    // The queue whose action name window names the unit.
    ANIMEQUEUE* QueueOf(BTLUNIT* unit) {
        // The director also holds camera and side queues, so a unit's queue is recognised by the
        // name window in it. Null when the unit has no action laid.
        for (ANIMEQUEUE* q : Director().queues)
            for (ANIMEITEM* i : q->items)
                if (i->kind == ANIMEKIND_ACTION_NAME &&
                    static_cast<ANIMEACTIONNAMEITEM*>(i)->unitNumber == unit->GetUnitNumber())
                    return q;
        return nullptr;
    }
    // Picks by the kind number and not by type. A caller that casts an item relies on the kind to
    // match the class.
    static std::vector<ANIMEITEM*> Items(const ANIMEQUEUE* q, int32_t kind) {
        std::vector<ANIMEITEM*> out;
        for (ANIMEITEM* i : q->items)
            if (i->kind == kind) out.push_back(i);
        return out;
    }

    Rules state;
    FakeSkill skill;
    std::vector<std::unique_ptr<UNITCTRL>> records;
    BTLUNIT* ann = nullptr;
    BTLUNIT* bo = nullptr;
    BTLUNIT* cy = nullptr;
};

TEST_F(SequenceTest, AnEmptyListLaysNothingAndCountsNothing) {
    // Any value but 0 would do: it shows that the counter is neither raised nor set back.
    B()->turnAdvanceCount = 7;
    EXPECT_FALSE(Director().BuildSequence(B(), {}, 0));
    EXPECT_TRUE(Director().queues.empty());
    EXPECT_EQ(B()->turnAdvanceCount, 7);
    EXPECT_TRUE(state.executed.empty());
}

TEST_F(SequenceTest, AGoneUnitCountsButLaysNoQueueAndPaysNoTurn) {
    // The middle entry has no unit. It still counts toward the three turns, but no queue, no
    // execution and no cost may come from it.
    std::vector<UNITCTRL*> list = {Order(ann), Order(nullptr), Order(bo, {}, true, {nullptr}, {1, 4, 0})};
    ASSERT_TRUE(Director().BuildSequence(B(), list, 0));
    EXPECT_EQ(B()->turnAdvanceCount, 3);
    ASSERT_NE(QueueOf(ann), nullptr);
    ASSERT_NE(QueueOf(bo), nullptr);
    // Counts only queues with a name window, because the director also holds others, such as the
    // one for the opening camera.
    int laid = 0;
    for (ANIMEQUEUE* q : Director().queues)
        laid += !Items(q, ANIMEKIND_ACTION_NAME).empty();
    EXPECT_EQ(laid, 2);
    EXPECT_EQ(state.spent, (std::vector<int32_t>{ann->GetUnitNumber(), bo->GetUnitNumber()}));
    ASSERT_EQ(state.executed.size(), 2u);
    EXPECT_FALSE(state.executed[0].lastUnit);
    EXPECT_TRUE(state.executed[1].lastUnit) << "the last entry of the list, though one before it was gone";
    EXPECT_EQ(state.executed[1].unitNumber, bo->GetUnitNumber());
    // The turn's cost is shown after the unit's actions.
    const ANIMEQUEUE* q = QueueOf(ann);
    const auto voices = Items(q, ANIMEKIND_SOUND);
    ASSERT_FALSE(voices.empty());
    // The last voice in the queue is the one the fake SpendTurn asked for, recognised by kind 3.
    // It may not start before the action's anime has ended.
    const auto* paid = static_cast<const ANIMEVOICEITEM*>(voices.back());
    ASSERT_EQ(paid->candidates.size(), 1u);
    EXPECT_EQ(paid->candidates[0].kind, 3);
    EXPECT_GE(paid->start, Items(q, ANIMEKIND_SKILL_ANIME)[0]->end);
}

TEST_F(SequenceTest, OnlyTheFirstUnitIsFollowedFromTheStartWhenAsked) {
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        // Both rounds use one director and one battle. The queues are cleared, and Ann goes back
        // to her start because the first round has already moved her.
        Director().Clear();
        ann->SetCell({1, 4, 0}, BTLSNAP_NONE, true);
        std::vector<UNITCTRL*> list = {Order(ann, {{2, 4, 0}, {3, 4, 0}}),
                                       Order(bo, {}, true, {nullptr}, {1, 4, 0})};
        ASSERT_TRUE(Director().BuildSequence(B(), list, flag));
        const auto first = Items(QueueOf(ann), ANIMEKIND_FOLLOW);
        // With the flag there is a follow at time 0 and another before the actions. Without it
        // only the second remains.
        ASSERT_EQ(first.size(), flag ? 2u : 1u);
        if (flag) {
            EXPECT_EQ(first[0]->start, 0.0);
        }
        // Two cells at half a second each end the move at 1.0.
        EXPECT_DOUBLE_EQ(first.back()->start, 1.0) << "after the two-cell move, before the actions";
        const auto second = Items(QueueOf(bo), ANIMEKIND_FOLLOW);
        ASSERT_EQ(second.size(), 1u);
        EXPECT_LE(second[0]->start, Items(QueueOf(bo), ANIMEKIND_ACTION_NAME)[0]->start);
    }
}

// The camera may stand at -50, 40, 130 or 220 degrees, a quarter turn apart, and the one nearest
// on the circle is taken. From 350 it is 40 degrees to -50 but 50 to 40, so -50 wins. The result
// is not brought near the old yaw: -100 gives 220 and not -140.
TEST_F(SequenceTest, TheOpeningCameraTakesTheNearestFacingLessFiftyDegrees) {
    const struct {
        float yaw, expected; // degrees
    } cases[] = {{100, 130}, {10, 40}, {350, -50}, {-100, 220}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yaw);
        Director().Clear();
        // Pitch and distance must come back unchanged in the camera item, as only the yaw is
        // chosen anew.
        B()->camera.JumpAngles(c.yaw * kDeg, 0.6f, 40.0f);
        ASSERT_TRUE(Director().BuildSequence(B(), {Order(ann)}, 0));
        const ANIMEQUEUE* opening = Director().queues.front();
        ASSERT_EQ(opening->items.size(), 2u);
        EXPECT_EQ(opening->items[0]->kind, ANIMEKIND_UNFOLLOW);
        ASSERT_EQ(opening->items[1]->kind, ANIMEKIND_CAMERA);
        const auto* camera = static_cast<const ANIMECAMERAITEM*>(opening->items[1]);
        EXPECT_NEAR(camera->yaw, c.expected * kDeg, 1e-4);
        EXPECT_FLOAT_EQ(camera->pitch, 0.6f);
        EXPECT_FLOAT_EQ(camera->distance, 40.0f);
        EXPECT_EQ(camera->start, 0.0);
        EXPECT_EQ(camera->end, 0.0);
        EXPECT_TRUE(std::isnan(camera->angleTime)) << "at once";
    }
}

// Lays plain wait items with option bits and reads what Sequence_Frame adds in queues of its own.
// Bits 2 and 4 ask for a look at the item's unit, 1 for dimmed light and 8 for hidden marks. Of
// several looks with bit 4 the earliest stays, and a look with bit 2 is dropped when one with bit
// 4 follows 0.8 later, but not at 1.5.
TEST_F(SequenceTest, FramingLooksDimsAndHides) {
    struct ITEM {
        int unit; // 0 Ann, 1 Bo
        int32_t option;
        double start, end;
    };
    struct LOOK {
        int unit;
        double time;
    };
    const struct {
        const char* name;
        std::vector<ITEM> items;
        std::vector<LOOK> looks;
        // The dimming starts 0.3 before the first item, but not before 0, and takes 0.25. It
        // begins to lift 0.3 after the last end and needs 0.6 more: 0.2 to 2.0 gives 0.0, 0.25,
        // 2.3, 2.9. For 1.0 to 0.5 the lifting would begin at 0.8, inside the ramp, so it waits
        // until 0.95.
        double light[4]; // start, ramp-in end, ramp-out start, end; NaN: no light
        std::vector<std::pair<double, double>> hides;
    } cases[] = {
        {"looks 0.8 apart", {{0, 2, 2.0, 2.0}, {1, 4, 2.8, 3.0}}, {{1, 2.8}}, {kNaN}, {}},
        {"looks 1.5 apart", {{0, 2, 2.0, 2.0}, {1, 4, 3.5, 3.5}}, {{0, 2.0}, {1, 3.5}}, {kNaN}, {}},
        {"earliest look wins", {{0, 4, 2.0, 2.0}, {1, 4, 1.0, 1.0}}, {{1, 1.0}}, {kNaN}, {}},
        {"dim from 0.2", {{0, 1, 0.2, 1.5}, {1, 1, 0.5, 2.0}}, {}, {0.0, 0.25, 2.3, 2.9}, {}},
        {"short dim", {{0, 1, 1.0, 0.5}}, {}, {0.7, 0.95, 0.95, 1.55}, {}},
        {"hides", {{0, 8, 1.0, 2.0}, {1, 8, 3.0, 3.0}}, {}, {kNaN}, {{0.5, 2.8}}},
        {"nothing asked", {{0, 0, 1.0, 2.0}}, {}, {kNaN}, {}},
    };
    BTLUNIT* units[2] = {ann, bo};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ANIMEDIRECTOR director;
        ANIMEQUEUE* q = director.NewQueue();
        for (const ITEM& i : c.items) {
            auto* item = new ANIMEWAITITEM(units[i.unit], i.start, i.end);
            // Set again after construction so that the end is the case's own, even where it lies
            // before the start.
            item->end = i.end;
            item->option = i.option;
            q->Add(item);
        }
        q->Add(new ANIMESYNCITEM(5, 0.0));
        Sequence_Frame(&director, B());
        std::vector<LOOK> looks;
        std::vector<ANIMELIGHTITEM*> lights;
        std::vector<std::pair<double, double>> hides;
        // Queue 0 holds the items laid by hand. What the framing adds comes after it.
        for (size_t n = 1; n < director.queues.size(); ++n)
            for (ANIMEITEM* i : director.queues[n]->items) {
                if (i->kind == ANIMEKIND_FOLLOW)
                    looks.push_back({i->unit == ann ? 0 : 1, i->start});
                else if (i->kind == ANIMEKIND_UNIT_LIGHT || i->kind == ANIMEKIND_FIELD_LIGHT)
                    lights.push_back(static_cast<ANIMELIGHTITEM*>(i));
                else if (i->kind == ANIMEKIND_HIDE_MARKS)
                    hides.emplace_back(i->start, i->end);
            }
        ASSERT_EQ(looks.size(), c.looks.size());
        for (size_t n = 0; n < looks.size(); ++n) {
            EXPECT_EQ(looks[n].unit, c.looks[n].unit);
            EXPECT_DOUBLE_EQ(looks[n].time, c.looks[n].time);
        }
        // Only the first value is tested, so a case without light needs just one NaN; the other
        // three are then 0 and not read.
        if (std::isnan(c.light[0])) {
            EXPECT_TRUE(lights.empty());
        } else {
            ASSERT_EQ(lights.size(), 2u);
            EXPECT_EQ(lights[0]->kind, ANIMEKIND_UNIT_LIGHT);
            EXPECT_FLOAT_EQ(lights[0]->level, 0.0f);
            // Units and field are dimmed to different levels, but both lights must run on the same
            // four times.
            EXPECT_EQ(lights[1]->kind, ANIMEKIND_FIELD_LIGHT);
            EXPECT_FLOAT_EQ(lights[1]->level, 0.5f);
            for (ANIMELIGHTITEM* l : lights) {
                EXPECT_NEAR(l->start, c.light[0], 1e-9);
                EXPECT_NEAR(l->rampInEnd, c.light[1], 1e-9);
                EXPECT_NEAR(l->rampOutStart, c.light[2], 1e-9);
                EXPECT_NEAR(l->end, c.light[3], 1e-9);
            }
        }
        ASSERT_EQ(hides.size(), c.hides.size());
        for (size_t n = 0; n < hides.size(); ++n) {
            EXPECT_NEAR(hides[n].first, c.hides[n].first, 1e-9);
            EXPECT_NEAR(hides[n].second, c.hides[n].second, 1e-9);
        }
    }
}

TEST_F(SequenceTest, MovesStopBeforeTakenCellsBumpIntoHiddenObjectsAndWait) {
    std::ostringstream error;
    // The crate stands on (3, 4) in every row. It stops Ann only in the row where the fake planner
    // is given it as the blocker.
    BREAKABLE* crate = B()->AddBreakable(Fixture::FieldRecord(1500, 0, "Crate", {0, 0, 0, 3, 4}), &error);
    ASSERT_NE(crate, nullptr) << error.str();
    const struct {
        const char* name;
        std::vector<GRIDPOINT> route;
        bool blocked, pushed;
        double waitFor; // a time earlier units wrote for Ann, NaN none
        bool result;
        // When a route is cut short Ann stands on the last free cell: with Cy on column 4, the
        // cells 2, 3, 4 leave her on 3. The result is then false, which makes the caller drop
        // actions that were to follow.
        GRIDPOINT end; // where Ann stands after; (-1) no move item
        // With a wait time of 3.0 written for Ann the move starts half a second later, at 3.5.
        double moveStart;
        bool turns;
    } cases[] = {
        {"free", {{2, 4, 0}, {3, 4, 0}}, false, false, kNaN, true, {3, 4, 0}, 0.0, true},
        {"taken end", {{2, 4, 0}, {3, 4, 0}, {4, 4, 0}}, false, false, kNaN, false, {3, 4, 0}, 0.0, false},
        {"all taken", {{4, 4, 0}}, false, false, kNaN, false, {-1, -1, 0}, 0.0, false},
        {"blocked", {{2, 4, 0}, {3, 4, 0}}, true, false, kNaN, false, {2, 4, 0}, 0.0, false},
        {"knocked away before", {{2, 4, 0}, {3, 4, 0}}, false, true, kNaN, false, {-1, -1, 0}, 0.0, false},
        {"waits", {{2, 4, 0}}, false, false, 3.0, true, {2, 4, 0}, 3.5, true},
        {"no route", {}, false, false, kNaN, true, {-1, -1, 0}, 0.0, false},
        {"no route, knocked away", {}, false, true, kNaN, false, {-1, -1, 0}, 0.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row starts from the same cell and direction, since the row before has already
        // moved and turned her.
        ann->SetCell({1, 4, 0}, BTLSNAP_NONE, true);
        ann->SetDirection(0, true);
        state.moves.clear();
        state.blocker = c.blocked ? crate : nullptr;
        SEQUENCECONTEXT context(B());
        context.director = &Director();
        if (c.pushed) context.pushed[ann] = true;
        // Plays the part of an earlier unit that keeps Ann busy until then. Slot 2 is the one the
        // move has to wait for.
        if (!std::isnan(c.waitFor)) context.visible.WriteUnit(2, ann, c.waitFor, &context.syncId, nullptr);
        UNITROUTEPART route;
        route.cells = c.route;
        route.cost = 2.5f;
        ANIMEQUEUE q;
        EXPECT_EQ(RegistMoveFromCommand(&context, &q, ann, &route, true), c.result);
        const auto moves = Items(&q, ANIMEKIND_MOVE);
        // Rows without a move item end here; nothing further about the move was reported. With an
        // empty route the queue has to stay entirely empty.
        if (c.end.x < 0) {
            EXPECT_TRUE(moves.empty());
            if (c.route.empty()) {
                EXPECT_TRUE(q.Empty());
            }
            continue;
        }
        ASSERT_EQ(moves.size(), 1u);
        const auto* move = static_cast<ANIMEMOVEITEM*>(moves[0]);
        EXPECT_DOUBLE_EQ(move->start, c.moveStart);
        EXPECT_EQ(ann->GetCell().x, c.end.x);
        EXPECT_EQ(ann->GetCell().z, c.end.z);
        // The final turn is laid only when the whole route was walked. A stopped unit keeps its
        // direction.
        EXPECT_EQ(Items(&q, ANIMEKIND_TURN).size(), c.turns ? 1u : 0u);
        if (c.turns) {
            EXPECT_EQ(ann->GetDirection(), 3) << "along the last step, toward +x";
        }
        EXPECT_EQ(Items(&q, ANIMEKIND_BUMP).size(), c.blocked ? 1u : 0u);
        EXPECT_EQ(Items(&q, ANIMEKIND_BREAK).size(), c.blocked ? 1u : 0u);
        EXPECT_EQ(Items(&q, ANIMEKIND_TRANSITION).size(), c.blocked ? 1u : 0u);
        ASSERT_EQ(Items(&q, ANIMEKIND_APPLY_STATE).size(), 1u);
        EXPECT_DOUBLE_EQ(Items(&q, ANIMEKIND_APPLY_STATE)[0]->start, q.EndTime(0))
            << "the state is applied when the move is done";
        ASSERT_EQ(state.moves.size(), 1u);
        EXPECT_EQ(state.moves[0].end.x, c.end.x);
        EXPECT_EQ(state.moves[0].start.x, 1);
        EXPECT_TRUE(state.moves[0].beforeActions);
        EXPECT_EQ(state.moves[0].bump != 0, c.blocked);
        // The reported facing is one above the stored direction, so 3 becomes 4; 0 means no
        // facing.
        EXPECT_EQ(state.moves[0].facing, c.turns ? 4 : 0);
        ASSERT_FALSE(state.charges.empty());
        // The cost of the route is booked as a negative charge.
        EXPECT_FLOAT_EQ(state.charges.back().second, -2.5f);
        // Later units wait for the mover.
        EXPECT_NE(context.current.FindUnit(2, ann), nullptr);
        EXPECT_NE(context.current.FindUnit(0, ann), nullptr);
    }
}

TEST_F(SequenceTest, ABlockedMoveFirstDropsTheActionsAndAMoveAfterThemKeepsThem) {
    std::ostringstream error;
    BREAKABLE* crate = B()->AddBreakable(Fixture::FieldRecord(1500, 0, "Crate", {0, 0, 0, 3, 4}), &error);
    ASSERT_NE(crate, nullptr);
    state.blocker = crate;
    // The move comes first and ends at the crate, so it reports failure and the action behind it
    // is never executed.
    ASSERT_TRUE(Director().BuildSequence(B(), {Order(ann, {{2, 4, 0}, {3, 4, 0}}, true)}, 0));
    EXPECT_TRUE(state.executed.empty()) << "the unit's remaining orders are dropped";
    EXPECT_EQ(state.spent.size(), 1u) << "the turn is still paid";

    // Ann has already been moved to (2, 4) by the first half, so she is put back. The log of
    // executed actions is still empty, and the single entry below belongs to this half.
    Director().Clear();
    state.blocker = nullptr;
    ann->SetCell({1, 4, 0}, BTLSNAP_NONE, true);
    ASSERT_TRUE(Director().BuildSequence(B(), {Order(ann, {{2, 4, 0}, {3, 4, 0}, {4, 4, 0}}, false)}, 0));
    ASSERT_EQ(state.executed.size(), 1u);
    ANIMEQUEUE* q = QueueOf(ann);
    ASSERT_NE(q, nullptr);
    const auto moves = Items(q, ANIMEKIND_MOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_GE(moves[0]->start, Items(q, ANIMEKIND_ACTION_NAME)[0]->start) << "the move after the actions";
    EXPECT_EQ(static_cast<ANIMEMOVEITEM*>(moves[0])->steps.size(), 2u) << "stops before Cy's cell";
    EXPECT_EQ(ann->GetCell().x, 3);
}

// Kinds 3 and 5 share item 33. Kinds 8 and 0 still turn the unit and open the name window but lay
// no action item, which is why those rows stop early.
TEST_F(SequenceTest, TheActionItemFollowsTheActionKind) {
    const struct {
        int32_t kind;
        int32_t item; // 0 none
    } cases[] = {{1, ANIMEKIND_SKILL_ANIME},
                 {2, ANIMEKIND_SKILL_ANIME},
                 {3, 33},
                 {4, 34},
                 {5, 33},
                 {6, 35},
                 {7, 36},
                 {8, 0},
                 {9, ANIMEKIND_SKILL_EFFECT},
                 {0, 0}};
    for (const auto& c : cases) {
        // Each kind is laid with and without flag 0x100. The flag must show up as bit 8 in the
        // item's option, the bit that asks for hidden marks.
        for (uint32_t flags2 : {0u, 0x100u}) {
            SCOPED_TRACE(testing::Message() << c.kind << " " << flags2);
            state.actions[7].kind = c.kind;
            state.actions[7].flags2 = flags2;
            state.outcomes[7].results = {HitOn(bo)};
            SEQUENCECONTEXT context(B());
            context.director = &Director();
            ANIMEQUEUE q;
            UNITCTRL* record = Order(ann);
            EXPECT_TRUE(RegistSkillFromCommand(&context, &q, ann, &record->action, record, nullptr));
            EXPECT_EQ(Items(&q, ANIMEKIND_ACTION_NAME).size(), 1u);
            const auto turns = Items(&q, ANIMEKIND_TURN);
            ASSERT_FALSE(turns.empty());
            EXPECT_EQ(turns[0]->start, 0.0) << "the first action turns to its aim first";
            if (!c.item) {
                EXPECT_TRUE(Items(&q, ANIMEKIND_SKILL_ANIME).empty());
                EXPECT_TRUE(Items(&q, ANIMEKIND_SKILL_EFFECT).empty());
                continue;
            }
            const auto items = Items(&q, c.item);
            ASSERT_EQ(items.size(), 1u);
            EXPECT_DOUBLE_EQ(items[0]->start, 0.1);
            EXPECT_EQ((items[0]->option & 0x8) != 0, flags2 != 0) << "hides the marks when asked";
            EXPECT_TRUE(context.dimPass);
        }
    }
}

TEST_F(SequenceTest, AChargeUpPlaysBeforeTheActionAndDelaysIt) {
    state.actions[7].flags2 = 0x800;
    SEQUENCECONTEXT context(B());
    context.director = &Director();
    ANIMEQUEUE q;
    UNITCTRL* record = Order(ann);
    RegistSkillFromCommand(&context, &q, ann, &record->action, record, nullptr);
    const auto effects = Items(&q, ANIMEKIND_EFFECT);
    ASSERT_FALSE(effects.empty());
    EXPECT_EQ(static_cast<ANIMEEFFECTITEM*>(effects[0])->effectId, 82);
    // The effect's earliest trigger comes 0.2 into it and has to fall on 0.1, so the effect starts
    // at -0.1, before the queue's own zero.
    EXPECT_NEAR(effects[0]->start, 0.1 - 0.2, 1e-6) << "its earliest trigger falls on the action's start";
    // The effect lasts 1.0 from -0.1, so the action's anime moves from 0.1 to 0.9 and follows on
    // its end.
    EXPECT_NEAR(Items(&q, ANIMEKIND_SKILL_ANIME)[0]->start, 0.1 + 0.8, 1e-6);
}

TEST_F(SequenceTest, TheCameraTurnsToTheResultsAtTheFirstHit) {
    state.outcomes[7].results = {HitOn(bo), HitOn(cy)};
    SEQUENCECONTEXT context(B());
    context.director = &Director();
    ANIMEQUEUE q;
    UNITCTRL* record = Order(ann);
    RegistSkillFromCommand(&context, &q, ann, &record->action, record, nullptr);
    const double firstHit = 0.1 + 1.0; // no markers: the blows land at the anime's end
    ANIMELOOKATITEM* look = nullptr;
    ANIMEQUEUE* side = nullptr;
    // The look is searched among the director's queues, as it runs beside the action. The action's
    // own queue is a local one the director does not hold.
    for (ANIMEQUEUE* other : Director().queues)
        for (ANIMEITEM* i : other->items)
            if (i->kind == ANIMEKIND_LOOKAT) {
                look = static_cast<ANIMELOOKATITEM*>(i);
                side = other;
            }
    ASSERT_NE(look, nullptr);
    EXPECT_NEAR(look->start, firstHit, 1e-9);
    ASSERT_EQ(look->points.size(), 2u);
    // The points follow the order of the results, Bo before Cy.
    EXPECT_EQ(look->points[0].piece, bo);
    EXPECT_EQ(look->points[1].piece, cy);
    // Both queues share one sync id at that time.
    ASSERT_EQ(side->markers.size(), 1u);
    const int32_t id = side->markers[0]->option;
    bool tied = false;
    // An equal id alone is not enough. The marker must also stand at the first hit, so that the
    // look starts with the blow.
    for (ANIMEITEM* m : q.markers)
        tied = tied || (m->option == id && std::fabs(m->start - firstHit) < 1e-9);
    EXPECT_TRUE(tied);
}

TEST_F(SequenceTest, AnActionWaitsForWhatAnEarlierUnitDidToItsTargets) {
    state.outcomes[7].results = {HitOn(bo)};
    SEQUENCECONTEXT context(B());
    context.director = &Director();
    // Stands in for an earlier unit whose action keeps Bo busy until 5.0. The id it gets is the
    // one the later queue has to carry in a marker.
    context.visible.WriteUnit(2, bo, 5.0, &context.syncId, nullptr);
    const int32_t id = context.visible.FindUnit(2, bo)->id;
    ANIMEQUEUE q;
    UNITCTRL* record = Order(ann);
    RegistSkillFromCommand(&context, &q, ann, &record->action, record, nullptr);
    bool found = false;
    for (ANIMEITEM* m : q.markers)
        if (m->option == id) {
            found = true;
            EXPECT_DOUBLE_EQ(m->start, context.summary.pendingTime) << "moved to the command's pending time";
        }
    EXPECT_TRUE(found);
}

TEST_F(SequenceTest, AComboEndsTwoSecondsAfterItsResultsAndAContinuedActionSettlesEarly) {
    const struct {
        int32_t chain;
        bool continued;
    } cases[] = {{0, false}, {1, false}, {0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chain << " " << c.continued);
        // The hit is shown for 1.0 second, which enters into the end of the results that the two
        // seconds are counted from.
        state.outcomes[7].results = {HitOn(bo, 1, 1.0)};
        state.outcomes[7].chain = c.chain;
        SEQUENCECONTEXT context(B());
        context.director = &Director();
        context.continueNext = c.continued;
        ANIMEQUEUE q;
        // A continued action is not the unit's first: an action without
        // parameter record comes first and is passed over.
        FakeSkill none;
        // Command 99 has no entry in the rules, so no action item comes from it. It only takes the
        // first place in the command.
        none.command = 99;
        UNITCTRL* record = c.continued ? Order(ann, {}, true, {&none, nullptr}) : Order(ann);
        RegistSkillFromCommand(&context, &q, ann, &record->action, record, nullptr);
        const SKILLTIMING& t = context.timing;
        // Asked for no unit, slot 2 gives the time at which the command as a whole is done.
        const SYNCSLOT* command = context.current.FindUnit(2, nullptr);
        ASSERT_NE(command, nullptr);
        if (c.chain) {
            EXPECT_EQ(context.combo, 2);
            // A chained action holds the command open for two seconds after the results. The small
            // allowance covers rounding.
            EXPECT_GE(command->time, t.resultEnd + 2.0 - 1e-9);
        } else {
            EXPECT_LT(command->time, t.resultEnd + 2.0);
        }
        double state = kNaN;
        // Keeps the last state item for Ann, since Bo's results can lay items of this kind too.
        // The local variable hides the fixture's member of the same name inside this loop.
        for (ANIMEITEM* i : Items(&q, ANIMEKIND_APPLY_STATE))
            if (i->unit == ann) state = i->start;
        ASSERT_FALSE(std::isnan(state));
        const auto anime = Items(&q, ANIMEKIND_SKILL_ANIME);
        ASSERT_EQ(anime.size(), 1u);
        // The state normally settles when the anime ends, but half a second earlier when the
        // action continues another.
        EXPECT_NEAR(state, anime[0]->end - (c.continued ? 0.5 : 0.0), 1e-6);
        EXPECT_FALSE(context.continueNext) << "nothing is handed to the next unit";
    }
}

TEST_F(SequenceTest, AUnitKnockedAwayEarlierDoesNotMoveLater) {
    // Bo's command is laid after Ann's; Ann knocked Bo away.
    SEQUENCECONTEXT context(B());
    context.director = &Director();
    // Set by hand to what an earlier knock-back would leave in the context. The move must then
    // fail and Bo must stay on column 5, although his route is free.
    context.pushed[bo] = true;
    UNITROUTEPART route;
    route.cells = {{6, 4, 0}, {7, 4, 0}};
    ANIMEQUEUE q;
    EXPECT_FALSE(RegistMoveFromCommand(&context, &q, bo, &route, false));
    EXPECT_TRUE(Items(&q, ANIMEKIND_MOVE).empty());
    EXPECT_EQ(bo->GetCell().x, 5);
}

TEST_F(SequenceTest, ALaterUnitWaitsForTheUnitThatHitIt) {
    // Command 8 is a copy of action 7 under its own number, so that the two units can have
    // different results: Ann hits Bo, then Bo hits Ann.
    state.actions[8] = state.actions[7];
    state.outcomes[7].results = {HitOn(bo)};
    state.outcomes[8].results = {HitOn(ann)};
    FakeSkill strike;
    strike.command = 8;
    std::vector<UNITCTRL*> list = {Order(ann), Order(bo, {}, true, {&strike}, {1, 4, 0})};
    ASSERT_TRUE(Director().BuildSequence(B(), list, 0));
    ANIMEQUEUE* first = QueueOf(ann);
    ANIMEQUEUE* second = QueueOf(bo);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    bool tied = false;
    // A marker id found in both queues is what makes the second wait for the first. Without it
    // both would start together.
    for (ANIMEITEM* a : first->markers)
        for (ANIMEITEM* b : second->markers)
            tied = tied || a->option == b->option;
    EXPECT_TRUE(tied) << "Bo's queue shares a sync marker with Ann's";
}

// A single action plays name 0, while in a command of several the n-th plays name n. An empty name
// or one beginning with a star falls back to name 0, so A0, *A1, empty, A3 gives A0, A0, A3. If
// name 0 has a star itself, nothing is left and the anime is empty.
TEST_F(SequenceTest, EachActionPlaysTheAnimeOfItsPlaceAndStartsWhenTheLastEnded) {
    const struct {
        size_t actions;
        std::string names[4];
        std::vector<std::string> played;
    } cases[] = {
        {1, {"A0", "A1", "A2", "A3"}, {"A0"}},
        {3, {"A0", "A1", "A2", "A3"}, {"A1", "A2", "A3"}},
        {3, {"A0", "*A1", "", "A3"}, {"A0", "A0", "A3"}},
        {2, {"*A0", "", "", ""}, {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.actions);
        // All four names are written in every row, so none is left over from the row before.
        for (int i = 0; i < 4; ++i)
            state.actions[7].anime[i] = c.names[i];
        SEQUENCECONTEXT context(B());
        context.director = &Director();
        ANIMEQUEUE q;
        UNITCTRL* record = Order(ann, {}, true, std::vector<const FakeSkill*>(c.actions, nullptr));
        RegistSkillFromCommand(&context, &q, ann, &record->action, record, nullptr);
        const auto items = Items(&q, ANIMEKIND_SKILL_ANIME);
        ASSERT_EQ(items.size(), c.actions);
        for (size_t n = 0; n < items.size(); ++n) {
            EXPECT_EQ(static_cast<SKILLANIMEITEM*>(items[n])->anime.GetNameOrEmpty(), c.played[n]);
            if (n > 0) {
                // The actions follow one another without a gap, each measured from the end of the
                // one before it.
                EXPECT_DOUBLE_EQ(items[n]->start, items[n - 1]->end) << "the next start";
            }
        }
        EXPECT_EQ(Items(&q, ANIMEKIND_TURN).size(), 1u) << "only the first action turns to the aim";
        EXPECT_EQ(Items(&q, ANIMEKIND_ACTION_NAME).size(), c.actions);
    }
}

} // namespace
