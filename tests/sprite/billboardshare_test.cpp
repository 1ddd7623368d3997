#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sprite/BillboardShare.h"
#include "sprite/SpritePath.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/KdbWriter.h"
#include "tests/fixtures/KgaWriter.h"
#include "tests/fixtures/ShareTextures.h"

using Fixture::KgaField;
using Fixture::KgaWriter;

namespace {

std::string TestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "_" + info->name();
}

const char* const AllMagics[] = {"KGA2", "KGX0", "KGA3", "KGX3", "KGA4", "KGX4", "KGA5", "KGX5"};
constexpr DWORD Format = 21; // D3DFMT_A8R8G8B8

// Two images, three pages (the middle one empty), anchor points, a piece
// transform (read by version 3 only) and two animations.
KgaWriter Rich(const std::string& magic) {
    KgaWriter w(magic);
    w.images = {{"a.png", 0}, {"b.png", 2}};
    w.pages = 3;
    w.points = {{{1, 2}, {3, 4}}, {}, {{-5, 6}}};
    w.pieces = {{0, 0, 0, 0, 64, 64, 0, 0}, {1, 0, 8, 8, 16, 16, 4, 4}, {1, 2, 0, 0, 32, 32, -16, -32}};
    w.transforms = {{0, 1, {0, 0, 7.0f}, {2, 2, 2}}};
    w.animes = {{"idle", "P0 1 2"}, {"@CLOTH", "[ORDER,2,3][HIDE,1]"}};
    return w;
}

struct ShareDeleter {
    void operator()(BillboardShare* share) const { share->Release(); }
};
using SharePtr = std::unique_ptr<BillboardShare, ShareDeleter>;

class BillboardShareTest : public ::testing::Test {
  protected:
    // A share read from bytes; loaded says whether the reader took them.
    SharePtr Load(const std::vector<BYTE>& bytes, bool* loaded, const char* folder = nullptr) {
        SharePtr share(new BillboardShare("test.kga", false));
        *loaded = share->Load("test.kga", folder, bytes.data(), static_cast<DWORD>(bytes.size()), Format);
        return share;
    }
    SharePtr LoadOk(const KgaWriter& w, const char* folder = nullptr) {
        bool loaded = false;
        SharePtr share = Load(w.Build(), &loaded, folder);
        EXPECT_TRUE(loaded);
        return share;
    }
    void ExpectRefused(const std::vector<BYTE>& bytes) {
        bool loaded = true;
        Load(bytes, &loaded);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(textures.Held(), 0); // a refused file's textures go with its share
    }

    ArchiveFolders folders{TestName()};
    Fixture::ShareTextures textures;
};

TEST_F(BillboardShareTest, EveryVersionLoads) {
    for (const char* magic : AllMagics) {
        SCOPED_TRACE(magic);
        const int version = Fixture::KgaVersion(magic);
        const bool kgx = magic[2] == 'X';
        textures.requests.clear();
        {
            SharePtr share = LoadOk(Rich(magic));
            EXPECT_EQ(share->Is3D, kgx);
            ASSERT_EQ(share->Images.size(), 2u);
            EXPECT_EQ(share->Images[1].Name, "b.png");
            EXPECT_EQ(share->Images[1].Path, "b.png");
            EXPECT_EQ(share->Images[1].BlendMode, 2);
            EXPECT_EQ(textures.requests,
                      (std::vector<std::pair<std::string, DWORD>>{{"a.png", Format}, {"b.png", Format}}));
            ASSERT_EQ(share->GetPageCount(), 3);
            EXPECT_EQ(share->Pages[0].Pieces.size(), 2u);
            EXPECT_EQ(share->Pages[1].Pieces.size(), 0u);
            EXPECT_EQ(share->Pages[2].Pieces.size(), 1u);
            EXPECT_EQ(share->Pages[2].Pieces[0].BlendMode, 2);
            EXPECT_EQ(share->Pages[2].Pieces[0].Kgx, kgx);

            const std::vector<int> points =
                version == 0 ? std::vector<int>{0, 0, 0} : std::vector<int>{2, 0, 1};
            for (int p = 0; p < 3; ++p)
                EXPECT_EQ(share->GetPointCount(p), points[p]);
            EXPECT_EQ(share->GetPointCount(3), -1);
            D3DXVECTOR3 point;
            if (version > 0) {
                ASSERT_TRUE(share->GetPoint(2, 0, &point));
                EXPECT_EQ(point.x, -5);
                EXPECT_EQ(point.y, 6);
                EXPECT_TRUE(std::isnan(point.z));
            }
            EXPECT_FALSE(share->GetPoint(1, 0, &point));

            const SharePiece& turned = share->Pages[0].Pieces[1];
            EXPECT_FLOAT_EQ(turned.Rotation.z, version == 3 ? 0.7168145f : 0.0f);
            EXPECT_EQ(turned.Scale.x, version == 3 ? 2.0f : 1.0f);
            EXPECT_EQ(turned.HasTransform, version == 3 && kgx);
            EXPECT_FALSE(turned.LocalCached);

            ASSERT_EQ(share->GetAnimeCount(), 2);
            EXPECT_STREQ(share->GetAnimeName(1), "@CLOTH");
            ASSERT_NE(share->FindAnime("IDLE"), nullptr);
            EXPECT_EQ(share->FindAnime("IDLE")->Anime.GetText(), "P0 1 2");
            EXPECT_EQ(textures.Held(), 2);
        }
        EXPECT_EQ(textures.Held(), 0);
    }
}

