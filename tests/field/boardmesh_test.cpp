// The board mesh over a 10 x 8 board of 5-unit cells from x = -25 to 25 and
// z = -20 to 20, read from .x text and built in code: the grid it lays, the
// point lookup at cell boundaries, raised cells, picking order, holes, the
// refused grids, and the panel vertices on the recording device.
#include "tests/engine/D3DFixture.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "field/BoardMesh.h"
#include "tests/fixtures/FieldMeshes.h"

namespace {

const D3DXVECTOR3 kStep(5.0f, 2.5f, 5.0f);

struct PanelVertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(PanelVertex) == 36);

// Checkerboard diagonals, so both split directions occur.
FieldGridSpec Board() {
    FieldGridSpec spec;
    spec.rising = [](int c, int r) { return (c + r) % 2 == 0; };
    return spec;
}

class BoardMeshTest : public D3DFixture {
  protected:
    // Loads the triangles through an .x text file, as the battle does.
    HRESULT LoadText(CBoardMesh* board, const FieldTriangles& t, const D3DXVECTOR3* step = &kStep) {
        const std::vector<std::uint8_t> text = FieldXText(t);
        folders->Put("mesh/map/board.x", text);
        return board->Load(Path("mesh/map/board.x").c_str(), step, 100);
    }
    HRESULT Build(CBoardMesh* board, const FieldTriangles& t, const D3DXVECTOR3* step = &kStep) {
        ID3DXMesh* mesh = nullptr;
        HRESULT hr = FieldMakeMesh(D3DApp->Device, t, &mesh);
        if (FAILED(hr)) return hr;
        hr = board->SetMesh(mesh, nullptr, 0);
        mesh->Release();
        return SUCCEEDED(hr) ? board->SetFaceData(step, 100) : hr;
    }
    static int Cell(const CBoardMesh& b, float x, float z) {
        const D3DXVECTOR3 p(x, 3.0f, z);
        return b.CellFromPoint(&p);
    }
    std::vector<PanelVertex> DrawnVertices() const {
        std::vector<PanelVertex> out;
        for (const Plat_NullDrawRecord& d : Null()->Draws()) {
            EXPECT_EQ(d.fvf, 0x152u);
            EXPECT_EQ(d.stride, 36u);
            EXPECT_EQ(d.primitiveCount, 1u);
            for (UINT i = 0; i < d.vertexCount; ++i) {
                PanelVertex v;
                std::memcpy(&v, d.vertices.data() + i * 36, 36);
                out.push_back(v);
            }
        }
        return out;
    }
};

