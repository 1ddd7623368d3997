// A field of 200 subsets with a reflecting lake drawn each frame, under Xvfb:
// through CXModel::Draw on the OpenGL device (reflection image, then the main
// image, then present), beside the floor: the same draws (200 subsets into a
// clipped reflection target, 200 into the window, the lake sampling the
// reflection) issued straight to OpenGL by a minimal program of its own.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/Options.h"
#include "engine/graphics/D3DApplication.h"
#include "field/FieldEnv.h"
#include "field/XModel.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/FieldModelScene.h"
#include "tests/fixtures/GlWindow.h"
#include "bench/FieldFloor.h"

namespace {

constexpr UINT kWidth = 640, kHeight = 480;

bool HaveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

void BM_FieldThroughDevice(benchmark::State& state) {
    if (!HaveDisplay()) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    ArchiveFolders folders("xmodel_bench");
    PutFieldFiles(folders);
    HWND window = GlWindow_Create("xmodelbench", kWidth, kHeight);
    D3DPRESENT_PARAMETERS pp = GlWindow_PresentParameters(window, kWidth, kHeight);
    if (!window || !D3D_CreateApplication() ||
        FAILED(D3DApp->SetDevice(window, &pp, 0, D3DDEVTYPE_HAL, 0x44))) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    CXModel* model = new CXModel();
    if (!model->Load((folders.Prog() + "mesh/map/field.x").c_str(), nullptr, nullptr)) {
        state.SkipWithError("the field did not load");
        return;
    }
    ReflectLevel = 1;
    FieldEnv env;
    env.Lighting = 0;
    env.Camera.Set(D3DXVECTOR3(0, 0, 5), 0, 0.35f, 45);
    env.Perspective[1] = static_cast<float>(kWidth) / kHeight;
    env.Apply();
    D3DApp->Device->SetRenderState(D3DRS_LIGHTING, FALSE);
    for (auto _ : state) {
        D3DApp->Device->BeginScene();
        model->Draw(nullptr, &env, nullptr);
        D3DApp->Device->EndScene();
        D3DApp->Present(nullptr, nullptr, nullptr, nullptr);
    }
    state.counters["subsets"] = static_cast<double>(kSide * kSide + 4);
    model->Release();
    ReflectLevel = 0;
    D3D_DestroyAll();
    DestroyWindow(window);
}
BENCHMARK(BM_FieldThroughDevice)->Unit(benchmark::kMillisecond);

void BM_FieldStraightToOpenGL(benchmark::State& state) {
    if (!HaveDisplay()) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    RawField field;
    if (!field.Open(kWidth, kHeight)) {
        state.SkipWithError("no OpenGL 3.3 context");
        return;
    }
    D3DXMATRIX main, mirror;
    FieldMatrices(kWidth, kHeight, &main, &mirror);
    for (auto _ : state) {
        field.Draw(main, mirror);
        field.Swap();
    }
    glFinish();
    state.counters["subsets"] = static_cast<double>(field.firstIndex.size());
}
BENCHMARK(BM_FieldStraightToOpenGL)->Unit(benchmark::kMillisecond);

} // namespace
