// Synthetic input, key and button state, the cursor position and the system
// metrics the game asks for. Synthetic input goes into this layer's own queue
// as messages to the focused window; nothing reaches the desktop.
#pragma once

#include "platform/win32/keys.h"
#include "platform/win32/types.h"

constexpr DWORD INPUT_MOUSE = 0;
constexpr DWORD INPUT_KEYBOARD = 1;
constexpr DWORD INPUT_HARDWARE = 2;

constexpr DWORD MOUSEEVENTF_MOVE = 0x0001;
constexpr DWORD MOUSEEVENTF_LEFTDOWN = 0x0002;
constexpr DWORD MOUSEEVENTF_LEFTUP = 0x0004;
constexpr DWORD MOUSEEVENTF_RIGHTDOWN = 0x0008;
constexpr DWORD MOUSEEVENTF_RIGHTUP = 0x0010;
constexpr DWORD MOUSEEVENTF_MIDDLEDOWN = 0x0020;
constexpr DWORD MOUSEEVENTF_MIDDLEUP = 0x0040;
constexpr DWORD MOUSEEVENTF_XDOWN = 0x0080;
constexpr DWORD MOUSEEVENTF_XUP = 0x0100;
constexpr DWORD MOUSEEVENTF_WHEEL = 0x0800;
constexpr DWORD MOUSEEVENTF_ABSOLUTE = 0x8000;

constexpr DWORD KEYEVENTF_EXTENDEDKEY = 0x0001;
constexpr DWORD KEYEVENTF_KEYUP = 0x0002;
constexpr DWORD KEYEVENTF_UNICODE = 0x0004;
constexpr DWORD KEYEVENTF_SCANCODE = 0x0008;

struct MOUSEINPUT {
    LONG dx;
    LONG dy;
    DWORD mouseData;
    DWORD dwFlags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
};
struct KEYBDINPUT {
    WORD wVk;
    WORD wScan;
    DWORD dwFlags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
};
struct HARDWAREINPUT {
    DWORD uMsg;
    WORD wParamL;
    WORD wParamH;
};
struct INPUT {
    DWORD type;
    union {
        MOUSEINPUT mi;
        KEYBDINPUT ki;
        HARDWAREINPUT hi;
    };
};

// Number of records taken; 0 for a bad call.
UINT SendInput(UINT count, INPUT* inputs, int size);
// Bit 15: down now; bit 0: pressed since the previous query. Mouse buttons
// are the physical ones, before any button swap.
SHORT GetAsyncKeyState(int virtualKey);
// The key's state as of the input messages taken from the queue so far, as
// the program has seen them (high bit: down; low bit: toggled), unlike
// GetAsyncKeyState, which is the keyboard's state now.
SHORT GetKeyState(int virtualKey);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CYMENU = 15;
constexpr int SM_SWAPBUTTON = 23;
int GetSystemMetrics(int index);

// Screen coordinates: a window's origin plus its client point.
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);

// Linux has no system-wide button swap; tests turn one on.
void Plat_SetSwapButtons(bool swap);
// Tests see every SendInput call's records before they are taken; null ends it.
using Plat_SendInputRecorder = void (*)(UINT count, const INPUT* inputs, void* user);
void Plat_SetSendInputRecorder(Plat_SendInputRecorder recorder, void* user);
