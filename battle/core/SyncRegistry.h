// Which units and cells a unit's timeline touched, and when: the skill road
// writes them while it lays one unit of a command, and the next unit reads
// them to wait (through sync markers) for what happened before it. Three
// maps are keyed by unit (0, 2, 4) and three by cell (1, 3, 5); each slot is
// a sync id and a time. A null unit and the no-cell key are ordinary keys.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <tuple>

#include "battle/core/BattleTypes.h"

class ANIMEQUEUE;
class BTLUNIT;
struct SEQUENCECONTEXT;

struct SYNCSLOT {
    int32_t id = 0;
    double time = std::numeric_limits<double>::quiet_NaN(); // NaN: none
};

// A cell as a key: column and row. A board has one cell per column and row;
// the level is left out, so that a NaN level (from a point not given) cannot
// break the map's order and a cell read at a slightly different height still
// finds its slot.
struct SYNCCELLKEY {
    int32_t x;
    int32_t z;
    bool operator<(const SYNCCELLKEY& o) const { return std::tie(x, z) < std::tie(o.x, o.z); }
};

class SYNCREGISTRY {
  public:
    // Map numbers.
    static constexpr int UNIT0 = 0, CELL1 = 1, UNIT2 = 2, CELL3 = 3, UNIT4 = 4, CELL5 = 5;

    // The key of no cell: column and row 0x80000000, level 0.
    static GRIDPOINT NoCell();

    // Unless the time is NaN or the slot already holds a time not earlier
    // than it: the slot takes the next id of `counter` (which then grows) and
    // the time, and a sync marker of that id at that time goes into `queue`
    // (when given). Map 1 takes the time only (id 0, no marker). True when
    // the slot was written. Maps of the other kind (a cell map given a unit)
    // write nothing.
    bool WriteUnit(int map, const BTLUNIT* unit, double time, int32_t* counter, ANIMEQUEUE* queue);
    bool WriteCell(int map, const GRIDPOINT& cell, double time, int32_t* counter, ANIMEQUEUE* queue);
    // The same with the ids of the context's counter.
    bool WriteUnit(int map, const BTLUNIT* unit, double time, SEQUENCECONTEXT* context, ANIMEQUEUE* queue);
    bool WriteCell(int map, const GRIDPOINT& cell, double time, SEQUENCECONTEXT* context, ANIMEQUEUE* queue);

    // The accumulator takes the slot when the key has one and the
    // accumulator's time is NaN or earlier than the slot's.
    void ReadUnit(int map, const BTLUNIT* unit, SYNCSLOT* accumulator) const;
    void ReadCell(int map, const GRIDPOINT& cell, SYNCSLOT* accumulator) const;

    // The slot of a key, or null.
    const SYNCSLOT* FindUnit(int map, const BTLUNIT* unit) const;
    const SYNCSLOT* FindCell(int map, const GRIDPOINT& cell) const;

    void Clear();
    bool Empty() const;

    std::map<const BTLUNIT*, SYNCSLOT> units[3]; // maps 0, 2, 4
    std::map<SYNCCELLKEY, SYNCSLOT> cells[3];    // maps 1, 3, 5

  private:
    bool Write(SYNCSLOT& slot, bool marker, double time, int32_t* counter, ANIMEQUEUE* queue);
};
