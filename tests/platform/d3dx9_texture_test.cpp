/*
 * Runs the texture and surface loaders on a null device, feeding them a small PNG that is written
 * in memory. Results are read back by locking a surface and decoding single pixels to ARGB, so one
 * set of expected colours serves several formats. The tests cover mip chains, resizing and format
 * conversion, rectangles with a colour key, broken pictures, and how texture creation adapts to
 * the device. The set of enabled formats lasts beyond a single device, so the fixture resets it
 * both before and after each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/d3d9/formats.h"
#include "platform/d3d9/null_device.h"
#include "platform/d3dx9/texture.h"
#include "tests/fixtures/ImageWriter.h"

namespace {

class D3DXTextureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Plat_UseNullDevice(true);
        Plat_D3DEnableAllFormats();
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 64;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        ASSERT_EQ(
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
            D3D_OK);
    }
    void TearDown() override {
        if (device) device->Release();
        if (d3d) d3d->Release();
        Plat_D3DEnableAllFormats();
    }

    // 4 x 2 picture: top row red, green, blue, white; bottom row half-transparent black.
    static std::vector<std::uint8_t> Picture() {
        return WritePngRgba(4, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255,
                                   0,   0, 0, 128, 0, 0,   0, 128, 0, 0, 0,   128, 0,   0,   0,   128});
    }

    // Reads one pixel as ARGB whatever the surface's format. The address arithmetic needs a whole
    // number of bytes per pixel, so it does not suit block-compressed formats. If the lock fails,
    // the value returned matches none of the colours expected here, and the comparison fails.
    static D3DCOLOR Pixel(IDirect3DSurface9* surface, UINT x, UINT y) {
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        D3DLOCKED_RECT lr{};
        if (FAILED(surface->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return 0xDEADBEEF;
        D3DCOLOR c = 0;
        Plat_D3DDecodeColor(
            desc.Format,
            static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch + x * Plat_D3DFormatBytes(desc.Format), &c);
        surface->UnlockRect();
        return c;
    }
    static D3DCOLOR Texel(IDirect3DTexture9* t, UINT level, UINT x, UINT y) {
        IDirect3DSurface9* s = nullptr;
        t->GetSurfaceLevel(level, &s);
        const D3DCOLOR c = Pixel(s, x, y);
        // GetSurfaceLevel adds a reference, which has to be given back or the texture would
        // outlive its own Release.
        s->Release();
        return c;
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

// A width and height of 0 take the picture's size, and D3DX_DEFAULT levels ask for the whole
// chain. The first texel of level 1 averages red, green and two half-transparent blacks: alpha
// (255 + 255 + 128 + 128) / 4 = 191.5 gives C0, red and green 255 / 4 = 63.75 give 40 each, and
// blue stays 0.
TEST_F(D3DXTextureTest, TextureFromPictureWithFullMipChain) {
    const std::vector<std::uint8_t> png = Picture();
    IDirect3DTexture9* t = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, png.data(), static_cast<UINT>(png.size()), 0, 0,
                                                  D3DX_DEFAULT, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                  D3DX_FILTER_NONE, D3DX_DEFAULT, 0, &info, nullptr, &t),
              D3D_OK);
    EXPECT_EQ(info.Width, 4u);
    EXPECT_EQ(t->GetLevelCount(), 3u); // 4x2, 2x1, 1x1
    EXPECT_EQ(Texel(t, 0, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Texel(t, 0, 3, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Texel(t, 0, 2, 1), 0x80000000u);
    // Level 1: box averages of 2 x 2 blocks.
    EXPECT_EQ(Texel(t, 1, 0, 0), 0xC0404000u);
    t->Release();
}

TEST_F(D3DXTextureTest, SizeAndFormatAreConvertedWithTheFilter) {
    const std::vector<std::uint8_t> png = Picture();
    IDirect3DTexture9* t = nullptr;
    // Asks for half the width and height, a 16-bit format and the default pool in one call, so
    // scaling and conversion happen together.
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, png.data(), static_cast<UINT>(png.size()), 2, 1, 1,
                                                  0, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, D3DX_FILTER_LINEAR,
                                                  D3DX_DEFAULT, 0, nullptr, nullptr, &t),
              D3D_OK);
    D3DSURFACE_DESC desc{};
    t->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    // Copy out of the default pool to look at it.
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(2, 1, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    t->GetSurfaceLevel(0, &level);
    // A default-pool texture that is not a render target cannot be read back.
    EXPECT_TRUE(FAILED(D3DXLoadSurfaceFromSurface(copy, nullptr, nullptr, level, nullptr, nullptr, 1, 0)));
    level->Release();
    copy->Release();
    t->Release();
}

TEST_F(D3DXTextureTest, SurfaceLoadsHonourRectanglesAndColourKey) {
    const std::vector<std::uint8_t> png = Picture();
    IDirect3DSurface9* s = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &s, nullptr),
              D3D_OK);
    // Right and bottom edges are exclusive, so this picks the green and blue pixels of the top
    // row. The target is also 2 x 1, so no scaling is needed with D3DX_FILTER_NONE: green lands on
    // (5, 6) and blue on (6, 6).
    const RECT src{1, 0, 3, 1};
    const RECT dst{5, 6, 7, 7};
    ASSERT_EQ(D3DXLoadSurfaceFromFileInMemory(s, nullptr, &dst, png.data(), static_cast<UINT>(png.size()),
                                              &src, D3DX_FILTER_NONE, 0xFF00FF00, nullptr),
              D3D_OK);
    EXPECT_EQ(Pixel(s, 5, 6), 0u); // green was the colour key
    EXPECT_EQ(Pixel(s, 6, 6), 0xFF0000FFu);
    // One pixel left of the target rectangle, which the load must not touch.
    EXPECT_EQ(Pixel(s, 4, 6), 0u);

    IDirect3DSurface9* small = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A4R4G4B4, D3DPOOL_SYSTEMMEM, &small, nullptr),
              D3D_OK);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(small, nullptr, nullptr, s, nullptr, nullptr, D3DX_FILTER_NONE, 0),
              D3D_OK);
    // Opaque blue has every channel at zero or full, so it survives the trip through four bits per
    // channel: F expands back to FF.
    EXPECT_EQ(Pixel(small, 6, 6), 0xFF0000FFu);

    // The surface is 8 x 8, so an edge at 9 lies outside. The call must fail and not clip the
    // rectangle.
    const RECT outside{0, 0, 9, 9};
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(small, nullptr, &outside, s, nullptr, nullptr, 1, 0),
              D3DERR_INVALIDCALL);
    small->Release();
    s->Release();
}

TEST_F(D3DXTextureTest, BadPicturesAreRefused) {
    std::vector<std::uint8_t> png = Picture();
    // Thirty bytes end inside the PNG's header chunk, before any pixel data.
    std::vector<std::uint8_t> cut(png.begin(), png.begin() + 30);
    std::vector<std::uint8_t> huge = png;
    // The width is stored from byte 16 with the high byte first, so 4 becomes 0x40000004. The
    // loader must refuse it and not try to allocate such a picture.
    huge[16] = 0x40; // a width of about a billion
    std::vector<std::uint8_t> junk = {'B', 'M', 1, 2, 3};
    for (const std::vector<std::uint8_t>* data : {&cut, &huge, &junk}) {
        // A non-null start value shows that a failed load resets the caller's pointer.
        IDirect3DTexture9* t = reinterpret_cast<IDirect3DTexture9*>(1);
        const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
            device, data->data(), static_cast<UINT>(data->size()), 0, 0, 1, 0, D3DFMT_UNKNOWN,
            D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t);
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(t, nullptr);
    }
    IDirect3DTexture9* t = nullptr;
    // Missing data is a caller's mistake and must give this exact code, while for the broken
    // pictures above any failure will do.
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, nullptr, 0, 0, 0, 1, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_MANAGED, 1, 1, 0, nullptr, nullptr, &t),
              D3DERR_INVALIDCALL);
}

TEST_F(D3DXTextureTest, CreateTextureFollowsTheDevice) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(D3DXCreateTexture(device, 100, 60, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DSURFACE_DESC desc{};
    t->GetLevelDesc(0, &desc);
    D3DCAPS9 caps{};
    device->GetDeviceCaps(&caps);
    // The expected size depends on the device: if it is limited to powers of two, 100 x 60 is
    // rounded up to 128 x 64, otherwise it is kept.
    if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
        EXPECT_EQ(desc.Width, 128u);
        EXPECT_EQ(desc.Height, 64u);
    } else {
        EXPECT_EQ(desc.Width, 100u);
        EXPECT_EQ(desc.Height, 60u);
    }
    t->Release();
    // With the requested format switched off, creation must still succeed, using another format.
    // TearDown switches it on again for later tests.
    Plat_D3DDisableFormat(D3DFMT_X8R8G8B8, true);
    ASSERT_EQ(D3DXCreateTexture(device, 8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    t->GetLevelDesc(0, &desc);
    EXPECT_NE(desc.Format, D3DFMT_X8R8G8B8);
    t->Release();
}

} // namespace
