// The DirectInput object and its devices over the hardware state of the hub.
// Devices follow the platform's rules: data format and cooperation first,
// foreground devices are lost when the window loses the focus and must be
// acquired again, buffered records carry one sequence shared by all devices.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

#include "platform/dinput/internal.h"
#include "platform/win32/clock.h"

using namespace platdi;

const GUID IID_IDirectInput8A = {
    0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
// CreateDevice matches these two before it looks at the pads, and GetDeviceInfo reports them as
// both instance and product.
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// Devices know these formats by address: SetDataFormat compares pointers, so a caller's copy with
// equal fields is refused. The object tables can stay empty because only the data size is read
// back, by GetDeviceState.
const DIDATAFORMAT c_dfDIKeyboard = {24, 16, DIDF_RELAXIS, 256, 0, nullptr};
const DIDATAFORMAT c_dfDIMouse = {24, 16, DIDF_RELAXIS, sizeof(DIMOUSESTATE), 0, nullptr};
const DIDATAFORMAT c_dfDIMouse2 = {24, 16, DIDF_RELAXIS, sizeof(DIMOUSESTATE2), 0, nullptr};
const DIDATAFORMAT c_dfDIJoystick = {24, 16, DIDF_ABSAXIS, sizeof(DIJOYSTATE), 0, nullptr};
const DIDATAFORMAT c_dfDIJoystick2 = {24, 16, DIDF_ABSAXIS, sizeof(DIJOYSTATE2), 0, nullptr};

namespace {

// Axes, buttons and POVs differ only in the first field. The two sliders share one GUID, so a
// caller tells them apart by offset or instance number.
constexpr GUID AxisGuid(DWORD data1) {
    return {data1, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
}
// X, Y, Z, Rx, Ry, Rz, slider, slider.
constexpr GUID kAxisGuids[PAD_AXES] = {AxisGuid(0xA36D02E0), AxisGuid(0xA36D02E1), AxisGuid(0xA36D02E2),
                                       AxisGuid(0xA36D02F4), AxisGuid(0xA36D02F5), AxisGuid(0xA36D02E3),
                                       AxisGuid(0xA36D02E4), AxisGuid(0xA36D02E4)};
constexpr GUID kButtonGuid = AxisGuid(0xA36D02F0);
constexpr GUID kPovGuid = AxisGuid(0xA36D02F2);
constexpr GUID kKeyGuid = {0x55728220, 0xD33C, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const char* const kAxisNames[PAD_AXES] = {"X Axis",     "Y Axis",     "Z Axis", "X Rotation",
                                          "Y Rotation", "Z Rotation", "Slider", "Slider"};

enum class Kind { Keyboard, Mouse, Pad };

// The main type sits in the low byte and the subtype in the byte above it; FillPadInstance relies
// on the same layout when it masks with 0xFF.
constexpr DWORD kKeyboardType = DI8DEVTYPE_KEYBOARD | (DI8DEVTYPEKEYBOARD_PCENH << 8);
constexpr DWORD kMouseType = DI8DEVTYPE_MOUSE | (DI8DEVTYPEMOUSE_TRADITIONAL << 8);
constexpr DWORD kMouseButtons = 5;
// Counted in records, not bytes; SetProperty refuses a larger buffer.
constexpr DWORD kMaxBufferSize = 0x10000;

// Creates the SDL source on first use. A source already placed in the hub is kept, so whoever
// fills that slot first decides where the hardware state comes from.
Source& TheSource() {
    Hub& hub = TheHub();
    if (!hub.source) hub.source = CreateSdlSource();
    return *hub.source;
}

// The destination must hold MAX_PATH characters. Longer text is cut to MAX_PATH - 1 bytes, and the
// terminator is written in every case.
void CopyName(char* dest, const std::string& text) {
    const size_t n = std::min(text.size(), static_cast<size_t>(MAX_PATH - 1));
    std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
}

// A raw axis (-32768..32767) through dead zone and saturation onto the range.
LONG ScaleAxis(LONG raw, LONG min, LONG max, DWORD deadZone, DWORD saturation) {
    // The negative side has one more step than the positive, so each has its own divisor: -32768
    // gives exactly -1 and 32767 exactly 1, and both ends of the range can be reached.
    const double v = raw < 0 ? raw / 32768.0 : raw / 32767.0;
    const double a = std::fabs(v) * 10000.0;
    const double dz = deadZone;
    // A saturation below the dead zone is raised to it. The axis then jumps from centre to full,
    // and the division below is never reached with a zero divisor, since each value meets one of
    // the first two tests.
    const double sat = std::max<double>(saturation, dz);
    double t;
    if (a <= dz)
        t = 0.0;
    else if (a >= sat)
        t = 1.0;
    else
        t = (a - dz) / (sat - dz);
    const double mid = (static_cast<double>(min) + max) / 2.0;
    const double half = (static_cast<double>(max) - min) / 2.0;
    // Adding 0.5 before floor rounds to the nearest integer, also below zero. With range
    // -1000..1000, dead zone 2000 and saturation 8000, raw 16384 gives a = 5000.15, t = 0.500025
    // and the result 500. With the default range 0..65535 a centred stick gives 32767.5 + 0.5, so
    // 32768.
    return static_cast<LONG>(std::floor(mid + std::copysign(t, v) * half + 0.5));
}

// One class serves keyboard, mouse and pad, with kind_ choosing the branch. The program calls it
// through the COM interface, while key and mouse events come in through the Device callbacks. Pads
// have no callback: their changes are found by RefreshPad when the program polls or reads.
class DeviceImpl final : public IDirectInputDevice8A, public Device {
  public:
    // The hub's list holds a plain pointer to this object, so the destructor must take it out
    // again. The count starts at one, owned by whoever created the device.
    DeviceImpl(Kind kind, size_t pad) : kind_(kind), pad_(pad) { TheHub().devices.push_back(this); }
    ~DeviceImpl() override {
        auto& list = TheHub().devices;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Only IUnknown is answered here, not the device's own interface id. The cast selects the
        // COM base, since the class has a second base that is no COM interface.
        if (!IsEqualGUID(iid, IID_IUnknown)) return E_NOINTERFACE;
        *object = static_cast<IDirectInputDevice8A*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetCapabilities(DIDEVCAPS* caps) override {
        // A non-zero code from TakeFailure becomes the result before any argument is looked at or
        // state is changed. The test is for non-zero, not FAILED, so a success code other than 0
        // would be passed on too. The other device calls that begin this way follow the same rule.
        if (HRESULT hr = TakeFailure(Plat_DInputCall::GetCapabilities, Type())) return hr;
        if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
        // Clears all but dwSize, which the caller filled in. A pad whose entry is not in the hub's
        // list therefore reports zero axes, buttons and POVs, and no attached flag.
        std::memset(reinterpret_cast<BYTE*>(caps) + sizeof(DWORD), 0, sizeof(DIDEVCAPS) - sizeof(DWORD));
        caps->dwDevType = Type();
        switch (kind_) {
        case Kind::Keyboard:
            caps->dwFlags = DIDC_ATTACHED;
            caps->dwButtons = 128;
            break;
        case Kind::Mouse:
            caps->dwFlags = DIDC_ATTACHED;
            caps->dwAxes = 3;
            caps->dwButtons = kMouseButtons;
            break;
        case Kind::Pad:
            if (const PadHw* p = Pad()) {
                caps->dwFlags = (p->attached ? DIDC_ATTACHED : 0) | DIDC_POLLEDDEVICE;
                caps->dwAxes = p->axes;
                caps->dwButtons = p->buttons;
                caps->dwPOVs = p->povs;
                caps->dwFirmwareRevision = p->firmwareRevision;
                caps->dwHardwareRevision = p->hardwareRevision;
            }
            break;
        }
        return DI_OK;
    }

    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, LPVOID ref, DWORD flags) override {
        if (HRESULT hr = TakeFailure(Plat_DInputCall::EnumObjects, Type())) return hr;
        if (!callback) return DIERR_INVALIDPARAM;
        const DWORD wanted = DIDFT_GETTYPE(flags);
        // Returns true to go on and false once the callback asks to stop. An object filtered out
        // also returns true, so it doesn't end the walk. With wanted = DIDFT_AXIS (3), a relative
        // axis (1) passes and a push button (4) is skipped.
        auto offer = [&](DWORD type, DWORD ofs, const GUID& guid, const char* name) {
            if (wanted != DIDFT_ALL && !(DIDFT_GETTYPE(type) & wanted)) return true;
            DIDEVICEOBJECTINSTANCEA obj{};
            obj.dwSize = sizeof obj;
            obj.guidType = guid;
            obj.dwOfs = ofs;
            obj.dwType = type;
            CopyName(obj.tszName, name);
            return callback(&obj, ref) != DIENUM_STOP;
        };
        char name[32];
        switch (kind_) {
        case Kind::Keyboard:
            for (int usage = 0, inst = 0; usage < 512; ++usage) {
                const BYTE dik = Plat_DInputDikFromUsage(usage);
                // More than one usage may lead to the same key code; only the first is offered, so
                // no key is listed twice.
                if (!dik || FirstUsageOf(dik) != usage) continue;
                std::snprintf(name, sizeof name, "Key %d", dik);
                // The instance number goes up before the filter inside offer runs, so a key keeps
                // the same number whatever flags the caller passes.
                if (!offer(DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(static_cast<DWORD>(inst++)), dik, kKeyGuid,
                           name))
                    break;
            }
            break;
        case Kind::Mouse: {
            const char* axes[3] = {"X Axis", "Y Axis", "Wheel"};
            for (DWORD i = 0; i < 3; ++i)
                if (!offer(DIDFT_RELAXIS | DIDFT_MAKEINSTANCE(i), i * 4, kAxisGuids[i], axes[i]))
                    return DI_OK;
            // The smaller mouse format has room for four buttons only, so a fifth would have an
            // offset outside the caller's structure. Before a format is set, all five are listed.
            const DWORD buttons = format_ == &c_dfDIMouse ? 4 : kMouseButtons;
            for (DWORD b = 0; b < buttons; ++b) {
                std::snprintf(name, sizeof name, "Button %u", b);
                if (!offer(DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(b), DIMOFS_BUTTON0 + b, kButtonGuid, name))
                    return DI_OK;
            }
            break;
        }
        case Kind::Pad: {
            const PadHw* p = Pad();
            if (!p) break;
            // The counts are copied out before the first callback. A callback may make calls that
            // refresh the pad list, so the loops don't go back to p.
            const DWORD axes = p->axes, povs = p->povs;
            const DWORD buttons = std::min<DWORD>(p->buttons, format_ == &c_dfDIJoystick ? 32 : 128);
            for (DWORD i = 0; i < axes; ++i)
                if (!offer(DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(i), i * 4, kAxisGuids[i], kAxisNames[i]))
                    return DI_OK;
            for (DWORD b = 0; b < buttons; ++b) {
                std::snprintf(name, sizeof name, "Button %u", b);
                if (!offer(DIDFT_PSHBUTTON | DIDFT_MAKEINSTANCE(b), DIJOFS_BUTTON(b), kButtonGuid, name))
                    return DI_OK;
            }
            for (DWORD n = 0; n < povs; ++n) {
                std::snprintf(name, sizeof name, "POV %u", n);
                if (!offer(DIDFT_POV | DIDFT_MAKEINSTANCE(n), DIJOFS_POV(n), kPovGuid, name)) return DI_OK;
            }
            break;
        }
        }
        return DI_OK;
    }

    HRESULT GetProperty(DIPROPID property, DIPROPHEADER* header) override {
        if (HRESULT hr = TakeFailure(Plat_DInputCall::GetProperty, Type())) return hr;
        if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
        if (property == DIPROP_RANGE) {
            // The expected size depends on the property, so it has to be checked before the header
            // is cast to the larger structure.
            if (header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
            if (kind_ != Kind::Pad) return DIERR_UNSUPPORTED;
            const int axis = FindAxis(*header);
            // FindAxis gives -2 for a way of addressing it doesn't take, such as the whole device,
            // and -1 for an axis the pad lacks. The two become different error codes. A range is
            // thus read one axis at a time, though SetProperty can set all at once.
            if (axis < 0) return axis == -2 ? DIERR_INVALIDPARAM : DIERR_OBJECTNOTFOUND;
            auto* range = reinterpret_cast<DIPROPRANGE*>(header);
            range->lMin = axes_[axis].min;
            range->lMax = axes_[axis].max;
            return DI_OK;
        }
        if (header->dwSize != sizeof(DIPROPDWORD)) return DIERR_INVALIDPARAM;
        DWORD& out = reinterpret_cast<DIPROPDWORD*>(header)->dwData;
        if (property == DIPROP_BUFFERSIZE || property == DIPROP_AXISMODE || property == DIPROP_JOYSTICKID) {
            if (header->dwHow != DIPH_DEVICE || header->dwObj != 0) return DIERR_INVALIDPARAM;
            if (property == DIPROP_BUFFERSIZE) {
                out = bufferSize_;
            } else if (property == DIPROP_AXISMODE) {
                if (kind_ == Kind::Keyboard) return DIERR_UNSUPPORTED;
                // Pads have no mode of their own and report absolute; SetProperty accepts only
                // that value for them.
                out = kind_ == Kind::Mouse ? mouseMode_ : DIPROPAXISMODE_ABS;
            } else {
                const PadHw* p = kind_ == Kind::Pad ? Pad() : nullptr;
                if (!p || !p->hasId) return DIERR_UNSUPPORTED;
                out = p->joystickId;
            }
            return DI_OK;
        }
        if (property == DIPROP_GRANULARITY) {
            if (kind_ == Kind::Keyboard) return DIERR_UNSUPPORTED;
            if (kind_ == Kind::Mouse) {
                const int axis = FindMouseAxis(*header);
                if (axis < 0) return axis == -2 ? DIERR_INVALIDPARAM : DIERR_OBJECTNOTFOUND;
                out = axis == 2 ? 120 : 1; // one wheel notch
                return DI_OK;
            }
            const int axis = FindAxis(*header);
            if (axis < 0) return axis == -2 ? DIERR_INVALIDPARAM : DIERR_OBJECTNOTFOUND;
            out = 1;
            return DI_OK;
        }
        if (property == DIPROP_DEADZONE || property == DIPROP_SATURATION) {
            if (kind_ != Kind::Pad) return DIERR_UNSUPPORTED;
            const int axis = FindAxis(*header);
            if (axis < 0) return axis == -2 ? DIERR_INVALIDPARAM : DIERR_OBJECTNOTFOUND;
            out = property == DIPROP_DEADZONE ? axes_[axis].deadZone : axes_[axis].saturation;
            return DI_OK;
        }
        return DIERR_UNSUPPORTED;
    }

    HRESULT SetProperty(DIPROPID property, const DIPROPHEADER* header) override {
        if (HRESULT hr = TakeFailure(Plat_DInputCall::SetProperty, Type())) return hr;
        if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
        if (property == DIPROP_RANGE) {
            if (header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
            if (kind_ != Kind::Pad) return DIERR_UNSUPPORTED;
            const auto* range = reinterpret_cast<const DIPROPRANGE*>(header);
            // An empty or reversed range is refused, so ScaleAxis can count on max lying above
            // min.
            if (range->lMin >= range->lMax) return DIERR_INVALIDPARAM;
            return ForAxes(*header, [&](AxisProps& a) {
                a.min = range->lMin;
                a.max = range->lMax;
            });
        }
        if (header->dwSize != sizeof(DIPROPDWORD)) return DIERR_INVALIDPARAM;
        const DWORD value = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
        if (property == DIPROP_BUFFERSIZE || property == DIPROP_AXISMODE) {
            if (header->dwHow != DIPH_DEVICE || header->dwObj != 0) return DIERR_INVALIDPARAM;
            // Buffer size and axis mode are fixed while the device is acquired. Range, dead zone
            // and saturation have no such check and count from the next time the pad state is
            // built.
            if (acquired_) return DIERR_ACQUIRED;
            if (property == DIPROP_BUFFERSIZE) {
                if (value > kMaxBufferSize) return DIERR_INVALIDPARAM;
                bufferSize_ = value;
                // Shrinking drops the newest records, the same end at which Push turns records
                // away, so the oldest survive.
                while (queue_.size() > bufferSize_)
                    queue_.pop_back();
                return DI_OK;
            }
            if (value != DIPROPAXISMODE_ABS && value != DIPROPAXISMODE_REL) return DIERR_INVALIDPARAM;
            if (kind_ == Kind::Keyboard) return DIERR_UNSUPPORTED;
            if (kind_ == Kind::Pad) return value == DIPROPAXISMODE_ABS ? DI_OK : DIERR_UNSUPPORTED;
            mouseMode_ = value;
            // The sums restart at zero, since a total gathered in one mode has no meaning in the
            // other.
            std::memset(mouseAxis_, 0, sizeof mouseAxis_);
            return DI_OK;
        }
        if (property == DIPROP_DEADZONE || property == DIPROP_SATURATION) {
            if (kind_ != Kind::Pad) return DIERR_UNSUPPORTED;
            // Both values are in ten-thousandths of the travel from centre to end: 2500 is a
            // quarter of the way.
            if (value > 10000) return DIERR_INVALIDPARAM;
            return ForAxes(*header, [&](AxisProps& a) {
                (property == DIPROP_DEADZONE ? a.deadZone : a.saturation) = value;
            });
        }
        if (property == DIPROP_GRANULARITY || property == DIPROP_JOYSTICKID) return DIERR_READONLY;
        return DIERR_UNSUPPORTED;
    }

    HRESULT Acquire() override {
        if (HRESULT hr = TakeFailure(Plat_DInputCall::Acquire, Type())) return hr;
        if (!format_) return DIERR_INVALIDPARAM;
        // The pad list is refreshed before CheckLost, so that a pad pulled out or put back since
        // the last call is judged by its present state.
        if (kind_ == Kind::Pad) TheSource().RefreshPads(TheHub().pads);
        // This must come before the test of acquired_. Otherwise a device that lost the focus with
        // no call in between would still look acquired and answer DI_NOEFFECT.
        CheckLost();
        if (acquired_) return DI_NOEFFECT;
        // A failure here or on the next line leaves lost_ as it was, so reads go on reporting lost
        // input until an Acquire succeeds or Unacquire is called.
        if (!Attached()) return DIERR_UNPLUGGED;
        if (!Foreground()) return DIERR_OTHERAPPHASPRIO;
        acquired_ = true;
        lost_ = false;
        // Nothing from before the acquisition may show up after it: taps, records and the overflow
        // mark are dropped. Relative mouse motion restarts too, while absolute totals carry on
        // across acquisitions.
        std::memset(tapped_, 0, sizeof tapped_);
        queue_.clear();
        overflow_ = false;
        if (mouseMode_ == DIPROPAXISMODE_REL) std::memset(mouseAxis_, 0, sizeof mouseAxis_);
        // Takes the present pad state as the base for comparison, so a button already held at this
        // point makes no record until it changes.
        if (kind_ == Kind::Pad) BuildPadState(last_);
        return DI_OK;
    }

    HRESULT Unacquire() override {
        if (HRESULT hr = TakeFailure(Plat_DInputCall::Unacquire, Type())) return hr;
        // A lost device counts as something to give up: the loss is cleared, and later reads say
        // not acquired instead of input lost.
        if (!acquired_ && !lost_) return DI_NOEFFECT;
        acquired_ = false;
        lost_ = false;
        return DI_OK;
    }

    HRESULT GetDeviceState(DWORD size, LPVOID data) override {
        if (HRESULT hr = TakeFailure(Plat_DInputCall::GetDeviceState, Type())) return hr;
        // The size must equal that of the chosen format, as it is also the number of bytes copied
        // out below. With no format set there is nothing to compare, and the call fails.
        if (!data || !format_ || size != format_->dwDataSize) return DIERR_INVALIDPARAM;
        // Refreshing first lets Readable see a pad that was just pulled out. It also queues the
        // changes found, so reading the state takes no records away from GetDeviceData.
        if (kind_ == Kind::Pad) RefreshPad();
        if (HRESULT hr = Readable(); FAILED(hr)) return hr;
        Hub& hub = TheHub();
        switch (kind_) {
        case Kind::Keyboard: {
            auto* out = static_cast<BYTE*>(data);
            for (int k = 0; k < 256; ++k)
                out[k] = hub.keys[k] | tapped_[k];
            std::memset(tapped_, 0, sizeof tapped_);
            break;
        }
        case Kind::Mouse: {
            DIMOUSESTATE2 s{};
            s.lX = mouseAxis_[0];
            s.lY = mouseAxis_[1];
            s.lZ = mouseAxis_[2];
            std::memcpy(s.rgbButtons, hub.mouseButtons, sizeof s.rgbButtons);
            // The state is built in the larger structure and only the first size bytes are copied.
            // This works because DIMOUSESTATE has the same layout up to its fourth button.
            std::memcpy(data, &s, size);
            // In relative mode a read takes the motion: the next one reports only what came after
            // it. Queued records are untouched.
            if (mouseMode_ == DIPROPAXISMODE_REL) std::memset(mouseAxis_, 0, sizeof mouseAxis_);
            break;
        }
        case Kind::Pad: {
            DIJOYSTATE2 s;
            BuildPadState(s);
            if (format_ == &c_dfDIJoystick) std::memset(s.rgbButtons + 32, 0, 96);
            std::memcpy(data, &s, size);
            break;
        }
        }
        return DI_OK;
    }

    HRESULT GetDeviceData(DWORD objectDataSize, DIDEVICEOBJECTDATA* data, DWORD* inOut,
                          DWORD flags) override {
        if (HRESULT hr = TakeFailure(Plat_DInputCall::GetDeviceData, Type())) return hr;
        if (objectDataSize != sizeof(DIDEVICEOBJECTDATA) || !inOut || (flags & ~DIGDD_PEEK)) {
            // The count is set to zero on errors as well, so a caller that loops over it finds no
            // stale records.
            if (inOut) *inOut = 0;
            return DIERR_INVALIDPARAM;
        }
        if (kind_ == Kind::Pad) RefreshPad();
        if (HRESULT hr = Readable(); FAILED(hr)) {
            *inOut = 0;
            return hr;
        }
        if (bufferSize_ == 0) {
            *inOut = 0;
            return DIERR_NOTBUFFERED;
        }
        const bool peek = (flags & DIGDD_PEEK) != 0;
        // Hands out the oldest records first, up to the caller's count: with 5 queued and room for
        // 3, three are taken and two stay. A null data pointer copies nothing but still removes
        // them, which empties the queue if the count is large enough. With DIGDD_PEEK they all
        // stay.
        const size_t n = std::min<size_t>(*inOut, queue_.size());
        if (data) std::copy_n(queue_.begin(), n, data);
        if (!peek) queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
        *inOut = static_cast<DWORD>(n);
        // The overflow is reported along with the records that did fit, and is a success code. It
        // clears on the first call without peek, so a peek doesn't hide it from the real read.
        const HRESULT result = overflow_ ? DI_BUFFEROVERFLOW : DI_OK;
        if (!peek) overflow_ = false;
        return result;
    }

    HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
        if (HRESULT hr = TakeFailure(Plat_DInputCall::SetDataFormat, Type())) return hr;
        if (!format) return DIERR_INVALIDPARAM;
        if (acquired_) return DIERR_ACQUIRED;
        bool fits = false;
        switch (kind_) {
        case Kind::Keyboard:
            fits = format == &c_dfDIKeyboard;
            break;
        case Kind::Mouse:
            fits = format == &c_dfDIMouse || format == &c_dfDIMouse2;
            break;
        case Kind::Pad:
            fits = format == &c_dfDIJoystick || format == &c_dfDIJoystick2;
            break;
        }
        // A format made for another kind of device is refused, which lets the state and event code
        // rely on kind_ and format_ agreeing.
        if (!fits) return DIERR_INVALIDPARAM;
        format_ = format;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        if (HRESULT hr = TakeFailure(Plat_DInputCall::SetCooperativeLevel, Type())) return hr;
        const DWORD share = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
        const DWORD focus = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
        // Exactly one flag of each pair is required. Both together, or neither, match none of the
        // single values: exclusive with non-exclusive gives 3, which is neither 1 nor 2. Bits
        // above the lowest five are refused.
        if ((share != DISCL_EXCLUSIVE && share != DISCL_NONEXCLUSIVE) ||
            (focus != DISCL_FOREGROUND && focus != DISCL_BACKGROUND) || (flags & ~0x1Fu))
            return DIERR_INVALIDPARAM;
        if (focus == DISCL_FOREGROUND && !window) return E_HANDLE;
        if (kind_ == Kind::Keyboard && share == DISCL_EXCLUSIVE && focus == DISCL_BACKGROUND)
            return DIERR_UNSUPPORTED;
        if (acquired_) return DIERR_ACQUIRED;
        window_ = window;
        // Later code looks only at the foreground bit, in Foreground; the exclusive bit is checked
        // here and has no further effect in this class.
        cooperation_ = flags;
        return DI_OK;
    }

    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) override {
        // Has no TakeFailure step, unlike most calls of this class. EnumDevices also uses it, on
        // short-lived devices, to describe the mouse and keyboard.
        if (!info || info->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
        std::memset(reinterpret_cast<BYTE*>(info) + sizeof(DWORD), 0, sizeof *info - sizeof(DWORD));
        info->dwDevType = Type();
        switch (kind_) {
        case Kind::Keyboard:
            info->guidInstance = info->guidProduct = GUID_SysKeyboard;
            CopyName(info->tszInstanceName, "Keyboard");
            CopyName(info->tszProductName, "Keyboard");
            break;
        case Kind::Mouse:
            info->guidInstance = info->guidProduct = GUID_SysMouse;
            CopyName(info->tszInstanceName, "Mouse");
            CopyName(info->tszProductName, "Mouse");
            break;
        case Kind::Pad:
            if (const PadHw* p = Pad()) FillPadInstance(*p, info);
            break;
        }
        return DI_OK;
    }

    HRESULT Poll() override {
        if (HRESULT hr = TakeFailure(Plat_DInputCall::Poll, Type())) return hr;
        if (kind_ == Kind::Pad) RefreshPad();
        // A lost or unacquired device fails here whatever its kind. Past that, only pads have
        // something to poll; their changes are already queued by RefreshPad.
        if (HRESULT hr = Readable(); FAILED(hr)) return hr;
        return kind_ == Kind::Pad ? DI_OK : DI_NOEFFECT;
    }

    void OnKey(BYTE dik, bool down) override {
        if (kind_ != Kind::Keyboard) return;
        // Checking for loss first keeps out an event that arrives after the window has lost the
        // focus, even if the program made no call in between.
        CheckLost();
        if (!acquired_) return;
        // The hub already holds the key down: the whole keyboard as it went down.
        if (down)
            for (int k = 0; k < 256; ++k)
                tapped_[k] |= TheHub().keys[k];
        Push(dik, down ? 0x80 : 0);
    }

    void OnMouseAxis(int axis, LONG delta) override {
        if (kind_ != Kind::Mouse) return;
        CheckLost();
        if (!acquired_) return;
        // The sum is kept in both modes, but the record differs. Moves of +3 and +4 queue 3 and 4
        // in relative mode, and 3 and 7 in absolute mode. The state reads 7 in both; afterwards
        // relative mode starts again from 0. Offsets are axis times 4, so the wheel, axis 2, is at
        // 8.
        mouseAxis_[axis] += delta;
        Push(static_cast<DWORD>(axis) * 4,
             static_cast<DWORD>(mouseMode_ == DIPROPAXISMODE_REL ? delta : mouseAxis_[axis]));
    }

    void OnMouseButton(int button, bool down) override {
        if (kind_ != Kind::Mouse) return;
        CheckLost();
        // Button index 4 would have offset 12 + 4 = 16, just past the end of the 16-byte
        // DIMOUSESTATE, so it is not recorded for that format.
        if (acquired_ && (format_ != &c_dfDIMouse || button < 4))
            Push(DIMOFS_BUTTON0 + static_cast<DWORD>(button), down ? 0x80 : 0);
    }

    // Clears nothing and leaves dwSize alone; callers zero the structure first. It is static so
    // that EnumDevices can describe a pad without making a device.
    static void FillPadInstance(const PadHw& p, DIDEVICEINSTANCEA* info) {
        info->guidInstance = p.instance;
        info->guidProduct = p.product;
        info->dwDevType = p.devType;
        CopyName(info->tszInstanceName, p.instanceName);
        CopyName(info->tszProductName, p.productName);
        info->wUsagePage = 1; // generic desktop
        // HID usages on that page: 5 is a game pad, 4 a joystick. The mask drops the subtype, so
        // every game pad subtype gives 5.
        info->wUsage = (p.devType & 0xFF) == DI8DEVTYPE_GAMEPAD ? 5 : 4;
    }

  private:
    struct AxisProps {
        LONG min = 0;
        LONG max = 65535;
        DWORD deadZone = 0;
        DWORD saturation = 10000;
    };

    DWORD Type() const {
        switch (kind_) {
        case Kind::Keyboard:
            return kKeyboardType;
        case Kind::Mouse:
            return kMouseType;
        case Kind::Pad:
            break;
        }
        const PadHw* p = Pad();
        // A pad missing from the list still needs a type to pass to TakeFailure, so a plain game
        // pad is assumed.
        return p ? p->devType : DI8DEVTYPE_GAMEPAD;
    }

    // Looks the entry up afresh on each call, as a refresh may change the list. The keyboard and
    // the mouse carry index 0 too and would find the first pad, so callers must check kind_ before
    // using it.
    const PadHw* Pad() const {
        const auto& pads = TheHub().pads;
        return pad_ < pads.size() ? &pads[pad_] : nullptr;
    }

    bool Attached() const {
        if (kind_ != Kind::Pad) return true;
        const PadHw* p = Pad();
        return p && p->attached;
    }

    bool Foreground() const {
        if (!(cooperation_ & DISCL_FOREGROUND)) return true;
        return TheSource().IsForeground(window_);
    }

    // A foreground device loses its acquisition with the focus, a pad when it
    // is pulled out; the next call reports the loss.
    void CheckLost() {
        // Moves from acquired to lost just once; further calls change nothing, and regaining the
        // focus doesn't undo it. Only Acquire makes the device readable again.
        if (acquired_ && (!Attached() || !Foreground())) {
            acquired_ = false;
            lost_ = true;
        }
    }

    HRESULT Readable() {
        CheckLost();
        if (acquired_) return DI_OK;
        return lost_ ? DIERR_INPUTLOST : DIERR_NOTACQUIRED;
    }

    void Push(DWORD ofs, DWORD data) {
        if (bufferSize_ == 0) return;
        // A full queue turns the new record away and keeps the old ones, so what is read is an
        // unbroken run from the start. A dropped record uses up no sequence number, since the
        // counter rises only when one is stored.
        if (queue_.size() >= bufferSize_) {
            overflow_ = true;
            return;
        }
        queue_.push_back({ofs, data, GetTickCount(), ++TheHub().sequence, 0});
    }

    // Axis index of a property header (-1 none, -2 bad header).
    int FindAxis(const DIPROPHEADER& h) const {
        const PadHw* p = Pad();
        const int axes = p ? static_cast<int>(p->axes) : 0;
        if (h.dwHow == DIPH_BYOFFSET) {
            // Offset 8 is axis 2 if the pad has at least three axes; offset 10 falls between two
            // axes and gives -1.
            if (h.dwObj % 4 == 0 && static_cast<int>(h.dwObj / 4) < axes)
                return static_cast<int>(h.dwObj / 4);
            return -1;
        }
        if (h.dwHow == DIPH_BYID) {
            // The instance numbers are those EnumObjects handed out, which equal the axis index,
            // so an object's dwType can be passed back here. A button's id has no axis bit and
            // gives -1.
            const DWORD inst = DIDFT_GETINSTANCE(h.dwObj);
            if ((DIDFT_GETTYPE(h.dwObj) & DIDFT_AXIS) && static_cast<int>(inst) < axes)
                return static_cast<int>(inst);
            return -1;
        }
        return -2;
    }

    int FindMouseAxis(const DIPROPHEADER& h) const {
        if (h.dwHow == DIPH_BYOFFSET)
            return h.dwObj <= DIMOFS_Z && h.dwObj % 4 == 0 ? static_cast<int>(h.dwObj / 4) : -1;
        if (h.dwHow == DIPH_BYID) {
            const DWORD inst = DIDFT_GETINSTANCE(h.dwObj);
            return (DIDFT_GETTYPE(h.dwObj) & DIDFT_AXIS) && inst < 3 ? static_cast<int>(inst) : -1;
        }
        return -2;
    }

    template <class F> HRESULT ForAxes(const DIPROPHEADER& h, F apply) {
        if (h.dwHow == DIPH_DEVICE) {
            if (h.dwObj != 0) return DIERR_INVALIDPARAM;
            // Addressing the whole device sets all PAD_AXES entries, including those of axes this
            // pad doesn't have, whereas a single axis must exist on the pad.
            for (AxisProps& a : axes_)
                apply(a);
            return DI_OK;
        }
        const int axis = FindAxis(h);
        if (axis < 0) return axis == -2 ? DIERR_INVALIDPARAM : DIERR_OBJECTNOTFOUND;
        apply(axes_[axis]);
        return DI_OK;
    }

    void BuildPadState(DIJOYSTATE2& s) const {
        std::memset(&s, 0, sizeof s);
        // A POV value of all ones means centred. POVs the pad lacks keep it, since zero would read
        // as pushed up. If the pad is not in the list, this neutral state is the result.
        for (DWORD& pov : s.rgdwPOV)
            pov = 0xFFFFFFFF;
        const PadHw* p = Pad();
        if (!p) return;
        // The order must match kAxisGuids and the offsets of four bytes per axis, because
        // EnumObjects, FindAxis and RefreshPad all use the same index.
        LONG* out[PAD_AXES] = {&s.lX, &s.lY, &s.lZ, &s.lRx, &s.lRy, &s.lRz, &s.rglSlider[0], &s.rglSlider[1]};
        for (DWORD i = 0; i < p->axes; ++i) {
            const AxisProps& a = axes_[i];
            *out[i] = ScaleAxis(p->axis[i], a.min, a.max, a.deadZone, a.saturation);
        }
        for (DWORD i = 0; i < p->povs; ++i)
            s.rgdwPOV[i] = p->pov[i];
        // The pad's count sets the length, so it must not exceed the 128 buttons of the structure;
        // axes and POVs are likewise bound by 8 and 4.
        std::memcpy(s.rgbButtons, p->button, p->buttons);
    }

    // Reads the pad and turns what changed since the last read into records.
    void RefreshPad() {
        TheSource().RefreshPads(TheHub().pads);
        CheckLost();
        // A pad that is not acquired leaves last_ alone; Acquire takes a new base anyway.
        if (!acquired_) return;
        DIJOYSTATE2 now;
        BuildPadState(now);
        // Walks the six axes and two sliders as one run of eight LONGs, which lie next to each
        // other in the structure. The scaled values are compared, so movement within the dead zone
        // makes no record.
        const LONG* was = &last_.lX;
        const LONG* is = &now.lX;
        for (DWORD i = 0; i < PAD_AXES; ++i)
            if (was[i] != is[i]) Push(i * 4, static_cast<DWORD>(is[i]));
        for (DWORD n = 0; n < 4; ++n)
            if (last_.rgdwPOV[n] != now.rgdwPOV[n]) Push(DIJOFS_POV(n), now.rgdwPOV[n]);
        // The smaller joystick format ends after 32 buttons, so changes beyond them have no offset
        // the caller could use.
        const DWORD buttons = format_ == &c_dfDIJoystick ? 32 : 128;
        for (DWORD b = 0; b < buttons; ++b)
            if (last_.rgbButtons[b] != now.rgbButtons[b]) Push(DIJOFS_BUTTON(b), now.rgbButtons[b]);
        last_ = now;
    }

    static int FirstUsageOf(BYTE dik) {
        for (int u = 0; u < 512; ++u)
            if (Plat_DInputDikFromUsage(u) == dik) return u;
        return -1;
    }

    Kind kind_;
    // An index, not a pointer, so it stays valid if the list is moved in memory, as long as the
    // entries keep their places.
    size_t pad_;
    ULONG refs_ = 1;
    const DIDATAFORMAT* format_ = nullptr;
    HWND window_ = nullptr;
    DWORD cooperation_ = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    bool acquired_ = false;
    // Set only when acquired_ is cleared by a loss, so the two are never true together. It decides
    // between the input-lost and not-acquired errors.
    bool lost_ = false;
    DWORD bufferSize_ = 0;
    // Oldest record first, and never longer than bufferSize_, which is 0 at first: until the
    // program sets a size, nothing is queued.
    std::deque<DIDEVICEOBJECTDATA> queue_;
    bool overflow_ = false;
    DWORD mouseMode_ = DIPROPAXISMODE_REL;
    // Motion since the last read in relative mode, a running total in absolute mode.
    LONG mouseAxis_[3] = {};
    AxisProps axes_[PAD_AXES];
    // The scaled pad state at the last refresh or acquisition, against which RefreshPad finds
    // changes.
    DIJOYSTATE2 last_{};
    // The keyboard as each key that went down since the last read of the
    // state found it: a key pressed and let go within one slow frame still
    // reads down once, with the keys it was pressed together with (Alt of
    // an Alt+Enter let go in the same frame).
    BYTE tapped_[256] = {};
};

// Holds nothing but its count. Pads and source live in the hub, so all objects of this class see
// the same hardware, and the devices made here keep no link back and can outlive it.
class DirectInputImpl final : public IDirectInput8A {
  public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDirectInput8A)) return E_NOINTERFACE;
        *object = static_cast<IDirectInput8A*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT CreateDevice(REFGUID instance, IDirectInputDevice8A** device, void* outer) override {
        if (!device) return DIERR_INVALIDPARAM;
        *device = nullptr;
        if (outer) return DIERR_NOAGGREGATION;
        if (IsEqualGUID(instance, GUID_SysKeyboard)) {
            if (HRESULT hr = TakeFailure(Plat_DInputCall::CreateDevice, kKeyboardType)) return hr;
            *device = new DeviceImpl(Kind::Keyboard, 0);
            return DI_OK;
        }
        if (IsEqualGUID(instance, GUID_SysMouse)) {
            if (HRESULT hr = TakeFailure(Plat_DInputCall::CreateDevice, kMouseType)) return hr;
            *device = new DeviceImpl(Kind::Mouse, 0);
            return DI_OK;
        }
        Hub& hub = TheHub();
        // The list is brought up to date first, so that a pad just plugged in can be opened.
        // Entries that are not attached are skipped, and their GUID ends in DIERR_DEVICENOTREG.
        TheSource().RefreshPads(hub.pads);
        for (size_t i = 0; i < hub.pads.size(); ++i) {
            if (!hub.pads[i].attached || !IsEqualGUID(hub.pads[i].instance, instance)) continue;
            if (HRESULT hr = TakeFailure(Plat_DInputCall::CreateDevice, hub.pads[i].devType)) return hr;
            *device = new DeviceImpl(Kind::Pad, i);
            return DI_OK;
        }
        return DIERR_DEVICENOTREG;
    }

    HRESULT EnumDevices(DWORD devClass, LPDIENUMDEVICESCALLBACKA callback, LPVOID ref, DWORD flags) override {
        if (!callback || devClass > DI8DEVCLASS_GAMECTRL) return DIERR_INVALIDPARAM;
        DIDEVICEINSTANCEA info{};
        info.dwSize = sizeof info;
        if (devClass == DI8DEVCLASS_ALL || devClass == DI8DEVCLASS_POINTER) {
            // A device on the stack, made only to fill in the description. It joins the hub's list
            // for the length of this block, callback included, and leaves it by its destructor;
            // nobody may call Release on it.
            DeviceImpl mouse(Kind::Mouse, 0);
            mouse.GetDeviceInfo(&info);
            if (callback(&info, ref) == DIENUM_STOP) return DI_OK;
        }
        if (devClass == DI8DEVCLASS_ALL || devClass == DI8DEVCLASS_KEYBOARD) {
            DeviceImpl keyboard(Kind::Keyboard, 0);
            keyboard.GetDeviceInfo(&info);
            if (callback(&info, ref) == DIENUM_STOP) return DI_OK;
        }
        if (devClass == DI8DEVCLASS_ALL || devClass == DI8DEVCLASS_GAMECTRL) {
            Hub& hub = TheHub();
            TheSource().RefreshPads(hub.pads);
            // The callback may create devices, which may grow the list.
            const size_t count = hub.pads.size();
            // Pads added during the walk are not offered, and the second test guards the index
            // should the list become shorter. The entry is looked up anew each round for the same
            // reason.
            for (size_t i = 0; i < count && i < hub.pads.size(); ++i) {
                if ((flags & DIEDFL_ATTACHEDONLY) && !hub.pads[i].attached) continue;
                // The structure still holds the previous device's data, and FillPadInstance
                // doesn't clear it. Only dwSize is kept.
                std::memset(reinterpret_cast<BYTE*>(&info) + sizeof(DWORD), 0, sizeof info - sizeof(DWORD));
                DeviceImpl::FillPadInstance(hub.pads[i], &info);
                if (callback(&info, ref) == DIENUM_STOP) return DI_OK;
            }
        }
        return DI_OK;
    }

    HRESULT GetDeviceStatus(REFGUID instance) override {
        if (IsEqualGUID(instance, GUID_SysKeyboard) || IsEqualGUID(instance, GUID_SysMouse)) return DI_OK;
        Hub& hub = TheHub();
        TheSource().RefreshPads(hub.pads);
        // Tells a pad that is known but pulled out, DI_NOTATTACHED, from a GUID that was never
        // listed, which is an error. The first of these is a success code, so FAILED doesn't catch
        // it.
        for (const PadHw& p : hub.pads)
            if (IsEqualGUID(p.instance, instance)) return p.attached ? DI_OK : DI_NOTATTACHED;
        return DIERR_DEVICENOTREG;
    }

  private:
    ULONG refs_ = 1;
};

} // namespace

HRESULT DirectInput8Create(HINSTANCE, DWORD version, REFIID iid, LPVOID* out, void* outer) {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    // Only the exact version is accepted, with separate errors for a program built for an older
    // and for a newer one.
    if (version < DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
    if (version > DIRECTINPUT_VERSION) return DIERR_BETADIRECTINPUTVERSION;
    if (!IsEqualGUID(iid, IID_IDirectInput8A)) return DIERR_NOINTERFACE;
    if (outer) return DIERR_NOAGGREGATION;
    if (HRESULT hr = TakeFailure(Plat_DInputCall::DirectInput8Create, 0)) return hr;
    // The source is started before the object exists, so a failed start has nothing to clean up
    // and leaves the out pointer null.
    if (!TheSource().Start()) return DIERR_NOTINITIALIZED;
    *out = static_cast<IDirectInput8A*>(new DirectInputImpl);
    return DI_OK;
}
