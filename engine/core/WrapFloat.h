// Bringing a value into a half-open range by whole spans, as angles and
// hues wrap. Shared by the engine's utility code and the battle.
#pragma once

// x moved into [lo, hi) by adding or subtracting hi - lo (the bounds are
// exchanged when given the wrong way round). A NaN comes back unchanged; an
// empty range gives lo and an infinite x gives NaN, where stepping would
// never end. A value that rounds onto hi when lifted by a span gives lo, so
// the result is always below hi.
float WrapFloat(float x, float lo, float hi);
