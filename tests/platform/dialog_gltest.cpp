// The GTK dialog view on a real display: it shows what the handler lays out,
// reports the widgets' events, follows the handler's changes and keeps every
// window's messages and timers flowing while it is up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/backend.h"
#include "platform/win32/dialog.h"
#include "platform/win32/dialog_drive.h"
#include "platform/win32/message.h"
#include "platform/win32/modal.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/startup.h"
#include "platform/win32/window.h"

namespace {

// These numbers come back in the calls logs: "scroll 20 7" is the slider at 7. IDOK shows up there
// as 1 and IDCANCEL as 2.
constexpr int ID_FAST = 11, ID_SPEED = 20, ID_SPEED_TEXT = 21, ID_MODE = 30, ID_LOW = 40, ID_HIGH = 41,
              ID_ASK = 60, ID_LOG = 70, ID_TIP = 99, ID_SECOND = 50;

// A small option sheet: tab 0 has one control of each kind; checking "Fast"
// disables the slider, whose value label follows it.
class Sheet : public Plat_DialogHandler {
  public:
    // Builds the whole page anew from the fields on each call and changes none of them. A callback
    // therefore just updates a field, and the next layout shows the effect, such as a disabled
    // slider or a new label text.
    Plat_DialogLayout Layout() override {
        Plat_DialogLayout layout;
        layout.title = "\xcc\xe1\xca\xbe"; // "提示"
        layout.tabs = {"A", "B"};
        layout.tab = tab;
        layout.tipId = ID_TIP;
        layout.defaultButton = IDOK;
        // The returned reference points into layout.controls, and the next add may reallocate that
        // vector. Finish with one control before adding the next.
        auto add = [&](Plat_ControlKind kind, int id, std::string text = {}) -> Plat_Control& {
            Plat_Control c;
            c.kind = kind;
            c.id = id;
            c.text = std::move(text);
            layout.controls.push_back(c);
            return layout.controls.back();
        };
        if (tab == 0) {
            add(Plat_ControlKind::Icon, 0);
            add(Plat_ControlKind::Check, ID_FAST, "&Fast").checked = fast;
            Plat_Control& speed = add(Plat_ControlKind::Slider, ID_SPEED, "&Speed");
            speed.minimum = 0;
            speed.maximum = 10;
            speed.tick = 2;
            speed.position = position;
            speed.enabled = !fast;
            // The label's text derives from position, so moving the slider changes it too. The
            // suffix is code page 936 like the title, and the tests expect it back from the dialog
            // as UTF-8.
            add(Plat_ControlKind::Label, ID_SPEED_TEXT, std::to_string(position) + "\xc3\xeb").sameRow = true;
            // Both radios take their checked state from the one radio field, which starts at
            // ID_LOW and is only set to one of the two ids, so exactly one of them is checked.
            Plat_Control& low = add(Plat_ControlKind::Radio, ID_LOW, "Low");
            low.group = 1;
            low.checked = radio == ID_LOW;
            Plat_Control& high = add(Plat_ControlKind::Radio, ID_HIGH, "High");
            high.group = 1;
            high.checked = radio == ID_HIGH;
            high.sameRow = true;
            Plat_Control& mode = add(Plat_ControlKind::Combo, ID_MODE);
            mode.items = {"x", "y", "z"};
            mode.selected = selected;
            add(Plat_ControlKind::Text, ID_LOG, "line1\r\nline2");
        } else {
            add(Plat_ControlKind::Label, ID_SECOND, "page two");
        }
        // Outside the tab branch: both pages carry these buttons, so the default button exists
        // whichever tab is shown.
        add(Plat_ControlKind::Button, ID_ASK, "&Ask");
        add(Plat_ControlKind::Button, IDOK, "OK");
        add(Plat_ControlKind::Button, IDCANCEL, "Cancel");
        return layout;
    }
    // Logs first, then acts, so a click is on record even while its effect is still running. For
    // ID_ASK the call does not return until the message box is answered, which puts a second modal
    // loop inside this callback. IDOK and IDCANCEL merely set result; Ended reports it afterwards.
    void Clicked(int id) override {
        calls.push_back("click " + std::to_string(id));
        if (id == ID_FAST) fast = !fast;
        if (id == ID_LOW || id == ID_HIGH) radio = id;
        if (id == ID_ASK) answer = MessageBoxA(nullptr, "sure?", "ask", MB_YESNO);
        if (id == IDOK || id == IDCANCEL) result = id;
    }
    // The id is logged but not used to pick a field, which is enough while the sheet has a single
    // combo.
    void Selected(int id, int index) override {
        calls.push_back("select " + std::to_string(id) + " " + std::to_string(index));
        selected = index;
    }
    // Stores the position during a drag as well as after it, so the value label can follow the
    // slider before it is let go. The " held" suffix tells the two apart in the log.
    void Scrolled(int id, int pos, bool dragging) override {
        calls.push_back("scroll " + std::to_string(id) + " " + std::to_string(pos) +
                        (dragging ? " held" : ""));
        position = pos;
    }
    void TabChanged(int index) override {
        calls.push_back("tab " + std::to_string(index));
        tab = index;
    }
    const char* Tip(int id) override { return id == ID_FAST ? "\xcc\xe1\xca\xbe" : nullptr; }
    // Zero stands for "still open", which works because IDOK and IDCANCEL are both non-zero. The
    // output is written only when the dialog has ended.
    bool Ended(int* r) override {
        if (result == 0) return false;
        *r = result;
        return true;
    }

