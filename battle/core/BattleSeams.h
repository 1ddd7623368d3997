// The battle core's calls into the rules layer and the visual effects, which
// sit above it and cannot be linked from here. The program fills the table
// with the real functions at start-up; tests put fakes in. Each entry starts
// as the answer of an absent subsystem: the rules layer does not initialise
// (a battle then fails with "Can't Initialize think."), the factories make
// nothing and say so in the error text, effects are not started and secret
// items get no mark.
#pragma once

#include <cstdint>
#include <sstream>
#include <string_view>
#include <vector>

#include "battle/core/BattleObjects.h"
#include "battle/core/BattleRecords.h"
#include "battle/core/BattleTypes.h"
#include "battle/core/MovePlan.h"
#include "battle/core/SecretItemMark.h"
#include "battle/core/UnitCommand.h"
#include "battle/core/UnitRecords.h"
#include "platform/win32/types.h"

class ANIMEQUEUE;
class CEffect;
struct EFFECTREQUEST;
struct ACTIONEXECREQUEST;
struct ACTIONRESULTHOLDER;
struct ACTIONRESULTSTEP;
struct KNOCKBACKREPORT;
struct TURNRECORD;
struct MOVERECORD;
struct PLANNEDACTION;

// What the battle asks the rules layer about the secret items, and the
// answer: one placement record per item to show (rate FLT_MAX = remove).
struct SECRETITEMUNIT {
    int32_t unitId; // the unit's rules record id
    FloatTriple position;
};
struct SECRETITEMREQUEST {
    int32_t context = 0; // 2 input, 1 action, 0 otherwise
    int32_t unitId = 0;  // the unit that asks, 0 when none
    FloatTriple unitPosition{0, 0, 0};
    std::vector<SECRETITEMUNIT> units; // every live unit
    std::vector<SecretItemSpec> items; // the items asked about, in key order
    std::vector<SecretItemSpec> answers;
};

// What BtlThinkOpenCommandMenu did: nothing (the unit takes no command), its
// command menu took the input, or, for a unit the player does not command,
// its move range was shown or hidden where no menu takes the input.
constexpr int BTLTHINK_MENU_NONE = 0;
constexpr int BTLTHINK_MENU_OPENED = 1;
constexpr int BTLTHINK_MENU_RANGE = 2;

