/*
 * Draws the small pieces the rules layer puts over the game and keeps one slot for a pop-up, which
 * is either a notice or a skill's caption. Opening either one closes what held the slot, so two
 * never overlap, and the caption's window procedure deletes its own window when its time is up.
 * Icons are found in two steps: a cell function turns a number into a sheet position, then a
 * shared routine cuts it out. Menus register screen regions, and a call per frame tests them
 * against the mouse, counts down and opens the balloon. Pop-up, caption, regions and balloon live
 * in file-wide variables, so everything here works on one shared state.
 */
#include "battle/units/Presentation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "battle/units/Party.h"
#include "battle/units/RulesData.h"
#include "battle/units/RulesTables.h"
#include "engine/app/App.h"
#include "engine/app/Cursor.h"
#include "engine/core/Clock.h"
#include "engine/core/Options.h"
#include "engine/graphics/D3DFont.h"
#include "engine/graphics/D3DTexture.h"
#include "script/AdventureFrame.h"
#include "sprite/BalloonHelp.h"
#include "sprite/BillboardTexture.h"
#include "sprite/SpriteCommon.h"

bool BtlThinkMenuOpen = false;

namespace {

// A handle and not a pointer, because the window can be deleted elsewhere; the lookup then yields
// null instead of a stale address.
UIWindowHandle g_popup;

// ---- The pop-up slot ----------------------------------------------------------------

void TakePopupSlot(UIWindow* window) {
    // Both openers have closed the old pop-up by now, so this finds an empty slot; it keeps the
    // rule of one pop-up if a caller did not.
    BtlThinkClosePopup();
    g_popup = window ? window->Handle() : UIWindowHandle{};
}

// ---- The caption ----------------------------------------------------------------------

enum class CaptionIcon { None, Element, Type };

// One record is enough, since the slot holds a single caption at a time. It is filled before the
// window can draw its row.
struct CaptionState {
    double openedAt = 0;
    CaptionIcon icon = CaptionIcon::None;
    int value = 0;
} g_caption;

// Handles expiry at draw time: once the two seconds have passed, the window goes away without any
// outside timer. The slot is emptied only if it still names this window, so a newer pop-up is not
// forgotten. After the delete the procedure must return at once, as the window no longer exists.
int32_t CaptionProc(UIWindow* window, int message, intptr_t argument, uintptr_t) {
    if (message == UIMSG_DRAW && Clock_GetSeconds() - g_caption.openedAt >= BTLTHINK_CAPTION_SECONDS) {
        if (window->Handle() == g_popup) g_popup = {};
        delete window;
        return 1;
    }
    if (message == UIMSG_DRAWROW && g_caption.icon != CaptionIcon::None) {
        const auto* row = reinterpret_cast<const UIRowRecord*>(argument);
        const int x = row->Rect.left;
        // Centres the icon in the row's height: a row from 100 to 130 gives 100 + (30 - 24) / 2 =
        // 103.
        const int y = row->Rect.top + (row->Rect.bottom - row->Rect.top - BTLTHINK_ICON_SIZE) / 2;
        if (g_caption.icon == CaptionIcon::Element)
            BtlThinkDrawElementIcon(g_caption.value, x, y);
        else
            BtlThinkDrawTypeIcon(g_caption.value, x, y);
    }
    return 0;
}

// ---- Icons ------------------------------------------------------------------------------

void DrawIcon(bool known, int left, int top, int x, int y) {
    // The sheet is null while the rules layer is not started or the texture is missing; the icon
    // is then left out, as for an unknown number.
    BillboardTexture* icons = BtlThinkBattleTexture(BTLTHINK_BTTEX08);
    D3DTexture* sheet = icons ? icons->GetFull() : nullptr;
    if (!known || !sheet) return;
    const RECT dest{x, y, x + BTLTHINK_ICON_SIZE, y + BTLTHINK_ICON_SIZE};
    const RECT source{left, top, left + BTLTHINK_ICON_SIZE, top + BTLTHINK_ICON_SIZE};
    sheet->DrawRectI(&dest, &source, 0xFFFFFFFF);
}

// ---- Help regions and the balloon ---------------------------------------------------------

struct Region {
    BTLTHINKHELPREGION shown;
    uint32_t id;
};
// Kept in the order of registration, which decides which of two overlapping regions is hit.
std::vector<Region> g_regions;
// Ids count up from 1, so 0 can mean no region, and a region registered again gets a new id and a
// fresh countdown.
uint32_t g_nextRegionId = 1;
uint32_t g_hovered = 0; // 0: none
int32_t g_countdown = 0;
BalloonHelp* g_balloon = nullptr;

// The first hit wins. A region whose window has died is passed over, while one registered without
// a window (serial 0) stays active. Right and bottom edges are outside, so adjoining regions do
// not share a pixel. The pointer leads into the vector and holds only until regions are added or
// removed.
const Region* RegionAtCursor() {
    const POINT p = Sprite_CursorClientPoint();
    for (const Region& r : g_regions) {
        if (r.shown.window.Serial && !UI_IsWindowAlive(r.shown.window)) continue;
        const RECT& rc = r.shown.rect;
        if (p.x >= rc.left && p.x < rc.right && p.y >= rc.top && p.y < rc.bottom) return &r;
    }
    return nullptr;
}

} // namespace

