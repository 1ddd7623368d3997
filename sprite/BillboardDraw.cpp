/*
 * Turns the pages shown by billboards into vertices and indices and draws them with Direct3D 9. A
 * player first queues one draw item per track and pass and totals the room the items need;
 * BillboardDraw_BuildItem then writes each item's geometry into the shared locked buffers, and
 * BillboardDraw_DrawItem draws from the ranges recorded there. An item must therefore be built
 * before it is drawn, and its page must keep its piece order in between. Anchor point and bounds
 * queries at the end work without draw items, but use the same item and piece matrices, including
 * the matrix cached inside each share piece.
 */
#include "sprite/BillboardDraw.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "engine/core/Constants.h"
#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "platform/d3d9/dxerr.h"
#include "sprite/Billboard.h"
#include "sprite/BillboardCore.h"
#include "sprite/BillboardPlayer.h"
#include "sprite/BillboardRenderState.h"
#include "sprite/BillboardShare.h"
#include "sprite/BillboardTexture.h"
#include "sprite/SpriteVector.h"

namespace {

// What one piece of each kind adds to the lists.
struct KindCounts {
    int32_t Screen;
    int32_t World;
    int32_t Indices;
};
// Gives the room to reserve for one piece, which may be more than its builder writes.
KindCounts CountsOf(int32_t kind) {
    switch (kind) {
    case BILLBOARD_DRAW_WORLD_QUADS:
        return {0, 4, 6};
    case BILLBOARD_DRAW_SPLIT:
        // An upper limit: BuildUpright writes 6 vertices and 12 indices for a split piece, into
        // just one of the two vertex buffers.
        return {14, 14, 24};
    case BILLBOARD_DRAW_SCREEN:
        return {4, 0, 6};
    default:
        // Flat and upright pieces go to the screen or the world buffer depending on the
        // billboard's IsWorldVertices, so room is counted in both.
        return {4, 4, 6};
    }
}

// Rows: blend sets 0/4/6, 1, 2, 3, 5; columns: image modes 0 to 6.
const int32_t BlendTable[5][7] = {
    {0, 1, 2, 3, 0, 5, 0}, {1, 1, 2, 3, 1, 5, 1}, {2, 2, 2, 2, 2, 2, 2},
    {3, 3, 3, 3, 3, 3, 3}, {5, 5, 5, 5, 5, 5, 5},
};
// The image mode that replaces modes 0 to 5 in the glow pass: 3 stays 3, the others become 2. Mode
// 6 has no entry here and must not be used as an index.
const int32_t GlowModes[6] = {2, 2, 2, 3, 2, 2};

// Maps a blend set to its row of BlendTable. Sets 0, 4 and 6, and any unknown value, share row 0,
// so the result is a valid row for every input.
int BlendRow(int32_t blendSet) {
    switch (blendSet) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 3;
    case 5:
        return 4;
    default:
        return 0;
    }
}

// The glow pass is drawn at half the alpha: shifting by 25 and back by 24 halves the top byte, so
// alpha 255 becomes 127, while the colour bytes stay as they are.
D3DCOLOR PassColor(D3DCOLOR color, bool glow) {
    if (!glow) return color;
    return ((color >> 25) << 24) | (color & 0x00FFFFFF);
}

// The matrices are used with row vectors, so the translation is in the fourth row; for an item's
// world matrix this is where the billboard's origin lands.
D3DXVECTOR3 Origin(const D3DXMATRIX& m) {
    return D3DXVECTOR3(m._41, m._42, m._43);
}

// The four corners of a piece in its own frame, world units, in the order of
// its texture coordinates: top left, top right, bottom right, bottom left.
void PieceCorners(const SharePiece& piece, D3DXVECTOR3 out[4]) {
    out[0] = D3DXVECTOR3(0, 0, 0);
    out[1] = D3DXVECTOR3(piece.Size.x, 0, 0);
    out[2] = D3DXVECTOR3(piece.Size.x, piece.Size.y, 0);
    out[3] = D3DXVECTOR3(0, piece.Size.y, 0);
}

// A 2D piece's corners in pixels relative to the billboard's origin, with the
// mirrored axes negated.
void ScreenCorners(const SharePiece& piece, bool mirrorX, bool mirrorY, D3DXVECTOR3 out[4]) {
    float x0 = piece.Offset.x * SPRITE_PIXELS_PER_UNIT;
    float x1 = (piece.Offset.x + piece.Size.x) * SPRITE_PIXELS_PER_UNIT;
    float y0 = piece.Offset.y * SPRITE_PIXELS_PER_UNIT;
    float y1 = (piece.Offset.y + piece.Size.y) * SPRITE_PIXELS_PER_UNIT;
    // Negating both ends reflects the piece about the billboard's origin, not about its own
    // middle. The corner order is kept, so the texture coordinates are mirrored along with the
    // corners.
    if (mirrorX) {
        x0 = -x0;
        x1 = -x1;
    }
    if (mirrorY) {
        y0 = -y0;
        y1 = -y1;
    }
    out[0] = D3DXVECTOR3(x0, y0, 0);
    out[1] = D3DXVECTOR3(x1, y0, 0);
    out[2] = D3DXVECTOR3(x1, y1, 0);
    out[3] = D3DXVECTOR3(x0, y1, 0);
}

// Keeps w, which D3DXVec3TransformCoord would divide away; BuildScreen needs it for the reciprocal
// w of its vertices.
D3DXVECTOR4 Transform4(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
    D3DXVECTOR4 out;
    D3DXVec3Transform(&out, &v, &m);
    return out;
}

