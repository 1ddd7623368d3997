/*
 * Carries a battle from one action to the next. A finished action is paid for through
 * BtlThinkPayCharge; BtlThinkAdvanceTurn then raises the charge of the living units pass by pass
 * until the highest reaches its rate, and runs Upkeep on each of them. What happens there is told
 * in one notice window, kept hidden while messages gather and shown by BtlThinkUpdateTurnMessages
 * once BtlThinkMessageDelay has run down. The race window uses the same handle, g_window, so
 * opening it drops messages still waiting.
 */
#include "battle/units/Turn.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "battle/core/ActionResult.h"
#include "battle/core/Battle.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Controls.h"
#include "battle/core/Sequence.h"
#include "battle/core/UnitCommand.h"
#include "battle/units/Execute.h"
#include "battle/units/Gems.h"
#include "battle/units/Presentation.h"
#include "battle/units/RulesData.h"
#include "battle/units/Statuses.h"
#include "engine/app/App.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/media/SoundEffect.h"
#include "script/AdventureFrame.h"

double BtlThinkMessageDelay = 0;

namespace {

// Texts in the game's code page 936.
// "勾玉成为%s的替身被击碎了"
const char kGemSaved[] =
    "\xB9\xB4\xD3\xF1\xB3\xC9\xCE\xAA%s\xB5\xC4\xCC\xE6\xC9\xED\xB1\xBB\xBB\xF7\xCB\xE9\xC1\xCB";
// "%s的勾玉的效果没发动！"
const char kGemFailed[] =
    "%s\xB5\xC4\xB9\xB4\xD3\xF1\xB5\xC4\xD0\xA7\xB9\xFB\xC3\xBB\xB7\xA2\xB6\xAF\xA3\xA1";
// "行动力"
const char kCharge[] = "\xD0\xD0\xB6\xAF\xC1\xA6";
// "%s被打倒了…"
const char kDefeated[] = "%s\xB1\xBB\xB4\xF2\xB5\xB9\xC1\xCB\xA1\xAD";
// "%s发现了%s %d个！"
const char kFoundMany[] = "%s\xB7\xA2\xCF\xD6\xC1\xCB%s %d\xB8\xF6\xA3\xA1";
// "%s发现了%s！"
const char kFoundOne[] = "%s\xB7\xA2\xCF\xD6\xC1\xCB%s\xA3\xA1";

constexpr uint32_t kFrozen = 0x20000; // gains no charge
constexpr int32_t kSubstituteGem = 10;
constexpr int32_t kHpRegenGem = 7;
constexpr int32_t kMpRegenGem = 13;
constexpr int32_t kNoPickUp = 0x10;

// A handle and not a pointer: the window can be closed and deleted elsewhere, so each use looks it
// up again.
UIWindowHandle g_window;
bool g_soundPlayed = false;
bool g_stallLogged = false;

bool Living(const UnitInfo& info) {
    return info.IsPresent() && info.hp != 0;
}

std::string RaceName(const UnitInfo& info) {
    const RaceData* race = BtlThinkGetRace(info.race);
    return race ? std::string(race->Name()) : std::string();
}

// The battle core's pop-up of a unit: shown with an amount, of a kind.
void AddPopUp(int32_t unitNumber, int32_t amount, int32_t kind) {
    BATTLESYSTEM* battle = Battle_Get();
    BTLUNIT* unit = battle ? battle->FindUnit(unitNumber) : nullptr;
    if (unit) battle->AddTimer(unit, ACTIONRESULTBASE{ACTIONRESULT_AMOUNT, amount, kind});
    BtlThinkMessageDelay = 2.0;
}

void PickUp(UnitInfo& info) {
    BATTLESYSTEM* battle = Battle_Get();
    BTLUNIT* unit = battle ? battle->FindUnit(info.number) : nullptr;
    if (!unit) return;
    const GRIDPOINT cell = unit->GetCell();
    SECRETITEM* item = battle->FindSecretItem(cell.x, cell.z);
    if (!item) return;
    const GRIDCELL* gridCell = battle->grid.GetCell(cell);
    if (gridCell && (gridCell->effective.terrainFlags & kNoPickUp)) return;
    const int32_t id = item->GetSpec().param[0];
    const int32_t count = item->GetSpec().param[1];
    const std::string who = RaceName(info);
    // The id is param[0] and the count param[1]. Ids from SKILL_FIRST_ITEM up are items, where a
    // count of 0 still gives one; lower ids are gems, where 0 asks for a single one in effect
    // form.
    if (id >= SKILL_FIRST_ITEM) {
        BtlThinkItemStock(id, std::max(count, 1));
        const SkillData* skill = BtlThinkGetSkill(id);
        const std::string name = skill ? std::string(skill->Name()) : std::string();
        if (count > 1)
            BtlThinkMessage(kFoundMany, who.c_str(), name.c_str(), count);
        else
            BtlThinkMessage(kFoundOne, who.c_str(), name.c_str());
    } else {
        const GemData* gem = BtlThinkGetGem(id);
        if (count == 0) {
            BtlThinkItemCount(id, 1, GEMFORM_EFFECT);
            BtlThinkMessage(kFoundOne, who.c_str(), gem ? std::string(gem->EffectName()).c_str() : "");
        } else {
            BtlThinkItemCount(id, count, GEMFORM_COUNTED);
            const std::string name = gem ? std::string(gem->Name()) : std::string();
            if (count > 1)
                BtlThinkMessage(kFoundMany, who.c_str(), name.c_str(), count);
            else
                BtlThinkMessage(kFoundOne, who.c_str(), name.c_str());
        }
    }
    battle->RemoveSecretItem(cell.x, cell.z);
}

// Adds to a known unit's charge (BtlThinkAddCharge without the lookup).
void AddChargeTo(UnitInfo* info, float amount) {
    if (amount >= 0) {
        info->charge = std::max(0.0f, info->charge + amount);
    } else {
        // Charge above the rate is not carried over: with rate 100, charge 130 and a payment of 75
        // the rest is 25 and not 55.
        const float base = std::min(BtlThinkChargeRate(*info), info->charge);
        info->charge = std::max(0.0f, base + amount);
    }
    // An amount of 0 is how Upkeep lets a waiting unit find its place, just below the highest
    // charge among its living enemies. Enemies at 40 and 60 give 39.9999, then 59.9999; with no
    // charged enemy it is 0.
    if (amount == 0 && (info->flags & UNITFLAG_WAITING)) {
        info->charge = 0;
        for (const auto& [number, other] : BtlThinkUnits)
            if (other.IsPresent() && other.hp != 0 && other.IsHostile(info) && other.charge > info->charge)
                info->charge = other.charge - 0.0001f;
    }
}

// `self` is the record the unit's number finds (the same record, as the
// map is keyed by number).
void Upkeep(UnitInfo& info, UnitInfo* self) {
    const int32_t number = info.number;
    if (self) AddChargeTo(self, 0);
    const float maxHp = info.stats[STAT_HP];
    const float maxMp = info.stats[STAT_MP];
    // These add to what is already pending. With 500 maximum HP a gem effect of 1 brings 10 and
    // poison takes 25, so 15 are lost.
    info.pendingHp += BtlThinkGemEffect(&info, GEMGROUP_ACCESSORY, kHpRegenGem, nullptr) * maxHp * 0.02f;
    info.pendingMp += BtlThinkGemEffect(&info, GEMGROUP_ACCESSORY, kMpRegenGem, nullptr) * maxMp * 0.02f;
    if (info.flags & UNITFLAG_POISON) info.pendingHp -= maxHp * 0.05f;

    // Status timers: those that run out are taken away.
    auto held = BtlThinkStatuses.find(number);
    if (held != BtlThinkStatuses.end()) {
        static std::vector<int32_t> expired; // keeps its storage between turns
        expired.clear();
        for (auto& [status, remaining] : held->second)
            if (--remaining <= 0) expired.push_back(status);
        for (int32_t status : expired)
            BtlThinkAddStatus(number, status, 0, 0);
    }

    const float newHp = info.hp + info.pendingHp;
    const float newMp = info.mp + info.pendingMp;
    // At most one pop-up a unit: a stored gain comes before an HP change, and an MP gain is shown
    // only if the whole HP number stays the same. After a stored gain the loss branch, where
    // statuses end, is not reached.
    if (info.lastGain > 0) {
        AddPopUp(number, info.lastGain, 4);
        info.lastGain = 0;
    } else if (BtlThinkTrunc(newHp) == BtlThinkTrunc(info.hp)) {
        const int32_t gain = BtlThinkTrunc(newMp) - BtlThinkTrunc(info.mp);
        if (gain > 0) AddPopUp(number, gain, 3);
    } else {
        const int32_t change = BtlThinkTrunc(newHp) - BtlThinkTrunc(info.hp);
        if (change > 0) {
            AddPopUp(number, change, 2);
        } else if (change < 0) {
            // A loss that shows in the whole HP number ends these four; a smaller one does not.
            for (int32_t status : {14, 19, 20, 17})
                BtlThinkAddStatus(number, status, 0, 0);
            AddPopUp(number, change, 1);
        }
    }
    // The inner max keeps the upper bound from falling below 0, as std::clamp is undefined with
    // crossed bounds.
    info.hp = std::clamp(newHp, 0.0f, std::max(maxHp, 0.0f));
    info.mp = std::clamp(newMp, 0.0f, std::max(maxMp, 0.0f));
    // What is left below 1 counts as nothing, but only after a loss. The mask drops the flags
    // above bit 15, kFrozen among them, before UNITFLAG_DOWN goes in, so it cannot take that one
    // away.
    if (info.hp < 1 && info.pendingHp < 0) {
        info.flags &= 0xFFFFu;
        info.hp = 0;
        info.flags |= UNITFLAG_DOWN;
    }
    info.pendingHp = info.pendingMp = 0;
    info.lastGain = 0;

    if ((info.flags & UNITFLAG_DOWN) && info.hp == 0) {
        const float g = BtlThinkGemEffect(&info, GEMGROUP_ARMOUR, kSubstituteGem, nullptr);
        if (g > 0) {
            // Half a chance per point of effect: 1 gives 50 percent, 2 or more a full 100. The gem
            // is used up only when it works.
            const float chance = 100.0f * std::min(1.0f, 0.5f * g);
            if (static_cast<float>(Rand_Below(100)) < chance) {
                BtlThinkMessage(kGemSaved, RaceName(info).c_str());
                BtlThinkConsumeGem(number, GEMGROUP_ARMOUR, kSubstituteGem);
                info.hp = 1;
            } else {
                BtlThinkMessage(kGemFailed, RaceName(info).c_str());
            }
        }
        if (info.hp == 0 && info.IsParty()) {
            BtlThinkMessage(kDefeated, RaceName(info).c_str());
            info.charge = 0;
        }
    }
    // The flag is needed only within this function: from here on hp 0 alone marks a fallen unit,
    // and Living goes by that.
    info.flags &= ~UNITFLAG_DOWN;
    if (info.IsParty() && info.hp > 0) PickUp(info);
}

} // namespace

