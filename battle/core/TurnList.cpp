/*
 * Keeps the battle's live units in turn order and draws them as a column near the right edge of
 * the screen. Refresh matches the entries to the live units, rereads their info records, sorts
 * them and then places them, in that order. Draw and HitTest work from the positions and the shown
 * count that Place left behind. SetOrderMarks only writes numbers into the entries, so Sort and
 * Place must run after it before the order of the column and the unnumbered flags follow. Draw
 * gathers quads into three lists, one for each blend mode, and lays the unit sprites over them.
 */
#include "battle/core/TurnList.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "battle/core/BattleObjects.h"
#include "battle/core/BattleRecords.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/UnitRecords.h"
#include "engine/app/App.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/RenderStateGuards.h"
#include "engine/graphics/ScreenQuad.h"
#include "sprite/BillboardTexture.h"

namespace {

constexpr int kSheetTextEntry = 7;
// Below this share of its full value an MP or charge gauge takes the low look; the HP gauge asks
// the unit instead.
constexpr float kLowRatio = 0.2f;
constexpr D3DCOLOR kWhite = 0xFFFFFFFF;
constexpr D3DCOLOR kSelectedColour = 0xFFC0C0C0;
// Indexed by gauge, as in Draw: HP, MP, charge.
constexpr D3DCOLOR kGaugeColour[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFF80FF80};
constexpr D3DCOLOR kLowGaugeColour[3] = {0xFFFF8050, 0xFFFF8050, 0xFFFF7D50};

// Indexed by frame kind, which Place takes from the unit's allegiance.
constexpr D3DCOLOR kFrameColour[7] = {0xFFC8C8C8, 0xFF8080FF, 0xFF80FF80, 0xFFE680E6,
                                      0xFFFF8080, 0xFFFF8080, 0xFFFFFF80};
constexpr D3DCOLOR kHoverColour[7] = {0xFFDCDCDC, 0xFFD0D0FF, 0xFFD0FFD0, 0xFFE6D0E6,
                                      0xFFFFD0D0, 0xFFFFD0D0, 0xFFFFFFD0};

// UnitInfo words the list reads beyond those the core names.
constexpr int kWordChargeBase = 35;
constexpr int kWordChargeBonus = 14;
constexpr int kWordSecondKey = 77;

// Only the destination is scaled; the source stays in sheet texels. At s = 0.5 a 48 by 48 frame
// still reads 48 texels but covers 24 pixels.
PANELRECT Rect(float left, float top, float right, float bottom, float dstX, float dstY, float dstWidth,
               float dstHeight, float s) {
    PANELRECT r;
    r.srcLeft = left;
    r.srcTop = top;
    r.srcRight = right;
    r.srcBottom = bottom;
    r.srcWidth = right - left;
    r.srcHeight = bottom - top;
    r.dstX = dstX * s;
    r.dstY = dstY * s;
    r.dstWidth = dstWidth * s;
    r.dstHeight = dstHeight * s;
    r.dstRight = r.dstX + r.dstWidth;
    r.dstBottom = r.dstY + r.dstHeight;
    return r;
}

// Frame kinds outside the table draw as kind 0.
int32_t KindSlot(int32_t frameKind) {
    return frameKind >= 0 && frameKind < 7 ? frameKind : 0;
}

// Draw leaves out the three gauges for these kinds, so nothing of their HP, MP or charge is shown.
bool PlainGaugePanel(int32_t frameKind) {
    return frameKind == 2 || frameKind == 5;
}

// A sort key that keeps the order strict when a record holds NaN.
float SortKey(float v) {
    // Greater keys sort first, so a NaN goes to the end of its group. Two NaNs become equal and
    // the next key decides between them.
    return std::isnan(v) ? -std::numeric_limits<float>::infinity() : v;
}

int32_t RaceOf(const BTLUNIT* unit) {
    const RaceInfo* race = unit->GetRaceInfo();
    return race ? race->id : 0;
}

// Three quad lists of one drawing.
struct QUADLISTS {
    // List 0 holds frames, panels and gauges, list 1 the order marks, list 2 the highlights. They
    // are kept apart because each is drawn with its own blend states.
    std::vector<ScreenVertex> lists[3];
    D3DXVECTOR2 textureSize{1, 1};

