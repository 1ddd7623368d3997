/*
 * Builds the main window's menu bar and keyboard shortcuts in code, from the command numbers in
 * the header. Both send the same commands, so a menu item and its key end in the same handling.
 * The menu is assembled bottom-up: the slot lists go into the File pop-up, and the pop-ups then go
 * into the bar. Item order matters for File and its first two entries, which the header also
 * addresses by position.
 */
#include "app/AppResources.h"

#include <cstdio>

#include "platform/win32/keys.h"

namespace {

// Texts in the game's code page.
const char kFile[] = "\xCE\xC4\xBC\xFE(&F)";                              // 文件(&F)
const char kLoad[] = "\xB6\xC1\xC8\xA1(&L)";                              // 读取(&L)
const char kSave[] = "\xB1\xA3\xB4\xE6(&S)";                              // 保存(&S)
const char kNoSave[] = "\xA4\xB3\xA4\xB3\xA4\xCB\xA4\xCF\xB1\xA3\xB4\xE6" // ここには保存できません
                       "\xA4\xC7\xA4\xAD\xA4\xDE\xA4\xBB\xA4\xF3";
const char kTitle[] = "\xBB\xD8\xB5\xBD\xB1\xEA\xCC\xE2\xBB\xAD\xC3\xE6(&T)";   // 回到标题画面(&T)
// The part after the tab is only shown beside the item; the key itself works through
// AppAccelerators, so change both together.
const char kQuit[] = "\xCD\xCB\xB3\xF6(&Q)\tALT+F4";                            // 退出(&Q)
const char kOptions[] = "\xD1\xA1\xCF\xEE(&C)";                                 // 选项(&C)
const char kFullscreen[] = "\xC8\xAB\xC6\xC1\xC4\xBB(&F)\tAlt+Enter";           // 全屏幕(&F)
const char kOptionSheet[] = "\xBB\xB7\xBE\xB3\xD1\xA1\xCF\xEE(&E)";             // 环境选项(&E)
const char kAutoMode[] = "\xD7\xD4\xB6\xAF\xC4\xA3\xCA\xBD(&H)\tF12";           // 自动模式(&H)
const char kSkipMode[] = "\xBF\xEC\xBD\xF8\xC4\xA3\xCA\xBD(&M)\tF3";            // 快进模式(&M)
const char kHelp[] = "\xB0\xEF\xD6\xFA(&H)";                                    // 帮助(&H)
const char kWebPage[] = "\xB7\xC3\xCE\xCA\xB9\xD9\xB7\xBD\xCD\xF8\xD5\xBE(&W)"; // 访问官方网站(&W)
const char kAbout[] = "\xB9\xD8\xD3\xDA(&A)...";                                // 关于(&A)...

constexpr int kSlots = 20; // "00".."19" before the separator

// Slots first..first+19, a separator, then the last item.
HMENU SlotMenu(UINT first, UINT lastFlags, const char* lastText) {
    // Command ids run on from first without a gap, so a handler can get the slot by subtraction:
    // with first 40200, slot 7 is 40207 and the last item 40220, which is APP_CMD_LOAD_LAST.
    HMENU popup = CreatePopupMenu();
    if (!popup) return nullptr;
    for (int i = 0; i < kSlots; ++i) {
        char label[8];
        std::snprintf(label, sizeof label, "%02d", i);
        AppendMenuA(popup, MF_STRING, first + i, label);
    }
    AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(popup, MF_STRING | lastFlags, first + kSlots, lastText);
    return popup;
}

} // namespace

HMENU App_LoadMainMenu() {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    HMENU options = CreatePopupMenu();
    HMENU help = CreatePopupMenu();
    HMENU load = SlotMenu(APP_CMD_LOAD_FIRST, 0, "20");
    HMENU save = SlotMenu(APP_CMD_SAVE_FIRST, MF_GRAYED, kNoSave);
    // All six menus are made before any is attached, so on failure each is still separate and is
    // destroyed once. After attaching, destroying a parent also destroys its pop-ups, and this
    // loop would free them twice.
    if (!bar || !file || !options || !help || !load || !save) {
        for (HMENU m : {bar, file, options, help, load, save})
            if (m) DestroyMenu(m);
        return nullptr;
    }

    // Load and save must stay at positions 0 and 1, as APP_MENU_FILE_LOAD and APP_MENU_FILE_SAVE
    // say.
    AppendMenuA(file, MF_POPUP, reinterpret_cast<UINT_PTR>(load), kLoad);
    AppendMenuA(file, MF_POPUP, reinterpret_cast<UINT_PTR>(save), kSave);
    AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(file, MF_STRING, APP_CMD_TITLE, kTitle);
    AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(file, MF_STRING, APP_CMD_QUIT, kQuit);

    AppendMenuA(options, MF_STRING, APP_CMD_FULLSCREEN, kFullscreen);
    // Sends the same command as F8; the other option pages have keys but no menu item.
    AppendMenuA(options, MF_STRING, APP_CMD_OPTIONS_SOUND, kOptionSheet);
    AppendMenuA(options, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(options, MF_STRING, APP_CMD_AUTO_MODE, kAutoMode);
    AppendMenuA(options, MF_STRING, APP_CMD_SKIP_MODE, kSkipMode);

    AppendMenuA(help, MF_STRING, APP_CMD_WEB_PAGE, kWebPage);
    AppendMenuA(help, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(help, MF_STRING, APP_CMD_ABOUT, kAbout);

    // File comes first to match APP_MENU_FILE. From here the bar owns the pop-ups, so the caller
    // destroys only the bar.
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), kFile);
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(options), kOptions);
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), kHelp);
    return bar;
}

const ACCEL AppAccelerators[] = {
    {FVIRTKEY | FNOINVERT, VK_F1, APP_CMD_ABOUT},
    {FVIRTKEY | FNOINVERT, VK_F3, APP_CMD_SKIP_MODE},
    {FVIRTKEY | FNOINVERT, VK_F7, APP_CMD_OPTIONS_SYSTEM},
    {FVIRTKEY | FNOINVERT, VK_F8, APP_CMD_OPTIONS_SOUND},
    {FVIRTKEY | FNOINVERT, VK_F9, APP_CMD_OPTIONS_MESSAGE},
    {FVIRTKEY | FNOINVERT, VK_F10, APP_CMD_OPTIONS_OTHER},
    {FVIRTKEY | FNOINVERT, VK_F11, APP_CMD_OPTIONS_VOICE},
    {FVIRTKEY | FNOINVERT, VK_F12, APP_CMD_AUTO_MODE},
    {FVIRTKEY | FSHIFT | FNOINVERT, 'I', APP_CMD_FPS},
    {FVIRTKEY | FALT | FNOINVERT, VK_F4, APP_CMD_QUIT},
    {FVIRTKEY | FALT | FNOINVERT, VK_RETURN, APP_CMD_FULLSCREEN},
};
const int AppAcceleratorCount = static_cast<int>(sizeof AppAccelerators / sizeof AppAccelerators[0]);

HACCEL App_LoadAccelerators() {
    return CreateAcceleratorTableA(AppAccelerators, AppAcceleratorCount);
}
