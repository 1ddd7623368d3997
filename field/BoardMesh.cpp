/*
 * Turns a triangle mesh into a row-major grid of cells, then answers point, ray and drawing
 * requests against that grid. Load hands the mesh to SetMesh, which copies faces and positions
 * into arrays, and then to SetFaceData, which snaps the vertices, measures the cell size and drops
 * probe rays to find the triangles of each cell. Lookups need that order, since before SetFaceData
 * there are no cells and they answer -1 or null. Height offsets are kept beside the cells and
 * applied when a triangle is picked or drawn, so the stored positions stay those of the mesh. Ray
 * queries share face bins that are built on demand and a scratch candidate list, so they change
 * members and must not overlap on one object.
 */
#include "field/BoardMesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/MeshUtil.h"
#include "field/FieldMesh.h"
#include "platform/d3d9/dxerr.h"

namespace {

CBoardMesh* g_current = nullptr;

// Cell sizes below 1/100 unit cannot be told apart by the point lookup, and
// larger grids than this are no board.
constexpr int kCellPrecision = 100;
// Bounds the grid to 4096 x 4096 = 16,777,216 cells, so the product of width and depth and each
// cell index fit in 32 bits.
constexpr double kMaxAxisCells = 4096;

constexpr DWORD kPanelFVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1; // 0x152

// The fields follow the fixed order Direct3D expects for kPanelFVF: position, normal, diffuse
// colour, then one texture coordinate pair. Reordering them would make the device misread the
// vertices.
struct PanelVertex {
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR color;
    float u, v;
};
// Nine 4-byte fields give 36 bytes. DrawPanel passes this size as the stride, so padding would
// shift every vertex after the first.
static_assert(sizeof(PanelVertex) == 36);

void BoardLog(const char* label, const char* message) {
    Log_Printf("BoardMap: %s: %s", label, message);
}

// Logs and hands back E_FAIL, so a caller can report and leave in one return statement. The
// HRESULT overload does the same but keeps the original code.
HRESULT BoardFail(const char* label, const char* message) {
    BoardLog(label, message);
    return E_FAIL;
}

HRESULT BoardFail(const char* label, HRESULT hr) {
    BoardLog(label, DXGetErrorString9A(hr));
    return hr;
}

} // namespace

// ---------------------------------------------------------------------------
// CBoardPanel

CBoardPanel::CBoardPanel() : Texture(nullptr), Color(0xFFFFFFFF), CenterCell(-1), Time(0.0), Rotate(0) {}

CBoardPanel::~CBoardPanel() {
    if (Texture) Texture->Release();
}

// Drops the old texture before loading and nulls the pointer, so a failed load cannot leave a
// released texture for the destructor to release again. The managed pool lets the texture survive
// a device reset.
HRESULT CBoardPanel::LoadTexture(const char* fileName) {
    if (Texture) {
        Texture->Release();
        Texture = nullptr;
    }
    return D3D_LoadTexture(fileName, &Texture, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1);
}

void DeleteBoardPanel(CBoardPanel* panel) {
    if (panel) delete panel;
}

// ---------------------------------------------------------------------------
// CBoardMesh

CBoardMesh::CBoardMesh()
    : BoundsMin(0, 0, 0), BoundsMax(0, 0, 0), CellSize(0, 0, 0), Width(0), Depth(0), OriginColumn(0),
      OriginRow(0) {
    // The newest mesh takes over as the current one, even while an older mesh still lives.
    g_current = this;
}

CBoardMesh::~CBoardMesh() {
    // Destroying an older mesh leaves a newer one registered. Destroying the current one leaves
    // null; the pointer does not go back to an earlier mesh.
    if (g_current == this) g_current = nullptr;
}

CBoardMesh* CBoardMesh::GetCurrent() {
    return g_current;
}

