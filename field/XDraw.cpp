/*
 * Draws one mesh subset at a time through the Direct3D 9 fixed pipeline, with the effects its
 * extended material asks for. A drawer picks the texture, binds it and sets the texture stages,
 * draws, and then puts the stage operations back by hand, because the device is shared with
 * whatever is drawn next. The cut-out and see-through drawers do their own depth or fade work and
 * hand the rest to the plain one. Bump textures are built on first use and kept in the container's
 * second texture slot. The see-through drawer also carries state from call to call in the subset's
 * group and the material's fade fields.
 */
#include "field/XDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/StartupDialog.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/Math3D.h"
#include "field/MaterialExtend.h"

namespace {

IDirect3DDevice9* Dev() {
    return D3DApp->Device;
}

// Render and stage states take a DWORD even where the device reads a float, so the bits are copied
// unchanged. A numeric cast would turn 0.01f into 0.
DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// Any missing link gives time 0, so such a model shows its first animation frame instead of
// failing.
double ModelTime(const XDrawContext* context) {
    return context && context->Model && context->Model->Core ? context->Model->Core->Time() : 0.0;
}

D3DTexture* BaseTexture(D3DMesh* container, DWORD attribute) {
    return container->MaterialTextures ? container->MaterialTextures[attribute] : nullptr;
}

// Returns a reference so that a drawer can store or clear the texture in the container itself. The
// slot owns one reference, which ReleaseSlot gives back.
D3DTexture*& SecondSlot(D3DMesh* container, DWORD attribute) {
    return container->SecondTextures[attribute];
}

D3DMATERIAL9& MaterialOf(D3DMesh* container, DWORD attribute) {
    return container->pMaterials[attribute].MatD3D;
}

bool HasVertexColors(D3DMesh* container) {
    return (container->MeshData.pMesh->GetFVF() & D3DFVF_DIFFUSE) != 0;
}

// A vector too short to have a direction becomes zero, so dot products with it are 0 rather than
// the result of a division by almost nothing.
D3DXVECTOR3 Normalised(const D3DXVECTOR3& v) {
    const float length = D3DXVec3Length(&v);
    return length > Math_Epsilon ? v / length : D3DXVECTOR3(0, 0, 0);
}

// The z bias moves a decal towards the eye by a few steps of the depth
// buffer for each unit (2^-20 of the depth range, 16 steps of 24 bits).
constexpr float kDepthBiasUnit = 1.0f / 1048576.0f;

// Steps 2 to 5 shared by the plain and water drawers; End undoes 4 and 5.
struct SubsetSetup {
    D3DTexture* Texture = nullptr;
    bool Biased = false;
    bool Scrolled = false;
};

// Sets the material, depth bias and stage 0 scroll, but only chooses the texture. Binding is left
// to the drawer, because a bump map may need stage 0. An animated material shows its current frame
// in place of the base texture.
SubsetSetup Begin(D3DMesh* container, XSubset* subset, CMaterialExtend* m, XDrawContext* context) {
    SubsetSetup s;
    const DWORD a = subset->Attribute;
    s.Texture = BaseTexture(container, a);
    const size_t frames = m->Anime.Textures.size();
    if (frames != 0)
        s.Texture = m->Anime.Textures[XDraw_AnimeFrame(ModelTime(context), static_cast<uint32_t>(frames),
                                                       m->Anime.CycleTime)];
    Dev()->SetMaterial(&MaterialOf(container, a));
    if (m->ZBias != 0.0f) {
        // The sign is turned because a smaller depth is nearer the eye: a ZBias of 2 gives
        // -2/1048576.
        Dev()->SetRenderState(D3DRS_DEPTHBIAS, FloatBits(-m->ZBias * kDepthBiasUnit));
        s.Biased = true;
    }
    if (m->Scroll.Mode != 0) {
        XDraw_SetScroll(ModelTime(context), frames != 0, m->Scroll, 0);
        s.Scrolled = true;
    }
    return s;
}

// Undoes just what Begin recorded as changed. The texture matrix itself stays on the device, but
// has no effect once the transform flags are 0.
void End(const SubsetSetup& s) {
    if (s.Biased) Dev()->SetRenderState(D3DRS_DEPTHBIAS, 0);
    if (s.Scrolled) Dev()->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
}

void StageOps(DWORD stage, DWORD op) {
    Dev()->SetTextureStageState(stage, D3DTSS_COLOROP, op);
    Dev()->SetTextureStageState(stage, D3DTSS_ALPHAOP, op);
}

void SamplerAddress(DWORD sampler, DWORD mode) {
    Dev()->SetSamplerState(sampler, D3DSAMP_ADDRESSU, mode);
    Dev()->SetSamplerState(sampler, D3DSAMP_ADDRESSV, mode);
}

bool BumpSupported() {
    return D3DApp && D3DApp->Device &&
           (D3DApp->Caps.TextureOpCaps & (D3DTEXOPCAPS_BUMPENVMAP | D3DTEXOPCAPS_BUMPENVMAPLUMINANCE)) != 0;
}

// The bump picture named in the material text, beside the texture drawn.
std::string BesideTexture(const D3DTexture* texture, const std::string& name) {
    return XModel_Folder(texture ? texture->SourcePath : nullptr) + name;
}

// The double scroll: the texture over itself, the second copy turned and
// scaled, each at twice the brightness.
void DrawDoubleScroll(D3DMesh* container, XSubset* subset, CMaterialExtend* m, D3DTexture* tex, double time,
                      bool single) {
    XDraw_SetScroll(time, !m->Anime.Textures.empty(), m->Scroll, 1);
    // Both copies read the first coordinate set, so they differ by their texture matrices alone.
    // Index 1 is put back below, where the reflection code expects it.
    Dev()->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    Dev()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE2X);
    Dev()->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE2X);
    Dev()->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SamplerAddress(1, D3DTADDRESS_WRAP);
    D3D_SetTexture(0, tex);
    D3D_SetTexture(1, tex);
    if (single)
        container->MeshData.pMesh->DrawSubset(subset->Attribute);
    else
        XDraw_DrawSubset(container, subset);
    Dev()->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
    Dev()->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    StageOps(1, D3DTOP_DISABLE);
    Dev()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    D3D_SetTexture(1, nullptr);
}