// The per-item facts every 3D builder shares.
struct Flat {
    float Depth;
    // True when the billboard has a depth of its own; every projected corner is then put at that
    // depth, however far away it was.
    bool DepthGiven;
    // Carries the vertex fog factor in its alpha byte: 255 is no fog and 0 is full fog. It stays 0
    // while fog is disabled.
    D3DCOLOR Specular;
};

// Works out depth and fog once from the billboard's position, so all corners of an item share them
// and the sprite is fogged evenly. A NaN from GetDepth means that no depth was set, and the
// projected depth of the position is used.
Flat FlatOf(const BillboardBuildState& build, Billboard& b, const D3DXVECTOR3& position) {
    Flat flat;
    flat.DepthGiven = !std::isnan(b.GetDepth());
    flat.Depth = flat.DepthGiven ? b.GetDepth() : build.Project(position).z;
    flat.Specular = 0;
    const BillboardFogState& fog = build.Lists->Fog;
    if (fog.Enabled) {
        const float range = fog.End - fog.Start;
        const float d = build.ViewDepth(position);
        // Linear fog: with start 100, end 300 and a view depth of 150 the factor is 150 / 200 *
        // 255 = 191.25, stored as 191. An empty range would divide by zero, so it counts as no
        // fog.
        float factor = range != 0 ? (fog.End - d) / range * 255.0f : 255.0f;
        if (std::isnan(factor)) factor = 0;
        // The float is clamped before the cast because converting an out-of-range float to an
        // integer is undefined; a NaN has to be replaced before that, since clamp would let it
        // through.
        const int32_t f = static_cast<int32_t>(std::clamp(factor, -1.0f, 256.0f));
        flat.Specular = static_cast<D3DCOLOR>(std::clamp(f, 0, 255)) << 24;
    }
    return flat;
}

// A projected corner's depth: flattened onto the billboard's, then moved by
// the user value of the piece's image mode.
float CornerDepth(float z, const Flat& flat, float user) {
    // Small differences from the billboard's depth are removed so that the pieces of one sprite
    // lie at one depth; larger ones are kept unless a depth was given.
    if (flat.DepthGiven || std::fabs(z - flat.Depth) <= BILLBOARD_FLAT_DEPTH_TOLERANCE) z = flat.Depth;
    // The result stays in the 0 to 1 depth range: a corner at 0.5 with a user value of -0.01 ends
    // at 0.49, and one at 0.005 ends at 0.
    if (user != 0) z = std::clamp(z + user, 0.0f, 1.0f);
    return z;
}

// Where the lists stand while one item is built.
class ItemWriter {
  public:
    // Binds the item to one vertex buffer and records where its vertices and pieces begin. The
    // item's ranges are contiguous, so two writers must not be interleaved on the same lists.
    ItemWriter(BillboardDrawLists& lists, BillboardDrawItem& item, bool world)
        : Lists(lists), Item(item), Buffer(world ? lists.WorldVertices : lists.ScreenVertices) {
        item.WorldVertices = world;
        item.Vertices = &Buffer;
        item.FirstVertex = Buffer.GetUsed();
        item.VertexCount = 0;
        item.FirstPiece = static_cast<int32_t>(lists.Pieces.size());
        item.PieceCount = 0;
    }

    // Room for a piece of that many vertices and indices.
    bool Room(int32_t vertices, int32_t indices) const {
        // Must hold before each piece is written, as the writing methods check nothing themselves.
        // The last condition keeps the item's vertices within the reach of 16-bit indices, which
        // count from the item's first vertex: 0x10000 vertices use the indices 0 to 65535.
        return Buffer.GetLocked() && Lists.Indices.GetLocked() &&
               Buffer.GetUsed() + vertices <= Buffer.GetCapacity() &&
               Lists.Indices.GetUsed() + indices <= Lists.Indices.GetCapacity() &&
               Item.VertexCount + vertices <= 0x10000;
    }
    // Points at the first free vertex. The address stays the same until EndPiece moves the used
    // count, so a builder may ask for it again for every corner of a piece.
    BillboardScreenVertex* Screen() const {
        return static_cast<BillboardScreenVertex*>(Buffer.GetLocked()) + Buffer.GetUsed();
    }
    BillboardWorldVertex* World() const {
        return static_cast<BillboardWorldVertex*>(Buffer.GetLocked()) + Buffer.GetUsed();
    }
    // Ends a piece of that many vertices drawn by the index pattern, relative
    // to its first vertex.
    void EndPiece(int32_t vertices, const uint16_t* pattern, int32_t count) {
        uint16_t* indices = static_cast<uint16_t*>(Lists.Indices.GetLocked()) + Lists.Indices.GetUsed();
        // Indices are relative to the item, and the draw call adds FirstVertex. The second quad of
        // an item starts at 4, so the quad pattern becomes 4, 6, 7, 4, 5, 6.
        const int32_t first = Item.VertexCount;
        for (int32_t i = 0; i < count; ++i)
            indices[i] = static_cast<uint16_t>(first + pattern[i]);
        // Has to come before the used count is raised, because the range records the piece's first
        // index.
        Lists.Pieces.push_back({Lists.Indices.GetUsed(), count / 3});
        Lists.Indices.SetUsed(Lists.Indices.GetUsed() + count);
        Buffer.SetUsed(Buffer.GetUsed() + vertices);
        Item.VertexCount += vertices;
        ++Item.PieceCount;
    }

