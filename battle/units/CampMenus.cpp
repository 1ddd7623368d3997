/*
 * Builds the camp's status screen and three service menus: equipment work, spell learning and item
 * making. Each menu is a set of windows whose rows carry an integer value; the window's procedure
 * decodes that value on a decision, calls the rules layer, then refills the lists from fresh data.
 * The status pages draw from one snapshot of the unit in g_camp, which BtlThinkShowBust renews,
 * while the services keep the current choice in globals so that chained windows and question
 * callbacks can find it. Windows are held by handle and looked up before use, since another step
 * may have closed them. Service outcomes go to the script through its result variable.
 */
#include "battle/units/CampMenus.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "battle/core/Battle.h"
#include "battle/core/BattleInput.h"
#include "battle/core/InputControl.h"
#include "battle/units/BattleMenus.h"
#include "battle/units/Execute.h"
#include "battle/units/Gems.h"
#include "battle/units/Party.h"
#include "battle/units/Presentation.h"
#include "battle/units/ReservedList.h"
#include "battle/units/RulesData.h"
#include "engine/app/App.h"
#include "engine/core/Rounding.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DFont.h"
#include "engine/graphics/D3DTexture.h"
#include "script/AdventureFrame.h"
#include "script/CScript.h"
#include "sprite/BillboardTexture.h"
#include "sprite/SpriteCommon.h"

