#include "engine/graphics/FontRecords.h"

#include <vector>

#include "engine/core/Log.h"
#include "platform/gdi/fontblock.h"
#include "platform/win32/progfile.h"

namespace {

// Face "黑体" in the game's code page.
#define HEITI "\xBA\xDA\xCC\xE5"

constexpr LOGFONTA kBuiltIn[FONTBLOCK_RECORDS] = {
    {0, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, HEITI},
    {0, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, HEITI},
    {20, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, HEITI},
    {0, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, "Arial"},
};

#undef HEITI

// Kept whole in the program file, where the font chooser finds it by its
// marker; the program reads it back from the file, never from here. Volatile,
// so that the debug information holds no second copy of its value.
[[gnu::used, gnu::section("quorin_fonts")]] const volatile FontBlock kFontBlock =
    Plat_MakeFontBlock(kBuiltIn);

} // namespace

LOGFONTA MessageFont = kBuiltIn[0];
LOGFONTA MenuFont = kBuiltIn[1];
LOGFONTA WindowFont = kBuiltIn[2];
LOGFONTA StatusFont = kBuiltIn[3];

bool FontRecords_Load() {
    std::vector<unsigned char> file;
    FontBlock block{};
    const char* failure = nullptr;
    if (!Plat_ReadProgramFile(&file)) {
        failure = "can't read the program file";
    } else {
        const FontBlockStatus status = Plat_FindFontBlock(file.data(), file.size(), &block, nullptr);
        if (status != FontBlockStatus::Ok) failure = Plat_FontBlockStatusText(status);
    }
    if (failure) {
        Log_Printf("font records: %s; built-in records used.", failure);
        MessageFont = kBuiltIn[0];
        MenuFont = kBuiltIn[1];
        WindowFont = kBuiltIn[2];
        StatusFont = kBuiltIn[3];
        return false;
    }
    MessageFont = block.records[0];
    MenuFont = block.records[1];
    WindowFont = block.records[2];
    StatusFont = block.records[3];
    return true;
}

const LOGFONTA& FontRecords_BuiltIn(int index) {
    static const LOGFONTA none{};
    return index >= 0 && index < static_cast<int>(FONTBLOCK_RECORDS) ? kBuiltIn[index] : none;
}
