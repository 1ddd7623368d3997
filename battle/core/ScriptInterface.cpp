/*
 * Gives scripts a set of plain functions over the current battle: finding units, turning and
 * posing them, moving the camera, spawning effects, and handling secret items and breakable
 * objects. Each function fetches the battle afresh and does nothing, or returns a neutral value,
 * when there is none. Camera, pose and effect commands come in two forms, one acting at once and
 * one appending an item at the end of a shared script queue, so queued commands play in the order
 * they were called. Battle_BeginAnime then hands the filled queues to the action control. Three
 * pieces of state carry over between calls: the script queue pointer, the sync id counter and the
 * battle's three camera times. ScriptInterface_Install publishes the functions through the hook
 * table.
 */
#include "battle/core/ScriptInterface.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "battle/core/Battle.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Controls.h"
#include "battle/core/Direction.h"
#include "battle/core/EffectPoint.h"
#include "battle/core/Timeline.h"
#include "battle/core/TimelineItems.h"
#include "battle/core/BattleSeams.h"
#include "engine/core/Log.h"
#include "engine/core/Rounding.h"
#include "script/GameHooks.h"

namespace {

// A float argument of this size or more means the script left it out. NaN also counts as left out,
// because its comparison in Given is false; negative numbers count as given.
constexpr float NOT_GIVEN = 1e9f;
constexpr float DEGREES = 0.017453292f;
// One 255th, so a script alpha of 255 becomes a rate of about 1.0 and 128 about 0.5.
constexpr float ALPHA_SCALE = 0.003921569f;
// The counter is raised before it is read, so the first id handed out after a reset is 10001.
constexpr uint32_t SYNC_BASE = 10000;
constexpr int SYNC_ID_LIMIT = 999999998;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

// Not owned: the queue belongs to the battle's director and may vanish from it, so
// Battle_GetScriptQueue asks the director about this pointer before using it again.
ANIMEQUEUE* g_scriptQueue = nullptr;
uint32_t g_syncCounter = SYNC_BASE;

bool Given(float v) {
    return v < NOT_GIVEN;
}

// A value the script gave, else NaN (what the camera items leave alone).
float Or(float v) {
    return Given(v) ? v : kNaNf;
}
float Radians(float degrees) {
    return Given(degrees) ? degrees * DEGREES : kNaNf;
}

// The camera times: look-at, angle, distance.
double& Time(BATTLESYSTEM* battle, int index) {
    return battle->cameraTimes[index];
}

// NaN marks a time as unset, which leaves the duration to the camera. Zero would not do, since it
// is a time a script can give.
void UnsetTimes(BATTLESYSTEM* battle) {
    for (int i = 0; i < 3; ++i)
        Time(battle, i) = kNaN;
}

// Stand poses 0-5 as anime kinds; 6 (hidden) is the callers' own case.
ANIMEID PoseAnime(int pose) {
    // The order of this table is the script's pose numbering, so entries must not be moved. Any
    // pose outside 0-5 falls back to the basic kind.
    static constexpr int32_t kinds[] = {ANIMEKIND_BASIC,  ANIMEKIND_STAND,   ANIMEKIND_FAINT,
                                        ANIMEKIND_DAMAGE, ANIMEKIND_DEFENSE, ANIMEKIND_CAST};
    return ANIMEID::FromKind(pose >= 0 && pose < 6 ? kinds[pose] : ANIMEKIND_BASIC);
}
constexpr int POSE_HIDDEN = 6;

// The world point of grid point (x, z, level y); components not given are
// NaN. Form 1 counts y from the cell's ground level. False when none of the
// three is given.
bool LookPoint(BATTLESYSTEM* battle, int form, float x, float y, float z, D3DXVECTOR3* out) {
    if (!Given(x) && !Given(y) && !Given(z)) return false;
    // The script's y is the height, while FloatTriple takes column, row, level, so y and z change
    // places: script (3, 1, 5) becomes {3, 5, 1}. Components left out stand in as 0 only for the
    // conversion and are turned to NaN afterwards.
    FloatTriple g{Given(x) ? x : 0.0f, Given(z) ? z : 0.0f, Given(y) ? y : 0.0f};
    if (form == 1) {
        const float ground = battle->grid.LevelAt(FloatTriple{g.x, g.z, 0}, true);
        // Where the grid has no ground level the answer is NaN, and the level stays as the script
        // gave it instead of turning the whole point into NaN.
        if (!std::isnan(ground)) g.level += ground;
    }
    D3DXVECTOR3 w = battle->grid.GridToWorld3D(g, 0);
    // The marks go on after the conversion, because a NaN going into it could spread to the
    // components that were given.
    if (!Given(x)) w.x = kNaNf;
    if (!Given(y)) w.y = kNaNf;
    if (!Given(z)) w.z = kNaNf;
    *out = w;
    return true;
}

// Axis, angle and distance over their times (unset: the automatic duration).
void MoveAngles(BATTLESYSTEM* battle, float axis, float angle, float distance) {
    BTLCAMERA& camera = battle->camera;
    // Yaw and pitch share time slot 1 and are converted from degrees; distance has slot 2 and goes
    // through unscaled. A value left out keeps its current target.
    if (Given(axis)) camera.yaw.SetTarget(axis * DEGREES, Time(battle, 1));
    if (Given(angle)) camera.pitch.SetTarget(angle * DEGREES, Time(battle, 1));
    if (Given(distance)) camera.distance.SetTarget(distance, Time(battle, 2));
}

// The world point of an effect at grid point (x, z, level y); form 1 puts it
// at the ground height under it plus y. False unless all three are given.
bool EffectPoint(BATTLESYSTEM* battle, int form, float x, float y, float z, D3DXVECTOR3* out) {
    if (!Given(x) || !Given(y) || !Given(z)) return false;
    D3DXVECTOR3 w = battle->grid.GridToWorld3D(FloatTriple{x, z, y}, 0);
    // Replaces the converted height altogether, so in form 1 y is an offset in world units above
    // the ground, while in the other forms it is a grid level that GridToWorld3D converts.
    if (form == 1) w.y = battle->grid.GroundHeightAt(w, true) + y;
    *out = w;
    return true;
}

// The script queue and its end time, or null without a battle.
ANIMEQUEUE* Queue(BATTLESYSTEM** battle, double* end) {
    // Passing false keeps the queue in use, though one is still created when there is none yet or
    // the director no longer has it.
    return Battle_GetScriptQueue(false, battle, end);
}

// A kind-14 item: into the script queue at its end, or, with a delay, into a
// queue of its own that meets the script queue at a sync marker at 0.
void AddEffectItem(BATTLESYSTEM* battle, ANIMEQUEUE* queue, double end, float delay,
                   const EFFECTPOINT& target, int effect, int extra) {
    EFFECTPOINT none = EFFECTPOINT::At(D3DXVECTOR3(kNaNf, kNaNf, kNaNf));
    // Only a delay that was left out takes this path. A delay of 0 is a given value and gets a
    // queue of its own.
    if (!Given(delay)) {
        queue->Add(new ANIMEEFFECTITEM(nullptr, target, none, effect, static_cast<float>(extra), end));
        return;
    }
    ANIMEQUEUE* own = battle->director.NewQueue();
    if (!own) return;
    // Both markers must carry the same fresh id, as that is what ties the two queues together.
    // With the script queue ending at 2.0 and a delay of 0.5, the effect gets time 2.5 in its own
    // queue, so the script queue's end is not pushed back by it.
    const int32_t id = static_cast<int32_t>(Battle_NextSyncID(false, true));
    queue->Add(new ANIMESYNCITEM(id, 0));
    own->Add(new ANIMESYNCITEM(id, 0));
    own->Add(new ANIMEEFFECTITEM(nullptr, target, none, effect, static_cast<float>(extra), end + delay));
}

SECRETITEM* SecretItem(int x, int z) {
    BATTLESYSTEM* battle = Battle_Get();
    return battle ? battle->FindSecretItem(x, z) : nullptr;
}

// At most `limit` bytes of the text, never the first byte of a double-byte
// character without its second.
std::string CutName(const char* text, size_t limit) {
    std::string out;
    if (!text) return out;
    for (size_t i = 0; text[i];) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A lead byte right before the terminator counts as a single byte; otherwise the step of
        // two would jump over the terminator and read on past the text. With a limit of 4, one
        // plain letter and two double-byte characters give 1 + 2 = 3 bytes, and the second pair is
        // dropped whole because it would make 5.
        const size_t width = (c >= 0x81 && c <= 0xFE && text[i + 1]) ? 2 : 1;
        if (out.size() + width > limit) break;
        out.append(text + i, width);
        i += width;
    }
    return out;
}

