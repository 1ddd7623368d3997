/*
 * Turns mouse, keyboard and pad input on the battle board into cursor and camera movement and into
 * a queue of commands that PopCommand hands out. OnChannel1 takes one input snapshot per frame and
 * passes it through the turn list, cursor, camera, cancel, direction and cell handlers in that
 * order. They share the snapshot, the press trackers and the turn list's overPortrait mark, so an
 * earlier handler can keep a click from a later one. A handler does its work only while enabled,
 * which Show and Hide control. The range query decides which cells can be chosen and which are
 * highlighted around the cursor.
 */
#include "battle/core/BattlePanel.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "battle/core/BattleObjects.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Direction.h"
#include "battle/core/GridCursor.h"
#include "engine/app/App.h"
#include "engine/core/WrapFloat.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/Math3D.h"
#include "engine/graphics/Picking.h"
#include "engine/graphics/RenderStateGuards.h"
#include "engine/media/DIApplication.h"
#include "field/BoardMesh.h"
#include "platform/win32/clock.h"
#include "sprite/BillboardTexture.h"
#include "sprite/DeviceGuards.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kTwoPi = 2 * kPi;
// Stands in cell.outside.x for "no press began outside". It can't be -1, because a press off the
// board is stored as (-1, -1).
constexpr int32_t kNoOutside = INT32_MIN;
// The smallest zoom step, so a tiny frame time still zooms.
constexpr float kMinZoomStep = 1.0f / 8388608.0f;
constexpr uint32_t kArrowColour = 0xFF80FFFF;

// The board's arrow keys and pad directions into the tracker: the keys count
// without shift and alt, the pad without its button 2.
int32_t UpdateBoardKeys(DIRREPEATTRACKER* keys, const INPUTSTATE& state) {
    // With shift, or with pad button 2, the same directions turn the camera in RunCameraHandler.
    // Both conditions have to stay opposites, or one key would move cursor and camera together.
    const bool keysCount = !state.shift && !state.alt;
    const bool padCounts = !DIApplication::IsPadButtonDown(2);
    const bool l = (keysCount && state.keyLeft) || (padCounts && state.padLeft);
    const bool u = (keysCount && state.keyUp) || (padCounts && state.padUp);
    const bool r = (keysCount && state.keyRight) || (padCounts && state.padRight);
    const bool d = (keysCount && state.keyDown) || (padCounts && state.padDown);
    return keys->Update(l, u, r, d, state.stepTime);
}

// Counts every cell: kind 1, nothing affected.
class DEFAULTRANGEQUERY : public RANGEQUERY {
  public:
    bool IsInRange(const GRIDPOINT&) override { return true; }
    int32_t GetCellKind(const GRIDPOINT& cell) override { return IsInRange(cell) ? 1 : 2; }
    DWORD GetAffectedCells(const GRIDPOINT&, std::vector<GRIDPOINT>* out) override {
        if (out) out->clear();
        return 0;
    }
};

// One stateless instance stands in whenever no query is given, so UpdateCursorInfo and
// RunCellHandler can call rangeQuery without a null test.
DEFAULTRANGEQUERY defaultQuery;

// Field order and size must match kArrowFvf: 12 bytes of position, 4 of colour and 8 of texture
// coordinates, 24 in all, which is also the stride given to DrawPrimitiveUP.
struct ArrowVertex {
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
};
constexpr DWORD kArrowFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Without a depth test the board can't cover the arrows, and without culling the winding of their
// triangles doesn't matter.
const RenderStateValue kArrowStates[] = {
    {D3DRS_ZENABLE, FALSE},
    {D3DRS_ZWRITEENABLE, FALSE},
    {D3DRS_CULLMODE, D3DCULL_NONE},
    {D3DRS_LIGHTING, FALSE},
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
};

} // namespace

RANGEQUERY* BTLPANEL::DefaultRangeQuery() {
    return &defaultQuery;
}

// ---- Handlers' switch hooks: switching cancels any press in progress.

bool BTLPANEL::CAMERAHANDLER::OnEnable(bool on) {
    leftDrag.Reset(true);
    rightDrag.Reset(true);
    return on;
}

bool BTLPANEL::CURSORHANDLER::OnEnable(bool on) {
    keys.Reset(true);
    nextUnit.Reset(true);
    previousUnit.Reset(true);
    return on;
}

bool BTLPANEL::CELLHANDLER::OnEnable(bool on) {
    confirm.Reset(true);
    leftButton.Reset(true);
    // An outside press remembered from before the switch would otherwise be queued as
    // BTLCOMMAND_OUTSIDE at the next release.
    outside = GRIDPOINT{kNoOutside, 0, 0};
    return on;
}

bool BTLPANEL::CANCELHANDLER::OnEnable(bool on) {
    press.Reset(true);
    return on;
}

BTLPANEL::DIRECTIONHANDLER::DIRECTIONHANDLER() {
    for (D3DXMATRIX& m : arrows)
        D3DXMatrixIdentity(&m);
}

bool BTLPANEL::DIRECTIONHANDLER::OnEnable(bool on) {
    confirm.Reset(true);
    leftButton.Reset(true);
    keys.Reset(true);
    // With -1 neither a click nor the confirm key can queue a facing until the mouse or a key has
    // picked an arrow.
    highlighted = -1;
    // No real mouse position equals this, so the next step counts the mouse as moved and picks the
    // nearest arrow at once.
    lastMouseX = lastMouseY = INT32_MIN;
    return on;
}