namespace {

// Texts in the game's code page 936.
// "等级"
const char kLevel[] = "\xB5\xC8\xBC\xB6";
// "体力"
const char kHp[] = "\xCC\xE5\xC1\xA6";
// "灵力"
const char kMp[] = "\xC1\xE9\xC1\xA6";
// "行动力"
const char kCharge[] = "\xD0\xD0\xB6\xAF\xC1\xA6";
// "移动力"
const char kMove[] = "\xD2\xC6\xB6\xAF\xC1\xA6";
// "跳跃力"
const char kJump[] = "\xCC\xF8\xD4\xBE\xC1\xA6";
// "经验值"
const char kExp[] = "\xBE\xAD\xD1\xE9\xD6\xB5";
// "力量", "精神", "命中", "回避"
const char* const kStatNames[7] = {"\xC1\xA6\xC1\xBF", "\xBE\xAB\xC9\xF1", "\xC3\xFC\xD6\xD0",
                                   "\xBB\xD8\xB1\xDC",
                                   // "防御", "魔防", "敏捷"
                                   "\xB7\xC0\xD3\xF9", "\xC4\xA7\xB7\xC0", "\xC3\xF4\xBD\xDD"};
// "取下勾玉"
const char kRemoveGem[] = "\xC8\xA1\xCF\xC2\xB9\xB4\xD3\xF1";
// "未持有任何勾玉"
const char kNoGems[] = "\xCE\xB4\xB3\xD6\xD3\xD0\xC8\xCE\xBA\xCE\xB9\xB4\xD3\xF1";
// "请选择想加工的装备 "
const char kEquipTitle[] = "\xC7\xEB\xD1\xA1\xD4\xF1\xCF\xEB\xBC\xD3\xB9\xA4\xB5\xC4\xD7\xB0\xB1\xB8 ";
// "攻击力:%3d"
const char kAttack[] = "\xB9\xA5\xBB\xF7\xC1\xA6:%3d";
// "防御力:%3d"
const char kDefence[] = "\xB7\xC0\xD3\xF9\xC1\xA6:%3d";
// "已经锻造到上限"
const char kForgeLimit[] = "\xD2\xD1\xBE\xAD\xB6\xCD\xD4\xEC\xB5\xBD\xC9\xCF\xCF\xDE";
// "已无法再铸孔"
const char kCastLimit[] = "\xD2\xD1\xCE\xDE\xB7\xA8\xD4\xD9\xD6\xFD\xBF\xD7";
// "没有熔毁的孔"
const char kNothingToMelt[] = "\xC3\xBB\xD3\xD0\xC8\xDB\xBB\xD9\xB5\xC4\xBF\xD7";
// "没有能扩张的孔"
const char kNothingToOpen[] = "\xC3\xBB\xD3\xD0\xC4\xDC\xC0\xA9\xD5\xC5\xB5\xC4\xBF\xD7";
// "铸消上头的孔 确定吗？"
const char kMeltQuestion[] =
    "\xD6\xFD\xCF\xFB\xC9\xCF\xCD\xB7\xB5\xC4\xBF\xD7 \xC8\xB7\xB6\xA8\xC2\xF0\xA3\xBF";
// "需要%d个的同类的勾玉"
const char kGemsNeeded[] = "\xD0\xE8\xD2\xAA%d\xB8\xF6\xB5\xC4\xCD\xAC\xC0\xE0\xB5\xC4\xB9\xB4\xD3\xF1";
// "一个勾玉也没有"
const char kNoGemAtAll[] = "\xD2\xBB\xB8\xF6\xB9\xB4\xD3\xF1\xD2\xB2\xC3\xBB\xD3\xD0";
// "　使用者　　　　　能学会的咒法　　　　　需要的勾玉数量/所持数"
const char kLearnHeader[] =
    "\xA1\xA1\xCA\xB9\xD3\xC3\xD5\xDF\xA1\xA1\xA1\xA1\xA1\xA1\xA1\xA1\xA1\xA1\xC4\xDC\xD1\xA7\xBB\xE1\xB5\xC4"
    "\xD6\xE4\xB7\xA8\xA1\xA1\xA1\xA1\xA1\xA1\xA1\xA1\xA1\xA1\xD0\xE8\xD2\xAA\xB5\xC4\xB9\xB4\xD3\xF1\xCA\xFD"
    "\xC1\xBF/\xCB\xF9\xB3\xD6\xCA\xFD";
// "请选想学的咒法  "
const char kLearnNotice[] = "\xC7\xEB\xD1\xA1\xCF\xEB\xD1\xA7\xB5\xC4\xD6\xE4\xB7\xA8  ";
// "勾玉不够"
const char kShortOfGems[] = "\xB9\xB4\xD3\xF1\xB2\xBB\xB9\xBB";
// "需要%s%d个(现在持有%d个)。是否确定？"
const char kLearnQuestion[] = "\xD0\xE8\xD2\xAA%s%d\xB8\xF6(\xCF\xD6\xD4\xDA\xB3\xD6\xD3\xD0%d\xB8\xF6)"
                              "\xA1\xA3\xCA\xC7\xB7\xF1\xC8\xB7\xB6\xA8\xA3\xBF";
// "道具名　　制造数/所持数　　需要的勾玉数量/所持数"
const char kForgeHeader[] = "\xB5\xC0\xBE\xDF\xC3\xFB\xA1\xA1\xA1\xA1\xD6\xC6\xD4\xEC\xCA\xFD/"
                            "\xCB\xF9\xB3\xD6\xCA\xFD\xA1\xA1\xA1\xA1\xD0\xE8\xD2\xAA\xB5\xC4\xB9\xB4\xD3\xF1"
                            "\xCA\xFD\xC1\xBF/\xCB\xF9\xB3\xD6\xCA\xFD";
// "请指定需要锻造的道具 "
const char kForgeNotice[] =
    "\xC7\xEB\xD6\xB8\xB6\xA8\xD0\xE8\xD2\xAA\xB6\xCD\xD4\xEC\xB5\xC4\xB5\xC0\xBE\xDF ";
// The fourteen help texts of the status page, by statistic row.
// "经验值一累积到１００就会等级上升/部分的能力也会上升/最多升到９９"
const char kExpHelp[] =
    "\xBE\xAD\xD1\xE9\xD6\xB5\xD2\xBB\xC0\xDB\xBB\xFD\xB5\xBD\xA3\xB1\xA3\xB0\xA3\xB0\xBE\xCD\xBB\xE1\xB5\xC8"
    "\xBC\xB6\xC9\xCF\xC9\xFD/\xB2\xBF\xB7\xD6\xB5\xC4\xC4\xDC\xC1\xA6\xD2\xB2\xBB\xE1\xC9\xCF\xC9\xFD/"
    "\xD7\xEE\xB6\xE0\xC9\xFD\xB5\xBD\xA3\xB9\xA3\xB9";

constexpr int32_t kRowHeight = 24;
// Race ids that the equipment and learning lists walk through, in this order; those without a
// party unit are left out.
constexpr int32_t kPartyFirst = 1;
constexpr int32_t kPartyLast = 6;
// The status screen cycles through a wider range of race ids, 1 to 21, than the service lists do.
constexpr int32_t kCycleLast = 21;
constexpr D3DCOLOR kWhite = 0xFFFFFFFF;

// The status screen.
struct CAMPSTATUS {
    bool open = false;
    // A snapshot for drawing. Changes are made to the live unit through unitNumber, and the
    // snapshot has to be renewed afterwards or the pages show old values.
    UnitInfo copy{};
    int32_t unitNumber = 0;
    D3DTexture* screen = nullptr; // "bttex07"
    D3DTexture* bust = nullptr;
    UIWindowHandle growth, status, equipment, skills;
    UIWindowHandle gemChoice;
    // The equipment group and slot the open gem chooser was started for; GemChoiceProc puts the
    // chosen gem there.
    int32_t choiceGroup = 0;
    int32_t choiceSlot = 0;
};
CAMPSTATUS g_camp;

// The services.
UIWindowHandle g_service;   // the list of the open service menu
UIWindowHandle g_entries;   // equipment work: the service entries of a piece
UIWindowHandle g_gemPicker; // equipment work: the gem to pay with
// Nonzero offers forging, casting and melting; 0 offers opening. Set before the equipment list
// opens and read by each later step.
int32_t g_workMode = 1;
// Unit key, gem group and work code of the choice in progress, filled in one after the other by
// EquipListProc and EntriesProc and used by the gem picker and the melt answer.
int32_t g_workUnit = 0;
int32_t g_workGroup = 0;
int32_t g_workCode = 0;
// The item made last; ForgeProc compares with it to decide whether to play the making sound.
int32_t g_lastMade = 0;

void SetResult(int32_t value) {
    ScriptMachine.SetVar(SCRIPT_VAR_RESULT, value);
}

// Takes the pointer by reference so that it is null afterwards; a second call then does nothing.
void Release(D3DTexture*& texture) {
    if (texture) texture->Release();
    texture = nullptr;
}

RECT Screen800() {
    // Centres an 800 by 600 area, the frame that the page coordinates are relative to. At 1024 by
    // 768 it starts at (112, 84) and ends at (912, 684).
    const int32_t left = (ScreenWidth - 800) / 2;
    const int32_t top = (ScreenHeight - 600) / 2;
    return RECT{left, top, left + 800, top + 600};
}

// The map key of the first record of a race (its unit number in the camp).
int32_t PartyKey(int32_t raceId) {
    for (const auto& [key, unit] : BtlThinkUnits)
        if (unit.race == raceId) return key;
    // 0 stands for "no such unit"; callers test for it before looking the unit up.
    return 0;
}

std::string RaceName(int32_t raceId) {
    const RaceData* race = BtlThinkGetRace(raceId);
    // An unknown id gives an empty name, so a row can still be formatted without a null pointer.
    return race ? std::string(race->Name()) : std::string();
}

std::string GemName(int32_t kind) {
    const GemData* gem = BtlThinkGetGem(kind);
    return gem ? std::string(gem->Name()) : std::string();
}

// `value` is what the window procedures read back on a decision, so its encoding has to match the
// procedure of the window. Without help text the plain form of the item is used.
void AddRow(UIWindow* window, int32_t flags, const char* text, D3DCOLOR colour, int32_t value,
            const char* help = nullptr) {
    UIWindowItem item;
    if (help)
        item.InitHelp(flags, text, colour, value, help);
    else
        item.InitValue(flags, text, colour, value);
    window->AddItem(item);
}

// A greyed row stays in the list and carries the unavailable flag, which lets the procedure answer
// a decision on it with a reason instead of ignoring it.
void AddGreyable(UIWindow* window, bool greyed, const char* text, int32_t value) {
    AddRow(window, greyed ? UIITEM_UNAVAILABLE : 0, text, greyed ? BTLMENU_GREY : kWhite, value);
}

bool Greyed(const UIWindowItem* item) {
    // A missing item counts as greyed, so callers refuse it the same way.
    return !item || (item->Flags & UIITEM_UNAVAILABLE) != 0;
}

void Refuse(const char* text) {
    BtlThinkMenuSound("se003");
    BtlThinkShowPopup(text);
}

// A chooser's cancel: the window closes, its kept handle (if any) is
// forgotten and the focus goes back to the window it was opened from.
int32_t CancelBack(UIWindow* window, UIWindowHandle* kept, UIWindowHandle back) {
    BtlThinkMenuSound("se002");
    delete window;
    if (kept) *kept = {};
    // The window to return to may have been closed meanwhile; the focus is then left alone.
    if (UIWindow* to = UI_FindWindow(back)) UI_SetFocus(to);
    return 1;
}

// A service list's cancel closes every menu.
int32_t CancelAll() {
    BtlThinkMenuSound("se002");
    BtlThinkCloseMenus();
    return 1;
}

// The row a decision picked; null for any other message.
const UIWindowItem* DecidedItem(UIWindow* window, int message, intptr_t argument) {
    // The argument of a decision is a row index; a negative one means no row.
    if (message != UIMSG_DECIDE || argument < 0) return nullptr;
    return window->GetItem(static_cast<int32_t>(argument));
}

void DrawBar(int32_t left, int32_t top, int32_t width, float part, D3DCOLOR colour) {
    BillboardTexture* sheet = BtlThinkBattleTexture(BTLTHINK_BTST00);
    D3DTexture* texture = sheet ? sheet->GetFull() : nullptr;
    if (!texture || width <= 0) return;
    // A single texel is stretched over the whole bar and tinted, so the sheet's picture does not
    // show.
    const RECT src{0, 0, 1, 1};
    const RECT back{left, top, left + width, top + 3};
    texture->DrawRectI(&back, &src, 0xFF202020);
    // The clamp keeps the fill inside the background for parts outside 0 to 1. A width of 100 and
    // a part of 0.25 fill 25 pixels, while a result of 0 draws the background alone.
    const int32_t filled = SaturatedTrunc(std::clamp(part, 0.0f, 1.0f) * static_cast<float>(width));
    if (filled <= 0) return;
    const RECT bar{left, top, left + filled, top + 3};
    texture->DrawRectI(&bar, &src, colour);
}

// ---- The status screen's pages ----------------------------------------------------------

void FillStatusPage(UIWindow* window, const UnitInfo& u) {
    // The page is rebuilt from nothing on each refresh, so the order of the AddRow calls is the
    // order on screen.
    window->ClearItems();
    char text[160];
    const auto stat = [&](int k) { return BtlThinkTrunc(u.stats[k]); };
    // Experience is shown as progress within the current hundred: 1234 appears as 34/100.
    std::snprintf(text, sizeof text, "%s%8d   %s%4d/100", kLevel, u.Level(), kExp, u.experience % 100);
    AddRow(window, UIITEM_NOHIGHLIGHT, text, kWhite, 0);
    // The experience's help over the row's right half.
    BtlThinkRemoveWindowRegions(window);
    const RECT list = window->GetListRect();
    const int32_t half = (list.right - list.left) / 2;
    // The region covers just the height of the first row, so it relies on the experience row being
    // added first.
    BtlThinkAddHelpRegion(list.top, window, list.left + half, half, kRowHeight, 0, kExpHelp);
    std::snprintf(text, sizeof text, "%s%4d/%3d", kHp, BtlThinkTrunc(u.hp), stat(STAT_HP));
    AddRow(window, UIITEM_NOHIGHLIGHT, text, kWhite, 1);
    std::snprintf(text, sizeof text, "%s%4d/%3d", kMp, BtlThinkTrunc(u.mp), stat(STAT_MP));
    AddRow(window, UIITEM_NOHIGHLIGHT, text, kWhite, 2);
    std::snprintf(text, sizeof text, "%s%4d/%3d", kCharge, BtlThinkTrunc(u.charge),
                  BtlThinkTrunc(BtlThinkChargeRate(u)));
    AddRow(window, UIITEM_NOHIGHLIGHT, text, kWhite, 3);
    // Scaled to tenths before truncation so that one decimal can be printed with integers: 4.5
    // becomes 45, shown as 45 / 10 = 4 and 45 % 10 = 5.
    const int32_t move = BtlThinkTrunc(u.stats[STAT_MOVE] * 10.0f);
    const int32_t jump = BtlThinkTrunc(u.stats[STAT_JUMP] * 10.0f);
    std::snprintf(text, sizeof text, "%s%6d.%1d %s%6d.%1d", kMove, move / 10, move % 10, kJump, jump / 10,
                  jump % 10);
    AddRow(window, UIITEM_NOHIGHLIGHT, text, kWhite, 4);
    // Seven statistics go two to a row: 0 and 1, 2 and 3, 4 and 5, then 6 alone. The names must
    // follow the order of the statistics from STAT_STRENGTH on, since one index serves both.
    for (int i = 0; i < 7; i += 2) {
        if (i + 1 < 7)
            std::snprintf(text, sizeof text, "%s%8d   %s%8d", kStatNames[i], stat(STAT_STRENGTH + i),
                          kStatNames[i + 1], stat(STAT_STRENGTH + i + 1));
        else
            std::snprintf(text, sizeof text, "%s%8d", kStatNames[i], stat(STAT_STRENGTH + i));
        AddRow(window, UIITEM_NOHIGHLIGHT, text, kWhite, 5 + i / 2);
    }
}

// Full-width brackets: the font reads an ASCII "[...]" as a colour code, which
// swallowed the gem's short name and left an empty slot a lone "]".
constexpr const char* kSlotOpen = "\xA3\xDB";  // U+FF3B in code page 936
constexpr const char* kSlotClose = "\xA3\xDD"; // U+FF3D

std::string SlotText(const GEMSLOT& slot) {
    std::string text = kSlotOpen;
    // An empty slot keeps two blanks between the brackets so that it remains visible as a slot.
    if (slot.kind == 0) {
        text += "  ";
    } else {
        const GemData* gem = BtlThinkGetGem(slot.kind);
        // A kind without data shows "?" instead of vanishing; any nonzero form is marked with a
        // star.
        text += gem ? gem->ShortName() : std::string_view("?");
        if (slot.form) text += '*';
    }
    return text + kSlotClose;
}

void FillEquipmentPage(UIWindow* window, const UnitInfo& u) {
    window->ClearItems();
    const RaceData* race = BtlThinkGetRace(u.race);
    for (int g = 0; g < GEMGROUP_COUNT; ++g) {
        const SkillData* piece = race ? BtlThinkGetSkill(race->extra[g]) : nullptr;
        std::string text(piece ? piece->Name() : std::string_view());
        // The -1 marks a heading: PageProc and DrawPageRow both skip negative values.
        AddRow(window, UIITEM_HEADING | UIITEM_NOHIGHLIGHT, text.c_str(), kWhite, -1);
        const GEMGROUP& group = u.gems[g];
        for (int s = 0; s < group.CastCount(); ++s) {
            const std::string slot = "   " + SlotText(group.slots[s]);
            // Group and slot are packed as g * 8 + s and unpacked with / 8 and % 8: group 2, slot
            // 3 gives 19. This holds while a group has at most 8 slots. Slots cast but not open
            // yet are drawn grey.
            AddRow(window, 0, slot.c_str(), s < group.OpenCount() ? kWhite : BTLMENU_GREY, g * 8 + s);
        }
    }
}

// The bust stands left of the status pages, drawn before the first page.
void DrawBust() {
    D3DTexture* bust = g_camp.bust;
    if (!bust) return;
    const RECT area = Screen800();
    // The picture is cropped at 420 pixels rather than scaled, because source and destination get
    // the same size.
    const int32_t width = std::min<int32_t>(static_cast<int32_t>(bust->ImageWidth), 420);
    const int32_t height = std::min<int32_t>(static_cast<int32_t>(bust->ImageHeight), 420);
    const RECT dest{area.left + 18, area.top + 36, area.left + 18 + width, area.top + 36 + height};
    const RECT src{0, 0, width, height};
    bust->DrawRectI(&dest, &src, kWhite);
}

int32_t GrowthProc(UIWindow* window, int message, intptr_t argument, uintptr_t) {
    // The drawing hangs on this page's own draw message, so the bust appears only while the growth
    // window exists; the message itself is still answered with 0.
    if (message == UIMSG_DRAW && g_camp.open) DrawBust();
    if (message != UIMSG_DRAWROW || !g_camp.open) return 0;
    const auto* row = reinterpret_cast<const UIRowRecord*>(argument);
    D3DFont* font = window->GetFont();
    if (!font) return 1;
    const RECT list = window->GetListRect();
    const int32_t column = (list.right - list.left) / 3;
    for (int c = 0; c < 3; ++c) {
        // Three kinds stand in each row, counted from 1: row 0 holds 1 to 3 and row 4 holds 13 to
        // 15. The check below stops rows past that.
        const int kind = row->Row * 3 + c + 1;
        if (kind > 15) break;
        const GemData* gem = BtlThinkGetGem(kind);
        char text[64];
        // Growth holds the level and the progress in one number: 250 gives 250 / 100 + 1 = level 3
        // and a bar filled to 0.5. The short name is copied into a string first because printf
        // needs a terminated text.
        std::snprintf(text, sizeof text, "%s Lv.%d", gem ? std::string(gem->ShortName()).c_str() : "",
                      g_camp.copy.Growth(kind) / 100 + 1);
        // A kind is shown in white when the unit has it socketed in either form, and in grey
        // otherwise.
        const bool socketed = BtlThinkCountSocketed(&g_camp.copy, kind, GEMFORM_COUNTED) > 0 ||
                              BtlThinkCountSocketed(&g_camp.copy, kind, GEMFORM_EFFECT) > 0;
        const int32_t x = list.left + c * column;
        font->SetColor(socketed ? kWhite : BTLMENU_GREY);
        font->Draw(x, row->Rect.top, text, &list);
        DrawBar(x, row->Rect.top + kRowHeight - 4, column - 8,
                static_cast<float>(g_camp.copy.Growth(kind) % 100) / 100.0f, 0xFFFFC040);
    }
    return 1;
}

void FillGrowthPage(UIWindow* window) {
    window->ClearItems();
    // These rows are blank placeholders; GrowthProc paints three gem kinds into each, so five rows
    // cover the fifteen kinds.
    for (int r = 0; r < 5; ++r)
        AddRow(window, UIITEM_NOHIGHLIGHT, " ", kWhite, r);
}

void FillSkillPage(UIWindow* window, const UnitInfo& u) {
    window->ClearItems();
    const RaceData* race = BtlThinkGetRace(u.race);
    for (int type = 1; type <= 5; ++type) {
        // One level per hundred points, starting at 1: an experience of 340 is level 4.
        const int level = u.skillExp[type - 1] / 100 + 1;
        bool shown = false;
        // A skill type gets a row only if the race has at least one skill of that type that is not
        // flagged demanding and whose required level is reached. The first match ends the search,
        // and a missing race leaves the page empty.
        for (int i = 0; race && i < 8 && !shown; ++i) {
            const SkillData* skill = BtlThinkGetSkill(race->skills[i]);
            shown = skill && skill->skillType == type && !(skill->flags & SKILL_DEMANDING) &&
                    level >= skill->requiredLevel;
        }
        if (!shown) continue;
        char text[64];
        std::snprintf(text, sizeof text, "%s  Lv.%1d", BtlThinkSkillTypeName(type), level);
        // The row value is the type, 1 to 5, which DrawPageRow uses to find the matching
        // experience for its bar.
        AddRow(window, UIITEM_NOHIGHLIGHT, text, kWhite, type);
    }
}

// Refills whichever pages are found and skips the others, so it may be called while the screen is
// only partly built.
void RefreshCampWindows() {
    if (!g_camp.open) return;
    if (UIWindow* w = UI_FindWindow(g_camp.status)) FillStatusPage(w, g_camp.copy);
    if (UIWindow* w = UI_FindWindow(g_camp.equipment)) FillEquipmentPage(w, g_camp.copy);
    if (UIWindow* w = UI_FindWindow(g_camp.growth)) FillGrowthPage(w);
    if (UIWindow* w = UI_FindWindow(g_camp.skills)) FillSkillPage(w, g_camp.copy);
}

int32_t GemChoiceProc(UIWindow* window, int message, intptr_t argument, uintptr_t) {
    if (message == UIMSG_CANCEL) return CancelBack(window, nullptr, g_camp.equipment);
    const UIWindowItem* item = DecidedItem(window, message, argument);
    if (!item) return 0;
    // Undoes the packing of OpenGemChoice: the kind is in the low 8 bits and the form above them.
    // The removal row's -1 becomes kind 0 and form 0. Both are copied out here because the item is
    // not to be used once the window is deleted.
    const int32_t kind = item->Value < 0 ? 0 : item->Value & 0xFF;
    const int32_t form = item->Value < 0 ? 0 : item->Value >> 8;
    BtlThinkPutGem(g_camp.unitNumber, g_camp.choiceGroup, g_camp.choiceSlot, kind, form);
    BtlThinkMenuSound(kind ? "se106" : "se107");
    delete window;
    // The gem went into the live unit, so the snapshot is taken again; this also refills the
    // pages.
    BtlThinkShowBust(g_camp.unitNumber);
    if (UIWindow* page = UI_FindWindow(g_camp.equipment)) UI_SetFocus(page);
    return 1;
}

void OpenGemChoice(int group, int slot) {
    // Reads the live unit, not the snapshot, so that the flags and the held gem are current.
    const UnitInfo* unit = BtlThinkFindUnit(g_camp.unitNumber);
    if (!unit) return;
    // A unit that has already acted may not change its gems; the refusal is a sound without a
    // popup.
    if (unit->flags & UNITFLAG_ACTED) {
        BtlThinkMenuSound("se003");
        return;
    }
    const GEMSLOT& held = unit->gems[group].slots[slot];
    std::vector<std::pair<std::string, int32_t>> rows;
    // Removal is offered only when the slot holds something, so the "no gems" popup further down
    // can appear only for an empty slot.
    if (held.kind) rows.emplace_back(kRemoveGem, -1);
    for (int kind = 1; kind <= 15; ++kind) {
        if (BtlThinkItemCount(kind, 0, GEMFORM_COUNTED) <= 0) continue;
        // Choosing the same counted gem again would change nothing, so it is left out.
        if (kind == held.kind && held.form == GEMFORM_COUNTED) continue;
        char text[64];
        std::snprintf(text, sizeof text, "%-16s %3d", GemName(kind).c_str(),
                      BtlThinkItemCount(kind, 0, GEMFORM_COUNTED));
        rows.emplace_back(text, kind);
    }
    // Effect forms are listed by whether they are known, with no stock count, and the form is
    // packed above the kind's 8 bits so both fit in one row value.
    for (int kind = 1; kind < GEMKIND_COUNT; ++kind) {
        if (!BtlThinkGems[kind].known) continue;
        const GemData* gem = BtlThinkGetGem(kind);
        rows.emplace_back(gem ? std::string(gem->EffectName()) : std::string(), kind | (GEMFORM_EFFECT << 8));
    }
    if (rows.empty()) {
        Refuse(kNoGems);
        return;
    }
    BtlThinkMenuSound("se001");
    // Only one chooser may be open; deleting null is harmless when there was none.
    delete UI_FindWindow(g_camp.gemChoice);
    UIWindow* page = UI_FindWindow(g_camp.equipment);
    const RECT at = page ? page->GetOuterRect() : RECT{0, 0, 0, 0};
    UIWindow* choice = UI_CreateWindow(at.left, at.bottom, UI_AUTO, UI_AUTO, kRowHeight, GemChoiceProc, 0, 0);
    if (!choice) return;
    for (const auto& [text, value] : rows)
        AddRow(choice, 0, text.c_str(), kWhite, value);
    g_camp.gemChoice = choice->Handle();
    // Remembered until the decision, because the chooser's row values say which gem but not where
    // it goes.
    g_camp.choiceGroup = group;
    g_camp.choiceSlot = slot;
    BtlThinkAddCampWindow(choice);
    UI_SetFocus(choice);
}

// The gem icon of an equipment slot row, and the bar of a skill type's
// experience toward its next level.
void DrawPageRow(UIWindow* window, const UIRowRecord& row) {
    const UIWindowItem* item = row.Item;
    if (!item || !g_camp.open) return;
    const int x = static_cast<int>(row.Rect.left), y = static_cast<int>(row.Rect.top);
    // The handle tells the pages apart, as they share one procedure. Headings carry -1 and get no
    // icon.
    if (window->Handle() == g_camp.equipment && item->Value >= 0) {
        const GEMSLOT& slot = g_camp.copy.gems[item->Value / 8].slots[item->Value % 8];
        if (slot.kind) BtlThinkDrawGemIcon(slot.form, slot.kind, x, y);
    } else if (window->Handle() == g_camp.skills && item->Value >= 1 && item->Value <= 5) {
        const RECT list = window->GetListRect();
        // The bar sits 4 pixels above the row's lower edge and shows the progress within the
        // level: an experience of 340 fills it to 0.4.
        DrawBar(x, y + kRowHeight - 4, static_cast<int32_t>(list.right - list.left) - 8,
                static_cast<float>(g_camp.copy.skillExp[item->Value - 1] % 100) / 100.0f, 0xFF40C0FF);
    }
}

int32_t PageProc(UIWindow* window, int message, intptr_t argument, uintptr_t) {
    switch (message) {
    case UIMSG_DRAWROW:
        DrawPageRow(window, *reinterpret_cast<const UIRowRecord*>(argument));
        return 0;
    case UIMSG_CANCEL:
        BtlThinkMenuSound("se002");
        BtlThinkCloseCampStatus();
        return 1;
    case UIMSG_PAGEUP:
    case UIMSG_PAGEDOWN:
    case UIMSG_WHEEL:
        // The character changes through the window's own key and wheel
        // messages (BtlThinkOnMessage); the same keys polled here would step
        // a second time. Kept from the rows all the same: they do not scroll.
        return 1;
    case UIMSG_DECIDE: {
        // Decisions count on the equipment page only; the status and skill pages leave them
        // unhandled.
        if (argument < 0 || !(window->Handle() == g_camp.equipment)) return 0;
        const UIWindowItem* item = window->GetItem(static_cast<int32_t>(argument));
        if (!item || item->Value < 0) return 0;
        OpenGemChoice(item->Value / 8, item->Value % 8);
        return 1;
    }
    default:
        return 0;
    }
}

UIWindow* OpenPage(int32_t left, int32_t top, int32_t width, int32_t height, UIWindowProc proc) {
    // Positions are offsets inside the centred 800 by 600 area, so the layout holds at other
    // resolutions.
    const RECT area = Screen800();
    UIWindow* window =
        UI_CreateWindow(area.left + left, area.top + top, width, height, kRowHeight, proc, 0, 0);
    BtlThinkAddCampWindow(window);
    return window;
}

// ---- Equipment work ---------------------------------------------------------------------

void FillEquipList(UIWindow* window) {
    window->ClearItems();
    AddRow(window, UIITEM_HEADING | UIITEM_NOHIGHLIGHT, kEquipTitle, kWhite, -1);
    for (int32_t id = kPartyFirst; id <= kPartyLast; ++id) {
        const int32_t key = PartyKey(id);
        const UnitInfo* unit = key ? BtlThinkFindUnit(key) : nullptr;
        const RaceData* race = BtlThinkGetRace(id);
        // A race is listed only when it has a unit that belongs to the party and race data to name
        // its pieces.
        if (!unit || !unit->IsParty() || !race) continue;
        for (int g = 0; g < GEMGROUP_COUNT; ++g) {
            const SkillData* piece = BtlThinkGetSkill(race->extra[g]);
            char value[32];
            // The weapon group shows its value as attack, the other groups as defence.
            std::snprintf(value, sizeof value, g == GEMGROUP_WEAPON ? kAttack : kDefence,
                          BtlThinkTrunc(unit->gems[g].value));
            std::string text = RaceName(id) + " " + std::string(piece ? piece->Name() : std::string_view()) +
                               " " + value + " ";
            for (int s = 0; s < unit->gems[g].CastCount(); ++s)
                text += SlotText(unit->gems[g].slots[s]);
            // Unit key and gem group share one value: key 3 and group 1 give 13, which
            // EquipListProc splits with / 4 and % 4. The group must therefore stay below 4.
            AddRow(window, 0, text.c_str(), kWhite, key * 4 + g);
        }
    }
}

// Closes the picker before the entries it was opened from and clears both handles. It may be
// called when neither is open.
void CloseWorkChoices() {
    delete UI_FindWindow(g_gemPicker);
    g_gemPicker = {};
    delete UI_FindWindow(g_entries);
    g_entries = {};
}

void WorkDone(int32_t code) {
    // The work code itself is the result the script sees. The list is then refilled, as values and
    // slots may have changed, and gets the focus back.
    SetResult(code);
    CloseWorkChoices();
    if (UIWindow* list = UI_FindWindow(g_service)) {
        FillEquipList(list);
        UI_SetFocus(list);
    }
}

int32_t GemPickerProc(UIWindow* window, int message, intptr_t argument, uintptr_t) {
    if (message == UIMSG_CANCEL) return CancelBack(window, &g_gemPicker, g_entries);
    const UIWindowItem* item = DecidedItem(window, message, argument);
    if (!item || (item->Flags & UIITEM_HEADING)) return 0;
    // The grey test comes first, so the work is not attempted on a gem the player cannot afford.
    // BtlThinkEquipWork performs the work and reports in the same call whether it succeeded.
    if (Greyed(item) || !BtlThinkEquipWork(g_workUnit, g_workCode, g_workGroup, g_workMode, item->Value)) {
        BtlThinkMenuSound("se003");
        return 0;
    }
    BtlThinkMenuSound("se001");
    // This deletes the picker whose procedure is running, so neither the window nor its item may
    // be used afterwards.
    WorkDone(g_workCode);
    return 1;
}

// Runs when the question is answered, after EntriesProc has returned, and so takes the unit, group
// and mode from the globals. An answer of 0 leaves everything as it was.
void MeltAnswer(int answer, uintptr_t) {
    if (!answer) return;
    if (BtlThinkEquipWork(g_workUnit, EQUIPWORK_MELT, g_workGroup, g_workMode, 0)) WorkDone(EQUIPWORK_MELT);
}

void OpenGemPicker(int32_t cost) {
    std::vector<int> held;
    for (int kind = 1; kind <= 15; ++kind)
        if (BtlThinkItemCount(kind, 0, GEMFORM_COUNTED) > 0) held.push_back(kind);
    // With no gem at all a popup replaces the window. If there are some but too few of each, the
    // window opens with those rows grey.
    if (held.empty()) {
        Refuse(kNoGemAtAll);
        return;
    }
    delete UI_FindWindow(g_gemPicker);
    UIWindow* entries = UI_FindWindow(g_entries);
    const RECT at = entries ? entries->GetOuterRect() : RECT{0, 0, 0, 0};
    UIWindow* picker = UI_CreateWindow(at.right, at.top, UI_AUTO, UI_AUTO, kRowHeight, GemPickerProc, 0, 0);
    if (!picker) return;
    char text[96];
    std::snprintf(text, sizeof text, kGemsNeeded, cost);
    AddRow(picker, UIITEM_HEADING | UIITEM_NOHIGHLIGHT, text, kWhite, -1);
    for (int kind : held) {
        const int32_t count = BtlThinkItemCount(kind, 0, GEMFORM_COUNTED);
        std::snprintf(text, sizeof text, "%-16s %3d", GemName(kind).c_str(), count);
        AddGreyable(picker, !BtlThinkGemsAffordable(kind, cost), text, kind);
    }
    // Row 0 is the heading that states the cost, so the selection starts at the first gem.
    picker->SetSelection(1);
    g_gemPicker = picker->Handle();
    BtlThinkAddCampWindow(picker);
    UI_SetFocus(picker);
}

int32_t EntriesProc(UIWindow* window, int message, intptr_t argument, uintptr_t) {
    if (message == UIMSG_CANCEL) return CancelBack(window, &g_entries, g_service);
    const UIWindowItem* item = DecidedItem(window, message, argument);
    if (!item) return 0;
    // Stored before the grey test, because the reason for a refusal is chosen by the code.
    g_workCode = item->Value;
    if (Greyed(item)) {
        const char* why = g_workCode == EQUIPWORK_FORGE  ? kForgeLimit
                          : g_workCode == EQUIPWORK_CAST ? kCastLimit
                          : g_workCode == EQUIPWORK_MELT ? kNothingToMelt
                                                         : kNothingToOpen;
        Refuse(why);
        return 0;
    }
    BtlThinkMenuSound("se001");
    // Melting is paid for with no gem, so it asks for confirmation instead of opening the picker.
    if (g_workCode == EQUIPWORK_MELT) {
        BtlThinkAsk(kMeltQuestion, MeltAnswer, 0);
        return 1;
    }
    OpenGemPicker(BtlThinkEquipWorkCost(BtlThinkFindUnit(g_workUnit), g_workCode, g_workGroup));
    return 1;
}

int32_t EquipListProc(UIWindow* window, int message, intptr_t argument, uintptr_t) {
    if (message == UIMSG_CANCEL) return CancelAll();
    const UIWindowItem* item = DecidedItem(window, message, argument);
    if (!item || item->Value < 0) return 0;
    // Reverses key * 4 + group from FillEquipList; the heading's -1 was turned away above.
    g_workUnit = item->Value / 4;
    g_workGroup = item->Value % 4;
    const UnitInfo* unit = BtlThinkFindUnit(g_workUnit);
    if (!unit) return 0;
    BtlThinkMenuSound("se001");
    // Entries and picker of a piece chosen earlier are closed first, so they cannot act on the new
    // unit and group.
    CloseWorkChoices();
    const RECT at = window->GetOuterRect();
    UIWindow* entries = UI_CreateWindow(at.right, at.top, UI_AUTO, UI_AUTO, kRowHeight, EntriesProc, 0, 0);
    if (!entries) return 1;
    std::vector<int32_t> codes;
    if (g_workMode) {
        // Accessories can be cast and melted but not forged.
        if (g_workGroup != GEMGROUP_ACCESSORY) codes.push_back(EQUIPWORK_FORGE);
        codes.push_back(EQUIPWORK_CAST);
        codes.push_back(EQUIPWORK_MELT);
    } else {
        codes.push_back(EQUIPWORK_OPEN);
    }
    for (int32_t code : codes) {
        const SkillData* skill = BtlThinkGetSkill(code);
        const std::string name(skill ? skill->Name() : std::string_view());
        const std::string help(skill ? skill->Help() : std::string_view());
        // Work that is not possible is still listed, greyed and with its help text, so that
        // EntriesProc can explain the refusal.
        const bool allowed = BtlThinkEquipWorkAllowed(unit, code, g_workGroup, g_workMode);
        AddRow(entries, allowed ? 0 : UIITEM_UNAVAILABLE, name.c_str(), allowed ? kWhite : BTLMENU_GREY, code,
               help.c_str());
    }
    g_entries = entries->Handle();
    BtlThinkAddCampWindow(entries);
    UI_SetFocus(entries);
    return 1;
}

// ---- Spell learning ---------------------------------------------------------------------

struct LEARNROW {
    // A key of the unit map, not a race id.
    int32_t unitNumber;
    int32_t spellId;
};
// The list's row values are indexes into this, so both are rebuilt together in FillLearnList.
std::vector<LEARNROW> g_learnRows;
// The pair the open question is about, kept until LearnAnswer runs.
LEARNROW g_learnAsked{};

std::vector<LEARNROW> LearnRows() {
    std::vector<LEARNROW> rows;
    for (int32_t id = kPartyFirst; id <= kPartyLast; ++id) {
        const int32_t key = PartyKey(id);
        const UnitInfo* unit = key ? BtlThinkFindUnit(key) : nullptr;
        if (!unit || !unit->IsParty()) continue;
        // One row per unit and spell: a spell that two units can learn appears twice.
        for (int32_t spell : BtlThinkLearnableSpells(unit))
            rows.push_back({key, spell});
    }
    return rows;
}

void FillLearnList(UIWindow* window) {
    window->ClearItems();
    g_learnRows = LearnRows();
    AddRow(window, UIITEM_HEADING | UIITEM_NOHIGHLIGHT, kLearnHeader, kWhite, -1);
    for (size_t i = 0; i < g_learnRows.size(); ++i) {
        const UnitInfo* unit = BtlThinkFindUnit(g_learnRows[i].unitNumber);
        const SkillData* spell = BtlThinkGetSkill(g_learnRows[i].spellId);
        // A skipped entry adds no row, so a window row's position may differ from its index here.
        // That is why the index travels in the row value.
        if (!unit || !spell) continue;
        const int32_t held = BtlThinkItemCount(spell->gemKind, 0, GEMFORM_COUNTED);
        char text[160];
        std::snprintf(text, sizeof text, "%-16s    %-20s %-16s %3d/%3d", RaceName(unit->race).c_str(),
                      std::string(spell->Name()).c_str(), GemName(spell->gemKind).c_str(), spell->gemCost,
                      held);
        // Rows short of gems are greyed: with a cost of 5 and 4 held the row is grey, with 5 held
        // it is not.
        AddGreyable(window, held < spell->gemCost, text, static_cast<int32_t>(i));
    }
    window->SetSelection(1);
}

void LearnAnswer(int answer, uintptr_t) {
    if (!answer) return;
    // If the rules layer refuses, the script result and the list stay unchanged.
    if (!BtlThinkLearnSpell(g_learnAsked.unitNumber, g_learnAsked.spellId)) return;
    SetResult(SPELLLEARN_LEARNED);
    if (UIWindow* list = UI_FindWindow(g_service)) {
        // Learning changes what can be learnt and may change the gem counts, so the list is built
        // again.
        FillLearnList(list);
        UI_SetFocus(list);
    }
}

int32_t LearnProc(UIWindow* window, int message, intptr_t argument, uintptr_t) {
    if (message == UIMSG_DRAWROW) {
        const auto* row = reinterpret_cast<const UIRowRecord*>(argument);
        // A row without an item, and the heading with its -1, both end up with no spell and so no
        // icon; the upper bound is checked as well before indexing.
        const int32_t index = row->Item ? row->Item->Value : -1;
        const SkillData* spell = index >= 0 && static_cast<size_t>(index) < g_learnRows.size()
                                     ? BtlThinkGetSkill(g_learnRows[static_cast<size_t>(index)].spellId)
                                     : nullptr;
        // The element's icon in the room left before the spell's name.
        if (spell)
            BtlThinkDrawElementIcon(spell->element, static_cast<int>(row->Rect.left) + 16 * 10,
                                    static_cast<int>(row->Rect.top));
        return 0;
    }
    if (message == UIMSG_CANCEL) return CancelAll();
    const UIWindowItem* item = DecidedItem(window, message, argument);
    if (!item || item->Value < 0 || static_cast<size_t>(item->Value) >= g_learnRows.size()) return 0;
    if (Greyed(item)) {
        Refuse(kShortOfGems);
        return 0;
    }
    // Copied by value, so the question keeps its subject even if g_learnRows is rebuilt before the
    // answer.
    g_learnAsked = g_learnRows[static_cast<size_t>(item->Value)];
    const SkillData* spell = BtlThinkGetSkill(g_learnAsked.spellId);
    if (!spell) return 0;
    BtlThinkMenuSound("se001");
    char question[256];
    std::snprintf(question, sizeof question, kLearnQuestion, GemName(spell->gemKind).c_str(), spell->gemCost,
                  BtlThinkItemCount(spell->gemKind, 0, GEMFORM_COUNTED));
    BtlThinkAsk(question, LearnAnswer, 0);
    return 1;
}

// ---- Item making ------------------------------------------------------------------------

void FillForgeList(UIWindow* window) {
    window->ClearItems();
    AddRow(window, UIITEM_HEADING | UIITEM_NOHIGHLIGHT, kForgeHeader, kWhite, -1);
    for (int32_t id : BtlThinkMakeableItems()) {
        // For makeable items gemCost is printed as the number made and requiredLevel as the number
        // of gems needed, matching the columns of the heading; the names of the two fields suggest
        // otherwise.
        const SkillData* item = BtlThinkGetSkill(id);
        if (!item) continue;
        const int32_t held = BtlThinkItemCount(item->gemKind, 0, GEMFORM_COUNTED);
        // An item with no stock entry counts as 0 held; find is used so that the lookup adds no
        // entry.
        const auto stock = BtlThinkItems.find(id);
        char text[160];
        std::snprintf(text, sizeof text, "%-20s %3d/%3d    %s  %2d/%3d", std::string(item->Name()).c_str(),
                      item->gemCost, stock == BtlThinkItems.end() ? 0 : stock->second,
                      GemName(item->gemKind).c_str(), item->requiredLevel, held);
        AddGreyable(window, held < item->requiredLevel, text, id);
    }
}

int32_t ForgeProc(UIWindow* window, int message, intptr_t argument, uintptr_t) {
    if (message == UIMSG_CANCEL) return CancelAll();
    const UIWindowItem* item = DecidedItem(window, message, argument);
    if (!item || item->Value <= 0) return 0;
    // A greyed row is refused without trying. Otherwise BtlThinkMakeItem does the work, and its
    // failure gets the same popup.
    if (Greyed(item) || !BtlThinkMakeItem(item->Value)) {
        Refuse(kShortOfGems);
        return 0;
    }
    // Making the same item again in a row stays silent.
    if (item->Value != g_lastMade) BtlThinkMenuSound("se071");
    g_lastMade = item->Value;
    SetResult(1);
    // Refilling clears the rows, so the selection is saved and put back to let the player make the
    // same item repeatedly. The item must not be read after the refill; its value was stored
    // above.
    const int32_t selection = window->GetSelection();
    FillForgeList(window);
    window->SetSelection(selection);
    return 1;
}

// A service window with its notice, owning the input.
UIWindow* OpenService(UIWindowProc proc, const char* notice) {
    // Whatever camp windows and work choices are still open go first, so a single service owns the
    // screen. The caller fills the returned list.
    BtlThinkCloseCampWindows();
    CloseWorkChoices();
    const RECT area = Screen800();
    UIWindow* window = UI_CreateWindow(area.left + 40, area.top + 80, UI_AUTO, 400, kRowHeight, proc, 0, 0);
    if (!window) return nullptr;
    g_service = window->Handle();
    BtlThinkAddCampWindow(window);
    if (notice) {
        UIWindow* note = UI_CreateWindow(area.left + 40, area.top + 20, UI_AUTO, UI_AUTO, kRowHeight, nullptr,
                                         0, UIWND_PASSIVE);
        if (note) {
            AddRow(note, UIITEM_NOHIGHLIGHT, notice, kWhite, 0);
            BtlThinkAddCampWindow(note);
        }
    }
    BtlThinkMenuOpen = true;
    // Given after the notice is created, so that the list and not the notice takes the input.
    UI_SetFocus(window);
    return window;
}

} // namespace

