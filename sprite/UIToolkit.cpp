// The program-wide side of the window toolkit: the window list and focus,
// input for the focus window, mouse routing, the drawing pass and the help
// balloon of the selected row.
//
// Callbacks may delete any window, their own included, and make new ones at
// the same address; so every window is looked up again by handle after a
// callback returns.
#include <algorithm>
#include <cstdlib>

#include "engine/app/Cursor.h"
#include "engine/core/Options.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/FontRecords.h"
#include "engine/media/DIApplication.h"
#include "platform/win32/winmsg.h"
#include "sprite/BalloonHelp.h"
#include "sprite/SpriteCommon.h"
#include "sprite/UIToolkitState.h"
#include "sprite/UIWindow.h"

// Maps a toolkit command to a pad button number: ReadKey asks for 0 to decide and 1 to cancel. The
// default passes the number through, and the pointer can be replaced to remap the buttons.
int (*UI_PadButton)(int command) = [](int command) { return command; };

namespace {

// The keys the toolkit reads, by their DirectInput codes.
constexpr int kKeyUp = DIK_UP;
constexpr int kKeyDown = DIK_DOWN;
constexpr int kKeyPageUp = DIK_PRIOR;
constexpr int kKeyPageDown = DIK_NEXT;
constexpr int kKeyEnter = DIK_RETURN;
constexpr int kKeyPadEnter = DIK_NUMPADENTER;
constexpr int kKeyEscape = DIK_ESCAPE;

constexpr int kPartUp = 1;
constexpr int kPartDown = 2;
constexpr int kPartThumb = 3;

// A window without a callback answers 0, the same as a callback that leaves the message to the
// toolkit, so the default action follows.
int32_t Send(UIWindow* window, int message, intptr_t argument) {
    return window->Callback ? window->Callback(window, message, argument, window->UserValue) : 0;
}

// The right and bottom edges are outside, so an empty rectangle contains no point.
bool InRect(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Only addresses are compared and the window is not dereferenced.
bool Listed(const UIWindow* window) {
    const std::vector<UIWindow*>& list = UI_State().Windows;
    return window && std::find(list.begin(), list.end(), window) != list.end();
}

// The first held key of the keyboard, else the pad's stick, decide or cancel.
int ReadKey() {
    // The array order is the priority when several keys are held.
    static const int kKeys[] = {kKeyUp,    kKeyDown,     kKeyPageUp, kKeyPageDown,
                                kKeyEnter, kKeyPadEnter, kKeyEscape};
    for (int key : kKeys)
        if (DIApplication::IsKeyDown(key)) return key;
    const DIJOYSTATE2* pad = DIApplication::GetPadState();
    const LONG half = DIApplication::GetPadRange() / 2;
    const LONG x = std::labs(pad->lX);
    const LONG y = std::labs(pad->lY);
    // The stick counts as vertical only past half its range and when it leans more up or down than
    // sideways. With a range of 1000, x 600 and y -800 give up, while x 900 and y -800 give no
    // direction.
    if (y > half && (x <= half || y > x)) return pad->lY < 0 ? kKeyUp : kKeyDown;
    if (DIApplication::IsPadButtonTriggered(UI_PadButton(0))) return kKeyEnter;
    if (DIApplication::IsPadButtonTriggered(UI_PadButton(1))) return kKeyEscape;
    return 0;
}

int PartAt(const UIWindow& window, POINT p) {
    if (InRect(window.ThumbRect, p)) return kPartThumb;
    if (InRect(window.DownArrowRect, p)) return kPartDown;
    if (InRect(window.UpArrowRect, p)) return kPartUp;
    return 0;
}

// Rows to move so that the selection is among the rows the scroll offset shows.
int RowsIntoView(const UIWindow& window) {
    const int rh = window.RowHeight;
    if (rh <= 0) return 0;
    // The first row is rounded up so that a partly hidden top row does not count as shown. With
    // rows of 20, an offset of 30 and a list height of 100, first is 2 and last is 5; selection 1
    // then gives 1 and selection 9 gives -4.
    const int first = (window.ScrollOffset + rh - 1) / rh;
    // The max keeps last from falling below first when the list is lower than one full row.
    const int last = std::max(first, (window.ScrollOffset + window.ListHeight()) / rh - 1);
    if (window.Selection < first) return first - window.Selection;
    if (window.Selection > last) return last - window.Selection;
    return 0;
}

void ReleaseDefaultFrames() {
    for (D3DTexture*& image : UI_State().DefaultFrames) {
        if (image) image->Release();
        image = nullptr;
    }
}

} // namespace

UIToolkitState& UI_State() {
    static UIToolkitState state;
    return state;
}

const std::vector<UIWindow*>& UI_WindowList() {
    return UI_State().Windows;
}

UIWindow* UI_FindWindow(UIWindowHandle handle) {
    // Serial 0 is the handle of no window, which UI_SetFocus uses to clear the focus.
    if (handle.Serial == 0) return nullptr;
    for (UIWindow* window : UI_State().Windows)
        if (window->Handle() == handle) return window;
    return nullptr;
}

int UI_IsWindowAlive(UIWindowHandle handle) {
    return UI_FindWindow(handle) ? 1 : 0;
}

UIWindow::~UIWindow() {
    UIToolkitState& state = UI_State();
    const bool listed = Listed(this);
    // The window is still listed while its callback runs, so it can be found by handle until the
    // callback returns. A window outside the list goes without this message.
    if (listed && Callback) Callback(this, UIMSG_DESTROY, 0, UserValue);
    ReleaseFrameImages();
    ReleaseFonts();
    Items.clear();
    ItemFonts.clear();
    if (!listed) return;
    std::erase(state.Windows, this);
    if (state.Focus == this) {
        state.Focus = nullptr;
        // Walked from the end, so the focus ends on the first such window in list order.
        std::vector<UIWindowHandle> order;
        // Handles are copied first because UI_SetFocus runs callbacks that may delete windows or
        // change the list during the walk.
        for (UIWindow* window : state.Windows)
            order.push_back(window->Handle());
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            UIWindow* window = UI_FindWindow(*it);
            if (window && !window->Items.empty() && !(window->Flags & (UIWND_PASSIVE | UIWND_HIDDEN)))
                UI_SetFocus(window);
        }
    }
    UI_CloseBalloon();
}