// An empty slot is left alone. Clearing it after the release prevents a second release and tells
// the drawers that a bump map may be built again.
void ReleaseSlot(D3DTexture*& slot) {
    if (slot) slot->Release();
    slot = nullptr;
}

} // namespace

// Blended groups need their back faces in the frame before the front faces blend over them. For
// these groups culling ends as CCW whatever the caller had set, and a failed first pass returns
// after that reset without drawing the second.
HRESULT XDraw_DrawSubset(D3DMesh* container, XSubset* subset) {
    ID3DXMesh* mesh = container->MeshData.pMesh;
    if (subset->Group == EXTEND_BLEND_ALPHA || subset->Group == EXTEND_BLEND_ALPHA2) {
        Dev()->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
        const HRESULT hr = mesh->DrawSubset(subset->Attribute);
        Dev()->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        if (FAILED(hr)) return hr;
    }
    return mesh->DrawSubset(subset->Attribute);
}

// cycleTime covers the whole run of frames, not one frame. With 4 frames, a cycle of 2 and time
// 2.6, x is 5.2, which truncates to 5 and wraps to frame 1.
uint32_t XDraw_AnimeFrame(double time, uint32_t count, float cycleTime) {
    if (count == 0 || !(cycleTime > 0.0f)) return 0;
    const double x = time * count / cycleTime;
    // The negated comparison also catches NaN, which would pass a plain x < 0 test.
    if (!(x >= 0.0) || std::isinf(x)) return 0;
    // trunc(x) mod count, without a conversion that overflows.
    return static_cast<uint32_t>(std::fmod(std::trunc(x), static_cast<double>(count)));
}

// Without a Period the offset grows with time; with one it swings as a cosine between plus and
// minus the speed. The matrix for a stage other than 0 is also shrunk and turned, so that the
// second layer does not line up with the first.
D3DXMATRIX XDraw_ScrollMatrix(double time, bool animated, const ExtendScroll& scroll, DWORD stage) {
    double s = time;
    if (scroll.Period != 0.0f)
        s = std::cos(6.283185307179586 * std::fmod(time, static_cast<double>(scroll.Period)) / scroll.Period);
    double u = scroll.USpeed * s, v = scroll.VSpeed * s;
    // Whole repeats of a wrapped texture look the same, so just the signed fraction is kept: 1.5
    // becomes 0.5 and -1.5 becomes -0.5. This also keeps precision when the time grows large.
    u -= std::trunc(u);
    v -= std::trunc(v);
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    if (stage != 0) {
        D3DXMATRIX scale, rotate;
        if (animated)
            D3DXMatrixScaling(&scale, 0.98f, 0.98f, 1.0f);
        else
            D3DXMatrixScaling(&scale, 0.6f, 0.5f, 1.0f);
        // About 3.6 degrees, a hundredth of a full turn.
        D3DXMatrixRotationZ(&rotate, 0.06283186f);
        D3DXMatrixMultiply(&m, &scale, &rotate);
    }
    // Two-component texture coordinates enter the matrix as (u, v, 1), so the translation belongs
    // in the third row, not the fourth as for positions.
    m._31 = static_cast<float>(u);
    m._32 = static_cast<float>(v);
    return m;
}

