#include "script/ScriptSeams.h"

ScriptSeamOverrides ScriptSeamTest{};

namespace {
void Note(const char* name) {
    if (ScriptSeamTest.resetCall) ScriptSeamTest.resetCall(name);
}
} // namespace

int Seam_Battle_SceneFrame(D3DTexture* target) {
    return ScriptSeamTest.battleSceneFrame ? ScriptSeamTest.battleSceneFrame(target) : 0;
}
void Seam_Battle_End(int) {
    Note("Battle_End");
}
void Seam_BtlThinkReset() {
    Note("BtlThinkReset");
}
void Seam_BtlThinkUpdateBalloon(double) {}
void Seam_BtlThinkTerminate(int) {
    Note("BtlThinkTerminate");
}
LRESULT Seam_BtlThinkOnMessage(HWND, UINT, WPARAM, LPARAM) {
    return 1;
}
void Seam_SP_ResetGameData(int) {
    Note("SP_ResetGameData");
}

TitleSeamOverrides TitleSeamTest{};

namespace {
void NoteTitle(const char* name, int argument) {
    if (TitleSeamTest.call) TitleSeamTest.call(name, argument);
}
} // namespace

int Seam_TitleData_ItemState(int entry) {
    return TitleSeamTest.itemState ? TitleSeamTest.itemState(entry) : 0;
}
int Seam_TitleData_GetFlag(int entry) {
    return TitleSeamTest.getFlag ? TitleSeamTest.getFlag(entry) : 0;
}
bool Seam_TitleData_SetState(int entry, int value) {
    return TitleSeamTest.setState ? TitleSeamTest.setState(entry, value) : false;
}
int Seam_TitleData_ItemCount() {
    return 0;
}
const char* Seam_TitleData_BalloonText(int entry) {
    return TitleSeamTest.balloonText ? TitleSeamTest.balloonText(entry) : "*";
}
bool Seam_TitleData_HasBalloons() {
    return TitleSeamTest.hasBalloons ? TitleSeamTest.hasBalloons() : false;
}
bool Seam_TitleData_ShowPicture(int entry) {
    NoteTitle("ShowPicture", entry);
    return false;
}
bool Seam_TitleData_ShowGallery(int entry) {
    NoteTitle("ShowGallery", entry);
    return false;
}
void Seam_TitleData_OpenAlternatives(int entry, const char* const[4]) {
    NoteTitle("OpenAlternatives", entry);
}
bool Seam_TitleData_PlayAlternative(int n, const char*) {
    NoteTitle("PlayAlternative", n);
    return false;
}
int Seam_TitleData_ExtraPackFlag() {
    return 0;
}
int Seam_TitleData_SecondFlag() {
    return 0;
}
