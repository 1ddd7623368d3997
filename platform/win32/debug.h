// The debugger output: standard error on this platform, in UTF-8 (the texts
// given are in code page 936).
#pragma once

#include "platform/win32/types.h"

void OutputDebugStringA(LPCSTR text);

// Tests capture the debugger output; null restores standard error.
using DebugOutputSink = void (*)(const char* text, void* user);
void Plat_SetDebugOutputSink(DebugOutputSink sink, void* user);

// Lines that belong in the program's log (what support reads: the sound
// device, the renderer): handed to the hook the program installs, else sent
// to the debugger output. The line has no line end.
using PlatLogHook = void (*)(const char* line);
void Plat_SetLogHook(PlatLogHook hook);
void Plat_LogLine(const char* line);
