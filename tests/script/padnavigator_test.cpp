#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/App.h"
#include "engine/media/DIApplication.h"
#include "platform/dinput/script.h"
#include "platform/win32/backend.h"
#include "platform/win32/input.h"
#include "platform/win32/keys.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "platform/win32/winmsg.h"
#include "script/PadNavigator.h"

namespace {

RECT R(int l, int t, int r, int b) {
    return RECT{l, t, r, b};
}

// Records the synthetic mouse instead of posting it.
class RecordingNavigator : public PadNavigator {
  public:
    bool LeftClick(HWND, int) override {
        calls.push_back("left");
        return true;
    }
    bool RightClick(HWND, int) override {
        calls.push_back("right");
        return true;
    }
    bool MoveCursor(HWND, int, const RECT& rect) override {
        calls.push_back("move " + std::to_string(rect.left) + "," + std::to_string(rect.top));
        return true;
    }
    std::vector<std::string> calls;
};

// A row of three spots, one below the first, and one further down that
// overlaps nothing:
//   A(0..100)  B(150..250)  C(300..400)   y 0..50
//   D(0..100)                             y 100..150
//                       E(260..290)       y 300..350
void MakeGrid(PadNavigator& nav) {
    nav.AddSpot(R(0, 0, 100, 50), 0);      // 0 A
    nav.AddSpot(R(150, 0, 250, 50), 0);    // 1 B
    nav.AddSpot(R(300, 0, 400, 50), 0);    // 2 C
    nav.AddSpot(R(0, 100, 100, 150), 0);   // 3 D
    nav.AddSpot(R(260, 300, 290, 350), 0); // 4 E
}

class PadNavigatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ScreenWidth = 800;
        ScreenHeight = 600;
    }
};

TEST_F(PadNavigatorTest, SpotsKeepTheirCentreAndStartWithoutNeighbours) {
    PadNavigator nav;
    EXPECT_FALSE(nav.BuildNeighbours());
    nav.AddSpot(R(10, 20, 41, 61), 33);
    const HotSpot& s = nav.spots[0];
    EXPECT_EQ(s.cx, 25);
    EXPECT_EQ(s.cy, 40);
    EXPECT_EQ(s.key, 33);
    for (int n : s.neighbours)
        EXPECT_EQ(n, PAD_NONE);
    EXPECT_TRUE(nav.BuildNeighbours());
    for (int n : nav.spots[0].neighbours)
        EXPECT_EQ(n, 0); // alone: itself every way
}

TEST_F(PadNavigatorTest, NeighbourTable) {
    PadNavigator nav;
    MakeGrid(nav);
    ASSERT_TRUE(nav.BuildNeighbours());
    struct Case {
        int spot;
        int left, up, right, down;
    } cases[] = {
        {0, 0, 0, 1, 3}, // A: nothing left or up
        {1, 0, 1, 2, 3}, // B: no overlapping spot below; D is found by the second search
        {2, 1, 2, 2, 4}, // C: the last of the row, nothing further right: itself
        {3, 3, 0, 1, 4}, // D: no spot at its height on the right: B is the nearest centre there
        {4, 3, 3, 2, 4}, // E: overlaps nothing; every way the nearest centre on that side
    };
    const char* names[] = {"left", "up", "right", "down"};
    for (const Case& c : cases) {
        const int expected[4] = {c.left, c.up, c.right, c.down};
        for (int d = 0; d < 4; ++d)
            EXPECT_EQ(nav.spots[c.spot].neighbours[d], expected[d]) << "spot " << c.spot << " " << names[d];
    }
    // The first search alone finds no right neighbour for D, the second does.
    EXPECT_EQ(nav.NeighbourOf(3, PAD_RIGHT), PAD_NONE);
    EXPECT_EQ(nav.SecondaryNeighbour(3, PAD_RIGHT), 1);
}

TEST_F(PadNavigatorTest, EqualDistancesGoToTheEarlierSpot) {
    for (int first = 0; first < 2; ++first) {
        PadNavigator nav;
        nav.AddSpot(R(90, 100, 110, 120), 0); // centre (100, 110)
        const RECT left = R(60, 0, 100, 20), right = R(100, 0, 140, 20); // centres 80 and 120, both overlap
        nav.AddSpot(first == 0 ? left : right, 0);
        nav.AddSpot(first == 0 ? right : left, 0);
        EXPECT_EQ(nav.NeighbourOf(0, PAD_UP), 1) << first;
        EXPECT_EQ(nav.NearestInDirection(POINT{100, 110}, PAD_UP, true), 1) << first;
        EXPECT_EQ(nav.NearestSpot(POINT{100, 10}), 1) << first;
    }
}

