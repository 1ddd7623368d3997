// The moments of one action: when its items begin and end, when its blows
// land (the hit map, keyed by time, with the points each hit strikes) and the
// times the reactions and the next action wait for. The skill road keeps one
// and resets it for every planned action; the skill and shot items fill it.
//
// Times are seconds; NaN means not set, and max/min treat it as missing.
#pragma once

#include <map>
#include <vector>

#include "battle/core/EffectPoint.h"

class BTLUNIT;
struct ActionInfo;

struct SKILLHIT {
    std::vector<EFFECTPOINT> points;
    bool sound = false;
};

struct SKILLTIMING {
    SKILLTIMING() { Reset(); }

    void Reset();
    // start := second start := t; end := max(t, end).
    void SetStart(double t);
    void SetSecondStart(double t);
    void SetFirstHit(double t);
    void SetLastHit(double t);
    void SetEnd(double t);
    void SetLateEnd(double t);
    void SetResultEnd(double t);
    void SetLateAfterHit(double w) { lateEnd = lastHit + w; }
    void SetResultAfterHit(double w) { resultEnd = lastHit + w; }
    // Ensures the entry of time t (a unit adds its anchor) and ORs the sound flag.
    void AddHit(double t, BTLUNIT* unit = nullptr, bool sound = false);
    // The pending and settle times once the action's items are laid.
    void FinishTimes(const ActionInfo* action);
    // Every time and every hit key moved by dt.
    void Shift(double dt);

    double firstValue;
    double start;
    double secondStart;
    std::map<double, SKILLHIT> hits;
    double firstHit;
    double lastHit;
    double end;
    double lateEnd;
    double resultEnd;
    double hold;
    double pendingTime;
    double settleTime;
    double specialTime;
};
