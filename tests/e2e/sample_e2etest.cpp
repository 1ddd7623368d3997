// The sample game as a player meets it: the opening movie, the title screen,
// a new game clicked through to its choice, the other scene's background, a
// save from the menu, the way back to the title and the load that resumes the
// scene at its save point; and the music through an audio driver that writes
// what it mixes to a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "engine/data/FileArchive.h"
#include "engine/data/PackFile.h"
#include "platform/d3dx9/image.h"
#include "platform/win32/memory.h"
#include "tests/fixtures/Desktop.h"
#include "tests/fixtures/SaveWriter.h"

using namespace std::chrono_literals;

namespace {

struct Colour {
    double r = 0, g = 0, b = 0;
};

// A file of the built sample pack, e.g. "bmp\visual\harbor.png".
std::string PackedFile(const std::string& relative) {
    PackFile pack(nullptr);
    DWORD error = 0;
    const std::string path = BuildDir() + "/game00.dat";
    if (!pack.Load(path.c_str(), 0, &error)) return {};
    FileRequest request(relative.c_str());
    if (!pack.Find(request, relative.c_str()) || !pack.ReadEntry(request, 0, &error)) return {};
    const size_t size = static_cast<size_t>(request.dataSize);
    void* data = request.TakeData();
    std::string bytes(static_cast<const char*>(data), size);
    LocalFree(data);
    return bytes;
}

// Mean colour of a rectangle of a picture of the pack, which the game shows
// 1:1 at the window's origin on an 800 x 600 screen.
Colour PictureMean(const std::string& relative, int x0, int y0, int x1, int y1) {
    const std::string file = PackedFile(relative);
    Plat_Image image;
    Colour c;
    if (file.empty() ||
        FAILED(Plat_DecodeImage(file.data(), static_cast<UINT>(file.size()), &image, nullptr)))
        return Colour{-1000, -1000, -1000};
    double n = 0;
    for (int y = y0; y < y1 && y < static_cast<int>(image.Height); ++y)
        for (int x = x0; x < x1 && x < static_cast<int>(image.Width); ++x) {
            const BYTE* p = &image.Pixels[(static_cast<size_t>(y) * image.Width + x) * 4];
            c.b += p[0];
            c.g += p[1];
            c.r += p[2];
            ++n;
        }
    if (n > 0) c = Colour{c.r / n, c.g / n, c.b / n};
    return c;
}

Colour ScreenMean(const Desktop_Image& shot, int x0, int y0, int x1, int y1) {
    Colour c;
    double n = 0;
    for (int y = y0; y < y1 && y < shot.height; ++y)
        for (int x = x0; x < x1 && x < shot.width; ++x) {
            const unsigned p = shot.At(x, y);
            c.r += (p >> 16) & 0xFF;
            c.g += (p >> 8) & 0xFF;
            c.b += p & 0xFF;
            ++n;
        }
    if (n > 0) c = Colour{c.r / n, c.g / n, c.b / n};
    return c;
}

bool Near(const Colour& a, const Colour& b, double tolerance = 12) {
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance &&
           std::fabs(a.b - b.b) <= tolerance;
}

std::string Describe(const Colour& c) {
    char text[64];
    std::snprintf(text, sizeof text, "(%.0f, %.0f, %.0f)", c.r, c.g, c.b);
    return text;
}

// The top-left corner of the frame: no button, stand picture, mascot or
// message window covers it.
constexpr int kCornerX0 = 0, kCornerY0 = 0, kCornerX1 = 120, kCornerY1 = 100;

// The corner of the client area, which starts `top` rows down the window
// (under the menu bar).
Colour Corner(const std::string& window, int top) {
    return ScreenMean(Desktop_Capture(window), kCornerX0, kCornerY0 + top, kCornerX1, kCornerY1 + top);
}

class SampleGameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
        ASSERT_TRUE(std::filesystem::exists(BuildDir() + "/game00.dat")) << "the sample game is not built";
        // A server of its own: the windows of tests running beside this one
        // take no click, pointer or focus meant for the game.
        display = std::make_unique<OwnDisplay>("1280x1024x24");
        ASSERT_TRUE(display->Up()) << "no Xvfb of the test's own";
    }
    void TearDown() override { display.reset(); }

    // Where the client area starts in the game window (under the menu bar,
    // which comes once the game has its device).
    int Top(const std::string& window) {
        if (top_ <= 0) top_ = GameHome::ClientTop(window);
        return std::max(0, top_);
    }

    // True once the window's corner shows the picture's corner.
    bool Shows(const std::string& window, const std::string& picture, std::chrono::milliseconds timeout) {
        const Colour want = PictureMean(picture, kCornerX0, kCornerY0, kCornerX1, kCornerY1);
        Colour seen;
        const bool ok = WaitUntil(
            [&] {
                seen = Corner(window, Top(window));
                return Near(seen, want);
            },
            timeout);
        if (!ok)
            ADD_FAILURE() << picture << ": want " << Describe(want) << ", the window shows "
                          << Describe(seen);
        return ok;
    }

    // Return (held, so that a polled frame sees it) until the picture shows:
    // it decides the first row of a list that may not be up yet.
    bool ReturnUntilShows(const std::string& window, const std::string& picture) {
        const Colour want = PictureMean(picture, kCornerX0, kCornerY0, kCornerX1, kCornerY1);
        const bool ok = WaitUntil(
            [&] {
                Desktop_HoldKey(window, "Return");
                return WaitUntil([&] { return Near(Corner(window, Top(window)), want); }, 5s);
            },
            90s);
        if (!ok) ADD_FAILURE() << picture << " does not show";
        return ok;
    }

    // Clicks "读取进度" on the title screen until the slot list covers the
    // title's picture above the buttons.
    bool OpenTitleLoadMenu(const std::string& window) {
        const Colour aboveButtons = PictureMean("bmp\\title\\titlebg.png", 300, 150, 500, 250);
        const int top = Top(window);
        return WaitUntil(
            [&] {
                Desktop_ClickAt(window, 400, 388 + top);
                return WaitUntil(
                    [&] {
                        return !Near(ScreenMean(Desktop_Capture(window), 300, 150 + top, 500, 250 + top),
                                     aboveButtons);
                    },
                    5s);
            },
            60s);
    }

    // The game's pop-up menus that were not there before, left to right
    // (the toolkit's own off-screen helper windows left out).
    static std::vector<std::string> Popups(const ProcessRunner& game,
                                           const std::vector<std::string>& before) {
        std::vector<std::pair<int, std::string>> found;
        for (const std::string& w : Desktop_WindowsNamed(".*", game.Pid())) {
            if (std::find(before.begin(), before.end(), w) != before.end()) continue;
            const Desktop_Rect r = Desktop_WindowRect(w);
            if (r.known && r.x >= 0 && r.width > 20) found.emplace_back(r.x, w);
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> out;
        for (const auto& f : found)
            out.push_back(f.second);
        return out;
    }

    // Clicks File on the menu bar and its row `row` (rows are 26 pixels: 0
    // load, 1 save, 2 back to the title); with `firstSlot`, then the first
    // slot of the list that opens. Each step is tried again until the next
    // menu shows, and the last until `done`.
    bool MenuFile(const ProcessRunner& game, const std::string& window, int row, bool firstSlot,
                  const std::function<bool()>& done) {
        const std::vector<std::string> start = Desktop_WindowsNamed(".*", game.Pid());
        const auto popup = [&](size_t n) {
            const std::vector<std::string> p = Popups(game, start);
            return p.size() > n ? p[n] : std::string();
        };
        const bool file = WaitUntil(
            [&] {
                if (!popup(0).empty()) return true;
                Desktop_ClickAt(window, 20, Top(window) / 2);
                return WaitUntil([&] { return !popup(0).empty(); }, 3s);
            },
            60s);
        if (!file) return false;
        std::this_thread::sleep_for(500ms);
        if (firstSlot) {
            const bool slots = WaitUntil(
                [&] {
                    if (const std::string file = popup(0); !file.empty())
                        Desktop_ClickAt(file, 40, 16 + 26 * row);
                    return WaitUntil([&] { return !popup(1).empty(); }, 3s);
                },
                30s);
            if (!slots) return false;
            std::this_thread::sleep_for(500ms);
        }
        return WaitUntil(
            [&] {
                // Clicked once, the menus close; a lost click leaves them open.
                const std::string last = popup(firstSlot ? 1 : 0);
                if (!last.empty())
                    Desktop_ClickAt(last, firstSlot ? 100 : 40, firstSlot ? 16 : 16 + 26 * row);
                return WaitUntil(done, 5s);
            },
            30s);
    }

    std::string SaveFolder() const { return std::filesystem::path(home.LogPath()).parent_path() / "save"; }

    std::unique_ptr<OwnDisplay> display;
    GameHome home;
    int top_ = -1;
};

