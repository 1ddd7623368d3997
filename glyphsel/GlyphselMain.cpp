/*
 * Loads the game file before opening the window; a refused load, already reported by Form_Load,
 * ends with code 0, and a window that cannot open ends with 1.
 */
#include "glyphsel/GlyphselDialog.h"
#include "platform/win32/entry.h"
#include "platform/win32/fontform.h"
#include "platform/win32/msgbox.h"

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    GlyphselDialog form;
    form.Form_Initialize();
    if (!form.Form_Load()) return 0;
    if (!Plat_RunFontForm(Glyphsel_Layout(), &form)) {
        MessageBoxA(nullptr, "Error! Can't open the window: no display.  \r\n", "Error",
                    MB_OK | MB_ICONWARNING);
        return 1;
    }
    return 0;
}
