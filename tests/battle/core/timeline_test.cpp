// Timelines on a loaded harness battle: linking through sync markers, the
// move to clock 0, the step loop (items added meanwhile, the unit lock across
// queues, queues of markers only), item kinds with their timing and the
// builders of reactions and voice items.
#include "tests/battle/core/BattleHarness.h"

#include <limits>
#include <memory>

namespace {

using Harness::Unit;

// Stands for a time or value that is not given, such as an item without a fixed end or a voice
// list without a time.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An item that records the clock at each of its calls.
class SpyItem : public ANIMEUNITITEM {
  public:
    SpyItem(BTLOBJECT* unit, double start, double end, std::vector<std::string>* log, std::string name)
        : ANIMEUNITITEM(28, start, end, unit), log(log), name(std::move(name)) {}
    // The clock is logged in sixtieths, rounded, so an entry names the step: the first call of
    // Step gives 1.
    bool Begin(const ANIMECONTEXT& c) override {
        log->push_back(name + " begin " + std::to_string(std::lround(c.Now() * 60)));
        // Added to the first queue while the director is stepping. The release hands the item to
        // the queue and empties spawn, so it is added once.
        if (spawn) c.director->queues.front()->Add(spawn.release());
        return true;
    }
    bool Update(const ANIMECONTEXT&) override { return state < ANIMESTATE_END_REACHED; }
    void End() override {
        ANIMEUNITITEM::End();
        log->push_back(name + " end");
    }
    std::vector<std::string>* log;
    std::string name;
    std::unique_ptr<ANIMEITEM> spawn;
};

// Steps a director of the test's own, apart from the one in the battle, on a clock that only Step
// moves. Clearing the director does not reset the clock, so items added later in a test are timed
// against the steps already taken.
class TimelineTest : public BattleHarness {
  protected:
    void SetUp() override {
        BattleHarness::SetUp();
        WriteUnits({Unit(3, "Ann", 1, 1), Unit(4, "Orc", 5, 5, UNITFLAG_ENEMY),
                    Unit(9, "Boss", 7, 5, UNITFLAG_ENEMY | UNITFLAG_BOSS)});
        GameMode = GAMEMODE_ADVENTURE;
        ASSERT_EQ(Battle_Begin(1, 1, 1), 1);
        message.logicActive = message.timeRuns = true;
        message.stepLength = Harness::kStep;
    }
    void TearDown() override {
        director.Clear(); // its items name the battle
        BattleHarness::TearDown();
    }
    // One battle step of the director, as the action control makes it.
    bool Step() {
        // Counter and clock advance before the director runs, so items first see 1/60, not 0. The
        // result is true while there is still something to play.
        counter.Bump();
        clock += Harness::kStep;
        const ANIMECONTEXT context{nullptr, B(), &director, &clock, &message};
        return director.Step(context, counter);
    }

