// How the OpenGL backend treats a software driver: telling one from its
// renderer name, and the heap headroom faulted in before a busy scene.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/d3d9/gl/gl_context.h"
#include "tests/fixtures/Sanitizers.h"

using namespace d3dgl;

namespace {

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

TEST(GlSoftwareDriver, KnownByItsRendererName) {
    struct Case {
        const char* renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        // A hardware driver whose name also carries its compiler's.
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Plat_GlIsSoftwareRenderer(c.renderer), c.software) << c.renderer;
}

// The driver's scene blocks, allocated and written after the warm-up, find
// their pages already there: the faults they take are a small share of their
// pages, where a heap grown for them faults every page.
TEST(GlSoftwareDriver, HeadroomFaultedInServesTheNextBlocks) {
    if (Fixture_UnderAddressSanitizer()) GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
    constexpr std::size_t kBlock = 64u << 10, kBlocks = 256; // 16 MB
    Plat_GlKeepFreedMemory();
    Plat_GlFaultInHeap(32u << 20);

    const long before = MinorFaults();
    std::vector<unsigned char*> blocks;
    for (std::size_t i = 0; i < kBlocks; ++i) {
        auto* block = static_cast<unsigned char*>(std::malloc(kBlock));
        ASSERT_NE(block, nullptr);
        for (std::size_t at = 0; at < kBlock; at += 512)
            block[at] = static_cast<unsigned char>(i);
        blocks.push_back(block);
    }
    const long faults = MinorFaults() - before;
    long sum = 0;
    for (unsigned char* block : blocks) {
        sum += block[kBlock - 512];
        std::free(block);
    }
    EXPECT_GT(sum, 0);
    const long pages = static_cast<long>(kBlock * kBlocks / 4096);
    EXPECT_LT(faults, pages / 16) << pages << " pages written";
}

} // namespace
