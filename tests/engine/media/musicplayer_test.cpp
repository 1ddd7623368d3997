// The music player's hidden window and its stream thread on the offline mixer:
// refills checked byte by byte against the files, the play modes, stop and
// replacement, pause and position on the fake clock, fades through the window
// timer, bad files, and the CD device on a machine without a CD drive.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/media/DirectSound.h"
#include "engine/media/MusicPlayer.h"
#include "engine/data/PathKind.h"
#include "platform/win32/backend.h"
#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/WaveWriter.h"
#include "tests/fixtures/TestWindow.h"

namespace {

using Fixture::MakeWave;

// Must equal the size of the player's stream buffer, since the tests take every wrap, every
// preload length and every full buffer comparison from it.
constexpr DWORD kBuffer = 131072;
constexpr DWORD kFrame = 4; // 16-bit stereo at the output rate: one frame per render step
// The fields in order are format tag 1 (PCM), two channels, 44100 Hz and 16 bits, which makes four
// bytes a frame and matches kFrame. With that match a count of rendered bytes is also a count of
// file bytes.
const Fixture::WaveSpec kSpec{1, 2, 44100, 16};

// Adds no handling of its own. The test that registers the MUSIC class itself borrows it as a
// valid window procedure.
LRESULT OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

// Distinct bytes per file and position, unlike anywhere a buffer length away.
uint8_t PatternByte(uint32_t i, int seed) {
    // The third term separates bytes one buffer apart. With seed 1, position 0 gives 53, while
    // position 131072 gives 2 * 101 = 202, plus 53, so 255. The low byte and the 37 term are the
    // same at both places, so without the 101 term stale data from the previous round would pass
    // as a refill.
    return static_cast<uint8_t>((i ^ ((i >> 8) * 37) ^ ((i >> 16) * 101)) + seed * 53);
}
std::string Pattern(size_t size, int seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(PatternByte(static_cast<uint32_t>(i), seed));
    return s;
}

// Polls with a generous bound; the stream thread wakes every 100 ms.
bool WaitFor(const std::function<bool()>& done) {
    // The deadline uses the real steady clock, because the stream thread runs in real time while
    // the fake clock moves only when a test advances it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the deadline, so one that already holds returns true without
    // sleeping.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Copies the whole buffer as it stands now, played or not. A null sound or a failed lock gives an
// empty string, so the caller's comparison fails instead of crashing.
std::string BufferBytes(DSSound* s) {
    LPVOID p1 = nullptr, p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // Locking the entire buffer from offset 0 needs no wrap, so the first region holds everything
    // and the second is not copied.
    if (!s || FAILED(s->buffer->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER))) return {};
    std::string out(static_cast<const char*>(p1), n1);
    s->buffer->Unlock(p1, n1, p2, n2);
    return out;
}

// Plays that many bytes of every playing buffer.
void Render(DWORD bytes) {
    // Two 16-bit samples make a frame: 100000 bytes are 25000 frames and 50000 samples. The mixed
    // output is thrown away; the call serves to move the play cursors. Byte counts should be
    // multiples of kFrame, as the division drops a remainder.
    std::vector<int16_t> out(bytes / kFrame * 2);
    Plat_DsoundRender(out.data(), bytes / kFrame);
}

LONG VolumeOf(DSSound* s) {
    // DirectSound volumes run from -10000 to 0, so a leftover 1 shows that GetVolume wrote
    // nothing.
    LONG v = 1;
    s->buffer->GetVolume(&v);
    return v;
}

// Gives each test a fresh owner window, a fake clock and an offline DirectSound device. The player
// itself is not created here, because the tests choose its device and one of them needs creation
// to fail.
class MusicTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The window backend and the clock are switched before the window is made, so that the
        // window and the fade timer run on them from the start.
        Plat_UseTestWindowBackend();
        Plat_UseFakeClock(true);
        owner = TestWindow_Create(OwnerProc);
        ASSERT_TRUE(owner);
        // The offline backend has to be chosen before DS_Create opens a device. From then on sound
        // advances only through Render, which makes cursor positions exact.
        ASSERT_TRUE(Plat_DsoundUseOfflineBackend());
        ASSERT_EQ(DS_Create(owner, nullptr), S_OK);
        // Start times of 0 mean "none yet".
        Plat_AdvanceFakeClock(1.0);
    }
    void TearDown() override {
        // The teardown runs in reverse order of dependence: the hook goes first, then the player
        // with its thread and buffer, and only then the DirectSound device that the buffer came
        // from.
        Music_SetStreamPassHook(nullptr);
        Music_Destroy();
        DS_Delete();
        SoundDriver_Clear();
        // Windows will not unregister a class that still has a window, so the window is destroyed
        // before its class.
        DestroyWindow(owner);
        UnregisterClassA("quorin", nullptr);
        Plat_UseFakeClock(false);
    }

    // Writes a file under the music folder and returns the full path the player takes. The folder
    // fixture is given a forward slash and the path builder a backslash.
    std::string Put(const std::string& name, const std::string& bytes) {
        folders.Put("music/" + name, bytes);
        return File_MakePath(PATH_ROOT, ("music\\" + name).c_str());
    }
    void Pump() {
        // The null window handle takes messages for all windows of this thread, so timer messages
        // of the player's hidden window are dispatched along with the owner's.
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    }
    // Moves the clock first and pumps afterwards, so a timer that falls due within the step is
    // handled before the call returns. The fade tests rely on this and go forward 50 ms at a time
    // to see each step.
    void Advance(int ms) {
        Plat_AdvanceFakeClock(ms / 1000.0);
        Pump();
    }
    // Members are destroyed after TearDown has run, so the files outlast the stream that reads
    // them.
    ArchiveFolders folders{"musicplayer"};
    HWND owner = nullptr;
};

