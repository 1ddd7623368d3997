// DirectSound and DSSound on the offline mixer: decoding, buffers, the
// window timers of fades and play-and-delete on the fake clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/media/DirectSound.h"
#include "engine/data/PathKind.h"
#include "platform/dsound/msacm.h"
#include "platform/win32/backend.h"
#include "platform/win32/clock.h"
#include "platform/win32/memory.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/WaveWriter.h"
#include "tests/fixtures/TestWindow.h"

namespace {

using Fixture::MakeWave;
using Fixture::Pcm16;

// Leaves every message to the default handling. The sounds' timers therefore get no help from this
// window; their steps run when Pump dispatches the timer messages.
LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

// Neighbouring samples differ, so a shift by one sample shows. The values fit 16 bits up to 5110
// samples: 5109 * 7 - 3000 is 32763.
std::vector<int16_t> Ramp(size_t n) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<int16_t>(i * 7 - 3000);
    return v;
}

// Gives each test a window, a DirectSound instance on the offline mixer, and a temporary folder
// tree with a log. Two times run apart here: Render moves the playing sounds forward, Advance
// moves the clock that drives the window timers. A test must move both to let a sound end and then
// be cleaned up.
class DirectSoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The window backend, the clock and the mixer are replaced before anything uses them;
        // DS_Create comes last because it needs both the window and the sound backend.
        Plat_UseTestWindowBackend();
        Plat_UseFakeClock(true);
        window = TestWindow_Create(Proc);
        ASSERT_TRUE(window);
        ASSERT_TRUE(Plat_DsoundUseOfflineBackend());
        ASSERT_EQ(DS_Create(window, nullptr), S_OK);
        ASSERT_TRUE(DirectSoundInstance);
    }
    void TearDown() override {
        // The sounds' timers belong to the window, so the instance is deleted before it. The class
        // can be unregistered only when its last window is gone.
        DS_Delete();
        SoundDriver_Clear();
        DestroyWindow(window);
        UnregisterClassA("quorin", nullptr);
        Plat_UseFakeClock(false);
    }

    // Writes the file into the test's folder tree and returns the path in the backslash form that
    // the sound functions take.
    std::string Put(const std::string& name, const std::string& bytes) {
        folders.Put("sound/" + name, bytes);
        return File_MakePath(PATH_ROOT, ("sound\\" + name).c_str());
    }
    // Mixes the given number of stereo frames: frame i has its left sample at 2 * i and its right
    // one at 2 * i + 1. Each call carries on where the last one stopped.
    std::vector<int16_t> Render(size_t frames) {
        std::vector<int16_t> out(frames * 2);
        Plat_DsoundRender(out.data(), frames);
        return out;
    }
    void Pump() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    }
    // A Windows timer that came due several times during one jump gives a single message. The fade
    // tests therefore advance one period at a time.
    void Advance(int ms) {
        Plat_AdvanceFakeClock(ms / 1000.0);
        Pump();
    }
    static LONG Volume(DSSound* s) {
        // 1 lies outside DirectSound's volume range of -10000 to 0, so a failed GetVolume cannot
        // pass for a real volume.
        LONG v = 1;
        s->buffer->GetVolume(&v);
        return v;
    }
    // Returns null when loading fails, after reporting it, so callers assert the pointer before
    // using it. A length of 0 takes the length from the file.
    DSSound* Load(const std::string& path, DWORD flags = DSBCAPS_CTRLVOLUME, DWORD length = 0) {
        DSSound* s = nullptr;
        EXPECT_EQ(DS_LoadSound(path.c_str(), &s, flags, length), S_OK);
        return s;
    }

    ArchiveFolders folders{"directsound"};
    HWND window = nullptr;
};

// The offline driver is the only one listed, and an index past the end gives null. The listener
// comes with a reference of its own, so the test releases it.
TEST_F(DirectSoundTest, CreationLogsTheDriverAndSetsThePrimaryFormat) {
    EXPECT_TRUE(folders.Logged("Sound Driver Name: Offline Renderer"));
    EXPECT_TRUE(folders.Logged("Driver File Name: offline"));
    EXPECT_TRUE(folders.Logged("Driver Version: 0.00.00.0000"));
    ASSERT_EQ(SoundDriver_Count(), 1);
    EXPECT_STREQ(SoundDriver_Get(0)->description, "Offline Renderer");
    EXPECT_EQ(SoundDriver_Get(1), nullptr);
    DWORD rate = 0;
    WORD channels = 0;
    Plat_DsoundOutputFormat(&rate, &channels);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(channels, 2);
    IDirectSound3DListener8* listener = nullptr;
    ASSERT_EQ(DirectSoundInstance->Get3DListener(&listener), S_OK);
    listener->Release();
}

