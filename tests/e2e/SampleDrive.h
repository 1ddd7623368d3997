// Drives the sample game as a player would, for the end-to-end tests that
// start `quorin` on it: the pack's pictures as the screen shows them, the
// title's buttons and menus, the way from a new game through the harbour's
// choice and the market into the battle on the road, and a party turn in
// that battle played by keyboard, seen through the status window, the
// command menu and the faces of the units under the cursor. Each key and
// click is given once, in the state of the game that takes it, and what it
// does is waited for: one that the game loses fails the case.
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
#include <iterator>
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

// The units' figures over the field (below the status window, left of the
// turn list): the positions of their skin's pixels. The camera holds the
// cursor's cell in the middle, so they move on the screen as the cursor does.
inline std::vector<int> FigureMask(const Desktop_Image& shot, int top) {
    std::vector<int> at;
    for (int y = 110 + top; y < 600 + top && y < shot.height; ++y)
        for (int x = 0; x < 700 && x < shot.width; ++x) {
            const Rgb c = RgbAt(shot, x, y);
            if (c.r >= 170 && c.g >= 120 && c.g <= 210 && c.b <= 180 && c.r - c.b >= 40 && c.r - c.g >= 15)
                at.push_back(y * shot.width + x);
        }
    return at;
}
// Positions in one sorted list and not in the other.
inline size_t MaskChange(const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<int> apart;
    std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(apart));
    return apart.size();
}

// The message window's text at the bottom: white glyphs whose shadow falls a
// pixel down and to the right (the face at its left and the mascot at its
// right left out). The positions of those pixels.
inline std::vector<int> TextPixels(const Desktop_Image& shot, int top) {
    std::vector<int> at;
    for (int y = 400 + top; y < 598 + top && y + 1 < shot.height; ++y)
        for (int x = 130; x < 700 && x + 1 < shot.width; ++x) {
            if (shot.At(x, y) != 0xFFFFFF) continue;
            const Rgb shadow = RgbAt(shot, x + 1, y + 1);
            if (shadow.r + shadow.g + shadow.b <= 120) at.push_back(y * shot.width + x);
        }
    return at;
}
// Of a line's text pixels, how many a capture still shows.
inline size_t TextKept(const std::vector<int>& text, const Desktop_Image& shot) {
    size_t kept = 0;
    for (int at : text)
        kept +=
            static_cast<size_t>(at) < shot.pixels.size() && shot.pixels[static_cast<size_t>(at)] == 0xFFFFFF;
    return kept;
}
inline constexpr size_t kTextSeen = 40;

// A line of the story waits for a click: its mascot shows, and its text.
// (The mascot stays through the pictures' crossfade after a click, while the
// window shows no text and the game takes no click.)
inline bool LineWaits(const Desktop_Image& shot, int top) {
    return MascotShows(shot, top) && TextPixels(shot, top).size() >= kTextSeen;
}

// A window of the game's own stands in the rectangle of the client area: a
// column and a row of its frame's colour (an effect's pictures, which may
// hold a few pixels of it, draw no straight line of it).
inline bool FramedWindow(const Desktop_Image& shot, int top, int x0, int y0, int x1, int y1) {
    bool column = false, row = false;
    for (int x = std::max(0, x0); x < x1 && x < shot.width && !column; ++x)
        column = FramePixels(shot, top, x, y0, x + 1, y1) >= 30;
    for (int y = std::max(0, y0); y < y1 && !row; ++y)
        row = FramePixels(shot, top, x0, y, x1, y + 1) >= 60;
    return column && row;
}

// A choice or a notice waits for Return: a window of the game's own below
// the top band (where the battle's captions stand, which close by
// themselves), with no status window and no turn list (the battle's menus).
// The mascot may stay from the line before.
inline bool WindowWaits(const Desktop_Image& shot, int top) {
    return !StatusShows(shot, top) && !TurnListShows(shot, top) && FramedWindow(shot, top, 0, 150, 800, 600);
}

