/*
 * Plays the timed items of a battle timeline: each carries its data from the moment it is built
 * and, once its start has come, acts on the camera, the lights, the unit marks, a unit, a
 * breakable, a popup counter or a sound. Items whose Begin returns false do their whole work in
 * that one call; the others stay on until Update returns false. Items bound to a unit take its
 * lock before they start and give it back in End, or earlier where the next item of that unit need
 * not wait. Destructors undo or complete what an item still owes, since a queue may delete it
 * unfinished. The functions at the end turn voices, reactions and hit marks into queued items.
 */
#include "battle/core/TimelineItems.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "battle/core/BattleEffect.h"
#include "battle/core/BattleObjects.h"
#include "battle/core/BattleRecords.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Direction.h"
#include "engine/core/Options.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/Math3D.h"
#include "engine/media/DirectSound.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The share of the remaining way that one step covers towards the end.
double StepFraction(const ANIMECONTEXT& context, double end) {
    // With a step of 0.1 and 0.4 left, the share is 0.25; then it is 1/3, 1/2 and 1, so the steps
    // add up to an even movement although each one starts from the current value. Callers check
    // that the clock is before the end first, which keeps the divisor above 0; a step longer than
    // the rest is cut to 1.
    const double f = context.StepLength() / (end - context.Now());
    return std::min(std::max(f, 0.0), 1.0);
}

// A plain upcast, so a null unit stays a null object.
BTLOBJECT* AsObject(BTLUNIT* unit) {
    return unit;
}

// A configuration duration from data: NaN or infinite takes the default, a
// negative one is 0 (an item waiting for ever would hold the action).
double ConfigDuration(int entry, float fallback) {
    const float v = Battle_Config(entry, fallback);
    if (!std::isfinite(v)) return fallback;
    return v < 0 ? 0.0 : v;
}

} // namespace

// Copies the figures out of the unit, so later changes to the unit do not show in the snapshot. A
// null unit leaves it not valid.
UNITSTATUS::UNITSTATUS(BTLUNIT* from, bool reload) : unit(from) {
    if (!from) return;
    if (reload) from->LoadUnitInfo();
    const UnitInfo* info = from->GetUnitInfo();
    const float hp = UnitInfo_Float(info, UNITINFO_HP);
    // Health is cut to a whole number, so 0.6 counts as 0. A unit that is dead or being removed is
    // still captured while its state is 4 or lower; above that the snapshot ends here without
    // being marked valid.
    const bool alive = std::trunc(hp) > 0 && !from->IsRemoving();
    if (!alive && from->GetState() > 4) return;
    valid = true;
    flags = static_cast<int32_t>(UnitInfo_Word(info, UNITINFO_FLAGS));
    for (int i = 0; i < 21; ++i)
        values[i] = UnitInfo_Word(info, UNITINFO_STATUS + i);
}

// ----------------------------------------------------------------- kind 2

ANIMELOOKATITEM::ANIMELOOKATITEM(std::vector<EFFECTPOINT> points, double moveTime, double start, double end)
    : ANIMEITEM(ANIMEKIND_LOOKAT, start, end), points(std::move(points)), moveTime(moveTime) {}

// Aims at the centre of the sphere around all points, so two points at x = 2 and x = 6 give x = 4.
// Without points the camera's present target stays. The points are resolved on each call, and
// therefore once per step while the item runs.
D3DXVECTOR3 ANIMELOOKATITEM::Target(const ANIMECONTEXT& context) const {
    const D3DXVECTOR3 own = context.battle->camera.lookAt.GetTarget();
    D3DXVECTOR3 target = own;
    if (!points.empty()) {
        std::vector<D3DXVECTOR3> world;
        world.reserve(points.size());
        for (const EFFECTPOINT& p : points)
            world.push_back(p.WorldPoint());
        D3DXVECTOR3 centre;
        float radius = 0;
        // When the sphere fails or has a NaN centre, the first point alone is the target; it
        // exists because the list is not empty here.
        if (SUCCEEDED(D3DXComputeBoundingSphere(world.data(), static_cast<DWORD>(world.size()),
                                                sizeof(D3DXVECTOR3), &centre, &radius)) &&
            !std::isnan(centre.x) && !std::isnan(centre.y) && !std::isnan(centre.z))
            target = centre;
        else
            target = world.front();
    }
    // Each axis falls back by itself: a point with only its height missing still moves the camera
    // in the other two axes.
    if (std::isnan(target.x)) target.x = own.x;
    if (std::isnan(target.y)) target.y = own.y;
    if (std::isnan(target.z)) target.z = own.z;
    return target;
}

// A NaN moveTime places the look-at point directly; any other value is handed on as the duration
// of the camera's own movement.
void ANIMELOOKATITEM::Apply(const ANIMECONTEXT& context, const D3DXVECTOR3& value) const {
    BTLCAMERA& camera = context.battle->camera;
    if (std::isnan(moveTime))
        camera.lookAt.MoveTo(value);
    else
        camera.lookAt.SetTarget(value, moveTime);
}

// An item with time left only reports that it goes on, and Update does the moving. With no time
// left, the whole change is made here and the item is done.
bool ANIMELOOKATITEM::Begin(const ANIMECONTEXT& context) {
    if (!context.battle) return false;
    if (context.Now() < end) return true;
    context.battle->follow.Clear();
    Apply(context, Target(context));
    return false;
}

