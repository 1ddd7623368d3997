/*
 * Builds indexed grids, bends them into shapes and rewrites their vertices in place. BuildGrid
 * makes the buffers and indices, and each shape builder then fills the vertices through
 * EachVertex, as do the later colour, alpha and texture coordinate changes. A grid has one more
 * vertex than cells in each direction, so round shapes repeat their first column at the seam.
 * ShapeBuffers owns the Direct3D buffers, and CShapeMesh owns the ShapeBuffers.
 */
#include "effect/framework/ShapeMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effect/framework/D3DXInfo.h"
#include "effect/framework/EffectColor.h"
#include "effect/framework/ScopedStates.h"
#include "engine/graphics/D3DApplication.h"
#include "sprite/DeviceGuards.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
// 16-bit indices reach this many vertices.
constexpr int64_t kMaxVertices = 65536;

IDirect3DDevice9* Device() {
    return D3DApp ? D3DApp->Device : nullptr;
}

template <class T> void Let(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// A new managed buffer of `count` elements with min(old, new) of the old
// copied over when asked; the new one, or null.
template <class Buffer, class Create>
Buffer* Remake(Buffer* old, UINT oldCount, UINT count, UINT size, bool keep, Create&& create) {
    // The old buffer is never released here, so on null the caller still has it intact. Ownership
    // of the new one passes to the caller.
    Buffer* made = nullptr;
    if (FAILED(create(count * size, &made)) || !made) return nullptr;
    if (keep && old) {
        void *from = nullptr, *to = nullptr;
        // Copies only what both sides can hold: going from 100 elements to 60 copies 60, and from
        // 60 to 100 leaves the last 40 unset.
        const UINT bytes = std::min(oldCount, count) * size;
        // If the second lock fails, the first is undone inside the condition; the comma expression
        // then yields false.
        const bool copied =
            SUCCEEDED(old->Lock(0, bytes, &from, D3DLOCK_NOSYSLOCK)) &&
            (SUCCEEDED(made->Lock(0, bytes, &to, D3DLOCK_NOSYSLOCK)) || (old->Unlock(), false));
        if (!copied) {
            made->Release();
            return nullptr;
        }
        if (bytes) std::memcpy(to, from, bytes);
        made->Unlock();
        old->Unlock();
    }
    return made;
}

} // namespace

// ---- ShapeBuffers ----------------------------------------------------------------

ShapeBuffers::~ShapeBuffers() {
    Let(vertices.buffer);
    Let(indices.buffer);
}

// Each count is stored only after its buffer exists, so count and buffer stay in step. Zero frees
// a buffer and, like an unchanged count, needs no device. Vertices go first: if the indices then
// fail, false is returned with the vertex change already made.
bool ShapeBuffers::Resize(UINT vertexCount, UINT indexCount, bool keep) {
    IDirect3DDevice9* device = Device();
    if (vertexCount != vertices.count) {
        if (vertexCount == 0) {
            Let(vertices.buffer);
        } else {
            if (!device) return false;
            const VertexHolder& v = vertices;
            IDirect3DVertexBuffer9* made =
                Remake(v.buffer, v.count, vertexCount, v.stride, keep,
                       [&](UINT bytes, IDirect3DVertexBuffer9** out) {
                           // Managed buffers are restored by Direct3D after a device reset, so the
                           // shapes need not be rebuilt.
                           return device->CreateVertexBuffer(bytes, 0, v.fvf, D3DPOOL_MANAGED, out, nullptr);
                       });
            if (!made) return false;
            Let(vertices.buffer);
            vertices.buffer = made;
        }
        vertices.count = vertexCount;
    }
    if (indexCount != indices.count) {
        if (indexCount == 0) {
            Let(indices.buffer);
        } else {
            if (!device) return false;
            const IndexHolder& x = indices;
            IDirect3DIndexBuffer9* made = Remake(x.buffer, x.count, indexCount, x.elementSize, keep,
                                                 [&](UINT bytes, IDirect3DIndexBuffer9** out) {
                                                     return device->CreateIndexBuffer(
                                                         bytes, 0, x.format, D3DPOOL_MANAGED, out, nullptr);
                                                 });
            if (!made) return false;
            Let(indices.buffer);
            indices.buffer = made;
        }
        indices.count = indexCount;
    }
    return true;
}

