// The camp screens: the character status screen and its pages, equipment
// work, spell learning and item making with script variable 9, driven
// through the toolkit with keys and the wheel, and by the window's messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "battle/units/Gems.h"
#include "tests/battle/units/MenuFixture.h"

namespace {

using Values = std::vector<int32_t>;
using Names = std::vector<std::string>;

class CampMenusTest : public MenuFixture {
  protected:
    int32_t Var9() const { return ScriptMachine.GetVar(SCRIPT_VAR_RESULT); }
};

TEST_F(CampMenusTest, TheStatusScreenOpensFourPagesAndCyclesThePartyWithPageKeysAndTheWheel) {
    ScreenWidth = 1024;
    ScreenHeight = 768;
    UnitInfo& hero = Hero(1);
    hero.experience = 1234; // level 13, 34 into it
    // Level 150, as a field record may give it.
    Hero(3).experience = 14900;
    BtlThinkUnits[2] = Fixture::UnitRecord(2, 2, UNITFLAG_ENEMY); // not a party character
    UIWindow* skills = BtlThinkOpenCampStatus(1);
    ASSERT_NE(skills, nullptr);
    const std::vector<UIWindow*> pages = BtlThinkCampWindows();
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages.back(), skills);
    EXPECT_EQ(UI_GetFocusWindow(), skills);
    EXPECT_TRUE(BtlThinkMenuOpen);
    // Placed in the 800 x 600 area centred on the 1024 x 768 screen.
    const int32_t expected[4][4] = {
        {18, 464, 560, 118}, {450, 36, 332, 192}, {450, 288, 332, 116}, {622, 464, 160, 118}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i]->X, 112 + expected[i][0]);
        EXPECT_EQ(pages[i]->Y, 84 + expected[i][1]);
        EXPECT_EQ(pages[i]->ListWidth(), expected[i][2]);
        EXPECT_EQ(pages[i]->ListHeight(), expected[i][3]);
    }
    const std::string level = Gbk("等级") + "      13   " + Gbk("经验值") + "  34/100";
    EXPECT_EQ(pages[1]->GetItem(0)->Text, level);
    EXPECT_EQ(pages[1]->GetItem(1)->Text, Gbk("体力") + " 100/100");
    EXPECT_EQ(pages[1]->GetItem(4)->Text, Gbk("移动力") + "     4.0 " + Gbk("跳跃力") + "     2.0");
    EXPECT_EQ(BtlThinkStatusCopy()->race, 1);

    // PageDown skips the enemy record; past 21 it wraps to 1. A key or a
    // wheel notch comes to the game twice, as the window's message and in
    // the devices' state the toolkit polls: one step each.
    const auto press = [](int dik, WPARAM vk) {
        BtlThinkOnMessage(nullptr, WM_KEYDOWN, vk, 0);
        Press(dik);
    };
    press(DIK_NEXT, VK_NEXT);
    EXPECT_EQ(BtlThinkStatusCopy()->race, 3);
    EXPECT_EQ(BtlThinkCampWindows()[1]->GetItem(0)->Text,
              Gbk("等级") + "     150   " + Gbk("经验值") + "   0/100");
    press(DIK_NEXT, VK_NEXT);
    EXPECT_EQ(BtlThinkStatusCopy()->race, 1);
    press(DIK_PRIOR, VK_PRIOR);
    EXPECT_EQ(BtlThinkStatusCopy()->race, 3);
    BtlThinkOnMessage(nullptr, WM_MOUSEWHEEL, static_cast<WPARAM>(0xFF88) << 16, 0);
    Plat_DInputScriptMouseWheel(-120);
    Frame();
    EXPECT_EQ(BtlThinkStatusCopy()->race, 1);

    // Esc closes every page.
    Sounds();
    Press(DIK_ESCAPE);
    EXPECT_EQ(Sounds(), Names{"se002"});
    EXPECT_TRUE(BtlThinkCampWindows().empty());
    EXPECT_FALSE(BtlThinkMenuOpen);
    EXPECT_EQ(UI_WindowList().size(), 0u);

    // Without the screen's texture or the unit nothing opens.
    EXPECT_EQ(BtlThinkOpenCampStatus(9), nullptr);
    std::filesystem::remove(folders->Prog() + "bmp/bttex07.png");
    EXPECT_EQ(BtlThinkOpenCampStatus(1), nullptr);
    EXPECT_FALSE(BtlThinkMenuOpen);
}