UIWindow* BtlThinkPopupWindow() {
    return g_popup.Serial ? UI_FindWindow(g_popup) : nullptr;
}

// The order matters: the slot is emptied before the delete, the remembered focus is read while the
// window still exists, and the focus goes back only after it is gone. If the remembered window has
// closed meanwhile, the focus is left alone.
void BtlThinkClosePopup() {
    UIWindow* popup = BtlThinkPopupWindow();
    g_popup = {};
    if (!popup) return;
    // A notice remembers the window that had the focus (a caption none).
    const UIWindowHandle back{static_cast<uint32_t>(popup->GetUserValue())};
    delete popup;
    if (UIWindow* focus = back.Serial ? UI_FindWindow(back) : nullptr) UI_SetFocus(focus);
}

UIWindow* BtlThinkShowPopup(const char* text) {
    // Closing first gives the focus back to the window below, so the new notice remembers that one
    // and not the notice about to vanish.
    BtlThinkClosePopup();
    UIWindow* window = OpenNoticeWindow(UI_AUTO, UI_AUTO, text ? text : "", 1, nullptr);
    TakePopupSlot(window);
    return window;
}

void BtlThinkShowSkillCaption(int32_t unitNumber, int32_t skillId) {
    // Comes before the early returns, so a combo slows the game even when the skill is unknown or
    // its name is hidden.
    if (ComboSlowMotion && BtlThinkCombos.count(unitNumber)) SpeedFactor = BTLTHINK_COMBO_SPEED;
    const SkillData* skill = BtlThinkGetSkill(skillId);
    if (!skill) return;
    const std::string name(skill->Name());
    if (!name.empty() && name[0] == '*') return;
    BtlThinkClosePopup();
    g_caption = CaptionState{};
    // The element goes before the type, so a skill with both shows its element. Types 0, 1 and 5
    // get no icon and no indent.
    if (skill->element != 0) {
        g_caption.icon = CaptionIcon::Element;
        g_caption.value = skill->element;
    } else if (skill->skillType != 0 && skill->skillType != 1 && skill->skillType != 5) {
        g_caption.icon = CaptionIcon::Type;
        g_caption.value = skill->skillType;
    }
    // Three spaces leave room for the icon.
    const std::string text = g_caption.icon == CaptionIcon::None ? name : "   " + name;
    UIWindow* window = UI_CreateWindow(UI_AUTO, ScreenHeight / 8, UI_AUTO, UI_AUTO, BTLTHINK_ICON_SIZE,
                                       CaptionProc, 0, UIWND_PASSIVE);
    if (!window) return;
    UIWindowItem item;
    item.Init(UIITEM_NOHIGHLIGHT, text.c_str());
    window->AddItem(item);
    // Must be set before the first draw: with the 0 from the reset, the caption would count as
    // expired as soon as the clock is past two seconds.
    g_caption.openedAt = Clock_GetSeconds();
    TakePopupSlot(window);
}

// ---- Icons ------------------------------------------------------------------------------

bool BtlThinkGemIconCell(int form, int kind, int* left, int* top) {
    int column = 0, y = 0;
    if (kind >= 1 && kind <= 15) {
        column = (kind - 1) % 8;
        y = (kind - 1) / 8 * 48 + (form ? 24 : 0);
    } else if (kind >= 16 && kind <= 21) {
        column = (kind - 16) % 8;
        y = (kind - 16) / 8 * 48 + 96;
    } else {
        return false;
    }
    *left = column * BTLTHINK_ICON_SIZE;
    *top = y;
    return true;
}

