// The hardware state, the backend choice and the scripted hardware.
#include <algorithm>
#include <cstring>

#include "platform/dinput/internal.h"

namespace platdi {

namespace {

// Keeps the input state that devices read and lets a script stand in for hardware. Key and mouse
// events go through the Feed functions, which update the hub and call each registered device at
// once. Pad changes are just stored in the hub's pad list, with no device called. Choosing a
// backend resets the hardware state, so choose it before adding pads or planning failures. This
// source has little to do because the script functions write the hub directly.
class ScriptedSource final : public Source {
  public:
    bool Start() override { return true; }
    bool IsForeground(HWND) override { return TheHub().scriptForeground; }
    void RefreshPads(std::vector<PadHw>&) override {}
};

// Returns null for an unknown number. The pointer goes into a vector, so adding a pad can
// invalidate it; use it at once.
PadHw* ScriptPad(int pad) {
    Hub& hub = TheHub();
    if (pad < 0 || static_cast<size_t>(pad) >= hub.pads.size()) return nullptr;
    return &hub.pads[static_cast<size_t>(pad)];
}

} // namespace

// Built on first use; source is null until a backend is chosen.
Hub& TheHub() {
    static Hub hub;
    return hub;
}

// The earliest planned match wins and loses one use. An entry with times 2 fails two matching
// calls, then is erased and the search reaches later entries.
HRESULT TakeFailure(Plat_DInputCall call, DWORD deviceType) {
    auto& list = TheHub().failures;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->call != call) continue;
        // A planned type of 0 matches any device. Otherwise the low byte decides, so 0x0212
        // matches a plan for 0x12.
        if (it->deviceType != 0 && it->deviceType != (deviceType & 0xFF)) continue;
        // Copied first, because erase invalidates the iterator.
        const HRESULT hr = it->hr;
        if (--it->times <= 0) list.erase(it);
        return hr;
    }
    return 0;
}

void FeedKey(BYTE dik, bool down) {
    Hub& hub = TheHub();
    if (dik == 0) return;
    // Stored before the fan-out, so a device's OnKey already finds the new state in the hub.
    hub.keys[dik] = down ? 0x80 : 0;
    for (Device* d : hub.devices)
        d->OnKey(dik, down);
}

// Movement is not kept in the hub; it reaches just the devices registered now.
void FeedMouseAxis(int axis, LONG delta) {
    if (axis < 0 || axis > 2 || delta == 0) return;
    for (Device* d : TheHub().devices)
        d->OnMouseAxis(axis, delta);
}

void FeedMouseButton(int button, bool down) {
    Hub& hub = TheHub();
    if (button < 0 || button >= 8) return;
    hub.mouseButtons[button] = down ? 0x80 : 0;
    for (Device* d : hub.devices)
        d->OnMouseButton(button, down);
}

} // namespace platdi

using namespace platdi;

namespace {

// The device list and sequence counter stay as they are, and no release events are sent.
void ResetHardware(Hub& hub) {
    std::memset(hub.keys, 0, sizeof hub.keys);
    std::memset(hub.mouseButtons, 0, sizeof hub.mouseButtons);
    hub.pads.clear();
    hub.failures.clear();
    hub.scriptForeground = true;
}

} // namespace

void Plat_DInputUseSdl() {
    Hub& hub = TheHub();
    ResetHardware(hub);
    hub.scripted = false;
    hub.source = CreateSdlSource();
}

void Plat_DInputUseScripted() {
    Hub& hub = TheHub();
    ResetHardware(hub);
    hub.scripted = true;
    hub.source = std::make_unique<ScriptedSource>();
}

void Plat_DInputScriptForeground(bool foreground) {
    TheHub().scriptForeground = foreground;
}

void Plat_DInputScriptKey(int dik, bool down) {
    // Checked before the cast, which would turn 257 into key 1.
    if (dik > 0 && dik < 256) FeedKey(static_cast<BYTE>(dik), down);
}

void Plat_DInputScriptMouseMove(LONG dx, LONG dy) {
    FeedMouseAxis(0, dx);
    FeedMouseAxis(1, dy);
}

void Plat_DInputScriptMouseWheel(LONG dz) {
    FeedMouseAxis(2, dz);
}

