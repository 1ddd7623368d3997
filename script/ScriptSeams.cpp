#include "script/ScriptSeams.h"

#include <vector>

#include "engine/app/App.h"

ScriptSeamOverrides ScriptSeamTest{};

namespace {
std::vector<int> ModeStack;
}

void Seam_EnterScriptMode(const char* path, const char* label) {
    if (ScriptSeamTest.enterScriptMode) {
        ScriptSeamTest.enterScriptMode(path, label);
        return;
    }
    ModeStack.push_back(GameMode);
    GameMode = GAMEMODE_ADVENTURE;
}

bool Seam_EndScript(const char* path, bool explicitEnd) {
    if (ScriptSeamTest.endScript) return ScriptSeamTest.endScript(path, explicitEnd);
    if (!ModeStack.empty()) {
        GameMode = ModeStack.back();
        ModeStack.pop_back();
    }
    return explicitEnd && GameMode == GAMEMODE_ADVENTURE;
}

bool Seam_Message_Show(const char* text) {
    return ScriptSeamTest.messageShow ? ScriptSeamTest.messageShow(text) : true;
}

bool Seam_Message_OnLabel(const char* name, int32_t position) {
    if (ScriptSeamTest.messageOnLabel) return ScriptSeamTest.messageOnLabel(name, position);
    return position != -1;
}

void Seam_SetBattleDrawFlag(int value) {
    if (ScriptSeamTest.setBattleDrawFlag) ScriptSeamTest.setBattleDrawFlag(value);
}

int Seam_ModeStackDepth() {
    return static_cast<int>(ModeStack.size());
}

void Seam_ResetModeStack() {
    ModeStack.clear();
}
