/*
 * Checks three parts of the script layer: reading typed arguments with defaults, holding the
 * global game mode for a scope, and working through a queue of script calls. The argument and
 * queue tests run on the machine that ScriptFixture sets up and compare the log, the variables and
 * the started frames with exact values. Both fixtures empty the log at the end of their setup, so
 * a test sees just the lines it caused. The queue tests also collect callback events in a shared
 * list, which is cleared before each test.
 */
#include <gtest/gtest.h>

#include <bit>

#include "script/ScopedGameMode.h"
#include "script/ScriptArgs.h"
#include "script/ScriptCallList.h"
#include "tests/script/ScriptFixture.h"

namespace {

using Lines = std::vector<std::string>;

class ScriptArgsTest : public ScriptFixture {
  protected:
    // The base setup has to run first, since the machine is used right after it. Variable 3 gets
    // 77 because the reference at index 5 points to it. The tests address the values by position,
    // so a new entry belongs at the end of the list.
    void SetUp() override {
        ScriptFixture::SetUp();
        for (uint32_t i = 0; i < 4; ++i) M().SetVar(i, 0);
        M().SetVar(3, 77);
        values = {ScriptValue::Literal(330), ScriptValue::Float(2.9f), ScriptValue::Float(-2.9f),
                  ScriptValue::Text("0x1F"), ScriptValue::Text("1e3"),   ScriptValue::Ref(3),
                  ScriptValue::Int32(42),    ScriptValue::None()};
        TakeLog();
    }
    std::vector<ScriptValue> values;
};

TEST_F(ScriptArgsTest, ValuesConvertToTheWantedType) {
    const ScriptArgs args("SP_Test", ScriptArgList(values), 7);
    // Floats are cut toward zero: 2.9 gives 2 and -2.9 gives -2, where rounding down would give
    // -3.
    EXPECT_EQ(args.GetInt(1, 0), 2);
    EXPECT_EQ(args.GetInt(2, 0), -2);
    EXPECT_FLOAT_EQ(args.GetFloat(3, 0.0f), 31.0f);   // a strict integer text that is no float text
    EXPECT_FLOAT_EQ(args.GetFloat(4, 0.0f), 1000.0f);
    EXPECT_EQ(args.GetInt(3, 0), 31);
    EXPECT_EQ(args.GetInt(5, 0), 77);                  // a reference gives its variable
    EXPECT_FLOAT_EQ(args.GetFloat(6, 0.0f), 42.0f);
    EXPECT_EQ(args.GetInt(7, 5), -1);                  // none: its payload
    std::string text;
    args.GetString(text, 6, "");
    EXPECT_EQ(text, "42");
    args.GetString(text, 1, "");
    EXPECT_EQ(text, "2.9");
    args.GetString(text, 4, "");
    EXPECT_EQ(text, "1e3");
    EXPECT_EQ(args.GetRaw(3, 0), 0xFFFFFFFFu); // a text's payload, not its number
    EXPECT_EQ(args.GetRaw(5, 0), 3u);          // a reference's index
    EXPECT_EQ(args.GetRaw(1, 0), std::bit_cast<uint32_t>(2.9f));
    EXPECT_EQ(args.GetRaw(0, 0), 330u);
    ScriptParamEx p;
    args.GetParam(p, 4, ScriptParamEx(1));
    EXPECT_EQ(p.GetType(), SPT_TEXT);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ScriptArgsTest, MissingArgumentsTakeTheDefaultAndAreReportedUpToTheRequiredCount) {
    // Two values are handed over, and 2 is also the required count. Index 3 lies above that count,
    // so its default comes back silently; index 2 is missing but equal to the count, so each read
    // of it is reported.
    const ScriptArgs args("SP_BtlBegin", ScriptArgList(values.data(), 2), 2);
    EXPECT_EQ(args.GetInt(3, 9), 9);
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(args.GetInt(2, 9), 9);
    EXPECT_FLOAT_EQ(args.GetFloat(2, 1e9f), 1e9f);
    std::string text;
    args.GetString(text, 2, "dflt");
    EXPECT_EQ(text, "dflt");
    // A negative index counts as missing: the default 4 comes back and the log line shows -1.
    EXPECT_EQ(args.GetRaw(-1, 4), 4u);
    EXPECT_EQ(TakeLog(), (Lines{"Error: Script parameters are insufficient. (SP_BtlBegin index:2)",
                                "Error: Script parameters are insufficient. (SP_BtlBegin index:2)",
                                "Error: Script parameters are insufficient. (SP_BtlBegin index:2)",
                                "Error: Script parameters are insufficient. (SP_BtlBegin index:-1)"}));
    // A null name prints as nothing, so the bracket is followed directly by the space before
    // "index".
    const ScriptArgs unnamed(nullptr, ScriptArgList(), 1);
    EXPECT_EQ(unnamed.GetInt(1, 3), 3);
    EXPECT_EQ(TakeLog(), Lines{"Error: Script parameters are insufficient. ( index:1)"});
}

TEST(ScopedGameModeTest, EntersOnceAndPutsTheOldModeBack) {
    GameMode = GAMEMODE_ADVENTURE;
    ScopedGameMode scope;
    EXPECT_EQ(scope.Saved(), GAMEMODE_NONE);
    EXPECT_FALSE(scope.Enter(GAMEMODE_NONE));
    EXPECT_TRUE(scope.Enter(GAMEMODE_BATTLE));
    EXPECT_EQ(GameMode, GAMEMODE_BATTLE);
    // The mode changes while the scope is still entered. The second Enter must be refused without
    // saving again, or Leave would bring back the title mode instead of the adventure mode.
    GameMode = GAMEMODE_TITLE;
    EXPECT_FALSE(scope.Enter(GAMEMODE_BATTLE));
    EXPECT_EQ(scope.Saved(), GAMEMODE_ADVENTURE);
    EXPECT_EQ(GameMode, GAMEMODE_TITLE);
    scope.Leave();
    EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE);
    scope.Leave();
    EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE);
    GameMode = GAMEMODE_NONE;
}

