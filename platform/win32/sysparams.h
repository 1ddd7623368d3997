// The system parameters the game asks for. Linux has no system-wide keyboard
// repeat setting a program can read, so the platform's defaults stand in.
#pragma once

#include "platform/win32/types.h"

constexpr UINT SPI_GETKEYBOARDSPEED = 0x000A; // 0 (about 2.5 per second) .. 31 (about 30 per second)
constexpr UINT SPI_GETKEYBOARDDELAY = 0x0016; // 0 (250 ms) .. 3 (1 s)

// Answers the two keyboard queries into a DWORD at param; FALSE for others.
BOOL SystemParametersInfoA(UINT action, UINT uiParam, LPVOID param, UINT winIni);

// Tests set the keyboard repeat settings; negative values restore the defaults.
void Plat_SetKeyboardRepeat(int delay, int speed);
