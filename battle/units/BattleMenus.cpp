/*
 * Runs the battle's input windows: the command menu of a player's unit, the action, spell and item
 * lists beside it, the yes/no question and the unit status window. Windows are kept as handles and
 * looked up at each use, so one deleted elsewhere is simply not found. A decision in the menu
 * opens a list or tells the input control how to go on; a decision in a list selects the skill
 * there and closes the windows. The window procedures delete their own windows, so they must copy
 * what they still need beforehand and not touch the window afterwards.
 */
#include "battle/units/BattleMenus.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "battle/core/Battle.h"
#include "battle/core/BattleInput.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/InputControl.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Controls.h"
#include "battle/units/CampMenus.h"
#include "battle/units/ActionTables.h"
#include "battle/units/Cells.h"
#include "battle/units/Evaluate.h"
#include "battle/units/Gems.h"
#include "battle/units/Party.h"
#include "battle/units/Presentation.h"
#include "battle/units/ReservedList.h"
#include "battle/units/RulesData.h"
#include "engine/app/App.h"
#include "engine/core/Options.h"
#include "engine/core/Rounding.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DFont.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/media/DirectSound.h"
#include "platform/win32/keys.h"
#include "platform/win32/window.h"
#include "platform/win32/winmsg.h"
#include "script/CScript.h"
#include "sprite/BillboardTexture.h"
#include "sprite/SpriteCommon.h"

