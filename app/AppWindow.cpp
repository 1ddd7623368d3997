// The main window: its creation, its style for windowed and full-screen
// play, and its window procedure.
#include <cstring>
#include <string>

#include "engine/app/App.h"
#include "app/FrameTick.h"
#include "app/AppWindow.h"
#include "engine/app/AppPlatform.h"
#include "app/AppResources.h"
#include "engine/app/Cursor.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/media/DIApplication.h"
#include "engine/core/Log.h"
#include "app/MenuCommands.h"
#include "engine/core/Options.h"
#include "engine/core/Product.h"
#include "app/Seams.h"
#include "battle/core/Battle.h"
#include "engine/app/StartupDialog.h"
#include "script/SaveSlots.h"
#include "sprite/UIWindow.h"
#include "platform/win32/error.h"
#include "platform/win32/input.h"
#include "platform/win32/instance.h"
#include "platform/win32/menu.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "script/TitleScreen.h"
#include "script/AdventureFrame.h"
#include "script/AdventureState.h"

namespace {

// "确认", "您确定要结束吗？" in the game's code page.
const char kCloseCaption[] = "\xC8\xB7\xC8\xCF";
const char kCloseText[] = "\xC4\xFA\xC8\xB7\xB6\xA8\xD2\xAA\xBD\xE1\xCA\xF8\xC2\xF0\xA3\xBF";

// The layout of the WM_GETMINMAXINFO record.
struct MinMaxInfo {
    POINT reserved;
    POINT maxSize;
    POINT maxPosition;
    POINT minTrackSize;
    POINT maxTrackSize;
};

// The window rectangle for the client size, placed at the stored position
// and kept on the screen.
void PlaceWindow(DWORD style, BOOL menu, int* x, int* y, int* width, int* height) {
    RECT rc{0, 0, ScreenWidth, ScreenHeight};
    AdjustWindowRectEx(&rc, style, menu, WS_EX_APPWINDOW);
    *width = rc.right - rc.left;
    *height = rc.bottom - rc.top;
    const POINT place =
        Opt_ReadWindowPlace(*width, *height, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    *x = place.x;
    *y = place.y;
}

bool MoviePlaying() {
    return Seam_DSMovie_IsPlaying() || Seam_DSMovie9_IsPlaying();
}

// What Windows' painting of the update rectangle in black is here: the
// device is the only thing that draws into the window. The movie's next
// frame covers its own part again.
void PaintBlack(const RECT& update) {
    IDirect3DDevice9* device = D3DApp ? D3DApp->Device : nullptr;
    if (!device || update.right <= update.left || update.bottom <= update.top) return;
    const D3DRECT area{update.left, update.top, update.right, update.bottom};
    if (SUCCEEDED(device->Clear(1, &area, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0)))
        App_Present(nullptr, nullptr, nullptr, nullptr);
}

void LogLastError() {
    Log_Printf("%s", App_SystemErrorText(GetLastError()));
}

// First stage; true when the message is finished with *result.
bool FirstStage(HWND window, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    *result = 0;
    switch (message) {
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_CLICKACTIVE) SwallowActivationClick = 1;
        return false;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (!SwallowActivationClick) return false;
        SwallowActivationClick = 0;
        return true;
    case WM_ACTIVATEAPP:
        if (!D3DApp) return false;
        if (App_IsFullscreenWithDevice()) {
            if (!wParam)
                ShowWindow(window, SW_SHOWMINIMIZED);
            else if (IsIconic(window))
                ShowWindow(window, SW_RESTORE);
        }
        // A window stays on the screen while inactive, and so does a full
        // screen whose minimising was refused (no window manager to carry
        // it out): the game pauses, and paint messages draw it again. In
        // full screen activation resumes only what this paused; a minimised
        // game was never paused.
        if (!App_IsFullscreenWithDevice() || (wParam ? !AppActive : !IsIconic(window))) {
            AppActive = wParam ? 1 : 0;
            UserPause = wParam ? 0 : 1;
        }
        DIApplication::SetAcquire(DI_ALL, AppActive);
        return false;
    case WM_NCMOUSEMOVE:
        if (HWCursor && D3DApp && D3DApp->Device) {
            D3DApp->Device->ShowCursor(FALSE);
            App_SetSystemCursorArrow();
        }
        return true;
    case WM_SYSCOMMAND: {
        const WPARAM command = wParam & 0xFFF0;
        if (command == SC_SCREENSAVE || command == SC_MONITORPOWER) return true;
        if (App_IsFullscreenWithDevice() && !IsIconic(window) && command != SC_CLOSE &&
            command != SC_MOUSEMENU && command != SC_KEYMENU)
            return true;
        return false;
    }
    case WM_MOUSEMOVE: {
        POINT p{};
        GetCursorPos(&p);
        // The game draws its own pointer once it is built; without one (its
        // picture is missing) the system arrow stays, so the player can
        // still point.
        if (CursorShapeApplied != CURSOR_SHAPE_NONE) {
            if (App_SystemCursorSet()) App_SetSystemCursorNone();
        } else if (!App_SystemCursorSet()) {
            App_SetSystemCursorArrow();
        }
        IDirect3DDevice9* device = D3DApp ? D3DApp->Device : nullptr;
        if (HWCursor && device) {
            device->ShowCursor(TRUE);
            device->SetCursorPosition(p.x, p.y, D3DCURSOR_IMMEDIATE_UPDATE);
        }
        if (App_IsFullscreenWithDevice()) {
            const bool buttons =
                (GetAsyncKeyState(VK_LBUTTON) & 0x8000) || (GetAsyncKeyState(VK_RBUTTON) & 0x8000);
            if (!GetMenu(window) && p.y == 0 && !buttons) {
                App_SetDialogMode(1);
                device->ShowCursor(FALSE);
                SetMenu(window, MainMenu);
                DrawMenuBar(window);
                App_Tick(0);
            } else if (GetMenu(window)) {
                device->ShowCursor(TRUE);
                SetMenu(window, nullptr);
                SetCursorPos(p.x, p.y);
                DrawMenuBar(window);
                App_SetDialogMode(0);
            }
        }
        return false;
    }
    case WM_ENTERSIZEMOVE:
        UserPause = 1;
        return false;
    case WM_EXITSIZEMOVE:
        UserPause = 0;
        return false;
    case WM_MOVIE_EVENT:
        if (Seam_DSMovie_IsPlaying()) Seam_DSMovie_OnEvent();
        if (Seam_DSMovie9_IsPlaying()) Seam_DSMovie9_OnEvent();
        return false;
    default:
        return false;
    }
}

LRESULT ModeHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (GameMode) {
    case GAMEMODE_ADVENTURE:
        return Adventure_WindowProc(window, message, wParam, lParam);
    case GAMEMODE_BATTLE:
        return Battle_OnWindowMessage(window, message, wParam, lParam);
    case GAMEMODE_TITLE:
        return Title_WindowProc(window, message, wParam, lParam);
    default:
        return 1;
    }
}

} // namespace

