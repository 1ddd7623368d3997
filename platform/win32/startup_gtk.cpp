// The start-up pages are plain dialogs: check boxes one per row, each combo
// beside its label, the tip box and the buttons.
#include <utility>

#include "platform/win32/dialog.h"
#include "platform/win32/msgbox.h"
#include "platform/win32/startup.h"

namespace {

// When set, it answers pages in place of the GTK dialog.
Plat_StartupPageAnswerer g_answerer;

// Presents a Plat_PageHandler as a Plat_DialogHandler: Layout translates the page's description
// into one flat list of controls, while clicks, selections, tips and the final position go back to
// the page. m_result holds the id that ends the dialog, and Ended hands it out.
class PageDialog final : public Plat_DialogHandler {
  public:
    PageDialog(Plat_PageHandler& page, int closeId) : m_page(page), m_closeId(closeId) {}

    Plat_DialogLayout Layout() override {
        const Plat_PageLayout page = m_page.Layout();
        Plat_DialogLayout layout;
        layout.title = page.title;
        layout.tipId = page.tipId;
        layout.defaultButton = page.defaultButton;
        layout.placeAt = page.placeAt;
        layout.origin = page.origin;
        for (const Plat_PageCheck& c : page.checks) {
            Plat_Control check;
            check.kind = Plat_ControlKind::Check;
            check.id = c.id;
            check.text = c.text;
            check.checked = c.checked;
            check.enabled = c.enabled;
            layout.controls.push_back(check);
        }
        for (const Plat_PageCombo& c : page.combos) {
            // Only the text is set here: the label keeps the default kind and id, and the combo
            // that follows joins its row through sameRow.
            Plat_Control label;
            label.text = c.label;
            layout.controls.push_back(label);
            Plat_Control combo;
            combo.kind = Plat_ControlKind::Combo;
            combo.id = c.id;
            combo.sameRow = true;
            combo.items = c.items;
            combo.selected = c.selected;
            combo.enabled = c.enabled;
            layout.controls.push_back(combo);
        }
        // Layout can run again with other buttons, so the flag is worked out afresh each time.
        m_cancelButton = false;
        for (const Plat_PageButton& b : page.buttons) {
            Plat_Control button;
            button.kind = Plat_ControlKind::Button;
            button.id = b.id;
            button.text = b.text;
            layout.controls.push_back(button);
            m_cancelButton = m_cancelButton || b.id == PLAT_DIALOG_CANCEL;
        }
        return layout;
    }
    void Clicked(int id) override {
        // Escape and the close button mean the page's own cancel button
        // where it has one.
        if (id == PLAT_DIALOG_CANCEL && !m_cancelButton) {
            // The page is not told of this click. closeId must not be 0 here, since Ended takes 0
            // to mean that the dialog is still open.
            m_result = m_closeId;
            return;
        }
        // A click that returns 0 leaves m_result alone, so it cannot cancel an ending already
        // decided.
        if (const int result = m_page.Clicked(id); result != 0) m_result = result;
    }
    void Selected(int id, int index) override { m_page.Selected(id, index); }
    const char* Tip(int id) override { return m_page.Tip(id); }
    void Placed(POINT topLeft) override { m_page.Placed(topLeft); }
    bool Ended(int* result) override {
        if (m_result == 0) return false;
        *result = m_result;
        return true;
    }

  private:
    Plat_PageHandler& m_page;
    int m_closeId;
    int m_result = 0;
    bool m_cancelButton = false;
};

} // namespace

void Plat_SetStartupPageAnswerer(Plat_StartupPageAnswerer answerer) {
    g_answerer = std::move(answerer);
}

int Plat_RunStartupPage(Plat_PageHandler& handler, int closeId) {
    // Tested before InitCommonControlsEx, so pages can be answered where there is no display.
    if (g_answerer) return g_answerer(handler);
    if (!InitCommonControlsEx()) return 0;
    PageDialog dialog(handler, closeId);
    const int result = Plat_RunDialog(nullptr, dialog);
    // A quit during the page closes it.
    return result == -1 ? closeId : result;
}
