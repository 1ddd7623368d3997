/*
 * Carries out an action on the live unit records and reports it as a list of results.
 * BtlThinkExecuteAction evaluates the target cells first, uses up the gem or item, then rolls each
 * entry and applies its damage, healing and statuses; experience and the MP cost follow at the
 * end. For each target r carries the experience it is worth, which ApplyStatus and Defeat lower or
 * raise on the way. BtlThinkHitList ties one action to the next: hitting a unit on it counts as a
 * combo. Knockback damage has its own entry point, BtlThinkApplyImpactDamage.
 */
#include "battle/units/Execute.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "battle/units/Cells.h"
#include "battle/units/Evaluate.h"
#include "battle/units/Gems.h"
#include "battle/units/Statuses.h"
#include "battle/units/Turn.h"
#include "engine/core/Random.h"
#include "script/CScript.h"

// The five skill types: "普通技", "浮空技", "穿刺技", "叩击技", "远程攻击".
static const char* const kSkillTypeNames[] = {"\xC6\xD5\xCD\xA8\xBC\xBC", "\xB8\xA1\xBF\xD5\xBC\xBC",
                                              "\xB4\xA9\xB4\xCC\xBC\xBC", "\xDF\xB5\xBB\xF7\xBC\xBC",
                                              "\xD4\xB6\xB3\xCC\xB9\xA5\xBB\xF7"};

