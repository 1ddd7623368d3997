// A battle from the script's battle command to its result on the headless
// harness: the opening, the round, the result in variable 12, wiped-out
// sides with their end scripts, a second battle command, and every loading
// failure against its log line.
#include "tests/battle/core/BattleHarness.h"

#include <filesystem>
#include <functional>
#include <limits>

#include "battle/core/BattleLoad.h"
#include "battle/core/InputControl.h"

namespace {

using Harness::Unit;

constexpr const char* kLoadError = "bMain::BATTLESYSTEM::Initialize Error: ";

class BattleTest : public BattleHarness {};

TEST_F(BattleTest, OpeningGivesWayToTheRoundAfterThreeTenthsOfIdleTime) {
    WriteUnits({Unit(3, "Ann", 1, 1), Unit(4, "Orc", 5, 5, UNITFLAG_ENEMY)});
    // The opening script of the field runs first; the opening waits for it.
    ASSERT_TRUE(StartFromScript(".label Open001\nset 41, 1\nend\n"));
    EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE);
    EXPECT_EQ(Kind(), CONTROLKIND_OPENING);
    Frame(); // the opening script runs and gives the game back
    EXPECT_EQ(Var(41), 1);
    ASSERT_EQ(GameMode, GAMEMODE_BATTLE);
    int steps = 0;
    while (Kind() == CONTROLKIND_OPENING && steps < 60) {
        Frame();
        ++steps;
    }
    // 0.3 s of idle steps; the round then runs to the player's input.
    EXPECT_GE(steps, 18);
    EXPECT_LE(steps, 20);
    ASSERT_EQ(Kind(), CONTROLKIND_INPUT);
    EXPECT_EQ(B()->GetControl()->previousKind, CONTROLKIND_MAIN);
    // Loading put the pieces on the board and the camera at the field's start.
    Fixture::FakeUnit* ann = UnitNamed("Ann");
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(ann->GetCell().x, 1);
    EXPECT_EQ(ann->states.front(), 3);
    EXPECT_NEAR(B()->camera.distance.GetCurrent(), 60.0f, 1e-4f);
    EXPECT_EQ(B()->scriptCalls.defaultPath, ScriptPath("main"));
}

TEST_F(BattleTest, BusyFramesRestartTheOpeningsWait) {
    WriteUnits({Unit(3, "Ann", 1, 1)});
    ASSERT_TRUE(StartFromScript());
    ASSERT_EQ(GameMode, GAMEMODE_BATTLE);
    for (int i = 0; i < 15; ++i)
        Frame();
    // A scene drawing the battle: logic stands still and the wait begins again.
    Battle_SceneFrame(Harness::kStep, nullptr);
    for (int i = 0; i < 15; ++i)
        Frame();
    EXPECT_EQ(Kind(), CONTROLKIND_OPENING);
    EXPECT_TRUE(FramesUntil([] { return Kind() != CONTROLKIND_OPENING; }, 10));
}

TEST_F(BattleTest, VariableTwelveEndsTheBattleOnlyInBattleMode) {
    WriteUnits({Unit(3, "Ann", 1, 1)});
    ASSERT_TRUE(StartFromScript());
    struct Case {
        int32_t value;
        bool scene;
        bool ends;
    };
    for (const Case& c : {Case{0, false, false}, Case{3, false, false}, Case{0, true, false},
                          Case{3, true, false}, Case{7, true, false}}) {
        ScriptMachine.SetVar(SCRIPT_VAR_BATTLE_CONTROL, c.value);
        const int goesOn =
            c.scene ? Battle_SceneFrame(Harness::kStep, nullptr) : Battle_Frame(Harness::kStep, nullptr);
        EXPECT_EQ(goesOn, 1) << c.value << " scene " << c.scene;
        ASSERT_NE(B(), nullptr);
        EXPECT_EQ(B()->openingMayEnd, c.value == 3) << c.value;
        B()->openingMayEnd = false;
    }
    // In battle mode any other value ends it with that result.
    ScriptMachine.SetVar(SCRIPT_VAR_BATTLE_CONTROL, 7);
    EXPECT_EQ(Battle_Frame(Harness::kStep, nullptr), 0);
    EXPECT_EQ(B(), nullptr);
    EXPECT_EQ(Var(SCRIPT_VAR_RESULT), 7);
    // The script that started the battle goes on with the result.
    EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE);
    Frame();
    EXPECT_EQ(Var(40), 7);
}