// The five cells lie side by side from left 72 to 168; element 3 is at 48 + 72 = 120.
bool BtlThinkElementIconCell(int element, int* left, int* top) {
    if (element < 1 || element > 5) return false;
    *left = 48 + 24 * element;
    *top = 120;
    return true;
}

// Same columns as the elements, one row of 24 pixels lower.
bool BtlThinkTypeIconCell(int type, int* left, int* top) {
    if (type < 1 || type > 5) return false;
    *left = 48 + 24 * type;
    *top = 144;
    return true;
}

void BtlThinkDrawGemIcon(int form, int kind, int x, int y) {
    int left = 0, top = 0;
    const bool known = BtlThinkGemIconCell(form, kind, &left, &top);
    DrawIcon(known, left, top, x, y);
}

void BtlThinkDrawElementIcon(int element, int x, int y) {
    int left = 0, top = 0;
    const bool known = BtlThinkElementIconCell(element, &left, &top);
    DrawIcon(known, left, top, x, y);
}

void BtlThinkDrawTypeIcon(int type, int x, int y) {
    int left = 0, top = 0;
    const bool known = BtlThinkTypeIconCell(type, &left, &top);
    DrawIcon(known, left, top, x, y);
}

// ---- Texts -------------------------------------------------------------------------------

void BtlThinkDrawShadowText(int x, D3DFont* font, int y, D3DCOLOR colour, const char* format, ...) {
    if (!font || !format) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The shadow has to be drawn first so that the coloured text covers it. Text beyond 1023 bytes
    // is cut off, and the font keeps the last colour.
    font->SetColor(0xFF000000);
    font->Draw(x + 1, y + 2, text, nullptr);
    font->SetColor(colour);
    font->Draw(x, y, text, nullptr);
}

// Examples: -0.5 gives "+50%", 0.25 gives "-25%", exactly 1 gives "-100%", and 1.5 gives "50%"
// with the absorb word. NaN has to be caught in the first test, because it fails every comparison
// and would end up in the last branch.
std::string BtlThinkRateText(float value, D3DCOLOR* colour) {
    char text[32];
    D3DCOLOR c = 0xFFFFFFFF;
    if (value == 0 || std::isnan(value)) { // NaN reads as no resistance
        std::snprintf(text, sizeof text, "-----");
    } else if (value < 0) {
        std::snprintf(text, sizeof text, "+%d%%", BtlThinkTrunc(-100.0f * value));
        c = 0xFF00FFFF;
    } else if (value <= 1) {
        std::snprintf(text, sizeof text, "-%d%%", BtlThinkTrunc(100.0f * value));
        c = 0xFFFF0000;
    } else {
        // "%d%%" and "absorbs"
        std::snprintf(text, sizeof text, "%d%%\xCE\xFC\xCA\xD5", BtlThinkTrunc(100.0f * (value - 1.0f)));
        c = 0xFF00FF00;
    }
    if (colour) *colour = c;
    return text;
}

void BtlThinkShowRatePopup(int x, int y, D3DFont* font, float value) {
    D3DCOLOR colour = 0;
    const std::string text = BtlThinkRateText(value, &colour);
    // The text itself contains percent signs, so it goes in as an argument and not as the format.
    BtlThinkDrawShadowText(x, font, y, colour, "%s", text.c_str());
}

// Nothing is scaled: each piece is cut at the size it is drawn. With a side picture 16 pixels
// wide, a is 8, so the left edge comes from column 0 and the right edge from column 8. A missing
// picture gives thickness 0 and its pieces are skipped. The four corners are not covered.
void BtlThinkDrawHelpFrame(UIWindow* window, const RECT& box) {
    if (!window) return;
    const auto piece = [](D3DTexture* t, int x, int y, int w, int h, int sx, int sy) {
        if (!t || w <= 0 || h <= 0) return;
        const RECT dest{x, y, x + w, y + h};
        const RECT source{sx, sy, sx + w, sy + h};
        t->DrawRectI(&dest, &source, 0xFFFFFFFF);
    };
    D3DTexture* const* f = window->FrameImages;
    // Edge pictures hold both edges side by side (left | right, top / bottom).
    const int a = f[1] ? static_cast<int>(f[1]->ImageWidth) / 2 : 0;
    const int b = f[2] ? static_cast<int>(f[2]->ImageHeight) / 2 : 0;
    const int w = box.right - box.left, h = box.bottom - box.top;
    piece(f[1], box.left - a, box.top, a, h, 0, 0);
    piece(f[1], box.right, box.top, a, h, a, 0);
    piece(f[2], box.left, box.top - b, w, b, 0, 0);
    piece(f[2], box.left, box.bottom, w, b, 0, b);
}

