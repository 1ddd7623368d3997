// The sample battle's effects on the OpenGL device. Each effect the battle
// uses is asked for the way the battle asks for it (its BtEffect record,
// spawned on the pieces of field 1 from the built game00.dat); the frames
// read back show it in the target's region at fixed times, and show the
// field as it was without it once it has ended. The finisher holds the
// camera and darkens the field and gives both back; the weather falls over
// the field until it is stopped. The move and target areas show whole over
// the ground. And the story's battle played on by a party that only waits,
// at fixed times after the battle asks for its effects: a blow shows its
// hit effect and its number together on its target, the warlord's finisher
// its cut-in, and the party's next turn has the field lit again.
#include "tests/battle/core/BattleHarness.h"
#include "tests/sample/SamplePack.h"
#include "tests/sample/SampleTurns.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/Wiring.h"
#include "battle/core/BattleEffect.h"
#include "battle/core/BattleObjects.h"
#include "battle/core/TurnList.h"
#include "effect/catalogue/CharacterCutIn.h"
#include "effect/framework/Effect.h"
#include "effect/framework/Weather.h"
#include "engine/data/File.h"
#include "engine/data/PathKind.h"
#include "engine/core/Random.h"
#include "engine/media/DIApplication.h"
#include "script/AdventureScene.h"
#include "script/ScriptSeams.h"
#include "sprite/BillboardCore.h"
#include "sprite/SpriteAnime.h"
#include "tests/engine/GlDevice.h"
#include "tests/battle/units/RulesFixture.h"
#include "tests/fixtures/RulesRecords.h"

namespace {

struct Box {
    int x0, y0, x1, y1;
    int Area() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
};

int Brightness(D3DCOLOR c) {
    return RedOf(c) + GreenOf(c) + BlueOf(c);
}

class SampleEffectsGlTest : public BattleHarness {
  protected:
    explicit SampleEffectsGlTest(UINT w = 320, UINT h = 240) : width(w), height(h) {}
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
        BattleHarness::SetUp();
        // The harness made the null device; these frames are read back from
        // the OpenGL one.
        D3DApp->Device->EndScene();
        D3D_DestroyAll();
        window = GlDevice_Window("sampleeffects", width, height);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(GlDevice_Create(window, width, height));
        ScreenWidth = width;
        ScreenHeight = height;

        // The sample's field and tables come from the pack; the rules layer
        // keeps nothing of a case before (a gem set in an amulet).
        RulesFixture_Clear();
        ASSERT_TRUE(SamplePack_Install(*folders));

        App_WireLibraries();
        ASSERT_NO_FATAL_FAILURE(StartTheBattle());
        folders->ClearLog();
    }
    // A common battle script whose opening does nothing, so that the field
    // stays as it is between the frames compared; then frames until the
    // battle waits for the player's command, and the camera has come to the
    // unit whose turn it is.
    virtual void StartTheBattle() {
        WriteScript("battle", ".label open\nend\n.label lost_party\nend\n.label lost_neutral\nend\n"
                              ".label lost_boss\nend\n.label lost_enemy\nend\n");
        ASSERT_TRUE(StartFromScript()) << (folders->Lines().empty() ? "" : folders->Lines().back());
        SpriteAnime_UpdateAll(16);
        for (int i = 0; i < 1200 && Kind() != CONTROLKIND_INPUT; ++i)
            Tick();
        ASSERT_EQ(Kind(), CONTROLKIND_INPUT);
        Run(1.0);
    }
    void TearDown() override {
        if (!window) return;
        Weather_Stop();
        Weather_Params() = WeatherParams{};
        SpriteAnime_DeleteAll();
        // As the program's shut-down: the sprites' buffers go with this
        // device, where the next case's would have drawn into them.
        Battle_Instance(BATTLE_INSTANCE_DELETE);
        BillboardCore::Instance().Clear();
        BattleHarness::TearDown();
        // The harness reloaded the battle's tables while the pack was still there.
        Fixture::ForgetRulesTables();
        File_ReleasePacks();
        DestroyWindow(window);
        Plat_UseTestWindowBackend();
    }

