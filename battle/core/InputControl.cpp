/*
 * Turns player commands into order records through a state machine: inputState decides how a cell,
 * object or direction command is read, and accepted steps lead from unit choice to the command
 * menu, out to destination and facing or to a target, and back to the menu. The order being edited
 * is `current`, accepted ones sit in `listed`; a record found in `listed` belongs to the list,
 * otherwise to `current`, and the release methods depend on that. Moves are previewed on the real
 * units, so snapshots are pushed before a step and restored newest first. Commit puts the board
 * back to Begin's snapshot before the director builds the sequence.
 */
#include "battle/core/InputControl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <new>

#include "battle/core/Battle.h"
#include "battle/core/BattleInput.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Direction.h"
#include "battle/core/PlannedAction.h"
#include "engine/app/Cursor.h"

namespace {

// Prefilled before asking for a cell's colour, to tell "no colour given" from a real answer. Its
// top byte is 0, so it has to be tested before the top-byte check in SetRangePanels.
constexpr DWORD kNoColour = 0xFFFFFF;
// Units standing on a cell, alive or staying on the board when down.
const UNITFILTER kOnCell(UNITFILTER_ON_BOARD);

// Reads the leading four bytes of the skill data, so the command number has to stay its first
// field. Null gives 0, which SelectCommand refuses as a command.
int32_t CommandNumber(const SkillData* skill) {
    int32_t command = 0;
    if (skill) std::memcpy(&command, static_cast<const void*>(skill), sizeof command);
    return command;
}

bool RangeFlag(const BATTLESYSTEM* battle) {
    const Battle::BTMAP_RECORD* map = battle->GetMapInfo();
    return map && (map->flags & Battle::BTMAP_FLAG_RANGE);
}

int32_t NumberOf(const BTLUNIT* unit) {
    return unit ? unit->GetUnitNumber() : 0;
}

// The kind is checked before the downcast; an object that is no unit gives 0, the same as no
// object.
int32_t ObjectNumber(const BTLOBJECT* object) {
    return object && object->GetKind() == BTLOBJECT_UNIT
               ? static_cast<const BTLUNIT*>(object)->GetUnitNumber()
               : 0;
}

// Ignores the level, so two entries for one cell with different heights count as duplicates.
bool SameCell(const GRIDPOINT& a, const GRIDPOINT& b) {
    return a.x == b.x && a.z == b.z;
}

// The kind check is what makes the static_cast valid. Null covers both no battle and another
// control being in charge.
INPUTCONTROL* CurrentInput() {
    BATTLESYSTEM* battle = Battle_Get();
    CONTROLSYSTEM* control = battle ? battle->GetControl() : nullptr;
    if (!control || control->GetKind() != CONTROLKIND_INPUT) return nullptr;
    return static_cast<INPUTCONTROL*>(control);
}

} // namespace

// -------------------------------------------------------------- RANGEQUERY

void INPUTRANGEQUERY::Set(int32_t m, BTLUNIT* u, UNITACTIONCTRL* r, const SkillData* p) {
    // Plain pointers are kept, so the query must be set again before the record or unit behind
    // them goes away; ResetToUnitChoice does so right after releasing the record.
    mode = m;
    unit = u;
    record = r;
    parameter = p;
}

int32_t INPUTRANGEQUERY::UnitNumber() const {
    return NumberOf(unit);
}

bool INPUTRANGEQUERY::IsInRange(const GRIDPOINT& cell) {
    return BattleSeam.BtlThinkGetCellInfo(mode, cell.x, cell.z, UnitNumber(), record, 1, nullptr) != 0;
}

int32_t INPUTRANGEQUERY::GetCellKind(const GRIDPOINT& cell) {
    return BattleSeam.BtlThinkGetCellKind(mode, cell.x, cell.z, UnitNumber(), record);
}

// Answers only in mode 3, the one BeginTarget sets; otherwise `out` is left untouched and 0 comes
// back. The two colours differ only in the top byte, 0xFF with the map's range flag and 0xC0
// without.
DWORD INPUTRANGEQUERY::GetAffectedCells(const GRIDPOINT& cell, std::vector<GRIDPOINT>* out) {
    if (mode != 3) return 0;
    const bool flag = battle && RangeFlag(battle);
    BattleSeam.BtlThinkGetAffectedCells(out, mode, cell.x, cell.z, UnitNumber(), record, parameter, flag);
    return flag ? 0xFFFFFF00 : 0xC0FFFF00;
}

// ---------------------------------------------------------- plan cells

