/*
 * Keeps a copy of the Direct3D state that one drawing pass uses, so that setting a value already
 * in force costs no device call. Begin captures the transforms, viewport and bindings found on the
 * device and starts the working record from them. The setters compare with that record, call the
 * device only on a difference or when an Invalid bit asks for it, and refuse to work outside a
 * pass. End puts the captured state back and drops the references held. Bindings own one reference
 * for each object they point to, so copying or replacing them has to keep the counts balanced.
 */
#include "sprite/BillboardRenderState.h"

#include <cmath>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/graphics/D3DApplication.h"
#include "sprite/BillboardCore.h"
#include "sprite/DeviceGuards.h"

namespace {

// Null while there is no application object, which callers treat like a missing device.
IDirect3DDevice9* Device() {
    return D3DApp ? D3DApp->Device : nullptr;
}

template <class Interface> void Hold(Interface* object) {
    if (object) object->AddRef();
}

// Takes the pointer by reference to null it, so dropping the same binding again cannot release a
// reference twice.
template <class Interface> void Drop(Interface*& object) {
    ReleaseInterface{}(object);
    object = nullptr;
}

struct BlendStates {
    DWORD Source;
    DWORD Destination;
};
const BlendStates BlendTable[6] = {
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
    {D3DBLEND_SRCALPHA, D3DBLEND_ONE},         {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
};

// The highest count logged per kind, program-wide. A pass that begins with
// nothing bound (-1), or with the object another pass had, is the normal
// path several times a frame; only a count that climbs past every count
// seen before (a reference that leaks) is worth a line.
int HighestTextureReferences = 0;
int HighestVertexReferences = 0;
int HighestIndexReferences = 0;

// COM has no call that reads a count, so a reference is added and the value returned by its
// release is used. The result includes the reference the caller's bindings hold.
template <class Interface> int References(Interface* object) {
    if (!object) return -1;
    object->AddRef();
    return static_cast<int>(object->Release());
}

// Counts of 2, 3, 3, 2, 4 log 2, 3 and 4. The -1 for nothing bound stays below the starting 0 and
// is not logged.
void LogRise(int& highest, int now, const char* format) {
    if (now <= highest) return;
    highest = now;
    Log_Printf(format, now);
}

} // namespace

// ---- Bindings ---------------------------------------------------------------

void BillboardBindings::Read(IDirect3DDevice9* device) {
    // The Get calls below overwrite the pointers with new references, so the old ones must go
    // first or they would leak. With a null device the bindings stay empty.
    Drop();
    if (!device) return;
    if (FAILED(device->GetTexture(0, &Texture))) Texture = nullptr;
    if (FAILED(device->GetStreamSource(0, &Stream, &Offset, &Stride))) {
        Stream = nullptr;
        Offset = Stride = 0;
    }
    if (FAILED(device->GetIndices(&Indices))) Indices = nullptr;
    if (FAILED(device->GetFVF(&Fvf))) Fvf = 0;
}

void BillboardBindings::Drop() {
    ::Drop(Texture);
    ::Drop(Stream);
    ::Drop(Indices);
    Offset = Stride = 0;
    Fvf = 0;
}

void BillboardBindings::CopyFrom(const BillboardBindings& other) {
    if (this == &other) return;
    // The plain assignment below copies pointers without counting them. These references make the
    // copy an owner too; otherwise both sides would release the same one.
    Hold(other.Texture);
    Hold(other.Stream);
    Hold(other.Indices);
    Drop();
    *this = other;
}

void BillboardRenderState_LogReferences(const BillboardBindings& bindings) {
    LogRise(HighestTextureReferences, References(bindings.Texture), "texture: refer change %d");
    LogRise(HighestVertexReferences, References(bindings.Stream), "vertex:  refer change %d");
    LogRise(HighestIndexReferences, References(bindings.Indices), "index:   refer change %d");
}

// ---- The pass ---------------------------------------------------------------

BillboardRenderState::BillboardRenderState(BillboardCore* core) : Core(core) {
    D3DXMatrixIdentity(&World);
}

BillboardRenderState::~BillboardRenderState() {
    End();
    Saved.Drop();
    Current.Drop();
}

// Beginning inside an open pass ends that one first, so the state captured is the restored one and
// not the pass's own.
void BillboardRenderState::Begin() {
    if (Active) End();
    Active = true;
    Blend = BILLBOARD_BLEND_NONE;
    Kept.Capture();
    World = Kept.GetWorld();
    Saved.Read(Device());
    // Logged before CopyFrom adds a second reference to each object, which would raise every count
    // by one.
    BillboardRenderState_LogReferences(Saved);
    Current.CopyFrom(Saved);
    if (Core) View = Core->GetOwnView();
    Fog.Read();
}

void BillboardRenderState::End() {
    // Makes a second End, or the destructor's after a finished pass, do nothing. The blend is
    // reset while Active and Fog.Enabled still hold: SetBlend refuses without the first and leaves
    // the fog colour alone without the second.
    if (!Active) return;
    // Only a pass that blended leaves the normal blend behind.
    if (Blend != BILLBOARD_BLEND_NONE) SetBlend(BILLBOARD_BLEND_NORMAL);
    if (D3DApp) {
        D3DApp->SetTransform(D3DTS_VIEW, &Kept.GetView());
        D3DApp->SetTransform(D3DTS_WORLD, &Kept.GetWorld());
        D3DApp->SetTransform(D3DTS_PROJECTION, &Kept.GetProjection());
    }
    if (IDirect3DDevice9* device = Device()) {
        device->SetViewport(&Kept.GetViewport());
        device->SetFVF(Saved.Fvf);
        device->SetStreamSource(0, Saved.Stream, Saved.Offset, Saved.Stride);
        device->SetIndices(Saved.Indices);
        device->SetTexture(0, Saved.Texture);
    }
    // Released only after the device has been given the objects again, since it takes its own
    // references when they are set.
    Saved.Drop();
    Current.Drop();
    Fog.Enabled = false;
    Active = false;
}

// The record changes only after the device accepted the texture; a failure leaves it as it was.
// Null is a valid argument and unbinds. The held reference keeps the recorded address from being
// reused by a new object, which the comparison would take for the old one.
bool BillboardRenderState::SetTexture(IDirect3DBaseTexture9* texture) {
    if (!Active) return false;
    if (texture == Current.Texture && !(Invalid & InvalidTexture)) return true;
    IDirect3DDevice9* device = Device();
    if (!device || FAILED(device->SetTexture(0, texture))) return false;
    // Taken before the old one is dropped, because both are the same object when an Invalid bit
    // forces a resend.
    Hold(texture);
    Drop(Current.Texture);
    Current.Texture = texture;
    Invalid &= static_cast<uint8_t>(~InvalidTexture);
    return true;
}

bool BillboardRenderState::SetIndices(IDirect3DIndexBuffer9* indices) {
    if (!Active) return false;
    if (indices == Current.Indices && !(Invalid & InvalidIndices)) return true;
    IDirect3DDevice9* device = Device();
    if (!device || FAILED(device->SetIndices(indices))) return false;
    Hold(indices);
    Drop(Current.Indices);
    Current.Indices = indices;
    Invalid &= static_cast<uint8_t>(~InvalidIndices);
    return true;
}

bool BillboardRenderState::SetStream(IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride, DWORD fvf) {
    if (!Active) return false;
    // All four values must match: the same buffer at offset 0 and then at 960 is sent again.
    if (buffer == Current.Stream && offset == Current.Offset && stride == Current.Stride &&
        fvf == Current.Fvf && !(Invalid & InvalidStream))
        return true;
    IDirect3DDevice9* device = Device();
    if (!device || FAILED(device->SetFVF(fvf)) || FAILED(device->SetStreamSource(0, buffer, offset, stride)))
        return false;
    Hold(buffer);
    Drop(Current.Stream);
    Current.Stream = buffer;
    Current.Offset = offset;
    Current.Stride = stride;
    Current.Fvf = fvf;
    Invalid &= static_cast<uint8_t>(~InvalidStream);
    return true;
}

bool BillboardRenderState::SetWorld(const D3DXMATRIX& world) {
    if (!Active) return false;
    // The comparison is by bytes, so a World holding NaN could match an identical matrix; the NaN
    // test forces such a one to be sent.
    if (!std::isnan(World._11) && !(Invalid & InvalidWorld) && std::memcmp(&world, &World, sizeof world) == 0)
        return true;
    if (!D3DApp || FAILED(D3DApp->SetTransform(D3DTS_WORLD, &world))) return false;
    World = world;
    // View gets the matrix as well, so its world stays in step with the one sent.
    View.SetWorld(world);
    Invalid &= static_cast<uint8_t>(~InvalidWorld);
    return true;
}

bool BillboardRenderState::SetView(const D3DXMATRIX& view) {
    if (!Active) return false;
    // False from View means success here with nothing sent; projection and viewport work the same
    // way.
    if (!View.SetView(view)) return true;
    return D3DApp && SUCCEEDED(D3DApp->SetTransform(D3DTS_VIEW, &view));
}

bool BillboardRenderState::SetProjection(const D3DXMATRIX& projection) {
    if (!Active) return false;
    if (!View.SetProjection(projection)) return true;
    return D3DApp && SUCCEEDED(D3DApp->SetTransform(D3DTS_PROJECTION, &projection));
}

bool BillboardRenderState::SetViewport(const D3DVIEWPORT9& viewport) {
    if (!Active) return false;
    if (!View.SetViewport(viewport)) return true;
    IDirect3DDevice9* device = Device();
    return device && SUCCEEDED(device->SetViewport(&viewport));
}

bool BillboardRenderState::SetBlend(int32_t index) {
    // The range check also protects the table lookup, which has six rows.
    if (!Active || index < 0 || index > 5) return false;
    if (index == Blend && !(Invalid & InvalidBlend)) return true;
    IDirect3DDevice9* device = Device();
    if (!device) return false;
    // The fog states are touched only when the pass enters or leaves darkening; changing between
    // two other blends leaves them alone.
    const bool darkening = index == BILLBOARD_BLEND_DARKEN;
    const bool wasDarkening = Blend == BILLBOARD_BLEND_DARKEN;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, BlendTable[index].Source);
    device->SetRenderState(D3DRS_DESTBLEND, BlendTable[index].Destination);
    // Fogged darkening fades to nothing: its fog is black and its colour
    // comes from the current alpha.
    if (Fog.Enabled && darkening != wasDarkening) {
        device->SetRenderState(D3DRS_FOGCOLOR, darkening ? DarkeningFogColor : Fog.Color);
        device->SetTextureStageState(0, D3DTSS_COLORARG2,
                                     darkening ? (D3DTA_CURRENT | D3DTA_ALPHAREPLICATE) : D3DTA_DIFFUSE);
    }
    Blend = index;
    Invalid &= static_cast<uint8_t>(~InvalidBlend);
    return true;
}
