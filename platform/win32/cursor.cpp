#include "platform/win32/cursor.h"

#include <SDL.h>

#include "platform/win32/backend.h"

struct HCURSOR__ {
    int shape;
};

namespace {

HCURSOR__ g_arrow{0};
HCURSOR g_current = &g_arrow;

// The device cursor, built by SDL from its image; shown over the system one.
SDL_Cursor* g_device = nullptr;
bool g_deviceShown = false;

// SDL's pointer is one for all of its windows; without SDL video (tests, or
// before the first window) there is nothing to show or hide.
void ApplyToDisplay() {
    if (!Plat_SdlVideoStarted()) return;
    if (g_deviceShown && g_device) {
        SDL_SetCursor(g_device);
        SDL_ShowCursor(SDL_ENABLE);
        return;
    }
    SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_ShowCursor(g_current ? SDL_ENABLE : SDL_DISABLE);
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

void Plat_SetDeviceCursor(const unsigned char* argb, int width, int height, int hotX, int hotY, bool shown) {
    g_deviceShown = shown;
    if (argb && width > 0 && height > 0 && Plat_SdlVideoStarted()) {
        // A8R8G8B8 in memory is B, G, R, A: SDL's ARGB8888 on this
        // little-endian machine.
        SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<unsigned char*>(argb), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (image) {
            if (SDL_Cursor* made = SDL_CreateColorCursor(image, hotX, hotY)) {
                SDL_Cursor* old = g_device;
                g_device = made;
                if (SDL_GetCursor() == old) SDL_SetCursor(made);
                if (old) SDL_FreeCursor(old);
            }
            SDL_FreeSurface(image);
        }
    }
    ApplyToDisplay();
}

bool Plat_DeviceCursorShown() {
    return Plat_SdlVideoStarted() && g_deviceShown && g_device && SDL_GetCursor() == g_device;
}
