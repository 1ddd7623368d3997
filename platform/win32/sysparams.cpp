/*
 * Answers the keyboard repeat queries from two process-wide values, which start at the defaults
 * and change only through Plat_SetKeyboardRepeat.
 */
#include "platform/win32/sysparams.h"

namespace {

// The platform's defaults: half a second, then about 30 repeats per second.
constexpr int kDefaultDelay = 1;
constexpr int kDefaultSpeed = 31;
int g_delay = kDefaultDelay;
int g_speed = kDefaultSpeed;

} // namespace

BOOL SystemParametersInfoA(UINT action, UINT, LPVOID param, UINT) {
    // Tested before the action, so a null param fails for any query.
    if (!param) return FALSE;
    switch (action) {
    case SPI_GETKEYBOARDDELAY:
        *static_cast<DWORD*>(param) = static_cast<DWORD>(g_delay);
        return TRUE;
    case SPI_GETKEYBOARDSPEED:
        *static_cast<DWORD*>(param) = static_cast<DWORD>(g_speed);
        return TRUE;
    default:
        return FALSE;
    }
}

void Plat_SetKeyboardRepeat(int delay, int speed) {
    // Values above the range are clamped: 5 is stored as 3.
    g_delay = delay < 0 ? kDefaultDelay : (delay > 3 ? 3 : delay);
    g_speed = speed < 0 ? kDefaultSpeed : (speed > 31 ? 31 : speed);
}
