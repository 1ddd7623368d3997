// The toolkit's program-wide state, shared by the window, toolkit and balloon
// files (not for owners).
#pragma once

#include <cstdint>
#include <vector>

class BalloonHelp;
class D3DTexture;
class UIWindow;

struct UIToolkitState {
    std::vector<UIWindow*> Windows; // drawing and hit-test order
    UIWindow* Focus = nullptr;
    D3DTexture* DefaultFrames[5] = {};
    std::vector<BalloonHelp*> Balloons;
    BalloonHelp* ItemBalloon = nullptr; // the selected item's help
    bool ItemBalloonFailed = false;     // its picture was missing: not retried until the selection moves
    int32_t BalloonDelay = 0;           // ms
    double PulseTimer = 0.0;            // seconds since the selection last changed
    bool InputLatch = false;
    int RepeatKey = 0;
    double RepeatTimer = 0.0;
    int DragPart = 0; // 1 up arrow, 2 down arrow, 3 thumb
    int32_t GrabOffset = 0;
    uint32_t NextSerial = 1;
};

UIToolkitState& UI_State();

// Loads frame images 0 to 4 of a path ("frame.png": frame0.png ... frame4.png),
// each only when its file exists.
void UI_LoadFrameSet(const char* path, D3DTexture* (&images)[5]);
