/*
 * Keeps one record of icons per unit and draws it as a small row above the unit. SetUnitStatus
 * turns a status into queues of marks, BuildQuads makes quads for the front mark of each queue
 * around a zero point, and Place shifts copies of them to the unit's projected position. The step
 * channel gathers time and rotates the queues; the interface channel fades and draws the rows. NaN
 * in a point or in the global alpha means "work this out again", and the changed flag lets drawing
 * stop while no row is visible or fading.
 */
#include "battle/core/UnitMarks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "battle/core/BattleObjects.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/InputControl.h"
#include "battle/core/TimelineItems.h"
#include "engine/core/Rounding.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/RenderStateGuards.h"
#include "engine/graphics/ScreenQuad.h"
#include "sprite/BillboardTexture.h"
#include "sprite/DeviceGuards.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int32_t kDrawPriority = 89000;
constexpr const char* kIconSheet = "bttex01";

// Texel origins of the marks' cells, in mark order.
constexpr int16_t kTexels[UNITMARK_COUNT][2] = {
    {0, 0},    {72, 0},  {96, 0},  {120, 0},  {24, 0},  {144, 0},  {48, 0},   // 0-6 raised
    {0, 24},   {72, 24}, {96, 24}, {120, 24}, {24, 24}, {144, 24}, {48, 24},  // 7-13 lowered
    {0, 48},   {24, 48}, {96, 48}, {48, 48},  {72, 48},                       // 14-18 raised
    {0, 72},   {24, 72}, {96, 72}, {48, 72},  {72, 72},                       // 19-23 lowered
    {0, 96},   {24, 96}, {48, 96}, {72, 96},  {96, 96}, {120, 96}, {144, 96}, // 24-30 flags
    {192, 96},                                                                // 31
    {216, 96},                                                                // 32 flying
    {168, 96},                                                                // 33 orders listed
};

// Status words 50-56 and 64-68 among the copied words 48-68.
constexpr int kFirstValues = 2;
// Offsets count from word 48: index 2 is word 50 and index 16 is word 64.
constexpr int kSecondValues = 16;
constexpr uint32_t kFlyingFlag = 0x4000000;

const RenderStateValue kMarkStates[] = {
    {D3DRS_ALPHATESTENABLE, TRUE},
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_ZENABLE, TRUE},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
};

