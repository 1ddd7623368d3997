// What the player sees of a message line with ruby over a background: the
// scene, the dark band of the window, the words and the ruby above them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/app/App.h"
#include "engine/core/Options.h"
#include "engine/graphics/D3DApplication.h"
#include "script/AdventureFrame.h"
#include "script/AdventureScene.h"
#include "script/AdventureState.h"
#include "script/Backlog.h"
#include "script/MessageWindow.h"
#include "script/ScenePictures.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/ImageWriter.h"

namespace {

constexpr UINT kWidth = 800;
constexpr UINT kHeight = 600;
constexpr D3DCOLOR kSky = 0x2060C0;

struct Box {
    int left, top, right, bottom;
};

std::string SolidPng(UINT w, UINT h, D3DCOLOR color) {
    std::vector<std::uint8_t> rgba;
    for (UINT i = 0; i < w * h; ++i)
        rgba.insert(rgba.end(),
                    {static_cast<std::uint8_t>(color >> 16), static_cast<std::uint8_t>(color >> 8),
                     static_cast<std::uint8_t>(color), static_cast<std::uint8_t>(color >> 24)});
    const std::vector<std::uint8_t> png = WritePngRgba(w, h, rgba);
    return std::string(png.begin(), png.end());
}

int Brightness(D3DCOLOR c) {
    return static_cast<int>(((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF));
}

class MessageWindowGlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
        folders = std::make_unique<ArchiveFolders>("message_gl");
        window = GlDevice_Window("message", kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(GlDevice_Create(window, kWidth, kHeight));
        ScreenWidth = kWidth;
        ScreenHeight = kHeight;
        TextSizeBase = 20;
        AdvEffectEnable = 1;
        MsgUseRuby = 1;
        WndColor = static_cast<int>(0x80000000);
        Adv = AdventureState{};
        Adventure_ComputeFrame(kWidth, kHeight);
        Backlog_Instance().Reset();
    }
    void TearDown() override {
        FreeScene(true);
        Adv = AdventureState{};
        Backlog_Instance().Reset();
        D3D_DestroyAll();
        folders.reset();
    }
    std::vector<D3DCOLOR> DrawFrame() {
        IDirect3DDevice9* device = D3DApp->Device;
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        Adventure_Update(0.016);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        return GlDevice_BackBufferPixels(kWidth, kHeight);
    }
    static D3DCOLOR At(const std::vector<D3DCOLOR>& p, int x, int y) { return p[y * kWidth + x]; }
    // Pixels of a box at least this bright / at most this dark.
    static int Count(const std::vector<D3DCOLOR>& p, Box b, bool bright, int level) {
        int n = 0;
        for (int y = b.top; y < b.bottom; ++y)
            for (int x = b.left; x < b.right; ++x) {
                const int v = Brightness(At(p, x, y));
                if (bright ? v >= level : v <= level) ++n;
            }
        return n;
    }

    std::unique_ptr<ArchiveFolders> folders;
    HWND window = nullptr;
};

TEST_F(MessageWindowGlTest, ALineWithRubyShowsOverTheBackground) {
    folders->Put("bmp/sky.png", SolidPng(800, 600, 0xFF000000 | kSky));
    ASSERT_EQ(LoadBackground("sky"), D3D_OK);
    IDirect3DDevice9* device = D3DApp->Device;
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // 漢字 with its reading かんじ, then plain words.
    Message_Show("{\xBA\xBA\xD7\xD6/\xA4\xAB\xA4\xF3\xA4\xB8}WORDS");
    ASSERT_EQ(device->EndScene(), D3D_OK);
    Adv.waitingClick = true;
    Adv.windowShown = true;
    Adv.windowFade = 0;
    UpdateMessagePlanes();
    ASSERT_EQ(Adv.lineCount, 1);

    const std::vector<D3DCOLOR> p = DrawFrame();
    ASSERT_EQ(p.size(), static_cast<size_t>(kWidth * kHeight));
    const MessageMetrics m = Message_Metrics();
    // The scene above the window is the picture itself.
    EXPECT_EQ(At(p, 400, 100), kSky);
    EXPECT_EQ(At(p, 10, m.areaTop - 40), kSky);
    // The band darkens the picture by half below the window's top.
    const D3DCOLOR band = At(p, 700, kHeight - 10);
    EXPECT_LT(Brightness(band), Brightness(kSky));
    EXPECT_GT(Brightness(band), 0);
    // White words on the first line, from x = T on.
    const Box words{26, m.areaTop + 13, 26 + 26 * 8, m.areaTop + 13 + 26};
    EXPECT_GT(Count(p, words, true, 600), 40);
    // Nothing bright beside the line.
    EXPECT_EQ(Count(p, Box{500, m.areaTop + 13, 780, m.areaTop + 39}, true, 600), 0);
    // The ruby sits above the base (52 + its shares, 10 pixels high) and
    // shows as ink darker than the band.
    const Box ruby{50, m.areaTop + 2, 105, m.areaTop + 12};
    EXPECT_GT(Count(p, ruby, false, Brightness(band) - 40), 4);
    // No ruby above the plain words.
    EXPECT_EQ(Count(p, Box{140, m.areaTop + 2, 260, m.areaTop + 12}, false, Brightness(band) - 40), 0);
}

TEST_F(MessageWindowGlTest, AHiddenWindowShowsTheSceneOnly) {
    folders->Put("bmp/sky.png", SolidPng(800, 600, 0xFF000000 | kSky));
    ASSERT_EQ(LoadBackground("sky"), D3D_OK);
    const std::vector<D3DCOLOR> p = DrawFrame(); // no message: lineCount -1
    EXPECT_EQ(At(p, 400, 100), kSky);
    EXPECT_EQ(At(p, 100, kHeight - 60), kSky);
}

} // namespace
