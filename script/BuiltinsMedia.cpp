// Built-ins of music, sounds, voices and movies.
#include <algorithm>

#include "engine/app/App.h"
#include "engine/app/Cursor.h"
#include "engine/core/Options.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/D3DPlane.h"
#include "engine/media/DSMovie.h"
#include "engine/media/DirectSound.h"
#include "engine/media/MusicPlayer.h"
#include "platform/dsound/dsound.h"
#include "script/AdventureFrame.h"
#include "script/AdventureState.h"
#include "script/Backlog.h"
#include "script/Builtins.h"
#include "script/ScenePictures.h"

namespace {

constexpr const char* kDefaultAlias = "sound";

// percent x volume / 100 without the product overflowing.
int32_t PercentOf(int32_t percent, int32_t volume) {
    // The division truncates toward zero: 33 percent of 9999 gives 3299.
    return static_cast<int32_t>(static_cast<int64_t>(percent) * volume / 100);
}

const char* AliasArg(ScriptArgList args, size_t i) {
    // Calls that give no alias all share the default one, so a stop without arguments reaches a
    // sound played without an alias.
    const char* alias = Builtin_Text(args, i);
    return alias ? alias : kDefaultAlias;
}

DSSound* FindSound(const char* alias) {
    return DirectSoundInstance ? DirectSoundInstance->FindSound(alias) : nullptr;
}

// Deletes a sound and forgets it in the looping-sound list, which would
// otherwise release it a second time when the scene is reset.
void DeleteSound(DSSound* sound) {
    auto& list = Scene.loopingSounds;
    list.erase(std::remove(list.begin(), list.end(), sound), list.end());
    sound->Release();
}

// A movie's end closes both players and lets the adventure go on; the
// players' own handling never runs, as the players may be gone.
int MovieEvents(LONG code) {
    if (code == EC_COMPLETE) {
        DSMovie_Close();
        DSMovie9_Close();
        App_SetDialogMode(0);
    }
    return 0;
}

} // namespace

bool Builtin_PlayMusic(ScriptArgList args, float) {
    const int32_t number = Builtin_Int16(args, 0);
    const int32_t mode = Builtin_Int(args, 1, MUSIC_MODE_INTRO_LOOP);
    const int32_t percent = Builtin_Int(args, 2, 100);
    // The variable records the running track. Asking for the same number again leaves the music
    // alone, even when mode or percent differ.
    if (ScriptMachine.GetVar(SCRIPT_VAR_MUSIC) == number) return true;
    ScriptMachine.SetVar(SCRIPT_VAR_MUSIC, number);
    Music_Stop();
    // The player counts tracks from zero, the scripts from one: number 5 plays index 4 from the
    // path made for 5.
    Music_Play(number - 1, File_MakePath(PATH_MUSIC, number), mode, true);
    Music_SetVolume(PercentOf(percent, MusicVolume));
    Music_Pause(0);
    DebugWindow_Refresh();
    return true;
}

bool Builtin_StopMusic(ScriptArgList, float) {
    Music_Stop();
    // Zero lets the same track start again, since PlayMusic ignores a number equal to this
    // variable.
    ScriptMachine.SetVar(SCRIPT_VAR_MUSIC, 0);
    DebugWindow_Refresh();
    return true;
}