bool CollectPlanCells(std::vector<GRIDPOINT>* out, UNITACTIONCTRL* record, bool clear) {
    // Cleared before the null check, so a caller that asked for clearing gets an empty list even
    // when there is no record.
    if (clear) out->clear();
    if (!record) return false;
    BATTLESYSTEM* battle = record->battle;
    // Paired with the Pop before the last return; a new exit in between has to keep the pair.
    UNITSTATESTACK states(battle);
    states.Push();
    const PLANNEDACTION* used = nullptr;
    // Searches from the back so the newest action with target kind 2 to 4 wins. When none matches,
    // no cells are added but the result is still true.
    for (auto it = record->action.actions.rbegin(); it != record->action.actions.rend(); ++it)
        if (it->target.kind >= 2 && it->target.kind <= 4) {
            used = &*it;
            break;
        }
    std::vector<GRIDPOINT> cells;
    const GRIDPOINT from = record->unit ? record->unit->GetCell() : record->startCell;
    if (used && used->target.kind == 2) {
        if (BattleSeam.PlannedAction_IsSingleCell(used)) {
            cells.push_back(GRIDPOINT{record->target.spec.x, record->target.spec.z, 0});
        } else {
            for (int32_t list = 0; list < 2; ++list)
                BattleSeam.PlannedAction_GetCells(used, list, &cells);
        }
    } else if (used) {
        // For kinds 3 and 4 the listed cells are starting points: a line runs from each one, away
        // from the acting unit.
        std::vector<GRIDPOINT> entries;
        for (int32_t list = 0; list < 3; ++list)
            BattleSeam.PlannedAction_GetCells(used, list, &entries);
        const float reach = BattleSeam.SkillData_GetReach(used->parameter);
        // Without a battle the board counts as 0 by 0, so the edge test ends each line at once.
        const int32_t width = battle ? battle->grid.GetWidth() : 0;
        const int32_t height = battle ? battle->grid.GetHeight() : 0;
        for (const GRIDPOINT& entry : entries) {
            // The direction is taken from the acting unit to the entry. Values outside 1 to 4 have
            // no step on the grid, and the entry is skipped.
            const int32_t d = GetCellDirection(from.x, from.z, entry.x, entry.z);
            int32_t dx = 0, dz = 0;
            if (d < 1 || d > 4 || !Battle_DirStep(Battle_DirFromScript(d), &dx, &dz)) continue;
            // The reach comes from data: the board's edge ends the line too.
            for (int32_t step = 0; static_cast<float>(step) <= reach; ++step) {
                // Step 0 is the entry itself, so a reach of 3 gives up to four cells: from entry
                // (6,5) with step (1,0) these are x = 6, 7, 8 and 9. On a board 8 wide the line
                // ends after x = 7.
                const int32_t x = entry.x + dx * step, z = entry.z + dz * step;
                if (x < 0 || z < 0 || x >= width || z >= height) break;
                cells.push_back(GRIDPOINT{x, z, 0});
            }
        }
    }
    // Row by row, then by column, which puts duplicates side by side; unique removes only
    // neighbours. Lines from different entries can cross, so duplicates do occur.
    std::sort(cells.begin(), cells.end(),
              [](const GRIDPOINT& a, const GRIDPOINT& b) { return a.z != b.z ? a.z < b.z : a.x < b.x; });
    cells.erase(std::unique(cells.begin(), cells.end(), SameCell), cells.end());
    // The squared distance orders cells just as the real one would, without a square root.
    auto distance = [&](const GRIDPOINT& c) {
        const double dx = c.x - from.x, dz = c.z - from.z;
        return dx * dx + dz * dz;
    };
    // Stable, so equally distant cells keep their row order: from (5,5), cell (5,4) comes before
    // (4,5), both at 1, and (6,6) at 2 follows.
    std::stable_sort(cells.begin(), cells.end(),
                     [&](const GRIDPOINT& a, const GRIDPOINT& b) { return distance(a) < distance(b); });
    for (GRIDPOINT& c : cells) {
        // Heights are filled in last because the cells built above carry level 0.
        if (battle) c.level = battle->grid.CellHeight(c, true);
        out->push_back(c);
    }
    states.Pop();
    return true;
}

bool CollectPreviewCells(std::vector<GRIDPOINT>* out, UNITACTIONCTRL* record,
                         const std::vector<UNITACTIONCTRL*>& listed, bool clear) {
    if (clear) out->clear();
    if (!record) return false;
    if (!record->action.actions.empty()) return CollectPlanCells(out, record, false);
    // The newest other record ends the search even if it yields no cells; older ones are not
    // tried.
    for (auto it = listed.rbegin(); it != listed.rend(); ++it)
        if (*it && *it != record) return CollectPlanCells(out, *it, false);
    return false;
}

// ------------------------------------------------------------- INPUTCONTROL

INPUTCONTROL::INPUTCONTROL(BATTLESYSTEM* battle)
    : CONTROLSYSTEM(battle), rangeQuery(battle), beginSnapshot(battle) {}

// Releases the menu directly instead of through ReleaseMenu, which would also refresh the battle's
// marks.
INPUTCONTROL::~INPUTCONTROL() {
    if (menuUnit) {
        BattleSeam.BtlThinkReleaseCommand(menuUnit);
        menuUnit = 0;
    }
    ClearRecords();
}

bool INPUTCONTROL::IsCurrentControl() const {
    return battle->GetControl() == this;
}

// Also the ownership test: a listed record is deleted through the list, an unlisted current one
// through `current`.
bool INPUTCONTROL::IsListed(const UNITACTIONCTRL* record) const {
    return std::find(listed.begin(), listed.end(), record) != listed.end();
}

