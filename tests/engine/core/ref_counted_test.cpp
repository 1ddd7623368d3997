/*
 * Checks that a counted object starts with one reference, deletes itself when the count reaches
 * zero, and gives up deferred references only while DeferredCount is above zero. Tracked counts
 * its destructions in a variable outside the object, which can still be read after the delete.
 */
#include <gtest/gtest.h>

#include "engine/core/RefCounted.h"

namespace {

class Tracked : public RefCounted {
  public:
    explicit Tracked(int* deaths) : deaths_(deaths) {}
    ~Tracked() override { ++*deaths_; }

  private:
    int* deaths_;
};

TEST(RefCounted, ReleaseDeletesAtZero) {
    int deaths = 0;
    auto* object = new Tracked(&deaths);
    EXPECT_EQ(object->RefCount, 1);
    EXPECT_EQ(object->DeferredCount, 0);
    object->RefCount = 3;
    EXPECT_EQ(object->Release(), 2);
    EXPECT_EQ(object->Release(), 1);
    EXPECT_EQ(deaths, 0);
    // The object is gone after this call, so only deaths may be read from here on.
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(deaths, 1);
}

TEST(RefCounted, DeferredReleaseDropsOnlyPromisedReferences) {
    int deaths = 0;
    auto* object = new Tracked(&deaths);
    object->RefCount = 2;
    EXPECT_EQ(object->ReleaseDeferred(), 2); // nothing deferred: unchanged
    object->DeferredCount = 2;
    EXPECT_EQ(object->ReleaseDeferred(), 1);
    EXPECT_EQ(object->DeferredCount, 1);
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(object->ReleaseDeferred(), 0);
    EXPECT_EQ(deaths, 1);
}

} // namespace
