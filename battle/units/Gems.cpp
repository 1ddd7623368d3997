/*
 * Keeps the gem and item stocks and settles what socketed gems, spells and equipment work cost.
 * The functions share the global gem table, the item map and the unit records, and nearly all gem
 * counts change through BtlThinkItemCount, which measures the limit over inventory and sockets
 * together. Services that charge gems check the offer and the held gems first and change state
 * only afterwards, so a refusal leaves everything as it was. Battle code asks here for MP costs,
 * gem use and the discovery rates of hidden items.
 */
#include "battle/units/Gems.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool InInventory(int32_t kind) {
    return kind >= 0 && kind < GEMKIND_COUNT;
}

// Forms compare only as zero or nonzero, so two different nonzero forms count as the same.
bool SameForm(int32_t a, int32_t b) {
    return (a != 0) == (b != 0);
}

// Takes 64-bit values so that callers can add a delta to a 32-bit count without overflow before
// the range is applied.
int32_t Clamp(int64_t value, int64_t lo, int64_t hi) {
    return static_cast<int32_t>(std::clamp(value, lo, hi));
}

// Cost gems of the elements 1-5: a spell of the element costs half when its
// gem sits in the weapon.
constexpr int32_t kElementCostGem[5] = {21, 20, 16, 18, 17};

constexpr int32_t kTreasureGem = 12;

bool IsPartyCharacter(const UnitInfo& info) {
    return info.race >= 1 && info.race <= 6;
}

} // namespace

// With form 0 the limit spans held and socketed gems: with 990 held and 5 socketed, room is 4, so
// a delta of 10 leaves 994 held. Other forms keep a single flag, so gaining the gem twice is the
// same as gaining it once.
int32_t BtlThinkItemCount(int32_t kind, int32_t delta, int32_t form) {
    if (!InInventory(kind)) return 0;
    BTLTHINKGEM& gem = BtlThinkGems[kind];
    if (form != 0) {
        if (delta > 0) gem.known = 1;
        if (delta < 0) gem.known = 0;
        return gem.known;
    }
    if (delta == 0) return gem.count;
    const int64_t room = int64_t{GEM_LIMIT} - BtlThinkGemTotal(kind, 0);
    // Only the upper side is cut here; a removal larger than the count is caught by the floor at 0
    // below.
    const int64_t change = std::min<int64_t>(delta, room);
    gem.count = Clamp(std::max<int64_t>(int64_t{gem.count} + change, 0), 0, INT32_MAX);
    return gem.count;
}

int32_t BtlThinkCountSocketed(const UnitInfo* info, int32_t kind, int32_t form) {
    if (!info) return 0;
    int32_t n = 0;
    for (const GEMGROUP& group : info->gems)
        for (int slot = 0; slot < group.CastCount(); ++slot)
            if (group.slots[slot].kind == kind && SameForm(group.slots[slot].form, form)) ++n;
    return n;
}

// The sum runs in 64 bits and is clamped at the end. A kind outside the inventory has no held
// part, but its socketed gems are still counted.
int32_t BtlThinkGemTotal(int32_t kind, int32_t form) {
    int64_t total = 0;
    if (InInventory(kind)) total = form != 0 ? BtlThinkGems[kind].known : BtlThinkGems[kind].count;
    for (int32_t race = 1; race <= 6; ++race)
        total += BtlThinkCountSocketed(BtlThinkFindUnitById(race), kind, form);
    return Clamp(total, INT32_MIN, INT32_MAX);
}

