// The battle's own data tables, read as record tables (engine/data/KDB.h) of
// fixed-size little-endian records, and their lookups:
//   "BtConfig.dat"  BTLCONFIG        4 bytes  tuning numbers, by entry
//   "BtText.dat"    BTLTEXT         64 bytes  names, formats, labels, by entry
//   "BtMap.dat"     BTMAP_RECORD    48 bytes  one per battlefield, sorted by name
//   "BtEffect.dat"  BTEFFECT_RECORD 152 bytes one per battle effect, sorted by id
//   field information FieldInfo     60 bytes  what stands on a field, file order
// Fixed-width texts are read only inside their fields: a text that fills its
// field has no NUL and ends at the field's end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/KDB.h"
#include "platform/d3dx9/math.h"

struct EFFECTPOINT;

namespace Battle {

struct BTLCONFIG {
    float value;
};
static_assert(sizeof(BTLCONFIG) == 4);

struct BTLTEXT {
    char text[64];
};
static_assert(sizeof(BTLTEXT) == 64);

// Flag bits of a map record.
constexpr uint32_t BTMAP_FLAG_CURSOR = 0x1;
constexpr uint32_t BTMAP_FLAG_RANGE = 0x2;

struct BTMAP_RECORD {
    char name[32];        // the board-data name of the field
    uint32_t flags;       // BTMAP_FLAG_*
    int32_t originColumn; // added to a grid column when placing it in the world
    int32_t originRow;    // added to a grid row
    float scale;          // handed to every piece's visual and to step splashes
};
static_assert(sizeof(BTMAP_RECORD) == 48);
static_assert(offsetof(BTMAP_RECORD, flags) == 32 && offsetof(BTMAP_RECORD, scale) == 44);

// Used while no field is loaded: empty name, flags 0, origin (0, 1), scale 3.
extern const BTMAP_RECORD DefaultMapRecord;

// Flag bits of an effect record.
constexpr uint32_t BTEFFECT_FLAG_SCATTER = 0x1; // points not asked for exactly move a little on screen
constexpr uint32_t BTEFFECT_FLAG_BOARD_CENTRE = 0x2;
constexpr uint32_t BTEFFECT_FLAG_KEEP_SOURCE = 0x4;
constexpr uint32_t BTEFFECT_FLAG_SINGLE = 0x8;
constexpr uint32_t BTEFFECT_FLAG_SOUND_AT_FIRST_TIME = 0x20;
constexpr uint32_t BTEFFECT_FLAG_SHARE_40 = 0x40;
constexpr uint32_t BTEFFECT_FLAG_KEEP_HEIGHT = 0x80; // attach code 101 does not put the point on the ground
constexpr uint32_t BTEFFECT_FLAG_SHARE_200 = 0x200;

// Attach codes beyond the fractions between a piece's two reference heights.
constexpr int32_t BTEFFECT_ATTACH_BOARD_CENTRE = 100;
constexpr int32_t BTEFFECT_ATTACH_GROUND = 101;
constexpr int32_t BTEFFECT_ATTACH_PITCH = 102; // lower as the camera looks down

constexpr int32_t BTEFFECT_NOT_GIVEN = INT32_MIN;

struct BTEFFECT_RECORD {
    int32_t id;
    int32_t effectNumber; // the effect catalogue's number
    uint32_t flags;       // BTEFFECT_FLAG_*
    int32_t unused12;
    int32_t direction; // direction code of the request
    int32_t parameter; // BTEFFECT_NOT_GIVEN reads as -1
    float value;       // NaN reads as 0
    float size[2];     // the size is drawn between the two; negative = absolute
    // Where an effect point lies on a piece (see EFFECTPOINT::GetPoint): the
    // code for pieces of kind 1, and for every other piece.
    float attach;
    float sourceAttach;
    char sound[32];       // empty or "*": none
    float reactionOffset; // seconds
    float duration;       // seconds
    float lateTime;       // NaN = not given
    float times[16];      // seconds; the list ends at the first NaN

