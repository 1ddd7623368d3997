// The built-in functions on the recording null device, the offline mixer, the
// music player's hidden window, the movie players, the 2D toolkit with
// scripted input and a settings file of the test's own; some run as compiled
// scripts through the interpreter.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "engine/app/App.h"
#include "engine/core/Options.h"
#include "engine/core/Random.h"
#include "engine/graphics/D3DPlane.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/media/DSMovie.h"
#include "engine/media/DirectSound.h"
#include "engine/media/MusicPlayer.h"
#include "platform/dshow/dshow.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/clock.h"
#include "platform/win32/file.h"
#include "platform/win32/message.h"
#include "platform/win32/registry.h"
#include "script/Builtins.h"
#include "script/MessageWindow.h"
#include "script/SaveSlots.h"
#include "script/ScriptFormat.h"
#include "script/ScenePictures.h"
#include "script/TitleData.h"
#include "tests/fixtures/AviWriter.h"
#include "tests/fixtures/SaveWriter.h"
#include "tests/fixtures/TestWindow.h"
#include "tests/fixtures/TitleDataWriter.h"
#include "tests/fixtures/WaveWriter.h"
#include "tests/script/FakeSceneSprite.h"
#include "tests/script/ScriptFixture.h"
#include "tests/sprite/UIFixture.h"

namespace {

using Fixture::MakeWave;
using Fixture::Pcm16;

// The table as the program starts with it; the script fixtures empty it.
const std::array<ScriptBuiltinFn, SCRIPT_BUILTIN_COUNT> kBuiltins = [] {
    // This runs during static initialization, before a fixture can empty the table, and relies on
    // ScriptBuiltins being filled by then.
    std::array<ScriptBuiltinFn, SCRIPT_BUILTIN_COUNT> table{};
    std::copy(std::begin(ScriptBuiltins), std::end(ScriptBuiltins), table.begin());
    return table;
}();

std::vector<std::string> g_seenPictures; // pictures the title data marked seen, in call order
int g_refreshes = 0;                     // refreshes the debug variable window received

// Tests read the counter right after a call, without pumping messages, so it relies on refreshes
// being sent to the window and not posted.
LRESULT DebugProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER) ++g_refreshes;
    return DefWindowProcA(h, m, w, l);
}

// The title data's pictures, each of which may be marked seen.
const std::vector<std::string> kPictures = {"room", "patch", "missing"};

// Either movie player may be the one running, so each gets the graph event only while it plays.
// The movie test needs this: the end of a clip reaches its player through this window procedure.
LRESULT OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_GRAPHNOTIFY) {
        if (DSMovie_IsPlaying()) DSMovie_OnGraphNotify(h);
        if (DSMovie9_IsPlaying()) DSMovie9_OnGraphNotify(h);
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

// The Val overloads let Call accept plain C++ arguments. A floating-point argument needs its f
// suffix, because a double converts equally well to int and to float and the call would be
// ambiguous.
ScriptValue Val(int v) {
    return ScriptValue::Literal(v);
}
ScriptValue Val(float v) {
    return ScriptValue::Float(v);
}
ScriptValue Val(const char* v) {
    return ScriptValue::Text(v);
}
ScriptValue Val(const std::string& v) {
    return ScriptValue::Text(v.c_str(), v.size());
}
// Passes a ready value through, such as the variable reference ScriptValue::Ref(20) among the
// arguments of Call.
ScriptValue Val(ScriptValue v) {
    return v;
}

// Runs the real built-ins on a fake clock, offline sound, a settings file in the test's user
// folder, title data and forty zeroed global variables. A test either calls a built-in directly
// through Call or compiles a script with Run, which takes the interpreter's path to the same
// table.
class BuiltinTest : public UIFixture {
  protected:
    void SetUp() override {
        // The fake clock is switched on before anything else is set up and off as the last step of
        // TearDown, so nothing made in between reads real time.
        Plat_UseFakeClock(true);
        UIFixture::SetUp();
        ScriptFixture_ResetState();
        // Must come after the fixture state is reset, since the script fixtures leave the table
        // empty and each call below would then find no function.
        std::copy(kBuiltins.begin(), kBuiltins.end(), ScriptBuiltins);
        Adventure_ComputeFrame(800, 600);
        FakeSceneSprite::Install();
        // TearDown writes these back through std::tie, so both lists must keep the same order. All
        // five are ints, and a swapped pair would compile without complaint.
        saved = {SoundVolume, MusicVolume, AdvEffectEnable, LimitVisualPart, MsgAutoInterval};
        // Volumes run from 0 to 10000. The tests subtract 10000 to get the DirectSound
        // attenuation, so 6000 is expected as -4000.
        SoundVolume = 6000;
        MusicVolume = 8000;
        AdvEffectEnable = 1;
        LimitVisualPart = 0;

        owner = TestWindow_Create(OwnerProc);
        ASSERT_TRUE(owner);
        SetForegroundWindow(owner);
        MainWindow = owner;
        // The offline backend has to be chosen before DS_Create, which makes the device that the
        // sound and music tests play on.
        ASSERT_TRUE(Plat_DsoundUseOfflineBackend());
        ASSERT_EQ(DS_Create(owner, nullptr), S_OK);
        ASSERT_TRUE(Music_Create(owner, MUSIC_DEVICE_PCM));
        Plat_AdvanceFakeClock(1.0);
        Plat_RegistryUseFile(folders->User() + "settings.reg");

        g_seenPictures.clear();
        g_refreshes = 0;
        // A stand-in for the debug variable window, counting its refreshes.
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DebugProc;
        wc.lpszClassName = "quorin_debug";
        RegisterClassExA(&wc);
        debugWindow = CreateWindowExA(0, "quorin_debug", "debug", 0, 0, 0, 100, 100, nullptr, nullptr,
                                      nullptr, nullptr);
        ASSERT_TRUE(debugWindow);
        Adv.debugWindow = debugWindow;
        TitleData::Clear();
        SaveSlots_Reset();
        // Each picture gets the state 1, which lets it be marked seen. Flags and names come from
        // two files and are matched by index, so both are written from kPictures.
        const auto pictures = static_cast<uint8_t>(kPictures.size());
        folders->Put("save/save99.dat",
                     Fixture::TitleFlags(pictures, 1, 0, 0, std::vector<uint8_t>(pictures, 1)));
        folders->Put("data/tiName.dat", Fixture::TitleTexts(kPictures));
        ASSERT_EQ(Title_LoadData(), 1);

        // Forty global variables, all 0.
        Write("global", ".global " + Repeat("0, ", 39) + "0\n");
        ASSERT_TRUE(ScriptMachine.LoadGlobal(ScriptPath("global").c_str()));
        // Drops what the setup itself logged, so that a test's TakeLog returns only its own lines.
        folders->ClearLog();
    }
    void TearDown() override {
        FreeScene(true);
        // Looping sounds do not delete themselves when they end, so they are released here, while
        // DirectSound still exists; DS_Delete follows further down.
        for (DSSound* s : Scene.loopingSounds)
            s->Release();
        Scene.loopingSounds.clear();
        DSMovie_Close();
        DSMovie9_Close();
        Plat_DshowSetDevice(nullptr);
        Music_Destroy();
        DS_Delete();
        SoundDriver_Clear();
        MainWindow = nullptr;
        DestroyWindow(owner);
        DestroyWindow(debugWindow);
        UnregisterClassA("quorin_debug", nullptr);
        TitleData::Clear();
        SaveSlots_Reset();
        UnregisterClassA("quorin", nullptr);
        Plat_RegistryUseFile("");
        ScriptFixture_ResetState();
        // Replaces the fake sprite factory with one that makes nothing, so that later suites in
        // the same process do not get fake sprites.
        SceneSprite_Create = [](const char*) -> SceneSprite* { return nullptr; };
        std::tie(SoundVolume, MusicVolume, AdvEffectEnable, LimitVisualPart, MsgAutoInterval) = saved;
        UIFixture::TearDown();
        Plat_UseFakeClock(false);
    }

    // Packs the arguments into script values and calls the built-in with a step of 0.016 seconds.
    // The result is true when the script may go on at once and false when it has to yield, as
    // after a click wait. Afterwards the pictures marked seen are collected, so g_seenPictures
    // keeps the order of the calls.
    template <class... A> bool Call(uint32_t number, A... args) {
        std::vector<ScriptValue> values{Val(args)...};
        const bool result = CallBuiltin(number, values, 0.016f);
        TakeSeenPictures();
        return result;
    }
    // Notes the pictures marked seen since the last call, and makes them
    // markable again, so that every marking shows.
    static void TakeSeenPictures() {
        TitleData::Record& t = TitleData::Data();
        // Bit 2 of a state means seen. Setting the state back to 1 lets the same picture be noted
        // again by the next call. The loop stops at the shorter list, in case the two differ in
        // length.
        for (size_t i = 0; i < t.states.size() && i < t.names.size(); ++i) {
            if (t.states[i] & 2) g_seenPictures.push_back(t.names[i]);
            t.states[i] = 1;
        }
    }
    static int32_t Var(uint32_t i) { return ScriptMachine.GetVar(i); }

    void Write(const std::string& name, const std::string& source) const {
        folders->Put("script/" + name + ".scr", Fixture::ScriptBytes(source));
    }
    static std::string ScriptPath(const std::string& name) {
        return File_MakePath(PATH_SCRIPT, name.c_str());
    }
    // Compiles the source to main.scr, starts it and runs one step, which lasts until the script
    // yields or ends. A failed ASSERT in here leaves only this helper, so the calling test would
    // still go on.
    void Run(const std::string& source) {
        Write("main", source);
        ASSERT_TRUE(StartScript(ScriptPath("main").c_str(), nullptr));
        ScriptMachine.RunScripts(0.016f);
    }
    // The text of the newest message shown.
    static std::string LastMessage() {
        const auto& e = Backlog_Instance().Entries();
        return e.empty() ? std::string("<none>") : e.front().text;
    }
    std::vector<std::string> TakeLog() { return ScriptFixture_TakeLog(*folders); }

    // Writes one channel of 16-bit samples at 44100 Hz, so 4410 samples last 0.1 seconds. The
    // samples have a constant level, since the tests look at length, volume and status and not at
    // the waveform.
    std::string PutSound(const std::string& name, size_t samples) const {
        std::vector<int16_t> pcm(samples, 8000);
        const std::string bytes = MakeWave({1, 1, 44100, 16}, Pcm16(pcm));
        folders->Put("sound/" + name + ".wav", bytes);
        return bytes;
    }
    static DSSound* Sound(const char* alias) { return DirectSoundInstance->FindSound(alias); }
    static LONG VolumeOf(DSSound* s) {
        // DirectSound volumes are never above 0, so the starting value 1 cannot match an expected
        // volume if GetVolume fails.
        LONG v = 1;
        s->buffer->GetVolume(&v);
        return v;
    }
    static void Render(size_t frames) {
        // Two values per frame for stereo. The mixed samples are thrown away; rendering serves to
        // move the playing sounds forward.
        std::vector<int16_t> out(frames * 2);
        Plat_DsoundRender(out.data(), frames);
    }
    // Advances the clock in steps of 10 ms and empties the message queue after each one, so that
    // timers and graph events are handled in order and not all at the end. A call with 1.0 makes
    // 100 steps.
    static void Pump(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 100); ++i) {
            Plat_AdvanceFakeClock(0.01);
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
        }
    }
    static D3DCOLOR BackgroundTexel(UINT x, UINT y) {
        return ReadBack(Scene.background->Texture->Texture, x, y);
    }

    std::tuple<int, int, int, int, int> saved;
    HWND owner = nullptr;
    HWND debugWindow = nullptr;
};

