/*
 * Feeds short animation scripts to the compiler and compares the frames, events, strings and
 * logged messages that come out. Compile starts from an empty animation, sets the text and parses
 * it; tests that pass a label or watch when compiling happens call SetText and Parse or
 * StringCount themselves. Frames carry a page, a duration in milliseconds and start and end times
 * in seconds, and events hang on the frames. PagesOf and RunnersOf flatten the frames into lists
 * that can be compared with the expected ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sprite/BillboardAnime.h"
#include "tests/fixtures/ArchiveFolders.h"

namespace {

// Suite and test name together, so that each test gets archive folders named for itself.
std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "_" + info->name();
}

using Pages = std::vector<std::pair<int, int>>; // page, milliseconds

Pages PagesOf(const std::vector<AnimeFrame>& frames) {
    Pages out;
    for (const AnimeFrame& f : frames)
        out.emplace_back(f.page, f.duration);
    return out;
}

class BillboardAnimeTest : public ::testing::Test {
  protected:
    // Compiles text with an empty label.
    BillboardAnime& Compile(const std::string& text) {
        // A fresh object keeps the last script's frames and strings out of this one; Parse does
        // not compile an already compiled animation again.
        anime = BillboardAnime();
        anime.SetText(text.data(), text.size());
        folders.ClearLog();
        anime.Parse(ANIME_FLAVOUR_KGA, nullptr);
        return anime;
    }
    // The messages logged by the last compilation.
    std::vector<std::string> Messages() const { return folders.Lines(); }

    ArchiveFolders folders{TestName()};
    BillboardAnime anime;
};

TEST_F(BillboardAnimeTest, PagesRangesRepeatsAndMerges) {
    // A page lasts 200 ms unless S says otherwise. N gives the number of frames its page list
    // comes to, not how often it is repeated: "P1 2 N5" cycles to 1 2 1 2 1, N2 cuts four pages to
    // two, and N0 leaves none.
    const struct {
        const char* text;
        Pages pages;
        double seconds;
    } cases[] = {
        {"P1 2 3", {{1, 200}, {2, 200}, {3, 200}}, 0.6},
        {"S100 P0-3", {{0, 100}, {1, 100}, {2, 100}, {3, 100}}, 0.4},
        {"P5-3", {{5, 200}}, 0.2},
        {"P1-3 7", {{1, 200}, {2, 200}, {3, 200}, {7, 200}}, 0.8},
        {"P1 - 3", {{1, 200}, {3, 200}}, 0.4}, // the number must follow "-" directly
        {"P1 2 N5", {{1, 200}, {2, 200}, {1, 200}, {2, 200}, {1, 200}}, 1.0},
        {"P1 2 3 4 N2", {{1, 200}, {2, 200}}, 0.4},
        {"P1 2 N2", {{1, 200}, {2, 200}}, 0.4},
        {"P1 2 N0", {}, 0},
        {"PN3", {}, 0},
        {"P1 1 1", {{1, 600}}, 0.6},
        {"P1 2 2 1", {{1, 200}, {2, 400}, {1, 200}}, 0.8},
        {"P+2,3\r\n\tP4", {{2, 200}, {3, 200}, {4, 200}}, 0.6},
        {"s50 p1-2 S25 P3", {{1, 50}, {2, 50}, {3, 25}}, 0.125},
        {"P1.9 2", {{1, 200}, {2, 200}}, 0.4}, // the fraction is dropped
        {"P1 [x] 2", {{1, 200}, {2, 200}}, 0.4},
        {"P1[x]2", {{12, 200}}, 0.2}, // the bracket group goes before the commands are read
        {"P1 [never closed 2", {{1, 200}}, 0.2},
        {"", {}, 0},
        {"S2147483647 P1 1", {{1, 2147483647}, {1, 2147483647}}, 4294967.294}, // no merge past 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Compile(c.text);
        EXPECT_EQ(PagesOf(anime.GetFrames()), c.pages);
        EXPECT_DOUBLE_EQ(anime.GetDuration(), c.seconds);
        // Frames must follow one another without gaps: each starts where the one before ended, and
        // its length is its duration / 1000.
        double at = 0;
        for (const AnimeFrame& f : anime.GetFrames()) {
            EXPECT_DOUBLE_EQ(f.start, at);
            at += f.duration / 1000.0;
            EXPECT_DOUBLE_EQ(f.end, at);
        }
    }
}

TEST_F(BillboardAnimeTest, ErrorsKeepWhatWasReadAndLogTheirLine) {
    // Frames compiled before the error stay. Without a label a message begins with its space. A
    // move may leave out z but a rotation may not, so "R0,0" fails while "M10,0" compiles in the
    // moves test below.
    const struct {
        const char* text;
        Pages pages;
        const char* message;
    } cases[] = {
        {"", {}, " nil script"},
        {"S 100 P1", {}, " can't get speed param"},
        {"S0 P1", {}, " can't get speed param"},
        {"S-5 P1", {}, " can't get speed param"},
        {"P1 S100 2", {{1, 200}}, " unknown command error"}, // "2" outside a page list
        {"P1 2 X", {{1, 200}, {2, 200}}, " unknown command error"},
        {"P1 \xB0\xA1", {{1, 200}}, " unknown command error"},
        {"A", {}, " unknown command error"},
        {"P-3", {}, " not begin page for '-'"},
        {"P1 +x", {{1, 200}}, " can't get page param"},
        {"P1 N", {{1, 200}}, " can't get number param"},
        {"P1 N-1", {{1, 200}}, " can't get number param"},
        {"P1 (step", {{1, 200}}, " not close sound name"},
        {"P1 2 3 (step", {{1, 200}, {2, 200}, {3, 200}}, " not close sound name"},
        {"P1 M", {{1, 200}}, " can't get move param x"},
        {"P1 M1", {{1, 200}}, " invalid param x to y"},
        {"P1 M1,", {{1, 200}}, " can't get move param y"},
        {"P1 M1,2,", {{1, 200}}, " can't get move param z"},
        {"P1 M 1,2", {{1, 200}}, " can't get move param x"},
        {"P1 R", {{1, 200}}, " can't get rotate param x"},
        {"R0,0", {}, " invalid param y to z"},
        {"P1 R1,y", {{1, 200}}, " can't get rotate param y"},
        {"P1 R1,2,", {{1, 200}}, " can't get rotate param z"},
        {"P0-2000000000", {{0, 200}}, " too many frames"},
        {"P1 N2000000000", {{1, 200}}, " too many frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Compile(c.text);
        EXPECT_EQ(PagesOf(anime.GetFrames()), c.pages);
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    }
}

TEST_F(BillboardAnimeTest, TooManyFramesStopsWithinTheLimit) {
    for (const char* text : {"P0-2000000000", "P1 2 N2000000000", "P0-200000 0-200000"}) {
        SCOPED_TRACE(text);
        Compile(text);
        EXPECT_LE(anime.GetFrames().size(), ANIME_COMPILE_LIMIT);
        EXPECT_EQ(Messages(), std::vector<std::string>{" too many frames"});
    }
    // Copies carry their events: a repeated page of many letters is bounded too.
    Compile("P" + std::string(4000, 'A') + "1 N100000");
    EXPECT_EQ(Messages(), std::vector<std::string>{" too many frames"});
    // Counts frames and events together. Page 1 carries 4000 letter events, so 100000 copies would
    // mean 400 million events, far more than the frame count suggests.
    std::size_t cells = anime.GetFrames().size();
    for (const AnimeFrame& f : anime.GetFrames())
        cells += f.events.size();
    EXPECT_LE(cells, ANIME_COMPILE_LIMIT);
}

TEST_F(BillboardAnimeTest, MessagesStartWithTheLabel) {
    const std::string text = "P1 ?";
    anime.SetText(text.data(), text.size());
    folders.ClearLog();
    anime.Parse(ANIME_FLAVOUR_KGX, "Billboard::SetAnime(hero): error.");
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Billboard::SetAnime(hero): error. unknown command error"});
    // Compiled once: a second call neither recompiles nor logs.
    folders.ClearLog();
    // The frames of the first compilation are returned, here the one page read before the "?", and
    // the new label is ignored.
    EXPECT_EQ(anime.Parse(ANIME_FLAVOUR_KGX, "again").size(), 1u);
    EXPECT_EQ(Messages(), std::vector<std::string>{});
}

TEST_F(BillboardAnimeTest, LetterEventsGoOnTheNextPageAndIntoTheTable) {
    Compile("PA1 2 B");
    ASSERT_EQ(PagesOf(anime.GetFrames()), (Pages{{1, 200}, {2, 200}}));
    ASSERT_EQ(anime.GetFrames()[0].events.size(), 1u);
    EXPECT_EQ(anime.GetFrames()[0].events[0].kind, ANIME_EVENT_LETTER);
    // Letters are numbered from A = 0, whatever their case, so h below is 7 and c is 2.
    EXPECT_EQ(anime.GetFrames()[0].events[0].value, 0);
    EXPECT_TRUE(anime.GetFrames()[1].events.empty()); // B after the last page is dropped...
    // A letter's time is the time compiled so far plus one page: A gets 0 + 0.2, and B, after two
    // pages, 0.4 + 0.2 = 0.6.
    EXPECT_EQ(anime.GetEventTable(), (AnimeEventTable{{0, {0.2}}, {1, {0.6}}})); // ...but timed

    Compile("P1 A1");
    ASSERT_EQ(PagesOf(anime.GetFrames()), (Pages{{1, 200}, {1, 200}})); // an event keeps frames apart

    Compile("S100 Ph1 P2 c3 N4");
    // N4 fills up the last page list alone, so 2 3 becomes 2 3 2 3 and page 1 stays outside the
    // cycle.
    EXPECT_EQ(PagesOf(anime.GetFrames()), (Pages{{1, 100}, {2, 100}, {3, 100}, {2, 100}, {3, 100}}));
    EXPECT_EQ(anime.GetFrames()[0].events[0].value, 7);
    EXPECT_EQ(anime.GetFrames()[2].events[0].value, 2);
    EXPECT_EQ(anime.GetFrames()[4].events[0].value, 2);                          // copies keep their events
    EXPECT_EQ(anime.GetEventTable(), (AnimeEventTable{{2, {0.3}}, {7, {0.1}}})); // copies add no times
}

TEST_F(BillboardAnimeTest, SoundsAndBracketStringsShareTheTable) {
    Compile("[first] P1(step)2 () [sec\xB0]ond] 3 [tail");
    EXPECT_EQ(PagesOf(anime.GetFrames()), (Pages{{1, 200}, {2, 200}, {3, 200}}));
    // Bracket strings come first in text order and sound names after them, although "step" stands
    // before two of the brackets. In the second string 0xB0 takes the following "]" as its second
    // byte, so the group ends at the next one; the unclosed "[tail" runs to the end.
    EXPECT_EQ(anime.GetStrings(), (std::vector<std::string>{"first", "sec\xB0]ond", "tail", "step"}));
    EXPECT_EQ(anime.StringCount(ANIME_FLAVOUR_KGA), 3);
    EXPECT_STREQ(anime.String(1, ANIME_FLAVOUR_KGA), "sec\xB0]ond");
    EXPECT_EQ(anime.String(3, ANIME_FLAVOUR_KGA), nullptr); // sound names are reached through events
    EXPECT_EQ(anime.String(-1, ANIME_FLAVOUR_KGA), nullptr);
    const auto& second = anime.GetFrames()[1].events;
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].kind, ANIME_EVENT_SOUND);
    EXPECT_EQ(second[0].value, 3);
    const auto& third = anime.GetFrames()[2].events;
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].value, -1); // "()" names nothing
}

TEST_F(BillboardAnimeTest, StringsCompileOnDemand) {
    const std::string text = "[a][]P1";
    anime.SetText(text.data(), text.size());
    EXPECT_FALSE(anime.IsCompiled());
    // Asking for strings compiles the text if that has not been done. The empty "[]" adds no
    // string, so the count is 1.
    EXPECT_EQ(anime.StringCount(ANIME_FLAVOUR_KGA), 1);
    EXPECT_TRUE(anime.IsCompiled());
    EXPECT_EQ(anime.GetName(), "(NoName)");
}

// A move or rotation event lifted out of its frame, with the index of the frame that carries it.
// That frame need not be the one playing at the start time.
struct Runner {
    int frame;
    int kind;
    D3DXVECTOR3 vector;
    double start;
    double end;
};

std::vector<Runner> RunnersOf(const std::vector<AnimeFrame>& frames) {
    std::vector<Runner> out;
    for (std::size_t i = 0; i < frames.size(); ++i)
        for (const AnimeEvent& e : frames[i].events)
            if (e.kind == ANIME_EVENT_MOVE || e.kind == ANIME_EVENT_ROTATE)
                out.push_back({static_cast<int>(i), e.kind, e.vector, e.start, e.end});
    return out;
}

TEST_F(BillboardAnimeTest, MovesAndRotationsRunAtTheirGroupsRate) {
    // The vector is the group's rate times the length of the run. "P1 2 M10,0" gives 10 per 0.4 s,
    // and running on to 0.8 s makes 20. For "R90,0,-180" at 100 ms a page, three pages give 270
    // and -540 degrees, or 4.712389 and -9.424778 radians, not wrapped into one turn.
    const struct {
        const char* text;
        std::vector<Runner> runners;
    } cases[] = {
        // 10 per 400 ms, kept through the second group.
        {"P1 2 M10,0 P3 4", {{0, ANIME_EVENT_MOVE, {20, 0, 0}, 0, 0.8}}},
        // Up to the group open at the next M.
        {"P1 2 M10,0 P3 M0,5 P4",
         {{0, ANIME_EVENT_MOVE, {10, 0, 0}, 0, 0.4}, {0, ANIME_EVENT_MOVE, {0, 10, 0}, 0.4, 0.8}}},
        // With no group open at the next M, to the end of what was compiled.
        {"P1 2 M10,0,4 M1,1", {{0, ANIME_EVENT_MOVE, {10, 0, 4}, 0, 0.4}}},
        // Zero moves and moves of an empty group record nothing.
        {"P1 M0,0 P2", {}},
        {"M5,5 P1", {}},
        {"P M5,5 P1", {}},
        // Degrees become radians; a rotation with no later R runs to the end.
        {"S100 P1 R90,0,-180 P2 M2,0 P3",
         {{0, ANIME_EVENT_ROTATE, {4.712389f, 0, -9.424778f}, 0, 0.3},
          {0, ANIME_EVENT_MOVE, {4, 0, 0}, 0.1, 0.3}}},
        // Runners that follow one another start from the first one's frame.
        {"P1 M10,0 P2 M5,0 P3",
         {{0, ANIME_EVENT_MOVE, {10, 0, 0}, 0, 0.2}, {0, ANIME_EVENT_MOVE, {10, 0, 0}, 0.2, 0.6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Compile(c.text);
        EXPECT_EQ(Messages(), std::vector<std::string>{});
        const std::vector<Runner> got = RunnersOf(anime.GetFrames());
        ASSERT_EQ(got.size(), c.runners.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].frame, c.runners[i].frame);
            EXPECT_EQ(got[i].kind, c.runners[i].kind);
            EXPECT_FLOAT_EQ(got[i].vector.x, c.runners[i].vector.x);
            EXPECT_FLOAT_EQ(got[i].vector.y, c.runners[i].vector.y);
            EXPECT_FLOAT_EQ(got[i].vector.z, c.runners[i].vector.z);
            EXPECT_DOUBLE_EQ(got[i].start, c.runners[i].start);
            EXPECT_DOUBLE_EQ(got[i].end, c.runners[i].end);
        }
    }
}

TEST_F(BillboardAnimeTest, TextIsCountedBytesUpToAZero) {
    // Seven bytes with a zero at index 4 and none at the end, so the length must come from the
    // count passed to SetText.
    const char text[] = {'P', '1', ' ', '2', '\0', ' ', '3'};
    anime.SetText(text, sizeof text);
    // The stored text keeps the bytes after the zero; compiling stops at it, so page 3 does not
    // appear.
    EXPECT_EQ(anime.GetText().size(), sizeof text);
    EXPECT_EQ(PagesOf(anime.Parse(ANIME_FLAVOUR_KGA, nullptr)), (Pages{{1, 200}, {2, 200}}));
}

} // namespace
