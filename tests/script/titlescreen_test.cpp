#include "tests/sprite/UIFixture.h"

#include <algorithm>
#include <cmath>

#include "engine/data/PathKind.h"
#include "platform/win32/keys.h"
#include "platform/win32/menu.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "platform/win32/winmsg.h"
#include "script/AdventureScene.h"
#include "script/AdventureState.h"
#include "script/CScript.h"
#include "script/SaveSlots.h"
#include "script/TitleData.h"
#include "script/TitleScreen.h"
#include "tests/fixtures/SaveWriter.h"
#include "tests/fixtures/ScriptFiles.h"
#include "tests/fixtures/TestWindow.h"
#include "tests/fixtures/TitleDataWriter.h"
#include "tests/fixtures/TitleLayoutWriter.h"

namespace {

using Fixture::TitleLayoutRecord;

// The text the save slots give slot n's menu items.
std::string SlotText(int n) {
    char text[128] = {};
    SaveSlots_SlotText(n, text, sizeof text);
    return text;
}
// Whether the menu's load item of slot n carries the save slots' text: the
// slot table filled it.
bool FilledBySlots(HMENU menu, int n) {
    char text[128] = {};
    GetMenuStringA(menu, 40200 + n, text, sizeof text, MF_BYCOMMAND);
    return text == SlotText(n);
}

LRESULT MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

class TitleScreenTest : public UIFixture {
  protected:
    void SetUp() override {
        UIFixture::SetUp();
        Plat_SetTestScreenSize(1920, 1080);
        MainWindow = TestWindow_Create(MainProc);
        ASSERT_NE(MainWindow, nullptr);
        ScriptMachine.Clear();
        ScriptMachine.SetVar(SCRIPT_VAR_RESULT, 0);
        Adventure_ModeStack().clear();
        Adv = AdventureState{};
        Adventure_ComputeFrame(800, 600);
        GameMode = GAMEMODE_ADVENTURE;
        TitleData::Clear();
        PutPng("bmp/title/a.png", 64, 64, 0xFFFF0000);
        PutPng("bmp/title/b.png", 64, 64, 0xFF00FF00);
        PutPng("bmp/title/c.png", 64, 64, 0xFF0000FF);
        Take();
        folders->ClearLog();
    }
    void TearDown() override {
        Title_Close();
        FreeScene(true); // the captured backgrounds
        TitleData::Clear();
        ScriptMachine.Clear();
        Adventure_ModeStack().clear();
        GameMode = GAMEMODE_NONE;
        if (MainWindow) DestroyWindow(MainWindow);
        MainWindow = nullptr;
        UIFixture::TearDown();
    }

    void Layout(const std::string& name, const std::vector<TitleLayoutRecord>& records) const {
        folders->Put("data/" + name, Fixture::TitleLayout(records));
    }
    void Script(const std::string& name, const std::string& source) const {
        folders->Put("script/" + name + ".scr", Fixture::ScriptBytes(source));
    }
    // System procedure 9 with its arguments after the procedure number.
    static bool Command(std::vector<ScriptValue> values) {
        values.insert(values.begin(), ScriptValue::Int32(9));
        return Title_Command(ScriptArgList(values));
    }
    static bool Command(int sub) { return Command({ScriptValue::Int32(sub)}); }
    // The title data, loaded from its files: the flags file (save slot 99),
    // "tiName.dat" and, when given, "tiBaloon.dat".
    void TitleFiles(const std::string& flags, const std::vector<std::string>& names,
                    const std::vector<std::string>& balloons = {}) const {
        folders->Put("save/save99.dat", flags);
        folders->Put("data/tiName.dat", Fixture::TitleTexts(names));
        if (!balloons.empty()) folders->Put("data/tiBaloon.dat", Fixture::TitleTexts(balloons));
        ASSERT_EQ(Title_LoadData(), 1);
    }
    std::string StoredFlags() const { return ArchiveFolders::ReadAt(folders->root / "prog" / "save" / "save99.dat"); }
    // The running script's file name without its folder and extension, and its position.
    static std::string RunningScript() {
        if (!ScriptMachine.HasFrames()) return "none";
        std::string name = ScriptMachine.CurrentScriptName();
        name.erase(0, name.find_last_of("\\/") + 1);
        name.erase(std::min(name.find('.'), name.size()));
        return name + "@" + std::to_string(ScriptMachine.Frames().back()->position);
    }
    // What a title-data command left behind, cleared for the next: the green
    // picture as the background, a started script, the choice menu's items
    // (a greyed one after "-"), the states changed in the flags file since `flags`.
    std::string Effects(std::string& flags) const {
        std::vector<std::string> out;
        if (Scene.background && ReadBack(Scene.background->Texture->Texture, 400, 300) == 0xFF00FF00)
            out.push_back("picture");
        FreeScene(true);
        if (ScriptMachine.HasFrames()) out.push_back("script " + RunningScript());
        ScriptMachine.Clear();
        if (UIWindow* w = UI_GetFocusWindow()) {
            std::string items = "choice";
            for (int i = 0; i < w->GetItemCount(); ++i)
                items += std::string(i ? "|" : " ") + ((w->GetItem(i)->Flags & UIITEM_HEADING) ? "-" : "") +
                         w->GetItem(i)->Text;
            out.push_back(items);
        }
        Title_ChoiceMenu().Close();
        const std::string stored = StoredFlags();
        for (size_t i = 4; i < stored.size(); ++i)
            if (i >= flags.size() || stored[i] != flags[i])
                out.push_back("state " + std::to_string(i - 4) + "=" +
                              std::to_string(static_cast<uint8_t>(stored[i])));
        flags = stored;
        std::string joined;
        for (const std::string& e : out)
            joined += (joined.empty() ? "" : "; ") + e;
        return joined;
    }
    static int Var9() { return ScriptMachine.GetVar(SCRIPT_VAR_RESULT); }

    // A title screen with items from one layout.
    TitleController* MakeTitle(const std::vector<TitleLayoutRecord>& records) {
        Layout("t.dat", records);
        EXPECT_TRUE(Command(1));
        EXPECT_TRUE(Command({ScriptValue::Int32(8), ScriptValue::Text("t.dat")}));
        return TitleCtrl;
    }
    static TitleLayoutRecord Cell(int x, int y, int w, int h, int id, const char* image = "a.png") {
        TitleLayoutRecord r;
        r.images[0] = image;
        r.x = x;
        r.y = y;
        r.cellWidth = w;
        r.cellHeight = h;
        r.id = id;
        return r;
    }

