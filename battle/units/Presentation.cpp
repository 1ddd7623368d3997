#include "battle/units/Presentation.h"

#include <vector>

#include "battle/core/BattleInput.h"
#include "battle/units/Evaluate.h"
#include "battle/units/RulesData.h"
#include "script/AdventureFrame.h"

UIWindowHandle BtlThinkPopup;
bool BtlThinkMenuOpen = false;
bool BtlThinkHeightWanted = false;

UIWindow* BtlThinkPopupWindow() {
    return UI_FindWindow(BtlThinkPopup);
}

void BtlThinkClosePopup() {
    UIWindow* popup = BtlThinkPopupWindow();
    BtlThinkPopup = {};
    if (!popup) return;
    // The notice remembers the window that had the focus.
    const UIWindowHandle back{static_cast<uint32_t>(popup->GetUserValue())};
    delete popup;
    if (UIWindow* focus = UI_FindWindow(back)) UI_SetFocus(focus);
}

UIWindow* BtlThinkShowPopup(const char* text) {
    BtlThinkClosePopup();
    UIWindow* window = OpenNoticeWindow(UI_AUTO, UI_AUTO, text, 1, nullptr);
    BtlThinkPopup = window ? window->Handle() : UIWindowHandle{};
    return window;
}

void BtlThinkRefreshReserved() {
    for (auto& [number, unit] : BtlThinkUnits) {
        unit.actionCost = 0;
        unit.flags &= ~UNITFLAG_ACTED;
    }
    std::vector<RESERVEDCOMMAND> list;
    Battle_InputSetTarget(&list);
    for (const RESERVEDCOMMAND& command : list) {
        UnitInfo* unit = BtlThinkFindUnit(command.unitNumber);
        if (!unit) continue;
        unit->flags |= UNITFLAG_ACTED;
        for (const SkillData* skill : command.actions) {
            SkillData own;
            if (skill && BtlThinkGetUnitSkill(&own, command.unitNumber, skill->id))
                unit->actionCost += own.apCost;
        }
    }
}

void BtlThinkCloseBalloon() {
    UI_CloseBalloon();
}
