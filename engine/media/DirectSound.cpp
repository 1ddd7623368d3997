/*
 * Plays sound files through DirectSound: a WAV or MP3 file is read, turned into PCM and copied
 * into a secondary buffer, which a DSSound wraps. CreateWaveBuffer picks the decoder from the
 * leading bytes, LoadSound pads its result, and CreateBuffer enters the new sound in the list of
 * the DirectSound object that made it. Fades and self-deleting playback run on window timers,
 * which find their sound again through DirectSoundInstance and that list, so they depend on the
 * window's thread pumping messages. DS_Create must have succeeded before DS_LoadSound or
 * DS_PlaySound can deliver a sound. Several methods log a failure yet return 0, so their output
 * arguments tell the outcome.
 */
#include "engine/media/DirectSound.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/data/File.h"
#include "engine/core/Log.h"
#include "engine/media/WaveFile.h"
#include "platform/dsound/msacm.h"
#include "platform/win32/memory.h"
#include "platform/win32/message.h"
#include "platform/win32/path.h"
#include "platform/win32/version.h"

DirectSound* DirectSoundInstance = nullptr;

namespace {

// Module label of the decoder's log lines.
constexpr const char* kAcmModule = "DSound";
// Bytes read beyond the wanted PCM for the file's header: room for the
// chunks that may precede the samples. A header larger than this is read whole.
constexpr DWORD kHeaderAllowance = 4096;

void LogResult(const char* label, HRESULT hr) {
    Log_Printf("%s: %s", label, Plat_DsoundResultName(hr));
}

// The copy belongs to the caller and is freed with delete[]. Null comes back both for null text
// and when memory runs out.
char* CopyText(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = new (std::nothrow) char[n];
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// ---- Sound drivers ------------------------------------------------------------

struct DriverList {
    std::vector<SoundDriverInfo> items;
    ~DriverList() { Clear(); }
    void Clear() {
        for (SoundDriverInfo& d : items) {
            delete[] d.description;
            delete[] d.fileName;
        }
        items.clear();
    }
};

// Built on first use, so the list exists no matter when the first caller asks; its strings are
// freed at program exit.
DriverList& Drivers() {
    static DriverList list;
    return list;
}

// The GUID of the driver chosen by the enumeration; Initialize keeps a pointer.
GUID g_driverGuid;

// Tells whether the current enumeration set g_driverGuid, which may still hold the choice of an
// earlier one.
struct EnumContext {
    bool found;
};

// The product version of a driver file: as named, under "drivers\", then by
// its plain name.
void DriverVersion(const char* module, DWORD* ms, DWORD* ls) {
    *ms = *ls = 0;
    if (!module || !module[0]) return;
    char drivers[MAX_PATH];
    std::snprintf(drivers, sizeof drivers, "drivers\\%s", module);
    const char* names[] = {module, drivers, PathFindFileNameA(module)};
    // The first name that has a version block ends the search, even if its fixed info cannot be
    // read; the version then stays 0, as it does when no name matches.
    for (const char* name : names) {
        DWORD handle = 0;
        DWORD size = GetFileVersionInfoSizeA(name, &handle);
        if (size == 0) continue;
        std::vector<BYTE> block(size);
        VS_FIXEDFILEINFO* info = nullptr;
        UINT length = 0;
        if (GetFileVersionInfoA(name, handle, size, block.data()) &&
            VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&info), &length) && info &&
            length >= sizeof(VS_FIXEDFILEINFO)) {
            *ms = info->dwProductVersionMS;
            *ls = info->dwProductVersionLS;
        }
        return;
    }
}

// Callback of DirectSoundEnumerateA. A driver counts only if a device can really be created on it;
// the first that passes is recorded, and returning FALSE ends the enumeration there, so one run
// adds at most one item.
BOOL EnumDriver(GUID* guid, LPCSTR description, LPCSTR module, LPVOID context) {
    if (!guid) return TRUE; // the primary driver
    IDirectSound8* test = nullptr;
    if (FAILED(DirectSoundCreate8(guid, &test, nullptr)) || !test) return TRUE;
    test->Release();
    SoundDriverInfo info{CopyText(description ? description : ""), CopyText(module ? module : ""), 0, 0};
    DriverVersion(module, &info.versionMS, &info.versionLS);
    Log_Printf("Sound Driver Name: %s", description ? description : "");
    Log_Printf("Driver File Name: %s", module ? module : "");
    // Each DWORD packs two 16-bit parts: ms 0x0005000A with ls 0x00010002 prints as 5.10.01.0002.
    Log_Printf("Driver Version: %d.%02d.%02d.%04d", HIWORD(info.versionMS), LOWORD(info.versionMS),
               HIWORD(info.versionLS), LOWORD(info.versionLS));
    // The list takes over the two strings copied above and frees them in Clear.
    Drivers().items.push_back(info);
    g_driverGuid = *guid;
    static_cast<EnumContext*>(context)->found = true;
    return FALSE;
}