TEST_F(BoardMeshTest, LaysTheGridFromTextAndFromCode) {
    CBoardMesh fromText, fromCode;
    ASSERT_EQ(LoadText(&fromText, FieldGrid(Board())), S_OK);
    ASSERT_EQ(Build(&fromCode, FieldGrid(Board())), S_OK);
    for (const CBoardMesh* b : {&fromText, &fromCode}) {
        EXPECT_EQ(b->Width, 10);
        EXPECT_EQ(b->Depth, 8);
        EXPECT_EQ(b->CellSize, D3DXVECTOR3(5, 0, 5));
        EXPECT_EQ(b->BoundsMin, D3DXVECTOR3(-25, 0, -20));
        EXPECT_EQ(b->BoundsMax, D3DXVECTOR3(25, 0, 20));
        EXPECT_EQ(b->OriginColumn, 5);
        EXPECT_EQ(b->OriginRow, 4);
        ASSERT_EQ(b->GetCellCount(), 80u);
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 10; ++column) {
                const int cell = b->CellIndex(column, row);
                const BoardCell* c = b->GetCell(cell);
                ASSERT_NE(c, nullptr);
                EXPECT_NE(c->FaceA, -1);
                EXPECT_NE(c->FaceB, -1);
                EXPECT_NE(c->FaceA, c->FaceB);
                // Rows run towards -z; the fixture counts its rows from -z.
                EXPECT_EQ(c->Split, (column + (7 - row)) % 2 == 0 ? 1 : 0) << cell;
                const float left = -25.0f + 5.0f * column, top = 20.0f - 5.0f * row;
                const D3DXVECTOR3 corners[4] = {
                    {left, 0, top}, {left + 5, 0, top}, {left, 0, top - 5}, {left + 5, 0, top - 5}};
                for (int k = 0; k < 4; ++k) {
                    D3DXVECTOR3 p;
                    ASSERT_NE(b->GetCellCorner(&p, cell, k), nullptr);
                    EXPECT_EQ(p, corners[k]) << cell << " corner " << k;
                }
                D3DXVECTOR3 centre;
                ASSERT_NE(b->GetCellCenter(&centre, cell), nullptr);
                EXPECT_EQ(centre, D3DXVECTOR3(left + 2.5f, 0, top - 2.5f));
                EXPECT_EQ(b->FaceToCell(c->FaceA), cell);
                EXPECT_EQ(b->FaceToCell(c->FaceB), cell);
            }
    }
    EXPECT_EQ(fromText.FaceToCell(-1), -1);
    EXPECT_EQ(fromText.FaceToCell(160), -1);
    D3DXVECTOR3 out;
    EXPECT_EQ(fromText.GetCellCenter(&out, 80), nullptr);
    EXPECT_EQ(fromText.GetCellCenter(&out, -1), nullptr);
    EXPECT_EQ(fromText.GetCellCorner(&out, 0, 4), nullptr);
}

