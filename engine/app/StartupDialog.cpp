/*
 * Runs the start dialog's basic and advanced pages and turns the stored options into present
 * parameters for the device. A click or selection writes options through Opt_WriteMain, then Init
 * reads them back and rebuilds the mode list, check boxes and depth choices. StartupPageView
 * carries this state to the platform dialog and brings events back, letting through only controls
 * the page has. When the page ends with a start, Finish settles the final size and mode. Init and
 * Finish do nothing until D3DApp has its Direct3D interface.
 */
#include "engine/app/StartupDialog.h"

#include <algorithm>
#include <cstdio>

#include "engine/app/App.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/data/File.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/data/PathKind.h"
#include "engine/core/Product.h"
#include "platform/win32/startup.h"

// Init overwrites these three from the stored options; HWCursor then stays 0 on a card without a
// colour cursor.
int HWCursor = 1;
int FieldReduce = 0;
int CharReduce = 0;

// Entries 0 to 3 go by index with StartupPresets; the last has no preset, and ApplyPreset then
// stores only the draw mode.
const char* const StartupDrawModeNames[5] = {"\xB8\xDF\xBB\xAD\xD6\xCA", "\xB1\xEA\xD7\xBC",
                                             "\xBD\xCF\xB2\xEE", "\xD7\xEE\xB2\xEE",
                                             "\xD7\xD4\xB6\xA8\xD2\xE5"};
// The index is the FieldReduce value that Select stores, so the order must not change.
const char* const StartupFieldReduceNames[3] = {"\xD5\xFD\xB3\xA3\xB4\xF3\xD0\xA1", "1/2\xB4\xF3\xD0\xA1",
                                                "1/4\xB4\xF3\xD0\xA1"};
const char* const StartupCharReduceNames[2] = {"\xD5\xFD\xB3\xA3\xB4\xF3\xD0\xA1", "1/2\xB4\xF3\xD0\xA1"};

// Indexed by draw mode. Depth format 0 is the AUTO entry, so the first two presets leave the depth
// to App_SelectFormats, while the last two ask for D16.
const StartupPreset StartupPresets[4] = {
    {1, 0, 0, 0},
    {0, 0, 0, 0},
    {0, D3DFMT_D16, 1, 0},
    {0, D3DFMT_D16, 2, 1},
};

namespace {

struct TipEntry {
    int control;
    const char* text;
};

// Control 1245 has a tip but no page shows it.
const TipEntry Tips[] = {
#include "engine/app/StartupTips.inc"
};

// Smallest size the list offers, and the size used when the stored one does not fit.
constexpr UINT MIN_WIDTH = 800;
constexpr UINT MIN_HEIGHT = 600;

int FormatBitsOf(D3DFORMAT format) {
    int bits = 0;
    D3D_GetFormatName(format, &bits);
    return bits;
}

bool CanWindow() {
    return (D3DApp->SupportFlags & D3DAPP_SUPPORT_WINDOWED) != 0;
}

// The format is not compared, because Init lets only modes with the back buffer's format into the
// list.
bool SameMode(const D3DDISPLAYMODE& m, UINT width, UINT height, UINT refresh) {
    return m.Width == width && m.Height == height && m.RefreshRate == refresh;
}

// A mode as the list shows it; the rate is in Hz.
std::string ModeText(const D3DDISPLAYMODE& m) {
    char text[64];
    std::snprintf(text, sizeof text, "%d x %d x %d %dHz ", static_cast<int>(m.Width),
                  static_cast<int>(m.Height), FormatBitsOf(m.Format), static_cast<int>(m.RefreshRate));
    return text;
}

// Of the listed modes of that size, the one at the desktop's rate, else the fastest.
int FindSize(const std::vector<D3DDISPLAYMODE>& modes, UINT width, UINT height, UINT desktopRate) {
    // Needs the order of App_CompareModes: modes of one size stand by rising rate, so the last
    // match is the fastest. With 60, 75 and 85 Hz listed, a 75 Hz desktop picks 75 and a 70 Hz
    // desktop picks 85. No match gives -1.
    int found = -1;
    for (size_t i = 0; i < modes.size(); ++i) {
        if (modes[i].Width != width || modes[i].Height != height) continue;
        if (modes[i].RefreshRate == desktopRate) return static_cast<int>(i);
        found = static_cast<int>(i);
    }
    return found;
}

} // namespace

const char* App_StartupTip(int control) {
    for (const TipEntry& tip : Tips)
        if (tip.control == control) return tip.text;
    return nullptr;
}

