// Board data files from arbitrary bytes: a board either loads and every value
// of every cell lies inside its cell, or it is refused and left empty.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/Log.h"
#include "field/BoardData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Log_Enable(0);
    if (size > (1u << 20)) return 0;
    CBoardData board;
    const int ok = board.LoadImage(data, size, "fuzz.bmd");
    if (!ok) {
        if (board.IsValid() || board.GetColumnCount() || board.GetBytesPerCell()) __builtin_trap();
        return 0;
    }
    const auto [w, h] = board.GetGridSize();
    const int32_t s = board.GetBytesPerCell();
    if (w < 0 || h < 0 || s < 0) __builtin_trap();
    if (!board.IsValid()) return 0;
    std::vector<BoardCellValue> values(board.GetColumnCount() + 1);
    volatile unsigned sink = 0;
    for (int z = 0; z < h; ++z)
        for (int x = 0; x < w; ++x) {
            const BYTE* cell = board.GetCellValues(x, z);
            const DWORD n = board.GetCellValueList(x, z, values.data(), static_cast<DWORD>(values.size()));
            if (n > board.GetColumnCount()) __builtin_trap();
            for (DWORD i = 0; i < n; ++i) {
                const BoardCellValue& v = values[i];
                if (v.bytes < cell || v.bytes + v.size > cell + s) __builtin_trap();
                for (DWORD b = 0; b < v.size; ++b)
                    sink = sink + v.bytes[b];
            }
        }
    (void)sink;
    return 0;
}
