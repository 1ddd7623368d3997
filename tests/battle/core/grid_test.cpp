// The grid over a 10 x 8 board of 5-unit cells (board origin (5, 4), map
// origin (0, 1)), laid over board meshes built in code on the null device:
// conversions, margins, rounding, terrain columns, heights and steps, raising
// objects, and boards whose mesh does not fit.
#include "tests/engine/D3DFixture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "battle/core/BattleSeams.h"
#include "battle/core/Grid.h"
#include "field/BoardMesh.h"
#include "tests/fixtures/BattleFakes.h"
#include "tests/fixtures/BattleTables.h"
#include "tests/fixtures/BoardWriter.h"
#include "tests/fixtures/FieldMeshes.h"

namespace {

const D3DXVECTOR3 kStep(5.0f, 2.5f, 5.0f);

// The origin puts the board's middle at world (0, 0): ten columns of 5 units run from x = -25 to
// 25 and eight rows from z = 20 down to -20.
Fixture::BoardFile TenByEight() {
    Fixture::BoardFile f = Fixture::SmallBoard(10, 8);
    f.originColumn = 5;
    f.originRow = 4;
    return f;
}

class GridTest : public D3DFixture {
  protected:
    void SetUp() override {
        D3DFixture::SetUp();
        Fixture::ReloadBattleTables();
        BattleSeam_Reset();
    }
    void TearDown() override {
        BattleSeam_Reset();
        D3DFixture::TearDown();
    }
    // Builds a 10 x 8 mesh from the spec; the default spec is flat. The step given to SetFaceData
    // makes one height level 2.5 world units.
    std::unique_ptr<CBoardMesh> Mesh(FieldGridSpec spec = {}) {
        auto mesh = std::make_unique<CBoardMesh>();
        ID3DXMesh* d3dMesh = nullptr;
        EXPECT_EQ(FieldMakeMesh(D3DApp->Device, FieldGrid(spec), &d3dMesh), S_OK);
        EXPECT_EQ(mesh->SetMesh(d3dMesh, nullptr, 0), S_OK);
        // Gives up this function's own reference, so d3dMesh must not be used below this line.
        d3dMesh->Release();
        EXPECT_EQ(mesh->SetFaceData(&kStep, 100), S_OK);
        return mesh;
    }
    // Sends the board through its file image and the loader, so the tests read cells in the format
    // of a real board file.
    std::unique_ptr<CBoardData> Board(const Fixture::BoardFile& f = TenByEight()) {
        auto board = std::make_unique<CBoardData>();
        const std::vector<BYTE> image = Fixture::BoardImage(f);
        EXPECT_EQ(board->LoadImage(image.data(), image.size(), "test.bmd"), 1);
        return board;
    }

