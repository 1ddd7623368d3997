// The frame clock of the whole program.
#pragma once

// Seconds from the high-resolution counter, or from the millisecond clock on
// machines without one.
double Clock_GetSeconds();
