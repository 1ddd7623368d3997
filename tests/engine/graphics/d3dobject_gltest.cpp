// An animated model drawn through the OpenGL device moves on screen as its
// frame's keys say.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DObject.h"
#include "tests/engine/GlDevice.h"
#include "tests/fixtures/ArchiveFolders.h"
#include "tests/fixtures/GlWindow.h"
#include "tests/fixtures/ImageWriter.h"
#include "tests/fixtures/XFileWriter.h"

namespace {

// The window, the back buffer and the pixel arithmetic share this side length. Columns 19, 32 and
// 45 in the first test hold for 64 and need working out again if it changes.
constexpr UINT kSize = 64;

// A red 2 x 2 square in frame "Box", which slides from x = -2 to x = 2 over
// one second.
Plat_XModel SlidingSquare() {
    Plat_XMesh m;
    m.name = "Square";
    m.positions = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
    m.faces.sizes = {3, 3};
    m.faces.indices = {0, 1, 2, 0, 2, 3};
    // The drawing below runs with lighting off and takes its colour from the vertices, so the red
    // has to be here and not in the material.
    for (DWORD i = 0; i < 4; ++i)
        m.vertexColors.push_back({i, {1, 0, 0, 1}});
    m.hasMaterialList = true;
    m.materialCount = 1;
    m.faceMaterials = {0, 0};
    m.materials.resize(1);
    m.materials[0].diffuse = {1, 1, 1, 1};
    Plat_XFrame box;
    box.name = "Box";
    box.meshes.push_back(m);
    Plat_XFrame root;
    root.name = "Root";
    // The frame is stored as a copy, so Box must have its mesh before it goes into Root, and Root
    // its child before it goes into the model.
    root.children.push_back(box);
    Plat_XModel model;
    model.frames.push_back(root);
    Plat_XAnimationSet slide;
    slide.name = "Slide";
    Plat_XAnimation a;
    a.frameName = "Box";
    // Key times are in ticks. At 100 ticks a second, 0.95 s is tick 95 and x is -2 + 4 * 0.95 =
    // 1.8.
    a.translationKeys = {{0, {-2, 0, 0}}, {100, {2, 0, 0}}};
    slide.animations.push_back(a);
    model.animationSets.push_back(slide);
    model.ticksPerSecond = 100;
    return model;
}

// Which of the columns of the middle row are red after drawing the object.
std::vector<bool> RedColumns(D3DObject* object, const std::vector<int>& columns) {
    IDirect3DDevice9* device = D3DApp->Device;
    std::vector<bool> red;
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // With depth test, lighting and culling off, a pixel's colour depends just on where the square
    // lands, not on its winding or on a light.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    EXPECT_EQ(object->Render(0), S_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);

    const std::vector<D3DCOLOR> pixels = GlDevice_BackBufferPixels(kSize, kSize);
    EXPECT_EQ(pixels.size(), kSize * kSize);
    // A read-back of the wrong size gives an empty result, which fails the caller's comparison and
    // keeps the indexing below in range.
    if (pixels.size() != kSize * kSize) return red;
    // The middle row starts at 32 * 64 = 2048, so column 19 is pixel 2067. The value compared has
    // a zero top byte, so the pixels must come back without alpha.
    for (int x : columns)
        red.push_back(pixels[(kSize / 2) * kSize + x] == 0xFF0000);
    return red;
}

// Three drawings check the path from animation key to screen: one at the start of the slide, one
// near its end, and one after the object itself is moved.
TEST(D3DObjectGlTest, AnimatedFrameMovesTheDrawnMesh) {
    const char* display = std::getenv("DISPLAY");
    // Without a display there is nothing to open a window on, so the test skips before it creates
    // anything.
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    ArchiveFolders folders("d3dobject_gl");
    HWND window = GlDevice_Window("d3dobject", kSize, kSize);
    ASSERT_NE(window, nullptr);

    ASSERT_TRUE(GlDevice_Create(window, kSize, kSize));

    // 90 degrees from 5 in front: 10 units across 64 pixels, x = 0 at the
    // centre, 6.4 pixels a unit.
    ASSERT_EQ(D3D_SetProjection(D3DX_PI / 2, 1.0f, 1.0f, 100.0f), S_OK);
    D3DXMATRIX view;
    const D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    ASSERT_EQ(D3DApp->SetTransform(D3DTS_VIEW, &view), S_OK);

    const std::vector<std::uint8_t> file = WriteXFile(SlidingSquare(), XWriterOptions{});
    // The fixture takes the path with a forward slash, while the loader below is given a backslash
    // under the same program folder. Both must name the same file.
    folders.Put("model/square.x", file);
    D3DObject* object = nullptr;
    ASSERT_EQ(D3D_LoadObject((folders.Prog() + "model\\square.x").c_str(), &object, D3DXMESH_MANAGED), S_OK);
    ASSERT_EQ(object->SetAnimation("Slide", 0), S_OK);

    // Columns 19 (x = -2), 32 (x = 0) and 45 (x = 2).
    const std::vector<int> columns = {19, 32, 45};
    // Advance takes a step, not a moment: the steps add up, and a step of 0 places the frames
    // without moving time on. Here the square covers columns 12.8 to 25.6, so 19 is red.
    object->Advance(0); // the square spans x -3 .. -1
    EXPECT_EQ(RedColumns(object, columns), (std::vector<bool>{true, false, false}));
    // The step stays short of one second, where the slide would start over. Columns 37.1 to 49.9
    // are covered.
    object->Advance(0.95); // x 0.8 .. 2.8
    EXPECT_EQ(RedColumns(object, columns), (std::vector<bool>{false, false, true}));
    // The centre goes from 1.8 to -0.2, so the square spans -1.2 to 0.8, or columns 24.3 to 37.1,
    // and of the three just 32 is red.
    object->SetPosition(D3DXVECTOR3(-2, 0, 0)); // the whole object moves back
    object->Advance(0);
    EXPECT_EQ(RedColumns(object, columns), (std::vector<bool>{false, true, false}));

    // The object is released while the device still exists, and the window goes after both.
    object->Release();
    D3D_DestroyAll();
    DestroyWindow(window);
    Plat_UseTestWindowBackend();
}

// A 2 x 2 square at the origin whose one material is the picture "blue.png".
Plat_XModel TexturedSquare() {
    Plat_XMesh m;
    m.name = "Square";
    m.positions = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
    // Texture v runs downwards, so the lower left corner (-1, -1) has v = 1 and the upper left has
    // v = 0.
    m.texCoords = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    m.faces.sizes = {3, 3};
    m.faces.indices = {0, 1, 2, 0, 2, 3};
    m.hasMaterialList = true;
    m.materialCount = 1;
    m.faceMaterials = {0, 0};
    m.materials.resize(1);
    m.materials[0].diffuse = {1, 1, 1, 1};
    // The name has no folder; the test puts the picture beside the model file, where the load
    // finds it.
    m.materials[0].textureFilename = "blue.png";
    Plat_XModel model;
    model.meshes.push_back(m);
    return model;
}

// The colour of the middle pixel after drawing the object with its textures.
D3DCOLOR MiddleOf(D3DObject* object) {
    IDirect3DDevice9* device = D3DApp->Device;
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // Stage 0 passes on the texture alone. The mesh has no vertex colours and a white material, so
    // a blue pixel can come just from the picture.
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    EXPECT_EQ(object->Render(0), S_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    const std::vector<D3DCOLOR> pixels = GlDevice_BackBufferPixels(kSize, kSize);
    // The middle pixel is 32 * 64 + 32 = 2080. After a read-back of the wrong size the value
    // returned can't equal the blue the test expects.
    return pixels.size() == kSize * kSize ? pixels[(kSize / 2) * kSize + kSize / 2] : 0xDEADBEEF;
}

// Each option set places the mesh buffers differently, and for each the same object must draw its
// texture before and after a device reset, without being loaded again.
TEST(D3DObjectGlTest, ModelsOfEveryOptionSetDrawTheirTexturesAfterAReset) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
    ArchiveFolders folders("d3dobject_gl_reset");
    HWND window = GlDevice_Window("d3dobject_reset", kSize, kSize);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(GlDevice_Create(window, kSize, kSize));
    ASSERT_EQ(D3D_SetProjection(D3DX_PI / 2, 1.0f, 1.0f, 100.0f), S_OK);
    D3DXMATRIX view;
    const D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);

