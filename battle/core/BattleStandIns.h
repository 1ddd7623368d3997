// What the battle's main road calls of battle parts that are built later, in
// their plainest working form. Each block names what replaces it; when that
// lands, the block goes (and with it this header once it is empty).
//
//   The player's orders (command input, grid cursor, battle panel, turn list):
//     BTLPANEL keeps its command queue (the controls read it), an empty
//     turn list and what the input control last set on it; BTLCURSOR keeps
//     its cell and its range panels.
//   Script procedures, unit marks and pop-ups, voice barks:
//     BTLUNITMARKS keeps its hiding keys and the last record it was handed;
//     BTLPOPUPS keeps its counters' values and is never busy; the barks are
//     silent (no candidate plays).
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "battle/core/BattleTypes.h"
#include "battle/core/EventChannels.h"
#include "platform/d3dx9/math.h"

class BATTLESYSTEM;
class BTLOBJECT;
class RANGEQUERY;
class BTLUNIT;
class UNITCTRL;
struct PLANNEDACTION;
struct UNITSTATUS;

// ---- The player's orders.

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

class BTLPANEL : public BTLLISTENER {
  public:
    BTLPANEL(BATTLESYSTEM* battle, bool enable);

    // Every handler off; with clearQueue the command queue is emptied.
    void Hide(bool clearQueue);
    void SetInputEnabled(bool on) { inputEnabled = on; }
    bool IsInputEnabled() const { return inputEnabled; }
    // The cursor's first pick, at the screen centre.
    void CenterCursor() {}

    // The board panel: shown with the range query it asks about cells (null:
    // its own, which knows no range).
    void Show(bool on, RANGEQUERY* query) {
        shown = on;
        rangeQuery = query;
    }
    void SetRangeQuery(RANGEQUERY* query) { rangeQuery = query; }
    RANGEQUERY* GetRangeQuery() const { return rangeQuery; }
    bool IsShown() const { return shown; }
    void SetSelectedUnit(BTLUNIT* unit) { selected = unit; }
    BTLUNIT* GetSelectedUnit() const { return selected; }
    void SetCursorMode(int32_t mode) { cursorMode = mode; }
    int32_t GetCursorMode() const { return cursorMode; }
    // The hover state follows the cursor's cell.
    void UpdateHover() {}
    void EnableCameraControl(bool on) { cameraControl = on; }
    void EnableDirectionChoice(bool on) { directionChoice = on; }
    bool IsDirectionChoiceOn() const { return directionChoice; }
    void SetArrowPosition(const D3DXVECTOR3& world) { arrows = world; }
    D3DXVECTOR3 GetArrowPosition() const { return arrows; }
    // The facing under the pointer while the arrows are shown; -1 none.
    int32_t GetHighlightedDirection() const { return highlighted; }
    void SetHighlightedDirection(int32_t direction) { highlighted = direction; }

    // The turn list.
    void RefreshTurnList() {}
    // The flag of the unit's entry in the turn list's first group.
    int32_t GetTurnFlag(BTLUNIT*) const { return 0; }
    void SetOrderMarks(const std::vector<BTLUNIT*>*) {}
    void GetTurnUnits(std::vector<BTLUNIT*>* out) const { out->clear(); }
    BTLUNIT* GetFirstTurnUnit() const { return nullptr; }

    // The command queue.
    void PushCommand(const BTLCOMMAND& command) { commands.push_back(command); }
    // False, with an empty event, when the queue is empty.
    bool PopCommand(BTLCOMMAND* out, bool remove);
    bool HasCommands() const { return !commands.empty(); }
    void ClearCommands() { commands.clear(); }

  private:
    std::deque<BTLCOMMAND> commands;
    bool inputEnabled = false;
    bool shown = false;
    RANGEQUERY* rangeQuery = nullptr;
    BTLUNIT* selected = nullptr;
    int32_t cursorMode = 0;
    bool cameraControl = false;
    bool directionChoice = false;
    D3DXVECTOR3 arrows{0, 0, 0};
    int32_t highlighted = -1;
};

