// Save slots: capture, write, read and load, the slot table and its menu,
// the system variables of slot 20, and files that must be refused.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>

#include "app/AppResources.h"
#include "platform/win32/file.h"
#include "platform/win32/msgbox.h"
#include "script/SaveSlots.h"
#include "tests/fixtures/Cp936.h"
#include "tests/fixtures/SaveWriter.h"
#include "tests/script/ScriptFixture.h"

namespace {

namespace fs = std::filesystem;
using Fixture::Gbk;

// These stand outside the fixture so that the lambdas installed in SetUp can reach them without
// capturing anything. Boxes are kept as caption, a space and text.
std::vector<std::string> g_boxes;
int g_answer = IDYES;
std::vector<std::string> g_resets;

class SaveSlotsTest : public ScriptFixture {
  protected:
    // The slots are reset and the message boxes redirected before the game starts, so nothing from
    // an earlier test shows and no box waits for a person. StartGame comes after the scripts are
    // written because it loads them from disk.
    void SetUp() override {
        ScriptFixture::SetUp();
        SaveSlots_Reset();
        g_boxes.clear();
        g_answer = IDYES;
        g_resets.clear();
        Plat_SetMessageBoxAnswerer([](const std::string& text, const std::string& caption, UINT type) {
            g_boxes.push_back(caption + " " + text);
            // A yes/no question gets the answer the test has chosen; any other box is simply
            // acknowledged.
            return (type & MB_TYPEMASK) == MB_YESNO ? g_answer : IDOK;
        });
        ScriptSeamTest.resetCall = [](const char* name) { g_resets.emplace_back(name); };
        Write("global", ".global 0 0 0 0 0 0 0 0 0 0 0 0\n");
        // Three instructions at positions 0 to 2, with label top on the first and mid on the last.
        // The resumed position therefore tells which label a load went to.
        Write("main", ".local 7\nend\nend\nend\n.label top 0\n.label mid 2\n");
        StartGame();
        TakeLog();
    }
    void TearDown() override {
        // The hooks are global and would otherwise reach into later tests. The party hooks in
        // particular change what a capture accepts.
        Plat_SetMessageBoxAnswerer(nullptr);
        SaveSlots_Reset();
        SaveSeamTest = {};
        ScriptFixture::TearDown();
    }
    // Starts over from an empty machine and an empty mode stack, so it can be called repeatedly
    // within a test. Global variables are loaded before the script starts. Afterwards the game is
    // in a state that can be captured, which it is not while the mode stack is empty.
    void StartGame(const char* label = "mid") {
        ScriptMachine.Clear();
        Adventure_ModeStack().clear();
        ASSERT_TRUE(M().LoadGlobal(Path("global").c_str()));
        ASSERT_TRUE(StartScript(Path("main").c_str(), label));
    }
    // Gives each of the twelve variables a value of its own, base plus index, so that a value read
    // back shows both which save it came from and whether it landed at the right index.
    void SetVars(int32_t base) {
        for (uint32_t i = 0; i < 12; ++i) M().SetVar(i, base + static_cast<int32_t>(i));
    }
    static std::string SlotFile(int slot) { return Plat_NativePath(File_MakePath(PATH_SAVE, slot)); }
    static std::string ReadSlot(int slot) { return ArchiveFolders::ReadAt(SlotFile(slot)); }
    static void PutSlot(int slot, const std::string& bytes) { ArchiveFolders::PutAt(SlotFile(slot), bytes); }
    static std::string Box(const char* caption, const char* text) { return Gbk(caption) + " " + Gbk(text); }
};

// Turns a zero-terminated header field into a string, so that EXPECT_EQ compares the characters
// and not the addresses.
std::string Text(const char* field) {
    return std::string(field);
}

TEST_F(SaveSlotsTest, EverySlotRoundTripsPlainAndScrambled) {
    // The first round writes all slots with seed 0, which leaves the data plain. The second round
    // finds those files in place, so it also goes through the overwrite question for the slots
    // saved by command.
    for (uint32_t seed : {0u, 0x13572468u}) {
        SCOPED_TRACE(seed);
        for (int slot = 0; slot < SAVE_SLOT_COUNT; ++slot) {
            SCOPED_TRACE(slot);
            StartGame();
            // The base differs by slot: slot 3 holds 300 to 311 and slot 20 holds 2000 to 2011.
            // The load loop below relies on this to tell the two sources apart.
            SetVars(slot * 100);
            PendingSave.header.seed = seed;
            g_boxes.clear();
            if (slot == SAVE_SLOT_AUTO) {
                // The automatic save asks nothing and tells nothing.
                ASSERT_TRUE(PushGameData("auto", nullptr, 1));
                EXPECT_TRUE(g_boxes.empty());
            } else {
                ASSERT_TRUE(PushGameData(("slot " + std::to_string(slot)).c_str(), nullptr, 0));
                // A menu command carries its slot as the distance from the first command of its
                // kind.
                ASSERT_TRUE(SaveGameToSlot(SAVE_CMD_SAVE_FIRST + slot));
                std::vector<std::string> expected;
                if (seed != 0) expected.push_back(Box("确认", "确定覆盖原记录保存吗？"));
                expected.push_back(Box("报告", "游戏数据已经保存。"));
                EXPECT_EQ(g_boxes, expected);
            }
            // The pending save stays plain; the file holds it scrambled by the seed.
            ASSERT_TRUE(SaveData_Check(PendingSave.data.data(), PendingSave.data.size(), nullptr));
            const std::string file = ReadSlot(slot);
            ASSERT_EQ(file.size(), SAVE_DATA_OFFSET + PendingSave.data.size());
            std::vector<uint8_t> stored(file.begin() + SAVE_DATA_OFFSET, file.end());
            EXPECT_EQ(stored == PendingSave.data, seed == 0);
            // Scrambling is its own inverse, so running the separate reference routine over the
            // stored bytes must bring back the plain data.
            Fixture::ScrambleReference(stored, seed, SAVE_SCRAMBLE_MULTIPLIER, SAVE_SCRAMBLE_SHIFT);
            EXPECT_EQ(stored, PendingSave.data);
            EXPECT_STREQ(SaveSlotTable[slot].header.label, "mid");
            EXPECT_EQ(SaveSlotTable[slot].valid, 1);
        }
        for (int slot = 0; slot < SAVE_SLOT_COUNT; ++slot) {
            SCOPED_TRACE(slot);
            // Everything the load should restore is first set to something else: the script stands
            // at top, the variables start at -1000 and the pending save is empty. What matches
            // afterwards must have come from the file.
            StartGame("top");
            SetVars(-1000);
            PendingSave.Clear();
            g_boxes.clear();
            g_resets.clear();
            ASSERT_TRUE(LoadGameData(SAVE_CMD_LOAD_FIRST + slot));
            EXPECT_TRUE(g_boxes.empty());
            EXPECT_FALSE(g_resets.empty());
            // Variables 0-8 come from slot 20, the rest from the slot itself;
            // the music number starts again at 0.
            for (uint32_t i = 0; i < 11; ++i)
                EXPECT_EQ(Var(i), (i < 9 ? 2000 : slot * 100) + static_cast<int32_t>(i)) << i;
            EXPECT_EQ(Var(SCRIPT_VAR_MUSIC), 0);
            ASSERT_TRUE(M().HasFrames());
            EXPECT_EQ(M().Frames().back()->position, 2u); // resumed at "mid"
            EXPECT_EQ(PendingSave.header.seed, seed);
            EXPECT_EQ(Text(PendingSave.header.title), slot == SAVE_SLOT_AUTO ? "auto" : "slot " + std::to_string(slot));
        }
    }
}

TEST_F(SaveSlotsTest, PushGameDataTakesTitleAndLabel) {
    // Position 3 lies beyond the last label, so the search has to go back to mid at 2 and cannot
    // rely on an exact match.
    M().Frames().back()->position = 3;
    ASSERT_TRUE(PushGameData("first", nullptr, 0));
    EXPECT_STREQ(PendingSave.header.label, "mid"); // the label at or before the position
    EXPECT_EQ(PendingSave.header.size, SAVE_HEADER_SIZE);
    EXPECT_EQ(PendingSave.header.version, SAVE_VERSION);
    ASSERT_TRUE(PushGameData(nullptr, nullptr, 0)); // no title: both kept
    EXPECT_STREQ(PendingSave.header.title, "first");
    EXPECT_STREQ(PendingSave.header.label, "mid");
    ASSERT_TRUE(PushGameData("second", "", 0));
    EXPECT_STREQ(PendingSave.header.label, "mid");
    // Overlong texts are cut to 63 and 31 characters, which leaves room for the terminating zero
    // in fields of 64 and 32.
    ASSERT_TRUE(PushGameData(std::string(80, 'T').c_str(), std::string(40, 'L').c_str(), 0));
    EXPECT_EQ(Text(PendingSave.header.title), std::string(63, 'T'));
    EXPECT_EQ(Text(PendingSave.header.label), std::string(31, 'L'));

    // Before any label, or with no script running, the label is empty.
    Write("nolabel", "end\nend\n.label late 1\n");
    StartGame();
    // The script starts at position 0 and its one label stands at 1, so there is no label at or
    // before the position.
    ASSERT_TRUE(StartScript(Path("nolabel").c_str(), nullptr));
    ASSERT_TRUE(PushGameData("third", nullptr, 0));
    EXPECT_STREQ(PendingSave.header.label, "");
    ScriptMachine.ResetScript();
    EXPECT_EQ(DefaultResumeLabel(), nullptr);
}

TEST_F(SaveSlotsTest, AFailedCaptureKeepsTheLastGoodSave) {
    ASSERT_TRUE(PushGameData("good", "mid", 0));
    const std::vector<uint8_t> good = PendingSave.data;
    // Without a game mode the script state cannot be captured. The failure must leave title and
    // data of the earlier capture together, since a later save would write them.
    Adventure_ModeStack().clear();
    EXPECT_FALSE(PushGameData("bad", nullptr, 0));
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"saveload:PushGameData: error. GetScriptData"});
    EXPECT_STREQ(PendingSave.header.title, "good");
    EXPECT_EQ(PendingSave.data, good);

    // Counts the party block keeps in one byte must not wrap.
    StartGame();
    // A count of 255 is the largest that one byte holds. Without the refusal, 256 units would be
    // stored as 0 and 300 entries as 44, and the party block would no longer match its own counts.
    struct Case {
        int units, entries;
        bool ok;
    };
    for (const Case& c : {Case{255, 255, true}, Case{256, 0, false}, Case{0, 300, false}}) {
        // Static, because the hook below captures nothing and still has to read the numbers of the
        // current case.
        static int units, entries;
        units = c.units;
        entries = c.entries;
        SaveSeamTest.partyCounts = [](int* u, int* e) {
            *u = units;
            *e = entries;
        };
        g_boxes.clear();
        // The capture is an automatic one, yet a party that is too large brings up a box. The
        // silence of automatic saves does not extend to this refusal.
        EXPECT_EQ(PushGameData("party", nullptr, 1), c.ok) << c.units << " " << c.entries;
        EXPECT_EQ(g_boxes.size(), c.ok ? 0u : 1u);
        if (!c.ok) {
            EXPECT_EQ(g_boxes[0], Box("警告！", "队伍人数或物品种类超过255，无法保存。"));
            EXPECT_EQ(TakeLog(), std::vector<std::string>{"saveload:PushGameData: error. party too large. units(" +
                                                         std::to_string(c.units) + ") items(" +
                                                         std::to_string(c.entries) + ")"});
        }
    }
    // The rules layer's refusal fails the capture too.
    SaveSeamTest = {};
    SaveSeamTest.saveParty = [](std::vector<uint8_t>&) { return 0; };
    EXPECT_FALSE(PushGameData("refused", nullptr, 0));
}