// Follows the stream as the thread should write it: the byte at stream
// position k lands in the buffer at k mod 128 KB.
class StreamModel {
  public:
    // The preloaded count is what Music_Play has already put in the buffer. A full preload of
    // 131072 bytes makes the write offset 0, the same as the starting play offset.
    StreamModel(std::function<uint8_t(uint64_t)> byteAt, DWORD preloaded)
        : byteAt_(std::move(byteAt)), written_(preloaded), write_(preloaded % kBuffer) {}

    // Plays the given bytes, then waits for the refill and checks it.
    void Play(DWORD bytes) {
        // Example from a full preload: the first Play(100000) moves the play offset to 100000 and
        // expects 100000 new bytes from offset 0. The second moves it to 200000 - 131072 = 68928
        // and expects another 100000 from offset 100000 on, across the wrap.
        Render(bytes);
        play_ = (play_ + bytes) % kBuffer;
        DSSound* s = Music_StreamSound();
        ASSERT_TRUE(s);
        DWORD cursor = 0;
        s->GetCurrentPosition(&cursor, nullptr);
        // Checks the model's own arithmetic against the real cursor first, so that a mismatch here
        // is not mistaken for a bad refill.
        ASSERT_EQ(cursor, play_);
        // The played bytes not yet replaced, counted around the ring. Adding kBuffer keeps the
        // difference from going below zero. Equal offsets give 0, which cannot be told from a
        // whole buffer due, so callers choose steps that keep the two apart.
        const DWORD space = (play_ + kBuffer - write_) % kBuffer;
        // With less than 16 KB free no refill is awaited. The write offset stays where it was, so
        // those bytes are counted in the next call's space.
        if (space < 16384) return;
        // A refill goes right up to the play cursor, and nothing renders during the wait, so the
        // target stands still while the thread works.
        ASSERT_TRUE(WaitFor([&] { return Music_StreamWriteCursor() == play_; }))
            << "no refill up to " << play_;
        const std::string b = BufferBytes(s);
        ASSERT_EQ(b.size(), kBuffer);
        for (DWORD i = 0; i < space; ++i) {
            const DWORD at = (write_ + i) % kBuffer;
            ASSERT_EQ(static_cast<uint8_t>(b[at]), byteAt_(written_ + i))
                << "stream byte " << (written_ + i) << " at buffer offset " << at;
        }
        // Both fields move together, which keeps the write offset equal to the written count
        // modulo kBuffer.
        written_ += space;
        write_ = play_;
    }
    uint64_t Written() const { return written_; }

  private:
    std::function<uint8_t(uint64_t)> byteAt_;
    // Total stream bytes expected in the buffer so far. It never wraps, unlike the two offsets
    // below it, so it can index the file data.
    uint64_t written_;
    DWORD write_;
    DWORD play_ = 0;
};

// ---- Streaming ------------------------------------------------------------------------

