/*
 * Injects mouse and key events through SendInput and polls key state with GetAsyncKeyState. The
 * Input_ functions go through Send or Click, which both build their events in FillInput. Injection
 * and the mapped key queries share MapButton, so a primary button means the same in both
 * directions.
 */
#include "engine/app/SyntheticInput.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/input.h"

namespace {

// One armed flag per virtual key: set while the key is seen up.
unsigned char KeyArmed[256];

// Injected events and GetAsyncKeyState both work on physical buttons, so with swapped buttons the
// primary one is the physical right. Other codes pass through unchanged.
int MapButton(int button) {
    if (GetSystemMetrics(SM_SWAPBUTTON)) {
        if (button == VK_LBUTTON) return VK_RBUTTON;
        if (button == VK_RBUTTON) return VK_LBUTTON;
    }
    return button;
}

void FillInput(INPUT* input, int button, bool down, const POINT* at) {
    std::memset(input, 0, sizeof *input);
    DWORD flag = 0;
    switch (MapButton(button)) {
    case VK_LBUTTON:
        flag = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
        break;
    case VK_RBUTTON:
        flag = down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
        break;
    case VK_MBUTTON:
        flag = down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
        break;
    }
    // No mouse flag was chosen, so the code is sent as a keyboard key; a point has no effect on
    // it.
    if (!flag) {
        input->type = INPUT_KEYBOARD;
        input->ki.wVk = static_cast<WORD>(button);
        input->ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
        return;
    }
    input->type = INPUT_MOUSE;
    input->mi.dwFlags = flag;
    POINT p{};
    if (at)
        p = *at;
    else
        GetCursorPos(&p);
    input->mi.dx = p.x;
    input->mi.dy = p.y;
    // Without a movement flag the system ignores the position fields, so a
    // caller's point is given as an absolute move (0..65535 spans the screen)
    // to make the press land there.
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    if (at && w > 0 && h > 0) {
        const long long x = std::clamp<long long>(p.x, 0, w - 1), y = std::clamp<long long>(p.y, 0, h - 1);
        // Rounds up so that the system's scaling back lands on the same pixel. At width 1920, x =
        // 1 gives 35, which maps back to 1.02; 34 would map back to 0.99, pixel 0.
        input->mi.dx = static_cast<LONG>((x * 65536 + w - 1) / w);
        input->mi.dy = static_cast<LONG>((y * 65536 + h - 1) / h);
        input->mi.dwFlags |= MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    }
}

bool Send(int button, bool down, const POINT* at) {
    INPUT input;
    FillInput(&input, button, down, at);
    return SendInput(1, &input, sizeof(INPUT)) == 1;
}

bool Click(int button, const POINT* at) {
    INPUT inputs[2];
    // Both events go in one SendInput call, so no other input can come between press and release.
    FillInput(&inputs[0], button, true, at);
    FillInput(&inputs[1], button, false, at);
    return SendInput(2, inputs, sizeof(INPUT)) == 2;
}

} // namespace

bool Input_ButtonDown(int button) {
    return Send(button, true, nullptr);
}
bool Input_ButtonUp(int button) {
    return Send(button, false, nullptr);
}
bool Input_Click(int button) {
    return Click(button, nullptr);
}
bool Input_ButtonDownAt(int button, POINT point) {
    return Send(button, true, &point);
}
bool Input_ButtonUpAt(int button, POINT point) {
    return Send(button, false, &point);
}
bool Input_ClickAt(int button, POINT point) {
    return Click(button, &point);
}

bool Key_IsDown(int virtualKey) {
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

bool Key_IsDownMapped(int virtualKey) {
    return Key_IsDown(MapButton(virtualKey));
}

// A press is reported once, then the key must be seen up by a later call to arm again. The flag is
// shared per key, so the first caller to poll takes the press.
bool Key_Triggered(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return false;
    if (!Key_IsDown(virtualKey)) {
        KeyArmed[virtualKey] = 1;
        return false;
    }
    if (KeyArmed[virtualKey]) {
        KeyArmed[virtualKey] = 0;
        return true;
    }
    return false;
}

int Key_MouseKeyFlags() {
    int flags = 0;
    if (Key_IsDownMapped(VK_LBUTTON)) flags |= 1;
    if (Key_IsDownMapped(VK_RBUTTON)) flags |= 2;
    if (Key_IsDown(VK_SHIFT)) flags |= 4;
    if (Key_IsDown(VK_CONTROL)) flags |= 8;
    if (Key_IsDown(VK_MBUTTON)) flags |= 16;
    return flags;
}
