// The start-up dialog and the display settings it chooses. Each page's logic
// is a plain class; a view only shows its state and forwards the player's
// clicks and selections.
#pragma once

#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

constexpr int STARTUP_PAGE_BASIC = 109;
constexpr int STARTUP_PAGE_ADVANCED = 210;

// Results (the id of the button that ended the page).
constexpr int STARTUP_RESULT_START = 1;
constexpr int STARTUP_RESULT_QUIT = 2;
constexpr int STARTUP_RESULT_ADVANCED = 3;
constexpr int STARTUP_RESULT_BASIC = 1246;

// Controls of the two pages.
constexpr int IDC_STARTUP_TIP = 1010;
constexpr int IDC_STARTUP_FULLSCREEN = 1001;
constexpr int IDC_STARTUP_FULLCOLOR = 1002;
constexpr int IDC_STARTUP_VSYNC = 1003;
constexpr int IDC_STARTUP_HWCURSOR = 1216;
constexpr int IDC_STARTUP_DRAWMODE = 1201;
constexpr int IDC_STARTUP_DEPTH = 1242;
constexpr int IDC_STARTUP_DEPTH_LABEL = 1253;
constexpr int IDC_STARTUP_FIELDREDUCE = 1243;
constexpr int IDC_STARTUP_CHARREDUCE = 1244;
constexpr int IDC_STARTUP_MODES = 1264;
constexpr int IDC_STARTUP_DESKTOP = 1265;
constexpr int IDC_STARTUP_DEFAULTS = 1266;

constexpr int STARTUP_DRAWMODE_CUSTOM = 4;

extern int HWCursor;    // the device's colour cursor is used
extern int FieldReduce; // field texture reduction, 0..2
extern int CharReduce;  // character texture reduction, 0..1

// Item texts of the combos (code page 936).
extern const char* const StartupDrawModeNames[5];
extern const char* const StartupFieldReduceNames[3];
extern const char* const StartupCharReduceNames[2];

struct StartupPreset {
    DWORD fullcolor;
    DWORD depthFormat;
    DWORD fieldReduce;
    DWORD charReduce;
};
// Presets 0..3 of the draw-mode combo.
extern const StartupPreset StartupPresets[4];

struct StartupCheck {
    bool checked = false;
    bool enabled = true;
};

struct StartupDepthChoice {
    const char* text;
    D3DFORMAT format;
};

// The tip shown in control 1010 while the cursor is over a control, or null.
const char* App_StartupTip(int control);

// The logic of one page. Every command writes sub-key "main" at once and
// refills the page from it, so the state always shows what is stored.
class StartupDialogPage {
  public:
    explicit StartupDialogPage(int page);
    virtual ~StartupDialogPage() = default;

    int Page() const { return m_page; }
    // Whether the page shows that control; the view offers only these.
    virtual bool HasControl(int id) const = 0;
    // "<title><+> Ver.1.10"
    std::string Title() const;

    // Reads the settings and fills the page (App_InitStartupDialog).
    void Init();
    // A button or check box was clicked (a check box toggles first). Returns
    // the result that ends the page, or 0 when the page stays.
    int Click(int id);
    // A combo or list selection changed.
    void Select(int id, int index);
    // When the page ends with "start": a stored screen size the adapter lacks
    // falls back to a working one (logged); fills ScreenWidth/ScreenHeight
    // and the present parameters.
    void Finish();

    StartupCheck Fullscreen;     // 1001
    StartupCheck Fullcolor;      // 1002
    StartupCheck Vsync;          // 1003
    StartupCheck HardwareCursor; // 1216
    int DrawMode = 0;            // 1201
    int FieldReduceIndex = 0;    // 1243
    int CharReduceIndex = 0;     // 1244
    bool DepthEnabled = false;   // 1242 and its label 1253
    std::vector<StartupDepthChoice> DepthChoices;
    int DepthSelected = -1;
    D3DDISPLAYMODE Desktop{};
    std::vector<D3DDISPLAYMODE> Modes; // 1264, in list order
    std::vector<std::string> ModeTexts;
    int ModeSelected = -1;
    // The entry of a window size the display has no mode of, -1 when none:
    // the size the start's window takes, shown when no stored mode is listed.
    int WindowEntry = -1;
    // Whether the selection only shows the start's fallback (no listed mode
    // is stored); Finish then decides as from nothing selected.
    bool StartModeShown = false;
    DWORD SkipOp = 0; // read, shown by no control

  private:
    // With no listed mode stored, the box shows what the start takes
    // (Finish): a listed mode of the stored size at another rate, the window
    // the start falls back to, or the full-screen mode it falls back to.
    void SelectStartMode(bool windowed);
    void ApplyCheckBoxes(int from);
    void ApplyPreset(int mode);

    int m_page;
};

class StartupDialogBasic final : public StartupDialogPage {
  public:
    StartupDialogBasic() : StartupDialogPage(STARTUP_PAGE_BASIC) {}
    bool HasControl(int id) const override;
};

class StartupDialogAdvanced final : public StartupDialogPage {
  public:
    StartupDialogAdvanced() : StartupDialogPage(STARTUP_PAGE_ADVANCED) {}
    bool HasControl(int id) const override;
};

// Shows a page modally; the result is the id of the button that ended it:
// 1 start, 2 back to Windows, 3 advanced page, 1246 basic page. Without a
// view the page applies the stored settings and ends with "start" at once.
int App_RunStartupDialog(int page);
// Chooses the back-buffer and depth-stencil formats of PresentParameters.
void App_SelectFormats();
// The order of the screen-mode list: a before b.
bool App_CompareModes(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b);
// Adds a depth choice unless a non-zero format fails the depth-stencil match
// with the back-buffer format; true when added. Selects it when it equals
// the stored format.
bool App_AddDepthChoice(D3DFORMAT format, std::vector<StartupDepthChoice>& combo, const char* text,
                        D3DFORMAT stored, int* selected);
// Whether "sp1_exist.dat" exists among the data files.
bool App_HasSpecialData();

int App_GetTextureFilterMin();
int App_GetTextureFilterMag();
int App_GetFieldReduce();
int App_GetCharReduce();
int App_GetReflectLevel();
int App_GetBumpMap();