// The transform stays active on the stage until its flags are set back to 0, which is the caller's
// duty: End does it for stage 0, and the drawers themselves for stage 1.
void XDraw_SetScroll(double time, bool animated, const ExtendScroll& scroll, DWORD stage) {
    const D3DXMATRIX m = XDraw_ScrollMatrix(time, animated, scroll, stage);
    D3DApp->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage), &m);
    Dev()->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
}

// Projects each listed vertex to the screen and stores that place as its texture coordinate, so
// the reflection picture lines up with the view. The result holds for the current transforms and
// viewport only, so the drawers call it again for each reflecting draw.
HRESULT XDraw_ReflectionCoords(D3DMesh* container, const DynArray<uint16_t>* vertices) {
    ID3DXMesh* mesh = container->MeshData.pMesh;
    const XVertexOffsets o = XModel_VertexOffsets(mesh->GetFVF());
    if (o.Tex1 < 0) return E_FAIL; // a layout that could not be widened keeps its coordinates
    D3DVIEWPORT9 viewport{};
    Dev()->GetViewport(&viewport);
    D3DXMATRIX world, view, projection;
    D3DApp->GetTransform(D3DTS_WORLD, &world);
    D3DApp->GetTransform(D3DTS_VIEW, &view);
    D3DApp->GetTransform(D3DTS_PROJECTION, &projection);
    const float w = static_cast<float>(viewport.Width), h = static_cast<float>(viewport.Height);
    if (w <= 0) return E_FAIL;
    // Positions come from the mesh as drawn (skinned meshes are already posed).
    std::vector<float> uv(static_cast<size_t>(vertices->Count) * 2);
    void* data = nullptr;
    HRESULT hr = mesh->LockVertexBuffer(D3DLOCK_READONLY, &data);
    if (FAILED(hr)) return hr;
    const DWORD count = mesh->GetNumVertices();
    for (uint32_t k = 0; k < vertices->Count; ++k) {
        const DWORD v = vertices->Data[k];
        if (v >= count) continue;
        D3DXVECTOR3 p, screen;
        std::memcpy(&p, static_cast<BYTE*>(data) + static_cast<size_t>(v) * o.Stride, 12);
        D3DXVec3Project(&screen, &p, &viewport, &projection, &view, &world);
        // Both axes are divided by the width, and v counts upwards from the bottom. In an 800 by
        // 600 viewport the pixel (400, 150) gives u = 0.5 and v = 450 / 800 = 0.5625, and the top
        // edge is at 0.75.
        uv[k * 2] = screen.x / w;
        uv[k * 2 + 1] = (h - screen.y) / w;
    }
    // The read lock ends before the writing pass starts on the same mesh.
    mesh->UnlockVertexBuffer();
    return XModel_WriteVertices(container, [&](BYTE* bytes, UINT stride, DWORD n, DWORD fvf) {
        const int at = XModel_VertexOffsets(fvf).Tex1;
        if (at < 0) return;
        for (uint32_t k = 0; k < vertices->Count; ++k)
            if (vertices->Data[k] < n)
                std::memcpy(bytes + static_cast<size_t>(vertices->Data[k]) * stride + at, &uv[k * 2], 8);
    });
}

// Switching on makes the vertices white, with the saved alpha scaled by the bump strength;
// switching off writes the saved colours back. Both start from SavedColors and not from the
// current vertices, so repeated calls do not add up. A saved alpha of 128 with Strength 128 gives
// 128 * 128 / 255 = 64. Strength must stay within 0 to 255 for the result to fit its byte.
HRESULT XDraw_SetBumpColors(const DynArray<uint16_t>* vertices, D3DMesh* container, bool on,
                            CMaterialExtend* extend) {
    if (!extend || extend->SavedColors.Count == 0) return E_FAIL;
    return XModel_WriteVertices(container, [&](BYTE* bytes, UINT stride, DWORD n, DWORD fvf) {
        const int at = XModel_VertexOffsets(fvf).Color;
        if (at < 0) return;
        for (uint32_t k = 0; k < vertices->Count; ++k) {
            const DWORD v = vertices->Data[k];
            if (v >= n || v >= extend->SavedColors.Count) continue;
            const D3DCOLOR saved = extend->SavedColors.Data[v];
            const D3DCOLOR c =
                on ? ((((saved >> 24) * static_cast<DWORD>(extend->Bump.Strength) / 255) << 24) | 0xFFFFFF)
                   : saved;
            std::memcpy(bytes + static_cast<size_t>(v) * stride + at, &c, 4);
        }
    });
}

