// The DirectInput 8 subset the game calls: the keyboard, the mouse and game
// pads, with the interfaces, records, constants and result codes under their
// documented names and values. The real backend reads SDL2; tests install the
// scripted one (platform/dinput/script.h).
#pragma once

#include "platform/win32/types.h"
#include "platform/win32/unknown.h"

// Declares the contract between the game and its input devices. DirectInput8Create yields an
// IDirectInput8A, which enumerates devices and creates an IDirectInputDevice8A for a chosen
// instance GUID. That device is given one of the c_df formats, a cooperative level and properties,
// then acquired and read. Input comes back as a snapshot from GetDeviceState or as buffered
// records from GetDeviceData. Both address a key, axis or button by its byte offset, so the DIK,
// DIMOFS and DIJOFS constants must agree with the state structures, whose sizes the static_asserts
// pin.
constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

extern const GUID IID_IDirectInput8A;
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;

// Result codes.
constexpr HRESULT DI_OK = S_OK;
// This code and the next three share the value of S_FALSE, so its meaning depends on the method
// that returned it. They are success codes: a plain SUCCEEDED test passes, and a caller that cares
// about an overflow must compare for it.
constexpr HRESULT DI_NOTATTACHED = S_FALSE;
constexpr HRESULT DI_BUFFEROVERFLOW = S_FALSE;
constexpr HRESULT DI_PROPNOEFFECT = S_FALSE;
constexpr HRESULT DI_NOEFFECT = S_FALSE;
constexpr HRESULT DI_POLLEDDEVICE = 2;
// The failure codes have the top bit set, so as a signed HRESULT they are negative and FAILED
// catches them. The literal is unsigned and needs the cast to become that negative value.
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x8007047Eu);
constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = static_cast<HRESULT>(0x80070481u);
constexpr HRESULT DIERR_BADDRIVERVER = static_cast<HRESULT>(0x80070077u);
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_NOTFOUND = static_cast<HRESULT>(0x80070002u);
// Equal to DIERR_NOTFOUND, so the two cannot both be case labels in one switch. The same holds for
// the three names below that stand for E_ACCESSDENIED.
constexpr HRESULT DIERR_OBJECTNOTFOUND = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_NOINTERFACE = E_NOINTERFACE;
constexpr HRESULT DIERR_GENERIC = E_FAIL;
constexpr HRESULT DIERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DIERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);
constexpr HRESULT DIERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x800704DFu);
constexpr HRESULT DIERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT DIERR_OTHERAPPHASPRIO = E_ACCESSDENIED;
// Losing the device and not having acquired it are separate codes, but the usual answer to both is
// to call Acquire again before the next read.
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAu);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_READONLY = E_ACCESSDENIED;
constexpr HRESULT DIERR_HANDLEEXISTS = E_ACCESSDENIED;
constexpr HRESULT DIERR_INSUFFICIENTPRIVS = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT DIERR_DEVICEFULL = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT DIERR_MOREDATA = static_cast<HRESULT>(0x80040202u);
constexpr HRESULT DIERR_NOTDOWNLOADED = static_cast<HRESULT>(0x80040203u);
constexpr HRESULT DIERR_HASEFFECTS = static_cast<HRESULT>(0x80040204u);
constexpr HRESULT DIERR_NOTEXCLUSIVEACQUIRED = static_cast<HRESULT>(0x80040205u);
constexpr HRESULT DIERR_INCOMPLETEEFFECT = static_cast<HRESULT>(0x80040206u);
constexpr HRESULT DIERR_NOTBUFFERED = static_cast<HRESULT>(0x80040207u);
constexpr HRESULT DIERR_EFFECTPLAYING = static_cast<HRESULT>(0x80040208u);
constexpr HRESULT DIERR_UNPLUGGED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT DIERR_REPORTFULL = static_cast<HRESULT>(0x8004020Au);

// The name of a result code for the log ("DIERR_INPUTLOST"); codes shared by
// several names give the general one ("E_ACCESSDENIED"). "Unknown" otherwise.
const char* Plat_DInputResultName(HRESULT hr);