// ---- Decoding -----------------------------------------------------------------

// Bitrates (kbit/s) by row and index; rows: MPEG-1 Layer I, II, III, MPEG-2
// Layer I, MPEG-2 Layer II and III.
constexpr WORD kBitrates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};
// Rows are MPEG-1, MPEG-2 and MPEG 2.5; the column is the two-bit rate index of the frame header.
constexpr DWORD kSampleRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

DWORD Mp3Bitrate(int version, int layer, int index) {
    if (layer > 2) return 0; // reserved layer bits
    int row;
    if (version == 0)
        row = layer;
    else if (version == 1)
        row = layer == 0 ? 3 : 4;
    else
        row = 4; // MPEG 2.5: the low-rate row of MPEG-2
    return kBitrates[row][index & 15];
}

// A frame begins with eleven set bits: all of the first byte and the top three of the second.
// Fewer than two bytes, as at the end of an image, are no sync.
bool IsMpegFrameSync(const BYTE* image, DWORD size) {
    return size >= 2 && image[0] == 0xFF && (image[1] & 0xE0) == 0xE0;
}

// Where the audio of an MP3 image starts: behind its ID3v2 tags (most MP3
// files begin with one) and the zero bytes some taggers pad them with; 0 for
// an image without a tag. The offset can lie beyond the image when only its
// head was read or the tag claims more than the file holds.
uint64_t Mp3AudioStart(const BYTE* image, DWORD size) {
    // Kept in 64 bits so that a tag size near the end of the DWORD range cannot wrap the sums
    // below.
    uint64_t at = 0;
    // Loops because several tags may follow one another. A malformed tag header stops the walk and
    // leaves the offset on its "ID3", which is no frame sync.
    while (at + 10 <= size && std::memcmp(image + at, "ID3", 3) == 0) {
        const BYTE* h = image + at;
        // Version bytes are never 0xFF and the size is four 7-bit bytes.
        if (h[3] == 0xFF || h[4] == 0xFF || ((h[6] | h[7] | h[8] | h[9]) & 0x80)) break;
        // Seven bits per byte: size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257. The size excludes the
        // 10-byte header, so the audio starts at 267, or at 277 when a footer is flagged.
        const uint64_t body = (uint64_t{h[6]} << 21) | (uint64_t{h[7]} << 14) | (uint64_t{h[8]} << 7) | h[9];
        const bool footer = (h[5] & 0x10) != 0;
        at += 10 + body + (footer ? 10 : 0);
    }
    while (at < size && image[at] == 0)
        ++at;
    return at;
}

// Hands the PCM to the caller as CreateWaveBuffer's pcm argument asks.
void DeliverPcm(BYTE* block, DWORD length, BYTE** pcm) {
    // Takes ownership of block in each case: it is freed, handed over for the caller to LocalFree,
    // or copied and then freed. A caller's own block must have room for length bytes.
    if (!pcm) {
        LocalFree(block);
    } else if (!*pcm) {
        *pcm = block;
    } else {
        std::memcpy(*pcm, block, length);
        LocalFree(block);
    }
}