UIWindow* UI_CreateWindow(int32_t x, int32_t y, int32_t width, int32_t height, int32_t rowHeight,
                          UIWindowProc callback, uintptr_t user, int32_t flags) {
    UIToolkitState& state = UI_State();
    UIWindow* window = new UIWindow();
    // The window is listed before UIMSG_CREATE so that its callback can already be followed by
    // handle lookups.
    state.Windows.push_back(window);
    window->X = x;
    window->Y = y;
    window->Width = width;
    window->Height = height;
    window->RowHeight = rowHeight;
    window->Callback = callback;
    window->UserValue = user;
    window->Flags = flags | UIWND_JUSTFOCUSED;
    // UI_Update ignores input until no key is held, so the key press that opened this window does
    // not also act in it.
    state.InputLatch = true;
    const UIWindowHandle handle = window->Handle();
    if (Send(window, UIMSG_CREATE, 0) != 0) {
        // A nonzero answer refuses the window. The callback may have deleted it already, hence the
        // lookup before the delete.
        if (UI_FindWindow(handle)) delete window;
        return nullptr;
    }
    if (!UI_FindWindow(handle)) return nullptr;
    for (int i = 0; i < 5; ++i) {
        if (D3DTexture* image = state.DefaultFrames[i]) {
            // The window takes a reference of its own, so loading other default images later does
            // not pull these from under it.
            IncrementRefCount(image);
            window->FrameImages[i] = image;
        }
    }
    window->FontRecord = WindowFont;
    window->MakeFont();
    return window;
}

void UI_LoadDefaultFrameImages(const char* path) {
    ReleaseDefaultFrames();
    UI_LoadFrameSet(path, UI_State().DefaultFrames);
}

void UI_SetDefaultFont(const LOGFONTA& font) {
    WindowFont = font;
}

UIWindow* UI_GetFocusWindow() {
    return UI_State().Focus;
}

