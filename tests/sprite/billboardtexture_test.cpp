// The billboard texture cache on the recording device: keys, lazy loading at
// full and half size, the dead list, the free-and-retry loop when video
// memory runs out, the clock wrap and the colour limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/D3DTexture.h"
#include "platform/win32/clock.h"
#include "sprite/BillboardCore.h"
#include "sprite/BillboardTexture.h"
#include "tests/engine/D3DFixture.h"
#include "tests/fixtures/ShareTextures.h"

namespace {

constexpr D3DFORMAT A8R8G8B8 = D3DFMT_A8R8G8B8;

// Gives each test a clock that moves on demand, three pictures to load and a manager put back to
// known settings. The manager is one shared instance, so a colour limit or display format left by
// an earlier test would otherwise steer the formats chosen here.
class BillboardTextureTest : public D3DFixture {
  protected:
    void SetUp() override {
        D3DFixture::SetUp();
        Plat_UseFakeClock(true);
        textures = std::make_unique<Fixture::ShareTextures>(
            std::initializer_list<std::string>{"unit.png", "face.png", "chara\\hero.png"});
        manager().SetDemandedLimit(BILLBOARD_UNRESTRICTED);
        manager().ForgetDisplayFormat();
    }
    void TearDown() override {
        textures.reset(); // before the device goes
        Plat_UseFakeClock(false);
        D3DFixture::TearDown();
    }

    static BillboardTextureManager& manager() { return BillboardTextureManager::Instance(); }
    // Puts the arguments the tests vary most first, so the order differs from the manager's own:
    // flags move from second place to fifth. Each successful call adds a reference to the entry it
    // returns.
    static BillboardTexture* Acquire(const std::string& name, D3DFORMAT format = A8R8G8B8, DWORD usage = 0,
                                     DWORD filter = 1, DWORD flags = 0, D3DPOOL pool = D3DPOOL_MANAGED) {
        return manager().Acquire(name.c_str(), flags, usage, format, pool, filter);
    }
    // Names the pictures img00.png, img01.png, ...
    std::vector<std::string> Pictures(int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            // Pads to two digits, so i = 5 gives img05.png, the name a later test asks for in
            // capitals.
            names.push_back("img" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png");
            textures->SetSize(names.back(), 8, 8);
        }
        return names;
    }
    // Moves the fake clock and then has the manager take up the new time. Loads that must differ
    // in age need a Tick between them; loads between two Ticks count as the same frame.
    static void Tick(double seconds) {
        Plat_AdvanceFakeClock(seconds);
        manager().UpdateClock();
    }

    std::unique_ptr<Fixture::ShareTextures> textures;
};

TEST_F(BillboardTextureTest, KeysMatchByNameWithoutCaseUsageFilterAndFormat) {
    BillboardTexture* unit = Acquire("unit.png");
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(Acquire("UNIT.PNG"), unit);
    EXPECT_EQ(unit->GetReferences(), 2);
    // Format 0 takes whatever the entry has; flags and pool take no part.
    EXPECT_EQ(Acquire("unit.png", D3DFMT_UNKNOWN), unit);
    EXPECT_EQ(Acquire("unit.png", A8R8G8B8, 0, 1, 0x40, D3DPOOL_SYSTEMMEM), unit);
    EXPECT_EQ(unit->GetReferences(), 4);

    // Each of these three differs from the first entry in exactly one part of the key: format,
    // usage, then filter. Each must therefore become an entry of its own.
    BillboardTexture* high = Acquire("unit.png", D3DFMT_R5G6B5);
    BillboardTexture* used = Acquire("unit.png", A8R8G8B8, D3DUSAGE_DYNAMIC);
    BillboardTexture* filtered = Acquire("unit.png", A8R8G8B8, 0, 3);
    for (BillboardTexture* other : {high, used, filtered}) {
        ASSERT_NE(other, nullptr);
        EXPECT_NE(other, unit);
        EXPECT_EQ(other->GetReferences(), 1);
    }
    EXPECT_EQ(textures->Entries().size(), 4u);
    // Four references on the shared entry plus one on each of the other three.
    EXPECT_EQ(textures->Held(), 7);
}

TEST_F(BillboardTextureTest, EntriesProbeTheirImageOnly) {
    textures->SetSize("wide.png", 300, 100); // a file beyond the probe's first 4096 bytes
    // The extension is left out on purpose: the lookup still has to find wide.png.
    BillboardTexture* wide = Acquire("wide", D3DFMT_UNKNOWN);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->GetImageWidth(), 300.0f);
    EXPECT_EQ(wide->GetImageHeight(), 100.0f);
    EXPECT_EQ(wide->GetKey().Format, A8R8G8B8); // chosen from the picture
    // PeekFull reports without loading, whereas GetFull would create the very texture whose
    // absence is checked here.
    EXPECT_EQ(wide->PeekFull(), nullptr);
    EXPECT_EQ(Null()->LiveTextures(), 0);

