// The entry of the game program: the start-up order, the main window and the
// message loop. Subsystems join the order as they are built.
#include <algorithm>

#include "engine/App.h"
#include "engine/File.h"
#include "engine/FontRecords.h"
#include "engine/Log.h"
#include "engine/Options.h"
#include "engine/PathKind.h"
#include "engine/Product.h"
#include "engine/SystemInfo.h"
#include "platform/win32/entry.h"
#include "platform/win32/folders.h"
#include "platform/win32/input.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "platform/win32/winmsg.h"

HWND MainWindow = nullptr;
HINSTANCE AppInstance = nullptr;
int ScreenWidth = 800;
int ScreenHeight = 600;
int TextSizeBase = 20;
// The full-width product title, in the game's code page.
const char WindowTitle[] = "\xA3\xD1\xA3\xD5\xA3\xCF\xA3\xD2\xA3\xC9\xA3\xCE";

namespace {

constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

LRESULT App_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Clamps one coordinate of the stored position so the window stays on screen.
int ClampToScreen(LONG stored, int size, int screen) {
    int v = std::max<LONG>(0, stored);
    if (v >= screen - size) v = screen - size;
    return v;
}

} // namespace

HWND App_CreateMainWindow() {
    // Another instance already runs.
    if (FindWindowA(PRODUCT_STEM, WindowTitle)) return nullptr;

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = App_WndProc;
    wc.hInstance = AppInstance;
    wc.lpszClassName = PRODUCT_STEM;
    if (!RegisterClassExA(&wc)) {
        Log_Printf("RegisterClassEx failed.");
        return nullptr;
    }

    RECT rc{0, 0, ScreenWidth, ScreenHeight};
    AdjustWindowRectEx(&rc, kWindowStyle, FALSE, WS_EX_APPWINDOW);
    const int width = rc.right - rc.left;
    const int height = rc.bottom - rc.top;
    RECT stored{0, 0, 0, 0};
    Opt_ReadWindowRect(stored);
    const int x = ClampToScreen(stored.left, width, GetSystemMetrics(SM_CXSCREEN));
    const int y = ClampToScreen(stored.top, height, GetSystemMetrics(SM_CYSCREEN));

    HWND window = CreateWindowExA(WS_EX_APPWINDOW, PRODUCT_STEM, WindowTitle, kWindowStyle, x, y, width, height,
                                  nullptr, nullptr, AppInstance, nullptr);
    if (!window) {
        Log_Printf("CreateWindowEx failed.");
        return nullptr;
    }
    ShowWindow(window, SW_SHOW);
    MainWindow = window;
    return window;
}

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // New saves, the log and files missing from the program folder go to the
    // player's own folder.
    File_SetSecondRoot(Plat_UserDataFolder().c_str());

    Opt_ReadSafetyQuit();
    SystemReport();
    Log_Printf("Product: %s %d.%02d", PRODUCT_STEM, PRODUCT_VERSION_MAJOR, PRODUCT_VERSION_MINOR);
    char path[4096];
    GetModuleFileNameA(nullptr, path, sizeof path);
    Log_Printf("Path: %s", path);
    FontRecords_Load();
    AppInstance = instance;

    TextSizeBase = static_cast<int>(20 * std::min(ScreenWidth / 800.0, ScreenHeight / 600.0));
    Opt_WriteSafetyQuit(1);

    if (App_CreateMainWindow()) {
        Opt_ReadMusicDevice();
        Opt_ReadStartOptions();
        Opt_ReadDisplayOptions();

        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Opt_WriteSafetyQuit(0);
    }
    return 0;
}
