/*
 * Keeps the pictures of a scene in the shared Scene state and places them by the frame rectangle,
 * scale and mode flags in Adv. Crossfade, face, stand pictures and mascot are each started once
 * and then run through the callbacks they were given. The background has no callback: its motion
 * lies in Adv.background and shows when ApplyBackgroundMotion is called. A crossfade needs
 * MakeCapturePlane before StartCrossfade and holds a count in Adv.blockingCount until its last
 * step. Scene owns the planes and sprites, so callers release nothing.
 */
#include "script/ScenePictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/app/App.h"
#include "engine/core/Random.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/graphics/D3DPlane.h"
#include "engine/graphics/D3DTexture.h"
#include "script/AdventureState.h"
#include "script/SceneSprite.h"

SceneSprite* (*SceneSprite_Create)(const char* file) = SceneSprite_CreateAnime;

// Null is allowed; Mascot_Delete relies on that when no mascot was made.
void SceneSprite_Delete(SceneSprite* sprite) {
    delete sprite;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// At scale 1 texels meet pixels one to one and point sampling keeps them exact; any other scale
// needs linear filtering.
DWORD FrameFilter() {
    return Adv.frameScale == 1.0 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
}

void ReleasePlane(D3DPlane*& plane) {
    if (plane) plane->Release();
    plane = nullptr;
}

// A plane with its own texture of the screen's size, filled with a colour.
HRESULT MakeScreenPlane(D3DPlane** out, D3DCOLOR color) {
    // Direct3D 9 allows render targets only in the default pool, and a new one has undefined
    // contents until it is filled. On entry *out must be null or a valid plane, because a failure
    // of either step releases it.
    HRESULT hr =
        D3D_CreatePlaneWithTexture(static_cast<UINT>(ScreenWidth), static_cast<UINT>(ScreenHeight), out,
                                   D3DUSAGE_RENDERTARGET, SCENE_TEXTURE_FORMAT, D3DPOOL_DEFAULT);
    if (SUCCEEDED(hr) && (*out)->Texture) hr = (*out)->Texture->ColorFill(nullptr, color);
    if (FAILED(hr)) ReleasePlane(*out);
    return hr;
}

// Start and target become equal, so a new background stands unmoved, unscaled and opaque. The
// totalTime of 0 makes ApplyBackgroundMotion use the targets without dividing.
void ResetMotion() {
    BackgroundTween& m = Adv.background;
    m.fromX = m.fromY = m.toX = m.toY = 0;
    m.fromRotation = m.toRotation = 0;
    m.fromScaleX = m.fromScaleY = m.toScaleX = m.toScaleY = 1;
    m.fromAlpha = m.toAlpha = 255;
    m.timeLeft = m.totalTime = 0;
}

// Sets the alpha by the share of time left: with 250 of 1000 ms left it is 250 * 255 / 1000 = 63.
// When time runs out or skipping begins, it removes itself and gives back the one count that
// StartCrossfade added.
int CrossfadeStep(D3DPlane* plane, double elapsed, uintptr_t total) {
    const int32_t ms = static_cast<int32_t>(elapsed * 1000.0);
    if (!Adv.skipActive && Scene.crossfadeMs > ms) {
        Scene.crossfadeMs -= ms;
        plane->SetAlpha(static_cast<int>(static_cast<int64_t>(Scene.crossfadeMs) * 255 /
                                         static_cast<int64_t>(total ? total : 1)));
    } else {
        plane->SetUpdateCallback(nullptr, 0);
        Scene.crossfadeMs = 0;
        --Adv.blockingCount;
    }
    return 1;
}

// The window's fade as it runs: 1 -> 0 while the window fades in, the other
// way while it fades out.
double WindowFadeFactor() {
    // A windowFade of 0.2 gives the full 1; 0.05 gives 0.25 for a shown window and 0.75 for one
    // fading out.
    double f = Adv.windowFade * 5.0;
    if (!Adv.windowShown) f = 1.0 - f;
    return f;
}

// At factor 1 the face is transparent and shifted left by its unscaled width times the frame
// scale. It is drawn at 0.7 of that width, so it then lies wholly left of the frame.
int FaceSlide(D3DPlane* plane, double, uintptr_t) {
    const double f = WindowFadeFactor();
    plane->SetAlpha(255 - static_cast<int>(255.0 * f));
    plane->SetPosition(static_cast<float>(Adv.frameRect.left - f * Scene.faceWidth * Adv.frameScale),
                       static_cast<float>(Adv.frameRect.bottom), 0.0f);
    return 1;
}

// Stops at exactly 0, the value StandBlink tests for.
int StandStep(SceneSprite*, int milliseconds, uintptr_t user) {
    auto* stand = reinterpret_cast<StandPicture*>(user);
    stand->blinkTimer = std::max(0, stand->blinkTimer - milliseconds);
    return 1;
}

// Chooses the next animation whenever one ends: "stand" again while the timer runs, a blink once
// it is 0. A blink therefore waits for the current round of "stand" to finish.
int StandBlink(SceneSprite* sprite, int, uintptr_t user) {
    auto* stand = reinterpret_cast<StandPicture*>(user);
    if (stand->blinkTimer != 0) {
        sprite->Play("stand", SCENESPRITE_PLAY);
        return 1;
    }
    // A picture without "wink" needs both "wink1" and "wink2", since only the drawn one is tried.
    // If that fails too, both callbacks go and the picture just loops "stand".
    if (!sprite->Play("wink", SCENESPRITE_PLAY) &&
        !sprite->Play(Rand_Below(3) != 0 ? "wink1" : "wink2", SCENESPRITE_PLAY)) {
        sprite->SetStepCallback(nullptr, 0);
        sprite->SetEndCallback(nullptr, 0);
        sprite->Play("stand", SCENESPRITE_PLAY);
    }
    // A draw of 0 waits 2000 ms, a draw of 3 waits 5000 ms.
    stand->blinkTimer = Rand_Below(4) * 1000 + 2000;
    return 1;
}

// The sprite goes first because its callbacks hold the stand's address.
void DeleteStand(StandPicture* stand) {
    if (!stand) return;
    SceneSprite_Delete(stand->sprite);
    delete stand;
}

void PlaceStands() {
    const RECT& f = Adv.frameRect;
    const int width = f.right - f.left;
    for (StandPicture* s : Scene.stands) {
        int x = 0, y = 0;
        s->sprite->GetPosition(&x, &y);
        // In a frame from 0 to 800, slot -1 stands at 200, slot -2 at 600 and slot -3 at 400. A
        // single picture is centred whatever its slot, so adding a second one can move the first.
        if (Scene.stands.size() == 1 || s->slot == -3) {
            x = f.left + width / 2;
        } else if (s->slot == -1) {
            x = f.left + width / 4;
        } else if (s->slot == -2) {
            x = f.left + 3 * (width / 4);
        } else {
            // A slot of the script's own keeps its place, moved by the frame's left edge.
            x = f.left + x;
        }
        s->sprite->SetPosition(x, f.bottom);
    }
}

bool IsAnimation(const SceneSprite* s, const char* a, const char* b) {
    const char* name = s->GetName();
    return name && (std::strcmp(name, a) == 0 || std::strcmp(name, b) == 0);
}

// Ends a transition by looping the resting animation. The plain play flags would show a hidden
// mascot, so its visibility picks them; clearing the end callback keeps the loop from calling back
// here.
int MascotRest(SceneSprite* sprite, const char* animation) {
    sprite->Play(animation, sprite->IsVisible() ? SCENESPRITE_PLAY : SCENESPRITE_PLAY_HIDDEN);
    sprite->SetEndCallback(nullptr, 0);
    return 1;
}

int MascotGoToSleep(SceneSprite* sprite, int, uintptr_t) {
    return MascotRest(sprite, "sleep");
}

int MascotGoIdle(SceneSprite* sprite, int, uintptr_t) {
    return MascotRest(sprite, "pogwit");
}

// Polls auto mode on each step and reacts only to a change. The 0 ends the player's step, because
// the animation may just have been replaced.
int MascotWatch(SceneSprite*, int, uintptr_t) {
    if (Adv.autoMode == Scene.mascotRememberedAuto) return 1;
    if (Adv.autoMode)
        Mascot_Sleep();
    else
        Mascot_Wake();
    // Stored here as well, because Mascot_Sleep and Mascot_Wake can return before storing it;
    // otherwise the same change would be handled again on the next step.
    Scene.mascotRememberedAuto = Adv.autoMode;
    return 0;
}

} // namespace