struct BattleSeamTable {
    // The rules layer.
    int (*BtlThinkInitialize)(int field);
    void (*BtlThinkTerminate)(int flag);
    void (*BtlThinkUpdate)(double seconds);
    // 0 stops the battle's own handling of the message.
    int (*BtlThinkOnMessage)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void (*BtlThinkDraw)();
    int (*BtlThinkCheckSecretItems)(SECRETITEMREQUEST* request);
    int (*BtlThinkAdvanceTurn)(int count);
    int (*BtlThinkUpdateTurnMessages)(const FRAMEMESSAGE* message);
    int (*BtlThinkEndTurnBanner)(int flag);
    int (*BtlThinkDecideCommand)(std::vector<UNITCTRL*>* commands);
    void (*BtlThinkExecuteAction)(ACTIONEXECREQUEST* request, ACTIONRESULTHOLDER* results);
    int (*BtlThinkApplyImpactDamage)(const ActionInfo* action, ACTIONEXECREQUEST* request,
                                     ACTIONRESULTSTEP* step, KNOCKBACKREPORT* knockBack, int flag);
    int (*BtlThinkSpendTurn)(TURNRECORD* turn);
    void (*BtlThinkAddCharge)(int32_t unitNumber, float amount);
    int (*BtlThinkAcceptMove)(MOVERECORD* move);
    int (*BtlThinkPreActionHook)();
    int (*BtlThinkPostActionHook)();
    const SkillData* (*BtlThinkGetSkill)(int32_t command);
    bool (*BtlThinkAimCells)(std::vector<GRIDPOINT>* out, int32_t unitNumber, const SkillData* parameter,
                             int32_t column, int32_t row, const std::vector<GRIDPOINT>* candidates);
    int (*BtlThinkOpenCommandMenu)(int32_t unitNumber, int turnFlag, int flag);
    int (*BtlThinkReleaseCommand)(int32_t unitNumber);
    void (*BtlThinkCloseStatusWindow)();
    void (*BtlThinkUpdateBalloon)(double seconds);
    int (*BtlThinkRebuildCellTable)();
    DWORD (*BtlThinkGetMarkerColor)(int type, int flag);
    int (*BtlThinkGetCellInfo)(int type, int32_t x, int32_t z, int32_t unitNumber, const UNITCTRL* command,
                               int flag, DWORD* color);
    int (*BtlThinkGetCellKind)(int type, int32_t x, int32_t z, int32_t unitNumber, const UNITCTRL* command);
    bool (*BtlThinkIsCellKindOne)(int type, int32_t x, int32_t z, int32_t unitNumber,
                                  const UNITCTRL* command);
    DWORD(*BtlThinkGetAffectedCells)
    (std::vector<GRIDPOINT>* out, int type, int32_t x, int32_t z, int32_t unitNumber, const UNITCTRL* command,
     const SkillData* parameter, int flag);
    bool (*BtlThinkIsCellFlagged)(int ignored, int32_t x, int32_t z, int32_t unitNumber, int32_t otherNumber);
    bool (*BtlThinkCanTarget)(int ignored, int32_t x, int32_t z);
    int (*BtlThinkCheckMove)(int32_t fromX, int32_t fromZ, int32_t toX, int32_t toZ, int32_t unitNumber,
                             std::vector<GRIDPOINT>* route, float* cost);
    void (*BtlThinkRefreshRangeMarkers)();
    void (*BtlThinkSetCursorCell)(int32_t x, int32_t z, float height);
    void (*ShowActionNameWindow)(int32_t unitNumber, int32_t action);

    // Piece factories. A failure returns null and appends its cause to `error`.
    BTLUNIT* (*CreateUnit)(BATTLESYSTEM* battle, const Battle::FieldInfo* record, int32_t extra,
                           const Battle::BTMAP_RECORD* map, std::ostringstream* error);
    BREAKABLE* (*CreateBreakable)(BATTLESYSTEM* battle, const Battle::FieldInfo* record,
                                  const Battle::BTMAP_RECORD* map, std::ostringstream* error);
    // Throws "Secret Item create cancel." when the rules layer refuses the item.
    SECRETITEM* (*NewSecretItem)(BATTLESYSTEM* battle, float size, const SecretItemSpec* spec, int flag);

    // Actions, routes and targets.
    const ActionInfo* (*FindUnitAction)(int32_t race, int32_t command, int32_t extra);
    const ActionInfo* (*GetActionInfo)(int32_t id);
    bool (*PlanUnitMove)(BTLUNIT* unit, const GRIDPOINT& target, float level, ANIMEQUEUE* queue);
    int (*ComputeUnitRoute)(BATTLESYSTEM* battle, BTLUNIT* unit, const GRIDPOINT& cell,
                            std::vector<GRIDPOINT>* route);
    // A unit's route search and move planning in one: fills `result` for the
    // route cells from `current`; `blocker` receives a hidden breakable object
    // on the route, or null.
    bool (*PlanRoute)(BATTLESYSTEM* battle, BTLUNIT* unit, const std::vector<GRIDPOINT>* route,
                      const GRIDPOINT& current, ROUTERESULT* result, BREAKABLE** blocker);
    void (*RoutePools_Clear)();
    bool (*TargetSpec_SetUnitByName)(TARGETSPEC* spec, const SkillData* skill, int32_t unitNumber, int32_t x,
                                     int32_t z);
    // The cells an aimed planned action covers, by list: an area's first two
    // lists, a line's three lists of starting cells (appended to `out`); and
    // whether an area action takes the record's one target cell instead.
    // Absent: no cells, not single.
    void (*PlannedAction_GetCells)(const PLANNEDACTION* action, int32_t list, std::vector<GRIDPOINT>* out);
    bool (*PlannedAction_IsSingleCell)(const PLANNEDACTION* action);

