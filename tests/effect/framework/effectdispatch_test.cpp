// The effect dispatcher with stand-in launchers: the form of every number,
// the arguments and is-last flags each form passes, and the fallback rules.
#include "effect/framework/EffectDispatch.h"

#include <map>
#include <set>

#include "battle/core/EffectRequest.h"
#include "effect/framework/EffectCamera.h"
#include "tests/effect/EffectFixture.h"
#include "tests/fixtures/EffectHarness.h"

namespace {

using F = EffectForm;

// What the stand-ins answer: a made-up effect per call (only compared), or
// null for the numbers in NullNumbers.
std::vector<EffectLaunch> Calls;
std::set<int32_t> NullNumbers;
// The argument is the number of calls so far, counted from 1, so the first effect is 0x10010. Each
// call gets its own address, which lets a test tell which call's effect was returned.
CEffect* Made(size_t call) {
    return reinterpret_cast<CEffect*>(static_cast<uintptr_t>(0x10000 + 16 * call));
}
CEffect* Standin(const EffectLaunch& launch) {
    // The call is noted before the null answer is decided, so launchers that make nothing are
    // still counted.
    Calls.push_back(launch);
    return NullNumbers.count(launch.number) ? nullptr : Made(Calls.size());
}
std::vector<D3DXVECTOR3> Smokes;
// The smoke's addresses start at 0x90000, apart from those of Made, so a returned pointer also
// shows whether the fallback or a launcher answered.
CEffect* Smoke(const D3DXVECTOR3& point) {
    Smokes.push_back(point);
    return reinterpret_cast<CEffect*>(static_cast<uintptr_t>(0x90000 + 16 * Smokes.size()));
}

class EffectDispatchTest : public EffectFixture {
  protected:
    void SetUp() override {
        EffectFixture::SetUp();
        // These lists are globals of the file and would otherwise still hold the calls of the test
        // before.
        Calls.clear();
        Smokes.clear();
        NullNumbers.clear();
        harness = std::make_unique<EffectHarness>(5489, 1.0f / 60.0f, false);
        Effect_ClearLaunchers();
        for (int32_t n = 1; n <= 201; ++n)
            Effect_RegisterLauncher(n, Standin);
        Effect_SetFallbackLauncher(Smoke);
    }
    void TearDown() override {
        harness.reset();
        Effect_ClearLaunchers();
        Effect_SetModelBurstMaker(nullptr);
        EffectFixture::TearDown();
    }
    // Two targets, two sources, one attach point.
    static EffectHarnessRequest Request(int32_t number) {
        // The values are chosen to be told apart: targets at x = 1 and 2, sources at 10 and 20,
        // the attach point at 100. The scale 2.5 is none of the constants that the forms pass, so
        // a 2.5 in a launch must come from the request.
        EffectHarnessRequest r;
        r.number = number;
        r.targets = {{1, 0, 0}, {2, 0, 0}};
        r.sources = {{10, 0, 0}, {20, 0, 0}};
        r.attach = {{100, 0, 0}};
        r.direction = {0, 0, 1};
        r.scale = 2.5f;
        r.timeValue = 3.0f;
        r.variant = 7;
        return r;
    }
    std::unique_ptr<EffectHarness> harness;
};

// The 22 numbers inside 1 to 201 that have no form. A request for one of them goes to the
// fallback.
const std::set<int32_t> NoCase = {100, 101, 102, 107, 108, 109, 110, 111, 117, 118, 119,
                                  123, 124, 125, 126, 127, 131, 132, 133, 134, 135, 151};

TEST_F(EffectDispatchTest, EveryNumberHasItsForm) {
    std::map<F, int> counts;
    for (int32_t n = 1; n <= 201; ++n) {
        const F form = Effect_FormOf(n);
        EXPECT_EQ(form == F::None, NoCase.count(n) == 1) << n;
        ++counts[form];
    }
    // The numbers just outside the range, and a negative one, must answer None and not read past a
    // table's ends.
    EXPECT_EQ(Effect_FormOf(0), F::None);
    EXPECT_EQ(Effect_FormOf(202), F::None);
    EXPECT_EQ(Effect_FormOf(-5), F::None);
    // The counts add up to 201, so a number that moves to another form makes two of them wrong.
    const std::map<F, int> expected = {
        {F::None, 22}, {F::P, 43},  {F::P1, 52},  {F::PS, 1},       {F::PC, 26},      {F::PD, 11},
        {F::PT, 4},    {F::P0, 4},  {F::TS, 4},   {F::TS_POINT, 1}, {F::TS_PLAIN, 3}, {F::CAM, 6},
        {F::ST, 3},    {F::STA, 7}, {F::S158, 1}, {F::S178, 1},     {F::V, 1},        {F::V179, 1},
        {F::V180, 1},  {F::C, 7},   {F::C1, 1},   {F::LIST, 1},
    };
    EXPECT_EQ(counts, expected);
    // One variable serves all five numbers. Their constants all differ, so a call that failed to
    // write its constant would leave an old value and be caught.
    float c = 0;
    for (auto [n, constant] : {std::pair{89, 6.0f}, {93, 18.0f}, {155, 1.5f}, {106, 5.5f}, {122, 20.0f}}) {
        Effect_FormOf(n, &c);
        EXPECT_EQ(c, constant) << n;
    }
    // Launchers go only to numbers with a case; 152 is the model burst's.
    EXPECT_FALSE(Effect_RegisterLauncher(151, Standin));
    EXPECT_FALSE(Effect_RegisterLauncher(0, Standin));
    EXPECT_FALSE(Effect_RegisterLauncher(152, Standin));
    EXPECT_FALSE(Effect_HasLauncher(152));
    EXPECT_TRUE(Effect_HasLauncher(140));
    EXPECT_TRUE(Effect_HasLauncher(7));
}

// One expected call: point, scale, flag, list index.
struct Call {
    D3DXVECTOR3 point;
    float scale;
    int32_t flag;
    // -1 marks a launch that belongs to no single list entry, as in the centre and list forms.
    int32_t index;
};

TEST_F(EffectDispatchTest, EachFormPassesItsArgumentsAndIsLastFlags) {
    // The centre is the mean of the two targets, (1 + 2) / 2 = 1.5.
    const D3DXVECTOR3 T0(1, 0, 0), T1(2, 0, 0), S0(10, 0, 0), S1(20, 0, 0), centre(1.5f, 0, 0);
    struct Case {
        int32_t number;
        F form;
        std::vector<Call> calls;
    };
    // The rows show how forms differ for the same request. P raises the flag on the last target
    // only, PC never raises it and passes its constant as the scale, and V180 raises it on both
    // calls. TS goes over the targets and then the sources, and each list starts again at index 0
    // and has its own last flag.
    const Case cases[] = {
        {7, F::P, {{T0, 0, 0, 0}, {T1, 0, 1, 1}}},
        {16, F::P1, {{T0, 1, 0, 0}, {T1, 1, 1, 1}}},
        {18, F::PS, {{T0, 1, 0, 0}, {T1, 1, 1, 1}}},
        {89, F::PC, {{T0, 6, 0, 0}, {T1, 6, 0, 1}}},
        {105, F::PD, {{T0, 0, 0, 0}, {T1, 0, 0, 1}}},
        {106, F::PD, {{T0, 5.5f, 0, 0}, {T1, 5.5f, 0, 1}}},
        {76, F::PT, {{T0, 0, 0, 0}, {T1, 0, 0, 1}}},
        {80, F::P0, {{T0, 0, 0, 0}, {T1, 0, 0, 1}}},
        {81, F::TS, {{T0, 2.5f, 0, 0}, {T1, 2.5f, 1, 1}, {S0, 2.5f, 0, 0}, {S1, 2.5f, 1, 1}}},
        {82, F::TS_POINT, {{T0, 0, 0, 0}, {T1, 0, 1, 1}, {S0, 0, 0, 0}, {S1, 0, 1, 1}}},
        {86, F::TS_PLAIN, {{T0, 0, 0, 0}, {T1, 0, 0, 1}, {S0, 0, 0, 0}, {S1, 0, 0, 1}}},
        {144, F::CAM, {{T0, 0, 0, 0}, {T1, 0, 1, 1}}},
        {149, F::ST, {{T0, 2.5f, 0, 0}, {T1, 2.5f, 0, 1}}},
        {150, F::STA, {{T0, 2.5f, 0, 0}, {T1, 2.5f, 0, 1}}},
        {158, F::S158, {{T0, 1, 0, 0}, {T1, 1, 0, 1}}},
        {178, F::S178, {{T0, 2.5f, 0, 0}, {T1, 2.5f, 1, 1}}},
        {136, F::V, {{T0, 2.5f, 0, 0}, {T1, 2.5f, 0, 1}}},
        {180, F::V180, {{T0, 2.5f, 1, 0}, {T1, 2.5f, 1, 1}}},
        {50, F::C, {{centre, 0, 0, -1}}},
        {184, F::C1, {{centre, 0, 1, -1}}},
        {183, F::LIST, {{{0, 0, 0}, 0, 0, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        Calls.clear();
        CEffect* made = harness->Dispatch(Request(c.number));
        // This must stop the test on a mismatch, because the loop below indexes the expected calls
        // by the actual ones.
        ASSERT_EQ(Calls.size(), c.calls.size());
        EXPECT_EQ(made, Made(Calls.size())); // the last call's effect
        for (size_t i = 0; i < Calls.size(); ++i) {
            const EffectLaunch& l = Calls[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(l.number, c.number);
            EXPECT_EQ(l.form, c.form);
            EXPECT_EQ(l.point, c.calls[i].point);
            EXPECT_EQ(l.scale, c.calls[i].scale);
            EXPECT_EQ(l.flag, c.calls[i].flag);
            EXPECT_EQ(l.index, c.calls[i].index);
            // What every call carries of the request.
            EXPECT_EQ(l.source, S0);
            EXPECT_EQ(l.direction, D3DXVECTOR3(0, 0, 1));
            EXPECT_EQ(l.variant, 7);
            EXPECT_EQ(l.timeValue, 3.0f);
            // The constant depends on the number and not on the form alone: 105 and 106 are both
            // PD, but only 106 has one. The fixed scale of 1 in P1 does not count as a constant.
            EXPECT_EQ(l.hasConstant, c.form == F::PC || c.number == 106);
        }
    }
    // The list form hands over both lists whole.
    Calls.clear();
    // The request is a named local, so its lists are still alive when the recorded launch's
    // targets and sources are read below.
    const EffectHarnessRequest lists = Request(183);
    harness->Dispatch(lists);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].count, 2);
    EXPECT_EQ(Calls[0].sourceCount, 2);
    EXPECT_EQ(Calls[0].targets[1], T1);
    EXPECT_EQ(Calls[0].sources[1], S1);
    // The camera effects carry their script number.
    Calls.clear();
    harness->Dispatch(Request(160));
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[0].script, 6);
    // Amounts travel as integers.
    Calls.clear();
    EffectHarnessRequest amount = Request(78);
    amount.timeAmount = -1234;
    harness->Dispatch(amount);
    ASSERT_EQ(Calls.size(), 2u);
    // The sign survives, and the second target gets the whole amount, not a share of it.
    EXPECT_EQ(Calls[1].timeAmount, -1234);
    // The harness logged each call with its form.
    EXPECT_EQ(harness->First(EffectEventKind::Launch, "P")->number, 7);
}

TEST_F(EffectDispatchTest, AShortAttachListLeavesTheLaterTargetsAtTheirOwnPoints) {
    EffectHarnessRequest r = Request(193);
    r.targets = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    r.attach = {{100, 0, 0}};
    harness->Dispatch(r);
    ASSERT_EQ(Calls.size(), 3u);
    EXPECT_EQ(Calls[0].attach, D3DXVECTOR3(100, 0, 0));
    // Attach points pair with targets by index. A target without one uses its own point and not
    // the last attach point given.
    EXPECT_EQ(Calls[1].attach, D3DXVECTOR3(2, 0, 0));
    EXPECT_EQ(Calls[2].attach, D3DXVECTOR3(3, 0, 0));
    // None at all, and a longer list read no further than the targets.
    Calls.clear();
    r.attach.clear();
    harness->Dispatch(r);
    ASSERT_EQ(Calls.size(), 3u);
    EXPECT_EQ(Calls[0].attach, D3DXVECTOR3(1, 0, 0));
    Calls.clear();
    r.targets.resize(1);
    r.attach = {{7, 0, 0}, {8, 0, 0}};
    harness->Dispatch(r);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].attach, D3DXVECTOR3(7, 0, 0));
}

