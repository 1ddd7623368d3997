/*
 * Plays background music through a hidden window whose procedure is chosen by device type: one
 * streams WAV files through a DirectSound buffer, the other drives a CD drive through MCI and the
 * mixer. The Music_ functions mostly turn calls into synchronous window messages, so device work
 * happens in the window procedures. For WAV files the main thread opens the files, creates the
 * sound and starts a worker thread that refills the buffer until told to stop. The global Music
 * state links all of them, and a window must exist before anything can play.
 */
#include "engine/media/MusicPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/media/DirectSound.h"
#include "engine/core/Log.h"
#include "engine/media/WaveFile.h"
#include "platform/mci/mci.h"
#include "platform/mci/mixer.h"
#include "platform/win32/clock.h"
#include "platform/win32/file.h"
#include "platform/win32/mbstring.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"

// Shared by the interface functions, both window procedures and the stream thread. MusicRunning
// doubles as a stop signal: the stream thread leaves its loop once it reads 0.
MusicPlayerState Music;

namespace {

constexpr const char* kClassName = "MUSIC";
// The buffer is used as a ring. For 44100 Hz 16-bit stereo, 176400 bytes per second, it holds
// about 0.74 seconds, which is the longest the stream thread may fall behind before old samples
// are heard again.
constexpr DWORD kStreamBufferSize = 131072;
// Smaller gaps are left for a later pass. At 176400 bytes per second one 100 ms pass frees about
// 17640 bytes, just over this limit, while slower formats refill every few passes.
constexpr DWORD kRefillMinimum = 16384;
constexpr int kPassMilliseconds = 100;
constexpr DWORD kReplaceWaitMs = 1000;
constexpr DWORD kStopWaitMs = 4000;
constexpr DWORD kDestroyWaitMs = 1000;
constexpr UINT kFadePeriodMs = 50;
// Upper limit on the track count taken from a disc; higher tracks are rejected by the play
// message.
constexpr int kMaxCdTracks = 50;
// The head read to find a WAV file's chunks; the whole file when they lie further.
constexpr DWORD kWaveHeadBytes = 4096;

// ---- Stream thread ------------------------------------------------------------------

struct StreamFile {
    // A plain handle with no destructor, so a StreamFile can be copied freely, but exactly one
    // copy may close it. Whoever hands the handle on must drop its own copy.
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD dataOffset = 0;
    // Bytes of sample data that can really be read. It may shrink during playback when the file
    // turns out shorter than expected.
    DWORD dataSize = 0;
    WaveInfo info{};

    bool IsOpen() const { return file != INVALID_HANDLE_VALUE; }
    void Close() {
        if (IsOpen()) CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
    // The offset counts from the start of the sample data, not of the file, so 0 goes back to the
    // first sample.
    bool SeekData(DWORD offset) {
        return SetFilePointer(file, static_cast<LONG>(dataOffset + offset), nullptr, FILE_BEGIN) !=
               INVALID_SET_FILE_POINTER;
    }
};

// What the thread owns while it runs.
struct StreamJob {
    // Borrowed: the thread uses its buffer, but the main thread releases it after the join.
    DSSound* sound = nullptr;
    StreamFile current;
    // Open only for an intro with a matching loop file. FillRegion moves it into current when the
    // intro runs out.
    StreamFile loop;
    int mode = 0;
    // Bytes of the current file's data already placed in the buffer. It never passes dataSize, so
    // the subtraction in FillRegion cannot wrap.
    DWORD consumed = 0;
    // Ring offset where the next refill begins. The bytes from here up to the play position have
    // been heard and may be overwritten.
    DWORD writeCursor = 0;
    // Once set it stays set, and every later refill is silence.
    bool ended = false;
};

// The handshake between main thread and stream thread. One mutex and one condition variable serve
// both flags, stop going to the worker and done coming back, so each wait tests its own flag and
// ignores wake-ups meant for the other.
struct StreamThread {
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    bool done = false;
    bool stop = false;

    void RequestStop() {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
        wake.notify_all();
    }
    bool StopRequested() {
        std::lock_guard<std::mutex> guard(lock);
        return stop;
    }
    // Sleeps between passes; a stop request wakes it at once.
    void Nap() {
        std::unique_lock<std::mutex> guard(lock);
        wake.wait_for(guard, std::chrono::milliseconds(kPassMilliseconds), [this] { return stop; });
    }
    // True when the thread has finished within the time. The flag stays set, so a wait that begins
    // after the thread has ended returns at once.
    bool WaitEnd(DWORD milliseconds) {
        std::unique_lock<std::mutex> guard(lock);
        return wake.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return done; });
    }
    void MarkDone() {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
        wake.notify_all();
    }
};

// Main thread: the thread object, the stream sound and the current stream name.
std::unique_ptr<StreamThread> g_thread;
// Owned here and released through ReleaseStreamSound on the main thread, after the thread that
// uses its buffer has been joined.
DSSound* g_streamSound = nullptr;
// Remembered so that a resume plays the buffer with the same looping flag as the original start.
bool g_streamLooping = false;
char g_streamName[MAX_PATH] = {};
// Orders the thread's own stop of the buffer against pause and resume.
std::mutex g_bufferLock;
// A copy of the job's write cursor for readers on other threads; the stream thread itself works
// from its own job.
std::atomic<DWORD> g_writeCursor{0};
std::atomic<void (*)()> g_passHook{nullptr};

