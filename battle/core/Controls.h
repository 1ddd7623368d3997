// The battle's turn loop: a stack of controls, each a phase that receives the
// fixed step on channel 1 and decides when the next phase begins. The opening
// plays the field's opening scripts; the main control runs one round (wiped-
// out sides, the rules layer's turn step, result items, death and side end
// scripts, computer turns) and hands over to the input control for a player's
// unit; the action control plays the timelines of an action; a script control
// stands on top while a battle event script runs. A bare CONTROLSYSTEM is the
// idle control left when the battle ends.
//
// The stack operations (BATTLESYSTEM::SetControl and its kin) destroy the
// control they replace only once the call that replaced it has returned.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/core/BattleHost.h"
#include "battle/core/BattlePanel.h"
#include "battle/core/VoiceBarks.h"
#include "battle/core/EventChannels.h"
#include "battle/core/Timeline.h"
#include "battle/core/UnitStateStack.h"
#include "battle/core/UnitWatch.h"
#include "engine/core/ChangeCounter.h"

class BTLUNIT;
class UNITFLAGWATCH;
class UNITSETWATCH;

class CONTROLSYSTEM : public BTLLISTENER {
  public:
    explicit CONTROLSYSTEM(BATTLESYSTEM* battle);

    virtual const char* GetName() const { return "CONTROLSYSTEM"; }
    virtual int32_t GetKind() const { return CONTROLKIND_PLAIN; }
    // 0 and 1 take the mouse on the board; 2 does not.
    virtual int32_t GetInputMode() const { return 2; }
    virtual bool Begin(CONTROLSYSTEM* previous);
    // Hides the panel.
    virtual void End(CONTROLSYSTEM* next);
    virtual bool OnCommand(const FRAMEMESSAGE* message, const BTLCOMMAND& command);
    virtual bool OnCancel(const FRAMEMESSAGE* message);

    bool OnChannel1(const FRAMEMESSAGE* message) override;

    // Delivers the panel's queued commands; false when a handler stopped the
    // queue (the events after its own stay for the next step).
    bool RunCommands(const FRAMEMESSAGE* message);

    // The kind of the control this one replaced (-1 none).
    int32_t previousKind = -1;
};

class OPENINGCONTROL : public CONTROLSYSTEM {
  public:
    using CONTROLSYSTEM::CONTROLSYSTEM;
    const char* GetName() const override { return "OPENINGCONTROL"; }
    int32_t GetKind() const override { return CONTROLKIND_OPENING; }
    bool Begin(CONTROLSYSTEM* previous) override;
    bool OnChannel1(const FRAMEMESSAGE* message) override;

    double elapsed = 0;
};

class MAINCONTROL : public CONTROLSYSTEM {
  public:
    explicit MAINCONTROL(BATTLESYSTEM* battle);
    ~MAINCONTROL() override;
    const char* GetName() const override { return "MAINCONTROL"; }
    int32_t GetKind() const override { return CONTROLKIND_MAIN; }
    bool Begin(CONTROLSYSTEM* previous) override;
    void End(CONTROLSYSTEM* next) override;
    bool OnChannel1(const FRAMEMESSAGE* message) override;

    // Queues the defeat of the side's live units; true when an action control
    // took over to play it.
    bool WipeOutSide(int32_t side);
    // Mode -1 and 0 tidy the board; 0 and 1 start the death scripts. False
    // when a death script started.
    bool HandleDeadUnits(int32_t mode);
    // A computer unit's turn; true when a new control took over.
    bool AutoTurn();
    // The rules layer's turn messages are done (state 4 only).
    bool Resume();

    int32_t state = 0;
    int32_t side = 0;
    int32_t pass = 0;
    bool winBarkDone = false;
    UNITSETWATCH setWatch;
    UNITFLAGWATCH flagWatch;
    bool bannerShown = false;

  private:
    // False: stop this step.
    bool SideEndScripts();
};

class ACTIONCONTROL : public CONTROLSYSTEM {
  public:
    using CONTROLSYSTEM::CONTROLSYSTEM;
    const char* GetName() const override { return "ACTIONCONTROL"; }
    int32_t GetKind() const override { return CONTROLKIND_ACTION; }
    bool Begin(CONTROLSYSTEM* previous) override;
    void End(CONTROLSYSTEM* next) override;
    bool OnChannel1(const FRAMEMESSAGE* message) override;

    double elapsed = 0;
    ANIMEDIRECTOR director;
    ChangeCounter stepCounter;
};

class SCRIPTCONTROL : public CONTROLSYSTEM {
  public:
    using CONTROLSYSTEM::CONTROLSYSTEM;
    const char* GetName() const override { return "SCRIPTCONTROL"; }
    int32_t GetKind() const override { return CONTROLKIND_SCRIPT; }
    bool Begin(CONTROLSYSTEM* previous) override;
    bool OnChannel1(const FRAMEMESSAGE*) override { return true; }
};

// Queues what the round shows after the rules layer's turn step: weak looks
// and deformed forms that ended, each changed unit's reaction and one voice
// item for the barks. A NaN start: after what is queued. Always true.
bool Battle_QueueResultItems(BATTLESYSTEM* battle, UNITSETWATCH* setWatch, UNITFLAGWATCH* flagWatch,
                             std::vector<VOICECANDIDATE>* candidates, ANIMEQUEUE* queue, double start);

// The rules layer's turn messages are done: the main control goes on.
bool Battle_MainControlResume();
