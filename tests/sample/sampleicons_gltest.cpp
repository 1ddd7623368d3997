// The sample pack's icons as the rules layer draws them through the OpenGL
// device: Lirael's spell list shows each spell's element in front of its
// name, and the camp's status screen shows a treasure gem set in her
// amulet's slot. Each icon on the screen is the cell of "bttex08" the
// rules layer cuts for it, pixel for pixel where the cell is opaque.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "battle/units/BattleMenus.h"
#include "battle/units/CampMenus.h"
#include "battle/units/Party.h"
#include "battle/units/Presentation.h"
#include "battle/units/RulesData.h"
#include "battle/units/RulesTables.h"
#include "engine/app/App.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/FontRecords.h"
#include "sprite/BillboardTexture.h"
#include "sprite/UIWindow.h"
#include "tests/battle/units/RulesFixture.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/RulesRecords.h"
#include "tests/sample/PackPictures.h"
#include "tests/sample/SamplePack.h"
#include "tests/sample/SampleWindowsGl.h"

namespace {

constexpr UINT kWidth = 800;
constexpr UINT kHeight = 600;
constexpr int32_t kLirael = 1;

class SampleIconsGlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
        RulesFixture_Clear();
        ASSERT_TRUE(SamplePack_Install(folders));
        window = WindowsGl_Open("sampleicons", kWidth, kHeight, 20);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(BtlThinkInitialize(-1), 1);
        // Lirael as field 1 brings her: a kept party character of level 3.
        const UNITSETUP lirael{kLirael, 5, 3, 1, 4, 2, 1, 0};
        ASSERT_EQ(BtlThinkInitializeUnit(&lirael), 1);
        icons = PackPicture_Load(File_MakePath(PATH_BMP, "bttex08"));
        ASSERT_GT(icons.Width, 0u);
    }
    void TearDown() override {
        if (!window) return;
        BtlThinkCloseMenus();
        BtlThinkTerminate(1);
        RulesFixture_Clear();
        WindowsGl_Close(window);
    }

    std::vector<D3DCOLOR> Draw() { return WindowsGl_Draw(kWidth, kHeight); }

    // Whether the screen at (x, y) shows the whole piece in the sheet's
    // 24-pixel cell at (left, top): at least 40 of the cell's pixels are
    // opaque, nine in ten of those are on the screen in their own colour,
    // and none lies on the cell's border, where a piece cut off by the cell
    // (a corner of a bigger mark) has them.
    ::testing::AssertionResult ShowsCell(const std::vector<D3DCOLOR>& screen, LONG x, LONG y, int left,
                                         int top) const {
        constexpr int kLast = BTLTHINK_ICON_SIZE - 1;
        int opaque = 0, same = 0, border = 0;
        for (int dy = 0; dy < BTLTHINK_ICON_SIZE; ++dy)
            for (int dx = 0; dx < BTLTHINK_ICON_SIZE; ++dx) {
                const std::uint32_t cell = PackPicture_At(icons, left + dx, top + dy);
                if ((cell >> 24) != 0xFF) continue;
                ++opaque;
                border += dx == 0 || dy == 0 || dx == kLast || dy == kLast;
                const LONG sx = x + dx, sy = y + dy;
                if (sx < 0 || sy < 0 || sx >= static_cast<LONG>(kWidth) || sy >= static_cast<LONG>(kHeight))
                    continue;
                const D3DCOLOR shown = screen[static_cast<size_t>(sy) * kWidth + static_cast<size_t>(sx)];
                bool near = true;
                for (int shift : {0, 8, 16})
                    near = near && std::abs(static_cast<int>((shown >> shift) & 0xFF) -
                                            static_cast<int>((cell >> shift) & 0xFF)) <= 16;
                same += near;
            }
        if (opaque < 40)
            return ::testing::AssertionFailure()
                   << "the cell at (" << left << ", " << top << ") holds " << opaque << " opaque pixels";
        if (border > 0)
            return ::testing::AssertionFailure() << "the cell at (" << left << ", " << top << ") has "
                                                 << border << " opaque pixels on its border: a piece cut off";
        if (same * 10 < opaque * 9)
            return ::testing::AssertionFailure() << same << " of the cell's " << opaque
                                                 << " opaque pixels shown at (" << x << ", " << y << ")";
        return ::testing::AssertionSuccess();
    }

    ArchiveFolders folders{"sampleicons_gl"};
    HWND window = nullptr;
    Plat_Image icons;
};

// With a fire and an ice gem set in her staff, as the camp's equipment work
// leaves them, Lirael's spell list holds her fire and ice spells, each with
// its element's sign in front of its name.
TEST_F(SampleIconsGlTest, LiraelsSpellsShowTheirElements) {
    UnitInfo* lirael = BtlThinkFindUnit(kLirael);
    ASSERT_NE(lirael, nullptr);
    GEMGROUP& staff = lirael->gems[GEMGROUP_WEAPON];
    staff.cast = staff.open = 2;
    staff.slots[0] = GEMSLOT{1, GEMFORM_COUNTED};
    staff.slots[1] = GEMSLOT{2, GEMFORM_COUNTED};
    ASSERT_EQ(BtlThinkFillCommandMenu(nullptr, kLirael, BTLENTRY_SPELL), 1);
    UIWindow* list = UI_GetFocusWindow();
    ASSERT_NE(list, nullptr);
    const std::vector<D3DCOLOR> screen = Draw();
    std::set<int> elements;
    for (int row = 0; row < list->GetItemCount(); ++row) {
        const SkillData* spell = BtlThinkGetSkill(list->GetItem(row)->Value);
        ASSERT_NE(spell, nullptr);
        RECT r{};
        ASSERT_TRUE(list->GetRowRect(row, &r));
        int left = 0, top = 0;
        ASSERT_TRUE(BtlThinkElementIconCell(spell->element, &left, &top)) << spell->Name();
        EXPECT_TRUE(ShowsCell(screen, r.left, r.top, left, top)) << spell->Name();
        elements.insert(spell->element);
    }
    EXPECT_EQ(elements, (std::set<int>{1, 2}));
}

// A treasure gem set in the first slot of her amulet, as the camp's
// equipment work and gem choice set it; the equipment page shows its bead
// in front of the slot.
TEST_F(SampleIconsGlTest, TheAmuletsSlotShowsTheTreasureGem) {
    ASSERT_TRUE(RulesFixture_SetAccessoryGem(kLirael, 12));
    ASSERT_NE(BtlThinkOpenCampStatus(kLirael), nullptr);
    const UnitInfo* shown = BtlThinkStatusCopy();
    ASSERT_NE(shown, nullptr);
    const GEMSLOT& slot = shown->gems[GEMGROUP_ACCESSORY].slots[0];
    ASSERT_EQ(slot.kind, 12);
    int left = 0, top = 0;
    ASSERT_TRUE(BtlThinkGemIconCell(slot.form, slot.kind, &left, &top));
    const std::vector<D3DCOLOR> screen = Draw();
    RECT r{};
    bool found = false;
    for (UIWindow* page : BtlThinkCampWindows())
        for (int row = 0; row < page->GetItemCount() && !found; ++row)
            if (page->GetItem(row)->Value == GEMGROUP_ACCESSORY * 8) found = page->GetRowRect(row, &r) != 0;
    ASSERT_TRUE(found) << "no row of the amulet's first slot";
    EXPECT_TRUE(ShowsCell(screen, r.left, r.top, left, top));
}

} // namespace