bool ANIMELOOKATITEM::Update(const ANIMECONTEXT& context) {
    if (!(context.Now() < end)) return false;
    // Cleared on every step, not just the first, so a follow set by another item while this one
    // runs does not stay in force beside it.
    context.battle->follow.Clear();
    const D3DXVECTOR3 target = Target(context);
    const D3DXVECTOR3 current = context.battle->camera.lookAt.GetCurrent();
    const float f = static_cast<float>(StepFraction(context, end));
    // Moves from where the camera is now, not from where it was at the start, so a target that
    // shifts on the way is still approached. Nothing is applied once the end has passed; arrival
    // depends on the step before it having covered the remaining time.
    Apply(context, current + (target - current) * f);
    return true;
}

// ----------------------------------------------------------------- kind 3

ANIMECAMERAITEM::ANIMECAMERAITEM(float yaw, float pitch, float distance, double angleTime,
                                 double distanceTime, double start, double end)
    : ANIMEITEM(ANIMEKIND_CAMERA, start, end), yaw(yaw), pitch(pitch), distance(distance),
      angleTime(angleTime), distanceTime(distanceTime) {}

// A NaN angle or distance means that this part of the camera is left alone, so an item can turn
// the view without changing its distance. Angles and distance have separate durations, and a NaN
// duration sets the value directly.
void ANIMECAMERAITEM::Apply(const ANIMECONTEXT& context, float y, float p, float d) const {
    BTLCAMERA& camera = context.battle->camera;
    auto angle = [this](ANGLECOMPONENT& c, float v) {
        if (std::isnan(v)) return;
        if (std::isnan(angleTime))
            c.MoveTo(v);
        else
            c.SetTarget(v, angleTime);
    };
    angle(camera.yaw, y);
    angle(camera.pitch, p);
    if (!std::isnan(d)) {
        if (std::isnan(distanceTime))
            camera.distance.MoveTo(d);
        else
            camera.distance.SetTarget(d, distanceTime);
    }
}

bool ANIMECAMERAITEM::Begin(const ANIMECONTEXT& context) {
    if (!context.battle) return false;
    if (context.Now() < end) return true;
    Apply(context, yaw, pitch, distance);
    return false;
}

bool ANIMECAMERAITEM::Update(const ANIMECONTEXT& context) {
    if (!(context.Now() < end)) return false;
    BTLCAMERA& camera = context.battle->camera;
    // One share serves all three parts, so they arrive together. From distance 10 towards 20, a
    // share of 0.25 gives 12.5. The angles add the same share of the arc that ShortestArc returns
    // instead of a plain difference. NaN goals pass through unchanged for Apply to skip.
    const float f = static_cast<float>(StepFraction(context, end));
    const float y =
        std::isnan(yaw) ? yaw : camera.yaw.GetCurrent() + ShortestArc(yaw, camera.yaw.GetCurrent()) * f;
    const float p = std::isnan(pitch)
                        ? pitch
                        : camera.pitch.GetCurrent() + ShortestArc(pitch, camera.pitch.GetCurrent()) * f;
    const float d = std::isnan(distance)
                        ? distance
                        : camera.distance.GetCurrent() + (distance - camera.distance.GetCurrent()) * f;
    Apply(context, y, p, d);
    return true;
}

// ------------------------------------------------------------- kinds 4, 5

ANIMELIGHTITEM::ANIMELIGHTITEM(bool field, float level, double start, double rampInEnd, double rampOutStart,
                               double end)
    : ANIMEITEM(field ? ANIMEKIND_FIELD_LIGHT : ANIMEKIND_UNIT_LIGHT, start, end), level(level),
      rampInEnd(rampInEnd), rampOutStart(rampOutStart) {}

// A queue may delete the item while it runs, without calling End; the light request must not
// outlive it.
ANIMELIGHTITEM::~ANIMELIGHTITEM() {
    Drop();
}

// Can be called repeatedly: the first call removes the request and clears set and key, so End
// followed by the destructor removes it once. The set lies in the battle, which therefore has to
// exist until this has run.
void ANIMELIGHTITEM::Drop() {
    if (set && key >= 0) set->Remove(key);
    set = nullptr;
    key = -1;
}

// The ramp times lie on the same clock as start and end. Were they not moved along, the light
// would fade at the wrong moments after the director has shifted its queues.
void ANIMELIGHTITEM::Shift(double dt) {
    ANIMEITEM::Shift(dt);
    if (!std::isnan(rampInEnd)) rampInEnd += dt;
    if (!std::isnan(rampOutStart)) rampOutStart += dt;
}

bool ANIMELIGHTITEM::Begin(const ANIMECONTEXT& context) {
    if (!context.battle) return false;
    // The request belongs to this item alone; Update changes its level only through the key
    // received here.
    set = kind == ANIMEKIND_FIELD_LIGHT ? &context.battle->fieldLight : &context.battle->unitLight;
    key = set->NewRequest();
    return true;
}

bool ANIMELIGHTITEM::Update(const ANIMECONTEXT& context) {
    if (!set) return false;
    // The level runs from 1 to `level`, holds, and returns to 1. With start 0, ramps ending at 1
    // and starting at 3, end 4 and level 0.5, the value is 0.75 at 0.5, 0.5 at 2 and 0.75 at 3.5.
    // The first ramp counts from the begun time, so an item that starts late still sets out from
    // 1. A NaN rampInEnd skips that ramp, because the comparison fails.
    const double now = context.Now();
    float v;
    if (now < rampInEnd)
        v = LerpFloatByTime(now, StartTime(), rampInEnd, 1.0f, level);
    else if (now < rampOutStart)
        v = level;
    else
        v = LerpFloatByTime(now, rampOutStart, end, level, 1.0f);
    set->SetLevel(key, v);
    return now < end;
}