// Repeats short reads until the request is met. A result below the requested size means the file
// ended or a read failed, and callers treat both alike.
DWORD ReadSome(HANDLE file, BYTE* out, DWORD bytes) {
    DWORD total = 0;
    while (total < bytes) {
        DWORD got = 0;
        if (!ReadFile(file, out + total, bytes - total, &got, nullptr) || got == 0) break;
        total += got;
    }
    return total;
}

// Fills one locked region from the current file as the mode says: a play-once
// file ends in silence, a looping file starts over at its data, an intro gives
// way to its loop file.
void FillRegion(StreamJob& job, BYTE* out, DWORD bytes) {
    while (bytes > 0) {
        // Checked on each round, so a file that ends in the middle of a region has the rest of
        // that same region cleared as well.
        if (job.ended) {
            std::memset(out, 0, bytes);
            return;
        }
        const DWORD left = job.current.dataSize - job.consumed;
        if (left == 0) {
            job.consumed = 0;
            if (job.mode == MUSIC_MODE_ONCE) {
                job.ended = true;
                continue;
            }
            // After this switch job.loop is empty, so the next time the data runs out the loop
            // file itself starts over. An intro without a loop file simply repeats.
            if (job.mode == MUSIC_MODE_INTRO_LOOP && job.loop.IsOpen()) {
                job.current.Close();
                job.current = job.loop;
                // The handle now belongs to current. Without this reset, the cleanup at the end of
                // the thread would close it twice.
                job.loop = StreamFile{};
            }
            // A file with nothing left to give would spin here: silence instead.
            if (job.current.dataSize == 0 || !job.current.SeekData(0)) job.ended = true;
            continue;
        }
        const DWORD take = std::min(left, bytes);
        // With dataSize 100000 and consumed 90000, a read of 10000 that yields 4000 sets both to
        // 94000. The next round then finds nothing left and takes the end-of-file branch, so a
        // failing read cannot loop forever.
        const DWORD got = ReadSome(job.current.file, out, take);
        // The file is shorter than its data chunk says: it ends where its bytes do.
        if (got < take) job.current.dataSize = job.consumed + got;
        job.consumed += got;
        out += got;
        bytes -= got;
    }
}

// Body of the stream thread. The job arrives by value, so its file handles are closed here, while
// self stays valid because the main thread joins before destroying it.
void StreamMain(StreamThread* self, StreamJob job) {
    IDirectSoundBuffer8* buffer = job.sound->buffer;
    while (Music.MusicRunning.load() && !self->StopRequested()) {
        if (void (*hook)() = g_passHook.load()) hook();
        DWORD status = 0;
        DWORD play = 0;
        // A failed status query counts as not playing, which merely skips this pass.
        if (FAILED(buffer->GetStatus(&status))) status = 0;
        const bool playing = (status & DSBSTATUS_PLAYING) != 0;
        if (playing && FAILED(buffer->GetCurrentPosition(&play, nullptr))) play = 0;
        // A file smaller than the ring was loaded whole, so DirectSound repeats or ends it alone
        // and this thread just waits to be stopped. An intro is excluded because its loop file
        // still has to follow.
        const bool allInBuffer =
            job.current.dataSize < kStreamBufferSize && job.mode != MUSIC_MODE_INTRO_LOOP;
        // While paused the play position stands still and nothing is refilled, so a resume carries
        // on with the samples already waiting.
        if (!allInBuffer && playing) {
            // Distance from the write cursor forward to the play position around the ring. With
            // play at 20000 and the cursor at 120000 it is (20000 + 131072 - 120000) % 131072 =
            // 31072. Equal positions give 0, meaning nothing to refill.
            const DWORD space = (play + kStreamBufferSize - job.writeCursor) % kStreamBufferSize;
            if (space >= kRefillMinimum) {
                LPVOID p1 = nullptr, p2 = nullptr;
                DWORD n1 = 0, n2 = 0;
                // A region that crosses the end of the ring comes back in two parts. The 31072
                // bytes from offset 120000 split into 11072 at the end and 20000 at the start, and
                // they must be filled in that order to keep the samples in sequence. A failed lock
                // ends the stream.
                if (FAILED(buffer->Lock(job.writeCursor, space, &p1, &n1, &p2, &n2, 0))) break;
                if (p1) FillRegion(job, static_cast<BYTE*>(p1), n1);
                if (p2) FillRegion(job, static_cast<BYTE*>(p2), n2);
                buffer->Unlock(p1, n1, p2, n2);
                // Everything behind the play position as read at the start of this pass is fresh
                // now, so the next refill starts there.
                job.writeCursor = play;
                g_writeCursor.store(play);
            }
        }
        self->Nap();
    }
    job.current.Close();
    job.loop.Close();
    {
        // The sound itself goes back on the main thread, which owns the sound list.
        std::lock_guard<std::mutex> guard(g_bufferLock);
        // Stopping the buffer and clearing MusicRunning under one lock keeps a resume from seeing
        // the stream as running and restarting the buffer in between.
        buffer->Stop();
        Music.MusicRunning = 0;
    }
    // Must come last, since a waiting main thread takes it to mean that files and buffer are
    // finished with.
    self->MarkDone();
}