// Sorts by bits, width, height and then rate. FindSize and the insertion in SelectStartMode both
// rely on this order.
bool App_CompareModes(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    const int bitsA = FormatBitsOf(a.Format);
    const int bitsB = FormatBitsOf(b.Format);
    if (bitsA != bitsB) return bitsA < bitsB;
    if (a.Width != b.Width) return a.Width < b.Width;
    if (a.Height != b.Height) return a.Height < b.Height;
    return a.RefreshRate < b.RefreshRate;
}

// Adds the entry only if the adapter can pair the depth format with the current back buffer, so
// App_SelectFormats must have run before. Rejected formats leave no hole: without D16, "24bit"
// moves up to index 1, which is why Select goes through DepthChoices instead of a fixed table.
// *selected is untouched unless the stored format is added.
bool App_AddDepthChoice(D3DFORMAT format, std::vector<StartupDepthChoice>& combo, const char* text,
                        D3DFORMAT stored, int* selected) {
    if (format != 0) {
        const D3DFORMAT back = PresentParameters.BackBufferFormat;
        if (FAILED(D3DApp->Direct3D->CheckDepthStencilMatch(D3DApp->Adapter, D3DApp->DeviceType, back, back,
                                                            format)))
            return false;
    }
    combo.push_back({text, format});
    if (format == stored && selected) *selected = static_cast<int>(combo.size()) - 1;
    return true;
}

bool App_HasSpecialData() {
    return File_Exists(File_MakePath(PATH_DATA, "sp1_exist.dat"));
}

int App_GetTextureFilterMin() {
    return TextureFilterMin;
}
int App_GetTextureFilterMag() {
    return TextureFilterMag;
}
int App_GetFieldReduce() {
    return FieldReduce;
}
int App_GetCharReduce() {
    return CharReduce;
}
int App_GetReflectLevel() {
    return ReflectLevel;
}
int App_GetBumpMap() {
    return BumpMap;
}

StartupDialogPage::StartupDialogPage(int page) : m_page(page) {}

std::string StartupDialogPage::Title() const {
    char text[256];
    std::snprintf(text, sizeof text, "%s%s Ver.%d.%02d", WindowTitle, App_HasSpecialData() ? "+" : "",
                  PRODUCT_VERSION_MAJOR, PRODUCT_VERSION_MINOR);
    return text;
}