// ---- The status screen --------------------------------------------------------------------

UIWindow* BtlThinkOpenCampStatus(int32_t unitNumber) {
    BtlThinkCloseCampWindows();
    if (!BtlThinkFindUnit(unitNumber)) return nullptr;
    // Loaded before the old state is dropped, because BtlThinkForgetCampStatus resets the whole of
    // g_camp; the new texture is stored after that.
    D3DTexture* screen = Sprite_LoadTexture(File_MakePath(PATH_BMP, "bttex07"));
    if (!screen) return nullptr;
    BtlThinkForgetCampStatus();
    g_camp.screen = screen;
    g_camp.open = true;
    // Loads the snapshot and the portrait. The page handles are not set yet, so the pages are
    // filled by the explicit refresh further down.
    BtlThinkShowBust(unitNumber);
    UIWindow* growth = OpenPage(18, 464, 560, 118, GrowthProc);
    UIWindow* status = OpenPage(450, 36, 332, 192, PageProc);
    UIWindow* equipment = OpenPage(450, 288, 332, 116, PageProc);
    UIWindow* skills = OpenPage(622, 464, 160, 118, PageProc);
    // The screen is all or nothing: if one page is missing, every menu is closed again.
    if (!growth || !status || !equipment || !skills) {
        BtlThinkCloseMenus();
        return nullptr;
    }
    // PageProc and DrawPageRow recognise their page by these handles, so they must be set before
    // the pages are used.
    g_camp.growth = growth->Handle();
    g_camp.status = status->Handle();
    g_camp.equipment = equipment->Handle();
    g_camp.skills = skills->Handle();
    RefreshCampWindows();
    // During a battle the panel gives way to the screen; BtlThinkCloseCampStatus turns it back on.
    if (Battle_Get()) {
        Battle_SetPanelMode(0);
        BtlThinkCloseStatusWindow();
    }
    BtlThinkMenuOpen = true;
    BtlThinkHeightWanted = false;
    UI_SetFocus(skills);
    return skills;
}

