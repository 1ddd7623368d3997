#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/ChunkContainer.h"
#include "platform/win32/debug.h"
#include "platform/win32/global_memory.h"
#include "platform/win32/memory.h"
#include "tests/fixtures/KdbWriter.h"

using Fixture::GetU32;
using Fixture::PutU32;
using Fixture::RawChunk;
using Fixture::RawChunkContainer;

namespace {

constexpr DWORD kId = 0x4B4E4843; // "CHNK"

std::vector<BYTE> Text(const char* s) {
    return std::vector<BYTE>(s, s + std::strlen(s));
}

std::string ChunkText(const ChunkEntry* e) {
    return e ? std::string(reinterpret_cast<const char*>(e->data), e->size) : "<none>";
}

class ChunkTest : public ::testing::Test {
  protected:
    void SetUp() override { Plat_SetDebugOutputSink(Capture, &log); }
    void TearDown() override { Plat_SetDebugOutputSink(nullptr, nullptr); }
    static void Capture(const char* text, void* user) { *static_cast<std::string*>(user) += text; }
    std::string log;
};

TEST_F(ChunkTest, PlainContainerLayoutAndRoundTrip) {
    char alpha[] = "alpha";
    std::vector<BYTE> out;
    {
        ChunkWriter writer(kId, 0, 0x1234);
        writer.Add(7, 5, alpha, CHUNK_KEEP);
        writer.Add(3, 40, nullptr, CHUNK_KEEP); // no data: written with size 0
        char* owned = static_cast<char*>(std::malloc(2));
        std::memcpy(owned, "xy", 2);
        writer.Add(9, 2, owned, CHUNK_FREE);
        ASSERT_TRUE(writer.Write(out));
    }
    // 24 + (8+5) + 8 + (8+2) = 55, rounded to 56
    ASSERT_EQ(out.size(), 56u);
    EXPECT_EQ(GetU32(out, 0), kId);
    EXPECT_EQ(GetU32(out, 4), 56u);
    EXPECT_EQ(GetU32(out, 8), 0u);
    EXPECT_EQ(GetU32(out, 12), 0u);
    EXPECT_EQ(GetU32(out, 16), 1u);
    EXPECT_EQ(GetU32(out, 20), 3u);
    EXPECT_EQ(GetU32(out, 24), 7u); // file order without the sort flag
    EXPECT_EQ(GetU32(out, 28), 5u);
    EXPECT_EQ(GetU32(out, 37), 3u);
    EXPECT_EQ(GetU32(out, 41), 0u);
    EXPECT_EQ(out[55], 0);

    ChunkReader reader(out.data(), out.data() + out.size(), kId, false);
    ASSERT_TRUE(reader.IsValid());
    EXPECT_EQ(ChunkText(reader.Find(7)), "alpha");
    EXPECT_EQ(ChunkText(reader.Find(9)), "xy");
    ASSERT_NE(reader.Find(3), nullptr);
    EXPECT_EQ(reader.Find(3)->size, 0u);
    EXPECT_EQ(reader.Find(4), nullptr);
    ASSERT_EQ(reader.Chunks().size(), 3u);
    EXPECT_EQ(reader.Chunks()[0].identifier, 3u); // indexed by identifier
    EXPECT_EQ(reader.Chunks()[2].identifier, 9u);
}

TEST_F(ChunkTest, SortFlagOrdersChunksAndFindKeepsFileOrderAmongEquals) {
    std::vector<BYTE> out;
    ChunkWriter writer(kId, CHUNK_SORT, 0);
    char a[] = "a", b[] = "b", c[] = "c", d[] = "d";
    writer.Add(5, 1, a, CHUNK_KEEP);
    writer.Add(1, 1, b, CHUNK_KEEP);
    writer.Add(5, 1, c, CHUNK_KEEP);
    writer.Add(3, 1, d, CHUNK_KEEP);
    ASSERT_TRUE(writer.Write(out));
    EXPECT_EQ(GetU32(out, 24), 1u);
    EXPECT_EQ(GetU32(out, 24 + 9), 3u);
    EXPECT_EQ(GetU32(out, 24 + 18), 5u);
    ChunkReader reader(out.data(), out.data() + out.size(), kId, false);
    ASSERT_TRUE(reader.IsValid());
    EXPECT_EQ(ChunkText(reader.Find(5)), "a");
}

TEST_F(ChunkTest, ScrambledContainerAppendsAndReadsBack) {
    std::vector<BYTE> out = {0xEE, 0xEE, 0xEE, 0xEE}; // Write appends after what is there
    std::vector<BYTE> plain;
    char payload[] = "the quick brown fox jumps";
    for (DWORD flags : {0u, CHUNK_SCRAMBLE}) {
        ChunkWriter writer(kId, flags, 0xBEEF);
        writer.Add(1, sizeof payload, payload, CHUNK_KEEP);
        ASSERT_TRUE(writer.Write(flags ? out : plain));
    }
    ASSERT_EQ(out.size(), 4 + plain.size());
    std::vector<BYTE> scrambled(out.begin() + 4, out.end());
    EXPECT_EQ(GetU32(scrambled, 8), 2u);
    EXPECT_EQ(GetU32(scrambled, 12), 0xBEEFu);
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 8, scrambled.begin()));
    EXPECT_FALSE(std::equal(plain.begin() + 16, plain.end(), scrambled.begin() + 16));

    ChunkReader reader(out.data() + 4, out.data() + out.size(), kId, false);
    ASSERT_TRUE(reader.IsValid());
    EXPECT_STREQ(reinterpret_cast<const char*>(reader.Find(1)->data), payload);
    EXPECT_EQ(std::vector<BYTE>(out.begin() + 4, out.end()), scrambled); // the copy was descrambled
}

