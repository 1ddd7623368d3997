// The debugger output: standard error, where the program's code page 936
// texts arrive as UTF-8.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/debug.h"

namespace {

// What the calls write to standard error.
template <typename Fn> std::string StandardErrorOf(Fn fn) {
    // mkstemp writes the chosen name over the six X's, so this has to be a writable array; unlink
    // needs the same name at the end.
    char name[] = "/tmp/quorin_debug_XXXXXX";
    const int file = mkstemp(name);
    EXPECT_GE(file, 0);
    // Text buffered before the call must leave first, or it would land in the file once descriptor
    // 2 is swapped.
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(file, 2);
    fn();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string out;
    char buffer[256];
    // The duplicated descriptor shares its file offset with this one, so after fn's writes the
    // offset stands at the end and a read without the rewind would get nothing.
    lseek(file, 0, SEEK_SET);
    for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    close(file);
    unlink(name);
    return out;
}

TEST(DebugOutput, StandardErrorGetsUtf8) {
    const struct {
        const char* given;
        const char* written;
    } cases[] = {
        {"plain text\r\n", "plain text\r\n"},
        {"CreateFontIndirectA: face \"\xBA\xDA\xCC\xE5\"\r\n",
         "CreateFontIndirectA: face \"\xE9\xBB\x91\xE4\xBD\x93\"\r\n"},
        {"\xA3\xBF\xA3\xBF", "\xEF\xBC\x9F\xEF\xBC\x9F"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(StandardErrorOf([&] { OutputDebugStringA(c.given); }), c.written);
    }
}

TEST(DebugOutput, ASinkGetsTheTextAsGiven) {
    // A lambda without captures can reach this only because it is static; being static, it also
    // outlives a run, hence the clear.
    static std::string seen;
    seen.clear();
    Plat_SetDebugOutputSink([](const char* text, void*) { seen += text; }, nullptr);
    OutputDebugStringA("\xBA\xDA\xCC\xE5");
    Plat_SetDebugOutputSink(nullptr, nullptr);
    EXPECT_EQ(seen, "\xBA\xDA\xCC\xE5");
}

} // namespace