    // One frame of the tick drawn into the back buffer, and its pixels. The
    // sprites' own animes stand still, so that only the effects change the
    // picture.
    void Tick(double dt = Harness::kStep) {
        IDirect3DDevice9* device = D3DApp->Device;
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        Plat_AdvanceFakeClock(dt);
        SpriteAnime_UpdateAll(0);
        if (GameMode == GAMEMODE_ADVENTURE)
            ScriptMachine.RunScripts(static_cast<float>(dt));
        else
            Battle_Frame(dt, nullptr);
        SpriteAnime_DrawPending();
        EXPECT_EQ(device->EndScene(), D3D_OK);
    }
    // The last frame's pixels.
    std::vector<D3DCOLOR> Pixels() const { return GlDevice_BackBufferPixels(width, height); }
    std::vector<D3DCOLOR> Draw(double dt = Harness::kStep) {
        Tick(dt);
        return Pixels();
    }
    // Frames for about `seconds`; the last one's pixels.
    std::vector<D3DCOLOR> Run(double seconds) {
        Tick();
        for (double t = Harness::kStep; t < seconds - 1e-6; t += Harness::kStep)
            Tick();
        return Pixels();
    }

    BTLOBJECT* Piece(const char* name) const {
        if (!name) return nullptr;
        if (std::string(name) == "Barrel") {
            const std::vector<BREAKABLE*>& b = B()->GetBreakables();
            return b.empty() ? nullptr : b[0];
        }
        return UnitNamed(name);
    }

    // 24 pixels around a world point on screen, clipped to it.
    Box Around(const D3DXVECTOR3& world) const {
        D3DXVECTOR3 screen;
        B()->view.Project(&screen, &world);
        const int x = static_cast<int>(screen.x), y = static_cast<int>(screen.y), r = 24;
        return {std::max(0, x - r), std::max(0, y - r), std::min<int>(width - 1, x + r),
                std::min<int>(height - 1, y + r)};
    }
    Box Screen() const { return {0, 0, static_cast<int>(width) - 1, static_cast<int>(height) - 1}; }

    // Pixels of the box brighter than in `before` by more than 48 in the sum
    // of their channels: the field only darkens while an effect plays, so
    // these are the effect's own.
    int Brighter(const std::vector<D3DCOLOR>& now, const std::vector<D3DCOLOR>& before,
                 const Box& box) const {
        int n = 0;
        for (int y = box.y0; y <= box.y1; ++y)
            for (int x = box.x0; x <= box.x1; ++x) {
                const size_t i = static_cast<size_t>(y) * width + static_cast<size_t>(x);
                n += Brightness(now[i]) - Brightness(before[i]) > 48;
            }
        return n;
    }
    // Pixels of the box that differ from `before` by more than 24 in a channel.
    int Differing(const std::vector<D3DCOLOR>& now, const std::vector<D3DCOLOR>& before,
                  const Box& box) const {
        int n = 0;
        for (int y = box.y0; y <= box.y1; ++y)
            for (int x = box.x0; x <= box.x1; ++x) {
                const size_t i = static_cast<size_t>(y) * width + static_cast<size_t>(x);
                n += !GlDevice_Near(now[i], before[i], 24);
            }
        return n;
    }

    static int LiveEffects() {
        int n = 0;
        for (int32_t count : Effect_Manager().liveCount)
            n += count;
        return n;
    }
    static float FieldLight() { return *B()->fieldEnv.LightScale(); }

    // After the end: nothing of the effect left, the camera free, the field's
    // light whole, and the picture as it was before.
    void ExpectGone(const std::vector<D3DCOLOR>& before, int liveBefore, const Box& box, const char* name) {
        const std::vector<D3DCOLOR> after = Draw();
        EXPECT_EQ(LiveEffects(), liveBefore) << name;
        EXPECT_FALSE(B()->camera.IsHeld()) << name;
        EXPECT_FLOAT_EQ(FieldLight(), 1.0f) << name;
        EXPECT_LE(Differing(after, before, box), box.Area() / 100) << name << ": drawn after its end";
    }
    const UINT width, height;
    HWND window = nullptr;
};

// The picture the comparisons rest on: the field fills it and stands still
// while no effect plays.
TEST_F(SampleEffectsGlTest, TheFieldStandsStillWithoutEffects) {
    const std::vector<D3DCOLOR> before = Run(0.2);
    ASSERT_EQ(before.size(), static_cast<size_t>(width) * height);
    int lit = 0;
    for (D3DCOLOR c : before)
        lit += Brightness(c) > 30;
    EXPECT_GT(lit, static_cast<int>(width * height / 2)) << "the field fills the picture";
    EXPECT_EQ(Differing(Run(2.0), before, Screen()), 0);
}

