// Voice barks over a harness battle: the fake clock, the seeded generator, a
// set of voice files in the program folder and the offline sound device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/core/VoiceBarks.h"
#include "engine/core/Options.h"
#include "engine/core/Random.h"
#include "platform/win32/backend.h"
#include "platform/win32/window.h"
#include "tests/battle/core/ActionFixture.h"
#include "tests/fixtures/TestWindow.h"
#include "tests/fixtures/WaveWriter.h"

namespace {

using Harness::Unit;

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

// strncpy writes no terminator when the text fills the field, so a reader of these fields must
// stop at their size as well as at a zero byte.
RaceInfo Race(int32_t id, const char* prefix, const char* suffix = "") {
    RaceInfo r{};
    r.id = id;
    std::strncpy(r.voicePrefix, prefix, sizeof r.voicePrefix);
    std::strncpy(r.voiceSuffix, suffix, sizeof r.voiceSuffix);
    return r;
}

class VoiceBarksTest : public ActionFixture {
  protected:
    // The global volume is saved before it is changed, so that TearDown can restore it. The bark
    // state is reset and the clock moved on after the battle is set up, and the recorder goes in
    // last, so a test sees only its own barks.
    void SetUp() override {
        ActionFixture::SetUp();
        savedVoice = VoiceVolume;
        VoiceVolume = 10000;
        // Ann and Bob of the party (races 3 and 5), an Orc and a Boss enemy.
        Begin({Unit(3, "Ann", 1, 4), Unit(5, "Bob", 3, 4), Unit(4, "Orc", 6, 4, UNITFLAG_ENEMY),
               Unit(6, "Boss", 7, 4, UNITFLAG_ENEMY | UNITFLAG_BOSS)});
        // A fatal failure inside Begin returns only from Begin; without this check SetUp would go
        // on with a battle that may lack its units.
        if (HasFatalFailure()) return;
        Plat_UseTestWindowBackend();
        window = TestWindow_Create(Proc);
        ASSERT_EQ(DS_Create(window, nullptr), S_OK);
        races[0] = Race(3, "Ka");
        races[1] = Race(5, "Li");
        races[2] = Race(4, "Or");
        races[3] = Race(6, "Se");
        const char* names[4] = {"Ann", "Bob", "Orc", "Boss"};
        // The units point into the fixture's array, so a test that overwrites races[0] changes
        // Ann's voice at once.
        for (int i = 0; i < 4; ++i)
            U(names[i])->race = &races[i];
        Rand_SeedFixed(4321);
        Battle_ResetVoiceBarks();
        Later(10);
        played.clear();
        Battle_VoiceBarkWatch = [](const char* path) { played.emplace_back(path); };
    }
    // Runs even when SetUp failed early, hence the test on the window. The sound device is deleted
    // before the window it was created on.
    void TearDown() override {
        Battle_VoiceBarkWatch = nullptr;
        Battle_ResetVoiceBarks();
        DS_Delete();
        if (window) DestroyWindow(window);
        UnregisterClassA("quorin", nullptr);
        VoiceVolume = savedVoice;
        ActionFixture::TearDown();
    }

    static Fixture::FakeUnit* U(const char* name) { return UnitNamed(name); }
    void Voice(const std::string& name) {
        folders->Put("voice/" + name + ".mp3", Fixture::TestData("tone_22050_mono.mp3"));
    }
    static void Later(double seconds) { Plat_AdvanceFakeClock(seconds); }
    // Flags of -1 leave the unit's own flags to decide; other values are judged in their place.
    static bool Bark(const char* name, int32_t kind, int32_t flags = -1) {
        return Battle_PlayVoiceBark(VOICECANDIDATE(U(name), kind, flags));
    }
    // The file of the newest bark that played, without its folders.
    static std::string Newest() {
        if (played.empty()) return "";
        const std::string& s = played.back();
        const size_t cut = s.find_last_of("/\\");
        return cut == std::string::npos ? s : s.substr(cut + 1);
    }