  private:
    BillboardDrawLists& Lists;
    BillboardDrawItem& Item;
    DynamicVertexBuffer& Buffer;
};

// Two triangles that share the diagonal from the top left to the bottom right corner.
const uint16_t QuadPattern[6] = {0, 2, 3, 0, 1, 2};
// Four triangles over three rows of two corners: the first two fill the part above the origin row,
// the last two the part below it. Both parts share corners 2 and 3, so no gap can open along the
// fold.
const uint16_t SplitPattern[12] = {0, 1, 2, 2, 3, 0, 3, 2, 4, 4, 5, 3};

void PutScreen(BillboardScreenVertex& v, const D3DXVECTOR3& p, float rhw, D3DCOLOR diffuse, D3DCOLOR specular,
               const D3DXVECTOR2& uv) {
    v = {p.x, p.y, p.z, rhw, diffuse, specular, uv.x, uv.y};
}

// The fourth value is fixed at 1 here, where PutScreen takes a reciprocal w.
void PutWorld(BillboardWorldVertex& v, const D3DXVECTOR3& p, D3DCOLOR diffuse, D3DCOLOR specular,
              const D3DXVECTOR2& uv) {
    v = {p.x, p.y, p.z, 1.0f, diffuse, specular, uv.x, uv.y};
}

// Kind 5: the pieces through the billboard's own transform, in render pixels.
bool BuildScreen(BillboardDrawLists& lists, BillboardDrawItem& item, Billboard& b, const SharePage& page,
                 D3DCOLOR diffuse) {
    ItemWriter writer(lists, item, false);
    const D3DXMATRIX& m = b.GetTransform().GetMatrix();
    const bool mirrorX = b.IsMirrorX(), mirrorY = b.IsMirrorY();
    for (const SharePiece& piece : page.Pieces) {
        if (!writer.Room(4, 6)) return false;
        D3DXVECTOR3 corners[4];
        ScreenCorners(piece, mirrorX, mirrorY, corners);
        BillboardScreenVertex* v = writer.Screen();
        for (int i = 0; i < 4; ++i) {
            const D3DXVECTOR4 p = Transform4(corners[i], m);
            // A w of 0 is replaced by 1 to keep the reciprocal finite.
            const float w = p.w != 0 ? p.w : 1.0f;
            // Direct3D 9 puts pixel centres at whole coordinates, so pre-transformed vertices are
            // moved by half a pixel to make texels fall on pixels; without it unscaled sprites
            // would blur.
            PutScreen(v[i], D3DXVECTOR3(p.x - 0.5f, p.y - 0.5f, p.z), 1.0f / w, diffuse, 0,
                      piece.TexCoords[i]);
        }
        writer.EndPiece(4, QuadPattern, 6);
    }
    D3DXVECTOR3 client;
    b.GetClientPosition(&client);
    item.Depth = client.z;
    return true;
}

// Kind 1: each piece's quad in its own frame.
bool BuildWorldQuads(BillboardBuildState& build, BillboardDrawItem& item, Billboard& b, const SharePage& page,
                     D3DCOLOR diffuse) {
    // The vertices stay in the piece's own frame, so they are correct only together with the world
    // matrix that BillboardDraw_DrawItem sets for each piece of this kind.
    ItemWriter writer(*build.Lists, item, true);
    const Flat flat = FlatOf(build, b, Origin(item.World));
    for (const SharePiece& piece : page.Pieces) {
        if (!writer.Room(4, 6)) return false;
        D3DXVECTOR3 corners[4];
        PieceCorners(piece, corners);
        BillboardWorldVertex* v = writer.World();
        for (int i = 0; i < 4; ++i)
            PutWorld(v[i], corners[i], diffuse, flat.Specular, piece.TexCoords[i]);
        writer.EndPiece(4, QuadPattern, 6);
    }
    item.Depth = build.Project(Origin(item.World)).z;
    return true;
}

// Kind 2: the camera-facing quads, flattened onto the billboard's depth.
bool BuildFlat(BillboardBuildState& build, BillboardDrawItem& item, Billboard& b, SharePage& page,
               D3DCOLOR diffuse) {
    const bool world = b.IsWorldVertices();
    ItemWriter writer(*build.Lists, item, world);
    const Flat flat = FlatOf(build, b, Origin(item.World));
    for (SharePiece& piece : page.Pieces) {
        if (!writer.Room(4, 6)) return false;
        D3DXMATRIX m;
        D3DXMatrixMultiply(&m, &BillboardDraw_PieceLocal(piece, item.Pass), &item.World);
        D3DXVECTOR3 corners[4];
        PieceCorners(piece, corners);
        const float user = b.GetUserParam(piece.BlendMode);
        for (int i = 0; i < 4; ++i) {
            D3DXVECTOR3 p;
            D3DXVec3TransformCoord(&p, &corners[i], &m);
            // The corner goes to render pixels, has its depth changed there and, for world
            // vertices, comes back to the world. It moves along its line of sight only, so the
            // picture on screen keeps its shape.
            D3DXVECTOR3 screen = build.Project(p);
            screen.z = CornerDepth(screen.z, flat, user);
            if (world)
                PutWorld(writer.World()[i], build.Unproject(screen), diffuse, flat.Specular,
                         piece.TexCoords[i]);
            else
                PutScreen(writer.Screen()[i], screen, 1.0f, diffuse, flat.Specular, piece.TexCoords[i]);
        }
        writer.EndPiece(4, QuadPattern, 6);
    }
    item.Depth = flat.Depth;
    return true;
}

