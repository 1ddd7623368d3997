// The OpenGL device drawing under Xvfb: every test reads the pixels back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/direct3d.h"
#include "platform/win32/backend.h"
#include "platform/win32/cursor.h"
#include "platform/win32/folders.h"
#include "platform/win32/window.h"
#include "tests/fixtures/GlWindow.h"

namespace {

// Side of the square back buffer in pixels. Readbacks are indexed as y * kSize + x, and several
// tests write 64, or coordinates laid out for it, as plain numbers, so a change here has to be
// carried into them.
constexpr UINT kSize = 64;
// XYZRHW marks positions as already in screen space, so the transforms and lighting are skipped.
// The flags fix the order position, diffuse, texture coordinates, which ScreenVertex has to
// follow.
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Laid out exactly as kScreenFvf describes: 16 bytes of position, 4 of colour and 8 of texture
// coordinates, 28 in total. Its size is passed as the stride of the draws, so a reordered or added
// field would shift what the device reads.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};

// Some render states take a float through a DWORD argument. This copies the bits rather than the
// value, so 10.0f goes in as 0x41200000 and not as 10.
DWORD F(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// Two colours within a tolerance per channel, alpha ignored.
::testing::AssertionResult Near(D3DCOLOR got, D3DCOLOR want, int tolerance = 2) {
    // Visits blue, green and red at shifts 0, 8 and 16 and stops before alpha at 24, which is why
    // expected colours may be written with or without their top byte.
    for (int shift = 0; shift < 24; shift += 8) {
        const int g = static_cast<int>((got >> shift) & 0xFF), w = static_cast<int>((want >> shift) & 0xFF);
        if (std::abs(g - w) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "got %06X want %06X", got & 0xFFFFFF, want & 0xFFFFFF);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// Gives each test its own window, device, back buffer reference and temporary folder, with a scene
// already open. SetUp can stop at any step, so TearDown tests each member before using it.
class GlDeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // The skip returns from SetUp at once. GoogleTest then leaves out the test body but still
        // runs TearDown, which finds null pointers and an empty root_.
        if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name together keep concurrent runs and different tests out
        // of each other's folders.
        root_ = std::filesystem::temp_directory_path() /
                ("quorin_d3d9gl_" + std::to_string(getpid()) + "_" + info->name());
        std::filesystem::create_directories(root_);
        // The folders are redirected before the window and device are created, so a lookup made
        // from then on gets a path under root_. Each path is passed with its trailing slash.
        Plat_OverrideFolders(root_.string() + "/", root_.string() + "/data/", root_.string() + "/config/");
        window_ = GlWindow_Create("d3d9gl", kSize, kSize);
        ASSERT_NE(window_, nullptr);
        d3d_ = Plat_CreateGLDirect3D();
        ASSERT_NE(d3d_, nullptr);
        D3DPRESENT_PARAMETERS pp = GlWindow_PresentParameters(window_, kSize, kSize);
        ASSERT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev_),
                  D3D_OK);
        // GetBackBuffer adds a reference, which back_ owns until TearDown or the test itself
        // releases it.
        ASSERT_EQ(dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back_), D3D_OK);
        // The bodies start inside a scene and can draw at once. A test that calls Present has to
        // end the scene first and begin another, because TearDown ends one.
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    }

    void TearDown() override {
        // Objects go in the reverse order of their creation. The back buffer comes before the
        // device because the device's reference count is expected to reach 0 below.
        if (back_) back_->Release();
        if (dev_) {
            dev_->EndScene();
            // Release returns the references that remain, so a count above 0 fails the test that
            // left one behind.
            EXPECT_EQ(dev_->Release(), 0u);
        }
        if (d3d_) d3d_->Release();
        if (window_) DestroyWindow(window_);
        Plat_UseTestWindowBackend();
        // The error_code overload reports a failed removal without throwing. The empty check
        // covers a skipped SetUp, where root_ was never set.
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }

    // Pixels of a render target through GetRenderTargetData, top row first.
    std::vector<D3DCOLOR> Read(IDirect3DSurface9* target) {
        // GetRenderTargetData copies into a system memory surface of the same size and format, so
        // both are taken from the target. That lets one function read the back buffer and the
        // smaller render target texture. If the surface can't be created or locked, the result is
        // an empty vector.
        D3DSURFACE_DESC desc{};
        target->GetDesc(&desc);
        IDirect3DSurface9* plain = nullptr;
        std::vector<D3DCOLOR> out;
        if (dev_->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &plain,
                                              nullptr) != D3D_OK)
            return out;
        EXPECT_EQ(dev_->GetRenderTargetData(target, plain), D3D_OK);
        D3DLOCKED_RECT lr{};
        if (plain->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            // Pitch counts bytes and may be larger than Width * 4, so each row is located by bytes
            // and only Width pixels are taken from it. The result is packed without gaps, with
            // pixel (x, y) at y * Width + x.
            for (UINT y = 0; y < desc.Height; ++y) {
                const auto* row =
                    reinterpret_cast<const D3DCOLOR*>(static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch);
                out.insert(out.end(), row, row + desc.Width);
            }
            plain->UnlockRect();
        }
        plain->Release();
        return out;
    }
    // Reads the back buffer whichever render target is current.
    std::vector<D3DCOLOR> ReadBack() { return Read(back_); }

    // Makes a texture of a single level from w * h texels, given row by row from the top with no
    // padding. The caller owns the reference. A failed creation is recorded and returns null, so
    // callers check the pointer before drawing.
    IDirect3DTexture9* MakeTexture(UINT w, UINT h, const std::vector<D3DCOLOR>& texels) {
        IDirect3DTexture9* tex = nullptr;
        EXPECT_EQ(dev_->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
        if (!tex) return nullptr;
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // Copied a row at a time because the locked rows may be further apart than w * 4 bytes.
        for (UINT y = 0; y < h; ++y)
            std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch, &texels[y * w], w * 4);
        tex->UnlockRect(0);
        return tex;
    }

    // A screen quad over pixels [x0, x1) x [y0, y1), placed as the program places its 2D quads.
    void Quad(float x0, float y0, float x1, float y1, D3DCOLOR colour) {
        // Direct3D 9 puts pixel centres at whole coordinates, so moving the edges by half a pixel
        // places them between centres. With x0 = 10 and x1 = 14 the quad runs from 9.5 to 13.5 and
        // covers pixels 10 to 13. The strip order is top left, top right, bottom left, bottom
        // right, which makes both triangles clockwise and so keeps them under the default culling.
        const ScreenVertex v[4] = {
            {x0 - 0.5f, y0 - 0.5f, 0.5f, 1.0f, colour, 0.0f, 0.0f},
            {x1 - 0.5f, y0 - 0.5f, 0.5f, 1.0f, colour, 1.0f, 0.0f},
            {x0 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, colour, 0.0f, 1.0f},
            {x1 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, colour, 1.0f, 1.0f},
        };
        // A failed ASSERT here returns from Quad alone; the calling test goes on and is still
        // marked as failed.
        ASSERT_EQ(dev_->SetFVF(kScreenFvf), D3D_OK);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(ScreenVertex)), D3D_OK);
    }

    std::filesystem::path root_;
    HWND window_ = nullptr;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* dev_ = nullptr;
    IDirect3DSurface9* back_ = nullptr;
};