    // Static because the watch is a lambda without captures and can reach only static data. It
    // outlives each test, so SetUp clears it.
    static inline std::vector<std::string> played;
    HWND window = nullptr;
    int savedVoice = 0;
    RaceInfo races[4];
};

TEST_F(VoiceBarksTest, KindThreeOnceABattleAndOnlyForTheSidesTheBattleAllows) {
    Voice("KaB_003");
    Voice("OrB_003");
    struct Case {
        bool enemyFlag, partyFlag;
        bool party, enemy;
    } cases[] = {{true, true, true, true},
                 {false, true, true, false},
                 {true, false, false, true},
                 {false, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enemyFlag << c.partyFlag);
        // Slot 0 admits enemy speakers and slot 1 party speakers. Kind 3 plays once a battle, so a
        // reset must come before each of the two barks or the second would fail for the wrong
        // reason.
        B()->voiceFlags[0] = c.enemyFlag;
        B()->voiceFlags[1] = c.partyFlag;
        Battle_ResetVoiceBarks();
        EXPECT_EQ(Bark("Ann", 3), c.party);
        Battle_ResetVoiceBarks();
        EXPECT_EQ(Bark("Orc", 3), c.enemy);
    }
    // Once heard, never again this battle, whoever says it.
    B()->voiceFlags[0] = B()->voiceFlags[1] = true;
    Battle_ResetVoiceBarks();
    EXPECT_TRUE(Battle_PlayVoiceForSide(3, true));
    EXPECT_EQ(Newest(), "KaB_003.mp3");
    // Ten minutes outlast the timed waits, so the refusals that follow come from the once-a-battle
    // rule.
    Later(600);
    EXPECT_FALSE(Bark("Orc", 3));
    EXPECT_FALSE(Battle_PlayVoiceForSide(3, true));
    Battle_ResetVoiceBarks();
    EXPECT_TRUE(Bark("Orc", 3)) << "a new battle forgets";
    // The unit that acted last has the first word.
    Voice("LiB_003");
    // Both party members now have the file. Going from Bob to Ann and back shows that the last
    // unit touched decides, not the place in the list.
    for (const char* last : {"Bob", "Ann", "Bob"}) {
        Battle_ResetVoiceBarks();
        B()->TouchRecentUnit(U(last));
        EXPECT_TRUE(Battle_PlayVoiceForSide(3, true));
        EXPECT_EQ(Newest(), std::string(last == std::string("Bob") ? "LiB_003.mp3" : "KaB_003.mp3"));
    }
}

TEST_F(VoiceBarksTest, OneCharacterWaits200MsExceptForKindsThreeAndNine) {
    for (const char* v : {"KaB_002", "KaB_004", "KaB_009", "LiB_006", "LiB_009"})
        Voice(v);
    EXPECT_TRUE(Bark("Ann", 2));
    Later(0.15);
    EXPECT_FALSE(Bark("Ann", 4));
    EXPECT_TRUE(Bark("Bob", 6)) << "another character";
    EXPECT_TRUE(Bark("Ann", 9)) << "kind 9 does not wait";
    EXPECT_FALSE(Bark("Bob", 9)) << "but the kind waits its 300 ms";
    // The clock now stands at 0.40 s. Ann's newest bark is the kind 9 at 0.15 s, so 0.25 s have
    // passed and her 200 ms wait is over.
    Later(0.25);
    EXPECT_TRUE(Bark("Ann", 4));
}

TEST_F(VoiceBarksTest, HoldsKeepTheSpeakerSilent) {
    struct Case {
        // The two times bracket the hold: after kind 28 Ann is silent at 1.4 s and free at 1.6 s,
        // after kinds 15, 16 and 25 silent at 0.4 s and free at 0.6 s. Kind 2 has no hold of its
        // own; 0.25 s merely clears the ordinary 200 ms wait.
        int32_t kind;
        double silent, free;
    } cases[] = {{28, 1.4, 1.6}, {15, 0.4, 0.6}, {16, 0.4, 0.6}, {25, 0.4, 0.6}, {2, 0.0, 0.25}};
    Voice("KaB_006");
    Voice("LiB_004");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Battle_ResetVoiceBarks();
        char name[16];
        std::snprintf(name, sizeof name, "KaB_%03d", c.kind);
        Voice(name);
        ASSERT_TRUE(Bark("Ann", c.kind));
        if (c.silent > 0) {
            Later(c.silent);
            EXPECT_FALSE(Bark("Ann", 6));
            EXPECT_TRUE(Bark("Bob", 4)) << "others are free";
            Later(c.free - c.silent);
        } else {
            Later(c.free);
        }
        EXPECT_TRUE(Bark("Ann", 6));
        Later(1);
    }
}

