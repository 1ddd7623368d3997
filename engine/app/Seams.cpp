#include "engine/app/Seams.h"

#include "engine/app/App.h"
#include "engine/media/DSMovie.h"

SeamOverrides SeamTest{};

void Seam_UI_LoadDefaultFrameImages(const char*) {}
void Seam_UI_SetDefaultFont(const LOGFONTA&) {}
void Seam_UI_Update(double) {}
void Seam_UI_DrawAll() {
    if (SeamTest.drawPass) SeamTest.drawPass();
}
LRESULT Seam_UI_OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SeamTest.uiMessage ? SeamTest.uiMessage(window, message, wParam, lParam) : 0;
}

void Seam_SpriteAnime_UpdateAll(int milliseconds) {
    if (SeamTest.spriteUpdate) SeamTest.spriteUpdate(milliseconds);
}
void Seam_SpriteAnime_DrawPending(int) {}
void Seam_BillboardCore_Update(double, int, int) {}
void Seam_BillboardCore_Clear() {}

void Seam_Adventure_Update(double dt) {
    if (SeamTest.modeTick) SeamTest.modeTick(GAMEMODE_ADVENTURE, dt);
}
void Seam_Battle_Frame(double dt, int) {
    if (SeamTest.modeTick) SeamTest.modeTick(GAMEMODE_BATTLE, dt);
}
void Seam_Title_Update(double dt) {
    if (SeamTest.modeTick) SeamTest.modeTick(GAMEMODE_TITLE, dt);
}
// Non-zero: the message goes on to the window's own second stage.
LRESULT Seam_Adventure_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SeamTest.modeMessage ? SeamTest.modeMessage(GAMEMODE_ADVENTURE, window, message, wParam, lParam)
                                : 1;
}
LRESULT Seam_Battle_OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SeamTest.modeMessage ? SeamTest.modeMessage(GAMEMODE_BATTLE, window, message, wParam, lParam) : 1;
}
LRESULT Seam_Title_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SeamTest.modeMessage ? SeamTest.modeMessage(GAMEMODE_TITLE, window, message, wParam, lParam) : 1;
}

void Seam_SystemVars_Load(int) {}
void Seam_BtlThinkClearParty() {}
void Seam_LoadVoiceSwitches() {}
void Seam_Title_LoadData() {}
bool Seam_StartScript(const char* path, const char* label, int flags) {
    return SeamTest.startScript ? SeamTest.startScript(path, label, flags) : false;
}
void Seam_ResetGame() {
    if (SeamTest.resetGame) SeamTest.resetGame();
}
void Seam_CaptureBackBuffer() {
    if (SeamTest.captureBackBuffer) SeamTest.captureBackBuffer();
}
bool Seam_SkipModeOn() {
    return SeamTest.modeOn ? SeamTest.modeOn(0) : false;
}
bool Seam_AutoModeOn() {
    return SeamTest.modeOn ? SeamTest.modeOn(1) : false;
}
void Seam_ToggleSkipMode() {
    if (SeamTest.toggleSkipMode) SeamTest.toggleSkipMode();
}
void Seam_ToggleAutoMode() {
    if (SeamTest.toggleAutoMode) SeamTest.toggleAutoMode();
}
bool Seam_MenuLoadEnabled() {
    return SeamTest.menuEnabled ? SeamTest.menuEnabled(0) : true;
}
bool Seam_MenuSaveEnabled() {
    return SeamTest.menuEnabled ? SeamTest.menuEnabled(1) : true;
}
bool Seam_MenuTitleEnabled() {
    return SeamTest.menuEnabled ? SeamTest.menuEnabled(2) : true;
}
bool Seam_SaveGameToSlot(UINT command) {
    return SeamTest.saveGameToSlot ? SeamTest.saveGameToSlot(command) : false;
}
bool Seam_LoadGameData(UINT command) {
    return SeamTest.loadGameData ? SeamTest.loadGameData(command) : false;
}
void Seam_SaveSlots_FillMenu(HMENU menu) {
    if (SeamTest.fillSaveMenu) SeamTest.fillSaveMenu(menu);
}
void Seam_MsgWnd_SetColor(DWORD argb) {
    if (SeamTest.msgWndSetColor) SeamTest.msgWndSetColor(argb);
}
const VoiceTableRow* Seam_VoiceTable(int* count) {
    if (SeamTest.voiceTable) return SeamTest.voiceTable(count);
    if (count) *count = 0;
    return nullptr;
}
void Seam_SetVoiceEnabled(int controlId, int value) {
    if (SeamTest.setVoiceEnabled) SeamTest.setVoiceEnabled(controlId, value);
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
