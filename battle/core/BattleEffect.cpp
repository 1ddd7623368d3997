/*
 * Turns effect records into running effects. A Battle_SpawnEffect call builds a BTLEFFECT from its
 * record, lets a hook change the points and the request, and calls Start, which fills the
 * request's arrays, adds a FIELDDIMMER for the record's duration and hands the request to
 * BattleSeam. After that the effect and the dimmer live on the battle's dispatcher, are driven by
 * the step channel and destroy themselves. The request methods let the running effect ask about
 * units by number. Footstep splashes at the end use either a plain sprite or such an effect,
 * depending on the ground.
 */
#include "battle/core/BattleEffect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "battle/core/Battle.h"
#include "battle/core/BattleObjects.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Registry.h"
#include "sprite/Billboard.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// What stands in for a missing or zero difference, so that the direction
// still comes out as +x.
constexpr float kDirectionEpsilon = 1.1920929e-7f;
constexpr double kDimmerFadeIn = 0.01;
constexpr double kDimmerFadeOut = 0.5;
// Equal to the fade-out, so the field stays dark for the record's own duration and brightens after
// it: a duration of 2 gives a dimmer of 2.5 that starts to fade out at 2.
constexpr double kDimmerExtra = 0.5;
constexpr int32_t kStepSplashFlags = 51;
constexpr int32_t kSplashVariant = 179;
constexpr int32_t kSplash = 180;
constexpr int32_t kDirectionRandom = static_cast<int32_t>(0x80000001u);

const Battle::BTEFFECT_RECORD* RecordOf(int32_t id) {
    return Battle_FindEffectCached(id);
}

// The record's sound name, at most its 32 bytes even when unterminated.
std::string SoundName(const Battle::BTEFFECT_RECORD& record) {
    return std::string(record.sound, strnlen(record.sound, sizeof record.sound));
}

// A name that starts with '*' counts as no sound, just like an empty one.
bool Audible(const std::string& name) {
    return !name.empty() && name[0] != '*';
}

// Scaled size: NaN none, negative its magnitude, else times the unit's size.
float ScaledSize(float x, BTLUNIT* unit) {
    // For a unit two cells wide, 1.5 gives 3 and -1.5 gives 1.5; without a unit 1.5 stays 1.5.
    if (std::isnan(x)) return 0;
    if (x < 0) return std::fabs(x);
    return unit ? x * unit->GetSizeInCells() : x;
}

// The kind is checked before the cast, which would otherwise be wrong for pieces that are not
// units. Position points give null.
BTLUNIT* UnitOf(const EFFECTPOINT* point) {
    if (!point || point->kind == EFFECTPOINT_POSITION || !point->piece) return nullptr;
    if (point->piece->GetKind() != BTLOBJECT_UNIT) return nullptr;
    return static_cast<BTLUNIT*>(point->piece);
}

// A zero vector has no direction and comes back unchanged.
D3DXVECTOR3 Normalised(const D3DXVECTOR3& v) {
    D3DXVECTOR3 out = v;
    if (D3DXVec3Length(&v) != 0) D3DXVec3Normalize(&out, &v);
    return out;
}

// Codes 1-4 from S to T (or back), flattened for 2 and 4.
D3DXVECTOR3 Between(const EFFECTPOINT* from, const EFFECTPOINT* to, bool flat,
                    const Battle::BTEFFECT_RECORD* record) {
    D3DXVECTOR3 d(0, 0, 0);
    if (from && to) {
        d = to->GetPoint(record, true) - from->GetPoint(record, true);
        if (flat) d.y = 0;
    }
    // Two points straight above each other also land here when flattened: (0, 5, 0) becomes (0, 0,
    // 0), and the result is (1, 0, 0).
    if (!from || !to || D3DXVec3Length(&d) == 0 || std::isnan(D3DXVec3Length(&d))) d.x = kDirectionEpsilon;
    return Normalised(d);
}

D3DXVECTOR3 DirectionOf(int32_t code, const EFFECTPOINT* source, const EFFECTPOINT* target,
                        const Battle::BTEFFECT_RECORD* record) {
    // Codes 3 and 4 are 1 and 2 with the ends swapped. Unknown codes give the zero vector, so a
    // receiver cannot count on unit length.
    switch (code) {
    case 1:
        return Between(source, target, false, record);
    case 2:
        return Between(source, target, true, record);
    case 3:
        return Between(target, source, false, record);
    case 4:
        return Between(target, source, true, record);
    case 5:
        return D3DXVECTOR3(0, 1, 0);
    case 6:
        return D3DXVECTOR3(0, -1, 0);
    case kDirectionRandom:
        return Normalised(
            D3DXVECTOR3(Battle_RandomFloat(-1, 1), Battle_RandomFloat(-1, 1), Battle_RandomFloat(-1, 1)));
    default:
        return D3DXVECTOR3(0, 0, 0);
    }
}

