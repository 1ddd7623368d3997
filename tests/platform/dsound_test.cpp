// The sound buffers over the software mixer, checked on the offline output
// sample by sample.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/win32/backend.h"
#include "platform/win32/folders.h"
#include "platform/win32/window.h"

namespace {

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

// Volume and pan are given in hundredths of a decibel, and amplitude falls tenfold per 20 dB,
// hence the divisor 2000. With a sample of 20000 and -2000 the factor is 10^-1, giving 2000; with
// -600 it is about 0.501, giving 10024. The rounding may differ from the mixer's by one step, so
// callers compare with a tolerance of 1.
int Expected(double sample, LONG hundredthsDb) {
    return static_cast<int>(std::lround(sample * std::pow(10.0, hundredthsDb / 2000.0)));
}

// Gives a test its own device over the offline backend, with a primary buffer set to 44100 Hz,
// 16-bit stereo. Time moves only when Render pulls frames, which is what lets the tests predict
// cursors and samples exactly. The usual path is Mono16 or Make to create and fill a buffer, Play
// to start it, then Render to mix it.
class DsoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folders,
        // since TearDown deletes the whole tree.
        root_ = std::filesystem::temp_directory_path() / ("quorin_dsound_" + std::to_string(getpid()));
        std::filesystem::create_directories(root_);
        Plat_OverrideFolders(root_.string() + "/", root_.string() + "/data/", root_.string() + "/config/");
        Plat_UseTestWindowBackend();
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "DsoundTest";
        RegisterClassExA(&wc);
        window_ = CreateWindowExA(0, "DsoundTest", "t", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(window_);
        // The backend has to be picked before the device exists: a switch is refused while a
        // device is live, as the SDL test at the end shows.
        ASSERT_TRUE(Plat_DsoundUseOfflineBackend());
        ASSERT_EQ(DirectSoundCreate8(nullptr, &ds_, nullptr), DS_OK);
        // Priority level must come before the SetFormat call below, which otherwise returns
        // DSERR_PRIOLEVELNEEDED.
        ASSERT_EQ(ds_->SetCooperativeLevel(window_, DSSCL_PRIORITY), DS_OK);
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        // The 3D flag on the primary buffer is what lets Listener() obtain the listener interface
        // from it.
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
        ASSERT_EQ(ds_->CreateSoundBuffer(&desc, &primary_, nullptr), DS_OK);
        // The derived fields must agree with the rest: 2 channels of 2 bytes make a 4-byte frame,
        // and 44100 frames of 4 bytes make 176400 bytes a second.
        WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        ASSERT_EQ(primary_->SetFormat(&f), DS_OK);
    }
    // GoogleTest calls this even when an ASSERT in SetUp failed, so the primary and the device may
    // still be null. Sound buffers go first, then the primary, the device and last the window the
    // device was tied to. Releasing the device also matters to the next test, whose SetUp selects
    // the backend again.
    void TearDown() override {
        for (IDirectSoundBuffer* b : buffers_)
            b->Release();
        if (primary_) primary_->Release();
        if (ds_) ds_->Release();
        DestroyWindow(window_);
        UnregisterClassA("DsoundTest", nullptr);
        // The error_code overload keeps a failed delete from throwing out of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // Creates a PCM buffer and checks the result against expect, so refusals are tested through
    // the same path. Returns null when creation gave no buffer. The fixture owns the returned
    // pointer and releases it in TearDown, so tests must not. With null bytes the buffer is left
    // unfilled.
    IDirectSoundBuffer* Make(DWORD flags, WORD channels, WORD bits, DWORD rate, const void* bytes, DWORD size,
                             HRESULT expect = DS_OK) {
        // A frame holds one sample per channel: 2 channels of 8 bits give 2 bytes, 1 channel of 24
        // bits gives 3. The byte rate starts at 0 because it depends on this value.
        WAVEFORMATEX f{WAVE_FORMAT_PCM, channels, rate, 0, static_cast<WORD>(channels * bits / 8), bits, 0};
        f.nAvgBytesPerSec = rate * f.nBlockAlign;
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = flags;
        desc.dwBufferBytes = size;
        desc.lpwfxFormat = &f;
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds_->CreateSoundBuffer(&desc, &b, nullptr), expect);
        if (!b) return nullptr;
        // Recorded before filling, so the buffer is released even if Fill fails.
        buffers_.push_back(b);
        if (bytes) Fill(b, bytes, size);
        return b;
    }
    // The size is in bytes, two per sample: four samples make an 8-byte buffer.
    IDirectSoundBuffer* Mono16(DWORD flags, const std::vector<int16_t>& s, DWORD rate = 44100) {
        return Make(flags, 1, 16, rate, s.data(), static_cast<DWORD>(s.size() * 2));
    }
    // Writes from the start of the buffer. Size must not exceed the buffer's; then the lock cannot
    // wrap, the first region covers it all and the second stays empty, so one copy is enough.
    static void Fill(IDirectSoundBuffer* b, const void* bytes, DWORD size) {
        LPVOID p1, p2;
        DWORD n1, n2;
        ASSERT_EQ(b->Lock(0, size, &p1, &n1, &p2, &n2, 0), DS_OK);
        std::memcpy(p1, bytes, n1);
        ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    }
    // Mixes the given number of frames and returns them interleaved: in stereo, frame i has its
    // left sample at 2 * i and its right at 2 * i + 1. It also advances the playing buffers, so
    // some tests call it just to let time pass. The channel count is read on each call because a
    // test may change the primary's format.
    std::vector<int16_t> Render(size_t frames) {
        DWORD rate;
        WORD ch;
        Plat_DsoundOutputFormat(&rate, &ch);
        std::vector<int16_t> out(frames * ch);
        EXPECT_EQ(Plat_DsoundRender(out.data(), frames), frames);
        return out;
    }
    // The query adds a reference, which the caller has to release.
    IDirectSound3DListener* Listener() {
        IDirectSound3DListener* l = nullptr;
        EXPECT_EQ(primary_->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&l)), S_OK);
        return l;
    }

    std::filesystem::path root_;
    HWND window_ = nullptr;
    IDirectSound8* ds_ = nullptr;
    IDirectSoundBuffer* primary_ = nullptr;
    // Holds one reference per buffer. A buffer made without Make, such as a duplicate, must be
    // added by hand to be released.
    std::vector<IDirectSoundBuffer*> buffers_;
};