TEST_F(DirectSoundTest, WithoutADeviceThereIsNoInstanceAndLoadsFail) {
    std::string path = Put("a.wav", MakeWave({}, Pcm16({1, 2})));
    GUID missing{0xDEAD, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // SetUp has already made an instance. Creating one for an unknown device must not leave the
    // old one behind, and the loads below must fail cleanly without any instance.
    EXPECT_EQ(DS_Create(window, &missing), DSERR_NODRIVER);
    EXPECT_EQ(DirectSoundInstance, nullptr);
    EXPECT_TRUE(folders.Logged("DirectSound::Initialize: DSERR_NODRIVER"));
    DSSound* s = nullptr;
    EXPECT_EQ(DS_LoadSound(path.c_str(), &s, 0, 0), E_FAIL);
    EXPECT_EQ(DS_PlaySound(path.c_str(), 0, nullptr, 0), E_FAIL);
    EXPECT_EQ(s, nullptr);
}

// Chunks other than the format and the samples must be skipped wherever they stand. Frame 64,
// whose left sample is out[128], has to be silent, which proves that no chunk after the samples is
// played as sound.
TEST_F(DirectSoundTest, AWaveWithExtraChunksPlaysItsSamplesOnly) {
    std::vector<int16_t> samples = Ramp(64);
    std::string path =
        Put("se001.wav", MakeWave({1, 1, 44100, 16}, Pcm16(samples), {{"LIST", std::string(30, 'L')}},
                                  {{"fact", "\4\0\0\0"}}, {{"cue ", std::string(12, 'c')}}));
    DSSound* s = Load(path, 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->refCount, 1);
    ASSERT_EQ(s->Play(0), S_OK);
    std::vector<int16_t> out = Render(65);
    for (size_t i = 0; i < 64; ++i)
        ASSERT_EQ(out[2 * i], samples[i]) << i;
    EXPECT_EQ(out[128], 0);
    EXPECT_EQ(s->Release(), 0);
    EXPECT_TRUE(DirectSoundInstance->sounds.empty());
}

TEST_F(DirectSoundTest, ALengthPadsTheBufferWithSilence) {
    // A non-zero fill byte, so the border between the 1000 bytes of data and the 3096 bytes of
    // silence is visible.
    std::string data(1000, '\x11');
    std::string path = Put("pad.wav", MakeWave({1, 2, 22050, 16}, data));
    DSSound* s = Load(path, DSBCAPS_CTRLVOLUME, 4096);
    ASSERT_TRUE(s);
    DSBCAPS caps{};
    caps.dwSize = sizeof caps;
    s->buffer->GetCaps(&caps);
    EXPECT_EQ(caps.dwBufferBytes, 4096u);
    LPVOID p1, p2;
    DWORD n1, n2;
    // With DSBLOCK_ENTIREBUFFER the size argument is ignored. The lock starts at 0 and so does not
    // wrap: the first part covers all 4096 bytes.
    ASSERT_EQ(s->buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    const BYTE* b = static_cast<const BYTE*>(p1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 1000), data);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b) + 1000, 3096), std::string(3096, '\0'));
    s->buffer->Unlock(p1, n1, p2, n2);
    s->Release();
}

TEST_F(DirectSoundTest, TheLengthOnlyFormReadsPastALargeHeader) {
    // The samples start beyond the first read of the file's head.
    std::string path = Put(
        "big.wav", MakeWave({1, 2, 44100, 16}, std::string(40000, '\1'), {{"LIST", std::string(6000, 'x')}}));
    PCMWAVEFORMAT f{};
    // With a null output pointer the samples are not handed over; only the format and the length
    // come back.
    EXPECT_EQ(DirectSoundInstance->CreateWaveBuffer(path.c_str(), &f, nullptr, 0), 40000u);
    EXPECT_EQ(f.wf.nChannels, 2);
    // 44100 frames * 2 channels * 2 bytes.
    EXPECT_EQ(f.wf.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(f.wBitsPerSample, 16);
    // With a length, the samples come whole too.
    BYTE* pcm = nullptr;
    EXPECT_EQ(DirectSoundInstance->CreateWaveBuffer(path.c_str(), &f, &pcm, 30000), 30000u);
    // The buffer belongs to the caller, who frees it with LocalFree. Its last byte is checked
    // because a short read would leave it unfilled.
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm[29999], 1);
    LocalFree(pcm);
}

