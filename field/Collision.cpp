/*
 * Turns a field mesh into per-face tables and uses them to set probes on the ground and paint
 * decals on the faces around them. Loading copies indices and positions first, since the centres,
 * planes, classes and grid bins are derived from them. A move finds a floor under the target
 * through the grid, walks the adjacency from that face for the best one, and then rests the probe
 * on the hit or leaves it in the air. The walks share the visited bits, the stack and Best, so a
 * caller clears the bits and resets Best before a new search, and two walks cannot be interleaved.
 */
#include "field/Collision.h"

#include <algorithm>
#include <cstdarg>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/Math3D.h"
#include "engine/graphics/MeshUtil.h"
#include "field/FieldMesh.h"
#include "platform/d3d9/dxerr.h"

// In single precision this comes out a hair below zero, about -4.4e-8, so a face with n.y of
// exactly 0 still passes the floor test. VerticalHit is what turns such a face away.
const float Collision_FloorLimit = std::cos(D3DXToRadian(90.0f));
const float Collision_WallLimit = std::cos(D3DXToRadian(70.0f));
const float Collision_CeilingLimit = std::cos(D3DXToRadian(160.0f));
const float Collision_DecalLimit = std::cos(D3DXToRadian(95.0f));

CCollision FieldCollision;

namespace {

// Marks a face that no attribute range has claimed. It lies above every real material index, so
// the stray pass in CreateFaceInfo catches it together with ids that are too large.
constexpr DWORD kNoMaterial = 0xFFFFFFFFu;
constexpr DWORD kDecalFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1; // 0x142

// The member order is the one the FVF code prescribes: position, then diffuse colour, then one
// texture coordinate pair. Reordering members would make the device read the wrong bytes.
struct DecalVertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
// 12 bytes of position, 4 of colour and 8 of texture coordinates. The size is also the stride
// given to DrawPrimitiveUP, so padding would shift each vertex after the first.
static_assert(sizeof(DecalVertex) == 24);

void CollisionLog(const char* label, const std::string& message) {
    Log_Printf("Collision: %s: %s", label, message.c_str());
}

// The attribute lets the compiler check the arguments against the format text, which a plain
// variadic function would not get.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = Log_FormatV(format, args);
    va_end(args);
    return text;
}

HRESULT CollisionFail(const char* label, const char* message) {
    CollisionLog(label, message);
    return E_FAIL;
}

// Passes the original code on, so the caller of a load sees the Direct3D cause instead of a
// general E_FAIL.
HRESULT CollisionFail(const char* label, HRESULT hr) {
    CollisionLog(label, DXGetErrorString9A(hr));
    return hr;
}

// Enough for comparing distances, and it saves the square root in the searches.
float LengthSq(const D3DXVECTOR3& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

} // namespace

CollisionProbe::CollisionProbe(const D3DXVECTOR3& position, float radius, float height)
    : Position(position), Ground(0, 0, 0), Radius(radius), Height(height), Face(-1), Spare{-1, -1, -1},
      Flags(0) {}

// The probe copy a move works on, with the move's set-up.
struct CCollision::Move {
    // Searches and settling change this copy only. MoveProbe writes it back at the very end, which
    // is how a failed move leaves the caller's probe as it was.
    CollisionProbe probe;
    float radiusSq = 0;
    float halfHeight = 0;
    D3DXVECTOR3 target{0, 0, 0};
    D3DXVECTOR3 d{0, 0, 0};
    D3DXVECTOR3 direction{0, 0, 0};
    float lengthSq = 0;
    float length = 0;
    float reach = 0; // horizontal move + radius + 1
};

// Filled once by DrawDecal and then read for each face the walk visits.
struct CCollision::Decal {
    D3DXVECTOR3 position;
    float halfHeight;
    float radius;
    float reach;
    D3DCOLOR color;
    float lift;
    D3DXMATRIX projection;
    // Turn a distance from the probe into a share of the texture, before 0.5 is added to put the
    // probe at its middle.
    float uScale, vScale;
};

CCollision::CCollision() : Best(FLT_MAX) {}

CCollision::~CCollision() = default;