namespace {

// Texts in the game's code page 936.
// "真的想从战场撤退吗？"
const char kRetreatQuestion[] =
    "\xD5\xE6\xB5\xC4\xCF\xEB\xB4\xD3\xD5\xBD\xB3\xA1\xB3\xB7\xCD\xCB\xC2\xF0\xA3\xBF";
// "是"
const char kYes[] = "\xCA\xC7";
// "否"
const char kNo[] = "\xB7\xF1";
// "没有一个能用的咒法"
const char kNoSpell[] = "\xC3\xBB\xD3\xD0\xD2\xBB\xB8\xF6\xC4\xDC\xD3\xC3\xB5\xC4\xD6\xE4\xB7\xA8";
// "未持有任何道具"
const char kNoItem[] = "\xCE\xB4\xB3\xD6\xD3\xD0\xC8\xCE\xBA\xCE\xB5\xC0\xBE\xDF";

// A skill with this flag is left out of the lists.
constexpr uint32_t kTopFlag = 0x80000000u;
// These three unit flags grey menu rows: kNoMove the move row, kNoSkills the action and item rows,
// kNoCommands the action, spell and item rows.
constexpr uint32_t kNoMove = 0x100000;
constexpr uint32_t kNoSkills = 0x200000;
constexpr uint32_t kNoCommands = 0x1000000;
// Bit n stands for race n, here races 7 to 11 and 21, so a race above 31 cannot be entered.
constexpr uint32_t kSummonRaceMask = (1u << 7) | (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11) | (1u << 21);
constexpr int32_t kScriptRetreat = 2;
constexpr uint32_t kSpellsAllowed = 0x2; // script variable 27
// Read for the spell row of the command menu, by its kSpellsAllowed bit.
constexpr int32_t kSummonVariable = 27;
constexpr int32_t kRowHeight = 24;

// Handles in the order of opening, some perhaps of windows already gone. The first one still alive
// gets the focus back when a question is answered or a list is cancelled.
std::vector<UIWindowHandle> g_campWindows;
UIWindowHandle g_menu;
UIWindowHandle g_list;
UIWindowHandle g_status;
int32_t g_statusUnit = 0;
// Holds one reference, given back by BtlThinkCloseStatusWindow. It is null when no status window
// is open or the picture did not load.
D3DTexture* g_face = nullptr; // of the status window's unit
int32_t g_rangeUnit = 0;      // a unit not under control whose range is shown

// The reserved command of the unit in the input control's list, and whether
// that list begins with another unit's command.
struct RESERVEDSTATE {
    bool move = false;
    bool actions = false;
    const SkillData* firstAction = nullptr;
    bool otherUnitFirst = false;
};

RESERVEDSTATE ReservedOf(int32_t unitNumber) {
    RESERVEDSTATE state;
    std::vector<RESERVEDCOMMAND> list;
    Battle_InputSetTarget(&list);
    // Must be read before the command being entered goes to the front. With unit 5 reserved and
    // unit 3 entering, the front is 5 and the answer for unit 3 is true; after the insertion the
    // front would be 3 and the answer false.
    if (!list.empty()) state.otherUnitFirst = list.front().unitNumber != unitNumber;
    // The unit's own command: the one being entered, else its reserved one.
    RESERVEDCOMMAND entering;
    if (Battle_InputEntering(&entering)) list.insert(list.begin(), std::move(entering));
    for (const RESERVEDCOMMAND& command : list) {
        if (command.unitNumber != unitNumber) continue;
        state.move = command.moveReserved;
        state.actions = !command.actions.empty();
        if (state.actions) state.firstAction = command.actions.front();
        // The first match wins, so the command being entered hides an older reserved one of the
        // same unit.
        break;
    }
    return state;
}

// Such a skill is greyed in a list when another unit's command comes first, and as the unit's own
// first action it greys the keep entry. Null gives false, so a unit that has reserved only a move
// can still keep it.
bool JoinsOnlyAlone(const SkillData* skill) {
    return skill &&
           (skill->id == 3 || skill->id == 423 || (skill->flags & (SKILL_SUMMON | SKILL_FINISHER)) != 0);
}

bool SummonPresent() {
    // The race is checked against 0 to 31 before the shift, which is undefined outside that range.
    // Race 21 hits its bit in the mask; race 12 does not.
    for (const auto& [number, unit] : BtlThinkUnits)
        if (unit.IsPresent() && unit.IsParty() && unit.race >= 0 && unit.race < 32 &&
            (kSummonRaceMask & (1u << unit.race)))
            return true;
    return false;
}

void Forget(UIWindowHandle handle) {
    g_campWindows.erase(std::remove(g_campWindows.begin(), g_campWindows.end(), handle), g_campWindows.end());
}

// Menu entries are looked up like skills for their name and help text. An entry without a record
// becomes a row with empty texts. The entry number travels as the row's value, which MenuProc
// switches on.
void AddEntry(UIWindow* menu, int32_t entry, bool enabled) {
    const SkillData* skill = BtlThinkGetSkill(entry);
    const std::string name(skill ? skill->Name() : std::string_view());
    const std::string help(skill ? skill->Help() : std::string_view());
    UIWindowItem item;
    item.InitHelp(enabled ? 0 : UIITEM_UNAVAILABLE, name.c_str(), enabled ? 0xFFFFFFFF : BTLMENU_GREY, entry,
                  help.c_str());
    menu->AddItem(item);
}

bool Greyed(const UIWindowItem* item) {
    return !item || (item->Flags & UIITEM_UNAVAILABLE) != 0;
}

// The row a decision picked; null when there is none to act on (a greyed row
// refused with its sound).
const UIWindowItem* DecidedItem(UIWindow* window, intptr_t argument) {
    // No row was hit, so there is no sound either. A greyed row, or an index without an item, gets
    // the refusal sound below.
    if (argument < 0) return nullptr;
    const UIWindowItem* item = window->GetItem(static_cast<int32_t>(argument));
    if (!Greyed(item)) return item;
    BtlThinkMenuSound("se003");
    return nullptr;
}

// ---- The yes/no question ----------------------------------------------------------

struct QUESTION {
    BtlThinkAnswerFn answer;
    uintptr_t user;
};

// The user value is the QUESTION allocated in BtlThinkAsk. It belongs to the window and is freed
// on UIMSG_DESTROY, so it goes however the window is closed.
int32_t QuestionProc(UIWindow* window, int message, intptr_t argument, uintptr_t user) {
    auto* question = reinterpret_cast<QUESTION*>(user);
    if (message == UIMSG_DESTROY) {
        delete question;
        return 0;
    }
    if (message != UIMSG_DECIDE && message != UIMSG_CANCEL) return 0;
    if (message == UIMSG_DECIDE && argument < 0) return 0;
    const UIWindowItem* item =
        message == UIMSG_DECIDE ? window->GetItem(static_cast<int32_t>(argument)) : nullptr;
    if (!item && message == UIMSG_DECIDE) return 0;
    // The yes row holds 1 and the no row 0. A cancel has no item and so counts as no.
    const int answer = item ? item->Value : 0;
    BtlThinkMenuSound(answer ? "se001" : "se002");
    // Deleting the window frees the question through UIMSG_DESTROY, so the answer function and its
    // user value are copied out first.
    const QUESTION copy = *question;
    const UIWindowHandle self = window->Handle();
    if (!BtlThinkCampWindows().empty()) UI_SetFocus(BtlThinkCampWindows().front());
    delete UI_FindWindow(self);
    // Called last, with the question already gone, so the answer may close the other windows, as
    // RetreatAnswer does.
    if (copy.answer) copy.answer(answer, copy.user);
    return 1;
}

// ---- The action lists -------------------------------------------------------------

// The icon in front of a row (the spell's element, another skill's type)
// and, for a kept party character's spell, its gem and how many are held.
void DrawListIcons(UIWindow* window, const UIRowRecord& row, int32_t unitNumber) {
    const SkillData* skill = row.Item ? BtlThinkGetSkill(row.Item->Value) : nullptr;
    if (!skill) return;
    const int x = static_cast<int>(row.Rect.left), y = static_cast<int>(row.Rect.top);
    const bool spell = (skill->flags & SKILL_SPELL) != 0;
    if (spell)
        BtlThinkDrawElementIcon(skill->element, x, y);
    else
        BtlThinkDrawTypeIcon(skill->skillType, x, y);
    const UnitInfo* unit = BtlThinkFindUnit(unitNumber);
    // Only a spell with a gem kind, cast by a party unit carrying UNITFLAG_BOSS, shows a gem.
    if (!spell || !unit || !unit->IsParty() || !(unit->flags & UNITFLAG_BOSS) || skill->gemKind <= 0) return;
    // The icon and count start 60 pixels before the row's right edge. The long run of blanks
    // ending the spell texts in BtlThinkFillCommandMenu makes the row wide enough for them.
    const int gemX = static_cast<int>(row.Rect.right) - 6 * 10;
    // A socketed effect gem takes the place of the counted one and shows no number.
    if (BtlThinkCountSocketed(unit, skill->gemKind, GEMFORM_EFFECT) > 0) {
        BtlThinkDrawGemIcon(GEMFORM_EFFECT, skill->gemKind, gemX, y);
        return;
    }
    BtlThinkDrawGemIcon(GEMFORM_COUNTED, skill->gemKind, gemX, y);
    const int32_t held = BtlThinkItemCount(skill->gemKind, 0, GEMFORM_COUNTED);
    // A count of 0 is drawn in red, any other in white.
    BtlThinkDrawShadowText(gemX + BTLTHINK_ICON_SIZE, window->GetFont(), y, held ? 0xFFFFFFFF : 0xFFFF0000,
                           "%-3d", held);
}

// The user value is the unit number, not a pointer, so nothing has to be freed when the window
// goes.
int32_t ListProc(UIWindow* window, int message, intptr_t argument, uintptr_t user) {
    const int32_t unitNumber = static_cast<int32_t>(user);
    switch (message) {
    case UIMSG_DRAWROW:
        DrawListIcons(window, *reinterpret_cast<const UIRowRecord*>(argument), unitNumber);
        return 0;
    case UIMSG_DECIDE: {
        const UIWindowItem* item = DecidedItem(window, argument);
        if (!item) return 0;
        const int32_t skillId = item->Value;
        int32_t x = 0, z = 0;
        if (BtlThinkUnitCell(unitNumber, &x, &z)) BtlThinkMarkSkillRange(unitNumber, x, z, skillId);
        Battle_InputSelect(skillId, BtlThinkGetSkill(skillId));
        BtlThinkMenuSound("se001");
        // The list takes itself out of the handles before it is deleted, which leaves just the
        // other windows, the command menu among them, for BtlThinkCloseCampWindows.
        g_list = {};
        Forget(window->Handle());
        delete window;
        BtlThinkCloseCampWindows();
        return 1;
    }
    case UIMSG_CANCEL: {
        BtlThinkMenuSound("se002");
        g_list = {};
        Forget(window->Handle());
        delete window;
        // The input control is not told about this cancel: the command menu is still open and goes
        // on waiting for a decision.
        const std::vector<UIWindow*> camp = BtlThinkCampWindows();
        if (!camp.empty()) UI_SetFocus(camp.front());
        return 1;
    }
    default:
        return 0;
    }
}

// ---- The command menu -------------------------------------------------------------

void RetreatAnswer(int answer, uintptr_t) {
    // A no changes nothing, and the command menu stays open behind the question.
    if (!answer) return;
    BtlThinkCloseCampWindows();
    Battle_SetPanelMode(0);
    ScriptMachine.SetVar(SCRIPT_VAR_BATTLE_CONTROL, kScriptRetreat);
}

// The pointer is dead on return, so MenuProc works with the unit number from then on.
void CloseMenu(UIWindow* menu) {
    g_menu = {};
    Forget(menu->Handle());
    delete menu;
}

int32_t MenuProc(UIWindow* window, int message, intptr_t argument, uintptr_t user) {
    const int32_t unitNumber = static_cast<int32_t>(user);
    switch (message) {
    case UIMSG_DECIDE: {
        const UIWindowItem* item = DecidedItem(window, argument);
        if (!item) return 0;
        const int32_t entry = item->Value;
        BtlThinkMenuSound("se001");
        switch (entry) {
        case BTLENTRY_MOVE:
            BtlThinkPrepareUnitCells(unitNumber);
            Battle_InputBack();
            CloseMenu(window);
            return 1;
        case BTLENTRY_ACTION:
        case BTLENTRY_SPELL:
        case BTLENTRY_ITEM:
            // The menu stays open beside the list, so a cancelled list can return to it. When the
            // unit has nothing to show, no list opens and the menu keeps the focus unless a notice
            // takes it.
            BtlThinkFillCommandMenu(window, unitNumber, entry);
            return 1;
        // End and keep differ in the last argument: 1 commits the reserved commands now, 0 marks
        // the unit as having acted and leaves them reserved.
        case BTLENTRY_END:
            CloseMenu(window);
            BtlThinkEndUnitInput(unitNumber, 1);
            return 1;
        case BTLENTRY_KEEP:
            CloseMenu(window);
            BtlThinkEndUnitInput(unitNumber, 0);
            return 1;
        case BTLENTRY_RETREAT:
            // Does not wait for the answer. RetreatAnswer runs later, from QuestionProc.
            BtlThinkAsk(kRetreatQuestion, RetreatAnswer, 0);
            return 1;
        case BTLENTRY_STATUS:
            if (!BtlThinkOpenCampStatus(unitNumber)) BtlThinkMenuSound("se003");
            return 1;
        default:
            return 0;
        }
    }
    case UIMSG_CANCEL:
        BtlThinkMenuSound("se002");
        Battle_ShowUnitRange(0);
        BtlThinkRefreshReserved();
        // The list's handle may stay behind in g_campWindows, which does no harm because lookups
        // skip handles without a window. Deleting null is allowed, so no test is needed when no
        // list is open.
        delete UI_FindWindow(g_list);
        g_list = {};
        CloseMenu(window);
        // The input control waits on this menu's answer: without one it would
        // wait for good. A cancel takes the last reserved step back (and the
        // menu opens again), or with none goes back to choosing a unit.
        Battle_InputRefresh();
        return 1;
    default:
        return 0;
    }
}

// ---- The unit status window -------------------------------------------------------

// "BtFace\\face%03d" of the picture number of the race's battle record.
std::string FacePath(int32_t race) {
    // A race without a record uses picture 0, "face000"; picture 7 gives "face007".
    const RaceInfo* info = BtRace_Find(race);
    char name[32];
    std::snprintf(name, sizeof name, "BtFace\\face%03d", info ? info->picture : 0);
    return File_MakePath(PATH_BMP, name);
}

// One texel of the battle sheet is stretched over both rectangles, dark for the full width and in
// the given colour for the filled part. Without the sheet nothing is drawn.
void DrawBar(int32_t left, int32_t top, int32_t width, int32_t height, float part, D3DCOLOR colour) {
    BillboardTexture* sheet = BtlThinkBattleTexture(BTLTHINK_BTST00);
    D3DTexture* texture = sheet ? sheet->GetFull() : nullptr;
    if (!texture) return;
    const RECT src{0, 0, 1, 1};
    const RECT back{left, top, left + width, top + height};
    texture->DrawRectI(&back, &src, 0xFF202020);
    // A part of 0.5 at width 104 fills 52 pixels. The clamp keeps a value above the maximum inside
    // the bar and turns a negative one into an empty bar.
    const int32_t filled = SaturatedTrunc(std::clamp(part, 0.0f, 1.0f) * static_cast<float>(width));
    if (filled <= 0) return;
    const RECT bar{left, top, left + filled, top + height};
    texture->DrawRectI(&bar, &src, colour);
}

int32_t StatusProc(UIWindow* window, int message, intptr_t, uintptr_t user) {
    if (message == UIMSG_DESTROY) {
        // Clears the handle only if it is still this window's, so a newer status window is not
        // forgotten.
        if (g_status == window->Handle()) g_status = {};
        return 0;
    }
    if (message != UIMSG_DRAWN) return 0;
    // The unit is looked up again at each drawing, so the bars follow its present values while the
    // texts wait for the next FillStatus.
    const UnitInfo* unit = BtlThinkFindUnit(static_cast<int32_t>(user));
    if (!unit) return 0;
    const RECT list = window->GetListRect();
    // The scale for the text size, in whole steps: 39 gives 1, 40 gives 2.
    // BtlThinkOpenStatusWindow sizes the window and indents the texts by the same formula, so the
    // two have to change together.
    const int32_t f = std::max(1, TextSizeBase / 20);
    const int32_t left = list.left + 64 * f;
    const int32_t width = list.right - left - 8 * f;
    // At least 1, so that the divisions below never divide by zero.
    const float hpMax = std::max(1.0f, unit->stats[STAT_HP]);
    const float mpMax = std::max(1.0f, unit->stats[STAT_MP]);
    const float rate = std::max(1.0f, BtlThinkChargeRate(*unit));
    // A pending action's cost is taken off the top. With rate 100, cost 30 and charge 90 the bar
    // stands at 70 of 100; a charge of 50 stays 50. FillStatus works out its AP figure the same
    // way.
    const float charge = std::min(unit->charge, rate - static_cast<float>(unit->actionCost));
    // The bars lie at the bottom of rows 1 to 3, below the name in row 0. At scale 1 the HP row
    // covers 16 to 32 and its bar 28 to 31.
    DrawBar(left, list.top + 16 * f + 12 * f, width, 3 * f, unit->hp / hpMax, 0xFF40FF40);
    DrawBar(left, list.top + 32 * f + 12 * f, width, 3 * f, unit->mp / mpMax, 0xFF4080FF);
    DrawBar(left, list.top + 48 * f + 12 * f, width, 3 * f, charge / rate,
            unit->actionCost ? 0xFF00FFFF : 0xFFFFC040);
    if (D3DTexture* face = g_face) {
        const RECT dest{list.left, list.top, list.left + 60 * f, list.top + 64 * f};
        face->DrawRectI(&dest, nullptr, 0xFFFFFFFF);
    }
    return 0;
}

void FillStatus(UIWindow* window, const UnitInfo& unit) {
    // The window is reused for the same unit, so the old rows have to go first or each call would
    // add four more.
    window->ClearItems();
    const RaceData* race = BtlThinkGetRace(unit.race);
    const std::string name(race ? race->Name() : std::string_view());
    // A unit with UNITFLAG_BOSS that is not in the party shows question marks for its figures.
    const bool hidden = (unit.flags & UNITFLAG_BOSS) && !unit.IsParty();
    char text[64];
    UIWindowItem item;
    item.Init(UIITEM_NOHIGHLIGHT, name.c_str());
    window->AddItem(item);
    const float rate = BtlThinkChargeRate(unit);
    const float charge = std::min(unit.charge, rate - static_cast<float>(unit.actionCost));
    // The order HP, MP, AP must match the bar offsets in StatusProc.
    const struct {
        const char* label;
        int current;
        int maximum;
        D3DCOLOR colour;
    } rows[] = {
        {"HP", BtlThinkTrunc(unit.hp), BtlThinkTrunc(unit.stats[STAT_HP]), 0xFFFFFFFF},
        {"MP", BtlThinkTrunc(unit.mp), BtlThinkTrunc(unit.stats[STAT_MP]), 0xFFFFFFFF},
        {"AP", BtlThinkTrunc(charge), BtlThinkTrunc(rate), unit.actionCost ? 0xFF00FFFFu : 0xFFFFFFFFu},
    };
    for (const auto& row : rows) {
        if (hidden)
            std::snprintf(text, sizeof text, "%s ??? / ???", row.label);
        else
            std::snprintf(text, sizeof text, "%s %3d / %3d", row.label, row.current, row.maximum);
        item.InitColour(UIITEM_NOHIGHLIGHT, text, row.colour);
        window->AddItem(item);
    }
}

} // namespace

