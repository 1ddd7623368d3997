// Calls from the shell into the subsystems that are not built yet (title,
// save slots, battle) and into the movie players. Each does nothing until its
// subsystem exists; the comment says what it will call. The shell calls the
// adventure layer directly.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/win32/menu.h"
#include "platform/win32/types.h"

// Sprites.

// Mode ticks and mode handlers. The handlers return 0 when they took the
// message (the window procedure then returns 0).
void Seam_Battle_Frame(double dt, int flags); // Battle_Frame
void Seam_Title_Update(double dt);            // Title_Update
LRESULT Seam_Battle_OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT Seam_Title_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Scripts and game state.
void Seam_SystemVars_Load(int slot); // SystemVars_Load
void Seam_BtlThinkClearParty();      // BtlThinkClearParty
void Seam_Title_LoadData();          // Title_LoadData
bool Seam_SaveGameToSlot(UINT command);        // SaveGameToSlot: acts only on 40250-40270
bool Seam_LoadGameData(UINT command);          // LoadGameData: acts only on 40200-40220
void Seam_SaveSlots_FillMenu(HMENU menu);      // SaveSlots_FillMenu

// Movie players (built; routed here so shell tests can stand in for them).
bool Seam_DSMovie_IsPlaying();  // DSMovie_IsPlaying
bool Seam_DSMovie9_IsPlaying(); // DSMovie9_IsPlaying
void Seam_DSMovie_OnEvent();    // the DirectShow player's event handler
void Seam_DSMovie9_OnEvent();   // the texture player's event handler

// Tests stand in for the missing subsystems through these (null: the hook's
// own behaviour above).
struct SeamOverrides {
    LRESULT (*modeMessage)(int mode, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void (*modeTick)(int mode, double dt);
    bool (*moviePlaying)();
    // The save slots, for the menu commands.
    bool (*saveGameToSlot)(UINT command);
    bool (*loadGameData)(UINT command);
    void (*fillSaveMenu)(HMENU menu);
};
extern SeamOverrides SeamTest;