    // The width is passed apart from the rectangle so that a gauge can be shortened. The source
    // stays whole, so a shorter bar squeezes the picture instead of cropping it. The texture size
    // goes into each quad as it is written and must be set before the first call.
    void Add(int list, const D3DXVECTOR2& at, const PANELRECT& r, float width, D3DCOLOR colour) {
        std::vector<ScreenVertex>& out = lists[list];
        const size_t used = out.size();
        // Growing the vector may move its storage, so the pointer to the new vertices is taken
        // only afterwards.
        out.resize(used + SCREENQUAD_VERTICES);
        const D3DXVECTOR2 topLeft(at.x + r.dstX, at.y + r.dstY);
        ScreenQuad_WriteTexels(&out[used], topLeft, D3DXVECTOR2(topLeft.x + width, topLeft.y + r.dstHeight),
                               D3DXVECTOR2(r.srcLeft, r.srcTop), D3DXVECTOR2(r.srcRight, r.srcBottom),
                               textureSize, colour, 0, 1);
    }
    void Add(int list, const D3DXVECTOR2& at, const PANELRECT& r, D3DCOLOR colour) {
        Add(list, at, r, r.dstWidth, colour);
    }
};

const RenderStateValue kFrameStates[] = {
    {D3DRS_ALPHATESTENABLE, TRUE},
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
};
// The screen colour is multiplied by one minus the source: a white texel turns it black, a black
// one leaves it as it was.
const RenderStateValue kDarkenStates[] = {
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ZERO},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR},
};
// The source is multiplied by itself and added to the screen, so 0.5 adds 0.25 and black adds
// nothing.
const RenderStateValue kBrightenStates[] = {
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR},
    {D3DRS_DESTBLEND, D3DBLEND_ONE},
};

template <size_t N>
void DrawList(D3DTexture* texture, const std::vector<ScreenVertex>& list,
              const RenderStateValue (&states)[N]) {
    if (list.empty()) return;
    const RenderStateSetter set(states, static_cast<int>(N));
    texture->DrawPrimitive(D3DPT_TRIANGLELIST, SCREENVERTEX_FVF, static_cast<UINT>(list.size() / 3),
                           list.data(), sizeof(ScreenVertex));
}

} // namespace

D3DCOLOR TurnList_FrameColour(int32_t frameKind) {
    return kFrameColour[KindSlot(frameKind)];
}

D3DCOLOR TurnList_HoverColour(int32_t frameKind) {
    return kHoverColour[KindSlot(frameKind)];
}

// The result lies between 0 and 1. A value of 5 with a full value of 10.9 is divided by 10 and
// gives 0.5; negative values give 0, and values above the divisor give 1.
float TurnList_GaugeRatio(float value, float full) {
    // The divisor is the whole part of the full value: a record whose full
    // value is below 1 has nothing to divide by and shows an empty gauge.
    if (!std::isfinite(full)) return 0;
    const double divisor = std::trunc(static_cast<double>(full));
    if (divisor == 0) return 0;
    const double ratio = static_cast<double>(value) / divisor;
    // std::clamp would let a NaN through, and the gauge quad would get a NaN width.
    if (std::isnan(ratio)) return 0;
    return static_cast<float>(std::clamp(ratio, 0.0, 1.0));
}

