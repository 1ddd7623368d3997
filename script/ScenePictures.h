// The pictures of an adventure scene: the background "BASE" with its eased
// motion, the capture plane "FADE" with its crossfade, the face beside the
// message, the stand pictures that blink, and the mascot that sleeps during
// skip and auto mode.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

class SceneSprite;

struct StandPicture {
    SceneSprite* sprite = nullptr;
    int32_t slot = -1; // -1 left, -2 right, -3 centre, else the script's
    int32_t blinkTimer = 0;
    char name[16] = {};
};

// Render-target textures the scene draws into or copies the screen into.
constexpr D3DFORMAT SCENE_TEXTURE_FORMAT = D3DFMT_A8R8G8B8;

HRESULT LoadBackground(const char* file);
class D3DTexture;
D3DTexture* GetBackgroundTexture(bool makeBlank);
HRESULT MakeCapturePlane(D3DCOLOR color);
void StartCrossfade(int32_t milliseconds);
void ApplyBackgroundMotion();
// The motion's start values take its target values.
void Scene_SettleMotion();
// The motion's easing of r (1 at the start, 0 at the end).
double Scene_Ease(double r, int32_t mode);

void SetFace(const char* name);
int SetStandPicture(const char* name, int32_t slot);
void Scene_DeleteStandPictures();

void Mascot_Create();
void Mascot_Sleep();
void Mascot_Wake();
void Mascot_SetVisible(bool on);
void Mascot_Delete();
