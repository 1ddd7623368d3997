// Cheap change detection: the owner bumps the counter on every change and
// each observer compares it with a stamp of its own. The counter skips 0 when
// it wraps, so a zero stamp always means "never seen".
#pragma once

#include <cstdint>

class ChangeCounter {
  public:
    virtual ~ChangeCounter() = default;
    // Called when the counter wraps: observers' stamps may now match by chance.
    virtual void OnReset() {}

    // True when the counter wrapped (and the reset hook ran).
    bool Bump() {
        ++Counter;
        if (Counter != 0) return false;
        Counter = 1;
        OnReset();
        return true;
    }
    // True when the stamp differed; the stamp is brought up to date.
    bool Sync(uint32_t& stamp) const {
        if (stamp == Counter) return false;
        stamp = Counter;
        return true;
    }

    uint32_t Counter = 0;
};
