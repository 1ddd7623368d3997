// The menu model, accelerator tables and the menu bar's loop and triggers,
// on the display-less window backend.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/backend.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/keys.h"
#include "platform/win32/menu.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "platform/win32/window.h"

namespace {

// Drives the menu model, the accelerator tables and the bar's modal loop with events, time and the
// user's choice all supplied by the test. MenuTest builds one bar and a window whose Proc records
// what arrives. MenuBarTest attaches the bar, stops the clock and installs an answerer that plays
// the user inside Plat_OpenMenu. Push only queues an event; Pump dispatches what is waiting, and
// Wait moves the clock first, which timed openings need. The tests then compare the recorded Seen
// values, often as a whole ordered list.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen&) const = default;
};

// The wParam of each WM_COMMAND: the command in the low word, and in the high word 0 for a menu or
// 1 for an accelerator.
std::vector<WPARAM> g_commands;
std::vector<Seen> g_seen;
// What the window does with a message before the default handling.
std::function<void(HWND, UINT, WPARAM, LPARAM)> g_onMessage;

LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) g_commands.push_back(wParam);
    // Timer and paint messages would turn up between the others and break the exact list
    // comparisons.
    if (message != WM_TIMER && message != WM_PAINT) g_seen.push_back({message, wParam, lParam});
    // Recording comes before the hook, so messages the hook itself causes, such as WM_SIZE from
    // SetMenu, land after the one that triggered them.
    if (g_onMessage) g_onMessage(hwnd, message, wParam, lParam);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

bool Has(UINT message) {
    for (const Seen& s : g_seen)
        if (s.message == message) return true;
    return false;
}

class MenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Plat_UseTestWindowBackend();
        g_commands.clear();
        g_seen.clear();
        g_onMessage = nullptr;
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "MenuWnd";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        // The 320 by 240 size at the origin is what the client, full-screen and pointer numbers in
        // the tests build on.
        window_ = CreateWindowExA(0, "MenuWnd", "game", WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr, nullptr,
                                  nullptr);
        ASSERT_NE(window_, nullptr);
        // File: load, save, separator, quit; Options: full screen.
        bar_ = CreateMenu();
        file_ = CreatePopupMenu();
        HMENU options = CreatePopupMenu();
        ASSERT_TRUE(AppendMenuA(file_, MF_STRING, 40010, "\xb6\xc1\xc8\xa1(&L)"));
        // "save" starts out greyed; the enable, accelerator and pop-up tests depend on that.
        ASSERT_TRUE(AppendMenuA(file_, MF_STRING | MF_GRAYED, 40011, "save"));
        ASSERT_TRUE(AppendMenuA(file_, MF_SEPARATOR, 0, nullptr));
        ASSERT_TRUE(AppendMenuA(file_, MF_STRING, 40001, "quit"));
        ASSERT_TRUE(AppendMenuA(options, MF_STRING, 40100, "full screen"));
        // Once appended, the pop-ups belong to the bar, and destroying bar_ in TearDown destroys
        // them as well.
        ASSERT_TRUE(AppendMenuA(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(file_), "file"));
        ASSERT_TRUE(AppendMenuA(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(options), "options"));
    }
    void TearDown() override {
        // Answerers and hooks capture the fixture or a test's locals, so neither may stay
        // installed after the test.
        Plat_SetMenuAnswerer(nullptr);
        g_onMessage = nullptr;
        Plat_UseFakeClock(false);
        DestroyMenu(bar_);
        Plat_UseTestWindowBackend();
    }
    HWND window_ = nullptr;
    HMENU bar_ = nullptr;
    HMENU file_ = nullptr;
};

