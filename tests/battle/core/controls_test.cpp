// The control stack of a battle without a field and of a loaded one: its
// operations and their failure lines, the time flags, command delivery, a
// control that replaces itself inside its own step, the hit-mark timers and
// the battle's keys.
#include "tests/battle/core/BattleHarness.h"

#include "engine/media/DIApplication.h"
#include "platform/dinput/script.h"

namespace {

using Harness::Unit;

// A control that counts its calls and can refuse commands or replace itself.
class ProbeControl : public CONTROLSYSTEM {
  public:
    ProbeControl(BATTLESYSTEM* battle, int32_t kind, std::vector<std::string>* log)
        : CONTROLSYSTEM(battle), kind(kind), log(log) {}
    ~ProbeControl() override { log->push_back("deleted " + std::to_string(kind)); }
    int32_t GetKind() const override { return kind; }
    const char* GetName() const override { return "PROBE"; }
    bool Begin(CONTROLSYSTEM* previous) override {
        log->push_back("begin " + std::to_string(kind));
        CONTROLSYSTEM::Begin(previous);
        return !refuseBegin;
    }
    void End(CONTROLSYSTEM* next) override {
        log->push_back("end " + std::to_string(kind));
        CONTROLSYSTEM::End(next);
    }
    bool OnCommand(const FRAMEMESSAGE*, const BTLCOMMAND& c) override {
        log->push_back("command " + std::to_string(c.kind));
        return c.kind != refuseKind;
    }
    bool OnCancel(const FRAMEMESSAGE*) override {
        log->push_back("cancel");
        return true;
    }
    bool OnChannel1(const FRAMEMESSAGE* message) override {
        ++steps;
        if (replaceInStep) {
            battle->SetControl(new ProbeControl(battle, 9, log), false);
            // Still here until the call returns.
            log->push_back("after replace " + std::to_string(steps));
            return true;
        }
        return CONTROLSYSTEM::OnChannel1(message);
    }

    int32_t kind;
    std::vector<std::string>* log;
    bool refuseBegin = false;
    int32_t refuseKind = -1;
    bool replaceInStep = false;
    int steps = 0;
};

class ControlsTest : public BattleHarness {
  protected:
    void SetUp() override {
        BattleHarness::SetUp();
        battle = Battle_Instance(BATTLE_INSTANCE_CREATE);
        ASSERT_NE(battle, nullptr);
        folders->ClearLog();
    }
    ProbeControl* Probe(int32_t kind) { return new ProbeControl(battle, kind, &log); }
    BATTLESYSTEM* battle = nullptr;
    std::vector<std::string> log;
};

TEST_F(ControlsTest, ABattleAlwaysHasAControlAndTheLastOneStays) {
    ASSERT_EQ(battle->ControlCount(), 1u);
    CONTROLSYSTEM* plain = battle->GetControl();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetKind(), CONTROLKIND_PLAIN);
    EXPECT_FALSE(battle->PopControl(nullptr));
    EXPECT_TRUE(battle->ShiftNextControl()) << "a plain control has no next phase";
    // Setting the current control again only refreshes the time flags.
    battle->freezeRequest = true;
    battle->timeFrozen = true;
    EXPECT_TRUE(battle->SetControl(plain, false));
    EXPECT_FALSE(battle->timeFrozen);
    EXPECT_TRUE(battle->freezeRequest);
}

TEST_F(ControlsTest, TimeStopsOnlyWhileAScriptCoversInputOrAction) {
    struct Case {
        int32_t below;
        bool frozen;
    };
    for (const Case& c : {Case{CONTROLKIND_OPENING, false}, Case{CONTROLKIND_MAIN, false},
                          Case{CONTROLKIND_INPUT, true}, Case{CONTROLKIND_ACTION, true}}) {
        ASSERT_TRUE(battle->SetControl(Probe(c.below), false));
        EXPECT_EQ(battle->freezeRequest, c.below >= CONTROLKIND_INPUT);
        EXPECT_FALSE(battle->timeFrozen);
        ASSERT_TRUE(battle->SetControlKind(CONTROLKIND_SCRIPT, true));
        EXPECT_EQ(battle->timeFrozen, c.frozen) << c.below;
        EXPECT_FALSE(battle->GetControl() == nullptr);
        // The covered control had no End and waits with its steps off.
        EXPECT_EQ(battle->ControlCount(), 2u);
        ASSERT_TRUE(battle->PopControl(nullptr));
        EXPECT_FALSE(battle->timeFrozen);
        EXPECT_TRUE(battle->GetControl()->IsGroupAOn());
    }
}

TEST_F(ControlsTest, EachStackFailureLogsItsLineAndEndsTheBattle) {
    ASSERT_TRUE(battle->SetControlKind(CONTROLKIND_SCRIPT, false));
    EXPECT_FALSE(battle->ShiftNextControl());
    EXPECT_EQ(LogLines("bMain::"),
              std::vector<std::string>{"bMain::BATTLESYSTEM::ShiftNextControl Error: Can't "
                                       "select new control. (prev control:SCRIPTCONTROL)"});
    EXPECT_TRUE(battle->endFlag);
    EXPECT_EQ(battle->result, -1);
    EXPECT_EQ(battle->ControlCount(), 0u);
    EXPECT_EQ(battle->GetControl(), nullptr);

    folders->ClearLog();
    EXPECT_FALSE(battle->SetControlKind(12, false));
    EXPECT_EQ(LogLines("bMain::"),
              std::vector<std::string>{"bMain::BATTLESYSTEM::SetControl Error: Can't set new "
                                       "control. (prev control:(none))"});

    folders->ClearLog();
    ASSERT_TRUE(battle->SetControl(Probe(0), false));
    ProbeControl* refusing = Probe(7);
    refusing->refuseBegin = true;
    log.clear();
    EXPECT_FALSE(battle->SetControl(refusing, false));
    EXPECT_EQ(LogLines("bMain::"),
              std::vector<std::string>{"bMain::BATTLESYSTEM::SetControl Error: Can't begin control PROBE."});
    battle->FreeRetiredControls();
    EXPECT_EQ(log, (std::vector<std::string>{"end 0", "begin 7", "deleted 0", "deleted 7"}));
    // The update of an ended battle leaves a bare control and ends it.
    EXPECT_EQ(Battle_Frame(Harness::kStep, nullptr), 0);
    EXPECT_EQ(B(), nullptr);
    EXPECT_EQ(Var(SCRIPT_VAR_RESULT), -1);
}

