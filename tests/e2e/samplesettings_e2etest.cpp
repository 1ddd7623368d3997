// The sample game started with a settings file whose values no option page
// offers, as a damaged or hand-edited one holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/SampleDrive.h"
#include "tests/fixtures/Desktop.h"

namespace {

class SampleSettingsTest : public SampleDrive {};

// The game starts and plays its title theme at the loudest music volume,
// each value taken back with one line in the log; the sound page stores
// what it took back, and the end stores the window's place on the screen.
TEST_F(SampleSettingsTest, ValuesOutOfRangeAreTakenBackAndTheTitleThemePlays) {
    struct Setting {
        const char* name;
        const char* stored;
        const char* line; // what the log says of it
    };
    const Setting settings[] = {
        {"MusicVolume", "7fffffff", "\"MusicVolume\" is 2147483647, out of range (0..10000); using 10000."},
        {"SoundVolume", "80000000", "\"SoundVolume\" is -2147483648, out of range (0..10000); using 0."},
        {"VoiceVolume", "ffffffff", "\"VoiceVolume\" is -1, out of range (0..10000); using 0."},
        {"MsgAutoInterval", "7fffffff",
         "\"MsgAutoInterval\" is 2147483647, out of range (0..3000); using 3000."},
        {"BaloonTime", "80000000", "\"BaloonTime\" is -2147483648, out of range (0..3000); using 0."},
        {"CursorSpeed", "7fffffff", "\"CursorSpeed\" is 2147483647, out of range (1..4); using 4."},
        {"TextureFilterMin", "7fffffff", "\"TextureFilterMin\" is 2147483647, out of range (0..5); using 5."},
        {"ReflectLevel", "80000000", "\"ReflectLevel\" is -2147483648, out of range (0..3); using 0."},
        {"FieldReduce", "7fffffff", "\"FieldReduce\" is 2147483647, out of range (0..2); using 2."},
        {"CharReduce", "ffffffff", "\"CharReduce\" is -1, out of range (0..1); using 0."},
        {"DrawMode", "ffffffff", "\"DrawMode\" is -1, out of range (0..4); using 0."},
    };
    std::vector<std::string> lines;
    for (const Setting& s : settings)
        lines.push_back(std::string("\"") + s.name + "\"=dword:" + s.stored);
    lines.push_back("\"WindowRect\"=hex:ff,ff,ff,7f,ff,ff,ff,7f,00,00,00,00,00,00,00,00");
    home.PutMainSettings(lines);

    const std::string audio = MixedAudioPath();
    ProcessRunner game;
    const std::string window = StartMixingTo(game, audio);
    ASSERT_FALSE(window.empty()) << ReadFileText(home.StderrPath(0));
    ASSERT_TRUE(Shows(window, "bmp\\title\\titlebg.png", 180s))
        << home.Log() << ReadFileText(home.StderrPath(0));
    // The title theme: the last second the driver wrote is not silence.
    std::this_thread::sleep_for(3s);
    EXPECT_GT(TailLoudness(audio), 200.0) << home.Log();
    ASSERT_TRUE(game.Running()) << ReadFileText(home.StderrPath(0));

    const std::string log = home.Log();
    for (const Setting& s : settings) {
        const std::string line = std::string("\r\nSettings: ") + s.line + "\r\n";
        const size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << line << "\n" << log;
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << line;
    }
    EXPECT_NE(log.find("\r\nSettings: \"WindowRect\" is (2147483647, 2147483647), out of range (0.."),
              std::string::npos)
        << log;

    // The sound page stores its values as it closes.
    ASSERT_TRUE(Desktop_Key(window, "F8"));
    const std::string sheet = Desktop_WaitForWindowNamed("环境选项", 60s, game.Pid());
    ASSERT_FALSE(sheet.empty()) << home.Log();
    ASSERT_TRUE(Desktop_Key(sheet, "Escape"));
    // (Each value is a write of its own.)
    const char* const kept[] = {"\"MusicVolume\"=dword:00002710", "\"SoundVolume\"=dword:00000000",
                                "\"VoiceVolume\"=dword:00000000"};
    std::string stored;
    EXPECT_TRUE(WaitUntil(
        [&] {
            stored = home.Settings();
            return std::all_of(std::begin(kept), std::end(kept),
                               [&](const char* value) { return stored.find(value) != std::string::npos; });
        },
        30s))
        << stored;

    // Ended as a session ends it, through the normal shut-down, which keeps
    // the window's place as it is now.
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(30s), 0) << ReadFileText(home.StderrPath(0));
    stored = home.Settings();
    EXPECT_NE(stored.find("\"WindowRect\"=hex:"), std::string::npos) << stored;
    EXPECT_EQ(stored.find("\"WindowRect\"=hex:ff,ff,ff,7f"), std::string::npos) << stored;
    EXPECT_EQ(ReadFileText(home.StderrPath(0)).find("runtime error"), std::string::npos);
}

} // namespace
