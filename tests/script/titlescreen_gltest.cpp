// What the player sees of a title screen built from a small layout: the
// items' pictures in their places, and the hovered picture over a hovered item.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/app/App.h"
#include "engine/graphics/D3DApplication.h"
#include "script/AdventureScene.h"
#include "script/AdventureState.h"
#include "script/TitleScreen.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/ImageWriter.h"
#include "tests/fixtures/TitleLayoutWriter.h"

namespace {

constexpr UINT kWidth = 800;
constexpr UINT kHeight = 600;

// The iterator pair copies the full length, so zero bytes inside the PNG data do not cut the
// string short.
std::string SolidPng(UINT w, UINT h, D3DCOLOR color) {
    const std::vector<std::uint8_t> png = WritePngSolid(w, h, color);
    return std::string(png.begin(), png.end());
}

// Draws real frames through a GL-backed device and reads the back buffer. SetUp builds the window,
// device and 800x600 frame, the test fills TitleCtrl, and DrawFrame then returns the pixels that
// At samples.
class TitleScreenGlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // A skip here also skips the test body, but TearDown still runs, with folders null and no
        // device created.
        if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
        folders = std::make_unique<ArchiveFolders>("title_gl");
        window = GlDevice_Window("title", kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(GlDevice_Create(window, kWidth, kHeight));
        ScreenWidth = kWidth;
        ScreenHeight = kHeight;
        Adv = AdventureState{};
        // Must follow the reset of Adv, which would wipe the computed frame. At this size layout
        // coordinates equal screen pixels.
        Adventure_ComputeFrame(kWidth, kHeight);
        GameMode = GAMEMODE_ADVENTURE;
    }
    void TearDown() override {
        // Goes before D3D_DestroyAll because the items hold textures, and before GameMode is set
        // because closing can hand back the saved mode.
        Title_Close();
        GameMode = GAMEMODE_NONE;
        Adv = AdventureState{};
        D3D_DestroyAll();
        folders.reset();
    }
    std::vector<D3DCOLOR> DrawFrame() {
        IDirect3DDevice9* device = D3DApp->Device;
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // Zero elapsed time leaves the hover clock at 0, where the pulse |cos(0)| * 255 gives
        // alpha 255.
        Title_Update(0.0);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        return GlDevice_BackBufferPixels(kWidth, kHeight);
    }
    // Rows are stored top to bottom without padding: (116, 216) is index 216 * 800 + 116 = 172916.
    // Nothing checks the range.
    static D3DCOLOR At(const std::vector<D3DCOLOR>& p, int x, int y) { return p[y * kWidth + x]; }

    std::unique_ptr<ArchiveFolders> folders;
    HWND window = nullptr;
};

TEST_F(TitleScreenGlTest, ItemsShowTheirPicturesAndTheHoveredOneItsSecondImage) {
    // A sheet of two cells side by side: red normal images, green hovered ones.
    folders->Put("bmp/title/menu.png", SolidPng(64, 32, 0xFFFF0000));
    folders->Put("bmp/title/hover.png", SolidPng(64, 32, 0xFF00FF00));
    folders->Put("bmp/title/back.png", SolidPng(16, 16, 0xFF2040A0));
    Fixture::TitleLayoutRecord back;
    back.images[0] = "back.png";
    back.cellWidth = 16;
    back.cellHeight = 16;
    back.x = 600;
    back.y = 400;
    Fixture::TitleLayoutRecord menu;
    menu.images[0] = "menu.png";
    menu.images[1] = "hover.png";
    // Two cells with stepX 100 start at x = 100 and 200, take sheet columns 0-31 and 32-63, and
    // get ids 1 and 2.
    menu.columns = 2;
    menu.maximum = 2;
    menu.cellWidth = 32;
    menu.cellHeight = 32;
    menu.stepX = 100;
    menu.x = 100;
    menu.y = 200;
    menu.id = 1;
    folders->Put("data/title.dat", Fixture::TitleLayout({back, menu}));
    TitleCtrl = new TitleController();
    ASSERT_TRUE(TitleCtrl->AddItems("title.dat"));
    // One item from back (index 0) and two from menu (indices 1 and 2).
    ASSERT_EQ(TitleCtrl->items.size(), 3u);
    GameMode = GAMEMODE_TITLE;

    std::vector<D3DCOLOR> p = DrawFrame();
    ASSERT_EQ(p.size(), kWidth * kHeight);
    // Samples are cell centres, 100 + 16 and 200 + 16; read-back colours carry no alpha.
    EXPECT_EQ(At(p, 116, 216), 0xFF0000u);
    EXPECT_EQ(At(p, 216, 216), 0xFF0000u);
    EXPECT_EQ(At(p, 608, 408), 0x2040A0u);
    EXPECT_EQ(At(p, 100, 200), 0xFF0000u); // the cells start exactly there
    EXPECT_EQ(At(p, 99, 200), 0u);
    // The right edge is exclusive: 100 + 32 = 132 is already background.
    EXPECT_EQ(At(p, 132, 216), 0u);         // and end exactly there
    EXPECT_EQ(At(p, 300, 300), 0u);

    // Hover the second cell: its green image replaces the red at full strength.
    TitleCtrl->OnMouseMove(POINT{210, 210});
    // An item index, not an id: the second menu cell spans x 200-231.
    ASSERT_EQ(TitleCtrl->hovered, 2);
    p = DrawFrame();
    EXPECT_EQ(At(p, 216, 216), 0x00FF00u);
    EXPECT_EQ(At(p, 116, 216), 0xFF0000u);
}

} // namespace