// Rebuilds the whole page from the stored options and is run again after each change. The order
// matters: the adapter first, then window or full-screen, then the formats, since the mode list
// and depth choices are filtered by the chosen back buffer format.
void StartupDialogPage::Init() {
    if (!D3DApp || !D3DApp->Direct3D) return;
    IDirect3D9* d3d = D3DApp->Direct3D;

    const DWORD devType = Opt_ReadMain("DevType");
    // A stored device type the adapter refuses falls back to HAL; a refused HAL is not tried a
    // second time.
    if (FAILED(D3DApp->SelectAdapter(0, static_cast<D3DDEVTYPE>(devType))) && devType != D3DDEVTYPE_HAL) {
        Log_Printf("Startup: device type %d not available, using HAL.", static_cast<int>(devType));
        D3DApp->SelectAdapter(0, D3DDEVTYPE_HAL);
    }

    const bool canWindow = CanWindow();
    // A card that cannot draw in a window is put in full-screen whatever the option says.
    const bool windowed = Opt_ReadMain("Fullscreen") == 0 && canWindow;
    PresentParameters.Windowed = windowed ? TRUE : FALSE;
    // Vsync counts only in full-screen; a window presents immediately.
    PresentParameters.PresentationInterval = (!windowed && Opt_ReadMain("Vsync") != 0)
                                                 ? D3DPRESENT_INTERVAL_DEFAULT
                                                 : D3DPRESENT_INTERVAL_IMMEDIATE;
    const bool colorCursor = (D3DApp->Caps.CursorCaps & D3DCURSORCAPS_COLOR) != 0;
    HWCursor = Opt_ReadMain("HWCursor") != 0 && colorCursor ? 1 : 0;

    // Reads PresentParameters.Windowed, so it must come after the lines above.
    App_SelectFormats();
    SkipOp = Opt_ReadMain("SkipOp");

    const D3DFORMAT back = PresentParameters.BackBufferFormat;
    Fullscreen = {!windowed, canWindow};
    // Shows the format really in use, not the option: a window takes the desktop's, so the box is
    // locked there.
    Fullcolor = {FormatBitsOf(back) > 16,
                 !windowed && (D3DApp->SupportFlags & D3DAPP_SUPPORT_FULLSCREEN) != 0};
    Vsync = {PresentParameters.PresentationInterval == D3DPRESENT_INTERVAL_DEFAULT, !windowed};
    HardwareCursor = {HWCursor != 0, colorCursor};

    DrawMode = static_cast<int>(Opt_ReadMain("DrawMode"));

    Desktop = D3DDISPLAYMODE{};
    d3d->GetAdapterDisplayMode(D3DApp->Adapter, &Desktop);
    ScreenWidth = static_cast<int>(Opt_ReadMain("ScreenWidth"));
    ScreenHeight = static_cast<int>(Opt_ReadMain("ScreenHeight"));
    UINT refresh = Opt_ReadMain("RefreshRate");
    // A window runs at the desktop's rate, and a stored 0 asks for that rate too.
    if (windowed || refresh == 0) refresh = Desktop.RefreshRate;

    Modes.clear();
    ModeTexts.clear();
    ModeSelected = -1;
    for (const D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
        const UINT count = d3d->GetAdapterModeCount(D3DApp->Adapter, format);
        for (UINT i = 0; i < count; ++i) {
            D3DDISPLAYMODE mode{};
            if (FAILED(d3d->EnumAdapterModes(D3DApp->Adapter, format, i, &mode))) continue;
            if (mode.Width < MIN_WIDTH || mode.Height < MIN_HEIGHT || mode.Format != back) continue;
            // A window must be smaller than the desktop both ways: on 1920x1080, 1600x900 can be
            // listed and 1920x1080 cannot. The rate test drops entries that differ only in a rate
            // the window would not use.
            if (windowed && (mode.Width >= Desktop.Width || mode.Height >= Desktop.Height ||
                             mode.RefreshRate != Desktop.RefreshRate))
                continue;
            Modes.push_back(mode);
        }
    }
    std::stable_sort(Modes.begin(), Modes.end(), App_CompareModes);
    // From here on ModeTexts[i] belongs to Modes[i]; insertions and removals must touch both.
    for (size_t i = 0; i < Modes.size(); ++i) {
        const D3DDISPLAYMODE& m = Modes[i];
        ModeTexts.push_back(ModeText(m));
        if (ModeSelected < 0 &&
            SameMode(m, static_cast<UINT>(ScreenWidth), static_cast<UINT>(ScreenHeight), refresh))
            ModeSelected = static_cast<int>(i);
    }
    WindowEntry = -1;
    StartModeShown = false;
    // The stored size and rate are not listed. SelectStartMode shows what a start would use
    // instead, and StartModeShown tells Finish that the selection is only a preview.
    if (ModeSelected < 0) {
        SelectStartMode(windowed);
        StartModeShown = ModeSelected >= 0;
    }
    if (ModeSelected >= 0) {
        PresentParameters.BackBufferWidth = Modes[ModeSelected].Width;
        PresentParameters.BackBufferHeight = Modes[ModeSelected].Height;
        // Direct3D 9 requires a refresh rate of 0 in windowed mode.
        PresentParameters.FullScreen_RefreshRateInHz = windowed ? 0 : Modes[ModeSelected].RefreshRate;
    }

    FieldReduce = static_cast<int>(Opt_ReadMain("FieldReduce"));
    CharReduce = static_cast<int>(Opt_ReadMain("CharReduce"));
    FieldReduceIndex = FieldReduce;
    CharReduceIndex = CharReduce;

    DepthChoices.clear();
    // Stays -1 when the stored depth format is not among the accepted ones.
    DepthSelected = -1;
    DepthEnabled = PresentParameters.EnableAutoDepthStencil != 0;
    if (DepthEnabled) {
        const auto stored = static_cast<D3DFORMAT>(Opt_ReadMain("DepthFormat"));
        App_AddDepthChoice(static_cast<D3DFORMAT>(0), DepthChoices, "AUTO", stored, &DepthSelected);
        App_AddDepthChoice(D3DFMT_D16, DepthChoices, "16bit", stored, &DepthSelected);
        App_AddDepthChoice(D3DFMT_D24X8, DepthChoices, "24bit", stored, &DepthSelected);
        App_AddDepthChoice(D3DFMT_D32, DepthChoices, "32bit", stored, &DepthSelected);
    }
}

