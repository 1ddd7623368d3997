/*
 * Saves one piece of Direct3D state on construction and writes it back on destruction. The
 * constructors that bind something delegate to the saving ones, so the old value is read before
 * the new one replaces it. Saved carries the outcome of that read to the destructor, and the
 * device is looked up afresh at both ends rather than kept. Guards over the same state must end in
 * the reverse order of their making, as nested scopes do, or an older value overwrites a newer
 * one. The texture divisor is a loading setting and needs no device.
 */
#include "sprite/DeviceGuards.h"

#include "engine/app/StartupDialog.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DTexture.h"

namespace {

// Null both before the application exists and while it has no device; the guards then skip their
// device calls.
IDirect3DDevice9* Device() {
    return D3DApp ? D3DApp->Device : nullptr;
}

// A null pointer passes through unharmed, so the destructors call this whether or not the save got
// an object.
template <class Interface> void Drop(Interface*& object) {
    ReleaseInterface{}(object);
    object = nullptr;
}

} // namespace

// ---- Material ---------------------------------------------------------------

MaterialGuard::MaterialGuard() {
    IDirect3DDevice9* device = Device();
    Saved = device && SUCCEEDED(device->GetMaterial(&Material));
}

MaterialGuard::MaterialGuard(const D3DMATERIAL9& material) : MaterialGuard() {
    if (IDirect3DDevice9* device = Device()) device->SetMaterial(&material);
}

MaterialGuard::~MaterialGuard() {
    IDirect3DDevice9* device = Device();
    if (Saved && device) device->SetMaterial(&Material);
}

// ---- Transform --------------------------------------------------------------

TransformGuard::TransformGuard(D3DTRANSFORMSTATETYPE type) : Type(type) {
    // The application keeps copies of these three only.
    const bool kept = type == D3DTS_VIEW || type == D3DTS_PROJECTION || type == D3DTS_WORLD;
    // Goes through the application's copy instead of asking the device. For another type the short
    // circuit leaves Saved false, so the destructor writes nothing back.
    Saved = kept && D3DApp && SUCCEEDED(D3DApp->GetTransform(type, &Matrix));
}

TransformGuard::TransformGuard(D3DTRANSFORMSTATETYPE type, const D3DMATRIX& matrix) : TransformGuard(type) {
    if (D3DApp) D3DApp->SetTransform(type, &matrix);
}

TransformGuard::~TransformGuard() {
    if (Saved && D3DApp) D3DApp->SetTransform(Type, &Matrix);
}

// ---- Vertex format ----------------------------------------------------------

FvfGuard::FvfGuard() {
    IDirect3DDevice9* device = Device();
    Saved = device && SUCCEEDED(device->GetFVF(&Fvf));
}

FvfGuard::FvfGuard(DWORD fvf) : FvfGuard() {
    if (IDirect3DDevice9* device = Device()) device->SetFVF(fvf);
}

FvfGuard::~FvfGuard() {
    IDirect3DDevice9* device = Device();
    if (Saved && device) device->SetFVF(Fvf);
}

// ---- Texture divisor --------------------------------------------------------

TextureScaleGuard::TextureScaleGuard() : Divisor(D3D_GetTextureDivisor()) {
    // Reading the divisor has no failure to report, so the destructor restores it without testing
    // Saved.
    Saved = true;
}

TextureScaleGuard::TextureScaleGuard(UINT divisor) : TextureScaleGuard() {
    D3D_SetTextureDivisor(divisor);
}

TextureScaleGuard::TextureScaleGuard(int32_t kind, UINT factor) : TextureScaleGuard() {
    int level;
    if (kind == TEXTURE_SCALE_FIELD)
        level = App_GetFieldReduce();
    else if (kind == TEXTURE_SCALE_CHAR)
        level = App_GetCharReduce();
    else
        return;
    // The settings hold small levels; anything beyond a shift of the divisor
    // is taken as none.
    if (level < 0 || level > 16) level = 0;
    // With factor 1 and a level of 2 the divisor becomes 1 << 2 = 4; a level of -1 or 17 counts as
    // 0 and leaves the factor as it is.
    D3D_SetTextureDivisor(factor << level);
}