// The old gem goes back before the new one is taken, so swapping a gem for one of the same kind
// works even when the inventory holds none. Slots are accepted up to GEMGROUP_SLOTS, whether cast
// or not.
int BtlThinkPutGem(int32_t unitNumber, int group, int slot, int32_t kind, int32_t form) {
    UnitInfo* info = BtlThinkFindUnit(unitNumber);
    if (!info || group < 0 || group >= GEMGROUP_COUNT || slot < 0 || slot >= GEMGROUP_SLOTS) return 0;
    GEMSLOT& place = info->gems[group].slots[slot];
    const GEMSLOT old = place;
    // The slot is emptied before its gem goes back, so that the gem does not
    // count twice against the limit and get lost at 999.
    place = GEMSLOT{0, 0};
    if (old.kind != 0) BtlThinkItemCount(old.kind, 1, old.form);
    if (kind != 0) {
        BtlThinkItemCount(kind, -1, form);
        place = GEMSLOT{kind, form != 0 ? GEMFORM_EFFECT : GEMFORM_COUNTED};
    }
    return 1;
}

int BtlThinkConsumeGem(int32_t unitNumber, int group, int32_t kind) {
    UnitInfo* info = BtlThinkFindUnit(unitNumber);
    if (!info || group < 0 || kind == 0) return 0;
    // A group number of GEMGROUP_ALL or more widens the search to every group; the same bounds
    // serve both passes below.
    const int first = group >= GEMGROUP_ALL ? 0 : group;
    const int last = group >= GEMGROUP_ALL ? GEMGROUP_COUNT - 1 : group;
    for (int g = first; g <= last; ++g)
        for (int slot = 0; slot < info->gems[g].CastCount(); ++slot) {
            const GEMSLOT& s = info->gems[g].slots[slot];
            if (s.kind == kind && s.form != GEMFORM_COUNTED) return 1;
        }
    // Runs only after no effect-form gem was found in any searched group, so a free use wins over
    // a paid one wherever it sits.
    for (int g = first; g <= last; ++g)
        for (int slot = 0; slot < info->gems[g].CastCount(); ++slot) {
            const GEMSLOT& s = info->gems[g].slots[slot];
            if (s.kind != kind || s.form != GEMFORM_COUNTED) continue;
            // With none in stock the socketed gem itself is spent: BtlThinkPutGem returns it,
            // raising the count from 0 to 1, and the next line takes it down to 0 again. With
            // stock left, the socket keeps its gem.
            if (BtlThinkItemCount(kind, 0, 0) <= 0) BtlThinkPutGem(unitNumber, g, slot, 0, 0);
            BtlThinkItemCount(kind, -1, 0);
            return 1;
        }
    return 0;
}

int32_t BtlThinkItemStock(int32_t itemId, int32_t delta) {
    auto it = BtlThinkItems.find(itemId);
    if (it == BtlThinkItems.end()) {
        // Removing from or reading a missing item does not create an entry.
        if (delta <= 0) return 0;
        // A new entry keeps to the stock's limit as well.
        return BtlThinkItems[itemId] = std::min(delta, ITEM_LIMIT);
    }
    it->second = Clamp(int64_t{it->second} + delta, 0, ITEM_LIMIT);
    return it->second;
}

uint32_t BtlThinkSpellBit(int32_t spellId) {
    if (spellId < 400 || spellId > 499) return 0;
    const int32_t a = spellId - 400;
    if (a % 3 == 0) return 0;
    // Each run of three ids gives two bits, the first id having none: 401 gives bit 0, 402 bit 1,
    // 404 bit 2 and 405 bit 3.
    return 1u << (((a % 3) + 2 * (a / 3) - 1) % 32);
}

int BtlThinkSpellLearned(int32_t spellId, UnitInfo* info, bool set) {
    const uint32_t bit = BtlThinkSpellBit(spellId);
    // Spells without a bit count as known even when there is no record, so this test comes before
    // the null check.
    if (!bit) return 1;
    if (!info) return 0;
    if (set) info->spells |= bit;
    return (info->spells & bit) != 0;
}

