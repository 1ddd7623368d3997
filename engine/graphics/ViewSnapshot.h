// A copy of the camera and viewport that sprites are placed with, and the
// matrix products computed from it on first request and kept until one of
// their factors changes.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/math.h"

class ViewSnapshot {
  public:
    ViewSnapshot();

    // Reads the device's viewport and the application's transform copies.
    void Capture();

    // Each true when the value differed (and was taken).
    bool SetViewport(const D3DVIEWPORT9& viewport);
    bool SetProjection(const D3DXMATRIX& projection);
    bool SetView(const D3DXMATRIX& view);
    bool SetWorld(const D3DXMATRIX& world);

    const D3DVIEWPORT9& GetViewport() const { return Viewport; }
    const D3DXMATRIX& GetProjection() const { return Projection; }
    const D3DXMATRIX& GetView() const { return View; }
    const D3DXMATRIX& GetWorld() const { return World; }
    const D3DXMATRIX& GetViewProjection();
    const D3DXMATRIX& GetWorldViewProjection();
    // The projection divided through by its _34.
    const D3DXMATRIX& GetNormalizedProjection();

    // World point to viewport pixels and depth, and back, through world x
    // view x projection.
    D3DXVECTOR3* Project(D3DXVECTOR3* out, const D3DXVECTOR3* in);
    D3DXVECTOR3* Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* in);
    // The same with another world matrix in place of the snapshot's.
    D3DXVECTOR3* Project(D3DXVECTOR3* out, const D3DXVECTOR3* in, const D3DXMATRIX& world);
    D3DXVECTOR3* Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* in, const D3DXMATRIX& world);
    // Any of the three given (null: the snapshot's own); without a given
    // projection and view the cached view x projection serves.
    D3DXVECTOR3* Project(D3DXVECTOR3* out, const D3DXVECTOR3* in, const D3DXMATRIX* projection,
                         const D3DXMATRIX* view, const D3DXMATRIX* world);
    D3DXVECTOR3* Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* in, const D3DXMATRIX* projection,
                           const D3DXMATRIX* view, const D3DXMATRIX* world);

    // Which products are current: bit 0 normalised projection, bit 1 view x
    // projection, bit 2 world x view x projection.
    uint8_t GetCacheFlags() const { return CacheFlags; }

  private:
    const D3DXMATRIX& Product(D3DXMATRIX& scratch, const D3DXMATRIX* projection, const D3DXMATRIX* view,
                              const D3DXMATRIX* world);

    D3DVIEWPORT9 Viewport;
    D3DXMATRIX Projection;
    D3DXMATRIX View;
    D3DXMATRIX World;
    uint8_t CacheFlags = 0;
    D3DXMATRIX NormalizedProjection;
    D3DXMATRIX ViewProjection;
    D3DXMATRIX WorldViewProjection;
};
