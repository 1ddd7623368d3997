#include "app/AppWindow.h"
#include "app/MenuCommands.h"

#include <string>

#include "app/AboutBox.h"
#include "engine/app/App.h"
#include "engine/app/AppPlatform.h"
#include "app/AppResources.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/media/DSMovie.h"
#include "engine/core/Log.h"
#include "app/OptionSheet.h"
#include "engine/core/Options.h"
#include "engine/data/PathKind.h"
#include "app/Seams.h"
#include "engine/app/StartupDialog.h"
#include "platform/win32/message.h"
#include "platform/win32/shell.h"
#include "platform/win32/window.h"
#include "script/SaveSlots.h"
#include "script/AdventureFrame.h"
#include "script/AdventureScene.h"

namespace {

// "确认", "你要回到标题画面吗？" in the game's code page.
const char kTitleCaption[] = "\xC8\xB7\xC8\xCF";
const char kTitleText[] = "\xC4\xE3\xD2\xAA\xBB\xD8\xB5\xBD\xB1\xEA\xCC\xE2\xBB\xAD\xC3\xE6\xC2\xF0\xA3\xBF";

void ReturnToTitle() {
    const int answer = App_DialogMessageBox(MainWindow, kTitleText, kTitleCaption,
                                            MB_YESNO | MB_DEFBUTTON2 | MB_ICONINFORMATION);
    if (answer != IDYES) return;
    ResetGame();
    StartScript(File_MakePath(PATH_SCRIPT, "start"), "restart");
}

void ShowAbout() {
    App_SetDialogMode(1);
    App_ShowAboutBox(MainWindow);
    App_SetDialogMode(0);
}

void OpenWebPage() {
    const std::string page = Opt_ReadWebPage();
    const auto result = reinterpret_cast<std::intptr_t>(
        ShellExecuteA(MainWindow, nullptr, page.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) Log_Printf("WebPage: cannot open %s (%d)", page.c_str(), static_cast<int>(result));
}

// Full screen at the refresh rate the start-up dialog stored, where the
// display has it at this size and format; else at any rate (0).
UINT FullScreenRate() {
    const UINT stored = Opt_ReadMain("RefreshRate");
    IDirect3D9* d3d = D3DApp->Direct3D;
    if (!stored || !d3d) return 0;
    const D3DFORMAT format = PresentParameters.BackBufferFormat;
    const UINT count = d3d->GetAdapterModeCount(D3DApp->Adapter, format);
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE mode{};
        if (SUCCEEDED(d3d->EnumAdapterModes(D3DApp->Adapter, format, i, &mode)) &&
            mode.Width == PresentParameters.BackBufferWidth &&
            mode.Height == PresentParameters.BackBufferHeight && mode.RefreshRate == stored)
            return stored;
    }
    return 0;
}

} // namespace

void App_ToggleFullscreen() {
    if (Seam_DSMovie_IsPlaying() || Seam_DSMovie9_IsPlaying()) {
        DSMovie_Close();
        DSMovie9_Close();
        App_SetDialogMode(0);
    }
    if (!D3DApp || !D3DApp->Device) return;
    if (!(D3DApp->SupportFlags & D3DAPP_SUPPORT_WINDOWED)) return;
    if (D3DApp->Device->TestCooperativeLevel() == D3DERR_DEVICELOST) return;
    const D3DPRESENT_PARAMETERS before = PresentParameters;
    PresentParameters.Windowed = before.Windowed ? FALSE : TRUE;
    App_SelectFormats();
    // A window takes no refresh rate of its own.
    PresentParameters.FullScreen_RefreshRateInHz = PresentParameters.Windowed ? 0 : FullScreenRate();
    HRESULT hr = D3DApp->Reset(&PresentParameters);
    if (FAILED(hr)) {
        if (hr == D3DERR_NOTAVAILABLE && !PresentParameters.Windowed)
            Log_Printf("Full screen is not available at %ux%u.", PresentParameters.BackBufferWidth,
                       PresentParameters.BackBufferHeight);
        // The game stays in the mode it was in (the reset said why, once):
        // retrying the new mode each frame would leave the player a frozen
        // picture. Only a mode that cannot come back is left to the frames.
        PresentParameters = before;
        App_SelectFormats();
        hr = D3DApp->Reset(&PresentParameters);
    }
    if (FAILED(hr)) ForceDeviceReset = 1;
    App_SetDialogMode(0);
    App_ApplyWindowStyle();
    InvalidateRect(nullptr, nullptr, TRUE);
}

bool App_OnMenuCommand(UINT command) {
    switch (command) {
    case APP_CMD_QUIT:
        if (MainWindow) SendMessageA(MainWindow, WM_CLOSE, 0, 0);
        return true;
    case APP_CMD_ABOUT:
        ShowAbout();
        return true;
    case APP_CMD_TITLE:
        ReturnToTitle();
        return true;
    case APP_CMD_SKIP_MODE:
        ToggleSkipMode();
        return true;
    case APP_CMD_AUTO_MODE:
        ToggleAutoMode();
        return true;
    case APP_CMD_OPTIONS_MESSAGE:
    case APP_CMD_OPTIONS_SOUND:
    case APP_CMD_OPTIONS_SYSTEM:
    case APP_CMD_OPTIONS_OTHER:
    case APP_CMD_OPTIONS_VOICE:
        // The sheet turns dialog mode on and off itself.
        App_RunOptionSheet(MainWindow, static_cast<int>(command));
        return true;
    case APP_CMD_FPS:
        FpsOverlay = FpsOverlay ? 0 : 1;
        return false;
    case APP_CMD_WEB_PAGE:
        OpenWebPage();
        return true;
    case APP_CMD_FULLSCREEN:
        App_ToggleFullscreen();
        return false;
    default:
        // Each acts only on its own slot commands.
        SaveGameToSlot(command);
        LoadGameData(command);
        return true;
    }
}
