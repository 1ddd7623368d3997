// The battle's entry points: the script's battle command, the per-frame tick
// of game mode 3 and of a scene that shows the battle behind it, the window
// procedure's hook and the end of a battle. Exactly one battle exists at a
// time; every other part reaches it through Battle_Get.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

class BATTLESYSTEM;
class D3DTexture;

// Modes of Battle_Instance.
constexpr int BATTLE_INSTANCE_CREATE = 1; // the old battle goes, a new one is made
constexpr int BATTLE_INSTANCE_DELETE = 2;

// 1: a new battle (the old one deleted first); 2: deletes the battle and
// gives null; others: the current battle or null.
BATTLESYSTEM* Battle_Instance(int mode);
BATTLESYSTEM* Battle_Get();
// Variables 12 and 9 := 0, a new battle for the field; 1 when it loaded, else
// 0 with variable 9 = -1 (the battle is gone again).
int Battle_Begin(int field, int voiceA, int voiceB);
// Deletes the battle; variable 9 := result.
void Battle_End(int result);
// 1 when there is no battle, else the battle's answer (0 stops the message).
int Battle_OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The tick of game mode 3; 1 when a battle ran and goes on.
int Battle_Frame(double elapsed, D3DTexture* target);
// The tick of a scene drawn over the battle: logic stands still.
int Battle_SceneFrame(double elapsed, D3DTexture* target);

// Camera services of the battle's parts (nothing without a battle).
bool Battle_HoldCamera();
bool Battle_ReleaseCamera();
// A shake of the camera for `seconds` at `amplitude`.
bool Battle_ShakeCamera(double seconds, float amplitude);
// The amplitude of the last drawn frame's shake; 0 without a battle.
float Battle_GetCameraShake();

// Keys. KeyDown answers for either key of the Shift, Ctrl, Alt and Enter
// pairs; KeyPressed is true once per press (a key held at the first call
// counts only after it was seen up).
bool KeyDown(int code);
bool KeyPressed(int code);
