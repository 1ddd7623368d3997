// Small helpers of effect timelines: a four-float record of a pair repeated,
// and a table of randomly spaced times.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3dx9/math.h"

// (a, b, a, b).
D3DXVECTOR4 Float4_FromPair(float a, float b);

// n times in milliseconds spread over `seconds`: entry i is a random offset
// below the spacing plus i x total / n plus 1, total = trunc(1000 x seconds);
// fewer than 2 entries asked for give one.
std::vector<int32_t> RandomTimingTable(int32_t n, float seconds);
