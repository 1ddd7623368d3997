// Bounds-checked little-endian reads from a block of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Views a memory block it does not own, so the block must outlive the reader. Each read checks its
// range first and returns false with v untouched when the bytes do not all lie inside.
class Plat_ByteReader {
  public:
    Plat_ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t Size() const { return size_; }
    const std::uint8_t* Data() const { return data_; }

    // True when count bytes from offset lie inside the block.
    bool Has(std::size_t offset, std::size_t count) const {
        // Offset is tested first so that size_ - offset cannot wrap, and offset + count, which
        // could overflow, is never formed. With size 10 and offset 8, count 2 passes and 3 fails.
        return offset <= size_ && count <= size_ - offset;
    }

    bool U8(std::size_t offset, std::uint8_t& v) const {
        if (!Has(offset, 1)) return false;
        v = data_[offset];
        return true;
    }
    bool U16(std::size_t offset, std::uint16_t& v) const {
        if (!Has(offset, 2)) return false;
        // Low byte first whatever the host's byte order: 0x34 0x12 gives 0x1234.
        v = static_cast<std::uint16_t>(data_[offset] | (data_[offset + 1] << 8));
        return true;
    }
    bool I16(std::size_t offset, std::int16_t& v) const {
        std::uint16_t u;
        if (!U16(offset, u)) return false;
        // Same bits read as signed: 0xFFFE becomes -2.
        v = static_cast<std::int16_t>(u);
        return true;
    }
    bool U32(std::size_t offset, std::uint32_t& v) const {
        if (!Has(offset, 4)) return false;
        v = static_cast<std::uint32_t>(data_[offset]) | (static_cast<std::uint32_t>(data_[offset + 1]) << 8) |
            (static_cast<std::uint32_t>(data_[offset + 2]) << 16) |
            (static_cast<std::uint32_t>(data_[offset + 3]) << 24);
        return true;
    }
    bool I32(std::size_t offset, std::int32_t& v) const {
        std::uint32_t u;
        if (!U32(offset, u)) return false;
        v = static_cast<std::int32_t>(u);
        return true;
    }

    bool F32(std::size_t offset, float& v) const {
        std::uint32_t u;
        if (!U32(offset, u)) return false;
        // Copies the bit pattern; a cast would convert the number instead.
        std::memcpy(&v, &u, sizeof v);
        return true;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
};
