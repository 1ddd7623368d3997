// The option sheet (dialog 163): a tab control over five pages that edit the
// options live. One page exists at a time; a page stores its values when it is
// destroyed, which happens on every tab change and when the sheet ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/dialog.h"
#include "platform/win32/types.h"

constexpr int OPTSHEET_DIALOG = 163;
constexpr int OPTSHEET_TAB_CONTROL = 1203;
constexpr int OPTSHEET_TIP = 1010;
constexpr int OPTSHEET_CLOSE = 1; // "关闭"
constexpr int OPTSHEET_STATIC = -1;

// Commands that open the sheet, and the tab each one selects.
constexpr int OPTSHEET_CMD_SOUND = 40077;   // menu, F8: tab 0
constexpr int OPTSHEET_CMD_MESSAGE = 40068; // F9: tab 1
constexpr int OPTSHEET_CMD_VOICE = 40097;   // F11: tab 2
constexpr int OPTSHEET_CMD_OTHER = 40090;   // F10: tab 3
constexpr int OPTSHEET_CMD_INFO = 40078;    // F7: tab 4

enum : int {
    OPTTAB_SOUND = 0,
    OPTTAB_MESSAGE = 1,
    OPTTAB_VOICE = 2,
    OPTTAB_OTHER = 3,
    OPTTAB_INFO = 4,
    OPTTAB_COUNT = 5,
};

// Page dialogs.
constexpr int OPTPAGE_SOUND = 137;
constexpr int OPTPAGE_MESSAGE = 166;
constexpr int OPTPAGE_VOICE = 165;
constexpr int OPTPAGE_OTHER = 145;
constexpr int OPTPAGE_INFO = 167;

// Sound page.
constexpr int IDC_SND_MUSIC = 1134;
constexpr int IDC_SND_EFFECT = 1135;
constexpr int IDC_SND_CDDA = 1136;
constexpr int IDC_SND_PCM = 1137;
constexpr int IDC_SND_VOICE = 1138;
// Message page.
constexpr int IDC_MSG_HUE = 1006;
constexpr int IDC_MSG_SATURATION = 1108;
constexpr int IDC_MSG_VALUE = 1009;
constexpr int IDC_MSG_ALPHA = 1256;
constexpr int IDC_MSG_SKIPUNSEEN = 1188;
constexpr int IDC_MSG_RUBY = 1190;
constexpr int IDC_MSG_VOICESKIP = 1149;
constexpr int IDC_MSG_INTERVAL = 1196;
constexpr int IDC_MSG_INTERVAL_TEXT = 1213;
// Voice page.
constexpr int IDC_VOICE_MALE = 1214;
constexpr int IDC_VOICE_FEMALE = 1217;
// Other page.
constexpr int IDC_OTH_BALOON = 1209;
constexpr int IDC_OTH_BALOONTIME = 1210;
constexpr int IDC_OTH_BALOONTIME_TEXT = 1212;
constexpr int IDC_OTH_AUTOMOVE = 1211;
constexpr int IDC_OTH_SPEED = 1213;
constexpr int IDC_OTH_SPEED_TEXT = 1219;
constexpr int IDC_OTH_EFFECT = 1241;
constexpr int IDC_OTH_SLOWMOTION = 1242;
constexpr int IDC_OTH_LIMITVISUAL = 1243;
constexpr int IDC_OTH_FILTERMIN = 1255;
constexpr int IDC_OTH_FILTERMAG = 1258;
// Information page.
constexpr int IDC_INFO_COPY = 1206;
constexpr int IDC_INFO_LOG = 1207;
constexpr int IDC_INFO_DETAIL = 1227;
constexpr int IDC_INFO_CPU = 1225;
constexpr int IDC_INFO_MEMORY = 1226;
constexpr int IDC_INFO_DRIVE = 1228;
constexpr int IDC_INFO_OS = 1229;
constexpr int IDC_INFO_DRIVETOTAL = 1230;
constexpr int IDC_INFO_DRIVEFREE = 1231;
constexpr int IDC_INFO_ADAPTER = 1232;
constexpr int IDC_INFO_ADAPTERVERSION = 1233;
constexpr int IDC_INFO_SOUND = 1234;
constexpr int IDC_INFO_SOUNDVERSION = 1235;
constexpr int IDC_INFO_FREQUENCY = 1236;

// The tab a command opens (40068 → 1, 40078 → 4, 40090 → 3, 40097 → 2,
// anything else → 0).
int App_OptionTabOf(int command);

// One page: its controls as a dialog would hold them, and its logic. The
// destructor does not store anything; the sheet calls Destroy first.
class OptionPage {
  public:
    explicit OptionPage(int dialog) : m_dialog(dialog) {}
    virtual ~OptionPage() = default;
    OptionPage(const OptionPage&) = delete;
    OptionPage& operator=(const OptionPage&) = delete;

    int Dialog() const { return m_dialog; }
    const std::vector<Plat_Control>& Controls() const { return m_controls; }
    // The control of that id, or null.
    const Plat_Control* Find(int id) const;

    virtual void Init() = 0;
    // Stores the page's values (WM_DESTROY).
    virtual void Destroy() {}
    virtual void Clicked(int /*id*/) {}
    virtual void Selected(int /*id*/, int /*index*/) {}
    virtual void Scrolled(int /*id*/, int /*position*/, bool /*dragging*/) {}
    virtual const char* Tip(int /*id*/) const { return nullptr; }

  protected:
    Plat_Control& Add(Plat_ControlKind kind, int id, const std::string& text);
    Plat_Control* Get(int id);
    bool Checked(int id) const;
    void SetChecked(int id, bool on);
    int Position(int id) const;
    void SetText(int id, const std::string& text);
    void Enable(int id, bool on);

    std::vector<Plat_Control> m_controls;

  private:
    int m_dialog;
};

// Creates the page of a tab, initialised; null for an index outside 0..4.
std::unique_ptr<OptionPage> App_CreateOptionPage(int tab);

// The sheet's logic: the tab table, the current page and the end.
class OptionSheet final : public Plat_DialogHandler {
  public:
    explicit OptionSheet(int command);
    ~OptionSheet() override;

    int Tab() const { return m_tab; }
    OptionPage* Page() const { return m_page.get(); }
    // Destroys the current page (it stores its values); the sheet then shows
    // no page until the next tab change.
    void Close();

    Plat_DialogLayout Layout() override;
    void Clicked(int id) override;
    void Selected(int id, int index) override;
    void Scrolled(int id, int position, bool dragging) override;
    void TabChanged(int index) override;
    const char* Tip(int id) override;
    bool Ended(int* result) override;

  private:
    int m_tab = 0;
    std::unique_ptr<OptionPage> m_page;
    bool m_ended = false;
};

// Shows the sheet with dialog mode on, on the tab the command chooses; every
// change is live and each page stores its values when it goes. Returns 0.
int App_RunOptionSheet(HWND owner, int command);

// The drive (mount point) holding a path, from the information record's
// drives; null when none holds it.
struct SystemDrive;
struct SystemInfo;
const SystemDrive* App_DriveOfPath(const SystemInfo* info, const char* path);
