#include "platform/win32/cursor.h"

#include <SDL.h>

#include "platform/win32/backend.h"

struct HCURSOR__ {
    int shape;
};

namespace {

HCURSOR__ g_arrow{0};
HCURSOR g_current = &g_arrow;

// SDL's pointer is one for all of its windows; without SDL video (tests, or
// before the first window) there is nothing to show or hide.
void ApplyToDisplay() {
    if (Plat_SdlVideoStarted()) SDL_ShowCursor(g_current ? SDL_ENABLE : SDL_DISABLE);
}

} // namespace

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
    return name == IDC_ARROW ? &g_arrow : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    const HCURSOR previous = g_current;
    g_current = cursor;
    ApplyToDisplay();
    return previous;
}

HCURSOR GetCursor() {
    return g_current;
}