// Lets SelectUnit reopen the order a unit already has instead of starting a second one for it.
UNITACTIONCTRL* INPUTCONTROL::FindRecord(const BTLUNIT* unit) const {
    for (UNITACTIONCTRL* record : listed)
        if (record && record->unit == unit) return record;
    return nullptr;
}

void INPUTCONTROL::ReleaseCurrent() {
    if (!current) return;
    if (!IsListed(current)) {
        // The facing snapshot is taken after the move snapshot, so it goes back first; the other
        // way round, the unit would end on its destination again.
        current->beforeFacing.Restore();
        current->beforeMove.Restore();
        delete current;
    }
    current = nullptr;
}

// Deletes without restoring any snapshot, so previews stay on the board. The unlisted check keeps
// a reopened record, which is also in the list, from being deleted twice.
void INPUTCONTROL::ClearRecords() {
    if (current && !IsListed(current)) delete current;
    current = nullptr;
    for (UNITACTIONCTRL* record : listed)
        delete record;
    listed.clear();
}

// A record listed twice would be deleted twice by ClearRecords, so a reopened one is not added
// again.
void INPUTCONTROL::ListRecord(UNITACTIONCTRL* record) {
    if (record && !IsListed(record)) listed.push_back(record);
}

// Expects an open menu: both callers test menuUnit first. inputState is left to them.
void INPUTCONTROL::ReleaseMenu(bool idle) {
    BattleSeam.BtlThinkReleaseCommand(menuUnit);
    menuUnit = 0;
    battle->marks.ResetAlpha();
    battle->marks.Refresh(nullptr, true, idle);
}

// With both a move and actions present the flag stays as it was, and so remembers which came
// first. Move then action: the move sets it to true and the action leaves it. Action then move:
// the action sets it to false and the move leaves it. UndoLastStep relies on this.
void INPUTCONTROL::UpdateMoveFirst(UNITACTIONCTRL* record) {
    if (record->moved != !record->action.actions.empty()) record->SetMoveFirst(record->moved);
}

bool INPUTCONTROL::Attach(EVENTDISPATCHER* dispatcher) {
    const bool attached = CONTROLSYSTEM::Attach(dispatcher);
    // Enabled whether or not the base class managed to attach; the caller learns of a failure from
    // the result.
    battle->panel.SetInputEnabled(true);
    return attached;
}

bool INPUTCONTROL::Begin(CONTROLSYSTEM* previous) {
    if (!CONTROLSYSTEM::Begin(previous)) return false;
    // Clearing first drops the state saved by an earlier Begin, so End and Commit return to the
    // start of this phase.
    beginSnapshot.Clear();
    beginSnapshot.Push();
    ClearRecords();
    inputState = INPUT_IDLE;
    battle->panel.SetOrderMarks(nullptr);
    battle->panel.RefreshTurnList();
    battle->panel.SetRangeQuery(nullptr);
    battle->marks.ResetAlpha();
    battle->marks.Refresh(nullptr, true, false);
    battle->marks.EnableGroupB(true);
    if (!BattleSeam.BtlThinkRebuildCellTable()) return false;
    // With no remembered unit, the reset below puts the cursor on the turn list's first unit.
    rememberedUnit = 0;
    ResetToUnitChoice(true, false);
    return true;
}

void INPUTCONTROL::End(CONTROLSYSTEM* next) {
    battle->panel.Hide(true);
    inputState = INPUT_IDLE;
    if (menuUnit) {
        BattleSeam.BtlThinkReleaseCommand(menuUnit);
        menuUnit = 0;
    }
    BattleSeam.BtlThinkCloseStatusWindow();
    // Takes back the previewed moves. The records themselves stay until the next Begin or the
    // destructor.
    beginSnapshot.Restore();
    CONTROLSYSTEM::End(next);
}

void INPUTCONTROL::SetState(int32_t state) {
    // Tests the old state, so it must run before the assignment. Leaving the menu this way closes
    // it, and entering it again closes the one still open.
    if (inputState == INPUT_MENU && menuUnit) ReleaseMenu(state == INPUT_IDLE);
    inputState = state;
}

// Writes inputState directly instead of through SetState, so an open menu is not released here;
// OpenCommandMenu deals with a leftover menuUnit.
bool INPUTCONTROL::ResetToUnitChoice(bool preferTurnList, bool keepFocus, BTLUNIT* focusOn) {
    ReleaseCurrent();
    // Comes after the release so that the query no longer points at a record that may just have
    // been deleted.
    rangeQuery.Set(1, nullptr, nullptr, nullptr);
    ShowUnitPanel(true, nullptr, &rangeQuery);
    battle->panel.SetCursorMode(1);
    battle->marks.ResetAlpha();
    battle->marks.Refresh(nullptr, true, false);
    BTLUNIT* focus = focusOn;
    if (!focus && rememberedUnit) focus = battle->FindUnit(rememberedUnit);
    if (!focus) {
        if (preferTurnList) {
            focus = battle->panel.GetFirstTurnUnit();
        } else if (const int32_t number = battle->cursor.GetUnitNumber()) {
            focus = battle->FindUnit(number);
            // The cursor's last unit may have fallen since; then the cursor stays where it is.
            if (focus && !focus->IsAlive()) focus = nullptr;
        }
    }
    if (focus) FocusCell(focus->GetCell(), false, true, true);
    // Despite its name, keepFocus does not affect the cursor; it only skips this refresh.
    // AcceptUnit is the caller that sets it.
    if (!keepFocus) battle->RefreshSecretItems(nullptr, nullptr);
    inputState = INPUT_CHOOSE_UNIT;
    return true;
}

