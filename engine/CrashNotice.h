// The notice shown at start when the previous run did not end cleanly.
#pragma once

#include "platform/win32/types.h"

// Dialog 144 modally over owner (null: none); 1 goes on with the start,
// 2 ("back to Windows") ends the program.
int App_ShowCrashNotice(HWND owner);
