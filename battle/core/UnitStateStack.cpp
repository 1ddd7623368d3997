/*
 * Copies the position and facing of the battle's whole unit list into a new list entry and plays
 * the newest entry back through its trackers, so nested previews unwind last in, first out.
 */
#include "battle/core/UnitStateStack.h"

#include "battle/core/Registry.h"

void UNITSTATESTACK::Fill(SNAPSHOT& snapshot) const {
    snapshot.clear();
    // Without a battle the snapshot stays empty, though Push still counts it.
    if (!battle) return;
    snapshot.reserve(battle->GetUnits().size());
    for (BTLUNIT* unit : battle->GetUnits())
        snapshot.emplace_back(unit);
}

void UNITSTATESTACK::Apply(SNAPSHOT& snapshot) const {
    for (UNITTRACKER& state : snapshot)
        state.Apply(battle);
}

void UNITSTATESTACK::Push() {
    snapshots.emplace_back();
    Fill(snapshots.back());
}

bool UNITSTATESTACK::Restore() {
    if (snapshots.empty()) return false;
    Apply(snapshots.back());
    return true;
}

bool UNITSTATESTACK::Pop() {
    if (snapshots.empty()) return false;
    Apply(snapshots.back());
    snapshots.pop_back();
    return true;
}
