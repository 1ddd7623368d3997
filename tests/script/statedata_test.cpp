/*
 * Tests saving the script machine to a byte block and restoring it. Block writes the bytes by
 * hand, so the layout is checked independently of GetData and tests can also build blocks whose
 * counts disagree. A full restore brings back frames, positions, variables and the value stack; a
 * partial one loads the top frame at its start and leaves the stack empty. The fixture loads three
 * globals first, because a frame's locals are placed after them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "tests/script/ScriptFixture.h"

namespace {

using Lines = std::vector<std::string>;

struct SavedValue {
    uint8_t kind, type;
    uint32_t payload;
    std::string text;
};
struct SavedFrame {
    std::string name;
    int32_t position;
};

// The lowest byte goes first: 3 becomes 03 00 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A state block written by hand.
std::vector<uint8_t> Block(const std::vector<int32_t>& vars, uint32_t g, const std::vector<SavedValue>& values,
                           const std::vector<SavedFrame>& frames, uint8_t retry) {
    std::vector<uint8_t> b;
    // Holds the place of the block's length, which is known at the end and counts these four bytes
    // too.
    Put32(b, 0);
    b.insert(b.end(), {'S', 'C', 'R', 'M'});
    Put32(b, static_cast<uint32_t>(vars.size()));
    for (int32_t v : vars) Put32(b, static_cast<uint32_t>(v));
    // The global count is passed apart from the table, so a test can make the two disagree.
    Put32(b, g);
    Put32(b, static_cast<uint32_t>(values.size()));
    for (const SavedValue& v : values) {
        b.push_back(v.kind);
        b.push_back(v.type);
        Put32(b, v.payload);
        // An empty text still gets its closing zero, so a record without text is 7 bytes long.
        b.insert(b.end(), v.text.begin(), v.text.end());
        b.push_back(0);
    }
    Put32(b, static_cast<uint32_t>(frames.size()));
    for (const SavedFrame& f : frames) {
        b.insert(b.end(), f.name.begin(), f.name.end());
        b.push_back(0);
        Put32(b, static_cast<uint32_t>(f.position));
    }
    b.push_back(retry);
    const auto n = static_cast<uint32_t>(b.size());
    std::memcpy(b.data(), &n, 4);
    return b;
}

class StateDataTest : public ScriptFixture {
  protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        Write("global", ".global 1 2 3\n");
        // A label names a position: top is 1 here and mid is 2 in the next script. Neither is the
        // start 0, so a frame restored at its label cannot be mistaken for one loaded afresh.
        Write("main", ".local 40 41\nend\nend\n.label top 1\n");
        Write("sub", ".local 50\nend\nend\nend\n.label mid 2\n");
        Write("leaf", ".local 60 61 62\nend\n");
        ASSERT_TRUE(M().LoadGlobal(Path("global").c_str()));
        TakeLog();
    }
    // Three frames: main at 1, sub at 2, leaf at 0; globals 7 8 9; locals
    // 40 41 | 50 | 60 61 62 with the leaf's changed.
    void ThreeFrames() {
        // The load order decides where the locals lie: globals at 0 to 2, main at 3 and 4, sub at
        // 5, leaf at 6 to 8. Indices 6 and 8 below are therefore the leaf's first and third local.
        ASSERT_TRUE(M().Load(Path("main").c_str(), "top"));
        ASSERT_TRUE(M().Load(Path("sub").c_str(), "mid"));
        ASSERT_TRUE(M().Load(Path("leaf").c_str(), nullptr));
        for (uint32_t i = 0; i < 3; ++i) M().SetVar(i, static_cast<int32_t>(7 + i));
        M().SetVar(6, 600);
        M().SetVar(8, 620);
    }
    bool Set(const std::vector<uint8_t>& b, bool full) { return M().SetData(b.data(), b.size(), full); }
};

TEST_F(StateDataTest, GetDataLaysOutTheWholeMachine) {
    ASSERT_TRUE(M().Load(Path("sub").c_str(), "mid"));
    M().Stack().push_back(ScriptValue::Text("hi"));
    M().Stack().push_back(ScriptValue::Ref(2));
    M().RequestRetry();
    std::vector<uint8_t> b;
    ASSERT_TRUE(M().GetData(b));
    const std::string name = Path("sub");
    const std::vector<uint8_t> expected =
        Block({1, 2, 3, 50}, 3, {{7, SVT_TEXT, 0xFFFFFFFFu, "hi"}, {11, SVT_REF, 2, ""}}, {{name, 2}}, 1);
    EXPECT_EQ(b, expected);
    // The terms follow the layout: length, magic, variable count, four variables, global count,
    // value count, two value records, frame count, name with its zero, position and retry flag.
    EXPECT_EQ(b.size(), 4u + 4 + 4 + 16 + 4 + 4 + (6 + 3) + (6 + 1) + 4 + name.size() + 1 + 4 + 1);
}

TEST_F(StateDataTest, FullRoundTripRestoresEverything) {
    ThreeFrames();
    // Moves the leaf off its start, so the restore has to use the saved position.
    M().Frames()[2]->position = 1;
    M().Stack().push_back(ScriptValue::Float(2.5f));
    M().Stack().push_back(ScriptValue::Text("\xC4\xE3\xBA\xC3"));
    M().Stack().push_back(ScriptValue::Bool(1));
    M().RequestRetry();
    std::vector<uint8_t> saved;
    ASSERT_TRUE(M().GetData(saved));
    const std::vector<int32_t> vars = M().Variables();

    // The machine, the mode and the mode stack are cleared so that nothing left over can pass for
    // restored state.
    M().ResetScript();
    GameMode = GAMEMODE_NONE;
    Adventure_ModeStack().clear();
    ASSERT_TRUE(Set(saved, true));
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(M().Variables(), vars);
    ASSERT_EQ(M().Frames().size(), 3u);
    EXPECT_EQ(M().Frames()[0]->position, 1u);
    EXPECT_EQ(M().Frames()[1]->position, 2u);
    EXPECT_EQ(M().Frames()[2]->position, 1u);
    // Three globals, two locals of main and one of sub come before the leaf's: 3 + 2 + 1 = 6.
    EXPECT_EQ(M().Frames()[2]->localBase, 6);
    ASSERT_EQ(M().Stack().size(), 3u);
    EXPECT_EQ(M().Stack()[0].Type(), SVT_FLOAT);
    EXPECT_FLOAT_EQ(M().Stack()[0].PayloadFloat(), 2.5f);
    EXPECT_STREQ(M().Stack()[1].GetText(), "\xC4\xE3\xBA\xC3");
    EXPECT_EQ(M().Stack()[1].Kind(), SVK_INT);
    EXPECT_EQ(M().Stack()[2].Type(), SVT_BOOL);
    EXPECT_EQ(M().RetryFlag(), 1);
    EXPECT_EQ(Adventure_ModeStack().size(), 3u); // each load entered the script mode
    std::vector<uint8_t> again;
    M().GetData(again);
    EXPECT_EQ(again, saved);
}

TEST_F(StateDataTest, PartialRestoreLoadsTheTopFrameAtItsStartWithItsOwnLocals) {
    ThreeFrames();
    M().Stack().push_back(ScriptValue::Int32(5));
    M().Stack().push_back(ScriptValue::Text("x"));
    std::vector<uint8_t> saved;
    M().GetData(saved);

    ASSERT_TRUE(Set(saved, false));
    ASSERT_EQ(M().Frames().size(), 1u);
    EXPECT_STREQ(M().CurrentScriptName(), Path("leaf").c_str());
    EXPECT_EQ(M().Frames()[0]->position, 0u);
    // With main and sub gone, the leaf's locals move from index 6 down to 3, right after the
    // globals.
    EXPECT_EQ(M().Frames()[0]->localBase, 3);
    // The leaf's saved locals, not the first ones after the globals.
    EXPECT_EQ(M().Variables(), (std::vector<int32_t>{7, 8, 9, 600, 61, 620}));
    EXPECT_TRUE(M().Stack().empty());
    // The block holds 9 variables, 6 of them beyond the globals, while the leaf has 3. The
    // difference is logged but does not stop the restore.
    EXPECT_EQ(TakeLog(), Lines{"scrMain:warning: SetData: the number of local-data is different. (3 != 6) \"" +
                               Path("leaf") + "\""});
}

TEST_F(StateDataTest, OneFrameGetsTheSameLocalsInBothModes) {
    // The frame wrote past the table: its locals are still the first after the globals.
    ASSERT_TRUE(M().Load(Path("main").c_str(), "top"));
    M().SetVar(3, 400);
    M().SetVar(4, 410);
    // Index 8 lies beyond main's locals at 3 and 4 and stretches the table to 9 entries, so 6
    // count as saved locals. Taking main's two from the end of the table would bring in this 99.
    M().SetVar(8, 99);
    TakeLog();
    std::vector<uint8_t> saved;
    M().GetData(saved);
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full);
        ASSERT_TRUE(Set(saved, full));
        EXPECT_EQ(M().Variables(), (std::vector<int32_t>{1, 2, 3, 400, 410}));
        EXPECT_EQ(M().Frames()[0]->localBase, 3);
        EXPECT_EQ(TakeLog(),
                  Lines{"scrMain:warning: SetData: the number of local-data is different. (2 != 6) \"" +
                        Path("main") + "\""});
    }
}

TEST_F(StateDataTest, ValueRecordsComeBackBottomFirstInFullModeOnly) {
    const std::vector<uint8_t> b =
        Block({1, 2, 3}, 3, {{7, SVT_LITERAL, 12, ""}, {7, SVT_TEXT, 0xFFFFFFFFu, "abc"}}, {}, 0);
    // A partial restore passes over the value records and still succeeds, even with no frame in
    // the block.
    ASSERT_TRUE(Set(b, false));
    EXPECT_TRUE(M().Stack().empty());
    ASSERT_TRUE(Set(b, true));
    ASSERT_EQ(M().Stack().size(), 2u);
    EXPECT_EQ(M().Stack()[0].GetPayload(), 12u);
    EXPECT_STREQ(M().Stack()[1].GetText(), "abc");
    EXPECT_FALSE(M().HasFrames());
}

TEST_F(StateDataTest, DifferentCountsRestoreWhatFits) {
    // Two saved globals for three: the third keeps its initial value.
    ASSERT_TRUE(Set(Block({70, 80}, 2, {}, {}, 1), false));
    EXPECT_EQ(TakeLog(), Lines{"scrMain:warning: SetData: the number of global-data is different. (3 != 2)"});
    EXPECT_EQ(M().Variables(), (std::vector<int32_t>{70, 80, 3}));
    EXPECT_EQ(M().RetryFlag(), 1);
    // A saved global count of 0 keeps every initial value.
    ASSERT_TRUE(Set(Block({70, 80, 90}, 0, {}, {}, 0), true));
    EXPECT_EQ(M().Variables(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(M().RetryFlag(), 0);
    TakeLog();
    // No saved variables at all: main keeps its initial locals.
    ASSERT_TRUE(Set(Block({}, 3, {}, {{Path("main"), 1}}, 0), true));
    EXPECT_EQ(M().Variables(), (std::vector<int32_t>{1, 2, 3, 40, 41}));
    EXPECT_EQ(TakeLog().back(), "scrMain:warning: SetData: the number of local-data is different. (2 != 0) \"" +
                                    Path("main") + "\"");
    // Five saved variables, three globals: main's two locals from index 3 on.
    ASSERT_TRUE(Set(Block({1, 2, 3, 44, 45}, 3, {}, {{Path("main"), 1}}, 0), true));
    EXPECT_EQ(M().Variables(), (std::vector<int32_t>{1, 2, 3, 44, 45}));
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(StateDataTest, SavedNamesAreLookedForUnderTheScriptFolderFirst) {
    // A save from an install elsewhere: the base name finds this install's file.
    ASSERT_TRUE(Set(Block({1, 2, 3, 0, 0}, 3, {}, {{"/old/place/script\\MAIN.scr", 1}}, 0), true));
    EXPECT_STREQ(M().CurrentScriptName(), Path("MAIN").c_str());
    EXPECT_EQ(M().Frames()[0]->position, 1u);

    // A script in a sub-folder of the script folder comes back by its stored name.
    folders->Put("script/ev/deep.scr", Fixture::ScriptBytes("end\n"));
    const std::string deep = File_MakePath(PATH_SCRIPT, "ev\\deep");
    ASSERT_TRUE(Set(Block({1, 2, 3}, 3, {}, {{deep, 0}}, 0), true));
    EXPECT_STREQ(M().CurrentScriptName(), deep.c_str());
    TakeLog();

    // Any other stored name is not opened.
    folders->Put("elsewhere/gone.scr", Fixture::ScriptBytes("end\n"));
    const std::string outside = folders->Prog() + "elsewhere\\gone.scr";
    const std::string escaping = File_MakePath(PATH_SCRIPT, "x");
    // Cutting the 5 characters of x.scr leaves the script folder, so this name begins inside that
    // folder and then climbs out of it.
    const std::string up = escaping.substr(0, escaping.size() - 5) + "..\\elsewhere\\gone.scr";
    for (const std::string& name : {outside, up}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Set(Block({1, 2, 3}, 3, {}, {{name, 0}}, 0), true));
        const Lines log = TakeLog();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), "path refused: " + name);
        EXPECT_FALSE(M().HasFrames());
    }
}

TEST_F(StateDataTest, BadBlocksFailWithTheMachineEmpty) {
    ThreeFrames();
    std::vector<uint8_t> good;
    M().GetData(good);
    std::vector<uint8_t> wrongMagic = good;
    // Byte 7 is the last of the magic. The log shows the four bytes as one number with the lowest
    // byte last, so the X, 0x58, stands in front.
    wrongMagic[7] = 'X';
    std::vector<uint8_t> hugeCount = Block({1, 2, 3}, 3, {}, {}, 0);
    // Bytes 8 to 11 hold the variable count, so 3 becomes 0x7F0000FF. Reading stops at offset 12,
    // just behind the count, in a block of 37 bytes.
    hugeCount[8] = 0xFF;
    hugeCount[11] = 0x7F;
    std::vector<uint8_t> missingFrame = Block({1, 2, 3}, 3, {}, {{Path("nothing"), 0}}, 0);

    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string line; // the last line logged
    } cases[] = {
        {"20 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 20), ""},
        {"wrong magic", wrongMagic, "scrMain:error: SetData: invalid header. (58524353)"},
        {"variable count beyond the block", hugeCount, "scrMain:error: SetData: block cut off. offset(12) size(37)"},
        {"cut before the retry flag", std::vector<uint8_t>(good.begin(), good.end() - 1),
         "scrMain:error: SetData: block cut off. offset(" + std::to_string(good.size() - 1) + ") size(" +
             std::to_string(good.size()) + ")"},
        {"a frame that cannot be loaded", missingFrame,
         "scrMain:error: JumpFile: out of memory. \"" + Path("nothing") + "\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with frames and changed globals, so the empty machine and the 1 2 3
        // checked at the end must come from the failed restore.
        ThreeFrames();
        TakeLog();
        std::vector<uint8_t> bytes = c.bytes;
        if (std::string(c.name) == "20 bytes") {
            // The length field is made to agree with the shortened block, so the size of 20 itself
            // is what gets refused. The case cut by one byte keeps its old length, which is why
            // its log line shows the full size.
            const uint32_t twenty = 20;
            std::memcpy(bytes.data(), &twenty, 4);
        }
        EXPECT_FALSE(Set(bytes, true));
        const Lines log = TakeLog();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back(), c.line.empty() ? "scrMain:error: SetData: invalid arg. size(20)" : c.line);
        EXPECT_FALSE(M().HasFrames());
        EXPECT_TRUE(M().Stack().empty());
        EXPECT_EQ(M().Variables(), (std::vector<int32_t>{1, 2, 3}));
    }
}

} // namespace
