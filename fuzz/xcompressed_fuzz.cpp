// Whole files, compressed ones among them. With the first byte odd, the rest
// is taken as an uncompressed file, packed, and both forms must read alike.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/xfile_fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    XFuzz_Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if ((data[0] & 1) == 0) {
        XFuzz_Check(data + 1, size - 1);
        return 0;
    }
    std::vector<BYTE> packed;
    if (FAILED(Plat_XFileCompress(data + 1, size - 1, &packed))) return 0;
    Plat_XModel plain, unpacked;
    const HRESULT a = XFuzz_Check(data + 1, size - 1, &plain);
    const HRESULT b = XFuzz_Check(packed.data(), packed.size(), &unpacked);
    if (SUCCEEDED(a) != SUCCEEDED(b)) std::abort();
    // NaN values compare unequal even to themselves; such models are skipped.
    if (SUCCEEDED(a) && plain == plain && !(plain == unpacked)) std::abort();
    return 0;
}