// True means a menu is open or a range is shown for a unit without one. On false the input has
// gone back to unit choice, if this control is still the current one.
bool INPUTCONTROL::OpenCommandMenu(bool flag) {
    if (current) {
        BTLUNIT* unit = current->unit;
        // Kept so that a range answer can put it back; merely looking at such a unit must not
        // change where the cursor returns to later.
        const int32_t remembered = rememberedUnit;
        rememberedUnit = current->unitNumber;
        ShowUnitPanel(false, unit, nullptr);
        battle->panel.SetCursorMode(6);
        SetState(INPUT_MENU);
        // SetState closes a menu only when the old state was INPUT_MENU. A menuUnit left from a
        // direct change to unit choice is released here, before it is overwritten.
        if (menuUnit) ReleaseMenu(false);
        const int32_t turnFlag = battle->panel.GetTurnFlag(unit);
        menuUnit = current->unitNumber;
        const int answer = BattleSeam.BtlThinkOpenCommandMenu(menuUnit, turnFlag, flag ? 1 : 0);
        if (answer == BTLTHINK_MENU_RANGE) {
            // A unit the player does not command has no menu to give the
            // input back: the unit choice goes on from it, with the range the
            // rules layer showed (the panel's reset clears it).
            menuUnit = 0;
            rememberedUnit = remembered;
            const int32_t shown = rangeUnit;
            ResetToUnitChoice(false, false, unit);
            ShowUnitRange(shown);
            return true;
        }
        if (answer != BTLTHINK_MENU_NONE) {
            if (unit) FocusCell(unit->GetCell(), false, true, true);
            return true;
        }
    }
    if (IsCurrentControl()) ResetToUnitChoice(true, false);
    return false;
}

// Shared entry of the destination, target and range views. Without a current order it falls back
// to unit choice and returns false.
bool INPUTCONTROL::ShowRange(int32_t mode, int32_t nextState) {
    if (!current) {
        if (IsCurrentControl()) ResetToUnitChoice(true, false);
        return false;
    }
    BTLUNIT* unit = current->unit;
    rangeQuery.Set(mode, unit, current, current->choosingParameter);
    ShowUnitPanel(true, unit, &rangeQuery);
    battle->panel.SetCursorMode(mode);
    std::vector<GRIDPOINT> planned;
    CollectPreviewCells(&planned, current, listed, true);
    const GRIDPOINT own = unit ? unit->GetCell() : current->startCell;
    // When this order has no actions yet, the previewed cells come from an earlier order, so their
    // centre moves to the last listed unit. The range itself stays centred on the acting unit.
    GRIDPOINT previewCentre = own;
    if (current->action.actions.empty() && !listed.empty() && listed.back() && listed.back()->unit)
        previewCentre = listed.back()->unit->GetCell();
    SetRangePanels(mode, current->unitNumber, current, planned, previewCentre, own);
    SetState(nextState);
    return true;
}

// Works without a current order: no record and no planned cells are passed. For a missing unit,
// mode 0 skips the cell scan and the centre (-1,-1) lies off the board.
bool INPUTCONTROL::ShowUnitRange(int32_t unitNumber) {
    BTLUNIT* unit = unitNumber ? battle->FindUnit(unitNumber) : nullptr;
    const GRIDPOINT own = unit ? unit->GetCell() : GRIDPOINT{-1, -1, 0};
    SetRangePanels(unit ? 2 : 0, unitNumber, nullptr, {}, own, own);
    rangeUnit = unit ? unitNumber : 0;
    return unit || !unitNumber;
}