// The areas the player's orders light up lie on the ground: they show whole
// over their cells, where drawn at the ground's own depth the software
// renderer showed them striped and full of holes (the cursor's tile is drawn
// the same way).
TEST_F(SampleEffectsGlTest, RangePanelsShowWholeOverTheGround) {
    BTLCURSOR& cursor = B()->cursor;
    GRIDSYS& grid = B()->grid;
    const GRIDPOINT at = cursor.GetCell();
    ASSERT_GE(at.x, 0);
    cursor.ClearPanels();
    const std::vector<D3DCOLOR> before = Draw();
    // The empty cells about the acting unit, as a move area shows them (the
    // barrel's raised cell left out).
    std::vector<GRIDPOINT> cells;
    for (int32_t z = 0; z < grid.GetHeight(); ++z)
        for (int32_t x = 0; x < grid.GetWidth(); ++x) {
            const GRIDPOINT cell{x, z, 0};
            if (std::abs(x - at.x) + std::abs(z - at.z) <= 3 && !B()->FindUnitAt(cell, UNITFILTER(), 0) &&
                grid.GetCell(cell)->raising.empty())
                cells.push_back(cell);
        }
    cursor.SetPanelCells(cells, 0);
    cursor.SetPanelColour(0xFFFF00FF, 0);
    cursor.SetPanelCentre(at, 0);
    const std::vector<D3DCOLOR> lit = Draw();
    // Each cell's middle, where no unit, barrel or turn list stands before
    // it: the pixels the area changed there.
    int seen = 0;
    for (const GRIDPOINT& cell : cells) {
        D3DXVECTOR3 screen;
        B()->view.Project(&screen, &grid.GetCell(cell)->effective.world);
        const Box box{static_cast<int>(screen.x) - 3, static_cast<int>(screen.y) - 3,
                      static_cast<int>(screen.x) + 3, static_cast<int>(screen.y) + 3};
        if (box.x0 < 4 || box.y0 < 4 || box.x1 >= static_cast<int>(width) - 48 ||
            box.y1 >= static_cast<int>(height) - 4)
            continue;
        ++seen;
        EXPECT_GE(Differing(lit, before, box) * 100 / box.Area(), 95) << "cell " << cell.x << "," << cell.z;
    }
    EXPECT_GE(seen, 6);
}