    folders->Put("sprite/broken.png", "not a picture");
    // An empty name, a file that does not exist, a file that is no picture and a path that climbs
    // out of the folder all fail the same way, with null.
    for (const char* name : {"", "missing.png", "broken.png", "..\\..\\..\\etc\\passwd"})
        EXPECT_EQ(Acquire(name), nullptr) << name;
    EXPECT_EQ(manager().Acquire(nullptr, 0, 0, A8R8G8B8, D3DPOOL_MANAGED, 1), nullptr);
    // Only the wide picture is left: a failed Acquire adds no entry.
    EXPECT_EQ(textures->Entries().size(), 1u);
}

TEST_F(BillboardTextureTest, TexturesLoadOnFirstRequestAtFullAndHalfSize) {
    BillboardTexture* hero = Acquire("chara\\hero.png");
    ASSERT_NE(hero, nullptr);
    D3DTexture* full = hero->GetFull();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(hero->GetFull(), full);
    EXPECT_EQ(hero->GetD3DTexture(), full->Texture);
    EXPECT_STREQ(full->Name, "chara\\hero.png");
    EXPECT_EQ(full->ImageWidth, 64u);
    // Loading the full size does not bring in the half size; each is made on its own request.
    EXPECT_EQ(hero->PeekHalf(), nullptr);

    D3DTexture* half = hero->GetHalf();
    ASSERT_NE(half, nullptr);
    EXPECT_NE(half, full);
    EXPECT_STREQ(half->Name, "chara\\hero.png(half size)");
    EXPECT_EQ(half->ImageWidth, 32u);
    EXPECT_EQ(D3D_GetTextureDivisor(), 1u); // put back after the load
    EXPECT_EQ(Null()->LiveTextures(), 2);

    // Made under a divisor, an entry keeps it for both sizes.
    D3D_SetTextureDivisor(2);
    BillboardTexture* face = Acquire("face.png");
    D3D_SetTextureDivisor(1);
    ASSERT_NE(face, nullptr);
    // The global divisor is already back at 1 when these loads run, so 32 can only come from the
    // divisor of 2 stored in the entry. The half size halves that again, to 16.
    EXPECT_EQ(face->GetFull()->ImageWidth, 32u);
    EXPECT_EQ(face->GetHalf()->ImageWidth, 16u);
}

