// Calls from the adventure layer into the battle, its camp menus and the
// title screen, which are not built yet. Each does nothing until its part
// exists; the comment names what it will call.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"
#include "script/CScript.h"

class D3DTexture;

// Battle_SceneFrame: draws the battle into the target (null: the back
// buffer); 0 when no battle was drawn.
int Seam_Battle_SceneFrame(D3DTexture* target);
void Seam_Battle_End(int result);           // Battle_End
void Seam_BtlThinkReset();                  // BtlThinkReset
void Seam_BtlThinkUpdateBalloon(double dt); // BtlThinkUpdateBalloon
void Seam_BtlThinkTerminate(int flag);      // BtlThinkTerminate
// BtlThinkOnMessage: the camp menu's handling of a window message.
LRESULT Seam_BtlThinkOnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void Seam_Title_Close();                    // Title_Close

// Tests watch these through the overrides (null: the seam's own behaviour).
struct ScriptSeamOverrides {
    int (*battleSceneFrame)(D3DTexture* target);
    void (*resetCall)(const char* name); // every reset-time call, by its name
};
extern ScriptSeamOverrides ScriptSeamTest;

// System procedures: the title data and title screen, and the system
// variables of the save slots.
void Seam_Title_MarkSceneSeen(const char* fileName); // Title_MarkSceneSeen
bool Seam_Title_Command(ScriptArgList args);         // Title_Command: the continue flag
bool Seam_SystemVars_Load();                         // SystemVars_Load

// Tests watch these through the overrides (null: the seam's own behaviour).
struct SystemProcedureSeamOverrides {
    void (*markSceneSeen)(const char* fileName);
    bool (*titleCommand)(ScriptArgList args);
    bool (*systemVarsLoad)();
};
extern SystemProcedureSeamOverrides SystemProcedureSeamTest;