namespace {

constexpr float kGrowthScale = 0.001112347f;
constexpr int32_t kInspectSkill = 3;
constexpr int32_t kDrainSkill = 417;
constexpr int32_t kTerrainSkill = 423;
constexpr int32_t kEffectMp = 25;
constexpr int32_t kEffectRevive = 26;
constexpr int32_t kEffectCureAll = 28;
constexpr int32_t kExpCap = UNITINFO_EXP_CAP;
constexpr int32_t kGrowthCap = UNITINFO_GROWTH_CAP;
// Script variable whose bits 2 to 7 record which of the skills 500 to 505 have summoned.
constexpr int32_t kSummonVariable = 27;

// A critical blow shows its hit effect with the second group (the action's
// second hit effect).
ACTIONRESULTSTEP Struck(ACTIONRESULTSTEP step, bool critical) {
    step.sort = critical ? 1 : 0;
    return step;
}

// "%s等级上升为%d！"
const char kLevelUp[] = "%s\xB5\xC8\xBC\xB6\xC9\xCF\xC9\xFD\xCE\xAA%d\xA3\xA1";
// "%s的%s等级上升为%d！"
const char kKindLevelUp[] = "%s\xB5\xC4%s\xB5\xC8\xBC\xB6\xC9\xCF\xC9\xFD\xCE\xAA%d\xA3\xA1";
// "%s学会了%s！"
const char kLearned[] = "%s\xD1\xA7\xBB\xE1\xC1\xCB%s\xA3\xA1";
// "得到了%s %d个！"
const char kGotGems[] = "\xB5\xC3\xB5\xBD\xC1\xCB%s %d\xB8\xF6\xA3\xA1";

// Statuses that losing HP lifts.
constexpr int32_t kLiftedByHarm[] = {14, 19, 20, 17};
// The E2 slot each modifier status 1-12 writes.
constexpr int kModifierSlot[] = {2, 6, 3, 7, 4, 5, 8, 16, 17, 18, 19, 20};
// Terrain objects of skill 423 by the target cell's terrain kind 2-6.
constexpr int32_t kTerrainObject[] = {1001, 1006, 1004, 1002, 1003};

std::string RaceName(const UnitInfo& u) {
    const RaceData* race = BtlThinkGetRace(u.race);
    return race ? std::string(race->Name()) : std::string();
}

// Setting a status with value 0 and duration 0 is how the code here lifts it.
void LiftByHarm(int32_t unit) {
    for (int32_t s : kLiftedByHarm)
        BtlThinkAddStatus(unit, s, 0.0f, 0);
}

float MaxHp(const UnitInfo& u) {
    return u.stats[STAT_HP];
}
float MaxMp(const UnitInfo& u) {
    return u.stats[STAT_MP];
}

// The armour (or accessory) gem that guards against a status, 0 for none.
int32_t ProtectionGem(int32_t s, int* group) {
    *group = GEMGROUP_ARMOUR;
    // The gem kind means something only together with the group: kind 11 guards against status 19
    // in the armour but against status 20 in the accessory.
    switch (s) {
    case 13:
        return 15;
    case 14:
        return 14;
    case 15:
        return 13;
    case 16:
        return 12;
    case 19:
        return 11;
    case 20:
        *group = GEMGROUP_ACCESSORY;
        return 11;
    default:
        return 0;
    }
}

// Holds the skill by reference, so it must not outlive the SkillData of BtlThinkExecuteAction.
struct Actor {
    UnitInfo* a;
    const SkillData& s;
    bool spell, item, hostileSkill;
};

// Gives, cures or fails one status record of a hit entry; r is the target's
// experience, which a spell that achieves nothing keeps only a tenth of.
void ApplyStatus(const Actor& act, UnitInfo* t, const BTLTHINKSTATUSREC& rec, float* r, bool* outcome,
                 bool* ailmentShown, ACTIONRESULTHOLDER* out) {
    const SkillData& s = act.s;
    int32_t id = rec.status;
    float c = rec.chance;
    // Statuses 8 to 12 exclude one another, so all five are lifted before a new one is given.
    if (id >= 8 && id <= 12)
        for (int32_t m = 8; m <= 12; ++m)
            BtlThinkAddStatus(t->number, m, 0.0f, 0);
    float v = act.hostileSkill ? -1.0f : 1.0f;
    // With spirit 100 this gives 20 at growth 0 and about 70 at growth 899.
    auto spiritScale = [&](int kind) {
        return (0.2f + 0.5f * static_cast<float>(act.a->Growth(kind)) * kGrowthScale) *
               act.a->stats[STAT_SPIRIT];
    };
    if (id == 1 || id == 2) v *= spiritScale(6);
    if (id == 3 || id == 4) v *= spiritScale(8);
    if (id >= 5 && id <= 7) v *= spiritScale(9);
    if (id >= 8 && id <= 12) {
        v *= s.chance;
        static const int32_t kPair[] = {11, 12, 8, 9, 10};
        // Skills 400, 403, 406, 409 and 412 pair their status with a second one of opposite sign:
        // skill 400 gives status 8 the value v and status 11 the value -v. This must follow the
        // clearing loop, which would lift the second again.
        if (s.id == 400 + 3 * (id - 8)) BtlThinkAddStatus(t->number, kPair[id - 8], -v, rec.duration);
    }
    if (id == 15 && s.id == 438) BtlThinkAddStatus(t->number, 16, 0.0f, 0);
    if (id == 16 && s.id == 435) BtlThinkAddStatus(t->number, 15, 0.0f, 0);
    int group = GEMGROUP_ARMOUR;
    const int32_t protection = ProtectionGem(id, &group);
    if (act.hostileSkill && id == 20 && BtlThinkStatusValue(t->number, 19) > 0) c = 0.0f;
    // Ailments, their two group ids and lowering modifiers need a roll; what remains, such as a
    // raised modifier or a revival, lands without one.
    const bool rolled = (id >= STATUS_FIRST_AILMENT && id <= STATUS_LAST_AILMENT) ||
                        id == STATUS_ANY_AILMENT || id == STATUS_ALL_AILMENTS || v < 0;
    if (act.hostileSkill && act.spell) {
        int found = 0;
        BtlThinkGemEffect(t, GEMGROUP_ARMOUR, 19, &found);
        if (found) c = 0.0f;
    }
    const bool landed = !rolled || BtlThinkChance(c);
    // The weapon gem that gave the status is spent once the status lands, before the target's own
    // gem is tried, so a blocked status costs it too.
    if (landed && !act.spell && rec.gemKind != 0)
        BtlThinkConsumeGem(act.a->number, GEMGROUP_ALL, rec.gemKind);
    bool blocked = false;
    // A guarding gem blocks half the time per point of effect: 1 gives 0.5 and 2 is certain. It is
    // used up only when it does block.
    if (act.hostileSkill && landed && protection) {
        const float block = std::min(1.0f, 0.5f * t->GemEffect(group, protection));
        if (BtlThinkChance(block)) {
            blocked = true;
            BtlThinkConsumeGem(t->number, group, protection);
        }
    }
    if (!landed || blocked) {
        // Applied once per failed record, so a spell whose two statuses both fail keeps a
        // hundredth of the experience.
        if (act.spell) *r *= 0.1f;
        // The empty result is shown only when nothing else was reported for this target, and then
        // just once.
        if (!*outcome && s.effect != kEffectCureAll) {
            out->Add(ActionResult_NoAmount(t->number, 0));
            *outcome = true;
        }
        return;
    }
    // Sets HP to 1 whatever was healed before; the rest of the healing waits in pendingHp.
    if (id == kEffectRevive) {
        t->hp = 1.0f;
        t->charge = 0.0f;
        return;
    }
    if (!act.hostileSkill && rolled) {
        if (id != STATUS_ANY_AILMENT && id != STATUS_ALL_AILMENTS) {
            if (!BtlThinkAddStatus(t->number, id, 0.0f, 0) && act.spell) *r *= 0.1f;
        }
        // This cure also lifts modifiers 1 to 12, but only those below 0, so raised values stay.
        if (id == STATUS_ALL_AILMENTS)
            for (int32_t m = 1; m <= 12; ++m)
                if (t->battle[kModifierSlot[m - 1]] < 0) BtlThinkAddStatus(t->number, m, 0.0f, 0);
        if (id == STATUS_ANY_AILMENT || id == STATUS_ALL_AILMENTS)
            for (int32_t m = STATUS_FIRST_AILMENT; m <= 22; ++m)
                BtlThinkAddStatus(t->number, m, 0.0f, 0);
        out->Add(ActionResult_Mode2(t->number, 0));
        return;
    }
    // The random term draws below 1 for any chance in (0, 1], so the
    // duration is trunc(100 c) x d / 100; kept as the game balances it.
    const int64_t base =
        static_cast<int64_t>(Rand_Below(BtlThinkTrunc(1.0f - c))) + BtlThinkTrunc(100.0f * c);
    // Chance 0.5 with a duration of 30 gives 50 x 30 / 100 = 15; a certain status keeps its full
    // duration.
    const int32_t duration =
        static_cast<int32_t>(std::clamp<int64_t>(base * rec.duration / 100, INT32_MIN, INT32_MAX));
    const int given = BtlThinkAddStatus(t->number, id, v, duration);
    // Several ailments landing on one target share a single result, which ailmentShown keeps track
    // of.
    if (given && rolled) {
        if (!*ailmentShown) out->Add(ActionResult_Mode1(t->number, 0, 0));
        *ailmentShown = true;
    } else if (given) {
        out->Add(ActionResult_Mode2(t->number, 0));
    } else {
        if (act.spell) *r *= 0.1f;
        out->Add(ActionResult_Mode2(t->number, 0));
    }
}

// Less than 1 HP counts as down, so a remaining 0.4 becomes 0. The loot comes before the flags are
// masked because BtlThinkDropLoot reads them, and the down flag is set after the mask so that it
// stays.
void Defeat(UnitInfo* t, UnitInfo* a, float* r) {
    if (t->hp >= 1.0f) return;
    t->hp = 0.0f;
    *r = static_cast<float>(BtlThinkTrunc(1.5f * *r));
    BtlThinkDropLoot(t, a);
    t->flags &= 0xFFFFu;
    t->flags |= UNITFLAG_DOWN;
}

BTLMESSAGE MakeRecord(int32_t id, int32_t kind, int32_t level, int32_t x, int32_t z, int32_t facing) {
    BTLMESSAGE m{};
    m.values[MAKEWORD_ID] = id;
    m.values[MAKEWORD_KIND] = kind;
    m.values[MAKEWORD_LEVEL] = level;
    m.values[MAKEWORD_X] = x;
    m.values[MAKEWORD_Z] = z;
    m.values[MAKEWORD_FACING] = facing;
    return m;
}

void GrowAfterGain(UnitInfo* a, const SkillData& s, int32_t gain) {
    const std::string name = RaceName(*a);
    const bool spell = (s.flags & SKILL_SPELL) != 0, item = (s.flags & SKILL_ITEM) != 0;
    if (!spell && !item && s.skillType >= 1 && s.skillType <= 5) {
        const int t = s.skillType;
        const int32_t old = a->skillExp[t - 1];
        const int32_t level = old / 100 + 1;
        // Progress slows with level: a gain of 40 at experience 250 adds 40 / 4 + 1 = 11.
        int64_t add = gain / (old / 100 + 2) + 1;
        if (a->GemEffect(GEMGROUP_ACCESSORY, 21) > 0) add *= 2;
        const int32_t now = static_cast<int32_t>(std::min<int64_t>(kGrowthCap, old + add));
        a->skillExp[t - 1] = now;
        const int32_t newLevel = now / 100 + 1;
        if (newLevel != level) {
            BtlThinkMessage(kKindLevelUp, name.c_str(), BtlThinkSkillTypeName(t), newLevel);
            if (const RaceData* race = BtlThinkGetRace(a->race))
                for (int32_t id : race->skills) {
                    const SkillData* learned = BtlThinkGetSkill(id);
                    // Announces the skills whose required level lies above the old level and not
                    // above the new one, so a jump of several levels misses none.
                    if (learned && learned->gemKind == t && learned->requiredLevel > level &&
                        learned->requiredLevel <= newLevel)
                        BtlThinkMessage(kLearned, name.c_str(), std::string(learned->Name()).c_str());
                }
        }
    }
    for (int32_t i = 1; i <= 15; ++i) {
        int found = 0;
        BtlThinkGemEffect(a, GEMGROUP_ALL, i, &found);
        const bool own = spell && s.gemKind == i;
        // The cast may have used up the spell's own gem, so that kind grows even when none is
        // found.
        if (!found && !own) continue;
        const int32_t old = a->gemGrowth[i - 1];
        const float q = static_cast<float>(old / 100 + 2);
        const float g = static_cast<float>(gain);
        // A gain of 40 at growth 250 makes q 4: the spell's own kind gets 10 + 5 + 2 = 17, a gem
        // merely carried 5 + 1 = 6.
        float add = own ? g / q + 0.5f * g / q + 2.0f : 0.5f * g / q + 1.0f;
        if (a->GemEffect(GEMGROUP_ACCESSORY, 18) > 0) add *= 2.0f;
        const int32_t now = std::min(kGrowthCap, BtlThinkTrunc(static_cast<float>(old) + add));
        a->gemGrowth[i - 1] = now;
        if (now / 100 != old / 100) {
            const GemData* gem = BtlThinkGetGem(i);
            BtlThinkMessage(kKindLevelUp, name.c_str(), gem ? std::string(gem->Name()).c_str() : "",
                            now / 100 + 1);
        }
    }
}

} // namespace