// Replaces the background with a picture, or with a black plane of the screen's size when file is
// null. The old one is released first, so a failed load leaves no background at all.
HRESULT LoadBackground(const char* file) {
    ReleasePlane(Scene.background);
    HRESULT hr;
    if (file) {
        hr = D3D_LoadPlane(File_MakePath(PATH_BMP, file), &Scene.background, 1, 0, D3DFMT_UNKNOWN,
                           D3DPOOL_MANAGED);
        if (SUCCEEDED(hr)) {
            D3DTexture* t = Scene.background->Texture;
            const float w = static_cast<float>(t->ImageWidth), h = static_cast<float>(t->ImageHeight);
            const float x0 = static_cast<float>(Adv.frameRect.left),
                        y0 = static_cast<float>(Adv.frameRect.top);
            const float s = static_cast<float>(Adv.frameScale);
            // The texture may be larger than the image: an image 800 wide in a texture 1024 wide
            // gives u = 0.78125, which keeps the unused texels out of view.
            const float u = w / static_cast<float>(t->TextureWidth),
                        v = h / static_cast<float>(t->TextureHeight);
            ScreenVertex quad[4];
            // Direct3D 9 puts pixel centres on whole coordinates, so the half-pixel shift lines
            // texels up with pixels.
            quad[0].Set(x0 - 0.5f, y0 - 0.5f, 0, 0);
            quad[1].Set(x0 + w * s - 0.5f, y0 - 0.5f, u, 0);
            quad[2].Set(x0 - 0.5f, y0 + h * s - 0.5f, 0, v);
            quad[3].Set(x0 + w * s - 0.5f, y0 + h * s - 0.5f, u, v);
            for (ScreenVertex& q : quad)
                q.z = 0.1f;
            hr = Scene.background->CreateVB(D3DPT_TRIANGLESTRIP, quad, 4, 0, D3DPOOL_SYSTEMMEM);
        }
    } else {
        hr = MakeScreenPlane(&Scene.background, 0xFF000000);
    }
    if (FAILED(hr)) {
        ReleasePlane(Scene.background);
        return hr;
    }
    Scene.background->SetName("BASE");
    if (Scene.background->Texture) Scene.background->Texture->SetName("BASE");
    ResetMotion();
    Scene.background->SetFilter(FrameFilter());
    return hr;
}