Lines g_events;
// The script files the calls started, in frame order.
std::vector<std::string> Started() {
    std::vector<std::string> out;
    for (const ScriptFrame* f : ScriptMachine.Frames()) out.push_back(f->code->fileName);
    return out;
}

// Writes stage, started flag, label and user number, such as "0 1 win 21". In these tests a call
// that is carried out gives stages 0, 1 and 2, and one that is given up gives 0 and then 3. The
// flag is 1 at stage 0 even for calls that then fail to start.
void Progress(int stage, int started, const ScriptCall& call, ScriptCallRequest& request) {
    g_events.push_back(std::to_string(stage) + " " + std::to_string(started) + " " + call.label + " " +
                       std::to_string(request.user));
}

class ScriptCallListTest : public ScriptFixture {
  protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        g_events.clear();
        for (uint32_t i = 0; i < 25; ++i) M().SetVar(i, 0);
        // Calls with an empty path use this script, so a test decides whether they can start by
        // writing battle01 or leaving it out.
        list.defaultPath = Path("battle01");
        TakeLog();
    }
    static ScriptCall Call(const char* path, const char* label, int32_t result,
                           std::vector<std::pair<uint32_t, int32_t>> presets = {}, uint8_t draw = 0) {
        ScriptCall c;
        c.path = path;
        c.label = label;
        c.result = result;
        c.presets = std::move(presets);
        c.battleDraw = draw;
        return c;
    }
    ScriptCallList list;
};

TEST_F(ScriptCallListTest, DisabledRunDoesNothing) {
    ScriptCallRequest r;
    r.primary = Call("", "a", 1);
    list.Add(r);
    int32_t result = 5;
    EXPECT_FALSE(list.Run(false, &result));
    // The result is cleared although nothing ran, while the request stays queued.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(list.Pending(), 1u);
    EXPECT_TRUE(Started().empty());
}

