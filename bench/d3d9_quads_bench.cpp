// Frames of the OpenGL device under Xvfb: 10,000 textured screen quads drawn
// one DrawPrimitiveUP each, the same with redundant state sets before every
// quad, and a frame that only clears and presents.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/direct3d.h"
#include "platform/win32/backend.h"
#include "platform/win32/folders.h"
#include "platform/win32/window.h"
#include "tests/fixtures/GlWindow.h"

namespace {

constexpr UINT kWidth = 800;
constexpr UINT kHeight = 600;
constexpr int kQuads = 10000;

struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u, v;
};

struct Device {
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    IDirect3DTexture9* texture = nullptr;
    std::vector<ScreenVertex> quads; // 4 per quad

    bool Open() {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) return false;
        const auto root =
            std::filesystem::temp_directory_path() / ("quorin_d3d9_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(root);
        Plat_OverrideFolders(root.string() + "/", root.string() + "/data/", root.string() + "/config/");
        window = GlWindow_Create("d3d9bench", kWidth, kHeight);
        d3d = window ? Plat_CreateGLDirect3D() : nullptr;
        if (!d3d) return false;
        D3DPRESENT_PARAMETERS pp = GlWindow_PresentParameters(window, kWidth, kHeight);
        if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev) !=
            D3D_OK)
            return false;
        if (dev->CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr) != D3D_OK)
            return false;
        D3DLOCKED_RECT lr{};
        texture->LockRect(0, &lr, nullptr, 0);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                reinterpret_cast<D3DCOLOR*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch)[x] =
                    0x80000000u | static_cast<D3DCOLOR>(x * 8) << 16 | static_cast<D3DCOLOR>(y * 8) << 8;
        texture->UnlockRect(0);
        for (int i = 0; i < kQuads; ++i) {
            const float x = static_cast<float>((i * 37) % (kWidth - 32)) - 0.5f;
            const float y = static_cast<float>((i * 53) % (kHeight - 32)) - 0.5f;
            const D3DCOLOR c = 0xFF000000u | static_cast<D3DCOLOR>(i * 2654435761u) >> 8;
            quads.push_back({x, y, 0.5f, 1.0f, c, 0, 0});
            quads.push_back({x + 32, y, 0.5f, 1.0f, c, 1, 0});
            quads.push_back({x, y + 32, 0.5f, 1.0f, c, 0, 1});
            quads.push_back({x + 32, y + 32, 0.5f, 1.0f, c, 1, 1});
        }
        return true;
    }

    void SpriteState() {
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetTexture(0, texture);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    }

    void Frame(bool redundant) {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF202040, 1.0f, 0);
        dev->BeginScene();
        SpriteState();
        for (int i = 0; i < kQuads; ++i) {
            if (redundant) SpriteState();
            dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &quads[static_cast<size_t>(i) * 4],
                                 sizeof(ScreenVertex));
        }
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    }
};

Device& Shared() {
    static Device device;
    static bool opened = device.Open();
    if (!opened) device.dev = nullptr;
    return device;
}

void BM_TexturedScreenQuads(benchmark::State& state) {
    Device& d = Shared();
    if (!d.dev) {
        state.SkipWithError("no display or no OpenGL 3.3 device");
        return;
    }
    for (auto _ : state)
        d.Frame(false);
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_TexturedScreenQuads)->Unit(benchmark::kMillisecond);

void BM_TexturedScreenQuadsWithRedundantStateSets(benchmark::State& state) {
    Device& d = Shared();
    if (!d.dev) {
        state.SkipWithError("no display or no OpenGL 3.3 device");
        return;
    }
    for (auto _ : state)
        d.Frame(true);
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_TexturedScreenQuadsWithRedundantStateSets)->Unit(benchmark::kMillisecond);

void BM_ClearAndPresentOnly(benchmark::State& state) {
    Device& d = Shared();
    if (!d.dev) {
        state.SkipWithError("no display or no OpenGL 3.3 device");
        return;
    }
    for (auto _ : state) {
        d.dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF202040, 1.0f, 0);
        d.dev->BeginScene();
        d.dev->EndScene();
        d.dev->Present(nullptr, nullptr, nullptr, nullptr);
    }
}
BENCHMARK(BM_ClearAndPresentOnly)->Unit(benchmark::kMillisecond);

} // namespace
