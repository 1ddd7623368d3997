/*
 * Answers lookups of tuning numbers, texts, battlefields and effects from shared record tables and
 * keeps small caches in front of the slower ones. Texts are copied out of their table in one go,
 * while the effect cache holds bare pointers into the effect table. An effect's times are bounded
 * by the table's check, and the first and last of them are then worked out on demand and
 * remembered. Entry -1 rereads the config or text table; the effect caches are dropped separately,
 * through Battle_ClearEffectCache.
 */
#include "battle/core/BattleRecords.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "platform/win32/mbstring.h"

namespace Battle {

const BTMAP_RECORD DefaultMapRecord = {{}, 0, 0, 1, 3.0f};

namespace {

// The hit times up to the first NaN after the first (a NaN first stays).
template <class Better> float HitTimeEdge(const BTEFFECT_RECORD& record, Better better) {
    float edge = record.times[0];
    if (std::isnan(edge)) return edge;
    // With a less-than test, times 0.5, 0.2, NaN, 0.1 give 0.2: the NaN ends the list, so the 0.1
    // behind it is not looked at.
    for (size_t i = 1; i < std::size(record.times); ++i) {
        const float t = record.times[i];
        if (std::isnan(t)) break;
        if (better(t, edge)) edge = t;
    }
    return edge;
}

// The answer for the last record asked; the skill code asks the same record
// over and over. Its times are compared too, since a record may be edited.
struct HitTimeCache {
    const BTEFFECT_RECORD* record = nullptr;
    float times[16];
    float value = 0;

    template <class Compute> float Get(const BTEFFECT_RECORD& r, Compute compute) {
        // The bytes are compared rather than the floats, because a NaN never equals itself and
        // would force a new computation on each call. While record is still null the first test
        // decides, so the unset times are not read.
        if (record != &r || std::memcmp(times, r.times, sizeof times) != 0) {
            record = &r;
            std::memcpy(times, r.times, sizeof times);
            value = compute(r);
        }
        return value;
    }
};
// One cache for each question, so asking a record for its first and last time in turn doesn't push
// either answer out.
HitTimeCache FirstTimeCache, LastTimeCache;

} // namespace

float BtEffect_FirstTime(const BTEFFECT_RECORD& record) {
    return HitTimeEdge(record, [](float t, float edge) { return t < edge; });
}

float BtEffect_LastTime(const BTEFFECT_RECORD& record) {
    return HitTimeEdge(record, [](float t, float edge) { return t > edge; });
}

float BTEFFECT_RECORD::FirstTime() const {
    return FirstTimeCache.Get(*this, BtEffect_FirstTime);
}

float BTEFFECT_RECORD::LastTime() const {
    return LastTimeCache.Get(*this, BtEffect_LastTime);
}

int CompareNames(std::string_view a, std::string_view b) {
    // The platform compare wants terminated texts; fields may fill their width.
    const std::string ta(a), tb(b);
    return Plat_MbsICmp(ta.c_str(), tb.c_str());
}

} // namespace Battle

using Battle::BTEFFECT_RECORD;
using Battle::BTLCONFIG;
using Battle::BTLTEXT;
using Battle::BTMAP_RECORD;

namespace {

template <class T> void Reload(Kessap::KDB<T>& table) {
    table.Init(new DATAFILEREADER(Kessap::KDBFile<T>::Name, false), true, true);
}

// Texts of "BtText.dat", each cut at its field's end, built on first use.
struct TextCache {
    bool built = false;
    std::vector<std::string> texts;
};
TextCache& Texts() {
    static TextCache cache;
    return cache;
}

// Slot 0 holds the record used last. The pointers are borrowed from the effect table and last only
// as long as its records stay in place.
const BTEFFECT_RECORD* EffectCache[2] = {nullptr, nullptr};

} // namespace

float Battle_Config(int entry, float fallback) {
    Kessap::KDB<BTLCONFIG>& table = Kessap::KDB_Instance<BTLCONFIG>();
    // Has to come before the range test, which would take -1 for a missing entry and skip the
    // reload.
    if (entry == -1) {
        Reload(table);
        return fallback;
    }
    if (entry < 0 || static_cast<DWORD>(entry) >= table.Count()) return fallback;
    return table[static_cast<DWORD>(entry)].value;
}

