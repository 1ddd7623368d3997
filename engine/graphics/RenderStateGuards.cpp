/*
 * Reads and writes single device states for the guards. Each Capture and Apply looks up the
 * current device anew and fails when there is none or when the entry's state or type is 0. That
 * zero marks an entry as empty, so a failed capture needs no further check at restore time.
 */
#include "engine/graphics/RenderStateGuards.h"

#include "engine/graphics/D3DApplication.h"

namespace {

IDirect3DDevice9* Device() {
    return D3DApp ? D3DApp->Device : nullptr;
}

} // namespace

bool RenderStateValue::Capture() {
    IDirect3DDevice9* device = Device();
    return State != 0 && device && SUCCEEDED(device->GetRenderState(State, &Value));
}

bool RenderStateValue::Apply() const {
    IDirect3DDevice9* device = Device();
    return State != 0 && device && SUCCEEDED(device->SetRenderState(State, Value));
}

bool TextureStageStateValue::Capture() {
    IDirect3DDevice9* device = Device();
    return Type != 0 && device && SUCCEEDED(device->GetTextureStageState(Stage, Type, &Value));
}

bool TextureStageStateValue::Apply() const {
    IDirect3DDevice9* device = Device();
    return Type != 0 && device && SUCCEEDED(device->SetTextureStageState(Stage, Type, Value));
}

bool SamplerStateValue::Capture() {
    IDirect3DDevice9* device = Device();
    return Type != 0 && device && SUCCEEDED(device->GetSamplerState(Sampler, Type, &Value));
}

bool SamplerStateValue::Apply() const {
    IDirect3DDevice9* device = Device();
    return Type != 0 && device && SUCCEEDED(device->SetSamplerState(Sampler, Type, Value));
}

DWORD RenderStateSetter::SavedValue(D3DRENDERSTATETYPE state) const {
    // Entries that could not be read carry state 0 too; without this test a query for 0 would
    // match one.
    if (state == 0) return 0;
    for (const RenderStateValue& entry : saved)
        if (entry.State == state) return entry.Value;
    return 0;
}

RenderStateScope::RenderStateScope(const RenderStateValue& value) : Saved(value) {
    // Saved starts as a copy of value, so Capture knows which state to read and overwrites only
    // the number.
    if (Saved.Capture())
        value.Apply();
    else
        Saved.State = static_cast<D3DRENDERSTATETYPE>(0);
}

RenderStateScope::~RenderStateScope() {
    Saved.Apply();
}