    struct Posted {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool operator==(const Posted&) const = default;
    };
    static std::vector<Posted> Take() {
        std::vector<Posted> out;
        MSG m;
        while (PeekMessageA(&m, MainWindow, 0, 0, PM_REMOVE))
            if (m.message == WM_PAINT)
                DispatchMessageA(&m); // validates it
            else if (m.message == WM_TIMER)
                continue; // the menu bar's rest timer, when a step left the pointer on the top row
            else
                out.push_back({m.message, m.wParam, m.lParam});
        return out;
    }
    // A message of the title's window procedure with the cursor at (x, y).
    static LRESULT At(int x, int y, UINT message, WPARAM wParam = 0) {
        SetCursorPos(x, y);
        return Title_WindowProc(MainWindow, message, wParam, 0);
    }
    // Delivers what the navigator posted to the title's window procedure.
    static void Deliver() {
        for (const Posted& p : Take())
            Title_WindowProc(MainWindow, p.message, p.wParam, p.lParam);
    }

    // The textured quads of the last frame: their screen rectangle and colour.
    struct Quad {
        RECT rect;
        D3DCOLOR color;
        IDirect3DBaseTexture9* texture;
        DWORD srcBlend, destBlend;
    };
    std::vector<Quad> Quads(DWORD fvf) const {
        std::vector<Quad> out;
        for (const Plat_NullDrawRecord& d : Null()->Draws()) {
            if (d.fvf != fvf || d.vertexCount != 4) continue;
            const BYTE* v0 = d.vertices.data();
            const BYTE* v3 = d.vertices.data() + 3 * d.stride;
            float x0, y0, x3, y3;
            D3DCOLOR c;
            std::memcpy(&x0, v0, 4);
            std::memcpy(&y0, v0 + 4, 4);
            std::memcpy(&x3, v3, 4);
            std::memcpy(&y3, v3 + 4, 4);
            std::memcpy(&c, v0 + 16, 4);
            out.push_back({RECT{static_cast<LONG>(std::lround(x0 + 0.5f)), static_cast<LONG>(std::lround(y0 + 0.5f)),
                                static_cast<LONG>(std::lround(x3 + 0.5f)), static_cast<LONG>(std::lround(y3 + 0.5f))},
                           c, d.state.textures[0], d.state.renderStates[D3DRS_SRCBLEND],
                           d.state.renderStates[D3DRS_DESTBLEND]});
        }
        return out;
    }
};

// ---- Layout ----

TEST_F(TitleScreenTest, CellsFollowTheFillOrderUpToTheMaximum) {
    struct Case {
        int order;
        std::vector<RECT> rects;
    } cases[] = {
        // Row by row: (0,0) (1,0) (2,0) (0,1).
        {1, {{10, 20, 40, 60}, {60, 20, 90, 60}, {110, 20, 140, 60}, {10, 80, 40, 120}}},
        // Column by column: (0,0) (0,1) (1,0) (1,1).
        {0, {{10, 20, 40, 60}, {10, 80, 40, 120}, {60, 20, 90, 60}, {60, 80, 90, 120}}},
    };
    for (const Case& c : cases) {
        TitleLayoutRecord r = Cell(10, 20, 30, 40, 100);
        r.columns = 3;
        r.rows = 2;
        r.maximum = 4;
        r.order = c.order;
        r.stepX = 50;
        r.stepY = 60;
        r.altId = 7;
        r.images[1] = "b.png";
        r.sourceX[1] = 2;
        r.sourceY[1] = 3;
        TitleController* title = MakeTitle({r});
        ASSERT_NE(title, nullptr);
        ASSERT_EQ(title->items.size(), c.rects.size()) << c.order;
        for (size_t i = 0; i < c.rects.size(); ++i) {
            const TitleItem& item = *title->items[i];
            EXPECT_TRUE(SameRect(item.screen, c.rects[i])) << c.order << " " << i << ": " << Text(item.screen);
            EXPECT_EQ(item.id, 100 + static_cast<int>(i));
            EXPECT_EQ(item.altId, 7 + static_cast<int>(i));
            EXPECT_EQ(item.entry, -1);
            // The source moves by whole cells from the image's own origin.
            const LONG col = (item.screen.left - 10) / 50, row = (item.screen.top - 20) / 60;
            EXPECT_TRUE(SameRect(item.source[0], RECT{30 * col, 40 * row, 30 * col + 30, 40 * row + 40}))
                << Text(item.source[0]);
            EXPECT_TRUE(SameRect(item.source[1], RECT{2 + 30 * col, 3 + 40 * row, 32 + 30 * col, 43 + 40 * row}))
                << Text(item.source[1]);
            EXPECT_NE(item.textures[0], nullptr);
            EXPECT_NE(item.textures[1], nullptr);
            EXPECT_EQ(item.textures[2], nullptr);
        }
    }
}

TEST_F(TitleScreenTest, ScreenRectanglesFollowTheWindowScaleAndFrame) {
    struct Case {
        double scale;
        RECT frame;
        RECT expected;
    } cases[] = {
        {1.0, {0, 0, 800, 600}, {10, 20, 40, 60}},
        {1.5, {100, 0, 1300, 900}, {115, 30, 160, 90}},
        {0.75, {0, 30, 600, 480}, {7, 45, 30, 75}}, // 7.5 and 30.0 + 22.5 truncated
    };
    for (const Case& c : cases) {
        Adv.frameScale = c.scale;
        Adv.frameRect = c.frame;
        TitleController* title = MakeTitle({Cell(10, 20, 30, 40, 1)});
        ASSERT_EQ(title->items.size(), 1u);
        EXPECT_TRUE(SameRect(title->items[0]->screen, c.expected)) << c.scale << ": " << Text(title->items[0]->screen);
    }
}

TEST_F(TitleScreenTest, StateTestMakesOnlyMatchingCellsYetUsesUpTheirIds) {
    TitleLayoutRecord r = Cell(0, 0, 10, 10, 50);
    r.columns = 4;
    r.maximum = 4;
    r.state = 0x302; // only the low byte counts
    r.entry = 5;
    // Entries 5-8 have the states 2, 0, 3 and 2 (0x12: the bits above the
    // state are not compared).
    TitleFiles(Fixture::TitleFlags(9, 1, 0, 0, {0, 0, 0, 0, 0, 2, 0, 3, 0x12}),
               {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8"});
    TitleController* title = MakeTitle({r});
    ASSERT_EQ(title->items.size(), 2u);
    EXPECT_EQ(title->items[0]->id, 50);
    EXPECT_EQ(title->items[0]->entry, 5);
    EXPECT_EQ(title->items[1]->id, 53);
    EXPECT_EQ(title->items[1]->entry, 8);
    EXPECT_EQ(title->items[1]->screen.left, 0); // step 0: every cell at the first place
    // Without an entry there is no state test.
    r.entry = -1;
    title = MakeTitle({r});
    EXPECT_EQ(title->items.size(), 4u);
}

TEST_F(TitleScreenTest, NamesAndSpecialFields) {
    TitleLayoutRecord r = Cell(0, 0, 20, 20, -1);
    r.images[0] = "*none";
    r.images[2] = "c.png";
    r.sourceX[2] = 70; // beyond the 64-pixel picture: wraps
    r.sourceY[2] = 130;
    r.script = "*anything";
    r.label = "*";
    TitleLayoutRecord named = Cell(0, 0, 20, 20, 2);
    named.script = "scene01";
    named.label = "top";
    TitleController* title = MakeTitle({r, named});
    ASSERT_EQ(title->items.size(), 2u);
    const TitleItem& first = *title->items[0];
    EXPECT_EQ(first.textures[0], nullptr);
    EXPECT_TRUE(first.names[0].empty());
    EXPECT_NE(first.textures[2], nullptr);
    EXPECT_TRUE(SameRect(first.source[2], RECT{6, 2, 26, 22})) << Text(first.source[2]);
    EXPECT_EQ(first.script, "title");
    EXPECT_EQ(first.label, "");
    EXPECT_EQ(first.id, -1);
    EXPECT_EQ(title->items[1]->script, "scene01");
    EXPECT_EQ(title->items[1]->label, "top");
}

TEST_F(TitleScreenTest, UnreadableLayoutsAndPicturesFailAndKeepEarlierItems) {
    ASSERT_TRUE(Command(1));
    // No file.
    ASSERT_TRUE(Command({ScriptValue::Int32(8), ScriptValue::Text("missing.dat")}));
    EXPECT_TRUE(folders->Logged("Title: AddItem error."));
    EXPECT_TRUE(TitleCtrl->items.empty());
    // The second cell's picture is missing: the first stays.
    folders->ClearLog();
    TitleLayoutRecord r = Cell(0, 0, 10, 10, 1);
    TitleLayoutRecord bad = Cell(0, 0, 10, 10, 2, "nothere.png");
    TitleLayoutRecord after = Cell(0, 0, 10, 10, 3);
    Layout("t.dat", {r, bad, after});
    ASSERT_TRUE(Command({ScriptValue::Int32(8), ScriptValue::Text("t.dat")}));
    EXPECT_TRUE(folders->Logged("Title: AddItem error."));
    ASSERT_EQ(TitleCtrl->items.size(), 1u);
    EXPECT_EQ(TitleCtrl->items[0]->id, 1);
    // A file shorter than one record is no layout, said once.
    folders->ClearLog();
    folders->Put("data/short.dat", Fixture::TitleLayout({}, 100));
    ASSERT_TRUE(Command({ScriptValue::Int32(8), ScriptValue::Text("short.dat")}));
    EXPECT_EQ(folders->Lines(), std::vector<std::string>{"Title: AddItem error."});
    EXPECT_EQ(TitleCtrl->items.size(), 1u);
    // A trailing partial record is dropped, and so are records that ask for
    // no cell; the whole records load, and the log names the layout once.
    folders->ClearLog();
    TitleLayoutRecord none = Cell(0, 0, 800, 600, -1);
    none.maximum = 0;
    TitleLayoutRecord noRows = none;
    noRows.maximum = 1;
    noRows.rows = 0;
    folders->Put("data/tail.dat", Fixture::TitleLayout({none, Cell(0, 0, 5, 5, 9), noRows}, 100));
    ASSERT_TRUE(Command({ScriptValue::Int32(8), ScriptValue::Text("tail.dat")}));
    EXPECT_EQ(folders->Lines(),
              (std::vector<std::string>{"Title: AddItem: 100 bytes after the last record. \"tail.dat\"",
                                        "Title: AddItem: 2 record(s) without cells. \"tail.dat\""}));
    EXPECT_EQ(TitleCtrl->items.size(), 2u);
    // A damaged record asking for more cells than any screen holds is refused.
    TitleLayoutRecord huge = Cell(0, 0, 1, 1, 1);
    huge.columns = 100000;
    huge.rows = 100000;
    huge.maximum = 0x7FFFFFFF;
    Layout("huge.dat", {huge});
    EXPECT_FALSE(TitleCtrl->AddItems("huge.dat"));
    EXPECT_EQ(TitleCtrl->items.size(), 2u);
    // Without a controller nothing happens.
    Title_Close();
    ASSERT_TRUE(Command({ScriptValue::Int32(8), ScriptValue::Text("t.dat")}));
    EXPECT_EQ(TitleCtrl, nullptr);
}

// ---- Hits, press and release ----

TEST_F(TitleScreenTest, HitsGoFromTheLastItemToTheFirst) {
    TitleLayoutRecord under = Cell(0, 0, 100, 100, 1);
    TitleLayoutRecord over = Cell(50, 50, 100, 100, 2);
    TitleLayoutRecord idle = Cell(300, 0, 50, 50, -1);
    TitleLayoutRecord right = Cell(400, 0, 50, 50, -1);
    right.altId = 77;
    TitleController* title = MakeTitle({under, over, idle, right});
    struct Case {
        POINT p;
        int any, clickable, rightClickable;
    } cases[] = {
        {{60, 60}, 1, 1, -1},   // the overlap: the later item
        {{10, 10}, 0, 0, -1},
        {{149, 149}, 1, 1, -1}, // right and bottom exclusive
        {{150, 150}, -1, -1, -1},
        {{310, 10}, 2, -1, -1}, // id -1: seen, not clickable
        {{410, 10}, 3, -1, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(title->HitAny(c.p), c.any) << c.p.x << "," << c.p.y;
        EXPECT_EQ(title->HitClickable(c.p), c.clickable) << c.p.x << "," << c.p.y;
        EXPECT_EQ(title->HitRightClickable(c.p), c.rightClickable) << c.p.x << "," << c.p.y;
    }
}

TEST_F(TitleScreenTest, PressAndReleaseOnOneItemSelectsIt) {
    TitleController* title = MakeTitle({Cell(0, 0, 100, 100, 11), Cell(200, 0, 100, 100, 12),
                                        Cell(400, 0, 100, 100, -1)});
    title->time = 2.0;
    EXPECT_EQ(At(50, 50, WM_MOUSEMOVE), 0);
    EXPECT_EQ(title->hovered, 0);
    EXPECT_EQ(title->time, 0.0); // a new hovered item restarts the clock
    EXPECT_EQ(CursorShapeWanted, 2);
    EXPECT_EQ(At(50, 50, WM_LBUTTONDOWN), 0);
    EXPECT_EQ(title->pressed, 0);
    // Dragged out, it is no longer hovered; back in, it is again.
    At(150, 50, WM_MOUSEMOVE);
    EXPECT_EQ(title->hovered, -1);
    At(250, 50, WM_MOUSEMOVE);
    EXPECT_EQ(title->hovered, -1);
    At(60, 50, WM_MOUSEMOVE);
    EXPECT_EQ(title->hovered, 0);
    EXPECT_EQ(At(60, 50, WM_LBUTTONUP), 0);
    EXPECT_EQ(title->selected, 0);
    EXPECT_EQ(title->activated, 0);
    EXPECT_EQ(title->pressed, -1);
    EXPECT_EQ(Var9(), 11);
    // The item of id -1 is hovered but shows the plain cursor and takes no click.
    At(450, 50, WM_MOUSEMOVE);
    EXPECT_EQ(title->hovered, 2);
    EXPECT_EQ(CursorShapeWanted, 1);
    title->activated = -1;
    At(450, 50, WM_LBUTTONDOWN);
    At(450, 50, WM_LBUTTONUP);
    EXPECT_EQ(title->activated, -1);
    EXPECT_EQ(title->selected, 0);
}

TEST_F(TitleScreenTest, ReleasingOverAnotherItemSelectsNothing) {
    TitleController* title = MakeTitle({Cell(0, 0, 100, 100, 11), Cell(200, 0, 100, 100, 12)});
    title->OnLButtonDown(POINT{50, 50});
    ScriptMachine.SetVar(SCRIPT_VAR_RESULT, -5);
    EXPECT_FALSE(title->OnLButtonUp(POINT{250, 50}));
    EXPECT_EQ(title->selected, -1);
    EXPECT_EQ(title->hovered, 1);
    EXPECT_EQ(title->pressed, -1);
    EXPECT_EQ(title->activated, -1);
    EXPECT_EQ(Var9(), -5);
    // Released over nothing: the hover follows the point.
    title->OnLButtonDown(POINT{50, 50});
    EXPECT_FALSE(title->OnLButtonUp(POINT{500, 500}));
    EXPECT_EQ(title->hovered, -1);
    EXPECT_EQ(title->pressed, -1);
}

TEST_F(TitleScreenTest, RightClickStartsTheLabelWithTheAlternateId) {
    Script("menu", "end\n.label top 0\n");
    TitleLayoutRecord r = Cell(0, 0, 100, 100, 3);
    r.altId = 40;
    r.script = "menu";
    r.label = "top";
    TitleController* title = MakeTitle({r, Cell(200, 0, 100, 100, 4)});
    GameMode = GAMEMODE_TITLE;
    EXPECT_EQ(At(250, 50, WM_RBUTTONDOWN), 0); // no alternate id there
    EXPECT_EQ(title->activated, -1);
    EXPECT_EQ(At(50, 50, WM_RBUTTONDOWN), 0);
    EXPECT_EQ(Var9(), 40);
    EXPECT_EQ(title->activated, 0);
    EXPECT_EQ(Title_Update(0.016), 1);
    EXPECT_EQ(title->activated, -1);
    EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE); // the label runs in mode 1
    EXPECT_EQ(Adventure_ModeStack(), std::vector<int>{GAMEMODE_TITLE});
    EXPECT_TRUE(ScriptMachine.HasFrames());
}

TEST_F(TitleScreenTest, AnItemWithoutALabelStartsNothing) {
    TitleController* title = MakeTitle({Cell(0, 0, 100, 100, 3)});
    GameMode = GAMEMODE_TITLE;
    title->OnLButtonDown(POINT{5, 5});
    ASSERT_TRUE(title->OnLButtonUp(POINT{5, 5}));
    Title_Update(0.016);
    EXPECT_EQ(title->activated, -1);
    EXPECT_EQ(GameMode, GAMEMODE_TITLE);
    EXPECT_FALSE(ScriptMachine.HasFrames());
}

TEST_F(TitleScreenTest, MessagesPassOnWhileAToolkitWindowHasTheFocus) {
    TitleController* title = MakeTitle({Cell(0, 0, 100, 100, 1)});
    UIWindow* w = UI_CreateWindow(UI_AUTO, UI_AUTO, 100, 40, 20, nullptr, 0, 0);
    ASSERT_NE(w, nullptr);
    UI_SetFocus(w);
    EXPECT_EQ(At(50, 50, WM_MOUSEMOVE), 1);
    EXPECT_EQ(title->hovered, -1);
    delete w;
    EXPECT_EQ(At(50, 50, WM_MOUSEMOVE), 0);
    EXPECT_EQ(title->hovered, 0);
    // Keys always pass on; other messages too.
    EXPECT_EQ(At(50, 50, WM_KEYDOWN, VK_SPACE), 1);
    EXPECT_EQ(At(50, 50, WM_TIMER), 1);
}

// ---- Keys and hot spots ----

TEST_F(TitleScreenTest, HotSpotsCoverClickableItemsAndPageItemsGetPageKeys) {
    TitleController* title = MakeTitle({Cell(0, 0, 10, 10, 1), Cell(20, 0, 10, 10, -1), Cell(40, 0, 10, 10, 1001),
                                        Cell(60, 0, 10, 10, 1002), Cell(80, 0, 10, 10, 1000)});
    title->BuildHotSpots();
    const auto& spots = title->navigator.spots;
    ASSERT_EQ(spots.size(), 4u);
    EXPECT_EQ(spots[0].key, 0);
    EXPECT_EQ(spots[1].key, VK_PRIOR);
    EXPECT_EQ(spots[1].rect.left, 40);
    EXPECT_EQ(spots[2].key, VK_NEXT);
    EXPECT_EQ(spots[3].key, 0);
    EXPECT_EQ(spots[0].neighbours[PAD_RIGHT], 1);
}

TEST_F(TitleScreenTest, ArrowKeysHoverTheNeighbourAndEnterClicksIt) {
    Script("title", "end\n.label go 0\n");
    TitleLayoutRecord a = Cell(0, 0, 100, 50, 1);
    TitleLayoutRecord b = Cell(200, 0, 100, 50, 2);
    b.script = "*";
    b.label = "go";
    TitleController* title = MakeTitle({a, b});
    ASSERT_TRUE(Command(7)); // builds the hot spots
    GameMode = GAMEMODE_TITLE;
    At(50, 25, WM_MOUSEMOVE);
    EXPECT_EQ(At(50, 25, WM_KEYDOWN, VK_RIGHT), 1);
    Deliver();
    EXPECT_EQ(title->hovered, 1);
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 299);
    EXPECT_EQ(cursor.y, 49);
    // The context-menu key counts as cancel: a right click, no alternate id here.
    Title_WindowProc(MainWindow, WM_KEYDOWN, VK_APPS, 0);
    EXPECT_EQ(Take(), (std::vector<Posted>{{WM_RBUTTONDOWN, 0, 0}, {WM_RBUTTONUP, 0, 0}}));
    Title_WindowProc(MainWindow, WM_KEYDOWN, VK_RETURN, 0);
    Deliver();
    EXPECT_EQ(title->selected, 1);
    EXPECT_EQ(Var9(), 2);
    Title_Update(0.016);
    EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE);
}

// ---- The title commands ----

TEST_F(TitleScreenTest, CreateSwitchAndClose) {
    GameMode = GAMEMODE_ADVENTURE;
    // Without a controller, mode 6 is never entered, yet the script yields.
    EXPECT_FALSE(Command(2));
    EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE);
    ASSERT_TRUE(Command(1));
    ASSERT_NE(TitleCtrl, nullptr);
    EXPECT_EQ(TitleCtrl->savedMode, GAMEMODE_ADVENTURE);
    EXPECT_EQ(TitleCtrl->hovered, -1);
    EXPECT_EQ(TitleCtrl->selected, -1);
    EXPECT_FALSE(Command(2));
    EXPECT_EQ(GameMode, GAMEMODE_TITLE);
    // A new controller replaces the old one, which hands its mode back first.
    ASSERT_TRUE(Command(1));
    ASSERT_NE(TitleCtrl, nullptr);
    EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE);
    EXPECT_EQ(TitleCtrl->savedMode, GAMEMODE_ADVENTURE);
    EXPECT_FALSE(Command(2));
    // Sub-command 0 with 0: the next update ends the title screen.
    ASSERT_TRUE(Command({ScriptValue::Int32(0), ScriptValue::Int32(0)}));
    ASSERT_NE(TitleCtrl, nullptr);
    EXPECT_EQ(TitleCtrl->endFlag, 1);
    EXPECT_EQ(Title_Update(0.016), 1);
    EXPECT_EQ(TitleCtrl, nullptr);
    EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE);
    // With a flag: at once; a mode other than 6 stays.
    ASSERT_TRUE(Command(1));
    GameMode = GAMEMODE_BATTLE;
    ASSERT_TRUE(Command({ScriptValue::Int32(0), ScriptValue::Int32(1)}));
    EXPECT_EQ(TitleCtrl, nullptr);
    EXPECT_EQ(GameMode, GAMEMODE_BATTLE);
}

