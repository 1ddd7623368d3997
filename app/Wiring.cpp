#include "app/Wiring.h"

#include <cmath>

#include "app/BattleSwitches.h"

#include "battle/core/Battle.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/ActionResult.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/MoveItems.h"
#include "battle/core/ScriptInterface.h"
#include "battle/core/BattleServices.h"
#include "battle/units/Evaluate.h"
#include "battle/units/ActionTables.h"
#include "battle/units/Cells.h"
#include "battle/units/Decide.h"
#include "battle/units/Evaluate.h"
#include "battle/units/Execute.h"
#include "battle/units/Gems.h"
#include "battle/units/MovePlanner.h"
#include "battle/units/Party.h"
#include "battle/units/BattleFactories.h"
#include "battle/units/BattleMenus.h"
#include "battle/units/CampMenus.h"
#include "battle/units/CellAnswers.h"
#include "battle/units/Presentation.h"
#include "battle/units/ReservedList.h"
#include "battle/units/RouteSearch.h"
#include "battle/units/RulesData.h"
#include "battle/units/SecretItem.h"
#include "battle/units/Turn.h"
#include "effect/catalogue/Catalogue.h"
#include "effect/catalogue/CharacterCutIn.h"
#include "effect/catalogue/Finisher.h"
#include "effect/catalogue/SecretItemMark.h"
#include "effect/framework/Effect.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/Weather.h"
#include "script/AdventureFrame.h"
#include "script/GameHooks.h"
#include "script/ScriptSeams.h"
#include "sprite/UIWindow.h"