TextureScaleGuard::~TextureScaleGuard() {
    D3D_SetTextureDivisor(Divisor);
}

// ---- Index buffer -----------------------------------------------------------

IndexBufferGuard::IndexBufferGuard() {
    IDirect3DDevice9* device = Device();
    // GetIndices adds a reference to the buffer it returns, which the guard owns until its
    // destructor.
    Saved = device && SUCCEEDED(device->GetIndices(&Buffer));
}

IndexBufferGuard::IndexBufferGuard(IDirect3DIndexBuffer9* buffer) : IndexBufferGuard() {
    if (IDirect3DDevice9* device = Device()) device->SetIndices(buffer);
}

IndexBufferGuard::~IndexBufferGuard() {
    IDirect3DDevice9* device = Device();
    // Rebinding comes before the drop: the device takes its own reference first, so the buffer
    // survives even if the guard held the last one.
    if (Saved && device) device->SetIndices(Buffer);
    Drop(Buffer);
}

// ---- Vertex stream ----------------------------------------------------------

VertexStreamGuard::VertexStreamGuard(UINT stream) : Stream(stream) {
    IDirect3DDevice9* device = Device();
    // Offset and stride belong to the binding as much as the buffer does, so the three are read
    // and restored together.
    Saved = device && SUCCEEDED(device->GetStreamSource(stream, &Buffer, &Offset, &Stride));
}

VertexStreamGuard::VertexStreamGuard(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
    : VertexStreamGuard(stream) {
    if (IDirect3DDevice9* device = Device()) device->SetStreamSource(stream, buffer, offset, stride);
}

VertexStreamGuard::~VertexStreamGuard() {
    IDirect3DDevice9* device = Device();
    if (Saved && device) device->SetStreamSource(Stream, Buffer, Offset, Stride);
    Drop(Buffer);
}

// ---- Texture stage ----------------------------------------------------------

TextureStageGuard::TextureStageGuard(DWORD stage) : Stage(stage) {
    IDirect3DDevice9* device = Device();
    Saved = device && SUCCEEDED(device->GetTexture(stage, &Texture));
}

TextureStageGuard::TextureStageGuard(DWORD stage, IDirect3DBaseTexture9* texture) : TextureStageGuard(stage) {
    if (IDirect3DDevice9* device = Device()) device->SetTexture(stage, texture);
}

TextureStageGuard::TextureStageGuard(DWORD stage, D3DTexture* texture) : TextureStageGuard(stage) {
    D3D_SetTexture(stage, texture);
}

TextureStageGuard::~TextureStageGuard() {
    IDirect3DDevice9* device = Device();
    // As with the index buffer, the device must hold the texture again before the guard lets its
    // reference go.
    if (Saved && device) device->SetTexture(Stage, Texture);
    Drop(Texture);
}

// ---- Render target ----------------------------------------------------------

RenderTargetGuard::RenderTargetGuard(DWORD index) : Index(index) {
    IDirect3DDevice9* device = Device();
    Saved = device && SUCCEEDED(device->GetRenderTarget(index, &Target));
}

RenderTargetGuard::RenderTargetGuard(DWORD index, IDirect3DSurface9* target) : RenderTargetGuard(index) {
    // Direct3D 9 resets the viewport to the full target here and again on restore, so a caller
    // with its own viewport sets it after each.
    if (IDirect3DDevice9* device = Device()) device->SetRenderTarget(index, target);
}

RenderTargetGuard::~RenderTargetGuard() {
    IDirect3DDevice9* device = Device();
    if (Saved && device) device->SetRenderTarget(Index, Target);
    Drop(Target);
}

// ---- Disposal ---------------------------------------------------------------

void ReleaseD3DTexture::operator()(D3DTexture* texture) const {
    // Defined here because the header only forward-declares D3DTexture, and calling Release needs
    // the full type.
    if (texture) texture->Release();
}