// Both load paths start here, so tables of an earlier mesh never mix with the new one's. Face
// numbers kept in probes refer to the mesh that was loaded when they were found.
void CCollision::Clear() {
    AttributeRanges.Free();
    Materials.Free();
    Faces.Free();
    Adjacency.Free();
    Positions.Free();
    VertexNormals.Free();
    Visited.Free();
    FaceCenters.Free();
    FaceRadii.Free();
    FaceFrames.Free();
    FacePlanes.Free();
    FloorFaces.clear();
    AllFaces.clear();
    FaceMaterials.Free();
    FaceClass.Free();
    Best = FLT_MAX;
    m_grid.Clear();
    m_stack.clear();
}

HRESULT CCollision::Load(const char* path) {
    static const char* const kLabel = "Collision_Load: ";
    Clear();
    bool missing = false;
    const HRESULT hr =
        FieldMesh_Load(path, &missing, [&](ID3DXMesh* mesh, const D3DXMATERIAL* materials, DWORD count) {
            return SetCollisionFromMesh(mesh, materials, count);
        });
    // A failure can strike after some arrays are filled, and the searches index several of them by
    // the same face number, so a half-built set must not stay behind.
    if (FAILED(hr)) Clear();
    if (missing)
        CollisionLog(kLabel, "loading error. " + std::string(path ? path : ""));
    else if (FAILED(hr))
        CollisionLog(kLabel, DXGetErrorString9A(hr));
    return hr;
}

// The order matters: adjacency is built from the copied faces, the visited bits are sized by the
// face count, the normals need the adjacency, and CreateFaceInfo needs faces, positions, ranges
// and materials. An error returns at once with the arrays filled so far still in place; Load
// clears them.
HRESULT CCollision::SetCollisionFromMesh(ID3DXMesh* mesh, const D3DXMATERIAL* materials,
                                         DWORD materialCount) {
    static const char* const kLabel = "SetCollisionFromMesh: ";
    Clear();
    if (!mesh) return CollisionFail(kLabel, "invalid mesh-data.");
    HRESULT hr = Mesh_GetAttributeTable(mesh, &AttributeRanges);
    if (FAILED(hr)) return CollisionFail(kLabel, hr);
    if (mesh->GetNumVertices() == 0 || mesh->GetNumFaces() == 0)
        return CollisionFail(kLabel, "invalid mesh-data.");
    FieldMesh_CopyMaterials(&Materials, materials, materialCount);
    hr = Mesh_GetFaces(mesh, &Faces);
    if (FAILED(hr)) return CollisionFail(kLabel, hr);
    if (!Mesh_BuildAdjacency(&Adjacency, &Faces)) return CollisionFail(kLabel, "CreateAdjacency error.");
    // One bit a face, rounded up to whole bytes: 10 faces give (10 + 7) / 8 = 2 bytes.
    Visited.Resize((GetFaceCount() + 7) / 8);
    hr = Mesh_GetPositions(mesh, D3DFVF_XYZ, &Positions);
    if (FAILED(hr)) return CollisionFail(kLabel, hr);
    // The face indices count the mesh's vertices, so a shorter position array would be read past
    // its end.
    if (Positions.Count != mesh->GetNumVertices()) return CollisionFail(kLabel, "invalid mesh-data.");
    ID3DXMesh* withNormals = nullptr;
    // D3DXComputeNormals writes into the mesh's own normal component, so it needs a vertex format
    // that has one. The clone leaves the caller's mesh alone.
    hr = Mesh_CloneFVF(&withNormals, mesh, mesh->GetFVF() | D3DFVF_NORMAL);
    if (FAILED(hr)) return CollisionFail(kLabel, hr);
    // With the adjacency given, vertices doubled along a seam get a common smoothed normal. Decals
    // lifted along these normals then do not split open at the seam.
    hr = D3DXComputeNormals(withNormals, Adjacency.Data);
    if (SUCCEEDED(hr)) hr = Mesh_GetPositions(withNormals, D3DFVF_NORMAL, &VertexNormals);
    // Released before the result is tested, so the clone is freed on success and on failure alike.
    withNormals->Release();
    if (FAILED(hr)) return CollisionFail(kLabel, hr);
    return CreateFaceInfo();
}