// ---- The table and its dispatcher ----

TEST_F(BuiltinTest, EveryNumberHasItsBuiltinAndOthersLogAndYield) {
    for (int n = 0; n < SCRIPT_BUILTIN_COUNT; ++n)
        EXPECT_NE(ScriptBuiltins[n], nullptr) << n;
    EXPECT_EQ(ScriptBuiltins[2], ScriptBuiltins[19]); // the same click wait
    LogEnabled = 0;
    // 36 still has a built-in and 37 is the first number without one. Such a call must log and
    // return false instead of reading past the table.
    EXPECT_FALSE(Call(37));
    EXPECT_EQ(LogEnabled, 1); // every call switches logging on
    EXPECT_FALSE(Call(1000, 5));
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"function: error. no(37)", "function: error. no(1000)"}));
}

// ---- Speaker, waits, window ----

TEST_F(BuiltinTest, SpeakerNamesAndGlobalWords) {
    // This variable supplies the word for "#0" in the cases below, so that name is shown as
    // "1234".
    ScriptMachine.SetVar(SCRIPT_VAR_RESULT, 1234);
    const std::string han = "\xBA\xBA";
    // The last name is 1 + 40 * 2 = 81 bytes long. 31 double-byte characters bring it to exactly
    // 63 bytes, and the 32nd is dropped whole.
    const struct {
        std::string name;
        std::string shown;
        std::vector<std::string> log;
    } cases[] = {
        {"Ann", "Ann", {}},
        {"*", "", {}},
        {"#0", "1234", {}},
        {"#5", "", {"GetGlobalWord: error. no(5)"}},
        {"a" + Repeat(han, 40), "a" + Repeat(han, 31), {}}, // 63 bytes at most, no half character
    };
    ASSERT_EQ(
        D3D_CreateTexture(&Scene.msgTexture, 64, 64, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT),
        D3D_OK);
    PutPng("bmp/face/f.png", 8, 8, 0xFFFFFFFF);
    for (const auto& c : cases) {
        // The white fill, the face and the line count of 3 give each call something to undo:
        // setting a speaker blackens the message texture, removes the face and starts a new page,
        // which shows as line count -1.
        Scene.msgTexture->ColorFill(nullptr, 0xFFFFFFFF);
        SetFace("f");
        ASSERT_NE(Scene.face, nullptr);
        Adv.lineCount = 3;
        EXPECT_TRUE(Call(1, c.name));
        EXPECT_EQ(std::string(Adv.speaker), c.shown) << c.name;
        EXPECT_EQ(Adv.lineCount, -1);
        EXPECT_EQ(Scene.face, nullptr);
        EXPECT_EQ(ReadBack(Scene.msgTexture->Texture, 5, 5), 0xFF000000u);
        EXPECT_EQ(TakeLog(), c.log) << c.name;
    }
}

TEST_F(BuiltinTest, ClickWaitShowsTheWindowAndTakesItsTime) {
    // A voice that is pending when the click wait begins belongs to the page just finished, so the
    // wait must drop it.
    Backlog_Instance().SetPendingVoice("KaHello");
    Adv.autoWaitMs = 2500;
    EXPECT_FALSE(Call(2));
    EXPECT_TRUE(Adv.waitingClick);
    EXPECT_TRUE(Adv.windowShown);
    EXPECT_EQ(Adv.windowFade, 0);
    EXPECT_EQ(Adv.waitMs, 0);
    Backlog_Instance().Add("x");
    EXPECT_EQ(Backlog_Instance().Entries().front().voice, ""); // the pending voice was cleared

    // The wait stays 0 in manual mode, as checked above. In auto mode it comes from autoWaitMs,
    // unless the script passes seconds: 3 gives 3000 ms.
    Adv.autoMode = true; // no voice plays: the page's own wait
    EXPECT_FALSE(Call(19));
    EXPECT_EQ(Adv.waitMs, 2500);
    EXPECT_FALSE(Call(19, 3)); // seconds win
    EXPECT_EQ(Adv.waitMs, 3000);
}