TEST_F(TitleScreenTest, CommandsSixAndSevenSwapAPageOfItems) {
    Layout("p1.dat", {Cell(0, 0, 10, 10, 1), Cell(20, 0, 10, 10, 2)});
    Layout("p2.dat", {Cell(0, 50, 10, 10, 3)});
    ASSERT_TRUE(Command(1));
    ASSERT_TRUE(Command({ScriptValue::Int32(8), ScriptValue::Text("p1.dat")}));
    // Command 7 with no new items after command 6 keeps the old items.
    ASSERT_TRUE(Command(6));
    EXPECT_EQ(TitleCtrl->oldCount, 2u);
    ASSERT_TRUE(Command(7));
    EXPECT_EQ(TitleCtrl->items.size(), 2u);
    EXPECT_EQ(TitleCtrl->oldCount, 0u);
    // With new items the old ones go, and the hot spots are the new ones.
    ASSERT_TRUE(Command(6));
    ASSERT_TRUE(Command({ScriptValue::Int32(8), ScriptValue::Text("p2.dat")}));
    ASSERT_EQ(TitleCtrl->items.size(), 3u);
    ASSERT_TRUE(Command(7));
    ASSERT_EQ(TitleCtrl->items.size(), 1u);
    EXPECT_EQ(TitleCtrl->items[0]->id, 3);
    ASSERT_EQ(TitleCtrl->navigator.spots.size(), 1u);
    EXPECT_EQ(TitleCtrl->navigator.spots[0].rect.top, 50);
}