// The pointer returned is to the vertex at first, not to the start of the buffer. Null means
// nothing was locked; any other result must be paired with UnlockVertices.
ShapeVertex* ShapeBuffers::LockVertices(UINT first, UINT count, DWORD flags) {
    void* p = nullptr;
    if (!vertices.buffer || first + count > vertices.count ||
        FAILED(vertices.buffer->Lock(first * vertices.stride, count * vertices.stride, &p, flags)))
        return nullptr;
    return static_cast<ShapeVertex*>(p);
}

void ShapeBuffers::UnlockVertices() {
    if (vertices.buffer) vertices.buffer->Unlock();
}

uint16_t* ShapeBuffers::LockIndices(UINT first, UINT count, DWORD flags) {
    void* p = nullptr;
    if (!indices.buffer || first + count > indices.count ||
        FAILED(indices.buffer->Lock(first * indices.elementSize, count * indices.elementSize, &p, flags)))
        return nullptr;
    return static_cast<uint16_t*>(p);
}

void ShapeBuffers::UnlockIndices() {
    if (indices.buffer) indices.buffer->Unlock();
}

// Binds both buffers and the vertex format only for the call; the guards put the earlier bindings
// back on return. An empty draw or a missing buffer counts as failure.
bool ShapeBuffers::Draw(UINT primitiveCount, UINT firstIndex) {
    IDirect3DDevice9* device = Device();
    if (!device || !vertices.buffer || !indices.buffer || primitiveCount == 0) return false;
    const ScopedIndices boundIndices(indices.buffer);
    const ScopedStreamSource stream(0, vertices.buffer, 0, vertices.stride);
    const FvfGuard fvf(vertices.fvf);
    return SUCCEEDED(device->DrawIndexedPrimitive(type, 0, 0, vertices.count, firstIndex, primitiveCount));
}

// ---- CShapeMesh -----------------------------------------------------------------

CShapeMesh::~CShapeMesh() {
    delete buffers;
}

// Releases the old buffers before checking the sizes, so a failed build does not keep the previous
// shape. Vertices are left unfilled for the caller. With 2 columns and 1 row there are 6 vertices
// and 12 indices.
bool CShapeMesh::BuildGrid(int32_t columns_, int32_t rows_) {
    columns = columns_;
    rows = rows_;
    delete buffers;
    buffers = nullptr;
    if (columns < 1 || rows < 1) return false;
    // Widened to 64 bits before adding and multiplying, so huge sizes cannot wrap past the limit.
    // A grid of 255 by 255 just fits with 65536 vertices, the last having index 65535. Passing
    // this check also keeps the index count and the 16-bit casts below in range.
    const int64_t vertexCount = (static_cast<int64_t>(columns) + 1) * (static_cast<int64_t>(rows) + 1);
    if (vertexCount > kMaxVertices) return false;
    const UINT indexCount = static_cast<UINT>(columns) * static_cast<UINT>(rows) * 6;
    buffers = new ShapeBuffers();
    if (!buffers->Resize(static_cast<UINT>(vertexCount), indexCount, false)) return false;
    uint16_t* q = buffers->LockIndices(0, indexCount, D3DLOCK_NOSYSLOCK);
    if (!q) return false;
    const int32_t stride = columns + 1;
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < columns; ++j) {
            // Here d is the cell's corner in this row and e the one beneath it in the next. In the
            // 2 by 1 grid the first cell has d = 0 and e = 3, giving triangles 0, 1, 3 and 1, 4,
            // 3.
            const auto d = static_cast<uint16_t>(j + i * stride);
            const auto e = static_cast<uint16_t>(j + (i + 1) * stride);
            const uint16_t cell[6] = {d,
                                      static_cast<uint16_t>(d + 1),
                                      e,
                                      static_cast<uint16_t>(d + 1),
                                      static_cast<uint16_t>(e + 1),
                                      e};
            std::memcpy(q, cell, sizeof cell);
            q += 6;
        }
    buffers->UnlockIndices();
    return true;
}

