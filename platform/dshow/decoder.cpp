/*
 * Pulls packets from an AVI file and turns them into two queues, timed BGRA pictures and
 * interleaved 16-bit PCM, which the caller empties at its own pace. Open must succeed before Fill
 * or Rewind is called. Fill reads packet by packet through ReadOne; Send and Receive pass each one
 * through its decoder, and TakeVideo or TakeAudio converts the result. All decoding shares one
 * packet and one frame, so it must stay on one thread at a time. At the end of the file the
 * decoders are drained, and Rewind makes them usable again.
 */
#include "platform/dshow/decoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/win32/file.h"
#include "platform/win32/handle.h"

namespace dshow {
namespace {

// Caps a picture at 8192 * 8192 * 4 bytes, 256 MiB, and keeps the row size well inside an int.
constexpr int kMaxSide = 8192;
constexpr int kIoBufferSize = 32768;
// Bounds one fill so that a file of endless empty packets cannot hang the loop.
constexpr int kPacketBudget = 512;

// FFmpeg's read callback. ReadFile reports the end of a file as success with 0 bytes, whereas
// FFmpeg expects AVERROR_EOF there, so the two are translated.
int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(opaque), buffer, static_cast<DWORD>(size), &got, nullptr))
        return AVERROR(EIO);
    return got ? static_cast<int>(got) : AVERROR_EOF;
}

// FFmpeg's seek callback; answers the new absolute position, or -1 on failure.
int64_t SeekFile(void* opaque, int64_t offset, int whence) {
    HANDLE file = static_cast<HANDLE>(opaque);
    // A question about the file length, not a seek: the file position must stay where it is.
    if (whence & AVSEEK_SIZE) {
        LARGE_INTEGER size{};
        return GetFileSizeEx(file, &size) ? size.QuadPart : -1;
    }
    DWORD method = FILE_BEGIN;
    // AVSEEK_FORCE is only a modifier bit and would hide the origin from the switch.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        method = FILE_BEGIN;
        break;
    case SEEK_CUR:
        method = FILE_CURRENT;
        break;
    case SEEK_END:
        method = FILE_END;
        break;
    default:
        return -1;
    }
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(file, distance, &position, method)) return -1;
    return position.QuadPart;
}

} // namespace

// Owns every FFmpeg object and the file. Members stay null or invalid until acquired, so Open can
// return at any step and leave the cleanup to the destructor.
struct MovieDecoder::Impl {
    HANDLE file = INVALID_HANDLE_VALUE;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int width = 0;
    int height = 0;
    // Used when the file gives no plausible frame rate: 25 frames a second.
    double frameDuration = 1.0 / 25;
    double duration = 0;
    DWORD rate = 0;
    WORD channels = 0;
    bool readEnd = false;
    // True for a stream that does not exist, so it cannot hold back Finished; Open clears the flag
    // for each decoder it sets up.
    bool videoDrained = true;
    bool audioDrained = true;
    // Negative means no picture since the start or the last rewind.
    double lastVideoTime = -1;
    std::deque<VideoFrame> frames;
    std::deque<uint8_t> pcm;

    // The format context goes before the I/O context it reads through, and the file goes last
    // because the callbacks use it. With custom I/O, FFmpeg frees neither the I/O context nor its
    // buffer. The buffer is taken from io->buffer since FFmpeg may have replaced the one Open
    // allocated.
    ~Impl() {
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }

