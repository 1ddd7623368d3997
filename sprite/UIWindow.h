// Framed windows holding a vertical list of text rows: every menu, choice
// list, notice and status panel is one. The toolkit keeps all windows in one
// list (drawing and hit-test order), gives one of them the input focus, reads
// the keyboard, pad, mouse and wheel for it, draws them after the 2D planes
// and opens balloon help for the selected row after a delay.
//
// Owners learn of events through their callback (UIMSG_*). A window's address
// may be reused by a later window once it is deleted, so owners keep a
// UIWindowHandle and look the window up through it before each use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/gdi/gdi.h"
#include "platform/win32/types.h"

class D3DFont;
class D3DTexture;
class UIWindow;

// Requested position or size chosen by the toolkit.
constexpr int32_t UI_AUTO = INT32_MIN; // 0x80000000

// Item flags.
constexpr int32_t UIITEM_UNAVAILABLE = 0x1; // shown through its colour
constexpr int32_t UIITEM_NOHIGHLIGHT = 0x2;
constexpr int32_t UIITEM_CENTRED = 0x4;
constexpr int32_t UIITEM_HEADING = 0x8; // skipped by selection moves and clicks

// Window flags.
constexpr int32_t UIWND_DRAWN = 0x1;   // drawn in this frame
constexpr int32_t UIWND_PASSIVE = 0x2; // no hover, no mouse focus, no selection moves; no scroll bar
constexpr int32_t UIWND_HIDDEN = 0x4;
constexpr int32_t UIWND_PIXELSCROLL = 0x8; // scroll offsets not rounded to whole rows
constexpr int32_t UIWND_NOARROWS = 0x10;
constexpr int32_t UIWND_NOTHUMB = 0x20;
constexpr int32_t UIWND_WRAP = 0x40; // a single-row move past an end goes to the other end
constexpr int32_t UIWND_MODAL = 0x80;
constexpr int32_t UIWND_NOFRAME = 0x100;
constexpr int32_t UIWND_NOBACKGROUND = 0x200;
constexpr int32_t UIWND_JUSTFOCUSED = 0x400; // the next drawing moves the cursor to the selection

// Callback messages; the argument and the answer are described beside each.
enum UIMessage : int {
    UIMSG_CREATE = 0,    // 0; not 0: the window is deleted again
    UIMSG_DECIDE = 1,    // selection, or -1 for a click outside the list of a passive or modal
                         // window; for -1, not 0 ends the update
    UIMSG_CANCEL = 2,    // selection
    UIMSG_MOUSEMOVE = 3, // (y << 16) | x in client pixels
    UIMSG_PAGEUP = 4,    // selection; not 0: no move
    UIMSG_PAGEDOWN = 5,  // selection; not 0: no move
    UIMSG_UP = 6,        // selection; not 0: no move
    UIMSG_DOWN = 7,      // selection; not 0: no move
    UIMSG_WHEEL = 8,     // rows; not 0: no scrolling and no move
    UIMSG_SELECT = 9,    // new selection, or -1 when the focus is lost
    UIMSG_DRAW = 10,     // 0; not 0: the window draws nothing itself
    UIMSG_DRAWROW = 11,  // const UIRowRecord*; not 0: the owner drew the row
    UIMSG_DRAWN = 12,    // 0
    UIMSG_DESTROY = 13,  // 0
};

// The callback: window, message, argument, the owner's user value.
using UIWindowProc = int32_t (*)(UIWindow* window, int message, intptr_t argument, uintptr_t user);

struct UIWindowItem {
    int32_t Flags = 0;
    std::string Text;
    D3DCOLOR Colour = 0xFFFFFFFF;
    std::optional<std::string> HelpText;
    int32_t Value = 0;
    RECT Measured{}; // (0, 0, text width, row height), set when added

    void Init(int32_t flags, const char* text);
    void InitColour(int32_t flags, const char* text, D3DCOLOR colour);
    void InitValue(int32_t flags, const char* text, D3DCOLOR colour, int32_t value);
    void InitHelp(int32_t flags, const char* text, D3DCOLOR colour, int32_t value, const char* help);
};

// What UIMSG_DRAWROW carries.
struct UIRowRecord {
    int32_t Row;
    RECT Rect; // from the list's left and the unclipped row top, measured width, one row high
    const UIWindowItem* Item;
};

// Names a window for as long as it lives; never names a later window.
struct UIWindowHandle {
    uint32_t Serial = 0;
    bool operator==(const UIWindowHandle&) const = default;
};

class UIWindow {
  public:
    UIWindow(const UIWindow&) = delete;
    UIWindow& operator=(const UIWindow&) = delete;
    // The only way to close a window; allowed inside its own callback.
    ~UIWindow();