// Does nothing without a sound, so it may be called again after JoinThread has already done the
// work. The thread must have ended first, because it uses the buffer without a reference of its
// own.
void ReleaseStreamSound() {
    if (!g_streamSound) return;
    g_streamSound->Stop();
    g_streamSound->Release();
    g_streamSound = nullptr;
    g_writeCursor = 0;
}

// Asks the thread to stop and waits; false when it is still running then.
bool WaitForThread(DWORD milliseconds) {
    // Either signal ends the loop, but only RequestStop also wakes the thread from its nap.
    // g_thread must not be null here or in JoinThread.
    Music.MusicRunning = 0;
    g_thread->RequestStop();
    return g_thread->WaitEnd(milliseconds);
}

// The thread checks its stop flag at least every pass, so a join after a
// stop request ends within one pass; the thread is never killed.
void JoinThread() {
    // The join comes before the reset because destroying a std::thread that is still joinable
    // terminates the program, and before the release because the thread may still touch the
    // buffer.
    if (g_thread->thread.joinable()) g_thread->thread.join();
    g_thread.reset();
    ReleaseStreamSound();
}

// Opens a WAV file and finds its samples by its chunks.
bool OpenWave(const char* name, StreamFile& out) {
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Log_Printf("MusicStream: %s (%s)", "can't open the file", name);
        return false;
    }
    const DWORD fileSize = GetFileSize(file, nullptr);
    DWORD head = std::min(fileSize, kWaveHeadBytes);
    std::vector<BYTE> bytes;
    WaveResult r = WAVE_NOT_RIFF;
    WaveInfo info{};
    for (;;) {
        bytes.resize(head);
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        const DWORD got = ReadSome(file, bytes.data(), head);
        r = Wave_Parse(bytes.data(), got, &info);
        // Retries only when a chunk was not found in the first 4096 bytes and the file has more to
        // offer. The second round reads the whole file, so head reaches fileSize and the loop
        // ends.
        if ((r != WAVE_NO_FORMAT && r != WAVE_NO_DATA) || head >= fileSize || got < head) break;
        head = fileSize;
    }
    if (r != WAVE_OK) {
        Log_Printf("MusicStream: %s (%s)", Wave_ResultText(r), name);
        CloseHandle(file);
        return false;
    }
    out.file = file;
    out.info = info;
    out.dataOffset = info.dataOffset;
    // The header may promise more than the file holds. With 1000 bytes in the file, data at offset
    // 44 and a stated size of 2000, dataSize becomes 956.
    const DWORD present = fileSize > info.dataOffset ? fileSize - info.dataOffset : 0;
    out.dataSize = std::min(info.dataSize, present);
    return true;
}

// Intro and loop file pass through one buffer with one fixed format, so samples in another format
// would play at the wrong speed or as noise.
bool SameFormat(const WaveInfo& a, const WaveInfo& b) {
    return a.channels == b.channels && a.samplesPerSec == b.samplesPerSec &&
           a.bitsPerSample == b.bitsPerSample && a.blockAlign == b.blockAlign;
}

