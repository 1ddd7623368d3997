// The one battle: BATTLESYSTEM loads a field and what stands on it, owns
// every battle object, advances the battle in fixed steps of 1/60 s, draws
// it once a frame, watches script variable 12 for the result and, when it is
// destroyed, hands control back to the script with the result in variable 9.
// Its control stack forms the turn loop (Controls.h); its registry of units,
// breakable objects and secret items is the base BTLREGISTRY.
//
// A battle is never freed from inside its own calls: what ends it inside an
// update (or a control inside its step) tears it down at once and frees the
// memory when that call has returned.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "battle/core/ActionArea.h"
#include "battle/core/ActionResult.h"
#include "battle/core/BattleDraw.h"
#include "battle/core/BattleEffect.h"
#include "battle/core/BattleHost.h"
#include "battle/core/BattlePanel.h"
#include "battle/core/BattleRecords.h"
#include "battle/core/Popups.h"
#include "battle/core/UnitMarks.h"
#include "battle/core/VoiceBarks.h"
#include "battle/core/BattleTypes.h"
#include "battle/core/Camera.h"
#include "battle/core/EventChannels.h"
#include "battle/core/Grid.h"
#include "battle/core/GridCursor.h"
#include "battle/core/Registry.h"
#include "battle/core/Timeline.h"
#include "battle/core/TimelineItems.h"
#include "battle/core/UnitStateStack.h"
#include "engine/core/FixedStepTimer.h"
#include "engine/graphics/TextOverlay.h"
#include "engine/graphics/ViewSnapshot.h"
#include "field/FieldEnv.h"
#include "script/ScopedGameMode.h"
#include "script/ScriptCallList.h"

class BillboardTexture;
class CBoardData;
class CBoardMesh;
class CONTROLSYSTEM;
class CXModel;
class D3DTexture;

// The battle's results in variable 9: -1 a failed start or a control that
// could not be made.
constexpr int32_t BATTLE_RESULT_FAILED = -1;

// Words typed during a battle that wipe a side out (bit 0 the party, 1 the
// bosses, 2 the enemy side).
struct DebugWordFlags {
    explicit DebugWordFlags(BATTLESYSTEM* battle) : battle(battle) {}
    uint8_t bits = 0;
    BATTLESYSTEM* battle;
};

// What a layer above the core keeps in the battle for the battle's lifetime:
// deleted with the battle object, after its pieces.
class BATTLEPART {
  public:
    virtual ~BATTLEPART() = default;
};

// The map bounds the rules layer reads.
struct BATTLEMAPBOUNDS {
    const Battle::BTMAP_RECORD* map;
    int32_t columns;
    int32_t rows;
};

// Queued hit marks of one target, shown one a second.
struct HITMARKTIMER {
    double countdown = 0;
    std::deque<ACTIONRESULTBASE> items;
};

class BATTLESYSTEM : public BATTLEHOST, public BTLREGISTRY {
  public:
    BATTLESYSTEM();
    BATTLESYSTEM(const BATTLESYSTEM&) = delete;
    BATTLESYSTEM& operator=(const BATTLESYSTEM&) = delete;
    ~BATTLESYSTEM() override;

    // BATTLEHOST.
    BATTLESYSTEM* GetBattleSystem() override { return this; }
    void SetSpreadLayoutDirty() override { spreadLayoutDirty = true; }
    int32_t GetControlKind() const override;
    void SetCameraShake(float amplitude) override;
    const Battle::BTMAP_RECORD* GetMapInfo() const override { return mapInfo; }

    // Loads the field; false after a logged failure (none for a second call
    // on a loaded battle). BattleLoad.cpp.
    bool Initialize(int field, int voiceA, int voiceB);
    // One frame; false when the battle ended in this call.
    bool Update(double elapsed, bool battleMode, bool sceneMode, D3DTexture* target);
    // One fixed step; always true.
    bool Step(FRAMEMESSAGE* message);
    bool OnWindowMessage(const WINDOWMESSAGE& message);
    // Ends the battle; a value >= -1 is also the result.
    int SetEnd(int value);
    void SetResult(int value) { result = value; }
    // Queues a hit mark on the target; false for none.
    bool AddTimer(BTLOBJECT* target, const ACTIONRESULTBASE& item);
    // Steps 1 to 17 of the destruction, once; the destructor runs it when no
    // one did before.
    void TearDown();
    bool IsTornDown() const { return tornDown; }
    // While an update or a step runs the object must stay.
    bool IsBusy() const { return busy > 0; }

    // The control stack. Controls.cpp.
    CONTROLSYSTEM* GetControl() const;
    bool SetControl(CONTROLSYSTEM* control, bool keep);
    bool SetControlKind(int32_t kind, bool keep);
    bool ShiftNextControl();
    bool PopControl(CONTROLSYSTEM* named);
    void UpdateTimeFlags(CONTROLSYSTEM* current);
    size_t ControlCount() const { return controls.size(); }
    // Controls that left the stack inside a call are freed when it returns.
    void FreeRetiredControls();