TEST_F(SaveSlotsTest, OverwriteIsAskedAndNoWritesNothing) {
    ASSERT_TRUE(PushGameData("one", nullptr, 0));
    ASSERT_TRUE(SaveGameToSlot(SAVE_CMD_SAVE_FIRST + 7));
    const std::string before = ReadSlot(7);
    // A copy of the table entry, compared byte by byte later: a refused overwrite must leave the
    // table as untouched as the file.
    const SaveSlotInfo entry = SaveSlotTable[7];
    ASSERT_TRUE(PushGameData("two", nullptr, 0));
    g_boxes.clear();
    g_answer = IDNO;
    EXPECT_FALSE(SaveGameToSlot(SAVE_CMD_SAVE_FIRST + 7));
    EXPECT_EQ(g_boxes, std::vector<std::string>{Box("确认", "确定覆盖原记录保存吗？")});
    EXPECT_EQ(ReadSlot(7), before);
    EXPECT_EQ(std::memcmp(&SaveSlotTable[7], &entry, sizeof entry), 0);
    // Commands of other slots and loads are not save commands.
    EXPECT_FALSE(SaveGameToSlot(SAVE_CMD_SAVE_FIRST - 1));
    EXPECT_FALSE(SaveGameToSlot(SAVE_CMD_AUTO + 1));
    EXPECT_FALSE(SaveGameToSlot(SAVE_CMD_LOAD_FIRST));
    EXPECT_FALSE(LoadGameData(SAVE_CMD_SAVE_FIRST));
    EXPECT_FALSE(LoadGameData(SAVE_CMD_LOAD_FIRST + SAVE_SLOT_COUNT));
}

