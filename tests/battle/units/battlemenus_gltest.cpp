// The battle command menu and the camp status screen drawn through the
// OpenGL device: frames where the windows are, greyed entries in grey ink,
// the bust beside the pages and the growth bars of the gem page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "battle/units/BattleMenus.h"
#include "battle/units/CampMenus.h"
#include "battle/units/Party.h"
#include "battle/units/RulesData.h"
#include "engine/app/App.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/FontRecords.h"
#include "sprite/BillboardTexture.h"
#include "sprite/UIWindow.h"
#include "tests/battle/units/RulesFixture.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/BattleTables.h"
#include "tests/fixtures/ImageWriter.h"
#include "tests/fixtures/KdbWriter.h"
#include "tests/fixtures/RulesRecords.h"
#include "tests/sprite/WindowsGl.h"

namespace {

constexpr UINT kWidth = 800;
constexpr UINT kHeight = 600;
// The colours are 0xRRGGBB and chosen to stay out of the ink counts: none of them has both red and
// blue above 0x60. A probe can therefore name the frame piece it hit, and text can be counted over
// any of them.
constexpr D3DCOLOR kBackground = 0x000060;
constexpr D3DCOLOR kEdge = 0x600000;
constexpr D3DCOLOR kCorner = 0xFFFF00;
constexpr D3DCOLOR kBust = 0x00C000;

// Makes an opaque image of one colour and returns the PNG's bytes as a string, the form in which
// the folders take a file's contents.
std::string Plain(UINT w, UINT h, D3DCOLOR c) {
    std::vector<std::uint8_t> rgba;
    for (UINT i = 0; i < w * h; ++i)
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                 static_cast<std::uint8_t>(c), 0xFF});
    const std::vector<std::uint8_t> png = WritePngRgba(w, h, rgba);
    return std::string(png.begin(), png.end());
}

class BattleMenusGlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // The skip leaves SetUp before the window exists, which is why TearDown looks at the
        // window first.
        if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
        RulesFixture_Clear();
        folders.Put("bmp/frame0.png", Plain(16, 16, kBackground));
        folders.Put("bmp/frame1.png", Plain(16, 16, kEdge));
        folders.Put("bmp/frame2.png", Plain(16, 16, kEdge));
        folders.Put("bmp/frame3.png", Plain(16, 16, kCorner));
        folders.Put("bmp/frame4.png", Plain(16, 32, kEdge));
        for (const char* name : {"btst00", "btst01", "bttex08", "bttex07"})
            folders.Put(std::string("bmp/") + name + ".png", Plain(8, 8, 0xFFFFFF));
        folders.Put("bmp/bust01.png", Plain(64, 96, kBust));

        // 100 to 102 name the three extras of the race below, and the 900s are the entries of the
        // command menu. Entries without a record here have no label to draw.
        std::vector<SkillData> skills;
        for (const auto& [id, name] : std::vector<std::pair<int32_t, const char*>>{{100, "Sword"},
                                                                                   {101, "Mail"},
                                                                                   {102, "Ring"},
                                                                                   {900, "Move"},
                                                                                   {901, "Act"},
                                                                                   {903, "Item"},
                                                                                   {904, "End"},
                                                                                   {909, "Status"}})
            skills.push_back(Fixture::SkillRecord(id, name, 0x80000000u));
        ASSERT_TRUE(Fixture::WriteDataFile(folders.Prog(), "skill.dat", Fixture::RecordBytes(skills)));
        RaceData race = Fixture::RaceDataRecord(1, "Hero");
        race.extra[0] = 100;
        race.extra[1] = 101;
        race.extra[2] = 102;
        ASSERT_TRUE(
            Fixture::WriteDataFile(folders.Prog(), "race.dat", Fixture::RecordBytes(std::vector{race})));
        std::vector<GemData> gems;
        // Starts at 1, so there is no record for kind 0.
        for (int32_t kind = 1; kind < GEMKIND_COUNT; ++kind)
            gems.push_back(Fixture::GemRecord(kind, "G" + std::to_string(kind)));
        ASSERT_TRUE(Fixture::WriteDataFile(folders.Prog(), "gem.dat", Fixture::RecordBytes(gems)));
        // The tables are read from the files just written, so this has to follow the last of them.
        Fixture::ReloadRulesTables();

        window = GlDevice_Window("battlemenus", kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(GlDevice_Create(window, kWidth, kHeight));
        ScreenWidth = static_cast<int>(kWidth);
        ScreenHeight = static_cast<int>(kHeight);
        // A base name: the images on disk are frame0 to frame4, and there is no frame.png itself.
        UI_LoadDefaultFrameImages((folders.Prog() + "bmp\\frame.png").c_str());
        LOGFONTA font = MenuFont;
        // A fixed height, so that the rows do not depend on what MenuFont holds.
        font.lfHeight = 20;
        UI_SetDefaultFont(font);
        ASSERT_EQ(BtlThinkInitialize(-1), 1);

        UnitInfo hero = Fixture::UnitRecord(1, 1, UNITFLAG_PARTY | 0x100000); // rooted: no move
        hero.base[STAT_HP] = 100;
        hero.base[STAT_AGILITY] = 30;
        // The growth array starts at kind 1, so index 0 belongs to kind 1 and not to kind 0.
        hero.gemGrowth[0] = 50; // kind 1 half-way to its next level
        hero.gems[GEMGROUP_WEAPON].cast = 1;
        // The one socketed gem. The gem page draws its kind in white and leaves the others grey,
        // which the camp test relies on.
        hero.gems[GEMGROUP_WEAPON].slots[0] = {1, GEMFORM_COUNTED};
        BtlThinkUnits[1] = hero;
        BtlThinkGetUnitInfo(1, nullptr);
        // Written to the stored record, because hero was copied into the table above and changes
        // to it would no longer arrive.
        BtlThinkUnits[1].hp = 100;
        BtlThinkUnits[1].charge = 10;
    }
    void TearDown() override {
        // Without a window nothing below was set up. Otherwise the menus close before the windows
        // are destroyed, the textures go before the device, and the window goes after the device
        // that drew into it.
        if (!window) return;
        BtlThinkCloseMenus();
        BtlThinkTerminate(1);
        RulesFixture_Clear();
        UI_DestroyAllWindows();
        UI_LoadDefaultFrameImages(nullptr);
        BillboardTextureManager::Instance().Clear();
        D3D_DestroyAll();
        DestroyWindow(window);
        Plat_UseTestWindowBackend();
    }

    std::vector<D3DCOLOR> Draw() { return WindowsGl_Draw(kWidth, kHeight); }
    // Rows lie one after another from the top, so (28, 46) is index 46 * 800 + 28 = 36828. The
    // mask drops the alpha byte so that a pixel can be compared with a plain colour. There is no
    // range check: x and y must lie on the screen.
    static D3DCOLOR At(const std::vector<D3DCOLOR>& pixels, LONG x, LONG y) {
        return pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] & 0xFFFFFF;
    }
    // Ink in a row: pixels brighter than the background, by their colour.
    struct Ink {
        int white = 0;
        int grey = 0;
    };
    // The right and bottom edges are exclusive, as is usual for a RECT, so neighbouring areas do
    // not count a pixel twice.
    static Ink InkOf(const std::vector<D3DCOLOR>& pixels, const RECT& r) {
        Ink ink;
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = r.left; x < r.right; ++x) {
                const D3DCOLOR c = At(pixels, x, y);
                const int red = static_cast<int>((c >> 16) & 0xFF), blue = static_cast<int>(c & 0xFF);
                // The soft edges of letters may land in neither class, and dim ones can even pass
                // for grey: white blended at 39 % over the background has red 0x63 and blue near
                // 0x9E. So the tests tell a greyed row by its having no white at all, not by grey
                // alone.
                if (red > 0xD0 && blue > 0xD0)
                    ++ink.white;
                else if (red > 0x60 && red < 0xA0 && blue > 0x60 && blue < 0xA0)
                    ++ink.grey;
            }
        return ink;
    }

    ArchiveFolders folders{"battlemenus_gl"};
    HWND window = nullptr;
};

TEST_F(BattleMenusGlTest, TheCommandMenuGreysWhatTheUnitCannotDo) {
    ASSERT_EQ(BtlThinkOpenCommandMenu(1, 1, 1), 1);
    UIWindow* menu = BtlThinkCommandMenu();
    ASSERT_NE(menu, nullptr);
    menu->SetSelection(3); // the highlight away from the rows checked
    const std::vector<D3DCOLOR> pixels = Draw();
    const RECT outer = menu->GetOuterRect();
    EXPECT_EQ(At(pixels, outer.left + 2, outer.top + 2), kCorner);
    // The right and bottom are one past the last pixel, so minus 3 is the third pixel from that
    // edge, just as plus 2 is from the other.
    EXPECT_EQ(At(pixels, outer.right - 3, outer.bottom - 3), kCorner);
    RECT move{}, act{};
    ASSERT_TRUE(menu->GetRowRect(0, &move));
    ASSERT_TRUE(menu->GetRowRect(1, &act));
    // The unit is rooted, which greys the move entry in row 0 and leaves the action entry in row 1
    // alone.
    const Ink greyed = InkOf(pixels, move);
    const Ink enabled = InkOf(pixels, act);
    EXPECT_GT(greyed.grey, 10) << "the move entry in grey";
    EXPECT_EQ(greyed.white, 0);
    EXPECT_GT(enabled.white, 10) << "the action entry in white";
}