TEST_F(BattleTest, ATypedWordWipesTheEnemySideAndItsEndScriptWinsTheBattle) {
    WriteUnits(
        {Unit(3, "Ann", 1, 1), Unit(4, "Orc", 5, 5, UNITFLAG_ENEMY), Unit(4, "Imp", 6, 5, UNITFLAG_ENEMY)});
    ASSERT_TRUE(StartFromScript(".label LostEnemy001\nset 42, var 12\nend\n"));
    ASSERT_TRUE(FramesUntil([] { return Kind() == CONTROLKIND_INPUT; }));
    Fixture::FakeUnit* orc = UnitNamed("Orc");
    ASSERT_NE(orc, nullptr);

    for (char c : std::string("WombatGrindleaf"))
        Keys_AppendTyped(c);
    // The step that sees the word makes a new main control; its first step
    // wipes the side out.
    Frame();
    EXPECT_EQ(B()->debugWords.bits, 0x4);
    EXPECT_EQ(Kind(), CONTROLKIND_MAIN);
    Frame();
    ASSERT_EQ(Kind(), CONTROLKIND_ACTION);
    EXPECT_TRUE(orc->IsRemoving());
    // The defeat items play for a second; then the side's end script starts.
    EXPECT_TRUE(FramesUntil([] { return GameMode == GAMEMODE_ADVENTURE; }, 120));
    EXPECT_EQ(orc->states, (std::vector<int32_t>{3, 7, 9}));
    EXPECT_EQ(orc->GetCell().x, -2) << "taken off the board";
    EXPECT_EQ(UnitNamed("Orc"), nullptr);
    EXPECT_EQ(Var(SCRIPT_VAR_BATTLE_CONTROL), 1);
    // The end script runs, reading the side's value, and the battle ends with it.
    Frame();
    EXPECT_EQ(Var(42), 1);
    EXPECT_TRUE(FramesUntil([] { return B() == nullptr; }, 5));
    EXPECT_EQ(Var(SCRIPT_VAR_RESULT), 1);
    Frame();
    EXPECT_EQ(Var(40), 1);
}

TEST_F(BattleTest, TheRulesTurnStepDownsThePartyAndTheBattleIsLost) {
    WriteUnits({Unit(3, "Ann", 1, 1), Unit(3, "Bo", 2, 1), Unit(4, "Orc", 5, 5, UNITFLAG_ENEMY)});
    static int turns;
    turns = 0;
    BattleSeam.BtlThinkAdvanceTurn = [](int count) {
        ++turns;
        EXPECT_EQ(count, 1) << "the input control passed one turn";
        for (BTLUNIT* u : B()->GetUnits())
            if (u->IsParty()) static_cast<Fixture::FakeUnit*>(u)->alive = false;
        return 0;
    };
    // No end script in the battle's own file: the fallback file has it.
    WriteScript("battle", ".label LostParty\nend\n");
    ASSERT_TRUE(StartFromScript());
    // The player passes the turn without orders (the rules layer's menu commits).
    EXPECT_TRUE(FramesUntil(
        [] {
            if (Kind() == CONTROLKIND_INPUT) Battle_InputCommit(1);
            return B() == nullptr;
        },
        400));
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(Var(SCRIPT_VAR_RESULT), 2);
    EXPECT_EQ(Fixture::FakeRules::deletions, 3) << "every piece deleted";
}