void ANIMELIGHTITEM::End() {
    Drop();
}

// ----------------------------------------------------------------- kind 6

bool ANIMEACTIONNAMEITEM::Begin(const ANIMECONTEXT&) {
    BattleSeam.ShowActionNameWindow(unitNumber, action);
    return false;
}

// ----------------------------------------------------------------- kind 7

ANIMEMARKITEM::ANIMEMARKITEM(BTLUNIT* unit, double start)
    : ANIMEITEM(ANIMEKIND_MARKS, start, start, AsObject(unit)), status(unit, false) {}

// Takes a snapshot made elsewhere, for a caller that needs the figures of another moment than the
// building of this item.
ANIMEMARKITEM::ANIMEMARKITEM(const UNITSTATUS& status, double start)
    : ANIMEITEM(ANIMEKIND_MARKS, start, start, AsObject(status.unit)), status(status) {}

// Shows the stored snapshot, not the unit's present figures, which may already be ahead of what
// the player has seen.
bool ANIMEMARKITEM::Begin(const ANIMECONTEXT& context) {
    if (context.battle && status.unit) context.battle->marks.SetUnitStatus(status, true, false);
    return false;
}

// ----------------------------------------------------------------- kind 8

ANIMEHIDEITEM::ANIMEHIDEITEM(BATTLESYSTEM* battle, double start, double end)
    : ANIMEITEM(ANIMEKIND_HIDE_MARKS, start, end), battle(battle) {}

// Lifts the hiding also when the item is deleted before its end; otherwise the marks would stay
// capped under a key that nobody removes any more.
ANIMEHIDEITEM::~ANIMEHIDEITEM() {
    Drop();
}

// Acts only after a completed Begin and at most once. The battle is kept as a member because the
// destructor gets no context; it is asked first whether it is torn down, and then its marks are
// not touched.
void ANIMEHIDEITEM::Drop() {
    if (!registered || !battle || battle->IsTornDown()) return;
    registered = false;
    const uintptr_t key = reinterpret_cast<uintptr_t>(this);
    battle->marks.RemoveAlphaCap(key);
    battle->SetSecretItemsEnabled(key, true);
}

bool ANIMEHIDEITEM::Begin(const ANIMECONTEXT&) {
    if (!battle) return false;
    // The item's own address is the key. Living items have different addresses, so hide items that
    // overlap each hold and lift their own cap.
    const uintptr_t key = reinterpret_cast<uintptr_t>(this);
    battle->marks.SetAlphaCap(key, 0);
    battle->SetSecretItemsEnabled(key, false);
    registered = true;
    return true;
}

bool ANIMEHIDEITEM::Update(const ANIMECONTEXT& context) {
    return context.Now() < end;
}

void ANIMEHIDEITEM::End() {
    Drop();
}

// ----------------------------------------------------------------- kind 9

ANIMEDISPLAYITEM::ANIMEDISPLAYITEM(BTLUNIT* unit, int32_t mode, int32_t value, double start, double end,
                                   const UNITSTATUS* status)
    : ANIMEUNITITEM(ANIMEKIND_DISPLAY, start, end, AsObject(unit)), target(unit), mode(mode), value(value),
      hasStatus(status != nullptr), status(status ? *status : UNITSTATUS()) {}

// The mode picks which look of the unit changes: its state, its debo or its weak look. Any other
// mode changes none of them, but still shows the status, if there is one, and lets the time pass.
bool ANIMEDISPLAYITEM::Begin(const ANIMECONTEXT& context) {
    if (!target) return false;
    switch (mode) {
    case 0:
        target->SetState(value, true);
        break;
    case 1:
        target->SetDebo(value != 0, true);
        break;
    case 2:
        target->SetWeakLook(value != 0, true);
        break;
    default:
        break;
    }
    if (hasStatus && context.battle) context.battle->marks.SetUnitStatus(status, true, false);
    hasStatus = false;
    // The change is made, so the lock goes back at once. Other items of the unit may start while
    // this one merely lasts until its end and keeps its queue busy.
    ReleaseUnit();
    return true;
}

bool ANIMEDISPLAYITEM::Update(const ANIMECONTEXT& context) {
    return end > context.Now();
}

// ---------------------------------------------------------------- kind 10

ANIMESHOWITEM::ANIMESHOWITEM(BREAKABLE* breakable, int32_t value, double start, double end)
    : ANIMEITEM(ANIMEKIND_SHOW_BREAKABLE, start, end), breakable(breakable), value(value) {}

// Only the value 0 shows the breakable; with other values the item just takes up its time.
bool ANIMESHOWITEM::Begin(const ANIMECONTEXT&) {
    if (!breakable) return false;
    if (value == 0) breakable->Show();
    return true;
}

bool ANIMESHOWITEM::Update(const ANIMECONTEXT& context) {
    return end > context.Now();
}

// ---------------------------------------------------------------- kind 11

ANIMEGRIDPOSITEM::ANIMEGRIDPOSITEM(BTLUNIT* unit, const GRIDPOINT& point, int32_t value, double start)
    : ANIMEUNITITEM(ANIMEKIND_GRID_POSITION, start, start, AsObject(unit)), target(unit), point(point),
      value(value) {}

