// The option sheet driven through the dialog answerer, on the null device with
// the offline sound backend and a throw-away settings file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/D3DPlane.h"
#include "engine/media/DirectSound.h"
#include "engine/core/Log.h"
#include "engine/media/MusicPlayer.h"
#include "app/OptionSheet.h"
#include "engine/data/PathKind.h"
#include "engine/core/Options.h"
#include "engine/core/Registry.h"
#include "engine/core/SystemInfo.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/dialog.h"
#include "script/AdventureFrame.h"
#include "script/MessageWindow.h"
#include "tests/app/AppFixture.h"
#include "tests/fixtures/WaveWriter.h"
#include "tests/fixtures/TestWindow.h"

namespace {

// Every test drives the real option sheet without a user: Run installs a dialog answerer that
// receives the open sheet, lets the test's steps scroll, click and change tabs on it, and then
// closes it. The effects are read in three places: the option globals, which often change at once,
// the controls of the current page, and the registry through Stored, which is often written only
// when a page goes. The fixture copies the option globals before a test and puts them back
// afterwards, since they outlive it. The window procedure here adds nothing to the default
// handling.
LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcA(h, m, w, l);
}

// Grows by one for each draw message of the toolkit window and is zeroed in SetUp, so it adds up
// over several runs of the sheet within one test.
int g_frames = 0;

// What the sheet looked like right after opening, before any step touched it. The tab starts at -1
// so that an answerer that never ran cannot pass for one that opened the first tab.
struct Opened {
    int tab = -1;
    int page = 0;
    size_t tabs = 0;
    int dialogMode = 0;
    int ended = -1;
};

class OptionSheetTest : public AppFixture {
  protected:
    // The order matters: the offline backend is chosen before DS_Create, and the window exists
    // before it is passed there. A failed assertion leaves SetUp early with the saved list still
    // empty, and TearDown copes with that.
    void SetUp() override {
        AppFixture::SetUp();
        window = TestWindow_Create(Proc);
        ASSERT_TRUE(Plat_DsoundUseOfflineBackend());
        ASSERT_EQ(DS_Create(window, nullptr), S_OK);
        // These values and the pointer list in TearDown are matched by position only. An option
        // added here must be added at the same place there, or values return to the wrong globals.
        saved = {MusicDevice,     MusicVolume,      SoundVolume,     VoiceVolume, WndColor,
                 MsgAutoInterval, MsgSkipUnseen,    MsgUseRuby,      VoiceSkip,   AdvEffectEnable,
                 ComboSlowMotion, LimitVisualPart,  BaloonEnable,    BaloonTime,  CursorAutoMove,
                 CursorSpeed,     TextureFilterMin, TextureFilterMag};
        g_frames = 0;
        // Brings the voice table in line with the settings as they are now; a test that writes a
        // voice switch later has to call this again.
        LoadVoiceSwitches();
        // The toolkit's window hears of each frame's 2D pass.
        UI_CreateWindow(UI_AUTO, UI_AUTO, 100, 40, 20, [](UIWindow*, int message, intptr_t, uintptr_t) -> int32_t {
            if (message == UIMSG_DRAW) ++g_frames;
            return 0;
        }, 0, 0);
    }
    // The answerer and the clipboard sink hold references to locals of Run or of a test body that
    // have ended by now, so both are dropped before anything else is torn down.
    void TearDown() override {
        Plat_SetDialogAnswerer({});
        Plat_SetClipboardSink({});
        Music_Destroy();
        DS_Delete();
        SoundDriver_Clear();
        DestroyWindow(window);
        // Windows refuses to unregister a class that still has a window, hence the window is
        // destroyed first.
        UnregisterClassA("quorin", nullptr);
        // The info page test points this at its own record, which later tests must not see.
        AppSystemInfo = nullptr;
        int* globals[] = {&MusicDevice,      &MusicVolume,     &SoundVolume,     &VoiceVolume,
                          &WndColor,         &MsgAutoInterval, &MsgSkipUnseen,   &MsgUseRuby,
                          &VoiceSkip,        &AdvEffectEnable, &ComboSlowMotion, &LimitVisualPart,
                          &BaloonEnable,     &BaloonTime,      &CursorAutoMove,  &CursorSpeed,
                          &TextureFilterMin, &TextureFilterMag};
        // Bounded by what was saved, not by the pointer list: after a SetUp that stopped early
        // nothing is written back.
        for (size_t i = 0; i < saved.size(); ++i)
            *globals[i] = saved[i];
        AppFixture::TearDown();
    }

