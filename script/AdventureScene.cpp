/*
 * Draws one frame of the scene from the records Adv and Scene, and keeps the game mode in step
 * with the scripts that run. Adventure_DrawScene reads timers and flags from Adv and planes from
 * Scene; it clears some of them when a motion or battle ends, but does not count the timers down
 * itself. EnterScriptMode pushes the mode it replaces and EndScript pops it, so the current mode
 * is in GameMode and not on the stack. GetScriptData and SetScriptData carry that stack behind the
 * script machine's own data. ResetGame must run before another game starts, as it empties the
 * stack, the scene and the script machine together.
 */
#include "script/GameHooks.h"
#include "script/AdventureScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/app/App.h"
#include "engine/app/AppPlatform.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/core/Random.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DPlane.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/media/DSMovie.h"
#include "engine/media/DirectSound.h"
#include "engine/media/MusicPlayer.h"
#include "platform/d3dx9/texture.h"
#include "platform/win32/mbstring.h"
#include "platform/win32/message.h"
#include "platform/win32/winmsg.h"
#include "script/AdventureFrame.h"
#include "script/AdventureState.h"
#include "script/Backlog.h"
#include "script/CScript.h"
#include "script/MessageWindow.h"
#include "script/ScenePictures.h"
#include "script/SceneSprite.h"
#include "script/ScriptSeams.h"
#include "script/SystemProcedures.h"
#include "script/TitleScreen.h"
#include "sprite/BalloonHelp.h"
#include "sprite/UIWindow.h"

AdventureState Adv;
SceneObjects Scene;