TEST_F(GlDeviceTest, ClearFillsTheTargetOrOnlyTheGivenRectangles) {
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0), D3D_OK);
    for (D3DCOLOR c : ReadBack())
        ASSERT_TRUE(Near(c, 0x336699, 0));
    // The right and bottom edges are exclusive, so this covers x 4 to 11 and y 8 to 9. OpenGL
    // counts rows from the bottom: an unflipped rectangle would land on rows 54 and 55 and fail
    // the comparison below.
    const D3DRECT r = {4, 8, 12, 10};
    ASSERT_EQ(dev_->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    const std::vector<D3DCOLOR> px = ReadBack();
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = 0; x < kSize; ++x) {
            const bool inside = x >= 4 && x < 12 && y >= 8 && y < 10;
            ASSERT_TRUE(Near(px[y * kSize + x], inside ? 0xFF0000 : 0x336699, 0)) << x << "," << y;
        }
    // Present belongs outside a scene, so the one from SetUp is closed here and a new one is
    // opened afterwards for TearDown to end.
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
}

TEST_F(GlDeviceTest, ATexturedScreenQuadAtMinusHalfLandsExactlyOnItsPixels) {
    // No two texels are alike, so a shifted, mirrored or swapped texel shows. Texel 5, for
    // example, is red 80, green 175, blue 35, or 0xFF50AF23.
    std::vector<D3DCOLOR> texels(16);
    for (UINT i = 0; i < 16; ++i)
        texels[i] = 0xFF000000 | (i * 16) << 16 | (255 - i * 16) << 8 | (i * 7);
    IDirect3DTexture9* tex = MakeTexture(4, 4, texels);
    ASSERT_NE(tex, nullptr);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetTexture(0, tex);
    // Linear filtering too: texel centres fall exactly on pixel centres.
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        dev_->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        // Four texels cover four pixels. Pixel 11 has u = (11 - 9.5) / 4 = 0.375, which is the
        // centre of texel 1 at 1.5 / 4, so linear filtering gives its neighbours no weight.
        Quad(10, 20, 14, 24, 0xFFFFFFFF);
        const std::vector<D3DCOLOR> px = ReadBack();
        // The loop takes in a border one pixel wide around the quad, which has to stay black. A
        // quad that is off by a pixel fails there as well as inside.
        for (int y = 19; y <= 24; ++y)
            for (int x = 9; x <= 14; ++x) {
                const bool inside = x >= 10 && x < 14 && y >= 20 && y < 24;
                const D3DCOLOR want = inside ? texels[(y - 20) * 4 + (x - 10)] : 0;
                ASSERT_TRUE(Near(px[y * kSize + x], want, 1))
                    << "filter " << filter << " at " << x << "," << y;
            }
    }
    // The device keeps a reference to a bound texture, so it is unbound before the test gives up
    // its own.
    dev_->SetTexture(0, nullptr);
    tex->Release();
}

TEST_F(GlDeviceTest, AlphaBlendingMixesSourceOverDestination) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Alpha 0x80 is 128 / 255. Over blue, red becomes 128 and blue keeps 255 * 127 / 255 = 127,
    // which gives the 0x80007F expected below.
    Quad(0, 0, 8, 8, 0x80FF0000);
    // Additive blending on a second quad.
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    // With both factors at one the sum ignores alpha: green 255 is added to the blue 255 already
    // there and gives 0x00FFFF.
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    Quad(8, 0, 16, 8, 0xFF00FF00);
    const std::vector<D3DCOLOR> px = ReadBack();
    EXPECT_TRUE(Near(px[4 * kSize + 4], 0x80007F));
    EXPECT_TRUE(Near(px[4 * kSize + 12], 0x00FFFF));
    // This pixel lies to the right of both quads and has to keep the clear colour exactly.
    EXPECT_TRUE(Near(px[4 * kSize + 20], 0x0000FF, 0));
}

// The picture a scene of many small draws should make, painted on the CPU.
struct Painter {
    // Starts black and is packed like the result of ReadBack, so both are indexed alike. Fill
    // leaves the alpha byte at 0, which Near doesn't look at.
    std::vector<D3DCOLOR> px = std::vector<D3DCOLOR>(kSize * kSize, 0);
    enum class Blend { None, Alpha, Add };

