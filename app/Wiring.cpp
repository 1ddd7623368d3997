#include "app/Wiring.h"

#include "script/AdventureFrame.h"
#include "sprite/UIWindow.h"

void App_WireLibraries() {
    // The 2D toolkit accepts and backs out with the buttons the player chose
    // for the adventure scenes.
    UI_PadButton = GetPadButton;
}