TEST_F(MusicTest, RefillsAcrossTheWrapCarryTheFileDataInEachMode) {
    struct Case {
        int mode;
        DWORD size;
    };
    // 300000 bytes span more than two buffers. 140000 is barely longer than one, so the end of the
    // file soon falls inside a refill.
    for (const Case c :
         {Case{MUSIC_MODE_LOOP, 300000}, Case{MUSIC_MODE_ONCE, 300000}, Case{MUSIC_MODE_LOOP, 140000}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " size " << c.size);
        ASSERT_TRUE(Music_Create(owner, MUSIC_DEVICE_PCM));
        const std::string data = Pattern(c.size, c.mode);
        const std::string path = Put("bgm01a.wav", MakeWave(kSpec, data));
        ASSERT_EQ(Music_Play(0, path.c_str(), c.mode, true), 1);
        DSSound* s = Music_StreamSound();
        ASSERT_TRUE(s);
        // The DirectSound buffer loops even when the music plays once, because it is used as a
        // ring. The play mode decides only what is written into it.
        EXPECT_EQ(Sound_GetStatus(s), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
        EXPECT_EQ(BufferBytes(s), data.substr(0, kBuffer));
        EXPECT_TRUE(Music_IsPlaying());
        EXPECT_EQ(Music_GetMode(), c.mode);

        StreamModel model(
            [&](uint64_t k) -> uint8_t {
                // Past the end of a file played once the stream goes on with zero bytes, which is
                // silence in 16-bit samples. Without them the ring would repeat old music.
                if (c.mode == MUSIC_MODE_ONCE) return k < data.size() ? static_cast<uint8_t>(data[k]) : 0;
                return static_cast<uint8_t>(data[k % data.size()]);
            },
            kBuffer);
        // Steps that never land on the write cursor, through three wraps of the
        // buffer and past the end of the file.
        while (model.Written() < 3 * kBuffer + c.size) {
            // The assertions inside Play return from Play alone, so the loop has to look for a
            // fatal failure itself. Otherwise it would go on with a model that no longer matches
            // the stream.
            model.Play(100000);
            if (HasFatalFailure()) return;
        }
        // The next case writes the same file name. If that music were still playing, a request for
        // it would return 0 and start nothing.
        Music_Destroy();
    }
}

TEST_F(MusicTest, AnIntroGivesWayToItsLoopFile) {
    ASSERT_TRUE(Music_Create(owner, MUSIC_DEVICE_PCM));
    // Intros shorter and longer than the buffer: a short one is followed by its
    // loop file at once, before the buffer first comes round.
    for (DWORD introSize : {150000u, 40000u}) {
        SCOPED_TRACE(introSize);
        const std::string intro = Pattern(introSize, 5);
        const std::string loop = Pattern(90000, 6);
        folders.Put("music/bgm03a.wav", MakeWave(kSpec, intro));
        folders.Put("music/bgm03b.wav", MakeWave(kSpec, loop));
        const std::string introPath = File_MakePath(PATH_MUSIC, 3);
        ASSERT_EQ(Music_Play(0, introPath.c_str(), MUSIC_MODE_INTRO_LOOP, true), 1);
        char name[MAX_PATH];
        Music_GetStreamName(name, sizeof name);
        // The last five characters, "a.wav", are exchanged for "b.wav". The stream reports the
        // loop file's name from the start, even while the intro is still sounding.
        EXPECT_EQ(std::string(name), introPath.substr(0, introPath.size() - 5) + "b.wav");
        EXPECT_EQ(std::string(Music.RequestName), std::string(name));

        StreamModel model(
            [&](uint64_t k) -> uint8_t {
                if (k < intro.size()) return static_cast<uint8_t>(intro[k]);
                // The loop's own offset starts at the end of the intro: with an intro of 150000
                // bytes, stream byte 150000 is loop byte 0 and byte 240000 is loop byte 0 again.
                return static_cast<uint8_t>(loop[(k - intro.size()) % loop.size()]);
            },
            std::min<DWORD>(introSize, kBuffer));
        if (introSize < kBuffer) {
            // The rest of the buffer is due at once.
            ASSERT_TRUE(WaitFor([] { return Music_StreamWriteCursor() == 0; }));
            const std::string b = BufferBytes(Music_StreamSound());
            EXPECT_EQ(b.substr(0, introSize), intro);
            // After 40000 intro bytes 91072 are left: the whole loop of 90000 and then its first
            // 1072 bytes again.
            EXPECT_EQ(b.substr(introSize), loop + loop.substr(0, kBuffer - introSize - loop.size()));
        } else {
            while (model.Written() < introSize + 3 * loop.size()) {
                model.Play(70000);
                if (HasFatalFailure()) return;
            }
        }
        // The loop file is what plays now: asking for it goes on, asking for
        // the intro starts the pair again.
        DSSound* before = Music_StreamSound();
        EXPECT_EQ(Music_Play(0, name, MUSIC_MODE_INTRO_LOOP, true), 0);
        EXPECT_EQ(Music_StreamSound(), before);
        // Ends the loop file before the next round rewrites both files under the same names.
        Music_Stop();
    }
}

TEST_F(MusicTest, SmallFilesPlayFromTheBufferAlone) {
    ASSERT_TRUE(Music_Create(owner, MUSIC_DEVICE_PCM));
    // One frame short of the full buffer, so the whole file fits and the thread has nothing to
    // stream.
    const std::string data = Pattern(131068, 9);
    const std::string path = Put("bgm02a.wav", MakeWave(kSpec, data));
    struct Case {
        int mode;
        DWORD status;
    };
    for (const Case c :
         {Case{MUSIC_MODE_LOOP, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING}, Case{MUSIC_MODE_ONCE, 0}}) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(Music_Play(0, path.c_str(), c.mode, true), 1);
        DSSound* s = Music_StreamSound();
        ASSERT_TRUE(s);
        EXPECT_EQ(BufferBytes(s), data);
        // Together the two calls play 200000 bytes, more than the file holds. A looping buffer has
        // come round and still plays, while a single play has run out and stopped.
        Render(100000);
        Render(100000);
        EXPECT_EQ(Sound_GetStatus(s), c.status);
        // No refill: the buffer still holds the whole file.
        EXPECT_EQ(Music_StreamWriteCursor(), 131068u);
        EXPECT_EQ(BufferBytes(s), data);
        Music_Stop();
    }
}

