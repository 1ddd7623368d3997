/*
 * Loads a board file into a grid of equally sized cells and reads single values back out of it.
 * Load fetches the file and LoadImage reads its fields in file order into locals, walks the cells
 * against the column table, and only then fills the board. The same walk later serves
 * GetCellValueList, so checking and reading agree on where each value lies. Strings have no fixed
 * width, which is why a value's offset has to be found by walking its cell from the start.
 */
#include "field/BoardData.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/data/File.h"
#include "platform/d3dx9/bytes.h"
#include "platform/win32/memory.h"

const CBoardData EmptyBoardData;

namespace {

constexpr float kDefaultCellSize[3] = {5.0f, 2.5f, 5.0f};

// Every length in the file is checked against the file's size in 64-bit
// arithmetic before anything is copied; a board that does not fit is refused
// whole, so the grid never reads outside the cell data.
class BoardImageReader {
  public:
    BoardImageReader(const BYTE* data, size_t size) : bytes(data, size), size(size) {}

    // The cursor moves only after a successful read, and a failure leaves its text in reason.
    bool U32(const char* field, DWORD& value) {
        if (!bytes.U32(static_cast<size_t>(at), value)) return Fail("the file ends inside the %s.", field);
        at += 4;
        return true;
    }
    bool Float(const char* field, float& value) {
        DWORD bits = 0;
        if (!U32(field, bits)) return false;
        // Copies the bit pattern unchanged; no check is made on the value.
        std::memcpy(&value, &bits, sizeof value);
        return true;
    }
    bool Name(const char* field, std::string& value) {
        const BYTE* start = bytes.Data() + at;
        // The search is bounded by the bytes left, so a missing terminator cannot run past the
        // image. An empty name is accepted and takes one byte.
        const void* end = at < size ? std::memchr(start, 0, static_cast<size_t>(size - at)) : nullptr;
        if (!end) return Fail("the %s does not end inside the file.", field);
        const size_t length = static_cast<size_t>(static_cast<const BYTE*>(end) - start);
        value.assign(reinterpret_cast<const char*>(start), length);
        at += length + 1;
        return true;
    }
    // A block of count bytes at the cursor; the cursor moves past it.
    bool Block(const char* field, uint64_t count, const BYTE*& block) {
        // Compared with the bytes left rather than by adding to the cursor, since that sum could
        // overflow for a huge count.
        if (count > size - at) return Fail("the file ends inside the %s.", field);
        block = bytes.Data() + at;
        at += count;
        return true;
    }

    // The object itself counts as argument 1, hence format 2 and values 3. It returns false so
    // that a reader can report and fail in one statement.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        reason = Log_FormatV(format, args);
        va_end(args);
        return false;
    }

    Plat_ByteReader bytes;
    uint64_t size;
    uint64_t at = 0;
    std::string reason;
};

} // namespace

// Lists a cell's values in column order. The pointers written to out lead into the cell itself, so
// they live only as long as its bytes. On failure badColumn is set and count is not, though out
// may already hold earlier values.
bool BoardData_WalkCell(const BoardColumn* columns, DWORD columnCount, const BYTE* cell, DWORD cellSize,
                        BoardCellValue* out, DWORD max, DWORD* count, DWORD* badColumn) {
    DWORD offset = 0, n = 0;
    for (DWORD i = 0; i < columnCount; ++i) {
        const BoardColumn& column = columns[i];
        // Ends the walk with success: columns after the first unreadable one are not reported,
        // even if they are readable themselves.
        if (!BoardColumn_IsReadable(column)) break;
        DWORD width;
        if (column.type == BOARDCOLUMN_STRING) {
            const void* nul = offset < cellSize ? std::memchr(cell + offset, 0, cellSize - offset) : nullptr;
            if (!nul) {
                *badColumn = i;
                return false;
            }
            // The terminator belongs to the width, so an INT8 followed by "ab" takes 1 + 3 bytes
            // and the next column starts at offset 4.
            width = static_cast<DWORD>(static_cast<const BYTE*>(nul) - (cell + offset)) + 1;
        } else {
            width = static_cast<DWORD>(BoardColumn_Width(column.type));
            if (offset > cellSize || width > cellSize - offset) {
                *badColumn = i;
                return false;
            }
        }
        // Counting goes on past max, so the total can exceed what was stored. With max 0, out may
        // be null.
        if (n < max) out[n] = BoardCellValue{column.type, column.id, cell + offset, width};
        ++n;
        offset += width;
    }
    *count = n;
    return true;
}