// Steps 1 to 9 of a stream start, on the main thread: sounds are made and
// released only where the sound list lives.
bool StartStream() {
    ReleaseStreamSound();
    char name[MAX_PATH];
    std::snprintf(name, sizeof name, "%s", Music.RequestName);
    const int mode = Music.MusicMode;

    DWORD dataSize = Music_GetWaveDataSize(name);
    if (dataSize == 0) return false;
    StreamJob job;
    job.mode = mode;
    if (!OpenWave(name, job.current)) return false;
    // Takes the smaller of the two sizes, so that neither the buffer nor the refills count on
    // bytes the file does not have.
    dataSize = std::min(dataSize, job.current.dataSize);
    job.current.dataSize = dataSize;
    if (dataSize == 0) {
        job.current.Close();
        return false;
    }

    // An intro gets the full ring even when short, leaving room for the loop file behind it.
    // Otherwise a file of 50000 bytes gets a buffer of exactly 50000, and one of 131072 bytes or
    // more gets the ring.
    const DWORD bufferSize =
        (mode == MUSIC_MODE_INTRO_LOOP || dataSize > kStreamBufferSize - 1) ? kStreamBufferSize : dataSize;
    DSSound* sound = nullptr;
    if (FAILED(DS_LoadSound(name, &sound, DSBCAPS_CTRLVOLUME, bufferSize)) || !sound) {
        job.current.Close();
        return false;
    }
    job.sound = sound;

    // A play-once file larger than the ring still needs a looping buffer, because the play
    // position goes round many times while the thread feeds it. Only a play-once file that fits
    // exactly may stop by itself.
    const bool looping = mode != MUSIC_MODE_ONCE || bufferSize != dataSize;
    const DWORD preloaded = std::min(bufferSize, dataSize);
    // A full ring wraps to 0. After an intro of 40000 bytes the cursor is 40000, so the first pass
    // with the play position near 0 finds about 91072 bytes free and appends the loop file.
    job.writeCursor = preloaded < kStreamBufferSize ? preloaded : 0;
    job.consumed = preloaded;

    sound->SetVolume(Music_VolumeToAttenuation(Music.MusicVolume));
    // Finding the chunks left the file position elsewhere. The thread reads on from here without
    // seeking, so it has to stand right after the preloaded bytes.
    job.current.SeekData(job.consumed);

    if (mode == MUSIC_MODE_INTRO_LOOP) {
        // bgm03a.wav loops as bgm03b.wav.
        char* dot = std::strrchr(Music.RequestName, '.');
        if (dot && dot > Music.RequestName) {
            // Raises the last character before the dot in the shared request name itself, so
            // RequestName holds the loop file's name from here on.
            ++dot[-1];
            std::snprintf(name, sizeof name, "%s", Music.RequestName);
            StreamFile loop;
            const DWORD loopSize = Music_GetWaveDataSize(name);
            // A missing or unreadable loop file is no error: the stream starts anyway and repeats
            // the intro.
            if (loopSize != 0 && OpenWave(name, loop)) {
                if (!SameFormat(loop.info, job.current.info)) {
                    Log_Printf("MusicStream: %s (%s)", "loop file format differs from its intro", name);
                    loop.Close();
                } else {
                    loop.dataSize = std::min(loop.dataSize, loopSize);
                    job.loop = loop;
                }
            }
        }
    }

    g_streamSound = sound;
    g_streamLooping = looping;
    g_writeCursor = job.writeCursor;
    // When paused, the sound is prepared but silent, and a later pause message with flag 0 starts
    // it.
    if (!Music.MusicPaused) {
        sound->Play(looping ? DSBPLAY_LOOPING : 0);
        Music.MusicStartTime = timeGetTime();
    }
    // Must be set before the thread exists, or its loop could see 0 and end at once.
    Music.MusicRunning = 1;
    std::snprintf(g_streamName, sizeof g_streamName, "%s", name);

    auto thread = std::make_unique<StreamThread>();
    StreamThread* self = thread.get();
    try {
        // The thread gets its own copy of the job and from then on closes the files. If it cannot
        // be created, the copies here are still the owners, so the handler closes them.
        thread->thread = std::thread(StreamMain, self, job);
    } catch (const std::system_error&) {
        Log_Printf("MusicStream: %s (%s)", "can't start the stream thread", name);
        job.current.Close();
        job.loop.Close();
        Music.MusicRunning = 0;
        ReleaseStreamSound();
        return false;
    }
    // Moving the pointer does not move the object, so the self pointer held by the thread remains
    // valid.
    g_thread = std::move(thread);
    return true;
}

// ---- Shared by both windows -------------------------------------------------------

void FadeTick(HWND window) {
    // Kept as a float so that small steps add up: a change of 10 over 20 ticks moves 0.5 each time
    // and would never progress in whole numbers.
    Music.FadeValue += Music.FadeStep;
    int volume = static_cast<int>(std::lround(std::clamp(Music.FadeValue, 0.0f, 10000.0f)));
    // Limiting at the target keeps the last step from overshooting, so the equality test below is
    // met and the timer stops.
    if (Music.FadeStep > 0) volume = std::min(volume, Music.MusicTargetVolume);
    if (Music.FadeStep < 0) volume = std::max(volume, Music.MusicTargetVolume);
    SendMessageA(window, MUSICMSG_VOLUME, static_cast<WPARAM>(volume), 0);
    if (volume == Music.MusicTargetVolume) {
        Music.FadeStep = 0.0f;
        KillTimer(window, MUSIC_FADE_TIMER);
    }
}

// ---- PCM window ----------------------------------------------------------------------

