/*
 * Turns an action into timeline items: which anime and effects play, when its blows land, and how
 * the acting unit moves meanwhile. The shared state is SKILLTIMING, which the item constructors
 * and QueueActionEffect fill with hits, start and end. SKILLEFFECTITEM::Create first builds the
 * item with hits from the anime's markers, then lets race and action digit replace hits, add
 * requests and pick a path kind. Begin turns that path kind into timed offsets; each Update
 * applies the offset before it fires the requests now due, and End puts the unit back. Times and
 * points that do not exist are carried as NaN.
 */
#include "battle/core/SkillItems.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "battle/core/BattleEffect.h"
#include "battle/core/BattleRecords.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/SequenceContext.h"
#include "battle/core/SkillTiming.h"
#include "battle/core/TimelineItems.h"
#include "battle/core/UnitRecords.h"
#include "engine/core/CurveSolver.h"
#include "engine/core/WrapFloat.h"

namespace {

// Stands for "no such time". Comparisons with it are false, so absence has to be tested with
// isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kPi = 3.14159265f;
// Steps of one sampled stretch of path; 10 steps give 11 keys, both ends included.
constexpr int32_t kSteps = 10;
constexpr int32_t kVariantBase = 200000;

// The earliest trigger time of a record: how long before its blow it starts.
double Lead(int32_t id) {
    // An unknown record or one without a trigger time leads by 0, so callers can subtract the
    // result unchecked. With a marker at 2.0 and a first time of 0.5 the effect starts at 1.5 and
    // triggers on the marker.
    const Battle::BTEFFECT_RECORD* r = Battle_FindEffectCached(id);
    const double t = r ? r->FirstTime() : 0.0;
    return std::isnan(t) ? 0.0 : t;
}

// A point bound to a piece counts whatever its position holds. Otherwise only x is tested, because
// an absent point is made by setting x alone to NaN.
bool Usable(const EFFECTPOINT& p) {
    return p.piece || !std::isnan(p.position.x);
}

// The brace order is x, z, level, here and wherever a FloatTriple is built in place. f is not
// clamped.
FloatTriple Lerp(const FloatTriple& a, const FloatTriple& b, float f) {
    return {a.x + (b.x - a.x) * f, a.z + (b.z - a.z) * f, a.level + (b.level - a.level) * f};
}

// Board angle of a facing in radians, in the same sense as atan2(row, column): 0 gives 270
// degrees, 1 gives 180, 2 gives 90 and any other value 0.
float FacingAngle(int32_t direction) {
    switch (direction) {
    case 0:
        return 1.5f * kPi;
    case 1:
        return kPi;
    case 2:
        return 0.5f * kPi;
    default:
        return 0;
    }
}

} // namespace

// ---------------------------------------------------------------- requests

SKILLREQUEST::SKILLREQUEST(int32_t id, double time, EFFECTHOOK* payload, uint8_t flag)
    : id(id), time(time), payload(payload), flag(flag) {
    // The request holds its own reference to the payload, paired with the Release in the
    // destructor. The longer constructors delegate to this one, so the reference is taken once.
    if (payload) payload->AddRef();
}

SKILLREQUEST::SKILLREQUEST(int32_t id, double time, const EFFECTPOINT& source, EFFECTHOOK* payload,
                           uint8_t flag)
    : SKILLREQUEST(id, time, payload, flag) {
    hasSource = true;
    this->source = source;
}

SKILLREQUEST::SKILLREQUEST(int32_t id, double time, const EFFECTPOINT& source, const EFFECTPOINT& target,
                           EFFECTHOOK* payload, uint8_t flag)
    : SKILLREQUEST(id, time, source, payload, flag) {
    hasTarget = true;
    this->target = target;
}

SKILLREQUEST::SKILLREQUEST(const SKILLREQUEST& other) {
    *this = other;
}

// Takes the new reference before dropping the old one: if both requests share a payload, releasing
// first could destroy it while it is still needed. The copy constructor runs through here as well.
SKILLREQUEST& SKILLREQUEST::operator=(const SKILLREQUEST& other) {
    if (this == &other) return *this;
    if (other.payload) other.payload->AddRef();
    if (payload) payload->Release();
    id = other.id;
    time = other.time;
    hasSource = other.hasSource;
    source = other.source;
    hasTarget = other.hasTarget;
    target = other.target;
    payload = other.payload;
    flag = other.flag;
    return *this;
}

SKILLREQUEST::~SKILLREQUEST() {
    if (payload) payload->Release();
}

// ------------------------------------------------------- QueueActionEffect