// The grid's vertices, row by row: fill(vertex, i, j).
template <class Fill> bool CShapeMesh::EachVertex(Fill&& fill) {
    // The loops trust rows and columns to match the buffer. Resizing the buffers or changing those
    // fields on their own would send the writes past the locked range. Old contents stay readable,
    // which the alpha and projection fills rely on.
    if (!buffers) return false;
    const UINT count = buffers->vertices.count;
    ShapeVertex* v = buffers->LockVertices(0, count, D3DLOCK_NOSYSLOCK);
    if (!v) return false;
    for (int32_t i = 0; i <= rows; ++i)
        for (int32_t j = 0; j <= columns; ++j)
            fill(*v++, i, j);
    buffers->UnlockVertices();
    return true;
}

bool CShapeMesh::BuildSphereBand(int32_t columns_, int32_t rows_, float a0, float a1) {
    if (!BuildGrid(columns_, rows_)) return false;
    const float fc = static_cast<float>(columns), fr = static_cast<float>(rows);
    return EachVertex([&](ShapeVertex& v, int32_t i, int32_t j) {
        // The band angles are measured from the +Y pole: 0 gives y = 1, half of pi gives the
        // equator and pi gives y = -1.
        const float h = a0 + (a1 - a0) * static_cast<float>(i) / fr + kPi / 2;
        // Between the poles cos(h) is negative, which mirrors the ring through the axis, so column
        // 0 lies towards +Z here but towards -Z in BuildTube.
        const float phi = kTwoPi * static_cast<float>(j) / fc - kPi / 2;
        v = {std::cos(phi) * std::cos(h), std::sin(h),
             std::sin(phi) * std::cos(h), colour,
             static_cast<float>(j) / fc,  static_cast<float>(i) / fr};
    });
}

bool CShapeMesh::BuildTube(int32_t columns_, int32_t rows_, float r0, float r1) {
    if (!BuildGrid(columns_, rows_)) return false;
    const float fc = static_cast<float>(columns), fr = static_cast<float>(rows);
    return EachVertex([&](ShapeVertex& v, int32_t i, int32_t j) {
        // Row 0 is the top at y = 1 with radius r0, the last row the bottom at y = 0 with radius
        // r1. For r0 = 2, r1 = 4 and 4 rows, row 1 has radius 2.5 and y = 0.75.
        const float s = static_cast<float>(i) / fr;
        const float r = r0 + (r1 - r0) * s;
        const float phi = kTwoPi * static_cast<float>(j) / fc - kPi / 2;
        v = {r * std::cos(phi), 1.0f - s, r * std::sin(phi), colour, static_cast<float>(j) / fc, s};
    });
}

bool CShapeMesh::BuildPlane(int32_t columns_, int32_t rows_) {
    if (!BuildGrid(columns_, rows_)) return false;
    const float fc = static_cast<float>(columns), fr = static_cast<float>(rows);
    return EachVertex([&](ShapeVertex& v, int32_t i, int32_t j) {
        const float u = static_cast<float>(j) / fc, t = static_cast<float>(i) / fr;
        // Lies flat from -1 to 1 in x and z. Row 0 is the +Z edge, so texture v grows towards -Z.
        v = {2 * u - 1, 0, 1 - 2 * t, colour, u, t};
    });
}

bool CShapeMesh::BuildDisc(int32_t columns_, int32_t rows_) {
    if (!BuildGrid(columns_, rows_)) return false;
    const float fc = static_cast<float>(columns), fr = static_cast<float>(rows);
    return EachVertex([&](ShapeVertex& v, int32_t i, int32_t j) {
        // Rows are rings, and all of row 0 falls on the centre point. Row gradients therefore run
        // from the centre to the rim.
        const float r = static_cast<float>(i) / fr;
        const float phi = kTwoPi * static_cast<float>(j) / fc;
        const float x = std::cos(phi) * r, z = std::sin(phi) * r;
        // The texture is laid flat across the disc instead of wrapped round it: the centre samples
        // (0.5, 0.5) and x = 0.5 gives u = 0.75.
        v = {x, 0, z, colour, (x + 1) / 2, (z + 1) / 2};
    });
}

bool CShapeMesh::SetColour(D3DCOLOR c) {
    if (!EachVertex([c](ShapeVertex& v, int32_t, int32_t) { v.colour = c; })) return false;
    // Kept only after the fill succeeds; later builds give their vertices this colour.
    colour = c;
    return true;
}

