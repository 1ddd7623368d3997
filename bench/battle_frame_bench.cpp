// One battle frame under Xvfb on the OpenGL device: the field of 200 subsets
// with its reflecting lake, 30 sprite units standing on it, the four field
// passes and the 2D pass, beside the floor: the same field model drawn alone
// in the same run, as the field-drawing benchmark draws it. Once by the wall
// clock (the GL driver's work counts) and once by this thread's processor
// time (the frame's own CPU cost).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "battle/core/BattleDraw.h"
#include "battle/core/BattleSystem.h"
#include "bench/BesidePeer.h"
#include "bench/FieldFloor.h"
#include "engine/app/App.h"
#include "engine/core/Options.h"
#include "engine/graphics/D3DApplication.h"
#include "field/FieldEnv.h"
#include "field/XModel.h"
#include "sprite/Billboard.h"
#include "sprite/BillboardCore.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/FieldModelScene.h"
#include "tests/fixtures/GlWindow.h"
#include "tests/fixtures/KgaWriter.h"

namespace {

constexpr UINT kWidth = 640, kHeight = 480;
constexpr int kUnits = 30;

// An empty DISPLAY counts as none, the same as an unset one.
bool HaveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// A unit's figure: 32 x 64 pixels standing on its origin.
void PutUnitFiles(ArchiveFolders& folders) {
    folders.Put("sprite/unit.png", WritePngSolid(32, 64, 0xFFC08040));
    Fixture::KgaWriter unit("KGX4");
    unit.images = {{"unit.png", 0}};
    unit.pages = 1;
    // The last two values shift the 32 x 64 piece by -16 and -64, so it spans -16 to 16 across and
    // -64 to 0 down, with the origin at the middle of its bottom edge.
    unit.pieces = {{0, 0, 0, 0, 32, 64, -16, -64}};
    unit.animes = {{"stand", "S500 P0"}};
    const std::vector<BYTE> bytes = unit.Build();
    folders.Put("sprite/unit.kgx", bytes);
}

// A panel of the interface drawn in the 2D pass.
class Panel : public BTLLISTENER {
  public:
    // Every channel but the interface one is switched off before the panel attaches to the
    // battle's dispatcher.
    explicit Panel(BATTLESYSTEM* battle) : BTLLISTENER(battle) {
        for (int c = 0; c < BTLCH_COUNT; ++c)
            EnableChannel(c, c == BTLCH_INTERFACE);
        Attach(&battle->dispatcher);
    }
    bool OnChannel10() override {
        // The layout must follow the vertex format set below: four floats of already transformed
        // position, then the colour, with sizeof(V) as the stride.
        struct V {
            float x, y, z, rhw;
            D3DCOLOR color;
        };
        const D3DCOLOR c = 0xC0203040;
        // A strip needs the corners in zigzag order: top left, top right, bottom left, bottom
        // right. Two triangles then cover the 192 x 52 pixel panel.
        const V v[4] = {{8, 8, 0, 1, c}, {200, 8, 0, 1, c}, {8, 60, 0, 1, c}, {200, 60, 0, 1, c}};
        D3DApp->Device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        D3DApp->Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
        return true;
    }
};

struct Scene {
    std::unique_ptr<ArchiveFolders> folders;
    HWND window = nullptr;
    std::unique_ptr<BATTLESYSTEM> battle;
    CXModel* model = nullptr; // the battle's
    std::unique_ptr<Panel> panel;