TEST_F(TitleScreenTest, CommandTable) {
    // Seven entries: 4 a picture, 5 one of the gallery, 6 a scene of three
    // alternatives of which the first and third were seen. The states of the
    // second list (sub-commands 2 and 3 of 13) follow at 7 + n.
    PutPng("bmp/visual/cg04.png", 16, 16, 0xFF00FF00);
    Script("title_cg", "end\nend\n.label cg05 1\n");
    Script("sc_c", "end\nend\nend\n.label top 2\n");
    TitleFiles(Fixture::TitleFlags(7, 1, 0, 0, {0, 0, 0, 0x13, 0, 0, 0x51, 0, 0x24, 0, 0}),
               {"p0", "p1", "p2", "p3", "cg04", "cg05", "sc_a+sc_b+sc_c"});
    const auto I = ScriptValue::Int32;
    const auto T = [](const char* text) { return ScriptValue::Text(text); };
    struct Case {
        std::vector<ScriptValue> args;
        bool result;
        int var9; // -99: unchanged
        std::string effects;
    } cases[] = {
        {{I(3), I(1), I(4)}, true, -99, "picture"},
        {{I(3), I(1), I(3)}, true, -99, ""}, // no such picture
        {{I(3), I(2), I(5)}, true, -99, "script title_cg@1"},
        {{I(3), I(7), I(5)}, true, -99, ""},
        {{I(11), I(6), T("one"), T("two")}, true, -99, "choice one|-two|"},
        {{I(12), I(2), T("top")}, true, -99, "script sc_c@2"}, // of the entry chosen by 11
        {{I(12), I(3), T("top")}, true, -99, ""},
        {{I(13), I(0), I(3)}, true, 0x13, ""},
        {{I(13), I(1), I(3), I(6)}, true, -99, "state 3=6"},
        {{I(13), I(0), I(3)}, true, 6, ""},
        {{I(13), I(2), I(1)}, true, 0x24, ""},
        {{I(13), I(3), I(2), I(0x109)}, true, -99, "state 9=9"},
        {{I(13), I(1), I(40), I(1)}, true, -99, ""}, // beyond the states
        {{I(13), I(9), I(3)}, true, 0, ""},
        {{I(14), I(0)}, true, 0, ""},
        {{I(14), I(1)}, true, 0, ""},
        {{I(14), I(5)}, true, 0, ""},
        {{I(10)}, false, -99, ""},
        {{I(99)}, true, -99, ""},
    };
    ASSERT_TRUE(Command(1));
    std::string flags = StoredFlags();
    int n = 0;
    for (const Case& c : cases) {
        ScriptMachine.SetVar(SCRIPT_VAR_RESULT, -99);
        EXPECT_EQ(Command(c.args), c.result) << n;
        EXPECT_EQ(Var9(), c.var9) << n;
        EXPECT_EQ(Effects(flags), c.effects) << n;
        ++n;
    }
    // Sub-command 10 closes the main window through its queue.
    EXPECT_EQ(Take(), (std::vector<Posted>{{WM_CLOSE, 0, 0}}));
    // With the extra pack, sub-command 14 reads its flag.
    folders->Put("game04.dat", "12345");
    ASSERT_EQ(Title_LoadData(), 1);
    ASSERT_TRUE(Command({I(14), I(0)}));
    EXPECT_EQ(Var9(), 1);
}