int32_t BtlThinkGetActionCost(const UnitInfo* info, const SkillData* skill) {
    if (!skill) return 0;
    float cost = static_cast<float>(skill->mpCost);
    if ((skill->flags & SKILL_SPELL) && skill->element >= 1 && skill->element <= 5 &&
        BtlThinkGemEffect(info, GEMGROUP_WEAPON, kElementCostGem[skill->element - 1], nullptr) > 0)
        cost *= 0.5f;
    // A spell of 5 MP halved to 2.5 becomes 3, and a skill with cost 0 still takes 1.
    return std::max(1, BtlThinkTrunc(cost + 0.5f));
}

int BtlThinkUpdateSecretItemRates(const std::vector<BTLTHINKSECRETITEM>& items,
                                  const BtlThinkLocateFn& locate) {
    struct Detector {
        int32_t x, z;
        float power;
    };
    // Gathered once before the items are visited, so each unit is located and its power worked out
    // a single time.
    std::vector<Detector> detectors;
    for (int32_t race = 1; race <= 6; ++race) {
        const UnitInfo* unit = BtlThinkFindUnitById(race);
        if (!unit || !unit->IsPresent() || unit->hp == 0) continue;
        const float g = BtlThinkGemEffect(unit, GEMGROUP_ACCESSORY, kTreasureGem, nullptr);
        Detector d{0, 0, 0};
        if (g <= 0 || !locate || !locate(*unit, &d.x, &d.z)) continue;
        d.power = g * BtlThinkGrowthFactor(*unit, kTreasureGem);
        detectors.push_back(d);
    }
    for (const BTLTHINKSECRETITEM& item : items) {
        float rate = 0;
        for (const Detector& d : detectors) {
            const int64_t distance = std::llabs(int64_t{item.x} - d.x) + std::llabs(int64_t{item.z} - d.z);
            const float dist = distance ? static_cast<float>(distance) : 1.0f;
            // The rate falls with the square of the distance: power 1 gives 10 / 25 = 0.4 at
            // distance 5, and the cap of 1 at distance 3. An item with no detector gets 0, which
            // clears an earlier rate.
            rate = std::max(rate, std::min(1.0f, d.power * 10.0f / (dist * dist)));
        }
        if (item.setRate) item.setRate(rate);
    }
    return 1;
}

// The upper bounds are tested before the work: forging at 49 is still allowed and gives 54, while
// at 50 it is refused.
bool BtlThinkEquipWorkAllowed(const UnitInfo* info, int32_t code, int group, int mode) {
    if (!info || group < 0 || group >= GEMGROUP_COUNT) return false;
    const GEMGROUP& g = info->gems[group];
    switch (code) {
    case EQUIPWORK_FORGE:
        return mode != 0 && group != GEMGROUP_ACCESSORY && g.value < 50;
    case EQUIPWORK_CAST:
        return mode != 0 && g.cast < GEMGROUP_SLOTS;
    case EQUIPWORK_MELT:
        return mode != 0 && g.cast > 0;
    case EQUIPWORK_OPEN:
        return mode == 0 && g.open < g.cast;
    default:
        return false;
    }
}

// Costs follow the present state, with fractions cut off: forging at value 45 costs 20 (20.25) and
// below 10 nothing; casting the first slot costs 2 and the fifth 18; opening the first costs 2 and
// the second 5.
int32_t BtlThinkEquipWorkCost(const UnitInfo* info, int32_t code, int group) {
    if (!info || group < 0 || group >= GEMGROUP_COUNT) return 0;
    const GEMGROUP& g = info->gems[group];
    switch (code) {
    case EQUIPWORK_FORGE:
        return BtlThinkTrunc(g.value * g.value * 0.01f);
    case EQUIPWORK_CAST: {
        const float n = static_cast<float>(int64_t{g.cast} + 2);
        return BtlThinkTrunc(n * n * 0.5f);
    }
    case EQUIPWORK_OPEN: {
        const float n = static_cast<float>(int64_t{g.open} + 1);
        return BtlThinkTrunc(n * n + 1);
    }
    default:
        return 0;
    }
}

bool BtlThinkGemsAffordable(int32_t kind, int32_t cost) {
    return kind >= 1 && kind <= 15 && BtlThinkGems[kind].count >= cost;
}

