/*
 * Exercises guards that save Direct3D device states, in some cases write new ones, and put the old
 * values back when they are destroyed. The usual pattern gives the device a known value, opens a
 * guard in an inner block, reads the device there and reads it again after the block closes.
 * Setters save and then write the listed values; savers leave the writing to the caller. The
 * device is shared by nested guards, so correct unwinding depends on C++ destroying them in
 * reverse order of construction.
 */
#include "engine/graphics/RenderStateGuards.h"
#include "tests/engine/D3DFixture.h"

#include <memory>

namespace {

using RenderStateGuardsTest = D3DFixture;

// Seeded with 0xDEAD so that a read which leaves v untouched matches none of the values the tests
// expect, instead of passing for a 0.
DWORD RS(D3DRENDERSTATETYPE s) {
    DWORD v = 0xDEAD;
    D3DApp->Device->GetRenderState(s, &v);
    return v;
}

TEST_F(RenderStateGuardsTest, SetterRestoresOnScopeExit) {
    D3DApp->Device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    {
        const RenderStateValue states[] = {{D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_ZENABLE, D3DZB_FALSE}};
        RenderStateSetter guard(states, 2);
        EXPECT_EQ(RS(D3DRS_ALPHABLENDENABLE), 1u);
        EXPECT_EQ(RS(D3DRS_ZENABLE), static_cast<DWORD>(D3DZB_FALSE));
    }
    EXPECT_EQ(RS(D3DRS_ALPHABLENDENABLE), 0u);
    // Nothing in this test sets D3DRS_ZENABLE before the guard, so this relies on the fixture's
    // device starting with D3DZB_TRUE.
    EXPECT_EQ(RS(D3DRS_ZENABLE), static_cast<DWORD>(D3DZB_TRUE));
}

TEST_F(RenderStateGuardsTest, SameStateTwiceRestoresTheFirstReading) {
    D3DApp->Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    {
        const RenderStateValue states[] = {{D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                                           {D3DRS_SRCBLEND, D3DBLEND_ZERO}};
        // Entries are written in list order, so D3DBLEND_ZERO wins inside the scope. The way back
        // must end on ONE; finishing with a reading taken after the first entry was written would
        // leave SRCALPHA on the device.
        RenderStateSetter guard(states, 2);
        EXPECT_EQ(RS(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ZERO));
    }
    EXPECT_EQ(RS(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ONE));
}

TEST_F(RenderStateGuardsTest, NestedGuardsUnwindInScopeOrder) {
    D3DApp->Device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    const RenderStateValue on[] = {{D3DRS_FOGENABLE, TRUE}};
    const RenderStateValue off[] = {{D3DRS_FOGENABLE, FALSE}};
    {
        RenderStateSetter outer(on, 1);
        {
            // The inner guard saves the TRUE written by the outer one, not the original FALSE, so
            // the state runs FALSE, TRUE, FALSE, TRUE, FALSE over the test.
            RenderStateSetter inner(off, 1);
            EXPECT_EQ(RS(D3DRS_FOGENABLE), 0u);
        }
        EXPECT_EQ(RS(D3DRS_FOGENABLE), 1u);
    }
    EXPECT_EQ(RS(D3DRS_FOGENABLE), 0u);
}

TEST_F(RenderStateGuardsTest, EmptyAndUnreadableEntriesAreSkipped) {
    D3DApp->Device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    const RenderStateValue states[] = {
        {static_cast<D3DRENDERSTATETYPE>(0), 1},
        {static_cast<D3DRENDERSTATETYPE>(5000), 1}, // no such state: cannot be read
        {D3DRS_ALPHABLENDENABLE, TRUE},
    };
    {
        // The bad entries are passed over without ending the list: the blend entry comes after
        // both and must still be written and restored.
        RenderStateSetter guard(states, 3);
        EXPECT_EQ(RS(D3DRS_ALPHABLENDENABLE), 1u);
    }
    EXPECT_EQ(RS(D3DRS_ALPHABLENDENABLE), 0u);
    // A count of 0 or less saves nothing.
    RenderStateSetter none(states, -1);
    // The list still holds TRUE for this state, so reading 0 shows that a negative count writes
    // nothing either.
    EXPECT_EQ(RS(D3DRS_ALPHABLENDENABLE), 0u);
}

TEST_F(RenderStateGuardsTest, SaverOnlyRestores) {
    D3DApp->Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    {
        // The value D3DBLEND_ZERO is ignored by a saver; just the state's name matters, as the
        // unchanged ONE below shows.
        const RenderStateValue states[] = {{D3DRS_DESTBLEND, D3DBLEND_ZERO}};
        RenderStateSaver saver(states, 1);
        EXPECT_EQ(RS(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
        D3DApp->Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    EXPECT_EQ(RS(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
}

TEST_F(RenderStateGuardsTest, TextureStageAndSamplerGuards) {
    IDirect3DDevice9* device = D3DApp->Device;
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    {
        const TextureStageStateValue stages[] = {{1, D3DTSS_COLOROP, D3DTOP_MODULATE}};
        TextureStageStateSetter stageGuard(stages, 1);
        const SamplerStateValue samplers[] = {{0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR}};
        SamplerStateSetter samplerGuard(samplers, 1);
        // The last member is a filler: the saver restores the WRAP it reads from the device, not
        // the 0 given here.
        const SamplerStateValue saved[] = {{0, D3DSAMP_ADDRESSU, 0}};
        SamplerStateSaver saver(saved, 1);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        DWORD v = 0;
        device->GetTextureStageState(1, D3DTSS_COLOROP, &v);
        EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_MODULATE));
        device->GetSamplerState(0, D3DSAMP_MINFILTER, &v);
        EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_LINEAR));
    }
    DWORD v = 0;
    device->GetTextureStageState(1, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_DISABLE));
    device->GetSamplerState(0, D3DSAMP_MINFILTER, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTEXF_POINT));
    device->GetSamplerState(0, D3DSAMP_ADDRESSU, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTADDRESS_WRAP));
}

