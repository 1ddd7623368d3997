// Calls from the adventure layer into the battle, its camp menus and the
// title screen, which are not built yet. Each does nothing until its part
// exists; the comment names what it will call.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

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
void Seam_SP_ResetGameData(int clearParty); // SP_ResetGameData

// Tests watch these through the overrides (null: the seam's own behaviour).
struct ScriptSeamOverrides {
    int (*battleSceneFrame)(D3DTexture* target);
    void (*resetCall)(const char* name); // every reset-time call, by its name
};
extern ScriptSeamOverrides ScriptSeamTest;

// ---- Built-in functions: the save layer, the title data and the debug
// variable window, which are built apart.
// PushGameData: stores the save data (automatic: slot 20 at once); false
// until the save layer is there.
bool Seam_PushGameData(const char* title, const char* label, int automatic);
void Seam_Title_MarkPictureSeen(const char* name); // Title_MarkPictureSeen
void Seam_DebugVariables_Refresh();                // the debug variable window's refresh

// Tests watch the built-ins' seams through these (null: the seam's own behaviour).
struct BuiltinSeamOverrides {
    bool (*pushGameData)(const char* title, const char* label, int automatic);
    void (*markPictureSeen)(const char* name);
    void (*debugRefresh)();
};
extern BuiltinSeamOverrides BuiltinSeamTest;