// Empties both the copied mesh data and everything derived from it, bins included. The height
// range in m_minY and m_maxY may stay stale because EnsureGrid recomputes it whenever it builds
// the bins.
void CBoardMesh::Clear() {
    AttributeRanges.Free();
    Materials.Free();
    Faces.Free();
    Adjacency.Free();
    Positions.Free();
    BoundsMin = BoundsMax = CellSize = D3DXVECTOR3(0, 0, 0);
    Width = Depth = OriginColumn = OriginRow = 0;
    Cells.Free();
    HeightOffsets.Free();
    m_grid.Clear();
    m_faceCell.clear();
    m_candidates.clear();
}

// The work happens in the callback: the grid is laid only if SetMesh accepted the mesh, and the
// callback's result is passed back to FieldMesh_Load.
HRESULT CBoardMesh::Load(const char* path, const D3DXVECTOR3* step, int precision) {
    static const char* const kLabel = "CBoardMesh::Load: ";
    bool missing = false;
    const HRESULT hr =
        FieldMesh_Load(path, &missing, [&](ID3DXMesh* mesh, const D3DXMATERIAL* materials, DWORD count) {
            const HRESULT taken = SetMesh(mesh, materials, count);
            return SUCCEEDED(taken) ? SetFaceData(step, precision) : taken;
        });
    // A step may fail after earlier ones filled their arrays, so everything is dropped and a
    // failed load leaves an empty board rather than half of one.
    if (FAILED(hr)) Clear();
    if (missing)
        BoardLog(kLabel, ("loading error. " + std::string(path ? path : "")).c_str());
    else if (FAILED(hr))
        BoardLog(kLabel, DXGetErrorString9A(hr));
    return hr;
}

// Clears first, so the previous board is lost even when the new mesh is refused. On success only
// the mesh arrays are filled; SetFaceData must follow before there are cells. A later failure
// leaves the arrays filled so far, which Load then clears.
HRESULT CBoardMesh::SetMesh(ID3DXMesh* mesh, const D3DXMATERIAL* materials, DWORD materialCount) {
    static const char* const kLabel = "CBoardMesh::SetMesh: ";
    Clear();
    if (!mesh || !(mesh->GetFVF() & D3DFVF_XYZ) || mesh->GetNumBytesPerVertex() == 0 ||
        mesh->GetNumVertices() == 0 || mesh->GetNumFaces() == 0)
        return BoardFail(kLabel, "invalid mesh-data.");
    HRESULT hr = Mesh_GetAttributeTable(mesh, &AttributeRanges);
    if (FAILED(hr)) return BoardFail(kLabel, hr);
    FieldMesh_CopyMaterials(&Materials, materials, materialCount);
    hr = Mesh_GetFaces(mesh, &Faces);
    if (FAILED(hr)) return BoardFail(kLabel, hr);
    // Adjacency is worked out from the copied indices, so Faces must be filled before this.
    if (!Mesh_BuildAdjacency(&Adjacency, &Faces)) return BoardFail(kLabel, "there is no index-data.");
    hr = Mesh_GetPositions(mesh, mesh->GetFVF(), &Positions);
    if (FAILED(hr)) return BoardFail(kLabel, hr);
    return S_OK;
}

// Works in whole units of 1/precision: add half a step, then cut down to a multiple of the step.
// With step 1.5 and precision 100, s is 150 and h is 75; a coordinate of 2.3 becomes 230 + 75 =
// 305, cut to 300, and is stored as 3.0. A null step changes nothing and counts as success.
HRESULT CBoardMesh::SetGrid(const D3DXVECTOR3* step, int precision) {
    if (Positions.Count == 0) return BoardFail("CBoardMesh::SetGrid: ", "there is no position-data.");
    if (!step) return S_OK;
    const float p = static_cast<float>(precision);
    const float steps[3] = {step->x * p, step->y * p, step->z * p};
    for (int axis = 0; axis < 3; ++axis) {
        // Written as a negated comparison so that NaN also skips the axis; converting NaN or a
        // huge float to an integer is undefined.
        if (!(std::fabs(steps[axis]) < 2147483648.0f)) continue;
        const int64_t s = static_cast<int64_t>(steps[axis]);
        // A step of 0, or one smaller than 1/precision, leaves this axis unsnapped and avoids
        // dividing by zero below.
        if (s == 0) continue;
        const int64_t h = s / 2;
        for (uint32_t i = 0; i < Positions.Count; ++i) {
            float& c =
                axis == 0 ? Positions.Data[i].x : (axis == 1 ? Positions.Data[i].y : Positions.Data[i].z);
            const float scaled = c * p;
            // Coordinates that do not fit the fixed point stay as they are.
            if (!(std::fabs(scaled) < 4.0e18f)) continue;
            // Integer division cuts towards zero, so the half step is added away from zero on
            // either side. This way -2.3 goes to -3.0 just as 2.3 goes to 3.0.
            const int64_t fixed = static_cast<int64_t>(scaled) + (c < 0 ? -h : h);
            c = static_cast<float>(fixed / s * s) / p;
        }
    }
    // Snapping moves vertices but keeps the face count, which is all EnsureGrid compares. Without
    // this the bins would still describe the old positions.
    m_grid.Clear();
    return S_OK;
}

