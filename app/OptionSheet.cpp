/*
 * Drives the tabbed option dialog: a command picks a tab, the tab picks a page object, and the
 * dialog's callbacks are passed on to that page. The page helpers work on a plain list of controls
 * looked up by id, and an unknown id is ignored or reads as unchecked or 0. Once the sheet has
 * ended, clicks, selections, scrolls and tab changes do nothing. The drive lookup stands apart
 * from the sheet and matches a path to its mount point.
 */
#include "app/OptionSheet.h"

#include <cstring>

#include "engine/app/App.h"
#include "engine/core/SystemInfo.h"

namespace {

const char* const kTitle = "\xBB\xB7\xBE\xB3\xD1\xA1\xCF\xEE"; // 环境选项
const char* const kCloseText = "\xB9\xD8\xB1\xD5";             // 关闭
const char* const kCloseTip = "\xB9\xD8\xB1\xD5\xB4\xB0\xBF\xDA\xBB\xD8\xB5\xBD\xD3\xCE\xCF\xB7\xD6\xD0\xA1"
                              "\xA3"; // 关闭窗口回到游戏中。

// The order must follow the OPTTAB_ values, since the index of the chosen tab is also the index of
// the page to create.
const char* const kTabTexts[OPTTAB_COUNT] = {
    "\xC9\xF9\xD2\xF4",                 // 声音
    "\xD0\xC5\xCF\xA2",                 // 信息
    "\xD3\xEF\xD2\xF4",                 // 语音
    "\xC6\xE4\xCB\xFB",                 // 其他
    "\xCF\xB5\xCD\xB3\xD0\xC5\xCF\xA2", // 系统信息
};

// A mount point holds the path when it is the path itself or a leading run of
// whole components of it.
bool RootHolds(const char* root, const char* path) {
    const size_t n = std::strlen(root);
    if (n == 0 || std::strncmp(root, path, n) != 0) return false;
    // Reading path[n] is in bounds because n characters matched before any terminator. The root
    // "/home" holds "/home" and "/home/a" but not "/homes"; a root ending in a slash already stops
    // at a component boundary.
    return root[n - 1] == '/' || path[n] == '\0' || path[n] == '/';
}

} // namespace

int App_OptionTabOf(int command) {
    switch (command) {
    case OPTSHEET_CMD_MESSAGE:
        return OPTTAB_MESSAGE;
    case OPTSHEET_CMD_INFO:
        return OPTTAB_INFO;
    case OPTSHEET_CMD_OTHER:
        return OPTTAB_OTHER;
    case OPTSHEET_CMD_VOICE:
        return OPTTAB_VOICE;
    default:
        return OPTTAB_SOUND;
    }
}

const SystemDrive* App_DriveOfPath(const SystemInfo* info, const char* path) {
    if (!info || !path) return nullptr;
    const SystemDrive* best = nullptr;
    size_t bestLength = 0;
    for (const SystemDrive& d : info->drives) {
        if (!d.present || !RootHolds(d.root, path)) continue;
        const size_t n = std::strlen(d.root);
        // The longest root wins: for "/home/a", "/home" (5) replaces "/" (1). On equal lengths the
        // earlier drive stays. The result points into the caller's record, so it lives no longer
        // than that.
        if (!best || n > bestLength) {
            best = &d;
            bestLength = n;
        }
    }
    return best;
}

// ---- Page controls ----------------------------------------------------------

const Plat_Control* OptionPage::Find(int id) const {
    for (const Plat_Control& c : m_controls)
        if (c.id == id) return &c;
    return nullptr;
}

// The reference is good only until the next Add, which may move the whole vector.
Plat_Control& OptionPage::Add(Plat_ControlKind kind, int id, const std::string& text) {
    Plat_Control& c = m_controls.emplace_back();
    c.kind = kind;
    c.id = id;
    c.text = text;
    return c;
}

