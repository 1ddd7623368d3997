#include <gtest/gtest.h>

#include "script/DebugVariables.h"
#include "tests/script/ScriptFixture.h"

namespace {

using Row = std::vector<std::string>;

TEST(DebugVariables, NamesFollowVarUpToEndWithTheirComments) {
    const std::string text = "header words\tvar\r\n"
                             "result / the result of menus\r\n"
                             "/ a line of its own\r\n"
                             "choice\tmusic  /music number\n"
                             "end\n"
                             "after\n";
    const std::vector<DebugVariable> v = DebugVariables_Parse(text);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].name, "result");
    EXPECT_EQ(v[0].comment, " the result of menus");
    EXPECT_EQ(v[1].name, "choice");
    EXPECT_EQ(v[1].comment, "");
    EXPECT_EQ(v[2].number, 2);
    EXPECT_EQ(v[2].name, "music");
    EXPECT_EQ(v[2].comment, "music number");
    EXPECT_EQ(DebugVariables_Row(v[2], -2), (Row{"2", "music", "-2", "fffffffe", "music number"}));
    EXPECT_TRUE(DebugVariables_Parse("no list here\nend\n").empty());
}

class DebugVariablesFile : public ScriptFixture {};

TEST_F(DebugVariablesFile, AMissingFileGivesNoRows) {
    EXPECT_TRUE(DebugVariables_Load().empty());
    folders->Put("script/variable.txt", "var\nflag\nend\n");
    ASSERT_EQ(DebugVariables_Load().size(), 1u);
}

} // namespace
