// Drives the sample game as a player would, for the end-to-end tests that
// start `quorin` on it: the pack's pictures as the screen shows them, the
// title's buttons and menus, and the way from a new game through the
// harbour's choice and the market into the battle on the road.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/data/FileArchive.h"
#include "engine/data/PackFile.h"
#include "platform/d3dx9/image.h"
#include "platform/win32/memory.h"
#include "tests/fixtures/Desktop.h"

using namespace std::chrono_literals;

struct Colour {
    double r = 0, g = 0, b = 0;
};

// A file of the built sample pack, e.g. "bmp\visual\harbor.png".
inline std::string PackedFile(const std::string& relative) {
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
inline Colour PictureMean(const std::string& relative, int x0, int y0, int x1, int y1) {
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

inline Colour ScreenMean(const Desktop_Image& shot, int x0, int y0, int x1, int y1) {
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

inline bool Near(const Colour& a, const Colour& b, double tolerance = 12) {
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance &&
           std::fabs(a.b - b.b) <= tolerance;
}

inline std::string Describe(const Colour& c) {
    char text[64];
    std::snprintf(text, sizeof text, "(%.0f, %.0f, %.0f)", c.r, c.g, c.b);
    return text;
}

// The top-left corner of the frame: no button, stand picture, mascot or
// message window covers it.
inline constexpr int kCornerX0 = 0, kCornerY0 = 0, kCornerX1 = 120, kCornerY1 = 100;

// The corner of the client area, which starts `top` rows down the window
// (under the menu bar).
inline Colour Corner(const std::string& window, int top) {
    return ScreenMean(Desktop_Capture(window), kCornerX0, kCornerY0 + top, kCornerX1, kCornerY1 + top);
}

class SampleDrive : public ::testing::Test {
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

    // From the opening movie to the title screen, then "开始游戏" until the
    // harbour fades in and the story begins.
    bool NewGame(const std::string& window) {
        if (!Shows(window, "bmp\\title\\titlebg.png", 180s)) return false;
        const int top = Top(window);
        const Colour harbour =
            PictureMean("bmp\\visual\\harbor.png", kCornerX0, kCornerY0, kCornerX1, kCornerY1);
        const bool ok = WaitUntil(
            [&] {
                Desktop_ClickAt(window, 400, 324 + top);
                return WaitUntil([&] { return Near(Corner(window, top), harbour); }, 10s);
            },
            90s);
        if (!ok) ADD_FAILURE() << "the harbour does not show after a new game";
        return ok;
    }

    // The harbour's three pages (a key that comes during a fade is no click,
    // so press until it is done), then the save point writes the automatic
    // slot and the choice comes up: its first item, the market, is decided
    // by Return.
    bool ToTheMarket(const std::string& window) {
        const bool saved = WaitUntil(
            [&] {
                Desktop_HoldKey(window, "Return");
                return WaitUntil([&] { return std::filesystem::exists(SaveFolder() + "/save20.dat"); },
                                 2500ms);
            },
            120s);
        if (!saved) {
            ADD_FAILURE() << "the harbour's save point wrote no automatic slot";
            return false;
        }
        return ReturnUntilShows(window, "bmp\\visual\\market.png");
    }

    std::unique_ptr<OwnDisplay> display;
    GameHome home;
    int top_ = -1;
};
