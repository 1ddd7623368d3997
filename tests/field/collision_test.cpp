// Collision against ground meshes: probes set on floors or left in the air,
// stacked floors, a ramp, steep faces that are floor and wall at once, faces
// of no area, materials the mesh does not list, and decals with their uv,
// fade and see-through faces on the recording device; a 200,000-face grid
// walked whole.
#include "tests/engine/D3DFixture.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "field/Collision.h"
#include "tests/fixtures/FieldMeshes.h"

namespace {

struct DecalVertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
static_assert(sizeof(DecalVertex) == 24);

FieldGridSpec Floor(float y, float minX = -10, float minZ = -10, int columns = 4, int rows = 4) {
    FieldGridSpec spec;
    spec.columns = columns, spec.rows = rows, spec.minX = minX, spec.minZ = minZ;
    spec.height = [y](float, float) { return y; };
    return spec;
}

class CollisionTest : public D3DFixture {
  protected:
    void TearDown() override {
        Collision_Release();
        D3DFixture::TearDown();
    }
    HRESULT Build(const FieldTriangles& t, const std::vector<float>& alphas = {1.0f}) {
        ID3DXMesh* mesh = nullptr;
        HRESULT hr = FieldMakeMesh(D3DApp->Device, t, &mesh);
        if (FAILED(hr)) return hr;
        const std::vector<D3DXMATERIAL> materials = FieldMaterials(alphas);
        hr = FieldCollision.SetCollisionFromMesh(mesh, materials.empty() ? nullptr : materials.data(),
                                                 static_cast<DWORD>(materials.size()));
        mesh->Release();
        return hr;
    }
    HRESULT LoadText(const FieldTriangles& t, const std::vector<float>& alphas = {1.0f}) {
        const std::vector<std::uint8_t> text = FieldXText(t, alphas);
        folders->Put("mesh/map/fieldsha.x", text);
        return Collision_Load(Path("mesh/map/fieldsha.x").c_str());
    }
    std::vector<std::vector<DecalVertex>> Triangles() const {
        std::vector<std::vector<DecalVertex>> out;
        for (const Plat_NullDrawRecord& d : Null()->Draws()) {
            EXPECT_EQ(d.fvf, 0x142u);
            EXPECT_EQ(d.stride, 24u);
            EXPECT_EQ(d.type, D3DPT_TRIANGLELIST);
            std::vector<DecalVertex> tri(3);
            std::memcpy(tri.data(), d.vertices.data(), 72);
            out.push_back(tri);
        }
        return out;
    }
};

TEST(CollisionLimits, FaceClassesUseSinglePrecisionCosines) {
    EXPECT_FLOAT_EQ(Collision_FloorLimit, -4.371139e-8f);
    EXPECT_FLOAT_EQ(Collision_WallLimit, 0.3420202f);
    EXPECT_FLOAT_EQ(Collision_CeilingLimit, -0.9396927f);
    EXPECT_FLOAT_EQ(Collision_DecalLimit, -0.08715577f);
    // A face standing straight up has n.y = 0: a floor, as rounding leaves
    // the floor limit just below 0.
    EXPECT_LT(Collision_FloorLimit, 0.0f);
    const CollisionProbe p(D3DXVECTOR3(1, 2, 3), 0.5f, 2.0f);
    EXPECT_EQ(p.Face, -1);
    EXPECT_EQ(p.Spare[0], -1);
    EXPECT_EQ(p.Spare[2], -1);
    EXPECT_EQ(p.Flags, 0u);
    EXPECT_EQ(p.Ground, D3DXVECTOR3(0, 0, 0));
}

TEST_F(CollisionTest, ProbesSnapToTheFloorOrStayInTheAir) {
    ASSERT_EQ(LoadText(FieldGrid(Floor(0))), S_OK);
    const struct {
        float y;      // target height over a floor at 0, probe height 2
        bool placed;  // a face is found
        float landed; // the probe's height after the move
        DWORD flags;
        bool centre; // moved to the ground face's centre
    } cases[] = {
        {0.9f, true, 0.0f, 0, false},  // within half the height: on the floor
        {1.0f, true, 0.0f, 0, false},  // exactly half
        {1.5f, true, 1.5f, 1, false},  // above: in the air over the floor
        {-0.5f, true, 0.0f, 0, false}, // a little below: up onto it
        // Less than one height but more than half of it below: the floor is
        // ground but out of the move's reach, so the probe goes to the
        // ground face's centre.
        {-1.9f, true, 0.0f, 0, true},
        {-2.5f, false, 0, 0, false}, // more than one height below: no floor
    };
    for (const auto& c : cases) {
        CollisionProbe probe(D3DXVECTOR3(7, 7, 7), 0.5f, 2.0f);
        probe.Flags = 0x6;
        const CollisionProbe before = probe;
        const D3DXVECTOR3 target(1.25f, c.y, -1.5f);
        const int face = Collision_MoveProbe(&probe, &target);
        if (!c.placed) {
            EXPECT_EQ(face, -1) << c.y;
            EXPECT_EQ(std::memcmp(&probe, &before, sizeof probe), 0) << c.y;
            continue;
        }
        ASSERT_NE(face, -1) << c.y;
        EXPECT_EQ(probe.Face, face);
        EXPECT_TRUE(FieldCollision.IsFloor(static_cast<uint32_t>(face)));
        const D3DXVECTOR3 spot = c.centre ? FieldCollision.FaceCenters.Data[face] : target;
        EXPECT_EQ(probe.Position, D3DXVECTOR3(spot.x, c.landed, spot.z)) << c.y;
        EXPECT_EQ(probe.Ground, D3DXVECTOR3(spot.x, 0, spot.z)) << c.y;
        EXPECT_EQ(probe.Flags, c.flags) << c.y;
    }
    // Beside the mesh there is no floor.
    CollisionProbe probe(D3DXVECTOR3(0, 0, 0), 0.5f, 2.0f);
    const D3DXVECTOR3 outside(30, 0, 0);
    EXPECT_EQ(Collision_MoveProbe(&probe, &outside), -1);
    EXPECT_EQ(probe.Face, -1);

    // A probe that already stands moves on across faces.
    const D3DXVECTOR3 first(-8, 0.2f, -6.5f), second(8, 0.3f, 6.5f);
    ASSERT_NE(Collision_MoveProbe(&probe, &first), -1);
    const int from = probe.Face;
    ASSERT_NE(Collision_MoveProbe(&probe, &second), -1);
    EXPECT_NE(probe.Face, from);
    EXPECT_EQ(probe.Position, D3DXVECTOR3(8, 0, 6.5f));

    // Released, nothing is found.
    Collision_Release();
    EXPECT_EQ(Collision_MoveProbe(&probe, &second), -1);
    EXPECT_EQ(FieldCollision.GetFaceCount(), 0u);
}

TEST_F(CollisionTest, StackedFloorsTakeTheNearestWithinOneHeight) {
    // A floor at 0 and one at 4 over the same ground, not joined.
    ASSERT_EQ(Build(FieldJoin(FieldGrid(Floor(0)), FieldGrid(Floor(4)))), S_OK);
    const uint32_t lowerFaces = 32;
    auto move = [](float y, CollisionProbe* probe) {
        const D3DXVECTOR3 target(2.5f, y, 1.0f);
        return Collision_MoveProbe(probe, &target);
    };
    CollisionProbe probe(D3DXVECTOR3(0, 0, 0), 0.5f, 2.0f);
    ASSERT_NE(move(3.0f, &probe), -1);
    EXPECT_GE(static_cast<uint32_t>(probe.Face), lowerFaces);
    EXPECT_EQ(probe.Position.y, 4.0f);
    EXPECT_EQ(probe.Flags, 0u);

    ASSERT_NE(move(1.0f, &probe), -1);
    EXPECT_LT(static_cast<uint32_t>(probe.Face), lowerFaces);
    EXPECT_EQ(probe.Position.y, 0.0f);

    // Under the upper floor, too far below it to climb: the same material's
    // lower floor holds the probe, which stays in the air there.
    ASSERT_NE(move(2.5f, &probe), -1);
    EXPECT_LT(static_cast<uint32_t>(probe.Face), lowerFaces);
    EXPECT_EQ(probe.Position, D3DXVECTOR3(2.5f, 2.5f, 1.0f));
    EXPECT_EQ(probe.Ground.y, 0.0f);
    EXPECT_EQ(probe.Flags, COLLISION_INAIR);
}

TEST_F(CollisionTest, FloorsOfAnotherMaterialAreNotSearchedFromAbove) {
    FieldGridSpec upper = Floor(4);
    upper.attribute = 1;
    ASSERT_EQ(Build(FieldJoin(FieldGrid(Floor(0)), FieldGrid(upper)), {1.0f, 1.0f}), S_OK);
    // Ground found on the upper floor, which lies too high for the move:
    // the probe goes to that face's centre and stands there.
    CollisionProbe probe(D3DXVECTOR3(0, 0, 0), 0.5f, 2.0f);
    const D3DXVECTOR3 target(2.5f, 2.5f, 1.0f);
    const int face = Collision_MoveProbe(&probe, &target);
    ASSERT_GE(face, 32);
    EXPECT_EQ(probe.Position, FieldCollision.FaceCenters.Data[face]);
    EXPECT_EQ(probe.Position.y, 4.0f);
    EXPECT_EQ(probe.Flags, 0u);
}

TEST_F(CollisionTest, ARampCarriesTheProbeUp) {
    // 30 degrees up along +x.
    const float slope = std::tan(D3DXToRadian(30.0f));
    FieldGridSpec spec = Floor(0, 0, -10, 8, 4);
    spec.height = [slope](float x, float) { return x * slope; };
    ASSERT_EQ(Build(FieldGrid(spec)), S_OK);
    for (uint32_t f = 0; f < FieldCollision.GetFaceCount(); ++f) {
        EXPECT_TRUE(FieldCollision.IsFloor(f));
        EXPECT_FALSE(FieldCollision.IsWall(f));
        EXPECT_NEAR(FieldCollision.FaceFrames.Data[f].Normal.y, std::cos(D3DXToRadian(30.0f)), 1e-5f);
    }
    CollisionProbe probe(D3DXVECTOR3(0, 0, 0), 0.5f, 2.0f);
    for (float x = 1; x < 39; x += 1.5f) {
        const D3DXVECTOR3 target(x, probe.Position.y + 0.6f, 1.0f);
        ASSERT_NE(Collision_MoveProbe(&probe, &target), -1) << x;
        EXPECT_NEAR(probe.Position.y, x * slope, 1e-4f) << x;
        EXPECT_EQ(probe.Flags, 0u) << x;
    }
}

TEST_F(CollisionTest, SteepFacesAreFloorAndWall) {
    // 80 degrees up along +x: floor (n.y > 0) and wall (n.y <= cos 70).
    const float slope = std::tan(D3DXToRadian(80.0f));
    FieldGridSpec spec = Floor(0, 0, -2, 2, 1);
    spec.cell = 2;
    spec.height = [slope](float x, float) { return x * slope; };
    FieldTriangles t = FieldGrid(spec);
    // And one upright face.
    const uint32_t base = static_cast<uint32_t>(t.positions.size());
    t.positions.insert(t.positions.end(), {{20, 0, 0}, {20, 5, 0}, {20, 0, 5}});
    t.indices.insert(t.indices.end(), {base, base + 1, base + 2});
    t.attributes.push_back(0);
    ASSERT_EQ(Build(t), S_OK);
    const uint32_t upright = FieldCollision.GetFaceCount() - 1;
    EXPECT_TRUE(FieldCollision.IsFloor(upright));
    EXPECT_TRUE(FieldCollision.IsWall(upright));
    EXPECT_TRUE(FieldCollision.IsFloor(0));
    EXPECT_TRUE(FieldCollision.IsWall(0));

    // Half a unit above the steep face: a wall does not pull the probe down.
    CollisionProbe probe(D3DXVECTOR3(0, 0, 0), 0.2f, 2.0f);
    const float ground = 1.0f * slope;
    const D3DXVECTOR3 above(1.0f, ground + 0.5f, -0.5f);
    ASSERT_NE(Collision_MoveProbe(&probe, &above), -1);
    EXPECT_EQ(probe.Flags, COLLISION_INAIR);
    EXPECT_FLOAT_EQ(probe.Position.y, ground + 0.5f);
    EXPECT_NEAR(probe.Ground.y, ground, 1e-3f);
    // At or below it, the probe stands on it.
    const D3DXVECTOR3 below(1.0f, ground - 0.5f, -0.5f);
    ASSERT_NE(Collision_MoveProbe(&probe, &below), -1);
    EXPECT_EQ(probe.Flags, 0u);
    EXPECT_NEAR(probe.Position.y, ground, 1e-3f);

    // The upright face has no point over anything: no ground there.
    CollisionProbe beside(D3DXVECTOR3(0, 0, 0), 0.2f, 2.0f);
    const D3DXVECTOR3 at(20, 1, 1);
    EXPECT_EQ(Collision_MoveProbe(&beside, &at), -1);
}

TEST_F(CollisionTest, FacesOfNoAreaAreSkipped) {
    FieldTriangles t = FieldGrid(Floor(0, -5, -5, 1, 1));
    // Three corners on a line, over the floor.
    const uint32_t base = static_cast<uint32_t>(t.positions.size());
    t.positions.insert(t.positions.end(), {{-5, 0.5f, 0}, {0, 0.5f, 0}, {5, 0.5f, 0}});
    t.indices.insert(t.indices.end(), {base, base + 1, base + 2});
    t.attributes.push_back(0);
    ASSERT_EQ(Build(t), S_OK);
    const uint32_t flat = 2;
    EXPECT_FALSE(FieldCollision.IsFloor(flat));
    EXPECT_FALSE(FieldCollision.IsWall(flat));
    EXPECT_FALSE(FieldCollision.IsDecalFace(flat));
    const D3DXPLANE& plane = FieldCollision.FacePlanes.Data[flat];
    EXPECT_FALSE(std::isnan(plane.a) || std::isnan(plane.b) || std::isnan(plane.c) || std::isnan(plane.d));
    CollisionProbe probe(D3DXVECTOR3(0, 0, 0), 0.5f, 2.0f);
    const D3DXVECTOR3 target(-2, 0.4f, -1);
    const int face = Collision_MoveProbe(&probe, &target);
    EXPECT_TRUE(face == 0 || face == 1);
    EXPECT_EQ(probe.Position.y, 0.0f);
}

TEST_F(CollisionTest, FacesWithoutAUsableMaterialTakeMaterialZero) {
    // Attribute 3 of two materials, and no materials at all.
    FieldTriangles t = FieldGrid(Floor(0, -5, -5, 2, 1));
    t.attributes[2] = t.attributes[3] = 3;
    ASSERT_EQ(Build(t, {1.0f, 1.0f}), S_OK);
    EXPECT_TRUE(folders->Logged("Collision: CreateFaceInfo: : 2 faces have no material of the 2; they take "
                                "material 0."));
    EXPECT_EQ(FieldCollision.FaceMaterials.Data[2], 0u);
    ASSERT_EQ(FieldCollision.FloorFaces.size(), 2u);
    EXPECT_EQ(FieldCollision.FloorFaces[0].Count, 4u);
    EXPECT_EQ(FieldCollision.AllFaces[1].Count, 0u);

    folders->ClearLog();
    ASSERT_EQ(Build(FieldGrid(Floor(0, -5, -5, 2, 1)), {}), S_OK);
    EXPECT_TRUE(folders->Lines().empty());
    ASSERT_EQ(FieldCollision.Materials.Count, 1u);
    EXPECT_EQ(FieldCollision.Materials.Data[0].MatD3D.Diffuse.a, 1.0f);
    EXPECT_EQ(FieldCollision.FloorFaces[0].Count, 4u);
    // Such a mesh still takes decals.
    CollisionProbe probe(D3DXVECTOR3(-2.5f, 0, -1), 1.0f, 2.0f);
    Null()->ClearRecords();
    EXPECT_NE(Collision_DrawDecal(&probe, 0, 0.1f, 0xFFFFFFFF, nullptr), -1);
    EXPECT_FALSE(Null()->Draws().empty());
}

TEST_F(CollisionTest, LoadFailuresAreLoggedAndLeaveNothing) {
    const std::string missing = Path("mesh/map/nosha.x");
    EXPECT_EQ(Collision_Load(missing.c_str()), E_FAIL);
    EXPECT_TRUE(folders->Logged("Collision: Collision_Load: : loading error. " + missing));
    ASSERT_EQ(LoadText(FieldGrid(Floor(0))), S_OK);
    EXPECT_EQ(FieldCollision.GetFaceCount(), 32u);
    folders->Put("mesh/map/bad.x", "xof 0303txt 0032\nMesh {");
    folders->ClearLog();
    EXPECT_TRUE(FAILED(Collision_Load(Path("mesh/map/bad.x").c_str())));
    int named = 0;
    for (const std::string& line : folders->Lines())
        if (line.rfind("Collision: Collision_Load: : ", 0) == 0) ++named;
    EXPECT_EQ(named, 1);
    EXPECT_EQ(FieldCollision.GetFaceCount(), 0u);
    EXPECT_EQ(FieldCollision.SetCollisionFromMesh(nullptr, nullptr, 0), E_FAIL);
    EXPECT_TRUE(folders->Logged("Collision: SetCollisionFromMesh: : invalid mesh-data."));
}

TEST_F(CollisionTest, DecalsProjectFromAboveAndFadeWithHeight) {
    ASSERT_EQ(Build(FieldGrid(Floor(0))), S_OK);
    CollisionProbe probe(D3DXVECTOR3(2.5f, 0, 2.5f), 2.0f, 2.0f);
    const D3DXVECTOR2 size(1, 1);
    const int face = Collision_DrawShadow(&probe, 0, 0.1f, 0x80FF8040, &size);
    ASSERT_NE(face, -1);
    EXPECT_EQ(probe.Face, face); // found and written back
    std::vector<std::vector<DecalVertex>> tris = Triangles();
    // The decal spans x and z from 0.5 to 4.5: the one cell from 0 to 5.
    ASSERT_EQ(tris.size(), 2u);
    for (const auto& tri : tris)
        for (const DecalVertex& v : tri) {
            EXPECT_FLOAT_EQ(v.u, (v.x - 2.5f) / 4 + 0.5f);
            EXPECT_FLOAT_EQ(v.v, (v.z - 2.5f) / 4 + 0.5f);
            EXPECT_FLOAT_EQ(v.y, 0.1f); // lifted along the normal
            EXPECT_EQ(v.color, 0x80FF8040u);
        }

    // Turned a quarter: the projection turns the other way round y.
    Null()->ClearRecords();
    Collision_DrawDecal(&probe, D3DX_PI / 2, 0, 0xFFFFFFFF, &size);
    for (const auto& tri : Triangles())
        for (const DecalVertex& v : tri) {
            D3DXMATRIX m, t, r;
            D3DXMatrixTranslation(&t, -2.5f, 0, -2.5f);
            D3DXMatrixRotationY(&r, -D3DX_PI / 2);
            D3DXMatrixMultiply(&m, &t, &r);
            D3DXVECTOR3 local, p(v.x, v.y, v.z);
            D3DXVec3TransformCoord(&local, &p, &m);
            EXPECT_FLOAT_EQ(v.u, local.x / 4 + 0.5f);
            EXPECT_FLOAT_EQ(v.v, local.z / 4 + 0.5f);
        }

    // Wider: more faces; outside the uv square nothing.
    const D3DXVECTOR2 wide(2, 1);
    Null()->ClearRecords();
    Collision_DrawDecal(&probe, 0, 0, 0xFFFFFFFF, &wide);
    tris = Triangles();
    EXPECT_EQ(tris.size(), 6u); // x from -1.5 to 6.5 over z from 0.5 to 4.5
    for (const auto& tri : tris) {
        float minU = 9, maxU = -9;
        for (const DecalVertex& v : tri) {
            minU = std::min(minU, v.u), maxU = std::max(maxU, v.u);
            EXPECT_FLOAT_EQ(v.u, (v.x - 2.5f) / 8 + 0.5f);
        }
        EXPECT_LE(minU, 1.0f);
        EXPECT_GE(maxU, 0.0f);
    }

    // Five units above: every channel times sqrt((20 - 5) / 20).
    probe.Position.y = 5;
    Null()->ClearRecords();
    Collision_DrawDecal(&probe, 0, 0, 0xC8643210, &size);
    const float f = std::sqrt(15.0f / 20.0f);
    const D3DCOLOR faded = (static_cast<DWORD>(0xC8 * f) << 24) | (static_cast<DWORD>(0x64 * f) << 16) |
                           (static_cast<DWORD>(0x32 * f) << 8) | static_cast<DWORD>(0x10 * f);
    tris = Triangles();
    ASSERT_EQ(tris.size(), 2u);
    EXPECT_EQ(tris[0][0].color, faded);
    // Twenty above, or below by more than half the height: nothing.
    for (float y : {20.0f, -1.1f}) {
        probe.Position.y = y;
        Null()->ClearRecords();
        EXPECT_EQ(Collision_DrawDecal(&probe, 0, 0, 0xFFFFFFFF, &size), face);
        EXPECT_TRUE(Null()->Draws().empty()) << y;
    }
    // Beside the mesh a probe without a face draws nothing.
    CollisionProbe away(D3DXVECTOR3(50, 0, 50), 1, 2);
    EXPECT_EQ(Collision_DrawShadow(&away, 0, 0, 0xFFFFFFFF, &size), -1);
    EXPECT_EQ(away.Face, -1);
}

TEST_F(CollisionTest, SeeThroughFacesPassTheDecalOn) {
    // Three strips along x, joined: opaque, see-through, opaque.
    FieldTriangles t = FieldGrid(Floor(0, -7.5f, -2.5f, 3, 1));
    t.attributes = {0, 0, 1, 1, 0, 0};
    ASSERT_EQ(Build(t, {1.0f, 0.0f}), S_OK);
    CollisionProbe probe(D3DXVECTOR3(0, 0, 0), 3.5f, 2.0f);
    const D3DXVECTOR2 size(1, 1);
    ASSERT_NE(Collision_DrawDecal(&probe, 0, 0, 0xFFFFFFFF, &size), -1);
    EXPECT_TRUE(probe.Face == 2 || probe.Face == 3);
    float minX = 99, maxX = -99;
    const std::vector<std::vector<DecalVertex>> tris = Triangles();
    EXPECT_EQ(tris.size(), 4u);
    for (const auto& tri : tris)
        for (const DecalVertex& v : tri) {
            EXPECT_TRUE(v.x <= -2.5f || v.x >= 2.5f) << v.x; // nothing on the middle strip
            minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        }
    EXPECT_EQ(minX, -7.5f);
    EXPECT_EQ(maxX, 7.5f);
}

TEST_F(CollisionTest, TwoHundredThousandFacesAreWalkedWithoutRecursion) {
    FieldGridSpec spec = Floor(0, 0, 0, 317, 316);
    spec.cell = 1;
    const FieldTriangles t = FieldGrid(spec);
    ASSERT_GE(t.indices.size() / 3, 200000u);
    ASSERT_GT(t.positions.size(), 65535u);
    // See-through, so the decal walk below draws nothing.
    ASSERT_EQ(Build(t, {0.0f}), S_OK);

    // A probe far wider than the field: the searches reach every face, one
    // after another along the adjacency.
    CollisionProbe probe(D3DXVECTOR3(0, 0, 0), 1000.0f, 2.0f);
    const D3DXVECTOR3 corner(0.5f, 0.5f, 0.5f), far(316.5f, 0.5f, 315.5f);
    ASSERT_NE(Collision_MoveProbe(&probe, &corner), -1);
    EXPECT_EQ(probe.Position, D3DXVECTOR3(0.5f, 0, 0.5f));
    ASSERT_NE(Collision_MoveProbe(&probe, &far), -1);
    EXPECT_EQ(probe.Position, D3DXVECTOR3(316.5f, 0, 315.5f));
    const uint32_t last = FieldCollision.GetFaceCount() - 1;
    EXPECT_TRUE(static_cast<uint32_t>(probe.Face) == last || static_cast<uint32_t>(probe.Face) == last - 1);

    Null()->ClearRecords();
    EXPECT_EQ(Collision_DrawDecal(&probe, 0, 0, 0xFFFFFFFF, nullptr), probe.Face);
    EXPECT_TRUE(Null()->Draws().empty());
    // Every face was visited.
    for (uint32_t i = 0; i < FieldCollision.Visited.Count - 1; ++i)
        ASSERT_EQ(FieldCollision.Visited.Data[i], 0xFF) << i;
}

} // namespace