TEST_F(BoardMeshTest, PointsOnBoundariesBelongToTheLargerColumnAndRow) {
    CBoardMesh b;
    ASSERT_EQ(Build(&b, FieldGrid(Board())), S_OK);
    const struct {
        float x, z;
        int cell;
    } cases[] = {
        {-25, 20, 0},       // the outer corner of cell 0
        {-22.5f, 17.5f, 0}, // its centre
        {-20, 17, 1},       // on the line between columns 0 and 1
        {-22, 15, 10},      // on the line between rows 0 and 1
        {-20, 15, 11},      // on both
        {0, 0, 45},         // world origin: origin column 5, row 4
        {24.99f, -19.99f, 79},
        {25, 0, -1},  // the far x edge is outside
        {0, -20, -1}, // so is the far z edge
        {-25.01f, 0, -1},
        {0, 20.01f, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cell(b, c.x, c.z), c.cell) << c.x << ", " << c.z;
}

TEST_F(BoardMeshTest, SnapsVerticesAndFindsTheSmallestSpacing) {
    // Vertices a little off the multiples of 5 snap onto them; halves go
    // away from zero.
    FieldTriangles t = FieldGrid(Board());
    t.positions[0].x += 2.49f; // -25 + 2.49 -> -25
    t.positions[1].z -= 2.5f;  // -20 - 2.5 -> -25 (away from zero)
    t.positions[12].x += 2.5f; // -20 + 2.5 = -17.5 -> -20 (the half goes away from zero)
    CBoardMesh b;
    ASSERT_EQ(Build(&b, t), S_OK);
    EXPECT_EQ(b.Positions.Data[0].x, -25.0f);
    EXPECT_EQ(b.Positions.Data[1].z, -25.0f);
    EXPECT_EQ(b.Positions.Data[12].x, -20.0f);
    EXPECT_EQ(b.CellSize.x, 5.0f);

    // Without snapping, one vertex at 2.5 halves the cell size.
    FieldTriangles single = FieldGrid(Board());
    single.positions[50].x = 2.5f;
    CBoardMesh fine;
    ASSERT_EQ(Build(&fine, single, nullptr), S_OK);
    EXPECT_EQ(fine.CellSize.x, 2.5f);
    EXPECT_EQ(fine.CellSize.z, 5.0f);
    EXPECT_EQ(fine.Width, 20);

    D3DXVECTOR3 grid;
    ASSERT_EQ(fine.GetGrid(&grid, 3.0f), S_OK);
    EXPECT_EQ(grid, D3DXVECTOR3(5, 0, 5)); // spacings of 2.5 are below the threshold
}

TEST_F(BoardMeshTest, RaisedCellsLiftSurfacePointsAndPicks) {
    CBoardMesh b;
    ASSERT_EQ(LoadText(&b, FieldGrid(Board())), S_OK);
    const int cell = b.CellIndex(3, 2);
    b.SetCellHeight(0.5f, cell);
    b.SetCellHeight(9.0f, 80); // ignored
    b.SetCellHeight(9.0f, -1);

    D3DXVECTOR3 raised, out;
    ASSERT_NE(b.GetCellCenterRaised(&raised, cell), nullptr);
    EXPECT_EQ(raised, D3DXVECTOR3(-7.5f, 0.5f, 7.5f));
    for (const D3DXVECTOR3& p : {D3DXVECTOR3(-9, 4, 8), D3DXVECTOR3(-6, 4, 6), D3DXVECTOR3(-9.9f, 4, 5.1f)}) {
        EXPECT_EQ(b.GetSurfacePoint(&out, &p), cell);
        EXPECT_NEAR(out.x, p.x, 1e-5f);
        EXPECT_NEAR(out.z, p.z, 1e-5f);
        EXPECT_NEAR(out.y, 0.5f, 1e-5f);
    }
    // Next door stays flat.
    const D3DXVECTOR3 flat(-11, 4, 8);
    EXPECT_EQ(b.GetSurfacePoint(&out, &flat), cell - 1);
    EXPECT_NEAR(out.y, 0.0f, 1e-6f);
    // Below the surface the ray finds nothing: the raised centre answers.
    const D3DXVECTOR3 under(-9, -1, 8);
    EXPECT_EQ(b.GetSurfacePoint(&out, &under), cell);
    EXPECT_EQ(out, raised);
    // Off the board the point comes back as it is.
    const D3DXVECTOR3 off(40, 4, 0);
    EXPECT_EQ(b.GetSurfacePoint(&out, &off), -1);
    EXPECT_EQ(out, off);

    DynArray<BoardPick> picks;
    const D3DXVECTOR3 origin(-9, 10, 8), down(0, -1, 0);
    ASSERT_TRUE(b.PickCells(&origin, &down, &picks));
    ASSERT_EQ(picks.Count, 1u);
    EXPECT_EQ(picks.Data[0].Cell, cell);
    EXPECT_FLOAT_EQ(picks.Data[0].Distance, 9.5f);
}

TEST_F(BoardMeshTest, PicksCellsNearestFirst) {
    // A ridge along z at x = 0 (height 5): a shallow ray from -x passes over
    // the flat, crosses the ridge's near slope, its far slope from below and
    // the flat beyond it.
    FieldGridSpec spec = Board();
    spec.height = [](float x, float) { return x == 0 ? 5.0f : 0.0f; };
    CBoardMesh b;
    ASSERT_EQ(Build(&b, FieldGrid(spec)), S_OK);
    DynArray<BoardPick> picks;
    // y = 1.25 - 0.1 x: x = -3.4 on the near slope, 4.2 on the far one and
    // 12.5 on the flat (the centre of its cell, on the diagonal: both faces).
    const D3DXVECTOR3 origin(-20, 3.25f, 2.5f);
    const D3DXVECTOR3 dir(1, -0.1f, 0);
    ASSERT_TRUE(b.PickCells(&origin, &dir, &picks));
    std::vector<int> cells;
    for (uint32_t i = 0; i < picks.Count; ++i) {
        cells.push_back(picks.Data[i].Cell);
        if (i) {
            EXPECT_LE(picks.Data[i - 1].Distance, picks.Data[i].Distance);
        }
    }
    const int row = 3; // z = 2.5
    ASSERT_GE(cells.size(), 3u);
    ASSERT_LE(cells.size(), 4u);
    EXPECT_EQ(cells[0], b.CellIndex(4, row));
    EXPECT_EQ(cells[1], b.CellIndex(5, row));
    for (size_t i = 2; i < cells.size(); ++i)
        EXPECT_EQ(cells[i], b.CellIndex(7, row));

    // A ray that misses gives false and an empty list.
    const D3DXVECTOR3 up(0, 1, 0);
    EXPECT_FALSE(b.PickCells(&origin, &up, &picks));
    EXPECT_EQ(picks.Count, 0u);
}

// Every face tested, as the picking rule says: the reference for the binned
// search on random rays, raised cells included.
std::vector<BoardPick> PickEveryFace(CBoardMesh& b, const D3DXVECTOR3& o, const D3DXVECTOR3& d) {
    std::vector<BoardPick> hits;
    for (uint32_t f = 0; f < b.GetFaceCount(); ++f) {
        const int cell = b.FaceToCell(static_cast<int>(f));
        D3DXVECTOR3 t[3];
        for (int k = 0; k < 3; ++k)
            t[k] = b.Positions.Data[b.Faces.Data[f * 3 + k]];
        D3DXVECTOR3 raised;
        if (cell != -1 && b.HeightOffsets.Data[cell] != 0 && b.GetCellCenterRaised(&raised, cell))
            for (D3DXVECTOR3& v : t)
                v.y = std::max(v.y, raised.y);
        float dist;
        if (D3DXIntersectTri(&t[0], &t[1], &t[2], &o, &d, nullptr, nullptr, &dist) && cell != -1)
            hits.push_back({cell, dist});
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const BoardPick& a, const BoardPick& c) { return a.Distance < c.Distance; });
    return hits;
}