// The unit is put on the cell in a single call, so the lock is held no longer than this step, and
// it is returned even without a unit.
bool ANIMEGRIDPOSITEM::Begin(const ANIMECONTEXT&) {
    if (target) target->SetCell(point, value, false);
    ReleaseUnit();
    return false;
}

// ---------------------------------------------------------------- kind 12

ANIMETURNITEM::ANIMETURNITEM(BTLUNIT* unit, double start)
    : ANIMEUNITITEM(ANIMEKIND_TURN, start, start, AsObject(unit)), target(unit) {}

ANIMETURNITEM* ANIMETURNITEM::ToDirection(BTLUNIT* unit, int32_t direction, double start) {
    auto* item = new ANIMETURNITEM(unit, start);
    item->direction = direction;
    return item;
}

// The angle becomes a direction when the item is built, unlike ToCell and ToUnit, which find their
// direction only when the item begins.
ANIMETURNITEM* ANIMETURNITEM::ToAngle(BTLUNIT* unit, float angle, double start) {
    return ToDirection(unit, Battle_AngleToDir(angle), start);
}

ANIMETURNITEM* ANIMETURNITEM::ToCell(BTLUNIT* unit, const GRIDPOINT& cell, double start) {
    auto* item = new ANIMETURNITEM(unit, start);
    item->mode = 1;
    item->cell = cell;
    return item;
}

// Keeps the number, not a pointer. The other unit is looked up when the turn begins, so its cell
// at that time counts, and a unit that is gone by then means no turn.
ANIMETURNITEM* ANIMETURNITEM::ToUnit(BTLUNIT* unit, int32_t unitNumber, double start) {
    auto* item = new ANIMETURNITEM(unit, start);
    item->mode = 2;
    item->unitNumber = unitNumber;
    return item;
}

bool ANIMETURNITEM::Begin(const ANIMECONTEXT& context) {
    if (target) {
        if (mode == 0) {
            target->SetDirection(direction, false);
        } else if (context.battle) {
            GRIDPOINT towards = cell;
            bool known = true;
            if (mode == 2) {
                BTLUNIT* other = context.battle->FindUnit(unitNumber);
                known = other != nullptr;
                if (other) towards = other->GetCell();
            }
            const GRIDPOINT own = target->GetCell();
            // Without a difference in x or z there is no heading to compute, so the unit keeps its
            // direction. A cell that differs only in level therefore causes no turn.
            if (known && (towards.x != own.x || towards.z != own.z)) {
                GRIDSYS& grid = context.battle->grid;
                const D3DXVECTOR3 from = grid.CellToWorld(own, 0);
                const D3DXVECTOR3 to = grid.CellToWorld(towards, 0);
                const D3DXVECTOR3 delta = to - from;
                // The heading is taken between the two cells' world positions, not between their
                // indices, and is then reduced to a grid direction.
                target->SetDirection(Battle_AngleToDir(Math_HeadingXZ(&delta)), false);
            }
        }
    }
    ReleaseUnit();
    return false;
}

// ---------------------------------------------------------------- kind 13

ANIMESHAKEITEM::ANIMESHAKEITEM(float amplitude, double start, double end, bool keepShort)
    : ANIMEITEM(ANIMEKIND_SHAKE, start, keepShort ? start : end), amplitude(amplitude),
      duration(end - start) {}

// The item only starts the shake, which gets its length from the times passed in. With start 2,
// end 5 and keepShort the item itself ends at 2 while the shake is given 3 seconds, so items
// appended to the queue do not wait for it.
bool ANIMESHAKEITEM::Begin(const ANIMECONTEXT& context) {
    if (BATTLESYSTEM* battle = context.battle)
        BTLCAMERASHAKE::Start(battle, battle, &battle->dispatcher, duration, amplitude);
    return false;
}

// ---------------------------------------------------------------- kind 14

ANIMEEFFECTITEM::ANIMEEFFECTITEM(BTLUNIT* source, const EFFECTPOINT& target, const EFFECTPOINT& second,
                                 int32_t effectId, float value, double start, int32_t option)
    : ANIMEITEM(ANIMEKIND_EFFECT, start, start, nullptr, option), source(source), target(target),
      second(second), effectId(effectId),
      value(std::isfinite(value) ? static_cast<int32_t>(std::lround(value)) : 0) {}

// Gives back the reference that SetHook took.
ANIMEEFFECTITEM::~ANIMEEFFECTITEM() {
    if (hook) hook->Release();
}

// The new payload is referenced before the old one is released; in the other order, setting the
// same hook again could destroy it in between. Null just drops the present hook.
void ANIMEEFFECTITEM::SetHook(EFFECTHOOK* payload) {
    if (payload) payload->AddRef();
    if (hook) hook->Release();
    hook = payload;
}

bool ANIMEEFFECTITEM::Begin(const ANIMECONTEXT& context) {
    if (!context.battle) return false;
    const uint32_t v = static_cast<uint32_t>(value);
    // The second point is used only when it is set, there is a source and the effect is found in
    // the cache. Otherwise the effect goes out from the source unit, and without a source the
    // target serves as both ends. World positions are resolved here, when the effect plays.
    if (source && second.IsSet() && Battle_FindEffectCached(effectId)) {
        const D3DXVECTOR3 at = second.WorldPoint();
        Battle_SpawnEffectAt(context.battle, effectId, &target, &at, v, hook);
    } else if (source) {
        const EFFECTPOINT from = EFFECTPOINT::On(source, EFFECTPOINT_SOURCE);
        Battle_SpawnEffectFrom(context.battle, effectId, &target, &from, v, hook);
    } else {
        Battle_SpawnEffectFrom(context.battle, effectId, &target, &target, v, hook);
    }
    return false;
}

