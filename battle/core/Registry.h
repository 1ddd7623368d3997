// The pieces on the board: units, breakable objects and secret items, made by
// the rules layer's factories and owned here until the battle ends. Units and
// objects are kept sorted by number and found through a two-entry cache in
// front of a binary search; secret items are kept sorted by their position
// key. Beside them: the unit-number counters, the recent units, which sides
// were ever present, and the two light-request sets.
//
// The battle object owns one registry (or is one) and lends it the grid, the
// event dispatcher, the camera and its follow record.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "battle/core/BattleObjects.h"
#include "battle/core/BattleRecords.h"
#include "battle/core/BattleTypes.h"

class BATTLEHOST;
class BTLCAMERA;
class EVENTDISPATCHER;
class GRIDSYS;
struct CAMERAFOLLOW;

// A set of light requests: the smallest level asked for, and never above 1.
class FloatListMin {
  public:
    explicit FloatListMin(std::function<void(float)> onChange = {});

    // The smallest key >= 0 not in use, with level 1.0.
    int32_t NewRequest();
    // The key, or -1 when unknown. A changed level is passed on.
    int32_t SetLevel(int32_t key, float level);
    void Remove(int32_t key);
    // 1.0 lowered to each level (NaN levels skipped); cached until a change.
    float Get();
    size_t Count() const { return levels.size(); }

  private:
    void Changed();

    std::map<int32_t, float> levels;
    float minimum = 1.0f; // NaN = stale
    std::function<void(float)> onChange;
};

// A secret item's position key: row in the high half, column in the low.
uint32_t SecretItemKey(int32_t column, int32_t row);

class BTLREGISTRY {
  public:
    BTLREGISTRY(BATTLEHOST* host, EVENTDISPATCHER* dispatcher, GRIDSYS* grid, BTLCAMERA* camera,
                CAMERAFOLLOW* follow);
    BTLREGISTRY(const BTLREGISTRY&) = delete;
    BTLREGISTRY& operator=(const BTLREGISTRY&) = delete;
    virtual ~BTLREGISTRY();

    // counter << 12 | (race & 0xFFF): the first unit of a race gets the race
    // id itself (race 0: 0x1000). A number already in use is skipped.
    int32_t NewUnitNumber(int32_t race);

    // Through the rules layer's factory; null (the cause in `error`) when it
    // fails. `extra` is 0 while loading.
    BTLUNIT* AddUnit(const Battle::FieldInfo& record, std::ostringstream* error, bool sortNow, int32_t extra);
    BTLUNIT* AddUnit(const Battle::FieldInfo& record, std::ostringstream* error, int32_t extra = 0);
    BTLUNIT* AddUnit(const Battle::FieldInfo& record);
    BREAKABLE* AddBreakable(const Battle::FieldInfo& record, std::ostringstream* error, bool sortNow);
    BREAKABLE* AddBreakable(const Battle::FieldInfo& record, std::ostringstream* error);
    BREAKABLE* AddBreakable(const Battle::FieldInfo& record);
    // Column and row 0-32767; null when refused or when creation fails.
    SECRETITEM* CreateSecretItem(int32_t column, int32_t row, int32_t param0, int32_t param1, int32_t color,
                                 int32_t alpha);
    SECRETITEM* AddSecretItemFromFieldInfo(const Battle::FieldInfo& record, std::ostringstream* error);
    void SortUnits();
    void SortBreakables();

