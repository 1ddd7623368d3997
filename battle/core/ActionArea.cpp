/*
 * Works out where an attack or throw comes down on the battle grid and which cells to aim it at.
 * ComputeActionArea fixes the launch and target points, extends their line to the board's frame
 * and walks a curve over samples of that line, gathering what it meets. ChooseAim runs that trace
 * first, then turns its points and hits into candidate cells, a ground point and one chosen point.
 * Samples, hits, the sorted ignore list and the unit spots live in the battle's areaWork and are
 * reused, so one trace must be finished with before the next one starts.
 */
#include "battle/core/ActionArea.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "battle/core/BattleRecords.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/UnitCommand.h"
#include "engine/core/CurveSolver.h"

namespace {

// Marks a value that was not worked out. Ordered comparisons with it are false, so a range test on
// an unset level fails without a test of its own.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Skill flags of the aim.
constexpr uint32_t SKILL_ARC = 0x20;
// Tested with &, so one of its three bits is enough. It includes SKILL_ARC (0x20) and both bits of
// SKILL_NO_TRACE, so those skills take the ground height too.
constexpr uint32_t SKILL_TARGET_HEIGHT = 0x428; // aim at the target cell's ground
// Either of its two bits, 0x400 or 0x8, is enough to skip the trace.
constexpr uint32_t SKILL_NO_TRACE = 0x408;      // the target point alone
constexpr int32_t SKILL_TYPE_THROWN = 5;

float Horizontal(const FloatTriple& a, const FloatTriple& b) {
    return std::hypot(b.x - a.x, b.z - a.z);
}

// The level is left out on purpose of the test: samples of one cell carry different ground levels
// and must still count as the same cell.
bool SameCell(const GRIDPOINT& a, const GRIDPOINT& b) {
    return a.x == b.x && a.z == b.z;
}

GRIDPOINT CellOf(const FloatTriple& p) {
    return GRIDPOINT::FromFloats(p);
}

bool IsLiveUnitOn(const BTLOBJECT* object) {
    return object && object->GetKind() == BTLOBJECT_UNIT &&
           static_cast<const BTLUNIT*>(object)->MatchFilter(UNITFILTER(UNITFILTER_ALIVE));
}

// The live units of the battle in registry order, read once per trace and
// only when a sample first needs them.
class UnitSpots {
  public:
    // Nothing is read from the registry here; the first search that meets a live unit does that.
    explicit UnitSpots(BATTLESYSTEM* battle) : battle(battle) {}

    // The live unit whose size reaches the point, kept only when it stands on
    // this very cell; the registry's nearest-unit search over the spots read
    // once. A cell without a live unit cannot give one, which spares the search.
    BTLUNIT* Reaching(GRIDCELL* cell, const GRIDPOINT& at, const FloatTriple& point) {
        return HasLiveUnit(cell) ? ReachingOnLive(at, point) : nullptr;
    }
    // ReachingOnLive uses the battle pointer unchecked, so this test, which also turns away a null
    // battle or cell, has to come first.
    bool HasLiveUnit(GRIDCELL* cell) const {
        return battle && cell && std::any_of(cell->units.begin(), cell->units.end(), IsLiveUnitOn);
    }
    // Reaching for a cell that HasLiveUnit.
    BTLUNIT* ReachingOnLive(const GRIDPOINT& at, const FloatTriple& point) {
        // Finds the nearest unit whose size covers the point; at equal distance the earlier one in
        // registry order stays. With size 2 and legs 1.5 and 2, the quick test lets the unit
        // through (2 - 2 = 0), but the distance is 2.5, so it does not reach.
        const std::vector<UNITSPOT>& spots = Read();
        const UNITSPOT* best = nullptr;
        float bestDistance = 0;
        for (const UNITSPOT& spot : spots) {
            const float dx = spot.x - point.x, dz = spot.z - point.z;
            // The distance is never below the larger leg: a unit out of reach
            // by that alone needs no root.
            if (std::max(std::fabs(dx), std::fabs(dz)) - spot.size > 0) continue;
            const float distance = std::hypot(dx, dz);
            if (distance - spot.size <= 0 && (!best || distance < bestDistance)) {
                best = &spot;
                bestDistance = distance;
            }
        }
        // The cell is compared after the search, not during it: if the nearest reaching unit
        // stands on another cell the answer is null, even when a farther one on this cell also
        // reaches.
        return best && SameCell(best->unit->GetCell(), at) ? best->unit : nullptr;
    }