// The aiming cursor's look over the field: out of the skill's reach it is
// pale yellow and crossed, over whatever ground; in reach it glows pink and
// white, never yellow. Their pixels.
inline int OutOfReachPixels(const Desktop_Image& shot, int top) {
    return CountPixels(shot, top, 0, 110, 700, 600,
                       [](Rgb c) { return c.r == 0xFF && c.g >= 0xF0 && c.b + 0x18 <= c.g; });
}
inline int InReachPixels(const Desktop_Image& shot, int top) {
    return CountPixels(shot, top, 0, 110, 700, 600,
                       [](Rgb c) { return c.r >= 0xE8 && c.g >= 0xD8 && c.b >= 0xE8; });
}

// The four arrows round the unit that ask for its facing after a move.
inline bool FacingAsked(const Desktop_Image& shot, int top) {
    return CountPixels(shot, top, 0, 110, 700, 600,
                       [](Rgb c) { return c.r >= 0x70 && c.r <= 0x88 && c.g >= 0xF0 && c.b >= 0xF0; }) > 1000;
}

// The highlighted row of the battle's menus and lists, deep blue: the mean
// height of its pixels in the client area, -1 without one.
inline double HighlightY(const Desktop_Image& shot, int top) {
    double sum = 0;
    int n = 0;
    for (int y = top; y < 600 + top && y < shot.height; ++y)
        for (int x = 0; x < 800 && x < shot.width; ++x) {
            const Rgb c = RgbAt(shot, x, y);
            if (c.b >= 0xC0 && c.r <= 0x40 && c.g <= 0x50) {
                sum += y - top;
                ++n;
            }
        }
    return n >= 40 ? sum / n : -1;
}

// The box round the frames of the battle's menus and lists (the status
// window's corner left out); empty without one.
struct FrameBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int Width() const { return x1 - x0; }
};
inline FrameBox MenuFrames(const Desktop_Image& shot, int top) {
    FrameBox box{800, 600, 0, 0};
    for (int y = top; y < 600 + top && y < shot.height; ++y)
        for (int x = 0; x < 800 && x < shot.width; ++x) {
            if (shot.At(x, y) != kFrameColour || (x < 200 && y - top < 90)) continue;
            box.x0 = std::min(box.x0, x);
            box.y0 = std::min(box.y0, y - top);
            box.x1 = std::max(box.x1, x + 1);
            box.y1 = std::max(box.y1, y - top + 1);
        }
    return box.x1 > box.x0 ? box : FrameBox{};
}

