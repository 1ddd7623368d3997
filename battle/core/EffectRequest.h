// What the battle hands the visual effects to launch one effect: the launch
// record that the effect dispatcher reads. The effects read exactly these
// fields, so they live apart from the battle's effect object that fills them.
// The points it is built from are EFFECTPOINTs (battle/core/EffectPoint.h).
//
// The lists of the record point into arrays its holder owns: per point the
// board piece (null where the point is not a unit) and the world point.
#pragma once

#include <cstdint>

#include "battle/core/EffectPoint.h"
#include "platform/d3dx9/math.h"

class BTLOBJECT;

// The launch record. Its questions take a unit number and answer for that
// unit of the current battle; this base answers false, null or 0 to all of
// them and its Destroy does nothing.
struct EFFECTREQUEST {
    EFFECTREQUEST() = default;
    virtual ~EFFECTREQUEST() = default;
    EFFECTREQUEST(const EFFECTREQUEST&) = default;
    EFFECTREQUEST& operator=(const EFFECTREQUEST&) = default;

    // Deletes the object that holds the request.
    virtual void Destroy();
    virtual bool HasUnit(int32_t unit);
    // The unit's middle point into out, and out; an unknown unit gives NaNs
    // and null.
    virtual D3DXVECTOR3* UnitCentre(int32_t unit, D3DXVECTOR3* out);
    // The unit's point at its upper reference height; the same failure.
    virtual D3DXVECTOR3* UnitTop(int32_t unit, D3DXVECTOR3* out);
    // The unit's facing as a board step (column, row, level); an unknown
    // unit gives null and leaves out as it was.
    virtual D3DXVECTOR3* UnitFacing(int32_t unit, D3DXVECTOR3* out);
    virtual float UnitSize(int32_t unit);
    virtual float UnitHeight(int32_t unit);
    // Code 1 ends the holder at its first step without a pending sound.
    virtual int32_t Notify(int32_t code, int32_t a, int32_t b, int32_t c);

    int32_t effectNumber = 0; // 1-201; 0 = no effect
    float scale = 0;          // rolled per request; effects take it as their size
    int32_t variant = -1;     // -1 when the record leaves it unset
    D3DXVECTOR3 direction{0, 0, 0};
    // A duration in seconds, or for records that take the caller's value its
    // 32 bits (a unit, or an amount that some effects read as an integer).
    union {
        float timeValue = 0;
        int32_t timeAmount;
    };
    uint32_t sourceCount = 0;
    BTLOBJECT* const* sourceUnits = nullptr;
    const D3DXVECTOR3* sourcePoints = nullptr;
    uint32_t targetCount = 0;
    BTLOBJECT* const* targetUnits = nullptr;
    const D3DXVECTOR3* targetPoints = nullptr;
    // The extra points: one per target for effects that attach to a point
    // of the target unit, or a single (0, 0, 0) when the holder has none.
    uint32_t attachCount = 0;
    const D3DXVECTOR3* attachPoints = nullptr;
};
