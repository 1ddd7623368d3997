/*
 * Keeps fog, light and blend settings as records that can be filled without touching the device
 * and sent to it later. A LightSet gathers fog, ambient colour and light slots; LightStateBlock
 * holds one set to apply and one for the values read before. Its order of calls is Save, Apply,
 * Restore, and the destructor restores if that is still due. BlendPresetState instead writes
 * straight to the device and remembers the last preset to skip repeated work.
 */
#include "engine/graphics/RenderStateRecords.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/graphics/D3DApplication.h"
#include "platform/d3dx9/math.h"

namespace {

IDirect3DDevice9* Device() {
    return D3DApp ? D3DApp->Device : nullptr;
}

// This table, FogDefaults and Values share one order, so an entry moved here must move in the
// others too.
constexpr D3DRENDERSTATETYPE FogStates[FogRenderStates::Count] = {
    D3DRS_FOGENABLE,     D3DRS_RANGEFOGENABLE, D3DRS_FOGCOLOR, D3DRS_FOGTABLEMODE,
    D3DRS_FOGVERTEXMODE, D3DRS_FOGSTART,       D3DRS_FOGEND,   D3DRS_FOGDENSITY,
};

constexpr DWORD FogDefaults[FogRenderStates::Count] = {
    0,
    0,
    0xFF000000,
    D3DFOG_NONE,
    D3DFOG_NONE,
    std::bit_cast<DWORD>(0.0f),
    std::bit_cast<DWORD>(1.0f),
    std::bit_cast<DWORD>(1.0f),
};

// Lights the device can have on at once; at least one.
int MaxLights() {
    // Reads D3DApp without a test, so callers must have obtained a device first.
    return static_cast<int>(std::max<DWORD>(D3DApp->Caps.MaxActiveLights, 1));
}

// A block switches at most this many device lights.
constexpr int BlockLightLimit = 16;

} // namespace

FogRenderStates::FogRenderStates() {
    std::memcpy(Values, FogDefaults, sizeof Values);
}

// A state that cannot be read gets its default, so Values is complete even when the result is
// false.
bool FogRenderStates::Capture() {
    IDirect3DDevice9* device = Device();
    bool all = true;
    for (int i = 0; i < Count; ++i) {
        DWORD value = 0;
        const bool read = device && SUCCEEDED(device->GetRenderState(FogStates[i], &value));
        Values[i] = read ? value : FogDefaults[i];
        all = all && read;
    }
    return all;
}

bool FogRenderStates::Apply() const {
    IDirect3DDevice9* device = Device();
    if (!device) return false;
    bool ok = true;
    // The call stands before "&& ok" so that one failure does not stop the remaining states from
    // being set.
    for (int i = 0; i < Count; ++i)
        ok = SUCCEEDED(device->SetRenderState(FogStates[i], Values[i])) && ok;
    return ok;
}

float FogRenderStates::GetFloat(Index i) const {
    return std::bit_cast<float>(Values[i]);
}

void FogRenderStates::SetFloat(Index i, float value) {
    Values[i] = std::bit_cast<DWORD>(value);
}

bool LightSlot::Capture(DWORD index) {
    // Cleared first, so a failed read leaves the slot invalid rather than holding an old light.
    valid = enabled = 0;
    IDirect3DDevice9* device = Device();
    if (!device) return false;
    if (FAILED(device->GetLight(index, &light))) return false;
    valid = 1;
    BOOL on = FALSE;
    enabled = SUCCEEDED(device->GetLightEnable(index, &on)) && on ? 1 : 0;
    return true;
}

bool LightSlot::Apply(DWORD index) const {
    IDirect3DDevice9* device = Device();
    if (!device) return false;
    // An invalid or disabled slot is switched off on the device, and its light data is not sent.
    if (valid && enabled)
        return SUCCEEDED(device->SetLight(index, &light)) && SUCCEEDED(device->LightEnable(index, TRUE));
    return SUCCEEDED(device->LightEnable(index, FALSE));
}

// Changes the record only; LightStateBlock::Apply sends it. Vertex fog is preferred over table
// fog, and the unused mode is set to none so that just one is active. False also comes back when
// enable is false, although the colour and range have been stored.
bool LightSet::SetFog(D3DCOLOR color, float start, float end, bool enable) {
    if (!Device()) return false;
    fog.Values[FogRenderStates::Color] = color;
    fog.SetFloat(FogRenderStates::Start, start);
    fog.SetFloat(FogRenderStates::End, end);
    const DWORD caps = D3DApp->Caps.RasterCaps;
    if (caps & D3DPRASTERCAPS_FOGVERTEX) {
        fog.Values[FogRenderStates::VertexMode] = D3DFOG_LINEAR;
        fog.Values[FogRenderStates::TableMode] = D3DFOG_NONE;
    } else if (caps & D3DPRASTERCAPS_FOGTABLE) {
        fog.Values[FogRenderStates::TableMode] = D3DFOG_LINEAR;
        fog.Values[FogRenderStates::VertexMode] = D3DFOG_NONE;
    } else {
        fog.Values[FogRenderStates::Enable] = FALSE;
        return false;
    }
    fog.Values[FogRenderStates::Enable] = enable ? TRUE : FALSE;
    return enable;
}

bool LightSet::SetLight(int index, const D3DLIGHT9& light) {
    if (!Device() || index < 0 || index >= MaxLights()) return false;
    // Slots are addressed by device light index, so the list grows to reach it: index 3 on an
    // empty list makes four slots. The enabled flag is not set here; that is left to
    // SetLightEnabled.
    if (slots.size() <= static_cast<std::size_t>(index)) slots.resize(static_cast<std::size_t>(index) + 1);
    slots[static_cast<std::size_t>(index)].light = light;
    slots[static_cast<std::size_t>(index)].valid = 1;
    return true;
}

