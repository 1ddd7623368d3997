/*
 * Exercises the mouse cursor's image and automatic move, colour conversions, the typed-key buffer,
 * the frame-rate overlay and screenshots, with a null Direct3D device recording what is drawn. The
 * functions share global options and state, which the fixture sets to known values before each
 * test; a test then changes the options it needs and calls the function that reads them. For the
 * cursor image it writes a picture of coloured cells, asks for a shape, applies it and reads one
 * texel to learn which cell was used. Screenshots are checked by decoding the saved file.
 */
#include "app/FrameTick.h"
#include "engine/app/Cursor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/graphics/D3DFont.h"
#include "engine/graphics/D3DTexture.h"
#include "platform/d3d9/resources.h"
#include "engine/core/Options.h"
#include "engine/app/StartupDialog.h"
#include "platform/d3d9/formats.h"
#include "platform/d3dx9/image.h"
#include "platform/d3dx9/texture.h"
#include "platform/win32/input.h"
#include "tests/app/AppFixture.h"
#include "tests/fixtures/ImageWriter.h"

namespace {

// Cell n of the picture is filled with CellColors[n] (ARGB).
constexpr D3DCOLOR CellColors[CURSOR_SHAPE_COUNT] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};

// Starts each test with no cursor built, no automatic move under way, the software cursor chosen,
// the overlay off and no typed keys. These are globals, so whatever one test leaves behind would
// otherwise reach the next.
class CursorTest : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Drops any cursor that is already built, so the first Cursor_Apply of a test has to build
        // its own.
        Cursor_Release();
        App_ResetScreenshotCounter();
        // -1 stands for no target. CursorTargetX goes back to it when a move arrives or is
        // cancelled.
        CursorTargetX = CursorTargetY = -1;
        CursorMoveX = CursorMoveY = -1.0;
        CursorAutoMove = 1;
        CursorSpeed = 4;
        // The software cursor is the default here because its texture can be read back; the
        // hardware test turns the option on itself.
        HWCursor = 0;
        FpsOverlay = 0;
        TypedKeys[0] = '\0';
    }
    void TearDown() override {
        // The cursor and the overlay's font are released before the base fixture is taken down.
        Cursor_Release();
        App_ReleaseFpsFont();
        HWCursor = 1;
        FpsOverlay = 0;
        AppFixture::TearDown();
    }

    // Writes the cells side by side in one row. Dividing x by the cell size gives the cell, so the
    // first column of cell 2 is x = 2 * CURSOR_CELL_SIZE.
    void PutCursorPicture() const {
        std::vector<std::uint8_t> rgba;
        for (int y = 0; y < CURSOR_CELL_SIZE; ++y) {
            for (int x = 0; x < CURSOR_CELL_SIZE * CURSOR_SHAPE_COUNT; ++x) {
                const D3DCOLOR c = CellColors[x / CURSOR_CELL_SIZE];
                // The colours are ARGB but the picture wants R, G, B, A bytes, so alpha, the top
                // byte, goes last: 0xFF0000FF becomes 00 00 FF FF.
                rgba.push_back(static_cast<std::uint8_t>(c >> 16));
                rgba.push_back(static_cast<std::uint8_t>(c >> 8));
                rgba.push_back(static_cast<std::uint8_t>(c));
                rgba.push_back(static_cast<std::uint8_t>(c >> 24));
            }
        }
        const std::vector<std::uint8_t> png =
            WritePngRgba(CURSOR_CELL_SIZE * CURSOR_SHAPE_COUNT, CURSOR_CELL_SIZE, rgba);
        folders->Put("bmp/cursor.png", png);
    }

    // Texel (0, 0) of the software cursor. A default-pool texture cannot be
    // read through the device, so this reads the null device's own pixels.
    static D3DCOLOR SoftwareTexel() {
        D3DTexture* texture = Cursor_SoftwareTexture();
        // This value is none of the cell colours, so a failure at any step shows as a wrong colour
        // in the caller's comparison.
        if (!texture || !texture->Texture) return 0xDEADBEEF;
        Plat_D3DTexture* pixels = Plat_D3DAsTexture(texture->Texture);
        Plat_D3DSurface* level = pixels ? pixels->Level(0) : nullptr;
        if (!level) return 0xDEADBEEF;
        D3DCOLOR c = 0xDEADBEEF;
        // The texture has 16-bit texels, so they are decoded to ARGB first. The cell colours use
        // only 0x00 and 0xFF in their channels, which five bits hold without loss.
        Plat_D3DDecodeColor(level->Format(), level->Bits(), &c);
        return c;
    }

    static POINT CursorAt() {
        POINT p{};
        GetCursorPos(&p);
        return p;
    }

    static std::string ReadFile(const std::string& path) {
        // Binary mode keeps the bytes of a picture from being changed by line-end conversion.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// ---- Colour conversions ----

struct HsvRow {
    // Hue is in whole degrees, with 360 written as 0; the other three run from 0 to 255.
    DWORD argb;
    int hue, saturation, value, alpha;
};

TEST_F(CursorTest, ToHsvaTable) {
    // The azure and violet rows pin down the rounding. 60 * 127 / 255 is 29.88, cut to 29, and the
    // expected hues are 180 + 29 = 209 and 300 - 29 = 271, although violet's exact hue is nearer
    // 270.
    const HsvRow rows[] = {
        {0xFFFF0000, 0, 255, 255, 255},   // red: 360 wraps to 0
        {0xFFFFFF00, 60, 255, 255, 255},  // yellow
        {0xFF00FF00, 120, 255, 255, 255}, // green
        {0xFF00FFFF, 180, 255, 255, 255}, // cyan
        {0xFF0000FF, 240, 255, 255, 255}, // blue
        {0xFFFF00FF, 300, 255, 255, 255}, // magenta
        {0xFF0080FF, 209, 255, 255, 255}, // azure: blue largest, red smallest
        {0xFF8000FF, 271, 255, 255, 255}, // violet: blue largest, green smallest
        {0x80808080, 0, 0, 128, 128},     // grey keeps its alpha
        {0x00000000, 0, 0, 0, 0},
    };
    for (const HsvRow& row : rows) {
        int h = -1, s = -1, v = -1, a = -1;
        Color_ToHsva(row.argb, &h, &s, &v, &a);
        EXPECT_EQ(h, row.hue) << std::hex << row.argb;
        EXPECT_EQ(s, row.saturation) << std::hex << row.argb;
        EXPECT_EQ(v, row.value) << std::hex << row.argb;
        EXPECT_EQ(a, row.alpha) << std::hex << row.argb;
    }
}

TEST_F(CursorTest, FromHsvaTable) {
    // Orange at 30 degrees has half of full green, 127.5, and must give 0x80. With saturation 0
    // the hue of 77 has no effect, and with value 0 neither hue nor saturation does; alpha is kept
    // in both.
    const HsvRow rows[] = {
        {0xFFFF0000, 0, 255, 255, 255},   {0xFFFFFF00, 60, 255, 255, 255},  {0xFF00FF00, 120, 255, 255, 255},
        {0xFF00FFFF, 180, 255, 255, 255}, {0xFF0000FF, 240, 255, 255, 255}, {0xFFFF00FF, 300, 255, 255, 255},
        {0xFFFF8000, 30, 255, 255, 255},  {0x40808080, 77, 0, 128, 64},     {0x80000000, 200, 255, 0, 128},
    };
    for (const HsvRow& row : rows)
        EXPECT_EQ(Color_FromHsva(row.hue, row.saturation, row.value, row.alpha), row.argb)
            << row.hue << " " << row.saturation << " " << row.value;
}

TEST_F(CursorTest, PrimaryAndSecondaryColoursSurviveTheRoundTrip) {
    // Only greys and hues at multiples of 60 degrees are used. One degree covers about four steps
    // of a channel (255 / 60), so other colours need not come back exactly.
    for (DWORD argb :
         {0xFFFF0000u, 0xFFFFFF00u, 0xFF00FF00u, 0xFF00FFFFu, 0xFF0000FFu, 0xFFFF00FFu, 0x7F404040u}) {
        int h, s, v, a;
        Color_ToHsva(argb, &h, &s, &v, &a);
        EXPECT_EQ(Color_FromHsva(h, s, v, a), argb) << std::hex << argb;
    }
}

// ---- Typed keys ----

TEST_F(CursorTest, TypedKeysMatchTheEndWithoutRegardToCase) {
    // The last field is what must remain in the buffer after the call.
    struct Row {
        const char* typed;
        const char* word;
        bool match;
        const char* left;
    };
    // The word must stand at the end of the buffer, so "abcx" does not match "abc". A match
    // empties the whole buffer, the leading "xx" too, while a failed match leaves it alone. A null
    // word matches nothing but still empties it.
    const Row rows[] = {
        {"xxabc", "ABC", true, ""}, {"xxABC", "abc", true, ""},   {"abcx", "abc", false, "abcx"},
        {"ab", "abc", false, "ab"}, {"abd", "abc", false, "abd"}, {"abc", nullptr, false, ""},
        {"", "a", false, ""},
    };
    for (const Row& row : rows) {
        std::strcpy(TypedKeys, row.typed);
        EXPECT_EQ(TypedKeys_Match(row.word), row.match) << row.typed;
        EXPECT_STREQ(TypedKeys, row.left) << row.typed;
    }
}

TEST_F(CursorTest, AMatchMustBeTypedAgainToMatchAgain) {
    for (char c : std::string("hello"))
        Keys_AppendTyped(c);
    EXPECT_TRUE(TypedKeys_Match("Hello"));
    // The first match emptied the buffer, so the word is no longer there to be found.
    EXPECT_FALSE(TypedKeys_Match("hello"));
    for (char c : std::string("HELLO"))
        Keys_AppendTyped(c);
    EXPECT_TRUE(TypedKeys_Match("hello"));
}

TEST_F(CursorTest, TypedKeysKeepTheLastSeventyNine) {
    // Of the 100 characters the first 21 must be dropped. The last is 'a' + 99 % 26 = 'v', and the
    // 27 typed last run from the 'v' at i = 73 round the alphabet to that one.
    for (int i = 0; i < 100; ++i)
        Keys_AppendTyped(static_cast<char>('a' + i % 26));
    EXPECT_EQ(std::strlen(TypedKeys), static_cast<size_t>(TYPED_KEYS_MAX));
    EXPECT_TRUE(TypedKeys_Match("vwxyzabcdefghijklmnopqrstuv")); // the 27 characters typed last
}

// ---- Automatic move ----

struct MoveRow {
    // A speed of 1 reaches the target in a single step; the larger speeds used here spread the
    // move out.
    POINT from;
    POINT to;
    int speed;
};

TEST_F(CursorTest, AutoMoveReachesTheTargetInBothDirections) {
    const MoveRow rows[] = {
        {{100, 100}, {200, 150}, 4}, {{200, 150}, {20, 30}, 4}, {{50, 300}, {310, 10}, 2},
        {{400, 5}, {3, 250}, 3},     {{10, 10}, {11, 9}, 4},    {{500, 400}, {100, 100}, 1},
    };
    for (const MoveRow& row : rows) {
        SetCursorPos(row.from.x, row.from.y);
        CursorSpeed = row.speed;
        Cursor_UpdateAutoMove(); // follows the mouse while there is no target
        Cursor_MoveTo(row.to.x, row.to.y);
        POINT previous = CursorAt();
        int steps = 0;
        // The limit ends the loop if a move never arrives; the position checks after it then fail.
        while (Cursor_UpdateAutoMove() && steps < 1000) {
            const POINT now = CursorAt();
            // Every step goes toward the target, never past it.
            EXPECT_LE(std::abs(row.to.x - now.x), std::abs(row.to.x - previous.x));
            EXPECT_LE(std::abs(row.to.y - now.y), std::abs(row.to.y - previous.y));
            // What is left must have the same sign as the whole way, or be zero. Going from 100 to
            // 200, x = 150 gives 50 * 100, while an overshoot to 210 gives -10 * 100 and fails.
            EXPECT_GE((row.to.x - now.x) * (row.to.x - row.from.x), 0);
            EXPECT_GE((row.to.y - now.y) * (row.to.y - row.from.y), 0);
            previous = now;
            ++steps;
        }
        // One more call after the arrival must leave the pointer on the target.
        Cursor_UpdateAutoMove();
        EXPECT_EQ(CursorAt().x, row.to.x) << row.from.x << "," << row.from.y;
        EXPECT_EQ(CursorAt().y, row.to.y) << row.from.x << "," << row.from.y;
        EXPECT_EQ(CursorTargetX, -1);
        if (row.speed == 1) {
            EXPECT_EQ(steps, 1); // the first step lands
        }
    }
}

TEST_F(CursorTest, MovingTheMouseCancelsTheAutomaticMove) {
    SetCursorPos(100, 100);
    Cursor_UpdateAutoMove();
    Cursor_MoveTo(300, 300);
    EXPECT_EQ(Cursor_UpdateAutoMove(), 1);
    EXPECT_NE(CursorAt().x, 100);
    // The pointer is now not where the last step put it, which is how the move notices the
    // player's hand. The next call returns 0 and drops the target.
    SetCursorPos(5, 7); // the player
    EXPECT_EQ(Cursor_UpdateAutoMove(), 0);
    EXPECT_EQ(CursorTargetX, -1);
    // A further call must not take the move up again or pull the pointer back.
    Cursor_UpdateAutoMove();
    EXPECT_EQ(CursorAt().x, 5);
    EXPECT_EQ(CursorAt().y, 7);
}

TEST_F(CursorTest, AutoMoveOffOnlyFollowsTheMouse) {
    CursorAutoMove = 0;
    SetCursorPos(40, 60);
    // With the option off this request must not move the pointer, and CursorMoveX and CursorMoveY
    // take the mouse's position, not the target's.
    Cursor_MoveTo(300, 300);
    EXPECT_EQ(Cursor_UpdateAutoMove(), 0);
    EXPECT_EQ(CursorAt().x, 40);
    EXPECT_EQ(CursorMoveX, 40.0);
    EXPECT_EQ(CursorMoveY, 60.0);
}

// ---- Cursor image ----

TEST_F(CursorTest, SoftwareCursorIsTheRequestedCell) {
    PutCursorPicture();
    for (int shape = 0; shape < CURSOR_SHAPE_COUNT; ++shape) {
        Cursor_SetShape(shape);
        // Cursor_SetShape names the wanted cell; after a successful Cursor_Apply that cell is in
        // the texture and is noted as applied.
        ASSERT_TRUE(Cursor_Apply());
        EXPECT_EQ(CursorShapeApplied, shape);
        D3DTexture* texture = Cursor_SoftwareTexture();
        ASSERT_NE(texture, nullptr);
        char name[64];
        EXPECT_STREQ(texture->GetName(name), "SW Cursor");
        EXPECT_EQ(texture->Format, D3DFMT_A1R5G5B5);
        EXPECT_EQ(SoftwareTexel(), CellColors[shape]) << shape;
    }
    // The loop ended on the last shape, whose hot spot is at the left edge. Shape 2 has its own,
    // 12 pixels in.
    EXPECT_EQ(Cursor_HotSpot().x, 0);
    Cursor_SetShape(2);
    EXPECT_EQ(Cursor_HotSpot().x, 12);
    EXPECT_EQ(Cursor_GetShape(), 2);
}

TEST_F(CursorTest, SameShapeIsNotRebuiltButFiveRebuilds) {
    PutCursorPicture();
    Cursor_SetShape(1);
    ASSERT_TRUE(Cursor_Apply());
    // Black marks the texture that is already built. A rebuild would put the cell's green back, so
    // black surviving the second Cursor_Apply proves that nothing was rebuilt.
    ASSERT_EQ(Cursor_SoftwareTexture()->ColorFill(nullptr, 0xFF000000), D3D_OK);
    Cursor_SetShape(1);
    ASSERT_TRUE(Cursor_Apply());
    EXPECT_EQ(SoftwareTexel(), 0xFF000000u);
    // 5 is not a cell but a request to rebuild the current one. It acts inside this call: shape 1
    // stays applied, and its own colour replaces the black.
    Cursor_SetShape(5);
    EXPECT_EQ(CursorShapeApplied, 1);
    EXPECT_EQ(SoftwareTexel(), CellColors[1]);
}

TEST_F(CursorTest, TickDrawsTheSoftwareCursorLastAtThePointerMinusTheHotSpot) {
    PutCursorPicture();
    Cursor_SetShape(2);
    SetCursorPos(100, 50);
    App_Tick(1);
    ASSERT_NE(Cursor_SoftwareTexture(), nullptr);
    const auto& draws = Null()->Draws();
    ASSERT_FALSE(draws.empty());
    const Plat_NullDrawRecord& last = draws.back();
    // The last draw lies on top of the others, so it has to be the one with the cursor's texture.
    EXPECT_EQ(last.state.textures[0], Cursor_SoftwareTexture()->Texture);
    ASSERT_GE(last.vertices.size(), sizeof(ScreenVertex));
    ScreenVertex first;
    std::memcpy(&first, last.vertices.data(), sizeof first);
    float minX = first.x, minY = first.y;
    // Vertices lie a recorded stride apart, which need not equal the size of ScreenVertex; the
    // condition makes sure a whole vertex is left to copy.
    for (size_t i = 0; i + sizeof(ScreenVertex) <= last.vertices.size(); i += last.stride) {
        ScreenVertex v;
        std::memcpy(&v, last.vertices.data() + i, sizeof v);
        minX = std::min(minX, v.x);
        minY = std::min(minY, v.y);
    }
    // The pointer is at (100, 50) and shape 2's hot spot is (12, 0), so the picture's top left
    // corner is at (88, 50). The tolerance leaves room for a half-pixel shift.
    EXPECT_NEAR(minX, 88.0f, 0.5f);
    EXPECT_NEAR(minY, 50.0f, 0.5f);
}

TEST_F(CursorTest, HardwareCursorGoesToTheDevice) {
    PutCursorPicture();
    HWCursor = 1;
    // The option alone may not be enough, so the device is also marked as able to show a colour
    // cursor. The picture then goes to the device and no software texture is made.
    D3DApp->Caps.CursorCaps |= D3DCURSORCAPS_COLOR;
    Cursor_SetShape(2);
    ASSERT_TRUE(Cursor_Apply());
    EXPECT_EQ(Cursor_SoftwareTexture(), nullptr);
    const Plat_D3DCursor& cursor = Null()->Cursor();
    EXPECT_EQ(cursor.width, 32u);
    EXPECT_EQ(cursor.hotSpotX, 12u);
    EXPECT_EQ(cursor.hotSpotY, 0u);
    // The cursor is 32 by 32 pixels with four bytes each.
    ASSERT_EQ(cursor.pixels.size(), 32u * 32u * 4u);
    EXPECT_EQ(cursor.pixels[0], 0xFF); // blue, B G R A
    EXPECT_EQ(cursor.pixels[2], 0x00);
}

TEST_F(CursorTest, MissingPictureFailsAndStartsAgainFromScratch) {
    Cursor_SetShape(0);
    // The log is emptied first, so any line found afterwards comes from the failed Cursor_Apply.
    folders->ClearLog();
    EXPECT_FALSE(Cursor_Apply());
    EXPECT_FALSE(folders->Lines().empty());
    // No picture was written, so loading fails. Both shapes go back to 5, the rebuild value, and
    // no half-made cursor is left to pass for a finished one.
    EXPECT_EQ(CursorShapeWanted, 5);
    EXPECT_EQ(CursorShapeApplied, 5);
    EXPECT_EQ(Cursor_SoftwareTexture(), nullptr);
}

// ---- Frame-rate overlay ----

TEST_F(CursorTest, OverlayDrawsOnlyWhenOnWithAFontOfAFiftiethOfTheWidth) {
    // Drops the draws recorded so far, so an empty list means that the overlay itself drew
    // nothing.
    Null()->ClearRecords();
    App_DrawFps(30, 0.5);
    EXPECT_TRUE(Null()->Draws().empty());
    EXPECT_FALSE(App_IsFpsShown());

    FpsOverlay = 1;
    // A fiftieth of 800 is 16, the font height looked for below.
    ScreenWidth = 800;
    // Direct3D 9 expects drawing to take place between BeginScene and EndScene.
    ASSERT_EQ(D3DApp->Device->BeginScene(), D3D_OK);
    App_DrawFps(30, 0.5);
    D3DApp->Device->EndScene();
    EXPECT_FALSE(Null()->Draws().empty());
    bool found = false;
    // The overlay does not hand out its font, so it is looked up by height and face in the list of
    // fonts.
    for (D3DFont* font : D3D_FontList())
        if (font->Font.lfHeight == 16 && std::strcmp(font->Font.lfFaceName, "Arial") == 0) found = true;
    EXPECT_TRUE(found);
    EXPECT_TRUE(App_IsFpsShown());
}

// ---- Screenshots ----

TEST_F(CursorTest, ScreenshotsAreNumberedAfterTheHighestAndHoldTheBackBuffer) {
    // Of these only 3 and 10 count: the extension may be in capitals, but notes.bmp has no number
    // and 00050.txt is no picture. The next number is therefore 11, not 51.
    folders->Put("00003.bmp", "x");
    folders->Put("00010.BMP", "x");
    folders->Put("notes.bmp", "x");
    folders->Put("00050.txt", "x");
    IDirect3DDevice9* device = D3DApp->Device;
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0), D3D_OK);
    // One red corner on a plain background shows whether the picture was saved the right way up:
    // BMP rows are commonly stored from the bottom, so a mix-up would move the red.
    const D3DRECT corner{0, 0, 10, 10};
    ASSERT_EQ(device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);

    EXPECT_EQ(App_SaveScreenshot(back), D3D_OK);
    EXPECT_EQ(App_SaveScreenshot(back), D3D_OK);
    // GetBackBuffer added a reference, which has to be given back.
    back->Release();

    // New files go where the root kind puts them: the second root when the
    // program folder has no such file.
    const std::string first = folders->User() + "00011.bmp";
    ASSERT_TRUE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(folders->User() + "00012.bmp"));
    const std::string bytes = ReadFile(first);
    Plat_Image image;
    ASSERT_EQ(Plat_DecodeImage(bytes.data(), static_cast<UINT>(bytes.size()), &image, nullptr), D3D_OK);
    D3DSURFACE_DESC desc{};
    IDirect3DSurface9* again = nullptr;
    // The back buffer is fetched again only for its size, which the saved picture must match.
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &again);
    again->GetDesc(&desc);
    again->Release();
    ASSERT_EQ(image.Width, desc.Width);
    ASSERT_EQ(image.Height, desc.Height);
    const BYTE* topLeft = image.Pixels.data();
    // The decoded bytes are in the order B, G, R, A, so red has 0x00 first and 0xFF third.
    EXPECT_EQ(topLeft[0], 0x00);
    EXPECT_EQ(topLeft[2], 0xFF);
    // Index width * height - 1 is the last pixel, at four bytes each. It lies outside the red
    // corner and shows the background 0x336699, blue byte first.
    const BYTE* bottomRight = image.Pixels.data() + (static_cast<size_t>(image.Width) * image.Height - 1) * 4;
    EXPECT_EQ(bottomRight[0], 0x99);
    EXPECT_EQ(bottomRight[1], 0x66);
    EXPECT_EQ(bottomRight[2], 0x33);
}

