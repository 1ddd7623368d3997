// Record tables from arbitrary bytes, fed as a file image straight to the
// table: a sorted table with the header and a plain one without.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/data/KDB.h"
#include "engine/core/Log.h"
#include "platform/win32/memory.h"

namespace {

struct Rec56 {
    std::int32_t id;
    BYTE rest[52];
};
static_assert(sizeof(Rec56) == 56);

struct Rec4 {
    float value;
};
static_assert(sizeof(Rec4) == 4);

} // namespace

template <> struct Kessap::KDBKey<Rec56> : Kessap::KDBFirstIdKey<Rec56> {};

namespace {

class BytesSource : public FILESOURCE {
  public:
    BytesSource(const uint8_t* data, size_t size) : data(data), bytes(size) {}
    const char* GetName() const override { return "fuzz.dat"; }
    bool Load() override {
        // As the archive hands it out: an exact block plus a zero byte.
        image = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, bytes + 1));
        if (!image) return false;
        if (bytes) std::memcpy(image, data, bytes);
        image[bytes] = 0;
        size = static_cast<DWORD>(bytes);
        return true;
    }

  private:
    const uint8_t* data;
    size_t bytes;
};

template <class T> DWORD Walk(Kessap::KDB<T>& table) {
    DWORD sum = 0;
    const DWORD count = table.Count();
    for (DWORD i = 0; i < count; ++i) {
        const BYTE* p = reinterpret_cast<const BYTE*>(&table[i]);
        for (size_t b = 0; b < sizeof(T); ++b)
            sum += p[b];
    }
    try {
        table[count];
        __builtin_trap(); // an index outside the table must throw
    } catch (Kessap::BASE_KDB*) {
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Log_Enable(0);
    if (size > (1u << 20)) return 0;
    volatile DWORD sink = 0;
    {
        Kessap::KDB<Rec56> sorted(new BytesSource(data, size), true);
        sink = sink + Walk(sorted);
        const DWORD count = sorted.Count();
        for (DWORD i = 0; i < count; ++i) {
            Rec56* found = sorted.Find(sorted[i].id);
            if (!found || found->id != sorted[i].id || found > &sorted[i]) __builtin_trap();
            if (sorted.FindLinear(sorted[i].id) != found) __builtin_trap();
            if (i && sorted[i - 1].id > sorted[i].id) __builtin_trap();
        }
        sorted.Find(0x7FFFFFFF);
    }
    {
        Kessap::KDB<Rec4> plain(new BytesSource(data, size), false);
        sink = sink + Walk(plain);
        if (plain.Count() != size / 4) __builtin_trap();
    }
    (void)sink;
    return 0;
}