bool CShapeMesh::SetColourGradient(const D3DXCOLOR& from, const D3DXCOLOR& to, EaseFn easing) {
    if (!easing) easing = Ease_Linear;
    const float fr = static_cast<float>(rows);
    int32_t row = -1;
    D3DCOLOR c = 0;
    if (!EachVertex([&](ShapeVertex& v, int32_t i, int32_t) {
            // The easing runs once per row, not per vertex. Starting row at -1 makes the first
            // vertex compute its colour.
            if (i != row) {
                row = i;
                c = ColorToARGB(from + (to - from) * easing(static_cast<float>(i) / fr));
            }
            v.colour = c;
        }))
        return false;
    colour = ColorToARGB(from);
    return true;
}

namespace {

uint32_t AlphaByte(int64_t a) {
    return static_cast<uint32_t>(std::clamp<int64_t>(a, 0, 255));
}

// Does not mask the alpha, so callers pass it through AlphaByte first; a larger value would lose
// its upper bits.
D3DCOLOR WithAlpha(D3DCOLOR c, uint32_t a) {
    return (c & 0x00FFFFFF) | a << 24;
}

} // namespace

// Replaces only the alpha byte of each vertex, so a colour gradient already in the mesh survives.
bool CShapeMesh::SetAlpha(int32_t a) {
    const uint32_t alpha = AlphaByte(a);
    if (!EachVertex([alpha](ShapeVertex& v, int32_t, int32_t) { v.colour = WithAlpha(v.colour, alpha); }))
        return false;
    colour = WithAlpha(colour, alpha);
    return true;
}

// Blends alpha down the rows and keeps each vertex's red, green and blue. From 200 to 100 at an
// eased 0.5 the step is -50 and the row gets 150. The stored colour is not updated here.
bool CShapeMesh::SetAlphaGradient(int32_t a0, int32_t a1, EaseFn easing) {
    if (!easing) easing = Ease_Linear;
    const float fr = static_cast<float>(rows);
    return EachVertex([&](ShapeVertex& v, int32_t i, int32_t) {
        // In floats, then truncated: an eased value out of range must not
        // overflow the integer it becomes.
        const float step =
            static_cast<float>(static_cast<int64_t>(a1) - a0) * easing(static_cast<float>(i) / fr);
        // A NaN or infinite step counts as 0, so that row falls back to a0.
        const int64_t a = std::isfinite(step) ? static_cast<int64_t>(std::clamp(step, -1e9f, 1e9f)) : 0;
        v.colour = WithAlpha(v.colour, AlphaByte(a0 + a));
    });
}

// Gives each vertex the texture coordinate of the screen point it covers now. The matrix takes
// mesh space to world space. Positions are read from the buffer, so call this before displacing
// them. Sizes that are zero, negative or NaN are refused, leaving the old coordinates.
bool CShapeMesh::ProjectUV(const D3DXMATRIX& matrix, float width, float height) {
    if (!(width > 0) || !(height > 0)) return false;
    const CD3DXInfo& view = EffectView();
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, &matrix, &view.ViewProjection());
    const float hw = view.HalfWidth(), hh = view.HalfHeight();
    return EachVertex([&](ShapeVertex& v, int32_t, int32_t) {
        const D3DXVECTOR3 p(v.x, v.y, v.z);
        D3DXVECTOR4 c;
        D3DXVec3Transform(&c, &p, &m);
        // Clip space runs from -1 to 1 with y upwards, pixels from 0 with y downwards, hence the
        // flipped sign. With a half width of 400, the middle of the screen is x = 400, and on a
        // texture 1024 wide u is 400.5 / 1024, about 0.391.
        const float x = hw * (c.x / c.w + 1), y = hh * (1 - c.y / c.w);
        // Pixel centres: half a texel in.
        v.u = (x + 0.5f) / width;
        v.v = (y + 0.5f) / height;
    });
}

bool CShapeMesh::Draw() {
    if (!buffers) return false;
    // Three indices make a triangle, so each grid cell counts as two.
    const UINT triangles = buffers->indices.count / 3;
    // Meshes with normals are drawn under whatever lighting state the device already has.
    if (buffers->vertices.fvf & D3DFVF_NORMAL) return buffers->Draw(triangles, 0);
    // Without normals, lit vertices would come out black.
    const ScopedRenderState lighting(D3DRS_LIGHTING, FALSE);
    return buffers->Draw(triangles, 0);
}
