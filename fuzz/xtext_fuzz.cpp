// Feeds arbitrary text after a text .x header: the tokenizer, templates, data
// objects, references and the model reader must refuse or read cleanly, and
// what they read must hold together.
#include <cstdint>
#include <string>

#include "fuzz/xfile_fuzz_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    XFuzz_Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string file = "xof 0303txt 0032";
    file.append(reinterpret_cast<const char*>(data), size);
    XFuzz_Check(file.data(), file.size());
    return 0;
}