    // The grid keeps a pointer to the host, so the host is declared first and destroyed last.
    Fixture::FakeHost host;
    Battle::BTMAP_RECORD map = Fixture::MapRecord("board");
    GRIDSYS grid{&host, nullptr, nullptr};
};

TEST_F(GridTest, WithoutAFieldTheGridIsARingOfMarginCells) {
    EXPECT_EQ(grid.GetWidth(), 0);
    EXPECT_NE(grid.GetCell(-1, -1), nullptr);
    EXPECT_NE(grid.GetCell(0, 0), nullptr);
    // The array runs from -1 up to and including the width. With width 0 that leaves the columns
    // -1 and 0, and 1 is already outside.
    EXPECT_EQ(grid.GetCell(1, 0), nullptr);
    EXPECT_EQ(grid.GetCell(0, -2), nullptr);
    // A cell without a mesh has NaN as its level, while height queries turn that into 0 for the
    // caller.
    EXPECT_TRUE(std::isnan(grid.GetCell(0, 0)->base.level));
    EXPECT_EQ(grid.GetCell(0, 0)->base.point.x, 0);
    EXPECT_FLOAT_EQ(grid.GetLevelHeight(), 2.5f);
    EXPECT_FLOAT_EQ(grid.GroundHeightAt(D3DXVECTOR3(3, 7, 1), true), 0.0f);
}

TEST_F(GridTest, ConvertsBetweenBoardAndWorldAndRoundsHalvesUp) {
    auto board = Board();
    auto mesh = Mesh();
    ASSERT_TRUE(grid.SetMapInfo(&map, board.get(), mesh.get()));
    // World x is (column - 5 + 0.5) * 5, here -22.5, and world z is (4 - row - 0.5) * 5, here
    // 17.5. Rows therefore grow towards negative z, and the level plays no part.
    EXPECT_EQ(grid.GridToWorld({0, 0, 0}), D3DXVECTOR3(-22.5f, 0, 17.5f));
    EXPECT_EQ(grid.GridToWorld({9, 7, 3}), D3DXVECTOR3(22.5f, 0, -17.5f));
    // The way back drops the height: y = 4 does not show up as a level.
    const FloatTriple g = grid.WorldToGrid(D3DXVECTOR3(-22.5f, 4, 17.5f));
    EXPECT_FLOAT_EQ(g.x, 0);
    EXPECT_FLOAT_EQ(g.z, 0);
    EXPECT_FLOAT_EQ(g.level, 0);
    // Grid cell (x, z) is board mesh cell x + z W.
    D3DXVECTOR3 centre;
    ASSERT_TRUE(mesh->GetCellCenter(&centre, 3 + 2 * 10));
    EXPECT_EQ(grid.GridToWorld({3, 2, 0}), D3DXVECTOR3(centre.x, 0, centre.z));

    // Rounding is the floor of the value plus one half, also below zero: -0.5 gives 0, -1.5 gives
    // -1 and -0.51 gives -1. A cast to int would cut towards zero instead and mix up the cells
    // around the margin.
    struct {
        float x, z;
        int32_t cx, cz;
    } rounding[] = {{2.5f, 1, 3, 1}, {2.49f, 1, 2, 1}, {-0.5f, -1.5f, 0, -1}, {-0.51f, 0.5f, -1, 1}};
    for (const auto& r : rounding) {
        const GRIDPOINT p = GRIDPOINT::FromFloats(r.x, r.z, 7.0f);
        EXPECT_EQ(p.x, r.cx) << r.x;
        EXPECT_EQ(p.z, r.cz) << r.z;
        EXPECT_FLOAT_EQ(p.level, 7.0f);
    }
    // The result is in grid cells, with 4.5 rounded to 5 and 2.4 to 2. Mode 0 keeps the given
    // level 9, and mode 1 replaces it with 0, the ground of this flat board.
    const FloatTriple ground = grid.GridToWorldGround({4.5f, 2.4f, 9}, 0);
    EXPECT_FLOAT_EQ(ground.x, 5);
    EXPECT_FLOAT_EQ(ground.z, 2);
    EXPECT_FLOAT_EQ(ground.level, 9);
    EXPECT_FLOAT_EQ(grid.GridToWorldGround({4.5f, 2.4f, 9}, 1).level, 0);

    // Half of 10 x 8 is cell (5, 4). Its world position is that cell's centre, (2.5, -2.5), and
    // not the corner at (0, 0) where the four middle cells meet.
    const FloatTriple c = grid.BoardCenter();
    EXPECT_FLOAT_EQ(c.x, 5);
    EXPECT_FLOAT_EQ(c.z, 4);
    EXPECT_FLOAT_EQ(c.level, 0);
    EXPECT_EQ(grid.BoardCenterWorld(), D3DXVECTOR3(2.5f, 0, -2.5f));
}

TEST_F(GridTest, MarginCellsAreRealCellsWithoutTerrainAndCellsTakeTheirColumns) {
    auto board = Board();
    auto mesh = Mesh();
    grid.SetMapInfo(&map, board.get(), mesh.get());
    // Three corners of the ring one cell wide around the board. Their raw height is 0 even with a
    // mesh, as the mesh has no cell there.
    for (GRIDPOINT p : {GRIDPOINT{-1, -1, 0}, GRIDPOINT{10, 8, 0}, GRIDPOINT{-1, 8, 0}}) {
        GRIDCELL* cell = grid.GetCell(p);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->effective.terrainKind, 0);
        EXPECT_FLOAT_EQ(cell->effective.world.y, 0);
        EXPECT_FLOAT_EQ(cell->effective.raw[GRIDSAMPLE_CENTRE], 0);
    }
    EXPECT_EQ(grid.GetCell(11, 0), nullptr);
    EXPECT_EQ(grid.GetCell(0, 9), nullptr);
    // SmallBoard: kind x + 10 z, flags z.
    EXPECT_EQ(grid.GetCell(3, 2)->effective.terrainKind, 23);
    EXPECT_EQ(grid.GetCell(3, 2)->effective.terrainFlags, 2);
    EXPECT_EQ(grid.GetCell(9, 7)->base.terrainKind, 79);
    EXPECT_EQ(grid.GetCell(9, 7)->base.point.level, 0);
}

TEST_F(GridTest, ColumnTablesOfOneRecord) {
    Fixture::BoardFile kindOnly = TenByEight();
    kindOnly.columns = {{1, 1}};
    kindOnly.bytesPerCell = 1;
    kindOnly.cells.clear();
    // Values of 200 and more do not fit a signed byte: read with a sign, the 201 of cell (1, 0)
    // would come out as -55.
    for (int i = 0; i < 80; ++i)
        kindOnly.cells.push_back(static_cast<BYTE>(200 + (i % 50)));
    auto board = Board(kindOnly);
    grid.SetMapInfo(&map, board.get(), nullptr);
    EXPECT_EQ(grid.GetCell(1, 0)->base.terrainKind, 201); // unsigned
    // A table without a column for the flags leaves them at 0.
    EXPECT_EQ(grid.GetCell(1, 0)->base.terrainFlags, 0);

    Fixture::BoardFile unknown = kindOnly;
    unknown.columns = {{9, 1}};
    auto bad = Board(unknown);
    folders->ClearLog();
    grid.SetMapInfo(&map, bad.get(), nullptr);
    // The warning names the column and its type, 0 and 9. It appears once for the board and not
    // once for each of the 80 cells.
    EXPECT_EQ(folders->Lines(), std::vector<std::string>{
                                    "bSystem::GRIDSYS::SetMapInfo Warning: Unknown Board data format (0:9)"});
    // Kinds such as 201 from the board loaded before must be gone, on the margin as well as
    // inside.
    for (int32_t z = -1; z <= 8; ++z)
        for (int32_t x = -1; x <= 10; ++x)
            EXPECT_EQ(grid.GetCell(x, z)->base.terrainKind, 0);

    Fixture::BoardFile badId = kindOnly;
    // Here the type is known but the id is not, which gives a different warning with column 0 and
    // id 3.
    badId.columns = {{1, 3}};
    auto third = Board(badId);
    folders->ClearLog();
    grid.SetMapInfo(&map, third.get(), nullptr);
    EXPECT_TRUE(folders->Logged("bSystem::GRIDSYS::SetMapInfo Warning: Unknown Board data id     (0:3)"));
}