TEST_F(TitleScreenTest, CommandFourForgetsTheItemStates) {
    TitleController* title = MakeTitle({Cell(0, 0, 10, 10, 1)});
    title->hovered = title->pressed = title->selected = title->activated = 0;
    ASSERT_TRUE(Command(4));
    EXPECT_EQ(title->hovered, -1);
    EXPECT_EQ(title->pressed, -1);
    EXPECT_EQ(title->selected, -1);
    EXPECT_EQ(title->activated, -1);
}

// ---- Drawing ----

TEST_F(TitleScreenTest, DrawingShowsHoveredAndSelectedImagesLast) {
    TitleLayoutRecord a = Cell(0, 0, 40, 40, 1);
    a.images[1] = "b.png";
    a.images[2] = "c.png";
    TitleLayoutRecord b = Cell(100, 0, 40, 40, 2);
    b.images[1] = "b.png";
    TitleLayoutRecord c = Cell(200, 0, 40, 40, 3);
    TitleController* title = MakeTitle({a, b, c});
    title->selected = 0;
    title->hovered = 1;
    title->time = 0.1;
    Null()->ClearRecords();
    title->Draw();
    const std::vector<Quad> quads = Quads(SCREENVERTEX_FVF);
    ASSERT_EQ(quads.size(), 3u);
    const int alpha = static_cast<int>(std::fabs(std::cos(0.3)) * 255.0);
    EXPECT_EQ(quads[0].rect.left, 200); // the plain item first
    EXPECT_EQ(quads[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(quads[0].texture, title->items[2]->textures[0]->Texture);
    EXPECT_EQ(quads[1].rect.left, 100); // the hovered one, pulsing
    EXPECT_EQ(quads[1].color, (static_cast<D3DCOLOR>(alpha) << 24) | 0xFFFFFFu);
    EXPECT_EQ(quads[1].texture, title->items[1]->textures[1]->Texture);
    EXPECT_EQ(quads[2].rect.left, 0); // the selected one last
    EXPECT_EQ(quads[2].texture, title->items[0]->textures[2]->Texture);
    EXPECT_EQ(quads[2].color, 0xFFFFFFFFu);
    // The items lie on the title's black, not on what the last frame showed.
    ASSERT_EQ(Null()->Clears().size(), 1u);
    EXPECT_EQ(Null()->Clears()[0].color, 0xFF000000u);
    EXPECT_EQ(Null()->Clears()[0].flags, static_cast<DWORD>(D3DCLEAR_TARGET));
}

// A background item without a hover picture, hovered where no button is, is
// drawn once in its place: not again over the buttons after it, whose
// pictures would pulse with its alpha. Its highlight still shows.
TEST_F(TitleScreenTest, HoveredItemWithoutAHoverPictureIsNotDrawnAgainOnTop) {
    TitleLayoutRecord back = Cell(0, 0, 800, 600, -1);
    back.flags = 2;
    TitleLayoutRecord button = Cell(300, 300, 40, 40, 1);
    TitleController* title = MakeTitle({back, button});
    title->hovered = 0;
    title->time = 0.5;
    Null()->ClearRecords();
    title->Draw();
    const std::vector<Quad> quads = Quads(SCREENVERTEX_FVF);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].rect.left, 0);
    EXPECT_EQ(quads[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(quads[1].rect.left, 300); // the button last, untouched
    const std::vector<Quad> fills = Quads(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    ASSERT_EQ(fills.size(), 1u); // the highlight
    EXPECT_TRUE(SameRect(fills[0].rect, title->items[0]->screen));
}

TEST_F(TitleScreenTest, ShadowAndHighlightFillsAndTheBorderClear) {
    Adv.frameScale = 1.5;
    Adv.frameRect = RECT{100, 0, 1300, 900};
    TitleLayoutRecord a = Cell(0, 0, 40, 40, 1);
    a.flags = 3;
    a.images[1] = "b.png";
    TitleController* title = MakeTitle({a});
    title->hovered = 0;
    title->time = 0;
    Null()->ClearRecords();
    title->Draw();
    // The frame starts off the origin: the whole target is cleared black first.
    ASSERT_EQ(Null()->Clears().size(), 1u);
    EXPECT_EQ(Null()->Clears()[0].color, 0xFF000000u);
    const std::vector<Quad> fills = Quads(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // Item 0 is hovered: its plain image is skipped; shadow (two bands), image, highlight.
    ASSERT_EQ(fills.size(), 3u);
    const RECT s = title->items[0]->screen; // (100, 0, 160, 60); shadow depth 9
    EXPECT_TRUE(SameRect(fills[0].rect, RECT{s.right, s.top + 9, s.right + 9, s.bottom})) << Text(fills[0].rect);
    EXPECT_TRUE(SameRect(fills[1].rect, RECT{s.left + 9, s.bottom, s.right + 9, s.bottom + 9}));
    EXPECT_EQ(fills[0].color, 0xFFA0A0A0u);
    EXPECT_EQ(fills[0].srcBlend, static_cast<DWORD>(D3DBLEND_ZERO));
    EXPECT_EQ(fills[0].destBlend, static_cast<DWORD>(D3DBLEND_SRCCOLOR));
    EXPECT_TRUE(SameRect(fills[2].rect, s));
    EXPECT_EQ(fills[2].color, 0xFF0000A0u); // alpha 255 at time 0
    EXPECT_EQ(fills[2].destBlend, static_cast<DWORD>(D3DBLEND_ONE));
    // The image itself: a float rectangle half a pixel larger.
    const std::vector<Quad> images = Quads(SCREENVERTEX_FVF);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].srcBlend, static_cast<DWORD>(D3DBLEND_SRCALPHA));
    const float* v3 = nullptr;
    for (const Plat_NullDrawRecord& d : Null()->Draws())
        if (d.fvf == SCREENVERTEX_FVF) v3 = reinterpret_cast<const float*>(d.vertices.data() + 3 * d.stride);
    ASSERT_NE(v3, nullptr);
    EXPECT_FLOAT_EQ(v3[0], 160.0f);
    EXPECT_FLOAT_EQ(v3[1], 60.0f);
}

// ---- Balloons ----

TEST_F(TitleScreenTest, HoveredItemOpensItsBalloonAfterTheDelay) {
    PutBalloonPicture();
    TitleFiles(Fixture::TitleFlags(6, 1, 0, 0, {0, 0, 0, 0, 1, 1}), {"n0", "n1", "n2", "n3", "n4", "n5"},
               {"*", "*", "*", "*", "Seen/Twice", "*"});
    TitleLayoutRecord r = Cell(100, 200, 60, 20, -1);
    r.columns = 2;
    r.maximum = 2;
    r.stepX = 100;
    r.state = 1;
    r.entry = 4;
    TitleController* title = MakeTitle({r});
    ASSERT_EQ(title->items.size(), 2u);
    GameMode = GAMEMODE_TITLE;
    At(110, 210, WM_MOUSEMOVE);
    ASSERT_EQ(title->hovered, 0);
    Title_Update(0.5);
    EXPECT_EQ(Title_Balloon(), nullptr);
    Title_Update(0.6);
    BalloonHelp* balloon = Title_Balloon();
    ASSERT_NE(balloon, nullptr);
    EXPECT_EQ(balloon->AnchorX, 130);
    EXPECT_EQ(balloon->AnchorY, 200);
    EXPECT_EQ(balloon->Text, "Seen/Twice");
    EXPECT_NE(balloon->Flags & 1, 0); // drawn by the update
    // Another item: the balloon closes; its text "*" opens none.
    At(210, 210, WM_MOUSEMOVE);
    EXPECT_EQ(Title_Balloon(), nullptr);
    Title_Update(2.0);
    EXPECT_EQ(Title_Balloon(), nullptr);
}

// ---- Menus ----

class TitleMenuTest : public TitleScreenTest {
  protected:
    void SetUp() override {
        TitleScreenTest::SetUp();
        PutFramePictures();
        // The main menu: File > Load > the slot commands.
        bar = CreateMenu();
        HMENU file = CreatePopupMenu();
        HMENU load = CreatePopupMenu();
        for (int i = 0; i < 21; ++i)
            AppendMenuA(load, MF_STRING, 40200 + i, ("slot " + std::to_string(i)).c_str());
        AppendMenuA(file, MF_POPUP, reinterpret_cast<UINT_PTR>(load), "Load");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File");
        SetMenu(MainWindow, bar);
        MainMenu = bar;
    }
    void TearDown() override {
        if (MainWindow) SetMenu(MainWindow, nullptr);
        MainMenu = nullptr;
        DestroyMenu(bar);
        TitleScreenTest::TearDown();
    }
    HMENU bar = nullptr;
};

TEST_F(TitleMenuTest, LoadMenuListsTheSlotsAndPostsTheChosenLoad) {
    folders->Put("save/save03.dat", "data");
    folders->Put("save/save05.dat", ""); // empty: not loadable
    folders->Put("save/save20.dat", "auto");
    ASSERT_TRUE(Command(9));
    EXPECT_TRUE(FilledBySlots(bar, 3));
    UIWindow* w = UI_GetFocusWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->GetItemCount(), 21);
    EXPECT_EQ(w->RowHeight, 18);
    EXPECT_EQ(w->FontRecord.lfHeight, 16);
    EXPECT_EQ(w->GetItem(3)->Text, SlotText(3));
    EXPECT_EQ(w->GetItem(3)->Flags, 0);
    EXPECT_EQ(w->GetItem(3)->Colour, 0xFFFFFFFFu);
    EXPECT_EQ(w->GetItem(5)->Flags, UIITEM_HEADING);
    EXPECT_EQ(w->GetItem(5)->Colour, 0xFF808080u);
    EXPECT_EQ(w->GetItem(20)->Flags, 0);
    EXPECT_EQ(w->GetItem(20)->Colour, 0xFF7FF4FFu);
    EXPECT_NE(w->FrameImages[0], nullptr);
    // While the menu has the focus the title does not see the mouse.
    EXPECT_EQ(Title_WindowProc(MainWindow, WM_MOUSEMOVE, 0, 0), 1);
    // Decide on slot 3: the menu closes and the next update loads it.
    EXPECT_EQ(w->Callback(w, UIMSG_DECIDE, 3, w->UserValue), 1);
    EXPECT_TRUE(UI_WindowList().empty());
    EXPECT_EQ(Title_LoadMenu().chosen, 3);
    Title_Update(0.016);
    EXPECT_EQ(Take(), (std::vector<Posted>{{WM_COMMAND, 40203, 0}}));
    EXPECT_EQ(Title_LoadMenu().chosen, -1);
    // Cancel just closes it.
    ASSERT_TRUE(Command(9));
    w = UI_GetFocusWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Callback(w, UIMSG_CANCEL, 0, w->UserValue), 1);
    EXPECT_TRUE(UI_WindowList().empty());
    Title_Update(0.016);
    EXPECT_TRUE(Take().empty());
}

