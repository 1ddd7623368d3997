// The camp screens of the rules layer, opened by the script's system
// procedures outside battle and by the command menu's status entry in
// battle: the character status screen (status, equipment, gem growth and
// skill pages with the character's bust), equipment work, spell learning and
// item making. The outcome of the three services goes to script variable 9.
#pragma once

#include <cstdint>

#include "battle/units/UnitInfo.h"
#include "sprite/UIWindow.h"

// The status screen of a unit: its skill page (the last of its four
// windows), or null when "bttex07" or the unit cannot be loaded.
UIWindow* BtlThinkOpenCampStatus(int32_t unitNumber);
// Derives the unit into the status copy, loads its bust and refreshes the
// camp windows: 1, 0 for an unknown unit.
int BtlThinkShowBust(int32_t unitNumber);
// The character the status screen shows (null when it is closed).
const UnitInfo* BtlThinkStatusCopy();
// Forgets the status copy and releases the bust and the screen's texture.
void BtlThinkForgetCampStatus();
// Closes the status screen when it is open (in battle the panel returns to
// mode 1 and the input control is refreshed): true when it was open.
bool BtlThinkCloseCampStatus();
// Shows the previous (-1) or next (1) present player-controlled party
// character among race ids 1-21, wrapping.
void BtlThinkCycleCampStatus(int step);

// Equipment work (mode 0: opening slots only), spell learning, item making:
// the window, or null (variable 9 tells why).
UIWindow* BtlThinkOpenEquipWorkMenu(int mode);
UIWindow* BtlThinkOpenSpellLearnMenu();
UIWindow* BtlThinkOpenItemForgeMenu();

// Variable 9 of spell learning.
enum SPELLLEARN_RESULT : int32_t {
    SPELLLEARN_OPEN = 0,
    SPELLLEARN_LEARNED = 1,
    SPELLLEARN_NOTHING = 2,
    SPELLLEARN_NO_WINDOW = 3,
};
