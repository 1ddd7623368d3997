/*
 * Plays a unit's shot: the anime, then the effects that fly from the unit to its targets. The
 * constructor settles all timing ahead of play: it picks the anime, works out a path per target
 * for the arc and spread kinds, and writes start, hits and end into the caller's SKILLTIMING. At
 * run time Begin arms the item, Update fires the effects once at effectTime and keeps the item
 * alive until effectEnd. FireEffects decides how many effects are made and at which targets, and
 * Launch builds each one, using the paths prepared earlier.
 */
#include "battle/core/ShotItems.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "battle/core/ActionArea.h"
#include "battle/core/BattleEffect.h"
#include "battle/core/BattleObjects.h"
#include "battle/core/BattleRecords.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/SkillTiming.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/data/PathKind.h"
#include "engine/media/DirectSound.h"

namespace {

// A floor for heights and fractions, so that ShotArcHeight never divides by zero.
constexpr float kTiny = 1.0f / 8388608.0f; // 2^-23
constexpr double kNoRecordLength = 0.5;
constexpr float kHighTarget = 3.0f;
constexpr float kLoweredAbove = 0.05f;
constexpr float kPathStep = 0.2f;
constexpr int32_t kHalvings = 100;
constexpr int32_t kCastEffect = 83;
constexpr float kLowElevation = 0.34906587f; // 20 degrees
constexpr float kHighElevation = 2.792527f;  // 160 degrees
constexpr float kTwoPi = 6.2831855f;

// A name that is empty or begins with '*' counts as not set.
bool NameSet(std::string_view name) {
    return !name.empty() && name[0] != '*';
}

float Distance(const FloatTriple& a, const FloatTriple& b) {
    const float dx = a.x - b.x, dz = a.z - b.z, dl = a.level - b.level;
    return std::sqrt(dx * dx + dz * dz + dl * dl);
}

float Horizontal(const FloatTriple& a, const FloatTriple& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

FloatTriple Middle(const FloatTriple& a, const FloatTriple& b) {
    return {(a.x + b.x) / 2, (a.z + b.z) / 2, (a.level + b.level) / 2};
}

// Keeps an absent (NaN) action value from spreading into positions and times.
float OrZero(float v) {
    return std::isnan(v) ? 0.0f : v;
}

} // namespace

// Action kinds 3 and 5 share the cast, and anything outside 3 to 7 gives 0. ANIMEKIND_SHOT_SINGLE
// is not reached from here.
int32_t ANIMESHOTITEM::KindOfAction(int32_t actionKind) {
    switch (actionKind) {
    case 3:
    case 5:
        return ANIMEKIND_SHOT_CAST;
    case 4:
        return ANIMEKIND_SHOT_LAUNCH;
    case 6:
        return ANIMEKIND_SHOT_ARC;
    case 7:
        return ANIMEKIND_SHOT_SPREAD;
    default:
        return 0;
    }
}

// `timing` must not be null, as it is reset and filled here; `action` may be, and then the
// defaults apply. The base gets `start` as its end too, because the real end is known only once
// the anime and the flight length are.
ANIMESHOTITEM::ANIMESHOTITEM(int32_t kind, BATTLESYSTEM* battle, BTLUNIT* unit,
                             const std::vector<EFFECTPOINT>& targets, SKILLTIMING* timing,
                             const ActionInfo* action, double start, int32_t option)
    : ANIMEPLAYITEM(kind, start, start, unit, option), battle(battle), actor(unit), action(action),
      record(nullptr), source(EFFECTPOINT::On(unit, EFFECTPOINT_SOURCE)), targets(targets), timing(timing) {
    timing->Reset();
    record = action ? Battle_FindEffectCached(BattleSeam.ActionInfo_GetEffectId(action)) : nullptr;
    if (kind == ANIMEKIND_SHOT_ARC && action) {
        const float sound = BattleSeam.ActionInfo_GetValue176(action);
        // The range test also turns away NaN and infinity, which have no integer to round to;
        // soundNumber then keeps its default.
        if (std::isfinite(sound) && std::fabs(sound) < 1e9f)
            soundNumber = static_cast<int32_t>(std::lround(sound));
    }
    if (kind == ANIMEKIND_SHOT_SPREAD && action) {
        const int32_t shots = BattleSeam.ActionInfo_GetShotCount(action);
        repeats = std::clamp(shots, 1, SHOT_MAX_REPEATS);
        if (shots > SHOT_MAX_REPEATS)
            Log_Printf("ANIMESHOTITEM: %d shots asked, %d played", shots, SHOT_MAX_REPEATS);
        // Has to be set before PreparePaths, which measures the flight from the raised launch
        // point.
        launchRaise = OrZero(BattleSeam.ActionInfo_GetHeight(action));
    }

