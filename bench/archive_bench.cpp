// The archive's costs: looking a path up in a pack of 10,000 files, and loading
// a 4 KB and a 4 MB file from the pack beside the same load of a loose file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "engine/data/File.h"
#include "engine/data/FileArchive.h"
#include "engine/data/PackFile.h"
#include "engine/data/PathKind.h"
#include "platform/win32/debug.h"
#include "platform/win32/folders.h"
#include "platform/win32/memory.h"
#include "tests/fixtures/PackWriter.h"

namespace {

namespace fs = std::filesystem;

// Builds a throwaway game tree on disk, then times lookups in its pack and loads from the pack and
// from loose files. The first call of Folders() constructs the one static Setup, which redirects
// the platform folders, writes the files and waits; its destructor removes them at exit. Each
// benchmark calls Folders() before its timed loop, so that cost stays out of the results. The four
// load benchmarks share Load and differ only in the relative path they pass.
struct Setup {
    fs::path root;
    std::string prog;

    Setup() {
        // The process id keeps two runs at the same time out of each other's folders.
        root = fs::temp_directory_path() / ("quorin_archive_bench_" + std::to_string(::getpid()));
        fs::create_directories(root / "prog" / "loose");
        fs::create_directories(root / "user");
        Plat_OverrideFolders((root / "prog").string(), (root / "user").string(), (root / "cfg").string());
        File_SetSecondRoot("");
        prog = (root / "prog").string() + "/";

        std::string small(4096, 's'), large(4 << 20, 'l');
        PackWriter w;
        char name[64];
        for (int a = 0; a < 10; ++a)
            for (int b = 0; b < 10; ++b)
                for (int c = 0; c < 100; ++c) {
                    // The three loops give 10 * 10 * 100 = 10,000 names; a = 7, b = 3, c = 42
                    // gives the file042.bin that both lookup benchmarks ask for.
                    std::snprintf(name, sizeof name, "folder%02d\\sub%02d\\file%03d.bin", a, b, c);
                    w.Add(name, std::string(64, 'x'));
                }
        w.Add("folder05\\sub05\\small.bin", small);
        w.Add("folder09\\sub09\\large.bin", large);
        w.Write((root / "prog" / "game00.dat").string());
        Write(root / "prog" / "loose" / "small.bin", small);
        Write(root / "prog" / "loose" / "large.bin", large);
        // Past the window in which a folder's fresh listing is re-read on every
        // miss: measure the steady state of an installed game.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        File_LogPacks(1, 0);
    }
    ~Setup() {
        File_ReleasePacks();
        // With an error code, remove_all reports a failure instead of throwing; an exception
        // leaving a destructor would end the process.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    static void Write(const fs::path& p, const std::string& bytes) {
        std::ofstream f(p, std::ios::binary);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
};

Setup& Folders() {
    static Setup setup;
    return setup;
}

void BM_PackSetFind(benchmark::State& state) {
    Folders();
    PackSet* set = FileArchive::Get().GetPackSet();
    for (auto _ : state) {
        // A new request for each lookup, so none starts from what the last one left in it;
        // building it is part of the measured time.
        FileRequest request("");
        benchmark::DoNotOptimize(set->Find(request, "folder07\\sub03\\file042.bin"));
    }
    set->Release();
}
BENCHMARK(BM_PackSetFind);

void BM_FileExistsPacked(benchmark::State& state) {
    std::string path = Folders().prog + "folder07\\sub03\\file042.bin";
    for (auto _ : state)
        benchmark::DoNotOptimize(File_Exists(path.c_str()));
}
BENCHMARK(BM_FileExistsPacked);

void Load(benchmark::State& state, const std::string& relative) {
    std::string path = Folders().prog + relative;
    std::int64_t bytes = 0;
    for (auto _ : state) {
        DWORD size = 0;
        void* data = File_Load(path.c_str(), &size, 0);
        // SkipWithError does not leave the loop by itself, hence the break.
        if (!data) {
            state.SkipWithError("load failed");
            break;
        }
        bytes += size;
        // The caller owns the buffer. Freeing it is inside the timed loop, as keeping the 4 MB
        // loads would add 4 MB an iteration.
        LocalFree(data);
    }
    state.SetBytesProcessed(bytes);
}

void BM_LoadPacked4K(benchmark::State& state) {
    Load(state, "folder05\\sub05\\small.bin");
}
void BM_LoadLoose4K(benchmark::State& state) {
    Load(state, "loose\\small.bin");
}
void BM_LoadPacked4M(benchmark::State& state) {
    Load(state, "folder09\\sub09\\large.bin");
}
void BM_LoadLoose4M(benchmark::State& state) {
    Load(state, "loose\\large.bin");
}
BENCHMARK(BM_LoadPacked4K);
BENCHMARK(BM_LoadLoose4K);
BENCHMARK(BM_LoadPacked4M);
BENCHMARK(BM_LoadLoose4M);

} // namespace