// Zero breaks the object where it stands; any other value takes it off the board through the
// registry. The result tells only whether an object was found.
int RemoveBreakable(BATTLESYSTEM* battle, BREAKABLE* object, int remove) {
    if (!object) return 0;
    if (remove == 0)
        object->Break();
    else
        battle->RemoveBreakable(object);
    return 1;
}

} // namespace

BTLUNIT* Battle_FindUnitByName(const char* name) {
    BATTLESYSTEM* battle = Battle_Get();
    return battle ? battle->FindUnitByName(name, UNITFILTER()) : nullptr;
}

BTLUNIT* Battle_FindUnitByNameArg(const char* name) {
    return Battle_FindUnitByName(name);
}

BTLUNIT* Battle_FindUnitByID(int id) {
    BATTLESYSTEM* battle = Battle_Get();
    return battle ? battle->FindUnit(id) : nullptr;
}

int Battle_GetUnitID(BTLUNIT* unit) {
    return unit && Battle_Get() ? unit->GetUnitNumber() : 0;
}

int Battle_GetRaceID(BTLUNIT* unit) {
    return unit && Battle_Get() ? unit->GetFieldInfo().id : 0;
}

int Battle_IsUnitID(BTLUNIT* unit, int id) {
    // Id 0 is refused first because Battle_GetUnitID answers 0 for a null unit, which would
    // otherwise match. Battle_IsRaceID does the same for races.
    return id != 0 && id == Battle_GetUnitID(unit) ? 1 : 0;
}