Plat_Control* OptionPage::Get(int id) {
    for (Plat_Control& c : m_controls)
        if (c.id == id) return &c;
    return nullptr;
}

bool OptionPage::Checked(int id) const {
    const Plat_Control* c = Find(id);
    return c && c->checked;
}

void OptionPage::SetChecked(int id, bool on) {
    Plat_Control* c = Get(id);
    if (!c) return;
    // A radio button takes the check from the others of its group.
    if (on && c->kind == Plat_ControlKind::Radio)
        for (Plat_Control& other : m_controls)
            if (other.kind == Plat_ControlKind::Radio && other.group == c->group) other.checked = false;
    // Set last, because the loop above also clears this control when it is a radio button.
    c->checked = on;
}

int OptionPage::Position(int id) const {
    const Plat_Control* c = Find(id);
    return c ? c->position : 0;
}

void OptionPage::SetText(int id, const std::string& text) {
    if (Plat_Control* c = Get(id)) c->text = text;
}

void OptionPage::Enable(int id, bool on) {
    if (Plat_Control* c = Get(id)) c->enabled = on;
}

// ---- The sheet --------------------------------------------------------------

OptionSheet::OptionSheet(int command) : m_tab(App_OptionTabOf(command)) {
    m_page = App_CreateOptionPage(m_tab);
}

OptionSheet::~OptionSheet() {
    Close();
}

// Dropping the page makes a second call do nothing, so the end of the sheet, the runner and the
// destructor can each call this and the values are stored once.
void OptionSheet::Close() {
    if (!m_page) return;
    m_page->Destroy();
    m_page.reset();
}

Plat_DialogLayout OptionSheet::Layout() {
    Plat_DialogLayout layout;
    layout.title = kTitle;
    layout.tabs.assign(std::begin(kTabTexts), std::end(kTabTexts));
    layout.tab = m_tab;
    layout.tipId = OPTSHEET_TIP;
    layout.defaultButton = OPTSHEET_CLOSE;
    // A copy, so the close button added below never enters the page's own list.
    if (m_page) layout.controls = m_page->Controls();
    Plat_Control close;
    close.kind = Plat_ControlKind::Button;
    close.id = OPTSHEET_CLOSE;
    close.text = kCloseText;
    layout.controls.push_back(close);
    return layout;
}

void OptionSheet::Clicked(int id) {
    if (m_ended) return;
    if (id == OPTSHEET_CLOSE || id == PLAT_DIALOG_CANCEL) {
        Close();
        m_ended = true;
        return;
    }
    if (m_page) m_page->Clicked(id);
}

void OptionSheet::Selected(int id, int index) {
    if (m_page && !m_ended) m_page->Selected(id, index);
}

void OptionSheet::Scrolled(int id, int position, bool dragging) {
    if (m_page && !m_ended) m_page->Scrolled(id, position, dragging);
}

void OptionSheet::TabChanged(int index) {
    if (m_ended) return;
    // The old page stores its values before the next one is initialised. An index without a page
    // leaves none, which the other methods check for.
    Close();
    m_tab = index;
    m_page = App_CreateOptionPage(index);
}

const char* OptionSheet::Tip(int id) {
    if (id == OPTSHEET_CLOSE || id == PLAT_DIALOG_CANCEL) return kCloseTip;
    return m_page ? m_page->Tip(id) : nullptr;
}

bool OptionSheet::Ended(int* result) {
    if (m_ended && result) *result = 0;
    return m_ended;
}

int App_RunOptionSheet(HWND owner, int command) {
    App_SetDialogMode(1);
    {
        OptionSheet sheet(command);
        Plat_RunDialog(owner, sheet);
        // However the dialog went (no display, WM_QUIT), the page stores its values.
        sheet.Close();
    }
    // The inner block has already destroyed the sheet, so the page's storing runs while dialog
    // mode is still on.
    App_SetDialogMode(0);
    return 0;
}
