/*
 * Exercises the gem rules through the shared stocks BtlThinkGems and BtlThinkItems and the gem
 * groups of the units: counting, socketing, using up, equipment work, spell learning, item making
 * and treasure rates. The tests add units, set slots with Socket, call a rule and read the stocks
 * back, so checks within a test often build on the state earlier ones left. A plain gem is held as
 * a count, an effect as a known flag. Refusals come back as 0 or false, and several checks confirm
 * that the stock is then unchanged.
 */
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "battle/units/Gems.h"
#include "tests/battle/units/RulesFixture.h"

namespace {

using GemsTest = RulesFixture;

// The limit covers held and socketed gems together, so the room in the inventory shrinks with the
// gems in slots. Hero has four plain gems of kind 4 in cast slots and other has one, while the
// ally's is left out: 999 - 5 = 994 may be held.
TEST_F(GemsTest, HeldAndSocketedGemsOfAKindStayWithin999) {
    UnitInfo& hero = AddUnit(Fixture::UnitRecord(1, 1, UNITFLAG_PARTY));
    Socket(hero, GEMGROUP_WEAPON, {{4, 0}, {4, 0}, {4, 1}}, 1, 3); // open or not, counted form twice
    Socket(hero, GEMGROUP_ACCESSORY, {{4, 0}, {4, 0}, {0, 0}, {4, 0}}, 2, 3); // the fourth is not cast
    UnitInfo& other = AddUnit(Fixture::UnitRecord(2, 2, UNITFLAG_PARTY));
    Socket(other, GEMGROUP_ARMOUR, {{4, 0}}, 1, 1);
    UnitInfo& ally = AddUnit(Fixture::UnitRecord(9, 7, UNITFLAG_PARTY)); // no party character
    Socket(ally, GEMGROUP_ARMOUR, {{4, 0}}, 1, 1);
    // Two plain gems in the weapon and two within the accessory's first three slots make 4. The
    // weapon's third gem is the one effect.
    EXPECT_EQ(BtlThinkCountSocketed(&hero, 4, 0), 4);
    EXPECT_EQ(BtlThinkCountSocketed(&hero, 4, 1), 1);
    EXPECT_EQ(BtlThinkCountSocketed(nullptr, 4, 0), 0);

    BtlThinkGems[4].count = 990;
    EXPECT_EQ(BtlThinkGemTotal(4, 0), 995);
    // 990 + 50 is cut to 994, and the calls below go on from the count this one leaves. The two
    // INT32 extremes need a sum that cannot wrap: from 0, adding INT32_MAX still ends at 994.
    EXPECT_EQ(BtlThinkItemCount(4, 50, 0), 994);
    EXPECT_EQ(BtlThinkItemCount(4, 1, 0), 994);
    EXPECT_EQ(BtlThinkItemCount(4, 0, 0), 994);
    EXPECT_EQ(BtlThinkItemCount(4, -1000, 0), 0);
    EXPECT_EQ(BtlThinkItemCount(4, INT32_MIN, 0), 0);
    EXPECT_EQ(BtlThinkItemCount(4, INT32_MAX, 0), 994);

    // The effect form is a flag, which the socketed effects add to.
    EXPECT_EQ(BtlThinkItemCount(4, 0, 1), 0);
    // Adding 3 or 7 gives a flag of 1, not a sum, and form 2 is treated like form 1. The total of
    // 2 below is this flag plus the effect in hero's weapon.
    EXPECT_EQ(BtlThinkItemCount(4, 3, 1), 1);
    EXPECT_EQ(BtlThinkItemCount(4, 7, 2), 1);
    EXPECT_EQ(BtlThinkGemTotal(4, 1), 2);
    EXPECT_EQ(BtlThinkItemCount(4, -1, 1), 0);

    // Kinds outside the inventory count nothing and change nothing.
    for (int32_t kind : {-1, 22, INT32_MAX}) {
        // Kind 22 is one past the last, since the stock has entries 0 to 21.
        EXPECT_EQ(BtlThinkItemCount(kind, 5, 0), 0);
        EXPECT_EQ(BtlThinkGemTotal(kind, 0), 0);
    }
}

TEST_F(GemsTest, SocketingSwapsGemsWithTheInventory) {
    AddUnit(Fixture::UnitRecord(1, 1, UNITFLAG_PARTY));
    BtlThinkGems[6] = {3, 0};
    BtlThinkGems[8] = {0, 1};
    // The arguments are character, group, slot, kind and form. A gem put in leaves the stock (3 to
    // 2), and the one it replaces returns in its own form: a plain gem to the count, an effect to
    // the flag.
    EXPECT_EQ(BtlThinkPutGem(1, GEMGROUP_ARMOUR, 2, 6, 0), 1);
    EXPECT_EQ(BtlThinkGems[6].count, 2);
    EXPECT_EQ(BtlThinkFindUnit(1)->gems[1].slots[2].kind, 6);
    EXPECT_EQ(BtlThinkPutGem(1, GEMGROUP_ARMOUR, 2, 8, 1), 1); // the 6 goes back
    EXPECT_EQ(BtlThinkGems[6].count, 3);
    EXPECT_EQ(BtlThinkGems[8].known, 0);
    EXPECT_EQ(BtlThinkFindUnit(1)->gems[1].slots[2].form, GEMFORM_EFFECT);
    // Kind 0 is the empty slot, so putting it in takes the old gem out.
    EXPECT_EQ(BtlThinkPutGem(1, GEMGROUP_ARMOUR, 2, 0, 0), 1);
    EXPECT_EQ(BtlThinkGems[8].known, 1);
    EXPECT_EQ(BtlThinkFindUnit(1)->gems[1].slots[2].kind, 0);

    // Refused in turn: a character without a record, a group past the last, a slot past the last
    // and a negative group. Kind 6 is in stock throughout, so a call that wrongly succeeded would
    // show as a count below 3.
    EXPECT_EQ(BtlThinkPutGem(2, 0, 0, 6, 0), 0);
    EXPECT_EQ(BtlThinkPutGem(1, 3, 0, 6, 0), 0);
    EXPECT_EQ(BtlThinkPutGem(1, 0, 5, 6, 0), 0);
    EXPECT_EQ(BtlThinkPutGem(1, -1, 0, 6, 0), 0);
    EXPECT_EQ(BtlThinkGems[6].count, 3);

    // At the limit a gem taken out of its slot comes back, not lost.
    Socket(*BtlThinkFindUnit(1), GEMGROUP_WEAPON, {{6, 0}}, 1, 1);
    BtlThinkGems[6].count = 998;
    EXPECT_EQ(BtlThinkGemTotal(6, 0), 999);
    // The gem must leave its slot before it is added to the stock. While it still sat there the
    // room would be 999 - 1 = 998, and the returning gem would be cut off.
    EXPECT_EQ(BtlThinkPutGem(1, GEMGROUP_WEAPON, 0, 0, 0), 1);
    EXPECT_EQ(BtlThinkGems[6].count, 999);
}

TEST_F(GemsTest, UsingUpAGemPrefersEffectsThenTakesTheSocketedOneWhenNoneIsHeld) {
    UnitInfo& u = AddUnit(Fixture::UnitRecord(1, 1, UNITFLAG_PARTY));
    Socket(u, GEMGROUP_ARMOUR, {{10, 0}}, 0, 1); // cast, not open: still used
    BtlThinkGems[10].count = 0;
    // With none held, the socketed gem pays and its slot becomes empty, so the same call fails the
    // second time.
    EXPECT_EQ(BtlThinkConsumeGem(1, GEMGROUP_ARMOUR, 10), 1);
    EXPECT_EQ(u.gems[1].slots[0].kind, 0);
    EXPECT_EQ(BtlThinkGems[10].count, 0);
    EXPECT_EQ(BtlThinkConsumeGem(1, GEMGROUP_ARMOUR, 10), 0);

    Socket(u, GEMGROUP_ARMOUR, {{10, 0}}, 1, 1);
    BtlThinkGems[10].count = 2;
    // Group 4 is a wider search than a single group; it reaches the accessory used below. While
    // plain gems are held, the stock pays and the socketed gem stays.
    EXPECT_EQ(BtlThinkConsumeGem(1, 4, 10), 1); // one held gem goes instead
    EXPECT_EQ(u.gems[1].slots[0].kind, 10);
    EXPECT_EQ(BtlThinkGems[10].count, 1);

    Socket(u, GEMGROUP_ACCESSORY, {{10, 1}}, 1, 1); // an effect anywhere searched costs nothing
    EXPECT_EQ(BtlThinkConsumeGem(1, 4, 10), 1);
    EXPECT_EQ(BtlThinkGems[10].count, 1);
    // A search of the armour alone misses the accessory's effect, so the last held gem is spent, 1
    // to 0.
    EXPECT_EQ(BtlThinkConsumeGem(1, GEMGROUP_ARMOUR, 10), 1); // not searched there
    EXPECT_EQ(BtlThinkGems[10].count, 0);

    // The armour still holds a plain gem of kind 10, but it cannot pay for a weapon search. The
    // other two refusals are a character without a record and the empty kind 0.
    EXPECT_EQ(BtlThinkConsumeGem(1, GEMGROUP_WEAPON, 10), 0);
    EXPECT_EQ(BtlThinkConsumeGem(2, 4, 10), 0);
    EXPECT_EQ(BtlThinkConsumeGem(1, 4, 0), 0);
}

// The result is clamped to 0-999 and returned. An entry that falls to 0 stays in the table, while
// a missing one is made only if the clamped result is above 0: delta -5 or 0 on an empty table
// adds nothing.
TEST_F(GemsTest, ItemStockStaysWithin0To999) {
    const struct {
        std::vector<std::pair<int32_t, int32_t>> before; // id, count
        int32_t id, delta, after;
        bool entry;
    } cases[] = {
        {{{600, 998}}, 600, 5, 999, true},
        {{{600, 3}}, 600, -5, 0, true},
        {{}, 600, 5, 5, true},
        {{}, 600, -5, 0, false},
        {{}, 600, 0, 0, false},
        {{}, 600, 5000, 999, true},
        {{{600, 10}}, 600, 0, 10, true},
        {{{600, 999}}, 600, INT32_MAX, 999, true},
    };
    for (const auto& c : cases) {
        BtlThinkItems.clear();
        for (auto [id, count] : c.before)
            BtlThinkItems[id] = count;
        EXPECT_EQ(BtlThinkItemStock(c.id, c.delta), c.after) << c.delta;
        // count() looks without inserting; operator[] would create the very entry this line tests
        // for.
        EXPECT_EQ(BtlThinkItems.count(c.id) == 1, c.entry) << c.delta;
    }
}

// Spells 400-499 are taken in threes. The first of each three has no bit and the other two take
// the next bits in turn, modulo 32. For 447, 47 = 15 x 3 + 2 gives bit 31; for 449, 49 = 16 x 3 +
// 1 gives bit 32, which wraps to 0.
TEST_F(GemsTest, SpellBitsWrapAt32AndEveryThirdSpellIsKnown) {
    UnitInfo u = Fixture::UnitRecord(1, 1, UNITFLAG_PARTY);
    const std::map<int32_t, uint32_t> bits = {{400, 0},       {401, 1u << 0},  {402, 1u << 1}, {403, 0},
                                              {404, 1u << 2}, {447, 1u << 31}, {448, 0},       {449, 1u << 0},
                                              {498, 1u << 1}, {499, 0},        {399, 0},       {500, 0}};
    for (auto [id, bit] : bits)
        EXPECT_EQ(BtlThinkSpellBit(id), bit) << id;
    // A spell without a bit counts as known, even without a unit. That holds for the firsts of the
    // threes and for ids outside the range, such as 42.
    EXPECT_EQ(BtlThinkSpellLearned(400, &u, false), 1);
    EXPECT_EQ(BtlThinkSpellLearned(403, nullptr, false), 1);
    EXPECT_EQ(BtlThinkSpellLearned(42, nullptr, false), 1);
    EXPECT_EQ(BtlThinkSpellLearned(401, &u, false), 0);
    // Learning needs a unit to store the bit in. With one, the call sets the bit and then reports
    // the spell as known.
    EXPECT_EQ(BtlThinkSpellLearned(401, nullptr, true), 0);
    EXPECT_EQ(BtlThinkSpellLearned(401, &u, true), 1);
    EXPECT_EQ(u.spells, 1u);
    EXPECT_EQ(BtlThinkSpellLearned(449, &u, false), 1); // shares the bit
    EXPECT_EQ(BtlThinkSpellLearned(402, &u, false), 0);
}

// The halved cost is rounded up: 7 / 2 = 3.5 becomes 4. It needs a spell, an effect of the gem
// matching its element, and an open weapon slot to hold it.
TEST_F(GemsTest, ASpellWhoseCostGemSitsInTheWeaponCostsHalf) {
    UnitInfo u = Fixture::UnitRecord(1, 1, UNITFLAG_PARTY);
    SkillData spell = Fixture::SkillRecord(400, "fire", SKILL_SPELL);
    spell.mpCost = 7;
    spell.element = 1;
    EXPECT_EQ(BtlThinkGetActionCost(&u, &spell), 7);
    // Indexed by element - 1, so element 1 goes with kind 21 and element 5 with kind 17.
    const int32_t costGems[5] = {21, 20, 16, 18, 17};
    for (int32_t element = 1; element <= 5; ++element) {
        spell.element = element;
        Socket(u, GEMGROUP_WEAPON, {{costGems[element - 1], 1}}, 1, 1);
        EXPECT_EQ(BtlThinkGetActionCost(&u, &spell), 4) << element;
        Socket(u, GEMGROUP_WEAPON, {{costGems[element - 1], 1}}, 0, 1); // not open
        EXPECT_EQ(BtlThinkGetActionCost(&u, &spell), 7) << element;
    }
    // The loop leaves the element at 5, so kind 17 is the right gem here and only its group keeps
    // the cost at 7.
    Socket(u, GEMGROUP_ARMOUR, {{17, 1}}, 1, 1); // elsewhere
    EXPECT_EQ(BtlThinkGetActionCost(&u, &spell), 7);
    SkillData blow = Fixture::SkillRecord(10, "blow");
    blow.mpCost = 0;
    EXPECT_EQ(BtlThinkGetActionCost(&u, &blow), 1); // at least 1
    blow.mpCost = 3;
    blow.element = 5;
    Socket(u, GEMGROUP_WEAPON, {{17, 1}}, 1, 1);
    EXPECT_EQ(BtlThinkGetActionCost(&u, &blow), 3); // only spells
    EXPECT_EQ(BtlThinkGetActionCost(&u, nullptr), 0);
    // Without a unit the skill's own cost stands; without a skill, above, the cost is 0.
    EXPECT_EQ(BtlThinkGetActionCost(nullptr, &blow), 3);
}

// Each row gives a service, the group's state before, the verdict, the cost and the state after.
// Forging adds 5 to the value and stops at 50; casting and opening add one slot and melting
// removes one. Opening wants mode 0, the other three mode 1, and a cost is reported for refused
// work too.
TEST_F(GemsTest, EveryEquipmentServiceAtAndPastItsLimit) {
    UnitInfo& u = AddUnit(Fixture::UnitRecord(1, 1, UNITFLAG_PARTY));
    BtlThinkGems[5].count = 500;
    const struct {
        int32_t code;
        int group;
        int mode;
        float value;
        int open, cast;
        bool allowed;
        int32_t cost;
        float valueAfter;
        int openAfter, castAfter;
    } cases[] = {
        {EQUIPWORK_FORGE, 0, 1, 45, 0, 0, true, 20, 50, 0, 0},
        {EQUIPWORK_FORGE, 1, 1, 10, 0, 0, true, 1, 15, 0, 0},
        {EQUIPWORK_FORGE, 0, 1, 50, 0, 0, false, 25, 50, 0, 0},
        {EQUIPWORK_FORGE, 2, 1, 10, 0, 0, false, 1, 10, 0, 0}, // no accessory
        {EQUIPWORK_FORGE, 0, 0, 10, 0, 0, false, 1, 10, 0, 0}, // wrong mode
        {EQUIPWORK_CAST, 2, 1, 0, 0, 4, true, 18, 0, 0, 5},
        {EQUIPWORK_CAST, 2, 1, 0, 0, 0, true, 2, 0, 0, 1},
        {EQUIPWORK_CAST, 2, 1, 0, 0, 5, false, 24, 0, 0, 5},
        {EQUIPWORK_CAST, 2, 0, 0, 0, 1, false, 4, 0, 0, 1},
        {EQUIPWORK_MELT, 1, 1, 0, 2, 3, true, 0, 0, 1, 2},
        {EQUIPWORK_MELT, 1, 1, 0, 0, 1, true, 0, 0, 0, 0},
        {EQUIPWORK_MELT, 1, 1, 0, 0, 0, false, 0, 0, 0, 0},
        {EQUIPWORK_MELT, 1, 0, 0, 1, 1, false, 0, 0, 1, 1},
        {EQUIPWORK_OPEN, 0, 0, 0, 4, 5, true, 26, 0, 5, 5},
        {EQUIPWORK_OPEN, 0, 0, 0, 0, 1, true, 2, 0, 1, 1},
        {EQUIPWORK_OPEN, 0, 0, 0, 5, 5, false, 37, 0, 5, 5},
        {EQUIPWORK_OPEN, 0, 1, 0, 0, 1, false, 2, 0, 0, 1},
        {EQUIPWORK_LEARN, 0, 1, 0, 0, 1, false, 0, 0, 0, 1},
    };
    // A row writes its whole starting state and refills the gems to 500, so rows do not depend on
    // one another.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " group " << c.group << " mode " << c.mode);
        u.gems[c.group].value = c.value;
        u.gems[c.group].open = c.open;
        u.gems[c.group].cast = c.cast;
        BtlThinkGems[5].count = 500;
        // Verdict and cost are read before the work, which changes what they depend on: casting a
        // fifth slot costs 18, but once it is there the cost reads 24.
        EXPECT_EQ(BtlThinkEquipWorkAllowed(&u, c.code, c.group, c.mode), c.allowed);
        EXPECT_EQ(BtlThinkEquipWorkCost(&u, c.code, c.group), c.cost);
        EXPECT_EQ(BtlThinkEquipWork(1, c.code, c.group, c.mode, 5), c.allowed ? 1 : 0);
        EXPECT_EQ(BtlThinkGems[5].count, c.allowed ? 500 - c.cost : 500);
        EXPECT_FLOAT_EQ(u.gems[c.group].value, c.valueAfter);
        EXPECT_EQ(u.gems[c.group].open, c.openAfter);
        EXPECT_EQ(u.gems[c.group].cast, c.castAfter);
    }
    EXPECT_FALSE(BtlThinkEquipWorkAllowed(nullptr, EQUIPWORK_CAST, 0, 1));
    EXPECT_FALSE(BtlThinkEquipWorkAllowed(&u, EQUIPWORK_CAST, 3, 1));

