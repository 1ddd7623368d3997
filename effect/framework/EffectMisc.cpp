/*
 * Supplies two small building blocks for effect timelines, a repeated pair and a table of
 * jittered, ascending time slots.
 */
#include "effect/framework/EffectMisc.h"

#include "effect/framework/EffectRandom.h"

D3DXVECTOR4 Float4_FromPair(float a, float b) {
    return {a, b, a, b};
}

std::vector<int32_t> RandomTimingTable(int32_t n, float seconds) {
    if (n < 2) n = 1;
    const double millis = 1000.0 * static_cast<double>(seconds);
    const int64_t total = millis > 0 && millis < 2.0e9 ? static_cast<int64_t>(millis) : 0;
    // For n 4 and 1 second the step is 250, so entry 2 lies in 501..750.
    const int64_t step = total / n;
    std::vector<int32_t> table(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        table[static_cast<std::size_t>(i)] =
            static_cast<int32_t>(RandBelow(static_cast<uint32_t>(step)) + i * total / n + 1);
    return table;
}