// Loading a path twice must not share anything the caller can change: the volume set on one leaves
// the other at 0. Different ids also keep the timers apart, since the timer number is the id plus
// 9000. Names are matched with regard to case.
TEST_F(DirectSoundTest, TwoLoadsOfOneFileAreIndependentSounds) {
    std::string path = Put("twice.wav", MakeWave({}, Pcm16({5, 6})));
    DSSound* a = Load(path);
    DSSound* b = Load(path);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_NE(a->id, b->id);
    EXPECT_EQ(b->TimerId(), b->id + 9000u);
    ASSERT_EQ(a->SetName("door"), S_OK);
    EXPECT_EQ(DirectSoundInstance->FindSound("door"), a);
    EXPECT_EQ(DirectSoundInstance->FindSound("Door"), nullptr);
    char out[16] = {};
    EXPECT_STREQ(a->GetName(out), "door");
    EXPECT_STREQ(out, "door");
    a->SetVolume(-500);
    EXPECT_EQ(Volume(b), 0);
    a->Release();
    // The sound is gone by now, so its pointer serves only as a value to look up and must not be
    // followed.
    EXPECT_FALSE(DirectSoundInstance->ContainsSound(a));
    EXPECT_TRUE(DirectSoundInstance->ContainsSound(b));
    b->Release();
}

