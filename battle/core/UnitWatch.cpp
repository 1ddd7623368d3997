/*
 * Records the battle's live units at one moment and compares or restores against that record
 * later. Both watches work alike: Refresh stores a baseline, then Update collects the live units
 * again, applies the caller's overrides and rewrites the results, leaving the baseline alone so
 * that several updates can be measured against one refresh. They compare by unit number but key
 * their results by unit address. The references hold a single unit and, when given a battle, look
 * its number up there before touching it.
 */
#include "battle/core/UnitWatch.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "battle/core/BattleObjects.h"
#include "battle/core/Registry.h"

namespace {
// Marks a missing position or angle, since any ordinary number could be a real one. It must be
// tested with std::isnan, because NaN never equals itself.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<BTLUNIT*> LiveUnits(BTLREGISTRY* battle) {
    std::vector<BTLUNIT*> list;
    if (battle) battle->CollectUnits(&list, UNITFILTER(UNITFILTER_ALIVE));
    return list;
}
} // namespace

std::pair<bool, uint8_t> UNITBOOLMAP::Find(const BTLUNIT* unit) const {
    if (!unit) return {false, 0};
    auto it = find(unit);
    return it == end() ? std::pair<bool, uint8_t>{false, 0} : std::pair<bool, uint8_t>{true, it->second};
}

bool UNITBOOLMAP::IsClear(const BTLUNIT* unit) const {
    const auto [found, value] = Find(unit);
    return found && value == 0;
}

std::pair<int32_t, int32_t>* UNITRESULTMAP::FindEntry(const BTLUNIT* unit) {
    auto it = find(unit);
    return it == end() ? nullptr : &it->second;
}

// A unit without an entry reads as 0, the same as a stored 0; FindEntry tells the two apart.
int32_t UNITRESULTMAP::GetFirst(const BTLUNIT* unit) const {
    auto it = find(unit);
    return it == end() ? 0 : it->second.first;
}

int32_t UNITRESULTMAP::GetSecond(const BTLUNIT* unit) const {
    auto it = find(unit);
    return it == end() ? 0 : it->second.second;
}

namespace {
// Unit numbers of a set, sorted: a unit deleted and another made at the same
// address within a turn must not pass for the same unit.
std::vector<int32_t> NumbersOf(const std::vector<BTLUNIT*>& units) {
    std::vector<int32_t> numbers;
    numbers.reserve(units.size());
    for (const BTLUNIT* unit : units)
        numbers.push_back(unit->GetUnitNumber());
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}
} // namespace

SIDEPRESENCE SidePresenceOf(const std::vector<BTLUNIT*>& units) {
    SIDEPRESENCE p;
    // Counts sides, not units: the check of p.side below lets each side count once, so reaching
    // BATTLE_SIDE_COUNT means that no later unit can change the answer.
    int found = 0;
    for (BTLUNIT* unit : units) {
        for (int side = 0; side < BATTLE_SIDE_COUNT; ++side)
            if (!p.side[side] && unit->TestSide(side)) {
                p.side[side] = true;
                ++found;
            }
        if (found == BATTLE_SIDE_COUNT) break;
    }
    return p;
}

UNITSETWATCH::UNITSETWATCH(BTLREGISTRY* battle, bool refreshNow) : battle(battle) {
    if (refreshNow) Refresh();
}

void UNITSETWATCH::Refresh() {
    watched = LiveUnits(battle);
    std::sort(watched.begin(), watched.end());
    // watchedNumbers keeps the order of watched, so one index names the same unit in both. The
    // numbers are stored now because Update must not read them from units that may be gone by
    // then.
    watchedNumbers.clear();
    for (const BTLUNIT* unit : watched)
        watchedNumbers.push_back(unit->GetUnitNumber());
    watchedSorted = NumbersOf(watched);
    marks.clear();
    appeared = disappeared = false;
    anySideVanished = false;
    const SIDEPRESENCE p = SidePresenceOf(watched);
    for (int side = 0; side < BATTLE_SIDE_COUNT; ++side) {
        sidePresent[side] = p.side[side];
        sideVanished[side] = false;
    }
}