// ---- The panel.

BTLPANEL::BTLPANEL(BATTLESYSTEM* battle, bool enable)
    : BTLLISTENER(battle), camera(&battle->cursor), turnList(battle), rangeQuery(&defaultQuery),
      arrowPoint(std::numeric_limits<float>::quiet_NaN(), 0, 0) {
    EnableChannel(BTLCH_STEP, enable);
    SetPriority(BTLCH_STEP, -90000);
    EnableChannel(BTLCH_MESSAGE, enable);
    EnableChannel(BTLCH_OVERLAY, enable);
    SetPriority(BTLCH_OVERLAY, 90000);
    EnableChannel(BTLCH_INTERFACE, enable);
    SetPriority(BTLCH_INTERFACE, 90000);
}

BTLPANEL::~BTLPANEL() = default;

BTLCURSOR* BTLPANEL::Cursor() const {
    return &battle->cursor;
}

bool BTLPANEL::Attach(EVENTDISPATCHER* dispatcher) {
    const bool attached = BTLLISTENER::Attach(dispatcher);
    DIApplication::SetPadRange(-1000, 1000);
    return attached;
}

bool BTLPANEL::Detach() {
    // Queued commands and selectedUnit are bare pointers to pieces, so they are dropped before the
    // panel leaves its dispatcher.
    Hide(true);
    return BTLLISTENER::Detach();
}

// Hide comes first because it also resets the range query, which would undo SetRangeQuery. With
// `show` false only the turn list and cancel handlers come on, so the player can back out but
// can't move the cursor or choose a cell. The direction handler stays off either way.
void BTLPANEL::Show(bool show, RANGEQUERY* query) {
    Hide(true);
    SetRangeQuery(query);
    if (show) {
        camera.Enable(true);
        cursor.Enable(true);
        cell.Enable(true);
        // The forced cursor run below reads the snapshot, so it has to be fresh. It gets 0 seconds
        // because no step has passed.
        state.Build(Cursor()->GetCell(), 0);
        RunCursorHandler(true);
    }
    turnList.Enable(true);
    cursorValid = true;
    cancel.Enable(true);
}

// With `clearQueue` false the commands already queued survive and can still be popped after the
// panel has gone.
void BTLPANEL::Hide(bool clearQueue) {
    camera.Enable(false);
    cursor.Enable(false);
    cell.Enable(false);
    cancel.Enable(false);
    direction.Enable(false);
    turnList.Enable(false);
    cursorValid = false;
    battle->follow.Clear();
    selectedUnit = nullptr;
    rangeQuery = &defaultQuery;
    Cursor()->ClearPanels();
    if (clearQueue) commands.clear();
}

void BTLPANEL::SetRangeQuery(RANGEQUERY* query) {
    rangeQuery = query ? query : &defaultQuery;
}

// Within the panel this governs the turn list alone: its hover, its clicks and its drawing. The
// board handlers follow inputActive, which arrives with the frame message.
void BTLPANEL::SetInputEnabled(bool on) {
    inputEnabled = on;
}

// With `remove` false this is a peek, and the next call gives the same command again. On an empty
// queue `out` is still overwritten, with a default command, so it must not be null.
bool BTLPANEL::PopCommand(BTLCOMMAND* out, bool remove) {
    if (commands.empty()) {
        *out = BTLCOMMAND();
        return false;
    }
    *out = commands.front();
    if (remove) commands.pop_front();
    return true;
}

// Commands leave in the order they came. Callers fill the parts a kind doesn't use with cell (-1,
// -1, 0), a null object and direction -1. The object is not owned by the queue.
void BTLPANEL::Queue(int32_t kind, const GRIDPOINT& at, BTLOBJECT* object, int32_t dir) {
    BTLCOMMAND command;
    command.kind = kind;
    command.cell = at;
    command.object = object;
    command.direction = dir;
    commands.push_back(command);
}

// ---- The turn list.

void BTLPANEL::RefreshTurnList() {
    turnList.list.Refresh();
}

void BTLPANEL::SetOrderMarks(const std::vector<BTLUNIT*>* units) {
    turnList.list.SetOrderMarks(units);
}

void BTLPANEL::GetTurnUnits(std::vector<BTLUNIT*>* out) const {
    turnList.list.GetTurnUnits(out);
}

BTLUNIT* BTLPANEL::GetFirstTurnUnit() const {
    return turnList.list.GetFirstUnit();
}

uint8_t BTLPANEL::GetTurnFlag(const BTLUNIT* unit) const {
    return turnList.list.GetTurnFlag(unit);
}

// The turn list answers first, while it tracks an entry and the mouse is inside it; otherwise the
// unit on the cursor's cell counts. The size test matters because the entries may have become
// fewer since `hovered` was set. The default filter has flags 0, so units that are down are found
// too.
BTLUNIT* BTLPANEL::GetHoveredUnit(bool useTurnList) {
    const TURNLIST& list = turnList.list;
    if (useTurnList && turnList.IsEnabled() && inputEnabled && list.hovered >= 0 && list.inside &&
        list.hovered < static_cast<int32_t>(list.GetEntries().size()))
        return list.GetEntries()[static_cast<size_t>(list.hovered)].unit;
    const GRIDPOINT at = Cursor()->GetCell();
    if (!OnBoard(at)) return nullptr;
    return battle->FindUnitAt(at, UNITFILTER(), 0);
}

