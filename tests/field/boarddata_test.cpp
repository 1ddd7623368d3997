// Board data files from the writer: good boards, the edge cases that load,
// and every malformed form the reader refuses with its log lines.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/data/PathKind.h"
#include "field/BoardData.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/BoardWriter.h"

using Fixture::BoardFile;

namespace {

// Each test writes its board files into its own archive folder, loads them by full path and
// compares the getters and the folder's log lines with what the writer put in.
class BoardDataTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder carries the running test's name, so tests don't see each other's files. That
        // name is known only once the test runs, which is why the member is a pointer filled here.
        folders = std::make_unique<ArchiveFolders>(
            std::string("board_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // Writes the board under the board folder and gives its full path.
    std::string Put(const std::string& name, const std::vector<BYTE>& bytes) {
        folders->Put("mesh/bmd/" + name + ".bmd", bytes);
        // The full path is returned because Load takes it and the log lines quote it.
        return File_MakePath(PATH_MESH_BMD, name.c_str());
    }
    std::string Put(const std::string& name, const BoardFile& board) {
        return Put(name, Fixture::BoardImage(board));
    }

    // Loads and expects a refusal with its lines (after the archive's own, if any).
    void ExpectRefused(CBoardData& data, const std::string& path, const std::string& reason,
                       std::vector<std::string> expected = {}) {
        // Arguments are evaluated before the call, so whatever Put did is already done, and the
        // log holds just the lines of this Load.
        folders->ClearLog();
        EXPECT_EQ(data.Load(path.c_str()), 0);
        // Order matters in the comparison: lines passed in by the caller come first, then the
        // general error line, then the reason. An empty reason means the general line stands
        // alone.
        expected.push_back("CBoardData::Load: loading error. " + path);
        if (!reason.empty()) expected.push_back("CBoardData::Load: " + reason);
        EXPECT_EQ(folders->Lines(), expected);
        // A refused load must leave the object looking empty, even if it held a good board before.
        // Magic, header word and cell size aren't checked here, since they follow other rules.
        EXPECT_FALSE(data.IsValid());
        EXPECT_STREQ(data.GetFieldModelName(), "");
        EXPECT_STREQ(data.GetBoardMeshName(), "");
        EXPECT_EQ(data.GetColumnCount(), 0u);
        EXPECT_EQ(data.GetGridSize(), std::make_pair(0, 0));
        EXPECT_EQ(data.GetOrigin(), std::make_pair(0, 0));
        EXPECT_EQ(data.GetBytesPerCell(), 0);
        EXPECT_EQ(data.GetSpareWord(), 0u);
    }

    std::unique_ptr<ArchiveFolders> folders;
};

// Reads up to the NUL, so it suits string columns only; Load refuses boards whose strings don't
// end inside their cell.
std::string ValueText(const BoardCellValue& v) {
    return std::string(reinterpret_cast<const char*>(v.bytes));
}

TEST_F(BoardDataTest, NewAndStaticEmptyBoards) {
    const CBoardData fresh;
    // The shared static empty board and a newly built one must look the same, including the
    // default cell size of 5 x 2.5 x 5.
    for (const CBoardData* data : {&EmptyBoardData, &fresh}) {
        EXPECT_FALSE(data->IsValid());
        EXPECT_STREQ(data->GetFieldModelName(), "");
        EXPECT_STREQ(data->GetBoardMeshName(), "");
        EXPECT_EQ(data->GetCellSize()[0], 5.0f);
        EXPECT_EQ(data->GetCellSize()[1], 2.5f);
        EXPECT_EQ(data->GetCellSize()[2], 5.0f);
        EXPECT_EQ(data->GetColumnCount(), 0u);
        EXPECT_EQ(data->GetGridSize(), std::make_pair(0, 0));
        EXPECT_EQ(data->GetOrigin(), std::make_pair(0, 0));
        EXPECT_EQ(data->GetMagic(), 0u);
        EXPECT_EQ(data->GetHeaderWord(), 0u);
    }
}

TEST_F(BoardDataTest, GoodBoardGivesEveryField) {
    BoardFile board = Fixture::SmallBoard(3, 2);
    // The values differ from the defaults and from each other, so a field that is skipped or read
    // from the wrong place shows up.
    board.header = 0x01020304;
    board.spare = 0xCAFEBABE;
    board.cellSize[0] = 4.0f;
    board.cellSize[1] = 1.25f;
    board.cellSize[2] = 6.0f;
    board.originColumn = -2;
    board.originRow = 7;
    board.cells.push_back(0xEE); // extra bytes after the cell data are ignored
    const std::string path = Put("good", board);

    CBoardData data;
    folders->ClearLog();
    ASSERT_EQ(data.Load(path.c_str()), 1);
    EXPECT_TRUE(folders->Lines().empty());
    EXPECT_TRUE(data.IsValid());
    EXPECT_EQ(data.GetMagic(), BOARDDATA_MAGIC);
    EXPECT_EQ(data.GetHeaderWord(), 0x01020304u);
    EXPECT_EQ(data.GetSpareWord(), 0xCAFEBABEu);
    EXPECT_STREQ(data.GetFieldModelName(), "field01.x");
    EXPECT_STREQ(data.GetBoardMeshName(), "field01_board.x");
    EXPECT_EQ(data.GetCellSize()[0], 4.0f);
    EXPECT_EQ(data.GetCellSize()[1], 1.25f);
    EXPECT_EQ(data.GetCellSize()[2], 6.0f);
    EXPECT_EQ(data.GetGridSize(), std::make_pair(3, 2));
    EXPECT_EQ(data.GetOrigin(), std::make_pair(-2, 7));
    EXPECT_EQ(data.GetBytesPerCell(), 2);
    ASSERT_EQ(data.GetColumnCount(), 2u);
    EXPECT_EQ(data.GetColumn(0)->type, 1u);
    EXPECT_EQ(data.GetColumn(0)->id, 1u);
    EXPECT_EQ(data.GetColumn(1)->id, 2u);
    for (int z = 0; z < 2; ++z)
        for (int x = 0; x < 3; ++x) {
            const BYTE* cell = data.GetCellValues(x, z);
            // Cell (2, 1) holds 2 + 10 * 1 = 12 and then 1. The first byte differs from cell to
            // cell, so a wrong row or cell stride is caught.
            EXPECT_EQ(cell[0], x + 10 * z);
            EXPECT_EQ(cell[1], z);
            BoardCellValue values[4];
            ASSERT_EQ(data.GetCellValueList(x, z, values, 4), 2u);
            EXPECT_EQ(values[0].id, 1u);
            // The list gives pointers into the board's own cell data, not copies, so they are good
            // only as long as the board keeps that data.
            EXPECT_EQ(values[0].bytes, cell);
            EXPECT_EQ(values[1].bytes, cell + 1);
            EXPECT_EQ(values[1].size, 1u);
        }
}

TEST_F(BoardDataTest, EveryColumnTypeLaysItsValuesOneAfterAnother) {
    BoardFile board;
    // Pairs are type, then id. As written below, type 0 is a signed byte, 3 a 16-bit value, 4 a
    // 32-bit value, 6 a float and 7 a string ended by a NUL.
    board.columns = {{0, 1}, {3, 2}, {6, 1}, {7, 2}, {4, 1}, {7, 1}};
    board.width = 2;
    board.height = 1;
    // Room for the longest case, 20 bytes, counting 6 for "water" and its NUL and 3 for the last
    // string.
    board.bytesPerCell = 1 + 2 + 4 + 6 + 4 + 3;
    for (int x = 0; x < 2; ++x) {
        std::vector<BYTE> cell;
        Fixture::PutBoardValue(cell, 0, -5 - x);
        Fixture::PutBoardValue(cell, 3, 0xBEEF);
        Fixture::PutBoardFloat(cell, 2.5f);
        // Strings are as long as they are: the next value follows the NUL.
        Fixture::PutBoardString(cell, x ? "ab" : "water");
        Fixture::PutBoardValue(cell, 4, -100000);
        Fixture::PutBoardString(cell, "k");
        // Cells have a fixed size even though strings don't. The first cell uses 19 of its 20
        // bytes and the second 16; the zero fill makes the next cell start where the reader
        // expects it.
        cell.resize(board.bytesPerCell, 0);
        board.cells.insert(board.cells.end(), cell.begin(), cell.end());
    }
    CBoardData data;
    ASSERT_EQ(data.Load(Put("types", board).c_str()), 1);

    BoardCellValue v[8];
    ASSERT_EQ(data.GetCellValueList(0, 0, v, 8), 6u);
    // The bytes are unsigned, so without the cast -5 would read as 251.
    EXPECT_EQ(static_cast<signed char>(v[0].bytes[0]), -5);
    EXPECT_EQ(v[1].size, 2u);
    // The low byte comes first: 0xEF, then 0xBE.
    EXPECT_EQ(v[1].bytes[0] | v[1].bytes[1] << 8, 0xBEEF);
    float f;
    // Values are packed without alignment; this float starts at byte 3 of the cell, so it is
    // copied out instead of read through a float pointer.
    std::memcpy(&f, v[2].bytes, 4);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(ValueText(v[3]), "water");
    // The size of a string value includes its NUL: five letters and one more.
    EXPECT_EQ(v[3].size, 6u);
    int32_t i;
    std::memcpy(&i, v[4].bytes, 4);
    EXPECT_EQ(i, -100000);
    EXPECT_EQ(ValueText(v[5]), "k");

    ASSERT_EQ(data.GetCellValueList(1, 0, v, 8), 6u);
    EXPECT_EQ(ValueText(v[3]), "ab");
    // "ab" and its NUL take 3 bytes, so the 32-bit value follows at byte 10 here, against byte 13
    // in the first cell. Offsets have to be worked out for each cell.
    EXPECT_EQ(v[4].bytes, v[3].bytes + 3);
    EXPECT_EQ(ValueText(v[5]), "k");
    // A short output list still counts every value.
    EXPECT_EQ(data.GetCellValueList(1, 0, v, 2), 6u);
}

// A column of an unknown type or id ends a cell's reading, as it does in the
// grid; what lies behind it is never read, so it is not checked either.
TEST_F(BoardDataTest, UnknownColumnsLoadAndEndTheCellsValues) {
    BoardFile board;
    // The last column would need four bytes in a one-byte cell. It is accepted because reading
    // stops at the unknown type 9 before it.
    board.columns = {{1, 1}, {9, 1}, {4, 2}};
    board.bytesPerCell = 1;
    board.width = 1;
    board.height = 1;
    board.cells = {42};
    CBoardData data;
    ASSERT_EQ(data.Load(Put("unknown_type", board).c_str()), 1);
    BoardCellValue v[4];
    EXPECT_EQ(data.GetCellValueList(0, 0, v, 4), 1u);
    // The column table itself is kept whole; just the values of a cell stop early.
    EXPECT_EQ(data.GetColumnCount(), 3u);

    // Here the first column has the unknown id, so the good column behind it gives no value
    // either. Loading again into the same object replaces the earlier board.
    board.columns = {{1, 3}, {1, 1}};
    ASSERT_EQ(data.Load(Put("unknown_id", board).c_str()), 1);
    EXPECT_EQ(data.GetCellValueList(0, 0, v, 4), 0u);
}

TEST_F(BoardDataTest, EdgeCasesThatLoad) {
    struct Case {
        const char* name;
        void (*change)(BoardFile&);
        // Load succeeding and IsValid are separate answers: a board with a zero width, height or
        // cell size loads with 1 but isn't valid.
        bool valid;
        DWORD columns;
    };
    const Case cases[] = {
        {"w0", [](BoardFile& b) { b.width = 0, b.cells.clear(); }, false, 2},
        {"h0", [](BoardFile& b) { b.height = 0, b.cells.clear(); }, false, 2},
        {"s0", [](BoardFile& b) { b.bytesPerCell = 0, b.cells.clear(); }, false, 2},
        // A zero factor leaves the others free: no cell is ever read.
        {"w0_huge_h", [](BoardFile& b) { b.width = 0, b.height = 0x7FFFFFFF, b.cells.clear(); }, false, 2},
        {"l0", [](BoardFile& b) { b.columns.clear(); }, true, 0},
        {"empty_names", [](BoardFile& b) { b.fieldModel.clear(), b.boardMesh.clear(); }, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same good 2 x 2 board and changes only what its name says.
        BoardFile board = Fixture::SmallBoard(2, 2);
        c.change(board);
        CBoardData data;
        folders->ClearLog();
        ASSERT_EQ(data.Load(Put(c.name, board).c_str()), 1);
        // An odd but accepted board must load without a line in the log.
        EXPECT_TRUE(folders->Lines().empty());
        EXPECT_EQ(data.IsValid(), c.valid);
        EXPECT_EQ(data.GetColumnCount(), c.columns);
        EXPECT_STREQ(data.GetFieldModelName(), board.fieldModel.c_str());
        EXPECT_STREQ(data.GetBoardMeshName(), board.boardMesh.c_str());
        EXPECT_EQ(data.GetOrigin(), std::make_pair(0, static_cast<int32_t>(board.originRow)));
    }
    // Without columns a cell has no values: terrain kind and flags stay 0.
    CBoardData data;
    // The cells still have their bytes here; it is the missing column table that leaves nothing to
    // list.
    BoardFile board = Fixture::SmallBoard(2, 2);
    board.columns.clear();
    ASSERT_EQ(data.Load(Put("nocolumns", board).c_str()), 1);
    BoardCellValue v[2];
    EXPECT_EQ(data.GetCellValueList(1, 1, v, 2), 0u);
}

TEST_F(BoardDataTest, MissingEmptyAndWrongMagic) {
    CBoardData data;
    BoardFile good = Fixture::SmallBoard(2, 2);
    // Values unlike the defaults, so that what survives the refused loads below can be told from a
    // reset.
    good.cellSize[0] = 8.0f;
    good.header = 77;
    ASSERT_EQ(data.Load(Put("good", good).c_str()), 1);

    const std::string missing = File_MakePath(PATH_MESH_BMD, "missing");
    // For a missing file the archive logs its own line before the reader's. The empty file and the
    // wrong magic give just the general line, without a reason.
    ExpectRefused(data, missing, "", {"load error. code:00000003(3) " + missing});
    ExpectRefused(data, Put("empty", std::vector<BYTE>{}), "");

    BoardFile wrong = Fixture::SmallBoard(2, 2);
    wrong.magic = 0x12345678;
    // This 99 must not reach the object: the magic is checked before the header word is taken
    // over.
    wrong.header = 99;
    ExpectRefused(data, Put("magic", wrong), "");
    // The magic is kept as read; the header word and the cell size are those
    // of the last good file.
    EXPECT_EQ(data.GetMagic(), 0x12345678u);
    EXPECT_EQ(data.GetHeaderWord(), 77u);
    EXPECT_EQ(data.GetCellSize()[0], 8.0f);
}

// Cutting the file inside any field is refused, naming the field; the cell
// size of the last good board stays.
TEST_F(BoardDataTest, TruncationAtEveryField) {
    BoardFile board = Fixture::SmallBoard(2, 2);
    board.cellSize[0] = 3.0f;
    const std::vector<BYTE> image = Fixture::BoardImage(board);
    // The list has one entry more than there are fields: the last marks the end of the file, as
    // the next check confirms. The loop stops one short because a field ends where the next
    // begins.
    const auto offsets = Fixture::BoardFieldOffsets(board);
    ASSERT_EQ(offsets.back().offset, image.size());

    CBoardData data;
    // This board has the default cell size of 5.0 and the cut one 3.0. Even when the cut falls
    // well behind the cell size, 5.0 must remain, so the new size may be stored only after the
    // whole file has passed.
    ASSERT_EQ(data.Load(Put("good", Fixture::SmallBoard(1, 1)).c_str()), 1);
    for (size_t f = 0; f + 1 < offsets.size(); ++f) {
        const std::string field = offsets[f].field;
        // Names have no stored end to compare with; they run to a NUL, so a cut one is reported in
        // different words.
        const bool name = field.find("name") != std::string::npos;
        // At the field's first byte and at its last.
        for (size_t cut : {offsets[f].offset, offsets[f + 1].offset - 1}) {
            if (cut < offsets[f].offset) continue; // an empty field
            SCOPED_TRACE(field + " cut at " + std::to_string(cut));
            std::string reason;
            // Nothing is left of the file, so the refusal is that of an empty one, without a field
            // name.
            if (cut == 0)
                reason = ""; // an empty file
            else if (name)
                reason = "the " + field + " does not end inside the file.";
            else
                reason = "the file ends inside the " + field + ".";
            const std::vector<BYTE> cutImage(image.begin(), image.begin() + static_cast<long>(cut));
            ExpectRefused(data, Put("cut", cutImage), reason);
            EXPECT_EQ(data.GetCellSize()[0], 5.0f);
        }
    }
}

TEST_F(BoardDataTest, MalformedLayoutsAreRefused) {
    struct Case {
        const char* name;
        void (*change)(BoardFile&);
        const char* reason;
    };
    // Each case breaks one rule and expects that rule's own message. 0xFFFFFFF8 is a multiple of
    // 8, so it passes the first check and has to be caught by the length of the file. The width
    // 0x80000000 is refused although the height of 0 makes the product zero, so the range of each
    // factor counts, not just the total.
    const Case cases[] = {
        {"l_not_multiple", [](BoardFile& b) { b.overrideColumnBytes = true, b.columnBytes = 12; },
         "the column table length 12 is not a multiple of 8."},
        {"l_past_end", [](BoardFile& b) { b.overrideColumnBytes = true, b.columnBytes = 0xFFFFFFF8; },
         "the file ends inside the column table."},
        // 2^32 bytes of cells: a 32-bit product would wrap to 0.
        {"cells_wrap", [](BoardFile& b) { b.bytesPerCell = 0x10000, b.width = 0x10000, b.height = 1; },
         "the file ends inside the cell data."},
        {"cells_past_end", [](BoardFile& b) { b.cells.pop_back(); }, "the file ends inside the cell data."},
        {"w_negative", [](BoardFile& b) { b.width = 0x80000000, b.height = 0, b.cells.clear(); },
         "the cell layout 2 x 2147483648 x 0 is out of range."},
        {"column_wider_than_s",
         [](BoardFile& b) {
             // Column 0 takes byte 0; column 1 then needs four bytes from byte 1, but the cell has
             // two.
             b.columns = {{1, 1}, {4, 2}};
         },
         "column 1 of cell (0, 0) does not end inside its 2 bytes."},
        // Every cell's strings are checked: the last one lacks its NUL.
        {"string_unterminated",
         [](BoardFile& b) {
             // With one string column and all bytes 0, every cell holds an empty string that ends
             // at once.
             b.columns = {{7, 1}};
             for (BYTE& c : b.cells)
                 c = 0;
             // Four cells of two bytes make eight; the last two belong to cell (1, 1). Filling
             // both leaves no room for the NUL, and the message must name that cell.
             b.cells[b.cells.size() - 2] = 'a';
             b.cells.back() = 'b';
         },
         "column 0 of cell (1, 1) does not end inside its 2 bytes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardFile board = Fixture::SmallBoard(2, 2);
        c.change(board);
        // A new object for each case, so no state from an earlier refusal carries over.
        CBoardData data;
        ExpectRefused(data, Put(c.name, board), c.reason);
    }
}

} // namespace
