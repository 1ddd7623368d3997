// Whole battles on the headless harness, from the script's battle command to
// the result the script goes on with: two computer sides that fight it out,
// and a party side whose orders the player gives with the keyboard through
// the battle panel and a command menu.
#include "tests/battle/core/DuelFixture.h"
#include "tests/battle/core/PlayerKeys.h"

#include <cstdlib>

#include "battle/core/Controls.h"
#include "battle/core/InputControl.h"
#include "battle/core/Sequence.h"
#include "engine/media/DIApplication.h"
#include "platform/dinput/script.h"
#include "platform/win32/input.h"

namespace {

class WholeBattleTest : public DuelFixture {};

// A command menu of three rows (Move, Attack, End) in place of the rules
// layer's: opened for a unit by the input control, moved with the up and
// down keys and decided with Enter, calling the input control's entries as
// the real menu does.
struct FakeMenu {
    enum : int32_t { MOVE, ATTACK, END };
    int32_t unit = 0; // the unit it is open for, 0 closed
    int32_t row = MOVE;
    std::vector<int32_t> opened; // units, in order
    const FakeSkill* attack = nullptr;

    static inline FakeMenu* active = nullptr;

    void Install(const FakeSkill* skill) {
        active = this;
        attack = skill;
        BattleSeam.BtlThinkOpenCommandMenu = [](int32_t number, int, int) {
            active->unit = number;
            active->row = MOVE;
            active->opened.push_back(number);
            return 1;
        };
        BattleSeam.BtlThinkReleaseCommand = [](int32_t number) {
            if (active->unit == number) active->unit = 0;
            return 1;
        };
    }
    // What the keys of this frame do to an open menu.
    void Step() {
        if (!unit) return;
        if (DIApplication::IsKeyTriggered(DIK_DOWN)) row = std::min(row + 1, static_cast<int32_t>(END));
        if (DIApplication::IsKeyTriggered(DIK_UP)) row = std::max(row - 1, static_cast<int32_t>(MOVE));
        if (!DIApplication::IsKeyTriggered(DIK_RETURN)) return;
        unit = 0; // the menu closes
        switch (row) {
        case MOVE:
            Battle_InputBack();
            break;
        case ATTACK:
            Battle_InputSelect(attack->command, attack->Get());
            break;
        default:
            Battle_InputCancel();
            Battle_InputCommit(1);
            break;
        }
    }
};

// Ann is the player's; the keyboard and mouse are the scripted devices.
class PlayedBattleTest : public DuelFixture {
  protected:
    void SetUp() override {
        DuelFixture::SetUp();
        ASSERT_TRUE(PlayerKeys::OpenScriptedDevices());
    }
    void TearDown() override {
        FakeMenu::active = nullptr;
        PlayerKeys::CloseScriptedDevices();
        DuelFixture::TearDown();
    }

    // One frame of the program: the devices polled, the menu, then the tick.
    void PlayFrame() {
        DIApplication::Poll(DI_ALL);
        menu.Step();
        PlayedFrame();
    }
    void Tap(int dik) { keys.Tap(dik); }
    template <class Condition> bool PlayUntil(Condition done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            PlayFrame();
        }
        return done();
    }
    static INPUTCONTROL* Input() {
        return Kind() == CONTROLKIND_INPUT ? static_cast<INPUTCONTROL*>(B()->GetControl()) : nullptr;
    }
    bool ArrowsTo(const GRIDPOINT& cell) { return keys.ArrowsTo(cell); }

    FakeMenu menu;
    PlayerKeys keys{[this] { PlayFrame(); }};
};