// Works in two passes over the faces. The first computes geometry and class and counts the faces
// of each material; the second fills the lists, which by then have their exact size.
HRESULT CCollision::CreateFaceInfo() {
    static const char* const kLabel = "CreateFaceInfo: ";
    const uint32_t faces = GetFaceCount();
    if (faces == 0 || Positions.Count == 0) return CollisionFail(kLabel, "error.");
    // A mesh without materials still needs one for its faces' lists and the
    // decals' alpha test.
    if (Materials.Count == 0) {
        D3DXMATERIAL plain{};
        plain.MatD3D.Diffuse = plain.MatD3D.Ambient = D3DCOLORVALUE{1, 1, 1, 1};
        Materials.PushBack(plain);
    }
    const DWORD materialCount = Materials.Count;

    // Faces that no range with a usable id covers take material 0.
    FaceMaterials.Resize(faces);
    // With no ranges at all, material 0 is the normal case and is not reported. With ranges, an
    // uncovered face keeps the marker and is counted as a stray below.
    const DWORD unset = AttributeRanges.Count ? kNoMaterial : 0;
    for (uint32_t i = 0; i < faces; ++i)
        FaceMaterials.Data[i] = unset;
    for (uint32_t r = 0; r < AttributeRanges.Count; ++r) {
        const D3DXATTRIBUTERANGE& range = AttributeRanges.Data[r];
        if (range.AttribId == kNoMaterial) continue;
        // The end is summed in 64 bits: a start of 10 with a count of 0xFFFFFFFF would wrap to 9
        // in 32 bits and skip the range, while here it runs to the last face. Where ranges
        // overlap, the later one wins.
        for (uint64_t f = range.FaceStart; f < uint64_t{range.FaceStart} + range.FaceCount && f < faces; ++f)
            FaceMaterials.Data[f] = range.AttribId;
    }
    uint32_t strays = 0;
    // From here on each face's material is a valid index, which the per-material lists and the
    // decals' alpha test rely on without checking. With 3 materials, an id of 5 becomes 0.
    for (uint32_t i = 0; i < faces; ++i)
        if (FaceMaterials.Data[i] >= materialCount) {
            FaceMaterials.Data[i] = 0;
            ++strays;
        }
    if (strays)
        CollisionLog(kLabel, Format("%u faces have no material of the %u; they take material 0.", strays,
                                    materialCount));

    FaceCenters.Resize(faces);
    FaceRadii.Resize(faces);
    FaceFrames.Resize(faces);
    FacePlanes.Resize(faces);
    FaceClass.Resize(faces);
    // These serve twice: as counts in the first pass, and after being zeroed as write positions in
    // the second.
    std::vector<uint32_t> floorCount(materialCount, 0), allCount(materialCount, 0);
    for (uint32_t i = 0; i < faces; ++i) {
        const D3DXVECTOR3* p[3] = {&Positions.Data[Faces.Data[i * 3]], &Positions.Data[Faces.Data[i * 3 + 1]],
                                   &Positions.Data[Faces.Data[i * 3 + 2]]};
        D3DXVECTOR3& c = FaceCenters.Data[i];
        c = (*p[0] + *p[1] + *p[2]) / 3.0f;
        // Only x and z count, because the walk compares circles seen from above. Corners at (0,0),
        // (6,0) and (0,6) have their centre at (2,2) and squared distances of 8, 20 and 20, so the
        // radius is about 4.47.
        float radiusSq = 0;
        for (int k = 0; k < 3; ++k) {
            const float dx = p[k]->x - c.x, dz = p[k]->z - c.z;
            radiusSq = std::max(radiusSq, dx * dx + dz * dz);
        }
        FaceRadii.Data[i] = std::sqrt(radiusSq);

        CollisionFaceFrame& frame = FaceFrames.Data[i];
        D3DXVECTOR3 e[3], cross;
        bool flat = false;
        for (int k = 0; k < 3; ++k) {
            const D3DXVECTOR3 raw = *p[k] - *p[(k + 1) % 3];
            // Written as a negated comparison so that a NaN length also marks the face as flat.
            flat = flat || !(LengthSq(raw) > 0);
            D3DXVec3Normalize(&e[k], &raw);
        }
        // Both edges are unit vectors, so the cross product's length is the sine of the angle
        // between them and still has to be divided out. For corners (0,0,0), (0,0,1) and (1,0,0)
        // it is (0, 0.707, 0), which becomes the upward normal (0,1,0).
        D3DXVec3Cross(&cross, &e[0], &e[1]);
        const float crossLength = D3DXVec3Length(&cross);
        // A face of no area has no normal: it is no floor, wall or decal face
        // and no search takes it.
        if (flat || !(crossLength > 0) || !std::isfinite(crossLength)) {
            frame = CollisionFaceFrame{};
            FacePlanes.Data[i] = D3DXPLANE(0, 0, 0, 0);
            FaceClass.Data[i] = 0;
        } else {
            frame.Normal = cross / crossLength;
            for (int k = 0; k < 3; ++k) {
                D3DXVECTOR3 en;
                // Lies in the face's plane and points from the edge towards the third corner. In
                // the triangle above, edge 0 gets (1,0,0).
                D3DXVec3Cross(&en, &e[k], &frame.Normal);
                D3DXVec3Normalize(&frame.EdgeNormal[k], &en);
            }
            D3DXPlaneFromPointNormal(&FacePlanes.Data[i], &c, &frame.Normal);
            const float ny = frame.Normal.y;
            // The ranges overlap on purpose of the limits: n.y of 0.9 gives floor and decal, 0.2
            // gives all three, -0.5 gives wall alone. As the floor limit is below the wall limit,
            // a face with an area has at least one class, so class 0 means no area.
            FaceClass.Data[i] = static_cast<BYTE>((ny > Collision_FloorLimit ? kFloor : 0) |
                                                  (ny <= Collision_WallLimit ? kWall : 0) |
                                                  (ny >= Collision_DecalLimit ? kDecal : 0));
        }
        if (FaceClass.Data[i] & kFloor) ++floorCount[FaceMaterials.Data[i]];
        ++allCount[FaceMaterials.Data[i]];
    }
    FloorFaces.assign(materialCount, DynArray<uint32_t>());
    AllFaces.assign(materialCount, DynArray<uint32_t>());
    for (DWORD m = 0; m < materialCount; ++m) {
        FloorFaces[m].Resize(floorCount[m]);
        AllFaces[m].Resize(allCount[m]);
        // The counts have done their work; from zero they now tell where the next face of each
        // material goes.
        floorCount[m] = allCount[m] = 0;
    }
    // Going up through the face numbers leaves each list in index order.
    for (uint32_t i = 0; i < faces; ++i) {
        const DWORD m = FaceMaterials.Data[i];
        if (FaceClass.Data[i] & kFloor) FloorFaces[m].Data[floorCount[m]++] = i;
        AllFaces[m].Data[allCount[m]++] = i;
    }
    m_grid.Build(Positions.Data, Faces.Data, faces);
    return S_OK;
}

