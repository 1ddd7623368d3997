// The battle's view of the board: one GRIDCELL per cell of the board data
// plus a ring of margin cells around it, with terrain values from the board
// data, heights from the board mesh, and the pieces standing on each cell.
// It converts between board positions and world points, answers ground
// heights anywhere on the board and classifies steps between neighbours.
// Breakable objects raise the cells they stand on: the cell becomes flat at
// the raised level and the board mesh under it is lifted.
//
// With cell size (cx, level height, cz), board origin (A, B) and map origin
// (ox, oz):  x = (ox + gx - A) cx + cx/2   z = cz/2 - (oz + gz - B) cz.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "battle/core/BattleRecords.h"
#include "battle/core/BattleTypes.h"
#include "field/BoardData.h"
#include "platform/d3dx9/math.h"

class BATTLEHOST;
class BTLOBJECT;
class CBoardMesh;
class GRIDSYS;

// Terrain flags the grid sets on a raised cell.
constexpr int32_t GRIDCELL_FLAG_BLOCKED = 0x01;
constexpr int32_t GRIDCELL_FLAG_RAISED = 0x10;

// The 3 x 3 samples of a cell's surface, in world directions.
enum GRIDSAMPLE : int {
    GRIDSAMPLE_NXPZ = 0, // (-x, +z)
    GRIDSAMPLE_NXMZ = 1, // (-x, mid z)
    GRIDSAMPLE_NXNZ = 2, // (-x, -z)
    GRIDSAMPLE_MXPZ = 3, // (mid x, +z)
    GRIDSAMPLE_CENTRE = 4,
    GRIDSAMPLE_MXNZ = 5, // (mid x, -z)
    GRIDSAMPLE_PXPZ = 6, // (+x, +z)
    GRIDSAMPLE_PXMZ = 7, // (+x, mid z)
    GRIDSAMPLE_PXNZ = 8, // (+x, -z)
};

struct GridCellData {
    float gridX, level, gridZ; // note the level in the middle
    D3DXVECTOR3 world;         // centre; y from the board mesh
    float raw[9];              // levels, GRIDSAMPLE order
    float normalized[9];       // raw + the grid's level offset
    int32_t terrainKind;       // board value 1
    int32_t terrainFlags;      // board value 2
    GRIDPOINT point;           // (x, z, centre level)
};

class GRIDCELL {
  public:
    GRIDCELL();

    // A raw level of the effective block on the edge one crosses entering the
    // cell in grid direction `direction` (side 0 its middle, -1 and +1 its
    // corners); direction -1 side 0 is the centre. NaN for other arguments.
    float EdgeLevel(int direction, int side) const;
    // The effective block: the base block with the raising objects applied.
    void Update(GRIDSYS* grid);

    std::vector<BTLOBJECT*> units;   // pieces standing on the cell
    std::vector<BTLOBJECT*> raising; // objects that raise the cell
    GridCellData base;
    GridCellData effective;
};

// What the ground of one cell gives the points on it (GRIDSYS::ReadGround).
struct GRIDGROUND {
    GRIDCELL* cell = nullptr;
    D3DXVECTOR3 centre{0, 0, 0}; // the cell's block centre
    float offCentre = 0;         // the height off the centre where no plane applies
    bool flat = true;            // no mesh plane to follow
    bool haveCorner[4] = {};
    D3DXVECTOR3 corner[4];
    // The board's conversion to world points and its level height, read with
    // the cell so that each point spares the lookups.
    float mapColumn = 0, boardColumn = 0, cellX = 0, halfX = 0;
    float mapRow = 0, boardRow = 0, cellZ = 0, halfZ = 0;
    float levelHeight = 1;
    // The normal of each quarter's plane (x, y, z), worked out when a point
    // first falls in that quarter; bit q set once quarter q is known.
    uint8_t planeKnown = 0;
    float normal[4][3];
};

