#include "platform/win32/entry.h"

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return 0; }
