// The keys a player presses in a battle played frame by frame through the
// scripted keyboard: a tap, and the cursor walked onto a cell.
#pragma once

#include <cstdlib>
#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "battle/core/Battle.h"
#include "battle/core/BattleSystem.h"
#include "engine/media/DIApplication.h"
#include "platform/dinput/script.h"
#include "platform/win32/input.h"

class PlayerKeys {
  public:
    // `frame` plays one frame of the program (devices, windows, tick).
    explicit PlayerKeys(std::function<void()> frame) : frame_(std::move(frame)) {}

    // The scripted keyboard and mouse as the program's devices, with the
    // key-repeat times of the settings and the pointer off the screen (it
    // points at no cell).
    static ::testing::AssertionResult OpenScriptedDevices() {
        Plat_DInputUseScripted();
        if (DI_Create(nullptr) != DI_OK) return ::testing::AssertionFailure() << "no input devices";
        const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x4321));
        if (DIApplication::SetKeyboardDevice(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND) != DI_OK ||
            DIApplication::SetMouseDevice(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND) != DI_OK)
            return ::testing::AssertionFailure() << "no scripted keyboard or mouse";
        DIApp->repeatDelay = 0.5;
        DIApp->repeatInterval = 0.1;
        SetCursorPos(-50, -50);
        return ::testing::AssertionSuccess();
    }
    static void CloseScriptedDevices() {
        DI_Destroy();
        Plat_DInputUseScripted();
    }

    // A key pressed for one frame and released in the next, after a frame
    // without it (the panel takes a press only after it saw the key up).
    void Tap(int dik) const {
        frame_();
        Plat_DInputScriptKey(dik, true);
        frame_();
        Plat_DInputScriptKey(dik, false);
        frame_();
    }

    // Walks the battle's cursor onto the cell with the arrow keys as a player
    // looking at the screen would: a key that took it further away is taken
    // back.
    bool ArrowsTo(const GRIDPOINT& cell) const {
        static constexpr int kKeys[4][2] = {
            {DIK_RIGHT, DIK_LEFT}, {DIK_LEFT, DIK_RIGHT}, {DIK_UP, DIK_DOWN}, {DIK_DOWN, DIK_UP}};
        for (int presses = 0; presses < 40 && FromCursor(cell) > 0; ++presses) {
            for (const auto& key : kKeys) {
                const int before = FromCursor(cell);
                Tap(key[0]);
                if (FromCursor(cell) < before) break;
                Tap(key[1]);
            }
        }
        return FromCursor(cell) == 0;
    }

  private:
    static int FromCursor(const GRIDPOINT& cell) {
        const GRIDPOINT at = Battle_Get()->cursor.GetCell();
        return std::abs(at.x - cell.x) + std::abs(at.z - cell.z);
    }

    std::function<void()> frame_;
};