// Kinds 3 and 4: the corners seen through the camera-facing quad, placed on
// the vertical plane through the billboard (kind 4: the rows below the origin
// on the ground).
bool BuildUpright(BillboardBuildState& build, BillboardDrawItem& item, Billboard& b, SharePage& page,
                  D3DCOLOR diffuse, bool split) {
    const bool world = b.IsWorldVertices();
    ItemWriter writer(*build.Lists, item, world);
    const D3DXVECTOR3 position = Origin(item.World);
    const Flat flat = FlatOf(build, b, position);
    D3DXPLANE vertical, ground;
    // Both planes pass through the billboard's position, so they meet in a level line there; that
    // line is where a split sprite folds from standing to lying.
    D3DXPlaneFromPointNormal(&vertical, &position, &build.UprightNormal);
    const D3DXVECTOR3 up(0, 1, 0);
    D3DXPlaneFromPointNormal(&ground, &position, &up);
    const bool mirrorY = b.IsMirrorY();
    for (SharePiece& piece : page.Pieces) {
        const int32_t count = split ? 6 : 4;
        if (!writer.Room(count, split ? 12 : 6)) return false;
        D3DXMATRIX m;
        D3DXMatrixMultiply(&m, &BillboardDraw_PieceLocal(piece, item.Pass), &item.World);
        D3DXVECTOR3 corners[6];
        D3DXVECTOR2 uv[6];
        const bool* onGround;
        static const bool quadGround[6] = {false, false, false, false, false, false};
        static const bool splitGround[6] = {false, false, false, false, true, true};
        // With Y mirrored the piece is upside down, so its top edge is the one that reaches below
        // the origin and goes on the ground.
        static const bool splitGroundMirrored[6] = {true, true, false, false, false, false};
        if (split) {
            // Rows of two: the top edge, the origin row, the bottom edge.
            const float row = std::clamp(-piece.Offset.y, 0.0f, piece.Size.y);
            // The row is the height of the billboard's origin inside the piece. With an offset of
            // -3 and a height of 4 it is 3, so three units stand and one lies. An offset of -6
            // clamps it to 4 and leaves the lower part empty; an offset of 1 clamps it to 0 and
            // leaves the upper part empty.
            const float w = piece.Size.x, h = piece.Size.y;
            corners[0] = D3DXVECTOR3(0, 0, 0);
            corners[1] = D3DXVECTOR3(w, 0, 0);
            corners[2] = D3DXVECTOR3(w, row, 0);
            corners[3] = D3DXVECTOR3(0, row, 0);
            corners[4] = D3DXVECTOR3(w, h, 0);
            corners[5] = D3DXVECTOR3(0, h, 0);
            uv[0] = piece.TexCoords[0];
            uv[1] = piece.TexCoords[1];
            // The fold takes its v from the piece's origin texture coordinate and its u from the
            // left and right edges, so the image runs on across the fold.
            uv[2] = D3DXVECTOR2(piece.TexCoords[1].x, piece.OriginTexCoord.y);
            uv[3] = D3DXVECTOR2(piece.TexCoords[0].x, piece.OriginTexCoord.y);
            uv[4] = piece.TexCoords[2];
            uv[5] = piece.TexCoords[3];
            onGround = mirrorY ? splitGroundMirrored : splitGround;
        } else {
            PieceCorners(piece, corners);
            for (int i = 0; i < 4; ++i)
                uv[i] = piece.TexCoords[i];
            onGround = quadGround;
        }
        const float user = b.GetUserParam(piece.BlendMode);
        for (int i = 0; i < count; ++i) {
            D3DXVECTOR3 p;
            D3DXVec3TransformCoord(&p, &corners[i], &m);
            const D3DXVECTOR3 screen = build.Project(p);
            // The near and far points of the line of sight through this corner. Any point on that
            // line projects to the same pixel, so placing the corner on a plane changes its depth
            // but not where it appears.
            build.Scratch[0][0] = build.Unproject(D3DXVECTOR3(screen.x, screen.y, 0));
            build.Scratch[0][1] = build.Unproject(D3DXVECTOR3(screen.x, screen.y, 1));
            D3DXVECTOR3 placed;
            // A ray along the plane keeps the camera-facing corner.
            if (!D3DXPlaneIntersectLine(&placed, onGround[i] ? &ground : &vertical, &build.Scratch[0][0],
                                        &build.Scratch[0][1]))
                placed = p;
            if (world) {
                PutWorld(writer.World()[i], placed, diffuse, flat.Specular, uv[i]);
            } else {
                // Screen vertices need the depth of the new place, so it is projected again; the
                // flattening and the user value apply on this branch only, while world vertices
                // stay exactly on the plane.
                D3DXVECTOR3 s = build.Project(placed);
                s.z = CornerDepth(s.z, flat, user);
                PutScreen(writer.Screen()[i], s, 1.0f, diffuse, flat.Specular, uv[i]);
            }
        }
        if (split)
            writer.EndPiece(6, SplitPattern, 12);
        else
            writer.EndPiece(4, QuadPattern, 6);
    }
    item.Depth = flat.Depth;
    return true;
}

// The page a track shows for the player's page: an extra share may map it to
// one of its own or hide it (-1).
int32_t TrackPage(const BillboardPlayer& player, const BillboardTrack& track, bool main) {
    const int32_t page = player.GetPageIndex();
    // The main track shows the player's page as it is, and a negative page is passed on unmapped.
    return main || page < 0 ? page : track.GetShare()->MapPage(page);
}