// Groups cells by colour because a panel has one colour, so the number of panels used varies from
// call to call.
void INPUTCONTROL::SetRangePanels(int32_t mode, int32_t unitNumber, const UNITACTIONCTRL* record,
                                  const std::vector<GRIDPOINT>& planned, const GRIDPOINT& previewCentre,
                                  const GRIDPOINT& own) {
    const int flag = RangeFlag(battle) ? 1 : 0;
    using COLOURSET = std::map<DWORD, std::vector<GRIDPOINT>>;
    COLOURSET preview, range;
    if (!planned.empty()) preview[BattleSeam.BtlThinkGetMarkerColor(5, flag)] = planned;
    if (mode != 0) {
        const DWORD fallback = BattleSeam.BtlThinkGetMarkerColor(mode, flag);
        for (int32_t z = 0; z < battle->grid.GetHeight(); ++z)
            for (int32_t x = 0; x < battle->grid.GetWidth(); ++x) {
                DWORD colour = kNoColour;
                const int in = BattleSeam.BtlThinkGetCellInfo(mode, x, z, unitNumber, record, flag, &colour);
                // Three outcomes: no colour given, where a cell in range gets the mode's colour; a
                // colour with a non-zero top byte, used whatever `in` says; a colour with top byte
                // 0, which leaves the cell undrawn. So 0x80FF0000 is shown and 0x00FF0000 is not.
                if (colour == kNoColour) {
                    if (in) range[fallback].push_back(GRIDPOINT{x, z, 0});
                } else if (colour >> 24) {
                    range[colour].push_back(GRIDPOINT{x, z, 0});
                }
            }
    }
    // Numbering starts at 1, so panel 0 is never touched here, and it runs on from the preview
    // colours into the range colours.
    int32_t index = 1;
    for (const auto& [set, centre] : {std::pair<const COLOURSET*, GRIDPOINT>{&preview, previewCentre},
                                      std::pair<const COLOURSET*, GRIDPOINT>{&range, own}})
        for (auto it = set->rbegin(); it != set->rend(); ++it, ++index) {
            battle->cursor.SetPanelCells(&it->second, index);
            battle->cursor.SetPanelColour(it->first, index);
            battle->cursor.SetPanelCentre(centre, index);
        }
    // panelCount is one past the last panel used. After three panels it is 4; if the next call
    // uses one, index ends at 2 and panels 2 and 3 are emptied.
    for (int32_t i = index; i < panelCount; ++i) {
        battle->cursor.SetPanelCells(nullptr, i);
        battle->cursor.SetPanelColour(0, i);
    }
    panelCount = index;
}

// Reads `current` and `listed` for the selection and the order marks, so callers must change those
// before calling. The cursor moves only when a unit is given.
void INPUTCONTROL::ShowUnitPanel(bool show, BTLUNIT* unit, RANGEQUERY* query) {
    BTLPANEL& panel = battle->panel;
    panel.Show(show, query);
    panel.SetSelectedUnit(current ? current->unit : nullptr);
    if (!listed.empty()) {
        std::vector<BTLUNIT*> units;
        for (UNITACTIONCTRL* record : listed)
            if (record) units.push_back(record->unit);
        panel.SetOrderMarks(&units);
    } else {
        panel.SetOrderMarks(nullptr);
    }
    panel.RefreshTurnList();
    if (unit) FocusCell(unit->GetCell(), false, true, true);
    Cursor_SetShape(1);
}

void INPUTCONTROL::FocusCell(const GRIDPOINT& cell, bool sound, bool moveCamera, bool showCursor) {
    if (sound) Battle_PlayInterfaceSound("se001");
    if (moveCamera) LookAtCell(cell, false);
    battle->cursor.EnableGroupB(showCursor);
    battle->cursor.SetCell(cell, false);
    // Last, so that the hover is updated with the cursor already on its new cell.
    battle->panel.UpdateHover();
}

bool INPUTCONTROL::LookAtCell(const GRIDPOINT& cell, bool sound) {
    // Negative coordinates are refused before the grid is asked. An off-board cell moves no camera
    // and plays no sound.
    if (cell.x < 0 || cell.z < 0 || !battle->grid.GetCell(cell)) return false;
    battle->camera.SetLookAt(battle->grid.CellToWorld(cell, 1), std::numeric_limits<double>::quiet_NaN());
    if (sound) Battle_PlayInterfaceSound("se001");
    return true;
}

bool INPUTCONTROL::FocusFirstUnit(bool sound) {
    std::vector<BTLUNIT*> units;
    battle->panel.GetTurnUnits(&units);
    if (units.empty() || !units.front()) return false;
    FocusCell(units.front()->GetCell(), sound, true, true);
    return true;
}

bool INPUTCONTROL::SelectUnit(BTLUNIT* unit) {
    if (!unit) return false;
    // Has to come before the new record is made: releasing puts a half-ordered unit back, and the
    // start cell below is read from the unit's position.
    ReleaseCurrent();
    current = FindRecord(unit);
    if (!current) {
        current = new (std::nothrow) UNITACTIONCTRL(battle, unit, unit->GetUnitNumber(), unit->GetCell());
        // When memory runs out there is no current order, and ChooseUnitAt plays the refusal
        // sound.
        if (!current) return false;
    }
    battle->RefreshSecretItems(unit, nullptr);
    return true;
}

// `fresh` starts a move and saves the state before it. Otherwise the player has come back from the
// facing step, and both snapshots are restored, facing first.
bool INPUTCONTROL::BeginMove(bool fresh) {
    if (current) {
        if (fresh) {
            current->beforeMove.Clear();
            current->beforeMove.Push();
        } else {
            current->beforeFacing.Restore();
            current->beforeMove.Restore();
        }
        current->route.Reset();
    }
    return ShowRange(2, INPUT_CHOOSE_DESTINATION);
}

