/*
 * Turns keyboard, mouse and pad state into one snapshot per call and into press, hold, repeat and
 * drag results. The trackers build on each other: PRESSTRACKER finds the edges, REPEATTRACKER adds
 * a timer to it, DIRREPEATTRACKER adds a direction to that, and DRAGTRACKER uses the press tracker
 * directly. Each Update works from the state its previous call left, and a released drag ends only
 * at EndOfStep, the next press or a Reset.
 */
#include "battle/core/PanelInput.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "battle/core/GridCursor.h"
#include "engine/media/DIApplication.h"
#include "sprite/SpriteCommon.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Mouse movement that turns a held button into a drag, in pixels.
constexpr float kDragThreshold = 8.0f;

uint8_t Key(int code) {
    return DIApplication::IsKeyDown(code) ? 1 : 0;
}

} // namespace

void INPUTSTATE::Build(const GRIDPOINT& cell, double seconds) {
    const POINT mouse = Sprite_CursorClientPoint();
    mouseX = mouse.x;
    mouseY = mouse.y;
    cursorCell = cell;
    stepTime = seconds;
    padUp = padLeft = padDown = padRight = 0;
    if (const DIJOYSTATE2* pad = DIApplication::GetPadState()) {
        // The axis must reach nine tenths of its range, so a range of 1000 gives 900. The floor of
        // 1 keeps a range of 0 from making a centred stick count as both up and down.
        const LONG t = std::max<LONG>(1, DIApplication::GetPadRange() * 9 / 10);
        padUp = pad->lY <= -t;
        padLeft = pad->lX <= -t;
        padDown = pad->lY >= t;
        padRight = pad->lX >= t;
    }
    keyLeft = Key(0xCB);
    keyUp = Key(0xC8);
    keyRight = Key(0xCD);
    keyDown = Key(0xD0);
    keyTab = Key(0x0F);
    keyEnter = Key(0x1C) | Key(0x9C);
    keyEscape = Key(0x01);
    padLeft2 = padLeft;
    padUp2 = padUp;
    padRight2 = padRight;
    padDown2 = padDown;
    padButton4 = DIApplication::IsPadButtonDown(4) ? 1 : 0;
    padButton0 = DIApplication::IsPadButtonDown(0) ? 1 : 0;
    padButton1 = DIApplication::IsPadButtonDown(1) ? 1 : 0;
    left = keyLeft | padLeft;
    up = keyUp | padUp;
    right = keyRight | padRight;
    down = keyDown | padDown;
    next = keyTab | padButton4;
    confirm = keyEnter | padButton0;
    cancel = keyEscape | padButton1;
    shift = Key(0x2A) | Key(0x36);
    ctrl = Key(0x1D) | Key(0x9D);
    alt = Key(0x38) | Key(0xB8);
}

// ---- PRESSTRACKER

int32_t PRESSTRACKER::Update(bool pressed) {
    // Up, down, down, up, up gives idle, press, held, release, idle. A button already down while
    // previous is 1 and no press is running stays idle until it has been seen up.
    if (pressed && !previous) {
        pressing = 1;
        last = TRACK_PRESS;
    } else if (pressed && pressing) {
        last = TRACK_HELD;
    } else if (!pressed && pressing) {
        pressing = 0;
        last = TRACK_RELEASE;
    } else {
        last = TRACK_IDLE;
    }
    previous = pressed ? 1 : 0;
    return last;
}

void PRESSTRACKER::Reset(bool hard) {
    pressing = 0;
    if (last >= TRACK_HELD) last = TRACK_IDLE;
    if (hard) previous = 1;
}

// ---- REPEATTRACKER

