/*
 * Routes the shell's calls to the title, battle, save-slot and movie code through one set of
 * function pointers, SeamTest. A null pointer gives the default: ticks do nothing, save and load
 * return false, and the movie queries ask the real players.
 */
#include "engine/app/Seams.h"

#include "engine/app/App.h"
#include "engine/media/DSMovie.h"

SeamOverrides SeamTest{};

void Seam_Battle_Frame(double dt, int) {
    if (SeamTest.modeTick) SeamTest.modeTick(GAMEMODE_BATTLE, dt);
}
void Seam_Title_Update(double dt) {
    if (SeamTest.modeTick) SeamTest.modeTick(GAMEMODE_TITLE, dt);
}
LRESULT Seam_Battle_OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // 1 means the message was not taken, so the window procedure goes on with it.
    return SeamTest.modeMessage ? SeamTest.modeMessage(GAMEMODE_BATTLE, window, message, wParam, lParam) : 1;
}
LRESULT Seam_Title_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SeamTest.modeMessage ? SeamTest.modeMessage(GAMEMODE_TITLE, window, message, wParam, lParam) : 1;
}

void Seam_SystemVars_Load(int) {}
void Seam_BtlThinkClearParty() {}
void Seam_Title_LoadData() {}
bool Seam_SaveGameToSlot(UINT command) {
    return SeamTest.saveGameToSlot ? SeamTest.saveGameToSlot(command) : false;
}
bool Seam_LoadGameData(UINT command) {
    return SeamTest.loadGameData ? SeamTest.loadGameData(command) : false;
}
void Seam_SaveSlots_FillMenu(HMENU menu) {
    if (SeamTest.fillSaveMenu) SeamTest.fillSaveMenu(menu);
}

bool Seam_DSMovie_IsPlaying() {
    return SeamTest.moviePlaying ? SeamTest.moviePlaying() : DSMovie_IsPlaying() != 0;
}
bool Seam_DSMovie9_IsPlaying() {
    // An installed hook already answers for both players in Seam_DSMovie_IsPlaying, so this one
    // stays false.
    return SeamTest.moviePlaying ? false : DSMovie9_IsPlaying() != 0;
}
void Seam_DSMovie_OnEvent() {
    DSMovie_OnGraphNotify(MainWindow);
}
void Seam_DSMovie9_OnEvent() {
    DSMovie9_OnGraphNotify(MainWindow);
}