    // The row index, or -1 when the window's font cannot be made (the item is added all the same).
    int AddItem(const UIWindowItem& item);
    void ClearItems();
    void SetFont(const LOGFONTA& font);
    void SetSize(int32_t width, int32_t height);
    void SetSelection(int32_t row);
    // 0 for passive windows, else 1.
    int MoveSelection(int32_t rows);
    // With none, releases the window's five frame images.
    void LoadFrameImages(const char* path);
    // Shrinks row texts that do not fit into fonts of their own.
    void SetShrinkToFit(bool on) { ShrinkToFit = on; }
    // Row texts start this many pixels right of the list's left, beside what
    // the owner draws there.
    void SetTextIndent(int32_t pixels) { TextIndent = pixels; }

    // A negative row means the selection; null past the items.
    const UIWindowItem* GetItem(int32_t row) const;
    int GetItemCount() const { return static_cast<int>(Items.size()); }
    D3DFont* GetFont() const { return Font; }
    RECT GetListRect() const { return ListRect; }
    RECT GetOuterRect() const { return OuterRect; }
    // The row's rectangle clipped to the list; 0 for a row past the end.
    int GetRowRect(int32_t row, RECT* rect) const;
    int GetVisibleRows() const;
    // The list area's size: the requested one, or the content's.
    int32_t ListWidth() const { return Width == UI_AUTO ? ContentWidth : Width; }
    int32_t ListHeight() const { return Height == UI_AUTO ? ContentHeight : Height; }
    int32_t GetSelection() const { return Selection; }
    int32_t GetFlags() const { return Flags; }
    void SetFlags(int32_t flags) { Flags = flags; }
    int32_t GetScrollOffset() const { return ScrollOffset; }
    uintptr_t GetUserValue() const { return UserValue; }
    UIWindowHandle Handle() const { return {Serial}; }

    void Draw();

    D3DTexture* FrameImages[5];
    LOGFONTA FontRecord;
    std::vector<UIWindowItem> Items;
    D3DFont* Font;
    std::vector<D3DFont*> ItemFonts; // one per item, null until shrunk
    bool ShrinkToFit;
    int32_t TextIndent = 0;
    // The width the rows' texts have: the list's, less the indent.
    LONG TextWidth() const { return ListRect.right - ListRect.left - TextIndent; }
    RECT UpArrowRect;
    RECT DownArrowRect;
    RECT ThumbRect;
    int32_t Selection;
    UIWindowProc Callback;
    uintptr_t UserValue;
    int32_t Flags;
    int32_t X, Y, Width, Height; // UI_AUTO: chosen by the toolkit
    int32_t ContentWidth;
    int32_t ContentHeight;
    int32_t RowHeight;
    int32_t ScrollOffset;
    RECT OuterRect;
    RECT ListRect;

  private:
    friend UIWindow* UI_CreateWindow(int32_t, int32_t, int32_t, int32_t, int32_t, UIWindowProc, uintptr_t,
                                     int32_t);
    UIWindow();
    void ReleaseFrameImages();
    void ReleaseFonts();
    bool MakeFont();
    void DrawFrame(int a, int b, int cornerW, int cornerH);
    void DrawScrollBar();
    // False when a callback deleted the window.
    bool DrawRows();
    D3DFont* RowFont(size_t row, int visibleHeight);

    uint32_t Serial;
};

// 0x80000000 for an automatic position or size. Null when message 0 refuses.
UIWindow* UI_CreateWindow(int32_t x, int32_t y, int32_t width, int32_t height, int32_t rowHeight,
                          UIWindowProc callback, uintptr_t user, int32_t flags);

UIWindow* UI_FindWindow(UIWindowHandle handle);
int UI_IsWindowAlive(UIWindowHandle handle);

void UI_LoadDefaultFrameImages(const char* path);
void UI_SetDefaultFont(const LOGFONTA& font);
UIWindow* UI_GetFocusWindow();
void UI_SetFocus(UIWindow* window);
int UI_CountWindowsWithout(int32_t flags);
void UI_DestroyAllWindows();
void UI_CloseBalloon();
void UI_Update(double elapsedSeconds);
void UI_DrawAll();
// Sees every message of the main window first; always 0.
LRESULT UI_OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The window before or after a given one, wrapping; from the focus window with none.
UIWindow* UI_PrevWindow(UIWindow* window);
UIWindow* UI_NextWindow(UIWindow* window);
void UI_FocusAndCloseBalloon(UIWindowHandle handle);

// The pad button that plays a command (0 accept, 1 back): the player's
// button setting lives with the adventure layer above, which the program
// sets here at start-up. Unset, command n is button n.
extern int (*UI_PadButton)(int command);

// Every window in list order (tests and reports).
const std::vector<UIWindow*>& UI_WindowList();
