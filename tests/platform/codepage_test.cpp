// Character stepping in the system code page.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/codepage.h"

namespace {

TEST(CodePage, LeadBytesAreThoseOfCodePage936) {
    // The lead range 0x81 to 0xFE is probed at both ends and one step outside. CP_ACP treats 0xA1
    // as a lead byte and 1252 does not.
    struct Case {
        UINT codePage;
        BYTE byte;
        bool lead;
    };
    const Case cases[] = {
        {936, 0x80, false}, {936, 0x81, true}, {936, 0xBA, true},    {936, 0xFE, true},
        {936, 0xFF, false}, {936, 'A', false}, {CP_ACP, 0xA1, true}, {1252, 0xA1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDBCSLeadByteEx(c.codePage, c.byte) != FALSE, c.lead) << c.codePage << " " << int(c.byte);
}

TEST(CodePage, CharNextStepsWholeCharactersAndStopsAtTheEnd) {
    // "a", "黑", "b", a lead byte before the terminator.
    const char text[] = "a\xBA\xDA"
                        "b\xBA";
    const char* p = text;
    std::string steps;
    while (*p) {
        const char* next = CharNextA(p);
        steps += std::to_string(next - p);
        p = next;
    }
    // The steps are 1 for "a", 2 for BA DA, 1 for "b" and 1 for the last BA. That BA has only the
    // terminator after it, and pairing the two would carry p past the end of the string.
    EXPECT_EQ(steps, "1211");
    EXPECT_EQ(CharNextA(p), p) << "never past the terminator";
    EXPECT_EQ(CharNextA(nullptr), nullptr);
    const char pair[] = "\xBA\xDA";
    EXPECT_EQ(CharNextExA(936, pair, 0), pair + 2);
    EXPECT_EQ(CharNextExA(1252, pair, 0), pair + 1) << "no lead bytes in a single-byte page";
}

} // namespace
