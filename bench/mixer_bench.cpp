// Mixer cost per second of audio: 32 playing voices, 8 of them 3D, mixed to
// 44100 Hz stereo on the offline output.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/win32/backend.h"
#include "platform/win32/window.h"

namespace {

// Builds 32 looping voices on an offline DirectSound device and times the mixing of their output.
// MakeVoice creates each buffer and fills it with one second of sound; the benchmark then sets
// volume, pan or 3D position, starts the voices and pulls 16-bit stereo frames through
// Plat_DsoundRender. Setup and release stay outside the timed loop. The window serves
// SetCooperativeLevel, and its procedure passes messages on to the default handler.
LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

IDirectSoundBuffer* MakeVoice(IDirectSound8* ds, DWORD flags, WORD channels, WORD bits, DWORD rate) {
    WAVEFORMATEX f{WAVE_FORMAT_PCM, channels, rate, 0, static_cast<WORD>(channels * bits / 8), bits, 0};
    // The byte rate waits for the block size: stereo 16-bit gives 4 bytes a frame, so 44100 Hz
    // makes 176400 bytes.
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = flags;
    desc.dwBufferBytes = f.nAvgBytesPerSec; // one second
    desc.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    if (FAILED(ds->CreateSoundBuffer(&desc, &b, nullptr))) return nullptr;
    LPVOID p1, p2;
    DWORD n1, n2;
    b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER);
    auto* bytes = static_cast<uint8_t*>(p1);
    for (DWORD i = 0; i < n1; ++i)
        bytes[i] = static_cast<uint8_t>(std::sin(i * 0.01) * 100 + 128);
    b->Unlock(p1, n1, p2, n2);
    return b;
}

void BM_Mix32Voices8In3D(benchmark::State& state) {
    Plat_UseTestWindowBackend();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "MixerBench";
    RegisterClassExA(&wc);
    HWND window = CreateWindowExA(0, "MixerBench", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    Plat_DsoundUseOfflineBackend();
    IDirectSound8* ds = nullptr;
    if (FAILED(DirectSoundCreate8(nullptr, &ds, nullptr))) {
        state.SkipWithError("no device");
        return;
    }
    ds->SetCooperativeLevel(window, DSSCL_PRIORITY);
    std::vector<IDirectSoundBuffer*> voices;
    // 24 plain voices of mixed formats and rates, with volume and pan.
    const DWORD rates[] = {22050, 44100, 32000, 11025};
    for (int i = 0; i < 24; ++i) {
        IDirectSoundBuffer* b =
            MakeVoice(ds, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY,
                      static_cast<WORD>(1 + i % 2), static_cast<WORD>(i % 3 ? 16 : 8), rates[i % 4]);
        // Both are in hundredths of a decibel: volume falls from 0 to -2300, pan runs from -5000
        // (left) to 4200 (right).
        b->SetVolume(-100 * i);
        b->SetPan(i * 400 - 5000);
        voices.push_back(b);
    }
    // 8 positioned voices.
    for (int i = 0; i < 8; ++i) {
        IDirectSoundBuffer* b = MakeVoice(ds, DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME, 1, 16, 22050);
        IDirectSound3DBuffer* b3 = nullptr;
        b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3));
        // x runs from -4 to 3 and z from 1 to 8, so even the nearest voice, about 3.6 units from
        // the origin, lies beyond the minimum distance of 2.
        b3->SetPosition(static_cast<float>(i - 4), 0.0f, static_cast<float>(i + 1), DS3D_IMMEDIATE);
        b3->SetMinDistance(2.0f, DS3D_IMMEDIATE);
        // Gives back the reference QueryInterface added; the voice itself lives on through b.
        b3->Release();
        voices.push_back(b);
    }
    for (IDirectSoundBuffer* b : voices)
        b->Play(0, 0, DSBPLAY_LOOPING);
    // One second of output in the device's usual pieces.
    std::vector<int16_t> out(1024 * 2);
    for (auto _ : state) {
        // 44100 / 1024 is 43, so 44 pieces are rendered: 45056 frames, just over a second.
        for (int piece = 0; piece < 44100 / 1024 + 1; ++piece)
            Plat_DsoundRender(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel("per second of audio");
    for (IDirectSoundBuffer* b : voices)
        b->Release();
    ds->Release();
    DestroyWindow(window);
}
BENCHMARK(BM_Mix32Voices8In3D)->Unit(benchmark::kMillisecond);

} // namespace
