/*
 * Google Test cases that drive the UI windows through scripted keys, mouse, pad and stepped
 * frames. A test makes a window, gives it the focus, runs a frame, feeds input, and then compares
 * the recorded callback messages with the window's selection, scroll offset and rectangles. Input
 * takes effect only when a frame runs, while hovering goes through the window message handler
 * directly. Focus, the pointer's target, repeat times and balloon settings are global, so the
 * order of the steps matters. The mouse tests extend the window fixture with frame pictures,
 * because borders, thumb and arrows get their sizes from them.
 */
#include "tests/sprite/UIFixture.h"

#include <algorithm>

#include "engine/app/Cursor.h"
#include "engine/graphics/D3DFont.h"

namespace {

// Right and bottom are exclusive, so a rectangle with left equal to right holds no pixel, and an
// inverted one counts as empty too.
bool Empty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

class UIWindowTest : public UIFixture {
  protected:
    // A window of `rows` rows named "row0", "row1" ...
    UIWindow* Make(MessageLog& log, int rows, int32_t x = UI_AUTO, int32_t y = UI_AUTO, int32_t width = 200,
                   int32_t height = UI_AUTO, int32_t rowHeight = 20, int32_t flags = 0) {
        UIWindow* window =
            UI_CreateWindow(x, y, width, height, rowHeight, MessageLog::Proc, log.User(), flags);
        // A fatal ASSERT returns without a value and will not compile in a function that returns a
        // pointer, hence EXPECT with a return of its own.
        EXPECT_NE(window, nullptr);
        if (!window) return nullptr;
        // With `rows` at 0 the window stays empty, for tests that add items with flags, help or
        // odd widths of their own.
        for (int i = 0; i < rows; ++i) {
            UIWindowItem item;
            item.Init(0, ("row" + std::to_string(i)).c_str());
            window->AddItem(item);
        }
        return window;
    }
    // A mouse move message at client (x, y), as the main window gets it. The
    // player's move ends any glide of the pointer (the frame's
    // Cursor_UpdateAutoMove sees it first).
    static void MouseTo(int x, int y) {
        // The target has to go before the move message is sent: while one is set the window code
        // takes the move for part of the glide and hover changes nothing.
        Cursor_MoveTo(-1, -1);
        GlideTo(x, y);
    }
    // The same while the pointer glides to where Cursor_MoveTo sent it.
    static void GlideTo(int x, int y) {
        SetCursorPos(x, y);
        // The coordinates are packed as Windows does it, y in the high 16 bits and x in the low
        // 16. x must lie between 0 and 65535, or its upper bits would spill into y.
        UI_OnWindowMessage(nullptr, WM_MOUSEMOVE, 0, static_cast<LPARAM>((y << 16) | x));
    }
    // Press and release each get a frame of their own, since two changes within one frame would
    // leave no press to see. The button is up again on return, so clicks can follow each other.
    // Button 0 decides and button 1 cancels.
    static void Click(int button) {
        Plat_DInputScriptMouseButton(button, true);
        Frame();
        Plat_DInputScriptMouseButton(button, false);
        Frame();
    }
};

// ---- Position and size ----

TEST_F(UIWindowTest, AutomaticPositionCentresAndTheScreenKeepsTheWindow) {
    // The pictures give the frame its 8-pixel border. Without them the outer rectangle would not
    // stand 8 pixels off the list area.
    PutFramePictures();
    UI_LoadDefaultFrameImages(FramePath().c_str());
    struct Case {
        int32_t x, width;
        LONG left; // of the list area
    } cases[] = {
        {UI_AUTO, 300, 250}, // (800 - 300) / 2
        {780, 100, 692},     // the right edge (8 wide) ends at the screen's width
        {-50, 100, 8},       // the left edge starts at 0
        {UI_AUTO, 900, 8},   // wider than the screen: the left edge wins
    };
    MessageLog log;
    for (const Case& c : cases) {
        UIWindow* window = Make(log, 2, c.x, UI_AUTO, c.width);
        window->Draw();
        EXPECT_EQ(window->GetListRect().left, c.left) << c.x << " " << c.width;
        // Two rows of 20 make a list 40 high, so on the 600-high screen its top is (600 - 40) / 2
        // = 280, whatever the case's x and width.
        EXPECT_EQ(window->GetListRect().top, (600 - 40) / 2);
        EXPECT_EQ(window->GetOuterRect().left, c.left - 8);
        EXPECT_EQ(window->GetOuterRect().bottom, window->GetListRect().bottom + 8);
        delete window;
    }
}

TEST_F(UIWindowTest, ItemsAreMeasuredInTheWindowFont) {
    MessageLog log;
    UIWindow* window = Make(log, 0, 0, 0, UI_AUTO, UI_AUTO, 24);
    UIWindowItem item;
    item.InitHelp(UIITEM_CENTRED, "WWab", 0xFF00FF00, 7, "help");
    EXPECT_EQ(window->AddItem(item), 0);
    item.Init(0, "abc");
    EXPECT_EQ(window->AddItem(item), 1);
    // The width is that of the widest row, here the first, while the height is the sum of the
    // rows: 2 x 24 = 48.
    EXPECT_EQ(window->ContentWidth, 80);
    EXPECT_EQ(window->ContentHeight, 48);
    const UIWindowItem* first = window->GetItem(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Measured.right, 80);
    EXPECT_EQ(first->Measured.bottom, 24);
    EXPECT_EQ(first->Value, 7);
    EXPECT_EQ(*first->HelpText, "help");
    // Index 2 is one past the last of two rows and gives null instead of reading beyond the list.
    EXPECT_EQ(window->GetItem(2), nullptr);
    EXPECT_EQ(window->GetItem(-1), first); // the selection
    // A selection beyond the last row leaves no selected item, so asking for item -1 must give
    // null as well.
    window->SetSelection(5);
    EXPECT_EQ(window->GetItem(-1), nullptr);
    // A return of 0 tells the caller that there is no such row; the rectangle must not be used
    // then.
    RECT r{};
    EXPECT_EQ(window->GetRowRect(5, &r), 0);
}

// With the system's own measure: a row is as wide as the window's font draws
// it, cell by cell (half the height a byte, one more a double-byte character
// in bold), spaces and double-byte text alike, also for a face whose cell is
// taller than its em.
TEST_F(UIWindowTest, RowsMeasureAsTheFontDrawsThem) {
    // Null switches from the fake measurer to the system's own. The fake one is put back at the
    // end, because the measurer is shared by the whole UI.
    UI_SetTextMeasurer(nullptr);
    const struct {
        const char* text;
        LONG weight;
        LONG width;
    } cases[] = {
        {"\xC1\xF4\xD4\xDA\xB8\xDB\xBF\xDA", FW_NORMAL, 80},    // 留在港口
        {" \xC1\xF4\xD4\xDA\xB8\xDB\xBF\xDA ", FW_NORMAL, 100}, // a choice's row
        {"\xC1\xF4\xD4\xDA\xB8\xDB\xBF\xDA", FW_BOLD, 84},
        {"Wi 1", FW_NORMAL, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MessageLog log;
        UIWindow* window = Make(log, 0, 0, 0, UI_AUTO, UI_AUTO, 24);
        LOGFONTA font = WindowFont;
        // The font is 20 high in rows of 24, so a width wrongly taken from the row height would
        // come out as 12 a byte and fail the case.
        font.lfHeight = 20;
        font.lfWidth = 0;
        font.lfWeight = c.weight;
        font.lfCharSet = GB2312_CHARSET;
        // The font goes in before the item, so that the row is measured in it when it is added.
        window->SetFont(font);
        UIWindowItem item;
        item.Init(0, c.text);
        ASSERT_EQ(window->AddItem(item), 0);
        EXPECT_EQ(window->ContentWidth, c.width);
        EXPECT_EQ(window->GetItem(0)->Measured.right, window->ContentWidth);
        delete window;
    }
    UI_SetTextMeasurer(FakeMeasure);
}

// ---- Selection moves, paging, wheel, wrap ----

TEST_F(UIWindowTest, PageDownMovesByTheVisibleRowsAndTheWheelByWholeRows) {
    // Ten rows of 24 make 240 pixels of content in a list 96 high, which shows four rows and can
    // scroll by at most 240 - 96 = 144.
    MessageLog log;
    UIWindow* window = Make(log, 10, 100, 100, 200, 96, 24);
    UI_SetFocus(window);
    Frame(); // the latch lets go
    window->Draw();
    EXPECT_EQ(window->GetVisibleRows(), 4);

    log.Clear();
    Tap(DIK_NEXT);
    // The key message carries the selection from before the move, row 0, and the select message
    // that follows carries the new one, row 4.
    EXPECT_EQ(log.Of(UIMSG_PAGEDOWN), std::vector<intptr_t>{0});
    EXPECT_EQ(window->GetSelection(), 4);
    // Scrolling goes only as far as needed to show row 4 whole: its bottom is at 120, less the 96
    // visible, leaves 24.
    EXPECT_EQ(window->GetScrollOffset(), 5 * 24 - 96);
    EXPECT_EQ(log.Of(UIMSG_SELECT), std::vector<intptr_t>{4});

    Plat_DInputScriptMouseWheel(-120); // one notch toward the player: one row down
    Frame();
    EXPECT_EQ(log.Of(UIMSG_WHEEL), std::vector<intptr_t>{1});
    // One row further from 24 is 48, and the selection moves by the same row, from 4 to 5, so the
    // highlight keeps its place on the screen.
    EXPECT_EQ(window->GetScrollOffset(), 48);
    EXPECT_EQ(window->GetSelection(), 5);

    // An owner that takes the wheel keeps both.
    log.answers[UIMSG_WHEEL] = 1;
    Plat_DInputScriptMouseWheel(-240);
    Frame();
    EXPECT_EQ(window->GetScrollOffset(), 48);
    EXPECT_EQ(window->GetSelection(), 5);

    // The wheel stops at the last page.
    log.answers[UIMSG_WHEEL] = 0;
    // Ten notches ask for ten rows, 48 + 240 = 288, which is held to the limit of 144.
    Plat_DInputScriptMouseWheel(-1200);
    Frame();
    EXPECT_EQ(window->GetScrollOffset(), 240 - 96);
}

TEST_F(UIWindowTest, WrapTakesSingleRowMovesToTheOtherEndOnly) {
    MessageLog log;
    UIWindow* window = Make(log, 5, UI_AUTO, UI_AUTO, 200, UI_AUTO, 20, UIWND_WRAP);
    UI_SetFocus(window);
    Frame();
    // Taking the focus has already sent a select message for row 0; clearing the log leaves just
    // what the keys cause.
    log.Clear();
    Tap(DIK_UP);
    EXPECT_EQ(window->GetSelection(), 4);
    Tap(DIK_DOWN);
    EXPECT_EQ(window->GetSelection(), 0);
    log.Clear();
    // Page Up on the first row still reports the key, but does not wrap to the last row, and as
    // nothing moved no select message follows.
    Tap(DIK_PRIOR);
    EXPECT_EQ(log.Of(UIMSG_PAGEUP), std::vector<intptr_t>{0});
    EXPECT_EQ(window->GetSelection(), 0);
    EXPECT_TRUE(log.Of(UIMSG_SELECT).empty());

    // Without wrap the ends hold.
    window->Flags &= ~UIWND_WRAP;
    Tap(DIK_UP);
    EXPECT_EQ(window->GetSelection(), 0);
}

TEST_F(UIWindowTest, HeadingsAreSkippedAndAnAnsweredKeyMovesNothing) {
    MessageLog log;
    UIWindow* window = Make(log, 0);
    // Two headings in a row show that a move goes on until it finds a row that can be selected:
    // Down leads from 0 straight to 3.
    const int32_t flags[] = {0, UIITEM_HEADING, UIITEM_HEADING, 0};
    for (int32_t f : flags) {
        UIWindowItem item;
        item.Init(f, "x");
        window->AddItem(item);
    }
    UI_SetFocus(window);
    Frame();
    Tap(DIK_DOWN);
    EXPECT_EQ(window->GetSelection(), 3);
    // No selectable row lies below row 3 and wrap is off, so the selection stays instead of
    // running off the end.
    Tap(DIK_DOWN);
    EXPECT_EQ(window->GetSelection(), 3);
    // A nonzero answer to the key message means the owner has handled the key, and the window
    // leaves out its own move.
    log.answers[UIMSG_UP] = 1;
    Tap(DIK_UP);
    EXPECT_EQ(window->GetSelection(), 3);

    // Passive windows do not move.
    window->Flags |= UIWND_PASSIVE;
    // The call is made directly, past the keyboard handling, to show that the passive flag is
    // checked in the move itself; 0 reports that nothing moved.
    EXPECT_EQ(window->MoveSelection(-1), 0);
    EXPECT_EQ(window->GetSelection(), 3);
}

// ---- Latch and repeat ----

TEST_F(UIWindowTest, WindowMadeWhileEnterIsHeldWaitsForItsRelease) {
    // Enter has to be down before the window exists. Otherwise the press that opened a window
    // would also decide its first row.
    Key(DIK_RETURN, true);
    Frame();
    MessageLog log;
    UIWindow* window = Make(log, 3);
    UI_SetFocus(window);
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_TRUE(log.Of(UIMSG_DECIDE).empty());
    // The release needs a frame of its own before the tap, so that the latch sees the key up and
    // takes the next press as a new one.
    Key(DIK_RETURN, false);
    Frame();
    Tap(DIK_RETURN);
    EXPECT_EQ(log.Of(UIMSG_DECIDE), std::vector<intptr_t>{0});
}

// The frame time of 0.125, the delay and the interval are exact binary fractions, so the sums hit
// 0.5 and 0.25 exactly and the counts do not depend on rounding.
TEST_F(UIWindowTest, EnterDecidesOnceAndUpRepeatsAfterTheDelay) {
    DIApp->repeatDelay = 0.5;
    DIApp->repeatInterval = 0.25;
    MessageLog log;
    UIWindow* window = Make(log, 20);
    window->SetSelection(19);
    UI_SetFocus(window);
    Frame();
    log.Clear();

    // Ten frames span more than a second, well past the repeat delay, yet Enter decides only once
    // because it does not repeat.
    Key(DIK_RETURN, true);
    for (int i = 0; i < 10; ++i)
        Frame(0.125);
    Key(DIK_RETURN, false);
    Frame(0.125);
    EXPECT_EQ(log.Of(UIMSG_DECIDE).size(), 1u);

    // Fires at once, after 0.5 s, then every 0.25 s.
    Key(DIK_UP, true);
    std::vector<size_t> counts;
    for (int i = 0; i < 7; ++i) {
        Frame(0.125);
        counts.push_back(log.Of(UIMSG_UP).size());
    }
    Key(DIK_UP, false);
    // The first frame fires, the fifth is 0.5 s later and the seventh another 0.25 s later. Three
    // moves up from row 19 give row 16.
    EXPECT_EQ(counts, (std::vector<size_t>{1, 1, 1, 1, 2, 2, 3}));
    EXPECT_EQ(window->GetSelection(), 16);
}

TEST_F(UIWindowTest, PadStickAndButtonsAreKeys) {
    Plat_DInputPadDesc desc{};
    desc.instance.Data1 = 1;
    desc.instanceName = desc.productName = "Pad";
    // DirectInput keeps the device type in the low byte and the subtype in the byte above it,
    // hence the shift by 8.
    desc.devType = DI8DEVTYPE_GAMEPAD | (DI8DEVTYPEGAMEPAD_STANDARD << 8);
    desc.axes = 2;
    desc.buttons = 4;
    // The pad has to be plugged in before the device is set up, which is when the application
    // looks for one.
    const int pad = Plat_DInputScriptAddPad(desc);
    ASSERT_EQ(DIApplication::SetPadDevice(InputWindow(), nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
              DI_OK);
    MessageLog log;
    UIWindow* window = Make(log, 5);
    UI_SetFocus(window);
    Frame();

    Plat_DInputScriptPadAxis(pad, 1, 32767); // y fully down
    Frame();
    // Back to the centre with a frame between, so that the stick counts as released and the next
    // deflection would be a new press.
    Plat_DInputScriptPadAxis(pad, 1, 0);
    Frame();
    EXPECT_EQ(window->GetSelection(), 1);

    // x deflected further than y: no key.
    Plat_DInputScriptPadAxis(pad, 0, 32767);
    Plat_DInputScriptPadAxis(pad, 1, 25000);
    Frame();
    Plat_DInputScriptPadAxis(pad, 0, 0);
    Plat_DInputScriptPadAxis(pad, 1, 0);
    Frame();
    EXPECT_EQ(window->GetSelection(), 1);

    Plat_DInputScriptPadButton(pad, 0, true);
    Frame();
    Plat_DInputScriptPadButton(pad, 0, false);
    Frame();
    Plat_DInputScriptPadButton(pad, 1, true);
    Frame();
    Plat_DInputScriptPadButton(pad, 1, false);
    Frame();
    EXPECT_EQ(log.Of(UIMSG_DECIDE), std::vector<intptr_t>{1});
    EXPECT_EQ(log.Of(UIMSG_CANCEL), std::vector<intptr_t>{1});
}

// ---- Messages and focus ----

TEST_F(UIWindowTest, MessagesComeInTheirOrder) {
    MessageLog log;
    UIWindow* window = Make(log, 3, 100, 100);
    // The handle is taken while the window lives. After the delete it can still be asked about,
    // which the pointer cannot.
    const UIWindowHandle handle = window->Handle();
    UI_SetFocus(window);
    Frame();
    Tap(DIK_DOWN);
    Tap(DIK_ESCAPE);
    UI_DrawAll();
    delete window;
    // The first select comes from taking the focus. A key's own message precedes the select it
    // causes, and the row messages lie between those for the start and the end of drawing.
    EXPECT_EQ(log.Messages(), (std::vector<int>{UIMSG_CREATE, UIMSG_SELECT, UIMSG_DOWN, UIMSG_SELECT,
                                                UIMSG_CANCEL, UIMSG_DRAW, UIMSG_DRAWROW, UIMSG_DRAWROW,
                                                UIMSG_DRAWROW, UIMSG_DRAWN, UIMSG_DESTROY}));
    EXPECT_EQ(log.Of(UIMSG_SELECT), (std::vector<intptr_t>{0, 1}));
    EXPECT_EQ(log.Of(UIMSG_CANCEL), std::vector<intptr_t>{1});
    EXPECT_FALSE(UI_IsWindowAlive(handle));
    EXPECT_EQ(UI_GetFocusWindow(), nullptr);
}

TEST_F(UIWindowTest, RefusedCreationGivesNoWindow) {
    MessageLog log;
    // A nonzero answer to the create message refuses the window. The destroy message still
    // follows, so an owner can release there what it set up on creation.
    log.answers[UIMSG_CREATE] = 1;
    EXPECT_EQ(UI_CreateWindow(0, 0, 10, 10, 10, MessageLog::Proc, log.User(), 0), nullptr);
    EXPECT_TRUE(UI_WindowList().empty());
    EXPECT_EQ(log.Messages(), (std::vector<int>{UIMSG_CREATE, UIMSG_DESTROY}));
}

TEST_F(UIWindowTest, DeletingTheFocusHandsItToTheFirstWindowThatCanTakeIt) {
    MessageLog a, passive, hidden, empty, b, c;
    UIWindow* first = Make(a, 2);
    Make(passive, 2, UI_AUTO, UI_AUTO, 200, UI_AUTO, 20, UIWND_PASSIVE);
    Make(hidden, 2, UI_AUTO, UI_AUTO, 200, UI_AUTO, 20, UIWND_HIDDEN);
    Make(empty, 0);
    UIWindow* second = Make(b, 2);
    UIWindow* focused = Make(c, 2);
    UI_SetFocus(focused);
    // The messages of creation go, so that empty logs at the end prove the passive, hidden and
    // empty windows were passed over without being told anything.
    for (MessageLog* log : {&a, &passive, &hidden, &empty, &b})
        log->Clear();
    delete focused;
    // Walked from the end: the second window first, then the first one.
    EXPECT_EQ(UI_GetFocusWindow(), first);
    // The window nearest the end takes the focus for a moment: it hears of its row 0 and then of
    // -1, which stands for losing the focus, before the first window gets it.
    EXPECT_EQ(b.Of(UIMSG_SELECT), (std::vector<intptr_t>{0, -1}));
    EXPECT_EQ(a.Of(UIMSG_SELECT), std::vector<intptr_t>{0});
    for (MessageLog* log : {&passive, &hidden, &empty})
        EXPECT_TRUE(log->entries.empty());
    EXPECT_NE(second, nullptr);
}

TEST_F(UIWindowTest, ACallbackThatReplacesItsWindowLeavesTheNewOneAlone) {
    // The owner closes its window on Down and opens another, which may land at
    // the same address; the pending move must not reach the new window.
    struct Owner {
        MessageLog fresh;
        UIWindowHandle replacement;
    } owner;
    // A lambda that captures nothing converts to a plain function pointer, so the owner has to
    // come in through the user value.
    auto proc = [](UIWindow* window, int message, intptr_t, uintptr_t user) -> int32_t {
        auto* o = reinterpret_cast<Owner*>(user);
        if (message != UIMSG_DOWN) return 0;
        // From here on `window` is gone, so the callback may touch only the new one. The 0 it
        // returns asks for the usual move, which the caller may carry out only if the old window
        // still lives.
        delete window;
        UIWindow* next = UI_CreateWindow(0, 0, 100, 100, 20, MessageLog::Proc, o->fresh.User(), 0);
        UIWindowItem item;
        item.Init(0, "a");
        next->AddItem(item);
        next->AddItem(item);
        UI_SetFocus(next);
        o->replacement = next->Handle();
        return 0;
    };
    UIWindow* window = UI_CreateWindow(0, 0, 100, 100, 20, proc, reinterpret_cast<uintptr_t>(&owner), 0);
    UIWindowItem item;
    item.Init(0, "a");
    window->AddItem(item);
    window->AddItem(item);
    const UIWindowHandle old = window->Handle();
    UI_SetFocus(window);
    Frame();
    Key(DIK_DOWN, true);
    Frame();
    EXPECT_FALSE(UI_IsWindowAlive(old));
    ASSERT_TRUE(UI_IsWindowAlive(owner.replacement));
    // The new window is looked up by its handle, which tells it from the old one even when both
    // had the same address.
    UIWindow* next = UI_FindWindow(owner.replacement);
    EXPECT_EQ(next->GetSelection(), 0);
    EXPECT_EQ(owner.fresh.Of(UIMSG_SELECT), std::vector<intptr_t>{0}); // its focus only
    Key(DIK_DOWN, false);
    Frame();
}

TEST_F(UIWindowTest, NeighboursWrapAndCountsSkipFlags) {
    MessageLog log;
    UIWindow* a = Make(log, 1);
    UIWindow* b = Make(log, 1, UI_AUTO, UI_AUTO, 200, UI_AUTO, 20, UIWND_HIDDEN);
    UIWindow* c = Make(log, 1, UI_AUTO, UI_AUTO, 200, UI_AUTO, 20, UIWND_PASSIVE | UIWND_MODAL);
    // Neighbours follow the order of creation in a ring, and hidden windows count as well. Null
    // stands for the window with the focus and gives null while there is none.
    EXPECT_EQ(UI_NextWindow(a), b);
    EXPECT_EQ(UI_NextWindow(c), a);
    EXPECT_EQ(UI_PrevWindow(a), c);
    EXPECT_EQ(UI_NextWindow(nullptr), nullptr); // no focus yet
    UI_SetFocus(b);
    EXPECT_EQ(UI_PrevWindow(nullptr), a);
    EXPECT_EQ(UI_CountWindowsWithout(UIWND_HIDDEN), 2);
    // One matching flag is enough to leave a window out: `c` is modal but not hidden, and is still
    // not counted, so only `a` remains.
    EXPECT_EQ(UI_CountWindowsWithout(UIWND_HIDDEN | UIWND_MODAL), 1);
    EXPECT_EQ(UI_CountWindowsWithout(0), 3);
}

// ---- Mouse ----

class UIMouseTest : public UIWindowTest {
  protected:
    void SetUp() override {
        // The base setup comes first, because the pictures need the environment it prepares.
        UIWindowTest::SetUp();
        PutFramePictures();
        UI_LoadDefaultFrameImages(FramePath().c_str());
    }
};

TEST_F(UIMouseTest, HoverSelectsRowsButNotHeadings) {
    MessageLog log;
    UIWindow* window = Make(log, 0, 100, 100, 200, UI_AUTO, 20);
    const int32_t flags[] = {0, UIITEM_HEADING, 0};
    for (int32_t f : flags) {
        UIWindowItem item;
        item.Init(f, "x");
        window->AddItem(item);
    }
    UI_SetFocus(window);
    // Drawing uses up the pointer move that a fresh focus asks for, so it does not interfere with
    // the hover that follows.
    UI_DrawAll();
    log.Clear();
    // The list starts at y 100 with rows of 20, so 125 falls in row 1 and 145 in row 2.
    MouseTo(150, 125); // row 1, a heading
    EXPECT_EQ(window->GetSelection(), 0);
    EXPECT_TRUE(log.Of(UIMSG_SELECT).empty());
    EXPECT_EQ(log.Of(UIMSG_MOUSEMOVE), std::vector<intptr_t>{(125 << 16) | 150});
    MouseTo(150, 145);
    EXPECT_EQ(window->GetSelection(), 2);
    EXPECT_EQ(log.Of(UIMSG_SELECT), std::vector<intptr_t>{2});
}

TEST_F(UIMouseTest, HoverOntoAnotherWindowMovesTheFocusWithDoubledMessages) {
    MessageLog left, right;
    UIWindow* a = Make(left, 3, 50, 100, 200);
    UIWindow* b = Make(right, 3, 400, 100, 200);
    UI_SetFocus(a);
    UI_DrawAll();
    left.Clear();
    right.Clear();
    MouseTo(450, 145); // row 2 of the right window
    EXPECT_EQ(UI_GetFocusWindow(), b);
    // Losing the focus is reported as a selection of -1 and gaining it as the row under the
    // pointer, here row 2, not as the row selected before. Both come twice.
    EXPECT_EQ(left.Of(UIMSG_SELECT), (std::vector<intptr_t>{-1, -1}));
    EXPECT_EQ(right.Of(UIMSG_SELECT), (std::vector<intptr_t>{2, 2}));

    // A modal focus keeps the mouse to itself.
    b->Flags |= UIWND_MODAL;
    left.Clear();
    MouseTo(60, 105);
    EXPECT_EQ(UI_GetFocusWindow(), b);
    EXPECT_TRUE(left.Of(UIMSG_SELECT).empty());
    // The window that cannot take the focus is still told of the mouse move; only selection and
    // focus stay as they are.
    EXPECT_EQ(left.Of(UIMSG_MOUSEMOVE).size(), 1u);
}

// The keys choose a row; the pointer glides to it, across other rows and
// windows: neither the highlight nor the focus follows the glide. Once it
// has ended, the player's pointer takes them again.
TEST_F(UIMouseTest, ThePointersGlideToTheChosenRowTakesNothingFromTheKeys) {
    MessageLog left, right;
    UIWindow* menu = Make(left, 3, 50, 100, 200);
    UIWindow* list = Make(right, 3, 400, 100, 200);
    UI_SetFocus(list);
    UI_DrawAll();
    list->SetSelection(1);
    menu->SetSelection(1);
    // The target is the middle row of the right list. As long as it is set, moves count as the
    // glide's.
    Cursor_MoveTo(450, 125);
    GlideTo(60, 105); // on its way over the menu's first row
    EXPECT_EQ(UI_GetFocusWindow(), list);
    EXPECT_EQ(menu->GetSelection(), 1);
    GlideTo(450, 145); // over the list's last row
    EXPECT_EQ(list->GetSelection(), 1);
    // This log was never cleared, so it also shows that setting the selection of a window without
    // the focus sends no select message.
    EXPECT_TRUE(left.Of(UIMSG_SELECT).empty());
    MouseTo(450, 145); // the player's own move
    EXPECT_EQ(list->GetSelection(), 2);
    MouseTo(60, 105);
    EXPECT_EQ(UI_GetFocusWindow(), menu);
}

TEST_F(UIMouseTest, ClicksDecideCancelAndReportTheOutsideOfModalWindows) {
    MessageLog log;
    UIWindow* window = Make(log, 3, 100, 100, 200, UI_AUTO, 20, UIWND_MODAL);
    UI_SetFocus(window);
    UI_DrawAll();
    // This frame lets the latch go, so that the first click counts as a new press.
    Frame();
    MouseTo(150, 125);
    log.Clear();
    Click(0);
    EXPECT_EQ(log.Of(UIMSG_DECIDE), std::vector<intptr_t>{1});
    Click(1);
    EXPECT_EQ(log.Of(UIMSG_CANCEL), std::vector<intptr_t>{1});

    log.Clear();
    // Only the pointer's position changes, with no move message, so the click itself has to notice
    // that it lies outside. A modal window reports that as a decision for -1 instead of a row.
    SetCursorPos(600, 500);
    Click(0);
    EXPECT_EQ(log.Of(UIMSG_DECIDE), std::vector<intptr_t>{-1});

    // The same click on a window that is neither modal nor passive says nothing.
    window->Flags &= ~UIWND_MODAL;
    log.Clear();
    Click(0);
    EXPECT_TRUE(log.Of(UIMSG_DECIDE).empty());
}

TEST_F(UIMouseTest, ScrollBarShowsWhileTheContentIsTallerAndFlagsHideItsParts) {
    MessageLog log;
    UIWindow* window = Make(log, 10, 100, 100, 200, 100, 20);
    UI_SetFocus(window);
    window->Draw();
    const RECT list = window->GetListRect();
    // Thumb: 100 x 100 / 200 = 50 high at the top, caps of 8 above and below.
    EXPECT_EQ(window->ThumbRect.left, list.right);
    EXPECT_EQ(window->ThumbRect.right, list.right + 8);
    EXPECT_EQ(window->ThumbRect.top, list.top - 8);
    EXPECT_EQ(window->ThumbRect.bottom, list.top + 50 + 8);
    EXPECT_EQ(window->DownArrowRect.top, list.bottom);
    EXPECT_EQ(window->DownArrowRect.bottom - window->DownArrowRect.top, 16);
    // The arrow is 8 wide and centred on the list: the middle is at 200, so its left edge is at
    // 196.
    EXPECT_EQ(window->DownArrowRect.left, (list.left + list.right) / 2 - 4);
    EXPECT_TRUE(Empty(window->UpArrowRect)); // nothing above yet

    struct Case {
        int32_t flags;
        bool thumb, arrows;
    } cases[] = {{UIWND_NOARROWS, true, false}, {UIWND_NOTHUMB, false, true}, {UIWND_PASSIVE, false, false}};
    for (const Case& c : cases) {
        // Assigning the whole flag word also drops the drawn and focus marks, so each case starts
        // from its own flags alone.
        window->Flags = c.flags;
        window->Draw();
        EXPECT_EQ(!Empty(window->ThumbRect), c.thumb) << c.flags;
        EXPECT_EQ(!Empty(window->DownArrowRect), c.arrows) << c.flags;
    }
    // Content that fits shows none.
    window->Flags = 0;
    // Ten rows of 20 fill the 200 pixels exactly, so equal heights must already count as fitting.
    window->SetSize(200, 200);
    window->Draw();
    EXPECT_TRUE(Empty(window->ThumbRect));
    EXPECT_TRUE(Empty(window->DownArrowRect));
}

TEST_F(UIMouseTest, DraggingTheThumbScrollsByWholeRowsAndBringsTheSelectionAlong) {
    MessageLog log;
    UIWindow* window = Make(log, 10, 100, 100, 200, 100, 20);
    UI_SetFocus(window);
    Frame();
    window->Draw();
    const RECT list = window->GetListRect();
    // The thumb is grabbed at its middle, 25 pixels below its top. The press alone must not
    // scroll; only the distance moved from there counts.
    SetCursorPos(list.right + 4, list.top + 25);
    Plat_DInputScriptMouseButton(0, true);
    Frame();
    EXPECT_EQ(window->GetScrollOffset(), 0);
    SetCursorPos(list.right + 4, list.top + 25 + 37); // 37 of a 50-pixel track: 74 pixels, 3 whole rows
    Frame();
    EXPECT_EQ(window->GetScrollOffset(), 60);
    // Row 0 has left the view, so the selection follows to the first visible row: 60 / 20 = 3. At
    // the end of the track it is 100 / 20 = 5.
    EXPECT_EQ(window->GetSelection(), 3);
    SetCursorPos(list.right + 4, list.top + 500); // beyond the track's end
    Frame();
    EXPECT_EQ(window->GetScrollOffset(), 100);
    EXPECT_EQ(window->GetSelection(), 5);
    Plat_DInputScriptMouseButton(0, false);
    Frame();
    // Releasing the button after a drag must not count as a click on a row.
    EXPECT_TRUE(log.Of(UIMSG_DECIDE).empty());
}

TEST_F(UIMouseTest, HeldArrowRepeatsLikeAKey) {
    DIApp->repeatDelay = 0.5;
    DIApp->repeatInterval = 0.25;
    MessageLog log;
    UIWindow* window = Make(log, 10, 100, 100, 200, 100, 20);
    UI_SetFocus(window);
    Frame();
    // Drawing is what fills in the arrow's rectangle, so it has to come before the position is
    // read.
    window->Draw();
    const RECT arrow = window->DownArrowRect;
    SetCursorPos(arrow.left + 2, arrow.top + 2);
    Plat_DInputScriptMouseButton(0, true);
    for (int i = 0; i < 5; ++i)
        Frame(0.125);
    Plat_DInputScriptMouseButton(0, false);
    Frame(0.125);
    // The press fires at once and the fifth frame is 0.5 s later, which makes two Down messages
    // and moves the selection from 0 to 2.
    EXPECT_EQ(log.Of(UIMSG_DOWN).size(), 2u);
    EXPECT_EQ(window->GetSelection(), 2);
}

// A row height of 0 and a list of height 0 (whose thumb has no track) divide nothing by 0.
TEST_F(UIMouseTest, ZeroRowHeightAndZeroTrackAreHarmless) {
    MessageLog log;
    UIWindow* flat = Make(log, 3, 100, 100, 200, 50, 0);
    UI_SetFocus(flat);
    Frame();
    UI_DrawAll();
    EXPECT_EQ(flat->GetVisibleRows(), 0);
    MouseTo(150, 120);
    Tap(DIK_NEXT);
    Plat_DInputScriptMouseWheel(-120);
    Frame();
    EXPECT_EQ(flat->GetScrollOffset(), 0);
    delete flat;

    UIWindow* empty = Make(log, 5, 100, 100, 200, 0, 20);
    UI_SetFocus(empty);
    Frame();
    UI_DrawAll();
    // Even with no height for a track the thumb keeps its caps, so it can be grabbed, and dragging
    // it reaches the division by the track's length.
    ASSERT_FALSE(Empty(empty->ThumbRect));
    SetCursorPos(empty->ThumbRect.left + 2, empty->ThumbRect.top + 2);
    Plat_DInputScriptMouseButton(0, true);
    Frame();
    SetCursorPos(empty->ThumbRect.left + 2, empty->ThumbRect.top + 40);
    Frame();
    Plat_DInputScriptMouseButton(0, false);
    Frame();
    EXPECT_EQ(empty->GetScrollOffset(), 0);
}

// ---- Drawing ----

TEST_F(UIWindowTest, FocusWindowDrawsLastAndHiddenOnesNotAtAll) {
    std::vector<int> order;
    struct Tag {
        std::vector<int>* order;
        int id;
    };
    auto proc = [](UIWindow*, int message, intptr_t, uintptr_t user) -> int32_t {
        const auto* tag = reinterpret_cast<const Tag*>(user);
        if (message == UIMSG_DRAW) tag->order->push_back(tag->id);
        return 0;
    };
    Tag tags[] = {{&order, 1}, {&order, 2}, {&order, 3}};
    UIWindow* first = UI_CreateWindow(0, 0, 10, 10, 10, proc, reinterpret_cast<uintptr_t>(&tags[0]), 0);
    UI_CreateWindow(0, 0, 10, 10, 10, proc, reinterpret_cast<uintptr_t>(&tags[1]), UIWND_HIDDEN);
    UI_CreateWindow(0, 0, 10, 10, 10, proc, reinterpret_cast<uintptr_t>(&tags[2]), 0);
    UI_SetFocus(first);
    UI_DrawAll();
    UI_DrawAll(); // drawn marks hold until the next update
    // Window 3 is drawn before window 1, which has the focus. In the second pass the drawn mark
    // holds back 3, but the focus window is drawn again.
    EXPECT_EQ(order, (std::vector<int>{3, 1, 1}));
    Frame();
    order.clear();
    UI_DrawAll();
    EXPECT_EQ(order, (std::vector<int>{3, 1}));
}

TEST_F(UIWindowTest, AFreshFocusPointsTheCursorAtTheSelectionOnce) {
    MessageLog log;
    UIWindow* window = Make(log, 3, 100, 100, 200, UI_AUTO, 20);
    window->SetSelection(1);
    UI_SetFocus(window);
    // The pointer starts right of the row, which ends at 300, so its x is pulled in to 292, while
    // y goes to 8 above the row's bottom at 140.
    SetCursorPos(500, 10);
    window->Draw();
    EXPECT_EQ(CursorTargetX, 300 - 8); // the cursor's x kept inside the row
    EXPECT_EQ(CursorTargetY, 140 - 8);
    EXPECT_FALSE(window->Flags & UIWND_JUSTFOCUSED);
    // With the target cleared, a second draw that set it again would show up here.
    Cursor_MoveTo(-1, -1);
    window->Draw();
    EXPECT_EQ(CursorTargetX, -1);
    // A key sends the automatic move away.
    Cursor_MoveTo(5, 5);
    Frame();
    Tap(DIK_DOWN);
    EXPECT_EQ(CursorTargetX, -1);
}

TEST_F(UIWindowTest, OwnerMayDrawRowsAndSkipTheWindow) {
    MessageLog log;
    UIWindow* window = Make(log, 4, 100, 100, 200, 50, 20);
    // The list is 50 high. Starting at row 1, content from 20 to 70 is visible, which covers rows
    // 1 and 2 and the top half of row 3.
    window->ScrollOffset = 30; // rounded down to row 1 when drawn
    std::vector<UIRowRecord> rows;
    window->Callback = [](UIWindow*, int message, intptr_t argument, uintptr_t user) -> int32_t {
        if (message == UIMSG_DRAWROW)
            reinterpret_cast<std::vector<UIRowRecord>*>(user)->push_back(
                *reinterpret_cast<const UIRowRecord*>(argument));
        return message == UIMSG_DRAWROW;
    };
    // The callback and its user value belong together: no message may reach the window between the
    // two assignments, or the new callback would read the old value as its vector.
    window->UserValue = reinterpret_cast<uintptr_t>(&rows);
    const size_t drawsBefore = Null()->Draws().size();
    window->Draw();
    ASSERT_EQ(rows.size(), 3u); // rows 1, 2 and the top of 3
    EXPECT_EQ(rows[0].Row, 1);
    EXPECT_EQ(rows[0].Rect.top, 100);
    EXPECT_EQ(rows[0].Rect.right - rows[0].Rect.left, 40); // "row1" measured
    EXPECT_EQ(rows[2].Rect.top, 140);
    EXPECT_EQ(rows[2].Rect.bottom, 160);            // unclipped
    EXPECT_EQ(Null()->Draws().size(), drawsBefore); // no frame pictures, no text

    // Answering the draw message itself makes the window leave out all of its own drawing, not
    // just the rows.
    window->Callback = [](UIWindow*, int message, intptr_t, uintptr_t) -> int32_t {
        return message == UIMSG_DRAW;
    };
    // The drawn mark is cleared so that an unchanged count comes from the owner's answer and not
    // from a draw skipped because of the mark.
    window->Flags &= ~UIWND_DRAWN;
    window->Draw();
    EXPECT_EQ(Null()->Draws().size(), drawsBefore);
}

TEST_F(UIWindowTest, ShrinkToFitGivesWideRowsANarrowerFontOfTheirOwn) {
    MessageLog log;
    UIWindow* window = Make(log, 0, 100, 100, 50, UI_AUTO, 20);
    window->SetShrinkToFit(true);
    UIWindowItem item;
    item.Init(0, "abcdefghij"); // 100 pixels in a 50-pixel list
    window->AddItem(item);
    item.Init(0, "abc");
    window->AddItem(item);
    window->Draw();
    ASSERT_NE(window->ItemFonts[0], nullptr);
    EXPECT_EQ(window->ItemFonts[0]->Font.lfWidth, 5); // 10 (half the height) x 50 / 100
    EXPECT_EQ(window->ItemFonts[0]->Font.lfHeight, 20);
    // Fonts are held by row index, and a row that fits has null there and uses the window's font.
    EXPECT_EQ(window->ItemFonts[1], nullptr);
    D3DFont* kept = window->ItemFonts[0];
    window->Draw();
    // The narrowed font is kept between draws; making a new one for each draw would change the
    // pointer.
    EXPECT_EQ(window->ItemFonts[0], kept);
}

// ---- Balloon help of the selected row ----

TEST_F(UIWindowTest, HelpOpensAfterTheDelayAndClosesWhenTheSelectionMoves) {
    PutBalloonPicture();
    MessageLog log;
    UIWindow* window = Make(log, 0, 100, 100, 200, UI_AUTO, 20);
    UIWindowItem item;
    item.InitHelp(0, "a", 0xFFFFFFFF, 0, "first help");
    window->AddItem(item);
    // The same item object is filled again after it was added. The window must hold its own text
    // for row 0 to still show the first help.
    item.InitHelp(0, "b", 0xFFFFFFFF, 0, "second help");
    window->AddItem(item);
    UI_SetFocus(window);
    window->Draw();
    // Half a second is too short and a full second is enough, which places the opening between the
    // two.
    Frame(0.5);
    EXPECT_TRUE(UI_BalloonList().empty());
    Frame(0.5);
    ASSERT_EQ(UI_BalloonList().size(), 1u);
    EXPECT_EQ(UI_BalloonList()[0]->Text, "first help");
    // The anchor is the middle of the list, which runs from 100 to 300.
    EXPECT_EQ(UI_BalloonList()[0]->AnchorX, 200);
    // It points at the window from above, covering none of its rows.
    const RECT outer = window->GetOuterRect();
    EXPECT_EQ(UI_BalloonList()[0]->AnchorY, outer.top);
    EXPECT_LE(UI_BalloonList()[0]->Rect.bottom, outer.top);

    Tap(DIK_DOWN);
    EXPECT_TRUE(UI_BalloonList().empty());
    for (int i = 0; i < 10; ++i)
        Frame(0.1);
    ASSERT_EQ(UI_BalloonList().size(), 1u);
    EXPECT_EQ(UI_BalloonList()[0]->Text, "second help");
    EXPECT_LE(UI_BalloonList()[0]->Rect.bottom, outer.top) << "over the first row, which it explains not";

    BaloonEnable = 0;
    // The open balloon is closed by hand, so that an empty list after two more seconds shows that
    // no new one was opened.
    UI_CloseBalloon();
    for (int i = 0; i < 20; ++i)
        Frame(0.1);
    EXPECT_TRUE(UI_BalloonList().empty());
}

// A window at the top of the screen has no room above: the balloon stands
// below the whole window, not over its rows.
TEST_F(UIWindowTest, HelpOfAWindowAtTheTopStandsBelowIt) {
    PutBalloonPicture();
    MessageLog log;
    UIWindow* window = Make(log, 0, 100, 4, 200, UI_AUTO, 20);
    UIWindowItem item;
    for (const char* text : {"a", "b", "c"}) {
        item.InitHelp(0, text, 0xFFFFFFFF, 0, "help");
        window->AddItem(item);
    }
    UI_SetFocus(window);
    // With the middle row selected, a balloon placed by the row instead of by the window would
    // cover the third row and fail the checks below.
    window->SetSelection(1);
    window->Draw();
    Frame(0.5);
    Frame(0.5);
    ASSERT_EQ(UI_BalloonList().size(), 1u);
    const RECT outer = window->GetOuterRect();
    const BalloonHelp& balloon = *UI_BalloonList()[0];
    EXPECT_TRUE(balloon.IsBelowAnchor());
    EXPECT_EQ(balloon.AnchorY, outer.bottom);
    EXPECT_GE(balloon.Rect.top, outer.bottom) << "over the rows it explains";
}

TEST_F(UIWindowTest, MissingBalloonPictureIsTriedOncePerSelection) {
    // No balloon picture is put in place here, so opening the help fails.
    MessageLog log;
    UIWindow* window = Make(log, 0, 100, 100, 200, UI_AUTO, 20);
    UIWindowItem item;
    item.InitHelp(0, "a", 0xFFFFFFFF, 0, "help");
    window->AddItem(item);
    UI_SetFocus(window);
    window->Draw();
    // Without a delay the very next frame tries to open the balloon.
    BaloonTime = 0;
    UI_CloseBalloon();
    Frame();
    // The attempt leaves lines in the log. There must be some, or the equal count after five more
    // frames would prove nothing.
    const size_t lines = folders->Lines().size();
    EXPECT_GT(lines, 0u);
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(folders->Lines().size(), lines);
    EXPECT_TRUE(UI_BalloonList().empty());
}

} // namespace