// Fills the unit and point arrays of one list; empty: one null unit and one
// origin point, count 0.
uint32_t FillPoints(const std::vector<EFFECTPOINT>& points, std::vector<BTLOBJECT*>* units,
                    std::vector<D3DXVECTOR3>* values, const Battle::BTEFFECT_RECORD* record) {
    // Both arrays keep the same order and length, so one index names a point and its unit. The
    // filler entry keeps data() pointing at a real element even when the count is 0.
    units->clear();
    values->clear();
    if (points.empty()) {
        units->push_back(nullptr);
        values->push_back(D3DXVECTOR3(0, 0, 0));
        return 0;
    }
    for (const EFFECTPOINT& p : points) {
        units->push_back(UnitOf(&p));
        values->push_back(p.GetPoint(record, false));
    }
    return static_cast<uint32_t>(points.size());
}

} // namespace

// ---- The request's questions.

BTLUNIT* BTLEFFECTREQUEST::Find(int32_t unit) const {
    // Looked up again on each question, so a unit that has left the battle is answered as missing
    // and no old pointer is used.
    BATTLESYSTEM* battle = Battle_Get();
    return battle ? battle->FindUnit(unit) : nullptr;
}

void BTLEFFECTREQUEST::Destroy() {
    if (owner) owner->Destroy();
}

bool BTLEFFECTREQUEST::HasUnit(int32_t unit) {
    return Find(unit) != nullptr;
}

// For a missing unit the result is null and `out` holds NaN, so a caller that reads only `out` can
// still tell.
D3DXVECTOR3* BTLEFFECTREQUEST::UnitCentre(int32_t unit, D3DXVECTOR3* out) {
    BTLUNIT* u = Find(unit);
    if (!u) {
        *out = D3DXVECTOR3(kNaN, kNaN, kNaN);
        return nullptr;
    }
    return u->GetMiddleWorldPoint(out);
}

D3DXVECTOR3* BTLEFFECTREQUEST::UnitTop(int32_t unit, D3DXVECTOR3* out) {
    BTLUNIT* u = Find(unit);
    if (!u) {
        *out = D3DXVECTOR3(kNaN, kNaN, kNaN);
        return nullptr;
    }
    return u->GetUpperWorldPoint(out);
}

