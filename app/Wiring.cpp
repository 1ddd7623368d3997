#include "app/Wiring.h"

#include "battle/core/BattleSeams.h"
#include "effect/framework/Effect.h"
#include "script/AdventureFrame.h"
#include "sprite/UIWindow.h"

namespace {

// ---- The effect framework in the battle core's seam -------------------------

void WireEffectFramework() {
    BattleSeam.Effect_ResetForBattle = Effect_ResetForBattle;
    BattleSeam.Effect_LoadBattleTextures = Effect_LoadBattleTextures;
    BattleSeam.Effect_ClearAll = Effect_ClearAll;
    BattleSeam.Effect_BeginFrame = Effect_BeginFrame;
    BattleSeam.Effect_UpdateAll = [](float seconds) { Effect_UpdateAll(seconds); };
    BattleSeam.Effect_DrawLayer = [](int layer) { return Effect_DrawLayer(layer); };
    BattleSeam.Effect_EndFrame = [] { Effect_EndFrame(); };
}

} // namespace

void App_WireLibraries() {
    // The 2D toolkit accepts and backs out with the buttons the player chose
    // for the adventure scenes.
    UI_PadButton = GetPadButton;
    WireEffectFramework();
}