TEST_F(BuiltinTest, TimedWaitHidesTheWindow) {
    Adv.windowShown = true;
    Adv.windowFade = 0.1f;
    EXPECT_FALSE(Call(6, 7));
    // This built-in counts in tenths of a second, so 7 is 700 ms, while the click wait above takes
    // whole seconds.
    EXPECT_EQ(Adv.waitMs, 700);
    EXPECT_FALSE(Adv.windowShown);
    EXPECT_EQ(Adv.windowFade, 0);
    Adv.skipActive = true;
    EXPECT_FALSE(Call(6, 7));
    // Skipping shortens the wait to 1 ms and does not remove it, so the script still yields for a
    // step.
    EXPECT_EQ(Adv.waitMs, 1);
}

// ---- Pictures ----

TEST_F(BuiltinTest, BackgroundPicturesWholeAndInParts) {
    PutPng("bmp/visual/room.png", 64, 32, 0xFF112233);
    PutPng("bmp/visual/patch.png", 4, 4, 0xFF445566);
    // A whole picture replaces the scene, so this stand must be gone after the call. A part, given
    // with a position, only draws into the existing background.
    SetStandPicture("ann", 0);
    EXPECT_TRUE(Call(3, "room"));
    ASSERT_NE(Scene.background, nullptr);
    EXPECT_TRUE(Scene.stands.empty());
    EXPECT_NE(Scene.fade, nullptr); // the scene was captured first
    EXPECT_EQ(TexelOf(Scene.background->Texture->Texture, 3, 3), 0xFF112233u);

    // The 4 by 4 patch covers x 10 to 13 and y 20 to 23. Texel (11, 21) lies inside it, and (9,
    // 21) just left of it keeps the room's colour.
    EXPECT_TRUE(Call(3, "patch", 10, 20));
    EXPECT_EQ(TexelOf(Scene.background->Texture->Texture, 11, 21), 0xFF445566u);
    EXPECT_EQ(TexelOf(Scene.background->Texture->Texture, 9, 21), 0xFF112233u);
    EXPECT_FALSE(Call(3, "missing", 0, 0));                   // nothing drawn
    // The room is 64 by 32, so a patch at 62 would end at 66, past the right edge. The two extreme
    // values check that adding the patch size cannot wrap around and pass the bounds test.
    for (int32_t xy : {-2, 62, 100000, INT32_MAX, INT32_MIN}) // partly or wholly outside
        EXPECT_FALSE(Call(3, "patch", xy, xy)) << xy;
    EXPECT_EQ(TexelOf(Scene.background->Texture->Texture, 9, 21), 0xFF112233u);
    LimitVisualPart = 1;
    EXPECT_FALSE(Call(3, "patch", 512, 0));
    EXPECT_TRUE(Call(3, "patch", 4, 4));
    Scene.background->Release();
    Scene.background = nullptr;
    EXPECT_FALSE(Call(3, "patch", 0, 0));
    // Being marked seen does not depend on being drawn. "missing" counts, and so do eight more
    // calls for "patch": five from the loop, two with the limit set and one without a background.
    EXPECT_EQ(g_seenPictures, (std::vector<std::string>{"room", "patch", "missing", "patch", "patch", "patch",
                                                        "patch", "patch", "patch", "patch", "patch"}));
}

TEST_F(BuiltinTest, FilledAndTintedBackgrounds) {
    SetStandPicture("ann", 0);
    EXPECT_TRUE(Call(13, 10, 20, 30));
    ASSERT_NE(Scene.background, nullptr);
    EXPECT_TRUE(Scene.stands.empty());
    // 10, 20 and 30 are 0A, 14 and 1E in hex, and alpha is 255 when left out. The next call passes
    // 128, which becomes the leading 80.
    EXPECT_EQ(BackgroundTexel(400, 300), 0xFF0A141Eu);
    EXPECT_TRUE(Call(13, 1, 2, 3, 128));
    EXPECT_EQ(BackgroundTexel(0, 0), 0x80010203u);
    EXPECT_TRUE(Call(36, 255, 0, 0x80));
    // A tint is stored as the plane's colour and leaves the texture alone, so the test looks at
    // Color and not at a texel.
    EXPECT_EQ(Scene.background->Color, 0xFFFF0080u);
    Scene.background->Release();
    Scene.background = nullptr;
    EXPECT_TRUE(Call(36, 1, 2, 3)); // nothing to tint
}

TEST_F(BuiltinTest, StandsCrossfadeUnlessShownAlreadyOrSkipping) {
    FakeSceneSprite::Known().insert("stand");
    EXPECT_FALSE(Call(4, "ann"));
    ASSERT_EQ(Scene.stands.size(), 1u);
    EXPECT_EQ(Scene.crossfadeMs, 300);
    EXPECT_EQ(Adv.blockingCount, 1);
    // Both values are cleared by hand, so that if the next call started a crossfade or blocked the
    // script it would show.
    Scene.crossfadeMs = 0;
    Adv.blockingCount = 0;
    EXPECT_TRUE(Call(4, "ann")); // shown already: nothing
    EXPECT_EQ(Scene.crossfadeMs, 0);
    // Still one request, so asking for the stand already shown did not load it a second time.
    EXPECT_EQ(FakeSceneSprite::Requests().size(), 1u);
    EXPECT_TRUE(Call(31, "bob")); // quick: no crossfade
    EXPECT_EQ(Scene.crossfadeMs, 0);
    ASSERT_EQ(Scene.stands.size(), 1u); // took the newest picture's place
    EXPECT_STREQ(Scene.stands[0]->name, "bob");
    Adv.skipMode = true;
    EXPECT_TRUE(Call(4, "cid"));
    Adv.skipMode = false;
    AdvEffectEnable = 0;
    // With effects switched off a change still returns false and the script yields, but the
    // crossfade has a length of 0. Skip mode above differs: there the call returns true.
    EXPECT_FALSE(Call(4)); // no name removes the picture, which is a change
    EXPECT_TRUE(Scene.stands.empty());
    EXPECT_EQ(Scene.crossfadeTotalMs, 0);
    EXPECT_TRUE(Call(4, "missing")); // a failed load starts nothing
}

TEST_F(BuiltinTest, CrossfadeReplaysStandsAndHidesTheWindow) {
    SetStandPicture("ann", 0);
    auto* sprite = static_cast<FakeSceneSprite*>(Scene.stands[0]->sprite);
    // Forgets what was played when the stand was set, so that an entry in the list can only come
    // from the crossfade.
    sprite->played.clear();
    EXPECT_TRUE(Call(34));
    ASSERT_NE(Scene.fade, nullptr);
    Adv.windowShown = true;
    // The length is in tenths of a second, so 12 gives 1200 ms.
    EXPECT_FALSE(Call(7, 12));
    EXPECT_EQ(sprite->played, std::vector<std::string>{"stand"});
    EXPECT_EQ(sprite->flags, SCENESPRITE_PLAY);
    EXPECT_EQ(Scene.crossfadeMs, 1200);
    EXPECT_FALSE(Adv.windowShown);
    AdvEffectEnable = 0;
    EXPECT_FALSE(Call(7, 12));
    EXPECT_EQ(Scene.crossfadeTotalMs, 0);
}

TEST_F(BuiltinTest, FacesComeAndGo) {
    PutPng("bmp/face/ann.png", 16, 16, 0xFFFFFFFF);
    EXPECT_TRUE(Call(5, "ann"));
    EXPECT_NE(Scene.face, nullptr);
    // A name that starts with "*" removes the face, whatever follows the star.
    EXPECT_TRUE(Call(5, "*ann"));
    EXPECT_EQ(Scene.face, nullptr);
}