// Screens lower than 600 shrink the layout in proportion, so a height of 300 gives a scale of 0.5;
// taller ones keep scale 1.
void PANELLAYOUT::Compute(int32_t width, int32_t height) {
    screenWidth = static_cast<float>(width);
    screenHeight = static_cast<float>(height);
    const float s = std::min(1.0f, screenHeight / 600.0f);
    scale = s;
    frame = Rect(8, 8, 56, 56, 0, 0, 48, 48, s);
    hover = Rect(8, 64, 56, 112, 0, 0, 48, 48, s);
    selected = Rect(8, 120, 56, 168, 0, 0, 48, 48, s);
    orderMark = Rect(8, 176, 56, 224, 0, 0, 48, 48, s);
    // The gauge panel's x is a screen position, not an offset from the entry.
    gaugePanel = Rect(64, 64, 120, 112, 0, 0, 56, 48, s);
    gaugePanel.dstX = screenWidth - 60 * s;
    // Rect worked out the right edge from x = 0, so it has to be redone once the panel has moved.
    // On a screen 800 wide at scale 1 the panel runs from 740 to 796.
    gaugePanel.dstRight = gaugePanel.dstX + gaugePanel.dstWidth;
    gaugePanelPlain = Rect(96, 128, 152, 176, 0, 0, 56, 48, s);
    gaugePanelPlain.dstX = gaugePanel.dstX;
    gaugePanelPlain.dstRight = gaugePanel.dstRight;
    hpGauge = Rect(129, 72, 135, 80, 49, 8, 24, 8, s);
    mpGauge = Rect(129, 88, 135, 96, 49, 8, 24, 8, s);
    // Serves both as the charge gauge and as the low look of all three. The gauges share one
    // destination here; Draw moves each one down by its index.
    lowGauge = Rect(129, 104, 135, 112, 49, 8, 24, 8, s);
    portrait = Rect(8, 8, 64, 64, 0, 0, 56, 56, s);
    // Entries are 52 scaled pixels apart. A height of 600 gives (600 - 72 - 4) / 52 = 10.07, so 10
    // entries; a height of 300 gives 226 / 26 = 8.69, so 8. A screen too low for the margins gives
    // 0.
    const double most = (static_cast<double>(screenHeight) - 72 - 4 * s) / (52 * static_cast<double>(s));
    maxEntries = most > 0 ? static_cast<int32_t>(most) : 0;
}

TURNLIST::TURNLIST(BATTLESYSTEM* battle) : battle(battle) {
    layout.Compute(ScreenWidth, ScreenHeight);
}

TURNLIST::~TURNLIST() {
    if (texture) texture->Release();
}

void TURNLIST::Refresh() {
    // A sheet missing from the data stays missing for the battle: it is not
    // looked for again at every refresh.
    if (!sheetSought) {
        sheetSought = true;
        texture = BillboardTextureManager::Instance().Acquire(
            File_MakePath(PATH_BMP, Battle_Text(kSheetTextEntry)), 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1);
    }
    battle->RefreshUnits();
    std::vector<BTLUNIT*> live;
    battle->CollectUnits(&live, UNITFILTER(UNITFILTER_ALIVE));
    // Only pointers are compared here, so a unit that has left the live list is dropped without
    // being touched. This must come before the loops below, which call into every entry's unit.
    std::erase_if(entries, [&](const TURNLISTENTRY& e) {
        return std::find(live.begin(), live.end(), e.unit) == live.end();
    });
    // Entries already listed are kept as they are, so their order numbers survive a refresh.
    for (BTLUNIT* unit : live) {
        const bool listed = std::any_of(entries.begin(), entries.end(),
                                        [unit](const TURNLISTENTRY& e) { return e.unit == unit; });
        if (listed) continue;
        TURNLISTENTRY entry;
        entry.unit = unit;
        entries.push_back(entry);
    }
    // Sort and Draw read the records through these pointers, so they are fetched again before
    // sorting.
    for (TURNLISTENTRY& e : entries)
        e.info = e.unit->GetUnitInfo();
    if (hovered >= static_cast<int32_t>(entries.size())) hovered = -1;
    Sort();
    Place();
}

// Numbered entries come first, lowest number first. The rest follow by charge, then by the second
// key, both greatest first, then by race id and unit number, both lowest first. Orders 1, -1, 0
// become 0, 1, -1 whatever the charges are.
void TURNLIST::Sort() {
    std::stable_sort(entries.begin(), entries.end(), [](const TURNLISTENTRY& a, const TURNLISTENTRY& b) {
        const bool na = a.order >= 0, nb = b.order >= 0;
        if (na != nb) return na;
        if (na) return a.order < b.order;
        const float chargeA = SortKey(UnitInfo_Float(a.info, UNITINFO_CHARGE));
        const float chargeB = SortKey(UnitInfo_Float(b.info, UNITINFO_CHARGE));
        if (chargeA != chargeB) return chargeA > chargeB;
        const float secondA = SortKey(UnitInfo_Float(a.info, kWordSecondKey));
        const float secondB = SortKey(UnitInfo_Float(b.info, kWordSecondKey));
        if (secondA != secondB) return secondA > secondB;
        const int32_t raceA = RaceOf(a.unit), raceB = RaceOf(b.unit);
        if (raceA != raceB) return raceA < raceB;
        return static_cast<int32_t>(UnitInfo_Word(a.info, UNITINFO_NUMBER)) <
               static_cast<int32_t>(UnitInfo_Word(b.info, UNITINFO_NUMBER));
    });
}

