/*
 * Carries out Direct3D 9 drawing on OpenGL, while the base device keeps the Direct3D state and the
 * resources' memory. State changes send the gathered draws and set dirty flags, and the next draw
 * that cannot join the open run works them off in ApplyDrawState: targets, raster state, program,
 * uniforms, then textures. Small draws are copied into a run and merged; Flush sends it under the
 * GL state applied when it was opened, so code that disturbs GL state or pixels must flush first.
 * Images held both in memory and in GL carry flags for the newer side, settled by Upload and
 * Download. Rows are stored top first, and only presenting turns the picture over.
 */
#include "platform/d3d9/gl/gl_device.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <initializer_list>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/d3d9/formats.h"
#include "platform/d3d9/gl/gl_formats.h"
#include "platform/win32/cursor.h"
#include "platform/win32/window.h"

namespace d3dgl {

// GL names of resources that went away, deleted by the device when its
// context is current. Resources may outlive the device; once it is gone
// (and its context with it) the names are simply dropped.
struct GlGarbage {
    // Read by resource data that may outlive the device, which is why the list is held by shared
    // pointer. The device clears it after its last FreeGarbage; from then on the data destructors
    // add no names.
    bool alive = true;
    std::vector<GLuint> textures, renderbuffers, buffers;
};

namespace {

// A resource can be released while another context, or none, is current, so the destructors below
// queue their names here instead of calling GL.
struct GlData : Plat_D3DBackendData {
    std::shared_ptr<GlGarbage> garbage;
};

// GL objects behind a texture: one GL texture with every level.
struct GlTextureData final : GlData {
    // Stays 0 for system-memory and scratch textures and for formats that are not colour;
    // SampledStages then counts the stage as having no image.
    GLuint name = 0;
    GlFormat format;
    // Starts at 1 for each level, so the first use sends the memory contents over.
    std::vector<char> dirty; // memory newer than GL, per level
    // Not set together with dirty for the same level: OnPixelsChanged clears it when it sets
    // dirty, and the callers of MarkDrawn run Upload on the surface before they draw.
    std::vector<char> drawn; // GL newer than memory, per level
    ~GlTextureData() override {
        if (name && garbage && garbage->alive) garbage->textures.push_back(name);
    }
};

// GL objects behind a standalone surface (back buffer, render target,
// depth-stencil): colour surfaces are textures, depth surfaces renderbuffers.
// Plain system-memory surfaces have none.
struct GlSurfaceData final : GlData {
    // At most one of the two names is non-zero, chosen by the format's kind when the surface is
    // created.
    GLuint texture = 0;
    GLuint renderbuffer = 0;
    GlFormat format;
    bool dirty = false;
    bool drawn = false;
    ~GlSurfaceData() override {
        if (!garbage || !garbage->alive) return;
        if (texture) garbage->textures.push_back(texture);
        if (renderbuffer) garbage->renderbuffers.push_back(renderbuffer);
    }
};

// The byte range [dirtyBegin, dirtyEnd) of memory that GL has not seen yet; equal ends mean
// nothing is pending. Streamed draws read the memory itself and leave the range as it is.
struct GlBufferData final : GlData {
    GLuint name = 0;
    UINT dirtyBegin = 0;
    UINT dirtyEnd = 0;
    ~GlBufferData() override {
        if (name && garbage && garbage->alive) garbage->buffers.push_back(name);
    }
};

// Some render and stage states carry a float's bit pattern in their DWORD: 0x3F800000 comes out as
// 1.0. The copy avoids reading an integer through a float pointer.
float AsFloat(DWORD bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// D3DCOLOR holds alpha in the top byte, then red, green and blue: 0xFF8000FF gives red 0.502,
// green 0, blue 1 and alpha 1.
void ColourToFloats(D3DCOLOR c, float out[4]) {
    out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(c & 0xFF) / 255.0f;
    out[3] = static_cast<float>(c >> 24) / 255.0f;
}

// With row vectors the product applies a first and then b, so world times view takes a model
// position to camera space. The result is gathered in a local, so out may be one of the operands.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    *out = r;
}

// General 4x4 inverse; the identity for a singular matrix.
D3DMATRIX Inverse(const D3DMATRIX& m) {
    // Builds the adjugate (the transposed cofactors) entry by entry and divides it by the
    // determinant. BuildUniforms uses the result to carry clip planes into camera space.
    const float* a = &m.m[0][0];
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expanding along the first row needs only the first column of the adjugate, which is already
    // computed.
    const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    D3DMATRIX r{};
    // Dividing by zero or by a non-finite determinant would spread infinities or NaNs into the
    // clip planes.
    if (det == 0.0f || !std::isfinite(det)) {
        for (int i = 0; i < 4; ++i)
            r.m[i][i] = 1.0f;
        return r;
    }
    for (int i = 0; i < 16; ++i)
        (&r.m[0][0])[i] = inv[i] / det;
    return r;
}

// (M3 inverse) transposed, row-major: turns row-vector normals into camera space.
void NormalMatrix(const D3DMATRIX& m, float out[9]) {
    // Only the upper 3x3 part counts, since a translation does not turn normals. Scaling x by 2
    // yields 0.5 for x and 1 for y and z, which keeps normals perpendicular to the stretched
    // surface.
    const float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32,
                i = m._33;
    // Cofactors of the first row; they give the determinant and are also the first row of the
    // result.
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    // A world matrix that flattens an axis has no inverse; the normals then pass through
    // unchanged.
    if (det == 0.0f || !std::isfinite(det)) {
        const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(out, id, sizeof id);
        return;
    }
    const float s = 1.0f / det;
    // Inverse transposed equals the cofactor matrix over the determinant.
    out[0] = A * s;
    out[1] = B * s;
    out[2] = C * s;
    out[3] = -(b * i - c * h) * s;
    out[4] = (a * i - c * g) * s;
    out[5] = -(a * h - b * g) * s;
    out[6] = (b * f - c * e) * s;
    out[7] = -(a * f - c * d) * s;
    out[8] = (a * e - b * d) * s;
}

// The two "both" factors set source and destination together.
void BlendPair(DWORD src, DWORD dst, GLenum* s, GLenum* d) {
    // For the "both" factors dst is ignored. Colour and alpha factors go through here separately
    // when separate alpha blending is on.
    if (src == D3DBLEND_BOTHSRCALPHA) {
        *s = GL_SRC_ALPHA;
        *d = GL_ONE_MINUS_SRC_ALPHA;
    } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
        *s = GL_ONE_MINUS_SRC_ALPHA;
        *d = GL_SRC_ALPHA;
    } else {
        *s = Plat_GlBlendFactor(src);
        *d = Plat_GlBlendFactor(dst);
    }
}

// A value outside the listed operations falls back to adding, as D3DBLENDOP_ADD does.
GLenum BlendOp(DWORD op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN:
        return GL_MIN;
    case D3DBLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

GLenum CompareFunc(DWORD f) {
    switch (f) {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    // D3DCMP_ALWAYS ends here together with values outside the enumeration.
    default:
        return GL_ALWAYS;
    }
}

// The names cross over between the two interfaces: the saturating Direct3D operations match
// GL_INCR and GL_DECR, which clamp, while the plain Direct3D ones wrap and need the _WRAP forms.
GLenum StencilOp(DWORD op) {
    switch (op) {
    case D3DSTENCILOP_ZERO:
        return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
        return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
        return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
        return GL_DECR;
    case D3DSTENCILOP_INVERT:
        return GL_INVERT;
    case D3DSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

GLint AddressMode(DWORD a, bool mirrorClamp) {
    switch (a) {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
        // Without the extension, coordinates from -1 to 1 still come out right, as both modes
        // mirror once around zero; beyond that the fallback repeats where the real mode clamps.
        return mirrorClamp ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT;
    default:
        return GL_REPEAT;
    }
}

// The mode for a draw sent in its own primitive type. Merged runs are lists by then and take
// theirs from ListMode.
GLenum PrimitiveMode(D3DPRIMITIVETYPE t) {
    switch (t) {
    case D3DPT_POINTLIST:
        return GL_POINTS;
    case D3DPT_LINELIST:
        return GL_LINES;
    case D3DPT_LINESTRIP:
        return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    default:
        return GL_TRIANGLES;
    }
}

// Acts on the texture bound to the active unit, so the caller binds first. The swizzle lets a GL
// format with other or fewer channels return what the Direct3D format would.
void SetSwizzle(const GlFormat& f) {
    const GLint swizzle[4] = {f.swizzle[0], f.swizzle[1], f.swizzle[2], f.swizzle[3]};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
}

// Allocates every level of a 2D texture.
GLuint MakeTexture(const GlFormat& f, UINT width, UINT height, UINT levels) {
    // Leaves the new texture bound to the active unit; callers must record that in boundTextures_,
    // or a later draw would trust a stale entry. Levels must be at least 1.
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL treats a texture as incomplete when a level up to the maximum is missing, and the default
    // maximum lies far above the levels allocated here.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels) - 1);
    SetSwizzle(f);
    for (UINT l = 0; l < levels; ++l) {
        // Each level halves the size but stops at 1: level 7 of a 256x64 texture is 2x1, since 64
        // >> 7 would be 0.
        const GLsizei w = static_cast<GLsizei>(std::max(1u, width >> l));
        const GLsizei h = static_cast<GLsizei>(std::max(1u, height >> l));
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(l), static_cast<GLint>(f.internalFormat), w, h, 0,
                     f.format, f.type, nullptr);
    }
    return name;
}

} // namespace

// A borrowed view of the GL object behind a surface, either one level of a texture or a
// renderbuffer. It owns nothing and is only good until the resource goes away.
struct GlDevice::Image {
    GLuint texture = 0;
    GLint level = 0;
    GLuint renderbuffer = 0;
    GlFormat format;
    bool Valid() const { return texture || renderbuffer; }
};

// Makes no GL calls; the context and everything in it wait for Init, which can report failure.
GlDevice::GlDevice(Plat_Direct3D* d3d, const Plat_D3DAdapterInfo& adapter, UINT adapterOrdinal,
                   D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                   const D3DPRESENT_PARAMETERS& params)
    : Plat_D3DDevice(d3d, adapter, adapterOrdinal, deviceType, focusWindow, behaviorFlags, params),
      garbage_(std::make_shared<GlGarbage>()) {}

// The order matters here: let the resources go, delete GL objects while the context is current,
// mark the list dead, and drop the context last.
GlDevice::~GlDevice() {
    if (cursorShown_) Plat_SetDeviceCursor(nullptr, 0, 0, 0, 0, false);
    // With the run closed, the Flush calls in the resource callbacks return at once instead of
    // drawing during shutdown.
    run_.open = false; // nothing is shown any more
    // Resources may outlive the device; their GL objects go with the context.
    const bool current = context_ && context_->MakeCurrent();
    // Runs before FreeGarbage so that names queued by resources released here are still deleted
    // with the rest.
    ShutDown();
    if (current) {
        programs_.reset();
        vertexStream_.reset();
        indexStream_.reset();
        if (vao_) glDeleteVertexArrays(1, &vao_);
        if (drawFbo_) glDeleteFramebuffers(1, &drawFbo_);
        if (readFbo_) glDeleteFramebuffers(1, &readFbo_);
        glDeleteSamplers(kFfpStages, samplers_);
        FreeGarbage();
    }
    // Resources that survive the device see this through their shared pointer and forget their
    // names, which mean nothing without the context.
    garbage_->alive = false;
    context_.reset();
}

// Needs the context current and no open run, because the gathered draws may still use a texture on
// the list. DoDraw and DoPresent therefore flush before calling it.
void GlDevice::FreeGarbage() {
    GlGarbage& g = *garbage_;
    if (!g.textures.empty()) {
        glDeleteTextures(static_cast<GLsizei>(g.textures.size()), g.textures.data());
        // A deleted texture leaves its units bound to none.
        for (unsigned& bound : boundTextures_)
            if (std::find(g.textures.begin(), g.textures.end(), bound) != g.textures.end()) bound = 0;
    }
    if (!g.renderbuffers.empty())
        glDeleteRenderbuffers(static_cast<GLsizei>(g.renderbuffers.size()), g.renderbuffers.data());
    if (!g.buffers.empty()) {
        glDeleteBuffers(static_cast<GLsizei>(g.buffers.size()), g.buffers.data());
        attribValid_ = false; // a deleted buffer leaves the attributes; its name may come back
    }
    // The names may be handed out again by GL, so they must not stay listed for a second deletion.
    g.textures.clear();
    g.renderbuffers.clear();
    g.buffers.clear();
}

// Called before GL work because another context may have been made current in between; false also
// covers a device whose context was never created.
bool GlDevice::Current() {
    return context_ && context_->MakeCurrent();
}

// Creates the context and the objects that live as long as the device, then lets the base class
// set itself up. The context has to come first, since OnResourceCreated makes nothing without one.
HRESULT GlDevice::Init() {
    const HWND window = PresentParameters().hDeviceWindow ? PresentParameters().hDeviceWindow : FocusWindow();
    context_ = GlContext::Create(window);
    if (!context_) return D3DERR_NOTAVAILABLE;
    glGenVertexArrays(1, &vao_);
    // A core context cannot draw without a vertex array object. This one stays bound for good, and
    // BindAttributes caches what it holds.
    glBindVertexArray(vao_);
    glGenFramebuffers(1, &drawFbo_);
    glGenFramebuffers(1, &readFbo_);
    glGenSamplers(kFfpStages, samplers_);
    // Each stage's unit keeps its sampler object for good.
    for (int s = 0; s < kFfpStages; ++s) {
        glBindSampler(static_cast<GLuint>(s), samplers_[s]);
        samplerDirty_[s] = true;
    }
    glActiveTexture(GL_TEXTURE0);
    activeUnit_ = 0;
    // Tells the stream buffers whether storage that stays mapped is available on this driver.
    const bool persistent = context_->Info().bufferStorage;
    // Starting sizes are 4 MiB for vertices and 1 MiB for indices. The vertex stream is thus twice
    // the 2 MiB that a merged run may reach.
    vertexStream_ = std::make_unique<StreamBuffer>(GL_ARRAY_BUFFER, 4u << 20, persistent);
    indexStream_ = std::make_unique<StreamBuffer>(GL_ELEMENT_ARRAY_BUFFER, 1u << 20, persistent);
    programs_ = std::make_unique<FfpCache>(Plat_FfpCompile, Plat_FfpRelease);
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION); // flat shading takes the first vertex's colour
    // This is also GL's default, but the culling modes in ApplyRasterState depend on it, so it is
    // stated here.
    glFrontFace(GL_CCW);
    // Rows are handed to GL tightly packed. With the default alignment of 4, a row of three 2-byte
    // pixels would be taken as 8 bytes instead of 6 and the image would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const HRESULT hr = InitDevice();
    if (FAILED(hr)) return hr;
    // Applies the present interval and marks the cached state stale, the same path a later reset
    // takes.
    OnReset(PresentParameters());
    return D3D_OK;
}

// Gathered draws belong to the time before the reset, so they are sent before anything changes.
void GlDevice::OnReset(const D3DPRESENT_PARAMETERS& params) {
    Flush();
    if (!Current()) return;
    // The Direct3D intervals are flag bits, not counts (THREE is 4, FOUR is 8), so they are
    // translated one by one. The default interval ends up as 1.
    const int interval = params.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0
                         : params.PresentationInterval == D3DPRESENT_INTERVAL_TWO     ? 2
                         : params.PresentationInterval == D3DPRESENT_INTERVAL_THREE   ? 3
                         : params.PresentationInterval == D3DPRESENT_INTERVAL_FOUR    ? 4
                                                                                      : 1;
    if (interval != presentInterval_) {
        context_->SetSwapInterval(interval);
        presentInterval_ = interval;
    }
    // Back buffer, depth surface and viewport may all differ after a reset, so the next draw works
    // everything out again.
    targetsDirty_ = keyDirty_ = uniformsDirty_ = true;
    ForgetRaster();
}

UINT GlDevice::AvailableTextureMemory() {
    long long kb = context_ ? context_->QueryFreeMemoryKb() : 0;
    // Drivers that do not tell (Mesa among them): a stand-in of 512 MiB.
    if (kb <= 0) kb = 512 * 1024;
    const long long bytes = kb * 1024;
    return bytes > static_cast<long long>(UINT_MAX) ? UINT_MAX : static_cast<UINT>(bytes);
}

void GlDevice::WarmDriver() {
    // The software driver records some 64 KB of state for each change of
    // drawing state; a busy battle frame makes several hundred, and a second
    // scene fills while the first is drawn.
    // The sanitizer's allocator keeps a heap of its own, apart from the C
    // library's: faulting its blocks in would only fill its quarantine.
#if !defined(__SANITIZE_ADDRESS__)
    constexpr size_t kSoftwareSceneBytes = 96u << 20;
    // Only a software driver keeps its scene in process memory. Plat_GlFaultInHeap works in 1 MiB
    // blocks, so this touches 96 of them and frees them again.
    if (context_ && context_->Info().software) Plat_GlFaultInHeap(kSoftwareSceneBytes);
#endif
}

// ---- resources ----

void GlDevice::OnResourceCreated(Plat_D3DResourceCore* resource) {
    Flush(); // the new objects are bound while they are made
    if (!Current()) return;
    // The kind of resource is found by trying each class in turn. The backend data is attached
    // last, once its GL objects exist.
    if (auto* tex = dynamic_cast<Plat_D3DTexture*>(resource)) {
        auto data = std::make_unique<GlTextureData>();
        data->garbage = garbage_;
        data->format = Plat_GlFormatOf(tex->Format());
        const UINT levels = tex->LevelCount();
        // Storage is only allocated here; the contents follow when a draw or copy first needs the
        // level.
        data->dirty.assign(levels, 1);
        data->drawn.assign(levels, 0);
        // Textures in these pools are never sampled by the device, so they get the bookkeeping but
        // no GL texture.
        if (tex->Pool() != D3DPOOL_SYSTEMMEM && tex->Pool() != D3DPOOL_SCRATCH) {
            if (data->format.kind == FormatKind::Colour && levels > 0) {
                Plat_D3DSurface* top = tex->Level(0);
                data->name = MakeTexture(data->format, top->Width(), top->Height(), levels);
                // MakeTexture left the texture bound to the active unit.
                boundTextures_[activeUnit_] = data->name;
            } else {
                Plat_GlLog("d3d9/gl: texture format %u has no GL form; the texture samples as white",
                           static_cast<unsigned>(tex->Format()));
            }
        }
        tex->backend = std::move(data);
        return;
    }
    if (auto* s = dynamic_cast<Plat_D3DSurface*>(resource)) {
        // A level of a texture is covered by the texture's own data, and ImageOf finds it through
        // the container.
        if (s->Container()) return;
        auto data = std::make_unique<GlSurfaceData>();
        data->garbage = garbage_;
        data->format = Plat_GlFormatOf(s->Format());
        // Only surfaces the GPU draws to or presents need a GL object; other surfaces keep data
        // without names, and copies involving them fall back to the base class.
        const bool gpu = s->IsRenderTarget() || s->IsDepthStencil() || s->IsImplicit();
        if (gpu && data->format.kind == FormatKind::Colour) {
            data->texture = MakeTexture(data->format, s->Width(), s->Height(), 1);
            boundTextures_[activeUnit_] = data->texture;
            // Whatever is in memory goes to the texture before the first draw, clear or present
            // that uses it.
            data->dirty = true;
        } else if (gpu && data->format.kind != FormatKind::Unsupported) {
            glGenRenderbuffers(1, &data->renderbuffer);
            glBindRenderbuffer(GL_RENDERBUFFER, data->renderbuffer);
            glRenderbufferStorage(GL_RENDERBUFFER, data->format.internalFormat,
                                  static_cast<GLsizei>(s->Width()), static_cast<GLsizei>(s->Height()));
            data->dirty = true;
        } else if (gpu) {
            Plat_GlLog("d3d9/gl: surface format %u has no GL form", static_cast<unsigned>(s->Format()));
        }
        s->backend = std::move(data);
        return;
    }
    if (auto* vb = dynamic_cast<Plat_D3DVertexBuffer*>(resource)) {
        auto data = std::make_unique<GlBufferData>();
        data->garbage = garbage_;
        glGenBuffers(1, &data->name);
        glBindBuffer(GL_ARRAY_BUFFER, data->name);
        // The whole buffer is sent now, so the dirty range starts empty. Binding the array target
        // does not disturb the attributes, which keep the buffer that was bound when their
        // pointers were set.
        glBufferData(GL_ARRAY_BUFFER, vb->Length(), vb->Data(),
                     (vb->Usage() & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        vb->backend = std::move(data);
        return;
    }
    if (auto* ib = dynamic_cast<Plat_D3DIndexBuffer*>(resource)) {
        auto data = std::make_unique<GlBufferData>();
        data->garbage = garbage_;
        glGenBuffers(1, &data->name);
        // Index buffers go through the array target so the VAO's binding stays untouched.
        glBindBuffer(GL_ARRAY_BUFFER, data->name);
        glBufferData(GL_ARRAY_BUFFER, ib->Length(), ib->Data(),
                     (ib->Usage() & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        ib->backend = std::move(data);
    }
}

void GlDevice::OnResourceDestroyed(Plat_D3DResourceCore* resource) {
    // The GL names go to the garbage list with the backend data; the attachments may have changed.
    (void)resource;
    // Sent while the GL objects still exist: names queued by the resource are deleted by
    // FreeGarbage, which runs after a flush.
    Flush();
    targetsDirty_ = true;
    keyDirty_ = true;
}

// Gives an empty Image for a null surface, one without backend data or a texture without a GL
// name, so callers test Valid() or the name they need.
GlDevice::Image GlDevice::ImageOf(Plat_D3DSurface* s) {
    Image img;
    if (!s) return img;
    if (Plat_D3DTexture* tex = s->Container()) {
        auto* data = dynamic_cast<GlTextureData*>(tex->backend.get());
        if (!data || !data->name) return img;
        img.texture = data->name;
        img.level = static_cast<GLint>(s->Level());
        img.format = data->format;
        return img;
    }
    auto* data = dynamic_cast<GlSurfaceData*>(s->backend.get());
    if (!data) return img;
    img.texture = data->texture;
    img.renderbuffer = data->renderbuffer;
    img.format = data->format;
    return img;
}

// The rectangle is ignored: flags are kept per level, so changing one pixel sends the whole level
// again.
void GlDevice::OnPixelsChanged(Plat_D3DSurface* s, const RECT&) {
    Flush(); // gathered draws read the pixels as they were
    if (Plat_D3DTexture* tex = s->Container()) {
        if (auto* data = dynamic_cast<GlTextureData*>(tex->backend.get());
            data && s->Level() < data->dirty.size()) {
            // From here on memory counts as the newer side. Because Upload replaces the whole
            // level, GPU-drawn pixels survive a partial write only if Download brought them to
            // memory first.
            data->dirty[s->Level()] = 1;
            data->drawn[s->Level()] = 0;
        }
        return;
    }
    if (auto* data = dynamic_cast<GlSurfaceData*>(s->backend.get())) {
        data->dirty = true;
        data->drawn = false;
    }
}

// The surface must have been uploaded before the GPU wrote to it; otherwise both flags would be
// set and the next Upload would cover the drawing with old memory.
void GlDevice::MarkDrawn(Plat_D3DSurface* s) {
    if (!s) return;
    if (Plat_D3DTexture* tex = s->Container()) {
        if (auto* data = dynamic_cast<GlTextureData*>(tex->backend.get());
            data && s->Level() < data->drawn.size())
            data->drawn[s->Level()] = 1;
        return;
    }
    if (auto* data = dynamic_cast<GlSurfaceData*>(s->backend.get())) data->drawn = true;
}

// Memory -> GL for a surface whose memory is newer.
void GlDevice::Upload(Plat_D3DSurface* s) {
    // Returns quickly when nothing is pending, so callers run it before each use. The context must
    // be current and no run may be open, since the upload binds a texture.
    if (!s) return;
    bool* flag = nullptr;
    char* levelFlag = nullptr;
    if (Plat_D3DTexture* tex = s->Container()) {
        auto* data = dynamic_cast<GlTextureData*>(tex->backend.get());
        if (!data || s->Level() >= data->dirty.size() || !data->dirty[s->Level()]) return;
        levelFlag = &data->dirty[s->Level()];
    } else {
        auto* data = dynamic_cast<GlSurfaceData*>(s->backend.get());
        if (!data || !data->dirty) return;
        flag = &data->dirty;
    }
    const Image img = ImageOf(s);
    if (flag) *flag = false;
    if (levelFlag) *levelFlag = 0;
    if (!img.Valid()) return;
    const GlFormat& f = img.format;
    const size_t pixels = static_cast<size_t>(s->Width()) * s->Height();
    if (img.renderbuffer) {
        // Depth and stencil contents only reach GL through clears and draws;
        // a fresh surface starts cleared as Direct3D leaves it undefined.
        return;
    }
    std::vector<BYTE> converted;
    const BYTE* src = s->Bits();
    // GL can take the memory as it is only if rows follow each other without padding: a 100-pixel
    // row of 4 bytes needs a pitch of exactly 400.
    const bool tight = s->Pitch() == s->Width() * f.bytesPerPixel;
    if (f.needsConversion || !tight) {
        // The rows are packed one after another at the GL format's pixel size, which can differ
        // from the size in memory.
        converted.resize(pixels * f.glBytesPerPixel);
        for (UINT y = 0; y < s->Height(); ++y)
            Plat_ConvertForUpload(s->Format(), s->Row(y),
                                  converted.data() + static_cast<size_t>(y) * s->Width() * f.glBytesPerPixel,
                                  s->Width());
        src = converted.data();
    }
    glBindTexture(GL_TEXTURE_2D, img.texture);
    // The upload borrows the active unit, so the record has to follow or a later bind would be
    // skipped wrongly.
    boundTextures_[activeUnit_] = img.texture;
    glTexSubImage2D(GL_TEXTURE_2D, img.level, 0, 0, static_cast<GLsizei>(s->Width()),
                    static_cast<GLsizei>(s->Height()), f.format, f.type, src);
    if (Plat_D3DTexture* tex = s->Container())
        if ((tex->Usage() & D3DUSAGE_AUTOGENMIPMAP) && s->Level() == 0) glGenerateMipmap(GL_TEXTURE_2D);
}

// Shared by read-back, present and stretch. The framebuffer is reused between them, so the
// attachment of the other kind is taken off first. False means the driver does not accept the
// image as a source.
bool GlDevice::AttachRead(unsigned fbo, const Image& img) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    if (img.renderbuffer) {
        // A depth-only renderbuffer on the combined depth-stencil point would leave the
        // framebuffer incomplete.
        const GLenum at =
            img.format.kind == FormatKind::DepthStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, at, GL_RENDERBUFFER, img.renderbuffer);
    } else {
        // A depth surface left over from an earlier call could differ in size or have been deleted
        // since.
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, img.texture,
                               img.level);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    }
    return glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// GL -> memory for a surface the GPU has drawn.
void GlDevice::Download(Plat_D3DSurface* s) {
    // Taking the flag down first means a second request without new drawing costs nothing.
    bool drawn = false;
    if (Plat_D3DTexture* tex = s->Container()) {
        auto* data = dynamic_cast<GlTextureData*>(tex->backend.get());
        if (data && s->Level() < data->drawn.size() && data->drawn[s->Level()]) {
            drawn = true;
            data->drawn[s->Level()] = 0;
        }
    } else if (auto* data = dynamic_cast<GlSurfaceData*>(s->backend.get()); data && data->drawn) {
        drawn = true;
        data->drawn = false;
    }
    if (!drawn) return;
    const Image img = ImageOf(s);
    // Only colour images have a texture, so a drawn depth surface ends here.
    if (!img.texture) return; // depth contents stay in GL
    if (!AttachRead(readFbo_, img)) {
        Plat_GlLog("d3d9/gl: cannot read back a surface of format %u", static_cast<unsigned>(s->Format()));
        return;
    }
    const GlFormat& f = img.format;
    // GL's first row is the top row here, because drawing stores the picture top first; the rows
    // therefore go to memory in the same order without a flip.
    std::vector<BYTE> pixels(static_cast<size_t>(s->Width()) * s->Height() * f.glBytesPerPixel);
    glReadPixels(0, 0, static_cast<GLsizei>(s->Width()), static_cast<GLsizei>(s->Height()), f.format, f.type,
                 pixels.data());
    for (UINT y = 0; y < s->Height(); ++y)
        Plat_ConvertFromReadback(s->Format(),
                                 pixels.data() + static_cast<size_t>(y) * s->Width() * f.glBytesPerPixel,
                                 s->Row(y), s->Width());
}

// The flush comes first because gathered draws may target this very surface, and their pixels have
// to be part of what is read.
void GlDevice::OnPixelsNeeded(Plat_D3DSurface* s) {
    Flush();
    if (s && Current()) Download(s);
}

// Needs no flush: a run holds its own copy of its vertices and indices. The change is only noted,
// and the bytes travel when a draw uses the GL buffer.
void GlDevice::OnBufferChanged(Plat_D3DResourceCore* resource, UINT offset, UINT size) {
    auto* data = dynamic_cast<GlBufferData*>(resource->backend.get());
    if (!data || size == 0) return;
    // Two separate writes merge into one range that covers both: 0..64 and then 1000..1064 become
    // 0..1064, which costs some extra bytes but a single upload.
    if (data->dirtyEnd == data->dirtyBegin) {
        data->dirtyBegin = offset;
        data->dirtyEnd = offset + size;
    } else {
        data->dirtyBegin = std::min(data->dirtyBegin, offset);
        data->dirtyEnd = std::max(data->dirtyEnd, offset + size);
    }
}

// ---- state ----

void GlDevice::OnStateChanged(Plat_D3DStateKind kind, DWORD index, DWORD type) {
    // The draws gathered so far were made under the state before this change.
    // Streams and indices do not matter to them: user-pointer draws reset both.
    if (kind != Plat_D3DStateKind::StreamSource && kind != Plat_D3DStateKind::Indices) Flush();
    // Below, a change only marks what has to be rebuilt; ApplyDrawState does the work once at the
    // next draw, however many states changed in between.
    switch (kind) {
    case Plat_D3DStateKind::Render:
        // What a render state feeds: the raster state, the program's
        // uniforms, or (the rest) the program itself.
        switch (index) {
        case D3DRS_ZENABLE:
        case D3DRS_ZFUNC:
        case D3DRS_ZWRITEENABLE:
        case D3DRS_ALPHABLENDENABLE:
        case D3DRS_SRCBLEND:
        case D3DRS_DESTBLEND:
        case D3DRS_SEPARATEALPHABLENDENABLE:
        case D3DRS_SRCBLENDALPHA:
        case D3DRS_DESTBLENDALPHA:
        case D3DRS_BLENDOP:
        case D3DRS_BLENDOPALPHA:
        case D3DRS_BLENDFACTOR:
        case D3DRS_CULLMODE:
        case D3DRS_FILLMODE:
        case D3DRS_STENCILENABLE:
        case D3DRS_STENCILREF:
        case D3DRS_STENCILMASK:
        case D3DRS_STENCILFUNC:
        case D3DRS_STENCILFAIL:
        case D3DRS_STENCILZFAIL:
        case D3DRS_STENCILPASS:
        case D3DRS_TWOSIDEDSTENCILMODE:
        case D3DRS_CCW_STENCILFUNC:
        case D3DRS_CCW_STENCILFAIL:
        case D3DRS_CCW_STENCILZFAIL:
        case D3DRS_CCW_STENCILPASS:
        case D3DRS_STENCILWRITEMASK:
        case D3DRS_COLORWRITEENABLE:
        case D3DRS_DEPTHBIAS:
        case D3DRS_SLOPESCALEDEPTHBIAS:
        case D3DRS_POINTSIZE:
            rasterDirty_ = true;
            break;
        case D3DRS_ALPHAREF:
        case D3DRS_AMBIENT:
        case D3DRS_FOGCOLOR:
        case D3DRS_FOGSTART:
        case D3DRS_FOGEND:
        case D3DRS_FOGDENSITY:
        case D3DRS_TEXTUREFACTOR:
            uniformsDirty_ = true;
            break;
        default:
            // A state not listed above could feed any of the three, so all are rebuilt. A state
            // moved into a list must really have no influence on the others, or draws would go out
            // with stale values.
            rasterDirty_ = keyDirty_ = uniformsDirty_ = true;
            break;
        }
        break;
    case Plat_D3DStateKind::Sampler:
        // Only the stages of the fixed pipeline have a sampler object; higher sampler numbers are
        // ignored.
        if (index < kFfpStages) samplerDirty_[index] = true;
        break;
    case Plat_D3DStateKind::Texture:
        // The program depends only on whether a stage has an image at all.
        texturesChanged_ = true;
        // The sampler depends on the texture too, since ApplySamplers turns mipmapping off for a
        // texture with one level.
        if (index < kFfpStages) samplerDirty_[index] = true;
        break;
    case Plat_D3DStateKind::TextureStage:
        if (type >= D3DTSS_BUMPENVMAT00 && type <= D3DTSS_BUMPENVMAT11) {
            uniformsDirty_ = true;
        } else if (type == D3DTSS_BUMPENVLSCALE || type == D3DTSS_BUMPENVLOFFSET || type == D3DTSS_CONSTANT) {
            uniformsDirty_ = true;
        } else {
            // The remaining stage states choose operations, arguments and coordinates, which are
            // written into the shader text.
            keyDirty_ = true;
        }
        break;
    case Plat_D3DStateKind::Light:
        // The key holds each light's type and the uniforms hold its values by the same slot
        // number, so turning one light on or off can shift the others in both.
        keyDirty_ = uniformsDirty_ = true;
        break;
    case Plat_D3DStateKind::RenderTarget:
    case Plat_D3DStateKind::DepthStencil:
        // The framebuffer is attached again by BindTargets at the next draw or clear.
        targetsDirty_ = true;
        uniformsDirty_ = true;
        break;
    case Plat_D3DStateKind::Fvf:
        keyDirty_ = true;
        break;
    case Plat_D3DStateKind::Viewport:
        // The viewport is sent to GL and also shapes the screen mapping, the half-pixel shift and
        // the depth mapping among the uniforms.
        rasterDirty_ = uniformsDirty_ = true;
        break;
    case Plat_D3DStateKind::Transform:
        // A world matrix marks just its own bit, so moving an object rebuilds one matrix:
        // D3DTS_WORLD + 2 sets bit 2. View, projection and texture matrices rebuild the whole
        // block, since a new view also affects lights and clip planes.
        if (index >= D3DTS_WORLD && index < D3DTS_WORLD + kFfpBlendMatrices)
            worldsDirty_ |= 1u << (index - D3DTS_WORLD);
        else
            uniformsDirty_ = true;
        break;
    case Plat_D3DStateKind::Material:
    case Plat_D3DStateKind::ClipPlane:
        uniformsDirty_ = true;
        break;
    default:
        break;
    }
}

// Attaches the current render target and depth surface to the device's framebuffer, after sending
// any newer memory of the target. False makes the draw or clear fail.
bool GlDevice::BindTargets() {
    Plat_D3DSurface* rt = Plat_D3DAsSurface(State().renderTargets[0]);
    Plat_D3DSurface* ds = Plat_D3DAsSurface(State().depthStencil);
    // Runs before the early return because a write to the target's memory sets no targets flag.
    Upload(rt);
    // Everything else that binds a draw framebuffer marks the targets dirty.
    if (!targetsDirty_) return true;
    const Image colour = ImageOf(rt);
    const Image depth = ImageOf(ds);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
    // Without a colour image the texture name is 0, which detaches whatever was there.
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour.texture,
                           colour.level);
    // Clears both depth and stencil first; otherwise a depth-only surface would leave the stencil
    // part of its predecessor attached.
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (depth.renderbuffer) {
        const GLenum at =
            depth.format.kind == FormatKind::DepthStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, at, GL_RENDERBUFFER, depth.renderbuffer);
    }
    // With no colour image the draw buffer is turned off, so that depth-only drawing has no
    // missing attachment to write to.
    const GLenum buffer = colour.texture ? GL_COLOR_ATTACHMENT0 : GL_NONE;
    glDrawBuffers(1, &buffer);
    if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // The flag stays set after a failure, so the next draw tries again instead of drawing into
        // an unusable framebuffer.
        Plat_GlLog("d3d9/gl: the render target and depth surface make no complete framebuffer");
        return false;
    }
    targetsDirty_ = false;
    return true;
}

