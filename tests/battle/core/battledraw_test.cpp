// One battle frame on the recording null device: the order of the draw
// channels and effect layers with and without a field model and in a nested
// draw, the device states each pass runs under and their restoring, a frame
// with drawing off, the camera shake, units sharing a cell spread apart, and
// the Ctrl+T overlay.
#include "tests/battle/core/BattleHarness.h"

#include <cstring>
#include <limits>
#include <map>
#include <memory>

#include "battle/core/BattleDraw.h"
#include "engine/media/DIApplication.h"
#include "platform/dinput/script.h"

namespace {

using Harness::Unit;

// The fake effect layer writes its calls into this same list, so channel events, layers and effect
// calls land in one sequence and their relative order can be compared directly.
std::vector<std::string>& Log() {
    return Fixture::FakeEffects::calls;
}

// The device states a pass is checked for, read where an event happens.
struct States {
    DWORD src, dest, alphaRef, alphaTest, zWrite, zEnable, lighting, fog, fogColor, alphaFunc, depthBias,
        minFilter;
};
// Keyed by event name, so a later event of the same name replaces the earlier reading. Looking up
// an event that never happened inserts a States full of zeros, which matters wherever zero is also
// an expected value.
std::map<std::string, States> seen;

// Reads the value back from the device itself, so a check sees what a draw at that moment would
// run under.
DWORD RS(D3DRENDERSTATETYPE s) {
    DWORD v = 0;
    D3DApp->Device->GetRenderState(s, &v);
    return v;
}

void Note(const std::string& event) {
    Log().push_back(event);
    DWORD minFilter = 0;
    D3DApp->Device->GetSamplerState(0, D3DSAMP_MINFILTER, &minFilter);
    // The values fill States by position, so their order here has to follow the order of its
    // fields. The filter comes last and is read apart because it is a sampler state of stage 0,
    // not a render state.
    seen[event] = {RS(D3DRS_SRCBLEND),        RS(D3DRS_DESTBLEND),    RS(D3DRS_ALPHAREF),
                   RS(D3DRS_ALPHATESTENABLE), RS(D3DRS_ZWRITEENABLE), RS(D3DRS_ZENABLE),
                   RS(D3DRS_LIGHTING),        RS(D3DRS_FOGENABLE),    RS(D3DRS_FOGCOLOR),
                   RS(D3DRS_ALPHAFUNC),       RS(D3DRS_DEPTHBIAS),    minFilter};
}

// Logs every draw channel it listens to; may draw the frame again inside
// channel 10.
class Watcher : public BTLLISTENER {
  public:
    // Switches each channel off before enabling the listed ones, so a test hears exactly the
    // channels it names, and attaches once that choice is complete. The tests create the watcher
    // after its battle; as a local it is destroyed before the battle's own pointer.
    Watcher(BATTLESYSTEM* battle, std::vector<int> channels) : BTLLISTENER(battle) {
        for (int c = 0; c < BTLCH_COUNT; ++c)
            EnableChannel(c, false);
        for (int c : channels)
            EnableChannel(c, true);
        Attach(&battle->dispatcher);
    }
    bool OnChannel3() override { return Hear("ch3"); }
    bool OnChannel4(bool) override { return Hear("ch4"); }
    bool OnChannel5(bool) override { return Hear("ch5"); }
    bool OnChannel6(bool) override { return Hear("ch6"); }
    bool OnChannel7(bool) override { return Hear("ch7"); }
    bool OnChannel8(bool) override { return Hear("ch8"); }
    bool OnChannel9() override { return Hear("ch9"); }
    bool OnChannel10() override {
        Hear("ch10");
        if (nest) {
            // Cleared before the inner draw: that draw reaches channel 10 of this same watcher
            // again and would otherwise nest without end. The brackets in the log mark where the
            // inner frame begins and ends.
            nest = false;
            FRAMEMESSAGE message;
            message.drawEnabled = true;
            Log().push_back("[");
            battle->Draw(&message, nullptr);
            Log().push_back("]");
        }
        return true;
    }
    bool OnChannel11() override { return Hear("ch11"); }
    bool nest = false;

