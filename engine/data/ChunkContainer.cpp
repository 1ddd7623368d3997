/*
 * Writes and reads a container of identified chunks: a header, then an identifier, a size and the
 * bytes of each chunk, padded with zeros to a multiple of 4. Everything from offset 16 on, version
 * and chunk count included, may be scrambled, while the mode and seed stay readable before it. The
 * writer gathers pointers and copies their bytes only in Write. The reader checks sizes against
 * the bytes left, builds an index of pointers into the container and searches it by identifier.
 */
#include "engine/data/ChunkContainer.h"

#include <algorithm>

#include "engine/core/DeletePolicy.h"
#include "engine/core/Log.h"
#include "engine/data/Scramble.h"

namespace {

// Built byte by byte, lowest first, so neither the alignment of p nor the machine's byte order
// matters.
DWORD GetU32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

void PutU32(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

} // namespace

ChunkWriter::ChunkWriter(DWORD identifier, DWORD flags, DWORD seed)
    : identifier(identifier), flags(flags), seed(seed) {}

// Each item is released in the way it was added with; data with any other deleter value stays the
// caller's.
ChunkWriter::~ChunkWriter() {
    for (Item& item : items) {
        switch (item.deleter) {
        case CHUNK_FREE:
            FreePolicy::Release(item.data);
            break;
        case CHUNK_LOCALFREE:
            LocalFreePolicy::Release(item.data);
            break;
        case CHUNK_GLOBALFREE:
            GlobalFreePolicy::Release(item.data);
            break;
        default:
            break;
        }
    }
}

// Keeps the pointer, not a copy, so the data must stay valid and unchanged until Write has run. A
// null pointer is stored with size 0.
void ChunkWriter::Add(DWORD id, DWORD size, void* data, int deleter) {
    items.push_back(Item{id, data ? size : 0, data, deleter});
}

// Appends to output and leaves earlier contents in place. A container too large for a 32-bit size
// returns false before output is touched.
bool ChunkWriter::Write(std::vector<BYTE>& output) {
    const size_t start = output.size();
    ULONGLONG payload = 0;
    for (const Item& item : items)
        payload += 8ull + item.size;
    const ULONGLONG written = CHUNK_HEADER_SIZE + payload;
    // Rounds up to a multiple of 4: 37 bytes become 40, and 40 stay 40.
    const ULONGLONG total = (written + 3) & ~3ull;
    if (total > 0xFFFFFFFFull) return false;
    output.reserve(start + written + 256);

    // Stable, so chunks with equal identifiers keep the order in which they were added.
    if (flags & CHUNK_SORT)
        std::stable_sort(items.begin(), items.end(),
                         [](const Item& a, const Item& b) { return a.identifier < b.identifier; });

    output.resize(start + CHUNK_HEADER_SIZE);
    for (const Item& item : items) {
        BYTE head[8];
        PutU32(head, item.identifier);
        PutU32(head + 4, item.data ? item.size : 0);
        output.insert(output.end(), head, head + 8);
        if (item.data) {
            const BYTE* p = static_cast<const BYTE*>(item.data);
            output.insert(output.end(), p, p + item.size);
        }
    }
    output.resize(start + static_cast<size_t>(total), 0);

    // Taken after the last resize, because growth may move the vector's storage.
    BYTE* base = output.data() + start;
    PutU32(base, identifier);
    PutU32(base + 4, static_cast<DWORD>(total));
    PutU32(base + 16, CHUNK_VERSION);
    PutU32(base + 20, static_cast<DWORD>(items.size()));
    SCRAMBLEKEY key{SCRAMBLE_NONE, 0};
    if (flags & CHUNK_SCRAMBLE) {
        // Runs once version and count are in place, since both lie in the scrambled range. The key
        // is written afterwards, outside that range, where the reader needs it first.
        key = SCRAMBLEKEY{SCRAMBLE_STREAM2, seed};
        DescrambleKeepKey(&key, static_cast<DWORD>(total) - 16, base + 16, nullptr);
    }
    PutU32(base + 8, key.mode);
    PutU32(base + 12, key.seed);
    return true;
}

// With owned set, the caller's buffer is descrambled in place and the index points into it, so it
// must be writable and outlive the reader. Otherwise the reader works on its own copy.
ChunkReader::ChunkReader(BYTE* begin, BYTE* end, DWORD identifier, bool owned) {
    if (!begin || !end || end < begin) {
        Log_Printf("ChunkReader:Error no data.");
        return;
    }
    const size_t length = static_cast<size_t>(end - begin);
    if (owned) {
        valid = Parse(begin, length, identifier);
    } else {
        copy.assign(begin, end);
        valid = Parse(copy.data(), length, identifier);
    }
    // Parse can fail after indexing some chunks; those must not be found later.
    if (!valid) index.clear();
}

bool ChunkReader::Parse(BYTE* data, size_t length, DWORD identifier) {
    if (length < CHUNK_HEADER_SIZE) {
        Log_Printf("ChunkReader:Error container of %zu bytes is too short.", length);
        return false;
    }
    if (GetU32(data) != identifier) {
        Log_Printf("ChunkReader:Error identifier %08x is not %08x.", GetU32(data), identifier);
        return false;
    }
    const DWORD total = GetU32(data + 4);
    // The lower bound also keeps the unsigned subtractions from total below from wrapping.
    if (total < CHUNK_HEADER_SIZE || total > length) {
        Log_Printf("ChunkReader:Error stated size %u does not fit %zu bytes.", total, length);
        return false;
    }
    // Only the container's own bytes: whatever follows it is not ours to touch.
    SCRAMBLEKEY key;
    key.mode = GetU32(data + 8);
    key.seed = GetU32(data + 12);
    if (!DescrambleClearKey(&key, total - 16, data + 16, nullptr)) {
        Log_Printf("ChunkReader:Error scramble mode %u is invalid.", key.mode);
        return false;
    }
    // The bytes were changed in place, so the header takes the key as the call left it.
    PutU32(data + 8, key.mode);
    PutU32(data + 12, key.seed);
    if (GetU32(data + 16) != CHUNK_VERSION) {
        Log_Printf("ChunkReader:Error version %u is not supported.", GetU32(data + 16));
        return false;
    }
    const DWORD count = GetU32(data + 20);
    DWORD pos = CHUNK_HEADER_SIZE;
    for (DWORD i = 0; i < count; ++i) {
        if (total - pos < 8) {
            Log_Printf("ChunkReader:Error chunk %u of %u lies past the end.", i, count);
            return false;
        }
        const DWORD id = GetU32(data + pos);
        const DWORD size = GetU32(data + pos + 4);
        pos += 8;
        // Compared with what is left rather than as pos + size, which could wrap for a size near
        // 2^32. This keeps pos at or below total for the next round.
        if (size > total - pos) {
            Log_Printf("ChunkReader:Error chunk %u of %u bytes lies past the end.", i, size);
            return false;
        }
        index.push_back(ChunkEntry{id, data + pos, size});
        pos += size;
    }
    // Find's binary search needs this order, and files need not be written sorted.
    std::stable_sort(index.begin(), index.end(),
                     [](const ChunkEntry& a, const ChunkEntry& b) { return a.identifier < b.identifier; });
    return true;
}

const ChunkEntry* ChunkReader::Find(DWORD identifier) const {
    // Lands on the first of equal identifiers, which the stable sort makes the earliest in the
    // container.
    auto it = std::lower_bound(index.begin(), index.end(), identifier,
                               [](const ChunkEntry& e, DWORD id) { return e.identifier < id; });
    if (it == index.end() || it->identifier != identifier) return nullptr;
    return &*it;
}
