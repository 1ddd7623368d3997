/*
 * Gives scripts a numbered set of engine calls. Argument 0 of a system call picks a handler from a
 * sparse table, and the handler reads the arguments after it, acts through the adventure state or
 * the rules, weather and battle hooks, and leaves numbers for the script in script variables. The
 * table is filled during static initialisation from the list at the end. Handlers numbered below
 * 310 read the raw argument list through small helpers with defaults, while those from 310 on
 * mostly wrap it in ScriptArgs under a procedure name. Many battle procedures come in pairs that
 * share one body and differ just in finding the unit by name or by ID.
 */
#include "script/SystemProcedures.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/app/App.h"
#include "engine/app/Cursor.h"
#include "engine/app/StartupDialog.h"
#include "engine/data/PathKind.h"
#include "platform/win32/file.h"
#include "script/AdventureFrame.h"
#include "script/AdventureScene.h"
#include "script/AdventureState.h"
#include "script/CScript.h"
#include "script/GameHooks.h"
#include "script/MessageWindow.h"
#include "script/ScenePictures.h"
#include "script/ScriptArgs.h"
#include "script/ScriptBuiltins.h"
#include "script/ScriptSeams.h"
#include "script/SaveSlots.h"
#include "script/TitleData.h"
#include "script/TitleScreen.h"
#include "script/ScriptSeams.h"
#include "sprite/UIWindow.h"

// Indexed directly by procedure number. It starts out empty and TableFilled at the bottom writes
// the entries; a slot that stays null is how CallSystem recognises a number with nothing behind
// it.
ScriptBuiltinFn SystemProcedures[SYSTEM_PROCEDURE_COUNT] = {};

// Passes the whole list on, number included, so a handler finds its own first argument at index 1.
// The handler's bool goes back to the caller unchanged. An unknown number returns true without
// touching a script variable, just as an empty call does.
bool CallSystem(ScriptArgList args, float elapsed) {
    // Compiled scripts always pass the number; a call without one has nothing to run.
    if (args.empty()) return true;
    // The number is taken as a signed 16-bit value and can come out negative, so both bounds are
    // tested before the table is indexed. The null test has to stay last in the condition because
    // it already reads the table.
    const int number = args[0].ToInt16();
    if (number < 0 || number >= SYSTEM_PROCEDURE_COUNT || !SystemProcedures[number]) return true;
    return SystemProcedures[number](args, elapsed);
}

// The globals are reset before the system variables are loaded; the other way round, the reset
// could wipe values that had just been read. Any non-zero clearParty empties the party as well.
void SP_ResetGameData(int clearParty, bool readSystemVars) {
    ScriptMachine.ResetGlobals();
    if (readSystemVars) SystemVars_Load();
    if (clearParty != 0) ScriptRules.ClearParty();
}