// Device classes, enumeration and cooperation.
constexpr DWORD DI8DEVCLASS_ALL = 0;
constexpr DWORD DI8DEVCLASS_DEVICE = 1;
constexpr DWORD DI8DEVCLASS_POINTER = 2;
constexpr DWORD DI8DEVCLASS_KEYBOARD = 3;
constexpr DWORD DI8DEVCLASS_GAMECTRL = 4;
constexpr DWORD DIEDFL_ALLDEVICES = 0;
constexpr DWORD DIEDFL_ATTACHEDONLY = 1;
// Enumeration callbacks return one of these two: zero ends the enumeration early, nonzero asks for
// the next item.
constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;
// A cooperative level combines one of exclusive and nonexclusive with one of foreground and
// background. For example, nonexclusive foreground is 0x02 | 0x04 = 0x06. DISCL_NOWINKEY is an
// extra bit on top.
constexpr DWORD DISCL_EXCLUSIVE = 0x01;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x02;
constexpr DWORD DISCL_FOREGROUND = 0x04;
constexpr DWORD DISCL_BACKGROUND = 0x08;
constexpr DWORD DISCL_NOWINKEY = 0x10;

// Device types: low byte type, second byte sub-type.
constexpr DWORD DI8DEVTYPE_DEVICE = 0x11;
constexpr DWORD DI8DEVTYPE_MOUSE = 0x12;
constexpr DWORD DI8DEVTYPE_KEYBOARD = 0x13;
constexpr DWORD DI8DEVTYPE_JOYSTICK = 0x14;
constexpr DWORD DI8DEVTYPE_GAMEPAD = 0x15;
constexpr DWORD DI8DEVTYPE_DRIVING = 0x16;
constexpr DWORD DI8DEVTYPE_FLIGHT = 0x17;
constexpr DWORD DI8DEVTYPE_1STPERSON = 0x18;
constexpr DWORD DI8DEVTYPE_DEVICECTRL = 0x19;
constexpr DWORD DI8DEVTYPE_SCREENPOINTER = 0x1A;
constexpr DWORD DI8DEVTYPE_REMOTE = 0x1B;
constexpr DWORD DI8DEVTYPE_SUPPLEMENTAL = 0x1C;
// Sub-types are given unshifted and belong in the second byte of a device type. A traditional
// mouse is DI8DEVTYPE_MOUSE | (2 << 8) = 0x0212, so code that compares just the type must mask
// with 0xFF first.
constexpr DWORD DI8DEVTYPEMOUSE_TRADITIONAL = 2;
constexpr DWORD DI8DEVTYPEKEYBOARD_PCENH = 4;
constexpr DWORD DI8DEVTYPEJOYSTICK_STANDARD = 2;
constexpr DWORD DI8DEVTYPEGAMEPAD_STANDARD = 2;
// A flag above the type and sub-type bytes; an equality test on the whole device type fails when
// it is set.
constexpr DWORD DIDEVTYPE_HID = 0x00010000;

// Capability flags.
constexpr DWORD DIDC_ATTACHED = 0x01;
constexpr DWORD DIDC_POLLEDDEVICE = 0x02;
constexpr DWORD DIDC_EMULATED = 0x04;
constexpr DWORD DIDC_POLLEDDATAFORMAT = 0x08;