LRESULT CALLBACK PcmWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // Returning -1 makes CreateWindowExA fail, which Music_Create reports as false.
        if (!DirectSoundInstance) return -1;
        Music.MusicEnabled = 1;
        Music.MusicRunning = 0;
        Music.MusicVolume = 10000;
        Music.MusicTargetVolume = 10000;
        return 0;
    case MUSICMSG_PLAY: {
        if (!Music.MusicEnabled) return 0;
        const char* name = reinterpret_cast<const char*>(lParam);
        if (!name) name = "";
        // Asking again for the stream that is already running leaves it playing without a restart.
        if (Music.MusicRunning && Plat_MbsICmp(name, g_streamName) == 0) return 0;
        if (g_thread) {
            // The old thread has a second to end; otherwise the request is dropped.
            if (!WaitForThread(kReplaceWaitMs)) return 0;
            JoinThread();
        }
        // Music_Play passes RequestName itself, and formatting a string onto its own buffer is
        // undefined.
        if (name != Music.RequestName) std::snprintf(Music.RequestName, sizeof Music.RequestName, "%s", name);
        Music.MusicMode = static_cast<int>(wParam);
        return StartStream() ? 1 : 0;
    }
    case MUSICMSG_STOP:
        if (g_thread) {
            // Past the wait the thread is joined rather than killed: it checks its
            // stop flag every pass.
            WaitForThread(kStopWaitMs);
            JoinThread();
        }
        Music.MusicRunning = 0;
        Music.MusicPaused = 0;
        Music.MusicStartTime = 0;
        return 0;
    case MUSICMSG_PAUSE: {
        // Held across the running check and the Play call, so the stream thread cannot stop the
        // buffer between them.
        std::lock_guard<std::mutex> guard(g_bufferLock);
        const int flag = static_cast<int>(wParam);
        if (Music.MusicRunning && flag != Music.MusicPaused && g_streamSound) {
            if (flag)
                g_streamSound->Stop();
            else
                g_streamSound->Play(g_streamLooping ? DSBPLAY_LOOPING : 0);
        }
        Music.MusicPaused = flag;
        // A stream started while paused has no start time yet; its clock begins here.
        if (Music.MusicStartTime == 0) Music.MusicStartTime = timeGetTime();
        return 0;
    }
    case MUSICMSG_VOLUME:
        Music.MusicVolume = static_cast<int>(wParam);
        if (g_streamSound) g_streamSound->SetVolume(Music_VolumeToAttenuation(Music.MusicVolume));
        return 0;
    case MUSICMSG_POSITION:
        // Elapsed clock time in milliseconds, not a position read from the buffer.
        if (Music.MusicRunning && !Music.MusicPaused)
            return static_cast<LRESULT>(timeGetTime() - Music.MusicStartTime);
        return 0;
    case WM_TIMER:
        if (wParam == MUSIC_FADE_TIMER) FadeTick(window);
        return 0;
    case WM_DESTROY:
        if (g_thread) {
            WaitForThread(kDestroyWaitMs);
            JoinThread();
        }
        ReleaseStreamSound();
        Music.MusicRunning = 0;
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// ---- CD window --------------------------------------------------------------------------

char g_cdDrive[4] = {};
int g_cdTracks = 0;
int g_cdTrack = 0;
MCIDEVICEID g_cdDevice = 0;
bool g_cdHasControl = false;
DWORD g_cdControlId = 0;
DWORD g_cdChannels = 0;
LONG g_cdMinimum = 0;
LONG g_cdMaximum = 0;
int g_cdStartVolume = 0;

bool CdOpen(const char* root, MCIDEVICEID* device) {
    MCI_OPEN_PARMSA open{};
    open.lpstrDeviceType = "cdaudio";
    open.lpstrElementName = root;
    if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_SHAREABLE | MCI_OPEN_TYPE | MCI_OPEN_ELEMENT,
                        reinterpret_cast<DWORD_PTR>(&open)) != 0)
        return false;
    *device = open.wDeviceID;
    MCI_SET_PARMS set{};
    // Positions are given as track, minute, second and frame, which the play and position code
    // below relies on.
    set.dwTimeFormat = MCI_FORMAT_TMSF;
    if (mciSendCommandA(*device, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set)) != 0) {
        mciSendCommandA(*device, MCI_CLOSE, 0, 0);
        return false;
    }
    return true;
}

// Accepts a drive only when its disc has more than one track, and then records it as the drive to
// play from. The device is closed again in either case.
bool CdProbe(const char* root) {
    if (GetDriveTypeA(root) != DRIVE_CDROM) return false;
    MCIDEVICEID device = 0;
    if (!CdOpen(root, &device)) return false;
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_STATUS_NUMBER_OF_TRACKS;
    int count = 0;
    if (mciSendCommandA(device, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)) == 0)
        count = static_cast<int>(std::min<DWORD_PTR>(status.dwReturn, kMaxCdTracks));
    if (count > 1) {
        std::snprintf(g_cdDrive, sizeof g_cdDrive, "%s", root);
        g_cdTracks = count;
    }
    mciSendCommandA(device, MCI_CLOSE, 0, 0);
    return count > 1;
}

bool CdFindDrive() {
    g_cdDrive[0] = '\0';
    // The first drive that passes the probe wins. When none does, the drive stays empty and the
    // next play message searches again.
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        char root[4];
        std::snprintf(root, sizeof root, "%c:\\", letter);
        if (CdProbe(root)) return true;
    }
    return false;
}

void CdStop() {
    if (!g_cdDevice) return;
    mciSendCommandA(g_cdDevice, MCI_STOP, 0, 0);
    mciSendCommandA(g_cdDevice, MCI_CLOSE, 0, 0);
    g_cdDevice = 0;
}

// Starts the track and returns at once; the window gets MM_MCINOTIFY when it ends. Track 3 of 10
// runs from the start of 3 to the start of 4, while the last track has no successor and plays to
// the end of the disc.
bool CdPlayTrack(HWND window, int track) {
    MCI_PLAY_PARMS play{};
    play.dwCallback = reinterpret_cast<DWORD_PTR>(window);
    play.dwFrom = MCI_MAKE_TMSF(static_cast<BYTE>(track), 0, 0, 0);
    DWORD flags = MCI_FROM | MCI_NOTIFY;
    if (track < g_cdTracks) {
        play.dwTo = MCI_MAKE_TMSF(static_cast<BYTE>(track + 1), 0, 0, 0);
        flags |= MCI_TO;
    }
    return mciSendCommandA(g_cdDevice, MCI_PLAY, flags, reinterpret_cast<DWORD_PTR>(&play)) == 0;
}