// Needed before each fresh walk. FindMoveFace leaves the bits standing between its walk and its
// bin scan, so that the scan skips what the walk has handled.
void CCollision::ClearVisited() {
    if (Visited.Count) std::memset(Visited.Data, 0, Visited.Count);
}

// False when the face was visited already; marks it otherwise.
bool CCollision::TestAndVisit(uint32_t face) {
    // Eight faces share a byte: face 13 is bit 5 of byte 1. The face number is not checked here,
    // so callers pass valid ones.
    BYTE& byte = Visited.Data[face / 8];
    const BYTE bit = static_cast<BYTE>(1u << (face % 8));
    if (byte & bit) return false;
    byte |= bit;
    return true;
}

// Cuts the vertical line through p with the plane of the face, not with the triangle, so callers
// that need the point on the face itself ask ContainsXZ as well. A face without area is refused
// because its plane is all zero.
bool CCollision::VerticalHit(uint32_t face, const D3DXVECTOR3& p, D3DXVECTOR3* hit) const {
    if (FaceClass.Data[face] == 0) return false;
    // The second point only gives the line its direction. The hit may lie above or below p, and a
    // plane parallel to the line gives none.
    const D3DXVECTOR3 above = p + D3DXVECTOR3(0, 1, 0);
    return D3DXPlaneIntersectLine(hit, &FacePlanes.Data[face], &p, &above) != nullptr;
}

// Ignores height, so floors stacked above each other can all contain the same point; the callers
// choose between them by height.
bool CCollision::ContainsXZ(uint32_t face, const D3DXVECTOR3& p) const {
    const uint32_t* f = Faces.Data + face * 3;
    return Math_PointInTriangleXZ(&p, &Positions.Data[f[0]], &Positions.Data[f[1]], &Positions.Data[f[2]]);
}

float CCollision::HorizontalDistanceSq(const D3DXVECTOR3& p, uint32_t face) const {
    const D3DXVECTOR3& c = FaceCenters.Data[face];
    return (p.x - c.x) * (p.x - c.x) + (p.z - c.z) * (p.z - c.z);
}