// Object types.
constexpr DWORD DIDFT_ALL = 0x00000000;
constexpr DWORD DIDFT_RELAXIS = 0x00000001;
constexpr DWORD DIDFT_ABSAXIS = 0x00000002;
// The union of the relative and absolute bits, as DIDFT_BUTTON is of push and toggle. Test with a
// nonzero AND, not with equality. DIDFT_ALL is zero and so cannot be tested by masking at all.
constexpr DWORD DIDFT_AXIS = 0x00000003;
constexpr DWORD DIDFT_PSHBUTTON = 0x00000004;
constexpr DWORD DIDFT_TGLBUTTON = 0x00000008;
constexpr DWORD DIDFT_BUTTON = 0x0000000C;
constexpr DWORD DIDFT_POV = 0x00000010;
// Fills the 16-bit instance field, bits 8 to 23, with ones, which stands for any instance.
// Instance number 0xFFFF is therefore not usable for a real object.
constexpr DWORD DIDFT_ANYINSTANCE = 0x00FFFF00;
constexpr DWORD DIDFT_INSTANCEMASK = DIDFT_ANYINSTANCE;
constexpr DWORD DIDFT_OPTIONAL = 0x80000000;
// Packs an instance number above the type byte. Button 3 is DIDFT_PSHBUTTON |
// DIDFT_MAKEINSTANCE(3) = 0x304, from which DIDFT_GETTYPE gives back 0x04 and DIDFT_GETINSTANCE
// gives 3. Bits of n above the low 16 are dropped.
constexpr DWORD DIDFT_MAKEINSTANCE(DWORD n) {
    return (n & 0xFFFF) << 8;
}
constexpr DWORD DIDFT_GETTYPE(DWORD n) {
    return n & 0xFF;
}
// The mask after the shift removes flags above the instance field: 0x80000304, with DIDFT_OPTIONAL
// set, still yields 3.
constexpr DWORD DIDFT_GETINSTANCE(DWORD n) {
    return (n >> 8) & 0xFFFF;
}

// Data format flags.
constexpr DWORD DIDF_ABSAXIS = 1;
constexpr DWORD DIDF_RELAXIS = 2;

// Offsets of the standard formats.
constexpr DWORD DIMOFS_X = 0;
constexpr DWORD DIMOFS_Y = 4;
constexpr DWORD DIMOFS_Z = 8;
// Follows the three 4-byte axes, so button n lies at 12 + n in both mouse states. The offset is
// valid up to button 3 in DIMOUSESTATE and up to button 7 in DIMOUSESTATE2.
constexpr DWORD DIMOFS_BUTTON0 = 12;
constexpr DWORD DIJOFS_X = 0;
constexpr DWORD DIJOFS_Y = 4;
constexpr DWORD DIJOFS_Z = 8;
constexpr DWORD DIJOFS_RX = 12;
constexpr DWORD DIJOFS_RY = 16;
constexpr DWORD DIJOFS_RZ = 20;
// The index is not checked here or in the next two helpers. Sliders 0 and 1 give 24 and 28; an
// index of 2 would give 32, which is already the first POV.
constexpr DWORD DIJOFS_SLIDER(DWORD n) {
    return 24 + n * 4;
}
constexpr DWORD DIJOFS_POV(DWORD n) {
    return 32 + n * 4;
}
// Buttons are one byte each after the four POVs. Button 31 gives 79, the last byte of the 80-byte
// DIJOYSTATE; higher buttons exist just in DIJOYSTATE2, where button 127 gives 175.
constexpr DWORD DIJOFS_BUTTON(DWORD n) {
    return 48 + n;
}

// Properties are named by small numbers in the place of a GUID pointer.
using DIPROPID = const GUID*;
// These values are tags, not addresses: compare the pointer itself and do not dereference it or
// pass it to code that compares GUID contents. The reinterpret_cast is not allowed in a constant
// expression, hence inline const rather than constexpr.
inline const DIPROPID DIPROP_BUFFERSIZE = reinterpret_cast<const GUID*>(1);
inline const DIPROPID DIPROP_AXISMODE = reinterpret_cast<const GUID*>(2);
inline const DIPROPID DIPROP_GRANULARITY = reinterpret_cast<const GUID*>(3);
inline const DIPROPID DIPROP_RANGE = reinterpret_cast<const GUID*>(4);
inline const DIPROPID DIPROP_DEADZONE = reinterpret_cast<const GUID*>(5);
inline const DIPROPID DIPROP_SATURATION = reinterpret_cast<const GUID*>(6);
inline const DIPROPID DIPROP_JOYSTICKID = reinterpret_cast<const GUID*>(15);
// The DIPH values go in dwHow and say how dwObj is read: as the whole device, with dwObj zero; as
// an offset in the current data format; or as an object id of the DIDFT kind.
constexpr DWORD DIPH_DEVICE = 0;
constexpr DWORD DIPH_BYOFFSET = 1;
constexpr DWORD DIPH_BYID = 2;
constexpr DWORD DIPROPAXISMODE_ABS = 0;
constexpr DWORD DIPROPAXISMODE_REL = 1;