// Changes the alpha byte alone, which is the last of the four bytes of a D3DCOLOR in memory, and
// leaves the colour as it was. An alpha of 0.5 becomes 127.
HRESULT XDraw_SetVertexAlpha(D3DMesh* container, const DynArray<uint16_t>* vertices, float alpha) {
    const float a = std::clamp(alpha * 255.0f, 0.0f, 255.0f);
    const BYTE byte = static_cast<BYTE>(a);
    return XModel_WriteVertices(container, [&](BYTE* bytes, UINT stride, DWORD n, DWORD fvf) {
        const int at = XModel_VertexOffsets(fvf).Color;
        if (at < 0) return;
        for (uint32_t k = 0; k < vertices->Count; ++k)
            if (vertices->Data[k] < n) bytes[static_cast<size_t>(vertices->Data[k]) * stride + at + 3] = byte;
    });
}

// Gives the listed vertices one common normal. The direction is stored as passed, so the caller
// must supply it at the length the lighting needs.
HRESULT XDraw_SetNormals(D3DMesh* container, const DynArray<uint16_t>* vertices,
                         const D3DXVECTOR3& direction) {
    return XModel_WriteVertices(container, [&](BYTE* bytes, UINT stride, DWORD n, DWORD fvf) {
        const int at = XModel_VertexOffsets(fvf).Normal;
        if (at < 0) return;
        for (uint32_t k = 0; k < vertices->Count; ++k)
            if (vertices->Data[k] < n)
                std::memcpy(bytes + static_cast<size_t>(vertices->Data[k]) * stride + at, &direction, 12);
    });
}

// ---------------------------------------------------------------- bump textures