    static int Channel(D3DCOLOR c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

    // Pixels [x0, x1) x [y0, y1) take `colour`, optionally modulated by a
    // point-sampled texture spread over the rectangle, blended, and written
    // only into the channels of `mask` (red 4, green 2, blue 1).
    void Fill(int x0, int y0, int x1, int y1, D3DCOLOR colour, Blend blend = Blend::None,
              const std::vector<D3DCOLOR>* texture = nullptr, int textureSize = 0, int mask = 7) {
        // The bounds are not clipped to the picture, so callers have to stay within 0 to kSize. An
        // empty rectangle paints nothing.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                D3DCOLOR src = colour;
                if (texture) {
                    // Nearest texel by integer division. A 2 x 2 texture over a quad 4 wide gives
                    // x offsets 0 and 1 to texel 0, and offsets 2 and 3 to texel 1.
                    const int tx = (x - x0) * textureSize / (x1 - x0),
                              ty = (y - y0) * textureSize / (y1 - y0);
                    const D3DCOLOR t = (*texture)[static_cast<size_t>(ty * textureSize + tx)];
                    src = 0;
                    // Multiplies texel and colour in all four channels, alpha included, so that
                    // blending sees the modulated alpha. Adding 127 before the division rounds to
                    // the nearest value: 0x80 * 0x80 gives 16511 / 255 = 64.
                    for (int shift = 0; shift < 32; shift += 8)
                        src |= static_cast<D3DCOLOR>((Channel(t, shift) * Channel(colour, shift) + 127) / 255)
                               << shift;
                }
                // A reference to the pixel, whose old value is still needed for blending and for
                // masked channels. It is overwritten after the three channels are done.
                D3DCOLOR& dst = px[static_cast<size_t>(y * static_cast<int>(kSize) + x)];
                const int a = Channel(src, 24);
                D3DCOLOR out = 0;
                for (int shift = 0; shift < 24; shift += 8) {
                    // The mask is applied last, so a channel that is switched off keeps its old
                    // value whatever the blend computed. Mask 6 has bits 4 and 2 set, so red and
                    // green are written and blue stays.
                    const int s = Channel(src, shift), d = Channel(dst, shift);
                    int v = s;
                    if (blend == Blend::Alpha) v = (s * a + d * (255 - a) + 127) / 255;
                    if (blend == Blend::Add) v = std::min(255, s + d);
                    if (!(mask & (1 << (shift / 8)))) v = d;
                    out |= static_cast<D3DCOLOR>(v) << shift;
                }
                dst = out;
            }
    }
};

TEST_F(GlDeviceTest, ManySmallDrawsWithStateChangesMakeTheKnownPicture) {
    const std::vector<D3DCOLOR> texels = {0xFFFFFFFF, 0xFF00FF00, 0xFFFF0000, 0xFF8080FF};
    IDirect3DTexture9* tex = MakeTexture(2, 2, texels);
    ASSERT_NE(tex, nullptr);
    // Each draw below is repeated here in the same order. The order matters because blending and
    // masking read what the earlier fills left.
    Painter want;
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 1.0f, 0);
    want.Fill(0, 0, kSize, kSize, 0xFF204060);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    // Spreads the colours of neighbouring quads and rows apart, each channel wrapping at 256. For
    // i = 1 and row = 2 it gives red 87, green 129 and blue 147, so 0xFF578193.
    auto colour = [](int i, int row) {
        return 0xFF000000u | static_cast<D3DCOLOR>((i * 53 + row * 17) & 0xFF) << 16 |
               static_cast<D3DCOLOR>((i * 29 + 100) & 0xFF) << 8 |
               static_cast<D3DCOLOR>((row * 71 + i * 5) & 0xFF);
    };
    // Rows of sixteen 4 x 4 quads; the quads of a row share their state, and
    // each row changes it.
    for (int row = 0; row < 8; ++row) {
        const int y = row * 4;
        Painter::Blend blend = Painter::Blend::None;
        const std::vector<D3DCOLOR>* texture = nullptr;
        int mask = 7;
        int width = 4;
        // State carries over from row to row. Row 3 relies on the blending switched on in row 2,
        // and row 5 on the texture bound in row 4, so the rows can't be reordered or removed on
        // their own. Rows 0 and 1 draw with the state set before the loop.
        switch (row) {
        case 2: // blended, each quad overlapping the one before: the order shows
            dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            blend = Painter::Blend::Alpha;
            // Quads start 4 pixels apart but are 6 wide, so the next one blends over the last 2
            // pixels of each. The last would reach x = 66 and is cut at 64 by the min below.
            width = 6;
            break;
        case 3:
            dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
            dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
            blend = Painter::Blend::Add;
            break;
        case 4:
            dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            dev_->SetTexture(0, tex);
            texture = &texels;
            break;
        case 5:
            texture = &texels;
            break;
        case 6:
            dev_->SetTexture(0, nullptr);
            dev_->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN);
            // The same channels as the device mask, in Painter's own bits: red 4 plus green 2.
            // Blue keeps the clear colour's 0x60.
            mask = 6;
            break;
        case 7:
            dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
            break;
        default:
            break;
        }
        for (int i = 0; i < 16; ++i) {
            // Row 1 repeats sets of the state in force before every quad; row 5
            // switches the stage's operation at every quad.
            if (row == 1) {
                dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
                dev_->SetTexture(0, nullptr);
            }
            D3DCOLOR c = colour(i, row);
            // Half alpha, so that an overlapped pixel depends on both quads and on which of them
            // came first.
            if (row == 2) c = (c & 0xFFFFFF) | 0x80000000u;
            // The second argument is the diffuse colour by default in stage 0, so odd quads show
            // their plain colour although the texture stays bound. The painter gets a null texture
            // for them.
            if (row == 5)
                dev_->SetTextureStageState(0, D3DTSS_COLOROP, i % 2 ? D3DTOP_SELECTARG2 : D3DTOP_MODULATE);
            Quad(static_cast<float>(i * 4), static_cast<float>(y),
                 static_cast<float>(std::min(i * 4 + width, 64)), static_cast<float>(y + 4), c);
            want.Fill(i * 4, y, std::min(i * 4 + width, 64), y + 4, c, blend,
                      row == 5 && i % 2 ? nullptr : texture, 2, mask);
        }
        // The operation is put back, as the draws that follow expect modulation; the last quad of
        // the row left it on the second argument.
        if (row == 5) dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    }

    // The lower half: 8 x 8 quads drawn as every kind of triangle draw in
    // turn, sharing one state.
    struct Corner {
        float x, y;
    };
    auto vertex = [](float x, float y, D3DCOLOR c) {
        return ScreenVertex{x - 0.5f, y - 0.5f, 0.5f, 1.0f, c, 0, 0};
    };
    for (int i = 0; i < 32; ++i) {
        // Eight quads to a row, beginning at pixel row 32. For i = 10 the corner is x = 16, y =
        // 40, and the 32 quads together cover the lower half of the target.
        const float x0 = static_cast<float>((i % 8) * 8), y0 = static_cast<float>(32 + (i / 8) * 8);
        const float x1 = x0 + 8, y1 = y0 + 8;
        const D3DCOLOR c = colour(i, 9);
        const ScreenVertex tl = vertex(x0, y0, c), tr = vertex(x1, y0, c), bl = vertex(x0, y1, c),
                           br = vertex(x1, y1, c);
        ASSERT_EQ(dev_->SetFVF(kScreenFvf), D3D_OK);
        // All four forms cover the same square with clockwise triangles. A counter-clockwise one
        // would be dropped by the default culling and leave a hole.
        switch (i % 4) {
        case 0: {
            const ScreenVertex list[6] = {tl, tr, bl, bl, tr, br};
            ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, list, sizeof(ScreenVertex)), D3D_OK);
            break;
        }
        case 1: {
            const ScreenVertex fan[4] = {tl, tr, br, bl};
            ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, fan, sizeof(ScreenVertex)), D3D_OK);
            break;
        }
        case 2: {
            // Indices from 3: the vertices before the range are never read.
            const ScreenVertex verts[7] = {tl, tl, tl, tl, tr, bl, br};
            const WORD indices[6] = {3, 4, 5, 5, 4, 6};
            // The arguments after the type are minimum index 3, four vertices and two triangles,
            // so the range is vertices 3 to 6. The indices give top left, top right, bottom left,
            // then bottom left, top right, bottom right.
            ASSERT_EQ(dev_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 3, 4, 2, indices, D3DFMT_INDEX16,
                                                   verts, sizeof(ScreenVertex)),
                      D3D_OK);
            break;
        }
        default: {
            const ScreenVertex verts[4] = {br, bl, tr, tl};
            // The vertices are stored in reverse and these indices turn them back into strip
            // order. They are 32 bits wide, where the case before uses 16.
            const DWORD indices[4] = {3, 2, 1, 0};
            ASSERT_EQ(dev_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, 4, 2, indices, D3DFMT_INDEX32,
                                                   verts, sizeof(ScreenVertex)),
                      D3D_OK);
            break;
        }
        }
        want.Fill(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1), c);
    }
    // Points on one row of the last quads, drawn between two triangle draws.
    ScreenVertex points[8];
    for (int i = 0; i < 8; ++i) {
        // Points take no half pixel shift, since a whole coordinate is already a pixel centre:
        // (40, 60) lights exactly that pixel. The gaps of one pixel would show a point that is too
        // large or displaced.
        points[i] = {static_cast<float>(40 + i * 2), 60.0f, 0.5f, 1.0f, 0xFFFFFFFF, 0, 0};
        want.Fill(40 + i * 2, 60, 41 + i * 2, 61, 0xFFFFFFFF);
    }
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_POINTLIST, 4, points, sizeof(ScreenVertex)), D3D_OK);
    // The second half starts at points + 4, so losing or repeating either draw changes the row.
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_POINTLIST, 4, points + 4, sizeof(ScreenVertex)), D3D_OK);

    const std::vector<D3DCOLOR> px = ReadBack();
    // The count goes up only where Near fails. The first eight differences are printed and the
    // rest only counted, so a badly wrong picture doesn't flood the log.
    int wrong = 0;
    for (UINT y = 0; y < kSize; ++y)
        for (UINT x = 0; x < kSize; ++x)
            if (!Near(px[y * kSize + x], want.px[y * kSize + x]) && ++wrong <= 8)
                ADD_FAILURE() << "at " << x << "," << y << ": "
                              << Near(px[y * kSize + x], want.px[y * kSize + x]).message();
    EXPECT_EQ(wrong, 0);
    dev_->SetTexture(0, nullptr);
    tex->Release();
}

