/*
 * Checks how textures are loaded, shared, locked, filled, drawn and saved, using a null device
 * that records draws and can be told to refuse formats. Pictures are written to the fixture's
 * folders, loaded through the global functions, and judged by the texture's fields, its texels or
 * the log. Textures live in a global list that serves lookups by name, format and filter, so a
 * texture left unreleased could be handed to a later load. A failed load still hands out an
 * object, which the caller has to release.
 */
#include <cstdlib>
#include <cstring>

#include "engine/graphics/D3DTexture.h"
#include "platform/d3d9/dxerr.h"
#include "tests/engine/D3DFixture.h"

namespace {

using D3DTextureTest = D3DFixture;

// Copies one vertex out of the record's byte buffer with memcpy, because bytes need not be aligned
// for a ScreenVertex. The index must be below the number of vertices in the draw.
ScreenVertex VertexOf(const Plat_NullDrawRecord& draw, int i) {
    ScreenVertex v;
    std::memcpy(&v, &draw.vertices[static_cast<std::size_t>(i) * sizeof(ScreenVertex)], sizeof v);
    return v;
}

// The result is strictly greater than the input, even when that is already a power of two: 4 gives
// 8 and 256 gives 512. Zero gives 1.
TEST(D3DTextureBasics, PowerOfTwoAbove) {
    const UINT cases[][2] = {{0, 1}, {1, 2}, {4, 8}, {5, 8}, {255, 256}, {256, 512}};
    for (const auto& c : cases)
        EXPECT_EQ(PowerOfTwoAbove(c[0]), c[1]) << c[0];
}

TEST(D3DTextureBasics, ScreenVertexAndFRect) {
    const ScreenVertex v;
    EXPECT_EQ(v.rhw, 1.0f);
    EXPECT_EQ(v.color, 0xFFFFFFFFu);
    EXPECT_EQ(v.x, 0.0f);
    // 0x144 is the transformed position (0x004), the diffuse colour (0x040) and one texture
    // coordinate set (0x100). It has to match the member layout of ScreenVertex, or the device
    // would misread the vertices.
    EXPECT_EQ(SCREENVERTEX_FVF, 0x144u);
    ScreenVertex w;
    w.Set(1, 2, 0x11223344, 0.25f, 0.5f);
    EXPECT_EQ(w.color, 0x11223344u);
    EXPECT_EQ(w.z, 0.0f);
    FRect r(RECT{1, 2, 3, 4});
    // Adding a vector moves the rectangle without resizing it: x goes to the left and right edges,
    // y to the top and bottom.
    r += D3DXVECTOR2(10, 20);
    EXPECT_EQ(r.left, 11.0f);
    EXPECT_EQ(r.right, 13.0f);
    EXPECT_EQ(r.top, 22.0f);
    EXPECT_EQ(r.bottom, 24.0f);
}

// A texture held by a static made before every other one (as the billboards'
// are made before the texture list, their library coming first), released
// as the process ends.
struct TextureHeldToTheEnd {
    TextureHeldToTheEnd() : texture(nullptr) {}
    ~TextureHeldToTheEnd() {
        // Only the child process of the exit test sets the pointer. In an ordinary run it stays
        // null and nothing happens here.
        if (texture) texture->Release();
    }
    D3DTexture* texture;
};
// 101 is the earliest priority open to programs, as lower ones are reserved for the
// implementation. Statics are destroyed in reverse order of construction, so this destructor runs
// after the texture list is gone.
__attribute__((init_priority(101))) TextureHeldToTheEnd HeldToTheEnd;

// The statement runs in a child process, so ending it does not end the test run. std::exit is
// needed because it runs static destructors. A crash in the late release would end the child by a
// signal instead of exit code 0.
TEST(D3DTextureBasics, ATextureReleasedAtExitAfterEveryOtherStaticLeavesCleanly) {
    EXPECT_EXIT(
        {
            HeldToTheEnd.texture = new D3DTexture();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(D3DTextureTest, LoadsShareByPathIgnoringCase) {
    PutPng("bmp/Face.png", 8, 8, 0xFF112233);
    D3DTexture* a = nullptr;
    D3DTexture* b = nullptr;
    D3DTexture* c = nullptr;
    ASSERT_EQ(D3D_LoadTexture(Path("bmp/Face.png").c_str(), &a, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1),
              D3D_OK);
    // Path case differs, and this load names a format where the first left it open, yet both must
    // end with the same object and two references.
    ASSERT_EQ(D3D_LoadTexture(Path("BMP/FACE.PNG").c_str(), &b, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 1),
              D3D_OK);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->RefCount, 2);
    EXPECT_STREQ(a->GetName(nullptr), "Face.png");
    // A different filter is another texture; so is a load that must not share.
    ASSERT_EQ(D3D_LoadTexture(Path("bmp/Face.png").c_str(), &c, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 3),
              D3D_OK);
    EXPECT_NE(c, a);
    D3DTexture* d = nullptr;
    ASSERT_EQ(D3D_LoadTexture(Path("bmp/Face.png").c_str(), &d, D3DLOADTEX_NOSHARE, 0, D3DFMT_UNKNOWN,
                              D3DPOOL_MANAGED, 1),
              D3D_OK);
    EXPECT_NE(d, a);
    EXPECT_EQ(IncrementRefCount(d), 2);
    EXPECT_EQ(d->Release(), 1);

    // Lookup takes the bare file name, ignores case, and must match the filter and any format
    // given. It adds no reference: the first release of a below still returns 1.
    EXPECT_EQ(D3D_FindTexture("face.PNG", 0, D3DFMT_UNKNOWN, 1), a);
    EXPECT_EQ(D3D_FindTexture("face.png", 0, D3DFMT_UNKNOWN, 3), c);
    EXPECT_EQ(D3D_FindTexture("face.png", 0, D3DFMT_R5G6B5, 1), nullptr);

    // a and b are one object, so the two releases count down 1, 0 and the second frees it.
    EXPECT_EQ(a->Release(), 1);
    EXPECT_EQ(b->Release(), 0);
    c->Release();
    d->Release();
    EXPECT_TRUE(D3D_TextureList().empty());
}

TEST_F(D3DTextureTest, CreatedTexturesArePrivate) {
    D3DTexture* created = nullptr;
    ASSERT_EQ(D3D_CreateTexture(&created, 16, 16, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED), D3D_OK);
    EXPECT_EQ(created->Format, D3DFMT_X8R8G8B8); // the back buffer's
    EXPECT_EQ(created->Flags & D3DTEXTURE_PRIVATE, D3DTEXTURE_PRIVATE);
    created->SetName("shared.png");
    // With 1 as the second argument the lookup passes over private textures; with 0 it finds them.
    // The name set by hand therefore cannot make this texture shared by accident.
    EXPECT_EQ(D3D_FindTexture("shared.png", 1, D3DFMT_UNKNOWN, 1), nullptr);
    EXPECT_EQ(D3D_FindTexture("SHARED.PNG", 0, D3DFMT_UNKNOWN, 1), created);
    created->Release();
}

// One row of the fallback table: the formats the device is told to refuse, the format requested,
// and the one the texture should end up with.
struct StepCase {
    std::vector<D3DFORMAT> disabled;
    D3DFORMAT asked;
    D3DFORMAT expected; // D3DFMT_UNKNOWN: the load fails
};

// A refused format is replaced step by step until the device accepts one. In the longest row
// A1R5G5B5 goes to A8R8G8B8, then A4R4G4B4, and with all three refused it settles on X8R8G8B8.
// When R5G6B5 is refused as well, nothing is left and the load fails.
TEST_F(D3DTextureTest, FormatStepsDown) {
    PutPng("p.png", 4, 4, 0x80FFFFFF);
    const StepCase cases[] = {
        {{D3DFMT_A8R8G8B8}, D3DFMT_UNKNOWN, D3DFMT_A4R4G4B4},
        {{D3DFMT_X8R8G8B8}, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5},
        // Other formats step to X8R8G8B8, or to A8R8G8B8 when they have alpha.
        {{D3DFMT_L8}, D3DFMT_L8, D3DFMT_X8R8G8B8},
        {{D3DFMT_L8, D3DFMT_X8R8G8B8}, D3DFMT_L8, D3DFMT_R5G6B5},
        {{D3DFMT_A8L8}, D3DFMT_A8L8, D3DFMT_A8R8G8B8},
        {{D3DFMT_A8L8, D3DFMT_A8R8G8B8}, D3DFMT_A8L8, D3DFMT_A4R4G4B4},
        {{D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4}, D3DFMT_A1R5G5B5, D3DFMT_X8R8G8B8},
        {{D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}, D3DFMT_X8R8G8B8, D3DFMT_UNKNOWN},
    };
    for (const StepCase& c : cases) {
        // Refused formats are global to the platform layer. Without this call a row would inherit
        // the refusals of the rows before it.
        Plat_D3DEnableAllFormats();
        for (D3DFORMAT f : c.disabled)
            Plat_D3DDisableFormat(f, true);
        folders->ClearLog();
        D3DTexture* t = nullptr;
        const HRESULT hr =
            D3D_LoadTexture(Path("p.png").c_str(), &t, D3DLOADTEX_NOSHARE, 0, c.asked, D3DPOOL_MANAGED, 1);
        ASSERT_NE(t, nullptr);
        if (c.expected == D3DFMT_UNKNOWN) {
            EXPECT_TRUE(FAILED(hr));
            EXPECT_EQ(t->Texture, nullptr);
            EXPECT_TRUE(folders->Logged(std::string("D3DTexture::Create(file): ") + DXGetErrorString9A(hr) +
                                        " (" + Path("p.png") + ")"));
        } else {
            EXPECT_EQ(hr, D3D_OK) << c.asked;
            EXPECT_EQ(t->Format, c.expected) << c.asked;
            // Asks the device texture itself, so the Format field cannot claim one format while
            // the resource has another.
            D3DSURFACE_DESC desc{};
            t->Texture->GetLevelDesc(0, &desc);
            EXPECT_EQ(desc.Format, c.expected);
        }
        t->Release();
    }
}

TEST_F(D3DTextureTest, WideAndPalettedPicturesLoadInAFormatTheDeviceHolds) {
    struct Case {
        const char* name;
        PngSpec spec;
        D3DFORMAT format;
        D3DCOLOR texel; // (0, 0)
    };
    // The 16-bit colour rows keep the high byte of each channel: 0x1234, 0x5678, 0x9ABC and 0x8000
    // become 0x12, 0x56, 0x9A and alpha 0x80, read as 0x8012569A. The palette row's first pixel is
    // index 1, the second entry 40, 50, 60, or 0x28323C. Grey 0xABCD stays 16 bits wide and reads
    // back as 0xAB in each colour channel.
    const Case cases[] = {
        // 16 bits a channel have no texture format: they step down to 8 bits,
        // keeping their alpha (opaque where the picture has none).
        {"16-bit rgba",
         {1, 1, 16, 6, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x80, 0x00}, {}, {}},
         D3DFMT_A8R8G8B8,
         0x8012569Au},
        {"16-bit rgb",
         {1, 1, 16, 2, {0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00}, {}, {}},
         D3DFMT_A8R8G8B8,
         0xFFFF0080u},
        {"palette", {2, 1, 8, 3, {1, 0}, {10, 20, 30, 40, 50, 60}, {}}, D3DFMT_X8R8G8B8, 0xFF28323Cu},
        {"16-bit grey", {1, 1, 16, 0, {0xAB, 0xCD}, {}, {}}, D3DFMT_L16, 0xFFABABABu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> png = WritePng(c.spec);
        folders->Put("wide.png", png);
        D3DTexture* t = nullptr;
        // Every row reuses one file name, and NOSHARE makes each load read the picture just
        // written.
        EXPECT_EQ(D3D_LoadTexture(Path("wide.png").c_str(), &t, D3DLOADTEX_NOSHARE, 0, D3DFMT_UNKNOWN,
                                  D3DPOOL_MANAGED, 1),
                  D3D_OK);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->Texture, nullptr);
        EXPECT_EQ(t->Format, c.format);
        EXPECT_EQ(TexelOf(t->Texture, 0, 0), c.texel);
        t->Release();
    }
}

TEST_F(D3DTextureTest, LockAndUnlockLevelZero) {
    // A bump texture filled through a lock, as the bump builders do.
    D3DTexture* bump = nullptr;
    ASSERT_EQ(D3D_CreateTexture(&bump, 4, 4, 0, D3DFMT_V8U8, D3DPOOL_MANAGED), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(bump->Lock(&locked, nullptr, 0), D3D_OK);
    ASSERT_NE(locked.pBits, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // V8U8 takes two bytes a texel. Rows are stepped by Pitch because the driver may pad
            // them beyond 4 x 2 = 8 bytes.
            auto* texel = static_cast<BYTE*>(locked.pBits) + y * locked.Pitch + x * 2;
            texel[0] = static_cast<BYTE>(x - y);
            texel[1] = static_cast<BYTE>(10 * y);
        }
    ASSERT_EQ(bump->Unlock(), D3D_OK);
    D3DLOCKED_RECT check{};
    ASSERT_EQ(bump->Texture->LockRect(0, &check, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Texel (1, 3) was filled with 1 - 3 = -2 and 10 x 3 = 30. The first byte is read as signed,
    // since as an unsigned byte it would be 254.
    const auto* row3 = static_cast<const BYTE*>(check.pBits) + 3 * check.Pitch;
    EXPECT_EQ(static_cast<signed char>(row3[1 * 2]), -2);
    EXPECT_EQ(row3[1 * 2 + 1], 30);
    bump->Texture->UnlockRect(0);

    // A rectangle of a loaded picture, read only.
    PutPng("p.png", 4, 4, 0xFF102030);
    D3DTexture* picture = nullptr;
    ASSERT_EQ(D3D_LoadTexture(Path("p.png").c_str(), &picture, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, 1),
              D3D_OK);
    // Right and bottom are exclusive, so this rectangle is the single texel (2, 1), and pBits
    // points straight at it.
    const RECT one{2, 1, 3, 2};
    ASSERT_EQ(picture->Lock(&locked, &one, D3DLOCK_READONLY), D3D_OK);
    D3DCOLOR texel = 0;
    std::memcpy(&texel, locked.pBits, 4);
    // The top byte of an X8R8G8B8 texel is unused and may hold anything, so only the colour bits
    // are compared.
    EXPECT_EQ(texel & 0xFFFFFF, 0x102030u);
    EXPECT_EQ(picture->Unlock(), D3D_OK);

    // Failures are logged; a failed lock hands out no pointer.
    folders->ClearLog();
    EXPECT_EQ(picture->Unlock(), D3DERR_INVALIDCALL); // not locked
    EXPECT_TRUE(folders->Logged("D3DTexture::Unlock: D3DERR_INVALIDCALL"));
    D3DTexture* missing = nullptr;
    EXPECT_EQ(D3D_LoadTexture(Path("none.png").c_str(), &missing, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1),
              E_FAIL);
    // A non-null pointer is planted first, so the check below proves that the failed lock cleared
    // it.
    locked.pBits = &texel;
    EXPECT_EQ(missing->Lock(&locked, nullptr, 0), E_FAIL);
    EXPECT_EQ(locked.pBits, nullptr);
    EXPECT_TRUE(folders->Logged("D3DTexture::Lock: E_FAIL"));
    missing->Release();
    picture->Release();
    bump->Release();
}

TEST_F(D3DTextureTest, DivisorShrinksAndFiltersLinearly) {
    PutPng("big.png", 64, 48, 0xFF336699);
    // The divisor is a global setting. It is put back to 1 right after the load so that later
    // loads keep their full size.
    D3D_SetTextureDivisor(2);
    D3DTexture* t = nullptr;
    ASSERT_EQ(D3D_LoadTexture(Path("big.png").c_str(), &t, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1), D3D_OK);
    D3D_SetTextureDivisor(1);
    // 64 x 48 divided by 2 gives 32 x 24. The requested filter 1 is recorded as 3, which matters
    // to lookups because they compare filters.
    EXPECT_EQ(t->ImageWidth, 32u);
    EXPECT_EQ(t->ImageHeight, 24u);
    EXPECT_EQ(t->Filter, 3u);
    D3DSURFACE_DESC desc{};
    t->Texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(t->TextureWidth, desc.Width);
    EXPECT_EQ(t->TextureHeight, desc.Height);
    // The picture is one solid colour, so shrinking must leave it exactly unchanged.
    EXPECT_EQ(TexelOf(t->Texture, 3, 3), 0xFF336699u);
    t->Release();
}

// A picture that is there but cannot be read: one line, with the file's
// name, for each load from a file; the memory forms have no name to give.
TEST_F(D3DTextureTest, BadPicturesFailWithTheirLogLine) {
    PutPng("ok.png", 4, 4, 0xFF000000);
    std::string bytes = ArchiveFolders::ReadAt(folders->root / "prog" / "ok.png");
    // A PNG ends in a 12-byte closing chunk, so cutting 20 bytes also removes the last 8 bytes of
    // the chunk before it.
    folders->Put("cut.png", bytes.substr(0, bytes.size() - 20));
    folders->Put("fake.png", "this is not a picture");
    std::vector<std::uint8_t> huge = WritePngRgba(1, 1, {0, 0, 0, 0});
    // Byte 16 follows the 8-byte signature and the header chunk's length and type, 4 bytes each.
    // It is the high byte of the width, which becomes 0x7F000001.
    huge[16] = 0x7F; // width far beyond any texture
    folders->Put("huge.png", huge);

    for (const char* name : {"cut.png", "fake.png", "huge.png"}) {
        SCOPED_TRACE(name);
        const std::string path = Path(name);
        // The whole log is compared below, so it starts afresh for each picture. An extra line
        // would fail the test just as a missing one would.
        folders->StartLogFile();
        D3DTexture* t = nullptr;
        const HRESULT hr = D3D_LoadTexture(path.c_str(), &t, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1);
        EXPECT_TRUE(FAILED(hr));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Texture, nullptr);
        const std::string line =
            std::string("D3DTexture::Create(file): ") + DXGetErrorString9A(hr) + " (" + path + ")";
        EXPECT_EQ(folders->LogFileLines(), std::vector<std::string>{line});
        // A second load of the broken file fails again instead of sharing the empty texture.
        D3DTexture* again = nullptr;
        EXPECT_TRUE(FAILED(D3D_LoadTexture(path.c_str(), &again, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1)));
        // t is still held here, so different pointers really mean two objects and not one reused
        // address.
        EXPECT_NE(again, t);
        again->Release();
        // A failed texture still draws (with no texture) and is released.
        EXPECT_EQ(t->Draw(0, 0, nullptr, 0xFFFFFFFF), D3D_OK);
        EXPECT_EQ(t->Release(), 0);

        // Loaded into a texture that exists, and from memory.
        D3DTexture* made = nullptr;
        ASSERT_EQ(D3D_CreateTexture(&made, 8, 8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED), D3D_OK);
        folders->StartLogFile();
        const HRESULT loaded = made->Load(path.c_str(), nullptr, nullptr, 1);
        // LoadAt reports under the same log name as Load, which is why two of the three expected
        // lines begin alike.
        const HRESULT at = made->LoadAt(path.c_str(), 0, 0);
        const std::string file = ArchiveFolders::ReadAt(folders->root / "prog" / name);
        D3DTexture* fromMemory = nullptr;
        const HRESULT memory = D3D_CreateTextureFromMemory(
            file.data(), static_cast<UINT>(file.size()), &fromMemory, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1);
        EXPECT_TRUE(FAILED(loaded) && FAILED(at) && FAILED(memory));
        EXPECT_EQ(folders->LogFileLines(),
                  (std::vector<std::string>{
                      std::string("D3DTexture::Load: ") + DXGetErrorString9A(loaded) + " (" + path + ")",
                      std::string("D3DTexture::Load: ") + DXGetErrorString9A(at) + " (" + path + ")",
                      std::string("D3DTexture::Create(memory): ") + DXGetErrorString9A(memory)}));
        // The failed load from memory also handed out an object, and it is released like the
        // others.
        fromMemory->Release();
        made->Release();
    }

    folders->ClearLog();
    D3DTexture* missing = nullptr;
    EXPECT_EQ(D3D_LoadTexture(Path("none.png").c_str(), &missing, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1),
              E_FAIL);
    EXPECT_TRUE(folders->Logged("D3DTexture::Create(file): E_FAIL"));
    missing->Release();
}

TEST_F(D3DTextureTest, DrawRectShiftsHalfAPixelAndDividesByTextureSize) {
    D3DTexture* t = nullptr;
    ASSERT_EQ(D3D_CreateTexture(&t, 64, 32, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED), D3D_OK);
    Null()->ClearRecords();
    // Both rectangles are 32 x 16, so texels map one to one. The left edge becomes 10 - 0.5 = 9.5
    // and its u is 8 / 64 = 0.125.
    const FRect dest(10, 20, 42, 36);
    const FRect src(8, 4, 40, 20);
    ASSERT_EQ(t->DrawRect(&dest, &src, 0x80FFFFFF), D3D_OK);
    ASSERT_EQ(Null()->Draws().size(), 1u);
    const Plat_NullDrawRecord& draw = Null()->Draws()[0];
    EXPECT_EQ(draw.type, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draw.primitiveCount, 2u);
    EXPECT_EQ(draw.fvf, 0x144u);
    // Four floats of position, a four-byte colour and two floats of texture coordinates: 16 + 4 +
    // 8 = 28 bytes.
    EXPECT_EQ(draw.stride, 28u);
    const float expected[4][4] = {{9.5f, 19.5f, 8 / 64.0f, 4 / 32.0f},
                                  {41.5f, 19.5f, 40 / 64.0f, 4 / 32.0f},
                                  {9.5f, 35.5f, 8 / 64.0f, 20 / 32.0f},
                                  {41.5f, 35.5f, 40 / 64.0f, 20 / 32.0f}};
    for (int i = 0; i < 4; ++i) {
        const ScreenVertex v = VertexOf(draw, i);
        EXPECT_EQ(v.x, expected[i][0]);
        EXPECT_EQ(v.y, expected[i][1]);
        EXPECT_EQ(v.u, expected[i][2]);
        EXPECT_EQ(v.v, expected[i][3]);
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_EQ(v.rhw, 1.0f);
        EXPECT_EQ(v.color, 0x80FFFFFFu);
    }
    EXPECT_EQ(draw.state.textures[0], static_cast<IDirect3DBaseTexture9*>(t->Texture));

    // Draw with no source covers the image size from (x, y).
    t->ImageWidth = 50;
    t->ImageHeight = 30;
    Null()->ClearRecords();
    ASSERT_EQ(t->Draw(10, 20, nullptr, 0xFFFFFFFF), D3D_OK);
    const ScreenVertex last = VertexOf(Null()->Draws()[0], 3);
    EXPECT_EQ(last.x, 59.5f);
    EXPECT_EQ(last.y, 49.5f);
    EXPECT_EQ(last.u, 50 / 64.0f);
    EXPECT_EQ(last.v, 30 / 32.0f);
    t->Release();
}

TEST_F(D3DTextureTest, BackupRestoreAndBlackWithoutTwin) {
    D3DTexture* t = nullptr;
    ASSERT_EQ(D3D_CreateTexture(&t, 16, 8, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT), D3D_OK);
    ASSERT_EQ(t->ColorFill(nullptr, 0xFF0000FF), D3D_OK);
    IDirect3DTexture9* saved = nullptr;
    ASSERT_EQ(t->Backup(&saved), D3D_OK);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(t->BackupTexture, nullptr); // an explicit twin is the caller's
    // Painting over the blue with red means the blue read back after the restore can only have
    // come from the saved copy.
    ASSERT_EQ(t->ColorFill(nullptr, 0xFFFF0000), D3D_OK);
    ASSERT_EQ(t->Restore(saved), D3D_OK);
    EXPECT_EQ(ReadBack(t->Texture, 2, 2), 0xFF0000FFu);
    saved->Release();

    // Neither a source nor a twin: opaque black.
    ASSERT_EQ(t->Restore(nullptr), D3D_OK);
    EXPECT_EQ(ReadBack(t->Texture, 2, 2), 0xFF000000u);

    // Passing null keeps the copy in the texture's own BackupTexture, whereas the copy handed out
    // above had to be released by the caller.
    ASSERT_EQ(t->Backup(nullptr), D3D_OK);
    ASSERT_NE(t->BackupTexture, nullptr);
    t->ReleaseBackup();
    EXPECT_EQ(t->BackupTexture, nullptr);
    t->Release();
}

} // namespace
