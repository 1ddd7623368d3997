/*
 * Plays two kinds of timed unit movement: travel along a planned route, and a bump that knocks,
 * lifts or drops. ANIMEMOVEITEM rewrites its route in Begin; Update then makes one segment at a
 * time, asks it for the position at the current time and puts the unit there. The segments shape
 * the path for running, jumping, flying and warping, and may have the item hold or hide the unit.
 * ANIMEBUMPITEM works out a list of position keys instead and interpolates between them. Both
 * items raise the unit's hold count and keep a flag so that it is lowered only once.
 */
#include "battle/core/MoveItems.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "battle/core/Battle.h"
#include "battle/core/BattleEffect.h"
#include "battle/core/BattleRecords.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Direction.h"
#include "battle/core/EffectPoint.h"
#include "battle/core/TimelineItems.h"

namespace {

// Marks a value that was not worked out. It compares unequal even to itself, so it has to be
// tested with isnan.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kTiny = 1.0f / 8388608.0f; // 2^-23

constexpr int32_t MOVE_WALK = 0;
constexpr int32_t MOVE_JUMP = 1;
constexpr int32_t MOVE_JUMP2 = 2;
constexpr int32_t MOVE_FLY = 3;
constexpr int32_t MOVE_WARP = 4;

// A flight's edge points stand just inside their cell.
constexpr float kEdge = 0.499f;

GRIDSYS* GridOf(BATTLESYSTEM* battle) {
    return battle ? &battle->grid : nullptr;
}

float Distance3(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d = b - a;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

float Distance3(const FloatTriple& a, const FloatTriple& b) {
    const float dx = b.x - a.x, dz = b.z - a.z, dl = b.level - a.level;
    return std::sqrt(dx * dx + dz * dz + dl * dl);
}

// The offsets start at 0, so a heading for which Battle_DirStep writes nothing yields no step.
void HeadingStep(int32_t heading, float* dx, float* dz) {
    int32_t x = 0, z = 0;
    Battle_DirStep(heading, &x, &z);
    *dx = static_cast<float>(x);
    *dz = static_cast<float>(z);
}

FloatTriple CellPoint(const ROUTESTEP& s) {
    return {static_cast<float>(s.x), static_cast<float>(s.z), s.height};
}

// A point of a flight while its heights are smoothed.
struct PATHPOINT {
    int32_t owner; // the step, -1 for the point before the run
    int32_t slot;  // -1 a cell centre, else the edge direction
    // Place along the run. The exit edge of one cell and the entry edge of the next lie on the
    // same border and share an index.
    int32_t index;
    float ground;
    // Lowest level the flight may have here: the ground plus a clearance or the height of what
    // stands on the cell.
    float own;
    float chord;
};

// The heights of a flight, smoothed by chords: a range of indexes with points
// inside is cut at the point that stands highest above the chord between its
// ends, and both halves are handled the same way. A small stack keeps the
// order of the halves without recursion.
void SmoothChords(std::vector<PATHPOINT>& points) {
    if (points.empty()) return;
    const int32_t last = points.back().index;
    std::vector<float> height(static_cast<size_t>(last) + 1, -std::numeric_limits<float>::infinity());
    std::vector<float> chord(height.size(), kNaN);
    // Points that share an index count as one, at the higher of their levels.
    for (const PATHPOINT& p : points)
        height[static_cast<size_t>(p.index)] = std::max(height[static_cast<size_t>(p.index)], p.own);
    struct RANGE {
        int32_t a, b;
    };
    std::vector<RANGE> stack{{0, last}};
    while (!stack.empty()) {
        const RANGE r = stack.back();
        stack.pop_back();
        // No point lies inside, so there is nothing to cut. The first and last index are never
        // inside a range and keep a NaN chord.
        if (r.b - r.a < 2) continue;
        const float ha = height[static_cast<size_t>(r.a)], hb = height[static_cast<size_t>(r.b)];
        int32_t split = -1;
        float most = -std::numeric_limits<float>::infinity();
        for (int32_t i = r.a + 1; i < r.b; ++i) {
            // Between height 1 at index 0 and height 3 at index 2 the chord at index 1 is 2. A
            // point there with its own height 0 is later flown at 2.
            const float c = ha + (hb - ha) * static_cast<float>(i - r.a) / static_cast<float>(r.b - r.a);
            // A narrower range overwrites this, so a point ends with the chord of the last range
            // it lay inside.
            chord[static_cast<size_t>(i)] = c;
            const float excess = height[static_cast<size_t>(i)] - c;
            // The first inner point is taken whatever its excess, so a range is cut even when all
            // its points lie below the chord. Both halves are shorter than the range, which is
            // what ends the loop.
            if (split < 0 || excess > most) {
                most = excess;
                split = i;
            }
        }
        stack.push_back({split, r.b});
        stack.push_back({r.a, split});
    }
    for (PATHPOINT& p : points)
        p.chord = chord[static_cast<size_t>(p.index)];
}

} // namespace

// Gives -1 when there is no straight heading, that is when both offsets are zero or both are not.
int32_t Move_Heading(int32_t dx, int32_t dz) {
    if (dx == 0 && dz < 0) return 0;
    if (dx == 0 && dz > 0) return 2;
    if (dz == 0 && dx < 0) return 1;
    if (dz == 0 && dx > 0) return 3;
    return -1;
}

// ------------------------------------------------------------- segments

MOVESEGMENT::MOVESEGMENT(ANIMEMOVEITEM* owner, BTLUNIT* unit, const ROUTESTEP& step, int32_t animeKind)
    : unit(unit), owner(owner), step(step), animeKind(animeKind) {
    // The path starts where the unit stands now, not where the route has it. A segment must
    // therefore be made only after the one before has brought the unit to its end.
    start = unit->GetPosition();
    end = CellPoint(step);
    GRIDSYS* grid = GridOf(owner->battle);
    startWorld = grid ? grid->GridToWorld3D(start, 0) : D3DXVECTOR3(start.x, start.level, start.z);
    endWorld = grid ? grid->GridToWorld3D(end, 0) : D3DXVECTOR3(end.x, end.level, end.z);
    unit->SetDirectionFromVector(endWorld - startWorld);
}

// Phase k runs from t[k - 1] to t[k], for k from 1 to 3. Other phases have no length.
float MOVESEGMENT::PhaseLength(int32_t phase) const {
    if (phase < 1 || phase > 3) return 0;
    return static_cast<float>(step.t[phase] - step.t[phase - 1]);
}

FloatTriple MOVESEGMENT::Lerp(const FloatTriple& a, const FloatTriple& b, float f) const {
    return {a.x + (b.x - a.x) * f, a.z + (b.z - a.z) * f, a.level + (b.level - a.level) * f};
}

// The unit moves only in phase 2; it waits at the start before that and at the end afterwards.
FloatTriple MOVESEGMENT::PointAt(int32_t phase, float fraction) {
    if (phase <= 1) return start;
    if (phase >= 3) return end;
    return Lerp(start, end, fraction);
}

void MOVESEGMENT::OnPhase(int32_t phase) {
    if (phase >= 1 && phase <= 3 && PhaseLength(phase) > 0)
        unit->PlayAnime(ANIMEID::FromKind(animeKind, phase - 1));
}

// Turns a time into a grade: 0 before the step, 1 to 3 for its phases, 4 once it is over. With t =
// {0, 0.2, 0.8, 1.0}, time 0.5 gives grade 2 and fraction 0.5. The caller drops the segment on
// grade 4.
int32_t MOVESEGMENT::Evaluate(double t, FloatTriple* out) {
    const double* T = step.t;
    const int32_t grade = t >= T[3] ? 4 : t >= T[2] ? 3 : t >= T[1] ? 2 : t >= T[0] ? 1 : 0;
    float fraction = 0;
    if (grade == 4) {
        fraction = 1;
    } else if (grade >= 1) {
        const double length = T[grade] - T[grade - 1];
        // A phase of no length is complete.
        fraction = length > 0 ? static_cast<float>(std::clamp((t - T[grade - 1]) / length, 0.0, 1.0)) : 1.0f;
    }
    AfterGrade(t);
    // OnPhase runs once for each change of grade, and a phase that a long frame jumps over gets no
    // call.
    if (grade != lastPhase) {
        lastPhase = grade;
        OnPhase(grade);
    }
    // Tested with >= and a flag of its own, so travel and landing each happen once and in this
    // order, even when one frame jumps past both.
    if (grade >= 2 && firstTravel) {
        firstTravel = false;
        OnTravel();
    }
    if (grade >= 3 && second) {
        second = false;
        OnLanding();
    }
    *out = PointAt(grade, fraction);
    // OnGround is asked on every travel frame of a unit with a sprite. When it answers false on a
    // terrain kind other than the last one noted, event entry 0 of the visual is erased, and not
    // again until the kind changes.
    if (grade == 2 && unit->HasSprite()) {
        GRIDSYS* grid = GridOf(owner->battle);
        GRIDCELL* cell = grid ? grid->GetCell(GRIDPOINT::FromFloats(*out)) : nullptr;
        const int32_t ground = cell ? cell->effective.terrainKind : 0;
        if (!OnGround(ground) && ground != lastGround) {
            lastGround = ground;
            if (ANIMATEOBJECT* visual = unit->GetVisual()) visual->eventMap.erase(0);
        }
    }
    return grade;
}

namespace {

class RUNSEGMENT : public MOVESEGMENT {
  public:
    using MOVESEGMENT::MOVESEGMENT;