int Battle_IsRaceID(BTLUNIT* unit, int race) {
    return race != 0 && race == Battle_GetRaceID(unit) ? 1 : 0;
}

// The outputs are written even on failure, as zeros, so the caller must use the return value to
// tell a missing unit from one at (0, 0). Any output pointer may be null.
int Battle_GetUnitPos(BTLUNIT* unit, int* x, int* level, int* z) {
    GRIDPOINT cell{0, 0, 0};
    const bool found = unit && Battle_Get();
    if (found) cell = unit->GetCell();
    if (x) *x = cell.x;
    if (level) *level = SaturatedTrunc(cell.level);
    if (z) *z = cell.z;
    return found ? 1 : 0;
}

int Battle_GetUnitIDAt(int x, int z) {
    BATTLESYSTEM* battle = Battle_Get();
    if (!battle) return 0;
    // Radius 0 limits the search to the cell itself, with no nearest-unit fallback.
    BTLUNIT* unit = battle->FindUnitAt(GRIDPOINT{x, z, 0}, UNITFILTER(), 0);
    return unit ? unit->GetUnitNumber() : 0;
}

void Battle_SetUnitDir(BTLUNIT* unit, int direction) {
    if (unit && Battle_Get()) unit->SetDirection(Battle_DirFromScript(direction), false);
}

void Battle_SetUnitStand(BTLUNIT* unit, int pose) {
    if (!unit || !Battle_Get()) return;
    if (pose == POSE_HIDDEN) {
        unit->SetVisible(false);
        return;
    }
    // Undoes an earlier hidden pose, so every pose but 6 also brings the unit back into view.
    unit->SetVisible(true);
    unit->SetAnime(PoseAnime(pose), true);
}