    BTLUNIT* FindUnit(int32_t number);
    BREAKABLE* FindBreakable(int32_t number);
    // Names compare without case; null, "" and "*" find nothing.
    BTLUNIT* FindUnitByName(const char* name, const UNITFILTER& filter) const;
    // On the cell first; else, with a radius above 0, the nearest within it.
    BTLUNIT* FindUnitAt(const GRIDPOINT& p, const UNITFILTER& filter, float radius) const;
    BTLUNIT* FindUnitNearPoint(const FloatTriple& point, float radius, const UNITFILTER& filter) const;
    // Nearest whose distance less its size in cells is within the limit.
    BTLUNIT* FindUnitNearPosition(const FloatTriple& position, const UNITFILTER& filter, float limit) const;
    BTLUNIT* FindUnitByFieldId(int32_t id, const UNITFILTER& filter) const;
    // Flag word 0: every unit. True when the list is not empty.
    bool CollectUnits(std::vector<BTLUNIT*>* list, const UNITFILTER& filter) const;
    BTLUNIT* CollectUnitsAt(std::vector<BTLUNIT*>* list, const GRIDPOINT& p, const UNITFILTER& filter) const;
    BTLUNIT* CollectUnitsById(std::vector<BTLUNIT*>* list, int32_t id, const UNITFILTER& filter) const;
    BREAKABLE* FindBreakableByName(const char* name) const;
    BREAKABLE* FindBreakableAt(int32_t column, int32_t row) const;
    BREAKABLE* FindBreakableByType(int32_t type) const;
    SECRETITEM* FindSecretItem(int32_t column, int32_t row) const;
    void RemoveSecretItem(int32_t column, int32_t row);

    // Off the board at (-2, -2, 0), detached, forgotten by the rules layer,
    // and kept until the battle ends.
    bool RemoveUnit(BTLUNIT* unit);
    bool RemoveBreakable(BREAKABLE* object);
    // Every unit re-reads its rules record; the side flags are set again.
    void RefreshUnits();
    void TouchRecentUnit(BTLUNIT* unit);
    // While any key is registered, every secret item is disabled.
    void SetSecretItemsEnabled(uintptr_t key, bool release);
    // Asks the rules layer which secret items are found and applies the answer.
    void RefreshSecretItems(BTLUNIT* unit, SECRETITEM* newItem);

    // Teardown, in the battle's order: secret items; removed units, then units;
    // removed objects, then objects.
    void DeleteSecretItems();
    void DeleteUnits();
    void DeleteBreakables();

    const std::vector<BTLUNIT*>& GetUnits() const { return units; }
    const std::vector<BTLUNIT*>& GetRemovedUnits() const { return removedUnits; }
    const std::vector<BREAKABLE*>& GetBreakables() const { return breakables; }
    const std::vector<BREAKABLE*>& GetRemovedBreakables() const { return removedBreakables; }
    const std::vector<SECRETITEM*>& GetSecretItems() const { return secretItems; }
    const std::deque<BTLUNIT*>& GetRecentUnits() const { return recentUnits; }
    bool IsSidePresent(int32_t side) const;
    BTLUNIT* const* GetUnitCache() const { return unitCache; }
    BREAKABLE* const* GetBreakableCache() const { return breakableCache; }
    void ReserveUnits(size_t count) { units.reserve(count); }

    // The unit set's minimum is read by the units as they draw; the field
    // set's minimum moves the camera's light value.
    FloatListMin unitLight;
    FloatListMin fieldLight;

  private:
    void MarkSides(const BTLUNIT* unit);
    bool NumberInUse(int32_t number) const;

    BATTLEHOST* host;
    EVENTDISPATCHER* dispatcher;
    GRIDSYS* grid;
    BTLCAMERA* camera;
    CAMERAFOLLOW* follow;

    std::vector<BTLUNIT*> units;
    std::vector<BTLUNIT*> removedUnits;
    BTLUNIT* unitCache[2] = {nullptr, nullptr};
    std::vector<BREAKABLE*> breakables;
    std::vector<BREAKABLE*> removedBreakables;
    BREAKABLE* breakableCache[2] = {nullptr, nullptr};
    std::vector<SECRETITEM*> secretItems;
    std::vector<uintptr_t> blockers;
    std::map<int32_t, uint32_t> unitCounters;
    std::deque<BTLUNIT*> recentUnits;
    bool sidePresent[BATTLE_SIDE_COUNT] = {};
};