// 0 marks a width that depends on the contents and -1 an unknown type. A type added to the
// readable range needs a case here, because the walk casts the result to unsigned.
int BoardColumn_Width(DWORD type) {
    switch (type) {
    case BOARDCOLUMN_INT8:
    case BOARDCOLUMN_UINT8:
        return 1;
    case BOARDCOLUMN_INT16:
    case BOARDCOLUMN_UINT16:
        return 2;
    case BOARDCOLUMN_INT32:
    case BOARDCOLUMN_INT32B:
    case BOARDCOLUMN_FLOAT:
        return 4;
    case BOARDCOLUMN_STRING:
        return 0;
    default:
        return -1;
    }
}

// Both the type and the id must be known; a familiar type under another id still stops the walk.
bool BoardColumn_IsReadable(const BoardColumn& column) {
    return column.type <= BOARDCOLUMN_STRING &&
           (column.id == BOARDCOLUMN_ID_TERRAIN_KIND || column.id == BOARDCOLUMN_ID_TERRAIN_FLAGS);
}

CBoardData::CBoardData()
    : Magic(0), HeaderWord(0), CellSize{kDefaultCellSize[0], kDefaultCellSize[1], kDefaultCellSize[2]},
      SpareWord(0), BytesPerCell(0), Width(0), Height(0), OriginColumn(0), OriginRow(0) {}

// The cell size, the magic and the header word survive: a failed load after a
// good one keeps the good one's cell size.
void CBoardData::Clear() {
    FieldModelName.clear();
    BoardMeshName.clear();
    SpareWord = 0;
    Columns.Free();
    BytesPerCell = Width = Height = 0;
    OriginColumn = OriginRow = 0;
    Cells.Free();
}

int CBoardData::Load(const char* path) {
    // Clearing first means that a file that cannot be read leaves an empty board, not the previous
    // one.
    Clear();
    DWORD size = 0;
    void* block = File_Load(path, &size, 0);
    int result = 0;
    if (block && size)
        result = LoadImage(static_cast<const BYTE*>(block), size, path);
    else
        Log_Printf("CBoardData::Load: loading error. %s", path);
    // The block can go at once because LoadImage copies what it keeps.
    if (block) LocalFree(block);
    return result;
}

