#include "battle/core/BattleRecords.h"

#include <cmath>
#include <limits>
#include <utility>
#include <string>
#include <vector>

#include "platform/win32/mbstring.h"

namespace Battle {

const BTMAP_RECORD DefaultMapRecord = {{}, 0, 0, 1, 3.0f};

float BtEffect_FirstTime(const BTEFFECT_RECORD& record) {
    float first = std::numeric_limits<float>::quiet_NaN();
    for (float t : record.times) {
        if (std::isnan(t)) break;
        if (std::isnan(first) || t < first) first = t;
    }
    return first;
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

const BTEFFECT_RECORD* EffectCache[2] = {nullptr, nullptr};

} // namespace

float Battle_Config(int entry, float fallback) {
    Kessap::KDB<BTLCONFIG>& table = Kessap::KDB_Instance<BTLCONFIG>();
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

Kessap::KDB<BTEFFECT_RECORD>& Battle_EffectTable() {
    return Kessap::KDB_Instance<BTEFFECT_RECORD>();
}

const BTEFFECT_RECORD* Battle_FindEffect(int32_t id) {
    return Battle_EffectTable().Find(id);
}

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
    EffectCache[0] = EffectCache[1] = nullptr;
}

Kessap::KDB<Battle::FieldInfo>* Battle_OpenFieldInfo(const char* name) {
    return new Kessap::KDB<Battle::FieldInfo>(new DATAFILEREADER(name ? name : "", false), true, true);
}