// The turn list under falling snow: each portrait shows its unit's coat as
// it is, not lightened by the field and the flakes behind it, and no later
// portrait covers it; each party unit's gauge plate shows the HP gauge
// filled in its trough as far as the unit's HP goes.
TEST_F(SampleEffectsGlTest, TheTurnListsPortraitsStandSolidInTheirFrames) {
    ScriptWeather.SetParams(WEATHER_SNOW, 1.0f, 1.0f, 1.0f, nullptr);
    ScriptWeather.Start(1, 0, 1);
    Run(1.0);
    // The coats of the sample's unit sheets.
    const std::map<std::string, D3DCOLOR> coats = {{"Lirael", 0x3A6AD0},
                                                   {"Kaden", 0xA04030},
                                                   {"Warlord", 0x502060},
                                                   {"Bandit", 0x707048},
                                                   {"Archer", 0x487048}};
    constexpr D3DCOLOR kHp = 0xE04848; // the HP strip's middle rows
    constexpr D3DCOLOR kTrough = 0x06080F;
    const TURNLIST& list = B()->panel.GetTurnList();
    const PANELLAYOUT& layout = list.GetLayout();
    const float s = layout.scale;
    ASSERT_EQ(list.GetShownCount(), static_cast<int32_t>(coats.size()));
    // Over a few frames, as the flakes fall behind the list.
    for (int frame = 0; frame < 3; ++frame) {
        const std::vector<D3DCOLOR> pixels = Run(0.2);
        auto at = [&](float x, float y) {
            return pixels[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
        };
        int parties = 0;
        for (int32_t i = 0; i < list.GetShownCount(); ++i) {
            const TURNLISTENTRY& e = list.GetEntries()[static_cast<size_t>(i)];
            const std::string name(Battle::FieldText(e.unit->GetFieldInfo().name));
            SCOPED_TRACE(testing::Message() << name << ", frame " << frame);
            ASSERT_EQ(coats.count(name), 1u);
            // The coat's middle, (32, 50) of the unit's first frame.
            EXPECT_TRUE(GlDevice_Near(at(e.position.x + 24 * s, e.position.y + 42 * s), coats.at(name), 8))
                << "the coat";
            if (!e.unit->IsParty()) continue;
            ++parties;
            // The HP gauge's middle row: the strip as far as the ratio goes,
            // the trough after it.
            const float ratio = TurnList_GaugeRatio(UnitInfo_Float(e.info, UNITINFO_HP),
                                                    UnitInfo_Float(e.info, UNITINFO_MAX_HP));
            ASSERT_GT(ratio, 0.25f);
            const float row = e.position.y + 12 * s;
            const float left = e.position.x + layout.hpGauge.dstX;
            const float gauge = layout.hpGauge.dstWidth;
            EXPECT_TRUE(GlDevice_Near(at(left + gauge * ratio / 2, row), kHp, 24)) << "the HP gauge";
            if (ratio < 0.9f) {
                EXPECT_TRUE(GlDevice_Near(at(left + gauge * (1 + ratio) / 2, row), kTrough, 24))
                    << "its trough";
            }
        }
        EXPECT_EQ(parties, 2);
    }
}

// One effect the battle asks for: from the source piece (null: none) to the
// target piece, with the caller's value; its own pixels in the target's
// region at each time after the request, and gone by `endBy`.
struct EffectCase {
    const char* name;
    int32_t id; // BtEffect record
    const char* target;
    const char* source;
    uint32_t value;
    std::vector<double> times;
    int brighter; // at least this many of the region's pixels at each time
    double endBy;
};

// Test names show the case's name rather than its bytes.
void PrintTo(const EffectCase& c, std::ostream* os) {
    *os << c.name;
}

class SampleEffectCaseGlTest : public SampleEffectsGlTest,
                               public ::testing::WithParamInterface<EffectCase> {};

TEST_P(SampleEffectCaseGlTest, ShowsInTheTargetRegionAndLeavesNothingAfterItsEnd) {
    const EffectCase& c = GetParam();
    const Battle::BTEFFECT_RECORD* record = Battle_FindEffect(c.id);
    ASSERT_NE(record, nullptr) << c.id;
    if (record->effectNumber == 0)
        GTEST_SKIP() << "BtEffect " << c.id << " of the sample names no effect number: nothing to launch";
    BTLOBJECT* target = Piece(c.target);
    BTLOBJECT* source = Piece(c.source);
    ASSERT_NE(target, nullptr) << c.target;
    D3DXVECTOR3 middle;
    target->GetMiddleWorldPoint(&middle);
    EFFECTPOINT at = EFFECTPOINT::On(target, EFFECTPOINT_TARGET);
    if (target->GetKind() == BTLOBJECT_BREAKABLE) {
        // The barrel's effect comes with its break: the barrel leaves the board
        // and the effect rises where it stood.
        D3DXVECTOR3 ground;
        target->GetLowerWorldPoint(&ground);
        ASSERT_TRUE(B()->RemoveBreakable(static_cast<BREAKABLE*>(target)));
        at = EFFECTPOINT::At(ground);
    }
    const EFFECTPOINT from = source ? EFFECTPOINT::On(source, EFFECTPOINT_SOURCE) : at;
    // The camera on the target, as the battle turns it to an action's aim.
    B()->camera.SetLookAt(middle, 0);
    const std::vector<D3DCOLOR> before = Run(1.0);
    const Box box = Around(middle);
    ASSERT_GT(box.Area(), 40 * 40) << "the target is in the picture";
    const int liveBefore = LiveEffects();
    ASSERT_TRUE(Battle_SpawnEffectFrom(B(), c.id, &at, source ? &from : nullptr, c.value, nullptr));
    double now = 0;
    for (double time : c.times) {
        const std::vector<D3DCOLOR> frame = Run(time - now);
        now = time;
        EXPECT_GE(Brighter(frame, before, box), c.brighter) << c.name << " at " << time << " s";
    }
    Run(c.endBy - now);
    ExpectGone(before, liveBefore, box, c.name);
}

// The units that are not the target are the sources. The floating number's
// digits are small: a few pixels.
INSTANTIATE_TEST_SUITE_P(
    SampleBattle, SampleEffectCaseGlTest,
    ::testing::Values(EffectCase{"FlameSpell", 1, "Kaden", "Bandit", 0, {0.6, 0.8, 1.0}, 40, 3.0},
                      EffectCase{"FrostSpell", 8, "Kaden", "Bandit", 0, {0.2, 0.6}, 100, 3.0},
                      EffectCase{"Arrow", 150, "Kaden", "Archer", 0, {0.3, 0.5}, 100, 2.5},
                      EffectCase{"MeleeHit", 90, "Kaden", "Bandit", 0, {0.05, 0.2}, 100, 2.0},
                      EffectCase{"FloatingNumber", 76, "Kaden", nullptr, 25, {0.1, 0.4}, 8, 2.0},
                      EffectCase{"BarrelBreak", 180, "Barrel", nullptr, 0, {0.1, 0.4}, 10, 2.5},
                      EffectCase{"FallbackSmoke", 91, "Kaden", "Bandit", 0, {0.2, 0.6}, 20, 4.0}),
    [](const ::testing::TestParamInfo<EffectCase>& info) { return std::string(info.param.name); });

// The boss's finisher: its intro takes the camera to the target, darkens
// the field and plays the cut-in; the finisher proper (while the pack holds
// its mesh) keeps them; at its end camera, light and picture are as before.
TEST_F(SampleEffectsGlTest, TheFinisherHoldsTheCameraAndGivesCameraAndLightBack) {
    BTLOBJECT* boss = Piece("Warlord");
    BTLOBJECT* target = Piece("Kaden");
    ASSERT_TRUE(boss && target);
    const std::vector<D3DCOLOR> before = Run(0.2);
    const int liveBefore = LiveEffects();
    const EFFECTPOINT at = EFFECTPOINT::On(target, EFFECTPOINT_TARGET);
    const EFFECTPOINT from = EFFECTPOINT::On(boss, EFFECTPOINT_SOURCE);
    ASSERT_TRUE(Battle_SpawnEffectFrom(B(), 55, &at, &from, 0, nullptr));

    const std::vector<D3DCOLOR> intro = Run(0.5);
    EXPECT_TRUE(B()->camera.IsHeld());
    EXPECT_GT(Differing(intro, before, Screen()), Screen().Area() / 2) << "the camera moved";
    // The cut-in (slot 1 for this finisher) crosses the darkened picture with
    // the picture of the one who strikes: the request named the slot after
    // the boss, and the pack holds that picture.
    const std::string picture = CharacterCutIn_PictureName(1);
    EXPECT_EQ(picture, "cut_Warlord");
    EXPECT_TRUE(File_Exists(File_MakePath(PATH_BMP_EFFECT, picture.c_str()))) << picture;
    EXPECT_GT(Brighter(intro, before, Screen()), Screen().Area() / 10) << "the cut-in";
    Run(0.5);
    EXPECT_TRUE(B()->camera.IsHeld());
    EXPECT_LT(FieldLight(), 0.5f) << "the field darkened";

    const std::string tornado = folders->Prog() + "mesh\\effect\\eftest_tornad.x";
    const bool finisherProper = File_Exists(tornado.c_str());
    EXPECT_TRUE(finisherProper) << "the pack holds the finisher's tornado";
    if (finisherProper) {
        Run(2.0);
        EXPECT_TRUE(B()->camera.IsHeld()) << "the finisher took the camera over from its intro";
        EXPECT_LT(FieldLight(), 0.5f);
    } else {
        std::printf("the pack has no \"eftest_tornad\": the finisher ends with its intro\n");
    }
    // The tornado plays 7 s after the intro's 1 s and the light comes back
    // over 1 s; the battle darkens the field for the record's 3 s and half
    // a second more.
    Run(finisherProper ? 7.5 : 3.0);
    ExpectGone(before, liveBefore, Screen(), "the finisher");
}

// Weather type 0 through the script's weather calls: flakes over the field
// that fall from frame to frame, and none once it is stopped.
TEST_F(SampleEffectsGlTest, SnowFallsOverTheFieldUntilItStops) {
    const std::vector<D3DCOLOR> before = Run(0.2);
    const int liveBefore = LiveEffects();
    ScriptWeather.SetParams(WEATHER_SNOW, 1.0f, 1.0f, 1.0f, nullptr);
    ScriptWeather.Start(1, 0, 1);
    const std::vector<D3DCOLOR> snowing = Run(1.0);
    EXPECT_GT(Brighter(snowing, before, Screen()), 50);
    const std::vector<D3DCOLOR> later = Run(0.5);
    EXPECT_GT(Brighter(later, before, Screen()), 50);
    EXPECT_GT(Differing(later, snowing, Screen()), 20) << "the flakes move";
    ScriptWeather.Stop();
    Run(0.1);
    ExpectGone(before, liveBefore, Screen(), "the weather");
}

// Treasure sense on a real battle frame: the herb's mark is drawn on the
// ground in its green only where a party character with a treasure gem in
// its accessory is near. Lirael comes with none; once the camp's equipment
// work has cast and opened a slot in her amulet and the gem is set there,
// the mark glows when she stands beside the herb and stays dark when she
// stands far from it.
TEST_F(SampleEffectsGlTest, TheHerbsMarkGlowsBesideATreasureGemAndNotFarFromIt) {
    SECRETITEM* herb = B()->FindSecretItem(4, 5);
    BTLOBJECT* lirael = Piece("Lirael");
    ASSERT_TRUE(herb && lirael);
    auto* unit = static_cast<BTLUNIT*>(lirael);
    D3DXVECTOR3 ground;
    herb->GetLowerWorldPoint(&ground);
    B()->camera.SetLookAt(ground, 0);
    // The herb's green (0x40FF40) in the pixels about its cell, at the
    // brightest of the mark's pulse.
    const auto glow = [&](const GRIDPOINT& from) {
        unit->SetCell(from, BTLSNAP_CELL, true);
        B()->RefreshSecretItems(unit, nullptr);
        Run(1.0);
        int most = 0;
        for (int frame = 0; frame < 40; ++frame) {
            const std::vector<D3DCOLOR> pixels = Draw();
            const Box box = Around(ground);
            int n = 0;
            for (int y = box.y0; y <= box.y1; ++y)
                for (int x = box.x0; x <= box.x1; ++x) {
                    const D3DCOLOR c = pixels[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
                    n += GreenOf(c) > RedOf(c) + 60 && GreenOf(c) > BlueOf(c) + 60;
                }
            most = std::max(most, n);
        }
        return most;
    };
    const GRIDPOINT beside{3, 5, 0}, far{0, 0, 0};
    EXPECT_EQ(glow(beside), 0) << "no treasure gem: nothing senses the herb";

    ASSERT_TRUE(RulesFixture_SetAccessoryGem(unit->GetUnitNumber(), 12));
    const int near = glow(beside);
    const int away = glow(far);
    std::printf("the herb's mark: %d green pixels with Lirael beside it, %d with her far off\n", near, away);
    EXPECT_GT(near, 200);
    EXPECT_LT(away, near / 20);
    EXPECT_GT(herb->GetRate(), 0.0f) << "sensed, faintly, from afar too";
}

// The story's battle (scene three's battle label, its opening played) on
// from its first party turn as a player who only waits: each party turn is
// ended from the command menu with the scripted keyboard, and the enemies
// come and strike. Every effect the battle asks for is kept with the frame
// it was asked in. Drawn 800 x 600, as the game draws it.
class PlayedSampleEffectsGlTest : public SampleEffectsGlTest {
  protected:
    PlayedSampleEffectsGlTest() : SampleEffectsGlTest(800, 600) {}
    void SetUp() override {
        // The battle's input takes the keyboard as it begins.
        ASSERT_TRUE(PlayerKeys::OpenScriptedDevices());
        asked.clear();
        frames = 0;
        SampleEffectsGlTest::SetUp();
    }
    void StartTheBattle() override {
        Rand_SeedFixed(47);
        dispatch = BattleSeam.Effect_Dispatch;
        BattleSeam.Effect_Dispatch = [](const EFFECTREQUEST* request) {
            if (request)
                asked.push_back(
                    {request->effectNumber, frames,
                     request->targetCount > 0 && request->targetUnits ? request->targetUnits[0] : nullptr});
            return dispatch(request);
        };
        ASSERT_TRUE(ScriptMachine.Load(File_MakePath(PATH_SCRIPT, "scene3"), "battle"));
        Tick();
        ASSERT_NE(B(), nullptr) << (folders->Lines().empty() ? "" : folders->Lines().back());
    }
    void TearDown() override {
        UI_DestroyAllWindows();
        // The scene's message window and pictures go before the device's lists.
        if (window) ResetGame(RESET_FOR_SHUTDOWN);
        SampleEffectsGlTest::TearDown();
        PlayerKeys::CloseScriptedDevices();
    }

    // A frame of the program: the devices, the windows, then the tick.
    void PlayFrame() {
        DIApplication::Poll(DI_ALL);
        UI_Update(Harness::kStep);
        ++frames;
        Tick();
    }
    void PlayFrames(double seconds) {
        for (int i = 0; i < static_cast<int>(std::lround(seconds / Harness::kStep)); ++i)
            PlayFrame();
    }

    struct Asked {
        int32_t number;
        int frame; // the frames played before it was asked, in its own
        BTLOBJECT* target;
    };
    // The battle's first request for the effect, played until it comes,
    // each party turn ended as it begins: its index, -1 when the battle
    // ended or a turn could not be ended first.
    int PlayUntilAsked(int32_t number) {
        for (int i = 0; i < 6000 && B(); ++i) {
            for (size_t k = 0; k < asked.size(); ++k)
                if (asked[k].number == number) return static_cast<int>(k);
            if (SampleTurns::PartyTurn()) {
                if (!turns.EndTheTurn()) return -1;
            } else {
                turns.Step();
            }
        }
        return -1;
    }
    // Until the next party turn, or the battle's end: whether one came.
    bool PlayUntilAPartyTurn() {
        return turns.PlayUntil([] { return !B() || SampleTurns::PartyTurn(); }, 6000) && B();
    }

    // Where a piece's middle stands on the screen.
    D3DXVECTOR3 OnScreen(BTLOBJECT* piece) const {
        D3DXVECTOR3 middle, screen;
        piece->GetMiddleWorldPoint(&middle);
        B()->view.Project(&screen, &middle);
        return screen;
    }
    // What the last frame shows about a piece of the board: the glow of a
    // blow's hit effect in the yellow of its sparks, about the piece, and
    // the white of a floating number's digits, each within their black
    // stroke, over it.
    struct HitLook {
        int glow = 0, digits = 0;
    };
    HitLook LookAt(BTLOBJECT* piece) const {
        const D3DXVECTOR3 at = OnScreen(piece);
        const int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
        const std::vector<D3DCOLOR> pixels = Pixels();
        const auto pixel = [&](int px, int py) {
            return pixels[static_cast<size_t>(py) * width + static_cast<size_t>(px)];
        };
        const auto count = [&](const Box& box, auto wanted) {
            int n = 0;
            for (int py = std::max(0, box.y0); py <= box.y1 && py < static_cast<int>(height); ++py)
                for (int px = std::max(3, box.x0); px <= box.x1 && px + 3 < static_cast<int>(width); ++px)
                    n += wanted(px, py) ? 1 : 0;
            return n;
        };
        HitLook look;
        look.glow = count(Box{x - 250, y - 250, x + 250, y + 250}, [&](int px, int py) {
            const D3DCOLOR c = pixel(px, py);
            return RedOf(c) >= 220 && GreenOf(c) >= 180 && BlueOf(c) <= 160 && RedOf(c) - BlueOf(c) >= 80;
        });
        // A digit's light grey meets its black stroke within a few pixels;
        // the snow's flakes are soft.
        look.digits = count(Box{x - 60, y - 100, x + 60, y + 40}, [&](int px, int py) {
            const D3DCOLOR c = pixel(px, py);
            const int low = std::min({RedOf(c), GreenOf(c), BlueOf(c)});
            if (low < 180 || std::max({RedOf(c), GreenOf(c), BlueOf(c)}) - low > 50) return false;
            for (int dx : {-3, -2, 2, 3})
                if (Brightness(pixel(px + dx, py)) <= 90) return true;
            return false;
        });
        return look;
    }
    // Pixels of the picture in the pale of the warlord's cut-in, his picture
    // on its glow, which no other action lights in such number.
    int CutInPixels() const {
        int n = 0;
        for (D3DCOLOR c : Pixels())
            n += RedOf(c) >= 200 && GreenOf(c) >= 170 && BlueOf(c) >= 120 && RedOf(c) - BlueOf(c) >= 20;
        return n;
    }
    // The mean brightness of the picture.
    double MeanBrightness() const {
        const std::vector<D3DCOLOR> pixels = Pixels();
        double sum = 0;
        for (D3DCOLOR c : pixels)
            sum += Brightness(c);
        return pixels.empty() ? 0 : sum / 3 / static_cast<double>(pixels.size());
    }

    static inline std::vector<Asked> asked;
    static inline int frames = 0;
    static inline CEffect* (*dispatch)(const EFFECTREQUEST*) = nullptr;
    SampleTurns turns{[this] { PlayFrame(); }};
};

// Glow pixels of a blow's hit effect about its target at its height, and
// digit pixels of a one-digit number over it.
constexpr int kHitGlow = 800;
constexpr int kNumberDigits = 12;
// Pale pixels of the cut-in (some 1,000 of the field's own).
constexpr int kCutInSeen = 10000;

// The first blow (a bandit's, before the party's first turn): as it lands
// its hit effect's glow comes up about the target where there was none, and
// within half a second its number rises over the target while the glow is
// still there.
TEST_F(PlayedSampleEffectsGlTest, ABlowShowsItsHitEffectAndItsNumberTogetherOnItsTarget) {
    const int hit = PlayUntilAsked(90);
    ASSERT_GE(hit, 0) << "no blow";
    BTLOBJECT* target = asked[static_cast<size_t>(hit)].target;
    ASSERT_NE(target, nullptr);
    const int struck = asked[static_cast<size_t>(hit)].frame;
    ASSERT_EQ(frames, struck);
    const HitLook asItLands = LookAt(target);
    EXPECT_LT(asItLands.glow, kHitGlow / 10);
    EXPECT_EQ(asItLands.digits, 0);
    // The target's number: the first asked for it after the blow.
    const auto numberAsked = [&]() -> const Asked* {
        for (size_t k = static_cast<size_t>(hit) + 1; k < asked.size(); ++k)
            if (asked[k].number == 76 && asked[k].target == target) return &asked[k];
        return nullptr;
    };
    HitLook risen, withTheNumber;
    for (int i = 0; i < 60; ++i) {
        PlayFrame();
        if (frames == struck + 12) risen = LookAt(target); // 0.2 s
        const Asked* number = numberAsked();
        if (number && frames == number->frame + 3) withTheNumber = LookAt(target); // 0.05 s
    }
    std::printf("the hit's glow: %d pixels as it lands, %d 0.2 s later\n", asItLands.glow, risen.glow);
    EXPECT_GE(risen.glow, kHitGlow) << "no hit effect about the target";
    const Asked* number = numberAsked();
    ASSERT_NE(number, nullptr) << "no number for the blow";
    EXPECT_LE((number->frame - struck) * Harness::kStep, 0.5) << "the number comes late";
    std::printf("its number %.2f s after it: %d digit pixels, with %d of the glow\n",
                (number->frame - struck) * Harness::kStep, withTheNumber.digits, withTheNumber.glow);
    EXPECT_GE(withTheNumber.digits, kNumberDigits) << "no number over the target";
    EXPECT_GE(withTheNumber.glow, kHitGlow / 2) << "the glow is gone before the number shows";
}

// The warlord's finisher in the battle: half a second after the battle asks
// for it its cut-in covers the picture; it takes its target from the board,
// and at the party's next turn the camera is free, on the unit whose turn it
// is, and the field comes back to its light within the turn's first second
// and a half, as bright as at the party's first turn.
TEST_F(PlayedSampleEffectsGlTest, TheFinishersCutInShowsAndTheNextTurnHasTheFieldLitAgain) {
    // Measured where the light has settled.
    ASSERT_TRUE(PlayUntilAPartyTurn());
    PlayFrames(1.5);
    const double first = MeanBrightness();
    const int finisher = PlayUntilAsked(55);
    ASSERT_GE(finisher, 0) << "no finisher";
    BTLOBJECT* target = asked[static_cast<size_t>(finisher)].target;
    const int before = CutInPixels();
    PlayFrames(0.5);
    const int cutIn = CutInPixels();
    std::printf("cut-in pixels: %d as it is asked, %d half a second later\n", before, cutIn);
    EXPECT_LT(before, kCutInSeen / 5);
    EXPECT_GE(cutIn, kCutInSeen) << "no cut-in";

    ASSERT_TRUE(PlayUntilAPartyTurn()) << "no party turn after the finisher";
    for (BTLUNIT* unit : B()->GetUnits())
        EXPECT_FALSE(unit == target && unit->IsAlive()) << "the finisher's target is still on the board";
    PlayFrames(1.5);
    EXPECT_FALSE(B()->camera.IsHeld());
    BTLUNIT* acting = B()->FindUnitAt(B()->cursor.GetCell(), UNITFILTER(), 0);
    ASSERT_NE(acting, nullptr);
    const D3DXVECTOR3 at = OnScreen(acting);
    EXPECT_LT(std::hypot(at.x - width / 2.0, at.y - height / 2.0), 100)
        << "the camera is not on the acting unit";
    EXPECT_NEAR(FieldLight(), 1.0f, 0.01f);
    const double after = MeanBrightness();
    std::printf("the picture's brightness: %.1f at the first turn, %.1f after the finisher\n", first, after);
    EXPECT_NEAR(after, first, 4.0);
}

} // namespace
