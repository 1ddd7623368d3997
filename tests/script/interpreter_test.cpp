/*
 * Runs small script programs through the interpreter and checks what a step leaves behind:
 * messages, value stack, frames, variables, game mode and log. A test writes its files, loads the
 * program with Start, sets variables where it needs them, then runs it with Step. Recording
 * built-ins copy their arguments into file-level vectors, and Shown turns the backlog into a list,
 * so a run can be judged from outside. SetUp clears that shared state, and tests that loop over
 * cases clear again what they compare. TakeLog empties the log as it returns it, so a call whose
 * result is ignored drops earlier lines.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32/msgbox.h"
#include "tests/fixtures/Cp936.h"
#include "tests/fixtures/ImageWriter.h"
#include "tests/script/ScriptFixture.h"

namespace {

using Lines = std::vector<std::string>;

// One argument as a built-in received it. The type is kept beside the number because a literal 5
// and a reference to a variable holding 5 convert to the same integer; the defaulted comparison
// lets whole argument lists be compared at once.
struct Seen {
    int32_t type;
    int32_t value; // ToInt32
    bool operator==(const Seen&) const = default;
};

std::vector<std::vector<Seen>> g_calls; // arguments of built-in 1, call by call
std::vector<size_t> g_stackSizes;       // the stack's size at each call
// Counts calls of RetryOnce and of the built-in that one test installs itself. RetryOnce acts on
// the value, so it must be back at 0 before each test.
int g_retryCalls = 0;

// The messages shown so far, oldest first, as the backlog recorded them.
Lines Shown() {
    Lines out;
    // Entries runs from the newest message to the oldest, so putting each one at the front turns
    // the order round.
    for (const BacklogEntry& e : Backlog_Instance().Entries())
        out.insert(out.begin(), e.text);
    return out;
}

// Stands in for a built-in and returns true, which lets the script go on within the same step. The
// arguments are still on the stack while it runs, so a call with three arguments on an otherwise
// empty stack records a size of 3.
bool Record(ScriptArgList args, float) {
    std::vector<Seen> seen;
    for (const ScriptValue& v : args)
        seen.push_back({v.Type(), v.ToInt32()});
    g_calls.push_back(seen);
    g_stackSizes.push_back(ScriptMachine.Stack().size());
    return true;
}

// Asks for the same call again once, then lets the script go on.
bool RetryOnce(ScriptArgList args, float) {
    // Counted before the arguments are copied, so the first call sees 1 and is the one that asks
    // for the retry.
    ++g_retryCalls;
    std::vector<Seen> seen;
    for (const ScriptValue& v : args)
        seen.push_back({v.Type(), v.ToInt32()});
    // Both the first call and its repeat are recorded, which lets a test check that the repeat got
    // the same arguments.
    g_calls.push_back(seen);
    if (g_retryCalls == 1) {
        Script_RequestRetry();
        return false;
    }
    return true;
}

// Adds the recording built-ins to the script fixture, along with short ways to load a program and
// run one step of it.
class InterpreterTest : public ScriptFixture {
  protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        g_calls.clear();
        g_stackSizes.clear();
        // Shown reads the whole backlog, so messages left from an earlier test would appear in
        // this one's list.
        Backlog_Instance().Reset();
        g_retryCalls = 0;
        ScriptBuiltins[1] = Record;
        ScriptBuiltins[2] = RetryOnce;
    }
    // Loads the program as "main" and runs one step.
    void Start(std::string_view source, const char* label = nullptr) {
        // Nothing runs here: Load only puts the first frame in place, and the program waits for
        // Step. Tests use the gap to set variables or to change the frame's position.
        Write("main", source);
        ASSERT_TRUE(M().Load(Path("main").c_str(), label));
        // Drops whatever loading logged, so a later TakeLog holds only lines from what the test
        // does next.
        TakeLog();
    }
    // RunScripts is expected to return false in each step here, whether the script ended, yielded
    // or failed; what happened has to be read from the machine's state.
    void Step() { EXPECT_FALSE(M().RunScripts(0.016f)); }
    // Error lines name a script by its full path in quotes, so expected lines are built from the
    // same path the fixture wrote to.
    std::string Quoted(const std::string& name) const { return "\"" + Path(name) + "\""; }
};

// A conditional jump that is taken leaves a bool on the stack as the result; one that is not taken
// removes its test, so the second operand takes its place. With jf and a = 3 the jump is not
// taken, var 2 is pushed, and the built-in sees a reference that reads 5.
TEST_F(InterpreterTest, LogicalAndOrKeepTheDecidingValue) {
    const struct {
        const char* jump;
        int32_t a;
        Seen expected;
    } cases[] = {
        {"jf", 0, {SVT_BOOL, 0}}, // a && b with a = 0: false stays for the code at L
        {"jf", 3, {SVT_REF, 5}},  // a && b with a != 0: b
        {"jt", 3, {SVT_BOOL, 1}}, // a || b with a != 0: true
        {"jt", 0, {SVT_REF, 5}},  // a || b with a = 0: b
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.jump) + " " + std::to_string(c.a));
        g_calls.clear();
        Start(std::string("push var 1\n") + c.jump + " L\npush var 2\nL: builtin 1 1\npop\nend\n");
        // Set after loading and before the step, so one program text serves both values of a.
        M().SetVar(1, c.a);
        M().SetVar(2, 5);
        Step();
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0], std::vector<Seen>{c.expected});
        EXPECT_FALSE(M().HasFrames());
        // The built-in's result is popped by the program, so a test value left behind by a jump
        // not taken would show up here.
        EXPECT_TRUE(M().Stack().empty());
    }
}

// A case that does not match drops only its own constant; one that matches drops the switch value
// too. For 2, the constant 1 is dropped, the constant 2 matches and jumps, and 20 is pushed onto
// an empty stack. For 3 neither matches, and the program's own pop removes the value before 100 is
// pushed.
TEST_F(InterpreterTest, SwitchKeepsItsValueUntilACaseMatches) {
    const char* program = "push var 1\n"
                          "push int 1\ncase one\n"
                          "push int 2\ncase two\n"
                          "pop\npush int 100\njump done\n"
                          "one: push int 10\njump done\n"
                          "two: push int 20\n"
                          "done: builtin 1 1\npop\nend\n";
    const int32_t results[][2] = {{1, 10}, {2, 20}, {3, 100}};
    for (const auto& r : results) {
        SCOPED_TRACE(r[0]);
        g_calls.clear();
        g_stackSizes.clear();
        Start(program);
        M().SetVar(1, r[0]);
        Step();
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0][0].value, r[1]);
        EXPECT_EQ(g_stackSizes, std::vector<size_t>{1}); // nothing of the switch is left
    }
}

// A call comes back to the line after it, while jumpfile gives up the rest of the running file.
// Each "never" marks code that must be passed over: the start of "other", because the label enters
// below it, and the end of "main".
TEST_F(InterpreterTest, CallsAndJumpsBetweenFilesRunInOneStep) {
    Write("sub", "msg \"sub\"\nend\n.label entry 0\n");
    Write("other", "msg \"never\"\ngo: msg \"other\"\nend\n.label go go\n");
    Start("msg \"main 1\"\ncall \"sub\" \"entry\"\nmsg \"main 2\"\njumpfile \"other\" \"go\"\nmsg "
          "\"never\"\nend\n");
    // Loading alone already switches the mode, before any instruction has run.
    EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE);
    Step();
    EXPECT_EQ(Shown(), (Lines{"main 1", "sub", "main 2", "other"}));
    EXPECT_FALSE(M().HasFrames());
    EXPECT_EQ(GameMode, GAMEMODE_NONE); // every pushed mode was popped
    EXPECT_EQ(Adventure_ModeStack().size(), 0u);
    EXPECT_TRUE(TakeLog().empty());
}

// "sub" has no end instruction. Running off the code with an empty stack removes the callee's
// frame but also finishes the step, unlike end, after which the caller goes on at once.
TEST_F(InterpreterTest, ACalleeThatRunsOffItsEndResumesTheCallerNextStep) {
    Write("sub", "msg \"sub\"\n");
    Start("call \"sub\" \"\"\nmsg \"back\"\nend\n");
    Step();
    EXPECT_EQ(Shown(), (Lines{"sub"}));
    ASSERT_EQ(M().Frames().size(), 1u);
    Step();
    EXPECT_EQ(Shown(), (Lines{"sub", "back"}));
}

// The name "*" stands for the file that is running, and the second name picks the label to enter
// at. The recorded size of 0 shows that nothing was on the stack at the new start.
TEST_F(InterpreterTest, JumpToStarRestartsTheRunningFileInANewFrame) {
    Start("msg \"first\"\njumpfile \"*\" \"second\"\nmsg \"never\"\nend\n"
          "second: builtin 1 0\nmsg \"second\"\nend\n.label second second\n");
    Step();
    EXPECT_EQ(Shown(), (Lines{"first", "second"}));
    EXPECT_EQ(g_stackSizes, std::vector<size_t>{0});
}

// Locals lie in the variable table behind the globals: three globals and two locals give 0, 0, 0,
// 11, 22. The first file sets its local 0 to 5 before it jumps, and the second must still read its
// own 33 and 44.
TEST_F(InterpreterTest, AJumpedToFileKeepsItsOwnLocals) {
    Write("global", ".global 0 0 0\n");
    ASSERT_TRUE(M().LoadGlobal(Path("global").c_str()));
    Write("next", ".local 33 44\npush local 1\nbuiltin 1 1\npop\npush local 0\nbuiltin 1 1\npop\nend\n");
    Start(".local 11 22\npush local 0\npush int 5\nassign\npop\njumpfile \"next\" \"\"\n");
    EXPECT_EQ(M().Variables(), (std::vector<int32_t>{0, 0, 0, 11, 22}));
    Step();
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0][0].value, 44);
    EXPECT_EQ(g_calls[1][0].value, 33);
    EXPECT_TRUE(TakeLog().empty());
    // The locals of both files are gone once the script has ended, and the table is back to the
    // three globals.
    EXPECT_EQ(M().Variables(), (std::vector<int32_t>{0, 0, 0}));
}

// "SUB" finds "sub", so letter case does not matter. A file that is missing and a path that leads
// out of the folder each log a line, and the caller goes on with its next instruction in the same
// step.
TEST_F(InterpreterTest, CallsResolveNamesBesideTheRunningFile) {
    Write("sub", "msg \"sub\"\nend\n");
    Start("call \"SUB\" \"\"\ncall \"missing\" \"\"\ncall \"..\\\\up\" \"\"\nmsg \"main\"\nend\n");
    Step();
    EXPECT_EQ(Shown(), (Lines{"sub", "main"}));
    const Lines log = TakeLog();
    EXPECT_EQ(
        log, (Lines{"scrMain:error: JumpFile: out of memory. " + Quoted("missing"), "path refused: ..\\up"}));
}

// The frame goes back to the built-in's opcode and the arguments stay on the stack, so the next
// step repeats the identical call. The opcode is at 10 because push int takes 6 bytes (opcode,
// kind, four of value) and push text "t" takes 4 (opcode, kind, letter, zero).
TEST_F(InterpreterTest, RetryRunsTheSameCallAtTheNextStep) {
    Start("push int 7\npush text \"t\"\nbuiltin 2 2\nmsg \"after\"\nend\n");
    Step();
    EXPECT_EQ(g_retryCalls, 1);
    EXPECT_TRUE(Shown().empty());
    ASSERT_EQ(M().Frames().size(), 1u);
    EXPECT_EQ(M().Frames()[0]->position, 10u); // the built-in's opcode
    EXPECT_EQ(M().Stack().size(), 2u);         // its arguments stay
    EXPECT_EQ(M().RetryFlag(), 1);
    Step();
    EXPECT_EQ(g_retryCalls, 2);
    EXPECT_EQ(g_calls[0], g_calls[1]);
    // A text argument converts to -1, so only its type tells it from a number.
    EXPECT_EQ(g_calls[1], (std::vector<Seen>{{SVT_LITERAL, 7}, {SVT_TEXT, -1}}));
    EXPECT_EQ(Shown(), (Lines{"after"}));
    EXPECT_EQ(M().Stack().size(), 1u); // the one value every built-in leaves
}

// The request outweighs the return value: true would normally let the script go on, which here
// would repeat the call without end inside one step.
TEST_F(InterpreterTest, ARetryYieldsEvenWhenTheBuiltinSaysGoOn) {
    // A built-in that asks for itself again every time it runs.
    ScriptBuiltins[3] = [](ScriptArgList, float) {
        ++g_retryCalls;
        Script_RequestRetry();
        return true;
    };
    Start("push int 7\nbuiltin 3 1\nmsg \"after\"\nend\n");
    for (int step = 1; step <= 3; ++step) {
        Step();
        EXPECT_EQ(g_retryCalls, step);            // once a step
        EXPECT_EQ(M().Frames()[0]->position, 6u); // the built-in's opcode
        EXPECT_EQ(M().Stack().size(), 1u);
    }
    EXPECT_TRUE(Shown().empty());
}

// Shows that the mode pushed for a jump is taken back when the jump fails. The depths are 1 in the
// started file, 2 inside the called one, 1 after it returns, and 1 again after a jump to a file
// that exists but lacks the label. That last failure logs nothing, so there are two lines for
// three failed jumps.
TEST_F(InterpreterTest, AFailedJumpToFileLeavesTheModeAndGoesOn) {
    // Built-in 3 notes the game mode and the depth of the mode stack.
    static std::vector<std::pair<int, size_t>> modes;
    // The vector is static so that a lambda without captures can reach it; it therefore outlives a
    // single run of the test and has to be emptied.
    modes.clear();
    ScriptBuiltins[3] = [](ScriptArgList, float) {
        modes.emplace_back(GameMode, Adventure_ModeStack().size());
        return true;
    };
    // From the started file, and from a called one: the caller below is not stranded.
    Write("sub", "jumpfile \"missing\" \"\"\nbuiltin 3 0\npop\nend\n");
    Start("jumpfile \"missing\" \"\"\nbuiltin 3 0\npop\ncall \"sub\" \"\"\nbuiltin 3 0\npop\n"
          "jumpfile \"sub\" \"nolabel\"\nbuiltin 3 0\npop\nend\n");
    Step();
    using Mode = std::pair<int, size_t>;
    EXPECT_EQ(modes, (std::vector<Mode>{{GAMEMODE_ADVENTURE, 1},
                                        {GAMEMODE_ADVENTURE, 2},
                                        {GAMEMODE_ADVENTURE, 1},
                                        {GAMEMODE_ADVENTURE, 1}}));
    EXPECT_EQ(TakeLog(), (Lines{"scrMain:error: JumpFile: out of memory. " + Quoted("missing"),
                                "scrMain:error: JumpFile: out of memory. " + Quoted("missing")}));
    EXPECT_FALSE(M().HasFrames());
    EXPECT_EQ(GameMode, GAMEMODE_NONE);
    EXPECT_TRUE(Adventure_ModeStack().empty());
}

// A scene file that is there but no whole script (cut short, empty, or
// another kind of file): the jump or call tells the player and the game goes
// back to the title, where it used to go on in a scene that never came (a
// black screen). The start script's own jump to the title cannot go back
// there. The box is up in dialog mode: it takes the focus from the game
// window, which pauses the game, and the focus need not come back; without
// dialog mode's end the title stayed paused, deaf to every click and key.
TEST_F(InterpreterTest, ADamagedSceneFileTellsThePlayerAndGoesBackToTheTitle) {
    std::vector<std::string> boxes;
    // The answerer holds a reference to the local vector, so it must be taken out again before the
    // test returns. It notes whether dialog mode was on while the box was up.
    Plat_SetMessageBoxAnswerer([&boxes](const std::string& text, const std::string& caption, UINT) {
        boxes.push_back(caption + " " + text + (DialogMode ? "" : " (not in dialog mode)"));
        UserPause = 1; // the game window lost the focus to the box
        return IDOK;
    });
    const std::string box = Fixture::Gbk("警告！") + " " + Fixture::Gbk("场景数据读取失败，返回标题画面。");
    const std::string whole = Fixture::ScriptBytes("msg \"never\"\nend\n.label top\nend\n");
    // Keeps the cuts below distinct: the 40-byte case must be shorter than the case that lacks
    // just one byte.
    ASSERT_GT(whole.size(), 41u);
    const std::vector<std::uint8_t> png = WritePngRgba(2, 2, std::vector<std::uint8_t>(16, 0x80));
    // The built-in runs only on the way in through "restart"; entering at "top" or at the start of
    // the code ends at once. A recorded call therefore proves which label was used.
    Write("start", ".label top\nend\n.label restart\nbuiltin 1 0\npop\nend\n");
    // The bracketed number is the file's first four bytes, low byte first: a PNG begins 89 50 4e
    // 47 and is shown as 474e5089, and four letters x (0x78) give 78787878. The empty file and the
    // 20-byte one get the other line and no number.
    const struct {
        const char* what;
        std::string bytes;
        const char* instruction;
        const char* line;
    } cases[] = {
        {"the first 40 bytes", whole.substr(0, 40), "jumpfile", "JumpFile: invalid header. (20524353)"},
        {"one byte short", whole.substr(0, whole.size() - 1), "jumpfile",
         "JumpFile: invalid header. (20524353)"},
        {"empty", "", "jumpfile", "JumpFile: out of memory."},
        {"a picture", std::string(png.begin(), png.end()), "jumpfile",
         "JumpFile: invalid header. (474e5089)"},
        {"called, cut short", whole.substr(0, whole.size() - 6), "call",
         "JumpFile: invalid header. (20524353)"},
        {"a few bytes", whole.substr(0, 20), "jumpfile", "JumpFile: out of memory."},
        {"no script", std::string(40, 'x'), "jumpfile", "JumpFile: invalid header. (78787878)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        g_calls.clear();
        // The case before left the title script's frame and its mode in place, and the checks
        // below count both.
        ScriptFixture_ResetState();
        // Written as raw bytes, because Write takes script source and would produce a whole file.
        WriteBytes("scene2", c.bytes);
        Start(std::string(c.instruction) + " \"scene2\" \"top\"\nbuiltin 1 0\npop\nend\n");
        Step();
        EXPECT_EQ(boxes, Lines{box});
        EXPECT_EQ(UserPause, 0) << "the game stays paused after the box";
        EXPECT_EQ(DialogMode, 0);
        EXPECT_EQ(TakeLog(), Lines{std::string("scrMain:error: ") + c.line + " " + Quoted("scene2")});
        ASSERT_EQ(M().Frames().size(), 1u);
        EXPECT_EQ(M().Frames()[0]->code->fileName, Path("start"));
        EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE);
        EXPECT_EQ(Adventure_ModeStack(), std::vector<int>{GAMEMODE_NONE}) << "as after a fresh reset";
        // The way back to the title is only prepared in this step; its first instruction waits for
        // the next one.
        EXPECT_TRUE(g_calls.empty()) << "nothing more of the scene that jumped";
        Step();
        EXPECT_EQ(g_calls.size(), 1u) << "the title's way back ran";
    }

    // The start script leads to the title: its own failed jump only tells.
    boxes.clear();
    g_calls.clear();
    ScriptFixture_ResetState();
    WriteBytes("title", whole.substr(0, whole.size() - 6));
    Write("start", "jumpfile \"title\" \"top\"\nbuiltin 1 0\npop\nend\n");
    // Loaded directly, since Start would run the program under the name "main", and the case
    // depends on the running file being the start script itself.
    ASSERT_TRUE(M().Load(Path("start").c_str(), nullptr));
    Step();
    EXPECT_EQ(boxes, Lines{box});
    EXPECT_EQ(UserPause, 0);
    EXPECT_EQ(g_calls.size(), 1u) << "the start script went on";
    Plat_SetMessageBoxAnswerer(nullptr);
    UserPause = 0;
}

// Takes 1, 2, 3 in push order and leaves one value. The second call finds that value (size 1) and
// adds its own, making 2. Built-in 40 is unknown: it ends the step with the stack still at 2,
// which is the size the last call records in the next step.
TEST_F(InterpreterTest, BuiltinsGetTheirArgumentsDeepestFirstAndLeaveOneValue) {
    Start("push int 1\npush int 2\npush int 3\nbuiltin 1 3\nbuiltin 1 0\nbuiltin 40 1\nbuiltin 1 "
          "0\npop\npop\nend\n");
    Step();
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0], (std::vector<Seen>{{SVT_LITERAL, 1}, {SVT_LITERAL, 2}, {SVT_LITERAL, 3}}));
    EXPECT_TRUE(g_calls[1].empty());
    EXPECT_EQ(g_stackSizes, (std::vector<size_t>{3, 1}));
    EXPECT_EQ(TakeLog(), Lines{"function: error. no(40)"}); // an unknown number yields
    Step();
    EXPECT_EQ(g_stackSizes, (std::vector<size_t>{3, 1, 2}));
    EXPECT_FALSE(M().HasFrames());
}

// The first argument picks the procedure and is also passed on to it, so the recorded call holds
// both 5 and 42. Numbers with no procedure, negative ones included, do not stop the script.
TEST_F(InterpreterTest, BuiltinZeroRunsTheNumberedSystemProcedure) {
    SystemProcedures[5] = Record;
    Start("push int 5\npush int 42\nbuiltin 0 2\npush int 6\nbuiltin 0 1\npush int -3\nbuiltin 0 1\nmsg "
          "\"on\"\nend\n");
    Step();
    EXPECT_EQ(g_calls, (std::vector<std::vector<Seen>>{{{SVT_LITERAL, 5}, {SVT_LITERAL, 42}}}));
    EXPECT_EQ(Shown(), (Lines{"on"})); // unknown procedures continue
}

TEST_F(InterpreterTest, MessagesGoToTheMessageWindowWithoutEndingTheStep) {
    Start("msg \"one\"\nmsg \"two\"\nend\n");
    Step();
    EXPECT_EQ(Shown(), (Lines{"one", "two"}));
}

// A float counts as false only when all its bits are zero. That makes 0.5 true, though it would
// truncate to 0, and -0.0 true as well, because its sign bit is set.
TEST_F(InterpreterTest, FloatTruthGoesByBitPattern) {
    const struct {
        const char* value;
        const char* shown;
    } cases[] = {{"0.5", "true"}, {"-0.0", "true"}, {"0.0", "false"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Backlog_Instance().Reset();
        Start(std::string("push float ") + c.value +
              "\njt yes\nmsg \"false\"\nend\nyes: pop\nmsg \"true\"\nend\n");
        Step();
        EXPECT_EQ(Shown(), Lines{c.shown});
        // Holds on both ways: a jump not taken has removed the test, and a jump taken leaves it
        // for the pop at "yes".
        EXPECT_TRUE(M().Stack().empty());
    }
}

// "Later" finds the label "later", so case does not matter here either. A missing label ends the
// script quietly: the frame goes, the mode is popped and nothing is logged.
TEST_F(InterpreterTest, GoToLabelAndAMissingLabelEndsTheScript) {
    std::strcpy(Adv.speaker, "Someone");
    Start("goto \"Later\"\nmsg \"skipped\"\nlater: msg \"reached\"\ngoto \"nowhere\"\nmsg \"never\"\n"
          ".label later later\n");
    Step();
    EXPECT_EQ(Shown(), (Lines{"reached"}));
    EXPECT_STREQ(Adv.speaker, ""); // a found label begins a new speaker
    EXPECT_FALSE(M().HasFrames());
    EXPECT_EQ(GameMode, GAMEMODE_NONE);
    EXPECT_TRUE(TakeLog().empty());
}

// Running off the code with a value still on the stack is an error, while an empty stack makes it
// a quiet end. The address counts from the start of the file: a 16-byte header plus the 6 bytes of
// push int gives 0x16.
TEST_F(InterpreterTest, InvalidFinishDeletesTheFrameWithoutEndingTheScript) {
    Start("push int 1\n");
    Step();
    EXPECT_EQ(TakeLog(),
              Lines{"scrMain:error: RunCode: invalid finish. stack(1) [00000016] " + Quoted("main")});
    EXPECT_FALSE(M().HasFrames());
    EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE); // the mode was not popped
    EXPECT_EQ(Adventure_ModeStack().size(), 1u);
}

// Unlike running off the code, an end instruction accepts a stack that is not empty: no line is
// logged and the mode is popped.
TEST_F(InterpreterTest, EndLeavesValuesOnTheStack) {
    Start("push int 1\nend\n");
    Step();
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(M().Stack().size(), 1u);
    EXPECT_EQ(GameMode, GAMEMODE_NONE);
}

// An instruction whose bytes run out is not executed; the code counts as finished there. With a
// value on the stack the address logged is where the cut instruction starts: the code is 8 bytes
// long in both such cases, yet the line says 0x16, which is offset 6.
TEST_F(InterpreterTest, CutOffInstructionsEndTheCode) {
    const struct {
        const char* name;
        const char* program;
        const char* line; // null: a quiet end
    } cases[] = {
        {"push operand", ".byte 0 6 1 2", nullptr},
        {"push kind missing", ".byte 0", nullptr},
        {"text without zero", ".byte 0 10 0x41", nullptr},
        {"jump operand", ".byte 4 0 0", nullptr},
        {"built-in count", ".byte 12 1 0 0 0", nullptr},
        {"file names", ".byte 10 0x61 0 0x62", nullptr},
        {"message", ".byte 11 0x61", nullptr},
        {"cast type", "push int 9\n.byte 2 8", "stack(1) [00000016]"},
        {"fjump operand with a value", "push int 9\n.byte 5 1", "stack(1) [00000016]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        M().ResetScript();
        // An invalid finish leaves its mode pushed, and ResetScript is not relied on to undo that,
        // so mode and mode stack are set back by hand before each case.
        Adventure_ModeStack().clear();
        GameMode = GAMEMODE_NONE;
        Start(c.program);
        Step();
        EXPECT_FALSE(M().HasFrames());
        if (c.line) {
            EXPECT_EQ(TakeLog(), Lines{std::string("scrMain:error: RunCode: invalid finish. ") + c.line +
                                       " " + Quoted("main")});
        } else {
            EXPECT_TRUE(TakeLog().empty());
            EXPECT_EQ(GameMode, GAMEMODE_NONE);
        }
    }
}

// A faulty instruction ends the step but keeps the frame, standing just past the bytes read so
// far. "push int 0, jf #9" reads 6 + 5 bytes and stops at 11. "jf #0" on an empty stack fails
// before its operand is read and stops at 1. Logged addresses add the 16-byte header, so they
// differ from the frame's position.
TEST_F(InterpreterTest, FaultyInstructionsLogAndStopWhereTheyRead) {
    const struct {
        const char* program;
        const char* line;
        uint32_t position; // where the next step goes on
        size_t stack;
    } cases[] = {
        {".byte 0 5", "push(5) [00000011]", 2, 0},
        {"pop", "pop [00000011]", 1, 0},
        {"add", "ope(1:2) [00000010]", 1, 0},
        {"push int 1\ncast 10", "ope(cast:10) [00000018]", 9, 1},
        {"push int 1\nmul", "ope(2:9) [00000017]", 7, 1},
        {"push int 1\npush int 2\nop 25", "ope(Y ?(25) X) [0000001D]", 14, 2},
        {"push int 1\npush int 2\nop 39", "ope(Y ?(39) X) [0000001D]", 14, 2},
        {"jump #7", "jump(7) [00000011]", 5, 0},
        {"jf #0", "fjump [00000010]", 1, 0},
        {"push int 0\njf #9", "fjump(9) [00000017]", 11, 1},
        {"jt #0", "tjump [00000010]", 1, 0},
        {"push int 1\njt #9", "tjump(9) [00000017]", 11, 1},
        {"push int 1\ncase #0", "ejump [00000016]", 7, 1},
        {"push int 1\npush int 1\ncase #9", "ejump(9) [0000001D]", 17, 2},
        {"push int 1\nbuiltin 5 3", "arg(3) stack(1) [0000001C]", 12, 1},
        {".byte 13", "code(13) [00000010]", 1, 0},
        // A compare and jump with a slot past the table fails as its jump.
        {"push int 0\npush int 1\ngt\njf #9", "fjump(9) [0000001F]", 19, 1},
        {"push int 1\npush int 2\nne\njt #9", "tjump(9) [0000001F]", 19, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        // Clears the frame and the values the case before left behind, which would otherwise be
        // counted in the stack size.
        M().ResetScript();
        Start(std::string(c.program) + "\nend\n");
        Step();
        EXPECT_EQ(TakeLog(), Lines{std::string("scrMain:error: RunCode: ") + c.line + " " + Quoted("main")});
        ASSERT_EQ(M().Frames().size(), 1u);
        EXPECT_EQ(M().Frames()[0]->position, c.position);
        EXPECT_EQ(M().Stack().size(), c.stack);
    }
}

// The frame stands behind the unknown byte when the step ends, so the script recovers by itself
// one step later.
TEST_F(InterpreterTest, AnUnknownOpcodeIsSkippedAtTheNextStep) {
    Start(".byte 13\nmsg \"next\"\nend\n");
    Step();
    EXPECT_TRUE(Shown().empty());
    Step();
    EXPECT_EQ(Shown(), (Lines{"next"}));
}

TEST_F(InterpreterTest, AFrameWithoutPositionIsDeleted) {
    Start("end\n");
    // With all bits set the position means that the frame has none. The frame is removed with its
    // own error line and no code is read.
    M().Frames()[0]->position = 0xFFFFFFFFu;
    Step();
    EXPECT_EQ(TakeLog(), Lines{"scrMain:error: RunCode: invalid position. " + Quoted("main")});
    EXPECT_FALSE(M().HasFrames());
}

TEST_F(InterpreterTest, OperatorsOnTheStack) {
    // v1 = (v1 + 2) * 3; v2 = -v1; v3 = v1 > 10; v4 = (int8 cast of 300); v5 += 4; v6 = v5++
    Start("push var 1\npush var 1\npush int 2\nadd\npush int 3\nmul\nassign\npop\n"
          "push var 2\npush var 1\nneg\nassign\npop\n"
          "push var 3\npush var 1\npush int 10\ngt\nassign\npop\n"
          "push var 4\npush int 300\ncast 2\nassign\npop\n"
          "push var 5\npush int 4\nadd=\npop\n"
          "push var 6\npush var 5\npostinc\nassign\npop\n"
          "push var 7\npreinc\npreinc\npop\nend\n");
    // Starting from 2, v1 becomes (2 + 2) * 3 = 12, which makes v2 -12 and v3 true. The cast keeps
    // the low 8 bits of 300, which is 44. v5 goes 0, 4, 5, and v6 gets the 4 from before the
    // increment. preinc leaves the reference on the stack, so two in a row bring v7 to 2.
    M().SetVar(1, 2);
    // Makes the table reach index 7 before the run; the TakeLog that follows drops what growing it
    // may have logged.
    M().SetVar(7, 0);
    TakeLog();
    Step();
    EXPECT_EQ(M().Variables(), (std::vector<int32_t>{0, 12, -12, 1, 44, 5, 4, 2}));
    EXPECT_TRUE(TakeLog().empty());
}

// Common runs of instructions (push, push, compare, jump; push, push,
// operator; push, step, pop and a jump after it; push, push, assignment or
// compound assignment, pop; the same with an operation as the value; an
// operation compared with a value and a jump) take a short way; what
// they leave must be what their instructions leave one by one, also where a
// variable lies past the table or a jump lands inside a run.
TEST_F(InterpreterTest, InstructionRunsLeaveWhatTheirInstructionsLeave) {
    Write("global", ".global 0 0 0 0 0 0 0 0\n");
    ASSERT_TRUE(M().LoadGlobal(Path("global").c_str()));
    // The compound case takes v5 through 100, 400, 399, 143, 399, 398, 6, 3 and, with v4 = 21
    // added, 24. Dividing by zero gives 0, and the largest integer plus 1 wraps to the smallest.
    // An access past the table logs a line and makes the table grow up to that index.
    const struct {
        const char* name;
        const char* program;
        std::vector<int32_t> vars;
        Lines log;
    } cases[] = {
        {"a counting loop on locals",
         ".local 3 0\n"
         "top: push local 0\npush int 0\ngt\njf done\n"
         "push local 0\npostdec\npop\n"
         "push local 1\npush local 1\npush int 2\nadd\nassign\npop\njump top\n"
         "done: pop\npush var 1\npush local 1\nassign\npop\nend\n",
         {0, 6, 0, 0, 0, 0, 0, 0},
         {}},
        {"a jump taken on true leaves its test",
         "push var 2\npush int 5\nne\njt yes\npush var 3\npush int 1\nassign\npop\nend\n"
         "yes: pop\npush var 3\npush int 2\nassign\npop\nend\n",
         {0, 0, 0, 2, 0, 0, 0, 0},
         {}},
        {"integer operators with their fixed results",
         "push var 4\npush int 7\npush int 0\ndiv\nassign\npop\n"
         "push var 5\npush int -7\npush int 2\nmod\nassign\npop\n"
         "push var 6\npush int -16\npush int 2\nshr\nassign\npop\n"
         "push var 7\npush int 2147483647\npush int 1\nadd\nassign\npop\n"
         "push var 1\npreinc\npop\npush var 2\npredec\npop\nend\n",
         {0, 1, -1, 0, 0, -1, -4, INT32_MIN},
         {}},
        {"a jump into the middle of a run",
         "push var 2\njump mid\npush var 9\nmid: push int 5\nassign\npop\nend\n",
         {0, 0, 5, 0, 0, 0, 0, 0},
         {}},
        {"a sum of products and a step that jumps back",
         ".local 0\n"
         "top: push local 0\npush int 5\nlt\njf done\n"
         "push var 1\npush local 0\npush int 3\nmul\nadd=\npop\n"
         "push local 0\npostinc\npop\njump top\n"
         "done: pop\nend\n",
         {0, 30, 0, 0, 0, 0, 0, 0},
         {}},
        {"a test of an expression against a value",
         ".local 0\n"
         "top: push local 0\npush int 6\nlt\njf done\n"
         "push local 0\npush int 3\nmod\npush int 0\neq\njf other\n"
         "push var 2\npush int 1\nadd=\npop\njump next\n"
         "other: pop\npush var 3\npush int 1\nadd=\npop\n"
         "next: push local 0\npostinc\npop\njump top\n"
         "done: pop\nend\n",
         {0, 0, 2, 4, 0, 0, 0, 0},
         {}},
        {"compound assignments of every kind, and a comparison assigned",
         "push var 4\npush int 7\nassign\npop\npush var 4\npush int 3\nmul=\npop\n"
         "push var 7\npush int 9\nassign\npop\npush var 7\npush int 0\ndiv=\npop\n"
         "push var 5\npush int 100\nassign\npop\n"
         "push var 5\npush int 2\nshl=\npop\npush var 5\npush int 1\nsub=\npop\n"
         "push var 5\npush int 255\nand=\npop\npush var 5\npush int 256\nor=\npop\n"
         "push var 5\npush int 1\nxor=\npop\npush var 5\npush int 7\nmod=\npop\n"
         "push var 5\npush int 1\nshr=\npop\npush var 5\npush var 4\nadd=\npop\n"
         "push var 6\npush int 3\npush int 5\nlt\nassign\npop\n"
         "push var 6\npush int 2\npush int 1\nsub\nadd=\npop\nend\n",
         {0, 0, 0, 0, 21, 24, 2, 0},
         {}},
        {"a compare past the table",
         "push var 20\npush int 1\nlt\njf no\npush var 3\npush int 9\nassign\npop\nno: end\n",
         {0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {"scrMain:error: GetVar: index(20)"}},
        {"a step past the table",
         "push var 22\npostinc\npop\nend\n",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         {"scrMain:error: GetVar: index(22)"}},
        {"an assignment past the table",
         "push var 24\npush var 23\nassign\npop\nend\n",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
         {"scrMain:error: GetVar: index(23)", "scrMain:error: SetVar: index(24)"}},
        {"a compound assignment past the table",
         "push var 25\npush int 4\nadd=\npop\nend\n",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 4},
         {"scrMain:error: GetVar: index(25)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the eight globals back to 0 but keeps entries grown past them. The order of the
        // last four cases therefore matters: the 1 that the step case stores at index 22 is still
        // expected in the two after it.
        M().ResetScript();
        Start(c.program);
        Step();
        EXPECT_FALSE(M().HasFrames());
        // Compares the length as well as the values, so locals left over or a table grown by
        // mistake would fail the case.
        EXPECT_EQ(M().Variables(), c.vars);
        EXPECT_EQ(TakeLog(), c.log);
    }
}

// The built-in deletes the running frame and its own arguments while the step is still under way.
// The step must then push no result and read no further code, hence the empty stack and no
// message.
TEST_F(InterpreterTest, ABuiltinThatResetsTheMachineEndsTheStep) {
    ScriptBuiltins[3] = [](ScriptArgList, float) {
        ScriptMachine.ResetScript();
        return true;
    };
    Start("push int 1\nbuiltin 3 1\nmsg \"never\"\nend\n");
    Step();
    EXPECT_FALSE(M().HasFrames());
    EXPECT_TRUE(M().Stack().empty());
    EXPECT_TRUE(Shown().empty());
}

} // namespace