TEST_F(MusicTest, AWaveWithExtraChunksStreamsOnlyItsData) {
    ASSERT_TRUE(Music_Create(owner, MUSIC_DEVICE_PCM));
    // Longer than the buffer, so the refills have to seek back to the start of the data on each
    // loop. Starting at the wrong offset or reading on into another chunk would put foreign bytes
    // into the comparison.
    const std::string data = Pattern(200000, 3);
    const std::string path =
        Put("bgm04a.wav", MakeWave(kSpec, data, {{"LIST", std::string(300, 'L')}},
                                   {{"fact", std::string(4, 'f')}}, {{"cue ", std::string(5000, 'c')}}));
    ASSERT_EQ(Music_Play(0, path.c_str(), MUSIC_MODE_LOOP, true), 1);
    EXPECT_EQ(BufferBytes(Music_StreamSound()), data.substr(0, kBuffer));
    StreamModel model([&](uint64_t k) { return static_cast<uint8_t>(data[k % data.size()]); }, kBuffer);
    while (model.Written() < 2 * data.size()) {
        model.Play(90000);
        if (HasFatalFailure()) return;
    }
}

TEST_F(MusicTest, ATruncatedWaveLoopsOverTheBytesItHas) {
    ASSERT_TRUE(Music_Create(owner, MUSIC_DEVICE_PCM));
    const std::string data = Pattern(200000, 4);
    // The last argument overstates the data length as 1000000 bytes where 200000 are present. The
    // loop has to turn at the real end, so the model takes its modulus from the data and not from
    // the header.
    const std::string path = Put("bgm05a.wav", MakeWave(kSpec, data, {}, {}, {}, 1000000));
    ASSERT_EQ(Music_Play(0, path.c_str(), MUSIC_MODE_LOOP, true), 1);
    StreamModel model([&](uint64_t k) { return static_cast<uint8_t>(data[k % data.size()]); }, kBuffer);
    while (model.Written() < 2 * data.size()) {
        model.Play(90000);
        if (HasFatalFailure()) return;
    }
}

