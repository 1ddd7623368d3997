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

// Frames are paced to the display, a deviation from the design, which presents
// at once and sleeps only when a frame took under 2 ms: on today's machines
// that drew a still title hundreds of times a second and kept a core busy.
// Called after each tick of the message loop, it sleeps what is left of the
// display's refresh period (60 Hz when the display does not say) since the
// previous frame's turn; where a present waits for the vertical blank itself,
// nothing is left. The frame's step still comes from the game's clock, so
// only the cost changes.
void App_PaceFrame();
// The refresh period the frames are paced to, in seconds.
double App_FramePeriod();

// Sprite milliseconds for a step: 0 for none, else at least 1.
int App_StepMilliseconds(double dt);
// Back to the start-of-process state (tests).
void App_ResetFrameClock();
