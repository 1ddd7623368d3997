// Application state shared by the entry, the frame tick, the window procedure
// and the drawing code, and the functions that act on it.
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/win32/types.h"
#include "platform/win32/window.h"

struct SystemInfo;

extern HWND MainWindow;
extern HMENU MainMenu; // menu 102; attached only while windowed
extern HINSTANCE AppInstance;
extern SystemInfo* AppSystemInfo; // the start-up's information record
extern int ScreenWidth;           // chosen back-buffer size
extern int ScreenHeight;
extern int TextSizeBase; // base text height, 20 at 800 x 600
extern D3DPRESENT_PARAMETERS PresentParameters;
extern const char WindowTitle[]; // code page 936

// Flags of the frame tick and the window procedure (0 or 1).
extern int UserPause;
extern int SingleStep;
extern int DialogMode;
extern int AppActive;
extern int ForceDeviceReset;
extern int SwallowActivationClick;
extern int FpsOverlay;
extern float SpeedFactor; // step multiplier: 1.0, or 0.25 in a combo's slow motion

// Game modes.
constexpr int GAMEMODE_ADVENTURE = 1;
constexpr int GAMEMODE_BATTLE = 3;
constexpr int GAMEMODE_TITLE = 6;
constexpr int GAMEMODE_NONE = 9;
extern int GameMode;

// Private message of the movie players.
constexpr UINT WM_MOVIE_EVENT = 1115;

// Styles of the main window.
constexpr DWORD APP_WINDOWED_STYLE = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD APP_FULLSCREEN_STYLE = WS_POPUP | WS_VISIBLE | WS_SYSMENU;

// 20 x min(width / 800, height / 600), truncated.
int App_ComputeTextSizeBase(int width, int height);

HRESULT App_Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow,
                    const RGNDATA* dirtyRegion);

void App_SetDialogMode(int on);
// A message box over the game, with dialog mode on while it is up: the box
// takes the focus from the game window, and the game must not stay paused
// when the focus does not come back to it.
int App_DialogMessageBox(HWND owner, const char* text, const char* caption, UINT type);

// False, after saying so in the log (and so on standard error), when neither
// a pack nor a "script" folder is there to play: the places looked in are
// named, so a player sees at once where the game's files belong.
bool App_CheckGameData();

// True while the present parameters say full-screen and a device exists.
bool App_IsFullscreenWithDevice();

double Math_Pow2(int n);
D3DTEXTUREFILTERTYPE App_FilterFromLevel(int level, DWORD* maxAnisotropy);
void App_ApplyTextureFilters(DWORD firstStage, DWORD lastStage, int minLevel, int magLevel);