// Sends the fixed GL state in seven groups, each compared with the values last sent. Code that
// changes such state directly must call ForgetRaster, or the comparison would trust values GL no
// longer has.
void GlDevice::ApplyRasterState() {
    const DWORD* rs = State().renderStates;
    const D3DVIEWPORT9& vp = State().viewport;
    // Each group of GL state goes to the driver only when the states it is
    // made of changed since it was last sent (sprites flip a blend or a depth
    // write between draws and leave the rest).
    auto changed = [&](int group, std::initializer_list<DWORD> inputs) {
        std::vector<DWORD>& sent = rasterSent_[group];
        // While rasterKnown_ is false, each group counts as changed and goes out in full. A new
        // state used in a group's body must also be in its input list, or its changes would be
        // missed.
        if (rasterKnown_ && sent.size() == inputs.size() &&
            std::equal(inputs.begin(), inputs.end(), sent.begin()))
            return false;
        sent.assign(inputs);
        return true;
    };
    DWORD minZ, maxZ;
    // The depth bounds are compared by their bits, so they fit into the same list of DWORDs.
    std::memcpy(&minZ, &vp.MinZ, 4);
    std::memcpy(&maxZ, &vp.MaxZ, 4);
    if (changed(0, {vp.X, vp.Y, vp.Width, vp.Height, minZ, maxZ})) {
        // The viewport goes over without turning y around: Y counts from the top, and GL row 0 is
        // the top row of the stored picture.
        glViewport(static_cast<GLint>(vp.X), static_cast<GLint>(vp.Y), static_cast<GLsizei>(vp.Width),
                   static_cast<GLsizei>(vp.Height));
        glDepthRange(vp.MinZ, vp.MaxZ);
        glDisable(GL_SCISSOR_TEST); // the interface has no scissor rectangle: the default covers the target
    }

    if (changed(1, {rs[D3DRS_ZENABLE], rs[D3DRS_ZFUNC], rs[D3DRS_ZWRITEENABLE]})) {
        if (rs[D3DRS_ZENABLE] != D3DZB_FALSE) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        // GL writes no depth while the test is off, so the mask only matters with the test on.
        glDepthMask(rs[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    }

    if (changed(2, {rs[D3DRS_ALPHABLENDENABLE], rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND],
                    rs[D3DRS_SEPARATEALPHABLENDENABLE], rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA],
                    rs[D3DRS_BLENDOP], rs[D3DRS_BLENDOPALPHA], rs[D3DRS_BLENDFACTOR]})) {
        if (rs[D3DRS_ALPHABLENDENABLE]) {
            glEnable(GL_BLEND);
            GLenum s, d, sa, da;
            BlendPair(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], &s, &d);
            // Without separate alpha blending, the colour factors and equation also serve alpha.
            if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) {
                BlendPair(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], &sa, &da);
                glBlendEquationSeparate(BlendOp(rs[D3DRS_BLENDOP]), BlendOp(rs[D3DRS_BLENDOPALPHA]));
            } else {
                sa = s;
                da = d;
                glBlendEquation(BlendOp(rs[D3DRS_BLENDOP]));
            }
            glBlendFuncSeparate(s, d, sa, da);
            float factor[4];
            ColourToFloats(rs[D3DRS_BLENDFACTOR], factor);
            glBlendColor(factor[0], factor[1], factor[2], factor[3]);
        } else {
            glDisable(GL_BLEND);
        }
    }

    if (changed(3, {rs[D3DRS_CULLMODE], rs[D3DRS_FILLMODE]})) {
        switch (rs[D3DRS_CULLMODE]) {
        case D3DCULL_NONE:
            glDisable(GL_CULL_FACE);
            break;
        // Storing the top row first mirrors the picture in GL's eyes: (0,0), (10,0), (0,10) runs
        // clockwise with y down but counter-clockwise with y up. Direct3D's clockwise faces are
        // therefore GL's front faces.
        case D3DCULL_CW:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
            break;
        default:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            break;
        }
        glPolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_POINT       ? GL_POINT
                                         : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                                   : GL_FILL);
    }

    if (changed(4,
                {rs[D3DRS_STENCILENABLE], rs[D3DRS_STENCILREF], rs[D3DRS_STENCILMASK], rs[D3DRS_STENCILFUNC],
                 rs[D3DRS_STENCILFAIL], rs[D3DRS_STENCILZFAIL], rs[D3DRS_STENCILPASS],
                 rs[D3DRS_TWOSIDEDSTENCILMODE], rs[D3DRS_CCW_STENCILFUNC], rs[D3DRS_CCW_STENCILFAIL],
                 rs[D3DRS_CCW_STENCILZFAIL], rs[D3DRS_CCW_STENCILPASS], rs[D3DRS_STENCILWRITEMASK]})) {
        if (rs[D3DRS_STENCILENABLE]) {
            glEnable(GL_STENCIL_TEST);
            const GLint ref = static_cast<GLint>(rs[D3DRS_STENCILREF] & 0xFF);
            const GLuint mask = rs[D3DRS_STENCILMASK];
            glStencilFuncSeparate(GL_FRONT, CompareFunc(rs[D3DRS_STENCILFUNC]), ref, mask);
            glStencilOpSeparate(GL_FRONT, StencilOp(rs[D3DRS_STENCILFAIL]), StencilOp(rs[D3DRS_STENCILZFAIL]),
                                StencilOp(rs[D3DRS_STENCILPASS]));
            // With two-sided stencil the back faces take the CCW states; reference and masks are
            // shared. Otherwise both sides get the same settings.
            if (rs[D3DRS_TWOSIDEDSTENCILMODE]) {
                glStencilFuncSeparate(GL_BACK, CompareFunc(rs[D3DRS_CCW_STENCILFUNC]), ref, mask);
                glStencilOpSeparate(GL_BACK, StencilOp(rs[D3DRS_CCW_STENCILFAIL]),
                                    StencilOp(rs[D3DRS_CCW_STENCILZFAIL]),
                                    StencilOp(rs[D3DRS_CCW_STENCILPASS]));
            } else {
                glStencilFuncSeparate(GL_BACK, CompareFunc(rs[D3DRS_STENCILFUNC]), ref, mask);
                glStencilOpSeparate(GL_BACK, StencilOp(rs[D3DRS_STENCILFAIL]),
                                    StencilOp(rs[D3DRS_STENCILZFAIL]), StencilOp(rs[D3DRS_STENCILPASS]));
            }
            glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
        } else {
            glDisable(GL_STENCIL_TEST);
        }
    }

    if (changed(5, {rs[D3DRS_COLORWRITEENABLE]})) {
        // A single mask for the framebuffer, as only render target 0 is ever attached.
        const DWORD cw = rs[D3DRS_COLORWRITEENABLE];
        glColorMask((cw & D3DCOLORWRITEENABLE_RED) != 0, (cw & D3DCOLORWRITEENABLE_GREEN) != 0,
                    (cw & D3DCOLORWRITEENABLE_BLUE) != 0, (cw & D3DCOLORWRITEENABLE_ALPHA) != 0);
    }

    if (changed(6, {rs[D3DRS_DEPTHBIAS], rs[D3DRS_SLOPESCALEDEPTHBIAS], rs[D3DRS_POINTSIZE]})) {
        const float bias = AsFloat(rs[D3DRS_DEPTHBIAS]);
        const float slope = AsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
        // The bias is multiplied by 2 to the power of 24, so 0.0001 becomes about 1678 depth
        // steps, while the slope factor goes over unchanged. All three offset modes are switched
        // together so that wireframe and point fill are shifted too.
        if (bias != 0.0f || slope != 0.0f) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glEnable(GL_POLYGON_OFFSET_LINE);
            glEnable(GL_POLYGON_OFFSET_POINT);
            // Direct3D's bias is in depth-range units; GL's in steps of the 24-bit buffer.
            glPolygonOffset(slope, bias * 16777216.0f);
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
            glDisable(GL_POLYGON_OFFSET_LINE);
            glDisable(GL_POLYGON_OFFSET_POINT);
        }
        const float pointSize = AsFloat(rs[D3DRS_POINTSIZE]);
        // GL rejects sizes of zero or less, and the state may hold any bits: NaN, infinity and
        // values below 1 become 1, and large sizes stop at 64.
        glPointSize(std::isfinite(pointSize) && pointSize >= 1.0f ? std::min(pointSize, 64.0f) : 1.0f);
    }
    rasterKnown_ = true;
    rasterDirty_ = false;
}

