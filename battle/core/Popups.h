// The pop-up counters: two numbers in the top right corner of the battle
// screen (counter 0 above, counter 1 below it), each in its own glyph style
// followed by its label. Each new number pops in with two fading echoes and
// pushes the previous one out; 1.5 s after the last number a counter that has
// been re-armed fades what it still shows. The round driver waits while a
// counter's newest number has not begun to fade (IsBusy).
//
// A listener of the battle: channel 1 advances the counters, channel 10 draws
// them.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "battle/core/EventChannels.h"
#include "engine/graphics/D3DTexture.h"

class BATTLESYSTEM;
class BillboardTexture;
class BTLPOPUPS;

// A glyph of the pop-up texture in texels, with its advance; glyphs 0-9 are
// the digits, 10 the label.
struct POPUPGLYPH {
    float left, top, right, bottom, advance;
};
constexpr int32_t POPUP_LABEL_GLYPH = 10;
// Style 0 or 1 (others as 0).
const POPUPGLYPH& Popup_Glyph(int32_t style, int32_t glyph);
// The tallest glyph of the style.
float Popup_RowHeight(int32_t style);

enum POPUPSTAGE : int32_t {
    POPUPSTAGE_APPEARING = 0,
    POPUPSTAGE_SHOWN = 1,
    POPUPSTAGE_FADING = 2,
    POPUPSTAGE_FINISHED = 3,
};

// One quad of the pop-ups with the key that orders the drawing.
struct POPUPQUAD {
    float key;
    ScreenVertex vertices[6];
};

class POPUPITEM {
  public:
    POPUPITEM(int32_t counter, int32_t style, int32_t number);

    // The step time; true when what it shows changed.
    bool Update(double seconds);
    void SetShown();
    void StartFade();
    // Its quads, right-aligned on a screen of that width with the bottom at
    // `bottom`.
    void BuildQuads(std::vector<POPUPQUAD>* out, float screenWidth, float bottom,
                    const D3DXVECTOR2& textureSize) const;

    int32_t counter;
    int32_t style;
    std::vector<int32_t> glyphs; // the number's digits, then the label
    float width = 0;
    float height = 0;
    int32_t stage = POPUPSTAGE_APPEARING;
    float fromOpacity = 0, fromSize = 2;
    float toOpacity = 1, toSize = 1;
    int32_t step = 0;
    float opacity = 0;
    float size = 2;
    double elapsed = 0;
    double duration = 0.25;
    bool changed = true;
};

class POPUPCOUNTER {
  public:
    POPUPCOUNTER(BTLPOPUPS* owner, int32_t style, int32_t floor);

    // A number above the highest shown: from 2 on it pops up.
    void Show(int32_t number);
    void ShowNext() { Show(highest + 1); }
    // Arms the counter: highest and armed value := max(0, value), the
    // default floor without a value.
    void Reset(std::optional<int32_t> value = std::nullopt);
    // The step time; true when what it shows changed.
    bool Update(double seconds);
    // Its newest number has not begun to fade.
    bool IsBusy() const { return !items.empty() && items.front().stage < POPUPSTAGE_FADING; }

    int32_t Highest() const { return highest; }
    int32_t Armed() const { return armed; }
    double IdleTime() const { return idleTimer; }
    const std::deque<POPUPITEM>& Items() const { return items; }

  private:
    BTLPOPUPS* owner;
    int32_t style;
    int32_t floor;
    double idleTimer = 100.0;
    int32_t armed = -1;
    int32_t highest = 0;
    std::deque<POPUPITEM> items; // newest first
};

class BTLPOPUPS : public BTLLISTENER {
  public:
    BTLPOPUPS(BATTLESYSTEM* battle, bool enable);
    ~BTLPOPUPS() override;
    BTLPOPUPS(const BTLPOPUPS&) = delete;
    BTLPOPUPS& operator=(const BTLPOPUPS&) = delete;

    bool OnChannel1(const FRAMEMESSAGE* message) override;
    bool OnChannel10() override;

    // Both counters back to their floors.
    void ResetQueues();
    bool IsBusy() const { return counter[0].IsBusy() || counter[1].IsBusy(); }
    void MarkChanged() { changed = true; }
    bool HasContent() const { return hasContent; }
    // The quads as drawn, in drawing order.
    const std::vector<POPUPQUAD>& GetQuads() const { return quads; }

    POPUPCOUNTER counter[2];

  private:
    bool EnsureTexture();

    bool changed = false;
    bool hasContent = false;
    bool textureReady = false;
    BillboardTexture* texture = nullptr;
    std::vector<POPUPQUAD> quads;
    std::vector<ScreenVertex> vertices;
};
