// Calls from the shell into the movie players, routed here so that shell
// tests can stand in for them. The shell calls the script and adventure
// layers, the title screen, the save slots and the battle directly.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/win32/menu.h"
#include "platform/win32/types.h"

// Movie players (built; routed here so shell tests can stand in for them).
bool Seam_DSMovie_IsPlaying();  // DSMovie_IsPlaying
bool Seam_DSMovie9_IsPlaying(); // DSMovie9_IsPlaying
void Seam_DSMovie_OnEvent();    // the DirectShow player's event handler
void Seam_DSMovie9_OnEvent();   // the texture player's event handler

// Tests stand in for the movie players through these (null: the hook's own
// behaviour above).
struct SeamOverrides {
    bool (*moviePlaying)();
};
extern SeamOverrides SeamTest;
