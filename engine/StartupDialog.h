// The start-up dialog and the display settings it chooses.
#pragma once

constexpr int STARTUP_PAGE_BASIC = 109;
constexpr int STARTUP_PAGE_ADVANCED = 210;

extern int HWCursor; // the device's colour cursor is used

// Shows a page modally; the result is the id of the button that ended it:
// 1 start, 2 back to Windows, 3 advanced page, 1246 basic page.
int App_RunStartupDialog(int page);
// Chooses the back-buffer and depth-stencil formats of PresentParameters.
void App_SelectFormats();
