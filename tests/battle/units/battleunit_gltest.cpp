// A unit fading in on the ground through the OpenGL device: its red figure
// grows out of nothing to full strength in one second, and its shadow lies
// on the ground under its feet, as faint as the figure while it fades.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "battle/core/BattleSystem.h"
#include "battle/units/BattleUnit.h"
#include "battle/units/RulesData.h"
#include "engine/app/App.h"
#include "engine/graphics/D3DApplication.h"
#include "field/Collision.h"
#include "sprite/BillboardCore.h"
#include "sprite/BillboardTexture.h"
#include "tests/battle/units/RulesFixture.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/BattleTables.h"
#include "tests/fixtures/FieldMeshes.h"
#include "tests/fixtures/ImageWriter.h"
#include "tests/fixtures/KgaWriter.h"
#include "tests/fixtures/RulesRecords.h"

namespace {

// Drives a real BATTLEUNIT through its fade-in on a GL window and judges the result from the
// pixels read back. The test writes a picture set, rules tables and a ground mesh to temporary
// folders, loads them, builds one unit, and then alternates time steps with drawn frames. Disc
// makes the shadow picture and Find reduces a frame to a count, a peak brightness and a mean
// column. Figure and shadow are pure red and pure blue on black, so their pixels can be told apart
// by channel and their brightness stands for their opacity.
constexpr UINT kWidth = 320;
constexpr UINT kHeight = 240;

// A blue disc on a clear square.
std::string Disc(UINT size) {
    // Blue fills the whole square and only alpha marks the disc, so filtering at the rim blends no
    // other colour in. For size 16 the middle is 7.5 and the squared radius 56.25 * 0.6 = 33.75,
    // about 5.8 pixels, which leaves a clear border on all sides.
    std::vector<std::uint8_t> rgba;
    const float middle = (static_cast<float>(size) - 1) / 2;
    for (UINT y = 0; y < size; ++y)
        for (UINT x = 0; x < size; ++x) {
            const float dx = static_cast<float>(x) - middle, dy = static_cast<float>(y) - middle;
            const bool inside = dx * dx + dy * dy <= middle * middle * 0.6f;
            rgba.insert(rgba.end(), {0, 0, 0xFF, static_cast<std::uint8_t>(inside ? 0xFF : 0)});
        }
    const std::vector<std::uint8_t> png = WritePngRgba(size, size, rgba);
    return std::string(png.begin(), png.end());
}

struct Seen {
    int count = 0;
    int brightest = 0;
    double sumX = 0;
    // An empty result gives -1, a column outside the picture, instead of a division by zero.
    double meanX() const { return count ? sumX / count : -1; }
};

// Expects at least kWidth * kHeight pixels stored row by row; the test asserts the size of its
// first frame before searching it. The peak takes the larger of red and blue, so one function
// serves both colours.
template <class Test> Seen Find(const std::vector<D3DCOLOR>& pixels, Test test) {
    Seen seen;
    for (UINT y = 0; y < kHeight; ++y)
        for (UINT x = 0; x < kWidth; ++x) {
            const D3DCOLOR c = pixels[y * kWidth + x];
            if (!test(c)) continue;
            ++seen.count;
            seen.sumX += x;
            seen.brightest = std::max(seen.brightest, std::max(RedOf(c), BlueOf(c)));
        }
    return seen;
}

TEST(BattleUnitGlTest, AUnitFadesInWithItsShadow) {
    const char* display = std::getenv("DISPLAY");
    // Without a display there can be no window. The skip returns before any folder, table or
    // device is touched, so nothing has to be undone.
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    ArchiveFolders folders("unit_gl");
    RulesFixture_Clear();
    // A red figure 32 x 64 pixels standing on its origin, and a blue shadow.
    folders.Put("sprite/red.png", WritePngSolid(32, 64, 0xFFFF0000));
    folders.Put("bmp/shadow.png", Disc(16));
    Fixture::KgaWriter figure("KGX4");
    figure.images = {{"red.png", 0}};
    // The last two numbers are minus half the width and minus the whole height, which puts the
    // origin at the middle of the bottom edge.
    figure.pieces = {{0, 0, 0, 0, 32, 64, -16, -64}};
    figure.animes = {{"STAND", "S1000 P0"}};
    const std::vector<BYTE> bytes = figure.Build();
    folders.Put("sprite/ch001.kgx", bytes);
    std::vector<std::string> texts(10);
    // Entry 5 is the format of the sprite name: picture 1 of the race record below gives
    // ch001.kgx, the file just written.
    texts[5] = "ch%03d.kgx";
    ASSERT_TRUE(Fixture::WriteDataFile(folders.Prog(), "BtText.dat", Fixture::TextImage(texts)));
    ASSERT_TRUE(Fixture::WriteDataFile(folders.Prog(), "BtConfig.dat", Fixture::ConfigImage({})));
    // Must follow both writes, since the tables are read again from these files.
    Fixture::ReloadBattleTables();
    const std::vector<std::uint8_t> ground = FieldXText(FieldGrid(FieldGridSpec{}));
    folders.Put("mesh/map/groundsha.x", ground);

    HWND window = GlDevice_Window("unit", kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    BillboardCore& core = BillboardCore::Instance();
    std::unique_ptr<BATTLESYSTEM> battle;
    std::unique_ptr<BATTLEUNIT> unit;
    BillboardTexture* shadow = nullptr;
    // Holds references, so it sees what the test assigns later, and a failed ASSERT further down
    // still runs it. It is declared after the pointers it refers to and so runs before they go.
    // The unit goes before the battle it was built with, and the shadow texture is released before
    // the devices are destroyed.
    struct Cleanup {
        BillboardCore& core;
        HWND window;
        std::unique_ptr<BATTLEUNIT>& unit;
        std::unique_ptr<BATTLESYSTEM>& battle;
        BillboardTexture*& shadow;
        ~Cleanup() {
            unit.reset();
            battle.reset();
            if (shadow) shadow->Release();
            core.Clear();
            Collision_Release();
            RulesFixture_Clear();
            Fixture::ReloadBattleTables();
            D3D_DestroyAll();
            DestroyWindow(window);
        }
    } cleanup{core, window, unit, battle, shadow};
    ASSERT_TRUE(GlDevice_Create(window, kWidth, kHeight));
    ScreenWidth = static_cast<int>(kWidth);
    ScreenHeight = static_cast<int>(kHeight);
    ASSERT_EQ(Collision_Load((folders.Prog() + "mesh/map/groundsha.x").c_str()), S_OK);
    // The core is a singleton shared by the whole process, so it starts empty here and is emptied
    // again in Cleanup.
    core.Clear();

    battle = std::make_unique<BATTLESYSTEM>();
    UnitInfo info = Fixture::UnitRecord(1, 7, UNITFLAG_PARTY);
    info.hp = 10;
    // The record has to be in the table under number 1 before the constructor is given that
    // number.
    BtlThinkUnits[1] = info;
    RaceInfo race = Fixture::RaceRecord(7, 1);
    race.size = 1.0f;
    race.upperHeight = 3.0f;
    std::ostringstream error;
    unit = std::make_unique<BATTLEUNIT>(battle.get(), Fixture::FieldRecord(7, 0, "hero", {0, 1, 0, 0, 0}),
                                        race, 1, 0, &error);
    ASSERT_TRUE(unit->HasSprite()) << error.str();

    // Looking at the unit's feet from the front and above.
    D3DXVECTOR3 feet;
    unit->GetDisplayAnchor(&feet);
    // Eye and target share the x of the feet, so the unit projects to the middle column, 160. The
    // view line is 5 down and 12 forward, a distance of 13, well within the near and far planes of
    // 1 and 100.
    const D3DXVECTOR3 eye(feet.x, feet.y + 6, feet.z - 12), at(feet.x, feet.y + 1, feet.z), up(0, 1, 0);
    D3D_SetCamera(&eye, &at, &up);
    D3D_SetProjection(D3DX_PI / 4, static_cast<float>(kWidth) / kHeight, 1, 100);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3DApp->SetTransform(D3DTS_WORLD, &identity);
    shadow = BillboardTextureManager::Instance().Acquire((folders.Prog() + "bmp/shadow.png").c_str(), 0, 0,
                                                         D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, 1);
    ASSERT_NE(shadow, nullptr);

    FRAMEMESSAGE step;
    step.stepLength = 1.0 / 60.0;
    step.timeRuns = true;
    // Draws the scene onto black and returns its pixels; no time passes here, so the fade moves
    // only through Update.
    auto frame = [&]() {
        IDirect3DDevice9* device = D3DApp->Device;
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        // The field's pass 0 states, with the field's shadow picture on stage 0.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetTexture(0, shadow->GetD3DTexture());
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        // The shadow picture is bound for this call alone, so blue in the frame comes from here.
        // It is drawn before the figure, which then lies on top.
        unit->OnChannel6(false);
        device->SetTexture(0, nullptr);
        unit->OnChannel3();
        core.Render(0);
        core.DrawLists(0xFF, 0);
        device->EndScene();
        return GlDevice_BackBufferPixels(kWidth, kHeight);
    };
    // Where a half faded figure covers the shadow, a pixel holds both red and blue. It counts as
    // figure, because shadowOf wants next to no red.
    auto figureOf = [](const std::vector<D3DCOLOR>& p) {
        return Find(p, [](D3DCOLOR c) { return RedOf(c) > 8 && GreenOf(c) < 8; });
    };
    auto shadowOf = [](const std::vector<D3DCOLOR>& p) {
        return Find(p, [](D3DCOLOR c) { return BlueOf(c) > 8 && RedOf(c) < 8; });
    };

    unit->SetState(1, true);
    unit->Update(&step);
    std::vector<D3DCOLOR> pixels = frame();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
    // Only pixels with red above 8 are counted, so a peak below 8 means that none was found. One
    // step of sixty gives about 255 / 60 = 4.
    EXPECT_LT(figureOf(pixels).brightest, 8); // all but invisible at first

    // With the step above this makes 30 of 60, half a second. Half strength on black is about
    // 0x80, well inside the bounds of 0x20 and 0xC0.
    for (int i = 0; i < 29; ++i)
        unit->Update(&step);
    pixels = frame();
    const Seen halfFigure = figureOf(pixels);
    const Seen halfShadow = shadowOf(pixels);
    EXPECT_GT(halfFigure.count, 50);
    EXPECT_GT(halfFigure.brightest, 0x20);
    EXPECT_LT(halfFigure.brightest, 0xC0);
    EXPECT_GT(halfShadow.count, 50);
    // The limit is 320 * 240 / 8 = 9600 pixels.
    EXPECT_LT(halfShadow.count, static_cast<int>(kWidth * kHeight / 8)); // a spot, not the ground
    EXPECT_LT(halfShadow.brightest, 0xC0);

    // Steps 31 to 60 complete the second, and the state moves on to 4, fully shown.
    for (int i = 0; i < 30; ++i)
        unit->Update(&step);
    EXPECT_EQ(unit->GetState(), 4);
    pixels = frame();
    const Seen fullFigure = figureOf(pixels);
    const Seen fullShadow = shadowOf(pixels);
    EXPECT_GE(fullFigure.brightest, 0xF0);
    // A loose bound, because the figure changes its shape as well as its strength during the fade.
    EXPECT_GT(fullFigure.count, halfFigure.count / 2);
    EXPECT_GE(fullShadow.brightest, 0xF0);
    // The shadow lies under the figure.
    EXPECT_NEAR(fullShadow.meanX(), fullFigure.meanX(), 12);
    // Also catches an empty search: two means of -1 would agree with each other above but lie far
    // from 160.
    EXPECT_NEAR(fullFigure.meanX(), kWidth / 2.0, 12);
}

} // namespace
