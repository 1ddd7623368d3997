// One frame of a crowded battle's sprites on the recording device: 500
// billboards advanced, rendered (their draw items gathered, built and sorted)
// and drawn in one pass. Half are 3D figures of two pieces, some upright,
// some split at their feet, some glowing; half are 2D sprites. No peer: it
// reports the time per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "platform/d3d9/null_device.h"
#include "sprite/Billboard.h"
#include "sprite/BillboardCore.h"
#include "bench/CrowdFigure.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/NullDevice.h"

namespace {

// Crowd's constructor makes the device, the camera and the sprites outside the timed loop, and its
// destructor takes them down again. The loop then repeats one frame: update, gather, draw, and
// read and clear the device's record of draws. Sprite kinds and flags follow from the index alone,
// so each run has the same mix.
constexpr int kBillboards = 500;

struct Crowd {
    std::unique_ptr<ArchiveFolders> folders;
    Plat_NullDevice* device = nullptr;
    bool ok = false;

    // An early return leaves ok false, but the object is still constructed, so the destructor
    // cleans up whatever was made.
    Crowd() {
        folders = std::make_unique<ArchiveFolders>("billboard_bench");
        LogEnabled = 0;
        PutCrowdFigure(*folders);
        if (!Fixture_CreateNullDevice(800, 600)) return;
        device = Plat_NullDevice::From(D3DApp->Device);
        const D3DXVECTOR3 eye(0, 12, -30), at(0, 0, 0), up(0, 1, 0);
        D3D_SetCamera(&eye, &at, &up);
        D3D_SetProjection(D3DX_PI / 4, 800.0f / 600.0f, 1, 200);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        D3DApp->SetTransform(D3DTS_WORLD, &identity);
        for (int i = 0; i < kBillboards; ++i) {
            const bool is3D = i % 2 == 0;
            int32_t flags = BILLBOARD_DEFAULT_FLAGS;
            // Even indices divisible by 3 are the multiples of 6, which makes 84 upright figures.
            // The 42 split ones, at multiples of 12, are all upright too, and the 50 glowing ones
            // are all 3D.
            if (is3D && i % 3 == 0) flags |= BILLBOARD_UPRIGHT;
            if (is3D && i % 12 == 0) flags |= BILLBOARD_GROUND_SPLIT;
            if (i % 10 == 0) flags |= BILLBOARD_GLOW;
            Billboard* b = Billboard_Load(new Billboard, is3D ? "figure.kgx" : "figure.kga", flags);
            // The last argument runs from 0 to 0.30 in steps of 0.05, so neighbours are not all at
            // the same point of the walk.
            if (!b || !b->SetAnime("walk", -1, (i % 7) * 0.05)) return;
            if (is3D)
                b->SetWorldPosition(
                    D3DXVECTOR3(static_cast<float>(i % 25) - 12, 0, static_cast<float>(i / 25)));
            else
                b->SetRenderPosition(D3DXVECTOR3(static_cast<float>(i % 40) * 20,
                                                 static_cast<float>(i / 40) * 40, (i % 13) / 13.0f));
        }
        ok = true;
    }
    ~Crowd() {
        // The sprites go while the device still exists; D3D_DestroyAll has to come last.
        BillboardCore::Instance().Clear();
        D3D_DestroyAll();
    }
};

void BM_BillboardFrame(benchmark::State& state) {
    Crowd crowd;
    if (!crowd.ok) {
        state.SkipWithError("the crowd could not be made");
        return;
    }
    BillboardCore& core = BillboardCore::Instance();
    IDirect3DDevice9* device = D3DApp->Device;
    std::size_t draws = 0;
    for (auto _ : state) {
        core.Update(1 / 60.0, 1, 0);
        device->BeginScene();
        core.Render(0);
        core.DrawLists(0xFF, 0);
        device->EndScene();
        draws = crowd.device->Draws().size();
        // Cleared on every frame, so the count above is that of one frame and the record does not
        // grow with the number of iterations.
        crowd.device->ClearRecords();
    }
    state.counters["draws"] = static_cast<double>(draws);
    state.counters["items"] = static_cast<double>(core.GetDrawLists().Items.size());
}
BENCHMARK(BM_BillboardFrame)->Unit(benchmark::kMillisecond);

} // namespace
