/*
 * Runs the adventure part of the game, one Adventure_Update per frame: input first, then the
 * timers, then as many script steps as the waits allow, then the scene with the message window on
 * top. What holds the script back lives in Adv, which these functions share: a timed wait in
 * waitMs, a click wait in waitingClick, and the skip and auto modes that shorten or replace them.
 * Adventure_WindowProc handles the mouse messages beside this, and the voice functions keep at
 * most one voice in Adv.voice.
 */
#include "script/GameHooks.h"
#include "script/AdventureFrame.h"

#include <algorithm>
#include <cstring>

#include "engine/app/App.h"
#include "engine/app/Cursor.h"
#include "engine/core/Options.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/media/DIApplication.h"
#include "engine/media/DSMovie.h"
#include "engine/media/DirectSound.h"
#include "platform/dinput/dinput.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/message.h"
#include "platform/win32/winmsg.h"
#include "script/AdventureScene.h"
#include "script/AdventureState.h"
#include "script/Backlog.h"
#include "script/CScript.h"
#include "script/DebugVariables.h"
#include "script/MessageWindow.h"
#include "script/ScenePictures.h"
#include "script/ScriptSeams.h"

namespace {

// Story data: the voiced characters, their two-letter file prefixes and the
// value names of their switches under sub-key "voice": the characters' names
// in the game's code page. The sample game's two speakers are listed from the
// start; the others only once heard.
VoiceRow VoiceTable[VOICE_ROW_COUNT] = {
    {1300, 0, 0, "Ka", "\xBF\xAD\xB5\xC7", true, false},         // 凯登
    {1301, 0, 1, "Li", "\xC0\xF2\xC8\xF0\xB6\xFB", true, false}, // 莉瑞尔
    {1302, 1, 0, "Or", "\xB0\xC2\xC1\xD6", true, false},         // 奥林
    {1303, 1, 1, "Se", "\xC9\xAA\xC0\xAD", true, false},         // 瑟拉
    {1304, 1, 0, "Br", "\xB2\xBC\xC0\xAD\xC4\xB7", true, false}, // 布拉姆
    {1305, 1, 1, "Ny", "\xC4\xDD\xC0\xAD", true, false},         // 妮拉
    {1306, 1, 0, "Te", "\xCC\xD8\xB0\xC2\xB6\xE0", true, false}, // 特奥多
    {1307, 1, 1, "Ma", "\xC3\xB7\xC0\xF2\xCB\xBF", true, false}, // 梅莉丝
    {1308, 1, 0, "Gu", "\xB8\xD4\xC4\xC9", true, false},         // 冈纳
    {1309, 1, 1, "Iv", "\xB0\xAC\xDE\xB1", true, false},         // 艾薇
    {1310, 1, 0, "Ha", "\xB9\xFE\xCB\xB9\xBF\xCB", true, false}, // 哈斯克
    {1311, 1, 1, "Ro", "\xC2\xDE\xCE\xC2\xC4\xC8", true, false}, // 罗温娜
    {1312, 1, 0, "Du", "\xB5\xCB\xCB\xB9\xCC\xB9", true, false}, // 邓斯坦
    {1313, 1, 1, "El", "\xB0\xAC\xB6\xFB\xCB\xBF", true, false}, // 艾尔丝
    {1314, 1, 0, "Fe", "\xB7\xD2\xCE\xAC\xBF\xCB", true, false}, // 芬维克
    {1315, 1, 1, "Wi", "\xC0\xD7\xB6\xF7", true, false},         // 雷恩
    {1316, 1, 0, "Ca", "\xBF\xA8\xCB\xB9\xC5\xC1", true, false}, // 卡斯帕
    {1317, 1, 1, "Ti", "\xB5\xD9\xB6\xFB\xB4\xEF", true, false}, // 蒂尔达
    {1318, 1, 0, "Vo", "\xCE\xD6\xCB\xB9", true, false},         // 沃斯
    {1319, 1, 1, "Yu", "\xD3\xC8\xC4\xC8", true, false},         // 尤娜
};

// Filled by GetPadButton on its first call, so read it only through that function.
int PadButtons[5];
bool PadButtonsSet = false;
UIWindowHandle NoticeFocus; // the window that had the focus before a notice

// Changes ASCII letters only and takes no notice of the locale; bytes of the game's code page
// above 0x7F pass unchanged.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// The null test comes first so that the status is asked only of a loaded voice.
bool VoicePlaying() {
    return Adv.voice && (Sound_GetStatus(Adv.voice) & DSBSTATUS_PLAYING) != 0;
}

// The fade is in seconds: Adventure_Update takes dt off it each frame until it reaches 0. With
// effects switched off it starts at 0.
void ShowWindowAgain() {
    Adv.windowShown = true;
    Adv.windowFade = AdvEffectEnable ? 0.2f : 0.0f;
    Mascot_SetVisible(true);
}

// The end of a click wait with the window shown.
void EndClickWait(bool keepShown) {
    Adv.lineCount = -1;
    Adv.waitingClick = false;
    Adv.waitMs = 0;
    if (!keepShown) Adv.windowShown = false;
    Adv.windowFade = 0;
    UpdateMessagePlanes();
    // Without VoiceSkip the voice plays on into the next text until another voice replaces it.
    if (VoiceSkip) ReleaseVoice();
}

bool NoModalWindow() {
    return UI_CountWindowsWithout(UIWND_HIDDEN) == 0;
}

// Scrolls the backlog with auto-repeat. The first press is followed by the repeat delay, later
// ones by the shorter-term repeat interval, and keys are not looked at until repeatTimer is back
// at 0. The test for exactly 0 works because the countdown at the end is clamped there.
void BacklogKeys(double dt) {
    Backlog& log = Backlog_Instance();
    if (Adv.waitingClick && Adv.windowShown && !log.IsEmpty() && Adv.repeatTimer == 0) {
        const DIJOYSTATE2* pad = DIApplication::GetPadState();
        const LONG range = DIApplication::GetPadRange();
        const LONG y = pad ? pad->lY : 0;
        // The stick counts as pushed from nine tenths of its travel: with a range of 1000, at -900
        // or beyond. If up and down are both held, up wins.
        const bool up = DIApplication::IsKeyDown(DIK_UP) || DIApplication::IsKeyDown(DIK_PRIOR) ||
                        (pad && range > 0 && y <= -range * 9 / 10);
        const bool down = DIApplication::IsKeyDown(DIK_DOWN) || DIApplication::IsKeyDown(DIK_NEXT) ||
                          (pad && range > 0 && y >= range * 9 / 10);
        if (up || down) {
            if (up)
                log.ScrollOlder();
            else
                log.ScrollNewer();
            Adv.repeatTimer =
                Adv.firstPress ? DIApplication::GetRepeatDelay() : DIApplication::GetRepeatInterval();
            Adv.firstPress = false;
        } else {
            Adv.firstPress = true;
        }
    }
    Adv.repeatTimer = std::max(0.0, Adv.repeatTimer - dt);
}

// Runs script steps until a wait, an empty script stack or a false from RunScripts ends the
// frame's turn. A curtain, a blocking count or an open UI window holds everything, timed waits
// included.
void RunScriptSteps(double dt, int32_t elapsedMs) {
    if (Adv.curtain.timeLeft != 0 || Adv.blockingCount != 0 || !NoModalWindow()) return;
    while (ScriptMachine.HasFrames()) {
        const bool waiting = Adv.waitMs > 0 || Adv.waitingClick;
        if (Adv.autoMode && waiting) {
            // In auto mode neither kind of wait moves on while the voice is still speaking.
            if (VoicePlaying()) return;
            ReleaseVoice();
        }
        if (Adv.skipActive) {
            // Skipping drops each timed wait as the loop meets it, so many steps can run within
            // one frame.
            Adv.waitMs = 0;
            elapsedMs = 0;
        } else if (Adv.waitMs > 0) {
            if (elapsedMs < Adv.waitMs) {
                Adv.waitMs -= elapsedMs;
                return;
            }
            // Time left over goes to the next wait, so short waits don't stretch to whole frames:
            // with 50 ms elapsed and a wait of 30, 20 remain, and a following wait of 15 also ends
            // in this frame.
            elapsedMs -= Adv.waitMs;
            Adv.waitingClick = false;
            Adv.lineCount = -1;
            Adv.waitMs = 0;
        }
        if (Adv.waitingClick) {
            if (Adv.autoMode) {
                // Auto mode turns the click wait into a timed one; when that runs out, the branch
                // above lets the script go on.
                Adv.waitingClick = false;
                Adv.waitMs = MsgAutoInterval;
                Mascot_Sleep();
                return;
            }
            Backlog& log = Backlog_Instance();
            if (!Adv.skipActive) {
                log.Show();
                return;
            }
            if (log.IsViewing()) {
                log.Enter();
                return;
            }
            EndClickWait(false);
            Cursor_SetShape(0);
        }
        DebugWindow_Refresh();
        if (!ScriptMachine.RunScripts(static_cast<float>(dt))) return;
    }
}

// Closes a notice on either decide or cancel. The previous focus comes as a serial in `user` and
// is looked up again, since that window may have gone in the meantime; then the focus is not set
// here.
int32_t DefaultNoticeProc(UIWindow* window, int message, intptr_t, uintptr_t user) {
    if (message == UIMSG_DECIDE || message == UIMSG_CANCEL) {
        delete window;
        UIWindowHandle remembered{static_cast<uint32_t>(user)};
        if (UIWindow* w = UI_FindWindow(remembered)) UI_SetFocus(w);
        return 1;
    }
    if (message == UIMSG_DESTROY) DIApplication::Poll(DI_KEYBOARD);
    return 0;
}

} // namespace