bool UNITSETWATCH::Update(const std::map<BTLUNIT*, bool>* override) {
    std::vector<BTLUNIT*> now = LiveUnits(battle);
    if (override)
        for (const auto& [unit, add] : *override) {
            // Adding a unit that is already live leaves it in the list twice, which changes
            // nothing: marks are keyed by unit and the number search needs only one match.
            if (add)
                now.push_back(unit);
            else
                now.erase(std::remove(now.begin(), now.end(), unit), now.end());
        }
    std::sort(now.begin(), now.end());
    const std::vector<int32_t> nowNumbers = NumbersOf(now);
    marks.clear();
    appeared = disappeared = false;
    for (size_t i = 0; i < watched.size(); ++i)
        if (!std::binary_search(nowNumbers.begin(), nowNumbers.end(), watchedNumbers[i])) {
            marks[watched[i]] = 0;
            disappeared = true;
        }
    // A unit now standing at a gone unit's address is the one the mark names.
    for (BTLUNIT* unit : now)
        if (!std::binary_search(watchedSorted.begin(), watchedSorted.end(), unit->GetUnitNumber())) {
            marks[unit] = 1;
            appeared = true;
        }
    const SIDEPRESENCE p = SidePresenceOf(now);
    anySideVanished = false;
    for (int side = 0; side < BATTLE_SIDE_COUNT; ++side) {
        // Only a side that was present at the refresh can vanish; one that was empty then and is
        // empty now does not count.
        sideVanished[side] = sidePresent[side] && !p.side[side];
        if (sideVanished[side]) anySideVanished = true;
    }
    return true;
}

UNITFLAGWATCH::UNITFLAGWATCH(BTLREGISTRY* battle, bool refreshNow) : battle(battle) {
    if (refreshNow) Refresh();
}

void UNITFLAGWATCH::Refresh() {
    flags.clear();
    flagsByNumber.clear();
    for (BTLUNIT* unit : LiveUnits(battle)) {
        const uint32_t word = UnitInfo_Word(unit->GetUnitInfo(), UNITINFO_FLAGS);
        flags[unit] = word;
        flagsByNumber[unit->GetUnitNumber()] = word;
    }
}

bool UNITFLAGWATCH::Update(const std::map<BTLUNIT*, uint32_t>* override) {
    std::map<BTLUNIT*, uint32_t> now;
    for (BTLUNIT* unit : LiveUnits(battle))
        now[unit] = UnitInfo_Word(unit->GetUnitInfo(), UNITINFO_FLAGS);
    // Overrides go in after the live units, so they win, and they may bring in a unit that is not
    // among the live ones.
    if (override)
        for (const auto& [unit, word] : *override)
            now[unit] = word;
    changes.clear();
    for (const auto& [unit, word] : now) {
        auto it = flagsByNumber.find(unit->GetUnitNumber());
        // A unit unknown to the refresh starts from 0, so all its bits count as newly set.
        const uint32_t old = it == flagsByNumber.end() ? 0 : it->second;
        // With old 0110 and word 0011, first becomes 0001 and second 0100. An unchanged unit still
        // gets an entry, {0, 0}.
        changes[unit] = {static_cast<int32_t>(word & ~old), static_cast<int32_t>(old & ~word)};
    }
    return true;
}

bool UNITREF::Attach(BTLUNIT* to) {
    if (!to) {
        Reset();
        return false;
    }
    unit = to;
    unitNumber = to->GetUnitNumber();
    return true;
}

void UNITREF::Reset() {
    unit = nullptr;
    unitNumber = 0;
}

bool UNITREF::IsValid(BTLREGISTRY* battle) const {
    if (!unit) return false;
    // Looks up by the stored number and merely compares the pointer, so a removed unit is not
    // read. Without a battle a non-null pointer is enough.
    return !battle || battle->FindUnit(unitNumber) == unit;
}

UNITTRACKER::UNITTRACKER(BTLUNIT* to) : position{kNaN, kNaN, kNaN}, angle(kNaN) {
    UNITTRACKER::Attach(to);
}

bool UNITTRACKER::Attach(BTLUNIT* to) {
    // For null the base class calls the virtual Reset, which clears the position and angle here as
    // well as the reference.
    if (!UNITREF::Attach(to)) return false;
    position = to->GetPosition();
    angle = to->GetDirectionAngle();
    return true;
}

bool UNITTRACKER::Apply(BTLREGISTRY* battle) {
    if (!IsValid(battle)) return false;
    if (!std::isnan(position.x)) unit->SetPosition(position, BTLSNAP_CELL, false);
    if (!std::isnan(angle)) unit->SetDirectionByAngle(angle);
    return true;
}

void UNITTRACKER::Reset() {
    UNITREF::Reset();
    position = {kNaN, kNaN, kNaN};
    angle = kNaN;
}

int32_t GradeByThresholds(double elapsed, const GRADETIMING& timing) {
    // Goes from the highest grade down and stops at the first threshold reached. With thresholds
    // 1, 2, 3, 4 an elapsed time of 2.5 fails 4 and 3 and returns 2; below all four the grade is
    // 0.
    for (int32_t i = 4; i >= 1; --i)
        if (elapsed >= timing.thresholds[i - 1]) return i;
    return 0;
}