// ---- Shared -------------------------------------------------------------------------

void BtlThinkMenuSound(const char* name) {
    // DirectSound counts volume from -10000, silence, up to 0, so a setting of 10000 plays at full
    // volume.
    DS_PlaySound(File_MakePath(PATH_SOUND, name), SoundVolume - 10000, nullptr, 0x80);
}

void BtlThinkAddCampWindow(UIWindow* window) {
    if (window) g_campWindows.push_back(window->Handle());
}

// Gives only windows that still exist, in opening order. The pointers are good until one of those
// windows is deleted, so callers use them at once.
std::vector<UIWindow*> BtlThinkCampWindows() {
    std::vector<UIWindow*> out;
    for (const UIWindowHandle& handle : g_campWindows)
        if (UIWindow* window = UI_FindWindow(handle)) out.push_back(window);
    return out;
}

void BtlThinkCloseCampWindows() {
    // The handles are moved out first, so whatever a deletion sets off finds an empty list and
    // cannot disturb this loop.
    const std::vector<UIWindowHandle> handles = std::move(g_campWindows);
    g_campWindows.clear();
    for (const UIWindowHandle& handle : handles)
        if (UIWindow* window = UI_FindWindow(handle)) {
            // The regions go while the window still exists to identify them.
            BtlThinkRemoveWindowRegions(window);
            delete window;
        }
    g_menu = {};
    g_list = {};
}

