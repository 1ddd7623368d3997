/*
 * Provides default entries for the two tables through which scripts reach the battle and the
 * rules, so that scripts can run with neither present. A battle entry turns its call into text
 * such as "Battle_IsUnitID(none, 3)", hands it to the callbacks in GameHookTest and returns the
 * test's answer or a fixed default; some rules entries return a constant without reporting.
 * ScriptBattleHooks and ScriptRules start as copies of the constant tables and can be changed at
 * run time, and the reset functions copy the defaults back. With no callback set, the calls have
 * no effect beyond their results, except NoBattle_Begin, which also writes script variables.
 */
#include "script/GameHooks.h"

#include <cstdio>

#include "script/CScript.h"
#include "script/ScriptSeams.h"

// Value-initialised, so no callback is set until a test sets one. The table resets below leave it
// alone.
GameHookOverrides GameHookTest{};

namespace {

void Put(std::string& out, int v) {
    out += std::to_string(v);
}
void Put(std::string& out, bool v) {
    // A separate overload keeps flags apart from integers by type; both print as digits, so true
    // and the integer 1 look alike in the text.
    out += v ? "1" : "0";
}
void Put(std::string& out, float v) {
    char text[32];
    // %g drops trailing zeros and keeps six significant digits: 2.0f prints as "2" and 0.5f as
    // "0.5". A test that compares the text must write its numbers this way.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    out += text;
}
void Put(std::string& out, const char* v) {
    // A null name prints as none without quotes, so it differs from the empty string, which prints
    // as two quotes. Quotes inside a name are not escaped.
    if (!v) {
        out += "none";
        return;
    }
    out += '"';
    out += v;
    out += '"';
}
void Put(std::string& out, BTLUNIT* v) {
    // The address is printed in decimal, so a test has to build its expected text from the pointer
    // it handed out.
    out += v ? "unit:" + std::to_string(reinterpret_cast<uintptr_t>(v)) : std::string("none");
}

// The call as text; only built when a test listens.
template <class... A> std::string Text(const char* name, A... args) {
    std::string out = name;
    out += '(';
    // The fold runs left to right: the first argument gets no separator and each later one gets ",
    // " before it, so 1.5f, 2.0f and 0.0f give "(1.5, 2, 0)". With no arguments the fold is empty
    // and the result ends in "()"; first is then otherwise unused, hence the cast to void.
    bool first = true;
    ((out += first ? "" : ", ", first = false, Put(out, args)), ...);
    (void)first;
    out += ')';
    return out;
}

bool Listening() {
    // Lets Answer and Find skip building the text when no callback could use it. The unitPos
    // override is not counted here, as NoBattle_GetUnitPos tests it by itself.
    return GameHookTest.call || GameHookTest.answer || GameHookTest.findUnit || GameHookTest.openWindow;
}

template <class... A> void Note(const char* name, A... args) {
    if (GameHookTest.call) GameHookTest.call(Text(name, args...));
}

// Reports the call and gives the test's answer, else def.
template <class... A> int Answer(int def, const char* name, A... args) {
    if (!Listening()) return def;
    const std::string call = Text(name, args...);
    if (GameHookTest.call) GameHookTest.call(call);
    // The callback may write to result and still return false; the value is then dropped and def
    // is returned. The call is reported before the answer is asked for, so a log keeps the order
    // of the calls.
    int result = def;
    if (GameHookTest.answer && GameHookTest.answer(call, &result)) return result;
    return def;
}

// Reports the call and gives what the test's override answers, else none.
template <class R, class... A> R* Find(R* (*answer)(const std::string&), const char* name, A... args) {
    // R is deduced from the callback's type, so one body serves units and windows. A null result
    // means that no callback was set or that it found nothing.
    if (!Listening()) return nullptr;
    const std::string call = Text(name, args...);
    if (GameHookTest.call) GameHookTest.call(call);
    return answer ? answer(call) : nullptr;
}

template <class... A> BTLUNIT* Unit(const char* name, A... args) {
    return Find(GameHookTest.findUnit, name, args...);
}

template <class... A> UIWindow* Window(const char* name, A... args) {
    return Find(GameHookTest.openWindow, name, args...);
}

} // namespace

