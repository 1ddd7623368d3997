// Static collision against the field's collision mesh ("<model>sha.x"): puts
// units, objects and effects on the ground (Collision_MoveProbe) and projects
// ground decals and shadows onto the faces around them (Collision_DrawShadow,
// Collision_DrawDecal). One collision object lives for the whole program; a
// battle loads it and releases it.
//
// Faces are classed by the y of their normal: floor n.y > cos 90 deg, wall
// n.y <= cos 70 deg, decal-receiving n.y >= cos 95 deg (a steep face is both
// floor and wall). A face of no area has no normal and is none of these.
// The searches walk the face adjacency from the current ground face with an
// explicit stack, so large meshes cannot overflow the call stack.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/DynArray.h"
#include "field/FaceGrid.h"
#include "platform/d3dx9/mesh.h"

// The ground contact every placed object keeps.
struct CollisionProbe {
    CollisionProbe() : CollisionProbe(D3DXVECTOR3(0, 0, 0), 0, 0) {}
    CollisionProbe(const D3DXVECTOR3& position, float radius, float height);
    void SetRadius(float radius) { Radius = radius; }

    D3DXVECTOR3 Position;
    D3DXVECTOR3 Ground; // the point of the ground face below the position
    float Radius;       // footprint
    float Height;
    int32_t Face;     // current ground face, -1 = none
    int32_t Spare[3]; // -1; kept for the record's layout
    DWORD Flags;      // bit 0: in the air; a move clears bits 1 and 2
};
static_assert(sizeof(CollisionProbe) == 52);

constexpr DWORD COLLISION_INAIR = 0x1;

// Per face, p0 p1 p2 its corners: e_k = normalize(p(k) - p(k+1 mod 3)), the
// unit normal normalize(e0 x e1) and the edge normals normalize(e_k x n).
struct CollisionFaceFrame {
    D3DXVECTOR3 Normal;
    D3DXVECTOR3 EdgeNormal[3];
};

// Face classes, computed once in single precision.
extern const float Collision_FloorLimit;   // cos 90 deg: a floor has n.y above it
extern const float Collision_WallLimit;    // cos 70 deg: a wall has n.y at or below it
extern const float Collision_CeilingLimit; // cos 160 deg
extern const float Collision_DecalLimit;   // cos 95 deg: decals need n.y at or above it

class CCollision {
  public:
    CCollision();
    ~CCollision();
    CCollision(const CCollision&) = delete;
    CCollision& operator=(const CCollision&) = delete;

    HRESULT Load(const char* path);
    HRESULT SetCollisionFromMesh(ID3DXMesh* mesh, const D3DXMATERIAL* materials, DWORD materialCount);
    void Clear();

    // The new ground face, or -1 with the probe unchanged.
    int MoveProbe(CollisionProbe* probe, const D3DXVECTOR3* target);
    // Draws the texture on stage 0 projected from above onto the faces
    // around the probe; the probe's ground face or -1.
    int DrawDecal(CollisionProbe* probe, float angle, float lift, D3DCOLOR color, const D3DXVECTOR2* size);

    uint32_t GetFaceCount() const { return Faces.Count / 3; }
    bool IsFloor(uint32_t face) const { return (FaceClass.Data[face] & kFloor) != 0; }
    bool IsWall(uint32_t face) const { return (FaceClass.Data[face] & kWall) != 0; }
    bool IsDecalFace(uint32_t face) const { return (FaceClass.Data[face] & kDecal) != 0; }

    DynArray<D3DXATTRIBUTERANGE> AttributeRanges;
    DynArray<D3DXMATERIAL> Materials; // only the diffuse colour is read
    DynArray<uint32_t> Faces;         // three vertex indices a face
    DynArray<DWORD> Adjacency;        // edge k joins corners k and k+1 mod 3
    DynArray<D3DXVECTOR3> Positions;
    DynArray<D3DXVECTOR3> VertexNormals;
    DynArray<BYTE> Visited; // one bit a face
    DynArray<D3DXVECTOR3> FaceCenters;
    DynArray<float> FaceRadii; // largest distance in x and z from the centre to a corner
    DynArray<CollisionFaceFrame> FaceFrames;
    DynArray<D3DXPLANE> FacePlanes;
    std::vector<DynArray<uint32_t>> FloorFaces; // per material, index order
    std::vector<DynArray<uint32_t>> AllFaces;   // per material, index order
    DynArray<DWORD> FaceMaterials;
    DynArray<BYTE> FaceClass; // kFloor | kWall | kDecal
    float Best;               // running best of the current search

    static constexpr BYTE kFloor = 0x1;
    static constexpr BYTE kWall = 0x2;
    static constexpr BYTE kDecal = 0x4;

  private:
    struct Move;
    struct Decal;

    HRESULT CreateFaceInfo();
    void ClearVisited();
    bool TestAndVisit(uint32_t face);
    bool ValidFace(int32_t face) const { return face >= 0 && static_cast<uint32_t>(face) < GetFaceCount(); }
    bool VerticalHit(uint32_t face, const D3DXVECTOR3& p, D3DXVECTOR3* hit) const;
    bool ContainsXZ(uint32_t face, const D3DXVECTOR3& p) const;
    float HorizontalDistanceSq(const D3DXVECTOR3& p, uint32_t face) const;
    void SetupMove(Move* m, const D3DXVECTOR3& displacement) const;
    int FindGroundFace(const Move& m);
    int SearchFloorNear(const Move& m, float limit, int32_t start, bool containment);
    int FindMoveFace(Move* m);
    int ProjectToFace(int face, const D3DXVECTOR3& target, D3DXVECTOR3* ground) const;
    int NearestFloorAround(const Move& m, int32_t start, D3DXVECTOR3* ground);
    int Settle(Move* m, const D3DXVECTOR3& displacement);
    void DrawDecalFaces(const Decal& decal, int32_t start);
    template <typename Visit>
    void WalkFaces(int32_t start, const D3DXVECTOR3& point, float reach, Visit&& visit);

    FaceGridXZ m_grid;
    std::vector<uint32_t> m_stack;
};

// The program's one collision object.
extern CCollision FieldCollision;

HRESULT Collision_Load(const char* path);
void Collision_Release();
int Collision_MoveProbe(CollisionProbe* probe, const D3DXVECTOR3* target);
int Collision_DrawShadow(CollisionProbe* probe, float angle, float lift, D3DCOLOR color,
                         const D3DXVECTOR2* size);
int Collision_DrawDecal(CollisionProbe* probe, float angle, float lift, D3DCOLOR color,
                        const D3DXVECTOR2* size);