// The face fills the left of the status window; the name and the numbers
// start beside it, where the bars do, so that none of their ink lies under
// the face or in the gap after it.
TEST_F(BattleMenusGlTest, TheStatusWindowsTextsStartBesideTheFace) {
    // Has to be in place before the window is opened. The face is 60 pixels wide, and with a gap
    // of 4 the texts begin at 64.
    folders.Put("bmp/BtFace/face000.png", Plain(60, 64, kBust));
    ASSERT_EQ(BtlThinkOpenStatusWindow(1), 1);
    UIWindow* status = BtlThinkStatusWindow();
    ASSERT_NE(status, nullptr);
    const std::vector<D3DCOLOR> pixels = Draw();
    const RECT list = status->GetListRect();
    // The layout grows with the text size in whole steps and never falls below 1, so the offsets
    // here are multiplied in the same way.
    const int f = std::max(1, TextSizeBase / 20);
    EXPECT_EQ(At(pixels, list.left + 30 * f, list.top + 30 * f), kBust) << "the face";
    // The name, HP, MP and AP rows.
    for (int row = 0; row < 4; ++row) {
        RECT r{};
        ASSERT_TRUE(status->GetRowRect(row, &r));
        const Ink beside = InkOf(pixels, RECT{list.left + 64 * f, r.top, list.right, r.bottom});
        const Ink under = InkOf(pixels, RECT{list.left, r.top, list.left + 64 * f, r.bottom});
        EXPECT_GT(beside.white, 10) << "row " << row << ": its text beside the face";
        EXPECT_EQ(under.white, 0) << "row " << row << ": no text under the face or in the gap";
        // "HP 100 / 100" whole: its last digit ends inside the list, where a
        // row wider than the list was cut at its right edge.
        LONG rightmost = -1;
        // Tests single pixels to find the last column with white ink. It starts at -1, which would
        // pass the check below, but the ink count above has already shown that there is some.
        for (LONG y = r.top; y < r.bottom; ++y)
            for (LONG x = list.left + 64 * f; x < list.right; ++x)
                if (InkOf(pixels, RECT{x, y, x + 1, y + 1}).white) rightmost = std::max(rightmost, x);
        // The last column must be free of ink; a text cut off by the list would usually reach into
        // it.
        EXPECT_LT(rightmost, list.right - 1) << "row " << row << ": its text runs to the list's edge";
    }
}

TEST_F(BattleMenusGlTest, TheCampStatusScreenShowsTheBustPagesAndGrowthBars) {
    UIWindow* skills = BtlThinkOpenCampStatus(1);
    ASSERT_NE(skills, nullptr);
    const std::vector<UIWindow*> pages = BtlThinkCampWindows();
    ASSERT_EQ(pages.size(), 4u);
    const std::vector<D3DCOLOR> pixels = Draw();
    for (UIWindow* page : pages) {
        const RECT outer = page->GetOuterRect();
        EXPECT_EQ(At(pixels, outer.left + 2, outer.top + 2), kCorner) << outer.left << "," << outer.top;
    }
    // The bust at (18, 36) of the 800 x 600 area, left of the status pages.
    EXPECT_EQ(At(pixels, 18 + 10, 36 + 10), kBust);
    // The image is 64 by 96, so this is its last pixel, and the probe at 70 below is already past
    // its right side.
    EXPECT_EQ(At(pixels, 18 + 63, 36 + 95), kBust);
    EXPECT_NE(At(pixels, 18 + 70, 36 + 10), kBust);

    // Gem kind 1, socketed, in white with its bar half filled; kind 2 grey.
    const RECT list = pages[0]->GetListRect();
    // The gem page is laid out in three columns, and kinds 1 and 2 are side by side in its first
    // row.
    const LONG column = (list.right - list.left) / 3;
    const RECT first{list.left, list.top, list.left + column, list.top + 20};
    const RECT second{list.left + column, list.top, list.left + 2 * column, list.top + 20};
    EXPECT_GT(InkOf(pixels, first).white, 10);
    EXPECT_EQ(InkOf(pixels, second).white, 0);
    EXPECT_GT(InkOf(pixels, second).grey, 10);
    // The bar lies near the bottom of a 24 pixel row, below the 20 pixels in which the ink was
    // counted, so its colours do not enter those counts.
    const LONG barY = list.top + 24 - 3;
    // The bar is 8 pixels narrower than its column. At half growth the fill ends in the middle, so
    // one probe close to each end sees both colours.
    const LONG barWidth = column - 8;
    EXPECT_EQ(At(pixels, list.left + 2, barY), 0xFFC040u) << "filled part";
    EXPECT_EQ(At(pixels, list.left + barWidth - 3, barY), 0x202020u) << "empty part";
}

} // namespace