TEST_F(EffectDispatchTest, FormsThatStartAtTheFirstSourceStartAtTheOriginWithoutOne) {
    for (int32_t number : {18, 149, 150, 158, 178}) {
        SCOPED_TRACE(number);
        Calls.clear();
        EffectHarnessRequest r = Request(number);
        // With no source the launches still happen, one for each target, and the start point falls
        // back to zero. The smoke is not used for this.
        r.sources.clear();
        harness->Dispatch(r);
        ASSERT_EQ(Calls.size(), 2u);
        EXPECT_EQ(Calls[0].source, D3DXVECTOR3(0, 0, 0));
        EXPECT_EQ(Calls[1].point, D3DXVECTOR3(2, 0, 0));
    }
}

TEST_F(EffectDispatchTest, TheFallbackRules) {
    const D3DXVECTOR3 T0(1, 0, 0), S0(10, 0, 0), S1(20, 0, 0);
    struct Case {
        const char* name;
        int32_t number;
        // A case has one target or none, but two sources or none, so the expected smoke points
        // also show the order: sources first, then targets.
        bool targets, sources;
        std::vector<int32_t> nulls; // numbers whose launcher answers null
        size_t calls;               // launcher calls
        std::vector<D3DXVECTOR3> smokes;
        bool nullResult;
    };
    // Whether smoke replaces a missing effect depends on the form. A number without a form, or a P
    // or C form that made nothing, puts smoke at each source and target. The target-then-source,
    // STA and list forms never do: they run over what they were given and may answer null. 179
    // calls its launcher once, yet the dispatch answers null. With no points at all there is
    // nowhere to put smoke, so the result is null too.
    const Case cases[] = {
        {"number 0", 0, true, true, {}, 0, {S0, S1, T0}, false},
        {"number 202", 202, true, true, {}, 0, {S0, S1, T0}, false},
        {"number 151", 151, true, true, {}, 0, {S0, S1, T0}, false},
        {"number 7 without targets", 7, false, true, {}, 0, {S0, S1}, false},
        {"number 7 whose launcher makes nothing", 7, true, true, {7}, 1, {S0, S1, T0}, false},
        {"the centre form makes nothing", 55, true, false, {55}, 1, {T0}, false},
        {"number 179 spawns but answers null", 179, true, true, {}, 1, {}, true},
        {"number 81 without sources", 81, true, false, {}, 1, {}, false},
        {"number 81 without targets", 81, false, true, {}, 2, {}, false},
        {"number 81 without targets or sources", 81, false, false, {}, 0, {}, true},
        {"number 150 without targets", 150, false, true, {}, 0, {}, true},
        {"number 183 without targets", 183, false, true, {}, 0, {}, true},
        {"number 150 whose launcher makes nothing", 150, true, true, {150}, 1, {}, true},
        {"nothing given at all", 0, false, false, {}, 0, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Calls.clear();
        Smokes.clear();
        // Replaced for each case, so a null number of one case does not carry over into the next.
        NullNumbers = std::set<int32_t>(c.nulls.begin(), c.nulls.end());
        EffectHarnessRequest r = Request(c.number);
        r.targets.resize(c.targets ? 1 : 0);
        if (!c.sources) r.sources.clear();
        CEffect* made = harness->Dispatch(r);
        EXPECT_EQ(Calls.size(), c.calls);
        EXPECT_EQ(Smokes, c.smokes);
        // Like launches, smoke returns the last effect made. With sources S0, S1 and target T0
        // that is the third one, at T0.
        if (c.nullResult)
            EXPECT_EQ(made, nullptr);
        else if (!c.smokes.empty())
            EXPECT_EQ(made, reinterpret_cast<CEffect*>(static_cast<uintptr_t>(0x90000 + 16 * Smokes.size())));
        else
            EXPECT_EQ(made, Made(Calls.size()));
    }
    // The log covers the whole test, so its first entry is the first smoke of the first case, at
    // the first source.
    const std::vector<EffectEvent> launches = harness->Events(EffectEventKind::Launch);
    EXPECT_EQ(launches[0].name, "fallback");
    EXPECT_EQ(launches[0].point, S0);
}

TEST_F(EffectDispatchTest, TargetThenSourceFormsWithoutTargetsStillGoOverTheSources) {
    const D3DXVECTOR3 S0(10, 0, 0), S1(20, 0, 0);
    struct Case {
        int32_t number;
        F form;
        float scale;
        // The flag expected on the last source. The plain form leaves it at 0, while the other two
        // raise it at the end of the list.
        int32_t lastFlag;
    };
    const Case cases[] = {
        {81, F::TS, 2.5f, 1},    {83, F::TS, 2.5f, 1},    {84, F::TS, 2.5f, 1},    {85, F::TS, 2.5f, 1},
        {82, F::TS_POINT, 0, 1}, {86, F::TS_PLAIN, 0, 0}, {87, F::TS_PLAIN, 0, 0}, {88, F::TS_PLAIN, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        Calls.clear();
        EffectHarnessRequest r = Request(c.number);
        r.targets.clear();
        CEffect* made = harness->Dispatch(r);
        ASSERT_EQ(Calls.size(), 2u);
        EXPECT_EQ(made, Made(2));
        // Without targets the first source is already the first call and has index 0, so the
        // source index does not depend on the number of targets.
        EXPECT_EQ(Calls[0].point, S0);
        EXPECT_EQ(Calls[1].point, S1);
        EXPECT_EQ(Calls[1].form, c.form);
        EXPECT_EQ(Calls[1].scale, c.scale);
        EXPECT_EQ(Calls[0].flag, 0);
        EXPECT_EQ(Calls[1].flag, c.lastFlag);
        EXPECT_EQ(Calls[1].index, 1);
    }
    // Missing targets alone are no reason for the fallback here, as the sources gave the form
    // something to launch at.
    EXPECT_TRUE(Smokes.empty());
}

TEST_F(EffectDispatchTest, AMissingLauncherTakesTheFallbacksPathAndTheFallbackNeedsItsSmoke) {
    Effect_ClearLaunchers();
    EXPECT_FALSE(Effect_HasLauncher(7));
    EXPECT_FALSE(Effect_HasLauncher(140));
    // 150 has a case but no launcher: smoke at sources and targets.
    Effect_SetFallbackLauncher(Smoke);
    EXPECT_NE(harness->Dispatch(Request(150)), nullptr);
    // Two sources and two targets give four smokes. This differs from a launcher for 150 that is
    // there but makes nothing, which leaves no smoke.
    EXPECT_EQ(Smokes.size(), 4u);
    // Until the smoke is there the fallback launches nothing.
    Effect_SetFallbackLauncher(nullptr);
    // With no smoke set, both a number without a launcher and a number without a form end in null,
    // and the caller has to accept that.
    EXPECT_EQ(harness->Dispatch(Request(7)), nullptr);
    EXPECT_EQ(harness->Dispatch(Request(0)), nullptr);
    EXPECT_EQ(Effect_LaunchFallback({1, 2, 3}), nullptr);
    EXPECT_TRUE(Calls.empty());
    // A null request is accepted and answers null.
    EXPECT_EQ(Effect_Dispatch(nullptr), nullptr);
}

TEST_F(EffectDispatchTest, TheCentroidOfNoTargetsIsTheCamerasLookAt) {
    const D3DXVECTOR3 points[] = {{1, 2, 3}, {3, 2, 1}, {2, 5, 2}};
    D3DXVECTOR3 out;
    Effect_TargetCentroid(3, &out, points);
    // The mean is taken for each component: x is (1 + 3 + 2) / 3 = 2 and y is (2 + 2 + 5) / 3 = 3.
    EXPECT_EQ(out, D3DXVECTOR3(2, 3, 2));
    Effect_TargetCentroid(1, &out, points + 2);
    EXPECT_EQ(out, D3DXVECTOR3(2, 5, 2));
    // The look-at lies away from all three points, so it cannot be mistaken for a mean of them.
    SetCamera({0, 10, 0}, {4, 0, 6});
    Effect_TargetCentroid(0, &out, points);
    EXPECT_EQ(out, D3DXVECTOR3(4, 0, 6));
    // A count without a list is treated like no targets, so the null pointer is never read.
    Effect_TargetCentroid(2, &out, nullptr);
    EXPECT_EQ(out, D3DXVECTOR3(4, 0, 6));
}

TEST_F(EffectDispatchTest, TheRequestsQuestionsAnswerNothingInItsBase) {
    EFFECTREQUEST r;
    D3DXVECTOR3 v(1, 2, 3);
    EXPECT_FALSE(r.HasUnit(4));
    EXPECT_EQ(r.UnitCentre(4, &v), nullptr);
    EXPECT_EQ(r.UnitTop(4, &v), nullptr);
    EXPECT_EQ(r.UnitFacing(4, &v), nullptr);
    // The unit questions leave the output vector as it was when they answer null. Callers must
    // test the returned pointer and not the vector.
    EXPECT_EQ(v, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(r.UnitSize(4), 0);
    EXPECT_EQ(r.UnitHeight(4), 0);
    EXPECT_EQ(r.Notify(1, 0, 0, 0), 0);
    // The request is on the stack and is read again below, so the base's Destroy must not free it.
    r.Destroy();
    EXPECT_EQ(r.effectNumber, 0);
    EXPECT_EQ(r.variant, -1);
    EXPECT_EQ(r.targetCount, 0u);
}

} // namespace
