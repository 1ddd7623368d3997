// The battle panel: reads keyboard, mouse and pad once per drawn frame and
// turns them into camera moves, grid-cursor moves and BTLCOMMAND events that
// the current control reads (CONTROLSYSTEM::RunCommands). Six input handlers,
// each switched on and off by the input control, share the work: the turn
// list's portraits, the cursor, the camera, cancel, the facing arrows and
// the cells. It also holds the turn list (TurnList.h), the selected unit and
// the range query that answers which cells count, and draws the four facing
// arrows.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "battle/core/BattleTypes.h"
#include "battle/core/EventChannels.h"
#include "battle/core/PanelInput.h"
#include "battle/core/RangeQuery.h"
#include "battle/core/TurnList.h"
#include "platform/d3dx9/math.h"

class BATTLESYSTEM;
class BTLCURSOR;
class BTLOBJECT;
class BTLUNIT;

enum BTLCOMMAND_KIND : int32_t {
    BTLCOMMAND_NONE = 0,
    BTLCOMMAND_CELL = 1,
    BTLCOMMAND_OBJECT = 2,
    BTLCOMMAND_DIRECTION = 3,
    BTLCOMMAND_OUTSIDE = 6,
    BTLCOMMAND_CANCEL = 7,
};

// A command event of the panel for the current control.
struct BTLCOMMAND {
    int32_t kind = BTLCOMMAND_NONE;
    GRIDPOINT cell{-1, -1, 0};
    BTLOBJECT* object = nullptr;
    int32_t direction = -1;
};

// Base of the panel's handlers: Enable calls the hook only on a change, and
// the hook's answer becomes the flag.
class INPUTHANDLER {
  public:
    virtual ~INPUTHANDLER() = default;
    void Enable(bool on) {
        if (on != enabled) enabled = OnEnable(on);
    }
    bool IsEnabled() const { return enabled; }

  protected:
    virtual bool OnEnable(bool on) { return on; }
    bool enabled = false;
};

class BTLPANEL : public BTLLISTENER {
  public:
    BTLPANEL(BATTLESYSTEM* battle, bool enable);
    ~BTLPANEL() override;
    BTLPANEL(const BTLPANEL&) = delete;
    BTLPANEL& operator=(const BTLPANEL&) = delete;

    // Attach also sets the pad's axis range to -1000..1000; Detach hides.
    bool Attach(EVENTDISPATCHER* dispatcher) override;
    bool Detach() override;
    bool OnChannel1(const FRAMEMESSAGE* message) override;
    bool OnChannel2(const WINDOWMESSAGE* message) override;
    bool OnChannel5(bool) override { return true; }
    bool OnChannel9() override;
    bool OnChannel10() override;

    // Hides, then with show switches camera, cursor (re-picked at the mouse),
    // cells, turn list and cancel on. The query may be null (the default).
    void Show(bool show, RANGEQUERY* query);
    // Every handler off, the cursor invalid, no follow, no selected unit,
    // the default query, no range panels; with clearQueue no commands.
    void Hide(bool clearQueue);
    // 1 unit choice, 2 destination, 3 target, 4 range view, 6 menu open.
    void SetCursorMode(int32_t mode) { cursorMode = mode; }
    int32_t GetCursorMode() const { return cursorMode; }
    void SetRangeQuery(RANGEQUERY* query);
    RANGEQUERY* GetRangeQuery() const { return rangeQuery; }
    void SetSelectedUnit(BTLUNIT* unit) { selectedUnit = unit; }
    BTLUNIT* GetSelectedUnit() const { return selectedUnit; }
    void SetInputEnabled(bool on);
    bool IsInputEnabled() const { return inputEnabled; }

    void EnableCameraControl(bool on) { camera.Enable(on); }
    void EnableCursorControl(bool on) { cursor.Enable(on); }
    void EnableCellClick(bool on) { cell.Enable(on); }
    void EnableDirectionChoice(bool on) { direction.Enable(on); }
    void EnableCancel(bool on) { cancel.Enable(on); }
    void EnableTurnList(bool on) { turnList.Enable(on); }
    bool IsCameraControlOn() const { return camera.IsEnabled(); }
    bool IsCursorControlOn() const { return cursor.IsEnabled(); }
    bool IsCellClickOn() const { return cell.IsEnabled(); }
    bool IsDirectionChoiceOn() const { return direction.IsEnabled(); }
    bool IsCancelOn() const { return cancel.IsEnabled(); }
    bool IsTurnListOn() const { return turnList.IsEnabled(); }

    // The four facing arrows around a world point, 2.0 away.
    void SetArrowPosition(const D3DXVECTOR3& point);
    const D3DXMATRIX& GetArrowTransform(int32_t direction) const { return this->direction.arrows[direction]; }
    // -1 or 0-3.
    int32_t GetHighlightedDirection() const { return direction.highlighted; }

    // The command queue. False, with an empty event, when it is empty.
    void PushCommand(const BTLCOMMAND& command) { commands.push_back(command); }
    bool PopCommand(BTLCOMMAND* out, bool remove);
    bool HasCommands() const { return !commands.empty(); }
    void ClearCommands() { commands.clear(); }

