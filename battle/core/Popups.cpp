/*
 * Turns two running numbers into animated, textured quads and draws them. Show puts an item at the
 * front of a counter's queue and marks the owner as changed. The step channel advances both queues
 * and, only when something visible changed, rebuilds the sorted quads and the flat vertex list
 * from the items. The draw channel just submits that list, so it depends on the step channel
 * having run first. Items go from appearing through shown and fading to finished, where the
 * counter drops them.
 */
#include "battle/core/Popups.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "battle/core/BattleRecords.h"
#include "battle/core/BattleSystem.h"
#include "engine/app/App.h"
#include "engine/app/StartupDialog.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/RenderStateGuards.h"
#include "engine/graphics/ScreenQuad.h"
#include "sprite/BillboardTexture.h"
#include "sprite/DeviceGuards.h"

namespace {

constexpr int32_t kDrawPriority = 89500;
constexpr int kTextureEntry = 13;
constexpr double kIdleFade = 1.5;
constexpr double kStageTime = 0.25;
constexpr int32_t kSteps = 30;
constexpr float kRightMargin = 4.0f;
constexpr float kTopMargin = 16.0f;

// Each advance is 4 texels less than the glyph's width (digit 0 is 62 wide and advances 58), so
// neighbours overlap by 4.
constexpr POPUPGLYPH kGlyphs[2][11] = {
    {
        {4, 6, 66, 126, 58},
        {66, 6, 108, 126, 38},
        {110, 6, 174, 126, 60},
        {180, 6, 244, 126, 60},
        {248, 6, 310, 126, 58},
        {314, 6, 378, 126, 60},
        {380, 6, 442, 126, 58},
        {444, 6, 504, 126, 56},
        {0, 134, 62, 254, 58},
        {66, 134, 128, 254, 58},
        {144, 136, 242, 248, 94},
    },
    {
        {4, 262, 66, 382, 58},
        {66, 262, 108, 382, 38},
        {110, 262, 174, 382, 60},
        {180, 262, 244, 382, 60},
        {248, 262, 310, 382, 58},
        {314, 262, 378, 382, 60},
        {380, 262, 442, 382, 58},
        {444, 262, 504, 382, 56},
        {0, 390, 62, 508, 58},
        {66, 390, 128, 508, 58},
        {140, 392, 332, 504, 188},
    },
};

const RenderStateValue kPopupStates[] = {
    {D3DRS_ZENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
};
const SamplerStateValue kSavedFilters[] = {
    {0, D3DSAMP_MINFILTER, 0},
    {0, D3DSAMP_MAGFILTER, 0},
    {0, D3DSAMP_MAXANISOTROPY, 0},
};

int32_t StyleSlot(int32_t style) {
    return style == 1 ? 1 : 0;
}

float GlyphHeight(const POPUPGLYPH& g) {
    return g.bottom - g.top;
}

} // namespace

const POPUPGLYPH& Popup_Glyph(int32_t style, int32_t glyph) {
    return kGlyphs[StyleSlot(style)][std::clamp(glyph, 0, POPUP_LABEL_GLYPH)];
}

float Popup_RowHeight(int32_t style) {
    static const float heights[2] = {
        [] {
            float h = 0;
            for (const POPUPGLYPH& g : kGlyphs[0])
                h = std::max(h, GlyphHeight(g));
            return h;
        }(),
        [] {
            float h = 0;
            for (const POPUPGLYPH& g : kGlyphs[1])
                h = std::max(h, GlyphHeight(g));
            return h;
        }(),
    };
    return heights[StyleSlot(style)];
}

// ------------------------------------------------------------------ items

POPUPITEM::POPUPITEM(int32_t counter, int32_t style, int32_t number) : counter(counter), style(style) {
    // A negative number is shown as 0, since a minus sign would turn into the glyph index -3.
    const std::string digits = std::to_string(std::max(number, 0));
    for (char c : digits)
        glyphs.push_back(c - '0');
    glyphs.push_back(POPUP_LABEL_GLYPH);
    for (int32_t g : glyphs) {
        const POPUPGLYPH& glyph = Popup_Glyph(style, g);
        width += glyph.advance;
        height = std::max(height, GlyphHeight(glyph));
    }
}

void POPUPITEM::SetShown() {
    stage = POPUPSTAGE_SHOWN;
    fromOpacity = toOpacity = opacity = 1;
    fromSize = toSize = size = 1;
    elapsed = duration = 0;
    changed = true;
}

// Fading starts from the opacity and size the item has now, so one caught while appearing goes on
// from there: from size 1.6 it keeps shrinking to 1 while its opacity runs to 0.
void POPUPITEM::StartFade() {
    stage = POPUPSTAGE_FADING;
    fromOpacity = opacity;
    fromSize = size;
    toOpacity = 0;
    toSize = 1;
    duration = kStageTime;
    elapsed = 0;
    step = 0;
    changed = true;
}

bool POPUPITEM::Update(double seconds) {
    if (stage != POPUPSTAGE_APPEARING && stage != POPUPSTAGE_FADING) return false;
    elapsed += seconds;
    if (elapsed >= duration) {
        if (stage == POPUPSTAGE_APPEARING) {
            SetShown();
        } else {
            step = kSteps;
            stage = POPUPSTAGE_FINISHED;
        }
        return true;
    }
    // Progress is cut into 30 whole steps, and a call that stays within a step reports no change,
    // which spares the owner a rebuild. 0.105 s of 0.25 s gives 12.6, so step 12: an appearing
    // item then has opacity 0.4 and size 1.6.
    const int32_t now = std::clamp(static_cast<int32_t>(elapsed / duration * kSteps), 0, kSteps);
    if (now == step) return false;
    step = now;
    const float t = static_cast<float>(step) / kSteps;
    opacity = fromOpacity + (toOpacity - fromOpacity) * t;
    size = fromSize + (toSize - fromSize) * t;
    changed = true;
    return true;
}

void POPUPITEM::BuildQuads(std::vector<POPUPQUAD>* out, float screenWidth, float bottom,
                           const D3DXVECTOR2& textureSize) const {
    const float left = screenWidth - width - kRightMargin;
    const float top = bottom - height;
    // Scaling is about the point where the last digit meets the label, at half height.
    const D3DXVECTOR2 pivot(left + width - Popup_Glyph(style, POPUP_LABEL_GLYPH).advance, top + height / 2);
    const float progress = static_cast<float>(step) / kSteps;
    const bool appearing = stage == POPUPSTAGE_APPEARING;
    // The two echoes start 1.33 and 1.66 times as large as the item and close in on it as the
    // steps run to 30. Alpha is shared among the copies and falls with their factor: at step 12,
    // opacity 0.4 gives alphas 34, 28 and 24.
    const float factors[3] = {1.0f, 1.33f + (1.0f - 1.33f) * progress, 1.66f + (1.0f - 1.66f) * progress};
    const int copies = appearing ? 3 : 1;
    for (int c = 0; c < copies; ++c) {
        const float factor = factors[c];
        const int32_t rawAlpha = static_cast<int32_t>(opacity * 255 / factor / static_cast<float>(copies));
        const D3DCOLOR colour = (static_cast<D3DCOLOR>(std::clamp(rawAlpha, 0, 255)) << 24) | 0xFFFFFF;
        // Lower keys are drawn first. An appearing copy uses its alpha, so the fainter echoes lie
        // under the main copy; other items get a negative key (-9900 at size 1) and lie under
        // whatever is appearing.
        const float key = appearing ? static_cast<float>(rawAlpha)
                                    : static_cast<float>(static_cast<int32_t>(100 * size) - 10000);
        const D3DXVECTOR2 scale(size * factor, size * factor);
        float x = left;
        for (int32_t g : glyphs) {
            const POPUPGLYPH& glyph = Popup_Glyph(style, g);
            const FRect rect{glyph.left, glyph.top, glyph.right, glyph.bottom};
            POPUPQUAD quad;
            quad.key = key;
            ScreenQuad_WriteTexelsScaled(quad.vertices, D3DXVECTOR2(x, bottom - GlyphHeight(glyph)), rect,
                                         pivot, scale, textureSize, colour, 0, 1);
            out->push_back(quad);
            x += glyph.advance;
        }
    }
}

// --------------------------------------------------------------- counters

POPUPCOUNTER::POPUPCOUNTER(BTLPOPUPS* owner, int32_t style, int32_t floor)
    : owner(owner), style(style), floor(floor) {}

// Only a number above the highest so far counts, and 1 raises that mark without popping up.
// Showing a number also disarms the counter, so the idle fade waits until Reset arms it again.
void POPUPCOUNTER::Show(int32_t number) {
    if (number <= highest) return;
    highest = number;
    if (number < 2) return;
    idleTimer = 0;
    armed = -1;
    items.emplace_front(style, style, number);
    if (owner) owner->MarkChanged();
}

// The armed value is never negative here, which is what Update tests. Setting the mark back lets
// small numbers pop up again: with floor 1 the next ShowNext shows 2, with floor 0 it takes two
// calls.
void POPUPCOUNTER::Reset(std::optional<int32_t> value) {
    highest = armed = std::max(0, value.value_or(floor));
}

bool POPUPCOUNTER::Update(double seconds) {
    bool changed = false;
    idleTimer += seconds;
    if (idleTimer > kIdleFade && armed >= 0) {
        // Disarming makes the idle fade run once per Reset; items already fading are left out so
        // that their fade does not start over.
        armed = -1;
        for (POPUPITEM& item : items)
            if (item.stage < POPUPSTAGE_FADING) {
                item.StartFade();
                changed = true;
            }
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].Update(seconds)) changed = true;
        // The queue is newest first, so item i + 1 is older and fades because a newer one stands
        // before it. One still appearing is left to finish first.
        if (i + 1 < items.size() && items[i + 1].stage == POPUPSTAGE_SHOWN) {
            items[i + 1].StartFade();
            changed = true;
        }
    }
    const size_t before = items.size();
    std::erase_if(items, [](const POPUPITEM& item) { return item.stage == POPUPSTAGE_FINISHED; });
    return changed || items.size() != before;
}

