/*
 * Remembers the latest time at which a unit or a cell was touched. The map number picks the table:
 * even numbers go by unit, odd ones by cell, and half the number is the array index, so map 5 is
 * cells[2]. Writes share one rule that keeps a slot's time from moving back, and may lay a marker
 * in the writer's queue. Reads fold slots into an accumulator, so that several keys can be
 * gathered into the latest one.
 */
#include "battle/core/SyncRegistry.h"

#include <cmath>

#include "battle/core/SequenceContext.h"
#include "battle/core/TimelineItems.h"

namespace {

SYNCCELLKEY KeyOf(const GRIDPOINT& cell) {
    return {cell.x, cell.z};
}

void Take(const SYNCSLOT& slot, SYNCSLOT* accumulator) {
    if (!accumulator) return;
    // On equal times the accumulator keeps what it has, so the order of the reads decides which id
    // survives.
    if (std::isnan(accumulator->time) || accumulator->time < slot.time) *accumulator = slot;
}

} // namespace

GRIDPOINT SYNCREGISTRY::NoCell() {
    return {INT32_MIN, INT32_MIN, 0.0f};
}

bool SYNCREGISTRY::Write(SYNCSLOT& slot, bool marker, double time, int32_t* counter, ANIMEQUEUE* queue) {
    // An equal time is refused as well, so a repeated touch uses up no id and lays no second
    // marker.
    if (!std::isnan(slot.time) && slot.time >= time) return false;
    slot.time = time;
    if (!marker) {
        slot.id = 0;
        return true;
    }
    // Without a counter each marker gets id 0. With one, the id is used up even when no queue is
    // given.
    int32_t unused = 0;
    int32_t& next = counter ? *counter : unused;
    slot.id = next++;
    if (queue) queue->Add(new ANIMESYNCITEM(slot.id, time));
    return true;
}

bool SYNCREGISTRY::WriteUnit(int map, const BTLUNIT* unit, double time, int32_t* counter, ANIMEQUEUE* queue) {
    // The checks come before operator[], which creates a missing slot. Past them the time is a
    // number, so a new slot is sure to be filled.
    if (std::isnan(time) || map < 0 || map > 5 || (map & 1)) return false;
    return Write(units[map / 2][unit], true, time, counter, queue);
}

bool SYNCREGISTRY::WriteCell(int map, const GRIDPOINT& cell, double time, int32_t* counter,
                             ANIMEQUEUE* queue) {
    if (std::isnan(time) || map < 0 || map > 5 || !(map & 1)) return false;
    return Write(cells[map / 2][KeyOf(cell)], map != CELL1, time, counter, queue);
}

bool SYNCREGISTRY::WriteUnit(int map, const BTLUNIT* unit, double time, SEQUENCECONTEXT* context,
                             ANIMEQUEUE* queue) {
    return WriteUnit(map, unit, time, context ? &context->syncId : nullptr, queue);
}

bool SYNCREGISTRY::WriteCell(int map, const GRIDPOINT& cell, double time, SEQUENCECONTEXT* context,
                             ANIMEQUEUE* queue) {
    return WriteCell(map, cell, time, context ? &context->syncId : nullptr, queue);
}

const SYNCSLOT* SYNCREGISTRY::FindUnit(int map, const BTLUNIT* unit) const {
    if (map < 0 || map > 5 || (map & 1)) return nullptr;
    // A lookup through find adds no slot, so reading leaves Empty unchanged.
    const auto found = units[map / 2].find(unit);
    return found == units[map / 2].end() ? nullptr : &found->second;
}

const SYNCSLOT* SYNCREGISTRY::FindCell(int map, const GRIDPOINT& cell) const {
    if (map < 0 || map > 5 || !(map & 1)) return nullptr;
    const auto found = cells[map / 2].find(KeyOf(cell));
    return found == cells[map / 2].end() ? nullptr : &found->second;
}

void SYNCREGISTRY::ReadUnit(int map, const BTLUNIT* unit, SYNCSLOT* accumulator) const {
    if (const SYNCSLOT* slot = FindUnit(map, unit)) Take(*slot, accumulator);
}

void SYNCREGISTRY::ReadCell(int map, const GRIDPOINT& cell, SYNCSLOT* accumulator) const {
    if (const SYNCSLOT* slot = FindCell(map, cell)) Take(*slot, accumulator);
}

void SYNCREGISTRY::Clear() {
    for (auto& m : units)
        m.clear();
    for (auto& m : cells)
        m.clear();
}

bool SYNCREGISTRY::Empty() const {
    for (const auto& m : units)
        if (!m.empty()) return false;
    for (const auto& m : cells)
        if (!m.empty()) return false;
    return true;
}
