// Keyboard and pad use of a mouse screen: hot spots (the items' rectangles)
// with a neighbour in each direction; arrow keys move the system cursor onto
// the neighbour and post a mouse move, the decide and cancel keys post left
// and right clicks. Pad_PostKeys turns the pad's stick and buttons into key
// messages with key repeat. Everything reaches the window procedure as
// ordinary messages, so hover and clicks behave as with the mouse.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/types.h"

// Directions.
enum PadDirection : int { PAD_LEFT = 0, PAD_UP = 1, PAD_RIGHT = 2, PAD_DOWN = 3 };

// No spot.
constexpr int32_t PAD_NONE = 0x7FFFFFFF;

struct HotSpot {
    int32_t cx, cy; // centre, integer halves
    RECT rect;      // client coordinates
    int32_t key;    // a key that selects this spot directly; 0: none
    int32_t neighbours[4];
};

class PadNavigator {
  public:
    PadNavigator() = default;
    PadNavigator(const PadNavigator&) = delete;
    PadNavigator& operator=(const PadNavigator&) = delete;

    // The synthetic mouse: true when posted.
    virtual bool LeftClick(HWND window, int key);
    virtual bool RightClick(HWND window, int key);
    // The cursor onto the rectangle's inner bottom-right pixel, then a mouse move.
    virtual bool MoveCursor(HWND window, int key, const RECT& rect);
    virtual ~PadNavigator() = default;

    void ClearSpots() { spots.clear(); }
    void AddSpot(const RECT& rect, int32_t key);
    // False when there are no spots.
    bool BuildNeighbours();
    // p: the cursor in client coordinates. True when the key was handled.
    bool OnKey(HWND window, POINT p, int key);

    int FindSpotByKey(int key) const;
    int FindSpotAt(POINT p) const;
    // 0-3 directions, 4 decide, 5 cancel; PAD_NONE for other keys.
    int KeyIndex(int key) const;

    // The searches behind the neighbours; PAD_NONE when nothing qualifies.
    int NeighbourOf(int i, int d) const;
    int SecondaryNeighbour(int i, int d) const;
    int NearestInDirection(POINT p, int d, bool includeContaining) const;
    int NearestSpot(POINT p) const;

    std::vector<HotSpot> spots;
    uint8_t wrap = 0;
    int32_t keyMap[6] = {0x25, 0x26, 0x27, 0x28, 0x0D, 0x1B};

  private:
    // The spot nearest to the origin (squared integer distance, the earliest
    // of equals) among those on side d that keep (index, spot) lets through;
    // with wrap, a spot on the wrong side counts from the origin one screen away.
    template <class Keep> int NearestOnSide(int32_t ox, int32_t oy, int d, Keep keep) const;
};

// The pad's repeat state, made on first use of Pad_PostKeys.
struct PadRepeat {
    double xTimer = 0, yTimer = 0; // seconds; 0: ready
    uint8_t xReleased = 1, yReleased = 1;
    uint8_t diagonals = 0;
};
PadRepeat& Pad_Repeat();

// The pad's stick and buttons as key messages to the main window.
void Pad_PostKeys(double dt);