int BtlThinkAddCharge(int32_t unitNumber, float amount) {
    UnitInfo* info = BtlThinkFindUnit(unitNumber);
    if (!info) return 0;
    AddChargeTo(info, amount);
    return 1;
}

int BtlThinkPayCharge(bool moved, int32_t unitNumber) {
    UnitInfo* info = BtlThinkFindUnit(unitNumber);
    if (!info) return 0;
    const float rate = BtlThinkChargeRate(*info);
    const float cost = static_cast<float>(info->actionCost);
    float pay;
    // With rate 100 and an action cost of 60: acting alone pays 60, acting and moving 100, moving
    // alone 75, doing neither 50.
    if (cost > 0) {
        pay = moved ? rate : cost;
    } else if (moved) {
        pay = 0.75f * rate;
    } else {
        pay = 0.5f * rate;
        constexpr uint32_t away = UNITFLAG_ENEMY | kFrozen | UNITFLAG_FRENZY | UNITFLAG_CHARMED;
        // Only a party unit that did nothing and carries none of these flags starts waiting; its
        // new place is worked out in Upkeep, not by the payment below.
        if ((info->flags & UNITFLAG_PARTY) && !(info->flags & away)) info->flags |= UNITFLAG_WAITING;
    }
    return BtlThinkAddCharge(unitNumber, -pay);
}