void Battle_LookAt(int form, float x, float y, float z, float axis, float angle, float distance) {
    BATTLESYSTEM* battle = Battle_Get();
    if (!battle) return;
    // Following a unit ends even when no point is given; otherwise the follow record could go on
    // steering the look-at point.
    battle->follow.Clear();
    D3DXVECTOR3 point;
    if (LookPoint(battle, form, x, y, z, &point)) {
        // The target needs all three components, so those left out are taken from where the camera
        // looks now. With only y given, the view moves up or down and keeps its x and z.
        const D3DXVECTOR3 current = battle->camera.lookAt.GetCurrent();
        if (std::isnan(point.x)) point.x = current.x;
        if (std::isnan(point.y)) point.y = current.y;
        if (std::isnan(point.z)) point.z = current.z;
        battle->camera.lookAt.SetTarget(point, Time(battle, 0));
    }
    MoveAngles(battle, axis, angle, distance);
    // Must come last, since the moves above read the times. A Battle_SetCameraTime therefore
    // serves one Battle_LookAt and has to be repeated for the next.
    UnsetTimes(battle);
}

// Unlike Battle_LookAt, this leaves the camera times set, so they also apply to the next camera
// command until something unsets them.
void Battle_LookChar(BTLUNIT* unit, float axis, float angle, float distance) {
    BATTLESYSTEM* battle = Battle_Get();
    if (!battle || !unit) return;
    battle->follow.Set(unit, Time(battle, 0));
    D3DXVECTOR3 point;
    if (battle->follow.Target(&point, nullptr)) battle->camera.lookAt.SetTarget(point, Time(battle, 0));
    MoveAngles(battle, axis, angle, distance);
}

// Only the times given are replaced; the others keep what an earlier call set. Setting (1, left
// out, 2) changes the look-at and distance times and leaves the angle time alone.
void Battle_SetCameraTime(float lookAt, float angle, float distance) {
    BATTLESYSTEM* battle = Battle_Get();
    if (!battle) return;
    const float times[3] = {lookAt, angle, distance};
    for (int i = 0; i < 3; ++i)
        if (Given(times[i])) Time(battle, i) = times[i];
}

void Battle_ResetCameraTime() {
    if (BATTLESYSTEM* battle = Battle_Get()) UnsetTimes(battle);
}

int Battle_SetHitmark(int effect, BTLUNIT* unit, int extra) {
    BATTLESYSTEM* battle = Battle_Get();
    if (!battle || !unit) return 0;
    const EFFECTPOINT target = EFFECTPOINT::On(unit);
    return Battle_SpawnEffect(battle, effect, &target, static_cast<uint32_t>(extra), nullptr) ? 1 : 0;
}

int Battle_SetHitmarkPos(int effect, int form, float x, float y, float z, int extra) {
    BATTLESYSTEM* battle = Battle_Get();
    D3DXVECTOR3 point;
    if (!battle || !EffectPoint(battle, form, x, y, z, &point)) return 0;
    const EFFECTPOINT target = EFFECTPOINT::At(point);
    return Battle_SpawnEffect(battle, effect, &target, static_cast<uint32_t>(extra), nullptr) ? 1 : 0;
}

// Returns the queue that script items are appended to, making a new one on reset, on first use, or
// when the director no longer has the old one. The outputs are filled before any early return:
// without a battle they are null and 0. If no queue could be made the result is null and the end
// time stays 0.
ANIMEQUEUE* Battle_GetScriptQueue(bool reset, BATTLESYSTEM** battleOut, double* endTime) {
    BATTLESYSTEM* battle = Battle_Get();
    if (battleOut) *battleOut = battle;
    if (endTime) *endTime = 0;
    if (!battle) return nullptr;
    if (reset || !g_scriptQueue || !battle->director.HasQueue(g_scriptQueue))
        g_scriptQueue = battle->director.NewQueue();
    if (g_scriptQueue && endTime) *endTime = g_scriptQueue->EndTime(0);
    return g_scriptQueue;
}

