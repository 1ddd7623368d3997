// Ground meshes from arbitrary .x bytes, taken as a board mesh and as the
// collision mesh: they are refused or laid out, and every query and drawing
// on what was taken stays inside its arrays, whatever the geometry (holes,
// stacked or degenerate faces, coordinates that are not finite).
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "field/BoardMesh.h"
#include "field/Collision.h"
#include "platform/d3d9/null_device.h"
#include "tests/fixtures/NullDevice.h"
#include "platform/win32/debug.h"

namespace {

bool g_ready = false;

// Boards of this many cells or more are not laid here: the loader takes up
// to 4096 a side, but probing millions of cells an input would stall the run.
constexpr double kMaxFuzzCells = 4096;
// Nor boards whose faces cover this many cells in all: each cell's probes
// test every face over it, and faces stacked over the whole board cost
// cells x faces (1900 of them over 3969 cells took 11 s, past the timeout).
constexpr double kMaxFuzzCellFaces = 1 << 20;

// The cells each face's box covers, summed; a face that is not finite is
// tested under every cell.
double CoveredCells(const CBoardMesh& board, const D3DXVECTOR3& grid, double cells) {
    double total = 0;
    for (uint32_t f = 0; f < board.GetFaceCount(); ++f) {
        float minX = INFINITY, maxX = -INFINITY, minZ = INFINITY, maxZ = -INFINITY;
        for (int k = 0; k < 3; ++k) {
            const D3DXVECTOR3& p = board.Positions.Data[board.Faces.Data[f * 3 + k]];
            minX = std::fmin(minX, p.x), maxX = std::fmax(maxX, p.x);
            minZ = std::fmin(minZ, p.z), maxZ = std::fmax(maxZ, p.z);
        }
        const double covered = (std::floor((static_cast<double>(maxX) - minX) / grid.x) + 2) *
                               (std::floor((static_cast<double>(maxZ) - minZ) / grid.z) + 2);
        total += std::isfinite(covered) ? std::fmin(covered, cells) : cells;
    }
    return total;
}

void Init() {
    Plat_SetDebugOutputSink([](const char*, void*) {}, nullptr);
    Log_Enable(0);
    g_ready = Fixture_CreateNullDevice(64, 64);
}

void CheckBoard(CBoardMesh& board) {
    const uint32_t cells = board.GetCellCount();
    if (cells != static_cast<uint32_t>(board.Width) * static_cast<uint32_t>(board.Depth) ||
        board.HeightOffsets.Count != cells)
        __builtin_trap();
    for (uint32_t i = 0; i < cells; ++i) {
        const BoardCell* c = board.GetCell(static_cast<int>(i));
        for (int32_t face : {c->FaceA, c->FaceB})
            if (face < -1 || (face >= 0 && static_cast<uint32_t>(face) >= board.GetFaceCount())) __builtin_trap();
        for (int32_t v : c->Corner)
            if (v < -1 || (v >= 0 && static_cast<uint32_t>(v) >= board.Positions.Count)) __builtin_trap();
        if (i % 3 == 0) board.SetCellHeight(0.5f * static_cast<float>(i % 7), static_cast<int>(i));
    }
    // Every cell, and two that are none.
    CBoardPanel panel;
    panel.Cells.Resize(cells + 2);
    for (uint32_t i = 0; i < cells; ++i)
        panel.Cells.Data[i] = static_cast<int32_t>(i);
    panel.Cells.Data[cells] = -1;
    panel.Cells.Data[cells + 1] = static_cast<int32_t>(cells);
    const D3DXVECTOR3 down(0, -1, 0);
    DynArray<BoardPick> picks;
    for (uint32_t i = 0; i < cells && i < 64; ++i) {
        D3DXVECTOR3 centre, out;
        const int cell = static_cast<int>(i * 7 % cells);
        if (!board.GetCellCenter(&centre, cell)) continue;
        const D3DXVECTOR3 above = centre + D3DXVECTOR3(0, 5, 0);
        const int found = board.GetSurfacePoint(&out, &above);
        if (found < -1 || found >= static_cast<int>(cells)) __builtin_trap();
        if (board.PickCells(&above, &down, &picks))
            for (uint32_t k = 0; k < picks.Count; ++k)
                if (picks.Data[k].Cell < 0 || static_cast<uint32_t>(picks.Data[k].Cell) >= cells) __builtin_trap();
        panel.CenterCell = cell;
    }
    const D3DXVECTOR3 eye(board.BoundsMin.x - 10, board.BoundsMax.y + 20, board.BoundsMin.z - 10);
    const D3DXVECTOR3 slant(1, -0.7f, 0.8f);
    board.PickCells(&eye, &slant, &picks);
    panel.Time = 1.5;
    board.DrawPanel(&panel, 0.1f);
    panel.CenterCell = -1;
    board.DrawPanel(&panel, 0.1f);
    for (float t : {-1.0f, 0.0f, 0.5f, 1.0f, 2.0f}) {
        const D3DXVECTOR3 p(board.BoundsMin.x + (board.BoundsMax.x - board.BoundsMin.x) * t, 0,
                            board.BoundsMin.z + (board.BoundsMax.z - board.BoundsMin.z) * t);
        const int cell = board.CellFromPoint(&p);
        if (cell < -1 || cell >= static_cast<int>(cells)) __builtin_trap();
    }
}

void CheckCollision(const D3DXVECTOR3& low, const D3DXVECTOR3& high) {
    CollisionProbe probe(low, 1.0f, 2.0f);
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        const D3DXVECTOR3 target = low + (high - low) * t;
        const int face = Collision_MoveProbe(&probe, &target);
        if (face < -1 || (face >= 0 && static_cast<uint32_t>(face) >= FieldCollision.GetFaceCount()))
            __builtin_trap();
        const D3DXVECTOR2 size(1.5f, 1.0f);
        Collision_DrawShadow(&probe, 0.3f, 0.1f, 0x80FFFFFF, &size);
    }
    CollisionProbe stray(D3DXVECTOR3(0, 0, 0), 0.5f, 1.0f);
    stray.Face = 0x7FFFFFFF;
    Collision_DrawDecal(&stray, 0, 0.1f, 0xFFFFFFFF, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_ready || size == 0 || size > (1u << 16)) return 0;
    ID3DXBuffer* materials = nullptr;
    ID3DXMesh* mesh = nullptr;
    DWORD materialCount = 0;
    if (FAILED(D3DXLoadMeshFromXInMemory(data, static_cast<DWORD>(size), D3DXMESH_SYSTEMMEM, D3DApp->Device,
                                         nullptr, &materials, nullptr, &materialCount, &mesh)))
        return 0;
    const D3DXMATERIAL* list = materials ? static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer()) : nullptr;

    if (SUCCEEDED(FieldCollision.SetCollisionFromMesh(mesh, list, materialCount))) {
        D3DXVECTOR3 low(0, 0, 0), high(0, 0, 0);
        if (FieldCollision.Positions.Count)
            D3DXComputeBoundingBox(FieldCollision.Positions.Data, FieldCollision.Positions.Count,
                                   sizeof(D3DXVECTOR3), &low, &high);
        CheckCollision(low, high);
    } else if (FieldCollision.GetFaceCount() != 0) {
        __builtin_trap();
    }
    Collision_Release();

    // Once as given and once snapped to a grid of 2.5 (heights to 1).
    for (int snap = 0; snap < 2; ++snap) {
        CBoardMesh board;
        if (FAILED(board.SetMesh(mesh, list, materialCount))) break;
        const D3DXVECTOR3 step(2.5f, 1.0f, 2.5f);
        if (snap) board.SetGrid(&step, 100);
        D3DXVECTOR3 grid, low, high;
        const bool small =
            SUCCEEDED(board.GetGrid(&grid, 0)) &&
            SUCCEEDED(D3DXComputeBoundingBox(board.Positions.Data, board.Positions.Count, sizeof(D3DXVECTOR3),
                                             &low, &high)) &&
            !((high.x - low.x) / grid.x * (high.z - low.z) / grid.z >= kMaxFuzzCells) &&
            CoveredCells(board, grid, kMaxFuzzCells) < kMaxFuzzCellFaces;
        if (!small) continue;
        if (SUCCEEDED(board.SetFaceData(nullptr, 100)))
            CheckBoard(board);
        else if (board.GetCellCount() != 0)
            __builtin_trap();
    }
    if (Plat_NullDevice* null = Plat_NullDevice::From(D3DApp->Device)) null->ClearRecords();
    if (materials) materials->Release();
    mesh->Release();
    return 0;
}