namespace {

// The added reference belongs to the caller, just as with a newly created texture, so both kinds
// are released in the same way. On failure the output is left untouched.
HRESULT SharedByName(const char* name, D3DTexture** out) {
    D3DTexture* found = D3D_FindTexture(name, 0, D3DFMT_V8U8, 0);
    if (!found) return E_FAIL;
    IncrementRefCount(found);
    *out = found;
    return S_OK;
}

// A V8U8 texture named after the picture whose texel (i, j) = texel(blue, i, j),
// with blue(i, j) reading the picture's blue byte, wrapped at the edges.
template <class F> HRESULT BumpFromPicture(const char* picture, D3DTexture** out, F&& texel) {
    if (!picture || !out) return E_POINTER;
    if (!BumpSupported()) return E_FAIL;
    // The texture is shared under the bare file name, so pictures of the same name in different
    // folders count as one. "a\b/wave.bmp" is looked up as "wave.bmp".
    const char* name = picture;
    for (const char* p = picture; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    if (SUCCEEDED(SharedByName(name, out))) return S_OK;
    D3DTexture* source = nullptr;
    HRESULT hr = D3D_LoadTexture(picture, &source, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, 1);
    // The blue byte is the first of a 32-bit texel only.
    if (SUCCEEDED(hr) && source->Format != D3DFMT_X8R8G8B8 && source->Format != D3DFMT_A8R8G8B8) hr = E_FAIL;
    if (FAILED(hr)) {
        // The format check can fail after a successful load, so there may be a source to release
        // here.
        if (source) source->Release();
        return hr;
    }
    const UINT w = source->TextureWidth, h = source->TextureHeight;
    D3DTexture* bump = nullptr;
    hr = D3D_CreateTexture(&bump, w, h, 0, D3DFMT_V8U8, D3DPOOL_MANAGED);
    D3DLOCKED_RECT from{}, to{};
    if (SUCCEEDED(hr)) hr = source->Texture->LockRect(0, &from, nullptr, D3DLOCK_READONLY);
    if (SUCCEEDED(hr)) {
        hr = bump->Texture->LockRect(0, &to, nullptr, 0);
        if (SUCCEEDED(hr)) {
            // Wrapping both indices lets a texel function ask for neighbours past the edge, and
            // the resulting bump map tiles without a seam.
            auto blue = [&](UINT i, UINT j) {
                return static_cast<const BYTE*>(
                    from.pBits)[static_cast<size_t>(j % h) * from.Pitch + (i % w) * 4];
            };
            for (UINT j = 0; j < h; ++j)
                for (UINT i = 0; i < w; ++i) {
                    // A V8U8 texel is two signed bytes, du first and then dv.
                    BYTE* t = static_cast<BYTE*>(to.pBits) + static_cast<size_t>(j) * to.Pitch + i * 2;
                    texel(blue, i, j, w, h, t);
                }
            bump->Texture->UnlockRect(0);
        }
        source->Texture->UnlockRect(0);
    }
    // The source is needed just for the copy and is released whether or not that worked.
    source->Release();
    // The name is given last, so a texture that could not be filled is never published for
    // sharing.
    if (SUCCEEDED(hr)) hr = bump->SetName(name);
    if (FAILED(hr)) {
        if (bump) bump->Release();
        return hr;
    }
    *out = bump;
    return S_OK;
}

} // namespace

// The same blue value goes into both directions. The format reads bytes as signed, so a blue of
// 200 acts as -56.
HRESULT BumpTexture_FromLuminance(const char* picture, D3DTexture** out) {
    return BumpFromPicture(picture, out,
                           [](auto& blue, UINT i, UINT j, UINT, UINT, BYTE* t) { t[0] = t[1] = blue(i, j); });
}

// Stores the slope of the height picture: left minus right neighbour in du, upper minus lower in
// dv. Neighbours of 100 and 60 give 40. Adding w - 1 or h - 1 steps back by one without an
// unsigned index going below 0.
HRESULT BumpTexture_FromHeight(const char* picture, D3DTexture** out) {
    return BumpFromPicture(picture, out, [](auto& blue, UINT i, UINT j, UINT w, UINT h, BYTE* t) {
        t[0] = static_cast<BYTE>(blue(i + w - 1, j) - blue(i + 1, j));
        t[1] = static_cast<BYTE>(blue(i, j + h - 1) - blue(i, j + 1));
    });
}

// The angle depends on i + j, so the waves run diagonally. The factor is 8 pi, which gives four
// full waves over 256 texels and makes the edges meet. Texel (128, 128) has angle 0 and gives (64,
// 0); (144, 128) is a quarter wave on and gives (0, 64).
void BumpTexture_WaterTexel(int i, int j, int8_t* du, int8_t* dv) {
    const float a =
        (static_cast<float>(i) / 256.0f - 0.5f + static_cast<float>(j) / 256.0f - 0.5f) * 25.132742f;
    *du = static_cast<int8_t>(std::trunc(std::cos(a) * 64.0f));
    *dv = static_cast<int8_t>(std::trunc(std::sin(a) * 64.0f));
}

// Computes its texels and needs no picture file. After the first call, others share the result by
// name while it can still be found.
HRESULT BumpTexture_Water(D3DTexture** out) {
    if (!out) return E_POINTER;
    if (!BumpSupported()) return E_FAIL;
    if (SUCCEEDED(SharedByName("WaterBump", out))) return S_OK;
    D3DTexture* bump = nullptr;
    HRESULT hr = D3D_CreateTexture(&bump, 256, 256, 0, D3DFMT_V8U8, D3DPOOL_MANAGED);
    D3DLOCKED_RECT to{};
    if (SUCCEEDED(hr)) hr = bump->Texture->LockRect(0, &to, nullptr, 0);
    if (SUCCEEDED(hr)) {
        for (int j = 0; j < 256; ++j)
            for (int i = 0; i < 256; ++i) {
                int8_t du, dv;
                BumpTexture_WaterTexel(i, j, &du, &dv);
                BYTE* t = static_cast<BYTE*>(to.pBits) + static_cast<size_t>(j) * to.Pitch + i * 2;
                t[0] = static_cast<BYTE>(du);
                t[1] = static_cast<BYTE>(dv);
            }
        bump->Texture->UnlockRect(0);
        hr = bump->SetName("WaterBump");
    }
    if (FAILED(hr)) {
        if (bump) bump->Release();
        return hr;
    }
    *out = bump;
    return S_OK;
}

// ---------------------------------------------------------------- drawers

int XDraw_Plain(D3DFrame*, D3DMesh* container, XSubset* subset, XDrawContext* context) {
    CMaterialExtend* m = subset->Material();
    const DWORD a = subset->Attribute;
    if (!m) {
        Dev()->SetMaterial(&MaterialOf(container, a));
        D3D_SetTexture(0, BaseTexture(container, a));
        XDraw_DrawSubset(container, subset);
        return 1;
    }
    // A reflecting surface never shows in its own reflection.
    if ((m->Flags & EXTEND_FLAG_REFLECT) && context && (context->Flags & XDRAW_REFLECTING)) return 1;
    const SubsetSetup s = Begin(container, subset, m, context);
    D3DTexture* tex = s.Texture;
    D3DTexture*& second = SecondSlot(container, a);
    const double time = ModelTime(context);
    if (m->Flags & EXTEND_FLAG_BUMP) {
        if (App_GetBumpMap()) {
            if (!second) {
                D3DTexture* bump = nullptr;
                const HRESULT hr =
                    tex ? BumpTexture_FromLuminance(BesideTexture(tex, m->Bump.Name).c_str(), &bump) : E_FAIL;
                if (FAILED(hr)) {
                    // Dropping the flag stops the load from being tried again on each draw; later
                    // draws take whichever branch comes next.
                    m->Flags &= ~EXTEND_FLAG_BUMP;
                } else {
                    second = bump;
                    // The vertex colours are rewritten once, when the bump map is created, and not
                    // on each draw.
                    XDraw_SetBumpColors(&subset->Vertices, container, true, m);
                }
            }
            if (second) {
                // A bump stage shifts the coordinates of the stage after it. The bump map
                // therefore sits in stage 0 and the visible texture moves to stage 1, which must
                // read the same coordinate set.
                Dev()->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
                StageOps(1, D3DTOP_MODULATE);
                D3D_SetTexture(1, tex);
                Dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAPLUMINANCE);
                D3D_SetTexture(0, second);
                SamplerAddress(1, D3DTADDRESS_WRAP);
                XDraw_DrawSubset(container, subset);
                Dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
                Dev()->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
                StageOps(1, D3DTOP_DISABLE);
                D3D_SetTexture(1, nullptr);
            } else {
                // No bump picture: the surface as it is.
                D3D_SetTexture(0, tex);
                XDraw_DrawSubset(container, subset);
            }
        } else if (!(m->Flags & EXTEND_FLAG_EFFECT_ONLY)) {
            // Bump mapping was switched off while running: the map is given up and the saved
            // colours return. An empty slot means this is already done.
            if (second) {
                ReleaseSlot(second);
                XDraw_SetBumpColors(&subset->Vertices, container, false, m);
            }
            D3D_SetTexture(0, tex);
            XDraw_DrawSubset(container, subset);
        }
    } else if (m->Flags & EXTEND_FLAG_REFLECT) {
        D3DTexture* reflection = context ? context->Reflection : nullptr;
        if (reflection) {
            XDraw_ReflectionCoords(container, &subset->Vertices);
            D3D_SetTexture(0, tex);
            D3D_SetTexture(1, reflection);
            StageOps(1, D3DTOP_MODULATE);
            // Projected coordinates can pass the edge of the picture, where wrapping would bring
            // in its opposite side.
            SamplerAddress(1, D3DTADDRESS_CLAMP);
            XDraw_DrawSubset(container, subset);
            D3D_SetTexture(1, nullptr);
            StageOps(1, D3DTOP_DISABLE);
        } else if (!(m->Flags & EXTEND_FLAG_EFFECT_ONLY)) {
            D3D_SetTexture(0, tex);
            XDraw_DrawSubset(container, subset);
        }
    } else if (second && (m->Flags & EXTEND_FLAG_MULTI)) {
        // The second texture gets its own stage 1 matrix only if Begin set a scroll; the same test
        // below turns it off again, or the next user of stage 1 would inherit it.
        if (s.Scrolled) XDraw_SetScroll(time, !m->Anime.Textures.empty(), m->Scroll, 1);
        SamplerAddress(1, D3DTADDRESS_WRAP);
        StageOps(1, D3DTOP_MODULATE);
        D3D_SetTexture(0, tex);
        D3D_SetTexture(1, second);
        XDraw_DrawSubset(container, subset);
        StageOps(1, D3DTOP_DISABLE);
        D3D_SetTexture(1, nullptr);
        if (s.Scrolled) Dev()->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
    } else if (m->Scroll.Mode == 2) {
        DrawDoubleScroll(container, subset, m, tex, time, false);
    } else {
        D3D_SetTexture(0, tex);
        XDraw_DrawSubset(container, subset);
    }
    End(s);
    return 1;
}

