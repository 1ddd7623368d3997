// Small records about units that the controls keep between two moments of a
// turn: which units appeared or disappeared (UNITSETWATCH), whose rules flags
// changed (UNITFLAGWATCH), and a reference that remembers a unit's place and
// facing and puts it back (UNITTRACKER). They ask the battle for its units
// through the registry.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "battle/core/BattleTypes.h"

class BTLREGISTRY;
class BTLUNIT;

// unit -> byte: 1 appeared, 0 disappeared.
class UNITBOOLMAP : public std::map<const BTLUNIT*, uint8_t> {
  public:
    // {found, byte}; {false, 0} for a null unit.
    std::pair<bool, uint8_t> Find(const BTLUNIT* unit) const;
    // Found with byte 0.
    bool IsClear(const BTLUNIT* unit) const;
};

// unit -> {first, second}.
class UNITRESULTMAP : public std::map<const BTLUNIT*, std::pair<int32_t, int32_t>> {
  public:
    std::pair<int32_t, int32_t>* FindEntry(const BTLUNIT* unit);
    int32_t GetFirst(const BTLUNIT* unit) const;
    int32_t GetSecond(const BTLUNIT* unit) const;
};

// Side presence of a set of units: one flag per BATTLE_SIDE.
struct SIDEPRESENCE {
    bool side[BATTLE_SIDE_COUNT] = {};
};
SIDEPRESENCE SidePresenceOf(const std::vector<BTLUNIT*>& units);

class UNITSETWATCH {
  public:
    UNITSETWATCH(BTLREGISTRY* battle, bool refreshNow);

    // The watched set := the battle's live units.
    void Refresh();
    // Compares the live units (changed by `override`: true adds a unit, false
    // removes it) with the last refresh. Always true.
    bool Update(const std::map<BTLUNIT*, bool>* override);

    BTLREGISTRY* battle;
    std::vector<BTLUNIT*> watched; // sorted by address
    UNITBOOLMAP marks;
    bool appeared = false;
    bool disappeared = false;
    bool sidePresent[BATTLE_SIDE_COUNT] = {};
    bool sideVanished[BATTLE_SIDE_COUNT] = {};
    bool anySideVanished = false;
};

class UNITFLAGWATCH {
  public:
    UNITFLAGWATCH(BTLREGISTRY* battle, bool refreshNow);

    // Every live unit's rules flag word.
    void Refresh();
    // Per live unit: bits set (first) and cleared (second) since the last
    // refresh; `override` replaces the words of its units. Always true.
    bool Update(const std::map<BTLUNIT*, uint32_t>* override);

    BTLREGISTRY* battle;
    std::map<BTLUNIT*, uint32_t> flags;
    UNITRESULTMAP changes;
};

// A reference to a unit that survives the unit's removal.
class UNITREF {
  public:
    virtual ~UNITREF() = default;
    // False (and reset) for null.
    virtual bool Attach(BTLUNIT* unit);
    virtual bool Apply(BTLREGISTRY* battle) = 0;
    virtual void Reset();
    // Set, and when a battle is given, still found there by its number.
    virtual bool IsValid(BTLREGISTRY* battle) const;

    BTLUNIT* unit = nullptr;
    int32_t unitNumber = 0;
};

// Remembers a unit's position and facing and puts them back.
class UNITTRACKER : public UNITREF {
  public:
    explicit UNITTRACKER(BTLUNIT* unit);
    UNITTRACKER(const UNITTRACKER& other) = default;

    bool Attach(BTLUNIT* unit) override;
    bool Apply(BTLREGISTRY* battle) override;
    void Reset() override;

    FloatTriple position; // NaN x = none
    float angle;          // NaN = none
};