int BtlThinkFinishAction(const UNITCTRL* command) {
    if (!command) return 0;
    UnitInfo* info = BtlThinkFindUnit(command->unitNumber);
    if (!info) return 0;
    // Paid before actionCost is cleared, since the price is read from it.
    BtlThinkPayCharge(command->route.moveSet != 0, command->unitNumber);
    info->flags &= ~UNITFLAG_ACTED;
    info->actionCost = 0;
    return 1;
}

int BtlThinkSpendTurn(TURNRECORD* turn) {
    return turn ? BtlThinkFinishAction(turn->command) : 0;
}

// Gives 1 once a unit has reached its rate and the upkeep is done, 0 if nobody can gain charge or
// a living record's number finds no unit.
int BtlThinkAdvanceTurn() {
    BtlThinkMessageDelay = 0;
    BtlThinkCombos.clear();
    SpeedFactor = 1.0f; // the end of a combo's slow motion

    // The living units, derived, with what the charge passes read and
    // write, side by side. Nothing the derivation reads changes during the
    // passes, so deriving once gives what deriving on every pass would; the
    // lists keep their storage between turns.
    struct ChargeLists {
        std::vector<UnitInfo*> info, self;
        std::vector<float> rate, step, charge, mp, maxMp;
        std::vector<uint8_t> frozen;
    };
    // The lists hold pointers into BtlThinkUnits, meant for one call only, which is why they are
    // emptied before each use.
    static ChargeLists l;
    l.info.clear();
    l.self.clear();
    l.rate.clear();
    l.charge.clear();
    l.mp.clear();
    l.maxMp.clear();
    l.frozen.clear();
    for (auto& [key, info] : BtlThinkUnits) {
        if (!Living(info)) continue;
        // A record under another number derives (and is charged as) that one.
        UnitInfo* self = key == info.number ? &info : BtlThinkFindUnit(info.number);
        if (!self) return 0;
        BtlThinkDerive(*self);
        l.info.push_back(&info);
        l.self.push_back(self);
        l.rate.push_back(BtlThinkChargeRate(info));
        l.charge.push_back(info.charge);
        l.mp.push_back(info.mp);
        l.maxMp.push_back(info.stats[STAT_MP]);
        // A unit that never charges is set up with none and gains none: it
        // never reaches its rate, so it never takes a turn.
        l.frozen.push_back((info.flags & (kFrozen | UNITFLAG_NO_CHARGE)) != 0);
    }
    const size_t count = l.info.size();
    // All units count here, fallen ones too. Starting from nothing, a unit needs about as many
    // passes as there are units, whatever its rate: with 4 units and rate 100 it gains 25 a pass.
    const float n = static_cast<float>(BtlThinkUnits.size());
    l.step.resize(count);
    for (size_t i = 0; i < count; ++i)
        l.step[i] = l.rate[i] / n;
    float* const charge = l.charge.data();
    float* const mp = l.mp.data();
    const float* const step = l.step.data();
    const float* const maxMp = l.maxMp.data();
    const uint8_t* const frozen = l.frozen.data();
    auto store = [&] {
        for (size_t i = 0; i < count; ++i) {
            l.info[i]->charge = charge[i];
            l.info[i]->mp = mp[i];
        }
    };
    for (;;) {
        bool raised = false;
        // The highest charge; the first in key order wins ties.
        size_t top = 0;
        float best = 0;
        for (size_t i = 0; i < count; ++i) {
            const float before = charge[i];
            float c = before + step[i];
            if (frozen[i]) c = 0;
            charge[i] = c;
            // MP comes back with each pass, 2 percent of the maximum: 1 a pass for a maximum of
            // 50, so a long wait restores more.
            mp[i] = std::min(maxMp[i], mp[i] + 0.02f * maxMp[i]);
            raised |= c > before;
            if (i == 0 || c > best) {
                best = c;
                top = i;
            }
        }
        // Only the unit with the highest charge is tested, against its own rate: with 150 of 200
        // on top, another at 100 of 100 does not end the loop. The count guards the read from an
        // empty list.
        if (count && best >= l.rate[top]) break;
        // Nobody can gain charge (all frozen, or none alive): no actor.
        if (!raised) {
            store();
            if (!g_stallLogged)
                Log_Printf("BtlThink::BtlThinkAdvanceTurn Warning: no living unit can gain charge.");
            g_stallLogged = true;
            return 0;
        }
    }
    // Upkeep works on the records, and a waiting unit reads the others' charges there, so
    // everything is written back before the first one runs.
    store();
    g_stallLogged = false;

    for (size_t i = 0; i < count; ++i)
        Upkeep(*l.info[i], l.self[i]);
    return 1;
}