TEST_F(WholeBattleTest, TwoComputerSidesFightUntilOneIsGone) {
    struct Case {
        const char* name;
        float annHp, annPower, orcHp, orcPower;
        int32_t result; // what variable 12 holds when the loser's end script runs
        size_t strikes; // Ann and the Orc by turns, Ann first
        bool annStands;
    };
    // Ann comes first in the turn list (the lower race): in the first case
    // she fells the Orc in the third round before it strikes again; in the
    // second the Orc outlasts her.
    const Case cases[] = {
        {"the party wins", 30, 10, 25, 8, 1, 5, true},
        {"the enemy wins", 15, 4, 40, 6, 2, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rules = DuelRules{};
        ScriptMachine.SetVar(42, -1);
        ASSERT_TRUE(StartDuel(c.annHp, c.annPower, c.orcHp, c.orcPower));
        const int32_t annNumber = ann->GetUnitNumber(), orcNumber = orc->GetUnitNumber();
        // Both sides are the computer's.
        ann->controlMode = 2;
        orc->controlMode = 2;
        int inputFrames = 0;
        const bool ended = FramesUntil(
            [&] {
                inputFrames += Kind() == CONTROLKIND_INPUT;
                return B() == nullptr;
            },
            3000);
        ASSERT_TRUE(ended) << "rounds " << rules.rounds << " strikes " << rules.strikes.size();
        Frame(); // the starting script goes on with the result
        EXPECT_EQ(inputFrames, 0) << "no side waited for the player";
        EXPECT_EQ(Var(42), c.result) << "the loser's end script ran";
        EXPECT_EQ(Var(SCRIPT_VAR_RESULT), c.result);
        EXPECT_EQ(Var(40), c.result);
        EXPECT_EQ(rules.rounds, 3) << "a turn step after each round's actions";
        ASSERT_EQ(rules.strikes.size(), c.strikes);
        for (size_t i = 0; i < rules.strikes.size(); ++i) {
            const bool annStrikes = i % 2 == 0;
            EXPECT_EQ(rules.strikes[i],
                      std::make_pair(annStrikes ? annNumber : orcNumber, annStrikes ? orcNumber : annNumber))
                << i;
        }
        EXPECT_EQ(rules.hp[annNumber] > 0, c.annStands);
        EXPECT_EQ(rules.hp[orcNumber] > 0, !c.annStands);
    }
}

// A computer unit whose plan only walks, or holds nothing at all, has still
// had its turn: the sequence is built and the rules layer pays for it. Were
// the plan dropped, the Orc would stay first in the turn list and the battle
// would ask it again for ever.
TEST_F(WholeBattleTest, AComputerTurnWithoutAStrikeIsStillSpent) {
    struct Case {
        const char* name;
        bool walks;
    };
    static bool walks = false;
    static int32_t striker = 0;
    static std::vector<int32_t> spent;
    for (const Case c : {Case{"a plan that only walks", true}, Case{"a plan that holds nothing", false}}) {
        SCOPED_TRACE(c.name);
        rules = DuelRules{};
        walks = c.walks;
        spent.clear();
        ScriptMachine.SetVar(42, -1);
        ASSERT_TRUE(StartDuel(30, 10, 25, 8));
        ann->controlMode = 2;
        orc->controlMode = 2;
        const int32_t annNumber = ann->GetUnitNumber(), orcNumber = orc->GetUnitNumber();
        striker = annNumber;
        // Ann strikes; the Orc's plan has no action.
        BattleSeam.BtlThinkDecideCommand = [](std::vector<UNITCTRL*>* plans) {
            UNITCTRL* plan = plans->front();
            BTLUNIT* unit = Battle_Get()->FindUnit(plan->unitNumber);
            if (plan->unitNumber == striker) {
                DuelRules::active->Order(plan, DuelRules::NearestFoe(unit));
            } else if (walks) {
                plan->route.moveSet = 1;
                plan->route.cells = {unit->GetCell(), GRIDPOINT{3, 4, 0}};
            }
            return 1;
        };
        // Paying a turn without a strike costs a unit one charge.
        BattleSeam.BtlThinkSpendTurn = [](TURNRECORD* turn) {
            spent.push_back(turn->unitNumber);
            if (!turn->command->action.actions.empty()) return 0;
            auto* unit = static_cast<Fixture::FakeUnit*>(Battle_Get()->FindUnit(turn->unitNumber));
            auto& charge = unit->words[UNITINFO_CHARGE];
            charge = std::bit_cast<uint32_t>(std::bit_cast<float>(charge) - 1.0f);
            return 1;
        };
        ASSERT_TRUE(PlayToTheEnd(1200)) << "turns spent " << spent.size();
        EXPECT_EQ(Var(42), 1);
        EXPECT_EQ(rules.strikes, (std::vector<std::pair<int32_t, int32_t>>(3, {annNumber, orcNumber})));
        EXPECT_EQ(spent, (std::vector<int32_t>{annNumber, orcNumber, annNumber, orcNumber, annNumber}));
    }
}

TEST_F(PlayedBattleTest, ThePlayersSideOrdersThroughThePanelAndTheMenuUntilTheEnemyFalls) {
    ASSERT_TRUE(StartDuel(30, 10, 25, 8));
    const int32_t annNumber = ann->GetUnitNumber(), orcNumber = orc->GetUnitNumber();
    orc->controlMode = 2;
    menu.Install(&rules.skill);
    // Every board cell is in each range; the target of a strike is the unit there.
    BattleSeam.BtlThinkGetCellInfo = [](int, int32_t, int32_t, int32_t, const UNITCTRL*, int, DWORD*) {
        return 1;
    };
    BattleSeam.BtlThinkCanTarget = [](int, int32_t, int32_t) { return true; };
    BattleSeam.BtlThinkIsCellFlagged = [](int, int32_t, int32_t, int32_t, int32_t other) {
        return other != 0;
    };
    BattleSeam.BtlThinkAimCells = [](std::vector<GRIDPOINT>* out, int32_t, const SkillData*, int32_t x,
                                     int32_t z, const std::vector<GRIDPOINT>*) {
        out->push_back({x, z, 0});
        return true;
    };

    int playerRounds = 0;
    for (int round = 0; round < 6 && B(); ++round) {
        // The computer's round plays by itself until the player is asked or
        // the battle is over.
        ASSERT_TRUE(
            PlayUntil([] { return !B() || (Input() && Input()->inputState == INPUT_CHOOSE_UNIT); }, 1200));
        if (!B()) break;
        ++playerRounds;
        // The cursor starts on the first unit of the turn list: Ann.
        ASSERT_EQ(B()->cursor.GetCell().x, ann->GetCell().x);
        Tap(DIK_RETURN);
        ASSERT_EQ(menu.unit, annNumber) << "Enter on Ann opens her menu";
        ASSERT_EQ(Input()->inputState, INPUT_MENU);
        Tap(DIK_DOWN);
        Tap(DIK_RETURN); // Attack
        ASSERT_EQ(Input()->inputState, INPUT_CHOOSE_TARGET);
        // The first time Tab walks the turn list to the Orc; later the arrows
        // walk the cursor there.
        if (playerRounds == 1)
            Tap(DIK_TAB);
        else
            ASSERT_TRUE(ArrowsTo(orc->GetCell()));
        ASSERT_EQ(B()->cursor.GetCell().x, orc->GetCell().x);
        Tap(DIK_RETURN);
        ASSERT_EQ(Input()->inputState, INPUT_MENU) << "the strike is planned and the menu is back";
        ASSERT_EQ(Input()->current->action.actions.size(), 1u);
        Tap(DIK_DOWN);
        Tap(DIK_DOWN);
        Tap(DIK_RETURN); // End: the order is listed and committed
        ASSERT_NE(Kind(), CONTROLKIND_INPUT);
    }
    ASSERT_EQ(B(), nullptr) << "rounds " << rules.rounds;
    Frame();
    EXPECT_EQ(Var(42), 1);
    EXPECT_EQ(Var(SCRIPT_VAR_RESULT), 1);
    EXPECT_EQ(Var(40), 1);
    // Ann, then the Orc, in turns; her third strike fells it.
    EXPECT_EQ(playerRounds, 3);
    EXPECT_EQ(rules.strikes, (std::vector<std::pair<int32_t, int32_t>>{{annNumber, orcNumber},
                                                                       {orcNumber, annNumber},
                                                                       {annNumber, orcNumber},
                                                                       {orcNumber, annNumber},
                                                                       {annNumber, orcNumber}}));
    EXPECT_EQ(menu.opened, std::vector<int32_t>(6, annNumber));
    EXPECT_GE(rules.decisions, 2) << "the Orc's rounds were the computer's";
}

} // namespace