TEST_F(BuiltinTest, SavedScreenComesBackAsTheBackground) {
    EXPECT_FALSE(Call(32)); // no background
    EXPECT_FALSE(Call(33));
    ASSERT_TRUE(Call(13, 0, 0, 255));
    EXPECT_TRUE(Call(32));
    ASSERT_NE(Adv.savedScreen, nullptr);
    // A system memory texture survives a device reset and can be locked, which the test uses just
    // below to mark a texel.
    EXPECT_EQ(Adv.savedScreen->Pool, D3DPOOL_SYSTEMMEM);
    EXPECT_EQ(Adv.savedScreen->TextureWidth, Scene.fade->Texture->TextureWidth);
    // A mark of the test's own in the copy shows where the restored picture comes from.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(Adv.savedScreen->Lock(&locked, nullptr, 0), D3D_OK);
    static_cast<uint32_t*>(locked.pBits)[0] = 0xFF00FF00;
    Adv.savedScreen->Unlock();

    // Restoring replaces the whole scene, so a stand set after the screen was saved must not stay
    // in front of the restored picture.
    SetStandPicture("ann", 0);
    EXPECT_TRUE(Call(33));
    EXPECT_EQ(Adv.savedScreen, nullptr);
    EXPECT_TRUE(Scene.stands.empty());
    EXPECT_EQ(BackgroundTexel(0, 0), 0xFF00FF00u);
    EXPECT_FALSE(Call(33)); // the copy is used up
}

TEST_F(BuiltinTest, ShakeAndCurtain) {
    // The arguments are the two amplitudes and a time in tenths of a second: 5 gives 0.5 seconds.
    // The scene is captured into the fade texture as well.
    EXPECT_FALSE(Call(25, 3, 4, 5));
    EXPECT_NE(Scene.fade, nullptr);
    EXPECT_EQ(Adv.shake.amplitudeX, 3);
    EXPECT_EQ(Adv.shake.amplitudeY, 4);
    EXPECT_DOUBLE_EQ(Adv.shake.totalTime, 0.5);
    EXPECT_DOUBLE_EQ(Adv.shake.timeLeft, 0.5);

    // The mascot shows that the curtain call hides it even when there are no bars to move.
    Mascot_Create();
    ASSERT_NE(Scene.mascot, nullptr);
    Scene.mascot->SetVisible(true);
    EXPECT_FALSE(Call(26, 1)); // the frame fills the screen: no bars
    EXPECT_EQ(Adv.curtain.timeLeft, 0);
    EXPECT_FALSE(Scene.mascot->IsVisible());
    // The first frame had the shape of its 800 by 600 screen. 1280 by 720 is wider, which leaves
    // bars beside the frame, and now the curtain runs for one second.
    Adventure_ComputeFrame(1280, 720);
    EXPECT_FALSE(Call(26, 1));
    EXPECT_EQ(Adv.curtain.direction, 1);
    EXPECT_EQ(Adv.curtain.timeLeft, 1.0);
}

// ---- Background motion ----

TEST_F(BuiltinTest, MotionSubCommandsSetStartAndTarget) {
    ASSERT_TRUE(Call(13, 0, 0, 0));
    D3DPlane* p = Scene.background;
    BackgroundTween& m = Adv.background;
    p->SetPosition(3.0f, 4.0f, 0.0f);
    // Of the arguments after 27, the second picks what to set. Moving the pivot by (10, 20) would
    // shift the picture, so the position takes the same amount: 3 + 10 = 13 and 4 + 20 = 24. The
    // start and end of the motion follow, or the next start would jump back.
    EXPECT_TRUE(Call(27, 0, 1, 10, 20)); // pivot: the picture stays where it is
    EXPECT_FLOAT_EQ(p->PivotX, 10);
    EXPECT_FLOAT_EQ(p->PivotY, 20);
    EXPECT_FLOAT_EQ(p->PosX, 13);
    EXPECT_FLOAT_EQ(p->PosY, 24);
    EXPECT_FLOAT_EQ(m.fromX, 13);
    EXPECT_FLOAT_EQ(m.toY, 24);

    Adventure_ComputeFrame(1600, 1200); // frame scale 2
    // The script names the point to look at, so the picture moves the other way, scaled to the
    // frame: 5 becomes -5 * 2 = -10 and -7 becomes 14.
    EXPECT_TRUE(Call(27, 0, 2, 5, -7));
    EXPECT_FLOAT_EQ(m.fromX, 13);
    EXPECT_FLOAT_EQ(m.toX, -10);
    EXPECT_FLOAT_EQ(m.toY, 14);

    // Without filtering a turned picture would look jagged, so setting a rotation target switches
    // the plane to linear filtering. Scripts give degrees and the plane keeps radians.
    p->Rotation = 0.25f;
    p->Filter = 0;
    EXPECT_TRUE(Call(27, 0, 3, 90));
    EXPECT_FLOAT_EQ(m.fromRotation, 0.25f);
    EXPECT_FLOAT_EQ(m.toRotation, static_cast<float>(M_PI / 2));
    EXPECT_EQ(p->Filter, static_cast<DWORD>(D3DTEXF_LINEAR));

    // One scale value serves both axes.
    EXPECT_TRUE(Call(27, 0, 4, 1.5f));
    EXPECT_FLOAT_EQ(m.fromScaleX, 1);
    EXPECT_FLOAT_EQ(m.toScaleX, 1.5f);
    EXPECT_FLOAT_EQ(m.toScaleY, 1.5f);

    // The start alpha is taken from the plane as it stands, 200 here, and only the target comes
    // from the script.
    p->SetAlpha(200);
    EXPECT_TRUE(Call(27, 0, 5, 64));
    EXPECT_EQ(m.fromAlpha, 200);
    EXPECT_EQ(m.toAlpha, 64);
    EXPECT_NE(p->Flags & D3DPLANE_USER, 0u);

    EXPECT_TRUE(Call(27, 0, 6, 3));
    EXPECT_EQ(m.easing, 3);
    EXPECT_TRUE(Call(27, 0, 7, 2));
    EXPECT_EQ(m.blendMode, 2);
    EXPECT_TRUE(Call(27, 0, 9, 2)); // unknown: nothing
    EXPECT_TRUE(Call(27, 0, 8, 1));
    EXPECT_TRUE(m.captureOnEnd);
    ASSERT_NE(Scene.fade, nullptr);
    EXPECT_EQ(Scene.fade->Color, 0xFFFFFFFFu);

    // Sub-command 0 starts the motion with its time in tenths of a second. With 0 there is nothing
    // to wait for: the targets are applied in the call itself, it returns true, and the start
    // values move to the targets for the next motion.
    EXPECT_TRUE(Call(27, 0, 0, 0)); // no time: every target at once
    EXPECT_FLOAT_EQ(p->PosX, -10);
    EXPECT_FLOAT_EQ(p->ScaleX, 1.5f);
    EXPECT_EQ(p->Color >> 24, 64u);
    EXPECT_FLOAT_EQ(m.fromX, -10); // settled
    EXPECT_TRUE(Call(28));         // nothing runs
    // With no motion running the wait also leaves the retry flag at 0, so the script goes straight
    // past it.
    EXPECT_EQ(ScriptMachine.RetryFlag(), 0);
}

TEST_F(BuiltinTest, MotionWithoutBackgroundMakesABlankOne) {
    // Even a command that only sets the easing needs a plane, so an opaque black background is
    // made for it.
    EXPECT_TRUE(Call(27, 0, 6, 1));
    ASSERT_NE(Scene.background, nullptr);
    EXPECT_EQ(BackgroundTexel(0, 0), 0xFF000000u);
    EXPECT_FALSE(Call(27, 0, 0, 15));
    EXPECT_DOUBLE_EQ(Adv.background.totalTime, 1.5);
}