bool Builtin_PlaySound(ScriptArgList args, float) {
    // This comes before the alias is looked up, so an older sound of that name is not replaced
    // either.
    if (SoundVolume == 0) return true;
    const char* name = Builtin_TextOrEmpty(args, 0);
    const char* alias = AliasArg(args, 1);
    // A name and an alias without a third argument mean a loop; a name alone plays once.
    const int32_t loop = args.size() == 2 ? 1 : Builtin_Int(args, 2, 0);
    // Without its volume a sound plays at the sound-effect volume.
    int64_t attenuation = SoundVolume - 10000;
    if (args.size() >= 4) {
        const int32_t percent = Builtin_Int(args, 3);
        // 100 percent gives 0, full volume, and 50 gives -2500. The formula would give only -5000
        // for 0 percent, so zero takes the minimum instead.
        attenuation = percent == 0 ? DSBVOLUME_MIN : (static_cast<int64_t>(percent) - 100) * 50;
    }
    // Only a call with a second argument replaces the sound of that alias; plain one-shot sounds
    // may overlap.
    if (args.size() >= 2) {
        if (DSSound* old = FindSound(alias)) DeleteSound(old);
    }
    DSSound* sound = nullptr;
    if (FAILED(DS_LoadSound(File_MakePath(PATH_SOUND, name), &sound, DSBCAPS_CTRLVOLUME, 0)) || !sound)
        return true;
    sound->SetName(alias);
    // Clamping comes before the narrowing: 300 percent gives 10000 and is held to DSBVOLUME_MAX,
    // which is 0.
    sound->SetVolume(static_cast<LONG>(std::clamp<int64_t>(attenuation, DSBVOLUME_MIN, DSBVOLUME_MAX)));
    if (loop == 1) {
        sound->Play(DSBPLAY_LOOPING);
        // A loop has no end of its own, so the scene keeps it until DeleteSound or the scene's
        // reset releases it.
        Scene.loopingSounds.push_back(sound);
    } else {
        sound->PlayAndDelete();
    }
    return true;
}

bool Builtin_StopSound(ScriptArgList args, float) {
    if (DSSound* sound = FindSound(AliasArg(args, 0))) DeleteSound(sound);
    return true;
}

bool Builtin_FadeSound(ScriptArgList args, float) {
    DSSound* sound = FindSound(Builtin_TextOrEmpty(args, 0));
    if (!sound) return true;
    const int32_t percent = Builtin_Int16(args, 1);
    const int32_t tenths = Builtin_Int16(args, 2);
    // With SoundVolume at 8000, 50 percent gives 4000 - 10000 = -6000. The time comes in tenths of
    // a second: 15 becomes 1500 ms.
    sound->FadeVolume(PercentOf(percent, SoundVolume) - 10000, static_cast<DWORD>(tenths * 100));
    return true;
}

bool Builtin_FadeMusic(ScriptArgList args, float) {
    const int32_t percent = Builtin_Int16(args, 0);
    const int32_t tenths = Builtin_Int16(args, 1);
    Music_FadeTo(Adv.skipActive ? 0 : tenths * 100, PercentOf(percent, MusicVolume));
    return true;
}

bool Builtin_PlayVoice(ScriptArgList args, float) {
    const char* name = Builtin_TextOrEmpty(args, 0);
    PlayVoice(name);
    // The name stays pending in the backlog until WaitClick clears it.
    Backlog_Instance().SetPendingVoice(name);
    return true;
}

bool Builtin_PlayMovie(ScriptArgList args, float) {
    Scene_DeleteStandPictures();
    SetFace(nullptr);
    if (Scene.background) Scene.background->Release();
    Scene.background = nullptr;
    // The stands, face and background are gone by now, so a skipped movie leaves the same empty
    // scene as a played one.
    if (Adv.skipActive) return true;
    const std::string path = File_MakePath(PATH_MOVIE, Builtin_TextOrEmpty(args, 0));
    if (SUCCEEDED(DSMovie9_Open(path.c_str(), nullptr, nullptr))) {
        DSMovie9_SetEventFilter(MovieEvents);
        DSMovie9_Play(0);
        DSMovie9_SetVolume(MusicVolume - 10000);
    } else if (SUCCEEDED(DSMovie_Open(path.c_str(), nullptr, nullptr))) {
        DSMovie_SetEventFilter(MovieEvents);
        DSMovie_Play(0);
        DSMovie_SetVolume(MusicVolume - 10000);
    } else {
        // With neither player able to open the file the script goes on at once; only a started
        // movie returns false and ends the step.
        return true;
    }
    Adv.skipActive = false;
    Cursor_SetShape(0);
    return false;
}

bool Builtin_StopMovie(ScriptArgList, float) {
    DSMovie_Close();
    DSMovie9_Close();
    return false;
}