    const std::vector<std::uint8_t> file = WriteXFile(TexturedSquare(), XWriterOptions{});
    folders.Put("model/square.x", file);
    std::vector<std::uint8_t> rgba;
    // Sixteen opaque blue pixels fill the 4 x 4 picture, so the middle is blue whatever the
    // filtering.
    for (int i = 0; i < 16; ++i)
        rgba.insert(rgba.end(), {0, 0, 255, 255});
    const std::vector<std::uint8_t> png = WritePngRgba(4, 4, rgba);
    folders.Put("model/blue.png", png);

    const DWORD optionSets[] = {D3DXMESH_MANAGED, D3DXMESH_SYSTEMMEM, D3DXMESH_MANAGED | D3DXMESH_32BIT,
                                D3DXMESH_VB_SYSTEMMEM | D3DXMESH_IB_MANAGED};
    for (const DWORD options : optionSets) {
        SCOPED_TRACE(options);
        D3DObject* object = nullptr;
        ASSERT_EQ(D3D_LoadObject((folders.Prog() + "model\\square.x").c_str(), &object, options), S_OK);
        object->Advance(0);
        ASSERT_EQ(D3DApp->SetTransform(D3DTS_VIEW, &view), S_OK);
        EXPECT_EQ(MiddleOf(object), 0x0000FFu);
        // The reset keeps the window and size, so the read-back still has 64 x 64 pixels.
        D3DPRESENT_PARAMETERS pp = GlWindow_PresentParameters(window, kSize, kSize);
        ASSERT_EQ(D3DApp->Reset(&pp), S_OK);
        // A device reset puts transforms back to their defaults, so view and projection are set
        // again before the second drawing.
        ASSERT_EQ(D3DApp->SetTransform(D3DTS_VIEW, &view), S_OK);
        ASSERT_EQ(D3D_SetProjection(D3DX_PI / 2, 1.0f, 1.0f, 100.0f), S_OK);
        EXPECT_EQ(MiddleOf(object), 0x0000FFu);
        object->Release();
    }

    D3D_DestroyAll();
    DestroyWindow(window);
    Plat_UseTestWindowBackend();
}

} // namespace
