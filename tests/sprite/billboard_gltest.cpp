// A KGX figure walking upright with glow, drawn through the OpenGL device:
// the figure shows where its bounds say, its page changes as it walks, and
// the glow pass lays a half-strength additive rim around it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/app/App.h"
#include "engine/graphics/D3DApplication.h"
#include "sprite/Billboard.h"
#include "sprite/BillboardCore.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/ImageWriter.h"
#include "tests/fixtures/KgaWriter.h"

namespace {

constexpr UINT kWidth = 320;
constexpr UINT kHeight = 240;

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    void Add(int x, int y) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    bool Empty() const { return right < 0; }
};

// The box of the pixels the test says belong.
template <class Test> Box BoxOf(const std::vector<D3DCOLOR>& pixels, Test test) {
    Box box;
    for (UINT y = 0; y < kHeight; ++y)
        for (UINT x = 0; x < kWidth; ++x)
            if (test(pixels[y * kWidth + x])) box.Add(static_cast<int>(x), static_cast<int>(y));
    return box;
}

std::vector<D3DCOLOR> DrawFrame(BillboardCore& core) {
    IDirect3DDevice9* device = D3DApp->Device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->BeginScene();
    EXPECT_EQ(core.Render(0), 1);
    EXPECT_EQ(core.DrawLists(0xFF, 0), 1);
    device->EndScene();
    return GlDevice_BackBufferPixels(kWidth, kHeight);
}

TEST(BillboardGlTest, AFigureWalksUprightWithGlow) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    ArchiveFolders folders("billboard_gl");
    // Two steps of the walk: a red figure and a green one, 32 x 64 pixels
    // standing on their origin.
    folders.Put("sprite/red.png", WritePngSolid(32, 64, 0xFFFF0000));
    folders.Put("sprite/green.png", WritePngSolid(32, 64, 0xFF00FF00));
    Fixture::KgaWriter walker("KGX4");
    walker.images = {{"red.png", 0}, {"green.png", 0}};
    walker.pages = 2;
    walker.pieces = {{0, 0, 0, 0, 32, 64, -16, -64}, {1, 1, 0, 0, 32, 64, -16, -64}};
    walker.animes = {{"walk", "S500 P0 1"}};
    const std::vector<BYTE> bytes = walker.Build();
    folders.Put("sprite/walker.kgx", bytes);

    HWND window = GlDevice_Window("billboard", kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    BillboardCore& core = BillboardCore::Instance();
    // Whatever the outcome, the sprites go before the device and the window.
    struct Cleanup {
        BillboardCore& core;
        HWND window;
        ~Cleanup() {
            core.Clear();
            D3D_DestroyAll();
            DestroyWindow(window);
        }
    } cleanup{core, window};
    ASSERT_TRUE(GlDevice_Create(window, kWidth, kHeight));
    ScreenWidth = static_cast<int>(kWidth);
    ScreenHeight = static_cast<int>(kHeight);
    // Level with the figure's middle, so that the upright figure faces the
    // eye squarely.
    const D3DXVECTOR3 eye(0, 2, -10), at(0, 2, 0), up(0, 1, 0);
    D3D_SetCamera(&eye, &at, &up);
    D3D_SetProjection(D3DX_PI / 4, static_cast<float>(kWidth) / kHeight, 1, 100);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3DApp->SetTransform(D3DTS_WORLD, &identity);

    core.Clear();
    Billboard* b =
        Billboard_Load(new Billboard, "walker", BILLBOARD_DEFAULT_FLAGS | BILLBOARD_UPRIGHT | BILLBOARD_GLOW);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->SetAnime("walk", -1, 0), 1);
    b->SetScale(2); // 2.7 units tall
    b->SetWorldPosition(D3DXVECTOR3(-1, 0, 0));

    // The figure: full red where its bounds say.
    std::vector<D3DCOLOR> pixels = DrawFrame(core);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
    const Box figure = BoxOf(pixels, [](D3DCOLOR c) { return RedOf(c) >= 0xF0; });
    ASSERT_FALSE(figure.Empty());
    D3DXVECTOR2 low, high;
    ASSERT_EQ(b->GetBoundsRender(&low, &high), 1);
    EXPECT_NEAR(figure.left, low.x, 1.5);
    EXPECT_NEAR(figure.right + 1, high.x, 1.5);
    EXPECT_NEAR(figure.top, low.y, 1.5);
    EXPECT_NEAR(figure.bottom + 1, high.y, 1.5);
    EXPECT_GT(figure.bottom - figure.top, 70); // 2.7 units at 10 from the eye

    // The glow: half-strength red reaching beyond the figure, widest above
    // its head (it grows about a point below the middle).
    const Box glow = BoxOf(pixels, [](D3DCOLOR c) { return RedOf(c) >= 0x60 && RedOf(c) < 0xF0; });
    ASSERT_FALSE(glow.Empty());
    EXPECT_LE(glow.top, figure.top - 4);
    EXPECT_LT(glow.left, figure.left);
    EXPECT_GT(glow.right, figure.right);
    const D3DCOLOR rim = pixels[static_cast<size_t>(figure.top - 2) * kWidth +
                                static_cast<size_t>((figure.left + figure.right) / 2)];
    EXPECT_NEAR(RedOf(rim), 0x7F, 0x10);
    EXPECT_EQ(GreenOf(rim), 0);
    // Nothing but black far from it.
    EXPECT_EQ(pixels[5 * kWidth + 5], 0u);

    // 0.6 seconds on, the figure has stepped to its green page and walked
    // two units to the right.
    b->SetWorldPosition(D3DXVECTOR3(1, 0, 0));
    core.Update(0.6, 1, 0);
    pixels = DrawFrame(core);
    const Box stepped = BoxOf(pixels, [](D3DCOLOR c) { return GreenOf(c) >= 0xF0 && RedOf(c) < 0x10; });
    ASSERT_FALSE(stepped.Empty());
    EXPECT_GT(stepped.left, figure.left + 40);
    EXPECT_NEAR(stepped.bottom, figure.bottom, 1);
    EXPECT_TRUE(BoxOf(pixels, [](D3DCOLOR c) { return RedOf(c) >= 0xF0; }).Empty());
}

} // namespace
