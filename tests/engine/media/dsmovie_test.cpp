// The movie players on the null device, the test window backend, the fake
// clock and the offline mixer, with AVI files written by the test.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "engine/media/DSMovie.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/backend.h"
#include "platform/win32/clock.h"
#include "platform/win32/debug.h"
#include "platform/win32/message.h"
#include "platform/win32/window.h"
#include "tests/engine/D3DFixture.h"
#include "tests/fixtures/AviWriter.h"
#include "engine/app/App.h"
#include "tests/fixtures/TestWindow.h"

namespace {

// The counters and the filter's answer sit at file scope because the window procedure and the
// event filter are plain functions that take no test object. SetUp resets them, so no test sees
// the counts of the one before it.
int g_notifies = 0;
int g_completes = 0;
int g_filterAnswer = 1;

// Counts each graph notification, then hands it to whichever player is playing at that moment.
// Both players send the same message, so the message alone does not tell whose event it is. The
// count rises even when neither player is playing.
LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_GRAPHNOTIFY) {
        ++g_notifies;
        if (DSMovie_IsPlaying()) DSMovie_OnGraphNotify(h);
        if (DSMovie9_IsPlaying()) DSMovie9_OnGraphNotify(h);
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

// Only EC_COMPLETE is counted, but the answer goes back for every event code. With 1 the player
// goes on to its own handling, which stops it at the end; with 0 that stop does not take place.
int Filter(LONG code) {
    if (code == EC_COMPLETE) ++g_completes;
    return g_filterAnswer;
}

class DSMovieTest : public D3DFixture {
  protected:
    // The window backend, the clock and the mixer are switched before the base fixture and the
    // window are set up, so both come into being under the test versions. The AVI file is written
    // last, because Path belongs to the fixture that has to be set up first.
    void SetUp() override {
        Plat_UseTestWindowBackend();
        Plat_UseFakeClock(true);
        ASSERT_TRUE(Plat_DsoundUseOfflineBackend());
        D3DFixture::SetUp();
        window = TestWindow_Create(Proc);
        ASSERT_TRUE(window);
        g_notifies = g_completes = 0;
        g_filterAnswer = 1;
        movie = Path("movie.avi");
        ASSERT_TRUE(WriteAvi(movie));
    }
    // The players are closed while the window they notify still exists. The window goes before its
    // class, since Win32 refuses to unregister a class that still has a window.
    void TearDown() override {
        DSMovie_Close();
        DSMovie9_Close();
        Plat_DshowSetDevice(nullptr);
        DestroyWindow(window);
        UnregisterClassA("quorin", nullptr);
        D3DFixture::TearDown();
        Plat_UseFakeClock(false);
    }
    // Runs the movie loop for `seconds` of fake time in 10 ms steps.
    void Pump(double seconds) {
        // The step count is cut to a whole number: 0.05 s gives 5 steps and 1.5 s gives 150. The
        // queue is emptied after each step, so a notification is handled before the clock moves
        // on, as it would be in a running message loop.
        for (int i = 0; i < static_cast<int>(seconds * 100); ++i) {
            Plat_AdvanceFakeClock(0.01);
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
        }
    }
    // The buffer holds two 16-bit samples for each frame, so 2000 frames return 4000 values.
    std::vector<int16_t> Render(size_t frames) {
        std::vector<int16_t> out(frames * 2);
        Plat_DsoundRender(out.data(), frames);
        return out;
    }
    HWND window = nullptr;
    std::string movie;
};

TEST_F(DSMovieTest, PlaysToTheEndAndNotifiesTheWindow) {
    ASSERT_EQ(DSMovie9_Open(movie.c_str(), window, nullptr), S_OK);
    DSMovie9_SetEventFilter(Filter);
    ASSERT_EQ(DSMovie9_Play(0), S_OK);
    EXPECT_EQ(DSMovie9_IsPlaying(), 1);
    // The counter is compared by difference, since it may already stand above zero when the test
    // begins.
    const UINT before = Plat_DshowFramesPresented();
    // One second covers the whole clip, which is why exactly one completion is expected
    // afterwards.
    Pump(1.0);
    EXPECT_GE(g_notifies, 1);
    EXPECT_EQ(g_completes, 1);
    EXPECT_EQ(DSMovie9_IsPlaying(), 0); // stopped by its own handling at the end
    EXPECT_GE(Plat_DshowFramesPresented() - before, 5u);
    EXPECT_GT(Null()->PresentCount(), 0u);
}

// A script starts its movie from the frame tick, inside the game's scene:
// the first picture waits for the movie's next pump, after the scene ended.
TEST_F(DSMovieTest, StartedInsideTheGamesSceneTheFirstPictureComesWithThePump) {
    // The string is static because a lambda without captures, which is what converts to a plain
    // function pointer, cannot reach an ordinary local. A static keeps its text when the test is
    // repeated, hence the clear.
    static std::string debug;
    debug.clear();
    Plat_SetDebugOutputSink([](const char* text, void*) { debug += text; }, nullptr);
    ASSERT_EQ(DSMovie9_Open(movie.c_str(), window, nullptr), S_OK);
    const UINT before = Plat_DshowFramesPresented();
    ASSERT_EQ(DSMovie9_Play(0), S_OK); // the fixture's scene is open
    EXPECT_EQ(Plat_DshowFramesPresented(), before);
    ASSERT_EQ(D3DApp->Device->EndScene(), D3D_OK);
    Pump(0.05);
    EXPECT_GT(Plat_DshowFramesPresented(), before);
    Plat_SetDebugOutputSink(nullptr, nullptr);
    EXPECT_EQ(debug.find("Scene"), std::string::npos) << debug;
    // Opens the scene again that the test closed, so that the fixture's teardown finds it as its
    // setup left it.
    ASSERT_EQ(D3DApp->Device->BeginScene(), D3D_OK);
}

// A script's movie names no window: the foreground one, and while another
// program has the focus (none of ours in front) the game's main window, so
// that it plays there and its end reaches the game.
TEST_F(DSMovieTest, WithoutAForegroundWindowTheMovieGoesToTheMainWindow) {
    // The fallback is reached only when no window of ours is in front. If the test window took the
    // foreground, the movie could play there and the test would prove nothing about MainWindow.
    ASSERT_EQ(GetForegroundWindow(), nullptr);
    const HWND saved = MainWindow;
    MainWindow = window;
    ASSERT_EQ(DSMovie9_Open(movie.c_str(), nullptr, nullptr), S_OK);
    DSMovie9_SetEventFilter(Filter);
    ASSERT_EQ(DSMovie9_Play(0), S_OK);
    Pump(1.0);
    EXPECT_EQ(g_completes, 1);
    EXPECT_GE(g_notifies, 1);
    // The movie is closed by hand here, before MainWindow gets its old value back, instead of
    // being left to TearDown.
    DSMovie9_Close();
    MainWindow = saved;
}

TEST_F(DSMovieTest, LoopRestartsAtTheEnd) {
    ASSERT_EQ(DSMovie9_Open(movie.c_str(), window, nullptr), S_OK);
    DSMovie9_SetEventFilter(Filter);
    ASSERT_EQ(DSMovie9_Play(1), S_OK);
    // Two completions within 1.5 s mean that a pass lasts no more than about 0.75 s, so a longer
    // test clip would need a longer pump.
    Pump(1.5);
    EXPECT_GE(g_completes, 2); // each pass ends once
    EXPECT_EQ(DSMovie9_IsPlaying(), 1);
}

TEST_F(DSMovieTest, FilterAnsweringZeroPreventsTheStop) {
    // This has to come after SetUp, which puts the answer back to 1.
    g_filterAnswer = 0;
    ASSERT_EQ(DSMovie_Open(movie.c_str(), window, nullptr), S_OK);
    DSMovie_SetEventFilter(Filter);
    ASSERT_EQ(DSMovie_Play(0), S_OK);
    Pump(1.0);
    EXPECT_EQ(g_completes, 1);
    EXPECT_EQ(DSMovie_IsPlaying(), 1);
}

TEST_F(DSMovieTest, VolumeReachesTheMixer) {
    ASSERT_EQ(DSMovie9_Open(movie.c_str(), window, nullptr), S_OK);
    ASSERT_EQ(DSMovie9_Play(0), S_OK);
    EXPECT_EQ(DSMovie9_SetVolume(0), 0);
    // Starts at 1 so that the 0 expected below can only come from the call.
    LONG v = 1;
    EXPECT_EQ(DSMovie9_GetVolume(&v), 0);
    EXPECT_EQ(v, 0);
    // DirectShow counts volume in hundredths of a decibel: 0 is full volume and -10000 is silence.
    // Each setting is followed by a short pump before rendering, so that the movie has run on
    // under the new volume when the samples are taken.
    Pump(0.05);
    auto loud = Render(2000);
    int peak = 0;
    for (int16_t s : loud)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 1000);
    EXPECT_EQ(DSMovie9_SetVolume(-10000), 0);
    Pump(0.05);
    auto quiet = Render(2000);
    int quietPeak = 0;
    for (int16_t s : quiet)
        quietPeak = std::max(quietPeak, std::abs(static_cast<int>(s)));
    EXPECT_LT(quietPeak, 10);
}