// Reinterprets the bits instead of converting the number: the word 0x3F800000 gives 1.0.
float AsFloat(uint32_t word) {
    float f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

// NaN equals nothing, itself included, so a point set to NaN differs from every other point and
// forces the work that this test guards.
bool SamePoint(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

D3DXVECTOR3 NaNPoint() {
    return D3DXVECTOR3(kNaN, kNaN, kNaN);
}

} // namespace

D3DXVECTOR2 UnitMark_Texel(int32_t mark) {
    if (mark < 0 || mark >= UNITMARK_COUNT) return D3DXVECTOR2(0, 0);
    return D3DXVECTOR2(kTexels[mark][0], kTexels[mark][1]);
}

// The sign picks the raised or the lowered icon, and zero or NaN gives none. With k = 4 in the
// first group, 2.0 adds mark 4 and -2.0 adds mark 11; with k = 1 in the second group, -1.0 adds
// mark 20.
std::vector<int32_t> UnitMark_StatusMarks(const UNITSTATUS& status) {
    std::vector<int32_t> marks;
    for (int k = 0; k < 7; ++k) {
        const float v = AsFloat(status.values[kFirstValues + k]);
        if (v > 0) marks.push_back(k);
        if (v < 0) marks.push_back(7 + k);
    }
    for (int k = 0; k < 5; ++k) {
        const float v = AsFloat(status.values[kSecondValues + k]);
        if (v > 0) marks.push_back(14 + k);
        if (v < 0) marks.push_back(19 + k);
    }
    // Bits 16-23 map to marks 24-31, so 0x20000 gives mark 25; the flying bit lies outside that
    // run and is tested on its own.
    const uint32_t flags = static_cast<uint32_t>(status.flags);
    for (int bit = 0; bit < 8; ++bit)
        if (flags & (0x10000u << bit)) marks.push_back(24 + bit);
    if (flags & kFlyingFlag) marks.push_back(32);
    return marks;
}

UNITMARKRECORD::UNITMARKRECORD() : position(NaNPoint()), worldPoint(NaNPoint()), screenPoint(NaNPoint()) {}

BTLUNITMARKS::BTLUNITMARKS(BATTLESYSTEM* battle, bool enable) : BTLLISTENER(battle), globalAlpha(kNaN) {
    EnableChannel(BTLCH_STEP, enable);
    EnableChannel(BTLCH_INTERFACE, enable);
    SetPriority(BTLCH_INTERFACE, kDrawPriority);
    EnableGroupB(false);
}

BTLUNITMARKS::~BTLUNITMARKS() {
    if (texture) texture->Release();
}

// The cast only makes the pointer fit the map's key type; the unit itself is not read.
const UNITMARKRECORD* BTLUNITMARKS::Find(const BTLUNIT* unit) const {
    auto found = records.find(const_cast<BTLUNIT*>(unit));
    return found == records.end() ? nullptr : &found->second;
}

void BTLUNITMARKS::Refresh(BTLUNIT* unit, bool ordersAllowed, bool ordersSuppressed) {
    if (unit) {
        SetUnitStatus(UNITSTATUS(unit, false), ordersAllowed, ordersSuppressed);
        return;
    }
    std::vector<BTLUNIT*> live;
    battle->CollectUnits(&live, UNITFILTER(UNITFILTER_ALIVE));
    // Collected first and removed later, because SetUnitStatus erases from the map this loop
    // walks.
    std::vector<BTLUNIT*> gone;
    for (const auto& [u, record] : records)
        if (std::find(live.begin(), live.end(), u) == live.end()) gone.push_back(u);
    for (BTLUNIT* u : live)
        SetUnitStatus(UNITSTATUS(u, false), ordersAllowed, ordersSuppressed);
    // A unit no longer on the board is not read: its entry only removes.
    for (BTLUNIT* u : gone) {
        UNITSTATUS removal;
        removal.unit = u;
        SetUnitStatus(removal, ordersAllowed, ordersSuppressed);
    }
}

// An invalid status removes the unit's row, or does nothing if there is none; a valid one creates
// or refills it. Refilling leaves the current alpha alone, so a visible row does not fade in
// afresh, but its marks start again from the first.
void BTLUNITMARKS::SetUnitStatus(const UNITSTATUS& status, bool ordersAllowed, bool ordersSuppressed) {
    if (!status.unit) return;
    auto found = records.find(status.unit);
    if (found == records.end()) {
        if (!status.valid) return;
        found = records.emplace(status.unit, UNITMARKRECORD()).first;
        found->second.unit = status.unit;
    } else if (!status.valid) {
        records.erase(found);
        return;
    }
    UNITMARKRECORD& record = found->second;
    record.queueCount = 0;
    const std::vector<int32_t> marks = UnitMark_StatusMarks(status);
    record.status.assign(marks.begin(), marks.end());
    if (!record.status.empty()) ++record.queueCount;
    record.orders.clear();
    CONTROLSYSTEM* control = battle->GetControl();
    // The kind test must come before the cast below, which is unchecked and holds only for an
    // input control.
    if (ordersAllowed && !ordersSuppressed && control && control->GetKind() == CONTROLKIND_INPUT) {
        const auto* input = static_cast<const INPUTCONTROL*>(control);
        const bool listed = std::any_of(input->listed.begin(), input->listed.end(),
                                        [&](const UNITACTIONCTRL* r) { return r && r->unit == status.unit; });
        if (listed) record.orders.push_back(UNITMARK_ORDERS);
        if (!record.orders.empty()) ++record.queueCount;
    }
    // Clearing the world point makes Place fetch the display anchor again even when the unit has
    // not moved.
    record.worldPoint = NaNPoint();
    record.screenPoint = NaNPoint();
    BuildQuads(&record);
}

void BTLUNITMARKS::ResetAlpha() {
    caps.clear();
    globalAlpha = kNaN;
}

void BTLUNITMARKS::SetAlphaCap(uintptr_t key, float level) {
    // Written as a negation so that NaN, for which every comparison is false, also takes this
    // branch.
    if (!(level < 1.0f)) {
        RemoveAlphaCap(key);
        return;
    }
    const float cap = std::max(level, 0.0f);
    auto found = caps.find(key);
    if (found == caps.end()) {
        caps.emplace(key, cap);
    } else {
        // Setting the same cap again, for example every frame, leaves the global alpha valid.
        if (found->second == cap) return;
        found->second = cap;
    }
    globalAlpha = kNaN;
}

void BTLUNITMARKS::RemoveAlphaCap(uintptr_t key) {
    if (caps.erase(key)) globalAlpha = kNaN;
}

// While no sheet has been acquired, each call tries again; once held, the reference is kept until
// the destructor releases it.
bool BTLUNITMARKS::EnsureTexture() {
    if (!texture)
        texture = BillboardTextureManager::Instance().Acquire(File_MakePath(PATH_BMP, kIconSheet), 0, 0,
                                                              D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1);
    return texture && texture->GetFull();
}

void BTLUNITMARKS::BuildQuads(UNITMARKRECORD* record) {
    if (!EnsureTexture()) return;
    // The old quads stay in place here so that the row can fade out with its last icons;
    // OnChannel10 frees them once the alpha reaches 0.
    if (record->queueCount < 1) {
        record->alphaTarget = 0;
        return;
    }
    const D3DTexture* sheet = texture->GetFull();
    const D3DXVECTOR2 size(static_cast<float>(sheet->TextureWidth), static_cast<float>(sheet->TextureHeight));
    record->built.clear();
    // Centres the row on x = 0 with its lower edge at y = 0. One icon spans -12 to 12; two span
    // -24 to 0 and 0 to 24.
    float x = -(static_cast<float>(record->queueCount) * UNITMARK_SIZE) / 2;
    const float y = -UNITMARK_SIZE;
    for (const std::deque<int32_t>* queue : {&record->status, &record->orders}) {
        if (queue->empty()) continue;
        const D3DXVECTOR2 texel = UnitMark_Texel(queue->front());
        const size_t used = record->built.size();
        record->built.resize(used + SCREENQUAD_VERTICES);
        ScreenQuad_WriteTexels(
            &record->built[used], D3DXVECTOR2(x, y), D3DXVECTOR2(x + UNITMARK_SIZE, y + UNITMARK_SIZE), texel,
            D3DXVECTOR2(texel.x + UNITMARK_SIZE, texel.y + UNITMARK_SIZE), size, 0xFFFFFFFF, 0, 1);
        x += UNITMARK_SIZE;
    }
    record->screenPoint = NaNPoint();
    record->needsPlacing = 1;
    record->alphaTarget = 1.0f;
    changed = true;
}

// A queue with a single mark stays as it is. Without a rebuild the new order shows only after the
// next BuildQuads.
void BTLUNITMARKS::Rotate(bool rebuild) {
    for (auto& [unit, record] : records) {
        for (std::deque<int32_t>* queue : {&record.status, &record.orders})
            if (queue->size() > 1) {
                queue->push_back(queue->front());
                queue->pop_front();
            }
        if (rebuild) BuildQuads(&record);
    }
}

bool BTLUNITMARKS::OnChannel1(const FRAMEMESSAGE* message) {
    const double step = message ? message->stepLength : 0;
    rotationTimer += step;
    // The timer restarts from 0 and drops the excess, so a step of 2.5 seconds still turns the
    // marks once, not twice.
    if (rotationTimer > 1.0) {
        rotationTimer = 0;
        Rotate(true);
    }
    // Gathers time until OnChannel10 spends it, so the fade follows elapsed time and not the
    // number of draws.
    fadeTime += step;
    return true;
}

void BTLUNITMARKS::Place(UNITMARKRECORD* record, float heightFactor) {
    BTLUNIT* unit = record->unit;
    const FloatTriple p = unit->GetPosition();
    const D3DXVECTOR3 position(p.x, p.level, p.z);
    if (!SamePoint(position, record->position) || std::isnan(record->worldPoint.x)) {
        record->position = position;
        unit->GetDisplayAnchor(&record->worldPoint);
    }
    // Projecting a second point one unit higher gives the screen distance of one world unit at
    // this spot. With the anchor at y 300, the upper point at 260, a display height of 1.5 and
    // both factors 1, the row lands at 300 - 40 * 1.5 = 240.
    const D3DXVECTOR3 above(record->worldPoint.x, record->worldPoint.y + 1, record->worldPoint.z);
    D3DXVECTOR3 anchorScreen, aboveScreen;
    battle->view.Project(&anchorScreen, &record->worldPoint);
    battle->view.Project(&aboveScreen, &above);
    const float faint = unit->GetCurrentAnime().kind == 3 ? 0.5f : 1.0f;
    const D3DXVECTOR3 screen(anchorScreen.x,
                             anchorScreen.y + (aboveScreen.y - anchorScreen.y) * unit->GetDisplayHeight() *
                                                  faint * heightFactor,
                             0);
    if (record->needsPlacing || !SamePoint(screen, record->screenPoint)) {
        record->screenPoint = screen;
        record->needsPlacing = 0;
        // Starts from the unshifted quads each time, so offsets do not add up. The copies carry
        // full alpha again, hence placedAlpha becomes -1, which no alpha byte matches, and the
        // block below rewrites it.
        record->placed = record->built;
        for (ScreenVertex& v : record->placed) {
            v.x += screen.x;
            v.y += screen.y;
        }
        record->placedAlpha = -1;
    }
    const int32_t alpha = SaturatedByte(record->alpha);
    if (alpha != record->placedAlpha) {
        record->placedAlpha = alpha;
        for (ScreenVertex& v : record->placed)
            v.color = (v.color & 0x00FFFFFF) | (static_cast<D3DCOLOR>(alpha) << 24);
    }
}

bool BTLUNITMARKS::OnChannel10() {
    if (!texture || !changed) return true;
    D3DTexture* sheet = texture->GetFull();
    if (!sheet) return true;
    // Cleared before the loop, which sets it again for any row that is drawn or still short of its
    // target.
    changed = false;

    if (IsGroupBOn() && battle->panel.IsInputEnabled()) {
        if (std::isnan(globalAlpha)) {
            float g = 1.0f;
            for (const auto& [key, cap] : caps)
                g = std::min(g, cap);
            globalAlpha = std::clamp(g, 0.0f, 1.0f);
        }
    } else {
        // This 0 is not NaN, so it stays in force after the group is switched on again until
        // ResetAlpha or a change of caps asks for a new value.
        globalAlpha = 0;
    }

    const RenderStateSetter states(kMarkStates, static_cast<int>(std::size(kMarkStates)));
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    const TransformGuard world(D3DTS_WORLD, identity);
    // At 7 units a second, 0.05 seconds moves the alpha by 0.35, and a full fade takes a seventh
    // of a second.
    const float fadeStep = static_cast<float>(fadeTime * UNITMARK_FADE_RATE);
    // Runs from 1 with a level camera to 2 looking straight down; a pitch of 45 degrees gives 1.5.
    const float heightFactor = std::fabs(battle->camera.pitch.GetCurrent()) / (D3DX_PI / 2) + 1;

    // A unit that left the board may be gone: only the battle's own are read.
    const std::vector<BTLUNIT*>& units = battle->GetUnits();
    const std::set<BTLUNIT*> present(units.begin(), units.end());
    for (auto it = records.begin(); it != records.end();) {
        if (!present.count(it->first)) {
            it = records.erase(it);
            continue;
        }
        UNITMARKRECORD& record = it->second;
        // Advanced before the visibility test, since its continue would otherwise visit the same
        // record forever. The reference stays valid because map nodes do not move.
        ++it;
        if (!record.unit->IsVisible()) continue;
        // The lower limit wins: a row that wants 1.0 under a cap of 0.3 settles at 0.3. The min
        // and max below stop each step exactly at the target, which the equality test relies on.
        const float target =
            std::isnan(globalAlpha) ? record.alphaTarget : std::min(globalAlpha, record.alphaTarget);
        if (record.alpha < target)
            record.alpha = std::min(record.alpha + fadeStep, target);
        else if (record.alpha > target)
            record.alpha = std::max(record.alpha - fadeStep, target);
        // A row still on its way in keeps the marks drawing.
        if (record.alpha != target) changed = true;
        if (record.alpha > 0) {
            changed = true;
            Place(&record, heightFactor);
            if (!record.placed.empty())
                sheet->DrawPrimitive(D3DPT_TRIANGLELIST, SCREENVERTEX_FVF,
                                     static_cast<UINT>(record.placed.size() / 3), record.placed.data(),
                                     sizeof(ScreenVertex));
        } else if (record.queueCount < 1) {
            record.built.clear();
            record.placed.clear();
        }
    }
    fadeTime = 0;
    return true;
}