// Picks the builder from the billboard's current settings. A split needs an unrotated sprite,
// because only then is the origin row level and the same pair of corners always below it; a
// rotated one is built as a plain upright quad.
int32_t KindOf(Billboard& b) {
    if (!b.Is3D()) return BILLBOARD_DRAW_SCREEN;
    if (!b.IsUpright()) return BILLBOARD_DRAW_FLAT;
    if (b.IsGroundSplit() && b.GetTransform().IsRotationIdentity()) return BILLBOARD_DRAW_SPLIT;
    return BILLBOARD_DRAW_UPRIGHT;
}

void AddTrackItem(BillboardDrawLists& lists, Billboard* b, BillboardTrack* track, int32_t page,
                  int32_t pass) {
    const SharePage* shown = track->GetShare()->GetPage(page);
    // A hidden page or one without pieces makes no item, so queued items had at least one piece
    // when they were added.
    if (!shown || shown->Pieces.empty()) return;
    BillboardDrawItem item;
    item.Owner = b;
    item.Track = track;
    item.Page = page;
    item.Kind = KindOf(*b);
    item.Pass = pass;
    const int32_t pieces = static_cast<int32_t>(shown->Pieces.size());
    const KindCounts counts = CountsOf(item.Kind);
    lists.Items.push_back(item);
    // Each pass is counted by itself: three flat pieces add 12 screen vertices, 12 world vertices
    // and 18 indices, and as much again when the sprite glows.
    lists.NeedPieces += pieces;
    lists.NeedScreenVertices += counts.Screen * pieces;
    lists.NeedWorldVertices += counts.World * pieces;
    lists.NeedIndices += counts.Indices * pieces;
}

// The pieces' corners of the page on show in render pixels, every track;
// false when there is none.
template <class Visit> bool VisitShownCorners(Billboard& b, Visit visit) {
    BillboardPlayer* player = b.GetPlayer();
    if (!b.IsBound() || !player) return false;
    BillboardCore& core = *b.GetCore();
    D3DXMATRIX cameraInverse, world;
    if (b.Is3D()) {
        GetCameraRotation(nullptr, &cameraInverse);
        BillboardDraw_ItemWorld(&world, b, cameraInverse);
    }
    bool any = false;
    const auto& tracks = player->GetTracks();
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const SharePage* shown = tracks[t]->GetShare()->GetPage(TrackPage(*player, *tracks[t], t == 0));
        if (!shown) continue;
        for (const SharePiece& piece : shown->Pieces) {
            D3DXVECTOR3 corners[4];
            if (b.Is3D()) {
                // BillboardDraw_PieceLocal writes its cache into the piece, which is why the const
                // is cast away. Asking for the normal pass here may replace a cached glow matrix;
                // the next glow request builds it again.
                SharePiece& cached = const_cast<SharePiece&>(piece);
                D3DXMATRIX m;
                D3DXMatrixMultiply(&m, &BillboardDraw_PieceLocal(cached, BILLBOARD_PASS_NORMAL), &world);
                PieceCorners(piece, corners);
                for (D3DXVECTOR3& c : corners) {
                    D3DXVECTOR3 p;
                    D3DXVec3TransformCoord(&p, &c, &m);
                    core.Project(&c, &p);
                }
            } else {
                // The same corners as in BuildScreen, but without its half-pixel shift, which
                // serves rasterising only.
                ScreenCorners(piece, b.IsMirrorX(), b.IsMirrorY(), corners);
                for (D3DXVECTOR3& c : corners) {
                    const D3DXVECTOR3 local = c;
                    D3DXVec3TransformCoord(&c, &local, &b.GetTransform().GetMatrix());
                }
            }
            for (const D3DXVECTOR3& c : corners)
                visit(c);
            any = true;
        }
    }
    return any;
}

} // namespace

// ---- Blending ---------------------------------------------------------------

int32_t BillboardDraw_BlendIndex(int32_t blendSet, int32_t mode, bool glow) {
    // The clamp keeps any mode inside the table's seven columns. For example, set 0 with mode 1
    // gives 1, but in the glow pass mode 1 first becomes 2 and the result is 2.
    mode = std::clamp(mode, 0, 6);
    if (glow && mode < 6) mode = GlowModes[mode];
    return BlendTable[BlendRow(blendSet)][mode];
}

// ---- Matrices ---------------------------------------------------------------

void BillboardDraw_ItemWorld(D3DXMATRIX* out, Billboard& b, const D3DXMATRIX& cameraInverse) {
    // Row vectors make the first factor act first. The half turn about X comes first because
    // pieces are laid out with y growing downwards while the world's y grows upwards.
    BillboardTransformSet& t = b.GetTransform();
    D3DXMATRIX m = GetHalfTurnX();
    D3DXMatrixMultiply(&m, &m, &t.ScaleMatrix());
    D3DXMatrixMultiply(&m, &m, &t.RotationMatrix());
    // Mirroring follows the rotation, so the rotated picture is mirrored as a whole; before it, a
    // mirrored sprite would still turn in the unmirrored direction.
    if (b.IsMirrorX()) D3DXMatrixMultiply(&m, &m, &GetHalfTurnY());
    if (b.IsMirrorY()) D3DXMatrixMultiply(&m, &m, &GetHalfTurnX());
    // Turning towards the camera must come before the move to the position, so that the sprite
    // turns about its own origin and not about the world's.
    D3DXMatrixMultiply(&m, &m, &cameraInverse);
    D3DXMatrixMultiply(&m, &m, &t.PositionMatrix());
    D3DXMatrixMultiply(out, &m, &b.GetWorldMatrix());
}

