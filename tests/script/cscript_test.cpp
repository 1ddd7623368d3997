/*
 * Checks how script files are loaded into the script machine and what loads, jumps and ending
 * frames do to its state. Tests write small sources through the fixture, load them, then inspect
 * the frame stack, the reference-counted code, the log and the variable table. That one table
 * holds globals in front and frames' locals behind them, so the order of loads and deletions
 * decides the indices. TakeLog returns the gathered lines and empties the log, so it also serves
 * to drop lines from the preparation.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/script/ScriptFixture.h"

namespace {

using Lines = std::vector<std::string>;

class CScriptLoadTest : public ScriptFixture {};

TEST_F(CScriptLoadTest, EmptyFileLoadsWithoutLabelOnly) {
    Write("empty", "");
    // An empty script still takes 28 bytes; the malformed cases below cut one byte from it and are
    // refused.
    EXPECT_EQ(Fixture::ScriptBytes("").size(), 28u);
    EXPECT_FALSE(M().Load(Path("empty").c_str(), "top"));
    EXPECT_FALSE(M().HasFrames());
    ASSERT_TRUE(M().Load(Path("empty").c_str(), nullptr));
    ASSERT_EQ(M().Frames().size(), 1u);
    EXPECT_EQ(M().Frames()[0]->position, 0u);
    EXPECT_TRUE(M().Frames()[0]->code->code.empty());
    EXPECT_TRUE(M().Frames()[0]->code->labels.empty());
    EXPECT_EQ(M().Frames()[0]->code->FindLabel("x"), -1);
    EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE); // the load pushed the old mode
    // One entry although Load ran twice: the attempt with the absent label must not leave a pushed
    // mode behind.
    EXPECT_EQ(Adventure_ModeStack().size(), 1u);
    EXPECT_STREQ(M().CurrentScriptName(), Path("empty").c_str());
}

TEST_F(CScriptLoadTest, BlocksOfOddLengthSkipTheirTail) {
    // G = 6: one value and two bytes skipped; the local block follows at 18.
    Write("odd", ".global 7\n.raw global 1 2\n.local 5 6\n.raw local 9\n"
                 "push int 1\n.raw jumps 1 2 3\n.label top\n");
    ASSERT_TRUE(M().Load(Path("odd").c_str(), "top"));
    // Values take four bytes, and a shorter remainder is dropped: the global block has 4 + 2 bytes
    // and gives 7, the local block 8 + 1 and gives 5 and 6, and three bytes of jumps give nothing.
    EXPECT_EQ(M().Variables(), (std::vector<int32_t>{7, 5, 6}));
    const ScriptCode* code = M().Frames()[0]->code;
    EXPECT_EQ(code->locals, (std::vector<int32_t>{5, 6}));
    EXPECT_TRUE(code->jumps.empty());
    // Skipped tails still count here; whole values alone would give 16 + 4 + 8 and start the code
    // three bytes early.
    EXPECT_EQ(code->codeBase, 16u + 6 + 9);
    EXPECT_EQ(M().Frames()[0]->position, 6u);
}

TEST_F(CScriptLoadTest, MalformedFilesAreRefusedWithTheirLines) {
    const std::string path = Path("bad");
    // A case without bytes writes no file. The number in an invalid header line is the first four
    // file bytes read as a little-endian integer: "SCRX" is 53 43 52 58 and prints as 58524353. A
    // line with 20524353 therefore comes from a wrong length or label block, not from the magic.
    // 0xFFFFFFF0 + 16 wraps to 0 in 32 bits, yet must be refused.
    const struct {
        const char* name;
        std::string bytes;
        std::string line;
    } cases[] = {
        {"missing", "", "scrMain:error: JumpFile: out of memory. \"" + path + "\""},
        {"27 bytes", Fixture::ScriptBytes("").substr(0, 27), "scrMain:error: JumpFile: out of memory. \"" + path + "\""},
        {"wrong magic", Fixture::ScriptBytes(".magic \"SCRX\""),
         "scrMain:error: JumpFile: invalid header. (58524353) \"" + path + "\""},
        {"code length beyond the file", Fixture::ScriptBytes("end\n.stated code 100"),
         "scrMain:error: JumpFile: invalid header. (20524353) \"" + path + "\""},
        {"huge global length", Fixture::ScriptBytes(".stated global 0xFFFFFFF0"),
         "scrMain:error: JumpFile: invalid header. (20524353) \"" + path + "\""},
        {"cut in the label block", Fixture::ScriptBytes("end\n.label top\n.cut 33"),
         "scrMain:error: JumpFile: invalid header. (20524353) \"" + path + "\""},
        {"label name without its zero", Fixture::ScriptBytes(".raw labels 0x61 0x62"),
         "scrMain:error: JumpFile: invalid header. (20524353) \"" + path + "\""},
        {"label without its position", Fixture::ScriptBytes(".raw labels 0x61 0 1 2"),
         "scrMain:error: JumpFile: invalid header. (20524353) \"" + path + "\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folders->root / "prog/script/bad.scr");
        if (!c.bytes.empty()) WriteBytes("bad", c.bytes);
        // Puts a known value in the table and then empties the log, so that the checks below show
        // a refused file leaving variables, frames and modes alone.
        M().SetVar(0, 3);
        TakeLog();
        EXPECT_FALSE(M().Load(path.c_str(), nullptr));
        EXPECT_EQ(TakeLog(), Lines{c.line});
        EXPECT_FALSE(M().HasFrames());
        EXPECT_EQ(M().Variables(), std::vector<int32_t>{3});
        EXPECT_EQ(Adventure_ModeStack().size(), 0u);
    }
}

TEST_F(CScriptLoadTest, FramesOfOneFileShareItsCodeAndGetFreshLocals) {
    Write("self", ".local 10 20\nend\n.label top\n.label again\n");
    ASSERT_TRUE(M().Load(Path("self").c_str(), "top"));
    M().SetVar(1, 99); // the first frame's second local
    // File and label names match without regard to case, so this frame shares the loaded code. Its
    // locals start from the code's initial values, which is why 10 and 20 follow, not the first
    // frame's 99.
    ASSERT_TRUE(M().Load(Path("SELF").c_str(), "AGAIN"));
    ASSERT_EQ(M().Frames().size(), 2u);
    EXPECT_EQ(M().Frames()[0]->code, M().Frames()[1]->code);
    EXPECT_EQ(M().Frames()[0]->code->refCount, 2);
    EXPECT_EQ(M().Frames()[1]->localBase, 2);
    EXPECT_EQ(M().Variables(), (std::vector<int32_t>{10, 99, 10, 20}));
    // A missing label of a shared code fails and adds nothing.
    EXPECT_FALSE(M().Load(Path("self").c_str(), "nowhere"));
    EXPECT_EQ(M().Variables().size(), 4u);
    EXPECT_EQ(M().Frames()[0]->code->refCount, 2);
}

TEST_F(CScriptLoadTest, LabelsIgnoreCaseAndTheFirstOfANameWins) {
    Write("labels", ".byte 0 0 0 0 0 0 0 0 0 0\n"
                    ".label top 4\n.label Top 8\n.label top 9\n.label \"\xB5\x41\" 2\n");
    ASSERT_TRUE(M().Load(Path("labels").c_str(), nullptr));
    ScriptCode* code = M().Frames()[0]->code;
    EXPECT_EQ(code->labels.size(), 3u);
    EXPECT_EQ(code->labels.at("top"), 4);           // the first "top" is kept
    // The map keeps "top" and "Top" as separate keys, but this search ignores case and takes the
    // first match in key order. 'T' (0x54) precedes 't' (0x74), so the result is 8, not 4.
    EXPECT_EQ(code->FindLabel("TOP"), 8);           // "Top" sorts before "top"
    EXPECT_EQ(code->FindLabel("\xB5\x41"), 2);  // a double-byte name
    EXPECT_EQ(code->FindLabel("\xB5\x61"), -1); // its trail byte is no letter to fold
    EXPECT_EQ(code->FindLabel(""), 0);
    EXPECT_EQ(code->FindLabel(nullptr), 0);
}

TEST_F(CScriptLoadTest, AFoundLabelBeginsANewSpeaker) {
    Write("hook", "end\nend\n.label Start 1\n");
    std::strcpy(Adv.speaker, "Someone");
    ASSERT_TRUE(M().Load(Path("hook").c_str(), "start"));
    EXPECT_EQ(M().Frames()[0]->position, 1u);
    EXPECT_STREQ(Adv.speaker, "");
    // Sets the name again to show that searches which find no stored label leave the speaker
    // alone.
    std::strcpy(Adv.speaker, "Someone");
    M().Frames()[0]->code->FindLabel("missing");
    M().Frames()[0]->code->FindLabel("");
    EXPECT_STREQ(Adv.speaker, "Someone");
}

// At 40 both B and C qualify and the later one wins; 39 falls back to A. The position is unsigned,
// so 0xFFFFFFFF is the far end, not -1.
TEST_F(CScriptLoadTest, LabelAtOrBeforeTakesTheLastAtTheHighestPosition) {
    Write("near", ".label A 0\n.label B 40\n.label C 40\n.label D 60\n");
    ASSERT_TRUE(M().Load(Path("near").c_str(), nullptr));
    const ScriptCode* code = M().Frames()[0]->code;
    EXPECT_STREQ(code->LabelAtOrBefore(39), "A");
    EXPECT_STREQ(code->LabelAtOrBefore(40), "C");
    EXPECT_STREQ(code->LabelAtOrBefore(59), "C");
    EXPECT_STREQ(code->LabelAtOrBefore(0xFFFFFFFFu), "D");
}

TEST_F(CScriptLoadTest, GlobalFileAndLaterGlobalBlocks) {
    Write("global", ".global 1 2 3\n.local 4\n");
    Write("plain", ".local 8\nend\n");
    Write("withglobals", ".global 50\nend\n");
    ASSERT_TRUE(M().LoadGlobal(Path("global").c_str()));
    // The file's locals stay behind as further globals.
    EXPECT_EQ(M().Variables(), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(M().GlobalInitialValues(), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(TakeLog(), Lines{"scrMain:error: SubLocal: (0 != 1) \"" + Path("global") + "\""});
    EXPECT_FALSE(M().HasFrames());
    EXPECT_EQ(Adventure_ModeStack().size(), 0u); // no game mode for the global file

    // Once a global file is loaded, a script's own global block is logged as a conflict and left
    // out, but the load still succeeds.
    ASSERT_TRUE(M().Load(Path("withglobals").c_str(), nullptr));
    EXPECT_EQ(TakeLog(), Lines{"scrMain:error: JumpFile: conflicting global-data. \"" + Path("withglobals") + "\""});
    EXPECT_EQ(M().Variables().size(), 4u);

    M().SetVar(0, 77);
    ASSERT_TRUE(M().Load(Path("plain").c_str(), nullptr));
    // Only the four saved globals are rewritten: 77 goes back to 1, while the running frame's
    // local 8 stays at index 4. ResetScript then removes the frames and their locals.
    M().ResetGlobals();
    EXPECT_EQ(M().Variables(), (std::vector<int32_t>{1, 2, 3, 4, 8}));
    M().ResetScript();
    EXPECT_EQ(M().Variables(), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_FALSE(M().HasFrames());
}

TEST_F(CScriptLoadTest, GlobalBlockWithoutGlobalFileGoesInFront) {
    Write("first", ".global 1\n.local 5\nend\n");
    Write("second", ".global 7 8\n.local 6\nend\n");
    ASSERT_TRUE(M().Load(Path("first").c_str(), nullptr));
    EXPECT_EQ(M().Frames()[0]->localBase, 1);
    ASSERT_TRUE(M().Load(Path("second").c_str(), nullptr));
    EXPECT_EQ(TakeLog(), Lines{"scrMain:warning: JumpFile: addition global-data. \"" + Path("second") + "\""});
    // The later block goes in at index 0 and pushes the older values up by two. The first frame's
    // localBase must follow from 1 to 3, or it would no longer point at its 5.
    EXPECT_EQ(M().Variables(), (std::vector<int32_t>{7, 8, 1, 5, 6}));
    EXPECT_EQ(M().Frames()[0]->localBase, 3);
    EXPECT_EQ(M().Frames()[1]->localBase, 4);
    // Without global initial values no locals can be removed.
    M().DeleteFrame(M().Frames().back());
    EXPECT_EQ(TakeLog(), Lines{"scrMain:error: SubLocal: (0 != 1) \"" + Path("second") + "\""});
    EXPECT_EQ(M().Variables().size(), 5u);
}

TEST_F(CScriptLoadTest, VariableIndicesBeyondTheTable) {
    for (uint32_t i = 0; i < 500; ++i) M().SetVar(i, 1);
    TakeLog();
    // Reading past the table grows it up to that index with zeros and logs once; the second read
    // finds the index present and is silent.
    EXPECT_EQ(M().GetVar(1000), 0);
    EXPECT_EQ(M().Variables().size(), 1001u);
    EXPECT_EQ(TakeLog(), Lines{"scrMain:error: GetVar: index(1000)"});
    EXPECT_EQ(M().GetVar(1000), 0);
    EXPECT_TRUE(TakeLog().empty());
    M().SetVar(1002, 5);
    EXPECT_EQ(TakeLog(), Lines{"scrMain:error: SetVar: index(1002)"});
    EXPECT_EQ(M().GetVar(1002), 5);

    // -1 and other indices past the limit read 0 and drop the write.
    EXPECT_EQ(M().GetVar(0xFFFFFFFFu), 0);
    M().SetVar(0x7FFFFFFFu, 5);
    // The limit itself is already out of range. Refused indices do not grow the table, and the log
    // prints them as signed numbers.
    EXPECT_EQ(M().GetVar(SCRIPT_VARIABLE_LIMIT), 0);
    EXPECT_EQ(TakeLog(), (Lines{"scrMain:error: GetVar: index(-1)", "scrMain:error: SetVar: index(2147483647)",
                                "scrMain:error: GetVar: index(1048576)"}));
    EXPECT_EQ(M().Variables().size(), 1003u);
}

TEST_F(CScriptLoadTest, AValueWrittenPastTheTableKeepsItsIndexWhenFramesEnd) {
    Write("global", ".global 1 2 3\n");
    ASSERT_TRUE(M().LoadGlobal(Path("global").c_str()));
    Write("main", ".local 40 41\nend\n");
    Write("next", ".local 50\nend\n");
    // A frame writes past the table and ends.
    ASSERT_TRUE(M().Load(Path("main").c_str(), nullptr));
    M().SetVar(10, 77);
    TakeLog();
    // The frame's locals lie at 3 and 4, below the written index. Removing them would slide the 77
    // from 10 down to 8, so they stay.
    M().DeleteFrame(M().Frames().back());
    EXPECT_EQ(M().GetVar(10), 77);
    EXPECT_EQ(M().Variables().size(), 11u);
    // A later frame's locals come after it and go again at its end.
    ASSERT_TRUE(M().Load(Path("next").c_str(), nullptr));
    EXPECT_EQ(M().Frames()[0]->localBase, 11);
    M().DeleteFrame(M().Frames().back());
    EXPECT_EQ(M().Variables().size(), 11u);
    // A frame replaced after such a write (a jump to another file).
    ASSERT_TRUE(M().Load(Path("main").c_str(), nullptr));
    M().SetVar(20, 88);
    ASSERT_TRUE(M().Load(Path("next").c_str(), nullptr));
    // The ended frame's locals lie at 11 and 12. Taking them out would move 88 from 20 to 18 and
    // the other frame's base from 21 to 19, so nothing shifts.
    M().DeleteFrame(M().Frames().front());
    EXPECT_EQ(M().GetVar(10), 77);
    EXPECT_EQ(M().GetVar(20), 88);
    ASSERT_EQ(M().Frames().size(), 1u);
    EXPECT_EQ(M().Frames()[0]->localBase, 21);
    EXPECT_EQ(M().GetVar(21), 50);
    EXPECT_EQ(TakeLog(), Lines{"scrMain:error: SetVar: index(20)"});
}

TEST_F(CScriptLoadTest, JumpToLabelMovesTheRunningFrame) {
    EXPECT_EQ(M().JumpToLabel("top"), -1);
    EXPECT_EQ(M().CurrentScriptName(), nullptr);
    Write("jumps", "end\nend\nend\n.label top 2\n");
    ASSERT_TRUE(M().Load(Path("jumps").c_str(), nullptr));
    // A found label returns its position and stores it in the frame; a failed jump must leave the
    // frame where it was.
    EXPECT_EQ(M().JumpToLabel("TOP"), 2);
    EXPECT_EQ(M().Frames()[0]->position, 2u);
    EXPECT_EQ(M().JumpToLabel("none"), -1);
    EXPECT_EQ(M().Frames()[0]->position, 2u);
}

TEST_F(CScriptLoadTest, AFrameThatNeverReachedTheStackChangesNothing) {
    Write("one", ".local 1\nend\n");
    ASSERT_TRUE(M().Load(Path("one").c_str(), nullptr));
    auto* loose = new ScriptFrame;
    // This frame was never put on the stack, so deleting it must not remove locals or lower the
    // refCount of the other frame's code.
    M().DeleteFrame(loose);
    EXPECT_EQ(M().Frames().size(), 1u);
    EXPECT_EQ(M().Variables().size(), 1u);
    EXPECT_EQ(M().Frames()[0]->code->refCount, 1);
}

TEST_F(CScriptLoadTest, IdleWhenNoFrameIsLeft) {
    EXPECT_TRUE(App_IsScriptIdle());
    Write("one", "end\n");
    ASSERT_TRUE(M().Load(Path("one").c_str(), nullptr));
    // A loaded frame is enough to end the idle state; the test does not run its code.
    EXPECT_FALSE(App_IsScriptIdle());
    M().ResetScript();
    EXPECT_TRUE(App_IsScriptIdle());
}

} // namespace