TEST_F(GridTest, CellReaderConvertsEachTypeAndStopsAtTheCellsEnd) {
    std::vector<BYTE> cell;
    Fixture::PutBoardValue(cell, 2, -2); // int16
    Fixture::PutBoardString(cell, "12");
    // Each column is a type followed by an id. Id 1 goes to the kind and id 2 to the flags,
    // whatever their order in the cell.
    const BoardColumn columns[] = {{2, 1}, {7, 2}};
    int32_t kind = 0, flags = 0;
    DWORD bad = 99;
    EXPECT_TRUE(Grid_ReadCellValues(columns, 2, cell.data(), cell.size(), &kind, &flags, &bad));
    EXPECT_EQ(kind, -2);
    EXPECT_EQ(flags, 12);

    std::vector<BYTE> f;
    Fixture::PutBoardFloat(f, 3.7f);
    Fixture::PutBoardValue(f, 0, -5);
    // The float 3.7 is cut to 3 for the flags. The third column has the unknown id 3 and no bytes
    // left to read, yet the call succeeds, so the id is looked at before the size.
    const BoardColumn floatFirst[] = {{6, 2}, {0, 1}, {4, 3}, {4, 1}};
    EXPECT_TRUE(Grid_ReadCellValues(floatFirst, 4, f.data(), f.size(), &kind, &flags, &bad));
    EXPECT_EQ(flags, 3);
    EXPECT_EQ(kind, -5); // the unknown id ended the reading before the last column

    // A string without its NUL, and a value past the cell's bytes.
    const BYTE text[] = {'4', '2'};
    const BoardColumn string[] = {{7, 1}};
    kind = 0;
    // The string would run past the cell's two bytes, so reading fails and bad names column 0.
    EXPECT_FALSE(Grid_ReadCellValues(string, 1, text, sizeof text, &kind, &flags, &bad));
    EXPECT_EQ(bad, 0u);
    // The first column takes one of the two bytes and the second needs more than the one left.
    // Reading fails at column 1, and the kind read before it stays set.
    const BoardColumn two[] = {{1, 1}, {5, 2}};
    EXPECT_FALSE(Grid_ReadCellValues(two, 2, text, sizeof text, &kind, &flags, &bad));
    EXPECT_EQ(bad, 1u);
    EXPECT_EQ(kind, '4');
}

TEST_F(GridTest, AFlatBoardIsLevelAndEveryStepBetweenNeighboursIsSmooth) {
    auto board = Board();
    auto mesh = Mesh();
    grid.SetMapInfo(&map, board.get(), mesh.get());
    EXPECT_FLOAT_EQ(grid.GetLevelOffset(), 0);
    for (int32_t z = 0; z < 8; ++z)
        for (int32_t x = 0; x < 10; ++x) {
            const GRIDCELL* cell = grid.GetCell(x, z);
            // All the sample points of a cell are compared, not just its centre.
            for (float level : cell->effective.normalized)
                ASSERT_FLOAT_EQ(level, 0);
            // The loops also step from column 9 to 10 and from row 0 to -1, so entering the margin
            // of a flat board counts as smooth too.
            EXPECT_EQ(grid.ClassifyStep({x, z, 0}, {x + 1, z, 0}, NAN), 2);
            EXPECT_EQ(grid.ClassifyStep({x, z, 0}, {x, z - 1, 0}, NAN), 2);
            // Cells that meet only at a corner have their own answer, 1, whatever their heights,
            // and a step onto the same cell gives 0.
            EXPECT_EQ(grid.ClassifyStep({x, z, 0}, {x + 1, z + 1, 0}, NAN), 1);
            EXPECT_EQ(grid.ClassifyStep({x, z, 0}, {x, z, 0}, NAN), 0);
        }
    // Column 10 is the margin and has a cell, while column 11 has none.
    EXPECT_EQ(grid.ClassifyStep({10, 0, 0}, {11, 0, 0}, NAN), 3);  // into nothing
    EXPECT_EQ(grid.ClassifyStep({11, 0, 0}, {10, 0, 0}, NAN), 3);  // from nothing
    EXPECT_EQ(grid.ClassifyStep({11, 0, 0}, {12, 0, 0}, NAN), -1); // both off the grid
    float levels[2];
    // Cells two columns apart share no edge, so there are no edge levels to return and both come
    // back as NaN.
    EXPECT_EQ(grid.EdgeHeights({2, 2, 0}, {4, 2, 0}, NAN, levels), 1);
    EXPECT_TRUE(std::isnan(levels[0]) && std::isnan(levels[1]));
    EXPECT_FLOAT_EQ(grid.LevelAt({4.3f, 2.2f, 0}, true), 0);
}

