// What the battle's components (grid, registry, camera shakes) need of the
// battle object that owns them. The battle object implements it; tests fake it.
#pragma once

#include <cstdint>

#include "battle/core/BattleRecords.h"

class BATTLESYSTEM;

// Kinds of the battle's controls.
enum CONTROLKIND : int32_t {
    CONTROLKIND_PLAIN = 0,
    CONTROLKIND_OPENING = 1,
    CONTROLKIND_MAIN = 2,
    CONTROLKIND_INPUT = 3,
    CONTROLKIND_ACTION = 4,
    CONTROLKIND_SCRIPT = 5,
};

class BATTLEHOST {
  public:
    virtual ~BATTLEHOST() = default;

    // The battle object itself, handed on to the rules layer's factories.
    virtual BATTLESYSTEM* GetBattleSystem() = 0;
    // Units moved between cells: the next frame spreads units sharing a cell.
    virtual void SetSpreadLayoutDirty() = 0;
    // The kind of the current control (CONTROLKIND).
    virtual int32_t GetControlKind() const = 0;
    // A camera shake of this amplitude for the next drawn frame; several in
    // one frame combine by their largest.
    virtual void SetCameraShake(float amplitude) = 0;
    // The field's map record, or the default one before a field is loaded.
    virtual const Battle::BTMAP_RECORD* GetMapInfo() const = 0;
};