    // Runs the sheet for the command; the steps act on it while it is open.
    // Unfinished, the view goes away without an end, as on WM_QUIT.
    Opened Run(int command, const std::function<void(OptionSheet&)>& steps = {}, bool finish = true) {
        Opened opened;
        // Captures by reference, which holds because App_RunOptionSheet calls it before Run
        // returns. It stays installed until the next Run or TearDown, so no other dialog may be
        // opened in between.
        Plat_SetDialogAnswerer([&](Plat_DialogHandler& handler) {
            // The cast to a reference throws when some other dialog asks for an answer, which
            // fails the test instead of driving the wrong handler.
            auto& sheet = dynamic_cast<OptionSheet&>(handler);
            const Plat_DialogLayout layout = sheet.Layout();
            opened.tab = layout.tab;
            opened.tabs = layout.tabs.size();
            // Zero stands for a sheet that shows no page.
            opened.page = sheet.Page() ? sheet.Page()->Dialog() : 0;
            opened.dialogMode = DialogMode;
            if (steps) steps(sheet);
            // The sheet is left open here, and -1 is returned in place of a result.
            if (!finish) return -1;
            // Steps may have ended the sheet themselves; only one that is still open gets the
            // click on its close button.
            if (!sheet.Ended(&opened.ended)) sheet.Clicked(OPTSHEET_CLOSE);
            int result = -1;
            sheet.Ended(&result);
            return result;
        });
        // The caller gets 0 in both cases, even when the answerer returned -1 for an unfinished
        // dialog.
        EXPECT_EQ(App_RunOptionSheet(window, command), 0);
        EXPECT_EQ(DialogMode, 0);
        return opened;
    }
    // Looks the control up in the page shown now. A missing one is reported as a failure and
    // replaced by an empty static control, so the comparison that follows reads valid memory. The
    // result should be fetched anew after a tab change or an end, because the page it came from is
    // then gone.
    static const Plat_Control& Control(OptionSheet& sheet, int id) {
        static Plat_Control none;
        const Plat_Control* c = sheet.Page() ? sheet.Page()->Find(id) : nullptr;
        EXPECT_TRUE(c) << "control " << id;
        return c ? *c : none;
    }
    // The start value survives when the entry is absent, so 0xDEADBEEF means that nothing was
    // written, as distinct from a stored 0.
    static DWORD Stored(const char* name) {
        DWORD value = 0xDEADBEEF;
        Reg_Read(OPT_KEY_MAIN, name, value, 0, nullptr);
        return value;
    }

    HWND window = nullptr;
    // The option values from before the test, in the order of the pointer list in TearDown.
    std::vector<int> saved;
};

// The tab is taken from the layout and the page number from the page itself, so a tab that is
// highlighted over the wrong page fails too. Commands 40077 and 40005 both lead to the first tab.
TEST_F(OptionSheetTest, EachCommandOpensItsTab) {
    const struct {
        int command, tab, page;
    } cases[] = {
        {40077, 0, 137}, {40068, 1, 166}, {40097, 2, 165}, {40090, 3, 145}, {40078, 4, 167}, {40005, 0, 137},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const Opened o = Run(c.command);
        EXPECT_EQ(o.tab, c.tab);
        EXPECT_EQ(o.page, c.page);
        EXPECT_EQ(o.tabs, 5u);
        EXPECT_EQ(o.dialogMode, 1);
    }
}

TEST_F(OptionSheetTest, CloseEscapeAndAnUnfinishedDialogAllStoreThePage) {
    // The 0 stands for the dialog that nobody ends; the other two are the control ids that are
    // clicked.
    for (const int ending : {OPTSHEET_CLOSE, PLAT_DIALOG_CANCEL, 0}) {
        SCOPED_TRACE(ending);
        // Gives each round its own volume, 3000 for the unfinished one, so a value left in the
        // registry by an earlier round cannot satisfy the check.
        const int volume = 3000 + ending;
        int result = -2;
        Run(
            40077,
            [&](OptionSheet& sheet) {
                sheet.Scrolled(IDC_SND_MUSIC, volume, false);
                EXPECT_EQ(MusicVolume, volume);
                EXPECT_NE(Stored("MusicVolume"), static_cast<DWORD>(volume)); // not while the page lives
                // Returns with the page still alive; Run is told not to finish, so storing is left
                // to the destruction of the sheet.
                if (!ending) return;
                sheet.Clicked(ending);
                EXPECT_TRUE(sheet.Ended(&result));
                EXPECT_EQ(result, 0);
                // The page goes at the click itself, not later when the dialog returns.
                EXPECT_EQ(sheet.Page(), nullptr);
            },
            ending != 0);
        EXPECT_EQ(Stored("MusicVolume"), static_cast<DWORD>(volume));
    }
}

// The effect box starts checked, so one click must lead to a stored 0. The registry is read before
// and after the tab change to show that leaving the page is what writes it.
TEST_F(OptionSheetTest, SwitchingTabsStoresTheLeftPageWhileTheSheetStaysOpen) {
    AdvEffectEnable = 1;
    Run(40090, [&](OptionSheet& sheet) {
        sheet.Clicked(IDC_OTH_EFFECT);
        EXPECT_EQ(Stored("AdvEffectEnable"), 0xDEADBEEFu);
        sheet.TabChanged(OPTTAB_SOUND);
        EXPECT_EQ(Stored("AdvEffectEnable"), 0u);
        EXPECT_EQ(AdvEffectEnable, 0);
        EXPECT_FALSE(sheet.Ended(nullptr));
        EXPECT_EQ(sheet.Tab(), OPTTAB_SOUND);
        ASSERT_TRUE(sheet.Page());
        EXPECT_EQ(sheet.Page()->Dialog(), OPTPAGE_SOUND);
        EXPECT_EQ(sheet.Layout().tab, OPTTAB_SOUND);
        sheet.TabChanged(7); // no such tab: no page
        EXPECT_EQ(sheet.Page(), nullptr);
        // The sound page was left for a tab that does not exist, and its values are stored all the
        // same.
        EXPECT_EQ(Stored("MusicVolume"), static_cast<DWORD>(MusicVolume));
    });
}

