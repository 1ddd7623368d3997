// The unit marks: a row of up to two 24 x 24 icons over every live unit, the
// unit's status marks (raised and lowered values, status effects) taking
// turns once a second, and during command input a mark over units whose
// orders are listed. Rows sit higher the steeper the camera looks down, fade
// at 7 alpha units a second and are capped by hiding keys: every object that
// must keep the marks faint (a timeline item that hides them) registers
// itself with a cap.
//
// A listener of the battle: channel 1 turns the marks, channel 10 draws them.
// Its group B starts off; the input control switches it on.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "battle/core/EventChannels.h"
#include "engine/graphics/D3DTexture.h"
#include "platform/d3dx9/math.h"

class BATTLESYSTEM;
class BillboardTexture;
class BTLUNIT;
struct UNITSTATUS;

constexpr int32_t UNITMARK_COUNT = 34;
constexpr int32_t UNITMARK_ORDERS = 33;
constexpr float UNITMARK_SIZE = 24;
constexpr double UNITMARK_FADE_RATE = 7.0;

// The texel origin of a mark's cell in the icon sheet; (0, 0) outside 0-33.
D3DXVECTOR2 UnitMark_Texel(int32_t mark);
// The status marks of a unit, in the order they take turns.
std::vector<int32_t> UnitMark_StatusMarks(const UNITSTATUS& status);

struct UNITMARKRECORD {
    BTLUNIT* unit = nullptr;
    D3DXVECTOR3 position;   // the unit's position when the anchor was taken
    D3DXVECTOR3 worldPoint; // the unit's display anchor
    D3DXVECTOR3 screenPoint;
    int32_t needsPlacing = static_cast<int32_t>(0xFF000000);
    int32_t queueCount = 0; // non-empty queues, 0-2
    float alphaTarget = 1.0f;
    float alpha = 0;
    std::deque<int32_t> status;
    std::deque<int32_t> orders;
    std::vector<ScreenVertex> built;  // relative to the row's point
    std::vector<ScreenVertex> placed; // on screen
    int32_t placedAlpha = -1;         // the alpha byte in `placed`

    UNITMARKRECORD();
};

class BTLUNITMARKS : public BTLLISTENER {
  public:
    BTLUNITMARKS(BATTLESYSTEM* battle, bool enable);
    ~BTLUNITMARKS() override;
    BTLUNITMARKS(const BTLUNITMARKS&) = delete;
    BTLUNITMARKS& operator=(const BTLUNITMARKS&) = delete;

    bool OnChannel1(const FRAMEMESSAGE* message) override;
    bool OnChannel10() override;

    // One unit's row, or (null) every live unit's, dropping the rows of
    // units no longer among them.
    void Refresh(BTLUNIT* unit, bool ordersAllowed, bool ordersSuppressed);
    void SetUnitStatus(const UNITSTATUS& status, bool ordersAllowed, bool ordersSuppressed);
    // Drops every cap; the global alpha is worked out again.
    void ResetAlpha();
    // A level of 1 or more (or NaN) removes the key; below 0 counts as 0.
    void SetAlphaCap(uintptr_t key, float level);
    void RemoveAlphaCap(uintptr_t key);
    // The rotation timer back to 0.
    void ResetRotation() { rotationTimer = 0; }
    // Each queue with more than one mark moves its front mark to the back.
    void Rotate(bool rebuild);

    size_t CapCount() const { return caps.size(); }
    float GetGlobalAlpha() const { return globalAlpha; }
    const std::map<BTLUNIT*, UNITMARKRECORD>& GetRecords() const { return records; }
    const UNITMARKRECORD* Find(const BTLUNIT* unit) const;

  private:
    bool EnsureTexture();
    void BuildQuads(UNITMARKRECORD* record);
    void Place(UNITMARKRECORD* record, float heightFactor);

    std::map<BTLUNIT*, UNITMARKRECORD> records;
    double rotationTimer = 0;
    BillboardTexture* texture = nullptr;
    bool changed = false;
    std::map<uintptr_t, float> caps;
    float globalAlpha;
    double fadeTime = 0;
};
