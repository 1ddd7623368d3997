/*
 * Checks the battle camera: timed moves along an ease curve, yaw arithmetic, holds, shakes,
 * following a unit and snapshots. A move sets a target and a duration on one part of the camera;
 * steps fired on channel 1 then carry it on and write the result to the field camera in env. That
 * field camera is shared with whatever else writes to it, so several tests change it directly
 * between calls. Steps from Run reach the camera only after a test has attached it to the
 * dispatcher.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "battle/core/Camera.h"
#include "battle/core/EventChannels.h"
#include "battle/core/Grid.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/BattleFakes.h"

namespace {

constexpr float kDeg = 3.14159265358979f / 180.0f;
constexpr double kStep = 1.0 / 60.0;

FRAMEMESSAGE Message(double step = kStep, bool timeRuns = true) {
    FRAMEMESSAGE m;
    m.stepLength = step;
    m.timeRuns = timeRuns;
    m.logicActive = true;
    return m;
}

// Every test starts from look-at (1, 2, 3), yaw 0.5, pitch 0.3 and distance 100, with the camera
// at rest and not yet attached.
class CameraTest : public ::testing::Test {
  protected:
    CameraTest() : folders("battlecamera") {
        env.Camera.Set(D3DXVECTOR3(1, 2, 3), 0.5f, 0.3f, 100.0f);
        // What a battle start does: jump to the field's start camera.
        camera.JumpTo(env.Camera);
        camera.light.Jump(*env.LightScale());
        // Called directly, as the camera is not attached yet. It closes the step in which the jump
        // was made, so a test's first move reads the field camera anew.
        const FRAMEMESSAGE first = Message();
        camera.OnChannel1(&first);
    }
    // Fixed steps on channel 1 for the given time.
    void Run(double seconds) {
        // The small slack keeps rounding from adding a step: Run(kStep) fires exactly one,
        // Run(0.55) fires 33.
        const FRAMEMESSAGE m = Message();
        for (double t = 0; t < seconds - 1e-9; t += kStep)
            dispatcher.FireChannel1(&m);
    }

    ArchiveFolders folders;
    FieldEnv env;
    EVENTDISPATCHER dispatcher;
    // Declared after env and dispatcher, so it is destroyed before them while it may still be
    // attached.
    BTLCAMERA camera{nullptr, &env};
};

TEST(EaseCurve, IsAnEaseOutFromZeroToOne) {
    const EASECURVE& curve = EASECURVE::Get();
    const double expected[][2] = {{0.1, 0.2525}, {0.25, 0.5622}, {0.5, 0.8652}, {0.75, 0.9768}, {0.9, 0.997}};
    for (const auto& e : expected)
        EXPECT_NEAR(curve.Lookup(e[0]), e[1], 5e-4) << e[0];
    // Input outside 0 to 1 is clamped, so a step that overshoots the end of a move still gives its
    // target.
    EXPECT_DOUBLE_EQ(curve.Lookup(0), 0);
    EXPECT_DOUBLE_EQ(curve.Lookup(-1), 0);
    EXPECT_DOUBLE_EQ(curve.Lookup(1), 1);
    EXPECT_DOUBLE_EQ(curve.Lookup(2), 1);
}

TEST_F(CameraTest, AutomaticDurationsGrowWithTheChange) {
    camera.lookAt.MoveTo(D3DXVECTOR3(1, 2, 19)); // 16 units
    EXPECT_DOUBLE_EQ(camera.lookAt.duration, 0.5);
    // The square root of the change sets the time: sqrt(100) * 0.025 + 0.2 = 0.45.
    camera.distance.MoveTo(200); // 100 units
    EXPECT_NEAR(camera.distance.duration, 0.45, 1e-9);
    // No change at all still takes c.
    camera.light.MoveTo(*env.LightScale());
    EXPECT_NEAR(camera.light.duration, 0.2, 1e-9);
    camera.angles.MoveTo({0.5f, 0.3f});
    EXPECT_NEAR(camera.angles.duration, 0.2, 1e-9);
    // The fixture's look-at is already moving, so a second camera at rest shows the time for no
    // change.
    BTLCAMERA other(nullptr, &env);
    other.JumpTo(env.Camera);
    other.lookAt.MoveTo(env.Camera.LookAt);
    EXPECT_NEAR(other.lookAt.duration, 0.1, 1e-9);

    camera.Attach(&dispatcher);
    // Longer than both moves, which take 0.5 and 0.45 seconds.
    Run(0.55);
    EXPECT_EQ(env.Camera.LookAt, D3DXVECTOR3(1, 2, 19)); // exactly the target
    EXPECT_FLOAT_EQ(env.Camera.Distance, 200);
    EXPECT_FALSE(camera.lookAt.IsMoving() || camera.distance.IsMoving());
}

TEST_F(CameraTest, MovesFollowTheEaseCurveAndAnOrNonPositiveDurationJumps) {
    camera.distance.SetTarget(200, 1.0);
    // A tenth of a one-second move is 0.2525 of the way on the curve, so the distance goes from
    // 100 to about 125.25.
    const FRAMEMESSAGE tenth = Message(0.1);
    camera.distance.Update(&tenth);
    EXPECT_NEAR(camera.distance.current, 100 + 100 * 0.2525, 0.05);
    camera.distance.SetTarget(40, 0.0);
    EXPECT_FALSE(camera.distance.IsMoving());
    EXPECT_FLOAT_EQ(camera.GetCamera().Distance, 40);
    camera.distance.SetTarget(60, -1.0);
    EXPECT_FLOAT_EQ(camera.distance.GetTarget(), 60);
    EXPECT_FALSE(camera.distance.IsMoving());
    // NaN asks for the automatic duration. The jump above left the distance at 60, so the change
    // is 30.
    camera.distance.SetTarget(90, NAN);
    EXPECT_NEAR(camera.distance.duration, std::sqrt(30.0) * 0.025 + 0.2, 1e-6);
}

TEST_F(CameraTest, YawTurnsTheShortWayRound) {
    // From 350 to 10 degrees is 20 degrees across zero, not 340 back, and the duration is worked
    // out from those 20.
    camera.angles.Jump({350 * kDeg, 0.3f});
    camera.yaw.MoveTo(10 * kDeg);
    EXPECT_NEAR(camera.angles.duration, std::sqrt(20 * kDeg) * 0.31830987732601135 + 0.2, 1e-6);
    camera.Attach(&dispatcher);
    const FRAMEMESSAGE m = Message();
    float farthest = 0;
    while (camera.angles.IsMoving()) {
        dispatcher.FireChannel1(&m);
        // On the short way the yaw stays within 10 degrees of zero; the long way would pass
        // through 180.
        farthest = std::max(farthest, std::fabs(ShortestArc(env.Camera.Yaw, 0)));
    }
    EXPECT_LE(farthest, 10 * kDeg + 1e-5f);
    EXPECT_NEAR(ShortestArc(env.Camera.Yaw, 10 * kDeg), 0, 1e-6);
    EXPECT_FLOAT_EQ(env.Camera.Pitch, 0.3f);
}

TEST_F(CameraTest, TheFieldCameraIsReadAndWrittenOncePerStep) {
    camera.Attach(&dispatcher);
    // Something else moves the field camera between steps: the camera reads
    // it afresh and keeps what it does not move.
    env.Camera.Pitch = 0.9f;
    camera.distance.MoveTo(150);
    camera.lookAt.MoveTo(D3DXVECTOR3(5, 2, 3));
    env.Camera.Yaw = 0.7f; // read already this step: overwritten at its end
    Run(kStep);
    EXPECT_FLOAT_EQ(env.Camera.Yaw, 0.5f);
    EXPECT_FLOAT_EQ(env.Camera.Pitch, 0.9f);
    EXPECT_GT(env.Camera.Distance, 100);
    EXPECT_GT(env.Camera.LookAt.x, 1);
    // The target camera joins the ends of the running moves with the present values of the parts
    // at rest.
    const CameraParam target = camera.GetTargetCamera();
    EXPECT_FLOAT_EQ(target.Distance, 150);
    EXPECT_FLOAT_EQ(target.LookAt.x, 5);
    EXPECT_FLOAT_EQ(target.Yaw, 0.5f);
}

TEST_F(CameraTest, AHeldCameraMovesItsCopyAndTheLastReleaseMovesTheFieldOn) {
    camera.Attach(&dispatcher);
    camera.distance.SetTarget(200, 1.0); // moving when the hold comes
    Run(0.25);
    const float atHold = env.Camera.Distance;
    EXPECT_TRUE(camera.Hold());
    // Holds are counted: this second one needs its own release, and Release returns true while a
    // hold remains.
    EXPECT_TRUE(camera.Hold());
    EXPECT_FLOAT_EQ(camera.GetSave().camera.Distance, atHold);
    // The effects drive the field camera meanwhile.
    env.Camera.Distance = 50;
    env.Camera.Yaw = 2.0f;
    camera.yaw.SetTarget(1.0f, 0.1); // finishes while held
    Run(0.25);
    EXPECT_FLOAT_EQ(env.Camera.Distance, 50); // the field is left alone
    EXPECT_FLOAT_EQ(env.Camera.Yaw, 2.0f);
    // Half of the one-second move has now run, so the copy is near 186.5 while the field stays at
    // 50.
    const float copy = camera.GetSave().camera.Distance;
    EXPECT_GT(copy, atHold);
    EXPECT_FLOAT_EQ(camera.GetSave().camera.Yaw, 1.0f);

    EXPECT_TRUE(camera.Release());
    EXPECT_FALSE(camera.Release());
    // Distance was moving: it moves on from the field's 50 to the copy's value.
    EXPECT_TRUE(camera.distance.IsMoving());
    // The new target is where the copy had got to, about 186.5, not the 200 first asked for.
    EXPECT_FLOAT_EQ(camera.distance.GetTarget(), copy);
    EXPECT_FLOAT_EQ(camera.distance.start, 50);
    // Yaw was done: the field keeps the effects' yaw.
    EXPECT_FALSE(camera.angles.IsMoving());
    Run(1.0);
    EXPECT_FLOAT_EQ(env.Camera.Yaw, 2.0f);
    EXPECT_FLOAT_EQ(env.Camera.Distance, copy);
}

TEST_F(CameraTest, ReleasingMoreThanHeldIsLoggedAndTheNextHoldStillSaves) {
    folders.ClearLog();
    EXPECT_FALSE(camera.Release());
    // The count stays at 0 instead of going to -1; otherwise the next hold would only bring it
    // back to 0.
    EXPECT_EQ(camera.GetHoldCount(), 0);
    EXPECT_EQ(folders.Lines(), std::vector<std::string>{"bSystem::BTLCAMERA::Release Warning: the camera is "
                                                        "released more often than it was held."});
    env.Camera.Distance = 77;
    // The hold saves the camera speeds too, and the last release writes them back over the 5 set
    // meanwhile.
    env.CameraSpeed[3] = 2.0f;
    EXPECT_TRUE(camera.Hold());
    EXPECT_EQ(camera.GetHoldCount(), 1);
    EXPECT_FLOAT_EQ(camera.GetSave().speed[3], 2.0f);
    env.CameraSpeed[3] = 5.0f;
    EXPECT_FALSE(camera.Release());
    EXPECT_FLOAT_EQ(env.CameraSpeed[3], 2.0f); // restored
}

TEST_F(CameraTest, SnapYawStepsOffTheDiagonalsAndRelativeAnglesWrap) {
    const float quarter = 3.14159265358979f / 4;
    // A yaw exactly on a diagonal is pushed up past it, and one just below is pushed further down,
    // so neither ends on it.
    EXPECT_FLOAT_EQ(BTLCAMERA::SnapYaw(quarter), quarter + 1.7453292e-6f);
    EXPECT_FLOAT_EQ(BTLCAMERA::SnapYaw(quarter - 1e-6f), quarter - 1.7453292e-6f);
    // -45 degrees wraps to 315, which is 7 * quarter. Either side of the diagonal is accepted
    // here.
    EXPECT_NEAR(std::fabs(BTLCAMERA::SnapYaw(-quarter) - 7 * quarter), 1.7453292e-6f, 3e-7f);
    EXPECT_FLOAT_EQ(BTLCAMERA::SnapYaw(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(BTLCAMERA::SnapYaw(7.0f), 7.0f - 6.28318530717959f);
    camera.angles.Jump({1.0f, 0.3f});
    // The result is the given angle less the camera's yaw, wrapped to be positive: 0.5 - 1.0 =
    // -0.5 becomes about 5.783.
    EXPECT_NEAR(camera.RelativeAngle(0.5f), 6.28318530717959f - 0.5f, 1e-5);
    EXPECT_NEAR(camera.RelativeAngle(1.5f), 0.5f, 1e-6);
}

TEST_F(CameraTest, TwoShakesInOneStepGiveTheLargerAndEachFadesOverItsTime) {
    Fixture::FakeHost host;
    BTLCAMERASHAKE::Start(nullptr, &host, &dispatcher, 1.0, 0.5f);
    // The pointer is only borrowed: the shake deletes itself when its time is over, so big must
    // not be read after the loop below.
    BTLCAMERASHAKE* big = BTLCAMERASHAKE::Start(nullptr, &host, &dispatcher, 1.0, 1.0f);
    const FRAMEMESSAGE step = Message();
    dispatcher.FireChannel1(&step);
    EXPECT_NEAR(host.shake.current, 1.0f, 1e-3f);
    // The stronger shake counts alone, not the sum of 1.5. Take also empties the value, so a
    // second call gives 0.
    EXPECT_NEAR(host.shake.Take(), 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(host.shake.Take(), 0.0f);

    // Time standing still: no change.
    const FRAMEMESSAGE frozen = Message(kStep, false);
    dispatcher.FireChannel1(&frozen);
    EXPECT_DOUBLE_EQ(big->elapsed, kStep);
    EXPECT_FLOAT_EQ(host.shake.Take(), 0.0f);

    for (int i = 1; i < 29; ++i)
        dispatcher.FireChannel1(&step);
    // Empties what the earlier steps left, so the next reading comes from step 30 alone.
    host.shake.Take();
    dispatcher.FireChannel1(&step);
    EXPECT_NEAR(host.shake.Take(), 0.75f, 1e-4f); // half its time
    int steps = 30;
    // The limit of 100 ends the loop even if a shake stays attached.
    while (dispatcher.HasListeners(BTLCH_STEP) && steps < 100) {
        dispatcher.FireChannel1(&step);
        ++steps;
    }
    EXPECT_FALSE(dispatcher.HasListeners(BTLCH_STEP)); // both ended and deleted themselves
    EXPECT_GE(steps, 60);
    // One second is 60 steps; one more is allowed because adding 1/60 sixty times can end just
    // short of 1.
    EXPECT_LE(steps, 61);
    EXPECT_TRUE(dispatcher.GetAttached().empty());
}

TEST_F(CameraTest, FollowMovesTheLookAtOntoTheUnitAndEndsWithIt) {
    Fixture::FakeHost host;
    GRIDSYS grid(&host, nullptr, nullptr);
    Fixture::FakeUnit unit(1);
    unit.SetPosition({0, 0, 0}, BTLSNAP_CELL, true);
    CAMERAFOLLOW follow(&grid);
    follow.Set(&unit, 0.5);
    EXPECT_EQ(follow.mode, 1);
    follow.Step(&camera, kStep);
    const D3DXVECTOR3 target = grid.GridToWorld3D({0, 0, 0}, 0);
    EXPECT_EQ(camera.lookAt.GetTarget(), target);
    // The time of the step is taken off first, so the look-at gets the 0.4833 seconds that remain
    // and arrives on time.
    EXPECT_NEAR(camera.lookAt.duration, 0.5 - kStep, 1e-9);
    follow.Step(&camera, kStep); // not moved: nothing new
    EXPECT_NEAR(camera.lookAt.duration, 0.5 - kStep, 1e-9);
    follow.Set(&unit, 3.0); // the same unit: unchanged
    // Setting the same unit again does not restart the time at 3.0; the two steps have left about
    // 0.4667.
    EXPECT_NEAR(follow.remaining, 0.5 - 2 * kStep, 1e-9);
    follow.CountDown(1.0);
    // Once run out, the remaining time is NaN, the value for which SetTarget picks a duration
    // itself.
    EXPECT_TRUE(std::isnan(follow.remaining));

    follow.ClearIfUnit(&unit);
    EXPECT_EQ(follow.mode, 0);
    EXPECT_EQ(follow.unit, nullptr);
    // The unit moves after it was let go, so an unchanged target shows that Step no longer reads
    // it.
    unit.SetPosition({3, 3, 0}, BTLSNAP_CELL, true);
    follow.Step(&camera, kStep);
    EXPECT_EQ(camera.lookAt.GetTarget(), target); // the look-at stays
}

TEST_F(CameraTest, SnapshotsPutTheCameraBack) {
    CAMERASNAPSHOT empty;
    EXPECT_FALSE(empty.Restore(true, true));
    CAMERASNAPSHOTLIST list;
    EXPECT_FALSE(list.Pop(true, false));
    // No step runs before the snapshot, so it holds two different cameras: the current distance
    // 100 and the target 150.
    camera.distance.MoveTo(150);
    list.emplace_back();
    list.back().Take(&camera);
    camera.JumpTo(CameraParam{D3DXVECTOR3(9, 9, 9), 1, 1, 10});
    EXPECT_TRUE(list.Pop(true, true));
    EXPECT_TRUE(list.empty());
    EXPECT_FLOAT_EQ(camera.GetCamera().Distance, 100); // jumped to the current
    EXPECT_FLOAT_EQ(camera.distance.GetTarget(), 150); // and moving to the target
}

} // namespace
