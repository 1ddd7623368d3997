#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures/Cp936.h"
#include "tests/fixtures/KgaWriter.h"
#include "tests/fixtures/TitleLayoutWriter.h"
#include "tools/SourceTexts.h"

namespace {

struct ErrorCase {
    std::string source;
    std::string error;
};

void ExpectErrors(DataTool::Output (*read)(const std::string&), const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        const DataTool::Output out = read(c.source);
        EXPECT_FALSE(out.ok) << c.source;
        EXPECT_EQ(out.error, c.error) << c.source;
        EXPECT_TRUE(out.bytes.empty()) << c.source;
    }
}

DataTool::Output RecordsOf(const std::string& source) {
    return DataTool::Records(source);
}

TEST(DataToolLayout, FieldsLandWhereTheWriterPutsThem) {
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
    Fixture::TitleLayoutRecord bg;
    bg.images[0] = "bg.png";
    bg.cellWidth = 800;
    bg.cellHeight = 600;
    Fixture::TitleLayoutRecord menu;
    menu.images[0] = menu.images[1] = menu.images[2] = "b.png";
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
    menu.label = Fixture::Gbk("菜单");
    menu.id = 1;
    menu.altId = 7;
    menu.state = 2;
    menu.entry = 5;
    EXPECT_EQ(out.bytes, Fixture::TitleLayout({bg, menu}));

    const DataTool::Output limited = DataTool::Layout("item\ngrid 3 2\nmaximum 4\n");
    ASSERT_TRUE(limited.ok);
    EXPECT_EQ(limited.bytes.substr(108, 4), std::string("\x04\0\0\0", 4));
}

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
    const DataTool::Output out = DataTool::Records("harbor\n\n第一幕：港口\r\n# kept whole\n");
    ASSERT_TRUE(out.ok) << out.error;
    ASSERT_EQ(out.bytes.size(), 3u * 64);
    auto record = [&](int i) { return std::string(out.bytes.c_str() + 64 * i); };
    EXPECT_EQ(record(0), "harbor");
    EXPECT_EQ(record(1), Fixture::Gbk("第一幕：港口"));
    EXPECT_EQ(record(2), "# kept whole");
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
    w.pages = 2;
    w.pieces = {{0, 0, 0, 0, 300, 500, -150, -500},
                {0, 1, 300, 0, 300, 500, -150, -500},
                {1, 1, 0, 0, 32, 32, -16, -400}};
    w.points = {{}, {{0, -450}}};
    w.animes = {{"stand", "s2000 p0"}, {"wink", "s150 p1 s100 p0"}};
    const std::vector<BYTE> expected = w.Build();
    EXPECT_EQ(out.bytes, std::string(expected.begin(), expected.end()));

    // A stated page count may leave pages empty.
    const DataTool::Output stated =
        DataTool::Kga("image a.png\npages 3\npiece 0 0 0 0 8 8 0 0\nanime a p0\n");
    ASSERT_TRUE(stated.ok) << stated.error;
    EXPECT_EQ(stated.bytes.substr(8, 2), std::string("\x03\0", 2));
}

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

} // namespace
