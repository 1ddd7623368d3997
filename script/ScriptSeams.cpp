#include "script/ScriptSeams.h"

#include "script/SaveSlots.h"
#include "script/TitleData.h"
#include "sprite/UIWindow.h"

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
    if (SystemProcedureSeamTest.markSceneSeen)
        SystemProcedureSeamTest.markSceneSeen(fileName);
    else
        Title_MarkSceneSeen(fileName);
}
bool Seam_Title_Command(ScriptArgList args) {
    return SystemProcedureSeamTest.titleCommand ? SystemProcedureSeamTest.titleCommand(args) : false;
}
bool Seam_SystemVars_Load() {
    return SystemProcedureSeamTest.systemVarsLoad ? SystemProcedureSeamTest.systemVarsLoad() : SystemVars_Load();
}

// Save slots and title data.

SaveSeamOverrides SaveSeamTest{};

int Seam_BtlThinkSaveParty(std::vector<uint8_t>& data) {
    if (SaveSeamTest.saveParty) return SaveSeamTest.saveParty(data);
    data.push_back(0); // units
    data.push_back(0); // inventory entries
    data.insert(data.end(), SAVE_PARTY_GEM_SIZE, 0);
    return 1;
}
int Seam_BtlThinkLoadParty(const uint8_t* block) {
    return SaveSeamTest.loadParty ? SaveSeamTest.loadParty(block) : 1;
}
void Seam_BtlThinkPartyCounts(int* units, int* entries) {
    *units = 0;
    *entries = 0;
    if (SaveSeamTest.partyCounts) SaveSeamTest.partyCounts(units, entries);
}
void Seam_Title_CloseBalloon() {
    if (SaveSeamTest.closeBalloon)
        SaveSeamTest.closeBalloon();
    else
        UI_CloseBalloon();
}
bool Seam_TitleChoiceMenu_Open(int count, const bool enabled[4], const char* const texts[4]) {
    return SaveSeamTest.openChoice ? SaveSeamTest.openChoice(count, enabled, texts) : false;
}
void Seam_TitleChoiceMenu_Choose(int index) {
    if (SaveSeamTest.choose) SaveSeamTest.choose(index);
}

// ---- Built-in functions.
BuiltinSeamOverrides BuiltinSeamTest{};

bool Seam_PushGameData(const char* title, const char* label, int automatic) {
    return BuiltinSeamTest.pushGameData ? BuiltinSeamTest.pushGameData(title, label, automatic)
                                        : PushGameData(title, label, automatic);
}
void Seam_Title_MarkPictureSeen(const char* name) {
    if (BuiltinSeamTest.markPictureSeen)
        BuiltinSeamTest.markPictureSeen(name);
    else
        Title_MarkPictureSeen(name);
}
void Seam_DebugVariables_Refresh() {
    if (BuiltinSeamTest.debugRefresh) BuiltinSeamTest.debugRefresh();
}
