// Shared inside platform/dinput: the hardware state both backends write, and
// the devices that read it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/dinput/script.h"

namespace platdi {

constexpr int PAD_AXES = 8;

struct PadHw {
    GUID instance{};
    GUID product{};
    std::string instanceName;
    std::string productName;
    DWORD devType = 0;
    bool hasId = false;
    DWORD joystickId = 0;
    DWORD axes = 0;
    DWORD buttons = 0;
    DWORD povs = 0;
    DWORD firmwareRevision = 0;
    DWORD hardwareRevision = 0;
    bool attached = true;
    LONG axis[PAD_AXES] = {}; // raw, -32768..32767
    BYTE button[128] = {};
    DWORD pov[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
};

class Source {
  public:
    virtual ~Source() = default;
    // Called by DirectInput8Create; false when the input system cannot start.
    virtual bool Start() = 0;
    // Whether the window has the input focus.
    virtual bool IsForeground(HWND window) = 0;
    // Brings the pad list and the pads' raw states up to date.
    virtual void RefreshPads(std::vector<PadHw>& pads) = 0;
};
std::unique_ptr<Source> CreateSdlSource();

class Device;

struct Hub {
    std::unique_ptr<Source> source;
    BYTE keys[256] = {};
    BYTE mouseButtons[8] = {};
    std::vector<PadHw> pads; // never shrinks: a device keeps its pad's number
    std::vector<Device*> devices;
    DWORD sequence = 0;
    bool scripted = false;
    bool scriptForeground = true;
    struct Failure {
        Plat_DInputCall call;
        DWORD deviceType;
        HRESULT hr;
        int times;
    };
    std::vector<Failure> failures;
};
Hub& TheHub();
// A planned failure of the call for the device type, or 0.
HRESULT TakeFailure(Plat_DInputCall call, DWORD deviceType);

// Hardware events, fanned out to the acquired devices.
void FeedKey(BYTE dik, bool down);
void FeedMouseAxis(int axis, LONG delta); // 0 X, 1 Y, 2 wheel
void FeedMouseButton(int button, bool down);

class Device {
  public:
    virtual ~Device() = default;
    virtual void OnKey(BYTE dik, bool down) = 0;
    virtual void OnMouseAxis(int axis, LONG delta) = 0;
    virtual void OnMouseButton(int button, bool down) = 0;
};

} // namespace platdi
