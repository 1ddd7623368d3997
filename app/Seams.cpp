#include "app/Seams.h"

#include "engine/app/App.h"
#include "engine/media/DSMovie.h"

SeamOverrides SeamTest{};

void Seam_Battle_Frame(double dt, int) {
    if (SeamTest.modeTick) SeamTest.modeTick(GAMEMODE_BATTLE, dt);
}
LRESULT Seam_Battle_OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SeamTest.modeMessage ? SeamTest.modeMessage(GAMEMODE_BATTLE, window, message, wParam, lParam) : 1;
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