    std::vector<std::string> calls;
    int tab = 0;
    bool fast = false;
    int position = 5;
    int radio = ID_LOW;
    int selected = 0;
    int result = 0;
    int answer = 0;
};

// Steps play the user from a window timer, one per tick, once the dialog is
// up; a step that returns false is tried again on the next tick.
std::vector<std::function<bool()>> g_steps;
// Index of the next step to play; it equals g_steps.size() once all have been taken. Play advances
// it, and Run and the start-up page test reset it before they set the timer.
size_t g_next = 0;
bool g_posted = false;

// Notes that the posted message was dispatched, then leaves every message to the default handling.
LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 1) g_posted = true;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Timer callback that plays at most one step of its own per tick. Ticks before a dialog is up do
// nothing, so the timer can be started ahead of the blocking dialog call. It may be entered again
// while a step is still running, because a step that opens a box does not return until the box
// closes.
void Play(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    Plat_ShownDialog shown;
    if (!Plat_OpenDialog(&shown) || g_next >= g_steps.size()) return;
    // A step may run a nested loop (a box) in which the next steps play.
    const size_t step = g_next++;
    // A refused step is taken back only if no later one has been played meanwhile. Step 0 makes
    // g_next 1, and on false it goes back to 0 for the next tick. If step 1 opened a box in which
    // step 2 played, g_next is already 3, not 2, and rewinding would play step 2 twice.
    if (!g_steps[step]() && g_next == step + 1) g_next = step;
    if (g_next >= g_steps.size()) KillTimer(hwnd, id);
}

// A missing control fails the test with its id but does not stop it; the caller then goes on with
// a default-constructed value.
Plat_ShownControl Shown(int id) {
    Plat_ShownControl c;
    EXPECT_TRUE(Plat_OpenDialogControl(id, &c)) << id;
    return c;
}