bool INPUTCONTROL::BeginFacing(bool fresh) {
    if (!current) {
        if (IsCurrentControl()) ResetToUnitChoice(true, false);
        return false;
    }
    if (fresh) {
        // ChooseDestination has already placed the unit on its destination, so this snapshot holds
        // the new cell with the old direction. Restoring it undoes the turn but not the move.
        current->beforeFacing.Clear();
        current->beforeFacing.Push();
    } else {
        current->beforeFacing.Restore();
    }
    // 0 stands for no facing chosen yet; OnCommand fills in the real one.
    current->route.facing = 0;
    BTLUNIT* unit = current->unit;
    ShowUnitPanel(false, unit, nullptr);
    battle->panel.EnableCameraControl(true);
    battle->panel.EnableDirectionChoice(true);
    if (unit) {
        const D3DXVECTOR3 at = battle->grid.GridToWorld3D(unit->GetPosition(), 0);
        // The arrows float 2 units above the ground under the unit: ground at 1.5 puts them at
        // 3.5.
        battle->panel.SetArrowPosition(D3DXVECTOR3(at.x, at.y + 2.0f, at.z));
    }
    SetState(INPUT_CHOOSE_FACING);
    return true;
}

bool INPUTCONTROL::SelectCommand(int32_t command, const SkillData* parameter, bool* needsTarget) {
    // Done before the checks, so a refused command leaves no earlier choice behind for AddAction
    // to pick up.
    if (current) current->ResetChoosing();
    if (!command || !current || !parameter) return false;
    const RaceInfo* race = current->unit ? current->unit->GetRaceInfo() : nullptr;
    const ActionInfo* action = BattleSeam.FindUnitAction(race ? race->id : 0, command, 0);
    if (!action) return false;
    current->choosingAction = action;
    current->choosingParameter = parameter;
    // Only the first action of an order asks for a target; for later ones Battle_InputSelect calls
    // AddAction without a cell.
    if (needsTarget) *needsTarget = current->action.actions.empty();
    return true;
}

bool INPUTCONTROL::AddAction(const GRIDPOINT* cell) {
    if (!current) return false;
    PLANNEDACTION chosen;
    chosen.parameter = current->choosingParameter;
    chosen.action = current->choosingAction;
    const std::vector<UNITCTRL*> others(listed.begin(), listed.end());
    // The action is tried against the listed orders before it is stored. On failure the plan is
    // unchanged and the choice is kept, so the player can pick another cell.
    if (!Battle_ExecutePlannedAction(battle, current, &chosen, &others, cell)) return false;
    current->action.actions.push_back(chosen);
    current->ResetChoosing();
    // Must follow the push, since it looks at whether the action list is empty.
    UpdateMoveFirst(current);
    return true;
}

// Takes back one step per call, newest first. After a move and two actions, the calls remove the
// second action, the first action and then the move, each reopening the menu; a fourth returns to
// unit choice. A listed order is not stepped back here.
bool INPUTCONTROL::UndoLastStep() {
    if (current && !IsListed(current)) {
        UNITACTIONCTRL* record = current;
        const bool has = !record->action.actions.empty();
        // Actions are the newest step when there is no move or the move came first. Otherwise the
        // move was made last and is undone further down, with the actions kept.
        if (has && (!record->moved || record->MoveFirst())) {
            record->action.actions.pop_back();
            if (record->action.actions.empty()) record->action.Reset();
            record->SetMoveFirst(record->moved);
            OpenCommandMenu(false);
            return true;
        }
        if (record->action.actions.empty()) record->action.Reset();
        if (record->moved) {
            record->beforeFacing.Restore();
            record->beforeMove.Restore();
            record->moved = false;
            if (!record->action.actions.empty()) record->SetMoveFirst(false);
            OpenCommandMenu(false);
            return true;
        }
    }
    if (IsCurrentControl()) ResetToUnitChoice(false, false);
    return true;
}

bool INPUTCONTROL::AcceptUnit() {
    if (UNITACTIONCTRL* record = current) {
        Battle_PlayVoiceBark(VOICECANDIDATE(record->unit, 2));
        ListRecord(record);
        // Listing has handed the record to the list. `current` is cleared without ReleaseCurrent,
        // so the previewed move stays on the board for the next unit's orders.
        current = nullptr;
        battle->marks.ResetAlpha();
        battle->marks.Refresh(record->unit, true, false);
    }
    if (IsCurrentControl()) ResetToUnitChoice(true, true);
    return true;
}

bool INPUTCONTROL::Commit(int32_t count) {
    // The previews are taken back first, so the director builds from the positions at the start of
    // the phase. An order not yet accepted is dropped below, not played.
    beginSnapshot.Restore();
    ReleaseCurrent();
    std::vector<VOICECANDIDATE> barks;
    for (UNITACTIONCTRL* record : listed)
        if (record) barks.emplace_back(record->unit, 2);
    Battle_PlayVoiceFromList(&barks);
    battle->marks.ResetAlpha();
    battle->marks.Refresh(nullptr, false, true);
    const std::vector<UNITCTRL*> commands(listed.begin(), listed.end());
    if (battle->director.BuildSequence(battle, commands, 0)) {
        battle->SetControl(new ACTIONCONTROL(battle), false);
    } else {
        battle->turnAdvanceCount = count;
        battle->SetControl(new MAINCONTROL(battle), false);
    }
    return true;
}

