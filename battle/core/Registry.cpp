/*
 * Holds the battle's units, breakables and secret items, hands out unit numbers and answers
 * searches by number, name, cell or distance. Objects come from the factory calls of BattleSeam,
 * go into a list and are attached to the dispatcher. Units and breakables are sorted by number and
 * secret items by cell key, because those lookups use binary search. Removed units and breakables
 * move to lists of their own and are deleted only later, in bulk. FloatListMin stands apart: it
 * keeps a set of requested levels and passes on the lowest.
 */
#include "battle/core/Registry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "battle/core/BattleHost.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/Camera.h"
#include "battle/core/Grid.h"
#include "engine/core/DeletePolicy.h"

namespace {

constexpr int32_t kMaxKeyPart = 32767;
const char* const kSecretPosition = "not create secret item. position is positive onry!";
const char* const kSecretCanceled = "not create secret item. BtlThinkInitializeSecretItem canceled.";

int32_t UnitNumberOf(const BTLUNIT* unit) {
    return unit->GetUnitNumber();
}
int32_t UnitNumberOf(const BREAKABLE* object) {
    return object->GetObjectNumber();
}

template <class T> void SortByNumber(std::vector<T*>& list) {
    std::sort(list.begin(), list.end(),
              [](const T* a, const T* b) { return UnitNumberOf(a) < UnitNumberOf(b); });
}

// The cache in front of the binary search: entry 0, else entry 1 (swapped to
// the front), else the search, whose hit pushes entry 0 back.
template <class T> T* FindCached(std::vector<T*>& list, T* (&cache)[2], int32_t number) {
    // The cache holds pointers to objects, not places in the list, so sorting or inserting leaves
    // it valid; removing an object has to go through DropFromCache.
    if (cache[0] && UnitNumberOf(cache[0]) == number) return cache[0];
    if (cache[1] && UnitNumberOf(cache[1]) == number) {
        std::swap(cache[0], cache[1]);
        return cache[0];
    }
    auto it = std::lower_bound(list.begin(), list.end(), number,
                               [](const T* a, int32_t n) { return UnitNumberOf(a) < n; });
    if (it == list.end() || UnitNumberOf(*it) != number) return nullptr;
    cache[1] = cache[0];
    cache[0] = *it;
    return *it;
}

template <class T> void DropFromCache(T* (&cache)[2], const T* item) {
    if (cache[1] == item) cache[1] = nullptr;
    if (cache[0] == item) {
        cache[0] = cache[1];
        cache[1] = nullptr;
    }
}

// Sorted by address and freed of duplicates, so an object removed twice is held once and deleted
// once.
template <class T> void Keep(std::vector<T*>& removed, T* item) {
    removed.push_back(item);
    std::sort(removed.begin(), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
}

template <class T> void DeleteAll(std::vector<T*>& list) {
    for (T*& item : list)
        SafeDelete(item);
    list.clear();
}

// An object whose own name is empty or "*" never matches; UsableName turns away the same names on
// the asking side.
bool NamedLike(const Battle::FieldInfo& info, const char* name) {
    const std::string_view own = Battle::FieldText(info.name);
    if (own.empty() || own == "*") return false;
    return Battle::CompareNames(own, name) == 0;
}

bool UsableName(const char* name) {
    return name && *name && std::string_view(name) != "*";
}

// The key is read from the item's spec each time, so the order of secretItems holds only while an
// item's column and row stay unchanged.
uint32_t KeyOf(const SECRETITEM* item) {
    const SecretItemSpec& s = item->GetSpec();
    return SecretItemKey(s.column, s.row);
}

} // namespace

FloatListMin::FloatListMin(std::function<void(float)> onChange) : onChange(std::move(onChange)) {}

// Gives the lowest free key from 0 up, which relies on levels being walked in ascending order:
// with keys 0, 1 and 3 taken it returns 2. The new level of 1 cannot lower the minimum, so there
// is no notification.
int32_t FloatListMin::NewRequest() {
    int32_t key = 0;
    for (const auto& entry : levels) {
        if (entry.first < 0) continue;
        if (entry.first != key) break;
        ++key;
    }
    levels.emplace(key, 1.0f);
    return key;
}

int32_t FloatListMin::SetLevel(int32_t key, float level) {
    auto it = levels.find(key);
    if (it == levels.end()) return -1;
    // NaN never equals itself: treat NaN as NaN.
    const bool same = it->second == level || (std::isnan(it->second) && std::isnan(level));
    if (!same) {
        it->second = level;
        Changed();
    }
    return key;
}

void FloatListMin::Remove(int32_t key) {
    if (levels.erase(key)) Changed();
}

// NaN marks the minimum as out of date. The search starts at 1, so an empty list gives 1, higher
// levels have no effect, and NaN levels are passed over: 0.5, NaN and 0.8 give 0.5.
float FloatListMin::Get() {
    if (std::isnan(minimum)) {
        minimum = 1.0f;
        for (const auto& entry : levels)
            if (!std::isnan(entry.second) && entry.second < minimum) minimum = entry.second;
    }
    return minimum;
}

// The callback runs at once, even when the minimum comes out the same: with 0.3 and 0.8 held,
// raising 0.8 to 0.9 still reports 0.3.
void FloatListMin::Changed() {
    minimum = std::numeric_limits<float>::quiet_NaN();
    if (onChange) onChange(Get());
}

// The row fills the upper 16 bits and the column the lower, so keys sort by row first: column 5,
// row 2 gives 0x00020005. The casts through 16 bits keep a negative column from spilling into the
// row.
uint32_t SecretItemKey(int32_t column, int32_t row) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(row)) << 16) | static_cast<uint16_t>(column);
}