TEST_F(BattleTest, ANamedUnitThatFallsStartsItsDeathScript) {
    WriteUnits(
        {Unit(3, "Ann", 1, 1), Unit(4, "Orc", 5, 5, UNITFLAG_ENEMY), Unit(4, "*", 6, 5, UNITFLAG_ENEMY)});
    BattleSeam.BtlThinkAdvanceTurn = [](int) {
        for (BTLUNIT* u : B()->GetUnits())
            if (u->IsEnemy() && Battle::FieldText(u->GetFieldInfo().name) == "Orc")
                static_cast<Fixture::FakeUnit*>(u)->alive = false;
        return 0;
    };
    ASSERT_TRUE(StartFromScript(".label BtlDead001_Orc\nset 43, var 22\nset 44, var 23\nend\n"));
    EXPECT_TRUE(FramesUntil(
        [] {
            if (Kind() == CONTROLKIND_INPUT) Battle_InputCommit(1);
            return Var(44) == 1;
        },
        400));
    EXPECT_NE(Var(43), 0) << "the victim's unit number";
    ASSERT_NE(B(), nullptr) << "an enemy is left";
}

TEST_F(BattleTest, ASecondBattleCommandTearsTheFirstDownInOrder) {
    WriteUnits({Unit(3, "Ann", 1, 1), Unit(1500, "crate", 2, 2)});
    static std::vector<std::string>* calls;
    calls = &Fixture::FakeEffects::calls;
    BattleSeam.BtlThinkTerminate = [](int flag) {
        calls->push_back("BtlThinkTerminate " + std::to_string(flag) + " deleted " +
                         std::to_string(Fixture::FakeRules::deletions));
    };
    BattleSeam.BtlThinkInitialize = [](int field) {
        calls->push_back("BtlThinkInitialize " + std::to_string(field));
        return 1;
    };
    GameMode = GAMEMODE_ADVENTURE;
    ASSERT_EQ(Battle_Begin(1, 1, 1), 1);
    BATTLESYSTEM* first = B();
    EXPECT_EQ(GameMode, GAMEMODE_BATTLE);
    calls->clear();
    ASSERT_EQ(Battle_Begin(1, 0, 1), 1);
    EXPECT_NE(B(), nullptr);
    (void)first;
    EXPECT_EQ(*calls,
              (std::vector<std::string>{"BtlThinkTerminate 1 deleted 0", "Weather_Stop", "Effect_ClearAll",
                                        "BtlThinkTerminate 0 deleted 2", "BtlThinkInitialize 1",
                                        "Effect_ResetForBattle", "Effect_LoadBattleTextures"}));
    EXPECT_FALSE(B()->voiceFlags[0]);
    EXPECT_EQ(GameMode, GAMEMODE_BATTLE);
    Battle_End(4);
    EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE) << "the mode before the first battle";
    EXPECT_EQ(Var(SCRIPT_VAR_RESULT), 4);
}

// BtText without its event labels (emptied, or the table cut short before
// them): the events run no script, where an empty label would run the
// default script from its start, whose battle command started the battle
// again inside its own opening, for ever. One line says so at loading.
TEST_F(BattleTest, WithoutEventLabelsTheBattlePlaysWithoutEventScripts) {
    // The event script (BtText 15) is then the script that started the
    // battle, as it is when that entry is empty.
    std::vector<std::string> emptied = Harness::Texts();
    for (int entry = 15; entry <= 20; ++entry)
        emptied[static_cast<size_t>(entry)].clear();
    std::vector<std::string> cut = Harness::Texts();
    cut.resize(15);
    const std::string line = "bMain::BATTLESYSTEM::Initialize Warning: BtText has no event label at 16 17 18 "
                             "19 20: those events run no script.";
    const struct {
        const char* what;
        std::vector<std::string> texts;
    } cases[] = {{"emptied", emptied}, {"cut short", cut}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteTables(c.texts);
        WriteUnits({Unit(3, "Ann", 1, 1), Unit(4, "Orc", 5, 5, UNITFLAG_ENEMY)});
        folders->ClearLog();
        ASSERT_TRUE(StartFromScript());
        BATTLESYSTEM* battle = B();
        ASSERT_TRUE(FramesUntil([] { return Kind() == CONTROLKIND_INPUT; }, 120));
        EXPECT_EQ(B(), battle) << "no second battle";
        EXPECT_LE(Adventure_ModeStack().size(), 2u);
        // The enemy side falls: no end script, the battle is won all the same.
        for (char ch : std::string("WombatGrindleaf"))
            Keys_AppendTyped(ch);
        EXPECT_TRUE(FramesUntil([] { return B() == nullptr; }, 240));
        EXPECT_EQ(Var(SCRIPT_VAR_RESULT), 1);
        Frame();
        EXPECT_EQ(Var(40), 1) << "the script that started the battle goes on";
        EXPECT_EQ(LogLines("bMain::"), std::vector<std::string>{line});
        ScriptMachine.Clear();
        GameMode = GAMEMODE_NONE;
        Adventure_ModeStack().clear();
        WriteGlobals();
    }
}

