/*
 * Shows a sprite from the side the camera sees by switching between labels drawn for single
 * directions, some of them mirrored. SetAnime finds out whether a label is plain or a set of
 * directions; ApplyDirection then has the controller choose a number, starts the matching label
 * and restores flags and turn. FilterDraw repeats the choice for a visible billboard but starts a
 * label only when the direction differs. The choice depends on the shared camera, so
 * BillExtend_CaptureCamera must run after the view changes. Starting a label may run callbacks
 * that end the billboard, so its handle is checked before members are used again.
 */
#include "sprite/BillExtend.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/Constants.h"
#include "sprite/BillboardCore.h"
#include "sprite/BillboardShare.h"
#include "engine/graphics/ViewSnapshot.h"

namespace {

constexpr float Pi = 3.14159265f;
constexpr float TwoPi = 6.2831855f;
// How far past the edge of its sector the direction shown is kept, so that
// a character seen along a sector edge does not flicker between two labels.
constexpr float KeepAngle = 0.034906585f;                                              // 2 degrees
// Used just to start a direction's label; ApplyDirection sets the caller's own flags straight
// afterwards.
constexpr int32_t StartFlags = BILLBOARD_VISIBLE | BILLBOARD_PLAYING | BILLBOARD_LOOP; // 67

uint32_t CameraCounter = 0;

bool SameFloat(float a, float b) {
    // Compares the bits, so a value that is not a number equals itself and does not count as a
    // change on every call.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// True when angle lies less than KeepAngle from reference, either side.
bool NearAngle(float angle, float reference) {
    float difference = WrapRadians(angle) - WrapRadians(reference);
    // Folds the difference across the full turn: -6.26 becomes about 0.023, so two angles on
    // either side of the seam still count as near.
    if (difference >= Pi) difference -= TwoPi;
    if (difference < -Pi) difference += TwoPi;
    return std::fabs(difference) < KeepAngle;
}

} // namespace

// ---- The camera ---------------------------------------------------------------

ViewSnapshot& BillExtend_GetCamera() {
    static ViewSnapshot camera;
    return camera;
}

void BillExtend_CaptureCamera() {
    BillExtend_GetCamera().Capture();
    // The new count tells every direction controller that its last choice may be out of date.
    ++CameraCounter;
}

uint32_t BillExtend_GetCameraCounter() {
    return CameraCounter;
}

// ---- BillExtendController -------------------------------------------------------

bool BillExtendController::Attach(BillExtend* billboard) {
    if (!billboard) return false;
    if (Served) Detach();
    Served = billboard;
    return true;
}

// True hands the controller over to the caller, which then deletes it or gives it back through
// SetController.
bool BillExtendController::Detach() {
    Served = nullptr;
    return true;
}

// ---- BillDirectionController ------------------------------------------------------

BillDirectionController::BillDirectionController()
    : LastFacing(SPRITE_NOT_GIVEN_FLOAT), CameraCounterSeen(BillExtend_GetCameraCounter() - 1) {
    LabelBuffer.reserve(64);
    D3DXMatrixIdentity(&FacingRotation);
}

// The clone takes over nothing from this controller; it serves no billboard until SetController
// attaches it.
BillExtendController* BillDirectionController::Clone() {
    return new BillDirectionController;
}

int32_t BillDirectionController::CountDirections(const char* label) {
    if (!Served || !label) return -1;
    const auto exists = [&](int32_t direction) {
        // Calls the base class on purpose: BillExtend's own IsExistAnime comes back to this method
        // and would recurse without end.
        return Served->Billboard::IsExistAnime(MakeLabel(label, direction, 0)) != 0;
    };
    // The set of five is tested first and wins when both sets exist. Labels 1 and 3 are not tested
    // for it, though ChooseDirection can pick them.
    if (exists(0) && exists(2) && exists(4)) return BILL_DIRECTION_FIVE;
    if (exists(1) && exists(3)) return BILL_DIRECTION_DIAGONALS;
    return -1;
}

BillDirection BillDirectionController::GetCurrent() {
    return Current;
}

const char* BillDirectionController::LabelForCurrent(const char* label, int32_t mode) {
    if (Current.Number < 0) return nullptr;
    return MakeLabel(label, Current.Number, mode);
}

bool BillDirectionController::Update(BillDirectionLabel& record, int onlyOnChange) {
    if (!Served) return false;
    // While a direction is held at a sector edge, Current is -2 and differs from Last, so the
    // choice is made again on each call until the angle leaves the edge.
    bool changed = !onlyOnChange || !(Last == Current);
    const float facing = Served->GetFacing();
    if (!SameFloat(facing, LastFacing)) {
        LastFacing = facing;
        D3DXMatrixRotationY(&FacingRotation, WrapRadians(Pi - facing));
        changed = true;
    }
    const uint32_t counter = BillExtend_GetCameraCounter();
    // A change of position alone does not get past this test; it is noticed after the next camera
    // capture.
    if (counter == CameraCounterSeen && !changed) return false;
    CameraCounterSeen = counter;

    // Where a point ahead of the character lands on the screen, seen from
    // where the character stands, tells the side the camera sees.
    D3DXVECTOR3 position;
    Served->GetWorldPosition(&position);
    const D3DXVECTOR3 ahead(10, 0, 0);
    D3DXVECTOR3 turned;
    D3DXVec3TransformCoord(&turned, &ahead, &FacingRotation);
    const D3DXVECTOR3 front = position + turned;
    ViewSnapshot& camera = BillExtend_GetCamera();
    D3DXVECTOR3 p, q;
    camera.Project(&p, &position);
    camera.Project(&q, &front);
    const float angle = WrapRadians(std::atan2(q.y - p.y, q.x - p.x));

    ChooseDirection(Current, angle, Last);
    // Written even if no new label follows, because SetFlags combines this mirror with the
    // caller's.
    record.Mirror = Current.Mirror;
    return onlyOnChange ? !(Current == Last) : true;
}

const char* BillDirectionController::TakeLabel(const char* label) {
    // A held direction (-2) gives no label and leaves Last alone, so Last still names the
    // direction on the screen.
    if (Current.Number < 0) return nullptr;
    Last = Current;
    return MakeLabel(label, Current.Number, Served ? Served->GetDirectionMode() : 0);
}

void BillDirectionController::ApplyTurn() {
    if (!Served) return;
    if (!Turn.Enabled) {
        Served->Billboard::SetDirection(0);
        return;
    }
    // With reference 1.0, facing 0.25 and offset 0.5, directions 0 to 2 get 1.25, while 3 and 4
    // get 0.25 plus a full turn.
    const float angle = Turn.Reference - Served->GetFacing();
    const int32_t mode = Served->GetDirectionMode();
    // Directions seen from behind turn the other way.
    if ((mode == BILL_DIRECTION_DIAGONALS || mode == BILL_DIRECTION_FIVE) && Current.Number >= 3 &&
        Current.Number <= 6)
        Served->Billboard::SetDirection(angle + (TwoPi - Turn.Offset));
    else
        Served->Billboard::SetDirection(angle + Turn.Offset);
}

// Only stores the values; the sprite turns when ApplyTurn runs after the next label start.
void BillDirectionController::SetTurn(const BillTurn& turn) {
    Turn = turn;
}

void BillDirectionController::ResetLast() {
    Last = {-1, 0};
}

// "walk" and 3 give "walk_3A". The pointer leads into LabelBuffer and holds until the next call,
// so callers that keep the name must copy it.
const char* BillDirectionController::MakeLabel(const char* label, int32_t direction, int32_t) {
    char number[16];
    std::snprintf(number, sizeof number, "_%dA", direction);
    LabelBuffer = label ? label : "";
    LabelBuffer += number;
    return LabelBuffer.c_str();
}

bool BillDirectionController::ChooseDirection(BillDirection& out, float screenAngle,
                                              const BillDirection& last) {
    if (!Served) {
        out = {-1, 0};
        return false;
    }
    const float angle = WrapRadians(screenAngle);
    // Undoes the mirroring to get the sector of the full circle: direction 2 mirrored is sector 6.
    const int32_t full = last.Mirror ? 8 - last.Number : last.Number;
    // Only a direction actually shown is kept: after a new label (last -1)
    // the direction is always chosen afresh.
    const bool shown = last.Number >= 0;
    switch (Served->GetDirectionMode()) {
    case BILL_DIRECTION_FIVE: {
        // The reference is the lower edge of the sector shown. Testing one edge is enough: turning
        // up switches at once, turning back down switches only 2 degrees past the same edge, so
        // the label cannot flip to and fro there.
        if (shown && NearAngle(angle, static_cast<float>(full) * (Pi / 4) - 3 * Pi / 2 - Pi / 8)) {
            out = {-2, last.Mirror};
            return true;
        }
        // Eight sectors of 45 degrees, with sector 0 centred on the angle Pi / 2. Angle 0 gives
        // 6.5, so sector 6, shown as direction 2 mirrored; angle Pi gives sector 2, shown as it
        // is.
        const int32_t n = static_cast<int32_t>((angle + 3 * Pi / 2 + Pi / 8) / (Pi / 4)) % 8;
        out = n > 4 ? BillDirection{8 - n, 1} : BillDirection{n, 0};
        return true;
    }
    case BILL_DIRECTION_DIAGONALS: {
        if (shown && NearAngle(angle, static_cast<float>((full - 1) / 2) * (Pi / 2) - 3 * Pi / 2)) {
            out = {-2, last.Mirror};
            return true;
        }
        // Four sectors of 90 degrees, numbered 1, 3, 5 and 7. An angle of Pi / 4 gives 3.5, so n
        // is 3 and d is 7, shown as direction 1 mirrored.
        const int32_t n = static_cast<int32_t>((angle + 3 * Pi / 2) / (Pi / 2)) % 4;
        const int32_t d = 2 * n + 1;
        out = d > 4 ? BillDirection{8 - d, 1} : BillDirection{d, 0};
        return true;
    }
    default:
        out = {-1, 0};
        return false;
    }
}

// ---- BillExtend: life -------------------------------------------------------------

BillExtend::BillExtend() = default;

BillExtend::~BillExtend() {
    if (BillExtendController* controller = Controller) {
        Controller = nullptr;
        if (controller->Detach()) delete controller;
    }
}

// Takes ownership of the controller only when it returns 1; after 0 the caller still owns it. The
// present controller is detached first and goes to old, or is deleted without old, even if the new
// one is null or refuses.
int BillExtend::SetController(BillExtendController* controller, BillExtendController** old) {
    if (old) *old = nullptr;
    // Setting the controller already set must not delete it.
    if (controller && controller == Controller) return 1;
    if (BillExtendController* present = Controller) {
        Controller = nullptr;
        if (present->Detach()) {
            if (old)
                *old = present;
            else
                delete present;
        }
    }
    if (!controller || !controller->Attach(this)) return 0;
    Controller = controller;
    return 1;
}

int BillExtend::LoadFrom(Billboard* other, int32_t flags) {
    return LoadFromWithController(other, flags);
}

int BillExtend::CopyFrom(Billboard* other, int32_t flags) {
    return CopyFromWithController(other, flags);
}

int BillExtend::LoadFromWithController(Billboard* source, int32_t flags) {
    if (!Billboard::LoadFrom(source, flags)) return 0;
    // A source that is a plain Billboard, or has no controller, leaves this billboard's controller
    // in place.
    auto* extend = dynamic_cast<BillExtend*>(source);
    if (extend && extend->Controller) {
        BillExtendController* clone = extend->Controller->Clone();
        if (clone && !SetController(clone)) delete clone;
    }
    return 1;
}

int BillExtend::CopyFromWithController(Billboard* source, int32_t flags) {
    // Both are read before the copy, because afterwards this object may be gone and its members
    // must not be touched until IsAlive has confirmed it.
    BillboardCore* core = Core;
    const BillboardHandle self = GetHandle();
    if (!Billboard::CopyFrom(source, flags)) return 0;
    // The copied label's callbacks may have ended this billboard.
    if (!core->IsAlive(self)) return 0;
    auto* extend = dynamic_cast<BillExtend*>(source);
    if (extend && extend->Controller) {
        BillExtendController* clone = extend->Controller->Clone();
        if (clone && !SetController(clone)) delete clone;
    }
    // Comes after the controller is set, since a label that exists only as a set of directions
    // cannot be found without one. The base label is started, so this billboard chooses its own
    // direction.
    const std::string label = source->GetAnimeLabel();
    SetAnime(label.c_str(), -1, source->GetAnimeTime());
    return 1;
}

// ---- BillExtend: labels -------------------------------------------------------------

int32_t BillExtend::GetLabelDirections(const char* label) {
    if (!IsBound() || !label) return -1;
    // A label that exists under its exact name is plain, even if numbered ones exist beside it.
    if (Billboard::IsExistAnime(label)) return BILL_DIRECTION_PLAIN;
    return Controller ? Controller->CountDirections(label) : -1;
}

int BillExtend::IsExistAnime(const char* label) {
    return GetLabelDirections(label) >= 0 ? 1 : 0;
}

int BillExtend::SetAnime(const char* label, int32_t flags, double seconds) {
    if (!label || !IsBound()) return 0;
    const std::string base = label; // may be the label shown now
    const int32_t mode = GetLabelDirections(base.c_str());
    // An unknown label leaves the present one running and its mode unchanged.
    if (mode == -1) return 0;
    // Must come before Mode changes: for a label with directions GetFlags replaces the sprite's
    // mirror bit by the caller's.
    if (flags == -1) flags = GetFlags();
    Mode = mode;
    Shown.Label = base;
    // Without this the new label could be held at a sector edge as if it were already shown;
    // TakeLabel would return null and the label would not start.
    if (Controller) Controller->ResetLast();
    return ApplyDirection(0, flags, seconds);
}

const char* BillExtend::GetAnimeLabel() {
    return Shown.Label.c_str();
}

int32_t BillExtend::GetDirectionMode() {
    return Mode;
}

BillDirection BillExtend::GetCurrentDirection() {
    return Controller ? Controller->GetCurrent() : BillDirection{-1, 0};
}

// Returns -1 when the billboard has ended; the caller must then return without touching a member.
int BillExtend::StartLabel(const char* label, int32_t flags, double seconds) {
    BillboardCore* core = Core;
    const BillboardHandle self = GetHandle();
    const uint32_t changes = core->GetChangeCounter();
    // Starting a label puts the sprite where its first page says; the owner's
    // place stays.
    D3DXVECTOR3 position;
    GetWorldPosition(&position);
    // The argument may point into LabelBuffer or Shown.Label, which a callback can change while
    // the label starts.
    const std::string name = label;
    const int result = Billboard::SetAnime(name.c_str(), flags, seconds);
    // Its first page's callbacks may have ended this billboard.
    if (core->GetChangeCounter() != changes && !core->IsAlive(self)) return -1;
    SetWorldPosition(position);
    return result;
}

int BillExtend::ApplyDirection(int refresh, int32_t flags, double seconds) {
    if (Mode == BILL_DIRECTION_PLAIN) {
        if (refresh) return 1;
        const int result = StartLabel(Shown.Label.c_str(), flags, seconds);
        if (result < 0) return 0;
        if (Controller) Controller->ApplyTurn();
        return result;
    }
    if (!Controller) return 0;
    if (!Controller->Update(Shown, refresh)) return 1;
    if (refresh) {
        // The new direction goes on at the same time with the caller's flags, so the turn does not
        // restart the animation.
        flags = GetFlags();
        seconds = GetAnimeTime();
    }
    const char* label = Controller->TakeLabel(Shown.Label.c_str());
    if (!label) return 1;
    const int result = StartLabel(label, StartFlags, seconds);
    if (result < 0) return 0;
    // Replaces StartFlags and must follow Update, which has set the mirror of the direction now
    // shown.
    SetFlags(flags);
    if (Controller) Controller->ApplyTurn();
    return result;
}

// Makes the choice afresh and starts the label again at its present time even if the direction is
// the same; a direction held at a sector edge just keeps running.
int BillExtend::RefreshDirection() {
    return ApplyDirection(0, GetFlags(), GetAnimeTime());
}

int BillExtend::FilterDraw(int visible) {
    if (!visible) return 0;
    // The flags and time given here go unused, as a refresh reads its own. The result is 0 when
    // the label could not be started, the billboard ended or the controller is missing.
    return ApplyDirection(1, -1, 0) ? 1 : 0;
}

// ---- BillExtend: facing and turn -------------------------------------------------------

float BillExtend::GetFacing() {
    return Facing;
}

void BillExtend::SetFacing(float angle) {
    if (SameFloat(angle, Facing)) return;
    Facing = angle;
    if (Controller) {
        Controller->OnFacingChanged();
        Controller->SetTurn(Turn);
    }
}

// Gives the reference angle as it was set, not the angle of the sprite, which ApplyTurn works out
// from facing and offset.
float BillExtend::GetDirection() {
    return Turn.Reference;
}

void BillExtend::SetDirection(float angle) {
    if (SameFloat(angle, Turn.Reference)) return;
    Turn.Reference = angle;
    if (Controller) Controller->SetTurn(Turn);
}

void BillExtend::SetTurnEnabled(bool on) {
    const uint8_t enabled = on ? 1 : 0;
    if (enabled == Turn.Enabled) return;
    Turn.Enabled = enabled;
    if (Controller) Controller->SetTurn(Turn);
}

void BillExtend::SetTurnOffset(float angle) {
    if (SameFloat(angle, Turn.Offset)) return;
    Turn.Offset = angle;
    if (Controller) Controller->SetTurn(Turn);
}

// ---- BillExtend: flags -----------------------------------------------------------------

const uint16_t& BillExtend::GetFlags() {
    // The result refers to this one member, so the next call overwrites it; copy the value to keep
    // it.
    FlagsCopy = Billboard::GetFlags();
    if (Mode != BILL_DIRECTION_PLAIN)
        FlagsCopy = static_cast<uint16_t>((FlagsCopy & ~BILLBOARD_MIRROR_X) |
                                          (CallerMirror ? BILLBOARD_MIRROR_X : 0));
    return FlagsCopy;
}

void BillExtend::SetFlags(int32_t flags) {
    if (Mode == BILL_DIRECTION_PLAIN) {
        if (flags != -1) CallerMirror = (flags & BILLBOARD_MIRROR_X) ? 1 : 0;
        Billboard::SetFlags(flags);
        return;
    }
    // -1 keeps the caller's word, whose mirror may now meet another direction.
    if (flags == -1) flags = GetFlags();
    CallerMirror = (flags & BILLBOARD_MIRROR_X) ? 1 : 0;
    // Two mirrors cancel out: a caller's mirror on a direction that is itself mirrored draws the
    // picture unmirrored, while GetFlags still reports the caller's bit.
    const bool mirrored = (CallerMirror ^ Shown.Mirror) != 0;
    Billboard::SetFlags((flags & ~BILLBOARD_MIRROR_X) | (mirrored ? BILLBOARD_MIRROR_X : 0));
}