TEST_F(BuiltinTest, ScriptWaitsForTheEasedMotion) {
    ASSERT_TRUE(Call(13, 0, 0, 0));
    // The script sets the target x to -100, picks easing 3 and starts a motion of 20 tenths, which
    // is 2 seconds. Built-in 28 then holds it until the motion ends, so "moved" may not appear
    // before that.
    Run("push int 0\npush int 2\npush int 100\npush int 0\nbuiltin 27 4\npop\n"
        "push int 0\npush int 6\npush int 3\nbuiltin 27 3\npop\n"
        "push int 0\npush int 0\npush int 20\nbuiltin 27 3\npop\n"
        "builtin 28 0\npop\nmsg \"moved\"\nbuiltin 2 0\npop\nend\n");
    EXPECT_DOUBLE_EQ(Adv.background.totalTime, 2.0);
    // The time left is set by hand and the scene drawn with no time passing, so the position is
    // exact: (1 - cos(pi / 2)) / 2 = 0.5 of the way to -100.
    Adv.background.timeLeft = 1.0;
    Adventure_DrawScene(SCENE_DRAW_FULL, 0.0);
    EXPECT_FLOAT_EQ(Scene.background->PosX, -50); // half cosine: half way after half the time
    EXPECT_FALSE(ScriptMachine.RunScripts(0.016f));
    EXPECT_EQ(ScriptMachine.RetryFlag(), 1); // the wait runs again at the next step
    EXPECT_EQ(LastMessage(), "<none>");
    // Drawing with no time left puts the picture on its target and clears totalTime. After that
    // the repeated wait lets the script go on to its message.
    Adv.background.timeLeft = 0;
    Adventure_DrawScene(SCENE_DRAW_FULL, 0.0);
    EXPECT_EQ(Adv.background.totalTime, 0);
    EXPECT_FALSE(ScriptMachine.RunScripts(0.016f));
    EXPECT_EQ(LastMessage(), "moved");
    EXPECT_FLOAT_EQ(Scene.background->PosX, -100);
}

// ---- Music ----

TEST_F(BuiltinTest, MusicPlaysOnceForItsNumber) {
    // 88200 values in two channels are 44100 frames, or one second of music.
    folders->Put("music/bgm03a.wav", MakeWave({1, 2, 44100, 16}, Pcm16(std::vector<int16_t>(88200, 100))));
    // The arguments are the music number, the play mode and a volume in percent. Number 3 is
    // looked up as bgm03a, and mode 0 plays it once.
    EXPECT_TRUE(Call(8, 3, 0, 50));
    EXPECT_EQ(Var(SCRIPT_VAR_MUSIC), 3);
    char name[MAX_PATH] = {};
    Music_GetStreamName(name, sizeof name);
    EXPECT_TRUE(std::string(name).ends_with("music\\bgm03a.wav")) << name;
    EXPECT_EQ(Music_GetMode(), MUSIC_MODE_ONCE);
    EXPECT_EQ(Music.MusicVolume, 4000); // 50 % of 8000
    EXPECT_EQ(Music.MusicPaused, 0);
    ASSERT_NE(Music_StreamSound(), nullptr);
    EXPECT_EQ(VolumeOf(Music_StreamSound()), Music_VolumeToAttenuation(4000));
    EXPECT_EQ(g_refreshes, 1);

    // The number already playing: nothing, not even the volume.
    EXPECT_TRUE(Call(8, 3, 1, 10));
    EXPECT_EQ(Music.MusicVolume, 4000);
    EXPECT_EQ(Music_GetMode(), MUSIC_MODE_ONCE);
    EXPECT_EQ(g_refreshes, 1);

    // Defaults: intro then loop at the full music volume.
    ScriptMachine.SetVar(SCRIPT_VAR_MUSIC, 0);
    EXPECT_TRUE(Call(8, 3));
    EXPECT_EQ(Music_GetMode(), MUSIC_MODE_INTRO_LOOP);
    EXPECT_EQ(Music.MusicVolume, 8000);

    EXPECT_TRUE(Call(14, 25, 10));
    EXPECT_EQ(Music.MusicTargetVolume, 2000);
    // 25 % of 8000 is the target 2000. 10 tenths of a second make 20 steps, so each step is -6000
    // / 20 = -300.
    EXPECT_FLOAT_EQ(Music.FadeStep, (2000.0f - 8000.0f) / 20); // 1 s in 50 ms steps
    Adv.skipActive = true;
    EXPECT_TRUE(Call(14, 50, 10));
    // While skipping, one step covers the whole distance. It still starts from 8000, because no
    // time has passed since the first fade was set.
    EXPECT_FLOAT_EQ(Music.FadeStep, 4000.0f - 8000.0f); // at once

    EXPECT_TRUE(Call(9));
    EXPECT_EQ(Var(SCRIPT_VAR_MUSIC), 0);
    EXPECT_EQ(Music_StreamSound(), nullptr);
    EXPECT_EQ(g_refreshes, 3);
}

// ---- Sounds ----

TEST_F(BuiltinTest, SoundLoopRulesAndVolumes) {
    PutSound("se010", 4410);
    // The arguments are file, alias, loop flag and volume in percent. A sound without an alias
    // plays once as "sound"; with an alias it loops unless the flag is there and is not 1. A given
    // percentage does not pass through SoundVolume: 50 gives -2500, while leaving it out gives
    // 6000 - 10000 = -4000.
    const struct {
        std::vector<ScriptValue> args;
        const char* alias;
        bool loops;
        LONG volume;
    } cases[] = {
        {{Val("se010")}, "sound", false, 6000 - 10000}, // the sound-effect volume
        {{Val("se010"), Val("a")}, "a", true, 6000 - 10000},
        {{Val("se010"), Val("a"), Val(0)}, "a", false, 6000 - 10000},
        {{Val("se010"), Val("a"), Val(1)}, "a", true, 6000 - 10000},
        {{Val("se010"), Val("a"), Val(2)}, "a", false, 6000 - 10000},
        {{Val("se010"), Val("a"), Val(1), Val(50)}, "a", true, -2500},
        {{Val("se010"), Val("a"), Val(0), Val(0)}, "a", false, -10000},
        {{Val("se010"), Val("a"), Val(0), Val(100)}, "a", false, 0},
        {{Val("se010"), Val("a"), Val(0), Val(150)}, "a", false, 0}, // louder than full is full
    };
    for (const auto& c : cases) {
        std::vector<ScriptValue> args = c.args;
        EXPECT_TRUE(CallBuiltin(10, args, 0.016f));
        DSSound* s = Sound(c.alias);
        ASSERT_NE(s, nullptr) << args.size();
        EXPECT_EQ(VolumeOf(s), c.volume) << args.size();
        EXPECT_EQ((Sound_GetStatus(s) & DSBSTATUS_LOOPING) != 0, c.loops) << args.size();
        EXPECT_EQ(Scene.loopingSounds.size(), c.loops ? 1u : 0u) << args.size();
        EXPECT_EQ(s->deleteWhenDone, !c.loops);
        // With two or more arguments the next call replaces this one.
        if (args.size() == 1) s->Release();
    }
    // Nine calls leave one sound, since a new sound under the same alias takes the place of the
    // old one.
    EXPECT_EQ(DirectSoundInstance->sounds.size(), 1u);
}