// Drops the pointer without touching the queue itself and restarts the sync ids.
void Battle_ForgetScriptQueue() {
    g_scriptQueue = nullptr;
    g_syncCounter = SYNC_BASE;
}

// Reset acts before advance: both together give 10001, reset alone gives 10000, and neither just
// reads the last id.
uint32_t Battle_NextSyncID(bool reset, bool advance) {
    if (reset) g_syncCounter = SYNC_BASE;
    if (advance) ++g_syncCounter;
    return g_syncCounter;
}

void Battle_CreateAnimeQueue() {
    Battle_GetScriptQueue(true, nullptr, nullptr);
}

// Switches from the opening control to the action control so that the queued items play. Returns 1
// only when the switch happened.
int Battle_BeginAnime() {
    BATTLESYSTEM* battle = Battle_Get();
    if (!battle) return 0;
    CONTROLSYSTEM* control = battle->GetControl();
    // An action already under way leaves before the reset below, so the sync ids go on counting.
    // In all other cases the reset happens even if the switch is then refused.
    if (control && control->GetKind() == CONTROLKIND_ACTION) return 0;
    Battle_NextSyncID(true, false);
    if (!control || control->GetKind() != CONTROLKIND_OPENING) return 0;
    // With every queue finished there is nothing to play, so the opening control stays.
    if (battle->director.AllFinished()) return 0;
    if (!battle->SetControlKind(CONTROLKIND_ACTION, true)) return 0;
    // The action control took the queues; a later queue of the battle's
    // director may come to lie where the script queue was.
    g_scriptQueue = nullptr;
    return 1;
}

int Battle_IsAnime() {
    BATTLESYSTEM* battle = Battle_Get();
    CONTROLSYSTEM* control = battle ? battle->GetControl() : nullptr;
    return control && control->GetKind() == CONTROLKIND_ACTION ? 1 : 0;
}

void Battle_AddAnimeTime(float seconds) {
    double end = 0;
    // A negative time becomes a wait of no length, so the item never ends before it starts.
    if (ANIMEQUEUE* queue = Queue(nullptr, &end))
        queue->Add(new ANIMEWAITITEM(nullptr, end, end + std::max(static_cast<double>(seconds), 0.0)));
}

int Battle_AddAnimeSync(int id, float time) {
    // An id above the limit asks for a fresh one: on a newly reset counter, 999999999 comes back
    // as 10001. The id is returned so the script can put the same one into another queue, and it
    // is used up even if no queue is available.
    if (id > SYNC_ID_LIMIT) id = static_cast<int>(Battle_NextSyncID(false, true));
    double end = 0;
    if (ANIMEQUEUE* queue = Queue(nullptr, &end)) queue->Add(new ANIMESYNCITEM(id, end + time));
    return id;
}

void Battle_AddAnimeDir(BTLUNIT* unit, int direction) {
    double end = 0;
    ANIMEQUEUE* queue = Queue(nullptr, &end);
    if (queue && unit) queue->Add(ANIMETURNITEM::ToDirection(unit, Battle_DirFromScript(direction), end));
}

void Battle_AddAnimeStand(BTLUNIT* unit, int pose) {
    double end = 0;
    ANIMEQUEUE* queue = Queue(nullptr, &end);
    if (!queue || !unit) return;
    if (pose == POSE_HIDDEN) {
        queue->Add(ANIMEUNITCALLITEM::Visible(unit, false, end));
        return;
    }
    // Both items get the same time, the queue's end as read before either was added, so the unit
    // appears and takes its pose together.
    queue->Add(ANIMEUNITCALLITEM::Visible(unit, true, end));
    queue->Add(ANIMEUNITCALLITEM::RequestAnime(unit, PoseAnime(pose), true, end));
}