// Decodes through the Audio Compression Manager: describe the source, let the ACM suggest a PCM
// format, size the output, then convert in one pass. image must start at the frame header. Returns
// the PCM length, or 0 on failure with *pcm left as it was.
DWORD DecodeMp3(const char* path, const BYTE* image, DWORD size, PCMWAVEFORMAT* format, BYTE** pcm,
                DWORD length) {
    // DS_DescribeMp3 reads all four header bytes without a length of its own.
    if (size < 4) {
        Log_Printf("DirectSound::CreateWaveBuffer: %s (%s)", "truncated MPEG audio header", path);
        return 0;
    }
    MPEGLAYER3WAVEFORMAT source{};
    DS_DescribeMp3(image, &source);
    DWORD sourceSize = size;
    // An ID3v1 tag is the last 128 bytes of a file and starts with "TAG"; it is metadata and must
    // not reach the decoder.
    if (sourceSize >= 128 && std::memcmp(image + sourceSize - 128, "TAG", 3) == 0) sourceSize -= 128;
    const BYTE* sourceData = image + 4;
    sourceSize = sourceSize >= 4 ? sourceSize - 4 : 0;

    WAVEFORMATEX destination{};
    destination.wFormatTag = WAVE_FORMAT_PCM;
    HACMSTREAM stream = nullptr;
    // Only the format tag is prescribed; the ACM picks rate, channels and sample size, which the
    // caller learns through format.
    MMRESULT mm = acmFormatSuggest(nullptr, &source.wfx, &destination, sizeof(WAVEFORMATEX),
                                   ACM_FORMATSUGGESTF_WFORMATTAG);
    if (mm == MMSYSERR_NOERROR)
        mm = acmStreamOpen(&stream, nullptr, &source.wfx, &destination, nullptr, 0, 0,
                           ACM_STREAMOPENF_NONREALTIME);
    DWORD destinationSize = 0;
    // Each step runs only if the one before succeeded, so mm keeps the first error for the log
    // line below.
    if (mm == MMSYSERR_NOERROR)
        mm = acmStreamSize(stream, sourceSize, &destinationSize, ACM_STREAMSIZEF_SOURCE);
    BYTE* block = nullptr;
    if (mm == MMSYSERR_NOERROR) {
        // Zero-filled, so bytes the conversion does not reach stay 0. A size of 0 still allocates
        // one byte, which keeps a null result meaning out of memory.
        block = static_cast<BYTE*>(LocalAlloc(LMEM_ZEROINIT, destinationSize ? destinationSize : 1));
        if (!block) {
            acmStreamClose(stream, 0);
            return 0;
        }
        ACMSTREAMHEADER header{};
        header.cbStruct = sizeof header;
        header.pbSrc = const_cast<BYTE*>(sourceData);
        header.cbSrcLength = sourceSize;
        header.pbDst = block;
        header.cbDstLength = destinationSize;
        mm = acmStreamPrepareHeader(stream, &header, 0);
        if (mm == MMSYSERR_NOERROR) {
            mm = acmStreamConvert(stream, &header, 0);
            // A prepared header must be unprepared before the stream closes, even after a failed
            // conversion; its result counts only if the conversion itself succeeded.
            MMRESULT un = acmStreamUnprepareHeader(stream, &header, 0);
            if (mm == MMSYSERR_NOERROR) mm = un;
        }
    }
    if (stream) acmStreamClose(stream, 0);
    if (mm != MMSYSERR_NOERROR) {
        if (block) LocalFree(block);
        Log_Printf("%s:ACM Error(%s): %s", kAcmModule, path, DS_AcmErrorText(mm));
        return 0;
    }
    DWORD result = destinationSize;
    // length can only shorten the result; a larger request is left for LoadSound to pad.
    if (length != 0 && length < result) result = length;
    // PCMWAVEFORMAT is the first 16 bytes of WAVEFORMATEX, all but cbSize, so a plain copy of that
    // size fits.
    if (format) std::memcpy(format, &destination, sizeof(PCMWAVEFORMAT));
    if (result == 0) {
        LocalFree(block);
        return 0;
    }
    DeliverPcm(block, result, pcm);
    return result;
}

// Copies the samples straight out of the image. With pcm null nothing is copied and the length
// comes from the header, so the head of a file is enough for a length query.
DWORD DecodeWave(const char* path, const BYTE* image, DWORD size, bool wholeImage, PCMWAVEFORMAT* format,
                 BYTE** pcm, DWORD length) {
    WaveInfo w{};
    WaveResult r = Wave_Parse(image, size, &w);
    if (r != WAVE_OK) {
        Log_Printf("DirectSound::CreateWaveBuffer: %s (%s)", Wave_ResultText(r), path);
        return 0;
    }
    // A whole file plays what it holds, even when its data chunk claims more.
    const DWORD dataSize = wholeImage ? w.dataInImage : w.dataSize;
    const DWORD result = length != 0 ? length : dataSize;
    if (result == 0) return 0;
    if (pcm) {
        BYTE* block = *pcm;
        if (!block) {
            block = static_cast<BYTE*>(LocalAlloc(LMEM_ZEROINIT, result));
            if (!block) return 0;
            *pcm = block;
        }
        // The block is filled to result even if the image holds less: with length 1000 and 600
        // bytes of data, 600 are copied and 400 set to 0. A caller's own block needs room for
        // result bytes.
        const DWORD copy = std::min(w.dataInImage, result);
        std::memcpy(block, image + w.dataOffset, copy);
        std::memset(block + copy, 0, result - copy);
    }
    if (format) {
        format->wf.wFormatTag = WAVE_FORMAT_PCM;
        format->wf.nChannels = w.channels;
        format->wf.nSamplesPerSec = w.samplesPerSec;
        format->wf.nAvgBytesPerSec = static_cast<DWORD>(w.blockAlign) * w.samplesPerSec;
        format->wf.nBlockAlign = w.blockAlign;
        format->wBitsPerSample = w.bitsPerSample;
    }
    return result;
}

// ---- Timers -----------------------------------------------------------------------

DSSound* FindByTimer(UINT_PTR timerId) {
    if (!DirectSoundInstance) return nullptr;
    for (DSSound* s : DirectSoundInstance->sounds)
        if (s->TimerId() == timerId) return s;
    return nullptr;
}

