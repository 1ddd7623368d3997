// One effect benchmark run beside its floor: the frames recorded on the null
// device, then our frames on the OpenGL device timed beside the replay of
// that recording straight to OpenGL (bench/EffectGlPeer.h). The caller gives
// the camera, the effects' start and one frame; `beforeFrame` (untimed) what
// happens between frames, as a battle's start does; `after` reads what it
// wants before the device closes.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <functional>

#include "bench/BesidePeer.h"
#include "bench/EffectBench.h"
#include "bench/EffectGlPeer.h"

inline void
EffectBench_RunBesideReplay(benchmark::State& state, const char* label, UINT width, UINT height,
                            D3DCOLOR clear, int recordedFrames, const std::function<void()>& setCamera,
                            const std::function<void()>& populate,
                            const std::function<void(int frame, bool present)>& frame,
                            const std::function<void(const DrawStream&, MinimalEffectGl&)>& after = nullptr,
                            const std::function<void(int frame)>& beforeFrame = nullptr) {
    if (!EffectBench_HaveDisplay()) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    if (!EffectBench_OpenNullDevice(state, width, height)) return;
    setCamera();
    populate();
    const DrawStream stream = DrawStream_Record(recordedFrames, [&](int f) {
        if (beforeFrame) beforeFrame(f);
        frame(f, false);
    });
    EffectBench_CloseDevice(nullptr);

    HWND window = nullptr;
    if (!EffectBench_OpenGlDevice(&window, label, width, height)) {
        state.SkipWithError("no OpenGL device");
        EffectBench_CloseDevice(window);
        return;
    }
    setCamera();
    populate();
    MinimalEffectGl gl;
    DrawStreamReplay replay;
    if (!gl.Open(width, height) || !replay.Open(&gl, &stream)) {
        state.SkipWithError("no OpenGL 3.3 for the replay");
        EffectBench_CloseDevice(window);
        return;
    }
    int ours = 0;
    std::size_t theirs = 0;
    RunBesidePeer(
        state, 5, PeerClock::Wall, "ms",
        [&] {
            if (beforeFrame) beforeFrame(ours);
        },
        [&] { frame(ours++, true); }, [&] { replay.Frame(theirs++, clear); });
    if (after) after(stream, gl);
    EffectBench_CloseDevice(window);
}

// The recorded stream's draws per frame as the run's counter; the effects are
// cleared before the device closes.
inline void EffectBench_CountRecordedDraws(benchmark::State& state, const DrawStream& stream) {
    std::size_t draws = 0;
    for (const auto& f : stream.frames)
        draws += f.size();
    state.counters["recorded_draws_per_frame"] =
        stream.frames.empty() ? 0.0 : static_cast<double>(draws) / static_cast<double>(stream.frames.size());
    Effect_ClearAll();
}
