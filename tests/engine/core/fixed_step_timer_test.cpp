/*
 * Checks how FixedStepTimer turns uneven frame times into whole steps. Advance adds a frame's
 * seconds and tells whether a step is due; Step is then called until it returns false, and time
 * short of a step is carried to the next frame. The tests cover the first frame, the carried
 * remainder, refused frame times and a zero rate.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/core/FixedStepTimer.h"

namespace {

struct StepRecord {
    double step;
    int index;
    int last;
};

// Runs one frame in the required order, Advance and then Step until false, and records what the
// frame held at each step. Once the steps are used up, the frame must read Last 1 and Step 0.
std::vector<StepRecord> RunFrame(FixedStepTimer& timer, double seconds, bool* due) {
    FixedStepFrame frame{};
    *due = timer.Advance(&frame, seconds);
    std::vector<StepRecord> steps;
    if (!*due) return steps;
    while (timer.Step(&frame)) {
        steps.push_back({frame.Step, frame.Index, frame.Last});
        // Keeps a Step that never returns false from hanging the test.
        if (steps.size() > 1000) break;
    }
    EXPECT_EQ(frame.Last, 1);
    EXPECT_EQ(frame.Step, 0.0);
    return steps;
}

TEST(FixedStepTimer, ConstructionAtRate60) {
    FixedStepTimer timer(60.0);
    EXPECT_EQ(timer.Rate, 60.0);
    EXPECT_DOUBLE_EQ(timer.StepLength, 1.0 / 60.0);
    EXPECT_EQ(timer.SubSteps, 1);
    EXPECT_DOUBLE_EQ(timer.Speed, 1.0);
    EXPECT_EQ(timer.FirstAdvance, 1);
    EXPECT_EQ(timer.Accumulated, 0.0);
    EXPECT_EQ(timer.Elapsed, 0.0);

    FixedStepTimer slow(20.0);
    EXPECT_EQ(slow.SubSteps, 3);
}

TEST(FixedStepTimer, FirstFrameOfSixtyMillisecondsRunsThreeSteps) {
    FixedStepTimer timer(60.0);
    bool due = false;
    auto steps = RunFrame(timer, 0.06, &due);
    ASSERT_TRUE(due);
    ASSERT_EQ(steps.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(steps[i].index, i);
        EXPECT_DOUBLE_EQ(steps[i].step, 1.0 / 60.0);
        EXPECT_EQ(steps[i].last, i == 2 ? 1 : 0);
    }
    // Three steps of 1/60 s use 0.05 of the 0.06 s. Elapsed counts only the time stepped; the
    // other 0.01 s stays in Accumulated.
    EXPECT_NEAR(timer.Accumulated, 0.01, 1e-12);
    EXPECT_NEAR(timer.Elapsed, 0.05, 1e-12);

    // The carried 0.01 s plus 0.01 s makes one more step.
    steps = RunFrame(timer, 0.01, &due);
    EXPECT_TRUE(due);
    EXPECT_EQ(steps.size(), 1u);
}

TEST(FixedStepTimer, ShortFirstFrameStillRunsOneStep) {
    FixedStepTimer timer(60.0);
    bool due = false;
    auto steps = RunFrame(timer, 0.001, &due);
    ASSERT_TRUE(due);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].last, 1);
    // Only the first frame is raised to a whole step.
    steps = RunFrame(timer, 0.001, &due);
    EXPECT_FALSE(due);
    EXPECT_NEAR(timer.Accumulated, 0.001, 1e-12);
}

TEST(FixedStepTimer, EmptyAndInvalidFramesRunNothing) {
    FixedStepTimer timer(60.0);
    FixedStepFrame frame{};
    // Uses up the first-frame raise and leaves about 0.0033 s behind, so the checks below compare
    // against a remainder that is not zero.
    timer.Advance(&frame, 0.02);
    while (timer.Step(&frame)) {
    }
    // A NaN or infinity added to Accumulated would never leave it, so such frames must be refused
    // before the sum is touched.
    for (double seconds :
         {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        double before = timer.Accumulated;
        EXPECT_FALSE(timer.Advance(&frame, seconds));
        EXPECT_EQ(frame.Time, 0.0);
        EXPECT_EQ(frame.Index, 0);
        EXPECT_EQ(frame.Last, 1);
        EXPECT_FALSE(timer.Step(&frame));
        EXPECT_EQ(timer.Accumulated, before);
    }
}

TEST(FixedStepTimer, ZeroRateNeverSteps) {
    FixedStepTimer timer(0.0);
    // The sub-step count grows as the rate falls, 1 at 60 and 3 at 20; at rate 0 it stops at the
    // largest int32.
    EXPECT_EQ(timer.SubSteps, std::numeric_limits<int32_t>::max());
    FixedStepFrame frame{};
    EXPECT_FALSE(timer.Advance(&frame, 1.0));
    EXPECT_FALSE(timer.Step(&frame));
}

} // namespace