// Nothing joins these draws: the texture changes before every quad, a
// texture goes and another takes its GL name, and draws far larger than the
// vertex ring make it wrap and grow between them.
TEST_F(GlDeviceTest, TexturesChangingEveryDrawAndStreamsPastTheRingKeepThePicture) {
    IDirect3DTexture9* red = MakeTexture(1, 1, {0xFFFF0000});
    IDirect3DTexture9* green = MakeTexture(1, 1, {0xFF00FF00});
    ASSERT_TRUE(red && green);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    std::vector<D3DCOLOR> want(kSize * kSize, 0xFF000000);
    // Opaque draws simply replace what is there, so this expected picture needs neither blending
    // nor masks.
    auto fill = [&](int x0, int y0, int x1, int y1, D3DCOLOR c) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                want[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)] = c;
    };
    // A degenerate triangle list of 6 MB (the ring holds 4), its last triangle
    // real, drawn with the given texture over the given row.
    std::vector<ScreenVertex> huge(225000, ScreenVertex{0, 0, 0.5f, 1.0f, 0xFFFFFFFF, 0, 0});
    // The list has 75,000 triangles of 28 byte vertices, 6.3 million bytes. All but the last have
    // three equal corners and cover nothing. The last is 64 wide and 256 tall, so the few rows of
    // it that lie on the target are covered nearly from edge to edge.
    auto hugeDraw = [&](IDirect3DTexture9* tex, float y) {
        const size_t n = huge.size();
        huge[n - 3] = {-0.5f, y - 0.5f, 0.5f, 1.0f, 0xFFFFFFFF, 0, 0};
        huge[n - 2] = {64 - 0.5f, y - 0.5f, 0.5f, 1.0f, 0xFFFFFFFF, 0, 0};
        huge[n - 1] = {-0.5f, y + 4 * 64 - 0.5f, 0.5f, 1.0f, 0xFFFFFFFF, 0, 0};
        dev_->SetTexture(0, tex);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(n / 3), huge.data(),
                                        sizeof(ScreenVertex)),
                  D3D_OK);
    };
    // Each round fills a band 8 rows high with the two textures alternating, and the next round
    // starts with the other one. The huge draws come after rounds 0 and 1, so the quads of rounds
    // 1 and 2 are drawn after the stream has overflowed.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 16; ++i) {
            const bool r = (i + round) % 2 == 0;
            dev_->SetTexture(0, r ? red : green);
            const int x = i * 4, y = round * 8;
            Quad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + 4),
                 static_cast<float>(y + 8), 0xFFFFFFFF);
            fill(x, y, x + 4, y + 8, r ? 0xFFFF0000 : 0xFF00FF00);
        }
        // Low on the picture: a long triangle from row 60 (green) and over it one from row 62 (red).
        if (round < 2) hugeDraw(round ? red : green, 60.0f + round * 2);
    }
    // The red texture goes and a blue one is made, which may take its GL name.
    dev_->SetTexture(0, nullptr);
    // The texture was unbound just before, so this gives up the test's reference with no binding
    // still holding one.
    red->Release();
    Quad(0, 40, 4, 44, 0xFFFFFFFF); // a draw gives the device the chance to free the name
    fill(0, 40, 4, 44, 0xFFFFFFFF);
    IDirect3DTexture9* blue = MakeTexture(1, 1, {0xFF0000FF});
    ASSERT_NE(blue, nullptr);
    // Alternates the new texture with one that survived. If the device still took the old
    // texture's name as bound or kept its contents, the blue quads would come out wrong.
    for (int i = 0; i < 8; ++i) {
        dev_->SetTexture(0, i % 2 ? green : blue);
        Quad(static_cast<float>(i * 4), 32, static_cast<float>(i * 4 + 4), 36, 0xFFFFFFFF);
        fill(i * 4, 32, i * 4 + 4, 36, i % 2 ? 0xFF00FF00 : 0xFF0000FF);
    }
    const std::vector<D3DCOLOR> px = ReadBack();
    int wrong = 0;
    // Compares rows 0 to 47 only, because the expected picture doesn't include the huge triangles
    // that begin at row 60. Those are sampled one by one below.
    for (UINT y = 0; y < 48; ++y)
        for (UINT x = 0; x < kSize; ++x)
            if (!Near(px[y * kSize + x], want[y * kSize + x]) && ++wrong <= 8)
                ADD_FAILURE() << "at " << x << "," << y << ": "
                              << Near(px[y * kSize + x], want[y * kSize + x]).message();
    EXPECT_EQ(wrong, 0);
    // The huge draws reached the picture.
    EXPECT_TRUE(Near(px[61 * kSize + 10], 0xFF00FF00));
    // The red triangle begins at row 62 and was drawn later, so it covers the green one here,
    // while row 61 stays green.
    EXPECT_TRUE(Near(px[63 * kSize + 10], 0xFFFF0000));
    dev_->SetTexture(0, nullptr);
    green->Release();
    blue->Release();
}