// Heights rise along x: a slope, so every quarter plane is the same plane.
// The board mesh snaps heights to its 2.5-unit step: the slope keeps to it.
TEST_F(GridTest, HeightsFollowTheBoardMeshAndLevelsStartAtZero) {
    auto board = Board();
    FieldGridSpec slope;
    // Climbs 2.5 units, one level, per column, from 2.5 at x = -25 to 27.5 at x = 25.
    slope.height = [](float x, float) { return 0.5f * x + 15.0f; };
    auto mesh = Mesh(slope);
    grid.SetMapInfo(&map, board.get(), mesh.get());
    // The lowest corner (x = -25) is at 2.5 world units: level 1.
    EXPECT_FLOAT_EQ(grid.GetLevelOffset(), -1.0f);
    const GRIDCELL* cell = grid.GetCell(0, 0); // x from -25 to -20
    // Raw levels are heights divided by 2.5: the cell's -x side is at 2.5, level 1, its +x side at
    // 5, level 2, and its centre in between.
    EXPECT_FLOAT_EQ(cell->base.raw[GRIDSAMPLE_NXPZ], 1.0f);
    EXPECT_FLOAT_EQ(cell->base.raw[GRIDSAMPLE_PXMZ], 2.0f);
    EXPECT_FLOAT_EQ(cell->base.raw[GRIDSAMPLE_CENTRE], 1.5f);
    // Normalized levels add the offset of -1 to the raw ones, so the board's lowest corner is at
    // 0.
    EXPECT_FLOAT_EQ(cell->base.normalized[GRIDSAMPLE_NXNZ], 0.0f);
    EXPECT_FLOAT_EQ(cell->base.normalized[GRIDSAMPLE_PXPZ], 1.0f);
    // World heights come from the raw level, 1.5 * 2.5 = 3.75, and not from the normalized one.
    EXPECT_FLOAT_EQ(cell->base.world.y, 3.75f);
    EXPECT_FLOAT_EQ(cell->EdgeLevel(1, 0), 1.0f); // entering along +x: the -x edge
    EXPECT_FLOAT_EQ(cell->EdgeLevel(3, 1), 2.0f);
    // Facing -1 stands for no direction and gives the centre's level, but only for index 0. The
    // next two checks show NaN for index 1 and for a facing past 3.
    EXPECT_FLOAT_EQ(cell->EdgeLevel(-1, 0), 1.5f);
    EXPECT_TRUE(std::isnan(cell->EdgeLevel(-1, 1)));
    EXPECT_TRUE(std::isnan(cell->EdgeLevel(4, 0)));

    // On a single slope the interpolated height must equal the formula wherever the point lies: x
    // = -21.3 gives 4.35.
    for (D3DXVECTOR3 p : {D3DXVECTOR3(-21.3f, 0, 3.1f), D3DXVECTOR3(7.9f, 0, -12.2f),
                          D3DXVECTOR3(0.1f, 0, 0.1f), D3DXVECTOR3(-2.5f, 0, -2.4f)})
        EXPECT_NEAR(grid.GroundHeightAt(p, true), 0.5f * p.x + 15.0f, 1e-4f) << p.x << " " << p.z;
    // On the cell's exact position: the centre's height.
    EXPECT_FLOAT_EQ(grid.LevelAt({3, 5, 0}, true), 4.5f);
    // This result is in levels despite the name: the centre at x = -7.5 is 11.25 high, and 11.25 /
    // 2.5 = 4.5.
    EXPECT_FLOAT_EQ(grid.CellHeight({3, 5, 0}, false), 4.5f);
    EXPECT_TRUE(std::isnan(grid.LevelAt({NAN, 1, 0}, true)));
    // Off the grid: 0.
    EXPECT_FLOAT_EQ(grid.GroundHeightAt(D3DXVECTOR3(100, 0, 100), true), 0.0f);

    // Cell (2, 2) has its centre at x = -12.5, where the ground is 8.75 high, or level 3.5. Mode 1
    // takes that ground and ignores the given level.
    EXPECT_FLOAT_EQ(grid.GridToWorld3D({2, 2, 0}, 1).y, 8.75f);
    EXPECT_FLOAT_EQ(grid.GridToWorld3D({2, 2, 10}, 2).y, 25.0f); // above the ground
    EXPECT_FLOAT_EQ(grid.GridToWorld3D({2, 2, 1}, 3).y, 8.75f);  // below it
    // Mode 0 uses the given level alone, 1 * 2.5, even though that lies below the ground.
    EXPECT_FLOAT_EQ(grid.GridToWorld3D({2, 2, 1}, 0).y, 2.5f);
    FloatTriple snapped;
    grid.SnapToGround(&snapped, {2, 2, 0}, 1);
    EXPECT_FLOAT_EQ(snapped.level, 3.5f);
    // With mode 1 the point's own height of 100 is dropped for the ground's level.
    EXPECT_FLOAT_EQ(grid.WorldToGrid3D(D3DXVECTOR3(-12.5f, 100, 7.5f), 1).level, 3.5f);
    EXPECT_FLOAT_EQ(grid.CellGroundHeight({2, 2, 0}, 0), 8.75f);
    EXPECT_FLOAT_EQ(grid.CellToWorldAtLevel({2, 2, 9}, 0).y, 22.5f);
    EXPECT_EQ(grid.CellCenterFlat({2, 2, 0}), D3DXVECTOR3(-12.5f, 0, 7.5f));
    EXPECT_FLOAT_EQ(grid.CellToWorld({40, 2, 2}, 0).y, 5.0f); // off the grid: the level's height
}