// Hands out the live table, not a copy: a change made through the pointer counts at the next
// IsVoiceEnabled.
VoiceRow* Adventure_VoiceTable() {
    return VoiceTable;
}

// Maps a command to a pad button, at first each to itself (3 gives 3). A command outside 0 to 4
// comes back unchanged and does not index the array.
int GetPadButton(int command) {
    if (!PadButtonsSet) {
        for (int i = 0; i < 5; ++i)
            PadButtons[i] = i;
        PadButtonsSet = true;
    }
    return command >= 0 && command < 5 ? PadButtons[command] : command;
}

// Clearing the pointer lets this be called again, or with no voice loaded, without effect.
void ReleaseVoice() {
    if (Adv.voice) Adv.voice->Release();
    Adv.voice = nullptr;
}

// A character speaks only if both its own switch and that of its group are on: with the female
// switch at 0, a female row is disabled even if its own value is 1. `existed` keeps whether the
// row's value was found, for IsVoiceEnabled to act on.
void LoadVoiceSwitches() {
    int male = OPT_VOICE_DEFAULT, female = OPT_VOICE_DEFAULT;
    Opt_ReadVoiceSwitch(OPT_VOICE_MALE, male);
    Opt_ReadVoiceSwitch(OPT_VOICE_FEMALE, female);
    for (VoiceRow& row : VoiceTable) {
        int value = OPT_VOICE_DEFAULT;
        row.existed = Opt_ReadVoiceSwitch(row.valueName, value);
        row.enabled = value != 0 && (row.female ? female : male) != 0;
    }
}

