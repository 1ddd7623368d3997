// A billboard that shows a character seen from one of several directions.
//
// Its animation files hold, beside or instead of a plain label ("walk"), one
// label per direction: "walk_0A" to "walk_4A" (five directions: 0 faces the
// viewer, 2 faces left, 4 faces away) or only "walk_1A" and "walk_3A" (the
// two diagonals). Directions 5 to 7 are shown as 3 to 1 mirrored. A direction
// controller attached to the billboard watches the billboard's facing angle
// and the camera, picks the direction the camera sees the character from and
// switches to that label without restarting the animation. Every draw brings
// the label up to date first.
//
// The camera all controllers look through is one program-wide snapshot: the
// battle captures it once per frame after setting its camera
// (BillExtend_CaptureCamera).
#pragma once

#include <cstdint>
#include <string>

#include "platform/d3dx9/math.h"
#include "sprite/Billboard.h"

class BillExtend;
class ViewSnapshot;

// Label modes of the label a BillExtend shows.
enum BillDirectionMode : int32_t {
    BILL_DIRECTION_PLAIN = 0,     // the label exists under its own name
    BILL_DIRECTION_DIAGONALS = 1, // "%s_1A" and "%s_3A"
    BILL_DIRECTION_FIVE = 2,      // "%s_0A" to "%s_4A"
};

constexpr float BILL_TURN_OFFSET_DEFAULT = 0.7853982f; // pi/4

// A direction: its number (0-4 as shown; -1 none, -2 keep the one shown) and
// whether the picture is mirrored.
struct BillDirection {
    int32_t Number;
    uint8_t Mirror;
    bool operator==(const BillDirection& o) const { return Number == o.Number && Mirror == o.Mirror; }
};

// The base label a BillExtend shows and the mirror of the direction shown.
struct BillDirectionLabel {
    std::string Label;
    uint8_t Mirror = 0;
};

// How the sprite's own direction angle follows its facing.
struct BillTurn {
    uint8_t Enabled;
    float Reference; // radians
    float Offset;    // radians
};

// A controller's interface. Attach and Detach keep the served billboard; the
// rest is the concrete controller's.
class BillExtendController {
  public:
    BillExtendController() = default;
    BillExtendController(const BillExtendController&) = delete;
    BillExtendController& operator=(const BillExtendController&) = delete;
    virtual ~BillExtendController() = default;

    // A fresh controller of the same class; no state is copied.
    virtual BillExtendController* Clone() = 0;
    // False for null; a controller serving another billboard leaves it first.
    virtual bool Attach(BillExtend* billboard);
    virtual bool Detach();
    // The label's mode: 2 for "%s_0A", "%s_2A" and "%s_4A", else 1 for
    // "%s_1A" and "%s_3A", else -1.
    virtual int32_t CountDirections(const char* label) = 0;
    virtual BillDirection GetCurrent() = 0;
    // The label of the current direction, or null when none is chosen.
    virtual const char* LabelForCurrent(const char* label, int32_t mode) = 0;
    // Chooses the direction; true when the label must change.
    virtual bool Update(BillDirectionLabel& record, int onlyOnChange) = 0;
    // The label of the chosen direction, which becomes the applied one; null
    // when the one shown stays.
    virtual const char* TakeLabel(const char* label) = 0;
    // Sets the billboard's own direction angle from the turn record.
    virtual void ApplyTurn() = 0;
    virtual void OnFacingChanged() {}
    virtual void SetTurn(const BillTurn& turn) = 0;
    // Forgets the applied direction, so the next update applies one.
    virtual void ResetLast() = 0;

    BillExtend* GetBillboard() const { return Served; }

  protected:
    BillExtend* Served = nullptr;
};

class BillDirectionController : public BillExtendController {
  public:
    BillDirectionController();