// Translates one stage's sampler states and sends only values that differ from applied_, which
// mirrors the sampler object. Nothing else may set parameters on these samplers, or the mirror
// would be wrong.
void GlDevice::ApplySamplers(int stage, Plat_D3DTexture* texture) {
    const DWORD* ss = State().samplerStates[stage];
    const GLuint sampler = samplers_[stage];
    SamplerValues& now = applied_[stage];
    const bool mirrorClamp = context_->Info().mirrorClamp;
    const GLenum wrapNames[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
    const DWORD addresses[3] = {ss[D3DSAMP_ADDRESSU], ss[D3DSAMP_ADDRESSV], ss[D3DSAMP_ADDRESSW]};
    for (int i = 0; i < 3; ++i) {
        const GLint wrap = AddressMode(addresses[i], mirrorClamp);
        if (wrap != now.wrap[i]) glSamplerParameteri(sampler, wrapNames[i], now.wrap[i] = wrap);
    }
    float border[4];
    ColourToFloats(ss[D3DSAMP_BORDERCOLOR], border);
    if (std::memcmp(border, now.border, sizeof border) != 0) {
        glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
        std::memcpy(now.border, border, sizeof border);
    }
    const DWORD mag = ss[D3DSAMP_MAGFILTER], min = ss[D3DSAMP_MINFILTER];
    DWORD mip = ss[D3DSAMP_MIPFILTER];
    // A texture with one level has nothing to filter between, so the plain minification filters
    // are enough.
    if (texture && texture->LevelCount() <= 1) mip = D3DTEXF_NONE;
    const GLint magFilter = mag == D3DTEXF_POINT ? GL_NEAREST : GL_LINEAR;
    if (magFilter != now.mag) glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, now.mag = magFilter);
    // Any minification filter other than point or none counts as linear; anisotropic filtering is
    // added on top further down.
    const bool minLinear = min != D3DTEXF_POINT && min != D3DTEXF_NONE;
    GLint minFilter;
    if (mip == D3DTEXF_NONE)
        minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
    else if (mip == D3DTEXF_POINT)
        minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else
        minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    if (minFilter != now.min) glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, now.min = minFilter);
    const float lodBias = AsFloat(ss[D3DSAMP_MIPMAPLODBIAS]);
    // Compared by bits because a NaN is unequal to itself and would be sent again each time.
    if (std::memcmp(&lodBias, &now.lodBias, 4) != 0)
        glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, now.lodBias = lodBias);
    // The Direct3D state names the finest level allowed, which is GL's lowest level of detail: 2
    // keeps levels 0 and 1 from being sampled.
    const float minLod = static_cast<float>(ss[D3DSAMP_MAXMIPLEVEL]);
    if (minLod != now.minLod) glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, now.minLod = minLod);
    if (context_->Info().anisotropic) {
        float aniso = 1.0f;
        // The ratio applies only if one of the filters asks for it. It is held between 1, GL's
        // lower limit, and the driver's maximum.
        if (min == D3DTEXF_ANISOTROPIC || mag == D3DTEXF_ANISOTROPIC)
            aniso = std::clamp(static_cast<float>(ss[D3DSAMP_MAXANISOTROPY]), 1.0f,
                               context_->Info().maxAnisotropy);
        if (aniso != now.anisotropy)
            glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, now.anisotropy = aniso);
    }
    samplerDirty_[stage] = false;
}

