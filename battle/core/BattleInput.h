// What the battle menus of the rules layer read of the input control (its
// reserved commands and the one being entered), the battle panel's mode (0
// while camp windows own the input, 1 after) and the movement range shown for
// a unit the player does not control. The menus drive the input control
// through the Battle_Input* entries of InputControl.h.
#pragma once

#include <cstdint>
#include <vector>

struct SkillData;

// One reserved command of the input control's list.
struct RESERVEDCOMMAND {
    int32_t unitNumber = 0;
    bool moveReserved = false; // a route is reserved
    bool moveFirst = false;    // the move comes before the actions
    std::vector<const SkillData*> actions;
};

int32_t Battle_GetPanelMode();
// Stores the panel mode (0 while the camp windows own the input in battle);
// the mode now stored.
int32_t Battle_SetPanelMode(int32_t mode);

// The panel back to mode 1. At battle start and end.
void Battle_InputReset();

// The input control's reserved commands; false, with the list emptied,
// without an input control.
bool Battle_InputSetTarget(std::vector<RESERVEDCOMMAND>* list);
// The command being entered when it is not among the reserved ones: true
// with it in out; false without one or without an input control.
bool Battle_InputEntering(RESERVEDCOMMAND* out);

// The movement range of a unit shown on the board (0 hides it).
void Battle_ShowUnitRange(int32_t unitNumber);