TEST_F(OptionSheetTest, TipsBelongToTheCurrentPage) {
    Run(40068, [&](OptionSheet& sheet) {
        // 1213 is the seconds text here and the cursor speed slider on the other page.
        EXPECT_EQ(sheet.Tip(IDC_MSG_INTERVAL_TEXT), nullptr);
        EXPECT_STREQ(sheet.Tip(IDC_MSG_HUE), "\xB5\xF7\xD5\xFB\xD3\xCE\xCF\xB7\xB6\xD4\xBB\xB0\xBF\xF2\xB5"
                                             "\xC4\xB1\xB3\xBE\xB0\xC9\xAB\xA1\xA3");
        sheet.TabChanged(OPTTAB_OTHER);
        EXPECT_STREQ(sheet.Tip(IDC_OTH_SPEED), "\xC9\xE8\xD6\xC3\xCA\xF3\xB1\xEA\xB9\xE2\xB1\xEA\xD2\xC6\xB6"
                                               "\xAF\xB5\xC4\xCB\xD9\xB6\xC8\xA1\xA3");
        // The close button belongs to the sheet and not to a page, yet its tip comes from the same
        // lookup.
        EXPECT_STREQ(sheet.Tip(OPTSHEET_CLOSE),
                     "\xB9\xD8\xB1\xD5\xB4\xB0\xBF\xDA\xBB\xD8\xB5\xBD\xD3\xCE\xCF\xB7\xD6\xD0\xA1\xA3");
        EXPECT_EQ(sheet.Layout().tipId, OPTSHEET_TIP);
    });
}

TEST_F(OptionSheetTest, ColourSlidersRecolourTheMessageWindowBehindTheSheet) {
    // The top byte is the alpha, 0x80, and the rest is black, so the sliders start with a value of
    // 0. It is set before the plane is built because the plane takes its colour from here.
    WndColor = static_cast<int>(0x80000000u);
    Adv.windowShown = true;
    Message_MakeBackPlane();
    // Fatal on failure, since the helper below reads a vertex through this pointer.
    ASSERT_NE(Scene.msgBack, nullptr);
    // The band under the text, below its soft top edge.
    const auto band = [] { return Scene.msgBack->Vertices[2].color; };
    EXPECT_EQ(band(), 0x80000000u);
    Run(40068, [&](OptionSheet& sheet) {
        // Hue runs over the degrees of the colour circle; 360 would be the same colour as 0.
        EXPECT_EQ(Control(sheet, IDC_MSG_HUE).maximum, 359);
        EXPECT_EQ(Control(sheet, IDC_MSG_ALPHA).position, 0x80);
        EXPECT_EQ(Control(sheet, IDC_MSG_VALUE).position, 0);
        // With a saturation of 0 the full value gives white, and the alpha byte is kept:
        // 0x80000000 becomes 0x80FFFFFF.
        sheet.Scrolled(IDC_MSG_VALUE, 255, true);
        EXPECT_EQ(band(), 0x80FFFFFFu);
        EXPECT_EQ(static_cast<DWORD>(WndColor), 0x80FFFFFFu);
        EXPECT_EQ(g_frames, 1);
        // The frame drawn behind the sheet must not advance the game, so its time step is 0.
        EXPECT_EQ(FrameStep, 0.0);
        // Full saturation at hue 0 is red, and hue 120 then turns it to green, 0x8000FF00. Each of
        // the three scrolls draws one frame, whether it is a drag or a release.
        sheet.Scrolled(IDC_MSG_SATURATION, 255, true);
        sheet.Scrolled(IDC_MSG_HUE, 120, false);
        EXPECT_EQ(band(), 0x8000FF00u);
        EXPECT_EQ(g_frames, 3);
    });
    EXPECT_EQ(Stored("WndColor"), 0x8000FF00u);
}

