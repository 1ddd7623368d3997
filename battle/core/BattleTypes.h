// Small value types every part of the battle passes around: board cells and
// float board positions, the frame message of the fixed steps, the window
// message record, the sides of a battle.
//
// Board axes: grid x grows with world x, grid z grows towards world -z. A
// level is a height divided by the board's level height. (-1, -1) names no
// cell; NaN in the first component of a float position means no position.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

struct FloatTriple;

// A board cell: column, row and level.
struct GRIDPOINT {
    int32_t x;
    int32_t z;
    float level;

    // x and z rounded to the nearest integer, halves up; the level copied.
    // Inline: every sample of a trace and every ground read rounds.
    static GRIDPOINT FromFloats(const FloatTriple& p);
    static GRIDPOINT FromFloats(float x, float z, float level);
};
static_assert(sizeof(GRIDPOINT) == 12);

// Halves go up; values outside the int range saturate, NaN gives 0.
inline int32_t GridRoundHalfUp(float v) {
    const double r = static_cast<double>(v) + 0.5;
    if (!(r == r)) return 0;
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    // The floor without a library call.
    int32_t i = static_cast<int32_t>(r);
    if (static_cast<double>(i) > r) --i;
    return i;
}

// A board position with fractional column and row.
struct FloatTriple {
    float x;
    float z;
    float level;

    static FloatTriple FromIntTriple(const GRIDPOINT& p);
    // Level 0.
    static FloatTriple FromIntPair(int32_t x, int32_t z);
};
static_assert(sizeof(FloatTriple) == 12);

inline GRIDPOINT GRIDPOINT::FromFloats(float x, float z, float level) {
    return {GridRoundHalfUp(x), GridRoundHalfUp(z), level};
}

inline GRIDPOINT GRIDPOINT::FromFloats(const FloatTriple& p) {
    return FromFloats(p.x, p.z, p.level);
}

// What every fixed step (event channel 1) and the frame drawing receive.
struct FRAMEMESSAGE {
    double frameTime = 0;  // seconds of this frame
    double stepLength = 0; // 1/60 s inside a step, 0 between steps
    int32_t stepIndex = 0;
    bool lastStep = false;
    bool drawEnabled = false;
    bool logicActive = false; // the battle's own game mode, or an action plays
    bool timeRuns = false;    // clear while an event script interrupts input or action
    bool panelInput = false;
    bool spare = false;
    double spareTime = 0;
};

// A window message as event channel 2 passes it.
struct WINDOWMESSAGE {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

enum BATTLE_SIDE : int32_t {
    BATTLE_SIDE_PARTY = 0,
    BATTLE_SIDE_NEUTRAL = 1,
    BATTLE_SIDE_BOSS = 2,
    BATTLE_SIDE_ENEMY = 3,
    BATTLE_SIDE_COUNT = 4,
};