TEST_F(MenuTest, ItemsAreFoundByCommandThroughPopupsAndByPosition) {
    EXPECT_EQ(GetMenuItemCount(bar_), 2);
    EXPECT_EQ(GetSubMenu(bar_, 0), file_);
    // The bar has entries 0 and 1, so position 2 is the first one past the end.
    EXPECT_EQ(GetSubMenu(bar_, 2), nullptr);
    char text[32];
    // The search by command starts at the bar and goes down into the pop-ups. The length 8 is four
    // bytes of double-byte text plus the four of "(&L)"; the terminator is not counted.
    EXPECT_EQ(GetMenuStringA(bar_, 40010, text, sizeof text, MF_BYCOMMAND), 8);
    EXPECT_STREQ(text, "\xb6\xc1\xc8\xa1(&L)");
    // A size of 3 leaves room for two characters and the terminator, so "quit" becomes "qu" and 2
    // is returned.
    EXPECT_EQ(GetMenuStringA(file_, 3, text, 3, MF_BYPOSITION), 2) << "cut to the buffer";
    EXPECT_STREQ(text, "qu");
    EXPECT_EQ(GetMenuState(file_, 2, MF_BYPOSITION), MF_SEPARATOR);
    // A missing item gives -1, which cannot be confused with 0, the state of a plain enabled item.
    EXPECT_EQ(GetMenuState(bar_, 40999, MF_BYCOMMAND), static_cast<UINT>(-1));
}