void BtlThinkCloseMenus() {
    BtlThinkCloseCampWindows();
    BtlThinkCloseBalloon();
    BtlThinkForgetCampStatus();
    BtlThinkMenuOpen = false;
}

// Unlike BtlThinkCloseMenus, this also takes down the status window and forgets whose range was
// being shown.
void BtlThinkResetMenus() {
    BtlThinkCloseStatusWindow();
    BtlThinkClosePopup();
    BtlThinkCloseCampWindows();
    BtlThinkMenuOpen = false;
    g_rangeUnit = 0;
}

UIWindow* BtlThinkCommandMenu() {
    return UI_FindWindow(g_menu);
}

UIWindow* BtlThinkStatusWindow() {
    return UI_FindWindow(g_status);
}

UIWindow* BtlThinkAsk(const char* question, BtlThinkAnswerFn answer, uintptr_t user) {
    auto* record = new QUESTION{answer, user};
    UIWindow* window = UI_CreateWindow(UI_AUTO, UI_AUTO, UI_AUTO, UI_AUTO, kRowHeight, QuestionProc,
                                       reinterpret_cast<uintptr_t>(record), UIWND_MODAL);
    // Without a window no UIMSG_DESTROY will come, so the record is freed here.
    if (!window) {
        delete record;
        return nullptr;
    }
    UIWindowItem item;
    item.Init(UIITEM_HEADING | UIITEM_NOHIGHLIGHT, question);
    window->AddItem(item);
    // The values 1 and 0 are what QuestionProc hands to the answer function.
    item.InitValue(UIITEM_CENTRED, kYes, 0xFFFFFFFF, 1);
    window->AddItem(item);
    item.InitValue(UIITEM_CENTRED, kNo, 0xFFFFFFFF, 0);
    window->AddItem(item);
    // The heading is row 0 and yes is row 1, so row 2 preselects no.
    window->SetSelection(2);
    UI_SetFocus(window);
    return window;
}