    // The readers of an action record, which take a field marked as not given
    // from its base action (ActionInfo's members), and the unit record's
    // flying test. Absent, they know no base and no unit: 0, NaN, "", one shot.
    int32_t (*ActionInfo_GetKind)(const ActionInfo* action);
    uint32_t (*ActionInfo_GetFlags)(const ActionInfo* action);
    uint32_t (*ActionInfo_GetFlags2)(const ActionInfo* action);
    uint32_t (*ActionInfo_GetFlags3)(const ActionInfo* action);
    std::string_view (*ActionInfo_GetAnimeName)(const ActionInfo* action, int index);
    int32_t (*ActionInfo_GetValue152)(const ActionInfo* action);
    int32_t (*ActionInfo_GetEffectId)(const ActionInfo* action);
    float (*ActionInfo_GetValue164)(const ActionInfo* action);
    float (*ActionInfo_GetOffset164)(const ActionInfo* action);
    float (*ActionInfo_GetDistance)(const ActionInfo* action);
    float (*ActionInfo_GetLaunchDistance)(const ActionInfo* action);
    float (*ActionInfo_GetHeight)(const ActionInfo* action);
    float (*ActionInfo_GetLaunchHeight)(const ActionInfo* action, bool primary);
    float (*ActionInfo_GetValue176)(const ActionInfo* action);
    uint32_t (*ActionInfo_GetValue180)(const ActionInfo* action);
    int32_t (*ActionInfo_GetPair184)(const ActionInfo* action, int index);
    std::string_view (*ActionInfo_GetText192)(const ActionInfo* action);
    float (*ActionInfo_GetValue208)(const ActionInfo* action);
    int32_t (*ActionInfo_GetShotCount)(const ActionInfo* action);
    float (*ActionInfo_GetSpreadAngle)(const ActionInfo* action);
    bool (*UnitInfo_CanFly)(const UnitInfo* info);
    // The skill record's readers: flag word, skill type, reach and arc
    // height. Absent: 0, 0, NaN, 0.
    uint32_t (*SkillData_GetFlags)(const SkillData* skill);
    int32_t (*SkillData_GetType)(const SkillData* skill);
    float (*SkillData_GetReach)(const SkillData* skill);
    float (*SkillData_GetArcHeight)(const SkillData* skill);

    // The visual effects.
    void (*Effect_ResetForBattle)();
    void (*Effect_LoadBattleTextures)();
    void (*Effect_ClearAll)();
    void (*Weather_Stop)();
    bool (*Effect_BeginFrame)();
    void (*Effect_EndFrame)();
    void (*Effect_UpdateAll)(float seconds);
    bool (*Effect_DrawLayer)(int layer);
    // The last effect made, or null; the battle only tests it.
    CEffect* (*Effect_Dispatch)(const EFFECTREQUEST* request);
    // A secret item's mark at the point, of the radius and colour (its alpha
    // byte the visibility, 0 unseen); an empty reference without the
    // effects: the item then works unseen.
    SECRETITEMMARKREF (*CreateSecretItemMark)(const D3DXVECTOR3& point, float radius, uint32_t colour);

    // The rules layer's race record of an id; absent: none.
    const RaceInfo* (*BtRace_Find)(int32_t race);
};

extern BattleSeamTable BattleSeam;

// Every entry back to the absent subsystem's answer.
void BattleSeam_Reset();

// The texts the absent factories leave in the error text.
extern const char* const BattleSeam_NoUnitFactory;
extern const char* const BattleSeam_NoBreakableFactory;
