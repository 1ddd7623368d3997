// The 2D windows drawn through the OpenGL device with the sample pack's
// frame pictures: a fixture that installs the pack and the default frames
// and font, and one drawing of every window read back from the back buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/app/App.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/FontRecords.h"
#include "sprite/BillboardTexture.h"
#include "sprite/UIWindow.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/sample/SamplePack.h"
#include "tests/sprite/WindowsGl.h"

// A window of the given size with the OpenGL device on it, and the windows'
// frames and font as the program sets them at start-up (the sample pack
// installed first).
inline HWND WindowsGl_Open(const char* name, UINT width, UINT height, LONG fontHeight) {
    HWND window = GlDevice_Window(name, width, height);
    if (!window) return nullptr;
    if (!GlDevice_Create(window, width, height)) {
        DestroyWindow(window);
        return nullptr;
    }
    ScreenWidth = static_cast<int>(width);
    ScreenHeight = static_cast<int>(height);
    UI_LoadDefaultFrameImages(File_MakePath(PATH_BMP, "frame.png"));
    LOGFONTA font = MenuFont;
    font.lfHeight = fontHeight;
    UI_SetDefaultFont(font);
    return window;
}

// Everything WindowsGl_Open made, and the pack's rules tables, gone.
inline void WindowsGl_Close(HWND window) {
    UI_DestroyAllWindows();
    UI_LoadDefaultFrameImages(nullptr);
    BillboardTextureManager::Instance().Clear();
    D3D_DestroyAll();
    DestroyWindow(window);
    Plat_UseTestWindowBackend();
    // The pack's rules tables were loaded with it.
    Fixture::ForgetRulesTables();
    File_ReleasePacks();
}

class SampleWindowsGl : public ::testing::Test {
  public:
    static constexpr UINT kWidth = 480;
    static constexpr UINT kHeight = 360;

  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
        folders = std::make_unique<ArchiveFolders>("samplewindows_gl");
        ASSERT_TRUE(SamplePack_Install(*folders));
        window = WindowsGl_Open("samplewindows", kWidth, kHeight, 16);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        if (!window) return;
        WindowsGl_Close(window);
        folders.reset();
    }

    std::vector<D3DCOLOR> Draw() const { return WindowsGl_Draw(kWidth, kHeight); }
    static D3DCOLOR At(const std::vector<D3DCOLOR>& pixels, LONG x, LONG y) {
        return pixels[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] & 0xFFFFFF;
    }

    std::unique_ptr<ArchiveFolders> folders;
    HWND window = nullptr;
};