int CBoardData::LoadImage(const BYTE* data, size_t size, const char* path) {
    Clear();
    if (!data || !size) {
        Log_Printf("CBoardData::Load: loading error. %s", path);
        return 0;
    }
    BoardImageReader r(data, size);
    DWORD magic = 0, header = 0, spare = 0, columnBytes = 0, s = 0, w = 0, h = 0, originColumn = 0,
          originRow = 0;
    std::string fieldModel, boardMesh;
    float cellSize[3];
    const BYTE* columnBlock = nullptr;
    const BYTE* cellBlock = nullptr;
    bool ok = r.U32("magic", magic);
    // Magic and HeaderWord are stored as soon as they are read, so after a refused file they can
    // be that file's values.
    if (ok) Magic = magic;
    ok = ok && magic == BOARDDATA_MAGIC;
    if (ok) {
        ok = r.U32("header word", header);
        if (ok) HeaderWord = header;
    }
    // The chain follows the file layout and stops at the first failure, so its order must not
    // change.
    ok = ok && r.Name("field model name", fieldModel) && r.Name("board mesh name", boardMesh) &&
         r.Float("cell size", cellSize[0]) && r.Float("cell size", cellSize[1]) &&
         r.Float("cell size", cellSize[2]) && r.U32("spare word", spare) &&
         r.U32("column table length", columnBytes);
    if (ok && columnBytes % sizeof(BoardColumn) != 0)
        ok = r.Fail("the column table length %u is not a multiple of 8.", columnBytes);
    ok = ok && r.Block("column table", columnBytes, columnBlock) && r.U32("bytes per cell", s) &&
         r.U32("column count", w) && r.U32("row count", h) && r.U32("origin column", originColumn) &&
         r.U32("origin row", originRow);
    // The three sizes are kept as int32_t, where a larger value would turn negative.
    if (ok && (s > INT32_MAX || w > INT32_MAX || h > INT32_MAX))
        ok = r.Fail("the cell layout %u x %u x %u is out of range.", s, w, h);
    const uint64_t cellBytes = static_cast<uint64_t>(s) * w * h;
    ok = ok && r.Block("cell data", cellBytes, cellBlock);

    const DWORD columnCount = columnBytes / sizeof(BoardColumn);
    // After a failure the length may be unchecked, so nothing is allocated from it.
    DynArray<BoardColumn> columns(ok ? columnCount : 0);
    // The names before the table have any length, so the table may be unaligned in the image;
    // copying gives aligned records.
    if (ok && columnCount) std::memcpy(columns.Data, columnBlock, columnBytes);
    // Only strings make cells differ, but every cell is cheap to walk: each
    // readable column takes at least one of its bytes.
    for (uint64_t cell = 0; ok && cellBytes && cell < static_cast<uint64_t>(w) * h; ++cell) {
        DWORD count = 0, bad = 0;
        // Null and 0 ask for the check alone. Cells are stored row by row: with w 3, cell 7 is
        // reported as (1, 2).
        if (!BoardData_WalkCell(columns.Data, columnCount, cellBlock + cell * s, s, nullptr, 0, &count, &bad))
            ok = r.Fail("column %u of cell (%u, %u) does not end inside its %u bytes.", bad,
                        static_cast<DWORD>(cell % w), static_cast<DWORD>(cell / w), s);
    }

    // The board is still cleared here. A wrong magic gives no reason text, so only the first line
    // is logged for it.
    if (!ok) {
        Log_Printf("CBoardData::Load: loading error. %s", path);
        if (!r.reason.empty()) Log_Printf("CBoardData::Load: %s", r.reason.c_str());
        return 0;
    }
    FieldModelName = std::move(fieldModel);
    BoardMeshName = std::move(boardMesh);
    std::memcpy(CellSize, cellSize, sizeof CellSize);
    SpareWord = spare;
    Columns.Assign(columns);
    BytesPerCell = static_cast<int32_t>(s);
    Width = static_cast<int32_t>(w);
    Height = static_cast<int32_t>(h);
    // The origin is not range-checked and may be negative: 0xFFFFFFFF becomes -1.
    OriginColumn = static_cast<int32_t>(originColumn);
    OriginRow = static_cast<int32_t>(originRow);
    Cells.Resize(static_cast<uint32_t>(cellBytes));
    if (cellBytes) std::memcpy(Cells.Data, cellBlock, static_cast<size_t>(cellBytes));
    return 1;
}

// Does no bounds check; x and z must lie inside the grid. With Width 10 and 4 bytes per cell, (3,
// 2) is at byte (2 * 10 + 3) * 4 = 92.
const BYTE* CBoardData::GetCellValues(int x, int z) const {
    return Cells.Data + (static_cast<size_t>(z) * static_cast<size_t>(Width) + static_cast<size_t>(x)) *
                            static_cast<size_t>(BytesPerCell);
}

// Returns the number of values in the cell, which can be more than max; the caller must not read
// past the smaller of the two. The value pointers lead into Cells and end with the next Clear or
// load.
DWORD CBoardData::GetCellValueList(int x, int z, BoardCellValue* out, DWORD max) const {
    if (!IsValid()) return 0;
    DWORD count = 0, bad = 0;
    if (!BoardData_WalkCell(Columns.Data, Columns.Count, GetCellValues(x, z),
                            static_cast<DWORD>(BytesPerCell), out, max, &count, &bad))
        return 0;
    return count;
}