    // The gems: one kind of 1-15, held in at least the cost.
    u.gems[0].cast = 1; // costs 4
    BtlThinkGems[16].count = 500;
    BtlThinkGems[3].count = 3;
    EXPECT_EQ(BtlThinkEquipWork(1, EQUIPWORK_CAST, 0, 1, 16), 0);
    EXPECT_EQ(BtlThinkEquipWork(1, EQUIPWORK_CAST, 0, 1, 3), 0);
    BtlThinkGems[3].count = 4;
    EXPECT_TRUE(BtlThinkGemsAffordable(3, 4));
    // Exactly the cost is enough, and it uses the stock up: 4 - 4 = 0.
    EXPECT_EQ(BtlThinkEquipWork(1, EQUIPWORK_CAST, 0, 1, 3), 1);
    EXPECT_EQ(BtlThinkGems[3].count, 0);
    // Kind 5 still has its 500 from the last row; it is the missing unit 7 that refuses the work.
    EXPECT_EQ(BtlThinkEquipWork(7, EQUIPWORK_CAST, 0, 1, 5), 0);
}

// A spell is offered when its bit is unset and the growth of its gem kind reaches the required
// level. Spells 400 and 403 have no bit and so count as known, 404 is learned already and 402
// needs level 3, which leaves 401 and 405.
TEST_F(GemsTest, SpellLearningOffersGrownUnknownSpellsAndTakesTheirGems) {
    std::vector<SkillData> skills;
    for (int32_t id = 400; id <= 405; ++id) {
        SkillData s = Fixture::SkillRecord(id, "spell", SKILL_SPELL);
        s.gemKind = 2;
        s.requiredLevel = id == 402 ? 3 : 2; // growth 100-199 is level 2
        s.gemCost = 5;
        skills.push_back(s);
    }
    // Id 406 has no record, and the run of spells ends there, so 407 is not offered.
    skills.push_back(Fixture::SkillRecord(407, "after the gap", SKILL_SPELL));
    PutRules("skill.dat", skills);
    UnitInfo& hero = AddUnit(Fixture::UnitRecord(1, 1, UNITFLAG_PARTY));
    // Growth is indexed by kind - 1, so entry 1 belongs to the spells' gem kind 2.
    hero.gemGrowth[1] = 150;
    hero.spells = BtlThinkSpellBit(404);
    AddUnit(Fixture::UnitRecord(2, 8, UNITFLAG_PARTY));
    EXPECT_EQ(BtlThinkLearnableSpells(&hero), (std::vector<int32_t>{401, 405}));
    EXPECT_TRUE(BtlThinkLearnableSpells(BtlThinkFindUnit(2)).empty()); // no party character
    EXPECT_TRUE(BtlThinkLearnableSpells(nullptr).empty());

    BtlThinkGems[2].count = 4; // greyed
    EXPECT_EQ(BtlThinkLearnSpell(1, 401), 0);
    // The cost of 5 is taken from 7, leaving 2.
    BtlThinkGems[2].count = 7;
    EXPECT_EQ(BtlThinkLearnSpell(1, 401), 1);
    EXPECT_EQ(BtlThinkGems[2].count, 2);
    EXPECT_EQ(BtlThinkSpellLearned(401, &hero, false), 1);
    EXPECT_EQ(BtlThinkLearnSpell(1, 401), 0); // known now
    EXPECT_EQ(BtlThinkLearnSpell(1, 402), 0); // not grown enough
    EXPECT_EQ(BtlThinkLearnSpell(1, 407), 0);
    EXPECT_EQ(BtlThinkLearnSpell(3, 405), 0);
    // Growth 200 is the start of level 3, which brings in 402; 401 is gone from the list because
    // it was learned above.
    hero.gemGrowth[1] = 200;
    EXPECT_EQ(BtlThinkLearnableSpells(&hero), (std::vector<int32_t>{402, 405}));
}

