// Reading a field's information file: its name from BtText entry 0 (a format
// of the field number), the header record that names the board data, and
// what each record after it places. BATTLESYSTEM::Initialize walks it; the
// fuzz target walks it the same way.
#pragma once

#include <cstdint>
#include <string>

#include "battle/core/BattleRecords.h"
#include "platform/d3d9/d3d9.h"

// The file name for a field: the format may hold at most one integer
// conversion (flags and a width below 1024 allowed) and "%%"; anything else,
// a text from data that would read arguments that are not there or pad for
// ever, is refused.
bool Battle_FieldInfoFileName(const char* format, int32_t field, std::string* out);

// What a record after the header places.
enum FIELDINFO_KIND : int32_t {
    FIELDINFO_UNIT = 0,
    FIELDINFO_BREAKABLE = 1,
    FIELDINFO_SECRET_ITEM_KIND = 2,
    FIELDINFO_OUT_OF_RANGE = 3,
};
int32_t Battle_FieldInfoKind(int32_t id);

// The index of the header record (the first with id -1), or -1.
int64_t Battle_FieldInfoHeader(const Battle::FieldInfo* records, uint32_t count);

// The directional light a field gets when its environment turns lighting
// off: white, from (cos -40 cos 120, sin -40, cos -40 sin 120) normalised.
const D3DLIGHT9& Battle_DefaultLight();

// The folder, field-model, board-mesh and collision paths of a board. A
// model or mesh name from data that would leave the game's folders is
// refused (logged); its path is then empty.
struct FIELDPATHS {
    std::string folder;
    std::string field;
    std::string boardMesh;
    std::string collision;
};
FIELDPATHS Battle_FieldPaths(const char* boardName, const char* fieldModel, const char* boardMesh);