// The pointers handed out are borrowed; the control keeps ownership. A reopened order appears both
// in the list and as the result.
UNITACTIONCTRL* INPUTCONTROL::GetRecords(std::vector<UNITCTRL*>* out) const {
    if (out) out->assign(listed.begin(), listed.end());
    return current;
}

// ------------------------------------------------------------ the events

bool INPUTCONTROL::ChooseUnitAt(const GRIDPOINT& cell) {
    // Returns false once a unit has been selected, even if its menu then fails to open; each
    // refusal before that returns true and leaves the state alone.
    BTLUNIT* unit = battle->FindUnitAt(cell, kOnCell, 0);
    if (!unit) {
        FocusFirstUnit(true);
        return true;
    }
    if (!BattleSeam.BtlThinkCanTarget(unit->GetUnitNumber(), cell.x, cell.z)) {
        LookAtCell(cell, true);
        return true;
    }
    if (!SelectUnit(unit)) {
        Battle_PlayInterfaceSound("se003");
        return true;
    }
    Battle_PlayInterfaceSound(OpenCommandMenu(true) ? "se001" : "se003");
    return false;
}

bool INPUTCONTROL::ChooseDestination(const GRIDPOINT& cell) {
    if (!current) {
        LookAtCell(cell, true);
        return true;
    }
    BTLUNIT* unit = current->unit;
    BTLUNIT* there = battle->FindUnitAt(cell, kOnCell, 0);
    // Drops the route of an earlier attempt; the checks below read an empty list as "no route
    // given".
    current->route.cells.clear();
    const GRIDPOINT own = unit ? unit->GetCell() : current->startCell;
    // The unit's own cell is a valid destination. It needs no route and leads straight on to the
    // facing step.
    const bool same = SameCell(cell, own);
    if ((there && there != unit) ||
        !BattleSeam.BtlThinkCheckMove(own.x, own.z, cell.x, cell.z, current->unitNumber,
                                      &current->route.cells, &current->route.cost)) {
        LookAtCell(cell, true);
        return true;
    }
    // The rules layer can allow a move without supplying its path. The path is then computed here,
    // and the move is refused if that fails.
    if (!same && current->route.cells.empty() &&
        !(unit && BattleSeam.ComputeUnitRoute(battle, unit, cell, &current->route.cells))) {
        Battle_PlayInterfaceSound("se003");
        return true;
    }
    // The unit is really moved, as a preview. This has to precede BeginFacing, whose snapshot must
    // contain the new cell.
    if (!current->route.cells.empty() && unit)
        unit->SetCell(current->route.cells.back(), BTLSNAP_CELL, false);
    Battle_PlayInterfaceSound(BeginFacing(true) ? "se001" : "se003");
    return false;
}

bool INPUTCONTROL::OnCommand(const FRAMEMESSAGE*, const BTLCOMMAND& command) {
    switch (inputState) {
    case INPUT_CHOOSE_UNIT:
        if (command.kind == BTLCOMMAND_CELL) return ChooseUnitAt(command.cell);
        if (command.kind == BTLCOMMAND_OBJECT) {
            if (!command.object) {
                Battle_PlayInterfaceSound("se003");
                return true;
            }
            return ChooseUnitAt(command.object->GetCell());
        }
        if (command.kind == BTLCOMMAND_OUTSIDE) FocusFirstUnit(true);
        return true;
    case INPUT_CHOOSE_DESTINATION:
        if (command.kind == BTLCOMMAND_CELL) return ChooseDestination(command.cell);
        return true;
    case INPUT_CHOOSE_FACING: {
        if (command.kind != BTLCOMMAND_DIRECTION || !current) return true;
        current->route.facing = Battle_DirToScript(command.direction);
        // The move counts only from here on. Until a facing is chosen, UndoLastStep and the
        // move-first flag treat the order as having none.
        current->moved = true;
        if (current->unit) current->unit->SetDirection(Battle_DirFromScript(current->route.facing), false);
        UpdateMoveFirst(current);
        Battle_PlayInterfaceSound(OpenCommandMenu(true) ? "se001" : "se003");
        return false;
    }
    case INPUT_CHOOSE_TARGET: {
        GRIDPOINT cell = command.cell;
        int32_t acting = 0, other = 0;
        if (command.kind == BTLCOMMAND_CELL) {
            other = NumberOf(battle->FindUnitAt(cell, kOnCell, 0));
        } else if (command.kind == BTLCOMMAND_OBJECT) {
            if (!command.object) {
                Battle_PlayInterfaceSound("se003");
                return true;
            }
            cell = command.object->GetCell();
            other = ObjectNumber(command.object);
        } else {
            return true;
        }
        const bool ready = current && current->choosingParameter;
        // For a clicked cell the ordering unit acts and `other` is whoever stands there. For a
        // clicked object both numbers are that object's.
        if (ready) acting = command.kind == BTLCOMMAND_OBJECT ? other : current->unitNumber;
        if (ready && BattleSeam.BtlThinkIsCellFlagged(CommandNumber(current->choosingParameter), cell.x,
                                                      cell.z, acting, other)) {
            if (!AddAction(&cell)) {
                Battle_PlayInterfaceSound("se003");
                return true;
            }
            Battle_PlayInterfaceSound(OpenCommandMenu(true) ? "se001" : "se003");
            return false;
        }
        if (command.kind == BTLCOMMAND_CELL) LookAtCell(cell, true);
        return true;
    }
    case INPUT_RANGE_VIEW:
        Battle_PlayInterfaceSound("se001");
        OpenCommandMenu(false);
        return false;
    default:
        return true;
    }
}