TEST_F(GemsTest, ItemMakingTakesGemsAndAddsTheYield) {
    SkillData potion = Fixture::SkillRecord(600, "potion", SKILL_ITEM);
    potion.gemKind = 3;
    potion.requiredLevel = 4; // gems it costs
    potion.gemCost = 2;       // items it yields
    SkillData ether = Fixture::SkillRecord(601, "ether", SKILL_ITEM);
    PutRules<SkillData>("skill.dat", {potion, ether, Fixture::SkillRecord(603, "beyond", SKILL_ITEM)});
    // The list does not depend on the gems held. It ends before the missing id 602, which also
    // shuts out 603.
    EXPECT_EQ(BtlThinkMakeableItems(), (std::vector<int32_t>{600, 601}));
    BtlThinkGems[3].count = 5;
    // Costs 4 of the 5 gems and yields 2 potions. The 1 gem left cannot pay for a second making.
    EXPECT_EQ(BtlThinkMakeItem(600), 1);
    EXPECT_EQ(BtlThinkGems[3].count, 1);
    EXPECT_EQ(BtlThinkItems[600], 2);
    EXPECT_EQ(BtlThinkMakeItem(600), 0);
    EXPECT_EQ(BtlThinkMakeItem(603), 0);
    EXPECT_EQ(BtlThinkMakeItem(599), 0);
}