// With makeBlank, a background whose texture is not named "BASE" also gives way to a black one.
// The result belongs to the current background, so fetch it again after LoadBackground.
D3DTexture* GetBackgroundTexture(bool makeBlank) {
    bool blank = !Scene.background || !Scene.background->Texture;
    if (!blank && makeBlank) {
        char name[260] = {};
        Scene.background->Texture->GetName(name);
        blank = std::strcmp(name, "BASE") != 0;
    }
    if (blank && FAILED(LoadBackground(nullptr))) return nullptr;
    return Scene.background->Texture;
}

HRESULT MakeCapturePlane(D3DCOLOR color) {
    ReleasePlane(Scene.fade);
    const HRESULT hr = MakeScreenPlane(&Scene.fade, color);
    if (FAILED(hr)) return hr;
    Scene.fade->SetPixelExact(true);
    // The quad was built before the plane turned pixel-exact.
    const RECT r{0, 0, ScreenWidth, ScreenHeight};
    Scene.fade->CreateQuad(&r, 0, D3DPOOL_SYSTEMMEM);
    Scene.fade->SetName("FADE");
    if (Scene.fade->Texture) Scene.fade->Texture->SetName("FADE");
    return hr;
}

// The capture plane must exist already. While skipping, or without the plane, nothing starts and
// no blocking count is taken, so none has to be given back.
void StartCrossfade(int32_t milliseconds) {
    if (Adv.skipActive || !Scene.fade) return;
    Scene.fade->SetColor(0xFFFFFFFF);
    Scene.fade->SetUpdateCallback(CrossfadeStep, static_cast<uintptr_t>(milliseconds));
    Scene.crossfadeMs = milliseconds;
    Scene.crossfadeTotalMs = milliseconds;
    ++Adv.blockingCount;
}

