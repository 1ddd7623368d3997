// Reading the settings file, from 10,000 distinct value names to a file
// just under the 16 MB a settings file may have, beside a plain parse of the
// same lines into a std::unordered_map (each name folded, each value read).
// Both read the file from the disk cache; ours also keeps the values in the
// order written. The time per name ("items_per_second") shows how reading
// grows with the file; "ratio" is the median of ours / peer (below 1: ours is
// faster).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <unordered_map>

#include "bench/BesidePeer.h"
#include "platform/win32/registry.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kMain = "Software\\Velmora\\quorin\\main";

std::string SettingsText(int names) {
    std::string text = "Quorin Registry Settings 1.00\n\n[Software\\Velmora\\quorin\\main]\n";
    char line[48];
    for (int i = 0; i < names; ++i) {
        std::snprintf(line, sizeof line, "\"Value%07d\"=dword:%08x\n", i,
                      static_cast<unsigned>(i) * 2654435761u);
        text += line;
    }
    return text;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string text(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

// The peer: what any reader of these lines must do, and no more.
void PlainParse(const fs::path& path, std::unordered_map<std::string, uint32_t>& values) {
    const std::string text = ReadFile(path);
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.size() < 2 || line[0] != '"') continue;
        const size_t close = line.find('"', 1);
        if (close == std::string_view::npos || line.substr(close + 1, 7) != "=dword:") continue;
        std::string name(line.substr(1, close - 1));
        for (char& c : name)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        uint32_t value = 0;
        for (char c : line.substr(close + 8))
            value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        values[std::move(name)] = value;
    }
}

DWORD OurValue(const char* name) {
    HKEY key = nullptr;
    DWORD value = 0, size = sizeof value;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kMain, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 0;
    RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return value;
}

void BM_ReadSettingsBesideUnorderedMap(benchmark::State& state) {
    const int names = static_cast<int>(state.range(0));
    const fs::path folder = fs::temp_directory_path() / ("quorin_registry_bench_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "settings.reg";
    const std::string text = SettingsText(names);
    std::ofstream(file, std::ios::binary) << text;

    std::unordered_map<std::string, uint32_t> peer;
    const auto setUp = [&] {
        Plat_RegistryUseFile(file.string()); // forgets the last read
        peer = {};
    };
    const auto ours = [&] {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kMain, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS)
            RegCloseKey(key);
    };
    const auto theirs = [&] { PlainParse(file, peer); };

    // Both must have read every value.
    setUp();
    ours();
    theirs();
    char last[32];
    std::snprintf(last, sizeof last, "value%07d", names - 1);
    if (!Plat_RegistryTakeLoadProblem().empty() || peer.size() != static_cast<size_t>(names) ||
        OurValue(last) != static_cast<uint32_t>(names - 1) * 2654435761u) {
        state.SkipWithError("the two read different values");
    } else {
        RunBesidePeer(state, 1, PeerClock::Thread, "ms", setUp, ours, theirs);
        state.SetItemsProcessed(state.iterations() * names);
        state.counters["file_MB"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    }
    Plat_RegistryUseFile("");
    fs::remove_all(folder);
}
// The last: 30-byte lines up to just under the 16 MB cap.
BENCHMARK(BM_ReadSettingsBesideUnorderedMap)
    ->Arg(10000)
    ->Arg(40000)
    ->Arg(160000)
    ->Arg(550000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