TEST_F(VoiceBarksTest, DownUnitsSayOnlyTheirFallUnlessShownInStateFour) {
    for (const char* v : {"KaB_002", "KaB_009", "KaB_028"})
        Voice(v);
    U("Ann")->alive = false;
    U("Ann")->state = 9;
    EXPECT_FALSE(Bark("Ann", 2));
    EXPECT_TRUE(Bark("Ann", 9));
    Later(1);
    EXPECT_TRUE(Bark("Ann", 28));
    // Two seconds outlast the hold that kind 28 puts on its speaker, so the next bark depends on
    // the state alone.
    Later(2);
    U("Ann")->state = 4;
    EXPECT_TRUE(Bark("Ann", 2));
}

TEST_F(VoiceBarksTest, FlagBoundKindsAreAllAFlaggedUnitSays) {
    for (const char* v : {"KaB_002", "KaB_018", "KaB_020"})
        Voice(v);
    struct Case {
        // Each flag lets one of the two bound kinds through and blocks the other: 0x20000 goes
        // with kind 18 and 0x80000 with kind 20. An ordinary kind such as 2 plays only without
        // them.
        uint32_t flags;
        int32_t kind;
        bool plays;
    } cases[] = {{0x20000, 2, false},  {0x20000, 20, false}, {0x20000, 18, true},
                 {0x80000, 18, false}, {0x80000, 20, true},  {0, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " kind " << std::dec << c.kind);
        Battle_ResetVoiceBarks();
        U("Ann")->SetFlags(UNITFLAG_PARTY | c.flags);
        EXPECT_EQ(Bark("Ann", c.kind), c.plays) << "the unit's own flags";
        // The unit goes back to plain party flags, so the second check can get its answer only
        // from the flags in the candidate.
        U("Ann")->SetFlags(UNITFLAG_PARTY);
        Battle_ResetVoiceBarks();
        EXPECT_EQ(Bark("Ann", c.kind, static_cast<int32_t>(c.flags)), c.plays) << "the candidate's flags";
    }
}

TEST_F(VoiceBarksTest, KindsSevenAndNineInBothOrders) {
    const VOICECANDIDATE ann7(U("Ann"), 7), bob9(U("Bob"), 9), orc9(U("Orc"), 9), orc7(U("Orc"), 7);
    struct Case {
        std::vector<VOICECANDIDATE> in;
        VOICECANDIDATE first;
    } cases[] = {
        {{ann7, bob9}, bob9}, {{bob9, ann7}, bob9}, // one side: the fall first
        {{ann7, orc9}, ann7}, {{orc9, ann7}, ann7}, // sides differ, races below 22: kind 7 first
        {{orc7, bob9}, orc7}, {{bob9, orc7}, orc7},
    };
    // Each pair is given in both orders, so the result cannot come from the position in the list.
    for (const Case& c : cases) {
        std::vector<VOICECANDIDATE> list = c.in;
        VoiceBark_Order(&list, true);
        EXPECT_EQ(list.front(), c.first);
    }
    // A race of 22 or more: the one that is not of the party goes first.
    U("Ann")->info.id = 22;
    std::vector<VOICECANDIDATE> list{ann7, orc9};
    VoiceBark_Order(&list, true);
    EXPECT_EQ(list.front(), orc9);
    // What plays follows the order, whatever the shuffle gave.
    U("Ann")->info.id = 3;
    Voice("KaB_007");
    Voice("OrB_009");
    // The list is shuffled before it is ordered, so one pass could succeed by luck; the Orc is
    // also listed first, against the expected winner.
    for (int i = 0; i < 6; ++i) {
        Battle_ResetVoiceBarks();
        const std::vector<VOICECANDIDATE> both{orc9, ann7};
        ASSERT_TRUE(Battle_PlayVoiceFromList(&both));
        EXPECT_EQ(Newest(), "KaB_007.mp3");
    }
}