TEST_F(DsoundTest, OneShotAtTheOutputRatePlaysItsSamplesExactlyThenStopsAtTheStart) {
    IDirectSoundBuffer* b = Mono16(0, {100, -200, 32767, -32768});
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    DWORD status = 0;
    b->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    // Six frames are asked of a four-frame buffer, so the last two must be silence. The mono
    // samples appear in both channels, and the extreme values show that full volume does not scale
    // or clip them.
    std::vector<int16_t> out = Render(6);
    EXPECT_EQ(out, (std::vector<int16_t>{100, 100, -200, -200, 32767, 32767, -32768, -32768, 0, 0, 0, 0}));
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    // Starting at 1 shows that the zeros below were written by the call and not left over.
    DWORD play = 1, write = 1;
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u);
}

TEST_F(DsoundTest, VolumeIsAttenuationInHundredthsOfADecibel) {
    // The two-sample buffer is played to its end within an iteration, so it adds nothing to the
    // next one's mix.
    for (LONG v : {0L, -600L, -2000L, -4000L, -9999L, -10000L}) {
        SCOPED_TRACE(v);
        IDirectSoundBuffer* b = Mono16(DSBCAPS_CTRLVOLUME, {20000, -12000});
        ASSERT_EQ(b->SetVolume(v), DS_OK);
        LONG back = 1;
        b->GetVolume(&back);
        EXPECT_EQ(back, v);
        b->Play(0, 0, 0);
        std::vector<int16_t> out = Render(2);
        // -10000 is the bottom of the range and stands for silence, so zero is expected outright.
        // At -9999 the formula leaves about 0.2 of a step for 20000, which also rounds to zero.
        int e0 = v == -10000 ? 0 : Expected(20000, v), e1 = v == -10000 ? 0 : Expected(-12000, v);
        EXPECT_NEAR(out[0], e0, 1);
        EXPECT_NEAR(out[1], e0, 1);
        EXPECT_NEAR(out[2], e1, 1);
    }
    IDirectSoundBuffer* b = Mono16(DSBCAPS_CTRLVOLUME, {1, 1});
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
}

