// Balloon help: a small speech-balloon panel with an optional title, lines of
// text and an optional icon, pointing with a tail at an anchor point. All
// balloons are in one list that the window toolkit draws after its windows.
//
// Text: "/" and a line feed end a line; "[" ... "]" is the font's colour
// markup and takes no room. The frame is the picture "baloon", a grid of 4 x 4
// tiles: columns 0 to 2 make the nine-slice body, column 3 rows 0 and 1 the tail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

class D3DFont;
class D3DTexture;

class BalloonHelp {
  public:
    BalloonHelp(const BalloonHelp&) = delete;
    BalloonHelp& operator=(const BalloonHelp&) = delete;
    ~BalloonHelp();

    int Draw();
    // Opened below its anchor (the tail then points up).
    bool IsBelowAnchor() const { return Rect.top > AnchorY; }

    D3DTexture* FrameImage;
    D3DTexture* Icon;
    D3DFont* Font;
    int32_t Flags; // bit 0: drawn in this frame
    int32_t AnchorX;
    int32_t AnchorY;
    int32_t LongestLine; // bytes, markup not counted
    int32_t LineCount;
    RECT Rect;
    int32_t LineHeight;
    std::optional<std::string> Title;
    std::string Text;

  private:
    friend BalloonHelp* UI_CreateBalloon(int32_t, int32_t, const char*, const char*, const char*);
    BalloonHelp();
    int Layout(int32_t x, int32_t y, const char* title, const char* text, const char* icon);
};

// Null when the picture "baloon" or the icon cannot be loaded.
BalloonHelp* UI_CreateBalloon(int32_t anchorX, int32_t anchorY, const char* title, const char* text,
                              const char* icon);

// Every balloon in list order.
const std::vector<BalloonHelp*>& UI_BalloonList();
// Clears the drawn marks (the toolkit's update) and draws the ones not drawn (its drawing).
void UI_ClearBalloonMarks();
void UI_DrawPendingBalloons();

// The text's lines: split at "/" and line feeds, markup kept; a "/" inside
// markup or a double-byte character's second byte does not split.
std::vector<std::string> Balloon_SplitLines(const char* text);
// The line without its bracketed markup.
std::string Balloon_StripMarkup(const std::string& line);
