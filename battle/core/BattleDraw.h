// Drawing one battle frame: the fixed device states around the frame, the
// camera with its shake, the field model's four passes that the battle
// objects join through the draw channels, the overlay and 2D passes, the
// effect layers, and units that share a cell spread apart for the eye.
// BATTLESYSTEM::Draw and its pass functions live in BattleDraw.cpp.
#pragma once

#include <cstdint>

#include "battle/core/BattleTypes.h"
#include "platform/d3d9/types.h"
#include "platform/d3dx9/math.h"

class BATTLESYSTEM;

// The field model's call between its draw groups: runs the battle's pass of
// that type; without a battle it lets the model go on. 0 stops the model.
int Battle_FieldDrawCallback(int type, int reflecting, void* battle);

// The field's shadow bias as the device's depth bias (float bits; 0 for 0),
// for overlays drawn on the ground.
DWORD Battle_ShadowDepthBias(float bias);

// One element of a spread layout: a unit sharing its cell with others.
class BTLUNIT;
struct SPREADELEMENT {
    BTLUNIT* unit;
    FloatTriple position; // as the unit reports it
    D3DXVECTOR3 candidate[2];
    D3DXVECTOR3 flat; // (column, level, row)
    bool takesPart;   // near the centre but not on it
};

// The last shake vector and the spreading's tie counter, kept across frames
// and battles; the tests put them back.
struct BATTLEDRAWMEMORY {
    D3DXVECTOR3 lastShake{0, 0, 0};
    uint32_t spreadTies = 0;
};
BATTLEDRAWMEMORY& Battle_DrawMemory();
