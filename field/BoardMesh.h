// The board mesh: the walkable surface of a battle field (an .x mesh kept in
// system memory) with a regular grid of square cells laid over it. Vertical
// probe rays find, for every cell, the two triangles that form it and its four
// corner vertices; the grid system reads centres and corners, the cursor picks
// cells under the mouse ray, and the panels draw range tiles over the cells.
//
// Cells are row-major, index = column + row x width. Column 0 lies at the
// smallest x of the mesh; row 0 at the largest z (rows count towards -z).
// Corners: 0 (-x, +z), 1 (+x, +z), 2 (-x, -z), 3 (+x, -z).
//
// Indices are held in 32 bits, so meshes of more than 65,535 vertices read
// right. A cell that no probe hits (a hole in the board) answers as no cell.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/DynArray.h"
#include "field/FaceGrid.h"
#include "platform/d3dx9/mesh.h"

class D3DTexture;

struct BoardCell {
    int32_t FaceA;     // hit on the -x side of the centre, -1 = none
    int32_t FaceB;     // hit on the +x side, -1 = none
    int32_t Corner[4]; // vertex ids, -1 = none
    BYTE Split;        // 1: the diagonal runs from corner 2 to corner 1; 0: from 0 to 3
};

// One cell under a picking ray and the ray's distance to it.
struct BoardPick {
    int32_t Cell;
    float Distance;
};

// A set of cells drawn as an overlay (range and cursor tiles), owned by the
// battle panel and cursor.
class CBoardPanel {
  public:
    CBoardPanel();
    ~CBoardPanel();
    CBoardPanel(const CBoardPanel&) = delete;
    CBoardPanel& operator=(const CBoardPanel&) = delete;

    HRESULT LoadTexture(const char* fileName);
    void ClearCenter() { CenterCell = -1; }
    void ResetTime() { Time = 0.0; }
    void ClearCells() { Cells.Free(); }
    double GetTime() const { return Time; }

    D3DTexture* Texture; // owned; null = none
    D3DCOLOR Color;
    int32_t CenterCell; // -1 = none
    DynArray<int32_t> Cells;
    double Time; // seconds, advanced by the owner
    BYTE Rotate;
};

void DeleteBoardPanel(CBoardPanel* panel);

class CBoardMesh {
  public:
    CBoardMesh();
    ~CBoardMesh();
    CBoardMesh(const CBoardMesh&) = delete;
    CBoardMesh& operator=(const CBoardMesh&) = delete;

    // The last board mesh constructed that still lives, or null.
    static CBoardMesh* GetCurrent();

    // Reads the .x file through the archive, takes its mesh and lays the grid;
    // the step snaps the vertices first (in units of 1/precision).
    HRESULT Load(const char* path, const D3DXVECTOR3* step, int precision);
    HRESULT SetMesh(ID3DXMesh* mesh, const D3DXMATERIAL* materials, DWORD materialCount);
    HRESULT SetFaceData(const D3DXVECTOR3* step, int precision);
    // The smallest vertex spacing above the threshold, per axis (0 when none).
    HRESULT GetGrid(D3DXVECTOR3* out, float threshold);
    // Rounds every vertex coordinate to the nearest multiple of the step.
    HRESULT SetGrid(const D3DXVECTOR3* step, int precision);
    void Clear();

    int CellIndex(int column, int row) const { return column + row * Width; }
    int CellFromPoint(const D3DXVECTOR3* point) const;
    D3DXVECTOR3* GetCellCenter(D3DXVECTOR3* out, int cell) const;
    D3DXVECTOR3* GetCellCenterRaised(D3DXVECTOR3* out, int cell) const;
    D3DXVECTOR3* GetCellCorner(D3DXVECTOR3* out, int cell, int corner) const;
    void SetCellHeight(float offset, int cell);
    int GetSurfacePoint(D3DXVECTOR3* out, const D3DXVECTOR3* point) const;
    int RayPickFace(const D3DXVECTOR3* origin, const D3DXVECTOR3* direction, D3DXVECTOR3* hit);
    int FaceToCell(int face) const;
    bool PickCells(const D3DXVECTOR3* origin, const D3DXVECTOR3* direction, DynArray<BoardPick>* out);
    int DrawPanel(const CBoardPanel* panel, float lift);

    uint32_t GetCellCount() const { return Cells.Count; }
    const BoardCell* GetCell(int cell) const;
    uint32_t GetFaceCount() const { return Faces.Count / 3; }

    DynArray<D3DXATTRIBUTERANGE> AttributeRanges;
    DynArray<D3DXMATERIAL> Materials; // texture names are not kept
    DynArray<uint32_t> Faces;         // three vertex indices a face
    DynArray<DWORD> Adjacency;        // three neighbour faces a face, 0xFFFFFFFF = none
    DynArray<D3DXVECTOR3> Positions;
    D3DXVECTOR3 BoundsMin;
    D3DXVECTOR3 BoundsMax;
    D3DXVECTOR3 CellSize; // x cell width, y height step, z cell depth
    int32_t Width;        // columns
    int32_t Depth;        // rows
    int32_t OriginColumn; // the cell holding world x = 0 and z = 0
    int32_t OriginRow;
    DynArray<BoardCell> Cells;
    DynArray<float> HeightOffsets;

  private:
    // A cell index that names a cell some probe hit.
    bool IsCell(int cell) const;
    // The face's corners, those below the raised centre of the cell lifted
    // to it when the cell has a height offset.
    void RaisedTriangle(int face, int cell, D3DXVECTOR3 out[3]) const;
    int CornerSlot(const BoardCell& cell, uint32_t vertex) const;
    // The face bins, built again after the positions change.
    void EnsureGrid();

    FaceGridXZ m_grid;
    std::vector<int32_t> m_faceCell; // FaceToCell for every face
    float m_minY = 0, m_maxY = 0;    // of the positions the bins hold
    std::vector<uint32_t> m_candidates;
};
