// The system pointer over the program's windows. Only the arrow exists; a
// null cursor hides the pointer, as SetCursor(NULL) removes it on Windows.
#pragma once

#include "platform/win32/types.h"
#include "platform/win32/window.h"

inline const LPCSTR IDC_ARROW = reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(32512));

// The arrow for IDC_ARROW (any instance); null for anything else.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
// Returns the previous cursor. The program starts with the arrow.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// The device's hardware cursor: a 32-bit A8R8G8B8 image (rows top-down) with
// its hot spot. While shown it is the pointer over every window, in place of
// the system cursor; hidden, the system cursor (arrow or none) is back. An
// empty image with shown set keeps the previous image.
void Plat_SetDeviceCursor(const unsigned char* argb, int width, int height, int hotX, int hotY, bool shown);
// True while the pointer shows the device cursor's image.
bool Plat_DeviceCursorShown();