void Plat_DInputScriptMouseButton(int button, bool down) {
    FeedMouseButton(button, down);
}

// Returns the pad's index, which the other pad functions take. A negative joystickId means no id,
// and counts are capped to the array sizes in PadHw.
int Plat_DInputScriptAddPad(const Plat_DInputPadDesc& desc) {
    PadHw pad;
    pad.instance = desc.instance;
    pad.product = desc.product;
    pad.instanceName = desc.instanceName ? desc.instanceName : "";
    pad.productName = desc.productName ? desc.productName : "";
    pad.devType = desc.devType;
    pad.hasId = desc.joystickId >= 0;
    pad.joystickId = pad.hasId ? static_cast<DWORD>(desc.joystickId) : 0;
    pad.axes = std::min<DWORD>(desc.axes, PAD_AXES);
    pad.buttons = std::min<DWORD>(desc.buttons, 128);
    pad.povs = std::min<DWORD>(desc.povs, 4);
    auto& pads = TheHub().pads;
    pads.push_back(pad);
    return static_cast<int>(pads.size() - 1);
}

void Plat_DInputScriptPlugPad(int pad, bool attached) {
    // The entry stays in place when unplugged, so pad numbers do not shift.
    if (PadHw* p = ScriptPad(pad)) p->attached = attached;
}

void Plat_DInputScriptPadAxis(int pad, int axis, LONG raw) {
    PadHw* p = ScriptPad(pad);
    if (p && axis >= 0 && axis < PAD_AXES) p->axis[axis] = std::clamp<LONG>(raw, -32768, 32767);
}

void Plat_DInputScriptPadButton(int pad, int button, bool down) {
    PadHw* p = ScriptPad(pad);
    if (p && button >= 0 && button < 128) p->button[button] = down ? 0x80 : 0;
}

void Plat_DInputScriptPadPov(int pad, int pov, DWORD value) {
    PadHw* p = ScriptPad(pad);
    if (p && pov >= 0 && pov < 4) p->pov[pov] = value;
}

void Plat_DInputScriptFail(Plat_DInputCall call, DWORD deviceType, HRESULT hr, int times) {
    // A times of zero or less plans nothing.
    if (times > 0) TheHub().failures.push_back({call, deviceType & 0xFF, hr, times});
}

GUID Plat_DInputPadInstanceGuid(const BYTE joystickGuid[16], int ordinal) {
    // FNV-1a over the joystick GUID and the ordinal, spread over 16 bytes;
    // the version nibble marks it as a name-based GUID.
    BYTE out[16];
    for (int half = 0; half < 2; ++half) {
        // Each half starts from a different seed; otherwise both would hash to the same eight
        // bytes.
        std::uint64_t h = 0xCBF29CE484222325ull ^ static_cast<std::uint64_t>(half + 1);
        auto mix = [&h](BYTE b) {
            h ^= b;
            h *= 0x100000001B3ull;
        };
        for (int i = 0; i < 16; ++i)
            mix(joystickGuid[i]);
        // The ordinal separates devices with equal joystick GUIDs.
        for (int i = 0; i < 4; ++i)
            mix(static_cast<BYTE>(static_cast<unsigned>(ordinal) >> (8 * i)));
        for (int i = 0; i < 8; ++i)
            out[half * 8 + i] = static_cast<BYTE>(h >> (8 * i));
    }
    GUID g;
    g.Data1 = static_cast<DWORD>(out[0]) | static_cast<DWORD>(out[1]) << 8 |
              static_cast<DWORD>(out[2]) << 16 | static_cast<DWORD>(out[3]) << 24;
    g.Data2 = static_cast<WORD>(out[4] | out[5] << 8);
    // Keeps 12 hash bits and sets the top nibble to 5: 0xABCD becomes 0x5BCD.
    g.Data3 = static_cast<WORD>(((out[6] | out[7] << 8) & 0x0FFF) | 0x5000);
    std::memcpy(g.Data4, out + 8, 8);
    // Sets the top two bits to binary 10, the standard GUID variant: 0xFF becomes 0xBF.
    g.Data4[0] = static_cast<BYTE>((g.Data4[0] & 0x3F) | 0x80);
    return g;
}