void UI_SetFocus(UIWindow* window) {
    UIToolkitState& state = UI_State();
    if (state.Focus == window) return;
    if (window && !Listed(window)) return;
    const UIWindowHandle target = window ? window->Handle() : UIWindowHandle{};
    // The old window hears -1, meaning no selection, while it still has the focus. Its callback
    // may delete the target, which is why the target is looked up again and the focus stays as it
    // is if the target has gone.
    if (UIWindow* old = state.Focus) Send(old, UIMSG_SELECT, -1);
    window = UI_FindWindow(target);
    if (target.Serial && !window) return;
    state.Focus = window;
    if (window) Send(window, UIMSG_SELECT, window->Selection);
    UI_CloseBalloon();
    if ((window = UI_FindWindow(target))) window->Flags |= UIWND_JUSTFOCUSED;
}

int UI_CountWindowsWithout(int32_t flags) {
    int count = 0;
    // A window is counted when it has none of the given flags, so 0 counts them all.
    for (const UIWindow* window : UI_State().Windows)
        if (!(window->Flags & flags)) ++count;
    return count;
}

void UI_DestroyAllWindows() {
    UIToolkitState& state = UI_State();
    // The loop takes the front each time instead of iterating, because the destructor removes the
    // window from the list and its callback may remove or add others.
    while (!state.Windows.empty())
        delete state.Windows.front();
    UI_CloseBalloon();
}

void UI_CloseBalloon() {
    UIToolkitState& state = UI_State();
    state.PulseTimer = 0.0;
    // The wait for the next balloon starts over, and clearing the failure flag allows another
    // attempt.
    state.BalloonDelay = BaloonTime;
    state.ItemBalloonFailed = false;
    delete state.ItemBalloon; // its destructor forgets it
}

void UI_FocusAndCloseBalloon(UIWindowHandle handle) {
    if (UIWindow* window = UI_FindWindow(handle)) {
        UI_SetFocus(window);
        // UI_SetFocus returns early for a window that already has the focus, so the balloon is
        // closed separately.
        UI_CloseBalloon();
    }
}

namespace {

// The window `step` places from a given one (the focus with none), wrapping.
UIWindow* Neighbour(UIWindow* window, int step) {
    const std::vector<UIWindow*>& list = UI_State().Windows;
    if (!window) window = UI_State().Focus;
    const auto it = std::find(list.begin(), list.end(), window);
    if (it == list.end()) return nullptr;
    const auto count = static_cast<std::ptrdiff_t>(list.size());
    // Adding count keeps the dividend from going negative: in a list of 3, one step back from
    // index 0 is (0 - 1 + 3) % 3 = 2.
    return list[static_cast<size_t>(((it - list.begin()) + step + count) % count)];
}

} // namespace

UIWindow* UI_PrevWindow(UIWindow* window) {
    return Neighbour(window, -1);
}

UIWindow* UI_NextWindow(UIWindow* window) {
    return Neighbour(window, 1);
}