// Reads the probe's position, radius and height, so it has to run again after any of them changes.
void CCollision::SetupMove(Move* m, const D3DXVECTOR3& displacement) const {
    m->radiusSq = m->probe.Radius * m->probe.Radius;
    m->halfHeight = m->probe.Height / 2;
    m->target = m->probe.Position + displacement;
    m->d = displacement;
    m->lengthSq = LengthSq(displacement);
    m->length = std::sqrt(m->lengthSq);
    // A move of no length gets a zero direction instead of a division by zero.
    m->direction = m->length > 0 ? displacement / m->length : D3DXVECTOR3(0, 0, 0);
    // The climb does not count. A displacement of (3, 7, 4) with radius 2 gives 5 + 2 + 1 = 8.
    m->reach =
        std::sqrt(displacement.x * displacement.x + displacement.z * displacement.z) + m->probe.Radius + 1;
}

// The floor face under the position, at most one probe height above it,
// nearest in height; the first of equals in face order.
int CCollision::FindGroundFace(const Move& m) {
    // Uses a best of its own and no visited bits, so it can run between other searches. At y 10
    // with height 4, a floor at 15 is above the limit of 14 and drops out; floors at 13 and 8 have
    // squared distances 9 and 4, so the one at 8 wins.
    const D3DXVECTOR3& p = m.probe.Position;
    const float top = p.y + m.probe.Height;
    float best = FLT_MAX;
    int result = -1;
    m_grid.ForEachAt(p.x, p.z, [&](uint32_t face) {
        D3DXVECTOR3 hit;
        if (!(FaceClass.Data[face] & kFloor) || !ContainsXZ(face, p) || !VerticalHit(face, p, &hit) ||
            !(hit.y <= top))
            return;
        const float dsq = LengthSq(p - hit);
        if (dsq < best) {
            best = dsq;
            result = static_cast<int>(face);
        }
    });
    return result;
}

// Depth-first over the adjacency from the start face, neighbours 0, 1 and 2
// in turn, each face once, as the recursion it stands in for: a face whose
// circle misses the reach around the point is marked but ends the walk there.
// The visited flags are the caller's to clear.
template <typename Visit>
void CCollision::WalkFaces(int32_t start, const D3DXVECTOR3& point, float reach, Visit&& visit) {
    // A start of -1 or past the last face visits nothing, so the searches simply report no face.
    if (!ValidFace(start)) return;
    const uint32_t faces = GetFaceCount();
    m_stack.clear();
    m_stack.push_back(static_cast<uint32_t>(start));
    while (!m_stack.empty()) {
        const uint32_t face = m_stack.back();
        m_stack.pop_back();
        // Two neighbours can both push a face before it is popped, so the test at the pop is the
        // one that makes each visit single.
        if (!TestAndVisit(face)) continue;
        // Two circles meet when their centres are no farther apart than the sum of their radii;
        // both sides stay squared.
        const float r = reach + FaceRadii.Data[face];
        if (HorizontalDistanceSq(point, face) > r * r) continue;
        visit(face);
        // A neighbour visited now is still visited when its turn comes.
        for (int k = 2; k >= 0; --k) {
            const DWORD next = Adjacency.Data[face * 3 + k];
            // An index past the last face, as the 0xFFFFFFFF that D3DX adjacency holds at an open
            // edge, ends the walk on that side.
            if (next < faces && (Visited.Data[next / 8] & (1u << (next % 8))) == 0) m_stack.push_back(next);
        }
    }
}

// Floor faces connected to the start face whose circles reach the target, in
// the order of a depth-first walk over the adjacency (neighbours 0, 1, 2);
// the one nearest in height below the running best wins, the first of
// equals. With containment the face must lie over the target and its hit at
// most at the limit. The stack stands in for recursion.
int CCollision::SearchFloorNear(const Move& m, float limit, int32_t start, bool containment) {
    // Best is not reset here: a face must beat what the caller left in it. The result stays -1
    // when none does, even if floors were visited.
    int result = -1;
    WalkFaces(start, m.target, m.reach, [&](uint32_t face) {
        D3DXVECTOR3 hit;
        if (!(FaceClass.Data[face] & kFloor) || (containment && !ContainsXZ(face, m.target)) ||
            !VerticalHit(face, m.target, &hit) || (containment && !(hit.y <= limit)))
            return;
        // The hit shares x and z with the target, so this is the height difference squared.
        const float dsq = LengthSq(m.target - hit);
        if (dsq < Best) {
            Best = dsq;
            result = static_cast<int>(face);
        }
    });
    return result;
}