TEST_F(VoiceBarksTest, EnemiesAndBossesGoFirstAndTheRestByPriority) {
    const VOICECANDIDATE ann1(U("Ann"), 1), orc2(U("Orc"), 2), boss2(U("Boss"), 2), bob3(U("Bob"), 3);
    // A result of 1 means the second candidate goes before the first; 0 leaves the pair to the
    // priority rows.
    EXPECT_EQ(VoiceBark_PairRule(ann1, orc2), 1) << "the enemy flag first";
    EXPECT_EQ(VoiceBark_PairRule(orc2, boss2), 1) << "then the boss flag";
    EXPECT_EQ(VoiceBark_PairRule(ann1, bob3), 0);
    std::vector<VOICECANDIDATE> list{ann1, bob3};
    VoiceBark_Order(&list, true);
    EXPECT_EQ(list.front(), bob3) << "kind 3 is row 0";
    VoiceBark_Order(&list, false);
    EXPECT_EQ(list.front(), bob3) << "undecided pairs keep their order";
    // A lower row speaks earlier. Kinds without a row, negative ones included, get INT32_MAX and
    // so sort behind those that have one.
    struct Case {
        int32_t kind, row;
    } rows[] = {{3, 0},  {7, 1},         {25, 6},         {26, 12},       {13, 18},
                {2, 20}, {0, INT32_MAX}, {31, INT32_MAX}, {-4, INT32_MAX}};
    for (const Case& c : rows)
        EXPECT_EQ(VoiceBark_Priority(c.kind), c.row) << c.kind;
}

TEST_F(VoiceBarksTest, TwoUndecidedCandidatesEachComeFirstAboutHalfTheTime) {
    Voice("KaB_002");
    Voice("LiB_002");
    int ann = 0;
    for (int i = 0; i < 200; ++i) {
        Battle_ResetVoiceBarks();
        const std::vector<VOICECANDIDATE> both{VOICECANDIDATE(U("Ann"), 2), VOICECANDIDATE(U("Bob"), 2)};
        ASSERT_TRUE(Battle_PlayVoiceFromList(&both));
        if (Newest() == "KaB_002.mp3") ++ann;
    }
    // About 100 of the 200 rounds should be Ann's, with a standard deviation near 7, so the bounds
    // lie more than five deviations out. The fixed seed makes the count repeat from run to run.
    EXPECT_GT(ann, 60);
    EXPECT_LT(ann, 140);
}

TEST_F(VoiceBarksTest, APartyWinWaitsFiveSecondsAfterAnEnemyFell) {
    Voice("KaB_003");
    Voice("OrB_009");
    EXPECT_TRUE(Bark("Orc", 9));
    Later(4.5);
    // Speaker and kind both differ from the Orc's bark, so neither of those waits explains the
    // silence. The refused try does not use up kind 3 for the battle: it plays at 5.1 s.
    EXPECT_FALSE(Bark("Ann", 3));
    Later(0.6);
    EXPECT_TRUE(Bark("Ann", 3));
}

