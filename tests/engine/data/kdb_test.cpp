/*
 * Exercises a keyed table of fixed-size records that takes its bytes from a reader object and
 * serves them out of that reader's image. A typical test builds an image, hands a reader to a
 * table, and lets the first access load it. The test then checks order, lookups, bounds and the
 * captured debugger text. The load counter, the log string and a temporary folder tree are shared
 * through the fixture, so they outlive the tables declared in test bodies. Images with a header
 * carry 16 bytes before the first record.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "engine/data/KDB.h"
#include "platform/win32/debug.h"
#include "platform/win32/folders.h"
#include "tests/fixtures/KdbWriter.h"
#include "tests/fixtures/MemorySource.h"

namespace fs = std::filesystem;

namespace {

// The table points straight into the loaded bytes, so the size of each record type must equal the
// stored record size. The asserts catch padding or a changed field, which would shift every later
// record.
struct RaceRec {
    std::int32_t id;
    char name[52];
};
static_assert(sizeof(RaceRec) == 56);

struct ActionRec {
    std::int32_t id;
    std::int32_t order; // position in the file, to tell equal ids apart
    BYTE rest[204];
};
static_assert(sizeof(ActionRec) == 212);

// Has no key specialization, so its table stays in file order.
struct ConfigRec {
    float value;
};
static_assert(sizeof(ConfigRec) == 4);

struct MapRec {
    char name[32];
    std::int32_t order;
    BYTE rest[12];
};
static_assert(sizeof(MapRec) == 48);

struct SingletonRec {
    std::int32_t id;
    std::int32_t value;
};
static_assert(sizeof(SingletonRec) == 8);

} // namespace

// Specializations must stand in a scope that encloses Kessap, which an unnamed namespace does not,
// and must come before the first use of the table for that type.
template <> struct Kessap::KDBKey<RaceRec> : Kessap::KDBFirstIdKey<RaceRec> {};
template <> struct Kessap::KDBKey<ActionRec> : Kessap::KDBFirstIdKey<ActionRec> {};
template <> struct Kessap::KDBKey<SingletonRec> : Kessap::KDBFirstIdKey<SingletonRec> {};
template <> struct Kessap::KDBFile<SingletonRec> { static constexpr const char* Name = "BtSingle.dat"; };
// A key that is a name, compared without case and never read past its field.
template <> struct Kessap::KDBKey<MapRec> {
    using Key = std::string_view;
    // The view points into the record, so it is valid only while the record's bytes stay in place.
    // strnlen stops at 32 when the name fills the field with no terminator.
    static Key Of(const MapRec& r) { return Key(r.name, strnlen(r.name, sizeof r.name)); }
    static bool Less(const Key& a, const Key& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            // The cast matters because tolower is undefined for a negative char other than EOF.
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    }
};

namespace {

using Kessap::BASE_KDB;
using Kessap::KDB;

RaceRec Race(std::int32_t id, const char* name) {
    RaceRec r{};
    r.id = id;
    // Copying at most 51 characters into a zeroed field leaves a terminator, so the tests can
    // compare names as C strings.
    std::strncpy(r.name, name, sizeof r.name - 1);
    return r;
}

ActionRec Action(std::int32_t id, std::int32_t order) {
    ActionRec r{};
    r.id = id;
    r.order = order;
    return r;
}

MapRec Map(const char* name, std::int32_t order) {
    MapRec r{};
    // Unlike Race, this may fill all 32 bytes and leave no terminator, which one test needs.
    // Shorter names end at the zeros from the initializer.
    std::memcpy(r.name, name, std::min(std::strlen(name), sizeof r.name));
    r.order = order;
    return r;
}

// Tests' log lines go to a temporary folder and are captured from the debugger output.
class KdbTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time out of each
        // other's folders.
        root = fs::temp_directory_path() / ("quorin_kdb_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left behind.
        fs::remove_all(root);
        fs::create_directories(root / "prog");
        fs::create_directories(root / "user");
        Plat_OverrideFolders((root / "prog").string() + "/", (root / "user").string() + "/",
                             (root / "cfg").string() + "/");
        Plat_SetDebugOutputSink(Capture, &log);
    }
    void TearDown() override {
        // The sink holds a pointer to this fixture's log, so it must be detached before the
        // fixture is destroyed.
        Plat_SetDebugOutputSink(nullptr, nullptr);
        fs::remove_all(root);
    }
    // Static so that it can be passed as a plain function pointer; the log arrives through the
    // user argument.
    static void Capture(const char* text, void* user) { *static_cast<std::string*>(user) += text; }

    // Returns a raw pointer that the receiving table comes to own and delete. Passing present as
    // false stands for a missing file.
    Fixture::MemorySource* Source(std::vector<BYTE> bytes, const char* name = "BtRace.dat",
                                  bool present = true) {
        auto* s = new Fixture::MemorySource(std::move(bytes), name, present);
        s->loads = &loads;
        return s;
    }
    // Counts occurrences of the text rather than lines: two matches on one line give 2. The search
    // resumes one character after each match.
    size_t Lines(const std::string& needle) const {
        size_t n = 0;
        for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1))
            ++n;
        return n;
    }

    fs::path root;
    std::string log;
    int loads = 0;
};

// Tests compare the whole log with this text, so a second report or any other output fails them
// too.
const char kNotLoaded[] = "KDB::load:Error \"BtRace.dat\" has not been loaded.\r\n";

TEST_F(KdbTest, PartialTrailingRecordIsIgnoredAndRecordsAreSortedById) {
    std::vector<BYTE> image = Fixture::KdbImage(std::vector<RaceRec>{Race(20, "elf"), Race(10, "dwarf")});
    // Ten bytes are less than one 56-byte record. The image is 138 bytes, and (138 - 16) / 56
    // gives 2 whole records.
    image.insert(image.end(), 10, 0xCC);
    ASSERT_EQ(image.size(), 16u + 2 * 56 + 10);
    KDB<RaceRec> table(Source(image), true);
    EXPECT_EQ(loads, 0); // loaded on first access only
    ASSERT_EQ(table.Count(), 2u);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(table[0].id, 10);
    EXPECT_STREQ(table[1].name, "elf");
    EXPECT_EQ(table.End() - table.Records(), 2);
    // Records are sorted and served in place, directly after the 16-byte header, not from a copy.
    EXPECT_EQ(table.Records(), reinterpret_cast<RaceRec*>(table.GetSource()->GetImage() + 16));
    EXPECT_STREQ(table.Find(20)->name, "elf");
    // Three kinds of absent id: between two records, below the first and above the last.
    EXPECT_EQ(table.Find(15), nullptr);
    EXPECT_EQ(table.Find(-1), nullptr);
    EXPECT_EQ(table.Find(99), nullptr);
    EXPECT_EQ(table.FindLinear(10), table.Records());
    EXPECT_EQ(table.FindLinear(11), nullptr);
    EXPECT_TRUE(log.empty()) << log;
}

TEST_F(KdbTest, EqualIdsKeepFileOrderForBothLookups) {
    // Ids run 5, 3, 5, 3, 1, 5. A stable sort puts id 1 first (order 4), then the 3s (1, 3), then
    // the 5s (0, 2, 5).
    std::vector<ActionRec> records = {Action(5, 0), Action(3, 1), Action(5, 2),
                                      Action(3, 3), Action(1, 4), Action(5, 5)};
    KDB<ActionRec> table(Source(Fixture::KdbImage(records), "BtAction.dat"), true);
    ASSERT_EQ(table.Count(), 6u);
    std::vector<int> order;
    for (ActionRec* r = table.Records(); r != table.End(); ++r)
        order.push_back(r->order);
    EXPECT_EQ(order, (std::vector<int>{4, 1, 3, 0, 2, 5}));
    // Among equal ids, Find must return the first of the run, not whichever one a binary search
    // happens to hit.
    EXPECT_EQ(table.Find(5)->order, 0);
    EXPECT_EQ(table.Find(3)->order, 1);
    EXPECT_EQ(table.FindLinear(5)->order, 0);
}

TEST_F(KdbTest, NameKeyedTableSortsStablyWithoutCase) {
    // The last name has 26 + 6 = 32 letters and fills its field exactly, so a read that relied on
    // a terminator would run on into the order field.
    std::vector<MapRec> records = {Map("Town", 0), Map("castle", 1), Map("TOWN", 2),
                                   Map("abcdefghijklmnopqrstuvwxyzABCDEF", 3)}; // no terminator
    KDB<MapRec> table(Source(Fixture::KdbImage(records), "BtMap.dat"), true);
    ASSERT_EQ(table.Count(), 4u);
    EXPECT_EQ(table[0].order, 3);
    // "Town" and "TOWN" are equal keys, so the earlier one in the file is found.
    EXPECT_EQ(table.Find("town")->order, 0);
    EXPECT_EQ(table.Find("CASTLE")->order, 1);
    EXPECT_EQ(table.Find("abcdefghijklmnopqrstuvwxyzabcdef")->order, 3);
    // A prefix of a stored name is not a match.
    EXPECT_EQ(table.Find("tow"), nullptr);
}

TEST_F(KdbTest, UnsortedTableKeepsFileOrderAndIndexOutsideThrows) {
    std::vector<ConfigRec> records = {{3.5f}, {-1.0f}, {0.25f}};
    KDB<ConfigRec> table(Source(Fixture::KdbImage(records), "BtConfig.dat"), true);
    ASSERT_EQ(table.Count(), 3u);
    EXPECT_FLOAT_EQ(table[0].value, 3.5f);
    EXPECT_FLOAT_EQ(table[2].value, 0.25f);
    try {
        // With three records, 3 is the first index outside. The exception is a pointer to the
        // table itself, so the handler can tell which table failed.
        table[3];
        FAIL() << "no throw";
    } catch (KDB<ConfigRec>* thrown) {
        EXPECT_EQ(thrown, &table);
    }
    // Read as a signed int this index is -1, so a signed comparison with the count alone would let
    // it through.
    EXPECT_THROW(table[0xFFFFFFFFu], BASE_KDB*);
}

TEST_F(KdbTest, MissingFileLogsOnceThenTableIsEmptyAndIndexThrows) {
    KDB<RaceRec> table(Source({}, "BtRace.dat", false), true);
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.Records(), nullptr);
    EXPECT_EQ(table.End(), nullptr);
    EXPECT_EQ(table.Find(1), nullptr);
    EXPECT_EQ(table.FindLinear(1), nullptr);
    EXPECT_FALSE(table.Load());
    // Six calls have touched the table by now, yet the log holds a single report.
    EXPECT_EQ(log, kNotLoaded);
    EXPECT_EQ(loads, 1); // a failed load is not retried

    try {
        table[0];
        FAIL() << "no throw";
    } catch (KDB<RaceRec>* thrown) {
        EXPECT_EQ(thrown, &table);
    }
    // The same throw must also reach a handler for the base pointer, which is how code that
    // doesn't know the record type can catch it.
    try {
        table[0];
        FAIL() << "no throw";
    } catch (BASE_KDB* thrown) {
        EXPECT_EQ(thrown, static_cast<BASE_KDB*>(&table));
    }
    EXPECT_EQ(Lines("has not been loaded"), 1u);
}

struct BadImage {
    const char* name;
    std::vector<BYTE> bytes;
};

TEST_F(KdbTest, MalformedHeaderedFilesLeaveAnEmptyTable) {
    const std::vector<BYTE> good = Fixture::KdbImage(std::vector<RaceRec>{Race(1, "a")});
    std::vector<BYTE> wrongMagic = good;
    // Turns the magic "KDB2" into "KDB1".
    wrongMagic[3] = '1';
    std::vector<BYTE> badMode = Fixture::KdbImage(std::vector<RaceRec>{Race(1, "a")}, 3, 1);
    std::vector<BYTE> hugeMode = Fixture::KdbImage(std::vector<RaceRec>{Race(1, "a")}, 0xFFFFFFFF, 1);
    // The 15-byte case is one byte short of a full header. The headerless records fail on the
    // magic, since their first bytes are the id 1.
    const BadImage cases[] = {
        {"empty", {}},
        {"magic only", {'K', 'D', 'B', '2'}},
        {"15 bytes", std::vector<BYTE>(good.begin(), good.begin() + 15)},
        {"wrong magic", wrongMagic},
        {"plain records without header", Fixture::RecordBytes(std::vector<RaceRec>{Race(1, "a")})},
        {"invalid scramble mode", badMode},
        {"scramble mode -1", hugeMode},
    };
    for (const BadImage& c : cases) {
        // Each table makes its own report, so the log must start empty for every case.
        log.clear();
        KDB<RaceRec> table(Source(c.bytes), true);
        EXPECT_EQ(table.Count(), 0u) << c.name;
        EXPECT_EQ(table.Records(), nullptr) << c.name;
        EXPECT_EQ(log, kNotLoaded) << c.name;
        EXPECT_THROW(table[0], BASE_KDB*) << c.name;
    }
}

TEST_F(KdbTest, HeaderOnlyFileIsAnEmptyButLoadedTable) {
    KDB<RaceRec> table(Source(Fixture::KdbImage(std::vector<RaceRec>{})), true);
    EXPECT_EQ(table.Count(), 0u);
    // A non-null pointer with a count of 0 tells a loaded empty table from a failed load, where
    // Records returns null.
    EXPECT_NE(table.Records(), nullptr);
    EXPECT_EQ(table.End(), table.Records());
    EXPECT_EQ(table.Find(0), nullptr);
    EXPECT_THROW(table[0], BASE_KDB*);
    EXPECT_TRUE(log.empty()) << log;
}

TEST_F(KdbTest, CountComesFromTheSizeNotFromTheHeader) {
    // The word at offset 4 is not read: a claim of many records changes nothing.
    std::vector<BYTE> image = Fixture::KdbImage(std::vector<RaceRec>{Race(7, "x")});
    Fixture::PutU32(image, 4, 0xFFFFFFFF);
    KDB<RaceRec> table(Source(image), true);
    EXPECT_EQ(table.Count(), 1u);
    // A file one byte short of its second record has one.
    std::vector<BYTE> shortImage = Fixture::KdbImage(std::vector<RaceRec>{Race(7, "x"), Race(8, "y")});
    // Leaves 127 bytes: (127 - 16) / 56 = 111 / 56, which gives 1, so the record with id 8 is
    // dropped.
    shortImage.pop_back();
    KDB<RaceRec> shortTable(Source(shortImage), true);
    EXPECT_EQ(shortTable.Count(), 1u);
    EXPECT_EQ(shortTable.Find(8), nullptr);
}

TEST_F(KdbTest, ScrambledTablesLoadAndTheImageReadsPlainAfterwards) {
    const std::vector<RaceRec> records = {Race(3, "c"), Race(1, "a"), Race(2, "b")};
    for (DWORD mode : {1u, 2u}) {
        for (DWORD seed : {0u, 0x5EED1234u}) {
            std::vector<BYTE> image = Fixture::KdbImage(records, mode, seed);
            // Without this check, a writer that left the records plain would make the rest of the
            // test pass without proving anything.
            ASSERT_NE(std::vector<BYTE>(image.begin() + 16, image.end()),
                      Fixture::RecordBytes(records)); // really scrambled
            KDB<RaceRec> table(Source(image), true, true);
            ASSERT_EQ(table.Count(), 3u) << mode;
            EXPECT_STREQ(table.Find(1)->name, "a");
            EXPECT_STREQ(table.Find(3)->name, "c");
            const BYTE* loaded = table.GetSource()->GetImage();
            // The header words at offsets 8 and 12 must be zero after loading, whatever mode and
            // seed built the image, so that the header agrees with the now plain records.
            EXPECT_EQ(Fixture::GetU32(std::vector<BYTE>(loaded, loaded + 16), 8), 0u);
            EXPECT_EQ(Fixture::GetU32(std::vector<BYTE>(loaded, loaded + 16), 12), 0u);
        }
    }
    EXPECT_TRUE(log.empty()) << log;
}

TEST_F(KdbTest, WithoutHeaderFlagTheWholeFileIsRecords) {
    // Even bytes that look like a header are records here.
    std::vector<BYTE> image = Fixture::KdbImage(std::vector<ConfigRec>{{1.0f}, {2.0f}}, 2, 77);
    KDB<ConfigRec> table(Source(image, "BtConfig.dat"), false);
    ASSERT_EQ(table.Count(), 6u);
    EXPECT_EQ(std::memcmp(&table[0], "KDB2", 4), 0);
    EXPECT_FALSE(table.HasHeader());

    // With no header to check, an empty file counts as loaded: no records, but a non-null pointer.
    // With the header flag the same bytes are refused.
    KDB<ConfigRec> empty(Source({}, "BtConfig.dat"), false);
    EXPECT_EQ(empty.Count(), 0u);
    EXPECT_NE(empty.Records(), nullptr);
}

// Counts its own destruction through a pointer, which shows when a table deletes its reader. The
// counter must outlive the table.
struct CountedSource : Fixture::MemorySource {
    CountedSource(std::vector<BYTE> bytes, int* deleted)
        : Fixture::MemorySource(std::move(bytes), "BtRace.dat"), deleted(deleted) {}
    ~CountedSource() override { ++*deleted; }
    int* deleted;
};

TEST_F(KdbTest, InitReplacesTheReaderAndResetKeepsIt) {
    int deleted = 0;
    const std::vector<BYTE> one = Fixture::KdbImage(std::vector<RaceRec>{Race(1, "one")});
    const std::vector<BYTE> two = Fixture::KdbImage(std::vector<RaceRec>{Race(1, "a"), Race(2, "b")});
    {
        // The inner scope destroys the table before the last check, so the deletion of the second
        // reader can be counted.
        KDB<RaceRec> table;
        EXPECT_EQ(table.Count(), 0u); // no reader: nothing to load, nothing logged
        EXPECT_TRUE(log.empty());
        EXPECT_TRUE(table.Init(new CountedSource(one, &deleted), true, true));
        EXPECT_EQ(table.Count(), 1u);
        EXPECT_TRUE(table.Init(new CountedSource(two, &deleted), true, false));
        // Init deletes the old reader at once, while the new one stays unread until the next
        // access.
        EXPECT_EQ(deleted, 1);
        EXPECT_FALSE(table.GetSource()->WasTried());
        EXPECT_EQ(table.Count(), 2u);

        // A reader reads only once: after a reset the table has no records.
        FILESOURCE* reader = table.GetSource();
        EXPECT_FALSE(table.Reset(true));
        // Reset keeps the same reader object and the header flag; nothing is deleted.
        EXPECT_EQ(table.GetSource(), reader);
        EXPECT_TRUE(table.HasHeader());
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(table.Count(), 0u);
        EXPECT_TRUE(log.empty()) << log;
    }
    EXPECT_EQ(deleted, 2);
}

TEST_F(KdbTest, DataFileReaderFeedsAProgramWideTable) {
    const std::vector<SingletonRec> records = {{9, 90}, {4, 40}};
    // The file must exist before the first Count, because a failed load is not retried. Its name
    // is the one given by KDBFile for this record type.
    ASSERT_TRUE(Fixture::WriteBytes((root / "prog" / "data" / "BtSingle.dat").string(),
                                    Fixture::KdbImage(records, 2, 0xABCDEF)));
    // This table lives beyond the test, so another test using the same record type would find it
    // already loaded and the WasTried check below would fail.
    KDB<SingletonRec>& table = Kessap::KDB_Instance<SingletonRec>();
    EXPECT_EQ(&table, &Kessap::KDB_Instance<SingletonRec>());
    EXPECT_FALSE(table.GetSource()->WasTried()); // created on first use, loaded on first access
    ASSERT_EQ(table.Count(), 2u);
    EXPECT_EQ(table.Find(4)->value, 40);
    EXPECT_EQ(table[1].id, 9);
    EXPECT_STREQ(table.GetSource()->GetName(), "BtSingle.dat");
    EXPECT_TRUE(log.empty()) << log;
}

TEST_F(KdbTest, MissingDataFileIsNotAttemptedAndLoggedOnce) {
    // The fixture's program folder is new and this test puts no file in it, so the reader finds
    // nothing to open.
    KDB<RaceRec> table(new DATAFILEREADER("BtRace.dat", false), true);
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(log, kNotLoaded); // the archive logs nothing: the log flag is clear
}

} // namespace