class BTLCURSOR : public BTLLISTENER {
  public:
    BTLCURSOR(BATTLESYSTEM* battle, bool enable);

    // (-1, -1) takes the cursor off the board.
    void SetCell(const GRIDPOINT& cell, bool force);
    GRIDPOINT GetCell() const { return cell; }
    // Its place when a battle begins.
    void InitialPlace() { SetCell(GRIDPOINT{-1, -1, 0}, true); }
    // The last live unit the cursor stood on; 0 none.
    int32_t GetUnitNumber() const { return unitNumber; }
    void SetUnitNumber(int32_t number) { unitNumber = number; }

    // Range panels, numbered from 1: cells (null: none), colour and centre.
    struct PANEL {
        std::vector<GRIDPOINT> cells;
        DWORD colour = 0;
        GRIDPOINT centre{-1, -1, 0};
    };
    void SetPanelCells(const std::vector<GRIDPOINT>* cells, int32_t index);
    void SetPanelColour(DWORD colour, int32_t index);
    void SetPanelCentre(const GRIDPOINT& centre, int32_t index);
    const std::vector<PANEL>& Panels() const { return panels; }

  private:
    PANEL* Panel(int32_t index);
    GRIDPOINT cell{-1, -1, 0};
    int32_t unitNumber = 0;
    std::vector<PANEL> panels;
};

// ---- Unit marks, pop-ups and voice barks.

class BTLUNITMARKS : public BTLLISTENER {
  public:
    BTLUNITMARKS(BATTLESYSTEM* battle, bool enable);

    // While a key is registered the marks are drawn at most at that alpha.
    void SetAlphaCap(uintptr_t key, float alpha);
    void RemoveAlphaCap(uintptr_t key);
    void ResetAlpha() { caps.clear(); }
    // One unit (null: every live unit).
    void Refresh(BTLUNIT*, bool, bool) {}
    // The mark record of a unit (a timeline item hands it over).
    void SetUnitStatus(const UNITSTATUS& status, bool ordersAllowed, bool ordersSuppressed);
    void ResetRotation() {}

    size_t CapCount() const { return caps.size(); }
    int32_t StatusCount() const { return statusCount; }

  private:
    std::vector<uintptr_t> caps;
    int32_t statusCount = 0;
};

// A number counter of the pop-ups.
class POPUPCOUNTER {
  public:
    explicit POPUPCOUNTER(int32_t floor) : floor(floor) {}
    // Arms the counter at max(0, value); a negative value: the default floor.
    void Reset(int32_t value = -1);
    void Show(int32_t value) { shown = value; }
    void ShowNext() { ++shown; }
    int32_t Shown() const { return shown; }
    int32_t Armed() const { return armed; }

  private:
    int32_t floor;
    int32_t armed = -1;
    int32_t shown = 0;
};

class BTLPOPUPS : public BTLLISTENER {
  public:
    BTLPOPUPS(BATTLESYSTEM* battle, bool enable);
    // Both counters back to their floors.
    void ResetQueues();
    // A counter's newest number is still appearing.
    bool IsBusy() const { return false; }

    POPUPCOUNTER counter[2];
};

// A voice-bark candidate: a unit (by number), a bark kind 1-30, whether it
// speaks for the party, and a flag word (-1: the unit's own).
struct VOICECANDIDATE {
    uint32_t unit = 0;
    int16_t kind = 0;
    int16_t partyMark = 1;
    int32_t flags = -1;

    VOICECANDIDATE() = default;
    VOICECANDIDATE(const BTLUNIT* unit, int32_t kind, int32_t flags = -1);
    bool operator<(const VOICECANDIDATE& o) const;
    bool operator==(const VOICECANDIDATE& o) const;
};

// Plays the first allowed candidate; true when one played.
bool Battle_PlayVoiceFromList(std::vector<VOICECANDIDATE>* candidates);
// A bark of the kind from the party's (true) or the enemy's live units.
bool Battle_PlayVoiceForSide(int32_t kind, bool party);
bool Battle_PlayVoiceBark(BTLUNIT* unit, int32_t kind);
// Forgets the cool-downs of earlier barks.
void Battle_ResetVoiceBarks();
