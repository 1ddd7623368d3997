/*
 * Tests Plat_DecodeImage, D3DXGetImageInfoFromFileInMemory and Plat_EncodeBmp on PNG, JPEG and BMP
 * data held in memory. Most PNG and BMP inputs come from the fixture writers and are then cut or
 * patched, while the JPEG inputs are the byte arrays below. The fixture collects debug output in a
 * string for the length of a test, so a failure can be checked by its log line as well as its
 * HRESULT. Decoded pictures are compared as 32-bit pixels, stored as B G R A bytes with the top
 * row first. Where a test looks at the image after a failed decode, it expects an empty pixel
 * buffer.
 */
#include "platform/d3dx9/image.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "platform/win32/debug.h"
#include "tests/fixtures/ImageWriter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A 16 x 8 baseline JPEG: the left half red, the right half blue.
const Bytes kRgbJpeg = {
    0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x02, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x01, 0x01, 0x01,
    0x02, 0x02, 0x02, 0x02, 0x02, 0x04, 0x03, 0x02, 0x02, 0x02, 0x02, 0x05, 0x04, 0x04, 0x03, 0x04, 0x06,
    0x05, 0x06, 0x06, 0x06, 0x05, 0x06, 0x06, 0x06, 0x07, 0x09, 0x08, 0x06, 0x07, 0x09, 0x07, 0x06, 0x06,
    0x08, 0x0B, 0x08, 0x09, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x06, 0x08, 0x0B, 0x0C, 0x0B, 0x0A, 0x0C, 0x09,
    0x0A, 0x0A, 0x0A, 0xFF, 0xDB, 0x00, 0x43, 0x01, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x05, 0x03, 0x03,
    0x05, 0x0A, 0x07, 0x06, 0x07, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A,
    0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A,
    0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A,
    0x0A, 0x0A, 0x0A, 0x0A, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x10, 0x03, 0x01, 0x11, 0x00,
    0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF,
    0xC4, 0x00, 0x16, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x0A, 0x08, 0x09, 0xFF, 0xC4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01,
    0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00, 0x17, 0xA5, 0x36, 0xFE, 0x08, 0x65, 0x50, 0x35, 0xEF,
    0xFF, 0xD9,
};

// The same picture in progressive form.
const Bytes kProgressiveJpeg = {
    0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x02, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x01, 0x01, 0x01,
    0x02, 0x02, 0x02, 0x02, 0x02, 0x04, 0x03, 0x02, 0x02, 0x02, 0x02, 0x05, 0x04, 0x04, 0x03, 0x04, 0x06,
    0x05, 0x06, 0x06, 0x06, 0x05, 0x06, 0x06, 0x06, 0x07, 0x09, 0x08, 0x06, 0x07, 0x09, 0x07, 0x06, 0x06,
    0x08, 0x0B, 0x08, 0x09, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x06, 0x08, 0x0B, 0x0C, 0x0B, 0x0A, 0x0C, 0x09,
    0x0A, 0x0A, 0x0A, 0xFF, 0xDB, 0x00, 0x43, 0x01, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x05, 0x03, 0x03,
    0x05, 0x0A, 0x07, 0x06, 0x07, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A,
    0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A,
    0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A,
    0x0A, 0x0A, 0x0A, 0x0A, 0xFF, 0xC2, 0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x10, 0x03, 0x01, 0x11, 0x00,
    0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0xFF, 0xC4, 0x00, 0x16, 0x01, 0x01,
    0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x07,
    0x08, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x10, 0x03, 0x10, 0x00, 0x00, 0x01, 0x17, 0x94,
    0xEF, 0xE2, 0x15, 0x50, 0xD7, 0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00,
    0x01, 0x05, 0x02, 0x3F, 0xFF, 0xC4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x03, 0x01, 0x01,
    0x3F, 0x01, 0x3F, 0xFF, 0xC4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x02, 0x01, 0x01, 0x3F,
    0x01, 0x3F, 0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x06, 0x3F, 0x02,
    0x3F, 0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x21, 0x3F,
    0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x10, 0x03, 0xFF, 0xC4,
    0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x10, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x03, 0x01, 0x01, 0x3F, 0x10, 0x3F, 0xFF, 0xC4, 0x00,
    0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x10, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x02, 0x01, 0x01, 0x3F, 0x10, 0x3F, 0xFF, 0xC4, 0x00, 0x14,
    0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x10, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x10, 0x3F, 0xFF, 0xD9,
};

// An 8 x 8 greyscale JPEG of level 128.
const Bytes kGreyJpeg = {
    0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x02, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x01, 0x01,
    0x01, 0x02, 0x02, 0x02, 0x02, 0x02, 0x04, 0x03, 0x02, 0x02, 0x02, 0x02, 0x05, 0x04, 0x04, 0x03,
    0x04, 0x06, 0x05, 0x06, 0x06, 0x06, 0x05, 0x06, 0x06, 0x06, 0x07, 0x09, 0x08, 0x06, 0x07, 0x09,
    0x07, 0x06, 0x06, 0x08, 0x0B, 0x08, 0x09, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x06, 0x08, 0x0B, 0x0C,
    0x0B, 0x0A, 0x0C, 0x09, 0x0A, 0x0A, 0x0A, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08,
    0x01, 0x01, 0x11, 0x00, 0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x3F, 0xFF, 0xD9,
};