TEST_F(BillboardTextureTest, ReleasedEntriesWithTexturesWaitInTheDeadList) {
    // Never drawn: deleted at once.
    BillboardTexture* unit = Acquire("unit.png");
    // Release returns the references left. At 0 an entry without a texture is deleted, so the
    // pointer must not be used afterwards.
    EXPECT_EQ(unit->Release(), 0);
    EXPECT_TRUE(manager().GetAlive().empty());
    EXPECT_TRUE(manager().GetDead().empty());

    // One more than the dead list holds, so that exactly one entry is evicted.
    const std::vector<std::string> names = Pictures(17);
    std::vector<BillboardTexture*> entries;
    for (const std::string& name : names) {
        entries.push_back(Acquire(name));
        ASSERT_NE(entries.back()->GetFull(), nullptr);
    }
    for (BillboardTexture* entry : entries)
        entry->Release();
    // The 17th release evicts the oldest.
    ASSERT_EQ(manager().GetDead().size(), BILLBOARD_DEAD_TEXTURES);
    // The list runs from oldest to newest: names[0] has gone, which leaves names[1] at the front.
    EXPECT_EQ(manager().GetDead().front()->GetKey().Name, names[1]);
    // The evicted entry took its texture with it, 17 - 1 = 16. Its pointer in entries now dangles.
    EXPECT_EQ(Null()->LiveTextures(), 16);

    // Reused with its texture.
    BillboardTexture* again = Acquire("IMG05.PNG");
    EXPECT_EQ(again, entries[5]);
    EXPECT_EQ(again->GetReferences(), 1);
    EXPECT_NE(again->PeekFull(), nullptr);
    // Reuse takes the entry out of the dead list, 16 - 1 = 15, and puts it at the end of the
    // living ones.
    EXPECT_EQ(manager().GetDead().size(), 15u);
    EXPECT_EQ(manager().GetAlive().back(), again);
}

TEST_F(BillboardTextureTest, LoadsShortOfMemoryFreeTheDeadListThenTheLeastRecentlyUsed) {
    const std::vector<std::string> names = Pictures(4);
    BillboardTexture* a = Acquire(names[0]);
    BillboardTexture* b = Acquire(names[1]);
    BillboardTexture* c = Acquire(names[2]);
    BillboardTexture* dead = Acquire(names[3]);
    Tick(0.1);
    ASSERT_NE(dead->GetFull(), nullptr);
    dead->Release();
    // Loaded in the same frame as the dead entry, so age alone does not decide between the two
    // when memory runs short.
    ASSERT_NE(a->GetFull(), nullptr);
    Tick(0.1);
    ASSERT_NE(b->GetFull(), nullptr);
    Tick(0.1);

    // Room for three: the dead entry goes first.
    Null()->LimitTextures(3);
    // The dead entry, a and b already fill the three places, so this load succeeds only after one
    // of them is freed.
    ASSERT_NE(c->GetFull(), nullptr);
    EXPECT_TRUE(manager().GetDead().empty());
    EXPECT_NE(a->PeekFull(), nullptr);

    // Still room for three: a, used longest ago, gives its texture back for
    // c's half size.
    Tick(0.1);
    ASSERT_NE(c->GetHalf(), nullptr);
    EXPECT_EQ(a->PeekFull(), nullptr);
    EXPECT_NE(b->PeekFull(), nullptr);
    EXPECT_NE(c->PeekFull(), nullptr);

    // Everything loaded was used in this same frame: nothing can go.
    Tick(0.1);
    b->GetFull();
    c->GetFull();
    c->GetHalf();
    // b and both sizes of c hold the three places and were just stamped with the current frame.
    // The load gives up and returns null instead of taking a texture still in use.
    EXPECT_EQ(a->GetFull(), nullptr);
    EXPECT_EQ(Null()->LiveTextures(), 3);
    EXPECT_EQ(D3D_GetTextureDivisor(), 1u);
    Null()->LimitTextures(-1);
}

