/*
 * Holds viewport, projection, view and world, and projects points through their product. The
 * setters clear the cache bits of the products that depend on the changed matrix, and the getters
 * rebuild a product only when its bit is clear. World x view x projection is built on top of the
 * cached view x projection, so a new world matrix costs one multiplication. Even a plain
 * projection may fill the cache, which is why those methods are not const.
 */
#include "engine/graphics/ViewSnapshot.h"

#include <cstring>

#include "engine/graphics/D3DApplication.h"

namespace {

constexpr uint8_t CachedNormalized = 0x1;
constexpr uint8_t CachedViewProjection = 0x2;
constexpr uint8_t CachedWorldViewProjection = 0x4;

// Compares bits, not numbers: 0.0 and -0.0 count as different, which costs a needless rebuild but
// never leaves a stale product.
bool Same(const void* a, const void* b, std::size_t size) {
    return std::memcmp(a, b, size) == 0;
}

} // namespace

// The cache bits start clear, so the identity products set here are recomputed on first request.
ViewSnapshot::ViewSnapshot() : Viewport{0, 0, 800, 600, 0.0f, 1.0f} {
    D3DXMatrixIdentity(&Projection);
    D3DXMatrixIdentity(&View);
    D3DXMatrixIdentity(&World);
    D3DXMatrixIdentity(&NormalizedProjection);
    D3DXMatrixIdentity(&ViewProjection);
    D3DXMatrixIdentity(&WorldViewProjection);
}

// Without the application the old values stay, and without a device the old viewport does.
void ViewSnapshot::Capture() {
    if (D3DApp) {
        if (D3DApp->Device) D3DApp->Device->GetViewport(&Viewport);
        D3DApp->GetTransform(D3DTS_PROJECTION, &Projection);
        D3DApp->GetTransform(D3DTS_VIEW, &View);
        D3DApp->GetTransform(D3DTS_WORLD, &World);
    }
    // The matrices were overwritten without comparison, so each product has to count as stale.
    CacheFlags = 0;
}

// No product contains the viewport, so the cache bits stay.
bool ViewSnapshot::SetViewport(const D3DVIEWPORT9& viewport) {
    if (Same(&viewport, &Viewport, sizeof viewport)) return false;
    Viewport = viewport;
    return true;
}

bool ViewSnapshot::SetProjection(const D3DXMATRIX& projection) {
    if (Same(&projection, &Projection, sizeof projection)) return false;
    Projection = projection;
    // The projection is a factor of all three products; a new view spares the normalised
    // projection, and a new world spares view x projection as well.
    CacheFlags &=
        static_cast<uint8_t>(~(CachedNormalized | CachedViewProjection | CachedWorldViewProjection));
    return true;
}

bool ViewSnapshot::SetView(const D3DXMATRIX& view) {
    if (Same(&view, &View, sizeof view)) return false;
    View = view;
    CacheFlags &= static_cast<uint8_t>(~(CachedViewProjection | CachedWorldViewProjection));
    return true;
}

bool ViewSnapshot::SetWorld(const D3DXMATRIX& world) {
    if (Same(&world, &World, sizeof world)) return false;
    World = world;
    CacheFlags &= static_cast<uint8_t>(~CachedWorldViewProjection);
    return true;
}

const D3DXMATRIX& ViewSnapshot::GetViewProjection() {
    if (!(CacheFlags & CachedViewProjection)) {
        // Row vectors are used, so the transform applied first stands on the left.
        D3DXMatrixMultiply(&ViewProjection, &View, &Projection);
        CacheFlags |= CachedViewProjection;
    }
    return ViewProjection;
}

const D3DXMATRIX& ViewSnapshot::GetWorldViewProjection() {
    if (!(CacheFlags & CachedWorldViewProjection)) {
        D3DXMatrixMultiply(&WorldViewProjection, &World, &GetViewProjection());
        CacheFlags |= CachedWorldViewProjection;
    }
    return WorldViewProjection;
}

const D3DXMATRIX& ViewSnapshot::GetNormalizedProjection() {
    if (!(CacheFlags & CachedNormalized)) {
        NormalizedProjection = Projection;
        // Taken before the loop, which overwrites the element it came from. With _34 = 2 each
        // element is halved and _34 becomes 1. At 0, as in an orthographic projection, the matrix
        // stays as it is, avoiding a division by zero.
        const float w = Projection._34;
        if (w != 1.0f && w != 0.0f)
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                    NormalizedProjection.m[row][column] /= w;
        CacheFlags |= CachedNormalized;
    }
    return NormalizedProjection;
}

D3DXVECTOR3* ViewSnapshot::Project(D3DXVECTOR3* out, const D3DXVECTOR3* in) {
    // The whole product goes in as the world matrix; D3DX treats the null projection and view as
    // identity.
    return D3DXVec3Project(out, in, &Viewport, nullptr, nullptr, &GetWorldViewProjection());
}

D3DXVECTOR3* ViewSnapshot::Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* in) {
    return D3DXVec3Unproject(out, in, &Viewport, nullptr, nullptr, &GetWorldViewProjection());
}

// The product is local, so the snapshot's world matrix and its cached product stay untouched.
D3DXVECTOR3* ViewSnapshot::Project(D3DXVECTOR3* out, const D3DXVECTOR3* in, const D3DXMATRIX& world) {
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, &world, &GetViewProjection());
    return D3DXVec3Project(out, in, &Viewport, nullptr, nullptr, &product);
}

D3DXVECTOR3* ViewSnapshot::Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* in, const D3DXMATRIX& world) {
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, &world, &GetViewProjection());
    return D3DXVec3Unproject(out, in, &Viewport, nullptr, nullptr, &product);
}

// Returns either the cached product or scratch, so the caller's scratch must live as long as the
// reference is used. The caches never receive a product made with a given matrix.
const D3DXMATRIX& ViewSnapshot::Product(D3DXMATRIX& scratch, const D3DXMATRIX* projection,
                                        const D3DXMATRIX* view, const D3DXMATRIX* world) {
    if (!projection && !view) {
        if (!world) return GetWorldViewProjection();
        D3DXMatrixMultiply(&scratch, world, &GetViewProjection());
        return scratch;
    }
    // A given view or projection rules out the cached view x projection, so the chain is
    // multiplied afresh, with the snapshot's own matrix for each null.
    D3DXMatrixMultiply(&scratch, world ? world : &World, view ? view : &View);
    // D3DXMatrixMultiply allows its output to be one of its inputs.
    D3DXMatrixMultiply(&scratch, &scratch, projection ? projection : &Projection);
    return scratch;
}

D3DXVECTOR3* ViewSnapshot::Project(D3DXVECTOR3* out, const D3DXVECTOR3* in, const D3DXMATRIX* projection,
                                   const D3DXMATRIX* view, const D3DXMATRIX* world) {
    D3DXMATRIX scratch;
    return D3DXVec3Project(out, in, &Viewport, nullptr, nullptr, &Product(scratch, projection, view, world));
}

D3DXVECTOR3* ViewSnapshot::Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* in, const D3DXMATRIX* projection,
                                     const D3DXMATRIX* view, const D3DXMATRIX* world) {
    D3DXMATRIX scratch;
    return D3DXVec3Unproject(out, in, &Viewport, nullptr, nullptr,
                             &Product(scratch, projection, view, world));
}
