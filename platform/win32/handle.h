// Kernel object handles: every object that CloseHandle closes derives from
// Plat_HandleObject, so one CloseHandle serves files and any later kinds.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

struct Plat_HandleObject {
    virtual ~Plat_HandleObject() = default;
};

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// Deletes the object behind the handle; FALSE with ERROR_INVALID_HANDLE for
// null or INVALID_HANDLE_VALUE.
BOOL CloseHandle(HANDLE object);
