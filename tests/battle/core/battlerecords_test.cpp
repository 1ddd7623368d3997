/*
 * Checks how the battle's data tables are read and searched, including damaged, cut and absent
 * files. A test writes its own table images into the data folder, has the loaded tables dropped
 * and then asks the lookup functions, which load a table on first use and keep it. A changed file
 * is therefore not seen until Fixture::ReloadBattleTables runs or, for the configuration and text
 * tables, until a lookup with index -1. Field information is the exception: it is opened on
 * request and belongs to the caller.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "battle/core/BattleRecords.h"
#include "battle/core/UnitRecords.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/BattleTables.h"
#include "tests/fixtures/KdbWriter.h"

namespace {

// Marks a time that is not given. NaN is unequal even to itself, so the tests check for it with
// std::isnan.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class BattleRecordsTest : public ::testing::Test {
  protected:
    BattleRecordsTest() : folders("battlerecords") {}
    // The loaded tables outlive a single test, so those of the test before are dropped here.
    void SetUp() override { Fixture::ReloadBattleTables(); }
    // Changes the file alone; a table already loaded keeps its old records. The ASSERT leaves only
    // this helper, so the calling test runs on after a failure.
    void Put(const std::string& name, const std::vector<BYTE>& bytes) {
        ASSERT_TRUE(Fixture::WriteDataFile(folders.Prog(), name, bytes));
    }
    // Writes the records in the given order behind a proper table header. Sorting, where a table
    // is sorted, is left to the loading code under test.
    template <class T> void PutTable(const std::string& name, const std::vector<T>& records) {
        Put(name, Fixture::KdbImage(records));
    }
    ArchiveFolders folders;
};

TEST_F(BattleRecordsTest, ConfigAnswersItsEntriesElseTheDefaultAndReloadsOnMinusOne) {
    std::vector<BYTE> image = Fixture::ConfigImage({0.5f, 1.5f, 2.5f});
    image.push_back(0x7F); // a partial record
    Put("BtConfig.dat", image);
    Fixture::ReloadBattleTables();
    EXPECT_FLOAT_EQ(Battle_Config(0, 9), 0.5f);
    EXPECT_FLOAT_EQ(Battle_Config(2, 9), 2.5f);
    // Index 3 is one past the three whole records: the stray byte behind them does not count as a
    // fourth.
    EXPECT_FLOAT_EQ(Battle_Config(3, 9), 9.0f); // the record count
    // Just -1 asks for a reload; other negative indices are simply out of range.
    EXPECT_FLOAT_EQ(Battle_Config(-2, 9), 9.0f);

    Put("BtConfig.dat", Fixture::ConfigImage({7.0f}));
    EXPECT_FLOAT_EQ(Battle_Config(0, 9), 0.5f); // still the table read first
    // The reloading call itself answers with the default it was given, here 4, not with an entry
    // of the new table.
    EXPECT_FLOAT_EQ(Battle_Config(-1, 4), 4.0f);
    EXPECT_FLOAT_EQ(Battle_Config(0, 9), 7.0f);
    EXPECT_FLOAT_EQ(Battle_Config(1, 9), 9.0f);
}

TEST_F(BattleRecordsTest, TablesWithoutHeaderOrFileAreEmptyAndLogOnce) {
    // RecordBytes gives the bare records without a header. The table is then refused as a whole,
    // so even entry 0 answers with the default.
    Put("BtConfig.dat", Fixture::RecordBytes(std::vector<Battle::BTLCONFIG>{{1.0f}, {2.0f}}));
    Fixture::ReloadBattleTables();
    folders.ClearLog();
    EXPECT_FLOAT_EQ(Battle_Config(0, 3), 3.0f);
    EXPECT_FLOAT_EQ(Battle_Config(1, 3), 3.0f);
    EXPECT_STREQ(Battle_Text(0), "");
    EXPECT_EQ(Battle_FindMap("field01"), nullptr);
    EXPECT_EQ(Battle_FindEffect(1), nullptr);
    EXPECT_EQ(Battle_FindEffectCached(1), nullptr);
    // One line per table in the order of first use, although the configuration and the effects
    // were each asked twice. The text lookup answers with an empty string and leaves no line.
    EXPECT_EQ(folders.Lines(),
              (std::vector<std::string>{"KDB::load:Error \"BtConfig.dat\" has not been loaded.",
                                        "KDB::load:Error \"BtMap.dat\" has not been loaded.",
                                        "KDB::load:Error \"BtEffect.dat\" has not been loaded."}));
    // Indexing such a table throws the table, typed by its record.
    EXPECT_THROW(Kessap::KDB_Instance<Battle::BTLCONFIG>()[0], Kessap::KDB<Battle::BTLCONFIG>*);
}

TEST_F(BattleRecordsTest, TextsAreWholeRecordsBoundedToTheirField) {
    const std::string full(64, 'x'); // no NUL in its field
    std::vector<BYTE> image = Fixture::TextImage({"field%03d.dat", "", full, "abc"});
    image.resize(image.size() - 10); // the last record is cut
    Put("BtText.dat", image);
    Battle_Text(-1);
    EXPECT_STREQ(Battle_Text(0), "field%03d.dat");
    EXPECT_STREQ(Battle_Text(1), "");
    // Compared as a whole string: the text must end after its 64 characters and not run on into
    // the next record.
    EXPECT_EQ(std::string(Battle_Text(2)), full);
    EXPECT_STREQ(Battle_Text(3), "");
    EXPECT_STREQ(Battle_Text(-7), "");

    Put("BtText.dat", Fixture::TextImage({"other"}));
    EXPECT_STREQ(Battle_Text(-1), "");
    EXPECT_STREQ(Battle_Text(0), "other");
    // Entry 2 had a text before the reload; the new table replaces the old one and nothing of it
    // is left.
    EXPECT_STREQ(Battle_Text(2), "");
}

TEST_F(BattleRecordsTest, AnEventLabelIsANamedTextAmongTheEventEntries) {
    // Indices 0 to 18 exist. Entry 15 has a text like its neighbours, so its false below comes
    // from the index and not from a missing name.
    std::vector<std::string> texts(19, "named");
    texts[17].clear();
    Put("BtText.dat", Fixture::TextImage(texts)); // 19 and 20 are missing
    Battle_Text(-1);
    const struct {
        int entry;
        bool labelled;
    } cases[] = {
        {16, true},  // named
        {17, false}, // empty
        {18, true},  // named
        {19, false}, // missing
        {20, false}, // missing
        {15, false}, // the event script's name, not a label
        {-1, false}, // and the table is not read again
    };
    Put("BtText.dat", Fixture::TextImage({})); // a reload would lose every text
    for (const auto& c : cases)
        EXPECT_EQ(Battle_HasEventLabel(c.entry), c.labelled) << c.entry;
    // Had the check of entry -1 gone through to the text table as an index, the empty file would
    // have been read by now and this text would be gone.
    EXPECT_STREQ(Battle_Text(16), "named");
}

TEST_F(BattleRecordsTest, MapLookupIsByNameWithoutCaseAndTheFirstOfEqualNamesWins) {
    // 32 characters fill the name field without a terminating NUL. The lookup must match all 32
    // and still refuse a name of 33, which a comparison cut at the field's size would accept.
    const std::string full(32, 'M');
    PutTable<Battle::BTMAP_RECORD>(
        "BtMap.dat", {Fixture::MapRecord("Harbour", 1, 0, 1, 2.0f), Fixture::MapRecord("castle", 0, 3, 4),
                      Fixture::MapRecord(full), Fixture::MapRecord("HARBOUR", 2, 0, 1, 5.0f)});
    Fixture::ReloadBattleTables();
    const Battle::BTMAP_RECORD* harbour = Battle_FindMap("harbour");
    ASSERT_NE(harbour, nullptr);
    // Flags 1 belong to the first of the two harbour records; the later HARBOUR has 2. The linear
    // search must arrive at the very same record.
    EXPECT_EQ(harbour->flags, 1u);
    EXPECT_EQ(Battle_FindMapLinear("HarBour"), harbour);
    EXPECT_EQ(Battle_FindMap("CASTLE")->originColumn, 3);
    EXPECT_NE(Battle_FindMap(std::string(32, 'm').c_str()), nullptr);
    EXPECT_EQ(Battle_FindMap((full + "x").c_str()), nullptr);
    EXPECT_EQ(Battle_FindMap("harbou"), nullptr);
    EXPECT_EQ(Battle_FindMap(nullptr), nullptr);
    EXPECT_EQ(Battle_MapTable().Count(), 4u);

    EXPECT_EQ(Battle::DefaultMapRecord.name[0], 0);
    EXPECT_EQ(Battle::DefaultMapRecord.originRow, 1);
    EXPECT_FLOAT_EQ(Battle::DefaultMapRecord.scale, 3.0f);
}

TEST_F(BattleRecordsTest, NamesCompareWithoutCaseButDoubleByteCharactersAsTheyStand) {
    // 0x81 0x61 is one double-byte character: its trail byte is not a letter.
    EXPECT_EQ(Battle::CompareNames("\x81"
                                   "a",
                                   "\x81"
                                   "a"),
              0);
    // Here the trail bytes are 0x61 and 0x41. Folding byte by byte would make these two different
    // characters equal.
    EXPECT_NE(Battle::CompareNames("\x81"
                                   "a",
                                   "\x81"
                                   "A"),
              0);
    EXPECT_EQ(Battle::CompareNames("a\x81"
                                   "a",
                                   "A\x81"
                                   "a"),
              0);
    EXPECT_LT(Battle::CompareNames("abc", "ABD"), 0);
}

TEST_F(BattleRecordsTest, EffectLookupsAndTheirTwoEntryCache) {
    std::vector<Battle::BTEFFECT_RECORD> records;
    for (int id : {30, 10, 20, 10}) {
        records.push_back(Fixture::EffectRecord(id, id + 100));
        // Numbers the records from 1, so that the two with id 10, at positions 2 and 4, can be
        // told apart after loading.
        records.back().unused12 = static_cast<int32_t>(records.size()); // file position
    }
    PutTable("BtEffect.dat", records);
    Fixture::ReloadBattleTables();
    const Battle::BTEFFECT_RECORD* ten = Battle_FindEffect(10);
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(ten->unused12, 2); // the first of the equal ids
    const Battle::BTEFFECT_RECORD* twenty = Battle_FindEffect(20);
    const Battle::BTEFFECT_RECORD* thirty = Battle_FindEffect(30);

    // The cache, front entry first, runs: 10; then 20, 10; unchanged by 99; then 10, 20; then 30,
    // 10; then 10, 30; and at the end 20, 10. The pointers must equal those of the plain search,
    // so the cache refers to the table's records and holds no copies.
    EXPECT_EQ(Battle_FindEffectCached(10), ten);
    EXPECT_EQ(Battle_FindEffectCached(20), twenty);  // a search hit: 10 moves back
    EXPECT_EQ(Battle_FindEffectCached(99), nullptr); // a miss changes nothing
    // Entry 1 (10) is found and swapped to the front; then 30 pushes 10 back.
    EXPECT_EQ(Battle_FindEffectCached(10), ten);
    EXPECT_EQ(Battle_FindEffectCached(30), thirty);
    EXPECT_EQ(Battle_FindEffectCached(10), ten);
    // 20 fell out of the cache but is still found.
    EXPECT_EQ(Battle_FindEffectCached(20), twenty);
}

// A damaged table's endless times would keep the action they time playing
// for ever: beyond a minute they are a minute, each said once.
TEST_F(BattleRecordsTest, EffectTimesBeyondAMinuteAreAMinuteWithALine) {
    std::vector<Battle::BTEFFECT_RECORD> records = {Fixture::EffectRecord(150, 150),
                                                    Fixture::EffectRecord(1, 1)};
    records[0].duration = std::numeric_limits<float>::infinity();
    records[0].lateTime = kNaN;
    records[0].times[0] = 1e20f;
    records[0].times[1] = -1e9f;
    records[0].times[2] = kNaN;
    // Just under the limit of 60, so it is kept and not logged; a small negative offset is kept as
    // well.
    records[1].duration = 59.5f;
    records[1].reactionOffset = -3.0f;
    PutTable("BtEffect.dat", records);
    Fixture::ReloadBattleTables();
    // The times are limited while the table loads, which happens at the first lookup below. The
    // log has to be cleared before that.
    folders.ClearLog();
    const Battle::BTEFFECT_RECORD* arrow = Battle_FindEffect(150);
    ASSERT_NE(arrow, nullptr);
    EXPECT_FLOAT_EQ(arrow->duration, 60.0f);
    EXPECT_TRUE(std::isnan(arrow->lateTime)); // still "not given"
    EXPECT_FLOAT_EQ(arrow->times[0], 60.0f);
    EXPECT_FLOAT_EQ(arrow->times[1], -60.0f);
    EXPECT_TRUE(std::isnan(arrow->times[2]));
    const Battle::BTEFFECT_RECORD* flame = Battle_FindEffect(1);
    ASSERT_NE(flame, nullptr);
    EXPECT_FLOAT_EQ(flame->duration, 59.5f);
    EXPECT_FLOAT_EQ(flame->reactionOffset, -3.0f);
    // Infinity and the two huge times are reported, with the sign kept for -1e9. The NaN values
    // pass without a line, and so does the record with id 1.
    EXPECT_EQ(
        folders.Lines(),
        (std::vector<std::string>{"bSystem::BtEffect Warning: id 150 duration inf out of range, 60 taken.",
                                  "bSystem::BtEffect Warning: id 150 time 1e+20 out of range, 60 taken.",
                                  "bSystem::BtEffect Warning: id 150 time -1e+09 out of range, -60 taken."}));
}

TEST_F(BattleRecordsTest, EffectFirstTimeIsTheSmallestBeforeTheFirstNaN) {
    Battle::BTEFFECT_RECORD r = Fixture::EffectRecord(1);
    EXPECT_TRUE(std::isnan(Battle::BtEffect_FirstTime(r)));
    r.times[0] = 0.5f;
    r.times[1] = 0.25f;
    r.times[2] = 0.75f;
    // Smaller than all the others, but the scan stops at index 3, so the answer stays 0.25. With
    // NaN at index 0 nothing is left to compare and the result is NaN.
    r.times[4] = 0.01f; // after the NaN at 3
    EXPECT_FLOAT_EQ(Battle::BtEffect_FirstTime(r), 0.25f);
    r.times[0] = kNaN;
    EXPECT_TRUE(std::isnan(Battle::BtEffect_FirstTime(r)));
}

TEST_F(BattleRecordsTest, FieldInformationKeepsFileOrder) {
    PutTable<Battle::FieldInfo>("field007.dat",
                                {Fixture::FieldRecord(5, 0, "before"), Fixture::FieldRecord(-1, 0, "board01"),
                                 Fixture::FieldRecord(1500, 0, "crate", {0, 0, 1, 3, 4}),
                                 Fixture::FieldRecord(2, 0, "ally")});
    // The caller owns the returned table. A missing file also gives a table, with no records, so
    // the count can be asked without a null check.
    std::unique_ptr<Kessap::KDB<Battle::FieldInfo>> table(Battle_OpenFieldInfo("field007.dat"));
    ASSERT_EQ(table->Count(), 4u);
    EXPECT_EQ((*table)[0].id, 5);
    // The header record stands second here: the ids 5, -1, 1500, 2 are not sorted, unlike those of
    // the unit tables.
    EXPECT_EQ((*table)[1].id, Battle::FIELDINFO_HEADER);
    EXPECT_EQ(Battle::FieldText((*table)[1].name), "board01");
    EXPECT_EQ((*table)[2].values[4], 4);

    std::unique_ptr<Kessap::KDB<Battle::FieldInfo>> missing(Battle_OpenFieldInfo("field008.dat"));
    EXPECT_EQ(missing->Count(), 0u);
}

TEST_F(BattleRecordsTest, UnitTablesAreSortedStablyByTheirId) {
    std::vector<ActionInfo> actions = {Fixture::ActionRecord(900009), Fixture::ActionRecord(5, 900009),
                                       Fixture::ActionRecord(5, 1)};
    PutTable("BtAction.dat", actions);
    std::vector<BYTE> races =
        Fixture::KdbImage(std::vector<RaceInfo>{Fixture::RaceRecord(20, 7), Fixture::RaceRecord(10, 3)});
    // Ten bytes too few for a third record; the count below stays 2.
    races.insert(races.end(), 10, 0xCC);
    Put("BtRace.dat", races);
    PutTable<BreakableInfo>("BtBreakable.dat", {Fixture::BreakableRecord(1500, 1, 4)});
    Fixture::ReloadBattleTables();

    Kessap::KDB<ActionInfo>& table = Kessap::KDB_Instance<ActionInfo>();
    ASSERT_EQ(table.Count(), 3u);
    // Two records have id 5. A stable sort keeps them in file order, so the one with base 900009
    // is found and not the one with base 1.
    EXPECT_EQ(table.Find(5)->baseId, 900009);
    EXPECT_EQ(table.Find(5)->kind, ACTIONINFO_INHERIT);
    EXPECT_EQ(table.Find(5)->anime[2][0], '$');
    EXPECT_TRUE(std::isnan(table.Find(5)->value208));
    EXPECT_EQ(Kessap::KDB_Instance<RaceInfo>().Count(), 2u);
    // Written second in the file, first after sorting by id.
    EXPECT_EQ(Kessap::KDB_Instance<RaceInfo>()[0].id, 10);
    EXPECT_EQ(Kessap::KDB_Instance<RaceInfo>().Find(20)->picture, 7);
    const BreakableInfo* crate = Kessap::KDB_Instance<BreakableInfo>().Find(1500);
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->terrainKind, 4);
    EXPECT_EQ(crate->flags, 1u);
}

} // namespace
