#include "app/Wiring.h"

#include "battle/core/Battle.h"
#include "script/AdventureFrame.h"
#include "script/ScriptSeams.h"
#include "sprite/UIWindow.h"

void App_WireLibraries() {
    // The 2D toolkit accepts and backs out with the buttons the player chose
    // for the adventure scenes.
    UI_PadButton = GetPadButton;
    // The script's battle command and the scenes that show the battle.
    ScriptBattle.Begin = Battle_Begin;
    ScriptBattle.SceneFrame = Battle_SceneFrame;
    ScriptBattle.End = Battle_End;
}