BTLREGISTRY::BTLREGISTRY(BATTLEHOST* host, EVENTDISPATCHER* dispatcher, GRIDSYS* grid, BTLCAMERA* camera,
                         CAMERAFOLLOW* follow)
    : fieldLight([camera](float level) {
          if (camera) camera->light.MoveTo(level);
      }),
      host(host), dispatcher(dispatcher), grid(grid), camera(camera), follow(follow) {}

BTLREGISTRY::~BTLREGISTRY() {
    DeleteSecretItems();
    DeleteUnits();
    DeleteBreakables();
}

// Removed objects count too: they still exist and keep their numbers until they are deleted.
bool BTLREGISTRY::NumberInUse(int32_t number) const {
    auto byNumber = [number](const auto* p) { return UnitNumberOf(p) == number; };
    return std::any_of(units.begin(), units.end(), byNumber) ||
           std::any_of(removedUnits.begin(), removedUnits.end(), byNumber) ||
           std::any_of(breakables.begin(), breakables.end(), byNumber) ||
           std::any_of(removedBreakables.begin(), removedBreakables.end(), byNumber);
}

// The race's low 12 bits form the lower part of the number, a counter per race the upper 20. If
// they are free, race 5 gets 5, then 4101 (0x1005); race 0 starts its counter at 1, so its first
// number is 4096 and not 0.
int32_t BTLREGISTRY::NewUnitNumber(int32_t race) {
    // Races above 4095 share their low bits with smaller ones, and a counter
    // that runs over its 20 bits comes round again: skip what is taken.
    auto it = unitCounters.find(race);
    uint32_t& counter = it == unitCounters.end() ? unitCounters[race] : it->second;
    bool first = it == unitCounters.end();
    for (uint32_t tries = 0;; ++tries) {
        if (first) {
            counter = race == 0 ? 1 : 0;
            first = false;
        } else {
            ++counter;
            if (counter == 0) counter = 1;
        }
        const int32_t number = static_cast<int32_t>((counter << 12) | (static_cast<uint32_t>(race) & 0xFFF));
        // The limit on tries ends the loop once all 2^20 counter values have been tested, even if
        // each was taken.
        if (!NumberInUse(number) || tries > 0xFFFFF) return number;
    }
}

// Flags are only set here, and removing a unit does not clear them, so a side stays present once a
// unit of it was seen.
void BTLREGISTRY::MarkSides(const BTLUNIT* unit) {
    for (int32_t side = 0; side < BATTLE_SIDE_COUNT; ++side)
        if (unit->TestSide(side)) sidePresent[side] = true;
}

bool BTLREGISTRY::IsSidePresent(int32_t side) const {
    return side >= 0 && side < BATTLE_SIDE_COUNT && sidePresent[side];
}