void BTLPANEL::UpdateHover() {
    if (rangeQuery) UpdateCursorInfo();
}

// Acts as if the mouse stood in the middle of the screen, by writing that point into the snapshot;
// at 1024 by 768 it is (512, 384). Storing it as the last mouse position as well keeps the same
// point from counting as a movement later.
void BTLPANEL::CenterCursor() {
    if (!cursor.IsEnabled()) return;
    state.mouseX = ScreenWidth / 2;
    state.mouseY = ScreenHeight / 2;
    state.cursorCell = Cursor()->GetCell();
    const int32_t index = PickCell(state.mouseX, state.mouseY);
    Cursor()->SetCellIndex(index, true);
    cursor.lastMouseX = state.mouseX;
    cursor.lastMouseY = state.mouseY;
    state.cursorCell = Cursor()->GetCell();
    UpdateCursorInfo();
}

void BTLPANEL::SetCursorValid(bool valid) {
    // RunCellHandler calls this on every run, so the early return saves asking the range query
    // again while nothing has changed. The new value must be stored before UpdateCursorInfo, which
    // reads it.
    if (valid == cursorValid) return;
    cursorValid = valid;
    UpdateCursorInfo();
    Cursor()->SetVisible(valid);
}

void BTLPANEL::UpdateCursorInfo() {
    BTLCURSOR* c = Cursor();
    DWORD colour = 0;
    if (cursorValid) {
        const GRIDPOINT at = c->GetCell();
        c->SetKind(rangeQuery->GetCellKind(at));
        areaList.clear();
        // The query gives two answers at once: the cells go into areaList and the colour is
        // returned. Colour 0 means there is nothing to show, so the code falls through and clears
        // panel set 0, just as for an invalid cursor. The default query takes that path.
        colour = rangeQuery->GetAffectedCells(at, &areaList);
        if (colour) {
            c->SetPanelCells(&areaList, 0);
            c->SetPanelColour(colour, 0);
            c->SetPanelCentre(at, 0);
            return;
        }
    }
    c->SetPanelCells(nullptr, nullptr, 0);
    c->SetPanelColour(0, 0);
}

bool BTLPANEL::IsCameraDragging() const {
    return camera.IsEnabled() && (camera.leftDrag.IsDragging() || camera.rightDrag.IsDragging());
}

// On a board 8 wide and 6 high, x runs from 0 to 7 and z from 0 to 5; the level is not looked at.
bool BTLPANEL::OnBoard(const GRIDPOINT& at) const {
    return at.x >= 0 && at.z >= 0 && at.x < battle->grid.GetWidth() && at.z < battle->grid.GetHeight();
}

// ---- The step.

bool BTLPANEL::OnChannel1(const FRAMEMESSAGE* message) {
    // Both values are stored before the early return because OnChannel2 needs them for the mouse
    // wheel, also in steps that handle no input here.
    inputActive = message->panelInput;
    lastFrameTime = message->frameTime;
    // A frame may hold several steps. Input is read in the first one only, so one press isn't
    // handled again by the others.
    if (!inputActive || message->stepIndex != 0) return true;
    // The first run has no earlier reading and reports 0 seconds. Later, a clock going from
    // 0xFFFFFFF0 to 0x10 gives 32 ms, or 0.032 seconds.
    const uint32_t now = timeGetTime();
    // Unsigned differences survive the clock's wrap.
    const double seconds =
        clockStarted ? static_cast<double>(static_cast<uint32_t>(now - stepClock)) / 1000.0 : 0.0;
    stepClock = now;
    clockStarted = true;
    state.Build(Cursor()->GetCell(), seconds);
    // The order matters. The turn list sets overPortrait, which the others obey, and may move the
    // cursor. The cursor handler then settles state.cursorCell for the cell handler. The camera
    // updates its drags before the last three ask IsCameraDragging, and cancel must see the cell
    // handler's button as the previous step left it.
    RunTurnListHandler();
    RunCursorHandler(false);
    RunCameraHandler(message);
    RunCancelHandler();
    RunDirectionHandler();
    RunCellHandler();
    // Comes last, after the cancel, direction and cell handlers have asked about these two drags
    // in this step.
    camera.leftDrag.EndOfStep();
    camera.rightDrag.EndOfStep();
    return true;
}

