// What the effect benchmarks share: a program folder of effect pictures, the
// devices they run on (the recording null device, or our OpenGL device in a
// window of its own), and one battle frame of effects: the update, then
// layers 0 to 3 under the states of the battle's field passes.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "effect/framework/Effect.h"
#include "engine/app/App.h"
#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/RenderStateGuards.h"
#include "platform/d3d9/direct3d.h"
#include "platform/win32/backend.h"
#include "platform/win32/folders.h"
#include "platform/win32/window.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/GlWindow.h"
#include "tests/fixtures/ImageWriter.h"

// A program folder of its own, removed again, whose effect folder holds the
// given pictures (0xAARRGGBB texels, top row first); logging off.
class EffectBenchFolder {
  public:
    explicit EffectBenchFolder(const char* label) {
        root = std::filesystem::temp_directory_path() /
               ("quorin_" + std::string(label) + "_" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "bmp/effect");
        Plat_OverrideFolders(root.string() + "/", root.string() + "/data/", root.string() + "/config/");
        LogEnabled = 0;
    }
    ~EffectBenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    EffectBenchFolder(const EffectBenchFolder&) = delete;
    EffectBenchFolder& operator=(const EffectBenchFolder&) = delete;

    void PutPicture(const std::string& name, const std::vector<D3DCOLOR>& texels, UINT w, UINT h) const {
        std::vector<std::uint8_t> rgba;
        for (D3DCOLOR c : texels)
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                     static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 24)});
        const std::vector<std::uint8_t> png = WritePngRgba(w, h, rgba);
        std::ofstream((root / "bmp/effect" / (name + ".png")).string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }

    // A soft round 16 x 16 spot under each name, each tinted a little
    // differently from the one before.
    void PutSpots(std::initializer_list<const char*> names) const {
        D3DCOLOR tint = 0xFFFFFF;
        for (const char* name : names) {
            std::vector<D3DCOLOR> texels;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    const float dx = (static_cast<float>(x) - 7.5f) / 8,
                                dy = (static_cast<float>(y) - 7.5f) / 8;
                    const float a = std::max(0.0f, 1 - std::sqrt(dx * dx + dy * dy));
                    texels.push_back(static_cast<D3DCOLOR>(a * 255) << 24 | (tint & 0xFFFFFF));
                }
            PutPicture(name, texels, 16, 16);
            tint = (tint * 7 + 0x30507) & 0xFFFFFF;
        }
    }

    // Any file of the program folder (meshes, their texts).
    void PutFile(const std::string& relative, std::string_view bytes) const {
        ArchiveFolders::PutAt(root / relative, bytes);
    }
    void PutFile(const std::string& relative, const std::vector<std::uint8_t>& bytes) const {
        PutFile(relative, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }

  private:
    std::filesystem::path root;
};

// Looking from the eye at the origin, a 60-degree field of view.
inline void EffectBench_SetCamera(const D3DXVECTOR3& eye, float farPlane, UINT width, UINT height) {
    const D3DXVECTOR3 at(0, 0, 0), up(0, 1, 0);
    D3D_SetCamera(&eye, &at, &up);
    D3D_SetProjection(D3DX_PI / 3, static_cast<float>(width) / static_cast<float>(height), 1.0f, farPlane);
    ScreenWidth = static_cast<int>(width);
    ScreenHeight = static_cast<int>(height);
}

inline bool EffectBench_HaveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// The recording null device with a depth buffer, as the game's has; false
// (the benchmark told why) without it.
inline bool EffectBench_OpenNullDevice(benchmark::State& state, UINT width, UINT height) {
    Plat_UseNullDevice(true);
    D3DPRESENT_PARAMETERS pp = GlWindow_PresentParameters(nullptr, width, height);
    if (!D3D_CreateApplication() || FAILED(D3DApp->SetDevice(nullptr, &pp, 0, D3DDEVTYPE_HAL, 0x44))) {
        state.SkipWithError("no null device");
        return false;
    }
    return true;
}

// Our device in a window of its own; false when there is none.
inline bool EffectBench_OpenGlDevice(HWND* window, const char* name, UINT width, UINT height) {
    Plat_UseNullDevice(false);
    *window = GlWindow_Create(name, width, height);
    if (!*window || !D3D_CreateApplication()) return false;
    D3DPRESENT_PARAMETERS pp = GlWindow_PresentParameters(*window, width, height);
    return SUCCEEDED(D3DApp->SetDevice(*window, &pp, 0, D3DDEVTYPE_HAL, 0x44));
}

// Every effect cleared, the device and the window (when there is one) gone.
inline void EffectBench_CloseDevice(HWND window) {
    Effect_ClearAll();
    D3D_DestroyAll();
    if (window) DestroyWindow(window);
}

// One frame: cleared, the effects updated by `step` and layers 0 to 3 drawn
// under the battle's pass states; presented when asked.
inline void EffectBench_Frame(float step, D3DCOLOR clear, bool present) {
    static const RenderStateValue passZero[] = {{D3DRS_ALPHAREF, 96},
                                                {D3DRS_ALPHATESTENABLE, TRUE},
                                                {D3DRS_ALPHABLENDENABLE, TRUE},
                                                {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                                                {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}};
    static const RenderStateValue passOne[] = {{D3DRS_ALPHAREF, 32},
                                               {D3DRS_ALPHATESTENABLE, TRUE},
                                               {D3DRS_ALPHABLENDENABLE, TRUE},
                                               {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                                               {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}};
    static const RenderStateValue passTwo[] = {
        {D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_ONE}};
    static const RenderStateValue passThree[] = {{D3DRS_ALPHABLENDENABLE, TRUE},
                                                 {D3DRS_SRCBLEND, D3DBLEND_ZERO},
                                                 {D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR}};
    static const RenderStateValue* const passes[4] = {passZero, passOne, passTwo, passThree};
    static const int counts[4] = {5, 5, 3, 3};
    IDirect3DDevice9* device = D3DApp->Device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
    device->BeginScene();
    Effect_BeginFrame();
    Effect_UpdateAll(step);
    for (int layer = 0; layer < 4; ++layer) {
        const RenderStateSetter pass(passes[layer], counts[layer]);
        Effect_DrawLayer(layer);
    }
    device->EndScene();
    Effect_EndFrame();
    if (present) device->Present(nullptr, nullptr, nullptr, nullptr);
}