// Changes the table in memory only; no option is written, and the group switches are not
// consulted.
void SetVoiceEnabled(int controlId, int value) {
    for (VoiceRow& row : VoiceTable)
        if (row.controlId == controlId) row.enabled = value != 0;
}

// Finds the speaker by the first two letters in either case, so "KA" and "ka" both match "Ka".
// Names under two characters and unknown prefixes give false.
bool IsVoiceEnabled(const char* name) {
    if (!name || !name[0] || !name[1]) return false;
    for (VoiceRow& row : VoiceTable) {
        if (Upper(name[0]) != row.prefix[0] || Lower(name[1]) != row.prefix[1]) continue;
        if (!row.existed) {
            // Done before the result is worked out, so a character's switch is recorded on first
            // being asked for even if the voice stays silent.
            Opt_WriteVoiceSwitch(row.valueName, 1);
            row.existed = true;
        }
        return row.enabled && VoiceVolume != 0 && name[0] != '*';
    }
    return false;
}

// Returns 0 only when loading fails; a voice left out because it is disabled or being skipped
// counts as success. The old voice is released before loading, so it stops even if the new one
// can't be loaded.
int PlayVoice(const char* name) {
    if (!IsVoiceEnabled(name) || Adv.skipActive) return 1;
    ReleaseVoice();
    DSSound* sound = nullptr;
    if (FAILED(DS_LoadSound(File_MakePath(PATH_VOICE, name), &sound, DSBCAPS_CTRLVOLUME, 0)) || !sound)
        return 0;
    Adv.voice = sound;
    // DirectSound counts attenuation in hundredths of a decibel: a VoiceVolume of 10000 gives 0,
    // full volume, 8000 gives -2000, or -20 dB, and 0 gives -10000, silence.
    sound->SetVolume(VoiceVolume - 10000);
    sound->Play(0);
    Adv.waitMs = 0;
    return 1;
}