// On failure the output holds FLT_MAX on all axes. On success an axis without any spacing above
// the threshold, such as y on a flat board, gives 0.
HRESULT CBoardMesh::GetGrid(D3DXVECTOR3* out, float threshold) {
    *out = D3DXVECTOR3(FLT_MAX, FLT_MAX, FLT_MAX);
    if (Positions.Count == 0) return BoardFail("CBoardMesh::GetGrid: ", "there is no position-data.");
    // The smallest difference above the threshold over every pair of
    // vertices: in sorted order it lies between a value and the first later
    // value far enough from it.
    std::vector<float> values;
    values.reserve(Positions.Count);
    for (int axis = 0; axis < 3; ++axis) {
        values.clear();
        for (uint32_t i = 0; i < Positions.Count; ++i) {
            const D3DXVECTOR3& v = Positions.Data[i];
            const float c = axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
            // Leaves out NaN, which would break the ordering that the sort and the binary search
            // depend on.
            if (c == c) values.push_back(c);
        }
        std::sort(values.begin(), values.end());
        float best = FLT_MAX;
        for (size_t i = 0; i + 1 < values.size(); ++i) {
            const float a = values[i];
            // Skips values too close to a, duplicates included. For 0, 0, 2, 4 and threshold 0,
            // the search from the first 0 passes the second and stops at 2, giving a difference of
            // 2.
            const auto far =
                std::partition_point(values.begin() + static_cast<std::ptrdiff_t>(i) + 1, values.end(),
                                     [&](float b) { return !(b - a > threshold); });
            if (far == values.end()) continue;
            const float d = *far - a;
            if (d < best) best = d;
        }
        (axis == 0 ? out->x : (axis == 1 ? out->y : out->z)) = best == FLT_MAX ? 0.0f : best;
    }
    return S_OK;
}

