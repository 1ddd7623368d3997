// MPEG audio to PCM through libmpg123, behind the stream calls of the Audio
// Compression Manager.
#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/dsound/msacm.h"

// Decodes MPEG audio held whole in memory to signed 16-bit PCM, behind open, size, prepare,
// convert and close calls. SuggestPcm is the one rule for which sources are taken and what PCM
// they give; both the suggestion and the open call rely on it. An open stream holds just its two
// formats, and no decoder state passes from one conversion to the next. A caller opens a stream,
// asks for the output size, prepares a header, converts, unprepares the header and closes the
// stream.
struct HACMSTREAM__ {
    WAVEFORMATEX source;
    WAVEFORMATEX destination;
};

namespace {

// Samples per channel in the largest MPEG audio frame; the size estimate
// leaves room for one more frame than the byte rate promises.
constexpr DWORD kFrameSamples = 1152;

// Leaves pcm untouched when it returns false. Rate and channel count carry over unchanged: 44100
// Hz stereo gives a block of 4 bytes and 176400 bytes per second.
bool SuggestPcm(const WAVEFORMATEX* source, WAVEFORMATEX* pcm) {
    if (!source || source->wFormatTag != WAVE_FORMAT_MPEGLAYER3) return false;
    if (source->nChannels < 1 || source->nChannels > 2) return false;
    if (source->nSamplesPerSec < 8000 || source->nSamplesPerSec > 48000) return false;
    pcm->wFormatTag = WAVE_FORMAT_PCM;
    pcm->nChannels = source->nChannels;
    pcm->nSamplesPerSec = source->nSamplesPerSec;
    pcm->wBitsPerSample = 16;
    pcm->nBlockAlign = static_cast<WORD>(2 * source->nChannels);
    pcm->nAvgBytesPerSec = pcm->nSamplesPerSec * pcm->nBlockAlign;
    pcm->cbSize = 0;
    return true;
}

struct MemoryStream {
    const BYTE* data;
    size_t size;
    size_t pos;
};

ssize_t ReadMemory(void* handle, void* buffer, size_t bytes) {
    auto* m = static_cast<MemoryStream*>(handle);
    // pos stays within size, because SeekMemory refuses targets beyond it, so the subtraction
    // cannot wrap. At the end n is 0, which the decoder takes as end of file.
    size_t n = std::min(bytes, m->size - m->pos);
    std::memcpy(buffer, m->data + m->pos, n);
    m->pos += n;
    return static_cast<ssize_t>(n);
}

off_t SeekMemory(void* handle, off_t offset, int whence) {
    auto* m = static_cast<MemoryStream*>(handle);
    // A whence other than SEEK_SET and SEEK_CUR counts from the end. With size 1000 and pos 200,
    // SEEK_CUR with -50 gives 150, while SEEK_END with 1 gives 1001 and fails with pos unchanged.
    off_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? static_cast<off_t>(m->pos)
                                      : static_cast<off_t>(m->size);
    off_t to = base + offset;
    if (to < 0 || to > static_cast<off_t>(m->size)) return -1;
    m->pos = static_cast<size_t>(to);
    return to;
}

// Decodes the whole source into dst; the bytes written, or -1 when the
// decoder cannot be set up.
long DecodeAll(const WAVEFORMATEX& out, const BYTE* src, size_t srcSize, BYTE* dst, size_t dstSize) {
    static std::once_flag once;
    // The library setup runs once per process, even when several threads convert at the same time.
    std::call_once(once, [] { mpg123_init(); });
    int err = MPG123_OK;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    if (!h) return -1;
    MemoryStream mem{src, srcSize, 0};
    size_t written = 0;
    // The chain stops at the first failure. The resync limit of -1 lets the decoder search any
    // distance for the next frame, past tags or damage. Clearing the format table and then
    // allowing one entry leaves a single output format, the one the stream was opened for. The
    // reader callbacks must be in place before the handle is opened.
    bool ok =
        mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0) == MPG123_OK &&
        mpg123_param(h, MPG123_RESYNC_LIMIT, -1, 0) == MPG123_OK && mpg123_format_none(h) == MPG123_OK &&
        mpg123_format(h, static_cast<long>(out.nSamplesPerSec),
                      out.nChannels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16) == MPG123_OK &&
        mpg123_replace_reader_handle(h, ReadMemory, SeekMemory, nullptr) == MPG123_OK &&
        mpg123_open_handle(h, &mem) == MPG123_OK;
    if (ok) {
        while (written < dstSize) {
            size_t done = 0;
            int r = mpg123_read(h, dst + written, dstSize - written, &done);
            // Counted before r is looked at, since a read can deliver bytes together with an end
            // code.
            written += done;
            // The decoder announces a format before its first samples, so that result must not end
            // the loop. An OK without bytes does end it, or the loop could spin forever.
            if (r == MPG123_NEW_FORMAT || (r == MPG123_OK && done > 0)) continue;
            // The end of the data, or damage the decoder cannot get past.
            break;
        }
        mpg123_close(h);
    }
    mpg123_delete(h);
    return ok ? static_cast<long>(written) : -1;
}

} // namespace