// Sets the CD line's volume (0..10000) and returns the one it had.
int CdSetVolume(int volume) {
    if (!g_cdHasControl) return 0;
    HMIXER mixer = nullptr;
    if (mixerOpen(&mixer, 0, 0, 0, MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR) return 0;
    MIXERCONTROLDETAILS_UNSIGNED values[8] = {};
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwControlID = g_cdControlId;
    // Bounded by the size of the values array.
    details.cChannels = std::clamp<DWORD>(g_cdChannels, 1, 8);
    details.cbDetails = sizeof(MIXERCONTROLDETAILS_UNSIGNED);
    details.paDetails = values;
    const auto object = reinterpret_cast<HMIXEROBJ>(mixer);
    const LONG range = g_cdMaximum - g_cdMinimum;
    int old = 0;
    // The old value must be read before the array is overwritten. The first channel stands for all
    // of them.
    if (mixerGetControlDetailsA(object, &details, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) ==
            MMSYSERR_NOERROR &&
        range > 0)
        old = static_cast<int>((static_cast<LONGLONG>(values[0].dwValue) - g_cdMinimum) * 10000 / range);
    // Scales into the control's own range: with bounds 0 to 65535, volume 5000 gives 32767. The
    // 64-bit product avoids overflow for ranges above about 214748.
    const DWORD value = static_cast<DWORD>(g_cdMinimum + static_cast<LONGLONG>(range) * volume / 10000);
    for (DWORD c = 0; c < details.cChannels; ++c)
        values[c].dwValue = value;
    mixerSetControlDetails(object, &details, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE);
    mixerClose(mixer);
    return old;
}

// Looks on the first mixer for a speaker destination with a compact disc source that has a volume
// control, and keeps the first match. Without one, CdSetVolume does nothing and returns 0.
void CdFindMixerControl() {
    g_cdHasControl = false;
    if (mixerGetNumDevs() == 0) return;
    HMIXER mixer = nullptr;
    if (mixerOpen(&mixer, 0, 0, 0, MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR) return;
    const auto object = reinterpret_cast<HMIXEROBJ>(mixer);
    MIXERCAPSA caps{};
    mixerGetDevCapsA(reinterpret_cast<UINT_PTR>(mixer), &caps, sizeof caps);
    Log_Printf("Audio Mixer: %s", caps.szPname);
    for (DWORD d = 0; d < caps.cDestinations && !g_cdHasControl; ++d) {
        MIXERLINEA destination{};
        destination.cbStruct = sizeof destination;
        destination.dwDestination = d;
        if (mixerGetLineInfoA(object, &destination, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION) !=
                MMSYSERR_NOERROR ||
            destination.dwComponentType != MIXERLINE_COMPONENTTYPE_DST_SPEAKERS)
            continue;
        for (DWORD s = 0; s < destination.cConnections && !g_cdHasControl; ++s) {
            MIXERLINEA source{};
            source.cbStruct = sizeof source;
            source.dwDestination = d;
            source.dwSource = s;
            if (mixerGetLineInfoA(object, &source, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE) !=
                    MMSYSERR_NOERROR ||
                source.dwComponentType != MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC)
                continue;
            MIXERCONTROLA control{};
            control.cbStruct = sizeof control;
            MIXERLINECONTROLSA controls{};
            controls.cbStruct = sizeof controls;
            controls.dwLineID = source.dwLineID;
            controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
            controls.cControls = 1;
            controls.cbmxctrl = sizeof control;
            controls.pamxctrl = &control;
            if (mixerGetLineControlsA(object, &controls,
                                      MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) !=
                MMSYSERR_NOERROR)
                continue;
            g_cdHasControl = true;
            g_cdControlId = control.dwControlID;
            g_cdChannels = source.cChannels;
            g_cdMinimum = control.Bounds.lMinimum;
            g_cdMaximum = control.Bounds.lMaximum;
        }
    }
    mixerClose(mixer);
}

LRESULT CALLBACK CdWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        g_cdDevice = 0;
        g_cdTrack = 0;
        g_cdTracks = 0;
        // A missing disc does not fail the window, since the play message looks again.
        CdFindDrive();
        Music.MusicEnabled = 1;
        Music.MusicRunning = 0;
        CdFindMixerControl();
        Music.MusicVolume = 10000;
        Music.MusicTargetVolume = 10000;
        // Needs the control found just above. The previous level is kept so that WM_DESTROY can
        // restore it.
        g_cdStartVolume = CdSetVolume(10000);
        return 0;
    case MUSICMSG_PLAY: {
        if (!Music.MusicEnabled) return 0;
        if (!g_cdDrive[0] && !CdFindDrive()) return 0;
        const int track = static_cast<int>(lParam);
        if (track <= 0 || track > g_cdTracks || (track == g_cdTrack && Music.MusicRunning)) return 0;
        Music.MusicMode = static_cast<int>(wParam);
        CdStop();
        // While paused only the track is noted and no device is opened. The resume branch plays it
        // later.
        if (Music.MusicPaused) {
            g_cdTrack = track;
            Music.MusicRunning = 1;
            return 0;
        }
        if (CdOpen(g_cdDrive, &g_cdDevice)) {
            if (CdPlayTrack(window, track)) {
                g_cdTrack = track;
                // Zero makes the next position query ask the drive where it is.
                Music.MusicStartTime = 0;
                Music.MusicRunning = 1;
                return 1;
            }
            CdStop();
        }
        // Forgetting the drive after a failure forces a new search on the next play, which also
        // refreshes the track count if the disc was changed.
        g_cdDrive[0] = '\0';
        return 0;
    }
    case MM_MCINOTIFY:
        // Stopping the device reports an aborted play rather than a successful one, so just a
        // track that reached its end is repeated.
        if (wParam == MCI_NOTIFY_SUCCESSFUL && Music.MusicMode != MUSIC_MODE_ONCE && Music.MusicRunning &&
            g_cdDevice)
            CdPlayTrack(window, g_cdTrack);
        return 0;
    case MUSICMSG_STOP:
        if (Music.MusicEnabled) {
            Music.MusicStartTime = 0;
            CdStop();
            Music.MusicRunning = 0;
            Music.MusicPaused = 0;
        }
        return 0;
    case MUSICMSG_PAUSE: {
        const int flag = static_cast<int>(wParam);
        if (flag == Music.MusicPaused) return 0;
        // Set before the play message below is sent, because with the flag still up that handler
        // would merely note the track.
        Music.MusicPaused = flag;
        if (flag) {
            CdStop();
        } else {
            // The track starts over from its beginning.
            Music.MusicRunning = 0;
            SendMessageA(window, MUSICMSG_PLAY, static_cast<WPARAM>(Music.MusicMode.load()), g_cdTrack);
        }
        return 0;
    }
    case MUSICMSG_VOLUME:
        Music.MusicVolume = static_cast<int>(wParam);
        CdSetVolume(Music.MusicVolume);
        return 0;
    case MUSICMSG_POSITION: {
        if (!Music.MusicRunning || Music.MusicPaused) return 0;
        const DWORD now = timeGetTime();
        if (Music.MusicStartTime == 0) {
            MCI_STATUS_PARMS status{};
            status.dwItem = MCI_STATUS_POSITION;
            if (!g_cdDevice || mciSendCommandA(g_cdDevice, MCI_STATUS, MCI_STATUS_ITEM,
                                               reinterpret_cast<DWORD_PTR>(&status)) != 0)
                return 0;
            const DWORD tmsf = static_cast<DWORD>(status.dwReturn);
            // Sets the start time back by the time already played, at 75 frames per second: 1
            // minute, 5 seconds and 30 frames make 65400 ms. Later queries then need only the
            // clock and not the drive.
            Music.MusicStartTime = now - (MCI_TMSF_SECOND(tmsf) * 1000u + MCI_TMSF_MINUTE(tmsf) * 60000u +
                                          MCI_TMSF_FRAME(tmsf) * 1000u / 75u);
        }
        return static_cast<LRESULT>(now - Music.MusicStartTime);
    }
    case WM_TIMER:
        if (wParam == MUSIC_FADE_TIMER) FadeTick(window);
        return 0;
    case WM_DESTROY:
        if (Music.MusicEnabled) {
            CdStop();
            CdSetVolume(g_cdStartVolume);
        }
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace

// ---- Interface ----------------------------------------------------------------------------

LONG Music_VolumeToAttenuation(int volume) {
    // The scripts ask for a percentage of the setting, which may go beyond it.
    const int percent = std::clamp(volume, 0, 10000) * 100 / 10000;
    // The whole-number division makes every volume below 100 come out as 0 percent, which is full
    // silence.
    if (percent == 0) return DSBVOLUME_MIN;
    // In hundredths of a decibel, half a decibel per percent: 10000 gives 0, 5000 gives -2500, and
    // 100 gives -4950.
    return (percent - 100) * 50;
}

bool Music_Create(HWND owner, int deviceType) {
    // Both devices register the same class name, so the old window and class must go before
    // another procedure can take the name.
    if (Music.MusicWindow) Music_Destroy();
    Music.MusicDeviceType = deviceType;
    WNDPROC proc = nullptr;
    if (deviceType == MUSIC_DEVICE_PCM)
        proc = PcmWindowProc;
    else if (deviceType == MUSIC_DEVICE_CD)
        proc = CdWindowProc;
    else
        return false;
    const auto instance =
        owner ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE)) : nullptr;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    RegisterClassExA(&wc);
    // WM_CREATE runs inside this call, before MusicWindow is set, so its handlers cannot use that
    // field.
    Music.MusicWindow = CreateWindowExA(WS_EX_APPWINDOW, kClassName, kClassName, 0, 0, 0, 0, 0, owner,
                                        nullptr, instance, nullptr);
    if (!Music.MusicWindow) UnregisterClassA(kClassName, instance);
    return Music.MusicWindow != nullptr;
}

