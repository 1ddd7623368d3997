// The items that play an action's cast or shot on the acting unit: the anime,
// then at the anime's first blow marker the action's effect instances, the
// camera turned to them and (for arcing shots) a sound. Kind 33 casts and 34
// launches are timed by the effect record; kinds 35 (arcing shot), 36 (a
// spread of shots) and 37 (a single shot) fly from the launch point to each
// target and are timed by the distance.
//
// Path points are board positions (column, row, level); effect points are
// world points.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/core/AnimeId.h"
#include "battle/core/BattleTypes.h"
#include "battle/core/EffectPoint.h"
#include "battle/core/Timeline.h"

class BATTLESYSTEM;
struct PATHSAMPLE;
class BTLEFFECT;
class BTLUNIT;
struct ActionInfo;
struct SKILLTIMING;
namespace Battle {
struct BTEFFECT_RECORD;
}

enum SHOTITEM_KIND : int32_t {
    ANIMEKIND_SHOT_CAST = 33,
    ANIMEKIND_SHOT_LAUNCH = 34,
    ANIMEKIND_SHOT_ARC = 35,
    ANIMEKIND_SHOT_SPREAD = 36,
    ANIMEKIND_SHOT_SINGLE = 37,
};

enum SHOTSTATE : int32_t {
    SHOTSTATE_IDLE = 0,
    SHOTSTATE_ARMED = 1,
    SHOTSTATE_STARTED = 2,
    SHOTSTATE_DONE = 3,
};

// More repeats than this would start thousands of effect instances.
constexpr int32_t SHOT_MAX_REPEATS = 32;

// The shot of one target: where it flies from and to, the point its path
// passes (the arc's top, or the target), and when it hits.
struct SHOTPATH {
    FloatTriple launch{0, 0, 0};
    FloatTriple aim{0, 0, 0};      // the target point, lowered under a high target
    D3DXVECTOR3 nearest{0, 0, 0};  // the way's point nearest the target
    D3DXVECTOR3 arcPoint{0, 0, 0}; // the middle of the way raised by the arc height
    float arcHeight = 0;           // world height over the middle of the way
    double hitTime = 0;
};

// The arc height over a sampled way: the largest rise (cells holding a
// target aside) at fraction f of the way needs rise / (2 min(f, 1 - f)); of
// equal rises the one nearer an end decides. `minimum` without a rise.
float ShotArcHeight(const std::vector<PATHSAMPLE>& samples, const std::vector<GRIDPOINT>& targetCells,
                    float levelHeight, float minimum);

class ANIMESHOTITEM : public ANIMEPLAYITEM {
  public:
    ANIMESHOTITEM(int32_t kind, BATTLESYSTEM* battle, BTLUNIT* unit, const std::vector<EFFECTPOINT>& targets,
                  SKILLTIMING* timing, const ActionInfo* action, double start, int32_t option = 0);

    // The item kind of an action kind; 0 for kinds that lay no shot.
    static int32_t KindOfAction(int32_t actionKind);

    void Shift(double dt) override;
    bool Begin(const ANIMECONTEXT& context) override;
    bool Update(const ANIMECONTEXT& context) override;
    bool Play(bool timed) override;

    // The largest rise of the straight way from launch to target over what
    // stands between (targets' cells aside) as an arc height; `minimum` when
    // nothing stands higher than the line. Public for the tests.
    float ArcHeight(const FloatTriple& launch, const FloatTriple& target, float minimum) const;
    // The point of the way from launch to end nearest the point.
    static FloatTriple NearestOnPath(const FloatTriple& launch, const FloatTriple& end,
                                     const FloatTriple& point);

    BATTLESYSTEM* battle;
    BTLUNIT* actor;
    const ActionInfo* action;
    const Battle::BTEFFECT_RECORD* record;
    EFFECTPOINT source;
    std::vector<EFFECTPOINT> targets;
    SKILLTIMING* timing;
    int32_t shotState = SHOTSTATE_IDLE;
    double effectTime = 0;
    double effectEnd = 0;
    int32_t repeats = 1;
    int32_t soundNumber = -1;
    bool arc = false;
    float launchRaise = 0; // world height added to the launch point (kind 36)
    ANIMEID anime;
    std::vector<SHOTPATH> paths; // one per target (kinds 35-37)
    // Effect instances started, for the tests.
    int32_t started = 0;

  private:
    void PreparePaths(double* length);
    void FireEffects(double now);
    // Builds, aims and starts one instance at the targets; false when it failed.
    bool Launch(const std::vector<const EFFECTPOINT*>& at, int32_t repeat, double value);
    D3DXVECTOR3 UnitLaunchWorld() const;
};