// ---- The command menu -------------------------------------------------------------

int BtlThinkOpenCommandMenu(int32_t unitNumber, int mayAct, int keepList) {
    UnitInfo* unit = BtlThinkFindUnit(unitNumber);
    if (!unit || unit->IsNeutral()) {
        BtlThinkMenuSound("se003");
        return BTLTHINK_MENU_NONE;
    }
    if (!unit->IsPlayerControlled()) {
        // A second call for the same unit hides its range again. Calling for unit 7, then 9, then
        // 9 shows 7, switches to 9 and hides it.
        if (g_rangeUnit == unitNumber) {
            g_rangeUnit = 0;
            Battle_ShowUnitRange(0);
            return BTLTHINK_MENU_RANGE;
        }
        if (!BtlThinkPrepareUnitCells(unitNumber)) {
            BtlThinkMenuSound("se003");
            return BTLTHINK_MENU_NONE;
        }
        g_rangeUnit = unitNumber;
        Battle_ShowUnitRange(unitNumber);
        return BTLTHINK_MENU_RANGE;
    }
    // The menu takes the board: no other unit's range stays shown.
    g_rangeUnit = 0;
    if (!keepList) BtlThinkRefreshReserved();
    const RESERVEDSTATE reserved = ReservedOf(unitNumber);
    BtlThinkCloseStatusWindow();
    // One menu and one list at most: those of an earlier call go before the new menu is made.
    delete UI_FindWindow(g_list);
    g_list = {};
    if (UIWindow* old = UI_FindWindow(g_menu)) {
        Forget(old->Handle());
        delete old;
    }

    const POINT at = Sprite_CursorClientPoint();
    UIWindow* menu = UI_CreateWindow(at.x, at.y, UI_AUTO, UI_AUTO, kRowHeight, MenuProc,
                                     static_cast<uintptr_t>(unitNumber), 0);
    if (!menu) return BTLTHINK_MENU_NONE;
    const uint32_t flags = unit->flags;
    const bool acted = (flags & UNITFLAG_ACTED) != 0;
    // A unit that has acted gets only the status and end rows while it has hit points, even with
    // mayAct set.
    const bool canAct = mayAct && !acted;
    const bool standing = unit->hp != 0;
    const bool nothingReserved = !reserved.move && !reserved.actions;
    const bool spells = (static_cast<uint32_t>(ScriptMachine.GetVar(kSummonVariable)) & kSpellsAllowed) != 0;

    // At 0 hit points the move, action, spell and item rows are left out, and the retreat row at
    // the end appears instead.
    if (canAct && standing) AddEntry(menu, BTLENTRY_MOVE, !reserved.move && !(flags & kNoMove));
    if (canAct && standing)
        AddEntry(menu, BTLENTRY_ACTION, !(flags & (kNoSkills | kNoCommands)) && !reserved.actions);
    // Unlike the other causes, a cleared script bit removes the spell row rather than greying it.
    // Silence greys only this row.
    if (canAct && standing && spells)
        AddEntry(menu, BTLENTRY_SPELL, !(flags & (UNITFLAG_SILENCE | kNoCommands)) && !reserved.actions);
    if (canAct && standing)
        AddEntry(menu, BTLENTRY_ITEM, !(flags & (kNoSkills | kNoCommands)) && !reserved.actions);
    // Needs something reserved to keep, a move or an action. The row is greyed when the first
    // reserved action is one JoinsOnlyAlone names.
    if (canAct && !nothingReserved) AddEntry(menu, BTLENTRY_KEEP, !JoinsOnlyAlone(reserved.firstAction));
    // Greyed as soon as the unit has a move or an action reserved.
    AddEntry(menu, BTLENTRY_STATUS, nothingReserved);
    if (mayAct || acted) AddEntry(menu, BTLENTRY_END, true);
    if (unit->hp <= 0) AddEntry(menu, BTLENTRY_RETREAT, true);

    g_menu = menu->Handle();
    BtlThinkAddCampWindow(menu);
    UI_SetFocus(menu);
    return BTLTHINK_MENU_OPENED;
}