// Outside the unnamed namespace and not an entry of kNoBattle, so other files call it by name. It
// passes its outcome to the script in variables: battle control becomes 0, and the result variable
// 0 when the answer is nonzero, else -1. With no test listening it returns 0 and the script reads
// -1.
int NoBattle_Begin(int field, int b, int c) {
    const int started = Answer(0, "Battle_Begin", field, b, c);
    ScriptMachine.SetVar(SCRIPT_VAR_BATTLE_CONTROL, 0);
    ScriptMachine.SetVar(SCRIPT_VAR_RESULT, started ? 0 : -1);
    return started;
}
namespace {

BTLUNIT* NoBattle_FindUnitByName(const char* name) {
    return Unit("Battle_FindUnitByName", name);
}
// Differs from the lookup above only in the reported name, which lets a test answer the two
// separately.
BTLUNIT* NoBattle_FindUnitByNameArg(const char* name) {
    return Unit("Battle_FindUnitByNameArg", name);
}
BTLUNIT* NoBattle_FindUnitByID(int id) {
    return Unit("Battle_FindUnitByID", id);
}
int NoBattle_GetUnitID(BTLUNIT* unit) {
    return Answer(0, "Battle_GetUnitID", unit);
}
int NoBattle_GetRaceID(BTLUNIT* unit) {
    return Answer(0, "Battle_GetRaceID", unit);
}
int NoBattle_IsUnitID(BTLUNIT* unit, int id) {
    return Answer(0, "Battle_IsUnitID", unit, id);
}
int NoBattle_IsRaceID(BTLUNIT* unit, int race) {
    return Answer(0, "Battle_IsRaceID", unit, race);
}
// Only the unit goes into the text, since the three pointers are outputs. A unitPos override
// receives them as they came, null ones included, and must check them itself.
int NoBattle_GetUnitPos(BTLUNIT* unit, int* x, int* level, int* z) {
    Note("Battle_GetUnitPos", unit);
    if (GameHookTest.unitPos) return GameHookTest.unitPos(unit, x, level, z);
    // Outputs are set to 0 so that a caller never reads an uninitialised position; null ones are
    // skipped.
    for (int* out : {x, level, z})
        if (out) *out = 0;
    return 0;
}
int NoBattle_GetUnitIDAt(int x, int z) {
    return Answer(0, "Battle_GetUnitIDAt", x, z);
}
void NoBattle_SetUnitDir(BTLUNIT* unit, int direction) {
    Note("Battle_SetUnitDir", unit, direction);
}
void NoBattle_SetUnitStand(BTLUNIT* unit, int pose) {
    Note("Battle_SetUnitStand", unit, pose);
}
void NoBattle_LookAt(int relative, float a1, float a2, float a3, float a4, float a5, float a6) {
    Note("Battle_LookAt", relative, a1, a2, a3, a4, a5, a6);
}
void NoBattle_LookChar(BTLUNIT* unit, float a, float b, float c) {
    Note("Battle_LookChar", unit, a, b, c);
}
void NoBattle_SetCameraTime(float t1, float t2, float t3) {
    Note("Battle_SetCameraTime", t1, t2, t3);
}
void NoBattle_ResetCameraTime() {
    Note("Battle_ResetCameraTime");
}
int NoBattle_SetHitmark(int effect, BTLUNIT* unit, int extra) {
    return Answer(0, "Battle_SetHitmark", effect, unit, extra);
}
int NoBattle_SetHitmarkPos(int effect, int form, float x, float y, float z, int extra) {
    return Answer(0, "Battle_SetHitmarkPos", effect, form, x, y, z, extra);
}
void NoBattle_CreateAnimeQueue() {
    Note("Battle_CreateAnimeQueue");
}
int NoBattle_BeginAnime() {
    return Answer(0, "Battle_BeginAnime");
}
int NoBattle_IsAnime() {
    return Answer(0, "Battle_IsAnime");
}
void NoBattle_AddAnimeTime(float seconds) {
    Note("Battle_AddAnimeTime", seconds);
}
int NoBattle_AddAnimeSync(int id, float time) {
    return Answer(0, "Battle_AddAnimeSync", id, time);
}
void NoBattle_AddAnimeDir(BTLUNIT* unit, int direction) {
    Note("Battle_AddAnimeDir", unit, direction);
}
void NoBattle_AddAnimeStand(BTLUNIT* unit, int pose) {
    Note("Battle_AddAnimeStand", unit, pose);
}
void NoBattle_AddAnimeMove(BTLUNIT* unit, int x, int z) {
    Note("Battle_AddAnimeMove", unit, x, z);
}
// The two flags pick the bool overload of Put: a null unit, "walk", true and false give
// "Battle_AddAnime(none, "walk", 1, 0)".
void NoBattle_AddAnime(BTLUNIT* unit, const char* anime, bool loop, bool wait) {
    Note("Battle_AddAnime", unit, anime, loop, wait);
}
void NoBattle_AddLookAt(int relative, float a1, float a2, float a3, float a4, float a5, float a6) {
    Note("Battle_AddLookAt", relative, a1, a2, a3, a4, a5, a6);
}
void NoBattle_AddLookChar(BTLUNIT* unit, float a, float b, float c) {
    Note("Battle_AddLookChar", unit, a, b, c);
}
void NoBattle_AddHitmark(int effect, BTLUNIT* unit, float delay, int extra) {
    Note("Battle_AddHitmark", effect, unit, delay, extra);
}
void NoBattle_AddHitmarkPos(int effect, int form, float x, float y, float z, float delay, int extra) {
    Note("Battle_AddHitmarkPos", effect, form, x, y, z, delay, extra);
}
int NoBattle_AddSecretItem(int x, int z, int p1, int p2, int colour, int alpha) {
    return Answer(0, "Battle_AddSecretItem", x, z, p1, p2, colour, alpha);
}
// Here alpha is a float, so a half prints as "0.5"; the entry above takes an integer.
int NoBattle_AddSecretItemAt(int x, int z, int p1, int p2, int colour, float alpha) {
    return Answer(0, "Battle_AddSecretItemAt", x, z, p1, p2, colour, alpha);
}
void NoBattle_RemoveSecretItem(int x, int z) {
    Note("Battle_RemoveSecretItem", x, z);
}
int NoBattle_GetSecretItemParam(int x, int z, int index) {
    return Answer(0, "Battle_GetSecretItemParam", x, z, index);
}
int NoBattle_GetSecretItemColor(int x, int z) {
    // The default is -1 where the neighbouring getters give 0, which keeps an unanswered call
    // distinct from a colour of 0.
    return Answer(-1, "Battle_GetSecretItemColor", x, z);
}
int NoBattle_GetSecretItemAlpha(int x, int z) {
    return Answer(0, "Battle_GetSecretItemAlpha", x, z);
}
int NoBattle_SetSecretItemParam(int x, int z, int index, int value) {
    return Answer(0, "Battle_SetSecretItemParam", x, z, index, value);
}
int NoBattle_SetSecretItemColor(int x, int z, int colour) {
    return Answer(0, "Battle_SetSecretItemColor", x, z, colour);
}
int NoBattle_SetSecretItemAlpha(int x, int z, int alpha) {
    return Answer(0, "Battle_SetSecretItemAlpha", x, z, alpha);
}
int NoBattle_AddBreakable(int x, int z, int type, const char* name, int direction, int flag) {
    return Answer(0, "Battle_AddBreakable", x, z, type, name, direction, flag);
}
int NoBattle_RemoveBreakable(const char* name, int flag) {
    return Answer(0, "Battle_RemoveBreakable", name, flag);
}
int NoBattle_RemoveBreakableAt(int x, int z, int flag) {
    return Answer(0, "Battle_RemoveBreakableAt", x, z, flag);
}

// Designated initialisers must follow the order in which the fields are declared. A field added to
// the table type needs an entry here too, or it gets only its default initial value.
const ScriptBattleHookTable kNoBattle = {
    .FindUnitByName = NoBattle_FindUnitByName,
    .FindUnitByNameArg = NoBattle_FindUnitByNameArg,
    .FindUnitByID = NoBattle_FindUnitByID,
    .GetUnitID = NoBattle_GetUnitID,
    .GetRaceID = NoBattle_GetRaceID,
    .IsUnitID = NoBattle_IsUnitID,
    .IsRaceID = NoBattle_IsRaceID,
    .GetUnitPos = NoBattle_GetUnitPos,
    .GetUnitIDAt = NoBattle_GetUnitIDAt,
    .SetUnitDir = NoBattle_SetUnitDir,
    .SetUnitStand = NoBattle_SetUnitStand,
    .LookAt = NoBattle_LookAt,
    .LookChar = NoBattle_LookChar,
    .SetCameraTime = NoBattle_SetCameraTime,
    .ResetCameraTime = NoBattle_ResetCameraTime,
    .SetHitmark = NoBattle_SetHitmark,
    .SetHitmarkPos = NoBattle_SetHitmarkPos,
    .CreateAnimeQueue = NoBattle_CreateAnimeQueue,
    .BeginAnime = NoBattle_BeginAnime,
    .IsAnime = NoBattle_IsAnime,
    .AddAnimeTime = NoBattle_AddAnimeTime,
    .AddAnimeSync = NoBattle_AddAnimeSync,
    .AddAnimeDir = NoBattle_AddAnimeDir,
    .AddAnimeStand = NoBattle_AddAnimeStand,
    .AddAnimeMove = NoBattle_AddAnimeMove,
    .AddAnime = NoBattle_AddAnime,
    .AddLookAt = NoBattle_AddLookAt,
    .AddLookChar = NoBattle_AddLookChar,
    .AddHitmark = NoBattle_AddHitmark,
    .AddHitmarkPos = NoBattle_AddHitmarkPos,
    .AddSecretItem = NoBattle_AddSecretItem,
    .AddSecretItemAt = NoBattle_AddSecretItemAt,
    .RemoveSecretItem = NoBattle_RemoveSecretItem,
    .GetSecretItemParam = NoBattle_GetSecretItemParam,
    .GetSecretItemColor = NoBattle_GetSecretItemColor,
    .GetSecretItemAlpha = NoBattle_GetSecretItemAlpha,
    .SetSecretItemParam = NoBattle_SetSecretItemParam,
    .SetSecretItemColor = NoBattle_SetSecretItemColor,
    .SetSecretItemAlpha = NoBattle_SetSecretItemAlpha,
    .AddBreakable = NoBattle_AddBreakable,
    .RemoveBreakable = NoBattle_RemoveBreakable,
    .RemoveBreakableAt = NoBattle_RemoveBreakableAt,
};

} // namespace