void BTLPANEL::RunTurnListHandler() {
    TURNLIST& list = turnList.list;
    // Cleared even when the list is off, since a mark left from an earlier step would keep the
    // mouse from the board.
    list.overPortrait = false;
    if (!turnList.IsEnabled()) return;
    if ((!cursor.IsEnabled() && !cell.IsEnabled()) || !inputEnabled) {
        list.inside = false;
        list.hovered = -1;
        turnList.press.Reset(false);
        return;
    }
    const float mx = static_cast<float>(state.mouseX);
    const float my = static_cast<float>(state.mouseY);
    // Once a press has begun on an entry, `hovered` is kept until the release, so sliding onto a
    // neighbouring portrait doesn't change the unit meant.
    if (list.hovered < 0) list.hovered = list.HitTest(mx, my);
    if (list.hovered < 0) {
        list.inside = false;
        return;
    }
    list.inside = list.IsInside(list.hovered, mx, my);
    if (list.inside) list.overPortrait = true;
    switch (turnList.press.Update(DIApplication::IsMouseButtonDown(0) != 0)) {
    case TRACK_RELEASE:
        if (list.inside && list.hovered < static_cast<int32_t>(list.GetEntries().size())) {
            BTLUNIT* unit = list.GetEntries()[static_cast<size_t>(list.hovered)].unit;
            const GRIDPOINT at = unit ? unit->GetCell() : GRIDPOINT{-1, -1, 0};
            // A click on a portrait first takes the cursor to the unit, and only a click with the
            // cursor already there queues the unit. With the cursor on (2, 3) and the unit on (5,
            // 1), the first click moves and the second gives BTLCOMMAND_OBJECT. If the cursor is
            // disabled or SetCell refuses the move, the first click queues it.
            if (unit && cursor.IsEnabled() && !SameCell(at, state.cursorCell)) {
                if (Cursor()->SetCell(at, false)) {
                    Cursor()->LookAt(Cursor()->GetCell(), true, false);
                    state.cursorCell = Cursor()->GetCell();
                    UpdateCursorInfo();
                    Battle_PlayInterfaceSound("se001");
                    list.hovered = -1;
                    return;
                }
            }
            if (unit && cell.IsEnabled()) Queue(BTLCOMMAND_OBJECT, GRIDPOINT{-1, -1, 0}, unit, -1);
        }
        list.hovered = -1;
        break;
    case TRACK_IDLE:
        list.hovered = -1;
        break;
    case TRACK_HELD:
        // The mark stays on even when the mouse has left the portrait, so a press begun there
        // can't become a camera drag or a press on a cell.
        list.overPortrait = true;
        break;
    case TRACK_PRESS:
        if (!list.inside) turnList.press.Reset(false);
        break;
    }
}

// Turns the key's angle by the camera into a board angle and returns the neighbour of `from` lying
// closest to it. The level is kept, and of two equally close neighbours the lower facing wins. The
// result may lie off the board; RunCursorHandler clamps it.
GRIDPOINT BTLPANEL::KeyTarget(int32_t keyDirection, const GRIDPOINT& from) {
    const float boardAngle = battle->camera.RelativeAngle(Battle_DirAngle(keyDirection));
    const D3DXVECTOR3 centre = battle->grid.CellCenterFlat(from);
    GRIDPOINT best{-1, -1, 0};
    float bestDifference = 0;
    // The neighbour whose direction on screen is nearest the key's.
    for (int32_t facing = 0; facing < 4; ++facing) {
        int32_t dx = 0, dz = 0;
        Battle_DirStep(facing, &dx, &dz);
        const GRIDPOINT n{from.x + dx, from.z + dz, from.level};
        const D3DXVECTOR3 w = battle->grid.CellCenterFlat(n);
        const float angle = std::atan2(w.z - centre.z, w.x - centre.x);
        const float difference = std::fabs(Math_AngleDifference(angle, boardAngle));
        if (facing == 0 || difference < bestDifference) {
            best = n;
            bestDifference = difference;
        }
    }
    return best;
}

int32_t BTLPANEL::KeyFacing(int32_t keyDirection) {
    // Key directions number like facings; the camera's snapped yaw keeps the
    // turned angle off the diagonals.
    return Battle_AngleToDir(battle->camera.RelativeAngle(Battle_DirAngle(keyDirection)));
}

// Returns a cell index, row * width + column, or -1 when there is no mesh, the point is off the
// screen or the ray hits no cell.
int32_t BTLPANEL::PickCell(int32_t x, int32_t y) {
    CBoardMesh* mesh = battle->boardMesh;
    if (!mesh || x < 0 || y < 0 || x >= ScreenWidth || y >= ScreenHeight) return -1;
    D3DXVECTOR3 origin, dir;
    if (!Math_ScreenToRay(&origin, &dir, x, y, nullptr, nullptr, nullptr)) return -1;
    DynArray<BoardPick> hits;
    if (!mesh->PickCells(&origin, &dir, &hits) || hits.Count == 0) return -1;
    // On uneven ground one ray can pass through several cells. With a cursor mode set, the first
    // hit that the rules layer accepts for that mode wins, and if it accepts none the first hit is
    // used after all. At width 10, index 23 is asked about as column 3, row 2.
    if (cursorMode != 0 && hits.Count > 1) {
        const int32_t width = battle->grid.GetWidth();
        const int32_t unitNumber = selectedUnit ? selectedUnit->GetUnitNumber() : 0;
        for (uint32_t i = 0; i < hits.Count; ++i) {
            const int32_t index = hits.At(i)->Cell;
            if (width <= 0 || index < 0) continue;
            if (BattleSeam.BtlThinkIsCellKindOne &&
                BattleSeam.BtlThinkIsCellKindOne(cursorMode, index % width, index / width, unitNumber,
                                                 nullptr))
                return index;
        }
    }
    return hits.At(0)->Cell;
}