    // Answers an opened decoder that the caller must free, or null when no decoder exists or it
    // refuses the stream.
    AVCodecContext* OpenCodec(int index) {
        const AVCodecParameters* par = format->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) return nullptr;
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        if (!ctx) return nullptr;
        if (avcodec_parameters_to_context(ctx, par) < 0 || avcodec_open2(ctx, codec, nullptr) < 0) {
            avcodec_free_context(&ctx);
            return nullptr;
        }
        return ctx;
    }

    void TakeVideo() {
        if (frame->width != width || frame->height != height) return; // a size change mid-stream is dropped
        // Fallback for a picture without a timestamp: one frame after the previous one, or 0 for
        // the first.
        double t = lastVideoTime < 0 ? 0 : lastVideoTime + frameDuration;
        const int64_t pts = frame->best_effort_timestamp;
        if (pts != AV_NOPTS_VALUE) {
            const AVStream* s = format->streams[videoIndex];
            const double start = s->start_time != AV_NOPTS_VALUE ? s->start_time * av_q2d(s->time_base) : 0;
            // Times count from the stream's own start. With a time base of 1/25 and a start of 10,
            // pts 60 gives 2.4 - 0.4 = 2.0 seconds; anything before the start is held at 0.
            t = std::max(0.0, pts * av_q2d(s->time_base) - start);
        }
        lastVideoTime = t;
        // Reuses the scaler while the pixel format stays the same and rebuilds it when it changes.
        // Source and target sizes are equal, so only the colour format is converted.
        scaler = sws_getCachedContext(scaler, width, height, static_cast<AVPixelFormat>(frame->format), width,
                                      height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler) return;
        VideoFrame out;
        out.time = t;
        out.bgra.resize(static_cast<size_t>(width) * height * 4);
        uint8_t* dst[4] = {out.bgra.data(), nullptr, nullptr, nullptr};
        // Rows are packed without padding: a 640 by 480 picture has rows of 2560 bytes and takes
        // 1228800 in all.
        int dstStride[4] = {width * 4, 0, 0, 0};
        if (sws_scale(scaler, frame->data, frame->linesize, 0, height, dst, dstStride) != height) return;
        frames.push_back(std::move(out));
    }

    void TakeAudio() {
        if (!resampler) return;
        // An upper bound that includes samples still held in the resampler. The conversion may
        // yield fewer, so only the part actually written is queued.
        const int outCount = swr_get_out_samples(resampler, frame->nb_samples);
        if (outCount <= 0) return;
        std::vector<uint8_t> buffer(static_cast<size_t>(outCount) * channels * 2);
        uint8_t* out[1] = {buffer.data()};
        const int got = swr_convert(resampler, out, outCount,
                                    const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (got > 0)
            pcm.insert(pcm.end(), buffer.begin(), buffer.begin() + static_cast<size_t>(got) * channels * 2);
    }

    // One packet can yield no frame, one or several, so this loops until the decoder wants more
    // input or fails. Only the end-of-stream answer, which follows a null packet, marks the stream
    // as drained.
    void Receive(AVCodecContext* ctx, bool isVideo, bool* drained) {
        for (;;) {
            const int r = avcodec_receive_frame(ctx, frame);
            if (r == AVERROR_EOF) {
                *drained = true;
                return;
            }
            if (r < 0) return;
            if (isVideo)
                TakeVideo();
            else
                TakeAudio();
            av_frame_unref(frame);
        }
    }

    void Send(AVCodecContext* ctx, const AVPacket* p, bool isVideo, bool* drained) {
        // A packet that does not decode is skipped, as a damaged chunk would be.
        if (avcodec_send_packet(ctx, p) == AVERROR(EAGAIN)) {
            Receive(ctx, isVideo, drained);
            avcodec_send_packet(ctx, p);
        }
        Receive(ctx, isVideo, drained);
    }

    void ReadOne() {
        const int r = av_read_frame(format, packet);
        // A read error counts as the end of the file too. The null packets make the decoders
        // release the frames they still hold back for reordering or delay.
        if (r < 0) {
            readEnd = true;
            if (video) Send(video, nullptr, true, &videoDrained);
            if (audio) Send(audio, nullptr, false, &audioDrained);
            return;
        }
        if (packet->stream_index == videoIndex && video)
            Send(video, packet, true, &videoDrained);
        else if (packet->stream_index == audioIndex && audio)
            Send(audio, packet, false, &audioDrained);
        // av_read_frame hands over a reference for each packet, including those of streams that
        // are not played.
        av_packet_unref(packet);
    }
};

MovieDecoder::MovieDecoder() : m(std::make_unique<Impl>()) {}
MovieDecoder::~MovieDecoder() = default;

