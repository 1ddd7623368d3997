/*
 * Tests how listeners join the numbered channels of an EVENTDISPATCHER and in which order a firing
 * calls them. A Probe writes its name to a shared log when called, so a test fires a channel and
 * compares the log with the names it expects. A listener keeps its own wishes (enabled channels,
 * priorities, group switches) and is registered on a channel only while attached, with that
 * channel and its group switched on. The hardest cases change the set of listeners from inside a
 * handler, where the pass under way must reach whoever remains and call nobody twice.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "battle/core/EventChannels.h"

namespace {

// Logs its name on every call; an action may run inside the handler.
class Probe : public EVENTLISTENER {
  public:
    // Subscribes to the step channel but attaches to nothing, so each test chooses when the probe
    // joins. OnChannel1 returns the answer given here unless an action returns false first.
    Probe(std::string name, std::vector<std::string>* log, int32_t priority = 0, bool answer = true)
        : name(std::move(name)), log(log), answer(answer) {
        EnableChannel(BTLCH_STEP, true);
        SetPriority(BTLCH_STEP, priority);
    }
    ~Probe() override {
        if (deleted) *deleted = true;
    }
    bool OnChannel1(const FRAMEMESSAGE*) override {
        // Logged ahead of the action, so the call is on record even when the action detaches or
        // deletes this probe.
        log->push_back(name);
        if (action) {
            // Runs a local copy, because clearing the member or deleting the probe from within the
            // action would destroy the function while it runs.
            auto run = action;
            if (once) action = nullptr;
            // An action that deletes the probe has to return false: the && then stops before it
            // reads answer from freed memory.
            return run(this) && answer;
        }
        return answer;
    }
    bool OnChannel0() override { return Note("0"); }
    bool OnChannel6(bool flag) override { return Note(flag ? "6+" : "6-"); }
    bool OnChannel10() override { return Note("10"); }
    bool Note(const char* what) {
        log->push_back(name + ":" + what);
        return true;
    }

    std::string name;
    std::vector<std::string>* log;
    bool answer;
    std::function<bool(Probe*)> action;
    // With once set the action runs in the first pass alone, so a second pass shows what the
    // change left behind.
    bool once = true;
    bool* deleted = nullptr;
};

class EventChannelsTest : public ::testing::Test {
  protected:
    // The result is false if a listener answered false, even though the walk goes on to the
    // others.
    bool Step() {
        FRAMEMESSAGE m;
        return dispatcher.FireChannel1(&m);
    }
    // The swap empties the log, so each check sees only the calls made since the last one.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    using Names = std::vector<std::string>;

    // Members are destroyed in reverse order, so log is already gone when this dispatcher destroys
    // the probes still attached to it. ~Probe must therefore not write to the log.
    EVENTDISPATCHER dispatcher;
    std::vector<std::string> log;
};

TEST_F(EventChannelsTest, EmptyChannelAnswersTrueWithoutAPass) {
    EXPECT_TRUE(Step());
    EXPECT_TRUE(dispatcher.FireChannel10());
    // Firing an empty channel returns before a pass number is taken, so the counter stays at 0.
    EXPECT_EQ(dispatcher.GetChannel(BTLCH_STEP).passCounter.Counter, 0u);
    EXPECT_FALSE(dispatcher.HasListeners(BTLCH_STEP));
    EXPECT_FALSE(dispatcher.HasListeners(12));
}

TEST_F(EventChannelsTest, PriorityOrderEqualPrioritiesKeepJoiningOrderAndFalseNeverStopsTheWalk) {
    // Attached in this order; equal priorities must replay identically.
    std::vector<Probe*> probes;
    const char* names[] = {"a", "b", "c", "d", "e", "f"};
    // Lower numbers go first: d (-3), then b and e (0), then a, c and f (5), with ties in the
    // order of attaching.
    const int32_t priorities[] = {5, 0, 5, -3, 0, 5};
    for (int i = 0; i < 6; ++i) {
        // The test does not delete these probes. They stay attached, and the fixture's dispatcher
        // destroys them.
        probes.push_back(new Probe(names[i], &log, priorities[i], i != 2));
        ASSERT_TRUE(probes.back()->Attach(&dispatcher));
    }
    for (int run = 0; run < 3; ++run) {
        EXPECT_FALSE(Step()); // "c" answers false, yet everyone is called
        EXPECT_EQ(Take(), (Names{"d", "b", "e", "a", "c", "f"}));
    }
    EXPECT_EQ(dispatcher.GetChannel(BTLCH_STEP).passCounter.Counter, 3u);
}

// Each case: listeners a (priority 0), b (10), c (20) and what b does in its
// first call; the names called in the first pass, then in the next one.
struct ReentryCase {
    const char* what;
    // Receives the calling probe b, the dispatcher, the owned probes in the order a, b, c, and the
    // log for probes the action creates.
    std::function<bool(Probe*, EVENTDISPATCHER*, std::vector<std::unique_ptr<Probe>>*,
                       std::vector<std::string>*)>
        action;
    std::vector<std::string> firstPass;
    std::vector<std::string> secondPass;
};

TEST_F(EventChannelsTest, ReentrantChangesCallEveryRemainingListenerOncePerPass) {
    std::vector<ReentryCase> cases = {
        {"detaches itself",
         [](Probe* self, EVENTDISPATCHER*, auto*, auto*) { return self->Detach(); },
         {"a", "b", "c"},
         {"a", "c"}},
        {"deletes itself",
         [](Probe* self, EVENTDISPATCHER*, auto* owned, auto*) {
             // Releases the unique_ptr first, since Destroy frees the probe and the vector would
             // otherwise free it again.
             for (auto& p : *owned)
                 if (p.get() == self) p.release();
             self->Destroy();
             return false;
         },
         {"a", "b", "c"},
         {"a", "c"}},
        {"detaches a listener not yet called",
         [](Probe*, EVENTDISPATCHER*, auto* owned, auto*) { return (*owned)[2]->Detach(); },
         {"a", "b"},
         {"a", "b"}},
        {"attaches a new listener behind it",
         [](Probe*, EVENTDISPATCHER* d, auto* owned, auto* log) {
             // Priority 15 falls between b (10) and c (20), so the pass under way meets the new
             // listener before c.
             owned->push_back(std::make_unique<Probe>("n", log, 15));
             return owned->back()->Attach(d);
         },
         {"a", "b", "n", "c"},
         {"a", "b", "n", "c"}},
        {"attaches a new listener ahead of it",
         [](Probe*, EVENTDISPATCHER* d, auto* owned, auto* log) {
             // Priority -5 sorts ahead of a, a place the pass has already gone by. The newcomer is
             // still called in this pass, right after b, and takes its sorted place in the next
             // one.
             owned->push_back(std::make_unique<Probe>("n", log, -5));
             return owned->back()->Attach(d);
         },
         {"a", "b", "n", "c"},
         {"n", "a", "b", "c"}},
        {"moves itself ahead of everyone",
         [](Probe* self, EVENTDISPATCHER*, auto*, auto*) { return self->SetPriority(BTLCH_STEP, -100); },
         {"a", "b", "c"},
         {"b", "a", "c"}},
        {"moves the last one behind it ahead of everyone",
         [](Probe*, EVENTDISPATCHER*, auto* owned, auto*) {
             // c has not been called when it jumps to the front, so it must still get its call in
             // this pass.
             return (*owned)[2]->SetPriority(BTLCH_STEP, -100);
         },
         {"a", "b", "c"},
         {"c", "a", "b"}},
        {"moves itself behind everyone",
         [](Probe* self, EVENTDISPATCHER*, auto*, auto*) { return self->SetPriority(BTLCH_STEP, 100); },
         {"a", "b", "c"},
         {"a", "c", "b"}},
        {"switches its own group A off",
         [](Probe* self, EVENTDISPATCHER*, auto*, auto*) {
             self->EnableGroupA(false);
             return true;
         },
         {"a", "b", "c"},
         {"a", "c"}},
        {"switches the channel off for a listener behind it",
         [](Probe*, EVENTDISPATCHER*, auto* owned, auto*) {
             return (*owned)[2]->EnableChannel(BTLCH_STEP, false);
         },
         {"a", "b"},
         {"a", "b"}},
        {"detaches everyone, then attaches them again",
         [](Probe*, EVENTDISPATCHER* d, auto* owned, auto*) {
             // a and b have had their call when they leave and rejoin. That must survive the
             // detaching, or they would be called a second time in this pass.
             for (auto& p : *owned)
                 p->Detach();
             for (auto& p : *owned)
                 p->Attach(d);
             return true;
         },
         {"a", "b", "c"},
         {"a", "b", "c"}},
    };
    for (const ReentryCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> calls;
        EVENTDISPATCHER d;
        // Declared after the dispatcher so that the probes are destroyed first and detach
        // themselves. In the other order the dispatcher would delete them and the unique_ptrs
        // would delete them again.
        std::vector<std::unique_ptr<Probe>> owned;
        owned.push_back(std::make_unique<Probe>("a", &calls, 0));
        owned.push_back(std::make_unique<Probe>("b", &calls, 10));
        owned.push_back(std::make_unique<Probe>("c", &calls, 20));
        for (auto& p : owned)
            p->Attach(&d);
        Probe* b = owned[1].get();
        b->action = [&](Probe* self) { return c.action(self, &d, &owned, &calls); };
        FRAMEMESSAGE m;
        d.FireChannel1(&m);
        EXPECT_EQ(calls, c.firstPass);
        calls.clear();
        d.FireChannel1(&m);
        EXPECT_EQ(calls, c.secondPass);
    }
}

TEST_F(EventChannelsTest, AListenerCalledTwiceWouldRepeatAPass) {
    // A handler that keeps re-sorting (raising its own priority each time)
    // and attaching new listeners is still called once per pass.
    Probe a("a", &log, 0), b("b", &log, 1);
    a.Attach(&dispatcher);
    b.Attach(&dispatcher);
    int32_t next = 2;
    a.once = false;
    // The first pass calls a, which moves from 0 to 2 and so behind b (1). From then on each pass
    // runs b, a, and a only moves further back: 3, 4, 5.
    a.action = [&](Probe* self) { return self->SetPriority(BTLCH_STEP, next++); };
    for (int i = 0; i < 4; ++i)
        Step();
    EXPECT_EQ(Take(), (Names{"a", "b", "b", "a", "b", "a", "b", "a"}));
}

TEST_F(EventChannelsTest, GroupsCoverTheirChannelsOnlyAndChannelZeroNeither) {
    Probe p("p", &log);
    for (int ch : {0, 6, 10})
        p.EnableChannel(ch, true);
    p.Attach(&dispatcher);
    // Group B covers channels 6 and 10 here, so firing them logs nothing, while channel 0 belongs
    // to no group and still answers.
    p.EnableGroupB(false);
    EXPECT_TRUE(p.IsRegistered(BTLCH_STEP));
    EXPECT_TRUE(p.IsRegistered(BTLCH_TEARDOWN));
    EXPECT_FALSE(p.IsRegistered(BTLCH_SHADOW));
    EXPECT_FALSE(p.IsRegistered(BTLCH_INTERFACE));
    dispatcher.FireChannel6(true);
    dispatcher.FireChannel10();
    dispatcher.FireChannel0();
    EXPECT_EQ(Take(), (Names{"p:0"}));

    p.EnableGroupB(true);
    p.EnableGroupA(false);
    EXPECT_FALSE(p.IsRegistered(BTLCH_STEP));
    EXPECT_TRUE(p.IsRegistered(BTLCH_SHADOW));
    Step();
    dispatcher.FireChannel6(false);
    dispatcher.FireChannel0();
    EXPECT_EQ(Take(), (Names{"p:6-", "p:0"}));

    // Switched while detached: takes effect at the next Attach.
    p.Detach();
    p.EnableGroupA(true);
    EXPECT_FALSE(p.IsRegistered(BTLCH_STEP));
    p.Attach(&dispatcher);
    EXPECT_TRUE(p.IsRegistered(BTLCH_STEP));
}

TEST_F(EventChannelsTest, SettingTheSameEnableOrPriorityAgainMarksNothing) {
    Probe p("p", &log, 7);
    p.Attach(&dispatcher);
    // After a pass the sort flag is down, so a raised flag below can only come from the calls in
    // between.
    Step();
    EVENTCHANNEL& ch = dispatcher.GetChannel(BTLCH_STEP);
    EXPECT_FALSE(ch.sortNeeded);
    EXPECT_TRUE(p.EnableChannel(BTLCH_STEP, true));
    EXPECT_TRUE(p.SetPriority(BTLCH_STEP, 7));
    EXPECT_FALSE(ch.sortNeeded);
    EXPECT_TRUE(p.SetPriority(BTLCH_STEP, 8));
    EXPECT_TRUE(ch.sortNeeded);
    // Channel numbers outside the range are refused with false and change nothing.
    EXPECT_FALSE(p.EnableChannel(12, true));
    EXPECT_FALSE(p.SetPriority(-1, 3));
    EXPECT_FALSE(p.IsChannelEnabled(12));
}

TEST_F(EventChannelsTest, ReattachRestoresTheSameSubscriptions) {
    Probe p("p", &log, 42);
    p.EnableChannel(BTLCH_SHADOW, true);
    p.SetPriority(BTLCH_SHADOW, 80000);
    EXPECT_FALSE(p.Detach());
    EXPECT_FALSE(p.Attach(nullptr));
    ASSERT_TRUE(p.Attach(&dispatcher));
    // Attaching again to the same dispatcher succeeds without a second entry, which would mean two
    // registrations for one listener.
    EXPECT_TRUE(p.Attach(&dispatcher));
    EXPECT_EQ(dispatcher.GetAttached().size(), 1u);
    ASSERT_TRUE(p.Detach());
    EXPECT_EQ(p.GetDispatcher(), nullptr);
    for (int ch = 0; ch < BTLCH_COUNT; ++ch)
        EXPECT_FALSE(p.IsRegistered(ch));
    ASSERT_TRUE(p.Attach(&dispatcher));
    for (int ch = 0; ch < BTLCH_COUNT; ++ch)
        EXPECT_EQ(p.IsRegistered(ch), ch == BTLCH_STEP || ch == BTLCH_SHADOW) << ch;
    EXPECT_EQ(p.GetPriority(BTLCH_STEP), 42);
    EXPECT_EQ(p.GetPriority(BTLCH_SHADOW), 80000);

    // Attaching to another dispatcher leaves the first one.
    EVENTDISPATCHER other;
    ASSERT_TRUE(p.Attach(&other));
    EXPECT_FALSE(dispatcher.HasListeners(BTLCH_STEP));
    EXPECT_TRUE(other.HasListeners(BTLCH_STEP));
    // The dispatcher named other is destroyed before p, and it would try to delete p, a local
    // variable, if p were still attached.
    p.Detach();
}

TEST_F(EventChannelsTest, PassCounterWrapStillCallsEveryListener) {
    Probe a("a", &log), b("b", &log, 1);
    a.Attach(&dispatcher);
    b.Attach(&dispatcher);
    // This pass has number 1 and stamps both listeners with it. The pass after the wrap is number
    // 1 again, so the old stamps must not make it skip them.
    Step();
    Take();
    // Stamps from the last round that could equal the first numbers after it.
    dispatcher.GetChannel(BTLCH_STEP).passCounter.Counter = 0xFFFFFFFFu;
    Step(); // wraps to 1
    EXPECT_EQ(dispatcher.GetChannel(BTLCH_STEP).passCounter.Counter, 1u);
    EXPECT_EQ(Take(), (Names{"a", "b"}));
    Step();
    EXPECT_EQ(Take(), (Names{"a", "b"}));
}

TEST_F(EventChannelsTest, DispatcherDestroysWhatIsStillAttachedAndDestroyedListenersLeave) {
    // The flags live outside the probes, because a deleted probe cannot be asked.
    bool aGone = false, bGone = false;
    auto* dispatcherOnHeap = new EVENTDISPATCHER;
    auto* a = new Probe("a", &log);
    auto* b = new Probe("b", &log);
    a->deleted = &aGone;
    b->deleted = &bGone;
    a->Attach(dispatcherOnHeap);
    b->Attach(dispatcherOnHeap);
    {
        Probe member("m", &log);
        member.Attach(dispatcherOnHeap);
    } // a member destroyed first detaches itself
    EXPECT_EQ(dispatcherOnHeap->GetAttached().size(), 2u);
    delete dispatcherOnHeap;
    EXPECT_TRUE(aGone);
    EXPECT_TRUE(bGone);
}

TEST(BtlListener, KeepsItsBattleAndACopyStartsDetachedWithTheSameWishes) {
    // This address points to no battle, so the listener may store and return it but must not
    // dereference it.
    auto* battle = reinterpret_cast<BATTLESYSTEM*>(0x1234);
    EVENTDISPATCHER d;
    BTLLISTENER l(battle);
    l.EnableChannel(BTLCH_STEP, true);
    l.SetPriority(BTLCH_STEP, 10010);
    l.EnableGroupB(false);
    l.Attach(&d);
    // The copy takes over the enables, priorities and group switches but not the membership, as
    // the dispatcher's list holds only the original.
    BTLLISTENER copy(l);
    EXPECT_EQ(copy.GetBattle(), battle);
    EXPECT_EQ(copy.GetDispatcher(), nullptr);
    EXPECT_TRUE(copy.IsChannelEnabled(BTLCH_STEP));
    EXPECT_EQ(copy.GetPriority(BTLCH_STEP), 10010);
    EXPECT_FALSE(copy.IsGroupBOn());
}

} // namespace
