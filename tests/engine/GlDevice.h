// A visible SDL window with the game's Direct3D application on the real
// OpenGL device, for tests that read back what was drawn.
#pragma once

#include <gtest/gtest.h>

#include "engine/D3DApplication.h"
#include "platform/win32/backend.h"
#include "platform/win32/window.h"

// Null when the window cannot be made.
inline HWND GlDevice_Window(const char* className, UINT width, UINT height) {
    Plat_UseNullDevice(false);
    Plat_UseSdlWindowBackend();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = className;
    RegisterClassExA(&wc);
    return CreateWindowExA(0, className, className, WS_VISIBLE, 0, 0, static_cast<int>(width),
                           static_cast<int>(height), nullptr, nullptr, nullptr, nullptr);
}

// The application and its device drawing into the window, back buffer the
// window's size.
inline ::testing::AssertionResult GlDevice_Create(HWND window, UINT width, UINT height) {
    if (!D3D_CreateApplication()) return ::testing::AssertionFailure() << "no Direct3D application";
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    const HRESULT hr = D3DApp->SetDevice(window, &pp, 0, D3DDEVTYPE_HAL, 0x44);
    if (hr != D3D_OK) return ::testing::AssertionFailure() << "SetDevice: " << std::hex << hr;
    return ::testing::AssertionSuccess();
}