// A side's end script reads where the camera is heading (variables 13-18);
// a script may have sent it anywhere (the look-at of system procedure 340),
// and values beyond the integer range keep to its ends.
TEST_F(BattleTest, TheEndScriptReadsAFarCameraKeptToTheIntegerRange) {
    WriteUnits({Unit(3, "Ann", 1, 1), Unit(4, "Orc", 5, 5, UNITFLAG_ENEMY)});
    ASSERT_TRUE(StartFromScript(".label LostEnemy001\nset 42, var 13\nset 43, var 14\nset 44, var 15\n"
                                "set 45, var 18\nend\n"));
    ASSERT_TRUE(FramesUntil([] { return Kind() == CONTROLKIND_INPUT; }));
    B()->camera.lookAt.Jump(D3DXVECTOR3(1e30f, -3.37e36f, std::numeric_limits<float>::quiet_NaN()));
    B()->camera.distance.Jump(std::numeric_limits<float>::infinity());
    for (char c : std::string("WombatGrindleaf"))
        Keys_AppendTyped(c);
    ASSERT_TRUE(FramesUntil([] { return GameMode == GAMEMODE_ADVENTURE; }, 180));
    Frame();
    EXPECT_EQ(Var(42), INT32_MAX);
    EXPECT_EQ(Var(43), INT32_MIN);
    EXPECT_EQ(Var(44), 0);
    EXPECT_EQ(Var(45), INT32_MAX);
}

// An opening script that gives the battle command (a label that runs on
// into its scene's battle) is refused: the battle it belongs to goes on.
TEST_F(BattleTest, NoBattleStartsWhileOneIsOpening) {
    WriteUnits({Unit(3, "Ann", 1, 1), Unit(4, "Orc", 5, 5, UNITFLAG_ENEMY)});
    ASSERT_TRUE(StartFromScript(".label Open001\nsys 310, 1, 1, 1\nset 41, var 9\nend\n"));
    BATTLESYSTEM* battle = B();
    EXPECT_EQ(Kind(), CONTROLKIND_OPENING);
    Frame(); // the opening script
    EXPECT_EQ(Var(41), -1);
    EXPECT_EQ(B(), battle);
    EXPECT_EQ(LogLines("bMain::"),
              std::vector<std::string>{"bMain::Battle_Begin Error: a battle is opening. Field:1"});
    ASSERT_TRUE(FramesUntil([] { return Kind() == CONTROLKIND_INPUT; }, 60));
    EXPECT_EQ(B(), battle);
    EXPECT_EQ(Var(SCRIPT_VAR_BATTLE_CONTROL), 0);
}

