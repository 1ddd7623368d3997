// The battle command menu, its action lists, the retreat question and the
// window messages of the menus, driven through the toolkit with keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/units/Turn.h"
#include "tests/battle/units/MenuFixture.h"

namespace {

using Values = std::vector<int32_t>;
using Names = std::vector<std::string>;

class BattleMenusTest : public MenuFixture {};

TEST_F(BattleMenusTest, TheCommandMenuListsAndGreysEntriesByTheUnitsTurn) {
    const struct {
        const char* what;
        // Added to UNITFLAG_PARTY. 0x100000 greys the move, 0x200000 the action and the item,
        // UNITFLAG_SILENCE the spell, and 0x1000000 all three of action, spell and item.
        uint32_t flags;
        // Zero means the unit is down: it loses the acting entries and gains 906, the retreat,
        // even when it has already acted.
        float hp;
        // With 0 the status entry alone is left, whatever the unit could otherwise do.
        int mayAct;
        // Bit 0x2 of the script variable allows spells. Without it entry 902 is left out, not
        // greyed.
        int32_t variable27;
        Values entries; // negative: greyed
    } cases[] = {
        {"ready", 0, 100, 1, 0x2, {900, 901, 902, 903, 909, 904}},
        {"no spells allowed", 0, 100, 1, 0, {900, 901, 903, 909, 904}},
        {"acted", UNITFLAG_ACTED, 100, 1, 0x2, {909, 904}},
        {"acted and down", UNITFLAG_ACTED, 0, 1, 0x2, {909, 904, 906}},
        {"down", 0, 0, 1, 0x2, {909, 904, 906}},
        {"may not act", 0, 100, 0, 0x2, {909}},
        {"rooted", 0x100000, 100, 1, 0x2, {-900, 901, 902, 903, 909, 904}},
        {"sealed", 0x200000, 100, 1, 0x2, {900, -901, 902, -903, 909, 904}},
        {"silenced", UNITFLAG_SILENCE, 100, 1, 0x2, {900, 901, -902, 903, 909, 904}},
        {"bound", 0x1000000, 100, 1, 0x2, {900, -901, -902, -903, 909, 904}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UnitInfo& hero = Hero(1, UNITFLAG_PARTY | c.flags);
        hero.hp = c.hp;
        ScriptMachine.SetVar(27, c.variable27);
        ASSERT_EQ(BtlThinkOpenCommandMenu(1, c.mayAct, 1), 1);
        UIWindow* menu = BtlThinkCommandMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(Rows(menu), c.entries);
        EXPECT_EQ(UI_GetFocusWindow(), menu);
        EXPECT_EQ(BtlThinkCampWindows(), std::vector<UIWindow*>{menu});
        // Closed before the next case, because the check above expects this menu to be the sole
        // camp window.
        BtlThinkCloseCampWindows();
    }
    EXPECT_EQ(UI_WindowList().size(), 0u);

    // The labels and help texts are the entries' skill records.
    Hero(1);
    ASSERT_EQ(BtlThinkOpenCommandMenu(1, 1, 1), 1);
    EXPECT_EQ(Texts(BtlThinkCommandMenu()), (Names{"Move", "Act", "Spell", "Item", "Status", "End"}));

    // A neutral unit gets the refusal sound and no menu; so does a unit not
    // under control whose movement range cannot be laid out (off the board).
    Sounds();
    INPUTCONTROL* input = InputBattle();
    BtlThinkUnits[50] = Fixture::UnitRecord(50, 3, 0);
    EXPECT_EQ(BtlThinkOpenCommandMenu(50, 1, 0), 0);
    BtlThinkUnits[51] = Fixture::UnitRecord(51, 3, UNITFLAG_ENEMY);
    EXPECT_EQ(BtlThinkOpenCommandMenu(51, 1, 0), 0);
    EXPECT_EQ(Sounds(), (Names{"se003", "se003"}));
    // The refusal must come before any movement panels are put on the board.
    EXPECT_EQ(input->panelCount, 0) << "no range laid out on the board";
}

TEST_F(BattleMenusTest, ChoosingEntriesSoundsAndActs) {
    INPUTCONTROL* input = InputBattle();
    const ActionSeam actions;
    // The menu hands its choices to the record the input control holds, so that has to be the
    // hero's before an entry is chosen.
    input->current = HeroRecord(1);
    UnitInfo& hero = Hero(1);
    hero.flags |= 0x100000; // rooted: the move entry is greyed
    ASSERT_EQ(BtlThinkOpenCommandMenu(1, 1, 0), 1);
    Sounds();

    // A greyed entry only sounds the refusal.
    Choose(900);
    EXPECT_EQ(Sounds(), Names{"se003"});
    EXPECT_NE(BtlThinkCommandMenu(), nullptr);
    EXPECT_EQ(input->inputState, INPUT_CHOOSE_UNIT);

    // The action list opens beside the menu; cancel gives the focus back.
    Choose(901);
    UIWindow* list = UI_GetFocusWindow();
    ASSERT_NE(list, BtlThinkCommandMenu());
    // Action 10 is the attack and 20 the summon.
    EXPECT_EQ(Rows(list), (Values{10, 20}));
    // The list starts exactly where the menu ends, without overlap.
    EXPECT_EQ(list->GetOuterRect().left, BtlThinkCommandMenu()->GetOuterRect().right);
    Press(DIK_ESCAPE);
    // se001 goes with an accepted choice, se002 with going back and se003 with a refusal.
    EXPECT_EQ(Sounds(), (Names{"se001", "se002"}));
    EXPECT_EQ(UI_GetFocusWindow(), BtlThinkCommandMenu());

    // Choosing the action hands it to the input control and closes the menus.
    Choose(901);
    Choose(10);
    EXPECT_EQ(Sounds(), (Names{"se001", "se001"}));
    // The choice of an action is not yet the action: the input control now waits for a target and
    // remembers the skill in the current record.
    EXPECT_EQ(input->inputState, INPUT_CHOOSE_TARGET);
    EXPECT_EQ(input->current->choosingParameter, BtlThinkGetSkill(10));
    EXPECT_EQ(BtlThinkCommandMenu(), nullptr);
    EXPECT_TRUE(BtlThinkCampWindows().empty());

    // End: the unit has acted and the reserved commands are committed.
    hero.flags &= ~0x100000u;
    // Opened anew, since choosing the action closed the menus; the entries are worked out again
    // from the unit's flags.
    ASSERT_EQ(BtlThinkOpenCommandMenu(1, 1, 0), 1);
    Choose(904);
    EXPECT_EQ(Sounds(), Names{"se001"});
    EXPECT_TRUE(BtlThinkFindUnit(1)->flags & UNITFLAG_ACTED);
    EXPECT_EQ(BtlThinkCommandMenu(), nullptr);
    EXPECT_NE(battle->GetControl()->GetKind(), CONTROLKIND_INPUT) << "committed";

    // Move starts the destination choice of the unit's record.
    input = new INPUTCONTROL(battle);
    ASSERT_TRUE(battle->SetControl(input, false));
    input->current = HeroRecord(1);
    // An acted unit is offered just the status and the end, so the move entry would be missing
    // without this.
    BtlThinkFindUnit(1)->flags &= ~UNITFLAG_ACTED;
    ASSERT_EQ(BtlThinkOpenCommandMenu(1, 1, 1), 1);
    Choose(900);
    EXPECT_EQ(input->inputState, INPUT_CHOOSE_DESTINATION);
    EXPECT_EQ(input->current->unitNumber, 1);

    // Cancel closes the menu with the back sound.
    ASSERT_EQ(BtlThinkOpenCommandMenu(1, 1, 1), 1);
    Sounds();
    Press(DIK_ESCAPE);
    EXPECT_EQ(Sounds(), Names{"se002"});
    EXPECT_EQ(BtlThinkCommandMenu(), nullptr);
}

TEST_F(BattleMenusTest, RetreatAsksAndEndsTheBattleOnYes) {
    InputBattle();
    // A unit that is down gets the retreat entry, which a healthy one does not.
    Hero(1).hp = 0;
    // No comes first because it leaves the battle as it was; yes ends it.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        ASSERT_EQ(BtlThinkOpenCommandMenu(1, 1, 1), 1);
        Sounds();
        Choose(906);
        UIWindow* question = UI_GetFocusWindow();
        ASSERT_NE(question, BtlThinkCommandMenu());
        EXPECT_EQ(Texts(question), (Names{Gbk("真的想从战场撤退吗？"), Gbk("是"), Gbk("否")}));
        // The answer rows carry 1 for yes and 0 for no, and the question above them is a row of
        // its own.
        Choose(yes ? 1 : 0);
        EXPECT_EQ(Sounds(), (Names{"se001", yes ? "se001" : "se002"}));
        // 2 in the control variable is what ends the battle, and the panel mode drops to 0 with
        // it. After a no both keep their values and the command menu is still there.
        EXPECT_EQ(ScriptMachine.GetVar(SCRIPT_VAR_BATTLE_CONTROL), yes ? 2 : 0);
        EXPECT_EQ(Battle_GetPanelMode(), yes ? 0 : 1);
        EXPECT_EQ(BtlThinkCommandMenu() != nullptr, !yes);
        BtlThinkCloseCampWindows();
    }
}

TEST_F(BattleMenusTest, ListRowsGreyByChargeReservedCostsMpAndSummons) {
    INPUTCONTROL* input = InputBattle();
    UnitInfo& hero = Hero(1);
    hero.gems[GEMGROUP_WEAPON].cast = 1;
    // The spell list is drawn from the socketed gems, so this gem with cast set to 1 is what puts
    // spell 400 into it.
    hero.gems[GEMGROUP_WEAPON].slots[0] = {3, GEMFORM_COUNTED}; // the fire spell's gem
    ASSERT_EQ(BtlThinkOpenCommandMenu(1, 1, 1), 1);
    UIWindow* menu = BtlThinkCommandMenu();
    ASSERT_EQ(BtlThinkFillCommandMenu(menu, 1, BTLENTRY_SPELL), 1);
    EXPECT_EQ(Rows(UI_GetFocusWindow()), Values{400});
    EXPECT_EQ(UI_GetFocusWindow()->GetItem(0)->Text, "   Fire                     AP:4  MP:5        ");

    // The unit's reserved actions (the attack, 4 AP each) count against its
    // charge of 10: one leaves enough for the spell's 4, two do not.
    const SkillData* attack = BtlThinkGetSkill(10);
    UNITACTIONCTRL first(battle, nullptr, 1, GRIDPOINT{0, 0, 0}),
        second(battle, nullptr, 1, GRIDPOINT{0, 0, 0});
    // The reserved cost is charged to a unit by this number.
    first.unitNumber = second.unitNumber = 1;
    first.action.actions.push_back(PLANNEDACTION{attack, {}, nullptr});
    second.action.actions.push_back(PLANNEDACTION{attack, {}, nullptr});
    const struct {
        const char* what;
        std::vector<UNITACTIONCTRL*> reserved;
        float mp;
        // The sum of the unit's reserved costs. With one attack 10 - 4 = 6 covers the spell's 4;
        // with two 10 - 8 = 2 does not. The last case has the whole charge but 4 MP for a spell
        // that costs 5.
        int32_t pending;
        Values rows;
    } cases[] = {
        {"one reserved action", {&first}, 20, 4, {400}},
        {"two reserved actions use up the charge", {&first, &second}, 20, 8, {-400}},
        {"short of MP", {}, 4, 0, {-400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BtlThinkFindUnit(1)->mp = c.mp;
        input->listed = c.reserved;
        // Works out the unit's pending cost from the list, so it has to run after the list changes
        // and before the menu is filled.
        BtlThinkRefreshReserved();
        EXPECT_EQ(BtlThinkFindUnit(1)->actionCost, c.pending);
        ASSERT_EQ(BtlThinkFillCommandMenu(menu, 1, BTLENTRY_SPELL), 1);
        EXPECT_EQ(Rows(UI_GetFocusWindow()), c.rows);
    }
    // The list holds plain pointers to controls on this test's stack, so it is emptied when they
    // are no longer wanted.
    input->listed.clear();
    const ActionSeam actions;
    input->current = HeroRecord(1);
    Sounds();
    Choose(400); // greyed
    EXPECT_EQ(Sounds(), Names{"se003"});
    EXPECT_EQ(input->inputState, INPUT_CHOOSE_UNIT) << "no target choice";

    // A summon is greyed while a summoned party record is present, or when
    // the reserved list begins with another unit's command.
    BtlThinkFindUnit(1)->mp = 20;
    ASSERT_EQ(BtlThinkFillCommandMenu(menu, 1, BTLENTRY_ACTION), 1);
    EXPECT_EQ(Rows(UI_GetFocusWindow()), (Values{10, 20}));
    // A party record under a key of the summoned range; the hero's own record does not count as
    // one.
    BtlThinkUnits[0x7007] = Fixture::UnitRecord(0x7007, 7, UNITFLAG_PARTY);
    ASSERT_EQ(BtlThinkFillCommandMenu(menu, 1, BTLENTRY_ACTION), 1);
    EXPECT_EQ(Rows(UI_GetFocusWindow()), (Values{10, -20}));
    // Removed first, so that the next greying can come from the reserved list alone.
    BtlThinkUnits.erase(0x7007);
    UNITACTIONCTRL other(battle, nullptr, 2, GRIDPOINT{0, 0, 0});
    input->listed = {&other};
    ASSERT_EQ(BtlThinkFillCommandMenu(menu, 1, BTLENTRY_ACTION), 1);
    EXPECT_EQ(Rows(UI_GetFocusWindow()), (Values{10, -20}));
    input->listed.clear();

    // Empty lists refuse with their notice.
    Sounds();
    EXPECT_EQ(BtlThinkFillCommandMenu(menu, 1, BTLENTRY_ITEM), 0);
    EXPECT_EQ(Sounds(), Names{"se003"});
    EXPECT_EQ(PopupText(), Gbk("未持有任何道具"));
    // Three pieces of item 600. The count shows in the row beside the AP cost.
    BtlThinkItems[600] = 3;
    ASSERT_EQ(BtlThinkFillCommandMenu(menu, 1, BTLENTRY_ITEM), 1);
    EXPECT_EQ(UI_GetFocusWindow()->GetItem(0)->Text, "   Potion                   3      AP:2  ");
    // The gem stays in its slot, but with cast at 0 it no longer gives a spell and the list is
    // empty.
    BtlThinkFindUnit(1)->gems[GEMGROUP_WEAPON].cast = 0;
    EXPECT_EQ(BtlThinkFillCommandMenu(menu, 1, BTLENTRY_SPELL), 0);
    EXPECT_EQ(PopupText(), Gbk("没有一个能用的咒法"));
}

TEST_F(BattleMenusTest, TheStatusWindowShowsTheUnitAndHidesABossEnemysNumbers) {
    UnitInfo& hero = Hero(1);
    hero.hp = 42;
    ASSERT_EQ(BtlThinkOpenStatusWindow(1), 1);
    UIWindow* status = BtlThinkStatusWindow();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(Texts(status), (Names{"Hero1", "HP  42 / 100", "MP  20 /  20", "AP   7 /   7"}));
    // Wide enough for the longest row beside the face. The height is 16 for each of the four rows.
    EXPECT_EQ(status->ListWidth(), 176);
    EXPECT_EQ(status->ListHeight(), 64);

    // Both flags are set: the numbers are hidden for an enemy that is a boss, while the name stays
    // readable.
    BtlThinkUnits[0x3003] = Fixture::UnitRecord(0x3003, 3, UNITFLAG_ENEMY | UNITFLAG_BOSS);
    ASSERT_EQ(BtlThinkOpenStatusWindow(0x3003), 1);
    EXPECT_EQ(Texts(BtlThinkStatusWindow()),
              (Names{"Hero3", "HP ??? / ???", "MP ??? / ???", "AP ??? / ???"}));
    // Unit 0 closes the window and opens no new one.
    BtlThinkOpenStatusWindow(0);
    EXPECT_EQ(BtlThinkStatusWindow(), nullptr);

    // Opening a command menu closes it; a menu keeps it from opening.
    BtlThinkOpenStatusWindow(1);
    BtlThinkOpenCommandMenu(1, 1, 1);
    EXPECT_EQ(BtlThinkStatusWindow(), nullptr);
    BtlThinkShowSelectedStatus(0, 0);
    EXPECT_EQ(BtlThinkStatusWindow(), nullptr);
}

TEST_F(BattleMenusTest, WindowMessagesAreAnsweredOnlyWhileACampMenuOwnsTheInput) {
    Hero(1);
    Hero(2);
    // The return value 1 passes the message on to the rest of the program, and 0 says that it was
    // used up here.
    EXPECT_EQ(BtlThinkOnMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0), 1) << "no menu: passed on";
    ASSERT_NE(BtlThinkOpenCampStatus(1), nullptr);
    ASSERT_TRUE(BtlThinkMenuOpen);

    // Other keys pass; PageDown and the wheel cycle the character.
    EXPECT_EQ(BtlThinkOnMessage(nullptr, WM_KEYDOWN, 'A', 0), 1);
    EXPECT_EQ(BtlThinkOnMessage(nullptr, WM_KEYDOWN, VK_NEXT, 0), 0);
    EXPECT_EQ(BtlThinkStatusCopy()->race, 2);
    // The wheel's movement is in the high word of the parameter, and 120 is one notch.
    EXPECT_EQ(BtlThinkOnMessage(nullptr, WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16, 0), 0);
    EXPECT_EQ(BtlThinkStatusCopy()->race, 1);

    // A click closes a pop-up first; then Esc closes the screen.
    BtlThinkShowPopup("notice");
    Sounds();
    // The pop-up takes the click, so the screen behind it stays open, as the status copy shows.
    // The next key then reaches the screen itself.
    EXPECT_EQ(BtlThinkOnMessage(nullptr, WM_LBUTTONDOWN, 0, 0), 0);
    EXPECT_EQ(BtlThinkPopupWindow(), nullptr);
    EXPECT_NE(BtlThinkStatusCopy(), nullptr);
    EXPECT_EQ(BtlThinkOnMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0), 0);
    EXPECT_EQ(Sounds(), (Names{"se002", "se002"}));
    EXPECT_EQ(BtlThinkStatusCopy(), nullptr);
    EXPECT_FALSE(BtlThinkMenuOpen);
    EXPECT_TRUE(BtlThinkCampWindows().empty());
}

} // namespace