void DeleteTimerProc(HWND window, UINT, UINT_PTR timerId, DWORD);

// One step of a fade started by FadeVolume. The current volume is read back from the buffer on
// each tick, so a SetVolume during the fade shifts the remaining steps but not the final target.
void FadeTimerProc(HWND window, UINT, UINT_PTR timerId, DWORD) {
    DSSound* s = FindByTimer(timerId);
    if (!s) {
        KillTimer(window, timerId);
        return;
    }
    LONG current = 0;
    s->buffer->GetVolume(&current);
    // The steps are whole hundredths of a decibel; the last one lands on the
    // target itself, whatever the division left over.
    const LONG next = s->fadeSteps <= 1 ? s->fadeTarget : current + s->fadeStep;
    s->buffer->SetVolume(std::clamp<LONG>(next, DSBVOLUME_MIN, DSBVOLUME_MAX));
    if (--s->fadeSteps <= 0) {
        KillTimer(window, timerId);
        // Fade and deletion share one timer id, so a fade replaces the deletion timer that
        // PlayAndDelete armed. It is armed again here, or the sound would stay in the list after
        // it ends.
        if (s->deleteWhenDone) SetTimer(window, timerId, 1000, DeleteTimerProc);
    }
}

// Polls once a second until the sound has stopped. A status that cannot be read comes back as 0
// and counts as stopped. The DSSound destructor kills the timer, so no further tick follows the
// delete.
void DeleteTimerProc(HWND window, UINT, UINT_PTR timerId, DWORD) {
    DSSound* s = FindByTimer(timerId);
    if (!s) {
        KillTimer(window, timerId);
        return;
    }
    if (!(Sound_GetStatus(s) & DSBSTATUS_PLAYING)) delete s;
}

} // namespace

// ---- DirectSound --------------------------------------------------------------

DirectSound::DirectSound()
    : device(nullptr), window(nullptr), deviceGuid(nullptr), primaryBuffer(nullptr), nextSoundId(0) {}

// Sounds go first, while window and the list are still valid for their destructors; the device is
// released after the buffers made from it.
DirectSound::~DirectSound() {
    DeleteAllSounds();
    if (primaryBuffer) primaryBuffer->Release();
    if (device) device->Release();
}

// On failure the members already obtained stay set and the destructor releases them; DS_Create
// deletes the object in that case.
HRESULT DirectSound::Initialize(HWND wnd, const GUID* driverGuid) {
    if (!driverGuid) {
        SoundDriver_Clear();
        EnumContext context{false};
        DirectSoundEnumerateA(EnumDriver, &context);
        // With no driver found the pointer stays null, which makes DirectSoundCreate8 open the
        // default device.
        if (context.found) driverGuid = &g_driverGuid;
    }
    // Keeps the pointer, not a copy of the GUID, so a caller's GUID has to outlive its use through
    // deviceGuid.
    deviceGuid = driverGuid;
    window = wnd;
    HRESULT hr = DirectSoundCreate8(deviceGuid, &device, nullptr);
    // Must precede the buffers, and priority level is what allows SetFormat on the primary buffer
    // below.
    if (SUCCEEDED(hr)) hr = device->SetCooperativeLevel(window, DSSCL_PRIORITY);
    if (SUCCEEDED(hr)) {
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        // The 3D flag on the primary buffer is what lets Get3DListener obtain the listener
        // interface.
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
        hr = device->CreateSoundBuffer(&desc, &primaryBuffer, nullptr);
    }
    if (SUCCEEDED(hr)) {
        // 16-bit stereo at 44100 Hz: 4 bytes per frame, hence 44100 * 4 = 176400 bytes per second.
        WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        hr = primaryBuffer->SetFormat(&format);
    }
    if (FAILED(hr)) LogResult("DirectSound::Initialize", hr);
    return hr;
}

HRESULT DirectSound::Get3DListener(IDirectSound3DListener8** listener) {
    HRESULT hr = primaryBuffer ? primaryBuffer->QueryInterface(IID_IDirectSound3DListener8,
                                                               reinterpret_cast<void**>(listener))
                               : E_FAIL;
    if (FAILED(hr)) LogResult("DirectSound::Get3DListener", hr);
    return hr;
}

