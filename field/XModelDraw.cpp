// Drawing the extended X model: the reflection image with the sky plane, the
// background, and the fixed sequence of passes with the owner's layers
// called between them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/app/StartupDialog.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/Math3D.h"
#include "field/FieldEnv.h"
#include "field/XDraw.h"
#include "field/XModel.h"

namespace {

IDirect3DDevice9* Dev() {
    return D3DApp->Device;
}

// Writes go straight to the device with no cache, so a state stays as set until some later call
// changes it; the drawing methods below save and restore what others rely on.
void RS(D3DRENDERSTATETYPE state, DWORD value) {
    Dev()->SetRenderState(state, value);
}

// The value stays 0 when the device can't answer the query, so callers then see the state as off
// or zero.
DWORD GetRS(D3DRENDERSTATETYPE state) {
    DWORD value = 0;
    Dev()->GetRenderState(state, &value);
    return value;
}

// Texture stage states take a DWORD, so a float is passed by its bit pattern and not converted:
// 1.0f goes in as 0x3F800000, where a plain cast would give 1.
DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

void SamplerAddress(DWORD u, DWORD v) {
    Dev()->SetSamplerState(0, D3DSAMP_ADDRESSU, u);
    Dev()->SetSamplerState(0, D3DSAMP_ADDRESSV, v);
}

// Light colours may lie outside 0 to 1, so the product is clamped before the cast, which would
// otherwise be undefined for large values. The fraction is dropped: 0.5 gives 127.5 and so 127.
BYTE ChannelOf(float f) {
    return static_cast<BYTE>(std::clamp(f * 255.0f, 0.0f, 255.0f));
}

D3DCOLOR AddHalf(D3DCOLOR a, D3DCOLOR b) {
    D3DCOLOR out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Each channel is averaged on its own in a full DWORD. The largest sum, 510, halves to
        // 255, so nothing carries into the next channel; 0xFF with 0x40 gives 319 / 2 = 159.
        const DWORD c = (((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2;
        out |= c << shift;
    }
    return out;
}

// The clear colour of an image without a background picture.
D3DCOLOR ClearColor(const FieldEnv* env, bool fog, D3DCOLOR fogColor) {
    // Zero means that no colour was set. An opaque black background therefore has to be given as
    // 0xFF000000.
    if (env->BgColor != 0) return env->BgColor;
    return fog ? fogColor : 0xFF000000;
}

// The level's reflection size, within the three levels, the device's largest
// texture and its depth buffer.
UINT ReflectionSize(int level) {
    const int clamped = std::clamp(level, 1, 3);
    // Levels 1, 2 and 3 give 256, 512 and 1024; a level outside the range takes the nearest of
    // these.
    UINT size = 256u << (clamped - 1);
    // A capability reported as zero counts as no limit, because the wanted size takes its place in
    // the minimum.
    const UINT largest = std::min<UINT>(D3DApp->Caps.MaxTextureWidth ? D3DApp->Caps.MaxTextureWidth : size,
                                        D3DApp->Caps.MaxTextureHeight ? D3DApp->Caps.MaxTextureHeight : size);
    while (size > largest && size > 1)
        size >>= 1;
    // The image is drawn with the device's depth buffer, which must cover it.
    IDirect3DSurface9* depth = nullptr;
    // The query adds a reference to the surface, which is released below. Halving keeps the size a
    // power of two: 1024 with an 800 by 600 depth buffer becomes 512, which fits both sides.
    if (SUCCEEDED(D3DApp->Device->GetDepthStencilSurface(&depth)) && depth) {
        D3DSURFACE_DESC desc{};
        if (SUCCEEDED(depth->GetDesc(&desc)))
            while ((size > desc.Width || size > desc.Height) && size > 1)
                size >>= 1;
        depth->Release();
    }
    return size;
}

// The order of the fields is fixed by the vertex format below: position, then diffuse colour, then
// one texture coordinate pair. Changing one means changing the other.
struct SkyVertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD SKYVERTEX_FVF = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The line through the point along the normal meets the plane at the midpoint between the point
// and its image, so the image is twice the meeting point minus the point. With the plane y = 0,
// (0, 5, 0) becomes (0, -5, 0). The normal's length doesn't matter, and a line that never meets
// the plane returns the point unchanged.
D3DXVECTOR3 MirrorPoint(const D3DXVECTOR3& point, const D3DXPLANE& plane, const D3DXVECTOR3& normal) {
    const D3DXVECTOR3 other = point - normal;
    D3DXVECTOR3 meet;
    if (!D3DXPlaneIntersectLine(&meet, &plane, &point, &other)) return point;
    return meet * 2.0f - point;
}

} // namespace

// Having no callback counts as consent. A callback that returns zero makes DrawPasses stop at that
// point and return false.
bool CXModel::CallOwner(int type, int reflecting) {
    return !DrawCallback || DrawCallback(type, reflecting, DrawUser) != 0;
}

// Runs at each Draw and creates only what is absent, so a change of reflection level takes effect
// at the next image.
void CXModel::PrepareTextures(FieldEnv* env) {
    const int level = App_GetReflectLevel();
    if (level != 0 && (Flags & EXTEND_FLAG_REFLECT)) {
        // The pending flag stays set after a successful load and the test on Sky prevents a second
        // one. When the level drops to 0 and Sky is released, the flag lets it load again later.
        if ((Flags & XMODEL_SKY_PENDING) && env && !env->SkyImage.empty() && !Sky) {
            const HRESULT hr = D3D_LoadTexture(File_MakePath(PATH_MESH_MAP, env->SkyImage.c_str()), &Sky, 0,
                                               0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1);
            if (FAILED(hr)) {
                if (Sky) Sky->Release();
                Sky = nullptr;
                // Clearing the flag keeps a picture that failed to load from being tried again at
                // every image.
                Flags &= ~XMODEL_SKY_PENDING;
            }
        }
        const UINT size = ReflectionSize(level);
        // The wanted size can change with the level or the depth buffer, so a texture of another
        // size is dropped here and created anew just below.
        if (Reflection && Reflection->ImageWidth != size) {
            Reflection->Release();
            Reflection = nullptr;
        }
        if (!Reflection) {
            // A render target has to live in the default pool, which Direct3D requires to be
            // released before a device reset.
            HRESULT hr = D3D_CreateTexture(&Reflection, size, size, D3DUSAGE_RENDERTARGET, D3DFMT_UNKNOWN,
                                           D3DPOOL_DEFAULT);
            if (SUCCEEDED(hr)) hr = Reflection->SetName("REFLECT");
            if (FAILED(hr)) {
                if (Reflection) Reflection->Release();
                Reflection = nullptr;
                // A failure, even in naming, turns reflection off for this model. The test below
                // then sees the cleared flag and releases the sky in the same call.
                Flags &= ~EXTEND_FLAG_REFLECT;
            }
        }
    }
    if (level == 0 || !(Flags & EXTEND_FLAG_REFLECT)) {
        if (Sky) Sky->Release();
        if (Reflection) Reflection->Release();
        Sky = Reflection = nullptr;
    }
    // The background doesn't depend on the reflection level. It follows the same rule as the sky:
    // load once, and give up after a failure.
    if ((Flags & XMODEL_BG_PENDING) && env && !env->BgImage.empty() && !Background) {
        const HRESULT hr = D3D_LoadTexture(File_MakePath(PATH_MESH_MAP, env->BgImage.c_str()), &Background, 0,
                                           0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1);
        if (FAILED(hr)) {
            if (Background) Background->Release();
            Background = nullptr;
            Flags &= ~XMODEL_BG_PENDING;
        }
    }
}

// Needs Sky and env to be non-null, which Draw ensures. It leaves lighting, ambient, fog, culling
// and depth writing changed; Draw sets the first four again before the reflected passes, and
// DrawPasses turns depth writing back on.
void CXModel::DrawSky(const FieldEnv* env, D3DCOLOR light, D3DCOLOR ambient, bool fog, D3DCOLOR fogColor,
                      const D3DXVECTOR3& axis, float angle) {
    const D3DCOLOR color = AddHalf(light, ambient);
    // The texture offset is time multiplied by the scroll speed, so the picture depends on the
    // core's clock and not on the image rate. Without a core the sky stands still.
    const double time = Core ? Core->Time() : 0.0;
    const float u = static_cast<float>(time * env->SkyScroll[0]),
                v = static_cast<float>(time * env->SkyScroll[1]);
    const float hx = env->SkyPlane[0], hy = env->SkyPlane[1], hz = env->SkyPlane[2], r = env->SkyPlane[3];
    // A flat rectangle at height hy, reaching hx and hz to each side of the origin. The texture
    // repeats r times along both axes, which relies on the wrap addressing set at the start of
    // Draw.
    SkyVertex strip[4] = {{-hx, hy, -hz, color, u, v},
                          {hx, hy, -hz, color, u + r, v},
                          {-hx, hy, hz, color, u, v + r},
                          {hx, hy, hz, color, u + r, v + r}};
    RS(D3DRS_CULLMODE, D3DCULL_NONE);
    RS(D3DRS_LIGHTING, FALSE);
    RS(D3DRS_AMBIENT, 0xFFFFFFFF);
    RS(D3DRS_FOGENABLE, FALSE);
    // Without depth the sky neither hides nor is hidden, so whatever the passes draw afterwards
    // covers it.
    RS(D3DRS_ZENABLE, FALSE);
    RS(D3DRS_ZWRITEENABLE, FALSE);
    D3DXMATRIX rotation, translation, world;
    // A zero axis defines no rotation. Draw passes one when the mirror's normal needs no turn from
    // the y axis, and the plane then stays level.
    if (D3DXVec3LengthSq(&axis) > Math_Epsilon * Math_Epsilon)
        D3DXMatrixRotationAxis(&rotation, &axis, angle);
    else
        D3DXMatrixIdentity(&rotation);
    D3DXMatrixTranslation(&translation, ReflectPoint.x, ReflectPoint.y, ReflectPoint.z);
    // Rotation comes first, so the plane tilts about its own centre and is then moved to
    // ReflectPoint. The other order would swing it around the world's origin.
    D3DXMatrixMultiply(&world, &rotation, &translation);
    D3DApp->SetTransform(D3DTS_WORLD, &world);
    D3D_SetTexture(0, Sky);
    Dev()->SetFVF(SKYVERTEX_FVF);
    Dev()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(SkyVertex));
    // The same strip is drawn a second time with only its colour replaced: a fog colour of
    // 0xFF8090A0 becomes 0x808090A0, where the top byte is the alpha used for blending.
    if (fog) {
        // The fog's haze over the sky, half strength.
        for (SkyVertex& vertex : strip)
            vertex.color = (fogColor & 0xFFFFFF) | 0x80000000;
        D3D_SetTexture(0, nullptr);
        RS(D3DRS_ALPHABLENDENABLE, TRUE);
        Dev()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(SkyVertex));
    }
    RS(D3DRS_ZENABLE, TRUE);
}