namespace {

// Procedures below 310 read their arguments without a count check, as
// compiled scripts always pass them; an argument that is not there reads as
// the integer 0 rather than whatever lies beyond the call on the stack.
const ScriptValue& At(ScriptArgList args, size_t i) {
    // Static because the function returns a reference: an ordinary local would be gone by the time
    // the caller read it.
    static const ScriptValue missing = ScriptValue::Int32(0);
    return i < args.size() ? args[i] : missing;
}
// A missing argument and an explicit 0 look the same here. Use IntOr where leaving the argument
// out must mean something else, as in SP_AddItem, where it means 1.
int32_t Int(ScriptArgList args, size_t i) {
    return At(args, i).ToInt32();
}
int32_t IntOr(ScriptArgList args, size_t i, int32_t def) {
    return i < args.size() ? args[i].ToInt32() : def;
}
// A float stays a float; anything else is an integer made float.
float FloatOrInt(ScriptArgList args, size_t i, float def) {
    // An absent argument gives def and not 0 as At would. SP_WeatherParams depends on this to fall
    // back to 1.0f.
    if (i >= args.size()) return def;
    const ScriptValue& v = args[i];
    return v.Type() == SVT_FLOAT ? v.ToFloat() : static_cast<float>(v.ToInt32());
}
// def may be null and is then returned as it is. SP_WeatherParams passes null on to its hook that
// way, while callers that need real text give "" instead.
const char* TextOr(ScriptArgList args, size_t i, const char* def) {
    return i < args.size() ? args[i].GetText() : def;
}
// var(i): the variable that argument i names by its raw payload.
uint32_t VarOf(ScriptArgList args, size_t i, uint32_t def) {
    return i < args.size() ? args[i].GetPayload() : def;
}

// Every result goes to the same variable, so a script has to read it before it calls another
// procedure that reports one.
void SetResult(int32_t value) {
    ScriptMachine.SetVar(SCRIPT_VAR_RESULT, value);
}

// Arguments 1 and 2 name the variables that receive width and height. Without them the width goes
// to the result variable and the height to the choice variable. If both name the same variable,
// the height remains, as it is written last.
bool SP_GetScreenSize(ScriptArgList args, float) {
    ScriptMachine.SetVar(VarOf(args, 1, SCRIPT_VAR_RESULT), ScreenWidth);
    ScriptMachine.SetVar(VarOf(args, 2, SCRIPT_VAR_CHOICE), ScreenHeight);
    return false;
}

// Works like SP_GetScreenSize but measures the adventure frame. The right and bottom edges of a
// RECT are exclusive, so left 10 and right 650 give a width of 640 with no correction.
bool SP_GetFrameSize(ScriptArgList args, float) {
    const RECT& r = Adv.frameRect;
    ScriptMachine.SetVar(VarOf(args, 1, SCRIPT_VAR_RESULT), r.right - r.left);
    ScriptMachine.SetVar(VarOf(args, 2, SCRIPT_VAR_CHOICE), r.bottom - r.top);
    return false;
}

// The scene is drawn in full first because the capture takes what is in the back buffer at that
// moment; capturing earlier would keep older contents. This is the one handler here that uses the
// elapsed time, which it passes to the drawing.
bool SP_FreezeScene(ScriptArgList, float elapsed) {
    Adventure_DrawScene(SCENE_DRAW_FULL, elapsed);
    CaptureBackBuffer(nullptr);
    return true;
}

// The party is cleared unless the script passes 0 as argument 1. The choice about system variables
// is left to the default declared for SP_ResetGameData.
bool SP_ResetGameDataProc(ScriptArgList args, float) {
    SP_ResetGameData(IntOr(args, 1, 1));
    return true;
}

// Only a loose pack counts: a pack of four bytes is a placeholder.
bool SP_HasPack4(ScriptArgList, float) {
    WIN32_FILE_ATTRIBUTE_DATA info{};
    const char* path = File_MakePath(PATH_PACK, 4);
    // An empty path fails before the file system is asked. The size arrives in two 32-bit halves:
    // a file of 4 bytes has high 0 and low 4 and does not count, one of 5 bytes does. A file of
    // exactly 4 GiB has a low half of 0, which is why the high half is tested too.
    const bool present = path[0] && GetFileAttributesExA(path, GetFileExInfoStandard, &info) &&
                         !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                         (info.nFileSizeHigh != 0 || info.nFileSizeLow > 4);
    SetResult(present ? 1 : 0);
    return true;
}

bool SP_HasExtraData(ScriptArgList, float) {
    SetResult(App_HasSpecialData() ? 1 : 0);
    return true;
}

// Records the running script under its bare name, without folder or extension: "data\ch1.day2.bin"
// is marked as "ch1.day2", since just the last dot is cut. With no current script the name passed
// on is empty.
bool SP_MarkSceneSeen(ScriptArgList, float) {
    const char* path = ScriptMachine.CurrentScriptName();
    std::string name = path ? path : "";
    // The folder has to go before the extension. For "a.b\scene" a search for the last dot would
    // otherwise hit the folder name and leave "a" instead of "scene".
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    Title_MarkSceneSeen(name.c_str());
    return true;
}

// Argument 1 selects the switch and argument 2 turns it on when non-zero; an unknown selector is
// ignored. Both read as 0 when absent, so a call without arguments switches menuLoadEnabled off.
bool SP_SetSwitch(ScriptArgList args, float) {
    const bool value = Int(args, 2) != 0;
    switch (Int(args, 1)) {
    case 0:
        Adv.menuLoadEnabled = value;
        break;
    case 1:
        Adv.menuSaveEnabled = value;
        break;
    case 2:
        Adv.menuTitleEnabled = value;
        break;
    case 3:
        Adv.autoMode = value;
        break;
    case 4:
        // The sense is reversed compared with the menu switches: a non-zero value forbids
        // skipping.
        Adv.skipForbidden = value;
        break;
    default:
        break;
    }
    return true;
}

// Puts the message window, mascot and cursor away before the title code takes over. The planes are
// updated after the three fields are set so that the update sees the new values. Title_Command
// receives the full list, number included, and its return value becomes that of the procedure.
bool SP_TitleCommand(ScriptArgList args, float) {
    Adv.keepBackground = false;
    Adv.windowShown = false;
    Adv.windowFade = 0;
    UpdateMessagePlanes();
    Mascot_SetVisible(false);
    Cursor_SetShape(0);
    return Title_Command(args);
}

// The reset comes first so that it acts on the run being left and not on the script that has just
// been started.
bool SP_Restart(ScriptArgList, float) {
    ResetGame();
    StartScript(File_MakePath(PATH_SCRIPT, "start"), "restart");
    return false;
}

// Words that stand for globals are expanded before the window opens. The expanded text is held in
// a local string so that the pointer stays valid for the whole call. The window is placed at half
// the screen height, and argument 2 defaults to 1.
bool SP_Notice(ScriptArgList args, float) {
    const std::string text = ExpandGlobalWords(TextOr(args, 1, ""));
    OpenNoticeWindow(UI_AUTO, ScreenHeight / 2, text.c_str(), IntOr(args, 2, 1), nullptr);
    return false;
}

// The weather hooks are optional: each weather procedure tests its pointer, does nothing when it
// is null and still returns true. The rules and battle calls in the other procedures carry no such
// test.
bool SP_WeatherStop(ScriptArgList, float) {
    if (ScriptWeather.Stop) ScriptWeather.Stop();
    return true;
}

bool SP_WeatherStart(ScriptArgList args, float) {
    if (ScriptWeather.Start) ScriptWeather.Start(Int(args, 1), FloatOrInt(args, 2, 0.0f), IntOr(args, 3, 1));
    return true;
}

// An omitted number from argument 2 to 4 becomes 1.0f here, unlike the 0.0f used by
// SP_WeatherStart and SP_WeatherExtents. An omitted text arrives as null, not as an empty string.
bool SP_WeatherParams(ScriptArgList args, float) {
    if (ScriptWeather.SetParams)
        ScriptWeather.SetParams(Int(args, 1), FloatOrInt(args, 2, 1.0f), FloatOrInt(args, 3, 1.0f),
                                FloatOrInt(args, 4, 1.0f), TextOr(args, 5, nullptr));
    return true;
}

bool SP_WeatherExtents(ScriptArgList args, float) {
    if (ScriptWeather.SetExtents)
        ScriptWeather.SetExtents(FloatOrInt(args, 1, 0.0f), FloatOrInt(args, 2, 0.0f),
                                 FloatOrInt(args, 3, 0.0f));
    return true;
}

// The rules layer's window becomes the camp window, which holds the script
// until it closes (the adventure frame then ends the camp state).
bool OpenCampWindow(UIWindow* window) {
    // Written in both cases, so a failed opening leaves an empty handle and not the one of an
    // earlier menu.
    Adv.campWindow = window ? window->Handle() : UIWindowHandle{};
    if (window) {
        ++Adv.blockingCount;
        return false;
    }
    // Without a window there is nothing whose closing could end the camp state later, so the rules
    // layer that the caller initialised is shut down here at once.
    ScriptRules.Terminate(1);
    return true;
}

// The rules layer is initialised before the unit is looked up, and each way out has to deal with
// that: the unknown unit terminates it here, the rest is left to OpenCampWindow. The script gives
// a unit ID, but the status window is opened with the number found for it.
bool SP_CampStatus(ScriptArgList args, float) {
    Mascot_SetVisible(false);
    ScriptRules.Initialize(-1);
    const BtlThinkPartyUnit unit = ScriptRules.FindUnitById(Int(args, 1));
    // A null flags pointer is the sign that no unit has this ID.
    if (!unit.flags) {
        ScriptRules.Terminate(1);
        return true;
    }
    return OpenCampWindow(ScriptRules.OpenCampStatus(unit.number));
}

// The menus that start with variable 9 at 0 for their outcome.
void PrepareCampMenu() {
    Mascot_SetVisible(false);
    // Cleared before the menu opens, so that a number left by an earlier procedure cannot be taken
    // for this menu's outcome.
    SetResult(0);
    ScriptRules.Initialize(-1);
}

// This and the next three menus must call PrepareCampMenu first, because OpenCampWindow terminates
// the rules layer when no window comes back and so relies on it being initialised.
// SP_CampEquipWork2 opens the same menu with 0 in place of 1.
bool SP_CampEquipWork(ScriptArgList, float) {
    PrepareCampMenu();
    return OpenCampWindow(ScriptRules.OpenEquipWorkMenu(1));
}

bool SP_CampEquipWork2(ScriptArgList, float) {
    PrepareCampMenu();
    return OpenCampWindow(ScriptRules.OpenEquipWorkMenu(0));
}

bool SP_CampSpellLearn(ScriptArgList, float) {
    PrepareCampMenu();
    return OpenCampWindow(ScriptRules.OpenSpellLearnMenu());
}

bool SP_CampItemForge(ScriptArgList, float) {
    PrepareCampMenu();
    return OpenCampWindow(ScriptRules.OpenItemForgeMenu());
}

bool SP_GetGemTotal(ScriptArgList args, float) {
    SetResult(ScriptRules.GemTotal(Int(args, 1), Int(args, 2)));
    return true;
}

// ItemCount both changes and reports a count; the change of 0 in the middle makes this a plain
// query.
bool SP_GetGemCount(ScriptArgList args, float) {
    SetResult(ScriptRules.ItemCount(Int(args, 1), 0, Int(args, 2)));
    return true;
}

// The script gives the amount last, while ItemCount takes it in the middle: arguments 3, 2, 5
// after the number become ItemCount(3, 5, 2). An omitted amount adds one. The new count is not
// reported to the script.
bool SP_AddGem(ScriptArgList args, float) {
    ScriptRules.ItemCount(Int(args, 1), IntOr(args, 3, 1), Int(args, 2));
    return true;
}

bool SP_AddItem(ScriptArgList args, float) {
    ScriptRules.ItemStock(Int(args, 1), IntOr(args, 2, 1));
    return true;
}

// Takes four values from the script and fixes the last two at -1 and 0. SP_AddSecretItem lets the
// script give all six and also reports a result, which this one drops.
bool SP_PlaceSecretItem(ScriptArgList args, float) {
    ScriptBattleHooks.AddSecretItemAt(Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4), -1, 0);
    return true;
}

