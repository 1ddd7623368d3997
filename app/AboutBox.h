// The about box (dialog 105), opened by the menu and F1.
#pragma once

#include "platform/win32/types.h"

constexpr int ABOUT_DIALOG = 105;
constexpr int IDC_ABOUT_TEXT = 1000;
constexpr int IDC_ABOUT_ICON = 1228;
constexpr int IDC_ABOUT_CREDITS = 1001;

// Shows the box modally over owner; the id of the button that ended it (1 or
// 2), or -1 when it could not be shown.
int App_ShowAboutBox(HWND owner);