// Makes GetDeviceData copy records without removing them, so the next read returns them again.
constexpr DWORD DIGDD_PEEK = 0x00000001;

// The caller sets dwSize before passing this to GetCapabilities. Eleven DWORDs make the 44 bytes
// asserted below.
struct DIDEVCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwDevType;
    DWORD dwAxes;
    DWORD dwButtons;
    DWORD dwPOVs;
    DWORD dwFFSamplePeriod;
    DWORD dwFFMinTimeResolution;
    DWORD dwFirmwareRevision;
    DWORD dwHardwareRevision;
    DWORD dwFFDriverVersion;
};
static_assert(sizeof(DIDEVCAPS) == 44);

// Opens each property record. dwSize is the size of the whole record and dwHeaderSize that of this
// header alone, so a DIPROPDWORD carries 20 and 16. Code handed the header casts it to the larger
// record, which is why diph must remain the first member.
struct DIPROPHEADER {
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
};
static_assert(sizeof(DIPROPHEADER) == 16);

struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
};
static_assert(sizeof(DIPROPDWORD) == 20);

// Used with DIPROP_RANGE, where lMin and lMax are the values an axis reports at its two ends, both
// inclusive.
struct DIPROPRANGE {
    DIPROPHEADER diph;
    LONG lMin;
    LONG lMax;
};
static_assert(sizeof(DIPROPRANGE) == 24);

// One buffered input record. The application value is 32 bits wide, as on the
// platform the game was written for, so that a record stays 20 bytes.
struct DIDEVICEOBJECTDATA {
    // The object's offset in the device's data format: a DIK code for the keyboard, a DIMOFS value
    // for the mouse, a DIJOFS value for a pad.
    DWORD dwOfs;
    // For a key or button the 0x80 bit tells down from up; for a relative axis this is a signed
    // movement stored in an unsigned field, so it needs a cast to LONG.
    DWORD dwData;
    DWORD dwTimeStamp;
    // Orders records across devices, which timestamps cannot do when two are equal. The number can
    // wrap, so compare by signed difference rather than with a plain less-than.
    DWORD dwSequence;
    DWORD uAppData;
};
static_assert(sizeof(DIDEVICEOBJECTDATA) == 20);

struct DIMOUSESTATE {
    LONG lX;
    LONG lY;
    LONG lZ;
    // A pressed button has the 0x80 bit set; test that bit instead of comparing with 1.
    BYTE rgbButtons[4];
};
static_assert(sizeof(DIMOUSESTATE) == 16);

// The same layout as DIMOUSESTATE with four more buttons at the end. The size passed to
// GetDeviceState has to fit the format that was set: 16 bytes for c_dfDIMouse, 20 for
// c_dfDIMouse2.
struct DIMOUSESTATE2 {
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[8];
};
static_assert(sizeof(DIMOUSESTATE2) == 20);

// Field order is fixed by the DIJOFS offsets: six axes fill bytes 0 to 23, sliders 24 to 31, POVs
// 32 to 47 and buttons 48 to 79.
struct DIJOYSTATE {
    LONG lX;
    LONG lY;
    LONG lZ;
    LONG lRx;
    LONG lRy;
    LONG lRz;
    LONG rglSlider[2];
    // Direction in hundredths of a degree clockwise from north, so 9000 is right. A centred hat
    // reads 0xFFFFFFFF, so check for that before treating the value as an angle.
    DWORD rgdwPOV[4];
    BYTE rgbButtons[32];
};
static_assert(sizeof(DIJOYSTATE) == 80);

