// Built-ins of the game's flow: settings that scripts name, random numbers,
// choices, branches and the save point.
#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/app/App.h"
#include "engine/core/Log.h"
#include "engine/core/Options.h"
#include "engine/core/Random.h"
#include "engine/core/Registry.h"
#include "engine/data/PathKind.h"
#include "engine/graphics/FontRecords.h"
#include "engine/media/DirectSound.h"
#include "platform/dsound/dsound.h"
#include "script/AdventureState.h"
#include "script/Builtins.h"
#include "script/MessageWindow.h"
#include "script/ScenePictures.h"
#include "script/SaveSlots.h"
#include "sprite/UIWindow.h"

namespace {

constexpr const char* kSettingsKey = "Main";
constexpr int32_t kChoiceRowHeight = 24;

// Chapter and section words, code page 936: "序" "一" "二" "三" "四" "五".
const char* const kChapterWords[] = {"\xD0\xF2", "\xD2\xBB", "\xB6\xFE", "\xC8\xFD", "\xCB\xC4", "\xCE\xE5"};
constexpr int32_t kChapterWordCount = 6;
const char* const kFullWidthSolidus = "\xA3\xAF"; // ／
const char* const kIdeographicSpace = "\xA1\xA1"; // 　

// Decide and cancel of a choice window; the window's user value says
// whether cancel is allowed.
int32_t ChoiceProc(UIWindow* window, int message, intptr_t argument, uintptr_t cancelable) {
    if (message == UIMSG_DECIDE) {
        // A negative row or one without an item is ignored and the window stays open.
        const UIWindowItem* item = argument >= 0 ? window->GetItem(static_cast<int32_t>(argument)) : nullptr;
        if (!item) return 0;
        // The result is the row number and the choice is the item's own value. They are equal for
        // rows added by Choose, but a row added by Builtin_AddChoice carries a value the script
        // picked.
        ScriptMachine.SetVar(SCRIPT_VAR_RESULT, static_cast<int32_t>(argument));
        ScriptMachine.SetVar(SCRIPT_VAR_CHOICE, item->Value);
        // DirectSound volumes run from -10000, silence, to 0, full, so a SoundVolume of 10000
        // plays at full volume.
        DS_PlaySound(File_MakePath(PATH_SOUND, "se001"), SoundVolume - 10000, nullptr, DSBCAPS_CTRLVOLUME);
        // The item belongs to the window, so its value has to be read before this, and the window
        // may not be touched afterwards.
        delete window;
        return 1;
    }
    if (message == UIMSG_CANCEL && cancelable) {
        ScriptMachine.SetVar(SCRIPT_VAR_RESULT, -1);
        ScriptMachine.SetVar(SCRIPT_VAR_CHOICE, -1);
        DS_PlaySound(File_MakePath(PATH_SOUND, "se002"), SoundVolume - 10000, nullptr, DSBCAPS_CTRLVOLUME);
        delete window;
        return 1;
    }
    return 0;
}

// The choice window being filled, made when there is none.
UIWindow* PendingChoiceWindow() {
    // Builtin_AddChoice calls and the closing Choose share one window through this handle, so rows
    // added beforehand come first.
    if (UIWindow* w = UI_FindWindow(Adv.choiceWindow)) return w;
    // With stand pictures on screen the window starts at seven twelfths of the height, 630 of
    // 1080.
    const int32_t y = Scene.stands.empty() ? UI_AUTO : ScreenHeight * 7 / 12;
    UIWindow* w = UI_CreateWindow(UI_AUTO, y, UI_AUTO, UI_AUTO, kChoiceRowHeight, ChoiceProc, 0, 0);
    if (!w) return nullptr;
    LOGFONTA font = MenuFont;
    font.lfHeight = 20;
    w->SetFont(font);
    Adv.choiceWindow = w->Handle();
    Mascot_SetVisible(false);
    return w;
}

void AddChoiceItem(UIWindow* window, const char* text, int32_t value, const char* help) {
    UIWindowItem item;
    const std::string shown = std::string(" ") + (text ? text : "") + " ";
    item.InitHelp(0, shown.c_str(), 0xFFFFFFFF, value, help);
    window->AddItem(item);
}

bool Choose(ScriptArgList args, bool cancelable) {
    UIWindow* w = PendingChoiceWindow();
    if (!w) return false;
    for (size_t i = 0; i < args.size(); ++i)
        AddChoiceItem(w, args[i].GetText(), static_cast<int32_t>(i), nullptr);
    // Whether cancel is allowed is known only now, since the window may have been made earlier by
    // Builtin_AddChoice, with 0.
    w->UserValue = cancelable ? 1 : 0;
    UI_SetFocus(w);
    // The visible rows are limited by the screen: a height of 600 gives 12 - 3 = 9 rows, or 216
    // pixels.
    const int rows = std::min(w->GetItemCount(), ScreenHeight / 48 - 3);
    w->SetSize(w->Width, rows * kChoiceRowHeight);
    // Only the handle is dropped; the window stays open for the player. The next choice thus
    // builds a new window instead of adding rows to this one.
    Adv.choiceWindow = UIWindowHandle{};
    Adv.windowShown = true;
    Adv.windowFade = 0;
    UpdateMessagePlanes();
    return false;
}

} // namespace