void TURNLIST::Place() {
    const float s = layout.scale;
    for (size_t i = 0; i < entries.size(); ++i) {
        TURNLISTENTRY& e = entries[i];
        // At scale 1 on a screen 800 wide, entry 2 lands at x = 716, y = 4 + 104 = 108.
        e.position = D3DXVECTOR2(layout.screenWidth - 84 * s, 4 * s + 52 * s * static_cast<float>(i));
        e.frameKind = e.unit->GetAllegiance();
        e.unnumbered = e.order < 0 ? 1 : 0;
        // The hit circle sits in the middle of the 48 pixel frame and just touches its sides.
        e.circleX = e.position.x + 24 * s;
        e.circleY = e.position.y + 24 * s;
        e.radius = 24 * s;
    }
    // Entries past the limit are still sorted and placed, but they are neither drawn nor found by
    // HitTest.
    shown = std::min(static_cast<int32_t>(entries.size()), layout.maxEntries);
}

// An entry's number is its unit's first position in the list, from 0. Units not in the list get
// -1, and a null list clears every number.
void TURNLIST::SetOrderMarks(const std::vector<BTLUNIT*>* units) {
    for (TURNLISTENTRY& e : entries) {
        e.order = -1;
        if (!units) continue;
        auto found = std::find(units->begin(), units->end(), e.unit);
        if (found != units->end()) e.order = static_cast<int32_t>(found - units->begin());
    }
}

void TURNLIST::GetTurnUnits(std::vector<BTLUNIT*>* out) const {
    out->clear();
    for (const TURNLISTENTRY& e : entries)
        out->push_back(e.unit);
}

BTLUNIT* TURNLIST::GetFirstUnit() const {
    return entries.empty() ? nullptr : entries.front().unit;
}

// Gives 1 only for an unnumbered unit within the leading run of entries that share the first
// entry's control mode. A numbered unit, one beyond that run and one not listed all give 0. The
// flag is the one set by the last Place.
uint8_t TURNLIST::GetTurnFlag(const BTLUNIT* unit) const {
    if (entries.empty()) return 0;
    const int32_t mode = entries.front().unit->GetControlMode();
    for (const TURNLISTENTRY& e : entries) {
        if (e.unit->GetControlMode() != mode) break;
        if (e.unit == unit) return e.unnumbered;
    }
    return 0;
}

// The edge itself counts as outside, and so do the frame's corners: at scale 1 they lie about 34
// pixels from the centre, against a radius of 24.
bool TURNLIST::IsInside(int32_t entry, float x, float y) const {
    if (entry < 0 || entry >= static_cast<int32_t>(entries.size())) return false;
    const TURNLISTENTRY& e = entries[static_cast<size_t>(entry)];
    const float dx = x - e.circleX, dy = y - e.circleY;
    return std::sqrt(dx * dx + dy * dy) < e.radius;
}

// Circles of radius 24 set 52 apart cannot overlap, so at most one entry matches.
int32_t TURNLIST::HitTest(float x, float y) const {
    for (int32_t i = 0; i < shown; ++i)
        if (IsInside(i, x, y)) return i;
    return -1;
}