// Quads drawn from a vertex and an index buffer, small ones streamed like
// user-pointer vertices and a large one from the buffer itself, with a base
// vertex and a minimum index; between them raster state changes, and a clear
// (which sets the masks its own way) comes between two draws that keep
// writing red alone.
TEST_F(GlDeviceTest, BufferDrawsAndRasterStateAroundAClearKeepThePicture) {
    constexpr UINT kQuads = 1000; // 28 KB of vertices: more than a streamed draw takes
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(dev_->CreateVertexBuffer(kQuads * 4 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, kScreenFvf,
                                       D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    ASSERT_EQ(
        dev_->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
        D3D_OK);
    // Quad q covers [8q, 8q + 8) x [0, 8) for q < 8; the rest lie off the target.
    ScreenVertex* v = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0), D3D_OK);
    // Quads 3 and 4 both contain red along with other channels, so drawing them with red alone
    // writable has to give pure red. Quad 7 is never drawn; the clear fills its place.
    const D3DCOLOR colours[8] = {0xFFFFFFFF, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                                 0xFFFFFFFF, 0xFFFFFFFF, 0xFF808080, 0xFF00FFFF};
    for (UINT q = 0; q < kQuads; ++q) {
        // Quads from 8 on start at x = 200, beyond the 64 pixel target. They only make the buffer
        // large.
        const float x0 = q < 8 ? static_cast<float>(q * 8) - 0.5f : 200.0f, y0 = -0.5f;
        const D3DCOLOR c = colours[q % 8];
        v[q * 4 + 0] = {x0, y0, 0.5f, 1, c, 0, 0};
        v[q * 4 + 1] = {x0 + 8, y0, 0.5f, 1, c, 0, 0};
        v[q * 4 + 2] = {x0, y0 + 8, 0.5f, 1, c, 0, 0};
        v[q * 4 + 3] = {x0 + 8, y0 + 8, 0.5f, 1, c, 0, 0};
    }
    vb->Unlock();
    WORD* idx = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0), D3D_OK);
    // Index 1 has to reach the quad's first vertex, so draw passes a base one lower, q * 4 - 1.
    // For q = 2 the base is 7 and indices 1 to 4 read vertices 8 to 11. For q = 0 the base is -1,
    // which is valid because no index is below 1.
    const WORD quad[6] = {1, 2, 3, 3, 2, 4}; // one past the quad's first vertex: a minimum index of 1
    std::memcpy(idx, quad, sizeof quad);
    ib->Unlock();
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev_->SetFVF(kScreenFvf);
    dev_->SetStreamSource(0, vb, 0, sizeof(ScreenVertex));
    dev_->SetIndices(ib);
    // The arguments after the base are minimum index 1, four vertices, start index 0 and two
    // triangles. The minimum index is counted before the base is added.
    auto draw = [&](UINT q) {
        ASSERT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, static_cast<INT>(q * 4) - 1, 1, 4, 0, 2),
                  D3D_OK);
    };
    std::vector<D3DCOLOR> want(kSize * kSize, 0xFF000000);
    auto fill = [&](UINT q, D3DCOLOR c) {
        for (UINT y = 0; y < 8; ++y)
            for (UINT x = q * 8; x < q * 8 + 8; ++x)
                want[y * kSize + x] = c;
    };
    draw(0);
    fill(0, 0xFFFFFFFF);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE); // blending with alpha 1: the same colours
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    draw(1);
    fill(1, 0xFF00FF00);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    draw(2);
    fill(2, 0xFF0000FF);
    // From here to the reset below only red is written. Quad 3 is yellow over black and comes out
    // as 0xFF0000.
    dev_->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED);
    draw(3);
    fill(3, 0xFFFF0000);
    const D3DRECT bare = {56, 0, 64, 8};
    // Clear is not limited by the colour write mask, so the rectangle has to turn fully green
    // although only red is writable. Quad 4 follows with no state call in between, and its white
    // has to come out red, which shows that the mask is back in force after the clear.
    dev_->Clear(1, &bare, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    fill(7, 0xFF00FF00);
    draw(4);
    fill(4, 0xFFFF0000);
    dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    draw(6);
    fill(6, 0xFF808080);
    // Quad 5 with a vertex range to the buffer's end: too many vertices to
    // stream, drawn from the buffer.
    ASSERT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 5 * 4 - 1, 1, kQuads * 4 - 5 * 4, 0, 2), D3D_OK);
    // The range in the draw above starts at vertex 19 + 1 = 20 and its 3,980 vertices end at
    // 3,999, the last in the buffer. The indices still read just the four vertices of quad 5.
    fill(5, 0xFFFFFFFF);
    const std::vector<D3DCOLOR> px = ReadBack();
    int wrong = 0;
    // Only the top 8 rows are compared, since the quads that reach the target and the cleared
    // rectangle lie there.
    for (UINT y = 0; y < 8; ++y)
        for (UINT x = 0; x < kSize; ++x)
            if (!Near(px[y * kSize + x], want[y * kSize + x]) && ++wrong <= 8)
                ADD_FAILURE() << "at " << x << "," << y << ": "
                              << Near(px[y * kSize + x], want[y * kSize + x]).message();
    EXPECT_EQ(wrong, 0);
    // The buffers are unbound first, so that the releases below are not outlived by the device's
    // own references.
    dev_->SetStreamSource(0, nullptr, 0, 0);
    dev_->SetIndices(nullptr);
    vb->Release();
    ib->Release();
}