TEST_F(VoiceBarksTest, RacesThirtyTwoToOneFortyNineNeverSpeak) {
    Voice("KaB_002");
    struct Case {
        int32_t race;
        bool plays;
    } cases[] = {{0, false},   {1, true},    {31, true},  {32, false},
                 {100, false}, {149, false}, {150, true}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.race);
        Battle_ResetVoiceBarks();
        // Only the number on the unit changes. The file name still comes from the race record, so
        // KaB_002 exists in each case and silence is due to the number; 31/32 and 149/150 mark the
        // two edges.
        U("Ann")->info.id = c.race;
        EXPECT_EQ(Bark("Ann", 2), c.plays);
    }
}

TEST_F(VoiceBarksTest, PrefixesAndSuffixesOfTheRaceRecord) {
    Voice("KaB_002");
    Voice("KaB_002x");
    Voice("KaaaB_002");
    // A suffix of "*" counts as none, while a prefix that is "*" or empty leaves the unit without
    // a voice. Suffix "y" is well formed but has no file.
    struct Case {
        const char* prefix;
        const char* suffix;
        bool plays;
        const char* file;
    } cases[] = {
        {"Ka", "", true, "KaB_002.mp3"},
        {"Ka", "*", true, "KaB_002.mp3"},
        {"Ka", "x", true, "KaB_002x.mp3"},
        {"*", "", false, ""},
        {"", "", false, ""},
        {"Ka", "y", false, ""},
        {"Kaaa", "", true, "KaaaB_002.mp3"}, // four bytes without an end
        {"..\\K", "", false, ""},
        {"Ka", "/..", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.prefix << "|" << c.suffix);
        // Lookups are remembered for the battle, so the reset keeps one case's result from
        // answering for the next.
        Battle_ResetVoiceBarks();
        races[0] = Race(3, c.prefix, c.suffix);
        EXPECT_EQ(Bark("Ann", 2), c.plays);
        // After a silent case the newest entry is still an earlier case's file, so the name is
        // compared only when something played.
        if (c.plays) {
            EXPECT_EQ(Newest(), c.file);
        }
    }
}

TEST_F(VoiceBarksTest, FilesAreLookedUpOncePerBattleAndBadKindsAreRefused) {
    EXPECT_FALSE(Bark("Ann", 6)) << "no file";
    Voice("KaB_006");
    // The pause rules out the 200 ms wait: the refusal comes from the remembered lookup although
    // the file now exists.
    Later(1);
    EXPECT_FALSE(Bark("Ann", 6)) << "remembered as missing";
    Battle_ResetVoiceBarks();
    EXPECT_TRUE(Bark("Ann", 6));
    // The remapped kinds name their target's file.
    Voice("KaB_010");
    Later(1);
    // No file was made for kind 29, so playing at all shows that it uses the name of kind 10.
    EXPECT_TRUE(Bark("Ann", 29));
    EXPECT_EQ(Newest(), "KaB_010.mp3");
    // Kinds beyond the table name nothing.
    for (int32_t kind : {31, 99, -1, -30000}) {
        Later(1);
        EXPECT_FALSE(Bark("Ann", kind)) << kind;
    }
    // Voices off for the character, or no unit: silent.
    VoiceVolume = 0;
    Later(1);
    // This file played earlier in the same battle, so the volume of 0 is what silences it.
    EXPECT_FALSE(Bark("Ann", 6));
    VoiceVolume = 10000;
    EXPECT_FALSE(Battle_PlayVoiceBark(VOICECANDIDATE(nullptr, 6)));
}

// The deformed form sounds "sb081" instead of the voice, once it is known
// to exist (kept for the whole run).
TEST_F(VoiceBarksTest, TheDeformedFormMakesItsOwnSound) {
    folders->Put("sound/sb081.wav", Fixture::MakeWave({}, Fixture::Pcm16(std::vector<int16_t>(2205, 100))));
    // The voice file exists as well, so hearing sb081.wav means the flag chose it and not that the
    // voice was missing.
    Voice("KaB_002");
    U("Ann")->SetFlags(UNITFLAG_PARTY | 0x1000000);
    EXPECT_TRUE(Bark("Ann", 2));
    EXPECT_EQ(Newest(), "sb081.wav");
}

} // namespace