TEST_F(BoardMeshTest, BinnedPickingAnswersAsEveryFace) {
    FieldGridSpec spec = Board();
    spec.columns = 24, spec.rows = 20, spec.minX = -60, spec.minZ = -50;
    spec.height = [](float x, float z) { return std::fmod(std::fabs(x * 0.37f + z * 0.21f), 7.0f); };
    CBoardMesh b;
    ASSERT_EQ(Build(&b, FieldGrid(spec), nullptr), S_OK);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int i = 0; i < 40; ++i)
        b.SetCellHeight(std::fabs(u(random)) * 6, static_cast<int>(random() % b.GetCellCount()));
    DynArray<BoardPick> picks;
    for (int i = 0; i < 300; ++i) {
        const D3DXVECTOR3 origin(u(random) * 90, 20 + u(random) * 15, u(random) * 80);
        D3DXVECTOR3 dir(u(random), -std::fabs(u(random)) - (i % 3 == 0 ? 2.0f : 0.05f), u(random));
        if (i % 7 == 0) dir = D3DXVECTOR3(0, -1, 0);
        const std::vector<BoardPick> expected = PickEveryFace(b, origin, dir);
        ASSERT_EQ(b.PickCells(&origin, &dir, &picks), !expected.empty());
        ASSERT_EQ(picks.Count, expected.size()) << i;
        for (size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(picks.Data[k].Cell, expected[k].Cell) << i << " " << k;
            EXPECT_EQ(picks.Data[k].Distance, expected[k].Distance) << i << " " << k;
        }
    }
}

TEST_F(BoardMeshTest, CellsWithoutAHitAnswerNoCell) {
    FieldGridSpec spec = Board();
    spec.hole = [](int c, int r) { return c == 4 && r == 7; }; // row 0 in board order
    CBoardMesh b;
    ASSERT_EQ(LoadText(&b, FieldGrid(spec)), S_OK);
    const int hole = b.CellIndex(4, 0);
    const BoardCell* c = b.GetCell(hole);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->FaceA, -1);
    EXPECT_EQ(c->FaceB, -1);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(c->Corner[k], -1);
    D3DXVECTOR3 out;
    EXPECT_EQ(b.GetCellCenter(&out, hole), nullptr);
    EXPECT_EQ(b.GetCellCenterRaised(&out, hole), nullptr);
    EXPECT_EQ(b.GetCellCorner(&out, hole, 0), nullptr);
    EXPECT_EQ(Cell(b, -2.5f, 17.5f), -1);
    const D3DXVECTOR3 over(-2.5f, 4, 17.5f);
    EXPECT_EQ(b.GetSurfacePoint(&out, &over), -1);
    EXPECT_EQ(out, over);
    EXPECT_EQ(Cell(b, 2.5f, 17.5f), hole + 1);

    // Listed in a panel, the hole draws nothing.
    CBoardPanel panel;
    panel.Cells.PushBack(hole);
    panel.Cells.PushBack(hole + 1);
    panel.Cells.PushBack(500);
    Null()->ClearRecords();
    EXPECT_EQ(b.DrawPanel(&panel, 0.1f), 0);
    EXPECT_EQ(Null()->Draws().size(), 2u);
}

