// Board data of one battle field ("BMD " files, ".bmd"): the names of the
// field model and the board mesh, the size of one grid cell and a small table
// of typed values for every cell.
//
// File layout (little-endian, strings end in NUL, no padding):
//   0 "BMD "   4 u32 header word   8 field model name   . board mesh name
//   p float cell size x, y (level height), z   p+12 u32 spare   p+16 u32 L
//   p+20 L bytes of 8-byte column records {u32 type, u32 id}
//   q = p+20+L: u32 S (bytes per cell), u32 W (columns), u32 H (rows),
//   i32 origin column, i32 origin row, then S x W x H bytes of cell data;
//   cell (x, z) starts at byte (z x W + x) x S. Bytes after it are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "engine/core/DynArray.h"
#include "platform/win32/types.h"

constexpr DWORD BOARDDATA_MAGIC = 0x20444D42; // "BMD "

enum BoardColumnType : DWORD {
    BOARDCOLUMN_INT8 = 0,
    BOARDCOLUMN_UINT8 = 1,
    BOARDCOLUMN_INT16 = 2,
    BOARDCOLUMN_UINT16 = 3,
    BOARDCOLUMN_INT32 = 4,
    BOARDCOLUMN_INT32B = 5,
    BOARDCOLUMN_FLOAT = 6,
    BOARDCOLUMN_STRING = 7, // NUL-terminated, length + 1 bytes
};

// Which cell value a column fills.
constexpr DWORD BOARDCOLUMN_ID_TERRAIN_KIND = 1;
constexpr DWORD BOARDCOLUMN_ID_TERRAIN_FLAGS = 2;

struct BoardColumn {
    DWORD type; // BoardColumnType
    DWORD id;
};
static_assert(sizeof(BoardColumn) == 8);

// Bytes of a value of the type: 1, 2 or 4; 0 for the string (its length
// decides); -1 for a type the grid does not know.
int BoardColumn_Width(DWORD type);
// Whether the grid reads the column: a known type and a known id. Reading a
// cell stops at the first column that fails this.
bool BoardColumn_IsReadable(const BoardColumn& column);

// One value of a cell as the grid reads it.
struct BoardCellValue {
    DWORD type;
    DWORD id;
    const BYTE* bytes; // inside the cell
    DWORD size;        // bytes of the value (a string's includes its NUL)
};

// Walks the values of one cell of `cellSize` bytes as the grid reads them,
// in column order up to the first unreadable column, writing at most max of
// them. False when a value (a string: with its NUL) would not end inside the
// cell: `badColumn` names it and the values before it are written.
bool BoardData_WalkCell(const BoardColumn* columns, DWORD columnCount, const BYTE* cell, DWORD cellSize,
                        BoardCellValue* out, DWORD max, DWORD* count, DWORD* badColumn);

class CBoardData {
  public:
    CBoardData();
    ~CBoardData() = default;
    CBoardData(const CBoardData&) = delete;
    CBoardData& operator=(const CBoardData&) = delete;

    // Reads the whole file through the archive: 1 on success, 0 on failure
    // (logged; the board is then empty and keeps its cell size).
    int Load(const char* path);
    // The same over a file image in memory; the path only names it in the log.
    int LoadImage(const BYTE* data, size_t size, const char* path);

    const float* GetCellSize() const { return CellSize; }
    // (W, H): columns and rows.
    std::pair<int32_t, int32_t> GetGridSize() const { return {Width, Height}; }
    // (origin column, origin row).
    std::pair<int32_t, int32_t> GetOrigin() const { return {OriginColumn, OriginRow}; }
    const char* GetFieldModelName() const { return FieldModelName.c_str(); }
    const char* GetBoardMeshName() const { return BoardMeshName.c_str(); }
    // A board is usable only with cell data.
    bool IsValid() const { return Cells.Count != 0; }

    DWORD GetColumnCount() const { return Columns.Count; }
    const BoardColumn* GetColumn(DWORD i) const { return Columns.At(i); }
    int32_t GetBytesPerCell() const { return BytesPerCell; }
    DWORD GetMagic() const { return Magic; }
    DWORD GetHeaderWord() const { return HeaderWord; }
    DWORD GetSpareWord() const { return SpareWord; }

    // The first byte of cell (x, z); the caller keeps 0 <= x < W, 0 <= z < H.
    const BYTE* GetCellValues(int x, int z) const;
    // The values of cell (x, z) in column order, as far as the grid reads
    // them: writes at most max of them and returns how many there are. Every
    // value lies inside the cell (Load refuses boards where one would not).
    DWORD GetCellValueList(int x, int z, BoardCellValue* out, DWORD max) const;

  private:
    void Clear();

    DWORD Magic;
    DWORD HeaderWord;
    std::string FieldModelName;
    std::string BoardMeshName;
    float CellSize[3];
    DWORD SpareWord;
    DynArray<BoardColumn> Columns;
    int32_t BytesPerCell;
    int32_t Width;
    int32_t Height;
    int32_t OriginColumn;
    int32_t OriginRow;
    DynArray<BYTE> Cells;
};

// Stands in whenever no battle data is loaded; lives for the whole program.
extern const CBoardData EmptyBoardData;