TEST_F(GlDeviceTest, FlatShadingTakesEachTrianglesFirstVertexInStripsAndFansDrawnTogether) {
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    dev_->SetFVF(kScreenFvf);
    const D3DCOLOR c[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    // Gives every corner its own colour, picked by k, so the colour of a flat triangle tells which
    // vertex supplied it.
    auto v = [&](float x, float y, int k) {
        return ScreenVertex{x - 0.5f, y - 0.5f, 0.5f, 1.0f, c[k], 0, 0};
    };
    // Two strips and a fan in a row, each over a 16 x 16 square split by its diagonal.
    for (int q = 0; q < 2; ++q) {
        const float x = static_cast<float>(q * 20);
        const ScreenVertex strip[4] = {v(x, 0, 0), v(x + 16, 0, 1), v(x, 16, 2), v(x + 16, 16, 3)};
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(ScreenVertex)), D3D_OK);
    }
    // Goes round the square from the top left, so it is split by the diagonal from top left to
    // bottom right. The strips are split by the other one, which is why the fan is sampled near
    // its top right and bottom left corners.
    const ScreenVertex fan[4] = {v(40, 0, 0), v(56, 0, 1), v(56, 16, 2), v(40, 16, 3)};
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, fan, sizeof(ScreenVertex)), D3D_OK);
    const std::vector<D3DCOLOR> px = ReadBack();
    for (int q = 0; q < 2; ++q) {
        // Upper-left triangle (0, 1, 2) takes vertex 0, the lower-right (1, 3, 2) vertex 1.
        EXPECT_TRUE(Near(px[3 * kSize + q * 20 + 3], c[0])) << q;
        EXPECT_TRUE(Near(px[12 * kSize + q * 20 + 12], c[1])) << q;
    }
    // Fan triangles (0, 1, 2) and (0, 2, 3) take their second vertex.
    EXPECT_TRUE(Near(px[3 * kSize + 52], c[1]));
    EXPECT_TRUE(Near(px[12 * kSize + 43], c[2]));
    dev_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
}

TEST_F(GlDeviceTest, AlphaTestKeepsOrDropsPixelsByTheReference) {
    // Left texel alpha 0x40, right 0xC0.
    IDirect3DTexture9* tex = MakeTexture(2, 1, {0x40FF0000, 0xC0FF0000});
    ASSERT_NE(tex, nullptr);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    // By default stage 0 takes its alpha from the texture, so the test compares 0x40 and 0xC0 and
    // the opaque vertex colour has no part in it.
    dev_->SetTexture(0, tex);
    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // The last two fields say whether the left and right pixel survive. References equal to a
    // texel's alpha tell the strict and inclusive comparisons apart: with 0xC0, GREATER drops the
    // right pixel and GREATEREQUAL keeps it.
    struct Case {
        DWORD func;
        DWORD ref;
        bool left, right;
    } cases[] = {
        {D3DCMP_GREATER, 0x80, false, true},   {D3DCMP_LESS, 0x80, true, false},
        {D3DCMP_GREATER, 0xC0, false, false},  {D3DCMP_GREATEREQUAL, 0xC0, false, true},
        {D3DCMP_EQUAL, 0x40, true, false},     {D3DCMP_NOTEQUAL, 0x40, false, true},
        {D3DCMP_NEVER, 0x00, false, false},    {D3DCMP_ALWAYS, 0x00, true, true},
        {D3DCMP_LESSEQUAL, 0x40, true, false},
    };
    for (const Case& c : cases) {
        // Cleared for each case, or a pixel kept by the case before would pass for one kept by
        // this one.
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dev_->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        dev_->SetRenderState(D3DRS_ALPHAREF, c.ref);
        // Two pixels for two texels, so px[0] shows the left texel and px[1] the right with no
        // mixing.
        Quad(0, 0, 2, 1, 0xFFFFFFFF);
        const std::vector<D3DCOLOR> px = ReadBack();
        EXPECT_TRUE(Near(px[0], c.left ? 0xFF0000 : 0, 0)) << "func " << c.func << " ref " << c.ref;
        EXPECT_TRUE(Near(px[1], c.right ? 0xFF0000 : 0, 0)) << "func " << c.func << " ref " << c.ref;
    }
    dev_->SetTexture(0, nullptr);
    tex->Release();
}

