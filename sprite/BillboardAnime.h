// One named animation of a KGA/KGX file: its script text and the frames that
// text compiles to.
//
// The text names pages to show and what happens on the way. Commands (letters
// in either case; space, tab, CR, LF and comma separate):
//   Sn          milliseconds per page from here on (default 200)
//   P list      a page group: page numbers, "a-b" ranges, "Nn" to repeat or cut
//               the group to n pages, letters A-H (an event on the next page)
//               and "(name)" (a sound on the next page)
//   Mx,y[,z]    move by (x, y, z) per the current group's time
//   Rx,y,z      rotate by degrees (x, y, z) per the current group's time
//   [text]      removed before the commands are read; kept as a string
// A move or rotation runs at its group's rate from that group's first page
// until the group that is open at the next M (R) command, or to the end.
// Errors are logged and end compilation; the frames read before them stay.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/d3dx9/math.h"

enum AnimeEventKind : int32_t {
    ANIME_EVENT_REMOVED = -1, // only during compilation
    ANIME_EVENT_LETTER = 2,   // value: letter index 0-7 (A-H)
    ANIME_EVENT_SOUND = 3,    // value: string-table index of the name, -1 for none
    ANIME_EVENT_MOVE = 6,
    ANIME_EVENT_ROTATE = 7, // vector in radians
};

// Fired when its frame is entered. Moves and rotations spread their vector
// over [start, end] seconds of the animation.
struct AnimeEvent {
    int32_t kind = ANIME_EVENT_LETTER;
    int32_t value = 0;
    double start = 0;
    double end = 0;
    D3DXVECTOR3 vector{0, 0, 0};
};

// One shown page.
struct AnimeFrame {
    int32_t page = -1;      // -1 only for the open slot while compiling
    int32_t duration = 200; // milliseconds
    double start = 0;       // seconds from the animation's start
    double end = 0;
    std::vector<AnimeEvent> events;
};

// The flavour of the file an animation belongs to.
enum AnimeFlavour : int32_t { ANIME_FLAVOUR_KGA = 0, ANIME_FLAVOUR_KGX = 1 };

// Letter index (0-7) to the times in seconds at which the text raises it.
using AnimeEventTable = std::map<int32_t, std::vector<double>>;

// Compilation is bounded: a text whose pages, ranges and repeats would make
// more than this many frames and events together stops with
// "%s too many frames".
constexpr std::size_t ANIME_COMPILE_LIMIT = 1u << 16;

class BillboardAnime {
  public:
    // Compiles the text on the first call (messages start with label, which
    // may be null) and returns the frames.
    const std::vector<AnimeFrame>& Parse(int32_t flavour, const char* label);
    // The number of bracket strings (sound names follow them in the table).
    int32_t StringCount(int32_t flavour);
    // String i of the table, or null outside 0 .. StringCount - 1.
    const char* String(int32_t i, int32_t flavour);
    // Replaces the text with length counted bytes.
    void SetText(const char* text, std::size_t length);

    const std::string& GetName() const { return Name; }
    bool IsCompiled() const { return Compiled; }
    // Seconds; the end of the last frame once compiled.
    double GetDuration() const { return Duration; }
    const AnimeEventTable& GetEventTable() const { return EventTable; }
    // Every string: bracket strings, then sound names.
    const std::vector<std::string>& GetStrings() const { return Strings; }
    const std::vector<AnimeFrame>& GetFrames() const { return Frames; }
    const std::string& GetText() const { return Text; }

  private:
    std::string Name = "(NoName)";
    bool Compiled = false;
    double Duration = 0;
    AnimeEventTable EventTable;
    std::vector<std::string> Strings;
    int32_t BracketCount = 0;
    std::string Text; // counted bytes; std::string keeps a zero byte after them
    std::vector<AnimeFrame> Frames;
};
