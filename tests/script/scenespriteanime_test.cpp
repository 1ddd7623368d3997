// The scene's pictures through the light sprite player: the calls the scene
// makes reach the player's instance, its callbacks come back with the scene's
// picture, and an instance the player already ended is never touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/SceneSprite.h"
#include "sprite/SpriteAnime.h"
#include "tests/engine/D3DFixture.h"
#include "tests/fixtures/KgaWriter.h"

namespace {

class SceneSpriteAnimeTest : public D3DFixture {
  protected:
    void SetUp() override {
        D3DFixture::SetUp();
        PutPng("sprite/a.png", 64, 64, 0xFFFFFFFF);
        Fixture::KgaWriter w("KGA4");
        w.images = {{"a.png", 0}};
        w.pages = 4;
        for (uint16_t page = 0; page < 4; ++page)
            w.pieces.push_back({0, page, static_cast<int16_t>(page * 8), 0, 8, 16, 0, 0});
        w.animes = {{"stand", "s100 p0,1"}, {"wink", "s100 p2,3"}};
        const std::vector<BYTE> bytes = w.Build();
        folders->Put("sprite/girl.kga", bytes);
    }
    void TearDown() override {
        SpriteAnime_DeleteAll();
        D3DFixture::TearDown();
    }

    struct Seen {
        std::vector<SceneSprite*> ends;
        static int End(SceneSprite* sprite, int, uintptr_t user) {
            reinterpret_cast<Seen*>(user)->ends.push_back(sprite);
            return 1;
        }
    };
};

TEST_F(SceneSpriteAnimeTest, TheScenesCallsReachThePlayer) {
    EXPECT_EQ(SceneSprite_CreateAnime("missing.kga"), nullptr);

    SceneSprite* sprite = SceneSprite_CreateAnime("girl.kga");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(SpriteAnime_Count(), 1);
    EXPECT_EQ(sprite->Play("stand", SCENESPRITE_PLAY), 1);
    EXPECT_STREQ(sprite->GetName(), "stand");
    EXPECT_EQ(sprite->Play("yawn", SCENESPRITE_PLAY), 0);
    EXPECT_STREQ(sprite->GetName(), "stand");
    EXPECT_TRUE(sprite->IsVisible());
    sprite->SetVisible(false);
    EXPECT_FALSE(sprite->IsVisible());
    sprite->SetPosition(120, 48);
    int x = 0, y = 0;
    sprite->GetPosition(&x, &y);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 48);

    // A pass that ends calls back with the scene's picture and its user value.
    Seen seen;
    sprite->SetEndCallback(Seen::End, reinterpret_cast<uintptr_t>(&seen));
    ASSERT_EQ(sprite->Play("wink", SCENESPRITE_PLAY), 1);
    SpriteAnime_UpdateAll(250);
    ASSERT_FALSE(seen.ends.empty());
    EXPECT_EQ(seen.ends.front(), sprite);
    const size_t ends = seen.ends.size();
    sprite->SetEndCallback(nullptr, 0);
    SpriteAnime_UpdateAll(250);
    EXPECT_EQ(seen.ends.size(), ends);

    SceneSprite_Delete(sprite);
    EXPECT_EQ(SpriteAnime_Count(), 0);
}

TEST_F(SceneSpriteAnimeTest, APictureWhoseInstanceThePlayerEndedIsInert) {
    SceneSprite* sprite = SceneSprite_CreateAnime("girl");
    ASSERT_NE(sprite, nullptr);
    SpriteAnime_DeleteAll();
    // A later instance may take the same address; it is not the picture's.
    SpriteAnime* other = SpriteAnime_Create("girl");
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->Play("stand", SPRITEANIME_PLAY, 0), 1);
    EXPECT_EQ(sprite->Play("wink", SCENESPRITE_PLAY), 0);
    EXPECT_FALSE(sprite->IsVisible());
    sprite->SetPosition(5, 5);
    sprite->Draw();
    SceneSprite_Delete(sprite);
    EXPECT_EQ(SpriteAnime_Count(), 1);
    EXPECT_STREQ(other->GetName(), "stand");
}

} // namespace
