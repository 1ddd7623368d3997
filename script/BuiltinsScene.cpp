// Built-ins of the scene: speaker, waits, background, stand and face
// pictures, crossfade, shake, curtain, background motion, saved screens and
// the formatted message.
#include <cmath>
#include <cstring>
#include <string>

#include "engine/app/Cursor.h"
#include "engine/core/Options.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DPlane.h"
#include "engine/graphics/D3DTexture.h"
#include "engine/media/DirectSound.h"
#include "platform/dsound/dsound.h"
#include "script/AdventureScene.h"
#include "script/AdventureState.h"
#include "script/Backlog.h"
#include "script/Builtins.h"
#include "script/MessageWindow.h"
#include "script/ScenePictures.h"
#include "script/SceneSprite.h"
#include "script/ScriptFormat.h"
#include "script/TitleData.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// PrintMessage's buffer, its terminating zero included.
constexpr size_t kMessageBufferSize = 4096;

// Products of script values wrap as the 32-bit machine's did.
int32_t Times(int32_t a, int32_t b) {
    // WaitClick turns seconds into milliseconds with it: 3000000 x 1000 wraps to -1294967296.
    return static_cast<int32_t>(static_cast<int64_t>(a) * b);
}

// Renders the scene into the capture plane "FADE".
void Capture(float elapsed) {
    Adventure_DrawScene(SCENE_DRAW_CAPTURE, elapsed);
}

void HideWindow() {
    // Both fields are set before UpdateMessagePlanes, which takes no arguments and is left to work
    // from the shared state.
    Adv.windowShown = false;
    Adv.windowFade = 0;
    UpdateMessagePlanes();
    Mascot_SetVisible(false);
    Cursor_SetShape(0);
}

// The decimal number after a speaker's "#", as far as it goes.
int ParseWordNumber(const char* s) {
    bool negative = false;
    if (*s == '-' || *s == '+') negative = *s++ == '-';
    int n = 0;
    while (*s >= '0' && *s <= '9') {
        // Digits beyond this bound are read but dropped. The largest value reached is 100000000 x
        // 10 + 9 = 1000000009, which still fits an int.
        n = n > 100000000 ? n : n * 10 + (*s - '0');
        ++s;
    }
    return negative ? -n : n;
}

bool VoicePlaying() {
    // The voice object can outlast its playback, so the pointer alone proves nothing and the
    // status bit decides.
    return Adv.voice && (Sound_GetStatus(Adv.voice) & DSBSTATUS_PLAYING) != 0;
}

// SetStandQuick's work: -1 when that picture is shown already, else what
// SetStandPicture gave (1 also when it only removed a picture).
int ShowStand(ScriptArgList args) {
    const char* name = Builtin_Text(args, 0);
    const int32_t slot = Builtin_Int(args, 1, 0);
    if (name) {
        // Stand names are kept cut to their field; compare them so.
        char kept[sizeof StandPicture::name];
        std::snprintf(kept, sizeof kept, "%s", name);
        // Every slot is searched, not only the requested one: a picture already shown in another
        // slot also gives -1 and is not moved. Without a name the check is passed over and
        // SetStandPicture gets the null.
        for (const StandPicture* s : Scene.stands)
            if (std::strcmp(s->name, kept) == 0) return -1;
    }
    return SetStandPicture(name, slot);
}

} // namespace

bool Builtin_SetSpeaker(ScriptArgList args, float) {
    const char* name = Builtin_TextOrEmpty(args, 0);
    std::string shown;
    // "#12" takes word 12 and a bare "#" word 0. A lone "*" leaves the text empty, which clears
    // the speaker.
    if (name[0] == '#')
        shown = GetGlobalWord(ParseWordNumber(name + 1));
    else if (std::strcmp(name, "*") != 0)
        shown = name;
    Cp936_CopyCut(Adv.speaker, sizeof Adv.speaker, shown.c_str());
    Adv.lineCount = -1;
    // The old line is wiped to opaque black, and the face goes with it: a script sets the face
    // after the speaker, not before.
    if (Scene.msgTexture) Scene.msgTexture->ColorFill(nullptr, 0xFF000000);
    SetFace(nullptr);
    return true;
}