struct BadFile {
    const char* what;
    int firstVersion; // the versions the case applies to
    std::function<void(KgaWriter&)> edit;
    std::function<void(std::vector<BYTE>&, const std::vector<KgaField>&)> patch;
};

TEST_F(BillboardShareTest, BadFilesAreRefused) {
    using Bytes = std::vector<BYTE>;
    using Layout = std::vector<KgaField>;
    auto setU32 = [](const char* field, DWORD value) {
        return
            [=](Bytes& b, const Layout& l) { Fixture::PutU32(b, Fixture::KgaFieldOffset(l, field), value); };
    };
    auto setU16 = [](const char* field, uint16_t value) {
        return
            [=](Bytes& b, const Layout& l) { Fixture::PutU16(b, Fixture::KgaFieldOffset(l, field), value); };
    };
    const BadFile cases[] = {
        {"unknown magic", 0, nullptr, [](Bytes& b, const Layout&) { b[3] = '6'; }},
        {"other kind", 0, nullptr, [](Bytes& b, const Layout&) { b[2] = 'B'; }},
        {"shorter than the header", 0, nullptr, [](Bytes& b, const Layout&) { b.resize(11); }},
        {"no pages", 0,
         [](KgaWriter& w) {
             w.pages = 0;
             w.pieces.clear();
             w.transforms.clear();
         },
         nullptr},
        {"no animations", 0, [](KgaWriter& w) { w.animes.clear(); }, nullptr},
        {"negative image count", 0, [](KgaWriter& w) { w.imageCount = -1; }, nullptr},
        {"negative piece count", 0, [](KgaWriter& w) { w.pieceCount = -1; }, nullptr},
        {"negative page count", 0, [](KgaWriter& w) { w.pageCount = -1; }, nullptr},
        {"negative animation count", 0, [](KgaWriter& w) { w.animeCount = -1; }, nullptr},
        {"images past the end", 0, [](KgaWriter& w) { w.imageCount = 1000; }, nullptr},
        {"pieces past the end", 0, [](KgaWriter& w) { w.pieceCount = 1000; }, nullptr},
        {"animations past the end", 0, [](KgaWriter& w) { w.animeCount = 1000; }, nullptr},
        {"points past the end", 1, [](KgaWriter& w) { w.pageCount = 1000; }, nullptr},
        {"piece on the page after the last", 0, [](KgaWriter& w) { w.pieces[2].page = 3; }, nullptr},
        {"piece of the image after the last", 0, [](KgaWriter& w) { w.pieces[1].image = 2; }, nullptr},
        {"image name without its terminator", 0,
         [](KgaWriter& w) { w.images[1].name = std::string(252, 'n'); }, nullptr},
        {"animation name without its terminator", 0,
         [](KgaWriter& w) { w.animes[0].name = std::string(32, 'x'); }, nullptr},
        {"empty animation name", 0, [](KgaWriter& w) { w.animes[1].name.clear(); }, nullptr},
        {"text running past the end", 0, nullptr,
         [](Bytes& b, const Layout& l) {
             Fixture::PutU16(b, Fixture::KgaFieldOffset(l, "anime 0 text offset"),
                             static_cast<uint16_t>(b.size() - 2));
         }},
        {"text after the end", 0, nullptr, setU16("anime 1 text offset", 0xFFFF)},
        {"text longer than the file", 0, nullptr, setU16("anime 0 text length", 0xFFFF)},
        {"point count past the end", 2, nullptr, setU32("page 0 point count", 0xFFFFFFFFu)},
        {"image table after the end", 3, nullptr, setU32("offset of images", 0xFFFFFFF0u)},
        {"point table after the end", 3, nullptr, setU32("offset of points", 0xFFFFFFFFu)},
        {"piece table at the end", 3, nullptr,
         [](Bytes& b, const Layout& l) {
             Fixture::PutU32(b, Fixture::KgaFieldOffset(l, "offset of pieces"), static_cast<DWORD>(b.size()));
         }},
        {"transform table after the end", 3, nullptr, setU32("offset of transforms", 0x80000000u)},
        {"animation table after the end", 3, nullptr, setU32("offset of animes", 0xFFFFFFFCu)},
        {"transforms past the end", 3, nullptr, setU32("transform count", 0x10000000u)},
        {"transform of the page after the last", 3, [](KgaWriter& w) { w.transforms[0].page = 3; }, nullptr},
        {"transform of the piece after the page's last", 3, [](KgaWriter& w) { w.transforms[0].piece = 2; },
         nullptr},
    };
    for (const char* magic : AllMagics) {
        const int version = Fixture::KgaVersion(magic);
        for (const BadFile& c : cases) {
            if (version < c.firstVersion) continue;
            SCOPED_TRACE(std::string(magic) + ": " + c.what);
            KgaWriter w = Rich(magic);
            if (c.edit) c.edit(w);
            Layout layout;
            Bytes bytes = w.Build(&layout);
            if (c.patch) c.patch(bytes, layout);
            ExpectRefused(bytes);
        }
    }
}

