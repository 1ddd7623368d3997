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
void Seam_Title_Close() {
    Note("Title_Close");
}
void Seam_SP_ResetGameData(int) {
    Note("SP_ResetGameData");
}

// ---- Built-in functions.
BuiltinSeamOverrides BuiltinSeamTest{};

bool Seam_PushGameData(const char* title, const char* label, int automatic) {
    return BuiltinSeamTest.pushGameData ? BuiltinSeamTest.pushGameData(title, label, automatic) : false;
}
void Seam_Title_MarkPictureSeen(const char* name) {
    if (BuiltinSeamTest.markPictureSeen) BuiltinSeamTest.markPictureSeen(name);
}
void Seam_DebugVariables_Refresh() {
    if (BuiltinSeamTest.debugRefresh) BuiltinSeamTest.debugRefresh();
}