TEST_F(DsoundTest, PanAttenuatesTheOppositeChannel) {
    // A negative pan lowers the right channel and a positive one the left, while the other side
    // keeps full volume. At -600 the right falls to about 8019; at 2000 the left falls to 1600.
    struct Case {
        LONG pan;
        int left, right;
    } cases[] = {
        {0, 16000, 16000},
        {-10000, 16000, 0},
        {10000, 0, 16000},
        {-600, 16000, Expected(16000, -600)},
        {2000, Expected(16000, -2000), 16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        IDirectSoundBuffer* b = Mono16(DSBCAPS_CTRLPAN, {16000, 16000});
        ASSERT_EQ(b->SetPan(c.pan), DS_OK);
        b->Play(0, 0, 0);
        std::vector<int16_t> out = Render(1);
        // Only one of the two frames was rendered, so without the stop this buffer would sound in
        // the next case too.
        b->Stop();
        EXPECT_NEAR(out[0], c.left, 1);
        EXPECT_NEAR(out[1], c.right, 1);
    }
}

TEST_F(DsoundTest, FrequencyResamplesByLinearInterpolation) {
    IDirectSoundBuffer* b = Mono16(DSBCAPS_CTRLFREQUENCY, {0, 1000, 3000, -1000});
    ASSERT_EQ(b->SetFrequency(22050), DS_OK);
    DWORD f = 0;
    b->GetFrequency(&f);
    EXPECT_EQ(f, 22050u);
    b->Play(0, 0, 0);
    std::vector<int16_t> out = Render(8);
    // At half the output rate the source advances half a frame per output frame, so odd entries
    // are midpoints: (0 + 1000) / 2 = 500, (1000 + 3000) / 2 = 2000, (3000 - 1000) / 2 = 1000. The
    // final midpoint has no next sample, so the last one, -1000, is held.
    const int16_t left[] = {0, 500, 1000, 2000, 3000, 1000, -1000, -1000};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[2 * i], left[i]) << i;
    // Double speed takes every other sample; 0 restores the format's rate.
    b->SetCurrentPosition(0);
    b->SetFrequency(88200);
    b->Play(0, 0, 0);
    out = Render(2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 3000);
    EXPECT_EQ(b->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    b->GetFrequency(&f);
    EXPECT_EQ(f, 44100u);
    // The lowest frequency DirectSound allows is 100 Hz.
    EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
    // Changing the frequency needs DSBCAPS_CTRLFREQUENCY at creation, even for a value in range.
    EXPECT_EQ(Mono16(0, {1, 1})->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
}

TEST_F(DsoundTest, EightBitStereoAtAnotherRateIsConverted) {
    // 22050 Hz: every source frame spans two output frames.
    const uint8_t bytes[] = {0x80, 0xFF, 0x00, 0x80};
    IDirectSoundBuffer* b = Make(0, 2, 8, 22050, bytes, sizeof bytes);
    b->Play(0, 0, 0);
    std::vector<int16_t> out = Render(4);
    // 8-bit samples are unsigned around 0x80 and scale by 256: 0xFF gives 127 * 256 = 32512 and
    // 0x00 gives -32768. The second output frame lies halfway, at -16384 and 16256, and the fourth
    // repeats the last source frame.
    EXPECT_EQ(out, (std::vector<int16_t>{0, 32512, -16384, 16256, -32768, 0, -32768, 0}));
}

TEST_F(DsoundTest, MonoOutputAveragesTheChannels) {
    // Changing the primary's format changes what Render returns: one sample per frame, here (1000
    // + 3000) / 2.
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
    ASSERT_EQ(primary_->SetFormat(&f), DS_OK);
    const int16_t s[] = {1000, 3000};
    IDirectSoundBuffer* b = Make(0, 2, 16, 44100, s, sizeof s);
    b->Play(0, 0, 0);
    EXPECT_EQ(Render(1), (std::vector<int16_t>{2000}));
}

TEST_F(DsoundTest, LoopingWrapsAtTheBufferEnd) {
    IDirectSoundBuffer* b = Mono16(0, {1, 2, 3});
    ASSERT_EQ(b->SetCurrentPosition(5), DS_OK); // aligned down to frame 2
    b->Play(0, 0, DSBPLAY_LOOPING);
    DWORD status = 0;
    b->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    std::vector<int16_t> out = Render(7);
    // Playback starts at frame 2, then wraps. Seven frames on, (2 + 7) mod 3 is 0, which is why
    // the play cursor below is back at the start.
    const int16_t left[] = {3, 1, 2, 3, 1, 2, 3};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(out[2 * i], left[i]) << i;
    DWORD play = 9;
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 0u);
    // Stop keeps the position; Play resumes there.
    Render(1);
    // The single frame just rendered moved the cursor to byte 2. The five frames rendered while
    // stopped must leave it there.
    b->Stop();
    Render(5);
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 2u);
    // The buffer is 6 bytes long, so 5 is the last valid position.
    EXPECT_EQ(b->SetCurrentPosition(6), DSERR_INVALIDPARAM);
}

