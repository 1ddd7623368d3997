// The effect tests' set-up: the recording null device of an 800 x 600 back
// buffer, an empty effect manager, full-size textures, a seeded generator and
// a camera looking from (0, 0, -10) at the origin with a 90-degree field of
// view (one world unit at distance 1 is 300 pixels).
#pragma once

#include <string>
#include <vector>

#include "effect/framework/D3DXInfo.h"
#include "effect/framework/Effect.h"
#include "effect/framework/EffectServices.h"
#include "engine/app/App.h"
#include "engine/app/StartupDialog.h"
#include "engine/core/Random.h"
#include "tests/engine/D3DFixture.h"

class EffectFixture : public D3DFixture {
  protected:
    void SetUp() override {
        D3DFixture::SetUp();
        FieldReduce = CharReduce = 0;
        ScreenWidth = 800;
        ScreenHeight = 600;
        EffectServices_Reset();
        Effect_ClearAll();
        Rand_SeedFixed(5489);
        SetCamera(D3DXVECTOR3(0, 0, -10), D3DXVECTOR3(0, 0, 0));
        folders->ClearLog();
    }
    void TearDown() override {
        Effect_ClearAll();
        Effect_SetEnabled(true);
        EffectView().EndFrame();
        FieldReduce = CharReduce = 0;
        D3DFixture::TearDown();
    }

    static void SetCamera(const D3DXVECTOR3& eye, const D3DXVECTOR3& at) {
        const D3DXVECTOR3 up(0, 1, 0);
        D3D_SetCamera(&eye, &at, &up);
        D3D_SetProjection(D3DX_PI / 2, 800.0f / 600.0f, 1.0f, 100.0f);
    }

    // A 2 x 2 picture of one colour in the effect picture folder.
    void PutEffectPng(const std::string& name, D3DCOLOR color) const {
        const std::vector<std::uint8_t> png = WritePngSolid(2, 2, color);
        folders->Put("bmp/effect/" + name + ".png", png);
    }
};