// The steps lie in x and y, with z at 0. For a missing unit the result is null and `out` is left
// untouched; a direction outside 0 to 3 gives the zero vector.
D3DXVECTOR3* BTLEFFECTREQUEST::UnitFacing(int32_t unit, D3DXVECTOR3* out) {
    BTLUNIT* u = Find(unit);
    if (!u) return nullptr;
    static const D3DXVECTOR3 kSteps[4] = {{0, -1, 0}, {-1, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    const int32_t d = u->GetDirection();
    *out = d >= 0 && d < 4 ? kSteps[d] : D3DXVECTOR3(0, 0, 0);
    return out;
}

float BTLEFFECTREQUEST::UnitSize(int32_t unit) {
    BTLUNIT* u = Find(unit);
    return u ? u->GetSizeInCells() : 1.0f;
}

float BTLEFFECTREQUEST::UnitHeight(int32_t unit) {
    BTLUNIT* u = Find(unit);
    return u ? u->GetUpperHeight() - u->GetLowerHeight() : 1.0f;
}

int32_t BTLEFFECTREQUEST::Notify(int32_t code, int32_t, int32_t, int32_t) {
    // Does not destroy the owner at once: its next step sees the spent life and ends it, but not
    // before a pending sound has played.
    if (code == 1 && owner) owner->life = -1;
    return 0;
}

// ---- BTLEFFECT.

BTLEFFECT::BTLEFFECT(BATTLESYSTEM* battle, int32_t id, const EFFECTPOINT* target, const EFFECTPOINT* source)
    : BTLLISTENER(battle), request(this) {
    record = RecordOf(id);
    // Leaves the object unbuilt; Spawn checks for that and destroys it.
    if (!record) return;
    request.effectNumber = record->effectNumber;
    request.variant = record->parameter == Battle::BTEFFECT_NOT_GIVEN ? -1 : record->parameter;
    request.timeValue = std::isnan(record->value) ? 0.0f : record->value;

    BTLUNIT* sized = UnitOf(target);
    const float s1 = ScaledSize(record->size[0], sized);
    const float s2 = ScaledSize(record->size[1], sized);
    // Sizes 1 and 2 give a scale between them, in whichever order the record has them. Equal sizes
    // take no random number.
    request.scale = s1 == s2 ? s1 : Battle_RandomFloat(std::min(s1, s2), std::max(s1, s2));

    const std::string sound = SoundName(*record);
    if (Audible(sound)) {
        soundName = sound;
        // soundDelay carries the state of the sound: 0 means play it in Start, above 0 it is the
        // time still to wait, and -1 means nothing is left to play.
        soundDelay = 0;
        if (record->flags & Battle::BTEFFECT_FLAG_SOUND_AT_FIRST_TIME) {
            // A record without hit times plays its sound at once rather
            // than never (which would keep this object for good).
            const double first = record->FirstTime();
            soundDelay = std::isfinite(first) && first > 0 ? first : 0;
        }
    }

    // Placed with the record named by effectNumber, not by id, the same one Start uses for its
    // points.
    request.direction = DirectionOf(record->direction, source, target, RecordOf(request.effectNumber));
    if (source) sources.push_back(*source);
    if (target) targets.push_back(*target);
}

void BTLEFFECT::PlaySound() const {
    if (Audible(soundName)) Battle_PlayInterfaceSound(soundName.c_str());
}

bool BTLEFFECT::Start() {
    // An effect starts once; number 0 stands for no effect and makes the start fail.
    if (effect || request.effectNumber == 0) return false;
    const Battle::BTEFFECT_RECORD* placing = RecordOf(request.effectNumber);

    // The request points into this object's vectors. Changing them after this would leave the
    // request with stale pointers, which is why hooks run before Start.
    request.sourceCount = FillPoints(sources, &sourceUnits, &sourcePoints, placing);
    request.sourceUnits = sourceUnits.data();
    request.sourcePoints = sourcePoints.data();
    request.targetCount = FillPoints(targets, &targetUnits, &targetPoints, placing);
    request.targetUnits = targetUnits.data();
    request.targetPoints = targetPoints.data();
    extraPoints.clear();
    for (const EFFECTPOINT& p : extras)
        extraPoints.push_back(p.GetPoint(placing, false));
    if (extraPoints.empty()) extraPoints.push_back(D3DXVECTOR3(0, 0, 0));
    // Unlike the source and target counts, this one is 1 and not 0 when there are no extras, as
    // the filler point is counted.
    request.attachCount = static_cast<uint32_t>(extraPoints.size());
    request.attachPoints = extraPoints.data();

    // A duration that never ends would leave the field dark for the rest of
    // the battle: such a record darkens nothing.
    if (placing && battle && std::isfinite(placing->duration)) {
        // Nothing here keeps the pointer: once attached, the dimmer ends and destroys itself.
        auto* dimmer = new FIELDDIMMER(battle, &battle->fieldLight, placing->duration + kDimmerExtra,
                                       kDimmerFadeIn, kDimmerFadeOut);
        dimmer->Attach(&battle->dispatcher);
    }

    effect = BattleSeam.Effect_Dispatch(&request);
    if (!effect) return false;
    // An immediate sound waits for the dispatch to succeed, so a failed effect stays silent. A
    // longer delay is counted down in OnChannel1.
    if (soundDelay == 0) {
        soundDelay = -1;
        PlaySound();
    }
    life = -1;
    EnableChannel(BTLCH_STEP, true);
    if (battle) Attach(&battle->dispatcher);
    return true;
}

bool BTLEFFECT::OnChannel1(const FRAMEMESSAGE* message) {
    if (!effect) {
        End();
        return false;
    }
    // With a delay of 0.1 and steps of 0.04 the sound plays on the third step. Setting -1 keeps it
    // from playing again.
    if (soundDelay > 0) {
        soundDelay -= message->stepLength;
        if (soundDelay <= 0) {
            soundDelay = -1;
            PlaySound();
        }
    }
    life -= message->stepLength;
    // Both conditions are needed. Start leaves life at -1, so a waiting sound is what holds the
    // object beyond its first step.
    if (soundDelay < 0 && life <= 0) {
        End();
        return false;
    }
    return true;
}

// Leaves the dispatcher before going away. Callers return right after this and must not touch the
// object again.
void BTLEFFECT::End() {
    Detach();
    Destroy();
}

// ---- FIELDDIMMER.

FIELDDIMMER::FIELDDIMMER(BATTLESYSTEM* battle, FloatListMin* lights, double duration, double fadeIn,
                         double fadeOut)
    : BTLLISTENER(battle), lights(lights), duration(duration), fadeIn(fadeIn), fadeOut(fadeOut) {
    // The teardown channel lets the dimmer give up its key while the battle's light list still
    // exists.
    EnableChannel(BTLCH_TEARDOWN, true);
    EnableChannel(BTLCH_STEP, true);
}

FIELDDIMMER::~FIELDDIMMER() {
    DropKey();
}

// Can be called repeatedly: the key becomes -1 after the first time, so the destructor does not
// touch the lights again after a Detach.
void FIELDDIMMER::DropKey() {
    if (key >= 0 && lights) lights->Remove(key);
    key = -1;
}

bool FIELDDIMMER::Detach() {
    DropKey();
    return BTLLISTENER::Detach();
}

bool FIELDDIMMER::OnChannel0() {
    Detach();
    Destroy();
    return false;
}

bool FIELDDIMMER::OnChannel1(const FRAMEMESSAGE* message) {
    // While logic or time stands still the dimmer stays attached and its level holds.
    if (!message->logicActive || !message->timeRuns) return true;
    // The key is requested on the first step that counts, so a dimmer that never ran holds no
    // entry in the list.
    if (key < 0 && lights) key = lights->NewRequest();
    elapsed += message->stepLength;
    double level;
    // Level 1 is full light and 0 is dark. With duration 2.5, fade-in 0.01 and fade-out 0.5, the
    // level is 0.5 at 0.005, 0 at 1.0 and 0.5 again at 2.25.
    if (elapsed < fadeIn) {
        level = 1 - elapsed / fadeIn;
    } else if (elapsed < duration - fadeOut) {
        level = 0;
    } else if (elapsed < duration) {
        level = (elapsed - (duration - fadeOut)) / fadeOut;
    } else {
        if (lights && key >= 0) lights->SetLevel(key, 1.0f);
        Detach();
        Destroy();
        return false;
    }
    if (lights) lights->SetLevel(key, static_cast<float>(level));
    return true;
}

// ---- Record helpers.

D3DXVECTOR3 Battle::BTEFFECT_RECORD::FocusPoint(const std::vector<EFFECTPOINT>& points) const {
    BATTLESYSTEM* battle = Battle_Get();
    // The board's centre also serves when there is no point to look at, and the origin when there
    // is no battle. With several points a failed sphere falls back to the first of them.
    if ((flags & BTEFFECT_FLAG_BOARD_CENTRE) || points.empty())
        return battle ? battle->grid.BoardCenterWorld() : D3DXVECTOR3(0, 0, 0);
    std::vector<D3DXVECTOR3> at;
    at.reserve(points.size());
    for (const EFFECTPOINT& p : points)
        at.push_back(p.GetPoint(this, true));
    if (at.size() == 1) return at[0];
    D3DXVECTOR3 centre;
    float radius = 0;
    if (FAILED(D3DXComputeBoundingSphere(at.data(), static_cast<DWORD>(at.size()), sizeof(D3DXVECTOR3),
                                         &centre, &radius)))
        return at[0];
    return centre;
}

// ---- Hooks.

namespace {

const Battle::BTEFFECT_RECORD* HookRecord(const BTLEFFECT* effect) {
    return RecordOf(effect->hookRecordId);
}

// A point moved by the item's offset on the board, as high above the ground
// as before.
D3DXVECTOR3 Offset(GRIDSYS& grid, const D3DXVECTOR3& p, const FloatTriple& offset) {
    // Only the height above ground is carried over: a point at 5 over ground at 2 is 3 above it,
    // and over ground at 4 it ends up at 7.
    const float above = p.y - grid.GroundHeightAt(p, true);
    FloatTriple g = grid.WorldToGrid3D(p, 0);
    g.x += offset.x;
    g.z += offset.z;
    g.level += offset.level;
    D3DXVECTOR3 moved = grid.GridToWorld3D(g, 0);
    moved.y = grid.GroundHeightAt(moved, true) + above;
    return moved;
}

void OffsetTargets(BTLEFFECT* effect, const EFFECTHOOKITEM& item) {
    BATTLESYSTEM* battle = effect->GetBattle();
    if (!battle) return;
    const Battle::BTEFFECT_RECORD* record = HookRecord(effect);
    // The targets become fixed positions. FillPoints then passes null units for them, and they no
    // longer depend on where a unit stands.
    for (EFFECTPOINT& p : effect->targets)
        p = EFFECTPOINT::At(Offset(battle->grid, p.GetPoint(record, true), item.offset));
}

// Only the first point of the list stays; the unit takes an empty list.
void KeepFirst(std::vector<EFFECTPOINT>* list, BTLUNIT* unit) {
    if (list->empty()) {
        if (unit) list->push_back(EFFECTPOINT::On(unit, EFFECTPOINT_TARGET));
    } else {
        list->resize(1);
    }
}

} // namespace

void OFFSETEFFECTHOOK::OnCreated(BTLEFFECT* effect) {
    OffsetTargets(effect, item);
}

void ARCEFFECTHOOK::OnCreated(BTLEFFECT* effect) {
    // The lists are cut to one point before the offset, so a target taken from item.unit is moved
    // as well; the source stays where it is.
    KeepFirst(&effect->sources, item.unit);
    KeepFirst(&effect->targets, item.unit);
    OffsetTargets(effect, item);
    const Battle::BTEFFECT_RECORD* record = HookRecord(effect);
    const D3DXVECTOR3 s =
        effect->sources.empty() ? D3DXVECTOR3(0, 0, 0) : effect->sources[0].GetPoint(record, true);
    const D3DXVECTOR3 t =
        effect->targets.empty() ? D3DXVECTOR3(0, 0, 0) : effect->targets[0].GetPoint(record, true);
    // The top lies halfway between the ends and 15 to 25 above their mean height. From (0, 0, 0)
    // to (40, 10, 0) it is x 20 and y between 20 and 30.
    const D3DXVECTOR3 top((s.x + t.x) / 2, s.y + Battle_RandomFloat(15, 25) + (t.y - s.y) / 2,
                          s.z + (t.z - s.z) / 2);
    effect->extras.assign(1, EFFECTPOINT::At(top));
    // Replaces the scale and time that the constructor took from the record; the flight time comes
    // from the item.
    effect->request.scale = 1.0f;
    effect->request.timeValue = static_cast<float>(item.time);
}

void RAISEDSOURCEEFFECTHOOK::OnCreated(BTLEFFECT* effect) {
    KeepFirst(&effect->sources, item.unit);
    KeepFirst(&effect->targets, item.unit);
    const Battle::BTEFFECT_RECORD* record = HookRecord(effect);
    if (!effect->sources.empty()) {
        // The raised point is stored as a fixed position, so the source is no longer tied to the
        // unit it came from.
        D3DXVECTOR3 s = effect->sources[0].GetPoint(record, true);
        s.y += 6.5f;
        effect->sources[0] = EFFECTPOINT::At(s);
    }
    OffsetTargets(effect, item);
    effect->request.scale = 1.0f;
    effect->request.timeValue = static_cast<float>(item.time);
}

void RAISEDPOINTSEFFECTHOOK::OnCreated(BTLEFFECT* effect) {
    // Without a unit the effect goes on with its own points, scale and time.
    if (!unit) return;
    D3DXVECTOR3 top;
    unit->GetUpperWorldPoint(&top);
    effect->targets.assign(1, EFFECTPOINT::At(top + D3DXVECTOR3(0, 50, 0)));
    effect->extras.assign(1, EFFECTPOINT::At(top + D3DXVECTOR3(0, 25, 0)));
    effect->request.scale = 1.0f;
    effect->request.timeValue = 0.25f;
}

// ---- Spawning.

namespace {

bool Spawn(BATTLESYSTEM* battle, int32_t id, const EFFECTPOINT* target, const EFFECTPOINT* source,
           const D3DXVECTOR3* position, uint32_t value, EFFECTHOOK* hook) {
    if (!battle) return false;
    auto* effect = new BTLEFFECT(battle, id, target, source);
    if (!effect->IsBuilt()) {
        effect->Destroy();
        return false;
    }
    // Without this flag in the record `value` has no effect.
    if (effect->GetRecord()->flags & Battle::BTEFFECT_FLAG_KEEP_SOURCE)
        effect->request.timeAmount = static_cast<int32_t>(value);
    // Despite its name, `position` replaces the request's direction; the place still comes from
    // target and source. The hook runs last, so it can override everything set before it.
    if (position) effect->request.direction = *position;
    if (hook) hook->OnCreated(effect);
    // Start fails only before it attaches the effect, so the object is still Spawn's to destroy.
    // After a success the effect ends itself in OnChannel1.
    if (!effect->Start()) {
        effect->Detach();
        effect->Destroy();
        return false;
    }
    return true;
}

} // namespace

bool Battle_SpawnEffect(BATTLESYSTEM* battle, int32_t id, const EFFECTPOINT* target, uint32_t value,
                        EFFECTHOOK* hook) {
    return Spawn(battle, id, target, nullptr, nullptr, value, hook);
}

bool Battle_SpawnEffectAt(BATTLESYSTEM* battle, int32_t id, const EFFECTPOINT* target,
                          const D3DXVECTOR3* position, uint32_t value, EFFECTHOOK* hook) {
    return Spawn(battle, id, target, nullptr, position, value, hook);
}

bool Battle_SpawnEffectFrom(BATTLESYSTEM* battle, int32_t id, const EFFECTPOINT* target,
                            const EFFECTPOINT* source, uint32_t value, EFFECTHOOK* hook) {
    return Spawn(battle, id, target, source, nullptr, value, hook);
}

// ---- Footsteps.

namespace {

// Frees the sprite when its animation ends, since SplashSprite keeps no pointer to it.
int DestroyAtEnd(Billboard* billboard, double, uintptr_t) {
    billboard->Destroy();
    return 0;
}

// A "step_splash" sprite at the point on the ground; false when it cannot
// play.
bool SplashSprite(BATTLESYSTEM* battle, D3DXVECTOR3 at) {
    Billboard* splash = Billboard_Load(new Billboard(), "step_splash", kStepSplashFlags);
    if (!splash) return false;
    if (!splash->SetAnime("STEP", -1, 0)) {
        splash->Destroy();
        return false;
    }
    at.y = battle->grid.GroundHeightAt(at, true);
    splash->SetWorldPosition(at);
    const Battle::BTMAP_RECORD* map = battle->GetMapInfo();
    splash->SetScale(map ? map->scale : Battle::DefaultMapRecord.scale);
    splash->SetEndCallback(DestroyAtEnd, 0);
    return true;
}

D3DXVECTOR3 SpriteAt(BTLUNIT* unit) {
    D3DXVECTOR3 at;
    unit->GetDisplayAnchor(&at);
    return at;
}

} // namespace

bool StepSplash(BTLUNIT* unit, const D3DXVECTOR3* position, bool variant) {
    BATTLESYSTEM* battle = Battle_Get();
    if (!unit || !battle) return false;
    // The ground under the unit's own cell decides, even when `position` lies elsewhere. A missing
    // cell counts as kind 0, which makes no splash.
    const GRIDCELL* cell = battle->grid.GetCell(unit->GetCell());
    const int32_t ground = cell ? cell->effective.terrainKind : 0;
    switch (ground) {
    case 1:
        return SplashSprite(battle, position ? *position : SpriteAt(unit));
    case 4:
    // These kinds report true whether or not the effect could be spawned, while kind 1 passes on
    // the sprite's own result.
    case 5: {
        const int32_t id = variant ? kSplashVariant : kSplash;
        if (position) {
            const EFFECTPOINT at = EFFECTPOINT::At(*position);
            Battle_SpawnEffect(battle, id, &at, 0, nullptr);
        } else {
            const EFFECTPOINT on = EFFECTPOINT::On(unit, EFFECTPOINT_TARGET);
            Battle_SpawnEffect(battle, id, &on, 0, nullptr);
        }
        return true;
    }
    default:
        return false;
    }
}

bool StepSplash_AnimeEvent(BTLUNIT* unit, int32_t code) {
    if (code != 1) return false;
    BATTLESYSTEM* battle = Battle_Get();
    if (!unit || !battle) return false;
    if (ANIMATEOBJECT* visual = unit->GetVisual()) {
        // Entry 0 marks a splash already made for this visual. The bare index below creates that
        // entry, so further events answer true without a second sprite until it is removed.
        if (visual->eventMap.count(0)) return true;
        visual->eventMap[0];
    }
    // Unlike StepSplash, this does not look at the ground: the animation event alone calls for the
    // sprite.
    SplashSprite(battle, SpriteAt(unit));
    return true;
}
