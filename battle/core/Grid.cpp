/*
 * Builds a grid of cells from map record, board data and mesh, then answers position, height and
 * step questions from it. SetMapInfo chooses the sources and Rebuild fills the base block of each
 * cell; GRIDCELL::Update derives the effective block by stacking the raising objects on top.
 * Queries convert between grid and world coordinates and read either block, depending on whether
 * objects count. Heights are world y values, levels are their grid counterpart, and NaN stands for
 * a level that is not known. The mode argument of many queries ends in GroundAdjust, which decides
 * how the ground changes a height.
 */
#include "battle/core/Grid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "battle/core/BattleHost.h"
#include "battle/core/BattleObjects.h"
#include "engine/core/Log.h"
#include "engine/data/ScriptParam.h"
#include "field/BoardMesh.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr const char* kModule = "bSystem::";
constexpr const char* kSetMapInfo = "GRIDSYS::SetMapInfo";

void FillNaN(float* values, int n) {
    for (int i = 0; i < n; ++i)
        values[i] = kNaN;
}

GridCellData UnfilledBlock() {
    GridCellData d;
    d.gridX = d.level = d.gridZ = kNaN;
    d.world = D3DXVECTOR3(kNaN, kNaN, kNaN);
    FillNaN(d.raw, 9);
    FillNaN(d.normalized, 9);
    d.terrainKind = 0;
    d.terrainFlags = 0;
    d.point = {-1, -1, kNaN};
    return d;
}

// The nine samples from the centre and the four mesh corners 0 (-x, +z),
// 1 (+x, +z), 2 (-x, -z), 3 (+x, -z).
void SamplesFromCorners(float centre, const float corner[4], float out[9]) {
    out[GRIDSAMPLE_NXPZ] = corner[0];
    out[GRIDSAMPLE_NXNZ] = corner[2];
    out[GRIDSAMPLE_PXPZ] = corner[1];
    out[GRIDSAMPLE_PXNZ] = corner[3];
    // The middle of an edge is the mean of its two corners: corner levels 1 and 3 give 2.
    out[GRIDSAMPLE_NXMZ] = (corner[0] + corner[2]) * 0.5f;
    out[GRIDSAMPLE_PXMZ] = (corner[1] + corner[3]) * 0.5f;
    out[GRIDSAMPLE_MXPZ] = (corner[0] + corner[1]) * 0.5f;
    out[GRIDSAMPLE_MXNZ] = (corner[2] + corner[3]) * 0.5f;
    out[GRIDSAMPLE_CENTRE] = centre;
}

// The larger of the two, a NaN side giving way.
float Larger(float a, float b) {
    return std::fmax(a, b);
}

