/*
 * Covers records that hold device state as plain values: fog states, light slots and sets, a block
 * that swaps lighting in and out, and blend presets. Data moves from the device into a record
 * through Capture or Save, and back through Apply or Restore; the tests compare the record with
 * direct device reads on either side. LightStateBlock needs Save before Restore, while
 * BlendPresetState remembers its last preset to skip repeated writes. Several tests edit the
 * capabilities or the device pointer in the shared D3DApp, which the records consult when called.
 */
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/graphics/RenderStateRecords.h"
#include "tests/engine/D3DFixture.h"

namespace {

// Dev() fetches the pointer from D3DApp at every call, so it yields null while a test has hidden
// the device. Tests that do so keep their own copy and avoid these helpers until it is put back.
class RenderStateRecordsTest : public D3DFixture {
  protected:
    static IDirect3DDevice9* Dev() { return D3DApp->Device; }
    static DWORD RS(D3DRENDERSTATETYPE s) {
        DWORD v = 0xDEAD;
        Dev()->GetRenderState(s, &v);
        return v;
    }
    // A failed query counts as off, so an index for which the device has no light reads as false
    // instead of failing the test.
    static bool LightOn(DWORD index) {
        BOOL on = FALSE;
        return SUCCEEDED(Dev()->GetLightEnable(index, &on)) && on;
    }
    // The struct is zeroed first so that unset members have known bytes, which lets a whole light
    // be compared with memcmp. The red value serves as a tag to tell one light from another.
    static D3DLIGHT9 Directional(float r) {
        D3DLIGHT9 l{};
        l.Type = D3DLIGHT_DIRECTIONAL;
        l.Diffuse = {r, 0, 0, 1};
        l.Direction = {0, -1, 0};
        return l;
    }
};

// Values are stored as raw DWORDs indexed by the FogRenderStates constants, and GetFloat reads an
// entry's bits as a float. A fresh record already holds usable defaults.
TEST_F(RenderStateRecordsTest, FogStatesCaptureAndApplyInOrder) {
    FogRenderStates defaults;
    EXPECT_EQ(defaults.Values[FogRenderStates::Enable], 0u);
    EXPECT_EQ(defaults.Values[FogRenderStates::Color], 0xFF000000u);
    EXPECT_EQ(defaults.GetFloat(FogRenderStates::Start), 0.0f);
    EXPECT_EQ(defaults.GetFloat(FogRenderStates::End), 1.0f);
    EXPECT_EQ(defaults.GetFloat(FogRenderStates::Density), 1.0f);

    Dev()->SetRenderState(D3DRS_FOGENABLE, TRUE);
    Dev()->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
    Dev()->SetRenderState(D3DRS_FOGCOLOR, 0xFF336699);
    Dev()->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP);
    Dev()->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    // SetRenderState takes a DWORD, so a float travels as its bit pattern: 5.0f is passed as
    // 0x40A00000. A numeric cast would pass the integer 5, which is a tiny fraction when read as a
    // float.
    Dev()->SetRenderState(D3DRS_FOGSTART, std::bit_cast<DWORD>(5.0f));
    Dev()->SetRenderState(D3DRS_FOGEND, std::bit_cast<DWORD>(50.0f));
    Dev()->SetRenderState(D3DRS_FOGDENSITY, std::bit_cast<DWORD>(0.5f));
    FogRenderStates fog;
    fog.Capture();
    EXPECT_EQ(fog.Values[FogRenderStates::Enable], 1u);
    EXPECT_EQ(fog.Values[FogRenderStates::RangeEnable], 1u);
    EXPECT_EQ(fog.Values[FogRenderStates::Color], 0xFF336699u);
    EXPECT_EQ(fog.Values[FogRenderStates::TableMode], static_cast<DWORD>(D3DFOG_EXP));
    EXPECT_EQ(fog.Values[FogRenderStates::VertexMode], static_cast<DWORD>(D3DFOG_LINEAR));
    EXPECT_EQ(fog.GetFloat(FogRenderStates::Start), 5.0f);
    EXPECT_EQ(fog.GetFloat(FogRenderStates::End), 50.0f);
    EXPECT_EQ(fog.GetFloat(FogRenderStates::Density), 0.5f);

