// The sample's opening movie (movie/opening.avi beside the program) as the
// start script plays it in the game's window on the OpenGL device, the
// clock stepped by the test: halfway through its three seconds its picture
// fills the window, its sky lit where the title screen would show its own
// corner; by its end it has closed itself. (The game's frames, and so the
// script, wait while it plays.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/app/App.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "engine/media/DSMovie.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/clock.h"
#include "platform/win32/message.h"
#include "script/CScript.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/sample/PackPictures.h"
#include "tests/sample/SamplePack.h"

namespace {

constexpr UINT kWidth = 800, kHeight = 600;

// The window's top-left corner, which no button, stand picture or message
// window of the title covers: the mean of each channel.
struct Mean {
    double r = 0, g = 0, b = 0;
};
constexpr int kCornerRight = 120, kCornerBottom = 100;

// `at(x, y)`: the pixel there as 0xRRGGBB.
template <typename At> Mean CornerMean(At at) {
    Mean m;
    for (int y = 0; y < kCornerBottom; ++y)
        for (int x = 0; x < kCornerRight; ++x) {
            const D3DCOLOR c = at(x, y);
            m.r += RedOf(c), m.g += GreenOf(c), m.b += BlueOf(c);
        }
    const double n = kCornerRight * kCornerBottom;
    return {m.r / n, m.g / n, m.b / n};
}

Mean ScreenCorner(const std::vector<D3DCOLOR>& pixels) {
    return CornerMean(
        [&](int x, int y) { return pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)]; });
}

Mean PictureCorner(const Plat_Image& picture) {
    return CornerMean([&](int x, int y) { return static_cast<D3DCOLOR>(PackPicture_At(picture, x, y)); });
}

class SampleOpeningGlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
        Plat_UseFakeClock(true);
        ASSERT_TRUE(Plat_DsoundUseOfflineBackend());
        const std::string movie = ArchiveFolders::ReadAt(kGameDir / "movie/opening.avi");
        ASSERT_FALSE(movie.empty()) << "no sample movie at " << kGameDir;
        folders.Put("movie/opening.avi", movie);
        ASSERT_TRUE(SamplePack_Install(folders));
        window = GlDevice_Window("sampleopening", kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(GlDevice_Create(window, kWidth, kHeight));
        MainWindow = window;
    }
    void TearDown() override {
        if (!window) return;
        ScriptMachine.Clear();
        DSMovie_Close();
        DSMovie9_Close();
        Plat_DshowSetDevice(nullptr);
        MainWindow = nullptr;
        D3D_DestroyAll();
        File_ReleasePacks();
        DestroyWindow(window);
        Plat_UseTestWindowBackend();
        Plat_UseFakeClock(false);
    }

    // The program's message loop for `seconds` of the clock in 10 ms steps,
    // the mixer playing each step's sound (which takes the movie's sound
    // from its player); the game's window hands the movie's notices to it.
    void Pump(double seconds) {
        DWORD rate = 0;
        WORD channels = 0;
        Plat_DsoundOutputFormat(&rate, &channels);
        std::vector<int16_t> sound(static_cast<size_t>(rate / 100) * channels);
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 100)); ++i) {
            Plat_AdvanceFakeClock(0.01);
            Plat_DsoundRender(sound.data(), rate / 100);
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_GRAPHNOTIFY) {
                    if (DSMovie9_IsPlaying()) DSMovie9_OnGraphNotify(msg.hwnd);
                    if (DSMovie_IsPlaying()) DSMovie_OnGraphNotify(msg.hwnd);
                    continue;
                }
                DispatchMessageA(&msg);
            }
        }
    }

    ArchiveFolders folders{"sampleopening"};
    HWND window = nullptr;
};

TEST_F(SampleOpeningGlTest, TheMovieFillsTheWindowUntilItsEnd) {
    // The start script's first step.
    ASSERT_TRUE(ScriptMachine.LoadGlobal(File_MakePath(PATH_SCRIPT, "global")));
    ASSERT_TRUE(ScriptMachine.Load(File_MakePath(PATH_SCRIPT, "start"), "top"));
    ScriptMachine.RunScripts(0.01f);
    ASSERT_EQ(DSMovie9_IsPlaying(), 1) << "the start script plays no movie";

    Pump(1.5);
    const std::vector<D3DCOLOR> pixels = GlDevice_BackBufferPixels(kWidth, kHeight);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
    const Mean seen = ScreenCorner(pixels);
    const Mean title = PictureCorner(PackPicture_Load(File_MakePath(PATH_BMP, "title\\titlebg")));
    std::printf("the window's corner: (%.0f, %.0f, %.0f); the title's: (%.0f, %.0f, %.0f)\n", seen.r, seen.g,
                seen.b, title.r, title.g, title.b);
    EXPECT_GT(seen.r + seen.g + seen.b, 30) << "the corner is black";
    EXPECT_GT(std::fabs(seen.r - title.r) + std::fabs(seen.g - title.g) + std::fabs(seen.b - title.b), 36)
        << "the corner is the title's";
    // Edge to edge: the 320 x 240 movie is scaled to the window.
    int lit = 0;
    for (D3DCOLOR c : pixels)
        lit += RedOf(c) + GreenOf(c) + BlueOf(c) > 30;
    EXPECT_GT(lit, static_cast<int>(kWidth * kHeight) * 9 / 10) << "the picture does not fill the window";
    EXPECT_EQ(DSMovie9_IsPlaying(), 1);

    Pump(2.0);
    EXPECT_EQ(DSMovie9_IsPlaying(), 0) << "the movie did not end";
    EXPECT_EQ(DSMovie9Instance, nullptr) << "its end did not close the player";
}

} // namespace