TEST_F(GridTest, EachQuarterOfACellHasItsOwnPlane) {
    // Cell (2, 1) spans x -15 to -10 and z 10 to 15; its corners stand at
    // 7.5 (-x, +z), 2.5 (+x, +z), 5 (-x, -z) and 0 (+x, -z), its centre at 3.75.
    auto board = Board();
    FieldGridSpec corners;
    // The centre is the mean of the four corners, (7.5 + 2.5 + 5 + 0) / 4 = 3.75. Each quarter is
    // the triangle between the centre and one edge.
    corners.height = [](float x, float z) { return (x <= -15 ? 5.0f : 0.0f) + (z >= 15 ? 2.5f : 0.0f); };
    auto mesh = Mesh(corners);
    grid.SetMapInfo(&map, board.get(), mesh.get());
    ASSERT_FLOAT_EQ(grid.GetCell(2, 1)->base.world.y, 3.75f);
    // Each point lies 60 percent of the way from the centre to its edge. For the first, the edge's
    // middle is (5 + 0) / 2 = 2.5, so the height is 3.75 - 0.6 * 1.25 = 3. For the second it is
    // 3.75 + 0.6 * (6.25 - 3.75) = 5.25.
    struct {
        float x, z, height;
    } points[] = {
        {-12.5f, 11.0f, 3.0f},  // grid +z: towards the world -z edge
        {-14.0f, 12.5f, 5.25f}, // grid -x
        {-12.5f, 14.0f, 4.5f},  // grid -z: the world +z edge
        {-11.0f, 12.5f, 2.25f}, // grid +x
    };
    for (const auto& p : points)
        EXPECT_NEAR(grid.GroundHeightAt(D3DXVECTOR3(p.x, 0, p.z), false), p.height, 1e-5f)
            << p.x << " " << p.z;
}

TEST_F(GridTest, StepsUpAndDownAgainstTheConfiguredThreshold) {
    auto board = Board();
    FieldGridSpec ramp; // columns 4 (x -5 to 0) climbs 2 levels, flat on either side
    // Column 3 is at level 0 and column 5 at level 2. Column 4 joins them, so neighbouring edges
    // meet and no step is left between the cells.
    ramp.height = [](float x, float) { return x >= 0 ? 5.0f : 0.0f; };
    auto mesh = Mesh(ramp);
    grid.SetMapInfo(&map, board.get(), mesh.get());
    EXPECT_EQ(grid.ClassifyStep({3, 1, 0}, {4, 1, 0}, NAN), 2);
    EXPECT_EQ(grid.ClassifyStep({4, 1, 0}, {5, 1, 0}, NAN), 2);
    // The last argument is the level the step starts from, and NaN takes the edge of the cell
    // being left. Starting at 0 against an edge at level 2 is a step up, which gives 5.
    EXPECT_EQ(grid.ClassifyStep({4, 1, 0}, {5, 1, 0}, 0.0f), 5);
    // Going down, a start at 3 stands one level above the edge at 2 and gives 4, while a start at
    // 2 matches the edge and is smooth.
    EXPECT_EQ(grid.ClassifyStep({5, 1, 0}, {4, 1, 0}, 3.0f), 4);
    EXPECT_EQ(grid.ClassifyStep({5, 1, 0}, {4, 1, 0}, 2.0f), 2);
    float levels[2];
    // The two levels belong to the two cells on their shared edge. At x = -5 the ramp has not
    // begun, so both are 0.
    EXPECT_EQ(grid.EdgeHeights({3, 1, 0}, {4, 1, 0}, NAN, levels), 2);
    EXPECT_FLOAT_EQ(levels[0], 0.0f);
    EXPECT_FLOAT_EQ(levels[1], 0.0f);
    grid.EdgeHeights({4, 1, 0}, {5, 1, 0}, NAN, levels);
    EXPECT_FLOAT_EQ(levels[0], 2.0f);

    // BtConfig entry 2 times the level height: 0.4 x 2.5 = one level.
    ASSERT_TRUE(Fixture::WriteDataFile(folders->Prog(), "BtConfig.dat", Fixture::ConfigImage({0, 0, 0.4f})));
    Battle_Config(-1, 0);
    // With one level allowed, a start at 1.5 is 0.5 below the edge at 2 and passes. The start at
    // 0.5 is 1.5 below and counts as a step up.
    EXPECT_EQ(grid.ClassifyStep({4, 1, 0}, {5, 1, 0}, 1.5f), 2);
    EXPECT_EQ(grid.ClassifyStep({4, 1, 0}, {5, 1, 0}, 0.5f), 5);
    Battle_Config(-1, 0);
}