MMRESULT acmFormatSuggest(HACMDRIVER, LPWAVEFORMATEX source, LPWAVEFORMATEX destination,
                          DWORD destinationSize, DWORD flags) {
    if (!source || !destination || destinationSize < sizeof(PCMWAVEFORMAT)) return MMSYSERR_INVALPARAM;
    if (flags & ~(ACM_FORMATSUGGESTF_WFORMATTAG | ACM_FORMATSUGGESTF_NCHANNELS |
                  ACM_FORMATSUGGESTF_NSAMPLESPERSEC | ACM_FORMATSUGGESTF_WBITSPERSAMPLE))
        return MMSYSERR_INVALFLAG;
    // A destination field is an input only where its flag is set; otherwise its old content is
    // ignored.
    if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && destination->wFormatTag != WAVE_FORMAT_PCM)
        return ACMERR_NOTPOSSIBLE;
    WAVEFORMATEX pcm{};
    if (!SuggestPcm(source, &pcm)) return ACMERR_NOTPOSSIBLE;
    if ((flags & ACM_FORMATSUGGESTF_NCHANNELS) && destination->nChannels != pcm.nChannels)
        return ACMERR_NOTPOSSIBLE;
    if ((flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC) && destination->nSamplesPerSec != pcm.nSamplesPerSec)
        return ACMERR_NOTPOSSIBLE;
    if ((flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE) && destination->wBitsPerSample != 16)
        return ACMERR_NOTPOSSIBLE;
    // A buffer of PCMWAVEFORMAT size is accepted and gets the same fields without cbSize.
    std::memcpy(destination, &pcm, std::min<DWORD>(destinationSize, sizeof(WAVEFORMATEX)));
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamOpen(LPHACMSTREAM stream, HACMDRIVER, LPWAVEFORMATEX source, LPWAVEFORMATEX destination,
                       LPWAVEFILTER filter, DWORD_PTR callback, DWORD_PTR, DWORD flags) {
    if (!source || !destination || filter || callback) return MMSYSERR_INVALPARAM;
    if (flags & ~ACM_STREAMOPENF_NONREALTIME & ~ACM_STREAMOPENF_QUERY) return MMSYSERR_INVALFLAG;
    WAVEFORMATEX pcm{};
    // A zero byte rate is refused here because acmStreamSize divides by it.
    if (!SuggestPcm(source, &pcm) || source->nAvgBytesPerSec == 0) return ACMERR_NOTPOSSIBLE;
    if (destination->wFormatTag != WAVE_FORMAT_PCM || destination->nChannels != pcm.nChannels ||
        destination->nSamplesPerSec != pcm.nSamplesPerSec || destination->wBitsPerSample != 16)
        return ACMERR_NOTPOSSIBLE;
    // A query ends before stream is checked, so stream may be null for it.
    if (flags & ACM_STREAMOPENF_QUERY) return MMSYSERR_NOERROR;
    if (!stream) return MMSYSERR_INVALPARAM;
    auto* s = new (std::nothrow) HACMSTREAM__{};
    if (!s) return MMSYSERR_NOMEM;
    std::memcpy(&s->source, source, sizeof(WAVEFORMATEX));
    // The derived format is stored, not the caller's, whose block size and byte rate were not
    // compared.
    s->destination = pcm;
    *stream = s;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (flags) return MMSYSERR_INVALFLAG;
    delete stream;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, LPDWORD output, DWORD flags) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!output) return MMSYSERR_INVALPARAM;
    if (flags != ACM_STREAMSIZEF_SOURCE) return MMSYSERR_NOTSUPPORTED;
    const WAVEFORMATEX& s = stream->source;
    const WAVEFORMATEX& d = stream->destination;
    // The play time the byte rate gives, plus one frame.
    uint64_t frames =
        (static_cast<uint64_t>(input) * d.nSamplesPerSec + s.nAvgBytesPerSec - 1) / s.nAvgBytesPerSec;
    // For 16000 bytes of 44100 Hz stereo at 16000 bytes per second, frames is 44100 and the result
    // is (44100 + 1152) * 4 = 181008 bytes.
    uint64_t bytes = (frames + kFrameSamples) * d.nBlockAlign;
    if (input == 0) bytes = 0;
    if (bytes > 0x7FFFFFFFu) return ACMERR_NOTPOSSIBLE;
    *output = static_cast<DWORD>(bytes);
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, LPACMSTREAMHEADER header, DWORD flags) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!header || header->cbStruct < sizeof(ACMSTREAMHEADER) || !header->pbSrc || !header->pbDst)
        return MMSYSERR_INVALPARAM;
    if (flags) return MMSYSERR_INVALFLAG;
    // Assigned rather than or-ed in, so a DONE mark from an earlier conversion is cleared. The bit
    // also vouches for the two pointers, which acmStreamConvert does not test again.
    header->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, LPACMSTREAMHEADER header, DWORD flags) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!header || header->cbStruct < sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
    if (flags) return MMSYSERR_INVALFLAG;
    if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM stream, LPACMSTREAMHEADER header, DWORD) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!header || header->cbStruct < sizeof(ACMSTREAMHEADER)) return MMSYSERR_INVALPARAM;
    if (!(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    long n = DecodeAll(stream->destination, header->pbSrc, header->cbSrcLength, header->pbDst,
                       header->cbDstLength);
    if (n < 0) return MMSYSERR_NOMEM;
    header->cbSrcLengthUsed = header->cbSrcLength;
    header->cbDstLengthUsed = static_cast<DWORD>(n);
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    // Data in which no frame decodes is not MPEG audio.
    if (n == 0 && header->cbSrcLength > 0 && header->cbDstLength > 0) return MMSYSERR_ERROR;
    return MMSYSERR_NOERROR;
}
