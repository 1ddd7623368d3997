// The five pages of the option sheet.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/App.h"
#include "app/FrameTick.h"
#include "engine/core/ByteSize.h"
#include "engine/app/Cursor.h"
#include "engine/graphics/D3DApplication.h"
#include "engine/media/DSMovie.h"
#include "engine/media/DirectSound.h"
#include "engine/data/File.h"
#include "engine/core/Log.h"
#include "engine/media/MusicPlayer.h"
#include "app/OptionSheet.h"
#include "engine/core/Options.h"
#include "engine/data/PathKind.h"
#include "script/CScript.h"
#include "app/Seams.h"
#include "engine/core/SystemInfo.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/memory.h"
#include "platform/win32/sysinfo.h"
#include "script/AdventureFrame.h"
#include "script/MessageWindow.h"

namespace {

// Builds the five pages of the option sheet and carries the player's changes into the running
// game. App_CreateOptionPage makes the page for a tab and calls Init, which lays out the controls
// from the current settings; input then arrives through Clicked, Scrolled and Selected. Volumes,
// colours, voices and filters take effect at once, while several check boxes are copied to their
// globals only in Destroy, which also writes the sound, message and other settings. The voice page
// stores its switches as they are clicked, and the information page changes no setting. Labels and
// tips are byte strings in the game's code page.
struct TipEntry {
    int control;
    const char* text;
};

// The table's length comes from its type, so a tip table needs no end marker. An id without an
// entry gives null.
template <size_t N> const char* FindTip(const TipEntry (&tips)[N], int id) {
    for (const TipEntry& t : tips)
        if (t.control == id) return t.text;
    return nullptr;
}

// The format must take exactly one int. Text longer than 63 characters is cut off, which the short
// formats used here do not reach.
std::string Format(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Splits the two 32-bit halves of a driver version into four 16-bit numbers, highest first: high
// 0x00060002 and low 0x000F0010 give "6.02.15.0016".
std::string FormatVersion(DWORD high, DWORD low) {
    char text[64];
    std::snprintf(text, sizeof text, "%d.%02d.%02d.%04d", static_cast<int>(HIWORD(high)),
                  static_cast<int>(LOWORD(high)), static_cast<int>(HIWORD(low)),
                  static_cast<int>(LOWORD(low)));
    return text;
}

// Sliders keep their thumb inside the range, as a track bar does.
void AddSlider(Plat_Control& c, int minimum, int maximum, int tick, int position) {
    // The clamp needs minimum to be no greater than maximum. It moves only the thumb, not the
    // setting behind it: a position of 5 on a 0 to 3 slider shows as 3, and the global keeps its
    // value until the slider is scrolled.
    c.minimum = minimum;
    c.maximum = maximum;
    c.tick = tick;
    c.position = std::clamp(position, minimum, maximum);
}

// ---- Sound (137) ------------------------------------------------------------

const TipEntry kSoundTips[] = {
    {IDC_SND_PCM,
     "\xCA\xB9\xD3\xC3\xA3\xD0\xA3\xC3\xA3\xCD\xD2\xF4\xD4\xB4\xB2\xA5\xB7\xC5\xB1\xB3\xBE\xB0\xD2\xF4"
     "\xC0\xD6\xA1\xA3\r\n\xA3\xC3\xA3\xC4\xD2\xF4\xD6\xCA\xB1\xC8\xC9\xD4\xB5\xCD\xA3\xAC\xD1\xAD\xBB"
     "\xB7\xB2\xA5\xB7\xC5\xB2\xBB\xBB\xE1\xB7\xA2\xC9\xFA\xBC\xE4\xB6\xCF\xA1\xA3"},
    {IDC_SND_CDDA,
     "\xCA\xB9\xD3\xC3\xA3\xC3\xA3\xC4\xD2\xF4\xD4\xB4\xB2\xA5\xB7\xC5\xB1\xB3\xBE\xB0\xD2\xF4\xC0\xD6"
     "\xA1\xA3\r\n\xB8\xDF\xD2\xF4\xD6\xCA\xA3\xAC\xD1\xAD\xBB\xB7\xB2\xA5\xB7\xC5\xBB\xE1\xD3\xD0\xB5"
     "\xE3\xBC\xE4\xB6\xCF\xB7\xA2\xC9\xFA\xA1\xA3"},
    {IDC_SND_MUSIC, "\xC9\xE8\xD6\xC3\xA3\xC2\xA3\xC7\xA3\xCD\xB5\xC4\xD2\xF4\xC1\xBF\xA1\xA3"},
    {IDC_SND_EFFECT, "\xC9\xE8\xD6\xC3\xD2\xF4\xD0\xA7\xB5\xC4\xD2\xF4\xC1\xBF\xA1\xA3"},
    {IDC_SND_VOICE, "\xC9\xE8\xD6\xC3\xD3\xEF\xD2\xF4\xB5\xC4\xD2\xF4\xC1\xBF\xA1\xA3"},
};

constexpr uint32_t kMusicNumberVar = SCRIPT_VAR_MUSIC; // the script's current music number

// The mount point that holds a file, for the CD probe; empty when none does.
std::string DriveRootOf(const char* path) {
    // Looks for the longest root that is a prefix of the path, since mount points nest: for
    // "/mnt/cd/track" both "/" and "/mnt/cd" fit, and the second wins.
    std::string best;
    for (const Plat_Drive& d : Plat_EnumDrives(kSystemDriveCount)) {
        const std::string& r = d.root;
        if (r.empty() || std::strncmp(r.c_str(), path, r.size()) != 0) continue;
        // The prefix matched in full, so this index is at most the path's terminating null.
        const char next = path[r.size()];
        // A root has to end at a folder boundary. "/mnt/cd" holds "/mnt/cd/track" but not
        // "/mnt/cdrom/track"; a root that ends in a slash, such as "/", already has its boundary.
        if (r.back() != '/' && next != '\0' && next != '/') continue;
        if (r.size() > best.size()) best = r;
    }
    return best;
}

// Sets the music device and the three volumes. The globals follow the controls at once, and
// Destroy only saves them. While the effect or voice slider is dragged, a sample sound loops at
// the slider's volume.
class SoundPage final : public OptionPage {
  public:
    SoundPage() : OptionPage(OPTPAGE_SOUND) {}
    // Ends the preview even when the page goes away without a call to Destroy; a second
    // StopPreview finds nothing left to do.
    ~SoundPage() override { StopPreview(); }

    void Init() override {
        // Without DirectSound the PCM button and the voice slider are shown but disabled; the CD
        // button and the other two sliders stay usable.
        const bool sound = DirectSoundInstance != nullptr;
        Add(Plat_ControlKind::Label, OPTSHEET_STATIC,
            "\xB1\xB3\xBE\xB0\xD2\xF4\xC0\xD6\xD2\xF4\xD4\xB4"); // 背景音乐音源
        Plat_Control& cd = Add(Plat_ControlKind::Radio, IDC_SND_CDDA, "CD-DA");
        // Both radio buttons are in group 1. Clicked checks one and then reads only the PCM
        // button, so it relies on the group to clear the other.
        cd.group = 1;
        cd.sameRow = true;
        Plat_Control& pcm = Add(Plat_ControlKind::Radio, IDC_SND_PCM, "PCM");
        pcm.group = 1;
        pcm.sameRow = true;
        pcm.enabled = sound;
        // A device value other than PCM shows as CD-DA.
        SetChecked(MusicDevice == MUSIC_DEVICE_PCM ? IDC_SND_PCM : IDC_SND_CDDA, true);
        AddSlider(
            Add(Plat_ControlKind::Slider, IDC_SND_MUSIC, "\xB1\xB3\xBE\xB0\xD2\xF4\xC0\xD6\xD2\xF4\xC1\xBF"),
            0, 10000, 1000, MusicVolume); // 背景音乐音量
        AddSlider(Add(Plat_ControlKind::Slider, IDC_SND_EFFECT, "\xD2\xF4\xD0\xA7\xD2\xF4\xC1\xBF"), 0, 10000,
                  1000, SoundVolume); // 音效音量
        Plat_Control& voice =
            Add(Plat_ControlKind::Slider, IDC_SND_VOICE, "\xD3\xEF\xD2\xF4\xD2\xF4\xC1\xBF");
        AddSlider(voice, 0, 10000, 1000, VoiceVolume); // 语音音量
        voice.enabled = sound;
    }

    void Destroy() override {
        // The looping sample has to end with the page, as no later scroll would stop it.
        StopPreview();
        Opt_WriteSoundPage();
    }

    // Switches the music device by tearing the player down and building it again, then restarts
    // the music that the script has as current. Clicking the button that is already checked goes
    // through the same steps and starts the music over.
    void Clicked(int id) override {
        if (id != IDC_SND_CDDA && id != IDC_SND_PCM) return;
        const Plat_Control* c = Find(id);
        if (!c || !c->enabled) return;
        SetChecked(id, true);
        MusicDevice = Checked(IDC_SND_PCM) ? MUSIC_DEVICE_PCM : MUSIC_DEVICE_CD;
        // Read before Music_Destroy, because the play mode belongs to the player that is about to
        // go and is needed for the restart below.
        const int mode = Music_GetMode();
        Music_Destroy();
        Music_Create(MainWindow, MusicDevice);
        const int number = ScriptMachine.GetVar(kMusicNumberVar);
        // Script music numbers start at 1, so a smaller one means there is nothing to restart; the
        // new player is left idle.
        if (number < 1) return;
        if (MusicDevice == MUSIC_DEVICE_CD) {
            char first[PATH_BUFFER_SIZE];
            // The path of music 1 serves only to find the mount point of the music folder; the
            // file to play is built further down. When no mount point holds it, the probe gets an
            // empty string.
            File_MakePathBuf(first, PATH_MUSIC, 1);
            const std::string root = DriveRootOf(first);
            Music_ProbeDrive(root.c_str());
        }
        Music_SetVolume(MusicVolume);
        // Puts back the number read before the switch, so the script variable still names the
        // music that is restarted.
        ScriptMachine.SetVar(kMusicNumberVar, number);
        char file[PATH_BUFFER_SIZE];
        File_MakePathBuf(file, PATH_MUSIC, number);
        // The file goes by the script's number, while the player's index starts at 0: music 7
        // plays its own file with index 6.
        Music_Play(number - 1, file, mode, true);
    }

    // Takes over a slider's new position and passes the volumes on. The three globals are read
    // back from the sliders whichever one moved, which leaves the unmoved ones as their sliders
    // show them.
    void Scrolled(int id, int position, bool dragging) override {
        Plat_Control* c = Get(id);
        if (!c || c->kind != Plat_ControlKind::Slider || !c->enabled) return;
        c->position = std::clamp(position, c->minimum, c->maximum);
        MusicVolume = Position(IDC_SND_MUSIC);
        Music_SetVolume(MusicVolume);
        // The sliders run from 0 to 10000, but these calls take a volume at or below 0, where 0 is
        // full: 7000 becomes -3000.
        DSMovie_SetVolume(MusicVolume - 10000);
        DSMovie9_SetVolume(MusicVolume - 10000);
        SoundVolume = Position(IDC_SND_EFFECT);
        VoiceVolume = Position(IDC_SND_VOICE);
        // The music slider needs no sample, as the music itself changes with it.
        if (id != IDC_SND_EFFECT && id != IDC_SND_VOICE) return;
        // A scroll that is not part of a drag, such as the release, ends the sample. The next drag
        // loads it again.
        if (!dragging) {
            StopPreview();
            return;
        }
        // Entered once at the start of a drag, or when the other slider takes over. The id is
        // noted before the load, so a failed load does not bring the next move back in here.
        if (m_previewSlider != id) {
            StopPreview();
            m_previewSlider = id;
            const char* path = id == IDC_SND_EFFECT ? File_MakePath(PATH_SOUND, "se101")
                                                    : File_MakePath(PATH_VOICE, "Mo000_014");
            // A missing preview is tried once per drag: the load logs its failure.
            if (FAILED(DS_LoadSound(path, &m_preview, DSBCAPS_CTRLVOLUME, 0))) m_preview = nullptr;
            // Looped, so that the sample lasts as long as the drag.
            if (m_preview) Sound_Play(m_preview, DSBPLAY_LOOPING);
        }
        // Runs on each move of the drag, the first included, so the sample follows the thumb;
        // 10000 gives 0, full volume.
        if (m_preview) m_preview->SetVolume(c->position - 10000);
    }

    const char* Tip(int id) const override { return FindTip(kSoundTips, id); }

  private:
    void StopPreview() {
        // The sample is released only while the sound system still lists it. If the system or the
        // sound has gone in the meantime, the pointer is stale and is just dropped.
        if (m_preview && DirectSoundInstance && DirectSoundInstance->ContainsSound(m_preview))
            m_preview->Release();
        m_preview = nullptr;
        // Clearing the slider too makes the next drag load a new sample, even on the same slider.
        m_previewSlider = 0;
    }

    DSSound* m_preview = nullptr;
    int m_previewSlider = 0; // the slider being dragged, 0 between drags
};

// ---- Message (166) ----------------------------------------------------------

const TipEntry kMessageTips[] = {
    {IDC_MSG_SKIPUNSEEN,
     "\xD4\xCA\xD0\xED\xCC\xF8\xB9\xFD\xCE\xB4\xB6\xC1\xB5\xC4\xCE\xC4\xD5\xC2\xA1\xA3\r\n\xB0\xB4"
     "\xD7\xA1"
     "Ctrl\xBC\xFC\xBF\xC9\xC7\xBF\xD6\xC6\xCC\xF8\xB9\xFD\xCE\xB4\xB6\xC1\xB5\xC4\xB2\xBF\xB7\xD6"
     "\xA1\xA3"},
    {IDC_MSG_RUBY,
     "\xB8\xF8\xB8\xB4\xD4\xD3\xB5\xC4\xBA\xBA\xD7\xD6\xB1\xEA\xD7\xA2\xC6\xB4\xD2\xF4\xA1\xA3\r\n\xB4\xD3"
     "\xCF\xC2\xD2\xBB\xD2\xB3\xBF\xAA\xCA\xBC\xD3\xD0\xD0\xA7\xA1\xA3"},
    {IDC_MSG_INTERVAL,
     "\xD6\xB8\xB6\xA8\xD7\xD4\xB6\xAF\xBB\xBB\xD2\xB3\xCA\xB1\xB5\xC4\xCA\xB1\xBC\xE4\xBC\xE4\xB8\xF4"
     "\xA1\xA3"},
    {IDC_MSG_VOICESKIP,
     "\xBB\xBB\xD2\xB3\xCA\xB1\xCD\xA3\xD6\xB9\xB5\xB1\xC7\xB0\xD5\xFD\xD4\xDA\xB2\xA5\xB7\xC5\xB5\xC4"
     "\xD3\xEF\xD2\xF4\xA1\xA3"},
    {IDC_MSG_HUE,
     "\xB5\xF7\xD5\xFB\xD3\xCE\xCF\xB7\xB6\xD4\xBB\xB0\xBF\xF2\xB5\xC4\xB1\xB3\xBE\xB0\xC9\xAB\xA1\xA3"},
    {IDC_MSG_SATURATION,
     "\xB5\xF7\xD5\xFB\xD3\xCE\xCF\xB7\xB6\xD4\xBB\xB0\xBF\xF2\xB5\xC4\xB9\xE2\xB2\xCA\xC9\xAB\xA1"
     "\xA3"},
    {IDC_MSG_VALUE,
     "\xB5\xF7\xD5\xFB\xD3\xCE\xCF\xB7\xB6\xD4\xBB\xB0\xBF\xF2\xB5\xC4\xC3\xF7\xB0\xB5\xB6\xC8\xA1\xA3"},
    {IDC_MSG_ALPHA,
     "\xB5\xF7\xD5\xFB\xD3\xCE\xCF\xB7\xB6\xD4\xBB\xB0\xBF\xF2\xB5\xC4\xCD\xB8\xC3\xF7\xB6\xC8\xA1\xA3"},
};

const char* const kSecondsFormat = "%d\xC3\xEB"; // %d秒

// Sets how messages are shown. The page interval and the window colour act while their sliders
// move; the three check boxes wait for Destroy.
class MessagePage final : public OptionPage {
  public:
    MessagePage() : OptionPage(OPTPAGE_MESSAGE) {}

    void Init() override {
        Add(Plat_ControlKind::Check, IDC_MSG_SKIPUNSEEN,
            "\xD4\xCA\xD0\xED\xCC\xF8\xB9\xFD\xCE\xB4\xB6\xC1\xCE\xC4\xD5\xC2")
            .checked = MsgSkipUnseen != 0; // 允许跳过未读文章
        Add(Plat_ControlKind::Check, IDC_MSG_VOICESKIP,
            "\xBB\xBB\xD2\xB3\xCA\xB1\xCD\xA3\xD6\xB9\xD3\xEF\xD2\xF4")
            .checked = VoiceSkip != 0; // 换页时停止语音
        Add(Plat_ControlKind::Check, IDC_MSG_RUBY, "\xCF\xD4\xCA\xBE\xD7\xA2\xD2\xF4").checked =
            MsgUseRuby != 0; // 显示注音
        // The setting is kept in milliseconds and the slider in whole seconds, so 2500 shows as 2.
        AddSlider(Add(Plat_ControlKind::Slider, IDC_MSG_INTERVAL,
                      "\xD7\xD4\xB6\xAF\xBB\xBB\xD2\xB3\xBC\xE4\xB8\xF4"),
                  0, 3, 1, MsgAutoInterval / 1000); // 自动换页间隔
        Add(Plat_ControlKind::Label, IDC_MSG_INTERVAL_TEXT, Format(kSecondsFormat, MsgAutoInterval / 1000))
            .sameRow = true;

        int hue = 0, saturation = 0, value = 0, alpha = 0;
        // The window colour is stored as one packed value. It is split here so that each part gets
        // its own slider, hue from 0 to 359 and the others from 0 to 255.
        Color_ToHsva(static_cast<DWORD>(WndColor), &hue, &saturation, &value, &alpha);
        Add(Plat_ControlKind::Label, OPTSHEET_STATIC,
            "\xB6\xD4\xBB\xB0\xBF\xF2\xD1\xD5\xC9\xAB"); // 对话框颜色
        AddSlider(Add(Plat_ControlKind::Slider, IDC_MSG_HUE, "\xC9\xAB\xB5\xF7"), 0, 359, 0, hue); // 色调
        AddSlider(Add(Plat_ControlKind::Slider, IDC_MSG_SATURATION, "\xB2\xCA\xB6\xC8"), 0, 255, 0,
                  saturation); // 彩度
        AddSlider(Add(Plat_ControlKind::Slider, IDC_MSG_VALUE, "\xC3\xF7\xB0\xB5\xB6\xC8"), 0, 255, 0,
                  value); // 明暗度
        AddSlider(Add(Plat_ControlKind::Slider, IDC_MSG_ALPHA, "\xCD\xB8\xC3\xF7\xB6\xC8"), 0, 255, 0,
                  alpha); // 透明度
    }

    // The check boxes reach the globals here, and this has to come before the write. The interval
    // and the colour are already in theirs.
    void Destroy() override {
        MsgSkipUnseen = Checked(IDC_MSG_SKIPUNSEEN) ? 1 : 0;
        MsgUseRuby = Checked(IDC_MSG_RUBY) ? 1 : 0;
        VoiceSkip = Checked(IDC_MSG_VOICESKIP) ? 1 : 0;
        Opt_WriteMessagePage();
    }

    // Turns over only the box on the page; the game goes on with the old setting until Destroy.
    void Clicked(int id) override {
        if (id == IDC_MSG_SKIPUNSEEN || id == IDC_MSG_RUBY || id == IDC_MSG_VOICESKIP)
            SetChecked(id, !Checked(id));
    }

    void Scrolled(int id, int position, bool) override {
        Plat_Control* c = Get(id);
        if (!c || c->kind != Plat_ControlKind::Slider) return;
        c->position = std::clamp(position, c->minimum, c->maximum);
        // The interval has no part in the colour, so it returns before the message planes are
        // rebuilt. Position 2 is stored as 2000 and shown as 2 seconds.
        if (id == IDC_MSG_INTERVAL) {
            MsgAutoInterval = c->position * 1000;
            SetText(IDC_MSG_INTERVAL_TEXT, Format(kSecondsFormat, c->position));
            return;
        }
        // The colour is put together anew from all four sliders, whichever one moved, since the
        // packed value has no part that could be set alone.
        WndColor = static_cast<int>(Color_FromHsva(Position(IDC_MSG_HUE), Position(IDC_MSG_SATURATION),
                                                   Position(IDC_MSG_VALUE), Position(IDC_MSG_ALPHA)));
        // The band is rebuilt from the stored colour.
        UpdateMessagePlanes();
        // The sheet covers the game; one still frame shows the new colour behind it.
        App_Tick(0);
    }

    const char* Tip(int id) const override { return FindTip(kMessageTips, id); }
};

// ---- Voice (165) ------------------------------------------------------------

const TipEntry kVoiceTips[] = {
    {IDC_VOICE_MALE, "\xC8\xAB\xB2\xBF\xC4\xD0\xD0\xD4\xB5\xC4\xD3\xEF\xD2\xF4ON/OFF\xA1\xA3"},
    {IDC_VOICE_FEMALE, "\xC8\xAB\xB2\xBF\xC5\xAE\xD0\xD4\xB5\xC4\xD3\xEF\xD2\xF4ON/OFF\xA1\xA3"},
};

const char* const kUnknownCharacter = "\xA3\xBF\xA3\xBF\xA3\xBF"; // ？？？

// Switches voices on and off, with one master for male and one for female voices above the single
// characters. A click is applied and stored at once, so the page has no Destroy of its own. A
// character's stored switch is separate from its master: turning the master off silences the
// character but leaves its own choice as it was.
class VoicePage final : public OptionPage {
  public:
    VoicePage() : OptionPage(OPTPAGE_VOICE) {}

    void Init() override {
        // Both start from the default before the stored switches are read into them.
        int male = OPT_VOICE_DEFAULT, female = OPT_VOICE_DEFAULT;
        Opt_ReadVoiceSwitch(OPT_VOICE_MALE, male);
        Opt_ReadVoiceSwitch(OPT_VOICE_FEMALE, female);
        Add(Plat_ControlKind::Check, IDC_VOICE_MALE, "\xC4\xD0\xD0\xD4\xD3\xEF\xD2\xF4").checked =
            male != 0; // 男性语音
        Plat_Control& f = Add(Plat_ControlKind::Check, IDC_VOICE_FEMALE, "\xC5\xAE\xD0\xD4\xD3\xEF\xD2\xF4");
        f.checked = female != 0; // 女性语音
        f.sameRow = true;

        const VoiceRow* table = Adventure_VoiceTable();
        for (int i = 0; i < VOICE_ROW_COUNT; ++i) {
            const VoiceRow& row = table[i];
            // The value name is both the label and the key of the stored switch, so a row without
            // one can be neither shown nor saved. It is logged and left out of m_rows.
            if (!row.valueName || !row.valueName[0]) {
                Log_Printf("VoicePage: row %d has no value name", i);
                continue;
            }
            m_rows.push_back(row);
            int value = OPT_VOICE_DEFAULT;
            // The read has to stand first: with the operands swapped, a row that is not hidden
            // would skip it and keep the default in value. A row hidden until heard becomes known
            // once the read succeeds; until then it appears under the unknown label.
            const bool known = Opt_ReadVoiceSwitch(row.valueName, value) || !row.hiddenUntilHeard;
            Plat_Control& c =
                Add(Plat_ControlKind::Check, row.controlId, known ? row.valueName : kUnknownCharacter);
            c.checked = value != 0;
            // The check mark shows the row's own switch even while its master is off; the master
            // decides only whether the box can be clicked.
            c.enabled = Checked(MasterOf(row)) && known;
            // Two characters a row, as the masters stand: one a row made the
            // page taller than the game's window.
            c.sameRow = m_rows.size() % 2 == 0;
        }
    }

    // A click on a master goes through its rows, and a click on a character changes that one row.
    // Ids that belong to neither are ignored.
    void Clicked(int id) override {
        if (id == IDC_VOICE_MALE || id == IDC_VOICE_FEMALE) {
            SetChecked(id, !Checked(id));
            // Both masters are written whichever one was clicked; the other is stored again as its
            // box shows it.
            Opt_WriteVoiceSwitch(OPT_VOICE_MALE, Checked(IDC_VOICE_MALE) ? 1 : 0);
            Opt_WriteVoiceSwitch(OPT_VOICE_FEMALE, Checked(IDC_VOICE_FEMALE) ? 1 : 0);
            const bool master = Checked(id);
            for (const VoiceRow& row : m_rows) {
                // Rows under the other master keep their state.
                if (MasterOf(row) != id) continue;
                int value = OPT_VOICE_DEFAULT;
                // The row's own switch is read from the options again, as the master must not
                // overwrite it. A character stored as 0 stays silent when the master comes back
                // on, but its box can be clicked again.
                const bool known = Opt_ReadVoiceSwitch(row.valueName, value) || !row.hiddenUntilHeard;
                Enable(row.controlId, master && known);
                // A voice plays only with both the master and the row's own switch on. This is set
                // for unknown rows too, although their boxes stay disabled.
                SetVoiceEnabled(row.controlId, master && value != 0 ? 1 : 0);
            }
            return;
        }
        for (const VoiceRow& row : m_rows) {
            if (row.controlId != id) continue;
            const Plat_Control* c = Find(id);
            // A disabled box belongs to a row whose master is off or whose character is still
            // unknown; neither may be changed by a click.
            if (!c || !c->enabled) return;
            SetChecked(id, !c->checked);
            const int on = Checked(id) ? 1 : 0;
            SetVoiceEnabled(row.controlId, on);
            // Stored under the value name, which Init and the master's branch read back; the
            // control id serves only the running game.
            Opt_WriteVoiceSwitch(row.valueName, on);
            return;
        }
    }

    const char* Tip(int id) const override { return FindTip(kVoiceTips, id); }

  private:
    // Gives the control id of the master above a row, so that it can be compared with a clicked id
    // and passed to Checked.
    static int MasterOf(const VoiceRow& row) { return row.female ? IDC_VOICE_FEMALE : IDC_VOICE_MALE; }

    // Copies of the rows that got a control, in page order. The count after each addition decides
    // the column: the second, fourth and later even ones stand beside the row before them.
    std::vector<VoiceRow> m_rows;
};

// ---- Other (145) ------------------------------------------------------------

const TipEntry kOtherTips[] = {
    {IDC_OTH_BALOON,
     "\xB4\xF2\xBF\xAA\xD6\xB8\xB6\xA8\xB2\xCB\xB5\xA5\xB5\xC4\xBD\xE2\xCB\xB5\xB4\xB0\xBF\xDA\xA1\xA3"},
    {IDC_OTH_BALOONTIME,
     "\xC9\xE8\xD6\xC3\xB4\xF2\xBF\xAA\xD6\xB8\xB6\xA8\xB2\xCB\xB5\xA5\xB5\xC4\xBD\xE2\xCB\xB5\xB4"
     "\xB0\xBF\xDA\xB5\xC4\xCA\xB1\xBC\xE4\xA1\xA3"},
    {IDC_OTH_AUTOMOVE,
     "\xB5\xB1\xB2\xCB\xB5\xA5\xB4\xF2\xBF\xAA\xB5\xC4\xCA\xB1\xBA\xF2\xA3\xAC\xCA\xF3\xB1\xEA\xB9\xE2"
     "\xB1\xEA\xD7\xD4\xB6\xAF\xD2\xC6\xB6\xAF\xB5\xBD\xB2\xCB\xB5\xA5\xCF\xEE\xC4\xBF\xC9\xCF\xA1\xA3"},
    {IDC_OTH_SPEED,
     "\xC9\xE8\xD6\xC3\xCA\xF3\xB1\xEA\xB9\xE2\xB1\xEA\xD2\xC6\xB6\xAF\xB5\xC4\xCB\xD9\xB6\xC8\xA1\xA3"},
    {IDC_OTH_EFFECT, "\xCA\xB9\xD3\xC3\xBB\xAD\xC3\xE6\xC7\xD0\xBB\xBB\xD0\xA7\xB9\xFB\xA1\xA3"},
    {IDC_OTH_FILTERMIN,
     "\xCA\xB9\xD3\xC3\xC2\xCB\xBE\xB5\xC0\xB4\xCA\xE4\xB3\xF6\xB5\xD8\xD0\xCE\xA1\xA3\r\n\xB5\xD8"
     "\xD0\xCE\xBD\xD3\xBA\xCF\xB4\xA6\xB5\xC4\xB9\xFD\xB6\xC9\xBD\xAB\xB8\xFC\xBC\xD3\xB9\xE2\xBB\xAC"
     "\xA1\xA3"},
    {IDC_OTH_FILTERMAG,
     "\xCA\xB9\xD3\xC3\xC2\xCB\xBE\xB5\xC0\xB4\xCA\xE4\xB3\xF6\xB5\xD8\xD0\xCE\xA1\xA3\r\n\xB5\xD8"
     "\xD0\xCE\xBD\xD3\xBA\xCF\xB4\xA6\xB5\xC4\xB9\xFD\xB6\xC9\xBD\xAB\xB8\xFC\xBC\xD3\xB9\xE2\xBB\xAC"
     "\xA1\xA3"},
    {IDC_OTH_SLOWMOTION, "\xC1\xAC\xBB\xF7\xB3\xC9\xB9\xA6\xCA\xB1\xCA\xB9\xD3\xC3\xC2\xFD\xBE\xB5\xCD\xB7"},
    {IDC_OTH_LIMITVISUAL,
     "\xCB\xE4\xC8\xBB\xBB\xE1\xBD\xE2\xBE\xF6\xD4\xDAGeForce6x00/7x00+ForceWare77.72\xA1\xAB"
     "78.01\xC9\xCF\xB5\xC4\xB4\xED\xCE\xF3\xD0\xC5\xCF\xA2\xA3\xAC\xB5\xAB\xBD\xAB\xD3\xD0\xD2\xBB"
     "\xB2\xBF\xB7\xD6\xB5\xC4"
     "CG\xCA\xFD\xD6\xB5\xCE\xDE\xB7\xA8\xB1\xBB\xCF\xD4\xCA\xBE"},
};

const char* const kWaitFormat = "\xB5\xC8\xB4\xFD%d\xC3\xEB"; // 等待%d秒
const char* const kSpeedFormat = "\xCB\xD9\xB6\xC8(%s)";      // 速度(%s)
// By the stored speed 1..4 (steps of the move; 1 is the fastest).
const char* const kSpeedNamesBySpeed[4] = {"\xCB\xB2\xBC\xE4", "\xB8\xDF\xCB\xD9", "\xD6\xD0\xCB\xD9",
                                           "\xB5\xCD\xCB\xD9"}; // 瞬间 高速 中速 低速
// By the slider position 1..4 (5 - speed).
const char* const kSpeedNamesByPosition[4] = {"\xB5\xCD\xCB\xD9", "\xD6\xD0\xCB\xD9", "\xB8\xDF\xCB\xD9",
                                              "\xCB\xB2\xCA\xB1"}; // 低速 中速 高速 瞬时

// The place in this table is the filter level that is stored, so the order must match the levels
// tested in FillFilters.
const char* const kFilterNames[6] = {
    "\xCE\xDE",                              // 无
    "\xCF\xDF\xD0\xD4",                      // 线性
    "\xB8\xF7\xCF\xF2\xD2\xEC\xD0\xD4(x2)",  // 各向异性(x2)
    "\xB8\xF7\xCF\xF2\xD2\xEC\xD0\xD4(x4)",  // 各向异性(x4)
    "\xB8\xF7\xCF\xF2\xD2\xEC\xD0\xD4(x8)",  // 各向异性(x8)
    "\xB8\xF7\xB8\xF7\xD2\xEC\xD0\xD4(x16)", // 各各异性(x16)
};

// The index counts from 1 in both name tables and is clamped to 1 to 4, so a stored 0 reads the
// first name and not memory before the table. Speed 2 is slider position 3, and the two tables
// give the same word for it.
std::string SpeedText(const char* const (&names)[4], int index) {
    char text[64];
    std::snprintf(text, sizeof text, kSpeedFormat, names[std::clamp(index, 1, 4) - 1]);
    return text;
}

// Holds the picture effects, the menu help, the cursor movement and the texture filters. The help,
// cursor and filter settings change as they are used; the three effect boxes are read in Destroy.
class OtherPage final : public OptionPage {
  public:
    OtherPage() : OptionPage(OPTPAGE_OTHER) {}

    void Init() override {
        Add(Plat_ControlKind::Check, IDC_OTH_EFFECT, "\xBB\xAD\xC3\xE6\xC7\xD0\xBB\xBB\xD0\xA7\xB9\xFB")
            .checked = AdvEffectEnable != 0; // 画面切换效果
        Add(Plat_ControlKind::Check, IDC_OTH_SLOWMOTION,
            "\xC1\xAC\xBB\xF7\xCA\xB1\xCA\xB9\xD3\xC3\xC2\xFD\xBE\xB5\xCD\xB7")
            .checked = ComboSlowMotion != 0; // 连击时使用慢镜头
        Add(Plat_ControlKind::Check, IDC_OTH_LIMITVISUAL,
            "\xCF\xDE\xD6\xC6\xB2\xBF\xB7\xD6"
            "CG\xB5\xC4\xCF\xD4\xCA\xBE")
            .checked = LimitVisualPart != 0; // 限制部分CG的显示

        const bool baloon = BaloonEnable != 0;
        Add(Plat_ControlKind::Check, IDC_OTH_BALOON, "\xCF\xD4\xCA\xBE\xB2\xCB\xB5\xA5\xBD\xE2\xCB\xB5")
            .checked = baloon; // 显示菜单解说
        Plat_Control& time = Add(Plat_ControlKind::Slider, IDC_OTH_BALOONTIME, "");
        AddSlider(time, 0, 3, 1, BaloonTime / 1000);
        // The slider and its text are greyed together with the check box above; Clicked keeps the
        // three in step afterwards.
        time.enabled = baloon;
        Plat_Control& timeText =
            Add(Plat_ControlKind::Label, IDC_OTH_BALOONTIME_TEXT, Format(kWaitFormat, BaloonTime / 1000));
        timeText.sameRow = true;
        timeText.enabled = baloon;

        const bool autoMove = CursorAutoMove != 0;
        Add(Plat_ControlKind::Check, IDC_OTH_AUTOMOVE,
            "\xB9\xE2\xB1\xEA\xD7\xD4\xB6\xAF\xD2\xC6\xB6\xAF\xB5\xBD\xB2\xCB\xB5\xA5")
            .checked = autoMove; // 光标自动移动到菜单
        Plat_Control& speed = Add(Plat_ControlKind::Slider, IDC_OTH_SPEED, "");
        // The slider runs against the stored value so that right means faster: speed 1, the
        // fastest, puts the thumb at 4. Scrolled turns it back with the same subtraction.
        AddSlider(speed, 1, 4, 1, 5 - CursorSpeed);
        speed.enabled = autoMove;
        Plat_Control& speedText =
            Add(Plat_ControlKind::Label, IDC_OTH_SPEED_TEXT, SpeedText(kSpeedNamesBySpeed, CursorSpeed));
        speedText.sameRow = true;
        speedText.enabled = autoMove;

        // Read from the stored options before the lists are filled, because FillFilters selects
        // the item that matches these levels.
        TextureFilterMin = static_cast<int>(Opt_ReadMain("TextureFilterMin"));
        TextureFilterMag = static_cast<int>(Opt_ReadMain("TextureFilterMag"));
        // Without a Direct3D application there are no capabilities, and both filter lists stay
        // empty.
        const D3DCAPS9* caps = D3DApp ? &D3DApp->Caps : nullptr;
        FillFilters(IDC_OTH_FILTERMIN, "\xCB\xF5\xD0\xA1\xC2\xCB\xBE\xB5", caps, D3DPTFILTERCAPS_MINFPOINT,
                    D3DPTFILTERCAPS_MINFLINEAR, D3DPTFILTERCAPS_MINFANISOTROPIC, TextureFilterMin,
                    m_minLevels); // 缩小滤镜
        FillFilters(IDC_OTH_FILTERMAG, "\xB7\xC5\xB4\xF3\xC2\xCB\xBE\xB5", caps, D3DPTFILTERCAPS_MAGFPOINT,
                    D3DPTFILTERCAPS_MAGFLINEAR, D3DPTFILTERCAPS_MAGFANISOTROPIC, TextureFilterMag,
                    m_magLevels); // 放大滤镜
    }

    // Only the boxes that Clicked merely turns over are copied here. The help and cursor settings
    // are already in their globals when the page is written.
    void Destroy() override {
        AdvEffectEnable = Checked(IDC_OTH_EFFECT) ? 1 : 0;
        ComboSlowMotion = Checked(IDC_OTH_SLOWMOTION) ? 1 : 0;
        LimitVisualPart = Checked(IDC_OTH_LIMITVISUAL) ? 1 : 0;
        Opt_WriteOtherPage();
    }

    void Clicked(int id) override {
        switch (id) {
        case IDC_OTH_EFFECT:
        case IDC_OTH_SLOWMOTION:
        case IDC_OTH_LIMITVISUAL:
            SetChecked(id, !Checked(id));
            break;
        // This box acts at once, unlike the three above, because the time slider and its text
        // depend on it.
        case IDC_OTH_BALOON:
            SetChecked(id, !Checked(id));
            BaloonEnable = Checked(id) ? 1 : 0;
            Enable(IDC_OTH_BALOONTIME_TEXT, BaloonEnable != 0);
            Enable(IDC_OTH_BALOONTIME, BaloonEnable != 0);
            break;
        case IDC_OTH_AUTOMOVE:
            SetChecked(id, !Checked(id));
            CursorAutoMove = Checked(id) ? 1 : 0;
            Enable(IDC_OTH_SPEED_TEXT, CursorAutoMove != 0);
            Enable(IDC_OTH_SPEED, CursorAutoMove != 0);
            break;
        default:
            break;
        }
    }

    void Selected(int id, int index) override {
        // Picks the level list that belongs to the combo; another id gives null and is turned away
        // below.
        const std::vector<int>* levels = id == IDC_OTH_FILTERMIN   ? &m_minLevels
                                         : id == IDC_OTH_FILTERMAG ? &m_magLevels
                                                                   : nullptr;
        // The check covers an empty list as well, where no index is valid.
        if (!levels || index < 0 || index >= static_cast<int>(levels->size())) return;
        Get(id)->selected = index;
        // The index counts only the filters the device offers, so it is not the level itself. With
        // levels 1, 2 and 3 in the list, the first item means level 1.
        const int level = (*levels)[index];
        if (id == IDC_OTH_FILTERMIN) {
            TextureFilterMin = level;
            Opt_WriteMain("TextureFilterMin", static_cast<DWORD>(level));
        } else {
            TextureFilterMag = level;
            Opt_WriteMain("TextureFilterMag", static_cast<DWORD>(level));
        }
        // Draws one still frame with a step of 0, so the game's picture is redrawn after the
        // change without time moving on.
        App_Tick(0);
    }

    void Scrolled(int id, int position, bool) override {
        Plat_Control* c = Get(id);
        // A disabled slider is left alone, so the time and the speed hold still while their check
        // boxes are off.
        if (!c || c->kind != Plat_ControlKind::Slider || !c->enabled) return;
        c->position = std::clamp(position, c->minimum, c->maximum);
        if (id == IDC_OTH_BALOONTIME) {
            BaloonTime = c->position * 1000;
            SetText(IDC_OTH_BALOONTIME_TEXT, Format(kWaitFormat, c->position));
        } else if (id == IDC_OTH_SPEED) {
            // Position 4 becomes speed 1 and position 1 becomes speed 4. The text takes the
            // position and therefore the table ordered by position.
            CursorSpeed = 5 - c->position;
            SetText(IDC_OTH_SPEED_TEXT, SpeedText(kSpeedNamesByPosition, c->position));
        }
    }

    const char* Tip(int id) const override { return FindTip(kOtherTips, id); }

  private:
    // Level j of the combo: 0 point, 1 linear, j >= 2 anisotropic 2^(j-1), each
    // only when the device has it; the item data is j.
    void FillFilters(int id, const char* label, const D3DCAPS9* caps, DWORD pointCap, DWORD linearCap,
                     DWORD anisoCap, int stored, std::vector<int>& levels) {
        Plat_Control& combo = Add(Plat_ControlKind::Combo, id, label);
        levels.clear();
        // Without capabilities the loop does not run at all. With anisotropic filtering and a
        // MaxAnisotropy of 8, level 4 passes, as 1 << 3 is 8, and level 5 is left out, as it needs
        // 16.
        for (int j = 0; caps && j < 6; ++j) {
            bool supported;
            if (j == 0)
                supported = (caps->TextureFilterCaps & pointCap) != 0;
            else if (j == 1)
                supported = (caps->TextureFilterCaps & linearCap) != 0;
            else
                supported =
                    (caps->TextureFilterCaps & anisoCap) != 0 && (DWORD{1} << (j - 1)) <= caps->MaxAnisotropy;
            if (!supported) continue;
            combo.items.emplace_back(kFilterNames[j]);
            // Added together with the item, so the same index fits both lists.
            levels.push_back(j);
            // The selection is an item index, one less than the count just reached. When the
            // device lacks the stored level, nothing is selected here and the stored level stays.
            if (j == stored) combo.selected = static_cast<int>(levels.size()) - 1;
        }
    }

    std::vector<int> m_minLevels; // item data of 1255
    std::vector<int> m_magLevels; // item data of 1258
};

// ---- Information (167) --------------------------------------------------------

const TipEntry kInfoTips[] = {
    {IDC_INFO_DETAIL,
     "\xC7\xD0\xBB\xBB\xCF\xB5\xCD\xB3\xD0\xC5\xCF\xA2\xB5\xC4\xCF\xD4\xCA\xBE\xB7\xBD\xCA\xBD\xA1\xA3"},
    {IDC_INFO_COPY,
     "\xB8\xB4\xD6\xC6\xB5\xB1\xC7\xB0\xB5\xC4\xCF\xB5\xCD\xB3\xD0\xC5\xCF\xA2\xB5\xBD\xBC\xF4\xCC\xF9\xB0"
     "\xE5\xA1\xA3\r\n\xCA\xE4\xC8\xEB\xD6\xA7\xB3\xD6\xD3\xCA\xBC\xFE\xC4\xDA\xC8\xDD\xCA\xB1\xC7\xEB\xB0"
     "\xB4"
     "CTRL+V\xA1\xA3"},
};

// The whole log file; false when there is none.
bool ReadLog(std::string& text) {
    // Emptied first, so a caller that ignores a false result has an empty text.
    text.clear();
    const std::string name = Log_FileName();
    // Asked first: a failed load would log, and so create the very file.
    if (name.empty() || !File_Exists(name.c_str())) return false;
    DWORD size = 0;
    void* data = File_Load(name.c_str(), &size, 0);
    if (!data) return false;
    // Copied by its size, so the text does not depend on a terminating null. The loaded block is
    // the caller's to free, and the string no longer needs it.
    text.assign(static_cast<const char*>(data), size);
    LocalFree(data);
    return true;
}

// Shows the computer, its drive and its drivers, and offers the log for copying. The values are
// taken once in Init and do not change while the page is open.
class InfoPage final : public OptionPage {
  public:
    InfoPage() : OptionPage(OPTPAGE_INFO) {}

    void Init() override {
        // May be null, and then the rows that draw on it keep their labels with an empty value.
        const SystemInfo* info = AppSystemInfo;
        char text[64];
        Row("\xB4\xA6\xC0\xED\xC6\xF7\xA3\xBA", IDC_INFO_CPU, info ? info->cpuName : ""); // 处理器：
        // Ends the buffer before the check, so without system information the row shows an empty
        // text and not stray bytes.
        text[0] = '\0';
        if (info) FormatCpuFrequency(info->cpuFrequency, text, sizeof text);
        Row("\xC6\xB5\xC2\xCA\xA3\xBA", IDC_INFO_FREQUENCY, text);                              // 频率：
        Row("\xB2\xD9\xD7\xF7\xCF\xB5\xCD\xB3\xA3\xBA", IDC_INFO_OS, info ? info->osName : ""); // 操作系统：
        Row("\xC4\xDA\xB4\xE6\xA3\xBA", IDC_INFO_MEMORY,
            info ? FormatByteSize(info->physicalMemory) : ""); // 内存：

        // No drive letters here: the drive is the mount point holding the program.
        const SystemDrive* drive = App_DriveOfPath(info, File_GetProgramFolder());
        Row("\xC7\xFD\xB6\xAF\xC6\xF7\xA3\xBA", IDC_INFO_DRIVE, drive ? drive->root : ""); // 驱动器：
        Row("\xD7\xDC\xC8\xDD\xC1\xBF\xA3\xBA", IDC_INFO_DRIVETOTAL,
            drive ? FormatByteSize(drive->totalBytes) : ""); // 总容量：
        Row("\xBF\xC9\xD3\xC3\xBF\xD5\xBC\xE4\xA3\xBA", IDC_INFO_DRIVEFREE,
            drive ? FormatByteSize(drive->freeBytes) : ""); // 可用空间：

        // The driver rows show 0.00.00.0000 when the adapter or the sound driver is unknown,
        // unlike the name rows, which stay empty.
        const D3DADAPTER_IDENTIFIER9* adapter = D3DApp ? &D3DApp->Identifier : nullptr;
        Row("\xCF\xD4\xBF\xA8\xA3\xBA", IDC_INFO_ADAPTER, adapter ? adapter->Description : ""); // 显卡：
        Row("\xC7\xFD\xB6\xAF\xB0\xE6\xB1\xBE\xA3\xBA", IDC_INFO_ADAPTERVERSION,
            adapter ? FormatVersion(static_cast<DWORD>(adapter->DriverVersion.u.HighPart),
                                    adapter->DriverVersion.u.LowPart)
                    : FormatVersion(0, 0)); // 驱动版本：
        // Only the first sound driver is shown. Its description is tested on its own, as a driver
        // entry can be present without one.
        const SoundDriverInfo* sound = SoundDriver_Get(0);
        Row("\xC9\xF9\xBF\xA8\xA3\xBA", IDC_INFO_SOUND,
            sound && sound->description ? sound->description : ""); // 声卡：
        Row("\xC7\xFD\xB6\xAF\xB0\xE6\xB1\xBE\xA3\xBA", IDC_INFO_SOUNDVERSION,
            sound ? FormatVersion(sound->versionMS, sound->versionLS) : FormatVersion(0, 0));

        Add(Plat_ControlKind::Check, IDC_INFO_DETAIL,
            "\xCF\xD4\xCA\xBE\xCF\xEA\xCF\xB8\xD0\xC5\xCF\xA2"); // 显示详细信息
        std::string log;
        // The result is not needed: without a log the text is empty and the box is created all the
        // same.
        ReadLog(log);
        // Hidden at first, in step with the detail box, which starts unchecked.
        Add(Plat_ControlKind::Text, IDC_INFO_LOG, log).visible = false;
        Add(Plat_ControlKind::Button, IDC_INFO_COPY, "\xB8\xB4\xD6\xC6(&C)"); // 复制(&C)
    }

    void Clicked(int id) override {
        if (id == IDC_INFO_DETAIL) {
            SetChecked(id, !Checked(id));
            if (Plat_Control* log = Get(IDC_INFO_LOG)) log->visible = Checked(id);
        } else if (id == IDC_INFO_COPY) {
            // Reads the file again, so the copy can hold lines written after the page was opened,
            // whether or not the log is shown.
            CopyLog();
        }
    }

    const char* Tip(int id) const override { return FindTip(kInfoTips, id); }

  private:
    // The label takes the shared static id and the value its own, so only the value can be found
    // by id; sameRow puts it beside its label.
    void Row(const char* label, int id, const std::string& value) {
        Add(Plat_ControlKind::Label, OPTSHEET_STATIC, label);
        Add(Plat_ControlKind::Label, id, value).sameRow = true;
    }

    static void CopyLog() {
        std::string log;
        // The log is read before the clipboard is touched, so without a log the clipboard keeps
        // what it held.
        if (!ReadLog(log)) return;
        if (!OpenClipboard(MainWindow)) return;
        // Emptying makes the window given to OpenClipboard the owner, which is needed before data
        // can be set.
        EmptyClipboard();
        // Clipboard data has to be in movable memory, and CF_TEXT ends at a null, hence the extra
        // byte: a log of 500 bytes takes 501.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, log.size() + 1);
        if (block) {
            char* p = static_cast<char*>(GlobalLock(block));
            std::memcpy(p, log.data(), log.size());
            p[log.size()] = '\0';
            GlobalUnlock(block);
            // Once the clipboard accepts the block, the system owns it and it must not be freed
            // here. If it is refused, it is still ours to free.
            if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
        }
        // Reached with or without a block, as a clipboard left open would shut other programs out.
        CloseClipboard();
    }
};

} // namespace

// The caller owns the page and gets it with its controls already built, so Init is not to be
// called again. An unknown tab gives null before a page is made.
std::unique_ptr<OptionPage> App_CreateOptionPage(int tab) {
    std::unique_ptr<OptionPage> page;
    switch (tab) {
    case OPTTAB_SOUND:
        page = std::make_unique<SoundPage>();
        break;
    case OPTTAB_MESSAGE:
        page = std::make_unique<MessagePage>();
        break;
    case OPTTAB_VOICE:
        page = std::make_unique<VoicePage>();
        break;
    case OPTTAB_OTHER:
        page = std::make_unique<OtherPage>();
        break;
    case OPTTAB_INFO:
        page = std::make_unique<InfoPage>();
        break;
    default:
        return nullptr;
    }
    page->Init();
    return page;
}