// Predicts the choice Finish makes when the stored mode is not listed, without writing an option.
// The two must be changed together, or the list shows something other than what starts.
void StartupDialogPage::SelectStartMode(bool windowed) {
    const bool fits =
        ScreenWidth >= static_cast<int>(MIN_WIDTH) && ScreenHeight >= static_cast<int>(MIN_HEIGHT) &&
        ScreenWidth < static_cast<int>(Desktop.Width) && ScreenHeight < static_cast<int>(Desktop.Height);
    UINT width = static_cast<UINT>(ScreenWidth), height = static_cast<UINT>(ScreenHeight);
    if (!windowed) {
        ModeSelected = FindSize(Modes, width, height, Desktop.RefreshRate);
        if (ModeSelected >= 0) return;
        // With no window possible, or a size that would not fit one, 800x600 is next, then the
        // first listed mode. With a fitting size the code goes on below and shows the window
        // Finish would open.
        if (!CanWindow() || !fits) {
            ModeSelected = FindSize(Modes, MIN_WIDTH, MIN_HEIGHT, Desktop.RefreshRate);
            if (ModeSelected < 0 && !Modes.empty()) ModeSelected = 0;
            return;
        }
    } else if (!fits) {
        width = MIN_WIDTH;
        height = MIN_HEIGHT;
    }
    // The start takes a window of this size.
    for (size_t i = 0; i < Modes.size(); ++i)
        if (Modes[i].Width == width && Modes[i].Height == height) {
            ModeSelected = static_cast<int>(i);
            return;
        }
    // A window takes sizes the display has no mode of: the list offers it.
    const D3DDISPLAYMODE window{width, height, Desktop.RefreshRate, PresentParameters.BackBufferFormat};
    // upper_bound keeps the list sorted: 1000x700 goes between 800x600 and 1024x768. The index is
    // taken before insert, which makes the iterator invalid, and the text goes in at the same
    // index.
    const auto at = std::upper_bound(Modes.begin(), Modes.end(), window, App_CompareModes);
    WindowEntry = ModeSelected = static_cast<int>(at - Modes.begin());
    Modes.insert(at, window);
    ModeTexts.insert(ModeTexts.begin() + WindowEntry, ModeText(window));
}

// The chain of the check boxes: 1002 sets the custom draw mode, 1003/1216
// store every check box, 1001 stores full-screen.
void StartupDialogPage::ApplyCheckBoxes(int from) {
    if (from == IDC_STARTUP_FULLCOLOR) Opt_WriteMain("DrawMode", STARTUP_DRAWMODE_CUSTOM);
    // After a full-screen click the other boxes still show the old mode's state, such as Vsync
    // unchecked in a window, so they are not stored.
    if (from != IDC_STARTUP_FULLSCREEN) {
        Opt_WriteMain("Vsync", Vsync.checked ? 1 : 0);
        HWCursor = HardwareCursor.checked ? 1 : 0;
        Opt_WriteMain("HWCursor", static_cast<DWORD>(HWCursor));
        Opt_WriteMain("Fullcolor", Fullcolor.checked ? 1 : 0);
    }
    // A window must be smaller than the desktop; a stored size as wide or as high goes back to
    // 800x600.
    if (!Fullscreen.checked && (ScreenWidth >= static_cast<int>(Desktop.Width) ||
                                ScreenHeight >= static_cast<int>(Desktop.Height))) {
        Opt_WriteMain("ScreenWidth", MIN_WIDTH);
        Opt_WriteMain("ScreenHeight", MIN_HEIGHT);
    }
    Opt_WriteMain("Fullscreen", Fullscreen.checked ? 1 : 0);
}

// Presets exist for 0 to 3. Another mode, such as custom, is stored by itself and leaves colour,
// depth and texture settings alone.
void StartupDialogPage::ApplyPreset(int mode) {
    Opt_WriteMain("DrawMode", static_cast<DWORD>(mode));
    if (mode < 0 || mode > 3) return;
    const StartupPreset& p = StartupPresets[mode];
    Opt_WriteMain("Fullcolor", p.fullcolor);
    Opt_WriteMain("DepthFormat", p.depthFormat);
    FieldReduce = static_cast<int>(p.fieldReduce);
    Opt_WriteMain("FieldReduce", p.fieldReduce);
    CharReduce = static_cast<int>(p.charReduce);
    Opt_WriteMain("CharReduce", p.charReduce);
}

// Returns the id for the four result buttons, without storing anything, and 0 for other controls.
// Check boxes are flipped, stored by ApplyCheckBoxes and then read back by Init, which can reverse
// a choice the card does not support.
int StartupDialogPage::Click(int id) {
    switch (id) {
    case STARTUP_RESULT_START:
    case STARTUP_RESULT_QUIT:
    case STARTUP_RESULT_ADVANCED:
    case STARTUP_RESULT_BASIC:
        return id;
    case IDC_STARTUP_FULLSCREEN:
        Fullscreen.checked = !Fullscreen.checked;
        break;
    case IDC_STARTUP_FULLCOLOR:
        Fullcolor.checked = !Fullcolor.checked;
        break;
    case IDC_STARTUP_VSYNC:
        Vsync.checked = !Vsync.checked;
        break;
    case IDC_STARTUP_HWCURSOR:
        HardwareCursor.checked = !HardwareCursor.checked;
        break;
    case IDC_STARTUP_DESKTOP:
        Opt_WriteMain("Fullscreen", 1);
        Opt_WriteMain("ScreenWidth", Desktop.Width);
        Opt_WriteMain("ScreenHeight", Desktop.Height);
        Opt_WriteMain("RefreshRate", Desktop.RefreshRate);
        Opt_WriteMain("DrawMode", STARTUP_DRAWMODE_CUSTOM);
        // Only switched on here: a desktop of 16 bits or fewer leaves the option as it was.
        if (FormatBitsOf(Desktop.Format) > 16) Opt_WriteMain("Fullcolor", 1);
        Init();
        return 0;
    case IDC_STARTUP_DEFAULTS:
        Opt_WriteMain("ScreenWidth", MIN_WIDTH);
        Opt_WriteMain("ScreenHeight", MIN_HEIGHT);
        // Rate 0 means the desktop's rate. Full-screen, vsync and the hardware cursor are not part
        // of the defaults and keep their values.
        Opt_WriteMain("RefreshRate", 0);
        ApplyPreset(0);
        Init();
        return 0;
    default:
        return 0;
    }
    ApplyCheckBoxes(id);
    Init();
    return 0;
}