bool SP_CountFighters(ScriptArgList, float) {
    SetResult(ScriptRules.CountLivingEnemies());
    return true;
}

bool SP_GetLevel(ScriptArgList args, float) {
    SetResult(ScriptRules.GetLevelById(Int(args, 1)));
    return true;
}

// Turns the first unit according to its direction to the second; the second is not turned. Units
// are found by name, but the rules layer works out directions from IDs, hence the step through
// GetUnitID.
bool SP_FaceUnit(ScriptArgList args, float) {
    BTLUNIT* a = ScriptBattleHooks.FindUnitByName(TextOr(args, 1, ""));
    BTLUNIT* b = ScriptBattleHooks.FindUnitByName(TextOr(args, 2, ""));
    const int idA = ScriptBattleHooks.GetUnitID(a);
    const int idB = ScriptBattleHooks.GetUnitID(b);
    ScriptBattleHooks.SetUnitDir(a, ScriptRules.UnitDirection(idA, idB));
    return true;
}

// Takes the minimum over skill types 1 to 4: levels 3, 1, 4 and 2 give 1. Type 5 is left out and
// has its own procedure below.
bool SP_GetLowestSkillLevel(ScriptArgList args, float) {
    const int id = Int(args, 1);
    int lowest = ScriptRules.GetSkillLevel(id, 1);
    for (int type = 2; type <= 4; ++type)
        lowest = std::min(lowest, ScriptRules.GetSkillLevel(id, type));
    SetResult(lowest);
    return true;
}

bool SP_GetSkillLevel5(ScriptArgList args, float) {
    SetResult(ScriptRules.GetSkillLevel(Int(args, 1), 5));
    return true;
}