void Battle_AddAnimeMove(BTLUNIT* unit, int x, int z) {
    ANIMEQUEUE* queue = Queue(nullptr, nullptr);
    if (!queue || !unit) return;
    // The planner adds the move's items to the queue itself. When it refuses, the closing state
    // item is left out too.
    if (!BattleSeam.PlanUnitMove(unit, GRIDPOINT{x, z, 0}, 0.0f, queue)) return;
    // The end is read again here because the planned move has lengthened the queue; the state must
    // apply after the walk and not at its start.
    queue->Add(ANIMEUNITCALLITEM::ApplyState(unit, 0, queue->EndTime(0)));
}

void Battle_AddAnime(BTLUNIT* unit, const char* anime, bool backToNormal, bool alongside) {
    BATTLESYSTEM* battle = nullptr;
    double t = 0;
    ANIMEQUEUE* queue = Queue(&battle, &t);
    if (!queue || !unit) return;
    bool added = false;
    // A null, empty or "*" name plays nothing by name and only has the unit apply its state at the
    // queue's end.
    if (anime && anime[0] && std::string(anime) != "*") {
        added = queue->Add(new ANIMEUNITANIMEITEM(unit, ANIMEID::FromName(anime), t, kNaN, false));
        // Reads the end again so the return to the normal state comes after the animation just
        // added, not at t.
        if (backToNormal) queue->Add(ANIMEUNITCALLITEM::ApplyState(unit, 0, queue->EndTime(0)));
    } else {
        added = queue->Add(ANIMEUNITCALLITEM::ApplyState(unit, 0, t));
    }
    if (!added || !alongside) return;
    // Later items go into a new queue that waits until t and meets this one
    // at its start.
    ANIMEQUEUE* next = Battle_GetScriptQueue(true, nullptr, nullptr);
    if (!next) return;
    const int32_t id = static_cast<int32_t>(Battle_NextSyncID(false, true));
    // With t at 3.0 the new queue waits from 0 to 3.0, so the next item added starts as this
    // animation does rather than after it.
    next->Add(new ANIMEWAITITEM(nullptr, 0, t));
    queue->Add(new ANIMESYNCITEM(id, 0));
    next->Add(new ANIMESYNCITEM(id, 0));
}

void Battle_AddLookAt(int form, float x, float y, float z, float axis, float angle, float distance) {
    BATTLESYSTEM* battle = nullptr;
    double end = 0;
    ANIMEQUEUE* queue = Queue(&battle, &end);
    if (!queue) return;
    std::vector<EFFECTPOINT> points;
    D3DXVECTOR3 point;
    // Components left out stay NaN here, unlike in Battle_LookAt: the camera's position when the
    // item plays is not known yet, so filling in today's would be wrong. With no point at all the
    // list stays empty.
    if (LookPoint(battle, form, x, y, z, &point)) points.push_back(EFFECTPOINT::At(point));
    queue->Add(new ANIMELOOKATITEM(std::move(points), Time(battle, 0), end, end));
    queue->Add(new ANIMECAMERAITEM(Radians(axis), Radians(angle), Or(distance), Time(battle, 1),
                                   Time(battle, 2), end, end));
    // The times go to both items first and are then unset, so they serve this one command, as in
    // Battle_LookAt.
    UnsetTimes(battle);
}

void Battle_AddLookChar(BTLUNIT* unit, float axis, float angle, float distance) {
    BATTLESYSTEM* battle = nullptr;
    double end = 0;
    ANIMEQUEUE* queue = Queue(&battle, &end);
    if (!queue || !unit) return;
    // The camera times are not unset afterwards, matching Battle_LookChar.
    queue->Add(new ANIMEFOLLOWITEM(unit, Time(battle, 0), false, end));
    queue->Add(new ANIMECAMERAITEM(Radians(axis), Radians(angle), Or(distance), Time(battle, 1),
                                   Time(battle, 2), end, end));
}