// In full screen the window has no menu bar; the slot list still takes its
// texts from the main menu, as wide as they are.
TEST_F(TitleMenuTest, LoadMenuInFullScreenListsTheSlotTexts) {
    folders->Put("save/save03.dat", "data");
    SetMenu(MainWindow, nullptr);
    ASSERT_TRUE(Title_LoadMenu().Open());
    UIWindow* w = UI_GetFocusWindow();
    ASSERT_NE(w, nullptr);
    for (int n : {0, 3, 20})
        EXPECT_EQ(w->GetItem(n)->Text, SlotText(n)) << n;
    EXPECT_GT(w->ListWidth(), 100);
    Title_Close();
}

TEST_F(TitleMenuTest, LoadMenuWithoutSlotTextsShowsDashesAndGreysTheAutomaticSlot) {
    SetMenu(MainWindow, nullptr);
    MainMenu = nullptr;
    ASSERT_TRUE(Title_LoadMenu().Open());
    UIWindow* w = UI_GetFocusWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetItem(0)->Text, "-");
    EXPECT_EQ(w->GetItem(20)->Flags, UIITEM_HEADING);
    EXPECT_EQ(w->GetItem(20)->Colour, 0xFF60C0C0u);
    // Opening again replaces the window.
    ASSERT_TRUE(Title_LoadMenu().Open());
    EXPECT_EQ(UI_WindowList().size(), 1u);
    Title_Close();
    EXPECT_TRUE(UI_WindowList().empty());
}