// The unit is already in the list when Attach runs. If the factory returns null, nothing is
// registered and the side flags stay as they were. With sortNow false, call SortUnits before
// FindUnit, or the binary search can miss units.
BTLUNIT* BTLREGISTRY::AddUnit(const Battle::FieldInfo& record, std::ostringstream* error, bool sortNow,
                              int32_t extra) {
    BTLUNIT* unit = BattleSeam.CreateUnit(host ? host->GetBattleSystem() : nullptr, &record, extra,
                                          host ? host->GetMapInfo() : &Battle::DefaultMapRecord, error);
    if (!unit) return nullptr;
    MarkSides(unit);
    units.push_back(unit);
    if (sortNow) SortUnits();
    unit->Attach(dispatcher);
    return unit;
}

BTLUNIT* BTLREGISTRY::AddUnit(const Battle::FieldInfo& record, std::ostringstream* error, int32_t extra) {
    return AddUnit(record, error, true, extra);
}

BTLUNIT* BTLREGISTRY::AddUnit(const Battle::FieldInfo& record) {
    std::ostringstream error;
    return AddUnit(record, &error, true, 0);
}

BREAKABLE* BTLREGISTRY::AddBreakable(const Battle::FieldInfo& record, std::ostringstream* error,
                                     bool sortNow) {
    BREAKABLE* object =
        BattleSeam.CreateBreakable(host ? host->GetBattleSystem() : nullptr, &record,
                                   host ? host->GetMapInfo() : &Battle::DefaultMapRecord, error);
    if (!object) return nullptr;
    breakables.push_back(object);
    if (sortNow) SortBreakables();
    object->Attach(dispatcher);
    return object;
}

BREAKABLE* BTLREGISTRY::AddBreakable(const Battle::FieldInfo& record, std::ostringstream* error) {
    return AddBreakable(record, error, true);
}

BREAKABLE* BTLREGISTRY::AddBreakable(const Battle::FieldInfo& record) {
    std::ostringstream error;
    return AddBreakable(record, &error, true);
}

SECRETITEM* BTLREGISTRY::CreateSecretItem(int32_t column, int32_t row, int32_t param0, int32_t param1,
                                          int32_t color, int32_t alpha) {
    // Keys hold 16 bits of each: larger positions would share keys.
    if (column < 0 || row < 0 || column > kMaxKeyPart || row > kMaxKeyPart) return nullptr;
    SecretItemSpec spec{};
    spec.column = static_cast<int16_t>(column);
    spec.row = static_cast<int16_t>(row);
    spec.param[0] = param0;
    spec.param[1] = param1;
    spec.color = static_cast<uint32_t>(color);
    spec.cellX = column;
    spec.cellZ = row;
    const float size = grid ? grid->GetBoardData()->GetCellSize()[0] : 0.0f;
    SECRETITEM* item = nullptr;
    // A factory that throws is treated like one that returns null: no item, and the exception does
    // not reach the caller.
    try {
        item = BattleSeam.NewSecretItem(host ? host->GetBattleSystem() : nullptr, size, &spec, alpha);
    } catch (...) {
        item = nullptr;
    }
    if (!item) return nullptr;
    const uint32_t key = KeyOf(item);
    // lower_bound puts the new item before others on the same cell, so FindSecretItem returns the
    // newest of them.
    auto at = std::lower_bound(secretItems.begin(), secretItems.end(), key,
                               [](const SECRETITEM* s, uint32_t k) { return KeyOf(s) < k; });
    secretItems.insert(at, item);
    item->Attach(dispatcher);
    return item;
}

SECRETITEM* BTLREGISTRY::AddSecretItemFromFieldInfo(const Battle::FieldInfo& record,
                                                    std::ostringstream* error) {
    const int32_t column = record.values[3], row = record.values[4];
    if (column < 0 || row < 0 || column > kMaxKeyPart || row > kMaxKeyPart) {
        if (error) *error << kSecretPosition;
        return nullptr;
    }
    // Colour 0 in the record is passed on as -1, which CreateSecretItem stores in the spec as
    // 0xFFFFFFFF.
    const int32_t color = record.values[2] == 0 ? -1 : record.values[2];
    SECRETITEM* item = CreateSecretItem(column, row, record.values[0], record.values[1], color, 0);
    if (!item && error) *error << kSecretCanceled;
    return item;
}

void BTLREGISTRY::SortUnits() {
    SortByNumber(units);
}

void BTLREGISTRY::SortBreakables() {
    SortByNumber(breakables);
}

