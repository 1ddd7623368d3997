/*
 * Keeps each unit's pending action-point cost in step with the commands the player has entered,
 * and draws those commands and the selected cell's height over the battle. Every pass starts from
 * zero: costs and acted flags are cleared, then rebuilt from the input control's commands, so
 * nothing piles up between frames. The drawing pass turns each command into a row with the mark of
 * the unit's race and a line of text. Marks and the list font are made at first use and kept until
 * they are released together. Both can be destroyed elsewhere, so they are looked up again before
 * use.
 */
#include "battle/units/ReservedList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "battle/core/Battle.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/BattleInput.h"
#include "battle/units/Evaluate.h"
#include "battle/units/ActionTables.h"
#include "battle/units/Party.h"
#include "battle/units/Presentation.h"
#include "battle/units/RulesData.h"
#include "battle/units/RulesTables.h"
#include "engine/app/App.h"
#include "engine/core/Random.h"
#include "engine/graphics/D3DFont.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/FontRecords.h"
#include "sprite/BillboardTexture.h"
#include "sprite/SpriteAnime.h"

BTLTHINKPANELCELL BtlThinkPanelCell;
bool BtlThinkHeightWanted = false;

namespace {

// The skill whose name stands for a move in the list.
constexpr int32_t kMoveSkill = 900;
// Only races 0 to 21 get a row in the list.
constexpr int32_t kMarkRaces = 22;
constexpr int kListTop = 32;
constexpr int kRowStep = 48;
constexpr int kMarkX = 32;
constexpr int kTextX = 68;
constexpr int kTextRise = 20;
constexpr int kDigitWidth = 40;
constexpr int kDigitHeight = 64;

// By race; the handles tell when the player's list lost an instance.
std::map<int32_t, SpriteAnimeHandle> g_marks;
D3DFont* g_listFont = nullptr;

// A device shut-down may have taken every font away.
void ForgetLostFont() {
    // Compares addresses only, so a font that is already gone is never touched. Without this check
    // the list would draw with a dead font or release it twice.
    const auto& fonts = D3D_FontList();
    if (g_listFont && std::find(fonts.begin(), fonts.end(), g_listFont) == fonts.end()) g_listFont = nullptr;
}

D3DFont* ListFont() {
    ForgetLostFont();
    if (!g_listFont) {
        LOGFONTA face = WindowFont;
        face.lfHeight = 20;
        // A failed creation may leave a partly made font, which is released here. The shadow text
        // routine draws nothing for a null font.
        if (FAILED(D3D_CreateFont(&g_listFont, &face, 256))) SafeRelease_D3DFont(g_listFont);
    }
    return g_listFont;
}

// Each time the mark's animation ends it goes on as a variant drawn at random.
int32_t OnMarkEnd(SpriteAnime* mark, int32_t, uintptr_t picture) {
    // Of the values 0 to 7, 0 gives the "b" animation, 1 gives "c" and the other six give "a", so
    // the mark mostly repeats its plain variant. If the file lacks the name, the mark keeps its
    // current animation.
    const std::string name = BtlThinkMarkAnimeName(static_cast<int32_t>(picture), Rand_Below(8));
    const int32_t start = mark->Data ? mark->Data->FindAnime(name.c_str()) : -1;
    if (start >= 0) {
        mark->Name = name;
        mark->OperationStart = start;
    }
    return 1;
}

// Reuses the race's mark while it lives; otherwise makes one, and the new handle replaces a stale
// one. An unknown race falls back to picture 0. When loading or playing fails nothing is stored,
// so the next draw tries again.
SpriteAnime* MarkOf(int32_t race) {
    if (SpriteAnime* mark = BtlThinkMark(race)) return mark;
    const RaceInfo* info = BtRace_Find(race);
    const int32_t picture = info ? info->picture : 0;
    auto* mark = new SpriteAnime();
    if (!mark->Load("mark.kga") ||
        !mark->Play(BtlThinkMarkAnimeName(picture, -1).c_str(), SPRITEANIME_PLAY, 0)) {
        SpriteAnime_Delete(mark);
        return nullptr;
    }
    mark->SetVisible(false);
    // The picture number travels as the callback's argument, so the next variant can be named
    // without looking up the race.
    mark->SetEndCallback(OnMarkEnd, static_cast<uintptr_t>(picture));
    g_marks[race] = mark->Handle();
    return mark;
}

void HideMarks() {
    for (const auto& [race, handle] : g_marks)
        if (SpriteAnime* mark = SpriteAnime_Find(handle)) mark->SetVisible(false);
}

// The action-point cost of the action for the unit (its skill level lowers it).
int32_t ActionCost(int32_t unitNumber, const SkillData* action) {
    // The unit's own version of the skill comes first; the table's cost serves when the unit does
    // not have the skill.
    if (!action) return 0;
    SkillData own;
    return BtlThinkGetUnitSkill(&own, unitNumber, action->id) ? own.apCost : action->apCost;
}

void DrawList(const std::vector<RESERVEDCOMMAND>& commands) {
    // Hiding everything first keeps the mark of a race that has lost its row from staying on
    // screen.
    HideMarks();
    int y = kListTop;
    for (const RESERVEDCOMMAND& command : commands) {
        const UnitInfo* unit = BtlThinkFindUnit(command.unitNumber);
        // Skipped commands do not advance y, so the list has no gaps. Rows start at 32, 80, 128
        // and so on, with the text 20 pixels higher.
        if (!unit || unit->race < 0 || unit->race >= kMarkRaces) continue;
        if (!command.moveReserved && command.actions.empty()) continue;
        // Units of one race share a single mark, so it is moved and drawn at once for each row. A
        // row without a mark still gets its text.
        if (SpriteAnime* mark = MarkOf(unit->race)) {
            mark->SetPosition(kMarkX, y);
            mark->SetVisible(true);
            mark->Draw();
        }
        const std::string text =
            BtlThinkReservedText(command.moveReserved, command.moveFirst, command.actions);
        BtlThinkDrawShadowText(kTextX, ListFont(), y - kTextRise, 0xFFFFFFFF, "%s", text.c_str());
        y += kRowStep;
    }
}

} // namespace