// index is a position in the list as last built by Init. Negative or too large ones change
// nothing; valid ones are stored, and Init then rebuilds the page, so earlier indexes may no
// longer fit.
void StartupDialogPage::Select(int id, int index) {
    if (index < 0) return;
    switch (id) {
    case IDC_STARTUP_DEPTH:
        if (static_cast<size_t>(index) >= DepthChoices.size()) return;
        Opt_WriteMain("DepthFormat", static_cast<DWORD>(DepthChoices[index].format));
        Opt_WriteMain("DrawMode", STARTUP_DRAWMODE_CUSTOM);
        break;
    case IDC_STARTUP_FIELDREDUCE:
        if (index >= 3) return;
        FieldReduce = index;
        Opt_WriteMain("FieldReduce", static_cast<DWORD>(index));
        Opt_WriteMain("DrawMode", STARTUP_DRAWMODE_CUSTOM);
        break;
    case IDC_STARTUP_CHARREDUCE:
        if (index >= 2) return;
        CharReduce = index;
        Opt_WriteMain("CharReduce", static_cast<DWORD>(index));
        Opt_WriteMain("DrawMode", STARTUP_DRAWMODE_CUSTOM);
        break;
    case IDC_STARTUP_MODES:
        if (static_cast<size_t>(index) >= Modes.size()) return;
        // The draw mode is left alone, unlike for depth and texture sizes, because the presets do
        // not include a screen size.
        Opt_WriteMain("ScreenWidth", Modes[index].Width);
        Opt_WriteMain("ScreenHeight", Modes[index].Height);
        Opt_WriteMain("RefreshRate", Modes[index].RefreshRate);
        break;
    case IDC_STARTUP_DRAWMODE:
        if (index > STARTUP_DRAWMODE_CUSTOM) return;
        ApplyPreset(index);
        break;
    default:
        return;
    }
    Init();
}

