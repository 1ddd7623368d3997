/*
 * Tests the settings store and the options built on it against a real file in a temporary folder.
 * The fixture gives each test its own folder, points the registry and the program's folders there
 * and collects the debug output in a string. A typical test writes values, calls Reload so that
 * later reads come from the saved file, and then compares return values, option globals and the
 * exact log text. The option globals are shared by the whole process, so they go back to their
 * table defaults before and after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/core/Registry.h"
#include "platform/win32/debug.h"
#include "platform/win32/folders.h"

namespace fs = std::filesystem;

namespace {

// user is the string handed over with the sink; text is appended, so the output of a whole test
// stays in order.
void Capture(const char* text, void* user) {
    *static_cast<std::string*>(user) += text;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Table entries without a global are skipped. The cast matters for WndColor, whose default
// 0x80000000 becomes a negative int.
void ResetOptionGlobals() {
    for (std::size_t i = 0; i < OptionTableCount; ++i)
        if (OptionTable[i].global) *OptionTable[i].global = static_cast<int>(OptionTable[i].defaultValue);
}

class RegTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_'); // parameterised names
        // The process id and the test name keep test runs at the same time from sharing a folder.
        root = fs::temp_directory_path() / ("quorin_reg_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(root);
        fs::create_directories(root / "prog");
        fs::create_directories(root / "user");
        fs::create_directories(root / "cfg");
        Plat_OverrideFolders((root / "prog").string(), (root / "user").string(), (root / "cfg").string());
        file = root / "cfg" / "settings.reg";
        Plat_RegistryUseFile(file.string());
        // The sink keeps a pointer to this fixture's log, so TearDown must unhook it before the
        // fixture is destroyed.
        Plat_SetDebugOutputSink(Capture, &log);
        LogEnabled = 1;
        LogFirstWrite = 1;
        ResetOptionGlobals();
    }
    void TearDown() override {
        Plat_SetDebugOutputSink(nullptr, nullptr);
        Plat_RegistryUseFile("");
        ResetOptionGlobals();
        fs::remove_all(root);
    }
    void Reload() { Plat_RegistryUseFile(file.string()); }
    void WriteFile(const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before Reload reads it.
        std::ofstream(file, std::ios::binary) << text;
        Reload();
    }

    fs::path root;
    fs::path file;
    std::string log;
};

// One stored value and what reading it into a RECT must give: the return value, the reported size
// and the bytes left in the rectangle.
struct RectCase {
    const char* label;
    std::vector<BYTE> stored; // empty: no value
    int result;
    DWORD outSize;
    RECT expected;
};

TEST_F(RegTest, WindowRectReadsWholeOrNotAtAll) {
    const RECT def = {-1, -2, -3, -4};
    // The three buffers hold different byte patterns, so the bytes found in the rectangle show
    // which value they came from.
    std::vector<BYTE> sixteen(16), twenty(20), eight(8);
    for (int i = 0; i < 20; ++i) {
        if (i < 16) sixteen[i] = static_cast<BYTE>(i + 1);
        twenty[i] = static_cast<BYTE>(0x40 + i);
        if (i < 8) eight[i] = static_cast<BYTE>(0x10 + i);
    }
    RECT whole, half = def;
    std::memcpy(&whole, sixteen.data(), 16);
    // An 8-byte value fills left and top only; right and bottom keep the caller's -3 and -4.
    std::memcpy(&half, eight.data(), 8);
    const RectCase cases[] = {
        {"missing", {}, 0, 0, def},
        {"16 bytes", sixteen, 1, 16, whole},
        {"20 bytes", twenty, 0, 0, def},
        {"8 bytes", eight, 1, 8, half},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts each case from no file, so a value stored by the case before can't be read.
        fs::remove(file);
        Reload();
        if (!c.stored.empty()) {
            ASSERT_EQ(Reg_Write("main", "WindowRect", REG_BINARY, c.stored.data(),
                                static_cast<DWORD>(c.stored.size())),
                      1);
        }
        RECT rect = def;
        // A start value of 99 shows that the size is written on failure too, where it must become
        // 0.
        DWORD size = 99;
        EXPECT_EQ(Reg_Read("main", "WindowRect", rect, 16, &size), c.result);
        EXPECT_EQ(size, c.outSize);
        EXPECT_EQ(std::memcmp(&rect, &c.expected, sizeof rect), 0);
        RECT viaOption = def;
        // The option reader follows the same rule: it accepts the 8-byte value and refuses the
        // 20-byte one, leaving the rectangle alone.
        EXPECT_EQ(Opt_ReadWindowRect(viaOption), c.result != 0);
        EXPECT_EQ(std::memcmp(&viaOption, &c.expected, sizeof rect), 0);
    }
}

TEST_F(RegTest, AMaximumOfZeroMeansTheDestinationsSize) {
    ASSERT_EQ(Reg_Write("main", "Bin", REG_BINARY, "12345678", 8), 1);
    ASSERT_EQ(Reg_Write("main", "Text", REG_SZ, "abcdef", 0), 1);

    DWORD dword = 7;
    DWORD size = 99;
    // The stored 8 bytes don't fit the 4 of a DWORD: the read fails, the variable keeps its 7 and
    // the size becomes 0.
    EXPECT_EQ(Reg_Read("main", "Bin", dword, 0, &size), 0);
    EXPECT_EQ(dword, 7u);
    EXPECT_EQ(size, 0u);

    // The array has no terminator, so it is compared with an explicit length. "abcdef" needs 7
    // bytes and must leave all four as they were.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(Reg_Read("main", "Text", small, 0, nullptr), 0);
    EXPECT_EQ(std::string(small, 4), "xxxx");
    // A maximum beyond the destination is held to the destination.
    EXPECT_EQ(Reg_Read("main", "Text", small, 100, nullptr), 0);
    EXPECT_EQ(std::string(small, 4), "xxxx");

    char buf[16] = {};
    EXPECT_EQ(Reg_Read("main", "Text", buf, 0, &size), 1);
    EXPECT_STREQ(buf, "abcdef");
    // The size includes the terminator: 6 characters and 1 zero byte.
    EXPECT_EQ(size, 7u);

    char raw[8] = {};
    EXPECT_EQ(Reg_ReadBytes("main", "Bin", raw, sizeof raw, 0, &size), 1);
    EXPECT_EQ(std::string(raw, 8), "12345678");
    EXPECT_EQ(Reg_ReadBytes("main", "Bin", raw, 4, 0, &size), 0);
}

TEST_F(RegTest, ReadDwordGivesZeroWhenUnreadable) {
    EXPECT_EQ(Reg_ReadDword("main", "Nothing"), 0u); // no key at all
    ASSERT_EQ(Reg_WriteDword("main", "Value", 0xabcd), 1);
    EXPECT_EQ(Reg_ReadDword("main", "Value"), 0xabcdu);
    EXPECT_EQ(Reg_ReadDword("main", "Nothing"), 0u);
    // Six bytes are too many for a DWORD. The result is 0, which a caller can't tell from a stored
    // 0.
    ASSERT_EQ(Reg_Write("main", "Long", REG_BINARY, "123456", 6), 1);
    EXPECT_EQ(Reg_ReadDword("main", "Long"), 0u);
}

TEST_F(RegTest, WriteComputesTheSizeWhenGivenZero) {
    struct Case {
        const char* name;
        DWORD type;
        const char* data;
        // Sizes include the terminators: "hello" is 5 + 1 = 6, and the list "ab", "cd" is 3 + 3
        // and a closing zero, 7.
        DWORD expected;
    } cases[] = {
        {"Sz", REG_SZ, "hello", 6},
        {"EmptySz", REG_SZ, "", 1},
        {"Dw", REG_DWORD, "\x01\x02\x03\x04", 4},
        {"Multi", REG_MULTI_SZ, "ab\0cd\0\0", 7},
        {"EmptyMulti", REG_MULTI_SZ, "\0\0", 2},
        {"Bin", REG_BINARY, "abc", 0}, // no rule: an empty value
    };
    for (const Case& c : cases)
        ASSERT_EQ(Reg_Write("voice", c.name, c.type, c.data, 0), 1) << c.name;
    Reload();
    for (const Case& c : cases) {
        // The returned size alone can't tell an empty value from a missing one, as both give 0.
        // The type can: it is REG_BINARY for the empty value and 0 for a missing one.
        DWORD type = 99;
        EXPECT_EQ(Reg_QueryValueInfo("voice", c.name, &type), c.expected) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
    DWORD type = 99;
    EXPECT_EQ(Reg_QueryValueInfo("voice", "Missing", &type), 0u);
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(Reg_QueryValueInfo("nokey", "Missing", &type), 0u);
}

TEST_F(RegTest, KeysAreTheProductKeyAndItsSubKeys) {
    // A null and an empty sub-key both mean the top key, and value names match whatever their
    // case.
    ASSERT_EQ(Reg_WriteDword(nullptr, "Top", 1), 1);
    EXPECT_EQ(Reg_ReadDword("", "top"), 1u);
    // Scripts write under "Main": the same key as the options.
    ASSERT_EQ(Reg_WriteDword("Main", "ScriptFlag", 5), 1);
    ASSERT_EQ(Reg_WriteDword("Main", "SoundVolume", 1234), 1);
    EXPECT_EQ(Reg_ReadDword("main", "scriptflag"), 5u);
    Reload();
    Opt_ReadStartOptions();
    EXPECT_EQ(SoundVolume, 1234);
    std::string text = ReadAll(file);
    EXPECT_NE(text.find("\n[Software\\Velmora\\quorin]\n\"Top\"=dword:00000001\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\n[Software\\Velmora\\quorin\\Main]\n"), std::string::npos) << text;
    // The section keeps the spelling it was written with; looking it up as "main" adds no second
    // section.
    EXPECT_EQ(text.find("quorin\\main]"), std::string::npos) << text;
}

TEST_F(RegTest, WithoutASettingsFileEveryOptionHasItsDefault) {
    ASSERT_FALSE(fs::exists(file));
    Opt_ReadMusicDevice();
    Opt_ReadStartOptions();
    Opt_ReadDisplayOptions();
    // The globals are copied here, right after the three readers ran, so the Opt_ReadMain calls
    // below can't influence what is compared.
    const std::pair<const char*, int> globals[] = {
        {"MusicDevice", MusicDevice},
        {"MsgSkipUnseen", MsgSkipUnseen},
        {"MsgUseRuby", MsgUseRuby},
        {"MsgAutoInterval", MsgAutoInterval},
        {"VoiceSkip", VoiceSkip},
        {"WndColor", WndColor},
        {"SoundVolume", SoundVolume},
        {"MusicVolume", MusicVolume},
        {"VoiceVolume", VoiceVolume},
        {"AdvEffectEnable", AdvEffectEnable},
        {"ComboSlowMotion", ComboSlowMotion},
        {"LimitVisualPart", LimitVisualPart},
        {"BaloonEnable", BaloonEnable},
        {"BaloonTime", BaloonTime},
        {"CursorAutoMove", CursorAutoMove},
        {"CursorSpeed", CursorSpeed},
        {"TextureFilterMin", TextureFilterMin},
        {"TextureFilterMag", TextureFilterMag},
        {"ReflectLevel", ReflectLevel},
        {"BumpMap", BumpMap},
    };
    const std::pair<const char*, DWORD> expected[] = {
        {"SafetyQuit", 0},        {"MusicDevice", 1},      {"MsgSkipUnseen", 0},      {"MsgUseRuby", 1},
        {"MsgAutoInterval", 500}, {"VoiceSkip", 0},        {"WndColor", 0x80000000u}, {"SoundVolume", 10000},
        {"MusicVolume", 10000},   {"VoiceVolume", 10000},  {"AdvEffectEnable", 1},    {"ComboSlowMotion", 0},
        {"LimitVisualPart", 0},   {"BaloonEnable", 1},     {"BaloonTime", 1000},      {"CursorAutoMove", 1},
        {"CursorSpeed", 4},       {"TextureFilterMin", 1}, {"TextureFilterMag", 1},   {"ReflectLevel", 1},
        {"BumpMap", 1},           {"DevType", 1},          {"Fullscreen", 1},         {"Vsync", 1},
        {"HWCursor", 1},          {"SkipOp", 0},           {"DrawMode", 0},           {"ScreenWidth", 800},
        {"ScreenHeight", 600},    {"RefreshRate", 0},      {"FieldReduce", 0},        {"CharReduce", 0},
        {"DepthFormat", 0},       {"Fullcolor", 0},
    };
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(Opt_ReadMain(name), value) << name;
        for (const auto& [gname, gvalue] : globals)
            if (std::strcmp(gname, name) == 0) {
                // Compared as DWORD because the default of WndColor, 0x80000000, is negative when
                // held in an int.
                EXPECT_EQ(static_cast<DWORD>(gvalue), value) << name;
            }
    }
    EXPECT_EQ(Opt_ReadSafetyQuit(), 0u);
    // Ties the list above to the table: an option added to the table without an expected default
    // fails here.
    EXPECT_EQ(OptionTableCount, std::size(expected) + 3); // and "WindowRect", "WebPage", "SupportMail"
    const OptionInfo* rect = Opt_Find("windowrect");
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->type, REG_BINARY);
    EXPECT_EQ(rect->size, 16u);
    EXPECT_FALSE(rect->hasDefault);

    int voice = 0;
    // False means that no value is stored, but the variable is still set, to 1: a voice is on by
    // default.
    EXPECT_FALSE(Opt_ReadVoiceSwitch(OPT_VOICE_MALE, voice));
    EXPECT_EQ(voice, 1);
    EXPECT_FALSE(Opt_ReadVoiceSwitch(OPT_VOICE_FEMALE, voice));
    EXPECT_EQ(voice, 1);
    // Reading creates no file and logs nothing.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(log, "");
}

TEST_F(RegTest, TheEntryReadsItsValuesButNotMsgUseRuby) {
    // A value of each range other than the default.
    const std::pair<const char*, DWORD> stored[] = {
        {"MusicDevice", 2},      {"MsgSkipUnseen", 1},     {"MsgUseRuby", 0},      {"MsgAutoInterval", 2000},
        {"VoiceSkip", 1},        {"WndColor", 0x12345678}, {"SoundVolume", 1234},  {"MusicVolume", 2345},
        {"VoiceVolume", 3456},   {"AdvEffectEnable", 0},   {"ComboSlowMotion", 1}, {"LimitVisualPart", 1},
        {"BaloonEnable", 0},     {"BaloonTime", 3000},     {"CursorAutoMove", 0},  {"CursorSpeed", 2},
        {"TextureFilterMin", 3}, {"TextureFilterMag", 0},  {"ReflectLevel", 2},    {"BumpMap", 0}};
    // The values differ from the defaults the globals were reset to, so a reader that skips one
    // shows up below.
    for (const auto& [name, value] : stored)
        ASSERT_EQ(Opt_WriteMain(name, value), 1);
    Reload();
    Opt_ReadMusicDevice();
    Opt_ReadStartOptions();
    Opt_ReadDisplayOptions();
    for (const auto& [name, value] : stored) {
        const OptionInfo* o = Opt_Find(name);
        ASSERT_NE(o, nullptr);
        ASSERT_NE(o->global, nullptr);
        // MsgUseRuby is stored as 0, but its global stays at the default 1 because these three
        // readers leave it out.
        int expected = std::strcmp(name, "MsgUseRuby") == 0 ? 1 : static_cast<int>(value);
        EXPECT_EQ(*o->global, expected) << name;
    }
    EXPECT_EQ(log, "");
}

// Each DWORD setting at the extremes a damaged or hand-edited file holds:
// what the program computes with, and the one line that says so.
TEST_F(RegTest, EverySettingIsTakenBackIntoItsRange) {
    // As signed ints these are 2147483647, -2147483648 and -1, the form in which the log prints
    // them.
    constexpr DWORD kExtremes[] = {0x7fffffffu, 0x80000000u, 0xffffffffu};
    struct Case {
        const char* name;
        const char* range; // null: every value is kept
        // Numeric ranges clamp the signed value, so 0..3000 gives 3000, 0, 0. Switches turn any of
        // the extremes into 1, and lists of choices fall back to one choice, such as 1 for
        // MusicDevice. CharReduce has the range 0..1 but clamps like a number, giving 1, 0, 0.
        DWORD used[3];     // for each extreme
    };
    const Case cases[] = {
        {"SafetyQuit", nullptr, {}},
        {"MusicDevice", "1 or 2", {1, 1, 1}},
        {"MsgSkipUnseen", "0..1", {1, 1, 1}},
        {"MsgUseRuby", "0..1", {1, 1, 1}},
        {"MsgAutoInterval", "0..3000", {3000, 0, 0}},
        {"VoiceSkip", "0..1", {1, 1, 1}},
        {"WndColor", nullptr, {}},
        {"SoundVolume", "0..10000", {10000, 0, 0}},
        {"MusicVolume", "0..10000", {10000, 0, 0}},
        {"VoiceVolume", "0..10000", {10000, 0, 0}},
        {"AdvEffectEnable", "0..1", {1, 1, 1}},
        {"ComboSlowMotion", "0..1", {1, 1, 1}},
        {"LimitVisualPart", "0..1", {1, 1, 1}},
        {"BaloonEnable", "0..1", {1, 1, 1}},
        {"BaloonTime", "0..3000", {3000, 0, 0}},
        {"CursorAutoMove", "0..1", {1, 1, 1}},
        {"CursorSpeed", "1..4", {4, 1, 1}},
        {"TextureFilterMin", "0..5", {5, 0, 0}},
        {"TextureFilterMag", "0..5", {5, 0, 0}},
        {"ReflectLevel", "0..3", {3, 0, 0}},
        {"BumpMap", "0..1", {1, 1, 1}},
        {"DevType", "1, 2, 3 or 4", {1, 1, 1}},
        {"Fullscreen", "0..1", {1, 1, 1}},
        {"Vsync", "0..1", {1, 1, 1}},
        {"HWCursor", "0..1", {1, 1, 1}},
        {"SkipOp", "0..1", {1, 1, 1}},
        {"DrawMode", "0..4", {4, 0, 0}},
        {"ScreenWidth", "800..16384", {16384, 800, 800}},
        {"ScreenHeight", "600..16384", {16384, 600, 600}},
        {"RefreshRate", "0..1000", {1000, 0, 0}},
        {"FieldReduce", "0..2", {2, 0, 0}},
        {"CharReduce", "0..1", {1, 0, 0}},
        {"DepthFormat", "0, 80, 77 or 71", {0, 0, 0}},
        {"Fullcolor", "0..1", {1, 1, 1}},
    };
    // Every DWORD of the table has its case.
    std::size_t dwords = 0;
    for (std::size_t i = 0; i < OptionTableCount; ++i)
        if (OptionTable[i].type == REG_DWORD) {
            ++dwords;
            EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases), [&](const Case& c) {
                return std::strcmp(c.name, OptionTable[i].name) == 0;
            })) << OptionTable[i].name;
        }
    // With a case found for each DWORD entry, equal counts also rule out a case left over for an
    // option no longer in the table.
    EXPECT_EQ(dwords, std::size(cases));

    for (std::size_t e = 0; e < std::size(kExtremes); ++e) {
        const DWORD extreme = kExtremes[e];
        SCOPED_TRACE(extreme);
        // Removes what the previous extreme stored, so this round begins with an empty store.
        fs::remove(file);
        Reload();
        for (const Case& c : cases)
            ASSERT_EQ(Opt_WriteMain(c.name, extreme), 1) << c.name;
        Reload();
        // Without this, a global could still hold the result of the previous extreme and hide a
        // reader that did nothing.
        ResetOptionGlobals();
        log.clear();
        Opt_ReadMusicDevice();
        Opt_ReadStartOptions();
        Opt_ReadDisplayOptions();
        for (const Case& c : cases) {
            const DWORD used = c.range ? c.used[e] : extreme;
            const OptionInfo* o = Opt_Find(c.name);
            ASSERT_NE(o, nullptr);
            // The replacement must itself lie in the range, or it would be taken back again when
            // stored and read.
            EXPECT_TRUE(Opt_InRange(*o, used)) << c.name;
            EXPECT_EQ(Opt_ReadMain(c.name), used) << c.name;
            // The entry's readers give their globals the same value, but
            // for the one the entry never reads.
            if (o->global && std::strcmp(c.name, "MsgUseRuby") != 0) {
                EXPECT_EQ(static_cast<DWORD>(*o->global), used) << c.name;
            }
            // Read twice (and the start-up dialog reads its values at every
            // change), a value taken back is logged once.
            Opt_ReadMain(c.name);
            // For BaloonTime holding 0xffffffff the line reads: is -1, out of range (0..3000);
            // using 0.
            const std::string line = std::string("Settings: \"") + c.name + "\" is " +
                                     std::to_string(static_cast<int>(extreme)) + ", out of range (" +
                                     (c.range ? c.range : "") + "); using " +
                                     std::to_string(static_cast<int>(used)) + ".\r\n";
            std::size_t count = 0;
            for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
                ++count;
            EXPECT_EQ(count, c.range ? 1u : 0u) << c.name << "\n" << log;
            if (!c.range) {
                // Options that keep every value must not be named in the log at all.
                EXPECT_EQ(log.find(std::string("\"") + c.name + "\""), std::string::npos) << log;
            }
        }
        // The file keeps what it held: only the option pages write.
        for (const Case& c : cases)
            EXPECT_EQ(Reg_ReadDword("main", c.name), extreme) << c.name;
    }
}

// The switches outside the table, in sub-key "voice" and the battle's
// developer switches of "main", are 0 or 1 the same way.
TEST_F(RegTest, SwitchesOutsideTheTableAreTakenBackToOn) {
    ASSERT_EQ(Opt_WriteVoiceSwitch("male", 0x7fffffff), 1);
    // As a number -2147483648 would clamp to 0, but a switch goes to 1. The name has bytes above
    // 0x7f, which must return unchanged in the log line.
    ASSERT_EQ(Opt_WriteVoiceSwitch("\xc0\xee\xcb\xc4", static_cast<int>(0x80000000u)), 1);
    ASSERT_EQ(Opt_WriteVoiceSwitch("female", 0), 1);
    ASSERT_EQ(Opt_WriteMain("FrameTimes", 0xffffffffu), 1);
    ASSERT_EQ(Opt_WriteMain("BattleEffects", 0), 1);
    Reload();
    int value = 7;
    EXPECT_TRUE(Opt_ReadVoiceSwitch("male", value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(Opt_ReadVoiceSwitch("\xc0\xee\xcb\xc4", value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(Opt_ReadVoiceSwitch("female", value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(Opt_ReadMainSwitch("FrameTimes", 0), 1u);
    EXPECT_EQ(Opt_ReadMainSwitch("BattleEffects", 1), 0u);
    // A missing switch returns the caller's default as it is: even 7 passes, and nothing is
    // logged.
    EXPECT_EQ(Opt_ReadMainSwitch("Missing", 7), 7u);
    EXPECT_EQ(log, "Settings: \"voice\\male\" is 2147483647, out of range (0..1); using 1.\r\n"
                   "Settings: \"voice\\\xc0\xee\xcb\xc4\" is -2147483648, out of range (0..1); using 1.\r\n"
                   "Settings: \"FrameTimes\" is -1, out of range (0..1); using 1.\r\n");
}

// "WindowRect" keeps the whole window on a 1920 x 1080 screen, or its right
// and bottom edges when the window is the larger.
TEST_F(RegTest, TheWindowPlaceIsKeptOnTheScreen) {
    // left and top are the stored position, width and height the current window size, x and y the
    // place expected.
    struct Case {
        LONG left, top;
        int width, height;
        LONG x, y;
        const char* range; // null: nothing logged
    };
    // The largest position is the screen less the window: 1920 - 800 = 1120 and 1080 - 640 = 440.
    // A window 1106 high exceeds the screen's 1080, so its top can only be 0.
    const Case cases[] = {
        {100, 40, 800, 640, 100, 40, nullptr},
        {1120, 440, 800, 640, 1120, 440, nullptr},
        {-50, 20, 800, 640, 0, 20, "0..1120, 0..440"},
        {5000, 40, 800, 640, 1120, 40, "0..1120, 0..440"},
        {0x7fffffff, 0x7fffffff, 800, 640, 1120, 440, "0..1120, 0..440"},
        {INT32_MIN, -1, 800, 640, 0, 0, "0..1120, 0..440"},
        // Larger than the screen: its top-left, with the menu bar, stays on it.
        {30, 30, 2000, 1200, 0, 0, "0..0, 0..0"},
        {0, 0, 1920, 1106, 0, 0, nullptr},
        {-40, 300, 1920, 1106, 0, 0, "0..0, 0..0"},
    };
    // Asked before anything is stored: a missing rectangle places the window at 0, 0.
    const POINT none = Opt_ReadWindowPlace(800, 640, 1920, 1080);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.y, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        log.clear();
        // Right and bottom are stored as 0, since the place depends on the left and top alone and
        // the size comes from the caller.
        ASSERT_EQ(Opt_WriteWindowRect(RECT{c.left, c.top, 0, 0}), 1);
        const POINT place = Opt_ReadWindowPlace(c.width, c.height, 1920, 1080);
        EXPECT_EQ(place.x, c.x);
        EXPECT_EQ(place.y, c.y);
        // A second reading must not log again; the comparison below allows one line at most.
        Opt_ReadWindowPlace(c.width, c.height, 1920, 1080);
        const auto pair = [](LONG a, LONG b) {
            return "(" + std::to_string(a) + ", " + std::to_string(b) + ")";
        };
        EXPECT_EQ(log, c.range ? "Settings: \"WindowRect\" is " + pair(c.left, c.top) + ", out of range (" +
                                     c.range + "); using " + pair(c.x, c.y) + ".\r\n"
                               : std::string());
    }
}

TEST_F(RegTest, PagesWriteTheirValues) {
    // Each value differs from its default, so a page that wrote defaults instead of the globals
    // would fail.
    MusicVolume = 1;
    SoundVolume = 2;
    VoiceVolume = 3;
    MusicDevice = 2;
    MsgSkipUnseen = 1;
    MsgUseRuby = 0;
    MsgAutoInterval = 3000;
    WndColor = 0x11223344;
    VoiceSkip = 1;
    BaloonEnable = 0;
    BaloonTime = 2000;
    AdvEffectEnable = 0;
    CursorAutoMove = 0;
    CursorSpeed = 2;
    ComboSlowMotion = 1;
    LimitVisualPart = 1;
    EXPECT_EQ(Opt_WriteSoundPage(), 1);
    EXPECT_EQ(Opt_WriteMessagePage(), 1);
    EXPECT_EQ(Opt_WriteOtherPage(), 1);
    Reload();
    const std::pair<const char*, DWORD> stored[] = {
        {"MusicVolume", 1},    {"SoundVolume", 2},  {"VoiceVolume", 3},        {"MusicDevice", 2},
        {"MsgSkipUnseen", 1},  {"MsgUseRuby", 0},   {"MsgAutoInterval", 3000}, {"WndColor", 0x11223344},
        {"VoiceSkip", 1},      {"BaloonEnable", 0}, {"BaloonTime", 2000},      {"AdvEffectEnable", 0},
        {"CursorAutoMove", 0}, {"CursorSpeed", 2},  {"ComboSlowMotion", 1},    {"LimitVisualPart", 1},
    };
    // Read straight from the registry, since Opt_ReadMain would put a default in place of a value
    // that wasn't written.
    for (const auto& [name, value] : stored)
        EXPECT_EQ(Reg_ReadDword("main", name), value) << name;
    // Nothing else was written.
    EXPECT_EQ(Reg_QueryValueInfo("main", "TextureFilterMin", nullptr), 0u);
}

TEST_F(RegTest, SafetyQuitVoiceSwitchesAndPadGuid) {
    ASSERT_EQ(Opt_WriteSafetyQuit(1), 1);
    EXPECT_EQ(Opt_ReadSafetyQuit(), 1u);
    ASSERT_EQ(Opt_WriteVoiceSwitch("female", 0), 1);
    ASSERT_EQ(Opt_WriteVoiceSwitch("\xc0\xee\xcb\xc4", 0), 1);
    GUID pad = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
    ASSERT_EQ(Opt_WritePadGuid(pad), 1);
    Reload();
    int value = 7;
    // The name was written in lower case; the lookup ignores case.
    EXPECT_TRUE(Opt_ReadVoiceSwitch("FEMALE", value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(Opt_ReadVoiceSwitch("\xc0\xee\xcb\xc4", value));
    EXPECT_EQ(value, 0);
    GUID read = {};
    EXPECT_TRUE(Opt_ReadPadGuid(read));
    EXPECT_EQ(std::memcmp(&read, &pad, sizeof pad), 0);

    // A stored GUID of the wrong size is not a GUID.
    ASSERT_EQ(Reg_Write("custom", "PadGUID", REG_BINARY, "0123456789abcdefX", 17), 1);
    GUID untouched = {};
    EXPECT_FALSE(Opt_ReadPadGuid(untouched));
    EXPECT_EQ(untouched.Data1, 0u);
}

TEST_F(RegTest, ABrokenFileGivesReadableValuesDefaultsAndOneLogLine) {
    WriteFile("Quorin Registry Settings 1.00\n[Software\\Velmora\\quorin\\main]\n"
              "\"SoundVolume\"=dword:00001388\n"
              "#$%garbage\n"
              "\"BaloonTime\"=dword:000007d0\n"
              "\"MusicVolume\"=dword:0000");
    Opt_ReadStartOptions();
    EXPECT_EQ(SoundVolume, 5000);
    EXPECT_EQ(BaloonTime, 2000);
    // The cut-off value counts as missing, so the default applies, as it does for CursorSpeed,
    // which the file doesn't mention.
    EXPECT_EQ(MusicVolume, 10000);
    EXPECT_EQ(CursorSpeed, 4);
    // Another round of reading must not report the same damage again.
    Opt_ReadDisplayOptions();
    EXPECT_EQ(log, "registry: " + file.string() +
                       ": 2 unreadable lines skipped (the first is line 4); the file as it was is kept as " +
                       file.string() + ".bad\r\n");
    EXPECT_EQ(ReadAll(root / "user" / "quorin.log"), log);

    // This write saves the file anew, and the values that could be read must survive it.
    ASSERT_EQ(Opt_WriteSafetyQuit(1), 1);
    Reload();
    // Clears the globals, so that 5000 and 2000 can only come from the saved file.
    ResetOptionGlobals();
    Opt_ReadStartOptions();
    EXPECT_EQ(SoundVolume, 5000);
    EXPECT_EQ(BaloonTime, 2000);
    EXPECT_EQ(Opt_ReadSafetyQuit(), 1u);
    // Still one line in total: the rewritten file has nothing unreadable left to report.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

TEST_F(RegTest, AFailedWriteReturnsZero) {
    ASSERT_EQ(Reg_WriteDword("main", "Kept", 1), 1);
    std::string saved = ReadAll(file);
    fs::rename(root / "cfg", root / "cfg.away");
    // A plain file now has the folder's name, so the settings file can't be created below it.
    // Unlike a permission change, this also stops a privileged user.
    std::ofstream(root / "cfg") << "a file, not a folder";
    EXPECT_EQ(Reg_WriteDword("main", "Kept", 2), 0);
    EXPECT_EQ(Reg_WriteDword("voice", "male", 0), 0);
    // The failed write must not show in later reads: the value is still 1, not 2.
    EXPECT_EQ(Reg_ReadDword("main", "Kept"), 1u);
    // The plain file has to go first, or the folder couldn't take its name back.
    fs::remove(root / "cfg");
    fs::rename(root / "cfg.away", root / "cfg");
    EXPECT_EQ(ReadAll(file), saved);
}

} // namespace
