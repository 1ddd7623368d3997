// The weather and the screen distortions on the OpenGL device under Xvfb:
//   rain (type 3) at about 5,000 live streaks, stepped and drawn each frame,
//   beside the replay of its own recorded draw stream straight to OpenGL
//   (bench/EffectGlPeer.h), the framework's floor;
//   a twist each frame at 1920 x 1080: the capture of the picture into the
//   effect render target beside a plain OpenGL program's blit of its
//   framebuffer into a texture, each waited for; and the whole frame (clear,
//   capture, disc, present) beside the plain program's clear, blit and
//   swap.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include "bench/BesidePeer.h"
#include "bench/EffectBench.h"
#include "bench/EffectReplayRun.h"
#include "bench/GlPeer.h"
#include "effect/framework/D3DXInfo.h"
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

// The peer: a plain program that draws into a framebuffer of its own (as
// our device draws into its back buffer), blits it into a texture of the
// same size (the capture) and, for a whole frame, clears it first and blits
// it to the window and swaps.
class BlitPeer {
  public:
    bool Open() {
        if (!gl.Open("twist blit peer", kWide, kHigh)) return false;
        bool complete = true;
        for (int i = 0; i < 2; ++i) {
            glGenTextures(1, &texture[i]);
            glBindTexture(GL_TEXTURE_2D, texture[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWide, kHigh, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glGenFramebuffers(1, &fbo[i]);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo[i]);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture[i], 0);
            complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, kWide, kHigh);
        return complete;
    }
    ~BlitPeer() {
        glDeleteFramebuffers(2, fbo);
        glDeleteTextures(2, texture);
    }
    // The blit alone, waited for.
    void Capture() {
        gl.MakeCurrent();
        Blit(fbo[0], fbo[1]);
        glFinish();
    }
    void Frame() {
        gl.MakeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, fbo[0]);
        glClearColor(0.125f, 0.19f, 0.25f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        Blit(fbo[0], fbo[1]);
        Blit(fbo[0], 0);
        gl.Swap();
    }

  private:
    static void Blit(GLuint from, GLuint to) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
        glBlitFramebuffer(0, 0, kWide, kHigh, 0, 0, kWide, kHigh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }

    GlPeerWindow gl;
    GLuint texture[2] = {}, fbo[2] = {};
};

void StartFrame() {
    IDirect3DDevice9* device = D3DApp->Device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    device->BeginScene();
    Effect_BeginFrame();
    Effect_UpdateAll(kStep);
}

// Layer 4 drawn (the twist captures the picture if it was not yet, and lays
// its disc), presented.
void FinishFrame() {
    IDirect3DDevice9* device = D3DApp->Device;
    Effect_DrawLayer(4);
    device->EndScene();
    Effect_EndFrame();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}

// Our device at 1920 x 1080 with a twist that outlives the run, turning half
// way, and the plain program beside it; false (the benchmark told why)
// without them.
bool OpenTwist(benchmark::State& state, HWND* window, BlitPeer* peer) {
    if (!EffectBench_HaveDisplay()) {
        state.SkipWithError("no DISPLAY");
        return false;
    }
    if (!EffectBench_OpenGlDevice(window, "twist_bench", kWide, kHigh)) {
        state.SkipWithError("no OpenGL device");
        return false;
    }
    EffectBench_SetCamera(D3DXVECTOR3(0, 20, -60), 600.0f, kWide, kHigh);
    Effect_ClearAll();
    CTwist* twist = Effect_LaunchTwist(1e6f, D3DXVECTOR3(0, 0, 0), 20.0f, 255, 1);
    if (!twist || !peer->Open()) {
        state.SkipWithError("no twist or no OpenGL 3.3 for the peer");
        return false;
    }
    twist->elapsed = 0.5e6f;
    return true;
}

void BM_TwistCaptureBesideAPlainBlit(benchmark::State& state) {
    HWND window = nullptr;
    BlitPeer peer;
    if (OpenTwist(state, &window, &peer)) {
        bool open = false;
        const auto setUp = [&open] {
            if (open) FinishFrame();
            StartFrame();
            glFinish();
            open = true;
        };
        int captured = 0;
        const auto capture = [&captured] {
            captured += EffectView().CaptureScreen() ? 1 : 0;
            glFinish();
        };
        RunBesidePeer(state, 5, PeerClock::Wall, "ms", setUp, capture, [&peer] { peer.Capture(); });
        if (open) FinishFrame();
        state.counters["captured"] = captured;
    }
    EffectBench_CloseDevice(window);
}
BENCHMARK(BM_TwistCaptureBesideAPlainBlit)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_TwistFrameBesideABlitFrame(benchmark::State& state) {
    HWND window = nullptr;
    BlitPeer peer;
    if (OpenTwist(state, &window, &peer))
        RunBesidePeer(
            state, 5, PeerClock::Wall, "ms", [] {},
            [] {
                StartFrame();
                FinishFrame();
            },
            [&peer] { peer.Frame(); });
    EffectBench_CloseDevice(window);
}
BENCHMARK(BM_TwistFrameBesideABlitFrame)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