// Settles size, rate and windowing for the start. A full-screen mode that Init found listed needs
// no search and goes straight to the last two lines. Otherwise it tries the same size at another
// rate, then a window of that size, then 800x600, then the first listed mode, and at last a
// window.
void StartupDialogPage::Finish() {
    if (!D3DApp || !D3DApp->Direct3D) return;
    if (StartModeShown) {
        // The box only showed what the start takes: it decides as with no
        // listed mode stored, and the window's own entry goes.
        if (WindowEntry >= 0) {
            Modes.erase(Modes.begin() + WindowEntry);
            ModeTexts.erase(ModeTexts.begin() + WindowEntry);
        }
        ModeSelected = WindowEntry = -1;
        StartModeShown = false;
    }
    if (ModeSelected < 0 && !PresentParameters.Windowed) {
        // Full-screen needs a mode the adapter lists.
        int pick = FindSize(Modes, static_cast<UINT>(ScreenWidth), static_cast<UINT>(ScreenHeight),
                            Desktop.RefreshRate);
        // The stored size still sizes the window: a window of it beats another size.
        const bool fits =
            ScreenWidth >= static_cast<int>(MIN_WIDTH) && ScreenHeight >= static_cast<int>(MIN_HEIGHT) &&
            ScreenWidth < static_cast<int>(Desktop.Width) && ScreenHeight < static_cast<int>(Desktop.Height);
        // With 1000x700 stored and not listed, a 1920x1080 desktop gets a window of that size
        // rather than full-screen at 800x600.
        if (pick < 0 && CanWindow() && fits) {
            Log_Printf("Startup: no display mode %dx%d, starting windowed.", ScreenWidth, ScreenHeight);
            PresentParameters.Windowed = TRUE;
            PresentParameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
            // The back buffer must now match the desktop, so the formats are chosen again after
            // Windowed changed.
            App_SelectFormats();
            PresentParameters.BackBufferWidth = static_cast<UINT>(ScreenWidth);
            PresentParameters.BackBufferHeight = static_cast<UINT>(ScreenHeight);
            PresentParameters.FullScreen_RefreshRateInHz = 0;
            return;
        }
        if (pick < 0) pick = FindSize(Modes, MIN_WIDTH, MIN_HEIGHT, Desktop.RefreshRate);
        if (pick < 0 && !Modes.empty()) pick = 0;
        if (pick >= 0) {
            const D3DDISPLAYMODE& m = Modes[pick];
            // Logged before ScreenWidth and ScreenHeight are replaced, so both the wanted and the
            // used size appear.
            Log_Printf("Startup: display mode %dx%d %dHz not available, using %dx%d %dHz.", ScreenWidth,
                       ScreenHeight, static_cast<int>(Opt_ReadMain("RefreshRate")), static_cast<int>(m.Width),
                       static_cast<int>(m.Height), static_cast<int>(m.RefreshRate));
            ModeSelected = pick;
            ScreenWidth = static_cast<int>(m.Width);
            ScreenHeight = static_cast<int>(m.Height);
            PresentParameters.BackBufferWidth = m.Width;
            PresentParameters.BackBufferHeight = m.Height;
            PresentParameters.FullScreen_RefreshRateInHz = m.RefreshRate;
            return;
        }
        if (CanWindow()) {
            Log_Printf("Startup: no full-screen display mode, starting windowed.");
            PresentParameters.Windowed = TRUE;
            PresentParameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
            App_SelectFormats();
        }
    }
    if (PresentParameters.Windowed) {
        if (ScreenWidth < static_cast<int>(MIN_WIDTH) || ScreenHeight < static_cast<int>(MIN_HEIGHT) ||
            ScreenWidth >= static_cast<int>(Desktop.Width) ||
            ScreenHeight >= static_cast<int>(Desktop.Height)) {
            Log_Printf("Startup: window size %dx%d does not fit the desktop, using 800x600.", ScreenWidth,
                       ScreenHeight);
            ScreenWidth = static_cast<int>(MIN_WIDTH);
            ScreenHeight = static_cast<int>(MIN_HEIGHT);
        }
        PresentParameters.FullScreen_RefreshRateInHz = 0;
    }
    PresentParameters.BackBufferWidth = static_cast<UINT>(ScreenWidth);
    PresentParameters.BackBufferHeight = static_cast<UINT>(ScreenHeight);
}

namespace {
// HasControl looks ids up here. An id missing from a page's list gets no control in Layout, and
// its clicks and selections are dropped.
constexpr int BasicControls[] = {IDC_STARTUP_TIP,        IDC_STARTUP_FULLSCREEN, IDC_STARTUP_FULLCOLOR,
                                 IDC_STARTUP_DRAWMODE,   IDC_STARTUP_MODES,      IDC_STARTUP_DESKTOP,
                                 IDC_STARTUP_DEFAULTS,   STARTUP_RESULT_START,   STARTUP_RESULT_QUIT,
                                 STARTUP_RESULT_ADVANCED};
constexpr int AdvancedControls[] = {
    IDC_STARTUP_TIP,         IDC_STARTUP_FULLSCREEN, IDC_STARTUP_FULLCOLOR, IDC_STARTUP_VSYNC,
    IDC_STARTUP_HWCURSOR,    IDC_STARTUP_DRAWMODE,   IDC_STARTUP_DEPTH,     IDC_STARTUP_DEPTH_LABEL,
    IDC_STARTUP_FIELDREDUCE, IDC_STARTUP_CHARREDUCE, IDC_STARTUP_MODES,     IDC_STARTUP_DESKTOP,
    IDC_STARTUP_DEFAULTS,    STARTUP_RESULT_START,   STARTUP_RESULT_QUIT,   STARTUP_RESULT_BASIC};

template <size_t N> bool Contains(const int (&list)[N], int id) {
    return std::find(std::begin(list), std::end(list), id) != std::end(list);
}
} // namespace

bool StartupDialogBasic::HasControl(int id) const {
    return Contains(BasicControls, id);
}
bool StartupDialogAdvanced::HasControl(int id) const {
    return Contains(AdvancedControls, id);
}