TEST_F(BoardMeshTest, MeshesOfMoreThan65535VerticesReadWhole) {
    FieldGridSpec spec;
    spec.columns = 300, spec.rows = 230, spec.cell = 1, spec.minX = 0, spec.minZ = 0;
    spec.height = [](float x, float) { return x * 0.01f; };
    const FieldTriangles t = FieldGrid(spec);
    ASSERT_GT(t.positions.size(), 65535u);
    CBoardMesh b;
    ASSERT_EQ(Build(&b, t, nullptr), S_OK);
    EXPECT_EQ(b.Width, 300);
    EXPECT_EQ(b.Depth, 230);
    // Cell 0 lies at the largest z: its corners are vertices past 65535.
    D3DXVECTOR3 corner;
    ASSERT_NE(b.GetCellCorner(&corner, 0, 1), nullptr);
    EXPECT_EQ(corner.x, 1.0f);
    EXPECT_EQ(corner.z, 230.0f);
    EXPECT_NEAR(corner.y, 0.01f, 1e-6f);
    EXPECT_EQ(b.GetCell(0)->Corner[0], 230 * 301);
    const D3DXVECTOR3 p(0.5f, 10, 229.5f);
    D3DXVECTOR3 out;
    EXPECT_EQ(b.GetSurfacePoint(&out, &p), 0);
    EXPECT_NEAR(out.y, 0.005f, 1e-5f);
}