bool Builtin_WaitClick(ScriptArgList args, float) {
    if (Scene.msgTexture) Scene.msgTexture->ReleaseBackup();
    Adv.waitMs = 0;
    Adv.waitingClick = true;
    if (Adv.skipActive || Adv.autoMode)
        Mascot_Sleep();
    else
        Mascot_Wake();
    Mascot_SetVisible(true);
    // In auto mode a playing voice selects MsgAutoInterval, silence the autoWaitMs. An argument,
    // in seconds, replaces either on the next line.
    if (Adv.autoMode) Adv.waitMs = VoicePlaying() ? MsgAutoInterval : Adv.autoWaitMs;
    if (!args.empty()) Adv.waitMs = Times(Builtin_Int(args, 0), 1000);
    Adv.windowShown = true;
    Adv.windowFade = 0;
    UpdateMessagePlanes();
    Mascot_SetVisible(true);
    // The voice recorded by PlayVoice must not carry over to the text after this click.
    Backlog_Instance().ClearPendingVoice();
    // False ends the interpreter's step, and the position already lies behind this call, so the
    // script later goes on after it.
    return false;
}

bool Builtin_SetBackground(ScriptArgList args, float elapsed) {
    const char* name = Builtin_TextOrEmpty(args, 0);
    Title_MarkPictureSeen(name);
    const std::string file = std::string("visual\\") + name;
    // Without both coordinates the whole background is replaced. With them the file is drawn as a
    // piece into the texture already there, and stands and face stay.
    if (args.size() < 3) {
        // The capture has to come first: once the stands, the face and the old background are
        // gone, there is nothing left to fade from.
        Capture(elapsed);
        Scene_DeleteStandPictures();
        SetFace(nullptr);
        LoadBackground(file.c_str());
        return true;
    }
    const int32_t x = Builtin_Int(args, 1), y = Builtin_Int(args, 2);
    // With the limit on, pieces that start at 512 or beyond in either direction are not loaded.
    if (LimitVisualPart != 0 && (x >= 512 || y >= 512)) return false;
    if (!Scene.background || !Scene.background->Texture) return false;
    return SUCCEEDED(Scene.background->Texture->LoadAt(File_MakePath(PATH_BMP, file.c_str()), x, y));
}

bool Builtin_SetStand(ScriptArgList args, float elapsed) {
    Capture(elapsed);
    // The scene was captured before ShowStand changed it. Zero or -1 means there is no new state
    // to fade to, so the script goes straight on, as it does in skip mode.
    if (ShowStand(args) <= 0 || Adv.skipMode) return true;
    // With effects off the fade has length 0, yet the step still ends here.
    StartCrossfade(AdvEffectEnable ? 300 : 0);
    return false;
}

bool Builtin_SetStandQuick(ScriptArgList args, float) {
    // The result is dropped: this variant neither captures nor fades, so the change simply shows
    // with the next drawing.
    ShowStand(args);
    return true;
}

bool Builtin_SetFace(ScriptArgList args, float) {
    SetFace(Builtin_TextOrEmpty(args, 0));
    return true;
}

bool Builtin_Wait(ScriptArgList args, float) {
    // Tenths of a second: 15 waits 1500 ms. While skipping, the wait shrinks to 1 ms.
    Adv.waitMs = Adv.skipActive ? 1 : Builtin_Int16(args, 0) * 100;
    HideWindow();
    return false;
}

bool Builtin_Crossfade(ScriptArgList args, float) {
    for (StandPicture* s : Scene.stands)
        s->sprite->Play("stand", SCENESPRITE_PLAY);
    // No capture is taken here. The fade starts from what an earlier built-in, such as
    // SetBackground, captured before it changed the scene.
    StartCrossfade(AdvEffectEnable ? Builtin_Int16(args, 0) * 100 : 0);
    HideWindow();
    return false;
}