namespace {

// ---- The effect framework in the battle core's seam -------------------------

// A finisher's cut-in shows the character who acts: the request's first
// source unit names the finisher's slot, so its picture is "cut_<name>".
// Without a unit the slot keeps the name it had.
CEffect* DispatchNamingCutIn(const EFFECTREQUEST* request) {
    if (request) App_BattleEffectAsked(request->effectNumber);
    const int32_t slot = request ? FinisherIntro_CutInSlot(request->effectNumber) : -1;
    if (slot >= 0 && request->sourceCount > 0 && request->sourceUnits) {
        BTLOBJECT* actor = request->sourceUnits[0];
        if (actor && actor->GetKind() == BTLOBJECT_UNIT) {
            const std::string name(Battle::FieldText(static_cast<BTLUNIT*>(actor)->GetFieldInfo().name));
            if (!name.empty()) CharacterCutIn_SetCharacterName(slot, name.c_str());
        }
    }
    return Effect_Dispatch(request);
}

void WireEffectFramework() {
    BattleSeam.Effect_ResetForBattle = Effect_ResetForBattle;
    BattleSeam.Effect_LoadBattleTextures = Effect_LoadBattleTextures;
    BattleSeam.Effect_ClearAll = Effect_ClearAll;
    BattleSeam.Effect_BeginFrame = Effect_BeginFrame;
    BattleSeam.Effect_UpdateAll = [](float seconds) { Effect_UpdateAll(seconds); };
    BattleSeam.Effect_DrawLayer = [](int layer) { return Effect_DrawLayer(layer); };
    BattleSeam.Effect_EndFrame = [] { Effect_EndFrame(); };
    Effect_RegisterCatalogue();
    BattleSeam.Effect_Dispatch = DispatchNamingCutIn;
    BattleSeam.CreateSecretItemMark = Effect_CreateSecretItemMark;
    BattleSeam.Weather_Stop = Weather_Stop;
    ScriptWeather = {Weather_Stop, Weather_Start, Weather_SetParams, Weather_SetExtents};
}

// The battle core asks the rules layer about its data: actions, skills and
// whether a unit flies.
void WireRulesData() {
    BattleSeam.BtlThinkGetSkill = BtlThinkGetSkill;
    BattleSeam.FindUnitAction = FindUnitAction;
    BattleSeam.GetActionInfo = [](int32_t id) { return GetActionInfo(id); };
    BattleSeam.ActionInfo_GetKind = [](const ActionInfo* a) { return a ? a->GetKind() : 0; };
    BattleSeam.ActionInfo_GetFlags = [](const ActionInfo* a) { return a ? a->GetFlags() : 0u; };
    BattleSeam.ActionInfo_GetFlags2 = [](const ActionInfo* a) { return a ? a->GetFlags2() : 0u; };
    BattleSeam.ActionInfo_GetFlags3 = [](const ActionInfo* a) { return a ? a->GetFlags3() : 0u; };
    BattleSeam.ActionInfo_GetAnimeName = [](const ActionInfo* a, int index) {
        return a ? a->GetAnimeName(index) : std::string_view{};
    };
    BattleSeam.ActionInfo_GetValue152 = [](const ActionInfo* a) { return a ? a->GetValue152() : 0; };
    BattleSeam.ActionInfo_GetEffectId = [](const ActionInfo* a) { return a ? a->GetEffectId() : 0; };
    BattleSeam.ActionInfo_GetValue164 = [](const ActionInfo* a) { return a ? a->GetValue164() : NAN; };
    BattleSeam.ActionInfo_GetOffset164 = [](const ActionInfo* a) { return a ? a->GetOffset164() : NAN; };
    BattleSeam.ActionInfo_GetDistance = [](const ActionInfo* a) { return a ? a->GetDistance() : NAN; };
    BattleSeam.ActionInfo_GetLaunchDistance = [](const ActionInfo* a) {
        return a ? a->GetLaunchDistance() : NAN;
    };
    BattleSeam.ActionInfo_GetHeight = [](const ActionInfo* a) { return a ? a->GetHeight() : NAN; };
    BattleSeam.ActionInfo_GetLaunchHeight = [](const ActionInfo* a, bool primary) {
        return a ? a->GetLaunchHeight(primary) : NAN;
    };
    BattleSeam.ActionInfo_GetValue176 = [](const ActionInfo* a) { return a ? a->GetValue176() : NAN; };
    BattleSeam.ActionInfo_GetValue180 = [](const ActionInfo* a) { return a ? a->GetValue180() : 0u; };
    BattleSeam.ActionInfo_GetPair184 = [](const ActionInfo* a, int index) {
        return a ? a->GetPair184(index) : 0;
    };
    BattleSeam.ActionInfo_GetText192 = [](const ActionInfo* a) {
        return a ? a->GetText192() : std::string_view{};
    };
    BattleSeam.ActionInfo_GetValue208 = [](const ActionInfo* a) { return a ? a->GetValue208() : NAN; };
    BattleSeam.ActionInfo_GetShotCount = [](const ActionInfo* a) { return a ? a->GetShotCount() : 1; };
    BattleSeam.ActionInfo_GetSpreadAngle = [](const ActionInfo* a) { return a ? a->GetSpreadAngle() : NAN; };
    BattleSeam.UnitInfo_CanFly = [](const UnitInfo* info) { return info && info->CanFly(); };
    // The aim reads a skill's reach as its maximum range and its arc height
    // as its maximum height.
    BattleSeam.SkillData_GetFlags = [](const SkillData* s) { return s ? s->flags : 0u; };
    BattleSeam.SkillData_GetType = [](const SkillData* s) { return s ? s->skillType : 0; };
    BattleSeam.SkillData_GetReach = [](const SkillData* s) { return s ? s->maxRange : NAN; };
    BattleSeam.SkillData_GetArcHeight = [](const SkillData* s) { return s ? s->maxHeight : 0.0f; };
}

// The battle starts and ends the rules layer and makes its pieces through
// the rules layer's factories.
void WireFactories() {
    BattleSeam.BtlThinkInitialize = BtlThinkInitialize;
    BattleSeam.BtlThinkTerminate = [](int mode) { BtlThinkTerminate(mode); };
    BattleSeam.CreateUnit = CreateUnit;
    BattleSeam.CreateBreakable = CreateBreakable;
    BattleSeam.NewSecretItem = NewSecretItem;
    // Which hidden items the party's treasure sense finds, and how clearly.
    BattleSeam.BtlThinkCheckSecretItems = BtlThinkCheckSecretItems;
}

// Routes and move plans of the units.
void WireRoutes() {
    BattleSeam.ComputeUnitRoute = [](BATTLESYSTEM* battle, BTLUNIT* unit, const GRIDPOINT& cell,
                                     std::vector<GRIDPOINT>* route) {
        return ComputeUnitRoute(battle, unit, cell, route) ? 1 : 0;
    };
    BattleSeam.PlanRoute = [](BATTLESYSTEM* battle, BTLUNIT* unit, const std::vector<GRIDPOINT>* route,
                              const GRIDPOINT& current, ROUTERESULT* result, BREAKABLE** blocker) {
        if (blocker) *blocker = nullptr;
        if (!result) return false;
        UNITROUTESEARCH search(battle, unit);
        BTLOBJECT* found = nullptr;
        const bool planned = MOVEPLANNER::Plan(&search, result, route ? *route : std::vector<GRIDPOINT>{},
                                               current, blocker ? &found : nullptr);
        if (blocker && found && found->GetKind() == BTLOBJECT_BREAKABLE)
            *blocker = static_cast<BREAKABLE*>(found);
        return planned;
    };
    BattleSeam.RoutePools_Clear = RoutePools_Clear;
    // The unit walks its planned route after what the queue already plays.
    BattleSeam.PlanUnitMove = [](BTLUNIT* unit, const GRIDPOINT& target, float, ANIMEQUEUE* queue) {
        BATTLESYSTEM* battle = Battle_Get();
        MOVEPLAN plan;
        if (!battle || !queue || !PlanUnitMove(battle, unit, target, &plan)) return false;
        return queue->Add(new ANIMEMOVEITEM(unit, queue->EndTime(0), plan));
    };
    // The unit's own cell is the target's cell; the caller's cell is not asked.
    BattleSeam.TargetSpec_SetUnitByName = [](TARGETSPEC* spec, const SkillData* skill, int32_t unitNumber,
                                             int32_t, int32_t) {
        return spec && spec->SetUnitByName(skill, *spec, unitNumber);
    };
}

// The turn: charge, upkeep, the turn's messages and the hooks around it. The
// rules layer counts the acting units itself, so the core's count is not needed.
void WireTurn() {
    BattleSeam.BtlThinkAdvanceTurn = [](int) { return BtlThinkAdvanceTurn(); };
    BattleSeam.BtlThinkUpdateTurnMessages = [](const FRAMEMESSAGE* message) {
        return BtlThinkUpdateTurnMessages(message ? message->stepLength : 0.0);
    };
    BattleSeam.BtlThinkAddCharge = [](int32_t unitNumber, float amount) {
        BtlThinkAddCharge(unitNumber, amount);
    };
    BattleSeam.BtlThinkEndTurnBanner = BtlThinkEndTurnBanner;
    BattleSeam.BtlThinkPreActionHook = BtlThinkPreActionHook;
    BattleSeam.BtlThinkPostActionHook = BtlThinkPostActionHook;
    BattleSeam.BtlThinkAcceptMove = [](MOVERECORD* move) { return BtlThinkAcceptMove(move); };
    BattleSeam.BtlThinkSpendTurn = BtlThinkSpendTurn;
    BattleSeam.BtlThinkReleaseCommand = BtlThinkReleaseCommand;
    BattleSeam.BtlThinkUpdate = BtlThinkUpdate;
}

// The system procedures read and change the party's records and inventory.
void WireScriptRules() {
    ScriptRules.FindUnitById = [](int id) {
        UnitInfo* unit = BtlThinkFindUnitById(id);
        return unit ? BtlThinkPartyUnit{unit->number, &unit->flags} : BtlThinkPartyUnit{0, nullptr};
    };
    ScriptRules.GemTotal = BtlThinkGemTotal;
    ScriptRules.ItemCount = BtlThinkItemCount;
    ScriptRules.ItemStock = BtlThinkItemStock;
    ScriptRules.UnitDirection = [](int unitA, int unitB) { return BtlThinkUnitDirection(unitA, unitB); };
    ScriptRules.UpdateBalloon = BtlThinkUpdateBalloon;
    ScriptRules.Initialize = BtlThinkInitialize;
    ScriptRules.Terminate = BtlThinkTerminate;
    ScriptRules.Reset = BtlThinkReset;
    ScriptRules.ClearParty = BtlThinkClearParty;
    ScriptRules.CountLivingEnemies = BtlThinkCountLivingEnemies;
    ScriptRules.GetLevelById = [](int id) { return BtlThinkGetLevelById(id); };
    ScriptRules.GetSkillLevel = [](int id, int type) { return BtlThinkGetSkillLevel(id, type); };
    ScriptRules.PartyCounts = BtlThinkPartyCounts;
    ScriptRules.SaveParty = BtlThinkSaveParty;
    ScriptRules.CheckParty = BtlThinkCheckParty;
    ScriptRules.LoadParty = BtlThinkLoadParty;
}

// The computer's decisions, the outcome of actions and pushes, and the cell
// table the command input shows ranges from.
void WireDecisions() {
    BattleSeam.BtlThinkDecideCommand = BtlThinkDecideCommand;
    BattleSeam.BtlThinkExecuteAction = [](ACTIONEXECREQUEST* request, ACTIONRESULTHOLDER* results) {
        BtlThinkExecuteAction(request, results);
    };
    BattleSeam.BtlThinkApplyImpactDamage = [](const ActionInfo*, ACTIONEXECREQUEST* request,
                                              ACTIONRESULTSTEP* step, KNOCKBACKREPORT* report, int flag) {
        if (!request || !step) return 0;
        return BtlThinkApplyImpactDamage(&step->further, report, request->unitNumber, flag);
    };
    BattleSeam.BtlThinkRebuildCellTable = BtlThinkRebuildCells;
    BattleSeam.BtlThinkGetAffectedCells = [](std::vector<GRIDPOINT>* out, int type, int32_t x, int32_t z,
                                             int32_t unitNumber, const UNITCTRL*, const SkillData* skill,
                                             int flag) {
        return static_cast<DWORD>(BtlThinkAreaCellsHook(out, type, x, z, unitNumber, skill, flag));
    };
}

// What the battle shows of the rules layer: the skill captions, the balloon
// help, the reserved list with the height read-out, and the answers about
// cells while the player chooses.
void WirePresentation() {
    BattleSeam.ShowActionNameWindow = BtlThinkShowSkillCaption;
    BattleSeam.BtlThinkUpdateBalloon = BtlThinkUpdateBalloon;
    BattleSeam.BtlThinkDraw = BtlThinkDrawOverlay;
    // A reserved command taken back frees what it held of its unit.
    BattleSeam.BtlThinkRefreshRangeMarkers = BtlThinkRefreshReserved;
    BattleSeam.BtlThinkGetMarkerColor = [](int query, int flag) {
        return BtlThinkGetMarkerColor(query, flag);
    };
    BattleSeam.BtlThinkGetCellInfo = BtlThinkGetCellInfo;
    BattleSeam.BtlThinkGetCellKind = BtlThinkCellAnswer;
    BattleSeam.BtlThinkIsCellKindOne = BtlThinkCellAllowed;
    BattleSeam.BtlThinkIsCellFlagged = [](int, int32_t x, int32_t z, int32_t, int32_t) {
        return BtlThinkIsCellFlagged(x, z);
    };
    BattleSeam.BtlThinkCanTarget = [](int, int32_t x, int32_t z) { return BtlThinkCanTarget(0, x, z); };
    // The cursor's cell drives the status window and the height read-out.
    BattleSeam.BtlThinkSetCursorCell = [](int32_t x, int32_t z, float) { BtlThinkShowSelectedStatus(x, z); };
    // A destination lies in the unit's move range when the cell table can
    // walk back to it from there; the route then costs nothing more.
    BattleSeam.BtlThinkCheckMove = [](int32_t fromX, int32_t fromZ, int32_t toX, int32_t toZ,
                                      int32_t unitNumber, std::vector<GRIDPOINT>* route, float* cost) {
        if (cost) *cost = 0;
        return BtlThinkTraceRoute(fromX, fromZ, toX, toZ, unitNumber, route, nullptr);
    };
    BattleSeam.BtlThinkAimCells = BtlThinkAimCells;
}

// The battle's command menu and status window, and the camp menus the
// script's system procedures open.
void WireMenus() {
    BattleSeam.BtlThinkOpenCommandMenu = [](int32_t unitNumber, int mayAct, int keepList) {
        return BtlThinkOpenCommandMenu(unitNumber, mayAct, keepList);
    };
    BattleSeam.BtlThinkCloseStatusWindow = BtlThinkCloseStatusWindow;
    BattleSeam.BtlThinkOnMessage = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        return static_cast<int>(BtlThinkOnMessage(window, message, wParam, lParam));
    };
    ScriptRules.OpenCampStatus = [](int unitNumber) { return BtlThinkOpenCampStatus(unitNumber); };
    ScriptRules.OpenEquipWorkMenu = BtlThinkOpenEquipWorkMenu;
    ScriptRules.OpenSpellLearnMenu = BtlThinkOpenSpellLearnMenu;
    ScriptRules.OpenItemForgeMenu = BtlThinkOpenItemForgeMenu;
    ScriptRules.OnMessage = BtlThinkOnMessage;
}

} // namespace

