/*
 * Keeps the board's cursor cell and its coloured cell panels, draws both over the board mesh and
 * reports the cursor cell to the rules layer. A move ends in SetCellIndex, which refreshes the
 * tile panels, the remembered cell and unit, and then calls NotifyRules; showing or hiding goes
 * straight to NotifyRules. Tile panels are made when first drawn, range panels when a caller first
 * asks for their index, and both are owned here until deleted. Cells are passed to panels as x + z
 * * width, with -1 for nowhere.
 */
#include "battle/core/GridCursor.h"

#include <cmath>
#include <limits>

#include "battle/core/BattleDraw.h"
#include "battle/core/BattleRecords.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Controls.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/RenderStateGuards.h"
#include "field/BoardMesh.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int32_t kChannelPriority = 20000;
// BtText entries naming the tile textures of cursor kinds 1 and 2.
constexpr int kTileTextEntry[BTLCURSOR_TILE_KINDS] = {-1, 10, 11};

bool SameCell(const GRIDPOINT& a, const GRIDPOINT& b) {
    return a.x == b.x && a.z == b.z;
}

// Without a map record the flags count as 0, which turns tile blending on and range blending off.
uint32_t MapFlags(const BATTLESYSTEM* battle) {
    const Battle::BTMAP_RECORD* map = battle->GetMapInfo();
    return map ? map->flags : 0;
}

} // namespace

BTLCURSOR::BTLCURSOR(BATTLESYSTEM* battle, bool enable) : BTLLISTENER(battle) {
    reported.level = kNaN;
    EnableChannel(BTLCH_STEP, enable);
    EnableChannel(BTLCH_PASS1, enable);
    SetPriority(BTLCH_PASS1, kChannelPriority);
    EnableChannel(BTLCH_OVERLAY, enable);
    SetPriority(BTLCH_OVERLAY, kChannelPriority);
    // The report a new cursor makes waits for the rules layer: loading
    // reports once, forced, when the rules layer is ready.
}

BTLCURSOR::~BTLCURSOR() {
    ClearPanels();
    for (CBoardPanel*& tile : tilePanels) {
        DeleteBoardPanel(tile);
        tile = nullptr;
    }
}

bool BTLCURSOR::SetCell(const GRIDPOINT& to, bool force) {
    const int32_t width = battle->grid.GetWidth();
    const int32_t height = battle->grid.GetHeight();
    // Both coordinates are checked before they are folded into one index: on a board 10 wide, (10,
    // 0) would otherwise become index 10, which is the cell (0, 1).
    const bool inside = to.x >= 0 && to.z >= 0 && to.x < width && to.z < height;
    return SetCellIndex(inside ? to.x + to.z * width : -1, force);
}

bool BTLCURSOR::SetCellIndex(int32_t index, bool force) {
    // Read before the early return, so asking for the same cell again still picks up a changed map
    // flag.
    tileBlending = (MapFlags(battle) & Battle::BTMAP_FLAG_CURSOR) == 0;
    const int32_t width = battle->grid.GetWidth();
    // The product is formed in 64 bits so that it cannot overflow before the range check.
    const int64_t count = static_cast<int64_t>(width) * battle->grid.GetHeight();
    if (index < 0 || index >= count) index = -1;
    if (index == cellIndex && !force) return false;

    cellIndex = index;
    // Tiles made so far follow the cursor here; a tile made later gets its cell in OnChannel9.
    for (CBoardPanel* tile : tilePanels) {
        if (!tile) continue;
        tile->ClearCells();
        if (index >= 0) tile->Cells.PushBack(index);
    }
    if (index < 0) {
        // Off the board only the current cell is reset; lastValidCell and lastUnit keep their
        // values.
        cell = GRIDPOINT{-1, -1, 0};
    } else {
        // On a board 10 wide, index 23 gives column 3 and row 2.
        cell.x = index % width;
        cell.z = index / width;
        cell.level = 0;
        cell.level = battle->grid.CellHeight(cell, true);
        lastValidCell = cell;
        if (BTLUNIT* unit = battle->FindUnitAt(cell, UNITFILTER(UNITFILTER_ALIVE), 0))
            lastUnit = unit->GetUnitNumber();
    }
    NotifyRules(false);
    return true;
}

