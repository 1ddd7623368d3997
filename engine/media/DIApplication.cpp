/*
 * Owns the DirectInput object and up to three devices, keyboard, mouse and pad, and keeps their
 * current and previous states. DI_Create must come first, then the Set...Device calls, which open
 * and acquire a device; after that Poll refreshes the states that the Is... queries read. The
 * methods work through the global DIApp and give an error or a neutral value while it is null.
 * Separate from Poll, the buffer methods read a device's event queue directly, so their records do
 * not pass through the state copies.
 */
#include "engine/media/DIApplication.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/sysparams.h"

// Owned here: DI_Create makes it and DI_Destroy deletes it. It is null again after a failed
// Initialize.
DIApplication* DIApp = nullptr;

namespace {

constexpr DWORD kRecordSize = sizeof(DIDEVICEOBJECTDATA);
// Acquire and Unacquire are retried while they answer "input lost"; a device
// that never stops answering so must not hang the program.
constexpr int kLostRetries = 16;
// Gives GetPadState something all zero to point at when there is no application, so its result is
// never null.
DIJOYSTATE2 g_noPad{};

void LogFailure(const char* label, HRESULT hr) {
    Log_Printf("%s: %s", label, Plat_DInputResultName(hr));
}

// Both answers mean that the device has to be acquired again before it delivers data.
bool IsLost(HRESULT hr) {
    return hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED;
}

// The devices in their fixed order, with their bits.
struct Slot {
    DWORD bit;
    IDirectInputDevice8A* device;
};
// The pointers are borrowed without a reference, so the slots must not outlive a change of device.
void Slots(const DIApplication& app, Slot out[3]) {
    out[0] = {DI_KEYBOARD, app.keyboard};
    out[1] = {DI_MOUSE, app.mouse};
    out[2] = {DI_PAD, app.pad};
}
// With several bits set the fixed order decides: keyboard before mouse before pad, passing over
// devices that are not open.
IDirectInputDevice8A* FirstDevice(DWORD deviceBits) {
    if (!DIApp) return nullptr;
    Slot slots[3];
    Slots(*DIApp, slots);
    for (const Slot& s : slots)
        if ((deviceBits & s.bit) && s.device) return s.device;
    return nullptr;
}

// Takes the pointer by reference so that it is cleared too, which makes a second call harmless.
void ReleaseDevice(IDirectInputDevice8A*& device) {
    if (!device) return;
    device->Unacquire();
    device->Release();
    device = nullptr;
}

// The low byte of the DirectInput device type holds the main type. The name only serves the log.
const char* DeviceTypeName(DWORD type) {
    switch (type & 0xFF) {
    case 0x12:
        return "mouse";
    case 0x13:
        return "keyboard";
    case 0x14:
        return "joystick";
    case 0x15:
        return "game pad";
    case 0x16:
        return "steering type";
    case 0x17:
        return "for Flight Simulator";
    case 0x18:
        return "for 1st person";
    case 0x1A:
        return "screen pointer";
    case 0x1B:
        return "remote control device";
    case 0x1C:
        return "supplemental";
    default:
        return "unknown";
    }
}

// The search owns one reference to device, the best candidate so far, and hands it to whoever
// started the enumeration.
struct PadSearch {
    IDirectInput8A* directInput;
    IDirectInputDevice8A* device;
    DWORD id;
};

// Keeps the attached pad with the lowest joystick id. With ids 2, 1 and 3 the first is taken, then
// released in favour of 1, and 3 is released at once. A device that cannot be created or asked for
// its id is passed over.
BOOL FindFirstPad(const DIDEVICEINSTANCEA* instance, LPVOID ref) {
    auto* search = static_cast<PadSearch*>(ref);
    IDirectInputDevice8A* device = nullptr;
    if (FAILED(search->directInput->CreateDevice(instance->guidInstance, &device, nullptr)) || !device)
        return DIENUM_CONTINUE;
    DIPROPDWORD id{};
    id.diph.dwSize = sizeof id;
    id.diph.dwHeaderSize = sizeof id.diph;
    id.diph.dwHow = DIPH_DEVICE;
    if (FAILED(device->GetProperty(DIPROP_JOYSTICKID, &id.diph))) {
        device->Release();
        return DIENUM_CONTINUE;
    }
    // The null test lets the first candidate in whatever its id.
    if (!search->device || id.dwData < search->id) {
        if (search->device) search->device->Release();
        search->device = device;
        search->id = id.dwData;
    } else {
        device->Release();
    }
    // No id is below 0, so the search can end there.
    return search->id == 0 ? DIENUM_STOP : DIENUM_CONTINUE;
}

// axisResult carries an axis failure out of the callback, because EnumObjects itself still
// succeeds when the callback stops it.
struct RangeSetting {
    IDirectInputDevice8A* device;
    LONG min;
    LONG max;
    HRESULT axisResult;
};

BOOL SetAxisRange(const DIDEVICEOBJECTINSTANCEA* object, LPVOID ref) {
    auto* setting = static_cast<RangeSetting*>(ref);
    DIPROPRANGE range{};
    range.diph.dwSize = sizeof range;
    range.diph.dwHeaderSize = sizeof range.diph;
    // DIPH_BYID expects the object's dwType as its identifier, so the range goes to this one axis
    // only.
    range.diph.dwObj = object->dwType;
    range.diph.dwHow = DIPH_BYID;
    range.lMin = setting->min;
    range.lMax = setting->max;
    const HRESULT hr = setting->device->SetProperty(DIPROP_RANGE, &range.diph);
    if (FAILED(hr)) {
        setting->axisResult = hr;
        return DIENUM_STOP;
    }
    return DIENUM_CONTINUE;
}

// A property header addressing the whole device, for which dwObj must stay 0.
DIPROPDWORD DeviceDword(DWORD value) {
    DIPROPDWORD p{};
    p.diph.dwSize = sizeof p;
    p.diph.dwHeaderSize = sizeof p.diph;
    p.diph.dwHow = DIPH_DEVICE;
    p.dwData = value;
    return p;
}

// Creates a device, sets its format and cooperation; releases it on failure.
HRESULT OpenDevice(const char* label, REFGUID guid, const DIDATAFORMAT& format, HWND window, DWORD flags,
                   IDirectInputDevice8A** out) {
    *out = nullptr;
    // Past this check a successful OpenDevice guarantees its callers that DIApp is not null.
    if (!DIApp || !DIApp->directInput) return E_FAIL;
    IDirectInputDevice8A* device = nullptr;
    HRESULT hr = DIApp->directInput->CreateDevice(guid, &device, nullptr);
    if (FAILED(hr)) {
        LogFailure(label, hr);
        return hr;
    }
    // The data format has to be set before the device can be acquired, and it fixes the layout
    // that GetDeviceState fills in later.
    hr = device->SetDataFormat(&format);
    if (SUCCEEDED(hr)) hr = device->SetCooperativeLevel(window, flags);
    if (FAILED(hr)) {
        LogFailure(label, hr);
        device->Release();
        return hr;
    }
    *out = device;
    return hr;
}

} // namespace