// The interval is kept in milliseconds but shown and moved in whole seconds: 1000 opens at
// position 1, and position 3 gives 3000. The three boxes start as 0, 1 and 0, so a click on each
// proves both directions.
TEST_F(OptionSheetTest, MessagePageWritesItsValues) {
    MsgSkipUnseen = 0;
    MsgUseRuby = 1;
    VoiceSkip = 0;
    MsgAutoInterval = 1000;
    Run(40068, [&](OptionSheet& sheet) {
        EXPECT_EQ(Control(sheet, IDC_MSG_INTERVAL).position, 1);
        EXPECT_EQ(Control(sheet, IDC_MSG_INTERVAL_TEXT).text, "1\xC3\xEB");
        sheet.Scrolled(IDC_MSG_INTERVAL, 3, false);
        EXPECT_EQ(MsgAutoInterval, 3000);
        EXPECT_EQ(Control(sheet, IDC_MSG_INTERVAL_TEXT).text, "3\xC3\xEB");
        sheet.Clicked(IDC_MSG_SKIPUNSEEN);
        sheet.Clicked(IDC_MSG_RUBY);
        sheet.Clicked(IDC_MSG_VOICESKIP);
    });
    EXPECT_EQ(Stored("MsgSkipUnseen"), 1u);
    EXPECT_EQ(Stored("MsgUseRuby"), 0u);
    EXPECT_EQ(Stored("VoiceSkip"), 1u);
    EXPECT_EQ(Stored("MsgAutoInterval"), 3000u);
    // The colour was not touched in this test; the page writes all its values when it goes,
    // changed or not.
    EXPECT_EQ(Stored("WndColor"), static_cast<DWORD>(WndColor));
    EXPECT_EQ(VoiceSkip, 1);
}

TEST_F(OptionSheetTest, DraggingTheEffectSliderPlaysALoopingPreviewUntilRelease) {
    // The preview needs a sound file to load, so one is put in the folders before the slider
    // moves.
    folders->Put("sound/se101.wav", Fixture::MakeWave({}, Fixture::Pcm16(std::vector<int16_t>(2205, 100))));
    Run(40077, [&](OptionSheet& sheet) {
        auto& sounds = DirectSoundInstance->sounds;
        ASSERT_TRUE(sounds.empty());
        // The last argument tells a drag that is still going on from a release. The first drag
        // step is what creates the preview.
        sheet.Scrolled(IDC_SND_EFFECT, 6000, true);
        ASSERT_EQ(sounds.size(), 1u);
        DSSound* preview = sounds.back();
        const DWORD status = Sound_GetStatus(preview);
        EXPECT_TRUE(status & DSBSTATUS_PLAYING);
        EXPECT_TRUE(status & DSBSTATUS_LOOPING);
        LONG volume = 1;
        preview->buffer->GetVolume(&volume);
        // DirectSound counts volume downwards from 0 in hundredths of a decibel, so the option
        // value is shifted by 10000: 6000 becomes -4000 and 5000 becomes -5000.
        EXPECT_EQ(volume, -4000);
        sheet.Scrolled(IDC_SND_EFFECT, 5000, true);
        ASSERT_EQ(sounds.size(), 1u);
        // A further drag step changes the volume of the running sound; starting a new one each
        // time would pile up sounds.
        EXPECT_EQ(sounds.back(), preview);
        preview->buffer->GetVolume(&volume);
        EXPECT_EQ(volume, -5000);
        EXPECT_EQ(SoundVolume, 5000);
        // The position is the same as before, so it is the release alone that removes the preview.
        sheet.Scrolled(IDC_SND_EFFECT, 5000, false);
        EXPECT_TRUE(sounds.empty());
        // Music moves no preview; a drag cut short by the end of the sheet leaves none.
        sheet.Scrolled(IDC_SND_MUSIC, 7000, true);
        EXPECT_TRUE(sounds.empty());
        // Left without a release on purpose: closing the sheet has to remove the looping sound and
        // still store 4000.
        sheet.Scrolled(IDC_SND_EFFECT, 4000, true);
        EXPECT_EQ(sounds.size(), 1u);
    });
    EXPECT_TRUE(DirectSoundInstance->sounds.empty());
    EXPECT_EQ(Stored("SoundVolume"), 4000u);
    EXPECT_EQ(Stored("MusicVolume"), 7000u);
}

TEST_F(OptionSheetTest, SoundPageSwitchesTheMusicDeviceAndRestartsTheMusic) {
    MusicDevice = MUSIC_DEVICE_PCM;
    VoiceVolume = 8000;
    // Emptied so that a name found later can only come from a restart of the music on this page.
    Music.RequestName[0] = '\0';
    ASSERT_TRUE(Music_Create(window, MUSIC_DEVICE_PCM));
    Run(40077, [&](OptionSheet& sheet) {
        EXPECT_TRUE(Control(sheet, IDC_SND_PCM).checked);
        EXPECT_FALSE(Control(sheet, IDC_SND_CDDA).checked);
        EXPECT_TRUE(Control(sheet, IDC_SND_VOICE).enabled);
        EXPECT_EQ(Control(sheet, IDC_SND_VOICE).position, 8000);
        EXPECT_EQ(Control(sheet, IDC_SND_VOICE).tick, 1000);

        sheet.Clicked(IDC_SND_CDDA); // no music number: the player is only recreated
        EXPECT_EQ(MusicDevice, MUSIC_DEVICE_CD);
        EXPECT_EQ(Music.MusicDeviceType, MUSIC_DEVICE_CD);
        EXPECT_TRUE(Control(sheet, IDC_SND_CDDA).checked);
        EXPECT_FALSE(Control(sheet, IDC_SND_PCM).checked);
        EXPECT_STREQ(Music.RequestName, "");

        // With a music number in the script variable the switch also asks for the piece again: 3
        // leads to a request that contains bgm03a.
        ScriptMachine.SetVar(SCRIPT_VAR_MUSIC, 3);
        sheet.Clicked(IDC_SND_PCM);
        EXPECT_EQ(Music.MusicDeviceType, MUSIC_DEVICE_PCM);
        EXPECT_NE(std::strstr(Music.RequestName, "bgm03a"), nullptr) << Music.RequestName;
    });
    // The device was switched to CD and back, so the last choice is the one stored.
    EXPECT_EQ(Stored("MusicDevice"), 1u);
    EXPECT_EQ(Stored("VoiceVolume"), 8000u);
}