// Builds the cells from positions and faces already in place. Earlier cells and their height
// offsets are discarded, and new offsets start at 0, so SetCellHeight has to be called again
// afterwards.
HRESULT CBoardMesh::SetFaceData(const D3DXVECTOR3* step, int precision) {
    static const char* const kLabel = "CBoardMesh::SetFaceData: ";
    Cells.Free();
    HeightOffsets.Free();
    m_faceCell.clear();
    if (Positions.Count == 0) return BoardFail(kLabel, "there is no position-data.");
    if (Faces.Count == 0) return BoardFail(kLabel, "there is no index-data.");
    // Snapping must come before the spacing is measured: with threshold 0, two vertices meant to
    // line up but differing by a hair would give a tiny cell size. SetGrid fails only without
    // positions, which was ruled out above.
    if (step) SetGrid(step, precision);
    GetGrid(&CellSize, 0.0f);
    const float cx = CellSize.x, cz = CellSize.z;
    // A cell under 1/100 unit would divide the point lookup by zero.
    if (cx * cz == 0 || !(std::fabs(cx) * kCellPrecision >= 1) || !(std::fabs(cz) * kCellPrecision >= 1) ||
        !std::isfinite(cx) || !std::isfinite(cz))
        return BoardFail(kLabel, "invalid grid.");
    HRESULT hr =
        D3DXComputeBoundingBox(Positions.Data, Positions.Count, sizeof(D3DXVECTOR3), &BoundsMin, &BoundsMax);
    if (FAILED(hr)) return BoardFail(kLabel, hr);
    // Half a cell is added to round to the nearest count: an extent of 9.99 with cells of 2 gives
    // 10.99 / 2 = 5.495, so 5 columns. The result stays a double until its range is checked.
    const double width = std::trunc((BoundsMax.x - BoundsMin.x + cx / 2) / cx);
    const double depth = std::trunc((BoundsMax.z - BoundsMin.z + cz / 2) / cz);
    // The condition is phrased so that NaN fails it, and only values that fit reach the integer
    // casts.
    if (!(width >= 1 && width <= kMaxAxisCells && depth >= 1 && depth <= kMaxAxisCells))
        return BoardFail(kLabel, "invalid mapsize.");
    Width = static_cast<int32_t>(width);
    Depth = static_cast<int32_t>(depth);
    // Converting NaN or an out-of-range double to int32 is undefined, so NaN becomes 0 and the
    // rest is clamped.
    auto saturate = [](double v) {
        if (!(v == v)) return 0;
        return static_cast<int32_t>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
    };
    // With the smallest x at -4 and cells of 2, this gives (1 + 4) / 2 = 2.5, so column 2, which
    // spans x from 0 to 2.
    OriginColumn = saturate((cx / 2 - BoundsMin.x) / cx);
    OriginRow = saturate((cz / 2 - BoundsMin.z) / cz);

    const uint32_t count = static_cast<uint32_t>(Width) * static_cast<uint32_t>(Depth);
    Cells.Resize(count);
    HeightOffsets.Resize(count);
    const D3DXVECTOR3 down(0, -1, 0);
    uint32_t index = 0;
    for (int r = 0; r < Depth; ++r) {
        for (int c = 0; c < Width; ++c, ++index) {
            BoardCell& cell = Cells.Data[index];
            // The probe starts over the cell centre, one unit above the highest vertex, so it can
            // meet any surface below. Rows step down from the largest z.
            const D3DXVECTOR3 o(BoundsMin.x + (c + 0.5f) * cx, BoundsMax.y + 1.0f,
                                BoundsMax.z - (r + 0.5f) * cz);
            // Either diagonal passes through the centre, so probes a quarter cell to the left and
            // right land in the two different triangles of the cell.
            const D3DXVECTOR3 a = o - D3DXVECTOR3(cx / 4, 0, 0), b = o + D3DXVECTOR3(cx / 4, 0, 0);
            cell.FaceA = RayPickFace(&a, &down, nullptr);
            cell.FaceB = RayPickFace(&b, &down, nullptr);
            for (int k = 0; k < 4; ++k)
                cell.Corner[k] = -1;
            for (int32_t face : {cell.FaceA, cell.FaceB}) {
                if (face == -1) continue;
                for (int k = 0; k < 3; ++k) {
                    const uint32_t id = Faces.Data[face * 3 + k];
                    const D3DXVECTOR3& v = Positions.Data[id];
                    // Sorts a vertex by its side of the centre: +x adds 1 and -z adds 2, so a
                    // vertex at +x, -z goes to slot 3. The ends of the diagonal are met in both
                    // faces; if the faces use separate vertices there, the one from face B stays.
                    const int slot = v.x < o.x ? (v.z > o.z ? 0 : 2) : (v.z > o.z ? 1 : 3);
                    cell.Corner[slot] = static_cast<int32_t>(id);
                }
            }
            // A third probe towards +z tells the diagonals apart. If the diagonal runs from corner
            // 2 to 1, this point shares a triangle with the left probe, face A; if it runs from 0
            // to 3, it lies in face B.
            const D3DXVECTOR3 s = o + D3DXVECTOR3(0, 0, cz / 4);
            cell.Split = RayPickFace(&s, &down, nullptr) == cell.FaceA ? 1 : 0;
            HeightOffsets.Data[index] = 0.0f;
        }
    }
    // Cells in index order, face A before face B: the first cell of a face.
    m_faceCell.assign(Faces.Count / 3, -1);
    // A face that spans several cells keeps the first, and a face no probe hit stays at -1, which
    // makes PickCells pass over it.
    for (uint32_t i = 0; i < count; ++i)
        for (int32_t face : {Cells.Data[i].FaceA, Cells.Data[i].FaceB})
            if (face != -1 && m_faceCell[face] == -1) m_faceCell[face] = static_cast<int32_t>(i);
    return hr;
}