void Battle_AddHitmark(int effect, BTLUNIT* unit, float delay, int extra) {
    BATTLESYSTEM* battle = nullptr;
    double end = 0;
    ANIMEQUEUE* queue = Queue(&battle, &end);
    if (queue && unit) AddEffectItem(battle, queue, end, delay, EFFECTPOINT::On(unit), effect, extra);
}

void Battle_AddHitmarkPos(int effect, int form, float x, float y, float z, float delay, int extra) {
    BATTLESYSTEM* battle = Battle_Get();
    D3DXVECTOR3 point;
    // The point, with the ground height for form 1, is worked out now and not when the item plays.
    if (!battle || !EffectPoint(battle, form, x, y, z, &point)) return;
    double end = 0;
    if (ANIMEQUEUE* queue = Queue(nullptr, &end))
        AddEffectItem(battle, queue, end, delay, EFFECTPOINT::At(point), effect, extra);
}

int Battle_AddSecretItem(int x, int z, int p1, int p2, int colour, int alpha) {
    // Colour 0 is passed on as -1, and alpha is scaled from 0-255 to a rate.
    // Battle_AddSecretItemAt takes both as they are.
    return Battle_AddSecretItemAt(x, z, p1, p2, colour == 0 ? -1 : colour,
                                  static_cast<float>(alpha) * ALPHA_SCALE);
}

int Battle_AddSecretItemAt(int x, int z, int p1, int p2, int colour, float alpha) {
    BATTLESYSTEM* battle = Battle_Get();
    if (!battle) return 0;
    // Created with alpha 0; the real rate is set right after, before the refresh lets the rules
    // layer decide whether the item is found. Null comes back when the cell is out of range or
    // creation fails.
    SECRETITEM* item = battle->CreateSecretItem(x, z, p1, p2, colour, 0);
    if (!item) return 0;
    item->SetRate(alpha);
    battle->RefreshSecretItems(nullptr, item);
    return 1;
}

void Battle_RemoveSecretItem(int x, int z) {
    if (BATTLESYSTEM* battle = Battle_Get()) battle->RemoveSecretItem(x, z);
}

int Battle_GetSecretItemParam(int x, int z, int index) {
    SECRETITEM* item = SecretItem(x, z);
    // Only indexes 0 and 1 exist. The 0 returned for a missing item or a wrong index can also be a
    // stored value.
    return item && index >= 0 && index < 2 ? item->GetSpec().param[index] : 0;
}

int Battle_GetSecretItemColor(int x, int z) {
    SECRETITEM* item = SecretItem(x, z);
    return item ? static_cast<int>(item->GetSpec().color) : -1;
}

int Battle_GetSecretItemAlpha(int x, int z) {
    SECRETITEM* item = SecretItem(x, z);
    return item ? SaturatedByte(item->GetRate()) : 0;
}

int Battle_SetSecretItemParam(int x, int z, int index, int value) {
    SECRETITEM* item = SecretItem(x, z);
    if (item) item->SetParam(index, value);
    return item ? 1 : 0;
}

int Battle_SetSecretItemColor(int x, int z, int colour) {
    SECRETITEM* item = SecretItem(x, z);
    // The colour goes in unchanged; the switch from 0 to -1 is made only in Battle_AddSecretItem.
    if (item) item->SetSource(static_cast<uint32_t>(colour));
    return item ? 1 : 0;
}

int Battle_SetSecretItemAlpha(int x, int z, int alpha) {
    SECRETITEM* item = SecretItem(x, z);
    if (item) item->SetRate(static_cast<float>(alpha) * ALPHA_SCALE);
    return item ? 1 : 0;
}