void TURNLIST::Draw(const BTLUNIT* selectedUnit) {
    D3DTexture* sheet = texture ? texture->GetFull() : nullptr;
    const BTLUNIT* onCursor = nullptr;
    const GRIDPOINT cursorCell = battle->cursor.GetCell();
    // A negative x means the cursor is on no cell, so no unit is looked up.
    if (cursorCell.x >= 0) onCursor = battle->FindUnitAt(cursorCell, UNITFILTER(), 0);

    QUADLISTS q;
    if (sheet)
        q.textureSize =
            D3DXVECTOR2(static_cast<float>(sheet->TextureWidth), static_cast<float>(sheet->TextureHeight));
    // Order marks show only for the leading run of one control mode; a
    // leading mode 0 lets the next entry set the mode.
    bool marking = true;
    int32_t mode = 0;
    for (int32_t i = 0; i < shown; ++i) {
        const TURNLISTENTRY& e = entries[static_cast<size_t>(i)];
        const int32_t kind = e.frameKind;
        q.Add(0, e.position, layout.frame, TurnList_FrameColour(kind));
        if (selectedUnit && e.unit == selectedUnit) q.Add(2, e.position, layout.selected, kSelectedColour);
        if (marking) {
            const int32_t own = e.unit->GetControlMode();
            // With control modes 0, 1, 1, 2 the mode goes from 0 to 1 at the second entry, the
            // third matches, and the fourth ends the marking for good.
            if (i == 0 || mode == 0)
                mode = own;
            else if (own != mode)
                marking = false;
            if (marking && e.order >= 0) q.Add(1, e.position, layout.orderMark, kWhite);
        }
        const bool hoveredHere = i == hovered && inside;
        // While the pointer is over a portrait with an entry hovered, that entry's highlight takes
        // the place of the map cursor's.
        const bool cursorHere = (!overPortrait || hovered < 0) && onCursor && e.unit == onCursor;
        // One quad serves both cases; two would brighten the entry twice, because this list is
        // drawn additively.
        if (hoveredHere || cursorHere) q.Add(2, e.position, layout.hover, TurnList_HoverColour(kind));

        // The panel rectangles already hold a screen x, so only the entry's y is added.
        const D3DXVECTOR2 panelAt(0, e.position.y);
        if (PlainGaugePanel(kind)) {
            q.Add(0, panelAt, layout.gaugePanelPlain, kWhite);
            continue;
        }
        q.Add(0, panelAt, layout.gaugePanel, kWhite);
        const UnitInfo* info = e.info;
        // A base and bonus that sum to 100 give 9.33. The ratio divides by the whole part, 9, so a
        // charge of 4.5 shows half a gauge.
        const float chargeFull =
            (UnitInfo_Float(info, kWordChargeBase) + UnitInfo_Float(info, kWordChargeBonus)) / 30 + 6;
        const float ratio[3] = {
            TurnList_GaugeRatio(UnitInfo_Float(info, UNITINFO_HP), UnitInfo_Float(info, UNITINFO_MAX_HP)),
            TurnList_GaugeRatio(UnitInfo_Float(info, UNITINFO_MP), UnitInfo_Float(info, UNITINFO_MAX_MP)),
            TurnList_GaugeRatio(UnitInfo_Float(info, UNITINFO_CHARGE), chargeFull),
        };
        const PANELRECT* full[3] = {&layout.hpGauge, &layout.mpGauge, &layout.lowGauge};
        for (int g = 0; g < 3; ++g) {
            // The comparison is strict: an MP of 2 out of 10 is exactly at the limit and keeps its
            // normal look.
            const bool low = g == 0 ? e.unit->IsLowHealth() : ratio[g] < kLowRatio;
            const PANELRECT& r = low ? layout.lowGauge : *full[g];
            const D3DXVECTOR2 at(e.position.x, e.position.y + 12 * layout.scale * static_cast<float>(g));
            // Bars go into the same list after their panel, so they are drawn over it. At scale 1
            // a ratio of 0.5 makes the 24 pixel bar 12 wide.
            q.Add(0, at, r, r.dstWidth * ratio[g], low ? kLowGaugeColour[g] : kGaugeColour[g]);
        }
    }
    // Without a sheet the quads are dropped, but the unit sprites below are still drawn.
    if (sheet) {
        DrawList(sheet, q.lists[0], kFrameStates);
        DrawList(sheet, q.lists[1], kDarkenStates);
        DrawList(sheet, q.lists[2], kBrightenStates);
    }
    const PANELRECT& p = layout.portrait;
    const RECT source{static_cast<LONG>(p.srcLeft), static_cast<LONG>(p.srcTop),
                      static_cast<LONG>(p.srcRight), static_cast<LONG>(p.srcBottom)};
    // A second pass is needed because the quads reach the screen only after the first loop;
    // sprites drawn inside it would be covered by the frames.
    for (int32_t i = 0; i < shown; ++i) {
        const TURNLISTENTRY& e = entries[static_cast<size_t>(i)];
        e.unit->DrawSpriteQuad(e.position, source, D3DXVECTOR2(p.dstWidth, p.dstHeight));
    }
}
