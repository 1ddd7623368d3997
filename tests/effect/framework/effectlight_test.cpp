// Effect lights take the device light indices the field left free, and stay
// dark while every index is in use.
#include "effect/framework/EffectLight.h"

#include <cfloat>
#include <cmath>

#include "tests/effect/EffectFixture.h"

namespace {

using EffectLightTest = EffectFixture;

bool On(DWORD index) {
    BOOL on = FALSE;
    return SUCCEEDED(D3DApp->Device->GetLightEnable(index, &on)) && on;
}

TEST_F(EffectLightTest, ARecordIsAPointLightThatRangesByLevel) {
    EffectLight l;
    l.Init();
    EXPECT_EQ(l.index, -1);
    EXPECT_EQ(l.light.Type, D3DLIGHT_POINT);
    EXPECT_FLOAT_EQ(l.light.Range, std::sqrt(FLT_MAX));
    EXPECT_EQ(l.light.Falloff, 1.0f);
    EXPECT_EQ(l.light.Attenuation0, 1.0f);
    l.SetColour({0.5f, 0.25f, 1.0f, 1.0f});
    EXPECT_EQ(l.light.Ambient.g, 0.25f);
    EXPECT_EQ(l.light.Specular.b, 1.0f);
    ASSERT_TRUE(l.SetRangeFromLevel(2.0f, 0.5f));
    EXPECT_EQ(l.light.Attenuation0, 0.0f);
    EXPECT_FLOAT_EQ(l.light.Range, 19.73921f);
    EXPECT_FLOAT_EQ(l.light.Attenuation1, 6.2831855f / 4);
    EXPECT_FLOAT_EQ(l.light.Attenuation2, 6.2831855f / 8);
    l.light.Type = D3DLIGHT_DIRECTIONAL;
    EXPECT_FALSE(l.SetRangeFromLevel(4.0f, 1.0f));
    EXPECT_FLOAT_EQ(l.light.Range, 19.73921f);
}

TEST_F(EffectLightTest, LightsTakeFreeIndicesUpToTheDevicesMaximum) {
    IDirect3DDevice9* device = D3DApp->Device;
    const DWORD maximum = D3DApp->Caps.MaxActiveLights;
    ASSERT_GE(maximum, 3u);
    // The field's sun at 0; index 1 was set and switched off.
    D3DLIGHT9 sun{};
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Direction = {0, -1, 0};
    device->SetLight(0, &sun);
    device->LightEnable(0, TRUE);
    device->SetLight(1, &sun);
    device->LightEnable(1, FALSE);

    std::vector<EffectLight> lights(maximum);
    for (EffectLight& l : lights)
        l.Init();
    EXPECT_TRUE(lights[0].Apply());
    EXPECT_EQ(lights[0].index, 1);
    EXPECT_TRUE(On(1));
    for (DWORD i = 1; i + 1 < maximum; ++i) {
        EXPECT_TRUE(lights[i].Apply());
        EXPECT_EQ(lights[i].index, static_cast<int32_t>(i + 1));
    }
    // One past the maximum: dark, and tried again on its next apply.
    EffectLight& last = lights[maximum - 1];
    EXPECT_FALSE(last.Apply());
    EXPECT_EQ(last.index, -1);
    lights[2].Release();
    EXPECT_EQ(lights[2].index, -1);
    EXPECT_FALSE(On(3));
    EXPECT_TRUE(last.Apply());
    EXPECT_EQ(last.index, 3);
    // An applied light updates its own index.
    lights[0].light.Diffuse.r = 0.75f;
    EXPECT_TRUE(lights[0].Apply());
    D3DLIGHT9 read{};
    device->GetLight(1, &read);
    EXPECT_EQ(read.Diffuse.r, 0.75f);
    for (EffectLight& l : lights)
        l.Release();
    EXPECT_TRUE(On(0));
    for (DWORD i = 1; i < maximum; ++i)
        EXPECT_FALSE(On(i));
}

} // namespace
