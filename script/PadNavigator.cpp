/*
 * Lets arrow keys and a game pad drive a screen made for the mouse. Spots are added first, then
 * BuildNeighbours links them by index, and OnKey follows a link from the spot under the cursor or,
 * failing that, searches from the bare cursor position. The outcome is a moved system cursor and
 * posted mouse messages. Pad_PostKeys works apart from the spots: once a frame it turns the stick
 * and buttons into key-down messages, with its repeat timers kept in the one PadRepeat.
 */
#include "script/PadNavigator.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "engine/app/App.h"
#include "engine/media/DIApplication.h"
#include "platform/win32/input.h"
#include "platform/win32/keys.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "platform/win32/winmsg.h"
#include "script/AdventureFrame.h"

namespace {

// The right and bottom edges lie outside, so two rectangles that share an edge never both contain
// a point on it.
bool Contains(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Whether (x, y) lies strictly on side d of the origin.
bool OnSide(int d, int32_t x, int32_t y, int32_t ox, int32_t oy) {
    // A spot exactly level with the origin is on neither side; NearestOnSide then skips it or,
    // with wrap, measures it from one screen away.
    switch (d) {
    case PAD_LEFT:
        return x < ox;
    case PAD_UP:
        return y < oy;
    case PAD_RIGHT:
        return ox < x;
    default:
        return oy < y;
    }
}

// The origin one screen away, so that a spot on the far side counts as if the
// screen repeated.
void WrapOrigin(int d, int64_t& x, int64_t& y) {
    // With a ScreenWidth of 800, going left from x = 50 measures from 850: a spot at 780 is 70
    // away and one at 400 is 450 away, so the far right edge is reached first.
    switch (d) {
    case PAD_LEFT:
        x += ScreenWidth;
        break;
    case PAD_UP:
        y += ScreenHeight;
        break;
    case PAD_RIGHT:
        x -= ScreenWidth;
        break;
    default:
        y -= ScreenHeight;
        break;
    }
}

// Squared distance in integers. A point moved off the screen lies up to
// 2^33 away, whose square overflows 64 bits: each offset is capped where the
// sum of two squares still fits, which only ties spots that far out.
int64_t Distance(int64_t x, int64_t y, const HotSpot& s) {
    // Two capped squares add up to 8e18, still below the 64-bit limit of about 9.22e18.
    constexpr int64_t kFar = 2000000000;
    const int64_t dx = std::min<int64_t>(std::llabs(s.cx - x), kFar);
    const int64_t dy = std::min<int64_t>(std::llabs(s.cy - y), kFar);
    return dy * dy + dx * dx;
}

double FloatDistance(double x, double y, const HotSpot& s) {
    const double dx = s.cx - x, dy = s.cy - y;
    return dx * dx + dy * dy;
}

constexpr int kUnitX[4] = {-1, 0, 1, 0};
constexpr int kUnitY[4] = {0, -1, 0, 1};

} // namespace

template <class Keep> int PadNavigator::NearestOnSide(int32_t ox, int32_t oy, int d, Keep keep) const {
    int best = PAD_NONE;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (int j = 0; j < static_cast<int>(spots.size()); ++j) {
        const HotSpot& o = spots[j];
        if (!keep(j, o)) continue;
        // A fresh copy for each spot, because WrapOrigin shifts it for this candidate alone.
        int64_t x = ox, y = oy;
        if (!OnSide(d, o.cx, o.cy, ox, oy)) {
            if (!wrap) continue;
            WrapOrigin(d, x, y);
        }
        const int64_t dist = Distance(x, y, o);
        if (dist < bestDistance) {
            bestDistance = dist;
            best = j;
        }
    }
    return best;
}

// Posted, not sent: the call returns before the window has handled the click, and messages posted
// earlier, such as MoveCursor's mouse move, come first in the queue. The posted coordinates are
// zero.
bool PadNavigator::LeftClick(HWND window, int) {
    PostMessageA(window, WM_LBUTTONDOWN, 0, 0);
    PostMessageA(window, WM_LBUTTONUP, 0, 0);
    return true;
}

bool PadNavigator::RightClick(HWND window, int) {
    PostMessageA(window, WM_RBUTTONDOWN, 0, 0);
    PostMessageA(window, WM_RBUTTONUP, 0, 0);
    return true;
}

bool PadNavigator::MoveCursor(HWND window, int, const RECT& rect) {
    // Contains excludes the right and bottom edges, so this is the last point inside: a rectangle
    // ending at 200, 80 gives 199, 79. SetCursorPos needs it in screen coordinates while
    // WM_MOUSEMOVE carries client ones, hence two points.
    const POINT client{rect.right - 1, rect.bottom - 1};
    POINT screen = client;
    ClientToScreen(window, &screen);
    SetCursorPos(screen.x, screen.y);
    PostMessageA(window, WM_MOUSEMOVE, 0,
                 MAKELPARAM(static_cast<WORD>(client.x), static_cast<WORD>(client.y)));
    return true;
}

void PadNavigator::AddSpot(const RECT& rect, int32_t key) {
    HotSpot s{};
    // The sum is made in 64 bits so that large edges cannot overflow; edges 10 and 21 give 15.
    s.cx = static_cast<int32_t>((static_cast<int64_t>(rect.left) + rect.right) / 2);
    s.cy = static_cast<int32_t>((static_cast<int64_t>(rect.top) + rect.bottom) / 2);
    s.rect = rect;
    s.key = key;
    // Until BuildNeighbours runs, a new spot has no links, and OnKey falls through to its
    // direction search.
    for (int32_t& n : s.neighbours)
        n = PAD_NONE;
    spots.push_back(s);
}

int PadNavigator::NeighbourOf(int i, int d) const {
    const HotSpot& s = spots[i];
    // Only spots in the same column (up, down) or the same row (left, right) qualify. Touching
    // edges count as overlap: 0 to 100 and 100 to 200 share a column.
    return NearestOnSide(s.cx, s.cy, d, [&](int j, const HotSpot& o) {
        if (j == i) return false;
        if (d == PAD_UP || d == PAD_DOWN) return !(o.rect.right < s.rect.left || s.rect.right < o.rect.left);
        return !(o.rect.bottom < s.rect.top || s.rect.bottom < o.rect.top);
    });
}

// The fallback when no spot is aligned: any spot strictly on side d, the nearest by centre, and
// only if there is none a second pass from one screen away.
int PadNavigator::SecondaryNeighbour(int i, int d) const {
    const HotSpot& s = spots[i];
    int best = PAD_NONE;
    double bestDistance = std::numeric_limits<double>::max();
    for (int j = 0; j < static_cast<int>(spots.size()); ++j) {
        if (j == i || !OnSide(d, spots[j].cx, spots[j].cy, s.cx, s.cy)) continue;
        const double dist = FloatDistance(s.cx, s.cy, spots[j]);
        if (dist < bestDistance) {
            bestDistance = dist;
            best = j;
        }
    }
    if (best != PAD_NONE || !wrap) return best;
    // Subtracting the unit step moves the origin against the direction, as WrapOrigin does: left
    // has -1, so x grows by a screen width.
    const double x = s.cx - static_cast<double>(ScreenWidth) * kUnitX[d];
    const double y = s.cy - static_cast<double>(ScreenHeight) * kUnitY[d];
    for (int j = 0; j < static_cast<int>(spots.size()); ++j) {
        if (j == i) continue;
        const HotSpot& o = spots[j];
        bool opposite;
        // These tests include equality, unlike OnSide, so a spot level with this one can still be
        // reached by wrapping.
        switch (d) {
        case PAD_LEFT:
            opposite = o.cx >= s.cx;
            break;
        case PAD_UP:
            opposite = o.cy >= s.cy;
            break;
        case PAD_RIGHT:
            opposite = o.cx <= s.cx;
            break;
        default:
            opposite = o.cy <= s.cy;
            break;
        }
        if (!opposite) continue;
        const double dist = FloatDistance(x, y, o);
        if (dist < bestDistance) {
            bestDistance = dist;
            best = j;
        }
    }
    return best;
}

bool PadNavigator::BuildNeighbours() {
    if (spots.empty()) return false;
    for (int i = 0; i < static_cast<int>(spots.size()); ++i) {
        for (int d = 0; d < 4; ++d) {
            int n = NeighbourOf(i, d);
            if (n == PAD_NONE) n = SecondaryNeighbour(i, d);
            // A spot with nowhere to go links to itself, so the key leaves the cursor there
            // instead of jumping to some nearest spot. Links are indices: after spots are added or
            // cleared they must be built again.
            spots[i].neighbours[d] = n == PAD_NONE ? i : n;
        }
    }
    return true;
}

int PadNavigator::NearestInDirection(POINT p, int d, bool includeContaining) const {
    return NearestOnSide(p.x, p.y, d,
                         [&](int, const HotSpot& o) { return includeContaining || !Contains(o.rect, p); });
}

int PadNavigator::NearestSpot(POINT p) const {
    int best = PAD_NONE;
    double bestDistance = std::numeric_limits<double>::max();
    for (int j = 0; j < static_cast<int>(spots.size()); ++j) {
        const double dist = FloatDistance(p.x, p.y, spots[j]);
        if (dist < bestDistance) {
            bestDistance = dist;
            best = j;
        }
    }
    return best;
}

int PadNavigator::FindSpotByKey(int key) const {
    // Zero marks a spot without a key, so it must not match one.
    if (key == 0) return PAD_NONE;
    for (int j = 0; j < static_cast<int>(spots.size()); ++j)
        if (spots[j].key == key) return j;
    return PAD_NONE;
}

int PadNavigator::FindSpotAt(POINT p) const {
    // Where rectangles overlap, the spot added first wins.
    for (int j = 0; j < static_cast<int>(spots.size()); ++j)
        if (Contains(spots[j].rect, p)) return j;
    return PAD_NONE;
}

int PadNavigator::KeyIndex(int key) const {
    for (int k = 0; k < 6; ++k)
        if (keyMap[k] == key) return k;
    return PAD_NONE;
}

bool PadNavigator::OnKey(HWND window, POINT p, int key) {
    if (spots.empty()) return false;
    // A spot's own key goes before the key map, so a spot keyed to Return is clicked itself,
    // wherever the cursor is.
    if (const int direct = FindSpotByKey(key); direct != PAD_NONE) {
        MoveCursor(window, key, spots[direct].rect);
        return LeftClick(window, key);
    }
    const int k = KeyIndex(key);
    // Indices 4 and 5 must leave here, since below k indexes the four neighbours.
    if (k == 4) return LeftClick(window, key);
    if (k == 5) return RightClick(window, key);
    if (k == PAD_NONE) return false;
    const int current = FindSpotAt(p);
    int n = current != PAD_NONE ? spots[current].neighbours[k] : PAD_NONE;
    if (n == PAD_NONE) n = NearestInDirection(p, k, false);
    if (n == PAD_NONE) n = NearestSpot(p);
    // Neighbours are built once; a spot list changed since must not be read past its end.
    if (n == PAD_NONE || n < 0 || n >= static_cast<int>(spots.size())) return false;
    return MoveCursor(window, key, spots[n].rect);
}

PadRepeat& Pad_Repeat() {
    static PadRepeat repeat;
    return repeat;
}

namespace {

// One axis: -1, 0 or +1 for this frame, with its repeat timer.
int AxisStep(LONG value, LONG threshold, double& timer, uint8_t& released, double dt) {
    int step = 0;
    // The stick is looked at only when the timer has run out, so letting go and pushing again
    // within a running timer does not count as a release.
    if (timer == 0) {
        if (value <= -threshold || value >= threshold) {
            step = value < 0 ? -1 : 1;
            // The first step after a release waits the delay, each further one while held the
            // interval.
            timer = released ? DIApplication::GetRepeatDelay() : DIApplication::GetRepeatInterval();
            released = 0;
        } else {
            released = 1;
        }
    }
    if (timer > 0) {
        timer -= dt;
        // Cut to exactly zero, because the ready test above compares with zero.
        if (timer < 0) timer = 0;
    }
    return step;
}

} // namespace

void Pad_PostKeys(double dt) {
    PadRepeat& repeat = Pad_Repeat();
    LONG threshold = DIApplication::GetPadRange() * 9 / 10;
    // A range of 0 or 1 gives 0 here, and a centred stick would then count as pushed.
    if (threshold < 1) threshold = 1;
    const DIJOYSTATE2* pad = DIApplication::GetPadState();
    int dx = AxisStep(pad->lX, threshold, repeat.xTimer, repeat.xReleased, dt);
    int dy = AxisStep(pad->lY, threshold, repeat.yTimer, repeat.yReleased, dt);
    if (!repeat.diagonals && dx != 0 && dy != 0) {
        // The larger deflection wins and a tie goes to the horizontal. The dropped axis has
        // already started its timer, so it waits as if it had stepped.
        if (std::labs(pad->lX) >= std::labs(pad->lY))
            dy = 0;
        else
            dx = 0;
    }
    const auto post = [](int key) { PostMessageA(MainWindow, WM_KEYDOWN, static_cast<WPARAM>(key), 0); };
    if (dx < 0) post(VK_LEFT);
    if (dx > 0) post(VK_RIGHT);
    if (dy < 0) post(VK_UP);
    if (dy > 0) post(VK_DOWN);
    if (DIApplication::IsPadButtonTriggered(GetPadButton(0))) post(VK_RETURN);
    if (DIApplication::IsPadButtonTriggered(GetPadButton(1))) post(VK_ESCAPE);
    if (DIApplication::IsPadButtonTriggered(6)) post(VK_PRIOR);
    if (DIApplication::IsPadButtonTriggered(7)) post(VK_NEXT);
}