// With create the caller gets the existing or a new white panel, which stays owned by the map.
// Without it the call is a delete, and pointers to that panel handed out earlier are dead
// afterwards.
CBoardPanel* BTLCURSOR::GetPanel(int32_t index, bool create) {
    auto found = panels.find(index);
    if (create) {
        if (found != panels.end()) return found->second;
        CBoardPanel* panel = new CBoardPanel();
        panel->Rotate = 1;
        panel->Color = 0xFFFFFFFF;
        panels[index] = panel;
        return panel;
    }
    if (found != panels.end()) {
        DeleteBoardPanel(found->second);
        panels.erase(found);
    }
    return nullptr;
}

void BTLCURSOR::SetPanelCells(const GRIDPOINT* first, const GRIDPOINT* last, int32_t index) {
    // An empty range passes create as false and so deletes the panel. A range whose cells all lie
    // off the board keeps a panel without cells.
    CBoardPanel* panel = GetPanel(index, first < last);
    if (panel) {
        const int32_t width = battle->grid.GetWidth();
        const int32_t height = battle->grid.GetHeight();
        panel->ClearCells();
        for (const GRIDPOINT* p = first; p != last; ++p)
            if (p->x >= 0 && p->z >= 0 && p->x < width && p->z < height)
                panel->Cells.PushBack(p->x + p->z * width);
    }
    rangeBlending = (MapFlags(battle) & Battle::BTMAP_FLAG_RANGE) != 0;
}

void BTLCURSOR::SetPanelColour(D3DCOLOR colour, int32_t index) {
    // Creates the panel if it is missing, so colour and centre may be set before the cells.
    GetPanel(index, true)->Color = colour;
}

void BTLCURSOR::SetPanelCentre(const GRIDPOINT& at, int32_t index) {
    CBoardPanel* panel = GetPanel(index, true);
    const int32_t width = battle->grid.GetWidth();
    const bool inside = at.x >= 0 && at.z >= 0 && at.x < width && at.z < battle->grid.GetHeight();
    panel->CenterCell = inside ? at.x + at.z * width : -1;
}

void BTLCURSOR::ClearPanels() {
    for (auto& entry : panels)
        DeleteBoardPanel(entry.second);
    panels.clear();
}

const CBoardPanel* BTLCURSOR::GetTilePanel(int32_t kind) const {
    return kind >= 0 && kind < BTLCURSOR_TILE_KINDS ? tilePanels[kind] : nullptr;
}

void BTLCURSOR::SetVisible(bool on) {
    visibleCount += on ? 1 : -1;
    NotifyRules(false);
}

void BTLCURSOR::NotifyRules(bool force) {
    if (!battle->thinkReady) return;
    // With input control and (3, 2) last reported, a cursor hidden and then moved to (4, 2)
    // reports (-1, -1); when it is shown again, (4, 2) differs from that and is reported.
    GRIDPOINT report = cell;
    if (!IsVisible() || battle->GetControlKind() != CONTROLKIND_INPUT) report = GRIDPOINT{-1, -1, kNaN};
    // The cursor cell itself decides, so a hidden cursor that moves reports
    // "nowhere" again and showing it again reports where it stands.
    if (!force && SameCell(cell, reported)) return;
    reported = report;
    BattleSeam.BtlThinkSetCursorCell(report.x, report.z, report.level);
}