int Battle_AddBreakable(int x, int z, int type, const char* name, int direction, int flag) {
    BATTLESYSTEM* battle = Battle_Get();
    if (!battle) return 0;
    // Zeroed first, so the name below keeps its terminator and the slots not filled here are 0.
    Battle::FieldInfo record{};
    record.id = type;
    // One byte is held back for the terminator. A null name gives an empty one.
    const std::string cut = CutName(name, sizeof record.name - 1);
    std::copy(cut.begin(), cut.end(), record.name);
    // The slots are fixed positions in the field record: 0 the flag, 2 the direction, 3 the
    // column, 4 the row.
    record.values[0] = flag;
    record.values[2] = Battle_DirFromScript(direction);
    record.values[3] = x;
    record.values[4] = z;
    std::ostringstream error;
    BREAKABLE* object = battle->AddBreakable(record, &error);
    if (!object) {
        const std::string line = "AddBreakable error " + error.str();
        Log_Printf("%s%s", "Battle", line.c_str());
        return 0;
    }
    object->Show();
    return 1;
}

int Battle_RemoveBreakable(const char* name, int remove) {
    BATTLESYSTEM* battle = Battle_Get();
    return battle ? RemoveBreakable(battle, battle->FindBreakableByName(name), remove) : 0;
}

int Battle_RemoveBreakableAt(int x, int z, int remove) {
    BATTLESYSTEM* battle = Battle_Get();
    return battle ? RemoveBreakable(battle, battle->FindBreakableAt(x, z), remove) : 0;
}

void ScriptInterface_Install() {
    // Replaces the whole table at once, so an entry missing from this list loses whatever was set
    // before. The names must stay in the order the table type declares them, as C++ requires of
    // designated initializers.
    ScriptBattleHooks = ScriptBattleHookTable{
        .FindUnitByName = Battle_FindUnitByName,
        .FindUnitByNameArg = Battle_FindUnitByNameArg,
        .FindUnitByID = Battle_FindUnitByID,
        .GetUnitID = Battle_GetUnitID,
        .GetRaceID = Battle_GetRaceID,
        .IsUnitID = Battle_IsUnitID,
        .IsRaceID = Battle_IsRaceID,
        .GetUnitPos = Battle_GetUnitPos,
        .GetUnitIDAt = Battle_GetUnitIDAt,
        .SetUnitDir = Battle_SetUnitDir,
        .SetUnitStand = Battle_SetUnitStand,
        .LookAt = Battle_LookAt,
        .LookChar = Battle_LookChar,
        .SetCameraTime = Battle_SetCameraTime,
        .ResetCameraTime = Battle_ResetCameraTime,
        .SetHitmark = Battle_SetHitmark,
        .SetHitmarkPos = Battle_SetHitmarkPos,
        .CreateAnimeQueue = Battle_CreateAnimeQueue,
        .BeginAnime = Battle_BeginAnime,
        .IsAnime = Battle_IsAnime,
        .AddAnimeTime = Battle_AddAnimeTime,
        .AddAnimeSync = Battle_AddAnimeSync,
        .AddAnimeDir = Battle_AddAnimeDir,
        .AddAnimeStand = Battle_AddAnimeStand,
        .AddAnimeMove = Battle_AddAnimeMove,
        .AddAnime = Battle_AddAnime,
        .AddLookAt = Battle_AddLookAt,
        .AddLookChar = Battle_AddLookChar,
        .AddHitmark = Battle_AddHitmark,
        .AddHitmarkPos = Battle_AddHitmarkPos,
        .AddSecretItem = Battle_AddSecretItem,
        .AddSecretItemAt = Battle_AddSecretItemAt,
        .RemoveSecretItem = Battle_RemoveSecretItem,
        .GetSecretItemParam = Battle_GetSecretItemParam,
        .GetSecretItemColor = Battle_GetSecretItemColor,
        .GetSecretItemAlpha = Battle_GetSecretItemAlpha,
        .SetSecretItemParam = Battle_SetSecretItemParam,
        .SetSecretItemColor = Battle_SetSecretItemColor,
        .SetSecretItemAlpha = Battle_SetSecretItemAlpha,
        .AddBreakable = Battle_AddBreakable,
        .RemoveBreakable = Battle_RemoveBreakable,
        .RemoveBreakableAt = Battle_RemoveBreakableAt,
    };
}