// The PNG with its header chunk replaced by the given 13 bytes.
Bytes ReplaceIhdr(const Bytes& png, const Bytes& ihdr) {
    // The first 8 bytes are the PNG signature, which has to stay in front of the new chunk.
    Bytes out(png.begin(), png.begin() + 8);
    AppendPngChunk(out, "IHDR", ihdr);
    // The old header chunk takes 25 bytes: 4 of length, 4 of type, 13 of data and 4 of CRC. With
    // the signature that makes 33, so copying resumes at the chunk after it. The png passed in
    // must therefore begin with a complete IHDR.
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

// Builds the 13 data bytes of an IHDR chunk. PNG stores numbers with the high byte first, so a
// width of 8000 (0x1F40) becomes 0, 0, 0x1F, 0x40. The three closing zeros select the standard
// compression, the standard filtering and no interlacing.
Bytes Ihdr(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colorType) {
    return {static_cast<std::uint8_t>(width >> 24),
            static_cast<std::uint8_t>(width >> 16),
            static_cast<std::uint8_t>(width >> 8),
            static_cast<std::uint8_t>(width),
            static_cast<std::uint8_t>(height >> 24),
            static_cast<std::uint8_t>(height >> 16),
            static_cast<std::uint8_t>(height >> 8),
            static_cast<std::uint8_t>(height),
            depth,
            colorType,
            0,
            0,
            0};
}

// Captures the debugger output so failures can be checked for their log line.
class ImageTest : public ::testing::Test {
  protected:
    // The lambda captures nothing, so it can be passed as a plain function pointer; it reaches the
    // log through the user argument, which is the address of log_.
    void SetUp() override {
        Plat_SetDebugOutputSink(
            [](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &log_);
    }
    // The sink holds a pointer into this fixture, which is destroyed after the test, so it must be
    // removed here or later debug output would write to a dead string.
    void TearDown() override { Plat_SetDebugOutputSink(nullptr, nullptr); }

    // Reads the description only, without decoding pixels. The tests use it to tell a header that
    // is refused from picture data that is refused.
    HRESULT Info(const Bytes& b, D3DXIMAGE_INFO* info) {
        return D3DXGetImageInfoFromFileInMemory(b.data(), static_cast<UINT>(b.size()), info);
    }
    // The description is optional: tests that only care about pixels leave info null.
    HRESULT Decode(const Bytes& b, Plat_Image* image, D3DXIMAGE_INFO* info = nullptr) {
        return Plat_DecodeImage(b.data(), static_cast<UINT>(b.size()), image, info);
    }
    // B G R A of one decoded pixel.
    static std::uint32_t Pixel(const Plat_Image& image, UINT x, UINT y) {
        // Rows are packed with no padding, so pixel (1, 1) of a 2-pixel-wide image starts at byte
        // (1 * 2 + 1) * 4 = 12. Widening y first keeps the product from wrapping in 32 bits.
        const BYTE* p = &image.Pixels[(static_cast<std::size_t>(y) * image.Width + x) * 4];
        // The first byte lands in the low bits, so the result compares directly with ARGB(). The
        // fourth byte is cast before its shift because 255 << 24 does not fit in a signed int.
        return static_cast<std::uint32_t>(p[0]) | (p[1] << 8) | (p[2] << 16) |
               (static_cast<std::uint32_t>(p[3]) << 24);
    }

    // Grows with each message during a test and is not cleared between decodes. Each TEST_F gets a
    // new fixture, so it starts empty there.
    std::string log_;
};

// Expected pixels as A8R8G8B8 values, that is B G R A in memory.
constexpr std::uint32_t ARGB(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// The input lists pixels as R G B A and the four chosen pixels differ in all channels that matter:
// a swap of red and blue, a flipped row order or a lost alpha would each break one of the checks.
TEST_F(ImageTest, PngRgbaDecodesToBgraTopDown) {
    // The third pixel has alpha 0 yet keeps its blue of 255, which shows that colour is not
    // multiplied by alpha or cleared under full transparency.
    const Bytes png = WritePngRgba(2, 2, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40});
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(Info(png, &info), D3D_OK);
    EXPECT_EQ(info.Width, 2u);
    EXPECT_EQ(info.Height, 2u);
    EXPECT_EQ(info.Depth, 1u);
    EXPECT_EQ(info.MipLevels, 1u);
    EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);

    Plat_Image image;
    ASSERT_EQ(Decode(png, &image), D3D_OK);
    ASSERT_EQ(image.Width, 2u);
    ASSERT_EQ(image.Height, 2u);
    ASSERT_EQ(image.Pixels.size(), 16u);
    EXPECT_EQ(Pixel(image, 0, 0), ARGB(255, 255, 0, 0));
    EXPECT_EQ(Pixel(image, 1, 0), ARGB(128, 0, 255, 0));
    EXPECT_EQ(Pixel(image, 0, 1), ARGB(0, 0, 0, 255));
    EXPECT_EQ(Pixel(image, 1, 1), ARGB(40, 10, 20, 30));
}

// One row of the PNG table: the file to write, the format the description should report and the
// decoded value of pixel (0, 0).
struct PngFormatCase {
    const char* name;
    PngSpec spec;
    // The format describes the file, not the buffer: pixels still come out as four bytes each,
    // whatever is reported here.
    D3DFORMAT format;
    std::uint32_t firstPixel;
};

TEST_F(ImageTest, PngColourTypesReportTheirFormatAndDecode) {
    PngSpec rgb{1, 1, 8, 2, {1, 2, 3}, {}, {}};
    PngSpec grey{1, 1, 8, 0, {77}, {}, {}};
    PngSpec greyAlpha{1, 1, 8, 4, {77, 9}, {}, {}};
    // Pixel 0 uses palette entry 1 (40, 50, 60) and pixel 1 uses entry 0 (10, 20, 30). The
    // transparency list has a single value, so entry 0 gets alpha 99 and entry 1 stays opaque.
    PngSpec palette{2, 1, 8, 3, {1, 0}, {10, 20, 30, 40, 50, 60}, {99}};
    // 0x1B is 00 01 10 11 in binary, which gives four pixels of levels 0, 1, 2 and 3 from one
    // byte.
    PngSpec grey2bit{4, 1, 2, 0, {0x1B}, {}, {}};
    // Samples are two bytes each, high byte first. The blue sample 0x8000 should come out as 0x80
    // in the 8-bit result.
    PngSpec rgb16{1, 1, 16, 2, {0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00}, {}, {}};
    const PngFormatCase cases[] = {
        {"rgb", rgb, D3DFMT_X8R8G8B8, ARGB(255, 1, 2, 3)},
        {"grey", grey, D3DFMT_L8, ARGB(255, 77, 77, 77)},
        {"grey+alpha", greyAlpha, D3DFMT_A8L8, ARGB(9, 77, 77, 77)},
        {"palette with transparency", palette, D3DFMT_P8, ARGB(255, 40, 50, 60)},
        {"2-bit grey", grey2bit, D3DFMT_L8, ARGB(255, 0, 0, 0)},
        {"16-bit rgb", rgb16, D3DFMT_A16B16G16R16, ARGB(255, 255, 0, 0x80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes png = WritePng(c.spec);
        D3DXIMAGE_INFO info{};
        Plat_Image image;
        // Passing info to the decode call checks that it fills in the description too, without a
        // separate probe.
        ASSERT_EQ(Decode(png, &image, &info), D3D_OK) << log_;
        EXPECT_EQ(info.Format, c.format);
        EXPECT_EQ(Pixel(image, 0, 0), c.firstPixel);
    }
    // The palette's first entry carries the tRNS alpha.
    Plat_Image image;
    ASSERT_EQ(Decode(WritePng(palette), &image), D3D_OK);
    EXPECT_EQ(Pixel(image, 1, 0), ARGB(99, 10, 20, 30));
    // Two-bit grey levels spread over 0..255.
    ASSERT_EQ(Decode(WritePng(grey2bit), &image), D3D_OK);
    EXPECT_EQ(Pixel(image, 3, 0), ARGB(255, 255, 255, 255));
    // Level 1 of 3 scales to 1 * 255 / 3 = 85, and level 3 reaches the full 255.
    EXPECT_EQ(Pixel(image, 1, 0), ARGB(255, 85, 85, 85));
}

// Decodes the same pixels stored plainly and interlaced and expects equal buffers. The 11 x 9 size
// is not a multiple of the 8 x 8 interlace pattern, so the passes end in partly filled blocks at
// the right and bottom edges.
TEST_F(ImageTest, InterlacedPngMatchesThePlainOne) {
    PngSpec spec;
    spec.width = 11;
    spec.height = 9;
    // The step of 7 changes neighbouring bytes, alpha included, so a pixel put next to its proper
    // place shows up in the comparison.
    for (std::size_t i = 0; i < 11 * 9 * 4; ++i)
        spec.rows.push_back(static_cast<std::uint8_t>(i * 7 + 3));
    Plat_Image plain, interlaced;
    ASSERT_EQ(Decode(WritePng(spec), &plain), D3D_OK) << log_;
    spec.interlaced = true;
    ASSERT_EQ(Decode(WritePng(spec), &interlaced), D3D_OK) << log_;
    EXPECT_EQ(interlaced.Pixels, plain.Pixels);
    // Anchors the plain decode to the source, since two equally wrong buffers would also match.
    // Pixel (10, 8) is number 8 * 11 + 10 = 98, so its R G B A bytes start at 98 * 4 = 392.
    EXPECT_EQ(Pixel(plain, 10, 8), ARGB(spec.rows[395], spec.rows[392], spec.rows[393], spec.rows[394]));
}

// The texture manager probes only the first part of a file: the header suffices.
TEST_F(ImageTest, PngInfoNeedsOnlyTheHeaderButDecodingNeedsEverything) {
    std::vector<std::uint8_t> rgba(64 * 64 * 4, 7);
    const Bytes png = WritePngRgba(64, 64, rgba);
    // That is 41 bytes, which leaves no pixel data at all: the description must succeed on them
    // and the decode must fail.
    const Bytes head(png.begin(), png.begin() + 8 + 25 + 8); // signature, IHDR, next chunk's header
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(Info(head, &info), D3D_OK) << log_;
    EXPECT_EQ(info.Width, 64u);
    Plat_Image image;
    EXPECT_EQ(Decode(head, &image), D3DXERR_INVALIDDATA);
    EXPECT_TRUE(image.Pixels.empty());
}

// Cuts the file after each possible number of bytes. It starts at 1 because a size of 0 is a bad
// call with a different error code, covered in UnknownOrMissingDataFails.
TEST_F(ImageTest, TruncatedPngFailsAtEveryLength) {
    const Bytes png = WritePngRgba(3, 3, std::vector<std::uint8_t>(36, 200));
    for (std::size_t n = 1; n < png.size(); ++n) {
        const Bytes cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(n));
        Plat_Image image;
        // A value the failing decode has to overwrite: the check for width 0 below proves that the
        // image is reset and not just left alone.
        image.Width = 99;
        // The IEND chunk is not needed for the pixels.
        const HRESULT hr = Decode(cut, &image);
        // IEND is 12 bytes long: length, type and CRC with no data. Cuts that fall inside it may
        // pass or fail, so their result is not checked.
        if (n < png.size() - 12) {
            EXPECT_EQ(hr, D3DXERR_INVALIDDATA) << "length " << n;
            EXPECT_EQ(image.Width, 0u);
            EXPECT_TRUE(image.Pixels.empty());
        }
    }
}

TEST_F(ImageTest, CorruptPngFails) {
    const Bytes png = WritePngRgba(2, 2, std::vector<std::uint8_t>(16, 1));
    Bytes badCrc = png;
    // Skips the signature (8), the chunk's length and type (8) and its data (13), which gives byte
    // 29, the first of the CRC.
    badCrc[8 + 8 + 13] ^= 0xFF; // IHDR's CRC
    D3DXIMAGE_INFO info{};
    EXPECT_EQ(Info(badCrc, &info), D3DXERR_INVALIDDATA);

    // The replaced headers are written as proper chunks, so these failures come from the header
    // values and not from a CRC mismatch.
    EXPECT_EQ(Info(ReplaceIhdr(png, Ihdr(2, 2, 8, 5)), &info), D3DXERR_INVALIDDATA); // no colour type 5
    EXPECT_EQ(Info(ReplaceIhdr(png, Ihdr(2, 2, 3, 6)), &info), D3DXERR_INVALIDDATA); // no 3-bit RGBA
    EXPECT_EQ(Info(ReplaceIhdr(png, Ihdr(0, 2, 8, 6)), &info), D3DXERR_INVALIDDATA);

    // A deflate stream cut short inside IDAT, with a valid chunk CRC.
    PngSpec spec;
    spec.width = 2;
    spec.height = 2;
    spec.rows.assign(16, 1);
    Bytes good = WritePng(spec);
    // Keeps the signature and the valid IHDR, 33 bytes together, so the decoder gets as far as the
    // pixel data.
    Bytes broken(good.begin(), good.begin() + 33);
    // 0x78 0x01 is a zlib header. The next byte opens a stored block, whose four-byte length field
    // breaks off after one byte.
    AppendPngChunk(broken, "IDAT", {0x78, 0x01, 0x00, 0x05});
    AppendPngChunk(broken, "IEND", {});
    Plat_Image image;
    EXPECT_EQ(Decode(broken, &image), D3DXERR_INVALIDDATA);
    EXPECT_NE(log_.find("D3DX: PNG: "), std::string::npos);
}

// Puts oversized dimensions into the headers of tiny files and expects both the probe and the
// decode to refuse them.
TEST_F(ImageTest, AbsurdSizesAreRefusedBeforeAllocating) {
    struct Case {
        std::uint32_t width, height;
    };
    // The second and third cases go over 16384 on one side only. The last has both sides at 16384
    // but would need 16384 * 16384 * 4 bytes, which is 1 GiB, so a check of the sides alone would
    // not be enough to refuse it.
    const Case cases[] = {{100000, 100000}, {16385, 1}, {1, 16385}, {16384, 16384}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const Bytes redo = ReplaceIhdr(WritePngRgba(1, 1, {0, 0, 0, 0}), Ihdr(c.width, c.height, 8, 6));
        D3DXIMAGE_INFO info{};
        EXPECT_EQ(Info(redo, &info), D3DXERR_INVALIDDATA);
        Plat_Image image;
        EXPECT_EQ(Decode(redo, &image), D3DXERR_INVALIDDATA);
    }
    // The log holds the lines of all four cases; this looks for the one from the first.
    EXPECT_NE(log_.find("D3DX: PNG: picture too large (100000 x 100000)"), std::string::npos) << log_;

    BmpSpec bmp;
    bmp.width = 100000;
    // A negative height marks a top-down BMP. The log line is expected to show it as 100000, so
    // the limit has to apply to the size without its sign.
    bmp.height = -100000;
    Bytes file = WriteBmp(BmpSpec{}); // 1 x 1, then the header is made to lie
    // Width sits at byte 18 of a BMP file and height at byte 22, both as 4-byte little-endian
    // integers.
    std::memcpy(&file[18], &bmp.width, 4);
    std::memcpy(&file[22], &bmp.height, 4);
    D3DXIMAGE_INFO info{};
    EXPECT_EQ(Info(file, &info), D3DXERR_INVALIDDATA);
    EXPECT_NE(log_.find("D3DX: BMP: picture too large (100000 x 100000)"), std::string::npos) << log_;
}

// A header within the limits whose data could never inflate to its size.
TEST_F(ImageTest, PngClaimingMoreThanItsDataHoldsIsRefused) {
    PngSpec spec;
    spec.width = 8000;
    spec.colorType = 2;
    // 8000 x 8000 pixels at 3 bytes each inflate to about 192 million bytes. Deflate expands by
    // roughly 1032 to 1 at best, so the file would need some 186,000 bytes of compressed data.
    const Bytes redo = ReplaceIhdr(WritePng(spec), Ihdr(8000, 8000, 8, 2));
    D3DXIMAGE_INFO info{};
    // The probe succeeds because it judges the header only, and 8000 is an allowed size. The
    // mismatch with the data is left for the decode to find.
    ASSERT_EQ(Info(redo, &info), D3D_OK);
    EXPECT_EQ(info.Width, 8000u);
    Plat_Image image;
    EXPECT_EQ(Decode(redo, &image), D3DXERR_INVALIDDATA);
    EXPECT_NE(log_.find("larger than its data can hold"), std::string::npos) << log_;
}

TEST_F(ImageTest, JpegDecodes) {
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(Info(kRgbJpeg, &info), D3D_OK);
    EXPECT_EQ(info.Width, 16u);
    EXPECT_EQ(info.Height, 8u);
    EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
    Plat_Image image;
    ASSERT_EQ(Decode(kRgbJpeg, &image), D3D_OK) << log_;
    ASSERT_EQ(image.Pixels.size(), 16u * 8 * 4);
    // Samples pixel (2, 4) in the red half and pixel (13, 4) in the blue half, both away from the
    // border at column 8. JPEG is lossy, so the channels are held to ranges, while alpha must be
    // exactly 255.
    const BYTE* red = &image.Pixels[(4 * 16 + 2) * 4];
    const BYTE* blue = &image.Pixels[(4 * 16 + 13) * 4];
    EXPECT_LT(red[0], 40);
    EXPECT_LT(red[1], 40);
    EXPECT_GT(red[2], 215);
    EXPECT_EQ(red[3], 255);
    EXPECT_GT(blue[0], 215);
    EXPECT_LT(blue[1], 40);
    EXPECT_LT(blue[2], 40);
    EXPECT_EQ(blue[3], 255);

    // A single-scan file that lacks only its end marker keeps all its data.
    Plat_Image noEnd;
    ASSERT_EQ(Decode(Bytes(kRgbJpeg.begin(), kRgbJpeg.end() - 2), &noEnd), D3D_OK) << log_;
    EXPECT_EQ(noEnd.Pixels, image.Pixels);

    // Reuses the image that still holds the 16 x 8 picture, so the decode has to replace the old
    // contents and size.
    ASSERT_EQ(Decode(kGreyJpeg, &image, &info), D3D_OK) << log_;
    EXPECT_EQ(info.Format, D3DFMT_L8);
    for (std::size_t i = 0; i < image.Pixels.size(); i += 4) {
        EXPECT_NEAR(image.Pixels[i], 128, 2);
        EXPECT_EQ(image.Pixels[i], image.Pixels[i + 2]);
        EXPECT_EQ(image.Pixels[i + 3], 255);
    }
}

// Progressive pictures are read whole before the first row comes out.
TEST_F(ImageTest, ProgressiveJpegDecodesAndFailsWhenCut) {
    Plat_Image plain, progressive;
    ASSERT_EQ(Decode(kRgbJpeg, &plain), D3D_OK);
    ASSERT_EQ(Decode(kProgressiveJpeg, &progressive), D3D_OK) << log_;
    ASSERT_EQ(progressive.Pixels.size(), plain.Pixels.size());
    // The two files are separate lossy encodings, so bytes may differ by up to 12 levels instead
    // of having to match.
    for (std::size_t i = 0; i < plain.Pixels.size(); ++i)
        EXPECT_NEAR(progressive.Pixels[i], plain.Pixels[i], 12) << "byte " << i;
    // Without its end marker, later scans might be missing: refused.
    const Bytes cut(kProgressiveJpeg.begin(), kProgressiveJpeg.end() - 2);
    // The target already holds a decoded picture, so the empty buffer expected next shows that a
    // failure also drops earlier pixels.
    EXPECT_EQ(Decode(cut, &progressive), D3DXERR_INVALIDDATA);
    EXPECT_TRUE(progressive.Pixels.empty());
    EXPECT_NE(log_.find("D3DX: JPEG: truncated picture data"), std::string::npos) << log_;
}

TEST_F(ImageTest, TruncatedAndCorruptJpegFail) {
    // The cuts fall from just after the start of the file to its last bytes. Removing 3 bytes
    // takes the end marker and one byte of picture data, which must fail, whereas JpegDecodes
    // accepts the loss of the 2 marker bytes alone.
    for (std::size_t n : {std::size_t{3}, std::size_t{20}, kRgbJpeg.size() / 2, kRgbJpeg.size() - 3}) {
        SCOPED_TRACE(n);
        const Bytes cut(kRgbJpeg.begin(), kRgbJpeg.begin() + static_cast<std::ptrdiff_t>(n));
        Plat_Image image;
        EXPECT_EQ(Decode(cut, &image), D3DXERR_INVALIDDATA);
        EXPECT_TRUE(image.Pixels.empty());
    }
    // A frame header with 12-bit samples.
    Bytes bad = kRgbJpeg;
    // Finds the frame header by its marker, 0xC0 for baseline or 0xC2 for progressive. The bound i
    // + 4 keeps the write below inside the buffer.
    for (std::size_t i = 2; i + 4 < bad.size(); ++i)
        if (bad[i] == 0xFF && (bad[i + 1] == 0xC0 || bad[i + 1] == 0xC2)) {
            // Two marker bytes and a two-byte length come first, so the sample precision is at i +
            // 4. Changing it to 3 makes the header unsupported.
            bad[i + 4] = 3;
            break;
        }
    Plat_Image image;
    EXPECT_EQ(Decode(bad, &image), D3DXERR_INVALIDDATA);
    EXPECT_NE(log_.find("D3DX: JPEG: "), std::string::npos);
}

// One row of the BMP table. Unlike the PNG table it lists all pixels, so row order, padding and
// bit order are checked too.
struct BmpCase {
    const char* name;
    BmpSpec spec;
    D3DFORMAT format;
    std::vector<std::uint32_t> pixels; // top-down, A8R8G8B8
};

TEST_F(ImageTest, BmpVariantsDecode) {
    // Four entries of B G R and an unused byte: red, green, blue and the grey 9, 9, 9.
    const std::vector<std::uint8_t> pal = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 9, 9, 9, 0};
    // Some values worked out: 0x8410 in 5-6-5 holds 16, 32 and 16, which scale to 16 * 255 / 31 =
    // 132 and 32 * 255 / 63 = 130. Index 200 lies past the 4-entry table and gives opaque black.
    // The 4-bit bytes 0x12 0x30 hold indexes 1, 2 and 3, high half first. The 1-bit row 0xA5 0x80
    // reads 10100101 and then 1, so the ninth pixel comes from the top bit of the second byte.
    const BmpCase cases[] = {
        {"24-bit bottom-up",
         {3, 2, 24, 0, 40, {}, {}, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
         D3DFMT_R8G8B8,
         {ARGB(255, 12, 11, 10), ARGB(255, 15, 14, 13), ARGB(255, 18, 17, 16), ARGB(255, 3, 2, 1),
          ARGB(255, 6, 5, 4), ARGB(255, 9, 8, 7)}},
        {"24-bit top-down",
         {1, -2, 24, 0, 40, {}, {}, 0, {1, 2, 3, 4, 5, 6}},
         D3DFMT_R8G8B8,
         {ARGB(255, 3, 2, 1), ARGB(255, 6, 5, 4)}},
        {"32-bit plain ignores the fourth byte",
         {2, 1, 32, 0, 40, {}, {}, 0, {1, 2, 3, 0, 4, 5, 6, 77}},
         D3DFMT_X8R8G8B8,
         {ARGB(255, 3, 2, 1), ARGB(255, 6, 5, 4)}},
        {"16-bit plain is 5-5-5",
         {2, 1, 16, 0, 40, {}, {}, 0, {0x00, 0x7C, 0x1F, 0x00}},
         D3DFMT_X1R5G5B5,
         {ARGB(255, 255, 0, 0), ARGB(255, 0, 0, 255)}},
        {"16-bit 5-6-5 bit fields",
         {2, 1, 16, 3, 40, {0xF800, 0x07E0, 0x001F}, {}, 0, {0xE0, 0x07, 0x10, 0x84}},
         D3DFMT_R5G6B5,
         {ARGB(255, 0, 255, 0), ARGB(255, 132, 130, 132)}},
        {"32-bit bit fields with alpha in a version 4 header",
         {1, 1, 32, 3, 108, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, {}, 0, {1, 2, 3, 4}},
         D3DFMT_A8R8G8B8,
         {ARGB(4, 3, 2, 1)}},
        {"32-bit bit fields in R G B A byte order",
         {1, 1, 32, 3, 124, {0x000000FF, 0x0000FF00, 0x00FF0000, 0}, {}, 0, {1, 2, 3, 4}},
         D3DFMT_X8B8G8R8,
         {ARGB(255, 1, 2, 3)}},
        {"8-bit palette, short colour table",
         {3, 1, 8, 0, 40, {}, pal, 4, {3, 0, 200}},
         D3DFMT_P8,
         {ARGB(255, 9, 9, 9), ARGB(255, 255, 0, 0), ARGB(255, 0, 0, 0)}},
        {"4-bit palette",
         {3, 1, 4, 0, 40, {}, pal, 4, {0x12, 0x30}},
         D3DFMT_P8,
         {ARGB(255, 0, 255, 0), ARGB(255, 0, 0, 255), ARGB(255, 9, 9, 9)}},
        {"1-bit palette",
         {9, 1, 1, 0, 40, {}, {0, 0, 0, 0, 255, 255, 255, 0}, 0, {0xA5, 0x80}},
         D3DFMT_P8,
         {ARGB(255, 255, 255, 255), ARGB(255, 0, 0, 0), ARGB(255, 255, 255, 255), ARGB(255, 0, 0, 0),
          ARGB(255, 0, 0, 0), ARGB(255, 255, 255, 255), ARGB(255, 0, 0, 0), ARGB(255, 255, 255, 255),
          ARGB(255, 255, 255, 255)}},
        {"core header with a 3-byte palette",
         {2,
          1,
          8,
          0,
          12,
          {},
          [] {
              // The core header's palette has 3-byte entries in B G R order, so entry 1 starts at
              // p[3]. Its bytes 50, 60, 70 decode to red 70, green 60, blue 50. Reading it in
              // 4-byte steps would miss them.
              std::vector<std::uint8_t> p(256 * 3, 0);
              p[3] = 50, p[4] = 60, p[5] = 70;
              return p;
          }(),
          0,
          {1, 0}},
         D3DFMT_P8,
         {ARGB(255, 70, 60, 50), ARGB(255, 0, 0, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bmp = WriteBmp(c.spec);
        D3DXIMAGE_INFO info{};
        Plat_Image image;
        ASSERT_EQ(Decode(bmp, &image, &info), D3D_OK) << log_;
        EXPECT_EQ(info.Format, c.format);
        EXPECT_EQ(info.ImageFileFormat, D3DXIFF_BMP);
        ASSERT_EQ(image.Pixels.size(), c.pixels.size() * 4);
        // Turns the list position into coordinates: with a width of 3, i = 4 is x = 1, y = 1.
        for (std::size_t i = 0; i < c.pixels.size(); ++i)
            EXPECT_EQ(Pixel(image, static_cast<UINT>(i % image.Width), static_cast<UINT>(i / image.Width)),
                      c.pixels[i])
                << "pixel " << i;
    }
}

// Written out by hand, independent of the fixture writer: 2 x 1, 24 bits.
TEST_F(ImageTest, HandMadeBmpDecodes) {
    // Pixels start at 14 + 40 = 54. Two 3-byte pixels take 6 bytes, and BMP rows are padded to a
    // multiple of 4, hence the two zeros at the end.
    const Bytes bmp = {
        'B',  'M',  64,   0,    0,    0,    0, 0, 0, 0, 54, 0, 0, 0,        // file header
        40,   0,    0,    0,    2,    0,    0, 0, 1, 0, 0,  0, 1, 0, 24, 0, // size, w, h, planes, bits
        0,    0,    0,    0,    8,    0,    0, 0, 0, 0, 0,  0, 0, 0, 0,  0, // compression, image size
        0,    0,    0,    0,    0,    0,    0, 0,                           // colours
        0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0, 0};                          // pixels and padding
    Plat_Image image;
    ASSERT_EQ(Decode(bmp, &image), D3D_OK) << log_;
    EXPECT_EQ(Pixel(image, 0, 0), ARGB(255, 0x30, 0x20, 0x10));
    EXPECT_EQ(Pixel(image, 1, 0), ARGB(255, 0x60, 0x50, 0x40));
}

// Starts from one valid 2 x 2 file and spoils a single property per case, so each refusal has one
// cause.
TEST_F(ImageTest, MalformedBmpFails) {
    const BmpSpec base{2, 2, 24, 0, 40, {}, {}, 0, std::vector<std::uint8_t>(12, 1)};
    const Bytes good = WriteBmp(base);
    struct Case {
        const char* name;
        Bytes file;
    };
    // Returns a changed copy and leaves good as it was. The offsets used are 10 for the pixel
    // offset, 14 for the header size, 18 for the width, 22 for the height and 30 for the
    // compression.
    auto patch32 = [&](std::size_t at, std::uint32_t v) {
        Bytes b = good;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    // The two-byte version, used for the bit count at offset 28.
    auto patch16 = [&](std::size_t at, std::uint16_t v) {
        Bytes b = good;
        std::memcpy(&b[at], &v, 2);
        return b;
    };
    // The good file has 54 header bytes and two rows of 8, so cutting 9 leaves 7 of its 16 pixel
    // bytes. 0xFFFFFFFE is a width of -2. 0x80000000 is a height with no positive counterpart in
    // 32 bits, so simply negating it would overflow. The offset 0xFFFFFFF0 would wrap round if a
    // row size were added to it in 32 bits.
    const Case cases[] = {
        {"pixels cut short", Bytes(good.begin(), good.end() - 9)},
        {"header cut short", Bytes(good.begin(), good.begin() + 30)},
        {"only the signature", Bytes(good.begin(), good.begin() + 2)},
        {"run-length compression", patch32(30, 1)},
        {"bit fields on 24 bits", patch32(30, 3)},
        {"unknown compression", patch32(30, 0x12345678)},
        {"bit count 7", patch16(28, 7)},
        {"bit count 0", patch16(28, 0)},
        {"zero width", patch32(18, 0)},
        {"negative width", patch32(18, 0xFFFFFFFE)},
        {"zero height", patch32(22, 0)},
        {"most negative height", patch32(22, 0x80000000u)},
        {"unknown header size", patch32(14, 41)},
        {"header larger than the file", patch32(14, 124)},
        {"pixel offset beyond the file", patch32(10, 0xFFFFFFF0u)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Plat_Image image;
        EXPECT_EQ(Decode(c.file, &image), D3DXERR_INVALIDDATA);
        EXPECT_TRUE(image.Pixels.empty());
    }
    // An 8-bit picture whose palette lies beyond the end of the file.
    BmpSpec pal{1, 1, 8, 0, 40, {}, {}, 0, {0}};
    Bytes noPalette = WriteBmp(pal);
    D3DXIMAGE_INFO info{};
    EXPECT_EQ(Info(noPalette, &info), D3DXERR_INVALIDDATA);
    EXPECT_NE(log_.find("D3DX: BMP: truncated palette"), std::string::npos) << log_;
}

// Separates two kinds of failure: unrecognised content gives D3DXERR_INVALIDDATA, while a null
// buffer, a zero size or a missing output image gives D3DERR_INVALIDCALL.
TEST_F(ImageTest, UnknownOrMissingDataFails) {
    D3DXIMAGE_INFO info{};
    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(Info(text, &info), D3DXERR_INVALIDDATA);
    EXPECT_NE(log_.find("D3DX: image: unknown file format"), std::string::npos);
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(nullptr, 10, &info), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(text.data(), 0, &info), D3DERR_INVALIDCALL);
    EXPECT_EQ(Plat_DecodeImage(text.data(), 5, nullptr, nullptr), D3DERR_INVALIDCALL);
    // A null description only tests the data.
    EXPECT_EQ(
        D3DXGetImageInfoFromFileInMemory(kGreyJpeg.data(), static_cast<UINT>(kGreyJpeg.size()), nullptr),
        D3D_OK);
}

TEST_F(ImageTest, EncodedBmpRoundTrips) {
    // 3 x 2 with a pitch wider than the row.
    const UINT pitch = 16;
    // Each row has 12 bytes of pixels and 4 spare ones. The spare bytes stay 0xEE, so an encoder
    // that ignored the pitch would carry them into the file.
    std::vector<BYTE> pixels(pitch * 2, 0xEE);
    for (UINT y = 0; y < 2; ++y)
        for (UINT x = 0; x < 3; ++x) {
            // Blue follows x, green follows y and red is constant, so swapped channels or axes
            // show. Pixel (2, 1) is B 20, G 20, R 99 with a fourth byte of 3.
            BYTE* p = &pixels[y * pitch + x * 4];
            p[0] = static_cast<BYTE>(10 * x), p[1] = static_cast<BYTE>(20 * y), p[2] = 99,
            p[3] = static_cast<BYTE>(x + y);
        }
    for (UINT bits : {24u, 32u}) {
        SCOPED_TRACE(bits);
        std::vector<BYTE> file;
        ASSERT_EQ(Plat_EncodeBmp(pixels.data(), 3, 2, pitch, bits, &file), D3D_OK);
        // Three pixels take 9 bytes at 24 bits, padded to 12, and exactly 12 at 32 bits. The
        // header part is 14 + 40 = 54 bytes.
        ASSERT_EQ(file.size(), 54u + 12 * 2); // both row sizes are 12 bytes
        std::uint32_t fileSize, offset;
        std::int32_t height;
        std::uint16_t bitCount;
        std::memcpy(&fileSize, &file[2], 4);
        std::memcpy(&offset, &file[10], 4);
        std::memcpy(&height, &file[22], 4);
        std::memcpy(&bitCount, &file[28], 2);
        EXPECT_EQ(fileSize, file.size());
        EXPECT_EQ(offset, 54u);
        EXPECT_EQ(height, 2); // bottom-up
        EXPECT_EQ(bitCount, bits);
        // The bottom row is stored first.
        EXPECT_EQ(file[54 + 1], 20);

        Plat_Image image;
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(Decode(file, &image, &info), D3D_OK) << log_;
        EXPECT_EQ(info.Format, bits == 24 ? D3DFMT_R8G8B8 : D3DFMT_X8R8G8B8);
        // Alpha is expected to be 255 even though the source's fourth byte was x + y, because a
        // plain 32-bit BMP is read as having no alpha.
        for (UINT y = 0; y < 2; ++y)
            for (UINT x = 0; x < 3; ++x)
                EXPECT_EQ(Pixel(image, x, y), ARGB(255, 99, 20 * y, 10 * x));
    }
    // The 32-bit file keeps the fourth byte.
    std::vector<BYTE> file;
    ASSERT_EQ(Plat_EncodeBmp(pixels.data(), 3, 2, pitch, 32, &file), D3D_OK);
    // Checked in the file itself, since decoding replaces this byte with 255.
    EXPECT_EQ(file[54 + 3], 1); // bottom row (y = 1), x = 0

    EXPECT_EQ(Plat_EncodeBmp(pixels.data(), 3, 2, pitch, 16, &file), D3DERR_INVALIDCALL);
    // Three source pixels of 4 bytes need a pitch of at least 12, so 8 is refused even for 24-bit
    // output.
    EXPECT_EQ(Plat_EncodeBmp(pixels.data(), 3, 2, 8, 24, &file), D3DERR_INVALIDCALL);
    EXPECT_EQ(Plat_EncodeBmp(nullptr, 3, 2, pitch, 24, &file), D3DERR_INVALIDCALL);
    EXPECT_EQ(Plat_EncodeBmp(pixels.data(), 0, 2, pitch, 24, &file), D3DERR_INVALIDCALL);
}

} // namespace
