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

SystemProcedureSeamOverrides SystemProcedureSeamTest{};

void Seam_Title_MarkSceneSeen(const char* fileName) {
    if (SystemProcedureSeamTest.markSceneSeen) SystemProcedureSeamTest.markSceneSeen(fileName);
}
bool Seam_Title_Command(ScriptArgList args) {
    return SystemProcedureSeamTest.titleCommand ? SystemProcedureSeamTest.titleCommand(args) : false;
}
bool Seam_SystemVars_Load() {
    return SystemProcedureSeamTest.systemVarsLoad ? SystemProcedureSeamTest.systemVarsLoad() : false;
}
