// The input hardware behind the DirectInput devices, and the scripted stand-in
// that tests drive without SDL. The program uses the SDL backend; a test calls
// Plat_DInputUseScripted first and then feeds keys, mouse and pads here.
#pragma once

#include "platform/dinput/dinput.h"

// Installs the backend (existing DirectInput objects keep working on the new
// hardware). The scripted hardware starts empty: nothing pressed, no pads,
// every window in the foreground, no failures planned.
void Plat_DInputUseSdl();
void Plat_DInputUseScripted();

// Whether the game's windows have the input focus (foreground-only devices
// are lost without it).
void Plat_DInputScriptForeground(bool foreground);
// A keyboard key by its device code.
void Plat_DInputScriptKey(int dik, bool down);
// Mouse motion in device units; the wheel in its units (120 per notch).
void Plat_DInputScriptMouseMove(LONG dx, LONG dy);
void Plat_DInputScriptMouseWheel(LONG dz);
// Physical mouse button 0..7 (0 left, 1 right, 2 middle, 3 and 4 the side buttons).
void Plat_DInputScriptMouseButton(int button, bool down);

struct Plat_DInputPadDesc {
    GUID instance;
    GUID product;
    const char* instanceName;
    const char* productName;
    DWORD devType;  // DI8DEVTYPE_* with its sub-type byte
    int joystickId; // negative: the pad has no joystick id
    DWORD axes;     // 0..8: X, Y, Z, Rx, Ry, Rz, slider 0, slider 1
    DWORD buttons;  // 0..128
    DWORD povs;     // 0..4
};
// Attaches a pad; returns its number for the calls below.
int Plat_DInputScriptAddPad(const Plat_DInputPadDesc& desc);
void Plat_DInputScriptPlugPad(int pad, bool attached);
// A raw axis position, -32768..32767 (axis 0..7 as in the description).
void Plat_DInputScriptPadAxis(int pad, int axis, LONG raw);
void Plat_DInputScriptPadButton(int pad, int button, bool down);
// A POV hat in hundredths of a degree clockwise from up; 0xFFFFFFFF centred.
void Plat_DInputScriptPadPov(int pad, int pov, DWORD value);

// Planned failures: the next `times` calls of that kind on devices of that
// type (DI8DEVTYPE_KEYBOARD, _MOUSE, _GAMEPAD...; 0 any device) answer `hr`.
enum class Plat_DInputCall {
    DirectInput8Create,
    CreateDevice,
    Acquire,
    Unacquire,
    Poll,
    GetDeviceState,
    GetDeviceData,
    SetProperty,
    GetProperty,
    GetCapabilities,
    EnumObjects,
    SetDataFormat,
    SetCooperativeLevel,
};
void Plat_DInputScriptFail(Plat_DInputCall call, DWORD deviceType, HRESULT hr, int times);

// The device code of a keyboard key given by its USB usage (the SDL scan code
// numbering); 0 for keys the keyboard device does not report.
BYTE Plat_DInputDikFromUsage(int usage);
// The instance GUID of a pad from its SDL joystick GUID and its place among
// attached pads of the same GUID, so the same pad gets the same GUID each run.
GUID Plat_DInputPadInstanceGuid(const BYTE joystickGuid[16], int ordinal);
