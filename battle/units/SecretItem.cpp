/*
 * Rates how strongly the party senses hidden items and shows each item on the board as a mark that
 * fades with its rate. BtlThinkCheckSecretItems fills a request's answers with rates, while
 * SetRate gives a board item its own. Setters do not touch the mark's alpha: they change the
 * inputs of UpdateTarget, which picks a goal, and Update moves the shown alpha toward it step by
 * step.
 */
#include "battle/units/SecretItem.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "battle/core/BattleSeams.h"
#include "battle/core/Grid.h"
#include "battle/units/Gems.h"
#include "engine/core/Rounding.h"

// Clears the rate, so a newly built BATTLESECRETITEM starts unseen whatever rate its spec carried,
// until SetRate raises it.
int BtlThinkInitializeSecretItem(SecretItemSpec* spec) {
    if (!spec) return 0;
    spec->rate = 0;
    return 1;
}

void BtlThinkReleaseSecretItem(const SecretItemSpec*) {}

int BtlThinkCheckSecretItems(SECRETITEMREQUEST* request) {
    if (!request) return 0;
    // Each item is answered with its own record and the rate the party's
    // treasure sense gives it.
    request->answers = request->items;
    std::vector<BTLTHINKSECRETITEM> items;
    items.reserve(request->answers.size());
    // The setters hold references into request->answers, so that vector must not grow or be
    // replaced while items is in use.
    for (SecretItemSpec& answer : request->answers)
        items.push_back({answer.column, answer.row, [&answer](float rate) { answer.rate = rate; }});
    // A party character senses from where its unit stands; one that is not
    // among the living units on the board senses nothing.
    const auto locate = [request](const UnitInfo& character, int32_t* x, int32_t* z) {
        for (const SECRETITEMUNIT& unit : request->units) {
            // Units are matched by the character's race id, not by its unit number; the first
            // match in the list decides the cell.
            if (unit.unitId != character.race) continue;
            const GRIDPOINT cell = GRIDPOINT::FromFloats(unit.position);
            *x = cell.x;
            *z = cell.z;
            return true;
        }
        return false;
    };
    return BtlThinkUpdateSecretItemRates(items, locate);
}

BATTLESECRETITEM::BATTLESECRETITEM(BATTLESYSTEM* battle, float radius, const SecretItemSpec& spec)
    : BTLPLACE<SECRETITEM>(battle), item(spec), radius(radius) {
    SecretItemSpec asked = spec;
    if (!BtlThinkInitializeSecretItem(&asked)) {
        Detach();
        throw std::runtime_error("Secret Item create cancel.");
    }
    item.param[0] = asked.param[0];
    item.param[1] = asked.param[1];
    item.rate = asked.rate;
    item.color = asked.color;
    // Placed before CreateMark, which takes the mark's point from the item's position.
    SetCell(GRIDPOINT{asked.cellX, asked.cellZ, 0}, BTLSNAP_CELL, true);
    registered = true;
    CreateMark();
    EnableChannel(BTLCH_STEP, true);
}

BATTLESECRETITEM::~BATTLESECRETITEM() {
    if (registered) {
        registered = false;
        BtlThinkReleaseSecretItem(&item);
    }
    mark.Release();
}

// Without a battle there is no grid to convert with, so the bare level is returned; GetLowerHeight
// does the same.
float BATTLESECRETITEM::GetUpperHeight() {
    return battle ? battle->grid.LevelToHeight(GetUpperLevel()) : GetUpperLevel();
}

float BATTLESECRETITEM::GetLowerHeight() {
    return battle ? battle->grid.LevelToHeight(GetLowerLevel()) : GetLowerLevel();
}

void BATTLESECRETITEM::SetPosition(const FloatTriple& to, int32_t snapMode, bool) {
    FloatTriple snapped = to;
    if (battle) battle->grid.SnapToGround(&snapped, to, snapMode);
    position = snapped;
    cell = GRIDPOINT::FromFloats(snapped);
    // Keeps the last point whose cell was not negative, so lastBoard survives a move to a negative
    // cell.
    if (cell.x >= 0 && cell.z >= 0) lastBoard = position;
    if (SECRETITEMMARK* m = mark.Get()) {
        D3DXVECTOR3 point;
        m->SetPosition(*GetUpperWorldPoint(&point));
    }
}

// Has to run after any change to the mark, group B, enabled or the rate, since the goal is not
// worked out anywhere else.
void BATTLESECRETITEM::UpdateTarget() {
    targetAlpha = mark && IsGroupBOn() && enabled ? item.rate : 0.0f;
}

void BATTLESECRETITEM::CreateMark() {
    mark.Release();
    // A new mark starts at alpha 0, and shownAlpha must agree with it so that Update fades it in
    // from nothing.
    shownAlpha = 0;
    D3DXVECTOR3 point;
    GetUpperWorldPoint(&point);
    if (battle) point.y = battle->grid.GroundHeightAt(point, false) + 0.5f;
    // The mask drops the top byte of the colour: 0xFF112233 is passed as 0x112233.
    mark = BattleSeam.CreateSecretItemMark(point, radius, item.color & 0xFFFFFFu);
    if (SECRETITEMMARK* m = mark.Get()) {
        m->SetKeep(IsGroupBOn() ? 1 : 0);
        m->SetAlpha(0);
    }
    UpdateTarget();
}

void BATTLESECRETITEM::EnableGroupB(bool on) {
    // The base call comes first because UpdateTarget reads the group's new state.
    EVENTLISTENER::EnableGroupB(on);
    UpdateTarget();
}

void BATTLESECRETITEM::SetEnabled(bool on) {
    if (on == enabled) return;
    enabled = on;
    UpdateTarget();
}

void BATTLESECRETITEM::SetSource(uint32_t color) {
    if (color == item.color) return;
    item.color = color;
    UpdateTarget();
}

void BATTLESECRETITEM::SetRate(float rate) {
    // NaN is caught first, since clamp would let it through. A rate of 1.7 becomes 1 and -0.2
    // becomes 0.
    const float clamped = std::isnan(rate) ? 0.0f : std::clamp(rate, 0.0f, 1.0f);
    if (clamped == item.rate) return;
    item.rate = clamped;
    UpdateTarget();
}

void BATTLESECRETITEM::SetParam(int32_t index, int32_t value) {
    if (index >= 0 && index < 2) item.param[index] = value;
}

void BATTLESECRETITEM::SetRadius(float value) {
    if (value == radius) return;
    // Stored even without a mark, so that a later CreateMark uses it.
    radius = value;
    if (SECRETITEMMARK* m = mark.Get()) m->SetRadius(radius);
}

bool BATTLESECRETITEM::Update(const FRAMEMESSAGE* message) {
    if (!message || !message->timeRuns) return true;
    SECRETITEMMARK* m = mark.Get();
    if (!m || shownAlpha == targetAlpha) return true;
    const float step = 5.0f * static_cast<float>(message->stepLength);
    // At step length 0.02 the alpha moves 0.1 a call, so a full fade takes about ten. Min and max
    // end it exactly on the goal, which lets the equality test above stop further work.
    shownAlpha = shownAlpha < targetAlpha ? std::min(shownAlpha + step, targetAlpha)
                                          : std::max(shownAlpha - step, targetAlpha);
    m->SetAlpha(SaturatedByte(shownAlpha));
    return true;
}
