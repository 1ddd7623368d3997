// Calls from the shell into the battle, which is not built yet, and into the
// movie players. The battle's do nothing until it exists; the comment says
// what they will call. The shell calls the script and adventure layers, the
// title screen and the save slots directly.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/win32/menu.h"
#include "platform/win32/types.h"

// Mode ticks and mode handlers. The handlers return 0 when they took the
// message (the window procedure then returns 0).
void Seam_Battle_Frame(double dt, int flags); // Battle_Frame
LRESULT Seam_Battle_OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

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
};
extern SeamOverrides SeamTest;
