// The grid cursor of the battle board: the cell under it, the last live unit
// it stood on, the kind of cell for the current command, and numbered range
// panels (coloured cell overlays drawn on the board mesh). It draws the range
// panels (channel 5) and its cursor tile (channel 9), and tells the rules
// layer which cell the player looks at. The panel moves, shows, hides and
// kinds it; the input control fills its range panels.
//
// The group-B switch is the visibility count: EnableGroupB(on) adds 1 or -1,
// and the cursor shows only while the count is above 0, so nested hiders
// (a camera drag, a menu) each undo only their own hide.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "battle/core/BattleTypes.h"
#include "battle/core/EventChannels.h"
#include "platform/d3d9/types.h"

class CBoardPanel;

// The cursor kinds that draw a tile (the range query's cell kind).
constexpr int32_t BTLCURSOR_TILE_KINDS = 3;

class BTLCURSOR : public BTLLISTENER {
  public:
    BTLCURSOR(BATTLESYSTEM* battle, bool enable);
    BTLCURSOR(const BTLCURSOR&) = delete;
    BTLCURSOR& operator=(const BTLCURSOR&) = delete;
    ~BTLCURSOR() override;

    // The board's cell index of the cell (-1 off the board), then
    // SetCellIndex. True when the cursor moved (or was forced).
    bool SetCell(const GRIDPOINT& cell, bool force);
    // An index outside the board becomes -1; false when unchanged and not
    // forced. Remembers the last live unit on the cell and reports the cell.
    bool SetCellIndex(int32_t index, bool force);
    GRIDPOINT GetCell() const { return cell; }
    GRIDPOINT GetLastValidCell() const { return lastValidCell; }
    int32_t GetCellIndex() const { return cellIndex; }
    // The number of the last live unit the cursor stood on (0: none yet).
    int32_t GetUnitNumber() const { return lastUnit; }

    void SetKind(int32_t kind) { cursorKind = kind; }
    int32_t GetKind() const { return cursorKind; }

    // The range panel of the index: made when missing with create, else an
    // existing one is deleted (null).
    CBoardPanel* GetPanel(int32_t index, bool create);
    // The panel's cells become those of [first, last) that lie on the board;
    // an empty range deletes the panel.
    void SetPanelCells(const GRIDPOINT* first, const GRIDPOINT* last, int32_t index);
    void SetPanelCells(const std::vector<GRIDPOINT>& cells, int32_t index) { SetPanelCells(&cells, index); }
    // The same for a list (null: no cells).
    void SetPanelCells(const std::vector<GRIDPOINT>* cells, int32_t index) {
        if (cells)
            SetPanelCells(cells->data(), cells->data() + cells->size(), index);
        else
            SetPanelCells(nullptr, nullptr, index);
    }
    void SetPanelColour(D3DCOLOR colour, int32_t index);
    void SetPanelCentre(const GRIDPOINT& cell, int32_t index);
    void ClearPanels();
    size_t PanelCount() const { return panels.size(); }
    // A cursor-tile panel of kind 0-2 as made so far, or null.
    const CBoardPanel* GetTilePanel(int32_t kind) const;

    // +1 for on, -1 for off, then an unforced report.
    void SetVisible(bool on);
    void EnableGroupB(bool on) override { SetVisible(on); }
    int32_t GetVisibleCount() const { return visibleCount; }
    bool IsVisible() const { return visibleCount > 0; }

    // The report to the rules layer (BtlThinkSetCursorCell).
    void NotifyRules(bool force);
    GRIDPOINT GetReportedCell() const { return reported; }
    // Turns the camera's look-at to the cell's ground centre: a jump, or with
    // animate a move (follow: over 0.125 x distance^(1/4) seconds).
    void LookAt(const GRIDPOINT& cell, bool animate, bool follow);

    bool OnChannel1(const FRAMEMESSAGE* message) override;
    bool OnChannel5(bool pass) override;
    bool OnChannel9() override;

    // Blending flags from the map record: tile blending (cleared by
    // BTMAP_FLAG_CURSOR) and range blending (set by BTMAP_FLAG_RANGE).
    bool GetTileBlending() const { return tileBlending; }
    bool GetRangeBlending() const { return rangeBlending; }

  private:
    int32_t visibleCount = 1;
    GRIDPOINT reported{-1, -1, 0};
    CBoardPanel* tilePanels[BTLCURSOR_TILE_KINDS] = {nullptr, nullptr, nullptr};
    // A tile texture that failed to load is not asked for again each frame.
    bool tileFailed[BTLCURSOR_TILE_KINDS] = {false, false, false};
    int32_t cursorKind = 0;
    bool tileBlending = false;
    bool rangeBlending = false;
    std::map<int32_t, CBoardPanel*> panels;
    int32_t cellIndex = -1;
    GRIDPOINT cell{-1, -1, 0};
    GRIDPOINT lastValidCell{-1, -1, 0};
    int32_t lastUnit = 0;
};
