// The player's side of the sample battle, played frame by frame with the
// scripted keyboard: the rules layer's turn messages closed with Enter as
// they come, the command menu's rows chosen with the arrows and Enter.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "battle/core/Battle.h"
#include "battle/core/BattleSystem.h"
#include "battle/core/Controls.h"
#include "battle/core/InputControl.h"
#include "battle/units/BattleMenus.h"
#include "battle/units/Turn.h"
#include "sprite/UIWindow.h"
#include "tests/battle/core/PlayerKeys.h"

class SampleTurns {
  public:
    // `frame` plays one frame of the program (devices, windows, tick).
    explicit SampleTurns(std::function<void()> frame) : keys(frame), frame_(std::move(frame)) {}

    // The battle's input control while it waits for the player, else null.
    static INPUTCONTROL* Input() {
        BATTLESYSTEM* b = Battle_Get();
        CONTROLSYSTEM* control = b ? b->GetControl() : nullptr;
        return control && control->GetKind() == CONTROLKIND_INPUT ? static_cast<INPUTCONTROL*>(control)
                                                                  : nullptr;
    }
    // Whether the player chooses a unit: a party turn has begun.
    static bool PartyTurn() { return Input() && Input()->inputState == INPUT_CHOOSE_UNIT; }

    // One frame; a turn message of the rules layer's that waits for the
    // player is closed with Enter instead.
    void Step() {
        UIWindow* messages = BtlThinkMessageWindow();
        if (messages && UI_GetFocusWindow() == messages) {
            ++messagesClosed;
            keys.Tap(DIK_RETURN);
        } else {
            frame_();
        }
    }
    // Steps until the condition holds (at most `limit`); whether it held.
    template <class Condition> bool PlayUntil(Condition done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }

    // The down arrow until the focused menu's row holds the value, then Enter.
    bool Choose(int32_t value) const {
        for (int presses = 0; presses < 12; ++presses) {
            UIWindow* menu = UI_GetFocusWindow();
            if (!menu) return false;
            const UIWindowItem* row = menu->GetItem(menu->GetSelection());
            if (row && row->Value == value) {
                keys.Tap(DIK_RETURN);
                return true;
            }
            keys.Tap(DIK_DOWN);
        }
        return false;
    }

    // Enter on the unit whose turn it is opens its command menu, whose last
    // row ends the turn.
    bool EndTheTurn() const {
        keys.Tap(DIK_RETURN);
        return BtlThinkCommandMenu() && Choose(BTLENTRY_END);
    }

    PlayerKeys keys;
    int messagesClosed = 0;

  private:
    std::function<void()> frame_;
};
