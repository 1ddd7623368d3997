// The one wrapper over DirectInput 8: the keyboard, the mouse and one pad,
// polled once before every frame, with the state of the current and of the
// previous poll. Every operation works on the one instance (DIApp) and is
// harmless without it: queries read nothing pressed, calls answer E_FAIL.
#pragma once

#include "platform/dinput/dinput.h"
#include "platform/win32/types.h"

// Device bits: they select devices in every operation (7 = all).
constexpr DWORD DI_KEYBOARD = 1;
constexpr DWORD DI_MOUSE = 2;
constexpr DWORD DI_PAD = 4;
constexpr DWORD DI_ALL = 7;

class DIApplication {
  public:
    // Set-up, in the order the start-up calls them after DI_Create.
    static HRESULT Initialize(HINSTANCE instance);
    static HRESULT SetMouseDevice(HWND window, DWORD cooperativeFlags);
    static HRESULT SetKeyboardDevice(HWND window, DWORD cooperativeFlags);
    // The pad of that instance GUID, or with null the attached pad of the
    // smallest joystick id. No pad attached is a success without a pad.
    static HRESULT SetPadDevice(HWND window, const GUID* instanceGuid, DWORD cooperativeFlags);

    static HRESULT SetAcquire(DWORD deviceBits, int acquire);
    static HRESULT Poll(DWORD deviceBits);

    // Bit 7 of the kept byte (0x80 or 0); triggered = down now, not in the previous poll.
    static int IsKeyDown(int code);
    static int IsKeyTriggered(int code);
    static int IsMouseButtonDown(int button); // 0 is always the primary button
    static int IsMouseButtonTriggered(int button);
    static int IsPadButtonDown(int button);
    static int IsPadButtonTriggered(int button);
    static void CopyMouseState(DIMOUSESTATE2* out);
    static void CopyPadState(DIJOYSTATE2* out);
    static const DIJOYSTATE2* GetPadState();
    static LONG GetPadRange();
    static void GetPadRangeBounds(LONG* min, LONG* max);
    static DWORD GetWheelGranularity();
    static double GetRepeatDelay();
    static double GetRepeatInterval();

    static HRESULT SetPadRange(LONG min, LONG max);

    // Buffered input (event queues per device).
    static HRESULT SetBufferSize(DWORD deviceBits, DWORD size);
    static HRESULT GetBufferSize(DWORD deviceBits, DWORD* size);
    static HRESULT GetBufferedCount(DWORD deviceBits, DWORD* count);
    static HRESULT GetBufferedData(DWORD deviceBits, DIDEVICEOBJECTDATA* record, DWORD flags);
    static HRESULT GetBufferedDatas(DWORD deviceBits, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags);
    static HRESULT ClearBuffer(DWORD deviceBits);

    ~DIApplication();

    IDirectInput8A* directInput = nullptr;
    IDirectInputDevice8A* keyboard = nullptr;
    IDirectInputDevice8A* mouse = nullptr;
    IDirectInputDevice8A* pad = nullptr;
    DWORD deviceBits = 0;
    HINSTANCE instance = nullptr;
    HWND padWindow = nullptr;
    DIDEVCAPS keyboardCaps{};
    BYTE keys[256] = {};
    BYTE previousKeys[256] = {};
    // Enter and the pad's Enter while they belong to Alt+Enter, the window's
    // full-screen switch: they read up until released.
    bool enterTakenByAlt[2] = {};
    double repeatDelay = 0.0;    // seconds
    double repeatInterval = 0.0; // seconds
    DIDEVCAPS mouseCaps{};
    int swapButtons = 0;
    DWORD wheelGranularity = 0;
    DIMOUSESTATE2 mouseState{};
    DIMOUSESTATE2 previousMouseState{};
    DIDEVCAPS padCaps{};
    LONG padMin = 0;
    LONG padMax = 0;
    DIJOYSTATE2 padState{};
    DIJOYSTATE2 previousPadState{};
};

extern DIApplication* DIApp;

// Deletes any instance, makes a zeroed one and initialises it; on failure
// there is no instance afterwards.
HRESULT DI_Create(HINSTANCE instance);
// Releases the devices and DirectInput and deletes the instance.
void DI_Destroy();
// The start-up's pad choice: the pad stored as "PadGUID" in sub-key "custom"
// when there is one, else (or when it cannot be opened for a reason other
// than another application's priority) the first pad.
HRESULT DI_OpenStoredPad(HWND window);