// ---------------------------------------------------------------- kind 15

ANIMEHITMARKITEM::ANIMEHITMARKITEM(BTLUNIT* unit, BTLOBJECT* target, const ACTIONRESULTBASE& result,
                                   double start)
    : ANIMEITEM(ANIMEKIND_HIT_MARK, start, start, AsObject(unit)), target(target ? target : AsObject(unit)),
      result(result) {}

bool ANIMEHITMARKITEM::Begin(const ANIMECONTEXT& context) {
    // The target cannot be null unless the unit was too, because the constructor puts the unit in
    // its place.
    if (context.battle) context.battle->AddTimer(target, result);
    return false;
}

// ---------------------------------------------------------------- kind 16

bool ANIMESOUNDITEM::Begin(const ANIMECONTEXT&) {
    if (!name.empty()) Battle_PlayInterfaceSound(name.c_str());
    return false;
}

bool ANIMEVOICEITEM::Begin(const ANIMECONTEXT&) {
    // Hands over the whole list, as the builder merges voices that fall on the same time into one
    // item.
    Battle_PlayVoiceFromList(&candidates);
    return false;
}

// ------------------------------------------------------------ kinds 18, 19

ANIMEFOLLOWITEM::ANIMEFOLLOWITEM(BTLUNIT* unit, double time, bool onlyIfFree, double start)
    : ANIMEITEM(ANIMEKIND_FOLLOW, start, start, AsObject(unit)), target(unit), time(time),
      onlyIfFree(onlyIfFree) {}

ANIMEFOLLOWITEM::ANIMEFOLLOWITEM(double start)
    : ANIMEITEM(ANIMEKIND_UNFOLLOW, start, start), target(nullptr), time(kNaN), onlyIfFree(false) {}

bool ANIMEFOLLOWITEM::Begin(const ANIMECONTEXT& context) {
    if (!context.battle) return false;
    CAMERAFOLLOW& follow = context.battle->follow;
    // With onlyIfFree, a camera that already follows a unit in mode 1 is left with it. Without
    // that flag the new unit replaces the old one.
    if (kind == ANIMEKIND_UNFOLLOW)
        follow.Clear();
    else if (target && !(onlyIfFree && follow.mode == 1 && follow.unit))
        follow.Set(target, time);
    return false;
}

// ------------------------------------------------------- kinds 20 to 23

ANIMEUNITCALLITEM::ANIMEUNITCALLITEM(int32_t kind, BTLUNIT* unit, double start)
    : ANIMEUNITITEM(kind, start, start, AsObject(unit)), target(unit) {}

ANIMEUNITCALLITEM* ANIMEUNITCALLITEM::Visible(BTLUNIT* unit, bool on, double start) {
    auto* item = new ANIMEUNITCALLITEM(ANIMEKIND_VISIBLE, unit, start);
    item->value = on ? 1 : 0;
    return item;
}

// The hold flag travels in `value`, which Begin reads differently for each kind.
ANIMEUNITCALLITEM* ANIMEUNITCALLITEM::RequestAnime(BTLUNIT* unit, const ANIMEID& anime, bool hold,
                                                   double start) {
    auto* item = new ANIMEUNITCALLITEM(ANIMEKIND_REQUEST_ANIME, unit, start);
    item->anime = anime;
    item->value = hold ? 1 : 0;
    return item;
}

ANIMEUNITCALLITEM* ANIMEUNITCALLITEM::PlayAnime(BTLUNIT* unit, const ANIMEID& anime, double start) {
    auto* item = new ANIMEUNITCALLITEM(ANIMEKIND_PLAY_ANIME, unit, start);
    item->anime = anime;
    return item;
}

ANIMEUNITCALLITEM* ANIMEUNITCALLITEM::ApplyState(BTLUNIT* unit, int32_t value, double start) {
    auto* item = new ANIMEUNITCALLITEM(ANIMEKIND_APPLY_STATE, unit, start);
    item->value = value;
    return item;
}

bool ANIMEUNITCALLITEM::CanStart(const ANIMECONTEXT& context) {
    // Visibility and anime requests do not wait for the unit.
    if (kind == ANIMEKIND_VISIBLE || kind == ANIMEKIND_REQUEST_ANIME) return true;
    return TakeUnit(context);
}

// `value` is the on/off switch for visibility, the hold flag for an anime request and the argument
// of the state update; playing an anime does not use it. The release at the end runs for all
// kinds, including the two that start without the lock.
bool ANIMEUNITCALLITEM::Begin(const ANIMECONTEXT&) {
    if (target) {
        switch (kind) {
        case ANIMEKIND_VISIBLE:
            target->SetVisible(value != 0);
            break;
        case ANIMEKIND_REQUEST_ANIME:
            target->SetAnime(anime, value != 0);
            break;
        case ANIMEKIND_PLAY_ANIME:
            target->PlayAnime(anime);
            break;
        case ANIMEKIND_APPLY_STATE:
            target->UpdateState(value != 0);
            break;
        default:
            break;
        }
    }
    ReleaseUnit();
    return false;
}

