// Light flashes on the recording null device: the brightness frame by frame
// through rise, hold and fall, the device light slots they take and give
// back, and lights and timers that outlive each other.
#include "effect/catalogue/LightFlash.h"

#include <cmath>

#include "tests/effect/EffectFixture.h"
#include "tests/fixtures/EffectHarness.h"

namespace {

constexpr float kPiSquared = 9.869605f;

class LightFlashTest : public EffectFixture {
  protected:
    void SetUp() override {
        EffectFixture::SetUp();
        harness = std::make_unique<EffectHarness>(5489, 0.05f, false);
    }
    void TearDown() override {
        harness.reset();
        EffectFixture::TearDown();
    }
    // The device range of the one lit light, or -1 when none is lit.
    float LitRange() const {
        const std::map<int, D3DLIGHT9> lights = harness->Lights();
        return lights.empty() ? -1.0f : lights.begin()->second.Range;
    }
    std::unique_ptr<EffectHarness> harness;
};

TEST_F(LightFlashTest, AFlashRisesFallsAndEndsFrameByFrame) {
    const D3DXVECTOR3 at(1, 2, 3);
    CLightFlashTimer* timer = LightFlash(0.2f, 0.0f, 0.3f, at, LightFlash_Colour(0x00FF8040), 10.0f);
    ASSERT_NE(timer, nullptr);
    EffectHandle<CLightFlashTimer> timerHandle(timer);
    EffectHandle<CPointLight> light = timer->light;
    ASSERT_TRUE(light);
    EXPECT_EQ(light->light.light.Type, D3DLIGHT_POINT);

    // The first update: brightness 0, so no light (and no division by 0).
    harness->Step();
    EXPECT_EQ(LitRange(), -1.0f);
    EXPECT_EQ(light->light.index, -1);
    // Rising a quarter a frame.
    for (float t : {0.25f, 0.5f, 0.75f}) {
        harness->Step();
        EXPECT_NEAR(LitRange(), t * 10 * kPiSquared, 1e-3) << t;
        const D3DLIGHT9 l = harness->Lights().begin()->second;
        EXPECT_FLOAT_EQ(l.Attenuation0, 0);
        EXPECT_NEAR(l.Attenuation1, 6.2831855f / (t * 10 * t * 10), 1e-5);
        EXPECT_EQ(l.Attenuation2, l.Attenuation1);
        EXPECT_EQ(l.Position.y, 2);
        EXPECT_EQ(l.Diffuse.g, LightFlash_Colour(0x00FF8040).g);
        EXPECT_EQ(l.Ambient.r, 1.0f);
    }
    // The timer fires in the step its time reaches rise + hold, and starts
    // the fall from the brightness the light had; the light ends on the
    // first update after its fall time.
    int firedAt = 0, endedAt = 0;
    float fallElapsed = 0;
    for (int frame = 5; frame < 20 && light; ++frame) {
        const float before = timerHandle ? timerHandle->elapsed : -1.0f;
        if (!light->removeWhenDark) fallElapsed = 0;
        harness->Step();
        if (!firedAt && !timerHandle) {
            firedAt = frame;
            EXPECT_GE(before + 0.05f, 0.2f);
        }
        if (light) {
            EXPECT_LE(LitRange(), 10 * kPiSquared + 1e-3f);
            if (light->removeWhenDark) {
                EXPECT_EQ(light->fallTime, 0.3f);
                EXPECT_LE(light->elapsed, 0.3f);
                fallElapsed = light->elapsed;
            }
        } else {
            endedAt = frame;
            EXPECT_GT(fallElapsed + 0.05f, 0.3f);
        }
    }
    EXPECT_GE(firedAt, 5);
    EXPECT_LE(firedAt, 6);
    EXPECT_GE(endedAt, firedAt + 4);
    EXPECT_LE(endedAt, firedAt + 7);
    EXPECT_EQ(LitRange(), -1.0f);
    EXPECT_EQ(harness->LiveEffects(), 0);
    EXPECT_EQ(harness->Count(EffectEventKind::LightOn), 1);
    EXPECT_EQ(harness->Count(EffectEventKind::LightOff), 1);
    EXPECT_EQ(harness->Events(EffectEventKind::LightOn)[0].point, at);
}

TEST_F(LightFlashTest, WithoutARiseThereIsNoLightAndItEndsRightAfterItsTimer) {
    CLightFlashTimer* timer = LightFlash(0.0f, 0.1f, 0.3f, {0, 0, 0}, LightFlash_Colour(0xFFFFFF), 10.0f);
    EffectHandle<CLightFlashTimer> timerHandle(timer);
    EffectHandle<CPointLight> light = timer->light;
    int frames = 0;
    while (light && frames < 40) {
        harness->Step();
        ++frames;
        EXPECT_EQ(LitRange(), -1.0f);
        if (!timerHandle) {
            // The light ended with the timer, or in the next update.
            if (light) harness->Step();
            EXPECT_FALSE(light);
        }
    }
    EXPECT_LE(frames, 4);
    EXPECT_EQ(harness->Count(EffectEventKind::LightOn), 0);
}

TEST_F(LightFlashTest, TheLevelNeverPassesTheRange) {
    // A step far past the rise time: t is held at 1.
    LightFlash(0.1f, 5.0f, 0.3f, {0, 0, 0}, LightFlash_Colour(0xFFFFFF), 4.0f);
    harness->Step();
    Effect_UpdateAll(3.0f);
    EXPECT_FLOAT_EQ(LitRange(), 4 * kPiSquared);
    // Eased, the same: t is clamped before the easing.
    Effect_ClearAll();
    LightFlash(0.1f, 5.0f, 0.3f, {0, 0, 0}, LightFlash_Colour(0xFFFFFF), 4.0f, Ease_Sqrt);
    harness->Step();
    Effect_UpdateAll(3.0f);
    EXPECT_FLOAT_EQ(LitRange(), 4 * kPiSquared);
}

TEST_F(LightFlashTest, FlashesBeyondTheDevicesSlotsRunDarkUntilOneIsFree) {
    const DWORD slots = D3DApp->Caps.MaxActiveLights;
    ASSERT_GE(slots, 2u);
    std::vector<EffectHandle<CPointLight>> lights;
    // The first ends early; two more than the device can light.
    lights.push_back(LightFlash(0.05f, 0.1f, 0.05f, {0, 0, 0}, LightFlash_Colour(0xFFFFFF), 1.0f)->light);
    for (DWORD i = 1; i < slots + 2; ++i)
        lights.push_back(LightFlash(0.05f, 10.0f, 0.1f, {0, 0, 0}, LightFlash_Colour(0xFFFFFF), 1.0f)->light);
    harness->Step(2);
    EXPECT_EQ(harness->Lights().size(), slots);
    int dark = 0;
    for (const auto& l : lights)
        dark += l->light.index == -1;
    EXPECT_EQ(dark, 2);
    // The first one's fall ends; one of the dark ones takes its slot.
    harness->Step(6);
    EXPECT_FALSE(lights[0]);
    EXPECT_EQ(harness->Lights().size(), slots);
    dark = 0;
    for (size_t i = 1; i < lights.size(); ++i)
        dark += lights[i]->light.index == -1;
    EXPECT_EQ(dark, 1);
}

TEST_F(LightFlashTest, AClearMidFlashSwitchesTheLightOff) {
    LightFlash(0.1f, 1.0f, 0.1f, {0, 0, 0}, LightFlash_Colour(0xFFFFFF), 5.0f);
    harness->Step(3);
    ASSERT_EQ(harness->Lights().size(), 1u);
    Effect_ClearAll();
    EXPECT_TRUE(harness->Lights().empty());
}

TEST_F(LightFlashTest, ATimerWhoseLightIsGoneFiresIntoNothing) {
    CLightFlashTimer* timer = LightFlash(0.1f, 0.0f, 0.2f, {0, 0, 0}, LightFlash_Colour(0xFFFFFF), 5.0f);
    EffectHandle<CLightFlashTimer> timerHandle(timer);
    harness->Step(2);
    delete timer->light.Get();
    EXPECT_FALSE(timer->light);
    harness->Step(4);
    EXPECT_FALSE(timerHandle);
    EXPECT_EQ(harness->LiveEffects(), 0);
    EXPECT_TRUE(harness->Lights().empty());
}

TEST_F(LightFlashTest, FlashColoursHaveFullAlpha) {
    const D3DXCOLOR c = LightFlash_Colour(0x00FF8040);
    EXPECT_EQ(c.a, 1.0f);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_NEAR(c.g, 128 / 255.0f, 1e-6);
    EXPECT_NEAR(c.b, 64 / 255.0f, 1e-6);
}

} // namespace
