/*
 * Feeds short text sources to the DataTool readers and checks the bytes or the error message that
 * comes back. Most good results are compared whole with images built by the Fixture writers, and a
 * few with literal bytes. SourceTexts.cpp calls the same writers, so those comparisons test how
 * the text is parsed and which values reach the writer, not the binary format itself. Bad sources
 * go through ExpectErrors, which compares the complete message, so changing the wording or the
 * line number of an error means changing the case here too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "battle/core/BattleRecords.h"
#include "tests/fixtures/BattleTables.h"
#include "tests/fixtures/BoardWriter.h"
#include "tests/fixtures/Cp936.h"
#include "tests/fixtures/KccWriter.h"
#include "tests/fixtures/KdbWriter.h"
#include "tests/fixtures/KgaWriter.h"
#include "tests/fixtures/TitleLayoutWriter.h"
#include "tools/SourceTexts.h"

namespace {

// A source text and the exact message the reader must give for it, line prefix included.
struct ErrorCase {
    std::string source;
    std::string error;
};

// Takes the reader as a plain function pointer, so a reader with further parameters needs a
// wrapper such as RecordsOf. Each failed expectation prints the source, which is the only way to
// tell the cases of one list apart. A failing reader must also return no bytes, even when earlier
// lines were good.
void ExpectErrors(DataTool::Output (*read)(const std::string&), const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        const DataTool::Output out = read(c.source);
        EXPECT_FALSE(out.ok) << c.source;
        EXPECT_EQ(out.error, c.error) << c.source;
        EXPECT_TRUE(out.bytes.empty()) << c.source;
    }
}

// Records has a second parameter, the record size, and a default argument is not part of a
// function pointer's type. This wrapper gives it the one-argument signature that ExpectErrors
// wants.
DataTool::Output RecordsOf(const std::string& source) {
    return DataTool::Records(source);
}

TEST(DataToolLayout, FieldsLandWhereTheWriterPutsThem) {
    // The source mixes the forms the reader must accept: a comment line, a comment after a
    // keyword, a blank line, runs of blanks, one line ending in CR LF, a negative number and a
    // hexadecimal one (0x40 is 64).
    const DataTool::Output out = DataTool::Layout("# two records\n"
                                                  "item\n"
                                                  "  normal bg.png\n"
                                                  "  cell 800 600\n"
                                                  "\n"
                                                  "item   # the menu\n"
                                                  "  normal   b.png 0 0\n"
                                                  "  hovered  b.png 240 0\n"
                                                  "  selected b.png 480 -4\r\n"
                                                  "  flags 3\n"
                                                  "  grid 2 3\n"
                                                  "  order columns\n"
                                                  "  at 280 300\n"
                                                  "  step 10 0x40\n"
                                                  "  cell 240 48\n"
                                                  "  script *\n"
                                                  "  label 菜单\n"
                                                  "  id 1\n"
                                                  "  altid 7\n"
                                                  "  state 2 5\n");
    ASSERT_TRUE(out.ok) << out.error;
    // Just the values named in the text are set. Whatever else the record holds must equal the
    // defaults of TitleLayoutRecord, which the reader starts from as well.
    Fixture::TitleLayoutRecord bg;
    bg.images[0] = "bg.png";
    bg.cellWidth = 800;
    bg.cellHeight = 600;
    Fixture::TitleLayoutRecord menu;
    menu.images[0] = menu.images[1] = menu.images[2] = "b.png";
    // Index 1 is the hovered image and index 2 the selected one. The normal image was given the
    // source 0 0.
    menu.sourceX[1] = 240;
    menu.sourceX[2] = 480;
    menu.sourceY[2] = -4;
    menu.flags = 3;
    menu.columns = 2;
    menu.rows = 3;
    menu.maximum = 6; // columns x rows unless given
    menu.order = 2;
    menu.x = 280;
    menu.y = 300;
    menu.stepX = 10;
    menu.stepY = 64;
    menu.cellWidth = 240;
    menu.cellHeight = 48;
    // The source is UTF-8, while the record holds code page 936, so the expected label is
    // converted too.
    menu.label = Fixture::Gbk("菜单");
    menu.id = 1;
    menu.altId = 7;
    menu.state = 2;
    menu.entry = 5;
    EXPECT_EQ(out.bytes, Fixture::TitleLayout({bg, menu}));

    // With "maximum" given, the product 3 x 2 = 6 must not replace the 4.
    const DataTool::Output limited = DataTool::Layout("item\ngrid 3 2\nmaximum 4\n");
    ASSERT_TRUE(limited.ok);
    // The maximum is a little-endian 32-bit number at byte 108 of the record. The explicit length
    // 4 is needed because a string built from the literal alone would stop at the first zero.
    EXPECT_EQ(limited.bytes.substr(108, 4), std::string("\x04\0\0\0", 4));
}

// The first two sources fail only once the text has been read to its end, so their message has no
// line number. The label of 32 characters is one too long, as a 32-byte field keeps one byte for
// the terminator.
TEST(DataToolLayout, BadLinesNameTheirLine) {
    ExpectErrors(
        DataTool::Layout,
        {
            {"", "no \"item\" in the layout"},
            {"# nothing\n", "no \"item\" in the layout"},
            {"normal a.png\n", "line 1: \"normal\" before the first \"item\""},
            {"item\ngrid 1\n", "line 2: \"grid\" takes 2 numbers"},
            {"item\nid 1 2\n", "line 2: \"id\" takes 1 number"},
            {"item\ncell 1 x\n", "line 2: not a number: x"},
            {"item\nat 1 99999999999\n", "line 2: not a number: 99999999999"},
            {"item\nnormal a.png 1\n", "line 2: \"normal\" takes a name and an optional source x, y"},
            {"item\norder diagonal\n", "line 2: \"order\" is \"rows\" or \"columns\""},
            {"item\nlabel " + std::string(32, 'x') + "\n",
             "line 2: longer than 31 bytes: " + std::string(32, 'x')},
            {"item\ncolour 1\n", "line 2: unknown field \"colour\""},
            {"item 3\n", "line 1: \"item\" takes 0 numbers"},
        });
}

TEST(DataToolRecords, OneCodePageTextPerLine) {
    // The blank line must not become a record and the CR must not end up in the text. The last
    // line shows that "#" starts no comment here, since any text may be a record.
    const DataTool::Output out = DataTool::Records("harbor\n\n第一幕：港口\r\n# kept whole\n");
    ASSERT_TRUE(out.ok) << out.error;
    ASSERT_EQ(out.bytes.size(), 3u * 64);
    // Building the string from a char pointer stops at the first zero, so this gives the text of
    // record i without its padding.
    auto record = [&](int i) { return std::string(out.bytes.c_str() + 64 * i); };
    EXPECT_EQ(record(0), "harbor");
    EXPECT_EQ(record(1), Fixture::Gbk("第一幕：港口"));
    EXPECT_EQ(record(2), "# kept whole");
    // "harbor" takes 6 bytes, and the other 58 of its 64 must be zero.
    EXPECT_EQ(out.bytes.substr(6, 58), std::string(58, '\0'));

    ExpectErrors(RecordsOf,
                 {
                     {"\n\n", "no records"},
                     {"ok\n\xF0\x9F\x98\x80\n", "line 2: not in code page 936: \xF0\x9F\x98\x80"},
                     {"\xE6\x97\n", "line 1: not in code page 936: \xE6\x97"},
                     {std::string(64, 'a'), "line 1: longer than 63 bytes: " + std::string(64, 'a')},
                 });
}

TEST(DataToolKga, DescriptionBuildsTheFileTheWriterBuilds) {
    // Images are named once by file name and once by index, so both ways of referring to them are
    // covered. The last line has extra blanks before the script and a comment after it, and
    // neither may get into the script.
    const DataTool::Output out = DataTool::Kga("magic KGA4\n"
                                               "image body.png\n"
                                               "image glow.png 2   # additive\n"
                                               "piece 0 body.png 0 0 300 500 -150 -500\n"
                                               "piece 1 0 300 0 300 500 -150 -500\n"
                                               "piece 1 glow.png 0 0 32 32 -16 -400\n"
                                               "point 1 0 -450\n"
                                               "anime stand s2000 p0\n"
                                               "anime wink  s150 p1 s100 p0   # a blink\n");
    ASSERT_TRUE(out.ok) << out.error;
    Fixture::KgaWriter w("KGA4");
    w.images = {{"body.png", 0}, {"glow.png", 2}};
    // No "pages" line is given, so the count follows from the highest page used: page 1 makes 2
    // pages.
    w.pages = 2;
    // The writer's pieces begin with the image and then the page, while the text gives the page
    // first. The third piece is image 1, glow.png, on page 1.
    w.pieces = {{0, 0, 0, 0, 300, 500, -150, -500},
                {0, 1, 300, 0, 300, 500, -150, -500},
                {1, 1, 0, 0, 32, 32, -16, -400}};
    // Points are listed by page, so page 0 needs an empty list ahead of the one for page 1.
    w.points = {{}, {{0, -450}}};
    w.animes = {{"stand", "s2000 p0"}, {"wink", "s150 p1 s100 p0"}};
    const std::vector<BYTE> expected = w.Build();
    EXPECT_EQ(out.bytes, std::string(expected.begin(), expected.end()));

    // A stated page count may leave pages empty.
    const DataTool::Output stated =
        DataTool::Kga("image a.png\npages 3\npiece 0 0 0 0 8 8 0 0\nanime a p0\n");
    ASSERT_TRUE(stated.ok) << stated.error;
    // The page count is a little-endian 16-bit number at byte 8. It must be the stated 3, although
    // the only piece lies on page 0.
    EXPECT_EQ(stated.bytes.substr(8, 2), std::string("\x03\0", 2));
}

// Errors about the description as a whole, such as a missing page or anime, carry no line number
// because they are found after the last line. The value 40000 fails because piece coordinates are
// signed 16-bit numbers, which end at 32767.
TEST(DataToolKga, BadDescriptionsAreRefused) {
    ExpectErrors(
        DataTool::Kga,
        {
            {"image a.png\nanime a p0\n", "no page: give \"pages\" or pieces"},
            {"image a.png\npiece 0 0 0 0 8 8 0 0\n", "no \"anime\": the game refuses a file without one"},
            {"magic KGB4\n", "line 1: \"magic\" takes one of KGA2-KGA5, KGX0, KGX3-KGX5"},
            {"image a.png\npiece 0 b.png 0 0 8 8 0 0\n", "line 2: no image b.png"},
            {"image a.png\npiece 0 1 0 0 8 8 0 0\n", "line 2: no image 1"},
            {"image a.png\npiece 0 0 0 0 8 8 0\n", "line 2: \"piece\" takes 8 values"},
            {"image a.png\npiece 0 0 0 0 40000 8 0 0\n", "line 2: out of range: 40000"},
            {"image a.png\npages 1\npiece 1 0 0 0 8 8 0 0\nanime a p0\n", "page 1 beyond the page count"},
            {"image a.png\npages 0\n", "line 2: a page count of 1 or more"},
            {"anime\n", "line 1: \"anime\" takes a name and a script"},
            {"frame 1\n", "line 1: unknown statement \"frame\""},
        });
}

// Bytes from several lines run together into one string. Words are split at blanks alone, so "1,2"
// is a single word and not a number. The expected string needs its length of 5, as its last byte
// is zero.
TEST(DataToolBytes, NumbersBecomeBytes) {
    const DataTool::Output out = DataTool::Bytes("# flags\n1 2 0x10\n255 0\n");
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.bytes, std::string("\x01\x02\x10\xFF\x00", 5));
    ExpectErrors(DataTool::Bytes, {
                                      {"# none\n", "no bytes"},
                                      {"1\n256\n", "line 2: not a byte: 256"},
                                      {"-1\n", "line 1: not a byte: -1"},
                                      {"1,2\n", "line 1: not a byte: 1,2"},
                                  });
}

// Fixture images are byte vectors while Output holds a string, so they are converted for the
// comparison.
std::string Image(const std::vector<BYTE>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(DataToolTable, LayoutInTheTextGivesTheEngineRecords) {
    // The fields fill the record exactly: 32 bytes of text and four values of 4 bytes make 48. The
    // second record runs on over the next line, and its quoted name contains a blank.
    const std::string map = "table kdb 48\n"
                            "field name text:32\n"
                            "field flags u32 3   # cursor and range\n"
                            "field originColumn i32\n"
                            "field originRow i32 1\n"
                            "field scale f32 3.0\n"
                            "record name=board01 originColumn=4\n"
                            "record name=\"荒野 二\" flags=0\n"
                            "  originRow=-2 scale=2.5\n";
    const DataTool::Output out = DataTool::Table(map);
    ASSERT_TRUE(out.ok) << out.error;
    std::string wild;
    ASSERT_TRUE(Fixture::ToGbk("荒野 二", wild));
    // The first record names only two fields, so it takes flags 3, row 1 and scale 3.0 from the
    // defaults. In the second, originColumn has no default and becomes 0, while the explicit
    // flags=0 must win over the default 3.
    EXPECT_EQ(out.bytes,
              Image(Fixture::KdbImage(std::vector<Battle::BTMAP_RECORD>{
                  Fixture::MapRecord("board01", 3, 4, 1, 3.0f), Fixture::MapRecord(wild, 0, 0, -2, 2.5f)})));

    // Arrays take their values in order and the default for the rest; the
    // top bit of an unsigned word may be given in hex; bare records have no
    // header, scrambled tables the writer's scrambling.
    const DataTool::Output raw = DataTool::Table("table raw 12\n"
                                                 "field a i16 -1\n"
                                                 "field b u8[3] 7\n"
                                                 "field c text:3 *\n"
                                                 "field d u32\n"
                                                 "record b=1,2 d=0xFFFFFFFE\n"
                                                 "record a=0x10 c=ab\n");
    ASSERT_TRUE(raw.ok) << raw.error;
    // Each record is 2 + 3 + 3 + 4 = 12 bytes. The first has a = -1 as FF FF, b = 1, 2 and the
    // default 7, c = "*" with two zeros, then d. The literal is split before "ab" because a and b
    // are hex digits and would otherwise be read as part of the escape before them.
    EXPECT_EQ(raw.bytes, std::string("\xFF\xFF\x01\x02\x07*\0\0\xFE\xFF\xFF\xFF"
                                     "\x10\0\x07\x07\x07"
                                     "ab\0\0\0\0\0",
                                     24));
    // Mode 1 and seed 99 must reach the writer. The comparison is between bytes, so the NaN can
    // match here, whereas a NaN compared as a float never equals itself.
    const DataTool::Output scrambled =
        DataTool::Table("table kdb 4 1 99\nfield v f32\nrecord v=nan\nrecord v=1\n");
    ASSERT_TRUE(scrambled.ok) << scrambled.error;
    EXPECT_EQ(scrambled.bytes,
              Image(Fixture::KdbImage(std::vector<Battle::BTLCONFIG>{{std::nanf("")}, {1}}, 1, 99)));
}

// Sources are kept minimal, so each fails on one rule. The incomplete layout appears twice: with a
// "record" line the error names that line, and without one it is found at the end and has no line
// number. For text:2 the two characters "ab" would fit and "abc" does not, since table texts need
// no terminator.
TEST(DataToolTable, BadTablesNameTheirLine) {
    ExpectErrors(
        DataTool::Table,
        {
            {"# nothing\n", "no \"table\""},
            {"field a i32\n", "line 1: \"field\" before \"table\""},
            {"table kdb\n",
             "line 1: \"table\" takes kdb or raw, the record size, and an optional mode and seed"},
            {"table raw 4 1 2\n", "line 1: records without header are never scrambled"},
            {"table kdb 4 3 0\n", "line 1: a mode of 0, 1 or 2 and a seed"},
            {"table raw 0\n", "line 1: a record size of 1 or more"},
            {"table raw 4\nfield a i64\n", "line 2: unknown type \"i64\""},
            {"table raw 4\nfield a text:0\n", "line 2: unknown type \"text:0\""},
            {"table raw 4\nfield a i32\nfield a i8\n", "line 3: a second field \"a\""},
            {"table raw 4\nfield a i32\nfield b i8\n", "line 3: the fields pass the record size 4"},
            {"table raw 4\nfield a i16\nrecord\n", "line 3: the fields fill 2 of 4 bytes"},
            {"table raw 4\nfield a i16\n", "the fields fill 2 of 4 bytes"},
            {"table raw 4\nfield a i32\n", "no records"},
            {"table raw 4\nfield a i32\na=1\n", "line 3: \"a=1\" before the first \"record\""},
            {"table raw 4\nfield a i32\nrecord\nfield b i8\n", "line 4: a field after the first record"},
            {"table raw 4\nfield a i32\nrecord b=1\n", "line 3: no field \"b\""},
            {"table raw 4\nfield a i32\nrecord a\n", "line 3: not NAME=VALUE: a"},
            {"table raw 4\nfield a i32\nrecord a=x\n", "line 3: a: not a number: x"},
            {"table raw 4\nfield a u8[4]\nrecord a=1,2,3,4,5\n", "line 3: a: more than 4 values"},
            {"table raw 2\nfield a u8\nfield b i8\nrecord a=256\n", "line 4: a: out of range: 256"},
            {"table raw 2\nfield a u8\nfield b i8\nrecord b=-129\n", "line 4: b: out of range: -129"},
            {"table raw 2\nfield a text:2\nrecord a=abc\n", "line 3: a: longer than 2 bytes: abc"},
            {"table raw 2\nfield a text:2\nrecord a=\"ab\n", "line 3: a quote is not closed"},
            {"table raw 4\nfield a f32\nrecord a=inf\n", "line 3: a: not a number: inf"},
            {"table raw 4\nfield a i32\nrow 1\n", "line 3: unknown statement \"row\""},
        });
}

TEST(DataToolKcc, CommandsKeepTheirParameterTypes) {
    // Covers the three parameter types: whole numbers, numbers with a point or an exponent, and
    // text. The largest 32-bit integer must stay an integer, "nan" must become a float, and the
    // quoted words must stay one parameter. Command 99 is given by its number.
    const DataTool::Output out = DataTool::Kcc("entry STAND\n"
                                               "  begin STAND 0\n"
                                               "  wait 2147483647 nan   # for ever\n"
                                               "entry ATTACK\n"
                                               "  label top\n"
                                               "  marker 0 0.25\n"
                                               "  99 \"two words\" -3 1e-1\n"
                                               "  jump top\n");
    ASSERT_TRUE(out.ok) << out.error;
    using P = Fixture::KccParam;
    Fixture::KccWriter w;
    w.AddEntry("STAND");
    w.AddCommand(20, {P::String("STAND"), P::Int(0)});
    w.AddCommand(40, {P::Int(2147483647), P::Float(std::nanf(""))});
    w.AddEntry("ATTACK");
    w.AddCommand(2, {P::String("top")});
    w.AddCommand(70, {P::Int(0), P::Float(0.25f)});
    w.AddCommand(99, {P::String("two words"), P::Int(-3), P::Float(0.1f)});
    w.AddCommand(3, {P::String("top")});
    EXPECT_EQ(out.bytes, Image(w.Build()));

    // The last source opens a quote that the line does not close. A quote cannot run on into the
    // next line.
    ExpectErrors(DataTool::Kcc, {
                                    {"# none\n", "no \"entry\""},
                                    {"wait 1 0.5\n", "line 1: a command before the first \"entry\""},
                                    {"entry\n", "line 1: \"entry\" takes one name"},
                                    {"entry A\nentry A\n", "line 2: a second entry \"A\""},
                                    {"entry A\nsleep 1\n", "line 2: unknown command \"sleep\""},
                                    {"entry A\n40000 1\n", "line 2: out of range: 40000"},
                                    {"entry A\ntext \"open\n", "line 2: a quote is not closed"},
                                });
}

TEST(DataToolBoard, GridsFillTheColumnsOfEveryCell) {
    // Grid 2 comes before grid 1 on purpose: the order of the columns, not that of the grids,
    // decides how a cell is laid out. Column 7 has no grid at all.
    const DataTool::Output out = DataTool::Board("model field01.x\n"
                                                 "mesh field01_board.x\n"
                                                 "cellsize 5 2.5 5\n"
                                                 "origin 1 2\n"
                                                 "column u8 1     # terrain kind\n"
                                                 "column i16 2\n"
                                                 "column f32 7    # unread by the grid\n"
                                                 "grid 2\n"
                                                 "  0 -1 0\n"
                                                 "  2  0 300\n"
                                                 "grid 1\n"
                                                 "  1 2 3\n"
                                                 "  4 5 6\n");
    ASSERT_TRUE(out.ok) << out.error;
    // Names and the other two cell sizes are not set here, so the ones in the text have to be the
    // same as the defaults of BoardFile.
    Fixture::BoardFile f;
    f.cellSize[1] = 2.5f;
    // Each pair is a type number and a column id: u8 is 1, i16 is 2 and f32 is 6. Their sizes 1 +
    // 2 + 4 give the 7 bytes per cell.
    f.columns = {{1, 1}, {2, 2}, {6, 7}};
    f.bytesPerCell = 7;
    f.width = 3;
    f.height = 2;
    f.originColumn = 1;
    f.originRow = 2;
    const int kinds[] = {1, 2, 3, 4, 5, 6}, flags[] = {0, -1, 0, 2, 0, 300};
    // Cells go row by row, and each holds its value of grid 1, then that of grid 2, then a zero
    // for the column without a grid.
    for (int i = 0; i < 6; ++i) {
        Fixture::PutBoardValue(f.cells, 1, kinds[i]);
        Fixture::PutBoardValue(f.cells, 2, flags[i]);
        Fixture::PutBoardFloat(f.cells, 0.0f);
    }
    EXPECT_EQ(out.bytes, Image(Fixture::BoardImage(f)));

    // These three lines are correct, so a case that appends to them has its first own line at
    // number 4.
    const std::string head = "model a.x\nmesh b.x\ncolumn u8 1\n";
    ExpectErrors(DataTool::Board,
                 {
                     {"column u8 1\ngrid 1\n1\n", "the board needs a \"model\" and a \"mesh\""},
                     {head, "no \"grid\""},
                     {head + "grid 2\n", "line 4: no column 2"},
                     {head + "grid 1\n", "line 4: a grid without cells"},
                     {head + "grid 1\n1 2\n3\n", "line 6: a row of 1 cells, not 2"},
                     {head + "column u8 2\ngrid 1\n1\n2\ngrid 2\n1\n", "line 8: the grid has 1 rows, not 2"},
                     {head + "grid 1\n1 256\n", "line 5: out of range: 256"},
                     {head + "grid 1\n1 x\n", "line 5: not a number: x"},
                     {head + "column u8 1\n", "line 4: a second column 1"},
                     {head + "column text 2\n",
                      "line 4: \"column\" takes a type (i8 u8 i16 u16 i32 i32b f32) and an id"},
                     {head + "cellsize 5 0 5\n", "line 4: not a size: 0"},
                     {head + "height 3\n", "line 4: unknown statement \"height\""},
                 });
}

} // namespace