TEST_F(CampMenusTest, TheEquipmentPageSocketsAndTakesOutGems) {
    UnitInfo& hero = Hero(1);
    hero.gems[GEMGROUP_ARMOUR].cast = 2;
    hero.gems[GEMGROUP_ARMOUR].open = 1;
    BtlThinkGems[5].count = 2;
    BtlThinkGems[9].known = 1;
    ASSERT_NE(BtlThinkOpenCampStatus(1), nullptr);
    UIWindow* equipment = BtlThinkCampWindows()[2];
    EXPECT_EQ(Rows(equipment), (Values{8, 9})); // armour slots 0 and 1
    EXPECT_EQ(equipment->GetItem(3)->Colour, BTLMENU_GREY) << "beyond the open count";
    UI_SetFocus(equipment);
    Sounds();
    Choose(8);
    EXPECT_EQ(Rows(UI_GetFocusWindow()), (Values{5, 9 | (1 << 8)}));
    Choose(5);
    EXPECT_EQ(Sounds(), (Names{"se001", "se106"}));
    EXPECT_EQ(BtlThinkFindUnit(1)->gems[GEMGROUP_ARMOUR].slots[0].kind, 5);
    EXPECT_EQ(BtlThinkGems[5].count, 1);
    EXPECT_EQ(BtlThinkStatusCopy()->gems[GEMGROUP_ARMOUR].slots[0].kind, 5) << "the copy follows";
    // The slot shows the gem's short name in brackets the font does not take
    // for a colour code ("[" starts one).
    const std::string shortName(BtlThinkGetGem(5)->ShortName());
    const auto slotText = [](int32_t value) {
        for (const UIWindowItem& item : BtlThinkCampWindows()[2]->Items)
            if (!(item.Flags & UIITEM_HEADING) && item.Value == value) return item.Text;
        return std::string("(no row)");
    };
    EXPECT_EQ(slotText(8), "   " + Gbk("［") + shortName + Gbk("］"));
    EXPECT_EQ(slotText(9), "   " + Gbk("［  ］"));

    // The slot's own counted kind is not offered again; taking it out.
    UI_SetFocus(BtlThinkCampWindows()[2]);
    Choose(8);
    EXPECT_EQ(Rows(UI_GetFocusWindow()), (Values{-1, 9 | (1 << 8)}));
    EXPECT_EQ(UI_GetFocusWindow()->GetItem(0)->Text, Gbk("取下勾玉"));
    Sounds();
    Choose(-1);
    EXPECT_EQ(Sounds(), Names{"se107"});
    EXPECT_EQ(BtlThinkGems[5].count, 2);

    // A character that has acted this turn is refused; no gems at all.
    BtlThinkFindUnit(1)->flags |= UNITFLAG_ACTED;
    UI_SetFocus(BtlThinkCampWindows()[2]);
    Choose(8);
    EXPECT_EQ(Sounds(), Names{"se003"});
    BtlThinkFindUnit(1)->flags &= ~UNITFLAG_ACTED;
    BtlThinkGems[5].count = 0;
    BtlThinkGems[9].known = 0;
    Choose(8);
    EXPECT_EQ(Sounds(), Names{"se003"});
    EXPECT_EQ(PopupText(), Gbk("未持有任何勾玉"));
}

TEST_F(CampMenusTest, EquipmentWorkOffersItsServicesByModeAndReportsTheCodeInVariable9) {
    UnitInfo& hero = Hero(1);
    hero.gems[GEMGROUP_WEAPON] = {20, 1, 2, {}};
    hero.gems[GEMGROUP_ARMOUR] = {50, 0, 5, {}};
    BtlThinkGems[4].count = 5;
    BtlThinkGems[6].count = 1;

    // Mode 0: only opening; the weapon opens for (1 + 1)^2 + 1 = 5 gems.
    UIWindow* list = BtlThinkOpenEquipWorkMenu(0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetItem(0)->Text, Gbk("请选择想加工的装备 "));
    EXPECT_EQ(Rows(list), (Values{4, 5, 6}));
    EXPECT_EQ(list->GetItem(1)->Text, "Hero1 Sword " + Gbk("攻击力") + ": 20 " + Gbk("［  ］［  ］"));
    Choose(4);
    EXPECT_EQ(Rows(UI_GetFocusWindow()), Values{961});
    Choose(961);
    UIWindow* picker = UI_GetFocusWindow();
    EXPECT_EQ(picker->GetItem(0)->Text, Gbk("需要5个的同类的勾玉"));
    EXPECT_EQ(Rows(picker), (Values{4, -6}));
    Choose(6);
    EXPECT_EQ(Var9(), 0);
    Choose(4);
    EXPECT_EQ(Var9(), 961);
    EXPECT_EQ(BtlThinkFindUnit(1)->gems[GEMGROUP_WEAPON].open, 2);
    EXPECT_EQ(BtlThinkGems[4].count, 0);
    EXPECT_EQ(UI_GetFocusWindow(), list);
    Press(DIK_ESCAPE);
    EXPECT_EQ(UI_WindowList().size(), 0u);
    EXPECT_FALSE(BtlThinkMenuOpen);

    // Mode 1 with five slots and a value of 50: casting and forging are greyed.
    ScriptMachine.SetVar(SCRIPT_VAR_RESULT, 0);
    ASSERT_NE(BtlThinkOpenEquipWorkMenu(1), nullptr);
    Choose(5);
    EXPECT_EQ(Rows(UI_GetFocusWindow()), (Values{-950, -951, 952}));
    Sounds();
    Choose(951);
    EXPECT_EQ(Sounds(), Names{"se003"});
    EXPECT_EQ(PopupText(), Gbk("已无法再铸孔"));
    Press(DIK_RETURN); // the notice goes
    Choose(950);
    EXPECT_EQ(PopupText(), Gbk("已经锻造到上限"));
    Press(DIK_RETURN);
    // Melting asks first.
    Choose(952);
    EXPECT_EQ(UI_GetFocusWindow()->GetItem(0)->Text, Gbk("铸消上头的孔 确定吗？"));
    Choose(1);
    EXPECT_EQ(Var9(), 952);
    EXPECT_EQ(BtlThinkFindUnit(1)->gems[GEMGROUP_ARMOUR].cast, 4);
    // The accessory is never forged.
    Choose(6);
    EXPECT_EQ(Rows(UI_GetFocusWindow()), (Values{951, -952}));
    Choose(951);
    EXPECT_EQ(UI_GetFocusWindow()->GetItem(0)->Text, Gbk("需要2个的同类的勾玉"));
    EXPECT_EQ(Rows(UI_GetFocusWindow()), Values{-6});
    Press(DIK_ESCAPE);
    BtlThinkGems[6].count = 0;
    Choose(951);
    EXPECT_EQ(PopupText(), Gbk("一个勾玉也没有"));
}