// A sheet that is there but cut short: its size reads, its picture does not.
// One line names it; freeing other textures would not mend it, so they stay,
// and it is not tried again, at either size.
TEST_F(BillboardTextureTest, ACutPictureIsLoggedOnceAndFreesNothing) {
    const std::vector<std::string> names = Pictures(3);
    std::vector<BillboardTexture*> loaded;
    for (const std::string& name : names) {
        loaded.push_back(Acquire(name));
        ASSERT_NE(loaded.back()->GetFull(), nullptr);
        // Ages each texture past the current frame, so it could be freed. Without this, finding
        // them still loaded at the end would prove nothing.
        Tick(0.1);
    }
    loaded.back()->Release(); // waits in the dead list with its texture
    textures->SetSize("cut.png", 64, 64);
    const std::string file = Fixture::SpriteFile("cut.png");
    // The first 200 bytes still hold the picture's size, so Acquire succeeds and the failure comes
    // only when the texture is loaded.
    ArchiveFolders::PutAt(file, ArchiveFolders::ReadAt(file).substr(0, 200));
    BillboardTexture* cut = Acquire("cut.png");
    ASSERT_NE(cut, nullptr);

    folders->StartLogFile();
    EXPECT_EQ(cut->GetFull(), nullptr);
    EXPECT_EQ(cut->GetHalf(), nullptr);
    Tick(0.1);
    EXPECT_EQ(cut->GetFull(), nullptr);
    // Three requests, full, half and full again a frame later, leave a single line.
    EXPECT_EQ(folders->LogFileLines(),
              std::vector<std::string>{"D3DTexture::Create(file): D3DXERR_INVALIDDATA (" + folders->Prog() +
                                       "sprite\\cut.png)"});
    EXPECT_NE(loaded[0]->PeekFull(), nullptr);
    EXPECT_NE(loaded[1]->PeekFull(), nullptr);
    EXPECT_EQ(manager().GetDead().size(), 1u);
    EXPECT_EQ(Null()->LiveTextures(), 3);
}

TEST_F(BillboardTextureTest, FreeingAllUnloadsEveryTexture) {
    const std::vector<std::string> names = Pictures(3);
    BillboardTexture* kept = Acquire(names[0]);
    BillboardTexture* other = Acquire(names[1]);
    BillboardTexture* dead = Acquire(names[2]);
    for (BillboardTexture* e : {kept, other, dead})
        ASSERT_NE(e->GetFull(), nullptr);
    ASSERT_NE(kept->GetHalf(), nullptr);
    dead->Release();
    // All four textures go, though no Tick has passed since they were loaded: passing true also
    // takes those of living entries used in this frame. The result tells whether anything was
    // freed, so the second call returns false.
    EXPECT_TRUE(manager().FreeUnused(true));
    EXPECT_TRUE(manager().GetDead().empty());
    EXPECT_EQ(Null()->LiveTextures(), 0);
    EXPECT_FALSE(manager().FreeUnused(true));
    // Unloaded textures come back on request.
    EXPECT_NE(kept->GetHalf(), nullptr);
}

TEST_F(BillboardTextureTest, ClearLeavesHeldEntriesToTheirLastRelease) {
    BillboardTexture* held = Acquire("unit.png");
    ASSERT_NE(held->GetFull(), nullptr);
    manager().Clear();
    EXPECT_TRUE(manager().GetAlive().empty());
    // Clear drops the entry from the manager's lists but leaves it and its texture to the holder.
    // No longer cacheable, it skips the dead list at its last release, where an entry with a
    // texture would normally wait.
    EXPECT_FALSE(held->IsCacheable());
    EXPECT_EQ(Null()->LiveTextures(), 1);
    EXPECT_EQ(held->Release(), 0); // deleted, not kept
    EXPECT_TRUE(manager().GetDead().empty());
    EXPECT_EQ(Null()->LiveTextures(), 0);
}

TEST_F(BillboardTextureTest, StampsKeepTheirOrderWhenTheClockWraps) {
    const std::vector<std::string> names = Pictures(3);
    // Close below the wrap of the 32-bit millisecond counter.
    Plat_AdvanceFakeClock((4294967295.0 - timeGetTime()) / 1000.0 - 1.0);
    std::vector<BillboardTexture*> entries;
    for (const std::string& name : names) {
        // Starting 1000 ms below the wrap, the three entries are stamped about 750, 500 and 250 ms
        // before it.
        Tick(0.25);
        entries.push_back(Acquire(name));
        entries.back()->GetFull();
    }
    const DWORD first = entries[0]->GetLastUse();
    EXPECT_LT(first, entries[1]->GetLastUse());
    // From 250 ms below, half a second carries the counter about 250 ms beyond the wrap.
    Tick(0.5); // past the wrap
    const DWORD now = manager().GetClock();
    ASSERT_LT(now, first);
    DWORD before = 0;
    for (BillboardTexture* entry : entries) {
        // Stamps from before the wrap would look newer than the present and upset the choice of
        // the least recently used. They must have been rewritten to small values, none above the
        // new clock or 10, whichever is larger.
        EXPECT_LE(entry->GetLastUse(), std::max<DWORD>(now, 10));
        EXPECT_GE(entry->GetLastUse(), before);
        before = entry->GetLastUse();
    }
    // The loop also accepts equal stamps; this rules out all of them having collapsed into one
    // value.
    EXPECT_LT(entries[0]->GetLastUse(), entries[2]->GetLastUse());
}

