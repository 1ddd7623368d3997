/*
 * Checks keyframed and compressed animation sets and the controller that plays them. A typical
 * test builds a set with MakeSet, registers it, puts it on a track and advances time. It then
 * reads what came out in two places: the matrix registered under the name "bone", and the track
 * and key ids a Recorder gathered from callbacks. Advancing by zero also rewrites the matrix, so
 * weights can be tested without moving time. The last tests build sets and a controller from a
 * parsed model instead, and tests of refused input use LogCapture to see that a message was
 * logged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3dx9/anim_controller.h"
#include "platform/d3dx9/image.h"
#include "platform/win32/debug.h"

namespace {

// Collects the debugger output so refusals can be seen to log.
class LogCapture {
  public:
    LogCapture() {
        // The sink is a plain function pointer, so the lambda captures nothing and gets the string
        // through the user pointer. The object must therefore stay where it is while the sink is
        // set.
        Plat_SetDebugOutputSink([](const char* t, void* u) { static_cast<std::string*>(u)->append(t); },
                                &text);
    }
    // Runs before text is destroyed, so no later message is appended to a dead string. It clears
    // the sink rather than restoring an earlier one, so two captures must not overlap.
    ~LogCapture() { Plat_SetDebugOutputSink(nullptr, nullptr); }
    std::string text;
};

struct Recorder final : ID3DXAnimationCallbackHandler {
    std::vector<std::pair<UINT, int>> calls; // track, key id
    // When set, HandleCallback calls AdvanceTime on this controller from inside the callback and
    // keeps the answer in reenterResult.
    ID3DXAnimationController* reenter = nullptr;
    HRESULT reenterResult = S_OK;
    HRESULT HandleCallback(UINT track, LPVOID data) override {
        // A key without data is recorded as -1, which cannot be confused with the ids 0 to 7 in
        // kIds.
        calls.emplace_back(track, data ? *static_cast<int*>(data) : -1);
        if (reenter) reenterResult = reenter->AdvanceTime(0.1, this);
        return S_OK;
    }
};

// Releases COM-style objects at the end of a test.
template <class T> struct Ref {
    // Owns one reference, released in the destructor. The operator& gives the raw slot to creation
    // functions and does not release what is already there, so pass a Ref only while it is still
    // empty.
    T* p = nullptr;
    ~Ref() {
        if (p) p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
    operator T*() const { return p; }
};

// Callback keys carry pointers into this array, so it has static storage and outlives the sets.
// Each element equals its index, which lets a Recorder read the id back from the data pointer.
int kIds[8] = {0, 1, 2, 3, 4, 5, 6, 7};

// A set of period 1 s (100 ticks per second) that moves "bone" along x from 0
// to 10 and turns it a quarter about y.
Ref<ID3DXKeyframedAnimationSet> MakeSet(const char* name, D3DXPLAYBACK_TYPE playback,
                                        std::vector<D3DXKEY_CALLBACK> callbacks = {}, float x0 = 0,
                                        float x1 = 10) {
    // The set has room for 4 animations but gets one. Callback times are in ticks like the other
    // keys, and the last key at tick 100 with 100 ticks per second gives the period of 1 s.
    Ref<ID3DXKeyframedAnimationSet> set;
    EXPECT_EQ(D3DXCreateKeyframedAnimationSet(name, 100, playback, 4, static_cast<UINT>(callbacks.size()),
                                              callbacks.data(), &set),
              S_OK);
    D3DXKEY_VECTOR3 t[2] = {{0, {x0, 0, 0}}, {100, {x1, 0, 0}}};
    // Scale along x runs from 1 to 3, so that scale, rotation and translation each have a value
    // that tells the position.
    D3DXKEY_VECTOR3 s[2] = {{0, {1, 1, 1}}, {100, {3, 1, 1}}};
    D3DXQUATERNION quarter;
    D3DXVECTOR3 y(0, 1, 0);
    D3DXQuaternionRotationAxis(&quarter, &y, D3DX_PI / 2);
    D3DXKEY_QUATERNION r[2] = {{0, {0, 0, 0, 1}}, {100, quarter}};
    EXPECT_EQ(set->RegisterAnimationSRTKeys("bone", 2, 2, 2, s, r, t, nullptr), S_OK);
    return set;
}

// The time is in ticks, so Cb(25, 1) falls at 0.25 s in a set from MakeSet. The id indexes kIds
// and must be 0 to 7.
D3DXKEY_CALLBACK Cb(float ticks, int id) {
    return {ticks, &kIds[id]};
}

TEST(AnimationSet, InterpolatesScaleAndTranslationLinearlyAndRotationBySlerp) {
    auto set = MakeSet("walk", D3DXPLAY_LOOP);
    EXPECT_DOUBLE_EQ(set->GetPeriod(), 1.0);
    EXPECT_DOUBLE_EQ(set->GetSourceTicksPerSecond(), 100.0);
    // At 0.25 s, x is 10 * 0.25 = 2.5, the scale is 1 + 2 * 0.25 = 1.5 and the angle is a quarter
    // of 90 degrees, pi / 8. The row at 1 s expects the last key although the set loops: GetSRT
    // does not wrap the end of the period back to the start.
    struct Case {
        double at;
        float x, sx, angle;
    } cases[] = {
        {0, 0, 1, 0}, {0.25, 2.5, 1.5, D3DX_PI / 8}, {0.5, 5, 2, D3DX_PI / 4}, {1, 10, 3, D3DX_PI / 2}};
    for (const Case& c : cases) {
        D3DXVECTOR3 s, t;
        D3DXQUATERNION r;
        ASSERT_EQ(set->GetSRT(c.at, 0, &s, &r, &t), S_OK);
        EXPECT_NEAR(t.x, c.x, 1e-5) << c.at;
        EXPECT_NEAR(s.x, c.sx, 1e-5) << c.at;
        // A turn by an angle about y is the quaternion (0, sin(angle / 2), 0, cos(angle / 2)),
        // hence the halved angle.
        EXPECT_NEAR(r.y, std::sin(c.angle / 2), 1e-5) << c.at;
        EXPECT_NEAR(r.w, std::cos(c.angle / 2), 1e-5) << c.at;
    }
    UINT index = 9;
    EXPECT_EQ(set->GetAnimationIndexByName("bone", &index), S_OK);
    EXPECT_EQ(index, 0u);
    // Names are compared with case.
    EXPECT_EQ(set->GetAnimationIndexByName("Bone", &index), D3DERR_NOTFOUND);
    // The only animation has index 0, so index 1 is out of range.
    EXPECT_EQ(set->GetSRT(0, 1, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
}

TEST(AnimationSet, PeriodicPositionFollowsPlayback) {
    // Loop wraps into the period, also from below: -0.25 becomes 0.75. Once clamps to 0 and 1.
    // Ping-pong repeats every two periods and runs back in the second, so 3.5 is 1.5 into a cycle
    // and gives 2 - 1.5 = 0.5.
    struct Case {
        D3DXPLAYBACK_TYPE playback;
        double position, expected;
    } cases[] = {
        {D3DXPLAY_LOOP, 0.25, 0.25},     {D3DXPLAY_LOOP, 2.25, 0.25},     {D3DXPLAY_LOOP, -0.25, 0.75},
        {D3DXPLAY_ONCE, 0.25, 0.25},     {D3DXPLAY_ONCE, 7.5, 1.0},       {D3DXPLAY_ONCE, -1, 0},
        {D3DXPLAY_PINGPONG, 0.25, 0.25}, {D3DXPLAY_PINGPONG, 1.25, 0.75}, {D3DXPLAY_PINGPONG, 2.25, 0.25},
        {D3DXPLAY_PINGPONG, 3.5, 0.5},
    };
    for (const Case& c : cases) {
        auto set = MakeSet("s", c.playback);
        EXPECT_DOUBLE_EQ(set->GetPeriodicPosition(c.position), c.expected)
            << c.playback << " at " << c.position;
    }
}

TEST(AnimationSet, CallbackSearchHonoursFlags) {
    auto set = MakeSet("s", D3DXPLAY_LOOP, {Cb(25, 1), Cb(100, 2)});
    // Both the start and the result are unwrapped positions in seconds, so a search from 3.3 finds
    // the key of tick 100 at 4.0, not at 1.0. A key exactly at the start counts unless the
    // excluding flag is given: from 0.25 the answer is 0.25 without it and 1.0 with it.
    struct Case {
        double from;
        DWORD flags;
        double at;
        int id;
    } cases[] = {
        {0, 0, 0.25, 1},
        {0.25, 0, 0.25, 1},
        {0.25, D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION, 1.0, 2},
        {1.0, D3DXCALLBACK_SEARCH_EXCLUDING_INITIAL_POSITION, 1.25, 1},
        {1.1, D3DXCALLBACK_SEARCH_BEHIND_INITIAL_POSITION, 1.0, 2},
        {3.3, 0, 4.0, 2},
    };
    for (const Case& c : cases) {
        double at = -1;
        LPVOID data = nullptr;
        ASSERT_EQ(set->GetCallback(c.from, c.flags, &at, &data), S_OK) << c.from;
        EXPECT_DOUBLE_EQ(at, c.at) << c.from;
        EXPECT_EQ(*static_cast<int*>(data), c.id) << c.from;
    }
    double at;
    // The loop before the first would put the key of tick 100 at position 0, yet a backward search
    // from 0.1 finds nothing: it does not go into loops before the start.
    EXPECT_EQ(set->GetCallback(0.1, D3DXCALLBACK_SEARCH_BEHIND_INITIAL_POSITION, &at, nullptr),
              D3DERR_NOTFOUND);
}

struct ControllerFixture : ::testing::Test {
    Ref<ID3DXAnimationController> ctrl;
    D3DXMATRIX bone;
    Recorder rec;

    void SetUp() override {
        // Room for 4 outputs, 4 sets, 2 tracks and 8 events. BadCallsAreRefused relies on the last
        // two limits.
        ASSERT_EQ(D3DXCreateAnimationController(4, 4, 2, 8, &ctrl), S_OK);
        D3DXMatrixIdentity(&bone);
        // The name has to match the animation name used in MakeSet, as that is what ties a set's
        // keys to this matrix.
        ASSERT_EQ(ctrl->RegisterAnimationOutput("bone", &bone, nullptr, nullptr, nullptr), S_OK);
    }
    // Registers first, then assigns the track. The ASSERT macros need a void function, and a
    // failure here leaves Play only, not the test that called it.
    void Play(UINT track, ID3DXAnimationSet* set) {
        ASSERT_EQ(ctrl->RegisterAnimationSet(set), S_OK);
        ASSERT_EQ(ctrl->SetTrackAnimationSet(track, set), S_OK);
    }
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (auto& c : rec.calls)
            ids.push_back(c.second);
        return ids;
    }
};

TEST_F(ControllerFixture, CallbacksFireOnceEachAcrossLoopsAndLargeSteps) {
    auto set = MakeSet("s", D3DXPLAY_LOOP, {Cb(0, 0), Cb(25, 1), Cb(100, 2)});
    Play(0, set);
    ctrl->SetTrackEnable(1, FALSE);
    // Steps that land on keys, cross them, and pass several loops at once.
    for (double step : {0.25, 0.25, 0.3, 0.2, 2.6, 0.4})
        ASSERT_EQ(ctrl->AdvanceTime(step, &rec), S_OK);
    // Positions 0 to 4: key 0 at 0,1,2,3; key 1 at .25,1.25,2.25,3.25; key 2 at 1,2,3.
    const std::vector<int> expected = {0, 1, 0, 2, 1, 0, 2, 1, 0, 2, 1};
    // The callbacks at 0 and 0.25 come first. At 1.0 key 0 of the second loop and key 2 of the
    // first fall together and are expected as 0, then 2, and so again at 2 and 3.
    EXPECT_EQ(Ids(), expected);
    // Keys exactly at the end of a step fire with the next step, not twice.
    rec.calls.clear();
    // The steps so far add up to 4.0, where key 0 and key 2 coincide again. Neither has fired yet,
    // so even this tiny step must deliver both.
    ASSERT_EQ(ctrl->AdvanceTime(0.01, &rec), S_OK);
    EXPECT_EQ(Ids(), (std::vector<int>{0, 2}));
    EXPECT_DOUBLE_EQ(ctrl->GetTime(), 4.01);
}

TEST_F(ControllerFixture, SplittingAStepDoesNotChangeTheCallbacks) {
    auto set = MakeSet("s", D3DXPLAY_PINGPONG, {Cb(0, 0), Cb(40, 1), Cb(100, 2)});
    Play(0, set);
    ctrl->SetTrackEnable(1, FALSE);
    ctrl->AdvanceTime(5.3, &rec);
    // A copy, because the recorder is cleared and used again for the second controller. At the
    // turning points 1, 2, 3, 4 and 5 the end keys fire once, not once for each direction.
    const std::vector<int> once = Ids();
    // Ping-pong: 0 at 0,2,4; 1 at .4,1.6,2.4,3.6,4.4; 2 at 1,3,5.
    EXPECT_EQ(once, (std::vector<int>{0, 1, 2, 1, 0, 1, 2, 1, 0, 1, 2}));

    Ref<ID3DXAnimationController> other;
    ASSERT_EQ(D3DXCreateAnimationController(4, 4, 2, 8, &other), S_OK);
    // The same set now serves two controllers, which works only if the playing position is kept by
    // the controller and not by the set.
    other->RegisterAnimationSet(set);
    other->SetTrackAnimationSet(0, set);
    other->SetTrackEnable(1, FALSE);
    rec.calls.clear();
    // 53 steps of 0.1 make the same 5.3 s. Adding 0.1 repeatedly rounds, so steps end on or just
    // beside keys such as 0.4 and 1.0. A key counted by both neighbouring steps, or by neither,
    // would change the list.
    for (int i = 0; i < 53; ++i)
        other->AdvanceTime(0.1, &rec);
    EXPECT_EQ(Ids(), once);
}

TEST_F(ControllerFixture, OncePlaybackFiresEachKeyOnceAndHolds) {
    auto set = MakeSet("s", D3DXPLAY_ONCE, {Cb(50, 1), Cb(100, 2)});
    Play(0, set);
    ctrl->AdvanceTime(0.75, &rec);
    // In these row-vector matrices _41 is the x translation: 10 * 0.75 = 7.5.
    EXPECT_FLOAT_EQ(bone._41, 7.5f);
    ctrl->AdvanceTime(10, &rec);
    // The position is already past the end, so this step must add no callback and leave the bone
    // at the last key.
    ctrl->AdvanceTime(10, &rec);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
    EXPECT_FLOAT_EQ(bone._41, 10.0f);
}

TEST_F(ControllerFixture, CallbacksOfTwoTracksComeInTimeOrder) {
    auto a = MakeSet("a", D3DXPLAY_LOOP, {Cb(30, 1)});
    auto b = MakeSet("b", D3DXPLAY_LOOP, {Cb(20, 2)});
    Play(0, a);
    Play(1, b);
    ctrl->SetTrackSpeed(1, 2.0f); // b's key comes at 0.1 s of global time, and again at 0.6 s
    ctrl->AdvanceTime(0.7, &rec);
    // The keys of both tracks are merged by global time: track 1 at 0.1, track 0 at 0.3, track 1
    // at 0.6. Handling one track after the other would give 2, 2, 1.
    const std::vector<std::pair<UINT, int>> expected = {{1u, 2}, {0u, 1}, {1u, 2}};
    EXPECT_EQ(rec.calls, expected);
}

TEST_F(ControllerFixture, TrackWeightsBlendAndDisabledTracksDoNot) {
    // Start and end x are equal, so the pose does not depend on the position and only the weights
    // decide the result.
    auto a = MakeSet("a", D3DXPLAY_LOOP, {}, 0, 0);
    auto b = MakeSet("b", D3DXPLAY_LOOP, {}, 8, 8);
    Play(0, a);
    Play(1, b);
    struct Case {
        float w0, w1;
        BOOL e1;
        float x;
    } cases[] = {{1, 1, TRUE, 4}, {1, 3, TRUE, 6}, {3, 1, TRUE, 2}, {0, 1, TRUE, 8}, {1, 3, FALSE, 0}};
    for (const Case& c : cases) {
        ctrl->SetTrackWeight(0, c.w0);
        ctrl->SetTrackWeight(1, c.w1);
        ctrl->SetTrackEnable(1, c.e1);
        // A step of zero keeps the time but works out the outputs again with the new weights.
        ctrl->AdvanceTime(0, nullptr);
        EXPECT_FLOAT_EQ(bone._41, c.x) << c.w0 << " " << c.w1 << " " << c.e1;
    }
}

TEST_F(ControllerFixture, KeyedEventsCrossFadeAtTheirTimes) {
    auto a = MakeSet("a", D3DXPLAY_LOOP, {}, 0, 0);
    auto b = MakeSet("b", D3DXPLAY_LOOP, {}, 8, 8);
    Play(0, a);
    Play(1, b);
    ctrl->SetTrackWeight(1, 0);
    // The arguments are track, new weight, start time and duration. A returned handle of 0 means
    // the event was refused.
    ASSERT_NE(ctrl->KeyTrackWeight(0, 0, 1.0, 1.0, D3DXTRANSITION_LINEAR), 0u);
    ASSERT_NE(ctrl->KeyTrackWeight(1, 1, 1.0, 1.0, D3DXTRANSITION_LINEAR), 0u);
    ASSERT_NE(ctrl->KeyTrackEnable(0, FALSE, 2.0), 0u);
    ASSERT_NE(ctrl->KeyTrackSpeed(1, 0, 1.0, 1.0, D3DXTRANSITION_LINEAR), 0u);
    EXPECT_NE(ctrl->GetUpcomingTrackEvent(0, 0), 0u);

    ctrl->AdvanceTime(1.5, nullptr);
    // Halfway through the fade both weights are 0.5, so x is (0 + 8) / 2 = 4.
    EXPECT_FLOAT_EQ(bone._41, 4.0f);
    D3DXTRACK_DESC d;
    ctrl->GetTrackDesc(0, &d);
    EXPECT_FLOAT_EQ(d.Weight, 0.5f);
    EXPECT_TRUE(d.Enable);
    ctrl->AdvanceTime(1.0, nullptr);
    ctrl->GetTrackDesc(0, &d);
    EXPECT_FALSE(d.Enable);
    EXPECT_FLOAT_EQ(bone._41, 8.0f);
    // Track 1 ran at speed 1 for 1 s, then slowed linearly to 0 over 1 s.
    ctrl->GetTrackDesc(1, &d);
    // The first step covers the ramp from speed 1 to 0.5 and adds 0.375, the second the rest and
    // adds 0.125. With the 1 s before the ramp that is 1.5, so the ramp is integrated and not
    // sampled once a step.
    EXPECT_DOUBLE_EQ(d.Position, 1.5);
    EXPECT_FLOAT_EQ(d.Speed, 0.0f);
    // All events of track 0 have taken place, and finished events are no longer reported as
    // upcoming.
    EXPECT_EQ(ctrl->GetUpcomingTrackEvent(0, 0), 0u);
}

TEST_F(ControllerFixture, UnkeyedEventsDoNothingAndResetTimeKeepsDistances) {
    auto a = MakeSet("a", D3DXPLAY_LOOP);
    Play(0, a);
    D3DXEVENTHANDLE speed = ctrl->KeyTrackSpeed(0, 0, 0.5, 0, D3DXTRANSITION_LINEAR);
    D3DXEVENTHANDLE pos = ctrl->KeyTrackPosition(0, 0.25, 3.0);
    ASSERT_EQ(ctrl->UnkeyEvent(speed), S_OK);
    EXPECT_EQ(ctrl->ValidateEvent(speed), D3DERR_INVALIDCALL);
    ctrl->AdvanceTime(2.0, nullptr);
    ctrl->ResetTime();
    D3DXEVENT_DESC desc;
    ASSERT_EQ(ctrl->GetEventDesc(pos, &desc), S_OK);
    // ResetTime moves the clock from 2 back to 0 and the pending event with it: 3 - 2 = 1, still
    // one second ahead.
    EXPECT_DOUBLE_EQ(desc.StartTime, 1.0);
    ctrl->AdvanceTime(1.0, nullptr);
    D3DXTRACK_DESC d;
    ctrl->GetTrackDesc(0, &d);
    // The event lies exactly at the end of this step and already counts, unlike a callback key,
    // which would wait for the next step.
    EXPECT_DOUBLE_EQ(d.Position, 0.25);
    ASSERT_EQ(ctrl->UnkeyAllTrackEvents(0), S_OK);
}

TEST_F(ControllerFixture, CloneAdvancesOnItsOwn) {
    auto a = MakeSet("a", D3DXPLAY_LOOP, {Cb(50, 1)});
    Play(0, a);
    ctrl->AdvanceTime(0.25, nullptr);
    Ref<ID3DXAnimationController> clone;
    ASSERT_EQ(ctrl->CloneAnimationController(4, 4, 2, 8, &clone), S_OK);
    EXPECT_EQ(clone->GetNumAnimationSets(), 1u);
    EXPECT_DOUBLE_EQ(clone->GetTime(), 0.25);

    // The clone starts at the copied position 0.25 and moves to 0.75, passing the key at 0.5. The
    // original's position, time and speed must stay as they were.
    clone->AdvanceTime(0.5, &rec);
    EXPECT_EQ(Ids(), std::vector<int>{1});
    EXPECT_FLOAT_EQ(bone._41, 7.5f); // outputs are shared
    D3DXTRACK_DESC d;
    ctrl->GetTrackDesc(0, &d);
    EXPECT_DOUBLE_EQ(d.Position, 0.25);
    EXPECT_DOUBLE_EQ(ctrl->GetTime(), 0.25);
    clone->SetTrackSpeed(0, 3);
    ctrl->GetTrackDesc(0, &d);
    EXPECT_FLOAT_EQ(d.Speed, 1.0f);

    Ref<ID3DXAnimationController> tooSmall;
    // One output is registered, so a clone with room for none cannot hold it.
    EXPECT_EQ(ctrl->CloneAnimationController(0, 4, 2, 8, &tooSmall), D3DERR_INVALIDCALL);
    EXPECT_EQ(tooSmall.p, nullptr);
}

TEST_F(ControllerFixture, SetsAreFoundAndCounted) {
    auto a = MakeSet("a", D3DXPLAY_LOOP);
    auto b = MakeSet("b", D3DXPLAY_LOOP);
    ASSERT_EQ(ctrl->RegisterAnimationSet(a), S_OK);
    ASSERT_EQ(ctrl->RegisterAnimationSet(b), S_OK);
    EXPECT_EQ(ctrl->RegisterAnimationSet(a), D3DERR_INVALIDCALL);
    EXPECT_EQ(ctrl->GetNumAnimationSets(), 2u);
    // The getters return a counted reference, which each Ref releases.
    Ref<ID3DXAnimationSet> found, byIndex, none;
    ASSERT_EQ(ctrl->GetAnimationSetByName("b", &found), S_OK);
    // The cast to the base interface makes both sides the same pointer type, so identity is
    // compared.
    EXPECT_EQ(found.p, static_cast<ID3DXAnimationSet*>(b.p));
    ASSERT_EQ(ctrl->GetAnimationSet(0, &byIndex), S_OK);
    EXPECT_STREQ(byIndex->GetName(), "a");
    EXPECT_EQ(ctrl->GetAnimationSetByName("c", &none), D3DERR_NOTFOUND);
    EXPECT_EQ(ctrl->UnregisterAnimationSet(a), S_OK);
    EXPECT_EQ(ctrl->UnregisterAnimationSet(a), D3DERR_INVALIDCALL);
    EXPECT_EQ(ctrl->GetNumAnimationSets(), 1u);
}

TEST_F(ControllerFixture, HandlerMayNotAdvanceFromInsideACallback) {
    auto a = MakeSet("a", D3DXPLAY_LOOP, {Cb(10, 1)});
    Play(0, a);
    // The handler will call AdvanceTime on the controller that is calling it. Only the inner call
    // is refused; the outer one still returns S_OK.
    rec.reenter = ctrl;
    LogCapture log;
    ASSERT_EQ(ctrl->AdvanceTime(0.5, &rec), S_OK);
    EXPECT_EQ(rec.reenterResult, D3DERR_INVALIDCALL);
    EXPECT_NE(log.text.find("AdvanceTime"), std::string::npos);
}

TEST_F(ControllerFixture, BadCallsAreRefused) {
    LogCapture log;
    auto a = MakeSet("a", D3DXPLAY_LOOP);
    D3DXTRACK_DESC d;
    EXPECT_EQ(ctrl->SetTrackAnimationSet(2, a), D3DERR_INVALIDCALL);
    EXPECT_EQ(ctrl->GetTrackDesc(7, &d), D3DERR_INVALIDCALL);
    EXPECT_EQ(ctrl->SetTrackSpeed(0, NAN), D3DERR_INVALIDCALL);
    EXPECT_EQ(ctrl->KeyTrackWeight(5, 1, 0, 1, D3DXTRANSITION_LINEAR), 0u);
    EXPECT_EQ(ctrl->KeyTrackWeight(0, 1, 0, -1, D3DXTRANSITION_LINEAR), 0u);
    EXPECT_EQ(ctrl->AdvanceTime(-1, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(ctrl->AdvanceTime(INFINITY, nullptr), D3DERR_INVALIDCALL);
    // Refused steps leave the clock untouched.
    EXPECT_DOUBLE_EQ(ctrl->GetTime(), 0);
    // The start times 10 to 17 lie ahead of the clock, so no event finishes and all 8 slots stay
    // taken.
    for (int i = 0; i < 8; ++i)
        ASSERT_NE(ctrl->KeyTrackEnable(0, TRUE, 10 + i), 0u);
    EXPECT_EQ(ctrl->KeyTrackEnable(0, TRUE, 30), 0u); // the table is full
    EXPECT_FALSE(log.text.empty());
}

TEST(AnimationSetCreation, MalformedInputIsRefused) {
    LogCapture log;
    Ref<ID3DXKeyframedAnimationSet> set;
    D3DXKEY_CALLBACK nanKey{NAN, nullptr};
    EXPECT_EQ(D3DXCreateKeyframedAnimationSet("s", 0, D3DXPLAY_LOOP, 1, 0, nullptr, &set),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(
        D3DXCreateKeyframedAnimationSet("s", 30, static_cast<D3DXPLAYBACK_TYPE>(7), 1, 0, nullptr, &set),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateKeyframedAnimationSet("s", 30, D3DXPLAY_LOOP, 1, 1, &nanKey, &set),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateKeyframedAnimationSet(nullptr, 30, D3DXPLAY_LOOP, 1, 0, nullptr, &set),
              D3DERR_INVALIDCALL);
    // Each refused creation left the pointer null, so the same Ref can take the valid set next.
    EXPECT_EQ(set.p, nullptr);

    ASSERT_EQ(D3DXCreateKeyframedAnimationSet("s", 30, D3DXPLAY_LOOP, 1, 0, nullptr, &set), S_OK);
    // The times run from 10 to 5, and keys must not go back in time.
    D3DXKEY_VECTOR3 backwards[2] = {{10, {0, 0, 0}}, {5, {1, 0, 0}}};
    D3DXKEY_VECTOR3 one[1] = {{0, {1, 1, 1}}};
    EXPECT_EQ(set->RegisterAnimationSRTKeys("a", 0, 0, 0, nullptr, nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(set->RegisterAnimationSRTKeys("a", 0, 0, 2, nullptr, nullptr, backwards, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(set->RegisterAnimationSRTKeys("a", 1, 0, 0, one, nullptr, nullptr, nullptr), S_OK);
    // The set was created for one animation, and "a" took the place. The two refused registrations
    // before it used none.
    EXPECT_EQ(set->RegisterAnimationSRTKeys("b", 1, 0, 0, one, nullptr, nullptr, nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(set->GetNumAnimations(), 1u);
    // Only a scale key: rotation and translation stay neutral.
    D3DXVECTOR3 t{9, 9, 9};
    D3DXQUATERNION r{9, 9, 9, 9};
    ASSERT_EQ(set->GetSRT(0, 0, nullptr, &r, &t), S_OK);
    EXPECT_EQ(t, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(r, D3DXQUATERNION(0, 0, 0, 1));
    EXPECT_NE(log.text.find("no keys"), std::string::npos);
}

TEST(CompressedAnimationSet, KeepsKeysAndCarriesCallbacks) {
    auto set = MakeSet("walk", D3DXPLAY_PINGPONG);
    Ref<ID3DXBuffer> data;
    ASSERT_EQ(set->Compress(D3DXCOMPRESS_DEFAULT, 0, nullptr, &data), S_OK);
    // Given in the wrong order on purpose; the set sorts them.
    D3DXKEY_CALLBACK keys[2] = {Cb(100, 2), Cb(30, 1)};
    Ref<ID3DXCompressedAnimationSet> packed;
    // Playback type and callbacks come from the arguments, not from the compressed data: the
    // source set plays ping-pong, this one once.
    ASSERT_EQ(D3DXCreateCompressedAnimationSet("walk", 100, D3DXPLAY_ONCE, data, 2, keys, &packed), S_OK);
    EXPECT_STREQ(packed->GetName(), "walk");
    EXPECT_EQ(packed->GetPlaybackType(), D3DXPLAY_ONCE);
    EXPECT_DOUBLE_EQ(packed->GetPeriod(), 1.0);
    ASSERT_EQ(packed->GetNumCallbackKeys(), 2u);
    D3DXKEY_CALLBACK out[2];
    packed->GetCallbackKeys(out);
    EXPECT_FLOAT_EQ(out[0].Time, 30); // kept in time order
    for (double at : {0.0, 0.3, 0.77, 1.0}) {
        D3DXVECTOR3 s1, t1, s2, t2;
        D3DXQUATERNION r1, r2;
        set->GetSRT(at, 0, &s1, &r1, &t1);
        packed->GetSRT(at, 0, &s2, &r2, &t2);
        // Compared exactly, as compression must not round the keys.
        EXPECT_EQ(s1, s2);
        EXPECT_EQ(r1, r2);
        EXPECT_EQ(t1, t2);
    }

    Ref<ID3DXAnimationController> ctrl;
    ASSERT_EQ(D3DXCreateAnimationController(1, 1, 1, 0, &ctrl), S_OK);
    ctrl->RegisterAnimationSet(packed);
    ctrl->SetTrackAnimationSet(0, packed);
    Recorder rec;
    // Five periods pass, but with single playback each callback comes once, in time order.
    ctrl->AdvanceTime(5, &rec);
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[0].second, 1);
    EXPECT_EQ(rec.calls[1].second, 2);
}

TEST(CompressedAnimationSet, DataThatIsNotOursIsRefused) {
    auto set = MakeSet("walk", D3DXPLAY_LOOP);
    Ref<ID3DXBuffer> good;
    ASSERT_EQ(set->Compress(0, 0, nullptr, &good), S_OK);
    const DWORD size = good->GetBufferSize();
    struct Case {
        const char* what;
        // How many bytes of the good data are kept. A flip at or beyond this count changes
        // nothing, which is how the "empty" and "cut in a key" cases leave the bytes alone.
        DWORD keep;
        DWORD flip; // byte to corrupt, or size for none
    } cases[] = {
        {"empty", 0, 0}, {"magic", size, 0}, {"cut in a key", size - 3, size}, {"key count", size, 20}};
    LogCapture log;
    for (const Case& c : cases) {
        Ref<ID3DXBuffer> bad;
        ASSERT_EQ(D3DXCreateBuffer(c.keep, &bad), S_OK);
        if (c.keep) std::memcpy(bad->GetBufferPointer(), good->GetBufferPointer(), c.keep);
        if (c.flip < c.keep) static_cast<BYTE*>(bad->GetBufferPointer())[c.flip] ^= 0xFF;
        Ref<ID3DXCompressedAnimationSet> packed;
        EXPECT_EQ(D3DXCreateCompressedAnimationSet("walk", 100, D3DXPLAY_LOOP, bad, 0, nullptr, &packed),
                  D3DXERR_INVALIDDATA)
            << c.what;
        EXPECT_EQ(packed.p, nullptr);
    }
    EXPECT_NE(log.text.find("not readable"), std::string::npos);
}

Plat_XModel TwoSetModel() {
    Plat_XModel model;
    model.ticksPerSecond = 10;
    Plat_XAnimationSet slide;
    slide.name = "slide";
    Plat_XAnimation a;
    a.frameName = "arm";
    // 10 ticks at 10 per second make 1 s, in which x goes from 0 to 4.
    a.translationKeys = {{0, {0, 0, 0}}, {10, {4, 0, 0}}};
    slide.animations.push_back(a);
    Plat_XAnimation empty; // no keys: left out
    empty.frameName = "leg";
    slide.animations.push_back(empty);
    Plat_XAnimationSet lift;
    lift.name = "lift";
    Plat_XAnimation m;
    m.frameName = "arm";
    D3DXMATRIX up, up2;
    D3DXMatrixTranslation(&up, 0, 2, 0);
    D3DXMatrixTranslation(&up2, 0, 6, 0);
    // Whole matrices instead of separate keys: y goes from 2 to 6 over 20 ticks, which is 2 s.
    m.matrixKeys = {{0, up}, {20, up2}};
    lift.animations.push_back(m);
    model.animationSets = {slide, lift};
    return model;
}

TEST(ModelController, BuildsSetsFromTheParsedModelAndDrivesFrames) {
    Plat_XModel model = TwoSetModel();
    D3DXMATRIX arm, other;
    D3DXMatrixIdentity(&arm);
    D3DXMatrixIdentity(&other);
    // A repeated name and an entry without a name. Both point at the second matrix, so it shows if
    // either is driven.
    Plat_AnimationOutput outputs[] = {{"arm", &arm}, {"arm", &other}, {nullptr, &other}};
    Ref<ID3DXAnimationController> ctrl;
    LogCapture log;
    ASSERT_EQ(Plat_CreateAnimationController(model, outputs, 3, &ctrl), S_OK);
    ASSERT_EQ(ctrl->GetNumAnimationSets(), 2u);
    EXPECT_EQ(ctrl->GetMaxNumTracks(), 2u);
    Ref<ID3DXAnimationSet> slide, lift;
    ctrl->GetAnimationSet(0, &slide);
    ctrl->GetAnimationSet(1, &lift);
    EXPECT_EQ(slide->GetNumAnimations(), 1u);
    EXPECT_DOUBLE_EQ(lift->GetPeriod(), 2.0);

    ctrl->AdvanceTime(0.25, nullptr); // first set plays on track 0
    EXPECT_FLOAT_EQ(arm._41, 1.0f);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&other)); // the first frame of a name is driven

    ctrl->SetTrackAnimationSet(0, lift);
    // Without this the new set would go on from 0.25, where the first one stopped. From 0, one
    // second is half of the 2 s period and y is 2 + 4 * 0.5 = 4.
    ctrl->SetTrackPosition(0, 0);
    ctrl->AdvanceTime(1.0, nullptr);
    EXPECT_FLOAT_EQ(arm._41, 0.0f);
    EXPECT_NEAR(arm._42, 4.0f, 1e-5);
}

TEST(ModelController, ModelWithoutAnimationGivesNoController) {
    Plat_XModel model;
    // Not null at the start, so the test proves that null is written. A caller has to check the
    // pointer, as the result is S_OK.
    ID3DXAnimationController* ctrl = reinterpret_cast<ID3DXAnimationController*>(1);
    EXPECT_EQ(Plat_CreateAnimationController(model, nullptr, 0, &ctrl), S_OK);
    EXPECT_EQ(ctrl, nullptr);
}

TEST(ModelController, DefaultTicksPerSecondAndBadAnimationsAreRefused) {
    Plat_XAnimationSet set;
    set.name = "s";
    Plat_XAnimation a;
    a.frameName = "arm";
    a.translationKeys = {{0, {0, 0, 0}}, {4800, {1, 0, 0}}};
    set.animations = {a};
    Ref<ID3DXKeyframedAnimationSet> made;
    // A rate of 0 means the model gave none and 4800 ticks per second are used, so the key at tick
    // 4800 ends a period of 1 s.
    ASSERT_EQ(Plat_CreateKeyframedAnimationSet(set, 0, &made), S_OK);
    EXPECT_DOUBLE_EQ(made->GetPeriod(), 1.0);

    LogCapture log;
    struct Case {
        const char* what;
        Plat_XAnimationSet set;
    };
    // Each copy of the valid set is broken in one way only, so a refusal can be put down to that
    // change.
    Plat_XAnimationSet unnamed = set, twice = set, backwards = set;
    unnamed.animations[0].frameName.clear();
    twice.animations.push_back(a);
    backwards.animations[0].translationKeys = {{10, {0, 0, 0}}, {5, {1, 0, 0}}};
    for (const Case& c :
         {Case{"no frame", unnamed}, Case{"frame twice", twice}, Case{"backwards", backwards}}) {
        Ref<ID3DXKeyframedAnimationSet> bad;
        EXPECT_TRUE(FAILED(Plat_CreateKeyframedAnimationSet(c.set, 30, &bad))) << c.what;
        EXPECT_EQ(bad.p, nullptr) << c.what;
    }
    EXPECT_FALSE(log.text.empty());
}

} // namespace