// With a UI window open this can only switch skipping off. Where skipping is forbidden, skipMode
// may be set here but skipActive stays off, and Adventure_Update clears the mode again.
void ToggleSkipMode() {
    Adv.skipMode = NoModalWindow() && !Adv.skipMode;
    Adv.autoMode = false;
    if (Adv.skipForbidden || !Adv.skipMode) {
        Adv.skipActive = false;
        Mascot_Wake();
    } else {
        Adv.skipActive = true;
        Mascot_Sleep();
    }
}

// Leaves skipActive as it is; the next Adventure_Update works it out anew from skipMode and the
// held keys.
void ToggleAutoMode() {
    Adv.autoMode = NoModalWindow() && !Adv.autoMode;
    Adv.skipMode = false;
    if (Adv.skipActive || Adv.autoMode)
        Mascot_Sleep();
    else
        Mascot_Wake();
}

// The speaker is cleared even for a position of -1, which is otherwise refused.
bool Message_OnLabel(const char*, int32_t position) {
    Adv.speaker[0] = '\0';
    if (position == -1) return false;
    DebugWindow_Refresh();
    return true;
}

// SendMessageA returns only once the window has handled the message, so the refresh is done before
// the script step that follows it.
void DebugWindow_Refresh() {
    if (Adv.debugWindow) SendMessageA(Adv.debugWindow, WM_USER, 0, 0);
}

// The focus is noted before the window is created and its serial goes to the callback as user
// data. A callback of the caller's own replaces DefaultNoticeProc, so closing the notice and
// giving the focus back are then its job. Returns null, with the focus not reassigned here, if no
// window could be made.
UIWindow* OpenNoticeWindow(int32_t x, int32_t y, const char* text, int modal, UIWindowProc callback) {
    UIWindow* focus = UI_GetFocusWindow();
    NoticeFocus = focus ? focus->Handle() : UIWindowHandle{};
    UIWindow* w = UI_CreateWindow(x, y, UI_AUTO, UI_AUTO, 24, callback ? callback : DefaultNoticeProc,
                                  NoticeFocus.Serial, modal ? UIWND_MODAL : UIWND_PASSIVE);
    if (!w) return nullptr;
    UIWindowItem item;
    item.Init(UIITEM_NOHIGHLIGHT, text);
    w->AddItem(item);
    DIApplication::Poll(DI_KEYBOARD);
    UI_SetFocus(w);
    return w;
}

