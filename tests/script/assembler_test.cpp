// The script assembler of the fixtures, which tests and the sample game's
// build share: its byte output and its error lines.
#include <gtest/gtest.h>

#include "tests/fixtures/ScriptAssembler.h"

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(static_cast<uint8_t>(b));
    return out;
}

TEST(ScriptAssemblerTest, WritesEveryBlockWithSlotsPatchedAtTheEnd) {
    const ScriptAsm::Result r = ScriptAsm::Assemble("; a loop\n"
                                                    ".global 1\n"
                                                    ".local -1\n"
                                                    "top: push var 0\n"
                                                    "jf out\n"
                                                    "jump top ; back\n"
                                                    "out: end\n"
                                                    ".label \"Top\" top\n");
    ASSERT_TRUE(r.ok) << r.error;
    const std::vector<uint8_t> expected = Bytes({
        'S', 'C', 'R', ' ', 0, 0, 0, 0,                   // magic, reserved
        4, 0, 0, 0, 1, 0, 0, 0,                           // globals
        4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,               // locals
        17, 0, 0, 0,                                      // code
        0, 11, 0, 0, 0, 0, 5, 0, 0, 0, 0, 4, 1, 0, 0, 0, 3,
        8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0,              // slots: out, top
        8, 0, 0, 0, 'T', 'o', 'p', 0, 0, 0, 0, 0,         // labels
    });
    EXPECT_EQ(r.bytes, expected);
}

TEST(ScriptAssemblerTest, OptionsMakeMalformedFiles) {
    const ScriptAsm::Result r = ScriptAsm::Assemble(".magic \"SCRX\"\n.reserved 7\n.stated code 99\n"
                                                    "msg \"a\\x41\\\\\"\n.cut 32\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.bytes, Bytes({'S', 'C', 'R', 'X', 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99, 0, 0, 0, 11, 'a', 'A',
                              '\\', 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(ScriptAssemblerTest, ErrorsNameTheirLine) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"push int 1\npush int x\n", "line 2: not a number: x"},
        {"frob\n", "line 1: unknown instruction: frob"},
        {"jump nowhere\n", "no such position: nowhere"},
        {"a: end\na: end\n", "line 2: position defined twice: a"},
        {"msg \"open\n", "line 1: text without its closing quote"},
        {"builtin 1\n", "line 1: builtin takes 2 operand(s)"},
        {".raw nothing 1\n", "line 1: no such block: nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const ScriptAsm::Result r = ScriptAsm::Assemble(c.source);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
    }
    EXPECT_EQ(ScriptAsm::OperatorNumber("xor="), 38);
    EXPECT_EQ(ScriptAsm::OperatorNumber("assign"), 28);
    EXPECT_EQ(ScriptAsm::OperatorNumber("nope"), -1);
}

} // namespace