// Gathers one key for the frame from keyboard, pad or mouse, applies wheel and thumb scrolling,
// and passes the key through the repeat timer to the focus window's callback. Movement the
// callback does not claim becomes a single MoveSelection near the end, followed by the help
// balloon. The window is held by handle throughout, since each message may destroy it.
void UI_Update(double elapsedSeconds) {
    UIToolkitState& state = UI_State();
    if (state.Windows.empty()) return;
    state.PulseTimer += elapsedSeconds;
    // Counts down in whole milliseconds and stops at 0, the value the balloon test below waits
    // for.
    state.BalloonDelay = std::max(0, state.BalloonDelay - static_cast<int32_t>(elapsedSeconds * 1000.0));
    // Clearing the marks here makes the windows due again for the next UI_DrawAll.
    for (UIWindow* window : state.Windows)
        window->Flags &= ~UIWND_DRAWN;
    UI_ClearBalloonMarks();
    UIWindow* focus = state.Focus;
    if (!focus) return;
    const UIWindowHandle self = focus->Handle();

    int key = ReadKey();
    if (state.InputLatch) {
        if (key) return;
        state.InputLatch = false;
    }
    Cursor_SetShape(key ? 0 : 1);

    // Mouse: clicks, held arrows and the right button.
    const POINT cursor = Sprite_CursorClientPoint();
    const int part = PartAt(*focus, cursor);
    if (DIApplication::IsMouseButtonTriggered(0)) {
        state.DragPart = part;
        // Remembers where the thumb was gripped so that it does not jump to the pointer. With the
        // cursor at 150, the thumb's top at 140 and image 4 being 16 high, the offset is 150 -
        // (140 + 4) = 6.
        state.GrabOffset =
            cursor.y -
            (focus->ThumbRect.top +
             (focus->FrameImages[4] ? static_cast<int32_t>(focus->FrameImages[4]->ImageHeight / 4) : 0));
        const UIWindowItem* selected = focus->GetItem(focus->Selection);
        // A click in the list acts as Enter on the current selection, unless that is a heading.
        // Other clicks reach only passive or modal windows, as a decision with -1, and a nonzero
        // answer ends the update.
        if (InRect(focus->ListRect, cursor) && focus->Selection >= 0 &&
            !(selected && (selected->Flags & UIITEM_HEADING))) {
            key = kKeyEnter;
        } else if (focus->Flags & (UIWND_PASSIVE | UIWND_MODAL)) {
            if (Send(focus, UIMSG_DECIDE, -1) != 0) return;
            if (!(focus = UI_FindWindow(self))) return;
        }
    }
    if (DIApplication::IsMouseButtonDown(0)) {
        // An arrow works only while the pointer is on the arrow where the press began; sliding off
        // pauses it.
        if (part == state.DragPart && part == kPartUp) key = kKeyUp;
        if (part == state.DragPart && part == kPartDown) key = kKeyDown;
    } else {
        state.DragPart = 0;
    }
    if (DIApplication::IsMouseButtonTriggered(1)) key = kKeyEscape;

    int move = 0;
    bool moveDue = false;

    // Wheel.
    DIMOUSESTATE2 mouse{};
    DIApplication::CopyMouseState(&mouse);
    const LONG granularity = static_cast<LONG>(DIApplication::GetWheelGranularity());
    if (granularity > 0 && mouse.lZ != 0) {
        // The sign is turned because a wheel rolled forward reports positive values but must
        // scroll up: 240 with a granularity of 120 gives -2 rows.
        const int rows = -(mouse.lZ / granularity);
        const int32_t answer = Send(focus, UIMSG_WHEEL, rows);
        if (!(focus = UI_FindWindow(self))) return;
        if (answer == 0) {
            // The offset is computed in 64 bits and kept between 0 and the content below the
            // list's height; content of 400 in a list of 100 stops at 300.
            const int64_t limit = std::max<int64_t>(0, int64_t{focus->ContentHeight} - focus->ListHeight());
            const int64_t offset = int64_t{focus->ScrollOffset} + int64_t{rows} * focus->RowHeight;
            focus->ScrollOffset = static_cast<int32_t>(std::clamp<int64_t>(offset, 0, limit));
            move = rows;
            moveDue = true;
        }
    }

    // Thumb drag: the thumb's place along its track sets the scroll offset.
    if (state.DragPart == kPartThumb && DIApplication::IsMouseButtonDown(0)) {
        const int height = focus->ListHeight();
        const int content = focus->ContentHeight;
        // The thumb covers the same share of the track as the list does of the content. Height 100
        // and content 400 give a thumb of 25 and a track of 75; position 30 then gives offset 300
        // * 30 / 75 = 120, cut to 100 for rows of 50.
        const int thumb = content > 0 ? static_cast<int>(int64_t{height} * height / content) : height;
        const int track = height - thumb;
        // A thumb as long as its track has nowhere to go (and nothing to divide by).
        if (track > 0 && content > height) {
            const int position = std::clamp(cursor.y - state.GrabOffset - focus->ListRect.top, 0, track);
            int offset = static_cast<int>(int64_t{content - height} * position / track);
            if (!(focus->Flags & UIWND_PIXELSCROLL) && focus->RowHeight > 0)
                offset = offset / focus->RowHeight * focus->RowHeight;
            focus->ScrollOffset = offset;
            // The selection moves only as far as needed to stay among the rows shown, and not at
            // all if it is already there.
            move = RowsIntoView(*focus);
            moveDue = move != 0;
        }
        // Dragging suppresses keys and also resets the repeat below.
        key = 0;
    }

    // Key repeat: a new key fires at once, a held one after the delay, then at the interval.
    int fired = 0;
    if (key == 0) {
        state.RepeatKey = 0;
    } else if (key != state.RepeatKey) {
        fired = key;
        state.RepeatKey = key;
        state.RepeatTimer = DIApplication::GetRepeatDelay();
    } else if (key != kKeyEnter && key != kKeyPadEnter) {
        state.RepeatTimer -= elapsedSeconds;
        if (state.RepeatTimer <= 0.0) {
            fired = key;
            // Adding the interval keeps the overshoot: a timer at -0.01 with an interval of 0.05
            // restarts at 0.04, so the rate does not drift with the frame time.
            state.RepeatTimer += DIApplication::GetRepeatInterval();
        }
    }

    if (fired) {
        Cursor_MoveTo(-1, -1);
        const int32_t selection = focus->Selection;
        switch (fired) {
        case kKeyEscape:
            Send(focus, UIMSG_CANCEL, selection);
            break;
        case kKeyEnter:
        case kKeyPadEnter:
            Send(focus, UIMSG_DECIDE, selection);
            break;
        case kKeyUp:
            // A nonzero answer means that the callback has dealt with the key itself, and the
            // selection is left alone. The same holds for the other three movement keys.
            if (Send(focus, UIMSG_UP, selection) == 0) move = -1, moveDue = true;
            break;
        case kKeyPageUp:
            if (Send(focus, UIMSG_PAGEUP, selection) == 0) move = -focus->GetVisibleRows(), moveDue = true;
            break;
        case kKeyDown:
            if (Send(focus, UIMSG_DOWN, selection) == 0) move = 1, moveDue = true;
            break;
        case kKeyPageDown:
            if (Send(focus, UIMSG_PAGEDOWN, selection) == 0) move = focus->GetVisibleRows(), moveDue = true;
            break;
        default:
            break;
        }
    }
    // The lookup uses the window that received the key, not the present focus, which the callback
    // may have moved.
    focus = UI_FindWindow(self);
    if (moveDue && focus) focus->MoveSelection(move);

    // Help for the selected row once the delay has run out.
    focus = UI_FindWindow(self);
    // The failure flag stops a balloon that could not be made from being tried again each frame;
    // UI_CloseBalloon clears it.
    if (!BaloonEnable || state.ItemBalloon || state.ItemBalloonFailed || !focus || focus->Items.empty() ||
        state.BalloonDelay != 0 || focus->Selection < 0)
        return;
    const UIWindowItem* item = focus->GetItem(focus->Selection);
    const RECT& list = focus->ListRect;
    if (!item || !item->HelpText || list.left >= list.right || list.top >= list.bottom) return;
    // The balloon stands above the whole window, or below it where the
    // screen has no room above: at the selected row it hid the rows above
    // it, or those below, which it explains.
    const RECT& outer = focus->OuterRect;
    BalloonHelp* balloon =
        UI_CreateBalloon((list.left + list.right) / 2, outer.top, nullptr, item->HelpText->c_str(), nullptr);
    if (balloon && balloon->IsBelowAnchor()) {
        // The balloon was placed against the window's top edge, so moving it down by the window's
        // height puts it below the bottom edge.
        const LONG down = outer.bottom - outer.top;
        balloon->AnchorY = outer.bottom;
        balloon->Rect.top += down;
        balloon->Rect.bottom += down;
    }
    state.ItemBalloon = balloon;
    state.ItemBalloonFailed = balloon == nullptr;
}