TEST_F(ControlsTest, CommandsAreDeliveredUntilAHandlerStopsTheQueue) {
    ProbeControl* probe = Probe(0);
    probe->refuseKind = BTLCOMMAND_DIRECTION;
    ASSERT_TRUE(battle->SetControl(probe, false));
    for (int32_t kind : {1, 7, 5, 3, 2})
        battle->panel.PushCommand(BTLCOMMAND{kind});
    log.clear();
    FRAMEMESSAGE message;
    EXPECT_FALSE(probe->RunCommands(&message));
    EXPECT_EQ(log, (std::vector<std::string>{"command 1", "cancel", "command 5", "command 3"}));
    BTLCOMMAND front;
    ASSERT_TRUE(battle->panel.PopCommand(&front, false));
    // The stopping event was used; a second delivery would repeat its effect
    // (a cancel taking back one listed unit after another).
    EXPECT_EQ(front.kind, BTLCOMMAND_OBJECT) << "only the events after the stopping one stay";
    probe->refuseKind = -1;
    EXPECT_TRUE(probe->RunCommands(&message));
    EXPECT_FALSE(battle->panel.HasCommands());
}

TEST_F(ControlsTest, AControlThatReplacesItselfInItsStepIsFreedAfterwards) {
    ProbeControl* probe = Probe(0);
    probe->replaceInStep = true;
    ASSERT_TRUE(battle->SetControl(probe, false));
    log.clear();
    FRAMEMESSAGE message;
    message.stepLength = Harness::kStep;
    message.timeRuns = message.logicActive = true;
    battle->Step(&message);
    // The new control joined the same step's walk.
    EXPECT_EQ(log, (std::vector<std::string>{"end 0", "begin 9", "after replace 1", "deleted 0"}));
    EXPECT_EQ(battle->GetControl()->GetKind(), 9);
    EXPECT_EQ(static_cast<ProbeControl*>(battle->GetControl())->steps, 1);
}

TEST_F(ControlsTest, HitMarksWaitTheirTurnPerTarget) {
    BTLOBJECT* target = reinterpret_cast<BTLOBJECT*>(&log);
    EXPECT_FALSE(battle->AddTimer(nullptr, ACTIONRESULTBASE{1, 5, 0}));
    ASSERT_TRUE(battle->AddTimer(target, ACTIONRESULTBASE{1, 5, 9}));
    ASSERT_TRUE(battle->AddTimer(target, ACTIONRESULTBASE{3, 5, 0}));
    EXPECT_GT(battle->timers[target].countdown, 0.0);
    EXPECT_LT(battle->timers[target].countdown, 1e-300) << "due at the next step";
    // No effect starts until the effects bridge lands: every item is dropped
    // at once, none delays the next.
    FRAMEMESSAGE message;
    message.stepLength = Harness::kStep;
    message.timeRuns = message.logicActive = true;
    battle->Step(&message);
    EXPECT_TRUE(battle->timers[target].items.empty());
    EXPECT_EQ(battle->timers[target].countdown, 0.0) << "waits for the next item";
}

TEST_F(ControlsTest, KeysAnswerForBothOfAPairAndPressesCountOnce) {
    Plat_DInputUseScripted();
    ASSERT_EQ(DI_Create(nullptr), DI_OK);
    HWND const window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x4321));
    ASSERT_EQ(DIApplication::SetKeyboardDevice(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    auto poll = [] { DIApplication::Poll(DI_ALL); };
    // A key already down at the first look counts only after it was up.
    Plat_DInputScriptKey(30, true);
    poll();
    EXPECT_FALSE(KeyPressed(30));
    Plat_DInputScriptKey(30, false);
    poll();
    EXPECT_FALSE(KeyPressed(30));
    Plat_DInputScriptKey(30, true);
    poll();
    EXPECT_TRUE(KeyPressed(30));
    EXPECT_FALSE(KeyPressed(30));
    // Right Ctrl answers for left Ctrl and the other way round.
    Plat_DInputScriptKey(157, true);
    poll();
    EXPECT_TRUE(KeyDown(29));
    EXPECT_TRUE(KeyDown(157));
    EXPECT_FALSE(KeyDown(28));
    // With the speed-up on, held Ctrl triples the time, capped by the sprites.
    battle->fastForward = true;
    const uint32_t before = battle->StepCount();
    GameMode = GAMEMODE_BATTLE;
    battle->Update(Harness::kStep, true, false, nullptr);
    battle->Update(Harness::kStep, true, false, nullptr);
    EXPECT_EQ(battle->StepCount() - before, 6u) << "three steps a frame";
    Plat_DInputScriptKey(157, false);
    DI_Destroy();
}

} // namespace