// Checks only the index range, so a hole still returns its record; IsCell is the test that also
// rejects holes.
const BoardCell* CBoardMesh::GetCell(int cell) const {
    return cell >= 0 && static_cast<uint32_t>(cell) < Cells.Count ? Cells.At(cell) : nullptr;
}

bool CBoardMesh::IsCell(int cell) const {
    const BoardCell* c = GetCell(cell);
    return c && (c->FaceA != -1 || c->FaceB != -1);
}

// Rounds the offset from the -x, +z corner of the bounds down to a cell boundary, then divides by
// the cell size. With cells of 2, an offset of 3.5 is 350, cut to 200, which is 2.0 and column 1.
// Points off the board and points over holes both give -1.
int CBoardMesh::CellFromPoint(const D3DXVECTOR3* point) const {
    if (Cells.Count == 0) return -1;
    // Fixed point of 1/100 unit, whatever precision laid the grid: a point on
    // a boundary belongs to the larger column and the larger row.
    const float dx = point->x - BoundsMin.x, dz = BoundsMax.z - point->z;
    const int64_t sx = static_cast<int64_t>(CellSize.x * kCellPrecision);
    const int64_t sz = static_cast<int64_t>(CellSize.z * kCellPrecision);
    const float fx = dx * kCellPrecision, fz = dz * kCellPrecision;
    if (!(std::fabs(fx) < 1e15f) || !(std::fabs(fz) < 1e15f) || sx == 0 || sz == 0) return -1;
    // Division cuts towards zero, so negative offsets are moved down one cell first. An offset of
    // -0.5 with cells of 2 becomes -250 / 200 = -1, column -1, and is refused; without the shift
    // it would count as column 0.
    const float qx = static_cast<float>(
        static_cast<double>((static_cast<int64_t>(fx) - (dx < 0 ? sx : 0)) / sx * sx) * 0.01);
    const float qz = static_cast<float>(
        static_cast<double>((static_cast<int64_t>(fz) - (dz < 0 ? sz : 0)) / sz * sz) * 0.01);
    const float column = std::trunc(qx / CellSize.x), row = std::trunc(qz / CellSize.z);
    if (!(column >= 0 && column < Width && row >= 0 && row < Depth)) return -1;
    const int cell = CellIndex(static_cast<int>(column), static_cast<int>(row));
    return IsCell(cell) ? cell : -1;
}

// Takes the midpoint of the diagonal, the edge both triangles share, so the centre lies on the
// surface even when the four corners differ in height. Returns null and leaves the output alone
// for a hole or a missing diagonal corner.
D3DXVECTOR3* CBoardMesh::GetCellCenter(D3DXVECTOR3* out, int cell) const {
    if (!IsCell(cell)) return nullptr;
    const BoardCell& c = Cells.Data[cell];
    const int32_t a = c.Split ? c.Corner[2] : c.Corner[0];
    const int32_t b = c.Split ? c.Corner[1] : c.Corner[3];
    if (a == -1 || b == -1) return nullptr;
    *out = (Positions.Data[a] + Positions.Data[b]) * 0.5f;
    return out;
}

D3DXVECTOR3* CBoardMesh::GetCellCenterRaised(D3DXVECTOR3* out, int cell) const {
    if (!GetCellCenter(out, cell)) return nullptr;
    out->y += HeightOffsets.Data[cell];
    return out;
}