std::string BtlThinkReservedText(bool move, bool moveFirst, const std::vector<const SkillData*>& actions) {
    std::vector<std::string> parts;
    const SkillData* moveSkill = BtlThinkGetSkill(kMoveSkill);
    const std::string moveName = moveSkill ? std::string(moveSkill->Name()) : std::string();
    if (move && moveFirst) parts.push_back(moveName);
    for (const SkillData* action : actions)
        if (action) parts.emplace_back(action->Name());
    if (move && !moveFirst) parts.push_back(moveName);
    std::string text;
    // The arrow goes before every part but the first: a move first with actions A and B reads as
    // the move's name, " ->A" and " ->B".
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) text += " \xA1\xFA"; // " ->" in the game's code page
        text += parts[i];
    }
    return text;
}

// Picture 3 gives "03A" for variant -1, "03b" for 0, "03c" for 1 and "03a" for 5. Only the last
// letter is replaced, and the buffer has room for any 32-bit number.
std::string BtlThinkMarkAnimeName(int32_t picture, int variant) {
    char name[16];
    std::snprintf(name, sizeof name, "%02dA", picture);
    std::string out = name;
    if (variant >= 0) out.back() = variant == 0 ? 'b' : variant == 1 ? 'c' : 'a';
    return out;
}

void BtlThinkReleaseMarks() {
    for (const auto& [race, handle] : g_marks)
        SpriteAnime_Delete(SpriteAnime_Find(handle));
    g_marks.clear();
    // Must come before the release, since the pointer may name a font that a device shut-down has
    // already taken.
    ForgetLostFont();
    SafeRelease_D3DFont(g_listFont);
}

// Also null when a mark was made but its instance has since been deleted.
SpriteAnime* BtlThinkMark(int32_t raceId) {
    auto found = g_marks.find(raceId);
    return found == g_marks.end() ? nullptr : SpriteAnime_Find(found->second);
}