TEST_F(DsoundTest, LockWrapsIntoTwoRegionsAndChecksItsArguments) {
    IDirectSoundBuffer* b = Make(0, 1, 16, 44100, nullptr, 16);
    LPVOID p1 = nullptr, p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(b->Lock(0, 16, &p1, &n1, &p2, &n2, 0), DS_OK);
    BYTE* base = static_cast<BYTE*>(p1);
    EXPECT_EQ(n1, 16u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(n2, 0u);
    b->Unlock(p1, n1, p2, n2);
    // Eight bytes from offset 12 of a 16-byte buffer cross the end: 4 bytes remain there and the
    // other 4 come from the start.
    ASSERT_EQ(b->Lock(12, 8, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(p1, base + 12);
    EXPECT_EQ(n1, 4u);
    EXPECT_EQ(p2, base);
    EXPECT_EQ(n2, 4u);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    // The flag overrides the size argument, so 0 is accepted here. The region still begins at
    // offset 5: 11 bytes to the end, then 5 from the start.
    ASSERT_EQ(b->Lock(5, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(p1, base + 5);
    EXPECT_EQ(n1, 11u);
    EXPECT_EQ(n2, 5u);
    // The write cursor of a stopped buffer is its play cursor.
    b->SetCurrentPosition(6);
    // With this flag the offset argument is ignored, and the lock begins at byte 6.
    ASSERT_EQ(b->Lock(0, 4, &p1, &n1, &p2, &n2, DSBLOCK_FROMWRITECURSOR), DS_OK);
    EXPECT_EQ(p1, base + 6);
    // An offset equal to the buffer size is already out of range, as is a size one byte above it,
    // or a zero size without the entire-buffer flag.
    EXPECT_EQ(b->Lock(16, 1, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 17, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    BYTE foreign[4];
    // Unlock checks the pointers it gets back: this one lies outside the buffer, and the next
    // range begins inside but runs one byte past the end.
    EXPECT_EQ(b->Unlock(foreign, 4, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Unlock(base + 12, 5, nullptr, 0), DSERR_INVALIDPARAM);
}

TEST_F(DsoundTest, PlayAndWriteCursorsFollowTheMix) {
    std::vector<int16_t> silence(44100);
    IDirectSoundBuffer* b = Mono16(0, silence);
    b->Play(0, 0, DSBPLAY_LOOPING);
    Render(1000);
    DWORD play = 0, write = 0;
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 2000u);
    // The cursors count bytes. 44100 * 15 / 1000 is 661 whole frames, or 1322 bytes, so the write
    // cursor is at 3322. Dividing before doubling keeps the result on a frame boundary.
    EXPECT_EQ(write, 2000u + 44100 * 15 / 1000 * 2); // 15 ms ahead
    // Together with the first 1000 frames this makes 44100, one full loop, so the play cursor
    // returns to 0.
    Render(43100);
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 0u);
}

TEST_F(DsoundTest, DuplicatesShareDataButNotSettings) {
    IDirectSoundBuffer* a = Mono16(DSBCAPS_CTRLVOLUME, {1000, 2000});
    a->SetVolume(-10000);
    IDirectSoundBuffer* d = nullptr;
    ASSERT_EQ(ds_->DuplicateSoundBuffer(a, &d), DS_OK);
    // The duplicate did not come from Make, so it is handed to the fixture for release.
    buffers_.push_back(d);
    LONG v = 0;
    d->GetVolume(&v);
    EXPECT_EQ(v, -10000); // starts with the source's settings
    d->SetVolume(0);
    // Writing through the source changes what the duplicate plays.
    const int16_t s[] = {4000, 5000};
    Fill(a, s, sizeof s);
    d->Play(0, 0, 0);
    // The source is still at -10000 and adds silence, so the mix shows the duplicate alone, with
    // its own volume.
    a->Play(0, 0, 0);
    std::vector<int16_t> out = Render(2);
    EXPECT_EQ(out[0], 4000);
    EXPECT_EQ(out[2], 5000);
    // Both at full volume, the voices add.
    a->SetVolume(0);
    // Both buffers ran to their end and went back to the start, so they replay from the first
    // sample: 4000 + 4000 = 8000.
    a->Play(0, 0, 0);
    d->Play(0, 0, 0);
    EXPECT_EQ(Render(1)[0], 8000);
    IDirectSoundBuffer* none = nullptr;
    // The primary buffer cannot be duplicated.
    EXPECT_EQ(ds_->DuplicateSoundBuffer(primary_, &none), DSERR_INVALIDCALL);
}

TEST_F(DsoundTest, SumsClipToSixteenBits) {
    IDirectSoundBuffer* a = Mono16(0, {30000, -30000});
    IDirectSoundBuffer* b = Mono16(0, {30000, -30000});
    a->Play(0, 0, 0);
    b->Play(0, 0, 0);
    std::vector<int16_t> out = Render(2);
    // The sums are 60000 and -60000. They must be clamped to the 16-bit limits; wrapping would
    // flip their sign.
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[2], -32768);
}

TEST_F(DsoundTest, DistanceAttenuatesByMinimumOverDistanceWithRolloff) {
    IDirectSound3DListener* l = Listener();
    ASSERT_TRUE(l);
    // The expected gain is minimum / (minimum + rolloff * (distance - minimum)), with the distance
    // first held between minimum and maximum. For distance 3, minimum 1 and rolloff 2 that is 1 /
    // (1 + 2 * 2) = 0.2. Closer than the minimum, or with rolloff 0, the gain is 1.
    struct Case {
        float distance, minimum, maximum, rolloff;
        DWORD flags;
        double gain;
    } cases[] = {
        {0.5f, 1, 100, 1, 0, 1.0},
        {2, 1, 100, 1, 0, 0.5},
        {8, 2, 100, 1, 0, 0.25},
        {3, 1, 100, 2, 0, 1.0 / 5.0},
        {3, 1, 100, 0, 0, 1.0},
        {50, 1, 10, 1, 0, 0.1},                                // held at the maximum distance
        {50, 1, 10, 1, DSBCAPS_MUTE3DATMAXDISTANCE, 0.0},      // muted beyond it
        {9, 1, 10, 1, DSBCAPS_MUTE3DATMAXDISTANCE, 1.0 / 9.0}, // not yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // Rolloff belongs to the listener and not to the buffer, so it carries over between cases
        // and has to be set for each one.
        ASSERT_EQ(l->SetRolloffFactor(c.rolloff, DS3D_IMMEDIATE), DS_OK);
        IDirectSoundBuffer* b = Mono16(DSBCAPS_CTRL3D | c.flags, {20000, 20000});
        IDirectSound3DBuffer* b3 = nullptr;
        ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3)), S_OK);
        b3->SetMinDistance(c.minimum, DS3D_IMMEDIATE);
        b3->SetMaxDistance(c.maximum, DS3D_IMMEDIATE);
        b3->SetPosition(0, 0, c.distance, DS3D_IMMEDIATE); // straight ahead: centred
        b3->Release();
        b->Play(0, 0, 0);
        std::vector<int16_t> out = Render(1);
        // One frame is still unplayed; stopping keeps it out of the next case's mix.
        b->Stop();
        EXPECT_NEAR(out[0], 20000 * c.gain, 1);
        EXPECT_EQ(out[0], out[1]);
    }
    l->Release();
}

TEST_F(DsoundTest, PanComesFromThePositionInTheListenersFrame) {
    IDirectSound3DListener* l = Listener();
    IDirectSoundBuffer* b = Mono16(DSBCAPS_CTRL3D, {16000, 16000, 16000, 16000, 16000, 16000});
    IDirectSound3DBuffer* b3 = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3)), S_OK);
    b3->SetPosition(1, 0, 0, DS3D_IMMEDIATE); // to the right of the default listener
    // Looping keeps the voice alive across the single-frame renders, and since the samples are
    // equal, only the 3D settings can change the output.
    b->Play(0, 0, DSBPLAY_LOOPING);
    std::vector<int16_t> out = Render(1);
    // The source is one unit away, which is the default minimum distance, so there is no
    // attenuation and the direction alone decides the balance.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 16000);
    // Turned to face +x, the listener hears it ahead; facing -z, to its left.
    l->SetOrientation(1, 0, 0, 0, 1, 0, DS3D_IMMEDIATE);
    out = Render(1);
    EXPECT_EQ(out[0], out[1]);
    l->SetOrientation(0, 0, -1, 0, 1, 0, DS3D_IMMEDIATE);
    out = Render(1);
    EXPECT_EQ(out[0], 16000);
    EXPECT_EQ(out[1], 0);
    // Head-relative positions are already in the listener's frame.
    b3->SetMode(DS3DMODE_HEADRELATIVE, DS3D_IMMEDIATE);
    // The listener still faces -z, which put the sound on the left. Head-relative mode ignores
    // that orientation, so (1, 0, 0) is to the right again.
    out = Render(1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 16000);
    // Without 3D processing the sound plays centred at full volume.
    b3->SetPosition(0, 0, 100, DS3D_IMMEDIATE);
    b3->SetMode(DS3DMODE_DISABLE, DS3D_IMMEDIATE);
    out = Render(1);
    // At a distance of 100 the 3D gain would be 1 / 100, leaving 160; the full 16000 shows that
    // distance is ignored as well.
    EXPECT_EQ(out[0], 16000);
    EXPECT_EQ(out[1], 16000);
    b3->Release();
    l->Release();
}