TEST_F(BoardMeshTest, RefusesMeshesAndGridsItCannotUse) {
    CBoardMesh b;
    // Vertices 1/200 apart: a cell the point lookup cannot divide by.
    FieldGridSpec tiny;
    tiny.columns = 4, tiny.rows = 4, tiny.cell = 0.005f, tiny.minX = 0, tiny.minZ = 0;
    EXPECT_EQ(Build(&b, FieldGrid(tiny), nullptr), E_FAIL);
    EXPECT_TRUE(folders->Logged("BoardMap: CBoardMesh::SetFaceData: : invalid grid."));
    EXPECT_EQ(b.GetCellCount(), 0u);

    // 5000 columns of one unit.
    FieldGridSpec wide;
    wide.columns = 5000, wide.rows = 1, wide.cell = 1, wide.minX = 0, wide.minZ = 0;
    folders->ClearLog();
    EXPECT_EQ(Build(&b, FieldGrid(wide), nullptr), E_FAIL);
    EXPECT_TRUE(folders->Logged("BoardMap: CBoardMesh::SetFaceData: : invalid mapsize."));

    // A line of vertices along x has no depth.
    FieldTriangles line;
    line.positions = {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}};
    line.indices = {0, 1, 2};
    line.attributes = {0};
    folders->ClearLog();
    EXPECT_EQ(Build(&b, line, nullptr), E_FAIL);
    EXPECT_TRUE(folders->Logged("BoardMap: CBoardMesh::SetFaceData: : invalid grid."));

    CBoardMesh empty;
    folders->ClearLog();
    EXPECT_EQ(empty.SetFaceData(nullptr, 100), E_FAIL);
    EXPECT_TRUE(folders->Logged("BoardMap: CBoardMesh::SetFaceData: : there is no position-data."));
    D3DXVECTOR3 grid;
    EXPECT_EQ(empty.GetGrid(&grid, 0), E_FAIL);
    EXPECT_TRUE(folders->Logged("BoardMap: CBoardMesh::GetGrid: : there is no position-data."));
    EXPECT_EQ(empty.SetGrid(&kStep, 100), E_FAIL);
    EXPECT_TRUE(folders->Logged("BoardMap: CBoardMesh::SetGrid: : there is no position-data."));
    EXPECT_EQ(empty.SetMesh(nullptr, nullptr, 0), E_FAIL);
    EXPECT_TRUE(folders->Logged("BoardMap: CBoardMesh::SetMesh: : invalid mesh-data."));
    const D3DXVECTOR3 anywhere(0, 0, 0), down(0, -1, 0);
    EXPECT_EQ(empty.CellFromPoint(&anywhere), -1);
    EXPECT_EQ(empty.RayPickFace(&anywhere, &down, nullptr), -1);
    CBoardPanel panel;
    panel.Cells.PushBack(0);
    Null()->ClearRecords();
    EXPECT_EQ(empty.DrawPanel(&panel, 0), 0);
    EXPECT_TRUE(Null()->Draws().empty());

    folders->ClearLog();
    const std::string missing = Path("mesh/map/none.x");
    EXPECT_EQ(b.Load(missing.c_str(), &kStep, 100), E_FAIL);
    EXPECT_TRUE(folders->Logged("BoardMap: CBoardMesh::Load: : loading error. " + missing));

    // A file that is no .x: the loader's code is named.
    folders->Put("mesh/map/bad.x", "xof 0303txt 0032\nMesh {");
    folders->ClearLog();
    EXPECT_TRUE(FAILED(b.Load(Path("mesh/map/bad.x").c_str(), &kStep, 100)));
    int named = 0;
    for (const std::string& line : folders->Lines())
        if (line.rfind("BoardMap: CBoardMesh::Load: : ", 0) == 0) ++named;
    EXPECT_EQ(named, 1);
    EXPECT_EQ(b.GetFaceCount(), 0u);
    EXPECT_EQ(b.GetCellCount(), 0u);
}

TEST_F(BoardMeshTest, CurrentBoardIsTheLastLiving) {
    EXPECT_EQ(CBoardMesh::GetCurrent(), nullptr);
    {
        CBoardMesh first;
        EXPECT_EQ(CBoardMesh::GetCurrent(), &first);
        {
            CBoardMesh second;
            EXPECT_EQ(CBoardMesh::GetCurrent(), &second);
        }
        EXPECT_EQ(CBoardMesh::GetCurrent(), nullptr);
    }
    EXPECT_EQ(CBoardMesh::GetCurrent(), nullptr);
}