// Gives the mesh vertex itself; the height offset of the cell is not applied.
D3DXVECTOR3* CBoardMesh::GetCellCorner(D3DXVECTOR3* out, int cell, int corner) const {
    if (!IsCell(cell) || corner < 0 || corner > 3) return nullptr;
    const int32_t id = Cells.Data[cell].Corner[corner];
    if (id == -1) return nullptr;
    *out = Positions.Data[id];
    return out;
}

// Replaces the previous offset instead of adding to it, and ignores an index outside the grid.
void CBoardMesh::SetCellHeight(float offset, int cell) {
    if (cell >= 0 && static_cast<uint32_t>(cell) < HeightOffsets.Count) HeightOffsets.Data[cell] = offset;
}

// Lifts corners but does not lower them. With corners at 0, 0 and 1, a centre at 0.5 and an offset
// of 2, the level is 2.5 and the triangle becomes flat; an offset of -1 gives -0.5 and changes
// nothing. Since x and z stay put, the cell keeps its outline.
void CBoardMesh::RaisedTriangle(int face, int cell, D3DXVECTOR3 out[3]) const {
    for (int k = 0; k < 3; ++k)
        out[k] = Positions.Data[Faces.Data[face * 3 + k]];
    D3DXVECTOR3 raised;
    if (cell < 0 || static_cast<uint32_t>(cell) >= HeightOffsets.Count || HeightOffsets.Data[cell] == 0 ||
        !GetCellCenterRaised(&raised, cell))
        return;
    for (int k = 0; k < 3; ++k)
        if (out[k].y < raised.y) out[k].y = raised.y;
}

// Casts straight down from the point onto the raised triangles of its cell. If neither is hit, the
// raised centre is used, and failing that the point itself. Off the board the point is copied and
// -1 returned, so the output is filled in each case.
int CBoardMesh::GetSurfacePoint(D3DXVECTOR3* out, const D3DXVECTOR3* point) const {
    const int cell = CellFromPoint(point);
    if (cell == -1) {
        *out = *point;
        return -1;
    }
    const D3DXVECTOR3 down(0, -1, 0);
    for (int32_t face : {Cells.Data[cell].FaceA, Cells.Data[cell].FaceB}) {
        if (face == -1) continue;
        D3DXVECTOR3 t[3];
        RaisedTriangle(face, cell, t);
        float u = 0, v = 0, dist = 0;
        if (D3DXIntersectTri(&t[0], &t[1], &t[2], point, &down, &u, &v, &dist)) {
            *out = t[0] + (t[1] - t[0]) * u + (t[2] - t[0]) * v;
            return cell;
        }
    }
    if (!GetCellCenterRaised(out, cell)) *out = *point;
    return cell;
}

// Tests the mesh as loaded and snapped, without height offsets, and keeps the nearest hit.
// Distances are in multiples of the direction's length. The hit point is written only when a face
// is found.
int CBoardMesh::RayPickFace(const D3DXVECTOR3* origin, const D3DXVECTOR3* direction, D3DXVECTOR3* hit) {
    const uint32_t faces = Faces.Count / 3;
    if (faces == 0 || Positions.Count == 0) return -1;
    EnsureGrid();
    m_grid.FacesAlongRay(*origin, *direction, m_minY, m_maxY, &m_candidates);
    int best = -1;
    float bestDistance = 0, bestU = 0, bestV = 0;
    for (uint32_t face : m_candidates) {
        const uint32_t* f = Faces.Data + face * 3;
        float u, v, dist;
        if (!D3DXIntersectTri(&Positions.Data[f[0]], &Positions.Data[f[1]], &Positions.Data[f[2]], origin,
                              direction, &u, &v, &dist) ||
            dist != dist)
            continue;
        // The strict comparison keeps the earlier candidate when two faces are equally far, as on
        // a shared edge.
        if (best == -1 || dist < bestDistance) {
            best = static_cast<int>(face);
            bestDistance = dist, bestU = u, bestV = v;
        }
    }
    if (best != -1 && hit) {
        const uint32_t* f = Faces.Data + best * 3;
        const D3DXVECTOR3 &a = Positions.Data[f[0]], &b = Positions.Data[f[1]], &c = Positions.Data[f[2]];
        *hit = a + (b - a) * bestU + (c - a) * bestV;
    }
    return best;
}