// Runs a Sheet in a real dialog owned by a plain window, whose timer feeds the steps. A test
// passes its steps to Run and afterwards checks the result and what the sheet logged.
class DialogGlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip here leaves SetUp and the test body is not run, but TearDown still is, so
        // TearDown must not rely on window_.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        ASSERT_TRUE(InitCommonControlsEx());
        Plat_UseTestWindowBackend();
        // An answerer would drive the handler in place of the user, so both are cleared and the
        // steps work on dialogs and boxes that are really open.
        Plat_SetDialogAnswerer(nullptr);
        Plat_SetMessageBoxAnswerer(nullptr);
        // The steps and flags are globals shared by all the tests here; leftovers would make
        // g_posted true too early or start the play halfway.
        g_steps.clear();
        g_next = 0;
        g_posted = false;
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "DialogOwner";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        window_ = CreateWindowExA(0, "DialogOwner", "game", WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override { Plat_UseTestWindowBackend(); }
    // Plays the steps against the sheet and returns the dialog's result. Plat_RunDialog blocks
    // until the dialog ends, so the last step has to end it, by a button, a key or a quit, or the
    // test hangs. The sheet is used as it stands: a second run in one test needs a fresh one.
    int Run(std::vector<std::function<bool()>> steps) {
        g_steps = std::move(steps);
        g_next = 0;
        // Must come before the blocking call, since nothing after it runs until the dialog has
        // closed. Play kills this timer after the last step, so each run sets it again.
        SetTimer(window_, 7, 10, Play);
        const int result = Plat_RunDialog(window_, sheet);
        // Catches a dialog that ended before the steps were through, which would otherwise leave
        // their checks silently unrun.
        EXPECT_EQ(g_next, g_steps.size()) << "steps left undone";
        Plat_ShownDialog after;
        EXPECT_FALSE(Plat_OpenDialog(&after)) << "a dialog is still open";
        return result;
    }
    Sheet sheet;
    HWND window_ = nullptr;
};

