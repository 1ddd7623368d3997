#include "engine/app/Seams.h"

#include "engine/app/App.h"
#include "engine/media/DSMovie.h"
#include "script/AdventureFrame.h"
#include "script/AdventureScene.h"
#include "script/AdventureState.h"
#include "script/MessageWindow.h"

SeamOverrides SeamTest{};


void Seam_Adventure_Update(double dt) {
    if (SeamTest.modeTick)
        SeamTest.modeTick(GAMEMODE_ADVENTURE, dt);
    else
        Adventure_Update(dt);
}
void Seam_Battle_Frame(double dt, int) {
    if (SeamTest.modeTick) SeamTest.modeTick(GAMEMODE_BATTLE, dt);
}
// Non-zero: the message goes on to the window's own second stage.
LRESULT Seam_Adventure_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SeamTest.modeMessage ? SeamTest.modeMessage(GAMEMODE_ADVENTURE, window, message, wParam, lParam)
                                : Adventure_WindowProc(window, message, wParam, lParam);
}
LRESULT Seam_Battle_OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SeamTest.modeMessage ? SeamTest.modeMessage(GAMEMODE_BATTLE, window, message, wParam, lParam) : 1;
}

void Seam_LoadVoiceSwitches() {
    LoadVoiceSwitches();
}
bool Seam_StartScript(const char* path, const char* label, int flags) {
    return SeamTest.startScript ? SeamTest.startScript(path, label, flags) : StartScript(path, label);
}
void Seam_ResetGame() {
    if (SeamTest.resetGame)
        SeamTest.resetGame();
    else
        ResetGame();
}
void Seam_CaptureBackBuffer() {
    if (SeamTest.captureBackBuffer)
        SeamTest.captureBackBuffer();
    else
        CaptureBackBuffer(nullptr);
}
bool Seam_SkipModeOn() {
    return SeamTest.modeOn ? SeamTest.modeOn(0) : Adv.skipMode;
}
bool Seam_AutoModeOn() {
    return SeamTest.modeOn ? SeamTest.modeOn(1) : Adv.autoMode;
}
int Seam_GetPadButton(int command) {
    return GetPadButton(command);
}
void Seam_ToggleSkipMode() {
    if (SeamTest.toggleSkipMode)
        SeamTest.toggleSkipMode();
    else
        ToggleSkipMode();
}
void Seam_ToggleAutoMode() {
    if (SeamTest.toggleAutoMode)
        SeamTest.toggleAutoMode();
    else
        ToggleAutoMode();
}
bool Seam_MenuLoadEnabled() {
    return SeamTest.menuEnabled ? SeamTest.menuEnabled(0) : Adv.menuLoadEnabled;
}
bool Seam_MenuSaveEnabled() {
    return SeamTest.menuEnabled ? SeamTest.menuEnabled(1) : Adv.menuSaveEnabled;
}
bool Seam_MenuTitleEnabled() {
    return SeamTest.menuEnabled ? SeamTest.menuEnabled(2) : Adv.menuTitleEnabled;
}
void Seam_MsgWnd_SetColor(DWORD argb) {
    // The band is rebuilt from the stored colour.
    if (SeamTest.msgWndSetColor)
        SeamTest.msgWndSetColor(argb);
    else
        UpdateMessagePlanes();
}
const VoiceTableRow* Seam_VoiceTable(int* count) {
    if (SeamTest.voiceTable) return SeamTest.voiceTable(count);
    static VoiceTableRow rows[VOICE_ROW_COUNT];
    const VoiceRow* table = Adventure_VoiceTable();
    for (int i = 0; i < VOICE_ROW_COUNT; ++i)
        rows[i] = VoiceTableRow{table[i].controlId, table[i].hiddenUntilHeard, table[i].female, table[i].prefix,
                                table[i].valueName};
    if (count) *count = VOICE_ROW_COUNT;
    return rows;
}
void Seam_SetVoiceEnabled(int controlId, int value) {
    if (SeamTest.setVoiceEnabled)
        SeamTest.setVoiceEnabled(controlId, value);
    else
        SetVoiceEnabled(controlId, value);
}

bool Seam_DSMovie_IsPlaying() {
    return SeamTest.moviePlaying ? SeamTest.moviePlaying() : DSMovie_IsPlaying() != 0;
}
bool Seam_DSMovie9_IsPlaying() {
    return SeamTest.moviePlaying ? false : DSMovie9_IsPlaying() != 0;
}
void Seam_DSMovie_OnEvent() {
    DSMovie_OnGraphNotify(MainWindow);
}
void Seam_DSMovie9_OnEvent() {
    DSMovie9_OnGraphNotify(MainWindow);
}
