// Feeds arbitrary tokens after a binary .x header; the first byte chooses the
// float size.
#include <cstdint>
#include <string>

#include "fuzz/xfile_fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    XFuzz_Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string file = (data[0] & 1) ? "xof 0303bin 0064" : "xof 0303bin 0032";
    file.append(reinterpret_cast<const char*>(data + 1), size - 1);
    XFuzz_Check(file.data(), file.size());
    return 0;
}