  protected:
    // The level follows the ground under the unit instead of the straight line. PreparePath merges
    // a straight walk into one step, so the heights of the cells between exist only on the board.
    FloatTriple PointAt(int32_t phase, float fraction) override {
        FloatTriple p = MOVESEGMENT::PointAt(phase, fraction);
        if (phase == 2)
            if (GRIDSYS* grid = GridOf(owner->battle)) p.level = grid->LevelAt(p, true);
        return p;
    }
    void OnPhase(int32_t phase) override {
        if (phase == 2) unit->PlayAnime(ANIMEID::FromKind(ANIMEKIND_RUN, 0));
    }
    bool OnGround(int32_t kind) override { return StepSplash_AnimeEvent(unit, kind); }
};

class JUMPSEGMENT : public MOVESEGMENT {
  public:
    JUMPSEGMENT(ANIMEMOVEITEM* owner, BTLUNIT* unit, const ROUTESTEP& step)
        : MOVESEGMENT(owner, unit, step, ANIMEKIND_JUMP) {
        float heightUnit = 0;
        if (owner->battle && owner->battle->grid.GetBoardData())
            heightUnit = owner->battle->grid.GetBoardData()->GetCellSize()[1];
        // The rise grows with the level difference and is capped by the lift, which is divided by
        // the cell height to give levels. With a factor of 0.5 and a lift of 3 levels, a jump from
        // 0 to 2 peaks at 2 + min(1, 3) = 3.
        const float rise = Battle_Config(1, 0) * std::fabs(end.level - start.level);
        const float lift = heightUnit != 0 ? Battle_Config(0, 0) / heightUnit : 0.0f;
        apex = std::max(start.level, end.level) + std::min(rise, lift);
        length = Distance3(startWorld, endWorld);
        // The curve runs over the world distance but yields levels, so PointAt must feed it
        // fraction * length.
        curve.Solve(0, start.level, length, end.level, apex, false);
    }
    float apex;
    float length;
    CurveSolver curve;

