// The field-information walk of a battle's loading, from arbitrary bytes: the
// text before the first NUL stands for BtText entry 0, the format of the
// file's name (checked, then formatted with the field number in the next
// byte); the rest is the field-information file, read as a record table and
// walked as loading walks it: the header, the board-data name it names, and
// what each record after it places.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "battle/core/BattleLoad.h"
#include "battle/core/BattleRecords.h"
#include "battle/core/Registry.h"
#include "engine/core/Log.h"
#include "tests/fixtures/MemorySource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LogEnabled = 0;
    const void* nul = std::memchr(data, 0, size < 256 ? size : 256);
    if (!nul) return 0;
    const size_t formatLength = static_cast<const uint8_t*>(nul) - data;
    const std::string format(reinterpret_cast<const char*>(data), formatLength);
    data += formatLength + 1;
    size -= formatLength + 1;
    int32_t field = 0;
    if (size > 0) {
        field = static_cast<int8_t>(data[0]) * 1000;
        ++data;
        --size;
    }

    std::string name;
    if (Battle_FieldInfoFileName(format.c_str(), field, &name) && name.size() >= 1024) __builtin_trap();

    Kessap::KDB<Battle::FieldInfo> table(
        new Fixture::MemorySource(std::vector<BYTE>(data, data + size), "fi.dat"), true, true);
    Battle::FieldInfo* records = table.Records();
    const uint32_t count = table.Count();
    const int64_t header = Battle_FieldInfoHeader(records, count);
    if (header < 0) return 0;
    if (header >= count) __builtin_trap();
    const std::string_view board = Battle::FieldText(records[header].name);
    if (board.size() > sizeof records[header].name) __builtin_trap();
    volatile uint32_t sink = 0;
    for (uint32_t i = static_cast<uint32_t>(header) + 1; i < count; ++i) {
        const Battle::FieldInfo& r = records[i];
        switch (Battle_FieldInfoKind(r.id)) {
        case FIELDINFO_UNIT:
        case FIELDINFO_BREAKABLE:
            sink = sink + static_cast<uint32_t>(r.values[3]) + static_cast<uint32_t>(r.values[4]);
            break;
        case FIELDINFO_SECRET_ITEM_KIND:
            sink = sink + SecretItemKey(r.values[3], r.values[4]);
            break;
        default:
            return 0; // loading stops at an id out of range
        }
    }
    return 0;
}