TEST_F(SaveSlotsTest, NothingCapturedIsNeverWritten) {
    g_boxes.clear();
    EXPECT_FALSE(SaveGameToSlot(SAVE_CMD_SAVE_FIRST + 2));
    EXPECT_EQ(g_boxes, std::vector<std::string>{Box("警告！", "游戏数据保存失败。")});
    // Either no file or an empty one passes here; what must not exist is a slot file with content.
    EXPECT_FALSE(fs::exists(SlotFile(2)) && fs::file_size(SlotFile(2)) > 0);
    EXPECT_EQ(SaveSlotTable[2].valid, 0);
}

// Every box of the slots is up in dialog mode: it takes the focus from the
// game window, which pauses the game, and the end of dialog mode lets the
// game go on where the focus does not come back.
TEST_F(SaveSlotsTest, TheBoxesAreUpInDialogModeAndLeaveNoPause) {
    std::vector<int> modes;
    // Replaces the answerer of the fixture. It also notes the dialog mode at the moment a box is
    // up and sets the pause that losing the focus would cause, so the test can check that the
    // pause is gone afterwards.
    Plat_SetMessageBoxAnswerer([&modes](const std::string& text, const std::string& caption, UINT type) {
        g_boxes.push_back(caption + " " + text);
        modes.push_back(DialogMode);
        UserPause = 1; // the game window lost the focus to the box
        return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
    });
    g_boxes.clear();
    EXPECT_FALSE(SaveGameToSlot(SAVE_CMD_SAVE_FIRST + 2)); // nothing captured yet
    ASSERT_TRUE(PushGameData("one", nullptr, 0));
    ASSERT_TRUE(SaveGameToSlot(SAVE_CMD_SAVE_FIRST + 2));
    // The second save into the same slot finds a file there and so adds the overwrite question.
    // With the failed save, two reports and the failed load that makes five boxes.
    ASSERT_TRUE(SaveGameToSlot(SAVE_CMD_SAVE_FIRST + 2));
    PutSlot(3, "not a save");
    EXPECT_FALSE(LoadGameData(SAVE_CMD_LOAD_FIRST + 3));
    EXPECT_EQ(g_boxes, (std::vector<std::string>{
                           Box("警告！", "游戏数据保存失败。"), Box("报告", "游戏数据已经保存。"),
                           Box("确认", "确定覆盖原记录保存吗？"), Box("报告", "游戏数据已经保存。"),
                           Box("警告！", "游戏数据读取失败。")}));
    EXPECT_EQ(modes, std::vector<int>(5, 1));
    EXPECT_EQ(UserPause, 0);
    EXPECT_EQ(DialogMode, 0);
    // If the check above fails the test still goes on, and a pause left set would be carried into
    // the tests that follow.
    UserPause = 0;
}

