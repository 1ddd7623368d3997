// The program's shut-down order. Each step undoes only what start-up made, so
// a copy that ends early touches nothing of the game a running copy plays.
#pragma once

// `gameStateMade`: start-up loaded the script machine and the game state.
void App_ShutDown(bool gameStateMade);
