// The environment record applied to the recording device: the eye and the
// projection, light 0, the ambient colour with the light scale, specular
// lighting and fog; and the animation frames a subset's copy holds.
#include "tests/engine/D3DFixture.h"

#include <cmath>
#include <cstring>

#include "field/FieldEnv.h"
#include "field/MaterialExtend.h"

namespace {

// Degrees to radians, pi / 180. The cases below are written in degrees, while the camera and the
// perspective take radians.
constexpr float kDeg = 0.017453292f;

class FieldEnvTest : public D3DFixture {
  protected:
    DWORD State(D3DRENDERSTATETYPE s) const {
        // A start value no test expects, so a read that fails to fill it cannot pass for a real
        // state of 0 or 1.
        DWORD v = 0xDEADBEEF;
        EXPECT_EQ(D3DApp->Device->GetRenderState(s, &v), D3D_OK);
        return v;
    }
    D3DLIGHT9 Light0() const {
        D3DLIGHT9 l{};
        EXPECT_EQ(D3DApp->Device->GetLight(0, &l), D3D_OK);
        return l;
    }
    BOOL Light0Enabled() const {
        // 7 is neither TRUE nor FALSE, so a call that leaves the variable untouched fails either
        // comparison.
        BOOL on = 7;
        D3DApp->Device->GetLightEnable(0, &on);
        return on;
    }
    // Copies the bits instead of converting the number, because the device keeps float states such
    // as the fog distances as raw DWORD bits.
    static float FromBits(DWORD bits) {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    static void ExpectColor(const D3DCOLORVALUE& c, float r, float g, float b, float a) {
        EXPECT_FLOAT_EQ(c.r, r);
        EXPECT_FLOAT_EQ(c.g, g);
        EXPECT_FLOAT_EQ(c.b, b);
        EXPECT_FLOAT_EQ(c.a, a);
    }
};

TEST_F(FieldEnvTest, DefaultRecordSetsEyeProjectionAndLight) {
    FieldEnv env;
    env.Apply();

    // Pitch 20 degrees, yaw 0, distance 80 behind the origin along -z.
    const float p = 0.34906587f;
    EXPECT_FLOAT_EQ(D3DApp->Eye.x, 0.0f);
    // With 80 * sin(20 degrees) the eye is about 27.36 up, and with 80 * cos(20 degrees) about
    // 75.18 back along z.
    EXPECT_FLOAT_EQ(D3DApp->Eye.y, 80.0f * std::sin(p));
    EXPECT_FLOAT_EQ(D3DApp->Eye.z, -80.0f * std::cos(p));
    EXPECT_EQ(D3DApp->LookAt, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(D3DApp->Up, D3DXVECTOR3(0, 1, 0));

    D3DMATRIX view{}, projection{};
    ASSERT_EQ(D3DApp->Device->GetTransform(D3DTS_VIEW, &view), D3D_OK);
    ASSERT_EQ(D3DApp->Device->GetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
    D3DXMATRIX expectedView, expectedProjection;
    const D3DXVECTOR3 eye = D3DApp->Eye, at(0, 0, 0), up(0, 1, 0);
    // The expected view is built from the eye that Apply left in D3DApp, so this part checks that
    // the matrix on the device agrees with those values. The eye itself is checked above.
    D3DXMatrixLookAtLH(&expectedView, &eye, &at, &up);
    // The field of view is pi / 16, or 11.25 degrees, with an 800 by 600 aspect and depths from 1
    // to 2000.
    D3DXMatrixPerspectiveFovLH(&expectedProjection, 0.19634955f, 800.0f / 600.0f, 1.0f, 2000.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(view.m[r][c], expectedView.m[r][c], 1e-4f) << r << c;
            EXPECT_NEAR(projection.m[r][c], expectedProjection.m[r][c], 1e-4f) << r << c;
        }

    EXPECT_EQ(State(D3DRS_LIGHTING), 1u);
    EXPECT_EQ(Light0Enabled(), TRUE);
    const D3DLIGHT9 l = Light0();
    EXPECT_EQ(l.Type, D3DLIGHT_DIRECTIONAL);
    ExpectColor(l.Diffuse, 0.7f, 0.7f, 0.7f, 1.0f);
    ExpectColor(l.Ambient, 0, 0, 0, 0);
    EXPECT_EQ(State(D3DRS_AMBIENT), 0xFF000000u);
    EXPECT_EQ(State(D3DRS_SPECULARENABLE), 0u);
    EXPECT_EQ(State(D3DRS_FOGENABLE), 0u);
}

TEST_F(FieldEnvTest, EyeFollowsYawPitchAndDistance) {
    struct Case {
        float yaw, pitch, distance;
        D3DXVECTOR3 lookAt, eye;
    };
    // The expected eyes follow lookAt + distance * (-sin yaw * cos pitch, sin pitch, -cos yaw *
    // cos pitch). For yaw 90, pitch 0 and distance 80 around (10, 0, 5) that gives x = 10 - 80 =
    // -70, with y and z unchanged.
    const Case cases[] = {
        {90, 0, 80, {10, 0, 5}, {-70, 0, 5}},
        {180, 0, 10, {0, 0, 0}, {0, 0, 10}},
        {0, 90, 50, {1, 2, 3}, {1, 52, 3}},
        {270, 45, 10, {0, 0, 0}, {10 * std::cos(45 * kDeg), 10 * std::sin(45 * kDeg), 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw);
        FieldEnv env;
        CameraParam camera;
        camera.Set(c.lookAt, c.yaw * kDeg, c.pitch * kDeg, c.distance);
        env.SetCamera(camera);
        env.ApplyView();
        // A tolerance is needed because the cosine of 90 degrees in float is not exactly 0.
        EXPECT_NEAR(D3DApp->Eye.x, c.eye.x, 1e-4f);
        EXPECT_NEAR(D3DApp->Eye.y, c.eye.y, 1e-4f);
        EXPECT_NEAR(D3DApp->Eye.z, c.eye.z, 1e-4f);
        EXPECT_EQ(D3DApp->LookAt, c.lookAt);
    }
}

TEST_F(FieldEnvTest, LightScaleScalesDiffuseAndAmbientOnly) {
    FieldEnv env;
    // Starts from the record's own light, so the type and the other fields keep their defaults and
    // only the colours change.
    D3DLIGHT9 light = env.GetLight();
    light.Diffuse = {0.8f, 0.6f, 0.4f, 1.0f};
    light.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Ambient = {0.2f, 0.2f, 0.2f, 0.5f};
    env.SetLight(light);
    // At scale 0.5 the bytes 80 and 40 become 40 and 20, and FF becomes 127.5, which rounds up to
    // 80.
    env.SetAmbient(0xFF808040);
    *env.LightScale() = 0.5f;
    env.Apply();

    const D3DLIGHT9 l = Light0();
    ExpectColor(l.Diffuse, 0.4f, 0.3f, 0.2f, 0.5f);
    ExpectColor(l.Ambient, 0.1f, 0.1f, 0.1f, 0.25f);
    ExpectColor(l.Specular, 1, 1, 1, 1);
    // Every channel, alpha too, halved and rounded back into a byte.
    EXPECT_EQ(State(D3DRS_AMBIENT), 0x80404020u);
    // The record itself keeps its colours.
    ExpectColor(env.GetLight().Diffuse, 0.8f, 0.6f, 0.4f, 1.0f);

    // Scaled past 1.0 the channels clamp at 255.
    env.SetLightScale(4.0f);
    // Four times 0x40 is 256, one past the byte range, so without the clamp that channel would
    // wrap to 0.
    env.ApplyAmbient();
    EXPECT_EQ(State(D3DRS_AMBIENT), 0xFFFFFFFFu);
    // Scale 0 clears alpha along with the colours, and scale 1 must return the same bytes without
    // rounding drift.
    EXPECT_EQ(FieldEnv_ScaleColor(0xFF102030, 0.0f), 0u);
    EXPECT_EQ(FieldEnv_ScaleColor(0xFF102030, 1.0f), 0xFF102030u);
}

TEST_F(FieldEnvTest, LightingOffLeavesLightZeroAlone) {
    // Switched off beforehand, so that a light found on afterwards could only have been enabled by
    // ApplyLight.
    D3DApp->Device->LightEnable(0, FALSE);
    FieldEnv env;
    env.SetLighting(0);
    env.ApplyLight();
    EXPECT_EQ(State(D3DRS_LIGHTING), 0u);
    EXPECT_EQ(Light0Enabled(), FALSE);
}

TEST_F(FieldEnvTest, FogStates) {
    FieldEnv env;
    env.Fog = 1;
    env.FogColor = 0xFF336699;
    env.FogStart = 10.0f;
    env.FogEnd = 500.0f;
    env.Specular = 1;
    env.Apply();
    EXPECT_EQ(State(D3DRS_SPECULARENABLE), 1u);
    EXPECT_EQ(State(D3DRS_FOGENABLE), 1u);
    EXPECT_EQ(State(D3DRS_FOGCOLOR), 0xFF336699u);
    EXPECT_EQ(State(D3DRS_RANGEFOGENABLE), 1u);
    EXPECT_EQ(State(D3DRS_FOGVERTEXMODE), static_cast<DWORD>(D3DFOG_LINEAR));
    EXPECT_EQ(State(D3DRS_FOGTABLEMODE), static_cast<DWORD>(D3DFOG_NONE));
    // Both distances are whole numbers that a float holds exactly, so their bits can be compared
    // without a tolerance.
    EXPECT_EQ(FromBits(State(D3DRS_FOGSTART)), 10.0f);
    EXPECT_EQ(FromBits(State(D3DRS_FOGEND)), 500.0f);

    // Fog off touches only the switch.
    FieldEnv off;
    // The device still has fog on from the first record, so the 0 below proves the switch was
    // written, and the marker colour proves that nothing overwrote it.
    D3DApp->Device->SetRenderState(D3DRS_FOGCOLOR, 0x12345678);
    off.ApplyFog();
    EXPECT_EQ(State(D3DRS_FOGENABLE), 0u);
    EXPECT_EQ(State(D3DRS_FOGCOLOR), 0x12345678u);
}

TEST_F(FieldEnvTest, ProjectionFromThePerspective) {
    FieldEnv env;
    // The four entries are the vertical field of view in radians, the width to height ratio, the
    // near depth and the far depth.
    env.Perspective[0] = 60 * kDeg;
    env.Perspective[1] = 2.0f;
    env.Perspective[2] = 5.0f;
    env.Perspective[3] = 505.0f;
    env.ApplyProjection();
    D3DMATRIX m{};
    ASSERT_EQ(D3DApp->Device->GetTransform(D3DTS_PROJECTION, &m), D3D_OK);
    // The cotangent of half the angle, about 1.732, scales y, and dividing by the ratio 2 gives
    // about 0.866 for x. Depth uses far / (far - near) = 1.01 and the offset -5 * 1.01 = -5.05.
    // The 1 in _34 copies z into w, as a left-handed projection needs.
    const float h = 1.0f / std::tan(30 * kDeg);
    EXPECT_NEAR(m._22, h, 1e-5f);
    EXPECT_NEAR(m._11, h / 2.0f, 1e-5f);
    EXPECT_NEAR(m._33, 505.0f / 500.0f, 1e-5f);
    EXPECT_NEAR(m._43, -5.0f * 505.0f / 500.0f, 1e-4f);
    EXPECT_EQ(m._34, 1.0f);
}

// Animation frames are texture references: each copy holds its own, and the
// texture goes when the last holder does.
TEST_F(FieldEnvTest, AnimationFramesAreHeldByEveryCopy) {
    PutPng("mesh/map/wave0.png", 4, 4, 0xFF0000FF);
    D3DTexture* frame = nullptr;
    ASSERT_EQ(
        D3D_LoadTexture(Path("mesh/map/wave0.png").c_str(), &frame, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1),
        D3D_OK);
    auto entry = std::make_unique<ExtendEntry>(EXTEND_TEXTURE);
    entry->Anime.Reset(2, 1.0f);
    entry->Anime.Textures[1] = frame; // the load's reference
    auto subset = std::make_unique<CMaterialExtend>();
    subset->Assign(*entry);
    // One reference belongs to the entry and one to the subset's copy.
    EXPECT_EQ(frame->RefCount, 2);
    // Assigning again must release the reference already held as well as take the new one;
    // otherwise the count would climb to 3.
    subset->Assign(*entry);
    EXPECT_EQ(frame->RefCount, 2);
    {
        // The local copy adds a third reference and gives it back at the end of the block, which
        // the count of 1 after the entry is gone relies on.
        ExtendAnime copy = subset->Anime;
        EXPECT_EQ(frame->RefCount, 3);
    }
    entry.reset();
    EXPECT_EQ(frame->RefCount, 1);
    // Compares addresses only and never reads through frame, because after the last release the
    // pointer no longer refers to a live texture.
    const auto live = [&] {
        for (D3DTexture* t : D3D_TextureList())
            if (t == frame) return true;
        return false;
    };
    EXPECT_TRUE(live());
    subset.reset();
    EXPECT_FALSE(live());
}

} // namespace