  private:
    const std::vector<UNITSPOT>& Read() {
        // The list is shared through areaWork, while the read flag belongs to this object. A
        // second UnitSpots that reads on the same battle refills the list under the first one.
        std::vector<UNITSPOT>& spots = battle->areaWork.unitSpots;
        if (read) return spots;
        read = true;
        spots.clear();
        std::vector<BTLUNIT*>& live = battle->areaWork.liveUnits;
        battle->CollectUnits(&live, UNITFILTER(UNITFILTER_ALIVE));
        for (BTLUNIT* unit : live) {
            const FloatTriple q = unit->GetPosition();
            spots.push_back({unit, q.x, q.z, unit->GetSizeInCells()});
        }
        return spots;
    }

    BATTLESYSTEM* battle;
    bool read = false;
};

// The pieces of a segment: at least `fewest`; a length that is not a number
// (or endless) gives none beyond the start, and no segment is cut finer than
// a board could ever need.
int32_t SampleCount(float pieces, int32_t fewest) {
    if (!std::isfinite(pieces)) return 0;
    // The cap comes before the cast because converting a float too large for int32_t is undefined.
    // The cast cuts off the fraction, so pieces can be a little longer than the step: 2.6 / 0.25 =
    // 10.4 gives 10 pieces of 0.26.
    return std::max(fewest, static_cast<int32_t>(std::min(pieces, 65536.0f)));
}

// The horizontal distance of a sample from its cell's centre; asked only
// where a shot comes down, so not worked out for every sample.
float OffCentre(const SEGMENTSAMPLE& s) {
    // Cell centres lie on whole coordinates, so the result runs from 0 at the centre to about 0.71
    // at a corner.
    const float ox = s.point.x - static_cast<float>(s.at.x), oz = s.point.z - static_cast<float>(s.at.z);
    return std::sqrt(ox * ox + oz * oz);
}

// The list must be sorted by pointer value, as the users of ignoreSorted do before their first
// lookup.
bool Ignored(const std::vector<const BTLOBJECT*>& sorted, const BTLOBJECT* object) {
    return std::binary_search(sorted.begin(), sorted.end(), object);
}

float LevelOf(BTLOBJECT* object, bool upper) {
    FloatTriple p;
    return (upper ? object->GetUpperPoint(&p) : object->GetLowerPoint(&p))->level;
}

} // namespace

// Without a skill no flag is set, which makes the action a plain level shot with a trace.
uint32_t Skill_Flags(const SkillData* skill) {
    return skill ? BattleSeam.SkillData_GetFlags(skill) : 0;
}

int32_t Skill_Type(const SkillData* skill) {
    return skill ? BattleSeam.SkillData_GetType(skill) : 0;
}

void SEGMENTQUERY::Set(BATTLESYSTEM* battle, const FloatTriple& from, const FloatTriple& to, bool ignoreStart,
                       bool ignoreEnd, bool collect) {
    // Refills a query that is reused between traces. The ignore list is emptied even when there is
    // no battle, so a caller adds its own entries after this call, not before it.
    start = from;
    end = to;
    // A quarter of a cell, so a line along an axis gets about four samples per cell.
    step = 0.25f;
    collectUnits = collect;
    ignore.clear();
    if (!battle) return;
    if (ignoreStart)
        if (BTLUNIT* unit = battle->FindUnitAt(CellOf(from), UNITFILTER(), 0)) ignore.push_back(unit);
    if (ignoreEnd)
        if (BTLUNIT* unit = battle->FindUnitAt(CellOf(to), UNITFILTER(), 0)) ignore.push_back(unit);
}

namespace {

// The samples of a segment: their places at once, what the cells, the ground
// and the units give them only as far as a walk asks, in order, so that each
// cell is still read once and every sample read holds what a full read gives.
class SegmentReader {
  public:
    SegmentReader(BATTLESYSTEM* battle, std::vector<SEGMENTSAMPLE>* out, const SEGMENTQUERY& query);

    size_t size() const { return samples.size(); }
    size_t ReadCount() const { return read; }
    // The reference stays good while the reader lives, because the list gets its full size in the
    // constructor and is not resized by later reads. TrajectoryWalk relies on this when it keeps a
    // pointer to an earlier sample.
    const SEGMENTSAMPLE& operator[](size_t i) {
        if (i >= read) ReadThrough(i);
        return samples[i];
    }
    void ReadThrough(size_t last);