TEST_F(PadNavigatorTest, WrapReachesTheFarSide) {
    PadNavigator nav;
    MakeGrid(nav);
    nav.wrap = 1;
    ASSERT_TRUE(nav.BuildNeighbours());
    // Left of A: C measured from A's centre moved one width to the right.
    EXPECT_EQ(nav.spots[0].neighbours[PAD_LEFT], 2);
    // Right of C wraps to A.
    EXPECT_EQ(nav.spots[2].neighbours[PAD_RIGHT], 0);
    // Up of A wraps to D (the lowest spot overlapping A).
    EXPECT_EQ(nav.spots[0].neighbours[PAD_UP], 3);
}

TEST_F(PadNavigatorTest, SpotLookups) {
    PadNavigator nav;
    MakeGrid(nav);
    nav.spots[3].key = VK_NEXT;
    EXPECT_EQ(nav.FindSpotByKey(VK_NEXT), 3);
    EXPECT_EQ(nav.FindSpotByKey(0), PAD_NONE);
    nav.spots[1].key = 0;
    EXPECT_EQ(nav.FindSpotByKey('X'), PAD_NONE);
    // Left and top inclusive, right and bottom exclusive.
    EXPECT_EQ(nav.FindSpotAt(POINT{150, 0}), 1);
    EXPECT_EQ(nav.FindSpotAt(POINT{250, 10}), PAD_NONE);
    EXPECT_EQ(nav.FindSpotAt(POINT{10, 50}), PAD_NONE);
    struct {
        int key, index;
    } keys[] = {{VK_LEFT, 0}, {VK_UP, 1}, {VK_RIGHT, 2}, {VK_DOWN, 3}, {VK_RETURN, 4}, {VK_ESCAPE, 5}, {VK_SPACE, PAD_NONE}};
    for (auto k : keys)
        EXPECT_EQ(nav.KeyIndex(k.key), k.index) << k.key;
}

TEST_F(PadNavigatorTest, KeysMoveClickAndCancel) {
    struct Case {
        POINT cursor;
        int key;
        bool handled;
        std::vector<std::string> calls;
    } cases[] = {
        {{50, 25}, VK_RIGHT, true, {"move 150,0"}},   // from A to its neighbour
        {{50, 25}, VK_DOWN, true, {"move 0,100"}},    // A to D
        {{350, 25}, VK_RIGHT, true, {"move 300,0"}},  // C stays on itself
        {{120, 200}, VK_UP, true, {"move 0,100"}},    // over no spot: nearest above is D
        {{700, 20}, VK_RIGHT, true, {"move 300,0"}},  // nothing to the right: nearest of all is C
        {{50, 25}, VK_RETURN, true, {"left"}},
        {{50, 25}, VK_ESCAPE, true, {"right"}},
        {{50, 25}, VK_SPACE, false, {}},
        {{50, 25}, VK_PRIOR, true, {"move 260,300", "left"}}, // E's own key enters and clicks it
    };
    for (const Case& c : cases) {
        RecordingNavigator nav;
        MakeGrid(nav);
        nav.spots[4].key = VK_PRIOR;
        ASSERT_TRUE(nav.BuildNeighbours());
        EXPECT_EQ(nav.OnKey(nullptr, c.cursor, c.key), c.handled) << c.key;
        EXPECT_EQ(nav.calls, c.calls) << c.key << " at " << c.cursor.x << "," << c.cursor.y;
    }
    RecordingNavigator empty;
    EXPECT_FALSE(empty.OnKey(nullptr, POINT{0, 0}, VK_RETURN));
    EXPECT_TRUE(empty.calls.empty());
}

// ---- The synthetic mouse and the pad, through the message queue ----

struct Posted {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Posted&) const = default;
};

LRESULT Quiet(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

class PadQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Plat_UseTestWindowBackend();
        Plat_SetTestScreenSize(1280, 1024);
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Quiet;
        wc.lpszClassName = "padtest";
        RegisterClassExA(&wc);
        window = CreateWindowExA(0, "padtest", "pad", WS_VISIBLE, 100, 50, 640, 480, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(window, nullptr);
        MainWindow = window;
        ScreenWidth = 800;
        ScreenHeight = 600;
        Plat_DInputUseScripted();
        ASSERT_EQ(DI_Create(nullptr), DI_OK);
        DIApp->padMax = 1000;
        DIApp->padMin = -1000;
        DIApp->repeatDelay = 0.5;
        DIApp->repeatInterval = 0.25;
        Pad_Repeat() = PadRepeat{};
        Take();
    }
    void TearDown() override {
        DI_Destroy();
        MainWindow = nullptr;
        Plat_UseTestWindowBackend();
    }
    std::vector<Posted> Take() const {
        std::vector<Posted> out;
        MSG m;
        while (PeekMessageA(&m, window, 0, 0, PM_REMOVE))
            if (m.message == WM_PAINT)
                DispatchMessageA(&m); // validates it
            else
                out.push_back({m.message, m.wParam, m.lParam});
        return out;
    }
    // The keys posted by one frame of the pad.
    std::vector<int> Keys(double dt) const {
        Pad_PostKeys(dt);
        std::vector<int> keys;
        for (const Posted& p : Take())
            if (p.message == WM_KEYDOWN) keys.push_back(static_cast<int>(p.wParam));
        return keys;
    }
    HWND window = nullptr;
};