// PCM of a sound file. format receives a 16-byte PCM format; pcm null asks
// for the length only, pointing at null for a new block (LocalAlloc), else
// for a copy into the caller's block; length 0 means the whole sound, n the
// first n bytes (a WAV image padded with silence to n).
DWORD DirectSound::CreateWaveBuffer(const char* path, PCMWAVEFORMAT* format, BYTE** pcm, DWORD length) {
    // A length query or a partial read needs only the head: with length 10000 the limit is 14096
    // bytes. A limit of 0 reads the whole file, as when all of the PCM is wanted.
    DWORD limit = (!pcm || length != 0) ? length + kHeaderAllowance : 0;
    DWORD size = 0;
    BYTE* image = static_cast<BYTE*>(File_Load(path, &size, limit));
    if (!image) return 0;
    // Replaces the image by a longer read. After a failure image is null and the old block is
    // already freed, so the callers below can just return 0.
    auto reload = [&](DWORD newLimit) {
        LocalFree(image);
        limit = newLimit;
        image = static_cast<BYTE*>(File_Load(path, &size, limit));
        return image != nullptr;
    };
    uint64_t audio = Mp3AudioStart(image, size);
    // A size below limit means the whole file is already here and rereading would gain nothing.
    // Four bytes past the tag are needed for a frame header.
    if (audio > 0 && limit != 0 && size >= limit && audio + 4 > size) {
        // A tag larger than the head that was read: the audio lies behind it.
        const uint64_t wanted = audio + length + kHeaderAllowance;
        // Without a length an MP3 has to be read whole to be measured; a sum beyond 32 bits also
        // falls back to the whole file.
        if (!reload(length == 0 || wanted > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(wanted))) return 0;
        audio = Mp3AudioStart(image, size);
    }
    // Clamped because a tag may claim more than the file holds; no sync is found at the end, and
    // the image goes to the WAV parser. The offset stays right after the reloads below, since they
    // read the same leading bytes again.
    const DWORD skip = audio < size ? static_cast<DWORD>(audio) : size;
    const bool mp3 = IsMpegFrameSync(image + skip, size - skip);
    if (limit != 0 && size >= limit) {
        // The head of the file was read; read more where it falls short.
        if (mp3) {
            // The decoded length follows from all of the compressed data, so even a length query
            // needs the complete MP3.
            if (length == 0 && !reload(0)) return 0;
        } else {
            WaveInfo w{};
            WaveResult r = Wave_Parse(image, size, &w);
            if (r == WAVE_NO_FORMAT || r == WAVE_NO_DATA) {
                if (!reload(0)) return 0;
            } else if (r == WAVE_OK && length != 0 && w.dataInImage < std::min(w.dataSize, length)) {
                // Reached when long chunks precede the samples: with length 10000 and data at
                // 5000, the 14096-byte head holds only 9096 sample bytes, so 15000 bytes are read.
                if (!reload(w.dataOffset + length)) return 0;
            }
        }
    }
    const bool wholeImage = limit == 0 || size < limit;
    DWORD result = mp3 ? DecodeMp3(path, image + skip, size - skip, format, pcm, length)
                       : DecodeWave(path, image, size, wholeImage, format, pcm, length);
    LocalFree(image);
    return result;
}

// Creates the buffer, fills it from pcm if given, and lists the sound. pcm must hold size bytes.
// *out is set only on success, and the sound then carries one reference for the caller.
HRESULT DirectSound::CreateBuffer(DSSound** out, DWORD flags, WAVEFORMATEX* format, const BYTE* pcm,
                                  DWORD size) {
    DSSound* sound = new (std::nothrow) DSSound();
    if (!sound) return E_OUTOFMEMORY;
    if (!device) {
        // The sound has no owner yet, so its destructor touches neither the list nor a timer.
        sound->Release();
        return E_FAIL;
    }
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = flags;
    desc.dwBufferBytes = size;
    desc.lpwfxFormat = format;
    IDirectSoundBuffer* temporary = nullptr;
    HRESULT hr = device->CreateSoundBuffer(&desc, &temporary, nullptr);
    if (FAILED(hr)) {
        LogResult("DirectSound::CreateBuffer", hr);
    } else {
        if (pcm) {
            // A lock may return the region in two parts when it wraps; the second part continues
            // in pcm after the first n1 bytes.
            LPVOID p1 = nullptr, p2 = nullptr;
            DWORD n1 = 0, n2 = 0;
            if (SUCCEEDED(temporary->Lock(0, size, &p1, &n1, &p2, &n2, 0))) {
                std::memcpy(p1, pcm, n1);
                if (p2) std::memcpy(p2, pcm + n1, n2);
                temporary->Unlock(p1, n1, p2, n2);
            }
        }
        hr = temporary->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&sound->buffer));
        if (FAILED(hr)) {
            LogResult("DirectSound::CreateBuffer", hr);
        } else {
            sounds.push_back(sound);
            sound->id = nextSoundId++;
            sound->owner = this;
            // Offsets the Release at the end, which runs on both paths: a registered sound goes
            // from 2 back to 1, a failed one from 1 to 0 and is deleted.
            ++sound->refCount;
            sound->flags = flags;
            *out = sound;
        }
    }
    // sound->buffer holds its own reference from QueryInterface, so the older interface can go.
    if (temporary) temporary->Release();
    sound->Release();
    return hr;
}