// Three ticks: read the first layout, then try the tip and the slider, then change the other
// controls and leave with Return. The order matters, since the slider must be moved before "Fast"
// disables it.
TEST_F(DialogGlTest, ShowsTheLayoutAndFollowsTheHandler) {
    const int result = Run({
        [] {
            Plat_ShownDialog d;
            EXPECT_TRUE(Plat_OpenDialog(&d));
            EXPECT_EQ(d.title, "\xe6\x8f\x90\xe7\xa4\xba");
            EXPECT_EQ(d.tab, 0);
            EXPECT_EQ(d.depth, 1);
            EXPECT_TRUE(Shown(IDOK).focused);
            // The layout says "&Fast"; the ampersand marks the access key and is not part of the
            // text reported back.
            EXPECT_EQ(Shown(ID_FAST).text, "Fast");
            EXPECT_FALSE(Shown(ID_FAST).checked);
            const Plat_ShownControl speed = Shown(ID_SPEED);
            EXPECT_EQ(speed.minimum, 0);
            EXPECT_EQ(speed.maximum, 10);
            EXPECT_EQ(speed.position, 5);
            EXPECT_EQ(speed.text, "Speed"); // its own text names it
            EXPECT_TRUE(speed.enabled);
            EXPECT_EQ(Shown(ID_SPEED_TEXT).text, "5\xe7\xa7\x92");
            EXPECT_TRUE(Shown(ID_LOW).checked);
            EXPECT_EQ(Shown(ID_MODE).items, (std::vector<std::string>{"x", "y", "z"}));
            EXPECT_EQ(Shown(ID_MODE).selected, 0);
            EXPECT_EQ(Shown(ID_LOG).text, "line1\r\nline2");
            return true;
        },
        [] {
            EXPECT_TRUE(Plat_DriveOpenDialog(Plat_DialogInput::Point, ID_FAST));
            Plat_ShownDialog d;
            Plat_OpenDialog(&d);
            EXPECT_EQ(d.tip, "\xe6\x8f\x90\xe7\xa4\xba");
            // The slider: held, moved, let go; then moved by keys.
            EXPECT_TRUE(Plat_DriveOpenDialog(Plat_DialogInput::Hold, ID_SPEED, 1));
            // Four inputs make three log entries. Taking hold logs nothing, moving to 7 while held
            // gives "scroll 20 7 held", letting go gives "scroll 20 7", and the move without a
            // hold gives "scroll 20 3".
            EXPECT_TRUE(Plat_DriveOpenDialog(Plat_DialogInput::Move, ID_SPEED, 7));
            EXPECT_EQ(Shown(ID_SPEED_TEXT).text, "7\xe7\xa7\x92");
            EXPECT_TRUE(Plat_DriveOpenDialog(Plat_DialogInput::Hold, ID_SPEED, 0));
            EXPECT_TRUE(Plat_DriveOpenDialog(Plat_DialogInput::Move, ID_SPEED, 3));
            EXPECT_EQ(Shown(ID_SPEED).position, 3);
            return true;
        },
        [] {
            EXPECT_TRUE(Plat_DriveOpenDialog(Plat_DialogInput::Click, ID_FAST));
            EXPECT_TRUE(Shown(ID_FAST).checked);
            // Nothing touched the slider itself: the click flipped fast, and the layout after it
            // has enabled = !fast, which is false.
            EXPECT_FALSE(Shown(ID_SPEED).enabled);
            EXPECT_TRUE(Plat_DriveOpenDialog(Plat_DialogInput::Click, ID_HIGH));
            EXPECT_TRUE(Shown(ID_HIGH).checked);
            EXPECT_FALSE(Shown(ID_LOW).checked);
            EXPECT_TRUE(Plat_DriveOpenDialog(Plat_DialogInput::Select, ID_MODE, 2));
            // A check box has no items to select, so the input is refused and must not leave a
            // "select" entry in the log.
            EXPECT_FALSE(Plat_DriveOpenDialog(Plat_DialogInput::Select, ID_FAST, 2));
            // Return in a check box still takes the default button.
            EXPECT_TRUE(Plat_DriveOpenDialog(Plat_DialogInput::Enter));
            return true;
        },
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(sheet.calls, (std::vector<std::string>{"scroll 20 7 held", "scroll 20 7", "scroll 20 3",
                                                     "click 11", "click 41", "select 30 2", "click 1"}));
}

// Going to the other page removes the first page's controls from the open dialog, and coming back
// brings them in again, because Layout lists only those of the current tab. Cancel ends it, so the
// log closes with "click 2".
TEST_F(DialogGlTest, ATabShowsItsOwnControls) {
    const int result = Run({
        [] {
            EXPECT_TRUE(Plat_DriveOpenDialog(Plat_DialogInput::Tab, 0, 1));
            Plat_ShownDialog d;
            Plat_OpenDialog(&d);
            EXPECT_EQ(d.tab, 1);
            EXPECT_EQ(Shown(ID_SECOND).text, "page two");
            Plat_ShownControl gone;
            EXPECT_FALSE(Plat_OpenDialogControl(ID_FAST, &gone));
            EXPECT_TRUE(Plat_DriveOpenDialog(Plat_DialogInput::Tab, 0, 0));
            EXPECT_TRUE(Plat_OpenDialogControl(ID_FAST, &gone));
            EXPECT_TRUE(Plat_DriveOpenDialog(Plat_DialogInput::Click, IDCANCEL));
            return true;
        },
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(sheet.calls, (std::vector<std::string>{"tab 1", "tab 0", "click 2"}));
}

TEST_F(DialogGlTest, EscapeAndClosingAreCancel) {
    // Both inputs reach the handler as a click on IDCANCEL, although no button was pressed.
    for (Plat_DialogInput input : {Plat_DialogInput::Escape, Plat_DialogInput::Close}) {
        // The result of the first round would still be 2, so Ended would report the second dialog
        // as finished at once; the log has to start empty as well.
        sheet = Sheet();
        EXPECT_EQ(Run({[input] { return Plat_DriveOpenDialog(input); }}), PLAT_DIALOG_CANCEL);
        EXPECT_EQ(sheet.calls, std::vector<std::string>{"click 2"});
    }
}

TEST_F(DialogGlTest, PostedMessagesTimersAndNestedBoxesRunWhileItIsUp) {
    // Posted before any loop runs, so it can reach Proc only through the dialog's own loop. The
    // first step keeps returning false until that has happened.
    ASSERT_TRUE(PostMessageA(window_, WM_USER + 1, 0, 0));
    int depth = 0;
    const int result = Run({
        [] { return g_posted; },
        [] { return Plat_DriveOpenDialog(Plat_DialogInput::Click, ID_ASK); },
        // This runs inside the box's own loop, over the dialog.
        [&depth] {
            if (Plat_OpenMessageBoxTitle().empty()) return false;
            // Two modal loops are up at this point, the dialog's and the box's, so 2 is expected.
            // The title check above it holds the step back until the box is open.
            depth = Plat_ModalDepth();
            return Plat_DriveOpenMessageBox(IDYES);
        },
        [] { return Plat_DriveOpenDialog(Plat_DialogInput::Enter); },
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(depth, 2);
    EXPECT_EQ(sheet.answer, IDYES);
    EXPECT_EQ(Plat_ModalDepth(), 0);
}

// No button is involved here: -1 tells the caller that the loop was broken off, as opposed to an
// id chosen by the user.
TEST_F(DialogGlTest, AQuitEndsItWithMinusOne) {
    EXPECT_EQ(Run({[] {
                  PostQuitMessage(3);
                  return true;
              }}),
              -1);
    // The quit is left for the outer loop.
    MSG m;
    // Taking the message off the queue also keeps it from ending the loops of later tests. Its
    // wParam is the exit code given to PostQuitMessage, 3.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(m.wParam, 3u);
}

// A start-up page: its checks, combos and buttons become a dialog's.
class Page : public Plat_PageHandler {
  public:
    Plat_PageLayout Layout() override {
        Plat_PageLayout layout;
        layout.title = "Ver.1.10";
        layout.tipId = ID_TIP;
        layout.defaultButton = IDOK;
        layout.checks = {{ID_FAST, "&Fast", fast, true}};
        // The 1 preselects the second item, "y", and the last value enables the combo, so checking
        // "Fast" disables it.
        layout.combos = {{ID_MODE, "Mode", {"x", "y"}, 1, !fast}};
        layout.buttons = {{IDOK, "Start"}, {ID_ASK, "More"}};
        return layout;
    }
    // The return value alone decides whether the page goes on: 0 keeps it up, anything else ends
    // it with that value. There is no separate Ended as in Sheet.
    int Clicked(int id) override {
        calls.push_back("click " + std::to_string(id));
        if (id == ID_FAST) fast = !fast;
        return id == IDOK ? IDOK : 0;
    }
    void Selected(int id, int index) override {
        calls.push_back("select " + std::to_string(id) + " " + std::to_string(index));
    }
    const char* Tip(int) override { return nullptr; }

    std::vector<std::string> calls;
    bool fast = false;
};

// Run is tied to the sheet, so the steps, g_next and the timer are set by hand here. All three are
// needed before each of the two page runs, as Play has used up the steps and killed the timer by
// the end of the first.
TEST_F(DialogGlTest, AStartupPageIsShownAsADialog) {
    // Differs from every id on the page, so getting it back can only mean the page was closed and
    // no button ended it.
    constexpr int closeId = 9;
    Page page;
    g_steps = {
        [] {
            EXPECT_EQ(Shown(ID_MODE).items, (std::vector<std::string>{"x", "y"}));
            EXPECT_EQ(Shown(ID_MODE).selected, 1);
            EXPECT_TRUE(Shown(IDOK).focused);
            EXPECT_TRUE(Plat_DriveOpenDialog(Plat_DialogInput::Click, ID_FAST));
            EXPECT_TRUE(Shown(ID_FAST).checked);
            EXPECT_FALSE(Shown(ID_MODE).enabled);
            EXPECT_TRUE(Plat_DriveOpenDialog(Plat_DialogInput::Click, ID_ASK)); // 0: the page stays
            return true;
        },
        [] { return Plat_DriveOpenDialog(Plat_DialogInput::Escape); },
    };
    g_next = 0;
    SetTimer(window_, 7, 10, Play);
    EXPECT_EQ(Plat_RunStartupPage(page, closeId), closeId);
    // Escape adds no entry: closing returns closeId without asking the page, unlike the Sheet
    // dialogs, where it arrives as a cancel click.
    EXPECT_EQ(page.calls, (std::vector<std::string>{"click 11", "click 60"}));

    g_steps = {[] { return Plat_DriveOpenDialog(Plat_DialogInput::Enter); }};
    g_next = 0;
    SetTimer(window_, 7, 10, Play);
    // The same page object is shown again with "Fast" still checked; Return takes the default
    // button, and its non-zero answer ends the page.
    EXPECT_EQ(Plat_RunStartupPage(page, closeId), IDOK);
}

} // namespace
