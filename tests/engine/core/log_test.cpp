/*
 * Checks where log lines go and what they look like there. Each LogTest gets its own temporary
 * program and user folders and a sink that collects the debugger output, so the file and the sink
 * can be compared. The first line of a run recreates the file and later ones append. When the file
 * cannot be written, lines still reach the sink, with one message that gives the reason. The last
 * test writes from several threads at once.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/data/FileArchive.h"
#include "engine/data/PathKind.h"
#include "platform/win32/debug.h"
#include "platform/win32/folders.h"

namespace fs = std::filesystem;

namespace {

struct Captured {
    std::string text;
};

// Appends, so the collected text shows the order of the lines as well as their content. The user
// pointer must be the Captured given when the sink was set.
void Capture(const char* text, void* user) {
    static_cast<Captured*>(user)->text += text;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class LogTest : public ::testing::Test {
  protected:
    // The log's switches are globals that outlive a test, so they are set back here: LogFirstWrite
    // 1 makes each test begin as a new run.
    void SetUp() override {
        // Process id and test name keep tests that run at the same time out of each other's
        // folders.
        root = fs::temp_directory_path() / ("quorin_log_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "prog");
        fs::create_directories(root / "user");
        Plat_OverrideFolders((root / "prog").string(), (root / "user").string(), (root / "cfg").string());
        Plat_SetDebugOutputSink(Capture, &captured);
        LogEnabled = 1;
        LogFirstWrite = 1;
    }
    // The sink holds a pointer into this fixture and must be unhooked before the fixture is
    // destroyed. The second root is global too, and one test below changes it.
    void TearDown() override {
        Plat_SetDebugOutputSink(nullptr, nullptr);
        FileArchive::Get().ResetSecondRoot();
        fs::remove_all(root);
    }
    fs::path root;
    Captured captured;
};

TEST_F(LogTest, FirstLineRecreatesLaterLinesAppendAndReachDebugger) {
    std::ofstream(root / "user" / "quorin.log") << "old run\r\n";
    Log_Printf("first %d", 1);
    Log_Printf("second");
    EXPECT_EQ(ReadAll(root / "user" / "quorin.log"), "first 1\r\nsecond\r\n");
    EXPECT_EQ(captured.text, "first 1\r\nsecond\r\n");
}

// A log file already present in the program folder draws the lines there. Its old content is still
// replaced, since this is the run's first line.
TEST_F(LogTest, ProgramFolderLogWinsOverUserFolder) {
    std::ofstream(root / "prog" / "quorin.log") << "x";
    Log_Printf("here");
    EXPECT_EQ(ReadAll(root / "prog" / "quorin.log"), "here\r\n");
    EXPECT_FALSE(fs::exists(root / "user" / "quorin.log"));
}

// The returned count leaves out the line end: 1021 is returned while the file holds 1023 bytes.
TEST_F(LogTest, LongLinesAreCutAt1021Characters) {
    std::string longText(3000, 'a');
    EXPECT_EQ(Log_Printf("%s", longText.c_str()), 1021);
    EXPECT_EQ(ReadAll(root / "user" / "quorin.log"), std::string(1021, 'a') + "\r\n");
}

// Log_FormatV takes a va_list, so this wrapper builds one from plain arguments.
std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = Log_FormatV(format, args);
    va_end(args);
    return text;
}

// The cut at 1021 characters belongs to Log_Printf; Log_FormatV must return all 5003 characters
// here.
TEST(LogFormatTest, TextsOfAnyLength) {
    const std::string word(5000, 'w');
    EXPECT_EQ(FormatText("%s|%d", word.c_str(), 42), word + "|42");
    EXPECT_EQ(FormatText("%s", ""), "");
}

TEST_F(LogTest, DisabledLogDropsLinesAndUnwritableFileStillReachesDebugger) {
    LogEnabled = 0;
    EXPECT_EQ(Log_Printf("dropped"), 0);
    EXPECT_TRUE(captured.text.empty());
    LogEnabled = 1;
    fs::create_directories(root / "user" / "quorin.log"); // a folder: the open fails
    Log_Printf("only debugger");
    Log_Printf("still only debugger");
    // Standard error is told once why, after the first line that missed the file.
    const std::string problem = "The log file " + (root / "user" / "quorin.log").string() +
                                " cannot be written (it is a folder); its lines go only to standard error.";
    EXPECT_EQ(captured.text, "only debugger\r\n" + problem + "\r\nstill only debugger\r\n");
    // The flag is cleared even though the open failed. That ends the first write of the run, and
    // setting it to 1 again below brings the message back.
    EXPECT_EQ(LogFirstWrite, 0);
    EXPECT_EQ(Log_WriteProblem(), problem);
    // A new run tells it anew.
    LogFirstWrite = 1;
    captured.text.clear();
    Log_Printf("next run");
    EXPECT_EQ(captured.text, "next run\r\n" + problem + "\r\n");
}

TEST_F(LogTest, AWriteProblemNamesItsReasonAndATrialLeavesNoFile) {
    // Writable, and no line yet: the trial open makes no file.
    EXPECT_EQ(Log_WriteProblem(), "");
    EXPECT_FALSE(fs::exists(root / "user" / "quorin.log"));
    // A second root whose folder is not there.
    const std::string nowhere = (root / "nowhere").string() + "/";
    File_SetSecondRoot(nowhere.c_str());
    Log_Printf("lost");
    const std::string problem = "The log file " + nowhere +
                                "quorin.log cannot be written (its folder does not exist); its lines go only to "
                                "standard error.";
    EXPECT_EQ(captured.text, "lost\r\n" + problem + "\r\n");
    EXPECT_EQ(Log_WriteProblem(), problem);
    // Writable again: the next line lands and the problem is gone.
    fs::create_directories(root / "nowhere");
    // The earlier line is not kept for later: the new file holds "found" alone.
    Log_Printf("found");
    EXPECT_EQ(ReadAll(root / "nowhere" / "quorin.log"), "found\r\n");
    EXPECT_EQ(Log_WriteProblem(), "");
}

// The platform's lines for support (sound device, renderer) are log lines.
TEST_F(LogTest, PlatformLinesJoinTheLog) {
    Log_Printf("[DirectSound]");
    Plat_LogLine("DirectSound: no sound device; the mixer runs silently");
    EXPECT_EQ(ReadAll(root / "user" / "quorin.log"),
              "[DirectSound]\r\nDirectSound: no sound device; the mixer runs silently\r\n");
    EXPECT_EQ(captured.text, ReadAll(root / "user" / "quorin.log"));
}

} // namespace

namespace {

// The music stream's thread logs beside the main thread: no line is lost or
// torn.
TEST_F(LogTest, LinesFromSeveralThreadsAreAllKeptWhole) {
    // Static, because the sink is a plain function pointer and its lambda therefore cannot capture
    // a local. The lock is needed as several threads may append to the one string.
    static std::mutex sinkLock;
    Plat_SetDebugOutputSink(
        [](const char* text, void* user) {
            std::lock_guard<std::mutex> hold(sinkLock);
            static_cast<Captured*>(user)->text += text;
        },
        &captured);
    // The first line recreates the file, so it is written before the threads start and leaves them
    // only appends.
    Log_Printf("start");
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                Log_Printf("thread %d line %03d", t, i);
        });
    // The file is read only after every writer has ended.
    for (auto& thread : threads)
        thread.join();
    std::istringstream lines(ReadAll(root / "user" / "quorin.log"));
    std::set<std::string> seen;
    std::string line;
    while (std::getline(lines, line))
        seen.insert(line);
    // Every line is different, so the set must hold 1 + 4 * 200 = 801 entries. A lost line lowers
    // the count, and torn lines would add fragments.
    EXPECT_EQ(seen.size(), 1u + kThreads * kLines);
    // The file is read in binary mode and getline removes just the "\n", so the "\r" is still
    // there.
    EXPECT_EQ(seen.count("thread 3 line 199\r"), 1u);
}

} // namespace
