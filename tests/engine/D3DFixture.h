// A D3DApplication on the recording null device, in a throw-away program
// folder whose log lines are captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DPlane.h"
#include "engine/graphics/D3DTexture.h"
#include "platform/d3d9/null_device.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/ImageWriter.h"

// Gives each test a live device on the recording null backend, with a scene already open, and
// helpers that put images on disk and read pixels back as ARGB. Set-up and tear-down mirror each
// other: the program folder is made before the device and removed after it, and the scene stays
// open between them. A derived fixture that overrides either must call the base version, first on
// the way in and last on the way out. The pixel readers all end in PixelOf, which needs a lockable
// surface; ReadBack gets one by copying first.
class D3DFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        folders = std::make_unique<ArchiveFolders>(
            std::string("d3d_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The backend is chosen before the application and device are created.
        Plat_UseNullDevice(true);
        Plat_D3DEnableAllFormats();
        D3D_SetTextureDivisor(1);
        ASSERT_TRUE(D3D_CreateApplication());
        ASSERT_TRUE(SUCCEEDED(D3DApp->SetDevice(nullptr, &Params(), 0, D3DDEVTYPE_HAL, 0x44)));
        ASSERT_EQ(D3DApp->Device->BeginScene(), D3D_OK);
        // Drops what set-up logged, so a test that searches the captured text finds only its own
        // lines.
        folders->ClearLog();
    }
    void TearDown() override {
        // Tear-down also runs when an assertion in SetUp failed, so the application or the device
        // may not exist here.
        if (D3DApp && D3DApp->Device) D3DApp->Device->EndScene();
        D3D_DestroyAll();
        // Formats and divisor outlive the device, so they are put back for the next test.
        Plat_D3DEnableAllFormats();
        D3D_SetTextureDivisor(1);
        folders.reset();
    }

    static D3DPRESENT_PARAMETERS& Params() {
        static D3DPRESENT_PARAMETERS pp;
        // Every call refills the one shared object, so a change made through an earlier reference
        // is lost at the next call.
        pp = D3DPRESENT_PARAMETERS{};
        pp.BackBufferWidth = 800;
        pp.BackBufferHeight = 600;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        return pp;
    }

    Plat_NullDevice* Null() const { return Plat_NullDevice::From(D3DApp->Device); }

    // Writes a PNG of w x h pixels, each 0xAARRGGBB `color`, under the program folder.
    void PutPng(const std::string& name, UINT w, UINT h, D3DCOLOR color) const {
        std::vector<std::uint8_t> rgba;
        for (UINT i = 0; i < w * h; ++i) {
            // Reorders ARGB into R, G, B, A bytes; the casts keep the low eight bits, so
            // 0x80FF4020 becomes FF 40 20 80.
            rgba.push_back(static_cast<std::uint8_t>(color >> 16));
            rgba.push_back(static_cast<std::uint8_t>(color >> 8));
            rgba.push_back(static_cast<std::uint8_t>(color));
            rgba.push_back(static_cast<std::uint8_t>(color >> 24));
        }
        const std::vector<std::uint8_t> png = WritePngRgba(w, h, rgba);
        folders->Put(name, png);
    }
    std::string Path(const std::string& name) const { return folders->Prog() + name; }

    // Pixel (x, y) of level 0 of a texture, as ARGB.
    static D3DCOLOR TexelOf(IDirect3DTexture9* texture, UINT x, UINT y) {
        IDirect3DSurface9* surface = nullptr;
        texture->GetSurfaceLevel(0, &surface);
        const D3DCOLOR c = PixelOf(surface, x, y);
        // GetSurfaceLevel added a reference, which must be given back or the texture would outlive
        // its own release.
        surface->Release();
        return c;
    }
    static D3DCOLOR PixelOf(IDirect3DSurface9* surface, UINT x, UINT y);
    // Any surface's pixel, through a system-memory copy.
    static D3DCOLOR ReadBack(IDirect3DSurface9* surface, UINT x, UINT y) {
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        if (FAILED(D3DApp->Device->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8,
                                                               D3DPOOL_SYSTEMMEM, &copy, nullptr)))
            return 0xDEADBEEF;
        // Stays the result if the copy fails; a real pixel of this value would look the same.
        D3DCOLOR c = 0xDEADBEEF;
        if (SUCCEEDED(D3DXLoadSurfaceFromSurface(copy, nullptr, nullptr, surface, nullptr, nullptr, 1, 0)))
            c = PixelOf(copy, x, y);
        copy->Release();
        return c;
    }
    static D3DCOLOR ReadBack(IDirect3DTexture9* texture, UINT x, UINT y) {
        IDirect3DSurface9* surface = nullptr;
        texture->GetSurfaceLevel(0, &surface);
        const D3DCOLOR c = ReadBack(surface, x, y);
        surface->Release();
        return c;
    }

    std::unique_ptr<ArchiveFolders> folders;
};

#include "platform/d3d9/formats.h"

inline D3DCOLOR D3DFixture::PixelOf(IDirect3DSurface9* surface, UINT x, UINT y) {
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    D3DLOCKED_RECT locked{};
    // Locks just the one pixel, so pBits points straight at it and no pitch arithmetic is needed:
    // (3, 2) gives the rectangle 3, 2, 4, 3.
    const RECT r{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + 1),
                 static_cast<LONG>(y + 1)};
    if (FAILED(surface->LockRect(&locked, &r, D3DLOCK_READONLY))) return 0xDEADBEEF;
    D3DCOLOR c = 0;
    Plat_D3DDecodeColor(desc.Format, static_cast<const BYTE*>(locked.pBits), &c);
    surface->UnlockRect();
    return c;
}
