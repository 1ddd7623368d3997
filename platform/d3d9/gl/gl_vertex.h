// Flexible vertex formats as attribute layouts, and the streaming buffers that
// every draw writes its vertices and indices into.
#pragma once

#include <cstddef>
#include <cstdint>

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

// A buffer object written front to back and orphaned when full, so the driver
// never waits for a draw that still reads it.
class StreamBuffer {
  public:
    StreamBuffer(unsigned target, size_t size);
    ~StreamBuffer();
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    // Copies `size` bytes in at an offset aligned to `align`; returns the offset.
    size_t Write(const void* data, size_t size, size_t align);
    unsigned Name() const { return buffer_; }

  private:
    unsigned target_;
    unsigned buffer_ = 0;
    size_t size_;
    size_t head_ = 0;
};

} // namespace d3dgl