// The acted flag is cleared on every unit and set again only for reserved commands, so a value set
// elsewhere does not survive this call.
int BtlThinkShowReservedCommands(int draw) {
    for (auto& [key, unit] : BtlThinkUnits) {
        unit.actionCost = 0;
        unit.flags &= ~UNITFLAG_ACTED;
    }
    // The command being entered first, then the reserved ones in play order.
    std::vector<RESERVEDCOMMAND> commands(1);
    // With no command being entered the placeholder is dropped and the reserved ones start at
    // index 0, otherwise at 1.
    if (!Battle_InputEntering(&commands[0])) commands.clear();
    const size_t firstReserved = commands.size();
    std::vector<RESERVEDCOMMAND> reserved;
    Battle_InputSetTarget(&reserved);
    commands.insert(commands.end(), reserved.begin(), reserved.end());
    for (size_t i = 0; i < commands.size(); ++i) {
        UnitInfo* unit = BtlThinkFindUnit(commands[i].unitNumber);
        if (!unit) continue;
        // The command being entered adds to the cost but does not mark its unit. A unit with
        // reserved actions costing 2 and an entry costing 3 holds 5.
        if (i >= firstReserved) unit->flags |= UNITFLAG_ACTED;
        for (const SkillData* action : commands[i].actions)
            unit->actionCost += ActionCost(commands[i].unitNumber, action);
    }
    if (draw && !BtlThinkMenuOpen)
        DrawList(commands);
    else
        HideMarks();
    return 1;
}

void BtlThinkRefreshReserved() {
    // Besides updating costs and flags this hides the marks, until the next drawing pass shows
    // them again.
    BtlThinkShowReservedCommands(0);
}

std::string BtlThinkCellHeightText() {
    if (!BtlThinkHeightWanted || !BtlThinkPanelCell.stored) return {};
    BATTLESYSTEM* battle = Battle_Get();
    const GRIDCELL* cell = battle ? battle->grid.GetCell(BtlThinkPanelCell.x, BtlThinkPanelCell.z) : nullptr;
    if (!cell) return {};
    // The sign is dropped, so level -1.5 reads "15"; the drawing code relies on getting nothing
    // but digits and a point.
    const float tenths = std::fabs(cell->effective.level * 10.0f);
    // Keeps the conversion to an integer below within range; such heights show nothing.
    if (!std::isfinite(tenths) || tenths > 1e6f) return {};
    const int32_t whole = static_cast<int32_t>(tenths);
    // Cut off, not rounded: 2.57 shows as "2.5", and a value just above 2 as "2.0".
    const int32_t decimal = static_cast<int32_t>((tenths - static_cast<float>(whole)) * 10.0f);
    char text[32];
    if (tenths == static_cast<float>(whole))
        std::snprintf(text, sizeof text, "%d", whole);
    else
        std::snprintf(text, sizeof text, "%d.%d", whole, decimal);
    return text;
}

void BtlThinkDrawCellHeight() {
    const std::string text = BtlThinkCellHeightText();
    BillboardTexture* sheet = BtlThinkBattleTexture(BTLTHINK_BTST01);
    D3DTexture* digits = sheet ? sheet->GetFull() : nullptr;
    if (text.empty() || !digits) return;
    // Right-aligned near the lower right corner of the 800 x 600 layout; the
    // point is narrower than a digit and drawn as text.
    constexpr int kPointWidth = 16;
    int width = 0;
    for (char c : text)
        width += c == '.' ? kPointWidth : kDigitWidth;
    // At 800 x 600, "25" is 80 wide and starts at 696, while "2.5" is 96 wide and starts at 680;
    // the top is at 512.
    int x = ScreenWidth - 24 - width;
    const int y = ScreenHeight - 24 - kDigitHeight;
    for (char c : text) {
        if (c == '.') {
            BtlThinkDrawShadowText(x + 2, ListFont(), y + kDigitHeight - 24, 0xFFFFFFFF, ".");
            x += kPointWidth;
            continue;
        }
        const int n = c - '0';
        // The sheet holds digits 0-4 in its upper row and 5-9 below: 7 is column 2, row 1, so its
        // cell starts at (80, 64).
        const RECT source{(n % 5) * kDigitWidth, (n / 5) * kDigitHeight, (n % 5 + 1) * kDigitWidth,
                          (n / 5 + 1) * kDigitHeight};
        const RECT dest{x, y, x + kDigitWidth, y + kDigitHeight};
        digits->DrawRectI(&dest, &source, 0xFFFFFFFF);
        x += kDigitWidth;
    }
}

void BtlThinkDrawOverlay() {
    // The height does not depend on the menu flag, while the list is hidden when a menu is open.
    // The second call also refreshes the costs each time the overlay is drawn.
    BtlThinkDrawCellHeight();
    BtlThinkShowReservedCommands(1);
}
