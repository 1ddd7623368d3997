// The debugger output: standard error on this platform.
#pragma once

#include "platform/win32/types.h"

void OutputDebugStringA(LPCSTR text);

// Tests capture the debugger output; null restores standard error.
using DebugOutputSink = void (*)(const char* text, void* user);
void Plat_SetDebugOutputSink(DebugOutputSink sink, void* user);
