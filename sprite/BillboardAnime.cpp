/*
 * Compiles an animation's script text into timed frames once and keeps the result. Parse first
 * moves bracket groups out of the text into the string table, then hands the remaining commands to
 * a Compiler that writes into the object's own frames, letter table and strings. Compiler::Run
 * reads left to right and keeps one open slot at the end of the frames, with page -1, which
 * collects events until its page number arrives. Finish must follow Run, even after an error: it
 * drops that slot, places waiting moves, merges frames and works out their times.
 */
#include "sprite/BillboardAnime.h"

#include <cstring>
#include <limits>
#include <utility>

#include "engine/core/Log.h"
#include "platform/win32/codepage.h"
#include "sprite/SpriteParse.h"

namespace {

constexpr float DegreesToRadians = 0.017453292f;

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A double beyond float's range has no defined conversion, so it becomes an infinity of the same
// sign; NaN fails both tests and is cast.
float ToFloat(double v) {
    constexpr double limit = std::numeric_limits<float>::max();
    if (v > limit) return std::numeric_limits<float>::infinity();
    if (v < -limit) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

bool IsZero(const D3DXVECTOR3& v) {
    return v.x == 0 && v.y == 0 && v.z == 0;
}

// A move or rotation waiting for the frames it spreads over.
struct Pending {
    std::ptrdiff_t group = -1; // first frame of its group; -1 none
    int64_t time = 0;          // its group's milliseconds
    D3DXVECTOR3 vector{0, 0, 0};
};

class Compiler {
  public:
    Compiler(std::vector<AnimeFrame>& frames, AnimeEventTable& events, std::vector<std::string>& strings,
             const char* label)
        : frames(frames), events(events), strings(strings), label(label ? label : "") {}

    // The command pass; stops at the first error (logged).
    void Run(const char* text);
    // Drops the open slot, places pending moves and rotations, merges frames,
    // sets times and gathers runners; returns the total milliseconds.
    int64_t Finish();

  private:
    bool Fail(const char* format) {
        Log_Printf(format, label);
        return false;
    }
    // The first test keeps the subtraction from wrapping round, since Flush counts its event
    // without asking and used can so pass the limit.
    bool Affordable(uint64_t cells) const {
        return used <= ANIME_COMPILE_LIMIT && cells <= ANIME_COMPILE_LIMIT - used;
    }
    bool Spend(std::size_t cells) {
        if (!Affordable(cells)) return Fail("%s too many frames");
        used += cells;
        return true;
    }
    const char* FailAt(const char* format) {
        Fail(format);
        return nullptr;
    }
    bool AppendSlot() {
        if (!Spend(1)) return false;
        frames.emplace_back();
        return true;
    }
    // Events on the open slot go with it, so a letter or sound after a group's last page never
    // fires.
    void DropOpenSlot() {
        if (!frames.empty() && frames.back().page < 0) frames.pop_back();
    }
    // Leaves out the open slot, so it needs an open group and an open slot: with group 3 and 6
    // frames, two pages are filled.
    std::size_t FilledInGroup() const { return frames.size() - 1 - static_cast<std::size_t>(group); }
    bool FillSlot(int32_t page) {
        frames.back().page = page;
        frames.back().duration = speed;
        groupTime += speed;
        return AppendSlot();
    }
    bool AddEvent(int32_t kind, int32_t value) {
        if (!Spend(1)) return false;
        AnimeEvent e;
        e.kind = kind;
        e.value = value;
        frames.back().events.push_back(e);
        return true;
    }

    const char* PageList(const char* p);
    bool Range(int32_t last);
    bool Repeat(int32_t count);
    const char* Vector(const char* p, bool rotate, D3DXVECTOR3& out);
    void EndGroup(Pending& pending, const D3DXVECTOR3& v);
    void Flush(Pending& pending, std::size_t upTo, int32_t kind);

    std::vector<AnimeFrame>& frames;
    AnimeEventTable& events;
    std::vector<std::string>& strings;
    const char* label;
    std::size_t used = 0;
    int32_t speed = 200;
    int64_t groupTime = 0;
    int64_t totalTime = 0;
    std::ptrdiff_t group = -1;
    Pending move;
    Pending rotate;
};

void Compiler::Run(const char* p) {
    for (;;) {
        const char c = Upper(*p);
        if (c == '\0') return;
        if (IsSeparator(c)) {
            ++p;
            continue;
        }
        switch (c) {
        case 'S': {
            int32_t n = 0;
            const char* q = ParseInteger(p + 1, &n);
            // A page of no time would never end.
            if (!q || n <= 0) {
                Fail("%s can't get speed param");
                return;
            }
            speed = n;
            p = q;
            break;
        }
        case 'P':
            // Adds a group that no M or R closed; EndGroup has already added the others and zeroed
            // groupTime.
            if (groupTime > 0) totalTime += groupTime;
            groupTime = 0;
            group = static_cast<std::ptrdiff_t>(frames.size());
            if (!AppendSlot()) return;
            p = PageList(p + 1);
            if (!p) return;
            break;
        case 'M':
        case 'R': {
            Pending& pending = c == 'M' ? move : rotate;
            // The older move ends where the open group begins. In P1 M10,0 P2 P3 M0,0 at 200 ms a
            // page, the second M flushes the first over two pages: 400 ms, so twice the vector,
            // (20, 0).
            Flush(pending, group >= 0 ? static_cast<std::size_t>(group) : frames.size(),
                  c == 'M' ? ANIME_EVENT_MOVE : ANIME_EVENT_ROTATE);
            D3DXVECTOR3 v;
            p = Vector(p + 1, c == 'R', v);
            if (!p) return;
            EndGroup(pending, v);
            break;
        }
        default:
            Fail("%s unknown command error");
            return;
        }
    }
}

const char* Compiler::PageList(const char* p) {
    bool rangePending = false;
    for (;;) {
        const char c = Upper(*p);
        if ((c >= '0' && c <= '9') || c == '+') {
            int32_t n = 0;
            const char* q = ParseInteger(p, &n);
            if (!q) return FailAt("%s can't get page param");
            p = q;
            if (!(rangePending ? Range(n) : FillSlot(n))) return nullptr;
            rangePending = false;
            continue;
        }
        if (c == '-') {
            if (FilledInGroup() == 0) return FailAt("%s not begin page for '-'");
            rangePending = true;
            ++p;
            continue;
        }
        // A dash makes a range only right before its number: 1 -3 gives pages 1, 2, 3, while in 1-
        // 3 the space clears the flag and gives pages 1 and 3.
        rangePending = false;
        if (c == 'N') {
            int32_t n = 0;
            const char* q = ParseInteger(p + 1, &n);
            if (!q || n < 0) return FailAt("%s can't get number param");
            if (!Repeat(n)) return nullptr;
            p = q;
        } else if (c >= 'A' && c <= 'H') {
            const int32_t letter = c - 'A';
            if (!AddEvent(ANIME_EVENT_LETTER, letter)) return nullptr;
            events[letter].push_back(static_cast<double>(totalTime + groupTime + speed) / 1000.0);
            ++p;
        } else if (c == '(') {
            // Steps by character, so a double-byte character's second byte can't pass for the
            // closing parenthesis. Empty parentheses store no string and give index -1.
            const char* q = p + 1;
            while (*q && *q != ')')
                q = CharNextA(q);
            if (*q != ')') return FailAt("%s not close sound name");
            int32_t index = -1;
            if (q > p + 1) {
                strings.emplace_back(p + 1, q);
                index = static_cast<int32_t>(strings.size() - 1);
            }
            if (!AddEvent(ANIME_EVENT_SOUND, index)) return nullptr;
            p = q + 1;
        } else if (IsSeparator(c)) {
            ++p;
        } else if (c == 'P' || c == 'S' || c == 'M' || c == 'R' || c == '\0') {
            DropOpenSlot();
            return p;
        } else {
            return FailAt("%s unknown command error");
        }
    }
}

bool Compiler::Range(int32_t last) {
    // The page before the open slot starts the range and is already filled. In 64 bits, 2147483647
    // plus one does not overflow.
    const int64_t first = int64_t{frames[frames.size() - 2].page} + 1;
    // A range that does not rise adds nothing: 5-5 and 5-3 both leave just page 5.
    if (first > last) return true;
    // Asks for the whole range up front, so a huge one fails before any of it is filled.
    if (!Affordable(static_cast<uint64_t>(last - first + 1))) return Fail("%s too many frames");
    for (int64_t page = first; page <= last; ++page)
        if (!FillSlot(static_cast<int32_t>(page))) return false;
    return true;
}

// Repeats the group's pages in turn or cuts it: pages 1, 2 with N5 become 1, 2, 1, 2, 1, and with
// N1 just 1. N0 empties the group.
bool Compiler::Repeat(int32_t count) {
    const std::size_t filled = FilledInGroup();
    const std::size_t n = static_cast<std::size_t>(count);
    if (filled == 0 || filled == n) return true;
    const std::size_t begin = static_cast<std::size_t>(group);
    frames.pop_back(); // the open slot and whatever it carried
    if (filled < n) {
        if (!Affordable(n - filled)) return Fail("%s too many frames");
        for (std::size_t i = filled; i < n; ++i) {
            // The modulus uses the length before copying, so only original pages repeat. Copies
            // take their events along but add no times to the letter table.
            AnimeFrame copy = frames[begin + i % filled];
            if (!Spend(1 + copy.events.size())) return false;
            frames.push_back(std::move(copy));
        }
    } else {
        frames.resize(begin + n);
    }
    // Exact, because S ends a page list and so the pages of a group share one speed.
    groupTime = static_cast<int64_t>(count) * speed;
    return AppendSlot();
}

const char* Compiler::Vector(const char* p, bool rotate, D3DXVECTOR3& out) {
    float x = 0, y = 0, z = 0;
    p = ParseFloat(p, &x);
    if (!p) return FailAt(rotate ? "%s can't get rotate param x" : "%s can't get move param x");
    if (*p != ',') return FailAt("%s invalid param x to y");
    p = ParseFloat(p + 1, &y);
    if (!p) return FailAt(rotate ? "%s can't get rotate param y" : "%s can't get move param y");
    // A comma after y is taken to lead to z, not as a separator; a move may stop at y, with z as
    // 0.
    if (*p == ',') {
        p = ParseFloat(p + 1, &z);
        if (!p) return FailAt(rotate ? "%s can't get rotate param z" : "%s can't get move param z");
    } else if (rotate) {
        return FailAt("%s invalid param y to z");
    }
    out = rotate ? D3DXVECTOR3(x * DegreesToRadians, y * DegreesToRadians, z * DegreesToRadians)
                 : D3DXVECTOR3(x, y, z);
    return p;
}

// The first M or R after a page list takes the group; a second one finds group at -1 and its
// vector is dropped. A zero vector leaves nothing pending, yet the group's time still counts.
void Compiler::EndGroup(Pending& pending, const D3DXVECTOR3& v) {
    if (group < 0) return;
    if (groupTime < 1) {
        groupTime = 0;
    } else {
        if (!IsZero(v)) pending = Pending{group, groupTime, v};
        totalTime += groupTime;
        groupTime = 0;
    }
    group = -1;
}

// Turns a vector given for its own group's time into one event for the whole stretch it runs;
// share is that stretch over the group's time. Its end stays a mere length until Finish adds the
// frame's start.
void Compiler::Flush(Pending& pending, std::size_t upTo, int32_t kind) {
    const Pending p = std::exchange(pending, Pending{});
    if (p.group < 0 || p.time < 1 || static_cast<std::size_t>(p.group) >= frames.size()) return;
    int64_t sum = 0;
    for (std::size_t i = static_cast<std::size_t>(p.group); i < upTo && i < frames.size(); ++i) {
        if (frames[i].page < 0) break;
        sum += frames[i].duration;
    }
    const double share = static_cast<double>(sum) / static_cast<double>(p.time);
    AnimeEvent e;
    e.kind = kind;
    e.value = 0;
    e.end = static_cast<double>(sum) / 1000.0;
    e.vector =
        D3DXVECTOR3(ToFloat(p.vector.x * share), ToFloat(p.vector.y * share), ToFloat(p.vector.z * share));
    frames[static_cast<std::size_t>(p.group)].events.push_back(e);
    ++used;
}

int64_t Compiler::Finish() {
    DropOpenSlot();
    // Waiting moves must be placed before merging: they name frames by index, and their events
    // keep the frames they start on from being merged away.
    Flush(rotate, frames.size(), ANIME_EVENT_ROTATE);
    Flush(move, frames.size(), ANIME_EVENT_MOVE);

    // Neighbouring frames of one page without events are one frame.
    std::vector<AnimeFrame> merged;
    merged.reserve(frames.size());
    for (AnimeFrame& f : frames) {
        if (!merged.empty()) {
            AnimeFrame& before = merged.back();
            // Two 200 ms frames of page 3 become one of 400 ms. An event on either prevents it, as
            // it has to fire when its own frame is entered.
            if (before.page == f.page && before.events.empty() && f.events.empty() &&
                int64_t{before.duration} + f.duration <= std::numeric_limits<int32_t>::max()) {
                before.duration += f.duration;
                continue;
            }
        }
        merged.push_back(std::move(f));
    }
    frames.swap(merged);

    // Times come from a whole-millisecond sum, so rounding does not build up over a long
    // animation.
    int64_t sum = 0;
    for (AnimeFrame& f : frames) {
        f.start = static_cast<double>(sum) / 1000.0;
        sum += f.duration;
        f.end = static_cast<double>(sum) / 1000.0;
    }

    // Movements that follow one another without a still one between them all
    // start from the first one's frame, so they queue up when it is entered.
    std::ptrdiff_t anchor = -1;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        for (AnimeEvent& e : frames[i].events) {
            if (e.kind != ANIME_EVENT_MOVE && e.kind != ANIME_EVENT_ROTATE) continue;
            e.start = frames[i].start;
            e.end = frames[i].start + e.end;
            if (IsZero(e.vector)) {
                anchor = -1;
            } else if (anchor < 0) {
                anchor = static_cast<std::ptrdiff_t>(i);
            } else if (static_cast<std::size_t>(anchor) != i) {
                // The copy keeps its own frame's times. It goes to another frame's list, so the
                // loop over this one is not disturbed; the old entry is only marked, and erased
                // after the walk.
                frames[static_cast<std::size_t>(anchor)].events.push_back(e);
                e.kind = ANIME_EVENT_REMOVED;
            }
        }
    }
    for (AnimeFrame& f : frames)
        std::erase_if(f.events, [](const AnimeEvent& e) { return e.kind == ANIME_EVENT_REMOVED; });
    return sum;
}

} // namespace