int32_t BtlThinkSummonRace(int32_t skillId) {
    if (skillId == 137) {
        // Takes the first race in this order that has no unit yet; with all five present the
        // answer is 0.
        for (int32_t race : {78, 76, 79, 77, 80})
            if (!BtlThinkFindUnitById(race)) return race;
        return 0;
    }
    if (skillId == 138) return Rand_Below(2) == 0 ? 121 : 120;
    if (skillId >= 500 && skillId <= 505) {
        static const int32_t kRaces[] = {7, 8, 9, 10, 11, 21};
        const int i = skillId - 500;
        // Skill 503 sets bit 0x20 and summons race 10. Because of this side effect the function
        // should be called for a real summon, not for a preview.
        ScriptMachine.SetVar(kSummonVariable, ScriptMachine.GetVar(kSummonVariable) | (0x4 << i));
        return kRaces[i];
    }
    return 0;
}

// Compares levels in steps of 100 experience. A base of 30 gives 90 against a target two levels
// higher and 30 / 3 = 10 against one two levels lower.
int32_t BtlThinkLevelScaledExp(const UnitInfo& actor, int32_t base, const UnitInfo& target) {
    const int64_t diff = target.experience / 100 - actor.experience / 100;
    const int64_t r = diff >= 0 ? static_cast<int64_t>(base) * (diff + 1) : base / (1 - diff);
    return static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
}