bool INPUTCONTROL::OnCancel(const FRAMEMESSAGE*) {
    switch (inputState) {
    case INPUT_CHOOSE_UNIT: {
        if (listed.empty()) return true;
        Battle_PlayInterfaceSound("se002");
        // An unlisted current order is newer than the listed ones, so it is undone before the last
        // of them.
        ReleaseCurrent();
        // The newest order goes first because its snapshots were taken with the earlier previews
        // already on the board.
        UNITACTIONCTRL* record = listed.back();
        listed.pop_back();
        if (record) {
            record->beforeFacing.Restore();
            record->beforeMove.Restore();
        }
        BattleSeam.BtlThinkRefreshRangeMarkers();
        delete record;
        if (IsCurrentControl()) ResetToUnitChoice(false, false);
        return false;
    }
    case INPUT_CHOOSE_DESTINATION:
        if (!current) return true;
        Battle_PlayInterfaceSound("se002");
        current->beforeMove.Restore();
        OpenCommandMenu(false);
        return false;
    case INPUT_CHOOSE_FACING:
        if (!current) return true;
        Battle_PlayInterfaceSound("se002");
        current->beforeFacing.Restore();
        // Goes back one step rather than to the menu: the move snapshot is restored too, and the
        // destination is asked for again.
        BeginMove(false);
        return true;
    case INPUT_CHOOSE_TARGET:
        if (!current) return true;
        Battle_PlayInterfaceSound("se002");
        OpenCommandMenu(false);
        return false;
    case INPUT_RANGE_VIEW:
        Battle_PlayInterfaceSound("se002");
        OpenCommandMenu(false);
        return false;
    default:
        return true;
    }
}

bool INPUTCONTROL::OnChannel1(const FRAMEMESSAGE* message) {
    // Commands run first, so the state tested below is the one they leave behind.
    if (!RunCommands(message)) return true;
    if (inputState == INPUT_CHOOSE_FACING && current && current->unit) {
        const int32_t direction = battle->panel.GetHighlightedDirection();
        // The unit turns with the highlighted arrow as a preview; -1 means none is highlighted.
        // The order's facing is not set until the direction command arrives.
        if (direction != -1) current->unit->SetDirection(direction, false);
    } else if (inputState == INPUT_MENU && menuUnit) {
        BattleSeam.BtlThinkUpdateBalloon(message->stepLength);
    }
    return true;
}

// ------------------------------------------------------------ menu entries

bool Battle_InputBack() {
    // Starts a new move for the current order. As with the confirm, refresh, cancel and commit
    // entries, true says that an input control was found, not that the step succeeded.
    INPUTCONTROL* input = CurrentInput();
    if (!input) return false;
    input->BeginMove(true);
    return true;
}

bool Battle_InputSelect(int32_t command, const SkillData* parameter) {
    INPUTCONTROL* input = CurrentInput();
    if (!input || !command || !parameter) return false;
    bool needsTarget = false;
    if (!input->SelectCommand(command, parameter, &needsTarget)) return false;
    if (needsTarget) {
        input->BeginTarget();
    } else {
        // No cell is passed, since the order already has an action. The menu opens again whether
        // or not this one was added.
        input->AddAction(nullptr);
        input->OpenCommandMenu(true);
    }
    return true;
}

bool Battle_InputConfirm() {
    INPUTCONTROL* input = CurrentInput();
    if (!input) return false;
    input->BeginRangeView();
    return true;
}

bool Battle_InputRefresh() {
    INPUTCONTROL* input = CurrentInput();
    if (!input) return false;
    // Undoes the newest step of the current order; nothing is merely redrawn.
    input->UndoLastStep();
    return true;
}

bool Battle_InputCancel() {
    INPUTCONTROL* input = CurrentInput();
    if (!input) return false;
    // Accepts the current order into the list and moves on to the next unit; nothing is undone.
    input->AcceptUnit();
    return true;
}

bool Battle_InputCommit(int32_t count) {
    INPUTCONTROL* input = CurrentInput();
    if (!input) return false;
    input->Commit(count);
    return true;
}

UNITACTIONCTRL* Battle_InputSetTarget(std::vector<UNITCTRL*>* list) {
    INPUTCONTROL* input = CurrentInput();
    if (!input) {
        // Swapping with an empty vector also gives up the list's storage, which clear() would
        // keep.
        if (list) std::vector<UNITCTRL*>().swap(*list);
        return nullptr;
    }
    return input->GetRecords(list);
}
