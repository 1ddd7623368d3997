// A headless battle: the recording null device, a program folder with the
// battle tables, a 10 x 8 fixture field (board data with terrain values, a
// text .x field model with its environment text, a collision mesh and a
// board mesh), a field-information file, event scripts from the assembler,
// the fake rules layer, the fake clock, a seeded generator and the offline
// sound backend. A small frame loop stands in for the frame tick: it runs the
// script machine while a script has the game (mode 1) and the battle while it
// has it (mode 3).
#pragma once

#include "tests/engine/D3DFixture.h"

#include <cmath>
#include <string>
#include <vector>

#include "battle/core/Battle.h"
#include "battle/core/BattleSeams.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Controls.h"
#include "engine/app/App.h"
#include "engine/app/Cursor.h"
#include "engine/core/Random.h"
#include "engine/media/DirectSound.h"
#include "field/Collision.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/clock.h"
#include "script/AdventureScene.h"
#include "script/AdventureState.h"
#include "script/CScript.h"
#include "script/ScriptSeams.h"
#include "tests/fixtures/BattleFakes.h"
#include "tests/fixtures/BattleTables.h"
#include "tests/fixtures/BoardWriter.h"
#include "tests/fixtures/FieldMeshes.h"
#include "tests/fixtures/FieldModelScene.h"
#include "tests/fixtures/KdbWriter.h"
#include "tests/fixtures/ScriptFiles.h"

namespace Harness {

constexpr double kStep = 1.0 / 60.0;
constexpr int32_t kField = 1;

// BtText entries the battle reads.
inline std::vector<std::string> Texts() {
    std::vector<std::string> t(21);
    t[0] = "fi%03d.dat";
    t[12] = "bttex01";
    t[15] = "battle";
    t[16] = "Open";
    t[17] = "LostParty";
    t[18] = "LostNeutral";
    t[19] = "LostBoss";
    t[20] = "LostEnemy";
    return t;
}

// A unit record: rules flags in value 0, its cell in values 3 and 4.
inline Battle::FieldInfo Unit(int32_t race, const char* name, int32_t x, int32_t z,
                              uint32_t flags = UNITFLAG_PARTY) {
    return Fixture::FieldRecord(race, 0, name, {static_cast<int32_t>(flags), 0, 0, x, z});
}

inline Fixture::BoardFile Board() {
    Fixture::BoardFile f = Fixture::SmallBoard(10, 8);
    f.fieldModel = "field01.x";
    f.boardMesh = "field01_board.x";
    f.originColumn = 5;
    f.originRow = 4;
    return f;
}

} // namespace Harness

class BattleHarness : public D3DFixture {
  protected:
    void SetUp() override {
        D3DFixture::SetUp();
        Plat_UseFakeClock(true);
        Rand_SeedFixed(1234);
        Plat_DsoundUseOfflineBackend();
        GameMode = GAMEMODE_NONE;
        Adventure_ModeStack().clear();
        ScriptMachine.Clear();
        BattleSeam_Reset();
        Fixture::FakeRules::Install(nullptr, nullptr);
        Fixture::FakeEffects::Install();
        // The program's wiring of the script's battle calls.
        ScriptBattle.Begin = Battle_Begin;
        ScriptBattle.SceneFrame = Battle_SceneFrame;
        ScriptBattle.End = Battle_End;
        TypedKeys_Match(nullptr);
        WriteTables();
        WriteField();
        WriteGlobals();
    }
    void TearDown() override {
        Battle_Instance(BATTLE_INSTANCE_DELETE);
        ScriptMachine.Clear();
        Adventure_ModeStack().clear();
        GameMode = GAMEMODE_NONE;
        ScriptBattle_Reset();
        BattleSeam_Reset();
        Collision_Release();
        Fixture::ReloadBattleTables();
        Plat_UseFakeClock(false);
        D3DFixture::TearDown();
    }

    void WriteTables(std::vector<std::string> texts = Harness::Texts(), std::vector<float> config = {}) {
        const std::string prog = folders->Prog();
        ASSERT_TRUE(Fixture::WriteDataFile(prog, "BtText.dat", Fixture::TextImage(texts)));
        ASSERT_TRUE(Fixture::WriteDataFile(prog, "BtConfig.dat", Fixture::ConfigImage(config)));
        ASSERT_TRUE(Fixture::WriteDataFile(
            prog, "BtMap.dat",
            Fixture::KdbImage(std::vector<Battle::BTMAP_RECORD>{Fixture::MapRecord("board01")})));
        ASSERT_TRUE(Fixture::WriteDataFile(prog, "BtEffect.dat",
                                           Fixture::KdbImage(std::vector<Battle::BTEFFECT_RECORD>{})));
        Fixture::ReloadBattleTables();
    }