TEST_F(BuiltinTest, OneShotSoundsGoAtTheirEndLoopsStay) {
    PutSound("se010", 4410);
    EXPECT_TRUE(Call(10, "se010", "once", 0));
    EXPECT_TRUE(Call(10, "se010", "loop"));
    DSSound* once = Sound("once");
    ASSERT_NE(once, nullptr);
    // Renders twice the 4410 samples of the sound, so the one-shot has played out. Pumping then
    // lets the clock and the messages run, through which a finished sound is dropped.
    Render(8820);
    Pump(1.1);
    EXPECT_EQ(Sound("once"), nullptr);
    DSSound* loop = Sound("loop");
    ASSERT_NE(loop, nullptr);
    EXPECT_NE(Sound_GetStatus(loop) & DSBSTATUS_PLAYING, 0u);

    EXPECT_TRUE(Call(12, "loop", 50, 10));
    // Unlike the percentage given when a sound starts, the one of a fade scales the sound-effect
    // volume: 6000 * 50 / 100 - 10000 = -7000.
    EXPECT_EQ(loop->fadeTarget, 6000 * 50 / 100 - 10000);
    // An alias that no sound has is no error; the script goes on.
    EXPECT_TRUE(Call(12, "nothing", 50, 10));

    EXPECT_TRUE(Call(11, "loop"));
    EXPECT_EQ(Sound("loop"), nullptr);
    EXPECT_TRUE(Scene.loopingSounds.empty());
    EXPECT_TRUE(Call(10, "se010"));
    EXPECT_TRUE(Call(11)); // the default alias
    EXPECT_EQ(Sound("sound"), nullptr);
}

TEST_F(BuiltinTest, SoundsNeedTheirVolumeAndTheirFile) {
    PutSound("se010", 441);
    EXPECT_TRUE(Call(10, "missing", "a"));
    EXPECT_TRUE(DirectSoundInstance->sounds.empty());
    // At volume 0 the sound is not even created, although its file exists.
    SoundVolume = 0;
    EXPECT_TRUE(Call(10, "se010", "a"));
    EXPECT_TRUE(DirectSoundInstance->sounds.empty());
}

// ---- Voices ----

TEST_F(BuiltinTest, VoiceNameWaitsForTheBacklog) {
    // The name is only kept as pending here. The next line added to the backlog takes it over,
    // star included.
    EXPECT_TRUE(Call(18, "*Ka001"));
    Backlog_Instance().Add("line");
    EXPECT_EQ(Backlog_Instance().Entries().front().voice, "*Ka001");
}

// ---- Movies ----

TEST_F(BuiltinTest, MovieReplacesTheSceneAndItsEndClosesBothPlayers) {
    std::filesystem::create_directories(folders->Prog() + "movie");
    ASSERT_TRUE(WriteAvi(folders->Prog() + "movie/clip.avi"));
    ASSERT_TRUE(Call(13, 1, 2, 3));
    SetStandPicture("ann", 0);
    Adv.skipActive = false;
    // Set so that the movie's end can be seen to put it back to 0.
    DialogMode = 1;
    EXPECT_FALSE(Call(29, "clip"));
    EXPECT_EQ(Scene.background, nullptr);
    EXPECT_TRUE(Scene.stands.empty());
    EXPECT_EQ(DSMovie9_IsPlaying(), 1);
    LONG volume = 0;
    DSMovie9_GetVolume(&volume);
    // The movie follows the music volume, here 8000 - 10000 = -2000, and not the sound-effect
    // volume.
    EXPECT_EQ(volume, MusicVolume - 10000);
    // The clip ends within this second. Its event reaches OwnerProc through the pumped messages,
    // and handling it closes both players.
    Pump(1.0);
    EXPECT_EQ(DSMovie9Instance, nullptr);
    EXPECT_EQ(DSMovieInstance, nullptr);
    EXPECT_EQ(DialogMode, 0);

    EXPECT_TRUE(Call(29, "missing")); // neither player opens it
    EXPECT_EQ(DSMovie9_IsPlaying(), 0);
    EXPECT_EQ(DSMovie_IsPlaying(), 0);
    Adv.skipActive = true;
    // While skipping the movie never starts and the call returns true, as it does when the file is
    // missing.
    EXPECT_TRUE(Call(29, "clip"));
    EXPECT_EQ(DSMovie9_IsPlaying(), 0);

    Adv.skipActive = false;
    EXPECT_FALSE(Call(29, "clip"));
    // Stopping closes the player at once but still makes the script yield.
    EXPECT_FALSE(Call(30));
    EXPECT_EQ(DSMovie9Instance, nullptr);
}

// ---- Settings, random numbers ----

TEST_F(BuiltinTest, SettingsThatScriptsName) {
    // Setting names ignore case: what is stored as "Flag" is read as "FLAG". A name that was never
    // stored reads as 0, so a script cannot tell it from a stored 0.
    EXPECT_TRUE(Call(16, "Flag", 5));
    EXPECT_TRUE(Call(15, "FLAG"));
    EXPECT_EQ(Var(SCRIPT_VAR_RESULT), 5);
    EXPECT_TRUE(Call(15, "none"));
    EXPECT_EQ(Var(SCRIPT_VAR_RESULT), 0);
    // Names the settings file cannot hold as they stand are escaped.
    EXPECT_TRUE(Call(16, "a\nb%", -2));
    EXPECT_TRUE(Call(16, "q\"\\", 9));
    Plat_RegistryUseFile(folders->User() + "settings.reg"); // read back from the file
    EXPECT_TRUE(Call(15, "a\nb%"));
    EXPECT_EQ(Var(SCRIPT_VAR_RESULT), -2);
    // The percent sign is itself escaped, so a name that looks like the escaped form of another
    // one gets its own entry and reads as 0.
    EXPECT_TRUE(Call(15, "a%0Ab%25")); // another name
    EXPECT_EQ(Var(SCRIPT_VAR_RESULT), 0);
    EXPECT_TRUE(Call(15, "q\"\\"));
    EXPECT_EQ(Var(SCRIPT_VAR_RESULT), 9);
    const std::string file = ArchiveFolders::ReadAt(folders->User() + "settings.reg");
    // The value is kept as an unsigned 32-bit word, so -2 is written as fffffffe.
    EXPECT_NE(file.find("\"a%0Ab%25\"=dword:fffffffe"), std::string::npos) << file;
    EXPECT_EQ(Plat_RegistryTakeLoadProblem(), "");
    // Control characters and 7F are escaped, while the bytes of double-byte characters stay as
    // they are.
    EXPECT_EQ(Builtin_SettingName("\x01\x7F\xB0\xA1"), "%01%7F\xB0\xA1");
}

TEST_F(BuiltinTest, RandomNumbersGoToTheirVariable) {
    // The expected numbers come from the same generator. Seeding it again with 42 makes the
    // built-in draw the same two, as long as it draws exactly one number per call.
    MT_Seed(42);
    const int32_t first = Rand_Below(6), second = Rand_Below(100);
    MT_Seed(42);
    EXPECT_TRUE(Call(17, 6));
    EXPECT_EQ(Var(9), first);
    EXPECT_TRUE(Call(17, 100, 30));
    EXPECT_EQ(Var(30), second);
    // The 5 makes the result visible: a range of 0 must store 0 and not leave the old value.
    // Variable 9 is the target when the script names none.
    ScriptMachine.SetVar(9, 5);
    EXPECT_TRUE(Call(17, 0));
    EXPECT_EQ(Var(9), 0);
}

// ---- Choices ----

class ChoiceTest : public BuiltinTest {
  protected:
    // Gives null unless exactly one window is open, so a leftover window makes the test fail as a
    // missing one does.
    static UIWindow* Only() { return UI_WindowList().size() == 1 ? UI_WindowList().front() : nullptr; }
    void SetUp() override {
        BuiltinTest::SetUp();
        // The two sounds differ in length so that PlayedSamples can tell which of them was played.
        PutSound("se001", 441);
        PutSound("se002", 882);
    }
    // The samples of the sound the decision played, at the sound-effect volume.
    static DWORD PlayedSamples() {
        // Tests for volume and for playing, and halves the buffer size because a sample takes two
        // bytes: 882 bytes are the 441 samples of se001.
        for (DSSound* s : DirectSoundInstance->sounds) {
            DSBCAPS caps{};
            caps.dwSize = sizeof caps;
            if (VolumeOf(s) == SoundVolume - 10000 && (Sound_GetStatus(s) & DSBSTATUS_PLAYING) &&
                SUCCEEDED(s->buffer->GetCaps(&caps)))
                return caps.dwBufferBytes / 2;
        }
        return 0;
    }
};