// ---------------------------------------------------------------- kind 24

double ANIMEREACTIONITEM::Duration(int32_t mode, bool timing) {
    // Modes up to 3 and modes above 3 have separate settings, and `timing` picks the other entry
    // of each pair. Mode 1 without timing reads entry 26 (1 second by default), mode 7 with timing
    // entry 29 (0.5 by default).
    if (mode <= 3) return timing ? ConfigDuration(28, 0.5f) : ConfigDuration(26, 1.0f);
    return timing ? ConfigDuration(29, 0.5f) : ConfigDuration(27, 1.0f);
}

ANIMEREACTIONITEM::ANIMEREACTIONITEM(BATTLESYSTEM* battle, BTLUNIT* unit, int32_t mode, bool timing,
                                     bool defeat, double start, double end, const UNITSTATUS* status)
    : ANIMEUNITITEM(ANIMEKIND_REACTION, start, end, AsObject(unit)), battle(battle), target(unit), mode(mode),
      timing(timing), defeat(defeat), hasStatus(status != nullptr), status(status ? *status : UNITSTATUS()) {
    // A missing end is worked out from the mode: a mode 7 reaction at 2 without timing ends at 3
    // with the default setting. For a boss or flagged unit it ends at its start, except in mode 1.
    // The member needs `this->` because the parameter has the same name.
    if (std::isnan(end)) {
        if (unit && unit->IsBossOrFlagged() && mode != 1)
            this->end = start;
        else
            this->end = start + Duration(mode, timing);
    }
}

// A defeated unit has to leave the battle even if its reaction is deleted before it has played to
// the end.
ANIMEREACTIONITEM::~ANIMEREACTIONITEM() {
    if (defeat) RemoveTarget();
}

// Clears both pointers, so that a removal in Update is not repeated by the destructor. When the
// battle is torn down, the pointers are dropped without calling it.
void ANIMEREACTIONITEM::RemoveTarget() {
    if (target && battle && !battle->IsTornDown()) battle->RemoveUnit(target);
    target = nullptr;
    unit = nullptr;
}

// Modes 1 and 5 stand for the two groups that Duration tells apart. The target is used unchecked,
// so callers must have tested it.
void ANIMEREACTIONITEM::ApplyTiming() {
    // The unit's fades take as long as the reaction shows them.
    target->SetFadeTiming(timing, Duration(1, timing), Duration(5, timing));
}

bool ANIMEREACTIONITEM::Begin(const ANIMECONTEXT& context) {
    if (!target) return false;
    // The fade times are set before the state changes, so they are in place when the change
    // happens.
    ApplyTiming();
    target->SetState(mode, true);
    if (hasStatus && context.battle) context.battle->marks.SetUnitStatus(status, true, false);
    return true;
}

bool ANIMEREACTIONITEM::Update(const ANIMECONTEXT& context) {
    // Waits for the item's run state instead of comparing the clock; the follow-up below then
    // happens once, in the step that finishes the item.
    if (state < ANIMESTATE_END_REACHED) return true;
    if (target) {
        // Mode 1 goes on to state 3, modes 5 and 7 to state 9, and other modes stay as they are. A
        // defeat in mode 7 thus shows state 7 from the start and 9 at the end, just before the
        // unit is removed.
        int32_t next = -1;
        if (mode == 1) next = 3;
        if (mode == 5 || mode == 7) next = 9;
        if (next >= 0) {
            ApplyTiming();
            target->SetState(next, true);
            if (hasStatus && context.battle) context.battle->marks.SetUnitStatus(status, true, false);
        }
    }
    // The lock goes back while `unit` still names the unit it was taken for; RemoveTarget clears
    // that pointer.
    ReleaseUnit();
    if (defeat) RemoveTarget();
    return false;
}

// ---------------------------------------------------------------- kind 25

ANIMEBREAKITEM::ANIMEBREAKITEM(BATTLESYSTEM* battle, BREAKABLE* breakable, double start, double end)
    : ANIMEITEM(ANIMEKIND_BREAK, start, end), battle(battle), breakable(breakable) {
    // A missing end is the start plus the object's break time. A break time that is infinite, NaN
    // or not positive gives an item without length, so it cannot hold up its queue.
    if (std::isnan(end) && breakable) {
        const double t = breakable->GetBreakTime();
        this->end = std::isfinite(t) && t > 0 ? start + t : start;
    }
}

ANIMEBREAKITEM::~ANIMEBREAKITEM() {
    // Never begun: the object still goes.
    if (breakable && battle && !battle->IsTornDown()) battle->RemoveBreakable(breakable);
}

bool ANIMEBREAKITEM::Begin(const ANIMECONTEXT&) {
    if (!breakable) return false;
    breakable->Break();
    // Forgotten once broken, so the destructor does not remove the object as well. The item itself
    // stays on until its end.
    breakable = nullptr;
    return true;
}

bool ANIMEBREAKITEM::Update(const ANIMECONTEXT&) {
    return state < ANIMESTATE_END_REACHED;
}

// ------------------------------------------------------------ kinds 26, 27

