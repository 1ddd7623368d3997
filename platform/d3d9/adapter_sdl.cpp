// The real adapter: the primary display's modes through SDL.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/d3d9/adapter.h"
#include "platform/win32/debug.h"

namespace {

// Display modes come in the two depths the game offers; SDL's pixel format of
// a mode says which of them the display runs natively.
D3DFORMAT FormatOf(Uint32 pixelFormat) {
    return SDL_BITSPERPIXEL(pixelFormat) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
}

// Starts SDL's video part only when nobody has yet, so it can be called for every query. A failure
// leaves one line on the debugger output.
bool StartVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // SDL would otherwise post a quit event when its last window closes.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        char line[512];
        std::snprintf(line, sizeof line, "Direct3D adapter: SDL_InitSubSystem: %s\n", SDL_GetError());
        OutputDebugStringA(line);
        return false;
    }
    return true;
}

} // namespace

// Starts from the null adapter's complete answer and writes over what SDL knows, so each early
// return still hands out a full set. The caps stay the null adapter's in every case.
Plat_D3DAdapterInfo Plat_SdlAdapterInfo() {
    Plat_D3DAdapterInfo info = Plat_NullAdapterInfo();
    if (!StartVideo()) return info;
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return info;

    const char* driver = SDL_GetCurrentVideoDriver();
    std::snprintf(info.identifier.Driver, sizeof info.identifier.Driver, "%s", driver ? driver : "sdl");
    const char* name = SDL_GetDisplayName(0);
    std::snprintf(info.identifier.Description, sizeof info.identifier.Description, "%s",
                  name ? name : "Display Adapter");
    // SDL gives a refresh rate of 0 when it does not know one; 60 stands in, here and in the mode
    // list.
    info.desktop = {static_cast<UINT>(desktop.w), static_cast<UINT>(desktop.h),
                    static_cast<UINT>(desktop.refresh_rate > 0 ? desktop.refresh_rate : 60),
                    FormatOf(desktop.format)};

    // Each SDL mode is offered in both depths: the GL backend renders either.
    std::vector<D3DDISPLAYMODE> modes;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
        const UINT rate = static_cast<UINT>(m.refresh_rate > 0 ? m.refresh_rate : 60);
        for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
            const D3DDISPLAYMODE mode{static_cast<UINT>(m.w), static_cast<UINT>(m.h), rate, format};
            // SDL may list one size and rate in several pixel formats. As the format is set by the
            // loop, two such entries for 1920 x 1080 at 60 would give four modes; this test leaves
            // two.
            const bool known = std::any_of(modes.begin(), modes.end(), [&mode](const D3DDISPLAYMODE& o) {
                return o.Width == mode.Width && o.Height == mode.Height &&
                       o.RefreshRate == mode.RefreshRate && o.Format == mode.Format;
            });
            if (!known) modes.push_back(mode);
        }
    }
    // Also reached when SDL_GetNumDisplayModes fails: its negative count ends the loop before the
    // first pass.
    if (modes.empty()) {
        for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
            modes.push_back({info.desktop.Width, info.desktop.Height, info.desktop.RefreshRate, format});
    }
    info.modes = std::move(modes);
    return info;
}