TEST_F(OptionSheetTest, WithoutSoundDeviceOnlyCdAndMusicAreOffered) {
    // Has to happen before the sheet opens, because the page is checked without any later refresh.
    DS_Delete();
    MusicDevice = MUSIC_DEVICE_CD;
    Run(40077, [&](OptionSheet& sheet) {
        EXPECT_TRUE(Control(sheet, IDC_SND_CDDA).checked);
        EXPECT_TRUE(Control(sheet, IDC_SND_CDDA).enabled);
        EXPECT_FALSE(Control(sheet, IDC_SND_PCM).enabled);
        EXPECT_FALSE(Control(sheet, IDC_SND_VOICE).enabled);
        // A click that reaches the disabled choice anyway must not change the device.
        sheet.Clicked(IDC_SND_PCM);
        EXPECT_EQ(MusicDevice, MUSIC_DEVICE_CD);
    });
}

// The slider runs against the speed value: position is 5 minus speed, so speed 1 sits at position
// 4 and speed 4 at position 1. The opening and the moves have tables of their own because the text
// for position 4 differs between them.
TEST_F(OptionSheetTest, CursorSpeedNamesFollowTheSpeed) {
    const struct {
        int speed, position;
        const char* text;
    } cases[] = {
        {1, 4, "\xCB\xD9\xB6\xC8(\xCB\xB2\xBC\xE4)"}, // 瞬间
        {2, 3, "\xCB\xD9\xB6\xC8(\xB8\xDF\xCB\xD9)"}, // 高速
        {4, 1, "\xCB\xD9\xB6\xC8(\xB5\xCD\xCB\xD9)"}, // 低速
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        CursorSpeed = c.speed;
        Run(40090, [&](OptionSheet& sheet) {
            EXPECT_EQ(Control(sheet, IDC_OTH_SPEED).position, c.position);
            EXPECT_EQ(Control(sheet, IDC_OTH_SPEED_TEXT).text, c.text);
        });
    }
    const struct {
        int position, speed;
        const char* text;
    } moves[] = {
        {4, 1, "\xCB\xD9\xB6\xC8(\xCB\xB2\xCA\xB1)"}, // 瞬时
        {2, 3, "\xCB\xD9\xB6\xC8(\xD6\xD0\xCB\xD9)"}, // 中速
        {1, 4, "\xCB\xD9\xB6\xC8(\xB5\xCD\xCB\xD9)"}, // 低速
    };
    Run(40090, [&](OptionSheet& sheet) {
        for (const auto& m : moves) {
            SCOPED_TRACE(m.position);
            sheet.Scrolled(IDC_OTH_SPEED, m.position, false);
            EXPECT_EQ(CursorSpeed, m.speed);
            EXPECT_EQ(Control(sheet, IDC_OTH_SPEED_TEXT).text, m.text);
        }
    });
    // The moves share one sheet, so only the last speed, 4, is stored when it closes.
    EXPECT_EQ(Stored("CursorSpeed"), 4u);
}

