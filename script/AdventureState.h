// The adventure layer's one state record, shared by the adventure frame, the
// message window, the backlog, the scene pictures and the scene drawing, and
// the scene objects they build and release together.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/win32/types.h"
#include "sprite/UIWindow.h"

class D3DPlane;
class D3DTexture;
class D3DFont;
class DSSound;
class SceneSprite;

// Background motion: values run from start to target while timeLeft falls.
struct BackgroundTween {
    float fromX = 0, fromY = 0, toX = 0, toY = 0;
    float fromScaleX = 1, fromScaleY = 1, toScaleX = 1, toScaleY = 1;
    float fromRotation = 0, toRotation = 0;
    int32_t fromAlpha = 255, toAlpha = 255;
    double timeLeft = 0, totalTime = 0;
    int32_t easing = 0;
    int32_t blendMode = 1;
    bool captureOnEnd = false;
};

struct ShakeState {
    int32_t amplitudeX = 0, amplitudeY = 0;
    double timeLeft = 0, totalTime = 0;
};

// Direction: non-zero closes the bars in, 0 opens them out.
struct CurtainState {
    double timeLeft = 0;
    int32_t direction = 0;
};

struct AdventureState {
    RECT frameRect{0, 0, 0, 0};
    double frameScale = 0;
    bool skipActive = false;
    bool skipMode = false;
    bool autoMode = false;
    bool skipForbidden = false;
    bool windowShown = false;
    float windowFade = 0;
    bool waitingClick = false;
    int32_t waitMs = 0;
    int32_t blockingCount = 0;
    int32_t lineCount = -1;
    int32_t autoWaitMs = 0;
    char speaker[64] = {};
    DSSound* voice = nullptr;
    bool keepBackground = true;
    bool menuLoadEnabled = true, menuSaveEnabled = true, menuTitleEnabled = true;
    UIWindowHandle choiceWindow;
    UIWindowHandle campWindow;
    bool battleShown = false;
    D3DTexture* savedScreen = nullptr;
    BackgroundTween background;
    ShakeState shake;
    CurtainState curtain;
    double repeatTimer = 0;
    bool firstPress = true;
    HWND debugWindow = nullptr;
};

extern AdventureState Adv;

// The scene's pictures and the message window's objects.
struct SceneObjects {
    D3DPlane* background = nullptr; // "BASE"
    D3DPlane* fade = nullptr;       // "FADE"
    int32_t crossfadeMs = 0;        // 0: no crossfade
    int32_t crossfadeTotalMs = 0;
    D3DPlane* face = nullptr;
    int32_t faceWidth = 0, faceHeight = 0;
    std::vector<struct StandPicture*> stands; // newest last
    SceneSprite* mascot = nullptr;
    bool mascotRememberedAuto = false;
    D3DTexture* msgTexture = nullptr; // "MSG"
    D3DPlane* msgShadow = nullptr;
    D3DPlane* msgMask = nullptr;
    D3DPlane* msgWord = nullptr;
    D3DPlane* msgBack = nullptr;
    D3DFont* msgFont = nullptr;
    D3DFont* rubyFont = nullptr;
    std::vector<DSSound*> loopingSounds; // PlaySound with the loop flag
};

extern SceneObjects Scene;

// The game mode stack, bottom first.
std::vector<int>& Adventure_ModeStack();
