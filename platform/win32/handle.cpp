/*
 * Closes a handle by deleting its object through the base class's virtual destructor.
 */
#include "platform/win32/handle.h"

#include "platform/win32/error.h"

BOOL CloseHandle(HANDLE object) {
    if (!object || object == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete static_cast<Plat_HandleObject*>(object);
    return TRUE;
}
