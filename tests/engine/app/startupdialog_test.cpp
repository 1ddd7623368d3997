// The start-up dialog's pages on the null adapter (desktop 1920 x 1080
// X8R8G8B8 at 60 Hz; modes from 640 x 480 to 1920 x 1080 at 60 and 75 Hz in
// X8R8G8B8 and R5G6B5) with a throw-away settings file.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>

#include <memory>
#include <string>
#include <vector>

#include "engine/app/App.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/core/Options.h"
#include "engine/core/Registry.h"
#include "engine/app/StartupDialog.h"
#include "platform/d3d9/adapter.h"
#include "platform/d3d9/null_device.h"
#include "platform/win32/registry.h"
#include "platform/win32/startup.h"
#include "tests/fixtures/ArchiveFolders.h"

namespace {

// One value of the main settings, used in both directions: Store writes a list of them before a
// page reads them, and the button test compares such a list with what was stored afterwards.
struct Setting {
    const char* name;
    DWORD value;
};

// Gives each test its own folder and settings file, named after the test, so stored values cannot
// leak from one test into the next. The pages also write to globals (PresentParameters,
// ScreenWidth, ScreenHeight, HWCursor, FieldReduce, CharReduce), and these outlive a page, so
// TearDown has to put them back. A test that makes the code change a further global needs a
// matching line there.
class StartupDialogTest : public ::testing::Test {
  protected:
    // The order matters. The settings file and the null device are chosen before
    // D3D_CreateApplication, so the application is created on them, and the log is cleared last,
    // so a test sees just the lines its own pages cause.
    void SetUp() override {
        folders = std::make_unique<ArchiveFolders>(
            std::string("startup_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        Plat_RegistryUseFile(folders->User() + "settings.reg");
        Plat_UseNullDevice(true);
        Plat_D3DEnableAllFormats();
        // Taken before the application is created, so TearDown restores the values from before
        // this test and not those the creation may have set.
        savedParams = PresentParameters;
        // A failure here ends SetUp, and googletest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(D3D_CreateApplication());
        folders->ClearLog();
    }
    // The folders go last, after the settings path inside them has been replaced, so nothing
    // refers to the folder when it is released.
    void TearDown() override {
        D3D_DestroyAll();
        // Two tests reject formats on the null adapter. That setting belongs to the adapter and
        // not to the fixture, so it is undone here for the tests that follow.
        Plat_D3DEnableAllFormats();
        PresentParameters = savedParams;
        ScreenWidth = 800;
        ScreenHeight = 600;
        HWCursor = 1;
        FieldReduce = CharReduce = 0;
        // The answerers capture locals of their test by reference. Left installed, one would be
        // called by a later test after those locals are gone.
        Plat_SetStartupPageAnswerer({});
        Plat_RegistryUseFile("");
        folders.reset();
    }
    // Opt_WriteMain reports success with 1. The assertion returns from this function alone: after
    // a failed write the remaining settings stay unwritten, and the test is marked failed but runs
    // on. Settings not in the list keep their earlier value, which matters in tests that call this
    // once per row.
    static void Store(std::initializer_list<Setting> settings) {
        for (const Setting& s : settings)
            ASSERT_EQ(Opt_WriteMain(s.name, s.value), 1) << s.name;
    }
    static std::vector<std::string> Texts(const StartupDialogPage& page) { return page.ModeTexts; }

    std::unique_ptr<ArchiveFolders> folders;
    D3DPRESENT_PARAMETERS savedParams{};
};

// A preset has to reach four places at once: the settings file, the globals the engine reads, the
// page's draw mode and the selected items of the two reduction boxes.
TEST_F(StartupDialogTest, PresetsWriteTheirValues) {
    struct Row {
        int preset;
        DWORD fullcolor, depth, field, chr;
    };
    // The row number is the item in the box and also the stored DrawMode. Presets 2 and 3 store
    // depth format 80, which is D3DFMT_D16, while 0 and 1 leave the depth at 0, the AUTO item.
    const Row rows[] = {
        {0, 1, 0, 0, 0},
        {1, 0, 0, 0, 0},
        {2, 0, 80, 1, 0},
        {3, 0, 80, 2, 1},
    };
    for (const Row& row : rows) {
        // No row expects a 7 or a 9, so a value left over from the row before cannot pass for one
        // that this preset wrote.
        Store({{"Fullcolor", 7}, {"DepthFormat", 7}, {"FieldReduce", 7}, {"CharReduce", 7}, {"DrawMode", 9}});
        StartupDialogAdvanced page;
        page.Init();
        page.Select(IDC_STARTUP_DRAWMODE, row.preset);
        EXPECT_EQ(Opt_ReadMain("DrawMode"), static_cast<DWORD>(row.preset));
        EXPECT_EQ(Opt_ReadMain("Fullcolor"), row.fullcolor) << row.preset;
        EXPECT_EQ(Opt_ReadMain("DepthFormat"), row.depth) << row.preset;
        EXPECT_EQ(Opt_ReadMain("FieldReduce"), row.field) << row.preset;
        EXPECT_EQ(Opt_ReadMain("CharReduce"), row.chr) << row.preset;
        EXPECT_EQ(FieldReduce, static_cast<int>(row.field));
        EXPECT_EQ(CharReduce, static_cast<int>(row.chr));
        EXPECT_EQ(page.DrawMode, row.preset);
        EXPECT_EQ(page.FieldReduceIndex, static_cast<int>(row.field));
        EXPECT_EQ(page.CharReduceIndex, static_cast<int>(row.chr));
    }
}

// The custom item stands for whatever details are stored, so selecting it must not touch them. The
// stored mix matches none of the four presets: full colour with FieldReduce 2, for example, where
// preset 3 would have stored Fullcolor 0.
TEST_F(StartupDialogTest, CustomPresetWritesOnlyTheDrawMode) {
    Store({{"Fullcolor", 1}, {"DepthFormat", 77}, {"FieldReduce", 2}, {"CharReduce", 1}});
    StartupDialogAdvanced page;
    page.Init();
    page.Select(IDC_STARTUP_DRAWMODE, STARTUP_DRAWMODE_CUSTOM);
    EXPECT_EQ(Opt_ReadMain("DrawMode"), 4u);
    EXPECT_EQ(Opt_ReadMain("Fullcolor"), 1u);
    EXPECT_EQ(Opt_ReadMain("DepthFormat"), 77u);
    EXPECT_EQ(Opt_ReadMain("FieldReduce"), 2u);
    EXPECT_EQ(Opt_ReadMain("CharReduce"), 1u);
}

// Changing a detail by hand means the settings no longer follow a preset, so the page moves the
// draw mode to 4 as well.
TEST_F(StartupDialogTest, DetailChangesStoreTheirValueAndTheCustomMode) {
    // The index is the position in the box and the value is what gets stored. For the depth box
    // they differ: item 2, 24bit, is stored as 77, the number of D3DFMT_D24X8, and item 3, 32bit,
    // as 71 for D3DFMT_D32.
    struct Row {
        int control;
        int index;
        const char* name;
        DWORD value;
    };
    // Depth items on the null adapter: AUTO, 16bit, 24bit, 32bit.
    const Row rows[] = {
        {IDC_STARTUP_DEPTH, 2, "DepthFormat", 77},      {IDC_STARTUP_DEPTH, 3, "DepthFormat", 71},
        {IDC_STARTUP_DEPTH, 0, "DepthFormat", 0},       {IDC_STARTUP_FIELDREDUCE, 1, "FieldReduce", 1},
        {IDC_STARTUP_FIELDREDUCE, 2, "FieldReduce", 2}, {IDC_STARTUP_CHARREDUCE, 1, "CharReduce", 1},
    };
    for (const Row& row : rows) {
        StartupDialogAdvanced page;
        page.Init();
        // Starting from preset 3 proves that the 4 comes from the detail change. Preset 3 has
        // already stored FieldReduce 2 and CharReduce 1, so the rows choosing those two items
        // change no value, and they still have to switch to the custom mode.
        page.Select(IDC_STARTUP_DRAWMODE, 3);
        page.Select(row.control, row.index);
        EXPECT_EQ(Opt_ReadMain(row.name), row.value) << row.control << " " << row.index;
        EXPECT_EQ(Opt_ReadMain("DrawMode"), 4u) << row.control;
        EXPECT_EQ(page.DrawMode, 4);
    }
    // Left by the last row, whose choice has to reach the global and not just the settings file.
    EXPECT_EQ(CharReduce, 1);
}

// The comparison sorts the mode list, so it must be a strict order: for two equal modes it returns
// false, which the last row checks. Returning true there would break the requirements of
// std::sort.
TEST_F(StartupDialogTest, CompareModesOrdersByBitsWidthHeightRefresh) {
    struct Row {
        D3DDISPLAYMODE a, b;
        bool before;
    };
    // Each key outranks all keys after it. The first row puts 1920 x 1080 at 75 Hz before 800 x
    // 600 at 60 Hz because 16 bits come before 32. The fourth puts 1280 x 720 at 75 Hz before 1280
    // x 1024 at 60 Hz because the height counts before the rate.
    const Row rows[] = {
        {{1920, 1080, 75, D3DFMT_R5G6B5}, {800, 600, 60, D3DFMT_X8R8G8B8}, true},
        {{800, 600, 60, D3DFMT_X8R8G8B8}, {1920, 1080, 75, D3DFMT_R5G6B5}, false},
        {{800, 600, 75, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}, true},
        {{1280, 720, 75, D3DFMT_X8R8G8B8}, {1280, 1024, 60, D3DFMT_X8R8G8B8}, true},
        {{1280, 1024, 60, D3DFMT_X8R8G8B8}, {1280, 720, 75, D3DFMT_X8R8G8B8}, false},
        {{1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 768, 75, D3DFMT_X8R8G8B8}, true},
        {{1024, 768, 75, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}, false},
        {{1024, 768, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(App_CompareModes(row.a, row.b), row.before)
            << row.a.Width << "x" << row.a.Height << "@" << row.a.RefreshRate;
}

// The adapter also offers 640 x 480, but the list starts at 800 x 600, the smallest size the
// settings accept. The six sizes left, at two rates each, make the twelve entries, in
// App_CompareModes order. The space at the end of each text is part of it and counts in the
// comparison.
TEST_F(StartupDialogTest, FullScreenListsEveryRateOfTheBackBufferFormat) {
    Store({{"Fullscreen", 1}, {"Fullcolor", 1}});
    StartupDialogBasic page;
    page.Init();
    const std::vector<std::string> expected = {
        "800 x 600 x 32 60Hz ",   "800 x 600 x 32 75Hz ",   "1024 x 768 x 32 60Hz ",
        "1024 x 768 x 32 75Hz ",  "1280 x 720 x 32 60Hz ",  "1280 x 720 x 32 75Hz ",
        "1280 x 1024 x 32 60Hz ", "1280 x 1024 x 32 75Hz ", "1600 x 900 x 32 60Hz ",
        "1600 x 900 x 32 75Hz ",  "1920 x 1080 x 32 60Hz ", "1920 x 1080 x 32 75Hz ",
    };
    EXPECT_EQ(Texts(page), expected);
    // The text shows no more than the number of bits, so the format behind each entry is checked
    // separately.
    for (const D3DDISPLAYMODE& m : page.Modes)
        EXPECT_EQ(m.Format, D3DFMT_X8R8G8B8);
}

// Fullcolor 0 changes the back buffer format already in Init, and the list follows that format.
// The box is unchecked but stays enabled, since the colour depth can be chosen in full-screen.
TEST_F(StartupDialogTest, SixteenBitFullScreenListsTheR5G6B5Modes) {
    Store({{"Fullscreen", 1}, {"Fullcolor", 0}});
    StartupDialogBasic page;
    page.Init();
    EXPECT_EQ(PresentParameters.BackBufferFormat, D3DFMT_R5G6B5);
    ASSERT_FALSE(page.ModeTexts.empty());
    EXPECT_EQ(page.ModeTexts.front(), "800 x 600 x 16 60Hz ");
    EXPECT_EQ(page.ModeTexts.back(), "1920 x 1080 x 16 75Hz ");
    EXPECT_FALSE(page.Fullcolor.checked);
    EXPECT_TRUE(page.Fullcolor.enabled);
}

// A window has to be smaller than the desktop, so 1920 x 1080 drops out and 1600 x 900 is the
// largest entry. A window cannot change the display's rate either, so the 75 Hz entries are gone
// and each size appears once.
TEST_F(StartupDialogTest, WindowedListsSmallerModesAtTheDesktopRate) {
    Store({{"Fullscreen", 0}});
    StartupDialogBasic page;
    page.Init();
    const std::vector<std::string> expected = {
        "800 x 600 x 32 60Hz ",   "1024 x 768 x 32 60Hz ", "1280 x 720 x 32 60Hz ",
        "1280 x 1024 x 32 60Hz ", "1600 x 900 x 32 60Hz ",
    };
    EXPECT_EQ(Texts(page), expected);
    EXPECT_FALSE(page.Fullscreen.checked);
    EXPECT_TRUE(page.Fullscreen.enabled);
    // Windowed: the desktop's format, neither colour depth nor sync can be chosen.
    EXPECT_TRUE(page.Fullcolor.checked);
    EXPECT_FALSE(page.Fullcolor.enabled);
    EXPECT_FALSE(page.Vsync.enabled);
    EXPECT_EQ(PresentParameters.Windowed, TRUE);
    // Init has already filled the present parameters, without Finish being called. With the sync
    // box disabled, a window presents immediately.
    EXPECT_EQ(PresentParameters.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
}

// Init does two things with the stored size: it selects the matching entry and copies the size
// into the screen globals and the present parameters.
TEST_F(StartupDialogTest, StoredModeIsSelectedAndFillsThePresentParameters) {
    struct Row {
        DWORD fullscreen, width, height, refresh;
        const char* selected;
        UINT ppRefresh;
    };
    // A stored rate of 0 names no rate, and the 60 Hz entry is taken. In the windowed row the
    // stored 75 is passed over: the list shows the desktop's 60 Hz, and the refresh rate parameter
    // is 0, as Direct3D 9 demands for a windowed device.
    const Row rows[] = {
        {1, 1024, 768, 75, "1024 x 768 x 32 75Hz ", 75},
        {1, 1024, 768, 0, "1024 x 768 x 32 60Hz ", 60},
        {0, 1280, 1024, 75, "1280 x 1024 x 32 60Hz ", 0},
    };
    for (const Row& row : rows) {
        Store({{"Fullscreen", row.fullscreen},
               {"Fullcolor", 1},
               {"ScreenWidth", row.width},
               {"ScreenHeight", row.height},
               {"RefreshRate", row.refresh}});
        StartupDialogBasic page;
        page.Init();
        // The next line uses ModeSelected as an index, so a negative value has to stop the test
        // here.
        ASSERT_GE(page.ModeSelected, 0) << row.selected;
        EXPECT_EQ(page.ModeTexts[page.ModeSelected], row.selected);
        EXPECT_EQ(ScreenWidth, static_cast<int>(row.width));
        EXPECT_EQ(ScreenHeight, static_cast<int>(row.height));
        EXPECT_EQ(PresentParameters.BackBufferWidth, row.width);
        EXPECT_EQ(PresentParameters.BackBufferHeight, row.height);
        EXPECT_EQ(PresentParameters.FullScreen_RefreshRateInHz, row.ppRefresh);
    }
}

// A stored mode the list lacks leaves the box showing what the start takes,
// not nothing: the listed mode of that size at another rate, the window the
// start falls back to (a size of its own in the list when the display has
// no such mode), or the full-screen mode it falls back to.
TEST_F(StartupDialogTest, WithoutTheStoredModeTheBoxShowsWhatTheStartTakes) {
    struct Row {
        DWORD fullscreen, width, height, refresh;
        const char* selected;
        bool windowed; // how Finish starts
        UINT startWidth, startHeight;
    };
    // The first row finds its size but not 85 Hz and takes 60 Hz. The second has no display mode
    // of its size, but 1000 x 700 fits the desktop, so it starts as a window. The third fits
    // neither way and falls back to 800 x 600, still full-screen. The last is a window as large as
    // the desktop, which is not smaller than it, so it too becomes 800 x 600.
    const Row rows[] = {
        {1, 1024, 768, 85, "1024 x 768 x 32 60Hz ", false, 1024, 768},
        {1, 1000, 700, 0, "1000 x 700 x 32 60Hz ", true, 1000, 700},
        {1, 3000, 2000, 0, "800 x 600 x 32 60Hz ", false, 800, 600},
        {0, 1000, 700, 0, "1000 x 700 x 32 60Hz ", true, 1000, 700},
        {0, 1920, 1080, 0, "800 x 600 x 32 60Hz ", true, 800, 600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selected);
        Store({{"Fullscreen", row.fullscreen},
               {"Fullcolor", 1},
               {"ScreenWidth", row.width},
               {"ScreenHeight", row.height},
               {"RefreshRate", row.refresh}});
        StartupDialogBasic page;
        page.Init();
        ASSERT_GE(page.ModeSelected, 0);
        ASSERT_LT(page.ModeSelected, static_cast<int>(page.ModeTexts.size()));
        EXPECT_EQ(page.ModeTexts[page.ModeSelected], row.selected);
        // Texts and modes are parallel lists sharing the index ModeSelected. An entry added for a
        // size of its own has to go into both at the same position, or the text chosen in the box
        // would belong to another mode.
        EXPECT_EQ(page.ModeTexts.size(), page.Modes.size());
        // The added 1000 x 700 entry has to be inserted in order, between 800 x 600 and 1024 x
        // 768, and not appended.
        EXPECT_TRUE(std::is_sorted(page.Modes.begin(), page.Modes.end(), App_CompareModes));
        // The selection is compared before this call and the parameters after it, which shows that
        // the box promised what the start then did.
        page.Finish();
        EXPECT_EQ(PresentParameters.Windowed, row.windowed ? TRUE : FALSE);
        EXPECT_EQ(PresentParameters.BackBufferWidth, row.startWidth);
        EXPECT_EQ(PresentParameters.BackBufferHeight, row.startHeight);
        if (row.windowed) {
            EXPECT_EQ(PresentParameters.FullScreen_RefreshRateInHz, 0u);
        }
    }
}

// Positions count from 0 with two rates per size, so 7 is the second rate of the fourth size. That
// holds while the list has no entry added for an unlisted stored size, so this test stores no
// size.
TEST_F(StartupDialogTest, ChoosingAModeStoresSizeAndRate) {
    Store({{"Fullscreen", 1}, {"Fullcolor", 1}});
    StartupDialogBasic page;
    page.Init();
    page.Select(IDC_STARTUP_MODES, 7); // 1280 x 1024 at 75 Hz
    EXPECT_EQ(Opt_ReadMain("ScreenWidth"), 1280u);
    EXPECT_EQ(Opt_ReadMain("ScreenHeight"), 1024u);
    EXPECT_EQ(Opt_ReadMain("RefreshRate"), 75u);
    EXPECT_EQ(page.ModeSelected, 7);
}

// Either dimension reaching the desktop's is enough to fall back to 800 x 600: 1600 x 1080 does so
// by its height alone and 1920 x 900 by its width. 1600 x 900 is smaller both ways and is kept.
TEST_F(StartupDialogTest, UncheckingFullScreenShrinksASizeThatFillsTheDesktop) {
    struct Row {
        DWORD width, height, storedWidth, storedHeight;
    };
    const Row rows[] = {
        {1920, 1080, 800, 600},
        {1600, 1080, 800, 600},
        {1920, 900, 800, 600},
        {1600, 900, 1600, 900},
    };
    for (const Row& row : rows) {
        // 1600 x 1080 and 1920 x 900 are not display modes of the adapter. The box still starts
        // out checked, because it shows the stored setting and not the fallback the start would
        // take.
        Store({{"Fullscreen", 1}, {"ScreenWidth", row.width}, {"ScreenHeight", row.height}});
        StartupDialogBasic page;
        page.Init();
        EXPECT_TRUE(page.Fullscreen.checked);
        // A result of 0 keeps the page open, while the buttons that end it return their own id.
        EXPECT_EQ(page.Click(IDC_STARTUP_FULLSCREEN), 0);
        EXPECT_EQ(Opt_ReadMain("Fullscreen"), 0u);
        EXPECT_EQ(Opt_ReadMain("ScreenWidth"), row.storedWidth) << row.width << "x" << row.height;
        EXPECT_EQ(Opt_ReadMain("ScreenHeight"), row.storedHeight);
        EXPECT_FALSE(page.Fullscreen.checked);
    }
}

// Each click stores its own setting and takes effect in the globals or present parameters at once,
// without Finish. The settings of the other boxes must come through unchanged, so they are read
// again after the clicks.
TEST_F(StartupDialogTest, CheckBoxesStoreTheirStates) {
    Store({{"Fullscreen", 1}, {"Fullcolor", 1}, {"Vsync", 1}, {"HWCursor", 1}, {"DrawMode", 1}});
    StartupDialogAdvanced page;
    page.Init();
    ASSERT_TRUE(page.Vsync.checked);
    page.Click(IDC_STARTUP_VSYNC);
    EXPECT_EQ(Opt_ReadMain("Vsync"), 0u);
    EXPECT_EQ(PresentParameters.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(Opt_ReadMain("Fullcolor"), 1u);
    EXPECT_EQ(Opt_ReadMain("Fullscreen"), 1u);
    // Sync is no part of a preset, so the draw mode stays. It also stays 1 although preset 1 would
    // mean Fullcolor 0: the page does not bring stored details into line with the stored preset.
    EXPECT_EQ(Opt_ReadMain("DrawMode"), 1u);

    page.Click(IDC_STARTUP_HWCURSOR);
    EXPECT_EQ(Opt_ReadMain("HWCursor"), 0u);
    EXPECT_EQ(HWCursor, 0);
    EXPECT_FALSE(page.HardwareCursor.checked);

    // Colour depth is part of the presets, so this click, unlike the two before it, also sets the
    // draw mode to 4.
    page.Click(IDC_STARTUP_FULLCOLOR);
    EXPECT_EQ(Opt_ReadMain("Fullcolor"), 0u);
    EXPECT_EQ(Opt_ReadMain("DrawMode"), 4u);
    EXPECT_EQ(Opt_ReadMain("Vsync"), 0u);
    EXPECT_EQ(PresentParameters.BackBufferFormat, D3DFMT_R5G6B5);
}

// Both buttons write a whole group of settings. The stored start differs from the desktop's values
// in full-screen, colour and draw mode, so the first click has to change all three.
TEST_F(StartupDialogTest, DesktopAndDefaultButtons) {
    Store({{"Fullscreen", 0}, {"Fullcolor", 0}, {"DrawMode", 2}});
    StartupDialogBasic page;
    page.Init();
    page.Click(IDC_STARTUP_DESKTOP);
    // The desktop's mode is 32 bits, which contradicts the stored preset 2 with its Fullcolor 0,
    // so the draw mode ends at 4.
    const Setting desktop[] = {{"Fullscreen", 1},   {"ScreenWidth", 1920}, {"ScreenHeight", 1080},
                               {"RefreshRate", 60}, {"DrawMode", 4},       {"Fullcolor", 1}};
    for (const Setting& s : desktop)
        EXPECT_EQ(Opt_ReadMain(s.name), s.value) << s.name;
    // The list was built for a window, where 1920 x 1080 is missing. Finding it selected shows
    // that the click rebuilt the list for full-screen.
    ASSERT_GE(page.ModeSelected, 0);
    EXPECT_EQ(page.ModeTexts[page.ModeSelected], "1920 x 1080 x 32 60Hz ");

    page.Click(IDC_STARTUP_DEFAULTS);
    // The detail values are those of preset 0, so draw mode and details agree again. The rate goes
    // back to 0, which names no rate, and not to the desktop's 60.
    const Setting defaults[] = {{"ScreenWidth", 800}, {"ScreenHeight", 600}, {"RefreshRate", 0},
                                {"DrawMode", 0},      {"Fullcolor", 1},      {"DepthFormat", 0},
                                {"FieldReduce", 0},   {"CharReduce", 0}};
    for (const Setting& s : defaults)
        EXPECT_EQ(Opt_ReadMain(s.name), s.value) << s.name;
}

// Click returns the id of a button that ends the page and 0 for anything else, such as 1010. The
// page itself does not ask whether it has the control: 1246 ends even this page, which HasControl
// says lacks it. Filtering by page happens in the handler given to the view.
TEST_F(StartupDialogTest, ButtonsEndThePage) {
    struct Row {
        int id, result;
    };
    const Row rows[] = {{1, 1}, {2, 2}, {3, 3}, {1246, 1246}, {1010, 0}};
    for (const Row& row : rows) {
        StartupDialogBasic page;
        page.Init();
        EXPECT_EQ(page.Click(row.id), row.result) << row.id;
    }
}

// Rejecting the desktop's format rules out both a window and 32-bit full-screen, leaving R5G6B5
// full-screen as the way to start. The page then overrides the stored choices and disables both
// boxes, since neither has an alternative.
TEST_F(StartupDialogTest, AdapterWithoutWindowedSupportForcesFullScreen) {
    // The application already exists from SetUp, so this also shows that Init asks the adapter for
    // its formats and does not rely on what was found at creation.
    Plat_D3DDisableFormat(D3DFMT_X8R8G8B8, true); // the desktop format
    Store({{"Fullscreen", 0}, {"Fullcolor", 1}});
    StartupDialogBasic page;
    page.Init();
    EXPECT_TRUE(page.Fullscreen.checked);
    EXPECT_FALSE(page.Fullscreen.enabled);
    EXPECT_EQ(PresentParameters.Windowed, FALSE);
    // Nor can it show 32 bits in full-screen.
    EXPECT_FALSE(page.Fullcolor.checked);
    EXPECT_FALSE(page.Fullcolor.enabled);
    EXPECT_EQ(PresentParameters.BackBufferFormat, D3DFMT_R5G6B5);
    // Replacing a stored choice has to leave a line in the log, or the user could not tell why the
    // setting had no effect.
    EXPECT_TRUE(folders->Logged("Startup: 32-bit full-screen format not available, using R5G6B5."));
}

// Rejected formats are left out and not greyed, so the positions after them move up: 32bit is item
// 2 here but item 3 when the adapter accepts D3DFMT_D24X8. Code must therefore go by the format of
// a choice and not by a fixed position.
TEST_F(StartupDialogTest, DepthChoicesOmitRejectedFormats) {
    Plat_D3DDisableFormat(D3DFMT_D24X8, true);
    Store({{"DepthFormat", 71}});
    StartupDialogAdvanced page;
    page.Init();
    ASSERT_TRUE(page.DepthEnabled);
    std::vector<std::string> texts;
    for (const StartupDepthChoice& c : page.DepthChoices)
        texts.emplace_back(c.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"AUTO", "16bit", "32bit"}));
    // Stops the test before the selection is used as an index in the next check.
    ASSERT_EQ(page.DepthSelected, 2);
    EXPECT_EQ(page.DepthChoices[2].format, D3DFMT_D32);
    EXPECT_EQ(PresentParameters.AutoDepthStencilFormat, D3DFMT_D32);
}

// The replacement for the missing 16 bits is D3DFMT_D32, logged by its number 71, although
// D3DFMT_D24X8 is still available here.
TEST_F(StartupDialogTest, MissingDepthFormatFallsBackWithALogLine) {
    Plat_D3DDisableFormat(D3DFMT_D16, true);
    Store({{"DepthFormat", 80}});
    StartupDialogAdvanced page;
    page.Init();
    EXPECT_EQ(PresentParameters.AutoDepthStencilFormat, D3DFMT_D32);
    EXPECT_TRUE(folders->Logged("Startup: depth format 80 not available, using 71."));
}

// The stored number is a D3DDEVTYPE value, and 2 is the reference device, which the null adapter
// does not provide. Init puts the type it settles on into the application object.
TEST_F(StartupDialogTest, MissingDeviceTypeFallsBackToHal) {
    Store({{"DevType", 2}});
    StartupDialogBasic page;
    page.Init();
    EXPECT_EQ(D3DApp->DeviceType, D3DDEVTYPE_HAL);
    EXPECT_TRUE(folders->Logged("Startup: device type 2 not available, using HAL."));
}

// Covers the same fallbacks as the test of the box above, but checks the log line, the screen
// globals and that the settings file stays as it was.
TEST_F(StartupDialogTest, MissingScreenModeFallsBackWithALogLine) {
    struct Row {
        DWORD fullscreen, width, height, refresh;
        int screenWidth, screenHeight;
        UINT ppRefresh;
        const char* line; // null: no fallback
    };
    // The full-screen sizes show how the fallbacks are tried. 1000 x 700 has no mode but fits the
    // desktop, so it becomes a window. 1920 x 1200 is taller than the desktop's 1080, so no window
    // is possible and the 800 x 600 mode is used. The line names the rate as stored, hence the
    // 0Hz.
    const Row rows[] = {
        {1, 1024, 768, 85, 1024, 768, 60,
         "Startup: display mode 1024x768 85Hz not available, using 1024x768 60Hz."},
        {1, 1000, 700, 0, 1000, 700, 0, "Startup: no display mode 1000x700, starting windowed."},
        {1, 1920, 1200, 0, 800, 600, 60,
         "Startup: display mode 1920x1200 0Hz not available, using 800x600 60Hz."},
        {0, 1920, 1080, 0, 800, 600, 0,
         "Startup: window size 1920x1080 does not fit the desktop, using 800x600."},
        // Smaller than any size the dialog offers: taken back as it is read,
        // and the listed 800 x 600 is selected.
        {0, 640, 480, 0, 800, 600, 0,
         "Settings: \"ScreenWidth\" is 640, out of range (800..16384); using 800."},
        {0, 1000, 700, 0, 1000, 700, 0, nullptr},
    };
    for (const Row& row : rows) {
        // SetUp clears the log just once. Without this, lines from earlier rows would remain, and
        // the last row, which expects no line at all, would fail.
        folders->ClearLog();
        Store({{"Fullscreen", row.fullscreen},
               {"Fullcolor", 1},
               {"ScreenWidth", row.width},
               {"ScreenHeight", row.height},
               {"RefreshRate", row.refresh}});
        StartupDialogBasic page;
        // StartModeShown is true when the stored size is not in the list and the box shows a
        // substitute. It is false for the 640 x 480 row, because the settings turn that into 800 x
        // 600 as they are read, and this size is listed.
        page.Init();
        // The box shows what the start takes (no stored mode is listed).
        EXPECT_EQ(page.StartModeShown, row.width >= 800) << row.width << "x" << row.height;
        page.Finish();
        EXPECT_EQ(ScreenWidth, row.screenWidth) << row.width << "x" << row.height;
        EXPECT_EQ(ScreenHeight, row.screenHeight);
        EXPECT_EQ(PresentParameters.BackBufferWidth, static_cast<UINT>(row.screenWidth));
        EXPECT_EQ(PresentParameters.BackBufferHeight, static_cast<UINT>(row.screenHeight));
        EXPECT_EQ(PresentParameters.FullScreen_RefreshRateInHz, row.ppRefresh);
        // A window of 1000 x 700 is not a listed size either, but it can be started as stored.
        // That is no fallback, so it must not log anything.
        if (row.line)
            EXPECT_TRUE(folders->Logged(row.line)) << row.line << "\n" << folders->captured;
        else
            EXPECT_EQ(folders->captured, "");
        // The stored values are left as they are.
        EXPECT_EQ(Reg_ReadDword("main", "ScreenWidth"), row.width);
    }
}

TEST_F(StartupDialogTest, RunWithoutAViewAppliesTheStoredSettingsAndStarts) {
    // The suite may run under Xvfb; this case is about a machine with no display.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    Store({{"Fullscreen", 1},
           {"Fullcolor", 1},
           {"Vsync", 1},
           {"ScreenWidth", 1280},
           {"ScreenHeight", 720},
           {"RefreshRate", 75},
           {"FieldReduce", 1},
           {"CharReduce", 1}});
    // With no view to show, the run does not wait for a choice. It applies what is stored, as a
    // page does when it is started, and returns the start result.
    EXPECT_EQ(App_RunStartupDialog(STARTUP_PAGE_BASIC), STARTUP_RESULT_START);
    EXPECT_EQ(ScreenWidth, 1280);
    EXPECT_EQ(ScreenHeight, 720);
    EXPECT_EQ(PresentParameters.Windowed, FALSE);
    EXPECT_EQ(PresentParameters.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(PresentParameters.FullScreen_RefreshRateInHz, 75u);
    EXPECT_EQ(PresentParameters.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
    // The getters have to report the stored values too, although no box was touched.
    EXPECT_EQ(App_GetFieldReduce(), 1);
    EXPECT_EQ(App_GetCharReduce(), 1);
}

// Tips, title and HasControl are asked of pages on which Init was not called, so none of them may
// depend on it.
TEST_F(StartupDialogTest, TipsTitleAndPageControls) {
    EXPECT_STREQ(App_StartupTip(1), "\xBF\xAA\xCA\xBC\xD3\xCE\xCF\xB7\xA1\xA3");
    // The tip is compared byte by byte. Its literal is split where an escape is followed by 16 or
    // AUTO: a hex escape takes in all hex digits after it, so joined up, the 1 or the A would
    // become part of the escape.
    EXPECT_STREQ(App_StartupTip(1242),
                 "\xCA\xB9\xD3\xC3"
                 "16\xCE\xBB\xCA\xB1\xC4\xDA\xB4\xE6\xCA\xB9\xD3\xC3"
                 "\xC1\xBF\xBB\xE1\xBC\xF5\xC9\xD9\xA3\xAC\xB5\xAB\xB6\xE0\xB1\xDF\xD0\xCE"
                 "\xB7\xD6\xBD\xE7\xCF\xDF\xC9\xC1\xCB\xB8\xA1\xA3\xC6\xD5\xCD\xA8\xC7\xE9"
                 "\xBF\xF6\xCF\xC2\xC7\xEB\xD1\xA1\xD1\xA1\xD4\xF1"
                 "AUTO\xA1\xA3");
    EXPECT_NE(App_StartupTip(1245), nullptr);
    // An id without a tip gives a null pointer and not an empty text, so callers have to check for
    // it.
    EXPECT_EQ(App_StartupTip(1010), nullptr);

    StartupDialogBasic basic;
    EXPECT_EQ(basic.Title(), std::string(WindowTitle) + " Ver.1.10");
    struct Row {
        int id;
        bool basic, advanced;
    };
    // 1245 is on neither page although it has a tip, so having a tip does not mean that a page
    // shows the control.
    const Row rows[] = {{1, true, true},     {2, true, true},    {3, true, false},
                        {1246, false, true}, {1001, true, true}, {1003, false, true},
                        {1242, false, true}, {1264, true, true}, {1245, false, false}};
    StartupDialogAdvanced advanced;
    for (const Row& row : rows) {
        EXPECT_EQ(basic.HasControl(row.id), row.basic) << row.id;
        EXPECT_EQ(advanced.HasControl(row.id), row.advanced) << row.id;
    }
}

// The answerer takes the place of the window: it is called with the handler of the page, plays the
// user's events, and its return value ends the page and becomes the result of the run.
TEST_F(StartupDialogTest, ViewShowsTheBasicPageAndForwardsItsEvents) {
    Store({{"Fullscreen", 1}, {"Fullcolor", 1}, {"ScreenWidth", 1024}, {"ScreenHeight", 768}});
    Plat_PageLayout layout;
    int ignored = -1;
    Plat_SetStartupPageAnswerer([&](Plat_PageHandler& handler) {
        // Copied, because the checks below run after the page has ended. It shows the state before
        // the events that follow.
        layout = handler.Layout();
        ignored = handler.Clicked(IDC_STARTUP_VSYNC); // not on this page
        handler.Selected(IDC_STARTUP_DRAWMODE, 3);
        return handler.Clicked(STARTUP_RESULT_ADVANCED);
    });
    EXPECT_EQ(App_RunStartupDialog(STARTUP_PAGE_BASIC), STARTUP_RESULT_ADVANCED);
    EXPECT_EQ(layout.title, std::string(WindowTitle) + " Ver.1.10");
    EXPECT_EQ(layout.tipId, 1010);
    EXPECT_EQ(layout.defaultButton, 1);
    std::vector<int> checks, combos, buttons;
    for (const Plat_PageCheck& c : layout.checks)
        checks.push_back(c.id);
    for (const Plat_PageCombo& c : layout.combos)
        combos.push_back(c.id);
    for (const Plat_PageButton& b : layout.buttons)
        buttons.push_back(b.id);
    // The vectors compare order as well as content, so moving a control within the layout fails
    // here.
    EXPECT_EQ(checks, (std::vector<int>{1001, 1002}));
    EXPECT_EQ(combos, (std::vector<int>{1201, 1264}));
    EXPECT_EQ(buttons, (std::vector<int>{1265, 1266, 1, 3, 2}));
    ASSERT_EQ(layout.checks.size(), 2u);
    EXPECT_EQ(layout.checks[0].text, "\xC8\xAB\xC6\xC1\xC4\xBB\xC6\xF4\xB6\xAF(&F)");
    EXPECT_TRUE(layout.checks[0].checked);
    ASSERT_EQ(layout.combos.size(), 2u);
    // The four presets and the custom item.
    EXPECT_EQ(layout.combos[0].items.size(), 5u);
    EXPECT_EQ(layout.combos[0].items[4], StartupDrawModeNames[4]);
    // No rate is stored, so the selected entry is the 60 Hz one.
    EXPECT_EQ(layout.combos[1].items[layout.combos[1].selected], "1024 x 768 x 32 60Hz ");
    EXPECT_EQ(ignored, 0);
    // The handler answered 0 for a control this page lacks and must not have passed the click on,
    // so the sync setting is still on. The selection of preset 3, in contrast, went through with
    // all its values, as the FieldReduce of 2 shows.
    EXPECT_EQ(Opt_ReadMain("Vsync"), 1u);
    EXPECT_EQ(Opt_ReadMain("DrawMode"), 3u);
    EXPECT_EQ(Opt_ReadMain("FieldReduce"), 2u);
}

// The events reach the settings while the page is open, and the start result then applies the
// stored size, so both must be visible after the run.
TEST_F(StartupDialogTest, ViewOfTheAdvancedPageStartsTheGame) {
    Store({{"Fullscreen", 1},
           {"Fullcolor", 1},
           {"HWCursor", 1},
           {"ScreenWidth", 1280},
           {"ScreenHeight", 1024}});
    std::vector<int> checks;
    Plat_SetStartupPageAnswerer([&](Plat_PageHandler& handler) {
        for (const Plat_PageCheck& c : handler.Layout().checks)
            checks.push_back(c.id);
        // An ASSERT would not compile here: it returns without a value, and this lambda has to
        // return the result of the page.
        EXPECT_NE(handler.Tip(IDC_STARTUP_HWCURSOR), nullptr);
        handler.Clicked(IDC_STARTUP_HWCURSOR);
        return handler.Clicked(STARTUP_RESULT_START);
    });
    EXPECT_EQ(App_RunStartupDialog(STARTUP_PAGE_ADVANCED), STARTUP_RESULT_START);
    EXPECT_EQ(checks, (std::vector<int>{1001, 1002, 1003, 1216}));
    EXPECT_EQ(Opt_ReadMain("HWCursor"), 0u);
    EXPECT_EQ(HWCursor, 0);
    EXPECT_EQ(ScreenWidth, 1280);
    EXPECT_EQ(PresentParameters.BackBufferHeight, 1024u);
    EXPECT_EQ(DialogMode, 0);
}

// Switching pages does not move the dialog: every later page stands where
// the page before it ended.
TEST_F(StartupDialogTest, LaterPagesKeepTheCornerOfThePageBefore) {
    std::vector<Plat_PageLayout> shown;
    const POINT corners[] = {{321, 123}, {40, 50}};
    Plat_SetStartupPageAnswerer([&](Plat_PageHandler& handler) {
        shown.push_back(handler.Layout());
        // The size is taken after the push, so the first page counts as 1 and ends at corners[1],
        // (40, 50), leading to the advanced page. The second ends at corners[0], (321, 123), and
        // leads back. Two different corners prove that a page takes the latest position and not
        // the first one remembered.
        handler.Placed(corners[shown.size() % 2]);
        return handler.Clicked(shown.size() % 2 ? STARTUP_RESULT_ADVANCED : STARTUP_RESULT_BASIC);
    });
    EXPECT_EQ(App_RunStartupDialog(STARTUP_PAGE_BASIC), STARTUP_RESULT_ADVANCED);
    EXPECT_EQ(App_RunStartupDialog(STARTUP_PAGE_ADVANCED), STARTUP_RESULT_BASIC);
    EXPECT_EQ(App_RunStartupDialog(STARTUP_PAGE_BASIC), STARTUP_RESULT_ADVANCED);
    ASSERT_EQ(shown.size(), 3u);
    // The first page is not checked for a position, since no page of this test came before it.
    EXPECT_TRUE(shown[1].placeAt);
    EXPECT_EQ(shown[1].origin.x, 40);
    EXPECT_EQ(shown[1].origin.y, 50);
    EXPECT_TRUE(shown[2].placeAt);
    EXPECT_EQ(shown[2].origin.x, 321);
    EXPECT_EQ(shown[2].origin.y, 123);
}

} // namespace