int32_t REPEATTRACKER::Update(bool pressed, double stepTime) {
    switch (press.Update(pressed)) {
    case TRACK_PRESS:
        timer = DIApplication::GetRepeatDelay();
        last = TRACK_PRESS;
        break;
    case TRACK_HELD:
        timer -= stepTime;
        // With a delay of 0.5, an interval of 0.1 and steps of 0.2, the third held update repeats.
        // The overshoot is dropped, so a long step yields one repeat at most.
        if (timer <= 0) {
            timer = DIApplication::GetRepeatInterval();
            last = TRACK_REPEAT;
        } else {
            last = TRACK_HELD;
        }
        break;
    case TRACK_RELEASE:
        timer = kNaN;
        last = TRACK_RELEASE;
        break;
    default:
        last = TRACK_IDLE;
        break;
    }
    return last;
}

void REPEATTRACKER::Reset(bool hard) {
    if (hard || last >= TRACK_HELD) last = TRACK_IDLE;
    press.Reset(hard);
    timer = kNaN;
}

// ---- DIRREPEATTRACKER

int32_t DIRREPEATTRACKER::Update(bool left, bool up, bool right, bool down, double stepTime) {
    const bool keys[4] = {up, left, down, right};
    int32_t chosen = -1;
    // The direction taken at the press wins while its key stays down, so adding up to a held left
    // still repeats left. Otherwise only a single pressed key chooses; two or more give -1.
    if (held >= 0 && keys[held]) {
        chosen = held;
    } else if (left) {
        chosen = up || right || down ? -1 : 1;
    } else if (up) {
        chosen = right || down ? -1 : 0;
    } else if (right) {
        chosen = down ? -1 : 3;
    } else if (down) {
        chosen = 2;
    }
    switch (repeat.Update(left || up || right || down, stepTime)) {
    case TRACK_RELEASE:
        held = -1;
        return TRACK_RELEASE;
    case TRACK_PRESS:
        held = chosen;
        return TRACK_PRESS;
    case TRACK_REPEAT:
        // If left is let go while up stays down, chosen becomes 0 but held is still 1, so due
        // repeats come back as plain holding until all four inputs are up.
        return chosen == held ? TRACK_REPEAT : TRACK_HELD;
    case TRACK_HELD:
        return TRACK_HELD;
    default:
        held = -1;
        return TRACK_IDLE;
    }
}

void DIRREPEATTRACKER::Reset(bool hard) {
    repeat.Reset(hard);
    held = -1;
}

// ---- DRAGTRACKER

int32_t DRAGTRACKER::Update(bool pressed, int32_t x, int32_t y) {
    switch (press.Update(pressed)) {
    case TRACK_PRESS:
        pressX = x;
        pressY = y;
        deltaX = deltaY = 0;
        EndDrag();
        return TRACK_PRESS;
    case TRACK_HELD:
        deltaX = x - pressX;
        deltaY = y - pressY;
        if (dragging) {
            if (deltaX == 0 && deltaY == 0) return TRACK_REPEAT;
            pressX = x;
            pressY = y;
            return TRACK_DRAG;
        }
        // Measured from the press point: an offset of (6, 6) is about 8.5 and starts the drag, (5,
        // 6) is about 7.8 and does not. Zeroing the deltas keeps this first stretch out of the
        // reported movement.
        if (std::hypot(static_cast<float>(deltaX), static_cast<float>(deltaY)) >= kDragThreshold) {
            dragging = true;
            pressX = x;
            pressY = y;
            deltaX = deltaY = 0;
            // The cursor stays hidden for the drag, whatever else hides it.
            while (cursor && cursor->IsVisible()) {
                cursor->SetVisible(false);
                ++hideCount;
            }
            return TRACK_REPEAT;
        }
        return TRACK_HELD;
    case TRACK_RELEASE:
        // The drag stays active until EndOfStep, so code later in the same step still sees
        // IsDragging.
        released = true;
        return TRACK_RELEASE;
    default:
        return TRACK_IDLE;
    }
}

void DRAGTRACKER::Reset(bool hard) {
    press.Reset(hard);
    released = false;
    EndDrag();
}

void DRAGTRACKER::EndOfStep() {
    if (!released) return;
    released = false;
    EndDrag();
}

void DRAGTRACKER::EndDrag() {
    dragging = false;
    for (; hideCount > 0; --hideCount)
        if (cursor) cursor->SetVisible(true);
}