int BtlThinkFillCommandMenu(UIWindow* menu, int32_t unitNumber, int32_t entry) {
    const UnitInfo* unit = BtlThinkFindUnit(unitNumber);
    if (!unit || (entry != BTLENTRY_ACTION && entry != BTLENTRY_SPELL && entry != BTLENTRY_ITEM)) return 0;
    const RESERVEDSTATE reserved = ReservedOf(unitNumber);
    // Counts only against the party: for its units a summon already present greys the summoning
    // skills.
    const bool summonPresent = unit->IsParty() && SummonPresent();

    std::vector<UIWindowItem> rows;
    for (const int32_t id : BtlThinkSkillIds()) {
        const SkillData* base = BtlThinkGetSkill(id);
        if (!base || (base->flags & kTopFlag) || !BtlThinkCanUseSkill(unitNumber, id)) continue;
        const bool spell = (base->flags & SKILL_SPELL) != 0;
        const bool item = (base->flags & SKILL_ITEM) != 0;
        int32_t stock = 0;
        // The action list takes what is neither spell nor item.
        if (entry == BTLENTRY_ACTION && (spell || item)) continue;
        if (entry == BTLENTRY_SPELL && !spell) continue;
        if (entry == BTLENTRY_ITEM) {
            if (!item) continue;
            auto held = BtlThinkItems.find(id);
            stock = held == BtlThinkItems.end() ? 0 : held->second;
            // Items with none in stock are left out, not greyed.
            if (stock <= 0) continue;
        }
        // The unit's own version of the skill may be written here, so the skill pointer must not
        // outlive this pass of the loop. When the unit has none, the general record serves.
        SkillData own;
        const SkillData* skill = BtlThinkGetUnitSkill(&own, unitNumber, id);
        if (!skill) skill = base;
        // A spell's MP cost is worked out for this unit from the general record; another skill's
        // is read straight from the unit's version.
        const int32_t mpCost = spell ? BtlThinkGetActionCost(unit, base) : skill->mpCost;
        // What a pending action costs is no longer available. Charge 80 with 50 pending leaves 30,
        // so a skill of 40 AP is greyed and one of 30 is not.
        const bool greyed =
            unit->charge - static_cast<float>(unit->actionCost) < static_cast<float>(skill->apCost) ||
            static_cast<float>(mpCost) > unit->mp || (summonPresent && (base->flags & SKILL_SUMMON)) ||
            (JoinsOnlyAlone(base) && reserved.otherUnitFirst);
        const std::string name(base->Name());
        char text[160];
        // The three leading blanks leave room for the icon DrawListIcons puts there. A text longer
        // than the buffer is cut.
        if (entry == BTLENTRY_ACTION)
            std::snprintf(text, sizeof text, "   %-24s AP:%-2d MP:%-2d ", name.c_str(), skill->apCost,
                          mpCost);
        else if (entry == BTLENTRY_SPELL)
            std::snprintf(text, sizeof text, "   %-24s AP:%-2d MP:%-2d       ", name.c_str(), skill->apCost,
                          mpCost);
        else
            std::snprintf(text, sizeof text, "   %-24s %-3d    AP:%-2d ", name.c_str(), stock, skill->apCost);
        UIWindowItem row;
        const std::string help(base->Help());
        row.InitHelp(greyed ? UIITEM_UNAVAILABLE : 0, text, greyed ? BTLMENU_GREY : 0xFFFFFFFF, id,
                     help.c_str());
        rows.push_back(std::move(row));
    }
    // Returns before the old list is deleted, so one that is open stays. An empty action list
    // gives just the sound, without a notice.
    if (rows.empty()) {
        BtlThinkMenuSound("se003");
        if (entry == BTLENTRY_SPELL) BtlThinkShowPopup(kNoSpell);
        if (entry == BTLENTRY_ITEM) BtlThinkShowPopup(kNoItem);
        return 0;
    }
    delete UI_FindWindow(g_list);
    g_list = {};
    const RECT beside = menu ? menu->GetOuterRect() : RECT{0, 0, 0, 0};
    // Rows that fit below the menu's top, less three. On a screen 768 high with the menu at 96
    // that is 672 / 24 - 3 = 25; the minimum of 1 keeps a menu near the bottom from giving a list
    // without height.
    const int32_t fit = std::max(1, (ScreenHeight - static_cast<int32_t>(beside.top)) / kRowHeight - 3);
    const int32_t shown = std::min(fit, static_cast<int32_t>(rows.size()));
    UIWindow* list = UI_CreateWindow(beside.right, beside.top, UI_AUTO, shown * kRowHeight, kRowHeight,
                                     ListProc, static_cast<uintptr_t>(unitNumber), 0);
    if (!list) return 0;
    for (const UIWindowItem& row : rows)
        list->AddItem(row);
    g_list = list->Handle();
    BtlThinkAddCampWindow(list);
    UI_SetFocus(list);
    return 1;
}

