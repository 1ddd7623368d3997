// The weather's script procedures (100 stop, 101 start, 102 parameters, 103
// extents) called through the system procedure table with arbitrary
// arguments: any count, each an integer, a float (NaN, infinities, huge
// values) or a text of any bytes, in any order and mixed with frames of the
// effect loop that step and draw the weather on the recording null device,
// over a board with holes taken from the input or over none. Everything is
// stopped and cleared after each input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effect/framework/Effect.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/Weather.h"
#include "engine/app/App.h"
#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "field/BoardMesh.h"
#include "script/ScriptBuiltins.h"
#include "script/ScriptSeams.h"
#include "script/ScriptValue.h"
#include "tests/fixtures/FieldBoard.h"
#include "platform/d3d9/null_device.h"
#include "fuzz/EffectFuzzScene.h"
#include "fuzz/FuzzInput.h"

namespace {

bool Prepare() {
    if (!FuzzEffect_PrepareScene()) return false;
    ScriptWeather = {Weather_Stop, Weather_Start, Weather_SetParams, Weather_SetExtents};
    return true;
}

void Frame(float dt) {
    Effect_BeginFrame();
    Effect_UpdateAll(dt);
    for (int32_t layer : {4, 0, 1, 2, 3, 5})
        Effect_DrawLayer(layer);
    Effect_EndFrame();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Prepare();
    if (!ready) __builtin_trap();
    FuzzInput in(data, size);

    std::unique_ptr<CBoardMesh> board;
    const uint8_t ground = in.Take<uint8_t>();
    if (ground & 1) {
        const uint64_t holes = in.Take<uint64_t>();
        FieldGridSpec spec;
        spec.columns = 8;
        spec.rows = 8;
        spec.height = [](float x, float z) { return 0.1f * x - 0.05f * z; };
        spec.hole = [holes](int column, int row) { return (holes >> (row * 8 + column) & 1) != 0; };
        board = FieldMakeBoard(spec);
    }

    constexpr float Steps[] = {0.0f, 1.0f / 60, 1.0f / 15, 0.1f, 0.5f};
    IDirect3DDevice9* device = D3DApp->Device;
    device->BeginScene();
    for (int op = 0; op < 48 && !in.Empty(); ++op) {
        const uint8_t code = in.Take<uint8_t>() % 5;
        const uint8_t count = in.Take<uint8_t>();
        if (code == 4) {
            // Frames of a step the battle could take.
            for (int n = count % 8; n >= 0; --n)
                Frame(Steps[(count >> 3) % 5]);
            continue;
        }
        std::vector<ScriptValue> args{ScriptValue::Literal(100 + code)};
        for (int n = count % 7; n > 0; --n)
            args.push_back(FuzzScriptArgument(in, in.Take<uint8_t>(), 300));
        CallSystem(ScriptArgList(args), 1.0f / 60);
    }
    device->EndScene();

    Weather_Stop();
    Weather_Params() = WeatherParams{};
    Effect_ClearAll();
    board.reset();
    // The device's record of the draws would grow from input to input.
    if (Plat_NullDevice* null = Plat_NullDevice::From(device)) null->ClearRecords();
    return 0;
}
