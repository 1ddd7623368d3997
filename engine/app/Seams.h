// Calls from the shell into the subsystems that are not built yet (sprites,
// 2D windows, scripts, adventure layer, title, battle) and into the movie
// players. Each does nothing until its subsystem exists; the comment says
// what it will call. Those of the adventure layer call it already and stay
// only as the taps through which the shell's tests stand in for it.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/win32/menu.h"
#include "platform/win32/types.h"

// Sprites.

// Mode ticks and mode handlers. The handlers return 0 when they took the
// message (the window procedure then returns 0).
void Seam_Adventure_Update(double dt);        // Adventure_Update
void Seam_Battle_Frame(double dt, int flags); // Battle_Frame
LRESULT Seam_Adventure_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT Seam_Battle_OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Scripts and game state.
void Seam_LoadVoiceSwitches();       // LoadVoiceSwitches
bool Seam_StartScript(const char* path, const char* label, int flags); // StartScript: whether it started
void Seam_ResetGame();                                                 // ResetGame
void Seam_CaptureBackBuffer();                                         // CaptureBackBuffer with no texture
bool Seam_SkipModeOn();                                                // the adventure layer's skip mode
bool Seam_AutoModeOn();                                                // the adventure layer's auto mode
int Seam_GetPadButton(int command); // GetPadButton: the pad button of a command (0 decide, 1 cancel)
void Seam_ToggleSkipMode();                                            // ToggleSkipMode
void Seam_ToggleAutoMode();                                            // ToggleAutoMode
// The adventure layer's menu switches menuLoadEnabled, menuSaveEnabled, menuTitleEnabled.
bool Seam_MenuLoadEnabled();
bool Seam_MenuSaveEnabled();
bool Seam_MenuTitleEnabled();
void Seam_MsgWnd_SetColor(DWORD argb);         // the message window takes a new colour

// A row of the adventure layer's voice table, as the voice page reads it.
struct VoiceTableRow {
    int controlId;
    int hiddenUntilHeard;
    int female;
    const char* prefix;
    const char* valueName; // under sub-key "voice"
};
// The table and its number of rows (none until the adventure layer exists).
const VoiceTableRow* Seam_VoiceTable(int* count);
void Seam_SetVoiceEnabled(int controlId, int value); // SetVoiceEnabled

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
    void (*captureBackBuffer)();
    void (*msgWndSetColor)(DWORD argb);
    const VoiceTableRow* (*voiceTable)(int* count);
    void (*setVoiceEnabled)(int controlId, int value);
    // Game state and the adventure layer's switches, for the menu commands.
    void (*resetGame)();
    bool (*startScript)(const char* path, const char* label, int flags);
    void (*toggleSkipMode)();
    void (*toggleAutoMode)();
    bool (*modeOn)(int which);      // 0 skip mode, 1 auto mode
    bool (*menuEnabled)(int which); // 0 load, 1 save, 2 return to title
};
extern SeamOverrides SeamTest;
