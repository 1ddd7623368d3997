// Save files from outside: read, checked whole, written back byte for byte,
// loaded into a running game and read for the system variables.
#include <cstring>
#include <vector>

#include "fuzz/script_fuzz_common.h"
#include "platform/win32/memory.h"
#include "platform/win32/msgbox.h"
#include "script/SaveSlots.h"

namespace {

void Put(std::vector<uint8_t>& out, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
}

void WriteSave(int slot, const uint8_t* data, size_t size) {
    const std::filesystem::path p =
        g_scriptFuzzRoot / "prog" / "save" / ("save" + std::string(slot < 10 ? "0" : "") + std::to_string(slot) + ".dat");
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

bool Setup() {
    ScriptFuzz_Setup("save_file_fuzz");
    std::filesystem::create_directories(g_scriptFuzzRoot / "prog" / "save");
    // "global" with twelve values; "main" with one local and a label "top".
    std::vector<uint8_t> global = {'S', 'C', 'R', ' '};
    Put(global, {0, 48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    ScriptFuzz_Write("global", global.data(), global.size());
    std::vector<uint8_t> main = {'S', 'C', 'R', ' '};
    Put(main, {0, 0, 4, 7, 2});
    main.insert(main.end(), {3, 3});
    Put(main, {0, 8});
    main.insert(main.end(), {'t', 'o', 'p', 0});
    Put(main, {1});
    ScriptFuzz_Write("main", main.data(), main.size());
    // The slot written back must exist: without a second root a missing slot has no name.
    WriteSave(5, nullptr, 0);
    Plat_SetMessageBoxAnswerer([](const std::string&, const std::string&, UINT) { return IDOK; });
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    ScriptFuzz_Fresh();
    SaveSlots_Reset();
    if (!ScriptMachine.LoadGlobal(ScriptFuzz_Path("global").c_str())) std::abort();
    WriteSave(4, data, size);
    WriteSave(SAVE_SLOT_AUTO, data, size);

    SaveRecord record;
    if (ReadSaveFile(record, File_MakePath(PATH_SAVE, 4))) {
        // What was read is the whole file: writing it again gives the same
        // bytes, but for the zero bytes that end the two texts.
        if (!WriteSaveFile(record, File_MakePath(PATH_SAVE, 5))) std::abort();
        std::vector<uint8_t> expected(data, data + size);
        expected[8 + 63] = 0;
        expected[72 + 31] = 0;
        DWORD length = 0;
        void* written = File_Load(File_MakePath(PATH_SAVE, 5), &length, 0);
        if (!written || length != size || std::memcmp(written, expected.data(), size) != 0) std::abort();
        LocalFree(written);
        SaveData_Scramble(record.data, record.header.seed);
        size_t party = 0;
        if (SaveData_Check(record.data.data(), record.data.size(), &party) && party >= record.data.size())
            std::abort();
    }
    LoadGameData(SAVE_CMD_LOAD_FIRST + 4);
    SystemVars_Load();
    ScriptMachine.ResetScript();
    return 0;
}
