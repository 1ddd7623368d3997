// Drives the sample game as a player would, for the end-to-end tests that
// start `quorin` on it: the pack's pictures as the screen shows them, the
// title's buttons and menus, the way from a new game through the harbour's
// choice and the market into the battle on the road, and a party turn in
// that battle played by keyboard, seen through the status window, the
// command menu and the faces of the units under the cursor.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/data/FileArchive.h"
#include "engine/data/PackFile.h"
#include "platform/d3dx9/image.h"
#include "platform/win32/memory.h"
#include "tests/fixtures/Desktop.h"
#include "tests/fixtures/OwnDisplayTest.h"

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

// A picture of the pack, decoded once (the drive compares the screen with
// the same few pictures while it polls); empty when it cannot be read.
inline const Desktop_Image& PackPicture(const std::string& relative) {
    static std::map<std::string, Desktop_Image> decoded;
    auto known = decoded.find(relative);
    if (known == decoded.end()) {
        Desktop_Image image;
        const std::string file = PackedFile(relative);
        Plat_Image png;
        if (!file.empty() &&
            SUCCEEDED(Plat_DecodeImage(file.data(), static_cast<UINT>(file.size()), &png, nullptr))) {
            image.width = static_cast<int>(png.Width);
            image.height = static_cast<int>(png.Height);
            image.pixels.reserve(static_cast<size_t>(image.width) * image.height);
            for (size_t i = 0; i < static_cast<size_t>(image.width) * image.height; ++i) {
                const BYTE* p = &png.Pixels[i * 4];
                image.pixels.push_back((p[2] << 16) | (p[1] << 8) | p[0]);
            }
        }
        known = decoded.emplace(relative, std::move(image)).first;
    }
    return known->second;
}