const std::vector<AnimeFrame>& BillboardAnime::Parse(int32_t flavour, const char* label) {
    (void)flavour; // both flavours share this dialect
    if (Compiled) return Frames;
    // Set before any work, so an empty or faulty text is not compiled again on the next call.
    Compiled = true;
    Frames.clear();
    const char* text = Text.c_str();
    const std::size_t length = std::strlen(text);
    if (length == 0) {
        Log_Printf("%s nil script", label ? label : "");
        return Frames;
    }
    Frames.reserve(length < 8 ? 2 : length / 4);

    // Bracket groups are strings, not commands: cut them out first. The search
    // steps by character so that a double-byte character's second byte is
    // never taken for a bracket.
    std::string commands;
    commands.reserve(length);
    for (const char* p = text; *p;) {
        if (*p == '[') {
            const char* q = p + 1;
            while (*q && *q != ']')
                q = CharNextA(q);
            // An unclosed bracket still gives its string, up to the end of the text, and then ends
            // the commands; an empty pair gives none.
            if (q > p + 1) Strings.emplace_back(p + 1, q);
            if (*q != ']') break;
            p = q + 1;
            continue;
        }
        const char* next = CharNextA(p);
        commands.append(p, next);
        p = next;
    }
    // Taken before Run adds sound names, which String therefore never returns.
    BracketCount = static_cast<int32_t>(Strings.size());

    Compiler compiler(Frames, EventTable, Strings, label);
    compiler.Run(commands.c_str());
    Duration = static_cast<double>(compiler.Finish()) / 1000.0;
    return Frames;
}

int32_t BillboardAnime::StringCount(int32_t flavour) {
    Parse(flavour, nullptr);
    return BracketCount;
}

const char* BillboardAnime::String(int32_t i, int32_t flavour) {
    Parse(flavour, nullptr);
    if (i < 0 || i >= BracketCount) return nullptr;
    return Strings[static_cast<std::size_t>(i)].c_str();
}

void BillboardAnime::SetText(const char* text, std::size_t length) {
    // Call this before the first Parse: Compiled is not reset, so later text does not change the
    // frames.
    if (text)
        Text.assign(text, length);
    else
        Text.clear();
}
