/*
 * Drives ChangeCounter through a subclass that counts OnReset calls: Bump moves the counter, and
 * Sync tells whether it moved since the caller's stamp was last brought up to date.
 */
#include <gtest/gtest.h>

#include "engine/core/ChangeCounter.h"

namespace {

class CountingResets : public ChangeCounter {
  public:
    void OnReset() override { ++resets; }
    int resets = 0;
};

TEST(ChangeCounter, BumpAndSync) {
    CountingResets counter;
    uint32_t stamp = 0;
    EXPECT_FALSE(counter.Sync(stamp));
    EXPECT_FALSE(counter.Bump());
    EXPECT_TRUE(counter.Sync(stamp));
    EXPECT_EQ(stamp, 1u);
    EXPECT_FALSE(counter.Sync(stamp));
    EXPECT_EQ(counter.resets, 0);
}

// A fresh stamp is 0, so a counter wrapping to 0 would look unchanged to it.
TEST(ChangeCounter, WrapSkipsZeroAndCallsTheResetHook) {
    CountingResets counter;
    counter.Counter = 0xFFFFFFFFu;
    uint32_t stamp = 0;
    EXPECT_TRUE(counter.Bump());
    EXPECT_EQ(counter.Counter, 1u);
    EXPECT_EQ(counter.resets, 1);
    EXPECT_TRUE(counter.Sync(stamp));
    EXPECT_FALSE(counter.Bump());
    EXPECT_EQ(counter.Counter, 2u);
    EXPECT_EQ(counter.resets, 1);
}

} // namespace
