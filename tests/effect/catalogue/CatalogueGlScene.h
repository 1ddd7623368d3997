// A lit grey field on the OpenGL device for the catalogue's pixel tests,
// seen straight from above (pixel (125 + 5x, 100 - 5z)) or from the side
// (pixel (125 + 5x, 100 - 5(y - 2))), with the catalogue registered. Each
// frame steps the effects, draws the field and the drawn layers under the
// battle's pass states, and reads the pixels back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "effect/catalogue/Catalogue.h"
#include "effect/framework/Effect.h"
#include "effect/framework/EffectCamera.h"
#include "effect/framework/EffectDispatch.h"
#include "effect/framework/EffectServices.h"
#include "engine/app/App.h"
#include "engine/core/Random.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/RenderStateGuards.h"
#include "field/FieldEnv.h"
#include "field/XModel.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/FieldModelScene.h"

struct GlRgb {
    int r, g, b;
};

class CatalogueGlScene {
  public:
    static constexpr UINT Width = 250, Height = 200;

    explicit CatalogueGlScene(const char* name) : folders(std::make_unique<ArchiveFolders>(name)) {
        folders->Put("mesh/map/white.png", WritePngSolid(8, 8, 0xFFFFFFFF));
        SceneQuad ground = FlatQuad(-25, -20, 25, 20, 0, "white.png");
        ground.steps = 20;
        folders->Put("mesh/map/field.x", SceneXText({ground}));
        folders->Put("mesh/map/field.txt", "");
    }
    ~CatalogueGlScene() {
        Effect_ClearAll();
        Effect_ClearLaunchers();
        if (model) model->Release();
        if (window) {
            D3D_DestroyAll();
            DestroyWindow(window);
            Plat_UseTestWindowBackend();
        }
    }

    // White pictures of the effect folder.
    void PutPictures(const std::vector<std::string>& names) const {
        for (const std::string& name : names)
            folders->Put("bmp/effect/" + name + ".png", WritePngSolid(4, 4, 0xFFFFFFFF));
    }

    ::testing::AssertionResult Open(bool fromSide, bool withField = true) {
        window = GlDevice_Window("cataloguegl", Width, Height);
        if (!window) return ::testing::AssertionFailure() << "no window";
        ::testing::AssertionResult made = GlDevice_Create(window, Width, Height);
        if (!made) return made;
        ScreenWidth = Width;
        ScreenHeight = Height;
        Effect_ClearAll();
        if (withField) {
            model = new CXModel();
            if (!model->Load((folders->Prog() + "mesh/map/field.x").c_str(), nullptr, nullptr))
                return ::testing::AssertionFailure() << "no field";
        }
        const D3DXVECTOR3 eye = fromSide ? D3DXVECTOR3(0, 2, -100) : D3DXVECTOR3(0, 100, 0);
        const D3DXVECTOR3 at = fromSide ? D3DXVECTOR3(0, 2, 0) : D3DXVECTOR3(0, 0, 0);
        const D3DXVECTOR3 up = fromSide ? D3DXVECTOR3(0, 1, 0) : D3DXVECTOR3(0, 0, 1);
        D3D_SetCamera(&eye, &at, &up);
        D3DXMATRIX ortho, identity;
        D3DXMatrixOrthoLH(&ortho, 50, 40, 1, 200);
        D3DApp->SetTransform(D3DTS_PROJECTION, &ortho);
        D3DXMatrixIdentity(&identity);
        D3DApp->SetTransform(D3DTS_WORLD, &identity);
        GlDevice_LightFromAbove(0, 0.3f);
        Effect_RegisterCatalogue();
        Rand_SeedFixed(5489);
        return ::testing::AssertionSuccess();
    }

