// Field environment texts from arbitrary bytes, parsed into a record.
#include <cstddef>
#include <cstdint>

#include "engine/core/Log.h"
#include "field/FieldEnv.h"
#include "field/FieldExtend.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Log_Enable(0);
    if (size > (1u << 16)) return 0;
    FieldEnv env;
    CFieldExtend reader(&env);
    reader.ParseText(reinterpret_cast<const char*>(data), size);
    // The record stays whole: its names are ordinary strings and the form one of four.
    volatile size_t sink = env.BgImage.size() + env.SkyImage.size();
    if (env.BgForm < 0 || env.BgForm > 3) __builtin_trap();
    (void)sink;
    return 0;
}