    double length = kNoRecordLength;
    if (kind == ANIMEKIND_SHOT_CAST || kind == ANIMEKIND_SHOT_LAUNCH) {
        if (record && !std::isnan(record->duration)) length = record->duration;
        const std::string_view name =
            action ? BattleSeam.ActionInfo_GetAnimeName(action, 0) : std::string_view{};
        anime =
            NameSet(name) ? ANIMEID::FromName(std::string(name).c_str()) : ANIMEID::FromKind(ANIMEKIND_CAST);
    } else {
        // Replaces the default 0.5 with the longest flight time; without a battle or actor the
        // length stays 0.5 and there are no paths.
        PreparePaths(&length);
        const std::string_view name0 =
            action ? BattleSeam.ActionInfo_GetAnimeName(action, 0) : std::string_view{};
        anime = ANIMEID::FromName(std::string(name0).c_str());
        const std::string_view name1 =
            action ? BattleSeam.ActionInfo_GetAnimeName(action, 1) : std::string_view{};
        if (kind == ANIMEKIND_SHOT_ARC && NameSet(name1) && !paths.empty()) {
            const SHOTPATH& p = paths.front();
            // The slope is measured to the middle of the path with the rise weighted by the root
            // of 2. A rise of 1 over 4 cells gives atan2(1.41, 2), about 35 degrees, and keeps the
            // first anime; over 10 cells it is about 16 degrees and takes the second. A target
            // below the launch point wraps to 270 degrees or more, so it takes the second as well.
            float elevation =
                std::atan2(std::sqrt(2.0f) * (p.aim.level - p.launch.level), Horizontal(p.aim, p.launch) / 2);
            if (elevation < 0) elevation += kTwoPi;
            if (elevation < kLowElevation || elevation >= kHighElevation)
                anime = ANIMEID::FromName(std::string(name1).c_str());
        }
    }

    // The effects fly at the anime's first blow marker (its end without one).
    effectTime = start;
    if (actor) {
        const int32_t wanted[8] = {1, 2, 3, -1, -1, -1, -1, -1};
        std::vector<ANIMEMARKER> markers;
        actor->GetAnimeMarkers(anime, wanted, &markers);
        effectTime = start + (markers.empty() ? actor->GetAnimeLength(anime) : markers.front().time);
    }
    effectEnd = effectTime + length;
    end = effectEnd + 0.2;
    timing->SetStart(start);
    timing->SetSecondStart(effectTime);
    timing->SetEnd(end);