// Unlike the plain drawer, this one combines bump and reflection: the bump map ripples the
// reflection. It draws the mesh directly, once, without a separate back-face pass.
int XDraw_Water(D3DFrame*, D3DMesh* container, XSubset* subset, XDrawContext* context) {
    CMaterialExtend* m = subset->Material();
    if (!m) return 0;
    if ((m->Flags & EXTEND_FLAG_REFLECT) && context && (context->Flags & XDRAW_REFLECTING)) return 1;
    const DWORD a = subset->Attribute;
    D3DTexture* reflection = context ? context->Reflection : nullptr;
    const bool reflecting = reflection && (m->Flags & EXTEND_FLAG_REFLECT);
    D3DTexture*& second = SecondSlot(container, a);
    // Remembers whether a bump map was present, so that the vertex colours are rewritten just on a
    // change. They must follow the slot: scaled while it holds a map, restored once it is empty.
    const bool had = second != nullptr;
    if (reflecting && App_GetBumpMap() && (m->Flags & EXTEND_FLAG_BUMP)) {
        if (!second) {
            D3DTexture* bump = nullptr;
            HRESULT hr = E_FAIL;
            D3DTexture* base = BaseTexture(container, a);
            // A name starting with '*' asks for the computed waves; any other is a height picture
            // beside the base texture, so it needs one.
            if (!m->Bump.Name.empty() && m->Bump.Name[0] == '*')
                hr = BumpTexture_Water(&bump);
            else if (base)
                hr = BumpTexture_FromHeight(BesideTexture(base, m->Bump.Name).c_str(), &bump);
            if (FAILED(hr))
                m->Flags &= ~EXTEND_FLAG_BUMP;
            else
                second = bump;
        }
    } else {
        ReleaseSlot(second);
    }
    if (had != (second != nullptr)) XDraw_SetBumpColors(&subset->Vertices, container, second != nullptr, m);

    const SubsetSetup s = Begin(container, subset, m, context);
    D3DTexture* tex = s.Texture;
    ID3DXMesh* mesh = container->MeshData.pMesh;
    if (reflecting) {
        XDraw_ReflectionCoords(container, &subset->Vertices);
        D3D_SetTexture(1, reflection);
        StageOps(1, D3DTOP_MODULATE);
        SamplerAddress(1, D3DTADDRESS_CLAMP);
        if (second) {
            // The bump values are scaled by 0.01 without mixing the axes. The strongest wave
            // texel, 64 of 127, shifts the reflection by about 0.005 of the picture.
            Dev()->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, FloatBits(0.01f));
            Dev()->SetTextureStageState(0, D3DTSS_BUMPENVMAT01, FloatBits(0.0f));
            Dev()->SetTextureStageState(0, D3DTSS_BUMPENVMAT10, FloatBits(0.0f));
            Dev()->SetTextureStageState(0, D3DTSS_BUMPENVMAT11, FloatBits(0.01f));
            Dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BUMPENVMAP);
            // Stage 0 holds the bump map here, so the water's own texture does not appear; the
            // picture seen is the reflection.
            D3D_SetTexture(0, second);
            mesh->DrawSubset(a);
            Dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        } else {
            Dev()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE2X);
            D3D_SetTexture(0, tex);
            mesh->DrawSubset(a);
            Dev()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        }
        StageOps(1, D3DTOP_DISABLE);
    } else if (m->Scroll.Mode < 2) {
        D3D_SetTexture(0, tex);
        mesh->DrawSubset(a);
    } else {
        DrawDoubleScroll(container, subset, m, tex, ModelTime(context), true);
    }
    End(s);
    return 1;
}