void UI_DrawAll() {
    UIToolkitState& state = UI_State();
    Sprite_SetFilter(D3DTEXF_POINT);
    // Callbacks may change the list while a window draws: start over after each.
    for (bool drew = true; drew;) {
        drew = false;
        for (UIWindow* window : state.Windows) {
            // The focus window is left out here and drawn afterwards, over the others. The loop
            // relies on Draw setting UIWND_DRAWN, since an unmarked window would be picked again.
            if (window == state.Focus || (window->Flags & (UIWND_DRAWN | UIWND_HIDDEN))) continue;
            window->Draw();
            drew = true;
            break;
        }
    }
    if (UIWindow* focus = state.Focus) {
        const UIWindowHandle drawn = focus->Handle();
        focus->Draw();
        // If drawing moved the focus, the new focus window is drawn as well so that it ends on
        // top.
        if (state.Focus && !(state.Focus->Handle() == drawn)) state.Focus->Draw();
    }
    UI_DrawPendingBalloons();
}

LRESULT UI_OnWindowMessage(HWND, UINT message, WPARAM, LPARAM lParam) {
    UIToolkitState& state = UI_State();
    if (message == WM_DESTROY) {
        UI_DestroyAllWindows();
        ReleaseDefaultFrames();
        return 0;
    }
    if (message != WM_MOUSEMOVE || state.Windows.empty()) return 0;
    // The pointer gliding to the row the keys chose crosses other rows and
    // windows: those moves are the game's own and would take the highlight,
    // or the focus, back from the keys. A move of the player's ends the glide.
    if (Cursor_IsAutoMoving()) return 0;

    // The casts to short keep the sign: 0xFFF6 is -10, a point left of or above the client area.
    const POINT p{static_cast<short>(lParam & 0xFFFF), static_cast<short>((lParam >> 16) & 0xFFFF)};
    UIWindow* under = nullptr;
    // The focus window wins where windows overlap; otherwise the first window in the list that is
    // not passive takes the pointer.
    if (state.Focus && InRect(state.Focus->OuterRect, p)) {
        under = state.Focus;
    } else {
        for (UIWindow* window : state.Windows) {
            if (!(window->Flags & UIWND_PASSIVE) && InRect(window->OuterRect, p)) {
                under = window;
                break;
            }
        }
    }
    if (!under) return 0;
    const UIWindowHandle hovered = under->Handle();
    // The point is packed with y above the low 16 bits and x in them: x 20 and y 3 give 3 * 65536
    // + 20.
    Send(under, UIMSG_MOUSEMOVE, (static_cast<intptr_t>(p.y) << 16) | (p.x & 0xFFFF));

    under = UI_FindWindow(hovered);
    UIWindow* focus = state.Focus;
    if (!focus || !under || (under->Flags & UIWND_PASSIVE)) return 0;
    // A modal focus window keeps the focus and highlight, though the other window has already
    // received its mouse message.
    if (under != focus && (focus->Flags & UIWND_MODAL)) return 0;
    if (under->Items.empty() || !InRect(under->ListRect, p) || under->RowHeight <= 0) return 0;
    // The scroll offset turns a screen position into a content row: y 75, list top 20, offset 30
    // and rows of 25 give 85 / 25 = row 3.
    const int64_t row = (int64_t{p.y} - under->ListRect.top + under->ScrollOffset) / under->RowHeight;
    const int64_t count = static_cast<int64_t>(under->Items.size());
    const bool onItem = row >= 0 && row < count;
    if (onItem && (under->Items[static_cast<size_t>(row)].Flags & UIITEM_HEADING)) return 0;
    const int32_t former = under->Selection;
    // The selection is stored before any message goes out, so callbacks already see the new row.
    // Below the last row it stays unchanged, but the focus may still move.
    if (onItem) under->Selection = static_cast<int32_t>(row);

    if (under != focus) {
        Send(focus, UIMSG_SELECT, -1);
        if (!(under = UI_FindWindow(hovered))) return 0;
        UI_SetFocus(under);
        if (!(under = UI_FindWindow(hovered))) return 0;
        Send(under, UIMSG_SELECT, under->Selection);
        UI_CloseBalloon();
    } else if (onItem && row != former) {
        // Moves within one row send nothing here and leave the balloon's delay running.
        Send(under, UIMSG_SELECT, under->Selection);
        UI_CloseBalloon();
    }
    return 0;
}