UIWindow* BtlThinkMessageWindow() {
    return g_window.Serial ? UI_FindWindow(g_window) : nullptr;
}

int BtlThinkMessage(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    UIWindow* window = BtlThinkMessageWindow();
    if (!window) {
        window = OpenNoticeWindow(UI_AUTO, UI_AUTO, "", 1, nullptr);
        if (!window) return 0;
        window->ClearItems();
        g_window = window->Handle();
    }
    UIWindowItem item;
    item.Init(UIITEM_NOHIGHLIGHT, line);
    window->AddItem(item);
    // Hidden again with each line, so that messages collect until the delay is over, even if the
    // window was already showing.
    window->SetFlags(window->GetFlags() | UIWND_PASSIVE | UIWND_HIDDEN);
    return 1;
}

int BtlThinkUpdateTurnMessages(double elapsed) {
    // The delay runs down at twice the elapsed time.
    BtlThinkMessageDelay -= elapsed;
    if (BtlThinkMessageDelay >= 0) {
        BtlThinkMessageDelay -= elapsed;
        if (BtlThinkMessageDelay > 0) return 1;
    }
    UIWindow* window = BtlThinkMessageWindow();
    if (!window) {
        // No window means that nothing was said or that it has been closed: control goes back to
        // the battle and the sound is armed for the next one.
        g_window = {};
        Battle_MainControlResume();
        g_soundPlayed = false;
        return 0;
    }
    window->SetFlags(window->GetFlags() & ~(UIWND_PASSIVE | UIWND_HIDDEN));
    // Rows are 24 high and five are kept free: a screen height of 600 gives 20 rows, so a longer
    // list gets a window 480 high.
    const int rows = ScreenHeight / 24 - 5;
    if (window->GetItemCount() > rows) window->SetSize(UI_AUTO, rows * 24);
    UI_SetFocus(window);
    if (!g_soundPlayed) {
        Sound_PlaySE("se071", 100);
        g_soundPlayed = true;
    }
    return 1;
}