TEST_F(PadQueueTest, CursorLandsOnTheInnerBottomRightPixelAndMovePostsThatPoint) {
    PadNavigator nav;
    ASSERT_TRUE(nav.MoveCursor(window, VK_RIGHT, R(10, 20, 40, 60)));
    POINT cursor{};
    GetCursorPos(&cursor);
    POINT client = cursor;
    ScreenToClient(window, &client);
    EXPECT_EQ(client.x, 39);
    EXPECT_EQ(client.y, 59);
    EXPECT_EQ(Take(), (std::vector<Posted>{{WM_MOUSEMOVE, 0, MAKELPARAM(39, 59)}}));
    ASSERT_TRUE(nav.LeftClick(window, VK_RETURN));
    ASSERT_TRUE(nav.RightClick(window, VK_ESCAPE));
    EXPECT_EQ(Take(), (std::vector<Posted>{{WM_LBUTTONDOWN, 0, 0},
                                           {WM_LBUTTONUP, 0, 0},
                                           {WM_RBUTTONDOWN, 0, 0},
                                           {WM_RBUTTONUP, 0, 0}}));
}

TEST_F(PadQueueTest, StickRepeatsAfterTheDelayThenEveryInterval) {
    // Steps of 1/8 s: the delay is four frames, the interval two.
    struct Frame {
        LONG x;
        bool step;
    } frames[] = {
        {-950, true},  {-950, false}, {-950, false}, {-950, false}, // delay runs out in the fourth frame
        {-950, true},  {-950, false},                               // then the interval
        {-950, true},  {-950, false},                               //
        {0, false},                                                 // the stick is back: released
        {0, false},                                                 //
        {-950, true},  {-950, false}, {-950, false}, {-950, false}, // the delay again
        {-950, true},
        {-899, false}, // inside the threshold of 900
    };
    int i = 0;
    for (const Frame& f : frames) {
        DIApp->padState.lX = f.x;
        const std::vector<int> keys = Keys(0.125);
        EXPECT_EQ(keys, f.step ? std::vector<int>{VK_LEFT} : std::vector<int>{}) << "frame " << i;
        ++i;
    }
}

TEST_F(PadQueueTest, DiagonalsKeepTheLargerAxisAndXOnATie) {
    struct Case {
        LONG x, y;
        std::vector<int> keys;
    } cases[] = {
        {950, 950, {VK_RIGHT}},
        {-950, 990, {VK_DOWN}},
        {990, -950, {VK_RIGHT}},
        {0, -1000, {VK_UP}},
    };
    for (const Case& c : cases) {
        Pad_Repeat() = PadRepeat{};
        DIApp->padState.lX = c.x;
        DIApp->padState.lY = c.y;
        EXPECT_EQ(Keys(0.1), c.keys) << c.x << "," << c.y;
    }
}

TEST_F(PadQueueTest, ButtonsBecomeKeysWhenNewlyPressed) {
    struct Case {
        int button;
        int key;
    } cases[] = {{0, VK_RETURN}, {1, VK_ESCAPE}, {6, VK_PRIOR}, {7, VK_NEXT}, {3, 0}};
    for (const Case& c : cases) {
        DIApp->previousPadState = DIJOYSTATE2{};
        DIApp->padState = DIJOYSTATE2{};
        DIApp->padState.rgbButtons[c.button] = 0x80;
        EXPECT_EQ(Keys(0.1), c.key ? std::vector<int>{c.key} : std::vector<int>{}) << c.button;
        // Held from the previous poll: nothing.
        DIApp->previousPadState = DIApp->padState;
        EXPECT_TRUE(Keys(0.1).empty()) << c.button;
    }
}

TEST_F(PadQueueTest, APadRangeOfZeroStillNeedsADeflection) {
    DIApp->padMax = 0; // threshold at least 1
    DIApp->padState.lX = 0;
    EXPECT_TRUE(Keys(0.1).empty());
    DIApp->padState.lX = 1;
    EXPECT_EQ(Keys(0.1), std::vector<int>{VK_RIGHT});
}

} // namespace