// Read by SP_GetUnitFlag20 and set by SP_SetUnitFlag20; no procedure here clears it again.
constexpr uint32_t PARTY_FLAG_20 = 0x20;

bool SP_GetUnitFlag20(ScriptArgList args, float) {
    // An ID that matches no unit reports 0, the same as a unit without the flag.
    const BtlThinkPartyUnit unit = ScriptRules.FindUnitById(Int(args, 1));
    SetResult(unit.flags && (*unit.flags & PARTY_FLAG_20) ? 1 : 0);
    return true;
}

bool SP_SetUnitFlag20(ScriptArgList args, float) {
    const BtlThinkPartyUnit unit = ScriptRules.FindUnitById(Int(args, 1));
    // The local unit is a small record that holds a pointer to the flags, so this write reaches
    // the flags it points to, and the other bits keep their values. An unknown ID is skipped.
    if (unit.flags) *unit.flags |= PARTY_FLAG_20;
    return true;
}

// Procedures from 310 on: arguments through the checked accessor.

constexpr float UNCHANGED = 1000000000.0f; // the battle leaves such an item as it is

using UnitFinder = BTLUNIT* (*)(const ScriptArgs& a, int index);

// ByName and ById are the two finders handed to the shared bodies below. Both take the position of
// the unit argument and use up just that one, so the arguments after it keep the same index in
// either form. A missing name is looked up as an empty string.
BTLUNIT* ByName(const ScriptArgs& a, int index) {
    std::string name;
    a.GetString(name, index, "");
    return ScriptBattleHooks.FindUnitByNameArg(name.c_str());
}

BTLUNIT* ById(const ScriptArgs& a, int index) {
    return ScriptBattleHooks.FindUnitByID(a.GetInt(index, 0));
}

// Returns a copy. Callers keep it in a local while they pass its c_str() to a hook, since the
// pointer dies with the string.
std::string String(const ScriptArgs& a, int index) {
    std::string text;
    a.GetString(text, index, "");
    return text;
}

// The script's second and third values reach Begin in swapped order: 7, 1, 0 after the number
// becomes Begin(7, 0, 1). Each of those two defaults to 1.
bool SP_BtlBegin(ScriptArgList args, float) {
    const ScriptArgs a("SP_BtlBegin", args, 1);
    const int field = a.GetInt(1, 0), b = a.GetInt(2, 1), c = a.GetInt(3, 1);
    // Cleared even when the battle then fails to begin, whereas battleShown and skipMode are
    // touched just after a successful start.
    Adv.curtain.direction = 0;
    if (!ScriptBattle.Begin(field, c, b)) return true;
    Adv.battleShown = false;
    Adv.skipMode = false;
    return false;
}

// Leaving the argument out counts as 1, so a script has to pass 0 to get the opposite.
bool SP_BtlDrawFlag(ScriptArgList args, float) {
    Adventure_SetBattleShown(ScriptArgs("SP_BtlDrawFlag", args, 0).GetInt(1, 1));
    return true;
}

bool SP_IsNameUnitID(ScriptArgList args, float) {
    const ScriptArgs a("SP_IsNameUnitID", args, 2);
    BTLUNIT* unit = ByName(a, 1);
    SetResult(ScriptBattleHooks.IsUnitID(unit, a.GetInt(2, 0)));
    return true;
}

// Shared by procedures 331 and 332; find decides whether argument 1 is read as a name or as an ID,
// and argument 2 is the race to compare with.
bool IsRaceID(const ScriptArgs& a, UnitFinder find) {
    BTLUNIT* unit = find(a, 1);
    SetResult(ScriptBattleHooks.IsRaceID(unit, a.GetInt(2, 0)));
    return true;
}
bool SP_IsNameRaceID(ScriptArgList args, float) {
    return IsRaceID(ScriptArgs("SP_IsNameRaceID", args, 2), ByName);
}
bool SP_IsUnitIDRaceID(ScriptArgList args, float) {
    return IsRaceID(ScriptArgs("SP_IsUnitIDRaceID", args, 2), ById);
}

bool SP_GetUnitID(ScriptArgList args, float) {
    SetResult(ScriptBattleHooks.GetUnitID(ByName(ScriptArgs("SP_GetUnitID", args, 1), 1)));
    return true;
}
bool SP_GetRaceID(ScriptArgList args, float) {
    SetResult(ScriptBattleHooks.GetRaceID(ByName(ScriptArgs("SP_GetRaceID", args, 1), 1)));
    return true;
}
// The ID has to be turned into a unit first, because GetRaceID takes a unit.
bool SP_GetRaceIDfromUnitID(ScriptArgList args, float) {
    SetResult(ScriptBattleHooks.GetRaceID(ById(ScriptArgs("SP_GetRaceIDfromUnitID", args, 1), 1)));
    return true;
}

// Six camera values from argument 1 on.
template <auto ScriptBattleHookTable::*Look> bool LookAt(const ScriptArgs& a, int relative) {
    float v[6];
    // Argument i + 1 fills v[i], as argument 0 is the procedure number. Values left out become
    // UNCHANGED, so a script that gives three numbers leaves the other three camera values as they
    // are. The hook itself is chosen by the template parameter, a pointer to a member of the hook
    // table.
    for (int i = 0; i < 6; ++i)
        v[i] = a.GetFloat(i + 1, UNCHANGED);
    (ScriptBattleHooks.*Look)(relative, v[0], v[1], v[2], v[3], v[4], v[5]);
    return true;
}
bool SP_LookAt(ScriptArgList args, float) {
    return LookAt<&ScriptBattleHookTable::LookAt>(ScriptArgs("SP_LookAt", args, 3), 0);
}
// Differs from SP_LookAt just in passing 1 for relative; SP_AddLookAt and SP_AddLookAt2 differ in
// the same way.
bool SP_LookAt2(ScriptArgList args, float) {
    return LookAt<&ScriptBattleHookTable::LookAt>(ScriptArgs("SP_LookAt2", args, 3), 1);
}
bool SP_AddLookAt(ScriptArgList args, float) {
    return LookAt<&ScriptBattleHookTable::AddLookAt>(ScriptArgs("SP_AddLookAt", args, 3), 0);
}
bool SP_AddLookAt2(ScriptArgList args, float) {
    return LookAt<&ScriptBattleHookTable::AddLookAt>(ScriptArgs("SP_AddLookAt2", args, 3), 1);
}

