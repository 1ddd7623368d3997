// A turn advance over a unit map allocates nothing: the derivation of every
// unit on every charge pass and the upkeep work in place.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "battle/units/RulesData.h"
#include "battle/units/Turn.h"
#include "tests/battle/units/RulesFixture.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<int> g_allocations{0};
} // namespace

void* operator new(std::size_t size) {
    if (g_counting) ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

class TurnAllocationTest : public RulesFixture {};

TEST_F(TurnAllocationTest, AdvancingATurnAllocatesNothing) {
    for (int32_t i = 1; i <= 60; ++i) {
        UnitInfo info = Fixture::UnitRecord(i, 7, i % 2 ? UNITFLAG_PARTY : UNITFLAG_ENEMY);
        info.base[STAT_HP] = 100;
        info.base[STAT_MP] = 50;
        info.base[STAT_AGILITY] = static_cast<float>(i % 17) * 3;
        info.hp = 80;
        info.mp = 20;
        Socket(info, GEMGROUP_ACCESSORY, {{7, GEMFORM_COUNTED}, {9, GEMFORM_COUNTED}}, 2, 2);
        AddUnit(info);
    }
    ASSERT_EQ(BtlThinkAdvanceTurn(), 1); // tables read on first use
    g_allocations = 0;
    g_counting = true;
    const int result = BtlThinkAdvanceTurn();
    g_counting = false;
    EXPECT_EQ(result, 1);
    EXPECT_EQ(g_allocations.load(), 0);
}

} // namespace