TEST_F(ChoiceTest, DecideSetsRowAndValue) {
    Adv.windowShown = false;
    // Built-in 22 gathers rows with a text, a value and a help text. Built-in 20 adds its own rows
    // behind them, opens the list and yields.
    EXPECT_TRUE(Call(22, "first", 7, "help text"));
    EXPECT_TRUE(Call(22, "second"));
    EXPECT_FALSE(Call(20, "third", "fourth"));
    UIWindow* w = Only();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->GetItemCount(), 4);
    EXPECT_EQ(w->GetItem(0)->Text, " first ");
    EXPECT_EQ(w->GetItem(0)->Value, 7);
    EXPECT_EQ(w->GetItem(0)->HelpText, std::optional<std::string>("help text"));
    EXPECT_EQ(w->GetItem(1)->Value, 0);
    EXPECT_FALSE(w->GetItem(1)->HelpText.has_value());
    EXPECT_EQ(w->GetItem(3)->Text, " fourth ");
    EXPECT_EQ(w->GetItem(3)->Value, 1); // its place among Choose's own arguments
    EXPECT_EQ(w->Y, UI_AUTO);
    EXPECT_EQ(w->RowHeight, 24);
    EXPECT_EQ(w->ListHeight(), 4 * 24);
    EXPECT_EQ(w->FontRecord.lfHeight, 20);
    EXPECT_EQ(UI_GetFocusWindow(), w);
    // The handle is given up once the list is open, so rows gathered later go into a new list.
    EXPECT_EQ(Adv.choiceWindow, UIWindowHandle{});
    EXPECT_TRUE(Adv.windowShown);

    Frame();         // the focus takes no key still held
    Tap(DIK_ESCAPE); // cancel is not allowed
    ASSERT_EQ(Only(), w);
    // From row 0 three steps down lead to row 3, "fourth". The decision stores the row in one
    // variable and the row's value in the other, and here these differ: 3 and 1.
    Tap(DIK_DOWN);
    Tap(DIK_DOWN);
    Tap(DIK_DOWN);
    Tap(DIK_RETURN);
    EXPECT_TRUE(UI_WindowList().empty());
    EXPECT_EQ(Var(SCRIPT_VAR_RESULT), 3);
    EXPECT_EQ(Var(SCRIPT_VAR_CHOICE), 1);
    EXPECT_EQ(PlayedSamples(), 441u); // se001
}

TEST_F(ChoiceTest, CancelWhereAllowed) {
    EXPECT_FALSE(Call(21, "yes", "no"));
    Frame();
    Tap(DIK_ESCAPE);
    EXPECT_TRUE(UI_WindowList().empty());
    // A cancel stores -1 in both variables, which no row number can equal.
    EXPECT_EQ(Var(SCRIPT_VAR_RESULT), -1);
    EXPECT_EQ(Var(SCRIPT_VAR_CHOICE), -1);
    EXPECT_EQ(PlayedSamples(), 882u); // se002
}

TEST_F(ChoiceTest, PlaceAndHeightFollowTheScreen) {
    // With a stand in the scene the list goes to 600 * 7 / 12 = 350; without one its place was
    // UI_AUTO in the test above.
    SetStandPicture("ann", 0);
    std::vector<ScriptValue> items;
    for (int i = 0; i < 30; ++i)
        items.push_back(Val("item"));
    EXPECT_FALSE(CallBuiltin(20, items, 0.016f));
    UIWindow* w = Only();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Y, 600 * 7 / 12);
    // In whole numbers 600 / 48 is 12, less 3 leaves 9 rows. The list is 216 high, and the other
    // 21 of the 30 rows have to be scrolled to.
    EXPECT_EQ(w->ListHeight(), 9 * 24); // 600 / 48 - 3 rows
    // Decide with no row selected is ignored.
    EXPECT_EQ(w->Callback(w, UIMSG_DECIDE, -1, w->UserValue), 0);
    EXPECT_EQ(Only(), w);
}

// ---- Branches ----

TEST_F(BuiltinTest, BranchJumpsToTheLabelOfItsIndex) {
    // The first value is the index and the rest are labels, counted from 0. An empty label falls
    // through without a word, while an index outside the list is logged with the number of labels
    // and falls through too.
    const struct {
        const char* push;
        const char* message;
        const char* log;
    } cases[] = {
        {"push int 1\npush text \"a\"\npush text \"b\"\nbuiltin 23 3\n", "at b", nullptr},
        {"push int 0\npush text \"a\"\npush text \"b\"\nbuiltin 23 3\n", "at a", nullptr},
        {"push int 0\npush text \"\"\npush text \"b\"\nbuiltin 23 3\n", "fell", nullptr},
        {"push int -1\npush text \"a\"\npush text \"b\"\nbuiltin 23 3\n", "fell",
         "Branch(2): error no. (-1)"},
        {"push int 2\npush text \"a\"\npush text \"b\"\nbuiltin 23 3\n", "fell", "Branch(2): error no. (2)"},
        {"push int 0\nbuiltin 23 1\n", "fell", "Branch(0): error no. (0)"},
    };
    for (const auto& c : cases) {
        // The interpreter and the backlog start afresh for each case, or the message of the case
        // before could pass for this one's.
        ScriptMachine.ResetScript();
        Backlog_Instance().Reset();
        // Each path shows its own message and then waits for a click, so the single step in Run
        // stops right after it and LastMessage names the path taken.
        Run(std::string(c.push) +
            "pop\nmsg \"fell\"\nbuiltin 2 0\nend\n.label a\nmsg \"at a\"\nbuiltin 2 0\nend\n"
            ".label b\nmsg \"at b\"\nbuiltin 2 0\nend\n");
        EXPECT_EQ(LastMessage(), c.message) << c.push;
        EXPECT_EQ(TakeLog(), c.log ? std::vector<std::string>{c.log} : std::vector<std::string>{}) << c.push;
    }
}

// ---- Save point ----

TEST_F(BuiltinTest, SavePointTitlesInTheCodePage) {
    const std::string slash = "\xA3\xAF", space = "\xA1\xA1";
    // Chapters 0 to 5 and sections 0 to 4 get a numbered prefix, and anything outside leaves the
    // bare text. Sections count from 0 and are shown one higher, so section 4 gives the same
    // numeral as chapter 5. Chapter 0 has a word of its own.
    const struct {
        int32_t chapter, section;
        std::vector<ScriptValue> args;
        std::string title;
        std::string label; // empty: none given, the script's resume label "mid"
    } cases[] = {
        {2, 0, {Val("Gate")}, "\xB6\xFE" + slash + "\xD2\xBB" + space + "Gate", ""},
        {0, 4, {Val("Gate"), Val("resume")}, "\xD0\xF2" + slash + "\xCE\xE5" + space + "Gate", "resume"},
        {5, 2, {Val("Gate")}, "\xCE\xE5" + slash + "\xC8\xFD" + space + "Gate", ""},
        {6, 0, {Val("Gate")}, "Gate", ""},
        {-1, 0, {Val("Gate")}, "Gate", ""},
        {1, 5, {Val("Gate")}, "Gate", ""},
        {1, -1, {Val("Gate")}, "Gate", ""},
    };
    // A running script, whose state the save takes.
    Write("main", ".local 7\nend\nend\nend\n.label top 0\n.label mid 2\n");
    // Starting at "mid" makes it the resume label, which the save falls back on when the script
    // passes none.
    ASSERT_TRUE(StartScript(ScriptPath("main").c_str(), "mid"));
    for (const auto& c : cases) {
        // Removes the save of the case before, so that the file read below must come from this
        // call.
        std::filesystem::remove(Plat_NativePath(File_MakePath(PATH_SAVE, SAVE_SLOT_AUTO)));
        ScriptMachine.SetVar(SCRIPT_VAR_CHAPTER, c.chapter);
        ScriptMachine.SetVar(SCRIPT_VAR_SECTION, c.section);
        std::vector<ScriptValue> args = c.args;
        EXPECT_TRUE(CallBuiltin(24, args, 0.016f));
        const std::string label = c.label.empty() ? "mid" : c.label;
        EXPECT_EQ(std::string(PendingSave.header.title), c.title) << c.chapter << " " << c.section;
        EXPECT_EQ(std::string(PendingSave.header.label), label);
        // An automatic save: slot 20 is written at once.
        SaveRecord stored;
        ASSERT_TRUE(ReadSaveFile(stored, File_MakePath(PATH_SAVE, SAVE_SLOT_AUTO)))
            << c.chapter << " " << c.section;
        EXPECT_EQ(std::string(stored.header.title), c.title);
        EXPECT_EQ(std::string(stored.header.label), label);
    }
}