void App_StoreWindowRect(HWND window) {
    RECT rect{};
    if ((PresentParameters.Windowed || !D3DApp || !D3DApp->Device) && GetWindowRect(window, &rect))
        Opt_WriteWindowRect(rect);
}

namespace {

void ConfirmClose(HWND window) {
    const int answer = App_DialogMessageBox(window, kCloseText, kCloseCaption,
                                            MB_YESNO | MB_DEFBUTTON2 | MB_ICONINFORMATION);
    if (answer != IDYES) return;
    App_StoreWindowRect(window);
    ShowWindow(window, SW_HIDE);
    DestroyWindow(window);
}

// Checks and greys the menu's items for the game's state as a pop-up opens.
void InitMenuItems(HMENU menu) {
    if (!menu) return;
    const auto check = [menu](UINT command, bool on) {
        CheckMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    };
    const auto enable = [](HMENU where, UINT item, UINT by, bool on) {
        EnableMenuItem(where, item, by | (on ? MF_ENABLED : MF_GRAYED));
    };
    const bool windowed = PresentParameters.Windowed != FALSE;
    check(APP_CMD_FULLSCREEN, !windowed);
    check(APP_CMD_SKIP_MODE, Adv.skipMode);
    check(APP_CMD_AUTO_MODE, Adv.autoMode);
    HMENU file = GetSubMenu(menu, APP_MENU_FILE);
    enable(file, APP_MENU_FILE_LOAD, MF_BYPOSITION, Adv.menuLoadEnabled);
    enable(file, APP_MENU_FILE_SAVE, MF_BYPOSITION, Adv.menuSaveEnabled);
    enable(menu, APP_CMD_TITLE, MF_BYCOMMAND, Adv.menuTitleEnabled);
    enable(menu, APP_CMD_FULLSCREEN, MF_BYCOMMAND,
           D3DApp && (D3DApp->SupportFlags & D3DAPP_SUPPORT_WINDOWED));
    // A browser cannot come up over the full-screen game.
    enable(menu, APP_CMD_WEB_PAGE, MF_BYCOMMAND, windowed);
    SaveSlots_FillMenu(menu);
}

} // namespace

int AppExitStatus = 0;

int App_CannotStart(const char* why) {
    Log_Printf("%s cannot start: %s", PRODUCT_STEM, why ? why : "");
    // "错误", "游戏无法启动：" in the game's code page.
    const std::string text =
        std::string("\xD3\xCE\xCF\xB7\xCE\xDE\xB7\xA8\xC6\xF4\xB6\xAF\xA3\xBA") + (why ? why : "");
    App_MessageBox(nullptr, text.c_str(), "\xB4\xED\xCE\xF3", MB_OK | MB_ICONERROR);
    AppExitStatus = 1;
    return AppExitStatus;
}

