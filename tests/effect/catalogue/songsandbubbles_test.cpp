// The songs (61-64) and bubble bursts (185-192) on the effect harness: the
// notes each song plays over its 24 steps, rests included, however long the
// frame; the music turned down and given back by every target's song, also
// when the battle clears them early; and each bubble colour set.
#include "effect/catalogue/SongsAndBubbles.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "effect/catalogue/SpawnRecipes.h"
#include "effect/framework/BillboardGroup.h"
#include "engine/core/Options.h"
#include "tests/effect/catalogue/SecondRun.h"

namespace {

using K = EffectEventKind;

int LiveSongs() {
    return LiveOf<CSongNotes>();
}
int LiveBubbleBursts() {
    return LiveOf<CBubbleBurst>();
}

// The sheet cell of a note's texture rectangle, -1 for none.
int CellOf(const UVRect& uv) {
    for (int k = 0; k < 16; ++k)
        if (SpriteCellRect(4, k) == uv) return k;
    return -1;
}

// The billboards of a picture on a layer, by pointer and age.
std::map<CBillboard*, float> LiveBillboards(int32_t layer, const std::string& picture) {
    std::map<CBillboard*, float> out;
    CBillboardGroup* group = CBillboardGroup::Get(layer);
    if (!group) return out;
    group->billboards.ForEach(
        [&](CBillboard* b) {
            if (b && b->texture && b->texture->Name &&
                std::string(b->texture->Name).find(picture) != std::string::npos)
                out[b] = b->elapsed;
        },
        0, group->billboards.Count());
    return out;
}

class SongsAndBubblesTest : public SecondRunTest {
  protected:
    void SetUp() override {
        SecondRunTest::SetUp();
        EffectHarness::PutPictures(*folders, {"musical01", "bubble_00", "smoke_00"});
        MusicVolume = 10000;
    }
    void TearDown() override {
        MusicVolume = 10000;
        SecondRunTest::TearDown();
    }
};

TEST_F(SongsAndBubblesTest, EachNumberRunsItsCourse) {
    // A song: 24 steps of 0.1 s, notes living 1.6 s, its flash 3.0 s and the
    // fade back 1 s after the last step; its sound for every target.
    const char* songSounds[] = {"ef500", "ef501", "ef502", "ef503"};
    for (int32_t number = 61; number <= 64; ++number)
        CheckRuns({.number = number,
                   .controllerTime = 2.4f,
                   .controllers = LiveSongs,
                   .longestLife = 4.01f,
                   .sounds = {songSounds[number - 61]},
                   .soundsPerTarget = true,
                   .flashesPerPoint = 1});
    for (int32_t number = 185; number <= 192; ++number)
        CheckRuns({.number = number,
                   .controllerTime = 0.4f,
                   .controllers = LiveBubbleBursts,
                   .longestLife = 1.0f, // the flash
                   .sounds = {"ef073"},
                   .flashesPerPoint = 1});
}

TEST_F(SongsAndBubblesTest, TheRestsCountTowardTheTwentyFourSteps) {
    struct Case {
        int32_t number;
        D3DCOLOR glow;          // the glow behind each note
        std::vector<int> cells; // the notes of steps 1-24, rests left out
    };
    const Case cases[] = {
        {61, 0x646464C8, {3, 3, 0, 3, 3, 0, 3, 3, 0}},
        {62, 0x64969632, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
        {63, 0x6432C832, {11, 1, 11, 8, 11, 9, 9, 1, 11, 1, 11, 8}},
        {64, 0x64C86496, {3, 11, 11, 0, 3, 11, 11, 0, 3, 11, 11, 0}},
    };
    // A step of 0.5 s plays five steps at once; the count stays.
    for (float step : {1.0f / 60.0f, 0.5f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.number) + " step " + std::to_string(step));
            EffectHarness h(5489, step);
            h.Dispatch({.number = c.number, .targets = {{0, 0, 5}}});
            // The cells in the order the notes appear.
            std::vector<int> cells;
            std::map<CBillboard*, float> seen;
            while (LiveSongs() > 0 && h.Frame() < 1000) {
                h.Step();
                std::map<CBillboard*, float> now = LiveBillboards(2, "musical01");
                for (const auto& [b, age] : now) {
                    const auto before = seen.find(b);
                    if (before == seen.end() || age < before->second) cells.push_back(CellOf(b->base.uv));
                }
                seen.swap(now);
            }
            EXPECT_NEAR(h.Time(), 2.4f + step, step + 1e-4f);
            std::map<int, int> perFrame;
            for (const EffectEvent& e : h.Events(K::Billboard)) {
                if (e.name == "musical01") {
                    ++perFrame[e.frame];
                    EXPECT_EQ(e.layer, 2);
                    EXPECT_FLOAT_EQ(e.values[0], 1.6f);
                }
                if (e.name == "ball_02") {
                    EXPECT_EQ(e.colour, c.glow);
                }
            }
            int notes = 0, most = 0;
            for (const auto& [frame, n] : perFrame) {
                notes += n;
                most = std::max(most, n);
            }
            const int want = static_cast<int>(c.cells.size());
            EXPECT_EQ(notes, want);
            EXPECT_EQ(h.Count(K::Billboard, "ball_02"), want);
            // Within one frame the order of the pool is not the notes' order.
            if (step < 0.1f) {
                EXPECT_EQ(cells, c.cells);
                EXPECT_EQ(most, 1);
            } else {
                EXPECT_EQ(std::multiset<int>(cells.begin(), cells.end()),
                          std::multiset<int>(c.cells.begin(), c.cells.end()));
                EXPECT_GT(most, 1) << "a long step plays several notes";
            }
            // The song's flash in its colour, made opaque.
            const EffectEvent* light = h.First(K::LightOn);
            ASSERT_NE(light, nullptr);
            EXPECT_EQ(light->colour, c.glow | 0xFF000000u);
        }
    }
}

