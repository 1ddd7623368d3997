/*
 * Finds action, race and breakable records in the databases and resolves action fields that are
 * left to a base record. FindUnitAction turns a race and command number into record ids by range,
 * trying wider fallbacks until one is found. GetActionInfo serves the built-in negative ids from a
 * cache and asks the database for the rest. Some commands get altered copies of a record, kept in
 * static caches; ActionTables_Forget destroys those copies, so pointers to them must not be held
 * across it.
 */
#include "battle/units/ActionTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "battle/core/BattleRecords.h"
#include "battle/units/RulesData.h"
#include "engine/core/Random.h"

namespace {

struct BuiltinCache {
    bool filled = false;
    // Slot i holds the record with id -(i + 1), or null when the database has none.
    const ActionInfo* slots[ACTIONID_BUILTIN_COUNT] = {};
};
BuiltinCache& Builtins() {
    static BuiltinCache cache;
    return cache;
}

struct Race86 {
    // Kept apart from the pointer so that a missing race is remembered and not searched for again.
    bool looked = false;
    const RaceInfo* race = nullptr;
};
Race86& Race86Cache() {
    static Race86 cache;
    return cache;
}

// Race 69's own command draws one of three effects at every lookup. Each
// draw has a copy of its own, so that a record a caller still holds never
// changes under it.
constexpr int32_t kRace69 = 69;
constexpr int32_t kRace69Effects[3] = {193, 195, 196};

struct VariantCache {
    // A std::map does not move its elements when others are added, so pointers handed out stay
    // valid until the cache is cleared.
    std::map<int32_t, std::array<ActionInfo, 3>> race69;
    std::map<int32_t, ActionInfo> commands150; // commands 150-159
};
VariantCache& Variants() {
    static VariantCache cache;
    return cache;
}

int32_t DefaultCommand(int32_t race) {
    const RaceInfo* info = BtRace_Find(race);
    return info ? info->defaultCommand : 0;
}

// The second effect of the command variants 150-159.
int32_t VariantEffect(int32_t n) {
    switch (n) {
    case 151:
        return 186;
    case 152:
    case 154:
        return 185;
    case 153:
        return 187;
    case 155:
        return 192;
    case 156:
        return 189;
    // Reached within the range by 150 and 157 to 159.
    default:
        return 0;
    }
}

// Returns null for a command that has no variant, which sends FindUnitAction on to the plain
// record.
const ActionInfo* Variant(int32_t race, int32_t n) {
    const int32_t key = ActionId_Race(race, n);
    VariantCache& cache = Variants();
    const RaceInfo* info = BtRace_Find(race);
    // Compares the last two digits only: with a default command of 12, commands 12, 112, 212 and
    // 312 all match.
    if (race == kRace69 && info && n % 100 == info->defaultCommand) {
        auto it = cache.race69.find(key);
        if (it == cache.race69.end()) {
            const ActionInfo* source = GetActionInfo(key);
            // A missing source is not cached, so the next call looks again.
            if (!source) return nullptr;
            std::array<ActionInfo, 3> copies;
            for (size_t i = 0; i < copies.size(); ++i) {
                copies[i] = *source;
                copies[i].effectId = kRace69Effects[i];
            }
            it = cache.race69.emplace(key, copies).first;
        }
        // Drawn anew at each call, so two lookups of the same command may return different
        // records.
        return &it->second[static_cast<size_t>(Rand_BelowScaled(3))];
    }
    if (n < 150 || n > 159) return nullptr;
    auto it = cache.commands150.find(key);
    if (it != cache.commands150.end()) return &it->second;
    // Commands 150 to 159 are built from the race's default command, not from a record of their
    // own. The copy keeps the source's baseId, so inherited fields resolve through the source's
    // base.
    const ActionInfo* source = GetActionInfo(ActionId_Race(race, DefaultCommand(race)));
    if (!source) return nullptr;
    ActionInfo copy = *source;
    copy.id = key;
    copy.value152 = VariantEffect(n);
    copy.pair184[0] = copy.pair184[1] = 0;
    return &cache.commands150.emplace(key, copy).first->second;
}

const ActionInfo* BaseOf(const ActionInfo& action) {
    return GetActionInfo(action.baseId);
}

// Looks one level up only: the base's field is returned as it stands, and without a base the
// caller gets the inherit mark itself.
int32_t Inherited(const ActionInfo& action, int32_t ActionInfo::*field) {
    if (action.*field != ACTIONINFO_INHERIT) return action.*field;
    const ActionInfo* base = BaseOf(action);
    return base ? base->*field : action.*field;
}

uint32_t Inherited(const ActionInfo& action, uint32_t ActionInfo::*field) {
    if (action.*field != static_cast<uint32_t>(ACTIONINFO_INHERIT)) return action.*field;
    const ActionInfo* base = BaseOf(action);
    return base ? base->*field : action.*field;
}

float Inherited(const ActionInfo& action, float ActionInfo::*field) {
    // NaN is the inherit mark for floats and needs isnan, as a comparison with it would always
    // fail.
    if (!std::isnan(action.*field)) return action.*field;
    const ActionInfo* base = BaseOf(action);
    return base ? base->*field : action.*field;
}

// A text field at its offset in the record, replaced as a whole by the base's.
std::string_view InheritedText(const ActionInfo& action, const char* field, size_t width) {
    // The field must point into this very action, because its offset is used to find the same
    // field in the base. The first character alone decides whether the text is inherited.
    const size_t offset = static_cast<size_t>(field - reinterpret_cast<const char*>(&action));
    if (field[0] == ACTIONINFO_INHERIT_TEXT)
        if (const ActionInfo* base = BaseOf(action)) field = reinterpret_cast<const char*>(base) + offset;
    return Battle::FieldText(field, width);
}

} // namespace

