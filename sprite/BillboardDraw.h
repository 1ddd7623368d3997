// How the pieces of a page become draw items, vertices, indices and draw
// calls: the item kinds, the world matrix of a billboard's pieces, mirroring,
// colours, fog and depth, the glow pass and the blend table.
//
// Item kinds and what each piece takes of the lists:
//   kind  screen  world  indices
//   1     0       4      6       quads in the piece's own frame, drawn with its transform
//   2     4       4      6       3D, flat at its projected place
//   3     4       4      6       3D upright: corners on the vertical plane through the billboard
//   4     14      14     24      3D upright and unturned: the part below the origin row on the ground
//   5     4       0      6       2D
// (Kind 4 builds six vertices and four triangles a piece; the counts above
// are what the lists are grown by.)
#pragma once

#include <cstdint>

#include "platform/d3dx9/math.h"
#include "sprite/BillboardDrawLists.h"

class Billboard;
class BillboardRenderState;
struct SharePiece;

// The pieces' vertices as the two sprite vertex formats lay them out.
struct BillboardScreenVertex {
    float X, Y, Z, Rhw;
    D3DCOLOR Diffuse;
    D3DCOLOR Specular; // alpha: the fog factor
    float U, V;
};
struct BillboardWorldVertex {
    float X, Y, Z, PointSize;
    D3DCOLOR Diffuse;
    D3DCOLOR Specular;
    float U, V;
};
static_assert(sizeof(BillboardScreenVertex) == BILLBOARD_VERTEX_SIZE);
static_assert(sizeof(BillboardWorldVertex) == BILLBOARD_VERTEX_SIZE);

// Projected depths this close to the billboard's own count as it.
constexpr float BILLBOARD_FLAT_DEPTH_TOLERANCE = 0.0005865097f;
// The glow pass enlarges KGX pieces by this much.
constexpr float BILLBOARD_GLOW_ENLARGE = 1.075f;

// The blend index of a piece of image mode m for a billboard's blend set;
// the glow pass draws every mode but darkening additively.
int32_t BillboardDraw_BlendIndex(int32_t blendSet, int32_t mode, bool glow);

// Builds an item's vertices and indices into the locked lists; false drops
// it (the caller puts the lists' used counts back).
bool BillboardDraw_BuildItem(BillboardBuildState& build, BillboardDrawItem& item);
// Draws the item's pieces whose blend index is in the state's mask.
void BillboardDraw_DrawItem(BillboardDrawLists& lists, BillboardRenderState& state, BillboardDrawItem& item);

// The world matrix of a 3D billboard's pieces: a half turn about X (pixel
// rows run down, world y up), scale, rotation, the mirror turns, the inverse
// of the camera's rotation (so that quads face the camera), position, and
// the billboard's world matrix.
void BillboardDraw_ItemWorld(D3DXMATRIX* out, Billboard& billboard, const D3DXMATRIX& cameraInverse);
// A piece's matrix within the item (cached per piece until the pass changes).
const D3DXMATRIX& BillboardDraw_PieceLocal(SharePiece& piece, int32_t pass);
