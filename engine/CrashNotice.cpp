#include "engine/CrashNotice.h"

// Until the dialog exists the start simply goes on.
int App_ShowCrashNotice(HWND) {
    return 1;
}