TEST_F(BillboardTextureTest, FormatsFollowTheColourLimit) {
    struct Case {
        int32_t limit;
        D3DFORMAT display;
        D3DFORMAT asked;
        D3DFORMAT made;
    };
    // The rows with a fixed limit keep a 32-bit display, so their 16-bit results come from the
    // limit alone. Alpha steers the choice: X8R8G8B8 becomes R5G6B5, but A8R8G8B8 becomes
    // A4R4G4B4. Compressed DXT1 passes unchanged. Unrestricted rows follow the display instead.
    const Case cases[] = {
        {BILLBOARD_HIGH_COLOR, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5},
        {BILLBOARD_HIGH_COLOR, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8, D3DFMT_R5G6B5},
        {BILLBOARD_HIGH_COLOR, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4},
        {BILLBOARD_HIGH_COLOR, D3DFMT_X8R8G8B8, D3DFMT_A16B16G16R16, D3DFMT_A4R4G4B4},
        {BILLBOARD_HIGH_COLOR, D3DFMT_X8R8G8B8, D3DFMT_P8, D3DFMT_A1R5G5B5},
        {BILLBOARD_HIGH_COLOR, D3DFMT_X8R8G8B8, D3DFMT_DXT1, D3DFMT_DXT1},
        {BILLBOARD_TRUE_COLOR, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10, D3DFMT_A8R8G8B8},
        {BILLBOARD_TRUE_COLOR, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8},
        {BILLBOARD_UNRESTRICTED, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
         D3DFMT_A8R8G8B8},                                                         // display: true colour
        {BILLBOARD_UNRESTRICTED, D3DFMT_R5G6B5, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}, // display: 16 bits
        {BILLBOARD_UNRESTRICTED, D3DFMT_A2R10G10B10, D3DFMT_A2R10G10B10, D3DFMT_A2R10G10B10},
        {BILLBOARD_UNRESTRICTED, D3DFMT_A2R10G10B10, D3DFMT_A8P8, D3DFMT_A8R8G8B8},
    };
    BillboardCore& core = BillboardCore::Instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.display) + " " +
                     std::to_string(c.asked));
        core.SetColorLimit(c.limit);
        // The manager remembers the display format once it knows it. Without forgetting it, later
        // rows would be judged by an earlier row's display.
        manager().ForgetDisplayFormat();
        D3DApp->PresentParameters.BackBufferFormat = c.display;
        EXPECT_EQ(core.ChooseTextureFormat(c.asked), c.made);
        EXPECT_EQ(core.GetColorLimit(), c.limit);
    }
    // Values out of range are clamped to the nearest limit: 7 falls to unrestricted, -1 rises to
    // high colour.
    core.SetColorLimit(7);
    EXPECT_EQ(core.GetColorLimit(), BILLBOARD_UNRESTRICTED);
    core.SetColorLimit(-1);
    EXPECT_EQ(core.GetColorLimit(), BILLBOARD_HIGH_COLOR);
    // The core is shared as well, so the limit is put back for whatever runs next.
    core.SetColorLimit(BILLBOARD_UNRESTRICTED);
    EXPECT_STREQ(ColorLimitName(BILLBOARD_TRUE_COLOR), "True color");
    EXPECT_STREQ(ColorLimitName(3), "(unknown)");
}

} // namespace