// As r falls from 1 to 0, mode 1 starts slowly, mode 2 ends slowly and mode 3 does both. At r =
// 0.5 they give about 0.707, 0.293 and 0.5. All modes map 0 to exactly 0.
double Scene_Ease(double r, int32_t mode) {
    switch (mode) {
    case 1:
        return std::sin(r * kPi / 2);
    case 2:
        return 1 - std::cos(r * kPi / 2);
    case 3:
        return (1 - std::cos(r * kPi)) / 2;
    default:
        return r;
    }
}

// Blends by the eased share of time left: from 0 to 100 with r = 0.25 gives 100 + 0.25 * (0 - 100)
// = 75. It only reads timeLeft; the countdown is the caller's side.
void ApplyBackgroundMotion() {
    BackgroundTween& m = Adv.background;
    const double raw = m.totalTime != 0 ? m.timeLeft / m.totalTime : 0.0;
    const double r = Scene_Ease(raw, m.easing);
    auto mix = [r](double to, double from) { return to + r * (from - to); };
    if (Scene.background) {
        D3DPlane* p = Scene.background;
        p->SetPosition(static_cast<float>(mix(m.toX, m.fromX)), static_cast<float>(mix(m.toY, m.fromY)),
                       0.0f);
        p->SetScale(static_cast<float>(mix(m.toScaleX, m.fromScaleX)),
                    static_cast<float>(mix(m.toScaleY, m.fromScaleY)));
        p->SetRotation(static_cast<float>(mix(m.toRotation, m.fromRotation)));
        p->SetAlpha(static_cast<int>(mix(m.toAlpha, m.fromAlpha)));
    }
    // The exact comparison works because every easing mode returns 0 for 0. Settling lets the next
    // motion start from where this one ended.
    if (r == 0) Scene_SettleMotion();
}

void Scene_SettleMotion() {
    BackgroundTween& m = Adv.background;
    m.fromX = m.toX;
    m.fromY = m.toY;
    m.fromScaleX = m.toScaleX;
    m.fromScaleY = m.toScaleY;
    m.fromRotation = m.toRotation;
    m.fromAlpha = m.toAlpha;
}

// Null or a name beginning with '*' just removes the face, and a failed load leaves none.
void SetFace(const char* name) {
    ReleasePlane(Scene.face);
    if (!name || name[0] == '*') return;
    char file[PATH_BUFFER_SIZE];
    std::snprintf(file, sizeof file, "face\\%s", name);
    if (FAILED(D3D_LoadPlane(File_MakePath(PATH_BMP, file), &Scene.face, 1, 0, D3DFMT_UNKNOWN,
                             D3DPOOL_MANAGED))) {
        ReleasePlane(Scene.face);
        return;
    }
    Scene.faceWidth = Scene.face->Width;
    Scene.faceHeight = Scene.face->Height;
    const float s = static_cast<float>(Adv.frameScale * 0.7);
    Scene.face->SetScale(s, s);
    // With the pivot at the bottom left, scaling keeps that corner on the frame's corner.
    Scene.face->SetPivot(0.0f, static_cast<float>(Scene.faceHeight));
    Scene.face->SetPosition(static_cast<int>(Adv.frameRect.left), static_cast<int>(Adv.frameRect.bottom));
    Scene.face->SetFilter(D3DTEXF_LINEAR);
    Scene.face->SetUpdateCallback(FaceSlide, 0);
}