    // These kinds take their hits from the record's times, counted from effectTime, with NaN
    // entries skipped. Without a record the length is 0.5, so the single hit falls at effectTime +
    // 0.25 and the last hit is set to effectTime + 0.4. That value is read from timing->end, so
    // SetEnd has to come first.
    if (kind == ANIMEKIND_SHOT_CAST || kind == ANIMEKIND_SHOT_LAUNCH) {
        if (record) {
            for (float t : record->times)
                if (!std::isnan(t)) timing->AddHit(effectTime + t, nullptr, true);
        } else {
            timing->AddHit(effectTime + length * 0.5, nullptr, true);
        }
        timing->SetLastHit(timing->end - 0.3);
    } else {
        // PreparePaths pushes one path per target in the same order, so index i fits both lists.
        // Hit times were counted from the launch until now and become battle times here. A target
        // that is no unit still adds its hit, with a null unit.
        for (size_t i = 0; i < paths.size(); ++i) {
            SHOTPATH& p = paths[i];
            p.hitTime += effectTime;
            BTLOBJECT* piece = this->targets[i].piece;
            BTLUNIT* hitUnit =
                piece && piece->GetKind() == BTLOBJECT_UNIT ? static_cast<BTLUNIT*>(piece) : nullptr;
            timing->AddHit(p.hitTime, hitUnit, true);
        }
    }
}

D3DXVECTOR3 ANIMESHOTITEM::UnitLaunchWorld() const {
    D3DXVECTOR3 p(0, 0, 0);
    if (actor) actor->GetLaunchWorldPoint(&p);
    p.y += launchRaise;
    return p;
}

// Fills one path per target, in target order, and stores the longest flight time in `length`. Flag
// 0x20 makes the arc clear what stands in the way; without it the arc height is just the minimum.
void ANIMESHOTITEM::PreparePaths(double* length) {
    paths.clear();
    if (!battle || !actor) return;
    GRIDSYS& grid = battle->grid;
    const uint32_t flags = action ? BattleSeam.ActionInfo_GetFlags(action) : 0;
    const bool clearing = (flags & 0x20) != 0;
    float minimum = 0;
    if (kind == ANIMEKIND_SHOT_ARC && action) minimum = BattleSeam.ActionInfo_GetHeight(action);
    minimum = MaxFloatNaN(minimum, kTiny);
    const float perCell = action ? OrZero(BattleSeam.ActionInfo_GetDistance(action)) : 0.0f;

    const FloatTriple launch = grid.WorldToGrid3D(UnitLaunchWorld(), 0);
    double longest = 0;
    for (const EFFECTPOINT& target : targets) {
        SHOTPATH p;
        p.launch = launch;
        const FloatTriple point = grid.WorldToGrid3D(target.GetPoint(record, true), 0);
        p.aim = point;
        // Without the flag, a target more than 3 levels above the launch is not aimed at directly:
        // from level 1, a target at 4.5 is aimed at 1.05. This also sets `arc`, which makes Launch
        // send arc shots by the arc point.
        if (!clearing && p.aim.level > launch.level + kHighTarget) {
            p.aim.level = launch.level + kLoweredAbove;
            arc = true;
        }
        p.arcHeight = clearing ? ArcHeight(launch, p.aim, minimum) : minimum;
        // Flight time counts horizontal cells only: 5 cells at 0.1 per cell take 0.5.
        const double d = static_cast<double>(Horizontal(launch, p.aim)) * perCell;
        longest = std::max(longest, d);

        // The hit comes when the shot passes closest to the real target point, which differs from
        // the aim when that was lowered. If the closest point lies 4 along a span of 5, a flight
        // of 0.5 hits at 0.4. A zero span hits at once instead of dividing by zero.
        const FloatTriple nearest = NearestOnPath(launch, p.aim, point);
        const float span = Distance(launch, p.aim);
        p.hitTime = span > 0 ? Distance(launch, nearest) / span * d : 0.0;
        p.nearest = grid.GridToWorld3D(nearest, 0);
        p.arcPoint = grid.GridToWorld3D(Middle(launch, p.aim), 0);
        p.arcPoint.y += p.arcHeight;
        paths.push_back(p);
    }
    *length = longest;
}

// Cells under target pieces are handed on as held, so a target does not count as an obstacle to
// its own shot. Targets without a piece hold no cell.
float ANIMESHOTITEM::ArcHeight(const FloatTriple& launch, const FloatTriple& target, float minimum) const {
    std::vector<PATHSAMPLE> samples;
    CellsAlongPath(battle, &samples, launch, target, target, kPathStep, true, nullptr);
    std::vector<GRIDPOINT> held;
    for (const EFFECTPOINT& t : targets)
        if (t.piece) held.push_back(t.piece->GetCell());
    return ShotArcHeight(samples, held, battle->grid.GetLevelHeight(), minimum);
}

// Finds the peak height that carries the shot over the highest obstacle. The path is treated as
// two straight slopes meeting in the middle, where the height at fraction f is 2f of the peak. An
// obstacle 1 unit high at fraction 0.75 is 0.25 from the nearer end, so the peak must be 1 / (2 *
// 0.25) = 2. With no obstacle the minimum is returned.
float ShotArcHeight(const std::vector<PATHSAMPLE>& samples, const std::vector<GRIDPOINT>& targetCells,
                    float levelHeight, float minimum) {
    const PATHSAMPLE* chosen = nullptr;
    float best = -std::numeric_limits<float>::infinity();
    for (const PATHSAMPLE& s : samples) {
        if (!(s.rise > 0)) continue;
        const GRIDPOINT cell = GRIDPOINT::FromFloats(s.point);
        // Column and row decide; the level is ignored.
        const bool held = std::any_of(targetCells.begin(), targetCells.end(),
                                      [&](const GRIDPOINT& c) { return c.x == cell.x && c.z == cell.z; });
        if (held) continue;
        // Among equal rises in the same half, the sample nearer that half's end of the path wins,
        // because it needs the higher peak.
        if (s.fraction < 0.5f ? s.rise > best : s.rise >= best) {
            best = s.rise;
            chosen = &s;
        }
    }
    if (!chosen) return minimum;
    float f = chosen->fraction;
    if (f >= 0.5f) f = 1 - f;
    f = std::max(f, kTiny);
    return std::max(minimum, best * levelHeight / (2 * f));
}

// Halves the segment, keeping the part at the end closer to the point. This works because distance
// along a straight line has a single minimum. From 0 to 8 with the point at 6, the range becomes 4
// to 8, then 4 to 6, and closes in on 6.
FloatTriple ANIMESHOTITEM::NearestOnPath(const FloatTriple& launch, const FloatTriple& end,
                                         const FloatTriple& point) {
    FloatTriple lo = launch, hi = end;
    for (int32_t i = 0; i < kHalvings; ++i) {
        const FloatTriple mid = Middle(lo, hi);
        if (Distance(hi, point) < Distance(lo, point))
            lo = mid;
        else
            hi = mid;
    }
    return Middle(lo, hi);
}

// Update compares these two with the clock, so they must move along with the base's times or the
// effects would fire at the old moment.
void ANIMESHOTITEM::Shift(double dt) {
    ANIMEPLAYITEM::Shift(dt);
    effectTime += dt;
    effectEnd += dt;
}

bool ANIMESHOTITEM::Play(bool) {
    return actor && actor->PlayAnime(anime);
}

bool ANIMESHOTITEM::Begin(const ANIMECONTEXT& context) {
    if (!ANIMEPLAYITEM::Begin(context)) return false;
    if ((kind == ANIMEKIND_SHOT_CAST || kind == ANIMEKIND_SHOT_LAUNCH) && action && battle &&
        (BattleSeam.ActionInfo_GetFlags3(action) & 1)) {
        const EFFECTPOINT at = EFFECTPOINT::On(actor);
        Battle_SpawnEffect(battle, kCastEffect, &at, 0, nullptr);
    }
    shotState = SHOTSTATE_ARMED;
    return true;
}

// True while the item still runs. The states are passed in order within one call, so a late frame
// beyond effectEnd still fires the effects before the item finishes.
bool ANIMESHOTITEM::Update(const ANIMECONTEXT& context) {
    const double now = context.Now();
    if (shotState == SHOTSTATE_ARMED) {
        if (now < effectTime) return true;
        shotState = SHOTSTATE_STARTED;
        FireEffects(now);
    }
    if (shotState == SHOTSTATE_STARTED) {
        if (now < effectEnd) return true;
        shotState = SHOTSTATE_DONE;
    }
    return false;
}

void ANIMESHOTITEM::FireEffects(double now) {
    if (kind == ANIMEKIND_SHOT_ARC && soundNumber >= 1) {
        char name[16];
        std::snprintf(name, sizeof name, "bt%03d", soundNumber);
        // DirectSound volume runs from -10000 (silence) to 0 (full), so a SoundVolume of 10000
        // plays at full. The sound does not depend on an effect record.
        DS_PlaySound(File_MakePath(PATH_SOUND, name), (SoundVolume * 10000 / 10000) - 10000, nullptr, 0x80);
    }
    if (!record || !battle) return;

    battle->follow.Clear();
    std::vector<EFFECTPOINT> seen = targets;
    seen.push_back(source);
    battle->camera.lookAt.MoveTo(record->FocusPoint(seen));

    // The time left, not the planned length: fired at 2.1 with effectEnd 2.5, the effects get 0.4
    // and still finish on time.
    const double value = effectEnd - now;
    bool any = false;
    if (!(record->flags & Battle::BTEFFECT_FLAG_SINGLE) && targets.size() > 1) {
        if ((record->flags >> 8) & 2) {
            std::vector<const EFFECTPOINT*> all;
            for (const EFFECTPOINT& t : targets)
                all.push_back(&t);
            // Launch stands first in the ||, so a success does not stop the later repeats from
            // being launched.
            for (int32_t r = 0; r < repeats; ++r)
                any = Launch(all, r, value) || any;
        } else {
            for (const EFFECTPOINT& t : targets)
                for (int32_t r = 0; r < repeats; ++r) {
                    // A failed launch drops only this target's remaining repeats; the next target
                    // is still tried.
                    if (!Launch({&t}, r, value)) break;
                    any = true;
                }
        }
    }
    // What follows serves records flagged single, shots with at most one target, and the case
    // where no launch above succeeded. With no targets the effect is built with a null target.
    if (any) return;

    std::vector<const EFFECTPOINT*> aim;
    if (!targets.empty()) aim.push_back(&targets.front());
    if (targets.size() > 1 && (record->flags & Battle::BTEFFECT_FLAG_SHARE_40))
        aim[0] = EffectPoint_Farthest(targets, source.GetPoint(record, true), record);
    for (int32_t r = 0; r < repeats; ++r)
        if (!Launch(aim, r, value)) break;
}

// Pointers in `at` must point into `targets`, since the arc case finds its path by their offset.
// An effect that is not built or does not start is deleted here; one that started is left running
// and counted.
bool ANIMESHOTITEM::Launch(const std::vector<const EFFECTPOINT*>& at, int32_t repeat, double value) {
    auto* effect = new BTLEFFECT(battle, record->id, at.empty() ? nullptr : at.front(), &source);
    if (!effect->IsBuilt()) {
        delete effect;
        return false;
    }
    for (size_t i = 1; i < at.size(); ++i)
        effect->targets.push_back(*at[i]);
    effect->request.timeValue = static_cast<float>(value);

    switch (kind) {
    case ANIMEKIND_SHOT_LAUNCH:
    case ANIMEKIND_SHOT_SINGLE: {
        D3DXVECTOR3 p(0, 0, 0);
        if (actor) {
            actor->GetLowerWorldPoint(&p);
            const float angle = actor->GetDirectionAngle();
            const float forward = OrZero(BattleSeam.ActionInfo_GetLaunchDistance(action));
            // Moves the source forward along the unit's facing, so the effect leaves from in front
            // of it.
            p.x += std::cos(angle) * forward;
            p.z += std::sin(angle) * forward;
            p.y += OrZero(BattleSeam.ActionInfo_GetLaunchHeight(action, actor->GetSpriteMode() == 0));
        }
        effect->sources.assign(1, EFFECTPOINT::At(p));
        break;
    }
    case ANIMEKIND_SHOT_ARC:
        if (!at.empty()) {
            const size_t index = static_cast<size_t>(at.front() - targets.data());
            if (index < paths.size())
                effect->extras.assign(1, EFFECTPOINT::At(arc ? paths[index].arcPoint : paths[index].nearest));
        }
        break;
    case ANIMEKIND_SHOT_SPREAD: {
        D3DXVECTOR3 from(0, 0, 0);
        if (actor) actor->GetLowerWorldPoint(&from);
        from.y += launchRaise;
        effect->sources.assign(1, EFFECTPOINT::At(from));
        // Fans the shots evenly from -spread to +spread around the target's direction: three shots
        // with a spread of 0.4 go at -0.4, 0 and +0.4. Each keeps the target's horizontal reach
        // and height. A single shot keeps its real target, which also avoids dividing by repeats -
        // 1 = 0.
        if (repeats > 1 && !at.empty()) {
            const D3DXVECTOR3 to = at.front()->GetPoint(record, true);
            const float spread = OrZero(BattleSeam.ActionInfo_GetSpreadAngle(action));
            const float reach = std::hypot(to.x - from.x, to.z - from.z);
            const float angle = std::atan2(to.z - from.z, to.x - from.x) +
                                static_cast<float>(repeat) * 2 * spread / static_cast<float>(repeats - 1) -
                                spread;
            effect->targets.assign(1, EFFECTPOINT::At(D3DXVECTOR3(from.x + std::cos(angle) * reach, to.y,
                                                                  from.z + std::sin(angle) * reach)));
        }
        break;
    }
    default:
        break;
    }

    if (!effect->Start()) {
        delete effect;
        return false;
    }
    ++started;
    return true;
}