void BtlThinkResetTurnMessages() {
    if (UIWindow* window = BtlThinkMessageWindow()) delete window;
    g_window = {};
    g_soundPlayed = false;
    BtlThinkMessageDelay = 0;
}

int BtlThinkEndTurnBanner(int) {
    return 1;
}
int BtlThinkPreActionHook() {
    return 1;
}
int BtlThinkPostActionHook() {
    return 1;
}
int BtlThinkAcceptMove(const void*) {
    return 1;
}
int BtlThinkReleaseCommand(int32_t) {
    return 1;
}
void BtlThinkUpdate(double) {}

namespace {

int32_t g_inspected = 0; // the unit of the inspection window

// The inspection window: a notice whose rows 5-9 also show an element's
// icon and resistance on their right half.
int32_t RaceInfoProc(UIWindow* window, int message, intptr_t argument, uintptr_t user) {
    if (message == UIMSG_DECIDE || message == UIMSG_CANCEL) {
        // The window is gone after this, so the function has to leave without touching it again;
        // user holds the serial of the window that gets the focus.
        delete window;
        if (UIWindow* back = UI_FindWindow(UIWindowHandle{static_cast<uint32_t>(user)})) UI_SetFocus(back);
        return 1;
    }
    if (message != UIMSG_DRAWROW) return 0;
    const auto* row = reinterpret_cast<const UIRowRecord*>(argument);
    const UnitInfo* unit = BtlThinkFindUnit(g_inspected);
    // Rows count from the name at 0, so 5 to 9 give elements 1 to 5. Their resistances lie after
    // those of the five skill types: element 1 reads resist[5].
    const int element = row->Row - 4;
    if (!unit || element < 1 || element > 5) return 0;
    const RECT list = window->GetListRect();
    const int x = static_cast<int>(list.left) + 200;
    BtlThinkDrawElementIcon(element, x, static_cast<int>(row->Rect.top));
    if (!unit->IsBossEnemy())
        BtlThinkShowRatePopup(x + BTLTHINK_ICON_SIZE + 4, static_cast<int>(row->Rect.top), window->GetFont(),
                              unit->resist[4 + element]);
    return 0;
}

} // namespace