const D3DXMATRIX& BillboardDraw_PieceLocal(SharePiece& piece, int32_t pass) {
    // One matrix is kept per piece, with the pass as its only key. Code that changes a piece's
    // size, offset, scale or rotation must reset LocalCached, or the old matrix stays in use. The
    // returned reference points into the piece and changes with the next call for another pass, so
    // use it at once.
    if (piece.LocalCached && piece.LocalPass == pass) return piece.Local;
    D3DXMATRIX m;
    if (piece.Kgx) {
        const D3DXVECTOR3 centre(piece.Size.x / 2, piece.Size.y / 2, 0);
        D3DXMATRIX step;
        // Moves the piece's centre to the origin, so that the scaling and the rotation below act
        // about the centre and not about the top left corner.
        D3DXMatrixTranslation(&m, -centre.x, -centre.y, 0);
        D3DXMatrixScaling(&step, piece.Scale.x, piece.Scale.y, piece.Scale.z);
        D3DXMatrixMultiply(&m, &m, &step);
        if (pass == BILLBOARD_PASS_GLOW) {
            // About the point half-way between the centre and the billboard's
            // origin, which lies at -offset from the piece's corner.
            const D3DXVECTOR3 about((-piece.Offset.x - centre.x) / 2, (-piece.Offset.y - centre.y) / 2, 0);
            // With size 4 x 2 and offset (-2, -2) the centre is (2, 1) and the billboard's origin
            // lies at (0, 1) from it, so the glow grows about (0, 0.5).
            D3DXMatrixTranslation(&step, -about.x, -about.y, 0);
            D3DXMatrixMultiply(&m, &m, &step);
            D3DXMatrixScaling(&step, BILLBOARD_GLOW_ENLARGE, BILLBOARD_GLOW_ENLARGE, BILLBOARD_GLOW_ENLARGE);
            D3DXMatrixMultiply(&m, &m, &step);
            D3DXMatrixTranslation(&step, about.x, about.y, 0);
            D3DXMatrixMultiply(&m, &m, &step);
        }
        D3DXMatrixRotationYawPitchRoll(&step, -piece.Rotation.y, piece.Rotation.x, -piece.Rotation.z);
        D3DXMatrixMultiply(&m, &m, &step);
        // Undoes the move to the centre, then the offset puts the corner in its place relative to
        // the billboard's origin.
        D3DXMatrixTranslation(&step, centre.x, centre.y, 0);
        D3DXMatrixMultiply(&m, &m, &step);
        D3DXMatrixTranslation(&step, piece.Offset.x, piece.Offset.y, 0);
        D3DXMatrixMultiply(&m, &m, &step);
    } else {
        // Such a piece has only its offset, and the matrix is the same in both passes: it is not
        // enlarged for the glow.
        D3DXMatrixTranslation(&m, piece.Offset.x, piece.Offset.y, 0);
    }
    piece.Local = m;
    piece.LocalPass = pass;
    piece.LocalCached = true;
    return piece.Local;
}

// ---- Draw items -------------------------------------------------------------

void BillboardPlayer::AddDrawItems(BillboardDrawLists& lists) {
    if (Tracks.empty() || !Owner) return;
    const bool glow = Owner->IsGlow() != 0;
    // With one track there is nothing to order, so the items are added directly, the normal pass
    // before its glow.
    if (Tracks.size() == 1) {
        AddTrackItem(lists, Owner, Tracks[0].get(), PageIndex, BILLBOARD_PASS_NORMAL);
        if (glow) AddTrackItem(lists, Owner, Tracks[0].get(), PageIndex, BILLBOARD_PASS_GLOW);
        return;
    }
    struct Entry {
        BillboardTrack* Track;
        int32_t Page;
        int32_t Pass;
        int32_t Order;
    };
    // One entry per track and pass, collected first because the cloth orders of all the tracks
    // must be known before any item is added.
    std::vector<Entry> entries;
    entries.reserve(Tracks.size() * 2);
    bool ordered = false;
    for (std::size_t t = 0; t < Tracks.size(); ++t) {
        BillboardTrack* track = Tracks[t].get();
        const int32_t page = TrackPage(*this, *track, t == 0);
        int32_t order = 0;
        // The main track keeps order 0, so extras with a negative order are added before it and
        // those with a positive order after it.
        if (t != 0) {
            const ShareCloth& cloth = track->GetShare()->GetCloth();
            if (cloth.HasOrder)
                order = page >= 0 && static_cast<std::size_t>(page) < cloth.Order.size()
                            ? cloth.Order[static_cast<std::size_t>(page)]
                            : cloth.DefaultOrder;
        }
        ordered = ordered || order != 0;
        entries.push_back({track, page, BILLBOARD_PASS_NORMAL, order});
        if (glow) entries.push_back({track, page, BILLBOARD_PASS_GLOW, order});
    }
    // Without any order the items stay track by track, each followed by its glow. One order other
    // than 0 switches to all normal passes first and then all glows: orders 0, -1 and 2 give -1,
    // 0, 2 and then the glows as -1, 0, 2. The stable sort keeps tracks of equal order in track
    // order.
    if (ordered)
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.Pass != b.Pass ? a.Pass < b.Pass : a.Order < b.Order;
        });
    for (const Entry& e : entries)
        AddTrackItem(lists, Owner, e.Track, e.Page, e.Pass);
}