// Slot 0 replaces the newest picture and takes over its slot; any other slot replaces the first
// picture found there, or adds one if there is none. An empty name only removes. Returns 0 only
// when the sprite cannot be made.
int SetStandPicture(const char* name, int32_t slot) {
    StandPicture* fresh = nullptr;
    const bool named = name && name[0];
    if (named) {
        char file[PATH_BUFFER_SIZE];
        std::snprintf(file, sizeof file, "stand\\%s", name);
        // Made before any old picture is touched, so a failure leaves the scene as it was.
        SceneSprite* sprite = SceneSprite_Create(file);
        if (!sprite) return 0;
        fresh = new StandPicture;
        fresh->sprite = sprite;
        std::snprintf(fresh->name, sizeof fresh->name, "%s", name);
        sprite->SetPosition(0, 0);
        const float s = static_cast<float>(Adv.frameScale);
        sprite->SetScale(s, s);
        sprite->SetFilter(static_cast<int>(FrameFilter()));
    }
    if (!Scene.stands.empty()) {
        auto chosen = Scene.stands.end();
        int32_t takenSlot = -1;
        if (slot != 0) {
            for (auto it = Scene.stands.begin(); it != Scene.stands.end(); ++it)
                if ((*it)->slot == slot) {
                    chosen = it;
                    break;
                }
            takenSlot = slot;
        } else {
            chosen = Scene.stands.end() - 1;
            takenSlot = (*chosen)->slot;
        }
        if (fresh) fresh->slot = takenSlot;
        if (chosen != Scene.stands.end()) {
            DeleteStand(*chosen);
            Scene.stands.erase(chosen);
        }
    } else if (fresh && slot != 0) {
        // The first picture stands in its slot too, so a second one finds it there.
        fresh->slot = slot;
    }
    if (!fresh) return 1;
    Scene.stands.push_back(fresh);
    SceneSprite* sprite = fresh->sprite;
    if (!sprite->Play("begin", SCENESPRITE_PLAY)) sprite->Play("stand", SCENESPRITE_PLAY);
    // The list holds pointers, so this address stays valid when the vector grows or loses an
    // element.
    sprite->SetStepCallback(StandStep, reinterpret_cast<uintptr_t>(fresh));
    sprite->SetEndCallback(StandBlink, reinterpret_cast<uintptr_t>(fresh));
    // At 0 the first animation to end is followed by a blink.
    fresh->blinkTimer = 0;
    PlaceStands();
    return 1;
}

void Scene_DeleteStandPictures() {
    for (StandPicture* s : Scene.stands)
        DeleteStand(s);
    Scene.stands.clear();
}

// Keeps an existing mascot; after a failed load the pointer stays null and the next call tries
// again.
void Mascot_Create() {
    if (Scene.mascot) return;
    Scene.mascot = SceneSprite_Create("pogwit.kga");
    if (Scene.mascot) Scene.mascot->SetPosition(Adv.frameRect.right - 40, Adv.frameRect.bottom - 28);
}

// Plays "goodnight" once and lets its end callback go on to "sleep". A mascot already in either is
// left alone, so repeated calls do not restart it.
void Mascot_Sleep() {
    SceneSprite* m = Scene.mascot;
    if (!m || !m->IsVisible() || IsAnimation(m, "sleep", "goodnight")) return;
    m->SetStepCallback(MascotWatch, 0);
    m->SetEndCallback(MascotGoToSleep, 0);
    m->Play("goodnight", SCENESPRITE_PLAY);
    m->SetVisible(true);
    // Without this, MascotWatch could take the present mode for a change.
    Scene.mascotRememberedAuto = Adv.autoMode;
}

void Mascot_Wake() {
    SceneSprite* m = Scene.mascot;
    if (!m || !m->IsVisible() || IsAnimation(m, "awake", "pogwit")) return;
    m->SetEndCallback(MascotGoIdle, 0);
    m->SetStepCallback(MascotWatch, 0);
    m->Play("awake", SCENESPRITE_PLAY);
    m->SetVisible(true);
    Scene.mascotRememberedAuto = Adv.autoMode;
}

void Mascot_SetVisible(bool on) {
    if (Scene.mascot) Scene.mascot->SetVisible(on);
}

void Mascot_Delete() {
    SceneSprite_Delete(Scene.mascot);
    // Mascot_Create makes a new one only when this is null.
    Scene.mascot = nullptr;
}
