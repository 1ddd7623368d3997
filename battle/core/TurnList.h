// The turn list: the column of unit portraits at the right edge of the battle
// screen, one entry per live unit in the order the units act, each with its
// frame, highlights, order mark and gauges. The panel owns one (its turn-list
// handler makes the portraits clickable through HitTest and the hover state
// below) and draws it on channel 10; the sequencer and the round driver
// refresh it and set its order marks.
//
// The layout shrinks on screens lower than 600 pixels and never grows.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/types.h"
#include "platform/d3dx9/math.h"

class BATTLESYSTEM;
class BillboardTexture;
class BTLUNIT;
struct UnitInfo;

// A sprite rectangle: texels in the sheet (unscaled) and where it is drawn
// (offset and size already scaled).
struct PANELRECT {
    float srcLeft, srcTop, srcWidth, srcHeight, srcRight, srcBottom;
    float dstX, dstY, dstWidth, dstHeight, dstRight, dstBottom;
};

struct PANELLAYOUT {
    // For a screen of that size: scale min(1, height / 600).
    void Compute(int32_t screenWidth, int32_t screenHeight);

    float scale = 1;
    float screenWidth = 800;
    float screenHeight = 600;
    PANELRECT frame{};
    PANELRECT hover{};
    PANELRECT selected{};
    PANELRECT orderMark{};
    PANELRECT gaugePanel{};
    PANELRECT gaugePanelPlain{}; // frame kinds 2 and 5
    PANELRECT hpGauge{};
    PANELRECT mpGauge{};
    PANELRECT lowGauge{}; // the charge gauge, and any gauge while low
    PANELRECT portrait{};
    // The most entries shown: (height - 72 - 4 s) / (52 s), toward zero.
    int32_t maxEntries = 0;
};

struct TURNLISTENTRY {
    BTLUNIT* unit = nullptr;
    const UnitInfo* info = nullptr;
    int32_t order = -1;     // -1 none
    uint8_t unnumbered = 1; // the turn flag
    int32_t frameKind = 0;  // the unit's allegiance
    D3DXVECTOR2 position{0, 0};
    float circleX = 0, circleY = 0, radius = 0;
};

// The colours of a frame kind (0-6; others as 0).
D3DCOLOR TurnList_FrameColour(int32_t frameKind);
D3DCOLOR TurnList_HoverColour(int32_t frameKind);
// A gauge's fill in [0, 1]: value / int(full), 0 when int(full) is 0 or the
// ratio is not a number.
float TurnList_GaugeRatio(float value, float full);

class TURNLIST {
  public:
    explicit TURNLIST(BATTLESYSTEM* battle);
    TURNLIST(const TURNLIST&) = delete;
    TURNLIST& operator=(const TURNLIST&) = delete;
    ~TURNLIST();

    // The layout for the current screen (the constructor computes it).
    void ComputeLayout(int32_t screenWidth, int32_t screenHeight) {
        layout.Compute(screenWidth, screenHeight);
    }
    const PANELLAYOUT& GetLayout() const { return layout; }

    // Looks for the sprite sheet at the first call only, reloads every unit's
    // record, keeps one entry per live unit, sorts and places them.
    void Refresh();
    // Null: every order number -1; else each listed unit's place in the list.
    void SetOrderMarks(const std::vector<BTLUNIT*>* units);
    void GetTurnUnits(std::vector<BTLUNIT*>* out) const;
    BTLUNIT* GetFirstUnit() const;
    // The flag byte of the unit's entry among the leading entries that share
    // the first entry's control mode, else 0.
    uint8_t GetTurnFlag(const BTLUNIT* unit) const;

    const std::vector<TURNLISTENTRY>& GetEntries() const { return entries; }
    int32_t GetShownCount() const { return shown; }
    // The first shown entry whose circle holds the point, else -1.
    int32_t HitTest(float x, float y) const;
    bool IsInside(int32_t entry, float x, float y) const;
    // The sprite sheet (BtText entry 7), loaded at the first refresh; null
    // when it was missing then.
    BillboardTexture* GetTexture() const { return texture; }

    // Draws the shown entries: frames, highlights, order marks, gauges, then
    // the portraits. The hover state is the panel handler's.
    void Draw(const BTLUNIT* selectedUnit);

    // The panel's turn-list handler keeps these up to date.
    int32_t hovered = -1;
    bool overPortrait = false;
    bool inside = false;

  private:
    void Sort();
    void Place();

    BATTLESYSTEM* battle;
    PANELLAYOUT layout;
    BillboardTexture* texture = nullptr;
    bool sheetSought = false;
    std::vector<TURNLISTENTRY> entries;
    int32_t shown = 0;
};
