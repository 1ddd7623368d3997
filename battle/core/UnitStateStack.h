// Saved states of every unit of a battle, for previews that move and turn
// units on the board and must be undone: each snapshot remembers every unit
// of the unit list (a UNITTRACKER each) and puts them back on request.
#pragma once

#include <list>
#include <vector>

#include "battle/core/UnitWatch.h"

class BTLREGISTRY;

class UNITSTATESTACK {
  public:
    explicit UNITSTATESTACK(BTLREGISTRY* battle) : battle(battle) {}

    // A new snapshot of every unit.
    void Push();
    // Re-applies the newest snapshot and keeps it; false when there is none.
    bool Restore();
    // Re-applies the newest snapshot and removes it; false when there is none.
    bool Pop();
    void Clear() { snapshots.clear(); }
    size_t Size() const { return snapshots.size(); }

  private:
    using SNAPSHOT = std::vector<UNITTRACKER>;
    void Fill(SNAPSHOT& snapshot) const;
    void Apply(SNAPSHOT& snapshot) const;

    BTLREGISTRY* battle;
    std::list<SNAPSHOT> snapshots;
};