TEST_F(SongsAndBubblesTest, EveryTargetsSongTurnsTheMusicDownAndGivesItBack) {
    for (int targets : {1, 3}) {
        SCOPED_TRACE(targets);
        EffectHarnessRequest request{.number = 63};
        for (int i = 0; i < targets; ++i)
            request.targets.push_back(D3DXVECTOR3(static_cast<float>(4 * i), 0, 5));
        EffectHarness h;
        h.Dispatch(request);
        EXPECT_EQ(LiveSongs(), targets);
        h.RunFor(1.5f);
        EXPECT_EQ(h.MusicVolume(), 5000);
        ASSERT_TRUE(h.RunUntilDone(5.0f)) << h.Log();
        // Down and back once per target; the fades overlap and the last
        // one leaves the player's volume.
        EXPECT_EQ(h.Count(K::Effect, "CMusicVolumeFade"), 2 * targets);
        EXPECT_EQ(h.MusicVolume(), 10000);
    }
}

TEST_F(SongsAndBubblesTest, ABattleEndingMidSongGivesTheMusicBackAtOnce) {
    MusicVolume = 8000;
    EffectHarness h;
    h.Dispatch({.number = 61, .targets = {{0, 0, 5}, {4, 0, 5}}});
    h.RunFor(1.2f);
    EXPECT_EQ(h.MusicVolume(), 4000);
    Effect_ClearAll();
    EXPECT_EQ(h.LiveEffects(), 0);
    EXPECT_EQ(h.MusicVolume(), 8000);
}

