// One AVI file opened through FFmpeg: demuxing, video frames as BGRA pictures
// and audio as interleaved 16-bit PCM (platform/dshow only).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/dshow.h"

namespace dshow {

struct VideoFrame {
    double time = 0; // seconds from the start
    std::vector<uint8_t> bgra;
};

class MovieDecoder {
  public:
    MovieDecoder();
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // Opens a file (code page 936 name through the file layer); a DirectShow code.
    HRESULT Open(const std::string& path);

    bool HasVideo() const;
    bool HasAudio() const;
    int Width() const;
    int Height() const;
    double FrameDuration() const; // seconds per frame
    double Duration() const;      // seconds, the longer of the streams
    DWORD AudioRate() const;
    WORD AudioChannels() const;

    // Reads until a frame later than `time` is queued, the audio queue holds
    // `audioBytes`, the end of file or a packet budget; never blocks on more.
    void Fill(double time, size_t audioBytes);
    // The latest queued frame at or before `time`, removed with every older one.
    bool TakeFrame(double time, VideoFrame* out);
    std::deque<uint8_t>& Audio();
    // Every packet read and every decoder drained, no frame left.
    bool Finished() const;
    // Back to the start; false when the file cannot seek.
    bool Rewind();

  private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

} // namespace dshow