    CBoardData* GetBoardData() const { return boardData; }
    // Steps done so far (counts every fixed step of the battle).
    uint32_t StepCount() const { return stepCount; }
    // One frame into the target (null: the back buffer); always true.
    // BattleDraw.cpp.
    bool Draw(const FRAMEMESSAGE* message, D3DTexture* target);
    // The field pass of the type (0 shadow, 1 blended, 2 additive, 3
    // darkening) with the pass flag; other types do nothing. True.
    bool DrawPass(int type, bool pass);
    // One sprite group (blend mask) of the sprite core; true.
    bool DrawSpriteGroup(DWORD group, bool pass);
    // Spreads apart the units that share a cell.
    void SpreadUnits();

    // The shake of the last drawn frame, and the one asked for the next.
    float ShownShake() const { return shownShake; }
    float TakeShake();

    // Members, in construction order.
    ScopedGameMode gameMode;
    FixedStepTimer frameTimer{60.0};
    CBoardMesh* boardMesh = nullptr;
    FieldEnv fieldEnv;
    EVENTDISPATCHER dispatcher;
    GRIDSYS grid;
    BTLCAMERA camera;
    double cameraTimes[3];
    CAMERAFOLLOW follow;
    ViewSnapshot view;
    ScriptCallList scriptCalls;
    ANIMEDIRECTOR director;
    std::deque<DEATHRECORD> deaths;
    BTLPANEL panel;
    BTLCURSOR cursor;
    BTLUNITMARKS marks;
    BTLPOPUPS popups;
    DebugWordFlags debugWords{this};
    TextOverlay log;
    bool thinkReady = false;
    bool endFlag = false;
    bool drawWanted = false;
    int32_t result = 0;
    int32_t billboardPass = 1;
    uint32_t clearColor = 0;
    bool effectsUpdated = false;
    double effectTime;
    int32_t fieldNumber = -1;
    CXModel* fieldModel = nullptr;
    FieldEnv envCopy;
    const Battle::BTMAP_RECORD* mapInfo;
    CBoardData* boardData;
    BATTLEMAPBOUNDS mapBounds;
    bool fastForward = false;
    D3DXVECTOR3 shakeOffset{0, 0, 0};
    SHAKEREQUEST shake;
    float shownShake = 0;
    int32_t turnAdvanceCount = 0;
    bool freezeRequest = false;
    bool timeFrozen = false;
    bool openingMayEnd = false;
    bool voiceFlags[2] = {true, true};
    BillboardTexture* battleTexture = nullptr;
    bool spreadLayoutDirty = true;
    bool debugOverlay[2] = {false, false};
    std::map<BTLOBJECT*, HITMARKTIMER> timers;
    UNITSTATESTACK unitStates{this};
    // The action area's working lists, kept between calls.
    ACTIONAREAWORK areaWork;
    // The anime files of the pieces' visuals (ANIMELIBRARY, battle/units),
    // made there on first use.
    std::unique_ptr<BATTLEPART> animeLibrary;
    std::vector<BTLUNIT*> spreadUnits;
    std::vector<SPREADELEMENT> spreadLayout;
    std::vector<D3DXVECTOR3> spreadPoints;

  private:
    bool ShadowPass(bool pass);
    bool BlendedPass(bool pass);
    bool AdditivePass(bool pass);
    bool DarkeningPass(bool pass);
    void ApplyCamera(const FRAMEMESSAGE& message);
    void DrawDebugText();
    void DrawDebugOverlay();
    void SpreadCell(const std::vector<BTLUNIT*>& onCell);
    friend class BATTLEBUSY;
    void StepTimers(const FRAMEMESSAGE& message);
    void StepDebugWords();
    void DestroyControl(CONTROLSYSTEM* control);
    // The current control goes and the battle ends with -1; false.
    bool DropFrontControl();

    std::deque<CONTROLSYSTEM*> controls; // current first
    std::vector<CONTROLSYSTEM*> retired;
    uint32_t stepCount = 0;
    int32_t busy = 0;
    int32_t dispatching = 0; // channel calls under way: retired controls wait
    bool tornDown = false;
};

// Plays a one-shot interface sound ("se001" accepted, "se002" back, "se003"
// refused) at the sound-effect volume.
void Battle_PlayInterfaceSound(const char* name);
// Told of every interface sound before it plays (null: nobody); tests watch.
extern void (*Battle_InterfaceSoundWatch)(const char* name);

// Marks a battle busy for a scope: it is torn down but not freed meanwhile.
class BATTLEBUSY {
  public:
    explicit BATTLEBUSY(BATTLESYSTEM* battle) : battle(battle) { ++battle->busy; }
    ~BATTLEBUSY() { --battle->busy; }
    BATTLEBUSY(const BATTLEBUSY&) = delete;
    BATTLEBUSY& operator=(const BATTLEBUSY&) = delete;

  private:
    BATTLESYSTEM* battle;
};