HWND App_CreateMainWindow() {
    std::string why;
    switch (Plat_TryAcquireSingleInstance(PRODUCT_STEM, &why)) {
    case Plat_InstanceState::Held:
        break;
    case Plat_InstanceState::HeldElsewhere:
        Log_Printf("Another instance of %s is running.", PRODUCT_STEM);
        return nullptr;
    case Plat_InstanceState::Unavailable:
        App_CannotStart(why.c_str());
        return nullptr;
    }
    if (!MainMenu) MainMenu = App_LoadMainMenu();

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = 0;
    wc.lpfnWndProc = App_WndProc;
    wc.hInstance = AppInstance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(5 + 1));
    wc.lpszClassName = PRODUCT_STEM;
    if (!RegisterClassExA(&wc)) {
        LogLastError();
        return nullptr;
    }

    int x, y, width, height;
    PlaceWindow(APP_WINDOWED_STYLE, FALSE, &x, &y, &width, &height);
    HWND window = CreateWindowExA(WS_EX_APPWINDOW, PRODUCT_STEM, WindowTitle, APP_WINDOWED_STYLE, x, y, width,
                                  height, nullptr, nullptr, AppInstance, nullptr);
    if (!window) {
        LogLastError();
        return nullptr;
    }
    ShowWindow(window, SW_SHOW);
    App_SetSystemCursorNone();
    MainWindow = window;
    return window;
}

void App_ApplyWindowStyle() {
    if (!MainWindow) return;
    const bool windowed = PresentParameters.Windowed != FALSE;
    SetWindowLongA(MainWindow, GWL_STYLE,
                   static_cast<LONG>(windowed ? APP_WINDOWED_STYLE : APP_FULLSCREEN_STYLE));
    SetMenu(MainWindow, windowed ? MainMenu : nullptr);
    int x, y, width, height;
    PlaceWindow(APP_WINDOWED_STYLE, windowed ? TRUE : FALSE, &x, &y, &width, &height);
    SetWindowPos(MainWindow, nullptr, x, y, width, height, SWP_FRAMECHANGED | SWP_NOZORDER);
    ShowWindow(MainWindow, SW_SHOW);
    SetForegroundWindow(MainWindow);
    App_SelectFormats();
}

LRESULT App_WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The native window goes right after this message, which only its real
    // destruction sends; the device draws into it, so it goes first (its
    // resources may outlive it). The destroy message the end of the scripts
    // sends leaves both to the shut-down.
    if (message == WM_NCDESTROY && window == MainWindow && D3DApp && D3DApp->Device) {
        D3DApp->Device->Release();
        D3DApp->Device = nullptr;
    }
    LRESULT result = 0;
    if (FirstStage(window, message, wParam, lParam, &result)) return result;

    if (UI_OnWindowMessage(window, message, wParam, lParam)) return 0;
    if (!UserPause && ModeHandler(window, message, wParam, lParam) == 0) return 0;

    switch (message) {
    case WM_DESTROY:
        // Sent from inside a frame when the scripts run out: the frame ends
        // as usual, then the loop.
        PostQuitMessage(0);
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        BeginPaint(window, &paint);
        if (MoviePlaying())
            PaintBlack(paint.rcPaint);
        else
            App_Tick(0);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_CLOSE:
        ConfirmClose(window);
        return 0;
    case WM_GETMINMAXINFO:
        if (App_IsFullscreenWithDevice() && lParam) {
            auto* info = reinterpret_cast<MinMaxInfo*>(lParam);
            info->minTrackSize.x = ScreenWidth;
            info->minTrackSize.y = ScreenHeight;
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_PAUSE) {
            SingleStep = 0;
            UserPause = !UserPause;
            return 0;
        }
        if (wParam == VK_SPACE && UserPause) {
            UserPause = 0;
            SingleStep = 1;
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_CHAR:
        Keys_AppendTyped(static_cast<char>(wParam));
        return 0;
    case WM_INITMENUPOPUP:
        // The whole menu, whichever pop-up opens: the full-screen bar shows
        // the same items.
        InitMenuItems(MainMenu);
        return 0;
    case WM_ENTERMENULOOP:
        UserPause = 1;
        DIApplication::SetAcquire(DI_ALL, 0);
        DrawMenuBar(window);
        App_Tick(0);
        return 0;
    case WM_EXITMENULOOP:
        UserPause = 0;
        return 0;
    case WM_COMMAND:
        if (App_OnMenuCommand(LOWORD(wParam))) return 0;
        return DefWindowProcA(window, message, wParam, lParam);
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
