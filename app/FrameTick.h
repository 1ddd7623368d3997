// The frame tick, its clock and its frame-rate counters.
#pragma once

// One frame: input, the mode's tick, drawing and presenting (advance 0
// draws without moving time on).
void App_Tick(int advance);

extern double LastTickTime;   // 0 = no tick yet
extern double FpsWindowStart; // 0 = none
extern int FpsFrameCount;
extern int FpsLastFrames;
extern double FpsLastSeconds;

// The step the last tick handed to the animated systems (after the speed
// factor) and the sprite players' milliseconds; for the overlay and tests.
extern double FrameStep;
extern int FrameSpriteMilliseconds;

// Shortest and longest step, and the single step of a paused game.
constexpr double FRAME_STEP_MIN = 0.002;
constexpr double FRAME_STEP_MAX = 1.0 / 15.0;
constexpr double FRAME_SINGLE_STEP = 1.0 / 24.0;

// Sprite milliseconds for a step: 0 for none, else at least 1.
int App_StepMilliseconds(double dt);
// Back to the start-of-process state (tests).
void App_ResetFrameClock();
