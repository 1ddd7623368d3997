/*
 * Answers the shell's user-interface calls without real system support: message boxes become
 * debugger lines, and the menu, accelerator, cursor and COM calls do nothing or report nothing.
 */
#include "engine/AppPlatform.h"

#include <cstdio>
#include <cstring>

#include "platform/win32/debug.h"

int App_MessageBox(HWND, const char* text, const char* caption, UINT type) {
    char line[2048];
    std::snprintf(line, sizeof line, "%s: %s\n", caption ? caption : "", text ? text : "");
    OutputDebugStringA(line);
    // The low four bits hold the button set, so icon flags do not matter.
    return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
}

HMENU App_LoadMainMenu() {
    return nullptr;
}
int App_TranslateAccelerator(HWND, MSG*) {
    return 0;
}
void App_SetSystemCursorNone() {}
bool App_SystemCursorSet() {
    return false;
}
void App_CoInitialize() {}
void App_CoUninitialize() {}

const char* App_SystemErrorText(DWORD code) {
    static char text[64];
    std::snprintf(text, sizeof text, "Error %lu.", static_cast<unsigned long>(code));
    return text;
}