int CCollision::FindMoveFace(Move* m) {
    // Half a height above the probe's present position, not above the target, is the highest step
    // it can take up.
    const float limit = m->probe.Position.y + m->probe.Height / 2;
    ClearVisited();
    Best = FLT_MAX;
    int result = SearchFloorNear(*m, limit, m->probe.Face, true);
    // On the ground, the connected floor decides. In the air, the result is only a candidate,
    // since a nearer floor of the same material may lie under the target without being joined to
    // the start face.
    if (result != -1 && !(m->probe.Flags & COLLISION_INAIR)) return result;
    // Floor faces of the same material that the walk did not reach. The
    // material's floor list is in face order, as the binned faces over the
    // target are, and a face not over the target cannot qualify: the bins
    // answer as a scan of the whole list would.
    if (ValidFace(m->probe.Face)) {
        const DWORD material = FaceMaterials.Data[m->probe.Face];
        m_grid.ForEachAt(m->target.x, m->target.z, [&](uint32_t face) {
            if (FaceMaterials.Data[face] != material || !(FaceClass.Data[face] & kFloor) ||
                !TestAndVisit(face))
                return;
            const float reach = m->reach + FaceRadii.Data[face];
            D3DXVECTOR3 hit;
            if (HorizontalDistanceSq(m->target, face) > reach * reach || !ContainsXZ(face, m->target) ||
                !VerticalHit(face, m->target, &hit) || !(hit.y <= limit))
                return;
            // Best still holds the walk's value, so a face from the bins replaces the walk's face
            // only when it is strictly nearer.
            const float dsq = LengthSq(m->target - hit);
            if (dsq < Best) {
                Best = dsq;
                result = static_cast<int>(face);
            }
        });
    }
    if (result != -1) return result;
    ClearVisited();
    Best = FLT_MAX;
    return SearchFloorNear(*m, limit, m->probe.Face, true);
}

// The ground is written only on success, so the caller's value survives a -1.
int CCollision::ProjectToFace(int face, const D3DXVECTOR3& target, D3DXVECTOR3* ground) const {
    D3DXVECTOR3 hit;
    if (!ValidFace(face) || !(FaceClass.Data[face] & kFloor) || !VerticalHit(face, target, &hit)) return -1;
    *ground = hit;
    return face;
}

// The fallback when no face lies over the target: it measures against the planes of nearby floors
// extended beyond their edges. The limit of 0 has no effect without containment.
int CCollision::NearestFloorAround(const Move& m, int32_t start, D3DXVECTOR3* ground) {
    ClearVisited();
    Best = FLT_MAX;
    const int face = SearchFloorNear(m, 0, start, false);
    // The search returns only the face, so the point is computed again; this face gave a hit a
    // moment ago.
    if (face != -1) VerticalHit(face, m.target, ground);
    return face;
}

// Chooses the ground face, records its contact point and then decides between resting on it and
// hanging above it. A -1 can leave the working copy changed, which is why it never works on the
// caller's probe.
int CCollision::Settle(Move* m, const D3DXVECTOR3& displacement) {
    CollisionProbe& p = m->probe;
    if (!ValidFace(p.Face)) {
        const int face = FindGroundFace(*m);
        if (face == -1) return -1;
        p.Face = face;
        p.Position = FaceCenters.Data[face];
    }
    // The target is derived from the position, so this must follow any change made to the position
    // above.
    SetupMove(m, displacement);
    int a = FindMoveFace(m);
    if (a == -1) a = FindGroundFace(*m);
    D3DXVECTOR3 g(0, 0, 0);
    // A face found by either search still has to give a floor hit at the target; only when both
    // found none is the neighbourhood searched without containment.
    const int face = a != -1 ? ProjectToFace(a, m->target, &g) : NearestFloorAround(*m, p.Face, &g);
    if (face == -1) return -1;
    p.Face = face;
    p.Ground = g;
    p.Flags &= ~COLLISION_INAIR;
    const D3DXVECTOR3& normal = FaceFrames.Data[face].Normal;
    bool air;
    // Rising, and not into the slope: a dot product of zero or more means the move runs along the
    // face or away from it. MoveProbe settles with no displacement, so there the gap tests decide.
    if (displacement.y > 0 && D3DXVec3Dot(&normal, &m->direction) >= 0) {
        air = true;
    } else {
        const D3DXVECTOR3 gap = g - p.Position;
        // With height 2 and the probe at y 5, ground at 4.3 is 0.7 away and within the half height
        // of 1, so the probe snaps down to it; ground at 3 leaves it in the air.
        const bool nearGround = !IsWall(face) && D3DXVec3Length(&gap) <= m->halfHeight;
        // Lets a probe land on a steep floor too, which the nearness test refuses, provided the
        // target is not above the surface and the surface is at most half a height above the
        // position.
        const bool atOrBelow = p.Position.y + m->halfHeight >= g.y && m->target.y <= g.y;
        air = !(nearGround || atOrBelow);
        if (!air) p.Position = g;
    }
    if (air) {
        // In the air the probe follows the ground in x and z but keeps the height asked for.
        p.Position = D3DXVECTOR3(g.x, m->target.y, g.z);
        p.Flags |= COLLISION_INAIR;
    }
    return face;
}