TEST_F(RenderStateGuardsTest, SetterTellsTheValueItSaved) {
    D3DApp->Device->SetRenderState(D3DRS_ALPHAREF, 96);
    D3DApp->Device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    const RenderStateValue states[] = {{D3DRS_ALPHAREF, 32},
                                       {D3DRS_ALPHATESTENABLE, TRUE},
                                       {D3DRS_ALPHAREF, 8},
                                       {static_cast<D3DRENDERSTATETYPE>(5000), 1}};
    // D3DRS_ALPHAREF goes from 96 to 32 to 8. The guard has to remember 96, the reading from
    // before its own first write.
    RenderStateSetter guard(states, 4);
    EXPECT_EQ(RS(D3DRS_ALPHAREF), 8u);
    // Listed twice: the value from before the first entry.
    EXPECT_EQ(guard.SavedValue(D3DRS_ALPHAREF), 96u);
    // This 0 is a genuine saved FALSE. States the guard did not save also answer 0, so a caller
    // cannot tell the two cases apart by the value alone.
    EXPECT_EQ(guard.SavedValue(D3DRS_ALPHATESTENABLE), 0u);
    // Not listed, unreadable, or the empty state: 0.
    D3DApp->Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    // The device holds D3DBLEND_ONE at this point, so a 0 proves that the answer comes from the
    // guard's own records and not from a fresh device read.
    EXPECT_EQ(guard.SavedValue(D3DRS_SRCBLEND), 0u);
    EXPECT_EQ(guard.SavedValue(static_cast<D3DRENDERSTATETYPE>(5000)), 0u);
    EXPECT_EQ(guard.SavedValue(static_cast<D3DRENDERSTATETYPE>(0)), 0u);
}

TEST_F(RenderStateGuardsTest, ScopeSetsOneStateForItsScope) {
    D3DApp->Device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    {
        // Takes a single state by value instead of an array and a count, and nests in the same way
        // as the list guards.
        RenderStateScope scope({D3DRS_ZWRITEENABLE, FALSE});
        EXPECT_TRUE(scope.IsActive());
        EXPECT_EQ(RS(D3DRS_ZWRITEENABLE), 0u);
        {
            RenderStateScope inner({D3DRS_ZWRITEENABLE, TRUE});
            EXPECT_EQ(RS(D3DRS_ZWRITEENABLE), 1u);
        }
        EXPECT_EQ(RS(D3DRS_ZWRITEENABLE), 0u);
    }
    EXPECT_EQ(RS(D3DRS_ZWRITEENABLE), 1u);
    // A state that cannot be read is not set, and nothing is put back.
    RenderStateScope unreadable({static_cast<D3DRENDERSTATETYPE>(5000), 7});
    // IsActive tells whether the state was read and set, so it is false both for an unreadable
    // state and for the empty state 0.
    EXPECT_FALSE(unreadable.IsActive());
    RenderStateScope empty({static_cast<D3DRENDERSTATETYPE>(0), 7});
    EXPECT_FALSE(empty.IsActive());
}

TEST_F(RenderStateGuardsTest, StageSetterRestoresThroughItsSaverBase) {
    IDirect3DDevice9* device = D3DApp->Device;
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    {
        const TextureStageStateValue stages[] = {{0, D3DTSS_COLOROP, D3DTOP_MODULATE2X},
                                                 {0, static_cast<D3DTEXTURESTAGESTATETYPE>(0), 1},
                                                 {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
                                                 {99, D3DTSS_COLOROP, D3DTOP_ADD}};
        // The guard is deleted through a pointer to its saver base, so the restore has to work
        // from there. The list mixes two good entries with an empty type and stage 99, which is
        // beyond the device's stages; the good ones must take effect regardless of their
        // neighbours.
        std::unique_ptr<TextureStageStateSaver> guard = std::make_unique<TextureStageStateSetter>(stages, 4);
        DWORD v = 0;
        device->GetTextureStageState(0, D3DTSS_COLOROP, &v);
        EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_MODULATE2X));
        device->GetTextureStageState(0, D3DTSS_ALPHAOP, &v);
        EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_MODULATE));
    }
    DWORD v = 0;
    device->GetTextureStageState(0, D3DTSS_COLOROP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_MODULATE));
    device->GetTextureStageState(0, D3DTSS_ALPHAOP, &v);
    EXPECT_EQ(v, static_cast<DWORD>(D3DTOP_SELECTARG1));
}

} // namespace