void Adventure_Update(double dt) {
    // At least 1 ms for any positive dt, or very short frames would round to 0 and a timed wait
    // would not advance: 0.0004 s gives 1, 0.0167 s gives 16.
    int32_t elapsedMs = dt > 0 ? std::max(1, static_cast<int32_t>(dt * 1000.0)) : 0;
    if (Adv.campWindow.Serial) {
        if (UI_IsWindowAlive(Adv.campWindow)) {
            ScriptRules.UpdateBalloon(dt);
        } else {
            ScriptRules.Terminate(1);
            // Clearing the handle makes this branch run once per camp window, so blockingCount,
            // which holds back RunScriptSteps, drops by just one.
            Adv.campWindow = UIWindowHandle{};
            --Adv.blockingCount;
        }
    }
    // The debug window sits beside the game's window: never over the full screen.
    if (PresentParameters.Windowed && !Adv.debugWindow) DebugWindow_Open(false);
    Mascot_Create();
    BacklogKeys(dt);
    if (DIApplication::IsPadButtonTriggered(GetPadButton(3))) ToggleSkipMode();

    // skipActive is worked out anew each frame: a held key or button skips only while down,
    // skipMode until it is cleared. The pad toggle above comes first so that it takes effect in
    // the same frame.
    if (!Adv.skipForbidden &&
        (Adv.skipMode || DIApplication::IsKeyDown(DIK_LCONTROL) || DIApplication::IsKeyDown(DIK_RCONTROL) ||
         DIApplication::IsPadButtonDown(GetPadButton(2)))) {
        Adv.skipActive = true;
        Adv.autoMode = false;
        Adv.windowFade = 0;
    } else {
        Adv.skipActive = false;
        Adv.windowFade = std::max(0.0f, Adv.windowFade - static_cast<float>(dt));
    }

    Backlog& log = Backlog_Instance();
    if (DIApplication::IsMouseButtonTriggered(0) || DIApplication::IsKeyTriggered(DIK_RETURN) ||
        DIApplication::IsKeyTriggered(DIK_NUMPADENTER) ||
        DIApplication::IsPadButtonTriggered(GetPadButton(0))) {
        if (log.IsViewing()) {
            if (Adv.waitingClick && Adv.windowShown && !log.IsEmpty()) log.ReplayVoice();
        } else {
            if (Adv.waitingClick) {
                // With the message window hidden, the first click only brings it back; another is
                // needed to go on.
                if (!Adv.windowShown) {
                    ShowWindowAgain();
                } else {
                    EndClickWait(false);
                    if (!DIApplication::IsMouseButtonDown(0)) Cursor_SetShape(0);
                }
            }
            Adv.skipMode = false;
            Adv.autoMode = false;
        }
    }
    // A right click during a movie closes it in Adventure_WindowProc, so it must not also toggle
    // the message window here.
    const bool moviePlaying = DSMovie_IsPlaying() || DSMovie9_IsPlaying();
    if ((DIApplication::IsMouseButtonTriggered(1) && !moviePlaying) ||
        DIApplication::IsKeyTriggered(DIK_SPACE) || DIApplication::IsPadButtonTriggered(GetPadButton(1))) {
        if (log.IsViewing()) {
            log.Enter();
        } else {
            if (Adv.waitingClick) {
                Adv.windowShown = !Adv.windowShown;
                Adv.windowFade = AdvEffectEnable ? 0.2f : 0.0f;
                Mascot_SetVisible(Adv.windowShown);
                if (VoiceSkip) ReleaseVoice();
            }
            Adv.skipMode = false;
            Adv.autoMode = false;
        }
    }
    // Set before the script steps, so a change they make to it holds for this frame's FreeScene
    // below and no longer.
    Adv.keepBackground = true;
    // Clamped at 0 because RunScriptSteps tests the curtain for exactly 0; counting down before it
    // lets the script resume in the very frame the curtain ends.
    auto countDown = [&](double& t) { t = Adv.skipActive ? 0.0 : std::max(0.0, t - dt); };
    countDown(Adv.shake.timeLeft);
    countDown(Adv.curtain.timeLeft);
    countDown(Adv.background.timeLeft);
    if (Adv.skipForbidden) Adv.skipMode = false;

    RunScriptSteps(dt, elapsedMs);

    Adventure_DrawScene(SCENE_DRAW_FULL, dt);
    if (Adv.skipActive || Adv.autoMode)
        Mascot_Sleep();
    else
        Mascot_Wake();

    if (IDirect3DDevice9* device = D3DApp ? D3DApp->Device : nullptr) {
        // Clamping and point sampling keep the message planes' texels sharp and stop opposite
        // edges from bleeding into each other.
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        Scene_ModulateStage(device);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetRenderState(D3DRS_FOGENABLE, FALSE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        // The planes are tested against the depth buffer but leave nothing in it, so blended
        // layers drawn later are not cut off by them.
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        Message_MakeBackPlane();
        Message_DrawWindow();
    }
    // Comes after drawing, as a script step may have changed the mode and the scene is still
    // needed for this frame.
    if (GameMode != GAMEMODE_ADVENTURE) FreeScene(Adv.keepBackground);
}

// Returns 0 for a message dealt with and 1 for one left to the caller. While the camp window is
// alive, ScriptRules gets every message instead.
LRESULT Adventure_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (Adv.campWindow.Serial && UI_IsWindowAlive(Adv.campWindow))
        return ScriptRules.OnMessage(window, message, wParam, lParam);
    const bool moviePlaying = DSMovie_IsPlaying() || DSMovie9_IsPlaying();
    switch (message) {
    case WM_MOUSEMOVE:
        // The condition groups as (crossfade or movie) ? 0 : 1, so shape 1 needs both to be over.
        Cursor_SetShape(Scene.crossfadeMs != 0 || moviePlaying ? 0 : 1);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (moviePlaying) {
            DSMovie_Close();
            DSMovie9_Close();
            App_SetDialogMode(0);
        }
        return 0;
    case WM_MOUSEWHEEL: {
        Backlog& log = Backlog_Instance();
        if (!Adv.waitingClick || !Adv.windowShown || log.IsEmpty()) return 1;
        // Only the sign counts: a delta of 240 scrolls once, just as 120 does.
        if (GET_WHEEL_DELTA_WPARAM(wParam) > 0)
            log.ScrollOlder();
        else
            log.ScrollNewer();
        return 0;
    }
    default:
        return 1;
    }
}
