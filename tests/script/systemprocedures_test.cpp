/*
 * Drives the script system's numbered procedures through the table SystemProcedures and checks
 * what each one does to the game. SetUp puts fakes behind the battle, rules, weather and window
 * hooks; each fake turns its call into a line of text in g_calls, and kAnswers supplies results by
 * that same text. A test calls a procedure by number, or runs a small script, then compares
 * g_calls, script variable 9, the scene state in Adv and the error log. The logs and fakes are
 * file-wide state, so SetUp has to reset them before each test.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/app/Cursor.h"
#include "engine/media/DIApplication.h"
#include "platform/dinput/script.h"
#include "script/AdventureFrame.h"
#include "script/GameHooks.h"
#include "script/SaveSlots.h"
#include "script/ScriptSeams.h"
#include "script/SystemProcedures.h"
#include "script/TitleData.h"
#include "script/TitleScreen.h"
#include "sprite/UIWindow.h"
#include "tests/fixtures/SaveWriter.h"
#include "tests/fixtures/TitleDataWriter.h"
#include "tests/script/ScriptFixture.h"

namespace {

using Lines = std::vector<std::string>;

// A made-up handle: the tests only hand it to the two input devices, whose input is scripted.
HWND const kWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x4321));
// Differs from each result the tests expect, so finding it afterwards proves that the procedure
// did not write the variable.
constexpr int32_t kUntouched = -77; // variable 9 before each call

Lines g_calls;                    // every hook call, in order
bool g_menuOpens = false;         // whether the camp menus open a window
UIWindow* g_campWindow = nullptr; // the one they opened
// FindPartyUnit hands out this word's address, so a procedure that sets a flag on character 7
// changes it here directly.
uint32_t g_flags = 0;             // flag word of party character 7

// The rules layer's fakes: each notes its call and answers from kAnswers.
int RulesAnswer(const std::string& call);
// Only id 7 exists. Another id gets a unit with id 0 and no flag word, which stands for "no such
// character".
BtlThinkPartyUnit FindPartyUnit(int id) {
    g_calls.push_back("BtlThinkFindUnitById(" + std::to_string(id) + ")");
    return id == 7 ? BtlThinkPartyUnit{7, &g_flags} : BtlThinkPartyUnit{0, nullptr};
}

// Integer answers of the battle and the rules layer, by call.
const std::map<std::string, int> kAnswers = {
    {"BtlThinkGemTotal(3, 1)", 42},
    {"BtlThinkItemCount(3, 0, 0)", 17},
    {"BtlThinkCountFighters()", 4},
    {"BtlThinkGetLevel(7)", 12},
    {"BtlThinkGetSkillLevel(7, 1)", 5},
    {"BtlThinkGetSkillLevel(7, 2)", 3},
    {"BtlThinkGetSkillLevel(7, 3)", 8},
    {"BtlThinkGetSkillLevel(7, 4)", 4},
    {"BtlThinkGetSkillLevel(7, 5)", 9},
    {"BtlThinkUnitDirection(11, 22)", 3},
    {"Battle_GetUnitID(unit:1)", 11},
    {"Battle_GetUnitID(unit:2)", 22},
    {"Battle_GetRaceID(unit:1)", 5},
    {"Battle_IsUnitID(unit:1, 11)", 1},
    {"Battle_IsRaceID(unit:1, 5)", 1},
    {"Battle_IsRaceID(unit:104, 5)", 1},
    {"Battle_GetUnitIDAt(4, 6)", 11},
    {"Battle_BeginAnime()", 1},
    {"Battle_IsAnime()", 1},
    {"Battle_AddAnimeSync(1000000000, 0)", 7},
    {"Battle_AddAnimeSync(3, 0.5)", 3},
    {"Battle_AddSecretItem(1, 2, 3, 4, 5, 6)", 1},
    {"Battle_GetSecretItemParam(1, 2, 1)", 6},
    {"Battle_SetSecretItemParam(1, 2, 0, 50)", 1},
    {"Battle_AddBreakable(1, 2, 3, \"crate\", 1, 1)", 1},
};

// The call is logged before the lookup, so a call without an entry in kAnswers is still recorded
// and simply answers 0.
int RulesAnswer(const std::string& call) {
    g_calls.push_back(call);
    auto it = kAnswers.find(call);
    return it == kAnswers.end() ? 0 : it->second;
}

// %g drops trailing zeros and switches to an exponent for large values: 3.0 reads "3", 0.5 reads
// "0.5" and a thousand million reads "1e+09". The expected lines in the tables depend on these
// spellings.
std::string G(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

// The weather's fakes note their calls as the other hooks do.
const ScriptWeatherCalls kNotedWeather = {
    [] { g_calls.push_back("Weather_Stop()"); },
    [](int keep, float duration, int prewarm) {
        g_calls.push_back("Weather_Start(" + std::to_string(keep) + ", " + G(duration) + ", " +
                          std::to_string(prewarm) + ")");
    },
    [](int type, float r1, float r2, float r3, const char* name) {
        // A null name is logged as none without quotes, so it cannot be confused with a text
        // argument, which is quoted.
        g_calls.push_back("Weather_SetParams(" + std::to_string(type) + ", " + G(r1) + ", " + G(r2) + ", " +
                          G(r3) + ", " + (name ? "\"" + std::string(name) + "\"" : std::string("none")) +
                          ")");
    },
    [](float x, float y, float z) {
        g_calls.push_back("Weather_SetExtents(" + G(x) + ", " + G(y) + ", " + G(z) + ")");
    },
};

// The number is only a tag in pointer form, with no object behind it, so a fake must never
// dereference it. Logged calls show unit 1 as "unit:1" and a null unit as "none".
BTLUNIT* FakeUnit(uintptr_t n) {
    return reinterpret_cast<BTLUNIT*>(n);
}

// Units "Ann" (1) and "Bob" (2) by name; id n is unit 100 + n.
BTLUNIT* FindUnit(const std::string& call) {
    // Only the argument part is matched, so Battle_FindUnitByName and Battle_FindUnitByNameArg
    // both find the same units.
    if (call.find("(\"Ann\")") != std::string::npos) return FakeUnit(1);
    if (call.find("(\"Bob\")") != std::string::npos) return FakeUnit(2);
    const std::string byId = "Battle_FindUnitByID(";
    // rfind with position 0 can only match at the start, which makes this a prefix test.
    if (call.rfind(byId, 0) == 0) {
        // stoi stops at the closing bracket: "Battle_FindUnitByID(4)" leaves "4)", which gives 4
        // and so unit 104.
        const int id = std::stoi(call.substr(byId.size()));
        return id > 0 ? FakeUnit(100 + static_cast<uintptr_t>(id)) : nullptr;
    }
    // An unknown name such as "Nobody" ends here, which lets the tests see how a procedure passes
    // on a null unit.
    return nullptr;
}

// I, F and T build the integer, float and text arguments. References are written out as
// ScriptValue::Ref where a test needs them, because they name a variable instead of carrying a
// value.
ScriptValue I(int32_t v) {
    return ScriptValue::Literal(v);
}
ScriptValue F(float v) {
    return ScriptValue::Float(v);
}
ScriptValue T(const char* v) {
    return ScriptValue::Text(v);
}

// Runs the real procedures against faked hooks. Tests either use Call for a single procedure, or
// write a script and advance it with Frame or RunScripts when they need to see yields and waiting.
class SystemProceduresTest : public ScriptFixture {
  protected:
    void SetUp() override {
        // The fixture empties the tables for tests that fill in their own.
        static const std::array<ScriptBuiltinFn, SYSTEM_PROCEDURE_COUNT> table =
            std::to_array(SystemProcedures);
        // The static copy above must be made before this call empties the table. It is initialised
        // once per process, so later tests refill the table from the copy taken at the first
        // SetUp.
        ScriptFixture::SetUp();
        std::copy(table.begin(), table.end(), SystemProcedures);
        // Scripted input is selected before the devices are created, so that tests can press keys
        // with Plat_DInputScriptKey.
        Plat_DInputUseScripted();
        ASSERT_EQ(DI_Create(nullptr), DI_OK);
        ASSERT_EQ(DIApplication::SetMouseDevice(kWindow, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        ASSERT_EQ(DIApplication::SetKeyboardDevice(kWindow, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        // A 4:3 screen, so the adventure frame starts out as large as the screen.
        ScreenWidth = 1024;
        ScreenHeight = 768;
        Adventure_ComputeFrame(ScreenWidth, ScreenHeight);

        // These variables outlive a test, so whatever the previous one left behind is dropped
        // here.
        g_calls.clear();
        TitleData::Clear();
        g_menuOpens = false;
        g_campWindow = nullptr;
        g_flags = 0;
        // Logging belongs to this hook alone; the answer hook below must not log as well, or each
        // battle call would appear twice.
        GameHookTest.call = [](const std::string& call) { g_calls.push_back(call); };
        // Returning false means "no answer here", and the hook's own default then stands. That is
        // why an unlisted Battle_Begin leads to -1 in the tables, while an unlisted rules call
        // through RulesAnswer gives 0.
        GameHookTest.answer = [](const std::string& call, int* result) {
            auto it = kAnswers.find(call);
            if (it == kAnswers.end()) return false;
            *result = it->second;
            return true;
        };
        GameHookTest.findUnit = FindUnit;
        // While g_menuOpens is false this returns the null pointer set above, so a menu procedure
        // sees that no window opened. Otherwise the window has a callback that ignores everything,
        // and it lives until the test deletes it.
        GameHookTest.openWindow = [](const std::string&) {
            if (g_menuOpens)
                g_campWindow = UI_CreateWindow(
                    10, 10, 100, 100, 24, [](UIWindow*, int, intptr_t, uintptr_t) { return 0; }, 0, 0);
            return g_campWindow;
        };
        // The rules functions replaced here do not pass through GameHookTest, so their fakes write
        // to g_calls themselves.
        ScriptRules.FindUnitById = FindPartyUnit;
        ScriptRules.GemTotal = [](int kind, int form) {
            return RulesAnswer("BtlThinkGemTotal(" + std::to_string(kind) + ", " + std::to_string(form) +
                               ")");
        };
        ScriptRules.ItemCount = [](int kind, int delta, int form) {
            return RulesAnswer("BtlThinkItemCount(" + std::to_string(kind) + ", " + std::to_string(delta) +
                               ", " + std::to_string(form) + ")");
        };
        ScriptRules.UnitDirection = [](int a, int b) {
            return RulesAnswer("BtlThinkUnitDirection(" + std::to_string(a) + ", " + std::to_string(b) + ")");
        };
        ScriptRules.ItemStock = [](int id, int delta) {
            return RulesAnswer("BtlThinkItemStock(" + std::to_string(id) + ", " + std::to_string(delta) +
                               ")");
        };
        // Any unit stands at x 3, level 1, z 8, and a null unit at 0. The distinct values show
        // which coordinate a procedure picked: 360 and 365 give 3, 361 and 366 give 8. Output
        // pointers may be null.
        GameHookTest.unitPos = [](BTLUNIT* unit, int* x, int* level, int* z) {
            if (x) *x = unit ? 3 : 0;
            if (level) *level = unit ? 1 : 0;
            if (z) *z = unit ? 8 : 0;
            return unit ? 1 : 0;
        };
        // Logs the bare name, without the brackets that the rules and weather fakes add.
        ScriptSeamTest.resetCall = [](const char* name) { g_calls.push_back(name); };
        ScriptWeather = kNotedWeather;

        // Globals 0-31, so that the result variables exist.
        std::string globals = ".global 5";
        // Variable 0 starts at 5, variable 20 at 3 and the others at 0. The two non-zero values
        // let a test see that the globals were really restored, and variable 20 also serves as a
        // reference argument.
        for (int i = 1; i < 32; ++i)
            globals += ", " + std::to_string(i == 20 ? 3 : 0);
        Write("global", globals + "\n");
        ASSERT_TRUE(M().LoadGlobal(Path("global").c_str()));
        M().ResetGlobals();
        // Has to follow ResetGlobals, which would put variable 9 back to its starting value 0.
        M().SetVar(SCRIPT_VAR_RESULT, kUntouched);
        // Throws away whatever was logged during setup, so a test only sees messages of its own.
        TakeLog();
    }
    void TearDown() override {
        // With the callbacks cleared, destroying the windows runs no window code while the test's
        // state is being taken down.
        for (UIWindow* window : UI_WindowList())
            window->Callback = nullptr;
        UI_DestroyAllWindows();
        DI_Destroy();
        Plat_DInputUseScripted();
        FreeScene(true);
        // Detaches the fakes, so that no later test reaches g_calls through hooks it did not set.
        GameHookTest = {};
        ScriptWeather = {};
        ScriptRules_Reset();
        Title_Close();
        TitleData::Clear();
        ScriptFixture::TearDown();
    }

    // Runs procedure number with the arguments; true: the script goes on.
    static bool Call(int number, std::vector<ScriptValue> args = {}) {
        // The procedure number travels as the first value, just as in a compiled script: "push int
        // 8, push int 4, push int 1, builtin 0 3" passes three values, the number 8 and its two
        // arguments.
        args.insert(args.begin(), I(number));
        return CallSystem(ScriptArgList(args), 0.016f);
    }
    // Slot 20 keeping the system variables 0-8 as first, first + 1, ...
    void PutSystemVars(int32_t first) const {
        // Nine consecutive values make each variable recognisable: PutSystemVars(60) stores 60 in
        // variable 0 and 68 in variable 8.
        std::vector<int32_t> vars;
        for (int32_t i = 0; i < 9; ++i)
            vars.push_back(first + i);
        Fixture::SaveFileSpec spec;
        spec.data = Fixture::SaveData(Fixture::StateBlock(vars, 9, {"main"}), {0});
        folders->Put("save/save20.dat", Fixture::SaveFileBytes(spec));
    }
    // Polls the devices before the update, so a key scripted just before this call counts in the
    // same frame.
    void Frame(double dt = 0.016) {
        DIApplication::Poll(DI_ALL);
        Adventure_Update(dt);
    }
};

// One row of the table below: the call to make, the exact hook calls expected in order, and the
// result.
struct HookCase {
    int number;
    std::vector<ScriptValue> args;
    Lines calls;
    // A row that leaves this out claims that the procedure does not touch variable 9, which is
    // different from claiming a result of 0.
    int32_t result = kUntouched; // variable 9 afterwards
};

// Each row gives at least the required arguments. Several procedures share a hook and differ only
// in a fixed value they pass: 340 and 341 both reach Battle_LookAt, with 0 and 1 as its first
// argument. Others differ in how they find the unit, by name as in 400 or by id as in 401.
TEST_F(SystemProceduresTest, EachProcedureMakesItsCallWithItsDefaultsAndArgumentOrder) {
    // Watch the argument order when editing rows. 215 passes its second argument last: {3, 2, -1}
    // becomes (3, -1, 2), and without a third argument the middle value is 1. 376 swaps its two,
    // so {0.5, 3} becomes (3, 0.5). 253 asks for skills 1 to 4, gets 5, 3, 8 and 4, and returns
    // the smallest, 3. In 387 the last argument 2 arrives as 1. Omitted camera values and delays
    // show up as 1e+09. Ref(20) in 401 is read as variable 20's value 3, hence unit 103.
    const HookCase cases[] = {
        {100, {}, {"Weather_Stop()"}},
        {101, {I(2), F(0.5f)}, {"Weather_Start(2, 0.5, 1)"}},
        {101, {I(2), I(3), I(0)}, {"Weather_Start(2, 3, 0)"}}, // an integer amount becomes a float
        {102, {I(1), F(0.5f)}, {"Weather_SetParams(1, 0.5, 1, 1, none)"}},
        {102, {I(1), I(1), F(2), F(3), T("rain")}, {"Weather_SetParams(1, 1, 2, 3, \"rain\")"}},
        {103, {F(10), I(20)}, {"Weather_SetExtents(10, 20, 0)"}},
        {212, {I(3), I(1)}, {"BtlThinkGemTotal(3, 1)"}, 42},
        {213, {I(3), I(0)}, {"BtlThinkItemCount(3, 0, 0)"}, 17},
        {215, {I(3), I(0)}, {"BtlThinkItemCount(3, 1, 0)"}},
        {215, {I(3), I(2), I(-1)}, {"BtlThinkItemCount(3, -1, 2)"}},
        {216, {I(40)}, {"BtlThinkItemStock(40, 1)"}},
        {216, {I(40), I(-3)}, {"BtlThinkItemStock(40, -3)"}},
        {217, {I(1), I(2), I(3), I(4)}, {"Battle_AddSecretItemAt(1, 2, 3, 4, -1, 0)"}},
        {250, {}, {"BtlThinkCountFighters()"}, 4},
        {251, {I(7)}, {"BtlThinkGetLevel(7)"}, 12},
        {252,
         {T("Ann"), T("Bob")},
         {"Battle_FindUnitByName(\"Ann\")", "Battle_FindUnitByName(\"Bob\")", "Battle_GetUnitID(unit:1)",
          "Battle_GetUnitID(unit:2)", "BtlThinkUnitDirection(11, 22)", "Battle_SetUnitDir(unit:1, 3)"}},
        {253,
         {I(7)},
         {"BtlThinkGetSkillLevel(7, 1)", "BtlThinkGetSkillLevel(7, 2)", "BtlThinkGetSkillLevel(7, 3)",
          "BtlThinkGetSkillLevel(7, 4)"},
         3},
        {254, {I(7)}, {"BtlThinkGetSkillLevel(7, 5)"}, 9},
        // Argument 3 goes second, argument 2 third; a battle that cannot start leaves -1.
        {310, {I(5), I(0)}, {"Battle_Begin(5, 1, 0)"}, -1},
        {310, {I(5), I(2), I(3)}, {"Battle_Begin(5, 3, 2)"}, -1},
        {330, {T("Ann"), I(11)}, {"Battle_FindUnitByNameArg(\"Ann\")", "Battle_IsUnitID(unit:1, 11)"}, 1},
        {331, {T("Ann"), I(5)}, {"Battle_FindUnitByNameArg(\"Ann\")", "Battle_IsRaceID(unit:1, 5)"}, 1},
        {332, {I(4), I(5)}, {"Battle_FindUnitByID(4)", "Battle_IsRaceID(unit:104, 5)"}, 1},
        {335, {T("Bob")}, {"Battle_FindUnitByNameArg(\"Bob\")", "Battle_GetUnitID(unit:2)"}, 22},
        {336, {T("Ann")}, {"Battle_FindUnitByNameArg(\"Ann\")", "Battle_GetRaceID(unit:1)"}, 5},
        {337, {I(9)}, {"Battle_FindUnitByID(9)", "Battle_GetRaceID(unit:109)"}, 0},
        {340, {F(1), F(2), F(3)}, {"Battle_LookAt(0, 1, 2, 3, 1e+09, 1e+09, 1e+09)"}},
        {341, {F(1), F(2), F(3), F(4), F(5), F(6)}, {"Battle_LookAt(1, 1, 2, 3, 4, 5, 6)"}},
        {345,
         {T("Ann"), F(30)},
         {"Battle_FindUnitByNameArg(\"Ann\")", "Battle_LookChar(unit:1, 30, 1e+09, 1e+09)"}},
        {346, {I(2), F(1), F(2), I(3)}, {"Battle_FindUnitByID(2)", "Battle_LookChar(unit:102, 1, 2, 3)"}},
        {350, {F(0.5f)}, {"Battle_SetCameraTime(0.5, 1e+09, 1e+09)"}},
        {351, {}, {"Battle_ResetCameraTime()"}},
        {355, {I(4), I(6)}, {"Battle_GetUnitIDAt(4, 6)"}, 11},
        {360, {T("Ann")}, {"Battle_FindUnitByNameArg(\"Ann\")", "Battle_GetUnitPos(unit:1)"}, 3},
        {361, {T("Ann")}, {"Battle_FindUnitByNameArg(\"Ann\")", "Battle_GetUnitPos(unit:1)"}, 8},
        {365, {I(1)}, {"Battle_FindUnitByID(1)", "Battle_GetUnitPos(unit:101)"}, 3},
        {366, {I(1)}, {"Battle_FindUnitByID(1)", "Battle_GetUnitPos(unit:101)"}, 8},
        {360, {T("Nobody")}, {"Battle_FindUnitByNameArg(\"Nobody\")", "Battle_GetUnitPos(none)"}, 0},
        {370, {}, {"Battle_CreateAnimeQueue()"}},
        {371, {}, {"Battle_BeginAnime()"}, 1},
        {372, {}, {"Battle_IsAnime()"}, 1},
        {375, {F(1.5f)}, {"Battle_AddAnimeTime(1.5)"}},
        {376, {}, {"Battle_AddAnimeSync(1000000000, 0)"}, 7},
        {376, {F(0.5f), I(3)}, {"Battle_AddAnimeSync(3, 0.5)"}, 3},
        {380, {T("Ann"), I(2)}, {"Battle_FindUnitByNameArg(\"Ann\")", "Battle_AddAnimeDir(unit:1, 2)"}},
        {381, {I(3), I(4)}, {"Battle_FindUnitByID(3)", "Battle_AddAnimeDir(unit:103, 4)"}},
        {382, {T("Ann")}, {"Battle_FindUnitByNameArg(\"Ann\")", "Battle_AddAnimeStand(unit:1, 0)"}},
        {383, {I(3), I(6)}, {"Battle_FindUnitByID(3)", "Battle_AddAnimeStand(unit:103, 6)"}},
        {384,
         {T("Ann"), I(4), I(5)},
         {"Battle_FindUnitByNameArg(\"Ann\")", "Battle_AddAnimeMove(unit:1, 4, 5)"}},
        {385, {I(3), I(4), I(5)}, {"Battle_FindUnitByID(3)", "Battle_AddAnimeMove(unit:103, 4, 5)"}},
        {386,
         {T("Ann"), T("attack")},
         {"Battle_FindUnitByNameArg(\"Ann\")", "Battle_AddAnime(unit:1, \"attack\", 1, 0)"}},
        {387,
         {I(3), T("die"), I(0), I(2)},
         {"Battle_FindUnitByID(3)", "Battle_AddAnime(unit:103, \"die\", 0, 1)"}},
        {390, {F(1), F(2), F(3)}, {"Battle_AddLookAt(0, 1, 2, 3, 1e+09, 1e+09, 1e+09)"}},
        {391, {F(1), F(2), F(3), F(4)}, {"Battle_AddLookAt(1, 1, 2, 3, 4, 1e+09, 1e+09)"}},
        {395,
         {T("Ann"), F(1)},
         {"Battle_FindUnitByNameArg(\"Ann\")", "Battle_AddLookChar(unit:1, 1, 1e+09, 1e+09)"}},
        {396, {I(3), F(1), F(2), F(3)}, {"Battle_FindUnitByID(3)", "Battle_AddLookChar(unit:103, 1, 2, 3)"}},
        {400, {T("Ann"), I(3)}, {"Battle_FindUnitByNameArg(\"Ann\")", "Battle_SetUnitDir(unit:1, 3)"}},
        {401, {I(3), I(2)}, {"Battle_FindUnitByID(3)", "Battle_SetUnitDir(unit:103, 2)"}},
        {401, {ScriptValue::Ref(20), I(2)}, {"Battle_FindUnitByID(3)", "Battle_SetUnitDir(unit:103, 2)"}},
        {402, {T("Ann")}, {"Battle_FindUnitByNameArg(\"Ann\")", "Battle_SetUnitStand(unit:1, 0)"}},
        {403, {I(3), I(6)}, {"Battle_FindUnitByID(3)", "Battle_SetUnitStand(unit:103, 6)"}},
        {405, {T("Ann"), I(12)}, {"Battle_FindUnitByNameArg(\"Ann\")", "Battle_SetHitmark(12, unit:1, 0)"}},
        {406, {I(3), I(12), I(7)}, {"Battle_FindUnitByID(3)", "Battle_SetHitmark(12, unit:103, 7)"}},
        {407, {F(1), F(2), F(3), I(9)}, {"Battle_SetHitmarkPos(9, 0, 1, 2, 3, 0)"}},
        {408, {F(1), F(2), F(3), I(9), I(4)}, {"Battle_SetHitmarkPos(9, 1, 1, 2, 3, 4)"}},
        {410,
         {T("Ann"), I(12)},
         {"Battle_FindUnitByNameArg(\"Ann\")", "Battle_AddHitmark(12, unit:1, 1e+09, 0)"}},
        {411,
         {I(3), I(12), F(0.25f), I(2)},
         {"Battle_FindUnitByID(3)", "Battle_AddHitmark(12, unit:103, 0.25, 2)"}},
        // The hit value follows the delay, as in 410 and 411: the delay is
        // never read again as the hit value.
        {412, {F(1), F(2), F(3), I(9), F(2.5f)}, {"Battle_AddHitmarkPos(9, 0, 1, 2, 3, 2.5, 0)"}},
        {412, {F(1), F(2), F(3), I(9), F(2.5f), I(7)}, {"Battle_AddHitmarkPos(9, 0, 1, 2, 3, 2.5, 7)"}},
        {413, {F(1), F(2), F(3), I(9)}, {"Battle_AddHitmarkPos(9, 1, 1, 2, 3, 1e+09, 0)"}},
        {413, {F(1), F(2), F(3), I(9), I(4), I(8)}, {"Battle_AddHitmarkPos(9, 1, 1, 2, 3, 4, 8)"}},
        {420, {I(1), I(2), I(3), I(4), I(5), I(6)}, {"Battle_AddSecretItem(1, 2, 3, 4, 5, 6)"}, 1},
        {420, {I(1), I(2), I(3)}, {"Battle_AddSecretItem(1, 2, 3, 0, 0, 0)"}, 0},
        {421, {I(1), I(2)}, {"Battle_RemoveSecretItem(1, 2)"}},
        {422, {I(1), I(2), I(1)}, {"Battle_GetSecretItemParam(1, 2, 1)"}, 6},
        {423, {I(1), I(2)}, {"Battle_GetSecretItemColor(1, 2)"}, -1},
        {424, {I(1), I(2)}, {"Battle_GetSecretItemAlpha(1, 2)"}, 0},
        {425, {I(1), I(2), I(0), I(50)}, {"Battle_SetSecretItemParam(1, 2, 0, 50)"}, 1},
        {426, {I(1), I(2), I(3)}, {"Battle_SetSecretItemColor(1, 2, 3)"}, 0},
        {427, {I(1), I(2), I(128)}, {"Battle_SetSecretItemAlpha(1, 2, 128)"}, 0},
        {430, {I(1), I(2), I(3), T("crate")}, {"Battle_AddBreakable(1, 2, 3, \"crate\", 1, 1)"}, 1},
        {430, {I(1), I(2), I(3), T("box"), I(4), I(0)}, {"Battle_AddBreakable(1, 2, 3, \"box\", 4, 0)"}, 0},
        {431, {T("crate")}, {"Battle_RemoveBreakable(\"crate\", 0)"}},
        {432, {I(1), I(2)}, {"Battle_RemoveBreakableAt(1, 2, 0)"}},
        {432, {I(1), I(2), I(1)}, {"Battle_RemoveBreakableAt(1, 2, 1)"}},
        // Numbers without a procedure do nothing.
        {2, {I(1)}, {}},
        {257, {}, {}},
        {311, {I(5)}, {}},
        {433, {}, {}},
        {-3, {}, {}},
    };
    for (const HookCase& c : cases) {
        SCOPED_TRACE(c.number);
        g_calls.clear();
        // Set again for each row, since the previous procedure may have left its own result here.
        M().SetVar(SCRIPT_VAR_RESULT, kUntouched);
        // True is expected for every row, including numbers without a procedure: none of these
        // calls ends the script's turn.
        EXPECT_TRUE(Call(c.number, c.args));
        EXPECT_EQ(g_calls, c.calls);
        EXPECT_EQ(M().GetVar(SCRIPT_VAR_RESULT), c.result);
        // Optional arguments that are left out must not be reported, so the log stays empty even
        // for the short rows.
        EXPECT_TRUE(TakeLog().empty());
    }
}

// Required and optional arguments both fall back to defaults, but only the required ones are
// reported. With one argument, 412 logs indexes 2, 3 and 4, while its missing delay (1e+09) and
// hit value (0) pass silently.
TEST_F(SystemProceduresTest, MissingArgumentsUpToTheRequiredCountAreLoggedAndTakeTheirDefaults) {
    // The index in a message counts from 1 after the procedure number. A default need not be 0:
    // 340 fills its missing coordinates with 1e+09, and 310 uses 1 for its second argument.
    const struct {
        int number;
        std::vector<ScriptValue> args;
        Lines calls;
        // Compared as a whole, so the order of the messages and the name inside each one must
        // match exactly.
        Lines log;
    } cases[] = {
        {310,
         {},
         {"Battle_Begin(0, 1, 1)"},
         {"Error: Script parameters are insufficient. (SP_BtlBegin index:1)"}},
        {320, {}, {}, {}},
        {351, {}, {"Battle_ResetCameraTime()"}, {}},
        {376, {}, {"Battle_AddAnimeSync(1000000000, 0)"}, {}},
        {400,
         {},
         {"Battle_FindUnitByNameArg(\"\")", "Battle_SetUnitDir(none, 0)"},
         {"Error: Script parameters are insufficient. (SP_SetUnitDir index:1)",
          "Error: Script parameters are insufficient. (SP_SetUnitDir index:2)"}},
        {401,
         {I(3)},
         {"Battle_FindUnitByID(3)", "Battle_SetUnitDir(unit:103, 0)"},
         {"Error: Script parameters are insufficient. (SP_SetUnitDir2 index:2)"}},
        {340,
         {F(1)},
         {"Battle_LookAt(0, 1, 1e+09, 1e+09, 1e+09, 1e+09, 1e+09)"},
         {"Error: Script parameters are insufficient. (SP_LookAt index:2)",
          "Error: Script parameters are insufficient. (SP_LookAt index:3)"}},
        {412,
         {F(1)},
         {"Battle_AddHitmarkPos(0, 0, 1, 0, 0, 1e+09, 0)"},
         {"Error: Script parameters are insufficient. (SP_AddHitmarkPos index:2)",
          "Error: Script parameters are insufficient. (SP_AddHitmarkPos index:3)",
          "Error: Script parameters are insufficient. (SP_AddHitmarkPos index:4)"}},
        {430,
         {I(1), I(2)},
         {"Battle_AddBreakable(1, 2, 0, \"\", 1, 1)"},
         {"Error: Script parameters are insufficient. (SP_AddBreakable index:3)",
          "Error: Script parameters are insufficient. (SP_AddBreakable index:4)"}},
        {355,
         {I(4)},
         {"Battle_GetUnitIDAt(4, 0)"},
         {"Error: Script parameters are insufficient. (GetPosUnit index:2)"}},
        {431,
         {},
         {"Battle_RemoveBreakable(\"\", 0)"},
         {"Error: Script parameters are insufficient. (SP_RemoveBreakable index:1)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        g_calls.clear();
        // The call is still made after an error has been logged; the expected hook calls show the
        // defaults that were used.
        Call(c.number, c.args);
        EXPECT_EQ(g_calls, c.calls);
        EXPECT_EQ(TakeLog(), c.log);
    }
}

// The arguments are destinations here. Ref(20) means variable 20 itself and is not replaced by the
// value 3 stored in it, unlike the reference passed to procedure 401.
TEST_F(SystemProceduresTest, ScreenAndFrameSizesGoToTheVariablesTheArgumentsName) {
    EXPECT_FALSE(Call(0)); // no arguments: variables 9 and 10, and the turn ends
    EXPECT_EQ(Var(9), 1024);
    EXPECT_EQ(Var(10), 768);
    EXPECT_FALSE(Call(0, {ScriptValue::Ref(20), I(21)})); // a reference and a plain number both name
    EXPECT_EQ(Var(20), 1024);
    EXPECT_EQ(Var(21), 768);
    EXPECT_FALSE(Call(1, {I(22), ScriptValue::Ref(23)}));
    EXPECT_EQ(Var(22), 1024); // 1024x768 keeps the 4:3 frame whole
    EXPECT_EQ(Var(23), 768);
    ScreenWidth = 1280;
    ScreenHeight = 720;
    // Procedure 1 reports the computed frame, so the frame must follow the new screen size. A 4:3
    // frame in 1280x720 is limited by the height: 720 * 4 / 3 = 960.
    Adventure_ComputeFrame(ScreenWidth, ScreenHeight);
    EXPECT_FALSE(Call(1));
    EXPECT_EQ(Var(9), 960);
    EXPECT_EQ(Var(10), 720);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(SystemProceduresTest, SwitchesSetTheirFlagAndUnknownOnesNothing) {
    // Member pointers let one loop cover all five switches, each paired with the number that
    // selects it.
    const struct {
        int which;
        bool AdventureState::*field;
    } cases[] = {{0, &AdventureState::menuLoadEnabled},
                 {1, &AdventureState::menuSaveEnabled},
                 {2, &AdventureState::menuTitleEnabled},
                 {3, &AdventureState::autoMode},
                 {4, &AdventureState::skipForbidden}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        // Starts each case from the defaults, so an earlier switch cannot influence the next one.
        Adv = AdventureState{};
        const bool before = Adv.*c.field;
        // Asks for the opposite of the default, because the menu flags start as true and the other
        // two as false. Setting a flag to the value it already has would prove nothing.
        EXPECT_TRUE(Call(8, {I(c.which), I(before ? 0 : 1)}));
        EXPECT_EQ(Adv.*c.field, !before);
    }
    Adv = AdventureState{};
    // 5 is just past the last switch. The value 0 would show up in any of the three menu flags,
    // which are true by default.
    Call(8, {I(5), I(0)});
    EXPECT_TRUE(Adv.menuLoadEnabled && Adv.menuSaveEnabled && Adv.menuTitleEnabled);
    EXPECT_FALSE(Adv.autoMode || Adv.skipForbidden);
}

TEST_F(SystemProceduresTest, ForbiddingSkipStopsSkipModeAtTheNextFrameAndIgnoresTheSkipKeys) {
    // Calls procedure 8 with switch 4 and value 1, which sets skipForbidden from inside a running
    // script.
    Write("main", "push int 8\npush int 4\npush int 1\nbuiltin 0 3\nmsg \"a\"\nmsg \"b\"\nend\n");
    ASSERT_TRUE(StartScript(Path("main").c_str(), nullptr));
    Adv.skipMode = true;
    Frame();
    EXPECT_TRUE(Adv.skipForbidden);
    EXPECT_TRUE(Adv.skipMode); // the script ran after this frame's skip test
    Frame();
    EXPECT_FALSE(Adv.skipMode);
    EXPECT_FALSE(Adv.skipActive);
    // Holding the key would ask for skipping; with skipForbidden set, the next frame must leave
    // skipActive false.
    Plat_DInputScriptKey(DIK_LCONTROL, true);
    Frame();
    EXPECT_FALSE(Adv.skipActive);
    Plat_DInputScriptKey(DIK_LCONTROL, false);
}

TEST_F(SystemProceduresTest, ResetGameDataRestoresGlobalsReadsTheSystemVariablesAndMayKeepTheParty) {
    // Without slot 20 the globals alone come back.
    M().SetVar(0, 99);
    M().SetVar(20, 99);
    // With no argument the party is cleared too, which the single BtlThinkClearParty call shows.
    EXPECT_TRUE(Call(4));
    EXPECT_EQ(Var(0), 5);
    EXPECT_EQ(Var(20), 3);
    EXPECT_EQ(g_calls, Lines{"BtlThinkClearParty()"});
    g_calls.clear();

    // The system variables 0-8 of slot 20 go over the globals.
    PutSystemVars(60);
    M().SetVar(20, 99);
    // The globals are restored first and the saved variables laid over them, so variable 0 ends as
    // 60 and not as its starting value 5.
    EXPECT_TRUE(Call(4));
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(Var(i), 60 + static_cast<int32_t>(i)) << i;
    // The slot's values stop at variable 8. Variable 9 holds its restored starting value 0,
    // neither a 69 nor kUntouched, so this procedure reports no result.
    EXPECT_EQ(Var(9), 0);
    EXPECT_EQ(Var(20), 3);
    EXPECT_EQ(g_calls, Lines{"BtlThinkClearParty()"});
    g_calls.clear();

    PutSystemVars(70);
    M().SetVar(0, 99);
    // An argument of 0 keeps the party: variables are reset as before, but no hook is called.
    EXPECT_TRUE(Call(4, {I(0)}));
    EXPECT_EQ(Var(0), 70);
    EXPECT_EQ(Var(8), 78);
    EXPECT_TRUE(g_calls.empty());
}

// The two checks differ in strictness. Procedure 5 wants more than the file's presence, since four
// zero bytes still give 0, whereas procedure 6 is content with an empty file.
TEST_F(SystemProceduresTest, DataChecksLookForALoosePackFourAndTheExtraDataFile) {
    Call(5);
    EXPECT_EQ(Var(9), 0);
    folders->Put("game04.dat", std::string(4, '\0')); // a placeholder
    Call(5);
    EXPECT_EQ(Var(9), 0);
    folders->Put("game04.dat", "PACK!");
    Call(5);
    EXPECT_EQ(Var(9), 1);

    Call(6);
    EXPECT_EQ(Var(9), 0);
    folders->Put("data/sp1_exist.dat", "");
    Call(6);
    EXPECT_EQ(Var(9), 1);
}

TEST_F(SystemProceduresTest, ACompiledScriptMarksItsSceneSeenAndReadsItsResults) {
    // Procedure 7 comes first, then procedure 0, which ends the turn. Everything after that waits
    // for the second RunScripts, so the test can look at the state in between.
    Write("ch01_scene",
          "push int 7\nbuiltin 0 1\n"
          "push int 0\npush var 20\nbuiltin 0 2\nmsg \"after\"\n" // a reference names its variable
          "push int 251\npush int 7\nbuiltin 0 2\n"
          "push int 400\npush text \"Ann\"\npush int 2\nbuiltin 0 3\nend\n");
    // One picture, then the scene as the second alternative of entry 1, which may be marked.
    folders->Put("save/save99.dat", Fixture::TitleFlags(1, 1, 1, 1, {1, 1}));
    // The plus sign separates alternatives within one entry: entry 0 is "pic", and entry 1 is
    // "ch00" or "ch01_scene". The running script's name therefore matches the second alternative
    // of entry 1.
    folders->Put("data/tiName.dat", Fixture::TitleTexts({"pic", "ch00+ch01_scene"}));
    ASSERT_EQ(Title_LoadData(), 1);
    ASSERT_TRUE(StartScript(Path("ch01_scene").c_str(), nullptr));
    EXPECT_FALSE(M().RunScripts(0.016f));     // the screen size ends the turn
    EXPECT_EQ(TitleData::GetFlag(1), 2 | 32); // seen, by its second alternative
    EXPECT_EQ(TitleData::GetFlag(0), 1);
    // The flags are already on disk before the script continues, so the mark does not depend on a
    // later save.
    EXPECT_EQ(ArchiveFolders::ReadAt(folders->root / "prog" / "save" / "save99.dat"),
              Fixture::TitleFlags(1, 1, 1, 1, {1, 2 | 32}));
    // The script passed only one destination, variable 20 for the width. The height therefore went
    // to the default, variable 10.
    EXPECT_EQ(Var(20), 1024);
    EXPECT_EQ(Var(10), 768);
    // The level query and the turn command lie behind the end of the turn and must not have run
    // yet.
    EXPECT_TRUE(g_calls.empty());
    M().RunScripts(0.016f);
    EXPECT_EQ(Var(9), 12);
    EXPECT_EQ(g_calls, (Lines{"BtlThinkGetLevel(7)", "Battle_FindUnitByNameArg(\"Ann\")",
                              "Battle_SetUnitDir(unit:1, 2)"}));
    EXPECT_FALSE(M().HasFrames());
}

TEST_F(SystemProceduresTest, TheTitleCommandHidesTheWindowAndPassesItsWholeVectorAndResult) {
    // Everything the command should clear is set to something else first, so the checks below
    // cannot pass on defaults.
    Adv.windowShown = true;
    Adv.windowFade = 0.2f;
    Adv.keepBackground = true;
    Cursor_SetShape(1);
    GameMode = GAMEMODE_ADVENTURE;
    EXPECT_TRUE(Call(9, {I(1)})); // a new title screen
    ASSERT_NE(TitleCtrl, nullptr);
    EXPECT_FALSE(Adv.windowShown || Adv.keepBackground);
    EXPECT_EQ(Adv.windowFade, 0);
    EXPECT_EQ(Cursor_GetShape(), 0);
    EXPECT_FALSE(Call(9, {I(2), I(40)})); // the title runs: the script yields
    EXPECT_EQ(GameMode, GAMEMODE_TITLE);
    EXPECT_TRUE(Call(9, {I(0), I(0)})); // the third argument reaches the title: only the end flag
    ASSERT_NE(TitleCtrl, nullptr);
    EXPECT_EQ(TitleCtrl->endFlag, 1);
    // Shown again on purpose: the closing call must hide the message window too, not just the
    // opening one.
    Adv.windowShown = true;
    EXPECT_TRUE(Call(9, {I(0), I(1)})); // now the title closes
    EXPECT_EQ(TitleCtrl, nullptr);
    EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE);
    EXPECT_FALSE(Adv.windowShown);
}

TEST_F(SystemProceduresTest, WithoutTheRulesLayerThereIsNoPartyAndNothingToCount) {
    // Removes the fakes set in SetUp, leaving the procedures with the layer's own defaults.
    ScriptRules_Reset();
    for (int number : {212, 213}) {
        EXPECT_TRUE(Call(number, {I(3), I(0)}));
        EXPECT_EQ(Var(9), 0) << number;
        // Puts the marker back, so the 0 seen for 213 cannot be a leftover from 212.
        M().SetVar(SCRIPT_VAR_RESULT, kUntouched);
    }
    EXPECT_TRUE(Call(215, {I(3), I(0), I(5)}));
    EXPECT_TRUE(Call(216, {I(600), I(5)}));
    EXPECT_TRUE(Call(256, {I(7)}));
    EXPECT_TRUE(Call(255, {I(7)}));
    EXPECT_EQ(Var(9), 0);
    g_calls.clear();
    // Character 7 existed in the fake but is not found now. The camp state is still opened and
    // closed as a pair, with no menu call between the two.
    EXPECT_TRUE(Call(200, {I(7)}));
    EXPECT_EQ(g_calls, (Lines{"BtlThinkInitialize(-1)", "BtlThinkTerminate"}));
}

// Two phases: first no window appears and each procedure must clean up at once, then a window does
// appear and cleaning up has to wait until it is gone.
TEST_F(SystemProceduresTest, CampMenusHoldTheScriptWhileTheirWindowLives) {
    // No window: the rules layer's camp state ends at once.
    const struct {
        int number;
        int id;
        Lines calls;
    } none[] = {
        {201, 0, {"BtlThinkInitialize(-1)", "BtlThinkOpenEquipWorkMenu(1)", "BtlThinkTerminate"}},
        {202, 0, {"BtlThinkInitialize(-1)", "BtlThinkOpenEquipWorkMenu(0)", "BtlThinkTerminate"}},
        {203, 0, {"BtlThinkInitialize(-1)", "BtlThinkOpenSpellLearnMenu()", "BtlThinkTerminate"}},
        {204, 0, {"BtlThinkInitialize(-1)", "BtlThinkOpenItemForgeMenu()", "BtlThinkTerminate"}},
        {200,
         7,
         {"BtlThinkInitialize(-1)", "BtlThinkFindUnitById(7)", "BtlThinkOpenCampStatus(7)",
          "BtlThinkTerminate"}},
        // An id of no party character opens nothing.
        {200, 8, {"BtlThinkInitialize(-1)", "BtlThinkFindUnitById(8)", "BtlThinkTerminate"}},
    };
    for (const auto& c : none) {
        SCOPED_TRACE(c.number);
        g_calls.clear();
        EXPECT_TRUE(Call(c.number, {I(c.id)}));
        EXPECT_EQ(g_calls, c.calls);
        // With no window there must be nothing left to wait for: no stored handle and no blocking
        // count.
        EXPECT_EQ(Adv.campWindow, UIWindowHandle{});
        EXPECT_EQ(Adv.blockingCount, 0);
        // 201 to 204 report 0 when nothing opened, while 200 leaves variable 9 alone.
        EXPECT_EQ(Var(9), c.number == 200 ? kUntouched : 0);
        M().SetVar(SCRIPT_VAR_RESULT, kUntouched);
    }

    // A window: the script yields and waits until the window is gone.
    Write("main", "push int 203\nbuiltin 0 1\nmsg \"back\"\nend\n");
    ASSERT_TRUE(StartScript(Path("main").c_str(), nullptr));
    // From here on the openWindow fake creates a real window when the script reaches procedure
    // 203.
    g_menuOpens = true;
    g_calls.clear();
    Frame();
    ASSERT_NE(g_campWindow, nullptr);
    EXPECT_EQ(Adv.campWindow, g_campWindow->Handle());
    EXPECT_EQ(Adv.blockingCount, 1);
    // BtlThinkTerminate must be absent at this point, because the menu still needs the camp state
    // while its window is open.
    EXPECT_EQ(g_calls, (Lines{"BtlThinkInitialize(-1)", "BtlThinkOpenSpellLearnMenu()"}));
    // Written while the window is open, as a menu would do. The last check makes sure that the
    // cleanup does not overwrite it.
    M().SetVar(SCRIPT_VAR_RESULT, 2); // the menu's outcome
    Frame();
    EXPECT_TRUE(M().HasFrames());
    // Deleting the window plays the part of the player closing the menu; the next frame has to
    // notice that it is gone.
    delete g_campWindow;
    g_calls.clear();
    // One frame does it all: the camp state ends, the blocking count drops back to 0 and the
    // script runs on to its end.
    Frame();
    EXPECT_EQ(g_calls, Lines{"BtlThinkTerminate"});
    EXPECT_EQ(Adv.blockingCount, 0);
    EXPECT_FALSE(M().HasFrames());
    EXPECT_EQ(Var(9), 2);
}

TEST_F(SystemProceduresTest, PartyQueriesReadAndSetFlag20OfExistingCharactersOnly) {
    Call(255, {I(7)});
    EXPECT_EQ(Var(9), 0);
    Call(256, {I(8)}); // no such character: nothing changes
    EXPECT_EQ(g_flags, 0u);
    Call(255, {I(8)});
    EXPECT_EQ(Var(9), 0);
    // Two unrelated bits are set beforehand to show that the flag is added and not assigned: 0x3 |
    // 0x20 = 0x23.
    g_flags = 0x3;
    Call(256, {I(7)});
    EXPECT_EQ(g_flags, 0x23u);
    Call(255, {I(7)});
    EXPECT_EQ(Var(9), 1);
}

TEST_F(SystemProceduresTest, ABattleThatStartsHidesTheSceneAndYields) {
    // Replaces the table of answers for this test. Only the battle with the arguments 3, 1, 1
    // starts; for any other call the false return makes the 1 written to result count for nothing,
    // so battle 4 fails with -1.
    GameHookTest.answer = [](const std::string& call, int* result) {
        *result = 1;
        return call == "Battle_Begin(3, 1, 1)";
    };
    Adv.battleShown = Adv.skipMode = true;
    Adv.curtain.direction = 1;
    // False means that the script yields to the battle that has just started.
    EXPECT_FALSE(Call(310, {I(3)}));
    EXPECT_FALSE(Adv.battleShown || Adv.skipMode);
    EXPECT_EQ(Adv.curtain.direction, 0);
    EXPECT_EQ(Var(9), 0);
    EXPECT_EQ(Var(12), 0);

    // A failure changes nothing of the scene and the script goes on.
    Adv.battleShown = Adv.skipMode = true;
    EXPECT_TRUE(Call(310, {I(4)}));
    EXPECT_TRUE(Adv.battleShown && Adv.skipMode);
    EXPECT_EQ(Var(9), -1);

    // An argument of 0 hides the battle, and leaving the argument out shows it again.
    EXPECT_TRUE(Call(320, {I(0)}));
    EXPECT_FALSE(Adv.battleShown);
    EXPECT_TRUE(Call(320));
    EXPECT_TRUE(Adv.battleShown);
}

TEST_F(SystemProceduresTest, ANoticeOpensAModalWindowWithTheExpandedTextAndHoldsTheScript) {
    EXPECT_FALSE(Call(54, {T("Saved.")}));
    ASSERT_EQ(UI_WindowList().size(), 1u);
    UIWindow* notice = UI_WindowList().front();
    EXPECT_EQ(notice->X, UI_AUTO);
    // Half the screen height set in SetUp, 384, while the horizontal position is left to the
    // window system.
    EXPECT_EQ(notice->Y, 768 / 2);
    EXPECT_TRUE(notice->Flags & UIWND_MODAL);
    ASSERT_EQ(notice->Items.size(), 1u);
    EXPECT_EQ(notice->Items[0].Text, "Saved.");
    // Removes the first notice, so that the one opened next is the only window in the list.
    UI_DestroyAllWindows();

    // A second argument of 0 makes the notice passive instead of modal, yet the script still
    // yields.
    EXPECT_FALSE(Call(54, {T("Note"), I(0)}));
    ASSERT_EQ(UI_WindowList().size(), 1u);
    EXPECT_TRUE(UI_WindowList().front()->Flags & UIWND_PASSIVE);
    EXPECT_FALSE(UI_WindowList().front()->Flags & UIWND_MODAL);
}

TEST_F(SystemProceduresTest, RestartResetsTheGameAndStartsTheStartScriptAtItsRestartLabel) {
    // The label points at the second message, so a start from the top would show "top" instead of
    // "again".
    Write("start", "msg \"top\"\nend\nrestart: msg \"again\"\nend\n.label restart restart\n");
    // The message after the call must not appear, because procedure 53 replaces the running
    // script.
    Write("main", "push int 53\nbuiltin 0 1\nmsg \"never\"\nend\n");
    ASSERT_TRUE(StartScript(Path("main").c_str(), nullptr));
    PutSystemVars(61);
    M().SetVar(0, 99);
    M().SetVar(20, 99);
    EXPECT_FALSE(M().RunScripts(0.016f));
    // A single frame shows that "main" was dropped, not kept underneath the start script to be
    // returned to.
    ASSERT_EQ(M().Frames().size(), 1u);
    EXPECT_EQ(std::string(M().CurrentScriptName()), Path("start"));
    EXPECT_EQ(Var(0), 61); // slot 20's system variable over the global
    EXPECT_EQ(Var(20), 3);
    // Restarting only sets the position; the message at the label is produced by this next run.
    M().RunScripts(0.016f);
    EXPECT_EQ(Backlog_Instance().Entries().front().text, "again");
}

} // namespace