BTLUNIT* BTLREGISTRY::FindUnit(int32_t number) {
    return FindCached(units, unitCache, number);
}

BREAKABLE* BTLREGISTRY::FindBreakable(int32_t number) {
    return FindCached(breakables, breakableCache, number);
}

BTLUNIT* BTLREGISTRY::FindUnitByName(const char* name, const UNITFILTER& filter) const {
    if (!UsableName(name)) return nullptr;
    for (BTLUNIT* unit : units)
        if (unit->MatchFilter(filter) && NamedLike(unit->GetFieldInfo(), name)) return unit;
    return nullptr;
}

// Looks in the cell's own list first and returns the first unit there that passes the filter. Only
// if that finds none and the radius is above 0 are all units measured from cell to cell, and the
// nearest within the radius is returned.
BTLUNIT* BTLREGISTRY::FindUnitAt(const GRIDPOINT& p, const UNITFILTER& filter, float radius) const {
    if (grid) {
        if (GRIDCELL* cell = grid->GetCell(p))
            for (BTLOBJECT* object : cell->units)
                if (object && object->GetKind() == BTLOBJECT_UNIT) {
                    BTLUNIT* unit = static_cast<BTLUNIT*>(object);
                    if (unit->MatchFilter(filter)) return unit;
                }
    }
    if (!(radius > 0)) return nullptr;
    BTLUNIT* best = nullptr;
    float bestDistance = 0;
    for (BTLUNIT* unit : units) {
        if (!unit->MatchFilter(filter)) continue;
        const GRIDPOINT c = unit->GetCell();
        const float dx = static_cast<float>(static_cast<int64_t>(c.x) - p.x);
        const float dz = static_cast<float>(static_cast<int64_t>(c.z) - p.z);
        const float distance = std::sqrt(dx * dx + dz * dz);
        // The strict comparison keeps the earlier unit when two are equally far. A unit 3 columns
        // and 4 rows away has distance 5 and still passes a radius of 5.
        if (distance <= radius && (!best || distance < bestDistance)) {
            best = unit;
            bestDistance = distance;
        }
    }
    return best;
}

BTLUNIT* BTLREGISTRY::FindUnitNearPoint(const FloatTriple& point, float radius,
                                        const UNITFILTER& filter) const {
    BTLUNIT* best = nullptr;
    float bestDistance = 0;
    for (BTLUNIT* unit : units) {
        if (!unit->MatchFilter(filter)) continue;
        const FloatTriple q = unit->GetPosition();
        // Only x and z count, so y makes no difference. The radius is inclusive, and 0 finds only
        // a unit exactly at the point.
        const float distance = std::hypot(q.x - point.x, q.z - point.z);
        if (distance <= radius && (!best || distance < bestDistance)) {
            best = unit;
            bestDistance = distance;
        }
    }
    return best;
}

BTLUNIT* BTLREGISTRY::FindUnitNearPosition(const FloatTriple& position, const UNITFILTER& filter,
                                           float limit) const {
    BTLUNIT* best = nullptr;
    float bestDistance = 0;
    for (BTLUNIT* unit : units) {
        if (!unit->MatchFilter(filter)) continue;
        const FloatTriple q = unit->GetPosition();
        const float distance = std::hypot(q.x - position.x, q.z - position.z);
        // The unit's size is taken off for the limit but not for the ranking. With limit 1.5, a
        // unit at distance 3 with size 2 and one at 2 with size 0.5 both pass, and the one at 2 is
        // returned.
        if (distance - unit->GetSizeInCells() <= limit && (!best || distance < bestDistance)) {
            best = unit;
            bestDistance = distance;
        }
    }
    return best;
}

BTLUNIT* BTLREGISTRY::FindUnitByFieldId(int32_t id, const UNITFILTER& filter) const {
    for (BTLUNIT* unit : units)
        if (unit->GetFieldInfo().id == id && unit->MatchFilter(filter)) return unit;
    return nullptr;
}

bool BTLREGISTRY::CollectUnits(std::vector<BTLUNIT*>* list, const UNITFILTER& filter) const {
    if (filter.flags == 0) {
        *list = units;
    } else {
        list->clear();
        for (BTLUNIT* unit : units)
            if (unit->MatchFilter(filter)) list->push_back(unit);
    }
    return !list->empty();
}