void Music_Destroy() {
    if (!Music.MusicWindow) return;
    // The stop needs the window to be alive, and the instance handle has to be read before the
    // window is destroyed. The class can be unregistered only once its window is gone.
    Music_Stop();
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(Music.MusicWindow, GWLP_HINSTANCE));
    DestroyWindow(Music.MusicWindow);
    UnregisterClassA(kClassName, instance);
    Music.MusicWindow = nullptr;
    Music.MusicEnabled = 0;
}

LRESULT Music_Play(int track, const char* fileName, int mode, bool start) {
    if (fileName && std::strlen(fileName) >= sizeof Music.RequestName) {
        // A cut name would open some other file.
        Log_Printf("MusicStream: %s (%s)", "name too long", fileName);
        fileName = nullptr;
    }
    std::snprintf(Music.RequestName, sizeof Music.RequestName, "%s", fileName ? fileName : "");
    if (!Music.MusicWindow) return 0;
    // Must precede the next line, because the stop message clears MusicPaused and would undo a
    // request to begin paused.
    if (Music.FadeStep != 0.0f) Music_Stop();
    Music.MusicPaused = start ? 0 : 1;
    KillTimer(Music.MusicWindow, MUSIC_FADE_TIMER);
    switch (Music.MusicDeviceType) {
    case MUSIC_DEVICE_PCM:
        // The pointer stays valid for the handler because SendMessageA returns only after the
        // message has been processed.
        return SendMessageA(Music.MusicWindow, MUSICMSG_PLAY, static_cast<WPARAM>(mode),
                            reinterpret_cast<LPARAM>(Music.RequestName));
    case MUSIC_DEVICE_CD:
        // Track 1 of the disc is its data track.
        return SendMessageA(Music.MusicWindow, MUSICMSG_PLAY, static_cast<WPARAM>(mode), track + 1);
    default:
        return Music.MusicDeviceType - 2;
    }
}