// Fills one queued item; the buffers of build.Lists must be locked. False means that there was
// nothing to build or that the room ran out, in which case the pieces finished before that stay
// recorded in the item.
bool BillboardDraw_BuildItem(BillboardBuildState& build, BillboardDrawItem& item) {
    Billboard* b = item.Owner;
    if (!b || !item.Track || !build.Lists) return false;
    SharePage* page = const_cast<SharePage*>(item.Track->GetShare()->GetPage(item.Page));
    if (!page || page->Pieces.empty()) return false;
    BillboardDrawLists& lists = *build.Lists;
    // Notes for the whole lists that some piece uses an image mode other than 0.
    for (const SharePiece& piece : page->Pieces)
        if (piece.BlendMode != 0) lists.BlendedPieces = true;
    const D3DCOLOR diffuse = PassColor(b->GetColor(), item.Pass == BILLBOARD_PASS_GLOW);
    if (item.Kind == BILLBOARD_DRAW_SCREEN) {
        D3DXMatrixIdentity(&item.World);
        return BuildScreen(lists, item, *b, *page, diffuse);
    }
    // Must be set before any 3D builder runs: they take the position, the depth and the piece
    // transforms from it.
    BillboardDraw_ItemWorld(&item.World, *b, build.CameraInverse);
    switch (item.Kind) {
    case BILLBOARD_DRAW_WORLD_QUADS:
        return BuildWorldQuads(build, item, *b, *page, diffuse);
    case BILLBOARD_DRAW_FLAT:
        return BuildFlat(build, item, *b, *page, diffuse);
    case BILLBOARD_DRAW_UPRIGHT:
        return BuildUpright(build, item, *b, *page, diffuse, false);
    case BILLBOARD_DRAW_SPLIT:
        return BuildUpright(build, item, *b, *page, diffuse, true);
    default:
        return false;
    }
}

// ---- Drawing ----------------------------------------------------------------

void BillboardDraw_DrawItem(BillboardDrawLists& lists, BillboardRenderState& state, BillboardDrawItem& item) {
    if (item.PieceCount <= 0 || !item.Vertices || !lists.Indices.GetBuffer()) return;
    IDirect3DDevice9* device = D3DApp ? D3DApp->Device : nullptr;
    Billboard* b = item.Owner;
    if (!device || !b || !item.Track) return;
    SharePage* page = const_cast<SharePage*>(item.Track->GetShare()->GetPage(item.Page));
    // Piece k of the item is matched with piece k of the page, so the page must still have at
    // least as many pieces as were built.
    if (!page || page->Pieces.size() < static_cast<std::size_t>(item.PieceCount)) return;
    const bool glow = item.Pass == BILLBOARD_PASS_GLOW;
    bool started = false;
    DWORD savedReference = 0;
    bool referenceRead = false;
    for (int32_t k = 0; k < item.PieceCount; ++k) {
        const std::size_t at = static_cast<std::size_t>(item.FirstPiece + k);
        if (at >= lists.Pieces.size()) break;
        const BillboardPieceRange& range = lists.Pieces[at];
        SharePiece& piece = page->Pieces[static_cast<std::size_t>(k)];
        const int32_t blend = BillboardDraw_BlendIndex(b->GetBlendSet(), piece.BlendMode, glow);
        // Bit n of the mask admits blend index n, so a mask of 4 draws only the pieces whose index
        // is 2. The same item can thus be passed once per blend pass and draws a different part of
        // its pieces each time.
        if (!(state.Mask & (1u << blend)) || range.TriangleCount <= 0) continue;
        BillboardTexture* entry = item.Track->GetTexture(piece.Image);
        IDirect3DTexture9* texture =
            entry ? (glow && b->IsGlowHalf() ? entry->GetHalfD3DTexture() : entry->GetD3DTexture()) : nullptr;
        if (!texture) continue;
        // Buffers and the alpha reference are set at the first piece that is really drawn, so an
        // item outside the mask leaves the device as it was.
        if (!started) {
            started = true;
            if (!item.WorldVertices) state.SetWorld(GetIdentityMatrix());
            state.SetStream(item.Vertices->GetBuffer(), 0, item.Vertices->GetStride(),
                            item.Vertices->GetFvf());
            state.SetIndices(lists.Indices.GetBuffer());
            // The read can fail, for instance on a pure device; the reference is then neither
            // changed nor restored.
            referenceRead = SUCCEEDED(device->GetRenderState(D3DRS_ALPHAREF, &savedReference));
            if (referenceRead) {
                DWORD reference = savedReference;
                const DWORD alpha = b->GetColor() >> 24;
                if (glow) {
                    // The glow is drawn at half alpha, so the reference is lowered to 4 at most to
                    // keep its faint pixels from being rejected.
                    reference = std::min<DWORD>(savedReference, 4);
                } else if (alpha < 255) {
                    // The reference shrinks with the sprite's alpha so that fading does not eat
                    // away its edges: a saved 128 at alpha 128 gives 64. The lower limit is 4, or
                    // the saved value if that is smaller, so fully transparent pixels are still
                    // rejected when the saved reference was above 0.
                    reference =
                        std::max<DWORD>(std::min<DWORD>(savedReference, 4), alpha * savedReference / 255);
                    if (reference > 254) reference = 255;
                }
                if (reference != savedReference) device->SetRenderState(D3DRS_ALPHAREF, reference);
            }
        }
        // Only quads kept in their piece's frame need the piece's transform.
        if (item.Kind == BILLBOARD_DRAW_WORLD_QUADS) {
            D3DXMATRIX m;
            D3DXMatrixMultiply(&m, &BillboardDraw_PieceLocal(piece, item.Pass), &item.World);
            state.SetWorld(m);
        } else if (item.WorldVertices) {
            // These vertices are already in world space, and a matrix left by an earlier item
            // would move them a second time.
            state.SetWorld(GetIdentityMatrix());
        }
        state.SetBlend(blend);
        state.SetTexture(texture);
        // FirstVertex is the base added to the item-relative indices, and the vertex range is the
        // whole item, as a piece's indices may lie anywhere in it.
        const HRESULT hr = device->DrawIndexedPrimitive(
            D3DPT_TRIANGLELIST, item.FirstVertex, 0, static_cast<UINT>(item.VertexCount),
            static_cast<UINT>(range.StartIndex), static_cast<UINT>(range.TriangleCount));
        if (FAILED(hr)) Log_Printf("%s", DXGetErrorString9(hr));
    }
    // The reference was set on the device directly, so it is put back here for whatever is drawn
    // next.
    if (started && referenceRead) device->SetRenderState(D3DRS_ALPHAREF, savedReference);
}

