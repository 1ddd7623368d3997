// Flexible vertex formats as attribute layouts, and the streaming buffers that
// every draw writes its vertices and indices into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

namespace d3dgl {

struct FvfLayout {
    bool valid = false;
    bool pretransformed = false;
    unsigned positionSize = 3;    // floats: 3, or 4 for XYZRHW / XYZW
    unsigned weights = 0;         // blend weights stored after the position
    bool lastBetaIndices = false; // the last beta holds matrix indices
    int normal = -1;              // byte offsets, -1 when absent
    int pointSize = -1;
    int diffuse = -1;
    int specular = -1;
    unsigned texCoordCount = 0;
    int texCoord[8] = {};
    unsigned texCoordSize[8] = {};
    unsigned stride = 0;
};

// The layout of an FVF code; not valid (with a log line) for codes it cannot describe.
FvfLayout Plat_ParseFvf(uint32_t fvf);

// A buffer object written front to back. Where the driver has immutable
// storage it stays mapped for good, so a write is a copy and nothing more: a
// fence follows the draws of each stretch of writes, and a quarter of the
// ring is written again only once the fence after its last draws has passed
// (long since, as a rule). Elsewhere each write maps a range without waiting
// and the buffer is orphaned when full, so the driver never waits for a draw
// that still reads it.
class StreamBuffer {
  public:
    StreamBuffer(unsigned target, size_t size, bool persistent);
    ~StreamBuffer();
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    // Copies `size` bytes in at an offset aligned to `align`; returns the
    // offset. Every draw that reads earlier writes has been issued by then.
    size_t Write(const void* data, size_t size, size_t align);
    unsigned Name() const { return buffer_; }
    // Moves on whenever the buffer object is made anew (it grew): a name may
    // come back for a new object, which attributes must be pointed at again.
    unsigned Allocations() const { return allocations_; }

  private:
    static constexpr unsigned kSegments = 4;
    void Allocate();
    void Release();
    unsigned SegmentOf(size_t offset) const {
        return static_cast<unsigned>(offset / ((size_ + kSegments - 1) / kSegments));
    }
    // Waits for the fence with this number, and so for every earlier one.
    void Wait(uint64_t serial);

    unsigned target_;
    unsigned buffer_ = 0;
    unsigned allocations_ = 0;
    size_t size_;
    size_t head_ = 0;
    bool persistent_;
    unsigned char* mapped_ = nullptr;
    // Fences in the order they were set, with their numbers; they pass in that order.
    std::deque<std::pair<uint64_t, void*>> fences_;
    uint64_t serial_ = 0;
    uint64_t segmentFence_[kSegments] = {}; // the fence to pass before writing the segment again
    unsigned written_ = 0;                  // segments written since the last fence, as bits
    unsigned segment_ = 0;                  // where the last write ended
};

} // namespace d3dgl