// ---- Help regions and the balloon ----------------------------------------------------------

void BtlThinkAddHelpRegion(int32_t top, UIWindow* window, int32_t left, int32_t width, int32_t height,
                           int32_t value, const char* text) {
    Region r;
    r.shown.rect = RECT{left, top, left + width, top + height};
    r.shown.window = window ? window->Handle() : UIWindowHandle{};
    r.shown.value = value;
    r.shown.text = text ? text : "";
    r.id = g_nextRegionId++;
    g_regions.push_back(std::move(r));
}

void BtlThinkClearHelpRegions() {
    // An open balloon is not closed here; the next update that gets past its menu and pop-up
    // checks does it.
    g_regions.clear();
    g_hovered = 0;
}

void BtlThinkRemoveWindowRegions(UIWindow* window) {
    if (!window) return;
    const UIWindowHandle handle = window->Handle();
    std::erase_if(g_regions, [handle](const Region& r) { return r.shown.window == handle; });
}

const BTLTHINKHELPREGION* BtlThinkRegionAtCursor() {
    const Region* r = RegionAtCursor();
    return r ? &r->shown : nullptr;
}

int BtlThinkClickHelpRegion() {
    const Region* r = RegionAtCursor();
    UIWindow* window = r ? UI_FindWindow(r->shown.window) : nullptr;
    if (!window || !window->Callback) return 0;
    // The callback may change the region list, so the region is not touched again after this call.
    window->Callback(window, UIMSG_DECIDE, r->shown.value, window->GetUserValue());
    return 1;
}

// The balloon can be deleted elsewhere, so its address is looked up in the list of live ones,
// without being dereferenced, and forgotten when absent. The close function relies on this to
// avoid a second delete.
const BalloonHelp* BtlThinkBalloon() {
    if (!g_balloon) return nullptr;
    const auto& list = UI_BalloonList();
    if (std::find(list.begin(), list.end(), g_balloon) == list.end()) g_balloon = nullptr;
    return g_balloon;
}

void BtlThinkCloseBalloon() {
    if (BtlThinkBalloon()) delete g_balloon;
    g_balloon = nullptr;
}

int32_t BtlThinkBalloonCountdown() {
    return g_countdown;
}

void BtlThinkUpdateBalloon(double elapsedSeconds) {
    // While a pop-up shows, cursor, countdown and open balloon all stay as they are.
    if (!BtlThinkMenuOpen || BtlThinkPopupWindow()) return;
    const Region* r = RegionAtCursor();
    if (!r) {
        Cursor_SetShape(1);
        BtlThinkCloseBalloon();
        return;
    }
    Cursor_SetShape(2);
    // Entering a region only starts the countdown; this frame's time is not counted. With a
    // balloon time of 500 and steps of 16 ms, the balloon opens on the 32nd update after this one
    // (31 x 16 = 496 is too short).
    if (r->id != g_hovered) {
        BtlThinkCloseBalloon();
        g_hovered = r->id;
        g_countdown = BaloonTime;
        return;
    }
    // Whole milliseconds only, so 16.7 counts as 16. The cap keeps a huge time within the
    // integer's range, and negative times count as 0.
    const int32_t step =
        elapsedSeconds > 0 ? static_cast<int32_t>(std::min(elapsedSeconds * 1000.0, double{INT32_MAX})) : 0;
    g_countdown = std::max(0, g_countdown - step);
    if (g_countdown == 0 && BaloonEnable && !BtlThinkBalloon()) {
        const RECT& rc = r->shown.rect;
        g_balloon =
            UI_CreateBalloon((rc.left + rc.right) / 2, rc.top, nullptr, r->shown.text.c_str(), nullptr);
    }
}