    // Each step relies on the earlier ones: files before loading, the device before the model, the
    // battle before its panel. On failure it reports the error to state and returns false, leaving
    // the destructor to take down whatever was already built.
    bool Open(benchmark::State& state) {
        folders = std::make_unique<ArchiveFolders>("battle_frame_bench");
        PutFieldFiles(*folders);
        PutUnitFiles(*folders);
        window = GlWindow_Create("battleframebench", kWidth, kHeight);
        D3DPRESENT_PARAMETERS pp = GlWindow_PresentParameters(window, kWidth, kHeight);
        if (!window || !D3D_CreateApplication() ||
            FAILED(D3DApp->SetDevice(window, &pp, 0, D3DDEVTYPE_HAL, 0x44))) {
            state.SkipWithError("no OpenGL device");
            return false;
        }
        ScreenWidth = static_cast<int>(kWidth);
        ScreenHeight = static_cast<int>(kHeight);
        model = new CXModel();
        if (!model->Load((folders->Prog() + "mesh/map/field.x").c_str(), nullptr, nullptr)) {
            state.SkipWithError("the field did not load");
            // No battle exists yet to take the model over, so it is released here.
            model->Release();
            return false;
        }
        ReflectLevel = 1;
        battle = std::make_unique<BATTLESYSTEM>();
        battle->fieldModel = model;
        model->SetDrawCallback(Battle_FieldDrawCallback, battle.get());
        FieldEnv& env = battle->fieldEnv;
        env.Lighting = 0;
        env.Camera.Set(D3DXVECTOR3(0, 0, 5), 0, 0.35f, 45);
        // The cast makes this a float division, 640 / 480 = 1.333; whole numbers would give 1.
        env.Perspective[1] = static_cast<float>(kWidth) / kHeight;
        panel = std::make_unique<Panel>(battle.get());
        BillboardCore::Instance().Clear();
        for (int i = 0; i < kUnits; ++i) {
            Billboard* b = Billboard_Load(new Billboard, "unit", BILLBOARD_DEFAULT_FLAGS | BILLBOARD_UPRIGHT);
            if (!b || b->SetAnime("stand", -1, 0) != 1) {
                state.SkipWithError("the unit sprite did not load");
                return false;
            }
            b->SetScale(2);
            // The units stand in three rows of ten, x from -25 to 20 and z at 8, 14 and 20. Unit
            // 23 stands at x = -25 + 3 * 5 = -10, z = 8 + 2 * 6 = 20.
            b->SetWorldPosition(D3DXVECTOR3(-25.0f + (i % 10) * 5.0f, 0, 8.0f + (i / 10) * 6.0f));
        }
        return true;
    }
    // The order matters: the panel is attached to the battle's dispatcher and goes first, and the
    // window goes last because the device draws into it. This also runs after a failed Open, when
    // the panel, battle or window may still be null.
    ~Scene() {
        panel.reset();
        battle.reset();
        BillboardCore::Instance().Clear();
        ReflectLevel = 0;
        D3D_DestroyAll();
        if (window) DestroyWindow(window);
    }

    // Present is part of the measured work here as well as in FieldAlone, so its cost falls on
    // both sides.
    void BattleFrame() {
        FRAMEMESSAGE message;
        message.drawEnabled = true;
        D3DApp->Device->BeginScene();
        battle->Draw(&message, nullptr);
        D3DApp->Device->EndScene();
        D3DApp->Present(nullptr, nullptr, nullptr, nullptr);
    }
    void FieldAlone() {
        battle->fieldEnv.Apply();
        // Without the callback the model draws with no battle work hooked in. It is put back at
        // the end, since the next BattleFrame draws the same model and needs it.
        model->SetDrawCallback(nullptr, nullptr);
        D3DApp->Device->BeginScene();
        D3DApp->Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        model->Draw(nullptr, &battle->fieldEnv, nullptr);
        D3DApp->Device->EndScene();
        D3DApp->Present(nullptr, nullptr, nullptr, nullptr);
        model->SetDrawCallback(Battle_FieldDrawCallback, battle.get());
    }
};

// The display is checked before any window or device is made. The scene lives on the stack, so
// each benchmark builds its own and every return after that point tears it down.
void Run(benchmark::State& state, PeerClock clock) {
    if (!HaveDisplay()) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    Scene scene;
    if (!scene.Open(state)) return;
    // The two sides share one scene and differ only in what they draw; clock decides whether wall
    // time or this thread's processor time is compared.
    RunBesidePeer(
        state, 10, clock, "ms", [] {}, [&] { scene.BattleFrame(); }, [&] { scene.FieldAlone(); });
    state.counters["units"] = kUnits;
}

void BM_BattleFrameBesideFieldAlone(benchmark::State& state) {
    Run(state, PeerClock::Wall);
}
BENCHMARK(BM_BattleFrameBesideFieldAlone)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_BattleFrameCpuBesideFieldAlone(benchmark::State& state) {
    Run(state, PeerClock::Thread);
}
BENCHMARK(BM_BattleFrameCpuBesideFieldAlone)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
