// The grid's reading of board cells from arbitrary bytes. The first byte
// picks the form: odd, a column table and one cell's bytes straight into the
// cell reader; even, a whole board data file, which, when it loads, the grid
// is laid over and asked about every cell and some points.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "battle/core/BattleHost.h"
#include "battle/core/Grid.h"
#include "engine/core/Log.h"
#include "field/BoardData.h"

namespace {

class NoHost : public BATTLEHOST {
  public:
    BATTLESYSTEM* GetBattleSystem() override { return nullptr; }
    void SetSpreadLayoutDirty() override {}
    int32_t GetControlKind() const override { return 0; }
    void SetCameraShake(float) override {}
    const Battle::BTMAP_RECORD* GetMapInfo() const override { return &Battle::DefaultMapRecord; }
};

void ReadOneCell(const uint8_t* data, size_t size) {
    if (size < 1) return;
    const DWORD columnCount = data[0] % 16;
    ++data;
    --size;
    if (size < columnCount * 8u) return;
    std::vector<BoardColumn> columns(columnCount);
    if (columnCount) std::memcpy(columns.data(), data, columnCount * 8u);
    // The cell's bytes in a block of their own, so any read past them shows.
    std::vector<BYTE> cell(data + columnCount * 8u, data + size);
    int32_t kind = 0, flags = 0;
    DWORD bad = 0xFFFFFFFF;
    const bool whole =
        Grid_ReadCellValues(columns.data(), columnCount, cell.data(), cell.size(), &kind, &flags, &bad);
    if (!whole && bad >= columnCount) __builtin_trap();
}

void LayBoard(const uint8_t* data, size_t size) {
    CBoardData board;
    if (!board.LoadImage(data, size, "fuzz.bmd")) return;
    const auto [w, h] = board.GetGridSize();
    if (static_cast<int64_t>(w) * h > 65536) return;
    NoHost host;
    Battle::BTMAP_RECORD map = Battle::DefaultMapRecord;
    GRIDSYS grid(&host, nullptr, nullptr);
    grid.SetMapInfo(&map, &board, nullptr);
    volatile uint32_t sink = 0;
    for (int32_t z = -1; z <= grid.GetHeight(); ++z)
        for (int32_t x = -1; x <= grid.GetWidth(); ++x) {
            const GRIDCELL* cell = grid.GetCell(x, z);
            if (!cell) __builtin_trap();
            sink = sink + static_cast<uint32_t>(cell->base.terrainKind) +
                   static_cast<uint32_t>(cell->base.terrainFlags);
            // Margin cells hold no terrain.
            const bool margin = x < 0 || z < 0 || x == grid.GetWidth() || z == grid.GetHeight();
            if (margin && (cell->base.terrainKind || cell->base.terrainFlags)) __builtin_trap();
        }
    if (grid.GetCell(grid.GetWidth() + 1, 0) || grid.GetCell(0, -2)) __builtin_trap();
    const float* cellSize = board.GetCellSize();
    for (int i = 0; i < 8; ++i) {
        const FloatTriple g{static_cast<float>(i) * static_cast<float>(w) / 7.0f - 0.5f,
                            static_cast<float>(i) * static_cast<float>(h) / 7.0f, 0};
        const float level = grid.LevelAt(g, true);
        if (std::isfinite(cellSize[0]) && std::isfinite(cellSize[2]) && std::isfinite(cellSize[1]) &&
            cellSize[1] != 0 && !std::isnan(level) && level != 0)
            __builtin_trap(); // without a board mesh the ground is at 0
        sink = sink + static_cast<uint32_t>(grid.ClassifyStep({i, 0, 0}, {i + 1, 0, 0}, NAN));
    }
    (void)sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Log_Enable(0);
    if (size < 1 || size > (1u << 16)) return 0;
    if (data[0] & 1)
        ReadOneCell(data + 1, size - 1);
    else
        LayBoard(data + 1, size - 1);
    return 0;
}