BTLUNIT* BTLREGISTRY::CollectUnitsAt(std::vector<BTLUNIT*>* list, const GRIDPOINT& p,
                                     const UNITFILTER& filter) const {
    list->clear();
    GRIDCELL* cell = grid ? grid->GetCell(p) : nullptr;
    if (!cell) return nullptr;
    for (BTLOBJECT* object : cell->units)
        if (object && object->GetKind() == BTLOBJECT_UNIT) {
            BTLUNIT* unit = static_cast<BTLUNIT*>(object);
            if (unit->MatchFilter(filter)) list->push_back(unit);
        }
    return list->empty() ? nullptr : list->front();
}

BTLUNIT* BTLREGISTRY::CollectUnitsById(std::vector<BTLUNIT*>* list, int32_t id,
                                       const UNITFILTER& filter) const {
    list->clear();
    for (BTLUNIT* unit : units)
        if (unit->GetFieldInfo().id == id && unit->MatchFilter(filter)) list->push_back(unit);
    return list->empty() ? nullptr : list->front();
}

BREAKABLE* BTLREGISTRY::FindBreakableByName(const char* name) const {
    if (!UsableName(name)) return nullptr;
    for (BREAKABLE* object : breakables)
        if (NamedLike(object->GetFieldInfo(), name)) return object;
    return nullptr;
}

BREAKABLE* BTLREGISTRY::FindBreakableAt(int32_t column, int32_t row) const {
    for (BREAKABLE* object : breakables) {
        const GRIDPOINT c = object->GetCell();
        if (c.x == column && c.z == row) return object;
    }
    return nullptr;
}

BREAKABLE* BTLREGISTRY::FindBreakableByType(int32_t type) const {
    for (BREAKABLE* object : breakables)
        if (object->GetFieldInfo().id == type) return object;
    return nullptr;
}

SECRETITEM* BTLREGISTRY::FindSecretItem(int32_t column, int32_t row) const {
    // Without this test the key would wrap: column 65536 would be read as column 0 and could find
    // another cell's item.
    if (column < 0 || row < 0 || column > kMaxKeyPart || row > kMaxKeyPart) return nullptr;
    const uint32_t key = SecretItemKey(column, row);
    auto it = std::lower_bound(secretItems.begin(), secretItems.end(), key,
                               [](const SECRETITEM* s, uint32_t k) { return KeyOf(s) < k; });
    return it != secretItems.end() && KeyOf(*it) == key ? *it : nullptr;
}

// Takes away all items on the cell. They leave the list before they are deleted, so secretItems
// holds no dead pointer to them while their destructors run.
void BTLREGISTRY::RemoveSecretItem(int32_t column, int32_t row) {
    if (column < 0 || row < 0 || column > kMaxKeyPart || row > kMaxKeyPart) return;
    const uint32_t key = SecretItemKey(column, row);
    auto first = std::lower_bound(secretItems.begin(), secretItems.end(), key,
                                  [](const SECRETITEM* s, uint32_t k) { return KeyOf(s) < k; });
    auto last = first;
    while (last != secretItems.end() && KeyOf(*last) == key)
        ++last;
    std::vector<SECRETITEM*> gone(first, last);
    secretItems.erase(first, last);
    DeleteAll(gone);
}

// The unit leaves the cache, the camera's follow target and the list and is detached, but not
// deleted: it waits in removedUnits for DeleteUnits. Pointers held elsewhere, such as those in
// recentUnits, stay valid until then.
bool BTLREGISTRY::RemoveUnit(BTLUNIT* unit) {
    if (!unit) return false;
    DropFromCache(unitCache, unit);
    if (follow) follow->ClearIfUnit(unit);
    unit->SetPosition(FloatTriple{-2, -2, 0}, BTLSNAP_CELL, false);
    units.erase(std::remove(units.begin(), units.end(), unit), units.end());
    unit->Detach();
    unit->ReleaseThink();
    Keep(removedUnits, unit);
    return true;
}

bool BTLREGISTRY::RemoveBreakable(BREAKABLE* object) {
    if (!object) return false;
    DropFromCache(breakableCache, object);
    object->SetPosition(FloatTriple{-2, -2, 0}, BTLSNAP_CELL, false);
    breakables.erase(std::remove(breakables.begin(), breakables.end(), object), breakables.end());
    object->Detach();
    object->Release();
    Keep(removedBreakables, object);
    return true;
}

