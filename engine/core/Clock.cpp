#include "engine/core/Clock.h"

#include "platform/win32/clock.h"

double Clock_GetSeconds() {
    // The frequency is asked every call: a counter that goes away falls back at once.
    LARGE_INTEGER frequency;
    if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0) {
        LARGE_INTEGER count;
        QueryPerformanceCounter(&count);
        return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
    }
    return timeGetTime() * 0.001;
}
