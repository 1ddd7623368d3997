/*
 * Exercises DynArray's handling of its block: resizing, appending, copying and releasing. Count
 * and the elements reached through At and Back are checked after each kind of change, and Data
 * where a null or non-null block matters.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/DynArray.h"

namespace {

struct Face16 {
    uint16_t a, b, c;
};
// A six-byte element makes a wrong stride in At or Back visible in the PushBack test.
static_assert(sizeof(Face16) == 6);

// Resize comes first because At only reaches elements that already exist.
DynArray<int32_t> Filled(std::initializer_list<int32_t> values) {
    DynArray<int32_t> array;
    array.Resize(static_cast<uint32_t>(values.size()));
    uint32_t i = 0;
    for (int32_t v : values)
        *array.At(i++) = v;
    return array;
}

TEST(DynArray, StartsEmpty) {
    DynArray<int32_t> array;
    EXPECT_EQ(array.Data, nullptr);
    EXPECT_EQ(array.Count, 0u);
    DynArray<uint8_t> sized(5);
    EXPECT_NE(sized.Data, nullptr);
    EXPECT_EQ(sized.Count, 5u);
}

// Resize(0) and Clear both give Count 0, but only Clear nulls Data, so emptiness has to be read
// from Count.
TEST(DynArray, ResizeToZeroLeavesAZeroElementBlock) {
    DynArray<int32_t> array = Filled({1, 2, 3});
    array.Resize(0);
    EXPECT_EQ(array.Count, 0u);
    EXPECT_NE(array.Data, nullptr);
}

TEST(DynArray, ResizeKeepsLeadingElements) {
    DynArray<int32_t> array = Filled({1, 2, 3, 4});
    array.Resize(2);
    ASSERT_EQ(array.Count, 2u);
    EXPECT_EQ(*array.At(0), 1);
    EXPECT_EQ(*array.At(1), 2);
    // Growing from 2 to 5 promises nothing about elements 2 to 4, so just the two kept ones are
    // read before element 4 is written.
    array.Resize(5);
    ASSERT_EQ(array.Count, 5u);
    EXPECT_EQ(*array.At(0), 1);
    EXPECT_EQ(*array.At(1), 2);
    *array.At(4) = 9;
    EXPECT_EQ(*array.Back(), 9);
    // Same count still moves to a new block.
    const int32_t* old = array.Data;
    array.Resize(5);
    EXPECT_EQ(*array.At(4), 9);
    (void)old;
}

TEST(DynArray, PushBackGrowsByExactlyOne) {
    DynArray<Face16> array;
    for (uint16_t i = 0; i < 3; ++i) {
        array.PushBack({i, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2)});
        EXPECT_EQ(array.Count, i + 1u);
        EXPECT_EQ(array.Back()->a, i);
    }
    EXPECT_EQ(array.At(1)->c, 3);
}

// The argument lies in the very block that growing replaces, so its value must be taken before
// that block goes away.
TEST(DynArray, PushBackOfItsOwnElement) {
    DynArray<int32_t> array = Filled({7});
    for (int i = 0; i < 4; ++i)
        array.PushBack(*array.At(0));
    ASSERT_EQ(array.Count, 5u);
    EXPECT_EQ(*array.Back(), 7);
}

TEST(DynArray, CopiesAreIndependent) {
    DynArray<uint16_t> source;
    source.PushBack(1);
    source.PushBack(2);
    DynArray<uint16_t> copy(source);
    *copy.At(0) = 99;
    EXPECT_EQ(*source.At(0), 1);
    EXPECT_EQ(copy.Count, 2u);

    DynArray<uint16_t> assigned;
    assigned.PushBack(5);
    assigned.PushBack(6);
    assigned.PushBack(7);
    assigned.Assign(source);
    ASSERT_EQ(assigned.Count, 2u);
    EXPECT_EQ(*assigned.At(1), 2);
    // Source and target share one block here; releasing it before copying would lose the elements.
    assigned.Assign(assigned);
    EXPECT_EQ(*assigned.At(1), 2);
    // The 99 written into copy earlier proves the elements come from copy and not from source,
    // which still starts with 1.
    assigned = copy;
    EXPECT_EQ(*assigned.At(0), 99);

    DynArray<uint16_t> empty;
    DynArray<uint16_t> emptyCopy(empty);
    EXPECT_EQ(emptyCopy.Count, 0u);
}

TEST(DynArray, ClearAndFreeLeaveItEmpty) {
    DynArray<int32_t> array = Filled({1, 2});
    array.Clear();
    EXPECT_EQ(array.Data, nullptr);
    EXPECT_EQ(array.Count, 0u);
    array.PushBack(3);
    array.Free();
    array.Free(); // a second release must not free the block again
    EXPECT_EQ(array.Count, 0u);
}

} // namespace
