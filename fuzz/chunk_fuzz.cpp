// Chunk containers from arbitrary bytes: parsed both from a copy and in place.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/data/ChunkContainer.h"
#include "engine/core/Log.h"

namespace {

DWORD Touch(const ChunkReader& reader) {
    DWORD sum = 0;
    for (const ChunkEntry& e : reader.Chunks()) {
        const ChunkEntry* found = reader.Find(e.identifier);
        if (!found) __builtin_trap();
        for (DWORD i = 0; i < e.size; ++i)
            sum += e.data[i];
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Log_Enable(0);
    // The identifier asked for is the one the input claims, so the parser is
    // reached past its first check.
    DWORD id = 0x4B4E4843;
    if (size >= 4) id = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24);
    std::vector<BYTE> bytes(data, data + size);
    ChunkReader copied(bytes.data(), bytes.data() + bytes.size(), id, false);
    volatile DWORD sink = Touch(copied);
    // In place, on a buffer of exactly the input's size.
    BYTE* exact = new BYTE[size ? size : 1];
    for (size_t i = 0; i < size; ++i)
        exact[i] = data[i];
    {
        ChunkReader owned(exact, exact + size, id, true);
        sink = sink + Touch(owned);
        if (owned.IsValid() != copied.IsValid()) __builtin_trap();
    }
    delete[] exact;
    (void)sink;
    return 0;
}