bool ANIMEPOPUPITEM::Begin(const ANIMECONTEXT& context) {
    if (!context.battle) return false;
    if (kind == ANIMEKIND_POPUP0) {
        POPUPCOUNTER& c = context.battle->popups.counter[0];
        // The largest int is a signal, not a count: it asks the counter to move on by itself.
        // Counts below 1 reset it.
        if (count == std::numeric_limits<int32_t>::max())
            c.ShowNext();
        else if (count < 1)
            c.Reset();
        else
            c.Show(count);
    } else {
        POPUPCOUNTER& c = context.battle->popups.counter[1];
        // This counter starts at 2. A count of 1 appears in the first counter but resets this one.
        if (count < 2)
            c.Reset();
        else
            c.Show(count);
    }
    return false;
}

// ---------------------------------------------------------------- kind 28

bool ANIMEWAITITEM::Update(const ANIMECONTEXT&) {
    // Does nothing but fill its time, which keeps the queue occupied until the end.
    return state < ANIMESTATE_END_REACHED;
}

// ------------------------------------------------------------ kinds 29, 30

ANIMEUNITANIMEITEM::ANIMEUNITANIMEITEM(BTLUNIT* unit, const ANIMEID& anime, double start, double end,
                                       bool untimed)
    : ANIMEPLAYITEM(ANIMEKIND_UNIT_ANIME, start, end, AsObject(unit), 0), target(unit), anime(anime) {
    // A missing end comes from the animation's length: start 1 and length 0.8 give 1.8. An endless
    // animation, or one marked untimed, ends at its start; otherwise an infinite end would hold
    // the action for ever. The animation is still played then, just not timed.
    if (std::isnan(end)) this->end = start + (unit ? unit->GetAnimeLength(anime) : 0.0);
    if (std::isinf(this->end) || untimed) this->end = start;
}

bool ANIMEUNITANIMEITEM::Play(bool) {
    return target && target->PlayAnime(anime);
}

ANIMETRANSITIONITEM::ANIMETRANSITIONITEM(BTLUNIT* unit, int32_t index, double duration, double start,
                                         bool untimed)
    : ANIMEPLAYITEM(ANIMEKIND_TRANSITION, start, start, AsObject(unit), index), target(unit),
      duration(duration) {
    // A missing duration is the length of the unit's defense animation for a nonzero index, of its
    // damage animation for 0.
    if (std::isnan(duration) && unit)
        this->duration =
            unit->GetAnimeLength(ANIMEID::FromKind(index ? ANIMEKIND_DEFENSE : ANIMEKIND_DAMAGE));
    // Only a finite duration lengthens the item. An untimed one ends at its start, but Play still
    // passes the duration on to the unit.
    if (!untimed && std::isfinite(this->duration)) end = start + this->duration;
}

bool ANIMETRANSITIONITEM::Play(bool) {
    return target && target->PlayTransition(parameter, duration);
}

// ---------------------------------------------------------------- kind 40

ANIMEFALLITEM::ANIMEFALLITEM(BATTLESYSTEM* battle, BTLUNIT* unit, double start, double end)
    : ANIMEUNITITEM(ANIMEKIND_FALL, start, end, AsObject(unit)), target(unit) {
    // Cell and heights are read when the item is built, so the fall starts from the level the unit
    // has then. The landing height is the cell's effective level, or its plain level when the grid
    // has no such cell.
    if (!unit) return;
    cell = unit->GetCell();
    fromLevel = unit->GetPosition().level;
    standLevel = static_cast<float>(cell.level);
    if (battle)
        if (GRIDCELL* c = battle->grid.GetCell(cell)) standLevel = c->effective.point.level;
    if (std::isnan(end)) {
        // Each level takes 0.2 seconds, so a fall from 3 to 1 lasts 0.4. A unit at or below its
        // landing height gets no duration and is set down at once.
        const float drop = fromLevel - standLevel;
        this->end = drop > 0 ? start + 0.2 * drop : start;
    }
}

// Changes the height only: x and z stay on the cell noted at building. The target must not be
// null.
void ANIMEFALLITEM::Place(float level) const {
    target->SetPosition(FloatTriple{static_cast<float>(cell.x), static_cast<float>(cell.z), level},
                        BTLSNAP_CELL, false);
}

bool ANIMEFALLITEM::Begin(const ANIMECONTEXT&) {
    if (!target) return false;
    // With time left, Update carries the fall and the lock is kept until End, so no other item of
    // the unit starts in mid-air.
    if (end > StartTime()) return true;
    Place(standLevel);
    ReleaseUnit();
    return false;
}

bool ANIMEFALLITEM::Update(const ANIMECONTEXT& context) {
    const double now = context.Now();
    if (!(now < end)) {
        // Lands exactly on the standing level, since the steps rarely meet the end time precisely.
        Place(standLevel);
        return false;
    }
    double f = (now - StartTime()) / (end - StartTime());
    // The power of 2.5 makes the fall start slowly and speed up. Halfway through the time about
    // 0.18 of the way is done, so a fall from 3 to 1 is then at about 2.65.
    f = std::pow(std::min(std::max(f, 0.0), 1.0), 2.5);
    Place(LerpFloatByTime(f, 0.0, 1.0, fromLevel, standLevel));
    return true;
}

// ------------------------------------------------------------------ builders

