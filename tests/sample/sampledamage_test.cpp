// The sample game's battle data damaged as a broken download or a careless
// edit leaves it, each file put beside the pack, and the story's battle
// started as the game starts it: a level far beyond 99 in the field
// information, a huge shadow bias in the field's text, and the battle texts
// without their event labels. Each battle plays, with one plain line where
// something was wrong, and never starts itself again. A camp save with
// absurd party values is refused with the game's message.
#include "tests/sample/SampleBattle.h"

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/Wiring.h"
#include "battle/units/Party.h"
#include "battle/units/RulesData.h"
#include "effect/framework/Weather.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "platform/win32/memory.h"
#include "platform/win32/msgbox.h"
#include "script/CScript.h"
#include "script/SaveSlots.h"
#include "script/ScriptSeams.h"
#include "tests/fixtures/BattleTables.h"
#include "tests/fixtures/Cp936.h"
#include "tests/fixtures/KdbWriter.h"

namespace {

int g_battlesBegun = 0;
int (*g_wiredBegin)(int, int, int) = nullptr;

class DamagedSampleBattleTest : public SampleBattleFixture {
  protected:
    void SetUp() override {
        SampleBattleFixture::SetUp();
        App_WireLibraries();
        // Every battle command the story gives, counted.
        g_battlesBegun = 0;
        g_wiredBegin = ScriptBattle.Begin;
        ScriptBattle.Begin = [](int field, int voiceA, int voiceB) {
            ++g_battlesBegun;
            return g_wiredBegin(field, voiceA, voiceB);
        };
    }

    // A file as the game reads it (from the pack).
    static std::string Read(int kind, const char* name) {
        DWORD size = 0;
        void* data = File_Load(File_MakePath(kind, name), &size, 0);
        if (!data) return {};
        std::string bytes(static_cast<const char*>(data), size);
        LocalFree(data);
        return bytes;
    }

    // The story's battle from scene 3, played through its opening; whether
    // the one battle it began reached its first turn.
    bool StoryBattleReachesItsFirstTurn() {
        if (!ScriptMachine.Load(File_MakePath(PATH_SCRIPT, "scene3"), "battle")) return false;
        Frame();
        if (!B()) return false;
        const bool turned = FramesUntil(
            [] {
                return !B() || g_battlesBegun > 1 || Kind() == CONTROLKIND_INPUT ||
                       Kind() == CONTROLKIND_MAIN;
            },
            1200);
        return turned && B() && g_battlesBegun == 1;
    }
};

// Levels 150, 30,000,000 and -5 on Lirael's, Kaden's and the bandit's
// records: 150 stays; 100 x level - 100 would overflow the experience of
// the second and the level formula has no root for the third, so they are
// kept to what the game computes with, each with its line.
TEST_F(DamagedSampleBattleTest, AGivenLevelIsKeptWhereTheGameComputesWithIt) {
    std::unique_ptr<Kessap::KDB<Battle::FieldInfo>> info(Battle_OpenFieldInfo("fi001.dat"));
    ASSERT_TRUE(info && info->Records());
    std::vector<Battle::FieldInfo> records(info->Records(), info->Records() + info->Count());
    ASSERT_EQ(Battle::FieldText(records[1].name), "Lirael");
    ASSERT_EQ(Battle::FieldText(records[2].name), "Kaden");
    ASSERT_EQ(Battle::FieldText(records[3].name), "Bandit");
    records[1].values[1] = 150;
    records[2].values[1] = 30000000;
    records[3].values[1] = -5;
    ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "fi001.dat", Fixture::KdbImage(records)));

    ASSERT_TRUE(StoryBattleReachesItsFirstTurn())
        << (folders->Lines().empty() ? "" : folders->Lines().back());
    EXPECT_EQ(BtlThinkGetLevelById(1), 150);
    EXPECT_EQ(BtlThinkGetLevelById(2), 21474837);
    EXPECT_EQ(BtlThinkGetLevelById(7), 1);
    EXPECT_EQ(ErrorLines(),
              (std::vector<std::string>{"bUnit::BtlThinkInitializeUnit Warning: level 30000000 out "
                                        "of range 1-21474837, 21474837 taken. Race:2",
                                        "bUnit::BtlThinkInitializeUnit Warning: level -5 out of "
                                        "range 1-21474837, 1 taken. Race:7"}));
}