// Its first 80 bytes match DIJOYSTATE, so the same DIJOFS offsets work for both. The 128 buttons
// end at byte 176, and velocity, acceleration and force blocks of 32 bytes each bring the total to
// 272.
struct DIJOYSTATE2 {
    LONG lX;
    LONG lY;
    LONG lZ;
    LONG lRx;
    LONG lRy;
    LONG lRz;
    LONG rglSlider[2];
    DWORD rgdwPOV[4];
    BYTE rgbButtons[128];
    LONG lVX;
    LONG lVY;
    LONG lVZ;
    LONG lVRx;
    LONG lVRy;
    LONG lVRz;
    LONG rglVSlider[2];
    LONG lAX;
    LONG lAY;
    LONG lAZ;
    LONG lARx;
    LONG lARy;
    LONG lARz;
    LONG rglASlider[2];
    LONG lFX;
    LONG lFY;
    LONG lFZ;
    LONG lFRx;
    LONG lFRy;
    LONG lFRz;
    LONG rglFSlider[2];
};
static_assert(sizeof(DIJOYSTATE2) == 272);

// The caller sets dwSize before GetDeviceInfo. guidInstance identifies one particular device and
// is what CreateDevice takes; guidProduct is shared by devices of the same model.
struct DIDEVICEINSTANCEA {
    DWORD dwSize;
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType;
    CHAR tszInstanceName[MAX_PATH];
    CHAR tszProductName[MAX_PATH];
    GUID guidFFDriver;
    WORD wUsagePage;
    WORD wUsage;
};
static_assert(sizeof(DIDEVICEINSTANCEA) == 580);

struct DIDEVICEOBJECTINSTANCEA {
    DWORD dwSize;
    GUID guidType;
    DWORD dwOfs;
    // Object type in the low byte and instance number above it; split it with DIDFT_GETTYPE and
    // DIDFT_GETINSTANCE.
    DWORD dwType;
    DWORD dwFlags;
    CHAR tszName[MAX_PATH];
    DWORD dwFFMaxForce;
    DWORD dwFFForceResolution;
    WORD wCollectionNumber;
    WORD wDesignatorIndex;
    WORD wUsagePage;
    WORD wUsage;
    DWORD dwDimension;
    WORD wExponent;
    WORD wReserved;
};
static_assert(sizeof(DIDEVICEOBJECTINSTANCEA) == 316);

// A data format. The standard formats below are the only ones the devices
// accept; they are told apart by identity.
struct DIOBJECTDATAFORMAT {
    const GUID* pguid;
    DWORD dwOfs;
    DWORD dwType;
    DWORD dwFlags;
};
struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwObjSize;
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
    // Points to dwNumObjs entries that the format does not own. Pointers here and in
    // DIOBJECTDATAFORMAT make both sizes depend on the platform, so neither has a size assert.
    const DIOBJECTDATAFORMAT* rgodf;
};
// Pass the address of these objects themselves. A copy with equal contents has another identity
// and would not be recognised.
extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse;
extern const DIDATAFORMAT c_dfDIMouse2;
extern const DIDATAFORMAT c_dfDIJoystick;
extern const DIDATAFORMAT c_dfDIJoystick2;

using LPDIENUMDEVICESCALLBACKA = BOOL (*)(const DIDEVICEINSTANCEA* instance, LPVOID ref);
using LPDIENUMDEVICEOBJECTSCALLBACKA = BOOL (*)(const DIDEVICEOBJECTINSTANCEA* object, LPVOID ref);

// The usual order is SetDataFormat, SetCooperativeLevel, SetProperty, Acquire, then reads. The
// format and the buffer size cannot be changed while the device is acquired, so call Unacquire
// first.
class IDirectInputDevice8A : public IUnknown {
  public:
    virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
    virtual HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, LPVOID ref, DWORD flags) = 0;
    virtual HRESULT GetProperty(DIPROPID property, DIPROPHEADER* header) = 0;
    virtual HRESULT SetProperty(DIPROPID property, const DIPROPHEADER* header) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    // The keyboard's state holds, for one read, each key that went down
    // since the last read and the keys held as it went down.
    virtual HRESULT GetDeviceState(DWORD size, LPVOID data) = 0;
    // On entry *inOut is the capacity of data in records, on return the number delivered.
    // objectDataSize is sizeof(DIDEVICEOBJECTDATA), which is 20. A buffer size must have been set
    // through DIPROP_BUFFERSIZE first, as its default of zero means unbuffered. DI_BUFFEROVERFLOW
    // is a success code, yet it means records were lost.
    virtual HRESULT GetDeviceData(DWORD objectDataSize, DIDEVICEOBJECTDATA* data, DWORD* inOut,
                                  DWORD flags) = 0;
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) = 0;
    // Polled devices need this before each read to bring their state up to date; on others it does
    // no harm and may return DI_NOEFFECT.
    virtual HRESULT Poll() = 0;

  protected:
    // Protected, so delete through an interface pointer does not compile; a holder gives up its
    // reference with Release.
    ~IDirectInputDevice8A() override = default;
};
using LPDIRECTINPUTDEVICE8A = IDirectInputDevice8A*;