// A unit and three camera values after it.
template <auto ScriptBattleHookTable::*Look> bool LookChar(const ScriptArgs& a, UnitFinder find) {
    // The unit takes argument 1, so the camera values start at 2, one place later than in LookAt.
    BTLUNIT* unit = find(a, 1);
    const float x = a.GetFloat(2, UNCHANGED), y = a.GetFloat(3, UNCHANGED), z = a.GetFloat(4, UNCHANGED);
    (ScriptBattleHooks.*Look)(unit, x, y, z);
    return true;
}
bool SP_LookChar(ScriptArgList args, float) {
    return LookChar<&ScriptBattleHookTable::LookChar>(ScriptArgs("SP_LookChar", args, 1), ByName);
}
bool SP_LookChar2(ScriptArgList args, float) {
    return LookChar<&ScriptBattleHookTable::LookChar>(ScriptArgs("SP_LookChar2", args, 1), ById);
}
bool SP_AddLookChar(ScriptArgList args, float) {
    return LookChar<&ScriptBattleHookTable::AddLookChar>(ScriptArgs("SP_AddLookChar", args, 1), ByName);
}
bool SP_AddLookChar2(ScriptArgList args, float) {
    return LookChar<&ScriptBattleHookTable::AddLookChar>(ScriptArgs("SP_AddLookChar2", args, 1), ById);
}

bool SP_SetCameraTime(ScriptArgList args, float) {
    const ScriptArgs a("SP_SetCameraTime", args, 1);
    // Reading into locals fixes the order in which the arguments are fetched; C++ leaves that
    // order open inside a call's parentheses. With 2.0 as the sole argument, t2 and t3 stay
    // UNCHANGED.
    const float t1 = a.GetFloat(1, UNCHANGED), t2 = a.GetFloat(2, UNCHANGED), t3 = a.GetFloat(3, UNCHANGED);
    ScriptBattleHooks.SetCameraTime(t1, t2, t3);
    return true;
}

bool SP_ResetCameraTime(ScriptArgList, float) {
    ScriptBattleHooks.ResetCameraTime();
    return true;
}

bool GetPosUnit(ScriptArgList args, float) {
    const ScriptArgs a("GetPosUnit", args, 2);
    const int x = a.GetInt(1, 0), z = a.GetInt(2, 0);
    SetResult(ScriptBattleHooks.GetUnitIDAt(x, z));
    return true;
}

// GetUnitPos fills the outputs it is given, and null stands for those not wanted. x starts at 0,
// which is what the script receives if the hook leaves it unwritten. UnitPosZ does the same with
// the last output.
bool UnitPosX(const ScriptArgs& a, UnitFinder find) {
    int x = 0;
    ScriptBattleHooks.GetUnitPos(find(a, 1), &x, nullptr, nullptr);
    SetResult(x);
    return true;
}
bool UnitPosZ(const ScriptArgs& a, UnitFinder find) {
    int z = 0;
    ScriptBattleHooks.GetUnitPos(find(a, 1), nullptr, nullptr, &z);
    SetResult(z);
    return true;
}
bool SP_GetUnitPosX(ScriptArgList args, float) {
    return UnitPosX(ScriptArgs("SP_GetUnitPosX", args, 1), ByName);
}
bool SP_GetUnitPosZ(ScriptArgList args, float) {
    return UnitPosZ(ScriptArgs("SP_GetUnitPosZ", args, 1), ByName);
}
bool SP_GetUnitPosX2(ScriptArgList args, float) {
    return UnitPosX(ScriptArgs("SP_GetUnitPosX2", args, 1), ById);
}
bool SP_GetUnitPosZ2(ScriptArgList args, float) {
    return UnitPosZ(ScriptArgs("SP_GetUnitPosZ2", args, 1), ById);
}

bool SP_CreateAnimeQueue(ScriptArgList, float) {
    ScriptBattleHooks.CreateAnimeQueue();
    return true;
}
bool SP_BeginAnime(ScriptArgList, float) {
    SetResult(ScriptBattleHooks.BeginAnime());
    return true;
}
bool SP_IsAnime(ScriptArgList, float) {
    SetResult(ScriptBattleHooks.IsAnime());
    return true;
}
bool SP_AddAnimeTime(ScriptArgList args, float) {
    ScriptBattleHooks.AddAnimeTime(ScriptArgs("SP_AddAnimeTime", args, 1).GetFloat(1, 0.0f));
    return true;
}
bool SP_AddAnimeSync(ScriptArgList args, float) {
    const ScriptArgs a("SP_AddAnimeSync", args, 0);
    const float time = a.GetFloat(1, 0.0f);
    // The script gives the time first and the ID second, but the hook takes them the other way
    // round: 0.5, 3 becomes AddAnimeSync(3, 0.5f). The large default stands in when no ID is
    // given.
    const int id = a.GetInt(2, 1000000000);
    SetResult(ScriptBattleHooks.AddAnimeSync(id, time));
    return true;
}

