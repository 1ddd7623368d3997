/*
 * Fills the seam table with a default function for each entry and keeps that set as one constant,
 * from which the live table starts and to which it can be put back. Callers can therefore call
 * through any entry without testing it for null. The defaults hold no state and differ in what
 * they leave behind: some write or clear an output, others return without touching it, so a caller
 * has to go by the returned value before it reads an output.
 */
#include "battle/core/BattleSeams.h"

#include <limits>

// The texts start with a space because the factories append them to an error stream that may
// already hold a sentence. Both pointers are const, which would keep them local to this source;
// the extern declarations in the header give them outside linkage, so that include has to stay.
const char* const BattleSeam_NoUnitFactory = " Units cannot be created: the rules layer is not present.";
const char* const BattleSeam_NoBreakableFactory =
    " Breakable objects cannot be created: the rules layer is not present.";

namespace {

// What an absent rules layer answers: nothing starts, nothing is decided,
// hooks that only confirm still confirm.
int NoInitialize(int) {
    return 0;
}
void NoTerminate(int) {}
void NoUpdate(double) {}
// Has to differ from 0, which would make the battle drop its own handling of each window message.
int PassMessage(HWND, UINT, WPARAM, LPARAM) {
    return 1;
}
void NoDraw() {}
int NoSecretItems(SECRETITEMREQUEST*) {
    return 0;
}
int NoTurn(int) {
    return 0;
}
int NoTurnMessages(const FRAMEMESSAGE*) {
    return 0;
}
int BannerDone(int) {
    return 1;
}
int NoDecision(std::vector<UNITCTRL*>*) {
    return 0;
}
void NoExecute(ACTIONEXECREQUEST*, ACTIONRESULTHOLDER*) {}
int NoImpact(const ActionInfo*, ACTIONEXECREQUEST*, ACTIONRESULTSTEP*, KNOCKBACKREPORT*, int) {
    return 0;
}
int NoSpend(TURNRECORD*) {
    return 0;
}
void NoCharge(int32_t, float) {}
int AcceptMove(MOVERECORD*) {
    return 1;
}
int HookDone() {
    return 1;
}
const SkillData* NoSkill(int32_t) {
    return nullptr;
}
// Leaves `out` as it was: cells from an earlier call stay in the list, and false is the one sign
// that they are not an answer.
bool NoAim(std::vector<GRIDPOINT>*, int32_t, const SkillData*, int32_t, int32_t,
           const std::vector<GRIDPOINT>*) {
    return false;
}
int NoMenu(int32_t, int, int) {
    return 0;
}
int MenuReleased(int32_t) {
    return 1;
}
void NoWindow() {}
void NoBalloon(double) {}
int NoCellTable() {
    return 0;
}
// All four bytes full: opaque white, whichever order the colour channels have.
DWORD WhiteMarker(int, int) {
    return 0xFFFFFFFF;
}
// Does not write the colour, so a caller that reads it after a 0 needs to have set it first.
int NoCellInfo(int, int32_t, int32_t, int32_t, const UNITCTRL*, int, DWORD*) {
    return 0;
}
// Has to agree with IsKindOne below: one reports the kind as 1, the other answers whether it is 1.
// Change both together, or the two entries contradict each other for the same cell.
int CellKindOne(int, int32_t, int32_t, int32_t, const UNITCTRL*) {
    return 1;
}
bool IsKindOne(int, int32_t, int32_t, int32_t, const UNITCTRL*) {
    return true;
}
DWORD NoAffected(std::vector<GRIDPOINT>*, int, int32_t, int32_t, int32_t, const UNITCTRL*, const SkillData*,
                 int) {
    return 0;
}
bool NoFlag(int, int32_t, int32_t, int32_t, int32_t) {
    return false;
}
bool NoTarget(int, int32_t, int32_t) {
    return false;
}
// Neither `route` nor `cost` is written; a 0 means that both still hold the caller's values.
int NoMove(int32_t, int32_t, int32_t, int32_t, int32_t, std::vector<GRIDPOINT>*, float*) {
    return 0;
}
void NoMarkers() {}
void NoCursor(int32_t, int32_t, float) {}
void NoActionName(int32_t, int32_t) {}

// The stream is optional. With a null `error` the cause is lost and the null unit is the only sign
// of failure.
BTLUNIT* NoUnit(BATTLESYSTEM*, const Battle::FieldInfo*, int32_t, const Battle::BTMAP_RECORD*,
                std::ostringstream* error) {
    if (error) *error << BattleSeam_NoUnitFactory;
    return nullptr;
}
BREAKABLE* NoBreakable(BATTLESYSTEM*, const Battle::FieldInfo*, const Battle::BTMAP_RECORD*,
                       std::ostringstream* error) {
    if (error) *error << BattleSeam_NoBreakableFactory;
    return nullptr;
}
// This factory has no error stream, so null is all the caller gets; nothing is thrown here.
SECRETITEM* NoSecretItem(BATTLESYSTEM*, float, const SecretItemSpec*, int) {
    return nullptr;
}

const ActionInfo* NoUnitAction(int32_t, int32_t, int32_t) {
    return nullptr;
}
const ActionInfo* NoAction(int32_t) {
    return nullptr;
}
bool NoPlan(BTLUNIT*, const GRIDPOINT&, float, ANIMEQUEUE*) {
    return false;
}
int NoRoute(BATTLESYSTEM*, BTLUNIT*, const GRIDPOINT&, std::vector<GRIDPOINT>*) {
    return 0;
}
// Clears `blocker` even though it fails, so the caller's pointer cannot keep an object from an
// earlier search. `result` is not touched and means nothing after false.
bool NoRoutePlan(BATTLESYSTEM*, BTLUNIT*, const std::vector<GRIDPOINT>*, const GRIDPOINT&, ROUTERESULT*,
                 BREAKABLE** blocker) {
    if (blocker) *blocker = nullptr;
    return false;
}
void NoPools() {}
void NoPlanCells(const PLANNEDACTION*, int32_t, std::vector<GRIDPOINT>*) {}
bool NotSingleCell(const PLANNEDACTION*) {
    return false;
}
// Clears the target before it refuses, so a reused record does not carry its earlier target into
// the next use.
bool NoTargetSpec(TARGETSPEC* spec, const SkillData*, int32_t, int32_t, int32_t) {
    if (spec) spec->Clear();
    return false;
}

int32_t NoActionInt(const ActionInfo*) {
    return 0;
}
uint32_t NoActionFlags(const ActionInfo*) {
    return 0;
}
// NaN rather than 0 keeps "not known" apart from a real zero. It compares false with every number,
// itself included, so `value > 0` and `value == value` both fail; a reader needs std::isnan, and a
// sum or product with it is NaN again.
float NoActionFloat(const ActionInfo*) {
    return std::numeric_limits<float>::quiet_NaN();
}
// The empty view has a null data pointer and length 0: test it with empty() and do not hand data()
// to code that expects a terminated string.
std::string_view NoActionText(const ActionInfo*) {
    return {};
}
std::string_view NoAnimeName(const ActionInfo*, int) {
    return {};
}
float NoLaunchHeight(const ActionInfo*, bool) {
    return std::numeric_limits<float>::quiet_NaN();
}
int32_t NoPair(const ActionInfo*, int) {
    return 0;
}
// One, not the 0 of NoActionInt, so that a count taken from here still stands for a single shot.
int32_t OneShot(const ActionInfo*) {
    return 1;
}
// Without the rules layer only the flag says so.
bool FlyingFlag(const UnitInfo* info) {
    return (UnitInfo_Word(info, UNITINFO_FLAGS) & UNITFLAG_FLYING) != 0;
}

void NoEffects() {}
// True lets the frame count as begun though nothing was prepared; NoLayer likewise reports a layer
// as drawn.
bool NoFrame() {
    return true;
}
void NoEffectUpdate(float) {}
bool NoLayer(int) {
    return true;
}
CEffect* NoEffect(const EFFECTREQUEST*) {
    return nullptr;
}
SECRETITEMMARKREF NoMark(const D3DXVECTOR3&, float, uint32_t) {
    return {};
}

// Designated initialisers have to follow the order in which the struct declares its members, so a
// new entry goes to the same place in both. An entry left out here would still compile but be a
// null pointer, and the first call through it would crash. The lambdas capture nothing, which is
// what lets them convert to plain function pointers.
constexpr BattleSeamTable kAbsent = {
    .BtlThinkInitialize = NoInitialize,
    .BtlThinkTerminate = NoTerminate,
    .BtlThinkUpdate = NoUpdate,
    .BtlThinkOnMessage = PassMessage,
    .BtlThinkDraw = NoDraw,
    .BtlThinkCheckSecretItems = NoSecretItems,
    .BtlThinkAdvanceTurn = NoTurn,
    .BtlThinkUpdateTurnMessages = NoTurnMessages,
    .BtlThinkEndTurnBanner = BannerDone,
    .BtlThinkDecideCommand = NoDecision,
    .BtlThinkExecuteAction = NoExecute,
    .BtlThinkApplyImpactDamage = NoImpact,
    .BtlThinkSpendTurn = NoSpend,
    .BtlThinkAddCharge = NoCharge,
    .BtlThinkAcceptMove = AcceptMove,
    .BtlThinkPreActionHook = HookDone,
    .BtlThinkPostActionHook = HookDone,
    .BtlThinkGetSkill = NoSkill,
    .BtlThinkAimCells = NoAim,
    .BtlThinkOpenCommandMenu = NoMenu,
    .BtlThinkReleaseCommand = MenuReleased,
    .BtlThinkCloseStatusWindow = NoWindow,
    .BtlThinkUpdateBalloon = NoBalloon,
    .BtlThinkRebuildCellTable = NoCellTable,
    .BtlThinkGetMarkerColor = WhiteMarker,
    .BtlThinkGetCellInfo = NoCellInfo,
    .BtlThinkGetCellKind = CellKindOne,
    .BtlThinkIsCellKindOne = IsKindOne,
    .BtlThinkGetAffectedCells = NoAffected,
    .BtlThinkIsCellFlagged = NoFlag,
    .BtlThinkCanTarget = NoTarget,
    .BtlThinkCheckMove = NoMove,
    .BtlThinkRefreshRangeMarkers = NoMarkers,
    .BtlThinkSetCursorCell = NoCursor,
    .ShowActionNameWindow = NoActionName,
    .CreateUnit = NoUnit,
    .CreateBreakable = NoBreakable,
    .NewSecretItem = NoSecretItem,
    .FindUnitAction = NoUnitAction,
    .GetActionInfo = NoAction,
    .PlanUnitMove = NoPlan,
    .ComputeUnitRoute = NoRoute,
    .PlanRoute = NoRoutePlan,
    .RoutePools_Clear = NoPools,
    .TargetSpec_SetUnitByName = NoTargetSpec,
    .PlannedAction_GetCells = NoPlanCells,
    .PlannedAction_IsSingleCell = NotSingleCell,
    .ActionInfo_GetKind = NoActionInt,
    .ActionInfo_GetFlags = NoActionFlags,
    .ActionInfo_GetFlags2 = NoActionFlags,
    .ActionInfo_GetFlags3 = NoActionFlags,
    .ActionInfo_GetAnimeName = NoAnimeName,
    .ActionInfo_GetValue152 = NoActionInt,
    .ActionInfo_GetEffectId = NoActionInt,
    .ActionInfo_GetValue164 = NoActionFloat,
    .ActionInfo_GetOffset164 = NoActionFloat,
    .ActionInfo_GetDistance = NoActionFloat,
    .ActionInfo_GetLaunchDistance = NoActionFloat,
    .ActionInfo_GetHeight = NoActionFloat,
    .ActionInfo_GetLaunchHeight = NoLaunchHeight,
    .ActionInfo_GetValue176 = NoActionFloat,
    .ActionInfo_GetValue180 = NoActionFlags,
    .ActionInfo_GetPair184 = NoPair,
    .ActionInfo_GetText192 = NoActionText,
    .ActionInfo_GetValue208 = NoActionFloat,
    .ActionInfo_GetShotCount = OneShot,
    .ActionInfo_GetSpreadAngle = NoActionFloat,
    .UnitInfo_CanFly = FlyingFlag,
    .SkillData_GetFlags = [](const SkillData*) { return 0u; },
    .SkillData_GetType = [](const SkillData*) { return 0; },
    .SkillData_GetReach = [](const SkillData*) { return std::numeric_limits<float>::quiet_NaN(); },
    .SkillData_GetArcHeight = [](const SkillData*) { return 0.0f; },
    .Effect_ResetForBattle = NoEffects,
    .Effect_LoadBattleTextures = NoEffects,
    .Effect_ClearAll = NoEffects,
    .Weather_Stop = NoEffects,
    .Effect_BeginFrame = NoFrame,
    .Effect_EndFrame = NoEffects,
    .Effect_UpdateAll = NoEffectUpdate,
    .Effect_DrawLayer = NoLayer,
    .Effect_Dispatch = NoEffect,
    .CreateSecretItemMark = NoMark,
    .BtRace_Find = [](int32_t) -> const RaceInfo* { return nullptr; },
};

} // namespace

// Copied from a constexpr table, so it is filled before any dynamic initialiser runs; start-up
// code in other sources can replace entries without a later initialisation undoing them.
BattleSeamTable BattleSeam = kAbsent;

// Copies the whole table, so every replaced entry is lost, not just those a single test changed.
// Nothing locks the table: call this when no other thread can be calling through it.
void BattleSeam_Reset() {
    BattleSeam = kAbsent;
}
