// The fixed-step timer the battle runs on: frame times accumulate, and the
// caller simulates one step per true answer of Step; time left over carries
// into the next frame.
#pragma once

#include <cstdint>

struct FixedStepFrame {
    double Time;   // seconds of this frame
    double Step;   // length of the step just taken, 0 when none
    int32_t Index; // steps taken this frame minus one
    uint8_t Last;  // no further step is due this frame
};

class FixedStepTimer {
  public:
    explicit FixedStepTimer(double rate);

    // True when at least one step is due.
    bool Advance(FixedStepFrame* frame, double seconds);
    // True while another step is to be run.
    bool Step(FixedStepFrame* frame);

    double Rate;
    double StepLength;
    int32_t SubSteps;
    double Speed;
    uint8_t FirstAdvance = 1;
    double Accumulated = 0.0;
    double Elapsed = 0.0;
};