// ------------------------------------------------------------- the pop-ups

BTLPOPUPS::BTLPOPUPS(BATTLESYSTEM* battle, bool enable)
    : BTLLISTENER(battle), counter{POPUPCOUNTER(this, 0, 0), POPUPCOUNTER(this, 1, 1)} {
    EnableChannel(BTLCH_STEP, enable);
    EnableChannel(BTLCH_INTERFACE, enable);
    SetPriority(BTLCH_INTERFACE, kDrawPriority);
}

BTLPOPUPS::~BTLPOPUPS() {
    if (texture) texture->Release();
}

void BTLPOPUPS::ResetQueues() {
    counter[0].Reset();
    counter[1].Reset();
}

bool BTLPOPUPS::EnsureTexture() {
    if (!texture)
        texture = BillboardTextureManager::Instance().Acquire(
            File_MakePath(PATH_BMP, Battle_Text(kTextureEntry)), 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1);
    textureReady = texture && texture->GetFull();
    return textureReady;
}

bool BTLPOPUPS::OnChannel1(const FRAMEMESSAGE* message) {
    const double seconds = message && message->timeRuns ? message->stepLength : 0;
    if (counter[0].Update(seconds)) changed = true;
    if (counter[1].Update(seconds)) changed = true;
    if (!changed) return true;
    changed = false;
    if (!EnsureTexture()) return true;
    const D3DTexture* sheet = texture->GetFull();
    const D3DXVECTOR2 size(static_cast<float>(sheet->TextureWidth), static_cast<float>(sheet->TextureHeight));
    const float width = static_cast<float>(ScreenWidth);
    // With rows 120 high the bottoms are 136 and 256, so the second counter sits directly below
    // the first.
    const float bottoms[2] = {Popup_RowHeight(0) + kTopMargin,
                              Popup_RowHeight(0) + Popup_RowHeight(1) + kTopMargin};
    quads.clear();
    for (int c = 0; c < 2; ++c)
        for (const POPUPITEM& item : counter[c].Items())
            item.BuildQuads(&quads, width, bottoms[c], size);
    hasContent = !quads.empty();
    // Both counters are sorted together; the stable sort keeps quads with equal keys in the order
    // they were built.
    std::stable_sort(quads.begin(), quads.end(),
                     [](const POPUPQUAD& a, const POPUPQUAD& b) { return a.key < b.key; });
    vertices.clear();
    for (const POPUPQUAD& q : quads)
        vertices.insert(vertices.end(), std::begin(q.vertices), std::end(q.vertices));
    return true;
}

bool BTLPOPUPS::OnChannel10() {
    if (!hasContent || !textureReady || vertices.empty()) return true;
    D3DTexture* sheet = texture->GetFull();
    if (!sheet) return true;
    // The guards are named locals so that they last until after the draw call.
    const RenderStateSetter states(kPopupStates, static_cast<int>(std::size(kPopupStates)));
    const SamplerStateSaver filters(kSavedFilters, static_cast<int>(std::size(kSavedFilters)));
    App_ApplyTextureFilters(0, 0, App_GetTextureFilterMin(), App_GetTextureFilterMag());
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    const TransformGuard world(D3DTS_WORLD, identity);
    sheet->DrawPrimitive(D3DPT_TRIANGLELIST, SCREENVERTEX_FVF, static_cast<UINT>(vertices.size() / 3),
                         vertices.data(), sizeof(ScreenVertex));
    return true;
}