// A unit and one integer after it (direction or pose), for the calls that
// take just that.
template <auto ScriptBattleHookTable::*Call> bool UnitAndInt(const ScriptArgs& a, UnitFinder find) {
    // The eight procedures below share this body: the template parameter picks the hook and find
    // picks the lookup. An omitted integer becomes 0.
    BTLUNIT* unit = find(a, 1);
    (ScriptBattleHooks.*Call)(unit, a.GetInt(2, 0));
    return true;
}
bool SP_AddAnimeDir(ScriptArgList args, float) {
    return UnitAndInt<&ScriptBattleHookTable::AddAnimeDir>(ScriptArgs("SP_AddAnimeDir", args, 2), ByName);
}
bool SP_AddAnimeDir2(ScriptArgList args, float) {
    return UnitAndInt<&ScriptBattleHookTable::AddAnimeDir>(ScriptArgs("SP_AddAnimeDir2", args, 2), ById);
}
bool SP_AddAnimeStand(ScriptArgList args, float) {
    return UnitAndInt<&ScriptBattleHookTable::AddAnimeStand>(ScriptArgs("SP_AddAnimeStand", args, 1), ByName);
}
bool SP_AddAnimeStand2(ScriptArgList args, float) {
    return UnitAndInt<&ScriptBattleHookTable::AddAnimeStand>(ScriptArgs("SP_AddAnimeStand2", args, 1), ById);
}
bool SP_SetUnitDir(ScriptArgList args, float) {
    return UnitAndInt<&ScriptBattleHookTable::SetUnitDir>(ScriptArgs("SP_SetUnitDir", args, 2), ByName);
}
bool SP_SetUnitDir2(ScriptArgList args, float) {
    return UnitAndInt<&ScriptBattleHookTable::SetUnitDir>(ScriptArgs("SP_SetUnitDir2", args, 2), ById);
}
bool SP_SetUnitStand(ScriptArgList args, float) {
    return UnitAndInt<&ScriptBattleHookTable::SetUnitStand>(ScriptArgs("SP_SetUnitStand", args, 1), ByName);
}
bool SP_SetUnitStand2(ScriptArgList args, float) {
    return UnitAndInt<&ScriptBattleHookTable::SetUnitStand>(ScriptArgs("SP_SetUnitStand2", args, 1), ById);
}

// Two integers follow the unit, one more than UnitAndInt can pass, hence a body of its own for
// both move procedures.
bool AddAnimeMove(const ScriptArgs& a, UnitFinder find) {
    BTLUNIT* unit = find(a, 1);
    const int x = a.GetInt(2, 0), z = a.GetInt(3, 0);
    ScriptBattleHooks.AddAnimeMove(unit, x, z);
    return true;
}
bool SP_AddAnimeMove(ScriptArgList args, float) {
    return AddAnimeMove(ScriptArgs("SP_AddAnimeMove", args, 3), ByName);
}
bool SP_AddAnimeMove2(ScriptArgList args, float) {
    return AddAnimeMove(ScriptArgs("SP_AddAnimeMove2", args, 3), ById);
}

bool AddAnime(const ScriptArgs& a, UnitFinder find) {
    BTLUNIT* unit = find(a, 1);
    const std::string anime = String(a, 2);
    // Looping is on unless argument 3 is 0, and waiting is off unless argument 4 is non-zero. A
    // call with just a unit and an animation name therefore loops and does not wait.
    const bool loop = a.GetInt(3, 1) != 0, wait = a.GetInt(4, 0) != 0;
    ScriptBattleHooks.AddAnime(unit, anime.c_str(), loop, wait);
    return true;
}
bool SP_AddAnime(ScriptArgList args, float) {
    return AddAnime(ScriptArgs("SP_AddAnime", args, 1), ByName);
}
bool SP_AddAnime2(ScriptArgList args, float) {
    return AddAnime(ScriptArgs("SP_AddAnime2", args, 1), ById);
}

// The script names the unit before the effect, while the hook wants the effect first. Keep this in
// mind when comparing a script call with the hook.
bool SetHitmark(const ScriptArgs& a, UnitFinder find) {
    BTLUNIT* unit = find(a, 1);
    const int effect = a.GetInt(2, 0), extra = a.GetInt(3, 0);
    ScriptBattleHooks.SetHitmark(effect, unit, extra);
    return true;
}
bool SP_SetHitmark(ScriptArgList args, float) {
    return SetHitmark(ScriptArgs("SP_SetHitmark", args, 2), ByName);
}
bool SP_SetHitmark2(ScriptArgList args, float) {
    return SetHitmark(ScriptArgs("SP_SetHitmark2", args, 2), ById);
}

// A position takes three arguments where a unit takes one, so the effect moves to argument 4 and
// the extra value to 5. form is 0 or 1 depending on the procedure and is handed to the hook as it
// is.
bool SetHitmarkPos(const ScriptArgs& a, int form) {
    const float x = a.GetFloat(1, 0.0f), y = a.GetFloat(2, 0.0f), z = a.GetFloat(3, 0.0f);
    const int effect = a.GetInt(4, 0), extra = a.GetInt(5, 0);
    ScriptBattleHooks.SetHitmarkPos(effect, form, x, y, z, extra);
    return true;
}
bool SP_SetHitmarkPos(ScriptArgList args, float) {
    return SetHitmarkPos(ScriptArgs("SP_SetHitmarkPos", args, 4), 0);
}
bool SP_SetHitmarkPos2(ScriptArgList args, float) {
    return SetHitmarkPos(ScriptArgs("SP_SetHitmarkPos2", args, 4), 1);
}