  protected:
    FloatTriple PointAt(int32_t phase, float fraction) override {
        FloatTriple p = MOVESEGMENT::PointAt(phase, fraction);
        if (phase == 2) p.level = static_cast<float>(curve.Evaluate(fraction * length));
        return p;
    }
    void OnTravel() override { StepSplash(unit, nullptr, true); }
    void OnLanding() override { StepSplash(unit, nullptr, false); }
};

class FLYSEGMENT : public MOVESEGMENT {
  public:
    FLYSEGMENT(ANIMEMOVEITEM* owner, BTLUNIT* unit, const ROUTESTEP& step)
        : MOVESEGMENT(owner, unit, step, ANIMEKIND_FLY) {
        const D3DXVECTOR3 d = endWorld - startWorld;
        const int32_t heading = Battle_AngleToDir(std::atan2(d.z, d.x));
        // The edge by which the flight enters its target cell lies opposite to its heading.
        // PreparePath stored the level for that edge in playback.
        const int32_t slot = Battle_DirReverse(heading);
        GRIDSYS* grid = GridOf(owner->battle);
        if (grid && slot >= 0 && slot < 4 && !std::isnan(step.playback[slot])) {
            D3DXVECTOR3 midWorld((startWorld.x + endWorld.x) / 2, grid->LevelToHeight(step.playback[slot]),
                                 (startWorld.z + endWorld.z) / 2);
            const float a = Distance3(midWorld, startWorld), b = Distance3(endWorld, midWorld);
            if (a + b > 0) {
                mid = grid->WorldToGrid3D(midWorld, 0);
                mid.level = step.playback[slot];
                // Share of the way that lies before the middle point, so both legs are flown at
                // one speed. Legs of 1 and 3 give 0.25. Without an edge level split stays NaN and
                // PointAt flies a straight line.
                split = std::clamp(a / (a + b), 0.0f, 1.0f);
            }
        }
        owner->TakeHold();
    }
    FloatTriple mid{0, 0, 0};
    float split = kNaN;

  protected:
    FloatTriple PointAt(int32_t phase, float fraction) override {
        if (phase != 2 || std::isnan(split)) return MOVESEGMENT::PointAt(phase, fraction);
        if (fraction < split) return Lerp(start, mid, split > 0 ? fraction / split : 1.0f);
        return Lerp(mid, end, split < 1 ? (fraction - split) / (1 - split) : 1.0f);
    }
};

class WARPSEGMENT : public MOVESEGMENT {
  public:
    WARPSEGMENT(ANIMEMOVEITEM* owner, BTLUNIT* unit, const ROUTESTEP& step)
        : MOVESEGMENT(owner, unit, step, ANIMEKIND_WARP) {
        owner->TakeHold();
    }
    bool vanishPending = true;
    bool appearPending = true;