namespace {

// Control texts (code page 936).
struct ControlText {
    int id;
    const char* text;
};
// Found by TextOf through the id, so the order is free. An ampersand marks the access key.
const ControlText ControlTexts[] = {
    {IDC_STARTUP_FULLSCREEN, "\xC8\xAB\xC6\xC1\xC4\xBB\xC6\xF4\xB6\xAF(&F)"},
    {IDC_STARTUP_FULLCOLOR, "\xCA\xB9\xD3\xC3\xD5\xE6\xB2\xCA\xC9\xAB\xCF\xD4\xCA\xBE(&C)"},
    {IDC_STARTUP_VSYNC, "\xB4\xB9\xD6\xB1\xCD\xAC\xB2\xBD(&V)"},
    {IDC_STARTUP_HWCURSOR, "\xD3\xB2\xBC\xFE\xB9\xE2\xB1\xEA(&H)"},
    {IDC_STARTUP_DRAWMODE, "\xBB\xAD\xD6\xCA"},
    {IDC_STARTUP_DEPTH, "Z\xBB\xBA\xB3\xE5"},
    {IDC_STARTUP_FIELDREDUCE, "\xB5\xD8\xD0\xCE\xCE\xC6\xC0\xED"},
    {IDC_STARTUP_CHARREDUCE, "\xC8\xCB\xCE\xEF\xCE\xC6\xC0\xED"},
    {IDC_STARTUP_MODES, "\xB7\xD6\xB1\xE6\xC2\xCA"},
    {STARTUP_RESULT_START, "\xC6\xF4\xB6\xAF\xD3\xCE\xCF\xB7"},
    {STARTUP_RESULT_QUIT, "\xBB\xD8\xB5\xBDWindows"},
    {STARTUP_RESULT_ADVANCED, "\xB8\xDF\xBC\xB6\xD1\xA1\xCF\xEE(&A)"},
    {STARTUP_RESULT_BASIC, "\xBB\xF9\xB1\xBE\xD1\xA1\xCF\xEE(&E)"},
    {IDC_STARTUP_DESKTOP, "\xCA\xB9\xD3\xC3\xD7\xC0\xC3\xE6\xB7\xD6\xB1\xE6\xC2\xCA"},
    {IDC_STARTUP_DEFAULTS, "\xBB\xD6\xB8\xB4\xC4\xAC\xC8\xCF\xD6\xB5"},
};

const char* TextOf(int id) {
    for (const ControlText& c : ControlTexts)
        if (c.id == id) return c.text;
    // An empty text, not null, because a string cannot be built from a null pointer.
    return "";
}

template <size_t N> std::vector<std::string> ItemsOf(const char* const (&names)[N]) {
    return std::vector<std::string>(std::begin(names), std::end(names));
}

// Where the pages stand, kept for the process from the first page that ended:
// switching pages does not move the dialog.
bool PageCornerKnown = false;
POINT PageCorner{};

// What the view shows of a page and how its events reach the logic.
class StartupPageView final : public Plat_PageHandler {
  public:
    explicit StartupPageView(StartupDialogPage& page) : m_page(page) {}

    Plat_PageLayout Layout() override {
        Plat_PageLayout layout;
        layout.title = m_page.Title();
        layout.tipId = IDC_STARTUP_TIP;
        layout.defaultButton = STARTUP_RESULT_START;
        layout.placeAt = PageCornerKnown;
        layout.origin = PageCorner;
        const std::pair<int, const StartupCheck*> checks[] = {{IDC_STARTUP_FULLSCREEN, &m_page.Fullscreen},
                                                              {IDC_STARTUP_FULLCOLOR, &m_page.Fullcolor},
                                                              {IDC_STARTUP_VSYNC, &m_page.Vsync},
                                                              {IDC_STARTUP_HWCURSOR, &m_page.HardwareCursor}};
        for (const auto& [id, check] : checks)
            if (m_page.HasControl(id))
                layout.checks.push_back({id, TextOf(id), check->checked, check->enabled});
        std::vector<std::string> depth;
        // Copied in DepthChoices order, so an index from the combo fits Select directly.
        for (const StartupDepthChoice& c : m_page.DepthChoices)
            depth.emplace_back(c.text);
        const Plat_PageCombo combos[] = {
            {IDC_STARTUP_DRAWMODE, TextOf(IDC_STARTUP_DRAWMODE), ItemsOf(StartupDrawModeNames),
             m_page.DrawMode, true},
            {IDC_STARTUP_MODES, TextOf(IDC_STARTUP_MODES), m_page.ModeTexts, m_page.ModeSelected, true},
            {IDC_STARTUP_DEPTH, TextOf(IDC_STARTUP_DEPTH), depth, m_page.DepthSelected, m_page.DepthEnabled},
            {IDC_STARTUP_FIELDREDUCE, TextOf(IDC_STARTUP_FIELDREDUCE), ItemsOf(StartupFieldReduceNames),
             m_page.FieldReduceIndex, true},
            {IDC_STARTUP_CHARREDUCE, TextOf(IDC_STARTUP_CHARREDUCE), ItemsOf(StartupCharReduceNames),
             m_page.CharReduceIndex, true},
        };
        for (const Plat_PageCombo& combo : combos) {
            if (!m_page.HasControl(combo.id)) continue;
            layout.combos.push_back(combo);
            Plat_PageCombo& added = layout.combos.back();
            // A stored option beyond the list, such as FieldReduce 5 with three items, shows as no
            // selection.
            if (added.selected >= static_cast<int>(added.items.size())) added.selected = -1;
        }
        for (int id : {IDC_STARTUP_DESKTOP, IDC_STARTUP_DEFAULTS, STARTUP_RESULT_START,
                       STARTUP_RESULT_ADVANCED, STARTUP_RESULT_BASIC, STARTUP_RESULT_QUIT})
            if (m_page.HasControl(id)) layout.buttons.push_back({id, TextOf(id)});
        return layout;
    }
    int Clicked(int id) override { return m_page.HasControl(id) ? m_page.Click(id) : 0; }
    void Selected(int id, int index) override {
        if (m_page.HasControl(id)) m_page.Select(id, index);
    }
    const char* Tip(int id) override { return App_StartupTip(id); }
    void Placed(POINT topLeft) override {
        PageCorner = topLeft;
        PageCornerKnown = true;
    }