// A detector's rate is strength x 10 / d², where d is the sum of the x and z distances, kept
// within 0.01-1. An item gets the highest rate among the detectors.
TEST_F(GemsTest, TreasureSenseTakesTheStrongestNearestDetector) {
    UnitInfo& a = AddUnit(Fixture::UnitRecord(1, 1, UNITFLAG_PARTY));
    Socket(a, GEMGROUP_ACCESSORY, {{12, 0}}, 1, 1);
    a.hp = 10;
    UnitInfo& b = AddUnit(Fixture::UnitRecord(2, 2, UNITFLAG_PARTY));
    Socket(b, GEMGROUP_ACCESSORY, {{12, 0}, {12, 1}}, 2, 2); // strength 1.5
    // Growth 899 adds 899 x 0.001112347, about 1, to the basic 0.1, so b's power is about 1.5 x
    // 1.1 = 1.65.
    b.gemGrowth[11] = 899;
    b.hp = 10;
    UnitInfo& down = AddUnit(Fixture::UnitRecord(3, 3, UNITFLAG_PARTY));
    Socket(down, GEMGROUP_ACCESSORY, {{12, 0}}, 1, 1);                   // no HP: no detector
    UnitInfo& ally = AddUnit(Fixture::UnitRecord(9, 9, UNITFLAG_PARTY)); // no party character
    Socket(ally, GEMGROUP_ACCESSORY, {{12, 0}}, 1, 1);
    ally.hp = 10;
    UnitInfo& weapon = AddUnit(Fixture::UnitRecord(4, 4, UNITFLAG_PARTY)); // not in the accessory
    Socket(weapon, GEMGROUP_WEAPON, {{12, 0}}, 1, 1);
    weapon.hp = 10;

    // Keyed by race. The three units that must not count stand at 5,5, right on the third item:
    // any of them taken as a detector would raise its rate from about 0.165 to 1.
    const std::map<int32_t, std::pair<int32_t, int32_t>> cells = {
        {1, {0, 0}}, {2, {10, 10}}, {3, {5, 5}}, {9, {5, 5}}, {4, {5, 5}}};
    const BtlThinkLocateFn locate = [&](const UnitInfo& unit, int32_t* x, int32_t* z) {
        auto it = cells.find(unit.race);
        if (it == cells.end()) return false;
        *x = it->second.first;
        *z = it->second.second;
        return true;
    };
    // A rate is never negative, so a -1 left over would show a callback that was not run.
    std::vector<float> rates(5, -1);
    std::vector<BTLTHINKSECRETITEM> items;
    const std::pair<int32_t, int32_t> at[] = {{0, 0}, {1, 1}, {5, 5}, {10, 12}, {-3, 0}};
    for (size_t i = 0; i < 5; ++i)
        items.push_back({at[i].first, at[i].second, [&rates, i](float r) { rates[i] = r; }});
    // An item without a callback must be passed over, not called.
    items.push_back({0, 0, nullptr});
    EXPECT_EQ(BtlThinkUpdateSecretItemRates(items, locate), 1);
    const float powerB = 1.5f * (0.1f + 899 * 0.001112347f);
    EXPECT_FLOAT_EQ(rates[0], 1.0f);                               // a stands on it: d counts 1
    EXPECT_FLOAT_EQ(rates[1], 0.25f);                              // a at 2: 0.1 x 10 / 4
    EXPECT_FLOAT_EQ(rates[2], std::max(0.01f, powerB * 10 / 100)); // b at 10
    EXPECT_FLOAT_EQ(rates[3], std::min(1.0f, powerB * 10 / 4));    // b at 2
    EXPECT_FLOAT_EQ(rates[4], 0.1f * 10 / 9);                      // a at 3 beats b at 23

    // Without the party on the board every rate is 0.
    EXPECT_EQ(BtlThinkUpdateSecretItemRates(items, nullptr), 1);
    for (float r : rates)
        EXPECT_EQ(r, 0);
}

} // namespace