int BtlThinkDropLoot(const UnitInfo* defeated, const UnitInfo* killer) {
    if (!defeated || !killer) return 1;
    if (!defeated->IsEnemy() || (defeated->flags & (UNITFLAG_BOSS | UNITFLAG_NO_REWARD)) ||
        !killer->IsParty())
        return 1;
    const RaceData* race = BtlThinkGetRace(defeated->race);
    if (!race) return 1;
    const float g = killer->GemEffect(GEMGROUP_ACCESSORY, 10);
    // A smaller b means better loot: it falls with the killer's gem 10 and its growth, and with
    // the combo count, where 4 combos divide it by 3.
    const float b = BtlThinkDivide(1.0f, (g * static_cast<float>(killer->Growth(10)) * kGrowthScale + 1.0f) *
                                             static_cast<float>(defeated->comboCount / 2 + 1));
    for (int i = 0; i < 4; ++i) {
        const int32_t kind = race->extra[i];
        if (kind == 0) continue;
        // At b = 1 the four slots get 100, 200, 500 and 1000, and the chance of each is 100 in c.
        const int32_t c = BtlThinkTrunc(static_cast<float>(i * i + 1) * b * 100.0f);
        if (!(Rand_Below(c) < 100 && c >= 1)) continue;
        // Equals 400 / c cut to a whole number, so at b = 1 the slots yield 4, 2, 0 and 0 pieces.
        // A slot gives something only when c is 400 or less.
        const int32_t n = BtlThinkTrunc(100.0f / static_cast<float>(c) * 4.0f);
        if (n <= 0) continue;
        BtlThinkItemCount(kind, n, GEMFORM_COUNTED);
        const GemData* gem = BtlThinkGetGem(kind);
        BtlThinkMessage(kGotGems, gem ? std::string(gem->Name()).c_str() : "", n);
    }
    return 1;
}

