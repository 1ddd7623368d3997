/*
 * Checks how key and command settings are loaded, saved and turned into directions, held keys and
 * command events. The tests build raw records, put them into data files or registry values, and
 * let the configuration objects read them back into tables. Scripted keyboard and pad input then
 * drives those tables in steps of a tenth of a second, and the resulting state or queued events
 * are compared. Loaded tables outlive a single configuration object, so the fixture releases them
 * around each test, and a test has to write its files before the first lookup or load.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/media/DIApplication.h"
#include "engine/media/InputConfig.h"
#include "engine/core/Registry.h"
#include "platform/dinput/script.h"
#include "platform/win32/registry.h"
#include "tests/fixtures/ArchiveFolders.h"

namespace {

// A made-up handle that no window stands behind; it is only passed on when the devices are set up.
// It is const and not constexpr because a reinterpret_cast is not allowed in a constant
// expression.
HWND const kWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5555));
// Seconds added by each update. The time limits in the command tests are measured against it: 12
// frames make 1.2 s.
constexpr double kFrame = 0.1;

// Copies the records' memory as it stands, so the file layout is the struct layout, padding
// included. It suits only plain structs without pointers; an empty vector gives an empty file.
template <class T> std::string Bytes(const std::vector<T>& records) {
    return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(T));
}

// strncpy fills the rest of the field with zeros, but a name as long as the field is left without
// a terminator, so these names have to be shorter than that.
InKeyNameRecord KeyName(int key, const char* name) {
    InKeyNameRecord r{};
    r.key = key;
    std::strncpy(r.name, name, sizeof r.name);
    return r;
}

InSrcNameRecord SourceName(DWORD source, const char* name) {
    InSrcNameRecord r{};
    r.source = static_cast<std::int32_t>(source);
    std::strncpy(r.name, name, sizeof r.name);
    return r;
}

InCmdInfoRecord CommandInfo(int id, int priority, int flags, const char* name) {
    InCmdInfoRecord r{};
    r.id = id;
    r.priority = priority;
    r.flags = flags;
    std::strncpy(r.name, name, sizeof r.name);
    return r;
}

// A source packs its device class above the index within that class. The save test shows the form:
// pad button 1 is stored as 0x020001.
DWORD Key(int dik) {
    return InputSource(INSRC_KEYBOARD, static_cast<DWORD>(dik));
}

// Arrows on the direction keys 16..19 (up, right, down, left), Z and X on keys 0 and 1.
KeyTable Arrows() {
    // Keys not named here stay without sources. The stick indices 0 to 3 run clockwise from up, in
    // the same order as keys 16 to 19, so keyboard and stick give the same directions.
    KeyTable t;
    t[0] = {Key(DIK_Z)};
    t[1] = {Key(DIK_X)};
    t[16] = {Key(DIK_UP), InputSource(INSRC_PAD_STICK, 0)};
    t[17] = {Key(DIK_RIGHT), InputSource(INSRC_PAD_STICK, 1)};
    t[18] = {Key(DIK_DOWN), InputSource(INSRC_PAD_STICK, 2)};
    t[19] = {Key(DIK_LEFT), InputSource(INSRC_PAD_STICK, 3)};
    return t;
}

// Down, down-right, right, then key 0; each step within a second; key 1 cancels.
std::vector<CommandDefaultRecord> QuarterCircle(int id) {
    // A row with a real id opens a command and is its first step as well; the CMDDEF rows that
    // follow extend it. Keys 24, 23 and 22 are the folded directions down, down-right and right.
    // The cancel row belongs to the step just before it, so key 1 cancels only at the last step.
    // Six rows thus make one command of four steps.
    return {
        {id, 24, 1, 0},           {CMDDEF_STEP, 23, 1, 0},
        {CMDDEF_STEP, 22, 1, 0},  {CMDDEF_STEP, 0, 1, 0},
        {CMDDEF_CANCEL, 1, 0, 0}, {CMDDEF_CONDITION, 45, 0, 0}, // key 45 does not exist: ignored
    };
}

class InputConfigTest : public ::testing::Test {
  protected:
    // The folder is named after the running test, which gtest already knows when the fixture is
    // constructed, so tests do not share data files or settings.
    InputConfigTest()
        : folders("input_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())) {}

    void SetUp() override {
        // The registry is redirected before anything else, so that whatever the test stores lands
        // in a file in its own folder.
        Plat_RegistryUseFile((folders.root / "cfg" / "settings.reg").string());
        // Drops tables a previous test may have loaded; otherwise lookups would go on answering
        // from that test's files.
        Input_ReleaseTables();
        Plat_DInputUseScripted();
        // The pad joins the script before the devices are created, so that SetPadDevice has one to
        // find. The returned number addresses it in later axis and button calls.
        pad = Plat_DInputScriptAddPad({{0xCAFE, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}},
                                       {0xBEEF, 0, 0, {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'}},
                                       "Pad",
                                       "Pad",
                                       DI8DEVTYPE_GAMEPAD,
                                       0,
                                       2,
                                       16,
                                       0});
        ASSERT_EQ(DI_Create(nullptr), DI_OK);
        ASSERT_EQ(DIApplication::SetMouseDevice(kWindow, 6), DI_OK);
        ASSERT_EQ(DIApplication::SetKeyboardDevice(kWindow, 6), DI_OK);
        ASSERT_EQ(DIApplication::SetPadDevice(kWindow, nullptr, 5), DI_OK);
        // Removes lines logged during setup, since some tests demand an empty log.
        folders.ClearLog();
    }
    // The devices are destroyed before the scripted input is set up afresh and the settings file
    // is let go.
    void TearDown() override {
        DI_Destroy();
        Input_ReleaseTables();
        Plat_DInputUseScripted();
        Plat_RegistryUseFile("");
    }

    // The key names are out of order on purpose, so a lookup has to go by the key field and not by
    // position. Command 5 gets its priority and name here, and the sequence tests rely on both.
    void Names() {
        folders.Put("data/InKeyName.dat",
                    Bytes(std::vector<InKeyNameRecord>{KeyName(1, "Cancel"), KeyName(0, "Attack"),
                                                       KeyName(16, "Up")}));
        folders.Put("data/InCmdInfo.dat", Bytes(std::vector<InCmdInfoRecord>{CommandInfo(5, 3, 3, "Hadou")}));
    }

    // One frame of the polled layer: the shell's poll, then the configuration.
    template <class Config> void Frame(Config& config) {
        // The update works on the state this poll took, so a scripted change has to be made before
        // the call to count in the same frame.
        DIApplication::Poll(DI_ALL);
        config.UpdateAll(kFrame);
    }

    // Reads a stored value as 32-bit words. The buffer takes 64 words, or 256 bytes, and is then
    // cut to the size reported. An empty result means the read failed, so a comparison with the
    // expected words fails too.
    std::vector<std::uint32_t> Stored(const char* subKey, const char* name) {
        std::vector<std::uint32_t> words(64);
        DWORD size = 0;
        if (!Reg_ReadBytes(subKey, name, words.data(), static_cast<DWORD>(words.size() * 4), 0, &size))
            return {};
        words.resize(size / 4);
        return words;
    }

    ArchiveFolders folders;
    int pad = 0;
};

TEST_F(InputConfigTest, NameTablesAreSearchedByTheirFirstField) {
    // DIK_Z has a higher code than DIK_A but comes first, so the file is not sorted by source. A
    // search that took it for sorted could miss an entry.
    folders.Put("data/InSrcName.dat", Bytes(std::vector<InSrcNameRecord>{
                                          SourceName(Key(DIK_Z), "Z"), SourceName(Key(DIK_A), "A key"),
                                          SourceName(InputSource(INSRC_PAD_BUTTON, 0), "Button 1")}));
    Names();
    EXPECT_STREQ(Input_GetSourceName(Key(DIK_A)), "A key");
    EXPECT_STREQ(Input_GetSourceName(Key(DIK_Z)), "Z");
    EXPECT_STREQ(Input_GetSourceName(InputSource(INSRC_PAD_BUTTON, 0)), "Button 1");
    EXPECT_STREQ(Input_GetSourceName(Key(DIK_B)), "");
    EXPECT_STREQ(Input_GetKeyName(0), "Attack");
    EXPECT_STREQ(Input_GetKeyName(16), "Up");
    EXPECT_STREQ(Input_GetKeyName(7), "");
    const InCmdInfoRecord* info = Input_GetCommandInfo(5);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->priority, 3);
    EXPECT_STREQ(Input_GetCommandName(5), "Hadou");
    // An unknown command gives a null record, whereas an unknown source or key gives an empty
    // string. Neither is an error, which is why the log has to stay empty.
    EXPECT_EQ(Input_GetCommandInfo(6), nullptr);
    EXPECT_TRUE(folders.Lines().empty());
}

TEST_F(InputConfigTest, BrokenTablesAreReportedAndCutToWholeRecords) {
    // A name filling its whole field has no terminator; a record is cut short.
    InKeyNameRecord full = KeyName(2, "");
    // Fills all 28 characters and so overwrites the terminator. The lookup below must still return
    // exactly 28 letters and not run on into the next record.
    std::memset(full.name, 'N', sizeof full.name);
    std::string bytes = Bytes(std::vector<InKeyNameRecord>{full, KeyName(3, "Three")});
    // Six bytes after two whole records of 4 + 28 = 32 bytes make the 70 bytes named in the
    // message. The length is given explicitly because the text contains zero bytes. The two whole
    // records must survive.
    bytes += std::string("\x04\x00\x00\x00Fo", 6);
    folders.Put("data/InKeyName.dat", bytes);
    EXPECT_EQ(Input_GetKeyName(2), std::string(28, 'N'));
    EXPECT_STREQ(Input_GetKeyName(3), "Three");
    EXPECT_STREQ(Input_GetKeyName(4), "");
    EXPECT_TRUE(folders.Logged("Input::LoadTable error. InKeyName.dat has a broken record. (70 bytes)"));

    // The step row has no command to belong to, so it is logged and dropped. The row after it
    // opens command 9 as usual, and Load still reports success.
    folders.Put("data/InCmdDef.dat",
                Bytes(std::vector<CommandDefaultRecord>{{CMDDEF_STEP, 3, 1, 0}, {9, 3, 1, 0}}));
    auto config = CommandConfig_CreatePolled(nullptr, nullptr);
    EXPECT_TRUE(config->Load("InCmdDef.dat", nullptr));
    EXPECT_TRUE(folders.Logged(
        "Input::COMMANDCONFIG::Load error. InCmdDef.dat has a step before its first command."));
    ASSERT_EQ(config->GetCommandTable().size(), 1u);
    EXPECT_EQ(config->GetCommandTable()[0].id, 9);
}

TEST_F(InputConfigTest, MissingTablesGiveEmptyNamesAndTables) {
    EXPECT_STREQ(Input_GetSourceName(Key(DIK_A)), "");
    EXPECT_EQ(Input_GetCommandInfo(5), nullptr);
    auto keys = KeyConfig_CreatePolled(nullptr);
    // A missing defaults file counts as an empty one: Load succeeds and no key has a source.
    EXPECT_TRUE(keys->Load("NoSuchFile.dat", nullptr));
    for (const auto& list : keys->GetKeyTable())
        EXPECT_TRUE(list.empty());
}

TEST_F(InputConfigTest, KeySourcesKeepOneKeyboardAndOnePadSource) {
    auto keys = KeyConfig_CreatePolled(nullptr);
    // Traced through: A is set, pad button 2 joins it, B replaces A, and stick 1 replaces the
    // button. Buttons and stick directions count as one pad class, so B and stick 1 remain.
    EXPECT_TRUE(keys->SetKeySource(3, Key(DIK_A)));
    EXPECT_TRUE(keys->SetKeySource(3, InputSource(INSRC_PAD_BUTTON, 2)));
    EXPECT_TRUE(keys->SetKeySource(3, Key(DIK_B)));
    EXPECT_TRUE(keys->SetKeySource(3, InputSource(INSRC_PAD_STICK, 1)));
    EXPECT_EQ(keys->GetKeyTable()[3], (std::vector<DWORD>{Key(DIK_B), InputSource(INSRC_PAD_STICK, 1)}));
    // Key 20 lies just past the last key, 19, and 9 is not a device class; both calls are refused.
    EXPECT_FALSE(keys->SetKeySource(20, Key(DIK_A)));
    EXPECT_FALSE(keys->SetKeySource(3, InputSource(9, 1)));
    keys->RemoveSources(3, INSRC_PAD_ANY);
    EXPECT_EQ(keys->GetKeyTable()[3], std::vector<DWORD>{Key(DIK_B)});
    keys->ClearKey(3);
    EXPECT_TRUE(keys->GetKeyTable()[3].empty());
}

TEST_F(InputConfigTest, KeyConfigSaveAndLoadAgree) {
    Names();
    auto keys = KeyConfig_CreatePolled(nullptr);
    keys->SetKeySource(0, Key(DIK_Z));
    keys->SetKeySource(0, InputSource(INSRC_PAD_BUTTON, 1));
    keys->SetKeySource(16, InputSource(INSRC_PAD_STICK, 0));
    ASSERT_TRUE(keys->Save("keys"));
    // The stored form is a leading 0, the number of sources, then the sources themselves. A key
    // without sources is written too, as 0 and a count of 0.
    EXPECT_EQ(Stored("keys", "config0"), (std::vector<std::uint32_t>{0, 2, Key(DIK_Z), 0x020001}));
    EXPECT_EQ(Stored("keys", "config5"), (std::vector<std::uint32_t>{0, 0}));

    auto again = KeyConfig_CreatePolled(nullptr);
    // No defaults file is named, so whatever the table holds afterwards came from the registry.
    ASSERT_TRUE(again->Load(nullptr, "keys"));
    EXPECT_EQ(again->GetKeyTable(), keys->GetKeyTable());
}

TEST_F(InputConfigTest, StoredKeysReplaceDefaults) {
    // Key 25 is beyond the table, so its row has nowhere to go. The other three give keys 0 to 2 a
    // default for the stored values to replace or leave alone.
    folders.Put("data/InKeyDef.dat",
                Bytes(std::vector<KeyDefaultRecord>{
                    {0, Key(DIK_Z)}, {1, Key(DIK_X)}, {2, Key(DIK_C)}, {25, Key(DIK_V)}}));
    const std::vector<std::uint32_t> replaced = {0, 1, Key(DIK_Q)};
    const std::vector<std::uint32_t> foreign = {1, 1, Key(DIK_W)}; // not a record of ours
    const std::vector<std::uint32_t> tooMany = {0, 9, Key(DIK_E)}; // count beyond the value
    const std::vector<std::uint32_t> oneWord = {0};                // no count at all
    // The last argument is the size in bytes: 12 for three words, 4 for one, and 3 for a value
    // that does not even hold a whole word.
    ASSERT_EQ(Reg_Write("keys", "config0", REG_BINARY, replaced.data(), 12), 1);
    ASSERT_EQ(Reg_Write("keys", "config1", REG_BINARY, foreign.data(), 12), 1);
    ASSERT_EQ(Reg_Write("keys", "config2", REG_BINARY, tooMany.data(), 12), 1);
    ASSERT_EQ(Reg_Write("keys", "config3", REG_BINARY, oneWord.data(), 4), 1);
    ASSERT_EQ(Reg_Write("keys", "config4", REG_BINARY, replaced.data(), 3), 1); // too short: skipped

    auto keys = KeyConfig_CreatePolled(nullptr);
    // Load returns false for this set but still applies what it can. Key 0 takes Q, key 1 keeps
    // its default X because the foreign value is skipped, and key 2 takes E, the one source
    // present, although the count claims nine.
    EXPECT_FALSE(keys->Load("InKeyDef.dat", "keys"));
    const KeyTable& t = keys->GetKeyTable();
    EXPECT_EQ(t[0], std::vector<DWORD>{Key(DIK_Q)});
    EXPECT_EQ(t[1], std::vector<DWORD>{Key(DIK_X)});
    EXPECT_EQ(t[2], std::vector<DWORD>{Key(DIK_E)});
    EXPECT_TRUE(t[3].empty());
    EXPECT_TRUE(t[4].empty());

    // The defaults are read once per run: a later name reads the first file's.
    folders.Put("data/Other.dat", Bytes(std::vector<KeyDefaultRecord>{{5, Key(DIK_P)}}));
    auto other = KeyConfig_CreatePolled(nullptr);
    EXPECT_TRUE(other->Load("Other.dat", nullptr));
    EXPECT_EQ(other->GetKeyTable()[1], std::vector<DWORD>{Key(DIK_X)});
    EXPECT_TRUE(other->GetKeyTable()[5].empty());
}

TEST_F(InputConfigTest, FailedSaveIsLoggedPerKey) {
    Names();
    auto keys = KeyConfig_CreatePolled(nullptr);
    keys->SetKeySource(0, Key(DIK_Z));
    // A file where the settings folder should be: nothing can be written.
    ArchiveFolders::PutAt(folders.root / "blocked", "x");
    Plat_RegistryUseFile((folders.root / "blocked" / "settings.reg").string());
    EXPECT_FALSE(keys->Save("keys"));
    EXPECT_TRUE(folders.Logged("Input::KEYCONFIG::Save error. Key config has not been saved. (0:Attack)"));
    // Key 19 has no name in the table, so nothing follows the colon. That it is reported at all
    // shows that saving goes on after the failure of key 0.
    EXPECT_TRUE(folders.Logged("Input::KEYCONFIG::Save error. Key config has not been saved. (19:)"));

    auto commands = CommandConfig_CreatePolled(nullptr, nullptr);
    // One command with one step: a limit of 1 s, no cancel key (-1) and one condition in use, on
    // key 0. The other three condition slots are marked empty with -1.
    CommandTable table = {{5, {CommandStep{1.0f, -1, 1, {{0, 0}, {-1, 0}, {-1, 0}, {-1, 0}}}}}};
    // The call takes keys and commands together, so the object's own key table is handed back to
    // it and only the commands change.
    commands->SetKeyConfig(commands->GetKeyConfig(), &table);
    EXPECT_FALSE(commands->Save("cmds"));
    EXPECT_TRUE(
        folders.Logged("Input::COMMANDCONFIG::Save error. Command config has not been saved. (5:Hadou)"));
    // The count is a value of its own beside the commands, so its failure gets a separate message.
    EXPECT_TRUE(folders.Logged("Input::COMMANDCONFIG::Save error. Command config count has not been saved."));
}

TEST_F(InputConfigTest, DirectionFoldsFourKeys) {
    auto keys = KeyConfig_CreatePolled(nullptr);
    const KeyTable arrows = Arrows();
    keys->SetKeyTable(&arrows);
    // The cases run in order on one object and depend on it: left with right keeps 27 only because
    // left with up came just before, and all four keys keep 24 from the case above. Directions run
    // clockwise from 20 for up to 27 for up-left, and -1 means none.
    struct Case {
        std::vector<int> held;
        int direction;
    } cases[] = {
        {{DIK_UP}, 20},
        {{DIK_UP, DIK_RIGHT}, 21},
        {{DIK_RIGHT}, 22},
        {{DIK_RIGHT, DIK_DOWN}, 23},
        {{DIK_DOWN}, 24},
        {{DIK_DOWN, DIK_LEFT}, 25},
        {{DIK_LEFT}, 26},
        {{DIK_LEFT, DIK_UP}, 27},
        {{DIK_LEFT, DIK_RIGHT}, 27},           // opposite keys keep the last direction
        {{DIK_LEFT, DIK_RIGHT, DIK_DOWN}, 24}, // a third key decides
        {{DIK_UP, DIK_RIGHT, DIK_DOWN, DIK_LEFT}, 24},
        {{}, -1},
    };
    const int all[] = {DIK_UP, DIK_RIGHT, DIK_DOWN, DIK_LEFT};
    for (const Case& c : cases) {
        // Each case sets all four keys, so those held in the previous case are released as well.
        for (int dik : all)
            Plat_DInputScriptKey(dik, std::find(c.held.begin(), c.held.end(), dik) != c.held.end());
        Frame(*keys);
        EXPECT_EQ(keys->GetDirection(), c.direction) << "case " << (&c - cases);
    }
}

TEST_F(InputConfigTest, LogicalKeysFollowTheDirection) {
    auto keys = KeyConfig_CreatePolled(nullptr);
    const KeyTable arrows = Arrows();
    keys->SetKeyTable(&arrows);
    // Up-right (21): which of the keys 16..39 are active.
    Plat_DInputScriptKey(DIK_UP, true);
    Plat_DInputScriptKey(DIK_RIGHT, true);
    Frame(*keys);
    std::vector<int> active;
    for (int k = 16; k < 40; ++k)
        if (keys->IsKeyActive(k)) active.push_back(k);
    // Keys 16 and 17 are missing although up and right are both held: a diagonal counts as its own
    // direction, 21, and not as its two parts.
    EXPECT_EQ(active, (std::vector<int>{21, 28, 29, 32, 33, 34}));
    const DWORD token = keys->GetKeyToken(30);
    Plat_DInputScriptKey(DIK_UP, false);
    Frame(*keys);
    EXPECT_TRUE(keys->IsKeyActive(17));
    // Releasing up turns the direction from 21 to 22. Key 30 must get a new token in that frame
    // and share it with key 21, which the same frame released.
    EXPECT_NE(keys->GetKeyToken(30), token);
    EXPECT_EQ(keys->GetKeyToken(30), keys->GetKeyToken(21));
}

TEST_F(InputConfigTest, PadSourcesInPolledMode) {
    auto keys = KeyConfig_CreatePolled(nullptr);
    const KeyTable arrows = Arrows();
    keys->SetKeyTable(&arrows);
    // Set after the whole table has been assigned, since assigning the table later would replace
    // this entry.
    keys->SetKeySource(2, InputSource(INSRC_PAD_BUTTON, 3));
    Plat_DInputScriptPadAxis(pad, 1, -32768); // stick fully up
    Plat_DInputScriptPadButton(pad, 3, true);
    Frame(*keys);
    EXPECT_EQ(keys->GetDirection(), 20);
    EXPECT_TRUE(keys->IsKeyActive(2));
    // The stick is still about 61 percent of the way up, yet this counts as released, so the
    // threshold lies beyond 20000.
    Plat_DInputScriptPadAxis(pad, 1, -20000); // inside the band: released
    Frame(*keys);
    EXPECT_EQ(keys->GetDirection(), -1);
}

class CommandTest : public InputConfigTest {
  protected:
    // The base setup comes first because it releases old tables. The files are then in place
    // before the first load. Names is needed for more than texts: a command without an info record
    // sends no events.
    void SetUp() override {
        InputConfigTest::SetUp();
        Names();
        folders.Put("data/InCmdDef.dat", Bytes(QuarterCircle(5)));
    }
    // Loads the defaults only, then runs one frame with no key down, so that what a test presses
    // afterwards arrives as a change.
    std::unique_ptr<CommandConfig> Make(bool buffered) {
        const KeyTable arrows = Arrows();
        auto config = buffered ? CommandConfig_CreateBuffered(&arrows, nullptr)
                               : CommandConfig_CreatePolled(&arrows, nullptr);
        EXPECT_TRUE(config->Load("InCmdDef.dat", nullptr));
        Frame(*config);
        return config;
    }
    // One key change and one frame, so each call moves the time on by 0.1 s.
    void Press(CommandConfig& config, int dik, bool down) {
        Plat_DInputScriptKey(dik, down);
        Frame(config);
    }
    // Empties the queue, so a second call returns only what was added since the first.
    std::vector<CommandEvent> Events(CommandConfig& config) {
        std::vector<CommandEvent> out;
        CommandEvent e;
        while (config.PopEvent(&e))
            out.push_back(e);
        return out;
    }
};

TEST_F(CommandTest, DefaultsAreParsed) {
    auto config = Make(false);
    const CommandTable& t = config->GetCommandTable();
    ASSERT_EQ(t.size(), 1u);
    ASSERT_EQ(t[0].steps.size(), 4u);
    EXPECT_EQ(t[0].steps[0].conditions[0].key, 24);
    EXPECT_FLOAT_EQ(t[0].steps[1].timeLimit, 1.0f);
    EXPECT_EQ(t[0].steps[3].conditions[0].key, 0);
    EXPECT_EQ(t[0].steps[3].cancelKey, 1);
    EXPECT_EQ(t[0].steps[3].conditionCount, 1); // the key-45 condition was dropped
}

TEST_F(CommandTest, SequenceFiresHoldsAndReleases) {
    auto config = Make(false);
    // Down gives direction 24, adding right gives 23, and letting go of down leaves 22. These are
    // the first three steps, and no event may come before the button.
    Press(*config, DIK_DOWN, true);
    Press(*config, DIK_RIGHT, true);
    Press(*config, DIK_DOWN, false);
    EXPECT_TRUE(Events(*config).empty());
    Press(*config, DIK_Z, true);
    std::vector<CommandEvent> fired = Events(*config);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].id, 5);
    EXPECT_EQ(fired[0].priority, 3);
    EXPECT_FALSE(fired[0].release);
    EXPECT_TRUE(config->IsHeld(5));
    EXPECT_EQ(config->GetHeldCommands(), std::vector<int>{5});

    Frame(*config); // still held
    EXPECT_TRUE(config->IsHeld(5));
    Press(*config, DIK_Z, false);
    std::vector<CommandEvent> released = Events(*config);
    // Exactly one event also shows that the frame with the key still held added none.
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].id, 5);
    EXPECT_TRUE(released[0].release);
    EXPECT_GT(released[0].time, fired[0].time);
    EXPECT_FALSE(config->IsHeld(5));
}

TEST_F(CommandTest, SlowStepFails) {
    auto config = Make(false);
    Press(*config, DIK_DOWN, true);
    Press(*config, DIK_RIGHT, true);
    // Twelve frames of 0.1 s exceed the 1 s limit. Finishing the motion afterwards does not help,
    // because a new attempt would have to begin with plain down again.
    for (int i = 0; i < 12; ++i)
        Frame(*config); // 1.2 s on the down-right step
    Press(*config, DIK_DOWN, false);
    Press(*config, DIK_Z, true);
    EXPECT_TRUE(Events(*config).empty());
    EXPECT_FALSE(config->IsHeld(5));
}

TEST_F(CommandTest, CancelKeyEndsTheAttempt) {
    auto config = Make(false);
    Press(*config, DIK_DOWN, true);
    Press(*config, DIK_RIGHT, true);
    Press(*config, DIK_DOWN, false);
    // The attempt is waiting for key 0 at its last step, where key 1 cancels it. Z then comes too
    // late, although the time limit has not run out.
    Press(*config, DIK_X, true);
    Press(*config, DIK_Z, true);
    EXPECT_TRUE(Events(*config).empty());
}

TEST_F(CommandTest, CancelCommandReleasesTheHold) {
    auto config = Make(false);
    Press(*config, DIK_DOWN, true);
    Press(*config, DIK_RIGHT, true);
    Press(*config, DIK_DOWN, false);
    Press(*config, DIK_Z, true);
    ASSERT_TRUE(config->IsHeld(5));
    // Z is still held and no frame follows, so the second event, the release, comes from this call
    // itself.
    config->CancelCommand(5);
    EXPECT_FALSE(config->IsHeld(5));
    const std::vector<CommandEvent> events = Events(*config);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[1].release);
}

TEST_F(CommandTest, CommandWithoutInfoIsHeldWithoutEvents) {
    folders.Put("data/InCmdInfo.dat", "");
    // Makes the next lookup read the emptied info file instead of a table already in memory.
    Input_ReleaseTables();
    folders.Put("data/InCmdDef.dat", Bytes(std::vector<CommandDefaultRecord>{{8, 0, 1, 0}}));
    auto config = Make(false);
    Press(*config, DIK_Z, true);
    // The hold depends only on the steps, while events need the info record, so the command is
    // held silently.
    EXPECT_TRUE(config->IsHeld(8));
    EXPECT_TRUE(Events(*config).empty());
}

TEST_F(CommandTest, BufferedInputSeesPressesBetweenUpdates) {
    auto config = Make(true);
    // Within one frame: the whole motion and a tap of the button.
    Plat_DInputScriptKey(DIK_DOWN, true);
    Plat_DInputScriptKey(DIK_RIGHT, true);
    Plat_DInputScriptKey(DIK_DOWN, false);
    Plat_DInputScriptKey(DIK_Z, true);
    Plat_DInputScriptKey(DIK_Z, false);
    // The update is called directly because buffered input brings every change in order. Sampling
    // the state once here would find only right still held, with both the motion and the tap lost.
    config->UpdateAll(kFrame);
    const std::vector<CommandEvent> events = Events(*config);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[0].release);
    EXPECT_TRUE(events[1].release);
    EXPECT_FALSE(config->IsHeld(5));
}

TEST_F(CommandTest, BufferedPadAndKeyboardKeepTheirOrder) {
    auto config = Make(true);
    // Stick down (pad), then right on the keyboard, then stick released, then the pad-less Z.
    Plat_DInputScriptPadAxis(pad, 1, 32767);
    config->UpdateAll(kFrame);
    Plat_DInputScriptKey(DIK_RIGHT, true);
    config->UpdateAll(kFrame);
    Plat_DInputScriptPadAxis(pad, 1, 0);
    config->UpdateAll(kFrame);
    Plat_DInputScriptKey(DIK_Z, true);
    config->UpdateAll(kFrame);
    const std::vector<CommandEvent> events = Events(*config);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, 5);
}

TEST_F(CommandTest, SaveAndLoadAgree) {
    auto config = Make(false);
    ASSERT_TRUE(config->Save("cmds"));
    EXPECT_EQ(Reg_ReadDword("cmds", "CommandCount"), 1u);
    const std::vector<std::uint32_t> stored = Stored("cmds", "config0");
    ASSERT_GE(stored.size(), 3u);
    // The stored words begin with 0, then the command id 5, then the number of steps, 4.
    EXPECT_EQ(stored[0], 0u);
    EXPECT_EQ(stored[1], 5u);
    EXPECT_EQ(stored[2], 4u);

    auto again = CommandConfig_CreatePolled(nullptr, nullptr);
    ASSERT_TRUE(again->Load(nullptr, "cmds"));
    const CommandTable& a = config->GetCommandTable();
    const CommandTable& b = again->GetCommandTable();
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a[0].steps.size(), b[0].steps.size());
    for (size_t i = 0; i < a[0].steps.size(); ++i) {
        // Compares raw bytes, so the unused condition slots have to come back exactly as they were
        // saved too.
        EXPECT_EQ(std::memcmp(&a[0].steps[i], &b[0].steps[i], sizeof(CommandStep)), 0) << "step " << i;
    }
}

TEST_F(CommandTest, StoredCommandsAreChecked) {
    const float limit = 0.5f;
    std::uint32_t bits;
    // Copies the bits of the float, since the stored value consists of 32-bit words and a
    // conversion would turn 0.5 into 0.
    std::memcpy(&bits, &limit, 4);
    // The words are the leading 0, the id, the step count, and then for each step the limit, the
    // cancel key (0xFFFFFFFF is -1, none), the condition count and the conditions of two words
    // each. The others break one part each: the leading word, a step count with too few words
    // behind it, and a key that does not exist.
    const std::vector<std::uint32_t> good = {0, 5, 1, bits, 0xFFFFFFFF, 1, 3, 0};      // replaces command 5
    const std::vector<std::uint32_t> foreign = {1, 6, 1, bits, 0xFFFFFFFF, 1, 3, 0};   // skipped
    const std::vector<std::uint32_t> truncated = {0, 7, 3, bits, 0xFFFFFFFF, 1, 3, 0}; // claims 3 steps
    const std::vector<std::uint32_t> badKey = {0, 8, 1, bits, 0xFFFFFFFF, 1, 77, 0};
    const std::vector<std::uint32_t>* values[] = {&good, &foreign, &truncated, &badKey};
    for (int i = 0; i < 4; ++i) {
        const std::string name = "config" + std::to_string(i);
        ASSERT_EQ(Reg_Write("cmds", name.c_str(), REG_BINARY, values[i]->data(),
                            static_cast<DWORD>(values[i]->size() * 4)),
                  1);
    }
    ASSERT_EQ(Reg_WriteDword("cmds", "CommandCount", 5), 1); // config4 is missing: skipped

    auto config = CommandConfig_CreatePolled(nullptr, nullptr);
    EXPECT_FALSE(config->Load("InCmdDef.dat", "cmds"));
    EXPECT_TRUE(folders.Logged("Input::COMMANDCONFIG::Load error. Command config is broken. (config2)"));
    EXPECT_TRUE(folders.Logged("Input::COMMANDCONFIG::Load error. Command config is broken. (config3)"));
    const CommandTable& t = config->GetCommandTable();
    // Only command 5 is left: its four default steps gave way to the single stored one, and the
    // three bad values added nothing.
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].id, 5);
    ASSERT_EQ(t[0].steps.size(), 1u);
    EXPECT_EQ(t[0].steps[0].conditions[0].key, 3);
    EXPECT_FLOAT_EQ(t[0].steps[0].timeLimit, 0.5f);

    // The count itself has to be refused and logged; looking up a value for each of 2147483647
    // names would keep the load busy practically forever.
    ASSERT_EQ(Reg_WriteDword("cmds", "CommandCount", 0x7FFFFFFF), 1);
    folders.ClearLog();
    config->Load(nullptr, "cmds");
    EXPECT_TRUE(
        folders.Logged("Input::COMMANDCONFIG::Load error. Command config count is broken. (2147483647)"));
}

} // namespace