TEST_F(BattleTest, LoadingLightsAFieldWithoutLightAndKeepsALitOnesLight) {
    WriteUnits({Unit(3, "Ann", 1, 1)});
    GameMode = GAMEMODE_ADVENTURE;
    ASSERT_EQ(Battle_Begin(1, 1, 1), 1);
    EXPECT_EQ(B()->fieldEnv.Lighting, 1);
    EXPECT_EQ(B()->fieldEnv.Ambient, 0xFF404040u);
    const D3DVECTOR d = B()->fieldEnv.Light.Direction;
    EXPECT_NEAR(d.x, std::cos(-40 * M_PI / 180) * std::cos(120 * M_PI / 180), 1e-5);
    EXPECT_NEAR(d.y, std::sin(-40 * M_PI / 180), 1e-5);
    EXPECT_EQ(B()->envCopy.Ambient, 0xFF404040u);

    WriteField("@light 255 128 0 10 20\n@light_ambient 1 2 3\n");
    ASSERT_EQ(Battle_Begin(1, 1, 1), 1);
    EXPECT_NE(B()->fieldEnv.Ambient, 0xFF404040u);
    EXPECT_NEAR(B()->fieldEnv.Light.Diffuse.r, 1.0f, 1e-6f);
}

TEST_F(BattleTest, EveryLoadingFailureLogsItsCauseAndReturnsMinusOne) {
    const std::string map = Path("mesh\\map\\");
    auto texts = [](const char* entry0) {
        std::vector<std::string> t = Harness::Texts();
        t[0] = entry0;
        return t;
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {"format reading a text", [&] { WriteTables(texts("fi%s.dat")); },
         "Field info cannot be loaded. (fi%s.dat) Field:1 FieldInfo: MapName:"},
        {"two conversions", [&] { WriteTables(texts("fi%d%d.dat")); },
         "Field info cannot be loaded. (fi%d%d.dat) Field:1 FieldInfo: MapName:"},
        {"no file", [] {}, "Field info cannot be loaded. (fi001.dat) Field:1 FieldInfo:fi001.dat MapName:"},
        {"no header", [&] { WriteFieldInfo({Unit(3, "Ann", 1, 1)}); },
         "A field header does not exist. (fi001.dat) Field:1 FieldInfo:fi001.dat MapName:"},
        {"header last",
         [&] {
             WriteFieldInfo({Unit(3, "before", 1, 1), Fixture::FieldRecord(-1, 0, "board01")});
         },
         "There is no unit info into field info. (fi001.dat) Field:1 FieldInfo:fi001.dat MapName:"},
        {"no board data",
         [&] {
             WriteUnits({Unit(3, "Ann", 1, 1)});
             std::filesystem::remove(Path("mesh/bmd/board01.bmd"));
         },
         "Board data cannot be loaded. Field:1 FieldInfo:fi001.dat MapName:board01"},
        {"board without cells",
         [&] {
             WriteUnits({Unit(3, "Ann", 1, 1)});
             Fixture::BoardFile board = Harness::Board();
             board.width = board.height = 0;
             board.cells.clear();
             WriteField("", true, true, board);
         },
         "Board data invalid. Field:1 FieldInfo:fi001.dat MapName:board01"},
        {"no map record",
         [&] {
             WriteFieldInfo({Fixture::FieldRecord(-1, 0, "board02"), Unit(3, "Ann", 1, 1)});
             const std::vector<BYTE> image = Fixture::BoardImage(Harness::Board());
             folders->Put("mesh/bmd/board02.bmd", image);
         },
         "Map info cannot be loaded. (board02) Field:1 FieldInfo:fi001.dat MapName:board02"},
        {"no field model",
         [&] {
             WriteUnits({Unit(3, "Ann", 1, 1)});
             std::filesystem::remove(Path("mesh/map/field01.x"));
         },
         "A field map cannot be loaded. (" + map + "field01.x) Field:1 FieldInfo:fi001.dat MapName:board01"},
        {"model name leaving the folders",
         [&] {
             WriteUnits({Unit(3, "Ann", 1, 1)});
             Fixture::BoardFile board = Harness::Board();
             board.fieldModel = "..\\..\\field01.x";
             WriteField("", true, true, board);
         },
         "A field map cannot be loaded. () Field:1 FieldInfo:fi001.dat MapName:board01"},
        {"no collision and no board mesh",
         [&] {
             WriteUnits({Unit(3, "Ann", 1, 1)});
             WriteField("", false, false);
             std::filesystem::remove(Path("mesh/map/field01sha.x"));
             std::filesystem::remove(Path("mesh/map/field01_board.x"));
         },
         "Collision cannot be loaded. (" + map + "field01sha.x) Field:1 FieldInfo:fi001.dat MapName:board01"},
        {"broken board mesh",
         [&] {
             WriteUnits({Unit(3, "Ann", 1, 1)});
             folders->Put("mesh/map/field01_board.x", "xof 0303txt 0032\nMesh broken {");
         },
         "Board mesh cannot be loaded. (" + map +
             "field01_board.x) Field:1 FieldInfo:fi001.dat MapName:board01"},
        {"no rules layer",
         [&] {
             WriteUnits({Unit(3, "Ann", 1, 1)});
             BattleSeam.BtlThinkInitialize = [](int) { return 0; };
         },
         "Can't Initialize think. Field:1 FieldInfo:fi001.dat MapName:board01"},
        {"id out of range",
         [&] {
             WriteUnits({Unit(3, "Ann", 1, 1), Fixture::FieldRecord(2000, 0, "x")});
         },
         " out range race ID. Race:2000 Field:1 FieldInfo:fi001.dat MapName:board01"},
        {"unit factory", [&] { WriteUnits({Unit(-3, "Ann", 1, 1)}); },
         " Race info is not found. Race:-3 Field:1 FieldInfo:fi001.dat MapName:board01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTables();
        WriteField();
        std::filesystem::remove(Path("data/fi001.dat"));
        Fixture::FakeRules::Install(nullptr, nullptr);
        c.arrange();
        folders->ClearLog();
        GameMode = GAMEMODE_ADVENTURE;
        ScriptMachine.SetVar(SCRIPT_VAR_RESULT, 5);
        EXPECT_EQ(Battle_Begin(1, 1, 1), 0);
        EXPECT_EQ(B(), nullptr);
        EXPECT_EQ(Var(SCRIPT_VAR_RESULT), -1);
        EXPECT_EQ(GameMode, GAMEMODE_ADVENTURE);
        EXPECT_EQ(LogLines(kLoadError), std::vector<std::string>{kLoadError + c.cause});
    }
}

TEST(FieldInfoName, TheFormatMayHoldOneIntegerConversion) {
    struct Case {
        const char* format;
        bool ok;
        const char* name;
    };
    for (const Case& c :
         {Case{"fi%03d.dat", true, "fi007.dat"}, Case{"%-5i|", true, "7    |"},
          Case{"100%% %x", true, "100% 7"}, Case{"plain", true, "plain"}, Case{"%s", false, ""},
          Case{"%d%d", false, ""}, Case{"%.3d", false, ""}, Case{"%ld", false, ""}, Case{"%n", false, ""},
          Case{"%", false, ""}, Case{"%*d", false, ""}, Case{"%1023d", true, nullptr},
          Case{"%1024d", false, ""}, Case{"%----888888888o", false, ""}}) {
        std::string name;
        EXPECT_EQ(Battle_FieldInfoFileName(c.format, 7, &name), c.ok) << c.format;
        if (c.ok && c.name) {
            EXPECT_EQ(name, c.name) << c.format;
        }
    }
}

TEST_F(BattleTest, AMissingBoardMeshFallsBackToTheCollisionFile) {
    WriteUnits({Unit(3, "Ann", 1, 1)});
    std::filesystem::remove(Path("mesh/map/field01_board.x"));
    GameMode = GAMEMODE_ADVENTURE;
    ASSERT_EQ(Battle_Begin(1, 1, 1), 1);
    EXPECT_NE(B()->boardMesh, nullptr);
    EXPECT_EQ(B()->mapBounds.columns, 10);
    EXPECT_EQ(B()->mapBounds.rows, 8);
    EXPECT_EQ(B()->GetMapInfo(), Battle_FindMap("board01"));
    // A second call on a loaded battle changes nothing and logs nothing.
    folders->ClearLog();
    EXPECT_FALSE(B()->Initialize(1, 1, 1));
    EXPECT_TRUE(LogLines("bMain::").empty());
}

} // namespace