  protected:
    // Each effect starts 0.2 ahead of its moment, the vanishing before the travel phase and the
    // appearing before the landing. In a travel phase of 0.2 or less the second may start before
    // the unit is hidden.
    void AfterGrade(double t) override {
        if (vanishPending && t >= step.t[1] - 0.2) Vanish();
        if (appearPending && t >= step.t[2] - 0.2) Appear();
    }
    // AfterGrade has run earlier in the same call, so the effect is already out and the pending
    // flag keeps this from spawning a second one. The same holds for Appear in OnLanding.
    void OnTravel() override {
        Vanish();
        owner->Hide();
    }
    void OnLanding() override {
        Appear();
        StepSplash(unit, &endWorld, false);
        owner->Show();
    }

  private:
    void Spawn(const D3DXVECTOR3& at) {
        BATTLESYSTEM* battle = owner->battle;
        if (!battle) return;
        const RaceInfo* race = unit->GetRaceInfo();
        if (race && (race->flags & 4)) {
            const EFFECTPOINT point = EFFECTPOINT::At(at);
            Battle_SpawnEffect(battle, 88, &point, 0, nullptr);
            return;
        }
        // A column of three over the point.
        const int32_t ids[3] = {990002, 990001, 990000};
        for (int i = 0; i < 3; ++i) {
            // The three effects stand 0, 2 and 4 units above the point, in the order of the ids.
            const EFFECTPOINT point = EFFECTPOINT::At(at + D3DXVECTOR3(0, 2.0f * static_cast<float>(i), 0));
            Battle_SpawnEffect(battle, ids[i], &point, 0, nullptr);
        }
    }
    void Vanish() {
        if (!vanishPending) return;
        vanishPending = false;
        Spawn(startWorld);
    }
    void Appear() {
        if (!appearPending) return;
        appearPending = false;
        Spawn(endWorld);
    }
};

} // namespace

// ------------------------------------------------------------- kind 38

ANIMEMOVEITEM::ANIMEMOVEITEM(BTLOBJECT* unit, double start, const ROUTERESULT& plan)
    : ANIMEUNITITEM(ANIMEKIND_MOVE, start, start + plan.endTime, unit, 2), startPosition(plan.start),
      endPosition(plan.end), walkStart(plan.startTime), walkEnd(plan.lastStepEnd), total(plan.endTime),
      steps(plan.steps) {}

// Covers an item destroyed without End. After End this does nothing more, since Cleanup clears its
// flags.
ANIMEMOVEITEM::~ANIMEMOVEITEM() {
    Cleanup();
}

BTLUNIT* ANIMEMOVEITEM::Unit() const {
    return unit && unit->GetKind() == BTLOBJECT_UNIT ? static_cast<BTLUNIT*>(unit) : nullptr;
}

// Several segments of one route may ask for the hold; only the first request raises the count.
void ANIMEMOVEITEM::TakeHold() {
    if (holdTaken || !Unit()) return;
    holdTaken = true;
    Unit()->IncHoldCount();
}

// The flag matters for the saved alpha: a second call would store the 0 set here, and Show could
// not bring the unit back.
void ANIMEMOVEITEM::Hide() {
    if (hidden || !Unit()) return;
    hidden = true;
    savedAlpha = Unit()->GetAlpha();
    Unit()->SetAlpha(0);
}

void ANIMEMOVEITEM::Show() {
    if (!hidden || !Unit()) return;
    hidden = false;
    Unit()->SetAlpha(savedAlpha);
}

// Restores whatever an interrupted move left behind. The segment goes first because it points back
// to this item, and the flags are cleared even when there is no unit to restore.
void ANIMEMOVEITEM::Cleanup() {
    segment.reset();
    BTLUNIT* u = Unit();
    if (holdTaken) {
        holdTaken = false;
        if (u) u->DecHoldCount();
    }
    if (hidden) {
        hidden = false;
        if (u) u->SetAlpha(savedAlpha);
    }
}

bool ANIMEMOVEITEM::Begin(const ANIMECONTEXT& context) {
    battle = context.battle ? context.battle : Battle_Get();
    // A move without a unit or without a duration is not played: the unit goes straight to its end
    // position and the item reports that it is done.
    if (Unit() && end > StartTime()) {
        PreparePath();
        phase = 1;
        cursor = 0;
        return true;
    }
    Finish();
    return false;
}

// The position is set before the unit is released because it goes through Unit().
void ANIMEMOVEITEM::Finish() {
    if (BTLUNIT* u = Unit()) u->SetPosition(endPosition, BTLSNAP_CELL, false);
    ReleaseUnit();
    phase = 4;
}

// Phase 1 waits for the walk to start, 2 plays the steps, 3 waits for the total time, and any
// other value finishes. The loop lets phases without length pass within one call.
bool ANIMEMOVEITEM::Update(const ANIMECONTEXT& context) {
    const double local = context.Now() - begun;
    for (;;) {
        switch (phase) {
        case 1:
            if (local < walkStart) return true;
            phase = 2;
            continue;
        case 2: {
            // MakeSegment yields null for a kind it does not know, so the loop goes on to the next
            // step it can play.
            while (!segment && cursor < steps.size())
                segment = MakeSegment(steps[cursor++]);
            if (!segment) {
                phase = 3;
                continue;
            }
            FloatTriple at;
            // Step times count from the start of the walk, not from the start of the item.
            const int32_t grade = segment->Evaluate(local - walkStart, &at);
            if (grade >= 1) Unit()->SetPosition(at, BTLSNAP_CELL, false);
            // The next segment is made in the next call, after the unit has been set to this one's
            // end. A long frame is therefore caught up one segment per call.
            if (grade == 4) segment.reset();
            return true;
        }
        case 3:
            if (local < total) return true;
            phase = 4;
            continue;
        default:
            Finish();
            return false;
        }
    }
}

// Cleanup reaches the unit through Unit(), so it comes before the release.
void ANIMEMOVEITEM::End() {
    Cleanup();
    ReleaseUnit();
}

std::unique_ptr<MOVESEGMENT> ANIMEMOVEITEM::MakeSegment(const ROUTESTEP& step) {
    BTLUNIT* u = Unit();
    if (!u) return nullptr;
    switch (step.kind) {
    case MOVE_WALK:
        return std::make_unique<RUNSEGMENT>(this, u, step, ANIMEKIND_RUN);
    case MOVE_JUMP:
    case MOVE_JUMP2:
        return std::make_unique<JUMPSEGMENT>(this, u, step);
    case MOVE_FLY:
        return std::make_unique<FLYSEGMENT>(this, u, step);
    case MOVE_WARP:
        return std::make_unique<WARPSEGMENT>(this, u, step);
    default:
        return nullptr; // an unknown kind is skipped
    }
}

// Rewrites the steps in place: groups them by kind, sets the flight levels, cuts walks at their
// turns, then merges steps or shares out their time. It must be done before the first segment is
// made, because cursor counts through the new list.
void ANIMEMOVEITEM::PreparePath() {
    if (steps.empty()) return;
    BTLUNIT* u = Unit();
    GRIDSYS* grid = GridOf(battle);
    struct RUN {
        int32_t kind;
        GRIDPOINT before;
        std::vector<ROUTESTEP> steps;
    };
    const auto cellOf = [](const ROUTESTEP& s) { return GRIDPOINT{s.x, s.z, s.height}; };
    const auto heading = [](const GRIDPOINT& a, const ROUTESTEP& b) {
        return Move_Heading(b.x - a.x, b.z - a.z);
    };

    // Runs of one move kind.
    std::vector<RUN> runs;
    // Each run needs the cell it starts from, as the heading of its first step is measured from
    // there.
    GRIDPOINT before = u ? u->GetCell() : GRIDPOINT{steps.front().x, steps.front().z, 0};
    for (const ROUTESTEP& s : steps) {
        if (runs.empty() || runs.back().kind != s.kind) {
            runs.push_back({s.kind, before, {}});
        }
        runs.back().steps.push_back(s);
        before = cellOf(s);
    }

    // Flights: heights over the ground and the units below, smoothed by chords.
    for (RUN& run : runs) {
        if (run.kind != MOVE_FLY || !grid) continue;
        std::vector<PATHPOINT> points;
        const auto add = [&](int32_t owner, int32_t slot, int32_t index, const GRIDPOINT& cell, float offX,
                             float offZ, float m) {
            const FloatTriple at{static_cast<float>(cell.x) + offX, static_cast<float>(cell.z) + offZ, 0};
            const float ground = grid->LevelAt(at, true);
            float above = m;
            // The moving unit is left out, or it would have to fly above itself.
            if (GRIDCELL* c = grid->GetCell(cell))
                for (BTLOBJECT* piece : c->units)
                    if (piece && piece != unit) above = std::max(above, piece->GetUpperLevel());
            points.push_back({owner, slot, index, ground, ground + above, kNaN});
        };
        float hx, hz;
        int32_t index = 0;
        // A run of two steps gets the indexes 0 and 1 for the starting cell, 1, 2 and 3 for the
        // first step and 3 and 4 for the second. The points of the starting cell have owner -1:
        // they shape the chords but are not written back.
        add(-1, -1, index, run.before, 0, 0, 1.0f);
        const int32_t first = heading(run.before, run.steps.front());
        HeadingStep(first, &hx, &hz);
        add(-1, first, ++index, run.before, hx * kEdge, hz * kEdge, 0);
        GRIDPOINT prev = run.before;
        for (size_t j = 0; j < run.steps.size(); ++j) {
            const ROUTESTEP& s = run.steps[j];
            const GRIDPOINT cell = cellOf(s);
            const int32_t back = Battle_DirReverse(heading(prev, s));
            HeadingStep(back, &hx, &hz);
            add(static_cast<int32_t>(j), back, index, cell, hx * kEdge, hz * kEdge, 0);
            const bool more = j + 1 < run.steps.size();
            // A cell centre is passed one level above the ground, except the last, where the
            // flight comes down.
            add(static_cast<int32_t>(j), -1, ++index, cell, 0, 0, more ? 1.0f : 0.0f);
            if (more) {
                const int32_t next = heading(cell, run.steps[j + 1]);
                HeadingStep(next, &hx, &hz);
                add(static_cast<int32_t>(j), next, ++index, cell, hx * kEdge, hz * kEdge, 0);
            }
            prev = cell;
        }
        SmoothChords(points);
        for (const PATHPOINT& p : points) {
            if (p.owner < 0) continue;
            // The chord can only raise a point, so the flight stays above the ground and the units
            // it was measured against. The two ends have no chord and keep their own level.
            const float flight = std::isnan(p.chord) ? p.own : std::max(p.own, p.chord);
            ROUTESTEP& s = run.steps[static_cast<size_t>(p.owner)];
            if (p.slot < 0)
                s.height = flight;
            else if (p.slot < 4)
                s.playback[p.slot] = flight;
        }
    }

    // Walks are cut where their heading turns.
    std::vector<RUN> cut;
    for (RUN& run : runs) {
        if (run.kind != MOVE_WALK || run.steps.size() < 2) {
            cut.push_back(std::move(run));
            continue;
        }
        GRIDPOINT prev = run.before;
        int32_t lastHeading = -1;
        for (size_t k = 0; k < run.steps.size(); ++k) {
            const ROUTESTEP& s = run.steps[k];
            const int32_t h = heading(prev, s);
            // The headings 3, 3, 2 make a run of two steps and a run of one. The new run starts
            // from the cell where the turn is made.
            if (k == 0 || h != lastHeading) cut.push_back({run.kind, prev, {}});
            cut.back().steps.push_back(s);
            lastHeading = h;
            prev = cellOf(s);
        }
    }

    steps.clear();
    for (RUN& run : cut) {
        std::vector<ROUTESTEP>& rs = run.steps;
        if ((run.kind == MOVE_WALK || run.kind == MOVE_WARP) && rs.size() > 1) {
            // One step over the whole run.
            ROUTESTEP merged = rs.front();
            // The merged step keeps the first step's t[0] and t[1] and takes t[2] and t[3] from
            // the last, so start and end phases are played once and everything between is travel.
            const ROUTESTEP& lastStep = rs.back();
            merged.x = lastStep.x;
            merged.z = lastStep.z;
            merged.height = lastStep.height;
            merged.t[2] = lastStep.t[2];
            merged.t[3] = lastStep.t[3];
            float length = 0;
            for (const ROUTESTEP& s : rs)
                length += s.extra;
            merged.extra = length;
            rs.assign(1, merged);
        } else if (run.kind == MOVE_FLY && rs.size() > 1) {
            // The travel time is shared by the distance each step flies.
            const double firstT0 = rs.front().t[0], lastT3 = rs.back().t[3];
            double running = rs.front().t[1];
            // Only the time between the first step's start phase and the last step's end phase is
            // shared out.
            double left = rs.back().t[2] - rs.front().t[1];
            std::vector<float> distances;
            FloatTriple from = FloatTriple::FromIntTriple(run.before);
            from.level = grid ? grid->CellHeight(run.before, true) : 0;
            for (const ROUTESTEP& s : rs) {
                const FloatTriple to = CellPoint(s);
                const int32_t slot =
                    Battle_DirReverse(Move_Heading(s.x - static_cast<int32_t>(std::lround(from.x)),
                                                   s.z - static_cast<int32_t>(std::lround(from.z))));
                float d = Distance3(from, to);
                // A step with an edge level is measured along both legs, the same bent path that
                // FLYSEGMENT flies.
                if (slot >= 0 && slot < 4 && !std::isnan(s.playback[slot])) {
                    const FloatTriple mid{(from.x + to.x) / 2, (from.z + to.z) / 2, s.playback[slot]};
                    d = Distance3(from, mid) + Distance3(mid, to);
                }
                // A distance that is not finite would spoil every share after it, so it counts as
                // 0.
                distances.push_back(std::isfinite(d) ? d : 0.0f);
                from = to;
            }
            float remaining = 0;
            for (float d : distances)
                remaining += d;
            for (size_t k = 0; k < rs.size(); ++k) {
                // Distances 1 and 3 over a time of 2 give shares of 0.5 and 1.5. The last step
                // takes all that is left, so rounding cannot shift the end of the flight.
                double share = left;
                if (k + 1 < rs.size()) {
                    // A step of no distance takes no share.
                    share = remaining > 0 ? std::clamp(distances[k] / remaining * left, 0.0, left) : 0.0;
                }
                // Steps inside the flight have no start or end phase, so the unit does not pause
                // between cells.
                rs[k].t[0] = rs[k].t[1] = running;
                rs[k].t[2] = rs[k].t[3] = running + share;
                running += share;
                left -= share;
                remaining -= distances[k];
            }
            // The loop has flattened the outer phases too; these two lines bring back the start
            // phase of the first step and the end phase of the last.
            rs.front().t[0] = firstT0;
            rs.back().t[3] = lastT3;
        }
        steps.insert(steps.end(), rs.begin(), rs.end());
    }
}

// ------------------------------------------------------------- kind 39

ANIMEBUMPITEM::ANIMEBUMPITEM(BTLOBJECT* unit, const BUMPSPEC& spec, double start, double end)
    : ANIMEUNITITEM(ANIMEKIND_BUMP, start, end, unit), spec(spec) {
    // The keys are built here already, so impactTime is set before the item begins. Begin builds
    // them again from where the unit stands by then.
    if (BuildKeys(Battle_Get())) Retime();
}

ANIMEBUMPITEM::~ANIMEBUMPITEM() {
    GiveHoldBack();
}

BTLUNIT* ANIMEBUMPITEM::Unit() const {
    return unit && unit->GetKind() == BTLOBJECT_UNIT ? static_cast<BTLUNIT*>(unit) : nullptr;
}

// Reached from Update, End and the destructor; the flag lets only the first of them lower the
// count.
void ANIMEBUMPITEM::GiveHoldBack() {
    if (!holdTaken) return;
    holdTaken = false;
    if (BTLUNIT* u = Unit()) u->DecHoldCount();
}

// Fills keys with raw times from 0 to 100, or further for a second arc; Retime must follow to turn
// them into battle time. On failure keys stay empty, which Update takes as nothing to play.
bool ANIMEBUMPITEM::BuildKeys(BATTLESYSTEM* battle) {
    keys.clear();
    positionMode = BTLSNAP_CELL;
    if (!unit || !battle) return false;
    GRIDSYS& grid = battle->grid;
    const FloatTriple at = unit->GetPosition();
    cell = unit->GetCell();
    groundHeight = grid.CellHeight(cell, true);
    GRIDCELL* gridCell = grid.GetCell(cell);
    const float boardValue = gridCell ? gridCell->effective.point.level : kNaN;
    const float ground = grid.LevelAt(at, true);

    switch (spec.motion) {
    case 2: { // lift
        const float target = ground + (spec.landingFlag ? Battle_Config(32, 0) : 0.0f);
        const CurveSolver arc(0, at.level, 100, target, ground + Battle_Config(30, 0), false);
        for (int32_t i = 0; i <= 100; ++i) {
            const float h = static_cast<float>(arc.Evaluate(i));
            // A key counts as on the ground up to 0.01 above it, and Update spawns dust only at
            // such keys.
            keys.push_back({static_cast<double>(i), {at.x, at.z, h}, 0, h <= ground + 0.01f});
        }
        return true;
    }
    case 4: { // drop
        // The drop ends on the highest of the ground below the unit, its cell's height and the
        // cell's board level, so it does not end below any of them.
        float landing = std::max(ground, groundHeight);
        if (gridCell) {
            landing = std::max(landing, boardValue);
            positionMode = BTLSNAP_BOARD;
        }
        for (int32_t i = 0; i <= 100; ++i) {
            const float h = LerpFloatByFloatTime(static_cast<float>(i), 0, 100, at.level, landing);
            keys.push_back({static_cast<double>(i), {at.x, at.z, h}, 0, i == 100});
        }
        return true;
    }
    case 3: { // knock
        const bool twoArcs = spec.kind > 2;
        const auto arcKeys = [&](const FloatTriple& from, const FloatTriple& to, float endLift, int32_t base,
                                 double timeBase, double timeScale) {
            const float startLevel = grid.LevelAt(from, true);
            const float endLevel = grid.LevelAt(to, true) + endLift;
            const float low = std::min(startLevel, endLevel);
            // From 5 down to 1 the first term is 3.8, so the start level wins and kTiny keeps the
            // top just above it. From 1 up to 5 the top is 5 - 2.8 = 2.2, and the rest of the rise
            // comes from the ground check below.
            const float top = std::max(endLevel + 0.7f * (startLevel - endLevel), startLevel + kTiny);
            CurveSolver arc(0, startLevel, 100, low, top, true);
            float margin = -0.01f;
            for (int32_t i = 0; i <= 100; ++i) {
                const float f = static_cast<float>(i) / 100;
                FloatTriple p{from.x + (to.x - from.x) * f, from.z + (to.z - from.z) * f, 0};
                const float g = grid.LevelAt(p, true);
                float h = static_cast<float>(arc.Evaluate(i));
                // Where the ground stands more than 0.01 above the arc, the unit is put on the
                // ground and a new, almost flat arc covers the rest of the way.
                if (g > h + 0.01f) {
                    // Rising ground: the arc starts again from here.
                    arc.Solve(i, g, 100, std::min(g, endLevel), g + kTiny, true);
                    h = g;
                    margin = kTiny;
                }
                const bool onGround = h <= g + margin;
                // The margin depends on the last key. In the air a unit must be 0.01 below the
                // ground to count as down, and once down it counts as such until it is more than
                // 0.01 above. This keeps the flag from flickering.
                if (margin != kTiny || onGround) margin = onGround ? 0.01f : -0.01f;
                p.level = h;
                keys.push_back({timeBase + i * timeScale, p, base + i, onGround});
            }
        };
        const FloatTriple firstEnd = twoArcs ? spec.intermediate : spec.landing;
        arcKeys(at, firstEnd, 0, 0, 0, 1);
        if (twoArcs) {
            // The second arc takes time in proportion to its length. Lengths 2 and 4 give a ratio
            // of 2, so its keys run from 100 to 300. Without a first length they all stand at 100.
            const double ratio = spec.arcLength[0] != 0 ? spec.arcLength[1] / spec.arcLength[0] : 0.0;
            // Numbering from 1000 marks the keys of the second arc; Retime looks for them.
            arcKeys(spec.intermediate, spec.landing, spec.landingFlag ? Battle_Config(36, 0) : 0.0f, 1000,
                    100, ratio);
        }
        return true;
    }
    default:
        return false;
    }
}

// Spreads the raw key times over the item's own span, keeping their proportions.
void ANIMEBUMPITEM::Retime() {
    if (keys.empty()) return;
    const double from = StartTime(), to = end;
    if (keys.size() == 1) {
        keys.push_back(keys.front());
        keys[0].time = from;
        keys[1].time = to;
    } else {
        const double first = keys.front().time, last = keys.back().time;
        for (BUMPKEY& key : keys)
            // Keys of no span all stand at the start.
            key.time = last > first ? LerpDouble(key.time, first, last, from, to) : from;
        // Without a span the last key alone moves to the end, so the item still lasts its full
        // time.
        if (!(last > first)) keys.back().time = to;
    }
    // The impact is at the end unless there is a second arc, whose first key then marks it. With
    // raw times up to 300 and an item from 0 to 3, that key at 100 gives an impact at 1.
    impactTime = to;
    if (keys.back().number > 999)
        for (const BUMPKEY& key : keys)
            if (key.number > 999) {
                impactTime = key.time;
                break;
            }
}

// Needs at least one key, which Update checks before calling. Times outside the keys get the first
// or last position.
FloatTriple ANIMEBUMPITEM::PositionAt(double now, bool* onGround) const {
    if (now <= keys.front().time) {
        *onGround = keys.front().onGround;
        return keys.front().position;
    }
    if (now >= keys.back().time) {
        *onGround = keys.back().onGround;
        return keys.back().position;
    }
    // Finds the first key later than now. The two checks above make sure that it exists and has a
    // key before it.
    const auto next = std::upper_bound(keys.begin(), keys.end(), now,
                                       [](double t, const BUMPKEY& key) { return t < key.time; });
    const BUMPKEY& b = *next;
    const BUMPKEY& a = *(next - 1);
    const double span = b.time - a.time;
    const float f = span > 0 ? static_cast<float>((now - a.time) / span) : 1.0f;
    *onGround = a.onGround;
    return {a.position.x + (b.position.x - a.position.x) * f,
            a.position.z + (b.position.z - a.position.z) * f,
            a.position.level + (b.position.level - a.position.level) * f};
}

bool ANIMEBUMPITEM::Begin(const ANIMECONTEXT& context) {
    if (!BuildKeys(context.battle ? context.battle : Battle_Get())) return false;
    Retime();
    // The flag keeps a second Begin from raising the count again.
    if (!holdTaken && Unit()) {
        holdTaken = true;
        Unit()->IncHoldCount();
    }
    return true;
}

bool ANIMEBUMPITEM::Update(const ANIMECONTEXT& context) {
    if (keys.empty()) return false;
    if (state == ANIMESTATE_RUNNING) {
        // The timer runs down in the air as well, so dust appears at once on touching down and
        // then at most every 0.02.
        dustTimer -= context.StepLength();
        bool onGround = false;
        const FloatTriple at = PositionAt(context.Now(), &onGround);
        unit->SetPosition(at, positionMode, false);
        if (onGround && dustTimer <= 0 && context.battle) {
            dustTimer = 0.02;
            const EFFECTPOINT point = EFFECTPOINT::On(unit);
            Battle_SpawnEffect(context.battle, 179, &point, 0, nullptr);
        }
        return true;
    }
    // Out of the running state the unit is set on the last key, so it ends exactly there however
    // the frames fell.
    unit->SetPosition(keys.back().position, positionMode, false);
    GiveHoldBack();
    return false;
}

void ANIMEBUMPITEM::End() {
    // The hold is given back through Unit(), so this comes before the release.
    GiveHoldBack();
    ReleaseUnit();
}
