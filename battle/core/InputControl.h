// The phase of a turn in which the player gives orders to the units under
// manual control. Unit by unit a command record collects at most one move
// (destination, then facing) and a list of planned actions; moves are
// previewed on the board and undone through unit-state snapshots. Finished
// records are listed; committing hands them to the director. The panel's
// command events and the rules layer's battle menus (the Battle_Input*
// entries) drive it.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/core/Controls.h"
#include "battle/core/RangeQuery.h"
#include "battle/core/UnitCommand.h"
#include "battle/core/UnitStateStack.h"

enum INPUT_STATE : int32_t {
    INPUT_IDLE = -1,
    INPUT_CHOOSE_UNIT = 0,
    INPUT_CHOOSE_DESTINATION = 1,
    INPUT_CHOOSE_FACING = 2,
    INPUT_CHOOSE_TARGET = 3,
    INPUT_RANGE_VIEW = 4,
    INPUT_MENU = 5,
};

class INPUTCONTROL : public CONTROLSYSTEM {
  public:
    explicit INPUTCONTROL(BATTLESYSTEM* battle);
    // Releases an open menu and deletes the records; the board stays as is.
    ~INPUTCONTROL() override;
    const char* GetName() const override { return "INPUTCONTROL"; }
    int32_t GetKind() const override { return CONTROLKIND_INPUT; }
    int32_t GetInputMode() const override { return 1; }
    bool Begin(CONTROLSYSTEM* previous) override;
    void End(CONTROLSYSTEM* next) override;
    bool OnCommand(const FRAMEMESSAGE* message, const BTLCOMMAND& command) override;
    bool OnCancel(const FRAMEMESSAGE* message) override;
    bool Attach(EVENTDISPATCHER* dispatcher) override;
    bool OnChannel1(const FRAMEMESSAGE* message) override;

    void SetState(int32_t state);
    // The cursor goes to `focusOn` when given, else to the remembered unit,
    // else by `preferTurnList` to the turn list's first unit or the cursor's
    // last one.
    bool ResetToUnitChoice(bool preferTurnList, bool keepFocus, BTLUNIT* focusOn = nullptr);
    bool OpenCommandMenu(bool flag);
    bool ShowRange(int32_t mode, int32_t nextState);
    void ShowUnitPanel(bool show, BTLUNIT* unit, RANGEQUERY* query);
    void FocusCell(const GRIDPOINT& cell, bool sound, bool moveCamera, bool showCursor);
    bool LookAtCell(const GRIDPOINT& cell, bool sound);
    bool FocusFirstUnit(bool sound);
    bool SelectUnit(BTLUNIT* unit);
    bool BeginMove(bool fresh);
    bool BeginFacing(bool fresh);
    bool BeginTarget() { return ShowRange(3, INPUT_CHOOSE_TARGET); }
    bool BeginRangeView() { return ShowRange(4, INPUT_RANGE_VIEW); }
    // The move destinations of any unit (one not under control, say) as the
    // rules layer's cell answers give them; the state stays. 0 or an unknown
    // unit empties the range panels (false for an unknown one).
    bool ShowUnitRange(int32_t unitNumber);
    bool SelectCommand(int32_t command, const SkillData* parameter, bool* needsTarget);
    bool AddAction(const GRIDPOINT* cell);
    bool UndoLastStep();
    bool AcceptUnit();
    // Builds the listed orders; the count goes to the next round's turn step
    // when nothing plays.
    bool Commit(int32_t count);
    // Copies the listed records into `out` (when given); the current record.
    UNITACTIONCTRL* GetRecords(std::vector<UNITCTRL*>* out) const;

    INPUTRANGEQUERY rangeQuery;
    UNITSTATESTACK beginSnapshot;
    int32_t inputState = INPUT_IDLE;
    int32_t menuUnit = 0;
    int32_t rememberedUnit = 0;
    int32_t panelCount = 0;
    int32_t rangeUnit = 0; // whose range ShowUnitRange last showed, 0 none
    UNITACTIONCTRL* current = nullptr;
    std::vector<UNITACTIONCTRL*> listed;

  private:
    bool IsCurrentControl() const;
    bool IsListed(const UNITACTIONCTRL* record) const;
    UNITACTIONCTRL* FindRecord(const BTLUNIT* unit) const;
    // An unlisted current record is undone on the board and deleted; a
    // listed one is only forgotten.
    void ReleaseCurrent();
    void ClearRecords();
    void ListRecord(UNITACTIONCTRL* record);
    void ReleaseMenu(bool idle);
    // When exactly one of move and action exists, the move-first flag follows it.
    void UpdateMoveFirst(UNITACTIONCTRL* record);
    bool ChooseUnitAt(const GRIDPOINT& cell);
    bool ChooseDestination(const GRIDPOINT& cell);
    // The range panels: the planned cells first, then the cells the rules
    // layer answers for the mode (none for mode 0) by colour, the highest
    // first; panels left from the previous range are emptied.
    void SetRangePanels(int32_t mode, int32_t unitNumber, const UNITACTIONCTRL* record,
                        const std::vector<GRIDPOINT>& planned, const GRIDPOINT& previewCentre,
                        const GRIDPOINT& own);
};

// The cells of the newest planned action of the record with an area or line
// target, nearest the acting unit first, with their heights.
bool CollectPlanCells(std::vector<GRIDPOINT>* out, UNITACTIONCTRL* record, bool clear);
// CollectPlanCells of the record, or of the most recently listed other record
// when it has no planned action yet.
bool CollectPreviewCells(std::vector<GRIDPOINT>* out, UNITACTIONCTRL* record,
                         const std::vector<UNITACTIONCTRL*>& listed, bool clear);

// The rules layer's battle menus call these; each acts only while the input
// control is current and returns false otherwise.
bool Battle_InputBack();
bool Battle_InputSelect(int32_t command, const SkillData* parameter);
bool Battle_InputConfirm();
bool Battle_InputRefresh();
bool Battle_InputCancel();
bool Battle_InputCommit(int32_t count);
// The listed records copied into `list` and the current record; without an
// input control the list is emptied and null returned.
UNITACTIONCTRL* Battle_InputSetTarget(std::vector<UNITCTRL*>* list);