int BtlThinkExecuteAction(const ACTIONEXECREQUEST* request, ACTIONRESULTHOLDER* out) {
    if (!request || !request->parameter || !out) return 0;
    UnitInfo* a = BtlThinkFindUnit(request->unitNumber);
    if (!a || !BtlThinkGetUnitInfo(a->number, nullptr)) return 0;
    SkillData s;
    if (!BtlThinkGetUnitSkill(&s, a->number, request->parameter->id)) return 0;
    const int32_t ax = request->unitX, az = request->unitZ;
    std::vector<BTLTHINKEVAL> entries;
    // The entries are complete before the first one is applied, so harm to one target does not
    // alter the figures of the next. The gem and the item are used up only afterwards.
    for (const TARGETCELL& cell : request->targets)
        BtlThinkEvaluateAction(*a, s, ax, az, cell.cell.x, cell.cell.z, &entries);
    const Actor act{a, s, (s.flags & SKILL_SPELL) != 0, (s.flags & SKILL_ITEM) != 0,
                    (s.flags & SKILL_HOSTILE) != 0};
    if (act.spell) BtlThinkConsumeGem(a->number, GEMGROUP_ALL + 1, s.gemKind);
    if (act.item && a->IsParty()) BtlThinkItemStock(s.id, -1);

    std::vector<int32_t> hits;
    float total = 0;
    int32_t lastTarget = 0;
    for (const BTLTHINKEVAL& entry : entries) {
        UnitInfo* t = BtlThinkFindUnit(entry.target);
        if (!t || !BtlThinkGetUnitInfo(entry.target, nullptr)) return 0;
        lastTarget = t->number;
        bool hit = BtlThinkChance(entry.hit);
        bool critical = hit && BtlThinkChance(entry.critical);
        const bool combo =
            std::find(BtlThinkHitList.begin(), BtlThinkHitList.end(), t->number) != BtlThinkHitList.end();
        // Inspecting shows the first target and leaves the loop before anything is rolled into
        // damage or experience.
        if (s.id == kInspectSkill) {
            BtlThinkShowRaceInfo(t->number);
            break;
        }
        if (t->IsNeutral()) {
            hit = critical = false;
            t->comboCount = 0;
        } else if (hit && combo) {
            // A combo makes the blow critical without a roll and returns a tenth of the user's
            // full MP.
            critical = true;
            a->mp = std::min(MaxMp(*a), a->mp + 0.1f * MaxMp(*a));
            ++t->comboCount;
            BtlThinkCombos[a->number] = 1;
        }
        const int32_t p =
            hit ? BtlThinkTrunc(static_cast<float>(entry.amount) * (critical ? 1.5f : 1.0f)) : 0;
        float r = 0;
        if (!t->IsNeutral() && !(t->flags & UNITFLAG_NO_REWARD))
            r = static_cast<float>(BtlThinkLevelScaledExp(*a, s.baseExp, *t));
        // A miss still earns a tenth: 35 becomes 3.
        if (!hit) r = static_cast<float>(BtlThinkTrunc(0.1f * r));
        if (s.effect == kEffectRevive && t->hp > 0) out->Add(ActionResult_NoAmount(t->number, 0));
        bool outcome = false;
        if (act.spell || act.item) {
            if (hit) {
                // p is negative for a healed target, so this adds to pendingHp. The amount has to
                // wait there because ApplyStatus sets HP to 1 after the healing below.
                if (s.effect == kEffectRevive) t->pendingHp -= static_cast<float>(p);
                if (p > 0) {
                    if (!a->IsHostile(t)) r *= 0.1f;
                    out->Add(Struck(ActionResult_Amount1(t->number, p, critical, 0), critical));
                    // The user regains the full amount, even when the target had fewer HP left to
                    // lose.
                    if (s.id == kDrainSkill) {
                        out->Add(ActionResult_Amount2(a->number, p, 0));
                        a->hp = std::clamp(a->hp + static_cast<float>(p), 0.0f, MaxHp(*a));
                    }
                    t->hp = std::max(0.0f, t->hp - static_cast<float>(p));
                    LiftByHarm(t->number);
                    Defeat(t, a, &r);
                    outcome = true;
                } else if (p < 0) {
                    if (s.effect == kEffectMp) {
                        out->Add(ActionResult_Amount3(t->number, -p, 0));
                        t->mp = std::clamp(t->mp - static_cast<float>(p), 0.0f, MaxMp(*t));
                    } else {
                        out->Add(ActionResult_Amount2(t->number, -p, 0));
                        t->hp = std::clamp(t->hp - static_cast<float>(p), 0.0f, MaxHp(*t));
                    }
                    outcome = true;
                }
            }
        } else {
            if (!a->IsHostile(t)) r *= 0.1f;
            out->Add(Struck(ActionResult_Amount1(t->number, hit ? p : ACTIONRESULT_NO_AMOUNT, critical, 0),
                            critical));
            // The miss has already been reported, and its experience still counts; the statuses
            // and the hit list are skipped.
            if (!hit) {
                total += r;
                continue;
            }
            t->hp = std::clamp(t->hp - static_cast<float>(p), 0.0f, MaxHp(*t));
            Defeat(t, a, &r);
            outcome = true;
            hits.push_back(t->number);
            if (combo) out->chain = 1;
            const float g0 = a->GemEffect(GEMGROUP_WEAPON, 7);
            a->pendingHp += static_cast<float>(BtlThinkTrunc(g0 * static_cast<float>(p) * 0.1f));
            const float g1 = t->GemEffect(GEMGROUP_ARMOUR, 7);
            // Tested after Defeat, so a unit that just went down gets nothing back. With gem
            // effect 1, a blow of 80 returns 8 to a survivor.
            if (t->hp > 0)
                t->pendingHp += static_cast<float>(BtlThinkTrunc(g1 * static_cast<float>(p) * 0.1f));
            LiftByHarm(t->number);
        }
        if (hit) {
            bool ailmentShown = false;
            for (const BTLTHINKSTATUSREC& rec : entry.statuses)
                ApplyStatus(act, t, rec, &r, &outcome, &ailmentShown, out);
        }
        total += r;
    }
    // Only blows that are neither spell nor item were collected, so a spell or item leaves the
    // list empty and ends the chain.
    BtlThinkHitList = hits;

    const int32_t tx = request->targets.empty() ? ax : request->targets.front().cell.x;
    const int32_t tz = request->targets.empty() ? az : request->targets.front().cell.z;
    const int32_t facing = BtlThinkDirection(ax, az, tx, tz);
    if (s.id == kTerrainSkill) {
        const BTLTHINKCELL* c = BtlThinkCells.At(tx, tz);
        const int32_t kind = c ? c->terrainKind : 0;
        // Kinds 2 to 6 index the table; any other gives object 0, and the record is still sent.
        const int32_t object = kind >= 2 && kind <= 6 ? kTerrainObject[kind - 2] : 0;
        const BTLMESSAGE record = MakeRecord(object, 136, 1, tx, tz, facing);
        out->Add(ActionResult_StatusAlt(&record, 0));
    }
    if (s.flags & SKILL_SUMMON) {
        const bool party = a->IsParty();
        // A party member summons at its own level, any other unit two levels below its own.
        const BTLMESSAGE record = MakeRecord(BtlThinkSummonRace(s.id), party ? 0x141 : 0x102,
                                             party ? a->Level() : a->Level() - 2, tx, tz, facing);
        out->Add(ActionResult_Status(&record, 0));
    }
    if (s.flags & SKILL_FINISHER)
        out->Add(ActionResult_Mode0((a->flags & UNITFLAG_TRANSIENT) ? a->number : lastTarget, 0));

    if (a->IsPlayerControlled()) {
        const float n = static_cast<float>(entries.size());
        // Several targets earn more in total but less apiece: three entries divide by 1.5, so a
        // total of 90 gives 60. Missed targets count in n as well.
        const int32_t gain = BtlThinkTrunc(BtlThinkDivide(total, 0.25f * n + 0.75f));
        const int32_t level = a->Level();
        a->lastGain = gain;
        // A level above the cap, which only a field record gives, neither
        // rises nor falls by experience.
        if (a->experience <= kExpCap)
            a->experience =
                static_cast<int32_t>(std::min<int64_t>(kExpCap, static_cast<int64_t>(a->experience) + gain));
        if (a->Level() != level) {
            BtlThinkMessage(kLevelUp, RaceName(*a).c_str(), a->Level());
            // The order matters: the base stats for the new level are written and the unit is
            // derived again before MaxHp and MaxMp are read to refill it.
            BtlThinkComputeBaseStats(a->race, a->base, a->Level());
            BtlThinkGetUnitInfo(a->number, nullptr);
            a->hp = static_cast<float>(BtlThinkTrunc(MaxHp(*a)));
            a->mp = static_cast<float>(BtlThinkTrunc(MaxMp(*a)));
        }
        if (gain > 0) GrowAfterGain(a, s, gain);
    }
    // Charged after a possible level-up, so the refilled MP pay for the action too. The floor
    // keeps MP from going negative.
    a->mp = std::max(0.0f, a->mp - static_cast<float>(BtlThinkGetActionCost(a, request->parameter)));
    return 1;
}