// Expects blending and depth writing to be on already. Culling returns to the caller's mode, but
// the depth test and blend factors end at fixed values, LESS and the usual alpha blend, whatever
// they were before.
int XDraw_CutOut(D3DFrame* frame, D3DMesh* container, XSubset* subset, XDrawContext* context) {
    DWORD cull = D3DCULL_CCW;
    Dev()->GetRenderState(D3DRS_CULLMODE, &cull);
    // The depth of the far faces first, so the near ones cut out against them.
    Dev()->SetRenderState(D3DRS_CULLMODE, cull == D3DCULL_CCW ? D3DCULL_CW : D3DCULL_CCW);
    Dev()->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // Zero times the source plus one times the target leaves the colours as they were, so this
    // pass changes depth alone.
    Dev()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    Dev()->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    container->MeshData.pMesh->DrawSubset(subset->Attribute);
    Dev()->SetRenderState(D3DRS_CULLMODE, cull);
    Dev()->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    Dev()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    Dev()->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    return XDraw_Plain(frame, container, subset, context);
}

// Sets no state, material or texture of its own; what reaches the depth and colour buffers is
// decided by the states the caller has set.
int XDraw_DepthOnly(D3DFrame*, D3DMesh* container, XSubset* subset, XDrawContext*) {
    container->MeshData.pMesh->DrawSubset(subset->Attribute);
    return 1;
}

