// Pack directories from outside: the bytes become game00.dat in a throw-away
// program folder, the pack set is built and a few names are looked up and read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/data/File.h"
#include "engine/data/PackFile.h"
#include "engine/data/PathKind.h"
#include "fuzz/MemoryTempFolder.h"
#include "platform/win32/debug.h"
#include "platform/win32/folders.h"
#include "platform/win32/memory.h"

namespace {

// Setup runs once and points the program and user folders below g_root, which the runs then share.
// Each run overwrites the pack file there, releases the packs of the run before, and sends a fixed
// list of names through path building, the info query, the existence test and loading.
std::filesystem::path g_root;

void Discard(const char*, void*) {}

bool Setup() {
    g_root = MemoryTempFolder("pack_fuzz");
    std::filesystem::create_directories(g_root / "prog");
    std::filesystem::create_directories(g_root / "user");
    Plat_OverrideFolders((g_root / "prog").string(), (g_root / "user").string(), (g_root / "cfg").string());
    File_SetSecondRoot("");
    Plat_SetDebugOutputSink(Discard, nullptr);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = Setup();
    (void)ready;
    {
        // The enclosing block closes the stream, so the bytes are written out before the packs are
        // opened.
        std::ofstream f(g_root / "prog" / "game00.dat", std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    File_ReleasePacks();
    File_LogPacks(1, 0);
    // The names include one path in two letter cases, a leading and a trailing backslash, and the
    // empty name.
    static const char* const names[] = {
        "a.txt", "sub\\f.txt", "SUB\\F.TXT", "bmp\\title.png", "data\\x\\y\\z.bin", "\\a.txt", "sub\\", "x",
        ""};
    for (const char* name : names) {
        char path[PATH_BUFFER_SIZE];
        File_MakePathBuf(path, PATH_ROOT, name);
        FileInfo info;
        File_GetInfo(path, &info);
        if (File_Exists(path)) {
            DWORD got = 0;
            void* block = File_Load(path, &got, 64);
            // The loaded block belongs to the caller and is released with LocalFree.
            if (block) LocalFree(block);
        }
    }
    return 0;
}