LRESULT Music_Stop() {
    if (!Music.MusicWindow) return 0;
    Music.FadeStep = 0.0f;
    KillTimer(Music.MusicWindow, MUSIC_FADE_TIMER);
    SendMessageA(Music.MusicWindow, MUSICMSG_STOP, 0, 0);
    // A fade that was cut short leaves the volume part way, so it is set to the fade's target.
    SendMessageA(Music.MusicWindow, MUSICMSG_VOLUME, static_cast<WPARAM>(Music.MusicTargetVolume), 0);
    return 1;
}

void Music_Pause(int flag) {
    if (Music.MusicWindow) SendMessageA(Music.MusicWindow, MUSICMSG_PAUSE, static_cast<WPARAM>(flag), 0);
}

void Music_SetVolume(int volume) {
    if (!Music.MusicWindow) return;
    Music.MusicTargetVolume = volume;
    SendMessageA(Music.MusicWindow, MUSICMSG_VOLUME, static_cast<WPARAM>(volume), 0);
}

// Fades from the current volume in ticks of 50 ms. Going from 10000 to 0 in 1000 ms takes 20 steps
// of -500; times under 100 ms take a single step. A new fade replaces a running one, as SetTimer
// reuses the same timer id.
void Music_FadeTo(int milliseconds, int target) {
    if (!Music.MusicWindow || !Music.MusicEnabled) return;
    Music.MusicTargetVolume = target;
    int steps = milliseconds / static_cast<int>(kFadePeriodMs);
    if (steps < 1) steps = 1;
    Music.FadeStep = static_cast<float>(target - Music.MusicVolume) / static_cast<float>(steps);
    Music.FadeValue = static_cast<float>(Music.MusicVolume);
    SetTimer(Music.MusicWindow, MUSIC_FADE_TIMER, kFadePeriodMs, nullptr);
}

bool Music_IsFading() {
    return Music.FadeStep != 0.0f;
}
bool Music_IsEnabled() {
    return Music.MusicEnabled != 0;
}
bool Music_IsPlaying() {
    return Music.MusicRunning && !Music.MusicPaused;
}
int Music_GetMode() {
    return Music.MusicMode;
}

DWORD Music_GetPosition() {
    if (!Music.MusicWindow) return 0;
    return static_cast<DWORD>(SendMessageA(Music.MusicWindow, MUSICMSG_POSITION, 0, 0));
}

// Not a pure query: on success the probed drive becomes the one the next play message uses.
bool Music_ProbeDrive(const char* driveRoot) {
    if (!Music.MusicEnabled || Music.MusicDeviceType != MUSIC_DEVICE_CD || !driveRoot) return false;
    return CdProbe(driveRoot);
}

DWORD Music_GetWaveDataSize(const char* fileName) {
    if (!DirectSoundInstance || !fileName) return 0;
    return DirectSoundInstance->CreateWaveBuffer(fileName, nullptr, nullptr, 0);
}

void Music_GetStreamName(char* out, int size) {
    if (!out || size <= 0) return;
    std::snprintf(out, static_cast<size_t>(size), "%s", Music.MusicRunning ? g_streamName : "");
}

// The pointer is borrowed and becomes invalid when the stream is stopped or replaced.
DSSound* Music_StreamSound() {
    return g_streamSound;
}
DWORD Music_StreamWriteCursor() {
    return g_writeCursor.load();
}
// Remains true after the thread has left its loop, until JoinThread removes the object.
bool Music_StreamThreadExists() {
    return g_thread != nullptr;
}
// The hook runs on the stream thread at the start of each pass, so it must not assume the main
// thread. Null turns it off.
void Music_SetStreamPassHook(void (*hook)()) {
    g_passHook = hook;
}