  private:
    bool Hear(const char* event) {
        Note(event);
        return true;
    }
};

class BattleDrawTest : public BattleHarness {
  protected:
    void SetUp() override {
        BattleHarness::SetUp();
        // The readings and the draw memory live outside the battle object, so they are reset here;
        // otherwise a test could pass or fail on what an earlier test's frames left behind.
        seen.clear();
        Battle_DrawMemory() = BATTLEDRAWMEMORY();
        // Layers go through Note because the tests check the states they are drawn under. The
        // update call below is logged by name alone, since just its place in the order is
        // compared.
        BattleSeam.Effect_DrawLayer = [](int layer) {
            Note("L" + std::to_string(layer));
            return true;
        };
        BattleSeam.Effect_UpdateAll = [](float) { Log().push_back("Effect_UpdateAll"); };
    }

    // A default message has drawing switched off, so a test that wants a picture has to enable it.
    static FRAMEMESSAGE Drawing() {
        FRAMEMESSAGE message;
        message.drawEnabled = true;
        return message;
    }
    // Empties the log first, so that afterwards it holds this one frame. The states in seen are
    // not emptied and keep readings from earlier frames until an event of the same name replaces
    // them.
    static void Draw(BATTLESYSTEM* battle) {
        Log().clear();
        const FRAMEMESSAGE message = Drawing();
        battle->Draw(&message, nullptr);
    }
};

TEST_F(BattleDrawTest, WithoutAFieldModelThePassesRunInTheirOrderUnderTheirStates) {
    auto battle = std::make_unique<BATTLESYSTEM>();
    // Channel 11 is listened to although the expected order has no "ch11": the overlay stays
    // silent in a battle where Ctrl+T has not been pressed.
    Watcher watcher(battle.get(), {3, 4, 5, 6, 7, 8, 9, 10, 11});
    battle->fieldEnv.ShadowBias = 2.5f;
    IDirect3DDevice9* device = D3DApp->Device;
    // The frame starts from values that differ from what its passes set, such as 77 against their
    // alpha references 32 and 96. This shows both which layers still run under the outer value and
    // whether the frame puts it back.
    device->SetRenderState(D3DRS_ALPHAREF, 77);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_FOGCOLOR, 0x123456);

    Draw(battle.get());
    const std::vector<std::string> expected = {"ch3",
                                               "Effect_BeginFrame",
                                               "Effect_UpdateAll",
                                               "ch6",
                                               "ch4",
                                               "L4",
                                               "L0", // shadow
                                               "ch5",
                                               "L1", // blended
                                               "L3",
                                               "ch8", // darkening
                                               "L2",
                                               "ch7", // additive
                                               "ch9",
                                               "ch10",
                                               "L5",
                                               "Effect_EndFrame"};
    EXPECT_EQ(Log(), expected);