// Builds numbers byte by byte, low byte first, so the cell data needs no alignment. Bytes FE FF
// give -2 as INT16 and 65534 as UINT16. The width matters only for strings, where it counts the
// terminator and must be at least 1.
int32_t ValueToInt(DWORD type, const BYTE* p, size_t width) {
    switch (type) {
    case BOARDCOLUMN_INT8:
        return static_cast<int8_t>(p[0]);
    case BOARDCOLUMN_UINT8:
        return p[0];
    case BOARDCOLUMN_INT16:
        return static_cast<int16_t>(p[0] | (p[1] << 8));
    case BOARDCOLUMN_UINT16:
        return static_cast<uint16_t>(p[0] | (p[1] << 8));
    case BOARDCOLUMN_INT32:
    case BOARDCOLUMN_INT32B: {
        uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                     (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
        return static_cast<int32_t>(v);
    }
    case BOARDCOLUMN_FLOAT: {
        uint32_t bits = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                        (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return ScriptParamEx(f).ToInt();
    }
    default: // the string, without its NUL
        return ScriptParamEx(std::string(reinterpret_cast<const char*>(p), width - 1)).ToInt();
    }
}

} // namespace

// Reads the terrain columns of one cell. Outputs without a matching column keep the caller's
// values, and when two columns feed the same output the later one wins. False means a column ran
// past the cell's data; the columns before it have still been applied.
bool Grid_ReadCellValues(const BoardColumn* columns, DWORD columnCount, const BYTE* cell, size_t size,
                         int32_t* terrainKind, int32_t* terrainFlags, DWORD* badColumn) {
    std::vector<BoardCellValue> values(columnCount);
    DWORD count = 0, bad = 0;
    // The walk takes a 32-bit size, so a larger one is clamped rather than cut to its low bits.
    const DWORD bytes = size > UINT32_MAX ? UINT32_MAX : static_cast<DWORD>(size);
    const bool whole =
        BoardData_WalkCell(columns, columnCount, cell, bytes, values.data(), columnCount, &count, &bad);
    // The index of the failing column is also the number of good values: a failure at column 2
    // leaves values 0 and 1 to use.
    if (!whole) {
        // The values before the one that runs over were read.
        count = bad;
        if (badColumn) *badColumn = bad;
    }
    for (DWORD i = 0; i < count; ++i) {
        const int32_t value = ValueToInt(values[i].type, values[i].bytes, values[i].size);
        if (values[i].id == BOARDCOLUMN_ID_TERRAIN_KIND)
            *terrainKind = value;
        else
            *terrainFlags = value;
    }
    return whole;
}

GRIDCELL::GRIDCELL() : base(UnfilledBlock()), effective(UnfilledBlock()) {}

// The direction is that of a step entering this cell, and the row holds the edge it crosses. Grid
// z grows towards world -z, so a step in direction 0 enters through the +z edge. Sides run around
// the cell in one sense, which makes side +1 of one cell meet side -1 of its neighbour across a
// shared edge. Invalid arguments give NaN.
float GRIDCELL::EdgeLevel(int direction, int side) const {
    // Sample index by direction (row) and side -1, 0, +1 (column).
    static const int table[4][3] = {
        {GRIDSAMPLE_NXPZ, GRIDSAMPLE_MXPZ, GRIDSAMPLE_PXPZ},
        {GRIDSAMPLE_NXNZ, GRIDSAMPLE_NXMZ, GRIDSAMPLE_NXPZ},
        {GRIDSAMPLE_PXNZ, GRIDSAMPLE_MXNZ, GRIDSAMPLE_NXNZ},
        {GRIDSAMPLE_PXPZ, GRIDSAMPLE_PXMZ, GRIDSAMPLE_PXNZ},
    };
    // Direction -1 stands for no step and has just a centre, so side must be 0.
    if (direction == -1) return side == 0 ? effective.raw[GRIDSAMPLE_CENTRE] : kNaN;
    if (direction < 0 || direction > 3 || side < -1 || side > 1) return kNaN;
    return effective.raw[table[direction][side + 1]];
}

void GRIDCELL::Update(GRIDSYS* grid) {
    // Starting from the base each time lets the call be repeated freely and leaves no trace of
    // objects that have gone.
    effective = base;
    for (BTLOBJECT* object : raising) {
        if (!object) continue;
        FloatTriple upper, lower;
        D3DXVECTOR3 upperWorld, lowerWorld;
        object->GetUpperPoint(&upper);
        object->GetLowerPoint(&lower);
        object->GetUpperWorldPoint(&upperWorld);
        object->GetLowerWorldPoint(&lowerWorld);
        const float h = upper.level - lower.level;
        const float d = upperWorld.y - lowerWorld.y;
        effective.world.y += d;
        // Reads the centre left by the previous object, so objects stack: a ground level of 1 with
        // objects 0.5 and 2 high becomes 1.5 and then 3.5.
        const float raw = effective.raw[GRIDSAMPLE_CENTRE] + h;
        const float normalized = effective.normalized[GRIDSAMPLE_CENTRE] + h;
        effective.level = raw;
        effective.point.level = raw;
        // The kind check makes the downcast valid. With several breakables the last one sets the
        // terrain kind, but one that is not passable blocks the cell whatever follows it.
        if (object->GetKind() == BTLOBJECT_BREAKABLE) {
            const BreakableInfo* info = static_cast<BREAKABLE*>(object)->GetBreakableInfo();
            if (info) {
                effective.terrainKind = info->terrainKind;
                if (!(info->flags & BREAKABLEINFO_PASSABLE)) effective.terrainFlags |= GRIDCELL_FLAG_BLOCKED;
            }
        }
        effective.terrainFlags |= GRIDCELL_FLAG_RAISED;
        // An object's top is level, so all nine samples take the centre's value and slopes of the
        // ground vanish.
        for (int i = 0; i < 9; ++i) {
            effective.raw[i] = raw;
            effective.normalized[i] = normalized;
        }
    }
    // Runs even without raising objects, so the mesh returns to offset 0 once the last one leaves.
    // Border cells have no mesh cell and are skipped.
    CBoardMesh* mesh = grid->GetUsableMesh();
    const int32_t x = base.point.x, z = base.point.z;
    if (mesh && grid->OnBoard(x, z))
        mesh->SetCellHeight(effective.world.y - base.world.y, x + z * mesh->Width);
}

GRIDSYS::GRIDSYS(BATTLEHOST* host, const Battle::BTMAP_RECORD* defaultMap, const CBoardData* defaultBoard)
    : host(host), defaultMap(defaultMap ? defaultMap : &Battle::DefaultMapRecord),
      defaultBoard(defaultBoard ? defaultBoard : &EmptyBoardData), centre{kNaN, kNaN, kNaN},
      centreWorld(kNaN, kNaN, kNaN) {
    // Selects the defaults, so that map and board are set before any query.
    SetMapInfo(nullptr, nullptr, nullptr);
}

GRIDSYS::~GRIDSYS() = default;

// Null arguments select the defaults. Sameness is judged by pointer, not content: the same map and
// board keep the cells together with the objects listed in them, while a change rebuilds the
// cells.
bool GRIDSYS::SetMapInfo(const Battle::BTMAP_RECORD* newMap, const CBoardData* newBoard,
                         CBoardMesh* newMesh) {
    if (!newMap) newMap = defaultMap;
    if (!newBoard) newBoard = defaultBoard;
    mesh = newMesh;
    const bool same = newMap == map && newBoard == board;
    map = newMap;
    board = newBoard;
    // A board without cell data has no cells, whatever sizes it states.
    const auto [w, h] = board->IsValid() ? board->GetGridSize() : std::pair<int32_t, int32_t>{0, 0};
    width = w;
    height = h;
    // A mesh laid out for another grid would be read with the wrong width.
    meshUsable = mesh && mesh->Width == width && mesh->Depth == height;
    if (mesh && !meshUsable)
        Log_Printf("%s%s Warning: Board mesh grid (%d x %d) does not match the board data (%d x %d)", kModule,
                   kSetMapInfo, mesh->Width, mesh->Depth, width, height);
    if (same) return true;
    Rebuild();
    return true;
}

// Works in two passes, because the offset for normalized levels is known only after every cell has
// been measured. New cells start with empty object lists, so units and raising objects must be
// entered again afterwards.
void GRIDSYS::Rebuild() {
    const BoardColumn* columns = nullptr;
    DWORD columnCount = 0;
    // The default board keeps a column count of 0, so no cell values are read for it.
    if (board != defaultBoard) {
        columnCount = board->GetColumnCount();
        columns = columnCount ? board->GetColumn(0) : nullptr;
        for (DWORD i = 0; i < columnCount; ++i) {
            if (columns[i].type > BOARDCOLUMN_STRING)
                Log_Printf("%s%s Warning: Unknown Board data format (%d:%d)", kModule, kSetMapInfo,
                           static_cast<int>(i), static_cast<int>(columns[i].type));
            if (columns[i].id != BOARDCOLUMN_ID_TERRAIN_KIND && columns[i].id != BOARDCOLUMN_ID_TERRAIN_FLAGS)
                Log_Printf("%s%s Warning: Unknown Board data id     (%d:%d)", kModule, kSetMapInfo,
                           static_cast<int>(i), static_cast<int>(columns[i].id));
        }
    }
    // One ring of border cells surrounds the board: 10 x 8 takes 12 x 10, or 120 cells. Widening
    // before the multiplication keeps the product from overflowing 32 bits.
    cells.assign(static_cast<size_t>(width + 2) * static_cast<size_t>(height + 2), GRIDCELL());
    CBoardMesh* usable = GetUsableMesh();
    // A negative size would turn into a huge unsigned number; as 0 it switches the reading of cell
    // values off.
    const size_t cellBytes = static_cast<size_t>(std::max(board->GetBytesPerCell(), 0));
    bool overrunLogged = false;
    float lowest = FLT_MAX;
    for (int32_t z = -1; z <= height; ++z) {
        for (int32_t x = -1; x <= width; ++x) {
            GridCellData& d = GetCell(x, z)->base;
            d.world = GridToWorld(FloatTriple::FromIntPair(x, z));
            float centreLevel = kNaN;
            // A board cell is measured from the mesh, a border cell beside a mesh gets level 0,
            // and without a usable mesh the levels stay NaN while world y stays 0.
            if (usable && OnBoard(x, z)) {
                const int i = x + z * width;
                D3DXVECTOR3 v;
                // A centre or corner that the mesh cannot supply counts as height 0.
                d.world.y = usable->GetCellCenter(&v, i) ? v.y : 0.0f;
                centreLevel = HeightToLevel(d.world.y);
                float corner[4];
                for (int k = 0; k < 4; ++k)
                    corner[k] = HeightToLevel(usable->GetCellCorner(&v, i, k) ? v.y : 0.0f);
                SamplesFromCorners(centreLevel, corner, d.raw);
                lowest = std::min({lowest, centreLevel, corner[0], corner[1], corner[2], corner[3]});
            } else if (usable) {
                d.world.y = 0;
                centreLevel = 0;
                for (float& level : d.raw)
                    level = 0;
            }
            d.point = {x, z, centreLevel};
            d.gridX = static_cast<float>(x);
            d.level = centreLevel;
            d.gridZ = static_cast<float>(z);
            // Border cells have no board data and keep terrain kind and flags 0.
            if (columnCount && OnBoard(x, z) && cellBytes) {
                DWORD bad = 0;
                if (!Grid_ReadCellValues(columns, columnCount, board->GetCellValues(x, z), cellBytes,
                                         &d.terrainKind, &d.terrainFlags, &bad) &&
                    !overrunLogged) {
                    Log_Printf("%s%s Warning: Unknown Board data format (%d:%d)", kModule, kSetMapInfo,
                               static_cast<int>(bad), static_cast<int>(columns[bad].type));
                    // All cells share one column layout, so a single report stands for the whole
                    // board instead of one per cell.
                    overrunLogged = true;
                }
            }
        }
    }
    // Nothing measured (no usable mesh) leaves the levels as they are.
    levelOffset = lowest == FLT_MAX ? 0.0f : -lowest;
    // Shifts levels so that the lowest measured one becomes 0: with a lowest level of -1.5 the
    // offset is 1.5, and level 0.5 becomes 2. Unknown levels stay NaN. Update must come after
    // this, as it copies the base block.
    for (GRIDCELL& cell : cells) {
        for (int i = 0; i < 9; ++i)
            cell.base.normalized[i] = cell.base.raw[i] + levelOffset;
        cell.Update(this);
    }
}

// Whole grid numbers are cell centres, and world z falls as the row grows. With cells 2 x 2 and
// all origins 0, grid (3, 1) gives x = 3 * 2 + 1 = 7 and z = 1 - 1 * 2 = -1. The level is ignored
// and y is 0.
D3DXVECTOR3 GRIDSYS::GridToWorld(const FloatTriple& g) const {
    const float* size = board->GetCellSize();
    const auto [a, b] = board->GetOrigin();
    const float cx = size[0], cz = size[2];
    const float ox = static_cast<float>(map->originColumn), oz = static_cast<float>(map->originRow);
    return D3DXVECTOR3((ox + g.x - static_cast<float>(a)) * cx + cx / 2, 0.0f,
                       cz / 2 - (oz + g.z - static_cast<float>(b)) * cz);
}

// Undoes GridToWorld: world (7, -1) from its example gives column (7 - 1) / 2 = 3 and row 0 - (-1
// - 1) / 2 = 1. The level is left 0 for the caller to fill, and the cell sizes must not be 0.
FloatTriple GRIDSYS::WorldToGrid(const D3DXVECTOR3& w) const {
    const float* size = board->GetCellSize();
    const auto [a, b] = board->GetOrigin();
    const float cx = size[0], cz = size[2];
    const float ox = static_cast<float>(map->originColumn), oz = static_cast<float>(map->originRow);
    return {(w.x - cx / 2) / cx + static_cast<float>(a) - ox,
            static_cast<float>(b) - (w.z - cz / 2) / cz - oz, 0.0f};
}

float GRIDSYS::GroundHeightCore(const D3DXVECTOR3& p, const FloatTriple& g, bool withObjects) {
    const GRIDPOINT ip = GRIDPOINT::FromFloats(g);
    return GroundHeightIn(p, g, ip, GetCell(ip), withObjects);
}

namespace {

// The corners of each quarter's plane (GridQuarterOf).
constexpr int kQuarterCorners[4][2] = {{2, 3}, {2, 0}, {0, 1}, {1, 3}};

// A cell's surface is four triangles that meet at its centre, so the quarter holding the point
// decides which two corners complete the plane.
void QuarterCorners(const FloatTriple& g, const GRIDPOINT& ip, int* a, int* b) {
    const int q = GridQuarterOf(g, ip);
    *a = kQuarterCorners[q][0];
    *b = kQuarterCorners[q][1];
}

// The normal of the plane through the centre and two corners.
void PlaneNormal(const D3DXVECTOR3& c, const D3DXVECTOR3& ca, const D3DXVECTOR3& cb, float n[3]) {
    // The cross product is not scaled to unit length; PlaneHeight divides by one of its
    // components, so the length cancels out.
    const D3DXVECTOR3 u = ca - c, v = cb - c;
    n[0] = u.y * v.z - u.z * v.y;
    n[1] = u.z * v.x - u.x * v.z;
    n[2] = u.x * v.y - u.y * v.x;
}

// The height at world point p of the plane through the centre and two corners.
float PlaneHeight(const D3DXVECTOR3& c, const D3DXVECTOR3& ca, const D3DXVECTOR3& cb, const D3DXVECTOR3& p) {
    float n[3];
    PlaneNormal(c, ca, cb, n);
    // A vertical plane meets no vertical line: the centre's height stands in.
    if (n[1] == 0 || !std::isfinite(n[1])) return c.y;
    // Solves the plane equation for y. Centre (0, 0, 0) with corners (1, 1, 1) and (1, 1, -1) has
    // the normal (-2, 2, 0), so at x = 0.5 the height is 0 - (-2 * 0.5) / 2 = 0.5.
    return c.y - (n[0] * (p.x - c.x) + n[2] * (p.z - c.z)) / n[1];
}

} // namespace

// The ground height at p, whose grid position g and cell ip the caller has already worked out; the
// three must agree. Without a cell it is 0. Where the slope cannot be computed, the height of the
// cell's centre is used.
float GRIDSYS::GroundHeightIn(const D3DXVECTOR3& p, const FloatTriple& g, const GRIDPOINT& ip, GRIDCELL* cell,
                              bool withObjects) {
    if (!cell) return 0.0f;
    const GridCellData& block = withObjects ? cell->effective : cell->base;
    // An exact comparison is enough: it spares whole-numbered positions the mesh lookup, and any
    // other point goes on to the steps below.
    if (g.x == static_cast<float>(ip.x) && g.z == static_cast<float>(ip.z)) return block.world.y;
    // A raised cell is flat.
    if (withObjects && cell->effective.world.y != cell->base.world.y) return cell->effective.world.y;

    CBoardMesh* usable = GetUsableMesh();
    if (!usable || !OnBoard(ip.x, ip.z)) return block.world.y;
    int a, b;
    QuarterCorners(g, ip, &a, &b);
    const int index = ip.x + ip.z * usable->Width;
    D3DXVECTOR3 ca, cb;
    if (!usable->GetCellCorner(&ca, index, a) || !usable->GetCellCorner(&cb, index, b)) return block.world.y;
    return PlaneHeight(block.world, ca, cb, p);
}

// Collects everything GroundHeightIn would look up for one cell, with the same order of fallbacks,
// so that several points can be evaluated from the record.
void GRIDSYS::ReadGround(GRIDGROUND* out, const GRIDPOINT& ip, GRIDCELL* cell, bool withObjects) {
    // GridToWorld's and HeightToLevel's terms, in their order.
    const float* size = board->GetCellSize();
    const auto [a, b] = board->GetOrigin();
    out->mapColumn = static_cast<float>(map->originColumn);
    out->boardColumn = static_cast<float>(a);
    out->cellX = size[0];
    out->halfX = size[0] / 2;
    out->mapRow = static_cast<float>(map->originRow);
    out->boardRow = static_cast<float>(b);
    out->cellZ = size[2];
    out->halfZ = size[2] / 2;
    out->levelHeight = size[1];
    // No quarter's normal has been computed yet. Bits left from an earlier cell would make its
    // normals look valid for this one.
    out->planeKnown = 0;
    out->cell = cell;
    // Flat is the assumption until a mesh cell is found; the early returns below rely on it.
    out->flat = true;
    if (!cell) {
        out->centre = D3DXVECTOR3(0, 0, 0);
        return;
    }
    const GridCellData& block = withObjects ? cell->effective : cell->base;
    out->centre = block.world;
    if (withObjects && cell->effective.world.y != cell->base.world.y) {
        out->offCentre = cell->effective.world.y;
        return;
    }
    out->offCentre = block.world.y;
    CBoardMesh* usable = GetUsableMesh();
    if (!usable || !OnBoard(ip.x, ip.z)) return;
    out->flat = false;
    const int index = ip.x + ip.z * usable->Width;
    for (int k = 0; k < 4; ++k)
        out->haveCorner[k] = usable->GetCellCorner(&out->corner[k], index, k) != nullptr;
}

// Fills the normal of quarter q and sets its bit, so q = 2 adds 4 to the mask. A y component of 0
// marks a plane that cannot be used, whether a corner is missing, the plane is vertical or the
// result is not finite. The corners must have been read by ReadGround first.
void GRIDSYS::KnowPlane(GRIDGROUND& ground, int q) {
    const int a = kQuarterCorners[q][0], b = kQuarterCorners[q][1];
    float* n = ground.normal[q];
    if (ground.haveCorner[a] && ground.haveCorner[b])
        PlaneNormal(ground.centre, ground.corner[a], ground.corner[b], n);
    else
        n[1] = 0;
    if (!std::isfinite(n[1])) n[1] = 0;
    ground.planeKnown = static_cast<uint8_t>(ground.planeKnown | (1u << q));
}

float GRIDSYS::GroundHeightAt(const D3DXVECTOR3& w, bool withObjects) {
    return GroundHeightCore(w, WorldToGrid(w), withObjects);
}

float GRIDSYS::LevelAt(const FloatTriple& g, bool withObjects) {
    const D3DXVECTOR3 p = GridToWorld(g);
    // Stops NaN positions before they are turned into whole cell numbers.
    if (std::isnan(p.x) || std::isnan(p.z)) return kNaN;
    return HeightToLevel(GroundHeightCore(p, g, withObjects));
}

// A whole-numbered point lies on a cell centre, so this gives the centre's level; the level in p
// plays no part.
float GRIDSYS::CellHeight(const GRIDPOINT& p, bool withObjects) {
    return LevelAt(FloatTriple::FromIntTriple(p), withObjects);
}

// Mode 1 puts the point on the ground including objects. Modes 2 and 3 only lift it, with and
// without objects: at ground 5, height 3 becomes 5 and height 7 stays. Any other mode keeps the
// height. In modes 2 and 3 a NaN height gives way to the ground.
float GRIDSYS::GroundAdjust(const D3DXVECTOR3& w, int mode) {
    switch (mode) {
    case 1:
        return GroundHeightAt(w, true);
    case 2:
        return Larger(w.y, GroundHeightAt(w, true));
    case 3:
        return Larger(w.y, GroundHeightAt(w, false));
    default:
        return w.y;
    }
}

D3DXVECTOR3 GRIDSYS::GridToWorld3D(const FloatTriple& g, int mode) {
    D3DXVECTOR3 w = GridToWorld(g);
    // The level must become a height before the adjustment, since modes 2 and 3 compare it with
    // the ground.
    w.y = LevelToHeight(g.level);
    w.y = GroundAdjust(w, mode);
    return w;
}

// Starts from the cell's stored position with its objects, or computes one for a point outside the
// cells. With atLevel the point's own level replaces the stored height, which mode 1 then
// overwrites.
D3DXVECTOR3 GRIDSYS::CellPoint(const GRIDPOINT& p, int mode, bool atLevel) {
    GRIDCELL* cell = GetCell(p);
    if (!cell) return GridToWorld3D(FloatTriple::FromIntTriple(p), mode);
    D3DXVECTOR3 w = cell->effective.world;
    if (atLevel) w.y = LevelToHeight(p.level);
    w.y = GroundAdjust(w, mode);
    return w;
}

D3DXVECTOR3 GRIDSYS::CellToWorld(const GRIDPOINT& p, int mode) {
    return CellPoint(p, mode, false);
}

D3DXVECTOR3 GRIDSYS::CellToWorldAtLevel(const GRIDPOINT& p, int mode) {
    return CellPoint(p, mode, true);
}

D3DXVECTOR3 GRIDSYS::CellCenterFlat(const GRIDPOINT& p) {
    GRIDCELL* cell = GetCell(p);
    if (!cell) return GridToWorld(FloatTriple::FromIntTriple(p));
    D3DXVECTOR3 w = cell->effective.world;
    w.y = 0;
    return w;
}

float GRIDSYS::HeightAtGrid(const FloatTriple& g, int mode) {
    // Mode 0 needs no ground, so the position is not computed at all.
    return mode == 0 ? LevelToHeight(g.level) : GridToWorld3D(g, mode).y;
}

// Inside the cells the effective height is the starting point and the level in p is ignored; it
// counts only outside them.
float GRIDSYS::CellGroundHeight(const GRIDPOINT& p, int mode) {
    GRIDCELL* cell = GetCell(p);
    if (!cell) return HeightAtGrid(FloatTriple::FromIntTriple(p), mode);
    return GroundAdjust(cell->effective.world, mode);
}

float GRIDSYS::LevelOfWorld(const D3DXVECTOR3& w, int mode) {
    return HeightToLevel(GroundAdjust(w, mode));
}

// Mode 0 keeps the level exactly, without a trip through world height and back. The output may be
// the input itself, as in GridToWorldGround, because the level is read before it is replaced.
FloatTriple* GRIDSYS::SnapToGround(FloatTriple* out, const FloatTriple& g, int mode) {
    *out = g;
    if (mode != 0) out->level = LevelOfWorld(GridToWorld3D(g, 0), mode);
    return out;
}

FloatTriple GRIDSYS::WorldToGrid3D(const D3DXVECTOR3& w, int mode) {
    FloatTriple g = WorldToGrid(w);
    g.level = LevelOfWorld(w, mode);
    return g;
}

// The result stays in grid coordinates: column and row become those of the containing cell, and
// the level follows the ground unless the mode is 0.
FloatTriple GRIDSYS::GridToWorldGround(const FloatTriple& g, int mode) {
    const GRIDPOINT ip = GRIDPOINT::FromFloats(g);
    FloatTriple out{static_cast<float>(ip.x), static_cast<float>(ip.z), g.level};
    if (mode != 0) SnapToGround(&out, out, mode);
    return out;
}

D3DXVECTOR3 GRIDSYS::AdjustToGround(const D3DXVECTOR3& w, int mode) {
    D3DXVECTOR3 out = w;
    out.y = GroundAdjust(w, mode);
    return out;
}

FloatTriple GRIDSYS::BoardCenter() {
    // NaN marks a centre not computed yet; the first call works it out and later calls return the
    // stored one.
    if (std::isnan(centre.x)) {
        centre = {static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f, 0.0f};
        centre.level = LevelAt(centre, true);
    }
    return centre;
}

D3DXVECTOR3 GRIDSYS::BoardCenterWorld() {
    // Mode 0 suffices, because the centre's level was already taken from the ground.
    if (std::isnan(centreWorld.x)) centreWorld = GridToWorld3D(BoardCenter(), 0);
    return centreWorld;
}

// Numbers the four neighbours so that (d + 2) & 3 is the opposite direction. The same cell,
// diagonals and cells further away give -1. The 64-bit differences cannot overflow, however far
// apart the points are.
int GRIDSYS::DirectionBetween(const GRIDPOINT& a, const GRIDPOINT& b) {
    const int64_t dx = static_cast<int64_t>(b.x) - a.x, dz = static_cast<int64_t>(b.z) - a.z;
    if (dx == 0 && dz == 1) return 0;
    if (dx == 0 && dz == -1) return 2;
    if (dz == 0 && dx == 1) return 1;
    if (dz == 0 && dx == -1) return 3;
    return -1;
}

// Answers 0 for the same cell, 1 for cells that are not neighbours, -1 when neither neighbour
// exists, 3 when one is missing, 2 when the edges meet within the tolerance, 5 for a step up and 4
// otherwise. A known ownLevel replaces the edge of the starting cell, for something that stands at
// its own height.
int GRIDSYS::ClassifyStep(const GRIDPOINT& from, const GRIDPOINT& to, float ownLevel, GRIDCELL** out) {
    GRIDCELL* a = GetCell(from);
    GRIDCELL* b = GetCell(to);
    // Filled before any return, because EdgeHeights uses the pair whatever the answer is.
    if (out) {
        out[0] = a;
        out[1] = b;
    }
    if (from.x == to.x && from.z == to.z) return 0;
    const int d = DirectionBetween(from, to);
    if (d == -1) return 1;
    // The edge of the starting cell that faces the target: for a step in direction 0 it is edge 2,
    // while the target is entered through its edge 0.
    const int back = (d + 2) & 3;
    if (!a) return b ? 3 : -1;
    if (!b) return 3;
    float level = ownLevel, plus = ownLevel, minus = ownLevel;
    if (std::isnan(ownLevel)) {
        level = a->EdgeLevel(back, 0);
        plus = a->EdgeLevel(back, 1);
        minus = a->EdgeLevel(back, -1);
    }
    const float threshold = Battle_Config(2, 0.0f) * GetLevelHeight();
    // The sides are crossed because the two edges run in opposite senses, and both ends must
    // match. With tolerance 0.2 and an own level of 1, target corners 1.1 and 1.5 fail on the
    // second; a middle of 1.3 then makes it a step up. NaN levels fail every comparison and end as
    // 4.
    if (std::fabs(minus - b->EdgeLevel(d, 1)) <= threshold &&
        std::fabs(plus - b->EdgeLevel(d, -1)) <= threshold)
        return 2;
    return b->EdgeLevel(d, 0) > level ? 5 : 4;
}

// Classifies the step and also reports the middle levels of the two facing edges. These come from
// the cells even when ownLevel is given, and stay NaN for a missing cell or a pair that are not
// neighbours.
int GRIDSYS::EdgeHeights(const GRIDPOINT& from, const GRIDPOINT& to, float ownLevel, float* levels) {
    GRIDCELL* pair[2];
    const int kind = ClassifyStep(from, to, ownLevel, pair);
    if (levels) {
        levels[0] = levels[1] = kNaN;
        const int d = DirectionBetween(from, to);
        if (d != -1) {
            if (pair[0]) levels[0] = pair[0]->EdgeLevel((d + 2) & 3, 0);
            if (pair[1]) levels[1] = pair[1]->EdgeLevel(d, 0);
        }
    }
    return kind;
}

namespace {
// Removes every entry of the object; true when there was one.
bool Erase(std::vector<BTLOBJECT*>& list, BTLOBJECT* object) {
    const auto end = std::remove(list.begin(), list.end(), object);
    const bool found = end != list.end();
    list.erase(end, list.end());
    return found;
}
} // namespace

// Moves the object between the unit lists; a target outside the cells just removes it. Force is
// needed to enter an object whose two points are equal, as otherwise that counts as no move.
bool GRIDSYS::MoveObject(BTLOBJECT* object, const GRIDPOINT& to, const GRIDPOINT& from, bool force) {
    if (!object) return false;
    if (!force && from.x == to.x && from.z == to.z) return true;
    GRIDCELL* source = GetCell(from);
    // When the object is not where the caller says, every cell is searched, so it cannot end up
    // listed in two places.
    if (!source || !Erase(source->units, object))
        for (GRIDCELL& cell : cells)
            Erase(cell.units, object);
    if (GRIDCELL* target = GetCell(to)) target->units.push_back(object);
    if (host) host->SetSpreadLayoutDirty();
    return true;
}

// The counterpart of MoveObject for objects that raise the ground. Each cell whose list changes
// must be updated, or its effective height, flags and mesh offset would still show the old stack.
bool GRIDSYS::MoveObjectEx(BTLOBJECT* object, const GRIDPOINT& to, const GRIDPOINT& from, bool force) {
    if (!object) return false;
    if (!force && from.x == to.x && from.z == to.z) return true;
    GRIDCELL* source = GetCell(from);
    if (source && Erase(source->raising, object)) {
        source->Update(this);
    } else {
        for (GRIDCELL& cell : cells)
            if (Erase(cell.raising, object)) cell.Update(this);
    }
    if (GRIDCELL* target = GetCell(to)) {
        // Added before the update, which reads the list to build the stack.
        target->raising.push_back(object);
        target->Update(this);
    }
    return true;
}