// Arrow keys go first, and the next and previous unit inputs are looked at only when no arrow key
// gave a target. The mouse comes last, so a mouse movement in the same step overrides the keys.
// `force` picks under the mouse and refreshes the area even if nothing moved.
void BTLPANEL::RunCursorHandler(bool force) {
    if (!cursor.IsEnabled()) return;
    BTLCURSOR* c = Cursor();
    bool haveTarget = false;
    GRIDPOINT target{-1, -1, 0};
    const int32_t keyResult = UpdateBoardKeys(&cursor.keys, state);
    if ((keyResult == TRACK_PRESS || keyResult == TRACK_REPEAT) && cursor.keys.Direction() >= 0) {
        // While the cursor is off the board it has no cell to step from, so the keys go on from
        // the last one it had.
        const GRIDPOINT from = c->GetCellIndex() >= 0 ? c->GetCell() : c->GetLastValidCell();
        target = KeyTarget(cursor.keys.Direction(), from);
        haveTarget = true;
    }
    if (!haveTarget) {
        // Tab with alt is left out because it belongs to the system's window switching. Over a
        // portrait the trackers are still updated, but with false.
        const bool nextIn = state.padButton4 || (state.keyTab && !state.ctrl && !state.alt && !state.shift);
        const bool previousIn = state.keyTab && state.shift && !state.ctrl && !state.alt && !state.padButton4;
        const bool over = turnList.list.overPortrait;
        const int32_t n = cursor.nextUnit.Update(nextIn && !over, state.stepTime);
        const int32_t p = cursor.previousUnit.Update(previousIn && !over, state.stepTime);
        const bool goNext = n == TRACK_PRESS || n == TRACK_REPEAT;
        const bool goPrevious = p == TRACK_PRESS || p == TRACK_REPEAT;
        if (goNext || goPrevious) {
            std::vector<BTLUNIT*> units;
            turnList.list.GetTurnUnits(&units);
            if (!units.empty()) {
                const BTLUNIT* here =
                    OnBoard(c->GetCell()) ? battle->FindUnitAt(c->GetCell(), UNITFILTER(), 0) : nullptr;
                // The size means "no listed unit under the cursor". With 4 units, next then gives
                // entry 0 and previous gives entry 3. From entry 3, next wraps to 0; from entry 0,
                // previous wraps to 3. When both fire together, next wins.
                size_t at = units.size();
                for (size_t i = 0; i < units.size(); ++i)
                    if (here && units[i] == here) {
                        at = i;
                        break;
                    }
                size_t pick;
                if (goNext)
                    pick = at + 1 >= units.size() ? 0 : at + 1;
                else
                    pick = at == units.size() || at == 0 ? units.size() - 1 : at - 1;
                target = units[pick]->GetCell();
                haveTarget = true;
            }
        }
    }
    bool moved = false;
    const int32_t width = battle->grid.GetWidth();
    const int32_t height = battle->grid.GetHeight();
    // A board without cells has nowhere to go.
    if (haveTarget && width > 0 && height > 0) {
        // std::clamp needs its lower bound not to exceed the upper one. A width of 0 would give 0
        // and -1, so the test above has to stay in front. At the left edge a target x of -1
        // becomes 0 again.
        target.x = std::clamp(target.x, 0, width - 1);
        target.z = std::clamp(target.z, 0, height - 1);
        if (c->SetCell(target, force)) {
            c->LookAt(c->GetCell(), true, true);
            moved = true;
        }
    }
    // A resting mouse must not pull the cursor back after a key moved it. Over a portrait the last
    // position isn't updated either, so leaving the portrait still counts as a movement.
    const bool mouseMoved = state.mouseX != cursor.lastMouseX || state.mouseY != cursor.lastMouseY;
    if (force || (mouseMoved && !turnList.list.overPortrait)) {
        cursor.lastMouseX = state.mouseX;
        cursor.lastMouseY = state.mouseY;
        if (c->SetCellIndex(PickCell(state.mouseX, state.mouseY), force)) moved = true;
    }
    if (moved || force) {
        // The direction and cell handlers read this copy later in the same step, so it has to
        // follow the cursor.
        state.cursorCell = c->GetCell();
        UpdateCursorInfo();
    }
}

// The field's two camera limits may come in either order. Taking the smaller and the larger here
// keeps the bounds valid for std::clamp.
float BTLPANEL::PitchMin() const {
    return std::min(battle->fieldEnv.CameraMin.Pitch, battle->fieldEnv.CameraMax.Pitch);
}
float BTLPANEL::PitchMax() const {
    return std::max(battle->fieldEnv.CameraMin.Pitch, battle->fieldEnv.CameraMax.Pitch);
}
float BTLPANEL::DistanceMin() const {
    return std::min(battle->fieldEnv.CameraMin.Distance, battle->fieldEnv.CameraMax.Distance);
}
float BTLPANEL::DistanceMax() const {
    return std::max(battle->fieldEnv.CameraMin.Distance, battle->fieldEnv.CameraMax.Distance);
}

