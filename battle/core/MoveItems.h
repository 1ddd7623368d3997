// The timeline items that move a unit over the board. Kind 38 plays a
// planned route: the steps become straight walks, jump arcs, smoothed flights
// and warps, each a segment with its own animation, facing, footsteps and
// effects. Kind 39 is a scripted flight of a unit that is knocked, lifted or
// dropped, played from a list of timed keys.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "battle/core/BattleTypes.h"
#include "battle/core/MovePlan.h"
#include "battle/core/Timeline.h"
#include "engine/core/CurveSolver.h"
#include "platform/d3dx9/math.h"

class BTLUNIT;
class ANIMEMOVEITEM;

// One planned cell of a route: its flight heights per direction are the
// step's playback values.
using ROUTESTEP = MOVEPLANSTEP;

// The heading of a cell step: 0 toward -z, 1 toward -x, 2 toward +z, 3
// toward +x; -1 for a diagonal or no step.
int32_t Move_Heading(int32_t dx, int32_t dz);

// One step of the route while it is walked.
class MOVESEGMENT {
  public:
    MOVESEGMENT(ANIMEMOVEITEM* owner, BTLUNIT* unit, const ROUTESTEP& step, int32_t animeKind);
    virtual ~MOVESEGMENT() = default;

    // The grade 0-4 at t (seconds from the walk start) and the position.
    int32_t Evaluate(double t, FloatTriple* out);

    BTLUNIT* unit;
    FloatTriple start;
    FloatTriple end;
    D3DXVECTOR3 startWorld;
    D3DXVECTOR3 endWorld;
    ANIMEMOVEITEM* owner;
    ROUTESTEP step;
    int32_t animeKind;
    int32_t lastPhase = 4;
    bool firstTravel = true;
    bool second = true;
    int32_t lastGround = 0;

  protected:
    virtual FloatTriple PointAt(int32_t phase, float fraction);
    virtual void OnPhase(int32_t phase);
    virtual void AfterGrade(double) {}
    virtual void OnTravel() {}
    virtual void OnLanding() {}
    // True when the event took the ground kind.
    virtual bool OnGround(int32_t) { return false; }
    FloatTriple Lerp(const FloatTriple& a, const FloatTriple& b, float f) const;
    float PhaseLength(int32_t phase) const;
};

// Kind 38.
class ANIMEMOVEITEM : public ANIMEUNITITEM {
  public:
    ANIMEMOVEITEM(BTLOBJECT* unit, double start, const ROUTERESULT& plan);
    ~ANIMEMOVEITEM() override;

    bool Begin(const ANIMECONTEXT& context) override;
    bool Update(const ANIMECONTEXT& context) override;
    void End() override;

    // The path preparation; public for the tests of its steps.
    void PreparePath();
    // The unit's hold, taken once per item.
    void TakeHold();
    // Hides the unit once (its alpha saved) and shows it again.
    void Hide();
    void Show();

    int32_t phase = 0;
    FloatTriple startPosition;
    FloatTriple endPosition;
    double walkStart;
    double walkEnd;
    double total;
    std::vector<ROUTESTEP> steps;
    size_t cursor = 0;
    std::unique_ptr<MOVESEGMENT> segment;
    bool holdTaken = false;
    bool hidden = false;
    float savedAlpha = 1.0f;
    BATTLESYSTEM* battle = nullptr;

  private:
    BTLUNIT* Unit() const;
    void Finish();
    void Cleanup();
    std::unique_ptr<MOVESEGMENT> MakeSegment(const ROUTESTEP& step);
};

// What a bump flies: motion 2 lift, 3 knock, 4 drop; a kind above 2 asks the
// knock for a second arc through the intermediate point.
struct BUMPSPEC {
    int32_t kind = 0;
    int32_t motion = 0;
    FloatTriple landing{0, 0, 0};      // the final board position
    FloatTriple intermediate{0, 0, 0}; // the end of the first arc
    float arcLength[2] = {1, 0};
    bool landingFlag = false;
};

struct BUMPKEY {
    double time;
    FloatTriple position;
    int32_t number; // 1000 and above: the second arc
    bool onGround;
};

// Kind 39.
class ANIMEBUMPITEM : public ANIMEUNITITEM {
  public:
    ANIMEBUMPITEM(BTLOBJECT* unit, const BUMPSPEC& spec, double start, double end);
    ~ANIMEBUMPITEM() override;

    bool Begin(const ANIMECONTEXT& context) override;
    bool Update(const ANIMECONTEXT& context) override;
    void End() override;

    // False when the motion is unknown.
    bool BuildKeys(BATTLESYSTEM* battle);
    void Retime();
    // The key position at `now`, and whether it is on the ground.
    FloatTriple PositionAt(double now, bool* onGround) const;

    BUMPSPEC spec;
    GRIDPOINT cell{-1, -1, 0};
    float groundHeight = 0;
    double impactTime = 0;
    bool holdTaken = false;
    int32_t positionMode = 2;
    double dustTimer = 0;
    std::vector<BUMPKEY> keys;

  private:
    BTLUNIT* Unit() const;
    void GiveHoldBack();
};