    // Applied back over other values, and read the same again.
    ASSERT_TRUE(defaults.Apply());
    // Confirms that the defaults really replaced the captured colour; otherwise the comparison
    // after fog.Apply() could succeed without anything having been written.
    EXPECT_EQ(RS(D3DRS_FOGCOLOR), 0xFF000000u);
    ASSERT_TRUE(fog.Apply());
    FogRenderStates again;
    again.Capture();
    EXPECT_EQ(std::memcmp(again.Values, fog.Values, sizeof fog.Values), 0);

    // Without a device: defaults on capture, nothing applied.
    IDirect3DDevice9* device = D3DApp->Device;
    D3DApp->Device = nullptr;
    FogRenderStates none;
    // Any value other than the default will do, so that the check below proves Capture resets the
    // record instead of leaving it alone.
    none.Values[FogRenderStates::Color] = 1;
    none.Capture();
    EXPECT_EQ(none.Values[FogRenderStates::Color], 0xFF000000u);
    EXPECT_FALSE(none.Apply());
    D3DApp->Device = device;
}

// A slot pairs a light with its switch and a valid flag. Capture fills all three from one device
// index, and Apply can write them to a different index.
TEST_F(RenderStateRecordsTest, LightSlotsCaptureAndApply) {
    LightSlot unset;
    EXPECT_FALSE(unset.Capture(3)); // never set on the device
    EXPECT_EQ(unset.valid, 0);

    const D3DLIGHT9 red = Directional(1);
    Dev()->SetLight(2, &red);
    Dev()->LightEnable(2, TRUE);
    LightSlot slot;
    ASSERT_TRUE(slot.Capture(2));
    EXPECT_EQ(slot.valid, 1);
    EXPECT_EQ(slot.enabled, 1);
    EXPECT_EQ(slot.light.Diffuse.r, 1.0f);

    // Switched off at the source index so that the slot's own enabled flag, not the device's
    // current state, must be what turns on light 5.
    Dev()->LightEnable(2, FALSE);
    ASSERT_TRUE(slot.Apply(5)); // onto another index
    EXPECT_TRUE(LightOn(5));
    D3DLIGHT9 got{};
    Dev()->GetLight(5, &got);
    EXPECT_EQ(std::memcmp(&got, &red, sizeof got), 0);

    slot.enabled = 0; // a disabled slot only switches the light off
    ASSERT_TRUE(slot.Apply(5));
    EXPECT_FALSE(LightOn(5));
}

// SetFog picks the fog mode from the raster capabilities: linear vertex fog with FOGVERTEX, linear
// table fog when just FOGTABLE is there, and no fog when both are missing. The mode not chosen is
// set to D3DFOG_NONE.
TEST_F(RenderStateRecordsTest, LightSetFogFollowsTheRasterCaps) {
    LightSet set;
    ASSERT_TRUE(D3DApp->Caps.RasterCaps & D3DPRASTERCAPS_FOGVERTEX);
    EXPECT_TRUE(set.SetFog(0xFF808080, 10, 100, true));
    EXPECT_EQ(set.fog.Values[FogRenderStates::Color], 0xFF808080u);
    EXPECT_EQ(set.fog.GetFloat(FogRenderStates::Start), 10.0f);
    EXPECT_EQ(set.fog.GetFloat(FogRenderStates::End), 100.0f);
    EXPECT_EQ(set.fog.Values[FogRenderStates::VertexMode], static_cast<DWORD>(D3DFOG_LINEAR));
    EXPECT_EQ(set.fog.Values[FogRenderStates::TableMode], static_cast<DWORD>(D3DFOG_NONE));
    EXPECT_EQ(set.fog.Values[FogRenderStates::Enable], 1u);

    EXPECT_FALSE(set.SetFog(0xFF808080, 10, 100, false)); // answers `enable`
    EXPECT_EQ(set.fog.Values[FogRenderStates::Enable], 0u);

    D3DApp->Caps.RasterCaps = (D3DApp->Caps.RasterCaps & ~D3DPRASTERCAPS_FOGVERTEX) | D3DPRASTERCAPS_FOGTABLE;
    EXPECT_TRUE(set.SetFog(0xFF000000, 1, 2, true));
    EXPECT_EQ(set.fog.Values[FogRenderStates::TableMode], static_cast<DWORD>(D3DFOG_LINEAR));
    EXPECT_EQ(set.fog.Values[FogRenderStates::VertexMode], static_cast<DWORD>(D3DFOG_NONE));

    D3DApp->Caps.RasterCaps &= ~(D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE);
    // Asking for fog that the device cannot draw returns false and also clears the Enable value
    // left by the earlier successful call.
    EXPECT_FALSE(set.SetFog(0xFF000000, 1, 2, true));
    EXPECT_EQ(set.fog.Values[FogRenderStates::Enable], 0u);
}

