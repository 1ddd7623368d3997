// The adventure frame: while the game mode is 1 the frame tick calls
// Adventure_Update, which reads click, cancel, skip, wheel and backlog keys,
// switches skip and auto mode, runs the script machine until it yields, draws
// the scene and then the message window. Voices with their per-character
// switches and the notice window live here too.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"
#include "sprite/UIWindow.h"

void Adventure_Update(double dt);
// 0 when handled, 1 to pass on.
LRESULT Adventure_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void ToggleSkipMode();
void ToggleAutoMode();

// 0 when the file cannot be loaded, else 1 (also when nothing plays).
int PlayVoice(const char* name);
bool IsVoiceEnabled(const char* name);
void LoadVoiceSwitches();
void SetVoiceEnabled(int controlId, int value);
void ReleaseVoice();

struct VoiceRow {
    int controlId;
    int hiddenUntilHeard;
    int female;
    const char* prefix;
    const char* valueName;
    bool enabled;
    bool existed;
};
constexpr int VOICE_ROW_COUNT = 20;
VoiceRow* Adventure_VoiceTable();

int GetPadButton(int command);

UIWindow* OpenNoticeWindow(int32_t x, int32_t y, const char* text, int modal, UIWindowProc callback);

bool Message_OnLabel(const char* name, int32_t position);
// Tells the debug variable window, when open, to refresh its rows.
void DebugWindow_Refresh();
