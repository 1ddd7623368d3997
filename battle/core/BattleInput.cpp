/*
 * Answers the menus' questions about the player's orders from the battle's current control, and
 * keeps the panel mode between calls. The command queries go through CurrentInput, which yields
 * null unless an input control is in charge, and ReadCommand turns each record into a plain copy,
 * so callers do not hold the control's own records.
 */
#include "battle/core/BattleInput.h"

#include <algorithm>

#include "battle/core/Battle.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/InputControl.h"
#include "battle/core/UnitCommand.h"

namespace {

int32_t g_panelMode = 1;

INPUTCONTROL* CurrentInput() {
    BATTLESYSTEM* battle = Battle_Get();
    CONTROLSYSTEM* control = battle ? battle->GetControl() : nullptr;
    // The kind is compared before the cast because static_cast checks nothing at run time.
    return control && control->GetKind() == CONTROLKIND_INPUT ? static_cast<INPUTCONTROL*>(control) : nullptr;
}

RESERVEDCOMMAND ReadCommand(const UNITACTIONCTRL& record) {
    RESERVEDCOMMAND command;
    command.unitNumber = record.unitNumber;
    command.moveReserved = !record.route.cells.empty();
    command.moveFirst = record.MoveFirst();
    // Copies the skill pointers in their planned order, not the skills themselves.
    for (const PLANNEDACTION& action : record.action.actions)
        command.actions.push_back(action.parameter);
    return command;
}

} // namespace

int32_t Battle_GetPanelMode() {
    return g_panelMode;
}

int32_t Battle_SetPanelMode(int32_t mode) {
    // Stored even when no battle is running; then there is no panel to tell.
    g_panelMode = mode;
    // The panel takes no input while the camp windows own it.
    if (BATTLESYSTEM* battle = Battle_Get()) battle->panel.SetInputEnabled(mode != 0);
    return g_panelMode;
}

void Battle_InputReset() {
    g_panelMode = 1;
}

bool Battle_InputSetTarget(std::vector<RESERVEDCOMMAND>* list) {
    list->clear();
    INPUTCONTROL* input = CurrentInput();
    if (!input) return false;
    for (const UNITACTIONCTRL* record : input->listed)
        if (record) list->push_back(ReadCommand(*record));
    return true;
}

bool Battle_InputEntering(RESERVEDCOMMAND* out) {
    const INPUTCONTROL* input = CurrentInput();
    if (!input || !input->current) return false;
    const auto& listed = input->listed;
    // A current record that is already listed is reported by Battle_InputSetTarget, so returning
    // it here would show it twice.
    if (std::find(listed.begin(), listed.end(), input->current) != listed.end()) return false;
    if (out) *out = ReadCommand(*input->current);
    return true;
}

void Battle_ShowUnitRange(int32_t unitNumber) {
    if (INPUTCONTROL* input = CurrentInput()) input->ShowUnitRange(unitNumber);
}