int BtlThinkEquipWork(int32_t unitNumber, int32_t code, int group, int mode, int32_t gemKind) {
    UnitInfo* info = BtlThinkFindUnit(unitNumber);
    // Also turns away a missing unit or a group out of range, so the record can be used below.
    if (!BtlThinkEquipWorkAllowed(info, code, group, mode)) return 0;
    GEMGROUP& g = info->gems[group];
    if (code != EQUIPWORK_MELT) {
        // The cost must be read before the counts change, since it is derived from them. Melting
        // skips payment, and gemKind is then ignored.
        const int32_t cost = BtlThinkEquipWorkCost(info, code, group);
        if (!BtlThinkGemsAffordable(gemKind, cost)) return 0;
        BtlThinkItemCount(gemKind, -cost, 0);
    }
    switch (code) {
    case EQUIPWORK_FORGE:
        g.value += 5;
        break;
    case EQUIPWORK_CAST:
        ++g.cast;
        break;
    case EQUIPWORK_MELT:
        // The melted slot's contents stay beyond the cast count.
        --g.cast;
        // Both counts drop together, so open does not come to exceed cast.
        if (g.open > 0) --g.open;
        break;
    case EQUIPWORK_OPEN:
        ++g.open;
        break;
    }
    return 1;
}

std::vector<int32_t> BtlThinkLearnableSpells(const UnitInfo* info) {
    std::vector<int32_t> spells;
    if (!info || !IsPartyCharacter(*info)) return spells;
    for (int32_t id = 400; id <= 499; ++id) {
        const SkillData* spell = BtlThinkGetSkill(id);
        if (!spell) break;
        const uint32_t bit = BtlThinkSpellBit(id);
        if (!bit || (info->spells & bit)) continue;
        // Each 100 points of growth add a level, starting from 1: growth 250 meets a required
        // level of 3 but not 4.
        if (info->Growth(spell->gemKind) / 100 + 1 >= spell->requiredLevel) spells.push_back(id);
    }
    return spells;
}

int BtlThinkLearnSpell(int32_t unitNumber, int32_t spellId) {
    UnitInfo* info = BtlThinkFindUnit(unitNumber);
    const std::vector<int32_t> offered = BtlThinkLearnableSpells(info);
    // Searching the offered list covers an unknown unit, a known spell and too little growth at
    // once, and ensures that the skill looked up next exists.
    if (std::find(offered.begin(), offered.end(), spellId) == offered.end()) return 0;
    const SkillData* spell = BtlThinkGetSkill(spellId);
    // A negative cost is raised to 0, as negating it below would otherwise hand out gems.
    const int32_t cost = std::max(0, spell->gemCost);
    if (BtlThinkItemCount(spell->gemKind, 0, 0) < cost) return 0;
    BtlThinkSpellLearned(spellId, info, true);
    BtlThinkItemCount(spell->gemKind, -cost, 0);
    return 1;
}

std::vector<int32_t> BtlThinkMakeableItems() {
    std::vector<int32_t> items;
    for (int32_t id = SKILL_FIRST_ITEM; id <= 699 && BtlThinkGetSkill(id); ++id)
        items.push_back(id);
    return items;
}

// For items the skill fields carry other meanings than for spells: requiredLevel is the price in
// gems and gemCost is the number of items made.
int BtlThinkMakeItem(int32_t itemId) {
    const std::vector<int32_t> offered = BtlThinkMakeableItems();
    if (std::find(offered.begin(), offered.end(), itemId) == offered.end()) return 0;
    const SkillData* item = BtlThinkGetSkill(itemId);
    const int32_t cost = std::max(0, item->requiredLevel);
    if (BtlThinkItemCount(item->gemKind, 0, 0) < cost) return 0;
    BtlThinkItemCount(item->gemKind, -cost, 0);
    BtlThinkItemStock(itemId, item->gemCost);
    return 1;
}