// Defined after kNoBattle in the same file, so the constant table is ready when this copy is made.
ScriptBattleHookTable ScriptBattleHooks = kNoBattle;

// Copies every entry, so it also undoes the replacement of a single one.
void ScriptBattleHooks_Reset() {
    ScriptBattleHooks = kNoBattle;
}

// ---- The rules layer's table without the rules layer ----------------------------

namespace {

// Entries differ in what a test sees. Those that call Answer, Note or Window are reported under
// the name in the string, which need not match the field: CountLivingEnemies appears as
// "BtlThinkCountFighters". The constant lambdas, such as GemTotal, stay silent. Initialize
// defaults to 1, unlike the 0 of the other Answer entries, and CheckParty returns the size it was
// given without reading the bytes.
constexpr ScriptRulesTable kNoParty = {
    .FindUnitById =
        [](int) {
            // Number 0 with a null pointer is the result for any id, so callers must test the
            // pointer before using it.
            return BtlThinkPartyUnit{0, nullptr};
        },
    .GemTotal = [](int, int) { return 0; },
    .ItemCount = [](int, int, int) { return 0; },
    .ItemStock = [](int, int) { return 0; },
    .UnitDirection = [](int, int) { return 0; },
    .UpdateBalloon = [](double) {},
    .Initialize = [](int mode) { return Answer(1, "BtlThinkInitialize", mode); },
    .Terminate = NoThink_Terminate,
    .Reset = NoThink_Reset,
    .ClearParty = [] { Note("BtlThinkClearParty"); },
    .CountLivingEnemies = [] { return Answer(0, "BtlThinkCountFighters"); },
    .GetLevelById = [](int id) { return Answer(0, "BtlThinkGetLevel", id); },
    .GetSkillLevel = [](int id, int type) { return Answer(0, "BtlThinkGetSkillLevel", id, type); },
    .PartyCounts = NoThink_PartyCounts,
    .SaveParty = NoThink_SaveParty,
    .CheckParty = [](const uint8_t*, size_t size) { return size; },
    .LoadParty = NoThink_LoadParty,
    .OpenCampStatus = [](int unitNumber) { return Window("BtlThinkOpenCampStatus", unitNumber); },
    .OpenEquipWorkMenu = [](int mode) { return Window("BtlThinkOpenEquipWorkMenu", mode); },
    .OpenSpellLearnMenu = [] { return Window("BtlThinkOpenSpellLearnMenu"); },
    .OpenItemForgeMenu = [] { return Window("BtlThinkOpenItemForgeMenu"); },
    .OnMessage = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; },
};

} // namespace

ScriptRulesTable ScriptRules = kNoParty;

// Independent of ScriptBattleHooks_Reset: a test that changed both tables has to call both.
void ScriptRules_Reset() {
    ScriptRules = kNoParty;
}
