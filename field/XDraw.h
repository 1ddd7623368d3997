// The subset drawers of the extended X model, chosen per subset when the
// model loads: plain (with texture animation, scrolling, multi-texturing,
// bump mapping and reflection), textured cut-out, depth-only, see-through
// (fading where the line of sight crosses it) and water. Also the bump
// textures they build and the vertex writes they need.
#pragma once

#include <cstdint>

#include "engine/core/DynArray.h"
#include "field/XModel.h"

class CMaterialExtend;
struct ExtendScroll;

int XDraw_Plain(D3DFrame* frame, D3DMesh* container, XSubset* subset, XDrawContext* context);
int XDraw_CutOut(D3DFrame* frame, D3DMesh* container, XSubset* subset, XDrawContext* context);
int XDraw_DepthOnly(D3DFrame* frame, D3DMesh* container, XSubset* subset, XDrawContext* context);
int XDraw_SeeThrough(D3DFrame* frame, D3DMesh* container, XSubset* subset, XDrawContext* context);
int XDraw_Water(D3DFrame* frame, D3DMesh* container, XSubset* subset, XDrawContext* context);

// DrawSubset of the attribute; "alpha" and "alpha2" subsets back faces first.
HRESULT XDraw_DrawSubset(D3DMesh* container, XSubset* subset);
// The texture-animation frame shown at the time; 0 for a cycle of 0 or less.
uint32_t XDraw_AnimeFrame(double time, uint32_t count, float cycleTime);
// The scroll matrix of the stage (without setting it).
D3DXMATRIX XDraw_ScrollMatrix(double time, bool animated, const ExtendScroll& scroll, DWORD stage);
void XDraw_SetScroll(double time, bool animated, const ExtendScroll& scroll, DWORD stage);
HRESULT XDraw_ReflectionCoords(D3DMesh* container, const DynArray<uint16_t>* vertices);
HRESULT XDraw_SetBumpColors(const DynArray<uint16_t>* vertices, D3DMesh* container, bool on,
                            CMaterialExtend* extend);
HRESULT XDraw_SetVertexAlpha(D3DMesh* container, const DynArray<uint16_t>* vertices, float alpha);
HRESULT XDraw_SetNormals(D3DMesh* container, const DynArray<uint16_t>* vertices,
                         const D3DXVECTOR3& direction);

// V8U8 bump textures, shared by name; they fail without bump mapping.
HRESULT BumpTexture_FromHeight(const char* picture, D3DTexture** out);
HRESULT BumpTexture_FromLuminance(const char* picture, D3DTexture** out);
HRESULT BumpTexture_Water(D3DTexture** out);
// The water texel (column i, row j) as (du, dv).
void BumpTexture_WaterTexel(int i, int j, int8_t* du, int8_t* dv);
