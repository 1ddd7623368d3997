// Records that capture and re-apply groups of device states: the fog states,
// the ambient colour and lights with fog as one block that is saved, applied
// and restored, and the six blend presets. Each call that needs the device
// does nothing and answers false without one.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"

// The eight fog render states, in capture and apply order.
struct FogRenderStates {
    enum Index { Enable, RangeEnable, Color, TableMode, VertexMode, Start, End, Density, Count };

    // The values used for a state that cannot be read: fog off, black,
    // no modes, range 0 to 1, density 1.
    FogRenderStates();

    // Each state read from the device, its default where the read fails;
    // true when every read succeeded.
    bool Capture();
    bool Apply() const;

    float GetFloat(Index i) const;
    void SetFloat(Index i, float value);

    DWORD Values[Count]; // floats as their bits
};
static_assert(sizeof(FogRenderStates) == 32);

struct LightSlot {
    uint8_t valid = 0;
    uint8_t enabled = 0;
    D3DLIGHT9 light{};

    // valid when the light could be read; enabled when it also is on.
    bool Capture(DWORD index);
    // A valid, enabled slot sets its light and switches it on; any other
    // switches the device light off.
    bool Apply(DWORD index) const;
};

struct LightSet {
    D3DCOLOR ambient = 0xFFFFFFFF;
    std::vector<LightSlot> slots; // index = device light index
    FogRenderStates fog;

    // Linear fog from colour, start and end, by vertex where the device can,
    // else by table; false, with fog off, when it can do neither. Otherwise
    // fog is switched to `enable`, which is the answer.
    bool SetFog(D3DCOLOR color, float start, float end, bool enable);
    // False for an index the device cannot light; grows the slots to reach it.
    // Takes the light and marks it valid; its switch stays as it was.
    bool SetLight(int index, const D3DLIGHT9& light);
    // A directional light of diffuse colour r, g, b (0 to 255) along the
    // normalised direction.
    bool SetDirectionalLight(int index, const D3DVECTOR& direction, int r, int g, int b);
    bool IsLightOn(int index) const;
    bool SetLightEnabled(int index, bool on);       // valid slots only
    bool GetLight(int index, D3DLIGHT9* out) const; // valid slots only
    void ClearLight(int index);
};

// The ambient colour, lights and fog wanted for a stretch of drawing: Save
// reads what the device has, Apply sets the wanted ones, and Restore (or the
// destructor) puts the saved ones back and switches the wanted lights off.
class LightStateBlock {
  public:
    LightStateBlock() = default;
    explicit LightStateBlock(D3DCOLOR ambient);
    LightStateBlock(D3DCOLOR ambient, const FogRenderStates& fog);
    virtual ~LightStateBlock();
    LightStateBlock(const LightStateBlock&) = delete;
    LightStateBlock& operator=(const LightStateBlock&) = delete;

    bool Save(); // false when already saved
    bool Apply();
    bool Restore(); // false when not saved

    uint8_t applied = 0;
    LightSet wanted;
    LightSet saved;
};

constexpr int BLEND_PRESET_COUNT = 6;
constexpr int BLEND_PRESET_NONE = 6;

// The blend presets: 0, 1 and 4 alpha blending, 2 additive, 3 darkening by
// the source colour, 5 inverting. Preset 3 darkens, so under fog it wants a
// fog colour of its own and the stage's alpha replicated into the colour.
struct BlendPresetState {
    struct FogAware {
        bool fogOn = false;
        D3DCOLOR normalFogColor = 0;
        D3DCOLOR presetThreeFogColor = 0;
    };

    int32_t current = BLEND_PRESET_NONE;
    FogAware fog;

    void Reset() { current = BLEND_PRESET_NONE; }
    // False for an index outside 0..5. The blend states are set only when the
    // preset changes.
    bool Apply(int index, bool fogAware);
};