int BtlThinkEndUnitInput(int32_t unitNumber, int commit) {
    Battle_InputCancel();
    BtlThinkRefreshReserved();
    // The flag makes the next command menu of this unit leave out its order rows. The gain and the
    // pending amounts are cleared along with it.
    if (UnitInfo* unit = BtlThinkFindUnit(unitNumber)) {
        unit->lastGain = 0;
        unit->pendingHp = 0;
        unit->pendingMp = 0;
        unit->flags |= UNITFLAG_ACTED;
    }
    // Without commit the reserved commands stay as they are, so another unit's command can still
    // join them.
    if (commit) {
        BtlThinkHitList.clear();
        Battle_InputCommit(1);
        BtlThinkCells.Clear();
        Battle_ShowUnitRange(0);
        g_rangeUnit = 0;
    }
    return 1;
}

// ---- The unit status window -------------------------------------------------------

int BtlThinkOpenStatusWindow(int32_t unitNumber) {
    // Unit 0 and an unknown unit both mean that nothing is to be shown.
    const UnitInfo* unit = unitNumber ? BtlThinkFindUnit(unitNumber) : nullptr;
    if (!unit) {
        BtlThinkCloseStatusWindow();
        return 1;
    }
    UIWindow* window = UI_FindWindow(g_status);
    // For the same unit the open window is kept and only its texts are renewed, so the face is
    // loaded once per window.
    if (!window || g_statusUnit != unitNumber) {
        BtlThinkCloseStatusWindow();
        const int32_t f = std::max(1, TextSizeBase / 20);
        // Four rows of 16, the name and three values: at scale 1 the window measures 176 by 64.
        window = UI_CreateWindow(8, 8, 176 * f, 4 * 16 * f, 16 * f, StatusProc,
                                 static_cast<uintptr_t>(unitNumber), UIWND_PASSIVE);
        if (!window) return 1;
        // The face fills the list's left; the rows' texts start where the
        // bars do, beside it, and a row too wide for the rest ("HP 123 /
        // 123" in a wide face) shrinks rather than losing its maximum.
        window->SetTextIndent(64 * f);
        window->SetShrinkToFit(true);
        g_status = window->Handle();
        g_statusUnit = unitNumber;
        g_face = Sprite_LoadTexture(FacePath(unit->race).c_str());
    }
    FillStatus(window, *unit);
    return 1;
}