// Places the probe straight at the target instead of sweeping it along a path: the position is
// overwritten first and all later steps use a zero displacement.
int CCollision::MoveProbe(CollisionProbe* probe, const D3DXVECTOR3* target) {
    if (GetFaceCount() == 0) return -1;
    Move m;
    m.probe = *probe;
    // Bit 0 survives, because FindMoveFace searches more widely for a probe that was in the air.
    m.probe.Flags &= ~0x6u;
    m.probe.Position = *target;
    SetupMove(&m, D3DXVECTOR3(0, 0, 0));
    const int ground = FindGroundFace(m);
    if (ground == -1) return -1;
    m.probe.Face = ground;
    // FindGroundFace allows a floor up to a whole height above, this search only half. At y 10
    // with height 4, a floor at 13 passes the first limit of 14 but not the second of 12; the
    // probe is then moved to the centre of that floor face.
    const int face = FindMoveFace(&m);
    if (face != -1)
        m.probe.Face = face;
    else
        m.probe.Position = FaceCenters.Data[ground];
    if (Settle(&m, D3DXVECTOR3(0, 0, 0)) == -1) return -1;
    *probe = m.probe;
    return probe->Face;
}

// Draws around the probe where it stands and does not move it. If its face is not valid, a ground
// face is looked up and stored in the probe, so the next call can start from it.
int CCollision::DrawDecal(CollisionProbe* probe, float angle, float lift, D3DCOLOR color,
                          const D3DXVECTOR2* size) {
    if (!ValidFace(probe->Face)) {
        Move m;
        m.probe = *probe;
        SetupMove(&m, D3DXVECTOR3(0, 0, 0));
        const int face = FindGroundFace(m);
        if (face == -1) return -1;
        probe->Face = face;
    }
    const D3DXVECTOR2 scale = size ? *size : D3DXVECTOR2(1, 1);
    Decal decal;
    decal.position = probe->Position;
    decal.halfHeight = probe->Height / 2;
    decal.radius = probe->Radius;
    // The larger of the two scales, so that the walk does not stop short along the longer side.
    decal.reach = std::max(scale.x, scale.y) * probe->Radius + 1;
    decal.color = color;
    decal.lift = lift;
    D3DXMATRIX move, turn;
    D3DXMatrixTranslation(&move, -probe->Position.x, -probe->Position.y, -probe->Position.z);
    D3DXMatrixRotationY(&turn, -angle);
    // The probe moves to the origin first and the turn comes second, so the decal turns about the
    // probe and not about the world's origin.
    D3DXMatrixMultiply(&decal.projection, &move, &turn);
    // The radius and both sizes are divisors and must not be zero. With radius 2 and size 1 the
    // scale is 0.25, so local x from -2 to 2 becomes u from 0 to 1 once 0.5 is added.
    decal.uScale = 1.0f / (2 * probe->Radius) / scale.x;
    decal.vScale = 1.0f / (2 * probe->Radius) / scale.y;
    ClearVisited();
    DrawDecalFaces(decal, probe->Face);
    return probe->Face;
}