    // The fixture field: board data, model, environment text, collision and
    // board mesh (over the ground given), each written unless left out.
    void WriteField(const std::string& env = "@camera 0 0 0 30 40 60\n@light 0 0 0 0 0\n",
                    bool collision = true, bool boardMesh = true,
                    const Fixture::BoardFile& board = Harness::Board(), const FieldGridSpec& ground = {}) {
        const std::vector<BYTE> image = Fixture::BoardImage(board);
        folders->Put("mesh/bmd/board01.bmd", image);
        folders->Put("mesh/map/field01.x", SceneXText({FlatQuad(-25, -20, 25, 20, 0, "")}));
        folders->Put("mesh/map/field01_env.txt", env);
        const std::vector<uint8_t> mesh = FieldXText(FieldGrid(ground));
        if (collision) folders->Put("mesh/map/field01sha.x", mesh);
        if (boardMesh) folders->Put("mesh/map/field01_board.x", mesh);
    }

    void WriteFieldInfo(const std::vector<Battle::FieldInfo>& records, int32_t field = Harness::kField) {
        char name[32];
        std::snprintf(name, sizeof name, "fi%03d.dat", field);
        ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), name, Fixture::KdbImage(records)));
    }
    // The usual field: a header naming "board01", then the given records.
    void WriteUnits(std::vector<Battle::FieldInfo> units) {
        units.insert(units.begin(), Fixture::FieldRecord(-1, 0, "board01"));
        WriteFieldInfo(units);
    }

    void WriteScript(const std::string& name, const std::string& source) {
        folders->Put("script/" + name + ".scr", Fixture::ScriptBytes(source));
    }
    std::string ScriptPath(const std::string& name) const { return Path("script/" + name + ".scr"); }

    // Variables 0-63 exist.
    void WriteGlobals() {
        std::string globals = ".global 0";
        for (int i = 1; i < 64; ++i)
            globals += ", 0";
        WriteScript("global", globals + "\n");
        ASSERT_TRUE(ScriptMachine.LoadGlobal(ScriptPath("global").c_str()));
        ScriptMachine.ResetGlobals();
    }

    // Runs the script "main" from its label "top", whose first statement is
    // the battle command; true when a battle is then running.
    bool StartFromScript(const std::string& more = "") {
        WriteScript("main", ".label top\nsys 310, 1, 1, 1\nset 40 var 9\nend\n" + more);
        if (!ScriptMachine.Load(ScriptPath("main").c_str(), "top")) return false;
        Frame();
        return Battle_Get() != nullptr;
    }

    // One frame of the tick: the script machine while a script has the game,
    // else the battle.
    void Frame(double dt = Harness::kStep) {
        Plat_AdvanceFakeClock(dt);
        if (GameMode == GAMEMODE_ADVENTURE)
            ScriptMachine.RunScripts(static_cast<float>(dt));
        else if (GameMode == GAMEMODE_BATTLE)
            Battle_Frame(dt, nullptr);
    }
    // A frame of a battle played to its end: nothing reads the device's
    // records of its draws, and a whole battle's would only fill memory.
    void PlayedFrame() {
        Frame();
        Null()->ClearRecords();
    }
    // Frames until the condition holds (at most `limit`); whether it held.
    template <class Condition> bool FramesUntil(Condition done, int limit = 600) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }

    static BATTLESYSTEM* B() { return Battle_Get(); }
    static int32_t Kind() {
        BATTLESYSTEM* b = B();
        return b && b->GetControl() ? b->GetControl()->GetKind() : -1;
    }
    static Fixture::FakeUnit* UnitNamed(const char* name) {
        BATTLESYSTEM* b = B();
        if (!b) return nullptr;
        for (BTLUNIT* u : b->GetUnits())
            if (Battle::FieldText(u->GetFieldInfo().name) == name) return static_cast<Fixture::FakeUnit*>(u);
        return nullptr;
    }
    static int32_t Var(uint32_t index) { return ScriptMachine.GetVar(index); }

    // Lines logged that start with the prefix.
    std::vector<std::string> LogLines(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : folders->Lines())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
};