// The quarter of cell ip towards the point, by the angle from the centre
// turned back by pi/4: 0 below pi/2, grid +z (the world -z edge, corners 2
// and 3); 1 below pi, grid -x (2, 0); 2 below 3pi/2, grid -z (0, 1); else 3,
// grid +x (1, 3). Compared without forming the angle; on a diagonal, where
// rounding could tip the choice, the two planes meet anyway.
inline int GridQuarterOf(const FloatTriple& g, const GRIDPOINT& ip) {
    const float dx = g.x - static_cast<float>(ip.x), dz = g.z - static_cast<float>(ip.z);
    if (dz > 0 && dz >= dx && dz > -dx) return 0;
    if (dx < 0 && -dx >= dz && dz > dx) return 1;
    if (dz < 0 && dx >= dz && dx < -dz) return 2;
    return 3;
}

class GRIDSYS {
  public:
    GRIDSYS(BATTLEHOST* host, const Battle::BTMAP_RECORD* defaultMap, const CBoardData* defaultBoard);
    GRIDSYS(const GRIDSYS&) = delete;
    GRIDSYS& operator=(const GRIDSYS&) = delete;
    virtual ~GRIDSYS();

    // Rebuilds the cells for a field (nulls: the defaults). Always true.
    bool SetMapInfo(const Battle::BTMAP_RECORD* map, const CBoardData* board, CBoardMesh* mesh);

    // Null unless -1 <= x <= W and -1 <= z <= H. Inline: searches ask for
    // every cell several times.
    GRIDCELL* GetCell(const GRIDPOINT& p) { return GetCell(p.x, p.z); }
    GRIDCELL* GetCell(int32_t x, int32_t z) {
        if (x < -1 || z < -1 || x > width || z > height) return nullptr;
        return &cells[static_cast<size_t>(z + 1) * static_cast<size_t>(width + 2) +
                      static_cast<size_t>(x + 1)];
    }

    D3DXVECTOR3 GridToWorld(const FloatTriple& g) const; // y 0
    FloatTriple WorldToGrid(const D3DXVECTOR3& w) const; // level 0
    float LevelToHeight(float level) const { return level * GetLevelHeight(); }
    float HeightToLevel(float height) const { return height / GetLevelHeight(); }
    float GetLevelHeight() const { return board->GetCellSize()[1]; }

    // World height of the ground under the point; 0 off the grid.
    float GroundHeightAt(const D3DXVECTOR3& w, bool withObjects);
    // The level of the ground at a board position; NaN without a position.
    float LevelAt(const FloatTriple& g, bool withObjects);
    // LevelAt for many points of one cell: what the cell and the mesh give
    // every point on it, read once (ip the rounded cell, cell GetCell of it),
    // then the level of each point of that cell.
    void ReadGround(GRIDGROUND* out, const GRIDPOINT& ip, GRIDCELL* cell, bool withObjects);
    // Inline: traces ask it for every sample.
    float LevelOn(const FloatTriple& g, const GRIDPOINT& ip, GRIDGROUND& ground) {
        const float px = (ground.mapColumn + g.x - ground.boardColumn) * ground.cellX + ground.halfX;
        const float pz = ground.halfZ - (ground.mapRow + g.z - ground.boardRow) * ground.cellZ;
        if (std::isnan(px) || std::isnan(pz)) return std::numeric_limits<float>::quiet_NaN();
        float height = 0.0f;
        if (!ground.cell) {
            height = 0.0f;
        } else if (g.x == static_cast<float>(ip.x) && g.z == static_cast<float>(ip.z)) {
            height = ground.centre.y;
        } else if (ground.flat) {
            height = ground.offCentre;
        } else {
            const int q = GridQuarterOf(g, ip);
            if (!(ground.planeKnown & (1u << q))) KnowPlane(ground, q);
            const float* n = ground.normal[q];
            const D3DXVECTOR3& c = ground.centre;
            // A missing corner or a vertical plane: the centre's height (y 0 marks both).
            height = n[1] == 0 ? c.y : c.y - (n[0] * (px - c.x) + n[2] * (pz - c.z)) / n[1];
        }
        return height / ground.levelHeight;
    }
    float CellHeight(const GRIDPOINT& p, bool withObjects);
    // Mode 1 the ground with objects; 2 the higher of y and that; 3 the
    // higher of y and the ground without objects; others y.
    float GroundAdjust(const D3DXVECTOR3& w, int mode);
    D3DXVECTOR3 GridToWorld3D(const FloatTriple& g, int mode);
    D3DXVECTOR3 CellToWorld(const GRIDPOINT& p, int mode);
    D3DXVECTOR3 CellToWorldAtLevel(const GRIDPOINT& p, int mode);
    D3DXVECTOR3 CellCenterFlat(const GRIDPOINT& p);
    float HeightAtGrid(const FloatTriple& g, int mode);
    float CellGroundHeight(const GRIDPOINT& p, int mode);
    float LevelOfWorld(const D3DXVECTOR3& w, int mode);
    FloatTriple* SnapToGround(FloatTriple* out, const FloatTriple& g, int mode);
    FloatTriple WorldToGrid3D(const D3DXVECTOR3& w, int mode);
    // Column and row rounded to whole cells (halves up), then snapped.
    FloatTriple GridToWorldGround(const FloatTriple& g, int mode);
    D3DXVECTOR3 AdjustToGround(const D3DXVECTOR3& w, int mode);
    // (W / 2, H / 2) at the ground level there; fixed on first use.
    FloatTriple BoardCenter();
    D3DXVECTOR3 BoardCenterWorld();