TEST_F(DsoundTest, DeferredSettingsWaitForTheCommit) {
    IDirectSound3DListener* l = Listener();
    IDirectSoundBuffer* b = Mono16(DSBCAPS_CTRL3D, {20000, 20000});
    IDirectSound3DBuffer* b3 = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3)), S_OK);
    b3->SetPosition(0, 0, 4, DS3D_DEFERRED);
    l->SetPosition(0, 0, 2, DS3D_DEFERRED);
    b->Play(0, 0, DSBPLAY_LOOPING);
    // Neither move is in effect yet: source and listener are both at the origin, within the
    // minimum distance, so the gain is 1.
    EXPECT_EQ(Render(1)[0], 20000);
    D3DVECTOR p{};
    b3->GetPosition(&p);
    // The getter reports the position in effect and not the pending one.
    EXPECT_EQ(p.z, 0.0f);
    // One commit on the listener applies both its own pending position and the buffer's.
    ASSERT_EQ(l->CommitDeferredSettings(), DS_OK);
    EXPECT_EQ(Render(1)[0], 10000); // 2 units away
    DS3DBUFFER all{};
    all.dwSize = sizeof all;
    ASSERT_EQ(b3->GetAllParameters(&all), DS_OK);
    EXPECT_EQ(all.vPosition.z, 4.0f);
    EXPECT_EQ(all.flMaxDistance, DS3D_DEFAULTMAXDISTANCE);
    // The structure is read first and only this field changed, because SetAllParameters writes the
    // others too. With the minimum raised to the present distance of 2, the gain returns to 1.
    all.flMinDistance = 2;
    ASSERT_EQ(b3->SetAllParameters(&all, DS3D_IMMEDIATE), DS_OK);
    EXPECT_EQ(Render(1)[0], 20000);
    // Values that would spoil the gain or pan arithmetic are refused at the setter: a position
    // that is not a number, a zero minimum distance, and a rolloff above DirectSound's limit of
    // 10.
    EXPECT_EQ(b3->SetPosition(NAN, 0, 0, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(b3->SetMinDistance(0, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(l->SetRolloffFactor(11, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    b3->Release();
    l->Release();
}

TEST_F(DsoundTest, CreationRefusesWhatTheDeviceCannotDo) {
    const int16_t s[2] = {};
    Make(DSBCAPS_CTRL3D, 2, 16, 44100, nullptr, 8, DSERR_INVALIDPARAM);                   // 3D needs mono
    Make(DSBCAPS_CTRL3D | DSBCAPS_CTRLPAN, 1, 16, 44100, nullptr, 8, DSERR_INVALIDPARAM); // pan is 3D's
    Make(0, 3, 16, 44100, nullptr, 12, DSERR_BADFORMAT);
    Make(0, 1, 24, 44100, nullptr, 12, DSERR_BADFORMAT);
    Make(0, 1, 16, 44100, nullptr, 0, DSERR_INVALIDPARAM);
    IDirectSoundBuffer* plain = Mono16(0, {s[0], s[1]});
    // A control not requested at creation is refused even when the value would change nothing.
    EXPECT_EQ(plain->SetVolume(0), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetPan(0), DSERR_CONTROLUNAVAIL);
    // Starts as a non-null pointer, its own address, so the check below proves that a failed query
    // clears the output.
    void* i3d = &i3d;
    EXPECT_EQ(plain->QueryInterface(IID_IDirectSound3DBuffer, &i3d), E_NOINTERFACE);
    EXPECT_EQ(i3d, nullptr);
    IDirectSoundBuffer8* b8 = nullptr;
    ASSERT_EQ(plain->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&b8)), S_OK);
    // Gives back only the reference the query added; the fixture's own keeps the buffer alive for
    // the calls below.
    b8->Release();
    DSBCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(plain->GetCaps(&caps), DS_OK);
    EXPECT_EQ(caps.dwBufferBytes, 4u);
    WAVEFORMATEX f{};
    DWORD written = 0;
    ASSERT_EQ(plain->GetFormat(&f, sizeof f, &written), DS_OK);
    // The byte rate was computed in Make: 44100 frames of 2 bytes.
    EXPECT_EQ(f.nAvgBytesPerSec, 88200u);
    // The primary's format needs the priority level.
    ASSERT_EQ(ds_->SetCooperativeLevel(window_, DSSCL_NORMAL), DS_OK);
    WAVEFORMATEX p{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    EXPECT_EQ(primary_->SetFormat(&p), DSERR_PRIOLEVELNEEDED);
    EXPECT_EQ(ds_->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
}

TEST_F(DsoundTest, ResultCodesHaveTheirDirectXNames) {
    EXPECT_STREQ(Plat_DsoundResultName(DSERR_INVALIDCALL), "DSERR_INVALIDCALL");
    EXPECT_STREQ(Plat_DsoundResultName(DSERR_CONTROLUNAVAIL), "DSERR_CONTROLUNAVAIL");
    // Given as a number to pin the name to the actual code. The cast is needed because the value
    // does not fit a signed 32-bit literal.
    EXPECT_STREQ(Plat_DsoundResultName(static_cast<HRESULT>(0x88780078u)), "DSERR_NODRIVER");
    // E_INVALIDARG and DSERR_INVALIDPARAM are the same value, so one name has to serve for both,
    // and the DirectSound one is used.
    EXPECT_STREQ(Plat_DsoundResultName(E_INVALIDARG), "DSERR_INVALIDPARAM");
    EXPECT_STREQ(Plat_DsoundResultName(DS_OK), "DS_OK");
    EXPECT_STREQ(Plat_DsoundResultName(0x12345), "Unknown");
}

// Keeps copies of the callback's arguments, so the checks made after the enumeration do not depend
// on how long its pointers stay valid. A null GUID gets its own flag because it marks the default
// device.
struct Enumerated {
    bool hasGuid;
    GUID guid;
    std::string description, module;
};

// The context is the vector passed to DirectSoundEnumerateA. Returning TRUE asks for the next
// device; FALSE would end the enumeration early. Both strings must be non-null, as they are copied
// into std::string.
BOOL Collect(GUID* guid, LPCSTR description, LPCSTR module, LPVOID context) {
    static_cast<std::vector<Enumerated>*>(context)->push_back(
        {guid != nullptr, guid ? *guid : GUID{}, description, module});
    return TRUE;
}

TEST_F(DsoundTest, EnumerationListsThePrimaryDriverFirstThenDevicesThatOpen) {
    std::vector<Enumerated> seen;
    ASSERT_EQ(DirectSoundEnumerateA(Collect, &seen), DS_OK);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].hasGuid);
    EXPECT_EQ(seen[0].description, "Primary Sound Driver");
    EXPECT_TRUE(seen[1].hasGuid);
    EXPECT_EQ(seen[1].description, "Offline Renderer");
    EXPECT_EQ(seen[1].module, "offline");
    IDirectSound8* second = nullptr;
    // A GUID from the list must be usable to open a device, here a second one beside the
    // fixture's.
    ASSERT_EQ(DirectSoundCreate8(&seen[1].guid, &second, nullptr), DS_OK);
    second->Release();
    GUID unknown{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(DirectSoundCreate8(&unknown, &second, nullptr), DSERR_NODRIVER);
    // The variable still held the pointer released above, so null here shows that a failed
    // creation overwrites the output.
    EXPECT_EQ(second, nullptr);
}

// Does without the fixture, whose SetUp would open a device on the offline backend and so block
// the choice of SDL. The test therefore releases what it creates itself, the buffer before the
// device.
TEST(DsoundDeviceTest, RunsOnSdlsDummyDriverWithoutASoundCard) {
    Plat_UseTestWindowBackend();
    ASSERT_TRUE(Plat_DsoundUseSdlBackend("dummy"));
    IDirectSound8* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &ds, nullptr), DS_OK);
    EXPECT_TRUE(Plat_DsoundIsSilentDevice());
    // The backend cannot change under a live device.
    EXPECT_FALSE(Plat_DsoundUseOfflineBackend());
    int16_t none[2];
    // Pulling frames by hand works only on the offline backend; here the call reports 0 frames.
    EXPECT_EQ(Plat_DsoundRender(none, 1), 0u);
    DSBUFFERDESC desc{};
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    desc.dwSize = sizeof desc;
    // A tenth of a second at 44100 bytes per second.
    desc.dwBufferBytes = 4410;
    desc.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    b->Release();
    ds->Release();
    // With the device released the switch is accepted again.
    EXPECT_TRUE(Plat_DsoundUseOfflineBackend());
}

} // namespace
