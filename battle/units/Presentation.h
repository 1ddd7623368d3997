// Stand-in of the presentation services the menus share (pop-up window,
// menu-open flag, height read-out switch, reserved list, balloon); replaced
// by the presentation module when it lands.
#pragma once

#include "sprite/UIWindow.h"

extern UIWindowHandle BtlThinkPopup;
UIWindow* BtlThinkPopupWindow();
void BtlThinkClosePopup();
UIWindow* BtlThinkShowPopup(const char* text);
extern bool BtlThinkMenuOpen;
extern bool BtlThinkHeightWanted;
void BtlThinkRefreshReserved();
void BtlThinkCloseBalloon();