TEST_F(BillboardShareTest, MissingTextureRefusesTheFile) {
    textures.Refuse("b.png");
    ExpectRefused(Rich("KGX4").Build());
    EXPECT_EQ(textures.requests.size(), 2u);
}

TEST_F(BillboardShareTest, EveryCutIsRefused) {
    for (const char* magic : AllMagics) {
        std::vector<KgaField> layout;
        const std::vector<BYTE> whole = Rich(magic).Build(&layout);
        for (const KgaField& field : layout) {
            for (size_t cut : {field.offset, field.offset + field.size / 2}) {
                if (cut >= whole.size()) continue;
                SCOPED_TRACE(std::string(magic) + ": cut at " + std::to_string(cut) + " in " + field.name);
                ExpectRefused(
                    std::vector<BYTE>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
            }
        }
    }
}

TEST_F(BillboardShareTest, SmallestFiles) {
    // Counts 0, 0, 0, 0: no pages.
    KgaWriter empty("KGA2");
    empty.pages = 0;
    ASSERT_EQ(empty.Build().size(), 12u);
    ExpectRefused(empty.Build());
    // One page with no pieces and one animation with an empty text.
    KgaWriter w("KGA2");
    w.animes = {{"a", ""}};
    SharePtr share = LoadOk(w);
    ASSERT_EQ(share->GetPageCount(), 1);
    EXPECT_TRUE(share->Pages[0].Pieces.empty());
    folders.ClearLog();
    EXPECT_TRUE(share->FindAnime("a")->Anime.Parse(ANIME_FLAVOUR_KGA, nullptr).empty());
    EXPECT_TRUE(folders.Logged(" nil script"));
}

TEST_F(BillboardShareTest, TwoPointTableOfVersionOne) {
    KgaWriter w = Rich("KGA3");
    w.pointWords = {{0x7FFF7FFFu, 0x00020001u}, {0x00040003u, 0x7FFF7FFFu}, {0xFFFEFFFFu, 0x00010002u}};
    SharePtr share = LoadOk(w);
    EXPECT_EQ(share->GetPointCount(0), 0); // no first point: the second is not read
    ASSERT_EQ(share->GetPointCount(1), 1);
    ASSERT_EQ(share->GetPointCount(2), 2);
    EXPECT_EQ(share->Points[1][0].x, 3);
    EXPECT_EQ(share->Points[1][0].y, 4);
    EXPECT_EQ(share->Points[2][0].x, -1);
    EXPECT_EQ(share->Points[2][0].y, -2);
    EXPECT_EQ(share->Points[2][1].x, 2);
    EXPECT_EQ(share->Points[2][1].y, 1);
    EXPECT_EQ(share->GetTotalPointCount(), 3);
}

TEST_F(BillboardShareTest, PiecesBecomeTextureAndWorldRectangles) {
    KgaWriter w = KgaWriter::Minimal("KGX4");
    w.images = {{"wide.png", -3}, {"dark.png", 9}};
    w.pieces = {{0, 0, 32, 16, 64, 32, 8, 40}, {1, 0, 0, 0, 48, 96, -24, -96}};
    textures.SetSize("wide.png", 128, 64);
    textures.SetSize("dark.png", 96, 96);
    SharePtr share = LoadOk(w);
    const SharePiece& a = share->Pages[0].Pieces[0];
    EXPECT_EQ(a.Image, 0);
    EXPECT_EQ(a.TexCoords[0], D3DXVECTOR2(0.25f, 0.25f));
    EXPECT_EQ(a.TexCoords[1], D3DXVECTOR2(0.75f, 0.25f));
    EXPECT_EQ(a.TexCoords[2], D3DXVECTOR2(0.75f, 0.75f));
    EXPECT_EQ(a.TexCoords[3], D3DXVECTOR2(0.25f, 0.75f));
    EXPECT_EQ(a.OriginTexCoord, D3DXVECTOR2(0.1875f, 0.25f)); // v kept within the piece
    EXPECT_EQ(a.Size, D3DXVECTOR2(64 / 48.0f, 32 / 48.0f));
    EXPECT_EQ(a.Offset, D3DXVECTOR2(8 / 48.0f, 40 / 48.0f));
    EXPECT_EQ(a.BlendMode, 0); // -3 reads as 0
    EXPECT_EQ(a.Rotation, D3DXVECTOR3(0, 0, 0));
    EXPECT_EQ(a.Scale, D3DXVECTOR3(1, 1, 1));
    const SharePiece& b = share->Pages[0].Pieces[1];
    EXPECT_EQ(b.BlendMode, 4); // 9 reads as 4
    EXPECT_EQ(b.OriginTexCoord, D3DXVECTOR2(0.25f, 1.0f));
    EXPECT_EQ(b.Offset, D3DXVECTOR2(-0.5f, -2.0f));
}

TEST_F(BillboardShareTest, PieceTransformsTurnOnlyKgxPieces) {
    const struct {
        const char* magic;
        std::array<float, 3> rotation;
        std::array<float, 3> scale;
        D3DXVECTOR3 stored;
        bool transformed;
    } cases[] = {
        {"KGX5", {0, 0, 7.0f}, {1, 1, 1}, {0, 0, 0.7168145f}, true},
        {"KGX5", {-1.0f, 0, 0}, {1, 1, 1}, {5.2831855f, 0, 0}, true},
        {"KGX5", {6.2831855f, -6.2831855f, 0}, {1, 1, 1}, {0, 0, 0}, false}, // whole turns
        {"KGX5", {0, 0, 0}, {1, 1, 1.0000001f}, {0, 0, 0}, false},           // within 2^-23
        {"KGX5", {0, 0, 0}, {2, 2, 2}, {0, 0, 0}, true},
        {"KGA5", {0, 0, 0}, {2, 2, 2}, {0, 0, 0}, false},
        {"KGA5", {0, 0, 1.0f}, {1, 1, 1}, {0, 0, 1.0f}, false},
        {"KGX5", {1e30f, INFINITY, NAN}, {1, 1, 1}, {std::fmod(1e30f, 6.2831855f), 0, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.magic) + " " + std::to_string(c.rotation[0]));
        KgaWriter w = KgaWriter::Minimal(c.magic);
        w.transforms = {{0, 0, c.rotation, c.scale}};
        SharePtr share = LoadOk(w);
        const SharePiece& piece = share->Pages[0].Pieces[0];
        EXPECT_FLOAT_EQ(piece.Rotation.x, c.stored.x);
        EXPECT_FLOAT_EQ(piece.Rotation.y, c.stored.y);
        EXPECT_FLOAT_EQ(piece.Rotation.z, c.stored.z);
        EXPECT_EQ(piece.Scale.x, c.scale[0]);
        EXPECT_EQ(piece.Scale.z, c.scale[2]);
        EXPECT_EQ(piece.HasTransform, c.transformed);
        for (float angle : {piece.Rotation.x, piece.Rotation.y, piece.Rotation.z}) {
            EXPECT_GE(angle, 0.0f);
            EXPECT_LT(angle, 6.2831855f);
        }
    }
}

TEST_F(BillboardShareTest, TablesOfVersionThreeLieAnywhere) {
    KgaWriter w = Rich("KGX5");
    w.tableOrder = {Fixture::KGA_TABLE_ANIMES, Fixture::KGA_TABLE_TRANSFORMS, Fixture::KGA_TABLE_PIECES,
                    Fixture::KGA_TABLE_POINTS, Fixture::KGA_TABLE_IMAGES};
    SharePtr share = LoadOk(w);
    EXPECT_EQ(share->Images.size(), 2u);
    EXPECT_EQ(share->GetPointCount(0), 2);
    EXPECT_EQ(share->Pages[0].Pieces.size(), 2u);
    EXPECT_TRUE(share->Pages[0].Pieces[1].HasTransform);
    EXPECT_EQ(share->GetAnimeCount(), 2);
}

TEST_F(BillboardShareTest, ImagePathsAreRelativeToTheSpriteFolder) {
    const std::string chara = Sprite_GetFolder() + "chara\\";
    SharePtr share = LoadOk(Rich("KGA4"), chara.c_str());
    EXPECT_EQ(share->Images[0].Path, ".\\chara\\a.png");
    EXPECT_EQ(share->FindImage(".\\CHARA\\B.PNG"), 1);
    EXPECT_EQ(share->FindImage("b.png"), -1);
    EXPECT_EQ(textures.requests[1].first, ".\\chara\\b.png");

    const std::string bmp = folders.Prog() + "bmp/";
    SharePtr other = LoadOk(Rich("KGA4"), bmp.c_str());
    EXPECT_EQ(other->Images[0].Path, "..\\bmp\\a.png");

    // A folder and name longer than a path refuse the file.
    const std::string deep = Sprite_GetFolder() + std::string(515 - Sprite_GetFolder().size(), 'd') + "\\";
    const int held = textures.Held();
    bool loaded = true;
    Load(Rich("KGA4").Build(), &loaded, deep.c_str());
    EXPECT_FALSE(loaded);
    EXPECT_EQ(textures.Held(), held);
}

TEST_F(BillboardShareTest, QueriesStayInsideTheFile) {
    SharePtr share = LoadOk(Rich("KGA4"));
    EXPECT_EQ(share->FindAnime(nullptr), nullptr);
    EXPECT_EQ(share->FindAnime(""), nullptr);
    EXPECT_EQ(share->FindAnime("walk"), nullptr);
    EXPECT_EQ(share->GetAnimeName(-1), nullptr);
    EXPECT_EQ(share->GetAnimeName(2), nullptr);
    EXPECT_EQ(share->GetImageTexture(2), nullptr);
    EXPECT_NE(share->GetImageTexture(1), nullptr);
    EXPECT_EQ(share->GetImageTexture(1)->GetImageWidth(), 64.0f);
    EXPECT_EQ(share->GetPage(3), nullptr);
    EXPECT_EQ(share->GetPage(-1), nullptr);
    EXPECT_EQ(share->GetPointCount(-1), -1);
    D3DXVECTOR3 point;
    EXPECT_FALSE(share->GetPoint(0, 2, &point));
    EXPECT_FALSE(share->GetPoint(0, -1, &point));
    EXPECT_TRUE(share->GetPoint(0, 1, &point));
    EXPECT_EQ(point.x, 3);
}

struct ClothCase {
    const char* text;
    std::vector<int32_t> order;
    std::vector<int32_t> pageMap;
    int32_t defaultOrder;
};

TEST_F(BillboardShareTest, ClothRulesLayerTheExtraShares) {
    const ClothCase cases[] = {
        {"[HIDE,3][PAGE,3,5]", {}, {0, 1, 2, 5}, 0}, // PAGE wins over HIDE
        {"[PAGE,3,5][HIDE,3]", {}, {0, 1, 2, 5}, 0}, // whatever the order
        {"[ORDER,0,4]", {}, {}, 0},                  // page 0 alone: no table
        {"[ORDER,2,7]\r\n[ORDER,1,-3]", {0, -3, 7}, {}, 0},
        {"[TOTALORDER,2][TOTALORDER,5]", {}, {}, 5},
        {"[HIDE,2][PAGE,1,-1]", {}, {0, -1, -1}, 0},
        {"[PAGE,1,40000]", {}, {0, 32767}, 0},
        {"[PAGE,2x,-7]", {}, {0, 1, -7}, 0}, // a number may end a field early; targets stand as read
        {"[order,1,1][PAGE,x,1][HIDE][ORDER,1][ORDER, 1,2][HIDE,-2][TOTALORDER]", {}, {}, 0}, // all void
        {"[HIDE,3", {}, {0, 1, 2, -1}, 0}, // an unclosed bracket still counts
        {"P1 (sound)", {}, {}, 0},         // sound names are no rules
    };
    for (const ClothCase& c : cases) {
        SCOPED_TRACE(c.text);
        KgaWriter w = KgaWriter::Minimal("KGX4");
        w.animes.push_back({"@CLOTH", c.text});
        SharePtr share = LoadOk(w);
        EXPECT_TRUE(share->Cloth.Pending);
        const ShareCloth& cloth = share->GetCloth();
        EXPECT_FALSE(cloth.Pending);
        EXPECT_EQ(cloth.Order, c.order);
        EXPECT_EQ(cloth.PageMap, c.pageMap);
        EXPECT_EQ(cloth.DefaultOrder, c.defaultOrder);
        EXPECT_EQ(cloth.HasPageMap, !c.pageMap.empty());
        EXPECT_EQ(cloth.HasOrder, !c.order.empty() || c.defaultOrder != 0);
    }
}

TEST_F(BillboardShareTest, LargeClothPagesAreLimited) {
    KgaWriter w = KgaWriter::Minimal("KGX4");
    w.animes.push_back({"@CLOTH", "[ORDER,99999,8][HIDE,70000]"});
    SharePtr share = LoadOk(w);
    const ShareCloth& cloth = share->GetCloth();
    ASSERT_EQ(cloth.Order.size(), 32768u);
    EXPECT_EQ(cloth.Order.back(), 8);
    ASSERT_EQ(cloth.PageMap.size(), 32768u);
    EXPECT_EQ(cloth.PageMap.back(), -1);
}

TEST_F(BillboardShareTest, ClothIsReadOnceAndMapsPages) {
    KgaWriter w = KgaWriter::Minimal("KGX4");
    w.animes.push_back({"@cloth", "[HIDE,1]"}); // the name must match exactly
    SharePtr share = LoadOk(w);
    EXPECT_TRUE(share->GetCloth().PageMap.empty());

    w.animes.push_back({"@CLOTH", "[HIDE,1][PAGE,2,0]"});
    share = LoadOk(w);
    EXPECT_EQ(share->MapPage(1), 1); // not read yet
    share->ParseCloth();
    EXPECT_EQ(share->MapPage(0), 0);
    EXPECT_EQ(share->MapPage(1), -1);
    EXPECT_EQ(share->MapPage(2), 0);
    EXPECT_EQ(share->MapPage(3), 3);
    EXPECT_EQ(share->MapPage(-4), -4);
    share->Cloth.PageMap[1] = 9;
    share->ParseCloth(); // once only
    EXPECT_EQ(share->MapPage(1), 9);
}

} // namespace