bool Builtin_FillBackground(ScriptArgList args, float elapsed) {
    const uint8_t r = Builtin_Byte(args, 0), g = Builtin_Byte(args, 1), b = Builtin_Byte(args, 2);
    const uint8_t a = Builtin_Byte(args, 3, 255);
    Capture(elapsed);
    Scene_DeleteStandPictures();
    SetFace(nullptr);
    // Loading no name gives a background without a file, whose texture is then filled. The check
    // must come first, as the next line uses that texture directly.
    if (FAILED(LoadBackground(nullptr))) return false;
    Scene.background->Texture->ColorFill(nullptr, D3DCOLOR_ARGB(a, r, g, b));
    return true;
}

bool Builtin_Shake(ScriptArgList args, float elapsed) {
    Capture(elapsed);
    Adv.shake.amplitudeX = Builtin_Int(args, 0);
    Adv.shake.amplitudeY = Builtin_Int(args, 1);
    // The duration comes in tenths of a second: 15 gives 1.5. Both fields start equal, and
    // timeLeft is the one that tells what remains.
    Adv.shake.totalTime = Adv.shake.timeLeft = Builtin_Int(args, 2) * 0.1;
    return false;
}

bool Builtin_Curtain(ScriptArgList args, float) {
    // The curtain is only set going when the frame leaves a margin at the left or the top;
    // otherwise the step just ends.
    if (Adv.frameRect.left > 0 || Adv.frameRect.top > 0) {
        Adv.curtain.direction = Builtin_Int(args, 0);
        Adv.curtain.timeLeft = 1.0;
    }
    Mascot_SetVisible(false);
    return false;
}

bool Builtin_BackgroundMotion(ScriptArgList args, float elapsed) {
    if (!GetBackgroundTexture(false)) return false;
    D3DPlane* p = Scene.background;
    BackgroundTween& m = Adv.background;
    // The first argument names the picture: there is only the background.
    const int32_t sub = Builtin_Int(args, 1);
    switch (sub) {
    case 0:
        m.totalTime = m.timeLeft = Builtin_Int(args, 2) * 0.1;
        // A duration of zero applies the motion at once and lets the script go on; any other ends
        // the step with the motion pending.
        if (m.totalTime != 0) return false;
        ApplyBackgroundMotion();
        return true;
    case 1: {
        const auto x = static_cast<float>(Builtin_Int(args, 2)), y = static_cast<float>(Builtin_Int(args, 3));
        // The offsets are taken before SetPivot replaces the old pivot. Position and pivot move by
        // the same amount: a pivot going from 0 to 100 takes a position of 50 to 150.
        const float dx = x - p->PivotX, dy = y - p->PivotY;
        p->SetPivot(x, y);
        p->SetPosition(p->PosX + dx, p->PosY + dy, p->PosZ);
        // Start and end both become the new position, so a target left from an earlier move cannot
        // pull the picture away.
        m.fromX = m.toX = p->PosX;
        m.fromY = m.toY = p->PosY;
        break;
    }
    case 2:
        m.fromX = p->PosX;
        m.fromY = p->PosY;
        // The target is negated and scaled to the frame: 100 at a frame scale of 1.5 gives -150.
        m.toX = static_cast<float>(-static_cast<double>(Builtin_Int(args, 2)) * Adv.frameScale);
        m.toY = static_cast<float>(-static_cast<double>(Builtin_Int(args, 3)) * Adv.frameScale);
        break;
    case 3:
        m.fromRotation = p->Rotation;
        // Degrees become radians: 90 gives about 1.5708.
        m.toRotation = static_cast<float>(Builtin_Int(args, 2) * kPi / 180.0);
        // A turned or scaled picture is sampled between its texels, which linear filtering
        // smooths.
        p->SetFilter(D3DTEXF_LINEAR);
        break;
    case 4: {
        const float scale = Builtin_Float(args, 2);
        m.fromScaleX = p->ScaleX;
        m.fromScaleY = p->ScaleY;
        m.toScaleX = m.toScaleY = scale;
        p->SetFilter(D3DTEXF_LINEAR);
        break;
    }
    case 5:
        // The alpha is the top byte of the colour: 0x80FFFFFF gives 128.
        m.fromAlpha = static_cast<int32_t>(p->Color >> 24);
        m.toAlpha = Builtin_Int(args, 2);
        p->SetUserFlag(true);
        break;
    case 6:
        m.easing = Builtin_Int(args, 2);
        break;
    case 7:
        m.blendMode = Builtin_Int(args, 2);
        break;
    case 8:
        m.captureOnEnd = Builtin_Int(args, 2) != 0;
        if (m.captureOnEnd) {
            // Switching this on also captures the scene at once, and the fade plane's colour goes
            // back to opaque white.
            Capture(elapsed);
            if (Scene.fade) Scene.fade->SetColor(0xFFFFFFFF);
        }
        break;
    default:
        break;
    }
    return true;
}

