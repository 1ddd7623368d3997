// The calling thread's last error code, with Windows numbers. The platform's
// own failures (errno values) are mapped once, here.
#pragma once

#include "platform/win32/types.h"

// Codes the file services report besides those of types.h.
constexpr LONG ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr LONG ERROR_NOT_SAME_DEVICE = 17;
constexpr LONG ERROR_WRITE_PROTECT = 19;
constexpr LONG ERROR_GEN_FAILURE = 31;
constexpr LONG ERROR_SHARING_VIOLATION = 32;
constexpr LONG ERROR_NEGATIVE_SEEK = 131;
constexpr LONG ERROR_DIR_NOT_EMPTY = 145;
constexpr LONG ERROR_BUSY = 170;
constexpr LONG ERROR_FILENAME_EXCED_RANGE = 206;
constexpr LONG ERROR_DIRECTORY = 267;
constexpr LONG ERROR_IO_DEVICE = 1117;

DWORD GetLastError();
void SetLastError(DWORD code);

// Windows code for an errno value.
DWORD Plat_ErrorFromErrno(int err);