// Call once per object, since the members are set without releasing earlier ones. On failure the
// object holds whatever was acquired so far and should only be destroyed.
HRESULT MovieDecoder::Open(const std::string& path) {
    // This setting is global and silences FFmpeg for the whole process.
    av_log_set_level(AV_LOG_QUIET);
    m->file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m->file == INVALID_HANDLE_VALUE) return HRESULT_FILE_NOT_FOUND;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer) return E_OUTOFMEMORY;
    m->io = avio_alloc_context(buffer, kIoBufferSize, 0, m->file, ReadPacket, nullptr, SeekFile);
    if (!m->io) {
        // The buffer belongs to the I/O context only once that exists, so until then it is freed
        // by hand.
        av_free(buffer);
        return E_OUTOFMEMORY;
    }
    m->format = avformat_alloc_context();
    if (!m->format) return E_OUTOFMEMORY;
    m->format->pb = m->io;
    // Tells FFmpeg that pb belongs to the caller, so closing the format leaves it alone.
    m->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Only AVI files are movies here; anything else is refused at once.
    if (avformat_open_input(&m->format, nullptr, av_find_input_format("avi"), nullptr) < 0) {
        m->format = nullptr; // freed by the failed open
        return VFW_E_INVALID_FILE_FORMAT;
    }
    if (avformat_find_stream_info(m->format, nullptr) < 0) return VFW_E_INVALID_FILE_FORMAT;
    // A negative index means the file has no such stream. Either kind may be missing, but not
    // both.
    m->videoIndex = av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    m->audioIndex = av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m->videoIndex >= 0) {
        const AVCodecParameters* par = m->format->streams[m->videoIndex]->codecpar;
        // Checked before a decoder is opened and before any picture buffer is sized from these
        // values.
        if (par->width <= 0 || par->height <= 0 || par->width > kMaxSide || par->height > kMaxSide)
            return VFW_E_INVALIDMEDIATYPE;
        m->video = m->OpenCodec(m->videoIndex);
        if (!m->video) return VFW_E_UNSUPPORTED_STREAM;
        m->width = par->width;
        m->height = par->height;
        const AVRational fps = av_guess_frame_rate(m->format, m->format->streams[m->videoIndex], nullptr);
        // Rates outside 1 to 240 are taken as bad header data and leave the default. A rate of
        // 30000/1001 gives about 0.0334 seconds.
        if (fps.num > 0 && fps.den > 0 && av_q2d(fps) >= 1 && av_q2d(fps) <= 240)
            m->frameDuration = 1.0 / av_q2d(fps);
        m->videoDrained = false;
    }
    if (m->audioIndex >= 0) {
        m->audio = m->OpenCodec(m->audioIndex);
        if (m->audio && m->audio->ch_layout.nb_channels > 0 && m->audio->sample_rate >= 4000 &&
            m->audio->sample_rate <= 192000) {
            // More than two channels are mixed down to stereo and mono stays mono. The sample rate
            // is passed on unchanged.
            m->channels = m->audio->ch_layout.nb_channels >= 2 ? 2 : 1;
            m->rate = static_cast<DWORD>(m->audio->sample_rate);
            AVChannelLayout outLayout;
            av_channel_layout_default(&outLayout, m->channels);
            if (swr_alloc_set_opts2(&m->resampler, &outLayout, AV_SAMPLE_FMT_S16, m->audio->sample_rate,
                                    &m->audio->ch_layout, m->audio->sample_fmt, m->audio->sample_rate, 0,
                                    nullptr) < 0 ||
                swr_init(m->resampler) < 0)
                swr_free(&m->resampler);
        }
        // Every audio failure meets here: no sound stream, no decoder, odd parameters or a
        // resampler that did not start. Freeing the context nulls the pointer, so HasAudio then
        // answers false.
        if (!m->resampler) {
            // A sound track that cannot be played leaves a silent movie.
            avcodec_free_context(&m->audio);
            m->audioIndex = -1;
            m->channels = 0;
            m->rate = 0;
        } else {
            m->audioDrained = false;
        }
    }
    if (!m->video && !m->audio) return VFW_E_CANNOT_RENDER;
    m->packet = av_packet_alloc();
    m->frame = av_frame_alloc();
    if (!m->packet || !m->frame) return E_OUTOFMEMORY;
    // FFmpeg counts this in microseconds, so 2500000 becomes 2.5 seconds. An unknown length stays
    // 0.
    if (m->format->duration != AV_NOPTS_VALUE && m->format->duration > 0)
        m->duration = static_cast<double>(m->format->duration) / AV_TIME_BASE;
    // A file whose first picture cannot be decoded is not a movie.
    if (m->video) {
        // Allows four times the budget of one Fill, 2048 packets. The picture and any sound
        // decoded here stay queued for playback.
        for (int i = 0; i < kPacketBudget * 4 && m->frames.empty() && !m->readEnd; ++i)
            m->ReadOne();
        if (m->frames.empty()) return VFW_E_INVALID_FILE_FORMAT;
    }
    return S_OK;
}