// Camera at the origin looking down +z; an orthographic projection keeps
// every point of the big triangle at camera distance 5.
void SetOrthoCamera(IDirect3DDevice9* dev) {
    // With identity world and view matrices, and x and y unscaled by the projection, vertex x and
    // y are clip coordinates directly: -1 to 1 spans the target. W stays 1, so there is no
    // perspective division to change them.
    D3DMATRIX id{};
    id._11 = id._22 = id._33 = id._44 = 1.0f;
    D3DMATRIX proj = id;
    proj._33 = 0.1f; // z 5 -> depth 0.5
    dev->SetTransform(D3DTS_WORLD, &id);
    dev->SetTransform(D3DTS_VIEW, &id);
    dev->SetTransform(D3DTS_PROJECTION, &proj);
}

// Matches D3DFVF_XYZ | D3DFVF_DIFFUSE. The position has no rhw, so unlike ScreenVertex it goes
// through the transforms, which gives the fog a camera distance to work from.
struct ColouredVertex {
    float x, y, z;
    D3DCOLOR diffuse;
};

TEST_F(GlDeviceTest, FogMixesTheFogColourByDistanceInVertexAndTableModes) {
    SetOrthoCamera(dev_);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    // The result then doesn't depend on the order of the triangle's corners.
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev_->SetRenderState(D3DRS_FOGENABLE, TRUE);
    dev_->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
    dev_->SetRenderState(D3DRS_FOGSTART, F(0.0f));
    dev_->SetRenderState(D3DRS_FOGEND, F(10.0f));
    dev_->SetRenderState(D3DRS_FOGDENSITY, F(0.1f));
    // The corners lie outside the target and the long edge passes through (1, 1), so this one
    // triangle covers the whole picture at the constant distance 5.
    const ColouredVertex tri[3] = {{-1, -1, 5, 0xFFFF0000}, {-1, 3, 5, 0xFFFF0000}, {3, -1, 5, 0xFFFF0000}};
    dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // The factors follow from distance 5. Linear fog gives (10 - 5) / (10 - 0) = 0.5, EXP gives
    // e^-(0.1 * 5) = 0.60653, and EXP2 gives e^-(0.5 * 0.5) = 0.77880.
    struct Case {
        DWORD vertexMode, tableMode;
        float factor; // share of the object colour
    } cases[] = {
        {D3DFOG_LINEAR, D3DFOG_NONE, 0.5f},
        {D3DFOG_NONE, D3DFOG_LINEAR, 0.5f},
        {D3DFOG_EXP, D3DFOG_NONE, 0.60653f},
        {D3DFOG_NONE, D3DFOG_EXP2, 0.77880f},
    };
    for (const Case& c : cases) {
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        // Both modes are set in each case, so that the one used before doesn't stay active beside
        // the new one.
        dev_->SetRenderState(D3DRS_FOGVERTEXMODE, c.vertexMode);
        dev_->SetRenderState(D3DRS_FOGTABLEMODE, c.tableMode);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(ColouredVertex)), D3D_OK);
        // The object is pure red and the fog pure blue, so each share can be read in its own
        // channel. For 0.60653 that is red 155 and blue 100.
        const D3DCOLOR red = static_cast<D3DCOLOR>(c.factor * 255.0f + 0.5f);
        const D3DCOLOR blue = static_cast<D3DCOLOR>((1.0f - c.factor) * 255.0f + 0.5f);
        EXPECT_TRUE(Near(ReadBack()[32 * kSize + 32], red << 16 | blue))
            << "vertex " << c.vertexMode << " table " << c.tableMode;
    }
}

TEST_F(GlDeviceTest, Modulate2XDoublesAndSaturates) {
    IDirect3DTexture9* tex = MakeTexture(1, 1, {0xFF4080A0});
    ASSERT_NE(tex, nullptr);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetTexture(0, tex);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    Quad(0, 0, 4, 4, 0xFFFFFFFF); // 2 x texture: 0x80, 0xFF (saturated), 0xFF (saturated)
    Quad(4, 0, 8, 4, 0xFF808080); // 2 x texture x 0.5: the texture itself
    const std::vector<D3DCOLOR> px = ReadBack();
    EXPECT_TRUE(Near(px[1 * kSize + 1], 0x80FFFF));
    // 0x80 is slightly more than half, so blue comes to about 160.6 rather than 160. The default
    // tolerance of Near takes up that difference.
    EXPECT_TRUE(Near(px[1 * kSize + 5], 0x4080A0));
    dev_->SetTexture(0, nullptr);
    tex->Release();
}

