// Effect textures and meshes: the format chosen for the back buffer, the
// size divisors a load runs under, sharing by file and by cache name.
#include "effect/framework/EffectLoad.h"

#include "engine/graphics/D3DObject.h"
#include "tests/effect/EffectFixture.h"
#include "tests/fixtures/FieldModelScene.h"

namespace {

class EffectLoadTest : public EffectFixture {
  protected:
    void PutPng(const std::string& relative, const PngSpec& spec) const {
        const std::vector<std::uint8_t> png = WritePng(spec);
        folders->Put(relative, png);
    }
    void PutSolid(const std::string& relative, std::uint32_t side) const {
        const std::vector<std::uint8_t> png = WritePngSolid(side, side, 0xFF336699);
        folders->Put(relative, png);
    }
    void PutModel(const std::string& relative) const {
        folders->Put(relative, SceneXText({FlatQuad(-1, -1, 1, 1, 0, "")}));
    }
};

TEST_F(EffectLoadTest, FormatsSuitTheBackBuffer) {
    struct Case {
        D3DFORMAT backBuffer, image, expected;
    };
    const Case cases[] = {
        {D3DFMT_X8R8G8B8, D3DFMT_P8, D3DFMT_A8R8G8B8},
        {D3DFMT_A8R8G8B8, D3DFMT_A2R10G10B10, D3DFMT_A8R8G8B8},
        {D3DFMT_R8G8B8, D3DFMT_A16B16G16R16, D3DFMT_A8R8G8B8},
        {D3DFMT_X8B8G8R8, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8},
        {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5},
        {D3DFMT_X1R5G5B5, D3DFMT_R8G8B8, D3DFMT_R5G6B5},
        {D3DFMT_R5G6B5, D3DFMT_P8, D3DFMT_A4R4G4B4}, // a palette picture on a 16-bit screen
        {D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4},
        {D3DFMT_X4R4G4B4, D3DFMT_A8P8, D3DFMT_A1R5G5B5},
        {D3DFMT_A1R5G5B5, D3DFMT_L8, D3DFMT_L8},
        {D3DFMT_UNKNOWN, D3DFMT_P8, D3DFMT_A8R8G8B8},
        {D3DFMT_A2R10G10B10, D3DFMT_A8P8, D3DFMT_A8R8G8B8},
        {D3DFMT_A2R10G10B10, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Effect_AdaptTextureFormat(c.backBuffer, c.image), c.expected)
            << c.backBuffer << " " << c.image;

    // Read from the file's head; the test's back buffer is X8R8G8B8.
    PngSpec palette;
    palette.width = palette.height = 2;
    palette.colorType = 3;
    palette.palette = {255, 0, 0, 0, 255, 0};
    palette.rows = {0, 1, 1, 0};
    PutPng("bmp/effect/pal.png", palette);
    PngSpec rgb;
    rgb.width = rgb.height = 2;
    rgb.colorType = 2;
    rgb.rows.assign(12, 0x80);
    PutPng("bmp/effect/rgb.png", rgb);
    folders->Put("bmp/effect/junk.png", "not a picture");
    EXPECT_EQ(Effect_ChooseTextureFormat(Path("bmp/effect/pal.png").c_str()), D3DFMT_A8R8G8B8);
    EXPECT_EQ(Effect_ChooseTextureFormat(Path("bmp/effect/rgb.png").c_str()), D3DFMT_X8R8G8B8);
    EXPECT_EQ(Effect_ChooseTextureFormat(Path("bmp/effect/junk.png").c_str()), D3DFMT_UNKNOWN);
    EXPECT_EQ(Effect_ChooseTextureFormat(Path("bmp/effect/none.png").c_str()), D3DFMT_UNKNOWN);

    D3DTexture* texture = nullptr;
    ASSERT_TRUE(Effect_LoadTexture(&texture, "pal"));
    EXPECT_EQ(texture->Format, D3DFMT_A8R8G8B8);
    texture->Release();

    // A file's head is read once until the effects are cleared.
    PutPng("bmp/effect/rgb.png", palette);
    EXPECT_EQ(Effect_ChooseTextureFormat(Path("bmp/effect/rgb.png").c_str()), D3DFMT_X8R8G8B8);
    Effect_ClearAll();
    EXPECT_EQ(Effect_ChooseTextureFormat(Path("bmp/effect/rgb.png").c_str()), D3DFMT_A8R8G8B8);
}

TEST_F(EffectLoadTest, TexturesLoadUnderTheirDivisorAndAreShared) {
    PutSolid("bmp/effect/spark.png", 8);
    struct Case {
        int field, chars;
        bool character;
        UINT width;
    };
    const Case cases[] = {
        {0, 0, false, 8}, {1, 0, false, 4}, {2, 1, false, 2}, {2, 1, true, 4}, {0, 1, true, 4}};
    for (const Case& c : cases) {
        FieldReduce = c.field;
        CharReduce = c.chars;
        D3DTexture* texture = nullptr;
        ASSERT_TRUE(c.character ? Effect_LoadCharTexture(&texture, "spark", D3DLOADTEX_NOSHARE)
                                : Effect_LoadTexture(&texture, "spark", D3DLOADTEX_NOSHARE));
        EXPECT_EQ(texture->ImageWidth, c.width) << c.field << c.chars << c.character;
        EXPECT_EQ(D3D_GetTextureDivisor(), 1u);
        texture->Release();
    }
    FieldReduce = CharReduce = 0;
    // Shared with another user of the file; what the slot held goes first.
    D3DTexture *a = nullptr, *b = nullptr;
    ASSERT_TRUE(Effect_LoadTexture(&a, "spark"));
    ASSERT_TRUE(Effect_LoadTexture(&b, "spark"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->RefCount, 2);
    ASSERT_FALSE(Effect_LoadTexture(&b, "missing"));
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(a->RefCount, 1);
    a->Release();

    D3DTexture* empty = nullptr;
    ASSERT_TRUE(Effect_CreateTexture(&empty, 16, 8, 0, D3DFMT_A8R8G8B8));
    EXPECT_EQ(empty->ImageWidth, 16u);
    empty->Release();
}

TEST_F(EffectLoadTest, ABattleKeepsItsTexturesUntilItsEnd) {
    PutSolid("bmp/effect/spark.png", 8);
    const size_t before = D3D_TextureList().size();
    auto live = [before] { return D3D_TextureList().size() - before; };
    // Before the battle starts nothing is kept: a second load creates again.
    D3DTexture* texture = nullptr;
    ASSERT_TRUE(Effect_LoadTexture(&texture, "spark"));
    texture->Release();
    texture = nullptr;
    EXPECT_EQ(live(), 0u);

    Effect_LoadBattleTextures();
    const size_t atStart = live(); // the battle's own pictures, where present
    ASSERT_TRUE(Effect_LoadTexture(&texture, "spark"));
    D3DTexture* first = texture;
    texture->Release();
    texture = nullptr;
    EXPECT_EQ(live(), atStart + 1);
    // Launched again: the kept texture, none created.
    ASSERT_TRUE(Effect_LoadTexture(&texture, "SPARK"));
    EXPECT_EQ(texture, first);
    EXPECT_EQ(texture->RefCount, 2);
    EXPECT_EQ(live(), atStart + 1);
    // Loaded another way it is kept under its own entry; a copy of its own is
    // not kept.
    D3DTexture *character = nullptr, *own = nullptr;
    ASSERT_TRUE(Effect_LoadCharTexture(&character, "spark"));
    ASSERT_TRUE(Effect_LoadTexture(&own, "spark", D3DLOADTEX_NOSHARE));
    EXPECT_NE(own, first);
    own->Release();
    EXPECT_EQ(Effect_KeptTextureCount(), 2u);
    character->Release();

    // A missing picture is reported at every try and not kept as present:
    // once the file is there it loads.
    D3DTexture* missing = nullptr;
    std::vector<std::string> reported[2];
    for (auto& lines : reported) {
        folders->ClearLog();
        EXPECT_FALSE(Effect_LoadTexture(&missing, "late"));
        EXPECT_EQ(missing, nullptr);
        lines = folders->Lines();
    }
    EXPECT_FALSE(reported[0].empty());
    EXPECT_EQ(reported[1], reported[0]);
    PutSolid("bmp/effect/late.png", 4);
    ASSERT_TRUE(Effect_LoadTexture(&missing, "late"));
    missing->Release();
    EXPECT_EQ(Effect_KeptTextureCount(), 3u);

    // The battle's end lets go of what it kept; the holder's reference stays.
    Effect_ClearAll();
    EXPECT_EQ(Effect_KeptTextureCount(), 0u);
    EXPECT_EQ(texture->RefCount, 1);
    EXPECT_EQ(live(), 1u);
    texture->Release();
    texture = nullptr;
    EXPECT_EQ(live(), 0u);
    ASSERT_TRUE(Effect_LoadTexture(&texture, "spark"));
    texture->Release();
    EXPECT_EQ(Effect_KeptTextureCount(), 0u);
    EXPECT_EQ(live(), 0u);
}

TEST_F(EffectLoadTest, MeshesComeFromTheObjectOrEnemyFolderOrTheCache) {
    PutModel("mesh/obj/rock.x");
    PutModel("mesh/enemy/claw.x");
    D3DObject *rock = nullptr, *claw = nullptr, *again = nullptr, *none = nullptr;
    ASSERT_TRUE(Effect_LoadMesh(&rock, "rock", "fx_rock"));
    EXPECT_STREQ(rock->GetName(), "fx_rock");
    ASSERT_TRUE(Effect_LoadMesh(&claw, "claw", nullptr));
    EXPECT_NE(std::string(claw->SourcePath).find("enemy"), std::string::npos);
    // The cache name is enough: the file is not read again (it is gone).
    std::filesystem::remove(folders->root / "prog/mesh/obj/rock.x");
    ASSERT_TRUE(Effect_LoadMesh(&again, "rock", "FX_ROCK"));
    EXPECT_EQ(again, rock);
    EXPECT_EQ(rock->RefCount, 2);
    EXPECT_FALSE(Effect_LoadMesh(&none, "rock", "other"));
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(D3D_GetTextureDivisor(), 1u);
    again->Release();
    rock->Release();
    claw->Release();
}

} // namespace