void BTLCURSOR::LookAt(const GRIDPOINT& to, bool animate, bool follow) {
    const D3DXVECTOR3 point = battle->grid.CellToWorld(to, 1);
    BTLCAMERA::LOOKAT& lookAt = battle->camera.lookAt;
    if (!animate) {
        lookAt.Jump(point);
    } else if (follow) {
        const D3DXVECTOR3 from = lookAt.GetCurrent();
        const D3DXVECTOR3 d = point - from;
        const double distance = std::sqrt(static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y +
                                          static_cast<double>(d.z) * d.z);
        // The time grows slowly with distance: 16 units take 0.125 * 2 = 0.25 seconds, 256 units
        // 0.5.
        lookAt.SetTarget(point, 0.125 * std::pow(distance, 0.25));
    } else {
        lookAt.MoveTo(point);
    }
}

bool BTLCURSOR::OnChannel1(const FRAMEMESSAGE* message) {
    // Written as a negated comparison so that a NaN step is turned away along with zero and
    // negative ones.
    if (!(message->stepLength > 0)) return true;
    for (CBoardPanel* tile : tilePanels)
        if (tile) tile->Time += message->stepLength;
    for (auto& entry : panels)
        entry.second->Time += message->stepLength;
    return true;
}

namespace {

// The cursor's board overlays lie this far above the board mesh, whose cells
// follow the field's ground: drawn at the ground's own depth they fought it
// (striped, full of holes), the more where the ground slopes.
constexpr float kOverlayLift = 0.1f;

// The states of the cursor's board overlays: blended (or additive) over the
// ground, pulled towards the eye by the field's shadow bias.
class CURSORDRAWSTATES {
  public:
    CURSORDRAWSTATES(const BATTLESYSTEM* battle, bool blending)
        : values{{D3DRS_ALPHABLENDENABLE, TRUE},
                 {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                 {D3DRS_DESTBLEND, static_cast<DWORD>(blending ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE)},
                 {D3DRS_LIGHTING, FALSE},
                 {D3DRS_SPECULARENABLE, FALSE},
                 {D3DRS_DEPTHBIAS, Battle_ShadowDepthBias(battle->fieldEnv.ShadowBias)}},
          states(values, static_cast<int>(sizeof values / sizeof values[0])) {}

  private:
    // Must stay declared before states: members are initialised in declaration order, and states
    // is built from this array.
    RenderStateValue values[6];
    RenderStateSetter states;
};

} // namespace

bool BTLCURSOR::OnChannel5(bool pass) {
    CBoardMesh* mesh = battle->boardMesh;
    if (pass || panels.empty() || !mesh) return true;
    // The named object lives until the function returns, so it spans the draws below.
    const CURSORDRAWSTATES states(battle, rangeBlending);
    // The map runs in ascending index order, so where panels overlap a higher index is drawn over
    // a lower one.
    for (auto& entry : panels)
        mesh->DrawPanel(entry.second, kOverlayLift);
    return true;
}

bool BTLCURSOR::OnChannel9() {
    CBoardMesh* mesh = battle->boardMesh;
    if (cellIndex < 0 || !IsVisible() || !mesh || (cursorKind != 1 && cursorKind != 2)) return true;
    // A reference to the slot itself, so making or dropping the tile below updates tilePanels.
    CBoardPanel*& tile = tilePanels[cursorKind];
    if (!tile) {
        if (tileFailed[cursorKind]) return true;
        tile = new CBoardPanel();
        tile->Rotate = 1;
        // SetCellIndex fills only tiles that exist, so a new one is given the present cell here.
        tile->Cells.PushBack(cellIndex);
        if (FAILED(tile->LoadTexture(File_MakePath(PATH_BMP, Battle_Text(kTileTextEntry[cursorKind]))))) {
            DeleteBoardPanel(tile);
            tile = nullptr;
            tileFailed[cursorKind] = true;
            return true;
        }
    }
    const CURSORDRAWSTATES states(battle, tileBlending);
    mesh->DrawPanel(tile, kOverlayLift);
    return true;
}