    // The turn list.
    void RefreshTurnList();
    void SetOrderMarks(const std::vector<BTLUNIT*>* units);
    void GetTurnUnits(std::vector<BTLUNIT*>* out) const;
    BTLUNIT* GetFirstTurnUnit() const;
    uint8_t GetTurnFlag(const BTLUNIT* unit) const;
    TURNLIST& GetTurnList() { return turnList.list; }
    // Whether the mouse is over a portrait this step.
    bool IsOverPortrait() const { return turnList.list.overPortrait; }

    // The hovered portrait's unit (when asked and the list is enabled), else
    // the unit on the cursor cell; null off the board.
    BTLUNIT* GetHoveredUnit(bool useTurnList);
    void UpdateHover();
    // Re-picks the cursor at the screen centre while the cursor handler is on.
    void CenterCursor();
    void SetCursorValid(bool valid);
    bool IsCursorValid() const { return cursorValid; }
    // The cursor's kind and its area preview (range panel 0) from the query.
    void UpdateCursorInfo();
    // Whether a camera drag runs.
    bool IsCameraDragging() const;

    // The query that counts every cell, kind 1, no affected cells.
    static RANGEQUERY* DefaultRangeQuery();

  private:
    struct CAMERAHANDLER : INPUTHANDLER {
        explicit CAMERAHANDLER(BTLCURSOR* cursor) : leftDrag(cursor), rightDrag(cursor) {}
        bool OnEnable(bool on) override;
        DRAGTRACKER leftDrag;
        DRAGTRACKER rightDrag;
    };
    struct CURSORHANDLER : INPUTHANDLER {
        bool OnEnable(bool on) override;
        DIRREPEATTRACKER keys;
        REPEATTRACKER nextUnit;
        REPEATTRACKER previousUnit;
        int32_t lastMouseX = INT32_MIN;
        int32_t lastMouseY = INT32_MIN;
    };
    struct CELLHANDLER : INPUTHANDLER {
        bool OnEnable(bool on) override;
        PRESSTRACKER confirm;
        PRESSTRACKER leftButton;
        GRIDPOINT pressed{-1, -1, 0};
        GRIDPOINT outside{INT32_MIN, 0, 0};
    };
    struct CANCELHANDLER : INPUTHANDLER {
        bool OnEnable(bool on) override;
        PRESSTRACKER press;
    };
    struct DIRECTIONHANDLER : INPUTHANDLER {
        DIRECTIONHANDLER();
        bool OnEnable(bool on) override;
        PRESSTRACKER confirm;
        PRESSTRACKER leftButton;
        DIRREPEATTRACKER keys;
        int32_t highlighted = -1;
        int32_t lastMouseX = INT32_MIN;
        int32_t lastMouseY = INT32_MIN;
        D3DXMATRIX arrows[4];
    };
    // The hover state (hovered entry, over-portrait and inside flags) lives
    // in the list, which draws it.
    struct TURNLISTHANDLER : INPUTHANDLER {
        explicit TURNLISTHANDLER(BATTLESYSTEM* battle) : list(battle) {}
        TURNLIST list;
        PRESSTRACKER press;
    };

    void RunTurnListHandler();
    void RunCursorHandler(bool force);
    void RunCameraHandler(const FRAMEMESSAGE* message);
    void RunCancelHandler();
    void RunDirectionHandler();
    void RunCellHandler();
    // The neighbour of the cell that lies in the key's direction on screen.
    GRIDPOINT KeyTarget(int32_t keyDirection, const GRIDPOINT& from);
    // The screen-facing direction 0-3 of a key.
    int32_t KeyFacing(int32_t keyDirection);
    // The cell index under the mouse (-1 none).
    int32_t PickCell(int32_t x, int32_t y);
    bool OnBoard(const GRIDPOINT& cell) const;
    bool SameCell(const GRIDPOINT& a, const GRIDPOINT& b) const { return a.x == b.x && a.z == b.z; }
    void Queue(int32_t kind, const GRIDPOINT& cell, BTLOBJECT* object, int32_t dir);
    float PitchMin() const;
    float PitchMax() const;
    float DistanceMin() const;
    float DistanceMax() const;

    BTLCURSOR* Cursor() const;

    bool inputActive = false;
    double lastFrameTime = 0; // the wheel zoom's rate
    bool cursorValid = true;
    BTLUNIT* selectedUnit = nullptr;
    uint32_t stepClock = 0;
    bool clockStarted = false;
    CAMERAHANDLER camera;
    CURSORHANDLER cursor;
    CELLHANDLER cell;
    CANCELHANDLER cancel;
    DIRECTIONHANDLER direction;
    TURNLISTHANDLER turnList;
    bool inputEnabled = true;
    std::deque<BTLCOMMAND> commands;
    std::vector<GRIDPOINT> areaList;
    RANGEQUERY* rangeQuery;
    int32_t cursorMode = 0;
    D3DXVECTOR3 arrowPoint;
    INPUTSTATE state;
};