int BtlThinkShowBust(int32_t unitNumber) {
    UnitInfo copy;
    // Read into a local first, so an unknown unit leaves the snapshot and the portrait as they
    // were.
    if (!BtlThinkGetUnitInfo(unitNumber, &copy)) return 0;
    g_camp.copy = copy;
    g_camp.unitNumber = unitNumber;
    Release(g_camp.bust);
    char name[32];
    // The portrait's name comes from the race, padded to two digits: race 3 loads "bust03".
    std::snprintf(name, sizeof name, "bust%02d", copy.race);
    g_camp.bust = Sprite_LoadTexture(File_MakePath(PATH_BMP, name));
    RefreshCampWindows();
    return 1;
}

const UnitInfo* BtlThinkStatusCopy() {
    // Points at the snapshot itself, so its contents change with the next BtlThinkShowBust. Null
    // while the screen is closed.
    return g_camp.open ? &g_camp.copy : nullptr;
}

void BtlThinkForgetCampStatus() {
    // The textures are released before the reset, which would otherwise overwrite the last
    // pointers to them.
    Release(g_camp.bust);
    Release(g_camp.screen);
    g_camp = CAMPSTATUS{};
}

bool BtlThinkCloseCampStatus() {
    if (!g_camp.open) {
        // With no status screen open this closes a running service instead; false means there was
        // nothing to close.
        if (!UI_FindWindow(g_service)) return false;
        BtlThinkCloseMenus();
        return true;
    }
    BtlThinkCloseMenus();
    // Undoes what opening the screen changed in a battle: the panel mode and the height flag.
    if (Battle_Get()) {
        Battle_SetPanelMode(1);
        Battle_InputRefresh();
        BtlThinkHeightWanted = true;
    }
    return true;
}