bool QueueActionEffect(SEQUENCECONTEXT* context, ANIMEQUEUE* queue, BTLUNIT* actor, int32_t id,
                       int32_t command, double start, const EFFECTPOINT* source,
                       const std::vector<EFFECTPOINT>* list, EFFECTHOOK* payload, bool multi, bool fromEnd) {
    // A command first tries its own variant of the record: command 3 with effectId 12 gives 3 *
    // 100 + 12 + 200000 = 200312. The inner call passes command 0, so it goes no deeper, and it
    // returns false only when the record is missing, before timing or queue are touched. The plain
    // id can then be tried as if nothing had happened.
    if (command != 0) {
        // Large command numbers would wrap in 32 bits and name another record.
        const int64_t variant =
            static_cast<int64_t>(command) * 100 + context->results.effectId + kVariantBase;
        if (variant >= INT32_MIN && variant <= INT32_MAX &&
            QueueActionEffect(context, queue, actor, static_cast<int32_t>(variant), 0, start, source, list,
                              payload, multi, fromEnd))
            return true;
    }
    const Battle::BTEFFECT_RECORD* r = Battle_FindEffectCached(id);
    if (!r) return false;
    SKILLTIMING& t = context->timing;
    // A NaN start means "at the last hit so far".
    const double m = std::isnan(start) ? t.lastHit : start;
    const double b = fromEnd ? t.end : m;
    // A multi effect adds a hit for each trigger time of the record and moves the last hit; any
    // other effect only extends the end. With b = 2 and a duration of 1.5 the end becomes at least
    // 3.2.
    if (multi) {
        for (float time : r->times)
            if (!std::isnan(time)) t.AddHit(b + time);
        const double v = b + r->duration;
        t.SetLastHit(MaxDoubleNaN(t.lastHit, v) - 0.3);
    } else {
        t.SetEnd(MaxDoubleNaN(t.end, b + r->duration - 0.3));
    }
    // Keeps the end from falling before the last hit, which the multi branch may just have moved.
    t.SetEnd(MaxDoubleNaN(t.end, t.lastHit));

    auto place = [&](const EFFECTPOINT& at, const EFFECTPOINT& second) {
        auto* item = new ANIMEEFFECTITEM(actor, at, second, id, 0, m, 1);
        item->SetHook(payload);
        queue->Add(item);
    };
    const EFFECTPOINT none = EFFECTPOINT::At(D3DXVECTOR3(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    // A usable source overrides the context's hit targets: one item is placed there, with the
    // first list entry as its second point if that is usable.
    if (source && Usable(*source)) {
        const bool extra = list && !list->empty() && Usable(list->front());
        place(*source, extra ? list->front() : none);
        return true;
    }
    const std::vector<EFFECTPOINT>& targets = context->hitTargets;
    // Records without the single flag get one item per target once there are two or more; a lone
    // target takes the path below.
    if (!(r->flags & Battle::BTEFFECT_FLAG_SINGLE) && targets.size() >= 2) {
        for (const EFFECTPOINT& target : targets)
            place(target, none);
        return true;
    }
    // Still a success: the record exists and the timing has been extended, there is just nobody to
    // show the effect on.
    if (targets.empty()) return true;
    EFFECTPOINT chosen = targets.front();
    // From here exactly one item is placed. The first target is the default; flag 0x40 chooses by
    // the actor's launch point instead, or by the world origin without an actor.
    if (r->flags & Battle::BTEFFECT_FLAG_SHARE_40) {
        D3DXVECTOR3 launch(0, 0, 0);
        if (actor) actor->GetLaunchWorldPoint(&launch);
        // Flag 0x100 goes by the aimed cell, not the target list: the unit standing there if there
        // is one, else the cell's own world point.
        chosen = *EffectPoint_Farthest(targets, launch, r);
    } else if (((r->flags >> 8) & 1) && context->battle && !std::isnan(context->aimPoint.x)) {
        const GRIDPOINT cell = GRIDPOINT::FromFloats(context->aimPoint);
        BTLUNIT* there = context->battle->FindUnitAt(cell, UNITFILTER(), 0);
        chosen = there ? EFFECTPOINT::On(there) : EFFECTPOINT::At(context->battle->grid.CellToWorld(cell, 0));
    }
    place(chosen, none);
    return true;
}

// ------------------------------------------------------------------ kind 31

SKILLANIMEITEM::SKILLANIMEITEM(BTLUNIT* actor, const std::vector<EFFECTPOINT>&, SKILLTIMING* timing,
                               const SkillData*, const ActionInfo*, const ANIMEID& anime, double holdTime,
                               bool continued, double start)
    : ANIMEPLAYITEM(ANIMEKIND_SKILL_ANIME, start, start + (actor ? actor->GetAnimeLength(anime) : 0.0), actor,
                    0),
      actor(actor), anime(anime), animeLength(kNaN) {
    // The end is already set from the anime's length, so the timing can be rebuilt from nothing:
    // reset first, then hits, start and end.
    option = 4;
    timing->Reset();
    for (const ANIMEMARKER& m : Markers({1, 2, 3}))
        timing->AddHit(start + m.time, nullptr, true);
    timing->SetStart(start);
    timing->SetEnd(end);
    // A continued anime is pulled back so that its first hit falls on the requested start. With
    // start 5.0 and the first marker at 0.4 the hit is at 5.4, the shift is -0.4, and the item
    // begins at 4.6 and hits at 5.0. Item and timing must move by the same amount. Without a first
    // hit the difference is NaN and nothing moves.
    if (continued) {
        const double o = start - timing->firstHit;
        if (o < 0) {
            Shift(o);
            timing->Shift(o);
        }
    }
    // The hold is only ever raised here, so a longer one already in the timing survives.
    if (holdTime > 0) timing->hold = MaxDoubleNaN(timing->hold, holdTime);
}

// Collects the wanted markers sorted by time and caches the list under the bit mask of their
// numbers, so the order in which numbers are asked for makes no difference to the lookup. The
// returned reference points into the cache.
const std::vector<ANIMEMARKER>& SKILLANIMEITEM::Markers(std::initializer_list<int32_t> wanted) {
    uint32_t mask = 0;
    // Slots left at -1 are unused; numbers that SetMarkerBit turns down are not entered.
    int32_t numbers[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t count = 0;
    for (int32_t n : wanted)
        if (SetMarkerBit(&mask, n) >= 0 && count < 8) numbers[count++] = n;
    auto found = markerCache.find(mask);
    if (found != markerCache.end()) return found->second;

    std::vector<ANIMEMARKER> list;
    ANIMATEOBJECT* visual = actor ? actor->GetVisual() : nullptr;
    if (visual) visual->GetAnimeMarkers(anime, numbers, &list);
    // An anime without any of the wanted markers gets all of them at its end, so the action still
    // has a blow. For markers 1 to 3 and a length of 1.2 that is three entries at 1.2.
    if (list.empty()) {
        // The length is looked up once; NaN means not yet asked. The visual's answer is preferred
        // to the unit's.
        if (std::isnan(animeLength))
            animeLength = visual ? visual->GetAnimeLength(anime) : actor ? actor->GetAnimeLength(anime) : 0.0;
        for (int32_t i = 0; i < count; ++i)
            list.push_back({numbers[i], animeLength});
    }
    // Stable, so markers at the same time keep the order they were collected in.
    std::stable_sort(list.begin(), list.end(),
                     [](const ANIMEMARKER& a, const ANIMEMARKER& b) { return a.time < b.time; });
    return markerCache[mask] = std::move(list);
}

bool SKILLANIMEITEM::Play(bool) {
    return actor && actor->PlayAnime(anime);
}

// ------------------------------------------------------------------ kind 32

SKILLEFFECTITEM::SKILLEFFECTITEM(BATTLESYSTEM* battle, BTLUNIT* actor,
                                 const std::vector<EFFECTPOINT>& hitTargets, const ANIMEID& anime,
                                 const SkillData* parameter, const ActionInfo* action, SKILLTIMING* timing,
                                 double start, int32_t option)
    : ANIMEPLAYITEM(ANIMEKIND_SKILL_EFFECT, start, start, actor, 0), battle(battle), actor(actor),
      anchor(EFFECTPOINT::On(actor)), targets(hitTargets), anime(anime), parameter(parameter),
      action(action) {
    // The base was given start as its end too, because the length is worked out by AnimeEnd from
    // members that are only set by now.
    this->option = option | 4;
    end = AnimeEnd(start);
    timing->SetStart(start);
    timing->SetEnd(end);
    if (actor) {
        const int32_t wanted[8] = {1, 2, 3, 4, 5, 6, 7, -1};
        actor->GetAnimeMarkers(anime, wanted, &markers);
    }
    // Hits go in by marker number first, then in list order, and are added to whatever the timing
    // already holds, as it is not reset here.
    for (int32_t n : {1, 2, 3})
        for (const ANIMEMARKER& m : markers)
            if (m.marker == n) timing->AddHit(start + m.time, nullptr, true);
}

SKILLEFFECTITEM::~SKILLEFFECTITEM() = default;

// Battle time of the nth marker of that number, counted from 0. nth is only counted down on a
// matching number, so Marker(6, 1) is the second marker 6 however many others lie between.
double SKILLEFFECTITEM::Marker(int32_t number, int32_t nth) const {
    for (const ANIMEMARKER& m : markers)
        if (m.marker == number && nth-- == 0) return start + m.time;
    return kNaN;
}

// Builds the item and applies its variant. Requests reach the battle by two routes: those appended
// to `requests` are left to the caller, those in requestMap are fired by the item's own Update.
// The caller receives the new item and has to take ownership of it.
SKILLEFFECTITEM* SKILLEFFECTITEM::Create(BATTLESYSTEM* battle, BTLUNIT* actor,
                                         const std::vector<EFFECTPOINT>& hitTargets, const ANIMEID& anime,
                                         const SkillData* parameter, const ActionInfo* action,
                                         SKILLTIMING* timing, std::vector<SKILLREQUEST>* requests,
                                         double start, int32_t option, const GRIDPOINT& aimCell) {
    auto* item =
        new SKILLEFFECTITEM(battle, actor, hitTargets, anime, parameter, action, timing, start, option);
    const RaceInfo* race = actor ? actor->GetRaceInfo() : nullptr;
    const int32_t raceId = race ? race->id : 0;
    // The last decimal digit, kept in 0 to 9 for negative ids too: -3 gives (-3 + 10) % 10 = 7.
    // Without an action it is -1, which matches no variant.
    const int32_t digit = action ? ((action->id % 10) + 10) % 10 : -1;
    const double m1 = item->Marker(1);
    const EFFECTPOINT from = EFFECTPOINT::On(actor, EFFECTPOINT_SOURCE);
    // Stays an absent point when there is no battle or the aimed cell has a negative column.
    EFFECTPOINT ground = EFFECTPOINT::At(D3DXVECTOR3(std::numeric_limits<float>::quiet_NaN(), 0, 0));
    if (battle && aimCell.x >= 0) ground = EFFECTPOINT::At(battle->grid.CellToWorld(aimCell, 0));

    // Markers 1-3 again, after the variant emptied the base's hits.
    auto markerHits = [&](std::initializer_list<int32_t> numbers) {
        timing->hits.clear();
        timing->firstHit = timing->lastHit = kNaN;
        for (int32_t n : numbers)
            for (int32_t k = 0; !std::isnan(item->Marker(n, k)); ++k)
                timing->AddHit(item->Marker(n, k), nullptr, true);
    };
    auto lastMarker = [&]() {
        double t = kNaN;
        for (int32_t n : {1, 2, 3})
            for (int32_t k = 0; !std::isnan(item->Marker(n, k)); ++k)
                t = MaxDoubleNaN(t, item->Marker(n, k));
        return t;
    };

    // Races and digits not named here keep the constructor's hits and no path. Where a request is
    // timed as marker minus Lead, its effect triggers on that marker.
    switch (raceId) {
    case 2:
        item->aimCell = aimCell;
        if (digit == 7) {
            markerHits({1, 2, 3});
            requests->emplace_back(143, m1 - Lead(143), from, ground);
        } else if (digit == 8) {
            // Timed to the latest of markers 1 to 3, not the first; the constructor's hits are
            // left as they are.
            requests->emplace_back(143, lastMarker() - Lead(143), from, ground);
        }
        break;
    case 3:
        if (digit == 5) {
            markerHits({1, 2, 3});
            requests->emplace_back(145, m1 - Lead(145), from);
        } else if (digit == 8) {
            markerHits({1, 2});
            requests->emplace_back(148, item->Marker(3) - Lead(148), from);
        }
        break;
    case 4:
        if (digit == 6) {
            // Must be set before Barrage, which reads it to lay out the target cells.
            item->aimCell = aimCell;
            item->Barrage(timing, requests, 174, 150, 0.5, 1.5);
        } else if (digit == 7) {
            // All marker hits give way to a single blow one second after marker 1. Effect 174
            // starts on the marker and 152 early enough to trigger on the blow: with m1 = 1.0 and
            // a lead of 0.3 it starts at 1.7.
            const double hit = m1 + 1.0;
            timing->hits.clear();
            timing->AddHit(hit, nullptr, true);
            timing->firstHit = timing->lastHit = hit;
            timing->secondStart = m1;
            item->requestMap[m1].emplace_back(174, m1);
            item->requestMap[hit - Lead(152)].emplace_back(152, hit - Lead(152));
        }
        break;
    case 5:
        if (digit == 7) {
            markerHits({1, 2, 3});
            requests->emplace_back(155, m1 - Lead(155), from);
        } else if (digit == 8) {
            item->aimCell = aimCell;
            // Marker 5 is where the jump path lands, so it counts as a hit here, and effect 156 is
            // timed to the landing.
            markerHits({1, 2, 3, 5});
            const double t = item->Marker(5) - Lead(156);
            item->requestMap[t].emplace_back(156, t);
            item->pathKind = SKILLPATH_JUMP;
        }
        break;
    case 6:
        if (digit == 7) {
            item->aimCell = aimCell;
            markerHits({1, 2, 3});
            requests->emplace_back(159, m1 - Lead(159), from, ground);
        } else if (digit == 8) {
            markerHits({1, 2, 3});
            // Marker 4 is the moment the hop leaves the ground.
            requests->emplace_back(160, item->Marker(4) - Lead(160), from);
            item->pathKind = SKILLPATH_HOP;
        }
        break;
    case 25:
        if (digit == 4) {
            item->aimCell = aimCell;
            item->Barrage(timing, requests, 175, 10000, 0.2, 0.4);
        }
        break;
    case 52:
        item->pathKind = SKILLPATH_LEAP;
        break;
    case 59:
    case 61:
        item->pathKind = SKILLPATH_STRIKE;
        break;
    case 72:
    case 73:
    case 74:
        item->pathKind = SKILLPATH_CIRCLE;
        break;
    case 84:
        item->pathKind = SKILLPATH_RISE;
        break;
    case 100:
        item->pathKind = SKILLPATH_APPROACH;
        break;
    default:
        break;
    }
    return item;
}

// Rains three shots on each target at random times between low and high after the first blow
// marker, and replaces the timing's hits with three picked from all shot times. The shots go to
// the caller's list, the effects that precede them to requestMap.
void SKILLEFFECTITEM::Barrage(SKILLTIMING* timing, std::vector<SKILLREQUEST>* requests, int32_t shotId,
                              int32_t leadId, double low, double high) {
    // With action flag 0x40 the hit targets are replaced by all board cells in a diamond round the
    // aimed cell. A reach of 1.2 rounds to lround(1.7) = 2, which is 13 cells before the board's
    // edges cut any off. A reach that is not finite leaves just the aimed cell.
    if (battle && action && (BattleSeam.ActionInfo_GetFlags(action) & 0x40) && aimCell.x >= 0) {
        const float reach = parameter ? BattleSeam.SkillData_GetReach(parameter) : 0.0f;
        const int32_t size = std::isfinite(reach) ? static_cast<int32_t>(std::lround(reach + 0.5f)) : 0;
        targets.clear();
        for (int32_t dz = -size; dz <= size; ++dz)
            for (int32_t dx = -size; dx <= size; ++dx) {
                const GRIDPOINT cell{aimCell.x + dx, aimCell.z + dz, 0};
                // The square may reach past the board's edges: only its cells count.
                if (std::abs(dx) + std::abs(dz) > size || cell.x < 0 || cell.z < 0 ||
                    cell.x >= battle->grid.GetWidth() || cell.z >= battle->grid.GetHeight())
                    continue;
                targets.push_back(EFFECTPOINT::At(battle->grid.CellToWorld(cell, 0)));
            }
    }
    double m = kNaN;
    for (int32_t n : {1, 2, 3})
        m = MinDoubleNaN(m, Marker(n));
    // Without any blow marker the shots are counted from the item's start.
    if (std::isnan(m)) m = start;
    const EFFECTPOINT from = EFFECTPOINT::On(actor, EFFECTPOINT_SOURCE);
    std::vector<double> times;
    for (const EFFECTPOINT& target : targets) {
        double drawn[3];
        for (double& u : drawn)
            u = m + Battle_RandomFloat(static_cast<float>(low), static_cast<float>(high));
        // Sorted so that drawn[0] is this target's earliest shot, the one the leading effect is
        // timed to.
        std::sort(drawn, drawn + 3);
        for (int32_t i = 0; i < 3; ++i) {
            D3DXVECTOR3 at = target.WorldPoint();
            if (battle) {
                // Scatters each shot by up to half a cell in both directions. This is done in
                // board units and then turned back into a world point.
                FloatTriple g = battle->grid.WorldToGrid3D(at, 0);
                g.x += Battle_RandomFloat(-0.5f, 0.5f);
                g.z += Battle_RandomFloat(-0.5f, 0.5f);
                at = battle->grid.GridToWorld3D(g, 0);
            }
            requests->emplace_back(shotId, drawn[i], from, EFFECTPOINT::At(at));
            if (i == 0) {
                const double t = drawn[0] - Lead(leadId);
                // Each key holds a list, so targets whose leading effects fall on the same time do
                // not displace one another.
                requestMap[t].emplace_back(leadId, t);
            }
            times.push_back(drawn[i]);
        }
    }
    timing->hits.clear();
    timing->firstHit = timing->lastHit = kNaN;
    // No targets means no shots, and the timing is left without hits.
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    times.push_back(times.back() + 2.220446e-16);
    // Takes the first, a middle and the last entry. One target has 3 shots plus the added entry,
    // so last = 3 and the indices are 0, 1 and 3; two targets give 0, 3 and 6.
    const size_t last = times.size() - 1;
    for (size_t i = 0; i < 3; ++i)
        timing->AddHit(times[i * last / 2], nullptr, true);
}

double SKILLEFFECTITEM::AnimeEnd(double from) const {
    ANIMATEOBJECT* visual = actor ? actor->GetVisual() : nullptr;
    if (visual) return from + visual->GetAnimeLength(anime);
    return from + (actor ? actor->GetAnimeLength(anime) : 0.0);
}

// Without a battle there is no grid to convert with, and the cell is (-1, -1).
GRIDPOINT SKILLEFFECTITEM::CellOf(const EFFECTPOINT& point) const {
    if (!battle) return GRIDPOINT{-1, -1, 0};
    return GRIDPOINT::FromFloats(battle->grid.WorldToGrid3D(point.WorldPoint(), 0));
}

// For several targets this is the centre of their bounding sphere, which depends on the outermost
// ones and not on how many crowd one side. Without targets it is the unit's own cell, so paths
// built on it lead nowhere.
GRIDPOINT SKILLEFFECTITEM::TargetCentre() const {
    if (targets.empty()) return CellOf(anchor);
    if (targets.size() == 1 || !battle) return CellOf(targets.front());
    std::vector<D3DXVECTOR3> points;
    for (const EFFECTPOINT& t : targets)
        points.push_back(t.WorldPoint());
    D3DXVECTOR3 centre;
    float radius = 0;
    if (FAILED(D3DXComputeBoundingSphere(points.data(), static_cast<DWORD>(points.size()),
                                         sizeof(D3DXVECTOR3), &centre, &radius)))
        return CellOf(targets.front());
    return GRIDPOINT::FromFloats(battle->grid.WorldToGrid3D(centre, 0));
}

// The way to the target as a display offset in the unit's own frame: x runs along its facing, z
// across it. `extra` lengthens the way past the target's cell. For a target 3 columns on in the
// same row, a facing angle of 0 gives (3, 0), while direction 0 (270 degrees) gives (0, 3).
FloatTriple SKILLEFFECTITEM::TargetOffset(float extra, const GRIDPOINT* cell) const {
    GRIDPOINT c = cell ? *cell : TargetCentre();
    const float level = battle ? battle->grid.CellHeight(c, true) : 0.0f;
    const GRIDPOINT own = CellOf(anchor);
    const FloatTriple ownAt =
        battle ? battle->grid.WorldToGrid3D(anchor.WorldPoint(), 0) : FloatTriple{0, 0, 0};
    const float dc = static_cast<float>(c.x - own.x), dr = static_cast<float>(c.z - own.z);
    const float dl = level - ownAt.level;
    const float d = std::hypot(dc, dr) + extra;
    if (!actor) return {d, 0, dl};
    const float a = WrapFloat(std::atan2(dr, dc) - FacingAngle(actor->GetDirection()), 0, 2 * kPi);
    return {std::cos(a) * d, std::sin(a) * d, dl};
}

// Writes n + 1 evenly spaced keys from t0 to t1 along a straight line, lifted by a curve when apex
// is not 0. From 1.0 to 2.0 in 10 steps, key 3 lies at 1.3. Keys already at the same time are
// overwritten.
bool SKILLEFFECTITEM::SamplePath(double t0, const FloatTriple& from, double t1, const FloatTriple& to,
                                 float apex, int32_t n) {
    if (n < 1) n = 1;
    CurveSolver curve;
    if (apex != 0) curve.Solve(0, 0, n, 0, apex, false);
    for (int32_t i = 0; i <= n; ++i) {
        FloatTriple p = Lerp(from, to, static_cast<float>(i) / static_cast<float>(n));
        if (apex != 0) p.level += static_cast<float>(curve.Evaluate(i));
        path[t0 + i * (t1 - t0) / n] = p;
    }
    return true;
}

// Fills `path` with offsets from the unit's own place, keyed by battle time. UpdatePath
// interpolates between neighbouring keys, so equal offsets at two times make the unit wait; the
// zero keys at 0 and `end` keep it at home before and after its move.
void SKILLEFFECTITEM::BuildPath() {
    path.clear();
    const FloatTriple zero{0, 0, 0};
    auto orEnd = [&](double t) { return std::isnan(t) ? end : t; };
    switch (pathKind) {
    case SKILLPATH_NONE:
        path[0] = zero;
        break;
    case SKILLPATH_JUMP: {
        path[0] = path[end] = zero;
        const GRIDPOINT* cell = aimCell.x >= 0 ? &aimCell : nullptr;
        const FloatTriple t = TargetOffset(0, cell);
        // Out in a high arc between markers 4 and 5, back in a low one between 6 and 7. Between 5
        // and 6 both neighbours hold the target offset, so the unit stays there.
        SamplePath(Marker(4), zero, Marker(5), t, 10.0f, kSteps);
        SamplePath(Marker(6), t, Marker(7), zero, 1.0f, kSteps);
        break;
    }
    case SKILLPATH_HOP:
        path[0] = path[end] = zero;
        SamplePath(Marker(4), zero, Marker(5), zero, 5.0f, kSteps);
        break;
    case SKILLPATH_LEAP: {
        path[0] = path[end] = zero;
        const FloatTriple t = TargetOffset(0, nullptr);
        SamplePath(Marker(4), zero, Marker(5), t, 3.0f, kSteps);
        SamplePath(Marker(6), t, Marker(7), zero, 1.0f, kSteps);
        break;
    }
    case SKILLPATH_STRIKE: {
        const double t3 = Marker(3), t4 = Marker(4), t5 = orEnd(Marker(5));
        const FloatTriple t = TargetOffset(0, nullptr);
        path[0] = path[end] = zero;
        // Holds the unit at home until marker 4. Without this key it would start gliding towards
        // the target from time 0.
        if (!std::isnan(t4)) path[t4] = zero;
        if (!std::isnan(t3)) path[t3] = t;
        SamplePath(t3, t, t5, zero, 1.0f, kSteps);
        break;
    }
    case SKILLPATH_CIRCLE: {
        const double s = start, e = end, d = e - s;
        const FloatTriple t = TargetOffset(0, nullptr);
        const float length = std::hypot(t.x, t.z);
        // The unit the circle runs round stands on the target's own cell.
        float near = 0.3f;
        if (battle) {
            const FloatTriple at = FloatTriple::FromIntTriple(TargetCentre());
            if (BTLUNIT* other = battle->FindUnitNearPoint(at, 0.5f, UNITFILTER()))
                near = other->GetSizeInCells();
        }
        // The circle's radius is both sizes added up, but never more than the distance to the
        // target, so the unit does not back away to begin it.
        const float r = std::min((actor ? actor->GetSizeInCells() : 0.0f) + near, length);
        FloatTriple v{0, 0, 0};
        // Points from the target back to the unit with length r; its angle is the circle's zero.
        // At distance 0 it stays zero, which avoids dividing by it.
        if (length > 0) v = {-t.x * r / length, -t.z * r / length, -t.level * r / length};
        const float theta = std::atan2(v.z, v.x);
        path[0] = path[s] = path[e] = zero;
        auto key = [&](double time, float degrees) {
            const float a = theta + degrees * kPi / 180.0f;
            path[time] = {t.x + std::cos(a) * r, t.z + std::sin(a) * r, t.level + v.level};
        };
        // Half a turn, from 90 to 270 degrees, over the second fifth of the anime. The next loop
        // adds a full turn to 630 degrees over the following two fifths, so both run at the same
        // speed. For an anime of 5 seconds the circling lasts from 1 to 4 seconds after the start,
        // and the first and last seconds are the way there and back.
        for (int32_t i = 0; i < 19; ++i)
            key(s + d * (0.2 + 0.2 * i / 18.0), 90.0f + 10.0f * static_cast<float>(i));
        for (int32_t i = 0; i < 37; ++i)
            key(s + d * (0.4 + 0.4 * i / 36.0), 270.0f + 10.0f * static_cast<float>(i));
        break;
    }
    case SKILLPATH_RISE: {
        const double t4 = Marker(4), t5 = Marker(5), t7 = orEnd(Marker(7));
        const double t6a = Marker(6, 0), t6b = Marker(6, 1);
        const FloatTriple t = TargetOffset(0.25f, nullptr);
        // A point a quarter of the way out and two levels up. The unit rises to it in a straight
        // line, covers the rest by the first marker 6, waits at the target and returns from the
        // second marker 6.
        const FloatTriple p{t.x / 4, t.z / 4, t.level / 4 + 2.0f};
        path[0] = path[end] = zero;
        if (!std::isnan(t6a)) path[t6a] = t;
        SamplePath(t4, zero, t5, p, 0, kSteps);
        SamplePath(t6b, t, t7, zero, 2.0f, kSteps);
        break;
    }
    case SKILLPATH_APPROACH: {
        const double t4 = Marker(4), t5 = Marker(5), t6 = orEnd(Marker(6));
        const FloatTriple t = TargetOffset(0.75f, nullptr);
        path[0] = path[end] = zero;
        if (!std::isnan(t4)) path[t4] = zero;
        if (!std::isnan(t5)) path[t5] = t;
        // The return begins at the moment of arrival, so there is no wait at the target.
        SamplePath(t5, t, t6, zero, 2.0f, kSteps);
        break;
    }
    default:
        break;
    }
    // Keys of markers the anime lacks have no time.
    for (auto it = path.begin(); it != path.end();)
        it = std::isnan(it->first) ? path.erase(it) : std::next(it);
}

// Before the first key the first offset holds, after the last key the last one; in between each
// part is interpolated. With x = 0 at 1.0 and x = 0.5 at 1.1, time 1.05 gives 0.25.
bool SKILLEFFECTITEM::UpdatePath(double now) {
    if (lastApplied == now || path.empty()) return true;
    auto after = path.lower_bound(now);
    FloatTriple offset;
    if (after == path.begin()) {
        offset = path.begin()->second;
    } else if (after == path.end()) {
        offset = path.rbegin()->second;
    } else {
        auto before = std::prev(after);
        offset = {
            LerpFloatByTime(now, before->first, after->first, before->second.x, after->second.x),
            LerpFloatByTime(now, before->first, after->first, before->second.z, after->second.z),
            LerpFloatByTime(now, before->first, after->first, before->second.level, after->second.level)};
    }
    SetOffset(now, offset);
    return true;
}

void SKILLEFFECTITEM::SetOffset(double time, const FloatTriple& offset) {
    if (time == lastApplied) return;
    lastApplied = time;
    if (actor) actor->SetDisplayOffset(offset);
}

// Fires everything due in order of time, so an update that comes late catches up on all it missed.
// Each entry is moved out and erased before its effects start, so none is fired twice.
bool SKILLEFFECTITEM::FireRequests(double now) {
    while (!requestMap.empty() && !(requestMap.begin()->first > now)) {
        const std::vector<SKILLREQUEST> due = std::move(requestMap.begin()->second);
        requestMap.erase(requestMap.begin());
        for (const SKILLREQUEST& r : due)
            Fire(r);
    }
    return true;
}

// Uses only the request's id: the effect starts from the item's anchor at the item's current
// targets, including those Barrage put in their place.
void SKILLEFFECTITEM::Fire(const SKILLREQUEST& request) {
    const Battle::BTEFFECT_RECORD* r = Battle_FindEffectCached(request.id);
    if (!r || !battle) return;
    auto launch = [&](const EFFECTPOINT* target, size_t extraFrom) {
        auto* effect = new BTLEFFECT(battle, request.id, target, &anchor);
        // Passing targets.size() as extraFrom adds no further targets to the instance.
        for (size_t i = extraFrom; i < targets.size(); ++i)
            effect->targets.push_back(targets[i]);
        // On success the pointer is let go here without a delete; only an instance that was not
        // built or did not start is deleted.
        if (effect->IsBuilt() && effect->Start()) {
            ++started;
        } else {
            delete effect;
        }
    };
    if (!(r->flags & Battle::BTEFFECT_FLAG_SINGLE) && targets.size() >= 2) {
        // Flag 0x200 makes one instance share all targets, the first as its main one and the rest
        // appended. Without it each target gets an instance of its own.
        if (r->flags & 0x200) {
            launch(&targets.front(), 1);
        } else {
            for (const EFFECTPOINT& t : targets)
                launch(&t, targets.size());
        }
        return;
    }
    // Without targets aim is null, and the instance is launched with the anchor alone.
    const EFFECTPOINT* aim = targets.empty() ? nullptr : &targets.front();
    if (aim && (r->flags & Battle::BTEFFECT_FLAG_SHARE_40)) {
        D3DXVECTOR3 from(0, 0, 0);
        if (actor) actor->GetLaunchWorldPoint(&from);
        aim = EffectPoint_Farthest(targets, from, r);
    }
    launch(aim, targets.size());
}

bool SKILLEFFECTITEM::Begin(const ANIMECONTEXT& context) {
    // The path is built when the item begins and not in the constructor, since Create sets the
    // path kind and aimed cell only afterwards.
    BuildPath();
    if (actor) actor->SetDisplayOffset({0, 0, 0});
    return ANIMEPLAYITEM::Begin(context);
}

bool SKILLEFFECTITEM::Update(const ANIMECONTEXT& context) {
    const double now = context.Now();
    if (UpdatePath(now) && FireRequests(now)) return ANIMEPLAYITEM::Update(context);
    ReleaseUnit();
    return false;
}

void SKILLEFFECTITEM::End() {
    // Clears the offset so that the unit stands on its own place again even if the path had not
    // run to its last key.
    if (actor) actor->SetDisplayOffset({0, 0, 0});
    ReleaseUnit();
}

bool SKILLEFFECTITEM::Play(bool) {
    return actor && actor->PlayAnime(anime);
}
