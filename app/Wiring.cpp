#include "app/Wiring.h"

#include <cmath>

#include "battle/core/Battle.h"
#include "battle/core/BattleSeams.h"
#include "battle/units/ActionTables.h"
#include "battle/units/Gems.h"
#include "battle/units/RulesData.h"
#include "effect/framework/Effect.h"
#include "script/AdventureFrame.h"
#include "script/GameHooks.h"
#include "script/ScriptSeams.h"
#include "sprite/UIWindow.h"

namespace {

// ---- The effect framework in the battle core's seam -------------------------

void WireEffectFramework() {
    BattleSeam.Effect_ResetForBattle = Effect_ResetForBattle;
    BattleSeam.Effect_LoadBattleTextures = Effect_LoadBattleTextures;
    BattleSeam.Effect_ClearAll = Effect_ClearAll;
    BattleSeam.Effect_BeginFrame = Effect_BeginFrame;
    BattleSeam.Effect_UpdateAll = [](float seconds) { Effect_UpdateAll(seconds); };
    BattleSeam.Effect_DrawLayer = [](int layer) { return Effect_DrawLayer(layer); };
    BattleSeam.Effect_EndFrame = [] { Effect_EndFrame(); };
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
}

} // namespace

void App_WireLibraries() {
    // The 2D toolkit accepts and backs out with the buttons the player chose
    // for the adventure scenes.
    UI_PadButton = GetPadButton;
    WireEffectFramework();
    WireRulesData();
    WireScriptRules();
    // The script's battle command and the scenes that show the battle.
    ScriptBattle.Begin = Battle_Begin;
    ScriptBattle.SceneFrame = Battle_SceneFrame;
    ScriptBattle.End = Battle_End;
}