TEST_F(GridTest, ARaisingObjectFlattensItsCellAndLiftsTheMeshUntilItLeaves) {
    auto board = Board();
    FieldGridSpec slope;
    slope.height = [](float x, float) { return 0.5f * x; };
    auto mesh = Mesh(slope);
    grid.SetMapInfo(&map, board.get(), mesh.get());
    Fixture::FakeBreakable crate(0x1000 | 1500, Fixture::BreakableRecord(1500, 0, 6));
    crate.place.grid = &grid;
    crate.heightLevels = 1;
    crate.heightWorld = 2.5f;
    const GRIDCELL* cell = grid.GetCell(2, 3);
    // A copy, because the cell's effective data changes in place when the crate arrives. The
    // centre starts at x = -12.5, height -6.25, level -2.5.
    const GridCellData before = cell->effective;
    const int meshCell = 2 + 3 * 10;
    host.spreadDirty = 0;

    crate.SetPosition({2, 3, before.level}, BTLSNAP_CELL, true);
    // A raising object goes into the cell's raising list and not among its units, and it leaves
    // the spread layout alone.
    ASSERT_EQ(cell->raising.size(), 1u);
    EXPECT_EQ(cell->units.size(), 0u);
    EXPECT_EQ(host.spreadDirty, 0);
    const float raised = before.raw[GRIDSAMPLE_CENTRE] + 1;
    for (int i = 0; i < 9; ++i) {
        // The whole cell takes the old centre level plus the crate's one level, -1.5, so the slope
        // between its edges is gone.
        EXPECT_FLOAT_EQ(cell->effective.raw[i], raised);
        EXPECT_FLOAT_EQ(cell->effective.normalized[i], before.normalized[GRIDSAMPLE_CENTRE] + 1);
    }
    EXPECT_FLOAT_EQ(cell->effective.point.level, raised);
    EXPECT_FLOAT_EQ(cell->effective.world.y, before.world.y + 2.5f);
    // The crate's record replaces the board's kind, which was 2 + 3 * 10 = 32. The board's flags,
    // 3 for row 3, stay and gain the two new bits.
    EXPECT_EQ(cell->effective.terrainKind, 6);
    EXPECT_EQ(cell->effective.terrainFlags, 3 | GRIDCELL_FLAG_RAISED | GRIDCELL_FLAG_BLOCKED);
    EXPECT_FLOAT_EQ(mesh->HeightOffsets.Data[meshCell], 2.5f);
    // A raised cell is flat with objects and keeps its slope without them.
    const D3DXVECTOR3 inside = grid.GridToWorld({2.3f, 3.2f, 0});
    // The point is at x = -11, where the bare slope is -5.5 high. With the crate it is -3.75, the
    // same as anywhere else in the cell.
    EXPECT_FLOAT_EQ(grid.GroundHeightAt(inside, true), before.world.y + 2.5f);
    EXPECT_NEAR(grid.GroundHeightAt(inside, false), 0.5f * inside.x, 1e-4f);
    // On the shared edge at x = -15 the neighbour is at level -3 and the crate's top at -1.5, too
    // high to be smooth.
    EXPECT_EQ(grid.ClassifyStep({1, 3, 0}, {2, 3, 0}, NAN), 5);

    // A passable object does not block its cell.
    Fixture::FakeBreakable mat(0x1000 | 1501, Fixture::BreakableRecord(1501, BREAKABLEINFO_PASSABLE, 2));
    mat.place.grid = &grid;
    mat.SetPosition({6, 1, 0}, BTLSNAP_CELL, true);
    EXPECT_EQ(grid.GetCell(6, 1)->effective.terrainFlags, 1 | GRIDCELL_FLAG_RAISED);

    crate.SetPosition({-1, -1, 0}, BTLSNAP_CELL, true);
    EXPECT_TRUE(cell->raising.empty());
    EXPECT_FLOAT_EQ(mesh->HeightOffsets.Data[meshCell], 0.0f);
    // The effective data must return to the base byte for byte, so nothing of the crate may remain
    // in a field the checks above leave out.
    EXPECT_EQ(std::memcmp(&cell->effective, &cell->base, sizeof(GridCellData)), 0);
    EXPECT_EQ(grid.GetCell(-1, -1)->raising.size(), 1u); // a margin cell takes it, the mesh stays
}