bool AddHitmark(const ScriptArgs& a, UnitFinder find) {
    BTLUNIT* unit = find(a, 1);
    const int effect = a.GetInt(2, 0);
    // The delay sits between effect and extra value, so the extra value is argument 4 here but
    // argument 3 in SetHitmark. Without a delay the hook receives UNCHANGED, not 0.
    const float delay = a.GetFloat(3, UNCHANGED);
    const int extra = a.GetInt(4, 0);
    ScriptBattleHooks.AddHitmark(effect, unit, delay, extra);
    return true;
}
bool SP_AddHitmark(ScriptArgList args, float) {
    return AddHitmark(ScriptArgs("SP_AddHitmark", args, 2), ByName);
}
bool SP_AddHitmark2(ScriptArgList args, float) {
    return AddHitmark(ScriptArgs("SP_AddHitmark2", args, 2), ById);
}

// The hit value follows the delay, as in the unit forms: reading it from the
// delay's own position would hand the effect the delay as its hit unit.
bool AddHitmarkPos(const ScriptArgs& a, int form) {
    // For procedure 412 the arguments 1.0, 0.0, 2.0, 7, 0.5, 3 become effect 7, form 0, the
    // position (1, 0, 2), delay 0.5 and extra value 3.
    const float x = a.GetFloat(1, 0.0f), y = a.GetFloat(2, 0.0f), z = a.GetFloat(3, 0.0f);
    const int effect = a.GetInt(4, 0);
    const float delay = a.GetFloat(5, UNCHANGED);
    const int extra = a.GetInt(6, 0);
    ScriptBattleHooks.AddHitmarkPos(effect, form, x, y, z, delay, extra);
    return true;
}
bool SP_AddHitmarkPos(ScriptArgList args, float) {
    return AddHitmarkPos(ScriptArgs("SP_AddHitmarkPos", args, 4), 0);
}
bool SP_AddHitmarkPos2(ScriptArgList args, float) {
    return AddHitmarkPos(ScriptArgs("SP_AddHitmarkPos2", args, 4), 1);
}

// Omitted values become 0. A call with four values therefore sends 0 as the fifth, where
// SP_PlaceSecretItem sends -1.
bool SP_AddSecretItem(ScriptArgList args, float) {
    const ScriptArgs a("SP_AddSecretItem", args, 3);
    int v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = a.GetInt(i + 1, 0);
    SetResult(ScriptBattleHooks.AddSecretItem(v[0], v[1], v[2], v[3], v[4], v[5]));
    return true;
}

bool SP_RemoveSecretItem(ScriptArgList args, float) {
    const ScriptArgs a("SP_RemoveSecretItem", args, 2);
    const int x = a.GetInt(1, 0), z = a.GetInt(2, 0);
    ScriptBattleHooks.RemoveSecretItem(x, z);
    return true;
}

bool SP_GetSecretItemParam(ScriptArgList args, float) {
    const ScriptArgs a("SP_GetSecretItemParam", args, 2);
    const int x = a.GetInt(1, 0), z = a.GetInt(2, 0), index = a.GetInt(3, 0);
    SetResult(ScriptBattleHooks.GetSecretItemParam(x, z, index));
    return true;
}

// x and z, then the result of the call to variable 9.
template <auto ScriptBattleHookTable::*Get> bool SecretItemGet(const ScriptArgs& a) {
    // Both getters share this body and differ in the hook named by the template parameter.
    const int x = a.GetInt(1, 0), z = a.GetInt(2, 0);
    SetResult((ScriptBattleHooks.*Get)(x, z));
    return true;
}
bool SP_GetSecretItemColor(ScriptArgList args, float) {
    return SecretItemGet<&ScriptBattleHookTable::GetSecretItemColor>(
        ScriptArgs("SP_GetSecretItemColor", args, 2));
}
bool SP_GetSecretItemAlpha(ScriptArgList args, float) {
    return SecretItemGet<&ScriptBattleHookTable::GetSecretItemAlpha>(
        ScriptArgs("SP_GetSecretItemAlpha", args, 2));
}

// Setting also reports: the hook's return value replaces whatever the result variable held. The
// same goes for SecretItemSet below.
bool SP_SetSecretItemParam(ScriptArgList args, float) {
    const ScriptArgs a("SP_SetSecretItemParam", args, 3);
    const int x = a.GetInt(1, 0), z = a.GetInt(2, 0), index = a.GetInt(3, 0), value = a.GetInt(4, 0);
    SetResult(ScriptBattleHooks.SetSecretItemParam(x, z, index, value));
    return true;
}

// x, z and one value, then the result of the call to variable 9.
template <auto ScriptBattleHookTable::*Set> bool SecretItemSet(const ScriptArgs& a) {
    const int x = a.GetInt(1, 0), z = a.GetInt(2, 0), value = a.GetInt(3, 0);
    SetResult((ScriptBattleHooks.*Set)(x, z, value));
    return true;
}
bool SP_SetSecretItemColor(ScriptArgList args, float) {
    return SecretItemSet<&ScriptBattleHookTable::SetSecretItemColor>(
        ScriptArgs("SP_SetSecretItemColor", args, 3));
}
bool SP_SetSecretItemAlpha(ScriptArgList args, float) {
    return SecretItemSet<&ScriptBattleHookTable::SetSecretItemAlpha>(
        ScriptArgs("SP_SetSecretItemAlpha", args, 3));
}

// The name is argument 4, after position and type. Direction and flag default to 1 when left out,
// unlike the flag of the two removal procedures, which defaults to 0.
bool SP_AddBreakable(ScriptArgList args, float) {
    const ScriptArgs a("SP_AddBreakable", args, 4);
    const int x = a.GetInt(1, 0), z = a.GetInt(2, 0), type = a.GetInt(3, 0);
    const std::string name = String(a, 4);
    const int direction = a.GetInt(5, 1), flag = a.GetInt(6, 1);
    SetResult(ScriptBattleHooks.AddBreakable(x, z, type, name.c_str(), direction, flag));
    return true;
}

