// The 2D toolkit on the recording null device, with scripted input, a text
// measurer of fixed advances and frame pictures of known sizes in a
// throw-away program folder. Time passes only through the steps the tests give.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/App.h"
#include "engine/app/Cursor.h"
#include "engine/core/Options.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DFont.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/graphics/FontRecords.h"
#include "engine/media/DIApplication.h"
#include "platform/d3d9/null_device.h"
#include "platform/dinput/script.h"
#include "platform/win32/backend.h"
#include "platform/win32/input.h"
#include "sprite/BalloonHelp.h"
#include "sprite/TextMeasure.h"
#include "sprite/UIWindow.h"
#include "tests/engine/D3DFixture.h"

// Every byte is 10 pixels wide, "W" 30; the height is the font's.
inline bool FakeMeasure(D3DFont& font, const char* text, int count, SIZE* size) {
    LONG width = 0;
    for (int i = 0; i < count; ++i)
        width += text[i] == 'W' ? 30 : 10;
    const LONG height = font.Font.lfHeight < 0 ? -font.Font.lfHeight : font.Font.lfHeight;
    *size = SIZE{width, height ? height : 16};
    return true;
}

class UIFixture : public D3DFixture {
  protected:
    void SetUp() override {
        D3DFixture::SetUp();
        Plat_UseTestWindowBackend();
        ScreenWidth = 800;
        ScreenHeight = 600;
        PresentParameters = Params();

        Plat_DInputUseScripted();
        ASSERT_EQ(DI_Create(nullptr), DI_OK);
        ASSERT_EQ(DIApplication::SetMouseDevice(InputWindow(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        ASSERT_EQ(DIApplication::SetKeyboardDevice(InputWindow(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
                  DI_OK);
        DIApp->repeatDelay = 0.5;
        DIApp->repeatInterval = 0.2;
        DIApp->wheelGranularity = 120;

        UI_SetTextMeasurer(FakeMeasure);
        LOGFONTA font = WindowFont;
        font.lfHeight = 20;
        UI_SetDefaultFont(font);
        savedBaloonEnable = BaloonEnable;
        savedBaloonTime = BaloonTime;
        BaloonEnable = 1;
        BaloonTime = 1000;
        SetCursorPos(0, 0);
        Cursor_MoveTo(-1, -1);
        UI_CloseBalloon();
        Poll();
        folders->ClearLog();
    }
    void TearDown() override {
        // The owners' records lived in the test body.
        for (UIWindow* window : UI_WindowList())
            window->Callback = nullptr;
        UI_DestroyAllWindows();
        UI_LoadDefaultFrameImages(nullptr);
        while (!UI_BalloonList().empty())
            delete UI_BalloonList().back();
        // Let the toolkit's latch and repeat state settle for the next test.
        Poll();
        UI_Update(0.0);
        UI_SetTextMeasurer(nullptr);
        BaloonEnable = savedBaloonEnable;
        BaloonTime = savedBaloonTime;
        DI_Destroy();
        Plat_DInputUseScripted();
        D3DFixture::TearDown();
    }

    // The scripted devices want a window handle, which they do not use.
    static HWND InputWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x4321)); }
    static void Poll() { DIApplication::Poll(DI_ALL); }
    // One frame of input: poll, then the toolkit's update with the step.
    static void Frame(double dt = 0.1) {
        Poll();
        UI_Update(dt);
    }
    static void Key(int dik, bool down) { Plat_DInputScriptKey(dik, down); }
    // A key pressed for one frame and released in the next.
    static void Tap(int dik) {
        Key(dik, true);
        Frame();
        Key(dik, false);
        Frame();
    }

    // Frame pictures: 16 x 16 background, edges and corners (edges 8 wide),
    // a 16 x 32 scroll-bar sheet (parts 8 wide, 16 high).
    void PutFramePictures() const {
        PutPng("bmp/frame0.png", 16, 16, 0xFF202020);
        PutPng("bmp/frame1.png", 16, 16, 0xFF404040);
        PutPng("bmp/frame2.png", 16, 16, 0xFF606060);
        PutPng("bmp/frame3.png", 16, 16, 0xFF808080);
        PutPng("bmp/frame4.png", 16, 32, 0xFFA0A0A0);
    }
    std::string FramePath() const { return folders->Prog() + "bmp\\frame.png"; }
    // The balloon frame, 64 x 64: tiles of 16 x 16.
    void PutBalloonPicture() const { PutPng("bmp/baloon.png", 64, 64, 0xFFFFFFFF); }

    int savedBaloonEnable = 1;
    int savedBaloonTime = 1000;
};

// A callback that records every message and its argument, answering from a table.
struct MessageLog {
    struct Entry {
        UIWindowHandle window;
        int message;
        intptr_t argument;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries;
    int32_t answers[14] = {};

    static int32_t Proc(UIWindow* window, int message, intptr_t argument, uintptr_t user) {
        auto* log = reinterpret_cast<MessageLog*>(user);
        log->entries.push_back({window->Handle(), message, argument});
        return message >= 0 && message < 14 ? log->answers[message] : 0;
    }
    uintptr_t User() { return reinterpret_cast<uintptr_t>(this); }
    // The messages of one kind with their arguments.
    std::vector<intptr_t> Of(int message) const {
        std::vector<intptr_t> out;
        for (const Entry& e : entries)
            if (e.message == message) out.push_back(e.argument);
        return out;
    }
    std::vector<int> Messages() const {
        std::vector<int> out;
        for (const Entry& e : entries)
            out.push_back(e.message);
        return out;
    }
    void Clear() { entries.clear(); }
};
