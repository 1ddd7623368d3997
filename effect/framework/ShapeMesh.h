// Procedural meshes of effects: a grid of columns x rows bent into a sphere
// band, a tube (rings, cones, pillars), a plane or a disc, coloured by row,
// in a managed vertex buffer and a 16-bit index buffer. The shape effects
// (ShapeEffect.h) draw them; the screen distortions project the screen onto
// them (ProjectUV).
#pragma once

#include <cstdint>

#include "effect/framework/EffectTrack.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

// XYZ | DIFFUSE | TEX1.
constexpr DWORD SHAPE_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1; // 322

struct ShapeVertex {
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
};
static_assert(sizeof(ShapeVertex) == 24);

// A mesh's two device buffers and how to draw them.
class ShapeBuffers {
  public:
    struct VertexHolder {
        IDirect3DVertexBuffer9* buffer = nullptr;
        UINT count = 0;
        DWORD fvf = SHAPE_FVF;
        UINT stride = sizeof(ShapeVertex);
    };
    struct IndexHolder {
        IDirect3DIndexBuffer9* buffer = nullptr;
        UINT count = 0;
        D3DFORMAT format = D3DFMT_INDEX16;
        UINT elementSize = 2;
    };

    ShapeBuffers() = default;
    ~ShapeBuffers();
    ShapeBuffers(const ShapeBuffers&) = delete;
    ShapeBuffers& operator=(const ShapeBuffers&) = delete;

    // Per buffer: the same count keeps it, 0 releases it, another makes a
    // new managed one (the old contents copied as far as both reach when
    // `keep` is set). False, with the new buffer let go, when one cannot be
    // made or copied.
    bool Resize(UINT vertexCount, UINT indexCount, bool keep);
    // Element `first` of `count`, or null; Unlock after a lock that worked.
    ShapeVertex* LockVertices(UINT first, UINT count, DWORD flags);
    void UnlockVertices();
    uint16_t* LockIndices(UINT first, UINT count, DWORD flags);
    void UnlockIndices();
    // Triangles from an index on, with the buffers bound for the draw only.
    bool Draw(UINT primitiveCount, UINT firstIndex);

    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    VertexHolder vertices;
    IndexHolder indices;
};

class CShapeMesh {
  public:
    explicit CShapeMesh(D3DCOLOR colour) : colour(colour) {}
    virtual ~CShapeMesh();
    CShapeMesh(const CShapeMesh&) = delete;
    CShapeMesh& operator=(const CShapeMesh&) = delete;

    // New buffers for (columns + 1) x (rows + 1) vertices and two triangles a
    // cell. False when they cannot be made or filled, or when the grid has
    // no cell or more vertices than 16-bit indices reach.
    bool BuildGrid(int32_t columns, int32_t rows);
    // The builders lay the grid out row by row (i = 0..rows, j = 0..columns)
    // in the mesh colour; u = j / columns, v = i / rows unless said.
    // Rows of a unit sphere from the angle a0 to a1, measured down from the
    // top pole (0 to pi is the whole sphere).
    bool BuildSphereBand(int32_t columns, int32_t rows, float a0, float a1);
    // Height 1 down to 0, the radius going from r0 to r1.
    bool BuildTube(int32_t columns, int32_t rows, float r0, float r1);
    // The square -1..1 in x and z, at y 0.
    bool BuildPlane(int32_t columns, int32_t rows);
    // Rings of radius i / rows; the texture laid flat over -1..1.
    bool BuildDisc(int32_t columns, int32_t rows);

    bool SetColour(D3DCOLOR c);
    // Row i coloured from + (to - from) x easing(i / rows).
    bool SetColourGradient(const D3DXCOLOR& from, const D3DXCOLOR& to, EaseFn easing);
    // Clamped to 0..255.
    bool SetAlpha(int32_t a);
    bool SetAlphaGradient(int32_t a0, int32_t a1, EaseFn easing);
    // Texture coordinates that sample the screen where each vertex lands:
    // through matrix x the frame's view x projection, into the pixel centres
    // of a width x height texture.
    bool ProjectUV(const D3DXMATRIX& matrix, float width, float height);

    // All triangles, with lighting off for the draw.
    bool Draw();

    ShapeBuffers* buffers = nullptr;
    int32_t columns = 0;
    int32_t rows = 0;
    D3DCOLOR colour; // of the last colour fill

  private:
    template <class Fill> bool EachVertex(Fill&& fill);
};