void BTLPANEL::RunCameraHandler(const FRAMEMESSAGE* message) {
    if (!camera.IsEnabled()) return;
    BTLCAMERA& cam = battle->camera;
    const bool over = turnList.list.overPortrait;
    const bool leftDown = DIApplication::IsMouseButtonDown(0) && !over;
    const bool rightDown = DIApplication::IsMouseButtonDown(1) && !over;
    if (camera.leftDrag.Update(leftDown, state.mouseX, state.mouseY) == TRACK_DRAG) {
        const D3DXVECTOR3 look = cam.lookAt.GetCurrent();
        const D3DXVECTOR2 centre(static_cast<float>(ScreenWidth) / 2, static_cast<float>(ScreenHeight) / 2);
        const D3DXVECTOR2 moved(centre.x + static_cast<float>(camera.leftDrag.DeltaX()),
                                centre.y + static_cast<float>(camera.leftDrag.DeltaY()));
        D3DXVECTOR3 a, b;
        // The screen's centre and the centre moved by the drag are both projected onto the
        // horizontal plane through the look-at point. Adding a - b makes the ground follow the
        // mouse: with a.x 5 and b.x 6, the look-at point moves 1 towards smaller x. If either ray
        // misses the plane, this step doesn't pan.
        if (Pick_ScreenToPlaneY(&a, centre, look.y, &battle->view) &&
            Pick_ScreenToPlaneY(&b, moved, look.y, &battle->view)) {
            D3DXVECTOR3 to(look.x + (a.x - b.x), look.y, look.z + (a.z - b.z));
            const D3DXVECTOR3 first = battle->grid.CellCenterFlat(GRIDPOINT{0, 0, 0});
            const D3DXVECTOR3 last = battle->grid.CellCenterFlat(
                GRIDPOINT{battle->grid.GetWidth() - 1, battle->grid.GetHeight() - 1, 0});
            // The point is held between the centres of the first and last cell before its ground
            // height is asked for, and within the field's camera limits afterwards.
            to.x = std::clamp(to.x, std::min(first.x, last.x), std::max(first.x, last.x));
            to.z = std::clamp(to.z, std::min(first.z, last.z), std::max(first.z, last.z));
            to.y = battle->grid.GroundAdjust(to, 1);
            const D3DXVECTOR3& lo = battle->fieldEnv.CameraMin.LookAt;
            const D3DXVECTOR3& hi = battle->fieldEnv.CameraMax.LookAt;
            to.x = std::clamp(to.x, std::min(lo.x, hi.x), std::max(lo.x, hi.x));
            to.y = std::clamp(to.y, std::min(lo.y, hi.y), std::max(lo.y, hi.y));
            to.z = std::clamp(to.z, std::min(lo.z, hi.z), std::max(lo.z, hi.z));
            // The jump takes the new x and z but the old height, and the move then aims at the
            // ground height. The view thus sticks to the mouse while only its height is left to
            // glide.
            cam.lookAt.Jump(D3DXVECTOR3(to.x, look.y, to.z));
            cam.lookAt.MoveTo(to);
        }
    }
    if (camera.rightDrag.Update(rightDown, state.mouseX, state.mouseY) == TRACK_DRAG) {
        // 360 pixels of drag make one radian, so 90 pixels turn the view by 0.25. Yaw wraps round
        // the full circle, while pitch stops at its limits.
        const float yaw = WrapFloat(
            cam.yaw.GetCurrent() + static_cast<float>(camera.rightDrag.DeltaX()) / 360.0f, 0.0f, kTwoPi);
        const float pitch =
            std::clamp(cam.pitch.GetCurrent() + static_cast<float>(camera.rightDrag.DeltaY()) / 360.0f,
                       PitchMin(), PitchMax());
        cam.angles.Jump(ANGLEPAIR{yaw, pitch});
    }
    // Keys and zoom buttons wait while a mouse button holds the camera, so the two don't work
    // against each other.
    if (camera.leftDrag.IsDown() || camera.rightDrag.IsDown()) return;
    const bool keysCount = state.shift && !state.alt;
    const bool padCounts = DIApplication::IsPadButtonDown(2) != 0;
    const bool l = (keysCount && state.keyLeft) || (padCounts && state.padLeft);
    const bool u = (keysCount && state.keyUp) || (padCounts && state.padUp);
    const bool r = (keysCount && state.keyRight) || (padCounts && state.padRight);
    const bool d = (keysCount && state.keyDown) || (padCounts && state.padDown);
    const bool zoomIn = DIApplication::IsKeyDown(0xC9) || DIApplication::IsPadButtonDown(6);
    const bool zoomOut = DIApplication::IsKeyDown(0xD1) || DIApplication::IsPadButtonDown(7);
    if (!(l || u || r || d || zoomIn || zoomOut)) return;
    // With a stepLength of 0.02 the angles change by 0.06 radians and the zoom step is 0.03, which
    // takes a distance of 10 to 9.7 on zooming in.
    const float rate = 3.0f * static_cast<float>(message->stepLength);
    float yaw = cam.yaw.GetCurrent();
    float pitch = cam.pitch.GetCurrent();
    float distance = cam.distance.GetCurrent();
    if (l) yaw = WrapFloat(yaw + rate, 0.0f, kTwoPi);
    if (r) yaw = WrapFloat(yaw - rate, 0.0f, kTwoPi);
    if (u) pitch = std::clamp(pitch + rate, PitchMin(), PitchMax());
    if (d) pitch = std::clamp(pitch - rate, PitchMin(), PitchMax());
    const float step = std::max(rate * 0.5f, kMinZoomStep);
    if (zoomIn) distance *= 1 - step;
    if (zoomOut) distance *= 1 + step;
    distance = std::clamp(distance, DistanceMin(), DistanceMax());
    cam.JumpAngles(yaw, pitch, distance);
}

