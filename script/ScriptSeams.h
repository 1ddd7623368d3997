// Calls from the script machine into the adventure layer, which is not built
// yet. Until it is, the mode switches keep the game-mode stack here and the
// message and label hooks do nothing; the comment names what each will call.
#pragma once

#include <cstdint>

// EnterScriptMode: the current game mode is pushed and the mode becomes 1.
void Seam_EnterScriptMode(const char* path, const char* label);
// EndScript: pops the game mode; true only for an explicit end that leaves
// game mode 1.
bool Seam_EndScript(const char* path, bool explicitEnd);
// Message_Show: true.
bool Seam_Message_Show(const char* text);
// Message_OnLabel: whether the label exists.
bool Seam_Message_OnLabel(const char* name, int32_t position);
// The adventure layer's battle-drawing flag (set by SP_BtlDrawFlag).
void Seam_SetBattleDrawFlag(int value);

// The game-mode stack these seams keep (bottom first).
int Seam_ModeStackDepth();

// Tests watch or stand in for the adventure layer through these (null: the
// seam's own behaviour above).
struct ScriptSeamOverrides {
    void (*enterScriptMode)(const char* path, const char* label);
    bool (*endScript)(const char* path, bool explicitEnd);
    bool (*messageShow)(const char* text);
    bool (*messageOnLabel)(const char* name, int32_t position);
    void (*setBattleDrawFlag)(int value);
};
extern ScriptSeamOverrides ScriptSeamTest;

// Empties the mode stack (for a fresh machine).
void Seam_ResetModeStack();
