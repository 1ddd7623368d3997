// The adventure scene's drawing (background, capture plane, stand pictures,
// shake, curtains, the battle when a script shows it), the start and end of
// scripts inside the 800x600 frame with the game mode stack, and the reset of
// everything before a new or loaded game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"

class D3DTexture;

// The frame: 800x600 scaled by min(w / 800, h / 600) and centred.
void Adventure_ComputeFrame(int screenWidth, int screenHeight);

// Starts a script file (null: the running script's file) at a label.
bool StartScript(const char* file, const char* label);
void EnterScriptMode(const char* file, const char* label);
bool EndScript(const char* file, bool explicitEnd);
// Before a new or loaded game, everything of the running one goes and the
// system variables come back from the automatic slot; at shut-down that
// slot is not read (it has nothing to give a program that ends).
enum ResetPurpose { RESET_FOR_GAME = 0, RESET_FOR_SHUTDOWN = 1 };
void ResetGame(ResetPurpose purpose = RESET_FOR_GAME);
void FreeScene(bool withBackground);
// A script that jumped or called from `from` found a file that is no whole
// script: the player is told and the game goes back to the title (true),
// unless the script that failed is the one that leads there (false).
bool Adventure_SceneUnreadable(const char* from);

enum SceneDrawForm { SCENE_DRAW_FULL = 0, SCENE_DRAW_CAPTURE = 1 };
void Adventure_DrawScene(SceneDrawForm form, double dt);
HRESULT CaptureBackBuffer(D3DTexture* texture);
// The current offsets of a shake (y first, then x, as they are drawn).
void Scene_ShakeOffset(int* x, int* y);

// The mode stack inside the save data.
bool GetScriptData(std::vector<uint8_t>& out);
// Past the mode bytes, or null.
const uint8_t* SetScriptData(const uint8_t* data, size_t size);

// Stage 0 modulates texture and vertex colour, for colour and alpha.
void Scene_ModulateStage(IDirect3DDevice9* device);

// The battle's drawing flag (the script call list and SP_BtlDrawFlag).
void Adventure_SetBattleShown(int value);