void CBoardMesh::EnsureGrid() {
    const uint32_t faces = Faces.Count / 3;
    // Only the face count is compared, so code that moves vertices must clear the bins itself, as
    // SetGrid does.
    if (m_grid.FaceCount() == faces) return;
    m_grid.Build(Positions.Data, Faces.Data, faces);
    m_minY = FLT_MAX, m_maxY = -FLT_MAX;
    for (uint32_t i = 0; i < Positions.Count; ++i) {
        m_minY = std::min(m_minY, Positions.Data[i].y);
        m_maxY = std::max(m_maxY, Positions.Data[i].y);
    }
}

int CBoardMesh::FaceToCell(int face) const {
    if (face < 0 || static_cast<size_t>(face) >= m_faceCell.size()) return -1;
    return m_faceCell[face];
}

// Lists hits nearest first, one per face, so a cell appears twice when the ray meets both its
// triangles. The output is freed at the start and stays empty when the result is false.
bool CBoardMesh::PickCells(const D3DXVECTOR3* origin, const D3DXVECTOR3* direction,
                           DynArray<BoardPick>* out) {
    out->Free();
    const uint32_t faces = Faces.Count / 3;
    if (faces == 0 || Positions.Count == 0) return false;
    EnsureGrid();
    // Raised cells reach above the mesh.
    float maxY = m_maxY;
    for (uint32_t i = 0; i < HeightOffsets.Count; ++i) {
        D3DXVECTOR3 raised;
        if (HeightOffsets.Data[i] != 0 && GetCellCenterRaised(&raised, static_cast<int>(i)))
            maxY = std::max(maxY, raised.y);
    }
    m_grid.FacesAlongRay(*origin, *direction, m_minY, maxY, &m_candidates);
    std::vector<BoardPick> hits;
    for (uint32_t face : m_candidates) {
        const int cell = FaceToCell(static_cast<int>(face));
        if (cell == -1) continue;
        D3DXVECTOR3 t[3];
        // Each triangle is tested in its raised shape, so picking agrees with what DrawPanel
        // shows.
        RaisedTriangle(static_cast<int>(face), cell, t);
        float dist;
        if (D3DXIntersectTri(&t[0], &t[1], &t[2], origin, direction, nullptr, nullptr, &dist) && dist == dist)
            hits.push_back({cell, dist});
    }
    if (hits.empty()) return false;
    // Hits with a NaN distance were dropped above, as they would break the ordering. The stable
    // sort keeps candidate order for equal distances.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const BoardPick& a, const BoardPick& b) { return a.Distance < b.Distance; });
    out->Resize(static_cast<uint32_t>(hits.size()));
    std::memcpy(out->Data, hits.data(), hits.size() * sizeof(BoardPick));
    return true;
}

int CBoardMesh::CornerSlot(const BoardCell& cell, uint32_t vertex) const {
    for (int k = 0; k < 4; ++k)
        if (cell.Corner[k] == static_cast<int32_t>(vertex)) return k;
    return -1;
}