// Bit s is set when stage s has a texture with a GL image: textures at stages 0 and 2 give 5. A
// bound system-memory texture leaves its bit clear.
uint32_t GlDevice::SampledStages() const {
    uint32_t bits = 0;
    for (int s = 0; s < kFfpStages; ++s) {
        Plat_D3DTexture* tex = Plat_D3DAsTexture(State().textures[s]);
        auto* data = tex ? static_cast<GlTextureData*>(tex->backend.get()) : nullptr;
        if (data && data->name) bits |= 1u << s;
    }
    return bits;
}

// Switching goes through here so that activeUnit_ stays true; creation and upload rely on it to
// know which entry of boundTextures_ they replace.
void GlDevice::SetActiveUnit(int unit) {
    if (unit == activeUnit_) return;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    activeUnit_ = unit;
}

// Folds the current state into the key that selects a shader program. Normalize then removes what
// the program would not read, so that states differing only in unused settings meet at the same
// key.
void GlDevice::BuildKey(const FvfLayout& layout) {
    const Plat_D3DState& st = State();
    const DWORD* rs = st.renderStates;
    FfpKey k;
    // The offsets in the layout are negative for a part the vertex does not have.
    k.pretransformed = layout.pretransformed;
    k.hasNormal = layout.normal >= 0;
    k.hasDiffuse = layout.diffuse >= 0;
    k.hasSpecular = layout.specular >= 0;
    // The count is limited by the weights the vertex really carries: a state asking for 3 with one
    // weight in the vertex gives 1. Other blend modes leave it at 0.
    const DWORD blend = rs[D3DRS_VERTEXBLEND];
    if (blend >= 1 && blend <= 3)
        k.blendWeights = static_cast<uint8_t>(std::min<unsigned>(blend, layout.weights));
    k.lighting = rs[D3DRS_LIGHTING] ? 1 : 0;
    k.normalize = rs[D3DRS_NORMALIZENORMALS] ? 1 : 0;
    k.localViewer = rs[D3DRS_LOCALVIEWER] ? 1 : 0;
    k.specularEnable = rs[D3DRS_SPECULARENABLE] ? 1 : 0;
    // With vertex colours switched off the sources stay 0, which takes all four from the material.
    if (rs[D3DRS_COLORVERTEX]) {
        k.diffuseSource = static_cast<uint8_t>(rs[D3DRS_DIFFUSEMATERIALSOURCE]);
        k.ambientSource = static_cast<uint8_t>(rs[D3DRS_AMBIENTMATERIALSOURCE]);
        k.specularSource = static_cast<uint8_t>(rs[D3DRS_SPECULARMATERIALSOURCE]);
        k.emissiveSource = static_cast<uint8_t>(rs[D3DRS_EMISSIVEMATERIALSOURCE]);
    }
    int lights = 0;
    // BuildUniforms walks the same list with the same test, so slot n there holds the values of
    // the light whose type is in slot n here. The two loops must be changed together.
    for (const auto& [index, slot] : st.lights) {
        if (!slot.enabled || lights >= kFfpLights) continue;
        k.lightType[lights++] = static_cast<uint8_t>(slot.light.Type);
    }
    if (rs[D3DRS_FOGENABLE]) {
        // Table fog wins when both modes are set. With fog on but neither mode chosen, the factor
        // comes from the specular alpha of the vertex.
        if (rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE) {
            k.fogSource = kFogTable;
            k.fogMode = static_cast<uint8_t>(rs[D3DRS_FOGTABLEMODE]);
        } else if (rs[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE) {
            k.fogSource = kFogVertex;
            k.fogMode = static_cast<uint8_t>(rs[D3DRS_FOGVERTEXMODE]);
            k.rangeFog = rs[D3DRS_RANGEFOGENABLE] ? 1 : 0;
        } else {
            k.fogSource = kFogSpecularAlpha;
        }
    }
    if (rs[D3DRS_ALPHATESTENABLE])
        k.alphaFunc = static_cast<uint8_t>(std::min<DWORD>(rs[D3DRS_ALPHAFUNC], 255));
    k.clipPlanes = static_cast<uint8_t>(rs[D3DRS_CLIPPLANEENABLE] & 0x3F);
    k.flatShade = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? 1 : 0;
    k.texCoordCount = static_cast<uint8_t>(layout.texCoordCount);
    for (unsigned i = 0; i < layout.texCoordCount; ++i)
        k.texCoordSize[i] = static_cast<uint8_t>(layout.texCoordSize[i]);
    // Remembered so that ApplyDrawState can tell a mere exchange of textures from a stage gaining
    // or losing its image.
    const uint32_t sampled = SampledStages();
    sampledStages_ = sampled;
    texturesChanged_ = false;
    for (int s = 0; s < kFfpStages; ++s) {
        const DWORD* ts = st.stageStates[s];
        FfpStageKey& sk = k.stage[s];
        // Clamps instead of cutting: 257 cut to a byte would turn into 1, a valid operation, while
        // 255 stays outside the known values.
        auto b = [](DWORD v) { return static_cast<uint8_t>(std::min<DWORD>(v, 255)); };
        sk.colorOp = b(ts[D3DTSS_COLOROP]);
        sk.colorArg[0] = b(ts[D3DTSS_COLORARG0]);
        sk.colorArg[1] = b(ts[D3DTSS_COLORARG1]);
        sk.colorArg[2] = b(ts[D3DTSS_COLORARG2]);
        sk.alphaOp = b(ts[D3DTSS_ALPHAOP]);
        sk.alphaArg[0] = b(ts[D3DTSS_ALPHAARG0]);
        sk.alphaArg[1] = b(ts[D3DTSS_ALPHAARG1]);
        sk.alphaArg[2] = b(ts[D3DTSS_ALPHAARG2]);
        sk.resultTemp = (ts[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP ? 1 : 0;
        // The low half is the vertex's coordinate set and the high half the way coordinates are
        // generated: 0x00020003 means set 3 and camera-space position.
        sk.texCoordIndex = static_cast<uint8_t>(ts[D3DTSS_TEXCOORDINDEX] & 0xFFFF);
        sk.texGen = static_cast<uint8_t>(ts[D3DTSS_TEXCOORDINDEX] >> 16);
        // The count sits in the low byte and the projected flag above it, so 0x103 gives three
        // coordinates with projection.
        sk.transformCount = static_cast<uint8_t>(ts[D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF);
        sk.projected = (ts[D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) ? 1 : 0;
        sk.sampled = (sampled >> s) & 1;
    }
    k.Normalize();
    key_ = k;
    keyDirty_ = false;
    // The program on hand belongs to the old key; ApplyDrawState asks the cache again.
    programKnown_ = false;
}

// Recomputes the marked world matrices alone. This is the short path when nothing but an object's
// position changed between draws.
void GlDevice::BuildWorlds() {
    const Plat_D3DState& st = State();
    for (int i = 0; i < kFfpBlendMatrices; ++i) {
        if (!(worldsDirty_ & (1u << i))) continue;
        D3DMATRIX wv;
        Multiply(st.world[i], st.view, &wv);
        std::memcpy(uniforms_.worldView[i], &wv.m[0][0], 64);
        // Derived from the combined matrix, since the normals are lit in camera space.
        NormalMatrix(wv, uniforms_.normalMatrix[i]);
    }
    worldsDirty_ = 0;
    // A new generation tells Plat_FfpApply that the uniforms differ from those a program last
    // received.
    ++generation_;
}

// Rebuilds the whole uniform block from the current state. ApplyDrawState calls it in place of
// BuildWorlds, as the world matrices are part of it.
void GlDevice::BuildUniforms() {
    const Plat_D3DState& st = State();
    const DWORD* rs = st.renderStates;
    FfpUniforms& u = uniforms_;
    // The view may have changed, and it is part of all four products, so the mask becomes 15
    // whatever was marked before.
    worldsDirty_ = (1u << kFfpBlendMatrices) - 1;
    BuildWorlds();
    std::memcpy(u.projection, &st.projection.m[0][0], 64);
    const D3DVIEWPORT9& vp = st.viewport;
    // An empty viewport counts as one pixel, which avoids dividing by zero below.
    const float w = static_cast<float>(std::max<DWORD>(vp.Width, 1));
    const float h = static_cast<float>(std::max<DWORD>(vp.Height, 1));
    // Clip space is 2 units wide: for a viewport of 800 by 600 one pixel measures 0.0025 by
    // 0.0033.
    u.screenMap[0] = 2.0f / w;
    u.screenMap[1] = 2.0f / h;
    u.screenMap[2] = static_cast<float>(vp.X);
    u.screenMap[3] = static_cast<float>(vp.Y);
    // Half of a pixel's size in clip units, 0.00125 for a width of 800. Direct3D 9 puts pixel
    // centres at whole coordinates and GL at halves.
    u.pixelOffset[0] = 1.0f / w;
    u.pixelOffset[1] = 1.0f / h;
    const bool clipControl = context_->Info().clipControl;
    u.depthRemap = clipControl ? 0.0f : 1.0f;
    // Screen-space z is written as given, whatever the viewport's depth range.
    const float range = vp.MaxZ - vp.MinZ;
    if (range != 0.0f) {
        // Undoes glDepthRange in advance. For bounds 0.25 and 0.75 with clip control, the scale is
        // 2 and the bias -0.5: z 0.5 maps to 0.5, and the depth range turns that into 0.5 again.
        // Without clip control, scale 4 and bias -2 give 0 and the same final depth.
        u.depthMap[0] = (clipControl ? 1.0f : 2.0f) / range;
        u.depthMap[1] = clipControl ? -vp.MinZ / range : -2.0f * vp.MinZ / range - 1.0f;
    } else {
        // With both bounds equal there is nothing to divide by; the depth range then gives each
        // vertex that one depth anyway.
        u.depthMap[0] = 0.0f;
        u.depthMap[1] = clipControl ? 0.0f : -1.0f;
    }

    int n = 0;
    // Slots without a light are zeroed, so that values of a light switched off earlier do not
    // linger.
    std::memset(u.lights, 0, sizeof u.lights);
    for (const auto& [index, slot] : st.lights) {
        if (!slot.enabled || n >= kFfpLights) continue;
        const D3DLIGHT9& l = slot.light;
        FfpLightValues& o = u.lights[n++];
        std::memcpy(o.diffuse, &l.Diffuse, 16);
        std::memcpy(o.specular, &l.Specular, 16);
        std::memcpy(o.ambient, &l.Ambient, 16);
        const D3DMATRIX& v = st.view;
        const D3DVECTOR& p = l.Position;
        const D3DVECTOR& d = l.Direction;
        for (int c = 0; c < 3; ++c) {
            // A position also takes the view's translation in row 3, while a direction is only
            // turned.
            o.position[c] = p.x * v.m[0][c] + p.y * v.m[1][c] + p.z * v.m[2][c] + v.m[3][c];
            o.direction[c] = d.x * v.m[0][c] + d.y * v.m[1][c] + d.z * v.m[2][c];
        }
        o.range = l.Range;
        o.attenuation[0] = l.Attenuation0;
        o.attenuation[1] = l.Attenuation1;
        o.attenuation[2] = l.Attenuation2;
        o.falloff = l.Falloff;
        // Direct3D gives the full cone angle. Half of it is what the angle to the axis is compared
        // with: 60 degrees becomes cos 30, about 0.866.
        o.cosHalfTheta = std::cos(l.Theta * 0.5f);
        o.cosHalfPhi = std::cos(l.Phi * 0.5f);
    }
    const D3DMATERIAL9& m = st.material;
    std::memcpy(u.materialDiffuse, &m.Diffuse, 16);
    std::memcpy(u.materialAmbient, &m.Ambient, 16);
    std::memcpy(u.materialSpecular, &m.Specular, 16);
    std::memcpy(u.materialEmissive, &m.Emissive, 16);
    u.materialPower = m.Power;
    ColourToFloats(rs[D3DRS_AMBIENT], u.globalAmbient);
    ColourToFloats(rs[D3DRS_FOGCOLOR], u.fogColor);
    u.fogStart = AsFloat(rs[D3DRS_FOGSTART]);
    u.fogEnd = AsFloat(rs[D3DRS_FOGEND]);
    u.fogDensity = AsFloat(rs[D3DRS_FOGDENSITY]);
    ColourToFloats(rs[D3DRS_TEXTUREFACTOR], u.textureFactor);
    for (int s = 0; s < kFfpStages; ++s) {
        std::memcpy(u.textureMatrix[s], &st.textureTransforms[s].m[0][0], 64);
        const DWORD* ts = st.stageStates[s];
        u.bumpMatrix[s][0] = AsFloat(ts[D3DTSS_BUMPENVMAT00]);
        u.bumpMatrix[s][1] = AsFloat(ts[D3DTSS_BUMPENVMAT01]);
        u.bumpMatrix[s][2] = AsFloat(ts[D3DTSS_BUMPENVMAT10]);
        u.bumpMatrix[s][3] = AsFloat(ts[D3DTSS_BUMPENVMAT11]);
        u.bumpLuminance[s][0] = AsFloat(ts[D3DTSS_BUMPENVLSCALE]);
        u.bumpLuminance[s][1] = AsFloat(ts[D3DTSS_BUMPENVLOFFSET]);
    }
    // Only the low byte counts, and it stays on the 0..255 scale.
    u.alphaRef = static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF);
    // Planes are given in world space; the shader tests camera-space positions.
    const D3DMATRIX viewInverse = Inverse(st.view);
    for (int i = 0; i < kFfpClipPlanes; ++i) {
        const float* p = st.clipPlanes[i];
        // A world position equals the camera position times the inverse view. Multiplying the
        // inverse view by the plane as a column therefore gives the same distance for the
        // camera-space point.
        for (int r = 0; r < 4; ++r)
            u.clipPlanes[i][r] = viewInverse.m[r][0] * p[0] + viewInverse.m[r][1] * p[1] +
                                 viewInverse.m[r][2] * p[2] + viewInverse.m[r][3] * p[3];
    }
    ++generation_;
    uniformsDirty_ = false;
}

// ---- drawing ----

namespace {

// A run takes at most this many bytes of vertices before it is sent.
constexpr size_t kRunBytes = 2u << 20;
// Buffer draws of at most this many bytes of vertices are streamed.
constexpr size_t kStreamedBufferBytes = 16u << 10;

// Groups primitive types that can be expressed as the same kind of list; only draws of one class
// may share a run.
int PrimitiveClass(D3DPRIMITIVETYPE t) {
    switch (t) {
    case D3DPT_POINTLIST:
        return 0;
    case D3DPT_LINELIST:
    case D3DPT_LINESTRIP:
        return 1;
    default:
        return 2;
    }
}

// Must agree with the numbers PrimitiveClass hands out.
GLenum ListMode(int primitiveClass) {
    return primitiveClass == 0 ? GL_POINTS : primitiveClass == 1 ? GL_LINES : GL_TRIANGLES;
}

// Appends the primitives of a draw as a list of the same primitives. Strips
// and fans keep each primitive's first vertex first, as GL takes that one for
// flat shading, and its winding: an odd strip triangle (i+1, i, i+2) becomes
// (i, i+2, i+1), a fan triangle (0, i+1, i+2) becomes (i+1, i+2, 0). `at(k)`
// is the run's vertex that the draw's k-th vertex or index names.
template <class At>
void AppendAsList(D3DPRIMITIVETYPE type, UINT primitives, At at, std::vector<uint32_t>* out) {
    // The number of entries added depends on the type alone: one per point, two per line and three
    // per triangle. A strip of 2 triangles over 4 vertices becomes 0, 1, 2, 1, 3, 2.
    switch (type) {
    case D3DPT_POINTLIST:
        for (UINT i = 0; i < primitives; ++i)
            out->push_back(at(i));
        break;
    case D3DPT_LINELIST:
        for (UINT i = 0; i < 2 * primitives; ++i)
            out->push_back(at(i));
        break;
    case D3DPT_LINESTRIP:
        for (UINT i = 0; i < primitives; ++i) {
            out->push_back(at(i));
            out->push_back(at(i + 1));
        }
        break;
    case D3DPT_TRIANGLESTRIP:
        // The term i & 1 swaps the last two corners of odd triangles, which are wound the other
        // way in a strip. Without it, culling would drop every second triangle.
        for (UINT i = 0; i < primitives; ++i) {
            out->push_back(at(i));
            out->push_back(at(i + 1 + (i & 1)));
            out->push_back(at(i + 2 - (i & 1)));
        }
        break;
    case D3DPT_TRIANGLEFAN:
        for (UINT i = 0; i < primitives; ++i) {
            out->push_back(at(i + 1));
            out->push_back(at(i + 2));
            out->push_back(at(0));
        }
        break;
    default:
        for (UINT i = 0; i < 3 * primitives; ++i)
            out->push_back(at(i));
        break;
    }
}

// Reads the k-th index of a 16-bit or 32-bit array. The copy allows index memory at any alignment.
uint32_t IndexOf(const unsigned char* indices, size_t size, UINT k) {
    if (size == 4) {
        uint32_t v;
        std::memcpy(&v, indices + static_cast<size_t>(k) * 4, 4);
        return v;
    }
    uint16_t v;
    std::memcpy(&v, indices + static_cast<size_t>(k) * 2, 2);
    return v;
}

} // namespace

// Brings GL in line with the Direct3D state for one draw. It must run after Flush, because the
// gathered draws depend on the GL state it replaces; false refuses the draw.
bool GlDevice::ApplyDrawState(const FvfLayout& layout, DWORD fvf) {
    if (!BindTargets()) return false;
    if (rasterDirty_) ApplyRasterState();
    // If the same stages still have an image, the key stays as it is. This lets sprites with
    // different textures share a program without building a key for each.
    if (texturesChanged_ && !keyDirty_ && SampledStages() == sampledStages_) texturesChanged_ = false;
    // The vertex format is compared as well, since the layout shapes the shader's inputs.
    if (keyDirty_ || texturesChanged_ || fvf != keyFvf_) {
        BuildKey(layout);
        keyFvf_ = fvf;
    }
    // The cache's answer holds until the key is built again.
    if (!programKnown_) {
        program_ = programs_->Get(key_);
        programKnown_ = true;
    }
    // The program failed to compile. The cache remembers that, so later draws with this key are
    // refused without another attempt.
    if (!program_) return false;
    if (usedProgram_ != program_->id) {
        glUseProgram(program_->id);
        usedProgram_ = program_->id;
    }
    // The full rebuild includes the world matrices, so only one of the two runs.
    if (uniformsDirty_)
        BuildUniforms();
    else if (worldsDirty_)
        BuildWorlds();
    Plat_FfpApply(*program_, uniforms_, generation_);

    // Textures of the stages the program reads.
    for (int s = 0; s < kFfpStages; ++s) {
        // The key is normalised, so this also skips a stage that has a texture bound but whose
        // result the program does not read.
        if (!key_.stage[s].sampled) continue;
        Plat_D3DTexture* tex = Plat_D3DAsTexture(State().textures[s]);
        if (!tex) continue;
        auto* data = static_cast<GlTextureData*>(tex->backend.get());
        if (!data || !data->name) continue;
        for (UINT l = 0; l < tex->LevelCount(); ++l)
            if (l < data->dirty.size() && data->dirty[l]) Upload(tex->Level(l));
        if (boundTextures_[s] != data->name) {
            SetActiveUnit(s);
            glBindTexture(GL_TEXTURE_2D, data->name);
            boundTextures_[s] = data->name;
        }
        // A stage passed over above keeps its flag, and its sampler is brought up to date when a
        // program first reads it.
        if (samplerDirty_[s]) ApplySamplers(s, tex);
    }
    return true;
}

// Points the vertex attributes at a buffer. The setup depends only on buffer, base, stride and
// vertex format, so a draw that matches the last call on all four skips it.
void GlDevice::BindAttributes(unsigned buffer, size_t base, UINT stride, DWORD fvf, const FvfLayout& layout) {
    if (attribValid_ && attribBuffer_ == buffer && attribBase_ == base && attribStride_ == stride &&
        attribFvf_ == fvf)
        return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const GLsizei glStride = static_cast<GLsizei>(stride);
    auto attrib = [&](GLuint index, GLint size, GLenum type, GLboolean norm, int offset) {
        // A negative offset means the vertex lacks this part. The array is switched off, as a
        // leftover one could read from an old buffer.
        if (offset < 0) {
            glDisableVertexAttribArray(index);
            return;
        }
        glEnableVertexAttribArray(index);
        glVertexAttribPointer(index, size, type, norm, glStride,
                              reinterpret_cast<const void*>(base + static_cast<size_t>(offset)));
    };
    attrib(kAttribPosition, static_cast<GLint>(layout.positionSize), GL_FLOAT, GL_FALSE, 0);
    attrib(kAttribNormal, 3, GL_FLOAT, GL_FALSE, layout.normal);
    // A D3DCOLOR lies in memory as blue, green, red, alpha. GL_BGRA in place of a component count
    // puts them in order, and GL allows that only with normalised values.
    attrib(kAttribDiffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, layout.diffuse);
    attrib(kAttribSpecular, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, layout.specular);
    // Blend weights follow the position directly: after three position floats they begin at byte
    // 12.
    if (layout.weights)
        attrib(kAttribWeights, static_cast<GLint>(std::min(layout.weights, 4u)), GL_FLOAT, GL_FALSE,
               static_cast<int>(layout.positionSize * 4));
    else
        attrib(kAttribWeights, 4, GL_FLOAT, GL_FALSE, -1);
    for (unsigned i = 0; i < kFfpStages; ++i)
        attrib(kAttribTexCoord0 + i, static_cast<GLint>(layout.texCoordSize[i]), GL_FLOAT, GL_FALSE,
               i < layout.texCoordCount ? layout.texCoord[i] : -1);
    attribBuffer_ = buffer;
    attribBase_ = base;
    attribStride_ = stride;
    attribFvf_ = fvf;
    attribValid_ = true;
}

// State needs no test here, as a change that matters to the draws closes the run. The size limit
// covers joining only: quads of 4 vertices at 28 bytes take 112 bytes each, so about 18700 fit
// into 2 MiB.
bool GlDevice::CanJoinRun(const Plat_D3DDraw& draw, DWORD fvf) const {
    return run_.open && fvf == run_.fvf && draw.stride == run_.stride &&
           PrimitiveClass(draw.type) == run_.primitiveClass &&
           run_.vertices.size() + static_cast<size_t>(draw.vertexCount) * draw.stride <= kRunBytes;
}

// Starts a run with a copy of the draw's data, since user pointers need not stay valid after the
// call. ApplyDrawState must have succeeded first, for Flush sends the run under that state.
void GlDevice::OpenRun(const Plat_D3DDraw& draw, DWORD fvf, const FvfLayout& layout) {
    Run& r = run_;
    r.open = true;
    r.fvf = fvf;
    r.layout = layout;
    r.stride = draw.stride;
    r.primitiveClass = PrimitiveClass(draw.type);
    r.vertexCount = draw.vertexCount;
    r.vertices.assign(draw.vertices, draw.vertices + static_cast<size_t>(draw.vertexCount) * draw.stride);
    r.draws = 1;
    r.type = draw.type;
    r.firstVertex = draw.firstVertex;
    // The first draw is kept in its own primitive type, so one that stays alone is sent without
    // being turned into a list.
    r.count = static_cast<UINT>(Plat_D3DVertexCountOf(draw.type, draw.primitiveCount));
    r.list.clear();
    r.indices.clear();
    r.indexSize = 0;
    if (draw.indices) {
        r.indexSize = draw.indexFormat == D3DFMT_INDEX32 ? 4 : 2;
        // Never copies more indices than the draw says it has.
        r.count = std::min(r.count, draw.indexCount);
        r.indices.assign(draw.indices, draw.indices + static_cast<size_t>(r.count) * r.indexSize);
    }
    r.primitives = draw.primitiveCount;
}

// Adds a draw that CanJoinRun has accepted. The run turns into one 32-bit index list over all
// copied vertices, so strips, fans and lists can be sent in a single call.
void GlDevice::JoinRun(const Plat_D3DDraw& draw) {
    Run& r = run_;
    // Done once, at the second draw. Two strip quads give 0, 1, 2, 1, 3, 2 for the first and 4, 5,
    // 6, 5, 7, 6 for the second.
    if (r.draws == 1) {
        // The first draw becomes a list too.
        const unsigned char* idx = r.indices.data();
        // The copied vertices begin at firstVertex, so that number is taken off: index 102 with
        // firstVertex 100 names the run's vertex 2.
        if (r.indexSize)
            AppendAsList(
                r.type, r.primitives, [&](UINT k) { return IndexOf(idx, r.indexSize, k) - r.firstVertex; },
                &r.list);
        else
            AppendAsList(
                r.type, r.primitives, [](UINT k) { return k; }, &r.list);
    }
    // Read before the new vertices are counted, so it is the place where they will start.
    const uint32_t base = r.vertexCount;
    if (draw.indices) {
        const size_t size = draw.indexFormat == D3DFMT_INDEX32 ? 4 : 2;
        const UINT first = draw.firstVertex;
        AppendAsList(
            draw.type, draw.primitiveCount,
            [&](UINT k) { return base + IndexOf(draw.indices, size, k) - first; }, &r.list);
    } else {
        AppendAsList(
            draw.type, draw.primitiveCount, [&](UINT k) { return base + k; }, &r.list);
    }
    r.vertices.insert(r.vertices.end(), draw.vertices,
                      draw.vertices + static_cast<size_t>(draw.vertexCount) * draw.stride);
    r.vertexCount += draw.vertexCount;
    ++r.draws;
}

// Sends the open run, if there is one. Anything that changes GL state, pixels or bindings the run
// relies on has to call this first.
void GlDevice::Flush() {
    if (!run_.open) return;
    // Closed before the context is checked, so a run that cannot be drawn is dropped and not tried
    // again.
    run_.open = false;
    if (!Current()) return;
    Run& r = run_;
    // The stride is passed as alignment so that the data starts on a whole vertex; the offset can
    // then be given as a vertex number.
    const size_t at = vertexStream_->Write(r.vertices.data(), r.vertices.size(), r.stride);
    // The attribute cache compares the buffer's name and not the storage behind it, so a new
    // allocation has to invalidate it.
    if (vertexStream_->Allocations() != streamAllocations_) {
        streamAllocations_ = vertexStream_->Allocations();
        attribValid_ = false;
    }
    BindAttributes(vertexStream_->Name(), 0, r.stride, r.fvf, r.layout);
    // The attributes stay at the start of the stream and this number moves the draw, so runs of
    // one format need no new pointers.
    const GLint first = static_cast<GLint>(at / r.stride);
    if (r.draws > 1) {
        // The list counts from the run's first vertex, so the base vertex is simply where the run
        // landed in the stream.
        const size_t i = indexStream_->Write(r.list.data(), r.list.size() * 4, 4);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexStream_->Name());
        glDrawElementsBaseVertex(ListMode(r.primitiveClass), static_cast<GLsizei>(r.list.size()),
                                 GL_UNSIGNED_INT, reinterpret_cast<const void*>(i), first);
    } else if (r.indexSize) {
        const size_t i = indexStream_->Write(r.indices.data(), r.indices.size(), r.indexSize);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexStream_->Name());
        // The indices are unchanged and still count from the original vertex 0, while the copy
        // starts at firstVertex. With firstVertex 100 and the data at vertex 40, the base is -60
        // and index 100 reads vertex 40.
        glDrawElementsBaseVertex(PrimitiveMode(r.type), static_cast<GLsizei>(r.count),
                                 r.indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(i), first - static_cast<GLint>(r.firstVertex));
    } else {
        glDrawArrays(PrimitiveMode(r.type), first, static_cast<GLsizei>(r.count));
    }
}

// Takes one of three ways: joining the open run, opening a new run, or drawing at once from the
// resource's own GL buffer. Errors are reported for the draw itself, as a later Flush has no way
// to return them.
HRESULT GlDevice::DoDraw(const Plat_D3DDraw& draw) {
    if (!Current()) return D3DERR_INVALIDCALL;
    const DWORD fvf = State().fvf;
    const std::uint64_t count = Plat_D3DVertexCountOf(draw.type, draw.primitiveCount);
    // The count is formed in 64 bits and must fit GL's signed 32-bit counts, which a huge
    // primitive count could exceed.
    if (count == 0 || count > static_cast<std::uint64_t>(INT_MAX)) return D3DERR_INVALIDCALL;
    // A few vertices from a buffer go the way of user-pointer vertices, from
    // the buffer's memory: a sprite's quad then costs no upload into its own
    // buffer and no new attribute bindings, and may join the draws around it.
    const bool streamed =
        !draw.vertexBuffer || static_cast<size_t>(draw.vertexCount) * draw.stride <= kStreamedBufferBytes;
    // A joining draw skips the checks below because the run's first draw passed them with the same
    // format and stride. That draw also marked the target as drawn, and a read-back closes the run
    // before it clears the mark.
    if (streamed && CanJoinRun(draw, fvf)) {
        JoinRun(draw);
        return D3D_OK;
    }
    // The old run goes out before deleted names are freed and before new state is applied, as it
    // may depend on both.
    Flush();
    FreeGarbage();
    if (!layoutValid_ || fvf != layoutFvf_) {
        layout_ = Plat_ParseFvf(fvf);
        layoutFvf_ = fvf;
        layoutValid_ = true;
    }
    const FvfLayout& layout = layout_;
    // A stride larger than the format is fine, the extra bytes are skipped; a smaller one would
    // make attributes overlap the next vertex.
    if (!layout.valid || draw.stride < layout.stride || draw.stride == 0) {
        Plat_GlLog("d3d9/gl: draw with vertex format 0x%08x and stride %u refused", fvf, draw.stride);
        return D3DERR_INVALIDCALL;
    }
    if (!ApplyDrawState(layout, fvf)) return D3DERR_INVALIDCALL;
    MarkDrawn(Plat_D3DAsSurface(State().renderTargets[0]));
    if (streamed) {
        // These vertices wait for the draws that may join them.
        OpenRun(draw, fvf, layout);
        return D3D_OK;
    }

    auto* data = dynamic_cast<GlBufferData*>(draw.vertexBuffer->backend.get());
    if (!data) return D3DERR_INVALIDCALL;
    // Only the range changed since the last upload is sent, cut to the buffer's length.
    if (data->dirtyEnd > data->dirtyBegin) {
        glBindBuffer(GL_ARRAY_BUFFER, data->name);
        const UINT end = std::min(data->dirtyEnd, draw.vertexBuffer->Length());
        if (end > data->dirtyBegin)
            glBufferSubData(GL_ARRAY_BUFFER, data->dirtyBegin, end - data->dirtyBegin,
                            draw.vertexBuffer->Data() + data->dirtyBegin);
        data->dirtyBegin = data->dirtyEnd = 0;
    }
    // `vertices` is at a whole vertex of the buffer most of the time: the
    // attributes then stay at its start and the draw says where to begin.
    const size_t offset = draw.vertexBufferOffset;
    // With stride 32, offset 640 gives base 0 and first vertex 20, and the attributes can be
    // reused. Offset 650 is no whole vertex, so the attributes start there and the first vertex is
    // 0.
    const size_t base = offset % draw.stride == 0 ? 0 : offset;
    const GLint first = static_cast<GLint>((offset - base) / draw.stride);
    BindAttributes(data->name, base, draw.stride, fvf, layout);
    const GLenum mode = PrimitiveMode(draw.type);
    if (draw.indices) {
        const size_t indexSize = draw.indexFormat == D3DFMT_INDEX32 ? 4 : 2;
        const GLenum type = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        const size_t at =
            indexStream_->Write(draw.indices, static_cast<size_t>(draw.indexCount) * indexSize, indexSize);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexStream_->Name());
        // The offset already points at firstVertex, while the indices count from before it, so the
        // base vertex takes it off again.
        glDrawElementsBaseVertex(mode, static_cast<GLsizei>(std::min<std::uint64_t>(count, draw.indexCount)),
                                 type, reinterpret_cast<const void*>(at),
                                 first - static_cast<GLint>(draw.firstVertex));
    } else {
        glDrawArrays(mode, first, static_cast<GLsizei>(count));
    }
    return D3D_OK;
}

// Clears the given rectangles of the bound targets. GL clears obey the write masks and the
// scissor, so both are set here, and ForgetRaster makes the next draw restore them.
HRESULT GlDevice::DoClear(const std::vector<RECT>& rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) {
    Flush();
    if (!Current()) return D3DERR_INVALIDCALL;
    if (!BindTargets()) return D3DERR_INVALIDCALL;
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        float c[4];
        ColourToFloats(color, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        // Opened fully, or a colour write mask left by an earlier draw would hold back channels of
        // the clear.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        // Depth outside 0..1 has no meaning for the buffer and is brought to the nearer end.
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        glDepthMask(GL_TRUE);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        glClearStencil(static_cast<GLint>(stencil & 0xFF));
        glStencilMask(0xFF);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    glEnable(GL_SCISSOR_TEST);
    for (const RECT& r : rects) {
        // An empty or inverted rectangle clears nothing; passing a negative size to glScissor
        // would be a GL error.
        if (r.right <= r.left || r.bottom <= r.top) continue;
        glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
        glClear(mask);
    }
    glDisable(GL_SCISSOR_TEST);
    ForgetRaster(); // masks and the scissor changed
    if (flags & D3DCLEAR_TARGET) MarkDrawn(Plat_D3DAsSurface(State().renderTargets[0]));
    return D3D_OK;
}

// Copies the back buffer into the window's own framebuffer, scaling if the sizes differ, and
// swaps.
HRESULT GlDevice::DoPresent(const RECT* sourceRect, const RECT* destRect, HWND) {
    Flush();
    if (!Current()) return D3DERR_INVALIDCALL;
    FreeGarbage();
    Plat_D3DSurface* back = BackBufferSurface();
    // The program may have written the back buffer through memory, and those pixels have to reach
    // the texture before it is shown.
    Upload(back);
    const Image img = ImageOf(back);
    if (!img.texture || !AttachRead(readFbo_, img)) return D3DERR_INVALIDCALL;
    int ww = 0, wh = 0;
    context_->DrawableSize(&ww, &wh);
    RECT src = back->FullRect();
    if (sourceRect) src = *sourceRect;
    // The client area, which a menu bar on the window may push down.
    const HWND window = PresentParameters().hDeviceWindow ? PresentParameters().hDeviceWindow : FocusWindow();
    RECT client{};
    const int top = Plat_GetClientInNative(window, &client) ? std::clamp<int>(client.top, 0, wh) : 0;
    RECT dst = {0, top, ww, wh};
    if (destRect) dst = {destRect->left, destRect->top + top, destRect->right, destRect->bottom + top};
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    // The scissor would cut off both the black clear and the copy, and the colour mask would
    // affect the clear.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Only a window the picture leaves partly bare needs its black first.
    if (dst.left > 0 || dst.top > 0 || dst.right < ww || dst.bottom < wh) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Without scaling, nearest keeps pixels exact. For a 640x480 picture in a 640x500 window with
    // the client area starting at 20, row 0 lands at GL height 480 and the last row at 0, which
    // leaves the top strip bare.
    const bool same =
        src.right - src.left == dst.right - dst.left && src.bottom - src.top == dst.bottom - dst.top;
    // Rows are stored top first; the window's origin is at the bottom.
    glBlitFramebuffer(src.left, src.top, src.right, src.bottom, dst.left, wh - dst.top, dst.right,
                      wh - dst.bottom, GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    context_->Swap();
    ForgetRaster();
    // The window's framebuffer is still bound for drawing, so the next draw has to bind the
    // device's own again.
    targetsDirty_ = true;
    return D3D_OK;
}

// ---- copies on the GPU ----

HRESULT GlDevice::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
    // Fills on the GPU if the surface has a texture and lies in the default pool. Otherwise the
    // base class fills the memory.
    Flush();
    Plat_D3DSurface* s = Plat_D3DAsSurface(surface);
    const Image img = ImageOf(s);
    if (!s || !img.texture || !Current() || s->Pool() != D3DPOOL_DEFAULT)
        return Plat_D3DDevice::ColorFill(surface, rect, color);
    RECT r = rect ? *rect : s->FullRect();
    if (!s->ContainsRect(r)) return Plat_D3DDevice::ColorFill(surface, rect, color); // the core refuses it
    // The fill may cover only part of the surface, so newer memory goes over first and the rest
    // stays correct.
    Upload(s);
    // Borrows the read framebuffer as the draw target. BindTargets must then bind the usual one
    // again, hence targetsDirty_ below.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, readFbo_);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, img.texture, img.level);
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &buffer);
    float c[4];
    ColourToFloats(color, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    MarkDrawn(s);
    targetsDirty_ = true;
    ForgetRaster();
    return D3D_OK;
}

HRESULT GlDevice::StretchRect(IDirect3DSurface9* sourceSurface, const RECT* sourceRect,
                              IDirect3DSurface9* destSurface, const RECT* destRect,
                              D3DTEXTUREFILTERTYPE filter) {
    // The flush comes first because gathered draws may write to the source or still read the
    // destination.
    Flush();
    Plat_D3DSurface* src = Plat_D3DAsSurface(sourceSurface);
    Plat_D3DSurface* dst = Plat_D3DAsSurface(destSurface);
    const Image si = ImageOf(src), di = ImageOf(dst);
    // GPU to GPU between colour images; anything else is the core's memory copy.
    if (!src || !dst || src == dst || !si.texture || !di.texture || !Current() ||
        src->Pool() != D3DPOOL_DEFAULT || dst->Pool() != D3DPOOL_DEFAULT)
        return Plat_D3DDevice::StretchRect(sourceSurface, sourceRect, destSurface, destRect, filter);
    const RECT sr = sourceRect ? *sourceRect : src->FullRect();
    const RECT dr = destRect ? *destRect : dst->FullRect();
    if (!src->ContainsRect(sr) || !dst->ContainsRect(dr))
        return Plat_D3DDevice::StretchRect(sourceSurface, sourceRect, destSurface, destRect, filter);
    Upload(src);
    // The destination is sent too: the copy may cover just a part, and a pending upload would
    // later overwrite the result.
    Upload(dst);
    if (!AttachRead(readFbo_, si)) return D3DERR_INVALIDCALL;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    // The device's draw framebuffer takes the destination, since the read one holds the source.
    // The render target is attached again later through targetsDirty_.
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, di.texture, di.level);
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &buffer);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Both images store the top row first, so no flip is needed here, unlike in DoPresent.
    glBlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom,
                      GL_COLOR_BUFFER_BIT,
                      filter == D3DTEXF_POINT || filter == D3DTEXF_NONE ? GL_NEAREST : GL_LINEAR);
    MarkDrawn(dst);
    targetsDirty_ = true;
    ForgetRaster();
    return D3D_OK;
}

// The hardware cursor is the system pointer with the cursor's image: it
// follows the mouse by itself, so only the image and its visibility matter.
void GlDevice::OnCursorChanged() {
    // Compares with the image and state last handed over, so repeated calls with the same cursor
    // cost only the comparison.
    const Plat_D3DCursor& c = Cursor();
    const bool newImage = c.pixels != shownCursor_ || c.hotSpotX != shownHotX_ || c.hotSpotY != shownHotY_;
    if (!newImage && c.visible == cursorShown_) return;
    if (newImage) {
        // A copy of the pixels is kept, because the base class's cursor may be changed before the
        // next comparison.
        shownCursor_ = c.pixels;
        shownHotX_ = c.hotSpotX;
        shownHotY_ = c.hotSpotY;
    }
    cursorShown_ = c.visible;
    // Null pixels go along when the image is the one already handed over and only the visibility
    // changed.
    Plat_SetDeviceCursor(newImage ? c.pixels.data() : nullptr, static_cast<int>(c.width),
                         static_cast<int>(c.height), static_cast<int>(c.hotSpotX),
                         static_cast<int>(c.hotSpotY), c.visible);
}

} // namespace d3dgl
