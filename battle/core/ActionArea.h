// Where an action really lands. A straight shot is traced from the actor's
// launch point over the board's cells and stops at a rise; it passes through
// the units and objects in its way and records them. An arcing throw tries
// six ever higher arcs until one clears what stands between. ChooseAim turns
// that into the cells the action covers, the point it aims at and the ground
// point where a shot comes down.
//
// Heights here are levels; points are board positions (column, row, level)
// unless named world points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "battle/core/BattleTypes.h"
#include "platform/d3dx9/math.h"

class BATTLESYSTEM;
class BTLOBJECT;
class BTLUNIT;
class GRIDCELL;
class UNITCTRL;
struct ActionInfo;
struct PLANNEDACTION;
struct SkillData;

// A segment to sample: every `step` cells from start to end.
struct SEGMENTQUERY {
    SEGMENTQUERY() = default;
    SEGMENTQUERY(BATTLESYSTEM* battle, const FloatTriple& start, const FloatTriple& end, bool ignoreStart,
                 bool ignoreEnd, bool collect) {
        Set(battle, start, end, ignoreStart, ignoreEnd, collect);
    }
    // Step 0.25; the units on the start and end cells join the ignore list
    // when asked.
    void Set(BATTLESYSTEM* battle, const FloatTriple& start, const FloatTriple& end, bool ignoreStart,
             bool ignoreEnd, bool collect);

    FloatTriple start{0, 0, 0};
    FloatTriple end{0, 0, 0};
    float step = 0.25f;
    bool collectUnits = false;
    std::vector<const BTLOBJECT*> ignore;
};

// One sample along a segment.
struct SEGMENTSAMPLE {
    FloatTriple point;  // level: the ground with raising objects
    float objectBottom; // of the raising object; the point's level without one
    float objectTop;
    float unitBottom; // the object's top without a unit
    float unitTop;    // + the shot's margin
    float clearance;  // the highest level what stands here reaches
    float fraction;
    float distance;
    int32_t manhattan; // cells from the start cell
    BTLOBJECT* raising;
    BTLUNIT* unit;         // a live unit on this very cell, not ignored
    BTLOBJECT* firstPiece; // the cell's first piece, ignored ones included
    GRIDCELL* cell;
    bool blocking; // terrain bit 0, or no cell
    // Read once per sample for the trajectory's tries: the rounded cell.
    GRIDPOINT at;
};

// One sample along a ray (the shot items' path).
struct PATHSAMPLE {
    float fraction;
    BTLUNIT* unit;
    FloatTriple point; // on the straight line
    float rise;        // how far ground or unit stands above the line
    float ground;
    float unitBottom; // NaN without a unit
    float unitTop;
};

// A sample the shot meets: before (-1), on (0) or beyond (1) the target cell,
// and the shot's level there.
struct AREAHIT {
    SEGMENTSAMPLE sample;
    int32_t side;
    float level;
};

// What the trajectory check reads of an action.
struct ACTIONQUERY {
    const ActionInfo* info = nullptr;
    const SkillData* skill = nullptr;
    FloatTriple launch{0, 0, 0};
    D3DXVECTOR3 launchWorld{0, 0, 0};
    FloatTriple target{0, 0, 0};
    float targetDistance = 0; // horizontal, launch to target
    float endDistance = 0;    // horizontal, launch to the end of the trace
    float ratio = 0;          // end / target
};

// A live unit as one trace sees it: read once, on the first sample that asks.
struct UNITSPOT {
    BTLUNIT* unit;
    float x;
    float z;
    float size;
};

// The battle's borrowed working lists; one computation at a time.
struct ACTIONAREAWORK {
    SEGMENTQUERY query;
    // The last trace's samples; past the first `samplesRead` (where every
    // try had ended) they hold their places alone.
    std::vector<SEGMENTSAMPLE> samples;
    size_t samplesRead = 0;
    std::vector<AREAHIT> hits;
    std::vector<const BTLOBJECT*> ignoreSorted;
    std::vector<BTLUNIT*> liveUnits;
    std::vector<UNITSPOT> unitSpots;
};

// The skill fields the area reads (through the rules layer's readers).
uint32_t Skill_Flags(const SkillData* skill);
int32_t Skill_Type(const SkillData* skill);

// Samples of a segment on the battle's grid (at least 4).
void Battle_CellsAlongSegment(BATTLESYSTEM* battle, std::vector<SEGMENTSAMPLE>* out,
                              const SEGMENTQUERY& query);
void CellsAlongPath(BATTLESYSTEM* battle, std::vector<PATHSAMPLE>* out, const FloatTriple& start,
                    const FloatTriple& toward, const FloatTriple& end, float step, bool collect,
                    const std::vector<const BTLOBJECT*>* ignore);
// True when it recorded at least one hit.
bool TrajectoryCheck(const std::vector<SEGMENTSAMPLE>& samples, std::vector<AREAHIT>* out,
                     const ACTIONQUERY& query, float apex, bool curve, bool blockingStops);
// The points an action reaches and what it meets; `direction` the world
// direction of the shot (NaN when there is none). Always true.
bool ComputeActionArea(BATTLESYSTEM* battle, BTLUNIT* actor, const ActionInfo* info, const SkillData* skill,
                       const GRIDPOINT& actorCell, const GRIDPOINT& targetCell,
                       std::vector<FloatTriple>* points, std::vector<AREAHIT>* hits, D3DXVECTOR3* direction);
// The covered cells, the ground point (world; NaN x for none) and the chosen
// point (x, level, z). False when the rules layer does not know the skill.
bool ChooseAim(BATTLESYSTEM* battle, BTLUNIT* actor, UNITCTRL* record, PLANNEDACTION* action,
               const GRIDPOINT& targetCell, D3DXVECTOR3* ground, std::vector<GRIDPOINT>* cells,
               float chosen[3]);