void BTLREGISTRY::RefreshUnits() {
    for (BTLUNIT* unit : units) {
        unit->LoadUnitInfo();
        MarkSides(unit);
    }
}

void BTLREGISTRY::TouchRecentUnit(BTLUNIT* unit) {
    if (!unit) return;
    if (!recentUnits.empty() && recentUnits.front() == unit) return;
    // The unit's old place is cleared first, so it is listed once, with the latest at the front:
    // touching A in {B, A} gives {A, B}.
    recentUnits.erase(std::remove(recentUnits.begin(), recentUnits.end(), unit), recentUnits.end());
    recentUnits.push_front(unit);
}

// Each key is one blocker, and the items are enabled when none is left. If keys 1 and 2 block,
// releasing 1 leaves the items off and releasing 2 turns them on. Blocking twice with one key
// still needs a single release.
void BTLREGISTRY::SetSecretItemsEnabled(uintptr_t key, bool release) {
    auto it = std::find(blockers.begin(), blockers.end(), key);
    if (release) {
        if (it != blockers.end()) blockers.erase(it);
    } else if (it == blockers.end()) {
        blockers.push_back(key);
    }
    const bool enabled = blockers.empty();
    for (SECRETITEM* item : secretItems)
        item->SetEnabled(enabled);
}

// Collects living units and items into a request, lets the seam answer it and applies the answers
// by cell. If the call returns false, the items stay as they are.
void BTLREGISTRY::RefreshSecretItems(BTLUNIT* unit, SECRETITEM* newItem) {
    SECRETITEMREQUEST request;
    const int32_t kind = host ? host->GetControlKind() : CONTROLKIND_PLAIN;
    request.context = kind == CONTROLKIND_INPUT ? 2 : kind == CONTROLKIND_ACTION ? 1 : 0;
    if (unit) {
        request.unitId = static_cast<int32_t>(UnitInfo_Word(unit->GetUnitInfo(), UNITINFO_RACE));
        request.unitPosition = unit->GetPosition();
    }
    const UNITFILTER alive(UNITFILTER_ALIVE);
    for (BTLUNIT* u : units)
        if (u->MatchFilter(alive))
            request.units.push_back(
                {static_cast<int32_t>(UnitInfo_Word(u->GetUnitInfo(), UNITINFO_RACE)), u->GetPosition()});
    // newItem is only compared by address until it is found in the list, so a pointer to an item
    // already deleted is not followed; the request then covers all items.
    if (newItem && std::find(secretItems.begin(), secretItems.end(), newItem) != secretItems.end()) {
        request.items.push_back(newItem->GetSpec());
    } else {
        for (SECRETITEM* item : secretItems)
            request.items.push_back(item->GetSpec());
    }
    if (!BattleSeam.BtlThinkCheckSecretItems(&request)) return;
    for (const SecretItemSpec& answer : request.answers) {
        // A rate of FLT_MAX is the order to remove what lies on the cell. This changes
        // secretItems, which the outer loop allows because it walks the answers.
        if (answer.rate == FLT_MAX) {
            RemoveSecretItem(answer.column, answer.row);
            continue;
        }
        const uint32_t key = SecretItemKey(answer.column, answer.row);
        // Several items can share a cell, so the walk does not stop at the first match.
        for (SECRETITEM* item : secretItems) {
            if (KeyOf(item) != key) continue;
            item->SetSource(answer.color);
            item->SetRate(answer.rate);
            item->SetParam(0, answer.param[0]);
            item->SetParam(1, answer.param[1]);
            item->EnableGroupB(answer.rate > 0);
        }
    }
}

void BTLREGISTRY::DeleteSecretItems() {
    DeleteAll(secretItems);
}

// Deletes the removed units along with the listed ones. The recent list and the cache may point to
// them, so both are emptied as well, or FindUnit would read deleted units.
void BTLREGISTRY::DeleteUnits() {
    DeleteAll(removedUnits);
    DeleteAll(units);
    recentUnits.clear();
    unitCache[0] = unitCache[1] = nullptr;
}

void BTLREGISTRY::DeleteBreakables() {
    DeleteAll(removedBreakables);
    DeleteAll(breakables);
    breakableCache[0] = breakableCache[1] = nullptr;
}