// "@shadow 1e20 0": the bias reaches the shadows' depth bias as the
// largest number of depth steps, where it used to negate the lowest integer.
TEST_F(DamagedSampleBattleTest, AHugeShadowBiasInTheFieldTextDrawsTheBattle) {
    const std::string env = Read(PATH_MESH_MAP, "field01_env.txt");
    ASSERT_FALSE(env.empty());
    folders->Put("mesh/map/field01_env.txt", env + "\n@shadow 1e20 0\n");

    ASSERT_TRUE(StoryBattleReachesItsFirstTurn())
        << (folders->Lines().empty() ? "" : folders->Lines().back());
    EXPECT_EQ(B()->fieldEnv.ShadowBias, 1e20f);
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_TRUE(ErrorLines().empty()) << ErrorLines()[0];
}

// BtText with its entries 15 to 20 emptied, or cut short before them: the
// opening and the sides' ends have no event label. The battle plays without
// their scripts, where the opening used to run scene 3 from its top, whose
// battle command began the battle again inside its own opening, for ever.
TEST_F(DamagedSampleBattleTest, BattleTextsWithoutEventLabelsPlayTheBattleOnce) {
    std::vector<std::string> texts;
    for (int entry = 0; entry <= 20; ++entry)
        texts.emplace_back(Battle_Text(entry));
    ASSERT_EQ(texts[16], "open");
    std::vector<std::string> emptied = texts;
    for (int entry = 15; entry <= 20; ++entry)
        emptied[static_cast<size_t>(entry)].clear();
    const std::vector<std::string> cut(texts.begin(), texts.begin() + 15);
    for (const std::vector<std::string>& damaged : {emptied, cut}) {
        SCOPED_TRACE(damaged.size());
        ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "BtText.dat", Fixture::TextImage(damaged)));
        Fixture::ReloadBattleTables();
        folders->ClearLog();
        g_battlesBegun = 0;

        ASSERT_TRUE(StoryBattleReachesItsFirstTurn()) << g_battlesBegun << " battles";
        EXPECT_FALSE(Weather_IsActive()) << "the opening's script (its snow) did not run";
        EXPECT_EQ(ErrorLines(),
                  std::vector<std::string>{"bMain::BATTLESYSTEM::Initialize Warning: BtText has "
                                           "no event label at 16 17 18 19 20: those events run no "
                                           "script."});
        ResetGame();
    }
}

// A camp save of the sample's party, made by the game and then damaged in
// its party block (Lirael's experience at the lowest integer, her MP no
// number): the load is refused with the game's message for a damaged save,
// and the party the player has stays as it was. The same save undamaged loads.
TEST_F(DamagedSampleBattleTest, ACampSaveWithAbsurdPartyValuesIsRefusedWithTheLoadMessage) {
    std::vector<std::string> boxes;
    Plat_SetMessageBoxAnswerer([&boxes](const std::string& text, const std::string&, UINT) {
        boxes.push_back(text);
        return IDOK;
    });
    ASSERT_TRUE(ScriptMachine.Load(File_MakePath(PATH_SCRIPT, "camp"), "top"));
    for (int32_t race : {1, 2}) {
        const UNITSETUP setup{race, UNITFLAG_PARTY | UNITFLAG_BOSS, 3, 0, 0, 1, race, 0};
        ASSERT_EQ(BtlThinkInitializeUnit(&setup), 1);
    }
    constexpr int kSlot = 3;
    ASSERT_TRUE(PushGameData("camp", "resume", 0));
    ASSERT_TRUE(SaveGameToSlot(SAVE_CMD_SAVE_FIRST + kSlot));
    ASSERT_TRUE(LoadGameData(SAVE_CMD_LOAD_FIRST + kSlot)) << "the save as the game wrote it";
    ASSERT_EQ(BtlThinkGetLevelById(1), 3);

    const char* path = File_MakePath(PATH_SAVE, kSlot);
    SaveRecord record;
    ASSERT_TRUE(ReadSaveFile(record, path));
    SaveData_Scramble(record.data, record.header.seed);
    size_t party = 0;
    ASSERT_TRUE(SaveData_Check(record.data.data(), record.data.size(), &party));
    ASSERT_EQ(record.data[party], 2); // two records, Lirael's first
    const int32_t lowest = INT32_MIN;
    const float noNumber = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(&record.data[party + 1 + 12], &lowest, 4);
    std::memcpy(&record.data[party + 1 + 364], &noNumber, 4);
    SaveData_Scramble(record.data, record.header.seed);
    ASSERT_TRUE(WriteSaveFile(record, path));

    boxes.clear();
    EXPECT_FALSE(LoadGameData(SAVE_CMD_LOAD_FIRST + kSlot));
    EXPECT_EQ(boxes, std::vector<std::string>{Fixture::Gbk("游戏数据读取失败。")});
    EXPECT_EQ(BtlThinkGetLevelById(1), 3);
    Plat_SetMessageBoxAnswerer(nullptr);
}

} // namespace