TEST_F(GlDeviceTest, ARenderTargetDrawnIntoIsSampledTheRightWayUp) {
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(
        dev_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
        D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(rt->GetSurfaceLevel(0, &level), D3D_OK);
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // In Direct3D 9 a new render target resets the viewport to its full size, so the clear and the
    // quad below work in the texture's own 16 x 16 pixels.
    ASSERT_EQ(dev_->SetRenderTarget(0, level), D3D_OK);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    // The two halves differ, so an image turned upside down shows. OpenGL stores rows from the
    // bottom, and both the readback and the later sampling have to allow for that.
    Quad(0, 0, 16, 8, 0xFFFF0000); // top half red
    // Readback of the target itself.
    const std::vector<D3DCOLOR> own = Read(level);
    // Guards the indexing below, since Read returns an empty vector on failure.
    ASSERT_EQ(own.size(), 256u);
    EXPECT_TRUE(Near(own[2 * 16 + 3], 0xFF0000, 0));
    EXPECT_TRUE(Near(own[12 * 16 + 3], 0x00FF00, 0));

    // The texture stops being the target before it is bound for sampling; it can't be drawn into
    // and read in the same draw.
    ASSERT_EQ(dev_->SetRenderTarget(0, back_), D3D_OK);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    dev_->SetTexture(0, rt);
    // The texture is drawn at its own size, moved by 8. Row 10 shows texture row 2 from the red
    // half, row 20 shows row 12 from the green half, and row 4 lies above the quad.
    Quad(8, 8, 24, 24, 0xFFFFFFFF);
    dev_->SetTexture(0, nullptr);
    const std::vector<D3DCOLOR> px = ReadBack();
    EXPECT_TRUE(Near(px[10 * kSize + 10], 0xFF0000, 0));
    EXPECT_TRUE(Near(px[20 * kSize + 10], 0x00FF00, 0));
    EXPECT_TRUE(Near(px[4 * kSize + 10], 0x000000, 0));
    level->Release();
    rt->Release();
}

// Matches D3DFVF_XYZ | D3DFVF_NORMAL. It carries no colour, so lighting uses the material's.
struct LitVertex {
    float x, y, z;
    float nx, ny, nz;
};

TEST_F(GlDeviceTest, ALitTriangleTakesTheMaterialUnderItsLightAndBackFacesAreCulled) {
    SetOrthoCamera(dev_);
    D3DMATERIAL9 mat{};
    // Diffuse is pure red and ambient pure blue, so the two parts of the lighting can be read from
    // separate channels.
    mat.Diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    mat.Ambient = {0.0f, 0.0f, 1.0f, 1.0f};
    dev_->SetMaterial(&mat);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Direction = {0.0f, 0.0f, 1.0f}; // shines away from the camera, onto the face
    dev_->SetLight(0, &light);
    dev_->LightEnable(0, TRUE);
    dev_->SetRenderState(D3DRS_LIGHTING, TRUE);
    // 0x40 is about a quarter of full intensity; times the material's blue it gives 0x40 in that
    // channel.
    dev_->SetRenderState(D3DRS_AMBIENT, 0xFF404040);
    dev_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    // Clockwise on screen (y up in clip space, down on screen): the front face.
    const LitVertex front[3] = {{-1, 1, 5, 0, 0, -1}, {1, 1, 5, 0, 0, -1}, {-1, -1, 5, 0, 0, -1}};
    // Counter-clockwise on screen, so the default culling drops it. It covers the upper right
    // half, and the pixel tested for it at (56, 20) lies outside the front triangle, so black
    // there can only mean that it was not drawn.
    const LitVertex back[3] = {{1, 1, 5, 0, 0, -1}, {-1, 1, 5, 0, 0, -1}, {1, -1, 5, 0, 0, -1}};
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, front, sizeof(LitVertex)), D3D_OK);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, back, sizeof(LitVertex)), D3D_OK);
    std::vector<D3DCOLOR> px = ReadBack();
    EXPECT_TRUE(Near(px[8 * kSize + 8], 0xFF0040));      // diffuse red + ambient 0.25 blue
    EXPECT_TRUE(Near(px[20 * kSize + 56], 0x000000, 0)); // culled back face

    // The light turned away leaves the ambient part only; a point light out of range adds nothing.
    light.Direction = {0.0f, 0.0f, -1.0f};
    // The device works from the values given to SetLight, so a changed structure has to be passed
    // again before it takes effect.
    dev_->SetLight(0, &light);
    D3DLIGHT9 point{};
    point.Type = D3DLIGHT_POINT;
    point.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    point.Position = {0.0f, 0.0f, 0.0f};
    // The triangle's corners are sqrt(1 + 1 + 25), about 5.2, from the light, beyond this range.
    // Raising it to 100 further down brings them inside.
    point.Range = 2.0f;
    // With the other two attenuation terms at 0, the light doesn't weaken with distance inside its
    // range, so only the angle counts in the last check.
    point.Attenuation0 = 1.0f;
    dev_->SetLight(1, &point);
    dev_->LightEnable(1, TRUE);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, front, sizeof(LitVertex));
    px = ReadBack();
    // The directional light now points the same way as the normal and adds nothing, so red is 0
    // and only the ambient blue remains.
    EXPECT_TRUE(Near(px[8 * kSize + 8], 0x000040));
    point.Range = 100.0f;
    dev_->SetLight(1, &point);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, front, sizeof(LitVertex));
    px = ReadBack();
    // Point light at the camera: every vertex sees it at cos = 5 / sqrt(27).
    EXPECT_TRUE(Near(px[8 * kSize + 8], 0xF50040, 3));
}

} // namespace

namespace {

// The device's cursor is the real pointer's image while shown, the system
// cursor again once hidden or when the device goes.
TEST_F(GlDeviceTest, TheHardwareCursorBecomesThePointer) {
    IDirect3DSurface9* image = nullptr;
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &image, nullptr),
              D3D_OK);
    ASSERT_EQ(dev_->ColorFill(image, nullptr, 0xFFFF0000), D3D_OK);
    // Setting the image and its hot spot doesn't show the cursor yet, as the next check confirms.
    ASSERT_EQ(dev_->SetCursorProperties(12, 0, image), D3D_OK);
    EXPECT_FALSE(Plat_DeviceCursorShown());
    dev_->ShowCursor(TRUE);
    EXPECT_TRUE(Plat_DeviceCursorShown());
    // Moving the cursor must not change whether it is shown.
    dev_->SetCursorPosition(5, 5, 0);
    EXPECT_TRUE(Plat_DeviceCursorShown());
    dev_->ShowCursor(FALSE);
    EXPECT_FALSE(Plat_DeviceCursorShown());
    // Shown again so that the device goes while its cursor is active; otherwise the last check
    // would hold without the device doing anything.
    dev_->ShowCursor(TRUE);
    image->Release();
    // The device is taken down here rather than in TearDown, so that the cursor can be checked
    // after it is gone. The order is the same, and the pointers are set to null so that TearDown
    // doesn't release them a second time.
    back_->Release();
    back_ = nullptr;
    dev_->EndScene();
    EXPECT_EQ(dev_->Release(), 0u);
    dev_ = nullptr;
    EXPECT_FALSE(Plat_DeviceCursorShown());
}

} // namespace