TEST_F(CursorTest, ScreenshotNumbersCountBothFoldersAndStartAtZero) {
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(D3DApp->Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(App_SaveScreenshot(back), D3D_OK);
    EXPECT_TRUE(std::filesystem::exists(folders->User() + "00000.bmp"));

    // The reset makes the next save look through the folders again instead of counting on from 0.
    // It finds 20 and takes 21.
    App_ResetScreenshotCounter();
    // Written straight into the user folder, whereas the numbering test above puts its files in
    // place through the fixture's Put.
    std::ofstream(folders->User() + "00020.bmp") << "x";
    EXPECT_EQ(App_SaveScreenshot(back), D3D_OK);
    EXPECT_TRUE(std::filesystem::exists(folders->User() + "00021.bmp"));
    back->Release();
}

TEST_F(CursorTest, FailedScreenshotWriteIsReportedAndNotCounted) {
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(D3DApp->Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    std::filesystem::create_directories(folders->User() + "00000.bmp"); // a folder in the way
    EXPECT_TRUE(FAILED(App_SaveScreenshot(back)));
    // With the obstacle gone the same number is used, so the failed attempt did not move the
    // counter on.
    std::filesystem::remove(folders->User() + "00000.bmp");
    EXPECT_EQ(App_SaveScreenshot(back), D3D_OK);
    // Mere existence would not tell the picture from a folder of that name.
    EXPECT_TRUE(std::filesystem::is_regular_file(folders->User() + "00000.bmp"));
    back->Release();
}

} // namespace
