// Until the dialog's pages exist, a page applies the stored settings as its
// initialisation would and ends with "start" at once.
#include "engine/StartupDialog.h"

#include "engine/App.h"
#include "engine/D3DApplication.h"
#include "engine/Log.h"
#include "engine/Options.h"

int HWCursor = 1;

namespace {

// Walks the modes the adapter reports for this format; a refresh of 0 matches every rate, and a
// mode that cannot be read is skipped.
bool ModeListed(UINT adapter, D3DFORMAT format, UINT width, UINT height, UINT refresh) {
    IDirect3D9* d3d = D3DApp->Direct3D;
    const UINT count = d3d->GetAdapterModeCount(adapter, format);
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE mode{};
        if (FAILED(d3d->EnumAdapterModes(adapter, format, i, &mode))) continue;
        if (mode.Width == width && mode.Height == height && (refresh == 0 || mode.RefreshRate == refresh))
            return true;
    }
    return false;
}

// Turns the stored options into PresentParameters, ScreenWidth and ScreenHeight. The order
// matters: the adapter comes first because its support flags and caps decide the window mode and
// cursor, then the formats, then the size, which is checked against them.
void ApplyStoredSettings() {
    if (!D3DApp) return;
    const D3DDEVTYPE type = Opt_ReadMain("DevType") == 2 ? D3DDEVTYPE_REF : D3DDEVTYPE_HAL;
    if (FAILED(D3DApp->SelectAdapter(0, type)) && type != D3DDEVTYPE_HAL) {
        Log_Printf("Startup: device type %d not available, using HAL.", static_cast<int>(type));
        D3DApp->SelectAdapter(0, D3DDEVTYPE_HAL);
    }
    const bool canWindow = (D3DApp->SupportFlags & D3DAPP_SUPPORT_WINDOWED) != 0;
    const bool fullscreen = Opt_ReadMain("Fullscreen") != 0 || !canWindow;
    PresentParameters.Windowed = fullscreen ? FALSE : TRUE;
    // Vsync counts only in full-screen; a window is set to present at once.
    PresentParameters.PresentationInterval = (fullscreen && Opt_ReadMain("Vsync") != 0)
                                                 ? D3DPRESENT_INTERVAL_DEFAULT
                                                 : D3DPRESENT_INTERVAL_IMMEDIATE;
    HWCursor = Opt_ReadMain("HWCursor") != 0 && (D3DApp->Caps.CursorCaps & D3DCURSORCAPS_COLOR) ? 1 : 0;
    // Needs Windowed set above, and sets the BackBufferFormat that ModeListed searches with below.
    App_SelectFormats();

    D3DDISPLAYMODE desktop{};
    D3DApp->Direct3D->GetAdapterDisplayMode(D3DApp->Adapter, &desktop);
    int width = static_cast<int>(Opt_ReadMain("ScreenWidth"));
    int height = static_cast<int>(Opt_ReadMain("ScreenHeight"));
    UINT refresh = Opt_ReadMain("RefreshRate");
    if (PresentParameters.Windowed || refresh == 0) refresh = desktop.RefreshRate;
    bool usable = width >= 800 && height >= 600;
    // The window must be smaller than the desktop both ways: on 1920x1080, 1280x720 passes but
    // 1920x1080 does not.
    if (usable && PresentParameters.Windowed)
        usable = static_cast<UINT>(width) < desktop.Width && static_cast<UINT>(height) < desktop.Height;
    if (usable && !PresentParameters.Windowed)
        usable = ModeListed(D3DApp->Adapter, PresentParameters.BackBufferFormat, static_cast<UINT>(width),
                            static_cast<UINT>(height), refresh);
    if (!usable && !PresentParameters.Windowed && canWindow) {
        // No such full-screen mode: the window of that size is the working choice.
        Log_Printf("Startup: no display mode %dx%d, starting windowed.", width, height);
        PresentParameters.Windowed = TRUE;
        PresentParameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        // Windowed has changed, so the formats must be chosen again: a window takes the desktop's
        // format.
        App_SelectFormats();
        refresh = desktop.RefreshRate;
        // An unlisted 1024x768 on a 1920x1080 desktop passes here and becomes a window of that
        // size.
        usable = width >= 800 && height >= 600 && static_cast<UINT>(width) < desktop.Width &&
                 static_cast<UINT>(height) < desktop.Height;
    }
    if (!usable) {
        Log_Printf("Startup: screen size %dx%d not available, using 800x600.", width, height);
        width = 800;
        height = 600;
    }
    ScreenWidth = width;
    ScreenHeight = height;
    PresentParameters.BackBufferWidth = static_cast<UINT>(width);
    PresentParameters.BackBufferHeight = static_cast<UINT>(height);
    // Direct3D 9 requires a rate of 0 for a windowed swap chain.
    PresentParameters.FullScreen_RefreshRateInHz = PresentParameters.Windowed ? 0 : refresh;
}

} // namespace

int App_RunStartupDialog(int) {
    ApplyStoredSettings();
    return 1;
}

void App_SelectFormats() {
    if (!D3DApp || !D3DApp->Direct3D) return;
    IDirect3D9* d3d = D3DApp->Direct3D;
    const bool fullColor =
        Opt_ReadMain("Fullcolor") != 0 && (D3DApp->SupportFlags & D3DAPP_SUPPORT_FULLSCREEN);
    D3DFORMAT format = fullColor ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
    if (PresentParameters.Windowed) {
        D3DDISPLAYMODE desktop{};
        // A window shares the desktop's format, so the colour option matters only in full-screen
        // or when this query fails.
        if (SUCCEEDED(d3d->GetAdapterDisplayMode(D3DApp->Adapter, &desktop))) format = desktop.Format;
    }
    PresentParameters.BackBufferFormat = format;
    if (!PresentParameters.EnableAutoDepthStencil) return;
    // Captures format by reference, and it is final by now: each depth format is tested against
    // the back-buffer format just chosen.
    auto accepted = [&](D3DFORMAT depth) {
        return SUCCEEDED(
            d3d->CheckDepthStencilMatch(D3DApp->Adapter, D3DApp->DeviceType, format, format, depth));
    };
    const D3DFORMAT stored = static_cast<D3DFORMAT>(Opt_ReadMain("DepthFormat"));
    // A stored value of 0, or one the device rejects, falls through to the automatic choice below.
    if (stored != 0 && accepted(stored)) {
        PresentParameters.AutoDepthStencilFormat = stored;
        return;
    }
    // Deepest first; D16 is the last resort and is taken without a check.
    if (accepted(D3DFMT_D32))
        PresentParameters.AutoDepthStencilFormat = D3DFMT_D32;
    else if (accepted(D3DFMT_D24X8))
        PresentParameters.AutoDepthStencilFormat = D3DFMT_D24X8;
    else
        PresentParameters.AutoDepthStencilFormat = D3DFMT_D16;
}
