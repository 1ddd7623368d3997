/*
 * Pins the byte streams that Descramble applies to data, and what its two wrappers do to the key
 * afterwards. A key holds a mode and a seed: mode 0 leaves the data alone, modes 1 and 2 XOR it
 * with a stream of 32-bit words, and other modes fail without touching it. Fixed expected bytes
 * guard the stored format, while round trips check that a second pass with the same key restores
 * the data. The optional done result tells whether a stream was applied.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/data/Scramble.h"

namespace {

// The fixed generator seed gives the same bytes on each run, so a failure can be repeated.
std::vector<BYTE> Bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<BYTE> v(n);
    for (BYTE& b : v)
        b = static_cast<BYTE>(gen());
    return v;
}

// Assembles the word with its lowest byte first, whatever the host's byte order. The index counts
// words, so v must hold at least index * 4 + 4 bytes.
DWORD WordAt(const std::vector<BYTE>& v, size_t index) {
    DWORD w = 0;
    for (int i = 0; i < 4; ++i)
        w |= static_cast<DWORD>(v[index * 4 + i]) << (8 * i);
    return w;
}

struct KnownAnswer {
    DWORD mode;
    DWORD seed;
    std::vector<BYTE> expected;
};

// Stored data files depend on these streams: a change here breaks every
// scrambled file ever written.
TEST(Scramble, KnownAnswersForBothStreams) {
    // Eleven bytes are two whole words and three left over, so 9, 10 and 11 come out unchanged. In
    // mode 1 with a non-zero seed the first word 0x04030201 XOR 0x9E3779B9 is 0x9A347BB8, stored
    // as B8 7B 34 9A.
    const std::vector<BYTE> plain = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const KnownAnswer cases[] = {
        {1, 0x00000000, {0xBB, 0x7B, 0x34, 0x9A, 0x76, 0xF5, 0x69, 0x34, 0x09, 0x0A, 0x0B}},
        {1, 0x12345678, {0xB8, 0x7B, 0x34, 0x9A, 0x77, 0xF5, 0x69, 0x34, 0x09, 0x0A, 0x0B}},
        {2, 0x12345678, {0x41, 0x21, 0x00, 0x88, 0xFC, 0x9A, 0x3D, 0x22, 0x09, 0x0A, 0x0B}},
        {2, 0x00000000, {0xB9, 0x7B, 0x34, 0x9A, 0x74, 0xF5, 0x69, 0x34, 0x09, 0x0A, 0x0B}},
    };
    for (const KnownAnswer& c : cases) {
        std::vector<BYTE> data = plain;
        SCRAMBLEKEY key{c.mode, c.seed};
        // Starting at -1, a value the call does not report, shows that done was really written.
        int done = -1;
        ASSERT_TRUE(Descramble(&key, static_cast<DWORD>(data.size()), data.data(), &done));
        EXPECT_EQ(done, 1);
        EXPECT_EQ(data, c.expected) << "mode " << c.mode << " seed " << c.seed;
    }
}

TEST(Scramble, KnownAnswersAcrossABlockBoundary) {
    // In mode 1 word n of a block is (n + 1) times the addend, modulo 2^32: word 255 is 256 *
    // 0x9E3779B9 = 0x3779B900, and word 256 starts over at 0x9E3779B9. In mode 2 word 256 differs
    // from word 0.
    struct Case {
        DWORD mode, seed;
        DWORD w0, w1, w255, w256, w257;
    } cases[] = {
        {1, 7, 0x9E3779B9, 0x3C6EF372, 0x3779B900, 0x9E3779B9, 0x3C6EF372},
        {2, 0xCAFEBABE, 0xD338BEFA, 0x717038B3, 0x6C7AFE41, 0x31BC7B77, 0xCFF3F530},
    };
    // The expected words hold for this block size and addend, so the test stops here if either
    // constant changes.
    ASSERT_EQ(SCRAMBLE_BLOCK_WORDS, 256u);
    ASSERT_EQ(SCRAMBLE_ADDEND, 0x9E3779B9u);
    for (const Case& c : cases) {
        // XOR with zeros leaves the stream itself in the buffer. The 258 words are one full block
        // and two words of the next.
        std::vector<BYTE> data(258 * 4, 0);
        SCRAMBLEKEY key{c.mode, c.seed};
        ASSERT_TRUE(Descramble(&key, static_cast<DWORD>(data.size()), data.data(), nullptr));
        EXPECT_EQ(WordAt(data, 0), c.w0);
        EXPECT_EQ(WordAt(data, 1), c.w1);
        EXPECT_EQ(WordAt(data, 255), c.w255);
        EXPECT_EQ(WordAt(data, 256), c.w256);
        EXPECT_EQ(WordAt(data, 257), c.w257);
    }
}

TEST(Scramble, EachPassIsItsOwnInverseAndStaysInsideTheLength) {
    for (DWORD mode : {1u, 2u}) {
        // The lengths cover no whole word (0, 3), one word without and with a rest (4, 7), one
        // exact block (1024), a block with a rest (1027), and four blocks plus 226 words (5000).
        for (DWORD length : {0u, 3u, 4u, 7u, 1024u, 1027u, 5000u}) {
            // One guard byte behind the data must never change.
            const std::vector<BYTE> plain = Bytes(length + 1, length + mode);
            std::vector<BYTE> data = plain;
            SCRAMBLEKEY key{mode, 0xA5A5F00Du};
            ASSERT_TRUE(Descramble(&key, length, data.data(), nullptr));
            EXPECT_EQ(data.back(), plain.back());
            // Shorter data has no whole word, so it is expected to stay equal to the plain bytes.
            if (length >= 4) {
                EXPECT_NE(data, plain);
            }
            // The same key object is used again, so the first call must have left its mode and
            // seed in place.
            ASSERT_TRUE(Descramble(&key, length, data.data(), nullptr));
            EXPECT_EQ(data, plain) << "mode " << mode << " length " << length;
        }
    }
}

TEST(Scramble, TrailingBytesOfAPartialWordStay) {
    std::vector<BYTE> data = {10, 20, 30, 40, 50, 60, 70};
    SCRAMBLEKEY key{2, 99};
    ASSERT_TRUE(Descramble(&key, 7, data.data(), nullptr));
    EXPECT_NE(std::vector<BYTE>(data.begin(), data.begin() + 4), (std::vector<BYTE>{10, 20, 30, 40}));
    EXPECT_EQ(std::vector<BYTE>(data.begin() + 4, data.end()), (std::vector<BYTE>{50, 60, 70}));
}

TEST(Scramble, Mode1OnlyTellsZeroFromNonZeroSeedsMode2UsesEveryBit) {
    // Returns the first 1024 stream words for a key, which is four blocks.
    auto stream = [](DWORD mode, DWORD seed) {
        std::vector<BYTE> data(4096, 0);
        SCRAMBLEKEY key{mode, seed};
        Descramble(&key, static_cast<DWORD>(data.size()), data.data(), nullptr);
        return data;
    };
    const auto nonZero = stream(1, 1);
    EXPECT_EQ(stream(1, 0x80000000u), nonZero);
    EXPECT_EQ(stream(1, 0xFFFFFFFFu), nonZero);
    EXPECT_NE(stream(1, 0), nonZero);

    const auto base = stream(2, 0x13579BDFu);
    // Flipping one seed bit at a time shows that none of the 32 is ignored.
    for (int bit = 0; bit < 32; ++bit)
        EXPECT_NE(stream(2, 0x13579BDFu ^ (1u << bit)), base) << "bit " << bit;
}

TEST(Scramble, PlainAndInvalidModes) {
    const std::vector<BYTE> plain = Bytes(16, 1);
    std::vector<BYTE> data = plain;
    int done = -1;
    SCRAMBLEKEY none{0, 1234};
    EXPECT_TRUE(Descramble(&none, 16, data.data(), &done));
    EXPECT_EQ(done, 0);
    EXPECT_EQ(data, plain);

    // The whole mode value counts: 0x80000001 has the low bit of mode 1 and is still refused.
    for (DWORD mode : {3u, 7u, 0x80000001u, 0xFFFFFFFFu}) {
        SCRAMBLEKEY bad{mode, 1};
        done = -1;
        EXPECT_FALSE(Descramble(&bad, 16, data.data(), &done));
        EXPECT_EQ(done, 0);
        EXPECT_EQ(data, plain);
    }

    SCRAMBLEKEY good{2, 1};
    done = -1;
    EXPECT_FALSE(Descramble(&good, 16, nullptr, &done));
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(Descramble(nullptr, 16, data.data(), &done));
    EXPECT_TRUE(Descramble(&good, 16, data.data(), nullptr)); // done is optional
}

// A successful mode 0 call clears the key as well, although nothing was applied. A failed call
// leaves it, so the caller still has the mode and seed.
TEST(Scramble, ClearKeyZeroesAfterEverySuccess) {
    std::vector<BYTE> data = Bytes(8, 2);
    SCRAMBLEKEY plain{0, 55};
    EXPECT_TRUE(DescrambleClearKey(&plain, 8, data.data(), nullptr));
    EXPECT_EQ(plain.mode, 0u);
    EXPECT_EQ(plain.seed, 0u);

    SCRAMBLEKEY stream{2, 55};
    int done = 0;
    EXPECT_TRUE(DescrambleClearKey(&stream, 8, data.data(), &done));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(stream.mode, 0u);
    EXPECT_EQ(stream.seed, 0u);

    SCRAMBLEKEY bad{7, 55};
    EXPECT_FALSE(DescrambleClearKey(&bad, 8, data.data(), nullptr));
    EXPECT_EQ(bad.mode, 7u);
    EXPECT_EQ(bad.seed, 55u);
}

// The failure case is the reverse of DescrambleClearKey: a refused mode wipes the key here, while
// an applied stream keeps it for further use.
TEST(Scramble, KeepKeyZeroesOnlyWhenNothingWasApplied) {
    std::vector<BYTE> data = Bytes(8, 3);
    SCRAMBLEKEY stream{1, 9};
    EXPECT_TRUE(DescrambleKeepKey(&stream, 8, data.data(), nullptr));
    EXPECT_EQ(stream.mode, 1u);
    EXPECT_EQ(stream.seed, 9u);

    SCRAMBLEKEY plain{0, 9};
    EXPECT_TRUE(DescrambleKeepKey(&plain, 8, data.data(), nullptr));
    EXPECT_EQ(plain.seed, 0u);

    SCRAMBLEKEY bad{5, 9};
    EXPECT_FALSE(DescrambleKeepKey(&bad, 8, data.data(), nullptr));
    EXPECT_EQ(bad.mode, 0u);
    EXPECT_EQ(bad.seed, 0u);
}

} // namespace