TEST_F(SaveSlotsTest, AnInterruptedSaveKeepsTheOldOne) {
    SetVars(500);
    ASSERT_TRUE(PushGameData("old", nullptr, 0));
    ASSERT_TRUE(SaveGameToSlot(SAVE_CMD_SAVE_FIRST + 5));
    const std::string old = ReadSlot(5);
    const SaveSlotInfo entry = SaveSlotTable[5];

    // Killed after writing the temporary file: the slot still reads as before.
    ArchiveFolders::PutAt(SlotFile(5) + ".~tmp", "half a save");
    SaveRecord record;
    ASSERT_TRUE(ReadSaveFile(record, File_MakePath(PATH_SAVE, 5)));
    EXPECT_STREQ(record.header.title, "old");

    // A rename that fails: the old file stays, the player is told, the slot
    // table still shows the old save.
    SetVars(600);
    ASSERT_TRUE(PushGameData("new", nullptr, 0));
    g_boxes.clear();
    // The new data gets written but cannot take the place of the old file. The question comes
    // before the attempt, so the player sees both the question and the failure.
    Plat_SetFileFault(PlatFileFault::Move, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(SaveGameToSlot(SAVE_CMD_SAVE_FIRST + 5));
    EXPECT_EQ(g_boxes, (std::vector<std::string>{Box("确认", "确定覆盖原记录保存吗？"),
                                                  Box("警告！", "游戏数据保存失败。")}));
    EXPECT_EQ(ReadSlot(5), old);
    EXPECT_EQ(std::memcmp(&SaveSlotTable[5], &entry, sizeof entry), 0);

    // The automatic slot fails silently, and is not counted as saved either.
    g_boxes.clear();
    // The fault is not cleared before the save that succeeds below, so that save also shows that a
    // fault hits one operation and is then spent.
    Plat_SetFileFault(PlatFileFault::Write, ERROR_DISK_FULL);
    EXPECT_FALSE(PushGameData("auto", nullptr, 1));
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(SaveSlotTable[SAVE_SLOT_AUTO].valid, 0);
    EXPECT_TRUE(folders->Logged("saveload:SaveGameToSlot: error. slot(20) not written"));

    // Once the disk behaves, the next save lands over the leftover.
    ASSERT_TRUE(SaveGameToSlot(SAVE_CMD_SAVE_FIRST + 5));
    ASSERT_TRUE(ReadSaveFile(record, File_MakePath(PATH_SAVE, 5)));
    EXPECT_STREQ(record.header.title, "auto");
}

TEST_F(SaveSlotsTest, TemporaryFilesLeftByAKillGoWhenTheTableIsFilled) {
    // The last run was killed while saving slots 2 and 20 and the title's
    // flags (the save folder's number 99); slot 2 itself is whole.
    SetVars(0);
    ASSERT_TRUE(PushGameData("kept", nullptr, 0));
    // Written directly to the file, past the slot functions, so the table can learn of this save
    // just by reading the folder.
    ASSERT_TRUE(WriteSaveFile(PendingSave, File_MakePath(PATH_SAVE, 2)));
    const std::string slot2 = ReadSlot(2);
    const std::string flags = Plat_NativePath(File_MakePath(PATH_SAVE, 99));
    for (const std::string& file : {SlotFile(2), SlotFile(SAVE_SLOT_AUTO), flags})
        ArchiveFolders::PutAt(file + ".~tmp", "half a save");
    // A neighbour with another ending: the cleanup has to go by the temporary ending and must not
    // sweep away whatever else lies beside the slots.
    ArchiveFolders::PutAt(SlotFile(3) + ".bak", "not ours");
    // Forgets the table, as a new run of the program would, so that filling the menu reads the
    // folder again and cleans it up.
    SaveSlots_Reset();

    HMENU menu = App_LoadMainMenu();
    ASSERT_NE(menu, nullptr);
    SaveSlots_FillMenu(menu);
    DestroyMenu(menu);
    for (const std::string& file : {SlotFile(2), SlotFile(SAVE_SLOT_AUTO), flags})
        EXPECT_FALSE(fs::exists(file + ".~tmp")) << file;
    EXPECT_TRUE(fs::exists(SlotFile(3) + ".bak"));
    EXPECT_EQ(ReadSlot(2), slot2);
    EXPECT_EQ(SaveSlotTable[2].valid, 1);
    EXPECT_FALSE(fs::exists(flags)); // only the leftover went
}

TEST_F(SaveSlotsTest, BadFilesAreRefusedBeforeTheReset) {
    // The first twelve values are index plus one, so a successful load shows 11 in variable 10.
    const std::vector<uint8_t> state = Fixture::StateBlock({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 7}, 12, {"main"});
    // One game mode, two units and three items. The block is laid out as state, mode count, modes
    // and party, and the cases below damage these parts one after another.
    const std::vector<uint8_t> good = Fixture::SaveData(state, {0}, 2, 3);
    Fixture::SaveFileSpec spec;
    spec.title = "good";
    spec.data = good;
    const std::string file = Fixture::SaveFileBytes(spec);
    // Builds a file anew around other data instead of patching the good one, so that the fault
    // under test lies in the data and not in a header that no longer fits.
    auto withData = [&](std::vector<uint8_t> data, uint32_t seed = 0) {
        Fixture::SaveFileSpec s = spec;
        s.data = std::move(data);
        s.seed = seed;
        return Fixture::SaveFileBytes(s);
    };
    // Takes the bytes by value, so each case gets its own damaged copy and the good file stays
    // whole for the loads at the end.
    auto patched = [](std::string bytes, size_t at, uint32_t value) {
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    std::vector<uint8_t> badMagic = good;
    badMagic[4] = 'X';
    std::vector<uint8_t> longState = good;
    // The data begins with the length of the state block in four bytes. One more than the whole
    // data is the smallest length that must be refused for running past the end.
    const uint32_t tooLong = static_cast<uint32_t>(good.size() + 1);
    std::memcpy(longState.data(), &tooLong, 4);
    std::vector<uint8_t> shortState = good;
    const uint32_t twenty = 20;
    std::memcpy(shortState.data(), &twenty, 4);
    std::vector<uint8_t> noModes = Fixture::SaveData(state, {}, 0, 0);
    std::vector<uint8_t> modesPast = good;
    const uint32_t many = 0x10000;
    // The number of game modes directly follows the state block. The data ends long before 65536
    // modes.
    std::memcpy(modesPast.data() + state.size(), &many, 4);
    std::vector<uint8_t> partyCut = good;
    partyCut.pop_back();
    std::vector<uint8_t> unitsCut = Fixture::SaveData(state, {0}, 3, 0);
    // The party block ends with the unit records, the item count byte and the gem table of 176
    // bytes. Cutting off the last two and one record of 624 bytes leaves a count of three with two
    // records.
    unitsCut.resize(unitsCut.size() - 176 - 1 - 624);
    std::vector<uint8_t> nameOpen = state;
    nameOpen.resize(state.size() - 1 - 4 - 1); // the frame name loses its zero byte
    // The length is set to the shortened size, so the state block is consistent except for the
    // missing zero. Otherwise the length check would refuse it first and the name would not be
    // tested.
    const uint32_t nameLength = static_cast<uint32_t>(nameOpen.size());
    std::memcpy(nameOpen.data(), &nameLength, 4);
    nameOpen = Fixture::SaveData(nameOpen, {0});
    // The data alone is as large as the limit, so the header pushes the file over it.
    std::string huge = withData(std::vector<uint8_t>(SAVE_FILE_LIMIT, 0));
    // The scene a save resumes in was renamed or removed, or is damaged.
    auto resumingIn = [&](const char* script) {
        return withData(Fixture::SaveData(
            Fixture::StateBlock({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 7}, 12, {"main", script}), {0}, 2,
            3));
    };
    // The file exists but its content is no usable script, which separates this case from the
    // removed script.
    WriteBytes("broken", "SCR " + std::string(40, '\xFF'));

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty file", ""},
        {"short header", file.substr(0, 111)},
        {"cut data", file.substr(0, file.size() - 10)},
        {"data length past the end", patched(file, 108, static_cast<uint32_t>(good.size() + 1))},
        {"size field wrong", patched(file, 0, static_cast<uint32_t>(file.size() + 1))},
        {"bytes after the data", file + "extra"},
        {"over the limit", huge},
        {"no data", withData({})},
        {"wrong magic", withData(badMagic)},
        {"state longer than the data", withData(longState)},
        {"state too short", withData(shortState)},
        {"frame name without end", withData(nameOpen)},
        {"no game modes", withData(noModes)},
        {"modes past the end", withData(modesPast)},
        {"gem table cut", withData(partyCut)},
        {"unit records cut", withData(unitsCut)},
        {"plain data marked scrambled", withData(good, 0x55AA55AAu)},
        {"script removed", resumingIn("gone")},
        {"script damaged", resumingIn("broken")},
    };
    // What the player had: a running script and its variables.
    StartGame("top");
    // Variable 11 becomes 51, which none of the damaged files contains. Finding it unchanged after
    // a refusal shows that the load touched nothing.
    SetVars(40);
    ASSERT_TRUE(PushGameData("current", nullptr, 0));
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        PutSlot(4, bytes);
        g_boxes.clear();
        g_resets.clear();
        EXPECT_FALSE(LoadGameData(SAVE_CMD_LOAD_FIRST + 4));
        EXPECT_EQ(g_boxes, std::vector<std::string>{Box("警告！", "游戏数据读取失败。")});
        // No reset may have run: the file is judged completely, including whether its script can
        // be loaded, while the running game can still be kept.
        EXPECT_TRUE(g_resets.empty());
        ASSERT_TRUE(M().HasFrames());
        EXPECT_EQ(M().Frames().back()->position, 0u);
        EXPECT_EQ(Var(11), 51);
        EXPECT_STREQ(PendingSave.header.title, "current");
        // Every refusal says why in the log, the empty file aside (nothing read).
        const std::vector<std::string> log = TakeLog();
        if (name != "empty file") {
            EXPECT_FALSE(log.empty());
        }
        if (name == "script removed") {
            EXPECT_EQ(log, std::vector<std::string>{
                               "saveload:LoadGameData: error. script not loadable. slot(4) \"gone\""});
        }
    }
    // The good file itself loads, and the party block reaches the rules layer whole.
    static std::vector<uint8_t> party;
    SaveSeamTest.loadParty = [](const uint8_t* block) {
        // The hook gets a pointer without a length, so the size is counted out: a count byte, two
        // units of 624 bytes, a count byte, three items of 8 bytes and the gem table, 1450 bytes
        // in all.
        party.assign(block, block + 1 + 2 * 624 + 1 + 3 * 8 + 176);
        return 1;
    };
    // Only the top frame's script is loaded again: a missing one below it
    // does not keep the save from loading.
    PutSlot(4, withData(Fixture::SaveData(
                   Fixture::StateBlock({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 7}, 12, {"gone", "main"}), {0},
                   2, 3)));
    ASSERT_TRUE(LoadGameData(SAVE_CMD_LOAD_FIRST + 4));
    EXPECT_EQ(M().CurrentScriptName(), Path("main"));
    PutSlot(4, file);
    ASSERT_TRUE(LoadGameData(SAVE_CMD_LOAD_FIRST + 4));
    // The party starts five bytes after the state: four for the number of modes and one for the
    // single mode.
    EXPECT_EQ(party, std::vector<uint8_t>(good.begin() + static_cast<int64_t>(state.size() + 5), good.end()));
    EXPECT_EQ(Var(10), 11);
    // A party the rules layer refuses fails the load after the reset, silently.
    SaveSeamTest.loadParty = [](const uint8_t*) { return 0; };
    g_boxes.clear();
    EXPECT_FALSE(LoadGameData(SAVE_CMD_LOAD_FIRST + 4));
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(SaveSlotsTest, ScramblingLeavesTheTrailingBytes) {
    // Ten bytes are two whole words of four and a rest of two. The words must change, while bytes
    // 8 and 9 stay 9 and 10.
    std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<uint8_t> plain = data;
    SaveData_Scramble(data, 0);
    EXPECT_EQ(data, plain);
    SaveData_Scramble(data, 0xCAFEF00Du);
    EXPECT_NE(std::vector<uint8_t>(data.begin(), data.begin() + 4), std::vector<uint8_t>(plain.begin(), plain.begin() + 4));
    EXPECT_NE(std::vector<uint8_t>(data.begin() + 4, data.begin() + 8),
              std::vector<uint8_t>(plain.begin() + 4, plain.begin() + 8));
    EXPECT_EQ(data[8], 9);
    EXPECT_EQ(data[9], 10);
    std::vector<uint8_t> reference = plain;
    Fixture::ScrambleReference(reference, 0xCAFEF00Du, SAVE_SCRAMBLE_MULTIPLIER, SAVE_SCRAMBLE_SHIFT);
    EXPECT_EQ(data, reference);
    SaveData_Scramble(data, 0xCAFEF00Du);
    EXPECT_EQ(data, plain);
}

TEST_F(SaveSlotsTest, SystemVariablesLiveInTheAutomaticSlot) {
    TakeLog();
    EXPECT_FALSE(SystemVars_Load()); // no slot 20 yet: a first run, nothing to log
    EXPECT_FALSE(SystemVars_Store(-1));
    EXPECT_TRUE(TakeLog().empty());
    SetVars(70);
    PendingSave.header.seed = 0x2468ACE1u;
    ASSERT_TRUE(PushGameData("auto", nullptr, 1));
    SetVars(0);
    ASSERT_TRUE(SystemVars_Load());
    // Variables 0 to 8 come back from the file and the others keep their value: variable 3 is 73,
    // variable 9 is still 9.
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(Var(i), static_cast<int32_t>(i) + (i < 9 ? 70 : 0)) << i;

    // One value, then all nine, written back under the file's seed.
    M().SetVar(4, 444);
    ASSERT_TRUE(SystemVars_Store(4));
    M().SetVar(4, 0);
    // Changed after the store, so it is not in the file. The load brings back 75, which shows that
    // storing variable 4 wrote that one value and no other.
    M().SetVar(5, 555);
    ASSERT_TRUE(SystemVars_Load());
    EXPECT_EQ(Var(4), 444);
    EXPECT_EQ(Var(5), 75);
    for (uint32_t i = 0; i < 9; ++i) M().SetVar(i, -static_cast<int32_t>(i));
    // With -1 all nine are written. The negative values also show that the sign survives the way
    // through the file.
    ASSERT_TRUE(SystemVars_Store(-1));
    SetVars(0);
    ASSERT_TRUE(SystemVars_Load());
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(Var(i), -static_cast<int32_t>(i));
    EXPECT_FALSE(SystemVars_Store(13)); // beyond the saved table
    SaveRecord record;
    ASSERT_TRUE(ReadSaveFile(record, File_MakePath(PATH_SAVE, SAVE_SLOT_AUTO)));
    // Each store rewrites the file but keeps its seed, so the data has to be scrambled again with
    // the same seed to stay readable.
    EXPECT_EQ(record.header.seed, 0x2468ACE1u);

    // Fewer than nine saved values set nothing.
    Fixture::SaveFileSpec spec;
    spec.data = Fixture::SaveData(Fixture::StateBlock({1, 2, 3}, 3, {"main"}), {0});
    PutSlot(SAVE_SLOT_AUTO, Fixture::SaveFileBytes(spec));
    EXPECT_FALSE(SystemVars_Load());
    EXPECT_FALSE(SystemVars_Store(-1));
    // The file holds 1 for variable 0. Still finding 0 shows that the three values present were
    // not applied in part before the refusal.
    EXPECT_EQ(Var(0), 0);
}

TEST_F(SaveSlotsTest, TheMenuShowsEverySlot) {
    HMENU menu = App_LoadMainMenu();
    ASSERT_NE(menu, nullptr);
    SetVars(0);
    ASSERT_TRUE(PushGameData("Chapter 1", nullptr, 0));
    // Both files are written past the slot functions, so the menu can know of them only by reading
    // the folder when it is first filled.
    ASSERT_TRUE(WriteSaveFile(PendingSave, File_MakePath(PATH_SAVE, 3)));
    ASSERT_TRUE(WriteSaveFile(PendingSave, File_MakePath(PATH_SAVE, SAVE_SLOT_AUTO)));
    SaveSlots_FillMenu(menu);

    // The date is the file's time, local.
    const auto written = fs::last_write_time(SlotFile(3));
    // File times use a clock of their own, so they are converted to system time before being
    // broken down into local date and time.
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
    std::tm tm{};
    localtime_r(&t, &tm);
    char date[64];
    std::snprintf(date, sizeof date, "%04d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d", tm.tm_hour, tm.tm_min);
    const std::string full = date + Gbk("　") + time + Gbk("　") + "Chapter 1";
    const std::string none = Gbk("----/--/--　--:--　没有数据");

    for (int n = 0; n < SAVE_SLOT_COUNT; ++n) {
        SCOPED_TRACE(n);
        const bool valid = n == 3 || n == SAVE_SLOT_AUTO;
        char text[128] = {};
        GetMenuStringA(menu, SAVE_CMD_LOAD_FIRST + n, text, sizeof text, MF_BYCOMMAND);
        EXPECT_EQ(std::string(text), valid ? full : none);
        GetMenuStringA(menu, SAVE_CMD_SAVE_FIRST + n, text, sizeof text, MF_BYCOMMAND);
        EXPECT_EQ(std::string(text), valid ? full : none);
        // An empty slot cannot be loaded but can be saved into. The automatic slot is the other
        // way round: its save entry stays grey even when the slot is filled, as the player does
        // not save there by hand.
        EXPECT_EQ(GetMenuState(menu, SAVE_CMD_LOAD_FIRST + n, MF_BYCOMMAND) & MF_GRAYED, valid ? 0u : MF_GRAYED);
        EXPECT_EQ(GetMenuState(menu, SAVE_CMD_SAVE_FIRST + n, MF_BYCOMMAND) & MF_GRAYED,
                  n == SAVE_SLOT_AUTO ? MF_GRAYED : 0u);
        // Only written slots have files: an empty slot leaves none behind.
        EXPECT_EQ(fs::exists(SlotFile(n)), valid);
    }
    // The table was read once: a file changed behind its back does not show,
    // a save through the slots does.
    ASSERT_TRUE(WriteSaveFile(PendingSave, File_MakePath(PATH_SAVE, 8)));
    SaveSlots_FillMenu(menu);
    EXPECT_EQ(GetMenuState(menu, SAVE_CMD_LOAD_FIRST + 8, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    // Saving through the slot functions updates the table entry itself, so the next filling shows
    // slot 9 without the folder being read again.
    ASSERT_TRUE(SaveGameToSlot(SAVE_CMD_SAVE_FIRST + 9));
    SaveSlots_FillMenu(menu);
    EXPECT_EQ(GetMenuState(menu, SAVE_CMD_LOAD_FIRST + 9, MF_BYCOMMAND) & MF_GRAYED, 0u);
    DestroyMenu(menu);
}

} // namespace