int BtlThinkShowSelectedStatus(int32_t x, int32_t z) {
    // While a menu is open the status window stays as it is, whichever cell is selected.
    if (BtlThinkMenuOpen || BtlThinkCommandMenu()) return 1;
    // A negative coordinate means that no cell is selected.
    if (x < 0 || z < 0) {
        BtlThinkPanelCell.stored = false;
        BtlThinkHeightWanted = false;
        BtlThinkCloseStatusWindow();
        return 1;
    }
    // The height read-out follows the selected cell.
    BtlThinkPanelCell = {x, z, true};
    BtlThinkHeightWanted = true;
    for (const auto& [number, unit] : BtlThinkUnits) {
        int32_t ux = 0, uz = 0;
        // A unit with no hit points left is passed over, so a living one on the same cell is still
        // found.
        if (unit.IsPresent() && unit.hp > 0 && BtlThinkUnitCell(number, &ux, &uz) && ux == x && uz == z)
            return BtlThinkOpenStatusWindow(number);
    }
    BtlThinkCloseStatusWindow();
    return 1;
}

// Can be called with nothing open. The face and the window go together, and
// BtlThinkOpenStatusWindow relies on that before it loads the next face.
void BtlThinkCloseStatusWindow() {
    if (g_face) g_face->Release();
    g_face = nullptr;
    delete UI_FindWindow(g_status);
    g_status = {};
    g_statusUnit = 0;
}

// ---- Window messages --------------------------------------------------------------

LRESULT BtlThinkOnMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    // Returns 1 for a message it leaves alone and 0 for one it has used up.
    if (!BtlThinkMenuOpen) return 1;
    enum { NONE, LEFT, RIGHT, WHEEL_UP, WHEEL_DOWN } act = NONE;
    switch (message) {
    case WM_KEYDOWN:
        if (wParam == VK_RETURN)
            act = LEFT;
        else if (wParam == VK_ESCAPE)
            act = RIGHT;
        else if (wParam == VK_PRIOR)
            act = WHEEL_UP;
        else if (wParam == VK_NEXT)
            act = WHEEL_DOWN;
        else
            return 1;
        break;
    case WM_LBUTTONDOWN:
        act = LEFT;
        break;
    case WM_RBUTTONDOWN:
        act = RIGHT;
        break;
    case WM_MOUSEWHEEL:
        // The wheel's step is signed: one notch down is -120, which reads as 65416 without the
        // cast and would count as up.
        act = static_cast<short>(HIWORD(wParam)) > 0 ? WHEEL_UP : WHEEL_DOWN;
        break;
    default:
        return 1;
    }
    (void)lParam;
    if (act == LEFT || act == RIGHT) {
        // An open notice comes before everything else: either button just closes it, and the click
        // does not reach the window below.
        if (UIWindow* popup = BtlThinkPopupWindow()) {
            BtlThinkMenuSound("se002");
            // A notice remembers the window that had the focus.
            const UIWindowHandle back{static_cast<uint32_t>(popup->GetUserValue())};
            BtlThinkClosePopup();
            if (UIWindow* focus = UI_FindWindow(back)) UI_SetFocus(focus);
            return 0;
        }
        if (act == RIGHT) {
            // With no status page to close, the right button is left to others.
            if (!BtlThinkCloseCampStatus()) return 1;
            BtlThinkMenuSound("se002");
            return 0;
        }
        BtlThinkClickHelpRegion();
        return 0;
    }
    // Wheel up and page up go one back, wheel down and page down one on.
    BtlThinkCycleCampStatus(act == WHEEL_UP ? -1 : 1);
    return 0;
}