    // The smallest and the largest time of the list; NaN when it starts
    // with NaN. Each keeps the answer for the record it was last asked.
    float FirstTime() const;
    float LastTime() const;
    // Where a shot looks for an effect on these points: the board centre
    // (flag 2, or no points), the centre of the points' bounding sphere, or
    // the single point.
    D3DXVECTOR3 FocusPoint(const std::vector<EFFECTPOINT>& points) const;
};
static_assert(sizeof(BTEFFECT_RECORD) == 152);
static_assert(offsetof(BTEFFECT_RECORD, direction) == 16 && offsetof(BTEFFECT_RECORD, attach) == 36 &&
              offsetof(BTEFFECT_RECORD, sourceAttach) == 40 && offsetof(BTEFFECT_RECORD, sound) == 44 &&
              offsetof(BTEFFECT_RECORD, reactionOffset) == 76 && offsetof(BTEFFECT_RECORD, times) == 88);

// The smallest time before the list's first NaN; NaN when the list starts with one.
float BtEffect_FirstTime(const BTEFFECT_RECORD& record);

// Field-information ids.
constexpr int32_t FIELDINFO_HEADER = -1;
constexpr int32_t FIELDINFO_BREAKABLE_FIRST = 1000;
constexpr int32_t FIELDINFO_BREAKABLE_LAST = 1999;
constexpr int32_t FIELDINFO_SECRET_ITEM = 2001;

struct FieldInfo {
    int32_t id;     // -1 header; < 1000 race id; 1000-1999 breakable type; 2001 secret item
    int32_t number; // in a placed piece's copy, the number the battle gave it
    char name[32];  // in the header, the board-data name
    // Units and breakables: flags, level, direction 0-3, cell x, cell z.
    // Secret items: parameter 0, parameter 1, colour id (0 = none), column, row.
    int32_t values[5];
};
static_assert(sizeof(FieldInfo) == 60);
static_assert(offsetof(FieldInfo, values) == 40);

// A field of fixed width as a text: up to its first NUL or its end.
inline std::string_view FieldText(const char* field, size_t width) {
    size_t n = 0;
    while (n < width && field[n])
        ++n;
    return {field, n};
}
template <size_t N> std::string_view FieldText(const char (&field)[N]) {
    return FieldText(field, N);
}

// Double-byte aware comparison without case of two bounded texts (<0, 0, >0).
int CompareNames(std::string_view a, std::string_view b);

} // namespace Battle

namespace Kessap {

template <> struct KDBFile<Battle::BTLCONFIG> { static constexpr const char* Name = "BtConfig.dat"; };
template <> struct KDBFile<Battle::BTLTEXT> { static constexpr const char* Name = "BtText.dat"; };
template <> struct KDBFile<Battle::BTMAP_RECORD> { static constexpr const char* Name = "BtMap.dat"; };
template <> struct KDBFile<Battle::BTEFFECT_RECORD> { static constexpr const char* Name = "BtEffect.dat"; };

// Stable by name, without case, double-byte aware.
template <> struct KDBKey<Battle::BTMAP_RECORD> {
    using Key = std::string_view;
    static Key Of(const Battle::BTMAP_RECORD& r) { return Battle::FieldText(r.name); }
    static bool Less(const Key& a, const Key& b) { return Battle::CompareNames(a, b) < 0; }
};
template <> struct KDBKey<Battle::BTEFFECT_RECORD> : KDBFirstIdKey<Battle::BTEFFECT_RECORD> {};
// An effect's times beyond a minute (infinite ones too) are taken as a
// minute, with a line: the action they time waits for them.
template <> struct KDBCheck<Battle::BTEFFECT_RECORD> {
    static void Check(Battle::BTEFFECT_RECORD* records, DWORD count);
};

} // namespace Kessap

// Tuning value `entry` of "BtConfig.dat", or `fallback` when the table has no
// such entry. Entry -1 reads the file again and returns the fallback.
float Battle_Config(int entry, float fallback);
// Text `entry` of "BtText.dat" (at most 63 characters, bounded by its field),
// or "" when the table has none. Entry -1 reads the file again and returns "".
const char* Battle_Text(int entry);
// Whether BtText names an event label at `entry` (16 the opening's, 17-20
// the sides'; no other entry is one): without one the event runs no script,
// where an empty label would run the default script from its start.
bool Battle_HasEventLabel(int entry);

// The "BtMap.dat" table, loaded on first use and sorted by name.
Kessap::KDB<Battle::BTMAP_RECORD>& Battle_MapTable();
// The record of the board-data name (the first of equal names), or null.
const Battle::BTMAP_RECORD* Battle_FindMap(const char* name);
// The same by walking the table in order.
const Battle::BTMAP_RECORD* Battle_FindMapLinear(const char* name);

// The "BtEffect.dat" table, loaded on first use and sorted by id.
Kessap::KDB<Battle::BTEFFECT_RECORD>& Battle_EffectTable();
const Battle::BTEFFECT_RECORD* Battle_FindEffect(int32_t id);
// The same behind a two-entry most-recently-used cache (every effect spawn).
const Battle::BTEFFECT_RECORD* Battle_FindEffectCached(int32_t id);
// Forgets the cache (and the records' cached times); the tables' reload and
// the tests use it.
void Battle_ClearEffectCache();

// A field-information table over the data file `name`, header flag set,
// loaded at once. The caller owns it for one battle's loading.
Kessap::KDB<Battle::FieldInfo>* Battle_OpenFieldInfo(const char* name);
