// The battle panel's view of the input devices: one INPUTSTATE snapshot per
// drawn frame, and the small trackers that turn held buttons into presses,
// key repeats, a direction with key repeat and mouse drags.
#pragma once

#include <cstdint>

#include "battle/core/BattleTypes.h"

class BTLCURSOR;

// One snapshot of keyboard, mouse and pad. Bytes are 0 or 1.
struct INPUTSTATE {
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    GRIDPOINT cursorCell{-1, -1, 0};
    double stepTime = 0; // seconds since the panel's previous step
    uint8_t padUp = 0, padLeft = 0, padDown = 0, padRight = 0;
    uint8_t keyLeft = 0, keyUp = 0, keyRight = 0, keyDown = 0;
    uint8_t keyTab = 0;
    uint8_t keyEnter = 0;
    uint8_t keyEscape = 0;
    uint8_t padLeft2 = 0, padUp2 = 0, padRight2 = 0, padDown2 = 0;
    uint8_t padButton4 = 0, padButton0 = 0, padButton1 = 0;
    uint8_t left = 0, up = 0, right = 0, down = 0;
    uint8_t next = 0;
    uint8_t confirm = 0;
    uint8_t cancel = 0;
    uint8_t shift = 0, ctrl = 0, alt = 0;

    // Reads the devices; the mouse in client pixels.
    void Build(const GRIDPOINT& cell, double seconds);
};

// Results of the trackers' updates.
enum TRACKRESULT : int32_t {
    TRACK_IDLE = 0,
    TRACK_RELEASE = 1,
    TRACK_HELD = 2,
    TRACK_PRESS = 3,
    TRACK_REPEAT = 4, // a key repeat; for a drag: dragging without movement, or the drag's start
    TRACK_DRAG = 5,   // a drag moved
};

// A press counts only after the button was seen up.
class PRESSTRACKER {
  public:
    int32_t Update(bool pressed);
    // Forgets a press in progress; hard also waits for the button to be seen up.
    void Reset(bool hard);
    int32_t Last() const { return last; }

  private:
    int32_t last = TRACK_IDLE;
    uint8_t previous = 1;
    uint8_t pressing = 0;
};

// A press with key repeat (the input device's delay and interval).
class REPEATTRACKER {
  public:
    int32_t Update(bool pressed, double stepTime);
    void Reset(bool hard);
    int32_t Last() const { return last; }

  private:
    PRESSTRACKER press;
    int32_t last = TRACK_IDLE;
    double timer;
};

// Four direction inputs with key repeat. Directions: 0 up, 1 left, 2 down,
// 3 right; -1 none.
class DIRREPEATTRACKER {
  public:
    int32_t Update(bool left, bool up, bool right, bool down, double stepTime);
    void Reset(bool hard);
    int32_t Direction() const { return held; }

  private:
    REPEATTRACKER repeat;
    int32_t held = -1;
};

// A mouse button that drags after 8 pixels. While dragging the grid cursor
// is hidden.
class DRAGTRACKER {
  public:
    explicit DRAGTRACKER(BTLCURSOR* cursor) : cursor(cursor) {}
    int32_t Update(bool pressed, int32_t x, int32_t y);
    void Reset(bool hard);
    // Ends a drag whose button was released.
    void EndOfStep();
    bool IsDragging() const { return dragging; }
    // The button is pressed or held (a drag may not have started).
    bool IsDown() const { return press.Last() >= TRACK_HELD; }
    int32_t DeltaX() const { return deltaX; }
    int32_t DeltaY() const { return deltaY; }

  private:
    void EndDrag();

    BTLCURSOR* cursor;
    PRESSTRACKER press;
    int32_t pressX = 0, pressY = 0;
    int32_t deltaX = 0, deltaY = 0;
    bool dragging = false;
    bool released = false;
    int32_t hideCount = 0;
};