TEST_F(MenuTest, CheckAndEnableReturnThePreviousState) {
    EXPECT_EQ(CheckMenuItem(bar_, 40100, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    // The second call returns what the first one set, so the old state is read before the new one
    // is stored.
    EXPECT_EQ(CheckMenuItem(bar_, 40100, MF_BYCOMMAND | MF_CHECKED), MF_CHECKED);
    EXPECT_EQ(GetMenuState(bar_, 40100, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(bar_, 40999, MF_CHECKED), static_cast<DWORD>(-1));

    // Position 1 of the pop-up is "save", created greyed, so that is the previous state. The next
    // line reads the same item by command through the bar.
    EXPECT_EQ(EnableMenuItem(file_, 1, MF_BYPOSITION | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    EXPECT_EQ(GetMenuState(bar_, 40011, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(EnableMenuItem(bar_, 40010, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
    EXPECT_EQ(EnableMenuItem(bar_, 40999, MF_GRAYED), -1);
}

TEST_F(MenuTest, ModifyReplacesTextCommandAndState) {
    // Modifying replaces the state along with the text: MF_GRAYED is not among the new flags, so
    // the item is enabled, and its old command 40011 is no longer found.
    ASSERT_TRUE(ModifyMenuA(bar_, 40011, MF_BYCOMMAND | MF_STRING, 40012, "slot"));
    char text[32];
    EXPECT_EQ(GetMenuStringA(bar_, 40012, text, sizeof text, MF_BYCOMMAND), 4);
    EXPECT_STREQ(text, "slot");
    EXPECT_EQ(GetMenuState(bar_, 40012, MF_BYCOMMAND), 0u); // no longer greyed
    EXPECT_EQ(GetMenuState(bar_, 40011, MF_BYCOMMAND), static_cast<UINT>(-1));
    // The command may stay the same while text and state change; here the flags grey an item that
    // was enabled.
    ASSERT_TRUE(ModifyMenuA(file_, 0, MF_BYPOSITION | MF_GRAYED, 40010, "load"));
    EXPECT_EQ(GetMenuState(bar_, 40010, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
    // Pop-ups, separators and missing items are not changed here.
    EXPECT_FALSE(ModifyMenuA(bar_, 0, MF_BYPOSITION, 1, "x"));
    EXPECT_FALSE(ModifyMenuA(bar_, 40001, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr));
    EXPECT_FALSE(ModifyMenuA(bar_, 40999, MF_BYCOMMAND, 40999, "x"));
}

TEST_F(MenuTest, WindowsCarryTheirMenu) {
    EXPECT_EQ(GetMenu(window_), nullptr);
    EXPECT_TRUE(SetMenu(window_, bar_));
    EXPECT_EQ(GetMenu(window_), bar_);
    EXPECT_TRUE(DrawMenuBar(window_));
    // A null menu only detaches the bar. It is not destroyed, and TearDown still uses the handle.
    EXPECT_TRUE(SetMenu(window_, nullptr));
    EXPECT_EQ(GetMenu(window_), nullptr);
    // The address is a live object but not a menu, so the handle has to be refused.
    EXPECT_FALSE(SetMenu(window_, reinterpret_cast<HMENU>(&g_commands)));
    EXPECT_FALSE(DrawMenuBar(nullptr));
}

// Builds a key message that never passes through the queue. It says nothing about modifiers, so
// Shift and Alt count as up.
MSG Key(HWND window, UINT message, WPARAM key) {
    MSG m{};
    m.hwnd = window;
    m.message = message;
    m.wParam = key;
    return m;
}

TEST_F(MenuTest, AcceleratorsBecomeCommands) {
    const ACCEL table[] = {
        {FVIRTKEY | FNOINVERT, VK_F1, 40005},
        {FVIRTKEY | FALT, VK_F4, 40001},
        {FVIRTKEY | FSHIFT, 'I', 40091},
        {FVIRTKEY, VK_F3, 40011},
    };
    HACCEL accel = CreateAcceleratorTableA(table, 4);
    ASSERT_NE(accel, nullptr);

    MSG f1 = Key(window_, WM_KEYDOWN, VK_F1);
    EXPECT_EQ(TranslateAcceleratorA(window_, accel, &f1), 1);
    // The high word 1 marks an accelerator, so the value is 65536 + 40005 = 105541.
    EXPECT_EQ(g_commands, (std::vector<WPARAM>{MAKEWPARAM(40005, 1)}));

    // Without Alt, F4 is no accelerator; a key-up never is.
    MSG f4 = Key(window_, WM_KEYDOWN, VK_F4);
    EXPECT_EQ(TranslateAcceleratorA(window_, accel, &f4), 0);
    MSG up = Key(window_, WM_KEYUP, VK_F1);
    EXPECT_EQ(TranslateAcceleratorA(window_, accel, &up), 0);
    // The key is right but Shift is up, so the entry does not match.
    MSG plainI = Key(window_, WM_KEYDOWN, 'I');
    EXPECT_EQ(TranslateAcceleratorA(window_, accel, &plainI), 0);
    EXPECT_EQ(g_commands.size(), 1u);

    const size_t before = g_commands.size();

    // A greyed menu command swallows its key without a command.
    ASSERT_TRUE(SetMenu(window_, bar_));
    MSG f3 = Key(window_, WM_KEYDOWN, VK_F3);
    // The result is still 1, which tells the caller's loop not to dispatch the key as ordinary
    // input.
    EXPECT_EQ(TranslateAcceleratorA(window_, accel, &f3), 1);
    EXPECT_EQ(g_commands.size(), before);
    EnableMenuItem(bar_, 40011, MF_ENABLED);
    // The same message yields the command once the item is enabled, so the state is looked up on
    // each call.
    EXPECT_EQ(TranslateAcceleratorA(window_, accel, &f3), 1);
    EXPECT_EQ(g_commands.back(), MAKEWPARAM(40011, 1));

    EXPECT_TRUE(DestroyAcceleratorTable(accel));
    EXPECT_EQ(TranslateAcceleratorA(window_, accel, &f1), 0) << "a destroyed table does nothing";
}

// Checks the conversion from menu text to toolkit label: "&" becomes the "_" mnemonic mark, the
// part after a tab becomes the shortcut, and the text comes out as UTF-8.
TEST(MenuText, ItemTextsBecomeToolkitLabels) {
    struct Case {
        const char* text;
        const char* label;
        const char* accel;
    };
    // In "a&&b_c" the doubled "&&" is one literal ampersand and the literal underscore is doubled
    // so that it is not taken for a mnemonic, giving "a&b__c". A lone "&" at the end marks nothing
    // and is dropped.
    const Case cases[] = {
        {"\xb6\xc1\xc8\xa1(&L)", "\xe8\xaf\xbb\xe5\x8f\x96(_L)", ""}, // "读取(&L)"
        {"&Save\tCtrl+S", "_Save", "Ctrl+S"},
        {"a&&b_c", "a&b__c", ""},
        {"end&", "end", ""},
        {"\x81\x5f", "\xe4\xb9\xa2", ""}, // a character whose second byte is "_"
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const Plat_MenuItemText t = Plat_MenuTextForToolkit(c.text);
        EXPECT_EQ(t.label, c.label) << c.text;
        EXPECT_EQ(t.accel, c.accel) << c.text;
    }
    EXPECT_EQ(GetMenuItemID(nullptr, 0), static_cast<UINT>(-1));
}

// The bar attached, answered by the test, on a clock the test moves.
class MenuBarTest : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so this one has to
        // stop by itself before it uses window_ and bar_.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(SetMenu(window_, bar_));
        Plat_UseFakeClock(true);
        answers_ = 0;
        choice_ = 0;
        // Takes the place of the user: openPopup opens the entry at a position and returns its
        // handle, and the returned value is the chosen command, with 0 for none.
        Plat_SetMenuAnswerer([this](HWND window, HMENU bar, const std::function<HMENU(int)>& openPopup) {
            ++answers_;
            EXPECT_EQ(window, window_);
            EXPECT_EQ(bar, bar_);
            for (int position : popups_)
                opened_.push_back(openPopup(position));
            // Tries a second menu from inside the first. nested_ starts out true, so the refusal
            // has to be observed and is not assumed.
            nested_ = Plat_OpenMenu(window_);
            return choice_;
        });
        // Attaching the bar shrinks the client area and sends WM_SIZE, which must not head the
        // lists the tests compare.
        g_seen.clear();
    }
    // Takes its own copy of the event to fill in the native window id, so the tests can leave that
    // field out.
    void Push(Plat_Event e) {
        e.window = Plat_NativeWindowId(window_);
        Plat_PushTestEvent(e);
    }
    // Dispatches everything waiting, as the game's loop does.
    void Pump(HACCEL accel = nullptr) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            // Accelerators get the first look. A key they take is neither translated nor
            // dispatched, so the window never sees it.
            if (accel && TranslateAcceleratorA(window_, accel, &m)) continue;
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    // The clock jumps in a single step and the pump then delivers what has fallen due.
    void Wait(double seconds) {
        Plat_AdvanceFakeClock(seconds);
        Pump();
    }
    // A window that fills the display has no room for a bar: the top rows of
    // its client area stand for it.
    void FullScreen() {
        // The screen is made exactly as large as the window, so the window fills it. The pump lets
        // the resulting messages through before the record is cleared.
        Plat_SetTestScreenSize(320, 240);
        ASSERT_TRUE(Plat_SetWindowFullscreen(window_, true, 320, 240, 0));
        Pump();
        g_seen.clear();
    }
    int answers_ = 0;
    UINT choice_ = 0;
    // Positions the answerer opens, in this order; opened_ collects the handles it gets back.
    std::vector<int> popups_;
    std::vector<HMENU> opened_;
    bool nested_ = true;
};

TEST_F(MenuBarTest, TheLoopTellsTheWindowInWindowsOrderAndTheCommandComesLast) {
    HMENU options = GetSubMenu(bar_, 1);
    // Position 7 lies past the two entries: it yields null and sends no WM_INITMENUPOPUP.
    popups_ = {0, 1, 7};
    choice_ = 40100;
    ASSERT_TRUE(Plat_OpenMenu(window_));
    EXPECT_EQ(answers_, 1);
    EXPECT_FALSE(nested_) << "no second menu inside the first";
    EXPECT_EQ(opened_, (std::vector<HMENU>{file_, options, nullptr}));
    // The lParam of WM_INITMENUPOPUP carries the entry's position in the bar, here 0 and then 1.
    // The command comes only after the loop has ended.
    const std::vector<Seen> expected = {
        {WM_ENTERMENULOOP, 0, 0},
        {WM_INITMENU, reinterpret_cast<WPARAM>(bar_), 0},
        {WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file_), MAKELPARAM(0, 0)},
        {WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(options), MAKELPARAM(1, 0)},
        {WM_EXITMENULOOP, 0, 0},
        {WM_COMMAND, MAKEWPARAM(40100, 0), 0},
    };
    EXPECT_EQ(g_seen, expected);
}

TEST_F(MenuBarTest, OnlyAnEnabledItemOfTheBarBecomesACommand) {
    // The window greys the load item when its pop-up opens.
    g_onMessage = [](HWND, UINT message, WPARAM wParam, LPARAM) {
        // The item is enabled until this moment, so the choice has to be checked against the state
        // after the pop-ups have opened, not before.
        if (message == WM_INITMENUPOPUP) EnableMenuItem(reinterpret_cast<HMENU>(wParam), 40010, MF_GRAYED);
    };
    popups_ = {0};
    // In order: nothing chosen, greyed while opening, greyed from the start, not in the bar at
    // all, and a plain enabled item.
    const struct {
        UINT choice;
        bool command;
    } cases[] = {{0, false}, {40010, false}, {40011, false}, {40999, false}, {40001, true}};
    for (const auto& c : cases) {
        g_seen.clear();
        choice_ = c.choice;
        // True even when no command results, since the call reports that the menu was shown.
        ASSERT_TRUE(Plat_OpenMenu(window_));
        EXPECT_EQ(Has(WM_COMMAND), c.command) << c.choice;
        EXPECT_EQ(g_seen.back().message, c.command ? WM_COMMAND : WM_EXITMENULOOP) << c.choice;
    }
}

TEST_F(MenuBarTest, NoMenuNoWindowOrAModalLoopKeepsItShut) {
    EXPECT_FALSE(Plat_OpenMenu(nullptr));
    // Starts out true, so a modal loop that never called the function would fail the test.
    bool inside = true;
    int turns = 0;
    // The function runs until it returns true. The first turn tries the menu and leaves turns at
    // 1, and the second makes it 2 and ends the loop.
    Plat_RunModal([&] {
        if (turns++ == 0) inside = Plat_OpenMenu(window_);
        return turns > 1;
    });
    EXPECT_FALSE(inside);
    SetMenu(window_, nullptr);
    EXPECT_FALSE(Plat_OpenMenu(window_));
    EXPECT_EQ(answers_, 0);
    EXPECT_FALSE(Has(WM_ENTERMENULOOP));
}

// A window that does not fill the display shows its bar above the client
// area: the client area gives the bar its strip, the layout counts it, and
// the native window's points reach the window under it.
TEST_F(MenuBarTest, AWindowedBarTopsTheClientArea) {
    // The bar's height is taken from the system metrics, so the checks hold for whatever value the
    // platform reports.
    const int bar = GetSystemMetrics(SM_CYMENU);
    ASSERT_GT(bar, 0);
    RECT client{}, window{}, native{};
    ASSERT_TRUE(GetClientRect(window_, &client));
    EXPECT_EQ(client.bottom, 240 - bar);
    ASSERT_TRUE(GetWindowRect(window_, &window));
    // The outer height stays 240: the strip comes out of the client area and is not added to the
    // window.
    EXPECT_EQ(window.bottom - window.top, 240);
    ASSERT_TRUE(Plat_GetClientInNative(window_, &native));
    // In native coordinates the client area begins right under the strip and still reaches down to
    // 240.
    EXPECT_EQ(native.top, bar);
    EXPECT_EQ(native.bottom, 240);
    POINT origin{0, 0};
    ClientToScreen(window_, &origin);
    EXPECT_EQ(origin.y, window.top + bar);
    RECT adjusted{0, 0, 320, 200};
    // The TRUE says that the window has a menu, so a client height of 200 asks for 200 plus the
    // bar.
    AdjustWindowRectEx(&adjusted, 0, TRUE, 0);
    EXPECT_EQ(adjusted.bottom - adjusted.top, 200 + bar);

    // The event is in native coordinates; five rows below the strip arrives as client row 5.
    Push({.type = Plat_EventType::MouseMove, .x = 40, .y = bar + 5});
    Pump();
    EXPECT_EQ(g_seen, (std::vector<Seen>{{WM_MOUSEMOVE, 0, MAKELPARAM(40, 5)}}));
    // One second is well past the rest that opens the bar in full screen.
    Wait(1.0);
    EXPECT_EQ(answers_, 0) << "no top-row rule under a bar";

    // Without the menu, or in full screen, the client area is the whole
    // native window again, and WM_SIZE tells so.
    g_seen.clear();
    ASSERT_TRUE(SetMenu(window_, nullptr));
    EXPECT_EQ(g_seen, (std::vector<Seen>{{WM_SIZE, SIZE_RESTORED, MAKELPARAM(320, 240)}}));
    ASSERT_TRUE(SetMenu(window_, bar_));
    FullScreen();
    // The bar is attached again, yet in full screen it takes no strip and the client area keeps
    // all 240 rows.
    ASSERT_TRUE(GetClientRect(window_, &client));
    EXPECT_EQ(client.bottom, 240);
}

TEST_F(MenuBarTest, RestingOnTheTopRowOpensTheBar) {
    FullScreen();
    // Row 1 still counts as the bar's; row 2, used in a later test, does not.
    Push({.type = Plat_EventType::MouseMove, .x = 40, .y = 1});
    Pump();
    ASSERT_FALSE(g_seen.empty());
    // HTMENU makes the move a non-client one, so the window gets no WM_MOUSEMOVE for it.
    EXPECT_EQ(g_seen[0], (Seen{WM_NCMOUSEMOVE, HTMENU, MAKELPARAM(40, 1)})) << "the row is the bar's";
    EXPECT_FALSE(Has(WM_MOUSEMOVE));
    Wait(0.3);
    // Moving along the bar starts the rest again.
    Push({.type = Plat_EventType::MouseMove, .x = 60, .y = 0});
    Pump();
    // By now 0.6 seconds have passed since the first move but only 0.3 since the second. The next
    // wait brings that to 0.45 and the bar opens, so the limit lies between the two.
    Wait(0.3);
    EXPECT_EQ(answers_, 0);
    Wait(0.15);
    EXPECT_EQ(answers_, 1);
    EXPECT_TRUE(Has(WM_SYSCOMMAND));
    EXPECT_TRUE(Has(WM_ENTERMENULOOP));
    // The pointer has not moved since the bar closed, so the same rest must not open it again.
    Wait(1.0);
    EXPECT_EQ(answers_, 1) << "once per rest";
}

TEST_F(MenuBarTest, NoRestOpensOffTheRowWithAButtonDownOrInsideAModalLoop) {
    FullScreen();
    // Each list is one attempt: just below the row, on the row with the right button held, and on
    // the row but gone again before the rest is over.
    const std::vector<std::vector<Plat_Event>> cases = {
        {{.type = Plat_EventType::MouseMove, .x = 40, .y = 2}},
        {{.type = Plat_EventType::ButtonDown, .x = 40, .y = 50, .button = PLAT_BUTTON_RIGHT},
         {.type = Plat_EventType::MouseMove, .x = 40, .y = 0}},
        {{.type = Plat_EventType::MouseMove, .x = 40, .y = 0},
         {.type = Plat_EventType::MouseMove, .x = 40, .y = 30}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        for (const Plat_Event& e : cases[i])
            Push(e);
        Pump();
        Wait(1.0);
        EXPECT_EQ(answers_, 0) << "case " << i;
        // Lets go of the button and moves the pointer off the row, so the next case does not start
        // with the state of this one.
        Push({.type = Plat_EventType::ButtonUp, .x = 40, .y = 50, .button = PLAT_BUTTON_RIGHT});
        Push({.type = Plat_EventType::MouseMove, .x = 40, .y = 80});
        Pump();
    }
    // A rest that begins inside another modal loop never opens the bar.
    Push({.type = Plat_EventType::MouseMove, .x = 40, .y = 0});
    int turns = 0;
    // The move is still queued, so it is handled inside this loop, which runs three turns. Waiting
    // afterwards must not make up for the rest that began there.
    Plat_RunModal([&] { return ++turns > 2; });
    Wait(1.0);
    EXPECT_EQ(answers_, 0);
}

TEST_F(MenuBarTest, ABarAttachedUnderTheRestingPointerOpens) {
    FullScreen();
    // As the game does in full screen: the bar comes when the pointer
    // reaches the top row and goes when it leaves.
    ASSERT_TRUE(SetMenu(window_, nullptr));
    // Without a bar the top row is client area and its moves arrive as WM_MOUSEMOVE. With the bar
    // attached they become non-client moves, which this hook ignores, so only leaving the row
    // detaches it.
    g_onMessage = [this](HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
        if (message != WM_MOUSEMOVE) return;
        SetMenu(hwnd, GET_Y_LPARAM(lParam) == 0 ? bar_ : nullptr);
    };
    Push({.type = Plat_EventType::MouseMove, .x = 40, .y = 0});
    Pump();
    EXPECT_EQ(GetMenu(window_), bar_);
    // No further move follows the attaching, so the rest has to run for a pointer that was already
    // there.
    Wait(0.5);
    EXPECT_EQ(answers_, 1);

    Push({.type = Plat_EventType::MouseMove, .x = 40, .y = 9});
    Pump();
    EXPECT_EQ(GetMenu(window_), nullptr);
    Push({.type = Plat_EventType::MouseMove, .x = 40, .y = 0});
    Pump();
    // The clock stands still between reaching the row and leaving it, so the rest never completes.
    Push({.type = Plat_EventType::MouseMove, .x = 40, .y = 9});
    Pump();
    Wait(1.0);
    EXPECT_EQ(answers_, 1) << "the pointer left before the rest ended";
}

TEST_F(MenuBarTest, AClickOnTheTopRowIsTheBarsAndOpensIt) {
    FullScreen();
    choice_ = 40001;
    Push({.type = Plat_EventType::ButtonDown, .x = 30, .y = 0, .button = PLAT_BUTTON_LEFT});
    Push({.type = Plat_EventType::ButtonUp, .x = 30, .y = 0, .button = PLAT_BUTTON_LEFT});
    Pump();
    // The click opens the bar at once; the clock has not moved, so this is not the rest rule.
    EXPECT_EQ(answers_, 1);
    EXPECT_FALSE(Has(WM_LBUTTONDOWN));
    EXPECT_FALSE(Has(WM_LBUTTONUP));
    // The press went to the bar, and the button must not look held once the menu has closed.
    EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON) & 0x8000, 0);
    EXPECT_EQ(g_commands, (std::vector<WPARAM>{MAKEWPARAM(40001, 0)}));

    // Below the bar, or on a window without one, a click is the window's.
    g_seen.clear();
    Push({.type = Plat_EventType::ButtonDown, .x = 30, .y = 2, .button = PLAT_BUTTON_LEFT});
    Push({.type = Plat_EventType::ButtonUp, .x = 30, .y = 2, .button = PLAT_BUTTON_LEFT});
    SetMenu(window_, nullptr);
    Push({.type = Plat_EventType::ButtonDown, .x = 30, .y = 0, .button = PLAT_BUTTON_LEFT});
    Push({.type = Plat_EventType::ButtonUp, .x = 30, .y = 0, .button = PLAT_BUTTON_LEFT});
    Pump();
    EXPECT_EQ(answers_, 1);
    int downs = 0;
    for (const Seen& s : g_seen)
        downs += s.message == WM_LBUTTONDOWN;
    // One press from each of the two clicks reaches the window.
    EXPECT_EQ(downs, 2);
}

// Scan codes (USB usages) of the keys used below.
constexpr int kF10 = 67, kLeftAlt = 226, kLeftShift = 225, kX = 27;

TEST_F(MenuBarTest, F10OrAltAloneOpensTheBarAndTheKeysStillReachTheWindow) {
    // F10 opens the bar only without Shift, and Alt only when no other key comes between its press
    // and its release.
    const struct {
        const char* name;
        std::vector<std::pair<int, bool>> keys; // scan code, down
        bool opens;
    } cases[] = {
        {"F10", {{kF10, true}, {kF10, false}}, true},
        {"Alt", {{kLeftAlt, true}, {kLeftAlt, false}}, true},
        {"Alt+X", {{kLeftAlt, true}, {kX, true}, {kX, false}, {kLeftAlt, false}}, false},
        {"Shift+F10", {{kLeftShift, true}, {kF10, true}, {kF10, false}, {kLeftShift, false}}, false},
    };
    for (const auto& c : cases) {
        g_seen.clear();
        answers_ = 0;
        for (const auto& [scan, down] : c.keys)
            Push({.type = down ? Plat_EventType::KeyDown : Plat_EventType::KeyUp, .scancode = scan});
        Pump();
        EXPECT_EQ(answers_, c.opens ? 1 : 0) << c.name;
        // F10 and Alt arrive as system keys while Shift alone is an ordinary one, so either
        // message will do.
        EXPECT_TRUE(Has(WM_SYSKEYDOWN) || Has(WM_KEYDOWN)) << c.name;
        if (!c.opens) continue;
        // The key-up comes first, then the bar.
        size_t up = g_seen.size(), enter = g_seen.size();
        for (size_t i = 0; i < g_seen.size(); ++i) {
            if (g_seen[i].message == WM_SYSKEYUP && up == g_seen.size()) up = i;
            if (g_seen[i].message == WM_ENTERMENULOOP) enter = i;
        }
        EXPECT_LT(up, enter) << c.name;
    }
}

TEST_F(MenuBarTest, AnAcceleratorThatTakesF10KeepsTheBarShut) {
    // The entry has no FALT, so plain F10 has to match although the key counts as a system key.
    const ACCEL table[] = {{FVIRTKEY, VK_F10, 40090}};
    HACCEL accel = CreateAcceleratorTableA(table, 1);
    ASSERT_NE(accel, nullptr);
    Push({.type = Plat_EventType::KeyDown, .scancode = kF10});
    Push({.type = Plat_EventType::KeyUp, .scancode = kF10});
    // The accelerator takes the key-down, so only the key-up reaches the window. That alone must
    // not open the bar.
    Pump(accel);
    EXPECT_EQ(answers_, 0);
    EXPECT_EQ(g_commands, (std::vector<WPARAM>{MAKEWPARAM(40090, 1)}));
    DestroyAcceleratorTable(accel);
}

} // namespace

namespace {

// The whole chord is in the queue before the loop takes its first message,
// as when the game is busy drawing: Shift is up again by then, yet the
// accelerator sees it held with the I.
TEST_F(MenuBarTest, ModifiersCountAsTheyWereWithTheMessage) {
    constexpr int kI = 12;
    const ACCEL table[] = {{FVIRTKEY | FSHIFT, 'I', 40091}};
    HACCEL accel = CreateAcceleratorTableA(table, 1);
    ASSERT_NE(accel, nullptr);
    for (const auto& [scan, down] :
         std::vector<std::pair<int, bool>>{{kLeftShift, true}, {kI, true}, {kI, false}, {kLeftShift, false}})
        Push({.type = down ? Plat_EventType::KeyDown : Plat_EventType::KeyUp, .scancode = scan});
    Pump(accel);
    EXPECT_EQ(g_commands, (std::vector<WPARAM>{MAKEWPARAM(40091, 1)}));
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
    DestroyAcceleratorTable(accel);
}

} // namespace

namespace {

TEST_F(MenuTest, APopupMenuPostsOrReturnsTheChosenEnabledCommand) {
    HMENU shown = nullptr;
    // The answerer reads this by reference, so changing it later changes the next reply.
    UINT choice = 40001;
    Plat_SetMenuAnswerer([&](HWND window, HMENU menu, const std::function<HMENU(int)>&) {
        EXPECT_EQ(window, window_);
        shown = menu;
        return choice;
    });
    g_seen.clear();
    // Without TPM_RETURNCMD the result only says that the menu was shown.
    ASSERT_TRUE(TrackPopupMenu(file_, TPM_CENTERALIGN, 100, 80, 0, window_, nullptr));
    EXPECT_EQ(shown, file_);
    // TRUE in wParam marks a pop-up shown on its own, where the bar's loop sends 0. There is no
    // WM_INITMENU either.
    const std::vector<Seen> loop = {{WM_ENTERMENULOOP, TRUE, 0},
                                    {WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file_), 0},
                                    {WM_EXITMENULOOP, TRUE, 0}};
    EXPECT_EQ(g_seen, loop);
    EXPECT_TRUE(g_commands.empty()); // posted, not sent
    const auto posted = [this] {
        std::vector<Seen> out;
        MSG m;
        // WM_PAINT keeps coming back until the window is validated, so it has to be dispatched for
        // this loop to end. The other messages are collected and not dispatched, which keeps a
        // posted command out of g_commands.
        while (PeekMessageA(&m, window_, 0, 0, PM_REMOVE))
            if (m.message == WM_PAINT)
                DispatchMessageA(&m); // validates it
            else
                out.push_back({m.message, m.wParam, m.lParam});
        return out;
    };
    EXPECT_EQ(posted(), (std::vector<Seen>{{WM_COMMAND, MAKEWPARAM(40001, 0), 0}}));
    // Returned instead of posted; a greyed command counts as none.
    EXPECT_EQ(TrackPopupMenu(file_, TPM_RETURNCMD, 0, 0, 0, window_, nullptr), 40001);
    // 40011 is the greyed "save", so the call returns 0 as if nothing had been picked.
    choice = 40011;
    EXPECT_EQ(TrackPopupMenu(file_, TPM_RETURNCMD, 0, 0, 0, window_, nullptr), 0);
    // Covers both TPM_RETURNCMD calls: the command that was returned has not been posted as well.
    EXPECT_TRUE(posted().empty());
    // No such menu or window: nothing shows.
    EXPECT_FALSE(TrackPopupMenu(nullptr, 0, 0, 0, 0, window_, nullptr));
    EXPECT_FALSE(TrackPopupMenu(file_, 0, 0, 0, 0, nullptr, nullptr));
}

} // namespace