TEST_F(ChunkTest, OwnedRangeIsParsedInPlaceAndWhatFollowsIsLeftAlone) {
    char payload[] = "in place";
    std::vector<BYTE> out;
    ChunkWriter writer(kId, CHUNK_SCRAMBLE, 77);
    writer.Add(2, sizeof payload, payload, CHUNK_KEEP);
    ASSERT_TRUE(writer.Write(out));
    const size_t first = out.size();
    ASSERT_TRUE(writer.Write(out)); // a second container right behind the first
    const std::vector<BYTE> second(out.begin() + first, out.end());

    ChunkReader reader(out.data(), out.data() + out.size(), kId, true);
    ASSERT_TRUE(reader.IsValid());
    EXPECT_EQ(reader.Find(2)->data, out.data() + 32);
    EXPECT_EQ(GetU32(out, 8), 0u); // the key reads as plain afterwards
    EXPECT_EQ(GetU32(out, 12), 0u);
    EXPECT_EQ(std::vector<BYTE>(out.begin() + first, out.end()), second);
}

TEST_F(ChunkTest, WriterReleasesDataByDeleterKind) {
    // Under the leak checker a missed release fails the run.
    std::vector<BYTE> out;
    ChunkWriter writer(kId, 0, 0);
    void* a = std::malloc(4);
    void* b = LocalAlloc(LMEM_FIXED, 4);
    void* c = GlobalAlloc(GMEM_FIXED, 4);
    std::memset(a, 1, 4);
    std::memset(b, 2, 4);
    std::memset(c, 3, 4);
    writer.Add(1, 4, a, CHUNK_FREE);
    writer.Add(2, 4, b, CHUNK_LOCALFREE);
    writer.Add(3, 4, c, CHUNK_GLOBALFREE);
    ASSERT_TRUE(writer.Write(out));
    EXPECT_EQ(out[32], 1);
    EXPECT_EQ(out[44], 2);
    EXPECT_EQ(out[56], 3);
}

struct BadCase {
    const char* name;
    std::vector<BYTE> bytes;
    DWORD asked = kId;
};

TEST_F(ChunkTest, MalformedContainersAreRefused) {
    const std::vector<BYTE> good = RawChunkContainer(kId, 44, 1, 2, {{1, 4, Text("abcd")}, {2, 0, {}}}, 44);
    ASSERT_TRUE(
        ChunkReader(const_cast<BYTE*>(good.data()), const_cast<BYTE*>(good.data() + good.size()), kId, false)
            .IsValid());

    std::vector<BadCase> cases = {
        {"wrong identifier", good, kId + 1},
        {"shorter than a header", std::vector<BYTE>(good.begin(), good.begin() + 20)},
        {"stated total beyond the range",
         RawChunkContainer(kId, 48, 1, 2, {{1, 4, Text("abcd")}, {2, 0, {}}}, 44)},
        {"stated total below a header", RawChunkContainer(kId, 16, 1, 0, {}, 24)},
        {"version 2", RawChunkContainer(kId, 44, 2, 2, {{1, 4, Text("abcd")}, {2, 0, {}}}, 44)},
        {"count past the end", RawChunkContainer(kId, 44, 1, 3, {{1, 4, Text("abcd")}, {2, 0, {}}}, 44)},
        {"huge count", RawChunkContainer(kId, 44, 1, 0xFFFFFFFF, {{1, 4, Text("abcd")}, {2, 0, {}}}, 44)},
        {"overlong chunk", RawChunkContainer(kId, 44, 1, 2, {{1, 4, Text("abcd")}, {2, 1, {}}}, 44)},
        {"size that wraps",
         RawChunkContainer(kId, 44, 1, 2, {{1, 0xFFFFFFF8, Text("abcd")}, {2, 0, {}}}, 44)},
        {"partial chunk head", RawChunkContainer(kId, 28, 1, 1, {}, 28)},
    };
    std::vector<BYTE> badMode = good;
    PutU32(badMode, 8, 3);
    cases.push_back({"invalid scramble mode", badMode});

    for (BadCase& c : cases) {
        log.clear();
        ChunkReader copy(c.bytes.data(), c.bytes.data() + c.bytes.size(), c.asked, false);
        EXPECT_FALSE(copy.IsValid()) << c.name;
        EXPECT_EQ(copy.Find(1), nullptr) << c.name;
        EXPECT_TRUE(copy.Chunks().empty()) << c.name;
        EXPECT_NE(log.find("ChunkReader:Error"), std::string::npos) << c.name;
        // In place the reader must stay inside the range as well.
        std::vector<BYTE> exact = c.bytes;
        ChunkReader inPlace(exact.data(), exact.data() + exact.size(), c.asked, true);
        EXPECT_FALSE(inPlace.IsValid()) << c.name;
    }
    ChunkReader none(nullptr, nullptr, kId, false);
    EXPECT_FALSE(none.IsValid());
}

} // namespace