TEST_F(CampMenusTest, LearningASpellNeedsItsGemsAndTheAnswerYes) {
    Hero(1);
    BtlThinkGems[4].count = 4;
    UIWindow* list = BtlThinkOpenSpellLearnMenu();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Var9(), 0);
    EXPECT_EQ(list->GetItem(0)->Text, Gbk("　使用者　　　　　能学会的咒法　　　　　需要的勾玉数量/所持数"));
    EXPECT_EQ(Rows(list), Values{0});
    EXPECT_TRUE(list->GetItem(1)->Flags & UIITEM_UNAVAILABLE);
    EXPECT_EQ(Texts(BtlThinkCampWindows()[1]), Names{Gbk("请选想学的咒法  ")});

    // Short of gems: the notice, nothing learned.
    Sounds();
    Choose(0);
    EXPECT_EQ(Sounds(), Names{"se003"});
    EXPECT_EQ(PopupText(), Gbk("勾玉不够"));
    EXPECT_FALSE(BtlThinkSpellLearned(401, BtlThinkFindUnit(1), false));
    EXPECT_EQ(BtlThinkGems[4].count, 4);
    EXPECT_EQ(Var9(), 0);
    Press(DIK_RETURN);

    // Enough: the question, "否" changes nothing, "是" learns.
    BtlThinkGems[4].count = 7;
    UIWindow* rebuilt = BtlThinkOpenSpellLearnMenu();
    ASSERT_NE(rebuilt, nullptr);
    Choose(0);
    EXPECT_EQ(UI_GetFocusWindow()->GetItem(0)->Text,
              Gbk("需要") + "Gem4" + Gbk("5个(现在持有7个)。是否确定？"));
    Choose(0);
    EXPECT_EQ(Var9(), 0);
    Choose(0);
    Choose(1);
    EXPECT_EQ(Var9(), 1);
    EXPECT_TRUE(BtlThinkSpellLearned(401, BtlThinkFindUnit(1), false));
    EXPECT_EQ(BtlThinkGems[4].count, 2);
    EXPECT_TRUE(Rows(UI_FindWindow(rebuilt->Handle())).empty());

    // Nothing left to learn: no window, variable 9 is 2.
    BtlThinkCloseMenus();
    EXPECT_EQ(BtlThinkOpenSpellLearnMenu(), nullptr);
    EXPECT_EQ(Var9(), 2);
}

TEST_F(CampMenusTest, MakingAnItemTakesItsGemsAndSoundsForANewItem) {
    BtlThinkGems[2].count = 7;
    UIWindow* list = BtlThinkOpenItemForgeMenu();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetItem(0)->Text, Gbk("道具名　　制造数/所持数　　需要的勾玉数量/所持数"));
    EXPECT_EQ(list->GetItem(1)->Text, "Potion                 2/  0    Gem2   3/  7");
    Sounds();
    Choose(600);
    EXPECT_EQ(Sounds(), Names{"se071"});
    EXPECT_EQ(Var9(), 1);
    EXPECT_EQ(BtlThinkItems[600], 2);
    EXPECT_EQ(BtlThinkGems[2].count, 4);
    Choose(600);
    EXPECT_EQ(Sounds(), Names{}) << "the same item again";
    EXPECT_EQ(BtlThinkItems[600], 4);
    EXPECT_EQ(Rows(list), Values{-600});
    Choose(600);
    EXPECT_EQ(Sounds(), Names{"se003"});
    EXPECT_EQ(PopupText(), Gbk("勾玉不够"));
    EXPECT_EQ(BtlThinkItems[600], 4);
}

} // namespace