    // Ground shadows darken: zero x source + inverse source colour, no depth
    // writes, black fog, the bias as float bits of 2 depth steps.
    const States& shadow = seen["ch6"];
    EXPECT_EQ(shadow.src, static_cast<DWORD>(D3DBLEND_ZERO));
    EXPECT_EQ(shadow.dest, static_cast<DWORD>(D3DBLEND_INVSRCCOLOR));
    EXPECT_EQ(shadow.zWrite, 0u);
    EXPECT_EQ(shadow.alphaRef, 32u);
    EXPECT_EQ(shadow.lighting, 0u);
    EXPECT_EQ(shadow.fogColor, 0u);
    // The field's bias of 2.5 is cut to 2 whole steps of 1/1048576, about -0.0000019. The sign is
    // negative because a smaller depth is nearer to the viewer, which lifts shadows off the ground
    // they lie on. Render states are DWORDs, so the float's bits are compared, not its value.
    const float bias = -2.0f / 1048576.0f;
    DWORD bits;
    std::memcpy(&bits, &bias, sizeof bits);
    EXPECT_EQ(shadow.depthBias, bits);
    EXPECT_EQ(seen["ch4"].alphaRef, 96u);
    EXPECT_EQ(seen["ch4"].dest, static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(seen["ch4"].depthBias, 0u) << "the bias only for the shadows";
    // Layers 4, 0 and 1 see the alpha reference from before the pass's own.
    EXPECT_EQ(seen["L4"].alphaRef, 77u);
    EXPECT_EQ(seen["L0"].alphaRef, 77u);
    EXPECT_EQ(seen["L1"].alphaRef, 77u);
    EXPECT_EQ(seen["L4"].alphaTest, 1u);
    EXPECT_EQ(seen["ch5"].alphaRef, 32u);
    EXPECT_EQ(seen["ch7"].dest, static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(seen["ch8"].src, static_cast<DWORD>(D3DBLEND_ZERO));
    EXPECT_EQ(seen["ch8"].dest, static_cast<DWORD>(D3DBLEND_INVSRCCOLOR));
    EXPECT_EQ(seen["ch9"].alphaRef, 96u);
    EXPECT_EQ(seen["ch9"].fog, 0u);
    // Without a depth test, and with an alpha function that lets each pixel through, channel 10
    // draws over the scene whatever lies in front.
    EXPECT_EQ(seen["ch10"].zEnable, 0u);
    EXPECT_EQ(seen["ch10"].alphaFunc, static_cast<DWORD>(D3DCMP_ALWAYS));
    EXPECT_EQ(seen["ch10"].minFilter, static_cast<DWORD>(D3DTEXF_POINT));
    // The last layer blends without an alpha test, so that fades show.
    EXPECT_EQ(seen["L5"].alphaTest, 0u);
    EXPECT_EQ(seen["L5"].src, static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(seen["L5"].dest, static_cast<DWORD>(D3DBLEND_INVSRCALPHA));

    // Everything the frame changed is back.
    EXPECT_EQ(RS(D3DRS_ALPHAREF), 77u);
    EXPECT_EQ(RS(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
    EXPECT_EQ(RS(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(RS(D3DRS_FOGCOLOR), 0x123456u);
    // The list must hold an entry before its last one is read. A depth of 1.0 is the far end of
    // the range, so whatever is drawn next is nearer than the cleared buffer.
    ASSERT_FALSE(Null()->Clears().empty());
    EXPECT_EQ(Null()->Clears().back().z, 1.0f);
}

// The field text's shadow bias, whatever it holds, gives the shadows a
// depth bias: a huge one keeps to the integer range of depth steps, an
// endless one or no number gives none.
TEST_F(BattleDrawTest, AnyShadowBiasOfTheFieldTextDrawsTheShadows) {
    // Builds the expected bits from a count of steps. As a float 2147483647 rounds to 2147483648,
    // so "1e20" ends at a bias of -2048 and "-1e20" at 2048. The rows without a bias expect a
    // plain 0 rather than bits(0), which would be negative zero and have its sign bit set.
    const auto bits = [](float steps) {
        const float bias = -steps / 1048576.0f;
        DWORD out;
        std::memcpy(&out, &bias, sizeof out);
        return out;
    };
    const struct {
        const char* text;
        DWORD want;
    } cases[] = {
        {"2.5", bits(2)},
        {"1e20", bits(2147483647.0f)},
        {"-1e20", bits(-2147483648.0f)},
        {"-2147483648", bits(-2147483648.0f)},
        {"1e39", 0}, // beyond the float range: endless
        {"0.5", 0},
    };
    WriteUnits({Unit(3, "Ann", 1, 1)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteField(std::string("@camera 0 0 0 30 40 60\n@shadow ") + c.text + " 0\n");
        GameMode = GAMEMODE_ADVENTURE;
        // Each row begins a new battle in place of the last one. The previous row's watcher is
        // already gone by then, since it ends with the loop body.
        ASSERT_EQ(Battle_Begin(1, 1, 1), 1);
        EXPECT_EQ(Battle_ShadowDepthBias(B()->fieldEnv.ShadowBias), c.want);
        Watcher watcher(B(), {6});
        seen.clear();
        Draw(B());
        // Has to come before the lookup below: had channel 6 not run, the lookup would insert
        // zeros and the rows that expect 0 would pass without any shadow pass.
        ASSERT_EQ(seen.count("ch6"), 1u);
        EXPECT_EQ(seen["ch6"].depthBias, c.want);
    }
    // Checked on the function directly, as none of the texts above gives a NaN.
    EXPECT_EQ(Battle_ShadowDepthBias(std::numeric_limits<float>::quiet_NaN()), 0u);
}

TEST_F(BattleDrawTest, OverlayAndLayerOneOnlyWithListenersAndANestedDrawLeavesTheEffectsAlone) {
    auto battle = std::make_unique<BATTLESYSTEM>();
    Watcher watcher(battle.get(), {3, 10});
    Draw(battle.get());
    // With listeners on channels 3 and 10 alone, layer 1 drops out of the frame, while layers 4,
    // 0, 3, 2 and 5 are still drawn in the usual order.
    const std::vector<std::string> bare = {
        "ch3", "Effect_BeginFrame", "Effect_UpdateAll", "L4", "L0", "L3", "L2", "ch10",
        "L5",  "Effect_EndFrame"};
    EXPECT_EQ(Log(), bare);

    watcher.nest = true;
    Draw(battle.get());
    // The inner frame repeats the channels and layers but has no begin, update or end call of the
    // effects, so effects advance once per outer frame however often it is drawn. Layer 5 appears
    // twice: the inner frame finishes with its own before the outer one goes on to its last layer.
    const std::vector<std::string> nested = {"ch3",
                                             "Effect_BeginFrame",
                                             "Effect_UpdateAll",
                                             "L4",
                                             "L0",
                                             "L3",
                                             "L2",
                                             "ch10",
                                             "[",
                                             "ch3",
                                             "L4",
                                             "L0",
                                             "L3",
                                             "L2",
                                             "ch10",
                                             "L5",
                                             "]",
                                             "L5",
                                             "Effect_EndFrame"};
    EXPECT_EQ(Log(), nested);
}

TEST_F(BattleDrawTest, WithDrawingOffOnlyTheWorldTransformIsSet) {
    auto battle = std::make_unique<BATTLESYSTEM>();
    Watcher watcher(battle.get(), {3, 4, 5, 6, 7, 8, 9, 10, 11});
    D3DXMATRIX moved;
    D3DXMatrixTranslation(&moved, 3, 4, 5);
    // Moves the world transform away from identity, so that finding identity after the frame
    // proves the frame set it. The records are cleared after this call, which leaves just what the
    // frame itself does to be checked.
    D3DApp->SetTransform(D3DTS_WORLD, &moved);
    Null()->ClearRecords();
    Log().clear();
    FRAMEMESSAGE off;
    // Calls the battle directly with a default message, because the Draw helper would switch
    // drawing on.
    battle->Draw(&off, nullptr);
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(Null()->Clears().empty());
    D3DXMATRIX world;
    D3DApp->Device->GetTransform(D3DTS_WORLD, &world);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // Compares all sixteen floats bit for bit.
    EXPECT_EQ(std::memcmp(&world, &identity, sizeof world), 0);
}

TEST_F(BattleDrawTest, TheFieldModelCallsThePassesBetweenItsGroups) {
    WriteUnits({Unit(3, "Ann", 1, 1), Unit(4, "Orc", 5, 5, UNITFLAG_ENEMY)});
    ASSERT_TRUE(StartFromScript());
    ASSERT_TRUE(FramesUntil([] { return GameMode == GAMEMODE_BATTLE; }));
    // Without a model the battle takes the other pass order, so the comparison below would be
    // about the wrong path.
    ASSERT_NE(B()->fieldModel, nullptr);
    Watcher watcher(B(), {3, 4, 5, 6, 7, 8, 9, 10});
    // Compared with a frame without a model, the subtractive group comes before the alpha group:
    // layer 3 and channel 8 now run ahead of channel 5 and layer 1, not after them.
    Draw(B());
    // The model's solid, subtractive, alpha and additive groups in its order.
    const std::vector<std::string> expected = {"ch3",
                                               "Effect_BeginFrame",
                                               "Effect_UpdateAll",
                                               "ch6",
                                               "ch4",
                                               "L4",
                                               "L0",
                                               "L3",
                                               "ch8",
                                               "ch5",
                                               "L1",
                                               "L2",
                                               "ch7",
                                               "ch9",
                                               "ch10",
                                               "L5",
                                               "Effect_EndFrame"};
    EXPECT_EQ(Log(), expected);
}

TEST_F(BattleDrawTest, AShakeMovesTheTargetByItsAmplitudeWithAlternatingSigns) {
    auto battle = std::make_unique<BATTLESYSTEM>();
    battle->fieldEnv.Camera.Set(D3DXVECTOR3(1, 2, 3), 0.3f, 0.5f, 40);
    // An unshaken frame gives the eye and target that the later frames are measured against.
    Draw(battle.get());
    D3DXVECTOR3 eye0, at0, up;
    D3D_GetCamera(&eye0, &at0, &up);
    EXPECT_EQ(at0, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(battle->ShownShake(), 0.0f);

    D3DXVECTOR3 previous(0, 0, 0);
    for (int frame = 0; frame < 4; ++frame) {
        // Set anew before each draw, because one drawn frame uses the shake up; the last draw of
        // this test, made without it, is back on the unshaken target.
        battle->SetCameraShake(0.5f);
        Draw(battle.get());
        EXPECT_EQ(battle->ShownShake(), 0.5f);
        D3DXVECTOR3 eye, at;
        D3D_GetCamera(&eye, &at, &up);
        // The target's offset has the length of the amplitude, 0.5, whatever its direction. From
        // one frame to the next all three of its components change sign, so the target swings from
        // one side of its resting point to the opposite one.
        const D3DXVECTOR3 moved = at - at0;
        EXPECT_NEAR(D3DXVec3Length(&moved), 0.5f, 1e-5f);
        const D3DXVECTOR3 eyeMoved = eye - eye0;
        EXPECT_LT(D3DXVec3Length(&eyeMoved), 1e-4f) << "the eye stays";
        // The first frame has no earlier offset to compare with; previous still holds its zero
        // start value.
        if (frame > 0) {
            EXPECT_NE(std::signbit(moved.x), std::signbit(previous.x));
            EXPECT_NE(std::signbit(moved.y), std::signbit(previous.y));
            EXPECT_NE(std::signbit(moved.z), std::signbit(previous.z));
        }
        previous = moved;
    }
    Draw(battle.get());
    D3DXVECTOR3 eye, at;
    D3D_GetCamera(&eye, &at, &up);
    EXPECT_EQ(at, at0) << "the environment's camera once the shake is spent";
}

class SpreadTest : public BattleDrawTest {
  protected:
    void SetUp() override {
        BattleDrawTest::SetUp();
        // A, B and C share one cell and so form a group to spread, while D stands alone on
        // another. The tests move C away when they need a group of two.
        WriteUnits({Unit(3, "A", 2, 2), Unit(4, "B", 2, 2), Unit(5, "C", 2, 2), Unit(6, "D", 6, 6)});
        ASSERT_TRUE(StartFromScript());
        ASSERT_TRUE(FramesUntil([] { return GameMode == GAMEMODE_BATTLE; }));
        a = UnitNamed("A");
        b = UnitNamed("B");
        c = UnitNamed("C");
        d = UnitNamed("D");
        // A failed assertion in SetUp keeps the test body from running, so the tests can use the
        // four pointers without checking them again.
        ASSERT_TRUE(a && b && c && d);
    }
    static void Put(Fixture::FakeUnit* u, float x, float z) {
        // The triple holds x, z and then the level, so z is the second value. The offset and its
        // call count are reset after the move, which keeps whatever the move does out of the
        // count.
        u->SetPosition(FloatTriple{x, z, 0}, 0, true);
        u->displayOffset = FloatTriple{0, 0, 0};
        u->displayOffsetCalls = 0;
    }
    // Distance on the ground between the given point and the place where the unit is shown, that
    // is its position plus its display offset. The level plays no part.
    static float Shown(Fixture::FakeUnit* u, float cx, float cz) {
        return std::hypot(u->GetPosition().x + u->displayOffset.x - cx,
                          u->GetPosition().z + u->displayOffset.z - cz);
    }
    Fixture::FakeUnit *a, *b, *c, *d;
};

TEST_F(SpreadTest, UnitsNearTheirCommonCentreArePushedOutAndOnesOnItStay) {
    // Three near the centre of their cell move out to 0.3 from it.
    Put(a, 2.1f, 2.0f);
    Put(b, 1.95f, 2.08f);
    Put(c, 1.95f, 1.92f);
    // Gives D an offset beforehand, so that the check further down shows it being taken away and
    // not merely absent.
    d->displayOffset = FloatTriple{1, 1, 0};
    B()->SpreadUnits();
    D3DXVECTOR3 centre;
    const D3DXVECTOR3 points[3] = {{2.1f, 0, 2.0f}, {1.95f, 0, 2.08f}, {1.95f, 0, 1.92f}};
    float radius;
    // The centre is computed from the same three points instead of being written down as a number.
    // It lies near (2, 2), with each unit about 0.1 away, well inside the 0.3 they are pushed out
    // to.
    D3DXComputeBoundingSphere(points, 3, sizeof(D3DXVECTOR3), &centre, &radius);
    for (Fixture::FakeUnit* u : {a, b, c}) {
        EXPECT_EQ(u->displayOffsetCalls, 1);
        EXPECT_NEAR(Shown(u, centre.x, centre.z), 0.3f, 1e-4f);
        EXPECT_EQ(u->displayOffset.level, 0.0f);
    }
    EXPECT_EQ(d->displayOffset.x, 0.0f) << "alone on its cell: no offset";
    EXPECT_TRUE(B()->spreadLayoutDirty) << "spreads again next frame";

    // Two on one point keep their offsets.
    c->SetPosition(FloatTriple{6, 6, 0}, 0, true);
    // With C moved over to D's cell, A and B are the whole group here. Both stand exactly on their
    // common centre, which gives no direction to push them in, so the 0.2 set on A after this
    // reset has to survive with no offset call made.
    Put(a, 2, 2);
    Put(b, 2, 2);
    a->displayOffset = FloatTriple{0.2f, 0, 0};
    B()->SpreadUnits();
    EXPECT_EQ(a->displayOffsetCalls, 0);
    EXPECT_EQ(b->displayOffsetCalls, 0);
    EXPECT_EQ(a->displayOffset.x, 0.2f);
    // A unit whose offset is held is not counted.
    Put(a, 2.1f, 2);
    Put(b, 1.9f, 2);
    // B stays on the cell but is held, so A is treated as alone there and gets one call that sets
    // a zero offset, although B is just 0.2 away.
    b->holdCount = 1;
    B()->SpreadUnits();
    EXPECT_EQ(b->displayOffsetCalls, 0);
    EXPECT_EQ(a->displayOffsetCalls, 1) << "alone among the counted: back to no offset";
    EXPECT_EQ(a->displayOffset.x, 0.0f);
}

TEST_F(SpreadTest, TiesAlternateBetweenTheTwoTurns) {
    // Leaves A and B as a pair, one vote for each turn, which is what makes the tie.
    c->SetPosition(FloatTriple{4, 4, 0}, 0, true);
    std::vector<float> turns;
    for (int i = 0; i < 4; ++i) {
        // Both shown towards +z: the one east of the centre votes for its
        // left turn, the one west for its right turn.
        Put(a, 2.1f, 2);
        Put(b, 1.9f, 2);
        // Set after Put, which would zero it. Each round starts from the same positions and
        // offsets, so a different result can come just from what the battle remembers between two
        // SpreadUnits calls.
        a->displayOffset = b->displayOffset = FloatTriple{0, 0.2f, 0};
        B()->SpreadUnits();
        // The centre lies halfway between x 2.1 and 1.9, at (2, 2). Both units end 0.3 from it and
        // on opposite sides in z.
        EXPECT_NEAR(Shown(a, 2, 2), 0.3f, 1e-4f);
        EXPECT_NEAR(Shown(b, 2, 2), 0.3f, 1e-4f);
        EXPECT_NE(std::signbit(a->displayOffset.z), std::signbit(b->displayOffset.z));
        // The sign of A's z offset tells which turn won the round. The checks after the loop
        // expect it to alternate over the four rounds, for example plus, minus, plus, minus.
        turns.push_back(a->displayOffset.z);
    }
    EXPECT_NE(std::signbit(turns[0]), std::signbit(turns[1]));
    EXPECT_EQ(std::signbit(turns[0]), std::signbit(turns[2]));
    EXPECT_NE(std::signbit(turns[2]), std::signbit(turns[3]));
}

TEST_F(BattleDrawTest, CtrlTCyclesTheDebugOverlayThroughThreeStates) {
    Plat_DInputUseScripted();
    ASSERT_EQ(DI_Create(nullptr), DI_OK);
    HWND const window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x4321));
    ASSERT_EQ(DIApplication::SetKeyboardDevice(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    auto battle = std::make_unique<BATTLESYSTEM>();
    Watcher watcher(battle.get(), {11});
    // Plays one press of T over two frames, key down and key up, and returns whether the first of
    // them reached channel 11. Ctrl keeps its state through the second frame, so a press made with
    // Ctrl held also leaves T seen up and the next press ready to count.
    auto press = [&](bool ctrl) {
        Plat_DInputScriptKey(29, ctrl);
        Plat_DInputScriptKey(20, true);
        DIApplication::Poll(DI_ALL);
        Draw(battle.get());
        // Read before the second draw, which empties the log. The overlay is the last event of a
        // frame, after the effects' end call, so looking at the end of the log is enough.
        const bool heard = !Log().empty() && Log().back() == "ch11";
        Plat_DInputScriptKey(20, false);
        DIApplication::Poll(DI_ALL);
        Draw(battle.get());
        return heard;
    };
    EXPECT_FALSE(press(false)) << "T alone does nothing";
    // A press counts once T was seen up with Ctrl down.
    Plat_DInputScriptKey(29, true);
    // The press before this left Ctrl up, so one frame with Ctrl down and T up is needed first.
    // That frame alone must not switch anything on.
    DIApplication::Poll(DI_ALL);
    Draw(battle.get());
    EXPECT_FALSE(battle->debugOverlay[0]);
    // Three presses go round once: the first turns on flag 0 alone, the second turns on flag 1 as
    // well as being heard, and the third clears both, so channel 11 falls silent.
    EXPECT_TRUE(press(true));
    EXPECT_TRUE(battle->debugOverlay[0]);
    EXPECT_FALSE(battle->debugOverlay[1]);
    EXPECT_TRUE(press(true));
    EXPECT_TRUE(battle->debugOverlay[1]);
    EXPECT_FALSE(press(true));
    EXPECT_FALSE(battle->debugOverlay[0]);
    EXPECT_FALSE(battle->debugOverlay[1]);
    EXPECT_EQ(battle->log.GetItemCount(), 0) << "the queued text is dropped while off";
    // Lets go of Ctrl and closes the input again, so the scripted key is not still down when
    // another test reads the keyboard.
    Plat_DInputScriptKey(29, false);
    DI_Destroy();
}

} // namespace