void BtlThinkCycleCampStatus(int step) {
    if (!g_camp.open) return;
    int32_t race = g_camp.copy.race;
    // Walks the race ids in a ring, one per try and by the sign of `step` alone: forward from 20
    // come 21, then 1. After 21 tries the walk is back at the starting race, so it ends even if no
    // other unit qualifies.
    for (int tries = 0; tries < kCycleLast; ++tries) {
        race += step < 0 ? -1 : 1;
        if (race < 1) race = kCycleLast;
        if (race > kCycleLast) race = 1;
        const int32_t key = PartyKey(race);
        const UnitInfo* unit = key ? BtlThinkFindUnit(key) : nullptr;
        if (unit && unit->IsPresent() && unit->IsPlayerControlled()) {
            // An open gem chooser refers to a slot of the unit being left, so it is closed before
            // the switch.
            delete UI_FindWindow(g_camp.gemChoice);
            BtlThinkShowBust(key);
            return;
        }
    }
}

// ---- The services -------------------------------------------------------------------------

UIWindow* BtlThinkOpenEquipWorkMenu(int mode) {
    // Stored before the window opens, since the entries offered for a piece depend on it.
    g_workMode = mode;
    UIWindow* window = OpenService(EquipListProc, nullptr);
    if (window) {
        FillEquipList(window);
        window->SetSelection(1);
    }
    return window;
}

UIWindow* BtlThinkOpenSpellLearnMenu() {
    // Checked before OpenService, so that with nothing to learn the windows already open are left
    // alone. Each way out sets its own result for the script.
    if (LearnRows().empty()) {
        SetResult(SPELLLEARN_NOTHING);
        return nullptr;
    }
    UIWindow* window = OpenService(LearnProc, kLearnNotice);
    if (!window) {
        SetResult(SPELLLEARN_NO_WINDOW);
        return nullptr;
    }
    FillLearnList(window);
    SetResult(SPELLLEARN_OPEN);
    return window;
}

UIWindow* BtlThinkOpenItemForgeMenu() {
    // Returns null both when there is nothing to make and when no window could be created; the
    // script result is not set here but by ForgeProc after an item is made.
    if (BtlThinkMakeableItems().empty()) return nullptr;
    UIWindow* window = OpenService(ForgeProc, kForgeNotice);
    if (!window) return nullptr;
    FillForgeList(window);
    window->SetSelection(1);
    return window;
}
