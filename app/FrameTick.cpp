// One frame: the step, the device check, the animated systems, the mode's
// scene, the 2D pass, the cursor and the present.
#include "app/FrameTick.h"

#include "engine/app/App.h"
#include "engine/core/Clock.h"
#include "engine/app/Cursor.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DPlane.h"
#include "engine/graphics/D3DTexture.h"
#include "app/Seams.h"
#include "app/BattleSwitches.h"
#include "battle/core/Battle.h"
#include "platform/win32/clock.h"
#include "platform/win32/input.h"
#include "platform/win32/window.h"
#include "script/TitleScreen.h"
#include "script/AdventureFrame.h"
#include "script/AdventureScene.h"
#include "sprite/BillboardCore.h"
#include "sprite/SpriteAnime.h"
#include "sprite/UIWindow.h"

// Runs one frame of the game from the clock to the present, and paces the message loop between
// frames. A tick measures the time since the last one, limits it to a step, brings back a device
// that needs a reset, then hands the step to the sprites, billboards, planes and UI before the
// current mode draws its scene. The 2D pass, the frame-rate figures and the cursor go on top. The
// pacing keeps a clock of its own, PaceTurn, apart from the one that gives the step.
double LastTickTime = 0.0;
double FpsWindowStart = 0.0;
int FpsFrameCount = 1;
int FpsLastFrames = 1;
double FpsLastSeconds = 0.0;
double FrameStep = 0.0;
int FrameSpriteMilliseconds = 0;

// Fractions are cut off, but a positive step does not become 0, so sprites still move at very
// short steps: 0.0167 s gives 16, 0.0004 s gives 1.
int App_StepMilliseconds(double dt) {
    if (dt <= 0.0) return 0;
    const double ms = dt * 1000.0;
    return ms < 1.0 ? 1 : static_cast<int>(ms);
}

namespace {
double PaceTurn = 0.0; // when the last frame's turn came; 0 = none yet
} // namespace

double App_FramePeriod() {
    D3DDISPLAYMODE mode{};
    UINT rate = 0;
    if (D3DApp && D3DApp->Device && SUCCEEDED(D3DApp->Device->GetDisplayMode(0, &mode)))
        rate = mode.RefreshRate;
    // A rate of 0 or outside 24 to 1000 counts as unknown and gives 1/60 s; 144 Hz gives about 6.9
    // ms.
    return 1.0 / (rate >= 24 && rate <= 1000 ? rate : 60);
}

void App_PaceFrame() {
    const double now = Clock_GetSeconds();
    const double period = App_FramePeriod();
    double turn = PaceTurn + period;
    // The first frame, or one that came late: the turns start afresh from now
    // rather than hurrying to catch up.
    if (PaceTurn == 0.0 || turn < now) turn = now;
    // The planned turn is kept, not the time of waking, so the milliseconds' cut-off fractions do
    // not add up. With a 16.7 ms period and a last turn at 10.000 s, a call at 10.005 s sleeps 11
    // ms and keeps 10.0167 s.
    PaceTurn = turn;
    const double wait = turn - now;
    if (wait >= 0.001) Sleep(static_cast<DWORD>(wait * 1000.0));
}

void App_ResetFrameClock() {
    PaceTurn = 0.0;
    LastTickTime = 0.0;
    FpsWindowStart = 0.0;
    FpsFrameCount = 1;
    FpsLastFrames = 1;
    FpsLastSeconds = 0.0;
    FrameStep = 0.0;
    FrameSpriteMilliseconds = 0;
}

namespace {

bool MoviePlaying() {
    return Seam_DSMovie_IsPlaying() || Seam_DSMovie9_IsPlaying();
}

void ClearTarget() {
    D3DApp->Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
}

} // namespace

