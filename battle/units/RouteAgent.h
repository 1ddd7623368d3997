// What the route search and the move planner ask of a piece that moves.
#pragma once

#include "battle/core/AnimeId.h"
#include "battle/core/BattleTypes.h"

class ROUTEAGENT {
  public:
    virtual ~ROUTEAGENT() = default;
    virtual bool IsAgent() const { return true; }
    // The second argument is the caller's context; a unit ignores it.
    virtual bool CanStopAt(const GRIDPOINT& cell, int context) = 0;
    virtual bool CanEnter(const GRIDPOINT& cell, int context) = 0;
    virtual FloatTriple GetAgentPosition() const = 0;
    virtual GRIDPOINT GetAgentCell() const = 0;
    // Seconds of the anime on the piece's visual; 0 without one.
    virtual double GetAnimeLengthOf(const ANIMEID& anime) = 0;
    virtual float GetWalkTime() const = 0;
    // Seconds for a jump or a flight over a height difference.
    virtual float GetJumpTime(float heightDifference) const = 0;
    virtual float GetFlyTime(float heightDifference) const = 0;
};