  private:
    BATTLESYSTEM* battle;
    std::vector<SEGMENTSAMPLE>& samples;
    bool collectUnits;
    // How many samples from the front are filled in. Those from here on have only their place,
    // fraction and distance; their other fields may still hold an earlier trace's values.
    size_t read = 0;
    GRIDPOINT startCell;
    float margin;
    UnitSpots spots;
    // The unit the last search gave, even if it is ignored, while recorded is null for an ignored
    // one. Keeping both lets a run of samples over an ignored unit skip the list lookup each time.
    BTLUNIT* lastFound = nullptr;
    BTLUNIT* recorded = nullptr;
    float recordedBottom = 0, recordedTop = 0;
    // What a cell gives every sample on it, read again only when the cell changes.
    float raisingBottom = 0, raisingTop = 0;
    bool liveOnCell = false;
    GRIDGROUND ground;
};

SegmentReader::SegmentReader(BATTLESYSTEM* battle, std::vector<SEGMENTSAMPLE>* out, const SEGMENTQUERY& query)
    : battle(battle), samples(*out), collectUnits(query.collectUnits), spots(battle) {
    const float length = Horizontal(query.start, query.end);
    // Keeps a zero or negative step from dividing by zero or giving a negative count.
    const float step = std::max(query.step, 0.0001f);
    const int32_t n = SampleCount(length / step, 3);

    // ReadThrough consults this shared list later on, so nothing else may refill it between the
    // constructor and the last sample read.
    std::vector<const BTLOBJECT*>& sorted = battle->areaWork.ignoreSorted;
    sorted.assign(query.ignore.begin(), query.ignore.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

    margin = Battle_Config(37, 0);
    startCell = CellOf(query.start);
    samples.resize(static_cast<size_t>(n) + 1);
    // Where the samples lie first, in a loop of their own: the divisions of
    // the fractions then overlap, and the ground reads that follow do not
    // wait on them.
    for (int32_t i = 0; i <= n; ++i) {
        SEGMENTSAMPLE& s = samples[static_cast<size_t>(i)];
        s.fraction = n > 0 ? static_cast<float>(i) / static_cast<float>(n) : 0.0f;
        // A FloatTriple is filled in the order x, z, level, unlike the world vectors, where y is
        // the height. The level stays 0 until ReadThrough sets it.
        s.point = {query.start.x, query.start.z, 0};
        // The first sample is the start itself, without arithmetic: for an endless segment,
        // infinity times a fraction of 0 would give a value that is not a number.
        if (i > 0) {
            s.point.x += (query.end.x - query.start.x) * s.fraction;
            s.point.z += (query.end.z - query.start.z) * s.fraction;
        }
        s.at.x = GridRoundHalfUp(s.point.x);
        s.at.z = GridRoundHalfUp(s.point.z);
        s.distance = s.fraction * length;
    }
}

void SegmentReader::ReadThrough(size_t last) {
    GRIDSYS& grid = battle->grid;
    const std::vector<const BTLOBJECT*>& sorted = battle->areaWork.ignoreSorted;
    // Asking again for samples already read does nothing, and asking past the end stops at the
    // last one.
    const size_t end = std::min(last + 1, samples.size());
    for (; read < end; ++read) {
        SEGMENTSAMPLE& s = samples[read];
        const SEGMENTSAMPLE* previous = read > 0 ? &samples[read - 1] : nullptr;
        const GRIDPOINT& at = s.at;
        // Samples are read strictly in order, so the one before is complete and can hand on its
        // cell data. The ground, the live-unit flag and the raising levels carry over in the
        // members.
        if (previous && SameCell(previous->at, at)) {
            s.cell = previous->cell;
            s.manhattan = previous->manhattan;
            s.blocking = previous->blocking;
            s.raising = previous->raising;
        } else {
            s.cell = grid.GetCell(at);
            grid.ReadGround(&ground, at, s.cell, true);
            liveOnCell = collectUnits && spots.HasLiveUnit(s.cell);
            s.manhattan = std::abs(at.x - startCell.x) + std::abs(at.z - startCell.z);
            // A place without a cell counts as blocking, so a walk that stops at blocking cells
            // ends at the board's edge.
            s.blocking = !s.cell || (s.cell->effective.terrainFlags & 1);
            s.raising = s.cell && !s.cell->raising.empty() ? s.cell->raising.front() : nullptr;
            if (s.raising) {
                raisingBottom = LevelOf(s.raising, false);
                raisingTop = LevelOf(s.raising, true);
            }
        }
        // Worked out for every sample, even within one cell, because it depends on the exact point
        // and not just on the cell.
        s.point.level = grid.LevelOn(s.point, at, ground);
        s.at.level = s.point.level;
        s.objectBottom = s.raising ? raisingBottom : s.point.level;
        s.objectTop = s.raising ? raisingTop : s.point.level;
        s.unit = nullptr;
        s.firstPiece = nullptr;
        if (collectUnits && s.cell) {
            BTLUNIT* found = liveOnCell ? spots.ReachingOnLive(at, s.point) : nullptr;
            // The two levels are asked for when the unit changes, not at every sample it covers.
            if (found != lastFound) {
                lastFound = found;
                recorded = found && !Ignored(sorted, found) ? found : nullptr;
                if (recorded) {
                    recordedBottom = LevelOf(recorded, false);
                    recordedTop = LevelOf(recorded, true);
                }
            }
            s.unit = recorded;
            // The first entry of the cell's units whether or not it is alive, ignored or in reach.
            // A sample can thus have a piece but no unit, a case the landing in TrajectoryWalk
            // treats specially.
            s.firstPiece = s.cell->units.empty() ? nullptr : s.cell->units.front();
        } else if (!s.cell) {
            lastFound = recorded = nullptr;
        }
        // Without a unit the span starts at the top of the raising object, or at the ground if
        // there is none. With a top of 2 and a margin of 0.2, clearance is 2.2.
        s.unitBottom = s.unit ? recordedBottom : s.objectTop;
        s.unitTop = (s.unit ? recordedTop : s.objectTop) + margin;
        s.clearance = s.unitTop;
    }
}

} // namespace

void Battle_CellsAlongSegment(BATTLESYSTEM* battle, std::vector<SEGMENTSAMPLE>* out,
                              const SEGMENTQUERY& query) {
    SegmentReader reader(battle, out, query);
    // The size is one past the last index, which ReadThrough cuts back to the end, so the whole
    // list gets filled.
    reader.ReadThrough(reader.size());
}

void CellsAlongPath(BATTLESYSTEM* battle, std::vector<PATHSAMPLE>* out, const FloatTriple& start,
                    const FloatTriple& toward, const FloatTriple& end, float step, bool collect,
                    const std::vector<const BTLOBJECT*>* ignore) {
    GRIDSYS& grid = battle->grid;
    // The direction comes from start to toward, but the length from start to end, so the path
    // reaches end only if toward lies the same way. From (0, 0) at level 0 to x = 3 at level 4,
    // the span is 3 and the length 5: a step of 0.25 gives 12 pieces, each 5/12 long.
    const float dx = end.x - start.x, dz = end.z - start.z, dl = end.level - start.level;
    const float span = std::hypot(dx, dz);
    const float spanLength = std::sqrt(dx * dx + dz * dz + dl * dl);
    D3DXVECTOR3 dir(toward.x - start.x, toward.level - start.level, toward.z - start.z);
    const float dirLength = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    // If toward equals start the direction stays zero and all samples lie on the start.
    if (dirLength > 0) dir /= dirLength;
    // A step of zero or less is passed on as not a number, which leaves just the start sample.
    const int32_t n = SampleCount(step > 0 ? span / step : kNaN, 2);

    // This is the same list a SegmentReader uses, so a path must not be read while such a reader
    // still has samples to fetch.
    std::vector<const BTLOBJECT*>& sorted = battle->areaWork.ignoreSorted;
    sorted.clear();
    if (ignore) sorted.assign(ignore->begin(), ignore->end());
    std::sort(sorted.begin(), sorted.end());

    out->resize(static_cast<size_t>(n) + 1);
    UnitSpots spots(battle);
    BTLUNIT* lastFound = nullptr;
    BTLUNIT* recorded = nullptr;
    float bottom = kNaN, top = kNaN;
    for (int32_t i = 0; i <= n; ++i) {
        PATHSAMPLE& s = (*out)[static_cast<size_t>(i)];
        s.fraction = n > 0 ? static_cast<float>(i) / static_cast<float>(n) : 0.0f;
        const float along = s.fraction * spanLength;
        s.point = start;
        if (i > 0) s.point = {start.x + dir.x * along, start.z + dir.z * along, start.level + dir.y * along};
        s.ground = grid.LevelAt(s.point, true);
        s.unit = nullptr;
        if (collect) {
            const GRIDPOINT at = CellOf(s.point);
            GRIDCELL* cell = grid.GetCell(at);
            BTLUNIT* found = spots.Reaching(cell, at, s.point);
            if (found != lastFound) {
                lastFound = found;
                recorded = found && !Ignored(sorted, found) ? found : nullptr;
                bottom = recorded ? LevelOf(recorded, false) : kNaN;
                top = recorded ? LevelOf(recorded, true) : kNaN;
            }
            s.unit = recorded;
        }
        s.unitBottom = s.unit ? bottom : kNaN;
        s.unitTop = s.unit ? top : kNaN;
        // The lowest float lets the ground win when there is no unit. The rise is positive where
        // something stands above the path: ground 1, unit top 3 and path level 2 give 1.
        const float unitLevel = s.unit ? std::max(bottom, top) : -FLT_MAX;
        s.rise = std::max(s.ground, unitLevel) - s.point.level;
    }
}

namespace {

// TrajectoryCheck over samples read in full, or read as the walk reaches
// them (a SegmentReader): a try asks for no sample past the one where it ends.
template <class Samples>
bool TrajectoryWalk(Samples& samples, std::vector<AREAHIT>* out, const ACTIONQUERY& query, float apex,
                    bool curve, bool blockingStops) {
    // Without the hint the fit has a closed form; with it (a rising or
    // falling shot) the search looks beyond the points.
    CurveSolver shot;
    // The curve runs over x from 0 at the launch to 1 at the target, whatever the real distance
    // is.
    if (curve && query.launch.level != query.target.level)
        shot.Solve(0, query.launch.level, 1, query.target.level, apex, true);
    else
        shot.SolveDirect(0, query.launch.level, 1, query.target.level, apex);
    const bool thrown =
        Skill_Type(query.skill) == SKILL_TYPE_THROWN && !(Skill_Flags(query.skill) & SKILL_ARC);
    const GRIDPOINT launchCell = CellOf(query.launch);
    const GRIDPOINT targetCell = CellOf(query.target);
    const float margin = Battle_Config(37, 0);
    // Hits are appended, so the final result has to compare with the count on entry and not with
    // zero.
    const size_t before = out->size();

    // Side is -1 before the target cell, 0 on it and 1 after leaving it, and it does not go back.
    // The free pointer is the last sample where the shot could rest: one without a piece, or one
    // in the launch cell.
    int32_t side = -1;
    const SEGMENTSAMPLE* free = nullptr;
    int32_t freeSide = -1;
    for (size_t i = 0, count = samples.size(); i < count; ++i) {
        const SEGMENTSAMPLE& s = samples[i];
        const GRIDPOINT& at = s.at;
        if (side < 1) {
            if (SameCell(at, targetCell)) {
                side = 0;
            } else if (side >= 0) {
                side = 1;
                if (thrown && query.targetDistance > 0) {
                    // Beyond the target a throw comes down within one unit of length.
                    shot.x0 = 1;
                    shot.y0 = query.target.level;
                    shot.t = 0;
                    shot.relPeak = 0;
                    // x counts in launch-to-target lengths, hence the squared distance. One unit
                    // past a target 4 away is x = 1.25, and 16 times 0.25 squared is 1.
                    shot.k = -static_cast<double>(query.targetDistance) * query.targetDistance;
                }
            }
        }
        // Nothing is hit in the launch cell, but it can serve as the resting place if the shot is
        // stopped right after.
        if (SameCell(at, launchCell)) {
            free = &s;
            freeSide = side;
            continue;
        }
        if (!s.firstPiece) {
            free = &s;
            freeSide = side;
        }
        // The ratio turns a fraction of the whole trace into the curve's x: with the target at 4
        // and the end at 10 it is 2.5, so the sample at 0.4 falls on x = 1. Clearance holds the
        // same margin, so the two cancel out in the test below, but not against the ground or an
        // object's levels.
        const float h = static_cast<float>(shot.Evaluate(s.fraction * query.ratio)) + margin;
        const bool stop = blockingStops && s.blocking;
        if (!stop && s.clearance <= h) continue;
        // A unit hit is recorded and the walk goes on, so one shot can collect several. Dropping
        // the free sample keeps a later landing from being pulled back in front of this unit,
        // until another free sample turns up.
        if (s.unit && s.unitBottom < h && h < s.unitTop) {
            out->push_back({s, side, h});
            free = nullptr;
        }
        if (s.raising && s.objectBottom < h && h < s.objectTop) out->push_back({s, side, h});
        // The shot ends where it is below the ground, or at a blocking cell if those stop it.
        if (!stop && s.point.level <= h) continue;
        // A landing near a cell's corner does not count, and the walk tries the next sample.
        // Offsets of 0.4 and 0.4 give 0.57 and are passed over; 0.4 and 0.2 give 0.45 and land.
        if (OffCentre(s) >= 0.51f) continue;
        // If the cell holds a piece that was not recorded as a unit here, the landing moves back
        // to the last free sample. Its side goes with it, but the height stays that of the place
        // where the shot came down.
        if (!s.unit && s.firstPiece && free)
            out->push_back({*free, freeSide, h});
        else
            out->push_back({s, side, h});
        return true;
    }
    return out->size() > before;
}

} // namespace

bool TrajectoryCheck(const std::vector<SEGMENTSAMPLE>& samples, std::vector<AREAHIT>* out,
                     const ACTIONQUERY& query, float apex, bool curve, bool blockingStops) {
    // The samples must have been read in full, as Battle_CellsAlongSegment leaves them, for a
    // plain vector cannot read on demand.
    return TrajectoryWalk(samples, out, query, apex, curve, blockingStops);
}

namespace {

// The end of a trace: where the line from launch through target leaves the
// board's frame. The far planes stand at W + 0.5 and H + 0.5, a cell and a
// half past the last cell, as the game always had them.
FloatTriple TraceEnd(const FloatTriple& launch, const FloatTriple& target, int32_t columns, int32_t rows) {
    const float dx = target.x - launch.x, dz = target.z - launch.z, dl = target.level - launch.level;
    struct Plane {
        bool alongX;
        float value;
    };
    // On a 10 by 10 board with launch (2, 5) and target (4, 5), the z planes are parallel. The cut
    // at x = -0.5 is 4.5 from the target and 2.5 from the launch, so it lies behind and is
    // dropped; the cut at x = 10.5 is 6.5 and 8.5 away and becomes the end.
    const Plane planes[4] = {{true, -0.5f},
                             {false, -0.5f},
                             {true, static_cast<float>(columns) + 0.5f},
                             {false, static_cast<float>(rows) + 0.5f}};
    bool haveFirst = false, haveBest = false;
    FloatTriple first{}, best{};
    float bestDistance = 0;
    for (const Plane& plane : planes) {
        const float d = plane.alongX ? dx : dz;
        if (d == 0 || !std::isfinite(d)) continue; // parallel: no cut
        const float t = (plane.value - (plane.alongX ? launch.x : launch.z)) / d;
        const FloatTriple cut{launch.x + dx * t, launch.z + dz * t, launch.level + dl * t};
        if (!haveFirst) {
            first = cut;
            haveFirst = true;
        }
        const float toTarget = Horizontal(cut, target);
        if (toTarget <= Horizontal(cut, launch) && (!haveBest || toTarget < bestDistance)) {
            best = cut;
            bestDistance = toTarget;
            haveBest = true;
        }
    }
    // With no cut on the target's side the first one found has to do, and with no cut at all the
    // trace ends at the target.
    return haveBest ? best : haveFirst ? first : target;
}

void AddUnique(std::vector<FloatTriple>* points, const FloatTriple& p) {
    for (const FloatTriple& q : *points)
        if (q.x == p.x && q.z == p.z && q.level == p.level) return;
    points->push_back(p);
}

// The level is the shot's height at the hit, margin included, not the ground's.
FloatTriple HitPoint(const AREAHIT& hit) {
    return {hit.sample.point.x, hit.sample.point.z, hit.level};
}

} // namespace

bool ComputeActionArea(BATTLESYSTEM* battle, BTLUNIT* actor, const ActionInfo* info, const SkillData* skill,
                       const GRIDPOINT& actorCell, const GRIDPOINT& targetCell,
                       std::vector<FloatTriple>* points, std::vector<AREAHIT>* hits, D3DXVECTOR3* direction) {
    // Each way out leaves at least one point. The hits stay empty without a trace, and the
    // direction stays not a number if there is no actor or if launch and target share a cell.
    ACTIONAREAWORK& work = battle->areaWork;
    GRIDSYS& grid = battle->grid;
    // The sample list keeps its records between calls: a trace resizes it.
    work.hits.clear();
    points->clear();
    hits->clear();
    *direction = D3DXVECTOR3(kNaN, kNaN, kNaN);
    FloatTriple target = FloatTriple::FromIntTriple(targetCell);
    const uint32_t flags = Skill_Flags(skill);
    ACTIONQUERY query;
    query.info = info;
    query.skill = skill;

    const auto finish = [&](bool traced) {
        if (!traced) {
            // Empties the samples so that no one takes an earlier trace's samples for this one's.
            work.samples.clear();
            work.samplesRead = 0;
        }
        if (traced && !(flags & (SKILL_NO_TRACE | SKILL_ARC))) {
            const GRIDPOINT launchCell = CellOf(query.launch);
            // A landing pulled back to the last free sample can lie in the launch cell. Such a hit
            // is not handed on, though its point remains in the list.
            for (const AREAHIT& hit : work.hits)
                if (!SameCell(CellOf(hit.sample.point), launchCell)) hits->push_back(hit);
        }
        return true;
    };
    if (!actor) {
        points->push_back(target);
        return finish(false);
    }

    // Launch: the actor's launch height over its own ground, above the centre of its cell.
    D3DXVECTOR3 launchPoint, basePoint;
    actor->GetLaunchWorldPoint(&launchPoint);
    actor->GetLowerWorldPoint(&basePoint);
    // The height is taken where the actor stands now and carried over to actorCell, which may be
    // another cell. A launch point at 5.2 over ground at 4 gives 1.2; over ground at 6 the launch
    // is then at 7.2.
    const float launchHeight = launchPoint.y - grid.GroundHeightAt(basePoint, true);
    D3DXVECTOR3 launchWorld = grid.CellToWorld(actorCell, 0);
    launchWorld.y = grid.GroundHeightAt(launchWorld, true) + launchHeight;
    query.launch = grid.WorldToGrid3D(launchWorld, 0);
    query.launchWorld = launchWorld;

    // Target: a level shot, the target's ground, or a throw's own drop.
    const float cellHeight = grid.CellHeight(targetCell, true);
    target.level = query.launch.level;
    if (flags & SKILL_TARGET_HEIGHT) target.level = cellHeight;
    // Comes last and so overrides both levels above: a throw aims as high over the target's ground
    // as it starts over its own. Launch 3 over ground 1 with a target cell at 4 gives 6.
    if (Skill_Type(skill) == SKILL_TYPE_THROWN)
        target.level = cellHeight + (query.launch.level - grid.LevelAt(query.launch, true));
    D3DXVECTOR3 targetWorld = grid.GridToWorld3D(target, 0);
    if (BTLUNIT* onTarget = battle->FindUnitAt(targetCell, UNITFILTER(), 0)) {
        D3DXVECTOR3 upper, lower;
        onTarget->GetUpperWorldPoint(&upper);
        onTarget->GetLowerWorldPoint(&lower);
        // Over a unit the aim is kept to the middle third of its height. From 2 to 5 that is about
        // 3 to 4, so an aim at 1 is raised to about 3. The grid target is then rebuilt so that
        // both forms agree.
        const float low = lower.y + 0.333f * (upper.y - lower.y);
        const float high = lower.y + 0.666f * (upper.y - lower.y);
        targetWorld.y = std::min(std::max(targetWorld.y, low), high);
        target = grid.WorldToGrid3D(targetWorld, 0);
    }
    query.target = target;

    if (SameCell(CellOf(query.launch), CellOf(target))) {
        points->push_back(target);
        return finish(false);
    }
    D3DXVECTOR3 towards = targetWorld - launchWorld;
    // Set before the check for untraced skills, so they get a direction as well.
    D3DXVec3Normalize(direction, &towards);
    if (flags & SKILL_NO_TRACE) {
        points->push_back(target);
        return finish(false);
    }

    const CBoardData* board = grid.GetBoardData();
    const int32_t columns = board ? board->GetGridSize().first : grid.GetWidth();
    const int32_t rows = board ? board->GetGridSize().second : grid.GetHeight();
    const FloatTriple end = TraceEnd(query.launch, target, columns, rows);
    work.query.Set(battle, query.launch, end, false, false, true);
    // Added by pointer and not through ignoreStart, since the actor may not be standing on the
    // launch cell. It must happen before the reader is built, because the reader copies the list.
    work.query.ignore.push_back(actor);
    // The tries read the trace's ground only as far as they walk it.
    SegmentReader samples(battle, &work.samples, work.query);
    query.targetDistance = Horizontal(query.launch, target);
    query.endDistance = Horizontal(query.launch, end);
    query.ratio = query.targetDistance > 0 ? query.endDistance / query.targetDistance : 0;

    if (flags & SKILL_ARC) {
        const float arcHeight = skill ? BattleSeam.SkillData_GetArcHeight(skill) : 0;
        // Six apexes in equal steps from base to top. With launch 2, target 1 and arc height 3,
        // they run from 2 to 8 by 1.2.
        const float top = arcHeight * 2 + query.launch.level;
        const float base = std::min(query.launch.level, target.level) + 1.0f;
        bool haveOnTarget = false, ended = false;
        AREAHIT onTarget{}, chosen{};
        for (int32_t i = 0; i < 6 && !ended; ++i) {
            work.hits.clear();
            const float apex = base + static_cast<float>(i) * (top - base) * 0.2f;
            if (!TrajectoryWalk(samples, &work.hits, query, apex, false, true)) continue;
            // The first hit along the way decides a try, not the place where the shot finally
            // ends.
            const AREAHIT& r = work.hits.front();
            if (r.side == 0) {
                // A unit or object hit on the target settles it. Bare ground there is only
                // remembered, as a higher arc may still strike something on the cell.
                if (r.sample.unit || r.sample.raising) {
                    chosen = r;
                    ended = true;
                } else if (!haveOnTarget) {
                    onTarget = r;
                    haveOnTarget = true;
                }
            } else if (r.side == 1) {
                // The arc has gone over the target, so the search ends here, and an earlier
                // landing on the target's ground is preferred to this hit.
                chosen = haveOnTarget ? onTarget : r;
                ended = true;
            } else if (i == 5) {
                chosen = r;
                ended = true;
            }
        }
        // Reached with hits when the sixth try met bare ground on the target; the list still holds
        // that try. If that try hit nothing, the list is empty and the target itself is used.
        if (!ended && !work.hits.empty()) {
            chosen = work.hits.front();
            ended = true;
        }
        // Tells users of the sample list how many entries from the front are filled in.
        work.samplesRead = samples.ReadCount();
        if (ended) {
            points->push_back(HitPoint(chosen));
            hits->push_back(chosen);
        } else {
            points->push_back(target);
        }
        return true;
    }

    const float apex = std::max(query.launch.level, target.level);
    // Unlike an arc, a flat shot is walked once, is not stopped by blocking cells, and gives a
    // point for each distinct hit.
    if (TrajectoryWalk(samples, &work.hits, query, apex, true, false))
        for (const AREAHIT& hit : work.hits)
            AddUnique(points, HitPoint(hit));
    work.samplesRead = samples.ReadCount();
    if (points->empty()) points->push_back(target);
    return finish(true);
}

bool ChooseAim(BATTLESYSTEM* battle, BTLUNIT* actor, UNITCTRL* record, PLANNEDACTION* action,
               const GRIDPOINT& targetCell, D3DXVECTOR3* ground, std::vector<GRIDPOINT>* cells,
               float chosen[3]) {
    // On failure these stay unset and the cells are empty, but the ground point may already have
    // been filled in.
    chosen[0] = chosen[1] = chosen[2] = kNaN;
    *ground = D3DXVECTOR3(kNaN, kNaN, kNaN);
    cells->clear();
    const SkillData* skill = action ? action->parameter : nullptr;
    std::vector<FloatTriple> reached;
    std::vector<AREAHIT> hits;
    D3DXVECTOR3 direction;
    const GRIDPOINT actorCell = actor ? actor->GetCell() : targetCell;
    ComputeActionArea(battle, actor, action ? action->action : nullptr, skill, actorCell, targetCell,
                      &reached, &hits, &direction);

    std::vector<FloatTriple> points;
    for (const FloatTriple& p : reached)
        AddUnique(&points, p);
    if (points.empty()) points.push_back(FloatTriple::FromIntTriple(targetCell));

    std::vector<GRIDPOINT> candidates;
    for (const FloatTriple& p : points) {
        const GRIDPOINT at = CellOf(p);
        if (!battle->FindUnitAt(at, UNITFILTER(), 0)) continue;
        // Each cell with a unit is entered once, in the order of the points, so the front one
        // belongs to the earliest such point.
        if (std::none_of(candidates.begin(), candidates.end(),
                         [&](const GRIDPOINT& c) { return SameCell(c, at); }))
            candidates.push_back(at);
    }
    if (candidates.empty()) candidates.push_back(CellOf(points.front()));

    // The ground point comes from the nearest record of the first category
    // that has one: units first, on, before and beyond the target.
    const AREAHIT* best[7] = {};
    // The best entries point into hits, which must stay unchanged until the loop below is done.
    for (const AREAHIT& hit : hits) {
        const int32_t order = hit.side == 0 ? 0 : hit.side == -1 ? 1 : hit.side == 1 ? 2 : -1;
        int32_t category = 6;
        if (order >= 0) category = (hit.sample.unit ? 0 : hit.sample.raising ? 2 : 4) + order;
        const float bestDistance = best[category] ? best[category]->sample.distance : 3.4028235e38f;
        if (hit.sample.distance < bestDistance) best[category] = &hit;
    }
    for (const AREAHIT* hit : best) {
        if (!hit) continue;
        // The first category with a record decides alone. If it is a unit, or fails the tests
        // below, the ground point stays unset and no later category is tried.
        if (!hit->sample.unit) {
            // Without a skill the reach is not a number, so the comparison fails and no ground
            // point is given.
            const float reach = skill ? BattleSeam.SkillData_GetReach(skill) : kNaN;
            // A third of a cell is held back from the reach: with reach 3, a distance of 2.6
            // passes and 2.8 does not. Throws are exempt.
            const bool inReach =
                hit->sample.distance + 0.33f <= reach || Skill_Type(skill) == SKILL_TYPE_THROWN;
            const bool standsOn =
                !hit->sample.blocking || hit->sample.clearance + 0.1f >= hit->sample.point.level;
            // Uses the sample's own point, which lies on the ground, and not the height of the
            // shot.
            if (inReach && standsOn) *ground = battle->grid.GridToWorld3D(hit->sample.point, 0);
        }
        break;
    }

    const int32_t unitNumber = record ? record->unitNumber : 0;
    if (!BattleSeam.BtlThinkAimCells(cells, unitNumber, skill, candidates.front().x, candidates.front().z,
                                     &candidates)) {
        // The call may have added cells before it failed, so they are removed to leave the caller
        // an empty list.
        cells->clear();
        return false;
    }
    if (cells->empty()) cells->push_back(CellOf(points.front()));
    // The order here is x, level, z, with the height in the middle as in a world vector.
    chosen[0] = points.front().x;
    chosen[1] = points.front().level;
    chosen[2] = points.front().z;
    return true;
}