bool LightSet::SetDirectionalLight(int index, const D3DVECTOR& direction, int r, int g, int b) {
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    // Channels run from 0 to 255 and are not clamped; 51 becomes 0.2.
    light.Diffuse = {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                     static_cast<float>(b) / 255.0f, 0.0f};
    D3DXVECTOR3 d(direction.x, direction.y, direction.z);
    D3DXVec3Normalize(&d, &d);
    light.Direction = d;
    return SetLight(index, light);
}

namespace {

// The range tests come first, so a bad index never reaches the vector.
bool HasValidSlot(const std::vector<LightSlot>& slots, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < slots.size() &&
           slots[static_cast<std::size_t>(index)].valid;
}

} // namespace

bool LightSet::IsLightOn(int index) const {
    return HasValidSlot(slots, index) && slots[static_cast<std::size_t>(index)].enabled;
}

bool LightSet::SetLightEnabled(int index, bool on) {
    if (!HasValidSlot(slots, index)) return false;
    slots[static_cast<std::size_t>(index)].enabled = on ? 1 : 0;
    return true;
}

bool LightSet::GetLight(int index, D3DLIGHT9* out) const {
    if (!HasValidSlot(slots, index) || !out) return false;
    *out = slots[static_cast<std::size_t>(index)].light;
    return true;
}

// The slot stays in the list so that later lights keep their index.
void LightSet::ClearLight(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= slots.size()) return;
    slots[static_cast<std::size_t>(index)].valid = 0;
    slots[static_cast<std::size_t>(index)].enabled = 0;
}

LightStateBlock::LightStateBlock(D3DCOLOR ambient) {
    wanted.ambient = ambient;
}

LightStateBlock::LightStateBlock(D3DCOLOR ambient, const FogRenderStates& fog) {
    wanted.ambient = ambient;
    wanted.fog = fog;
}

LightStateBlock::~LightStateBlock() {
    Restore();
}

// Refuses while a save is pending, since a second one would replace the old values with those the
// block itself has set. The applied flag is raised here and not in Apply, so Restore does nothing
// unless Save came first.
bool LightStateBlock::Save() {
    IDirect3DDevice9* device = Device();
    if (!device || applied) return false;
    DWORD ambient = 0;
    if (SUCCEEDED(device->GetRenderState(D3DRS_AMBIENT, &ambient))) saved.ambient = ambient;
    saved.fog.Capture();
    applied = 1;
    return true;
}

bool LightStateBlock::Apply() {
    IDirect3DDevice9* device = Device();
    if (!device) return false;
    device->SetRenderState(D3DRS_AMBIENT, wanted.ambient);
    // With 8 device lights and 3 slots, slots 0 to 2 are applied and lights 3 to 7 switched off. A
    // device reporting 32 lights is handled up to index 15.
    const int n = std::min(MaxLights(), BlockLightLimit);
    const int count = std::min(n, static_cast<int>(wanted.slots.size()));
    for (int i = 0; i < count; ++i)
        wanted.slots[static_cast<std::size_t>(i)].Apply(static_cast<DWORD>(i));
    for (int i = count; i < n; ++i)
        device->LightEnable(static_cast<DWORD>(i), FALSE);
    wanted.fog.Apply();
    return true;
}

// Ambient and fog return to the values from Save; the block's valid lights are just switched off,
// as Save records no lights.
bool LightStateBlock::Restore() {
    IDirect3DDevice9* device = Device();
    if (!device || !applied) return false;
    device->SetRenderState(D3DRS_AMBIENT, saved.ambient);
    // Switched off through a copy, so that the block can be applied again.
    for (std::size_t i = 0; i < wanted.slots.size(); ++i) {
        if (!wanted.slots[i].valid) continue;
        LightSlot off = wanted.slots[i];
        off.enabled = 0;
        off.Apply(static_cast<DWORD>(i));
    }
    saved.fog.Apply();
    applied = 0;
    return true;
}

namespace {

struct BlendPreset {
    D3DBLEND src, dest;
};

// Source and destination factors by preset index. Preset 2 adds the source scaled by its alpha.
// Preset 3 keeps only destination times (1 - source): source 0.25 over destination 0.8 leaves 0.6.
constexpr BlendPreset BlendPresets[BLEND_PRESET_COUNT] = {
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
    {D3DBLEND_SRCALPHA, D3DBLEND_ONE},         {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO},
};

constexpr int DarkeningPreset = 3;

} // namespace

bool BlendPresetState::Apply(int index, bool fogAware) {
    IDirect3DDevice9* device = Device();
    if (!device || index < 0 || index >= BLEND_PRESET_COUNT) return false;
    if (fogAware && fog.fogOn) {
        // Fog colour and stage argument change only on entering or leaving preset 3. The test
        // needs the previous preset, so it must run before current is updated.
        if (index == DarkeningPreset && current != DarkeningPreset) {
            device->SetRenderState(D3DRS_FOGCOLOR, fog.presetThreeFogColor);
            // At stage 0 the current colour is the diffuse one, so this feeds diffuse alpha into
            // all colour channels.
            device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT | D3DTA_ALPHAREPLICATE);
        } else if (index != DarkeningPreset && current == DarkeningPreset) {
            device->SetRenderState(D3DRS_FOGCOLOR, fog.normalFogColor);
            device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        }
    }
    // Trusts the remembered preset and does not ask the device, so blend states set elsewhere in
    // between go unnoticed.
    if (index == current) return true;
    current = index;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, BlendPresets[index].src);
    device->SetRenderState(D3DRS_DESTBLEND, BlendPresets[index].dest);
    return true;
}