const char* Battle_Text(int entry) {
    Kessap::KDB<BTLTEXT>& table = Kessap::KDB_Instance<BTLTEXT>();
    TextCache& cache = Texts();
    if (entry == -1) {
        Reload(table);
        // Only the flag falls here; the old strings live until the next call with another entry
        // rebuilds the list. A pointer returned earlier must not be kept beyond that.
        cache.built = false;
        return "";
    }
    if (!cache.built) {
        cache.texts.clear();
        const DWORD count = table.Count();
        for (DWORD i = 0; i < count; ++i)
            cache.texts.emplace_back(Battle::FieldText(table[i].text));
        cache.built = true;
    }
    if (entry < 0 || static_cast<size_t>(entry) >= cache.texts.size()) return "";
    return cache.texts[static_cast<size_t>(entry)].c_str();
}

bool Battle_HasEventLabel(int entry) {
    // Entry -1 would read the table again.
    if (entry < 16 || entry > 20) return false;
    return *Battle_Text(entry) != '\0';
}

Kessap::KDB<BTMAP_RECORD>& Battle_MapTable() {
    return Kessap::KDB_Instance<BTMAP_RECORD>();
}

const BTMAP_RECORD* Battle_FindMap(const char* name) {
    if (!name) return nullptr;
    return Battle_MapTable().Find(std::string_view(name));
}

const BTMAP_RECORD* Battle_FindMapLinear(const char* name) {
    if (!name) return nullptr;
    return Battle_MapTable().FindLinear(std::string_view(name));
}

namespace {

// No effect of the game's lasts near a minute; an action waits for the
// times of its effects, so a damaged table's huge ones would keep it playing
// for ever.
constexpr float kLongestEffectTime = 60.0f;

void BoundEffectTime(const BTEFFECT_RECORD& record, const char* field, float* time) {
    // NaN passes through because it marks a time not given or the end of the list. Infinity is
    // caught by the size test, and the sign survives: -500 becomes -60.
    if (std::isnan(*time) || std::fabs(*time) <= kLongestEffectTime) return;
    const float bounded = std::copysign(kLongestEffectTime, *time);
    Log_Printf("bSystem::BtEffect Warning: id %d %s %g out of range, %g taken.", record.id, field,
               static_cast<double>(*time), static_cast<double>(bounded));
    *time = bounded;
}

} // namespace

void Kessap::KDBCheck<BTEFFECT_RECORD>::Check(BTEFFECT_RECORD* records, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        BTEFFECT_RECORD& r = records[i];
        BoundEffectTime(r, "reaction", &r.reactionOffset);
        BoundEffectTime(r, "duration", &r.duration);
        BoundEffectTime(r, "late time", &r.lateTime);
        for (float& time : r.times)
            BoundEffectTime(r, "time", &time);
    }
}

Kessap::KDB<BTEFFECT_RECORD>& Battle_EffectTable() {
    return Kessap::KDB_Instance<BTEFFECT_RECORD>();
}

const BTEFFECT_RECORD* Battle_FindEffect(int32_t id) {
    return Battle_EffectTable().Find(id);
}

// Asking for ids 7, 9, 7, 5 leaves the slots as 7; 9, 7; 7, 9; and 5, 7, so the 9 drops out. An
// unknown id is not stored: it leaves both slots alone and is searched for again each time.
const BTEFFECT_RECORD* Battle_FindEffectCached(int32_t id) {
    if (EffectCache[0] && EffectCache[0]->id == id) return EffectCache[0];
    if (EffectCache[1] && EffectCache[1]->id == id) {
        std::swap(EffectCache[0], EffectCache[1]);
        return EffectCache[0];
    }
    const BTEFFECT_RECORD* found = Battle_FindEffect(id);
    if (found) {
        EffectCache[1] = EffectCache[0];
        EffectCache[0] = found;
    }
    return found;
}

void Battle_ClearEffectCache() {
    // The cached lookup reads the id through these pointers, so they must be cleared before the
    // records they point to go away.
    EffectCache[0] = EffectCache[1] = nullptr;
    Battle::FirstTimeCache = {};
    Battle::LastTimeCache = {};
}

Kessap::KDB<Battle::FieldInfo>* Battle_OpenFieldInfo(const char* name) {
    return new Kessap::KDB<Battle::FieldInfo>(new DATAFILEREADER(name ? name : "", false), true, true);
}