TEST_F(GridTest, ObjectsMoveBetweenUnitListsAndMarkTheSpreadLayout) {
    Fixture::FakeUnit a(1), b(2);
    // No map is set here, so the grid has only the four cells with x and z of -1 or 0.
    host.spreadDirty = 0;
    EXPECT_FALSE(grid.MoveObject(nullptr, {0, 0, 0}, {0, 0, 0}, true));
    // The first position is the new cell and the second the one being left. If both are equal and
    // the move is not forced, nothing is entered, which is why the first placing of an object
    // needs the flag.
    EXPECT_TRUE(grid.MoveObject(&a, {0, 0, 0}, {0, 0, 0}, false)); // same cell, not forced
    EXPECT_EQ(host.spreadDirty, 0);
    EXPECT_TRUE(grid.GetCell(0, 0)->units.empty());
    EXPECT_TRUE(grid.MoveObject(&a, {0, 0, 0}, {0, 0, 0}, true));
    // Leaving (-5, -5), which has no cell, is no obstacle to entering (0, 0).
    EXPECT_TRUE(grid.MoveObject(&b, {0, 0, 0}, {-5, -5, 0}, false));
    EXPECT_EQ(grid.GetCell(0, 0)->units, (std::vector<BTLOBJECT*>{&a, &b}));
    // One mark for each of the two moves that changed a list; the unforced one left no mark.
    EXPECT_EQ(host.spreadDirty, 2);
    // The cell it claims to leave does not hold it: it leaves every cell.
    grid.MoveObject(&a, {-1, 0, 0}, {-1, -1, 0}, false);
    EXPECT_EQ(grid.GetCell(0, 0)->units, (std::vector<BTLOBJECT*>{&b}));
    EXPECT_EQ(grid.GetCell(-1, 0)->units, (std::vector<BTLOBJECT*>{&a}));
    grid.MoveObject(&a, {7, 7, 0}, {-1, 0, 0}, false); // off the array
    EXPECT_TRUE(grid.GetCell(-1, 0)->units.empty());
}

TEST_F(GridTest, AMeshOfAnotherGridIsNotReadAndWarnsOnce) {
    Fixture::BoardFile nine = TenByEight();
    nine.width = 9;
    // Two bytes for each of the 9 x 8 cells, so that the data still fits the narrower board.
    nine.cells.resize(9 * 8 * 2);
    auto board = Board(nine);
    FieldGridSpec slope;
    // This slope lies well above 0 everywhere, so a height taken from the mesh by mistake would
    // show in the checks below.
    slope.height = [](float x, float) { return 0.2f * x + 10.0f; };
    auto mesh = Mesh(slope); // 10 x 8
    folders->ClearLog();
    grid.SetMapInfo(&map, board.get(), mesh.get());
    EXPECT_EQ(folders->Lines(),
              std::vector<std::string>{"bSystem::GRIDSYS::SetMapInfo Warning: Board mesh grid "
                                       "(10 x 8) does not match the board data (9 x 8)"});
    // The grid still knows which mesh it was given but offers none for use. Its cell number x + 9
    // z would point to the wrong cell of a mesh that is 10 wide.
    EXPECT_EQ(grid.GetUsableMesh(), nullptr);
    EXPECT_EQ(grid.GetBoardMesh(), mesh.get());
    EXPECT_TRUE(std::isnan(grid.GetCell(3, 3)->base.level));
    EXPECT_FLOAT_EQ(grid.GetCell(3, 3)->base.world.y, 0);
    EXPECT_FLOAT_EQ(grid.GroundHeightAt(grid.GridToWorld({3.2f, 3.1f, 0}), true), 0);

    Fixture::FakeBreakable crate(1, Fixture::BreakableRecord(1500));
    crate.place.grid = &grid;
    crate.SetPosition({2, 2, 0}, BTLSNAP_CELL, true);
    // Raising an object must not write to the unusable mesh, where the offset would lift some
    // other cell.
    for (uint32_t i = 0; i < mesh->HeightOffsets.Count; ++i)
        ASSERT_EQ(mesh->HeightOffsets.Data[i], 0.0f);
}

TEST_F(GridTest, AVerticalQuarterPlaneGivesTheCellCentreHeight) {
    // Cells of 10 units along x over a mesh of 5: cell (0, 0) centres on the
    // mesh's edge x = -25, so its -x quarter stands on the edge line.
    Fixture::BoardFile wide = TenByEight();
    // With 10-unit cells and the origin at column 3, the centre of cell (0, 0) is at (0 - 3 + 0.5)
    // * 10 = -25.
    wide.cellSize[0] = 10.0f;
    wide.originColumn = 3;
    auto board = Board(wide);
    FieldGridSpec slope;
    slope.height = [](float x, float z) { return 0.2f * x + 0.1f * z + 10.0f; };
    auto mesh = Mesh(slope);
    grid.SetMapInfo(&map, board.get(), mesh.get());
    const GRIDCELL* cell = grid.GetCell(0, 0);
    ASSERT_FLOAT_EQ(cell->base.world.x, -25.0f);
    // The point is further from the centre along x than along z, so it falls in the -x quarter.
    // That plane is vertical and has no single height at a point, hence the centre's level.
    const float level = grid.LevelAt({-0.3f, 0.1f, 0}, false);
    // Solving the vertical plane for its height would divide by zero and give an infinity or NaN.
    EXPECT_TRUE(std::isfinite(level));
    EXPECT_FLOAT_EQ(level, grid.HeightToLevel(cell->base.world.y));
}

} // namespace