class IDirectInput8A : public IUnknown {
  public:
    // The new device is returned through the second argument. outer is for COM aggregation and is
    // normally null.
    virtual HRESULT CreateDevice(REFGUID instance, IDirectInputDevice8A** device, void* outer) = 0;
    virtual HRESULT EnumDevices(DWORD devClass, LPDIENUMDEVICESCALLBACKA callback, LPVOID ref,
                                DWORD flags) = 0;
    // DI_OK when attached, DI_NOTATTACHED when known but absent, else DIERR_DEVICENOTREG.
    virtual HRESULT GetDeviceStatus(REFGUID instance) = 0;

  protected:
    ~IDirectInput8A() override = default;
};
using LPDIRECTINPUT8A = IDirectInput8A*;

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* out, void* outer);

// Keyboard device codes (the keyboard's set-1 scan codes, 0x80 set for the
// extended ones).
constexpr BYTE DIK_ESCAPE = 0x01;
constexpr BYTE DIK_1 = 0x02;
constexpr BYTE DIK_2 = 0x03;
constexpr BYTE DIK_3 = 0x04;
constexpr BYTE DIK_4 = 0x05;
constexpr BYTE DIK_5 = 0x06;
constexpr BYTE DIK_6 = 0x07;
constexpr BYTE DIK_7 = 0x08;
constexpr BYTE DIK_8 = 0x09;
constexpr BYTE DIK_9 = 0x0A;
// Zero follows nine, as on the keyboard's top row, so a digit's code cannot be computed as DIK_0 +
// d. Digits 1 to 9 do follow d + 1.
constexpr BYTE DIK_0 = 0x0B;
constexpr BYTE DIK_MINUS = 0x0C;
constexpr BYTE DIK_EQUALS = 0x0D;
constexpr BYTE DIK_BACK = 0x0E;
constexpr BYTE DIK_TAB = 0x0F;
// Letters run along the keyboard rows, not the alphabet; arithmetic such as DIK_A + 1 gives DIK_S,
// not DIK_B.
constexpr BYTE DIK_Q = 0x10;
constexpr BYTE DIK_W = 0x11;
constexpr BYTE DIK_E = 0x12;
constexpr BYTE DIK_R = 0x13;
constexpr BYTE DIK_T = 0x14;
constexpr BYTE DIK_Y = 0x15;
constexpr BYTE DIK_U = 0x16;
constexpr BYTE DIK_I = 0x17;
constexpr BYTE DIK_O = 0x18;
constexpr BYTE DIK_P = 0x19;
constexpr BYTE DIK_LBRACKET = 0x1A;
constexpr BYTE DIK_RBRACKET = 0x1B;
constexpr BYTE DIK_RETURN = 0x1C;
constexpr BYTE DIK_LCONTROL = 0x1D;
constexpr BYTE DIK_A = 0x1E;
constexpr BYTE DIK_S = 0x1F;
constexpr BYTE DIK_D = 0x20;
constexpr BYTE DIK_F = 0x21;
constexpr BYTE DIK_G = 0x22;
constexpr BYTE DIK_H = 0x23;
constexpr BYTE DIK_J = 0x24;
constexpr BYTE DIK_K = 0x25;
constexpr BYTE DIK_L = 0x26;
constexpr BYTE DIK_SEMICOLON = 0x27;
constexpr BYTE DIK_APOSTROPHE = 0x28;
constexpr BYTE DIK_GRAVE = 0x29;
constexpr BYTE DIK_LSHIFT = 0x2A;
constexpr BYTE DIK_BACKSLASH = 0x2B;
constexpr BYTE DIK_Z = 0x2C;
constexpr BYTE DIK_X = 0x2D;
constexpr BYTE DIK_C = 0x2E;
constexpr BYTE DIK_V = 0x2F;
constexpr BYTE DIK_B = 0x30;
constexpr BYTE DIK_N = 0x31;
constexpr BYTE DIK_M = 0x32;
constexpr BYTE DIK_COMMA = 0x33;
constexpr BYTE DIK_PERIOD = 0x34;
constexpr BYTE DIK_SLASH = 0x35;
constexpr BYTE DIK_RSHIFT = 0x36;
constexpr BYTE DIK_MULTIPLY = 0x37;
constexpr BYTE DIK_LMENU = 0x38;
constexpr BYTE DIK_SPACE = 0x39;
constexpr BYTE DIK_CAPITAL = 0x3A;
constexpr BYTE DIK_F1 = 0x3B;
constexpr BYTE DIK_F2 = 0x3C;
constexpr BYTE DIK_F3 = 0x3D;
constexpr BYTE DIK_F4 = 0x3E;
constexpr BYTE DIK_F5 = 0x3F;
constexpr BYTE DIK_F6 = 0x40;
constexpr BYTE DIK_F7 = 0x41;
constexpr BYTE DIK_F8 = 0x42;
constexpr BYTE DIK_F9 = 0x43;
constexpr BYTE DIK_F10 = 0x44;
constexpr BYTE DIK_NUMLOCK = 0x45;
constexpr BYTE DIK_SCROLL = 0x46;
constexpr BYTE DIK_NUMPAD7 = 0x47;
constexpr BYTE DIK_NUMPAD8 = 0x48;
constexpr BYTE DIK_NUMPAD9 = 0x49;
constexpr BYTE DIK_SUBTRACT = 0x4A;
constexpr BYTE DIK_NUMPAD4 = 0x4B;
constexpr BYTE DIK_NUMPAD5 = 0x4C;
constexpr BYTE DIK_NUMPAD6 = 0x4D;
constexpr BYTE DIK_ADD = 0x4E;
constexpr BYTE DIK_NUMPAD1 = 0x4F;
constexpr BYTE DIK_NUMPAD2 = 0x50;
constexpr BYTE DIK_NUMPAD3 = 0x51;
constexpr BYTE DIK_NUMPAD0 = 0x52;
constexpr BYTE DIK_DECIMAL = 0x53;
constexpr BYTE DIK_OEM_102 = 0x56;
// The function keys are not contiguous: F10 is 0x44 but F11 is 0x57 and F13 is 0x64, so a loop
// over them needs a table.
constexpr BYTE DIK_F11 = 0x57;
constexpr BYTE DIK_F12 = 0x58;
constexpr BYTE DIK_F13 = 0x64;
constexpr BYTE DIK_F14 = 0x65;
constexpr BYTE DIK_F15 = 0x66;
constexpr BYTE DIK_KANA = 0x70;
constexpr BYTE DIK_ABNT_C1 = 0x73;
constexpr BYTE DIK_CONVERT = 0x79;
constexpr BYTE DIK_NOCONVERT = 0x7B;
constexpr BYTE DIK_YEN = 0x7D;
constexpr BYTE DIK_ABNT_C2 = 0x7E;
constexpr BYTE DIK_NUMPADEQUALS = 0x8D;
constexpr BYTE DIK_PREVTRACK = 0x90;
constexpr BYTE DIK_AT = 0x91;
constexpr BYTE DIK_COLON = 0x92;
constexpr BYTE DIK_UNDERLINE = 0x93;
constexpr BYTE DIK_KANJI = 0x94;
constexpr BYTE DIK_STOP = 0x95;
constexpr BYTE DIK_AX = 0x96;
constexpr BYTE DIK_UNLABELED = 0x97;
constexpr BYTE DIK_NEXTTRACK = 0x99;
constexpr BYTE DIK_NUMPADENTER = 0x9C;
// DIK_LCONTROL with the extended bit: 0x1D | 0x80 = 0x9D. The arrow and navigation keys relate to
// the number pad in the same way, as with DIK_HOME 0xC7 and DIK_NUMPAD7 0x47.
constexpr BYTE DIK_RCONTROL = 0x9D;
constexpr BYTE DIK_MUTE = 0xA0;
constexpr BYTE DIK_CALCULATOR = 0xA1;
constexpr BYTE DIK_PLAYPAUSE = 0xA2;
constexpr BYTE DIK_MEDIASTOP = 0xA4;
constexpr BYTE DIK_VOLUMEDOWN = 0xAE;
constexpr BYTE DIK_VOLUMEUP = 0xB0;
constexpr BYTE DIK_WEBHOME = 0xB2;
constexpr BYTE DIK_NUMPADCOMMA = 0xB3;
constexpr BYTE DIK_DIVIDE = 0xB5;
constexpr BYTE DIK_SYSRQ = 0xB7;
constexpr BYTE DIK_RMENU = 0xB8;
constexpr BYTE DIK_PAUSE = 0xC5;
constexpr BYTE DIK_HOME = 0xC7;
constexpr BYTE DIK_UP = 0xC8;
constexpr BYTE DIK_PRIOR = 0xC9;
constexpr BYTE DIK_LEFT = 0xCB;
constexpr BYTE DIK_RIGHT = 0xCD;
constexpr BYTE DIK_END = 0xCF;
constexpr BYTE DIK_DOWN = 0xD0;
constexpr BYTE DIK_NEXT = 0xD1;
constexpr BYTE DIK_INSERT = 0xD2;
constexpr BYTE DIK_DELETE = 0xD3;
constexpr BYTE DIK_LWIN = 0xDB;
constexpr BYTE DIK_RWIN = 0xDC;
constexpr BYTE DIK_APPS = 0xDD;
constexpr BYTE DIK_POWER = 0xDE;
constexpr BYTE DIK_SLEEP = 0xDF;
constexpr BYTE DIK_WAKE = 0xE3;
constexpr BYTE DIK_WEBSEARCH = 0xE5;
constexpr BYTE DIK_WEBFAVORITES = 0xE6;
constexpr BYTE DIK_WEBREFRESH = 0xE7;
constexpr BYTE DIK_WEBSTOP = 0xE8;
constexpr BYTE DIK_WEBFORWARD = 0xE9;
constexpr BYTE DIK_WEBBACK = 0xEA;
constexpr BYTE DIK_MYCOMPUTER = 0xEB;
constexpr BYTE DIK_MAIL = 0xEC;
constexpr BYTE DIK_MEDIASELECT = 0xED;
// Second names for codes defined above. They are equal values, so a switch may use just one name
// of each pair.
constexpr BYTE DIK_BACKSPACE = DIK_BACK;
constexpr BYTE DIK_NUMPADSTAR = DIK_MULTIPLY;
constexpr BYTE DIK_LALT = DIK_LMENU;
constexpr BYTE DIK_CAPSLOCK = DIK_CAPITAL;
constexpr BYTE DIK_NUMPADMINUS = DIK_SUBTRACT;
constexpr BYTE DIK_NUMPADPLUS = DIK_ADD;
constexpr BYTE DIK_NUMPADPERIOD = DIK_DECIMAL;
constexpr BYTE DIK_NUMPADSLASH = DIK_DIVIDE;
constexpr BYTE DIK_RALT = DIK_RMENU;
constexpr BYTE DIK_UPARROW = DIK_UP;
constexpr BYTE DIK_PGUP = DIK_PRIOR;
constexpr BYTE DIK_LEFTARROW = DIK_LEFT;
constexpr BYTE DIK_RIGHTARROW = DIK_RIGHT;
constexpr BYTE DIK_DOWNARROW = DIK_DOWN;
constexpr BYTE DIK_PGDN = DIK_NEXT;
constexpr BYTE DIK_CIRCUMFLEX = DIK_PREVTRACK;