TEST_F(BoardMeshTest, PanelsPulseRingAndScroll) {
    CBoardMesh b;
    ASSERT_EQ(Build(&b, FieldGrid(Board())), S_OK);
    const int cell = b.CellIndex(2, 1);
    b.SetCellHeight(1.0f, cell);
    CBoardPanel panel;
    panel.Color = 0xC0204060;
    panel.Cells.PushBack(cell);

    // No texture, no centre: alpha pulses with period pi; raised, lifted.
    const double times[] = {0.0, M_PI / 2, M_PI};
    const DWORD alphas[] = {0xC0, 0x40, 0xC0};
    for (int i = 0; i < 3; ++i) {
        panel.Time = times[i];
        Null()->ClearRecords();
        b.DrawPanel(&panel, 0.25f);
        const std::vector<PanelVertex> v = DrawnVertices();
        ASSERT_EQ(v.size(), 6u);
        for (const PanelVertex& p : v) {
            EXPECT_EQ(p.color, (alphas[i] << 24) | 0x204060u) << i;
            EXPECT_FLOAT_EQ(p.y, 1.25f);
            EXPECT_EQ(p.ny, 1.0f);
            EXPECT_EQ(p.u, 0.0f);
        }
    }
    const Plat_NullDrawRecord& last = Null()->Draws().back();
    EXPECT_EQ(last.state.material.Diffuse.a, 1.0f);
    EXPECT_EQ(last.state.material.Ambient.r, 1.0f);
    EXPECT_EQ(last.state.material.Power, 0.0f);
    EXPECT_EQ(last.state.textures[0], nullptr);

    // A centre cell: a ring wave outwards, alpha (cos d + 1.5) x 0.4 of the
    // colour's, d the distance in half cells less 4 x time.
    panel.CenterCell = b.CellIndex(2, 2);
    panel.Time = 0.25;
    Null()->ClearRecords();
    b.DrawPanel(&panel, 0);
    D3DXVECTOR3 c;
    ASSERT_NE(b.GetCellCenter(&c, panel.CenterCell), nullptr);
    for (const PanelVertex& p : DrawnVertices()) {
        const float dx = p.x - c.x, dz = p.z - c.z;
        const double d = std::sqrt(dx * dx + dz * dz) / 2.5f - 4 * 0.25;
        EXPECT_EQ(p.color >> 24, static_cast<DWORD>((std::cos(d) + 1.5) * 0xC0 * 0.4));
        EXPECT_EQ(p.color & 0xFFFFFF, 0x204060u);
    }

    // Textured: corners take the corner table, a centred texture turns about
    // the centre and scrolls while rotating.
    PutPng("bmp/panel.png", 4, 4, 0xFFFFFFFF);
    ASSERT_EQ(panel.LoadTexture(Path("bmp/panel.png").c_str()), D3D_OK);
    panel.CenterCell = -1;
    Null()->ClearRecords();
    b.DrawPanel(&panel, 0);
    const BoardCell* bc = b.GetCell(cell);
    const float table[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const Plat_NullDrawRecord& d : Null()->Draws()) {
        EXPECT_NE(d.state.textures[0], nullptr);
        EXPECT_EQ(d.state.stageStates[0][D3DTSS_TEXTURETRANSFORMFLAGS], D3DTTFF_DISABLE);
    }
    for (const PanelVertex& p : DrawnVertices()) {
        EXPECT_EQ(p.color, 0xC0204060u);
        int slot = -1;
        for (int k = 0; k < 4; ++k) {
            D3DXVECTOR3 corner;
            b.GetCellCorner(&corner, cell, k);
            if (corner.x == p.x && corner.z == p.z) slot = k;
        }
        ASSERT_NE(slot, -1);
        EXPECT_EQ(p.u, table[slot][0]);
        EXPECT_EQ(p.v, table[slot][1]);
    }
    EXPECT_NE(bc->Corner[0], -1);

    panel.CenterCell = b.CellIndex(2, 2);
    panel.Rotate = 1;
    panel.Time = 2.0;
    Null()->ClearRecords();
    b.DrawPanel(&panel, 0);
    ASSERT_EQ(Null()->Draws().size(), 2u);
    for (const Plat_NullDrawRecord& d : Null()->Draws()) {
        EXPECT_EQ(d.state.stageStates[0][D3DTSS_TEXTURETRANSFORMFLAGS], D3DTTFF_COUNT2);
        EXPECT_FLOAT_EQ(d.state.textureTransforms[0].m[2][1], -1.0f);
        EXPECT_FLOAT_EQ(d.state.textureTransforms[0].m[2][0], 0.0f);
    }
    for (const PanelVertex& p : DrawnVertices()) {
        EXPECT_FLOAT_EQ(p.u, std::atan2(p.x - c.x, p.z - c.z) / D3DX_PI);
        EXPECT_FLOAT_EQ(p.v, std::sqrt((p.x - c.x) * (p.x - c.x) + (p.z - c.z) * (p.z - c.z)) / 20.0f);
    }
    DWORD flags = 0;
    D3DApp->Device->GetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, &flags);
    EXPECT_EQ(flags, static_cast<DWORD>(D3DTTFF_DISABLE));
}

} // namespace