int BtlThinkApplyImpactDamage(std::vector<ACTIONRESULT>* out, const KNOCKBACKREPORT* report,
                              int32_t sourceUnit, int breakFlag) {
    if (!out || !report) return 0;
    UnitInfo* a = BtlThinkFindUnit(sourceUnit);
    UnitInfo* t = BtlThinkFindUnit(report->unitNumber);
    if (!a || !t || !BtlThinkGetUnitInfo(a->number, nullptr) || !BtlThinkGetUnitInfo(t->number, nullptr))
        return 0;
    // Runs before the kind of impact is looked at, so a struck object weakens even when no unit is
    // hurt. The kind test makes the cast to BREAKABLE valid.
    if (breakFlag && report->struckPiece && report->struckPiece->GetKind() == BTLOBJECT_BREAKABLE) {
        const int32_t id = static_cast<const BREAKABLE*>(report->struckPiece)->GetObjectNumber();
        const GRIDPOINT cell = report->struckPiece->GetCell();
        const BTLTHINKCELL* c = BtlThinkCells.At(cell.x, cell.z);
        GroundTypeData* breakable = BtlThinkFindBreakable(id);
        if (breakable && !(c && (c->flags & CELLFLAG_FLYERS_ONLY))) {
            breakable->factor -= 1.0f;
            out->push_back(ActionResult_Plain(id, 0));
        }
    }
    auto terrain = [](const GRIDPOINT& p) {
        const BTLTHINKCELL* c = BtlThinkCells.At(p.x, p.z);
        return c ? c->terrainKind : 0;
    };
    auto factor = [](int32_t kind, float* f) {
        const GroundTypeData* g = BtlThinkGetGroundType(kind);
        if (g) *f = g->factor;
        return g != nullptr;
    };
    const float strength = a->stats[STAT_STRENGTH];
    struct Blow {
        UnitInfo* unit;
        float damage;
    };
    std::vector<Blow> blows;
    float f = 0;
    switch (report->kind) {
    case 3: // thrown against the terrain
        if (!factor(terrain(report->end), &f)) return 0;
        // Only half the defence counts here: factor 2, strength 50 and defence 100 give 100 / 50 =
        // 2 damage.
        blows.push_back({t, BtlThinkDivide(f * strength, 0.5f * t->stats[STAT_DEFENCE])});
        break;
    case 4: // a fall
        if (!factor(terrain(report->landing), &f)) return 0;
        // A fall ignores strength and defence: each level dropped costs f, with at least one level
        // counted, and a unit that can fly takes nothing.
        blows.push_back(
            {t, t->CanFly() ? 0.0f : f * std::max(1.0f, report->target.level - report->landing.level)});
        break;
    case 5:
        if (!factor(terrain(report->landing), &f)) return 0;
        blows.push_back({t, BtlThinkDivide(f * strength, 0.75f * t->stats[STAT_DEFENCE])});
        break;
    case 6: { // two units collide
        if (!factor(7, &f)) return 0;
        UnitInfo* x = BtlThinkFindUnit(report->struckUnit);
        // The struck unit may be gone; the thrown one is hurt all the same.
        if (x) {
            if (!BtlThinkGetUnitInfo(x->number, nullptr)) return 0;
            blows.push_back({x, BtlThinkDivide(f * strength, 0.75f * x->stats[STAT_DEFENCE])});
        }
        blows.push_back({t, BtlThinkDivide(f * strength, 0.75f * t->stats[STAT_DEFENCE])});
        break;
    }
    // Other kinds hurt nobody but still count as handled.
    default:
        return 1;
    }
    for (const Blow& blow : blows) {
        UnitInfo* u = blow.unit;
        const int32_t before = BtlThinkTrunc(u->hp);
        u->hp = std::max(0.0f, u->hp - blow.damage);
        const int32_t after = BtlThinkTrunc(u->hp);
        // Reports the change in whole HP, not the raw damage: 20.2 less 0.5 shows 1, while 20.8
        // less 0.5 shows nothing although the HP did fall.
        if (after != before) out->push_back(ActionResult_Amount(u->number, before - after, 0));
        LiftByHarm(u->number);
    }
    return 1;
}

int BtlThinkCollectHitCells(std::vector<GRIDPOINT>* out, int32_t, int32_t skillId, int32_t x, int32_t z,
                            const std::vector<GRIDPOINT>& traced) {
    const SkillData* skill = BtlThinkGetSkill(skillId);
    if (!skill) return 0;
    if (!out || traced.empty()) return 1;
    // A skill that may cross cells strikes the whole traced path; otherwise only the given cell is
    // added, with height 0. An empty trace has already returned without adding a cell.
    if (skill->flags & SKILL_NO_REACTION)
        out->insert(out->end(), traced.begin(), traced.end());
    else
        out->push_back(GRIDPOINT{x, z, 0.0f});
    return 1;
}

const char* BtlThinkSkillTypeName(int32_t type) {
    return type >= 1 && type <= 5 ? kSkillTypeNames[type - 1] : "";
}