// ---- Anchor points and bounds -----------------------------------------------

int32_t Billboard::GetPointCount(int32_t page) {
    // An unbound billboard gives -1, which sets it apart from a page with no points.
    if (!IsBound()) return -1;
    return Share->GetPointCount(page);
}

// Gives anchor point i of a page in render pixels. When the billboard is unbound or has no such
// point, the result is 0 and out holds the not-given value in all three parts.
int Billboard::GetPointRender(int32_t page, int32_t i, D3DXVECTOR3* out) {
    if (!out) return 0;
    const D3DXVECTOR3 none(SPRITE_NOT_GIVEN_FLOAT, SPRITE_NOT_GIVEN_FLOAT, SPRITE_NOT_GIVEN_FLOAT);
    D3DXVECTOR3 point;
    if (!IsBound() || !Share->GetPoint(page, i, &point)) {
        *out = none;
        return 0;
    }
    if (Is3D()) {
        // The point lies in the sprite's plane, like its pieces.
        D3DXMATRIX cameraInverse, world;
        GetCameraRotation(nullptr, &cameraInverse);
        BillboardDraw_ItemWorld(&world, *this, cameraInverse);
        // Points are stored in pixels, while the item matrix works in world units. Mirroring is
        // part of that matrix, whereas the 2D branch has to negate the coordinates itself.
        const D3DXVECTOR3 local(point.x / SPRITE_PIXELS_PER_UNIT, point.y / SPRITE_PIXELS_PER_UNIT, 0);
        D3DXVECTOR3 placed;
        D3DXVec3TransformCoord(&placed, &local, &world);
        Core->Project(out, &placed);
    } else {
        const D3DXVECTOR3 local(IsMirrorX() ? -point.x : point.x, IsMirrorY() ? -point.y : point.y, 0);
        D3DXVec3TransformCoord(out, &local, &Transform.GetMatrix());
    }
    return 1;
}

// Takes the render position back through the view, so it works for 2D billboards too; their z is
// then read as a depth on the line of sight. On failure out receives the not-given vector.
int Billboard::GetPointWorld(int32_t page, int32_t i, D3DXVECTOR3* out) {
    D3DXVECTOR3 render;
    if (!GetPointRender(page, i, &render)) {
        if (out) *out = render;
        return 0;
    }
    Core->Unproject(out, &render);
    return 1;
}

// The render position with x and y converted to client space and z unchanged; on failure out
// receives the not-given vector.
int Billboard::GetPointClient(int32_t page, int32_t i, D3DXVECTOR3* out) {
    D3DXVECTOR3 render;
    if (!GetPointRender(page, i, &render)) {
        if (out) *out = render;
        return 0;
    }
    Core->RenderToClient3(out, &render);
    return 1;
}

// The smallest upright rectangle around all the pieces on show, extra tracks included, without the
// enlargement of the glow. A hidden or empty billboard returns 0 and leaves both outputs
// untouched; either output may be null.
int Billboard::GetBoundsRender(D3DXVECTOR2* topLeft, D3DXVECTOR2* bottomRight) {
    if (!IsVisible()) return 0;
    // The limits start inside out, so the first corner visited sets all four of them.
    D3DXVECTOR2 low(FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX);
    const bool any = VisitShownCorners(*this, [&](const D3DXVECTOR3& c) {
        low.x = std::min(low.x, c.x);
        low.y = std::min(low.y, c.y);
        high.x = std::max(high.x, c.x);
        high.y = std::max(high.y, c.y);
    });
    if (!any) return 0;
    if (topLeft) *topLeft = low;
    if (bottomRight) *bottomRight = high;
    return 1;
}

// Converts the two finished corners of the render rectangle instead of measuring again, so the
// result is exact for converters that scale and shift each axis by itself.
int Billboard::GetBoundsClient(D3DXVECTOR2* topLeft, D3DXVECTOR2* bottomRight) {
    D3DXVECTOR2 low, high;
    if (!GetBoundsRender(&low, &high)) return 0;
    if (topLeft) Core->RenderToClient(topLeft, &low);
    if (bottomRight) Core->RenderToClient(bottomRight, &high);
    return 1;
}

// The render bounds in whole pixels. Unlike the two methods above it needs its output: a null out
// returns 0.
int Billboard::GetBoundsRect(RECT* out) {
    D3DXVECTOR2 low, high;
    if (!out || !GetBoundsRender(&low, &high)) return 0;
    Sprite_RoundRect(out, FRect(low.x, low.y, high.x, high.y));
    return 1;
}