int BtlThinkShowRaceInfo(int32_t unitNumber) {
    const UnitInfo* unit = BtlThinkFindUnit(unitNumber);
    const RaceData* race = unit ? BtlThinkGetRace(unit->race) : nullptr;
    if (!race) return 0;
    // Done only after the unit and its race are known, so a request for an unknown one leaves the
    // waiting messages alone.
    if (UIWindow* old = BtlThinkMessageWindow()) delete old;
    g_window = {};
    g_inspected = unitNumber;
    UIWindow* window = OpenNoticeWindow(UI_AUTO, UI_AUTO, "", 1, RaceInfoProc);
    if (!window) return 0;
    window->ClearItems();
    // Name, HP, MP, level and charge, then the five skill types' resistances
    // (the elements' beside them are drawn); a boss enemy keeps its numbers.
    const bool hidden = unit->IsBossEnemy();
    std::vector<std::pair<std::string, D3DCOLOR>> rows;
    char text[128];
    rows.emplace_back(std::string(race->Name()), 0xFFFFFFFF);
    for (const auto& [label, current, maximum] : {std::tuple{"HP", unit->hp, unit->stats[STAT_HP]},
                                                  std::tuple{"MP", unit->mp, unit->stats[STAT_MP]}}) {
        if (hidden)
            std::snprintf(text, sizeof text, "%s  ??? / ???", label);
        else
            std::snprintf(text, sizeof text, "%s %3d / %3d", label, BtlThinkTrunc(current),
                          BtlThinkTrunc(maximum));
        rows.emplace_back(text, 0xFFFFFFFF);
    }
    if (hidden)
        std::snprintf(text, sizeof text, "Lv     ???");
    else
        std::snprintf(text, sizeof text, "Lv%8d", unit->Level());
    rows.emplace_back(text, 0xFFFFFFFF);
    if (hidden)
        std::snprintf(text, sizeof text, "%s     ???", kCharge);
    else
        std::snprintf(text, sizeof text, "%s%8d", kCharge, BtlThinkTrunc(unit->charge));
    rows.emplace_back(text, 0xFFFFFFFF);
    for (int type = 1; type <= 5; ++type) {
        D3DCOLOR colour = 0xFFFFFFFF;
        const std::string rate = hidden ? "     ???" : BtlThinkRateText(unit->resist[type - 1], &colour);
        std::snprintf(text, sizeof text, "%-10s %s", BtlThinkSkillTypeName(type), rate.c_str());
        rows.emplace_back(text, colour);
    }
    for (const auto& [line, colour] : rows) {
        UIWindowItem item;
        item.InitColour(UIITEM_NOHIGHLIGHT, line.c_str(), colour);
        window->AddItem(item);
    }
    std::vector<std::string> lines;
    const std::string_view description = race->Description();
    size_t from = 0;
    // Cuts at each slash: "ab/cd" gives ab, moves from to 3, takes cd up to the end at 5 and stops
    // with from at 6. The test admits the end itself, so an empty description or one ending in a
    // slash yields an empty line.
    while (from <= description.size()) {
        const size_t cut = std::min(description.find('/', from), description.size());
        lines.emplace_back(description.substr(from, cut - from));
        from = cut + 1;
    }
    for (const std::string& line : lines) {
        UIWindowItem item;
        item.Init(UIITEM_NOHIGHLIGHT, line.c_str());
        window->AddItem(item);
    }
    window->SetSize(400, window->GetItemCount() * 24);
    g_window = window->Handle();
    UI_SetFocus(window);
    // Left hidden like a message; BtlThinkUpdateTurnMessages finds it through g_window and shows
    // it when the delay allows.
    window->SetFlags(window->GetFlags() | UIWND_PASSIVE | UIWND_HIDDEN);
    return 1;
}