TEST_F(TitleMenuTest, ChoiceMenuRunsTheTitleScriptWithTheChosenAlternative) {
    Script("title", "end\n.label _mecall 0\n");
    ASSERT_TRUE(Command(1));
    const uint8_t enabled[4] = {1, 0, 1, 0};
    const char* texts[4] = {"first", "second", "third", nullptr};
    EXPECT_FALSE(Title_ChoiceMenu().Open(5, nullptr, texts));
    ASSERT_TRUE(Title_ChoiceMenu().Open(3, enabled, texts));
    UIWindow* w = UI_GetFocusWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->GetItemCount(), 3);
    EXPECT_EQ(w->RowHeight, 24);
    EXPECT_EQ(w->FontRecord.lfHeight, 20);
    EXPECT_EQ(w->GetItem(1)->Flags, UIITEM_HEADING);
    EXPECT_EQ(w->GetItem(1)->Colour, 0xFF808080u);
    EXPECT_EQ(w->GetItem(2)->Text, "third");
    EXPECT_EQ(w->GetItem(2)->Flags, 0);
    EXPECT_EQ(w->Callback(w, UIMSG_DECIDE, 2, w->UserValue), 1);
    EXPECT_TRUE(UI_WindowList().empty());
    GameMode = GAMEMODE_TITLE;
    Title_Update(0.016);
    EXPECT_EQ(Var9(), 2);
    EXPECT_EQ(Title_ChoiceMenu().chosen, -1);
    EXPECT_EQ(Title_ChoiceMenu().count, 0);
    EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE);
    EXPECT_TRUE(ScriptMachine.HasFrames());
}