// The devices go before the DirectInput object that created them.
DIApplication::~DIApplication() {
    ReleaseDevice(keyboard);
    ReleaseDevice(mouse);
    ReleaseDevice(pad);
    if (directInput) directInput->Release();
    directInput = nullptr;
}

HRESULT DI_Create(HINSTANCE instance) {
    DI_Destroy();
    auto* app = new (std::nothrow) DIApplication();
    if (!app) return E_OUTOFMEMORY;
    // Set before Initialize, which works through DIApp and, on failure, destroys it again.
    DIApp = app;
    return DIApplication::Initialize(instance);
}

void DI_Destroy() {
    delete DIApp;
    DIApp = nullptr;
}

// Tries the pad the options remember, then falls back to the attached pad with the lowest id.
HRESULT DI_OpenStoredPad(HWND window) {
    GUID stored{};
    if (Opt_ReadPadGuid(stored)) {
        const HRESULT hr = DIApplication::SetPadDevice(window, &stored, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
        // Access denied also ends the attempt: when it comes from the final acquire, the stored
        // pad is already in place, and falling back would replace it with another one.
        if (SUCCEEDED(hr) || hr == E_ACCESSDENIED) return hr;
    }
    return DIApplication::SetPadDevice(window, nullptr, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
}

HRESULT DIApplication::Initialize(HINSTANCE instance) {
    if (!DIApp) return E_FAIL;
    void* object = nullptr;
    const HRESULT hr =
        DirectInput8Create(instance, DIRECTINPUT_VERSION, IID_IDirectInput8A, &object, nullptr);
    if (FAILED(hr)) {
        LogFailure("DIApplication::Initialize", hr);
        // Leaves DIApp null, so later calls fail early instead of using an object without
        // DirectInput.
        DI_Destroy();
        return hr;
    }
    DIApp->directInput = static_cast<IDirectInput8A*>(object);
    DIApp->instance = instance;
    return hr;
}

HRESULT DIApplication::SetKeyboardDevice(HWND window, DWORD cooperativeFlags) {
    const char* label = "DIApplication::SetKeyboardDevice";
    IDirectInputDevice8A* device = nullptr;
    HRESULT hr = OpenDevice(label, GUID_SysKeyboard, c_dfDIKeyboard, window, cooperativeFlags, &device);
    if (FAILED(hr)) return hr;
    DIApplication& app = *DIApp;
    // The old keyboard goes only now, after the new one opened, so a failed call keeps it.
    ReleaseDevice(app.keyboard);
    app.keyboard = device;
    app.deviceBits |= DI_KEYBOARD;
    app.keyboardCaps = DIDEVCAPS{};
    // DirectInput requires dwSize to be filled in before the call. Failing to read the
    // capabilities is logged but does not undo the device.
    app.keyboardCaps.dwSize = sizeof(DIDEVCAPS);
    hr = device->GetCapabilities(&app.keyboardCaps);
    if (FAILED(hr)) LogFailure(label, hr);

    // These values stay if the system cannot be asked.
    DWORD delay = 1, speed = 31;
    SystemParametersInfoA(SPI_GETKEYBOARDDELAY, 0, &delay, 0);
    SystemParametersInfoA(SPI_GETKEYBOARDSPEED, 0, &speed, 0);
    delay = std::min<DWORD>(delay, 3);
    speed = std::min<DWORD>(speed, 31);
    // Turns the Windows settings into seconds. Delay 0 to 3 gives 0.25 to 1 second, so 1 becomes
    // 0.5. Speed 0 to 31 gives an interval of 0.4 down to 0.4 - 31 * 0.0125 = 0.0125. The clamps
    // above keep the interval positive.
    app.repeatDelay = (delay + 1) * 0.25;
    app.repeatInterval = 0.4 - speed * 0.0125;
    return SetAcquire(DI_KEYBOARD, 1);
}

HRESULT DIApplication::SetMouseDevice(HWND window, DWORD cooperativeFlags) {
    const char* label = "DIApplication::SetMouseDevice";
    IDirectInputDevice8A* device = nullptr;
    HRESULT hr = OpenDevice(label, GUID_SysMouse, c_dfDIMouse2, window, cooperativeFlags, &device);
    if (FAILED(hr)) return hr;
    DIApplication& app = *DIApp;
    // Read once here, so a later change of the system setting shows only after the mouse is set
    // again.
    app.swapButtons = GetSystemMetrics(SM_SWAPBUTTON);
    ReleaseDevice(app.mouse);
    app.mouse = device;
    app.deviceBits |= DI_MOUSE;
    app.mouseCaps = DIDEVCAPS{};
    app.mouseCaps.dwSize = sizeof(DIDEVCAPS);
    hr = device->GetCapabilities(&app.mouseCaps);
    if (FAILED(hr)) {
        LogFailure(label, hr);
    } else if (app.mouseCaps.dwAxes > 2) {
        // A third axis is the wheel. Its granularity is the step in which DirectInput reports
        // wheel movement; without a wheel the member keeps its value.
        DIPROPDWORD granularity{};
        granularity.diph.dwSize = sizeof granularity;
        granularity.diph.dwHeaderSize = sizeof granularity.diph;
        granularity.diph.dwObj = DIMOFS_Z;
        granularity.diph.dwHow = DIPH_BYOFFSET;
        hr = device->GetProperty(DIPROP_GRANULARITY, &granularity.diph);
        if (SUCCEEDED(hr))
            app.wheelGranularity = granularity.dwData;
        else
            LogFailure(label, hr);
    }
    return SetAcquire(DI_MOUSE, 1);
}

// Opens the given device, or the attached pad with the lowest id when instanceGuid is null. The
// application's pad members change only after all the setup steps succeeded, so a failure up to
// there leaves the earlier pad working.
HRESULT DIApplication::SetPadDevice(HWND window, const GUID* instanceGuid, DWORD cooperativeFlags) {
    const char* label = "DIApplication::SetPadDevice";
    if (!DIApp || !DIApp->directInput) return E_FAIL;
    DIApplication& app = *DIApp;
    IDirectInputDevice8A* device = nullptr;
    HRESULT hr;
    if (instanceGuid) {
        hr = app.directInput->CreateDevice(*instanceGuid, &device, nullptr);
        if (FAILED(hr)) {
            LogFailure(label, hr);
            return hr;
        }
    } else {
        // The starting id is the highest possible value, so it never beats a real one.
        PadSearch search{app.directInput, nullptr, 0xFFFFFFFF};
        hr = app.directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, FindFirstPad, &search, DIEDFL_ATTACHEDONLY);
        if (FAILED(hr)) {
            LogFailure(label, hr);
            // A candidate may already be held when the enumeration fails.
            if (search.device) search.device->Release();
            return hr;
        }
        if (!search.device) {
            Log_Printf("no devices.");
            // Having no pad attached counts as success; a pad opened earlier stays in place.
            return 0;
        }
        device = search.device;
    }

    DIDEVCAPS caps{};
    caps.dwSize = sizeof caps;
    DIDEVICEINSTANCEA info{};
    info.dwSize = sizeof info;
    // Each step runs only if the one before succeeded, so hr names the first failure and one exit
    // releases the device.
    hr = device->SetDataFormat(&c_dfDIJoystick2);
    if (SUCCEEDED(hr)) hr = device->SetCooperativeLevel(window, cooperativeFlags);
    if (SUCCEEDED(hr)) hr = device->GetCapabilities(&caps);
    if (SUCCEEDED(hr)) hr = device->GetDeviceInfo(&info);
    if (FAILED(hr)) {
        LogFailure(label, hr);
        device->Release();
        return hr;
    }
    app.padCaps = caps;

    Log_Printf("Device Name: %s(%s)", info.tszProductName, info.tszInstanceName);
    Log_Printf("Device Type: %s (0x%02x, sub:0x%02x)", DeviceTypeName(info.dwDevType), info.dwDevType & 0xFF,
               (info.dwDevType >> 8) & 0xFF);
    Log_Printf("Axes: %d", static_cast<int>(caps.dwAxes));
    Log_Printf("Buttons: %d", static_cast<int>(caps.dwButtons));
    Log_Printf("POVs: %d", static_cast<int>(caps.dwPOVs));
    Log_Printf("Firmware Revision: %d", static_cast<int>(caps.dwFirmwareRevision));
    Log_Printf("Hardware Revision: %d", static_cast<int>(caps.dwHardwareRevision));
    Log_Printf("Driver Version: %d", static_cast<int>(caps.dwFFDriverVersion));

    app.padWindow = window;
    ReleaseDevice(app.pad);
    app.pad = device;
    app.deviceBits |= DI_PAD;
    hr = SetAcquire(DI_PAD, 1);
    SetPadRange(-1000, 1000);
    // This is the result of the acquire. A failure here leaves the pad installed, so a later Poll
    // can acquire it.
    return hr;
}

// Acquires or releases the chosen devices in order and stops at the first failure, leaving later
// ones untouched. Bits without an open device are skipped, and if none is left the answer is 0.
HRESULT DIApplication::SetAcquire(DWORD deviceBits, int acquire) {
    if (!DIApp) return E_FAIL;
    Slot slots[3];
    Slots(*DIApp, slots);
    HRESULT hr = 0;
    for (const Slot& s : slots) {
        if (!(deviceBits & s.bit) || !s.device) continue;
        int tries = 0;
        do {
            // At most 16 calls per device, counting the first.
            hr = acquire ? s.device->Acquire() : s.device->Unacquire();
        } while (hr == DIERR_INPUTLOST && ++tries < kLostRetries);
        if (FAILED(hr)) {
            // Access denied is an ordinary answer while another program has the input, so it is
            // returned without logging.
            if (hr != E_ACCESSDENIED) LogFailure("DIApplication::SetAcquire", hr);
            break;
        }
    }
    return hr;
}

namespace {

// Alt+Enter switches between window and full screen; the game must not also
// take its Enter as a decision. An Enter that goes down while Alt is held
// reads up until it is released, even when Alt is let go first.
void HideAltEnter(DIApplication& app) {
    const bool alt = ((app.keys[DIK_LMENU] | app.keys[DIK_RMENU]) & 0x80) != 0;
    const BYTE enters[2] = {DIK_RETURN, DIK_NUMPADENTER};
    for (int i = 0; i < 2; ++i) {
        BYTE& key = app.keys[enters[i]];
        bool& taken = app.enterTakenByAlt[i];
        if (!(key & 0x80)) {
            taken = false;
            continue;
        }
        // Newly down with Alt held; an Enter held before Alt stays the game's.
        if (alt && !(app.previousKeys[enters[i]] & 0x80)) taken = true;
        // The next Poll copies this 0 into previousKeys, which then no longer shows the Enter as
        // held. That is why enterTakenByAlt has to remember it.
        if (taken) key = 0;
    }
}

} // namespace

// Moves each current state to the previous one and reads a new one, so a trigger lasts from one
// Poll to the next. A second Poll in the same frame would end it early. The answer is the first
// failure in the order keyboard, mouse, pad, or 0.
HRESULT DIApplication::Poll(DWORD deviceBits) {
    if (!DIApp) return E_FAIL;
    DIApplication& app = *DIApp;
    // Access denied and an unplugged device are expected in normal use: they are not logged, and
    // the devices after them are still polled.
    auto quiet = [](HRESULT hr) { return hr == E_ACCESSDENIED || hr == DIERR_UNPLUGGED; };
    // Acquires again when polling fails, so input lost on a switch of windows comes back by
    // itself. Success of either call lets the state be read.
    auto pollStep = [](IDirectInputDevice8A* device) {
        HRESULT hr = device->Poll();
        if (FAILED(hr)) hr = device->Acquire();
        return hr;
    };
    HRESULT r = 0;
    do {
        if ((deviceBits & DI_KEYBOARD) && app.keyboard) {
            // Must precede the read, which overwrites keys.
            std::memcpy(app.previousKeys, app.keys, sizeof app.keys);
            const HRESULT hr = pollStep(app.keyboard);
            if (FAILED(hr)) {
                // Clearing prevents keys from sticking while the device is away. A key held
                // throughout counts as newly pressed once the device answers again, since the
                // previous state is then empty.
                std::memset(app.keys, 0, sizeof app.keys);
                r = hr;
                // Any other failure leaves the loop, so mouse and pad keep their old states for
                // this call.
                if (!quiet(hr)) break;
            } else {
                app.keyboard->GetDeviceState(sizeof app.keys, app.keys);
                HideAltEnter(app);
            }
        }
        if ((deviceBits & DI_MOUSE) && app.mouse) {
            app.previousMouseState = app.mouseState;
            const HRESULT hr = pollStep(app.mouse);
            if (FAILED(hr)) {
                app.mouseState = DIMOUSESTATE2{};
                // An earlier keyboard failure keeps its place as the answer, and the test below
                // then judges that one.
                if (r >= 0) r = hr;
                if (!quiet(r)) break;
            } else {
                app.mouse->GetDeviceState(sizeof app.mouseState, &app.mouseState);
                // The previous state was copied after its own swap, so both states number the
                // buttons alike. Buffered records are not swapped.
                if (app.swapButtons) std::swap(app.mouseState.rgbButtons[0], app.mouseState.rgbButtons[1]);
            }
        }
        if ((deviceBits & DI_PAD) && app.pad) {
            app.previousPadState = app.padState;
            const HRESULT hr = pollStep(app.pad);
            if (FAILED(hr)) {
                app.padState = DIJOYSTATE2{};
                if (r >= 0) r = hr;
                // Returning skips the log below, just as the quiet test there would.
                if (quiet(r)) return r;
            } else {
                app.pad->GetDeviceState(sizeof app.padState, &app.padState);
            }
        }
    } while (false);
    if (r < 0 && !quiet(r)) LogFailure("DIApplication::Poll", r);
    return r;
}

// The high bit marks a key as down, so a held key answers 0x80, not 1. Codes outside the 256 keys
// answer 0.
int DIApplication::IsKeyDown(int code) {
    if (!DIApp || code < 0 || code > 255) return 0;
    return DIApp->keys[code] & 0x80;
}

int DIApplication::IsKeyTriggered(int code) {
    if (!DIApp || code < 0 || code > 255) return 0;
    // Down now and up before: 0x80 & ~0x00 gives 0x80, while a held key gives 0x80 & ~0x80 = 0.
    return DIApp->keys[code] & ~DIApp->previousKeys[code] & 0x80;
}

int DIApplication::IsMouseButtonDown(int button) {
    // DIMOUSESTATE2 has eight buttons; an index beyond them would read outside the array.
    if (!DIApp || button < 0 || button > 7) return 0;
    return DIApp->mouseState.rgbButtons[button] & 0x80;
}

int DIApplication::IsMouseButtonTriggered(int button) {
    if (!DIApp || button < 0 || button > 7) return 0;
    return DIApp->mouseState.rgbButtons[button] & ~DIApp->previousMouseState.rgbButtons[button] & 0x80;
}

int DIApplication::IsPadButtonDown(int button) {
    // DIJOYSTATE2 has 128 buttons.
    if (!DIApp || button < 0 || button > 127) return 0;
    return DIApp->padState.rgbButtons[button] & 0x80;
}

int DIApplication::IsPadButtonTriggered(int button) {
    if (!DIApp || button < 0 || button > 127) return 0;
    return DIApp->padState.rgbButtons[button] & ~DIApp->previousPadState.rgbButtons[button] & 0x80;
}

void DIApplication::CopyMouseState(DIMOUSESTATE2* out) {
    // Without an application the caller gets a state at rest, not leftovers in its own variable.
    if (out) *out = DIApp ? DIApp->mouseState : DIMOUSESTATE2{};
}

void DIApplication::CopyPadState(DIJOYSTATE2* out) {
    if (out) *out = DIApp ? DIApp->padState : DIJOYSTATE2{};
}

// Points into the live state, so its contents change with each Poll of the pad, and it must not be
// kept past DI_Destroy.
const DIJOYSTATE2* DIApplication::GetPadState() {
    return DIApp ? &DIApp->padState : &g_noPad;
}

// Gives the upper bound only, which describes the whole range when it is symmetric, as with -1000
// to 1000.
LONG DIApplication::GetPadRange() {
    return DIApp ? DIApp->padMax : 0;
}

void DIApplication::GetPadRangeBounds(LONG* min, LONG* max) {
    if (min) *min = DIApp ? DIApp->padMin : 0;
    if (max) *max = DIApp ? DIApp->padMax : 0;
}

DWORD DIApplication::GetWheelGranularity() {
    return DIApp ? DIApp->wheelGranularity : 0;
}

double DIApplication::GetRepeatDelay() {
    return DIApp ? DIApp->repeatDelay : 0.0;
}

double DIApplication::GetRepeatInterval() {
    return DIApp ? DIApp->repeatInterval : 0.0;
}

// Sets one range on each axis of the pad. padMin and padMax change only when every axis accepted
// it, so they do not announce a range that was refused.
HRESULT DIApplication::SetPadRange(LONG min, LONG max) {
    if (!DIApp || !DIApp->pad) return E_FAIL;
    DIApplication& app = *DIApp;
    RangeSetting setting{app.pad, min, max, 0};
    const HRESULT hr = app.pad->EnumObjects(SetAxisRange, &setting, DIDFT_AXIS);
    if (SUCCEEDED(hr) && SUCCEEDED(setting.axisResult)) {
        app.padMin = min;
        app.padMax = max;
        return hr;
    }
    if (FAILED(setting.axisResult)) LogFailure("DIApplication::SetPadRange", setting.axisResult);
    if (FAILED(hr)) LogFailure("DIApplication::SetPadRange", hr);
    // Axes ahead of the failing one may already have the new range, so the old one is applied to
    // them again. The result of this attempt is ignored.
    RangeSetting kept{app.pad, app.padMin, app.padMax, 0};
    app.pad->EnumObjects(SetAxisRange, &kept, DIDFT_AXIS);
    // The axis failure goes first because hr can be a success when the callback stopped the
    // enumeration.
    return FAILED(setting.axisResult) ? setting.axisResult : hr;
}

// Unlike SetAcquire this goes on after a failure, so one device cannot keep the others from their
// new size. The first failure is returned, or E_FAIL when no chosen device is open.
HRESULT DIApplication::SetBufferSize(DWORD deviceBits, DWORD size) {
    if (!DIApp) return E_FAIL;
    Slot slots[3];
    Slots(*DIApp, slots);
    bool any = false;
    HRESULT first = 0;
    for (const Slot& s : slots) {
        if (!(deviceBits & s.bit) || !s.device) continue;
        any = true;
        // DirectInput refuses a new buffer size while a device is acquired. This method does not
        // acquire it again.
        SetAcquire(s.bit, 0);
        DIPROPDWORD p = DeviceDword(size);
        const HRESULT hr = s.device->SetProperty(DIPROP_BUFFERSIZE, &p.diph);
        if (FAILED(hr)) {
            LogFailure("DIApplication::SetBufferSize", hr);
            if (first == 0) first = hr;
        }
    }
    return any ? first : E_FAIL;
}

// Asks only the first open device among the bits. size may be null, and it receives 0 on failure.
HRESULT DIApplication::GetBufferSize(DWORD deviceBits, DWORD* size) {
    IDirectInputDevice8A* device = FirstDevice(deviceBits);
    if (!device) {
        if (size) *size = 0;
        return E_FAIL;
    }
    DIPROPDWORD p = DeviceDword(0);
    const HRESULT hr = device->GetProperty(DIPROP_BUFFERSIZE, &p.diph);
    if (FAILED(hr)) {
        p.dwData = 0;
        LogFailure("DIApplication::GetBufferSize", hr);
    }
    if (size) *size = p.dwData;
    return hr;
}

HRESULT DIApplication::GetBufferedCount(DWORD deviceBits, DWORD* count) {
    const char* label = "DIApplication::GetBufferedCount";
    IDirectInputDevice8A* device = FirstDevice(deviceBits);
    if (!device) {
        if (count) *count = 0;
        return E_FAIL;
    }
    if (!count) {
        LogFailure(label, E_POINTER);
        return E_POINTER;
    }
    // Without a record array and with INFINITE as the count, GetDeviceData only counts the waiting
    // records, and DIGDD_PEEK leaves them in the buffer.
    DWORD n = INFINITE;
    const HRESULT hr = device->GetDeviceData(kRecordSize, nullptr, &n, DIGDD_PEEK);
    if (IsLost(hr)) {
        // Prepares the next call; this one still answers with the loss and a count of 0, without
        // logging it.
        device->Acquire();
        *count = 0;
        return hr;
    }
    if (FAILED(hr)) {
        LogFailure(label, hr);
        *count = 0;
        return hr;
    }
    *count = n;
    return hr;
}

HRESULT DIApplication::GetBufferedData(DWORD deviceBits, DIDEVICEOBJECTDATA* record, DWORD flags) {
    IDirectInputDevice8A* device = FirstDevice(deviceBits);
    if (!device) return E_FAIL;
    // One record at most. A null record asks for none, as the count must not promise room that is
    // not there.
    DWORD n = record ? 1 : 0;
    const HRESULT hr = device->GetDeviceData(kRecordSize, record, &n, flags);
    if (IsLost(hr)) device->Acquire();
    if (FAILED(hr)) LogFailure("DIApplication::GetBufferedData", hr);
    return hr;
}

// On entry count is the room in records, on return the number written. Each failure with a
// non-null count sets it to 0, so a loop over the result does nothing.
HRESULT DIApplication::GetBufferedDatas(DWORD deviceBits, DIDEVICEOBJECTDATA* records, DWORD* count,
                                        DWORD flags) {
    const char* label = "DIApplication::GetBufferedDatas";
    IDirectInputDevice8A* device = FirstDevice(deviceBits);
    if (!device) {
        if (count) *count = 0;
        return E_FAIL;
    }
    if (!count) {
        LogFailure(label, E_POINTER);
        return E_POINTER;
    }
    if (!records) {
        LogFailure(label, E_FAIL);
        *count = 0;
        return E_FAIL;
    }
    const HRESULT hr = device->GetDeviceData(kRecordSize, records, count, flags);
    // The read is not repeated after the device is acquired again, so the caller sees the failure
    // and can call once more.
    if (IsLost(hr)) device->Acquire();
    if (FAILED(hr)) {
        LogFailure(label, hr);
        *count = 0;
    }
    return hr;
}

HRESULT DIApplication::ClearBuffer(DWORD deviceBits) {
    if (!DIApp) return E_FAIL;
    Slot slots[3];
    Slots(*DIApp, slots);
    bool any = false;
    HRESULT first = 0;
    for (const Slot& s : slots) {
        if (!(deviceBits & s.bit) || !s.device) continue;
        any = true;
        // The same count request as in GetBufferedCount, but without DIGDD_PEEK, so it removes all
        // the waiting records.
        DWORD n = INFINITE;
        const HRESULT hr = s.device->GetDeviceData(kRecordSize, nullptr, &n, 0);
        if (IsLost(hr))
            s.device->Acquire();
        else if (FAILED(hr))
            LogFailure("DIApplication::ClearBuffer", hr);
        // A lost device is acquired again and not logged, yet it still counts as a failure in the
        // answer.
        if (FAILED(hr) && first == 0) first = hr;
    }
    return any ? first : E_FAIL;
}
