// Message box internals shared by its files. Platform-internal.
#pragma once

#include "platform/win32/types.h"

namespace platwin {

// True when a test answerer took the box; its answer goes to result.
bool AnswerMessageBox(const char* text, const char* caption, UINT type, int* result);

} // namespace platwin
