// A fuzzer's throw-away folder, "quorin_<name>_<pid>", in memory where the
// machine has it (/dev/shm), else in the temporary folder: a fuzzer writes,
// flushes and removes its files thousands of times a second. Folders that
// runs which crashed or were stopped left behind are cleared first; this
// one goes at the process's end.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "tests/fixtures/TempFolders.h"

namespace MemoryTempFolderDetail {

// Never destroyed, so that the removal at exit finds it whatever the
// statics' destructors have done before.
inline std::vector<std::filesystem::path>& Made() {
    static std::vector<std::filesystem::path>* const made = new std::vector<std::filesystem::path>;
    return *made;
}

inline void RemoveMade() {
    for (const std::filesystem::path& folder : Made()) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
}

inline std::filesystem::path Base() {
    std::error_code ec;
    const std::filesystem::path shm = "/dev/shm";
    if (std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0) return shm;
    return std::filesystem::temp_directory_path(ec);
}

} // namespace MemoryTempFolderDetail

// The folder, made empty.
inline std::filesystem::path MemoryTempFolder(const std::string& name) {
    namespace detail = MemoryTempFolderDetail;
    const std::string prefix = "quorin_" + name + "_";
    const std::filesystem::path base = detail::Base();
    RemoveFoldersOfEndedProcesses(prefix, base);
    const std::filesystem::path folder = base / (prefix + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    if (detail::Made().empty()) std::atexit(detail::RemoveMade);
    detail::Made().push_back(folder);
    return folder;
}
