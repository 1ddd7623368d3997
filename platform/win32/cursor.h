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