TEST_F(SongsAndBubblesTest, EachBubbleSetBoilsItsColours) {
    struct Case {
        int32_t number;
        D3DCOLOR main, smokeA, smokeB;
    };
    const Case cases[] = {
        {185, 0x64FA14, 0x32C832, 0x145014}, {186, 0xC8C840, 0xFFFFFF, 0x3C3C14},
        {187, 0xFF80C0, 0xFFFFFF, 0xC86496}, {188, 0xFF4040, 0xFFFFFF, 0xC83232},
        {189, 0xFF8040, 0xFFFFFF, 0xC86432}, {190, 0x6464C8, 0xFFFFFF, 0x3232C8},
        {191, 0x8040C0, 0xFFFFFF, 0x643296}, {192, 0xFF6440, 0xFFFFFF, 0x502014},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EffectHarness h;
        const D3DXVECTOR3 centre(2, 0, 5);
        h.Dispatch({.number = c.number, .targets = {centre}});
        ASSERT_TRUE(h.RunUntilDone(2.0f)) << h.Log();
        const EffectEvent* light = h.First(K::LightOn);
        ASSERT_NE(light, nullptr);
        EXPECT_EQ(light->colour, c.main | 0xFF000000u);

        // A bubble every 0.012 s for 0.4 s, a step from the centre.
        const std::vector<EffectEvent> all = h.Events(K::Billboard);
        int bubbles = 0;
        std::map<D3DCOLOR, int> smokes;
        for (const EffectEvent& e : all) {
            EXPECT_EQ(e.layer, 1) << e.Text();
            const uint32_t alpha = e.colour >> 24;
            if (e.name == "bubble_00") {
                ++bubbles;
                EXPECT_EQ(e.colour & 0xFFFFFF, c.main);
                EXPECT_GE(alpha, 120u);
                EXPECT_LE(alpha, 159u);
                EXPECT_NEAR(std::hypot(e.point.x - centre.x, e.point.z - centre.z), 1.0f, 1e-4f);
                EXPECT_GE(e.values[0], 0.8f / 2.5f - 1e-5f);
                EXPECT_LE(e.values[0], 1.4f / 2.5f + 1e-5f);
            } else if (e.name == "smoke_00") {
                ++smokes[e.colour & 0xFFFFFF];
                EXPECT_GE(alpha, 40u);
                EXPECT_LE(alpha, 79u);
                EXPECT_LE(e.values[0], 1.2f / 2.5f + 1e-5f);
            } else {
                ADD_FAILURE() << e.Text();
            }
        }
        EXPECT_EQ(bubbles, 33);
        // Ten smokes of two triplets, one of each colour.
        if (c.smokeA != c.smokeB) {
            EXPECT_EQ(smokes[c.smokeA], 30);
            EXPECT_EQ(smokes[c.smokeB], 30);
        }
        EXPECT_EQ(h.Count(K::Sound, "ef073"), 1);
    }
}

TEST_F(SongsAndBubblesTest, ASmokeTripletSpreadsEvenlyWithoutDepthTest) {
    EffectHarness h;
    SpawnSmokeTriplet(D3DXVECTOR3(0, 0, 0), 2.5f, 0x40FFFFFF, D3DXVECTOR3(0, 0, 0), 2.5f);
    SpawnSmokeTriplet(D3DXVECTOR3(0, 0, 0), 2.5f, 0x40FFFFFF, D3DXVECTOR3(0, 0, 0), 0.0f);
    const std::map<CBillboard*, float> puffs = LiveBillboards(1, "smoke_00");
    ASSERT_EQ(puffs.size(), 3u) << "a speed of 0 makes none";
    std::vector<float> angles;
    for (const auto& [b, age] : puffs) {
        EXPECT_EQ(b->depthTest, 0);
        EXPECT_EQ(b->current.colour >> 24, 0u) << "unseen until its first update";
        EXPECT_GE(b->lifetime, 0.8f / 2.5f - 1e-5f);
        EXPECT_LE(b->lifetime, 1.2f / 2.5f + 1e-5f);
        angles.push_back(std::atan2(b->positionTrack.first.z, b->positionTrack.first.x));
    }
    std::sort(angles.begin(), angles.end());
    EXPECT_NEAR(angles[1] - angles[0], 2.0943952f, 1e-3f);
    EXPECT_NEAR(angles[2] - angles[1], 2.0943952f, 1e-3f);
}

} // namespace