bool Builtin_WaitMotion(ScriptArgList, float) {
    // A total time of zero means that no motion is under way.
    if (Adv.background.totalTime == 0) return true;
    // The request makes FinishBuiltin put the frame back at this call, so the same test runs again
    // each step until the motion is over.
    Script_RequestRetry();
    return false;
}

bool Builtin_SaveScreen(ScriptArgList, float elapsed) {
    if (!Scene.background) return false;
    Capture(elapsed);
    if (Adv.savedScreen) Adv.savedScreen->Release();
    // Cleared before the copy is tried, so a failure below leaves no pointer to the released
    // texture.
    Adv.savedScreen = nullptr;
    D3DTexture* source = Scene.fade ? Scene.fade->Texture : nullptr;
    if (!source || !source->Texture) return true;
    D3DTexture* copy = nullptr;
    // The picture just captured is copied into system memory, where later captures into the fade
    // plane and a lost device do not touch it.
    if (SUCCEEDED(D3D_CreateTexture(&copy, source->TextureWidth, source->TextureHeight, 0, source->Format,
                                    D3DPOOL_SYSTEMMEM)) &&
        SUCCEEDED(copy->Restore(source->Texture))) {
        Adv.savedScreen = copy;
    } else if (copy) {
        copy->Release();
    }
    return true;
}

bool Builtin_RestoreScreen(ScriptArgList, float elapsed) {
    if (!Scene.background || !Adv.savedScreen) return false;
    Capture(elapsed);
    Scene_DeleteStandPictures();
    if (FAILED(LoadBackground(nullptr))) return false;
    Scene.background->Texture->Restore(Adv.savedScreen->Texture);
    // A saved screen serves once: after this a second restore returns false until SaveScreen runs
    // again.
    Adv.savedScreen->Release();
    Adv.savedScreen = nullptr;
    return true;
}

bool Builtin_CaptureScene(ScriptArgList, float elapsed) {
    Capture(elapsed);
    return true;
}

bool Builtin_PrintMessage(ScriptArgList args, float) {
    const char* format = Builtin_TextOrEmpty(args, 0);
    // Text without arguments skips the formatter, so a percent sign in it stays as written.
    if (args.size() <= 1) {
        Message_Show(format);
        return true;
    }
    const std::string text = Script_Format(format, args.subspan(1));
    char shown[kMessageBufferSize];
    // The formatted text may be longer than the buffer and is cut to fit, the terminating zero
    // included.
    Cp936_CopyCut(shown, sizeof shown, text.c_str());
    Message_Show(shown);
    return true;
}

bool Builtin_TintBackground(ScriptArgList args, float) {
    if (Scene.background)
        Scene.background->SetColor(
            D3DCOLOR_ARGB(255, Builtin_Byte(args, 0), Builtin_Byte(args, 1), Builtin_Byte(args, 2)));
    return true;
}