TEST_F(SampleGameTest, NewGameChoiceSaveTitleAndLoadResumeAtTheSavePoint) {
    ProcessRunner game;
    ASSERT_TRUE(home.StartGame(game)) << ReadFileText(home.StderrPath(0));
    const std::string window = home.GameWindow(game);

    // The opening movie, then the title screen with its four buttons.
    ASSERT_TRUE(Shows(window, "bmp\\title\\titlebg.png", 180s)) << home.Log();
    const int top = Top(window);
    const Colour button = ScreenMean(Desktop_Capture(window), 300, 306 + top, 500, 342 + top);
    const Colour buttonPicture = PictureMean("bmp\\title\\buttons.png", 20, 6, 220, 42);
    EXPECT_TRUE(Near(button, buttonPicture, 40)) << Describe(button) << " " << Describe(buttonPicture);

    // "开始游戏": the harbour fades in and the story begins.
    const Colour harbour = PictureMean("bmp\\visual\\harbor.png", kCornerX0, kCornerY0, kCornerX1, kCornerY1);
    ASSERT_TRUE(WaitUntil(
        [&] {
            Desktop_ClickAt(window, 400, 324 + top);
            return WaitUntil([&] { return Near(Corner(window, top), harbour); }, 10s);
        },
        90s))
        << home.Log();

    // Three pages (a key that comes during a fade is no click, so press
    // until it is done), then the save point writes the automatic slot and
    // the choice comes up: its first item, the market, is decided by Return.
    ASSERT_TRUE(WaitUntil(
        [&] {
            Desktop_HoldKey(window, "Return");
            return WaitUntil([&] { return std::filesystem::exists(SaveFolder() + "/save20.dat"); }, 2500ms);
        },
        120s))
        << home.Log();
    ASSERT_TRUE(ReturnUntilShows(window, "bmp\\visual\\market.png")) << home.Log();

    // File > Save > the first slot keeps the save point's state.
    ASSERT_TRUE(
        MenuFile(game, window, 1, true, [&] { return !Desktop_WindowsNamed("报告", game.Pid()).empty(); }));
    const std::string saved = Desktop_WaitForWindowNamed("报告", 30s, game.Pid());
    ASSERT_FALSE(saved.empty()) << home.Log(); // "游戏数据已经保存。"
    ASSERT_TRUE(Desktop_Key(saved, "Return"));
    ASSERT_TRUE(WaitUntil([&] { return Desktop_WindowsNamed("报告", game.Pid()).empty(); }, 30s));
    EXPECT_GT(std::filesystem::file_size(SaveFolder() + "/save00.dat"), 112u);

    // File > back to the title asks first.
    ASSERT_TRUE(
        MenuFile(game, window, 2, false, [&] { return !Desktop_WindowsNamed("确认", game.Pid()).empty(); }));
    const std::string box = Desktop_WaitForWindowNamed("确认", 30s, game.Pid());
    ASSERT_FALSE(box.empty());
    ASSERT_TRUE(Desktop_Key(box, "alt+y"));
    ASSERT_TRUE(Shows(window, "bmp\\title\\titlebg.png", 60s)) << home.Log();

    // "读取进度" opens the slot list; Return loads the first slot, and the
    // harbour comes back at the save point.
    ASSERT_TRUE(OpenTitleLoadMenu(window)) << home.Log();
    ASSERT_TRUE(ReturnUntilShows(window, "bmp\\visual\\harbor.png")) << home.Log();

    // Nothing went wrong on the way.
    const std::string log = home.Log();
    for (const char* word : {"error", "Error", "ERROR"})
        EXPECT_EQ(log.find(word), std::string::npos) << log;
    game.Signal(SIGKILL);
    game.Wait(30s);
}

