// Runs a fuzz target's entry point on the empty input and then once on each
// file it is given (a folder stands for the files in it, in name order), the
// way libFuzzer replays a corpus. The ordinary build links every target into
// one program with this main (`fuzz_replay <target> <corpus>...`), so that
// the tests check each corpus with the sanitizers on without a clang build
// and without a program to link per target; a finding aborts the run as it
// would under the fuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/FuzzTargets.h"

namespace fs = std::filesystem;

namespace {

// Each input in a buffer of its own size, as the fuzzer hands it over, so
// that a read past its end is caught.
void RunOne(const FuzzTarget& target, const std::vector<char>& bytes) {
    const std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    target.testOneInput(copy.get(), bytes.size());
}

bool ReadWhole(const fs::path& path, std::vector<char>* bytes) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    bytes->resize(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    return static_cast<bool>(in.read(bytes->data(), static_cast<std::streamsize>(bytes->size())));
}

} // namespace

int main(int argc, char** argv) {
    const FuzzTarget* target = nullptr;
    for (size_t i = 0; argc > 1 && i < FuzzTargetCount; ++i)
        if (std::strcmp(FuzzTargets[i].name, argv[1]) == 0) target = &FuzzTargets[i];
    if (!target) {
        std::fprintf(stderr, "usage: %s <target> [file or folder]...; the targets:\n", argv[0]);
        for (size_t i = 0; i < FuzzTargetCount; ++i)
            std::fprintf(stderr, "  %s\n", FuzzTargets[i].name);
        return 2;
    }

    std::vector<fs::path> inputs;
    for (int i = 2; i < argc; ++i) {
        std::error_code error;
        if (fs::is_directory(argv[i], error)) {
            std::vector<fs::path> found;
            for (const fs::directory_entry& entry : fs::directory_iterator(argv[i], error))
                if (entry.is_regular_file()) found.push_back(entry.path());
            if (error) {
                std::fprintf(stderr, "cannot list %s: %s\n", argv[i], error.message().c_str());
                return 2;
            }
            std::sort(found.begin(), found.end());
            inputs.insert(inputs.end(), found.begin(), found.end());
        } else {
            inputs.emplace_back(argv[i]);
        }
    }

    int initArgc = 1;
    char** initArgv = argv;
    if (target->initialize) target->initialize(&initArgc, &initArgv);

    RunOne(*target, {});
    for (const fs::path& input : inputs) {
        std::vector<char> bytes;
        if (!ReadWhole(input, &bytes)) {
            std::fprintf(stderr, "cannot read %s\n", input.c_str());
            return 2;
        }
        std::printf("Running: %s (%zu bytes)\n", input.c_str(), bytes.size());
        std::fflush(stdout);
        RunOne(*target, bytes);
    }
    std::printf("Executed %zu inputs and the empty one\n", inputs.size());
    return 0;
}