namespace {

std::vector<int> ModeStack;

IDirect3DDevice9* Device() {
    return D3DApp ? D3DApp->Device : nullptr;
}

// Takes the pointer by reference and nulls it, so that the null checks made when drawing see that
// the plane is gone.
void ReleasePlane(D3DPlane*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Copies a texture's or the back buffer's picture into a texture.
HRESULT CopyInto(IDirect3DSurface9* source, const RECT* sourceRect, D3DTexture* dest, const RECT* destRect,
                 D3DTEXTUREFILTERTYPE filter) {
    IDirect3DDevice9* device = Device();
    if (!device || !source || !dest || !dest->Texture) return E_FAIL;
    IDirect3DSurface9* target = nullptr;
    HRESULT hr = dest->Texture->GetSurfaceLevel(0, &target);
    if (SUCCEEDED(hr)) {
        // StretchRect takes default-pool surfaces only; a loaded picture
        // (managed pool) is copied through the surface loader instead, which
        // scales by the nearest pixel where StretchRect has no filter.
        D3DSURFACE_DESC from{};
        source->GetDesc(&from);
        if (from.Pool == D3DPOOL_DEFAULT)
            hr = device->StretchRect(source, sourceRect, target, destRect, filter);
        else
            hr = D3DXLoadSurfaceFromSurface(target, nullptr, destRect, source, nullptr, sourceRect,
                                            filter == D3DTEXF_NONE ? D3DX_FILTER_POINT : D3DX_FILTER_LINEAR,
                                            0);
        // GetSurfaceLevel added a reference, which has to go on the failed copy path too, or the
        // texture would stay alive after its owner releases it.
        target->Release();
    }
    return hr;
}

HRESULT CopyTextureInto(D3DTexture* source, const RECT* sourceRect, D3DTexture* dest, const RECT* destRect,
                        D3DTEXTUREFILTERTYPE filter) {
    if (!source || !source->Texture) return E_FAIL;
    IDirect3DSurface9* surface = nullptr;
    HRESULT hr = source->Texture->GetSurfaceLevel(0, &surface);
    if (SUCCEEDED(hr)) {
        hr = CopyInto(surface, sourceRect, dest, destRect, filter);
        surface->Release();
    }
    return hr;
}

HRESULT CopyBackBufferInto(D3DTexture* dest, const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
    IDirect3DDevice9* device = Device();
    if (!device) return E_FAIL;
    IDirect3DSurface9* back = nullptr;
    HRESULT hr = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    if (SUCCEEDED(hr)) {
        hr = CopyInto(back, nullptr, dest, destRect, filter);
        back->Release();
    }
    return hr;
}

void SetBlend(IDirect3DDevice9* device, DWORD source, DWORD dest) {
    device->SetRenderState(D3DRS_SRCBLEND, source);
    device->SetRenderState(D3DRS_DESTBLEND, dest);
}

// An empty or inverted rectangle draws nothing. The fill is black, with alpha in the top byte: 128
// becomes 0x80000000.
void FillBar(float left, float top, float right, float bottom, DWORD alpha) {
    if (right <= left || bottom <= top) return;
    const FRect r(left, top, right, bottom);
    D3D_ColorFill(&r, alpha << 24);
}

void DrawCurtains(IDirect3DDevice9* device) {
    const CurtainState& c = Adv.curtain;
    // Returns only when the bars are fully open. With a non-zero direction and no time left, f is
    // 1, so closed bars go on being drawn at full size and full alpha.
    if (c.timeLeft == 0 && c.direction == 0) return;
    double f = c.timeLeft;
    if (c.direction != 0) f = 1.0 - f;
    // The bars reach full size at half of f while the alpha uses all of it. With direction 0 and
    // timeLeft 0.25, f is 0.25, so g is 0.5 and the bars cover half the margin at alpha 63.
    const double g = std::min(2.0 * f, 1.0);
    const DWORD alpha = static_cast<DWORD>(std::clamp(static_cast<int>(f * 255.0), 0, 255));
    SetBlend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    const RECT& fr = Adv.frameRect;
    const float sw = static_cast<float>(ScreenWidth), sh = static_cast<float>(ScreenHeight);
    // A frame that touches the left edge can leave margins only above and below; one that starts
    // further right leaves them at the sides. Where the frame fills the screen neither branch
    // draws.
    if (fr.left == 0 && fr.top > 0) {
        FillBar(0, 0, sw, static_cast<float>(g * fr.top), alpha);
        FillBar(0, static_cast<float>(sh - g * (sh - fr.bottom)), sw, sh, alpha);
    }
    if (fr.left > 0) {
        FillBar(0, 0, static_cast<float>(g * fr.left), sh, alpha);
        FillBar(static_cast<float>(sw - g * (sw - fr.right)), 0, sw, sh, alpha);
    }
}

void DeleteLoopingSounds() {
    for (DSSound* s : Scene.loopingSounds)
        if (s) s->Release();
    Scene.loopingSounds.clear();
}

} // namespace

void Scene_ModulateStage(IDirect3DDevice9* device) {
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

std::vector<int>& Adventure_ModeStack() {
    return ModeStack;
}

void Adventure_ComputeFrame(int screenWidth, int screenHeight) {
    // The smaller ratio wins, so the whole frame fits. For 1920x1080 the ratios are 2.4 and 1.8;
    // 1.8 gives 1440x1080, and the rectangle runs from 240 to 1680 across and from 0 to 1080 down.
    Adv.frameScale = std::min(screenWidth * 0.00125, screenHeight / 600.0);
    const int w = static_cast<int>(Adv.frameScale * 800), h = static_cast<int>(Adv.frameScale * 600);
    const int dx = (screenWidth - w) / 2, dy = (screenHeight - h) / 2;
    Adv.frameRect = RECT{dx, dy, dx + w, dy + h};
}

bool StartScript(const char* file, const char* label) {
    // A scale of 0 means the frame has not been computed yet, so the first script to start does
    // it.
    if (Adv.frameScale == 0) Adventure_ComputeFrame(ScreenWidth, ScreenHeight);
    if (!file) file = ScriptMachine.CurrentScriptName();
    if (!file) return false;
    // The running script's name lives in its frame, which the load may replace.
    const std::string path = file;
    return ScriptMachine.Load(path.c_str(), label);
}

void EnterScriptMode(const char*, const char* label) {
    // Pushed even when the mode is already the adventure mode, because EndScript pops one entry
    // per call. A script started from another script thus returns to the adventure mode.
    ModeStack.push_back(GameMode);
    GameMode = GAMEMODE_ADVENTURE;
    if (label) {
        Adv.lineCount = -1;
        Adv.waitingClick = false;
        // This platform has no mouse capture to free.
    }
}

bool EndScript(const char*, bool explicitEnd) {
    if (!ScriptMachine.HasFrames()) Adv.waitingClick = false;
    // The pop comes before the tests below, which ask what mode the game returns to. Scene
    // pictures are freed only when that is not the adventure mode, since an outer script still
    // needs them.
    if (!ModeStack.empty()) {
        GameMode = ModeStack.back();
        ModeStack.pop_back();
    }
    Adv.windowShown = false;
    Adv.windowFade = 0;
    UpdateMessagePlanes();
    if (explicitEnd) {
        if (GameMode != GAMEMODE_ADVENTURE) FreeScene(Adv.keepBackground);
        DebugWindow_Refresh();
    }
    // SendMessageA waits for the window procedure, so the destroy message has been handled by the
    // time this function returns.
    if (!ScriptMachine.HasFrames() && MainWindow) SendMessageA(MainWindow, WM_DESTROY, 0, 0);
    // True tells the caller that a script ended by its own command and that another adventure
    // level is still there to go on with.
    return explicitEnd && GameMode == GAMEMODE_ADVENTURE;
}

void FreeScene(bool withBackground) {
    Scene_DeleteStandPictures();
    SetFace(nullptr);
    Message_ReleaseObjects();
    ReleasePlane(Scene.fade);
    // Cleared along with the fade plane: a non-zero value stands for a crossfade that draws that
    // plane on top of the scene.
    Scene.crossfadeMs = 0;
    if (Adv.savedScreen) Adv.savedScreen->Release();
    Adv.savedScreen = nullptr;
    if (withBackground) ReleasePlane(Scene.background);
    Mascot_Delete();
    UI_CloseBalloon();
}

bool Adventure_SceneUnreadable(const char* from) {
    // "场景数据读取失败，返回标题画面。" under "警告！"
    static const char kText[] = "\xB3\xA1\xBE\xB0\xCA\xFD\xBE\xDD\xB6\xC1\xC8\xA1\xCA\xA7\xB0\xDC\xA3\xAC"
                                "\xB7\xB5\xBB\xD8\xB1\xEA\xCC\xE2\xBB\xAD\xC3\xE6\xA1\xA3";
    static const char kCaption[] = "\xBE\xAF\xB8\xE6\xA3\xA1";
    App_DialogMessageBox(MainWindow, kText, kCaption, MB_OK);
    // The start script leads to the title: when its own jump fails, going
    // back would fail the same way again.
    const std::string start = File_MakePath(PATH_SCRIPT, "start");
    if (!from || Plat_MbsICmp(from, start.c_str()) == 0) return false;
    // The reset has to come before the start, because it also resets the script machine and would
    // throw away a script loaded earlier. The name in from is not read after this point.
    ResetGame();
    StartScript(start.c_str(), "restart");
    return true;
}

void ResetGame(ResetPurpose purpose) {
    ScriptMachine.ResetScript();
    ModeStack.clear();
    GameMode = GAMEMODE_NONE;
    FreeScene(true);
    Backlog_Instance().Reset();
    Title_Close();
    ScriptBattle.End(0);
    UI_DestroyAllWindows();
    ScriptRules.Reset();
    Adv.shake.timeLeft = 0;
    // The windows were destroyed just above, so the stored handle is dropped with them.
    Adv.campWindow = UIWindowHandle{};
    Adv.skipMode = false;
    Adv.curtain.timeLeft = 0;
    Adv.skipForbidden = false;
    Adv.waitingClick = false;
    // A total of 0 is what marks the absence of a motion: drawing then skips both the motion step
    // and the end-of-motion work.
    Adv.background.totalTime = 0;
    Adv.background.timeLeft = 0;
    Adv.waitMs = 0;
    Adv.lineCount = -1;
    Adv.blockingCount = 0;
    Adv.speaker[0] = '\0';
    Adv.battleShown = false;
    Adv.background.blendMode = 1;
    Adv.background.captureOnEnd = false;
    DSMovie_Close();
    DSMovie9_Close();
    Music_Stop();
    ReleaseVoice();
    DeleteLoopingSounds();
    SP_ResetGameData(1, purpose == RESET_FOR_GAME);
}

void Scene_ShakeOffset(int* x, int* y) {
    const ShakeState& s = Adv.shake;
    auto amplitude = [&](int32_t a) {
        // The amplitude falls in a straight line to 0. Halfway through a shake of amplitude 10 it
        // is 5, and the offset becomes Rand_Below(10) - 5. A total time of 0 gives amplitude 0
        // instead of a division by zero.
        return s.totalTime > 0 ? static_cast<int>(s.timeLeft * (1.0 / s.totalTime * a)) : 0;
    };
    const int ay = amplitude(s.amplitudeY), ax = amplitude(s.amplitudeX);
    *y = Rand_Below(2 * ay) - ay;
    *x = Rand_Below(2 * ax) - ax;
}

void Adventure_DrawScene(SceneDrawForm form, double dt) {
    IDirect3DDevice9* device = Device();
    if (!device) return;
    const bool full = form == SCENE_DRAW_FULL;
    D3DTexture* target = nullptr;
    if (!full) {
        // A capture draws into the fade plane's texture, so the plane is made here, in opaque
        // black, when there is none. If that fails, nothing is drawn.
        if (!Scene.fade && FAILED(MakeCapturePlane(0xFF000000))) return;
        Scene.fade->ResetPosition();
        target = Scene.fade->Texture;
        if (FAILED(D3D_SetRenderTarget(target))) return;
    } else {
        D3D_SetRenderTarget(nullptr);
    }
    // Depth is cleared to 0 over the whole target and then to 1 inside the frame only. With the
    // LESS test set below, planes drawn after it cannot pass outside the frame, so this works as a
    // clipping mask.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.0f, 0);
    const D3DRECT frame{Adv.frameRect.left, Adv.frameRect.top, Adv.frameRect.right, Adv.frameRect.bottom};
    device->Clear(1, &frame, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // The battle draws before the render states are set, so its own values for those states do not
    // reach the scene planes. A return of 0 ends its display, and the background shows again
    // within this same frame.
    if (Adv.battleShown && ScriptBattle.SceneFrame(dt, target) == 0) Adv.battleShown = false;

    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    // Depth writes stay off so that drawing cannot wear away the clipping mask. Overlap therefore
    // follows the order of the draw calls, with newer stand pictures over older ones.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    Scene_ModulateStage(device);
    SetBlend(device, D3DBLEND_ONE, D3DBLEND_ZERO);

    if (Adv.background.totalTime != 0) ApplyBackgroundMotion();
    // Without a crossfade the fade picture lies beneath the background and shows through where
    // that is transparent. During a crossfade it is drawn last instead, over the stand pictures.
    if (full && Scene.fade && Scene.crossfadeMs == 0 && !Adv.battleShown) Scene.fade->Draw();
    // A shake moves the captured picture as a whole; the background and stand pictures are not
    // drawn separately while it lasts. Captures leave the shake out.
    if (full && Adv.shake.timeLeft != 0 && Scene.fade) {
        int x = 0, y = 0;
        Scene_ShakeOffset(&x, &y);
        Scene.fade->SetPosition(static_cast<float>(x), static_cast<float>(y), 0.0f);
        Scene.fade->Draw();
    } else {
        if (Scene.background && !Adv.battleShown) {
            // Mode 2 adds the picture, weighted by its alpha, to what is there. Mode 5 replaces
            // what is there with the picture times its inverse: 0.8 over 0.25 gives 0.6. Other
            // modes are plain alpha blending.
            switch (Adv.background.blendMode) {
            case 2:
                SetBlend(device, D3DBLEND_SRCALPHA, D3DBLEND_ONE);
                break;
            case 5:
                SetBlend(device, D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO);
                break;
            default:
                SetBlend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
                break;
            }
            Scene.background->Draw();
        }
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        for (StandPicture* s : Scene.stands)
            s->sprite->Draw();
        if (full && Scene.crossfadeMs != 0 && Scene.fade) {
            SetBlend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
            Scene.fade->Draw();
        }
    }
    // Copied before the curtains are drawn, so the bars do not end up in the picture. As the next
    // frame may lay this copy under the background, successive frames of the motion can build on
    // one another.
    if (full && Adv.background.captureOnEnd && Scene.fade) {
        SetBlend(device, D3DBLEND_ONE, D3DBLEND_ZERO);
        CopyBackBufferInto(Scene.fade->Texture, nullptr, D3DTEXF_NONE);
    }
    DrawCurtains(device);
    BackgroundTween& m = Adv.background;
    // No time left with a total still set means the motion has just finished. The total is zeroed
    // inside, so this runs once per motion.
    if (full && m.timeLeft == 0 && m.totalTime != 0) {
        if (m.captureOnEnd && Scene.fade) {
            D3DTexture* fadeTexture = Scene.fade->Texture;
            // The extra reference keeps the texture alive through LoadBackground, whatever that
            // does to the fade plane, until the copy into the new background is made.
            IncrementRefCount(fadeTexture);
            if (SUCCEEDED(LoadBackground(nullptr)))
                CopyTextureInto(fadeTexture, nullptr, Scene.background->Texture, nullptr, D3DTEXF_NONE);
            fadeTexture->Release();
        }
        m.totalTime = 0;
        Scene_SettleMotion();
        m.blendMode = 1;
        m.captureOnEnd = false;
    }
    if (!full) D3D_SetRenderTarget(nullptr);
}

HRESULT CaptureBackBuffer(D3DTexture* texture) {
    // The picture replaces the scene, so the stand pictures are deleted first; they are gone even
    // when the new background then fails to load.
    Scene_DeleteStandPictures();
    HRESULT hr = LoadBackground(nullptr);
    if (FAILED(hr)) return hr;
    const D3DTEXTUREFILTERTYPE filter = Adv.frameScale == 1.0 ? D3DTEXF_NONE : D3DTEXF_LINEAR;
    D3DTexture* dest = Scene.background->Texture;
    if (texture) {
        // A given texture is scaled from its picture size into the frame rectangle, while the back
        // buffer, which already has screen layout, is copied over its whole area.
        const RECT source{0, 0, static_cast<LONG>(texture->ImageWidth),
                          static_cast<LONG>(texture->ImageHeight)};
        return CopyTextureInto(texture, &source, dest, &Adv.frameRect, filter);
    }
    const RECT whole{0, 0, ScreenWidth, ScreenHeight};
    return CopyBackBufferInto(dest, &whole, filter);
}

bool GetScriptData(std::vector<uint8_t>& out) {
    if (ModeStack.empty()) return false;
    if (!ScriptMachine.GetData(out)) {
        Log_Printf("%s:%s: error. CScript::GetData", "script", "GetScriptData");
        return false;
    }
    // The machine's data is followed by the count, low byte first, and one byte per mode, bottom
    // first. Modes 0 and 1 give 02 00 00 00 00 01.
    const auto count = static_cast<uint32_t>(ModeStack.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(count >> (8 * i)));
    for (int mode : ModeStack)
        out.push_back(static_cast<uint8_t>(mode));
    return true;
}

const uint8_t* SetScriptData(const uint8_t* data, size_t size) {
    if (!ScriptMachine.SetData(data, size, false)) {
        Log_Printf("%s:%s: error. CScript::SetData", "script", "SetScriptData");
        return nullptr;
    }
    uint32_t length = 0;
    // The machine's data begins with its own length, those four bytes included. Testing length
    // against size first keeps the subtraction from wrapping. With size 107 and length 100, the
    // count is read at 100 and may be at most 3.
    std::memcpy(&length, data, 4);
    // The count and its modes must lie inside the data.
    if (length > size || size - length < 4) return nullptr;
    uint32_t count = 0;
    std::memcpy(&count, data + length, 4);
    if (count == 0 || count > size - length - 4) return nullptr;
    // The saved modes are skipped, not restored: the stack gets a single entry, so the loaded
    // script returns to no mode when it ends.
    ModeStack.assign(1, GAMEMODE_NONE);
    GameMode = GAMEMODE_ADVENTURE;
    DS_PlaySound(File_MakePath(PATH_SOUND, "se001"), SoundVolume - 10000, nullptr, 0);
    Adv.menuLoadEnabled = Adv.menuSaveEnabled = Adv.menuTitleEnabled = true;
    Music_Stop();
    // Cleared together with the music, so that the variable does not name a track that is no
    // longer playing.
    ScriptMachine.SetVar(SCRIPT_VAR_MUSIC, 0);
    return data + length + 4 + count;
}

void Adventure_SetBattleShown(int value) {
    Adv.battleShown = value != 0;
}
