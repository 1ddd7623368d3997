// The battle's developer switches under sub-key "main", which the option
// table leaves out: "BattleEffects" (default 1; 0 switches the effects off
// after each battle's reset, and the battle plays on without them) and
// "FrameTimes" (default 0; 1 times every drawn battle frame, from the frame
// tick's start to its present, and logs one summary line when the battle
// ends).
#pragma once

#include <cstdint>
#include <vector>

struct FrameTimeSummary {
    int frames = 0;
    double median = 0; // seconds
    double mean = 0;
    double slowest = 0;
    int overTwiceMedian = 0; // frames that took more than twice the median
};
FrameTimeSummary FrameTimes_Summarise(std::vector<float> seconds);

// A battle has loaded: the switches are read and applied.
void App_BattleBegan();
// Whether the frames of the running battle are timed.
bool App_TimingBattleFrames();
// One drawn battle frame and its wall time.
void App_BattleFrameTimed(double seconds);
// An effect number the battle asked for, launched or not.
void App_BattleEffectAsked(int32_t number);
// Each tick: once the timed battle is gone its summary is logged.
void App_CheckBattleEnded();