// Draws each triangle of the listed cells in one of four styles, by whether there is a texture and
// a usable centre cell. It changes the material, texture and vertex format of the device without
// restoring them, and the result is 0 in all cases.
int CBoardMesh::DrawPanel(const CBoardPanel* panel, float lift) {
    if (Faces.Count == 0 || Positions.Count == 0 || !panel || !D3DApp || !D3DApp->Device) return 0;
    IDirect3DDevice9* device = D3DApp->Device;
    static const float kCornerUV[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

    const bool textured = panel->Texture != nullptr;
    D3DXVECTOR3 center(0, 0, 0);
    // A centre cell that is a hole or lacks a diagonal corner counts as no centre, so the panel
    // falls back to the plain style.
    const bool centred = panel->CenterCell != -1 && GetCellCenter(&center, panel->CenterCell);
    const bool scrolling = centred && textured && panel->Rotate;
    if (scrolling) {
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        m._31 = 0;
        // With two-component coordinates the third matrix row acts as the translation, so this
        // shifts v by half a texture per second. As v grows with distance from the centre, the
        // pattern moves outwards.
        m._32 = static_cast<float>(-0.5 * panel->Time);
        device->SetTransform(D3DTS_TEXTURE0, &m);
        device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    }
    const D3DCOLOR color = panel->Color;
    // The pulse factor (cos + 2) / 3 runs from 1/3 to 1, so an alpha of 240 swings between 80 and
    // 240.
    DWORD alpha = color >> 24;
    // Without a texture or a centre the whole set pulses, period pi seconds.
    if (!textured && !centred) alpha = static_cast<DWORD>(alpha * (std::cos(2 * panel->Time) + 2) / 3);
    const D3DCOLOR pulsed = (alpha << 24) | (color & 0x00FFFFFF);

    D3DMATERIAL9 material{};
    material.Diffuse = material.Ambient = D3DCOLORVALUE{1, 1, 1, 1};
    device->SetMaterial(&material);
    D3D_SetTexture(0, panel->Texture);
    device->SetFVF(kPanelFVF);

    const float cellWidth = CellSize.x;
    for (uint32_t n = 0; n < panel->Cells.Count; ++n) {
        const int32_t index = panel->Cells.Data[n];
        // Skips indices that do not belong to this board, since the panel's list is filled
        // independently of the mesh.
        if (index < 0 || static_cast<uint32_t>(index) >= Cells.Count) continue;
        const BoardCell& cell = Cells.Data[index];
        // With no offset the level stays at -FLT_MAX, so the maximum taken below is simply the
        // height of the vertex.
        D3DXVECTOR3 raised(0, -FLT_MAX, 0);
        if (HeightOffsets.Data[index] == 0 || !GetCellCenterRaised(&raised, index)) raised.y = -FLT_MAX;
        for (int32_t face : {cell.FaceA, cell.FaceB}) {
            if (face == -1) continue;
            PanelVertex tri[3];
            for (int k = 0; k < 3; ++k) {
                const uint32_t id = Faces.Data[face * 3 + k];
                const D3DXVECTOR3& p = Positions.Data[id];
                PanelVertex& v = tri[k];
                v.x = p.x;
                v.y = std::max(p.y, raised.y) + lift;
                v.z = p.z;
                v.nx = 0, v.ny = 1, v.nz = 0;
                const float dx = p.x - center.x, dz = p.z - center.z;
                if (textured) {
                    v.color = color;
                    if (centred) {
                        // Polar mapping around the centre: the angle gives u from -1 to 1, with 0
                        // towards +z and 0.5 towards +x, and v reaches 1 at four cell widths.
                        v.u = std::atan2(dx, dz) / D3DX_PI;
                        v.v = std::sqrt(dx * dx + dz * dz) / (4 * cellWidth);
                    } else {
                        // A vertex that is none of the cell's corners has no
                        // place in the table.
                        const int slot = CornerSlot(cell, id);
                        v.u = slot < 0 ? 0.0f : kCornerUV[slot][0];
                        v.v = slot < 0 ? 0.0f : kCornerUV[slot][1];
                    }
                } else {
                    if (centred) {
                        // A ring wave running outwards from the centre cell.
                        const double d = std::sqrt(dx * dx + dz * dz) / (cellWidth / 2) - 4 * panel->Time;
                        // The factor (cos + 1.5) x 0.4 runs from 0.2 to 1, so an alpha of 200
                        // varies from 40 to 200 and cannot spill past its 8 bits.
                        const DWORD ring = static_cast<DWORD>((std::cos(d) + 1.5) * alpha * 0.4);
                        v.color = (ring << 24) | (color & 0x00FFFFFF);
                    } else {
                        v.color = pulsed;
                    }
                    v.u = v.v = 0;
                }
            }
            // This call leaves vertex stream 0 unset, so later code drawing from a vertex buffer
            // has to bind it again.
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(PanelVertex));
        }
    }
    // Without this, later draws on texture stage 0 would scroll too. The matrix stays set but has
    // no effect while the flag is disabled.
    if (scrolling) device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    return 0;
}
