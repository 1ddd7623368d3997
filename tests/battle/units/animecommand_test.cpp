/*
 * Checks how timed animation scripts are built from file entries, measured and played. Commands
 * written as specs go through a writer into an in-memory file, whose functions are read directly
 * or through a fake visual that supplies pass lengths and markers. Measuring gives a length and
 * marker times without playing; playing needs PlayAnime first and then fixed steps that move the
 * clock. The fixture keeps the files for the whole test, because they are used through plain
 * pointers. The last tests cover the file library and the release helpers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "battle/units/AnimeFunction.h"
#include "engine/core/DeletePolicy.h"
#include "tests/fixtures/AnimeFakes.h"
#include "tests/fixtures/ArchiveFolders.h"

namespace {

using namespace Fixture;

constexpr double kInf = std::numeric_limits<double>::infinity();
// One frame at 60 Hz, so a step count divided by 60 is the time in seconds, apart from rounding.
// The playing tests check a step or two away from the exact moment for that reason.
constexpr double kStep = 1.0 / 60.0;

class AnimeCommandTest : public ::testing::Test {
  protected:
    AnimeCommandTest() : folders("animecmd") {}

    // A file with one entry.
    ANIMEFILE* FileWith(const std::string& entry, std::vector<KccCommandSpec> commands) {
        // The writer builds the entry in memory, so no file on disk is involved. The returned
        // pointer stays valid when more files are added, since the vector moves the owners and not
        // the files.
        KccWriter w;
        w.AddEntry(entry).commands = std::move(commands);
        files.emplace_back(MakeAnimeFile(w));
        return files.back().get();
    }
    // The source has no bytes and is marked false, which gives a file that cannot be loaded. This
    // is a different case from a loaded file that lacks the entry, and the two get different
    // default functions.
    ANIMEFILE* Unloadable() {
        files.emplace_back(new ANIMEFILE("missing.kcc", new MemorySource({}, "missing.kcc", false)));
        return files.back().get();
    }
    // X and STAND share the given pass and markers, while Y keeps its quarter second and no
    // markers whatever the arguments are.
    static FakeVisual Visual(double pass = 1.5, ANIMEMARKERTABLE markers = {}) {
        return FakeVisual({{"X", {pass, markers}}, {"STAND", {pass, markers}}, {"Y", {0.25, {}}}});
    }
    // Keeps the log lines that begin with the unit code's prefix, so other log output does not
    // disturb the counts.
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const std::string& l : folders.Lines())
            if (l.rfind("bUnit::", 0) == 0) out.push_back(l);
        return out;
    }
    static std::vector<int32_t> Codes(const ANIMEFUNCTION* f) {
        std::vector<int32_t> out;
        for (const ANIMECMD* c : f->commands)
            out.push_back(c->code);
        return out;
    }

    ArchiveFolders folders;
    std::vector<std::unique_ptr<ANIMEFILE>> files;
};

TEST_F(AnimeCommandTest, EveryCodeBuildsItsCommandAndUnknownCodesAreLogged) {
    // The codes are mixed on purpose: one of each kind, an unknown 99 near the end and a label
    // after it. The label shows that building goes on past the unknown code.
    ANIMEFILE* file = FileWith("X", {{0, {}},
                                     {1, {KccParam::String("note")}},
                                     Label("top"),
                                     Jump("end"),
                                     Begin("X", 1),
                                     {21, {}},
                                     Wait(2, 0.5f),
                                     Clock(41, 1.0f),
                                     Clock(60, 2.0f),
                                     Marker(3, 0.25f),
                                     {99, {}},
                                     Label("end")});
    ANIMEFUNCTION* f = file->GetFunction(ANIMEID::FromName("X"));
    ASSERT_NE(f, nullptr);
    // Twelve specs give eleven commands, because 99 is dropped and leaves no gap. The label "end"
    // therefore sits at index 10 and not 11.
    EXPECT_EQ(Codes(f), (std::vector<int32_t>{0, 1, 2, 3, 20, 21, 40, 41, 60, 70, 2}));
    const auto* begin = static_cast<const ANIMECMD_BEGINANIME*>(f->At(4));
    EXPECT_TRUE(begin->keep);
    EXPECT_EQ(begin->anime, ANIMEID::FromName("x"));
    // Codes 41 and 60 build the same class, and whilePlaying tells them apart: 60 counts while
    // nothing plays.
    const auto* idle = static_cast<const ANIMECMD_WAITCLOCK*>(f->At(8));
    EXPECT_FALSE(idle->whilePlaying);
    EXPECT_DOUBLE_EQ(idle->seconds, 2.0);
    EXPECT_EQ(f->FindLabel("end"), 10u);
    EXPECT_EQ(f->FindLabel(""), 0u);
    // A label that is not found answers the command count, one past the last index, so callers
    // must compare with Count() before using the result.
    EXPECT_EQ(f->FindLabel("none"), f->Count());
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("ANIMEFUNCTION::Constructor"), std::string::npos);
    EXPECT_NE(Errors()[0].find("99"), std::string::npos);
    // Cached: the same function for the same name in any case.
    EXPECT_EQ(file->GetFunction(ANIMEID::FromName("x")), f);
    EXPECT_EQ(file->GetFunction(ANIMEID()), nullptr);
}

TEST_F(AnimeCommandTest, BeginsAndWaitsAreInsertedWhereAnEntryLacksThem) {
    struct Case {
        const char* what;
        std::vector<KccCommandSpec> commands;
        // The name asked for, which differs from the entry's name X in the last case to reach the
        // default function.
        const char* anime;
        std::vector<int32_t> codes;
    };
    const Case cases[] = {
        {"a begin alone gets a wait after it", {Begin("X")}, "X", {20, 40}},
        {"the wait goes right after the begin", {Begin("X"), Marker(0, 0.2f)}, "X", {20, 40, 70}},
        {"no begin: one for the own name first", {Wait(1, 1.0f)}, "X", {20, 40}},
        {"a missing entry: begin own name, wait one pass", {Begin("X")}, "STAND", {20, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ANIMEFILE* file = FileWith("X", c.commands);
        ANIMEFUNCTION* f = file->GetFunction(ANIMEID::FromName(c.anime));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(Codes(f), c.codes);
    }
    // The default of a looping kind waits on the clock for ever, others one pass.
    ANIMEFUNCTION stand(ANIMEID::FromKind(ANIMEKIND_STAND));
    EXPECT_EQ(Codes(&stand), (std::vector<int32_t>{20, 41}));
    EXPECT_TRUE(static_cast<const ANIMECMD_BEGINANIME*>(stand.At(0))->keep);
    ANIMEFUNCTION jump(ANIMEID::FromKind(ANIMEKIND_JUMP, 3));
    EXPECT_EQ(Codes(&jump), (std::vector<int32_t>{20, 40}));
    // The kind's number becomes two digits after the name: JUMP with 3 gives JUMP03.
    EXPECT_EQ(static_cast<const ANIMECMD_BEGINANIME*>(jump.At(0))->anime, ANIMEID::FromName("JUMP03"));
}

TEST_F(AnimeCommandTest, MeasuredLengthsAndMarkers) {
    // Marker 0 lies half a second into the visual's pass of 1.5 s, so further passes repeat it at
    // 2.0 and 3.5.
    const ANIMEMARKERTABLE half{{0, {0.5}}};
    struct Case {
        const char* what;
        std::vector<KccCommandSpec> commands;
        double length;
        // Expected times on the function's own clock. In the first case two passes would last 3.0
        // s but the wait stops at 2.0, and the second copy of the marker would fall at 0.5 + 1.5 =
        // 2.0, which is not below the end and is left out. A marker command counts from the time
        // reached so far: after one pass, 0.25 becomes 1.75.
        ANIMEMARKERTABLE markers;
    };
    const Case cases[] = {
        {"two passes cut by the seconds", {Begin("X"), Wait(2, 2.0f)}, 2.0, {{0, {0.5}}}},
        {"one pass, its marker and a marker of the function",
         {Begin("X"), Wait(1, kInf), Marker(1, 0.25f)},
         1.5,
         {{0, {0.5}}, {1, {1.75}}}},
        {"three passes", {Begin("X"), Wait(3, kInf)}, 4.5, {{0, {0.5, 2.0, 3.5}}}},
        {"a clock wait while playing copies markers", {Begin("X"), Clock(41, 1.0f)}, 1.0, {{0, {0.5}}}},
        {"a clock wait while idle copies none", {Begin("X"), {21, {}}, Clock(60, 0.75f)}, 0.75, {}},
        {"a backward jump loops for ever",
         {Label("top"), Begin("X"), Wait(1, kInf), Jump("top")},
         kInf,
         {{0, {0.5}}}},
        {"a missing label ends the measurement",
         {Begin("X"), Wait(1, kInf), Jump("gone"), Wait(1, kInf)},
         1.5,
         {{0, {0.5}}}},
        {"a forward jump skips",
         {Begin("X"), Jump("on"), Wait(5, kInf), Label("on"), Wait(1, kInf)},
         1.5,
         {{0, {0.5}}}},
        {"a negative wait takes no time", {Begin("X"), Wait(1, -5.0f), Marker(1, 0.25f)}, 0.0, {{1, {0.25}}}},
        {"nor does a negative count", {Begin("X"), Wait(-3, kInf), Clock(41, -1e9f)}, 0.0, {}},
        {"markers outside 0-7 are dropped",
         {Begin("X"), Marker(8, 0.1f), Marker(-1, 0.1f), Wait(1, kInf)},
         1.5,
         {{0, {0.5}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeVisual v = Visual(1.5, half);
        v.UseFile(FileWith("X", c.commands));
        // Compared exactly, which also works for the endless cases, as infinity equals infinity.
        EXPECT_EQ(v.GetAnimeLength(ANIMEID::FromName("X")), c.length);
        auto [function, temporary] = v.GetMeasuredFunction(ANIMEID::FromName("X"));
        ASSERT_NE(function, nullptr);
        // The measured function is the file's own here, so there is no temporary one to hand over.
        EXPECT_EQ(temporary, nullptr);
        // The sizes must agree first, because the loop below visits the expected markers and would
        // not notice an extra one.
        ASSERT_EQ(function->timing.markers.size(), c.markers.size());
        for (const auto& [marker, times] : c.markers) {
            ASSERT_EQ(function->timing.markers[marker].size(), times.size()) << marker;
            for (size_t i = 0; i < times.size(); ++i)
                EXPECT_NEAR(function->timing.markers[marker][i], times[i], 1e-6) << marker;
        }
    }
}

TEST_F(AnimeCommandTest, AMissingEntryPlaysOnePassAnUnloadableFileForEver) {
    // Loaded file without the entry: [begin, wait one pass] even for STAND.
    FakeVisual loaded = Visual(0.5);
    loaded.UseFile(FileWith("OTHER", {Begin("X")}));
    EXPECT_DOUBLE_EQ(loaded.GetAnimeLength(ANIMEID::FromKind(ANIMEKIND_STAND)), 0.5);
    ASSERT_TRUE(loaded.PlayAnime(ANIMEID::FromKind(ANIMEKIND_STAND)));
    EXPECT_TRUE(loaded.PlayState().playing);
    EXPECT_TRUE(loaded.animating);
    // The pass of 0.5 s takes 30 steps; the extra step leaves room for rounding in the summed
    // clock.
    for (int i = 0; i < 31; ++i)
        loaded.Step(kStep);
    EXPECT_FALSE(loaded.PlayState().playing);
    EXPECT_FALSE(loaded.animating);
    EXPECT_TRUE(loaded.IsRunnerIdle());

    FakeVisual unloadable = Visual(0.5);
    unloadable.UseFile(Unloadable());
    EXPECT_EQ(unloadable.GetAnimeLength(ANIMEID::FromKind(ANIMEKIND_STAND)), kInf);
    ASSERT_TRUE(unloadable.PlayAnime(ANIMEID::FromKind(ANIMEKIND_STAND)));
    // 600 steps are 10 s, or 20 passes of 0.5 s. The loop count is checked against 19 so that
    // rounding at the last pass cannot fail the test.
    for (int i = 0; i < 600; ++i)
        unloadable.Step(kStep);
    EXPECT_TRUE(unloadable.PlayState().playing);
    EXPECT_FALSE(unloadable.IsRunnerIdle());
    EXPECT_GE(unloadable.PlayState().loopCount, 19);
}

TEST_F(AnimeCommandTest, TheRunnerWaitsOnPassesAndClocks) {
    // X has a 1.5 s pass, Y a 0.25 s one. A command right after one that
    // paused is polled, and consumed when its poll lets go.
    struct Check {
        // Counted from PlayAnime, not from the previous check, so the steps of a case must rise.
        int step;
        bool idle;
        // The anime last begun. It stays set after the anime has ended, as the idle wait shows
        // with Y still shown but not playing.
        const char* shown;
        bool playing;
    };
    struct Case {
        const char* what;
        // The waits take whichever limit comes first. Two passes of X would need 3.0 s, so 2.0 s
        // wins at step 120; two passes of Y need 0.5 s, so the count wins at step 30, long before
        // 10 s. In the idle case Y ends near step 15 and the idle clock runs 30 steps more, which
        // puts X between the checks at 40 and 50.
        std::vector<KccCommandSpec> commands;
        std::vector<Check> checks;
    };
    const KccCommandSpec end{21, {}};
    const Case cases[] = {
        {"a wait ends at its seconds",
         {Begin("X"), Wait(2, 2.0f)},
         {{118, false, "X", true}, {122, true, "X", false}}},
        {"a wait ends at its count",
         {Begin("Y"), Wait(2, 10.0f)},
         {{28, false, "Y", true}, {32, true, "Y", false}}},
        {"an idle wait after an end blocks on the idle clock",
         {Begin("Y"), Wait(1, kInf), end, Clock(60, 0.5f), Begin("X"), Wait(1, kInf)},
         {{20, false, "Y", false}, {40, false, "Y", false}, {50, false, "X", true}}},
        {"a playing wait reached while idle passes at once",
         {Begin("Y"), Wait(1, kInf), end, Clock(41, 5.0f), Begin("X"), Wait(1, kInf)},
         {{20, false, "X", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeVisual v = Visual();
        // The entry is called F while its commands begin X or Y, so the function's name and the
        // shown anime cannot be confused.
        v.UseFile(FileWith("F", c.commands));
        ASSERT_TRUE(v.PlayAnime(ANIMEID::FromName("F")));
        // Carried over between checks, so that the visual is stepped on and not restarted.
        int done = 0;
        for (const Check& check : c.checks) {
            for (; done < check.step; ++done)
                v.Step(kStep);
            SCOPED_TRACE(check.step);
            EXPECT_EQ(v.IsRunnerIdle(), check.idle);
            EXPECT_EQ(v.shown, check.shown);
            EXPECT_EQ(v.PlayState().playing, check.playing);
        }
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AnimeCommandTest, StoppedTimeAndAFailedBeginAreHandled) {
    FakeVisual v = Visual();
    // The wait ends after 0.1 s, about 6 steps, and then the begin of an anime the visual does not
    // have fails. The final endless wait would keep the runner busy if that failure did not end
    // the function.
    v.UseFile(FileWith("F", {Begin("X"), Wait(1, 0.1f), Begin("NOPE"), Wait(1, kInf)}));
    ASSERT_TRUE(v.PlayAnime(ANIMEID::FromName("F")));
    // Half a second of stopped time is five times the wait, so a clock that moved at all would be
    // seen.
    for (int i = 0; i < 30; ++i)
        v.Step(kStep, false); // game time stopped: nothing moves
    EXPECT_EQ(v.PlayState().playClock, 0.0);
    for (int i = 0; i < 8; ++i)
        v.Step(kStep);
    EXPECT_TRUE(v.IsRunnerIdle());
    EXPECT_FALSE(v.PlayState().playing);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0],
              "bUnit::ANIMATEOBJECT::BeginAnime Error: can't begin anime. (:anime.kcc:F) [NOPE]");
}

TEST_F(AnimeCommandTest, AnInstantLoopIsLoggedOnceAndParksTheRunner) {
    FakeVisual v = Visual();
    // The label and the jump form a loop in which no command waits, so one step could go round it
    // for ever. The runner has to break off by itself for the step to return.
    v.UseFile(FileWith("F", {Begin("X"), Wait(1, 0.1f), Label("a"), Jump("a")}));
    ASSERT_TRUE(v.PlayAnime(ANIMEID::FromName("F")));
    // The loop is reached after about 6 steps, and the many steps that follow would log again if
    // the runner were not parked.
    for (int i = 0; i < 60; ++i)
        v.Step(kStep);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "bUnit::ANIMATEOBJECT::BeginCommand Error: miss infinity. :anime.kcc:F");
    EXPECT_FALSE(v.PlayState().playing);
    EXPECT_FALSE(v.animating);
    // The next anime runs again.
    ASSERT_TRUE(v.PlayAnime(ANIMEID::FromName("X")));
    EXPECT_TRUE(v.PlayState().playing);
}

TEST_F(AnimeCommandTest, JumpsWithoutFunctionOrLabelAreLogged) {
    FakeVisual v = Visual();
    // The wait behind the bad jump has no time limit but its pass, so an idle runner after 8 steps
    // shows that the jump went to the end and did not fall through.
    v.UseFile(FileWith("F", {Begin("X"), Wait(1, 0.1f), Jump("gone"), Wait(1, kInf)}));
    ASSERT_TRUE(v.PlayAnime(ANIMEID::FromName("F")));
    for (int i = 0; i < 8; ++i)
        v.Step(kStep);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0],
              "bUnit::ANIMECMD_JUMP::Begin Error: A label cannot be discovered. :anime.kcc:F \"gone\"");
    EXPECT_TRUE(v.IsRunnerIdle());

    // Begun by hand on a visual that has played nothing, so there is no function in which to look
    // for the label.
    ANIMECMD_JUMP jump("top");
    ANIMECMDCONTEXT context;
    FakeVisual bare = Visual();
    context.visual = &bare;
    context.next = 1;
    context.end = 7;
    EXPECT_FALSE(jump.Begin(context));
    // next moves from 1 to end, the same way out as for a missing label, so the caller's loop
    // finishes.
    EXPECT_EQ(context.next, 7u);
    EXPECT_NE(Errors().back().find("commands not found"), std::string::npos);
}

TEST_F(AnimeCommandTest, MarkersAreCachedByMaskAndMeasuredOnce) {
    // The times of marker 2 are given out of order to show that the results are sorted.
    FakeVisual v = Visual(1.5, {{0, {0.5}}, {2, {1.0, 0.5}}});
    v.UseFile(FileWith("X", {Begin("X"), Marker(1, 0.5f), Wait(1, kInf)}));
    // Eight slots of marker numbers with -1 for an unused one. Both arrays ask for 0, 1 and 2 in
    // different slots, so they must lead to one mask and one cached list.
    const int32_t a[8] = {2, 0, 1, -1, -1, -1, -1, -1};
    const int32_t b[8] = {-1, 1, -1, 0, 2, -1, -1, -1};
    const std::vector<ANIMEMARKER>& first = v.GetAnimeMarkers(ANIMEID::FromName("X"), a);
    // Marker 0 once, marker 1 once and marker 2 twice make four; three of them fall at 0.5, where
    // the marker number decides the order.
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0].marker, 0); // equal times by marker
    EXPECT_EQ(first[1].marker, 1);
    EXPECT_EQ(first[2].marker, 2);
    EXPECT_DOUBLE_EQ(first[3].time, 1.0);
    // The addresses are compared, not the contents, since a rebuilt list with equal entries would
    // also look right.
    EXPECT_EQ(&v.GetAnimeMarkers(ANIMEID::FromName("x"), b), &first);
    EXPECT_EQ(v.clones, 1); // one measurement for the function
    const int32_t none[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_TRUE(v.GetAnimeMarkers(ANIMEID::FromName("X"), none).empty());
    std::vector<double> scratch;
    EXPECT_EQ(v.FindMarker(2, scratch, ANIMEID::FromName("X")), (std::vector<double>{0.5, 1.0}));
    EXPECT_EQ(v.clones, 1);

    // A file found under the sub name is measured on every request.
    v.UseFile(v.GetFile(), true);
    v.GetAnimeLength(ANIMEID::FromName("X"));
    v.GetAnimeLength(ANIMEID::FromName("X"));
    // The one measurement from before plus one for each of the two length requests.
    EXPECT_EQ(v.clones, 3);
    // Kind 0: the current function; none yet.
    EXPECT_EQ(v.GetAnimeLength(ANIMEID()), 0.0);
}

TEST_F(AnimeCommandTest, AWaitWithoutAUsablePassCopiesNoMarkers) {
    // None of these lengths can be used to step through a wait: zero never advances, and NaN and
    // infinity give no next pass. The clock alone still sets the length to 2.0.
    for (double pass : {0.0, std::nan(""), kInf}) {
        SCOPED_TRACE(pass);
        FakeVisual v = Visual(pass, {{0, {0.0}}});
        v.UseFile(FileWith("X", {Begin("X"), Clock(41, 2.0f)}));
        EXPECT_EQ(v.GetAnimeLength(ANIMEID::FromName("X")), 2.0);
        auto [function, temporary] = v.GetMeasuredFunction(ANIMEID::FromName("X"));
        EXPECT_TRUE(function->timing.markers.empty());
    }
    // A tiny pass copies at most the rounds' cap, all below the target.
    FakeVisual v = Visual(1e-6, {{0, {0.0}}});
    v.UseFile(FileWith("X", {Begin("X"), Clock(41, 2.0f)}));
    auto [function, temporary] = v.GetMeasuredFunction(ANIMEID::FromName("X"));
    EXPECT_EQ(function->timing.markers[0].size(), static_cast<size_t>(ANIMEMEASURE_MAX_ROUNDS));
}

TEST(AnimeLibraryTest, KeepsLoadableFilesOnly) {
    ArchiveFolders folders("animelib");
    // The lambda is called at once, and its result, the bytes of a real file, is what gets
    // written.
    folders.Put("data/unit/a.kcc", [] {
        KccWriter w;
        w.AddEntry("X").commands = {Begin("X")};
        const std::vector<BYTE> bytes = w.Build();
        return std::string(bytes.begin(), bytes.end());
    }());
    ANIMELIBRARY library;
    const std::string path = folders.Prog() + "data/unit/a.kcc";
    ASSERT_TRUE(File_Exists(path.c_str())) << path;
    ANIMEFILE* file = library.GetFile(path.c_str());
    ASSERT_NE(file, nullptr);
    // The lookup ignores the case of the path, so one file is not loaded twice under two
    // spellings.
    EXPECT_EQ(library.GetFile((folders.Prog() + "DATA/unit/A.KCC").c_str()), file);
    EXPECT_EQ(library.GetFile((folders.Prog() + "data/unit/b.kcc").c_str()), nullptr);
    EXPECT_EQ(library.GetFile(""), nullptr);
    EXPECT_EQ(library.GetFile(nullptr), nullptr);
    // The failed lookups leave no entry behind; the one file that loaded is all that is kept.
    EXPECT_EQ(library.files.size(), 1u);
}

// ---- Disposal ---------------------------------------------------------------------

struct Throwing {
    virtual ~Throwing() = default;
    // Throws an int, which a handler for std::exception would not catch.
    void Release() { throw 1; }
};

TEST_F(AnimeCommandTest, DisposalClearsTheSlotAndSwallowsAFailingRelease) {
    Throwing* null = nullptr;
    ReleaseInterface{}.Dispose(null);
    EXPECT_EQ(null, nullptr);
    EXPECT_TRUE(folders.Lines().empty());

    // Lives on the stack, so the policy may release it but must not delete it.
    Throwing object;
    Throwing* slot = &object;
    ReleaseInterface{}.Dispose(slot);
    // The slot is cleared although Release threw, so the owner is not left with a pointer it might
    // release again.
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(folders.Lines(), std::vector<std::string>{"exception ! "});

    // The null in the middle must not stop the run. The vector keeps its three elements; the
    // pointers in them are set to null.
    std::vector<ANIMECMD*> commands{new ANIMECMD_NOP(), nullptr, new ANIMECMD_ENDANIME()};
    DisposeAll(commands.begin(), commands.end(), DeleteVirtual{});
    EXPECT_EQ(commands, (std::vector<ANIMECMD*>{nullptr, nullptr, nullptr}));
    // The same policy also serves as a unique_ptr deleter and frees this command at the end of the
    // test.
    std::unique_ptr<ANIMECMD, DeleteVirtual> held(new ANIMECMD_NOP());
    EXPECT_NE(held.get(), nullptr);
}

} // namespace