    ANIMEDIRECTOR director;
    ChangeCounter counter;
    double clock = 0;
    FRAMEMESSAGE message;
    std::vector<std::string> log;
};

TEST_F(TimelineTest, QueuesSharingAMarkerIdMeetAtTheLatest) {
    ANIMEQUEUE* a = director.NewQueue();
    ANIMEQUEUE* b = director.NewQueue();
    // The earliest marker 7 of a lies at 1.0 and that of b at 2.5, so all of a moves by 1.5: its
    // second marker from 3.0 to 4.5, its wait from 0.5-2.0 to 2.0-3.5. Queue b has the latest and
    // stays.
    a->Add(new ANIMESYNCITEM(7, 1.0));
    a->Add(new ANIMESYNCITEM(7, 3.0)); // a queue is measured by its earliest marker of the id
    a->Add(new ANIMEWAITITEM(nullptr, 0.5, 2.0));
    b->Add(new ANIMESYNCITEM(7, 2.5));
    b->Add(new ANIMEWAITITEM(nullptr, 0.0, 1.0));
    b->Add(new ANIMESYNCITEM(9, 0.0)); // an id of one queue links nothing
    ASSERT_TRUE(director.Prune(true));
    EXPECT_DOUBLE_EQ(a->markers[0]->StartTime(), 2.5);
    EXPECT_DOUBLE_EQ(a->markers[1]->StartTime(), 4.5);
    EXPECT_DOUBLE_EQ(a->items[0]->StartTime(), 2.0);
    EXPECT_DOUBLE_EQ(a->items[0]->EndTime(), 3.5);
    EXPECT_DOUBLE_EQ(b->markers[0]->StartTime(), 2.5);
    EXPECT_DOUBLE_EQ(b->items[0]->StartTime(), 0.0);
    EXPECT_FALSE(director.needsLinking);
}

TEST_F(TimelineTest, ASequencedCommandMovesToClockZeroAndAScriptQueueKeepsItsTimes) {
    // The first item that counts is the wait at 1.25, so a move to zero takes 1.25 off everything:
    // the wait becomes 0 to 0.75 and the camera item goes from 0.5 to -0.75.
    auto fill = [](ANIMEQUEUE* q) {
        q->Add(new ANIMECAMERAITEM(0.5f, kNaN, kNaN, 0.1, kNaN, 0.5, 0.5)); // set-up kind: does not count
        q->Add(new ANIMEWAITITEM(nullptr, 1.25, 2.0));
    };
    // The script's single queue, not linked yet: times kept.
    fill(director.NewQueue());
    director.Prune(false);
    EXPECT_DOUBLE_EQ(director.queues[0]->items[1]->StartTime(), 1.25);
    // Several script queues with no marker to link them: times kept too.
    director.Clear();
    fill(director.NewQueue());
    director.NewQueue()->Add(new ANIMEWAITITEM(nullptr, 2.5, 3.0));
    director.Prune(false);
    EXPECT_DOUBLE_EQ(director.queues[0]->items[0]->StartTime(), 0.5);
    EXPECT_DOUBLE_EQ(director.queues[0]->items[1]->StartTime(), 1.25);
    EXPECT_DOUBLE_EQ(director.queues[1]->items[0]->StartTime(), 2.5);
    // Pruned once with times kept (the sequencer), it moves at the next prune.
    director.Clear();
    fill(director.NewQueue());
    // The first prune links the queue and keeps its times; after that, a prune with false shifts
    // them.
    director.Prune(true);
    director.Prune(false);
    EXPECT_DOUBLE_EQ(director.queues[0]->items[1]->StartTime(), 0.0);
    EXPECT_DOUBLE_EQ(director.queues[0]->items[0]->StartTime(), -0.75) << "runs in the first step";
    EXPECT_DOUBLE_EQ(director.queues[0]->items[1]->EndTime(), 0.75);
}

TEST_F(TimelineTest, AnItemAddedDuringAStepRunsInThatStep) {
    ANIMEQUEUE* q = director.NewQueue();
    auto* first = new SpyItem(nullptr, 0, 0, &log, "first");
    first->spawn = std::make_unique<SpyItem>(nullptr, 0, 0, &log, "second");
    q->Add(first);
    EXPECT_FALSE(Step());
    EXPECT_EQ(log, (std::vector<std::string>{"first begin 1", "first end", "second begin 1", "second end"}));
    // The slot stays in the vector and only its pointer is cleared, so code that walks the queues
    // must expect null.
    EXPECT_EQ(director.queues[0], nullptr) << "the empty queue is gone";
}

TEST_F(TimelineTest, TheUnitLockSerialisesItemsOfOneUnitAcrossQueues) {
    BTLUNIT* ann = UnitNamed("Ann");
    director.NewQueue()->Add(new SpyItem(ann, 0, 0.1, &log, "a"));
    director.NewQueue()->Add(new SpyItem(ann, 0, 0.1, &log, "b"));
    director.NewQueue()->Add(new SpyItem(UnitNamed("Orc"), 0, 0.1, &log, "other"));
    director.NewQueue()->Add(new SpyItem(nullptr, 0, 0.1, &log, "none"));
    // The bound of 20 steps ends the loop if a lock is never released; items of 0.1 need about 7.
    for (int i = 0; i < 20 && Step();)
        ++i;
    // "a" holds Ann until its end; "b", met later in the same pass, begins
    // in that step (already past its own end, it also ends there).
    EXPECT_EQ(log, (std::vector<std::string>{"a begin 1", "other begin 1", "none begin 1", "a end",
                                             "b begin 7", "b end", "other end", "none end"}));
    EXPECT_FALSE(director.IsUnitHeld(ann, nullptr));
}

TEST_F(TimelineTest, AWaitEndsInTheStepTheClockReachesItsEnd) {
    director.NewQueue()->Add(new ANIMEWAITITEM(nullptr, 1.0, 1.0));
    int steps = 0;
    while (Step())
        ++steps;
    // The step that finishes the wait returns false and is not counted in the loop, so it is added
    // here: 59 + 1 = 60.
    ++steps;
    EXPECT_GE(clock, 1.0);
    EXPECT_LT(clock - Harness::kStep, 1.0);
    EXPECT_EQ(steps, 60);
}

TEST_F(TimelineTest, ACameraTurnMovesByTheStepsShareOfTheRemainingWay) {
    BTLCAMERA& camera = B()->camera;
    const float yaw0 = camera.yaw.GetCurrent();
    director.NewQueue()->Add(new ANIMECAMERAITEM(yaw0 + 1.0f, kNaN, kNaN, 0.0, kNaN, 0.0, 0.5));
    Step();
    // After one step 0.5 - 1/60 = 29/60 is left, so the turn covers (1/60) / (29/60) = 1/29, about
    // 0.0345 of the way of 1.0.
    const double f = Harness::kStep / (0.5 - Harness::kStep);
    EXPECT_NEAR(camera.yaw.GetCurrent(), yaw0 + f, 1e-4);
    while (Step()) {
    }
    EXPECT_NEAR(camera.yaw.GetCurrent(), yaw0 + 1.0f, 1e-4)
        << "at the target by the last step before the end";
}

TEST_F(TimelineTest, ABossReactionWithoutEndTimeEndsInItsFirstStep) {
    auto* boss = UnitNamed("Boss");
    // Drops the states shown before this point, so only those of the reaction remain to be
    // compared.
    boss->states.clear();
    director.NewQueue()->Add(new ANIMEREACTIONITEM(B(), boss, 5, false, false, 0, kNaN));
    EXPECT_FALSE(Step());
    EXPECT_EQ(boss->states, (std::vector<int32_t>{5, 9}));
}

TEST_F(TimelineTest, AReactionTimesTheUnitsFadesAtItsStartAndItsEnd) {
    std::vector<float> config(30, 0.0f);
    // Four different values show which pair is used: the item with its fourth argument true takes
    // 28 and 29 (0.5, 0.25), the other takes 26 and 27 (1.0, 2.0).
    config[26] = 1.0f;
    config[27] = 2.0f;
    config[28] = 0.5f;
    config[29] = 0.25f;
    WriteTables(Harness::Texts(), config);
    auto* orc = UnitNamed("Orc");
    auto* ann = UnitNamed("Ann");
    director.NewQueue()->Add(new ANIMEREACTIONITEM(B(), orc, 1, true, false, 0, kNaN)); // a summon
    director.NewQueue()->Add(new ANIMEREACTIONITEM(B(), ann, 7, false, false, 0, kNaN));
    while (Step()) {
    }
    using T = Fixture::FakeUnit::FADETIMING;
    EXPECT_EQ(orc->fadeTimings, (std::vector<T>{{true, 0.5, 0.25}, {true, 0.5, 0.25}}));
    EXPECT_EQ(ann->fadeTimings, (std::vector<T>{{false, 1.0, 2.0}, {false, 1.0, 2.0}}));
}

TEST_F(TimelineTest, ReactionDurationsFromDataStayFinite) {
    std::vector<float> config(30, 0.0f);
    config[26] = std::numeric_limits<float>::quiet_NaN();
    config[27] = std::numeric_limits<float>::infinity();
    config[28] = -1.0f;
    config[29] = 0.25f;
    WriteTables(Harness::Texts(), config);
    // NaN and infinity fall back to 1.0, a negative value is raised to 0, and 0.25 passes
    // unchanged.
    EXPECT_DOUBLE_EQ(ANIMEREACTIONITEM::Duration(1, false), 1.0);
    EXPECT_DOUBLE_EQ(ANIMEREACTIONITEM::Duration(7, false), 1.0);
    EXPECT_DOUBLE_EQ(ANIMEREACTIONITEM::Duration(2, true), 0.0);
    EXPECT_DOUBLE_EQ(ANIMEREACTIONITEM::Duration(5, true), 0.25);
}

TEST_F(TimelineTest, TheLastItemPassesOverEntriesWithoutAnEnd) {
    ANIMEQUEUE q;
    EXPECT_EQ(q.LastItem(), nullptr);
    EXPECT_DOUBLE_EQ(q.EndTime(-1), -1);
    // Put straight into the vector to leave a null slot: LastItem has to skip it, and Compact
    // removes it, leaving three of the four entries.
    q.items.push_back(nullptr);
    q.Add(new ANIMEWAITITEM(nullptr, kNaN, kNaN));
    auto* a = new ANIMEWAITITEM(nullptr, 0, 2.0);
    q.Add(a);
    q.Add(new ANIMEWAITITEM(nullptr, 0, 1.0));
    // The last item is the one that ends latest, not the one added last: a ends at 2.0, the wait
    // after it at 1.0.
    EXPECT_EQ(q.LastItem(), a);
    EXPECT_DOUBLE_EQ(q.EndTime(0), 2.0);
    q.Compact();
    EXPECT_EQ(q.items.size(), 3u);
}

TEST_F(TimelineTest, AQueueOfMarkersOnlyIsGoneAfterOneStep) {
    director.NewQueue()->Add(new ANIMESYNCITEM(3, 0.0));
    // Finished and empty are separate: a queue with only a marker counts as finished, yet stays in
    // the list until the next step.
    EXPECT_FALSE(director.AllFinished() && director.queues.empty());
    EXPECT_TRUE(director.AllFinished());
    EXPECT_FALSE(Step());
    EXPECT_EQ(director.queues[0], nullptr);
}

TEST_F(TimelineTest, LightHideAndStateItemsDoTheirWorkAndUndoIt) {
    ANIMEQUEUE* q = director.NewQueue();
    q->Add(new ANIMELIGHTITEM(true, 0.0f, 0.0, 0.1, 0.2, 0.3));
    q->Add(new ANIMEHIDEITEM(B(), 0.0, 0.2));
    auto* ann = UnitNamed("Ann");
    ann->states.clear();
    q->Add(new ANIMEDISPLAYITEM(ann, 0, 6, 0.0, kNaN));
    q->Add(new ANIMEPOPUPITEM(0, 4, 0.0));
    // The largest int32 neither jumps nor overflows the counter: its highest value goes only from
    // 4 to 5.
    q->Add(new ANIMEPOPUPITEM(0, std::numeric_limits<int32_t>::max(), 0.05));
    Step();
    EXPECT_EQ(B()->fieldLight.Count(), 1u);
    EXPECT_EQ(B()->marks.CapCount(), 1u);
    EXPECT_EQ(ann->states, (std::vector<int32_t>{6}));
    EXPECT_EQ(B()->popups.counter[0].Highest(), 4);
    // Seven steps in all put the clock near 0.117: past the popup at 0.05 and the light's 0.1, but
    // before its 0.2.
    for (int i = 0; i < 6; ++i)
        Step();
    EXPECT_NEAR(B()->fieldLight.Get(), 0.0f, 1e-6f) << "held at the level";
    EXPECT_EQ(B()->popups.counter[0].Highest(), 5);
    while (Step()) {
    }
    EXPECT_EQ(B()->fieldLight.Count(), 0u);
    EXPECT_EQ(B()->marks.CapCount(), 0u);
    // Deleted before its end, a hiding item still lets go.
    director.NewQueue()->Add(new ANIMEHIDEITEM(B(), 0.0, 9.0));
    Step();
    EXPECT_EQ(B()->marks.CapCount(), 1u);
    director.Clear();
    EXPECT_EQ(B()->marks.CapCount(), 0u);
}

TEST_F(TimelineTest, ReactionsOfDefeatedAndHitUnits) {
    ANIMEQUEUE* q = director.NewQueue();
    std::vector<VOICECANDIDATE> barks;
    auto* orc = UnitNamed("Orc");
    DEATHRECORD death;
    death.values[0] = 11;
    death.killer = UnitNamed("Ann");
    // Start 0.5 with no end given yields a reaction of one second, so the call returns its end,
    // 1.5. It also records the death, filling in the victim itself, and adds a voice candidate.
    const double end =
        Timeline_QueueReaction(B(), q, orc, false, true, false, 0.5, kNaN, &barks, &director, &death);
    EXPECT_DOUBLE_EQ(end, 1.5);
    ASSERT_EQ(B()->deaths.size(), 1u);
    EXPECT_EQ(B()->deaths[0].victim, orc);
    EXPECT_EQ(B()->deaths[0].values[0], 11);
    EXPECT_EQ(barks.size(), 1u);
    // A second defeat of the same unit adds no reaction while one is queued.
    EXPECT_DOUBLE_EQ(Timeline_QueueReaction(B(), q, orc, false, true, true, 0.5, kNaN, &barks, &director),
                     0.0);
    EXPECT_EQ(q->items.size(), 1u);
    // A boss shows state 9 for 0.1 s; a live unit without a hit stands.
    Timeline_QueueReaction(B(), q, UnitNamed("Boss"), false, true, true, 0.0, kNaN, nullptr, &director);
    // A NaN start means after the queue's latest end, which is the 1.5 of the orc's reaction and
    // not the 0.1 of the boss item queued just before.
    Timeline_QueueReaction(B(), q, UnitNamed("Ann"), true, false, true, kNaN, kNaN, nullptr, &director);
    ASSERT_EQ(q->items.size(), 3u);
    EXPECT_EQ(q->items[1]->kind, ANIMEKIND_DISPLAY);
    EXPECT_DOUBLE_EQ(q->items[1]->EndTime(), 0.1);
    EXPECT_DOUBLE_EQ(q->items[2]->StartTime(), 1.5) << "after what is queued";
    // Hit marks: amounts and misses, misses only when asked.
    ACTIONRESULTBASE miss{ACTIONRESULT_MISS, 0, 0};
    // True as the last argument suppresses the mark of a miss. Result 3 with a zero amount gives
    // no mark even when misses are asked for.
    EXPECT_FALSE(Timeline_QueueHitMark(q, orc, nullptr, miss, 0, true));
    EXPECT_TRUE(Timeline_QueueHitMark(q, orc, nullptr, miss, 0, false));
    EXPECT_FALSE(Timeline_QueueHitMark(q, orc, nullptr, ACTIONRESULTBASE{3, 0, 0}, 0, false));
}

TEST_F(TimelineTest, VoiceListsAtEqualTimesMergeAndTheFifthWaits) {
    ANIMEQUEUE q;
    std::vector<VOICECANDIDATE> lists[7];
    // Times belong to the lists by index, and NaN goes with the empty lists, which add no item.
    // Lists 0 and 1 share 0.5 and merge. List 4 does not play at its 0.2 but after the latest
    // other: 1.0 + 0.6 = 1.6.
    const double times[7] = {0.5, 0.5, kNaN, 1.0, 0.2, kNaN, kNaN};
    lists[0] = {VOICECANDIDATE(UnitNamed("Ann"), 4)};
    lists[1] = {VOICECANDIDATE(UnitNamed("Orc"), 4), VOICECANDIDATE(UnitNamed("Ann"), 4)};
    lists[3] = {VOICECANDIDATE(UnitNamed("Orc"), 9)};
    lists[4] = {VOICECANDIDATE(UnitNamed("Ann"), 2)};
    Timeline_QueueVoiceItems(&q, lists, times);
    ASSERT_EQ(q.items.size(), 3u);
    EXPECT_DOUBLE_EQ(q.items[0]->StartTime(), 0.5);
    EXPECT_EQ(static_cast<ANIMEVOICEITEM*>(q.items[0])->candidates.size(), 2u)
        << "merged, duplicates dropped";
    EXPECT_DOUBLE_EQ(q.items[1]->StartTime(), 1.0);
    EXPECT_DOUBLE_EQ(q.items[2]->StartTime(), 1.6) << "0.6 s after every other";
}

TEST_F(TimelineTest, TheActionControlTakesTheQueuesAndHandsBackWhenTheCameraIsFree) {
    // A queue the script built: kept times, played from clock 0.
    B()->director.NewQueue()->Add(new ANIMEWAITITEM(nullptr, 0.1, 0.2));
    ASSERT_TRUE(B()->SetControlKind(CONTROLKIND_ACTION, true));
    EXPECT_TRUE(B()->director.queues.empty());
    EXPECT_TRUE(B()->fastForward);
    B()->camera.Hold();
    // Twenty steps reach about 0.33, well past the wait's end at 0.2, so only the held camera
    // still keeps the control in place.
    for (int i = 0; i < 20; ++i)
        Battle_Frame(Harness::kStep, nullptr);
    EXPECT_EQ(Kind(), CONTROLKIND_ACTION) << "waits while the camera is held";
    B()->camera.Release();
    Battle_Frame(Harness::kStep, nullptr);
    EXPECT_EQ(Kind(), CONTROLKIND_OPENING) << "popped back to the control below";
    EXPECT_FALSE(B()->fastForward);
}

} // namespace