// The balloon and auto move boxes change their globals at the click, since their sliders depend on
// them, while slow motion waits until the page goes.
TEST_F(OptionSheetTest, OtherPageChecksEnableTheirSlidersAndAreWritten) {
    AdvEffectEnable = 1;
    BaloonEnable = 1;
    BaloonTime = 1000;
    CursorAutoMove = 1;
    ComboSlowMotion = 0;
    LimitVisualPart = 0;
    Run(40090, [&](OptionSheet& sheet) {
        EXPECT_EQ(Control(sheet, IDC_OTH_BALOONTIME_TEXT).text, "\xB5\xC8\xB4\xFD"
                                                                "1\xC3\xEB");
        sheet.Scrolled(IDC_OTH_BALOONTIME, 3, false);
        EXPECT_EQ(BaloonTime, 3000);
        EXPECT_EQ(Control(sheet, IDC_OTH_BALOONTIME_TEXT).text, "\xB5\xC8\xB4\xFD"
                                                                "3\xC3\xEB");
        sheet.Clicked(IDC_OTH_BALOON);
        EXPECT_EQ(BaloonEnable, 0);
        // Unchecking only disables the slider and its text; the time of 3000 is kept and still
        // stored at the end.
        EXPECT_FALSE(Control(sheet, IDC_OTH_BALOONTIME).enabled);
        EXPECT_FALSE(Control(sheet, IDC_OTH_BALOONTIME_TEXT).enabled);
        sheet.Clicked(IDC_OTH_AUTOMOVE);
        EXPECT_EQ(CursorAutoMove, 0);
        EXPECT_FALSE(Control(sheet, IDC_OTH_SPEED).enabled);
        EXPECT_FALSE(Control(sheet, IDC_OTH_SPEED_TEXT).enabled);
        sheet.Clicked(IDC_OTH_SLOWMOTION);
        sheet.Clicked(IDC_OTH_LIMITVISUAL);
        EXPECT_EQ(ComboSlowMotion, 0); // taken from the box when the page goes
    });
    EXPECT_EQ(ComboSlowMotion, 1);
    // The effect option was never clicked and still has to appear with its old value.
    const std::pair<const char*, DWORD> expected[] = {
        {"BaloonEnable", 0},    {"BaloonTime", 3000},   {"CursorAutoMove", 0},
        {"ComboSlowMotion", 1}, {"LimitVisualPart", 1}, {"AdvEffectEnable", 1},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(Stored(name), value) << name;
}

TEST_F(OptionSheetTest, FilterCombosFollowTheDeviceCaps) {
    // The index is the filter level: 0 and 1 are the plain filters, and from 2 on each level
    // doubles the anisotropy, so level 3 is x4 and level 5 is x16.
    const char* const names[6] = {"\xCE\xDE",
                                  "\xCF\xDF\xD0\xD4",
                                  "\xB8\xF7\xCF\xF2\xD2\xEC\xD0\xD4(x2)",
                                  "\xB8\xF7\xCF\xF2\xD2\xEC\xD0\xD4(x4)",
                                  "\xB8\xF7\xCF\xF2\xD2\xEC\xD0\xD4(x8)",
                                  "\xB8\xF7\xB8\xF7\xD2\xEC\xD0\xD4(x16)"};
    // Minifying and magnifying are judged by their own caps bits, so the two lists may differ. The
    // anisotropic levels end at the device's maximum: 4 allows levels 2 and 3. With a maximum of 1
    // even x2 is too much, and a device without the plain filters then gets empty lists.
    const struct {
        DWORD caps, maxAnisotropy;
        std::vector<int> minLevels, magLevels;
    } cases[] = {
        {D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT, 16, {0, 1}, {0}},
        {D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFLINEAR |
             D3DPTFILTERCAPS_MAGFANISOTROPIC,
         4,
         {1, 2, 3},
         {1, 2, 3}},
        {D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFANISOTROPIC,
         16,
         {0, 2, 3, 4, 5},
         {2, 3, 4, 5}},
        {D3DPTFILTERCAPS_MINFANISOTROPIC, 1, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caps);
        // The lists are filled when the page is made, so the caps are set before each opening.
        D3DApp->Caps.TextureFilterCaps = c.caps;
        D3DApp->Caps.MaxAnisotropy = c.maxAnisotropy;
        Run(40090, [&](OptionSheet& sheet) {
            const std::pair<int, const std::vector<int>*> combos[] = {{IDC_OTH_FILTERMIN, &c.minLevels},
                                                                      {IDC_OTH_FILTERMAG, &c.magLevels}};
            for (const auto& [id, levels] : combos) {
                std::vector<std::string> want;
                for (int j : *levels)
                    want.emplace_back(names[j]);
                EXPECT_EQ(Control(sheet, id).items, want) << id;
            }
        });
    }
}

TEST_F(OptionSheetTest, FilterSelectionIsStoredAtOnceAndDrawsAFrame) {
    // Minifying gets levels 0 to 4, as x8 is the maximum, so there the list index equals the
    // level. Magnifying has linear alone, so its item 0 means level 1.
    D3DApp->Caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                                     D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MAGFLINEAR;
    D3DApp->Caps.MaxAnisotropy = 8;
    // Written past the global, so that the 3 seen in the open page can only have come from the
    // registry.
    ASSERT_EQ(Opt_WriteMain("TextureFilterMin", 3), 1);
    Run(40090, [&](OptionSheet& sheet) {
        EXPECT_EQ(TextureFilterMin, 3); // re-read from the registry
        EXPECT_EQ(Control(sheet, IDC_OTH_FILTERMIN).selected, 3);
        EXPECT_EQ(Control(sheet, IDC_OTH_FILTERMAG).selected, 0); // linear, the default
        sheet.Selected(IDC_OTH_FILTERMIN, 2);
        EXPECT_EQ(TextureFilterMin, 2);
        EXPECT_EQ(Stored("TextureFilterMin"), 2u);
        EXPECT_EQ(g_frames, 1);
        // The list has one item, so the selection is ignored: the level stays 1 and no frame is
        // drawn.
        sheet.Selected(IDC_OTH_FILTERMAG, 5); // no such item
        EXPECT_EQ(TextureFilterMag, 1);
        EXPECT_EQ(g_frames, 1);
    });
}

// The rows' enabled flags of the adventure layer's voice table, by control id.
bool VoiceOn(int controlId) {
    const VoiceRow* table = Adventure_VoiceTable();
    for (int i = 0; i < VOICE_ROW_COUNT; ++i)
        if (table[i].controlId == controlId) return table[i].enabled;
    // Reported as a failure, because the false returned next would pass for a row that is switched
    // off.
    ADD_FAILURE() << "no row " << controlId;
    return false;
}

TEST_F(OptionSheetTest, VoicePageShowsKnownCharactersAndFollowsTheMasters) {
    // Kaden (1300) is male and always listed, Lirael (1301) female; Orrin
    // (1302) is male, Nyra (1305) and Rowena (1311) are female, all three
    // listed once heard. Names are in the game's code page.
    const VoiceRow* table = Adventure_VoiceTable();
    // Control ids follow the row index from 1300 on, which makes row 11 the one with id 1311.
    const std::string kaden = table[0].valueName, rowena = table[11].valueName;
    ASSERT_EQ(kaden, "\xBF\xAD\xB5\xC7");                  // 凯登
    ASSERT_EQ(Opt_WriteVoiceSwitch(rowena.c_str(), 0), 1); // heard, switched off
    // The switch written just above makes the character known, but the table learns of it only by
    // loading again, and that must come before the page is built.
    LoadVoiceSwitches();
    Run(40097, [&](OptionSheet& sheet) {
        // Two check boxes a row: the masters, then the characters in pairs,
        // so that the page stays lower than the game's window.
        int rows = 0;
        for (const Plat_Control& c : sheet.Page()->Controls())
            rows += c.kind == Plat_ControlKind::Check && !c.sameRow;
        // One row for the two masters, then half the characters rounded up: 13 of them would need
        // 1 + 7 = 8 rows.
        EXPECT_LE(rows, 1 + (VOICE_ROW_COUNT + 1) / 2);
        EXPECT_TRUE(Control(sheet, IDC_VOICE_MALE).checked);
        EXPECT_TRUE(Control(sheet, IDC_VOICE_FEMALE).checked);
        EXPECT_EQ(Control(sheet, 1300).text, kaden);
        EXPECT_TRUE(Control(sheet, 1300).enabled);
        // An unheard character gives away neither name nor switch: the text is a placeholder and
        // the box is disabled.
        EXPECT_EQ(Control(sheet, 1305).text, "\xA3\xBF\xA3\xBF\xA3\xBF");
        EXPECT_FALSE(Control(sheet, 1305).enabled);
        EXPECT_EQ(Control(sheet, 1302).text, "\xA3\xBF\xA3\xBF\xA3\xBF");
        EXPECT_EQ(Control(sheet, 1311).text, rowena);
        EXPECT_FALSE(Control(sheet, 1311).checked);
        EXPECT_FALSE(VoiceOn(1311));

        // The female master off silences every female row, listed or not.
        sheet.Clicked(IDC_VOICE_FEMALE);
        // Starts at a value no switch has, so the 0 below proves that the master was really
        // written.
        int value = -1;
        Opt_ReadVoiceSwitch(OPT_VOICE_FEMALE, value);
        EXPECT_EQ(value, 0);
        EXPECT_FALSE(Control(sheet, 1311).enabled);
        EXPECT_FALSE(Control(sheet, 1301).enabled);
        EXPECT_TRUE(Control(sheet, 1300).enabled);
        EXPECT_FALSE(VoiceOn(1301));
        // This row shows only the placeholder, yet the master reaches it in the voice table.
        EXPECT_FALSE(VoiceOn(1305));
        EXPECT_TRUE(VoiceOn(1300));

        sheet.Clicked(1300);
        EXPECT_FALSE(VoiceOn(1300));
        // Characters are stored under their names and the masters under fixed keys.
        Opt_ReadVoiceSwitch(kaden.c_str(), value);
        EXPECT_EQ(value, 0);

        // Master off and on again: the character's own switch is kept.
        sheet.Clicked(IDC_VOICE_MALE);
        // The masters act on the rows' flags without overwriting the characters' own switches, so
        // Orrin comes back with the male master while Kaden, switched off by hand, stays off.
        EXPECT_FALSE(VoiceOn(1302));
        sheet.Clicked(IDC_VOICE_MALE);
        EXPECT_TRUE(VoiceOn(1302));
        EXPECT_FALSE(VoiceOn(1300));
    });
}

TEST_F(OptionSheetTest, InfoPageShowsTheRecordAdapterAndSoundDriver) {
    // Static because a global pointer refers to it beyond this scope; it is cleared on the next
    // line since a repeated run would find the old contents.
    static SystemInfo info{};
    info = SystemInfo{};
    std::strcpy(info.cpuName, "Test CPU");
    std::strcpy(info.osName, "Test OS");
    // 3 GB and 512 MB, which the page shows as 3.50GB.
    info.physicalMemory = 3ull * 1024 * 1024 * 1024 + 512ull * 1024 * 1024;
    info.drives[0] = {1, 3, 100, 200, "/"};
    // The program folder's own mount point wins over the root.
    const std::string prog = File_GetProgramFolder();
    info.drives[1] = {1, 3, 1536ull * 1024 * 1024, 4ull * 1024 * 1024 * 1024, ""};
    // Cuts the program folder after its first component: a folder /a/b gives the root /a. This
    // matches more of the path than the plain root does, so its sizes, 1.50GB free of 4.00GB, are
    // the ones to be shown.
    std::snprintf(info.drives[1].root, sizeof info.drives[1].root, "%s",
                  prog.substr(0, prog.find('/', 1)).c_str());
    AppSystemInfo = &info;
    std::strcpy(D3DApp->Identifier.Description, "Null Adapter");
    // Each half packs two 16-bit numbers, high word first, so 6, 14, 10 and 9 read as 6.14.10.0009
    // with the last one padded to four digits.
    D3DApp->Identifier.DriverVersion.u.HighPart = (6 << 16) | 14;
    D3DApp->Identifier.DriverVersion.u.LowPart = (10 << 16) | 9;

    // One unit is 10 kHz, so 280000 is 2.80GHz. The pair 100000 and 99999 sits on either side of
    // the change from GHz to MHz.
    const struct {
        int units;
        const char* text;
    } frequencies[] = {{280000, "2.80GHz"}, {100000, "1.00GHz"}, {99999, "999.99MHz"}, {73300, "733.00MHz"}};
    for (const auto& f : frequencies) {
        SCOPED_TRACE(f.units);
        info.cpuFrequency = f.units;
        Run(40078, [&](OptionSheet& sheet) { EXPECT_EQ(Control(sheet, IDC_INFO_FREQUENCY).text, f.text); });
    }
    const SoundDriverInfo* driver = SoundDriver_Get(0);
    ASSERT_TRUE(driver);
    Run(40078, [&](OptionSheet& sheet) {
        EXPECT_EQ(Control(sheet, IDC_INFO_CPU).text, "Test CPU");
        EXPECT_EQ(Control(sheet, IDC_INFO_OS).text, "Test OS");
        EXPECT_EQ(Control(sheet, IDC_INFO_MEMORY).text, "3.50GB");
        EXPECT_EQ(Control(sheet, IDC_INFO_DRIVE).text, info.drives[1].root);
        EXPECT_EQ(Control(sheet, IDC_INFO_DRIVETOTAL).text, "4.00GB");
        EXPECT_EQ(Control(sheet, IDC_INFO_DRIVEFREE).text, "1.50GB");
        EXPECT_EQ(Control(sheet, IDC_INFO_ADAPTER).text, "Null Adapter");
        EXPECT_EQ(Control(sheet, IDC_INFO_ADAPTERVERSION).text, "6.14.10.0009");
        EXPECT_EQ(Control(sheet, IDC_INFO_SOUND).text, driver->description);
    });
    // Empties the driver list, so the pointer taken from it above must not be used any more; the
    // page then shows an empty name and a version of zeros.
    SoundDriver_Clear();
    Run(40078, [&](OptionSheet& sheet) {
        EXPECT_EQ(Control(sheet, IDC_INFO_SOUND).text, "");
        EXPECT_EQ(Control(sheet, IDC_INFO_SOUNDVERSION).text, "0.00.00.0000");
    });
}

TEST_F(OptionSheetTest, InfoPageShowsAndCopiesTheLog) {
    Log_Printf("[Information]");
    // Kept now because the file is deleted by this name later in the test.
    const std::string logName = Log_FileName();
    std::vector<std::string> clipboard;
    // The sink refers to the local list and is removed in TearDown, so nothing may copy to the
    // clipboard after the test body ends.
    Plat_SetClipboardSink([&](const std::string& text) {
        clipboard.push_back(text);
        return true;
    });
    Run(40078, [&](OptionSheet& sheet) {
        const Plat_Control& log = Control(sheet, IDC_INFO_LOG);
        EXPECT_FALSE(log.visible);
        // The edit box needs a carriage return before each line feed, although the line was logged
        // without either.
        EXPECT_NE(log.text.find("[Information]\r\n"), std::string::npos);
        sheet.Clicked(IDC_INFO_DETAIL);
        EXPECT_TRUE(Control(sheet, IDC_INFO_LOG).visible);
        sheet.Clicked(IDC_INFO_DETAIL);
        EXPECT_FALSE(Control(sheet, IDC_INFO_LOG).visible);
        sheet.Clicked(IDC_INFO_COPY);
    });
    ASSERT_FALSE(clipboard.empty());
    EXPECT_NE(clipboard.back().find("[Information]"), std::string::npos);
    EXPECT_EQ(Stored("MusicVolume"), 0xDEADBEEFu); // the page writes nothing

    // Without a log file the box stays empty and copying does nothing.
    std::filesystem::remove(logName);
    // Forgets the first copy, so that an empty list at the end shows that the second one sent
    // nothing.
    clipboard.clear();
    Run(40078, [&](OptionSheet& sheet) {
        EXPECT_EQ(Control(sheet, IDC_INFO_LOG).text, "");
        sheet.Clicked(IDC_INFO_COPY);
    });
    EXPECT_TRUE(clipboard.empty());
    // Neither showing nor copying the log may create the file again.
    EXPECT_FALSE(std::filesystem::exists(logName));
}

} // namespace