void App_WireLibraries() {
    // The 2D toolkit accepts and backs out with the buttons the player chose
    // for the adventure scenes.
    UI_PadButton = GetPadButton;
    WireEffectFramework();
    WireRulesData();
    WireDecisions();
    WireFactories();
    WireRoutes();
    WireTurn();
    WirePresentation();
    WireScriptRules();
    WireMenus();
    // The script's battle command and the scenes that show the battle.
    // A loaded battle takes the developer switches (effects off, frame times).
    ScriptBattle.Begin = [](int field, int voiceA, int voiceB) {
        const int began = Battle_Begin(field, voiceA, voiceB);
        if (began) App_BattleBegan();
        return began;
    };
    ScriptBattle.SceneFrame = Battle_SceneFrame;
    ScriptBattle.End = Battle_End;
    // The battle procedures and the rules layer's race records.
    ScriptInterface_Install();
    BattleSeam.BtRace_Find = BtRace_Find;
    // The rules layer's path test is the battle's dry run: the target cell
    // and what lies beyond end the path, terrain short of it blocks, and a
    // unit in the way is crossed.
    BtlThinkActionPath = [](int32_t unitNumber, int32_t skillId, int32_t fromX, int32_t fromZ, int32_t toX,
                            int32_t toZ, std::vector<BTLTHINKPATHCELL>* cells) {
        std::vector<ACTIONPATHRECORD> path;
        if (!Battle_PlayUnitAction(unitNumber, skillId, fromX, fromZ, toX, toZ, &path)) return false;
        for (const ACTIONPATHRECORD& r : path)
            cells->push_back({r.x, r.z, r.side >= 0, r.noObject && r.side < 0});
        return true;
    };
}
