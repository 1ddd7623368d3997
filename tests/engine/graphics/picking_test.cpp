#include <cmath>

#include "engine/graphics/Picking.h"
#include "engine/graphics/ViewSnapshot.h"
#include "tests/engine/D3DFixture.h"

namespace {

// Identity matrices over an 800 x 600 viewport: screen (x, y, depth) is the
// world point ((x - 400) / 400, (300 - y) / 300, depth).
ViewSnapshot IdentityView() {
    ViewSnapshot view;
    view.SetViewport(D3DVIEWPORT9{0, 0, 800, 600, 0.0f, 1.0f});
    return view;
}

void ExpectPoint(const D3DXVECTOR3& p, float x, float y, float z) {
    EXPECT_NEAR(p.x, x, 1e-4f);
    EXPECT_NEAR(p.y, y, 1e-4f);
    EXPECT_NEAR(p.z, z, 1e-4f);
}

TEST(Picking, AxisPlanesCutTheScreenLine) {
    ViewSnapshot view = IdentityView();
    D3DXVECTOR3 p;
    ASSERT_TRUE(Pick_ScreenToPlaneZ(&p, D3DXVECTOR2(600, 150), 0.5f, &view));
    ExpectPoint(p, 0.5f, 0.5f, 0.5f);
    ASSERT_TRUE(Pick_ScreenToPlaneZ(&p, D3DXVECTOR2(200, 450), 0.25f, &view)); // the cached plane is rebuilt
    ExpectPoint(p, -0.5f, -0.5f, 0.25f);
    ASSERT_TRUE(Pick_ScreenToPlaneZ(&p, D3DXVECTOR2(400, 300), 0.25f, &view));
    ExpectPoint(p, 0, 0, 0.25f);

    // The screen line runs along z: planes x = c and y = c are parallel to it.
    for (auto pick : {Pick_ScreenToPlaneX, Pick_ScreenToPlaneY}) {
        p = D3DXVECTOR3(1, 2, 3);
        EXPECT_FALSE(pick(&p, D3DXVECTOR2(600, 150), 0.0f, &view));
        EXPECT_TRUE(std::isnan(p.x) && std::isnan(p.y) && std::isnan(p.z));
    }
}

TEST(Picking, AnyPlaneThroughTheView) {
    ViewSnapshot view = IdentityView();
    const D3DXPLANE slanted(1, 0, 1, -1); // x + z = 1
    D3DXVECTOR3 p;
    ASSERT_TRUE(Pick_ScreenToPlane(&p, D3DXVECTOR2(600, 150), slanted, &view));
    ExpectPoint(p, 0.5f, 0.5f, 0.5f);
    ASSERT_TRUE(Pick_ScreenToPlane(&p, D3DXVECTOR2(200, 300), slanted, &view)); // beyond the far depth
    ExpectPoint(p, -0.5f, 0, 1.5f);
    // x = y holds the whole line through (600, 150): parallel, no answer.
    EXPECT_FALSE(Pick_ScreenToPlane(&p, D3DXVECTOR2(600, 150), D3DXPLANE(1, -1, 0, 0), &view));
    EXPECT_TRUE(std::isnan(p.x));
}

using PickingOnDevice = D3DFixture;

TEST_F(PickingOnDevice, WithoutAViewTheDeviceCameraIsUsed) {
    // Looking down at 45 degrees from (0, 10, -10) at the origin: the screen
    // centre meets the ground at the origin.
    const D3DXVECTOR3 eye(0, 10, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    ASSERT_EQ(D3DApp->SetTransform(D3DTS_WORLD, &identity), D3D_OK);
    ASSERT_EQ(D3D_SetCamera(&eye, &at, &up), D3D_OK);
    ASSERT_EQ(D3D_SetProjection(D3DX_PI / 4, 800.0f / 600.0f, 1.0f, 100.0f), D3D_OK);
    D3DXVECTOR3 p;
    ASSERT_TRUE(Pick_ScreenToPlaneY(&p, D3DXVECTOR2(400, 300), 0.0f, nullptr));
    ExpectPoint(p, 0, 0, 0);
    // Lower on the screen is nearer the camera; the board raised by 2 is met sooner.
    ASSERT_TRUE(Pick_ScreenToPlaneY(&p, D3DXVECTOR2(400, 500), 0.0f, nullptr));
    EXPECT_LT(p.z, 0);
    EXPECT_NEAR(p.x, 0, 1e-4f);
    ASSERT_TRUE(Pick_ScreenToPlaneY(&p, D3DXVECTOR2(400, 300), 2.0f, nullptr));
    ExpectPoint(p, 0, 2, -2);
    // Right of the centre is +x.
    ASSERT_TRUE(Pick_ScreenToPlaneY(&p, D3DXVECTOR2(600, 300), 0.0f, nullptr));
    EXPECT_GT(p.x, 0);

    IDirect3DDevice9* device = D3DApp->Device;
    D3DApp->Device = nullptr;
    p = D3DXVECTOR3(7, 7, 7);
    EXPECT_FALSE(Pick_ScreenToPlaneY(&p, D3DXVECTOR2(400, 300), 0.0f, nullptr));
    ExpectPoint(p, 7, 7, 7);
    D3DApp->Device = device;
}

} // namespace