TEST_F(GridTest, AGroundReadOncePerCellGivesEveryPointLevelAtsBits) {
    auto board = Board();
    FieldGridSpec rolling;
    rolling.height = [](float x, float z) { return 3 * std::sin(x * 0.3f) + 2 * std::cos(z * 0.2f) + 5; };
    auto mesh = Mesh(rolling);
    grid.SetMapInfo(&map, board.get(), mesh.get());
    Fixture::FakeBreakable crate(0x1000 | 1500, Fixture::BreakableRecord(1500, 0, 6));
    crate.place.grid = &grid;
    crate.heightLevels = 1;
    crate.heightWorld = 2.5f;
    crate.SetPosition({4, 2, grid.GetCell(4, 2)->effective.level}, BTLSNAP_CELL, true);
    // Every quarter of board cells, the raised cell, the margin ring and
    // beyond it, with and without objects; cell centres and halves included.
    for (bool withObjects : {true, false})
        for (float z = -2.5f; z <= 9.5f; z += 0.125f)
            for (float x = -2.5f; x <= 11.5f; x += 0.125f) {
                const FloatTriple g{x, z, 0};
                const GRIDPOINT ip = GRIDPOINT::FromFloats(g);
                // The ground holds what belongs to one cell and one choice of withObjects. LevelOn
                // then needs only the point, which saves LevelAt's work of finding the cell again
                // for each point.
                GRIDGROUND ground;
                // Beyond the ring GetCell returns null, as for x = -2.5, which rounds to column
                // -2. ReadGround has to accept that.
                grid.ReadGround(&ground, ip, grid.GetCell(ip), withObjects);
                const float once = grid.LevelOn(g, ip, ground), each = grid.LevelAt(g, withObjects);
                // Comparing bytes also holds two equal NaNs to be the same, which == would not,
                // and it tells 0 from -0.
                ASSERT_EQ(std::memcmp(&once, &each, sizeof once), 0) << x << " " << z << " " << withObjects;
            }
    crate.SetPosition({-1, -1, 0}, BTLSNAP_CELL, true);
}

TEST_F(GridTest, AGroundReadOnceKeepsLevelAtsBitsAtRandomPointsOfRandomBoards) {
    // Random vertex heights (steep, level and holed cells among them) and
    // random points, several per cell in a row as a trace reads them.
    std::mt19937 random(38);
    // The generator has a fixed seed, so a failing point comes up again in the next run.
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    struct Case {
        float scale; // vertex heights in 0 .. scale
        bool steps;  // whole-number heights: level quarters and flat cells
        bool holes;  // some cells without triangles
    };
    // The last case has a scale of 0, which makes the whole board level. Only the third case has
    // cells without triangles.
    const Case cases[] = {
        {12.0f, false, false}, {3.0f, true, false}, {40.0f, false, true}, {0.0f, false, false}};
    for (const Case& c : cases) {
        // Ten columns and eight rows of cells have 11 x 9 corner points.
        std::vector<float> heights(11 * 9);
        for (float& h : heights)
            h = c.steps ? std::floor(unit(random) * c.scale) : unit(random) * c.scale;
        FieldGridSpec spec;
        spec.height = [&heights](float x, float z) {
            // Turns a corner's position back into its index: x = -25 gives i = 0 and x = 25 gives
            // 10, so the corner (0, 0) has i = 5, j = 4 and index 49. Rounding keeps a small float
            // error from picking the neighbour.
            const int i = static_cast<int>(std::lround((x + 25) / 5)),
                      j = static_cast<int>(std::lround((z + 20) / 5));
            return heights[static_cast<size_t>(j * 11 + i)];
        };
        if (c.holes) spec.hole = [](int column, int row) { return (column * 3 + row) % 7 == 0; };
        spec.rising = [](int column, int row) { return (column + row) % 3 == 0; };
        auto board = Board();
        auto mesh = Mesh(spec);
        grid.SetMapInfo(&map, board.get(), mesh.get());
        for (int trial = 0; trial < 2000; ++trial) {
            // Columns run from -2 to 10 and rows from -2 to 8, so the trials include the margin
            // ring and, at -2, places without a cell.
            const GRIDPOINT ip{static_cast<int32_t>(unit(random) * 13) - 2,
                               static_cast<int32_t>(unit(random) * 11) - 2, 0};
            GRIDGROUND ground;
            grid.ReadGround(&ground, ip, grid.GetCell(ip), true);
            // Six points share one ReadGround, so a value that LevelOn spoiled for the next point
            // would show up here.
            for (int k = 0; k < 6; ++k) {
                const FloatTriple g{static_cast<float>(ip.x) + unit(random) - 0.5f,
                                    static_cast<float>(ip.z) + unit(random) - 0.5f, 0};
                const GRIDPOINT at = GRIDPOINT::FromFloats(g);
                // An offset close to a half can round into the neighbouring cell, and the ground
                // read above is good for its own cell only.
                if (at.x != ip.x || at.z != ip.z) continue;
                const float once = grid.LevelOn(g, ip, ground), each = grid.LevelAt(g, true);
                ASSERT_EQ(std::memcmp(&once, &each, sizeof once), 0)
                    << c.scale << ": " << g.x << " " << g.z << " " << once << " " << each;
            }
        }
    }
}
