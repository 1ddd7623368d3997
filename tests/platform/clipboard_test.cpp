// The clipboard's Windows rules and its code page conversion, with a sink in
// place of the desktop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/clipboard.h"
#include "platform/win32/error.h"
#include "platform/win32/global_memory.h"

namespace {

// The sink notes each text that would reach the desktop and answers with accept_, so a case can
// play a desktop that refuses.
class ClipboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Plat_SetClipboardSink([this](const std::string& utf8) {
            published_.push_back(utf8);
            return accept_;
        });
    }
    void TearDown() override {
        // Some cases end with the clipboard still open; without this the next case could not open
        // it. The sink goes afterwards, as it holds a pointer to this fixture.
        CloseClipboard();
        Plat_SetClipboardSink(nullptr);
    }
    // The block belongs to the caller until SetClipboardData accepts it. From then on it is the
    // clipboard's, and the caller must not free it.
    static HGLOBAL Block(const char* bytes, size_t size) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
        std::memcpy(GlobalLock(h), bytes, size);
        GlobalUnlock(h);
        return h;
    }
    std::vector<std::string> published_;
    bool accept_ = true;
};

TEST_F(ClipboardTest, TextGoesOutAsUtf8) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    // "日志" in code page 936, then a line break, with its terminating zero.
    const char log[] = "\xc8\xd5\xd6\xbe\r\nend";
    // sizeof counts the terminating zero, yet the published text must end before it.
    HGLOBAL h = Block(log, sizeof log);
    EXPECT_EQ(SetClipboardData(CF_TEXT, h), h);
    EXPECT_TRUE(CloseClipboard());
    ASSERT_EQ(published_.size(), 2u);
    EXPECT_EQ(published_[0], "") << "EmptyClipboard clears the desktop clipboard";
    EXPECT_EQ(published_[1], "\xe6\x97\xa5\xe5\xbf\x97\r\nend");
}

TEST_F(ClipboardTest, TextEndsAtTheBlockWithoutAZeroByte) {
    // EmptyClipboard is not called here, so the sink gets one text instead of two.
    ASSERT_TRUE(OpenClipboard(nullptr));
    const char bytes[] = {'a', 'b', 'c'};
    HGLOBAL h = Block(bytes, sizeof bytes);
    EXPECT_EQ(SetClipboardData(CF_TEXT, h), h);
    ASSERT_EQ(published_.size(), 1u);
    EXPECT_EQ(published_[0], "abc");
}

TEST_F(ClipboardTest, OneOpenerAtATime) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Cleared first, so the code read below must come from the refused second opening.
    SetLastError(0);
    EXPECT_FALSE(OpenClipboard(nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
}

TEST_F(ClipboardTest, NothingWithoutOpening) {
    HGLOBAL h = Block("x", 2);
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_EQ(SetClipboardData(CF_TEXT, h), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLIPBOARD_NOT_OPEN));
    EXPECT_TRUE(published_.empty());
    GlobalFree(h); // the caller keeps a block that was refused
}

TEST_F(ClipboardTest, OnlyTextIsOffered) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL h = Block("x", 2);
    EXPECT_EQ(SetClipboardData(2 /* bitmap */, h), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // A null handle, which Windows takes as a promise to deliver the data later, is refused as
    // well.
    EXPECT_EQ(SetClipboardData(CF_TEXT, nullptr), nullptr);
    EXPECT_TRUE(published_.empty());
    GlobalFree(h);
}

TEST_F(ClipboardTest, AFailedPublishLeavesTheBlockWithTheCaller) {
    accept_ = false;
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL h = Block("keep", 5);
    EXPECT_EQ(SetClipboardData(CF_TEXT, h), nullptr);
    // Still the caller's: readable, then freed here (ASan checks both).
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(h)), "keep");
    GlobalFree(h);
}

TEST(GlobalMemoryTest, BlocksKnowTheirSize) {
    // An odd size, so a size rounded up to the alignment would show.
    HGLOBAL h = GlobalAlloc(GHND, 37);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 37u);
    const auto* p = static_cast<const unsigned char*>(GlobalLock(h));
    for (size_t i = 0; i < 37; ++i)
        ASSERT_EQ(p[i], 0) << "GHND zero-fills";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
    // False is the good result here: GlobalUnlock returns it once the last lock is gone, and
    // GlobalFree likewise returns null on success.
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(GlobalSize(nullptr), 0u);
    // A block of no bytes still gets a real handle, distinct from a failed allocation, and has to
    // be freed.
    HGLOBAL empty = GlobalAlloc(GMEM_FIXED, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GlobalSize(empty), 0u);
    GlobalFree(empty);
}

} // namespace