TEST_F(DSMovieTest, StopAndReplay) {
    ASSERT_EQ(DSMovie_Open(movie.c_str(), window, nullptr), S_OK);
    ASSERT_EQ(DSMovie_Play(0), S_OK);
    Pump(1.0);
    EXPECT_EQ(DSMovie_IsPlaying(), 0);
    ASSERT_EQ(DSMovie_Play(0), S_OK);
    EXPECT_EQ(DSMovie_IsPlaying(), 1);
    // The first run has already raised the counter, so the second run is measured from here.
    const int notifiesBefore = g_notifies;
    Pump(1.0);
    EXPECT_GT(g_notifies, notifiesBefore);
    EXPECT_EQ(DSMovie_IsPlaying(), 0);
}

TEST_F(DSMovieTest, TruncatedOrMalformedFailsAndPlayersStayUsable) {
    std::ifstream in(movie, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The cut file begins like a real AVI and then ends after 100 bytes, while the junk file is
    // wrong from its first byte. Both must give the same format error, and a file that is not
    // there gives a different one.
    folders->Put("cut.avi", bytes.substr(0, 100));
    folders->Put("junk.avi", std::string(4000, 'x'));
    folders->ClearLog();
    // A failed HRESULT has its top bit set and is therefore negative as a signed number, so this
    // accepts any failure; the log line checks which one it was.
    EXPECT_LT(DSMovie9_Open(Path("cut.avi").c_str(), window, nullptr), 0);
    EXPECT_TRUE(folders->Logged("DSMovie9::Open: VFW_E_INVALID_FILE_FORMAT"));
    EXPECT_LT(DSMovie_Open(Path("junk.avi").c_str(), window, nullptr), 0);
    EXPECT_TRUE(folders->Logged("DSMovie::Open: VFW_E_INVALID_FILE_FORMAT"));
    EXPECT_LT(DSMovie_Open(Path("missing.avi").c_str(), window, nullptr), 0);
    EXPECT_TRUE(folders->Logged("DSMovie::Open: ERROR_FILE_NOT_FOUND"));
    ASSERT_EQ(DSMovie9_Open(movie.c_str(), window, nullptr), S_OK);
    ASSERT_EQ(DSMovie9_Play(0), S_OK);
    Pump(1.0);
    EXPECT_GE(g_notifies, 1);
}

TEST_F(DSMovieTest, APlayerWhoseFileFailedDoesNotPlay) {
    folders->ClearLog();
    EXPECT_LT(DSMovie9_Open(Path("missing.avi").c_str(), window, nullptr), 0);
    EXPECT_LT(DSMovie_Open(Path("missing.avi").c_str(), window, nullptr), 0);
    ASSERT_TRUE(DSMovieInstance && DSMovie9Instance); // closed players stay
    EXPECT_EQ(DSMovie9_Play(0), VFW_E_WRONG_STATE);
    EXPECT_EQ(DSMovie_Play(1), VFW_E_WRONG_STATE);
    EXPECT_TRUE(folders->Logged("DSMovie9::Play: VFW_E_WRONG_STATE"));
    EXPECT_TRUE(folders->Logged("DSMovie::Play: VFW_E_WRONG_STATE"));
    EXPECT_EQ(DSMovie9_IsPlaying(), 0);
    EXPECT_EQ(DSMovie_IsPlaying(), 0);
    // Stopping it is still harmless, and a good file plays in the same player.
    EXPECT_EQ(DSMovie9_Stop(), 1);
    // Open is called on the existing instance, not through DSMovie9_Open, so it is the very player
    // that failed before which has to work now.
    ASSERT_EQ(DSMovie9Instance->Open(movie.c_str(), window, nullptr), S_OK);
    EXPECT_EQ(DSMovie9_Play(0), S_OK);
    EXPECT_EQ(DSMovie9_IsPlaying(), 1);
}

TEST_F(DSMovieTest, OpeningASecondMovieReplacesOnlyItsClass) {
    ASSERT_EQ(DSMovie_Open(movie.c_str(), window, nullptr), S_OK);
    ASSERT_EQ(DSMovie9_Open(movie.c_str(), window, nullptr), S_OK);
    DSMovie* first = DSMovieInstance;
    ASSERT_EQ(DSMovie9_Open(movie.c_str(), window, nullptr), S_OK);
    EXPECT_EQ(DSMovieInstance, first);
    // An unchanged pointer shows only that the object was kept; the graph shows that its movie is
    // still open.
    EXPECT_TRUE(DSMovieInstance->graph);
}

TEST(DSMovieLetterbox, FitsTheTarget) {
    RECT r = DSMovie9_Letterbox(RECT{0, 0, 800, 600}, 640, 480);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 800);
    // Height is the limit: 720 / 480 = 1.5, so the width is 640 * 1.5 = 960 and each side keeps
    // (1280 - 960) / 2 = 160.
    r = DSMovie9_Letterbox(RECT{0, 0, 1280, 720}, 640, 480);
    EXPECT_EQ(r.left, 160);
    EXPECT_EQ(r.right - r.left, 960);
    EXPECT_EQ(r.bottom - r.top, 720);
    // Width is the limit: 800 / 640 = 1.25, so the height is 360 * 1.25 = 450 and the top bar is
    // (600 - 450) / 2 = 75.
    r = DSMovie9_Letterbox(RECT{0, 0, 800, 600}, 640, 360);
    EXPECT_EQ(r.top, 75);
    EXPECT_EQ(r.bottom - r.top, 450);
    EXPECT_EQ(r.right - r.left, 800);
}

} // namespace