// Works over two calls. The first measures how near the line of sight passes; if the surface must
// fade, it stores the value, moves the subset to the alpha group and draws nothing. The call from
// that later pass finds Fade below 1, draws the faded surface and resets both, so the next call
// measures afresh.
int XDraw_SeeThrough(D3DFrame* frame, D3DMesh* container, XSubset* subset, XDrawContext* context) {
    CMaterialExtend* m = subset->Material();
    if (!m) return 0;
    const DWORD a = subset->Attribute;
    D3DMATERIAL9& material = MaterialOf(container, a);
    FadeShape& shape = m->Fade;
    const bool colors = HasVertexColors(container);

    // An unfaded subset of this group leaves state 2 behind. The following call then draws it
    // again without a new measurement and clears the state.
    if (m->HomeGroup == EXTEND_BLEND_ANTI && m->FadeState == 2) {
        m->FadeState = 0;
        material.Diffuse.a = shape.BaseAlpha;
        return XDraw_Plain(frame, container, subset, context);
    }
    if (shape.Fade < 1.0f) {
        DWORD cull = D3DCULL_CCW;
        Dev()->GetRenderState(D3DRS_CULLMODE, &cull);
        if (m->HomeGroup != EXTEND_BLEND_COPY) {
            Dev()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            Dev()->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
            Dev()->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        } else {
            // Depth first, so only the nearest layer of the faded surface shows.
            Dev()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
            Dev()->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
            Dev()->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
            // With the alpha test off, transparent texels write their depth too.
            Dev()->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
            material.Diffuse.a = shape.BaseAlpha;
            Dev()->SetMaterial(&material);
            D3D_SetTexture(0, BaseTexture(container, a));
            container->MeshData.pMesh->DrawSubset(a);
            Dev()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            Dev()->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            Dev()->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        }
        // The material is changed in the container, and Begin hands it to the device, so this must
        // come before XDraw_Plain.
        material.Diffuse.a = shape.Fade * shape.BaseAlpha;
        shape.Fade = 1.0f;
        // The group has to be restored before drawing, because XDraw_DrawSubset reads it to decide
        // on a back-face pass.
        subset->Group = static_cast<DWORD>(m->HomeGroup);
        // With vertex colours the fade goes into the vertices and the material returns to its base
        // alpha, so the fade is not carried by both.
        if (colors) {
            XDraw_SetVertexAlpha(container, &subset->Vertices, material.Diffuse.a);
            material.Diffuse.a = shape.BaseAlpha;
        }
        XDraw_Plain(frame, container, subset, context);
        if (m->HomeGroup != EXTEND_BLEND_COPY) {
            // The second pass takes the texels that the first one rejected in the alpha test, and
            // blends them without writing depth.
            Dev()->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS);
            Dev()->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
            XDraw_Plain(frame, container, subset, context);
            Dev()->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        }
        Dev()->SetRenderState(D3DRS_CULLMODE, cull);
        return 1;
    }

    // How close the line of sight passes the shape's axis this frame.
    D3DXMATRIX world;
    D3DApp->GetTransform(D3DTS_WORLD, &world);
    D3DXVECTOR3 pa(shape.PointA[0], shape.PointA[1], shape.PointA[2]);
    D3DXVECTOR3 pb(shape.PointB[0], shape.PointB[1], shape.PointB[2]);
    D3DXVec3TransformCoord(&pa, &pa, &world);
    D3DXVec3TransformCoord(&pb, &pb, &world);
    const D3DXVECTOR3 eye = D3DApp->Eye, lookAt = D3DApp->LookAt;
    D3DXVECTOR3 p, q;
    float t = 0, t2 = 0;
    // p is the nearest point on the shape's axis, q the one on the line of sight, and t the place
    // of p between the two ends.
    if (!Math_ClosestPointsOfLines(&p, &q, &t, &t2, &pa, &pb, &eye, &lookAt)) {
        // A point-like shape or one along the line of sight: its first end.
        p = pa;
        t = 0;
        Math_ProjectPointOnLine(&q, &pa, &eye, &lookAt);
    }
    // The radius runs evenly from one end to the other: 2 and 4 at t = 0.5 give 3.
    const float radius = shape.RadiusA + (shape.RadiusB - shape.RadiusA) * t;
    const D3DXVECTOR3 toLook = Normalised(lookAt - p), sight = Normalised(lookAt - eye);
    const float c = D3DXVec3Dot(&toLook, &sight);
    // c is near 1 for a shape on the eye's side of the look-at point and negative for one beyond
    // it. Shapes beyond it keep just the margin of 2, which also keeps the divisor below from
    // being 0 when DistanceFactor is not negative.
    const float reach = shape.DistanceFactor * std::max(c, 0.0f) + 2.0f;
    const D3DXVECTOR3 gap = p - q;
    const float distance = D3DXVec3Length(&gap);
    if (reach > 0.0f && distance < reach + radius) {
        // Inside the radius the alpha is MinAlpha, and it rises evenly to 1 at reach + radius, so
        // nothing jumps at the border. With radius 3, reach 6, distance 6 and MinAlpha 0.2 it is
        // 0.2 + 0.5 * 0.8 = 0.6.
        const float fade =
            shape.MinAlpha + std::max((distance - radius) / reach, 0.0f) * (1.0f - shape.MinAlpha);
        shape.Fade = fade;
        if (fade < 1.0f) {
            // Drawn later, in the see-through pass.
            subset->Group = EXTEND_BLEND_ALPHA;
            return 1;
        }
    }
    material.Diffuse.a = shape.BaseAlpha;
    shape.Fade = 1.0f;
    if (m->HomeGroup == EXTEND_BLEND_ANTI) m->FadeState = 2;
    // An earlier fade may still be in the vertices, so the base alpha is written back before the
    // unfaded draw.
    if (colors) XDraw_SetVertexAlpha(container, &subset->Vertices, shape.BaseAlpha);
    return XDraw_Plain(frame, container, subset, context);
}