    // One effect frame of dt (0 for the first); the pixels after it.
    const std::vector<D3DCOLOR>& Frame(float dt) {
        static const RenderStateValue LayerTwo[] = {{D3DRS_ALPHABLENDENABLE, TRUE},
                                                    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                                                    {D3DRS_DESTBLEND, D3DBLEND_ONE}};
        IDirect3DDevice9* device = D3DApp->Device;
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        Effect_BeginFrame();
        Effect_UpdateAll(dt);
        if (model) model->Draw(nullptr, &env, nullptr);
        Effect_DrawLayer(0);
        {
            const RenderStateSetter pass(LayerTwo, 3);
            Effect_DrawLayer(2);
        }
        Effect_DrawLayer(5);
        EXPECT_EQ(device->EndScene(), D3D_OK);
        Effect_EndFrame();
        pixels = GlDevice_BackBufferPixels(Width, Height);
        return pixels;
    }

    // The mean colour of the square of pixels around a pixel.
    GlRgb Mean(int cx, int cy, int half) const {
        GlRgb sum{0, 0, 0};
        int n = 0;
        for (int y = cy - half; y <= cy + half; ++y)
            for (int x = cx - half; x <= cx + half; ++x, ++n) {
                const D3DCOLOR c = pixels[static_cast<size_t>(y) * Width + static_cast<size_t>(x)];
                sum.r += c >> 16 & 0xFF;
                sum.g += c >> 8 & 0xFF;
                sum.b += c & 0xFF;
            }
        return n ? GlRgb{sum.r / n, sum.g / n, sum.b / n} : sum;
    }
    // From above: around the ground point (x, z).
    GlRgb MeanAbove(float x, float z, int half) const {
        return Mean(static_cast<int>(125 + x * 5), static_cast<int>(100 - z * 5), half);
    }
    // From the side: around the point (x, y).
    GlRgb MeanSide(float x, float y, int half) const {
        return Mean(static_cast<int>(125 + x * 5), static_cast<int>(100 - (y - 2) * 5), half);
    }

    // The field as a battle lights it (a white light from above over a grey
    // ambient), and the battle's side of the effect services: the field
    // light is this scene's environment; sounds, music, the battle camera
    // and its shake do nothing. Until EffectServices_Reset.
    void LightLikeABattle() {
        Lit = &env;
        env.Lighting = 1;
        env.Light = D3DLIGHT9{};
        env.Light.Type = D3DLIGHT_DIRECTIONAL;
        env.Light.Diffuse = {0.6f, 0.6f, 0.6f, 1};
        env.Light.Direction = {0, -1, 0};
        env.Ambient = 0xFF303030;
        EffectServices.GetFieldLight = [] { return *Lit->LightScale(); };
        EffectServices.SetFieldLight = [](float v) { Lit->SetLightScale(v); };
        EffectServices.GetFieldEnvironment = []() -> const FieldEnv* { return Lit; };
        EffectServices.PlaySound = [](const char*, int32_t) -> HRESULT { return S_OK; };
        EffectServices.SetMusicVolume = [](int) {};
        EffectServices.HoldCamera = [] { return true; };
        EffectServices.ReleaseCamera = [] { return true; };
        EffectServices.ShakeCamera = [](double, float) { return true; };
        EffectServices.GetCameraShake = [] { return 0.0f; };
    }
    // One frame as the battle draws it: its view wherever the effects do
    // not hold the camera, the field's light, then Frame.
    const std::vector<D3DCOLOR>& BattleFrame(float dt, const D3DXVECTOR3& eye, const D3DXVECTOR3& at) {
        if (!CEffectCamera::GetInstance().IsHeld()) {
            const D3DXVECTOR3 up(0, 1, 0);
            D3D_SetCamera(&eye, &at, &up);
        }
        env.ApplyLight();
        env.ApplyAmbient();
        return Frame(dt);
    }
    static inline FieldEnv* Lit = nullptr;

    std::unique_ptr<ArchiveFolders> folders;
    HWND window = nullptr;
    CXModel* model = nullptr;
    FieldEnv env;
    std::vector<D3DCOLOR> pixels;
};
