/*
 * Saves the global game mode on Enter and restores it only on an explicit Leave, without nesting.
 */
#include "script/ScopedGameMode.h"

#include "engine/app/App.h"

bool ScopedGameMode::Enter(int mode) {
    if (saved != GAMEMODE_NONE || mode == GAMEMODE_NONE) return false;
    saved = GameMode;
    GameMode = mode;
    return true;
}

void ScopedGameMode::Leave() {
    if (saved == GAMEMODE_NONE) return;
    GameMode = saved;
    saved = GAMEMODE_NONE;
}