bool SP_RemoveBreakable(ScriptArgList args, float) {
    const ScriptArgs a("SP_RemoveBreakable", args, 1);
    const std::string name = String(a, 1);
    ScriptBattleHooks.RemoveBreakable(name.c_str(), a.GetInt(2, 0));
    return true;
}

// Removes by position, where SP_RemoveBreakable goes by name; the flag therefore moves from
// argument 2 to 3.
bool SP_RemoveBreakable2(ScriptArgList args, float) {
    const ScriptArgs a("SP_RemoveBreakable2", args, 2);
    const int x = a.GetInt(1, 0), z = a.GetInt(2, 0), flag = a.GetInt(3, 0);
    ScriptBattleHooks.RemoveBreakableAt(x, z, flag);
    return true;
}

// Pairs a procedure number with its handler; used just to fill SystemProcedures.
struct ProcedureEntry {
    int number;
    ScriptBuiltinFn procedure;
};

// Compiled scripts call by these numbers, so an existing one must keep its meaning. Each number
// has to be unique, as a later row would silently replace an earlier one, and has to lie from 0 to
// SYSTEM_PROCEDURE_COUNT - 1, because the fill below does not check bounds. The order of the rows
// does not matter.
const ProcedureEntry Procedures[] = {
    {0, SP_GetScreenSize},
    {1, SP_GetFrameSize},
    {3, SP_FreezeScene},
    {4, SP_ResetGameDataProc},
    {5, SP_HasPack4},
    {6, SP_HasExtraData},
    {7, SP_MarkSceneSeen},
    {8, SP_SetSwitch},
    {9, SP_TitleCommand},
    {53, SP_Restart},
    {54, SP_Notice},
    {100, SP_WeatherStop},
    {101, SP_WeatherStart},
    {102, SP_WeatherParams},
    {103, SP_WeatherExtents},
    {200, SP_CampStatus},
    {201, SP_CampEquipWork},
    {202, SP_CampEquipWork2},
    {203, SP_CampSpellLearn},
    {204, SP_CampItemForge},
    {212, SP_GetGemTotal},
    {213, SP_GetGemCount},
    {215, SP_AddGem},
    {216, SP_AddItem},
    {217, SP_PlaceSecretItem},
    {250, SP_CountFighters},
    {251, SP_GetLevel},
    {252, SP_FaceUnit},
    {253, SP_GetLowestSkillLevel},
    {254, SP_GetSkillLevel5},
    {255, SP_GetUnitFlag20},
    {256, SP_SetUnitFlag20},
    {310, SP_BtlBegin},
    {320, SP_BtlDrawFlag},
    {330, SP_IsNameUnitID},
    {331, SP_IsNameRaceID},
    {332, SP_IsUnitIDRaceID},
    {335, SP_GetUnitID},
    {336, SP_GetRaceID},
    {337, SP_GetRaceIDfromUnitID},
    {340, SP_LookAt},
    {341, SP_LookAt2},
    {345, SP_LookChar},
    {346, SP_LookChar2},
    {350, SP_SetCameraTime},
    {351, SP_ResetCameraTime},
    {355, GetPosUnit},
    {360, SP_GetUnitPosX},
    {361, SP_GetUnitPosZ},
    {365, SP_GetUnitPosX2},
    {366, SP_GetUnitPosZ2},
    {370, SP_CreateAnimeQueue},
    {371, SP_BeginAnime},
    {372, SP_IsAnime},
    {375, SP_AddAnimeTime},
    {376, SP_AddAnimeSync},
    {380, SP_AddAnimeDir},
    {381, SP_AddAnimeDir2},
    {382, SP_AddAnimeStand},
    {383, SP_AddAnimeStand2},
    {384, SP_AddAnimeMove},
    {385, SP_AddAnimeMove2},
    {386, SP_AddAnime},
    {387, SP_AddAnime2},
    {390, SP_AddLookAt},
    {391, SP_AddLookAt2},
    {395, SP_AddLookChar},
    {396, SP_AddLookChar2},
    {400, SP_SetUnitDir},
    {401, SP_SetUnitDir2},
    {402, SP_SetUnitStand},
    {403, SP_SetUnitStand2},
    {405, SP_SetHitmark},
    {406, SP_SetHitmark2},
    {407, SP_SetHitmarkPos},
    {408, SP_SetHitmarkPos2},
    {410, SP_AddHitmark},
    {411, SP_AddHitmark2},
    {412, SP_AddHitmarkPos},
    {413, SP_AddHitmarkPos2},
    {420, SP_AddSecretItem},
    {421, SP_RemoveSecretItem},
    {422, SP_GetSecretItemParam},
    {423, SP_GetSecretItemColor},
    {424, SP_GetSecretItemAlpha},
    {425, SP_SetSecretItemParam},
    {426, SP_SetSecretItemColor},
    {427, SP_SetSecretItemAlpha},
    {430, SP_AddBreakable},
    {431, SP_RemoveBreakable},
    {432, SP_RemoveBreakable2},
};

// The lambda is run for its side effect while static objects are initialised; the bool exists to
// trigger it and is not read. A CallSystem made from a static initialiser in another source file
// could run before this, find empty slots and do nothing.
[[maybe_unused]] const bool TableFilled = [] {
    for (const ProcedureEntry& e : Procedures)
        SystemProcedures[e.number] = e.procedure;
    return true;
}();

} // namespace