TEST_F(SampleGameTest, ASaveOfARemovedSceneIsRefusedAndTheTitleStays) {
    // Slot 0 resumes in a scene this install does not have.
    const std::vector<uint8_t> state =
        Fixture::StateBlock(std::vector<int32_t>(40, 0), 32, {"script\\scene9.scr"});
    Fixture::SaveFileSpec spec;
    spec.title = "gone";
    spec.data = Fixture::SaveData(state, {9});
    std::filesystem::create_directories(SaveFolder());
    {
        std::ofstream out(SaveFolder() + "/save00.dat", std::ios::binary);
        const std::string bytes = Fixture::SaveFileBytes(spec);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    ProcessRunner game;
    ASSERT_TRUE(home.StartGame(game)) << ReadFileText(home.StderrPath(0));
    const std::string window = home.GameWindow(game);
    ASSERT_TRUE(Shows(window, "bmp\\title\\titlebg.png", 180s)) << home.Log();

    // "读取进度", then Return on the first slot: the player is told, and the
    // title screen is still there to play on.
    ASSERT_TRUE(OpenTitleLoadMenu(window)) << home.Log();
    std::string box;
    ASSERT_TRUE(WaitUntil(
        [&] {
            Desktop_HoldKey(window, "Return");
            box = Desktop_WaitForWindowNamed("警告！", 5s, game.Pid());
            return !box.empty();
        },
        90s))
        << home.Log();
    ASSERT_TRUE(Desktop_Key(box, "Return"));
    ASSERT_TRUE(WaitUntil([&] { return Desktop_WindowsNamed("警告！", game.Pid()).empty(); }, 30s));
    EXPECT_TRUE(Shows(window, "bmp\\title\\titlebg.png", 60s)) << home.Log();
    EXPECT_TRUE(game.Running());
    const std::string log = home.Log();
    EXPECT_NE(
        log.find("saveload:LoadGameData: error. script not loadable. slot(0) \"script\\scene9.scr\"\r\n"),
        std::string::npos)
        << log;
    game.Signal(SIGKILL);
    game.Wait(30s);
}

// RMS of the last 32,768 signed 16-bit samples the disk driver wrote (well
// under a second at any of the mixer's rates).
double TailLoudness(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t samples = bytes.size() / 2;
    const size_t wanted = std::min<size_t>(samples, 32768);
    double sum = 0;
    for (size_t i = samples - wanted; i < samples; ++i) {
        int16_t value = 0;
        std::memcpy(&value, bytes.data() + i * 2, 2);
        sum += static_cast<double>(value) * value;
    }
    return wanted ? std::sqrt(sum / static_cast<double>(wanted)) : 0;
}

TEST_F(SampleGameTest, TheOpeningMoviePlaysToItsEndAndTheTitleThemeIsMixed) {
    const std::string audio = std::filesystem::path(home.LogPath()).parent_path().parent_path() / "mixed.raw";
    std::map<std::string, std::string> env = home.Env();
    env["SDL_AUDIODRIVER"] = "disk";
    env["SDL_DISKAUDIOFILE"] = audio;
    // The game's own start-up, with the audio written to the file.
    ProcessRunner game;
    ASSERT_TRUE(game.Start(BuildDir() + "/quorin", {}, env, home.StderrPath(0)));
    const std::string dialog = Desktop_WaitForWindowNamed("Ver\\.1\\.10", 180s, game.Pid());
    ASSERT_FALSE(dialog.empty());
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (!Desktop_WindowsNamed("Ver\\.1\\.10", game.Pid()).empty()) Desktop_Key(dialog, "Return");
            return WaitUntil([&] { return !home.GameWindow(game).empty(); }, 5s);
        },
        180s));
    const std::string window = home.GameWindow(game);

    // The movie shows first: neither black nor the title.
    const Colour title = PictureMean("bmp\\title\\titlebg.png", kCornerX0, kCornerY0, kCornerX1, kCornerY1);
    bool movieSeen = false, titleSeen = false;
    WaitUntil(
        [&] {
            const Colour c = Corner(window, Top(window));
            titleSeen = Near(c, title);
            movieSeen = c.r + c.g + c.b > 30 && !titleSeen;
            return movieSeen || titleSeen;
        },
        120s);
    EXPECT_TRUE(movieSeen);
    // The script goes on only when the movie has ended: the title follows.
    ASSERT_TRUE(Shows(window, "bmp\\title\\titlebg.png", 120s)) << home.Log();

    // The title theme: the last second the driver wrote is not silence.
    std::this_thread::sleep_for(3s);
    EXPECT_GT(TailLoudness(audio), 200.0) << home.Log();
    game.Signal(SIGKILL);
    game.Wait(30s);
}

} // namespace