    // Grid direction 0-3 from cell a to its neighbour b, else -1.
    static int DirectionBetween(const GRIDPOINT& a, const GRIDPOINT& b);
    // 0 same cell; 1 not neighbours; 2 a smooth step; 4 down or level; 5 up;
    // 3 one of the cells off the grid (-1 both). `ownLevel` NaN: the edge of
    // the from-cell. `cells` receives the two cells.
    int ClassifyStep(const GRIDPOINT& from, const GRIDPOINT& to, float ownLevel, GRIDCELL** cells = nullptr);
    // ClassifyStep's class; `levels` receives the middle levels of the two
    // facing edges (NaN for a missing cell or cells that are not neighbours).
    int EdgeHeights(const GRIDPOINT& from, const GRIDPOINT& to, float ownLevel, float* levels = nullptr);

    // Move an object between the cells' unit lists (MoveObject) or raising
    // lists (MoveObjectEx); the destination comes first.
    bool MoveObject(BTLOBJECT* object, const GRIDPOINT& to, const GRIDPOINT& from, bool force);
    bool MoveObjectEx(BTLOBJECT* object, const GRIDPOINT& to, const GRIDPOINT& from, bool force);

    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    float GetLevelOffset() const { return levelOffset; }
    const Battle::BTMAP_RECORD* GetMapInfo() const { return map; }
    const CBoardData* GetBoardData() const { return board; }
    CBoardMesh* GetBoardMesh() const { return mesh; }
    // The board mesh when its grid matches the board data's, else null.
    CBoardMesh* GetUsableMesh() const { return meshUsable ? mesh : nullptr; }

  private:
    friend class GRIDCELL;

    // The normal of quarter q of the ground's cell (0 y where no plane applies).
    static void KnowPlane(GRIDGROUND& ground, int q);

    float GroundHeightCore(const D3DXVECTOR3& p, const FloatTriple& g, bool withObjects);
    float GroundHeightIn(const D3DXVECTOR3& p, const FloatTriple& g, const GRIDPOINT& ip, GRIDCELL* cell,
                         bool withObjects);
    // The cell's effective centre (y from the point's level with atLevel),
    // adjusted to the ground; off the array the plain conversion.
    D3DXVECTOR3 CellPoint(const GRIDPOINT& p, int mode, bool atLevel);
    bool OnBoard(int32_t x, int32_t z) const { return x >= 0 && z >= 0 && x < width && z < height; }
    void Rebuild();

    BATTLEHOST* host;
    const Battle::BTMAP_RECORD* defaultMap;
    const CBoardData* defaultBoard;
    CBoardMesh* mesh = nullptr;
    bool meshUsable = false;
    const Battle::BTMAP_RECORD* map = nullptr;
    const CBoardData* board = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<GRIDCELL> cells; // columns -1..W, rows -1..H, z outer
    float levelOffset = 0;
    FloatTriple centre;
    D3DXVECTOR3 centreWorld;
};

// Reads terrain kind and flags from one cell's bytes, column by column; the
// first column of an unknown type or id ends the reading. False when a value
// would not end inside the cell's `size` bytes (`badColumn` then names it);
// what was read before it stays.
bool Grid_ReadCellValues(const BoardColumn* columns, DWORD columnCount, const BYTE* cell, size_t size,
                         int32_t* terrainKind, int32_t* terrainFlags, DWORD* badColumn);
