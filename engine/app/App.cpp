// The application globals and the small functions around them.
#include "engine/app/App.h"

#include <algorithm>
#include <cmath>

#include "engine/app/AppPlatform.h"
#include "engine/app/Cursor.h"
#include "engine/core/Log.h"
#include "engine/data/FileArchive.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DApplication.h"
#include "platform/win32/file.h"

HWND MainWindow = nullptr;
HMENU MainMenu = nullptr;
HINSTANCE AppInstance = nullptr;
SystemInfo* AppSystemInfo = nullptr;
int ScreenWidth = 800;
int ScreenHeight = 600;
int TextSizeBase = 20;
D3DPRESENT_PARAMETERS PresentParameters = {
    800,
    600,
    D3DFMT_UNKNOWN,
    1,
    D3DMULTISAMPLE_NONE,
    0,
    D3DSWAPEFFECT_DISCARD,
    nullptr,
    TRUE,
    TRUE,
    D3DFMT_D16,
    D3DPRESENTFLAG_LOCKABLE_BACKBUFFER | D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL,
    0,
    D3DPRESENT_INTERVAL_DEFAULT,
};
// The full-width product title, in the game's code page.
const char WindowTitle[] = "\xA3\xD1\xA3\xD5\xA3\xCF\xA3\xD2\xA3\xC9\xA3\xCE";

int UserPause = 0;
int SingleStep = 0;
int DialogMode = 0;
int AppActive = 1;
int ForceDeviceReset = 0;
int SwallowActivationClick = 0;
int FpsOverlay = 0;
float SpeedFactor = 1.0f;
int GameMode = GAMEMODE_NONE;

int App_ComputeTextSizeBase(int width, int height) {
    return static_cast<int>(20.0 * std::min(width / 800.0, height / 600.0));
}

HRESULT App_Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow,
                    const RGNDATA* dirtyRegion) {
    if (!D3DApp) return E_FAIL;
    return D3DApp->Present(sourceRect, destRect, destWindow, dirtyRegion);
}

bool App_IsFullscreenWithDevice() {
    return D3DApp && D3DApp->Device && !PresentParameters.Windowed;
}

void App_SetDialogMode(int on) {
    DialogMode = on;
    UserPause = on;
    // The device needs no hand-over to the dialogs on this platform (no
    // GDI surface on top of the swap chain), and no Windows 95 reset.
    Cursor_SetShape(5);
}

int App_DialogMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    App_SetDialogMode(1);
    const int answer = App_MessageBox(owner, text, caption, type);
    App_SetDialogMode(0);
    return answer;
}

double Math_Pow2(int n) {
    // Stored settings reach here unchecked: the exponent stays where a double
    // holds the power exactly and finitely (down to the smallest subnormal).
    return std::ldexp(1.0, std::clamp(n, -1074, 1023));
}

D3DTEXTUREFILTERTYPE App_FilterFromLevel(int level, DWORD* maxAnisotropy) {
    if (level <= 0) {
        if (maxAnisotropy) *maxAnisotropy = 1;
        return D3DTEXF_POINT;
    }
    if (level == 1) {
        if (maxAnisotropy) *maxAnisotropy = 1;
        return D3DTEXF_LINEAR;
    }
    // 2^31 is the largest power a DWORD holds; the device caps it at its own.
    if (maxAnisotropy) *maxAnisotropy = static_cast<DWORD>(Math_Pow2(std::min(level - 1, 31)));
    return D3DTEXF_ANISOTROPIC;
}

void App_ApplyTextureFilters(DWORD firstStage, DWORD lastStage, int minLevel, int magLevel) {
    if (!D3DApp || !D3DApp->Device) return;
    DWORD minAniso = 1, magAniso = 1;
    const D3DTEXTUREFILTERTYPE minFilter = App_FilterFromLevel(minLevel, &minAniso);
    const D3DTEXTUREFILTERTYPE magFilter = App_FilterFromLevel(magLevel, &magAniso);
    for (DWORD stage = firstStage; stage <= lastStage; ++stage) {
        D3DApp->Device->SetSamplerState(stage, D3DSAMP_MINFILTER, minFilter);
        D3DApp->Device->SetSamplerState(stage, D3DSAMP_MAGFILTER, magFilter);
        D3DApp->Device->SetSamplerState(stage, D3DSAMP_MAXANISOTROPY, std::max(minAniso, magAniso));
    }
}

bool App_CheckGameData() {
    if (FileArchive::Get().HasPacks()) return true;
    char scripts[PATH_BUFFER_SIZE];
    File_MakePathBuf(scripts, PATH_SCRIPT, "");
    const DWORD attributes = GetFileAttributesA(scripts);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    // Packs are looked for in both roots, the scripts in the program folder.
    const std::string program = File_GetProgramFolder();
    const std::string user = FileArchive::Get().SecondRoot();
    Log_Printf("No game data was found: no pack file (game00.dat) loads from %s%s%s, and there is no "
               "\"script\" folder in %s.",
               program.c_str(), user.empty() ? "" : " or ", user.c_str(), program.c_str());
    return false;
}