// Slots are created on demand. An index must lie from 0 up to, but not including, the device's
// light limit, and setting index 2 in an empty set makes three slots, of which 0 and 1 stay
// invalid.
TEST_F(RenderStateRecordsTest, LightSetSlotsGrowWithinTheDeviceLimit) {
    D3DApp->Caps.MaxActiveLights = 4;
    LightSet set;
    EXPECT_FALSE(set.SetLight(-1, Directional(1)));
    EXPECT_FALSE(set.SetLight(4, Directional(1)));
    // Rejected indexes must not grow the vector: the limit is 4, so index 4 is already one too
    // far.
    EXPECT_TRUE(set.slots.empty());
    ASSERT_TRUE(set.SetLight(2, Directional(0.5f)));
    ASSERT_EQ(set.slots.size(), 3u);
    EXPECT_EQ(set.slots[0].valid, 0);
    EXPECT_EQ(set.slots[2].valid, 1);
    // Setting a light does not switch it on; that takes a separate SetLightEnabled call, which is
    // refused for a slot that is not valid.
    EXPECT_FALSE(set.IsLightOn(2));             // switch unchanged
    EXPECT_FALSE(set.SetLightEnabled(0, true)); // not valid
    EXPECT_TRUE(set.SetLightEnabled(2, true));
    EXPECT_TRUE(set.IsLightOn(2));
    D3DLIGHT9 got{};
    EXPECT_TRUE(set.GetLight(2, &got));
    EXPECT_EQ(got.Diffuse.r, 0.5f);
    EXPECT_FALSE(set.GetLight(1, &got));
    EXPECT_FALSE(set.GetLight(9, &got));
    set.ClearLight(2);
    EXPECT_FALSE(set.IsLightOn(2));
    EXPECT_FALSE(set.GetLight(2, &got));
    set.ClearLight(40); // out of range: nothing

    // A device that reports no lights still allows one.
    D3DApp->Caps.MaxActiveLights = 0;
    EXPECT_TRUE(set.SetLight(0, Directional(1)));
    // There are already three slots, yet index 1 is refused: the test is against the current
    // limit, here raised from 0 to 1, and not against the vector's size.
    EXPECT_FALSE(set.SetLight(1, Directional(1)));

    D3DApp->Caps.MaxActiveLights = 8;
    // The direction is normalised and the colour bytes are divided by 255: (0, -3, 4) has length 5
    // and becomes (0, -0.6, 0.8), and 51 becomes 0.2.
    ASSERT_TRUE(set.SetDirectionalLight(1, D3DVECTOR{0, -3, 4}, 255, 51, 0));
    ASSERT_TRUE(set.GetLight(1, &got));
    EXPECT_EQ(got.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(got.Diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(got.Diffuse.g, 0.2f);
    EXPECT_EQ(got.Diffuse.b, 0.0f);
    EXPECT_EQ(got.Diffuse.a, 0.0f);
    EXPECT_FLOAT_EQ(got.Direction.y, -0.6f);
    EXPECT_FLOAT_EQ(got.Direction.z, 0.8f);
    EXPECT_EQ(got.Specular.r, 0.0f);
}

// The block keeps two sets: wanted, filled by the caller, and saved, filled from the device. The
// order is Save, Apply, Restore, after which the cycle may start again.
TEST_F(RenderStateRecordsTest, LightStateBlockSavesAppliesAndRestores) {
    D3DApp->Caps.MaxActiveLights = 8;
    Dev()->SetRenderState(D3DRS_AMBIENT, 0xFF101010);
    Dev()->SetRenderState(D3DRS_FOGENABLE, FALSE);
    Dev()->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FF);
    const D3DLIGHT9 old = Directional(0.25f);
    Dev()->SetLight(3, &old);
    Dev()->LightEnable(3, TRUE); // a light the block does not want

    FogRenderStates fog;
    fog.Values[FogRenderStates::Enable] = TRUE;
    fog.Values[FogRenderStates::Color] = 0xFFFF0000;
    {
        LightStateBlock block(0xFF404040, fog);
        // Until Save runs, the saved ambient holds 0xFFFFFFFF, not a device reading.
        EXPECT_EQ(block.saved.ambient, 0xFFFFFFFFu);
        ASSERT_TRUE(block.wanted.SetLight(0, Directional(1)));
        block.wanted.SetLightEnabled(0, true);
        ASSERT_TRUE(block.wanted.SetLight(1, Directional(1))); // valid but off

        EXPECT_FALSE(block.Restore()); // nothing saved yet
        ASSERT_TRUE(block.Save());
        // Refusing a second Save protects the first reading. If it were repeated after Apply, the
        // block would record its own lighting as the state to return to.
        EXPECT_FALSE(block.Save()); // already saved
        EXPECT_EQ(block.saved.ambient, 0xFF101010u);
        EXPECT_EQ(block.saved.fog.Values[FogRenderStates::Color], 0xFF0000FFu);

        ASSERT_TRUE(block.Apply());
        EXPECT_EQ(RS(D3DRS_AMBIENT), 0xFF404040u);
        EXPECT_TRUE(LightOn(0));
        // Light 1 was given to the wanted set but never enabled, so being valid is not enough to
        // light it.
        EXPECT_FALSE(LightOn(1));
        EXPECT_FALSE(LightOn(3)); // switched off up to the device's limit
        EXPECT_EQ(RS(D3DRS_FOGENABLE), 1u);
        EXPECT_EQ(RS(D3DRS_FOGCOLOR), 0xFFFF0000u);

        ASSERT_TRUE(block.Restore());
        EXPECT_EQ(RS(D3DRS_AMBIENT), 0xFF101010u);
        EXPECT_FALSE(LightOn(0));
        EXPECT_EQ(RS(D3DRS_FOGENABLE), 0u);
        EXPECT_EQ(RS(D3DRS_FOGCOLOR), 0xFF0000FFu);
        EXPECT_EQ(block.applied, 0);

        // The wanted lights survive a restore: the block can be used again.
        EXPECT_TRUE(block.wanted.IsLightOn(0));
        // Save succeeds again because Restore has released the earlier reading; without that, the
        // refusal seen above would apply here too.
        ASSERT_TRUE(block.Save());
        ASSERT_TRUE(block.Apply());
        EXPECT_TRUE(LightOn(0));
    } // the destructor restores
    EXPECT_EQ(RS(D3DRS_AMBIENT), 0xFF101010u);
    EXPECT_FALSE(LightOn(0));
    EXPECT_EQ(RS(D3DRS_FOGCOLOR), 0xFF0000FFu);
}

// Lights 15 and 16 sit on either side of the cap: with 64 allowed by the device, Apply switches
// off indexes up to 15 and leaves 16 burning.
TEST_F(RenderStateRecordsTest, LightStateBlockTouchesAtMostSixteenLights) {
    D3DApp->Caps.MaxActiveLights = 64;
    const D3DLIGHT9 l = Directional(1);
    Dev()->SetLight(15, &l);
    Dev()->LightEnable(15, TRUE);
    Dev()->SetLight(16, &l);
    Dev()->LightEnable(16, TRUE);
    LightStateBlock block;
    EXPECT_EQ(block.wanted.ambient, 0xFFFFFFFFu);
    // Apply does not require a Save first. The wanted set is empty, so its effect on the lights is
    // to switch them off.
    ASSERT_TRUE(block.Apply());
    EXPECT_FALSE(LightOn(15));
    EXPECT_TRUE(LightOn(16));
}

TEST_F(RenderStateRecordsTest, BlendPresetsSetTheirBlendOncePerChange) {
    struct Case {
        int preset;
        DWORD src, dest;
    };
    const Case cases[] = {
        {0, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
        {2, D3DBLEND_SRCALPHA, D3DBLEND_ONE},         {3, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
        {4, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {5, D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO},
    };
    BlendPresetState blend;
    // Presets run from 0 to 5, and 6 stands for none applied yet, so the first Apply of any preset
    // differs from current and reaches the device.
    EXPECT_EQ(blend.current, 6);
    for (const Case& c : cases) {
        // Cleared on every pass so that each preset has to turn blending on by itself and cannot
        // rely on the one before.
        Dev()->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        ASSERT_TRUE(blend.Apply(c.preset, false)) << c.preset;
        EXPECT_EQ(blend.current, c.preset);
        EXPECT_EQ(RS(D3DRS_ALPHABLENDENABLE), 1u);
        EXPECT_EQ(RS(D3DRS_SRCBLEND), c.src) << c.preset;
        EXPECT_EQ(RS(D3DRS_DESTBLEND), c.dest) << c.preset;
    }
    // The same preset again leaves the device alone.
    Dev()->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    // The match with current makes Apply return true without writing, so the ONE set behind its
    // back survives. Code that changes the blend states directly must call Reset before it relies
    // on a preset again.
    EXPECT_TRUE(blend.Apply(5, false));
    EXPECT_EQ(RS(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    blend.Reset();
    EXPECT_TRUE(blend.Apply(5, false));
    EXPECT_EQ(RS(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_INVDESTCOLOR));

    EXPECT_FALSE(blend.Apply(-1, false));
    EXPECT_FALSE(blend.Apply(6, false));
    // A refused preset leaves current at 5, still matching what is on the device.
    EXPECT_EQ(blend.current, 5);
}

// Preset 3 multiplies the target by one minus the source colour. With the second argument true,
// entering it switches the fog colour and the stage's second colour argument, and leaving it
// switches them back.
TEST_F(RenderStateRecordsTest, DarkeningPresetSwitchesFogColourAndStageArgument) {
    DWORD arg = 0;
    auto ColorArg2 = [&] {
        Dev()->GetTextureStageState(0, D3DTSS_COLORARG2, &arg);
        return arg;
    };
    BlendPresetState blend;
    // The first colour is used outside preset 3 and the second inside it; the leading flag says
    // whether fog is on.
    blend.fog = {true, 0xFF808080, 0xFFFFFFFF};
    Dev()->SetRenderState(D3DRS_FOGCOLOR, 0xFF123456);

    ASSERT_TRUE(blend.Apply(3, false)); // not fog-aware: fog untouched
    EXPECT_EQ(RS(D3DRS_FOGCOLOR), 0xFF123456u);
    // Without this, current would still be 3, and the next call would count as leaving preset 3
    // and write the fog colour.
    blend.Reset();

    ASSERT_TRUE(blend.Apply(0, true));
    EXPECT_EQ(RS(D3DRS_FOGCOLOR), 0xFF123456u); // neither entering nor leaving 3
    ASSERT_TRUE(blend.Apply(3, true));
    EXPECT_EQ(RS(D3DRS_FOGCOLOR), 0xFFFFFFFFu);
    EXPECT_EQ(ColorArg2(), D3DTA_CURRENT | D3DTA_ALPHAREPLICATE);
    ASSERT_TRUE(blend.Apply(2, true));
    EXPECT_EQ(RS(D3DRS_FOGCOLOR), 0xFF808080u);
    EXPECT_EQ(ColorArg2(), D3DTA_DIFFUSE);

    blend.fog.fogOn = false; // fog off: the switch is skipped
    Dev()->SetRenderState(D3DRS_FOGCOLOR, 0xFF123456);
    ASSERT_TRUE(blend.Apply(3, true));
    EXPECT_EQ(RS(D3DRS_FOGCOLOR), 0xFF123456u);
}

TEST_F(RenderStateRecordsTest, NothingHappensWithoutADevice) {
    IDirect3DDevice9* device = D3DApp->Device;
    D3DApp->Device = nullptr;
    LightSet set;
    // The capabilities are left as they were, so the refusal comes from the absent device and not
    // from a lack of fog support.
    EXPECT_FALSE(set.SetFog(0, 0, 1, true));
    EXPECT_FALSE(set.SetLight(0, Directional(1)));
    LightSlot slot;
    EXPECT_FALSE(slot.Capture(0));
    EXPECT_FALSE(slot.Apply(0));
    {
        LightStateBlock block;
        EXPECT_FALSE(block.Save());
        EXPECT_FALSE(block.Apply());
        EXPECT_FALSE(block.Restore());
    }
    BlendPresetState blend;
    EXPECT_FALSE(blend.Apply(0, false));
    // A failed Apply must not be remembered; had current become 0, a later Apply(0) with a device
    // present would be skipped as a repeat.
    EXPECT_EQ(blend.current, 6);
    D3DApp->Device = device;
}

} // namespace