const ActionInfo* BtAction_Find(int32_t id) {
    return Kessap::KDB_Instance<ActionInfo>().Find(id);
}

const RaceInfo* BtRace_Find(int32_t raceId) {
    return Kessap::KDB_Instance<RaceInfo>().Find(raceId);
}

const BreakableInfo* BtBreakable_Find(int32_t type) {
    return Kessap::KDB_Instance<BreakableInfo>().Find(type);
}

const ActionInfo* GetActionInfo(int32_t id, const ActionInfo* fallback) {
    BuiltinCache& cache = Builtins();
    if (!cache.filled) {
        for (int32_t i = 1; i <= ACTIONID_BUILTIN_COUNT; ++i)
            cache.slots[i - 1] = BtAction_Find(-i);
        cache.filled = true;
    }
    // Id 0 means no action and gives null even when a fallback was passed.
    if (id == 0) return nullptr;
    const ActionInfo* found =
        id < 0 && id >= -ACTIONID_BUILTIN_COUNT ? cache.slots[-id - 1] : BtAction_Find(id);
    return found ? found : fallback;
}

const RaceInfo* GetRace86() {
    Race86& cache = Race86Cache();
    if (!cache.looked) {
        cache.race = BtRace_Find(86);
        cache.looked = true;
    }
    return cache.race;
}

int32_t ActionId_Common(int32_t n) {
    return n % 10;
}

int32_t ActionId_Race(int32_t race, int32_t n) {
    // Race 12 with command 7 gives 101207. Only the last three digits of the race and the last two
    // of the command count, so command 107 gives the same id.
    return 100000 + race % 1000 * 100 + n % 100;
}

int32_t ActionId_Band300000(int32_t n, int32_t extra) {
    // 450 with extra 3 gives 345003.
    return 300000 + n % 1000 * 100 + extra % 100;
}

int32_t ActionId_Band400000(int32_t n, int32_t extra) {
    return 400000 + n % 1000 * 100 + extra % 100;
}

int32_t ActionId_General(int32_t n) {
    // A sum that would overflow becomes 0, which GetActionInfo answers with null.
    return n > INT32_MAX - 900000 ? 0 : n + 900000;
}

