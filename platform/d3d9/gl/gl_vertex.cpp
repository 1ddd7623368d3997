/*
 * Turns vertex format codes into byte offsets and streams draw data through a GL buffer used as a
 * ring. Each write aligns the head, goes back to zero if the data would run past the end, and
 * returns the offset for the draw. Persistent mode uses fences on ring segments to keep off memory
 * the GPU may still read; the other mode orphans the storage. Draws using one write must be issued
 * before the next write to that buffer.
 */
#include "platform/d3d9/gl/gl_vertex.h"

#include <epoxy/gl.h>

#include <cstring>

#include "platform/d3d9/gl/gl_context.h"

namespace d3dgl {

// Components follow in a fixed order, so a running offset is enough. For 0x152 the normal sits at
// 12, diffuse at 24 and one two-float coordinate set at 28, giving a stride of 36. Early returns
// can leave some offsets filled in, so check valid first.
FvfLayout Plat_ParseFvf(uint32_t fvf) {
    FvfLayout l;
    unsigned offset = 0;
    switch (fvf & 0x400E) {
    case 0x002: // XYZ
        offset = 12;
        break;
    case 0x004: // XYZRHW
        l.pretransformed = true;
        l.positionSize = 4;
        offset = 16;
        break;
    case 0x4002: // XYZW
        l.positionSize = 4;
        offset = 16;
        break;
    case 0x006:
    case 0x008:
    case 0x00A:
    case 0x00C:
    case 0x00E: { // XYZB1..5
        const unsigned betas = ((fvf & 0x0E) - 0x04) / 2;
        l.weights = betas;
        if (fvf & (0x1000 | 0x8000)) { // the last beta is matrix indices, not a weight
            l.lastBetaIndices = true;
            l.weights = betas - 1;
        }
        // The index beta still takes its four bytes: three betas with indices leave two weights,
        // yet the next component starts at 24.
        offset = 12 + betas * 4;
        break;
    }
    default:
        Plat_GlLog("d3d9/gl: vertex format 0x%08x has no position", fvf);
        return l;
    }
    if (fvf & 0x010) {
        l.normal = static_cast<int>(offset);
        offset += 12;
    }
    if (fvf & 0x020) {
        l.pointSize = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & 0x040) {
        l.diffuse = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & 0x080) {
        l.specular = static_cast<int>(offset);
        offset += 4;
    }
    const unsigned count = (fvf & 0xF00) >> 8;
    if (count > 8) {
        Plat_GlLog("d3d9/gl: vertex format 0x%08x has %u texture coordinate sets", fvf, count);
        return l;
    }
    l.texCoordCount = count;
    static const unsigned kSizes[4] = {2, 3, 4, 1}; // D3DFVF_TEXTUREFORMAT2, 3, 4, 1
    for (unsigned i = 0; i < count; ++i) {
        l.texCoord[i] = static_cast<int>(offset);
        l.texCoordSize[i] = kSizes[(fvf >> (16 + i * 2)) & 3];
        offset += l.texCoordSize[i] * 4;
    }
    l.stride = offset;
    l.valid = true;
    return l;
}

StreamBuffer::StreamBuffer(unsigned target, size_t size, bool persistent)
    : target_(target), size_(size), persistent_(persistent) {
    Allocate();
}

StreamBuffer::~StreamBuffer() {
    Release();
}

void StreamBuffer::Allocate() {
    ++allocations_;
    glGenBuffers(1, &buffer_);
    glBindBuffer(target_, buffer_);
    head_ = 0;
    if (persistent_) {
        // GL accepts persistent and coherent mapping only if the storage was created with those
        // bits, so both calls share the flags. Coherent mapping spares an explicit flush after
        // each copy.
        const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        glBufferStorage(target_, static_cast<GLsizeiptr>(size_), nullptr, flags);
        mapped_ =
            static_cast<unsigned char*>(glMapBufferRange(target_, 0, static_cast<GLsizeiptr>(size_), flags));
        if (mapped_) return;
        Plat_GlLog(
            "d3d9/gl: a persistent stream buffer could not be mapped; streaming through mapped ranges");
        // Immutable storage cannot be respecified by glBufferData, so the fallback needs a fresh
        // buffer object.
        glDeleteBuffers(1, &buffer_);
        persistent_ = false;
        glGenBuffers(1, &buffer_);
        glBindBuffer(target_, buffer_);
    }
    glBufferData(target_, static_cast<GLsizeiptr>(size_), nullptr, GL_STREAM_DRAW);
}

void StreamBuffer::Release() {
    // These fences guard only the old storage, which GL keeps alive until draws already issued
    // have finished with it.
    for (auto& [serial, sync] : fences_)
        glDeleteSync(static_cast<GLsync>(sync));
    fences_.clear();
    for (uint64_t& f : segmentFence_)
        f = 0;
    written_ = 0;
    segment_ = 0;
    if (buffer_) glDeleteBuffers(1, &buffer_); // unmaps it too
    buffer_ = 0;
    mapped_ = nullptr;
}

// Serial 0 marks a segment without a fence and matches nothing, since numbering starts at 1. Older
// fences are deleted without a wait because the newer one implies them.
void StreamBuffer::Wait(uint64_t serial) {
    while (!fences_.empty() && fences_.front().first <= serial) {
        auto sync = static_cast<GLsync>(fences_.front().second);
        if (fences_.front().first == serial) {
            GLenum r = glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
            while (r == GL_TIMEOUT_EXPIRED)
                r = glClientWaitSync(sync, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
        }
        glDeleteSync(sync);
        fences_.pop_front();
    }
}

size_t StreamBuffer::Write(const void* data, size_t size, size_t align) {
    if (size > size_) {
        // A draw larger than the ring: grow it once.
        while (size_ < size)
            size_ *= 2;
        Release();
        Allocate();
    }
    // Division rather than a bit mask lets align be any size, such as a vertex stride: head 50
    // with align 20 gives 60.
    size_t at = align > 1 ? (head_ + align - 1) / align * align : head_;
    const bool wrap = at + size > size_;
    if (wrap) at = 0;
    if (persistent_) {
        const unsigned first = SegmentOf(at), last = SegmentOf(at + size - 1);
        // A write that merely runs across a segment boundary sets no fence; the next one starting
        // in a new segment does, so one fence may cover several segments.
        if ((wrap || first != segment_) && written_) {
            // The draws of the writes so far are all issued: one fence covers them.
            fences_.emplace_back(++serial_, glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
            for (unsigned s = 0; s < kSegments; ++s)
                if (written_ & (1u << s)) segmentFence_[s] = serial_;
            written_ = 0;
        }
        for (unsigned s = first; s <= last; ++s) {
            // This segment was already waited for when it was first entered after the last fence.
            if (written_ & (1u << s)) continue;
            Wait(segmentFence_[s]);
            written_ |= 1u << s;
        }
        segment_ = last;
        std::memcpy(mapped_ + at, data, size);
        head_ = at + size;
        return at;
    }
    glBindBuffer(target_, buffer_);
    // Skipping synchronisation relies on the bytes past the head being unused since the storage
    // was last replaced. A wrap breaks that, so it discards the whole buffer instead.
    const GLbitfield access =
        wrap ? GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT
             : GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
    void* dst = glMapBufferRange(target_, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(size), access);
    if (dst) {
        std::memcpy(dst, data, size);
        glUnmapBuffer(target_);
    } else {
        glBufferSubData(target_, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(size), data);
    }
    head_ = at + size;
    return at;
}

} // namespace d3dgl