bool BTLPANEL::OnChannel2(const WINDOWMESSAGE* message) {
    if (!inputActive || !camera.IsEnabled() || message->message != 0x20A) return true;
    // The wheel's amount is the signed high word: 0xFF88 has to become -120, not 65416, or the
    // direction would be lost.
    const int16_t wheel = static_cast<int16_t>((static_cast<uint32_t>(message->wParam) >> 16) & 0xFFFF);
    if (wheel == 0) return false;
    BTLCAMERA& cam = battle->camera;
    // The zoom follows the last frame's time, as the original controls did.
    const float f = std::max(static_cast<float>(std::abs(wheel)) / 120.0f *
                                 static_cast<float>(lastFrameTime) * 5.0f * 0.5f,
                             kMinZoomStep);
    // One notch of 120 with a frame time of 0.016 gives f = 0.04, so a distance of 10 becomes 9.6
    // forwards and 10.4 backwards, before the limits apply.
    float distance = cam.distance.GetCurrent() * (wheel > 0 ? 1 - f : 1 + f);
    distance = std::clamp(distance, DistanceMin(), DistanceMax());
    cam.JumpAngles(cam.yaw.GetCurrent(), cam.pitch.GetCurrent(), distance);
    return false;
}

void BTLPANEL::RunCancelHandler() {
    if (!cancel.IsEnabled()) return;
    // Cancel acts on the release because the right button also turns the camera; by then it is
    // known whether the press became a drag, which cancels nothing.
    if (cancel.press.Update(state.cancel || DIApplication::IsMouseButtonDown(1)) != TRACK_RELEASE) return;
    if (IsCameraDragging()) return;
    // While a left press on the board is under way, the first cancel drops only that press, and no
    // command is queued. This relies on the cell handler running later in the step.
    if (cell.IsEnabled() && cell.leftButton.Last() != TRACK_IDLE) {
        cell.leftButton.Reset(true);
        return;
    }
    Queue(BTLCOMMAND_CANCEL, GRIDPOINT{-1, -1, 0}, nullptr, -1);
}

void BTLPANEL::RunDirectionHandler() {
    if (!direction.IsEnabled()) return;
    const bool dragging = IsCameraDragging();
    // The nearest arrow is chosen only after a mouse movement, so a facing picked with the keys
    // isn't overwritten by a mouse at rest.
    const bool mouseMoved = state.mouseX != direction.lastMouseX || state.mouseY != direction.lastMouseY;
    if (!dragging && mouseMoved) {
        direction.lastMouseX = state.mouseX;
        direction.lastMouseY = state.mouseY;
        int32_t best = -1;
        float bestDistance = 0;
        for (int i = 0; i < 4; ++i) {
            // The fourth row of each matrix is its translation, so this is the arrow's centre in
            // the world. Arrows whose centre can't be projected are passed over.
            const D3DXVECTOR3 centre(direction.arrows[i]._41, direction.arrows[i]._42,
                                     direction.arrows[i]._43);
            D3DXVECTOR3 screen;
            if (!battle->view.Project(&screen, &centre)) continue;
            const float dist = std::hypot(screen.x - static_cast<float>(state.mouseX),
                                          screen.y - static_cast<float>(state.mouseY));
            if (best < 0 || dist < bestDistance) {
                best = i;
                bestDistance = dist;
            }
        }
        if (best >= 0) direction.highlighted = best;
    }
    // Only a fresh press counts here, not a repeat, so holding a key doesn't send the highlight
    // round. The sound is played only when the facing changes.
    if (UpdateBoardKeys(&direction.keys, state) == TRACK_PRESS && direction.keys.Direction() >= 0) {
        const int32_t facing = KeyFacing(direction.keys.Direction());
        if (facing != direction.highlighted) {
            direction.highlighted = facing;
            Battle_PlayInterfaceSound("se001");
        }
    }
    const int32_t confirm = direction.confirm.Update(state.confirm != 0);
    const int32_t click =
        direction.leftButton.Update(DIApplication::IsMouseButtonDown(0) && !turnList.list.overPortrait);
    const bool clicked = click == TRACK_RELEASE && SameCell(cell.pressed, state.cursorCell);
    if (!dragging && (confirm == TRACK_PRESS || clicked) && direction.highlighted >= 0)
        Queue(BTLCOMMAND_DIRECTION, GRIDPOINT{-1, -1, 0}, nullptr, direction.highlighted);
}