    BillExtendController* Clone() override;
    int32_t CountDirections(const char* label) override;
    BillDirection GetCurrent() override;
    const char* LabelForCurrent(const char* label, int32_t mode) override;
    bool Update(BillDirectionLabel& record, int onlyOnChange) override;
    const char* TakeLabel(const char* label) override;
    void ApplyTurn() override;
    void SetTurn(const BillTurn& turn) override;
    void ResetLast() override;
    // "%s_%dA" into the controller's label buffer.
    virtual const char* MakeLabel(const char* label, int32_t direction, int32_t mode);
    // The direction for a screen angle (radians, y down the screen) given the
    // last applied one: out keeps -2 when the angle lies within 2 degrees of
    // the lower edge of the last direction's sector. False, with (-1, false),
    // without a billboard or a directional mode.
    virtual bool ChooseDirection(BillDirection& out, float screenAngle, const BillDirection& last);

    BillDirection GetLast() const { return Last; }
    const BillTurn& GetTurn() const { return Turn; }

  private:
    std::string LabelBuffer;
    BillDirection Current{0, 0};
    BillDirection Last{-1, 0};
    float LastFacing;
    BillTurn Turn{0, 0, 0};
    D3DXMATRIX FacingRotation;
    uint32_t CameraCounterSeen;
};

class BillExtend : public Billboard {
  public:
    BillExtend();
    ~BillExtend() override;

    int LoadFrom(Billboard* other, int32_t flags) override;
    int CopyFrom(Billboard* other, int32_t flags) override;
    // Fails for a null label, an unbound billboard or a label that exists
    // neither plainly nor in directions.
    int SetAnime(const char* label, int32_t flags, double seconds) override;
    // The base label ("walk", not "walk_2A").
    const char* GetAnimeLabel() override;
    int IsExistAnime(const char* label) override;
    // The reference angle of the turn record.
    float GetDirection() override;
    void SetDirection(float angle) override;
    // With a directional label, bit 2 is the caller's mirror wish: the stored
    // word mirrors it again when the direction shown is mirrored.
    const uint16_t& GetFlags() override;
    void SetFlags(int32_t flags) override;
    // Brings the direction label up to date before each draw.
    int FilterDraw(int visible) override;

    virtual int LoadFromWithController(Billboard* source, int32_t flags);
    virtual int CopyFromWithController(Billboard* source, int32_t flags);
    virtual float GetFacing();
    virtual void SetFacing(float angle);
    // 0 plain, 1 or 2 directional, -1 neither (or unbound).
    virtual int32_t GetLabelDirections(const char* label);
    virtual int32_t GetDirectionMode();
    virtual BillDirection GetCurrentDirection();
    // Starts the label of the chosen direction. refresh: only when the
    // direction changed, with the flags and time in force.
    virtual int ApplyDirection(int refresh, int32_t flags, double seconds);

    // 1 when the controller was attached and stored. A present controller is
    // detached first and handed back through old when asked for, else
    // deleted.
    int SetController(BillExtendController* controller, BillExtendController** old = nullptr);
    BillExtendController* GetController() const { return Controller; }
    void SetTurnEnabled(bool on);
    void SetTurnOffset(float angle);
    const BillTurn& GetTurn() const { return Turn; }
    int RefreshDirection();
    // The owner's draw option: 2 draws the sprite as translucent, in the
    // second normal group of the blend table (blend set 1), which the battle
    // draws after the solid sprites; other values use blend set 0.
    void SetOption(int32_t value);
    int32_t GetOption() const { return Option; }

  private:
    int StartLabel(const char* label, int32_t flags, double seconds);

    BillExtendController* Controller = nullptr;
    float Facing = 0;
    int32_t Mode = BILL_DIRECTION_PLAIN;
    BillDirectionLabel Shown;
    uint8_t CallerMirror = 0;
    uint16_t FlagsCopy = BILLBOARD_DEFAULT_FLAGS;
    BillTurn Turn{1, 0, BILL_TURN_OFFSET_DEFAULT};
    int32_t Option = 0;
};

// The camera every controller looks through.
void BillExtend_CaptureCamera();
ViewSnapshot& BillExtend_GetCamera();
uint32_t BillExtend_GetCameraCounter();