TEST_F(MusicTest, BadFilesFailWithTheirLogLineAndThePlayerGoesOn) {
    ASSERT_TRUE(Music_Create(owner, MUSIC_DEVICE_PCM));
    struct Case {
        const char* name;
        std::string bytes;
        const char* text;
    };
    std::string noData = MakeWave(kSpec, "");
    // A chunk header is four bytes of name and four of length. With no samples behind it, cutting
    // eight bytes removes the data chunk entirely.
    noData.resize(noData.size() - 8); // the data chunk's header goes
    const Case cases[] = {
        {"noise.wav", std::string(5000, 'n'), "not a RIFF WAVE file"},
        {"nodata.wav", noData, "no data chunk"},
        {"adpcm.wav", MakeWave({2, 2, 44100, 4}, std::string(4000, 'a')), "not PCM data"},
        {"cut.wav", MakeWave(kSpec, "").substr(0, 30), "no format chunk"},
    };
    const std::string good = Put("good.wav", MakeWave(kSpec, Pattern(4000, 1)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Put(c.name, c.bytes);
        // Cleared for each case, so an earlier line cannot satisfy the check below.
        folders.ClearLog();
        EXPECT_EQ(Music_Play(0, path.c_str(), MUSIC_MODE_LOOP, true), 0);
        EXPECT_TRUE(
            folders.Logged(std::string("DirectSound::CreateWaveBuffer: ") + c.text + " (" + path + ")"));
        // From the second case on the good file is still playing when the bad one is asked for. A
        // failed request therefore ends the old music as well, leaving no thread and no sound
        // behind.
        EXPECT_FALSE(Music_IsPlaying());
        EXPECT_FALSE(Music_StreamThreadExists());
        EXPECT_EQ(Music_StreamSound(), nullptr);
        EXPECT_EQ(Music_Play(0, good.c_str(), MUSIC_MODE_LOOP, true), 1);
        EXPECT_TRUE(Music_IsPlaying());
    }
    // A missing file is silence too.
    EXPECT_EQ(Music_Play(0, (folders.Prog() + "music\\none.wav").c_str(), MUSIC_MODE_LOOP, true), 0);
    EXPECT_FALSE(Music_IsPlaying());
}

TEST_F(MusicTest, ALoopFileOfAnotherFormatIsNotTaken) {
    ASSERT_TRUE(Music_Create(owner, MUSIC_DEVICE_PCM));
    const std::string intro = Pattern(150000, 1);
    folders.Put("music/bgm07a.wav", MakeWave(kSpec, intro));
    folders.Put("music/bgm07b.wav", MakeWave({1, 1, 22050, 16}, Pattern(50000, 2)));
    const std::string introPath = File_MakePath(PATH_MUSIC, 7);
    std::string loopPath = introPath;
    // The fifth character from the end is the letter before ".wav", which turns the intro's name
    // into its loop file's name.
    loopPath[loopPath.size() - 5] = 'b';
    // The request still counts as started: a mismatched loop file costs a log line, not the music.
    ASSERT_EQ(Music_Play(0, introPath.c_str(), MUSIC_MODE_INTRO_LOOP, true), 1);
    EXPECT_TRUE(folders.Logged("MusicStream: loop file format differs from its intro (" + loopPath + ")"));
    // The intro then loops on its own.
    StreamModel model([&](uint64_t k) { return static_cast<uint8_t>(intro[k % intro.size()]); }, kBuffer);
    while (model.Written() < 2 * intro.size()) {
        model.Play(90000);
        if (HasFatalFailure()) return;
    }
}

// ---- Requests, stop and replacement ---------------------------------------------------------

TEST_F(MusicTest, TheSameMusicInAnyCaseGoesOnAndStopEndsTheThread) {
    ASSERT_TRUE(Music_Create(owner, MUSIC_DEVICE_PCM));
    const std::string path = Put("bgm06a.wav", MakeWave(kSpec, Pattern(300000, 2)));
    ASSERT_EQ(Music_Play(0, path.c_str(), MUSIC_MODE_LOOP, true), 1);
    DSSound* s = Music_StreamSound();
    std::string upper = path;
    // Only the part below the program folder changes case. The cast to unsigned char is needed
    // because toupper is undefined for negative values other than EOF.
    for (size_t i = folders.Prog().size(); i < upper.size(); ++i)
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
    EXPECT_EQ(Music_Play(0, upper.c_str(), MUSIC_MODE_LOOP, true), 0);
    EXPECT_EQ(Music_StreamSound(), s);
    EXPECT_TRUE(Music_IsPlaying());

    EXPECT_EQ(Music_Stop(), 1);
    // Stop returns only after the thread has gone, so this can be checked at once without polling.
    EXPECT_FALSE(Music_StreamThreadExists());
    EXPECT_EQ(Music_StreamSound(), nullptr);
    EXPECT_FALSE(Music_IsPlaying());
    EXPECT_EQ(Music_GetPosition(), 0u);
    // Stopped, the same name starts again.
    EXPECT_EQ(Music_Play(0, path.c_str(), MUSIC_MODE_LOOP, true), 1);
    Music_Destroy();
    EXPECT_FALSE(Music_StreamThreadExists());
    EXPECT_FALSE(Music_IsEnabled());
    EXPECT_EQ(FindWindowA("MUSIC", "MUSIC"), nullptr);
}

std::atomic<bool> g_hold{false};
std::atomic<bool> g_held{false};
// Keeps the stream thread inside a pass until the test lets it go. g_held tells the test that the
// thread has arrived; both flags are atomic because two threads use them.
void HoldingPass() {
    while (g_hold.load()) {
        g_held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST_F(MusicTest, AReplacementIsDroppedWhileTheOldThreadDoesNotEnd) {
    ASSERT_TRUE(Music_Create(owner, MUSIC_DEVICE_PCM));
    const std::string first = Put("bgm08a.wav", MakeWave(kSpec, Pattern(300000, 1)));
    const std::string second = Put("bgm09a.wav", MakeWave(kSpec, Pattern(300000, 2)));
    // The flags are set before the hook is installed and the music starts, so the very first pass
    // is already caught.
    g_hold = true;
    g_held = false;
    Music_SetStreamPassHook(HoldingPass);
    ASSERT_EQ(Music_Play(0, first.c_str(), MUSIC_MODE_LOOP, true), 1);
    DSSound* s = Music_StreamSound();
    // The second request must not come before the thread is inside the hook, or the thread could
    // still end in time and the replacement would succeed.
    ASSERT_TRUE(WaitFor([] { return g_held.load(); }));
    // The old thread is stuck past the second's wait: the request is dropped.
    EXPECT_EQ(Music_Play(0, second.c_str(), MUSIC_MODE_LOOP, true), 0);
    EXPECT_TRUE(Music_StreamThreadExists());
    // A dropped request leaves the first music whole: its thread and its sound are still the ones
    // in place.
    EXPECT_EQ(Music_StreamSound(), s);
    g_hold = false;
    EXPECT_EQ(Music_Play(0, second.c_str(), MUSIC_MODE_LOOP, true), 1);
    char name[MAX_PATH];
    Music_GetStreamName(name, sizeof name);
    EXPECT_EQ(std::string(name), second);
}

// ---- Pause, position, volume and fades ------------------------------------------------------

TEST_F(MusicTest, PauseAndPositionFollowTheClock) {
    ASSERT_TRUE(Music_Create(owner, MUSIC_DEVICE_PCM));
    const std::string path = Put("bgm10a.wav", MakeWave(kSpec, Pattern(300000, 1)));
    ASSERT_EQ(Music_Play(0, path.c_str(), MUSIC_MODE_LOOP, true), 1);
    DSSound* s = Music_StreamSound();
    Advance(1234);
    EXPECT_EQ(Music_GetPosition(), 1234u);
    Music_Pause(1);
    EXPECT_EQ(Sound_GetStatus(s) & DSBSTATUS_PLAYING, 0u);
    EXPECT_FALSE(Music_IsPlaying());
    // While paused the position reads 0, but the start time is kept, as the 1734 after the resume
    // shows (1234 before the pause and 500 during it).
    EXPECT_EQ(Music_GetPosition(), 0u);
    Advance(500);
    Music_Pause(0);
    EXPECT_EQ(Sound_GetStatus(s), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // The position counts from the first start, time paused included.
    EXPECT_EQ(Music_GetPosition(), 1734u);
    Music_Stop();

    // Started held: nothing plays and the position starts at the resume.
    ASSERT_EQ(Music_Play(0, path.c_str(), MUSIC_MODE_LOOP, false), 1);
    s = Music_StreamSound();
    EXPECT_EQ(Sound_GetStatus(s), 0u);
    EXPECT_FALSE(Music_IsPlaying());
    Advance(300);
    Music_Pause(0);
    EXPECT_EQ(Sound_GetStatus(s), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    Advance(40);
    // The 300 ms spent held do not count, because no start time existed until the resume.
    EXPECT_EQ(Music_GetPosition(), 40u);
}

TEST_F(MusicTest, VolumesBecomeAttenuations) {
    // Beyond 0..10000 (a script's percentage of the setting) the nearer end.
    const std::pair<int, LONG> table[] = {{10000, 0},   {5000, -2500}, {100, -4950},
                                          {99, -10000}, {0, -10000},   {20000, 0},
                                          {INT_MAX, 0}, {-1, -10000},  {INT_MIN, -10000}};
    // Within the range the attenuation is half the volume less 5000, so 100 gives 50 - 5000 =
    // -4950. From 99 down it drops straight to full silence at -10000. The extreme integers check
    // that out-of-range values are limited without overflowing.
    for (auto [volume, attenuation] : table)
        EXPECT_EQ(Music_VolumeToAttenuation(volume), attenuation) << volume;

    ASSERT_TRUE(Music_Create(owner, MUSIC_DEVICE_PCM));
    // Set before any stream exists, so the value has to be remembered and applied when the music
    // starts. The later call with 99 changes a buffer that is already playing.
    Music_SetVolume(5000);
    const std::string path = Put("bgm11a.wav", MakeWave(kSpec, Pattern(8000, 1)));
    ASSERT_EQ(Music_Play(0, path.c_str(), MUSIC_MODE_LOOP, true), 1);
    EXPECT_EQ(VolumeOf(Music_StreamSound()), -2500);
    Music_SetVolume(99);
    EXPECT_EQ(VolumeOf(Music_StreamSound()), -10000);
    // A direct volume change moves the fade target too, so the two agree when no fade is running.
    EXPECT_EQ(Music.MusicTargetVolume, 99);
}

TEST_F(MusicTest, FadesStepThroughTheWindowTimer) {
    ASSERT_TRUE(Music_Create(owner, MUSIC_DEVICE_PCM));
    const std::string path = Put("bgm12a.wav", MakeWave(kSpec, Pattern(8000, 1)));
    ASSERT_EQ(Music_Play(0, path.c_str(), MUSIC_MODE_LOOP, true), 1);
    DSSound* s = Music_StreamSound();

    // 200 ms at 50 ms a step makes four steps, each a quarter of the way from 10000 to 0, or 2500.
    Music_FadeTo(200, 0);
    EXPECT_TRUE(Music_IsFading());
    const std::pair<int, LONG> down[] = {{7500, -1250}, {5000, -2500}, {2500, -3750}, {0, -10000}};
    for (auto [volume, attenuation] : down) {
        Advance(50);
        EXPECT_EQ(Music.MusicVolume, volume);
        EXPECT_EQ(VolumeOf(s), attenuation);
    }
    EXPECT_FALSE(Music_IsFading());
    // After the last step further time must change nothing.
    Advance(500);
    EXPECT_EQ(Music.MusicVolume, 0);

    // Upwards, in steps that do not divide the way evenly: the last one stops at the target.
    Music_FadeTo(150, 10000);
    // Three steps over 10000 are a third each, 3333.3, and the expected values are the nearest
    // whole numbers.
    for (int volume : {3333, 6667, 10000}) {
        Advance(50);
        EXPECT_EQ(Music.MusicVolume, volume);
    }
    EXPECT_EQ(Music.MusicVolume, 10000);
    EXPECT_FALSE(Music_IsFading());

    // A fade of 0 ms takes one step.
    Music_FadeTo(0, 3000);
    Advance(50);
    EXPECT_EQ(Music.MusicVolume, 3000);
    EXPECT_FALSE(Music_IsFading());
}

TEST_F(MusicTest, StopDuringAFadeEndsItAtTheTarget) {
    ASSERT_TRUE(Music_Create(owner, MUSIC_DEVICE_PCM));
    const std::string path = Put("bgm13a.wav", MakeWave(kSpec, Pattern(8000, 1)));
    ASSERT_EQ(Music_Play(0, path.c_str(), MUSIC_MODE_LOOP, true), 1);
    // 1000 ms are 20 steps over a distance of 8000, so 400 a step. After two steps the volume is
    // 10000 - 800 = 9200.
    Music_FadeTo(1000, 2000);
    Advance(50);
    Advance(50);
    EXPECT_EQ(Music.MusicVolume, 9200);
    Music_Stop();
    EXPECT_FALSE(Music_IsFading());
    // Stopping jumps to the target instead of keeping the 9200 reached, so the next music starts
    // at the volume the fade was meant to end on.
    EXPECT_EQ(Music.MusicVolume, 2000);
    Advance(1000);
    EXPECT_EQ(Music.MusicVolume, 2000);

    // A play request during a fade stops the fading music first.
    Music_SetVolume(10000);
    ASSERT_EQ(Music_Play(0, path.c_str(), MUSIC_MODE_LOOP, true), 1);
    Music_FadeTo(1000, 6000);
    Advance(50);
    ASSERT_TRUE(Music_IsFading());
    // Outside a fade, asking for the music already playing returns 0 and leaves it alone. During a
    // fade the same request returns 1 and starts it anew.
    ASSERT_EQ(Music_Play(0, path.c_str(), MUSIC_MODE_LOOP, true), 1);
    EXPECT_FALSE(Music_IsFading());
    // The new stream starts at the target of the interrupted fade: 6000 becomes 3000 - 5000 =
    // -2000.
    EXPECT_EQ(VolumeOf(Music_StreamSound()), Music_VolumeToAttenuation(6000));
}

// ---- Creation and devices ---------------------------------------------------------------------

TEST_F(MusicTest, WithoutDirectSoundThereIsNoWindowAndNoMusic) {
    // TearDown calls DS_Delete again after this, so the call has to accept that there is nothing
    // left to delete.
    DS_Delete();
    EXPECT_FALSE(Music_Create(owner, MUSIC_DEVICE_PCM));
    EXPECT_EQ(Music.MusicWindow, nullptr);
    EXPECT_FALSE(Music_IsEnabled());
    EXPECT_EQ(FindWindowA("MUSIC", nullptr), nullptr);
    EXPECT_EQ(Music_Play(0, "x.wav", MUSIC_MODE_LOOP, true), 0);
    EXPECT_EQ(Music_Stop(), 0);
    EXPECT_EQ(Music_GetPosition(), 0u);
    // The class went with the failed window.
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "MUSIC";
    // Registration returns 0 if the class name is still taken, so success proves that the failed
    // creation cleaned up. The class is removed again at once, because a later Music_Create needs
    // the name.
    EXPECT_NE(RegisterClassExA(&wc), 0);
    UnregisterClassA("MUSIC", nullptr);
}

TEST_F(MusicTest, TheHiddenWindowIsMadeAgainForEachDevice) {
    ASSERT_TRUE(Music_Create(owner, MUSIC_DEVICE_PCM));
    HWND first = Music.MusicWindow;
    EXPECT_EQ(FindWindowA("MUSIC", "MUSIC"), first);
    EXPECT_FALSE(IsWindowVisible(first));
    EXPECT_EQ(GetWindowLongA(first, GWL_EXSTYLE), static_cast<LONG>(WS_EX_APPWINDOW));
    // Device 3 is not one the player accepts. The call fails, yet the earlier window is already
    // gone by then, so a failed change of device leaves no player at all.
    EXPECT_FALSE(Music_Create(owner, 3));
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(Music_Play(0, "x.wav", MUSIC_MODE_LOOP, true), 0);
    // Creating again after the failure must work without an explicit Music_Destroy in between.
    ASSERT_TRUE(Music_Create(owner, MUSIC_DEVICE_CD));
    EXPECT_TRUE(Music_IsEnabled());
}

TEST_F(MusicTest, TheCdDeviceWithoutACdDriveIgnoresEveryRequest) {
    ASSERT_TRUE(Music_Create(owner, MUSIC_DEVICE_CD));
    EXPECT_TRUE(folders.Logged("Audio Mixer: Speakers"));
    EXPECT_TRUE(Music_IsEnabled());
    EXPECT_FALSE(Music_ProbeDrive("d:\\"));
    // Without a drive each request returns 0, whichever track is asked for, and the null path is
    // allowed because this device goes by track number.
    for (int track : {0, 1, 5}) {
        EXPECT_EQ(Music_Play(track, nullptr, MUSIC_MODE_LOOP, true), 0);
        EXPECT_FALSE(Music_IsPlaying());
        EXPECT_EQ(Music_GetPosition(), 0u);
    }
    Music_SetVolume(4000);
    EXPECT_EQ(Music.MusicVolume, 4000);
    Music_Pause(1);
    Music_Pause(0);
    EXPECT_FALSE(Music_IsPlaying());
    // Volume and fades are kept by the player even when nothing can sound. From 4000 the 100 ms
    // fade takes two steps, through 2000 to 0.
    Music_FadeTo(100, 0);
    Advance(50);
    Advance(50);
    EXPECT_EQ(Music.MusicVolume, 0);
    EXPECT_FALSE(Music_IsFading());
    Music_Destroy();
    EXPECT_FALSE(Music_IsEnabled());
    // The probe answers only for an enabled CD player.
    EXPECT_FALSE(Music_ProbeDrive("d:\\"));
}

} // namespace
