// Opening links: which links pass, how they reach the handler, and the
// Windows results, with an opener in place of the desktop.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/shell.h"

namespace {

// ShellExecuteA answers with a number dressed as a handle: above 32 the link was started,
// otherwise it is an SE_ERR code. The cast lets tests compare it.
intptr_t Code(HINSTANCE h) {
    return reinterpret_cast<intptr_t>(h);
}

class ShellTest : public ::testing::Test {
  protected:
    // The opener holds this fixture's address and stays installed until replaced, so TearDown has
    // to take it out before the fixture dies. It reads started_ at each call, so a test may change
    // the answer after SetUp.
    void SetUp() override {
        Plat_SetLinkOpener([this](const std::string& uri) {
            opened_.push_back(uri);
            return started_;
        });
    }
    void TearDown() override { Plat_SetLinkOpener(nullptr); }
    std::vector<std::string> opened_;
    bool started_ = true;
};

TEST_F(ShellTest, HttpsAndMailtoOpen) {
    // A null verb counts as "open".
    EXPECT_GT(Code(ShellExecuteA(nullptr, nullptr, "https://example.org/q?a=1&b=2", nullptr, nullptr,
                                 SW_SHOWNORMAL)),
              32);
    EXPECT_GT(Code(ShellExecuteA(nullptr, "open", "MAILTO:support@example.org", nullptr, nullptr, SW_SHOWNORMAL)),
              32);
    EXPECT_EQ(opened_, (std::vector<std::string>{"https://example.org/q?a=1&b=2", "MAILTO:support@example.org"}))
        << "the link reaches the handler as one piece, unchanged";
}

TEST_F(ShellTest, OtherLinksAreRefused) {
    for (const char* link : {"http://example.org", "file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)",
                             "https://", "https:///path", "mailto:", "https://a b", "https://a\nb",
                             "https://a\x7f", "-https://x", "ftp://example.org"}) {
        // Cleared on each round, so the code read below can't be left over from the link before.
        SetLastError(0);
        EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", link, nullptr, nullptr, SW_SHOWNORMAL)), SE_ERR_ACCESSDENIED)
            << link;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << link;
    }
    EXPECT_TRUE(opened_.empty());
}

TEST_F(ShellTest, OnlyTheOpenVerb) {
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "print", "https://example.org", nullptr, nullptr, SW_SHOWNORMAL)),
              SE_ERR_ACCESSDENIED);
    // "opener" begins with "open", so a prefix comparison would let it through.
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "opener", "https://example.org", nullptr, nullptr, SW_SHOWNORMAL)),
              SE_ERR_ACCESSDENIED);
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", nullptr, nullptr, nullptr, SW_SHOWNORMAL)), SE_ERR_FNF);
    EXPECT_TRUE(opened_.empty());
}

// Each two-byte character becomes three UTF-8 bytes: D3 CA is U+90AE, written %E9%82%AE. The ASCII
// part stays as it is.
TEST_F(ShellTest, NonAsciiIsPercentEncodedFromCodePage936) {
    // "邮件" in code page 936 as a mail subject.
    EXPECT_EQ(Plat_SafeLink("mailto:a@example.org?subject=\xd3\xca\xbc\xfe"),
              "mailto:a@example.org?subject=%E9%82%AE%E4%BB%B6");
}

TEST_F(ShellTest, AHandlerThatCannotStartIsNoAssociation) {
    started_ = false;
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", "https://example.org", nullptr, nullptr, SW_SHOWNORMAL)),
              SE_ERR_NOASSOC);
    // The link passed the checks and was handed over once; the failure is the handler's own.
    EXPECT_EQ(opened_.size(), 1u);
}

} // namespace