namespace {

TEST_F(BattleMenusTest, TheInspectionWindowShowsTheRaceResistancesAndHidesABossEnemysNumbers) {
    UnitInfo& hero = Hero(1);
    hero.hp = 42;
    // A resistance is shown as the change in damage, with the sign turned round: -0.25 reads +25%,
    // 0.5 reads -50% and 1.0 reads -100%. Zero is a row of dashes. Above 1 the excess is absorbed,
    // so 1.5 reads 50% with the word for absorbing.
    const float rates[5] = {-0.25f, 0.0f, 0.5f, 1.5f, 1.0f};
    for (int k = 0; k < 5; ++k)
        hero.resist[k] = rates[k];
    ASSERT_EQ(BtlThinkShowRaceInfo(1), 1);
    UIWindow* window = BtlThinkMessageWindow();
    ASSERT_NE(window, nullptr);
    const Names texts = Texts(window);
    // At least ten rows are needed for the slice below; others may follow them and are not
    // compared.
    ASSERT_GE(texts.size(), 10u);
    EXPECT_EQ(Names(texts.begin(), texts.begin() + 10),
              (Names{"Hero1", "HP  42 / 100", "MP  20 /  20", "Lv       1", Gbk("行动力") + "      10",
                     Gbk("普通技") + "     +25%", Gbk("浮空技") + "     -----", Gbk("穿刺技") + "     -50%",
                     Gbk("叩击技") + "     50%" + Gbk("吸收"), Gbk("远程攻击") + "   -100%"}));
    // Rows 0 to 4 are the name, HP, MP, level and action points, so row 5 is the first resistance,
    // the one that adds damage, and row 8 the absorbed one. The colours are ARGB.
    EXPECT_EQ(window->GetItem(5)->Colour, 0xFF00FFFFu);
    EXPECT_EQ(window->GetItem(8)->Colour, 0xFF00FF00u);
    EXPECT_EQ(window->ListWidth(), 400);

    BtlThinkUnits[0x3003] = Fixture::UnitRecord(0x3003, 3, UNITFLAG_ENEMY | UNITFLAG_BOSS);
    ASSERT_EQ(BtlThinkShowRaceInfo(0x3003), 1);
    const Names boss = Texts(BtlThinkMessageWindow());
    // Starts after the name and ends with the first resistance, which is enough to see that the
    // resistances are hidden along with the numbers above them.
    EXPECT_EQ(Names(boss.begin() + 1, boss.begin() + 6),
              (Names{"HP  ??? / ???", "MP  ??? / ???", "Lv     ???", Gbk("行动力") + "     ???",
                     Gbk("普通技") + "          ???"}));
    BtlThinkResetTurnMessages();
}

} // namespace
