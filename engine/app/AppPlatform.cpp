/*
 * Passes message boxes and pointer calls straight to the Win32 functions, leaves COM alone and
 * formats error codes as plain numbers.
 */
#include "engine/app/AppPlatform.h"

#include <cstdio>

#include "platform/win32/cursor.h"

int App_MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    return MessageBoxA(owner, text, caption, type);
}

void App_SetSystemCursorNone() {
    SetCursor(nullptr);
}
void App_SetSystemCursorArrow() {
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}
bool App_SystemCursorSet() {
    return GetCursor() != nullptr;
}

void App_CoInitialize() {}
void App_CoUninitialize() {}

const char* App_SystemErrorText(DWORD code) {
    // Static, so the returned pointer stays valid, but the next call overwrites the text.
    static char text[64];
    std::snprintf(text, sizeof text, "Error %lu.", static_cast<unsigned long>(code));
    return text;
}
