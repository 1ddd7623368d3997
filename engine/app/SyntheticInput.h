// Synthetic mouse and keyboard input, and key-state helpers.
#pragma once

#include "platform/win32/types.h"

// button is a virtual-key code: VK_LBUTTON and VK_RBUTTON name the primary
// and secondary mouse buttons (exchanged when the buttons are swapped),
// VK_MBUTTON the middle one; any other code is a key. True when the system
// took the events.
bool Input_ButtonDown(int button);
bool Input_ButtonUp(int button);
bool Input_Click(int button);
// The same at a screen point; mouse buttons are pressed there.
bool Input_ButtonDownAt(int button, POINT point);
bool Input_ButtonUpAt(int button, POINT point);
bool Input_ClickAt(int button, POINT point);

bool Key_IsDown(int virtualKey);
// As Key_IsDown, with VK_LBUTTON and VK_RBUTTON as the user sees them.
bool Key_IsDownMapped(int virtualKey);
// True once per press; a key already down at the first call does not count.
bool Key_Triggered(int virtualKey);
// 1 primary button, 2 secondary button, 4 Shift, 8 Ctrl, 16 middle button.
int Key_MouseKeyFlags();