TEST_F(TitleMenuTest, ChoiceMenuCancelAndAChoiceMadeAtOnce) {
    Script("title", "end\n.label _mecall 0\n");
    const char* texts[4] = {"a", "b", nullptr, nullptr};
    ASSERT_TRUE(Title_ChoiceMenu().Open(2, nullptr, texts));
    UIWindow* w = UI_GetFocusWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetItem(1)->Flags, 0); // no flags: every entry enabled
    EXPECT_EQ(w->Callback(w, UIMSG_CANCEL, 0, w->UserValue), 1);
    EXPECT_TRUE(UI_WindowList().empty());
    Title_Update(0.016);
    EXPECT_FALSE(ScriptMachine.HasFrames());
    // A single alternative is chosen without a menu; the update confirms it.
    Title_ChoiceMenu().chosen = 0;
    ScriptMachine.SetVar(SCRIPT_VAR_RESULT, 7);
    Title_Update(0.016);
    EXPECT_EQ(Var9(), 0);
    EXPECT_TRUE(ScriptMachine.HasFrames());
}

TEST_F(TitleMenuTest, GalleryAndReplayCloseTheBalloonAndStartTheirScripts) {
    Script("title_cg", "end\nend\n.label Pic 1\n");
    Script("part2", "end\nend\nend\n.label go 2\n");
    // A picture; a scene of three alternatives of which the first and third
    // were seen; a scene of one.
    TitleFiles(Fixture::TitleFlags(1, 1, 1, 2, {1, 0x51, 0x01}), {"pic", "part1+part2+part3", "solo"}, {"Look"});
    PutBalloonPicture();
    TitleLayoutRecord r = Cell(100, 200, 60, 20, -1);
    r.state = 1;
    r.entry = 0;
    TitleController* title = MakeTitle({r});
    ASSERT_EQ(title->items.size(), 1u);
    // The hovered item's balloon, drawn past the delay.
    const auto openBalloon = [title] {
        title->hovered = 0;
        title->time = 2.0;
        title->Draw();
        return Title_Balloon() != nullptr;
    };

    ASSERT_TRUE(openBalloon());
    ASSERT_TRUE(TitleData::ShowGallery(0));
    EXPECT_EQ(Title_Balloon(), nullptr);
    EXPECT_TRUE(UI_BalloonList().empty());
    EXPECT_EQ(RunningScript(), "title_cg@1");
    EXPECT_FALSE(TitleData::ShowGallery(3));

    const char* texts[4] = {"one", "two", nullptr, nullptr};
    TitleData::OpenAlternatives(1, texts);
    EXPECT_EQ(TitleData::Data().selected, 1);
    EXPECT_EQ(Title_ChoiceMenu().count, 3);
    EXPECT_EQ(Title_ChoiceMenu().chosen, -1);
    UIWindow* w = UI_GetFocusWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->GetItemCount(), 3);
    // Alternatives 1 and 3 were seen and may be chosen; the third has no text.
    EXPECT_EQ(w->GetItem(0)->Text, "one");
    EXPECT_EQ(w->GetItem(0)->Flags, 0);
    EXPECT_EQ(w->GetItem(1)->Text, "two");
    EXPECT_EQ(w->GetItem(1)->Flags, UIITEM_HEADING);
    EXPECT_EQ(w->GetItem(2)->Text, "");
    EXPECT_EQ(w->GetItem(2)->Flags, 0);

    ASSERT_TRUE(openBalloon());
    ASSERT_TRUE(TitleData::PlayAlternative(1, "go"));
    EXPECT_EQ(Title_Balloon(), nullptr);
    EXPECT_EQ(RunningScript(), "part2@2");
    EXPECT_FALSE(TitleData::PlayAlternative(3, "go"));
    EXPECT_FALSE(TitleData::PlayAlternative(0, "go")); // part1 does not exist

    // One alternative is chosen at once, without a menu.
    Title_ChoiceMenu().Close();
    TitleData::OpenAlternatives(2, nullptr);
    EXPECT_EQ(Title_ChoiceMenu().chosen, 0);
    EXPECT_EQ(Title_ChoiceMenu().count, 0);
    EXPECT_TRUE(UI_WindowList().empty());
    // Beyond the names only the selection changes.
    Title_ChoiceMenu().Close();
    TitleData::OpenAlternatives(9, texts);
    EXPECT_EQ(TitleData::Data().selected, 9);
    EXPECT_EQ(Title_ChoiceMenu().chosen, -1);
    EXPECT_TRUE(UI_WindowList().empty());
    EXPECT_FALSE(TitleData::PlayAlternative(0, "go"));
}

} // namespace

namespace {

TEST_F(TitleMenuTest, UserMessageShowsTheSlotPopupAtTheCursor) {
    // Slot 4 holds a save, so its load command can be chosen.
    Fixture::SaveFileSpec spec;
    spec.title = "four";
    spec.data = Fixture::SaveData(Fixture::StateBlock({0}, 1, {}), {0});
    folders->Put("save/save04.dat", Fixture::SaveFileBytes(spec));
    SaveSlots_Reset();
    HMENU shown = nullptr;
    Plat_SetMenuAnswerer([&](HWND, HMENU menu, const std::function<HMENU(int)>&) -> UINT {
        shown = menu;
        EXPECT_EQ(DialogMode, 1);
        return 40204;
    });
    EXPECT_EQ(At(300, 200, WM_USER), 0);
    Plat_SetMenuAnswerer(nullptr);
    EXPECT_EQ(shown, GetSubMenu(GetSubMenu(bar, 0), 0));
    EXPECT_TRUE(FilledBySlots(bar, 3));
    EXPECT_EQ(DialogMode, 0);
    EXPECT_EQ(Take(), (std::vector<Posted>{{WM_COMMAND, 40204, 0}}));
}

} // namespace
