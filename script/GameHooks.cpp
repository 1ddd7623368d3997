#include "script/GameHooks.h"

#include <cstdio>

#include "script/CScript.h"
#include "script/ScriptSeams.h"

GameHookOverrides GameHookTest{};

namespace {

void Put(std::string& out, int v) {
    out += std::to_string(v);
}
void Put(std::string& out, bool v) {
    out += v ? "1" : "0";
}
void Put(std::string& out, float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    out += text;
}
void Put(std::string& out, const char* v) {
    if (!v) {
        out += "none";
        return;
    }
    out += '"';
    out += v;
    out += '"';
}
void Put(std::string& out, BTLUNIT* v) {
    out += v ? "unit:" + std::to_string(reinterpret_cast<uintptr_t>(v)) : std::string("none");
}

// The call as text; only built when a test listens.
template <class... A> std::string Text(const char* name, A... args) {
    std::string out = name;
    out += '(';
    bool first = true;
    ((out += first ? "" : ", ", first = false, Put(out, args)), ...);
    (void)first;
    out += ')';
    return out;
}

bool Listening() {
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
    int result = def;
    if (GameHookTest.answer && GameHookTest.answer(call, &result)) return result;
    return def;
}

// Reports the call and gives what the test's override answers, else none.
template <class R, class... A> R* Find(R* (*answer)(const std::string&), const char* name, A... args) {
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

int NoBattle_Begin(int field, int b, int c) {
    const int started = Answer(0, "Battle_Begin", field, b, c);
    ScriptMachine.SetVar(SCRIPT_VAR_BATTLE_CONTROL, 0);
    ScriptMachine.SetVar(SCRIPT_VAR_RESULT, started ? 0 : -1);
    return started;
}
BTLUNIT* Seam_Battle_FindUnitByName(const char* name) {
    return Unit("Battle_FindUnitByName", name);
}
BTLUNIT* Seam_Battle_FindUnitByNameArg(const char* name) {
    return Unit("Battle_FindUnitByNameArg", name);
}
BTLUNIT* Seam_Battle_FindUnitByID(int id) {
    return Unit("Battle_FindUnitByID", id);
}
int Seam_Battle_GetUnitID(BTLUNIT* unit) {
    return Answer(0, "Battle_GetUnitID", unit);
}
int Seam_Battle_GetRaceID(BTLUNIT* unit) {
    return Answer(0, "Battle_GetRaceID", unit);
}
int Seam_Battle_IsUnitID(BTLUNIT* unit, int id) {
    return Answer(0, "Battle_IsUnitID", unit, id);
}
int Seam_Battle_IsRaceID(BTLUNIT* unit, int race) {
    return Answer(0, "Battle_IsRaceID", unit, race);
}
int Seam_Battle_GetUnitPos(BTLUNIT* unit, int* x, int* level, int* z) {
    Note("Battle_GetUnitPos", unit);
    if (GameHookTest.unitPos) return GameHookTest.unitPos(unit, x, level, z);
    for (int* out : {x, level, z})
        if (out) *out = 0;
    return 0;
}
int Seam_Battle_GetUnitIDAt(int x, int z) {
    return Answer(0, "Battle_GetUnitIDAt", x, z);
}
void Seam_Battle_SetUnitDir(BTLUNIT* unit, int direction) {
    Note("Battle_SetUnitDir", unit, direction);
}
void Seam_Battle_SetUnitStand(BTLUNIT* unit, int pose) {
    Note("Battle_SetUnitStand", unit, pose);
}
void Seam_Battle_LookAt(int relative, float a1, float a2, float a3, float a4, float a5, float a6) {
    Note("Battle_LookAt", relative, a1, a2, a3, a4, a5, a6);
}
void Seam_Battle_LookChar(BTLUNIT* unit, float a, float b, float c) {
    Note("Battle_LookChar", unit, a, b, c);
}
void Seam_Battle_SetCameraTime(float t1, float t2, float t3) {
    Note("Battle_SetCameraTime", t1, t2, t3);
}
void Seam_Battle_ResetCameraTime() {
    Note("Battle_ResetCameraTime");
}
int Seam_Battle_SetHitmark(int effect, BTLUNIT* unit, int extra) {
    return Answer(0, "Battle_SetHitmark", effect, unit, extra);
}
int Seam_Battle_SetHitmarkPos(int effect, int form, float x, float y, float z, int extra) {
    return Answer(0, "Battle_SetHitmarkPos", effect, form, x, y, z, extra);
}
void Seam_Battle_CreateAnimeQueue() {
    Note("Battle_CreateAnimeQueue");
}
int Seam_Battle_BeginAnime() {
    return Answer(0, "Battle_BeginAnime");
}
int Seam_Battle_IsAnime() {
    return Answer(0, "Battle_IsAnime");
}
void Seam_Battle_AddAnimeTime(float seconds) {
    Note("Battle_AddAnimeTime", seconds);
}
int Seam_Battle_AddAnimeSync(int id, float time) {
    return Answer(0, "Battle_AddAnimeSync", id, time);
}
void Seam_Battle_AddAnimeDir(BTLUNIT* unit, int direction) {
    Note("Battle_AddAnimeDir", unit, direction);
}
void Seam_Battle_AddAnimeStand(BTLUNIT* unit, int pose) {
    Note("Battle_AddAnimeStand", unit, pose);
}
void Seam_Battle_AddAnimeMove(BTLUNIT* unit, int x, int z) {
    Note("Battle_AddAnimeMove", unit, x, z);
}
void Seam_Battle_AddAnime(BTLUNIT* unit, const char* anime, bool loop, bool wait) {
    Note("Battle_AddAnime", unit, anime, loop, wait);
}
void Seam_Battle_AddLookAt(int relative, float a1, float a2, float a3, float a4, float a5, float a6) {
    Note("Battle_AddLookAt", relative, a1, a2, a3, a4, a5, a6);
}
void Seam_Battle_AddLookChar(BTLUNIT* unit, float a, float b, float c) {
    Note("Battle_AddLookChar", unit, a, b, c);
}
void Seam_Battle_AddHitmark(int effect, BTLUNIT* unit, float delay, int extra) {
    Note("Battle_AddHitmark", effect, unit, delay, extra);
}
void Seam_Battle_AddHitmarkPos(int effect, int form, float x, float y, float z, float delay, int extra) {
    Note("Battle_AddHitmarkPos", effect, form, x, y, z, delay, extra);
}
int Seam_Battle_AddSecretItem(int x, int z, int p1, int p2, int colour, int alpha) {
    return Answer(0, "Battle_AddSecretItem", x, z, p1, p2, colour, alpha);
}
int Seam_Battle_AddSecretItemAt(int x, int z, int p1, int p2, int colour, int alpha) {
    return Answer(0, "Battle_AddSecretItemAt", x, z, p1, p2, colour, alpha);
}
void Seam_Battle_RemoveSecretItem(int x, int z) {
    Note("Battle_RemoveSecretItem", x, z);
}
int Seam_Battle_GetSecretItemParam(int x, int z, int index) {
    return Answer(0, "Battle_GetSecretItemParam", x, z, index);
}
int Seam_Battle_GetSecretItemColor(int x, int z) {
    return Answer(-1, "Battle_GetSecretItemColor", x, z);
}
int Seam_Battle_GetSecretItemAlpha(int x, int z) {
    return Answer(0, "Battle_GetSecretItemAlpha", x, z);
}
int Seam_Battle_SetSecretItemParam(int x, int z, int index, int value) {
    return Answer(0, "Battle_SetSecretItemParam", x, z, index, value);
}
int Seam_Battle_SetSecretItemColor(int x, int z, int colour) {
    return Answer(0, "Battle_SetSecretItemColor", x, z, colour);
}
int Seam_Battle_SetSecretItemAlpha(int x, int z, int alpha) {
    return Answer(0, "Battle_SetSecretItemAlpha", x, z, alpha);
}
int Seam_Battle_AddBreakable(int x, int z, int type, const char* name, int direction, int flag) {
    return Answer(0, "Battle_AddBreakable", x, z, type, name, direction, flag);
}
int Seam_Battle_RemoveBreakable(const char* name, int flag) {
    return Answer(0, "Battle_RemoveBreakable", name, flag);
}
int Seam_Battle_RemoveBreakableAt(int x, int z, int flag) {
    return Answer(0, "Battle_RemoveBreakableAt", x, z, flag);
}

// ---- The rules layer's table without the rules layer ----------------------------

namespace {

constexpr ScriptRulesTable kNoParty = {
    .FindUnitById =
        [](int) {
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

void ScriptRules_Reset() {
    ScriptRules = kNoParty;
}