// A length of 0 loads the whole sound, otherwise the buffer gets exactly length bytes. A path that
// does not fit MAX_PATH with its terminator is refused.
HRESULT DirectSound::LoadSound(const char* path, DSSound** out, DWORD flags, DWORD length) {
    char name[MAX_PATH];
    if (!path || std::strlen(path) >= sizeof name) return E_FAIL;
    std::strcpy(name, path);
    PCMWAVEFORMAT pcmFormat{};
    BYTE* pcm = nullptr;
    const DWORD decoded = CreateWaveBuffer(name, &pcmFormat, &pcm, length);
    if (decoded == 0) {
        if (pcm) LocalFree(pcm);
        return E_FAIL;
    }
    // With 8000 bytes decoded for a length of 10000, the buffer is 10000 bytes and the last 2000
    // stay zero.
    const DWORD size = std::max(decoded, length);
    if (size > decoded) {
        // An MP3 may decode to less than asked: the buffer's tail is silence.
        BYTE* padded = static_cast<BYTE*>(LocalAlloc(LMEM_ZEROINIT, size));
        if (!padded) {
            LocalFree(pcm);
            return E_OUTOFMEMORY;
        }
        std::memcpy(padded, pcm, decoded);
        LocalFree(pcm);
        pcm = padded;
    }
    WAVEFORMATEX format{};
    std::memcpy(&format, &pcmFormat, sizeof pcmFormat);
    format.cbSize = 0;
    HRESULT hr = CreateBuffer(out, flags, &format, pcm, size);
    // CreateBuffer has copied the samples into the sound buffer, so the block is freed whether or
    // not it succeeded.
    LocalFree(pcm);
    return hr;
}

// Makes a second sound over the same sample memory, with its own position and volume. It returns 0
// on every path and leaves *out alone on failure, so callers should set *out to null first. The
// flags carry over, the name does not.
HRESULT DirectSound::DuplicateBuffer(DSSound* source, DSSound** out) {
    if (!device || !source || !source->buffer) {
        LogResult("DirectSound::DuplicateBuffer", DSERR_INVALIDPARAM);
        return 0;
    }
    IDirectSoundBuffer* copy = nullptr;
    HRESULT hr = device->DuplicateSoundBuffer(source->buffer, &copy);
    if (FAILED(hr)) {
        LogResult("DirectSound::DuplicateBuffer", hr);
        return 0;
    }
    DSSound* sound = new (std::nothrow) DSSound();
    if (!sound) {
        copy->Release();
        LogResult("DirectSound::DuplicateBuffer", DSERR_OUTOFMEMORY);
        return 0;
    }
    hr = copy->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&sound->buffer));
    copy->Release();
    if (FAILED(hr)) {
        LogResult("DirectSound::DuplicateBuffer", hr);
        sound->Release();
        return 0;
    }
    sound->flags = source->flags;
    sound->id = nextSoundId++;
    sound->owner = this;
    sounds.push_back(sound);
    *out = sound;
    return 0;
}

// Returns the first match in list order; sounds that were never named are skipped.
DSSound* DirectSound::FindSound(const char* name) {
    if (!name) return nullptr;
    for (DSSound* s : sounds)
        if (s->name && std::strcmp(s->name, name) == 0) return s;
    return nullptr;
}

// Compares pointers without following them, so it can be asked about a sound that may already be
// deleted.
bool DirectSound::ContainsSound(const DSSound* sound) const {
    return std::find(sounds.begin(), sounds.end(), sound) != sounds.end();
}

// Each destructor removes its sound from the list, which is what ends the loop; a listed sound
// must therefore have its owner set.
void DirectSound::DeleteAllSounds() {
    while (!sounds.empty())
        delete sounds.front();
}

// ---- DSSound ------------------------------------------------------------------

DSSound::DSSound()
    : refCount(1), name(nullptr), id(0), flags(0), owner(nullptr), buffer(nullptr), fadeSteps(0), fadeStep(0),
      fadeTarget(0), deleteWhenDone(false) {}

// Runs through Release or by direct delete, as the timers and DeleteAllSounds do, whatever
// refCount says. A pointer held elsewhere is dead afterwards.
DSSound::~DSSound() {
    if (buffer) {
        buffer->Stop();
        buffer->Release();
    }
    delete[] name;
    if (owner) {
        KillTimer(owner->window, TimerId());
        owner->sounds.remove(this);
    }
}

// The copy is made before the old name is freed, so the old name survives a failed allocation and
// text may point into it. Null is stored as an empty name.
HRESULT DSSound::SetName(const char* text) {
    char* copy = CopyText(text ? text : "");
    if (!copy) return E_OUTOFMEMORY;
    delete[] name;
    name = copy;
    return S_OK;
}