// The box round the frame of a notice or a choice (below the captions).
inline FrameBox NoticeBox(const Desktop_Image& shot, int top) {
    FrameBox box{800, 600, 0, 0};
    for (int y = 150; y < 600 && y + top < shot.height; ++y)
        for (int x = 0; x < 800 && x < shot.width; ++x)
            if (shot.At(x, y + top) == kFrameColour) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x + 1);
                box.y1 = std::max(box.y1, y + 1);
            }
    return box.x1 > box.x0 ? box : FrameBox{};
}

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

    // ---- One key or click per action.
    //
    // Each is given once the game is in the state that takes it (`takes`,
    // waited for up to `wait`), and what it does (`did`) is then waited for a
    // generous minute. Neither is given again: one that the game loses fails
    // the case, with `what` it was for and a snapshot (SAMPLEDRIVE_SHOTS).
    bool PressOnce(const std::string& window, const std::string& key, const std::string& what,
                   const std::function<bool()>& takes, const std::function<bool()>& did,
                   std::chrono::milliseconds wait = 120s) {
        return GiveOnce(window, key, what, takes, did, wait, [&] { return Desktop_HoldKey(window, key); });
    }
    // A click at a point of the window's client area.
    bool ClickOnce(const std::string& window, int x, int y, const std::string& what,
                   const std::function<bool()>& takes, const std::function<bool()>& did,
                   std::chrono::milliseconds wait = 120s) {
        return GiveOnce(window, "click", what, takes, did, wait, [&] {
            Desktop_ClickAt(window, x, y);
            return true;
        });
    }
    bool GiveOnce(const std::string& window, const std::string& input, const std::string& what,
                  const std::function<bool()>& takes, const std::function<bool()>& did,
                  std::chrono::milliseconds wait, const std::function<bool()>& give) {
        if (takes && !WaitUntil(takes, wait)) {
            Snap(window, "unready");
            ADD_FAILURE() << what << ": the game never came to the state that takes " << input;
            return false;
        }
        Snap(window, "at-" + input);
        if (!give()) {
            ADD_FAILURE() << what << ": the window never had the keyboard for " << input;
            return false;
        }
        if (!WaitUntil(did, 60s)) {
            Snap(window, "lost");
            ADD_FAILURE() << what << ": " << input
                          << " was lost: given once, in the state that takes it, it did nothing";
            return false;
        }
        Snap(window, input);
        return true;
    }

    // `state` has held for a frame of the game's at least: it holds in a
    // capture and in a later one that shows a frame drawn since (the picture
    // changed), or, where nothing on the screen moves, for two seconds. The
    // game takes no key in the frame that opened a window or a mode of the
    // battle's input: a key down then is taken for one held over from before.
    std::function<bool()> Settled(const std::string& window,
                                  const std::function<bool(const Desktop_Image&)>& state) {
        auto first = std::make_shared<Desktop_Image>();
        auto since = std::make_shared<std::chrono::steady_clock::time_point>();
        return [this, window, state, first, since] {
            Desktop_Image shot = Desktop_Capture(window);
            if (!state(shot)) {
                first->pixels.clear();
                return false;
            }
            const auto now = std::chrono::steady_clock::now();
            if (first->pixels.empty()) {
                *first = std::move(shot);
                *since = now;
                return false;
            }
            return shot.pixels != first->pixels || now - *since >= 2s;
        };
    }
    // True once `up` has held for the time: a menu of the toolkit's takes a
    // click on its rows from half a second after it opened (an earlier
    // release is taken for the end of the press that opened it).
    static std::function<bool()> UpFor(const std::function<bool()>& up, std::chrono::milliseconds time) {
        auto since = std::make_shared<std::chrono::steady_clock::time_point>();
        return [up, time, since] {
            if (!up()) {
                *since = {};
                return false;
            }
            const auto now = std::chrono::steady_clock::now();
            if (*since == std::chrono::steady_clock::time_point{}) *since = now;
            return now - *since >= time;
        };
    }

    // ---- The story.

    // Return on the line of the story that waits for it (its mascot and its
    // text show): the line's text goes, for the next line's or none.
    bool NextLine(const std::string& window, const std::string& what) {
        const int top = Top(window);
        std::vector<int> text;
        const bool ok = PressOnce(window, "Return", what,
                                  Settled(window,
                                          [&](const Desktop_Image& shot) {
                                              if (!LineWaits(shot, top)) return false;
                                              text = TextPixels(shot, top);
                                              return true;
                                          }),
                                  [&] { return TextKept(text, Desktop_Capture(window)) * 2 < text.size(); });
        if (ok) Say(what);
        return ok;
    }
    // Return on the choice or the notice that waits for it, until `did`.
    bool AnswerWindow(const std::string& window, const std::string& what, const std::function<bool()>& did) {
        const int top = Top(window);
        const bool ok = PressOnce(
            window, "Return", what,
            Settled(window, [&](const Desktop_Image& shot) { return WindowWaits(shot, top); }), did);
        if (ok) Say(what);
        return ok;
    }

    // The same on a notice, which Return closes: the window that waited is
    // gone (another may follow it).
    bool AnswerNotice(const std::string& window, const std::string& what) {
        const int top = Top(window);
        FrameBox box;
        const auto same = [&](const FrameBox& now) {
            return now.x0 == box.x0 && now.y0 == box.y0 && now.x1 == box.x1 && now.y1 == box.y1;
        };
        const bool ok = PressOnce(window, "Return", what,
                                  Settled(window,
                                          [&](const Desktop_Image& shot) {
                                              box = NoticeBox(shot, top);
                                              return WindowWaits(shot, top);
                                          }),
                                  [&] { return !same(NoticeBox(Desktop_Capture(window), top)); });
        if (ok) Say(what);
        return ok;
    }

    // "读取进度" on the title screen (which takes clicks once its picture
    // shows): the slot list covers the title's picture above the buttons.
    bool OpenTitleLoadMenu(const std::string& window) {
        const int top = Top(window);
        const Colour title =
            PictureMean("bmp\\title\\titlebg.png", kCornerX0, kCornerY0, kCornerX1, kCornerY1);
        const auto listUp = [&] { return TitleListUp(Desktop_Capture(window), top); };
        return ClickOnce(
            window, 400, 388 + top, "读取进度 on the title",
            [&] { return Near(Corner(window, top), title) && !listUp(); }, listUp);
    }
    static bool TitleListUp(const Desktop_Image& shot, int top) {
        static const Colour aboveButtons = PictureMean("bmp\\title\\titlebg.png", 300, 150, 500, 250);
        return !Near(ScreenMean(shot, 300, 150 + top, 500, 250 + top), aboveButtons);
    }
    // Return on the title's slot list, once it is up, decides its first row
    // (slot 0), until `loaded`.
    bool LoadTheFirstSlot(const std::string& window, const std::function<bool()>& loaded) {
        const int top = Top(window);
        return PressOnce(window, "Return", "Return on the title's slot list",
                         Settled(window, [&](const Desktop_Image& shot) { return TitleListUp(shot, top); }),
                         loaded);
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
    // slot of the list that opens, until `done`.
    bool MenuFile(const ProcessRunner& game, const std::string& window, int row, bool firstSlot,
                  const std::function<bool()>& done) {
        const std::vector<std::string> start = Desktop_WindowsNamed(".*", game.Pid());
        std::vector<std::string> shown;
        const auto popup = [&](size_t n) {
            shown = Popups(game, start);
            return shown.size() > n ? shown[n] : std::string();
        };
        if (!ClickOnce(
                window, 20, Top(window) / 2, "File on the menu bar",
                [&] { return Desktop_FocusedWindow() == window; },
                [&] { return !popup(0).empty() && Desktop_KeyboardGrabbed(); }))
            return false;
        const auto rowDone = [&] { return firstSlot ? !popup(1).empty() : done(); };
        if (!ClickOnce(popup(0), 40, 16 + 26 * row, "a row of the File menu",
                       UpFor([&] { return !popup(0).empty(); }, 700ms), rowDone))
            return false;
        return !firstSlot || ClickOnce(popup(1), 100, 16, "the first slot of the File menu's list",
                                       UpFor([&] { return !popup(1).empty(); }, 700ms), done);
    }

    std::string SaveFolder() const { return std::filesystem::path(home.LogPath()).parent_path() / "save"; }

    // From the opening movie to the title screen, then "开始游戏" once its
    // picture shows: the harbour fades in and the story begins. The pointer
    // then leaves the window (the battle's cursor follows it).
    bool NewGame(const std::string& window) {
        if (!Shows(window, "bmp\\title\\titlebg.png", 180s)) return false;
        const int top = Top(window);
        const Colour title =
            PictureMean("bmp\\title\\titlebg.png", kCornerX0, kCornerY0, kCornerX1, kCornerY1);
        const Colour harbour =
            PictureMean("bmp\\visual\\harbor.png", kCornerX0, kCornerY0, kCornerX1, kCornerY1);
        // The title takes the click where the pointer is as it handles it:
        // the pointer stays until the click has been taken.
        if (!ClickOnce(
                window, 400, 324 + top, "开始游戏 on the title",
                [&] { return Near(Corner(window, top), title); },
                [&] { return Near(Corner(window, top), harbour); })) {
            ADD_FAILURE() << "the harbour does not show after a new game";
            return false;
        }
        Desktop_PointerAt(window, 1100, 950);
        Say("the harbour");
        return true;
    }

    // The harbour's three lines; then the save point writes the automatic
    // slot and the choice comes up.
    bool ThroughTheHarbour(const std::string& window) {
        for (const char* line : {"the harbour's first line", "Lirael's line", "Kaden's line"})
            if (!NextLine(window, line)) return false;
        if (!WaitUntil([&] { return std::filesystem::exists(SaveFolder() + "/save20.dat"); }, 60s)) {
            ADD_FAILURE() << "the harbour's save point wrote no automatic slot";
            return false;
        }
        Say("the harbour's save point");
        return true;
    }
    // The same, and the choice's first item, the market, decided by Return.
    bool ToTheMarket(const std::string& window) {
        if (!ThroughTheHarbour(window)) return false;
        const int top = Top(window);
        const Colour market =
            PictureMean("bmp\\visual\\market.png", kCornerX0, kCornerY0, kCornerX1, kCornerY1);
        return AnswerWindow(window, "the market chosen", [&] { return Near(Corner(window, top), market); });
    }

    // From the market on: its three lines and the road's first, then the
    // battle until the first party turn puts the status window up.
    bool IntoTheBattle(const std::string& window) {
        for (const char* line :
             {"the market's first line", "Lirael's line at the market", "the second act's end", "the ambush"})
            if (!NextLine(window, line)) return false;
        Say("the battle");
        return WaitForPartyTurn(window, 180s);
    }

    // Until the status window shows (a party unit's turn, the cursor on it).
    // A line of the story that waits for a click on the way gets Return, as
    // does a notice of the rules layer's (a find).
    bool WaitForPartyTurn(const std::string& window, std::chrono::milliseconds timeout) {
        return WaitForTurnOrPicture(window, timeout, "") == 1;
    }
    // The same, or until the corner shows the picture (the battle is over and
    // the story shows its background): 1 a party turn, 2 the picture, 0 none.
    // `watch` sees every capture taken while the game plays on its own.
    int WaitForTurnOrPicture(const std::string& window, std::chrono::milliseconds timeout,
                             const std::string& picture,
                             const std::function<void(const Desktop_Image&)>& watch = nullptr) {
        const int top = Top(window);
        const Colour want = picture.empty()
                                ? Colour{-1000, -1000, -1000}
                                : PictureMean(picture, kCornerX0, kCornerY0, kCornerX1, kCornerY1);
        const auto end = std::chrono::steady_clock::now() + timeout;
        int state = 0;
        int answered = 0;
        while (state == 0 && std::chrono::steady_clock::now() < end) {
            const Desktop_Image shot = Desktop_Capture(window);
            if (watch) watch(shot);
            if (StatusShows(shot, top)) {
                state = 1;
            } else if (Near(ScreenMean(shot, kCornerX0, kCornerY0 + top, kCornerX1, kCornerY1 + top), want)) {
                state = 2;
            } else if (LineWaits(shot, top)) {
                if (!NextLine(window, "a line of the story in the battle")) break;
                ++answered;
            } else if (WindowWaits(shot, top)) {
                if (!AnswerNotice(window, "a notice in the battle")) break;
                ++answered;
            } else {
                std::this_thread::sleep_for(20ms);
            }
        }
        Say(state == 1 ? "a party turn" : state == 2 ? "the battle's end" : "nothing");
        if (!state) {
            Snap(window, "no-party-turn");
            ADD_FAILURE() << "no party turn" << (picture.empty() ? "" : " and not " + picture) << " ("
                          << answered << " messages answered)";
        }
        return state;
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

    // ---- The battle.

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

    // The party's input takes the board's keys: the turn list is up (it
    // shows only then) and no menu.
    static bool OnTheBoard(const Desktop_Image& shot, int top) {
        return TurnListShows(shot, top) && !MenuShows(shot, top);
    }
    // A menu with its highlighted row takes the menu's keys.
    static bool InAMenu(const Desktop_Image& shot, int top) {
        return TurnListShows(shot, top) && MenuShows(shot, top) && HighlightY(shot, top) >= 0;
    }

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

    // The camera has come to rest: the figures stand on the screen where
    // they stood a frame before (or for two seconds where nothing moves).
    bool CameraAtRest(const std::string& window, std::chrono::milliseconds timeout = 60s) {
        const int top = Top(window);
        Desktop_Image last = Desktop_Capture(window);
        auto since = std::chrono::steady_clock::now();
        return WaitUntil(
            [&] {
                Desktop_Image shot = Desktop_Capture(window);
                const auto now = std::chrono::steady_clock::now();
                if (shot.pixels == last.pixels) return now - since >= 2s;
                // Snow falling past a face changes a few of its pixels.
                const std::vector<int> figures = FigureMask(shot, top);
                const bool still =
                    MaskChange(figures, FigureMask(last, top)) < std::max<size_t>(20, figures.size() / 8);
                last = std::move(shot);
                since = now;
                return still;
            },
            timeout);
    }
    // The same with a unit's figure in the middle of the picture.
    bool CameraOnUnit(const std::string& window) {
        return WaitUntil([&] { return FigurePixels(Desktop_Capture(window), Top(window)) > kFigureSeen; },
                         60s) &&
               CameraAtRest(window) && FigurePixels(Desktop_Capture(window), Top(window)) > kFigureSeen;
    }

    // Tab takes the cursor (the board's or the aiming one) to the next unit
    // of the turn list: the status window shows another face. Its race, 0
    // when the Tab was lost (a failure); its HP bar in `bar`.
    int TabOnce(const std::string& window, const std::string& what, int* bar = nullptr) {
        const int top = Top(window);
        int from = 0, race = 0;
        const bool ok = PressOnce(window, "Tab", what,
                                  Settled(window,
                                          [&](const Desktop_Image& shot) {
                                              from = FaceShown(shot, top);
                                              return OnTheBoard(shot, top);
                                          }),
                                  [&] {
                                      const Desktop_Image shot = Desktop_Capture(window);
                                      race = FaceShown(shot, top);
                                      if (bar) *bar = HpBar(shot, top);
                                      return race != 0 && race != from;
                                  });
        return ok ? race : 0;
    }

    // An arrow takes the board's cursor a cell along: the figures move on
    // the screen as the camera follows it.
    bool MoveCursor(const std::string& window, const std::string& key, const std::string& what) {
        const int top = Top(window);
        std::vector<int> before;
        return PressOnce(
            window, key, what,
            [&] {
                if (!CameraAtRest(window)) return false;
                const Desktop_Image shot = Desktop_Capture(window);
                before = FigureMask(shot, top);
                return OnTheBoard(shot, top);
            },
            [&] { return MaskChange(FigureMask(Desktop_Capture(window), top), before) > 300; });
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
            if (!(last = TabOnce(window, "Tab from the acting unit", &bar))) return false;
            record(last, bar);
        }
        for (int presses = 0; presses < 8 && last != acting; ++presses) {
            if (!(last = TabOnce(window, "Tab along the turn list", &bar))) return false;
            record(last, bar);
        }
        return last == acting;
    }

    // The arrows take the cursor off the acting unit to a neighbouring cell
    // with no unit on it (none shows in the status window), where the most
    // figure pixels seen are kept once the camera rests there, and Tab brings
    // it back.
    bool LookAtAnEmptyCell(const std::string& window, int acting, int* emptyCellFigure) {
        const int top = Top(window);
        for (const char* key : {"Left", "Down", "Right", "Up"}) {
            if (!PressOnce(window, key, std::string("the arrow ") + key + " off the acting unit",
                           Settled(window,
                                   [&](const Desktop_Image& shot) {
                                       return OnTheBoard(shot, top) && FaceShown(shot, top) == acting;
                                   }),
                           [&] { return FaceShown(Desktop_Capture(window), top) != acting; }))
                return false;
            const bool empty = FaceNow(window) == 0;
            if (empty && CameraAtRest(window))
                *emptyCellFigure = std::max(*emptyCellFigure, FigurePixels(Desktop_Capture(window), top));
            if (!TabToActing(window, acting, nullptr)) return false;
            if (empty) return true;
        }
        return true;
    }

    // Down moves a menu's or a list's highlight to its next row.
    bool MenuDown(const std::string& window, const std::string& what) {
        const int top = Top(window);
        double from = -1;
        return PressOnce(window, "Down", what,
                         Settled(window,
                                 [&](const Desktop_Image& shot) {
                                     from = HighlightY(shot, top);
                                     return InAMenu(shot, top);
                                 }),
                         [&] { return HighlightY(Desktop_Capture(window), top) > from + 5; });
    }
    // The highlight stands on the last row of the menus' frames.
    static bool OnTheLastRow(const Desktop_Image& shot, int top) {
        const double y = HighlightY(shot, top);
        return y >= 0 && MenuFrames(shot, top).y1 - y < 20;
    }

    // Where the aiming cursor stands on a foe (once the camera shows it): 1
    // in the skill's reach, -1 out of it, 0 undecided.
    int Reach(const std::string& window) {
        const int top = Top(window);
        int reach = 0;
        WaitUntil(
            [&] {
                const Desktop_Image shot = Desktop_Capture(window);
                const int out = OutOfReachPixels(shot, top);
                if (out > 1000)
                    reach = -1;
                else if (out < 50 && InReachPixels(shot, top) > 1000)
                    reach = 1;
                return reach != 0;
            },
            60s);
        return reach;
    }

    // From the command menu on its first row: "Action" (its second row)
    // lists the skills; the first (a stroke), then the second (an arrow),
    // has the cursor choose a target, and Tab walks it round the units of
    // the turn list. Return on a foe in the skill's reach (the cursor says
    // so) strikes it and the menu comes back; a skill that reaches none is
    // taken back with Escape. False where a step failed.
    bool StrikeAFoe(const std::string& window, PartyTurn* turn) {
        const int top = Top(window);
        const auto menu = [&] {
            return Settled(window, [&](const Desktop_Image& shot) { return InAMenu(shot, top); });
        };
        const auto board = [&] {
            return Settled(window, [&](const Desktop_Image& shot) { return OnTheBoard(shot, top); });
        };
        const auto skills = [&] { return MenuFrames(Desktop_Capture(window), top).Width() > 150; };
        for (int skill = 0; skill < 2; ++skill) {
            if (!MenuDown(window, "Down to Action") ||
                !PressOnce(window, "Return", "Return on Action", menu(), skills) ||
                (skill == 1 && !MenuDown(window, "Down to the second skill")) ||
                !PressOnce(window, "Return", "Return on a skill (it asks for a target)", menu(),
                           [&] { return !MenuOpen(window); }))
                return false;
            // The status window follows the aiming cursor: who stands there.
            // Round the turn list once, back to the acting unit.
            for (int presses = 0; presses < 6; ++presses) {
                int bar = 0;
                const int race = TabOnce(window, "Tab with the aiming cursor", &bar);
                if (!race) return false;
                if (race == turn->acting) break;
                if (!Foe(race)) continue;
                const int reach = Reach(window);
                if (reach == 0) {
                    ADD_FAILURE() << "the aiming cursor on race " << race << " tells no reach";
                    return false;
                }
                if (reach < 0) continue;
                if (!PressOnce(window, "Return", "Return on a foe in reach", board(),
                               [&] { return MenuOpen(window); }))
                    return false;
                turn->struck = race;
                turn->struckBar = bar;
                return true;
            }
            // Nobody in reach: back to the menu.
            if (!PressOnce(window, "Escape", "Escape with nobody in reach", board(),
                           [&] { return MenuOpen(window); }))
                return false;
        }
        return true;
    }

    // The menu's first row, "Move" (the menu opens, and comes back after a
    // strike, on it), has the cursor choose the cell: `arrows` take it
    // there, Return chooses it, and the four arrows round the unit ask for
    // its facing, which Return keeps as offered: the menu comes back.
    bool MoveBy(const std::string& window, const std::vector<std::string>& arrows) {
        const int top = Top(window);
        if (!StartMove(window)) return false;
        for (const std::string& key : arrows)
            if (!MoveCursor(window, key, "the arrow " + key + " choosing the cell")) return false;
        return ChooseTheCell(window, [&] {
            return PressOnce(
                window, "Return", "Return on the cell",
                Settled(window, [&](const Desktop_Image& shot) { return OnTheBoard(shot, top); }),
                [&] { return FacingAsked(Desktop_Capture(window), top); });
        });
    }
    // Return on the menu's first row, "Move": the menu goes, the cursor
    // chooses the cell.
    bool StartMove(const std::string& window) {
        const int top = Top(window);
        return PressOnce(window, "Return", "Return on Move",
                         Settled(window, [&](const Desktop_Image& shot) { return InAMenu(shot, top); }),
                         [&] { return !MenuOpen(window); });
    }
    // `choose` chooses the cell (it waits for the facing's arrows); Return
    // keeps the facing offered and the menu comes back.
    bool ChooseTheCell(const std::string& window, const std::function<bool()>& choose) {
        const int top = Top(window);
        return choose() &&
               PressOnce(window, "Return", "Return on the facing",
                         Settled(window, [&](const Desktop_Image& shot) { return FacingAsked(shot, top); }),
                         [&] { return MenuOpen(window); });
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
        if (!OpenCommandMenu(window)) return false;
        if (!StrikeAFoe(window, turn)) return false;
        Say("the strike");
        if (!move.empty()) {
            if (!MoveBy(window, move)) return false;
            turn->moved = true;
            Say("the move");
        }
        const bool ended = EndTurnFromMenu(window);
        Say("the turn's end");
        return ended;
    }

    // Return on the acting unit opens its command menu, at the pointer, once
    // the camera rests on the unit (the pointer in the middle of the picture
    // stands on its cell); the pointer then leaves the window, since over a
    // row it would choose that row.
    bool OpenCommandMenu(const std::string& window) {
        const int top = Top(window);
        const int acting = FaceNow(window);
        if (!acting || !CameraOnUnit(window)) {
            Snap(window, "no-acting-unit");
            ADD_FAILURE() << "the cursor and the camera are not on the acting unit (race " << acting << ")";
            return false;
        }
        Desktop_PointerAt(window, kMenuX, kMenuY + top);
        if (!PressOnce(window, "Return", "Return on the acting unit",
                       Settled(window,
                               [&](const Desktop_Image& shot) {
                                   return OnTheBoard(shot, top) && FaceShown(shot, top) == acting;
                               }),
                       [&] { return MenuOpen(window); }))
            return false;
        Desktop_PointerAt(window, 1100, 950);
        return true;
    }
    // The menu's last row, "End", ends the turn: Down to it, and Return.
    bool EndTurnFromMenu(const std::string& window) {
        const int top = Top(window);
        for (int rows = 0; rows < 8; ++rows) {
            const Desktop_Image shot = Desktop_Capture(window);
            if (InAMenu(shot, top) && OnTheLastRow(shot, top)) break;
            if (!MenuDown(window, "Down to End")) return false;
        }
        return PressOnce(
            window, "Return", "Return on End",
            Settled(window,
                    [&](const Desktop_Image& shot) { return InAMenu(shot, top) && OnTheLastRow(shot, top); }),
            [&] { return !MenuOpen(window); });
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