// Every face connected to the start whose circle reaches the decal, in the
// walk order of the searches; faces too far stop the walk there.
void CCollision::DrawDecalFaces(const Decal& decal, int32_t start) {
    // Without a device the walk still runs but nothing is drawn, and DrawDecal returns the face as
    // usual.
    IDirect3DDevice9* device = D3DApp ? D3DApp->Device : nullptr;
    if (device) device->SetFVF(kDecalFVF);
    const float fadeLength = 10 * decal.radius;
    WalkFaces(start, decal.position, decal.reach, [&](uint32_t face) {
        // Faces of a see-through material pass the walk on but take no decal.
        if (!device || Materials.Data[FaceMaterials.Data[face]].MatD3D.Diffuse.a == 0 ||
            !(FaceClass.Data[face] & kDecal))
            return;
        const uint32_t* f = Faces.Data + face * 3;
        float u[3], v[3];
        for (int k = 0; k < 3; ++k) {
            D3DXVECTOR3 local;
            D3DXVec3TransformCoord(&local, &Positions.Data[f[k]], &decal.projection);
            u[k] = local.x * decal.uScale + 0.5f;
            v[k] = local.z * decal.vScale + 0.5f;
        }
        // Tests the box around each edge against the unit square, not the corners alone. An edge
        // from (-3,-2) to (4,5) counts although both ends are outside, so a decal in the middle of
        // a large face is not lost.
        static const int kEdges[3][2] = {{0, 1}, {1, 2}, {0, 2}};
        bool touches = false;
        for (const auto& e : kEdges) {
            const bool uMeets = std::max(u[e[0]], u[e[1]]) >= 0 && std::min(u[e[0]], u[e[1]]) <= 1;
            const bool vMeets = std::max(v[e[0]], v[e[1]]) >= 0 && std::min(v[e[0]], v[e[1]]) <= 1;
            if (uMeets && vMeets) {
                touches = true;
                break;
            }
        }
        if (!touches) return;
        // Faces far above or below the probe fade out.
        const float dy = decal.position.y - FaceCenters.Data[face].y;
        // The limits differ by side: a face whose centre is more than half a height above the
        // probe is left out entirely, while those below fade out over ten radii.
        if (dy < -decal.halfHeight) return;
        const float h = std::fabs(dy);
        // Also returns when the radius is 0, so the division by the fade length below never has a
        // zero divisor.
        if (!(h < fadeLength)) return;
        const float ny = FaceFrames.Data[face].Normal.y;
        // With radius 1 the fade length is 10; 7.5 away gives sqrt(0.25) = 0.5. A level face keeps
        // that value, a vertical one with n.y 0 gets half of it.
        const float fade = std::sqrt(std::clamp((fadeLength - h) / fadeLength, 0.0f, 1.0f)) * (ny + 1) * 0.5f;
        D3DCOLOR color = 0;
        // Scales all four channels, alpha included: 0x80 at a fade of 0.5 becomes 0x40. The fade
        // does not go above 1, so no channel spills into the next.
        for (int shift = 0; shift < 32; shift += 8)
            color |= static_cast<D3DCOLOR>(static_cast<float>((decal.color >> shift) & 0xFF) * fade) << shift;
        DecalVertex tri[3];
        for (int k = 0; k < 3; ++k) {
            // Corners are lifted along their vertex normals, so faces that share a vertex move it
            // to the same place and the decal stays closed between them.
            const D3DXVECTOR3 p = Positions.Data[f[k]] + VertexNormals.Data[f[k]] * decal.lift;
            tri[k] = {p.x, p.y, p.z, color, u[k], v[k]};
        }
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(DecalVertex));
    });
}

HRESULT Collision_Load(const char* path) {
    return FieldCollision.Load(path);
}

void Collision_Release() {
    FieldCollision.Clear();
}

int Collision_MoveProbe(CollisionProbe* probe, const D3DXVECTOR3* target) {
    return FieldCollision.MoveProbe(probe, target);
}

// Takes the same path as Collision_DrawDecal; what sets a shadow apart is the caller's texture,
// colour and device state.
int Collision_DrawShadow(CollisionProbe* probe, float angle, float lift, D3DCOLOR color,
                         const D3DXVECTOR2* size) {
    return FieldCollision.DrawDecal(probe, angle, lift, color, size);
}

int Collision_DrawDecal(CollisionProbe* probe, float angle, float lift, D3DCOLOR color,
                        const D3DXVECTOR2* size) {
    return FieldCollision.DrawDecal(probe, angle, lift, color, size);
}