TEST_F(DirectSoundTest, BadFilesFailWithTheirLogLinesAndTheMixerGoesOn) {
    // Each case is one way a file can be unusable. All of them give E_FAIL and a null sound; they
    // differ in the log line, which is put together as before, path, after.
    struct Case {
        const char* name;
        std::string bytes;
        const char* before; // the line around the path; null: no line
        const char* after;
    } cases[] = {
        {"short.wav", "RIFF", "DirectSound::CreateWaveBuffer: not a RIFF WAVE file (", ")"},
        {"adpcm.wav", MakeWave({2, 1, 22050, 4}, "abcd"), "DirectSound::CreateWaveBuffer: not PCM data (",
         ")"},
        {"nodata.wav", MakeWave({}, "ab").substr(0, 36), "DirectSound::CreateWaveBuffer: no data chunk (",
         ")"},
        {"empty.wav", MakeWave({}, ""), nullptr, nullptr},
        {"cut.mp3", "\xFF\xFB\x90", "DirectSound::CreateWaveBuffer: truncated MPEG audio header (", ")"},
        {"junk.mp3", "\xFF\xFB\x90\x00" + std::string(700, '\x5A'), "DSound:ACM Error(",
         "): unspecified error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that a line from an earlier file cannot satisfy the check.
        folders.ClearLog();
        std::string path = Put(c.name, c.bytes);
        DSSound* s = nullptr;
        EXPECT_EQ(DS_LoadSound(path.c_str(), &s, DSBCAPS_CTRLVOLUME, 0), E_FAIL);
        EXPECT_EQ(s, nullptr);
        if (c.before) {
            EXPECT_TRUE(folders.Logged(c.before + path + c.after)) << c.before << path << c.after;
        }
    }
    folders.ClearLog();
    DSSound* s = nullptr;
    EXPECT_EQ(DS_LoadSound(File_MakePath(PATH_SOUND, "missing"), &s, 0, 0), E_FAIL);
    EXPECT_FALSE(folders.Lines().empty()); // the archive's line
    // Failed loads must leave no half-made sound in the list.
    EXPECT_TRUE(DirectSoundInstance->sounds.empty());
    // A good sound still plays.
    DSSound* good = Load(Put("good.wav", MakeWave({1, 1, 44100, 16}, Pcm16({1234, 1234}))));
    ASSERT_TRUE(good);
    good->Play(0);
    EXPECT_EQ(Render(1)[0], 1234);
    good->Release();
}

// The header claims 100000 bytes but only two samples follow. The buffer is sized by the 4 bytes
// that exist, so nothing past the end of the file is played.
TEST_F(DirectSoundTest, SamplesDeclaredBeyondTheFileAreNotRead) {
    std::string path = Put("cut.wav", MakeWave({1, 1, 44100, 16}, Pcm16({300, 400}), {}, {}, {}, 100000));
    DSSound* s = Load(path, 0);
    ASSERT_TRUE(s);
    DSBCAPS caps{};
    caps.dwSize = sizeof caps;
    s->buffer->GetCaps(&caps);
    EXPECT_EQ(caps.dwBufferBytes, 4u);
    s->Release();
}

TEST_F(DirectSoundTest, Mp3HeadersAreDescribedToTheConverter) {
    // Four header bytes and what they must become. In the second row 0xFB means MPEG-1 Layer III
    // and 0x90 means 128 kbit/s at 44100 Hz. The two top bits of the last byte give the channels:
    // only 11 is mono, so 0xC4 gives 1 and 0x40 gives 2.
    struct Case {
        BYTE header[4];
        WORD channels;
        DWORD rate, avg;
        WORD blockSize;
    } cases[] = {
        {{0xFF, 0xF3, 0x80, 0xC4}, 1, 22050, 8000, 417},   // MPEG-2 Layer III 64 kbit/s mono
        {{0xFF, 0xFB, 0x90, 0x00}, 2, 44100, 16000, 417},  // MPEG-1 Layer III 128 kbit/s
        {{0xFF, 0xFB, 0xE4, 0x40}, 2, 48000, 40000, 960},  // MPEG-1 Layer III 320 kbit/s
        {{0xFF, 0xFD, 0x10, 0xC0}, 1, 44100, 4000, 104},   // MPEG-1 Layer II 32 kbit/s mono
        {{0xFF, 0xFF, 0xE0, 0x00}, 2, 44100, 56000, 1462}, // MPEG-1 Layer I 448 kbit/s
        {{0xFF, 0xF7, 0x80, 0x00}, 2, 22050, 16000, 835},  // MPEG-2 Layer I 128 kbit/s
        {{0xFF, 0xE3, 0x84, 0x08}, 2, 12000, 8000, 768},   // MPEG 2.5: the MPEG-2 Layer III row
        {{0xFF, 0xF9, 0x80, 0x0C}, 2, 44100, 0, 0},        // reserved layer: no bitrate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        MPEGLAYER3WAVEFORMAT f{};
        DS_DescribeMp3(c.header, &f);
        EXPECT_EQ(f.wfx.wFormatTag, 0x55);
        EXPECT_EQ(f.wfx.nChannels, c.channels);
        EXPECT_EQ(f.wfx.nSamplesPerSec, c.rate);
        // The bitrate in bytes: 128 kbit/s gives 16000.
        EXPECT_EQ(f.wfx.nAvgBytesPerSec, c.avg);
        EXPECT_EQ(f.wfx.nBlockAlign, 1);
        EXPECT_EQ(f.wfx.cbSize, 12);
        EXPECT_EQ(f.wID, 1);
        EXPECT_EQ(f.fdwFlags, 2u);
        // In every row this is 144 * bitrate / rate, rounded down, whatever the layer: 144 *
        // 128000 / 44100 gives 417. Without a bitrate it is 0.
        EXPECT_EQ(f.nBlockSize, c.blockSize);
        EXPECT_EQ(f.nFramesPerBlock, 1);
        EXPECT_EQ(f.nCodecDelay, 1393);
    }
    EXPECT_STREQ(DS_AcmErrorText(7), "memory allocation error.");
    EXPECT_STREQ(DS_AcmErrorText(20), "driver does not call DriverCallback.");
    // A code without a text of its own gets the general one instead of null.
    EXPECT_STREQ(DS_AcmErrorText(512), "unknown error.");
}

TEST_F(DirectSoundTest, AnMp3DecodesToItsToneWithOrWithoutAnId3Tag) {
    std::string mp3 = Fixture::TestData("tone_22050_mono.mp3");
    // Guards against a missing or cut test file, which would make the checks below fail for the
    // wrong reason.
    ASSERT_GT(mp3.size(), 4000u);
    // An ID3v1 tag is always 128 bytes at the end of the file: 3 for the mark and 125 more. They
    // must not count as audio, so both files have to give the same length.
    std::string tag = "TAG" + std::string(125, ' ');
    std::string plainPath = Put("tone.mp3", mp3);
    std::string taggedPath = Put("tagged.mp3", mp3 + tag);
    PCMWAVEFORMAT f{};
    BYTE* plain = nullptr;
    BYTE* tagged = nullptr;
    DWORD n = DirectSoundInstance->CreateWaveBuffer(plainPath.c_str(), &f, &plain, 0);
    DWORD m = DirectSoundInstance->CreateWaveBuffer(taggedPath.c_str(), nullptr, &tagged, 0);
    ASSERT_TRUE(plain && tagged);
    EXPECT_EQ(f.wf.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(f.wf.nChannels, 1);
    EXPECT_EQ(f.wf.nSamplesPerSec, 22050u);
    EXPECT_EQ(f.wBitsPerSample, 16);
    // The byte rate gives the length: (4593 bytes at 8000 per second + one frame) of 16-bit mono.
    const DWORD expected = ((4593u * 22050 + 7999) / 8000 + 1152) * 2;
    EXPECT_EQ(n, expected);
    EXPECT_EQ(m, expected);
    EXPECT_EQ(std::memcmp(plain, tagged, n), 0);
    // A 441 Hz sine at half scale: 882 sign changes a second, RMS about 11300.
    const int16_t* s = reinterpret_cast<const int16_t*>(plain);
    // Starts 0.1 s in, past any silence at the start of the decoded stream. A quarter of a second
    // of 882 changes per second gives about 220.
    const size_t from = 2205, count = 5512; // 0.1 s to 0.35 s
    int changes = 0;
    double energy = 0;
    for (size_t i = from; i < from + count; ++i) {
        if ((s[i] < 0) != (s[i + 1] < 0)) ++changes;
        energy += static_cast<double>(s[i]) * s[i];
    }
    EXPECT_NEAR(changes, 220, 4);
    // The RMS of a sine is its peak divided by the square root of 2: 16000 gives 11314.
    EXPECT_NEAR(std::sqrt(energy / count), 11314, 1000);
    // The tail beyond the decoded frames is silence.
    EXPECT_EQ(s[n / 2 - 1], 0);
    LocalFree(plain);
    LocalFree(tagged);
    // A length cuts the decoded sound.
    EXPECT_EQ(DirectSoundInstance->CreateWaveBuffer(plainPath.c_str(), nullptr, nullptr, 1000), 1000u);
    // And loading it makes a playing sound.
    DSSound* voice = Load(plainPath);
    // The sound is only loaded and released here; the samples themselves were checked above.
    ASSERT_TRUE(voice);
    voice->Release();
}

// An ID3v2 tag of `body` bytes (sizes are four 7-bit bytes); `flags` 0x10
// adds the footer.
std::string Id3v2(size_t body, unsigned char flags = 0) {
    std::string tag = "ID3\x03";
    tag += '\0';
    tag += static_cast<char>(flags);
    // Seven bits per byte, the highest first, with the top bit always clear. A body of 40 gives 0,
    // 0, 0, 40; one of 30000 gives 0, 1, 106, 48.
    for (int shift : {21, 14, 7, 0})
        tag += static_cast<char>((body >> shift) & 0x7F);
    std::string frames = "TIT2" + std::string("\0\0\0\x06\0\0", 6) + "\0voice";
    // Brings the body to exactly the size written in the header, filled up with zeros.
    frames.resize(body, '\0');
    tag += frames;
    // The footer repeats the header's last seven bytes after another mark. Its 10 bytes are not
    // part of the size, so a body of 40 with a footer takes 60 bytes in all.
    if (flags & 0x10) tag += "3DI" + tag.substr(3, 7);
    return tag;
}

TEST_F(DirectSoundTest, AnMp3BehindAnId3v2TagDecodesAsTheBareMp3) {
    const std::string mp3 = Fixture::TestData("tone_22050_mono.mp3");
    BYTE* plain = nullptr;
    // The decoded bare file is the yardstick: each tagged version must give the same length and
    // the same bytes.
    const DWORD n = DirectSoundInstance->CreateWaveBuffer(Put("bare.mp3", mp3).c_str(), nullptr, &plain, 0);
    ASSERT_GT(n, 0u);
    struct Case {
        const char* name;
        std::string head;
    } cases[] = {
        {"small.mp3", Id3v2(40)},
        {"footer.mp3", Id3v2(40, 0x10)},
        {"padded.mp3", Id3v2(40) + std::string(300, '\0')}, // padding the tag does not count
        {"twotags.mp3", Id3v2(40) + Id3v2(100)},
        {"cover.mp3", Id3v2(30000)}, // larger than the first read of the file's head
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folders.ClearLog();
        const std::string path = Put(c.name, c.head + mp3);
        PCMWAVEFORMAT f{};
        BYTE* pcm = nullptr;
        // The length is worked out from the number of audio bytes, so a tag counted as audio would
        // make it larger than n.
        ASSERT_EQ(DirectSoundInstance->CreateWaveBuffer(path.c_str(), &f, &pcm, 0), n) << folders.captured;
        EXPECT_EQ(f.wf.nSamplesPerSec, 22050u);
        EXPECT_EQ(std::memcmp(pcm, plain, n), 0);
        LocalFree(pcm);
        // The length forms read only the file's head: it reaches past the tag.
        EXPECT_EQ(DirectSoundInstance->CreateWaveBuffer(path.c_str(), nullptr, nullptr, 1000), 1000u);
        DSSound* voice = Load(path, DSBCAPS_CTRLVOLUME, 2000);
        ASSERT_TRUE(voice);
        voice->Release();
    }
    LocalFree(plain);

    // A tag that claims more than the file holds leaves no audio: a logged failure.
    folders.ClearLog();
    // Keeps the first six bytes of a valid tag but writes the largest size the four bytes can
    // hold, 268435455, in front of only 500 bytes of audio.
    const std::string cut = Put("cut.mp3", Id3v2(40).substr(0, 6) + std::string("\x7F\x7F\x7F\x7F") +
                                               mp3.substr(0, 500));
    DSSound* s = nullptr;
    EXPECT_EQ(DS_LoadSound(cut.c_str(), &s, DSBCAPS_CTRLVOLUME, 0), E_FAIL);
    EXPECT_EQ(s, nullptr);
    EXPECT_TRUE(folders.Logged("DirectSound::CreateWaveBuffer: not a RIFF WAVE file (" + cut + ")"));
}

// The sound lasts 4410 frames, a tenth of a second, and is mixed in two halves. The timer checks
// once a second: at the first check the sound still plays and stays, at the second it has ended
// and goes. An ended sound can therefore live on for up to a second.
TEST_F(DirectSoundTest, PlayAndDeleteGoesWithinASecondOfTheEnd) {
    std::string path = Put("once.wav", MakeWave({1, 1, 44100, 16}, Pcm16(Ramp(4410))));
    ASSERT_EQ(DS_PlaySound(path.c_str(), -600, nullptr, DSBCAPS_CTRLVOLUME), S_OK);
    ASSERT_EQ(DirectSoundInstance->sounds.size(), 1u);
    DSSound* s = DirectSoundInstance->sounds.front();
    EXPECT_EQ(Volume(s), -600);
    EXPECT_EQ(Sound_GetStatus(s), DSBSTATUS_PLAYING);
    Render(2205);
    Advance(1000); // still playing: kept
    ASSERT_TRUE(DirectSoundInstance->ContainsSound(s));
    Render(2205);
    EXPECT_EQ(Sound_GetStatus(s), 0u);
    Advance(999);
    EXPECT_TRUE(DirectSoundInstance->ContainsSound(s));
    Advance(1);
    EXPECT_FALSE(DirectSoundInstance->ContainsSound(s));
    EXPECT_TRUE(DirectSoundInstance->sounds.empty());
    // 9000 is the timer number of the sound with id 0. KillTimer returns FALSE when there is no
    // such timer.
    EXPECT_FALSE(KillTimer(window, 9000)); // the timer went with the sound
}

// Passing a pointer to receive the sound changes the owner: it is loaded and its volume set, but
// it is neither started nor given a timer. Even after five seconds it is there until the holder
// releases it.
TEST_F(DirectSoundTest, AHolderReceivesTheSoundUnplayed) {
    std::string path = Put("held.wav", MakeWave({}, Pcm16({1, 2})));
    DSSound* s = nullptr;
    ASSERT_EQ(DS_PlaySound(path.c_str(), -1000, &s, DSBCAPS_CTRLVOLUME), S_OK);
    ASSERT_TRUE(s);
    EXPECT_EQ(Volume(s), -1000);
    EXPECT_EQ(Sound_GetStatus(s), 0u);
    EXPECT_EQ(Sound_Play(s, DSBPLAY_LOOPING), S_OK);
    EXPECT_EQ(Sound_GetStatus(s), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    Advance(5000);
    EXPECT_TRUE(DirectSoundInstance->ContainsSound(s));
    DWORD play = 1, write = 1;
    EXPECT_EQ(s->GetCurrentPosition(&play, &write), 0);
    // Nothing has been rendered, so the sound has not moved although the clock has.
    EXPECT_EQ(play, 0u);
    s->Release();
    EXPECT_EQ(Sound_GetStatus(nullptr), 0u);
}

TEST_F(DirectSoundTest, AFailedPlayDeletesTheSoundAtOnce) {
    // A sound without a buffer cannot play. The call takes over the object even then, so the
    // pointer is not used or released afterwards.
    DSSound* orphan = new DSSound();
    EXPECT_EQ(orphan->PlayAndDelete(), 0);
    EXPECT_TRUE(folders.Logged("DSSound::PlayAndDelete: DSERR_GENERIC"));
}

// A fade is cut into 100 steps: 10000 units in 2000 ms make 100 units every 20 ms. After the last
// step the sound stops its own timer.
TEST_F(DirectSoundTest, AFadeStepsAHundredTimesOnTheWindowTimer) {
    DSSound* s = Load(Put("fade.wav", MakeWave({}, Pcm16({1, 2}))));
    ASSERT_TRUE(s);
    s->SetVolume(-10000);
    s->FadeVolume(0, 2000);
    EXPECT_EQ(s->fadeSteps, 100);
    EXPECT_EQ(s->fadeStep, 100);
    Advance(19);
    EXPECT_EQ(Volume(s), -10000);
    Advance(1);
    EXPECT_EQ(Volume(s), -9900);
    Advance(20);
    EXPECT_EQ(Volume(s), -9800);
    for (int i = 0; i < 98; ++i)
        Advance(20);
    EXPECT_EQ(Volume(s), 0);
    EXPECT_FALSE(KillTimer(window, s->TimerId()));
    // Integer steps: from 0 to -150 moves by -1 a step, and the last step
    // lands on the target.
    s->FadeVolume(-150, 1000);
    for (int i = 0; i < 99; ++i)
        Advance(10);
    // -150 / 100 is cut to -1, so 99 steps reach only -99. The hundredth sets the target itself
    // rather than adding a step, which makes up for the 51 units lost to rounding.
    EXPECT_EQ(Volume(s), -99);
    Advance(10);
    EXPECT_EQ(Volume(s), -150);
    for (int i = 0; i < 10; ++i)
        Advance(10);
    EXPECT_EQ(Volume(s), -150);
    // A change of volume during the fade does not move its end.
    s->FadeVolume(-10000, 1000);
    for (int i = 0; i < 50; ++i)
        Advance(10);
    // Set halfway through. The steps go on, and as the last one sets the target, the fade still
    // ends at -10000.
    s->SetVolume(-20);
    for (int i = 0; i < 60; ++i)
        Advance(10);
    EXPECT_EQ(Volume(s), -10000);
    s->Release();
}

TEST_F(DirectSoundTest, AFadedPlayAndDeleteSoundIsStillDeletedWhenItEnds) {
    std::string path = Put("fadeonce.wav", MakeWave({1, 1, 44100, 16}, Pcm16(Ramp(441))));
    ASSERT_EQ(DS_PlaySound(path.c_str(), 0, nullptr, DSBCAPS_CTRLVOLUME), S_OK);
    DSSound* s = DirectSoundInstance->sounds.front();
    s->FadeVolume(-2000, 1000);
    // Plays the sound to its end before the first fade step. It must nevertheless survive the
    // whole fade and be deleted only a second after it: the wait for deletion starts again once
    // the fade is done.
    Render(441);
    for (int i = 0; i < 100; ++i)
        Advance(10);
    EXPECT_EQ(Volume(s), -2000);
    ASSERT_TRUE(DirectSoundInstance->ContainsSound(s));
    Advance(1000);
    EXPECT_FALSE(DirectSoundInstance->ContainsSound(s));
}

// A duplicate has its own id and its own playing position but no copy of the samples. The original
// is released first below, and the duplicate must still be releasable after that.
TEST_F(DirectSoundTest, ADuplicateSharesTheSamplesWithANewId) {
    std::vector<int16_t> samples = {111, 222, 333};
    DSSound* a = Load(Put("dup.wav", MakeWave({1, 1, 44100, 16}, Pcm16(samples))), DSBCAPS_CTRLVOLUME);
    DSSound* d = nullptr;
    EXPECT_EQ(DirectSoundInstance->DuplicateBuffer(a, &d), 0);
    ASSERT_TRUE(d);
    EXPECT_NE(d->id, a->id);
    EXPECT_EQ(d->flags, a->flags);
    EXPECT_EQ(d->name, nullptr);
    d->Play(0);
    std::vector<int16_t> out = Render(3);
    EXPECT_EQ(out[0], 111);
    EXPECT_EQ(out[4], 333);
    DSSound* none = nullptr;
    // The result is 0 even on failure. Callers have to look at the pointer, which stays null.
    EXPECT_EQ(DirectSoundInstance->DuplicateBuffer(nullptr, &none), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(folders.Logged("DirectSound::DuplicateBuffer: DSERR_INVALIDPARAM"));
    a->Release();
    d->Release();
}

TEST_F(DirectSoundTest, WorldPositionsGoThroughTheThreeDInterface) {
    // Two equal samples, so the second check gives the same value whether or not the muted frame
    // used up the first.
    std::string path = Put("pos.wav", MakeWave({1, 1, 44100, 16}, Pcm16({20000, 20000})));
    DSSound* s = Load(path, DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_MUTE3DATMAXDISTANCE);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->SetWorldPos(0, 0, 4, DS3D_IMMEDIATE), 0);
    // The sound is 4 away and its maximum is 3, which together with the mute flag silences it.
    // With the maximum raised to 10 it is heard at minimum / distance, 2 / 4, so 20000 becomes
    // 10000.
    EXPECT_EQ(s->SetWorldDistance(2, 3, DS3D_IMMEDIATE), 0);
    D3DVECTOR p{};
    EXPECT_EQ(s->GetWorldPos(&p), 0);
    EXPECT_EQ(p.z, 4.0f);
    s->Play(0);
    EXPECT_EQ(Render(1)[0], 0); // beyond the maximum distance: muted
    s->SetWorldDistance(2, 10, DS3D_IMMEDIATE);
    EXPECT_EQ(Render(1)[0], 10000);
    s->Release();
    // A stereo file cannot be 3D; the plain sound logs its 3D calls.
    std::string stereo = Put("stereo.wav", MakeWave({1, 2, 44100, 16}, Pcm16({1, 2})));
    DSSound* none = nullptr;
    // The same three flags as above, written as a number. DirectSound refuses 3D control for more
    // than one channel.
    EXPECT_EQ(DS_LoadSound(stereo.c_str(), &none, 0x20090, 0), DSERR_INVALIDPARAM);
    EXPECT_TRUE(folders.Logged("DirectSound::CreateBuffer: DSERR_INVALIDPARAM"));
    EXPECT_TRUE(DirectSoundInstance->sounds.empty());
    DSSound* flat = Load(stereo, DSBCAPS_CTRLVOLUME);
    flat->SetWorldPos(1, 2, 3, DS3D_IMMEDIATE);
    EXPECT_TRUE(folders.Logged("DSSound::SetWorldPos: DSERR_NOINTERFACE"));
    flat->Release();
}

// The three sounds have running timers and no holder. DeleteAllSounds removes them but keeps the
// instance, so another sound can be played; DS_Delete then takes that one along with the instance.
TEST_F(DirectSoundTest, DeletingTheInstanceDeletesEverySound) {
    std::string path = Put("many.wav", MakeWave({}, Pcm16({1, 2})));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(DS_PlaySound(path.c_str(), 0, nullptr, DSBCAPS_CTRLVOLUME), S_OK);
    EXPECT_EQ(DirectSoundInstance->sounds.size(), 3u);
    DirectSoundInstance->DeleteAllSounds();
    EXPECT_TRUE(DirectSoundInstance->sounds.empty());
    ASSERT_EQ(DS_PlaySound(path.c_str(), 0, nullptr, DSBCAPS_CTRLVOLUME), S_OK);
    DS_Delete();
    EXPECT_EQ(DirectSoundInstance, nullptr);
    // Moves the clock past the deletion timer. Had the timer outlived its sound, dispatching it
    // here would reach freed memory.
    Advance(2000); // its timer went with it
}

} // namespace
