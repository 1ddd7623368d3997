// The main window's menu (resource 102) and its accelerator table (104).
#pragma once

#include "platform/win32/menu.h"
#include "platform/win32/types.h"

// Commands of the menu and the accelerators.
constexpr UINT APP_CMD_QUIT = 40001;
constexpr UINT APP_CMD_ABOUT = 40005;
constexpr UINT APP_CMD_TITLE = 40012;
constexpr UINT APP_CMD_SKIP_MODE = 40066;
constexpr UINT APP_CMD_OPTIONS_MESSAGE = 40068;
constexpr UINT APP_CMD_OPTIONS_SOUND = 40077;
constexpr UINT APP_CMD_OPTIONS_SYSTEM = 40078;
constexpr UINT APP_CMD_OPTIONS_OTHER = 40090;
constexpr UINT APP_CMD_FPS = 40091;
constexpr UINT APP_CMD_WEB_PAGE = 40095;
constexpr UINT APP_CMD_AUTO_MODE = 40096;
constexpr UINT APP_CMD_OPTIONS_VOICE = 40097;
constexpr UINT APP_CMD_FULLSCREEN = 40100;
constexpr UINT APP_CMD_LOAD_FIRST = 40200; // slots 00..20
constexpr UINT APP_CMD_LOAD_LAST = 40220;
constexpr UINT APP_CMD_SAVE_FIRST = 40250; // slots 00..19, then the one that cannot be saved to
constexpr UINT APP_CMD_SAVE_LAST = 40270;

// Positions in the menu bar and in the File pop-up.
constexpr int APP_MENU_FILE = 0;
constexpr int APP_MENU_FILE_LOAD = 0;
constexpr int APP_MENU_FILE_SAVE = 1;

// A new menu bar with its pop-ups; the caller owns it (DestroyMenu).
HMENU App_LoadMainMenu();

// The entries of table 104.
extern const ACCEL AppAccelerators[];
extern const int AppAcceleratorCount;
// A new table of those entries; the caller owns it (DestroyAcceleratorTable).
HACCEL App_LoadAccelerators();
