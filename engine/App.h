// Application state shared by the entry, the frame tick and the drawing code.
#pragma once

#include "platform/win32/types.h"

extern HWND MainWindow;
extern int ScreenWidth; // chosen back-buffer size
extern int ScreenHeight;
extern int TextSizeBase; // base text height, 20 at 800 x 600
