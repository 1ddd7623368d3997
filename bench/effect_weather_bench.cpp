// The weather and the screen distortions on the OpenGL device under Xvfb:
//   rain (type 3) at about 5,000 live streaks, stepped and drawn each frame,
//   beside the replay of its own recorded draw stream straight to OpenGL
//   (bench/EffectGlPeer.h), the framework's floor;
//   a twist each frame at 1920 x 1080, whose cost is the capture of the
//   picture into the effect render target, beside a plain OpenGL program
//   that clears and blits its framebuffer into a texture.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include "bench/BesidePeer.h"
#include "bench/EffectBench.h"
#include "bench/EffectReplayRun.h"
#include "bench/GlPeer.h"
#include "effect/framework/Effect.h"
#include "effect/framework/ScreenDistortion.h"
#include "effect/framework/Weather.h"
#include "engine/core/Random.h"

namespace {

constexpr float kStep = 1.0f / 60.0f;
constexpr D3DCOLOR kClear = 0xFF203040;

// ---- Rain ----------------------------------------------------------------------

constexpr UINT kRainWidth = 800, kRainHeight = 600;
constexpr int kRainFrames = 240;

void RainCamera() {
    EffectBench_SetCamera(D3DXVECTOR3(0, 20, -120), 600.0f, kRainWidth, kRainHeight);
}

// Streaks of about 1.7 s, one every 1/3000 s: some 5,000 live once the sky
// has filled, which two seconds of steps see to.
void RainStart() {
    Effect_ClearAll();
    MT_Seed(5489);
    Weather_SetParams(WEATHER_RAIN, 1.0f, 4.0f, 15.0f, nullptr);
    Weather_Start(1, 0, 1);
    for (int i = 0; i < 120; ++i)
        Effect_UpdateAll(kStep);
}

void BM_RainBesideItsStream(benchmark::State& state) {
    EffectBenchFolder folder("weather_bench");
    folder.PutSpots({"ball_02"});
    EffectBench_RunBesideReplay(
        state, "weather_bench", kRainWidth, kRainHeight, kClear, kRainFrames, RainCamera, RainStart,
        [](int, bool present) { EffectBench_Frame(kStep, kClear, present); },
        [&state](const DrawStream& stream, MinimalEffectGl&) {
            const CWeatherEffect* weather = CWeatherEffect::GetCurrent();
            state.counters["live_particles"] = weather ? static_cast<double>(weather->LiveCount()) : 0.0;
            EffectBench_CountRecordedDraws(state, stream);
            Weather_Stop();
            Weather_Params() = WeatherParams{};
        });
}
BENCHMARK(BM_RainBesideItsStream)->UseManualTime()->Iterations(kRainFrames)->Unit(benchmark::kMillisecond);

// ---- Twist ---------------------------------------------------------------------

constexpr UINT kWide = 1920, kHigh = 1080;

// The peer: a plain program that clears its framebuffer, blits it into a
// texture of the same size (the capture) and presents.
class BlitPeer {
  public:
    bool Open() {
        if (!gl.Open("twist blit peer", kWide, kHigh)) return false;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWide, kHigh, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, kWide, kHigh);
        return complete;
    }
    ~BlitPeer() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (texture) glDeleteTextures(1, &texture);
    }
    void Frame() {
        gl.MakeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glClearColor(0.125f, 0.19f, 0.25f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
        glBlitFramebuffer(0, 0, kWide, kHigh, 0, 0, kWide, kHigh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.Swap();
    }

  private:
    GlPeerWindow gl;
    GLuint texture = 0, fbo = 0;
};

// One frame of ours: cleared, the twist updated and drawn on layer 4 (the
// capture and the disc), presented.
void TwistFrame() {
    IDirect3DDevice9* device = D3DApp->Device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    device->BeginScene();
    Effect_BeginFrame();
    Effect_UpdateAll(kStep);
    Effect_DrawLayer(4);
    device->EndScene();
    Effect_EndFrame();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

void BM_TwistBesideAPlainBlit(benchmark::State& state) {
    if (!EffectBench_HaveDisplay()) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    HWND window = nullptr;
    if (!EffectBench_OpenGlDevice(&window, "twist_bench", kWide, kHigh)) {
        state.SkipWithError("no OpenGL device");
        EffectBench_CloseDevice(window);
        return;
    }
    EffectBench_SetCamera(D3DXVECTOR3(0, 20, -60), 600.0f, kWide, kHigh);
    Effect_ClearAll();
    // A twist that outlives the run, turning half way.
    CTwist* twist = Effect_LaunchTwist(1e6f, D3DXVECTOR3(0, 0, 0), 20.0f, 255, 1);
    BlitPeer peer;
    if (!twist || !peer.Open()) {
        state.SkipWithError("no twist or no OpenGL 3.3 for the peer");
        EffectBench_CloseDevice(window);
        return;
    }
    twist->elapsed = 0.5e6f;
    RunBesidePeer(
        state, 5, PeerClock::Wall, "ms", [] {}, TwistFrame, [&peer] { peer.Frame(); });
    EffectBench_CloseDevice(window);
}
BENCHMARK(BM_TwistBesideAPlainBlit)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