void App_Tick(int advance) {
    App_CheckBattleEnded();
    // The mode tick can change GameMode; the choice of scene and the timing go by the mode the
    // frame began in.
    const int modeAtEntry = GameMode;
    const double now = Clock_GetSeconds();

    // A first, inactive or paused tick measures 0, so time spent away is not made up later.
    if (LastTickTime == 0.0 || !AppActive || UserPause) LastTickTime = now;
    double dt = now - LastTickTime;
    LastTickTime = now;
    if (dt < FRAME_STEP_MIN) Sleep(1);
    // A timed battle frame starts after that sleep.
    const double frameStart = Clock_GetSeconds();
    if (dt <= FRAME_STEP_MIN) dt = FRAME_STEP_MIN;
    if (dt >= FRAME_STEP_MAX) dt = FRAME_STEP_MAX;

    if (MoviePlaying()) return;
    if (!D3DApp || !D3DApp->Device || (MainWindow && IsIconic(MainWindow))) return;
    IDirect3DDevice9* device = D3DApp->Device;

    if (DialogMode || UserPause || !advance) dt = 0.0;
    // Comes after the line that zeroes the step, since a single step pauses the game and yet has
    // to move it on by 1/24 s.
    if (SingleStep) {
        UserPause = 1;
        dt = FRAME_SINGLE_STEP;
    }

    const HRESULT coop = device->TestCooperativeLevel();
    if (FAILED(coop) || ForceDeviceReset) {
        // A device that is still lost cannot be reset yet. If the reset below fails,
        // ForceDeviceReset keeps its value and the next tick tests the device again.
        if (coop == D3DERR_DEVICELOST) return; // try again next tick
        if (FAILED(D3DApp->Reset(&PresentParameters))) return;
        device = D3DApp->Device;
        ForceDeviceReset = 0;
        Cursor_SetShape(5);
    }

    // The speed factor comes after the limits, so a fast game can step further than
    // FRAME_STEP_MAX.
    dt *= SpeedFactor;
    FrameStep = dt;
    FrameSpriteMilliseconds = App_StepMilliseconds(dt);
    SpriteAnime_UpdateAll(FrameSpriteMilliseconds);
    BillboardCore::Instance().Update(dt, 0, 0);
    D3D_UpdatePlanes(dt);
    UI_Update(dt);

    device->BeginScene();
    switch (modeAtEntry) {
    case GAMEMODE_ADVENTURE:
        Adventure_Update(dt);
        break;
    case GAMEMODE_BATTLE:
        // The tick draws into the back buffer: no render target.
        Battle_Frame(dt, nullptr);
        break;
    case GAMEMODE_TITLE:
        Title_Update(dt);
        break;
    default:
        break;
    }
    // A dialog of the mode tick may have let the window be destroyed, and
    // the device with it.
    if (!D3DApp || D3DApp->Device != device) return;
    if (App_IsScriptIdle()) ClearTarget();

    if (MoviePlaying()) {
        // A movie started in the mode tick: hand the device over once.
        device->EndScene();
        App_SetDialogMode(1);
        App_SetDialogMode(0);
        return;
    }

    // The mode's scene may leave other states behind; the 2D pass needs unfiltered texels, no
    // depth test, no fog and plain alpha blending.
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

    D3D_DrawPlanes();
    SpriteAnime_DrawPending();
    UI_DrawAll();

    // Taken before the frame-rate text and the software cursor are drawn, so neither is in the
    // picture.
    if (GameMode != modeAtEntry && GameMode == GAMEMODE_ADVENTURE) CaptureBackBuffer(nullptr);
    SingleStep = 0;

    if (FpsWindowStart == 0.0) FpsWindowStart = now;
    App_DrawFps(FpsLastFrames, FpsLastSeconds);
    // A window opened here and closed 61 frames later reports 61 frames with its exact length.
    if (now - FpsWindowStart > 1.0) {
        FpsLastSeconds = now - FpsWindowStart;
        FpsLastFrames = FpsFrameCount;
        FpsWindowStart = now;
        FpsFrameCount = 1;
    } else {
        ++FpsFrameCount;
    }

    Cursor_Apply();
    Cursor_UpdateAutoMove();

    if (D3DTexture* cursor = Cursor_SoftwareTexture(); cursor && !DialogMode) {
        POINT p{};
        GetCursorPos(&p);
        if (!D3DApp->Device || PresentParameters.Windowed) ScreenToClient(MainWindow, &p);
        if (p.x >= 0 && p.y >= 0) {
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            const POINT hot = Cursor_HotSpot();
            cursor->Draw(p.x - hot.x, p.y - hot.y, nullptr, 0xFFFFFFFF);
        }
    }

    device->EndScene();
    if (App_Present(nullptr, nullptr, nullptr, nullptr) == D3DERR_DRIVERINTERNALERROR)
        D3DApp->Reset(&PresentParameters);
    // A frame that returned early is not timed.
    if (modeAtEntry == GAMEMODE_BATTLE && App_TimingBattleFrames())
        App_BattleFrameTimed(Clock_GetSeconds() - frameStart);
}
