// The machine-description readers: mount table, os-release and locale names.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win32/sysinfo_detail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built from pointer and length, so zero bytes inside the input reach the readers too.
    std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& m : Plat_DriveMounts(Plat_ParseMountInfo(text), 26)) {
        bool floppy;
        Plat_ClassifyMount(m.fsType, m.source, false, &floppy);
    }
    // The results are dropped: these calls only have to return without a fault.
    Plat_OsNameFromOsRelease(text);
    Plat_LanguageNameFromLocale(text);
    return 0;
}