// The picture as a capture of the window shows it, which holds it 1:1 at the
// client area's origin on an 800 x 600 screen, `top` rows down.
inline Desktop_Image PictureShot(const std::string& relative, int top = 0) {
    const Desktop_Image& image = PackPicture(relative);
    if (top <= 0 || image.pixels.empty()) return image;
    Desktop_Image shot;
    shot.width = image.width;
    shot.height = image.height + top;
    shot.pixels.assign(static_cast<size_t>(shot.width) * top, 0);
    shot.pixels.insert(shot.pixels.end(), image.pixels.begin(), image.pixels.end());
    return shot;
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

// Mean colour of a rectangle of a picture of the pack.
inline Colour PictureMean(const std::string& relative, int x0, int y0, int x1, int y1) {
    const Desktop_Image& shot = PackPicture(relative);
    if (shot.pixels.empty()) return Colour{-1000, -1000, -1000};
    return ScreenMean(shot, x0, y0, x1, y1);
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

// The colour of a window frame's sides in the battle (the status window, the
// command menu and its lists).
inline constexpr unsigned kFrameColour = 0xC8A860;

// Pixels of the frame colour in a rectangle of the client area.
inline int FramePixels(const Desktop_Image& shot, int top, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = std::max(0, y0 + top); y < y1 + top && y < shot.height; ++y)
        for (int x = std::max(0, x0); x < x1 && x < shot.width; ++x)
            n += shot.At(x, y) == kFrameColour;
    return n;
}

// The battle's unit status window at the top left: the left side of its
// frame runs down the column.
inline bool StatusShows(const Desktop_Image& shot, int top) {
    return FramePixels(shot, top, 5, 10, 6, 70) > 50;
}

// The races of the sample battle's units, party first: Lirael, Kaden, the
// bandit, the archer and the warlord.
inline constexpr int kSampleRaces[] = {1, 2, 7, 8, 9};

// Whose face the status window shows (the race of the sample battle's unit
// with the nearest colours), 0 when it shows none.
inline int FaceShown(const Desktop_Image& shot, int top) {
    if (!StatusShows(shot, top)) return 0;
    // The face's background at its left edge: the skin in its middle is the
    // same on several faces.
    const Colour seen = ScreenMean(shot, 12, 14 + top, 17, 68 + top);
    static const std::vector<Colour> faces = [] {
        std::vector<Colour> out;
        for (int race : kSampleRaces) {
            char name[40];
            std::snprintf(name, sizeof name, "bmp\\BtFace\\face%03d.png", race);
            out.push_back(PictureMean(name, 5, 8, 13, 88));
        }
        return out;
    }();
    int best = 0;
    double bestDistance = 60;
    for (size_t i = 0; i < faces.size(); ++i) {
        const int race = kSampleRaces[i];
        const Colour& face = faces[i];
        const double d = std::fabs(face.r - seen.r) + std::fabs(face.g - seen.g) + std::fabs(face.b - seen.b);
        if (d < bestDistance) {
            bestDistance = d;
            best = race;
        }
    }
    return best;
}

// RMS of the last 32,768 signed 16-bit samples the disk driver wrote (well
// under a second at any of the mixer's rates).
inline double TailLoudness(const std::string& path) {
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

// A pixel of a capture, channel by channel.
struct Rgb {
    int r, g, b;
};
inline Rgb RgbAt(const Desktop_Image& shot, int x, int y) {
    const unsigned p = shot.At(x, y);
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
            static_cast<int>(p & 0xFF)};
}

// Pixels of the client area's rectangle [x0, x1) x [y0, y1), `top` rows
// down in the capture, whose colour is `wanted`.
template <class Wanted>
int CountPixels(const Desktop_Image& shot, int top, int x0, int y0, int x1, int y1, Wanted wanted) {
    int n = 0;
    for (int y = std::max(0, y0 + top); y < y1 + top && y < shot.height; ++y)
        for (int x = std::max(0, x0); x < x1 && x < shot.width; ++x)
            n += wanted(RgbAt(shot, x, y)) ? 1 : 0;
    return n;
}

// The turn list at the right, up while the party chooses: the rims of the
// gauge plates beside its portraits (some 115 pixels each), a gold the
// windows' frames do not have.
inline bool TurnListShows(const Desktop_Image& shot, int top) {
    return CountPixels(shot, top, 712, 0, 800, 300,
                       [](Rgb c) { return c.r == 0xB0 && c.g == 0x90 && c.b == 0x58; }) > 100;
}

// The mascot at the lower right, which a line of the story shows while it
// waits for a click: its purple.
inline bool MascotShows(const Desktop_Image& shot, int top) {
    return CountPixels(shot, top, 700, 520, 800, 600, [](Rgb c) {
               return c.r >= 80 && c.r <= 100 && c.g >= 64 && c.g <= 84 && c.b >= 136 && c.b <= 156;
           }) > 100;
}

// A message of the battle's waits for a click: a line of the story, or a
// framed line of the rules layer's (a gem found) while no status window
// and no turn list is up.
inline bool MessageWaits(const Desktop_Image& shot, int top) {
    if (MascotShows(shot, top)) return true;
    if (StatusShows(shot, top) || TurnListShows(shot, top)) return false;
    return FramePixels(shot, top, 0, 0, 800, 600) > 40;
}

// The filled length of the status window's HP bar (the first bar, under the
// name), in pixels: it shrinks as the unit's HP falls.
inline int HpBar(const Desktop_Image& shot, int top) {
    return CountPixels(shot, top, 70, 38, 190, 39, [](Rgb c) { return c.g > c.r + 25 && c.g > c.b + 25; });
}

// The head of a unit's figure in the middle of the picture, where the camera
// holds the cell under the cursor: its skin, which neither the ground, the
// snow nor the cursor shows. Some 400 pixels with a unit on the cell, none
// without.
inline int FigurePixels(const Desktop_Image& shot, int top) {
    return CountPixels(shot, top, 370, 180, 431, 300, [](Rgb c) {
        return c.r >= 170 && c.g >= 120 && c.g <= 210 && c.b <= 180 && c.r - c.b >= 40 && c.r - c.g >= 15;
    });
}
inline constexpr int kFigureSeen = 200;

class SampleDrive : public OwnDisplayTest {
  protected:
    // With `windowManager`, openbox manages the display.
    explicit SampleDrive(std::string screen = "1280x1024x24", bool windowManager = false)
        : OwnDisplayTest(std::move(screen), windowManager) {}
    void SetUp() override {
        start_ = std::chrono::steady_clock::now();
        OwnDisplayTest::SetUp();
        if (Stopped()) return;
        ASSERT_TRUE(std::filesystem::exists(BuildDir() + "/game00.dat")) << "the sample game is not built";
    }

    // Where the client area starts in the game window (under the menu bar,
    // which comes once the game has its device).
    int Top(const std::string& window) {
        if (top_ <= 0) top_ = GameHome::ClientTop(window);
        return std::max(0, top_);
    }

    // Where a game started with StartMixingTo writes what it mixes.
    std::string MixedAudioPath() const {
        return std::filesystem::path(home.LogPath()).parent_path().parent_path() / "mixed.raw";
    }
    // Starts the game with the audio driver that writes what it mixes to
    // `audio` and accepts its start-up dialog: the game window, empty on
    // failure.
    std::string StartMixingTo(ProcessRunner& game, const std::string& audio) {
        std::map<std::string, std::string> env = home.Env();
        env["SDL_AUDIODRIVER"] = "disk";
        env["SDL_DISKAUDIOFILE"] = audio;
        if (!game.Start(BuildDir() + "/quorin", {}, env, home.StderrPath(0))) return "";
        const std::string dialog = Desktop_WaitForWindowNamed("Ver\\.1\\.10", 180s, game.Pid());
        if (dialog.empty() || !Desktop_Key(dialog, "Return")) return "";
        WaitUntil([&] { return !home.GameWindow(game).empty(); }, 180s);
        return home.GameWindow(game);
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

    // Return until `shown`: it decides the first row of a list that may not
    // be up yet.
    bool ReturnUntil(const std::string& window, const std::function<bool()>& shown) {
        return WaitUntil(
            [&] {
                Desktop_HoldKey(window, "Return");
                Snap(window, "held-return");
                return WaitUntil(shown, 5s);
            },
            90s);
    }
    // The same until the picture shows.
    bool ReturnUntilShows(const std::string& window, const std::string& picture) {
        const Colour want = PictureMean(picture, kCornerX0, kCornerY0, kCornerX1, kCornerY1);
        const bool ok = ReturnUntil(window, [&] { return Near(Corner(window, Top(window)), want); });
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
        Say("the harbour");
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
        Say("the harbour's save point");
        const bool market = ReturnUntilShows(window, "bmp\\visual\\market.png");
        Say("the market");
        return market;
    }

    // From the market on: Return through its pages and the road's first
    // line until the battle takes the screen (no longer the market), then no
    // key until the first party turn puts the status window up; a message of
    // the battle's that waits for a click gets one Return now and then.
    bool IntoTheBattle(const std::string& window) {
        const int top = Top(window);
        const Colour market =
            PictureMean("bmp\\visual\\market.png", kCornerX0, kCornerY0, kCornerX1, kCornerY1);
        const bool left = WaitUntil(
            [&] {
                if (!Near(Corner(window, top), market)) return true;
                Desktop_HoldKey(window, "Return");
                return WaitUntil([&] { return !Near(Corner(window, top), market); }, 2s);
            },
            120s);
        if (!left) {
            ADD_FAILURE() << "the market stays: no battle";
            return false;
        }
        Say("the battle");
        return WaitForPartyTurn(window, 180s);
    }

    // Until the status window shows (a party unit's turn, the cursor on it).
    // A message of the battle's that waits for a click (a line of the story
    // with its mascot, or a framed line of the rules layer's while the turn
    // list is away) gets Return as soon as it stands still; a command menu
    // up with the turn list (one that a Return opened just as the turn
    // began) is closed again. Otherwise Return now and then: on an empty
    // cell it brings the cursor back to a unit.
    bool WaitForPartyTurn(const std::string& window, std::chrono::milliseconds timeout) {
        return WaitForTurnOrPicture(window, timeout, "") == 1;
    }
    // The same, or until the corner shows the picture (the battle is over and
    // the story shows its background): 1 a party turn, 2 the picture, 0 none.
    // `watch` sees every capture taken on the way.
    int WaitForTurnOrPicture(const std::string& window, std::chrono::milliseconds timeout,
                             const std::string& picture,
                             const std::function<void(const Desktop_Image&)>& watch = nullptr) {
        const int top = Top(window);
        const Colour want = picture.empty()
                                ? Colour{-1000, -1000, -1000}
                                : PictureMean(picture, kCornerX0, kCornerY0, kCornerX1, kCornerY1);
        int state = 0;
        // The watcher sees the captures that decide on a message too: one
        // that a Return closes may show in no other.
        const auto capture = [&] {
            Desktop_Image shot = Desktop_Capture(window);
            if (watch) watch(shot);
            return shot;
        };
        const auto look = [&] {
            const Desktop_Image shot = capture();
            if (StatusShows(shot, top))
                state = 1;
            else if (Near(ScreenMean(shot, kCornerX0, kCornerY0 + top, kCornerX1, kCornerY1 + top), want))
                state = 2;
            return state != 0;
        };
        const auto end = std::chrono::steady_clock::now() + timeout;
        auto keyed = std::chrono::steady_clock::now();
        while (!WaitUntil(look, 2s) && std::chrono::steady_clock::now() < end) {
            const auto now = std::chrono::steady_clock::now();
            if (MessageWaits(capture(), top)) {
                // Still there a moment later: a message, not an effect's
                // picture passing by.
                std::this_thread::sleep_for(500ms);
                if (MessageWaits(capture(), top)) {
                    Desktop_HoldKey(window, "Return");
                    keyed = now;
                }
                continue;
            }
            const Desktop_Image shot = capture();
            const bool menuWithTurnList = MenuShows(shot, top) && TurnListShows(shot, top);
            // Longer than the warlord's finisher, whose pictures could pass
            // for a menu.
            if (!menuWithTurnList && now - keyed < 15s) continue;
            keyed = now;
            if (MenuOpen(window)) {
                // The menu closes; the status window comes back once the
                // cursor moves: off the acting unit's cell and back.
                Press(window, "Escape");
                for (const auto& [away, back] : {std::pair{"Right", "Left"}, std::pair{"Left", "Right"}}) {
                    Press(window, away);
                    Press(window, back);
                    if (StatusShows(Desktop_Capture(window), top)) break;
                }
            } else
                Desktop_HoldKey(window, "Return");
        }
        Say(state == 1 ? "a party turn" : state == 2 ? "the battle's end" : "nothing");
        if (!state) {
            Snap(window, "no-party-turn");
            ADD_FAILURE() << "no party turn" << (picture.empty() ? "" : " and not " + picture);
        }
        return state;
    }

    // Until the game has drawn `frames` new frames, or `cap` has passed: in
    // the battle the snow, the units and the cursor move from one frame to
    // the next, so a capture unlike the last is a frame drawn since. It
    // keeps pace with the game, however loaded the machine; where nothing
    // moves (a still background, a battle without its weather) the cap
    // stands in. False at the cap.
    bool FramesPass(const std::string& window, int frames, std::chrono::milliseconds cap) {
        const auto end = std::chrono::steady_clock::now() + cap;
        Desktop_Image last = Desktop_Capture(window);
        for (int seen = 0; seen < frames;) {
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(5ms);
            Desktop_Image now = Desktop_Capture(window);
            if (now.pixels == last.pixels) continue;
            last = std::move(now);
            ++seen;
        }
        return true;
    }

    // A key tapped as a player would, then up to three of the game's frames
    // for it to read the key (down once, however slow the frame in which it
    // was tapped) and show what the key did. Where no frame can be told
    // apart, a second stands in.
    void Press(const std::string& window, const std::string& key) {
        Desktop_HoldKey(window, key);
        FramesPass(window, 3, 1s);
        Snap(window, key);
    }
    // The same on a screen where nothing moves (the camp's, over the
    // market), whose frames cannot be told apart: a moment after the tap.
    void PressOnAStill(const std::string& window, const std::string& key) {
        Desktop_HoldKey(window, key);
        std::this_thread::sleep_for(250ms);
        Snap(window, key);
    }

    // With SAMPLEDRIVE_SHOTS naming a folder, the window's picture there, as
    // a PPM file named after the step (for seeing where a drive went astray).
    void Snap(const std::string& window, const std::string& what) {
        if (const char* dir = std::getenv("SAMPLEDRIVE_SHOTS")) {
            static int n = 0;
            const Desktop_Image shot = Desktop_Capture(window);
            char name[256];
            std::snprintf(name, sizeof name, "%s/k%03d-%s.ppm", dir, n++, what.c_str());
            std::ofstream out(name, std::ios::binary);
            out << "P6\n" << shot.width << " " << shot.height << "\n255\n";
            for (unsigned p : shot.pixels) {
                const char rgb[3] = {static_cast<char>((p >> 16) & 0xFF), static_cast<char>((p >> 8) & 0xFF),
                                     static_cast<char>(p & 0xFF)};
                out.write(rgb, 3);
            }
        }
    }

    // Where the pointer waits while the battle's menus are open: they open at
    // the pointer (and the toolkit moves the pointer along with the
    // keyboard's row). The board's cursor follows the pointer too, so it is
    // the middle of the picture, where the camera holds the cursor's cell:
    // elsewhere a foe come near would take the cursor from the acting unit.
    static constexpr int kMenuX = 400, kMenuY = 300;
    // A command menu or a list beside it shows: frame pixels outside the
    // status window's corner (the turn list has none), and the status window
    // closed. A menu reopened at a list's row may stand at the right edge.
    static bool MenuShows(const Desktop_Image& shot, int top) {
        if (StatusShows(shot, top)) return false;
        return FramePixels(shot, top, 0, 90, 800, 600) + FramePixels(shot, top, 200, 0, 800, 90) > 40;
    }

    bool MenuOpen(const std::string& window) { return MenuShows(Desktop_Capture(window), Top(window)); }

    // What one party turn did.
    struct PartyTurn {
        int acting = 0;             // race of the unit whose turn it was
        std::map<int, int> tabbed;  // races the Tab walk through the turn list showed: their HP bars
        std::map<int, int> figures; // the same races: their figures' pixels on the cursor's cell
        int emptyCellFigure = -1;   // the most such pixels with the cursor on an empty cell
        int struck = 0;             // race of the foe struck, 0 when none was in reach
        int struckBar = 0;          // its HP bar before the strike
        bool moved = false;         // the unit moved after its strike
    };

    static bool Foe(int race) { return race == 7 || race == 8 || race == 9; }

    // The face under the cursor once the status window has followed it: 0
    // when a few more frames show none (an empty cell).
    int FaceNow(const std::string& window, int* bar = nullptr) {
        const int top = Top(window);
        int f = 0;
        Desktop_Image last;
        int frames = 0;
        WaitUntil(
            [&] {
                Desktop_Image shot = Desktop_Capture(window);
                f = FaceShown(shot, top);
                if (bar) *bar = HpBar(shot, top);
                if (shot.pixels != last.pixels) ++frames;
                last = std::move(shot);
                return f != 0 || frames > 2;
            },
            2s);
        return f;
    }

    // Tab walks the turn list from the unit under the cursor (from an empty
    // cell to the list's first, the acting unit): round until the acting
    // unit's face shows again. The races seen on the way.
    // With `figures`, each unit's figure on its cell too, once the camera
    // has come to it.
    bool TabToActing(const std::string& window, int acting, std::map<int, int>* seen,
                     std::map<int, int>* figures = nullptr) {
        const int top = Top(window);
        const auto record = [&](int race, int bar) {
            if (!race) return;
            if (seen) (*seen)[race] = bar;
            if (!figures) return;
            // The camera comes to it within a second of the game's: some 60
            // frames, each told from the last by the snow, however slowly a
            // loaded machine draws them.
            int most = 0, frames = 0;
            Desktop_Image last;
            WaitUntil(
                [&] {
                    Desktop_Image shot = Desktop_Capture(window);
                    most = std::max(most, FigurePixels(shot, top));
                    if (shot.pixels != last.pixels) ++frames;
                    last = std::move(shot);
                    return most > kFigureSeen || frames > 60;
                },
                30s);
            (*figures)[race] = most;
        };
        int bar = 0;
        int last = FaceNow(window, &bar);
        if (last == acting) {
            record(last, bar);
            // A whole round: every unit of the turn list.
            Press(window, "Tab");
            last = FaceNow(window, &bar);
            record(last, bar);
        }
        for (int presses = 0; presses < 10 && last != acting; ++presses) {
            Press(window, "Tab");
            const int f = FaceNow(window, &bar);
            if (f == last) continue; // not taken yet
            record(f, bar);
            last = f;
        }
        return last == acting;
    }

    // The arrows take the cursor off the acting unit to a neighbouring cell
    // with no unit on it (none shows in the status window), where the most
    // figure pixels seen are kept, and Tab brings it back.
    bool LookAtAnEmptyCell(const std::string& window, int acting, int* emptyCellFigure) {
        for (const char* key : {"Left", "Down", "Right", "Up"}) {
            Press(window, key);
            const bool empty = FaceNow(window) == 0;
            if (empty)
                *emptyCellFigure =
                    std::max(*emptyCellFigure, FigurePixels(Desktop_Capture(window), Top(window)));
            if (!TabToActing(window, acting, nullptr)) return false;
            if (empty) return true;
        }
        return true;
    }

    // From the command menu on its first row: "Action" (its second row)
    // lists the skills; the first (a stroke), then the second (an arrow),
    // has the cursor choose a target, and Tab walks it round the units of
    // the turn list. Return on a foe in the skill's reach strikes it and the menu
    // comes back (on a foe out of reach it does nothing); a skill that
    // reaches none is taken back with Escape. False where a step failed.
    bool StrikeAFoe(const std::string& window, PartyTurn* turn) {
        const auto menu = [&] { return MenuOpen(window); };
        for (int skill = 0; skill < 2; ++skill) {
            Press(window, "Down");
            Press(window, "Return"); // the skills beside the menu
            if (skill == 1) Press(window, "Down");
            Press(window, "Return"); // the cursor chooses the target
            if (!WaitUntil([&] { return !menu(); }, 3s)) {
                ADD_FAILURE() << "the skill asks for no target";
                return false;
            }
            // The status window follows the aiming cursor: who stands there.
            // Round the turn list once, back to the acting unit.
            for (int presses = 0; presses < 6; ++presses) {
                Press(window, "Tab");
                int bar = 0;
                const int race = FaceNow(window, &bar);
                if (race == turn->acting) break;
                if (!Foe(race)) continue;
                Press(window, "Return");
                if (WaitUntil(menu, 2s)) {
                    turn->struck = race;
                    turn->struckBar = bar;
                    return true;
                }
            }
            Press(window, "Escape"); // nobody in reach: back to the menu
            if (!WaitUntil(menu, 3s)) {
                ADD_FAILURE() << "Escape does not bring the menu back";
                return false;
            }
        }
        return true;
    }

    // One party turn by keyboard, from the status window on the acting unit:
    // Tab walks the turn list round to it again; Return opens the command
    // menu, where a skill strikes a foe in its reach (StrikeAFoe). With
    // `move`, "Move" and those arrows from the unit's cell then move it. The
    // menu's last row, "End", ends the turn. With `figures`, the Tab walk
    // looks at the units' figures and the arrows at an empty cell's too.
    // False where a step failed.
    bool PlayPartyTurn(const std::string& window, PartyTurn* turn, const std::vector<std::string>& move = {},
                       bool figures = false) {
        turn->acting = FaceNow(window);
        if (turn->acting != 1 && turn->acting != 2) {
            Snap(window, "not-party");
            ADD_FAILURE() << "the turn is of race " << turn->acting << ", not the party's";
            return false;
        }
        if (!TabToActing(window, turn->acting, &turn->tabbed, figures ? &turn->figures : nullptr)) {
            ADD_FAILURE() << "Tab did not come round to the acting unit";
            return false;
        }
        if (figures && !LookAtAnEmptyCell(window, turn->acting, &turn->emptyCellFigure)) {
            ADD_FAILURE() << "Tab did not come back to the acting unit from a neighbouring cell";
            return false;
        }
        Say("the Tab walk");
        const auto menu = [&] { return MenuOpen(window); };
        if (!OpenCommandMenu(window)) return false;
        if (!StrikeAFoe(window, turn)) return false;
        Say("the strike");
        if (!move.empty()) {
            // The menu opens, and comes back after a strike, on its first
            // row, "Move": the cursor chooses the cell.
            Press(window, "Return");
            if (!WaitUntil([&] { return !menu(); }, 3s)) {
                ADD_FAILURE() << "the move asks for no cell";
                return false;
            }
            for (const std::string& key : move)
                Press(window, key);
            Press(window, "Return");
            // A move may ask for the facing too; Return keeps the one offered.
            if (!WaitUntil(menu, 2s)) Press(window, "Return");
            if (!WaitUntil(menu, 3s)) {
                ADD_FAILURE() << "the move does not bring the menu back";
                return false;
            }
            turn->moved = true;
            Say("the move");
        }
        const bool ended = EndTurnFromMenu(window);
        Say("the turn's end");
        return ended;
    }

    // Return on the acting unit opens its command menu, at the pointer.
    bool OpenCommandMenu(const std::string& window) {
        const int top = Top(window);
        Desktop_PointerAt(window, kMenuX, kMenuY + top);
        if (!WaitUntil(
                [&] {
                    Press(window, "Return");
                    return WaitUntil([&] { return MenuOpen(window); }, 2s);
                },
                10s)) {
            ADD_FAILURE() << "no command menu";
            return false;
        }
        // The pointer leaves the window: over a row it would choose that row.
        Desktop_PointerAt(window, 1100, 950);
        return true;
    }
    // The menu's last row, "End", ends the turn.
    bool EndTurnFromMenu(const std::string& window) {
        for (int i = 0; i < 9; ++i)
            Press(window, "Down");
        Press(window, "Return");
        if (!WaitUntil([&] { return !MenuOpen(window); }, 3s)) {
            ADD_FAILURE() << "the menu's last row does not end the turn";
            return false;
        }
        return true;
    }

    // How many times the log holds the text.
    int Count(const std::string& text) const {
        const std::string log = home.Log();
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++n;
        return n;
    }

    // A step of the drive on standard output, with the seconds since the
    // test began: where a slow or failed run spent its time.
    void Say(const std::string& what) const {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        std::printf("[%6.1f s] %s\n", seconds, what.c_str());
        std::fflush(stdout);
    }

    GameHome home;
    int top_ = -1;
    std::chrono::steady_clock::time_point start_;
};

// The game in full screen at the size of a 1920 x 1200 screen, which openbox
// manages or no window manager does; ended by its process id.
class FullScreenDrive : public SampleDrive {
  protected:
    explicit FullScreenDrive(bool windowManager) : SampleDrive("1920x1200x24", windowManager) {}
    void TearDown() override {
        game.Signal(SIGKILL);
        game.Wait(30s);
        SampleDrive::TearDown();
    }
    std::string Err() const { return ReadFileText(home.StderrPath(0)); }

    // A fresh start in full screen at the screen's size.
    bool StartInFullScreen() {
        home.PutMainSettings({"\"Fullscreen\"=dword:00000001", "\"ScreenWidth\"=dword:00000780",
                              "\"ScreenHeight\"=dword:000004b0"});
        if (!home.StartGame(game)) return false;
        window = home.GameWindow(game);
        return !window.empty() && WaitUntil([&] { return Desktop_WindowSize(window) == "1920x1200"; }, 60s);
    }

    ProcessRunner game;
    std::string window;
};
