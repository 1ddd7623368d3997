/*
 * Turns uneven frame times into whole steps of 1/rate seconds. Advance comes first in each frame:
 * it banks the time and resets the frame record, and Step then withdraws one step per call until
 * less than a step is left.
 */
#include "engine/core/FixedStepTimer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int32_t SubStepsFor(double step) {
    // A rate of 25 gives 60 * 0.04 = 2.4, cut to 2.
    double n = std::trunc(60.0 * step);
    // A zero or absurd rate must not overflow the integer.
    if (!(n >= 1.0)) return 1;
    if (n >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(n);
}

} // namespace

FixedStepTimer::FixedStepTimer(double rate)
    : Rate(rate), StepLength(1.0 / rate), SubSteps(SubStepsFor(StepLength)),
      Speed(rate * SubSteps / 60.0 / SubSteps) {}

bool FixedStepTimer::Advance(FixedStepFrame* frame, double seconds) {
    if (FirstAdvance) {
        FirstAdvance = 0;
        // A first frame shorter than one step is stretched to it, so a step is due at once.
        seconds = std::max(seconds, StepLength);
    }
    // Infinite or NaN frame times would make the step loop endless.
    if (seconds > 0.0 && std::isfinite(seconds)) {
        Accumulated += seconds;
        *frame = {seconds, 0.0, -1, 0};
        return Accumulated >= StepLength;
    }
    *frame = {0.0, 0.0, 0, 1};
    return false;
}

bool FixedStepTimer::Step(FixedStepFrame* frame) {
    if (!(frame->Time > 0.0) || Accumulated < StepLength) {
        frame->Last = 1;
        frame->Step = 0.0;
        return false;
    }
    Accumulated -= StepLength;
    Elapsed += StepLength;
    ++frame->Index;
    frame->Step = StepLength;
    frame->Last = Accumulated < StepLength ? 1 : 0;
    return true;
}
