/*
 * Describes the about dialog as a list of controls and hands it to the platform's dialog runner,
 * to be shown over the owner window. The handler lives on the stack for that one run: Layout
 * supplies the controls, Clicked stores the id that closes the box, and Ended reports it once
 * there is one.
 */
#include "app/AboutBox.h"

#include <cstdio>
#include <string>

#include "engine/app/App.h"
#include "engine/core/Product.h"
#include "platform/win32/dialog.h"

namespace {

// Texts in the game's code page.
const char kTitle[] = "\xB9\xD8\xD3\xDA";                                  // 关于
const char kOk[] = "\xC8\xB7\xB6\xA8";                                     // 确定
const char kSecondLine[] = "\xB0\xE6\xC8\xA8\xCB\xF9\xD3\xD0 (C) Velmora"; // 版权所有 (C) Velmora
const char kCredits[] =
    "\xB3\xCC\xD0\xF2\xD3\xEB\xC3\xC0\xCA\xF5\xA3\xBAVelmora " // 程序与美术：Velmora 制作组
    "\xD6\xC6\xD7\xF7\xD7\xE9";

class AboutBox final : public Plat_DialogHandler {
  public:
    Plat_DialogLayout Layout() override {
        Plat_DialogLayout layout;
        layout.title = kTitle;
        // Must match the id of the OK button below.
        layout.defaultButton = 1;
        Plat_Control icon;
        icon.kind = Plat_ControlKind::Icon;
        icon.id = IDC_ABOUT_ICON;
        layout.controls.push_back(icon);

        char version[32];
        // The minor number is padded to two digits: 1 and 5 give " Ver.1.05". Even two
        // 11-character ints need only 29 bytes with the terminator.
        std::snprintf(version, sizeof version, " Ver.%d.%02d", PRODUCT_VERSION_MAJOR, PRODUCT_VERSION_MINOR);
        Plat_Control text;
        text.kind = Plat_ControlKind::Label;
        text.id = IDC_ABOUT_TEXT;
        text.text = std::string(WindowTitle) + version + "\r\n" + kSecondLine;
        text.sameRow = true;
        layout.controls.push_back(text);

        Plat_Control credits;
        credits.kind = Plat_ControlKind::Label;
        credits.id = IDC_ABOUT_CREDITS;
        credits.text = kCredits;
        layout.controls.push_back(credits);

        Plat_Control ok;
        ok.kind = Plat_ControlKind::Button;
        ok.id = 1;
        ok.text = kOk;
        layout.controls.push_back(ok);
        return layout;
    }
    void Clicked(int id) override {
        if (id == 1 || id == PLAT_DIALOG_CANCEL) m_result = id;
    }
    bool Ended(int* result) override {
        // Zero means the box is still open, so an id that closes it must be nonzero.
        if (m_result == 0) return false;
        if (result) *result = m_result;
        return true;
    }

  private:
    int m_result = 0;
};

} // namespace

int App_ShowAboutBox(HWND owner) {
    AboutBox box;
    return Plat_RunDialog(owner, box);
}
