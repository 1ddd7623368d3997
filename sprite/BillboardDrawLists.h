// What the core's render pass gathers and draws: one draw item per page of a
// visible billboard's track and pass, the vertices and indices built for the
// items, the fog of the device and the view the pass was made with.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"
#include "sprite/DynamicBuffer.h"
#include "engine/graphics/ViewSnapshot.h"

class Billboard;
class BillboardCore;
class BillboardTrack;

// The two sprite vertex formats, 32 bytes a vertex: pre-transformed, and in
// world space. The specular colour's alpha carries the fog factor.
constexpr DWORD BILLBOARD_SCREEN_FVF =
    D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1; // 0x1C4
constexpr DWORD BILLBOARD_WORLD_FVF =
    D3DFVF_XYZ | D3DFVF_PSIZE | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1; // 0x1E2
constexpr UINT BILLBOARD_VERTEX_SIZE = 32;

// Kinds of draw item.
enum BillboardDrawKind : int32_t {
    BILLBOARD_DRAW_WORLD_QUADS = 1, // quads in each piece's own frame
    BILLBOARD_DRAW_FLAT = 2,        // 3D, drawn flat at its projected place
    BILLBOARD_DRAW_UPRIGHT = 3,     // 3D, standing upright
    BILLBOARD_DRAW_SPLIT = 4,       // 3D, upright with the part below the origin on the ground
    BILLBOARD_DRAW_SCREEN = 5,      // 2D
};

enum BillboardDrawPass : int32_t { BILLBOARD_PASS_NORMAL = 0, BILLBOARD_PASS_GLOW = 1 };

// A piece's range of the index list.
struct BillboardPieceRange {
    int32_t StartIndex = 0;
    int32_t TriangleCount = 0;
};

struct BillboardDrawItem {
    Billboard* Owner = nullptr;
    BillboardTrack* Track = nullptr;
    int32_t Page = -1;
    int32_t Kind = BILLBOARD_DRAW_SCREEN;
    int32_t Pass = BILLBOARD_PASS_NORMAL;
    float Depth = 0;      // also what the order is sorted by
    uint32_t SortKey = 0; // the depth as a key of the frame's depth range
    D3DXMATRIX World;
    bool WorldVertices = false; // its vertices went to the world list
    DynamicVertexBuffer* Vertices = nullptr;
    int32_t FirstVertex = 0;
    int32_t VertexCount = 0;
    // Its pieces' ranges: entries FirstPiece .. FirstPiece + PieceCount - 1 of
    // the per-piece list.
    int32_t FirstPiece = 0;
    int32_t PieceCount = 0;
};

// The device's linear vertex fog, read as a pass begins.
struct BillboardFogState {
    bool Enabled = false;
    float Start = 0;
    float End = 0;
    D3DCOLOR Color = 0;

    // Enabled only with fog on, linear vertex fog, and all three values read.
    void Read();
};

struct BillboardDrawLists {
    explicit BillboardDrawLists(BillboardCore* core);

    // The render pass: begun by every Render, ended when it returns.
    void BeginPass();
    void EndPass();
    // Gives the three buffers back.
    void ReleaseBuffers();

    BillboardCore* Core;
    std::vector<BillboardDrawItem> Items;
    std::vector<BillboardDrawItem*> Order; // the items whose building succeeded, in drawing order
    std::vector<BillboardPieceRange> Pieces;
    DynamicVertexBuffer ScreenVertices;
    DynamicVertexBuffer WorldVertices;
    DynamicIndexBuffer Indices;
    // Counted while items are gathered.
    int32_t NeedPieces = 0;
    int32_t NeedScreenVertices = 0;
    int32_t NeedWorldVertices = 0;
    int32_t NeedIndices = 0;
    bool InPass = false;
    // Set by vertex building when an item's page holds a piece of image mode
    // other than 0: the order then goes far to near.
    bool BlendedPieces = true;
    int32_t RenderWidth;
    int32_t RenderHeight;
    BillboardFogState Fog;
    ViewSnapshot View;
};

// The state of one build of the items' vertices.
struct BillboardBuildState {
    explicit BillboardBuildState(BillboardCore* core, BillboardDrawLists* lists);

    // Clears the stale mark and takes the camera's rotation afresh, with the
    // products of the lists' view that building uses.
    void Begin();

    // World point to render pixels and depth through the view, and back.
    D3DXVECTOR3 Project(const D3DXVECTOR3& world) const;
    D3DXVECTOR3 Unproject(const D3DXVECTOR3& screen) const;
    // The view-space depth of a world point: its w under the normalised
    // projection.
    float ViewDepth(const D3DXVECTOR3& world) const;

    BillboardCore* Core;
    BillboardDrawLists* Lists;
    bool Building = false;
    // The drawing order must be rebuilt by a Render before it may be drawn.
    bool Stale = true;
    D3DXMATRIX CameraRotation;
    D3DXMATRIX CameraInverse;
    D3DXVECTOR3 Scratch[2][2]; // the ends of the view rays of upright pieces
    // Upright billboards turn about Y to face the camera's heading; their
    // vertical plane has this normal.
    D3DXMATRIX Upright;
    D3DXVECTOR3 UprightNormal{0, 0, 1};
    D3DVIEWPORT9 Viewport{0, 0, 800, 600, 0, 1};
    D3DXMATRIX ViewProjection;
    D3DXMATRIX InverseViewProjection;
    D3DXMATRIX ViewNormalized; // view x normalised projection
};

// The camera's look-at rotation without translation, from the eye and
// look-at point last given to D3D_SetCamera, and its inverse (either may be
// null).
void GetCameraRotation(D3DXMATRIX* out, D3DXMATRIX* outInverse);
// The identity, made once.
const D3DXMATRIX& GetIdentityMatrix();
// Rotations by pi about Y and about X, made on first use (mirroring).
const D3DXMATRIX& GetHalfTurnY();
const D3DXMATRIX& GetHalfTurnX();