// Needs a loaded Background. Draw has switched depth, lighting, fog and blending off beforehand
// and sets lighting, fog and depth again afterwards. Each form that changes the texture addressing
// returns it to wrap, which the passes expect.
void CXModel::DrawBackground(const FieldEnv* env, const RECT& area, D3DCOLOR color) {
    D3DTexture* bg = Background;
    // Direct3D 9 puts pixel centres at whole coordinates, so screen vertices move by half a pixel
    // to line texels up with pixels: 0 to 640 becomes -0.5 to 639.5.
    const float left = static_cast<float>(area.left) - 0.5f, right = static_cast<float>(area.right) - 0.5f;
    const float top = static_cast<float>(area.top) - 0.5f, bottom = static_cast<float>(area.bottom) - 0.5f;
    const float texW = bg->TextureWidth ? static_cast<float>(bg->TextureWidth) : 1.0f;
    const float texH = bg->TextureHeight ? static_cast<float>(bg->TextureHeight) : 1.0f;
    // The image may fill only part of its texture, so coordinates are scaled to the used part: a
    // 640 pixel image in a 1024 wide texture at scale 1 gives 0.625.
    const float su = static_cast<float>(bg->ImageWidth) / texW * env->BgImageScale[0];
    const float sv = static_cast<float>(bg->ImageHeight) / texH * env->BgImageScale[1];
    const D3DXVECTOR3 d = D3DApp->LookAt - D3DApp->Eye;
    // The heading is in turns, from -0.5 to 0.5. Looking along +z gives 0 and along +x gives 0.25.
    // The field of view is brought to the same unit on the next line.
    const float yaw = std::atan2(d.x, d.z) / Math_TwoPi;
    const float fov = env->Perspective[0] / Math_TwoPi;
    ScreenVertex quad[4];
    auto corners = [&](float u0, float v0, float u1, float v1) {
        quad[0].Set(left, top, color, u0, v0);
        quad[1].Set(right, top, color, u1, v0);
        quad[2].Set(left, bottom, color, u0, v1);
        quad[3].Set(right, bottom, color, u1, v1);
    };
    switch (env->BgForm) {
    case FIELDBG_FLAT: {
        // Clamping keeps filtering at the picture's border from mixing in texels of the opposite
        // edge.
        SamplerAddress(D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
        const RECT src{0, 0, static_cast<LONG>(static_cast<float>(bg->ImageWidth) * env->BgImageScale[0]),
                       static_cast<LONG>(static_cast<float>(bg->ImageHeight) * env->BgImageScale[1])};
        bg->DrawRectI(&area, &src, color);
        SamplerAddress(D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
        return;
    }
    case FIELDBG_PIPE:
        // Mirrored addressing reads a small negative u as its positive counterpart, so headings
        // below zero still fall within the picture. Only u needs this, since v runs exactly from 0
        // to 1.
        Dev()->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
        corners(su * yaw, 0.0f, su * (yaw + fov), 1.0f);
        bg->DrawPrimitive(2, quad);
        Dev()->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        return;
    case FIELDBG_SPHERE: {
        SamplerAddress(D3DTADDRESS_MIRROR, D3DTADDRESS_MIRROR);
        const float length = D3DXVec3Length(&d);
        // Maps the view's slope to 0 through 1: straight up gives 0, level 0.5 and straight down
        // 1. The clamp keeps rounding from pushing the ratio outside the domain of asin, and a
        // view of no length counts as level.
        const float pitch =
            length > Math_Epsilon
                ? (std::asin(std::clamp(-d.y / length, -1.0f, 1.0f)) * 0.63661975f + 1.0f) * 0.5f
                : 0.5f;
        const float aspect = env->Perspective[1];
        // The range reaches one field of view to each side of the view's direction, while the pipe
        // form starts at the heading and covers a single one.
        corners(su * (yaw - fov), sv * (pitch - fov * aspect), su * (yaw + fov), sv * (pitch + fov * aspect));
        bg->DrawPrimitive(2, quad);
        SamplerAddress(D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
        return;
    }
    case FIELDBG_LANDSCAPE: {
        // Unlike the other forms, this one writes depth, so the passes that follow are tested
        // against the ground. Draw turned both states off just before.
        RS(D3DRS_ZENABLE, TRUE);
        RS(D3DRS_ZWRITEENABLE, TRUE);
        SamplerAddress(D3DTADDRESS_MIRROR, D3DTADDRESS_MIRROR);
        // The ground plane y = parameter, seen through each corner of the area.
        D3DXMATRIX identity, viewProjection;
        D3DXMatrixIdentity(&identity);
        D3DApp->SetTransform(D3DTS_WORLD, &identity);
        D3DXMatrixMultiply(&viewProjection, &D3DApp->View, &D3DApp->Projection);
        // Here the scale is a divisor, the world distance that one repeat of the picture covers,
        // so zero is replaced by 1.
        const float scaleU = env->BgImageScale[0] != 0 ? env->BgImageScale[0] : 1.0f;
        const float scaleV = env->BgImageScale[1] != 0 ? env->BgImageScale[1] : 1.0f;
        // The corners go left to right, top before bottom, the same order as the other quads, so
        // that two triangles fill the area.
        const LONG xs[4] = {area.left, area.right, area.left, area.right};
        const LONG ys[4] = {area.top, area.top, area.bottom, area.bottom};
        for (int k = 0; k < 4; ++k) {
            D3DXVECTOR3 origin, direction;
            Math_ScreenToRay(&origin, &direction, static_cast<int>(xs[k]), static_cast<int>(ys[k]), nullptr,
                             nullptr, nullptr);
            // A corner above the horizon meets the plane far away.
            float t = env->Perspective[3];
            if (std::fabs(direction.y) > Math_Epsilon) {
                // Solves origin.y + direction.y * t = BgFormParam. From height 10 with direction.y
                // -0.5 and the plane at 0, t is 20. A negative result lies behind the viewer, so
                // the far distance is kept, as it is for a ray parallel to the plane.
                const float hit = (env->BgFormParam - origin.y) / direction.y;
                if (hit > 0) t = hit;
            }
            const D3DXVECTOR3 p = origin + direction * t;
            D3DXVECTOR4 clip;
            D3DXVec3Transform(&clip, &p, &viewProjection);
            const float w = std::fabs(clip.w) > Math_Epsilon ? clip.w : Math_Epsilon;
            // Texture coordinates come from the world position, so the ground stays in place as
            // the camera moves.
            quad[k].Set(static_cast<float>(xs[k]) - 0.5f, static_cast<float>(ys[k]) - 0.5f, color,
                        p.x / scaleU, -p.z / scaleV);
            quad[k].z = std::clamp(clip.z / w, 0.0f, 1.0f);
            // The reciprocal of w makes the texture perspective correct on a quad given in screen
            // coordinates. The guard above keeps w from being close to zero.
            quad[k].rhw = 1.0f / w;
        }
        bg->DrawPrimitive(2, quad);
        SamplerAddress(D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
        return;
    }
    default:
        // An unlisted form paints nothing, and the target keeps its earlier colours because Draw
        // clears only depth when a background is loaded.
        return;
    }
}

// Returns 0 in every case, so the caller can't tell from the result whether anything was drawn or
// whether the owner stopped the passes.
int CXModel::Draw(D3DTexture* target, FieldEnv* env, const RECT* rect) {
    if (!D3DApp || !D3DApp->Device || !env) return 0;
    IDirect3DDevice9* device = Dev();
    IDirect3DSurface9* kept = nullptr;
    GetRenderSurface(&kept);
    // Must come before Reflection and Background are read below, since it may create or release
    // them.
    PrepareTextures(env);

    if (App_GetBumpMap() && (Flags & EXTEND_FLAG_BUMP)) {
        // An identity matrix with luminance scale 1 and offset 0, so bump values pass through
        // unchanged.
        device->SetTextureStageState(0, D3DTSS_BUMPENVMAT00, FloatBits(1.0f));
        device->SetTextureStageState(0, D3DTSS_BUMPENVMAT01, FloatBits(0.0f));
        device->SetTextureStageState(0, D3DTSS_BUMPENVMAT10, FloatBits(0.0f));
        device->SetTextureStageState(0, D3DTSS_BUMPENVMAT11, FloatBits(1.0f));
        device->SetTextureStageState(0, D3DTSS_BUMPENVLSCALE, FloatBits(1.0f));
        device->SetTextureStageState(0, D3DTSS_BUMPENVLOFFSET, FloatBits(0.0f));
    }
    SamplerAddress(D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
    RS(D3DRS_ALPHABLENDENABLE, FALSE);
    RS(D3DRS_ALPHATESTENABLE, FALSE);
    RS(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    RS(D3DRS_ALPHAREF, 248);
    RS(D3DRS_ZENABLE, TRUE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    for (DWORD stage = 0; stage < 2; ++stage) {
        device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        // In stage 0 the current colour is the diffuse colour, so the modulate operation
        // multiplies the texture by the lit vertex colour.
        device->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device->SetTextureStageState(stage, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    }

    // Read before DrawSky and the background override them; these copies are what gets put back
    // before each set of passes.
    const DWORD lighting = GetRS(D3DRS_LIGHTING), ambient = GetRS(D3DRS_AMBIENT);
    const DWORD fogEnable = GetRS(D3DRS_FOGENABLE), fogColor = GetRS(D3DRS_FOGCOLOR);
    // White stands in when lighting is off or light 0 is disabled or can't be read. The sky then
    // takes the average of white and the ambient colour.
    D3DCOLOR light = 0xFFFFFFFF;
    BOOL lightOn = FALSE;
    D3DLIGHT9 light0{};
    if (lighting && SUCCEEDED(device->GetLightEnable(0, &lightOn)) && lightOn &&
        SUCCEEDED(device->GetLight(0, &light0)))
        light = D3DCOLOR_ARGB(ChannelOf(light0.Diffuse.a), ChannelOf(light0.Diffuse.r),
                              ChannelOf(light0.Diffuse.g), ChannelOf(light0.Diffuse.b));

    RECT area;
    // An explicit rectangle wins over the target's size, and the back buffer's size is used only
    // when neither is given.
    if (rect)
        area = *rect;
    else if (target)
        area = RECT{0, 0, static_cast<LONG>(target->ImageWidth), static_cast<LONG>(target->ImageHeight)};
    else
        area = RECT{0, 0, static_cast<LONG>(D3DApp->PresentParameters.BackBufferWidth),
                    static_cast<LONG>(D3DApp->PresentParameters.BackBufferHeight)};
    const LONG areaW = area.right - area.left, areaH = area.bottom - area.top;
    XDrawContext context{this, 0, Reflection};

    bool going = true;
    if (Reflection) {
        SetRenderTexture(Reflection);
        // Direct3D clears only within the viewport, so this comes before the smaller viewport is
        // set.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                      ClearColor(env, fogEnable != 0, fogColor), 1.0f, 0);
        D3DVIEWPORT9 viewport{};
        viewport.Width = Reflection->TextureWidth;
        // The main image's shape over the texture's width; an empty or tall
        // area is held within the texture.
        const DWORD height =
            areaW > 0 ? static_cast<DWORD>(static_cast<long long>(areaH) * Reflection->TextureHeight / areaW)
                      : Reflection->TextureHeight;
        // An 800 by 600 area on a 512 texture gives 600 * 512 / 800 = 384 rows. The product is
        // formed in 64 bits so it can't overflow, and the lower bound of 1 covers an area without
        // height.
        viewport.Height = std::clamp<DWORD>(height, 1, Reflection->TextureHeight);
        viewport.MinZ = 0;
        viewport.MaxZ = 1;
        device->SetViewport(&viewport);

        const D3DXVECTOR3 eye = MirrorPoint(D3DApp->Eye, ReflectPlane, ReflectNormal);
        const D3DXVECTOR3 lookAt = MirrorPoint(D3DApp->LookAt, ReflectPlane, ReflectNormal);
        const D3DXVECTOR3 yUp(0, 1, 0);
        D3DXVECTOR3 up = yUp, axis(0, 0, 0);
        float angle = 0;
        if (Math_RotationAxisAngle(&axis, &angle, &yUp, &ReflectNormal) &&
            D3DXVec3LengthSq(&axis) > Math_Epsilon * Math_Epsilon) {
            D3DXMATRIX turn;
            // The up vector turns by twice the tilt of the normal, as a reflection does: a mirror
            // leaning 10 degrees turns it by 20.
            D3DXMatrixRotationAxis(&turn, &axis, angle * 2.0f);
            D3DXVec3TransformNormal(&up, &yUp, &turn);
        } else {
            axis = D3DXVECTOR3(0, 0, 0);
            angle = 0;
        }
        // A copy by value, because the mirrored view replaces D3DApp's own. It has to be back
        // before the background and the main passes use the camera.
        const D3DXMATRIX keptView = D3DApp->View;
        D3DXMATRIX mirrored;
        D3DXMatrixLookAtLH(&mirrored, &eye, &lookAt, &up);
        D3DApp->SetTransform(D3DTS_VIEW, &mirrored);
        // Drawn before the clip plane is enabled, so the mirror's plane can't cut the sky.
        if (Sky) DrawSky(env, light, ambient, fogEnable != 0, fogColor, axis, angle);

        // The mirrored eye lies on the far side of the mirror, and whatever stands between them
        // would block the image. The plane removes geometry on its negative side, so ReflectPlane
        // must face the side that is reflected.
        device->SetClipPlane(0, ReflectPlane);
        RS(D3DRS_CLIPPLANEENABLE, 1);
        RS(D3DRS_LIGHTING, lighting);
        RS(D3DRS_AMBIENT, ambient);
        RS(D3DRS_FOGENABLE, fogEnable);
        context.Flags = XDRAW_REFLECTING;
        // The mirrored view is an ordinary look-at matrix without a flip, so triangles keep their
        // winding and the main image's cull mode fits here too.
        RS(D3DRS_CULLMODE, D3DCULL_CCW);
        // The result is ignored: an owner that stops the reflected passes doesn't prevent the main
        // image.
        DrawPasses(&context);
        RS(D3DRS_CLIPPLANEENABLE, 0);
        D3DApp->SetTransform(D3DTS_VIEW, &keptView);
    }

    SetRenderTexture(target);
    const float scale = env->LightScaleValue;
    auto scaled = [scale](D3DCOLOR c) { return scale != 1.0f ? FieldEnv_ScaleColor(c, scale) : c; };
    if (Background) {
        // Only depth is cleared, since the background supplies the colour.
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        RS(D3DRS_ALPHABLENDENABLE, FALSE);
        RS(D3DRS_ALPHATESTENABLE, FALSE);
        RS(D3DRS_SRCBLEND, D3DBLEND_ONE);
        RS(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        RS(D3DRS_LIGHTING, FALSE);
        RS(D3DRS_FOGENABLE, FALSE);
        RS(D3DRS_ZENABLE, FALSE);
        RS(D3DRS_ZWRITEENABLE, FALSE);
        DrawBackground(env, area, scaled(env->BgColor));
        RS(D3DRS_LIGHTING, lighting);
        RS(D3DRS_FOGENABLE, fogEnable);
        RS(D3DRS_ZENABLE, TRUE);
        RS(D3DRS_ZWRITEENABLE, TRUE);
    } else {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                      scaled(ClearColor(env, fogEnable != 0, fogColor)), 1.0f, 0);
    }
    // The viewport's fields are unsigned, so a negative value is raised to 0 instead of wrapping
    // to a huge number.
    D3DVIEWPORT9 viewport{static_cast<DWORD>(std::max<LONG>(area.left, 0)),
                          static_cast<DWORD>(std::max<LONG>(area.top, 0)),
                          static_cast<DWORD>(std::max<LONG>(areaW, 0)),
                          static_cast<DWORD>(std::max<LONG>(areaH, 0)),
                          0.0f,
                          1.0f};
    device->SetViewport(&viewport);
    context.Flags = 0;
    RS(D3DRS_CULLMODE, D3DCULL_CCW);
    going = DrawPasses(&context);
    (void)going;

    if (kept) {
        SetRenderSurface(kept);
        kept->Release();
    }
    return 0;
}

// The order is solid surfaces, then cutouts, then blended layers, because blending needs what lies
// behind to be drawn already. The device state carries over from step to step, so moving a step
// also changes the states it inherits. Returns false as soon as the owner declines, and true
// without a core.
bool CXModel::DrawPasses(XDrawContext* context) {
    if (!Core) return true;
    const int r = (context->Flags & XDRAW_REFLECTING) ? 1 : 0;
    CXModelCore* core = Core;
    auto group = [&](DWORD g, DWORD mask) { core->DrawGroupDirect(g, mask, context); };
    auto queued = [&](DWORD g, DWORD mask) { core->DrawQueue(true, g, mask, context); };
    auto has = [&](DWORD g) { return core->GroupSlot(g) != XMODEL_NO_SLOT; };
    // A group without a slot of its own is still drawn when a see-through limit is recorded for
    // it.
    auto hasOrLimit = [&](DWORD g) {
        return has(g) || SeeThroughLimits[XModel_LimitSlot(g)] != XMODEL_NO_SLOT;
    };
    // Draws one layer at a time from the lowest up, including the slot itself: slot 2 gives the
    // masks 1, 2 and 4. Each layer is finished for the whole group before the next begins.
    auto layers = [&](DWORD g, auto&& draw) {
        const DWORD slot = core->GroupSlot(g);
        if (slot == XMODEL_NO_SLOT) return;
        for (DWORD i = 0; i <= slot; ++i)
            draw(g, 1u << i);
    };

    if (!CallOwner(6, r)) return false;
    // Read once at the start, since the passes switch culling off and later return to this value.
    const DWORD cull = GetRS(D3DRS_CULLMODE);
    RS(D3DRS_ALPHABLENDENABLE, TRUE);
    RS(D3DRS_ALPHATESTENABLE, FALSE);
    RS(D3DRS_ZWRITEENABLE, TRUE);
    RS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // Draws the cutout with the owner's layers and then clears depth, so everything after it
    // covers this part whatever its distance. With EXTEND_FLAG_CLIP also set, the owner is called
    // for types 0 and 1 here and again further down.
    if (Flags & EXTEND_FLAG_POKET) {
        if (Flags & EXTEND_FLAG_CLIP) {
            RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            RS(D3DRS_ALPHABLENDENABLE, FALSE);
            RS(D3DRS_ALPHATESTENABLE, TRUE);
            if (!CallOwner(0, r)) return false;
            RS(D3DRS_ALPHABLENDENABLE, TRUE);
            RS(D3DRS_ALPHATESTENABLE, FALSE);
        }
        queued(EXTEND_BLEND_COPY, XORDER_CUTOUT);
        RS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        if (Flags & EXTEND_FLAG_CLIP) {
            RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            RS(D3DRS_ZWRITEENABLE, FALSE);
            if (!CallOwner(1, r)) return false;
            RS(D3DRS_ZWRITEENABLE, TRUE);
        }
        Dev()->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    }
    if (Flags & EXTEND_FLAG_CLIP) {
        // With zero for the source and one for the destination, colour stays untouched and only
        // depth is written. This works only while blending is enabled, as it is at this point.
        // Later surfaces behind the shape then fail the depth test.
        RS(D3DRS_SRCBLEND, D3DBLEND_ZERO);
        RS(D3DRS_DESTBLEND, D3DBLEND_ONE);
        group(EXTEND_BLEND_COPY, XORDER_DEPTH_CUTOUT);
    }
    RS(D3DRS_ALPHABLENDENABLE, FALSE);
    RS(D3DRS_ALPHATESTENABLE, FALSE);
    RS(D3DRS_SRCBLEND, D3DBLEND_ONE);
    RS(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    if (hasOrLimit(EXTEND_BLEND_COPY)) group(EXTEND_BLEND_COPY, XORDER_ORDINARY);

    RS(D3DRS_CULLMODE, D3DCULL_NONE);
    RS(D3DRS_ALPHABLENDENABLE, FALSE);
    RS(D3DRS_ALPHATESTENABLE, TRUE);
    if (hasOrLimit(EXTEND_BLEND_MASK)) {
        // The filter settings are read first and put back after the group, so that only the masked
        // surfaces are drawn without filtering.
        DWORD minFilter = 0, magFilter = 0, anisotropy = 0;
        Dev()->GetSamplerState(0, D3DSAMP_MINFILTER, &minFilter);
        Dev()->GetSamplerState(0, D3DSAMP_MAGFILTER, &magFilter);
        Dev()->GetSamplerState(0, D3DSAMP_MAXANISOTROPY, &anisotropy);
        Dev()->SetSamplerState(0, D3DSAMP_MINFILTER, 0);
        Dev()->SetSamplerState(0, D3DSAMP_MAGFILTER, 0);
        Dev()->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 0);
        group(EXTEND_BLEND_MASK, XORDER_ORDINARY);
        Dev()->SetSamplerState(0, D3DSAMP_MINFILTER, minFilter);
        Dev()->SetSamplerState(0, D3DSAMP_MAGFILTER, magFilter);
        Dev()->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, anisotropy);
    }
    RS(D3DRS_CULLMODE, D3DCULL_NONE);
    RS(D3DRS_ALPHABLENDENABLE, FALSE);
    RS(D3DRS_ALPHATESTENABLE, TRUE);
    // First of two draws of this group: texels that pass the alpha test are written solid and with
    // depth. The second draw, after the alpha layers, inverts the test and blends the others.
    if (hasOrLimit(EXTEND_BLEND_ANTI)) group(EXTEND_BLEND_ANTI, XORDER_ORDINARY);
    RS(D3DRS_CULLMODE, cull);
    if (!CallOwner(0, r)) return false;

    RS(D3DRS_ALPHABLENDENABLE, TRUE);
    RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    if (hasOrLimit(EXTEND_BLEND_COPYM)) {
        // Texels with alpha below 96 are dropped entirely, so they leave no depth behind; the
        // others are blended and do write depth.
        RS(D3DRS_ALPHATESTENABLE, TRUE);
        RS(D3DRS_ALPHAREF, 96);
        group(EXTEND_BLEND_COPYM, XORDER_ORDINARY);
    }
    RS(D3DRS_ALPHATESTENABLE, FALSE);
    layers(EXTEND_BLEND_COPYA, queued);

    RS(D3DRS_CULLMODE, D3DCULL_NONE);
    // From here on blended surfaces are tested against the solid ones but no longer hide each
    // other.
    RS(D3DRS_ZWRITEENABLE, FALSE);
    if (has(EXTEND_BLEND_MULTI)) {
        // The result is the destination multiplied by the source colour: white changes nothing and
        // black gives black.
        RS(D3DRS_SRCBLEND, D3DBLEND_ZERO);
        RS(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
        group(EXTEND_BLEND_MULTI, XORDER_LAYERS);
    }

    const DWORD fog = GetRS(D3DRS_FOGENABLE), specular = GetRS(D3DRS_SPECULARENABLE),
                lighting = GetRS(D3DRS_LIGHTING);
    RS(D3DRS_SPECULARENABLE, FALSE);
    RS(D3DRS_LIGHTING, FALSE);
    DWORD fogColor = 0;
    if (fog) {
        // Subtracted and added light carries no haze.
        fogColor = GetRS(D3DRS_FOGCOLOR);
        // Fog stays enabled but fades to black. A black source subtracts or adds nothing, so these
        // effects die out with distance instead of tinting the scene.
        RS(D3DRS_FOGCOLOR, 0);
    }
    // The destination is multiplied by one minus the source: a source of 64 over 128 leaves about
    // 96.
    RS(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCCOLOR);
    if (has(EXTEND_BLEND_SUB)) group(EXTEND_BLEND_SUB, XORDER_LAYERS);
    // Every return before the fog colour is put back at the end has to call this, or the black
    // colour would stay on the device for later drawing.
    auto restoreFog = [&] {
        if (fog) RS(D3DRS_FOGCOLOR, fogColor);
    };
    if (!CallOwner(3, r)) {
        restoreFog();
        return false;
    }

    RS(D3DRS_SPECULARENABLE, specular);
    RS(D3DRS_LIGHTING, lighting);
    RS(D3DRS_CULLMODE, D3DCULL_NONE);
    RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    RS(D3DRS_ZWRITEENABLE, FALSE);
    layers(EXTEND_BLEND_ALPHA, queued);
    RS(D3DRS_CULLMODE, D3DCULL_NONE);
    if (!CallOwner(1, r)) {
        restoreFog();
        return false;
    }

    if (hasOrLimit(EXTEND_BLEND_ANTI)) {
        RS(D3DRS_ALPHATESTENABLE, TRUE);
        // The complement of the earlier test, so no texel is taken by both comparisons at the same
        // reference. The usual comparison is set again right after the group.
        RS(D3DRS_ALPHAFUNC, D3DCMP_LESS);
        group(EXTEND_BLEND_ANTI, XORDER_ORDINARY);
        RS(D3DRS_ALPHATESTENABLE, FALSE);
        RS(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    }
    layers(EXTEND_BLEND_ALPHA2, group);

    RS(D3DRS_CULLMODE, D3DCULL_NONE);
    RS(D3DRS_SPECULARENABLE, FALSE);
    RS(D3DRS_LIGHTING, FALSE);
    // Adds the source, weighted by its alpha, to what is there, so this step can only brighten.
    RS(D3DRS_DESTBLEND, D3DBLEND_ONE);
    RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    if (has(EXTEND_BLEND_ADD)) group(EXTEND_BLEND_ADD, XORDER_LAYERS);
    if (!CallOwner(2, r)) {
        restoreFog();
        return false;
    }
    RS(D3DRS_SPECULARENABLE, specular);
    RS(D3DRS_LIGHTING, lighting);
    restoreFog();

    DWORD highest = XMODEL_NO_SLOT;
    // The marker for no slot is excluded explicitly so that it never takes part in the comparison
    // as a number.
    for (DWORD limit : SeeThroughLimits)
        if (limit != XMODEL_NO_SLOT && (highest == XMODEL_NO_SLOT || limit > highest)) highest = limit;
    // See-through layers use the mask bits from 24 up: a highest limit of 2 draws bits 24, 25 and
    // 26. At most eight fit, and the loop's bound also prevents a shift by 32 or more.
    if ((Flags & EXTEND_FLAG_TRANS) && highest != XMODEL_NO_SLOT) {
        const DWORD alphaRef = GetRS(D3DRS_ALPHAREF);
        RS(D3DRS_CULLMODE, cull);
        RS(D3DRS_ALPHAREF, 96);
        RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // Layers past the order mask's 32 bits are never selected.
        for (DWORD i = 0; i <= highest && 24 + i < 32; ++i)
            queued(EXTEND_BLEND_ALPHA, 1u << (24 + i));
        RS(D3DRS_ALPHATESTENABLE, FALSE);
        RS(D3DRS_ALPHAREF, alphaRef);
    }
    return true;
}

// Draws a single group without setting render states or calling the owner, so blending, culling
// and depth must already be as the caller wants them. The context's flags are 0, so it isn't
// marked as reflecting. Other types draw nothing, and the result is always 0.
int CXModel::DrawGroup(int type) {
    if (!Core) return 0;
    XDrawContext context{this, 0, Reflection};
    CXModelCore* core = Core;
    switch (type) {
    case 0:
        if (core->GroupSlot(0) != XMODEL_NO_SLOT) core->DrawGroupDirect(0, XORDER_ORDINARY, &context);
        break;
    case 1: {
        const DWORD slot = core->GroupSlot(1);
        // The test comes before the loop because the marker for no slot must not serve as its
        // bound. The bound is inclusive, so slot 0 still draws one layer.
        if (slot != XMODEL_NO_SLOT)
            for (DWORD i = 0; i <= slot; ++i)
                core->DrawQueue(true, 1, 1u << i, &context);
        break;
    }
    case 2:
    case 3:
        if (core->GroupSlot(static_cast<DWORD>(type)) != XMODEL_NO_SLOT)
            core->DrawGroupDirect(static_cast<DWORD>(type), XORDER_LAYERS, &context);
        break;
    default:
        break;
    }
    return 0;
}