void BTLPANEL::RunCellHandler() {
    if (!cell.IsEnabled()) return;
    bool valid = true;
    const GRIDPOINT at = state.cursorCell;
    const bool onBoard = Cursor()->GetCellIndex() >= 0;
    // Read before the switch, because the press and release cases rewrite cell.outside and the
    // release must know how its press began.
    const bool hasOutside = cell.outside.x != kNoOutside;
    const int32_t left =
        cell.leftButton.Update(DIApplication::IsMouseButtonDown(0) && !turnList.list.overPortrait);
    if (IsCameraDragging()) {
        // No board cell is (-2, -2), so a press that turned into a camera drag matches no cell
        // afterwards and can't choose one.
        cell.pressed = GRIDPOINT{-2, -2, 0};
        cell.outside = GRIDPOINT{kNoOutside, 0, 0};
        cell.leftButton.Reset(false);
        valid = false;
    } else {
        // A press is remembered in `pressed` when it begins on a cell in range, else in `outside`.
        // Pressing (3, 2) and releasing there queues that cell; releasing on (4, 2) plays se003
        // and queues nothing. A press begun outside queues BTLCOMMAND_OUTSIDE wherever it is
        // released.
        switch (left) {
        case TRACK_PRESS:
            cell.outside = GRIDPOINT{kNoOutside, 0, 0};
            if (!onBoard) {
                cell.outside = GRIDPOINT{-1, -1, 0};
                valid = false;
            } else if (rangeQuery->IsInRange(at)) {
                cell.pressed = at;
            } else {
                cell.outside = at;
                valid = false;
            }
            break;
        case TRACK_HELD:
            if (hasOutside || !SameCell(at, cell.pressed)) valid = false;
            break;
        case TRACK_RELEASE: {
            const GRIDPOINT released = hasOutside ? cell.outside : cell.pressed;
            if (hasOutside) {
                Queue(BTLCOMMAND_OUTSIDE, GRIDPOINT{-1, -1, 0}, nullptr, -1);
                cell.outside = GRIDPOINT{kNoOutside, 0, 0};
            }
            if (!turnList.list.overPortrait && onBoard && rangeQuery->IsInRange(at) &&
                SameCell(at, released)) {
                Queue(BTLCOMMAND_CELL, at, nullptr, -1);
            } else {
                Battle_PlayInterfaceSound("se003");
                valid = false;
            }
            break;
        }
        default:
            cell.outside = GRIDPOINT{kNoOutside, 0, 0};
            if (!onBoard) valid = false;
            break;
        }
    }
    SetCursorValid(valid);
    const int32_t confirm = cell.confirm.Update(state.confirm != 0);
    // The tracker is updated first, whatever the button does. A held left button then blocks the
    // confirm key, so the two can't both choose a cell.
    if (cell.leftButton.Last() < TRACK_HELD && confirm == TRACK_PRESS) {
        if (Cursor()->GetCellIndex() >= 0 && rangeQuery->IsInRange(state.cursorCell))
            Queue(BTLCOMMAND_CELL, state.cursorCell, nullptr, -1);
        else
            Battle_PlayInterfaceSound("se003");
    }
}

// ---- The facing arrows.

void BTLPANEL::SetArrowPosition(const D3DXVECTOR3& point) {
    // The constructor sets arrowPoint.x to NaN, which equals nothing, so the first call builds the
    // matrices whatever the point is. Later calls with the same point cost nothing.
    if (point.x == arrowPoint.x && point.y == arrowPoint.y && point.z == arrowPoint.z) return;
    arrowPoint = point;
    static const float turns[4] = {3 * kPi / 2, kPi, kPi / 2, 0};
    for (int i = 0; i < 4; ++i) {
        D3DXMATRIX quad, out, facing, place;
        D3DXMatrixRotationY(&quad, 3 * kPi / 2);
        D3DXMatrixTranslation(&out, 2.0f, 0, 0);
        D3DXMatrixRotationY(&facing, turns[i]);
        D3DXMatrixTranslation(&place, point.x, point.y, point.z);
        // Vectors are rows here, so the matrices apply from left to right: turn the quad, push it
        // 2 units along x, swing it round the centre, then move it to the point. Arrow 0 ends up
        // at z + 2, arrow 1 at x - 2, arrow 2 at z - 2 and arrow 3 at x + 2. Swinging before
        // pushing would stack all four on one spot.
        D3DXMATRIX m = quad * out;
        m = m * facing;
        direction.arrows[i] = m * place;
    }
}

bool BTLPANEL::OnChannel9() {
    if (!direction.IsEnabled() || !D3DApp || !D3DApp->Device) return true;
    BillboardTexture* sheet = turnList.list.GetTexture();
    D3DTexture* texture = sheet ? sheet->GetFull() : nullptr;
    // The size of 256 stands in when the sheet is missing or reports none, which also avoids a
    // division by zero.
    const float w = sheet && sheet->GetImageWidth() > 0 ? sheet->GetImageWidth() : 256.0f;
    const float h = sheet && sheet->GetImageHeight() > 0 ? sheet->GetImageHeight() : 256.0f;
    // The arrow is a piece of the sheet 24 pixels square. At 256 by 256, u runs from 0.46875 to
    // 0.5625 and v from 0.03125 to 0.125.
    const float u0 = 120 / w, v0 = 8 / h, u1 = 144 / w, v1 = 32 / h;
    const D3DXVECTOR3 corners[4] = {{-1, 0, 1}, {1, 0, 1}, {1, 0, -1}, {-1, 0, -1}};
    const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    // Two triangles sharing the diagonal from corner 0 to corner 2. Four arrows of 6 vertices fill
    // the 24 places and give the 8 triangles drawn below.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    ArrowVertex vertices[24];
    for (int a = 0; a < 4; ++a)
        for (int k = 0; k < 6; ++k) {
            D3DXVECTOR3 p;
            D3DXVec3TransformCoord(&p, &corners[order[k]], &direction.arrows[a]);
            vertices[a * 6 + k] = {p.x, p.y, p.z, kArrowColour, uv[order[k]][0], uv[order[k]][1]};
        }
    IDirect3DDevice9* device = D3DApp->Device;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The vertices were already moved into the world above, so that one call can draw all the
    // arrows; any other world matrix would move them twice.
    device->SetTransform(D3DTS_WORLD, &identity);
    const RenderStateSetter states(kArrowStates, static_cast<int>(std::size(kArrowStates)));
    const TextureStageGuard stage(0, texture);
    device->SetFVF(kArrowFvf);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 8, vertices, sizeof(ArrowVertex));
    return true;
}

bool BTLPANEL::OnChannel10() {
    // With input switched off the list isn't drawn either, in step with RunTurnListHandler, which
    // then drops its hover.
    if (turnList.IsEnabled() && inputEnabled) turnList.list.Draw(selectedUnit);
    return true;
}