  private:
    StartupDialogPage& m_page;
};

// Runs one page from Init to its result, with dialog mode on only while the page is up. Finish
// runs only for a start, so quitting or switching pages leaves the present parameters as Init set
// them.
int RunPage(StartupDialogPage& page) {
    page.Init();
    StartupPageView view(page);
    App_SetDialogMode(1);
    int result = Plat_RunStartupPage(view, STARTUP_RESULT_QUIT);
    App_SetDialogMode(0);
    // No display: the stored settings start the game.
    if (result == 0) result = STARTUP_RESULT_START;
    if (result == STARTUP_RESULT_START) page.Finish();
    return result;
}

} // namespace

// Shows a single page; values other than STARTUP_PAGE_ADVANCED give the basic one. Switching pages
// is not done here: the advanced or basic button comes back as the result.
int App_RunStartupDialog(int page) {
    if (page == STARTUP_PAGE_ADVANCED) {
        StartupDialogAdvanced dialog;
        return RunPage(dialog);
    }
    StartupDialogBasic dialog;
    return RunPage(dialog);
}

// Picks back buffer and depth format from the options. The adapter must be selected and Windowed
// set before, and code that changes Windowed has to call this again, as Finish does.
void App_SelectFormats() {
    if (!D3DApp || !D3DApp->Direct3D) return;
    IDirect3D9* d3d = D3DApp->Direct3D;
    const bool wantFullColor = Opt_ReadMain("Fullcolor") != 0;
    const bool fullColor = wantFullColor && (D3DApp->SupportFlags & D3DAPP_SUPPORT_FULLSCREEN);
    D3DFORMAT format = fullColor ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
    if (PresentParameters.Windowed) {
        D3DDISPLAYMODE desktop{};
        // A window shares the desktop's format, so the colour option has no say; if the query
        // fails, the format chosen above stays.
        if (SUCCEEDED(d3d->GetAdapterDisplayMode(D3DApp->Adapter, &desktop))) format = desktop.Format;
    } else if (wantFullColor && !fullColor) {
        Log_Printf("Startup: 32-bit full-screen format not available, using R5G6B5.");
    }
    PresentParameters.BackBufferFormat = format;
    if (!PresentParameters.EnableAutoDepthStencil) return;
    auto accepted = [&](D3DFORMAT depth) {
        return SUCCEEDED(
            d3d->CheckDepthStencilMatch(D3DApp->Adapter, D3DApp->DeviceType, format, format, depth));
    };
    const auto stored = static_cast<D3DFORMAT>(Opt_ReadMain("DepthFormat"));
    // 0 is AUTO and goes on to the search below, as does a stored format the adapter refuses.
    if (stored != 0 && accepted(stored)) {
        PresentParameters.AutoDepthStencilFormat = stored;
        return;
    }
    // Deepest first; D16 is taken without a check as the last resort.
    if (accepted(D3DFMT_D32))
        PresentParameters.AutoDepthStencilFormat = D3DFMT_D32;
    else if (accepted(D3DFMT_D24X8))
        PresentParameters.AutoDepthStencilFormat = D3DFMT_D24X8;
    else
        PresentParameters.AutoDepthStencilFormat = D3DFMT_D16;
    if (stored != 0)
        Log_Printf("Startup: depth format %d not available, using %d.", static_cast<int>(stored),
                   static_cast<int>(PresentParameters.AutoDepthStencilFormat));
}
