// Gems, items and spells: the gem inventory and its limit over held and
// socketed gems, socketing and using up gems, the item stock, the learned-
// spell bits, the MP cost of actions, the treasure sense of gem kind 12, and
// the costs and limits of the gem-spending services (equipment work, spell
// learning, item making) whose windows the camp menus show.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "battle/units/RulesData.h"

// Held and socketed gems of one kind together, and the stock of one item.
constexpr int32_t GEM_LIMIT = 999;
constexpr int32_t ITEM_LIMIT = 999;

// form 0: delta 0 reads the count; otherwise the count becomes count + delta
// (delta first kept to GEM_LIMIT - BtlThinkGemTotal (kind, 0)), floored at 0,
// and is returned. Any other form: delta > 0 sets the known flag, delta < 0
// clears it; the flag is returned. Kinds outside the inventory give 0.
int32_t BtlThinkItemCount(int32_t kind, int32_t delta, int32_t form);
// The inventory's count (form 0) or known flag (other forms) plus the cast
// slots, open or not, holding the kind in that form in the first records of
// the party characters 1-6.
int32_t BtlThinkGemTotal(int32_t kind, int32_t form);
// Cast slots of the record's three groups holding the kind in that form.
int32_t BtlThinkCountSocketed(const UnitInfo* info, int32_t kind, int32_t form);
// Empties the slot, handing a gem in it back to the inventory, and fills it
// with the kind taken from the inventory (kind 0 leaves it empty). 1; 0 for
// an unknown unit, group or slot. The caller checks that the gem is there.
int BtlThinkPutGem(int32_t unitNumber, int group, int slot, int32_t kind, int32_t form);
// Uses up one gem of a kind for a unit's group (0-2; 3 or more: all): an
// effect-form gem in a cast slot costs nothing; else the first counted-form
// gem in a cast slot (taken out when the inventory has none left) costs one
// from the inventory. 1 when the kind was found, else 0.
int BtlThinkConsumeGem(int32_t unitNumber, int group, int32_t kind);
// The item's new stock: an entry becomes count + delta kept within
// 0-ITEM_LIMIT; a missing one is made when delta > 0.
int32_t BtlThinkItemStock(int32_t itemId, int32_t delta);

// The learned-spell bit of a spell, 0 for spells every unit knows (ids
// outside 400-499, and 400, 403, 406 ...). From 449 on the bit number wraps
// at 32, so some spells share a bit.
uint32_t BtlThinkSpellBit(int32_t spellId);
// Whether the record knows the spell; with set, it learns it first.
int BtlThinkSpellLearned(int32_t spellId, UnitInfo* info, bool set);
// MP the skill costs the unit: its cost, halved for a spell whose element's
// cost gem sits in the weapon; rounded half up, at least 1. 0 without a skill.
int32_t BtlThinkGetActionCost(const UnitInfo* info, const SkillData* skill);

// A hidden item's cell and how its discovery rate is set.
struct BTLTHINKSECRETITEM {
    int32_t x;
    int32_t z;
    std::function<void(float rate)> setRate;
};
// Where a unit stands; false when it is not on the board.
using BtlThinkLocateFn = std::function<bool(const UnitInfo& unit, int32_t* x, int32_t* z)>;
// Sets each item's rate from the present party characters 1-6 with HP whose
// accessory holds gem kind 12: the largest over them of min(1, power x 10 /
// d^2), d the grid distance (1 when 0). 1.
int BtlThinkUpdateSecretItemRates(const std::vector<BTLTHINKSECRETITEM>& items,
                                  const BtlThinkLocateFn& locate);

// The gem-spending services by their skill.dat id.
enum EQUIPWORK : int32_t {
    EQUIPWORK_FORGE = 950, // raise the equipment's value by 5, while below 50
    EQUIPWORK_CAST = 951,  // make a slot, up to 5
    EQUIPWORK_MELT = 952,  // take the top slot away
    EQUIPWORK_LEARN = 960, // learn a spell
    EQUIPWORK_OPEN = 961,  // open a made slot
};
// Whether the service may work on the group (0 weapon, 1 armour, 2
// accessory): forge, cast and melt in the menu's mode nonzero, open in mode 0.
bool BtlThinkEquipWorkAllowed(const UnitInfo* info, int32_t code, int group, int mode);
// Gems the service costs on the group now.
int32_t BtlThinkEquipWorkCost(const UnitInfo* info, int32_t code, int group);
// The player may pay with gem kind 1-15 when at least cost are held.
bool BtlThinkGemsAffordable(int32_t kind, int32_t cost);
// Does the work paying with the gem kind: 1, or 0 when not allowed or not
// affordable.
int BtlThinkEquipWork(int32_t unitNumber, int32_t code, int group, int mode, int32_t gemKind);

// The spells 400-499 (up to the first id skill.dat lacks) that a party
// character does not know and whose gem kind has grown to the required level.
std::vector<int32_t> BtlThinkLearnableSpells(const UnitInfo* info);
// Learns an offered spell when its gems are held, taking them: 1, else 0.
int BtlThinkLearnSpell(int32_t unitNumber, int32_t spellId);
// The items 600-699 up to the first id skill.dat lacks.
std::vector<int32_t> BtlThinkMakeableItems();
// Makes an item when its gems are held: the gems go, the stock rises by the
// item's yield. 1, else 0.
int BtlThinkMakeItem(int32_t itemId);
