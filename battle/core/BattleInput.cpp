#include "battle/core/BattleInput.h"

#include <algorithm>

#include "battle/core/Battle.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Controls.h"
#include "battle/core/UnitCommand.h"

namespace {

INPUTREQUESTS g_requests;
int32_t g_panelMode = 1;

INPUTCONTROL* CurrentInput() {
    BATTLESYSTEM* battle = Battle_Get();
    CONTROLSYSTEM* control = battle ? battle->GetControl() : nullptr;
    return control && control->GetKind() == CONTROLKIND_INPUT ? static_cast<INPUTCONTROL*>(control) : nullptr;
}

RESERVEDCOMMAND ReadCommand(const UNITCTRL& record) {
    RESERVEDCOMMAND command;
    command.unitNumber = record.unitNumber;
    command.moveReserved = !record.route.cells.empty();
    if (const auto* own = dynamic_cast<const UNITACTIONCTRL*>(&record)) command.moveFirst = own->moveFirst;
    for (const PLANNEDACTION& action : record.action.actions)
        command.actions.push_back(action.parameter);
    return command;
}

} // namespace

int32_t Battle_GetPanelMode() {
    return g_panelMode;
}

void Battle_SetPanelMode(int32_t mode) {
    g_panelMode = mode;
}

INPUTREQUESTS& Battle_InputRequests() {
    return g_requests;
}

void Battle_InputReset() {
    g_requests = INPUTREQUESTS{};
    g_panelMode = 1;
}

void Battle_InputRefresh() {
    ++g_requests.refreshes;
}

void Battle_InputBack(int32_t unitNumber) {
    g_requests.step = INPUTSTEP_DESTINATION;
    g_requests.unitNumber = unitNumber;
}

void Battle_InputSelect(int32_t skillId, const SkillData* skill) {
    g_requests.step = INPUTSTEP_TARGET;
    g_requests.skillId = skillId;
    g_requests.skill = skill;
}

void Battle_InputConfirm() {
    ++g_requests.confirms;
}

void Battle_InputCancel() {
    g_requests.step = INPUTSTEP_NONE;
    g_requests.skillId = 0;
    g_requests.skill = nullptr;
    ++g_requests.cancels;
}

bool Battle_InputCommit(int32_t count) {
    INPUTCONTROL* input = CurrentInput();
    if (!input) return false;
    ++g_requests.commits;
    return input->Commit(count);
}

bool Battle_InputSetTarget(std::vector<RESERVEDCOMMAND>* list) {
    list->clear();
    INPUTCONTROL* input = CurrentInput();
    if (!input) return false;
    for (const UNITCTRL* record : input->listed)
        if (record) list->push_back(ReadCommand(*record));
    return true;
}

bool Battle_InputEntering(RESERVEDCOMMAND* out) {
    const INPUTCONTROL* input = CurrentInput();
    if (!input || !input->entering) return false;
    const auto& listed = input->listed;
    if (std::find(listed.begin(), listed.end(), input->entering) != listed.end()) return false;
    if (out) *out = ReadCommand(*input->entering);
    return true;
}

void Battle_ShowUnitRange(int32_t unitNumber) {
    g_requests.rangeUnit = unitNumber;
}