void Timeline_QueueVoiceItems(ANIMEQUEUE* queue, std::vector<VOICECANDIDATE> lists[7],
                              const double times[7]) {
    // Works on a copy because slot 4 may move. If set, it comes at least 0.6 seconds after every
    // other set time, even one whose list is empty: 1.5 with a latest other time of 2 becomes 2.6.
    double t[7];
    std::copy(times, times + 7, t);
    if (!std::isnan(t[4]))
        for (int i = 0; i < 7; ++i)
            if (i != 4 && !std::isnan(t[i])) t[4] = std::max(t[4], t[i] + 0.6);
    // Lists with exactly the same time are joined into the one with the lowest index, so a single
    // voice item plays for that moment. NaN times never compare equal and stay apart. The caller's
    // lists are changed by this.
    for (int i = 0; i < 7; ++i) {
        if (lists[i].empty()) continue;
        for (int j = 0; j < 7; ++j)
            if (j != i && !lists[j].empty() && t[j] == t[i]) {
                lists[i].insert(lists[i].end(), lists[j].begin(), lists[j].end());
                lists[j].clear();
            }
    }
    for (int i = 0; i < 7; ++i) {
        if (lists[i].empty()) continue;
        // Sorted first because std::unique drops only neighbouring duplicates; a candidate that
        // came in through several lists is then kept once.
        std::sort(lists[i].begin(), lists[i].end());
        lists[i].erase(std::unique(lists[i].begin(), lists[i].end()), lists[i].end());
        queue->Add(new ANIMEVOICEITEM(lists[i], t[i]));
    }
}

namespace {

// Whether some queue already holds a reaction of the unit in one of the modes.
bool HasReaction(const ANIMEDIRECTOR* director, const BTLUNIT* unit, int32_t modeA, int32_t modeB) {
    // Without a director nothing can be found, and the caller then queues its reaction in any
    // case.
    if (!director) return false;
    for (const ANIMEQUEUE* queue : director->queues) {
        if (!queue) continue;
        for (const ANIMEITEM* item : queue->items) {
            if (!item || item->kind != ANIMEKIND_REACTION) continue;
            // The cast relies on the kind: ANIMEREACTIONITEM is the class built with
            // ANIMEKIND_REACTION.
            const auto* reaction = static_cast<const ANIMEREACTIONITEM*>(item);
            if (reaction->target == unit && (reaction->mode == modeA || reaction->mode == modeB)) return true;
        }
    }
    return false;
}

} // namespace

// Queues how a unit responds to an action and returns the end time of the reaction it added, or 0
// when it added none. A defeated unit gets its final display or reaction and possibly a death
// record, a survivor that was hit a mode 1 reaction, and one that was not hit just a return to
// state 3. Reactions the director already holds are not doubled. A NaN time means behind
// everything in the queue, or 0 if that is empty.
double Timeline_QueueReaction(BATTLESYSTEM* battle, ANIMEQUEUE* queue, BTLUNIT* unit, bool alive, bool hit,
                              bool noBark, double defeatTime, double aliveTime,
                              std::vector<VOICECANDIDATE>* candidates, ANIMEDIRECTOR* director,
                              const DEATHRECORD* death) {
    if (!queue || !unit) return 0;
    double result = 0;
    if (!alive) {
        const double t = std::isnan(defeatTime) ? queue->EndTime(0) : defeatTime;
        if (!noBark && candidates) candidates->emplace_back(unit, 9);
        // Taken now, so the item shows the figures of this point in the action whenever it plays.
        const UNITSTATUS status(unit, false);
        // A boss or flagged unit only changes to state 9 for 0.1 seconds. It gets no removing
        // reaction, and the result stays 0.
        if (unit->IsBossOrFlagged()) {
            queue->Add(new ANIMEDISPLAYITEM(unit, 0, 9, t, t + 0.1, &status));
        } else if (!HasReaction(director, unit, 7, 5)) {
            // The defeat flag makes this item the one that removes the unit, so a second one in
            // mode 7 or 5 must not be queued. The NaN end lets the constructor choose the
            // duration, and that end is what the caller gets.
            auto* item = new ANIMEREACTIONITEM(battle, unit, 7, false, true, t, kNaN, &status);
            result = item->EndTime();
            queue->Add(item);
        }
        const std::string_view name = Battle::FieldText(unit->GetFieldInfo().name);
        // Units without a name, or with "*" as their name, leave no death record.
        if (battle && !name.empty() && name != "*") {
            // Details from the caller are copied if given, but the victim is always this unit.
            DEATHRECORD record = death ? *death : DEATHRECORD();
            record.victim = unit;
            battle->deaths.push_back(record);
        }
        return result;
    }
    const double t = std::isnan(aliveTime) ? queue->EndTime(0) : aliveTime;
    if (!hit) {
        queue->Add(new ANIMEDISPLAYITEM(unit, 0, 3, t, kNaN));
        return 0;
    }
    // A unit hit several times in one action reacts once; further calls add nothing and return 0.
    if (!HasReaction(director, unit, 1, 1)) {
        auto* item = new ANIMEREACTIONITEM(battle, unit, 1, false, false, t, kNaN);
        result = item->EndTime();
        queue->Add(item);
    }
    return result;
}

bool Timeline_QueueHitMark(ANIMEQUEUE* queue, BTLUNIT* unit, BTLOBJECT* target,
                           const ACTIONRESULTBASE& result, double time, bool onlyAmounts) {
    if (!queue) return false;
    // Amounts always get a mark, misses only when onlyAmounts is off, and other result kinds none.
    // False tells the caller that nothing was queued.
    if (result.kind != ACTIONRESULT_AMOUNT && (onlyAmounts || result.kind != ACTIONRESULT_MISS)) return false;
    return queue->Add(new ANIMEHITMARKITEM(unit, target, result, time));
}
