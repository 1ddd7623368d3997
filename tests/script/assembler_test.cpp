// The script assembler of the fixtures, which tests and the sample game's
// build share: its byte output and its error lines.
#include <gtest/gtest.h>

#include "tests/fixtures/ScriptAssembler.h"

namespace {

// Takes ints so that character literals, small numbers and values such as 0xFF can share one list.
// Each is cut to its low byte.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(static_cast<uint8_t>(b));
    return out;
}

// Five blocks follow the 8 header bytes, each led by its size in bytes. A jump holds a slot index
// rather than a position, so "out" can be used before it is defined. Slot 0 is "out" at 6 + 5 + 5
// = 16, behind the push and the two jumps, and slot 1 is "top" at 0. A label is its name, a zero
// byte and its position.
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

// Uncut, the file would have 33 bytes: 20 up to and including the code size, 5 of code and two
// empty blocks of 4. The cut at 32 drops the last one. The stated 99 replaces the size 5 without
// changing the code that is written.
TEST(ScriptAssemblerTest, OptionsMakeMalformedFiles) {
    const ScriptAsm::Result r = ScriptAsm::Assemble(".magic \"SCRX\"\n.reserved 7\n.stated code 99\n"
                                                    "msg \"a\\x41\\\\\"\n.cut 32\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.bytes, Bytes({'S', 'C', 'R', 'X', 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99, 0, 0, 0, 11, 'a', 'A',
                              '\\', 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The statement forms the sample game's scripts are written in: each call
// pushes its arguments, calls and drops the value the built-in leaves.
TEST(ScriptAssemblerTest, CallsPushTheirArgumentsAndDropTheResult) {
    const ScriptAsm::Result r = ScriptAsm::Assemble(".codepage 936\n"
                                                    "fn SetSpeaker \"\xE4\xBD\xA0\"\n" // 你
                                                    "sys 9, 8, 1.5, var 9\n"
                                                    "set 12 var 9\n"
                                                    "fn 36\n");
    ASSERT_TRUE(r.ok) << r.error;
    // Skips 20 bytes in front, which are the magic, the reserved word and three block sizes, and 8
    // behind, the sizes of the empty slot and label blocks.
    const std::vector<uint8_t> code(r.bytes.begin() + 20, r.bytes.end() - 8); // no blocks but the code
    const std::vector<uint8_t> expected = Bytes({
        0, 10, 0xC4, 0xE3, 0, 12, 1, 0, 0, 0, 1, 1,                    // SetSpeaker "你" (GBK C4E3)
        0, 6, 9, 0, 0, 0, 0, 6, 8, 0, 0, 0, 0, 9, 0, 0, 0xC0, 0x3F,    // 9, 8, 1.5
        0, 11, 9, 0, 0, 0, 12, 0, 0, 0, 0, 4, 1,                       // var 9; CallSystem, 4 values
        0, 11, 12, 0, 0, 0, 0, 11, 9, 0, 0, 0, 2, 28, 1,               // var 12 = var 9
        12, 36, 0, 0, 0, 0, 1,                                         // TintBackground, no values
    });
    // Compares only the low byte of the code size, which is enough for the 65 bytes expected here.
    EXPECT_EQ(r.bytes[16], expected.size());
    EXPECT_EQ(code, expected);
}

TEST(ScriptAssemblerTest, ErrorsNameTheirLine) {
    // The missing jump target is the one error here without a line number, because targets are
    // filled in at the end, after the whole source is read.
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
        {"fn Frobnicate 1\n", "line 1: no such built-in: Frobnicate"},
        {"fn SetSpeaker var\n", "line 1: var needs a number"},
        {".codepage 65001\n", "line 1: .codepage knows 936 only"},
        {".codepage 936\nmsg \"\xF0\x9F\x98\x80\"\n", "line 2: text not representable in code page 936: \xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const ScriptAsm::Result r = ScriptAsm::Assemble(c.source);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
    }
    // Operators go by symbol or by name. 28 is the number the set statement wrote above, and an
    // unknown name gives -1.
    EXPECT_EQ(ScriptAsm::OperatorNumber("xor="), 38);
    EXPECT_EQ(ScriptAsm::OperatorNumber("assign"), 28);
    EXPECT_EQ(ScriptAsm::OperatorNumber("nope"), -1);
}

} // namespace