// ---- Messages ----

TEST_F(BuiltinTest, PrintMessageFormatsOrShowsAsWritten) {
    ScriptMachine.SetVar(20, 17);
    // With no values behind it the text is not treated as a format, so a percent sign in plain
    // text is shown as it is.
    EXPECT_TRUE(Call(35, "plain %d"));
    EXPECT_EQ(LastMessage(), "plain %d");
    // The reference is replaced by the variable's value, 17. 2.25 lies exactly between 2.2 and 2.3
    // and rounds to the even digit.
    EXPECT_TRUE(Call(35, "HP %d/%s %.1f", ScriptValue::Ref(20), "max", 2.25f));
    EXPECT_EQ(LastMessage(), "HP 17/max 2.2");
    EXPECT_TRUE(Call(35, "%d %s", 1)); // a missing value never reads beyond the list
    EXPECT_EQ(LastMessage(), "1 %s");
    // 4095 bytes at most, never half a double-byte character.
    EXPECT_TRUE(Call(35, "%s", Repeat("a", 4094) + "\xB0\xA1"));
    EXPECT_EQ(LastMessage(), Repeat("a", 4094));
    EXPECT_TRUE(Call(35, "%s%s", Repeat("a", 4000), Repeat("b", 200)));
    EXPECT_EQ(LastMessage().size(), 4095u);
}

// One row of the table below: a format, the values handed to it and the exact text that must come
// out.
struct FormatCase {
    const char* format;
    std::vector<ScriptValue> values;
    std::string expected;
};

// A conversion that cannot be carried out stays in the output as written. One that meets a value
// of the wrong type still uses that value up, but "%n" takes none, so in "%n%d" the 5 goes to the
// "%d".
TEST(ScriptFormat, ConversionsAgainstTheirValues) {
    // Some results follow from the size the format asks for: 70000 is 70000 - 65536 = 4464 as a
    // short and 70000 - 273 * 256 = 112 as an unsigned char, and 0x142 as a character is 0x42,
    // "B". A "*" takes its width from the values, and a negative one aligns left.
    const FormatCase cases[] = {
        {"%d|%i|%u|%x|%X|%o",
         {Val(-5), Val(7), Val(-1), Val(255), Val(255), Val(8)},
         "-5|7|4294967295|ff|FF|10"},
        {"%f", {Val(1.5f)}, "1.500000"}, // a float goes as a double
        {"%g %e", {Val(0.1f), Val(1.0f)}, "0.1 1.000000e+00"},
        {"%5.1f|%-4d|%04x|%+d", {Val(3.14159f), Val(7), Val(10), Val(3)}, "  3.1|7   |000a|+3"},
        {"%c%c", {Val(65), Val(0x142)}, "AB"},
        {"100%%", {Val(1)}, "100%"},
        {"%d %d", {Val(5)}, "5 %d"},            // missing value
        {"%s", {Val(5)}, "%s"},                 // a number where a text belongs
        {"%d|%s", {Val("t"), Val(1)}, "%d|%s"}, // a text where a number belongs, each uses its value
        {"%d", {Val(2.7f)}, "2"},               // floats truncate toward zero
        {"%d", {Val(-2.7f)}, "-2"},
        {"%.2f", {Val(3)}, "3.00"}, // integers widen
        {"%n%d", {Val(5)}, "%n5"},  // never written through
        {"%p|%y|%S", {Val(5)}, "%p|%y|%S"},
        {"%ld %lld %I64d %hd %hhu %zu",
         {Val(70000), Val(70000), Val(70000), Val(70000), Val(70000), Val(3)},
         "70000 70000 70000 4464 112 3"},
        {"%*d|%-*d|%.*s", {Val(4), Val(42), Val(-3), Val(1), Val(2), Val("abcdef")}, "  42|1  |ab"},
        {"%*d", {Val("x"), Val(42)}, "%*d"},
        {"abc%", {}, "abc%"},
        {"%5", {Val(1)}, "%5"},
        {"%.f", {Val(2.5f)}, "2"},
        {"\xB0\xA1%d\xB0\xA1",
         {Val(9)},
         "\xB0\xA1"
         "9\xB0\xA1"},
        {"%s", {Val("")}, ""},
        {"", {Val(1)}, ""},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(Script_Format(c.format, c.values), c.expected) << c.format;
    EXPECT_EQ(Script_Format(nullptr, {}), "");
    // Widths and precisions stop at what a message holds.
    std::vector<ScriptValue> one{Val(1)};
    // The width does not even fit an int, so it has to be limited while it is being read.
    EXPECT_EQ(Script_Format("%99999999999d", one).size(), 4095u);
    // The precision is cut to 4095 digits, and the "1." in front brings the text to 4097 bytes.
    // The shorter limit on a whole message is applied by the message built-in and not here.
    EXPECT_EQ(Script_Format("%.99999999f", std::vector<ScriptValue>{Val(1.0f)}).size(), 4097u);
}

// ---- A compiled scene ----

TEST_F(BuiltinTest, CompiledSceneRunsUntilItsClickWait) {
    ScriptMachine.SetVar(20, 17);
    // Sets the speaker, shows a formatted line and puts a random number below 6 into variable 21,
    // then stops at the click wait. "next" is behind that wait and must not appear in the first
    // step.
    Run("push text \"Ann\"\nbuiltin 1 1\npop\n"
        "push text \"HP %d of %s\"\npush var 20\npush text \"max\"\nbuiltin 35 3\npop\n"
        "push int 6\npush int 21\nbuiltin 17 2\npop\n"
        "builtin 2 0\npop\nmsg \"next\"\nbuiltin 2 0\npop\nend\n");
    EXPECT_TRUE(Adv.waitingClick);
    EXPECT_STREQ(Adv.speaker, "Ann");
    ASSERT_FALSE(Backlog_Instance().IsEmpty());
    EXPECT_EQ(Backlog_Instance().Entries().front().text, "HP 17 of max");
    EXPECT_EQ(Backlog_Instance().Entries().front().speaker, "Ann");
    EXPECT_GE(Var(21), 0);
    EXPECT_LT(Var(21), 6);
    // Clears the flag by hand in place of a click, after which the script runs on to its second
    // click wait and yields again.
    Adv.waitingClick = false;
    EXPECT_FALSE(ScriptMachine.RunScripts(0.016f));
    EXPECT_EQ(LastMessage(), "next");
    EXPECT_TRUE(TakeLog().empty());
}

} // namespace