bool MovieDecoder::HasVideo() const {
    return m->video != nullptr;
}
bool MovieDecoder::HasAudio() const {
    return m->audio != nullptr;
}
int MovieDecoder::Width() const {
    return m->width;
}
int MovieDecoder::Height() const {
    return m->height;
}
double MovieDecoder::FrameDuration() const {
    return m->frameDuration;
}
double MovieDecoder::Duration() const {
    return m->duration;
}
DWORD MovieDecoder::AudioRate() const {
    return m->rate;
}
WORD MovieDecoder::AudioChannels() const {
    return m->channels;
}
// Hands out the queue itself, not a copy. Bytes left in it count towards the target of the next
// Fill.
std::deque<uint8_t>& MovieDecoder::Audio() {
    return m->pcm;
}

// Reads on until a picture lies beyond the given time, which proves that the one before it is
// current. At 25 frames a second and time 0.1, the pictures at 0, 0.04 and 0.08 are not enough;
// the one at 0.12 ends the need for video. While one queue is short, the other may grow past its
// target, because the streams are interleaved in the file.
void MovieDecoder::Fill(double time, size_t audioBytes) {
    for (int i = 0; i < kPacketBudget && !m->readEnd; ++i) {
        const bool needVideo = m->video && (m->frames.empty() || m->frames.back().time <= time);
        const bool needAudio = m->audio && m->pcm.size() < audioBytes;
        if (!needVideo && !needAudio) break;
        m->ReadOne();
    }
}

bool MovieDecoder::TakeFrame(double time, VideoFrame* out) {
    bool got = false;
    while (!m->frames.empty() && m->frames.front().time <= time) {
        *out = std::move(m->frames.front());
        m->frames.pop_front();
        got = true;
    }
    return got;
}

// Sound still waiting in the PCM queue is not considered here.
bool MovieDecoder::Finished() const {
    return m->readEnd && m->videoDrained && m->audioDrained && m->frames.empty();
}

// When both seeks fail, this returns before any decoder, queue or flag is changed.
bool MovieDecoder::Rewind() {
    const int index = m->video ? m->videoIndex : m->audioIndex;
    // Seeks by the main stream first, then falls back to any position at or before 0 on the file's
    // default time scale.
    if (av_seek_frame(m->format, index, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(m->format, -1, INT64_MIN, 0, 0, 0) < 0)
        return false;
    // A drained decoder refuses further packets until it is flushed, so replay after the end
    // depends on this.
    if (m->video) avcodec_flush_buffers(m->video);
    if (m->audio) avcodec_flush_buffers(m->audio);
    // Initialising again drops samples buffered from before the seek, which would otherwise sound
    // at the new start.
    if (m->resampler) swr_init(m->resampler);
    m->frames.clear();
    m->pcm.clear();
    m->readEnd = false;
    // A missing stream counts as drained from the outset, as after Open.
    m->videoDrained = !m->video;
    m->audioDrained = !m->audio;
    m->lastVideoTime = -1;
    return true;
}

} // namespace dshow
