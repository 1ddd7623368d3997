/*
 * Checks KCC, which reads a container of named entries, each a run of coded commands with typed
 * parameters. Images are built by KccWriter and reach the KCC through a DATAFILEREADER or through
 * a MemorySource that counts its loads; the first access loads the image. The tests go from entry
 * to command to parameter, then through the name cache and the replacing of the reader. The later
 * ones patch bytes at the offsets in KccLayout and expect the whole file to be refused, with zero
 * counts, empty answers and one log line, however often it is asked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "engine/data/FileReader.h"
#include "engine/data/KCC.h"
#include "engine/core/Log.h"
#include "engine/data/Scramble.h"
#include "engine/data/ScriptParam.h"
#include "platform/win32/debug.h"
#include "platform/win32/folders.h"
#include "tests/fixtures/KccWriter.h"
#include "tests/fixtures/KdbWriter.h"
#include "tests/fixtures/MemorySource.h"

namespace fs = std::filesystem;
using Fixture::KccParam;

namespace {

// The line quotes the reader's name. FromBytes names its source "anime.kcc" too, so files on disk
// and images in memory share this one expectation.
const char kErrorLine[] = "KCC::load:Error \"anime.kcc\" has not been loaded.\r\n";

// The user pointer is the string registered with the sink. Text is appended, so a message logged
// twice shows up in an exact comparison.
void Capture(const char* text, void* user) {
    *static_cast<std::string*>(user) += text;
}

// walk: 10 (5, 2.5, "12.7"), 11 (-2.5, untyped, type 7), 12 ()
// run:  20 (0, 1, 2, 3, "ten", 1e10)    parameters 6-11; "ten" is number 10
// idle: no commands
Fixture::KccWriter SampleWriter() {
    Fixture::KccWriter w;
    w.AddEntry("walk");
    w.AddCommand(10, {KccParam::Int(5), KccParam::Float(2.5f), KccParam::String("12.7")});
    // Raw writes the type number and the value word as given, which puts types other than 1 to 3
    // into an otherwise valid file.
    w.AddCommand(11, {KccParam::Float(-2.5f), KccParam::Raw(0, 123), KccParam::Raw(7, 9)});
    w.AddCommand(12);
    w.AddEntry("run");
    // The first three commands use up parameters 0 to 5, so this run starts at 6 and "ten", at
    // index 4 of the command, is number 6 + 4 = 10.
    w.AddCommand(20, {KccParam::Int(0), KccParam::Int(1), KccParam::Int(2), KccParam::Int(3),
                      KccParam::String("ten"), KccParam::Float(1e10f)});
    w.AddEntry("idle");
    return w;
}

class KccTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("quorin_kcc_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "prog" / "data");
        fs::create_directories(root / "user");
        Plat_OverrideFolders((root / "prog").string() + "/", (root / "user").string() + "/",
                             (root / "cfg").string() + "/");
        Plat_SetDebugOutputSink(Capture, &log);
        // Both are globals that outlive a test, so they are set each time and no test depends on
        // what the one before left.
        LogEnabled = 1;
        LogFirstWrite = 1;
    }
    void TearDown() override {
        // Detached before the log string that the sink writes to goes away with the fixture.
        Plat_SetDebugOutputSink(nullptr, nullptr);
        fs::remove_all(root);
    }

    // The KCC takes over the source, which is why nothing here deletes it. The source counts into
    // the fixture's member, so the count can be read without keeping the source.
    std::unique_ptr<KCC> FromBytes(std::vector<BYTE> bytes, bool present = true) {
        auto* source = new Fixture::MemorySource(std::move(bytes), "anime.kcc", present);
        loads = 0;
        source->loads = &loads;
        return std::make_unique<KCC>(source);
    }

    // Loaded or refused with exactly one log line; a second access neither
    // reloads nor logs again.
    void ExpectRefused(KCC& kcc) {
        // This first access triggers the load and its log line; all the questions after it have to
        // be answered from the remembered refusal.
        EXPECT_EQ(kcc.EntryCount(), 0);
        EXPECT_EQ(kcc.CommandCount(), 0);
        EXPECT_TRUE(kcc.IsEmpty());
        EXPECT_TRUE(kcc.FindEntry("walk").IsEmpty());
        EXPECT_TRUE(kcc.GetEntry(0).IsEmpty());
        EXPECT_FALSE(kcc.load());
        EXPECT_EQ(log, kErrorLine);
        // At most and not exactly one, because a DATAFILEREADER does not count into this member
        // and leaves it at 0.
        EXPECT_LE(loads, 1);
    }

    fs::path root;
    std::string log;
    int loads = 0;
};

TEST_F(KccTest, LoadsThroughDataFileReaderFromProgramFolder) {
    ASSERT_TRUE(Fixture::WriteBytes((root / "prog" / "data" / "anime.kcc").string(), SampleWriter().Build()));
    KCC kcc(new DATAFILEREADER("anime.kcc", false));
    EXPECT_EQ(kcc.EntryCount(), 3);
    EXPECT_EQ(kcc.CommandCount(), 4);
    EXPECT_FALSE(kcc.IsEmpty());
    // Asks for an entry that is neither the first nor the last, so its command has to be found
    // through the entry's own first index.
    EXPECT_EQ(kcc.FindEntry("run").GetCommand(0).GetCode(), 20);
    EXPECT_EQ(log, "");
}

TEST_F(KccTest, MissingFileThroughReaderIsLoggedOnce) {
    KCC kcc(new DATAFILEREADER("anime.kcc", false));
    ExpectRefused(kcc);
}

TEST_F(KccTest, ScrambledFilesReadAsPlain) {
    for (DWORD mode : {1u, 2u}) {
        // Seed 0 is covered as well, as a scramble with a zero seed still has to be undone.
        for (DWORD seed : {0u, 0x12345678u}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " seed " << seed);
            std::vector<BYTE> image = SampleWriter().Build(mode, seed);
            // If the writer left the image plain, the reads below would succeed and prove nothing.
            ASSERT_NE(image, SampleWriter().Build());
            ASSERT_TRUE(Fixture::WriteBytes((root / "prog" / "data" / "anime.kcc").string(), image));
            KCC kcc(new DATAFILEREADER("anime.kcc", false));
            KCCCommand c = kcc.FindEntry("walk").GetCommand(0);
            EXPECT_EQ(c.GetCode(), 10);
            // One parameter of each type is read, the last from the string pool, so parameter
            // values and text both have to be unscrambled correctly.
            EXPECT_EQ(c.GetInt(0), 5);
            EXPECT_EQ(c.GetFloat(1), 2.5f);
            EXPECT_EQ(c.ToString(2), "12.7");
        }
    }
    EXPECT_EQ(log, "");
}

TEST_F(KccTest, WalksEntriesAndCommands) {
    auto kcc = FromBytes(SampleWriter().Build());
    ASSERT_EQ(kcc->EntryCount(), 3);
    struct Expected {
        const char* name;
        std::vector<std::pair<int, int>> commands; // code, parameter count
    };
    // Entries in the order they were added. "idle" has an empty list, so its inner loop does not
    // run and just the checks past the end apply.
    const Expected expected[] = {
        {"walk", {{10, 3}, {11, 3}, {12, 0}}},
        {"run", {{20, 6}}},
        {"idle", {}},
    };
    for (int e = 0; e < 3; ++e) {
        KCCEntry entry = kcc->GetEntry(e);
        EXPECT_STREQ(entry.GetName(), expected[e].name);
        // Stops before the loop if the count is wrong, since the loop indexes the expected list by
        // the real count.
        ASSERT_EQ(entry.GetCommandCount(), static_cast<int>(expected[e].commands.size()));
        for (int c = 0; c < entry.GetCommandCount(); ++c) {
            EXPECT_EQ(entry.GetCommand(c).GetCode(), expected[e].commands[c].first);
            EXPECT_EQ(entry.GetCommand(c).GetParamCount(), expected[e].commands[c].second);
        }
        // One past the end and negative indices are empty.
        EXPECT_EQ(entry.GetCommand(entry.GetCommandCount()).GetCode(), -1);
        EXPECT_EQ(entry.GetCommand(-1).GetCode(), -1);
    }
    EXPECT_EQ(log, "");
}

TEST_F(KccTest, ParameterConversionsByType) {
    auto kcc = FromBytes(SampleWriter().Build());
    KCCEntry walk = kcc->FindEntry("walk");
    KCCEntry run = kcc->FindEntry("run");
    struct Case {
        KCCCommand command;
        // Counted within the command, not within the file.
        int index;
        int type;
        int32_t asInt;
        float asFloat;
        const char* asText;
        int paramType; // as ToParam sets it
    };
    // Conversion to int drops the fraction toward zero: 2.5 gives 2, -2.5 gives -2 and "12.7"
    // gives 12, while "ten" gives 0. 1e10 does not fit 32 bits and keeps its low part: 10000000000
    // - 2 * 4294967296 = 1410065408. Types 0 and 7 read as 0 and as empty text.
    const Case cases[] = {
        {walk.GetCommand(0), 0, 1, 5, 5.0f, "5", SPT_INT},
        {walk.GetCommand(0), 1, 2, 2, 2.5f, "2.5", SPT_FLOAT},
        {walk.GetCommand(0), 2, 3, 12, 12.7f, "12.7", SPT_TEXT},
        {walk.GetCommand(1), 0, 2, -2, -2.5f, "-2.5", SPT_FLOAT},
        {walk.GetCommand(1), 1, 0, 0, 0.0f, "", SPT_TEXT},
        {walk.GetCommand(1), 2, 7, 0, 0.0f, "", SPT_TEXT},
        {run.GetCommand(0), 3, 1, 3, 3.0f, "3", SPT_INT},
        {run.GetCommand(0), 4, 3, 0, 0.0f, "ten", SPT_TEXT}, // absolute parameter 10
        {run.GetCommand(0), 5, 2, 1410065408, 1e10f, "1e+10", SPT_FLOAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.command.GetCode() << " index " << c.index);
        int type = -1;
        // Even a parameter of an unknown type has a value word to point to; a null pointer is kept
        // for indices out of range.
        EXPECT_NE(c.command.GetRaw(c.index, &type), nullptr);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(c.command.GetInt(c.index), c.asInt);
        EXPECT_EQ(c.command.GetFloat(c.index), c.asFloat);
        std::string scratch = "old";
        EXPECT_STREQ(c.command.GetString(c.index, scratch), c.asText);
        EXPECT_EQ(c.command.ToString(c.index), c.asText);
        // Starts with other text to show that CopyString replaces the target and does not append
        // to it.
        std::string target = "old";
        EXPECT_EQ(c.command.CopyString(c.index, target), c.asText);
        EXPECT_EQ(target, c.asText);
        // Starts as an integer, so the text and float cases prove that ToParam changes the type as
        // well as the value.
        ScriptParam param(int32_t{99});
        c.command.ToParam(c.index, param);
        EXPECT_EQ(param.GetType(), c.paramType);
        EXPECT_EQ(param.ToText(), c.asText);
        ScriptParamEx ex = c.command.ToParamEx(c.index);
        EXPECT_EQ(ex.GetType(), c.paramType);
        EXPECT_EQ(ex.ToInt(), c.asInt);
    }
}

TEST_F(KccTest, StringParameterPointsIntoThePool) {
    auto kcc = FromBytes(SampleWriter().Build());
    KCCCommand c = kcc->FindEntry("walk").GetCommand(0);
    std::string scratch;
    // The scratch string is there for values that have to be turned into text; a string parameter
    // leaves it alone, so the pointer stays tied to the KCC's image.
    const char* text = c.GetString(2, scratch);
    EXPECT_TRUE(scratch.empty()); // the pool text itself, not a copy
    EXPECT_STREQ(text, "12.7");
    int type = 0;
    const BYTE* raw = static_cast<const BYTE*>(c.GetRaw(0, &type));
    ASSERT_NE(raw, nullptr);
    // The raw pointer leads to the stored value word, whose lowest byte comes first: the integer 5
    // starts with byte 5.
    EXPECT_EQ(raw[0], 5);
}

TEST_F(KccTest, TypeOfParameterTenComesFromSecondTypeWord) {
    Fixture::KccLayout layout;
    std::vector<BYTE> image = SampleWriter().Build(0, 0, &layout);
    // Makes sure that a parameter 10 exists before its words are patched.
    ASSERT_GE(layout.paramCount, 11u);
    // Parameter 10 ("ten") is string; make bits 0-2 of the second word say
    // integer: its value word (a pool offset) is then read as a number.
    DWORD word = Fixture::GetU32(image, layout.paramTypes + 4);
    ASSERT_EQ(word & 7, 3u);
    // Clears the low three bits and writes 1, so the neighbours in the same word keep their types.
    Fixture::PutU32(image, layout.paramTypes + 4, (word & ~7u) | 1);
    DWORD poolOffset = Fixture::GetU32(image, layout.paramValues + 10 * 4);
    auto kcc = FromBytes(image);
    KCCCommand c = kcc->FindEntry("run").GetCommand(0);
    int type = 0;
    // Index 4 of this command is parameter 6 + 4 = 10, the one just changed.
    c.GetRaw(4, &type);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(c.GetInt(4), static_cast<int32_t>(poolOffset));
    c.GetRaw(3, &type); // parameter 9, top of the first word, untouched
    EXPECT_EQ(type, 1);
    EXPECT_EQ(c.GetInt(3), 3);
}

TEST_F(KccTest, NameCacheAnswersRepeatsAndAlternation) {
    auto kcc = FromBytes(SampleWriter().Build());
    EXPECT_STREQ(kcc->FindEntry("walk").GetName(), "walk");
    // The count rises when a lookup has to search the entries, and stays the same when the cache
    // answers.
    EXPECT_EQ(kcc->ScanCount(), 1);
    EXPECT_STREQ(kcc->FindEntry("walk").GetName(), "walk");
    EXPECT_EQ(kcc->ScanCount(), 1);
    EXPECT_STREQ(kcc->FindEntry("run").GetName(), "run");
    EXPECT_EQ(kcc->ScanCount(), 2);
    // Eight lookups that alternate between two names. With a single slot each would push the other
    // out and scan again; two slots answer them all.
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(kcc->FindEntry("walk").GetName(), "walk");
        EXPECT_STREQ(kcc->FindEntry("run").GetName(), "run");
    }
    EXPECT_EQ(kcc->ScanCount(), 2);
    // A miss scans and leaves both slots alone.
    EXPECT_TRUE(kcc->FindEntry("jump").IsEmpty());
    EXPECT_EQ(kcc->ScanCount(), 3);
    // Both names still answer without a scan, so the miss above neither took a slot nor was
    // stored.
    kcc->FindEntry("walk");
    kcc->FindEntry("run");
    EXPECT_EQ(kcc->ScanCount(), 3);
    // A third name pushes out the older slot.
    EXPECT_STREQ(kcc->FindEntry("idle").GetName(), "idle"); // slots: idle, run
    EXPECT_EQ(kcc->ScanCount(), 4);
    kcc->FindEntry("run");
    EXPECT_EQ(kcc->ScanCount(), 4);
    // "walk" was the older name when "idle" came in, so it is gone and needs the fifth scan.
    kcc->FindEntry("walk");
    EXPECT_EQ(kcc->ScanCount(), 5);
}

TEST_F(KccTest, NamesAreCaseSensitiveAndFirstMatchWins) {
    Fixture::KccWriter w = SampleWriter();
    // A second "walk" at the end of the file, with code 99, to show which of two equal names is
    // found.
    w.AddEntry("walk");
    w.AddCommand(99);
    auto kcc = FromBytes(w.Build());
    KCCEntry e = kcc->FindEntry("Walk");
    EXPECT_TRUE(e.IsEmpty());
    // An empty entry can be used like a real one: its name is "" and not null, and its commands
    // are empty too.
    EXPECT_STREQ(e.GetName(), "");
    EXPECT_EQ(e.GetCommandCount(), 0);
    EXPECT_EQ(e.GetCommand(0).GetCode(), -1);
    EXPECT_EQ(kcc->FindEntry("walk").GetCommand(0).GetCode(), 10);
    EXPECT_TRUE(kcc->FindEntry(nullptr).IsEmpty());
}

TEST_F(KccTest, OutOfRangeGivesEmptyAnswers) {
    auto kcc = FromBytes(SampleWriter().Build());
    EXPECT_TRUE(kcc->GetEntry(-1).IsEmpty());
    // The sample has entries 0 to 2, so 3 is the first index outside.
    EXPECT_TRUE(kcc->GetEntry(3).IsEmpty());
    KCCCommand c = kcc->FindEntry("walk").GetCommand(0);
    // "walk" has commands 0 to 2. Index 3 would be the command of "run" in the shared table, and
    // must not be reached from here.
    KCCCommand none = kcc->FindEntry("walk").GetCommand(3);
    EXPECT_EQ(none.GetCode(), -1);
    EXPECT_EQ(none.GetParamCount(), 0);
    for (const KCCCommand& command : {c, none}) {
        // Index 3 is just past the three parameters of the first command. The file does have a
        // parameter 3, the -2.5 of the next command, so the limit has to be the command's own
        // count.
        for (int index : {-1, 3, 1000}) {
            // Starts at 5, so the 0 expected below has to be written by the failing call.
            int type = 5;
            EXPECT_EQ(command.GetRaw(index, &type), nullptr);
            EXPECT_EQ(type, 0);
            EXPECT_EQ(command.GetInt(index), 0);
            EXPECT_EQ(command.GetFloat(index), 0.0f);
            std::string scratch;
            EXPECT_STREQ(command.GetString(index, scratch), "");
            ScriptParam p(int32_t{1});
            command.ToParam(index, p);
            EXPECT_EQ(p.GetType(), SPT_TEXT);
            EXPECT_EQ(p.ToText(), "");
        }
    }
}

TEST_F(KccTest, ContainersWithoutCommandsLoadButAreEmpty) {
    Fixture::KccWriter onlyNames;
    onlyNames.AddEntry("a");
    onlyNames.AddEntry("b");
    auto kcc = FromBytes(onlyNames.Build());
    // IsEmpty goes by the commands: two entries without any command still count as empty, although
    // both can be found by name.
    EXPECT_TRUE(kcc->IsEmpty());
    EXPECT_EQ(kcc->EntryCount(), 2);
    EXPECT_STREQ(kcc->FindEntry("b").GetName(), "b");

    auto nothing = FromBytes(Fixture::KccWriter().Build());
    EXPECT_TRUE(nothing->IsEmpty());
    // Having nothing inside is not an error: load succeeds and logs nothing, unlike a refused
    // file.
    EXPECT_TRUE(nothing->load());
    EXPECT_EQ(log, "");
}

TEST_F(KccTest, NoReaderIsEmptyWithoutLogLine) {
    KCC kcc;
    EXPECT_TRUE(kcc.IsEmpty());
    // The load fails for want of a reader, but there is no file to name in a log line, so none is
    // written.
    EXPECT_FALSE(kcc.load());
    EXPECT_EQ(log, "");
}

TEST_F(KccTest, InitReplacesReaderAndLoadsWhenAsked) {
    KCC kcc(new Fixture::MemorySource(SampleWriter().Build(), "first.kcc"));
    EXPECT_EQ(kcc.EntryCount(), 3);
    // Puts "walk" of the first file into the cache, so a cache that survived Init would give code
    // 10 below instead of 77.
    kcc.FindEntry("walk");
    Fixture::KccWriter other;
    other.AddEntry("walk");
    other.AddCommand(77);
    auto* second = new Fixture::MemorySource(other.Build(), "second.kcc");
    second->loads = &loads;
    // With false the reader is just stored, and the result is true although nothing was read; the
    // load waits for the first lookup.
    EXPECT_TRUE(kcc.Init(second, false));
    EXPECT_EQ(loads, 0);
    // The cache was emptied with the old image.
    EXPECT_EQ(kcc.FindEntry("walk").GetCommand(0).GetCode(), 77);
    EXPECT_EQ(loads, 1);
    // With true the file is read at once and Init returns the outcome of that load.
    EXPECT_FALSE(kcc.Init(new Fixture::MemorySource({}, "anime.kcc", false), true));
    EXPECT_EQ(log, kErrorLine);
}

// Refusals of whole files, each logged once.
TEST_F(KccTest, UnreadableFilesAreLoggedOnceAndStayEmpty) {
    struct Case {
        const char* name;
        std::function<std::vector<BYTE>()> image;
        // Tells a missing file from one that is there with no bytes; both are refused.
        bool present;
    };
    const Case cases[] = {
        {"missing", [] { return std::vector<BYTE>(); }, false},
        {"empty", [] { return std::vector<BYTE>(); }, true},
        {"wrong magic",
         [] {
             auto b = SampleWriter().Build();
             // The magic is "KCC" and a space; the last of its four bytes is changed.
             b[3] = 'X';
             return b;
         },
         true},
        {"invalid scramble mode", [] { return SampleWriter().Build(7, 1); }, true},
        {"wrong check word",
         [] {
             auto w = SampleWriter();
             // Set in the writer and not patched afterwards, so the rest of the image is built as
             // usual around the wrong word.
             w.checkWord = KCC_CHECK_WORD + 1;
             return w.Build();
         },
         true},
        {"wrong seed",
         [] {
             auto b = SampleWriter().Build(2, 1234);
             // The body was scrambled with seed 1234 but the header now says 1235, so unscrambling
             // gives other bytes than were written.
             Fixture::PutU32(b, KCC_OFS_SCRAMBLE + 4, 1235);
             return b;
         },
         true},
        {"header cut short", [] { return std::vector<BYTE>{'K', 'C', 'C', ' ', 0, 0, 0, 0, 0, 0, 0, 0}; },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        auto kcc = FromBytes(c.image(), c.present);
        ExpectRefused(*kcc);
        // Exactly one load: the source was asked, and the refusal was not followed by another try.
        EXPECT_EQ(loads, 1);
    }
}

TEST_F(KccTest, EveryTruncationIsRefused) {
    const std::vector<BYTE> full = SampleWriter().Build(1, 99);
    // Runs from no bytes at all to one byte short; the full length is left out because that file
    // is valid. The string pool stands at the end, so even the shortest cut takes its final zero
    // byte.
    for (size_t length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        log.clear();
        auto kcc = FromBytes(std::vector<BYTE>(full.begin(), full.begin() + length));
        ExpectRefused(*kcc);
    }
}

TEST_F(KccTest, HostileTablesAreRefused) {
    Fixture::KccLayout l;
    // The undamaged image with the offsets of its tables; each case patches a copy of it.
    const std::vector<BYTE> plain = SampleWriter().Build(0, 0, &l);
    const DWORD size = static_cast<DWORD>(plain.size());
    // Command record n of the sample, and entry record n.
    const DWORD cmd0 = l.commandTable, entry0 = l.entryTable;
    struct Case {
        const char* name;
        std::function<void(std::vector<BYTE>&)> damage;
    };
    // Some values are picked so that a sum in 32 bits wraps: offset 0xFFFFFFFC plus 8 is 4, and
    // first command 0xFFFFFFFF plus 3 commands is 2, both small enough to look valid. Others are
    // just past a limit: "walk" starting at command 2 with 3 commands needs 5, and the table has
    // 4.
    const Case cases[] = {
        {"entry table past the end", [&](auto& b) { Fixture::PutU32(b, KCC_OFS_ENTRY_TABLE, size - 8); }},
        {"entry table offset wraps", [&](auto& b) { Fixture::PutU32(b, KCC_OFS_ENTRY_TABLE, 0xFFFFFFFCu); }},
        {"entry count too large", [&](auto& b) { Fixture::PutU32(b, KCC_OFS_ENTRY_COUNT, 0x20000000u); }},
        {"command count too large", [&](auto& b) { Fixture::PutU32(b, KCC_OFS_COMMAND_COUNT, size / 8); }},
        {"command table past the end", [&](auto& b) { Fixture::PutU32(b, KCC_OFS_COMMAND_TABLE, size); }},
        {"string pool past the end", [&](auto& b) { Fixture::PutU32(b, KCC_OFS_STRING_POOL, size + 1); }},
        {"type words past the end", [&](auto& b) { Fixture::PutU32(b, KCC_OFS_PARAM_TYPES, size - 4); }},
        {"values past the end", [&](auto& b) { Fixture::PutU32(b, KCC_OFS_PARAM_VALUES, size - 8); }},
        {"name outside the pool", [&](auto& b) { Fixture::PutU32(b, entry0, size - l.stringPool); }},
        {"name offset huge", [&](auto& b) { Fixture::PutU32(b, entry0, 0xFFFFFFFFu); }},
        {"unterminated pool", [&](auto& b) { b.back() = 'x'; }},
        {"commands of an entry past the table", [&](auto& b) { Fixture::PutU32(b, entry0 + 8, 2); }},
        {"command index wraps", [&](auto& b) { Fixture::PutU32(b, entry0 + 8, 0xFFFFFFFFu); }},
        {"parameter run past the arrays", [&](auto& b) { Fixture::PutU32(b, cmd0 + 4, size / 4); }},
        {"parameter index huge", [&](auto& b) { Fixture::PutU32(b, cmd0 + 4, 0xFFFFFFFFu); }},
        {"negative parameter count",
         [&](auto& b) {
             // The parameter count is the 16-bit value at bytes 2 and 3 of the command record;
             // 0xFFFF reads as -1.
             b[cmd0 + 2] = 0xFF;
             b[cmd0 + 3] = 0xFF;
         }},
        {"string offset outside the pool",
         [&](auto& b) { Fixture::PutU32(b, l.paramValues + 2 * 4, size - l.stringPool); }},
        {"string type over a huge value",
         [&](auto& b) {
             // parameter 0 (an integer 5) retyped as a string
             Fixture::PutU32(b, l.paramValues, 0x7FFFFFFFu);
             // Keeps the types of the other parameters in the word, so the refusal comes from this
             // one value, now taken as an offset into the pool.
             Fixture::PutU32(b, l.paramTypes, (Fixture::GetU32(b, l.paramTypes) & ~7u) | 3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> image = plain;
        c.damage(image);
        log.clear();
        auto plainKcc = FromBytes(image);
        ExpectRefused(*plainKcc);
        // The same damage behind the scramble is refused alike.
        log.clear();
        SCRAMBLEKEY key{2, 77};
        std::vector<BYTE> scrambled = image;
        // The first 16 bytes stay plain and the scramble starts behind them, so the damaged body
        // is cut off there, scrambled and put back.
        std::vector<BYTE> body(scrambled.begin() + 16, scrambled.end());
        body = Fixture::Scrambled(std::move(body), key.mode, key.seed);
        std::copy(body.begin(), body.end(), scrambled.begin() + 16);
        // Mode and seed are written unscrambled, because the reader needs them before it can undo
        // the rest.
        Fixture::PutU32(scrambled, KCC_OFS_SCRAMBLE, key.mode);
        Fixture::PutU32(scrambled, KCC_OFS_SCRAMBLE + 4, key.seed);
        auto scrambledKcc = FromBytes(scrambled);
        ExpectRefused(*scrambledKcc);
    }
}

TEST_F(KccTest, EmptyRunsMayNameAnyFirstIndex) {
    Fixture::KccLayout l;
    std::vector<BYTE> image = SampleWriter().Build(0, 0, &l);
    // "idle" has no commands and command 12 no parameters: their first index
    // is never followed.
    Fixture::PutU32(image, l.entryTable + 2 * KCC_ENTRY_SIZE + 8, 0xFFFFFFFFu);
    // The third command record is command 12, with its first parameter index at byte 4. Its count
    // of 0 makes the index harmless, and reading parameter 0 gives the usual empty answer.
    Fixture::PutU32(image, l.commandTable + 2 * KCC_COMMAND_SIZE + 4, 0xFFFFFFFFu);
    auto kcc = FromBytes(image);
    EXPECT_EQ(kcc->FindEntry("idle").GetCommandCount(), 0);
    EXPECT_EQ(kcc->FindEntry("walk").GetCommand(2).GetParamCount(), 0);
    EXPECT_EQ(kcc->FindEntry("walk").GetCommand(2).GetInt(0), 0);
    EXPECT_EQ(log, "");
}

} // namespace