const ActionInfo* FindUnitAction(int32_t race, int32_t n, int32_t extra) {
    if (race <= 0 || n <= 0) return nullptr;
    const ActionInfo* found = nullptr;
    // Commands 1 to 9 use the same records for every race.
    if (n <= 9) {
        found = GetActionInfo(ActionId_Common(n));
    } else if (n <= 399) {
        found = Variant(race, n);
        if (!found) found = GetActionInfo(ActionId_Race(race, n));
        // A race without a record for the command falls back to its default command before the
        // general ids are tried.
        if (!found) found = GetActionInfo(ActionId_Race(race, DefaultCommand(race)));
    } else if (n <= 599) {
        found = GetActionInfo(ActionId_Band300000(n, extra));
    } else if (n <= 699) {
        found = GetActionInfo(ActionId_Band400000(n, extra));
    }
    // Commands from 700 up start here. The general id comes first, for example 900700 for 700,
    // then the bare number, then the common fallback; the result is null only if that is missing
    // too.
    if (!found) found = GetActionInfo(ActionId_General(n));
    if (!found) found = BtAction_Find(n);
    if (!found) found = BtAction_Find(ACTIONID_FALLBACK);
    return found;
}

void ActionTables_Forget() {
    // Clearing `filled` makes the next GetActionInfo read the built-in records from the database
    // again.
    Builtins() = BuiltinCache{};
    Race86Cache() = Race86{};
    Variants().race69.clear();
    Variants().commands150.clear();
}

int32_t ActionInfo::GetValue8() const {
    return Inherited(*this, &ActionInfo::value8);
}
int32_t ActionInfo::GetKind() const {
    return Inherited(*this, &ActionInfo::kind);
}
uint32_t ActionInfo::GetFlags() const {
    return Inherited(*this, &ActionInfo::flags);
}
std::string_view ActionInfo::GetAnimeName(int index) const {
    if (index < 0 || index >= 4) return {};
    return InheritedText(*this, anime[index], sizeof anime[index]);
}
uint32_t ActionInfo::GetFlags2() const {
    return Inherited(*this, &ActionInfo::flags2);
}
int32_t ActionInfo::GetValue152() const {
    return Inherited(*this, &ActionInfo::value152);
}
uint32_t ActionInfo::GetFlags3() const {
    return Inherited(*this, &ActionInfo::flags3);
}
int32_t ActionInfo::GetEffectId() const {
    return Inherited(*this, &ActionInfo::effectId);
}
float ActionInfo::GetLaunchDistance() const {
    return Inherited(*this, &ActionInfo::launchDistance);
}
float ActionInfo::GetHeight() const {
    return Inherited(*this, &ActionInfo::launchHeight);
}
float ActionInfo::GetValue176() const {
    return Inherited(*this, &ActionInfo::spreadAngle);
}
uint32_t ActionInfo::GetValue180() const {
    return Inherited(*this, &ActionInfo::value180);
}
int32_t ActionInfo::GetPair184(int index) const {
    if (index < 0 || index >= 2) return 0;
    // Written out because a pointer to member cannot name a single array element, so Inherited
    // does not fit.
    if (pair184[index] != ACTIONINFO_INHERIT) return pair184[index];
    const ActionInfo* base = BaseOf(*this);
    return base ? base->pair184[index] : pair184[index];
}
std::string_view ActionInfo::GetText192() const {
    return InheritedText(*this, text192, sizeof text192);
}
float ActionInfo::GetValue208() const {
    return Inherited(*this, &ActionInfo::value208);
}
int32_t ActionInfo::GetShotCount() const {
    // The count comes from launchHeight2, which GetLaunchHeight also returns when not primary.
    // Half is added before the conversion to an integer, and the result is held at 1 or more.
    return std::max(1, BtlThinkTrunc(Inherited(*this, &ActionInfo::launchHeight2) + 0.5f));
}
float ActionInfo::GetSpreadAngle() const {
    // Degrees to radians: 90 becomes about 1.5708.
    return GetValue176() * 0.017453292f;
}
float ActionInfo::GetLaunchHeight(bool primary) const {
    return primary ? GetHeight() : Inherited(*this, &ActionInfo::launchHeight2);
}