// out needs room for the whole name and stays untouched if none is set. The returned pointer is
// good until the next SetName or the sound's deletion.
const char* DSSound::GetName(char* out) {
    if (out && name) std::strcpy(out, name);
    return name;
}

HRESULT DSSound::Play(DWORD playFlags) {
    return buffer ? buffer->Play(0, 0, playFlags) : E_FAIL;
}

HRESULT DSSound::Stop() {
    return buffer ? buffer->Stop() : E_FAIL;
}

HRESULT DSSound::SetVolume(LONG attenuation) {
    return buffer ? buffer->SetVolume(attenuation) : E_FAIL;
}

// Returns 0 even on failure, and then leaves both outputs unchanged; either pointer may be null.
HRESULT DSSound::GetCurrentPosition(DWORD* play, DWORD* write) {
    DWORD p = 0, w = 0;
    HRESULT hr = buffer ? buffer->GetCurrentPosition(&p, &w) : E_FAIL;
    if (FAILED(hr)) {
        LogResult("DSSound::GetCurrentPosition", hr);
        return 0;
    }
    if (play) *play = p;
    if (write) *write = w;
    return 0;
}

namespace {

// Runs one call on the buffer's 3D interface, logging failures under label.
template <typename Call> void With3D(IDirectSoundBuffer8* buffer, const char* label, Call call) {
    IDirectSound3DBuffer8* b3 = nullptr;
    HRESULT hr =
        buffer ? buffer->QueryInterface(IID_IDirectSound3DBuffer8, reinterpret_cast<void**>(&b3)) : E_FAIL;
    if (SUCCEEDED(hr)) {
        hr = call(b3);
        b3->Release();
    }
    if (FAILED(hr)) LogResult(label, hr);
}

} // namespace

HRESULT DSSound::GetWorldPos(D3DVECTOR* position) {
    With3D(buffer, "DSSound::GetWorldPos",
           [&](IDirectSound3DBuffer8* b) { return b->GetPosition(position); });
    return 0;
}

// With DS3D_DEFERRED as apply, the position takes effect only once the listener commits its
// deferred settings.
HRESULT DSSound::SetWorldPos(float x, float y, float z, DWORD apply) {
    With3D(buffer, "DSSound::SetWorldPos",
           [&](IDirectSound3DBuffer8* b) { return b->SetPosition(x, y, z, apply); });
    return 0;
}

HRESULT DSSound::SetWorldDistance(float minimum, float maximum, DWORD apply) {
    With3D(buffer, "DSSound::SetWorldDistance", [&](IDirectSound3DBuffer8* b) {
        HRESULT hr = b->SetMinDistance(minimum, apply);
        // The maximum is set only if the minimum was accepted.
        return SUCCEEDED(hr) ? b->SetMaxDistance(maximum, apply) : hr;
    });
    return 0;
}

// Moves to target in 100 timer steps. From -250 to 0 the step is 2, so 99 steps reach -52 and the
// last one sets 0. A duration of 2000 ms gives 20 ms per step; Windows raises intervals below 10
// ms, so a fade lasts about a second at least.
void DSSound::FadeVolume(LONG target, DWORD duration) {
    fadeSteps = 100;
    LONG current = 0;
    if (buffer) buffer->GetVolume(&current);
    fadeStep = (target - current) / 100;
    fadeTarget = target;
    if (owner) SetTimer(owner->window, TimerId(), duration / 100, FadeTimerProc);
}

// Plays once and gives the sound up: it is deleted by the timer after it stops, or right here if
// it cannot start. The caller must not rely on the pointer afterwards, whatever the return value.
HRESULT DSSound::PlayAndDelete() {
    HRESULT hr = buffer ? buffer->Play(0, 0, 0) : E_FAIL;
    if (SUCCEEDED(hr) && owner) {
        deleteWhenDone = true;
        SetTimer(owner->window, TimerId(), 1000, DeleteTimerProc);
    } else {
        LogResult("DSSound::PlayAndDelete", hr);
        delete this;
    }
    return 0;
}

int32_t DSSound::Release() {
    if (--refCount > 0) return refCount;
    delete this;
    return 0;
}

// ---- Free functions -------------------------------------------------------------

HRESULT DS_Create(HWND window, const GUID* driverGuid) {
    DS_Delete();
    DirectSound* ds = new (std::nothrow) DirectSound();
    if (!ds) return E_OUTOFMEMORY;
    DirectSoundInstance = ds;
    HRESULT hr = ds->Initialize(window, driverGuid);
    if (FAILED(hr)) DS_Delete();
    return hr;
}

