// Random numbers, directions and points of effects, colours and the small
// timeline helpers.
#include "effect/framework/EffectRandom.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "effect/framework/EffectColor.h"
#include "effect/framework/EffectMisc.h"
#include "engine/core/Random.h"

namespace {

// A large sample from fixed seeds, so a value outside its bounds turns up at the same draw on the
// next run.
constexpr int kDraws = 2000;

TEST(EffectRandomTest, RangesHoldEitherWayRound) {
    // Seeding again with the same number restarts the sequence, so RandUnit has to return that
    // first draw narrowed to float.
    MT_Seed(1);
    const double first = MT_GenReal1();
    MT_Seed(1);
    EXPECT_EQ(RandUnit(), static_cast<float>(first));
    MT_Seed(77);
    for (int i = 0; i < kDraws; ++i) {
        const float u = RandUnit();
        // The upper end is included because a double just below 1 rounds to 1.0f when narrowed.
        EXPECT_TRUE(u >= 0 && u <= 1);
        const float to = RandTo(3);
        EXPECT_TRUE(to >= 0 && to <= 3);
        for (auto [a, b] : {std::pair{2.0f, 5.0f}, {5.0f, 2.0f}, {-1.0f, -1.0f}}) {
            const float r = RandRange(a, b);
            EXPECT_TRUE(r >= std::min(a, b) && r <= std::max(a, b)) << a << " " << b << " " << r;
        }
        EXPECT_LT(RandAngleTo(6.2831855f), 6.2831855f);
        EXPECT_LT(RandBelow(7), 7u);
        // Integer ranges leave out the larger bound, whichever side it is given on. The last two
        // pairs span more than an int32_t can hold, so the width cannot be taken as a signed
        // difference.
        for (auto [a, b] : {std::pair{-3, 3}, {3, -3}, {INT_MIN, INT_MAX}, {INT_MAX, INT_MIN + 1}}) {
            const int32_t r = RandIntRange(a, b);
            EXPECT_TRUE(r >= std::min(a, b) && r < std::max(a, b)) << a << " " << b << " " << r;
        }
        const uint32_t u2 = RandUIntRange(20, 10);
        EXPECT_TRUE(u2 >= 10 && u2 < 20);
    }
    // Empty ranges return their lower bound; a remainder by their width would divide by zero.
    EXPECT_EQ(RandBelow(0), 0u);
    EXPECT_EQ(RandIntRange(4, 4), 4);
    EXPECT_EQ(RandUIntRange(9, 9), 9u);
}

TEST(EffectRandomTest, DirectionsAndPoints) {
    const D3DXVECTOR3 up = Vec3FromAngles(0, 1.5707964f);
    EXPECT_NEAR(up.x, 0, 1e-6);
    EXPECT_NEAR(up.y, 1, 1e-6);
    const D3DXVECTOR3 side = Vec3FromAngles(1.5707964f, 0);
    EXPECT_NEAR(side.z, 1, 1e-6);
    // Each plane starts its angle on a different axis, and a zero angle gives that axis exactly.
    EXPECT_EQ(Vec3FromAngleXY(0), D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(Vec3FromAngleYZ(0), D3DXVECTOR3(0, 0, 1));
    EXPECT_EQ(Vec3FromAngleXZ(0), D3DXVECTOR3(1, 0, 0));
    MT_Seed(99);
    for (int i = 0; i < kDraws; ++i) {
        const D3DXVECTOR3 d = RandDirection();
        EXPECT_NEAR(D3DXVec3Length(&d), 1, 1e-5);
        const D3DXVECTOR3 ball = RandInBall(2);
        EXPECT_LE(D3DXVec3Length(&ball), 2.0001f);
        // The outer radius comes first, then the inner one. The small slack in the bounds absorbs
        // float rounding.
        const D3DXVECTOR3 shell = RandInShell(3, 1);
        EXPECT_GE(D3DXVec3Length(&shell), 0.9999f);
        EXPECT_LE(D3DXVec3Length(&shell), 3.0001f);
        const D3DXVECTOR3 ring = RandInRingXZ(3, 1);
        EXPECT_EQ(ring.y, 0.0f);
        EXPECT_GE(D3DXVec3Length(&ring), 0.9999f);
        const D3DXVECTOR3 disc = RandInDiscXY(1);
        EXPECT_EQ(disc.z, 0.0f);
        EXPECT_LE(D3DXVec3Length(&disc), 1.0001f);
        EXPECT_EQ(RandInRingYZ(2, 1).x, 0.0f);
    }
}

TEST(EffectRandomTest, Colours) {
    EXPECT_EQ(PremultiplyARGB(0x80FF0000), 0x80800000u);
    EXPECT_EQ(PremultiplyARGB(0xFF123456), 0xFF123456u);
    EXPECT_EQ(PremultiplyARGB(0x00FFFFFF), 0x00000000u);
    // Truncated; out of range ends at the byte's ends.
    EXPECT_EQ(ColorToARGB(D3DXCOLOR(1.2f, -0.1f, 0.5f, 1.0f)), 0xFFFF007Fu);
    // Conversion truncates, so a channel that came back a hair under its byte would lose one step.
    EXPECT_EQ(ColorToARGB(ColorFromARGB(0x80402010)), 0x80402010u);
    D3DXCOLOR c(0.5f, 0.5f, 0.5f, 0.5f);
    // ColorAdd changes c itself, alpha included; the three calls after it return new colours and
    // all start from 0.75.
    ColorAdd(c, 0.25f);
    EXPECT_EQ(c, D3DXCOLOR(0.75f, 0.75f, 0.75f, 0.75f));
    EXPECT_EQ(ColorMultiplied(c, 2), D3DXCOLOR(1.5f, 1.5f, 1.5f, 1.5f));
    EXPECT_EQ(ColorSubtracted(c, 0.75f), D3DXCOLOR(0, 0, 0, 0));
    EXPECT_EQ(ColorDivided(c, 3), D3DXCOLOR(0.25f, 0.25f, 0.25f, 0.25f));
}

TEST(EffectRandomTest, SmallHelpers) {
    const D3DXVECTOR4 pair = Float4_FromPair(1, 2);
    EXPECT_EQ(pair, D3DXVECTOR4(1, 2, 1, 2));
    MT_Seed(3);
    // One second in four slots gives one time in each 250 ms: 1 to 250, then 251 to 500, so the
    // table ascends.
    const std::vector<int32_t> times = RandomTimingTable(4, 1.0f);
    ASSERT_EQ(times.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(times[i], i * 250 + 1);
        EXPECT_LE(times[i], i * 250 + 250);
    }
    // A count of 0 is taken as one slot over the whole 500 ms.
    const std::vector<int32_t> one = RandomTimingTable(0, 0.5f);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_GE(one[0], 1);
    EXPECT_LE(one[0], 500);
}

} // namespace