TEST_F(ScriptCallListTest, AStartedCallSetsItsPresetsAndHandsItsResult) {
    ScriptCallRequest r;
    // Variable 12 appears twice, so its 3 is overwritten by 4. The final 1 is the draw flag, which
    // shows up as Adv.battleShown.
    r.primary = Call("", "win", 7, {{12, 3}, {9, 0}, {12, 4}}, 1);
    r.callback = Progress;
    r.user = 21;
    list.Add(r);
    Write("battle01", "end\n.label win 0\n");
    int32_t result = 0;
    EXPECT_TRUE(list.Run(true, &result));
    EXPECT_EQ(result, 7);
    EXPECT_EQ(list.Started(), 1);
    EXPECT_EQ(M().GetVar(12), 4); // presets in list order
    EXPECT_TRUE(Adv.battleShown);
    EXPECT_EQ(Started(), (std::vector<std::string>{Path("battle01")}));
    EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE);
    EXPECT_EQ(g_events, (Lines{"0 1 win 21", "1 1 win 21", "2 1 win 21"}));
    EXPECT_EQ(list.Pending(), 0u);
}

TEST_F(ScriptCallListTest, PathsComeFromTheDefaultOrTheScriptFolder) {
    const std::string absolute = folders->Prog() + "x.scr";
    Write("event", "end\n.label l 0\n");
    folders->Put("x.scr", Fixture::ScriptBytes("end\n.label l 0\n"));
    // Each pass queues and runs one call, and the second script's frame follows the first. The
    // null pointer shows that a caller may do without the result.
    for (const char* path : {"event", absolute.c_str()}) {
        ScriptCallRequest r;
        r.primary = Call(path, "l", 0);
        list.Add(r);
        list.Run(true, nullptr);
    }
    EXPECT_EQ(Started(), (std::vector<std::string>{Path("event"), absolute}));
}

TEST_F(ScriptCallListTest, AFailedPrimaryFallsToItsAlternative) {
    // No script files: nothing starts.
    ScriptCallRequest r;
    r.primary = Call("", "first", 1, {{10, 1}});
    r.alternative = Call("", "second", 2, {{11, 2}});
    // Accept-anyway does not keep the failed primary here: the alternative goes first, so the
    // result is 2 and variable 10 stays 0.
    r.acceptAnyway = 1;
    r.callback = Progress;
    list.Add(r);
    int32_t result = 0;
    // The alternative is carried out with its presets although it did not start either.
    EXPECT_TRUE(list.Run(true, &result));
    EXPECT_EQ(result, 2);
    EXPECT_EQ(M().GetVar(10), 0);
    EXPECT_EQ(M().GetVar(11), 2);
    EXPECT_EQ(g_events, (Lines{"0 1 first 0", "3 0 first 0", "0 1 second 0", "1 0 second 0", "2 0 second 0"}));
}

TEST_F(ScriptCallListTest, RequestsThatDoNotStartAreDroppedInOrder) {
    // No script files: nothing starts.
    ScriptCallRequest plain;
    plain.primary = Call("", "a", 1, {{10, 1}});
    plain.callback = Progress;
    ScriptCallRequest anyway = plain;
    anyway.primary.label = "b";
    anyway.acceptAnyway = 1;
    list.Add(plain);
    list.Add(anyway);
    list.Add(plain);
    int32_t result = 9;
    // Without an alternative, accept-anyway carries out a call that did not start.
    EXPECT_TRUE(list.Run(true, &result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(g_events, (Lines{"0 1 a 0", "3 0 a 0", "0 1 b 0", "1 0 b 0", "2 0 b 0"}));
    // The first run drops a, carries out b and stops there, which leaves the third request for the
    // next run.
    EXPECT_EQ(list.Pending(), 1u);
    EXPECT_FALSE(list.Run(true, &result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(list.Started(), 0);
    EXPECT_EQ(list.Pending(), 0u);
}

// A call names its label: an empty one would start its script at the top,
// which for the battle's default script is the scene that began the battle.
TEST_F(ScriptCallListTest, ACallWithoutALabelStartsNothing) {
    // The file exists and its first command sets variable 20, so the call fails for its empty
    // label and not for a missing script.
    Write("battle01", "set 20, 1\nend\n.label l 0\n");
    ScriptCallRequest r;
    r.primary = Call("", "", 3, {{10, 1}});
    list.Add(r);
    int32_t result = 9;
    EXPECT_FALSE(list.Run(true, &result));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Started().empty());
    EXPECT_EQ(M().GetVar(10), 0);
    EXPECT_EQ(list.Started(), 0);
}

} // namespace