// The pointer is cleared before the delete, so lookups during teardown find no half-destroyed
// object. Calling it with no instance does nothing.
void DS_Delete() {
    DirectSound* ds = DirectSoundInstance;
    DirectSoundInstance = nullptr;
    delete ds;
}

HRESULT DS_LoadSound(const char* path, DSSound** out, DWORD flags, DWORD length) {
    if (!DirectSoundInstance) return E_FAIL;
    return DirectSoundInstance->LoadSound(path, out, flags, length);
}

// With a holder the sound is only loaded and handed over, not started; the caller plays and
// releases it. Without one it starts at once and deletes itself. The volume is set first, so
// playback begins at the wanted level.
HRESULT DS_PlaySound(const char* path, LONG attenuation, DSSound** holder, DWORD flags) {
    DSSound* sound = nullptr;
    HRESULT hr = DS_LoadSound(path, &sound, flags, 0);
    if (FAILED(hr) || !sound) return FAILED(hr) ? hr : E_FAIL;
    sound->SetVolume(attenuation);
    if (holder)
        *holder = sound;
    else
        sound->PlayAndDelete();
    return hr;
}

HRESULT Sound_Play(DSSound* sound, DWORD flags) {
    return sound ? sound->Play(flags) : E_FAIL;
}

// Returns 0 for a null sound, a missing buffer or a failed query, the same as for a stopped sound.
DWORD Sound_GetStatus(DSSound* sound) {
    DWORD status = 0;
    if (!sound || !sound->buffer || FAILED(sound->buffer->GetStatus(&status))) return 0;
    return status;
}

int SoundDriver_Count() {
    return static_cast<int>(Drivers().items.size());
}

// Points into the vector, so the result is valid only until the list is cleared or a driver is
// added.
SoundDriverInfo* SoundDriver_Get(int index) {
    if (index < 0 || index >= SoundDriver_Count()) return nullptr;
    return &Drivers().items[static_cast<size_t>(index)];
}

void SoundDriver_Clear() {
    Drivers().Clear();
}

const char* DS_AcmErrorText(UINT result) {
    static const char* const texts[] = {
        nullptr,
        "unspecified error.",
        "device ID out of range.",
        "driver failed enable.",
        "device already allocated.",
        "device handle is invalid.",
        "no device driver present.",
        "memory allocation error.",
        "function isn't supported.",
        "error value out of range.",
        "invalid flag passed.",
        "invalid parameter passed.",
        "handle being used.",
        "specified alias not found.",
        "bad registry database.",
        "registry key not found.",
        "registry read error.",
        "registry write error.",
        "registry delete error.",
        "registry value not found.",
        "driver does not call DriverCallback.",
    };
    // Index 0 is the success code and has no text, so it is kept out of the range. The ACM's own
    // codes start at 512 and also get the fallback.
    if (result >= 1 && result <= 20) return texts[result];
    return "unknown error.";
}

// Fills the ACM's source format from a four-byte frame header. Bytes FF FB 90 00 give MPEG-1 Layer
// III, bitrate index 9 = 128 kbit/s, 44100 Hz and 2 channels: 16000 bytes per second and a block
// of 128 * 144000 / 44100 = 417 bytes.
void DS_DescribeMp3(const BYTE* header, MPEGLAYER3WAVEFORMAT* format) {
    const BYTE b1 = header[1], b2 = header[2], b3 = header[3];
    const int version = (b1 & 0x10) ? ((b1 & 0x08) ? 0 : 1) : 2;
    const int layer = version < 2 ? 3 - ((b1 >> 1) & 3) : 0;
    const int bitrateIndex = b2 >> 4;
    // The reserved index 3 wraps to 0, which keeps the lookup inside the table and the rate, a
    // divisor below, nonzero.
    const int rateIndex = ((b2 >> 2) & 3) % 3;
    // Only channel mode 3 is mono; stereo, joint stereo and dual channel all carry two channels.
    const WORD channels = (b3 & 0xC0) == 0xC0 ? 1 : 2;
    const DWORD bitrate = Mp3Bitrate(version, layer, bitrateIndex);
    const DWORD rate = kSampleRates[version][rateIndex];
    *format = MPEGLAYER3WAVEFORMAT{};
    format->wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    format->wfx.nChannels = channels;
    format->wfx.nSamplesPerSec = rate;
    format->wfx.nAvgBytesPerSec = bitrate * 1000 / 8;
    format->wfx.nBlockAlign = 1;
    format->wfx.wBitsPerSample = 0;
    format->wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    format->wID = MPEGLAYER3_ID_MPEG;
    format->fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
    format->nBlockSize = static_cast<WORD>(bitrate * 144000 / rate);
    format->nFramesPerBlock = 1;
    format->nCodecDelay = 1393;
}