std::string Builtin_SettingName(const char* name) {
    std::string out;
    for (const char* p = name ? name : ""; *p; ++p) {
        // Unsigned, so that the high bytes of code page 936 text are not taken for control bytes.
        // They pass through unchanged.
        const auto c = static_cast<unsigned char>(*p);
        // Escaping the percent sign as well keeps different names different: "a%b" becomes
        // "a%25b".
        if (c < 0x20 || c == 0x7F || c == '%') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Builtin_SavePointTitle(int32_t chapter, int32_t section, const char* text) {
    const std::string body = text ? text : "";
    // Past the word table the text stands alone, as it does after chapter 5.
    if (chapter > 5 || chapter < 0 || section < 0 || section + 1 >= kChapterWordCount) return body;
    // Sections count from 0 and skip the prologue word: chapter 1, section 0 reads "一／一". Section
    // 4 is the last with a word, and chapter 0 uses "序".
    return std::string(kChapterWords[chapter]) + kFullWidthSolidus + kChapterWords[section + 1] +
           kIdeographicSpace + body;
}

bool Builtin_ReadSetting(ScriptArgList args, float) {
    const std::string name = Builtin_SettingName(Builtin_TextOrEmpty(args, 0));
    ScriptMachine.SetVar(SCRIPT_VAR_RESULT, static_cast<int32_t>(Reg_ReadDword(kSettingsKey, name.c_str())));
    return true;
}

bool Builtin_WriteSetting(ScriptArgList args, float) {
    const std::string name = Builtin_SettingName(Builtin_TextOrEmpty(args, 0));
    Reg_WriteDword(kSettingsKey, name.c_str(), static_cast<DWORD>(Builtin_Int(args, 1)));
    return true;
}

bool Builtin_Random(ScriptArgList args, float) {
    const int32_t n = Builtin_Int16(args, 0);
    const auto variable = static_cast<uint32_t>(Builtin_Int(args, 1, SCRIPT_VAR_RESULT));
    // A range of 0 stores 0 without calling Rand_Below.
    ScriptMachine.SetVar(variable, n == 0 ? 0 : Rand_Below(n));
    return true;
}

bool Builtin_Choose(ScriptArgList args, float) {
    return Choose(args, false);
}

bool Builtin_ChooseCancelable(ScriptArgList args, float) {
    return Choose(args, true);
}

bool Builtin_AddChoice(ScriptArgList args, float) {
    if (UIWindow* w = PendingChoiceWindow())
        AddChoiceItem(w, Builtin_Text(args, 0), Builtin_Int(args, 1, 0), Builtin_Text(args, 2));
    return true;
}

bool Builtin_Branch(ScriptArgList args, float) {
    const int32_t index = Builtin_Int(args, 0);
    // The first argument is the index and the rest are labels. For the arguments 1, "a", "b" the
    // count is 2 and the jump goes to "b". An index out of range is logged, and the script goes on
    // with its next statement, as it does for an empty label.
    const int32_t count = args.empty() ? 0 : static_cast<int32_t>(args.size() - 1);
    if (index < 0 || index >= count) {
        Log_Printf("Branch(%d): error no. (%d)", count, index);
        return true;
    }
    const char* label = Builtin_Text(args, static_cast<size_t>(index) + 1);
    if (label && label[0]) ScriptMachine.JumpToLabel(label);
    return true;
}

bool Builtin_SavePoint(ScriptArgList args, float) {
    const std::string title =
        Builtin_SavePointTitle(ScriptMachine.GetVar(SCRIPT_VAR_CHAPTER),
                               ScriptMachine.GetVar(SCRIPT_VAR_SECTION), Builtin_TextOrEmpty(args, 0));
    PushGameData(title.c_str(), Builtin_Text(args, 1), 1);
    return true;
}
